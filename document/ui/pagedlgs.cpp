// The page dialogs of circuit documents: Rename Page and Delete Page.
#include <string>
#include <vector>

#include "document/ctdoc.h"
#include "document/docmessages.h"
#include "document/pages.h"
#include "shell/dialogs.h"
#include "shell/report.h"
#include "shell/runstate.h"

namespace {

// An activeAnalysis of -1 means that no analysis is running.
bool pd_AnalysisActive() { return RunState().activeAnalysis != -1; }

}  // namespace

namespace {

constexpr int kPgNameEdit = 1001;
constexpr int kPgPageList = 1002;

class pg_RenameDialog : public CDialog2 {
public:
    pg_RenameDialog(platform::Window* parent, const char* name)
        : CDialog2(pagecmd::RenamePage, nullptr, parent), name_(name ? name : "") {
        platform::DialogDesc d;
        d.caption = "Rename Page";
        d.cx = 200;
        d.cy = 48;
        d.controls.push_back({platform::ControlKind::Edit, kPgNameEdit, "", 7, 7, 186, 14, 0});
        d.controls.push_back({platform::ControlKind::DefaultButton, platform::dlgid::Ok, "OK", 88, 27, 50, 14, 0});
        d.controls.push_back({platform::ControlKind::Button, platform::dlgid::Cancel, "Cancel", 143, 27, 50, 14, 0});
        SetDescription(d);
    }
    bool OnInitDialog() override {
        CDialog2::OnInitDialog();
        SetLimitText(kPgNameEdit, 128);
        SetText(kPgNameEdit, name_);
        SelectText(kPgNameEdit, 0, -1);
        return true;
    }
    void OnOK() override {
        // The text is copied before the base class ends the dialog, because the caller asks for
        // Name() after DoModal has returned.
        name_ = GetText(kPgNameEdit);
        CDialog2::OnOK();
    }
    const std::string& Name() const { return name_; }

private:
    std::string name_;
};

class pg_DeletePagesDialog : public CDialog2 {
public:
    // The document is borrowed and must outlive the dialog. A negative preselected index leaves
    // the list without a selection.
    pg_DeletePagesDialog(platform::Window* parent, CCTDoc* doc, int preselected)
        : CDialog2(pagecmd::DeletePage, nullptr, parent), doc_(doc), preselected_(preselected) {
        platform::DialogDesc d;
        d.caption = "Delete Page";
        d.cx = 160;
        d.cy = 120;
        d.controls.push_back(
            {platform::ControlKind::ListBox, kPgPageList, "", 7, 7, 146, 86, platform::style::MultiSelect});
        d.controls.push_back({platform::ControlKind::DefaultButton, platform::dlgid::Ok, "OK", 48, 99, 50, 14, 0});
        d.controls.push_back({platform::ControlKind::Button, platform::dlgid::Cancel, "Cancel", 103, 99, 50, 14, 0});
        SetDescription(d);
    }
    bool OnInitDialog() override {
        CDialog2::OnInitDialog();
        for (int i = 0; i < doc_->PageCount(); ++i) Add(kPgPageList, doc_->GetPageName(i));
        if (preselected_ >= 0) SetItemSelected(kPgPageList, preselected_, true);
        return true;
    }
    void OnOK() override {
        chosen_ = GetSelectedItems(kPgPageList);
        // At least one page must remain: with three pages, choosing two passes and choosing three
        // is refused. Returning without calling the base OnOK keeps the dialog open for another
        // choice.
        if (static_cast<int>(chosen_.size()) >= doc_->PageCount()) {
            ReportMessage(Message(kMsgKeepOnePage));
            FocusControl(kPgPageList);
            // Emptied so that a refused choice does not linger in Chosen() if the user then
            // cancels.
            chosen_.clear();
            return;
        }
        CDialog2::OnOK();
    }
    const std::vector<int>& Chosen() const { return chosen_; }

private:
    CCTDoc* doc_;
    int preselected_;
    std::vector<int> chosen_;
};

}  // namespace

// Returns 1 only when the name was really changed. A running analysis, a bad index, a cancelled
// dialog, and an empty or unchanged name all give 0.
int CCTDoc::RenamePage(int index) {
    if (pd_AnalysisActive() || !Page(index)) return 0;
    pg_RenameDialog dialog(mainView, GetPageName(index));
    if (dialog.DoModal() != platform::dlgid::Ok) return 0;
    const std::string& name = dialog.Name();
    if (name.empty() || name == GetPageName(index)) return 0;
    // Pushed after the checks, so that a cancelled or pointless rename leaves no undo step.
    PushUndoWithSelection("Rename Page");
    return SetPageName(index, name.c_str()) == 0 ? 1 : 0;
}

// Edit > Delete Page... of a circuit view: pages chosen from a list.
int DeletePagesCommand(CCTDoc* doc) {
    if (!doc) return 0;
    CCTView* view = doc->MainCTView();
    const int pane = view ? view->GetActivePane() : 0;
    pg_DeletePagesDialog dialog(doc->MainView(), doc, doc->GetPanePageIndex(pane));
    if (dialog.DoModal() != platform::dlgid::Ok || dialog.Chosen().empty()) return 0;
    // One undo step is pushed before the loop and covers all the chosen pages together.
    doc->PushUndoWithSelection("Delete Page");
    int deleted = 0;
    const std::vector<int>& chosen = dialog.Chosen();
    // Deleting a page moves the later ones down, so the loop runs from the back of the list, which
    // must be in ascending order. With pages 1 and 3 chosen, 3 goes first and 1 still names the
    // right page; the other way round, the old page 3 would already have become 2.
    for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) {
        if (doc->DeletePage(*it)) {
            doc->AfterPagesRemoved();
            ++deleted;
        }
    }
    // Counts only the pages that DeletePage accepted.
    return deleted;
}
