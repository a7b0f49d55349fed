/*
 * Turns the keys, commands, clicks, wheel turns and drags of a plot view into operations on its
 * document, then brings the screen in line. Cursor moves go through ViewCursorPlacer, which lets
 * the document place the cursor and then touches only the overlay and the readout rows. Range
 * changes end in pc_RangesChanged, which repaints the whole view. ShowCursorOverlay works out the
 * wanted marks afresh and toggles only the differences, so it can be called after any change.
 * Zooms save the scales for undo before they change them.
 */
#include "plots/ui/plotcursorview.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include "core/preferences.h"
#include "document/cfanalysis.h"
#include "platform/image.h"
#include "plots/ui/anview.h"
#include "plots/apdoc.h"
#include "plots/ui/apview.h"
#include "plots/ui/cursordisplay.h"
#include "plots/docranges.h"
#include "plots/g2ddoc.h"
#include "plots/ui/tagcommands.h"
#include "plots/ui/zoom.h"
#include "shell/ui/app.h"
#include "shell/drawcontext.h"

namespace {

CAPDoc* pc_Doc(CAPView& view) { return view.PlotDocument(); }

bool pc_CursorMode(const CAPDoc& doc) { return doc.modeCommand == kCmdModeCursor; }

// A document that is not a CG2DDoc gets default-constructed switches, so callers need not ask
// which kind they hold.
ScaleSwitches pc_Switches(CAPDoc& doc) {
    if (auto* g2d = dynamic_cast<CG2DDoc*>(&doc)) return ScaleSwitchesOf(*g2d);
    return ScaleSwitches{};
}

// The range test leans on the numeric order of the command ids: a new id between
// kCursorNextInterpolated and kCursorGlobalLow counts as a cursor function at once, one outside
// that span must be named here.
bool pc_IsCursorFunction(int id) {
    return id == kCursorNextDataPoint || (id >= kCursorNextInterpolated && id <= kCursorGlobalLow) ||
           id == kCursorTop || id == kCursorBottom;
}

// After a range change: the groups repaint, and with Keep X Scales the Same
// the groups sharing the X expression follow.
void pc_RangesChanged(CAPView& view, CAPDoc& doc, const std::vector<int>& changed, const ScaleSwitches& switches) {
    if (changed.empty()) return;
    // Only the first changed curve is handed on as the one to follow. The alignment comes before
    // the invalidation, so one repaint covers the groups that follow as well.
    if (switches.KeepXScalesSame) AlignXScales(doc, changed.front());
    view.DiscardTrackerBackgrounds();
    view.Invalidate();
}

// The stored point of a complex-plane curve nearest to a device point; -1 none.
int pc_NearestPoint(CAPDoc& doc, int curve, platform::Point p) {
    // The curve index must be valid; the caller checks it. PointIndex is the last index, not a
    // count, so a curve with PointIndex -1 skips the loop and yields -1.
    const PlotCurve& c = doc.Curves[static_cast<size_t>(curve)];
    int best = -1;
    double bestDistance = std::numeric_limits<double>::max();
    for (int i = 0; i <= c.PointIndex; ++i) {
        const double dx = c.ToDeviceInt(kAxisX, doc.GetValue(CursorColumn(c, kAxisX), i)) - p.x;
        const double dy = c.ToDeviceInt(kAxisY, doc.GetValue(CursorColumn(c, kAxisY), i)) - p.y;
        // Squared distances are enough to compare: an offset of (3, 4) gives 25 and beats (0, 6)
        // with 36. The test below is strict, so of equally near points the first one stays.
        const double d = dx * dx + dy * dy;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

}  // namespace

const platform::AcceleratorTable& PlotCursorKeys() {
    using namespace platform;
    // Built on the first call and kept, so the returned reference stays valid for callers.
    static const AcceleratorTable table{
        {key::Left, ModNone, 760},
        {key::Right, ModNone, 761},
        {key::Up, ModNone, 762},
        {key::Down, ModNone, 763},
        {key::Left, ModShift, 764},
        {key::Right, ModShift, 765},
        {key::Up, ModShift, 766},
        {key::Down, ModShift, 767},
        {key::Left, ModCtrl, kCmdScrollLeft},
        {key::Right, ModCtrl, kCmdScrollRight},
        {key::Up, ModCtrl, kCmdScrollUp},
        {key::Down, ModCtrl, kCmdScrollDown},
        {key::Home, ModAlt, kCursorTop},
        {key::End, ModAlt, kCursorBottom},
        {key::Tab, ModNone, kCmdNextCurve},
        {key::Tab, ModShift, kCmdPreviousCurve},
        {key::Letter('L'), ModCtrl, kCmdTagLeftCursor},
        {key::Letter('R'), ModCtrl, kCmdTagRightCursor},
        {key::Letter('H'), ModCtrl | ModShift, kCmdTagHorizontal},
        {key::Letter('V'), ModCtrl | ModShift, kCmdTagVertical},
        {key::Letter('X'), ModCtrl | ModShift, 17182},  // Go to X...
        {key::Letter('Y'), ModCtrl | ModShift, 17183},  // Go to Y...
        {key::Function(6), ModNone, kCmdAutoScale},
        {key::Home, ModCtrl, kCmdRestoreLimitScales},
        {key::Letter('C'), ModCtrl | ModShift, kCmdTrackerCursor},
        {key::Letter('I'), ModCtrl, kCmdTrackerIntercept},
        {key::Letter('M'), ModCtrl, kCmdTrackerMouse},
    };
    return table;
}

platform::AcceleratorTable PlotViewKeys() {
    // A copy, so that adding the other tables' keys leaves the shared cursor table as it was.
    platform::AcceleratorTable keys = PlotCursorKeys();
    for (int id : {504, 519, 514})
        if (const platform::AcceleratorTable* table = GetAcceleratorTable(id))
            for (const platform::Accelerator& a : table->Entries()) keys.Add(a.key, a.modifiers, a.command);
    // The view base's Select (Ctrl+E) and Text (Ctrl+T) modes.
    if (const platform::AcceleratorTable* table = GetAcceleratorTable(510))
        for (const platform::Accelerator& a : table->Entries())
            if (a.command == viewcmd::ModeSelect || a.command == kCmdModeText) keys.Add(a.key, a.modifiers, a.command);
    return keys;
}

int ViewCursorPlacer::Place(int curve, int cursor, int point, std::optional<double> x) {
    CAPDoc* doc = view_.PlotDocument();
    if (!doc) return -1;
    // A negative result means that the cursor was not placed; it is passed on with the active
    // cursor and the screen left as they were. The overlay is updated only after the move, because
    // it reads the new position from the document.
    const int result = doc->MoveCursor(curve, cursor, point, x);
    if (result < 0) return result;
    doc->ActiveCursor = cursor;
    ShowCursorOverlay(view_);
    // The readouts in the legend rows show the new values; the plot stays.
    for (const DeviceRect& r : ReadoutRows(*doc, curve, Prefs().alignCursors != 0, doc->Layout.LineHeight)) {
        const platform::Rect dirty{r.left, r.top, r.right, r.bottom};
        view_.Invalidate(&dirty);
    }
    return result;
}

namespace {

// The cursor marks of every plot group and the tracker boxes, as the document
// and its settings ask; `measure` measures the trackers' texts.
std::vector<platform::OverlayMark> pc_CursorDisplayMarks(CAPDoc& doc, bool raster, const TrackerLook& look,
                                                         platform::DrawSurface& measure) {
    std::vector<platform::OverlayMark> marks;
    // Outside Cursor mode the list is empty, tracker boxes included. ShowCursorOverlay then takes
    // away the cursor marks it still finds on the screen.
    if (!pc_CursorMode(doc)) return marks;
    CursorMarkOptions options;
    options.RasterDisplay = raster;
    const PlotWindowSettings* settings = PlotSettingsOf(&doc);
    if (settings) options.HorizontalCursor = settings->horizontalCursor != 0;
    // PlottedCount may exceed the curves present; the smaller number keeps the index within the
    // array.
    for (int i = 0; i < std::min(doc.PlottedCount, doc.CurveCount()); ++i) {
        const PlotCurve& c = doc.Curves[static_cast<size_t>(i)];
        // The curve with IndexInPlot 0 stands for its whole group. Three curves in one plot with
        // indices 0, 1 and 2 thus give one call of CursorMarks, not three sets of marks on top of
        // each other.
        if (c.IndexInPlot != 0 || c.PlotNumber == 0 || !c.HasPoint()) continue;
        std::vector<platform::OverlayMark> group = CursorMarks(doc, i, options);
        marks.insert(marks.end(), group.begin(), group.end());
    }
    // Without settings there are no tracker boxes, and the horizontal cursor keeps the default of
    // its options.
    if (settings) {
        TrackerOptions trackers;
        trackers.Cursor = settings->trackerCursor != 0;
        trackers.Intercept = settings->trackerIntercept != 0;
        trackers.Look = look;
        std::vector<platform::OverlayMark> boxes = TrackerMarks(doc, trackers, measure);
        marks.insert(marks.end(), boxes.begin(), boxes.end());
    }
    return marks;
}

}  // namespace

void DrawCursorsOnPaper(CAPView& view, CDrawContext& dc) {
    CAPDoc* doc = pc_Doc(view);
    if (!doc || !dc.surface) return;
    std::vector<platform::OverlayMark> marks = pc_CursorDisplayMarks(
        *doc, dc.technology == platform::kTechRasterDisplay, view.TrackerLookFor(dc), *dc.surface);
    // Lines and text boxes are drawn by different functions. The boxes come last, so that no
    // cursor line runs across their text.
    std::vector<platform::OverlayMark> lines, boxes;
    for (platform::OverlayMark& m : marks)
        (m.shape == platform::OverlayMark::Shape::TextBox ? boxes : lines).push_back(std::move(m));
    DrawCursorMarks(dc, lines, dc.GetColorValue(0));
    DrawTrackerMarks(dc, boxes);
}

void ShowCursorOverlay(CAPView& view) {
    CAPDoc* doc = pc_Doc(view);
    std::vector<platform::OverlayMark> marks;
    if (doc) {
        // Texts measure alike on every surface of the screen's resolution.
        platform::Image scratch(1, 1);
        // The surface draws into the scratch image, so it is declared after it and destroyed
        // before it.
        std::unique_ptr<platform::DrawSurface> measure = platform::CreateImageSurface(scratch);
        marks = pc_CursorDisplayMarks(*doc, true, view.Trackers, *measure);
    }
    // A rubber band being dragged stays.
    const std::vector<platform::OverlayMark> band = ScaleTrackerMarks(view.ScaleDrag());
    // The bands must be part of the wanted list: whatever is shown but not wanted is toggled off
    // below, so a band left out here would vanish in the middle of its drag.
    marks.insert(marks.end(), band.begin(), band.end());
    const std::vector<platform::OverlayMark> tagBand = TagTrackerMarks(view.TagDrag());
    marks.insert(marks.end(), tagBand.begin(), tagBand.end());
    const std::vector<platform::OverlayMark> figureBand = PlotDragMarks(view.PlotDrag());
    marks.insert(marks.end(), figureBand.begin(), figureBand.end());
    platform::OverlayLayer& overlay = view.Overlay();
    // This comparison also looks at the order. Equal marks in another order get past it, but then
    // neither loop finds anything to toggle.
    if (overlay.Marks() == marks) return;
    // Only the marks that differ come and go.
    const std::vector<platform::OverlayMark> shown = overlay.Marks();
    // With A and B shown and B and C wanted, this loop toggles A off, the next toggles C on, and B
    // is never touched. Both loops test against a copy of the shown marks, since each toggle
    // changes the overlay's own list.
    for (const platform::OverlayMark& m : shown)
        if (std::find(marks.begin(), marks.end(), m) == marks.end()) overlay.Toggle(m);
    for (const platform::OverlayMark& m : marks)
        if (std::find(shown.begin(), shown.end(), m) == shown.end()) overlay.Toggle(m);
}

// True means that the command belongs here, even when it had no effect. False comes back only
// without a document or for an id that no branch knows.
bool HandlePlotViewCommand(CAPView& view, int id) {
    CAPDoc* doc = pc_Doc(view);
    if (!doc) return false;
    ViewCursorPlacer placer(view);
    int direction = 0, cursor = 0;
    if (CursorKeyCommand(id, &direction, &cursor)) {
        // Outside Cursor mode the arrows are still taken, but they move nothing.
        if (pc_CursorMode(*doc)) CursorKey(*doc, placer, direction, cursor);
        return true;
    }
    if (pc_IsCursorFunction(id)) {
        // Choosing a cursor function enters Cursor mode by itself. The mode is read again
        // afterwards because the switch can be refused.
        if (!pc_CursorMode(*doc)) view.SetMode(kCmdModeCursor);
        if (!pc_CursorMode(*doc)) return true;  // no data to put cursors on
        ChooseCursorFunction(*doc, placer, id);
        return true;
    }
    const ScaleSwitches switches = pc_Switches(*doc);
    switch (id) {
    case kCmdZoomIn:
    case kCmdZoomOut:
        view.DiscardTrackerBackgrounds();
        // Saved before the zoom, which is the last moment when the old ranges are still in the
        // document.
        SaveScaleUndo(*doc);
        pc_RangesChanged(view, *doc, ZoomPlotGroup(*doc, doc->CurrentCurve, id == kCmdZoomIn, switches), switches);
        return true;
    case kCmdScrollLeft:
    case kCmdScrollRight:
    case kCmdScrollUp:
    case kCmdScrollDown:
        pc_RangesChanged(view, *doc, ScrollPlotGroup(*doc, doc->CurrentCurve, id, switches), switches);
        return true;
    case kCmdRestoreLimitScales:
        if (RestoreLimitScales(*doc)) {
            view.DiscardTrackerBackgrounds();
            view.Invalidate();
        }
        return true;
    case kCmdNormalizeAtCursor:
    case kCmdNormalizeAtMinimum:
    case kCmdNormalizeAtMaximum:
        if (NormalizeByCommand(*doc, placer, id)) {
            view.DiscardTrackerBackgrounds();
            view.Invalidate();
        }
        return true;
    case kCmdNextCurve:
    case kCmdPreviousCurve: {
        const int next = NeighbourCurve(*doc, id == kCmdNextCurve);
        // A negative index or the same curve again leaves the view alone, without a repaint.
        if (next >= 0 && next != doc->CurrentCurve) {
            doc->CurrentCurve = next;
            ShowCursorOverlay(view);
            view.Invalidate();  // the legends show the new current curve in bold
        }
        return true;
    }
    case kCmdAutoScale:
        // There are three cases. A CG2DDoc with an analysis kind is auto-scaled as a whole, one
        // whose kind is -1 is left alone, and any other document fits its current group. The
        // second type test is what keeps a CG2DDoc of kind -1 out of the last case.
        if (auto* g2d = dynamic_cast<CG2DDoc*>(doc); g2d && doc->AnalysisKind != -1) {
            AutoScaleDocumentNow(*g2d, true);
            doc->FreeRunTables();
            view.Invalidate();
        } else if (!dynamic_cast<CG2DDoc*>(doc) && doc->FitCurrentGroup()) {
            doc->FreeRunTables();
            view.DiscardTrackerBackgrounds();
            view.Invalidate();
        }
        return true;
    case kCmdAlignCursors: {
        Prefs().alignCursors = !Prefs().alignCursors;
        int groups = 0;
        // The highest plot number serves as the number of groups: plot numbers 1, 2, 2 give 2, and
        // the cursors are aligned; 1, 1, 1 give 1, and there is nothing to align. Switching the
        // preference off leaves the cursors where they stand.
        for (const PlotCurve& c : doc->Curves) groups = std::max(groups, c.PlotNumber);
        if (Prefs().alignCursors && groups > 1) AlignAllCursors(*doc, placer);
        return true;
    }
    default: return false;
    }
}

bool UpdatePlotViewCommand(CAPView& view, platform::CommandState& state) {
    CAPDoc* doc = pc_Doc(view);
    const int id = state.Id();
    if (!doc) return false;
    if (pc_IsCursorFunction(id)) {
        state.Enable(doc->HasData());
        state.Check(doc->CursorFunction == id);
        return true;
    }
    if (id == kCmdAutoScale || id == kCmdRestoreLimitScales) {
        state.Enable(doc->HasData());
        return true;
    }
    if (id == kCmdAlignCursors) {
        state.Enable(true);
        state.Check(Prefs().alignCursors != 0);
        return true;
    }
    if (id == kCmdNormalizeAtCursor || id == kCmdNormalizeAtMinimum || id == kCmdNormalizeAtMaximum) {
        // The range tests come before the access to the curve, since CurrentCurve may lie outside
        // the array. The check mark below repeats `ok` for the same reason.
        const bool ok = doc->HasData() && doc->CurrentCurve >= 0 && doc->CurrentCurve < doc->CurveCount() &&
                        !doc->Curves[static_cast<size_t>(doc->CurrentCurve)].IsDigital;
        state.Enable(ok && (id != kCmdNormalizeAtCursor || pc_CursorMode(*doc)));
        state.Check(ok && doc->Curves[static_cast<size_t>(doc->CurrentCurve)].NormalizeCommand == id);
        return true;
    }
    return false;
}

// The cursor is 0 for the left button, and also for the right one while the left is held; the
// right button alone gives 1. A click that hits no curve, or a group other than the current
// curve's, returns false and is left to the caller.
bool PlotViewCursorClick(CAPView& view, platform::MouseButton button, platform::Point p, unsigned mouseFlags) {
    CAPDoc* doc = pc_Doc(view);
    if (!doc || !pc_CursorMode(*doc) || button == platform::MouseButton::Middle) return false;
    const int curve = doc->CurrentCurve;
    if (curve < 0 || curve >= doc->CurveCount() || doc->CurveAtPoint(p.x, p.y) != curve) return false;
    // Both buttons move the left cursor.
    const int cursor = button == platform::MouseButton::Left || (mouseFlags & platform::MouseLeft) ? 0 : 1;
    const PlotCurve& c = doc->Curves[static_cast<size_t>(curve)];
    ViewCursorPlacer placer(view);
    // On a complex-plane curve an X value does not single out a point, so the stored point nearest
    // to the click is taken and no X is passed.
    if (c.PlotType != kPlotRectangular) {
        const int point = pc_NearestPoint(*doc, curve, p);
        return point >= 0 && placer.Place(curve, cursor, point, std::nullopt) >= 0;
    }
    const double x = c.FromDevice(kAxisX, p.x);
    const int slot = kSlotX;
    return MoveCursorToValue(*doc, placer, curve, x, cursor, slot, c.CursorOffset[cursor], c.CursorRun[cursor]);
}

bool PlotViewWheel(CAPView& view, int delta, unsigned mouseFlags) {
    if (!(mouseFlags & platform::MouseControl)) return false;
    // A delta of zero or more zooms out.
    return HandlePlotViewCommand(view, delta < 0 ? kCmdZoomIn : kCmdZoomOut);
}

bool PlotViewZoomToRect(CAPView& view, int curve, platform::Point corner1, platform::Point corner2) {
    CAPDoc* doc = pc_Doc(view);
    if (!doc || curve < 0 || curve >= doc->CurveCount()) return false;
    if (corner1 == corner2) return false;
    const DeviceRect& r = doc->Curves[static_cast<size_t>(curve)].PlotRect;
    // Only the second corner is limited: with a plot from 50 to 300, a release at 340 counts as
    // 300. The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // does not allow.
    corner2.x = std::clamp(corner2.x, r.left, std::max(r.left, r.right));
    corner2.y = std::clamp(corner2.y, r.top, std::max(r.top, r.bottom));
    std::vector<CornerValues> corners;
    // Curves of one group can have scales of their own, so each gets its own pair of corner
    // values, in the order of PlotGroupCurves.
    for (int i : PlotGroupCurves(*doc, curve)) {
        const PlotCurve& c = doc->Curves[static_cast<size_t>(i)];
        CornerValues v;
        v.First[kAxisX] = c.FromDevice(kAxisX, corner1.x);
        v.First[kAxisY] = c.FromDevice(kAxisY, corner1.y);
        v.Second[kAxisX] = c.FromDevice(kAxisX, corner2.x);
        v.Second[kAxisY] = c.FromDevice(kAxisY, corner2.y);
        corners.push_back(v);
    }
    view.DiscardTrackerBackgrounds();
    // All returns for unusable input lie above, so a click without a drag saves no scales for
    // undo.
    SaveScaleUndo(*doc);
    const ScaleSwitches switches = pc_Switches(*doc);
    const std::vector<int> changed = ZoomGroupToValues(*doc, curve, corners, switches);
    pc_RangesChanged(view, *doc, changed, switches);
    return !changed.empty();
}

bool PlotViewPan(CAPView& view, platform::Point from, platform::Point to) {
    CAPDoc* doc = pc_Doc(view);
    if (!doc || from == to) return false;
    const int curve = doc->CurveAtPoint(from.x, from.y);
    if (curve < 0 || doc->Curves[static_cast<size_t>(curve)].PlotType != kPlotRectangular) return false;
    std::vector<CornerValues> values;
    // Both points are turned into values before any range changes, since FromDevice depends on the
    // present scale. A drag from where X reads 10 to where it reads 12 gives the pair 10 and 12.
    for (int i : PlotGroupCurves(*doc, curve)) {
        const PlotCurve& c = doc->Curves[static_cast<size_t>(i)];
        CornerValues v;
        v.First[kAxisX] = c.FromDevice(kAxisX, from.x);
        v.First[kAxisY] = c.FromDevice(kAxisY, from.y);
        v.Second[kAxisX] = c.FromDevice(kAxisX, to.x);
        v.Second[kAxisY] = c.FromDevice(kAxisY, to.y);
        values.push_back(v);
    }
    const ScaleSwitches switches = pc_Switches(*doc);
    // The group moved is the one under `from`, whichever curve is current. The result is true even
    // if no range changed in the end.
    pc_RangesChanged(view, *doc, PanGroupByValues(*doc, curve, values, switches), switches);
    return true;
}
