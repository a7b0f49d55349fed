/*
 * Runs a property page on which the user picks a plot object from a list and sets its colours,
 * line, point style and font, with a sample plot that shows the result. The edits go into `rules`,
 * which also decides which controls apply to the chosen item and what they show. A control change
 * enters through OnControl, passes to a setter of `rules`, and marks the page changed and repaints
 * the sample if the setter reports a difference. In the other direction ShowSelectedItem loads the
 * controls from `rules`, with `showing_` set so that the loading is not taken for user input. When
 * the page belongs to a sheet, the chosen curve is shared with it through SelectedCurve.
 */
#include "plots/ui/colorpage.h"

#include <algorithm>

#include "core/settings.h"
#include "plots/ui/samplewave.h"
#include "plots/ui/stylenames.h"
#include "shell/drawcontext.h"
#include "shell/textstyles.h"
#include "shell/ui/fonts.h"

namespace cp = colorpage;
namespace fp = shell::fontpage;
using platform::ControlDesc;
using platform::ControlKind;
using platform::Notify;
using platform::Rect;
using plotprops::ColorPageRules;

platform::DialogDesc CG2DColorPage::Description() {
    namespace st = platform::style;
    platform::DialogDesc d;
    d.caption = "Colors, Fonts, and Lines";
    d.cx = 340;
    d.cy = 250;
    auto& c = d.controls;
    c.push_back(ControlDesc{ControlKind::Static, -1, "Objects", 7, 4, 110, 8, 0});
    c.push_back(ControlDesc{ControlKind::ListBox, cp::ItemList, "", 7, 14, 110, 96, 0});
    c.push_back(ControlDesc{ControlKind::GroupBox, cp::ColorGroup, "Color", 122, 4, 104, 92, 0});
    c.push_back(ControlDesc{ControlKind::OwnerButton, cp::FirstColorButton, "", 127, 18, 12, 9, 0});
    c.push_back(ControlDesc{ControlKind::GroupBox, cp::SecondGroup, "Curve Line", 231, 4, 104, 92, 0});
    c.push_back(ControlDesc{ControlKind::OwnerButton, cp::FirstSecondColorButton, "", 236, 18, 12, 9, 0});
    // Labels of this row sit at y and their combos at y + 10. The check box at y + 28 = 132 is 10
    // high and ends at 142, just above the font controls that start at 146, so moving y means
    // moving those as well.
    const int y = 104;
    c.push_back(ControlDesc{ControlKind::Static, -1, "Width", 122, y, 30, 8, 0});
    c.push_back(ControlDesc{ControlKind::ComboBox, cp::WidthCombo, "", 122, y + 10, 30, 100, 0});
    c.push_back(ControlDesc{ControlKind::Static, -1, "Pattern", 156, y, 56, 8, 0});
    c.push_back(ControlDesc{ControlKind::ComboBox, cp::PatternCombo, "", 156, y + 10, 56, 120, st::OwnerDraw});
    c.push_back(ControlDesc{ControlKind::Static, -1, "Data Points", 216, y, 64, 8, 0});
    c.push_back(ControlDesc{ControlKind::ComboBox, cp::PointStyleCombo, "", 216, y + 10, 64, 80, 0});
    c.push_back(ControlDesc{ControlKind::Static, -1, "Curve Style", 284, y, 50, 8, 0});
    c.push_back(ControlDesc{ControlKind::ComboBox, cp::CurveStyleCombo, "", 284, y + 10, 50, 60, 0});
    c.push_back(ControlDesc{ControlKind::CheckBox, cp::RainbowCheck, "Rainbow", 122, y + 28, 60, 10, 0});
    // Appends to d.controls, the same vector that c refers to, so the pushes after it continue the
    // same list.
    shell::CFontPage::AddFontControls(d, 7, 146, false);
    c.push_back(ControlDesc{ControlKind::GroupBox, -1, "Sample", 226, 140, 109, 78, 0});
    c.push_back(ControlDesc{ControlKind::OwnerButton, cp::Sample, "", 231, 151, 99, 62, st::NoTabStop});
    c.push_back(ControlDesc{ControlKind::Static, -1, "Text Style", 7, 226, 40, 8, 0});
    c.push_back(ControlDesc{ControlKind::ComboBox, fp::kNamedStyle, "", 48, 224, 100, 100, 0});
    c.push_back(ControlDesc{ControlKind::Button, kCmdCopyFromDefaults, "&Default", 216, 224, 56, 14, 0});
    c.push_back(ControlDesc{ControlKind::Button, kCmdCopyToDefaults, "&Set Default", 278, 224, 56, 14, 0});
    return d;
}

