// File > Translate > Schematic to Old Version...: the dialog that picks the
// earlier program generation and the file, and the command that writes the
// circuit for it (document/saveold.h).
#pragma once

#include <string>

#include "shell/dialogs.h"

class CCirDoc;

namespace schematic {

constexpr int kCmdSaveAsOldVersion = 1554;
constexpr int kSaveOldPathEdit = 115;
constexpr int kSaveOldBrowse = 1363;

// The target chosen last in this run (a radio id, 1555 to 1558); a new run
// starts with 1555.
int& SaveAsOldChoice();

class CSaveAsOldDlg : public CDialog2 {
public:
    CSaveAsOldDlg(CCirDoc* document, platform::Window* parent);
    bool OnInitDialog() override;
    void OnControl(int id, platform::Notify what) override;
    void OnOK() override;

    int Choice() const { return choice_; }
    const std::string& Path() const { return path_; }

private:
    CCirDoc* document_;
    int choice_;
    std::string path_;
};

// The command: the dialog, then the write; a failure is reported once.
// 1 when the file was written.
int RunSaveAsOldVersion(CCirDoc* document, platform::Window* parent);

}  // namespace schematic
