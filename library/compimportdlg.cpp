/*
 * Runs a three-page import of SPICE subcircuits inside one dialog, plus a second dialog that asks
 * for a subcircuit's template. RunImportWizard opens the sheet modally; Next from the first page
 * goes through LeaveFilePage, which sets path_, and the later pages work on that path. Reaching
 * the import page runs ImportSubcircuits as a preview into plan_, with cid_DialogChooser putting
 * up CChooseTemplateDlg when a choice is asked for. Finish runs ImportSubcircuits again with the
 * same plan_, then InstallLibraryFile. The file name and suffix typed live in a static
 * ImportWizardMemory, so they outlast the sheet.
 */
#include "library/compimportdlg.h"

#include <cstdio>

#include "core/chars.h"
#include "core/paths.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/component_defs.h"
#include "library/component_library.h"
#include "platform/ui/commondlg.h"

namespace idlg = importdlg;

namespace {

// Both positions are handed to CDialog2 by address, so they need static storage that outlives each
// dialog object.
platform::Point cid_sheetPosition{-1, -1};
platform::Point cid_choosePosition{-1, -1};

// Each page's controls; the others hide while it shows.
const int kCidFileControls[] = {idlg::kFileName, idlg::kBrowse, idlg::kCopy};
const int kCidSuffixControls[] = {idlg::kSuffix, idlg::kAppend};

platform::DialogDesc cid_SheetDescription() {
    using platform::ControlDesc;
    using platform::ControlKind;
    platform::DialogDesc desc;
    desc.caption = "Component Import";
    desc.cx = 300, desc.cy = 190;
    // The file name and suffix rows share the same rectangles, and the list at y 40 covers the
    // check box at y 42. The pages therefore work only while ShowPage hides the controls of the
    // others. Finish has id 1 here, not kFinish, which is also the id ShowPage enables on the last
    // page.
    desc.controls = {
        ControlDesc{ControlKind::Static, idlg::kPageTitle, "", 7, 7, 286, 10, 0},
        ControlDesc{ControlKind::Edit, idlg::kFileName, "", 7, 22, 220, 12, 0},
        ControlDesc{ControlKind::Button, idlg::kBrowse, "Browse...", 233, 21, 60, 14, 0},
        ControlDesc{ControlKind::CheckBox, idlg::kCopy, "", 7, 42, 286, 10, 0},
        ControlDesc{ControlKind::Edit, idlg::kSuffix, "", 7, 22, 220, 12, 0},
        ControlDesc{ControlKind::Button, idlg::kAppend, "Append", 233, 21, 60, 14, 0},
        ControlDesc{ControlKind::ListBox, idlg::kList, "", 7, 40, 286, 120, 0},
        ControlDesc{ControlKind::Button, idlg::kBack, "< Back", 79, 170, 50, 14, 0},
        ControlDesc{ControlKind::DefaultButton, idlg::kNext, "Next >", 131, 170, 50, 14, 0},
        ControlDesc{ControlKind::Button, 1, "Finish", 187, 170, 50, 14, 0},
        ControlDesc{ControlKind::Button, 2, "Cancel", 243, 170, 50, 14, 0},
    };
    return desc;
}

platform::DialogDesc cid_ChooseDescription() {
    using platform::ControlDesc;
    using platform::ControlKind;
    platform::DialogDesc desc;
    desc.caption = "Choose a Template";
    desc.cx = 240, desc.cy = 150;
    desc.controls = {
        ControlDesc{ControlKind::ListView, idlg::kTemplates, "", 7, 7, 170, 136, 0},
        ControlDesc{ControlKind::DefaultButton, 1, "OK", 185, 7, 48, 14, 0},
        ControlDesc{ControlKind::Button, 2, "Cancel", 185, 25, 48, 14, 0},
    };
    return desc;
}

class cid_DialogChooser final : public TemplateChooser {
public:
    explicit cid_DialogChooser(platform::Window* parent) : parent_(parent) {}
    ComponentDef* Choose(const ComponentDef& subckt, const std::vector<ComponentDef*>& candidates,
                         ComponentDef* preselected) override {
        CChooseTemplateDlg dialog(subckt, candidates, preselected, parent_);
        // Chosen() counts only after OK (1); leaving the dialog in another way gives the caller
        // null.
        return dialog.DoModal() == 1 ? dialog.Chosen() : nullptr;
    }

private:
    platform::Window* parent_;
};

}  // namespace

