// An edit box made as a child of a window (over its client area), for editing
// a text in place: the text's own font and colours, single-line or multi-line.
// It tells its listener when the user ends the editing (the box loses the
// focus, Enter in a single-line box, Esc) and when the text changes.
#pragma once

#include <memory>
#include <string>

#include "platform/draw.h"
#include "platform/types.h"

namespace platform {

class Window;

class ChildEdit {
public:
    class Listener {
    public:
        virtual ~Listener() = default;
        // The user ended the editing; the box still exists.
        virtual void OnEditEnd(ChildEdit& edit) = 0;
        // The text changed (a key typed).
        virtual void OnEditChanged(ChildEdit& edit) { (void)edit; }
    };

    ChildEdit();
    ~ChildEdit();
    ChildEdit(const ChildEdit&) = delete;
    ChildEdit& operator=(const ChildEdit&) = delete;

    // Makes the box at `rect` (parent client pixels) with the text, shows it
    // and gives it the focus. False when the parent has no window or a box
    // exists already.
    bool Create(Window& parent, const Rect& rect, bool multiLine, const FontDesc& font, Color text,
                Color background, const std::string& value, Listener* listener);
    // Removes the box (no end is reported).
    void Destroy();
    bool Exists() const;
    bool MultiLine() const;

    std::string Text() const;
    Rect GetRect() const;
    void Move(const Rect& rect);

    // Tests: what typing, a key (key:: codes) or the focus going elsewhere do.
    void UserType(const std::string& text);
    void UserKey(int key);
    void UserLeave();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
