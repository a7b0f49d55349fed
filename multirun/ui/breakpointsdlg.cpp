/*
 * Edits the breakpoint expressions of the open analysis kind in a modal dialog. EditBreakpoints
 * picks that kind's list from the document's settings, and the dialog works on a copy of it, which
 * replaces the list on OK. Selecting a row loads its text into the field, each change of the field
 * goes through Commit into the copy, and the list is then filled again with an empty row at its
 * end. Texts and check flags are two parallel arrays that share the row number as index.
 */
#include "multirun/ui/breakpointsdlg.h"

#include <string>

#include "analysis/start.h"
#include "document/cfanalysis.h"
#include "document/ctdoc.h"
#include "multirun/breakpoints.h"
#include "platform/controls.h"
#include "shell/dialogs.h"

namespace {

// Static, so it outlives each dialog object that is given its address.
platform::Point bd_position{-1, -1};

platform::DialogDesc bd_Description() {
    using platform::ControlKind;
    platform::DialogDesc d;
    d.caption = "Breakpoints";
    d.cx = 230;
    d.cy = 160;
    d.controls = {
        {ControlKind::Static, 0, "Break &at:", 4, 4, 100, 9, 0},
        {ControlKind::Edit, kIdBreakAt, "", 4, 14, 222, 13, 0},
        {ControlKind::Static, 0, "Breakpoints:", 4, 32, 100, 9, 0},
        {ControlKind::ListBox, kIdBreakList, "", 4, 42, 166, 112, platform::style::CheckList},
        {ControlKind::Button, 1, "OK", 176, 42, 50, 14, 0},
        {ControlKind::Button, 2, "Cancel", 176, 60, 50, 14, 0},
        {ControlKind::Button, kIdBreakRemove, "&Remove", 176, 84, 50, 14, 0},
        {ControlKind::Button, kIdBreakRemoveAll, "Remove A&ll", 176, 102, 50, 14, 0},
    };
    return d;
}

class CBreakpointsDlg final : public CDialog2 {
public:
    // Two copies of one list: list_ refers to the caller's settings, working_ takes the edits
    // until OnOK writes them back.
    explicit CBreakpointsDlg(BreakpointExpressions& list) : CDialog2(&bd_position), list_(list), working_(list) {
        SetDescription(bd_Description());
    }
    bool OnInitDialog() override {
        CDialog2::OnInitDialog();
        Fill(0);
        FocusControl(kIdBreakAt);
        return false;
    }
    void OnOK() override {
        list_ = working_;
        EndDialog(1);
    }
    void OnControl(int id, platform::Notify what) override {
        using platform::Notify;
        if (id == kIdBreakList && what == Notify::SelChanged) ShowSelected();
        // A tick on the empty last row is not stored: with two breakpoints the flags have indexes
        // 0 and 1, and row 2 fails the range test.
        if (id == kIdBreakList && what == Notify::CheckChanged) {
            const int row = GetSel(kIdBreakList);
            if (row >= 0 && row < static_cast<int>(working_.enabled.size()))
                working_.enabled[static_cast<size_t>(row)] = IsItemChecked(kIdBreakList, row) ? 1 : 0;
        }
        if (id == kIdBreakAt && what == Notify::TextChanged) Commit();
        if (id == kIdBreakRemove && what == Notify::Clicked) Remove();
        if (id == kIdBreakRemoveAll && what == Notify::Clicked) {
            // Empties the working copy alone, so Cancel still leaves the settings' list as it was.
            working_ = BreakpointExpressions();
            Fill(0);
        }
    }

private:
    // Every breakpoint with its check, then the empty row; `row` selected.
    void Fill(int row) {
        Reset(kIdBreakList);
        // Gives every text a flag before the loop reads them by the same index; texts without one
        // start unchecked.
        working_.enabled.resize(working_.texts.size(), 0);
        for (size_t i = 0; i < working_.texts.size(); ++i) {
            Add(kIdBreakList, working_.texts[i]);
            SetItemChecked(kIdBreakList, static_cast<int>(i), working_.enabled[i] != 0);
        }
        Add(kIdBreakList, "");
        // A row past the end falls back to the empty last row: two breakpoints make three rows, so
        // a request for row 5 selects row 2.
        SetSel(kIdBreakList, row < Count(kIdBreakList) ? row : Count(kIdBreakList) - 1);
        ShowSelected();
    }
    void ShowSelected() {
        const int row = GetSel(kIdBreakList);
        const bool breakpoint = row >= 0 && row < static_cast<int>(working_.texts.size());
        const std::string text = breakpoint ? working_.texts[static_cast<size_t>(row)] : std::string();
        // The field is written only when its text differs, so a field that already shows the row's
        // text is left untouched.
        if (GetText(kIdBreakAt) != text) SetText(kIdBreakAt, text);
    }
    void Commit() {
        const int row = GetSel(kIdBreakList);
        if (row < 0) return;
        // The empty row has no flag yet, so a breakpoint typed there is committed as unchecked.
        const bool checked = row < static_cast<int>(working_.enabled.size()) && working_.enabled[static_cast<size_t>(row)];
        if (!CommitBreakpointEdit(working_, row, GetText(kIdBreakAt), checked)) return;
        // The field keeps what is being typed; only the list is filled again.
        Reset(kIdBreakList);
        for (size_t i = 0; i < working_.texts.size(); ++i) {
            Add(kIdBreakList, working_.texts[i]);
            SetItemChecked(kIdBreakList, static_cast<int>(i), working_.enabled[i] != 0);
        }
        Add(kIdBreakList, "");
        SetSel(kIdBreakList, row < Count(kIdBreakList) ? row : Count(kIdBreakList) - 1);
    }
    void Remove() {
        const int row = GetSel(kIdBreakList);
        if (row < 0) return;
        if (row < static_cast<int>(working_.texts.size())) CommitBreakpointEdit(working_, row, "", false);
        // Selects the row that moved up into the gap, or the one above when the last breakpoint
        // went: of three, removing row 0 selects row 0 again, removing row 2 selects row 1.
        Fill(row < static_cast<int>(working_.texts.size()) ? row : row - 1);
    }

    BreakpointExpressions& list_;
    BreakpointExpressions working_;
};

}  // namespace

int EditBreakpoints() {
    analysis::AnalysisSession* open = analysis::ShownSession();
    // The kind is the index into settings->breakpoints below, so a session whose kind lies outside
    // that range is refused here.
    if (!open || open->kind < 0 || open->kind >= kWatchKindCount) return 0;
    AnalysisSettings* settings = EnsureAnalysisSettings(open->document);
    if (!settings) return 0;
    CBreakpointsDlg dialog(settings->breakpoints[open->kind]);
    const int result = dialog.DoModal();
    if (result == 1 && open->document) open->document->MarkDirty();
    return result == 1 ? 1 : 2;
}
