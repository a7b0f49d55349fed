/*
 * Runs the Package Editor and its Find Package dialog directly on the shared package table. The
 * table's current file, the tab character in `filter_`, the selected package in `current_` and the
 * first visible row in `scroll_` together decide what is shown. Edits change the table at once and
 * set `modified_`; RefreshFileView then rebuilds tabs, list, fields and pin rows in that order.
 * Since `modified_` speaks for the current file only, AskSave has to run before another file
 * becomes current. Discarding works by reading the file again, which ends the life of its Package
 * objects.
 */
#include "library/packageeditdlg.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "core/chars.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/report_port.h"
#include "core/result.h"
#include "library/compeditdlg.h"
#include "library/compfind.h"
#include "library/component_library.h"
#include "library/package_edit.h"
#include "platform/ui/commondlg.h"
#include "platform/keys.h"
#include "shell/ui/mainframe.h"
#include "shell/report.h"
#include "shell/runstate.h"

namespace pkd = pkgdlg;

namespace {

using platform::ControlDesc;
using platform::ControlKind;

// These outlive the dialogs, which are handed their addresses.
platform::Point pkd_position{-1, -1};
platform::Point pkd_findPosition{-1, -1};

const MessageRow pkd_Messages[] = {
    {pkd::kMsgSavePrompt, "Save Package Editor changes\nfor %s?"},
};

constexpr int kPkdMaxText = 99;
// No character code is -1, and 0 is taken by `filter_` to mean that no tab has been chosen yet.
constexpr int kPkdOther = -1;
// The order is that of Package::formatNames, so index f serves both the control and the name.
const int kPkdFormatIds[4] = {pkd::kAccel, pkd::kOrCad, pkd::kProtel, pkd::kPads};

// Positions are in dialog units and describe the smallest layout; Layout later moves the buttons
// and stretches the tabs, list and scroll bar.
platform::DialogDesc pkd_Description() {
    const uint32_t readOnly = platform::style::ReadOnly;
    platform::DialogDesc d;
    d.caption = "Package Editor";
    d.cx = 420, d.cy = 290;
    d.controls = {
        ControlDesc{ControlKind::ComboBox, pkd::kFileCombo, "", 6, 4, 200, 100, 0},
        ControlDesc{ControlKind::Button, pkd::kNewFile, "New", 210, 3, 34, 13, 0},
        ControlDesc{ControlKind::Button, pkd::kOpenFile, "Open", 246, 3, 34, 13, 0},
        ControlDesc{ControlKind::Button, pkd::kMergeFile, "Merge", 282, 3, 34, 13, 0},
        ControlDesc{ControlKind::Button, pkd::kSaveFileAs, "Save As", 318, 3, 36, 13, 0},
        ControlDesc{ControlKind::Button, pkd::kRemoveFile, "Remove", 356, 3, 36, 13, 0},
        ControlDesc{ControlKind::Static, -1, "Package", 6, 22, 40, 10, 0},
        ControlDesc{ControlKind::ComboBox, pkd::kName, "", 48, 20, 95, 100, platform::style::Editable},
        ControlDesc{ControlKind::Static, -1, "Component", 6, 36, 40, 10, 0},
        ControlDesc{ControlKind::Edit, pkd::kComponent, "", 48, 34, 95, 12, readOnly},
        ControlDesc{ControlKind::Static, pkd::kPinCountLabel, "Pins", 6, 50, 40, 10, 0},
        ControlDesc{ControlKind::Edit, pkd::kPinCount, "", 48, 48, 30, 12, platform::style::Number},
        ControlDesc{ControlKind::Static, pkd::kGateLabel, "Gate", 32, 61, 30, 8, 0},
        ControlDesc{ControlKind::ScrollBar, pkd::kScroll, "", 146, 70, 8, 14 * pkd::kVisibleRows,
                    platform::style::Vertical},
        ControlDesc{ControlKind::Static, -1, "Accel", 160, 22, 30, 10, 0},
        ControlDesc{ControlKind::Edit, pkd::kAccel, "", 192, 20, 74, 12, 0},
        ControlDesc{ControlKind::Static, -1, "OrCad", 270, 22, 30, 10, 0},
        ControlDesc{ControlKind::Edit, pkd::kOrCad, "", 302, 20, 90, 12, 0},
        ControlDesc{ControlKind::Static, -1, "Protel", 160, 36, 30, 10, 0},
        ControlDesc{ControlKind::Edit, pkd::kProtel, "", 192, 34, 74, 12, 0},
        ControlDesc{ControlKind::Static, -1, "PADS", 270, 36, 30, 10, 0},
        ControlDesc{ControlKind::Edit, pkd::kPads, "", 302, 34, 90, 12, 0},
        ControlDesc{ControlKind::Static, pkd::kTotal, "", 160, 52, 120, 10, 0},
        ControlDesc{ControlKind::Tab, pkd::kTabs, "", 160, 64, 232, 14, 0},
        ControlDesc{ControlKind::ListBox, pkd::kList, "", 160, 80, 232, 180, platform::style::CheckList},
    };
    // The button line, as Layout spreads it.
    const int buttons[8] = {pkd::kAdd, pkd::kAddComplex, pkd::kDuplicate, pkd::kDelete,
                            pkd::kFind, pkd::kClose,      pkd::kHelp,      pkd::kInfo};
    // Texts and ids pair up by index. The last button starts at 4 + 7 x 52 = 368 and ends at 416,
    // inside the width of 420.
    const char* texts[8] = {"&Add", "Add &Complex", "&Duplicate", "Delete", "Find", "&Close", "&Help...", "Info"};
    for (int b = 0; b < 8; ++b)
        d.controls.push_back(ControlDesc{ControlKind::Button, buttons[b], texts[b], 4 + b * 52, 270, 48, 14, 0});
    // Every row there may be room for; those below the dialog stay hidden.
    const uint32_t hidden = platform::style::Hidden;
    // Each row's controls take the id of their kind plus the row number. EditRow takes that apart
    // again with a remainder of 1000, so the bases must be multiples of 1000 and the row count
    // must stay below that.
    for (int r = 0; r < pkd::kMaxRows; ++r) {
        const int y = 70 + 14 * r;
        const uint32_t h = r < pkd::kVisibleRows ? 0u : hidden;
        d.controls.push_back(ControlDesc{ControlKind::Static, pkd::kRowLabel + r, "", 6, y + 2, 24, 8, h});
        d.controls.push_back(ControlDesc{ControlKind::ComboBox, pkd::kRowGate + r, "", 32, y, 23, 90, h});
        d.controls.push_back(ControlDesc{ControlKind::ComboBox, pkd::kRowPin + r, "", 59, y, 50, 90, h});
        d.controls.push_back(ControlDesc{ControlKind::Edit, pkd::kRowPcb + r, "", 113, y, 30, 12, h});
    }
    return d;
}

// The tab a package belongs to: the upper-case first character of its list text, so "r1" and "R2"
// share R. An empty text or any other first character goes to "other". The unsigned char is needed
// because the character tests are undefined for negative values.
int pkd_CharOf(const Package& package) {
    const std::string text = package.ListText();
    const unsigned char c = text.empty() ? 0 : static_cast<unsigned char>(text[0]);
    if (std::isdigit(c) || std::isalpha(c)) return std::toupper(c);
    return kPkdOther;
}

// Cuts the text to 99 bytes and leaves blanks as they are.
std::string pkd_Trimmed(std::string text) {
    if (text.size() > kPkdMaxText) text.resize(kPkdMaxText);
    return text;
}

}  // namespace

