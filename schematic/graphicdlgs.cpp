/*
 * Builds and runs the property dialog of a graphic object and keeps one default flags word per
 * shape code. The shape code decides which controls the description holds, and the same tests on
 * it recur when the dialog fills its controls and when OK reads them back, so a control added for
 * a kind needs all three places. A caller constructs the dialog, sets public fields such as curves
 * or points, and only then runs it, because opening fills the controls from them. OK leaves the
 * choice in the dialog's fields, and the caller copies it into the object.
 */
#include "schematic/graphicdlgs.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <new>
#include <string>

#include "document/cirdoc.h"
#include "schematic/geometry.h"
#include "schematic/pictures.h"
#include "shell/ui/colortable.h"
#include "shell/ui/fonts.h"
#include "shell/document.h"
#include "shell/drawcontext.h"
#include "shell/ui/smalldlgs.h"

namespace {

// Indexed by shape code. The words start at zero, so the tags' default of 1 is there only once
// GetObjectKindSetting(-1) has run.
std::array<uint16_t, kGraphicKindCodeCount> gd_kindFlags{};
// Shared by the dialogs of every kind: the constructor passes its address to the base class, so it
// has to outlive them.
platform::Point gd_position{-1, -1};

bool gd_IsFilled(int code) {
    return code == kGraphicKindEllipse || code == kGraphicKindRectangle || code == kGraphicKindDiamond || code == kGraphicKindPie ||
           code == kGraphicKindPolygon;
}

// Tags and pictures are neither filled nor open: a tag gets no fill rows, yet StyleForKind treats
// it as a closed figure.
bool gd_IsOpen(int code) { return code == kGraphicKindLine || code == kGraphicKindArc || (code >= 13 && code <= 15); }

// Lays the controls out downwards with y as the running position, so the order of the blocks is
// the order on screen. A polygon reaches y = 60 after the three common rows, 96 after the fill
// rows, 121 at its first point row and 247 after the ninth, which gives a height of 251.
platform::DialogDesc gd_Description(int code, bool plot) {
    using platform::ControlKind;
    using platform::style::OwnerDraw;
    platform::DialogDesc d;
    d.caption = ObjectDialogCaption(code);
    const bool fill = HasFillChoice(code);
    const bool tag = IsTagGraphicKind(code);
    int y = 6;
    // Captures y by reference, so each call moves whatever follows 18 units down.
    auto row = [&](const char* label, ControlKind kind, int id, uint32_t styles) {
        d.controls.push_back({ControlKind::Static, 0, label, 6, y + 2, 52, 9, 0});
        d.controls.push_back({kind, id, "", 60, y, 90, 120, styles});
        y += 18;
    };
    row(fill ? "&Border" : "&Color", ControlKind::ComboBox, objdlg::LineColor, OwnerDraw);
    row("&Weight", ControlKind::ComboBox, objdlg::Weight, 0);
    row("&Pattern", ControlKind::ComboBox, objdlg::LinePattern, OwnerDraw);
    if (tag) {
        // A tag's text colour borrows the FillColor id. The id stays unique because HasFillChoice
        // is false for tags, so the fill rows below are not added as well.
        row("&Text", ControlKind::ComboBox, objdlg::FillColor, OwnerDraw);
        row("&Style", ControlKind::ComboBox, objdlg::EndStyle, OwnerDraw);
        row("&Alias", ControlKind::ComboBox, objdlg::Alias, 0);
        if (code != kGraphicKindTag) row("Alias2", ControlKind::ComboBox, objdlg::Alias2, 0);
        d.controls.push_back({ControlKind::CheckBox, objdlg::Lock, "&Lock", 6, y, 50, 10, 0});
        d.controls.push_back({ControlKind::Button, objdlg::Font, "&Font...", 60, y - 2, 50, 14, 0});
        y += 16;
    } else if (plot && code != kGraphicKindPolygon) {
        // The Alias id serves here too, for the curve a figure rides on; tags took the branch
        // above, so it is not added twice.
        d.controls.push_back({ControlKind::RadioButton, objdlg::Absolute, "Absolute", 6, y, 52, 10,
                              platform::style::Group});
        d.controls.push_back({ControlKind::RadioButton, objdlg::Relative, "Relative", 6, y + 14, 52, 10, 0});
        d.controls.push_back({ControlKind::ComboBox, objdlg::Alias, "", 60, y + 12, 90, 120, 0});
        y += 30;
    }
    if (fill) {
        row("&Fill", ControlKind::ComboBox, objdlg::FillColor, OwnerDraw);
        row("Fill Patter&n", ControlKind::ComboBox, objdlg::FillPattern, OwnerDraw);
    }
    if (code == kGraphicKindLine) {
        row("&End Style", ControlKind::ComboBox, objdlg::EndStyle, OwnerDraw);
        row("&Begin Style", ControlKind::ComboBox, objdlg::BeginStyle, OwnerDraw);
    }
    if (code == kGraphicKindRectangle) {
        d.controls.push_back({ControlKind::CheckBox, objdlg::RoundCorners, "&Round Corners", 60, y, 90, 10, 0});
        y += 16;
    }
    if (code == kGraphicKindPolygon) {
        d.controls.push_back({ControlKind::CheckBox, objdlg::Lock, "&Lock", 6, y, 50, 10, 0});
        d.controls.push_back({ControlKind::CheckBox, objdlg::Background, "Background", 60, y, 90, 10, 0});
        y += 14;
        d.controls.push_back({ControlKind::Static, 0, "X", 40, y, 70, 9, 0});
        d.controls.push_back({ControlKind::Static, 0, "Y", 114, y, 70, 9, 0});
        y += 11;
        const int top = y;
        for (int r = 0; r < objdlg::PointRows; ++r) {
            d.controls.push_back({ControlKind::Button, objdlg::PointInsert + r, "+", 6, y, 14, 12, 0});
            d.controls.push_back({ControlKind::Button, objdlg::PointRemove + r, "-", 22, y, 14, 12, 0});
            d.controls.push_back({ControlKind::Edit, objdlg::PointX + r, "", 40, y, 70, 12, 0});
            d.controls.push_back({ControlKind::Edit, objdlg::PointY + r, "", 114, y, 70, 12, 0});
            y += 14;
        }
        // Added after the rows because its height comes from them: 247 - 121 - 2 = 124.
        d.controls.push_back(
            {ControlKind::ScrollBar, objdlg::PointScroll, "", 188, top, 10, y - top - 2, platform::style::Vertical});
        y += 2;
    }
    d.controls.push_back({ControlKind::DefaultButton, platform::dlgid::Ok, "OK", 158, 6, 44, 14, 0});
    d.controls.push_back({ControlKind::Button, platform::dlgid::Cancel, "Cancel", 158, 24, 44, 14, 0});
    d.cx = 208;
    d.cy = std::max(y + 2, 44);
    return d;
}

}  // namespace

