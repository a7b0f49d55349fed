/*
 * Builds and runs the property page for the style of new graphic objects. The page edits one
 * ObjectDefaults record through a pointer, either the document's or the preferences', and keeps a
 * copy to restore on Cancel. ShowRecord carries the record into the controls and ReadControls
 * carries them back into a copy, which feeds both the sample and OnOK. Colours take a separate
 * path: the grids work on three members of the page, which must be loaded before they are read.
 * The command part finds the document that owns the style and opens the sheet on it modally.
 */
#include "schematic/objpropsheet.h"

#include <algorithm>
#include <string>

#include "document/ctdoc.h"
#include "schematic/styles.h"
#include "shell/document.h"
#include "shell/drawcontext.h"
#include "shell/ui/fonts.h"

namespace schematic {

namespace op = objprop;
namespace fp = shell::fontpage;
using platform::ControlDesc;
using platform::ControlKind;
using platform::Point;
using platform::Rect;

namespace {

// The index for no colour. The pen and brush helpers turn it into a null pen or brush before any
// colour lookup.
constexpr int kOpNone = shell::kNoColorIndex;

// `fonts` holds the font page's controls, placed below the grids.
platform::DialogDesc op_Description(const platform::DialogDesc& fonts) {
    namespace st = platform::style;
    platform::DialogDesc d;
    d.caption = "Graphical Object";
    d.cx = 356;
    d.cy = 212;
    auto& c = d.controls;
    // Three colour grids side by side, the first two with their "No Color"
    // button above the grid.
    c.push_back(ControlDesc{ControlKind::GroupBox, -1, "Border/Line", 7, 7, 110, 122, 0});
    // The grid is described by a single button carrying its first id, and ShowRecord attaches the
    // grid object to that id. The first ids of the three grids lie 65 apart, which is the room
    // each has before the next begins.
    c.push_back(ControlDesc{ControlKind::OwnerButton, op::kLineColorFirst, "", 13, 34, 12, 9, 0});
    c.push_back(ControlDesc{ControlKind::Static, -1, "Weight", 13, 108, 26, 8, 0});
    c.push_back(ControlDesc{ControlKind::ComboBox, op::kWeight, "", 13, 116, 26, 90, 0});
    c.push_back(ControlDesc{ControlKind::Static, -1, "Pattern", 44, 108, 60, 8, 0});
    c.push_back(ControlDesc{ControlKind::ComboBox, op::kLinePattern, "", 44, 116, 67, 90, st::OwnerDraw});
    c.push_back(ControlDesc{ControlKind::GroupBox, -1, "Fill", 123, 7, 110, 122, 0});
    c.push_back(ControlDesc{ControlKind::OwnerButton, op::kFillColorFirst, "", 129, 34, 12, 9, 0});
    c.push_back(ControlDesc{ControlKind::Static, -1, "Pattern", 129, 108, 60, 8, 0});
    c.push_back(ControlDesc{ControlKind::ComboBox, op::kFillPattern, "", 129, 116, 67, 90, st::OwnerDraw});
    c.push_back(ControlDesc{ControlKind::GroupBox, -1, "Font", 239, 7, 110, 122, 0});
    c.push_back(ControlDesc{ControlKind::OwnerButton, op::kFontColorFirst, "", 245, 34, 12, 9, 0});
    // The font controls below, without the font page's own sample: this
    // page's sample shows a shape, a line and two texts.
    for (const ControlDesc& control : fonts.controls)
        if (control.id != fp::kSample && control.text != "Sample") c.push_back(control);
    c.push_back(ControlDesc{ControlKind::CheckBox, op::kBorderToText, "Apply Border to Analysis Text", 7, 166, 140, 10,
                            0});
    c.push_back(
        ControlDesc{ControlKind::CheckBox, op::kFillToText, "Apply Fill to Analysis Text", 7, 180, 140, 10, 0});
    c.push_back(ControlDesc{ControlKind::Button, op::kDefault, "Default", 7, 194, 60, 14, 0});
    c.push_back(ControlDesc{ControlKind::GroupBox, -1, "Sample", 225, 134, 124, 74, 0});
    // It takes over the font page's sample id, which the loop above left out, so the id occurs
    // once and redraws aimed at it reach this larger sample.
    c.push_back(ControlDesc{ControlKind::OwnerButton, fp::kSample, "", 231, 145, 112, 58, st::NoTabStop});
    return d;
}

// The pen of the sample's lines: the line colour, or colour 4 when there is
// none and the shape would otherwise not show.
platform::PenDesc op_LinePen(const CDrawContext& dc, const GraphicStyle& s, bool keepVisible) {
    int color = s.color;
    if (color == kOpNone && keepVisible) color = op::kBuiltInColor;
    if (color == kOpNone) return platform::PenDesc::Null();
    return CreateStyledPen(dc, s.pattern, s.width, color);
}

// Fill pattern 10 is the solid one and becomes a solid brush; the other patterns go through the
// hatch brush.
platform::BrushDesc op_FillBrush(const CDrawContext& dc, const GraphicStyle& s) {
    if (s.fillColor == kOpNone) return platform::BrushDesc::Null();
    if (s.fillPattern == 10) return platform::BrushDesc::Solid(dc.GetColorValue(s.fillColor));
    return MakeHatchBrush(s.fillPattern, dc.GetColorValue(s.fillColor));
}

}  // namespace

ObjectDefaults BuiltInObjectDefaults() {
    ObjectDefaults d;
    // The general defaults are set first, so the colours assigned after them hold whatever
    // SetDefaults and SetDefault put there.
    d.style.SetDefaults();
    d.style.color = op::kBuiltInColor;
    d.font.SetDefault();
    d.font.color = op::kBuiltInColor;
    d.applyBorderToText = 0;
    d.applyFillToText = 0;
    return d;
}

// ---- CObjPropPage ---------------------------------------------------------------------------

CObjPropPage::CObjPropPage(CCTDoc* document)
    : CFontPage(op::kTemplate, 0, 0),
      record_(document ? &document->defaultObject : &Prefs().objectDefaults),
      saved_(*record_),
      document_(document) {
    // The base class writes its controls into a temporary description, from which op_Description
    // picks what it needs. The colour groups end at 7 + 122 = 129, so starting at 134 keeps the
    // font controls clear of them.
    platform::DialogDesc fonts;
    AddFontControls(fonts, 7, 134, false);
    SetDescription(op_Description(fonts));
}

bool CObjPropPage::OnInitDialog() {
    // The copy is taken again on opening, because the record may have changed since the page was
    // constructed.
    saved_ = *record_;
    const bool focus = CFontPage::OnInitDialog();
    // Weight w sits at index w - 1; ShowRecord and ReadControls both rely on that. The list has to
    // be filled before ShowRecord selects an entry.
    for (int w = 1; w <= 10; ++w) Add(op::kWeight, std::to_string(w));
    linePattern_.Attach(this, op::kLinePattern);
    fillPattern_.Attach(this, op::kFillPattern);
    ShowRecord();
    return focus;
}

// Used on opening and again after CopyFromDefaults, so it has to set every control from the record
// and not count on earlier contents.
void CObjPropPage::ShowRecord() {
    const ObjectDefaults& r = *record_;
    fillPattern_.FillItems(r.style.fillPattern);
    linePattern_.FillItems(r.style.pattern);
    // A width outside the list shows as the nearest entry: 0 selects index 0 and is read back as
    // 1, while 14 selects index 9 and is read back as 10.
    SetSel(op::kWeight, std::clamp<int>(r.style.width, 1, 10) - 1);
    SetCheck(op::kBorderToText, r.applyBorderToText ? 1 : 0);
    SetCheck(op::kFillToText, r.applyFillToText ? 1 : 0);
    lineColor_ = r.style.color;
    fillColor_ = r.style.fillColor;
    fontColor_ = r.font.color;
    // The grids receive the addresses of these members, not of the record's byte-sized fields, so
    // a colour choice leaves the record alone until OK. The last argument is true for the two
    // grids with a "No Color" button.
    lineGrid_.AttachSingle(*this, &lineColor_, op::kLineColorFirst, true);
    fillGrid_.AttachSingle(*this, &fillColor_, op::kFillColorFirst, true);
    fontGrid_.AttachSingle(*this, &fontColor_, op::kFontColorFirst, false);
    // The font page is given the record's own font, and its OnOK stores the chosen font there;
    // OnOK below depends on this.
    LoadFontSpec(&record_->font, fp::kAllFaces);
    SetSampleColor(fontColor_);
    Redraw(fp::kSample);
}

// Starts from the record, so a field without a control, or a list without a selection, keeps its
// present value. The colours come from the members and are meaningful only after ShowRecord has
// loaded them.
ObjectDefaults CObjPropPage::ReadControls() const {
    ObjectDefaults r = *record_;
    if (IsBuilt()) {
        if (const intptr_t p = linePattern_.SelectedData(); p >= 0) r.style.pattern = static_cast<uint8_t>(p);
        if (const intptr_t f = fillPattern_.SelectedData(); f >= 0) r.style.fillPattern = static_cast<uint8_t>(f);
        // Index 2 gives weight 3, the reverse of the step in ShowRecord; a negative index means
        // nothing is selected.
        if (const int w = GetSel(op::kWeight); w >= 0) r.style.width = static_cast<uint8_t>(w + 1);
        r.applyBorderToText = GetCheck(op::kBorderToText) ? 1 : 0;
        r.applyFillToText = GetCheck(op::kFillToText) ? 1 : 0;
    }
    r.style.color = static_cast<uint8_t>(lineColor_);
    r.style.fillColor = static_cast<uint8_t>(fillColor_);
    r.font.color = static_cast<uint8_t>(fontColor_);
    return r;
}

void CObjPropPage::OnControl(int id, platform::Notify what) {
    // Each grid answers for its own ids. Their other notifications end here too, without a redraw
    // and without reaching the font page.
    if (lineGrid_.OnControl(id, what) || fillGrid_.OnControl(id, what) || fontGrid_.OnControl(id, what)) {
        if (what != platform::Notify::Clicked) return;
        SetSampleColor(fontColor_);
        // A redraw is enough to bring the sample up to date, since DrawSample reads the controls
        // each time.
        Redraw(fp::kSample);
        OnControlChanged();
        return;
    }
    if ((id == op::kWeight || id == op::kLinePattern || id == op::kFillPattern) &&
        what == platform::Notify::SelChanged) {
        // The pattern picker draws its lines in the chosen weight.
        if (id == op::kWeight) Redraw(op::kLinePattern);
        Redraw(fp::kSample);
        OnControlChanged();
        return;
    }
    if ((id == op::kBorderToText || id == op::kFillToText) && what == platform::Notify::Clicked) {
        Redraw(fp::kSample);
        OnControlChanged();
        return;
    }
    // The font controls and the Default button are left to the font page.
    CFontPage::OnControl(id, what);
}

void CObjPropPage::OnDrawItem(platform::DrawItemInfo& item) {
    // Each helper reports whether the item was its own; what none of them claims, such as the
    // sample, goes to the font page.
    if (lineGrid_.OnDrawItem(item) || fillGrid_.OnDrawItem(item) || fontGrid_.OnDrawItem(item)) return;
    if (linePattern_.DrawItem(item) || fillPattern_.DrawItem(item)) return;
    CFontPage::OnDrawItem(item);
}

// This overwrites the record at once, not at OK, so Cancel needs saved_ to take it back.
void CObjPropPage::CopyFromDefaults() {
    // A circuit's page takes the defaults of new circuits; the defaults' own
    // page the built-in style.
    *record_ = document_ ? Prefs().objectDefaults : BuiltInObjectDefaults();
    ShowRecord();
    OnControlChanged();
}

void CObjPropPage::OnOK() {
    // The controls are read before the base class runs, and the font it stores is set aside before
    // the record is overwritten. Without that copy, assigning the earlier reading would bring the
    // old font back.
    const ObjectDefaults read = ReadControls();
    CFontPage::OnOK();  // the chosen font into the record's font
    const FontSpec font = record_->font;
    *record_ = read;
    record_->font.height = font.height;
    record_->font.face = font.face;
    record_->font.style = font.style;
    // The colour is taken from this page's grid, not from the font the base class stored.
    record_->font.color = static_cast<uint8_t>(fontColor_);
    // Only a document is marked as changed; the preferences' record has none to mark.
    if (document_) document_->SetDirty(1);
}

void CObjPropPage::OnCancel() {
    CFontPage::OnCancel();
    // A page that was never opened has changed nothing, so its record is left as it is.
    if (IsInitialised()) *record_ = saved_;
}

void CObjPropPage::DrawSample(platform::DrawItemInfo& item) {
    if (!item.surface) return;
    platform::DrawSurface& s = *item.surface;
    CDrawContext dc(&s);
    const ObjectDefaults r = ReadControls();
    const GraphicStyle& style = r.style;
    // Clip, pen, brush and font are changed below; the matching RestoreState hands the surface
    // back as it came.
    s.SaveState();
    s.FillRect(item.rect, dc.GetColorValue(15));
    s.IntersectClipRect(item.rect);
    // The margin grows with the weight so that thick lines stay within their quarter. With weight
    // 3 it is 8, and a 200 by 100 sample at the origin gets a top left box from 8, 8 to 92, 42.
    const int inset = style.width + 5;
    const int midX = (item.rect.left + item.rect.right) / 2;
    const int midY = (item.rect.top + item.rect.bottom) / 2;
    auto shrink = [inset](Rect q) { return Rect{q.left + inset, q.top + inset, q.right - inset, q.bottom - inset}; };
    const Rect topLeft = shrink(Rect{item.rect.left, item.rect.top, midX, midY});
    const Rect topRight = shrink(Rect{midX, item.rect.top, item.rect.right, midY});
    const Rect bottomLeft = shrink(Rect{item.rect.left, midY, midX, item.rect.bottom});
    const Rect bottomRight = shrink(Rect{midX, midY, item.rect.right, item.rect.bottom});
    // With neither line nor fill colour the shape would vanish, so only then does its outline fall
    // back to the built-in colour.
    const bool noColors = style.color == kOpNone && style.fillColor == kOpNone;

    // A shape with the pen and brush, and the left half of an ellipse.
    s.SetPen(op_LinePen(dc, style, noColors));
    s.SetBrush(op_FillBrush(dc, style));
    s.Rectangle(topLeft);
    // The ellipse is made twice as wide as the quarter, which puts its centre on the quarter's
    // right edge: from 8 to 92 it extends to 176, with the centre at 92. Its left half then fills
    // the quarter.
    const Rect oval{bottomLeft.left, bottomLeft.top, bottomLeft.right + (bottomLeft.right - bottomLeft.left),
                    bottomLeft.bottom};
    const Point centre{(oval.left + oval.right) / 2, (oval.top + oval.bottom) / 2};
    s.Arc(oval, Point{centre.x, oval.top}, Point{centre.x, oval.bottom});

    // A value with a leader line to an arrow head.
    FontSpec font = r.font;
    // The font page's current choice replaces the record's font when there is one to ask for. The
    // colour is set again afterwards, so the grid's choice holds.
    if (Target()) StoreFontSpec(font);
    font.color = r.font.color;
    s.SetFont(CreateFontFromSpec(font));
    s.SetTextColor(dc.GetColorValue(font.color));
    s.SetBackgroundMode(platform::BackgroundMode::Transparent);
    s.TextOut(Point{topRight.left, topRight.top}, "100m");
    const platform::Size value = s.GetTextExtent("100m");
    // Unlike the shape, the leader has no fill to show it, so it falls back to the built-in colour
    // whenever the line has none.
    s.SetPen(op_LinePen(dc, style, true));
    const Point under{topRight.left, topRight.top + value.cy};
    const Point end{topRight.left + value.cx, under.y};
    s.Line(under.x, under.y, end.x, end.y);
    s.Line(end.x, end.y, topRight.right, topRight.bottom);
    s.SetBrush(platform::BrushDesc::Solid(dc.GetColorValue(style.color == kOpNone ? op::kBuiltInColor : style.color)));
    const Point head[3] = {Point{topRight.right, topRight.bottom}, Point{topRight.right - 6, topRight.bottom - 2},
                           Point{topRight.right - 2, topRight.bottom - 6}};
    s.Polygon(head, 3);

    // An analysis text, framed and filled as the two flags say.
    const platform::Size text = s.GetTextExtent(" Text ");
    const Rect box{bottomRight.left, bottomRight.top, bottomRight.left + text.cx, bottomRight.top + text.cy};
    s.SetPen(r.applyBorderToText && style.color != kOpNone ? op_LinePen(dc, style, false) : platform::PenDesc::Null());
    s.SetBrush(r.applyFillToText ? op_FillBrush(dc, style) : platform::BrushDesc::Null());
    if (r.applyBorderToText || r.applyFillToText) s.Rectangle(box);
    // Written after the rectangle, since a fill drawn later would cover the text.
    s.TextOut(Point{box.left, box.top}, " Text ");
    s.RestoreState();
}

// ---- the sheet and the command -----------------------------------------------------------------

CObjPropSheet::CObjPropSheet(platform::Window* parent, CCTDoc* document)
    : CPropertySheet2("Graphic Objects", nullptr, parent, nullptr), page_(document) {
    ShowApplyButton(false);
    // The page is a member of the sheet, so its address stays valid as long as the sheet does.
    AddPage(&page_);
}

bool CObjPropSheet::OnInitDialog() { return CPropertySheet2::OnInitDialog(); }

void CObjPropSheet::OnOK() { CPropertySheet2::OnOK(); }

CCTDoc* GraphicStyleDocumentOf(CDoc* document) {
    if (!document) return nullptr;
    switch (document->kind) {
    case kDocCircuit:
    case kDocText: return dynamic_cast<CCTDoc*>(document);
    case kDocAnalysisPlot:
    case kDocMonteCarlo:
    case kDoc3DPlot:
    // A plot is edited through its owner. The cast gives null when there is no owner or it is of
    // another type, and callers take null as nothing to edit.
    case kDocPerformance: return dynamic_cast<CCTDoc*>(document->owner);
    default: return nullptr;
    }
}

bool GraphicObjectCommandTarget::OnCommand(int id) {
    if (id != op::kCommand) return false;
    CCTDoc* document = GraphicStyleDocumentOf(GetActiveDocument());
    // The command counts as handled even with nothing to edit, so it is not offered further.
    if (!document) return true;
    CObjPropSheet sheet(GetActiveView(), document);
    // The result is not needed: the page's OnOK and OnCancel have already settled the record.
    sheet.DoModal();
    return true;
}

bool GraphicObjectCommandTarget::OnUpdateCommand(platform::CommandState& state) {
    if (state.Id() != op::kCommand) return false;
    // Enabled exactly where the command has a circuit or text to edit.
    state.Enable(GraphicStyleDocumentOf(GetActiveDocument()) != nullptr);
    return true;
}

GraphicObjectCommandTarget& GraphicObjectCommands() {
    static GraphicObjectCommandTarget target;
    return target;
}

}  // namespace schematic
