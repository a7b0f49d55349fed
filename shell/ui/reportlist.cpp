/*
 * Runs the press-to-edit cycle of a list over a platform control panel. A left press first stores
 * any open edit, then finds the cell under the pointer, remembers it and, by the kind of its
 * column, calls the action hook, opens the editor or does nothing more. Scrolls, right presses and
 * a lost focus end the edit through the same commit. Columns have to be added first, since a
 * column without a kind counts as read-only.
 */
#include "shell/ui/reportlist.h"

#include <cstdio>

#include "platform/controls.h"

bool CReportListCtrl::AddColumn(const std::string& title, int width, int kind) {
    if (columnCount_ >= kMaxColumns || !Panel()) return false;
    Panel()->AddColumn(ControlId(), title, width, platform::ColumnAlign::Left);
    columnKind_[columnCount_++] = kind;
    return true;
}

int CReportListCtrl::ColumnKindOf(int column) const {
    return column >= 0 && column < columnCount_ ? columnKind_[column] : kReadOnly;
}

void CReportListCtrl::SetCell(int column, int row, const std::string& text) {
    if (!Panel()) return;
    // Filling column 0 twice for one row makes two rows, so the first cell of an existing row is
    // changed through UpdateCell.
    if (column == 0) {
        Panel()->Insert(ControlId(), row, text);
        return;
    }
    UpdateCell(column, row, text);
}

void CReportListCtrl::SetCellValue(int column, int row, double value) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.16g", value);
    SetCell(column, row, buffer);
}

void CReportListCtrl::UpdateCell(int column, int row, const std::string& text) {
    if (Panel()) Panel()->SetCellText(ControlId(), row, column, text);
}

std::string CReportListCtrl::GetCellText(int column, int row) const {
    if (!Panel()) return std::string();
    return Panel()->GetCellText(ControlId(), row, column).substr(0, kCellChars);
}

int CReportListCtrl::RowCount() const { return Panel() ? Panel()->Count(ControlId()) : 0; }

void CReportListCtrl::DeleteAllRows() {
    if (EditorVisible()) HideEditor();
    if (Panel()) Panel()->Reset(ControlId());
}

int CReportListCtrl::ColumnFromX(int x, int* left) const {
    // With a scroll of 20 and widths 50 and 80 the spans are -20 to 30 and 30 to 110: x = 31 gives
    // column 1 with left 30, while x = 30 lies on an edge and gives -1.
    int edge = -HorizontalScroll();
    for (int c = 0; c < ColumnCount(); ++c) {
        const int width = ColumnWidth(c);
        if (x > edge && x < edge + width) {
            if (left) *left = edge;
            return c;
        }
        edge += width;
    }
    return -1;
}

bool CReportListCtrl::IsCellEditable(int column, int /*row*/) const { return ColumnKindOf(column) != kReadOnly; }

bool CReportListCtrl::CommitEdit() {
    if (!EditorVisible()) return false;
    // Flag and text are read while the editor is still up. An unchanged edit is not stored, so a
    // cell longer than the 100 characters the editor was opened with keeps its full text.
    const bool changed = EditorChanged();
    const std::string text = EditorText().substr(0, 200);
    HideEditor();
    if (!changed) return false;
    UpdateCell(editColumn_, editRow_, text);
    return true;
}

bool CReportListCtrl::CellAt(platform::Point client, int* column, int* row, int* left, int* top) const {
    *row = RowAt(client.y);
    if (*row < 0) return false;
    *column = ColumnFromX(client.x, left);
    if (*column < 0) return false;
    return RowTop(*row, top, nullptr);
}

bool CReportListCtrl::OnListLeftPress(platform::Point client) {
    if (EditorVisible()) CommitEdit();
    int column = -1, row = -1, left = 0, top = 0;
    if (!CellAt(client, &column, &row, &left, &top)) return true;
    // Must follow the commit, which still needs the old cell. Set for read-only and action cells
    // too, so that OnCellAction can ask EditColumn and EditRow which cell was pressed.
    editColumn_ = column;
    editRow_ = row;
    const int kind = ColumnKindOf(column);
    if (kind == kReadOnly) return true;
    if (kind == kAction) {
        OnCellAction(platform::Point{left, top});
        return true;
    }
    if (!IsCellEditable(column, row)) return true;
    ShowEditor(platform::Rect{left + 4, top - 1, left + ColumnWidth(column), top + LineHeight() - 1},
               GetCellText(column, row));
    // Rows are never selected by the left button.
    return true;
}

bool CReportListCtrl::OnListRightPress(platform::Point /*client*/) {
    if (EditorVisible()) CommitEdit();
    return true;
}

void CReportListCtrl::OnListScroll() {
    if (EditorVisible()) CommitEdit();
}

void CReportListCtrl::OnEditorFocusLost() {
    if (EditorVisible()) CommitEdit();
}