// Not the opposite of gd_IsOpen: the braces 13 to 15 take no fill but are still boxes here.
unsigned IsBoxGraphicKind(int code) {
    switch (code) {
    case kGraphicKindEllipse:
    case kGraphicKindRectangle:
    case kGraphicKindDiamond:
    case kGraphicKindPicture:
    case 13:
    case 14:
    case 15: return 0x8000;
    default: return 0;
    }
}

// -1 is a command rather than a query: it rebuilds the table and returns 0. Other codes outside 0
// to 15 also return 0, the same as a kind without flags.
uint16_t GetObjectKindSetting(int code) {
    if (code == -1) {
        gd_kindFlags.fill(0);
        for (int tag : {7, 8, 9}) gd_kindFlags[static_cast<size_t>(tag)] = 1;
        return 0;
    }
    return code >= 0 && code < kGraphicKindCodeCount ? gd_kindFlags[static_cast<size_t>(code)] : 0;
}

// Codes outside 0 to 15 are ignored, so -1 resets nothing here.
void SetObjectKindSetting(int code, uint16_t flags) {
    if (code >= 0 && code < kGraphicKindCodeCount) gd_kindFlags[static_cast<size_t>(code)] = flags;
}

bool IsTagGraphicKind(int code) {
    return code == kGraphicKindMeasureV || code == kGraphicKindTag || code == kGraphicKindMeasureH;
}

