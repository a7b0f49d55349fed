// The colour picker: a grid of 64 owner-drawn buttons (eight by eight) showing
// the colour table's first 64 rows, optionally with a "No Color" button above
// it that stands for colour 74. The grid either picks one colour for one
// target or edits the colour of the line selected in a list of its host.
// Also the "Color" page and dialog built on it, and PickColor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/fontspec.h"
#include "shell/dialogs.h"

namespace shell {

constexpr int kNoColorIndex = 74;
constexpr int kColorGridButtons = 64;
// The first button ids in use; the status bar's prompts name their colours.
constexpr int kColorGridFirstId = 19800;
constexpr int kColorGridFirstIdModel = 19865;
constexpr int kColorGridFirstIdPlot = 19930;
// The colour every button shows while the host's list has no selection.
constexpr int kColorGridUnselected = 7;

// Row flags of ColorFontItem.
constexpr uint32_t kRowHasColor = 0x01;
constexpr uint32_t kRowHasFont = 0x02;
constexpr uint32_t kRowFixedPitch = 0x40;

// One row of a colour-and-font page: what it edits and its working values.
struct ColorFontItem {
    std::string name;
    int help = 0;  // prompt id of the row
    uint32_t flags = 0;
    FontSpec* target = nullptr;
    FontSpec* defaultFont = nullptr;  // the preferences item the row defaults to
    FontSpec font;                    // working font
    FontSpec initialFont;
    int32_t color = 0;  // working colour index
    int32_t initialColor = 0;
};

// A third source of line colours besides a colour array and font rows: the
// entry table of a plot colour page, which knows how its lines keep colours.
class ColorLineSource {
public:
    virtual ~ColorLineSource() = default;
    virtual int LineColor(int line, int firstId) const = 0;
    virtual void SetLineColor(int line, int firstId, int color) = 0;
};

class ColorGrid {
public:
    // No list: line 0 is `*colours` itself.
    void AttachSingle(platform::ControlPanel& host, int32_t* colours, int firstId, bool noColor);
    // A list whose lines are `names` (empty names are not listed), coloured by
    // `colours` (one per line) or by `source`; `selection` is selected.
    void Attach(platform::ControlPanel& host, int listId, const std::vector<std::string>* names, int32_t* colours,
                int count, int firstId, int selection, bool noColor, ColorLineSource* source = nullptr);
    void AttachToFontItems(platform::ControlPanel& host, int listId, std::vector<ColorFontItem>* items, int firstId,
                           int selection, bool noColor);
    // Buttons `firstButton` to 63 alone (the host has firstId + firstButton,
    // a multiple of 8, in the grid's first row), each showing its own colour;
    // the host acts on their clicks itself.
    void AttachButtons(platform::ControlPanel& host, int firstId, int firstButton);

    // The host passes its notifications and draw requests on; true when they
    // were the grid's.
    bool OnControl(int id, platform::Notify what);
    bool OnDrawItem(platform::DrawItemInfo& item);

    void FillList();
    // Repaints the button drawn pressed last and the one of the line's colour.
    void RefreshSelection();
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return enabled_; }
    void SetListOffset(int offset) { listOffset_ = offset; }

    int GetColor(int line) const;
    void SetColor(int line, int color);

    // What the buttons show: the line being coloured (-1 none), the colour
    // button `index` (0..63, 64 "No Color") stands for, and whether it is
    // drawn sunken.
    int SelectedLine() const;
    int ButtonColor(int index) const;
    bool IsSunken(int index) const;
    bool HasNoColorButton() const { return noColor_; }
    int FirstId() const { return firstId_; }

private:
    bool CreateButtons();
    void Repaint(int color);
    void DrawButton(platform::DrawItemInfo& item, int index);

    platform::ControlPanel* host_ = nullptr;
    int listId_ = 0;
    int current_ = -1;
    int count_ = 0;
    int32_t* colours_ = nullptr;
    const std::vector<std::string>* names_ = nullptr;
    int firstId_ = 0;
    bool noColor_ = false;
    int firstButton_ = 0;
    int listOffset_ = 0;
    bool enabled_ = true;
    ColorLineSource* source_ = nullptr;
    std::vector<ColorFontItem>* items_ = nullptr;
};

// Dialog and page ids.
constexpr unsigned kColorPageTemplate = 10100;
constexpr unsigned kColorDialogTemplate = 10101;

// The "Color" page: one colour byte picked from the grid, written on OK.
class CColorPage : public CPropertyPage2 {
public:
    explicit CColorPage(bool noColor = false);
    void SetTarget(uint8_t* color);
    ColorGrid& Grid() { return grid_; }
    int Working() const { return working_; }

    bool OnInitDialog() override;
    void OnOK() override;
    void OnControl(int id, platform::Notify what) override;
    void OnDrawItem(platform::DrawItemInfo& item) override;

private:
    uint8_t* target_ = nullptr;
    int32_t working_ = 0;
    bool noColor_ = false;
    ColorGrid grid_;
};

// The "Color" dialog on one colour byte.
class CColorDlg : public CDialog2 {
public:
    CColorDlg(platform::Window* parent, bool noColor, uint8_t& target);
    ColorGrid& Grid() { return grid_; }

    bool OnInitDialog() override;
    void OnOK() override;
    void OnControl(int id, platform::Notify what) override;
    void OnDrawItem(platform::DrawItemInfo& item) override;

private:
    uint8_t& target_;
    int32_t working_ = 0;
    bool noColor_ = false;
    ColorGrid grid_;
};

// Runs the Color dialog on `color`: 1 when closed with OK (the byte then holds
// the chosen index), else 0 with the byte as it was.
int PickColor(platform::Window* parent, uint8_t& color, bool noColor);

// Text colour of an index with a background that sets it off: colour 15
// unless the text is that colour, then colour 0. Returns the background.
platform::Color ControlColour(platform::DrawSurface& surface, int colorIndex);
// Fills the surface's whole area, one pixel past its right and bottom edges.
void FillClientBackground(platform::DrawSurface& surface, const platform::Rect& client,
                          const platform::BrushDesc& brush);
// The brush dialogs paint their background with.
platform::BrushDesc DialogBackgroundBrush();

}  // namespace shell
