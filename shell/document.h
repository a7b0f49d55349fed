// Documents, their views and child frames, and the list of open documents.
//
// Every window that shows a document is an MDI child frame (CMDIFrame) holding
// one view (CMDIView) of one document (CDoc). Each of the three carries the
// integer kind of its document. Documents are made by the template of their
// kind, get their window through CDoc::OpenFrame, which also puts them on the
// document list, and leave the list in CDoc::OnCloseDocument.
//
// Ownership: the frame and the view are deleted by the window layer after their
// windows are gone; a document deletes itself at the end of OnCloseDocument.
// Destroying the last window of a document (for instance when the main frame
// goes) closes the document. Code that reaches a document must test its main view
// for null: some documents never get a window.
//
// Commands go from the main frame to the active child's view, then to the
// view's document (platform/command.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/fontspec.h"
#include "core/pool.h"
#include "core/properties.h"
#include "core/runenv.h"
#include "platform/command.h"
#include "platform/frame.h"
#include "platform/menu.h"
#include "platform/types.h"
#include "platform/window.h"
#include "shell/drawcontext.h"
#include "shell/localtoolbar.h"

class CMDIFrame;
class CMDIView;

// ---- document kinds -------------------------------------------------------------

constexpr int kDocKindNone = -1;
constexpr int kDocCircuit = 1;
constexpr int kDocText = 2;
constexpr int kDocLibrary = 3;
constexpr int kDocModel = 4;         // names and file filters only; never a window
constexpr int kDocAnalysisPlot = 5;  // made with each circuit
constexpr int kDocMonteCarlo = 6;
constexpr int kDoc3DPlot = 7;
constexpr int kDocThumbnail = 8;
constexpr int kDocFilter = 9;
constexpr int kDocCurvePlot = 10;
constexpr int kDocWatch = 11;
constexpr int kDocPerformance = 12;
constexpr int kDocFFT = 13;

// True for the kinds CreateDocumentOfKind makes (1, 2, 3, 6, 7, 11, 12, 13).
bool IsCreatableDocumentKind(int kind);

// CDoc::flags bits.
constexpr uint32_t kDocFlagCircuitOrText = 0x80;
constexpr uint32_t kDocFlagPlotObjects = 0x100;  // views hold movable graphic objects over plots
constexpr uint32_t kDocFlagRightDrag = 0x400;    // plot documents that allow right-button dragging

// Commands every document view handles.
namespace viewcmd {
constexpr int FileClose = 57602;
constexpr int FileSave = 57603;
constexpr int FilePrint = 57607;
constexpr int FilePrintPreview = 57609;
constexpr int EditClear = 57632;
constexpr int EditCopy = 57634;
constexpr int EditCut = 57635;
constexpr int EditPaste = 57637;
constexpr int EditSelectAll = 57642;
constexpr int EditUndo = 57643;
constexpr int EditRedo = 57644;
constexpr int EditFind = 17213;          // Edit > Find... (Ctrl+F)
constexpr int EditFindAgainKey = 17216;  // F3: repeats the last find unless an analysis is active
constexpr int EditFindAgain = 17217;     // Edit > Repeat Last Find
constexpr int EditReplace = 17218;       // Edit > Replace...
constexpr int Properties = 15678;        // Edit > Change > Properties... (F10)
constexpr int ModeSelect = 17561;        // first of the mouse modes
constexpr int ModeLast = 17588;          // Polygon
constexpr int ModeGraphics = 17586;      // the drawing-shape pop-up of the Graphics button
constexpr int BringToFront = 17607;      // Edit > Bring to Front
constexpr int SendToBack = 17608;        // Edit > Send to Back
constexpr int CopyVisibleImage = 17206;  // the visible part of the window as an image
constexpr int CopyBoxImage = 17219;      // the part inside the select box as an image
}  // namespace viewcmd

constexpr size_t kPathNameSize = 260;

// ---- undo entries ------------------------------------------------------------------

// The base part of an undo entry (pool item type 41). Documents that keep more
// per entry extend the record and set the pool's item size and destroy callback.
constexpr int32_t kUndoEntryType = 41;
struct UndoEntry : PoolItem {
    PoolItem* object;  // the object a kind-7 entry concerns
    int32_t kind;
    int32_t selectBox[4];  // the document's select box (left, top, right, bottom) for kind-12 entries
    int32_t spare[2];
    char* label;  // heap text of the Undo and Redo menu entries
};
// Frees what the base part owns (the label).
void DestroyUndoEntry(PoolItem* item);

