// The mouse cursor of the schematic, which tells the mode (one cursor per
// mode, per probed quantity, the split bars, the pan drag, the wait of a probe
// run), and the optional cross-hair through the grid point under the mouse.
//
// The cross-hair is an overlay mark of the view's window: the window paints
// it over its contents after every paint, so painting, scrolling and dialogs
// never leave traces; the view only has to take it off while it hides it and
// put it back where the mouse is.
#pragma once

#include "platform/types.h"
#include "platform/window.h"

class CCirView;

// The program's cursor resources, and the system cursors by their ids.
constexpr int kCursorSelect = 1903;
constexpr int kCursorComponent = 1902;
constexpr int kCursorText = 1901;
constexpr int kCursorWire = 1905;
constexpr int kCursorPan = 1906;
constexpr int kCursorHelp = 30977;
constexpr int kCursorSystemArrow = 32512;
constexpr int kCursorSystemWait = 32514;
constexpr int kCursorSystemSizeAll = 32646;
constexpr int kCursorSystemSizeWE = 32644;
constexpr int kCursorSystemSizeNS = 32645;
constexpr int kCursorHidden = 0;  // no cursor (the component ghost shows instead)
constexpr int kCursorLeaveAlone = -1;

// The cursor of a schematic mode (command id); kCursorHidden in Component mode
// while the ghost takes the cursor's place.
int ModeCursorId(int mode, bool ghostReplacesCursor);
// The cursor of a probed quantity's letter; 0 for letters without one.
int ProbeCursorId(char letter);

// What the cursor rule looks at.
struct CursorSituation {
    int waitCount = 0;           // the application's wait cursors
    bool probeRunInProgress = false;
    int splitBar = 0;            // 0 none, 1 the crossing, 2 vertical bar, 3 horizontal bar
    int probeCursor = 0;         // ProbeCursorId of an active probe, 0 none
    bool analysisActive = false;
    bool inPane = false;
    bool shiftOrCtrl = false;    // held (and no drag going on)
    int mode = 0;
    bool ghostReplacesCursor = false;
};
// The cursor to show, or kCursorLeaveAlone while wait cursors are up.
int ChooseSchematicCursor(const CursorSituation& s);
// The window-layer shape that shows a cursor id.
platform::CursorShape CursorShapeOf(int id);
// Chooses and sets the cursor of the view at a view point.
void UpdateSchematicCursor(CCirView& view, platform::Point viewPoint, unsigned keyFlags);

// ---- the cross-hair ------------------------------------------------------------------------------

// One view's cross-hair: on the screen (its two lines stored) or not.
struct CrossHairState {
    int hideCount = 0;
    bool shown = false;
    platform::Rect pane;    // view pixels
    platform::Point point;  // view pixels
};
// The two lines of a cross-hair through a point of a pane.
void CrossHairLines(const platform::Rect& pane, platform::Point p, platform::Point line[4]);
// Draws the cross-hair through a point (erasing the one shown first); nothing
// while hidden. EraseCrossHair takes it off.
void DrawCrossHair(platform::Window& window, CrossHairState& state, const platform::Rect& pane, platform::Point p);
void EraseCrossHair(platform::Window& window, CrossHairState& state);
// Hiding around dialogs and moves: counted; the last end lets the next mouse
// move draw it again.
void BeginCrossHairHide(platform::Window& window, CrossHairState& state);
void EndCrossHairHide(CrossHairState& state);
// Every mouse move over a schematic view with the cross-hair switched on: the
// cross-hair moves to the grid point nearest the mouse in the pane under it.
void TrackCrossHair(CCirView& view, CrossHairState& state, platform::Point viewPoint);
