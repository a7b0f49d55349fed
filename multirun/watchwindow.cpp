/*
 * Shows the expressions of the current analysis with their values in a modeless dialog held by one
 * file-wide pointer. The list is looked up again for each refresh and edit instead of being kept,
 * so the window follows whichever analysis is current. An edit changes that list, marks the
 * document and refreshes; the refresh evaluates the rows and keeps their texts for the row
 * accessors. The command target opens and closes the window and reports its state.
 */
#include "multirun/watchwindow.h"

#include <memory>
#include <string>
#include <vector>

#include "analysis/start.h"
#include "document/cfanalysis.h"
#include "document/ctdoc.h"
#include "multirun/breakpointsdlg.h"
#include "multirun/watch.h"
#include "platform/controls.h"
#include "shell/dialogs.h"

namespace {

enum : int {
    kIdList = 35656,
    kIdField = 115,
    kIdAdd = 3,
    kIdDelete = 4,
};

// Kept outside the dialog because the base class is given its address, and each opening may build
// a new dialog.
platform::Point ww_position{-1, -1};

platform::DialogDesc ww_Description() {
    using platform::ControlKind;
    platform::DialogDesc d;
    d.caption = "Watch";
    d.cx = 220;
    d.cy = 150;
    d.controls = {
        {ControlKind::ListView, kIdList, "", 4, 4, 212, 106, 0},
        {ControlKind::Edit, kIdField, "", 4, 114, 212, 13, 0},
        {ControlKind::Button, kIdAdd, "&Add", 4, 132, 50, 14, 0},
        {ControlKind::Button, kIdDelete, "&Delete", 58, 132, 50, 14, 0},
        {ControlKind::Button, 2, "Close", 166, 132, 50, 14, 0},
    };
    return d;
}

// The kind is checked before it indexes the watch array. The pointer leads into the document's
// settings, so fetch it again for each use.
WatchList* ww_List() {
    OpenAnalysis* open = CurrentAnalysis();
    if (!open || open->kind < 0 || open->kind >= kWatchKindCount) return nullptr;
    AnalysisSettings* settings = EnsureAnalysisSettings(open->document);
    return settings ? &settings->watch[open->kind] : nullptr;
}

class CWatchDlg final : public CDialog2 {
public:
    CWatchDlg() : CDialog2(&ww_position) { SetDescription(ww_Description()); }

    bool OnInitDialog() override {
        CDialog2::OnInitDialog();
        const int width = GetItemRect(kIdList).Width();
        const WatchList* list = ww_List();
        // The Value column gets the remainder, so the two always fill the list: at 80 percent a
        // width of 300 splits into 241 and 59.
        const int expr = list ? WatchExprColumnWidth(*list, width) : width * 8 / 10;
        AddColumn(kIdList, "Expr", expr);
        AddColumn(kIdList, "Value", width - expr);
        Refresh();
        FocusControl(kIdField);
        return false;
    }
    // Does not call the base class, so Enter adds the expression and the window stays open for the
    // next one.
    void OnOK() override { AddTyped(); }
    void OnCancel() override { CloseModeless(); }
    void OnControl(int id, platform::Notify what) override {
        if (what != platform::Notify::Clicked) return;
        if (id == kIdAdd) AddTyped();
        if (id == kIdDelete) DeleteSelected();
    }