// ---- the editor --------------------------------------------------------------------------------

CPackageEditorDlg::CPackageEditorDlg(platform::Window* parent) : CDialog2(pkd::kDialogId, &pkd_position, parent) {
    // The static makes the messages register once, with the first dialog built, however often the
    // editor is opened.
    static const bool registered =
        (RegisterMessages(pkd_Messages, static_cast<int>(std::size(pkd_Messages))), true);
    (void)registered;
    SetDescription(pkd_Description());
}

// Looked up afresh on each call because removing a file shifts the indexes. Callers check for
// null, which covers an empty table.
PackageFile* CPackageEditorDlg::File() const { return Packages().At(Packages().currentFile); }

bool CPackageEditorDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    // Until this is set OnSize does no layout. Afterwards it is also the smallest width Layout
    // allows.
    initialWidth_ = PanelSize().cx;
    for (int r = 0; r < pkd::kMaxRows; ++r) {
        // '*' must be item 0 and A to Z items 1 to 26, as ShowRows computes the selection from the
        // letter.
        Add(pkd::kRowGate + r, "*");
        for (char c = 'A'; c <= 'Z'; ++c) Add(pkd::kRowGate + r, std::string(1, c));
    }
    PackageTable& table = Packages();
    // An empty table starts with the default library; if that cannot be read its entry is taken
    // out again and the editor opens with no file.
    if (table.Count() == 0) {
        char path[kPathSize];
        MakeProgramPath(path, kDefaultPackageLibrary);
        const int index = AddPackageFile(path);
        if (index >= 0 && ReadPackageFile(*table.At(index)) != 0) RemovePackageFile(index);
    }
    // The kept index may be past the end by now. With no files the upper bound is held at 0, since
    // clamp needs its bounds in order.
    table.currentFile = std::clamp(table.keptFile, 0, std::max(0, table.Count() - 1));
    filter_ = 0;
    // A file with a loaded path can be read again when changes are discarded; AskSave removes one
    // without it instead.
    for (auto& file : table.files) file->loadedPath = file->path;
    FillFileCombo();
    // The name box offers each package name of all files once, in table order; names differing
    // only in case count as different.
    std::vector<std::string> names;
    for (auto& file : table.files)
        for (auto& package : file->packages)
            if (!package->name.empty() && std::find(names.begin(), names.end(), package->name) == names.end())
                names.push_back(package->name);
    for (const std::string& name : names) Add(pkd::kName, name);
    // The first package in the current file that uses the current component is preselected. With
    // none, the null lets the first tab and row win.
    Package* select = nullptr;
    if (PackageFile* file = File())
        for (auto& package : file->packages)
            if (!select && package->component && package->component == CurrentComponent()) select = package.get();
    RefreshFileView(select);
    return true;
}

int CPackageEditorDlg::TabOf(const Package& package) const {
    const int c = pkd_CharOf(package);
    for (size_t i = 0; i < tabs_.size(); ++i)
        if (tabs_[i] == c) return static_cast<int>(i);
    return -1;
}

