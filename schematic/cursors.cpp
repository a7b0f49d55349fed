/*
 * Turns the situation of the mouse over a schematic view into one cursor, and keeps an optional
 * cross-hair on the grid. The cursor takes two steps: a rule picks an id by priority, then the id
 * is mapped to a shape the window can show. The cross-hair is drawn and erased by the same
 * toggling of two overlay lines, so CrossHairState has to record exactly what is on the screen.
 * Hiding is counted in that state, and nothing is drawn until the count is back at zero.
 */
#include "schematic/cursors.h"

#include "document/cirdoc.h"
#include "schematic/cirview.h"

int ModeCursorId(int mode, bool ghostReplacesCursor) {
    switch (mode) {
    case 17561: return kCursorSelect;
    case 17562: return ghostReplacesCursor ? kCursorHidden : kCursorComponent;
    case 17563: return kCursorText;
    case 17564: return kCursorWire;
    case 17565: return 1910;
    case 17567: return kCursorHelp;
    case 17568: return 1916;
    case 17569: return 1914;
    case 17570: return 1917;
    case 17571: return 1913;
    case 17572: return 1915;
    case 17573:
    case 17574:
    case 17575:
    case 17581:
    case 17582:
    case 17583:
    case 17587:
    case 17588: return 1908;
    case 17578: return 1918;
    case 17579: return 1912;
    case 17580: return 1907;
    case 17450: return 1904;
    default: return kCursorSystemArrow;
    }
}

int ProbeCursorId(char letter) {
    switch (letter) {
    case 'B': return 1928;
    case 'C': return 1925;
    case 'E': return 1922;
    case 'H': return 1929;
    case 'I': return 1920;
    case 'L': return 1927;
    case 'P': return 1923;
    case 'Q': return 1924;
    case 'R': return 1921;
    case 'V': return 1919;
    case 'X': return 1926;
    default: return 0;
    }
}

// The first match wins: wait cursors, a probe run, a split bar, an active probe, then the mode.
// Shift or Ctrl gives the select cursor whatever the mode, but only inside a pane with no analysis
// active.
int ChooseSchematicCursor(const CursorSituation& s) {
    if (s.waitCount > 0) return kCursorLeaveAlone;
    if (s.probeRunInProgress) return kCursorSystemWait;
    switch (s.splitBar) {
    case 1: return kCursorSystemSizeAll;
    case 2: return kCursorSystemSizeWE;
    case 3: return kCursorSystemSizeNS;
    default: break;
    }
    if (s.probeCursor) return s.probeCursor;
    if (!s.analysisActive && s.inPane) return s.shiftOrCtrl ? kCursorSelect : ModeCursorId(s.mode, s.ghostReplacesCursor);
    return kCursorSystemArrow;
}

// kCursorLeaveAlone would come out as an arrow here, so a caller has to test for it first, as
// UpdateSchematicCursor does.
platform::CursorShape CursorShapeOf(int id) {
    using platform::CursorShape;
    switch (id) {
    case kCursorHidden: return CursorShape::Blank;
    case kCursorSystemWait: return CursorShape::Wait;
    case kCursorSystemSizeAll: return CursorShape::SizeAll;
    case kCursorSystemSizeWE: return CursorShape::SizeWE;
    case kCursorSystemSizeNS: return CursorShape::SizeNS;
    case kCursorText: return CursorShape::IBeam;
    case kCursorPan: return CursorShape::Hand;
    case kCursorHelp: return CursorShape::UpArrow;
    case kCursorSystemArrow:
    case kCursorSelect: return CursorShape::Arrow;
    default:
        // Drawing tools and probes point with a cross.
        return id >= 1901 && id <= 1929 ? CursorShape::Cross : CursorShape::Arrow;
    }
}

void UpdateSchematicCursor(CCirView& view, platform::Point viewPoint, unsigned keyFlags) {
    CCirDoc* doc = view.GetCirDoc();
    CursorSituation s;
    s.inPane = view.PaneFromPoint(viewPoint) >= 0;
    s.shiftOrCtrl = (keyFlags & (platform::MouseShift | platform::MouseControl)) != 0;
    s.analysisActive = view.DrawState().analysisActive;
    s.mode = doc ? doc->modeCommand : 0;
    const int id = ChooseSchematicCursor(s);
    if (id != kCursorLeaveAlone) view.SetCursorShape(CursorShapeOf(id));
}

// ---- the cross-hair ------------------------------------------------------------------------------

void CrossHairLines(const platform::Rect& pane, platform::Point p, platform::Point line[4]) {
    // The pane's right and bottom edges are exclusive: a pane from 0 to 400 gets a line ending at
    // 399.
    line[0] = platform::Point{pane.left, p.y};
    line[1] = platform::Point{pane.right - 1, p.y};
    line[2] = platform::Point{p.x, pane.top};
    line[3] = platform::Point{p.x, pane.bottom - 1};
}

void EraseCrossHair(platform::Window& window, CrossHairState& state) {
    // Toggling while nothing is shown would draw the lines, hence the test. The stored pane and
    // point are used because only the very same lines, toggled again, disappear.
    if (!state.shown) return;
    platform::Point line[4];
    CrossHairLines(state.pane, state.point, line);
    window.Overlay().ToggleLine(line[0], line[1]);
    window.Overlay().ToggleLine(line[2], line[3]);
    state.shown = false;
}

void DrawCrossHair(platform::Window& window, CrossHairState& state, const platform::Rect& pane, platform::Point p) {
    // Erasing before the tests means that a hidden state, an empty pane or a point outside it
    // leaves no old cross-hair behind.
    EraseCrossHair(window, state);
    if (state.hideCount > 0 || pane.IsEmpty()) return;
    if (p.x < pane.left || p.x >= pane.right || p.y < pane.top || p.y >= pane.bottom) return;
    platform::Point line[4];
    CrossHairLines(pane, p, line);
    window.Overlay().ToggleLine(line[0], line[1]);
    window.Overlay().ToggleLine(line[2], line[3]);
    state.shown = true;
    state.pane = pane;
    state.point = p;
}

void BeginCrossHairHide(platform::Window& window, CrossHairState& state) {
    // Only the outermost hide erases; two nested hides need two ends before drawing works again.
    if (state.hideCount++ == 0) EraseCrossHair(window, state);
}

void EndCrossHairHide(CrossHairState& state) {
    if (state.hideCount > 0) --state.hideCount;
}

void TrackCrossHair(CCirView& view, CrossHairState& state, platform::Point viewPoint) {
    CCirDoc* doc = view.GetCirDoc();
    const int pane = view.PaneFromPoint(viewPoint);
    if (!doc || !(doc->displayFlags & kShowCrossHair) || pane < 0 ||
        doc->PageKind(doc->paneCurrentPage[pane]) != kPageSchematic) {
        EraseCrossHair(view, state);
        return;
    }
    const platform::Rect r = view.GetPaneRect(pane);
    // Going to grid units and back snaps the point. Near an edge the snapped point can fall
    // outside the pane, and then DrawCrossHair shows nothing.
    const platform::Point grid = view.PaneToCircuit(pane, platform::Point{viewPoint.x - r.left, viewPoint.y - r.top});
    const platform::Point back = view.CircuitToPane(pane, grid);
    DrawCrossHair(view, state, r, platform::Point{r.left + back.x, r.top + back.y});
}
