/*
 * Adds, edits, picks, selects and deletes the drawn objects of analysis plots, texts above all. A
 * new text and an existing one go through the same sheet: its pages share `values` and `curve` by
 * reference, and their OnOK fills both before anything is copied into a PlotObject. Places are
 * stored in plot coordinates of a curve, or of the window when the curve is -1, so window points
 * pass through ScreenToPlot when stored and PlotPointToScreen when a sheet opens. For an existing
 * text, Edit has to run before DoModal, and ApplyChange then leaves the old state in the
 * document's TextChangeStep, where RunTextUndoStep swaps it.
 */
#include "plots/ui/analysistext.h"

#include <algorithm>
#include <string>

#include "core/memory.h"
#include "core/preferences.h"
#include "document/cfanalysis.h"
#include "document/ctdoc.h"
#include "platform/image.h"
#include "plots/ui/anview.h"
#include "plots/apdoc.h"
#include "plots/ui/apview.h"
#include "plots/ui/plotobjects.h"
#include "plots/ui/tagcommands.h"
#include "shell/drawcontext.h"

namespace {

using platform::ControlDesc;
using platform::ControlKind;

// Both statics are handed to the sheet by address, so they have to outlive every sheet.
platform::Point at_position{-1, -1};
int at_page = 0;

platform::DialogDesc at_TextPage() {
    platform::DialogDesc d;
    d.caption = "Text";
    d.cx = 220;
    d.cy = 110;
    d.controls.push_back({ControlKind::Edit, anatext::TextEdit, "", 6, 6, 208, 48, platform::style::MultiLine});
    // Only the first radio button carries the Group style, which makes the two buttons one group
    // in which checking one clears the other.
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
        // The CR of a CR LF pair is dropped and its LF gives the one stored byte, while a lone CR
        // or LF gives one each. So "a\r\nb" is stored as three bytes: a, 0xFE, b.
        if (typed[i] == '\r' && i + 1 < typed.size() && typed[i + 1] == '\n') continue;
        out += (typed[i] == '\n' || typed[i] == '\r') ? '\xFE' : typed[i];
    }
    return out;
}

bool at_HasGroups(const CANDoc& doc) { return doc.PlottedCount > 0; }

// What a text sheet edits, from one object to another: look, text and place.
bool at_CopyText(PlotObject& to, const PlotObject& from) {
    // A null text is copied as an empty one. The text goes first because it is the only step that
    // can fail: on false, the look and place of `to` are still its own.
    if (!SetString(&to.text, from.text ? from.text : "")) return false;
    to.font = from.font;
    to.style = from.style;
    to.plot = from.plot;
    to.plot2 = from.plot2;
    to.alias1 = from.alias1;
    to.alias2 = from.alias2;
    to.corners[0] = from.corners[0];
    to.corners[1] = from.corners[1];
    return true;
}

// Compares addresses and never reads through `object`, so it can be asked about a pointer whose
// object may have been deleted since.
bool at_Holds(const CANDoc& doc, const PlotObject* object) {
    return object && std::any_of(doc.Objects.begin(), doc.Objects.end(),
                                 [&](const std::unique_ptr<PlotObject>& o) { return o.get() == object; });
}

// The defaults new plot texts take: the circuit's, or the program's for a
// plot of no circuit.
const ObjectDefaults* at_Defaults(CANDoc& doc) {
    if (const CCTDoc* circuit = doc.Circuit()) return &circuit->defaultObject;
    return &Prefs().objectDefaults;
}

// The font of a text the user chose becomes the default of the next one, and
// where the defaults carry the border and fill to texts, those too.
void at_KeepAsDefaults(CANDoc& doc, const GridTextValues& values) {
    // Without a circuit nothing is kept: the program's preferences that at_Defaults falls back on
    // are only read here, not changed by a single text.
    CCTDoc* circuit = doc.Circuit();
    if (!circuit) return;
    ObjectDefaults* defaults = &circuit->defaultObject;
    defaults->font = values.font;
    if (defaults->applyBorderToText) {
        defaults->style.color = static_cast<uint8_t>(values.borderColor);
        defaults->style.width = values.borderWeight;
    }
    if (defaults->applyFillToText) defaults->style.fillColor = static_cast<uint8_t>(values.fillColor);
}