// `tabs_` runs parallel to the tab control: digits first, then letters, then "other", with only
// characters that occur. A tab index can therefore be used directly as an index into `tabs_`.
void CPackageEditorDlg::RebuildTabs() {
    tabs_.clear();
    PackageFile* file = File();
    bool other = false;
    std::vector<int> present;
    if (file)
        for (auto& package : file->packages) {
            const int c = pkd_CharOf(*package);
            if (c == kPkdOther)
                other = true;
            else if (std::find(present.begin(), present.end(), c) == present.end())
                present.push_back(c);
        }
    for (int c = '0'; c <= '9'; ++c)
        if (std::find(present.begin(), present.end(), c) != present.end()) tabs_.push_back(c);
    for (int c = 'A'; c <= 'Z'; ++c)
        if (std::find(present.begin(), present.end(), c) != present.end()) tabs_.push_back(c);
    if (other) tabs_.push_back(kPkdOther);
    Reset(pkd::kTabs);
    for (int c : tabs_) Add(pkd::kTabs, c == kPkdOther ? std::string("other") : std::string(1, char(c)));
    // When the last package under a tab has been deleted or renamed its character is gone, so the
    // first remaining tab takes over.
    if (!tabs_.empty() && (filter_ == 0 || std::find(tabs_.begin(), tabs_.end(), filter_) == tabs_.end()))
        filter_ = tabs_.front();
    const auto at = std::find(tabs_.begin(), tabs_.end(), filter_);
    if (at != tabs_.end()) SetSel(pkd::kTabs, static_cast<int>(at - tabs_.begin()));
    ShowControl(pkd::kList, !tabs_.empty());
}

// `listed_` holds the package of each list row, which lets a row number stand for a package until
// the next fill. A `select` that is null or sits under another tab gives the first row. `scroll_`
// returns to 0 before ShowPackage, because another package may have fewer pins.
void CPackageEditorDlg::FillList(Package* select) {
    Reset(pkd::kList);
    listed_.clear();
    if (PackageFile* file = File())
        for (auto& package : file->packages)
            if (pkd_CharOf(*package) == filter_) {
                const int row = Add(pkd::kList, package->ListText());
                SetItemChecked(pkd::kList, row, package->isDefault);
                listed_.push_back(package.get());
            }
    int row = listed_.empty() ? -1 : 0;
    for (size_t i = 0; i < listed_.size(); ++i)
        if (listed_[i] == select) row = static_cast<int>(i);
    SetSel(pkd::kList, row);
    current_ = row >= 0 ? listed_[static_cast<size_t>(row)] : nullptr;
    scroll_ = 0;
    ShowPackage();
}

// The filter follows the package to be selected before the tabs are rebuilt; otherwise the list
// would show the old tab and miss it. Passing null keeps the present tab if it still exists.
void CPackageEditorDlg::RefreshFileView(Package* select) {
    if (select) filter_ = pkd_CharOf(*select);
    RebuildTabs();
    FillList(select);
    PackageFile* file = File();
    SetText(pkd::kTotal, "Total Packages " + std::to_string(file ? static_cast<int>(file->packages.size()) : 0));
}

// Fields are hidden when no package is selected and disabled when the file is read-only. An open
// information window is brought along to the new package's component.
void CPackageEditorDlg::ShowPackage() {
    PackageFile* file = File();
    const bool writable = file && file->writable;
    const bool has = current_ != nullptr;
    EnableControl(pkd::kDelete, has && writable);
    EnableControl(pkd::kDuplicate, has && writable);
    for (int id : {pkd::kAdd, pkd::kAddComplex, pkd::kFind, pkd::kInfo}) EnableControl(id, writable);
    if (info_ && info_->IsOpen()) info_->Show(DescribeComponentSelection(has ? current_->component : nullptr, nullptr));
    for (int id : {pkd::kPinCount, pkd::kName, pkd::kAccel, pkd::kOrCad, pkd::kProtel, pkd::kPads}) {
        ShowControl(id, has);
        EnableControl(id, writable);
    }
    ShowControl(pkd::kComponent, has);
    ShowControl(pkd::kPinCountLabel, has);
    ShowControl(pkd::kGateLabel, has && current_->complex);
    if (has) {
        SetText(pkd::kName, current_->name);
        SetText(pkd::kComponent, current_->ComponentName());
        SetInt(pkd::kPinCount, current_->PinCount());
        for (int f = 0; f < 4; ++f) SetText(kPkdFormatIds[f], current_->formatNames[f]);
    }
    ShowRows();
}

