/*
 * Lets the user place a new text on an analysis plot through a modal sheet of three pages: the
 * text itself, colours and orientation. The pages edit one shared set of values held by the sheet,
 * and the text page also writes back which curve the text is tied to, with -1 for a text tied to
 * none. Once the sheet is accepted with a non-empty text, the values are copied into a new plot
 * object, whose corners are converted from the clicked screen point.
 */
#include "plots/analysistext.h"

#include <algorithm>
#include <string>

#include "core/memory.h"
#include "core/preferences.h"
#include "document/cfanalysis.h"
#include "plots/anview.h"
#include "plots/apdoc.h"
#include "plots/apview.h"
#include "plots/plotobjects.h"
#include "plots/tagcommands.h"

namespace {

using platform::ControlDesc;
using platform::ControlKind;

// Both outlive any one sheet, as each sheet is handed their addresses; the sheet's constructor
// puts the page back to 0 but leaves the position alone.
platform::Point at_position{-1, -1};
int at_page = 0;

platform::DialogDesc at_TextPage() {
    platform::DialogDesc d;
    d.caption = "Text";
    d.cx = 220;
    d.cy = 110;
    d.controls.push_back({ControlKind::Edit, anatext::TextEdit, "", 6, 6, 208, 48, platform::style::MultiLine});
    d.controls.push_back(
        {ControlKind::RadioButton, anatext::Absolute, "&Absolute", 8, 60, 60, 10, platform::style::Group});
    d.controls.push_back({ControlKind::RadioButton, anatext::Relative, "&Relative", 8, 76, 60, 10, 0});
    d.controls.push_back({ControlKind::ComboBox, anatext::Curve, "", 72, 74, 142, 80, 0});
    return d;
}

// Line breaks of a typed text as the plot object keeps them (the file's
// line-break byte), so that a saved text stays on one file line.
std::string at_StoredText(const std::string& typed) {
    std::string out;
    out.reserve(typed.size());
    for (size_t i = 0; i < typed.size(); ++i) {
        // Dropping the CR of a CR LF pair leaves its LF to be replaced, so "a\r\nb" becomes a, FE,
        // b with one break byte, while a lone CR or LF also gives one.
        if (typed[i] == '\r' && i + 1 < typed.size() && typed[i + 1] == '\n') continue;
        out += (typed[i] == '\n' || typed[i] == '\r') ? '\xFE' : typed[i];
    }
    return out;
}

bool at_HasGroups(const CAPDoc& doc) { return doc.PlottedCount > 0; }

}  // namespace

// Values and curve are held by reference, so both must outlive the page; OnOK writes the user's
// choices straight into them.
CAnalysisTextPage::CAnalysisTextPage(CAPDoc& doc, GridTextValues& values, int& curve, int underPosition)
    : doc_(doc), values_(values), curve_(curve), under_(underPosition) {
    SetDescription(at_TextPage());
}

// Matches on the item data, which is a curve index, not a list position: with curves 2 and 5
// listed, 5 selects entry 1. A curve that is not listed falls back to the first entry.
void CAnalysisTextPage::SelectCurve(int curve) {
    int index = 0;
    for (int i = 0; i < Count(anatext::Curve); ++i)
        if (GetItemData(anatext::Curve, i) == curve) index = i;
    if (Count(anatext::Curve) > 0) SetSel(anatext::Curve, index);
}

bool CAnalysisTextPage::OnInitDialog() {
    const bool result = CPropertyPage2::OnInitDialog();
    SetText(anatext::TextEdit, values_.text);
    const int count = std::min(doc_.PlottedCount, doc_.CurveCount());
    // The curve the text is tied to decides which plot group is listed; without a valid one, the
    // curve under the click does.
    const int anchor = curve_ >= 0 && curve_ < count ? curve_ : under_;
    CheckRadio(anatext::Absolute, anatext::Relative, curve_ >= 0 ? anatext::Relative : anatext::Absolute);
    if (at_HasGroups(doc_) && anchor >= 0 && anchor < count) {
        const int group = doc_.Curves[static_cast<size_t>(anchor)].PlotNumber;
        for (int i = 0; i < count; ++i) {
            const PlotCurve& c = doc_.Curves[static_cast<size_t>(i)];
            if (c.PlotNumber != group) continue;
            // Curves of other groups are skipped, so list positions and curve indices differ; the
            // index travels as item data for SelectCurve and OnOK.
            SetItemData(anatext::Curve, Add(anatext::Curve, c.ExprText[kAxisY]), i);
        }
        SelectCurve(anchor);
    }
    EnableControl(anatext::Curve, curve_ >= 0);
    // A text with no curve near it can only sit on the window.
    if (curve_ < 0 && under_ < 0) {
        EnableControl(anatext::Absolute, false);
        EnableControl(anatext::Relative, false);
    }
    // The text is what a new text needs first.
    FocusControl(anatext::TextEdit);
    (void)result;
    return false;
}

