// The owner-drawn pickers through which dialogs choose a line pattern, a
// line-end mark or a fill pattern: drop-down lists whose items carry no text,
// only their code as item data, each drawn as a sample of what it stands for.
//
// A picker is bound to an owner-drawn combo of a built panel; the panel's
// OnDrawItem hands the picker its items (DrawItem answers false for items of
// other controls).
#pragma once

#include <cstdint>

#include "platform/controls.h"

class CDrawContext;

class CStyleComboBox {
public:
    virtual ~CStyleComboBox() = default;

    void Attach(platform::ControlPanel* panel, int id);
    platform::ControlPanel* Panel() const { return panel_; }
    int Id() const { return id_; }

    // The frame in the item's background (button face when disabled,
    // highlight when selected, window otherwise) and the sample inside it,
    // inset by 2, in the matching text colour; a focused item gets a focus
    // frame. An item of -1 draws only the focus frame.
    bool DrawItem(platform::DrawItemInfo& item);
    // The selected item's data; -1 with none.
    intptr_t SelectedData() const;

protected:
    virtual void DrawSample(CDrawContext& dc, const platform::Rect& r, platform::Color color, intptr_t data) = 0;
    // Replaces the items by these codes.
    void SetItems(const intptr_t* data, int count);
    // Selects the first item whose data the test accepts (none: -1).
    int FindItem(bool (*accept)(intptr_t data, intptr_t wanted), intptr_t wanted) const;

    platform::ControlPanel* panel_ = nullptr;
    int id_ = 0;
};

// The item data of a combo's selection; -1 when none is selected.
intptr_t ComboGetSelItemData(const platform::ControlPanel& panel, int id);

// Patterns 0 to 10, each a line through the item's middle.
class CLineStyleComboBox : public CStyleComboBox {
public:
    // Selects the code (the first item for a code above 10; nothing for a
    // negative one).
    void FillItems(int pattern);

protected:
    void DrawSample(CDrawContext& dc, const platform::Rect& r, platform::Color color, intptr_t data) override;
};

// No mark and the four marks of one end: the end picker's items are 0, 1, 2,
// 4, 8, the begin picker's 0 and the same shifted by 12 bits; each a line with
// its mark at the right end (the left one for the begin picker).
class CLineEndComboBox : public CStyleComboBox {
public:
    explicit CLineEndComboBox(bool beginPicker = false) : begin_(beginPicker) {}
    // Selects the first item that shares a bit with the flags (the first item
    // when none does).
    void FillItems(unsigned flags);

protected:
    void DrawSample(CDrawContext& dc, const platform::Rect& r, platform::Color color, intptr_t data) override;

private:
    bool begin_;
};

// Solid (10) first, then the six hatches 0 to 5, each a filled rectangle.
class CFillPatternComboBox : public CStyleComboBox {
public:
    void FillItems(int fill);
    // Item 0 for solid, item code + 1 for a hatch (item 0 for anything else).
    void SelectPattern(int fill);

protected:
    void DrawSample(CDrawContext& dc, const platform::Rect& r, platform::Color color, intptr_t data) override;
};