// Fills the fixed set of row controls with a window onto the pin map. With `scroll_` at 5, control
// row 2 shows map row 7, labelled "Pin 8". Controls past the last pin or the visible height are
// hidden.
void CPackageEditorDlg::ShowRows() {
    PackageFile* file = File();
    const bool writable = file && file->writable;
    const int count = current_ ? current_->PinCount() : 0;
    for (int r = 0; r < pkd::kMaxRows; ++r) {
        const int row = scroll_ + r;
        const bool shown = r < visibleRows_ && row < count;
        for (int base : {pkd::kRowLabel, pkd::kRowGate, pkd::kRowPin, pkd::kRowPcb}) ShowControl(base + r, shown);
        if (!shown) continue;
        const PackagePinRow& pin = current_->pins[static_cast<size_t>(row)];
        SetText(pkd::kRowLabel + r, "Pin " + std::to_string(row + 1));
        // The loop above has just shown the gate box together with the others; a basic package
        // hides it again.
        ShowControl(pkd::kRowGate + r, current_->complex);
        // 'C' selects item 3. A gate that is neither '*' nor a letter, such as 0, selects nothing.
        const int gate = pin.gate == '*' ? 0 : pin.gate >= 'A' && pin.gate <= 'Z' ? pin.gate - 'A' + 1 : -1;
        SetSel(pkd::kRowGate + r, gate);
        // An unconnected row has no gate of its own to choose, so the box is locked until a pin is
        // set.
        EnableControl(pkd::kRowGate + r, writable && pin.componentPin != -1);
        // The item order is what gives an index its meaning: component pins, then optional pins,
        // then "NC#". With 8 pins and 2 optional ones, items 8 and 9 are the optional pins and
        // item 10 stands for -1. EditRow reads the index back by the same rule.
        Reset(pkd::kRowPin + r);
        const ComponentDef* component = current_->component;
        const int pins = component ? component->pinCount : 0;
        for (int i = 0; i < pins; ++i) {
            char name[kPinNameSize];
            Add(pkd::kRowPin + r, component->GetPinName(i, name, sizeof name));
        }
        for (const std::string& optional : current_->optionalPins) Add(pkd::kRowPin + r, optional);
        const int nc = Add(pkd::kRowPin + r, "NC#");
        SetSel(pkd::kRowPin + r, pin.componentPin == -1 ? nc : pin.componentPin);
        EnableControl(pkd::kRowPin + r, writable);
        SetText(pkd::kRowPcb + r, pin.pcbPin);
        EnableControl(pkd::kRowPcb + r, writable);
    }
    const bool scrolls = count > visibleRows_;
    ShowControl(pkd::kScroll, scrolls);
    if (scrolls) {
        // The range ends at the last useful first row: 40 pins with 14 rows showing give 0 to 26.
        SetRange(pkd::kScroll, 0, count - visibleRows_);
        SetPageSize(pkd::kScroll, visibleRows_);
        SetPos(pkd::kScroll, scroll_);
    }
}

void CPackageEditorDlg::AddPackageOf(bool complex) {
    PackageFile* file = File();
    if (!file) return;
    ComponentDef* component = RunFindComponentDialog(this, false, lastComponent_.c_str());
    // A cancelled search and a component without pins both end here, before the file is touched.
    if (!component || component->pinCount < 1) return;
    // The next search opens with this name, whether it comes from adding or from duplicating.
    lastComponent_ = component->Name();
    Package* added = AddPackage(*file, component, complex);
    if (!added) {
        Reporter().Report(Message(kResultNoMemory));
        return;
    }
    modified_ = true;
    RefreshFileView(added);
}

void CPackageEditorDlg::Duplicate() {
    PackageFile* file = File();
    if (!file || !current_) return;
    ComponentDef* component = RunFindComponentDialog(this, false, lastComponent_.c_str());
    if (!component || component->pinCount < 1) return;
    lastComponent_ = component->Name();
    // The copy may use another component than its source, so the search runs first and
    // DuplicatePackage adapts the rows to the result.
    Package* copy = DuplicatePackage(*file, *current_, component);
    if (!copy) {
        Reporter().Report(Message(kResultNoMemory));
        return;
    }
    modified_ = true;
    RefreshFileView(copy);
}

void CPackageEditorDlg::DeleteCurrent() {
    PackageFile* file = File();
    const int row = GetSel(pkd::kList);
    if (!file || !current_ || row < 0) return;
    // The neighbour is chosen before the erase, while the rows still match: the one below, or the
    // one above for the last row. For the only package under a tab it stays null and RebuildTabs
    // picks another tab.
    Package* next = nullptr;
    if (static_cast<size_t>(row) + 1 < listed_.size())
        next = listed_[static_cast<size_t>(row) + 1];
    else if (row > 0)
        next = listed_[static_cast<size_t>(row) - 1];
    auto& packages = file->packages;
    packages.erase(std::remove_if(packages.begin(), packages.end(),
                                  [this](const std::unique_ptr<Package>& p) { return p.get() == current_; }),
                   packages.end());
    // The package has just been destroyed, so the pointer must be gone before anything reads it
    // during the refresh.
    current_ = nullptr;
    modified_ = true;
    RefreshFileView(next);
}

// False means that the user cancelled, and the caller must then stay where it is. With nothing
// changed or a read-only file it returns true without asking. With `allowCancel` false the return
// is always true, which is why callers that pass false ignore it.
bool CPackageEditorDlg::AskSave(bool allowCancel) {
    PackageFile* file = File();
    if (!modified_ || !file || !file->writable) return true;
    MessageRequest ask = Message(pkd::kMsgSavePrompt).Args(file->path).AppendRows().Parent(this);
    ask.Row(" ");
    ask.Row("Yes: Save changes.");
    ask.Row("No: Discard changes.");
    if (allowCancel) ask.Row("Cancel: Return to Package editor.");
    ask.Style((allowCancel ? mbstyle::YesNoCancel : mbstyle::YesNo) | mbstyle::IconQuestion);
    const int answer = Reporter().Report(ask);
    if (allowCancel && answer == platform::dlgid::Cancel) return false;
    modified_ = false;
    if (answer == platform::dlgid::Yes) {
        // kResultShown is left out because that failure has already been reported.
        if (const int code = WritePackageFile(*file); code != 0 && code != kResultShown)
            Reporter().Report(Message(code).Args(file->path));
        return true;
    }
    // Discarding is about to destroy the file's packages, so the selection is dropped first.
    current_ = nullptr;
    const int index = Packages().currentFile;
    // A file made with New has never been read, so there is nothing to go back to and it leaves
    // the table.
    if (file->loadedPath.empty()) {
        RemovePackageFile(index);
        Packages().currentFile = 0;
    } else {
        // Save As may have changed the path, so the one it was read from is put back before
        // reading.
        file->path = file->loadedPath;
        ReloadPackageFile(index);
        Packages().currentFile = std::clamp(index, 0, std::max(0, Packages().Count() - 1));
    }
    FillFileCombo();
    RefreshFileView(nullptr);
    return true;
}

