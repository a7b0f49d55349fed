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

// The file offered for a target: the circuit's path with the generation's
// suffix before its extension ("amp.cir" -> "amp_TW6.cir"); empty for an
// unnamed circuit.
std::string ProposedOldVersionPath(const char* circuitPath, int target);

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
    std::string proposed_;  // the name offered, until the user edits it
};

// The command: the dialog, a question before an existing file is replaced,
// then the write; a failure is reported once.
// 1 when the file was written.
int RunSaveAsOldVersion(CCirDoc* document, platform::Window* parent);

}  // namespace schematic