// ---- the document ------------------------------------------------------------------

class CDoc;

// Something outside the document that keeps a pointer to it (a modeless
// dialog): told once when the document goes, so that the pointer is dropped
// before it dangles. `intact` is true while the document closes and may still
// be used; false when it is being deleted without a close, when only the
// pointer may be dropped.
class DocumentCloseListener {
public:
    virtual void DocumentGoing(CDoc* document, bool intact) = 0;

protected:
    ~DocumentCloseListener() = default;
};

class CDoc : public platform::CommandTarget, public ListNode {
public:
    explicit CDoc(int kind = kDocKindNone);
    ~CDoc() override;

    // After the document, the commands the main frame's chain ends in (the
    // later layers' commands), so that they are reached with a window active.
    platform::CommandTarget* NextCommandTarget() override;

    // ---- the framework's document operations
    // Stores the title as the path name first, then shows it on the frame.
    virtual void SetTitle(const char* title);
    // Leaves the initial-circuit slot and the document list, takes the window
    // away and deletes the document (unless autoDelete is off). Runs once;
    // do not use the document afterwards.
    virtual void OnCloseDocument();
    virtual bool IsModified() const { return modified_; }
    virtual void SetModifiedFlag(bool modified = true) { modified_ = modified; }
    // The user changed the window's bar (its buttons on the Tool Bar page, or
    // its side). The window's file keeps the bar, so the base marks the
    // document changed; windows whose choices live in a record put them there.
    virtual void LocalToolBarChanged() { SetModifiedFlag(); }
    // Asked before the document's frame closes; false keeps it open.
    virtual bool CanCloseFrame(CMDIFrame* frame);
    // Asked for each document when all windows close: `answer` carries the
    // choice made for an earlier document (the save mode, 0 to ask) and
    // receives this one's; `changedCount` is the number of changed documents,
    // so that more than one offers Yes to All and No to All. 1 stops the close.
    // The base asks the single-window question.
    virtual int QueryClose(int* answer, int changedCount);

    // ---- own operations, in slot order (the base does nothing)
    // After an edit changed the objects (reorder, move, clear, paste).
    virtual void OnObjectsChanged() {}
    // 2 moves the selected objects to the front, 1 to the back.
    virtual void ReorderSelected(int /*where*/) {}
    // Number of selected objects of the kinds in the mask; the last one found.
    virtual int CountSelected(int /*kindMask*/, PoolItem** /*last*/) { return 0; }
    // Selects (1) or deselects (0) every object of the kinds in the mask.
    virtual int SelectObjects(int /*kindMask*/, int /*on*/) { return 0; }
    // ---- undo (see UndoRedo below)
    // Starts an entry of the kind with a menu label. A document that keeps a
    // history (and any document during demo playback) loses only the redo
    // tail, the entries after the current one; others empty the history first
    // (one step). The undo-suspended value while suspended; 0 without a main
    // view or when the entry or its label cannot be had; else nonzero.
    virtual int PushUndo(int kind, const char* label);
    // Whether earlier steps stay when a new one starts (circuits: yes).
    virtual bool KeepsUndoHistory() const { return false; }
    // A whole-document step (kind 12): the entry keeps the select box, and
    // documents with more state snapshot it.
    virtual void PushUndoWithSelection(const char* label);
    // Undo and redo of a kind-12 entry: the state held by the entry and the
    // document's are exchanged, so the same entry serves both ways.
    virtual void SwapUndoState();
    virtual void UndoObjectChange(PoolItem* /*object*/) {}
    virtual void BeginObjectChange(PoolItem* /*object*/, const char* /*label*/) {}
    // Runs the step of an entry (a swap); false when this document cannot
    // undo entries of that kind.
    virtual bool RunUndoStep(UndoEntry& entry);
    // Whether undo steps may run now (circuits refuse during an analysis).
    virtual bool UndoAllowed() const { return true; }
    // Drops the current entry, applying it first when asked; the entry before
    // it becomes current.
    void PopUndo(bool undoFirst);
    // Deletes the entries after the current one (every entry when none is
    // current): the steps Redo would take.
    void DropRedoTail();

    // ---- window
    // Asks the template of the document's kind for a frame and view, puts the
    // document on the list (once), makes the view its main view, sets the
    // title when one is given and sends the view its initial update. The
    // frame stays hidden. Null when no template, host or frame is there.
    CMDIView* OpenFrame(const char* title);
    CMDIView* MainView() const { return mainView; }
    // A view living in a window of its own rather than a child frame (a plot
    // inside a dialog) becomes the document's main view; it leaves again when
    // it is destroyed.
    void AttachEmbeddedView(CMDIView* view);
    CMDIFrame* MainFrameWindow() const;