ImportWizardMemory& ImportWizardTexts() {
    // Built on the first call and kept until the program ends; callers write through the returned
    // reference.
    static ImportWizardMemory texts;
    return texts;
}

// ---- the wizard --------------------------------------------------------------------------

CCompImportSheet::CCompImportSheet(const ImportTarget& target, platform::Window* parent)
    : CDialog2(idlg::kSheetId, &cid_sheetPosition, parent), target_(target) {
    SetDescription(cid_SheetDescription());
}

bool CCompImportSheet::OnInitDialog() {
    CDialog2::OnInitDialog();
    SetText(idlg::kFileName, ImportWizardTexts().fileName);
    SetText(idlg::kSuffix, ImportWizardTexts().suffix);
    ShowPage(idlg::kFilePage);
    return true;
}

// Sets up the whole dialog for one page. The list is emptied on every change, so messages from
// Append do not reappear on the import page, and coming back to that page builds the preview anew.
void CCompImportSheet::ShowPage(int page) {
    page_ = page;
    for (int id : kCidFileControls) ShowControl(id, page == idlg::kFilePage);
    for (int id : kCidSuffixControls) ShowControl(id, page == idlg::kSuffixPage);
    ShowControl(idlg::kList, page != idlg::kFilePage);
    EnableControl(idlg::kBack, page == idlg::kSuffixPage);
    EnableControl(idlg::kNext, page != idlg::kImportPage);
    EnableControl(1, page == idlg::kImportPage);
    Reset(idlg::kList);
    switch (page) {
    case idlg::kFilePage: {
        SetText(idlg::kPageTitle, "File: the SPICE library whose subcircuits become components");
        SetText(idlg::kCopy, CopyToLibraryFolderText());
        break;
    }
    case idlg::kSuffixPage:
        SetText(idlg::kPageTitle, "Suffix: optionally appended to every subcircuit name of the file");
        break;
    default: {
        SetText(idlg::kPageTitle, "Part Status");
        plan_.clear();
        cid_DialogChooser chooser(this);
        // The preview call: true, a chooser and no counter. OnOK makes the matching call with
        // false, no chooser and a counter, on the same path_, target_ and plan_.
        ImportSubcircuits(path_.c_str(), target_, true, &plan_, &chooser, nullptr);
        FillList(plan_);
        break;
    }
    }
}

void CCompImportSheet::FillList(const std::vector<std::string>& lines) {
    Reset(idlg::kList);
    for (const std::string& line : lines) Add(idlg::kList, line);
}

bool CCompImportSheet::LeaveFilePage() {
    std::string text = GetText(idlg::kFileName);
    // Trimming works on the local copy, since it needs a writable buffer. The result is remembered
    // before it is checked, so a name that is refused below is still there when the wizard next
    // opens.
    ImportWizardTexts().fileName = TrimWhitespace(text.data());
    if (ImportWizardTexts().fileName.empty()) {
        Reporter().Report(Message(kMsgMustProvideFileName));
        FocusControl(idlg::kFileName);
        return false;
    }
    char path[kPathSize];
    CopyTextBounded(path, ImportWizardTexts().fileName.c_str(), sizeof path);
    if (const int code = FindFileOnPaths(path, kPathLibrary); code != 0) {
        Reporter().Report(Message(code).Args(path));
        FocusControl(idlg::kFileName);
        return false;
    }
    // Taken from the search buffer after FindFileOnPaths has succeeded, not from the typed text;
    // the suffix and import pages rely on it.
    path_ = path;
    return true;
}

// Acts as soon as the button is pressed, not at Finish, so a later Cancel does not take it back.
// The messages replace whatever the list showed.
void CCompImportSheet::Append() {
    std::string text = GetText(idlg::kSuffix);
    ImportWizardTexts().suffix = TrimWhitespace(text.data());
    std::vector<std::string> messages;
    AppendSubcktSuffix(path_.c_str(), ImportWizardTexts().suffix.c_str(), &messages);
    FillList(messages);
}