namespace {

// Selects a font for the sample with its rotation removed: the sample's labels are laid out in
// horizontal boxes, which text at an angle would not fit.
void cp_Font(CDrawContext& dc, const FontSpec& spec) {
    platform::FontDesc font;
    FontSpecToLogFont(spec, font);
    font.escapement = 0;
    dc.surface->SetFont(font);
}

}  // namespace

// Paints a miniature plot from the current items and returns a record of what it drew. Nothing is
// drawn without a surface or with fewer items than the fixed set, because the fixed items are
// indexed below without a further check. `item` may be -1 when the list has no selection;
// SamplePenOf is left to deal with that.
ColorSampleDrawing DrawColorSample(CDrawContext& dc, const Rect& r, const ColorPageRules& rules, int item) {
    ColorSampleDrawing out;
    if (!dc.surface || rules.ItemCount() < plotprops::kFixedItemsOther) return out;
    platform::DrawSurface& s = *dc.surface;
    auto style = [&](int i) -> const plotprops::StyleItem& { return rules.Items[static_cast<size_t>(i)]; };
    // The background items keep their colour in lineColor, whereas the tracker and the data-point
    // labels further down take their background from textColor.
    s.FillRect(r, dc.GetColorValue(style(plotprops::kColorWindowBackground).Style.lineColor));
    const FontSpec& text = style(plotprops::kColorGeneralText).Font;
    cp_Font(dc, text);
    const int line = std::max(1, dc.GetLineHeight());
    const int labelWidth = dc.GetTextWidth("-100") + 4;
    // Half a line is left free above so that the "100" label, centred on the top edge, fits, and a
    // line plus 4 below for the curve's name. For r = 0,0 to 200,120 with line = 12 and labelWidth
    // = 30 the box is 32,8 to 196,104.
    Rect box{r.left + labelWidth + 2, r.top + line / 2 + 2, r.right - 4, r.bottom - line - 4};
    // With 10 pixels or less in either direction the sample stays a plain background and the
    // returned record is empty.
    if (box.right <= box.left + 10 || box.bottom <= box.top + 10) return out;
    s.FillRect(box, dc.GetColorValue(style(plotprops::kColorGraphBackground).Style.lineColor));

    s.SetBackgroundMode(platform::BackgroundMode::Transparent);
    dc.SetTextColorIndex(text.color);
    const int middle = box.top + box.Height() / 2;
    const char* const labels[3] = {"100", "0", "-100"};
    const int ys[3] = {box.top, middle, box.bottom};
    for (int i = 0; i < 3; ++i) {
        Rect t{r.left, ys[i] - line / 2, box.left - 2, ys[i] + line / 2 + 1};
        dc.DrawTextAligned(labels[i], t, platform::TextBox::Right | platform::TextBox::SingleLine | platform::TextBox::NoClip);
        out.labels.emplace_back(labels[i]);
    }

    // The frame solid, the grid lines at every fifth in the grid pattern.
    const int gridColor = style(plotprops::kColorGrid).Style.lineColor;
    platform::PenDesc framePen = platform::PenDesc::Solid(dc.GetColorValue(gridColor), rules.GridWidth);
    // The pen found here is kept until the end of the drawing; later selections discard what they
    // replace, and both places that restore a pen put this one back.
    const platform::PenDesc old = dc.SelectPenHandle(framePen);
    s.Line(box.left, box.top, box.right, box.top);
    s.LineTo(platform::Point{box.right, box.bottom});
    s.LineTo(platform::Point{box.left, box.bottom});
    s.LineTo(platform::Point{box.left, box.top});
    platform::PenDesc gridPen;
    LinePath gridPath(&dc);
    MakeStyledPenFromIndex(gridPen, gridPath, 0, rules.GridWidth, rules.GridPattern, gridColor);
    dc.SelectPenHandle(gridPen);
    for (int k = 1; k < 5; ++k) {
        // Multiplying before dividing keeps rounding errors from adding up: a width of 164 gives
        // offsets 32, 65, 98 and 131. Four lines leave the middle free, so the baseline drawn next
        // falls between the second and third horizontal ones.
        const int x = box.left + box.Width() * k / 5, y = box.top + box.Height() * k / 5;
        gridPath.MoveTo(x, box.top);
        gridPath.LineTo(x, box.bottom);
        gridPath.MoveTo(box.left, y);
        gridPath.LineTo(box.right, y);
    }

    dc.SelectPenHandle(platform::PenDesc::Solid(dc.GetColorValue(style(plotprops::kColorBaseline).Style.lineColor), rules.GridWidth));
    s.Line(box.left, middle, box.right, middle);

    const ColorPageRules::SamplePen pen = rules.SamplePenOf(item);
    platform::PenDesc curvePen;
    LinePath curvePath(&dc);
    MakeStyledPenFromIndex(curvePen, curvePath, 0, std::max(1, pen.Width), pen.Pattern, pen.Color);
    dc.SelectPenHandle(curvePen);
    const plots::SampleWave wave = plots::DrawSampleWaveform(curvePath, box);
    out.curvePoints = static_cast<int>(wave.points.size());
    out.curveColor = pen.Color;
    // Reports the width actually drawn, with the same minimum of 1 that the pen was made with.
    out.curveWidth = std::max(1, pen.Width);
    out.curvePattern = pen.Pattern;

    // The select box.
    const int selectBox = style(plotprops::kColorSelectBox).Style.lineColor;
    const Rect sel{box.left + box.Width() * 7 / 10, box.top + box.Height() / 10, box.left + box.Width() * 9 / 10,
                   box.top + box.Height() * 4 / 10};
    s.FrameRect(sel, platform::BrushDesc::Solid(dc.GetColorValue(selectBox)));
    dc.SelectPenHandle(old);

    // The curve's name at the bottom left in its text colour.
    if (pen.NameItem >= 0 && pen.NameItem < rules.ItemCount()) {
        out.curveName = rules.Names[static_cast<size_t>(pen.NameItem)];
        const plotprops::StyleItem& named = style(pen.NameItem);
        const bool curve = rules.IsCurve(pen.NameItem);
        dc.SetTextColorIndex(curve ? named.Style.textColor : pen.Color);
        Rect t{box.left, box.bottom + 2, r.right, r.bottom};
        dc.DrawTextAligned(out.curveName, t, platform::TextBox::SingleLine);
        out.labels.push_back(out.curveName);
    }

    // The tracker on its background, and on 2D windows a data-point label.
    const plotprops::StyleItem& tracker = style(plotprops::kColorTracker);
    cp_Font(dc, tracker.Font);
    s.SetBackgroundMode(platform::BackgroundMode::Opaque);
    dc.SetBkColorIndex(tracker.Style.textColor);
    dc.SetTextColorIndex(tracker.Font.color);
    // The label stands one line above the first mark of the wave. `line` was measured in the
    // general text font, not the tracker's, so NoClip keeps a larger tracker font from being cut
    // off.
    Rect t{wave.marks[0].x + 3, wave.marks[0].y - line, r.right, wave.marks[0].y};
    dc.DrawTextAligned("-50", t, platform::TextBox::SingleLine | platform::TextBox::NoClip);
    out.labels.emplace_back("-50");
    if (rules.IsPlot2D) {
        const plotprops::StyleItem& label = style(plotprops::kColorDataPointLabels);
        const platform::Point p = wave.marks[1];
        dc.SelectPenHandle(platform::PenDesc::Solid(dc.GetColorValue(label.Font.color)));
        s.Ellipse(Rect{p.x - 4, p.y - 4, p.x + 5, p.y + 5});
        dc.SelectPenHandle(old);
        cp_Font(dc, label.Font);
        dc.SetBkColorIndex(label.Style.textColor);
        dc.SetTextColorIndex(label.Font.color);
        Rect l{p.x + 6, p.y + 2, r.right, p.y + 2 + line};
        dc.DrawTextAligned("50", l, platform::TextBox::SingleLine | platform::TextBox::NoClip);
        out.labels.emplace_back("50");
    }
    s.SetBackgroundMode(platform::BackgroundMode::Transparent);
    return out;
}

