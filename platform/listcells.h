// The cells of a report-mode list view (ControlKind::ListView) for lists whose
// cells are edited in place: which row and column lie under a point, where a
// cell is, the presses of both buttons with their position, scrolling, and an
// edit box placed over a cell.
//
// Attach it to a built list view; derived classes take the presses. All
// positions are pixels of the list's client area (below its header), the
// first column starting at 0 minus the horizontal scroll.
#pragma once

#include <memory>
#include <string>

#include "platform/types.h"

namespace platform {

class ControlPanel;

class ListCells {
public:
    ListCells();
    virtual ~ListCells();
    ListCells(const ListCells&) = delete;
    ListCells& operator=(const ListCells&) = delete;

    // False when `id` is no list view of the built panel.
    bool Attach(ControlPanel& panel, int id);
    bool Attached() const;
    ControlPanel* Panel() const;
    int ControlId() const;

    // --- Geometry
    // The row whose line holds `y` (-1: none, also below the last row).
    int RowAt(int y) const;
    // The top of a row and its height (false: no such row).
    bool RowTop(int row, int* top, int* height) const;
    // The widths the columns have now.
    int ColumnWidth(int column) const;
    int ColumnCount() const;
    // Horizontal scroll of the list in pixels (column 0 starts at -HorizontalScroll()).
    int HorizontalScroll() const;
    // The height of one line of the list's font.
    int LineHeight() const;
    // A client point of the list in screen pixels.
    Point ToScreen(Point client) const;

    // --- The in-place editor: a bordered edit box over the list, made on first
    // use and then moved; it takes the focus and shows `text` all selected.
    void ShowEditor(const Rect& rect, const std::string& text);
    bool EditorVisible() const;
    std::string EditorText() const;
    // The text differs from what ShowEditor put there.
    bool EditorChanged() const;
    void HideEditor();
    Rect EditorRect() const;

    // --- Overridables
    // A left press in the list (not in the editor). True: the list does
    // nothing with it (no selection).
    virtual bool OnListLeftPress(Point client) { (void)client; return false; }
    // A right press in the list; true takes it.
    virtual bool OnListRightPress(Point client) { (void)client; return false; }
    // The list scrolled, by its scroll bars, wheel or keys.
    virtual void OnListScroll() {}
    // The editor lost the focus to something other than the list.
    virtual void OnEditorFocusLost() {}

    // --- Acting as the user (real events through the toolkit)
    void UserPress(Point client, bool right = false);
    // A press in the middle of a cell.
    void UserPressCell(int row, int column, bool right = false);
    void UserTypeInEditor(const std::string& text);
    void UserScrollBy(int rows);
    // The focus goes from the editor to another control of the panel.
    void UserFocusElsewhere(int controlId);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
