// Help > Tip of the Day (one tip at a time from the shipped tip file, with
// Next, Previous and whether the tips show at start-up) and Help > About.
#pragma once

#include <cstdint>
#include <string>

#include "shell/dialogs.h"

namespace shell {

namespace tipdlg {
constexpr int kCmdTipOfTheDay = 17803;
constexpr int kCmdAbout = 17805;
constexpr unsigned kTemplate = 6500;
constexpr int kNext = 6501;
constexpr int kShowAtStartup = 6502;
constexpr int kPrevious = 6503;
constexpr int kClose = 8;
constexpr int kPane = 1;
constexpr unsigned kAboutTemplate = 17805;
constexpr int kAboutText = 101;
constexpr int kAboutIcon = 102;
}  // namespace tipdlg

class CTipOfDayDlg : public CDialog2 {
public:
    // The tips of the file at `path`, starting at Tips().index.
    CTipOfDayDlg(platform::Window* parent, std::string path);

    bool OnInitDialog() override;
    void OnControl(int id, platform::Notify what) override;
    void OnDrawItem(platform::DrawItemInfo& item) override;

    // The text the pane shows: its first line is the heading.
    const std::string& Text() const { return text_; }
    bool ShowAtStartup() const { return show_; }

private:
    void Load();

    std::string path_;
    std::string text_;
    bool show_ = true;
};

// Runs the dialog and keeps its check box as the start-up choice.
int RunTipOfTheDay(platform::Window* parent);

class CAboutDlg : public CDialog2 {
public:
    explicit CAboutDlg(platform::Window* parent);
    bool OnInitDialog() override;
};

}  // namespace shell
