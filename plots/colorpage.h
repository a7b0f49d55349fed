// What the "Colors, Fonts, and Lines" page of a plot window's Properties
// sheet edits, without its controls: a list of items (the window's fixed
// colour and font items, "Plot All" and one item per plotted curve), each
// holding a curve style and a font, loaded from the window's records or from
// the defaults for new circuits of its window kind, edited by the page and
// stored back by OK, Cancel (the values of the opening), "Default" and
// "Set Default". The window side (plots/ui/colorpage.h) shows them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/fontspec.h"
#include "core/properties.h"
#include "plots/plotprops.h"

struct PlotDefaults;

namespace plotprops {

// The fixed items, in list order; the last three only on 2D analysis windows.
enum ColorItem : int {
    kColorGeneralText,
    kColorGrid,
    kColorGraphBackground,
    kColorBaseline,
    kColorWindowBackground,
    kColorSelect,
    kColorSelectBox,
    kColorTracker,
    kColorSelectPrimary,
    kColorSelectSecondary,
    kColorDataPointLabels,
};
constexpr int kFixedItems2D = 11, kFixedItemsOther = 8;
constexpr int kNoPlotAll = -10;
constexpr int kDefaultCurveItems = 10;

// One item: a curve style (colours, width, pattern, point and curve style,
// rainbow) and, for items with a font, the font and its colour.
struct StyleItem {
    CurveStyle Style;
    FontSpec Font{};
    bool HasFont = false;
    bool operator==(const StyleItem& o) const;
};

// The defaults for new circuits of a window kind (2D analysis, performance,
// FFT); null for kinds that keep none.
PlotDefaults* DefaultRecordOf(int windowKind);
// Puts the internal defaults back into that record.
void ResetDefaultRecord(int windowKind);

// What a page's line controls may change for the selected item.
struct ItemEnabling {
    bool Width = false, Pattern = false, PointStyle = false, Rainbow = false, CurveKind = false;
    bool SecondColor = false;
    bool Font = false;
};

class ColorPageRules {
public:
    // On a sheet's document.
    explicit ColorPageRules(SheetState& sheet);
    // On the defaults for new circuits of a window kind ("Curve 1".."Curve 10").
    explicit ColorPageRules(int windowKind);

    // The page is shown for the first time: items named and loaded, the
    // values of the opening kept.
    void Open();
    bool Opened() const { return opened_; }
    bool DefaultsMode() const { return sheet_ == nullptr; }

    int ItemCount() const { return static_cast<int>(Items.size()); }
    bool IsCurve(int item) const { return item >= FirstCurveItem() && item < ItemCount(); }
    bool IsPlotAll(int item) const { return PlotAllIndex != kNoPlotAll && item == PlotAllIndex; }
    int FirstCurveItem() const { return FixedItemCount; }
    // The fixed item an index stands for; -1 for "Plot All" and curves.
    int FixedItemOf(int item) const;
    // A curve item's curve is digital (never in defaults mode).
    bool IsDigitalCurve(int item) const;

    ItemEnabling EnablingOf(int item) const;
    // Titles of the two colour groups for the item.
    std::string FirstGroupTitle(int item) const;
    std::string SecondGroupTitle(int item) const;
    // The status-bar prompt of the item.
    int PromptOf(int item) const;

    // Edits of the line controls; each true when a value changed. Items that
    // the control does not apply to change nothing.
    bool SetWidth(int item, int width);
    bool SetPattern(int item, int pattern);
    bool SetRainbow(int item, bool on);
    bool SetPointStyle(int item, int style);
    bool SetCurveKind(int item, int kind);
    // The first grid: the font colour of font items, else the line colour;
    // "Plot All" gives its colour to every curve. The second grid: the text
    // colour (background of "Tracker" and "Data Point Labels").
    int FirstColor(int item) const;
    bool SetFirstColor(int item, int color);
    int SecondColor(int item) const;
    bool SetSecondColor(int item, int color);
    // The values the width and pattern controls show for the item (-1 none).
    int ShownWidth(int item) const;
    int ShownPattern(int item) const;

    // "Default": the defaults for new circuits into the items (in defaults
    // mode the record is first reset to the internal defaults); nothing is
    // stored. False for window kinds without a default record.
    bool LoadDefaults();
    // "Set Default": the items become the defaults for new circuits.
    bool StoreDefaults();
    // kStoreSaved: the values of the opening; kStoreWorking: the items.
    void StoreItems(int mode);
    // The sheet's working curves were added or deleted (curve `changed`):
    // the curve items follow them, a new curve's item taking its style; a
    // deleted curve's item goes with it.
    void CurvesAdded(int changed);
    void CurveDeleted(int changed);
    // After an accepted sheet: each curve row of the running analysis kind
    // takes its curve's style.
    void WriteRows();

    // The pen the sample curve is drawn with for the item, and whose name
    // labels it.
    struct SamplePen {
        int Width = 1, Pattern = 0, Color = 0;
        int NameItem = -1;
    };
    SamplePen SamplePenOf(int item) const;

    int WindowKind = 0;
    bool IsPlot2D = false;
    int FixedItemCount = 0;
    int PlotAllIndex = kNoPlotAll;
    int CurveItemCount = 0;
    std::vector<StyleItem> Items, SavedItems;
    std::vector<std::string> Names;
    uint8_t GridWidth = 1, GridPattern = 2, SavedGridWidth = 1, SavedGridPattern = 2;

private:
    void LoadFixed(bool fromDefaults);
    void StoreFixed(const std::vector<StyleItem>& items, uint8_t width, uint8_t pattern);
    void StoreFixedDefaults(PlotDefaults& record) const;
    PlotCurve* DocumentCurve(int curve) const;
    SheetState* sheet_ = nullptr;
    bool opened_ = false;
};

}  // namespace plotprops
