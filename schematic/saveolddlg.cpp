#include "schematic/saveolddlg.h"

#include <cstring>

#include "core/chars.h"
#include "core/paths.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/cirdoc.h"
#include "document/saveold.h"
#include "platform/dialog.h"
#include "shell/document.h"
#include "shell/report.h"
#include "shell/ui/filetypes.h"

namespace schematic {

namespace {

constexpr unsigned kSodDialog = 1554;
platform::Point sod_position{-1, -1};

}  // namespace

int& SaveAsOldChoice() {
    static int choice = document::kOldTargetTW5First;
    return choice;
}

CSaveAsOldDlg::CSaveAsOldDlg(CCirDoc* document, platform::Window* parent)
    : CDialog2(kSodDialog, &sod_position, parent),
      document_(document),
      choice_(SaveAsOldChoice()),
      path_(document && document->PathName() ? document->PathName() : "") {
    using platform::ControlDesc;
    using platform::ControlKind;
    platform::DialogDesc d;
    d.caption = "Save As Old Version";
    d.cx = 230;
    d.cy = 132;
    d.controls = {
        ControlDesc{ControlKind::GroupBox, -1, "Translate TW8 Schematic to:", 7, 5, 150, 68, 0},
        ControlDesc{ControlKind::RadioButton, document::kOldTargetTW5First, "TW5 Version 1", 15, 18, 130, 12,
                    platform::style::Group},
        ControlDesc{ControlKind::RadioButton, document::kOldTargetTW5Second, "TW5 Version 2", 15, 31, 130, 12, 0},
        ControlDesc{ControlKind::RadioButton, document::kOldTargetTW6, "TW6", 15, 44, 130, 12, 0},
        ControlDesc{ControlKind::RadioButton, document::kOldTargetTW7, "TW7", 15, 57, 130, 12, 0},
        ControlDesc{ControlKind::GroupBox, -1, "File", 7, 78, 216, 46, 0},
        ControlDesc{ControlKind::Edit, kSaveOldPathEdit, "", 15, 91, 200, 12, 0},
        ControlDesc{ControlKind::Button, kSaveOldBrowse, "Browse...", 15, 106, 60, 14, 0},
        ControlDesc{ControlKind::DefaultButton, platform::dlgid::Ok, "OK", 166, 9, 57, 14, 0},
        ControlDesc{ControlKind::Button, platform::dlgid::Cancel, "Cancel", 166, 27, 57, 14, 0},
    };
    SetDescription(d);
}

bool CSaveAsOldDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    int choice = choice_;
    if (!document::OldTargetVersion(choice)) choice = document::kOldTargetTW5First;
    CheckRadio(document::kOldTargetTW5First, document::kOldTargetTW7, choice);
    SetLimitText(kSaveOldPathEdit, int(kPathNameSize) - 1);
    SetText(kSaveOldPathEdit, path_);
    return true;
}

void CSaveAsOldDlg::OnControl(int id, platform::Notify what) {
    if (id != kSaveOldBrowse || what != platform::Notify::Clicked) return;
    char path[kPathNameSize];
    CopyTextBounded(path, GetText(kSaveOldPathEdit).c_str(), sizeof path);
    if (ShowSaveDocumentDialog(this, document_, path, sizeof path, kDocCircuit) >= 0 && path[0])
        SetText(kSaveOldPathEdit, path);
}

void CSaveAsOldDlg::OnOK() {
    const int checked = GetCheckedRadio(document::kOldTargetTW5First, document::kOldTargetTW7);
    if (checked) choice_ = checked;
    std::string text = GetText(kSaveOldPathEdit);
    path_ = TrimWhitespace(text.data());
    CDialog2::OnOK();
}

int RunSaveAsOldVersion(CCirDoc* document, platform::Window* parent) {
    if (!document) return 0;
    CSaveAsOldDlg dialog(document, parent);
    if (dialog.DoModal() != platform::dlgid::Ok) return 0;
    SaveAsOldChoice() = dialog.Choice();
    if (dialog.Path().empty()) return 0;
    const int code = document::SaveCircuitAsOldVersion(document, dialog.Path().c_str(), dialog.Choice());
    if (code) {
        Reporter().Report(Message(code).Args(dialog.Path()));
        return 0;
    }
    return 1;
}

}  // namespace schematic
