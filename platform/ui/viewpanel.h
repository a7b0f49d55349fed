// A panel of controls inside a document window's view: labels, edit fields,
// check boxes and buttons over one part of the view's client area (a strip
// below or beside the drawing), the drawing taking the rest. The controls are
// those of any ControlPanel, addressed by id and placed in pixels of the
// panel; their notifications (typing, clicks, a field losing the focus) reach
// OnControl as in a dialog.
//
// Keys typed in the controls stay in the panel: Tab and Shift+Tab move the
// focus to the next or previous control that takes it, in the order the
// controls were added, wrapping around; Enter in a control calls OnEnter (it
// applies the field); other keys a control leaves (Up, Down ...) are offered
// to OnPanelKey before they reach the view.
#pragma once

#include <memory>

#include "platform/controls.h"
#include "platform/types.h"

namespace platform {

class Window;

class ViewPanel : public ControlPanel {
public:
    ViewPanel();
    ~ViewPanel() override;

    // Builds the empty panel as a child of `host` over `rect` (pixels of the
    // host's client area). False when the host has no window or the panel
    // exists already.
    bool Create(Window& host, const Rect& rect);
    // Removes the panel and its controls (nothing is reported).
    void DestroyPanel();
    void MovePanel(const Rect& rect);
    // In the host's client pixels; empty when the panel is not built.
    Rect PanelRect() const;
    // Leaves `area` (panel pixels) to the host: its drawing shows there and
    // the mouse reaches it; an empty area gives the whole panel back.
    void SetDrawingArea(const Rect& area);
    // The colour behind the controls (the panel is filled with it).
    void SetPanelBackground(Color color);
    // Adds a control at `pixels` (panel pixels) whose keys the panel handles
    // as described above. False when the panel is not built or the id exists.
    bool AddPanelControl(const ControlDesc& desc, const Rect& pixels);

    // The focus to the next (or, `back`, the previous) control that takes it,
    // wrapping around; the text of an edit reached is selected.
    void FocusNextControl(bool back);
    // As the user pressing `key` (key:: codes) in control `id`.
    void UserKey(int id, int key, unsigned modifiers = 0);

protected:
    // Enter was pressed in control `id`.
    virtual void OnEnter(int id) { (void)id; }
    // A key control `id` leaves to the panel (not Enter, Tab); true when taken.
    virtual bool OnPanelKey(int id, int key, unsigned modifiers) {
        (void)id, (void)key, (void)modifiers;
        return false;
    }

private:
    struct KeyFilter;
    friend struct KeyFilter;
    bool HandleKey(int id, int key, unsigned modifiers);
    std::unique_ptr<KeyFilter> keys_;
};

}  // namespace platform