    // Rows are rewritten only where their text changed, so a refresh at every
    // point does not flicker.
    void Refresh() {
        // Without a list the count is 0, and the loop at the end removes every row.
        const WatchList* list = ww_List();
        const int count = list ? static_cast<int>(list->expressions.size()) : 0;
        values.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const std::string& expression = list->expressions[static_cast<size_t>(i)];
            std::string value;
            // A list implies a current analysis, so the pointer needs no test here. An empty
            // expression shows a blank value instead of "error".
            if (!expression.empty()) EvaluateWatchExpression(CurrentAnalysis()->document, *list, expression.c_str(), value);
            values[static_cast<size_t>(i)] = value;
            if (i >= Count(kIdList)) ControlPanel::Add(kIdList, expression);
            if (GetCellText(kIdList, i, 0) != expression) SetCellText(kIdList, i, 0, expression);
            if (GetCellText(kIdList, i, 1) != value) SetCellText(kIdList, i, 1, value);
        }
        while (Count(kIdList) > count) ControlPanel::Delete(kIdList, Count(kIdList) - 1);
    }
    std::vector<std::string> values;

private:
    void AddTyped() {
        WatchList* list = ww_List();
        if (!list) return;
        // Passing the list's size as the row selects the append branch. A blank field returns
        // false, so nothing is marked or refreshed.
        if (CommitWatchEdit(*list, static_cast<int>(list->expressions.size()), GetText(kIdField))) {
            SetText(kIdField, "");
            MarkChanged();
            Refresh();
        }
    }
    void DeleteSelected() {
        WatchList* list = ww_List();
        const int row = GetSel(kIdList);
        // The range is checked here because the result of CommitWatchEdit is not used below; a row
        // past the end would otherwise mark the document without a change.
        if (!list || row < 0 || row >= static_cast<int>(list->expressions.size())) return;
        CommitWatchEdit(*list, row, "");
        MarkChanged();
        Refresh();
        // The next expression moves up into the deleted row's place and is selected. Deleting row
        // 2 of three selects row 1, and deleting the only row gives -1.
        SetSel(kIdList, row < Count(kIdList) ? row : row - 1);
    }
    static void MarkChanged() {
        if (OpenAnalysis* open = CurrentAnalysis())
            if (open->document) open->document->MarkDirty();
    }
};

std::unique_ptr<CWatchDlg> ww_window;

// The pointer alone does not tell whether the window is open, since closing the dialog from its
// own button leaves the object in place.
bool ww_Live() { return ww_window && ww_window->IsBuilt() && ww_window->IsVisible(); }

}  // namespace

void OpenWatchWindow() {
    if (!CurrentAnalysis()) return;
    if (ww_Live()) {
        ww_window->Show(platform::show::Show);
        return;
    }
    // Replaces a dialog closed earlier, if there is one. A failed creation clears the pointer, so
    // later queries find no window.
    ww_window = std::make_unique<CWatchDlg>();
    if (!ww_window->CreateModeless()) ww_window.reset();
}

void CloseWatchWindow() {
    if (ww_window && ww_window->IsBuilt()) ww_window->DestroyDialog();
    ww_window.reset();
}

bool WatchWindowOpen() { return ww_Live(); }

void RefreshWatchWindow() {
    if (ww_Live() && CurrentAnalysis()) ww_window->Refresh();
}

// Depends on the object and not on visibility, so the last values stay readable after the dialog's
// own Close.
int WatchRowCount() { return ww_window ? static_cast<int>(ww_window->values.size()) : 0; }

// The text belongs to the window and holds only until the next refresh or until the window is
// closed or replaced.
const char* WatchValueText(int row) {
    if (!ww_window || row < 0 || row >= WatchRowCount()) return "";
    return ww_window->values[static_cast<size_t>(row)].c_str();
}

// The watch command toggles the window. False is returned for other commands, which are not
// handled here.
bool WatchCommandTarget::OnCommand(int id) {
    if (id == kCmdBreakpoints) {
        EditBreakpoints();
        return true;
    }
    if (id != kCmdWatch) return false;
    if (WatchWindowOpen())
        CloseWatchWindow();
    else
        OpenWatchWindow();
    return true;
}

bool WatchCommandTarget::OnUpdateCommand(platform::CommandState& state) {
    if (state.Id() == kCmdBreakpoints) {
        state.Enable(CurrentAnalysis() != nullptr);
        return true;
    }
    if (state.Id() != kCmdWatch) return false;
    state.Enable(CurrentAnalysis() != nullptr);
    state.Check(WatchWindowOpen());
    return true;
}

WatchCommandTarget& WatchCommands() {
    static WatchCommandTarget target;
    return target;
}