// The items follow the table's order, which lets SwitchFile take the selected item as a file
// index.
void CPackageEditorDlg::FillFileCombo() {
    Reset(pkd::kFileCombo);
    for (auto& f : Packages().files) Add(pkd::kFileCombo, f->path);
    SetSel(pkd::kFileCombo, Packages().currentFile);
    const bool any = Packages().Count() > 0;
    EnableControl(pkd::kSaveFileAs, any);
    EnableControl(pkd::kRemoveFile, any);
    EnableControl(pkd::kMergeFile, any);
}

void CPackageEditorDlg::FileCommand(int id) {
    using platform::FileDialog;
    const bool save = id == pkd::kNewFile || id == pkd::kSaveFileAs;
    // Remove is the one command that needs no path. New and Save As ask for a file to write, Open
    // and New for one that joins the table.
    if (id != pkd::kRemoveFile) {
        FileDialog dialog(save ? FileDialog::Mode::Save : FileDialog::Mode::Open);
        dialog.SetFilter("Package (*.PKG)|*.pkg|");
        dialog.SetDefaultExtension("pkg");
        dialog.SetInitialPath(ProgramDirectory());
        if (dialog.DoModal(this) != 1 || dialog.Path().empty()) return;
        const std::string path = dialog.Path();
        // Save As keeps the same file object and its packages. The current file does not change,
        // so no question about saving comes first.
        if (id == pkd::kSaveFileAs) {
            PackageFile* file = File();
            if (!file) return;
            file->path = path;
            file->writable = IsPathWritable(path.c_str());
            file->fileTime = 0;
            if (const int code = WritePackageFile(*file); code != 0 && code != kResultShown)
                Reporter().Report(Message(code).Args(path));
            else
                modified_ = false;
            FillFileCombo();
            ShowPackage();
            return;
        }
        AskSave(false);
        // Counted after AskSave, since discarding can itself take a file out. If the count does
        // not rise below, the path was already in the table and its file is shown as it stands,
        // without another read.
        const int before = Packages().Count();
        const int index = AddPackageFile(path.c_str());
        if (index < 0) {
            Reporter().Report(Message(kResultNoMemory));
            return;
        }
        PackageFile* file = Packages().At(index);
        if (Packages().Count() > before) {
            if (id == pkd::kOpenFile) {
                // A file that cannot be read is not kept.
                if (ReadPackageFile(*file) != 0) {
                    RemovePackageFile(index);
                    FillFileCombo();
                    return;
                }
                file->loadedPath = file->path;
            } else {
                // Nothing is written for a new file yet, and its loaded path stays empty.
                file->writable = IsPathWritable(path.c_str());
            }
        }
        Packages().currentFile = index;
    } else {
        AskSave(false);
        RemovePackageFile(Packages().currentFile);
        Packages().currentFile = 0;
    }
    // The selected package may belong to another file or be gone, so both selection and tab start
    // afresh.
    current_ = nullptr;
    filter_ = 0;
    FillFileCombo();
    RefreshFileView(nullptr);
}

bool CPackageEditorDlg::OnDialogKey(int key, unsigned modifiers) {
    // Returning true stops the key here; other keys go on to the base dialog.
    if (modifiers == platform::ModCtrl && (key == 'N' || key == 'O' || key == 'F')) {
        if (key == 'F')
            FindAndShow();
        else
            FileCommand(key == 'N' ? pkd::kNewFile : pkd::kOpenFile);
        return true;
    }
    return CDialog2::OnDialogKey(key, modifiers);
}

void CPackageEditorDlg::SwitchFile(int index) {
    if (index == Packages().currentFile || index < 0 || index >= Packages().Count()) return;
    AskSave(false);
    Packages().currentFile = index;
    // Discarding in AskSave refills the file box and selects another entry, so the wanted one is
    // selected again.
    SetSel(pkd::kFileCombo, index);
    filter_ = 0;
    RefreshFileView(nullptr);
}

// A hit in the current file is shown without any question about saving. For another file AskSave
// comes first, and the index is looked up again because files may have shifted.
void CPackageEditorDlg::FindAndShow() {
    CFindPackageDlg dialog(this);
    if (dialog.DoModal() != 1 || !dialog.Result()) return;
    Package* found = dialog.Result();
    const int index = FindFileOfPackage(found);
    if (index < 0) return;
    if (index != Packages().currentFile) {
        AskSave(false);
        // Discarding changes reads the files again: the package must still be there.
        const int again = FindFileOfPackage(found);
        if (again < 0) return;
        Packages().currentFile = again;
        SetSel(pkd::kFileCombo, again);
    }
    RefreshFileView(found);
}