// ---- the page -----------------------------------------------------------------------------------

CG2DColorPage::CG2DColorPage(plotprops::SheetState& sheet)
    : CFontPage(cp::Template, 0, 0), rules(sheet), sheet_(&sheet) {
    SetDescription(Description());
}

// Built from a window kind instead of a sheet. Code that follows the sheet's curve or its closing
// state tests sheet_ first, and without one the list starts at item 0.
CG2DColorPage::CG2DColorPage(int windowKind) : CFontPage(cp::Template, 0, 0), rules(windowKind) {
    SetDescription(Description());
    SetRestoreDefaultsPrompt(true);
}

CG2DColorPage::~CG2DColorPage() = default;

// Gives -1 before the controls exist, with no selection, or for a row past the items, so callers
// must test it before indexing rules.Items.
int CG2DColorPage::SelectedItem() const {
    const int sel = IsBuilt() ? GetSel(cp::ItemList) : -1;
    return sel >= 0 && sel < rules.ItemCount() ? sel : -1;
}

bool CG2DColorPage::OnInitDialog() {
    // Must come first: the mode, the names and the item counts read below are taken from the
    // opened rules.
    rules.Open();
    CFontPage::OnInitDialog();
    showing_ = true;
    if (rules.DefaultsMode()) ShowControl(kCmdCopyToDefaults, false);
    // Row w - 1 stands for width w; ShowSelectedItem and OnControl convert with the same offset.
    for (int w = 1; w <= 7; ++w) Add(cp::WidthCombo, std::to_string(w));
    pattern_.Attach(this, cp::PatternCombo);
    pattern_.FillItems(-1);
    FillPointStyleCombo(*this, cp::PointStyleCombo);
    FillCurveKindCombo(*this, cp::CurveStyleCombo);
    int selection = 0;
    // SelectedCurve counts from the first curve and may exceed what this window has. If the curves
    // start at item 10 and there are 3, a stored 5 is clamped to 2 and selects item 12.
    if (sheet_ && rules.CurveItemCount > 0)
        selection = rules.FirstCurveItem() + std::clamp(sheet_->SelectedCurve, 0, rules.CurveItemCount - 1);
    // Both grids work on the one list and differ in their first button id, by which LineColor and
    // SetLineColor tell them apart. They receive the address of rules.Names, so that vector has to
    // outlive them.
    grid_.Attach(*this, cp::ItemList, &rules.Names, nullptr, rules.ItemCount(), cp::FirstColorButton, selection, false,
                 this);
    secondGrid_.Attach(*this, cp::ItemList, &rules.Names, nullptr, rules.ItemCount(), cp::FirstSecondColorButton,
                       selection, false, this);
    showing_ = false;
    ShowSelectedItem();
    return true;
}

