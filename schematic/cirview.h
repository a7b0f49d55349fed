// The schematic window of a circuit document: up to four panes, each showing
// one page of the circuit with its own page tabs, scroll bars, zoom and
// scroll origin. The view keeps little of its own: the pane layout, the page
// of each pane, every page's zoom and origin per pane and the display
// switches live in the document and are saved with it.
#pragma once

#include <cstdint>

#include "document/cirdoc.h"
#include "document/ctdoc.h"
#include "platform/menu.h"
#include "schematic/attrdlg_inplace.h"
#include "schematic/cursors.h"
#include "schematic/pagedraw.h"
#include "schematic/schfind.h"

class cv_PaneScrollBar;

// Commands of the view.
namespace schcmd {
constexpr int RemoveSplits = 17501;
constexpr int SplitVertical = 17503;
constexpr int ZoomIn = 17504;
constexpr int ZoomOut = 17505;
constexpr int SplitHorizontal = 17507;
constexpr int ScrollHome = 17632;   // Ctrl+Home
constexpr int ScrollEnd = 17633;    // Ctrl+End
constexpr int LineLeft = 17634;     // Ctrl+Left
constexpr int LineRight = 17635;    // Ctrl+Right
constexpr int LineUp = 17636;       // Ctrl+Up
constexpr int LineDown = 17637;     // Ctrl+Down
constexpr int PreviousPage = 17638;  // Ctrl+PgUp
constexpr int NextPage = 17639;      // Ctrl+PgDn
constexpr int PageUp = 17640;
constexpr int PageDown = 17641;
constexpr int PageLeft = 17642;   // Alt+PgUp
constexpr int PageRight = 17643;  // Alt+PgDn
constexpr int ToggleDrawingText = 17669;  // Ctrl+G
constexpr int OpenSelected = 17644;       // Enter
// Modes (Options > Mode).
constexpr int ModeSelect = 17561;     // Ctrl+E
constexpr int ModeComponent = 17562;  // Ctrl+D
constexpr int ModeText = 17563;       // Ctrl+T
constexpr int ModeWire = 17564;       // Ctrl+W
constexpr int ModeWireD = 17565;
constexpr int ModeFlag = 17579;
constexpr int ModeInfo = 17580;     // Ctrl+I
constexpr int ModeHelp = 17567;     // Ctrl+H
constexpr int ModePicture = 17587;
constexpr int ModePathsToEnd = 17584;
constexpr int ModePathsPointToPoint = 17585;
// Edit > Box and the other editing commands.
constexpr int StepBox = 17207;
constexpr int MirrorBox = 17208;
constexpr int RotateBox = 17209;  // Ctrl+R
constexpr int FlipX = 17210;
constexpr int FlipY = 17211;
constexpr int ClearCutWire = 17215;  // Ctrl+Del
constexpr int Rubberbanding = 19710;  // Ctrl+Shift+R
constexpr int Space = 17672;
constexpr int MoveText = 17670;  // Ctrl+B
// Edit > Change: renumbering the parts, moving .DEFINE symbols away from node
// names, and putting node labels and value boxes back at their anchors.
constexpr int RenameComponents = 17454;
constexpr int RenameDefines = 17455;
constexpr int ResetNodePositions = 17456;
constexpr int GridButton = 17420;  // the tool bar's Grid button: its pop-up of grid types
}  // namespace schcmd

class CCirView : public CCTView {
public:
    CCirView();
    ~CCirView() override;

    CCirDoc* GetCirDoc() const;
    SchematicDrawState& DrawState() { return draw_; }

    // ---- panes
    // The pane's rectangle in view pixels; empty when the pane is not shown.
    platform::Rect GetPaneRect(int pane) const;
    bool IsPaneVisible(int pane) const;
    int PaneFromPoint(platform::Point p) const;
    // The document's active pane when shown, else the first shown pane; -1 none.
    int ActivePane() const;
    // Whether a shown pane shows the page.
    bool IsPageVisible(int page) const;
    // The split positions as they read (clamped to the client area).
    int GetSplitX() const;
    int GetSplitY() const;
    void SetSplitX(int x);
    void SetSplitY(int y);

    // ---- coordinates of a pane (pane pixels, grid units)
    platform::Point PaneToCircuit(int pane, platform::Point p) const;
    platform::Point CircuitToPane(int pane, platform::Point g) const;
    double PaneZoom(int pane) const;
    platform::Point PaneOrigin(int pane) const;