// Stores one changed cell of a pin row. An id of a base plus 5 with `scroll_` at 10 means map row
// 15. Ids outside the visible rows or past the last pin are ignored, and an unchanged value
// returns early without marking the file as modified.
void CPackageEditorDlg::EditRow(int id) {
    if (!current_) return;
    const int r = id % 1000, base = id - r;
    const int row = scroll_ + r;
    if (r >= visibleRows_ || row >= current_->PinCount()) return;
    PackagePinRow& pin = current_->pins[static_cast<size_t>(row)];
    if (base == pkd::kRowGate) {
        const std::string text = GetItemText(id, GetSel(id));
        if (text.empty() || pin.gate == text[0]) return;
        pin.gate = text[0];
    } else if (base == pkd::kRowPin) {
        int index = GetSel(id);
        if (index < 0) return;
        // "NC#" is always the last item, whatever number of pins stands before it.
        if (index == Count(id) - 1) index = -1;  // "NC#"
        if (index == pin.componentPin) return;
        // In a complex package this also sets the gate to '*', which the ShowRows below then
        // displays and locks.
        SetPackageRowPin(*current_, row, index);
    } else if (base == pkd::kRowPcb) {
        const std::string text = pkd_Trimmed(GetText(id));
        if (text == pin.pcbPin) return;
        pin.pcbPin = text;
        modified_ = true;
        return;  // the field keeps its caret
    }
    modified_ = true;
    ShowRows();
}

// The first switch holds the controls that work without a selected package; everything after it
// needs `current_`. Button cases act on a click alone, since the same ids can bring other
// notifications.
void CPackageEditorDlg::OnControl(int id, platform::Notify what) {
    using platform::Notify;
    const bool click = what == Notify::Clicked;
    switch (id) {
    case pkd::kAdd:
    case pkd::kAddComplex:
        if (click) AddPackageOf(id == pkd::kAddComplex);
        return;
    case pkd::kDuplicate:
        if (click) Duplicate();
        return;
    case pkd::kDelete:
        if (click) DeleteCurrent();
        return;
    case pkd::kFind:
        if (click) FindAndShow();
        return;
    case pkd::kClose:
        if (click) OnCancel();
        return;
    case pkd::kMergeFile:
        if (click) Merge();
        return;
    case pkd::kHelp:
        if (click) OnHelp();
        return;
    case pkd::kInfo:
        if (click) ShowInfo();
        return;
    case pkd::kNewFile:
    case pkd::kOpenFile:
    case pkd::kSaveFileAs:
    case pkd::kRemoveFile:
        if (click) FileCommand(id);
        return;
    case pkd::kFileCombo:
        if (what == Notify::SelChanged) SwitchFile(GetSel(pkd::kFileCombo));
        return;
    case pkd::kTabs:
        if (what == Notify::SelChanged) {
            const int tab = GetSel(pkd::kTabs);
            if (tab < 0 || tab >= static_cast<int>(tabs_.size())) return;
            filter_ = tabs_[static_cast<size_t>(tab)];
            // The set of tabs has not changed, so refilling the list is enough.
            FillList(nullptr);
        }
        return;
    case pkd::kList:
        if (what == Notify::SelChanged) {
            const int row = GetSel(pkd::kList);
            current_ = row >= 0 && row < static_cast<int>(listed_.size()) ? listed_[static_cast<size_t>(row)] : nullptr;
            scroll_ = 0;
            ShowPackage();
        } else if (what == Notify::CheckChanged) {
            const int row = GetSel(pkd::kList);
            PackageFile* file = File();
            if (row < 0 || row >= static_cast<int>(listed_.size()) || !file) return;
            Package* package = listed_[static_cast<size_t>(row)];
            // In a read-only file nothing is stored, and the loop below turns the user's tick
            // back. In a writable one the loop also removes the ticks of packages that have just
            // lost the default.
            if (file->writable) {
                SetPackageDefault(*file, *package, IsItemChecked(pkd::kList, row));
                modified_ = true;
            }
            for (size_t i = 0; i < listed_.size(); ++i)
                SetItemChecked(pkd::kList, static_cast<int>(i), listed_[i]->isDefault);
        }
        return;
    case pkd::kScroll:
        if (what == Notify::SelChanged && current_) {
            // The limit is the same as in ShowRows; a package with fewer pins than visible rows
            // gives 0.
            scroll_ = std::clamp(GetPos(pkd::kScroll), 0, std::max(0, current_->PinCount() - visibleRows_));
            ShowRows();
        }
        return;
    default: break;
    }
    if (!current_) return;
    if (id == pkd::kName && (what == Notify::SelChanged || what == Notify::FocusOut)) {
        // For a choice from the drop-down the text comes from the chosen item, for typing from the
        // edit field. The comparison ignores case, so a change of case alone is not taken over.
        const std::string text = pkd_Trimmed(what == Notify::SelChanged ? GetItemText(id, GetSel(id)) : GetText(id));
        if (CompareNoCase(text.c_str(), current_->name.c_str()) == 0) return;
        current_->name = text;
        modified_ = true;
        if (!text.empty() && FindItem(pkd::kName, text) < 0) Add(pkd::kName, text);
        // The new name can move the package under another tab; passing it as the selection makes
        // the view follow.
        RefreshFileView(current_);
        return;
    }
    for (int f = 0; f < 4; ++f)
        if (id == kPkdFormatIds[f] && what == Notify::TextChanged) {
            const std::string text = pkd_Trimmed(GetText(id));
            if (CompareNoCase(text.c_str(), current_->formatNames[f].c_str()) == 0) return;
            current_->formatNames[f] = text;
            modified_ = true;
            return;
        }
    // The count is taken when the field is left, not while typing: on the way to "14" the "1"
    // alone would cut the map to one row and lose the rest.
    if (id == pkd::kPinCount && what == Notify::FocusOut) {
        bool ok = false;
        const int count = GetInt(pkd::kPinCount, &ok);
        if (!ok || count < 0 || count == current_->PinCount()) return;
        if (ChangePackagePinCount(*current_, count) != 0) {
            Reporter().Report(Message(kResultNoMemory));
            return;
        }
        modified_ = true;
        // The old position may lie beyond the end of a shorter map.
        scroll_ = 0;
        ShowRows();
        return;
    }
    // Removes the row number, so one test serves all rows of a kind.
    const int base = id - id % 1000;
    if ((base == pkd::kRowGate || base == pkd::kRowPin) && (what == Notify::SelChanged || what == Notify::FocusOut))
        EditRow(id);
    else if (base == pkd::kRowPcb && what == Notify::TextChanged)
        EditRow(id);
}