// Attaches both grids again to the current names and count, which drops the old selection in
// favour of the sheet's curve or item 0. Before initialisation it does nothing, since OnInitDialog
// fills the list itself.
void CG2DColorPage::RefillItems() {
    if (!IsInitialised()) return;
    int selection = 0;
    if (sheet_ && rules.CurveItemCount > 0)
        selection = rules.FirstCurveItem() + std::clamp(sheet_->SelectedCurve, 0, rules.CurveItemCount - 1);
    showing_ = true;
    grid_.Attach(*this, cp::ItemList, &rules.Names, nullptr, rules.ItemCount(), cp::FirstColorButton, selection, false,
                 this);
    secondGrid_.Attach(*this, cp::ItemList, &rules.Names, nullptr, rules.ItemCount(), cp::FirstSecondColorButton,
                       selection, false, this);
    showing_ = false;
    ShowSelectedItem();
}

bool CG2DColorPage::OnSetActive() {
    if (sheet_ && rules.CurveItemCount > 0) {
        const int item = rules.FirstCurveItem() + std::clamp(sheet_->SelectedCurve, 0, rules.CurveItemCount - 1);
        // A fixed item chosen here stays chosen while the curve is the same.
        const int sel = SelectedItem();
        // OnControl stores 0 for a fixed item as well as for the first curve, so 0 does not
        // contradict a fixed selection. With fixed item 2 chosen, a SelectedCurve of 0 leaves the
        // list alone, while a 3 set elsewhere moves it to the fourth curve.
        if (!(sel >= 0 && sel < rules.FirstCurveItem() && sheet_->SelectedCurve == 0)) SetSel(cp::ItemList, item);
        ShowSelectedItem();
    }
    // The arrow keys choose the object at once.
    FocusControl(cp::ItemList);
    return CFontPage::OnSetActive();
}

