// A report-mode list whose cells are edited in place: each column is
// read-only, an action cell (a press runs OnCellAction) or editable text (a
// press opens an edit box over the cell). An edit lasts until the next press
// in the list, a scroll of the list, the focus leaving the edit box or the
// owner's CommitEdit (its OK): each of them stores the typed text, so that
// nothing typed is lost.
#pragma once

#include <string>

#include "platform/listcells.h"

namespace platform {
class ControlPanel;
}

class CReportListCtrl : public platform::ListCells {
public:
    enum ColumnKind : int { kReadOnly = 0, kAction = 1, kEditable = 2 };
    static constexpr int kMaxColumns = 8;
    static constexpr size_t kCellChars = 100;

    CReportListCtrl() = default;
    ~CReportListCtrl() override = default;

    // Attaches to list view `id` of a built panel.
    bool Create(platform::ControlPanel& panel, int id) { return Attach(panel, id); }

    // Appends a left-aligned column; false beyond eight columns.
    bool AddColumn(const std::string& title, int width, int kind);
    int ColumnKindOf(int column) const;
    // Column 0 inserts a new row at `row` holding the text; other columns
    // set the cell of the existing row.
    void SetCell(int column, int row, const std::string& text);
    void SetCellValue(int column, int row, double value);  // "%.16g"
    void UpdateCell(int column, int row, const std::string& text);  // never inserts
    std::string GetCellText(int column, int row) const;  // at most 100 characters
    int RowCount() const;
    void DeleteAllRows();
    // The column whose span holds x strictly inside its edges (-1: none), with
    // its left edge.
    int ColumnFromX(int x, int* left) const;

    int EditColumn() const { return editColumn_; }
    int EditRow() const { return editRow_; }

    virtual void OnCellAction(platform::Point at) { (void)at; }
    virtual bool IsCellEditable(int column, int row) const;
    // Stores the editor's text when it changed (and hides the editor);
    // returns whether anything was stored.
    virtual bool CommitEdit();

    bool OnListLeftPress(platform::Point client) override;
    bool OnListRightPress(platform::Point client) override;
    void OnListScroll() override;
    void OnEditorFocusLost() override;

protected:
    // Finds the pressed row and column; false when the press hit no cell.
    bool CellAt(platform::Point client, int* column, int* row, int* left, int* top) const;

private:
    int columnKind_[kMaxColumns] = {};
    int columnCount_ = 0;
    int editColumn_ = 0;
    int editRow_ = 0;
};