void CPackageEditorDlg::OnCancel() {
    // The name and pin count are stored when their field loses focus. Closing by key may leave the
    // focus there, so the loss is signalled by hand before AskSave looks at `modified_`.
    if (const int focused = FocusedId(); focused) OnControl(focused, platform::Notify::FocusOut);
    if (!AskSave(true)) return;
    // OnInitDialog starts from this file the next time.
    Packages().keptFile = std::clamp(Packages().currentFile, 0, std::max(0, Packages().Count() - 1));
    if (PackageFile* file = File()) {
        const std::string warnings = MissingComponentWarnings(*file);
        // The warnings inform but do not stop the closing. They pass through "%s" so that a
        // percent sign in a name is not read as a format.
        if (!warnings.empty()) Reporter().Report(FormattedMessage("%s").Args(warnings));
    }
    if (info_ && info_->IsOpen()) info_->OnCancel();
    EndDialogSavingRect(2);
}

void CPackageEditorDlg::Merge() {
    PackageFile* file = File();
    if (!file) return;
    platform::FileDialog dialog(platform::FileDialog::Mode::Open);
    dialog.SetTitle("Merge");
    dialog.SetFilter("Package (*.PKG)|*.pkg|");
    dialog.SetInitialPath(ProgramDirectory());
    if (dialog.DoModal(this) != 1 || dialog.Path().empty()) return;
    int added = 0, skipped = 0;
    if (MergePackageFile(*file, dialog.Path().c_str(), &added, &skipped) != 0) return;
    // A merge that left everything out has changed nothing. The selected package stays valid, as
    // merged ones are only added at the end.
    if (added) modified_ = true;
    RefreshFileView(current_);
}

void CPackageEditorDlg::ShowInfo() {
    // The window object is made on first use and kept, so closing the window and asking again
    // opens the same one.
    if (!info_) info_ = std::make_unique<CCompInfoDlg>(this);
    if (!info_->IsOpen() && !info_->platform::Dialog::CreateModeless(this)) return;
    info_->Show(DescribeComponentSelection(current_ ? current_->component : nullptr, nullptr));
}

void CPackageEditorDlg::OnSize(int width, int height) {
    CDialog2::OnSize(width, height);
    // Sizes can arrive before OnInitDialog has measured the panel. The prompt's extra height is
    // taken off because Layout deals with the panel alone.
    if (initialWidth_ > 0) Layout(width, height - Prompt().ExtraHeight());
}

// Fits whole pin rows into the height and adjusts the panel to match. Setting the panel size can
// bring OnSize back in here; `layingOut_` ends that inner call, and the outer one carries on with
// the corrected sizes.
void CPackageEditorDlg::Layout(int width, int height) {
    if (layingOut_ || initialWidth_ <= 0) return;
    layingOut_ = true;
    // This is the first pin row of the description, 14 units high from 70, so its pixel height is
    // the distance between rows.
    const platform::Rect first = MapDialogRect(platform::Rect{0, 70, 10, 84});
    const int pitch = std::max(1, first.Height());
    const platform::Rect add = GetItemRect(pkd::kAdd);
    const int margin = DialogUnitsToPixelsY(6);
    const int buttonHeight = std::max(1, add.Height());
    // Whole pin rows, 14 to 32 of them, above the button line.
    const int room = height - first.top - buttonHeight - 2 * margin;
    const int rows = std::clamp(room / pitch, pkd::kVisibleRows, pkd::kMaxRows);
    // With the first row at 114, rows and buttons 23 high, a margin of 10 and a height of 600,
    // room is 443. That holds 19 rows, and the height snaps to 114 + 437 + 23 + 20 = 594.
    const int snapped = first.top + rows * pitch + buttonHeight + 2 * margin;
    const int wide = std::max(width, initialWidth_);
    if (wide != width || snapped != height) {
        SetPanelSize(platform::Size{wide, snapped});
        width = wide, height = snapped;
    }
    visibleRows_ = rows;
    // The eight buttons in one line, as wide as Add, with equal gaps.
    const int buttons[8] = {pkd::kAdd, pkd::kAddComplex, pkd::kDuplicate, pkd::kDelete,
                            pkd::kFind, pkd::kClose,      pkd::kHelp,      pkd::kInfo};
    const int w = std::max(1, add.Width());
    // Eight buttons have nine gaps, counting both edges. At width 700 and buttons of 78, the
    // remaining 76 pixels give gaps of 8.
    const int gap = std::max(0, (width - 8 * w) / 9);
    const int top = height - margin - buttonHeight;
    for (int b = 0; b < 8; ++b) {
        const int x = gap + b * (w + gap);
        MoveControl(buttons[b], platform::Rect{x, top, x + w, top + buttonHeight});
    }
    // The tabs and the list reach the right edge; the list down to the buttons.
    const int right = width - DialogUnitsToPixelsX(8);
    platform::Rect tabs = GetItemRect(pkd::kTabs);
    tabs.right = std::max(tabs.left + 1, right);
    MoveControl(pkd::kTabs, tabs);
    platform::Rect list = GetItemRect(pkd::kList);
    list.right = std::max(list.left + 1, right);
    list.bottom = std::max(list.top + 1, top - margin);
    MoveControl(pkd::kList, list);
    platform::Rect bar = GetItemRect(pkd::kScroll);
    bar.bottom = bar.top + rows * pitch;
    MoveControl(pkd::kScroll, bar);
    // A taller dialog shows more rows and so lowers the last useful position: 40 pins at position
    // 26 go back to 20 once 20 rows fit.
    if (current_) scroll_ = std::clamp(scroll_, 0, std::max(0, current_->PinCount() - visibleRows_));
    ShowRows();
    layingOut_ = false;
}