    // ---- path name and select box
    // Copies the path name into `out` (at most size - 1 characters).
    void CopyPathName(char* out, size_t size) const;
    const char* PathName() const { return pathName; }
    void ClearBox() { selectBox = platform::Rect{-1, -1, -1, -1}; }

    // ---- undo memory
    // Empties the undo pool and forgets the current entry.
    void ClearUndo();
    // Trims the history for the allocator's release step: two entries or
    // fewer are all dropped; otherwise only the current entry (the first one
    // when none is current) is kept. Nothing while undo is suspended.
    void ReleaseUndoMemory();

    // ---- local tool bar
    // Takes the default buttons and side of the document's kind for a
    // screen of the width mask (ScreenWidthMask).
    void BuildLocalToolBar(int mask);
    // The same after dropping the bar's current list.
    void RebuildLocalToolBar(int mask);

    int Kind() const { return kind; }
    // The neighbours on the document list (null at the ends or when unlisted).
    CDoc* NextDocument() const;
    CDoc* PreviousDocument() const;
    bool IsClosing() const { return closing_; }

    void CloseFromList() override { OnCloseDocument(); }

    // ---- fields
    // Window styles from the item styles of the document's kind.
    FontSpec backgroundStyle;  // colour: the windows' background (64 at construction)
    FontSpec selectStyle;      // colour of selected objects (0 at construction)
    FontSpec textStyle;        // window text font of plot documents
    FontSpec selectBoxStyle;
    int32_t viewState[11] = {};
    CMDIView* mainView = nullptr;
    CToolBar2 localToolBar;
    int32_t kind = kDocKindNone;
    int32_t fileBacked = 0;                    // the close and save-all walks ask only these
    int32_t modeCommand = 0;                   // current mouse mode (viewcmd::ModeSelect ...)
    int32_t previousModeCommand = 0;           // last mode other than Select
    platform::Rect selectBox{-1, -1, -1, -1};  // document coordinates; left -1: no box
    uint32_t flags = 0;
    char pathName[kPathNameSize] = {};
    ObjectPool undoPool;
    UndoEntry* currentUndo = nullptr;
    int32_t undoSuspended = 0;  // no entry is started or dropped while set
    // Print layout: with fixedPageRect set the document draws into that page
    // rectangle instead of the window; either set makes drawing follow the
    // colour-output setting.
    void* fixedPage = nullptr;
    const platform::Rect* fixedPageRect = nullptr;
    // Printing several windows on one sheet: per analysis kind (transient,
    // AC, DC, distortion) whether this window prints, and where, as fractions
    // of the printable area (left, top, right, bottom; right 0 = not placed yet).
    int32_t printSelected[4] = {};
    double printPlacement[4][4] = {};
    // The circuit document this one depends on (analysis and dependent windows).
    CDoc* owner = nullptr;
    // Deleted by OnCloseDocument (the framework's rule for documents on the heap).
    bool autoDelete = true;

    // Listeners told when the document goes; each at most once.
    void AddCloseListener(DocumentCloseListener* listener);
    void RemoveCloseListener(DocumentCloseListener* listener);

private:
    friend class CMDIView;
    void TellCloseListeners(bool intact);
    std::vector<DocumentCloseListener*> closeListeners_;
    // Every view of the document (the main view among them); the document
    // closes when the last one goes.
    std::vector<CMDIView*> views_;
    bool modified_ = false;
    bool closing_ = false;
};

// ---- the view ------------------------------------------------------------------------

class CMDIView : public platform::Window {
public:
    explicit CMDIView(int kind = kDocKindNone);
    ~CMDIView() override;

    CDoc* GetDocument() const { return document_; }

    // ---- the framework's view operations
    // Once, after the view is the document's main view and the title is set.
    virtual void OnInitialUpdate() {}
    // Draws the document; the base draws nothing.
    virtual void OnDraw(platform::DrawSurface& /*surface*/) {}