// Tags are tested first and get the same resource whatever `plot` says. A kind the plot switch
// does not list falls through to the schematic one, which is how a polygon gets 17510 on a plot as
// well. ChangeGraphicObject reads 0 as "no dialog".
int ObjectDialogResource(int code, bool plot) {
    if (code == kGraphicKindMeasureV || code == kGraphicKindMeasureH) return 18805;
    if (code == kGraphicKindTag) return 18817;
    if (plot) {
        switch (code) {
        case kGraphicKindLine: return 18820;
        case kGraphicKindEllipse:
        case kGraphicKindDiamond:
        case kGraphicKindPie: return 18819;
        case kGraphicKindRectangle: return 18821;
        case kGraphicKindArc:
        case 13:
        case 14:
        case 15: return 18818;
        default: break;
        }
    }
    switch (code) {
    case kGraphicKindLine: return 18806;
    case kGraphicKindEllipse:
    case kGraphicKindDiamond:
    case kGraphicKindPie: return 18807;
    case kGraphicKindRectangle: return 18803;
    case kGraphicKindArc:
    case 13:
    case 14:
    case 15: return 18808;
    case kGraphicKindPolygon: return 17510;
    default: return 0;
    }
}

const char* ObjectDialogCaption(int code) {
    switch (code) {
    case kGraphicKindLine: return "Line";
    case kGraphicKindEllipse: return "Ellipse";
    case kGraphicKindRectangle: return "Rectangle";
    case kGraphicKindDiamond: return "Diamond";
    case kGraphicKindArc: return "Arc";
    case kGraphicKindPie: return "Pie";
    case kGraphicKindMeasureV:
    case kGraphicKindMeasureH: return "Measure";
    case kGraphicKindTag: return "Tag";
    case kGraphicKindPolygon: return "Polygon";
    case 13: return "Left Brace";
    case 14: return "Right Brace";
    case 15: return "Both Brace";
    default: return "";
    }
}

bool HasFillChoice(int code) { return gd_IsFilled(code); }

// Works on an upper-case copy without the surrounding blanks and tabs, so " max " gives kind 2 and
// value 0. The numeric evaluator sees that upper-case copy too.
bool ParsePolygonCoordinate(const std::string& text, int* kind, double* value) {
    std::string upper = text;
    // toupper is undefined for negative values other than EOF, which a plain char above 127 can
    // be; hence the cast.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const size_t start = upper.find_first_not_of(" \t");
    const size_t end = upper.find_last_not_of(" \t");
    // For text of blanks alone the start is npos, and substr would throw on it.
    upper = start == std::string::npos ? std::string() : upper.substr(start, end - start + 1);
    if (upper == "MIN" || upper == "MAX") {
        *kind = upper == "MIN" ? 1 : 2;
        *value = 0;
        return true;
    }
    // An empty field is a failure, not 0, so StorePointEdit puts the old value back.
    if (upper.empty()) return false;
    int error = 0;
    const double number = NumericFields().EvaluateNumericText(upper.c_str(), &error, false);
    if (error != 0) return false;
    *kind = 0;
    *value = number;
    return true;
}

// StorePointEdit compares a field with this text to tell whether it was edited, so the same kind
// and value must give the same text each time.
std::string FormatPolygonCoordinate(int kind, double value) {
    char buffer[64];
    FormatMinMaxField(buffer, sizeof buffer, kind, value);
    return buffer;
}

// Judges border and fill together, which the pickers do not: a rectangle with None for both would
// have nothing to draw and gets colour 4, while a line with colour None keeps it and loses only
// its fill.
GraphicStyle StyleForKind(int code, const GraphicStyle& chosen) {
    GraphicStyle s = chosen;
    if (gd_IsOpen(code)) s.fillColor = kColorNone;
    if (!gd_IsOpen(code) && s.color == kColorNone && s.fillColor == kColorNone) s.color = 4;
    return s;
}

// ---- the colour picker ----------------------------------------------------------------------

void CColorComboBox::FillItems(int color, bool withNone) {
    // Room for the sixteen colours and None. The item data is the colour index itself.
    intptr_t items[17];
    int n = 0;
    if (withNone) items[n++] = kColorNone;
    for (int i = 0; i < 16; ++i) items[n++] = i;
    SetItems(items, n);
    // Selected by data, not position: with None in front, colour 4 is at position 5.
    if (panel_) panel_->SetSel(id_, FindItem([](intptr_t data, intptr_t wanted) { return data == wanted; }, color));
}

// None has no colour to fill with, so it is written as a word in the text colour passed in.
void CColorComboBox::DrawSample(CDrawContext& dc, const platform::Rect& r, platform::Color color, intptr_t data) {
    if (data == kColorNone) {
        dc.surface->SetTextColor(color);
        dc.surface->TextOut(platform::Point{r.left + 2, r.top}, "None");
        return;
    }
    dc.surface->FillRect(r, dc.GetColorValue(static_cast<int>(data)));
}