int RunPackageEditor(platform::Window* parent) {
    // The editor does not open while an analysis is active, and the caller sees the same answer as
    // for a cancel.
    if (RunState().activeAnalysis != -1) return platform::dlgid::Cancel;
    CPackageEditorDlg dialog(parent);
    return dialog.DoModal();
}

// ---- Find Package ------------------------------------------------------------------------------

std::string& LastPackagePattern() {
    // Lives as long as the program, so the next Find Package dialog starts with the last package
    // taken.
    static std::string pattern;
    return pattern;
}

// Buttons 1 and 2 carry the OK and Cancel ids. OK starts disabled and Find enables it once there
// is a hit.
CFindPackageDlg::CFindPackageDlg(platform::Window* parent) : CDialog2(pkd::kFindDialogId, &pkd_findPosition, parent) {
    platform::DialogDesc d;
    d.caption = "Find Package";
    d.cx = 240, d.cy = 170;
    d.controls = {
        ControlDesc{ControlKind::Edit, pkd::kFindPattern, "", 7, 7, 160, 12, 0},
        ControlDesc{ControlKind::DefaultButton, pkd::kFindButton, "Find", 173, 6, 60, 14, 0},
        ControlDesc{ControlKind::ListBox, pkd::kFindList, "", 7, 24, 160, 120, 0},
        ControlDesc{ControlKind::Edit, pkd::kFindFile, "", 7, 150, 226, 12, platform::style::ReadOnly},
        ControlDesc{ControlKind::Button, 1, "OK", 173, 24, 60, 14, platform::style::Disabled},
        ControlDesc{ControlKind::Button, 2, "Cancel", 173, 42, 60, 14, 0},
    };
    SetDescription(d);
}

bool CFindPackageDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    SetText(pkd::kFindPattern, LastPackagePattern());
    SetSel(pkd::kFindList, 0);
    return true;
}

void CFindPackageDlg::Find() {
    found_ = FindPackages(GetText(pkd::kFindPattern).c_str());
    Reset(pkd::kFindList);
    for (Package* package : found_) Add(pkd::kFindList, package->ListText());
    // This line stands for no package. List and OK are disabled with it, and the other methods
    // test `found_` before they use a row number.
    if (found_.empty()) Add(pkd::kFindList, compfind::kNoItemsFound);
    EnableControl(pkd::kFindList, !found_.empty());
    EnableControl(1, !found_.empty());
    SetSel(pkd::kFindList, 0);
    ShowFile();
}

void CFindPackageDlg::ShowFile() {
    const int row = GetSel(pkd::kFindList);
    // The row is checked as well as the list, since a list without selection gives a negative row.
    const int file = !found_.empty() && row >= 0 ? FindFileOfPackage(found_[static_cast<size_t>(row)]) : -1;
    SetText(pkd::kFindFile, file >= 0 ? Packages().At(file)->path : "");
}

void CFindPackageDlg::OnControl(int id, platform::Notify what) {
    if (id == pkd::kFindButton && what == platform::Notify::Clicked) Find();
    if (id == pkd::kFindList && what == platform::Notify::SelChanged) ShowFile();
    // A double click counts as OK, except on the line that says nothing was found.
    if (id == pkd::kFindList && what == platform::Notify::DoubleClicked && !found_.empty()) OnOK();
}

// Without a package to take, OK runs the search instead of closing. Otherwise `result_` points
// into the package table, and the list text becomes the pattern offered next time.
void CFindPackageDlg::OnOK() {
    const int row = GetSel(pkd::kFindList);
    if (found_.empty() || row < 0) {
        Find();
        return;
    }
    result_ = found_[static_cast<size_t>(row)];
    LastPackagePattern() = result_->ListText();
    EndDialogSavingRect(1);
}