    // ---- own operations, in slot order
    // Shows the frame maximized through its placement.
    virtual void MaximizeFrame();
    // Switches the mouse mode.
    virtual void SetMode(int command);
    // Repaints the parts the flag bits choose (defined by the derived views).
    virtual void Redraw(uint32_t /*flags*/) {}
    // Idle work: writes the status readout of what lies under the mouse (the
    // track pane and the message pane); false when the view gives none.
    virtual bool DescribeUnderMouse() { return false; }
    // Colour index of the background: the document's on a display or picture
    // without a fixed page, or when colour output is on; else white (15).
    virtual int GetBackgroundColor(CDrawContext* dc);
    // The object under a point.
    virtual PoolItem* HitTest(PoolItem** /*object*/, int* /*part*/, platform::Point /*point*/, int /*mode*/,
                              int* /*extra*/) {
        return nullptr;
    }
    virtual void Cut(int /*flag*/) {}
    virtual void Copy() {}
    virtual void Paste() {}
    virtual void Clear() {}
    virtual void SelectAll() {}
    virtual void ShowProperties() {}
    // The arrow part of a drop-down button of the local tool bar was pressed
    // (`screen`: where its menu opens). The command to send (the menu's
    // choice), 0 for none, -1 when the button has no menu. The base opens the
    // drawing-shape menu of Graphics.
    virtual int OnToolDropDown(int command, platform::Point screen);
    // A pop-up of the drawing modes on the document's local tool bar, in bar
    // order, at `screen`; the mode chosen (0: none, or no drawing mode).
    int ShowGraphicsMenu(platform::Point screen);
    // Enables the command's menu entry when the state is asked for a menu.
    virtual void UpdateShowProperties(platform::CommandState& state);
    // What Bring to Front and Send to Back move: the schematic's objects and
    // grid texts (3) outside analysis mode, the plot's graphic objects (4) in
    // it; 0 for nothing.
    int ReorderMask() const;
    // Every selected item of the mask to the front (or back) of what it is
    // drawn with, keeping their order, as one undo step; false when none is
    // selected.
    bool ReorderSelection(bool front);
    virtual void Print() {}
    // The picture of the visible client area, or with `box` of the part of it
    // inside the select box (the whole area when there is no box), as the
    // window paints itself at once without selection marks: windows over it
    // are not in the picture, and parts off the desktop's work area are left
    // out. False, with `out` unchanged, when there is nothing to take.
    bool CaptureBitmap(platform::Image& out, int box);
    // The same onto the clipboard as an image; a failing capture leaves the
    // clipboard as it was.
    void CopyBitmapToClipboard(int box);
    // The document's select box in view pixels; empty when there is none.
    virtual platform::Rect SelectBoxInView() const;
    // While on, paints leave out selection marks, handles and the select box.
    virtual void SetCaptureDrawing(bool /*on*/) {}
    // Draws the window's picture for a printout or a print preview into the
    // draw area (the document's fixed page rectangle when set); false for
    // windows that have no such picture.
    virtual bool DrawPrintout(CDrawContext& /*dc*/) { return false; }
    // Esc returns the view to Select mode.
    virtual void KeyDown(int key, int repeat, unsigned flags);

    // ---- what the document asks of its windows (the document itself links
    // nothing of the window layer: it reaches its windows only through these)
    // Shows the title on the view's frame.
    virtual void ShowFrameTitle(const char* title);
    // Takes the frame away with the view, or the view alone when it has no frame.
    virtual void DestroyWindow();
    // Where the document's command chain ends: the main frame's tail target.
    virtual platform::CommandTarget* MainFrameCommandTail();

    // Circuit views answer whether the page in their active pane is a text page.
    virtual bool ActivePaneShowsTextPage() const { return false; }
    // Whether the view is a view of a circuit or text document (the
    // documents' own view class, which says so).
    virtual bool IsCircuitView() const { return false; }
    // Repaints the whole view.
    virtual void RepaintView();
    // Gives the view the keyboard focus (a pending edit of a control it holds
    // is committed when the control loses it).
    virtual void FocusView();

    // ---- frame operations (virtual: documents ask them of their views)
    virtual void ActivateFrame();
    bool ShowFrame(int showCode);
    // 0 without a frame; 3 when an analysis run only let the frame fill the
    // client area; else whether the frame was visible before.
    int ShowFrameMaximized();
    // The frame's placement, or the active zoomed child's when that is another.
    virtual void GetFramePlacement(platform::Placement* out) const;
    virtual void ApplyFramePlacement(const platform::Placement& placement);
    bool IsOtherChildMaximized() const;
    // Posts a close request to the view's frame; a null view is allowed.
    static void PostCloseFrame(CMDIView* view);