// Goes through OnControl as a user's choice would, so that the sheet's curve, both grids and the
// other controls follow the new selection.
void CG2DColorPage::SelectItem(int item) {
    SetSel(cp::ItemList, item);
    OnControl(cp::ItemList, Notify::SelChanged);
}

// Loads every control from the chosen item; needed after each change of selection or of the items
// behind it. It clears `showing_` at its end whatever the value was before, so a caller cannot
// rely on its own guard lasting beyond this call.
void CG2DColorPage::ShowSelectedItem() {
    const int item = SelectedItem();
    const plotprops::ItemEnabling e = rules.EnablingOf(item);
    showing_ = true;
    SetText(cp::ColorGroup, rules.FirstGroupTitle(item));
    SetText(cp::SecondGroup, rules.SecondGroupTitle(item));
    grid_.SetEnabled(item >= 0);
    secondGrid_.SetEnabled(e.SecondColor);
    const int width = rules.ShownWidth(item);
    // A width outside 1 to 7 leaves the combo blank rather than showing a wrong value: 3 selects
    // row 2, 9 selects none.
    SetSel(cp::WidthCombo, width >= 1 && width <= 7 ? width - 1 : -1);
    const int pattern = rules.ShownPattern(item);
    // The pattern number serves directly as the row here, but OnControl reads the row's data, so
    // the rows must stay in the order of their numbers. The same holds for the point styles below.
    SetSel(cp::PatternCombo, pattern >= 0 && pattern <= 10 ? pattern : -1);
    const bool curves = rules.IsPlotAll(item) || rules.IsCurve(item);
    // The entry for all curves has no single style, so the first curve's is shown for it. When
    // that index lies past the items, `style` stays null and the three curve controls show blank
    // or unchecked.
    const int curveItem = rules.IsPlotAll(item) ? rules.FirstCurveItem() : item;
    const CurveStyle* style = curves && curveItem < rules.ItemCount() ? &rules.Items[static_cast<size_t>(curveItem)].Style : nullptr;
    SetSel(cp::PointStyleCombo, style && style->pointStyle >= 0 && style->pointStyle <= 3 ? style->pointStyle : -1);
    SetSel(cp::CurveStyleCombo, style && e.CurveKind ? (style->curveStyle == kCurveKindPopsicle ? 1 : 0) : -1);
    SetCheck(cp::RainbowCheck, style && rules.IsPlot2D && style->rainbow ? 1 : 0);
    EnableControl(cp::WidthCombo, e.Width);
    EnableControl(cp::PatternCombo, e.Pattern);
    EnableControl(cp::PointStyleCombo, e.PointStyle);
    EnableControl(cp::RainbowCheck, e.Rainbow);
    EnableControl(cp::CurveStyleCombo, e.CurveKind);
    if (e.Font) {
        plotprops::StyleItem& it = rules.Items[static_cast<size_t>(item)];
        // Passes the address of the item's own font, not of a copy, so that font edits can be
        // stored straight into rules.Items. Code that replaces the items should call
        // ShowSelectedItem afterwards, as CopyFromDefaults does.
        LoadFontSpec(&it.Font, fp::kAllFaces);
        SetSampleColor(it.Font.color);
        EnableControl(fp::kNamedStyle, true);
        shell::SelectStyleInCombo(*this, fp::kNamedStyle, it.Font);
    } else {
        LoadFontSpec(nullptr, 0);
        EnableControl(fp::kNamedStyle, false);
    }
    grid_.RefreshSelection();
    secondGrid_.RefreshSelection();
    Redraw(cp::Sample);
    Redraw(cp::PatternCombo);
    showing_ = false;
}