// ---- the dialog ---------------------------------------------------------------------------------

CObjectDlg::CObjectDlg(int code, uint16_t flagsWord, const GraphicStyle& styleIn, platform::Window* parent,
                       bool onPlot)
    : CDialog2(static_cast<unsigned>(ObjectDialogResource(code, onPlot)), &gd_position, parent),
      shapeCode(code),
      flags(flagsWord),
      style(styleIn),
      plot(onPlot) {
    // Which controls exist depends on the kind and the plot flag alone, so the fields a caller
    // sets later do not matter yet.
    SetDescription(gd_Description(code, onPlot));
}

// An index outside the list, such as -1, shows as no selection. The list must be filled first,
// because the index is checked against its count.
void CObjectDlg::SelectCurve(int id, int index) {
    SetSel(id, index >= 0 && index < Count(id) ? index : -1);
}

bool CObjectDlg::OnInitDialog() {
    const bool result = CDialog2::OnInitDialog();
    // Pickers are attached only for controls the kind has; the others keep no panel, which
    // OnDrawItem relies on.
    lineColor_.Attach(this, objdlg::LineColor);
    lineColor_.FillItems(style.color, true);
    for (int w = 1; w <= 10; ++w) Add(objdlg::Weight, std::to_string(w));
    // Position w - 1 holds weight w, so width 3 selects position 2. A width of 0 or above 10 shows
    // as the nearest end, and OK then stores that.
    SetSel(objdlg::Weight, std::clamp<int>(style.width, 1, 10) - 1);
    linePattern_.Attach(this, objdlg::LinePattern);
    linePattern_.FillItems(style.pattern);
    if (HasFillChoice(shapeCode)) {
        fillColor_.Attach(this, objdlg::FillColor);
        fillColor_.FillItems(style.fillColor, true);
        fillPattern_.Attach(this, objdlg::FillPattern);
        fillPattern_.FillItems(style.fillPattern);
    }
    if (shapeCode == kGraphicKindLine) {
        endStyle_.Attach(this, objdlg::EndStyle);
        endStyle_.FillItems(flags & kObjectEndStyleBits);
        beginStyle_.Attach(this, objdlg::BeginStyle);
        beginStyle_.FillItems(flags & kObjectBeginStyleBits);
    }
    // Bit 0x0002 also lies within the end style bits, so the kind decides its meaning: only a
    // rectangle reads it as round corners.
    if (shapeCode == kGraphicKindRectangle) SetCheck(objdlg::RoundCorners, (flags & kObjectRoundCorners) ? 1 : 0);
    const bool tag = IsTagGraphicKind(shapeCode);
    if (tag) {
        endStyle_.Attach(this, objdlg::EndStyle);
        endStyle_.FillItems(flags & kObjectEndStyleBits);
        SetCheck(objdlg::Lock, (flags & kObjectLocked) ? 1 : 0);
        // The second picker of a tag is its text's colour.
        fillColor_.Attach(this, objdlg::FillColor);
        fillColor_.FillItems(font.color, true);
    }
    if (tag || (plot && shapeCode != kGraphicKindPolygon)) {
        for (const std::string& name : curves) Add(objdlg::Alias, name);
        if (shapeCode == kGraphicKindMeasureV || shapeCode == kGraphicKindMeasureH)
            for (const std::string& name : curves) Add(objdlg::Alias2, name);
    }
    if (tag) {
        SelectCurve(objdlg::Alias, curve);
        // A dimension without a second curve shows its first one in both lists.
        if (HasControl(objdlg::Alias2)) SelectCurve(objdlg::Alias2, curve2 >= 0 ? curve2 : curve);
    } else if (plot && shapeCode != kGraphicKindPolygon) {
        // A figure is placed on the window or rides on a curve's scales.
        CheckRadio(objdlg::Absolute, objdlg::Relative, curve >= 0 ? objdlg::Relative : objdlg::Absolute);
        SelectCurve(objdlg::Alias, curve);
        // The list can be used only with Relative, and Relative itself is disabled when the window
        // has no curves.
        EnableControl(objdlg::Alias, curve >= 0);
        if (curves.empty()) EnableControl(objdlg::Relative, false);
    }
    if (shapeCode == kGraphicKindPolygon) {
        SetCheck(objdlg::Lock, (flags & kObjectLocked) ? 1 : 0);
        SetCheck(objdlg::Background, backgroundEnabled && background ? 1 : 0);
        EnableControl(objdlg::Background, backgroundEnabled);
        SetPageSize(objdlg::PointScroll, objdlg::PointRows);
        ShowPointRows();
    }
    return result;
}