    // ---- drawing
    void GetDrawArea(CDrawContext* dc, platform::Rect* out) const;
    void GetDrawSize(CDrawContext* dc, int* width, int* height) const;
    bool UsesColorOutput(CDrawContext* dc) const;
    // Colours on monochrome devices; 1 when the index was mapped.
    int MapColorForMonochrome(CDrawContext* dc, int* colorIndex) const;
    // A context over the surface of the paint in progress. Windows are drawn
    // only while they paint: outside OnPaint the context has no surface (every
    // flag 0, drawing does nothing); call Invalidate and Update instead.
    CDrawContext GetDrawContext() const;

    // ---- text
    bool ShowsText() const;
    bool TextEditAllowed() const;

    // Right button released: releases the capture when no button is still
    // down; returns the right-drag flag and clears it.
    int OnRButtonUp(unsigned keyFlags);

    // Commands of every document view; then the document.
    bool OnCommand(int id) override;
    bool OnUpdateCommand(platform::CommandState& state) override;
    platform::CommandTarget* NextCommandTarget() override;

    // ---- fields
    CMDIFrame* frame = nullptr;
    int32_t kind = kDocKindNone;
    int32_t mouseState = 0;
    int32_t tracker[5] = {};
    int32_t rightDrag = 0;
    platform::Point pressPoint;
    platform::Rect updateRect;  // the part being repainted
    int32_t viewWords[8] = {};

protected:
    void OnPaint(platform::DrawSurface& surface, const platform::Rect& update) override;
    void OnKeyDown(int key, bool repeat, unsigned modifiers) override;
    void OnMouseUp(platform::MouseButton button, platform::Point p, unsigned keyFlags) override;
    void OnDestroy() override;

private:
    friend class CDoc;
    bool DetachFromDocument();
    CDoc* document_ = nullptr;
    platform::DrawSurface* painting_ = nullptr;
    // The view's keys unless a derived view installs a table of its own
    // (which then carries these too).
    platform::AcceleratorTable documentKeys_;
};

// ---- the child frame ------------------------------------------------------------------

class CMDIFrame : public platform::MdiChild {
public:
    explicit CMDIFrame(int kind = kDocKindNone);
    ~CMDIFrame() override;

    CDoc* GetDocument() const;

    int32_t kind = kDocKindNone;
    CMDIView* view = nullptr;

protected:
    // Refused while the menu lock is set; otherwise the document decides
    // (CanCloseFrame) and is closed with its window.
    bool OnClose() override;
    void OnSize(int width, int height) override;
    // Activation refreshes the main frame's run-state text.
    void OnActivate(bool active) override;
    // The document's bar keeps the side the user moved it to; its buttons
    // prompt in the status bar.
    void OnLocalToolBarSideChanged(bool top) override;
    void OnLocalToolHover(int command) override;
    int OnLocalToolDropDown(int command, platform::Point screen) override;
};

// ---- templates and creation -----------------------------------------------------------

// How documents of one kind and their windows are made. Start-up registers one
// per kind whose classes exist.
struct DocumentTemplate {
    int kind = kDocKindNone;
    std::function<std::unique_ptr<CDoc>()> createDocument;
    std::function<std::unique_ptr<CMDIFrame>()> createFrame;
    std::function<std::unique_ptr<CMDIView>()> createView;
    // Circuit and text kinds: makes the document's hidden analysis document
    // and links the two; false when it cannot be made. May be empty.
    std::function<bool(CDoc&)> prepareDocument;
};

template <class Doc, class Frame, class View>
DocumentTemplate MakeDocumentTemplate(int kind) {
    DocumentTemplate t;
    t.kind = kind;
    t.createDocument = [] { return std::unique_ptr<CDoc>(new Doc()); };
    t.createFrame = [] { return std::unique_ptr<CMDIFrame>(new Frame()); };
    t.createView = [] { return std::unique_ptr<CMDIView>(new View()); };
    return t;
}

// Adds the template, replacing one of the same kind.
void RegisterDocumentTemplate(DocumentTemplate t);
// Null when the kind has none.
const DocumentTemplate* FindDocumentTemplate(int kind);
void ClearDocumentTemplates();

// A new document of the kind with its (hidden) window; null for kinds that
// are not created this way, a missing template, or any failure (the half-made
// document is closed). No message is shown.
CDoc* CreateDocumentOfKind(int kind, const char* title);

// The placement record that settings and circuit files store, and the window
// layer's placement, converted field by field both ways.
platform::Placement ToPlatformPlacement(const WindowPlacement& stored);
WindowPlacement FromPlatformPlacement(const platform::Placement& placement);
// The same, owned by the current circuit document.
CDoc* CreateDependentDocument(int kind, const char* title);

