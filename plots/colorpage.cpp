/*
 * Holds the rules of a colour page: a list of styled items that is loaded, edited and stored back.
 * Open builds the list from a sheet's window or, without a sheet, from the default record of a
 * window kind, and keeps a second copy of the state at opening. The setters change the list and
 * report whether anything changed, while StoreItems writes either the edited or the opening state
 * to the document or the record. WriteRows then carries the document's curve styles into the curve
 * rows, so it belongs after StoreItems. Curve items follow the fixed ones, and adding or deleting
 * a curve has to be passed on to keep the indices in step.
 */
#include "plots/colorpage.h"

#include <algorithm>

#include "core/preferences.h"
#include "document/cfanalysis.h"
#include "plots/g2ddoc.h"
#include "plots/layout.h"
#include "plots/probeport.h"

namespace plotprops {

namespace {

// The order is that of the item indices; Open copies names by position, and windows other than the
// analysis plot use a leading part of the table.
const char* const kFixedNames[kFixedItems2D] = {
    "General Text",     "Grid",   "Graph Background", "Baseline Color",        "Window Background",      "Select",
    "Select Box",       "Tracker", "Select Color Primary", "Select Color Secondary", "Data Point Labels",
};

// Prompts of the fixed items, "Plot All" and the curves. "Tracker" takes the
// tracker prompt, the two selection colours the left and right cursor ones,
// the labels the label prompt; the object-default prompt is left to windows
// that list default objects.
constexpr int kFixedPrompts[kFixedItems2D] = {19128, 19125, 19127, 19126, 19156, 19113,
                                              19122, 19188, 19186, 19187, 19189};
constexpr int kPlotAllPrompt = 19190, kCurvePrompt = 19132;

// The smaller of the sheet's count and the curves really held, so indexing WorkingCurves by item
// stays in bounds.
int cp_CurveCountOf(const SheetState& sheet) { return std::min<int>(sheet.CurveCount, static_cast<int>(sheet.WorkingCurves.size())); }

}  // namespace

// StoreItems uses this to tell whether the page was edited. The font colour is compared on its own
// in addition to Font.Differs.
bool StyleItem::operator==(const StyleItem& o) const {
    const CurveStyle& a = Style;
    const CurveStyle& b = o.Style;
    return a.textColor == b.textColor && a.lineColor == b.lineColor && a.lineWidth == b.lineWidth &&
           a.pattern == b.pattern && a.rainbow == b.rainbow && a.pointStyle == b.pointStyle &&
           a.curveStyle == b.curveStyle && HasFont == o.HasFont && !Font.Differs(o.Font) && Font.color == o.Font.color;
}

// Points into the live preferences, so writing through the result changes them. Null for a window
// kind without a record.
PlotDefaults* DefaultRecordOf(int windowKind) {
    switch (windowKind) {
    case kDocAnalysisPlot: return &Prefs().analysisPlot;
    case kDocPerformance: return &Prefs().performancePlot;
    case kDocFFT: return &Prefs().fftPlot;
    default: return nullptr;
    }
}

void ResetDefaultRecord(int windowKind) {
    switch (windowKind) {
    case kDocAnalysisPlot: ResetAnalysisPlotColors(); break;
    case kDocPerformance: ResetPerformancePlotColors(); break;
    case kDocFFT: ResetFFTPlotColors(); break;
    default: break;
    }
}

// With a sheet the page edits that window's colours.
ColorPageRules::ColorPageRules(SheetState& sheet) : WindowKind(sheet.document.Kind()), sheet_(&sheet) {}

// Without a sheet the page edits the default record of the window kind, and sheet_ stays null.
ColorPageRules::ColorPageRules(int windowKind) : WindowKind(windowKind) {}

// Builds the list in the order fixed items, "Plot All", curves. With 11 fixed items and 3 curves,
// "Plot All" is item 11, FixedItemCount becomes 12, the curves are items 12 to 14 and the list has
// 15 entries.
void ColorPageRules::Open() {
    opened_ = true;
    IsPlot2D = WindowKind == kDocAnalysisPlot;
    CurveItemCount = sheet_ ? cp_CurveCountOf(*sheet_) : kDefaultCurveItems;
    FixedItemCount = IsPlot2D ? kFixedItems2D : kFixedItemsOther;
    PlotAllIndex = kNoPlotAll;
    // "Plot All" stands for the curves of a window that has some.
    if (sheet_ && CurveItemCount > 0) PlotAllIndex = FixedItemCount++;
    Items.assign(static_cast<size_t>(FixedItemCount + CurveItemCount), StyleItem{});
    Names.assign(Items.size(), std::string());
    // Counts with the constants, because FixedItemCount may by now include "Plot All", which has
    // no entry in the name table.
    for (int i = 0; i < (IsPlot2D ? kFixedItems2D : kFixedItemsOther); ++i) Names[static_cast<size_t>(i)] = kFixedNames[i];
    if (PlotAllIndex != kNoPlotAll) Names[static_cast<size_t>(PlotAllIndex)] = "Plot All";
    // Must follow the sizing of Items, which it fills by index.
    LoadFixed(sheet_ == nullptr);
    for (int k = 0; k < CurveItemCount; ++k) {
        const size_t item = static_cast<size_t>(FirstCurveItem() + k);
        if (sheet_) {
            // Curve styles come from the sheet's working copies, which may already differ from
            // what the document holds.
            Items[item].Style = sheet_->WorkingCurves[static_cast<size_t>(k)].Style;
            Names[item] = sheet_->WorkingCurves[static_cast<size_t>(k)].ExprText[kAxisY];
            // The list shows no empty lines.
            if (Names[item].empty()) Names[item] = "Curve " + std::to_string(k + 1);
        } else {
            if (const PlotDefaults* record = DefaultRecordOf(WindowKind)) Items[item].Style = record->waveforms[k];
            Names[item] = "Curve " + std::to_string(k + 1);
        }
    }
    // Copied after loading, so the fixed items of both lists start equal; the curve styles are
    // then replaced by those of the sheet's saved copies.
    SavedItems = Items;
    // The curves at opening are those of the sheet's saved copies.
    if (sheet_)
        for (int k = 0; k < CurveItemCount && k < static_cast<int>(sheet_->SavedCurves.size()); ++k)
            SavedItems[static_cast<size_t>(FirstCurveItem() + k)].Style = sheet_->SavedCurves[static_cast<size_t>(k)].Style;
    SavedGridWidth = GridWidth;
    SavedGridPattern = GridPattern;
}

// Fills the fixed items and the grid line from the window's settings, or from the default record
// when `fromDefaults` is set or the window keeps no settings. Curve items are not touched.
void ColorPageRules::LoadFixed(bool fromDefaults) {
    auto item = [&](int i) -> StyleItem& { return Items[static_cast<size_t>(i)]; };
    // Items 0, 7 and 10 carry a font: general text, tracker and data point labels. For these the
    // first colour is the font's own.
    const bool fonts[kFixedItems2D] = {true, false, false, false, false, false, false, true, false, false, true};
    for (int i = 0; i < (IsPlot2D ? kFixedItems2D : kFixedItemsOther); ++i) item(i).HasFont = fonts[i];
    const PlotWindowSettings* s = !fromDefaults && sheet_ ? PlotSettingsOf(&sheet_->document) : nullptr;
    if (s) {
        item(kColorGeneralText).Font = s->font;
        item(kColorGrid).Style.lineColor = s->gridColor;
        item(kColorGraphBackground).Style.lineColor = s->graphBackground;
        item(kColorBaseline).Style.lineColor = s->baselineColor;
        item(kColorWindowBackground).Style.lineColor = s->background;
        item(kColorSelect).Style.lineColor = s->selectColor;
        item(kColorSelectBox).Style.lineColor = s->selectBoxColor;
        item(kColorTracker).Font = s->trackerFont;
        // An item with a font keeps its background in Style.textColor, since its foreground sits
        // in the font.
        item(kColorTracker).Style.textColor = s->trackerBackground;
        // The two selection colours and the label item exist in the analysis plot's list; in a
        // shorter list these indices would fall on other items or past the end.
        if (IsPlot2D) {
            item(kColorSelectPrimary).Style.lineColor = s->cursorPrimary;
            item(kColorSelectSecondary).Style.lineColor = s->cursorSecondary;
            item(kColorDataPointLabels).Font = s->dataLabelFont;
            item(kColorDataPointLabels).Style.textColor = s->dataLabelBackground;
        }
        GridWidth = s->gridWeight;
        GridPattern = s->gridPattern;
        // A kind the circuit keeps no plot settings for draws the plot's own
        // defaults: the page starts from what the window shows.
        const CG2DDoc* g2d = sheet_->Document2D();
        const AnalysisKindSettings* kind = g2d ? g2d->KindSettings(sheet_->RunningKind()) : nullptr;
        // Overrides what was just read from the settings. For the general text just the colour is
        // replaced; its font stays that of the settings.
        if (kind && !kind->present) {
            const PlotViewInfo drawn;
            item(kColorGeneralText).Font.color = static_cast<uint8_t>(Prefs().analysisPlot.text.color);
            item(kColorGrid).Style.lineColor = drawn.GridColor;
            item(kColorGraphBackground).Style.lineColor = drawn.BackgroundColor;
            item(kColorBaseline).Style.lineColor = drawn.BaselineColor;
            GridWidth = static_cast<uint8_t>(drawn.GridWidth);
            GridPattern = static_cast<uint8_t>(drawn.GridPattern);
        }
        return;
    }
    const PlotDefaults* d = DefaultRecordOf(WindowKind);
    if (!d) return;
    item(kColorGeneralText).Font = d->text;
    item(kColorGrid).Style.lineColor = d->grid.color;
    item(kColorGraphBackground).Style.lineColor = d->graphBackground.color;
    item(kColorBaseline).Style.lineColor = d->baselineColor;
    item(kColorWindowBackground).Style.lineColor = d->windowBackground.color;
    item(kColorSelect).Style.lineColor = d->select.color;
    item(kColorSelectBox).Style.lineColor = d->selectBox.color;
    item(kColorTracker).Font = d->trackColor;
    item(kColorTracker).Style.textColor = d->trackBackground;
    if (IsPlot2D) {
        const CursorColors& c = Prefs().cursorColors;
        item(kColorSelectPrimary).Style.lineColor = c.primary;
        item(kColorSelectSecondary).Style.lineColor = c.secondary;
        item(kColorDataPointLabels).Font = c.labelFont;
        item(kColorDataPointLabels).Style.textColor = c.labelBackground;
    }
    GridWidth = d->gridWeight;
    GridPattern = d->gridPattern;
}

// "Plot All" is counted in FixedItemCount, so the range test alone would let it through to tables
// that have no entry for it.
int ColorPageRules::FixedItemOf(int item) const {
    if (item < 0 || item >= FixedItemCount || IsPlotAll(item)) return -1;
    return item;
}

// The curve in the document itself, not the sheet's working copy. Null when the sheet has more
// curves than the document.
PlotCurve* ColorPageRules::DocumentCurve(int curve) const {
    if (!sheet_ || curve < 0 || curve >= sheet_->document.CurveCount()) return nullptr;
    return &sheet_->document.Curves[static_cast<size_t>(curve)];
}

// Asks the working copy, so a curve added on the sheet is judged before the document has it.
// Without a sheet the answer is false.
bool ColorPageRules::IsDigitalCurve(int item) const {
    if (!sheet_ || !IsCurve(item)) return false;
    const int k = item - FirstCurveItem();
    return k < static_cast<int>(sheet_->WorkingCurves.size()) && sheet_->WorkingCurves[static_cast<size_t>(k)].IsDigital != 0;
}

// Which controls apply to an item; an index outside the list gets the default ItemEnabling.
ItemEnabling ColorPageRules::EnablingOf(int item) const {
    ItemEnabling e;
    if (item < 0 || item >= ItemCount()) return e;
    const bool curves = IsPlotAll(item) || IsCurve(item);
    e.Width = e.Pattern = curves || item == kColorGrid;
    e.PointStyle = curves;
    e.Rainbow = curves && IsPlot2D;
    // The curve kind is offered for a window's curves, not for default styles. "Plot All" offers
    // it even when some curves are digital, and SetCurveKind passes over those.
    e.CurveKind = !DefaultsMode() && (IsPlotAll(item) || (IsCurve(item) && !IsDigitalCurve(item)));
    e.SecondColor = curves || item == kColorTracker || (IsPlot2D && item == kColorDataPointLabels);
    e.Font = FixedItemOf(item) >= 0 && Items[static_cast<size_t>(item)].HasFont;
    return e;
}

// The title matches what FirstColor returns: the line of a curve, the font colour of an item with
// a background, or the item's single colour under its own name.
std::string ColorPageRules::FirstGroupTitle(int item) const {
    if (IsPlotAll(item) || IsCurve(item)) return "Curve Line";
    if (item == kColorTracker || (IsPlot2D && item == kColorDataPointLabels)) return "Foreground";
    return item >= 0 && item < ItemCount() ? Names[static_cast<size_t>(item)] : std::string();
}

// Empty for an item without a second colour; the cases are those where EnablingOf sets
// SecondColor.
std::string ColorPageRules::SecondGroupTitle(int item) const {
    if (IsPlotAll(item) || IsCurve(item)) return "Curve Text";
    if (item == kColorTracker || (IsPlot2D && item == kColorDataPointLabels)) return "Background";
    return {};
}

// "Plot All" and curves are tested first because neither has an entry in the prompt table; 0 means
// no prompt.
int ColorPageRules::PromptOf(int item) const {
    if (IsPlotAll(item)) return kPlotAllPrompt;
    if (IsCurve(item)) return kCurvePrompt;
    const int fixed = FixedItemOf(item);
    return fixed >= 0 ? kFixedPrompts[fixed] : 0;
}

namespace {

// Applies `set` to the curve items `item` stands for ("Plot All": all of
// them); true when one changed.
template <typename F>
bool cp_ForCurves(ColorPageRules& rules, int item, F&& set) {
    bool changed = false;
    if (rules.IsPlotAll(item)) {
        // `set` stands before `|| changed` on purpose: the other way round, the first change would
        // short-circuit the call and the remaining curves would keep their old style.
        for (int i = rules.FirstCurveItem(); i < rules.ItemCount(); ++i)
            changed = set(i, rules.Items[static_cast<size_t>(i)].Style) || changed;
    } else if (rules.IsCurve(item)) {
        changed = set(item, rules.Items[static_cast<size_t>(item)].Style);
    }
    return changed;
}

// Stores a value and tells whether it differed, so that setting the same value again reports no
// change.
bool cp_Take(int32_t& field, int value) {
    if (field == value) return false;
    field = value;
    return true;
}

}  // namespace

// Widths start at 1. The grid keeps its width outside the item list; for other fixed items nothing
// happens and the result is false.
bool ColorPageRules::SetWidth(int item, int width) {
    if (width < 1) return false;
    if (item == kColorGrid) {
        if (GridWidth == width) return false;
        GridWidth = static_cast<uint8_t>(width);
        return true;
    }
    return cp_ForCurves(*this, item, [&](int, CurveStyle& s) { return cp_Take(s.lineWidth, width); });
}

// As SetWidth, except that 0 is a valid pattern.
bool ColorPageRules::SetPattern(int item, int pattern) {
    if (pattern < 0) return false;
    if (item == kColorGrid) {
        if (GridPattern == pattern) return false;
        GridPattern = static_cast<uint8_t>(pattern);
        return true;
    }
    return cp_ForCurves(*this, item, [&](int, CurveStyle& s) { return cp_Take(s.pattern, pattern); });
}

bool ColorPageRules::SetRainbow(int item, bool on) {
    return cp_ForCurves(*this, item, [&](int, CurveStyle& s) { return cp_Take(s.rainbow, on ? 1 : 0); });
}

bool ColorPageRules::SetPointStyle(int item, int style) {
    if (style < 0) return false;
    return cp_ForCurves(*this, item, [&](int, CurveStyle& s) { return cp_Take(s.pointStyle, style); });
}

// Refused for default styles. Under "Plot All" digital curves are skipped and do not count as
// changed, so a plot of digital curves alone returns false.
bool ColorPageRules::SetCurveKind(int item, int kind) {
    if (kind < 0 || DefaultsMode()) return false;
    // A digital curve draws as levels: it stays "Normal".
    return cp_ForCurves(*this, item, [&](int i, CurveStyle& s) { return !IsDigitalCurve(i) && cp_Take(s.curveStyle, kind); });
}

// "Plot All" shows the line colour of the first curve, even if the others differ. Returns -1 when
// there is no such item or no curve.
int ColorPageRules::FirstColor(int item) const {
    if (item < 0 || item >= ItemCount()) return -1;
    if (IsPlotAll(item)) return FirstCurveItem() < ItemCount() ? Items[static_cast<size_t>(FirstCurveItem())].Style.lineColor : -1;
    const StyleItem& it = Items[static_cast<size_t>(item)];
    return it.HasFont ? it.Font.color : it.Style.lineColor;
}

// Writes where FirstColor reads: the line colour of one or all curves, the font colour of an item
// with a font, else the item's line colour.
bool ColorPageRules::SetFirstColor(int item, int color) {
    if (item < 0 || item >= ItemCount() || color < 0) return false;
    if (IsPlotAll(item) || IsCurve(item))
        return cp_ForCurves(*this, item, [&](int, CurveStyle& s) { return cp_Take(s.lineColor, color); });
    StyleItem& it = Items[static_cast<size_t>(item)];
    if (it.HasFont) {
        if (it.Font.color == color) return false;
        it.Font.color = static_cast<uint8_t>(color);
        return true;
    }
    return cp_Take(it.Style.lineColor, color);
}

// The text colour of a curve or the background of a font item; -1 for items without a second
// colour. EnablingOf also rejects an index outside the list.
int ColorPageRules::SecondColor(int item) const {
    if (!EnablingOf(item).SecondColor) return -1;
    if (IsPlotAll(item)) return FirstCurveItem() < ItemCount() ? Items[static_cast<size_t>(FirstCurveItem())].Style.textColor : -1;
    return Items[static_cast<size_t>(item)].Style.textColor;
}

// The enabling test comes first, so the item index is known to be valid when the list is accessed.
bool ColorPageRules::SetSecondColor(int item, int color) {
    if (!EnablingOf(item).SecondColor || color < 0) return false;
    if (IsPlotAll(item) || IsCurve(item))
        return cp_ForCurves(*this, item, [&](int, CurveStyle& s) { return cp_Take(s.textColor, color); });
    return cp_Take(Items[static_cast<size_t>(item)].Style.textColor, color);
}

// The grid has its own width and "Plot All" shows that of the first curve; -1 means the item has
// no width to show.
int ColorPageRules::ShownWidth(int item) const {
    if (item == kColorGrid) return GridWidth;
    if (IsPlotAll(item)) return FirstCurveItem() < ItemCount() ? Items[static_cast<size_t>(FirstCurveItem())].Style.lineWidth : -1;
    return IsCurve(item) ? Items[static_cast<size_t>(item)].Style.lineWidth : -1;
}

// Follows the same cases as ShownWidth.
int ColorPageRules::ShownPattern(int item) const {
    if (item == kColorGrid) return GridPattern;
    if (IsPlotAll(item)) return FirstCurveItem() < ItemCount() ? Items[static_cast<size_t>(FirstCurveItem())].Style.pattern : -1;
    return IsCurve(item) ? Items[static_cast<size_t>(item)].Style.pattern : -1;
}

// Fills the page with default styles. False, with nothing changed, when the window kind has no
// record.
bool ColorPageRules::LoadDefaults() {
    if (!DefaultRecordOf(WindowKind)) return false;
    // When the defaults themselves are edited, the record is reset at once, before it is read. For
    // a window the record stays as it is, and the document changes when StoreItems is called.
    if (DefaultsMode()) ResetDefaultRecord(WindowKind);
    LoadFixed(true);
    const PlotDefaults& record = *DefaultRecordOf(WindowKind);
    // The record keeps ten curve styles: further curves take them in turn.
    for (int k = 0; k < CurveItemCount; ++k) {
        // With ten records the thirteenth curve has k = 12 and takes record 2.
        CurveStyle style = record.waveforms[k % kDefaultCurveItems];
        // A digital curve keeps its curve kind; the record's other style fields are still taken.
        if (IsDigitalCurve(FirstCurveItem() + k)) style.curveStyle = Items[static_cast<size_t>(FirstCurveItem() + k)].Style.curveStyle;
        Items[static_cast<size_t>(FirstCurveItem() + k)].Style = style;
    }
    return true;
}

// Writes the current items to `d`. For the analysis plot it also writes the cursor and label
// colours, which live in the preferences outside `d`.
void ColorPageRules::StoreFixedDefaults(PlotDefaults& d) const {
    auto item = [&](int i) -> const StyleItem& { return Items[static_cast<size_t>(i)]; };
    d.text = item(kColorGeneralText).Font;
    d.grid.color = static_cast<uint8_t>(item(kColorGrid).Style.lineColor);
    d.graphBackground.color = static_cast<uint8_t>(item(kColorGraphBackground).Style.lineColor);
    d.baselineColor = static_cast<uint8_t>(item(kColorBaseline).Style.lineColor);
    d.windowBackground.color = static_cast<uint8_t>(item(kColorWindowBackground).Style.lineColor);
    d.select.color = static_cast<uint8_t>(item(kColorSelect).Style.lineColor);
    d.selectBox.color = static_cast<uint8_t>(item(kColorSelectBox).Style.lineColor);
    d.trackColor = item(kColorTracker).Font;
    d.trackBackground = static_cast<uint8_t>(item(kColorTracker).Style.textColor);
    d.gridWeight = GridWidth;
    d.gridPattern = GridPattern;
    if (IsPlot2D) {
        CursorColors& c = Prefs().cursorColors;
        c.primary = static_cast<uint8_t>(item(kColorSelectPrimary).Style.lineColor);
        c.secondary = static_cast<uint8_t>(item(kColorSelectSecondary).Style.lineColor);
        c.labelFont = item(kColorDataPointLabels).Font;
        c.labelBackground = static_cast<uint8_t>(item(kColorDataPointLabels).Style.textColor);
    }
    // The record has ten curve styles: a window with 12 curves stores its first ten, and one with
    // 3 leaves the other seven unchanged.
    for (int k = 0; k < std::min(CurveItemCount, kDefaultCurveItems); ++k)
        d.waveforms[k] = Items[static_cast<size_t>(FirstCurveItem() + k)].Style;
}

// Makes the page's current items the defaults of the window kind, without touching the document.
bool ColorPageRules::StoreDefaults() {
    PlotDefaults* record = DefaultRecordOf(WindowKind);
    if (!record) return false;
    StoreFixedDefaults(*record);
    return true;
}

// Writes the given fixed items to the sheet's document, and to its plot settings where it keeps
// some. Needs a sheet; StoreItems returns before this call when defaults are edited. Items and
// grid values are passed in so that the opening state can be written the same way.
void ColorPageRules::StoreFixed(const std::vector<StyleItem>& items, uint8_t width, uint8_t pattern) {
    PlotWindowSettings* s = sheet_ ? PlotSettingsOf(&sheet_->document) : nullptr;
    auto item = [&](int i) -> const StyleItem& { return items[static_cast<size_t>(i)]; };
    auto byte = [](int32_t v) { return static_cast<uint8_t>(v); };
    CDoc& doc = sheet_->document;
    // The window draws its background and selections from the document's
    // own styles; the settings keep them in the circuit file.
    doc.textStyle = item(kColorGeneralText).Font;
    doc.backgroundStyle.color = byte(item(kColorWindowBackground).Style.lineColor);
    doc.selectStyle.color = byte(item(kColorSelect).Style.lineColor);
    doc.selectBoxStyle.color = byte(item(kColorSelectBox).Style.lineColor);
    // The document's own styles are already set here; the remaining colours have their place in
    // the settings alone.
    if (!s) return;
    s->font = item(kColorGeneralText).Font;
    s->gridColor = byte(item(kColorGrid).Style.lineColor);
    s->graphBackground = byte(item(kColorGraphBackground).Style.lineColor);
    s->baselineColor = byte(item(kColorBaseline).Style.lineColor);
    s->background = byte(item(kColorWindowBackground).Style.lineColor);
    s->selectColor = byte(item(kColorSelect).Style.lineColor);
    s->selectBoxColor = byte(item(kColorSelectBox).Style.lineColor);
    s->trackerFont = item(kColorTracker).Font;
    s->trackerBackground = byte(item(kColorTracker).Style.textColor);
    if (IsPlot2D) {
        s->cursorPrimary = byte(item(kColorSelectPrimary).Style.lineColor);
        s->cursorSecondary = byte(item(kColorSelectSecondary).Style.lineColor);
        s->dataLabelFont = item(kColorDataPointLabels).Font;
        s->dataLabelBackground = byte(item(kColorDataPointLabels).Style.textColor);
    }
    s->gridWeight = width;
    s->gridPattern = pattern;
}

// Writes the page back: with kStoreSaved the state at opening, with another mode the edited one.
// Does nothing before Open.
void ColorPageRules::StoreItems(int mode) {
    if (!opened_) return;
    const bool saved = mode == kStoreSaved;
    const std::vector<StyleItem>& from = saved ? SavedItems : Items;
    const uint8_t width = saved ? SavedGridWidth : GridWidth, pattern = saved ? SavedGridPattern : GridPattern;
    if (DefaultsMode()) {
        PlotDefaults* record = DefaultRecordOf(WindowKind);
        if (!record) return;
        // StoreFixedDefaults reads the members, so the chosen state is put into them for the call
        // and the edited state is brought back afterwards. Without the copy, storing the opening
        // state would lose the edits.
        const std::vector<StyleItem> keep = Items;
        const uint8_t keepWidth = GridWidth, keepPattern = GridPattern;
        Items = from;
        GridWidth = width;
        GridPattern = pattern;
        StoreFixedDefaults(*record);
        Items = keep;
        GridWidth = keepWidth;
        GridPattern = keepPattern;
        return;
    }
    StoreFixed(from, width, pattern);
    // A window whose kind kept no settings draws the defaults; edited colours
    // are its own from now on, and its numeric output keeps the defaults it
    // would have taken.
    const bool edited = !(Items == SavedItems) || GridWidth != SavedGridWidth || GridPattern != SavedGridPattern;
    // Restoring the opening state does not mark the settings as kept, and neither does storing a
    // page without changes.
    if (!saved && edited)
        if (CG2DDoc* g2d = sheet_->Document2D())
            if (AnalysisKindSettings* k = g2d->KindSettings(sheet_->RunningKind()); k && !k->present) {
                // Numeric output choices are filled in just when all flags are zero; a single
                // non-zero flag means a choice exists and is left alone.
                if (std::none_of(std::begin(k->numOutWrite), std::end(k->numOutWrite), [](int32_t f) { return f != 0; }))
                    std::copy(std::begin(Prefs().numericOutput), std::end(Prefs().numericOutput), k->numOutWrite);
                // From here on LoadFixed takes the colours from these settings instead of the
                // plot's built-in ones, so the edited values must already have been stored.
                k->present = 1;
            }
    // Restoring goes by the number of curves at opening, storing by the present one, and both stay
    // within the curve items of the list.
    const int count = std::min(saved ? sheet_->CurveCountAtOpen : sheet_->CurveCount, CurveItemCount);
    CG2DDoc* probe = sheet_->ProbeMode ? sheet_->Document2D() : nullptr;
    for (int k = 0; k < count; ++k)
        if (PlotCurve* c = DocumentCurve(k)) {
            c->Style = from[static_cast<size_t>(FirstCurveItem() + k)].Style;
            // The next plot of a probe builds its curves from the records.
            if (probe) ProbeCurves().StoreCurveStyle(*probe, k, c->Style);
        }
}

// Gives a curve inserted on the sheet its item, with style and name from the working copy. The
// working curves must already contain it. SavedItems is not extended, so the lists then differ in
// length and StoreItems sees an edit.
void ColorPageRules::CurvesAdded(int changed) {
    if (!opened_ || !sheet_ || changed < 0 || changed >= static_cast<int>(sheet_->WorkingCurves.size())) return;
    const PlotCurve& curve = sheet_->WorkingCurves[static_cast<size_t>(changed)];
    StyleItem item;
    item.Style = curve.Style;
    // The position is held to the end of the curve items: with 3 items, an index of 5 inserts at
    // position 3.
    const size_t at = static_cast<size_t>(FirstCurveItem() + std::min(changed, CurveItemCount));
    Items.insert(Items.begin() + static_cast<std::ptrdiff_t>(at), item);
    // Names and Items are indexed alike, so both need the insertion at the same place.
    Names.insert(Names.begin() + static_cast<std::ptrdiff_t>(at),
                 curve.ExprText[kAxisY].empty() ? "Curve " + std::to_string(changed + 1) : curve.ExprText[kAxisY]);
    ++CurveItemCount;
}

// Removes the item and name of a deleted curve, and later curves move down one index. SavedItems
// keeps the state at opening.
void ColorPageRules::CurveDeleted(int changed) {
    if (!opened_ || changed < 0 || changed >= CurveItemCount) return;
    const auto at = static_cast<std::ptrdiff_t>(FirstCurveItem() + changed);
    Items.erase(Items.begin() + at);
    Names.erase(Names.begin() + at);
    --CurveItemCount;
}

// Copies the styles of the document's curves to their rows. Applies to a 2D sheet closed with OK
// outside probe mode; in other cases the rows keep their values.
void ColorPageRules::WriteRows() {
    if (!opened_ || DefaultsMode() || !sheet_->Is2D() || sheet_->CloseState != kSheetClosedOk || sheet_->ProbeMode) return;
    for (int i = 0; i < sheet_->CurveCount && i < sheet_->document.CurveCount(); ++i) {
        CurveRow* row = sheet_->RowOf(i);
        if (!row) continue;
        // Read from the document, not from the items, so StoreItems must have put the edited
        // styles there first.
        const CurveStyle& s = sheet_->document.Curves[static_cast<size_t>(i)].Style;
        row->display.lineColor = s.lineColor;
        row->display.textColor = s.textColor;
        row->display.lineWidth = s.lineWidth;
        // The row keeps the pattern in one byte, so the low eight bits are stored.
        row->display.pattern = static_cast<uint8_t>(s.pattern & 0xFF);
        row->display.pointStyle = s.pointStyle;
        row->display.curveStyle = s.curveStyle;
        row->rainbow = s.rainbow;
    }
}

// The line the sample is drawn with, and the item whose name goes with it. Items not handled below
// leave the defaults of SamplePen.
ColorPageRules::SamplePen ColorPageRules::SamplePenOf(int item) const {
    SamplePen pen;
    const bool curves = CurveItemCount > 0;
    auto fromCurve = [&](int curveItem) {
        const CurveStyle& s = Items[static_cast<size_t>(curveItem)].Style;
        pen.Width = s.lineWidth;
        pen.Pattern = s.pattern;
        pen.Color = s.lineColor;
        pen.NameItem = curveItem;
    };
    if (IsCurve(item) || IsPlotAll(item)) {
        // "Plot All" is shown by the first curve, as in FirstColor and ShownWidth.
        fromCurve(IsCurve(item) ? item : FirstCurveItem());
        return pen;
    }
    // The two selection colours are shown as themselves, with width 1 and pattern 0, even when the
    // window has curves.
    if (IsPlot2D && (item == kColorSelectPrimary || item == kColorSelectSecondary)) {
        pen.Width = 1;
        pen.Pattern = 0;
        pen.Color = Items[static_cast<size_t>(item)].Style.lineColor;
        pen.NameItem = item;
        return pen;
    }
    // For the other fixed items the sample shows the first curve; with no curves it shows the
    // item's own colour, and for the grid its width and pattern too.
    if (curves) {
        fromCurve(FirstCurveItem());
    } else if (item >= 0 && item < ItemCount()) {
        pen.Color = FirstColor(item);
        pen.NameItem = item;
        if (item == kColorGrid) {
            pen.Width = GridWidth;
            pen.Pattern = GridPattern;
        }
    }
    return pen;
}

}  // namespace plotprops
