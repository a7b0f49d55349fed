// What an attribute text edited in place on the schematic (or in the
// expanded text box) does to its part: the value rules of the attribute, and
// the commit under its own "Text change" undo step. The edit box itself is the
// schematic view's (it opens over the text the user opened).
#pragma once

#include <string>

#include "platform/ui/childedit.h"

class CCirDoc;
class CCirView;
struct PartAttribute;
struct SchematicObject;

// The value an attribute keeps of a typed text: a model name (MODEL, TIMING
// MODEL, I/O MODEL) cut to 49 characters, GATE one letter A-Z, any other the
// text as typed.
std::string InPlaceAttributeValue(const PartAttribute* attribute, const std::string& text);

// Commits an in-place edit: nothing when the text equals the value exactly;
// otherwise an undo step "Text change" for the part alone, the value stored by
// the rules above, the part-name counters raised, the part's texts laid out
// anew and the circuit's objects-changed processing run. True when the value
// changed.
bool CommitInPlaceEdit(CCirDoc* circuit, SchematicObject* part, PartAttribute* attribute, const std::string& text);

// The edit box the schematic view opens over an attribute text the user
// opened: in the attribute's font at the pane's zoom and in its colour on the
// page's background; it grows to the right while the user types (not past
// the view's edge) and commits when it loses the focus, on Enter (a
// single-line box) and on Esc, which keeps what was typed.
class CInPlaceEdit final : public platform::ChildEdit::Listener {
public:
    // Opens the box over the attribute's text in the pane (a box still open
    // commits first). False when it cannot be made.
    bool Start(CCirView& view, int pane, SchematicObject* part, PartAttribute* attribute, bool multiLine);
    // Commits as on losing the focus when the box is open.
    void CommitIfOpen();
    bool IsOpen() const { return box_.Exists(); }
    platform::ChildEdit& Box() { return box_; }

    void OnEditEnd(platform::ChildEdit& edit) override;
    void OnEditChanged(platform::ChildEdit& edit) override;

private:
    // The box's rectangle (view pixels) for a text in the attribute's font.
    platform::Rect RectFor(const std::string& text) const;
    void Commit();

    CCirView* view_ = nullptr;
    int pane_ = 0;
    SchematicObject* part_ = nullptr;
    PartAttribute* attribute_ = nullptr;
    platform::FontDesc font_;
    bool committing_ = false;
    platform::ChildEdit box_;
};