// ---- the desktop around the documents --------------------------------------------------

// What documents ask of the desktop beyond their own views (the shell, once
// the main window exists). Without windows the null object has none.
class DocumentDesktopPort {
public:
    virtual ~DocumentDesktopPort() = default;
    // The main window, as the parent of a message; null without one.
    virtual platform::Window* MainWindow() = 0;
    // Repaints every document window at once.
    virtual void RedrawDocumentWindows() = 0;
    // Repaints the main window and every child window in it.
    virtual void RedrawMainWindow() = 0;
    // The width of a vertical scroll bar in pixels; 0 when unknown.
    virtual int ScrollBarWidth() = 0;
};
DocumentDesktopPort& DocumentDesktop();
DocumentDesktopPort* InstallDocumentDesktop(DocumentDesktopPort* port);

// ---- the document list ----------------------------------------------------------------

// The list of open documents (owns nothing), chained through documentLink.
ObjectList& DocumentList();
CDoc* FirstDocument();
// The document of a list node (null for null).
CDoc* DocumentOfNode(ListNode* node);
// Closes every listed document (start-up failures, exit, tests).
void CloseAllDocuments();

// Edit > Undo (flag 1) and Edit > Redo (flag 0) of a document: the step of
// the current entry (undo) or of the one after it (redo); each step is a swap.
void UndoRedo(CDoc* document, int flag);
void UndoDocument(CDoc* document);
// The menu texts of Edit > Undo and Redo for a document: "&Undo <label>\tCtrl+Z"
// when there is a step, "Can't Undo\tCtrl+Z" otherwise; *enabled tells which.
std::string UndoMenuText(const CDoc* document, bool redo, bool* enabled);

// Releases the undo memory of every listed document (the allocator's release
// step); installed as the core's memory relief by InstallUndoMemoryRelief.
void ReleaseUndoMemory();
void InstallUndoMemoryRelief();

// ---- active window --------------------------------------------------------------------

// The MDI frame that hosts document windows: the application's main window.
platform::MainFrame* GetDocumentHost();
// The topmost child frame that belongs to a listed document; during an analysis
// run, the active child as the platform reports it.
CMDIFrame* GetActiveChildFrame();
CMDIView* GetActiveView();
CDoc* GetActiveDocument();
// The frame of a listed document whose frame window is `window`; null if none.
CMDIFrame* FindViewOfFrameWindow(const platform::Window* window);
// Closes a window that exists while the main frame exists.
void CloseWindowIfRunning(platform::Window* window);
// Restore when minimized, then fill the MDI client area / its upper right quarter.
void FitFrameToClient(platform::MdiChild* frame);
void MoveFrameToUpperRight(platform::MdiChild* frame);

// ---- shared state read by documents ----------------------------------------------------

// The circuit the analyses, probes and netlist commands act on, with its view
// and its analysis document and view; set when a circuit or text window
// becomes current, cleared together.
struct RunContext {
    CDoc* circuitDocument = nullptr;
    CMDIView* circuitView = nullptr;
    CDoc* analysisDocument = nullptr;
    CMDIView* analysisView = nullptr;
    // The workers a run's cases may share; 0: as many as the machine offers.
    int caseWorkers = 0;
    // The run's reading of its analysis limits: the first field that failed
    // (reported once per run) and the last evaluation's own failure text.
    struct LimitErrors {
        int field = -1;
        bool reported = false;
        std::string failureText;
        int failureCode = 0;
    } limitErrors;
};
// The context of this thread's environment (which RunContextScope sets), else
// the program's (the one its windows follow).
RunContext& CurrentRunContext();
void ClearRunContext();
// True when this thread works in the program's run context (its windows'
// and its batch jobs'), not in one a run of its own installed.
bool InProgramRunContext();

// Makes `context` this thread's current one for the scope's lifetime: a worker
// that compiles and runs a circuit of its own makes that circuit current in
// it, leaving the program's windows and other workers theirs.
class RunContextScope {
public:
    explicit RunContextScope(RunContext& context) : part_(&core::RunEnvironment::runContext, &context) {}

private:
    core::EnvironmentPartScope<RunContext*> part_;
};

// The document of the empty circuit window opened at start-up (null when none
// or once it has closed).
CDoc* GetInitialCircuitDocument();
void SetInitialCircuitDocument(CDoc* document);

// The main frame's colour-output setting: printing follows the documents'
// colours (true) or prints on white (false).
extern bool gColorOutput;