// Shows points top_ to top_ + 8 and hides the rows past the end of the list. With 12 points top_
// may be 0 to 3; after a removal the clamp pulls it back into range. The edits are overwritten, so
// typed text has to be stored before this runs.
void CObjectDlg::ShowPointRows() {
    const int count = static_cast<int>(points.size());
    const int last = std::max(0, count - objdlg::PointRows);
    top_ = std::clamp(top_, 0, last);
    SetRange(objdlg::PointScroll, 0, last);
    SetPos(objdlg::PointScroll, top_);
    ShowControl(objdlg::PointScroll, count > objdlg::PointRows);
    for (int r = 0; r < objdlg::PointRows; ++r) {
        const int i = top_ + r;
        const bool shown = i < count;
        for (int id : {objdlg::PointInsert + r, objdlg::PointRemove + r, objdlg::PointX + r, objdlg::PointY + r})
            ShowControl(id, shown);
        if (!shown) continue;
        const PlotVertex& v = points[static_cast<size_t>(i)];
        SetText(objdlg::PointX + r, FormatPolygonCoordinate(v.modeX, v.x));
        SetText(objdlg::PointY + r, FormatPolygonCoordinate(v.modeY, v.y));
    }
}

// `id` must be one of the X or Y edits: whatever is outside the X range is taken as a Y row. A row
// without a point is ignored.
void CObjectDlg::StorePointEdit(int id) {
    const bool isX = id >= objdlg::PointX && id < objdlg::PointX + objdlg::PointRows;
    const int row = id - (isX ? objdlg::PointX : objdlg::PointY);
    const size_t i = static_cast<size_t>(top_ + row);
    if (i >= points.size()) return;
    PlotVertex& v = points[i];
    int& kind = isX ? v.modeX : v.modeY;
    double& value = isX ? v.x : v.y;
    // Parsing the shown text again would cut the value to its shown digits.
    const std::string shown = FormatPolygonCoordinate(kind, value);
    const std::string text = GetText(id);
    if (text == shown) return;
    int newKind = kind;
    double newValue = value;
    // Text that does not parse changes nothing, and the SetText below replaces it with the stored
    // value. Another spelling of the same value is reformatted too, without counting as a change.
    if (ParsePolygonCoordinate(text, &newKind, &newValue) && (newKind != kind || newValue != value)) {
        kind = newKind;
        value = newValue;
        pointsChanged_ = true;
    }
    SetText(id, FormatPolygonCoordinate(kind, value));
}

// Rows are matched to points through the current top_, so this has to run before top_ or the list
// changes.
void CObjectDlg::StorePointEdits() {
    for (int r = 0; r < objdlg::PointRows; ++r) {
        StorePointEdit(objdlg::PointX + r);
        StorePointEdit(objdlg::PointY + r);
    }
}

