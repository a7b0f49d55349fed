// The "Header" and "Numeric Output" pages of a 2D plot window's Properties
// sheet: the three header texts and the column delimiter of the running
// analysis kind's numeric output file, and the seven switches that choose what
// the file holds. The content page also edits the defaults for new circuits.
#pragma once

#include <cstdint>
#include <string>

#include "shell/dialogs.h"

struct AnalysisKindSettings;

namespace numoutpage {
constexpr unsigned HeaderTemplate = 15690, ContentTemplate = 294;
constexpr int LeftEdit = 15691, CenterEdit = 15692, RightEdit = 15693;
constexpr int TabRadio = 15694, SemicolonRadio = 15695, CommaRadio = 15696, SpaceRadio = 15697, OtherRadio = 15698;
constexpr int OtherEdit = 15699;
// The seven switches, in the order of the settings' flags.
constexpr int FirstSwitch = 1563, SwitchCount = 7;

// A header text as stored: every line break becomes the two characters
// backslash and n. And back, for a multi-line edit.
std::string StoredHeaderText(const std::string& shown);
std::string ShownHeaderText(const char* stored);
// The radio button of a delimiter character (0, never written, reads as a
// space), and the delimiter a radio button stands for.
int DelimiterRadio(char delimiter);
char DelimiterOfRadio(int radio, const std::string& otherText);
}  // namespace numoutpage

class CG2DNumOutPage : public CPropertyPage2 {
public:
    // `closeState` is the sheet's close state (OK keeps the edits).
    CG2DNumOutPage(AnalysisKindSettings& settings, const int* closeState);
    ~CG2DNumOutPage() override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnControl(int id, platform::Notify what) override;

private:
    void TakeDelimiter(char delimiter);
    AnalysisKindSettings& settings_;
    const int* closeState_;
    std::string savedHeader_[3];
    uint8_t savedDelimiter_ = 0;
    bool showing_ = false;
};

class CG2DNumericOutputPage : public CPropertyPage2 {
public:
    // `settings` are the seven flags edited: a document's of the running kind,
    // or (defaultsMode) the defaults for new circuits.
    CG2DNumericOutputPage(int32_t* settings, bool defaultsMode, const int* closeState);
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnControl(int id, platform::Notify what) override;
    void CopyFromDefaults() override;
    void CopyToDefaults() override;

private:
    void Show();
    void Read();
    void UpdateEnabling();
    int32_t* settings_;
    bool defaultsMode_;
    const int* closeState_;
    int32_t saved_[numoutpage::SwitchCount] = {};
};