int CG2DColorPage::LineColor(int line, int firstId) const {
    return firstId == cp::FirstColorButton ? rules.FirstColor(line) : rules.SecondColor(line);
}

void CG2DColorPage::SetLineColor(int line, int firstId, int color) {
    Changed(firstId == cp::FirstColorButton ? rules.SetFirstColor(line, color) : rules.SetSecondColor(line, color));
}

// Takes the result of a setter: choosing the value an item already has neither marks the page
// changed nor repaints.
void CG2DColorPage::Changed(bool changed) {
    if (!changed) return;
    OnControlChanged();
    Redraw(cp::Sample);
}

// Offers a notification to the list, the first grid, the second grid, the combos and the check box
// in turn, and passes what remains to the font page. While `showing_` is set everything is
// dropped, or filling the controls would write back into the items.
void CG2DColorPage::OnControl(int id, Notify what) {
    if (showing_) return;
    const int item = SelectedItem();
    if (id == cp::ItemList) {
        if (what != Notify::SelChanged) return;
        grid_.OnControl(id, what);
        secondGrid_.OnControl(id, what);
        // With curves starting at item 10, item 12 stores 2, and fixed item 4 stores 0 because
        // negative results are raised to 0.
        if (sheet_ && item >= 0) sheet_->SelectedCurve = std::max(0, item - rules.FirstCurveItem());
        ShowSelectedItem();
        return;
    }
    if (grid_.OnControl(id, what)) {
        if (what == Notify::Clicked && item >= 0 && rules.EnablingOf(item).Font) {
            // The font controls show the colour the grid gave the font.
            SetSampleColor(rules.Items[static_cast<size_t>(item)].Font.color);
            shell::SelectStyleInCombo(*this, fp::kNamedStyle, rules.Items[static_cast<size_t>(item)].Font);
        }
        return;
    }
    if (secondGrid_.OnControl(id, what)) return;
    if (what == Notify::SelChanged) {
        const int sel = GetSel(id);
        switch (id) {
        case cp::WidthCombo:
            if (sel >= 0) Changed(rules.SetWidth(item, sel + 1));
            Redraw(cp::PatternCombo);
            return;
        case cp::PatternCombo:
            if (sel >= 0) Changed(rules.SetPattern(item, static_cast<int>(pattern_.SelectedData())));
            return;
        case cp::PointStyleCombo:
            if (sel >= 0) Changed(rules.SetPointStyle(item, static_cast<int>(GetItemData(id, sel))));
            return;
        case cp::CurveStyleCombo:
            if (sel >= 0) Changed(rules.SetCurveKind(item, static_cast<int>(GetItemData(id, sel))));
            return;
        default: break;
        }
    }
    if (id == cp::RainbowCheck && what == Notify::Clicked) {
        // The sample draws no rainbow.
        if (rules.SetRainbow(item, GetCheck(id) != 0)) OnControlChanged();
        return;
    }
    CFontPage::OnControl(id, what);
}