void CCompImportSheet::OnControl(int id, platform::Notify what) {
    if (what != platform::Notify::Clicked) return;
    switch (id) {
    case idlg::kBrowse: {
        platform::FileDialog dialog(platform::FileDialog::Mode::Open);
        dialog.SetTitle("Import Library");
        dialog.SetFilter("SPICE library (*.LIB)|*.LIB|");
        char folder[kPathSize] = "";
        GetFirstSearchDir(folder, kPathLibrary);
        dialog.SetInitialPath(folder);
        // A picked file only fills the edit field; LeaveFilePage checks it on Next just like a
        // typed name.
        if (dialog.DoModal(this) == 1 && !dialog.Path().empty()) SetText(idlg::kFileName, dialog.Path());
        return;
    }
    case idlg::kAppend: Append(); return;
    case idlg::kNext:
        // The file page is the one page that can refuse to be left. The pages are numbered 0 to 2,
        // so the next test stops stepping at 2, and Back stops at 0 in the same way.
        if (page_ == idlg::kFilePage && !LeaveFilePage()) return;
        if (page_ < idlg::kImportPage) ShowPage(page_ + 1);
        return;
    case idlg::kBack:
        if (page_ > idlg::kFilePage) ShowPage(page_ - 1);
        return;
    default: return;
    }
}

void CCompImportSheet::OnOK() {
    // Enter on an earlier page means Next.
    if (page_ != idlg::kImportPage) {
        OnControl(idlg::kNext, platform::Notify::Clicked);
        return;
    }
    int added = 0;
    ImportSubcircuits(path_.c_str(), target_, false, &plan_, nullptr, &added);
    // Set once and not cleared by the sheet, so Changed() still answers after the dialog has
    // closed. A run that adds nothing leaves it false.
    if (added > 0) changed_ = true;
    // A failure here is reported but does not keep the wizard open, because the definitions are
    // already imported. kResultShown is left out, as its message has been shown.
    if (const int code = InstallLibraryFile(path_.c_str(), GetCheck(idlg::kCopy) != 0, kPathLibrary);
        code != 0 && code != kResultShown)
        Reporter().Report(Message(code).Args("NOM.LIB"));
    EndDialogSavingRect(1);
}

bool RunImportWizard(const ImportTarget& target, platform::Window* parent) {
    CCompImportSheet sheet(target, parent);
    // The result of DoModal is not needed: after Cancel, OnOK has not completed an import and
    // Changed() is false.
    sheet.DoModal();
    return sheet.Changed();
}

// ---- choosing a template ----------------------------------------------------------------------

CChooseTemplateDlg::CChooseTemplateDlg(const ComponentDef& subckt, const std::vector<ComponentDef*>& candidates,
                                       ComponentDef* preselected, platform::Window* parent)
    : CDialog2(idlg::kChooseId, &cid_choosePosition, parent), preselected_(preselected) {
    platform::DialogDesc desc = cid_ChooseDescription();
    desc.caption = std::string("Choose a Template for ") + subckt.Name();
    SetDescription(desc);
    // Row 0 is the placeholder definition. OnInitDialog adds the list rows in the order of rows_,
    // and OnOK uses the selected row as an index into it, so the list must stay unsorted.
    rows_.push_back(ComponentNotFound());
    rows_.insert(rows_.end(), candidates.begin(), candidates.end());
}

bool CChooseTemplateDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    AddColumn(idlg::kTemplates, "Name", 110);
    AddColumn(idlg::kTemplates, "Shape", 110);
    // Row 0, "Unknown", stays selected when the preselected definition is null or not among the
    // candidates.
    int selected = 0;
    for (size_t i = 0; i < rows_.size(); ++i) {
        const bool unknown = i == 0;
        const int row = Add(idlg::kTemplates, unknown ? "Unknown" : rows_[i]->Name());
        SetCellText(idlg::kTemplates, row, 1, unknown ? "" : rows_[i]->ShapeName());
        if (rows_[i] == preselected_) selected = row;
    }
    SetSel(idlg::kTemplates, selected);
    return true;
}

void CChooseTemplateDlg::OnOK() {
    const int row = GetSel(idlg::kTemplates);
    // With two candidates rows_ holds three entries, so row 2 is the second candidate. No
    // selection (a negative row) gives null, which differs from picking "Unknown": that returns
    // the placeholder.
    chosen_ = row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<size_t>(row)] : nullptr;
    EndDialogSavingRect(1);
}