void CAnalysisTextPage::OnControl(int id, platform::Notify what) {
    if (id == anatext::Absolute && GetCheck(anatext::Absolute)) {
        SetSel(anatext::Curve, -1);
        EnableControl(anatext::Curve, false);
    } else if (id == anatext::Relative && GetCheck(anatext::Relative) && at_HasGroups(doc_)) {
        EnableControl(anatext::Curve, true);
        // The curve reference is untouched until OnOK, so switching to Absolute and back brings
        // the opening choice back. The lower bound of 0 covers a click with no curve under it.
        SelectCurve(curve_ >= 0 ? curve_ : std::max(under_, 0));
    }
    CPropertyPage2::OnControl(id, what);
}

void CAnalysisTextPage::OnOK() {
    values_.text = TrimTrailingLineBreaks(GetText(anatext::TextEdit));
    const int sel = GetSel(anatext::Curve);
    // Relative counts only with a list entry selected; otherwise the text becomes absolute.
    if (GetCheck(anatext::Relative) && sel >= 0)
        curve_ = static_cast<int>(GetItemData(anatext::Curve, sel));
    else
        curve_ = -1;
}

CAnalysisTextSheet::CAnalysisTextSheet(CAPDoc& doc, int textCurve, int underPosition, platform::Window* parent)
    : CPropertySheet2("Analysis Text", &at_position, parent, &at_page),
      curve(textCurve),
      text_(doc, values, curve, underPosition),
      colors_(values),
      orientation_(values) {
    AddPage(&text_);
    AddPage(&colors_);
    AddPage(&orientation_);
    at_page = 0;
    ShowApplyButton(false);
}

CAnalysisTextSheet::~CAnalysisTextSheet() = default;

// Returns the new object, or null when there is no document, the sheet is cancelled, the text is
// empty or the object cannot be made.
PlotObject* AddAnalysisText(CAPView& view, platform::Point p) {
    CAPDoc* found = view.PlotDocument();
    if (!found) return nullptr;
    CAPDoc& doc = *found;
    const int under = doc.CurveAtPoint(p.x, p.y);
    // The curve under the click serves as both initial tie and anchor, so a click near a curve
    // opens the sheet on Relative.
    CAnalysisTextSheet sheet(doc, under, under, &view);
    sheet.values.font.color = 0;
    const int result = sheet.DoModal();
    PlotObject* object = nullptr;
    const std::string text = at_StoredText(sheet.values.text);
    if (result == platform::dlgid::Ok && !text.empty()) {
        const int curve = sheet.curve >= 0 && sheet.curve < doc.CurveCount() ? sheet.curve : -1;
        const bool undoable = !doc.undoSuspended && doc.PushUndo(kUndoAddTag, "Add Text") && doc.currentUndo;
        object = doc.NewGraphicObject();
        if (object && !SetString(&object->text, text.c_str())) {
            // Takes the half-made object off again, which relies on it being the last in the list.
            doc.Objects.pop_back();
            object = nullptr;
        }
        if (object) {
            object->type = kObjText;
            object->plot = object->plot2 = curve;
            object->alias1 = object->alias2 = curve >= 0 ? doc.Curves[static_cast<size_t>(curve)].CurveId : 0;
            object->font = sheet.values.font;
            object->style.width = sheet.values.borderWeight;
            object->style.pattern = 0;
            object->style.color = static_cast<uint8_t>(sheet.values.borderColor);
            object->style.fillColor = static_cast<uint8_t>(sheet.values.fillColor);
            PlotObjectFrame frame;
            // The draw area has to be filled in before the two conversions below, which read it
            // through the frame.
            view.GetDrawArea(nullptr, &frame.DrawArea);
            object->corners[0] = ScreenToPlot(doc.Curves, frame, curve, p.x, kAxisX);
            object->corners[1] = ScreenToPlot(doc.Curves, frame, curve, p.y, kAxisY);
            if (undoable) {
                doc.TagUndoEntry = doc.currentUndo;
                doc.TagUndoObject = object;
                doc.TagUndoHeld.reset();
            }
            doc.SetModifiedFlag(true);
            view.Invalidate();
        }
    }
    // The preference to go back to Select mode after each new object.
    if (Prefs().selectMode) view.SetMode(viewcmd::ModeSelect);
    return object;
}