// The font is stored before the sample is redrawn, as the sample reads it from the items. The
// `showing_` test keeps half-loaded font controls from overwriting the item during
// ShowSelectedItem.
void CG2DColorPage::OnFontChanged() {
    if (!showing_ && Target()) {
        StoreFontSpec(*Target());
        SetSampleColor(Target()->color);
        shell::SelectStyleInCombo(*this, fp::kNamedStyle, *Target());
    }
    CFontPage::OnFontChanged();
    Redraw(cp::Sample);
}

void CG2DColorPage::OnTextStyleChosen(int index) {
    const std::vector<shell::TextStyle>& styles = shell::TextStyles();
    const int item = SelectedItem();
    if (item < 0 || !rules.EnablingOf(item).Font || index < 0 || index >= static_cast<int>(styles.size())) return;
    FontSpec& font = rules.Items[static_cast<size_t>(item)].Font;
    // Saved before the assignment below overwrites the whole font. A text style replaces face,
    // colour and the low four style bits, while bits 4 to 6 stay the item's own: an old 0x21 and a
    // chosen 0x12 give 0x22.
    const uint8_t rotation = static_cast<uint8_t>(font.style & 0x70);
    font = styles[static_cast<size_t>(index)].font;
    font.style = static_cast<uint8_t>((font.style & 0x0f) | rotation);
    ShowSelectedItem();
    OnControlChanged();
}

// Draws the sample and the pattern rows here, then lets each grid claim its own buttons; what
// neither claims goes to the font page.
void CG2DColorPage::OnDrawItem(platform::DrawItemInfo& item) {
    if (item.id == cp::Sample) {
        if (!item.surface) return;
        CDrawContext dc(item.surface);
        DrawColorSample(dc, item.rect, rules, SelectedItem());
        return;
    }
    if (item.id == cp::PatternCombo) {
        pattern_.DrawItem(item);
        return;
    }
    if (grid_.OnDrawItem(item) || secondGrid_.OnDrawItem(item)) return;
    CFontPage::OnDrawItem(item);
}

// For the list, the prompt describes the selected object if it has one; a PromptOf of 0 falls back
// to the list's own prompt.
void CG2DColorPage::OnPrompt(int id) {
    const int item = SelectedItem();
    if (id == cp::ItemList && item >= 0 && rules.PromptOf(item)) return CFontPage::OnPrompt(rules.PromptOf(item));
    CFontPage::OnPrompt(id);
}

void CG2DColorPage::CopyFromDefaults() {
    if (!rules.LoadDefaults()) return;
    OnControlChanged();
    ShowSelectedItem();
}

// The settings file is written only when StoreDefaults returns true.
void CG2DColorPage::CopyToDefaults() {
    if (rules.StoreDefaults()) SaveSettingsFile();
}

// The base class finishes first, so that anything it still does to the fonts is included in the
// items stored as working.
void CG2DColorPage::OnOK() {
    CFontPage::OnOK();
    rules.StoreItems(plotprops::kStoreWorking);
}

void CG2DColorPage::OnCancel() {
    // A cancel can still arrive after the sheet was closed with OK; returning here keeps the saved
    // items from being stored over those OnOK has just accepted.
    if (sheet_ && sheet_->CloseState == plotprops::kSheetClosedOk) return;
    CFontPage::OnCancel();
    rules.StoreItems(plotprops::kStoreSaved);
}