// Only DrawArea is filled in; the frame's other members keep their initial values.
PlotObjectFrame at_Frame(CAPView& view) {
    PlotObjectFrame frame;
    view.GetDrawArea(nullptr, &frame.DrawArea);
    return frame;
}

}  // namespace

// The page holds references to the values and the curve, so both must live as long as the page
// does.
CAnalysisTextPage::CAnalysisTextPage(CANDoc& doc, GridTextValues& values, int& curve, int underPosition)
    : doc_(doc), values_(values), curve_(curve), under_(underPosition) {
    SetDescription(at_TextPage());
}

// The list holds the curves of one plot group, so a curve's index is not its place in the list,
// and the item data has to be searched. With curves 1 and 3 listed, curve 3 is item 1. A curve
// that is not listed selects the first item, and an empty list is left alone.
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
    // The anchor decides which plot group is listed: the text's own curve, or else the one under
    // its point. With curve_ -1 and under_ 2, the group of curve 2 is listed, but Absolute is
    // checked and the list stays disabled until Relative is chosen.
    const int anchor = curve_ >= 0 && curve_ < count ? curve_ : under_;
    CheckRadio(anatext::Absolute, anatext::Relative, curve_ >= 0 ? anatext::Relative : anatext::Absolute);
    if (at_HasGroups(doc_) && anchor >= 0 && anchor < count) {
        const int group = doc_.Curves[static_cast<size_t>(anchor)].PlotNumber;
        for (int i = 0; i < count; ++i) {
            const PlotCurve& c = doc_.Curves[static_cast<size_t>(i)];
            if (c.PlotNumber != group) continue;
            // The curve's index goes along as item data; SelectCurve and OnOK find the curve by
            // it, not by the expression shown.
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
    // By the Windows convention, false says that the dialog has set the focus itself.
    return false;
}

void CAnalysisTextPage::OnControl(int id, platform::Notify what) {
    if (id == anatext::Absolute && GetCheck(anatext::Absolute)) {
        // Only the controls change here. curve_ keeps its value until OnOK, so going to Absolute
        // and back to Relative selects the text's first curve again.
        SetSel(anatext::Curve, -1);
        EnableControl(anatext::Curve, false);
    } else if (id == anatext::Relative && GetCheck(anatext::Relative) && at_HasGroups(doc_)) {
        EnableControl(anatext::Curve, true);
        // When no curve is known, 0 is looked up instead of -1; if curve 0 is not in the list,
        // SelectCurve takes the first item.
        SelectCurve(curve_ >= 0 ? curve_ : std::max(under_, 0));
    }
    CPropertyPage2::OnControl(id, what);
}

void CAnalysisTextPage::OnOK() {
    values_.text = TrimTrailingLineBreaks(GetText(anatext::TextEdit));
    const int sel = GetSel(anatext::Curve);
    // Relative counts only with a curve selected in the list; otherwise the text goes on the
    // window, as with Absolute.
    if (GetCheck(anatext::Relative) && sel >= 0)
        curve_ = static_cast<int>(GetItemData(anatext::Curve, sel));
    else
        curve_ = -1;
}

// The parameter is called textCurve so that `curve` in the initializer list means the member. The
// text page keeps a reference to it, and a reference to the parameter would dangle once the
// constructor returns. `values` and `curve` are also declared before the pages, so they exist when
// the pages bind to them.
CAnalysisTextSheet::CAnalysisTextSheet(CANDoc& doc, int textCurve, int underPosition, platform::Window* parent)
    : CPropertySheet2("Analysis Text", &at_position, parent, &at_page),
      curve(textCurve),
      doc_(doc),
      text_(doc, values, curve, underPosition),
      colors_(values),
      orientation_(values) {
    AddPage(&text_);
    AddPage(&colors_);
    AddPage(&orientation_);
    // Resets the shared page number, so a page left open in an earlier sheet does not carry over
    // to this one.
    at_page = 0;
    // A new text has no object yet that Apply could change; Edit shows the button again.
    ShowApplyButton(false);
}

CAnalysisTextSheet::~CAnalysisTextSheet() = default;

void CAnalysisTextSheet::Edit(CMDIView& view, const platform::Rect& drawArea, PlotObject& object) {
    view_ = &view;
    drawArea_ = drawArea;
    edited_ = &object;
    original_ = std::make_unique<PlotObject>();
    // If the copy fails there is no original, and RestoreEdited then does nothing instead of
    // putting back half a state.
    if (!at_CopyText(*original_, object)) original_.reset();
    PlotObjectFrame frame;
    frame.DrawArea = drawArea;
    // The place is held as a window point while the sheet is open. ApplyChange converts it back
    // for whatever curve is chosen, so the text stays where it is on the screen when it moves to
    // another curve.
    point_ = PlotPointToScreen(doc_.Curves, frame, object.plot, object.corners[0], object.corners[1]);
    // An index past the document's curves counts as no curve.
    curve = object.plot >= 0 && object.plot < doc_.CurveCount() ? object.plot : -1;
    values.font = object.font;
    values.borderWeight = object.style.width;
    values.borderColor = object.style.color;
    values.fillColor = object.style.fillColor;
    values.text.clear();
    // The reverse of at_StoredText: each 0xFE byte becomes the CR LF that the edit control shows
    // as a line break. A null text leaves the value empty.
    for (const char* c = object.text; c && *c; ++c)
        values.text += *c == '\xFE' ? std::string("\r\n") : std::string(1, *c);
    ShowApplyButton(true);
}

void CAnalysisTextSheet::ApplyChange() {
    if (!edited_ || !view_ || !at_Holds(doc_, edited_)) return;
    // Cleared before the attempt, so there is one try per sheet: a second Apply, or OK after
    // Apply, joins the first undo step, and the held copy stays the text as it was before the
    // first change.
    if (undoPending_) {
        undoPending_ = false;
        auto held = std::make_unique<PlotObject>();
        auto* keeper = dynamic_cast<TextChangeUndo*>(&doc_);
        // The copy is made before PushUndo, so a failed copy does not leave an undo entry with
        // nothing to bring back.
        if (keeper && at_CopyText(*held, *edited_) && !doc_.undoSuspended &&
            doc_.PushUndo(kUndoPlotTextChange, "Text change") && doc_.currentUndo) {
            TextChangeStep& step = keeper->TextChange();
            // The entry's address is what RunTextUndoStep later compares to tell whether the held
            // values belong to the entry being undone.
            step.Entry = doc_.currentUndo;
            step.Object = edited_;
            step.Held = std::move(held);
        }
    }
    const std::string text = at_StoredText(values.text);
    // An emptied text keeps what it said: an empty one could not be seen or clicked again.
    if (!text.empty()) SetString(&edited_->text, text.c_str());
    edited_->font = values.font;
    edited_->style.width = values.borderWeight;
    edited_->style.color = static_cast<uint8_t>(values.borderColor);
    edited_->style.fillColor = static_cast<uint8_t>(values.fillColor);
    // The index is checked again because it is used below to read Curves.
    const int chosen = curve >= 0 && curve < doc_.CurveCount() ? curve : -1;
    PlotObjectFrame frame;
    frame.DrawArea = drawArea_;
    edited_->plot = edited_->plot2 = chosen;
    edited_->alias1 = edited_->alias2 = chosen >= 0 ? doc_.Curves[static_cast<size_t>(chosen)].CurveId : -1;
    // The same window point gives different numbers for each curve's scales, so both coordinates
    // are worked out anew after the curve is set.
    edited_->corners[0] = ScreenToPlot(doc_.Curves, frame, chosen, point_.x, kAxisX);
    edited_->corners[1] = ScreenToPlot(doc_.Curves, frame, chosen, point_.y, kAxisY);
    doc_.SetModifiedFlag(true);
    view_->Invalidate();
}

void CAnalysisTextSheet::ApplyAllPages() {
    // The base class goes first, since ApplyChange reads what the pages' OnOK puts into `values`
    // and `curve`.
    CPropertySheet2::ApplyAllPages();
    // In a sheet for a new text Edit was not called, so there is nothing to apply to.
    if (!edited_) return;
    ApplyChange();
    applied_ = true;
}

void CAnalysisTextSheet::RestoreEdited() {
    // The object is looked up again, as the pointer alone does not show that the document still
    // has it.
    if (!edited_ || !original_ || !at_Holds(doc_, edited_)) return;
    at_CopyText(*edited_, *original_);
    if (view_) view_->Invalidate();
}

// Swaps instead of copying one way, so the same call serves Undo and Redo. After "A" became "B",
// "A" is held; Undo shows "A" and holds "B", and Redo shows "B" and holds "A".
bool RunTextUndoStep(CANDoc& doc, UndoEntry& entry) {
    auto* keeper = dynamic_cast<TextChangeUndo*>(&doc);
    if (!keeper) return false;
    TextChangeStep& step = keeper->TextChange();
    if (&entry != step.Entry || !step.Held || !at_Holds(doc, step.Object)) return false;
    // The step keeps a pointer to const, but the object was just found among the document's own,
    // which are not const.
    auto* object = const_cast<PlotObject*>(step.Object);
    auto now = std::make_unique<PlotObject>();
    // The present state is copied aside first. If either copy fails, the object and the held
    // values both stay as they were, and the step can be tried again.
    if (!at_CopyText(*now, *object) || !at_CopyText(*object, *step.Held)) return false;
    step.Held = std::move(now);
    doc.SetModifiedFlag(true);
    if (doc.mainView) doc.mainView->Invalidate();
    return true;
}

namespace {

// The topmost drawn object of the document under a window point, or null.
PlotObject* at_ObjectAt(CDrawContext& dc, CANDoc& doc, const PlotObjectFrame& frame, platform::Point p) {
    const int count = std::min(doc.PlottedCount, doc.CurveCount());
    // The last drawn lies on top; selected ones are drawn last of all.
    PlotObject* found = nullptr;
    for (const std::unique_ptr<PlotObject>& o : doc.Objects) {
        // Objects without a positive type and hidden ones cannot be hit.
        if (!o || o->type <= 0 || (o->style.spare & kPlotObjectHidden)) continue;
        // An object on no curve passes only with an alias of 0 or -1, the two values that
        // AddAnalysisText and ApplyChange write for a text on the window.
        if (o->plot >= count || (o->plot < 0 && o->alias1 != 0 && o->alias1 != -1)) continue;
        if (o->plot >= 0 && !doc.Curves[static_cast<size_t>(o->plot)].IsShown()) continue;
        if (!HitTestPlotObject(dc, doc.Curves, frame, *o, p)) continue;
        // A later hit replaces an earlier one, except that an unselected object does not replace a
        // selected one. If A is selected and B, later in the list, is not, A stays the result; a
        // selected C after them would replace it.
        if (!found || (o->style.spare & kPlotObjectSelected) || !(found->style.spare & kPlotObjectSelected))
            found = o.get();
    }
    return found;
}

// `hit` becomes the only selected object (none when null): whether the selection changed.
bool at_SelectOnly(CANDoc& doc, const PlotObject* hit) {
    bool changed = false;
    for (const std::unique_ptr<PlotObject>& o : doc.Objects) {
        if (!o) continue;
        // Only the selected bit is touched and the others, such as the hidden bit, stay. Comparing
        // before and after means that a click on the object already selected alone reports no
        // change and causes no repaint.
        const uint8_t before = o->style.spare;
        if (o.get() == hit)
            o->style.spare |= kPlotObjectSelected;
        else
            o->style.spare &= static_cast<uint8_t>(~kPlotObjectSelected);
        changed = changed || o->style.spare != before;
    }
    return changed;
}

}  // namespace

PlotObject* PlotObjectAt(CAPView& view, platform::Point p) {
    CAPDoc* doc = view.PlotDocument();
    if (!doc || !view.DrawsObjects()) return nullptr;
    // The hit test needs a drawing context, and a tiny image off the screen supplies one without
    // touching the window. Image, surface and context are declared in this order so that each is
    // destroyed before the one it draws on.
    platform::Image scratch(4, 4);
    auto surface = platform::CreateImageSurface(scratch);
    if (!surface) return nullptr;
    CDrawContext dc(surface.get());
    return at_ObjectAt(dc, *doc, MakePlotObjectFrame(view, dc), p);
}

PlotObject* PlotObjectAt(CANDoc& doc, const platform::Rect& drawArea, platform::Point p) {
    platform::Image scratch(4, 4);
    auto surface = platform::CreateImageSurface(scratch);
    if (!surface) return nullptr;
    CDrawContext dc(surface.get());
    PlotObjectFrame frame;
    frame.DrawArea = drawArea;
    return at_ObjectAt(dc, doc, frame, p);
}

bool SelectPlotObjectAt(CAPView& view, platform::Point p) {
    CAPDoc* doc = view.PlotDocument();
    if (!doc) return false;
    // Where the view draws no objects the hit is null, so the click clears the selection.
    const bool changed = at_SelectOnly(*doc, PlotObjectAt(view, p));
    if (changed) view.Invalidate();
    return changed;
}

bool SelectPlotObjectAt(CANDoc& doc, const platform::Rect& drawArea, platform::Point p) {
    return at_SelectOnly(doc, PlotObjectAt(doc, drawArea, p));
}

PlotObject* SelectedPlotObject(CAPDoc& doc) {
    // Searched from the back, so of several selected objects the last in the list is returned.
    // Hidden ones do not count, by the same test as in DeleteSelectedPlotObject, which therefore
    // finds at least one object to take out.
    for (auto it = doc.Objects.rbegin(); it != doc.Objects.rend(); ++it)
        if (*it && ((*it)->style.spare & kPlotObjectSelected) && !((*it)->style.spare & kPlotObjectHidden))
            return it->get();
    return nullptr;
}

bool DeleteSelectedPlotObject(CAPView& view) {
    CAPDoc* doc = view.PlotDocument();
    if (!doc || !SelectedPlotObject(*doc)) return false;
    // Every selected object goes (a box selects several); Undo puts them
    // back as the undo of an added object takes it away.
    const bool undoable = BeginObjectUndoStep(*doc, "Delete");
    // Owns the objects taken out; without an undo step they are destroyed when the function
    // returns.
    std::vector<std::unique_ptr<PlotObject>> gone;
    for (auto it = doc->Objects.begin(); it != doc->Objects.end();) {
        if (*it && ((*it)->style.spare & kPlotObjectSelected) && !((*it)->style.spare & kPlotObjectHidden)) {
            (*it)->style.spare &= static_cast<uint8_t>(~kPlotObjectSelected);
            // The selected bit is already cleared, so Undo brings the object back unselected.
            gone.push_back(std::move(*it));
            // erase returns the next element, so the iterator moves on only in the other branch.
            it = doc->Objects.erase(it);
        } else {
            ++it;
        }
    }
    if (undoable) {
        doc->TagUndoEntry = doc->currentUndo;
        doc->TagUndoObjects.clear();
        // The plain pointers are collected before the move below, which empties `gone` and hands
        // the objects themselves to the document.
        for (const std::unique_ptr<PlotObject>& o : gone) doc->TagUndoObjects.push_back(o.get());
        doc->TagUndoHeld = std::move(gone);
    }
    doc->SetModifiedFlag(true);
    view.Invalidate();
    return true;
}

int EditAnalysisText(CAPView& view, PlotObject& object) {
    CAPDoc* doc = view.PlotDocument();
    if (!doc) return platform::dlgid::Cancel;
    return EditAnalysisText(*doc, view, at_Frame(view).DrawArea, object);
}

int EditAnalysisText(CANDoc& doc, CMDIView& view, const platform::Rect& drawArea, PlotObject& object) {
    // Anything but a text that this document holds counts as cancelled, and no sheet opens.
    if (object.type != kObjText || !at_Holds(doc, &object)) return platform::dlgid::Cancel;
    PlotObjectFrame frame;
    frame.DrawArea = drawArea;
    const platform::Point at =
        PlotPointToScreen(doc.Curves, frame, object.plot, object.corners[0], object.corners[1]);
    // The curve under the text's own point is passed as well, so a text on the window has a plot
    // group to offer for Relative.
    CAnalysisTextSheet sheet(doc, object.plot, doc.CurveAtPoint(at.x, at.y), &view);
    sheet.Edit(view, drawArea, object);
    const int result = sheet.DoModal();
    // The defaults for later texts change only on OK. Cancel restores the text only if Apply had
    // already changed it.
    if (result == platform::dlgid::Ok) {
        sheet.ApplyChange();
        at_KeepAsDefaults(doc, sheet.values);
    }
    else if (sheet.Applied())
        sheet.RestoreEdited();
    return result;
}

PlotObject* AddAnalysisText(CAPView& view, platform::Point p) {
    CAPDoc* found = view.PlotDocument();
    if (!found) return nullptr;
    platform::Rect area;
    view.GetDrawArea(nullptr, &area);
    return AddAnalysisText(*found, view, area, p);
}

PlotObject* AddAnalysisText(CANDoc& doc, CMDIView& view, const platform::Rect& drawArea, platform::Point p) {
    // Both casts are null for a window of no curves; the text is then added without an undo step
    // and the view is simply repainted.
    auto* plot = dynamic_cast<CAPDoc*>(&doc);
    auto* plotView = dynamic_cast<CAPView*>(&view);
    const int under = doc.CurveAtPoint(p.x, p.y);
    // The curve under the click is passed both as the text's curve and as the one under it, so a
    // click over a curve starts as Relative on that curve, and one elsewhere as Absolute.
    CAnalysisTextSheet sheet(doc, under, under, &view);
    // A new text starts from the circuit's defaults of plot texts.
    const ObjectDefaults* defaults = at_Defaults(doc);
    sheet.values.font = defaults->font;
    if (defaults->applyBorderToText) {
        sheet.values.borderColor = defaults->style.color;
        // With a default border width of 0 the new text still gets width 1, so the border that the
        // defaults ask for shows.
        sheet.values.borderWeight = std::max<uint8_t>(defaults->style.width, 1);
    }
    if (defaults->applyFillToText) sheet.values.fillColor = defaults->style.fillColor;
    const int result = sheet.DoModal();
    PlotObject* object = nullptr;
    const std::string text = at_StoredText(sheet.values.text);
    if (result == platform::dlgid::Ok && !text.empty()) {
        const int curve = sheet.curve >= 0 && sheet.curve < doc.CurveCount() ? sheet.curve : -1;
        // The undo step begins before the object joins the document; && keeps it from being
        // started for a window of no curves.
        const bool undoable = plot && plotView && BeginObjectUndoStep(*plot, "Add Text");
        object = doc.NewGraphicObject();
        if (object && !SetString(&object->text, text.c_str())) {
            // NewGraphicObject has already appended the object to Objects, so one that could not
            // take its text is removed again from the end.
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
            frame.DrawArea = drawArea;
            object->corners[0] = ScreenToPlot(doc.Curves, frame, curve, p.x, kAxisX);
            object->corners[1] = ScreenToPlot(doc.Curves, frame, curve, p.y, kAxisY);
            at_KeepAsDefaults(doc, sheet.values);
            if (plot && plotView) {
                FinishAddedObject(*plot, *plotView, object, undoable);
            } else {
                doc.SetModifiedFlag(true);
                view.Invalidate();
            }
        }
    }
    // The preference to go back to Select mode after each new object.
    if (Prefs().selectMode) view.SetMode(viewcmd::ModeSelect);
    return object;
}