    // ---- painting and scrolling
    // Draws one pane's page into a drawing context; false when nothing was drawn.
    bool DrawPane(CDrawContext& dc, int pane, const platform::Rect& update);
    void Redraw(uint32_t flags) override;
    // The select box (grid units) in the active pane's pixels.
    platform::Rect SelectBoxInView() const override;
    void SetCaptureDrawing(bool on) override;
    void RepaintPane(int pane);
    // Scrolls a pane to an origin (clamped to the scroll range; -1 keeps a
    // coordinate); true when the pane moved.
    bool ScrollPaneTo(int x, int y, int pane);
    // Timer kDragScrollTimer: while a drag is out of its pane, the pane
    // scrolls one step toward the mouse and the drag follows.
    void OnTimer(int id) override;
    void UpdatePaneScrollBars(int pane);
    platform::Point CenterOriginOn(platform::Point grid, int pane) const;
    void CenterPaneOn(platform::Point grid, int pane);
    // In every shown pane that shows the page, the point is centred.
    void ScrollPageToPoint(int page, platform::Point grid);
    // Windows > Zoom-In (17504) and Zoom-Out (17505) of the active pane.
    void Zoom(int command);
    // A scroll bar of a pane was used.
    void OnPaneScroll(int pane, bool vertical, platform::ScrollCode code, int thumb);
    // Places every pane's tab strip and scroll bars, and the editors of the
    // text pages the panes show.
    void LayoutPaneBars();

    // ---- splits
    void SplitHorizontal();
    void SplitVertical();
    void RemoveSplits();
    // Splits the window across and shows the page in the lower pane, which
    // takes the given share of the height; the upper pane keeps the
    // schematic. Nothing when a visible pane shows the page already.
    void ShowPageInLowerPane(int page, double share);
    void ToggleDrawingText();

    // ---- parts
    // The Attribute dialog of a component (none for Ground and Jumper: 0);
    // on OK the circuit takes the change and the view is redrawn. 1 OK, 2
    // cancelled.
    int EditComponentAttributes(SchematicObject* component);
    // Enter: opens the one selected component.
    void OpenSelectedObject();
    // Whether the component ghost shows in a pane now.
    bool GhostShown() const { return ghostPane_ >= 0; }
    // The cross-hair taken off around a drag or a dialog (counted), and let
    // back: the next mouse move draws it again.
    void HideCrossHair();
    void ShowCrossHair();
    // Takes the cross-hair off the screen now (a dialog is about to cover
    // it); the next mouse move draws it again.
    void EraseCrossHairLines();

    // The edit box over an opened attribute text.
    CInPlaceEdit& InPlaceEdit() { return inPlace_; }

    void KeyDown(int key, int repeat, unsigned flags) override;
    // The hover readout of the point under the mouse (schematic/hover.h).
    bool DescribeUnderMouse() override;
    bool OnCommand(int id) override;
    bool OnUpdateCommand(platform::CommandState& state) override;
    // Go to Flag's arrow lists the flags, Grid's the grid types.
    int OnToolDropDown(int command, platform::Point screen) override;
    // The grid types as a pop-up at `screen`, the one shown checked; the one
    // chosen (0: none).
    int ShowGridMenu(platform::Point screen);
    // File > Print: the checked pages at once, else the Print Preview to choose them.
    void Print() override;
    // F10: the circuit's Properties sheet.
    void ShowProperties() override;
    void UpdateShowProperties(platform::CommandState& state) override { state.Enable(GetCirDoc() != nullptr); }
    // Where Find goes on from in this circuit.
    FindCursors& Finding() { return findCursors_; }