void CObjectDlg::OnControl(int id, platform::Notify what) {
    if (id == objdlg::Font && what == platform::Notify::Clicked && IsTagGraphicKind(shapeCode)) {
        // The font dialog works on a copy, so cancelling it leaves the font as it was.
        FontSpec chosen = font;
        if (ShowFontDialog(this, chosen, 0) == 1 && chosen.Differs(font)) {
            // The colour is the Text picker's.
            const uint8_t color = font.color;
            // font.color keeps its opening value until OK, which needs it as the old text colour
            // to compare with.
            font = chosen;
            font.color = color;
            fontChanged_ = true;
        }
        return;
    }
    // Absolute means no curve, so the list is cleared as well as disabled, and OnOK stores -1.
    if (id == objdlg::Absolute && what == platform::Notify::Clicked && GetCheck(objdlg::Absolute)) {
        SetSel(objdlg::Alias, -1);
        EnableControl(objdlg::Alias, false);
        return;
    }
    if (id == objdlg::Relative && what == platform::Notify::Clicked && GetCheck(objdlg::Relative) && !curves.empty()) {
        EnableControl(objdlg::Alias, true);
        // Returns to the curve the object came with, or takes the first if it had none.
        SelectCurve(objdlg::Alias, curve >= 0 ? curve : 0);
        return;
    }
    if (shapeCode != kGraphicKindPolygon) return CDialog2::OnControl(id, what);
    const bool edit = (id >= objdlg::PointX && id < objdlg::PointX + objdlg::PointRows) ||
                      (id >= objdlg::PointY && id < objdlg::PointY + objdlg::PointRows);
    // A field is taken over as it loses the focus, so an entry that does not parse is replaced as
    // soon as the user moves on.
    if (edit && what == platform::Notify::FocusOut) return StorePointEdit(id);
    if (id == objdlg::PointScroll && what == platform::Notify::SelChanged) {
        // Stored before top_ changes: afterwards the same rows stand for other points and the
        // typed text would go to the wrong ones.
        StorePointEdits();
        top_ = GetPos(objdlg::PointScroll);
        return ShowPointRows();
    }
    const bool insert = id >= objdlg::PointInsert && id < objdlg::PointInsert + objdlg::PointRows;
    const bool remove = id >= objdlg::PointRemove && id < objdlg::PointRemove + objdlg::PointRows;
    if ((insert || remove) && what == platform::Notify::Clicked) {
        // Inserting or erasing shifts the points under the rows, and ShowPointRows rewrites the
        // fields, so pending text is stored first.
        StorePointEdits();
        // The offset within the nine button ids is the row: with top_ at 2, PointInsert + 2 means
        // point 4.
        const size_t i = static_cast<size_t>(top_ + id - (insert ? objdlg::PointInsert : objdlg::PointRemove));
        if (i >= points.size()) return;
        if (insert) {
            try {
                // The new point goes in front of the row's own point and takes over its row. If
                // memory runs out, the list keeps its points.
                points.insert(points.begin() + static_cast<std::ptrdiff_t>(i), PlotVertex{});
            } catch (const std::bad_alloc&) {
                return;
            }
        } else {
            // A polygon keeps at least three points.
            if (points.size() <= 3) return;
            points.erase(points.begin() + static_cast<std::ptrdiff_t>(i));
        }
        pointsChanged_ = true;
        return ShowPointRows();
    }
    CDialog2::OnControl(id, what);
}

void CObjectDlg::OnDrawItem(platform::DrawItemInfo& item) {
    // The first attached picker that accepts the item draws it; an item none of them takes goes to
    // the base class.
    for (CStyleComboBox* picker : std::initializer_list<CStyleComboBox*>{&lineColor_, &fillColor_, &linePattern_,
                                                                         &fillPattern_, &endStyle_, &beginStyle_})
        if (picker->Panel() && picker->DrawItem(item)) return;
    CDialog2::OnDrawItem(item);
}

