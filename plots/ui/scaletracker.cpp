/*
 * Turns the plot view's mouse events into zoom-box, pan and cursor drags. ScaleTrackerMouseDown
 * starts a drag and captures the mouse, ScaleTrackerMouseMove moves the band or pans, and both
 * ScaleTrackerMouseUp and ScaleTrackerCancel finish through st_End. The band is an inverted
 * overlay mark that is toggled on and off, so Band must keep the exact rectangle shown until it
 * has been taken away.
 */
#include "plots/ui/scaletracker.h"

#include <algorithm>

#include "plots/ui/anview.h"
#include "plots/apdoc.h"
#include "plots/ui/apview.h"
#include "plots/ui/plotcursorview.h"
#include "plots/ui/zoom.h"

namespace {

// Orders the corners, so a drag may run in any direction: (50, 20) and (10, 80) give left 10, top
// 20, right 50, bottom 80.
platform::Rect st_Band(platform::Point a, platform::Point b) {
    return platform::Rect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

platform::OverlayMark st_BandMark(const platform::Rect& r) {
    platform::OverlayMark m;
    m.shape = platform::OverlayMark::Shape::Rectangle;
    m.points = {platform::Point{r.left, r.top}, platform::Point{r.right, r.bottom}};
    m.invert = true;
    return m;
}

// The band is taken away only while the overlay still holds it.
void st_HideBand(CAPView& view, ScaleDragState& drag) {
    if (!drag.BandShown) return;
    drag.BandShown = false;
    const platform::OverlayMark band = st_BandMark(drag.Band);
    const std::vector<platform::OverlayMark>& marks = view.Overlay().Marks();
    if (std::find(marks.begin(), marks.end(), band) != marks.end()) view.Overlay().Toggle(band);
}

void st_ShowBand(CAPView& view, ScaleDragState& drag, platform::Point to) {
    // The old band goes first because st_HideBand rebuilds its mark from drag.Band, which the next
    // line overwrites.
    st_HideBand(view, drag);
    drag.Band = st_Band(drag.Start, to);
    if (drag.Band.IsEmpty()) return;
    drag.BandShown = view.Overlay().Toggle(st_BandMark(drag.Band));
}

void st_End(CAPView& view, ScaleDragState& drag) {
    st_HideBand(view, drag);
    // Active is cleared before the capture is released. Should the release lead back to
    // ScaleTrackerCancel, that call finds no drag and does nothing.
    drag.Active = ScaleDragState::None;
    drag.Curve = -1;
    view.rightDrag = 0;
    if (view.HasCapture()) view.ReleaseCapture();
}

}  // namespace

std::vector<platform::OverlayMark> ScaleTrackerMarks(const ScaleDragState& drag) {
    if (!drag.BandShown) return {};
    return {st_BandMark(drag.Band)};
}

bool ScaleTrackerMouseDown(CAPView& view, ScaleDragState& drag, platform::MouseButton button, platform::Point p,
                           unsigned /*keyFlags*/) {
    CAPDoc* doc = view.PlotDocument();
    if (!doc || doc->PlottedCount == 0 || drag.Active != ScaleDragState::None) return false;
    const int curve = doc->CurveAtPoint(p.x, p.y);
    if (button == platform::MouseButton::Left && doc->modeCommand == kCmdModeScale) {
        // Stored even when no curve was hit, so a click beside the curves leaves -1 here.
        doc->ScaleCurve = curve;
        if (curve < 0) return false;
        drag.Active = ScaleDragState::ZoomBox;
        drag.Curve = curve;
    } else if (button == platform::MouseButton::Right) {
        // A right drag over no curve has nothing to move; the undo entry is
        // made only for a drag that can change the ranges.
        if (curve < 0) return false;
        SaveScaleUndo(*doc);
        drag.Active = ScaleDragState::Pan;
        view.rightDrag = 1;
    } else {
        return false;
    }
    drag.Start = drag.Last = p;
    drag.BandShown = false;
    view.SetCapture();
    return true;
}

bool ScaleTrackerMouseMove(CAPView& view, ScaleDragState& drag, platform::Point p, unsigned keyFlags) {
    CAPDoc* doc = view.PlotDocument();
    if (!doc) return false;
    switch (drag.Active) {
    case ScaleDragState::ZoomBox:
        if (p != drag.Last) st_ShowBand(view, drag, p);
        drag.Last = p;
        return true;
    case ScaleDragState::Pan:
        if ((keyFlags & platform::MouseRight) && p != drag.Last) {
            // Pans by the step since the last point, so Last has to advance with each call: a
            // mouse going from x 100 to 104 to 110 pans by 4 and then by 6.
            PlotViewPan(view, drag.Last, p);
            drag.Last = p;
        }
        return true;
    case ScaleDragState::None: break;
    }
    // In Cursor mode the cursor of the held button follows the mouse.
    if (doc->modeCommand == kCmdModeCursor && (keyFlags & (platform::MouseLeft | platform::MouseRight))) {
        const platform::MouseButton button =
            (keyFlags & platform::MouseLeft) ? platform::MouseButton::Left : platform::MouseButton::Right;
        return PlotViewCursorClick(view, button, p, keyFlags);
    }
    return false;
}

bool ScaleTrackerMouseUp(CAPView& view, ScaleDragState& drag, platform::MouseButton button, platform::Point p,
                         unsigned /*keyFlags*/) {
    CAPDoc* doc = view.PlotDocument();
    if (!doc) {
        ScaleTrackerCancel(view, drag);
        return false;
    }
    if (drag.Active == ScaleDragState::ZoomBox && button == platform::MouseButton::Left) {
        // Copied out because st_End resets drag.Curve to -1. The count test below covers curves
        // that went away during the drag.
        const int curve = drag.Curve;
        const platform::Point start = drag.Start;
        st_End(view, drag);
        doc->LastButtonUp[0] = p.x;
        doc->LastButtonUp[1] = p.y;
        if (curve < doc->CurveCount()) PlotViewZoomToRect(view, curve, start, p);
        return true;
    }
    if (drag.Active == ScaleDragState::Pan && button == platform::MouseButton::Right) {
        // The button can come up at a point no move event reported; this adds the remaining step.
        if (p != drag.Last) PlotViewPan(view, drag.Last, p);
        st_End(view, drag);
        return true;
    }
    return false;
}

void ScaleTrackerCancel(CAPView& view, ScaleDragState& drag) {
    if (drag.Active != ScaleDragState::None) st_End(view, drag);
}