    // ---- editing (schematic/mouse.cpp, schematic/viewcmds.cpp)
    // The grid point and the circuit point (circuit units) under a view point of a pane.
    platform::Point GridPointAt(int pane, platform::Point p) const;
    platform::Point CircuitPointAt(int pane, platform::Point p) const;
    // After an edit: rewiring and numbering when due, then a repaint.
    void AfterEdit();
    // Edit > Cut, Copy, Paste, Clear and Select All of the schematic.
    void Cut(int flag) override;
    void Copy() override;
    void Paste() override;
    void Clear() override;
    void SelectAll() override;
    void SetMode(int command) override;
    // The grid point of the last left press in the active pane (where Paste puts things).
    platform::Point insertionPoint{2, 2};

protected:
    void OnCreate() override;
    void OnDestroy() override;
    void OnMouseDown(platform::MouseButton button, platform::Point p, unsigned keyFlags) override;
    void OnMouseMove(platform::Point p, unsigned keyFlags) override;
    void OnMouseUp(platform::MouseButton button, platform::Point p, unsigned keyFlags) override;
    void OnDoubleClick(platform::MouseButton button, platform::Point p, unsigned keyFlags) override;
    void OnCaptureLost() override;
    void OnPaint(platform::DrawSurface& surface, const platform::Rect& update) override;
    void OnDraw(platform::DrawSurface& surface) override;
    void OnSize(int width, int height) override;
    void OnWheel(int delta, platform::Point p, unsigned keyFlags) override;
    // The active pane's text page takes the keys, or the view its schematic's.
    void OnSetFocus() override;

private:
    // Editing (schematic/mouse.cpp).
    void BeginModeAction(int pane, platform::Point p, unsigned keyFlags);
    void SelectAtPress(int pane, platform::Point p, unsigned keyFlags);
    // A click in the path modes: a digital part opens the path analysis from
    // it, or (point to point) is remembered until the second part.
    void ClickPathPart(platform::Point p, bool pointToPoint);
    void StartSelectDrag(int pane, platform::Point p, unsigned keyFlags);
    // A press in a drawing mode: the figure's band follows the mouse; its
    // release adds the figure in the circuit's graphic object style.
    void StartFigureDrag(int pane, platform::Point grid, int kind);
    void AddDrawnFigure(int pane, const platform::Rect& grid);
    void EndDrag(platform::Point p, unsigned keyFlags);
    // One scroll step of the pane toward a view point outside it; false when
    // the point is inside (or nothing scrolled).
    bool AutoScrollDuringDrag(platform::Point p, int pane);
    void OpenObject(SchematicObject* object, platform::Point grid);
    // Moves the run value's box or node label being dragged to a circuit point.
    void DragValueTo(platform::Point circuit);
    // The component ghost: in Component mode with "Component Cursor" on, the
    // part to place follows the mouse before the press. Tracking moves it to
    // the grid point under a view point (or takes it away when it may not
    // show); the paint of its pane draws it.
    void TrackComponentGhost(platform::Point p, unsigned keyFlags);
    void EraseComponentGhost();
    void DrawComponentGhost(CDrawContext& dc, int pane);
    // The ghost's part at its place; false when there is nothing to show.
    bool MakeGhostPart(SchematicObject& part) const;
    bool OnEditCommand(int id);
    // Move Text: the focused text page's selection to grid texts at the
    // insertion point, or the selected grid texts to the end of the text page.
    void MoveText();
    // Options > View: a display switch, Border, Title or a grid type
    // (choosing the grid that shows sets No Grid). False for other ids.
    bool ApplyViewCommand(int id);
    bool OnUpdateEditCommand(platform::CommandState& state);

    int BarSize() const;
    void InvalidatePane(int pane);
    void AfterSplitChange();
    void ShowAdjacentPage(int step);
    void ScrollActive(int dx, int dy);

    SchematicDrawState draw_;
    FindCursors findCursors_;
    CInPlaceEdit inPlace_;
    platform::Rect update_;
    platform::AcceleratorTable keys_;
    cv_PaneScrollBar* hbars_[kMaxPanes] = {};
    cv_PaneScrollBar* vbars_[kMaxPanes] = {};
    // The drag of the mouse: the pane of the press, whether a select press
    // waits for the first move, the object under it, the part being placed
    // and the box being dragged.
    int dragPane_ = -1;
    bool pendingSelect_ = false;
    bool pressHit_ = false;
    bool pressShift_ = false;
    platform::Point lastPoint_;
    SchematicObject* placing_ = nullptr;
    platform::Rect boxTrack_;
    int drawingKind_ = 0;  // the figure being drawn
    // A run value's box (an item index) or a node label (1-based) being dragged.
    int valueDrag_ = -1;
    int labelDrag_ = 0;
    platform::Point valueGrab_;  // from the mouse to the dragged box's place
    platform::Point valueStart_;  // the dragged value's offset before the drag
    CrossHairState crossHair_;
    // The ghost's pane (-1: none on the screen), grid point and the view
    // pixels it covers.
    int ghostPane_ = -1;
    platform::Point ghostPoint_;
    platform::Rect ghostRect_;
};

class CCirFrame : public CCTFrame {
public:
    CCirFrame() : CCTFrame(kDocCircuit) {}
};

// Circuit documents open in the schematic view, and the view answers the
// document's questions about its panes.
void InstallSchematicViewer();