// Saves the old values, reads the controls into the fields and compares at the end, so a style or
// curve changed and changed back counts as unchanged. Point and font edits set marks that stay set
// even if undone by hand.
void CObjectDlg::OnOK() {
    const uint16_t oldFlags = flags;
    const GraphicStyle old = style;
    uint16_t word = flags;
    if (shapeCode == kGraphicKindLine) {
        // Both groups of bits are cleared first so that an old mark cannot mix with a new one. The
        // begin style's data already sits in the top four bits and is added unshifted: 0x1013 with
        // end 2 and begin 0x3000 becomes 0x3012.
        word = static_cast<uint16_t>(word & ~(kObjectEndStyleBits | kObjectBeginStyleBits));
        if (const intptr_t end = endStyle_.SelectedData(); end > 0) word |= static_cast<uint16_t>(end);
        if (const intptr_t begin = beginStyle_.SelectedData(); begin > 0) word |= static_cast<uint16_t>(begin);
    }
    if (shapeCode == kGraphicKindRectangle) {
        word = static_cast<uint16_t>(word & ~kObjectRoundCorners);
        if (GetCheck(objdlg::RoundCorners)) word |= kObjectRoundCorners;
    }
    const bool tag = IsTagGraphicKind(shapeCode);
    const int oldCurve = curve, oldCurve2 = curve2;
    const uint8_t oldTextColor = font.color;
    if (tag) {
        word = static_cast<uint16_t>(word & ~(kObjectEndStyleBits | kObjectLocked));
        if (const intptr_t end = endStyle_.SelectedData(); end > 0) word |= static_cast<uint16_t>(end);
        if (GetCheck(objdlg::Lock)) word |= kObjectLocked;
        if (const intptr_t c = fillColor_.SelectedData(); c >= 0) font.color = static_cast<uint8_t>(c);
        if (const int sel = GetSel(objdlg::Alias); sel >= 0) curve = sel;
        if (HasControl(objdlg::Alias2))
            if (const int sel = GetSel(objdlg::Alias2); sel >= 0) curve2 = sel;
    } else if (plot && shapeCode != kGraphicKindPolygon) {
        const int sel = GetSel(objdlg::Alias);
        // Relative with no curve selected is stored as Absolute, -1.
        curve = GetCheck(objdlg::Relative) && sel >= 0 ? sel : -1;
    }
    const int oldBackground = background;
    if (shapeCode == kGraphicKindPolygon) {
        // Picks up text in a field that still has the focus and so has sent no FocusOut.
        StorePointEdits();
        word = static_cast<uint16_t>(word & ~kObjectLocked);
        if (GetCheck(objdlg::Lock)) word |= kObjectLocked;
        background = backgroundEnabled && GetCheck(objdlg::Background) ? 1 : 0;
    }
    flags = word;
    // A negative value leaves the old setting in place, here and for the weight, pattern and fill
    // below.
    if (const intptr_t c = lineColor_.SelectedData(); c >= 0) style.color = static_cast<uint8_t>(c);
    if (const int w = GetSel(objdlg::Weight); w >= 0) style.width = static_cast<uint8_t>(w + 1);
    if (const intptr_t p = linePattern_.SelectedData(); p >= 0) style.pattern = static_cast<uint8_t>(p);
    // Kinds without a fill, tags aside, lose any fill colour they came with, and that alone makes
    // `changed` true.
    if (HasFillChoice(shapeCode)) {
        if (const intptr_t c = fillColor_.SelectedData(); c >= 0) style.fillColor = static_cast<uint8_t>(c);
        if (const intptr_t p = fillPattern_.SelectedData(); p >= 0) style.fillPattern = static_cast<uint8_t>(p);
    } else if (!tag) {
        // (A tag's fill is the box behind its text, which no control here edits.)
        style.fillColor = kColorNone;
    }
    // Runs on every OK, changed or not, so the accepted flags become the kind's default.
    SetObjectKindSetting(shapeCode, flags);
    changed = flags != oldFlags || style.color != old.color || style.width != old.width ||
              style.pattern != old.pattern || style.fillColor != old.fillColor || style.fillPattern != old.fillPattern ||
              pointsChanged_ || background != oldBackground || curve != oldCurve || curve2 != oldCurve2 ||
              font.color != oldTextColor || fontChanged_;
    CDialog2::OnOK();
}

// ---- Change Object ------------------------------------------------------------------------------

int ChangeGraphicObject(CCirDoc& document, SchematicObject& object, CMDIView* view) {
    const int code = object.graphicType;
    // Pictures have to be caught before the next test, which would turn them away because
    // ObjectDialogResource gives 0 for them.
    if (object.objectKind == kObjectGraphic && code == kGraphicKindPicture) return EditPicture(document, object, view);
    if (object.objectKind != kObjectGraphic || !ObjectDialogResource(code)) return 0;
    GraphicStyle style;
    style.width = object.lineWeight;
    style.pattern = object.linePattern;
    style.color = object.borderColor;
    style.fillColor = object.fillColor;
    style.fillPattern = object.fillPattern;
    CObjectDlg dialog(code, object.styleFlags, style, view);
    // The object is untouched up to here, so Cancel, or OK without a change, adds no undo step and
    // does not mark the document dirty.
    if (dialog.DoModal() != platform::dlgid::Ok || !dialog.changed) return 0;
    // Comes before the first write to the object, so that the undo step can hold its old state.
    document.PushUndoWithSelection("Change Object");
    // Applied after the change test: an ellipse given None for both border and fill is stored with
    // border colour 4.
    const GraphicStyle kept = StyleForKind(code, dialog.style);
    object.styleFlags = dialog.flags;
    object.lineWeight = kept.width;
    object.linePattern = kept.pattern;
    object.borderColor = kept.color;
    object.fillColor = kept.fillColor;
    object.fillPattern = kept.fillPattern;
    // A graphic's bounds include half its line weight, so a new weight changes them; they are
    // marked before the redraw.
    MarkBoundsStale(&object);
    // Without a view the change is still stored and the document still marked.
    if (view) view->Redraw(24);
    document.MarkDirty();
    return 1;
}
