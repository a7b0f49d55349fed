/*
 * Offers to write the open circuit in the format of an earlier program generation.
 * RunSaveAsOldVersion drives it: the modal dialog collects a target and a path, and after OK the
 * command reads both back, asks before replacing an existing file, and only then calls the writer.
 * The target constants double as radio button ids, so a checked button's id passes straight
 * through as the target. The last target accepted stays in a static variable and preselects the
 * next dialog.
 */
#include "schematic/saveolddlg.h"

#include <cstring>

#include <sys/stat.h>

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
// Kept outside the dialog because CDialog2 receives its address, while a new dialog object is
// built for each command.
platform::Point sod_position{-1, -1};

// The old formats lose what they cannot hold, so the file offered is never
// the circuit's own: its name gets the generation's suffix.
const char* sod_Suffix(int target) {
    switch (target) {
    case document::kOldTargetTW5First: return "_TW5V1";
    case document::kOldTargetTW5Second: return "_TW5V2";
    case document::kOldTargetTW6: return "_TW6";
    case document::kOldTargetTW7: return "_TW7";
    default: return "_OLD";
    }
}

// Whether two names reach the same file (a link or another spelling of the
// circuit's own path included).
bool sod_SameFile(const char* a, const char* b) {
    struct stat sa {}, sb {};
    // A path that cannot be examined, such as one that does not exist yet, counts as a different
    // file.
    if (stat(a, &sa) != 0 || stat(b, &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

std::string ProposedOldVersionPath(const char* circuitPath, int target) {
    if (!circuitPath || !*circuitPath) return {};
    const std::string path = circuitPath;
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot counts as the start of an extension only behind the last slash. For "/a.b/amp" the dot
    // belongs to the directory, so the whole path is the stem and target TW6 gives
    // "/a.b/amp_TW6.cir".
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = hasExtension ? path.substr(0, dot) : path;
    const std::string extension = hasExtension ? path.substr(dot) : ".cir";
    return stem + sod_Suffix(target) + extension;
}

// Returns a reference so that RunSaveAsOldVersion can store the new choice through it; the
// constructor reads it as the starting value.
int& SaveAsOldChoice() {
    static int choice = document::kOldTargetTW5First;
    return choice;
}

CSaveAsOldDlg::CSaveAsOldDlg(CCirDoc* document, platform::Window* parent)
    : CDialog2(kSodDialog, &sod_position, parent),
      document_(document),
      choice_(SaveAsOldChoice()),
      path_() {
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
    // A remembered value that OldTargetVersion does not recognise falls back to the first target,
    // so a radio button is always checked.
    if (!document::OldTargetVersion(choice)) choice = document::kOldTargetTW5First;
    CheckRadio(document::kOldTargetTW5First, document::kOldTargetTW7, choice);
    // One less than the buffer size, so that the text and its terminating null fit the array used
    // for browsing.
    SetLimitText(kSaveOldPathEdit, int(kPathNameSize) - 1);
    proposed_ = ProposedOldVersionPath(document_ ? document_->PathName() : nullptr, choice);
    SetText(kSaveOldPathEdit, proposed_);
    return true;
}

void CSaveAsOldDlg::OnControl(int id, platform::Notify what) {
    if (what != platform::Notify::Clicked) return;
    if (id >= document::kOldTargetTW5First && id <= document::kOldTargetTW7) {
        // A name the user has not changed follows the generation chosen.
        if (GetText(kSaveOldPathEdit) != proposed_) return;
        // Both the remembered proposal and the field change together, which keeps the comparison
        // above valid for the next click. With "amp.cir", choosing TW7 turns an untouched
        // "amp_TW5V1.cir" into "amp_TW7.cir", while a typed "old.cir" stays.
        proposed_ = ProposedOldVersionPath(document_ ? document_->PathName() : nullptr, id);
        SetText(kSaveOldPathEdit, proposed_);
        return;
    }
    if (id != kSaveOldBrowse) return;
    char path[kPathNameSize];
    CopyTextBounded(path, GetText(kSaveOldPathEdit).c_str(), sizeof path);
    // A negative result or an empty path leaves the field as it was. The chosen name does not
    // become the proposal, so a differing one survives later radio clicks.
    if (ShowSaveDocumentDialog(this, document_, path, sizeof path, kDocCircuit) >= 0 && path[0])
        SetText(kSaveOldPathEdit, path);
}

void CSaveAsOldDlg::OnOK() {
    // The controls are read into members here, before the base class closes the dialog, because
    // the caller asks for them after DoModal has returned.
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
    // Stored as soon as the dialog is accepted, so the target is remembered even when the path is
    // blank, the replacement is refused or the write fails.
    SaveAsOldChoice() = dialog.Choice();
    if (dialog.Path().empty()) return 0;
    // The old format loses data: an existing file, the circuit's own above
    // all, is replaced only when the user says so.
    if (CheckFileExists(dialog.Path().c_str()) == 0) {
        // Being the circuit's own file changes only the wording of the question; either way
        // nothing but Yes lets the write go on.
        const bool own = document->PathName() && sod_SameFile(document->PathName(), dialog.Path().c_str());
        const char* question =
            own ? "%W%s is this circuit's own file.\nThe old version cannot hold everything the circuit holds: "
                  "replace the circuit with it?"
                : "%W%s already exists.\nDo you want to replace it?";
        const int answer = Reporter().Report(
            MessageRequest().Format(question).Args(dialog.Path()).Style(mbstyle::YesNo | mbstyle::IconQuestion));
        if (answer != platform::dlgid::Yes) return 0;
    }
    const int code = document::SaveCircuitAsOldVersion(document, dialog.Path().c_str(), dialog.Choice());
    if (code) {
        Reporter().Report(Message(code).Args(dialog.Path()));
        return 0;
    }
    return 1;
}

}  // namespace schematic
