// The windows of documents: their views and child frames, the templates that
// make them, and the active window.
#include <algorithm>
#include <map>
#include <utility>

#include "core/memory.h"
#include "platform/app.h"
#include "platform/image.h"
#include "platform/keys.h"
#include "platform/ui/clipboard.h"
#include "shell/ui/app.h"
#include "shell/ui/colortable.h"
#include "shell/document.h"
#include "shell/drawcontext.h"
#include "shell/ui/mainframe.h"

using platform::MainFrame;
using platform::MdiChild;
using platform::Placement;
using platform::Rect;

namespace {

// The drawing modes and their texts in the Graphics pop-up.
struct doc_Shape {
    // The command both sets the drawing mode and is the key by which the entry is matched with the
    // buttons of the document's tool bar.
    int command;
    const char* text;
};
// Read by ShowGraphicsMenu and by the check mark of the Graphics button. An entry added here shows
// in the menu only in documents whose local tool bar has a button with the same command.
constexpr doc_Shape kDocShapes[] = {{17568, "&Line"}, {17569, "&Ellipse"}, {17570, "&Rectangle"}, {17571, "&Diamond"},
                                    {17572, "&Arc"},  {17573, "{"},        {17574, "}"},          {17575, "{}"},
                                    {17578, "&Pie"},  {17587, "Pic&ture"}, {17588, "Poly&gon"}};

// Made on first use, so templates can be registered before anything else in this file has run.
std::map<int, DocumentTemplate>& doc_Templates() {
    static std::map<int, DocumentTemplate> templates;
    return templates;
}

// An analysis is active and its document is computing: windows then keep the
// layout the run gave them.
bool doc_AnalysisRunInProgress() {
    const RunStateValues& run = RunState();
    return run.activeAnalysis != -1 && run.running;
}

// Drawing on the screen or into a picture (not on paper).
bool doc_ScreenLike(const CDrawContext* dc) {
    // No drawing context counts as the screen, so callers without one get the colours of the
    // window.
    if (!dc) return true;
    return dc->technology == platform::kTechRasterDisplay || dc->technology == platform::kTechPicture;
}

bool doc_HasFixedPage(const CDoc* doc) { return doc && (doc->fixedPage || doc->fixedPageRect); }

// Moves an edge pair back inside 0..extent: left by what sticks out at the far
// end (the low edge not going below 0), then cut to the extent when still wider.
void doc_FitSpan(int& low, int& high, int extent) {
    // With an extent of 800, a span of 500 to 900 moves to 400 to 800. A span of 100 to 1000 can
    // move by 100 only, to 0 to 900, and is then cut to 0 to 800. A low edge below 0 is not moved:
    // -50 to 900 is just cut to -50 to 750.
    if (high > extent) {
        int shift = high - extent;
        if (shift > low) shift = low > 0 ? low : 0;
        low -= shift;
        high -= shift;
    }
    if (high - low > extent) high = low + extent;
}

}  // namespace

CMDIView* CDoc::OpenFrame(const char* title) {
    const DocumentTemplate* t = FindDocumentTemplate(kind);
    MainFrame* host = GetDocumentHost();
    // Checked before anything is made, so a kind without a template, or a program without a main
    // window, costs nothing to refuse.
    if (!t || !t->createFrame || !t->createView || !host) return nullptr;

    std::unique_ptr<CMDIFrame> frame = t->createFrame();
    if (!frame) return nullptr;
    // A factory may leave the kind open; it then takes that of the document. The view below is
    // treated likewise.
    if (frame->kind == kDocKindNone) frame->kind = kind;
    if (!frame->Create(*host, title ? title : pathName)) return nullptr;

    std::unique_ptr<CMDIView> view = t->createView();
    if (!view) {
        frame->Destroy();
        return nullptr;
    }
    if (view->kind == kDocKindNone) view->kind = kind;
    // Set before the window is created, so that handlers which run during creation can reach the
    // document.
    view->document_ = this;
    view->frame = frame.get();
    if (!view->Create(frame.get(), Rect{})) {
        // Cut loose first: a view still tied to the document would leave it on its way out, and
        // the document could close itself as one that lost its last window. The caller closes it
        // after a null result.
        view->document_ = nullptr;
        frame->Destroy();
        return nullptr;
    }
    frame->SetView(view.get());
    frame->view = view.get();
    // Setting the view shows the child frame; it stays hidden until its
    // caller decides how it opens.
    if (frame->IsVisible()) frame->Show(platform::show::Hide);
    // From here the window layer owns both objects.
    frame->SetAutoDelete(true);
    view->SetAutoDelete(true);
    // Let go only now, past the last early return; until here the two smart pointers free the
    // objects when a step fails.
    CMDIFrame* f = frame.release();
    CMDIView* v = view.release();

    DocumentList().AddDocument(this);
    views_.push_back(v);
    // The newest window becomes the document's main one.
    mainView = v;
    v->frame = f;
    if (kind != kDocThumbnail) {
        // The buttons are built for the first window only and kept for later ones. The bar has one
        // host, so it leaves its former frame before it is rebuilt on the new one.
        if (localToolBar.buttons.empty()) BuildLocalToolBar(ScreenWidthMask(platform::PrimaryScreenWidth()));
        localToolBar.Detach();
        localToolBar.RebuildButtons(f);
    }
    if (title) SetTitle(title);
    // Comes last, so that the view's first update finds its frame, document, tool bar and title in
    // place.
    v->OnInitialUpdate();
    return v;
}

void CDoc::AttachEmbeddedView(CMDIView* view) {
    // A second call for the same document does nothing, which keeps the view from standing in the
    // list twice.
    if (!view || view->document_ == this) return;
    view->document_ = this;
    views_.push_back(view);
    // The embedded view gets no child frame here; it only joins the document's list and becomes
    // its main view.
    mainView = view;
}

// ---- the view ----------------------------------------------------------------------------

CMDIView::CMDIView(int documentKind) : kind(documentKind) {
    // Print, Save, Revert, zoom and Properties keys of every document window.
    // A copy, so that a later reload of the tables cannot pull it away.
    if (const platform::AcceleratorTable* table = GetAcceleratorTable(514)) documentKeys_ = *table;
    // The view keeps a pointer to its own member, which lives as long as the view does. With no
    // table 514 the copy is simply empty.
    SetAccelerators(&documentKeys_);
}

CMDIView::~CMDIView() {
    // Destroying the window normally detaches the view by way of OnDestroy. The second call serves
    // a view that never had a window; after OnDestroy it finds document_ null and does nothing.
    Destroy();
    DetachFromDocument();
}

// Leaves the document's view list; true when the document has no view left.
bool CMDIView::DetachFromDocument() {
    CDoc* doc = document_;
    // Cleared first, so a repeated call gives false and the closing of the document that hangs on
    // a true result happens once.
    document_ = nullptr;
    if (!doc) return false;
    std::erase(doc->views_, this);
    if (doc->mainView == this) doc->mainView = nullptr;
    return doc->views_.empty();
}

// Only the show code is changed, so the normal rectangle of the placement is still there when the
// window is restored.
void CMDIView::MaximizeFrame() {
    Placement p;
    GetFramePlacement(&p);
    p.showCode = platform::show::Maximized;
    ApplyFramePlacement(p);
}

void CMDIView::SetMode(int command) {
    CDoc* doc = GetDocument();
    if (!doc) return;
    // Remembers the last mode other than Select. Going from Line (17568) to Select stores 17568,
    // and going on from Select to Ellipse leaves it stored.
    if (command != doc->modeCommand && doc->modeCommand != viewcmd::ModeSelect)
        doc->previousModeCommand = doc->modeCommand;
    doc->modeCommand = command;
    if (CMainFrame* main = GetMainFrame()) main->UpdateRunStateText();
}

int CMDIView::GetBackgroundColor(CDrawContext* dc) {
    CDoc* doc = GetDocument();
    if (!doc) return kColorWhite;
    // Output without colour gets white whatever the document's own background is.
    return UsesColorOutput(dc) ? doc->backgroundStyle.color : kColorWhite;
}

void CMDIView::UpdateShowProperties(platform::CommandState& state) {
    // Touches the state only for a menu; for other sources it is left as it was.
    if (state.FromMenu()) state.Enable(true);
}

// The mask names the kinds of objects that may change their order at the moment: 3 in a circuit
// outside analysis, 4 for plot objects during analysis, and 0 for none. The command and its
// enabled state both use it, so they agree.
int CMDIView::ReorderMask() const {
    const CDoc* doc = GetDocument();
    if (!doc) return 0;
    const bool analysis = InAnalysisMode();
    if (doc->kind == kDocCircuit && !analysis) return 3;
    if (analysis && (doc->flags & kDocFlagPlotObjects)) return 4;
    return 0;
}

bool CMDIView::ReorderSelection(bool front) {
    CDoc* doc = GetDocument();
    const int mask = ReorderMask();
    // Left before the undo step is pushed, so a command with nothing selected leaves no empty step
    // behind.
    if (!doc || mask == 0 || doc->CountSelected(mask, nullptr) == 0) return false;
    // Several selected items move together, keeping their order among
    // themselves: acting on one only would leave the others silently behind.
    doc->PushUndoWithSelection(front ? "To Front" : "To Back");
    // The document takes 2 for the front and 1 for the back.
    doc->ReorderSelected(front ? 2 : 1);
    doc->OnObjectsChanged();
    Invalidate();
    return true;
}

void CMDIView::KeyDown(int key, int /*repeat*/, unsigned /*flags*/) {
    if (key == platform::key::Escape) SetMode(viewcmd::ModeSelect);
}

void CMDIView::RepaintView() { Invalidate(); }

void CMDIView::FocusView() { SetFocus(); }

void CMDIView::ActivateFrame() {
    if (MainFrame* main = GetDocumentHost()) {
        // A main window that is hidden, not minimised, stays hidden; the child frame is activated
        // in its own right below.
        if (main->IsMinimized())
            main->Show(platform::show::Restore);
        else if (main->IsVisible())
            main->Show(platform::show::Show);  // raises and activates it
    }
    if (frame) frame->Activate();
}

bool CMDIView::ShowFrame(int showCode) { return frame ? frame->Show(showCode) : false; }

// Gives 3 when a run is in progress and the frame only fills the client area without being zoomed,
// otherwise 1 or 0 as Show reports, and 0 when there is no frame.
int CMDIView::ShowFrameMaximized() {
    if (!frame) return 0;
    if (doc_AnalysisRunInProgress()) {
        FitFrameToClient(frame);
        frame->Show(platform::show::Normal);
        return 3;
    }
    const bool wasVisible = frame->Show(platform::show::Maximized);
    frame->Activate();
    return wasVisible ? 1 : 0;
}

void CMDIView::GetFramePlacement(Placement* out) const {
    if (!out) return;
    *out = Placement{};
    if (!frame) return;
    *out = frame->GetPlacement();
    // A new window opens the way the zoomed one is shown.
    if (MainFrame* host = frame->Frame()) {
        MdiChild* active = host->ActiveChild();
        if (active && active != frame && active->IsMaximized()) *out = active->GetPlacement();
    }
}

void CMDIView::ApplyFramePlacement(const Placement& placement) {
    if (!frame) return;
    // A length of 0 marks a record that was never filled in; such a window opens maximised.
    if (placement.length == 0) {
        ShowFrameMaximized();
        return;
    }
    Placement p = placement;
    // Equal left and right edges mean there is no normal rectangle to fit. Otherwise it is brought
    // inside the main window's present client area, which may be smaller than when the placement
    // was stored.
    if (p.normal.left != p.normal.right) {
        if (MainFrame* host = frame->Frame()) {
            const Rect client = host->MdiClientRect();
            doc_FitSpan(p.normal.left, p.normal.right, client.Width());
            doc_FitSpan(p.normal.top, p.normal.bottom, client.Height());
        }
    }
    // Zooming the frame first lets its present maximised position be read; the stored one may
    // belong to another size of the main window.
    if (p.flags & platform::kPlacementRestoreToMaximized) {
        p.showCode = platform::show::Maximized;
        frame->Show(platform::show::Maximized);
        p.maxPosition = frame->GetPlacement().maxPosition;
    }
    frame->SetPlacement(p);
    if (frame->IsVisible()) frame->Activate();
}

bool CMDIView::IsOtherChildMaximized() const {
    if (!frame) return false;
    MainFrame* host = frame->Frame();
    MdiChild* active = host ? host->ActiveChild() : nullptr;
    return active && active != frame && active->IsMaximized();
}

// The close is posted, not done at once, so a view may ask for it from one of its own handlers and
// still return through a living object.
void CMDIView::PostCloseFrame(CMDIView* view) {
    if (!view || !view->frame) return;
    if (platform::Application* app = platform::Application::Instance()) app->PostClose(view->frame);
}

void CMDIView::GetDrawArea(CDrawContext* dc, Rect* out) const {
    if (!out) return;
    const CDoc* doc = GetDocument();
    // A fixed page rectangle goes before everything else, on the screen and on paper. Next comes a
    // printer's device size, and last the client area, which is empty for a view without a window.
    if (doc && doc->fixedPageRect) {
        *out = *doc->fixedPageRect;
        return;
    }
    if (dc && dc->surface && (dc->technology == platform::kTechRasterPrinter || dc->surface->IsPrinter())) {
        const platform::Size size = dc->surface->DeviceSize();
        *out = Rect{0, 0, size.cx, size.cy};
        return;
    }
    *out = Exists() ? ClientRect() : Rect{};
}

void CMDIView::GetDrawSize(CDrawContext* dc, int* width, int* height) const {
    Rect area;
    GetDrawArea(dc, &area);
    if (width) *width = area.Width();
    if (height) *height = area.Height();
}

bool CMDIView::UsesColorOutput(CDrawContext* dc) const {
    // The screen is in colour unless the document has a fixed page. That case and paper follow the
    // program-wide setting.
    if (doc_ScreenLike(dc) && !doc_HasFixedPage(GetDocument())) return true;
    return gColorOutput;
}

int CMDIView::MapColorForMonochrome(CDrawContext* dc, int* colorIndex) const {
    // The result 0 means that the index was left alone because no mapping applies; 1 means that
    // the colour is settled.
    if (!dc || !colorIndex || dc->technology == platform::kTechRasterDisplay || !dc->monochrome) return 0;
    // No colour stays no colour: mapping it to black would draw what was meant to be left out.
    if (*colorIndex == kColorNone) return 1;
    int mapped = kColorBlack;
    if (gColorOutput) {
        // A black window background prints as white paper, so black lines turn white.
        const ColorTableRow* window = GetColorRow(kRowWindow);
        const ColorTableRow* black = GetColorRow(kColorBlack);
        if (window && black && window->color == black->color) mapped = kColorWhite;
    }
    *colorIndex = mapped;
    return 1;
}

bool CMDIView::ShowsText() const {
    if (!frame) return false;
    return kind == kDocText || (kind == kDocCircuit && ActivePaneShowsTextPage());
}

bool CMDIView::TextEditAllowed() const {
    if (!ShowsText()) return false;
    // During an analysis only text documents can be edited, and not the view that the current run
    // uses as its circuit. Outside it, any view that shows text allows editing.
    if (RunState().activeAnalysis == -1) return true;
    return kind == kDocText && CurrentRunContext().circuitView != this;
}

int CMDIView::OnRButtonUp(unsigned keyFlags) {
    // The capture is given up only when neither button is down any more, so a drag with the left
    // button goes on when the right one is released.
    if (!(keyFlags & (platform::MouseLeft | platform::MouseRight)) && HasCapture()) ReleaseCapture();
    // The caller learns whether a right drag was under way, so the flag is read before it is
    // cleared.
    const int wasDragging = rightDrag;
    rightDrag = 0;
    return wasDragging;
}

// True means that the command ends here; false lets it go on to the next target.
bool CMDIView::OnCommand(int id) {
    switch (id) {
    case viewcmd::FileClose:
        // Closing can destroy this view, so nothing of it is touched afterwards.
        if (frame && GetDocumentHost()) frame->Close();
        return true;
    case viewcmd::FileSave: return true;  // file views save
    case viewcmd::FilePrint: Print(); return true;
    case viewcmd::EditCut: Cut(1); return true;
    case viewcmd::EditCopy: Copy(); return true;
    case viewcmd::EditPaste: Paste(); return true;
    case viewcmd::EditClear: {
        // The wait cursor lasts until the end of this block, that is, as long as Clear takes.
        platform::WaitCursor wait;
        Clear();
        return true;
    }
    case viewcmd::EditSelectAll: SelectAll(); return true;
    case viewcmd::EditUndo: UndoRedo(document_, 1); return true;
    case viewcmd::EditRedo: UndoRedo(document_, 0); return true;
    case viewcmd::Properties: ShowProperties(); return true;
    case viewcmd::BringToFront:
    case viewcmd::SendToBack: ReorderSelection(id == viewcmd::BringToFront); return true;
    case viewcmd::CopyVisibleImage:
    case viewcmd::CopyBoxImage: CopyBitmapToClipboard(id == viewcmd::CopyBoxImage ? 1 : 0); return true;
    case viewcmd::ModeGraphics: {
        // The menu opens under the bar's Graphics button; without one, none opens.
        const platform::Rect button = frame ? frame->LocalToolButtonRect(id) : platform::Rect{};
        if (button.IsEmpty()) return true;
        // Choosing an entry gives its command, which then takes the ordinary route as if its
        // button had been pressed; 0 means that nothing was chosen.
        if (const int chosen = ShowGraphicsMenu(frame->ClientToScreen(platform::Point{button.left, button.bottom})))
            RouteCommand(chosen);
        return true;
    }
    default: return false;
    }
}

platform::Rect CMDIView::SelectBoxInView() const {
    const CDoc* doc = GetDocument();
    // A left edge of -1 marks that no box is drawn. All such cases come back as an empty
    // rectangle, so callers have only IsEmpty to test.
    if (!doc || doc->selectBox.left == -1 || doc->selectBox.IsEmpty()) return platform::Rect{};
    return doc->selectBox;
}

// Works out the area in client coordinates, narrowing it step by step, and grabs it at the end.
// Each failure gives false and leaves `out` as it was.
bool CMDIView::CaptureBitmap(platform::Image& out, int box) {
    if (!Exists()) return false;
    const platform::Rect client = ClientRect();
    platform::Rect r = client;
    const platform::Rect selected = box ? SelectBoxInView() : platform::Rect{};
    const bool inBox = !selected.IsEmpty();
    if (inBox) {
        r = platform::Rect{std::max(client.left, selected.left), std::max(client.top, selected.top),
                           std::min(client.right, selected.right), std::min(client.bottom, selected.bottom)};
        // A box lying wholly outside the client area leaves nothing to copy.
        if (r.IsEmpty()) return false;
    }
    // The pane scroll bars of circuit and text windows lie inside the client
    // area; the whole-area picture leaves them out.
    if ((!inBox && kind == kDocCircuit) || kind == kDocText) {
        r.right -= VScrollWidth();
        r.bottom -= HScrollHeight();
    }
    // Only what lies on the desktop's work area is taken.
    if (platform::Application* app = platform::Application::Instance()) {
        const platform::Rect work = app->Metrics().workArea;
        if (!work.IsEmpty()) {
            // The work area is in screen coordinates and must be shifted by the client's origin.
            // For a work area from 0 to 1920 and an origin at x = 1800, the right edge can be 120
            // at most; with an origin at -100, the left edge is at least 100.
            const platform::Point origin = ClientToScreen(platform::Point{0, 0});
            r.left = std::max(r.left, work.left - origin.x);
            r.top = std::max(r.top, work.top - origin.y);
            r.right = std::min(r.right, work.right - origin.x);
            r.bottom = std::min(r.bottom, work.bottom - origin.y);
        }
    }
    if (r.IsEmpty()) return false;
    // The flag is on just for the grab and goes off before the repaint, which would otherwise
    // leave the marks out as well.
    SetCaptureDrawing(true);
    platform::Image taken = GrabClient(r);
    SetCaptureDrawing(false);
    // The marks left out come back.
    Invalidate();
    if (taken.IsNull()) return false;
    out = std::move(taken);
    return true;
}

void CMDIView::CopyBitmapToClipboard(int box) {
    platform::Image image;
    // A failed capture leaves the clipboard's contents alone.
    if (CaptureBitmap(image, box)) platform::clipboard::SetImage(image);
}

// The result -1 says that the command has no menu here, unlike 0, which stands for a menu left
// without a choice.
int CMDIView::OnToolDropDown(int command, platform::Point screen) {
    return command == viewcmd::ModeGraphics ? ShowGraphicsMenu(screen) : -1;
}

int CMDIView::ShowGraphicsMenu(platform::Point screen) {
    CDoc* doc = GetDocument();
    if (!doc) return 0;
    platform::Menu menu;
    // The entries follow the order of the tool bar, not that of the table. A shape with two
    // buttons is listed once, and one without a button is not listed.
    for (const ButtonEntry& e : doc->localToolBar.buttons)
        for (const doc_Shape& shape : kDocShapes)
            if (e.command == shape.command && !menu.HasItem(shape.command)) menu.AddItem(shape.command, shape.text);
    if (menu.ItemCount() == 0) return 0;
    return menu.TrackPopup(screen);
}

bool CMDIView::OnUpdateCommand(platform::CommandState& state) {
    switch (state.Id()) {
    case viewcmd::FileClose: state.Enable(true); return true;
    case viewcmd::FilePrint: {
        const RunStateValues& run = RunState();
        // A run that is paused, or in dynamic mode, does not hold back printing; one that is
        // computing does.
        const bool computing = run.running && !run.paused && !run.dynamicMode;
        state.Enable(kind != kDocLibrary && !run.menuLock && !computing);
        return true;
    }
    case viewcmd::Properties: UpdateShowProperties(state); return true;
    case viewcmd::CopyVisibleImage: state.Enable(true); return true;
    case viewcmd::CopyBoxImage: state.Enable(!SelectBoxInView().IsEmpty()); return true;
    case viewcmd::BringToFront:
    case viewcmd::SendToBack: {
        CDoc* doc = GetDocument();
        const int mask = ReorderMask();
        // The same test as in ReorderSelection, so the command is enabled exactly when it would
        // act.
        state.Enable(doc && mask != 0 && doc->CountSelected(mask, nullptr) > 0);
        return true;
    }
    case viewcmd::ModeGraphics: {
        // Checked while one of the shapes it stands for is the mode.
        const CDoc* doc = GetDocument();
        bool drawing = false;
        for (const doc_Shape& shape : kDocShapes)
            if (doc && doc->modeCommand == shape.command) drawing = true;
        state.Enable(doc && doc->localToolBar.HasCommand(viewcmd::ModeGraphics));
        state.Check(drawing);
        return true;
    }
    case viewcmd::EditUndo:
    case viewcmd::EditRedo: {
        bool enabled = false;
        // The call gives the menu text and also sets `enabled`, so it must come before the test
        // below, which can only switch the command off.
        state.SetText(UndoMenuText(document_, state.Id() == viewcmd::EditRedo, &enabled));
        // The current circuit's own window keeps its history while an analysis
        // holds it.
        if (InAnalysisMode() && CurrentRunContext().circuitView == this) enabled = false;
        state.Enable(enabled);
        return true;
    }
    default: return false;
    }
}

platform::CommandTarget* CMDIView::NextCommandTarget() {
    // The document is asked next for commands the view does not handle; a view without one falls
    // back on the window's own chain.
    if (document_) return document_;
    return Window::NextCommandTarget();
}

// The surface is known only while OnPaint runs; at other times the context is made without one.
CDrawContext CMDIView::GetDrawContext() const { return CDrawContext(painting_); }

void CMDIView::OnPaint(platform::DrawSurface& surface, const Rect& update) {
    updateRect = update;
    painting_ = &surface;
    // Views erase their own background, in the document's background colour.
    CDrawContext dc(&surface);
    const int background = GetBackgroundColor(&dc);
    // A colour index without a row in the table has no brush, so the background is then left
    // unpainted.
    if (GetColorRow(background)) surface.FillRect(ClientRect(), dc.GetBrushObject(background));
    OnDraw(surface);
    // The surface belongs to the caller and is not kept beyond this call.
    painting_ = nullptr;
}

// The repeat flag is turned into a count of 1 or 0, and the modifiers go on as the key flags.
void CMDIView::OnKeyDown(int key, bool repeat, unsigned modifiers) { KeyDown(key, repeat ? 1 : 0, modifiers); }

void CMDIView::OnMouseUp(platform::MouseButton button, platform::Point /*p*/, unsigned keyFlags) {
    if (button == platform::MouseButton::Right) OnRButtonUp(keyFlags);
}

void CMDIView::OnDestroy() {
    // The run context and the frame hold plain pointers to the view, which would dangle once it is
    // gone. Each is cleared only if it points to this view.
    RunContext& rc = CurrentRunContext();
    if (rc.analysisView == this) rc.analysisView = nullptr;
    if (rc.circuitView == this) rc.circuitView = nullptr;
    if (frame && frame->view == this) frame->view = nullptr;
    // Kept in a local, because DetachFromDocument clears document_ and the document is still
    // needed after it.
    CDoc* doc = document_;
    // The bar is taken off only if it sits on this frame; by now it may be on another window of
    // the same document.
    if (doc && frame && doc->localToolBar.host == frame) doc->localToolBar.Detach();
    // A document that loses its last window is closed, as when its frame closes.
    if (DetachFromDocument() && !doc->IsClosing()) doc->OnCloseDocument();
}

void CMDIView::ShowFrameTitle(const char* title) {
    if (frame) frame->SetTitle(title);
}

// Destroying the frame takes the view's window with it; an embedded view has no frame and destroys
// itself.
void CMDIView::DestroyWindow() {
    if (frame)
        frame->Destroy();
    else
        Destroy();
}

platform::CommandTarget* CMDIView::MainFrameCommandTail() {
    CMainFrame* main = GetMainFrame();
    return main ? main->TailCommandTarget() : nullptr;
}

// ---- the child frame -----------------------------------------------------------------------

CMDIFrame::CMDIFrame(int documentKind) : kind(documentKind) {}

CMDIFrame::~CMDIFrame() = default;

// Null once the view is gone, since its OnDestroy clears the frame's pointer.
CDoc* CMDIFrame::GetDocument() const { return view ? view->GetDocument() : nullptr; }

bool CMDIFrame::OnClose() {
    // The digital path window holds the documents open.
    if (RunState().menuLock) return false;
    CDoc* doc = GetDocument();
    // A document already closing is closing its windows itself, so the frame neither asks again
    // nor starts a second close. Otherwise a refusal from CanCloseFrame keeps the window open.
    if (doc && !doc->IsClosing()) {
        if (!doc->CanCloseFrame(this)) return false;
        doc->OnCloseDocument();
    }
    return true;
}

void CMDIFrame::OnSize(int /*width*/, int /*height*/) { Invalidate(); }

void CMDIFrame::OnLocalToolBarSideChanged(bool top) {
    CDoc* doc = GetDocument();
    // Nothing is done when the bar is already on that side, so the notice that follows a change
    // cannot set off another.
    if (!doc || (doc->localToolBar.top != 0) == top) return;
    doc->localToolBar.top = top ? 1 : 0;
    doc->LocalToolBarChanged();
}

void CMDIFrame::OnLocalToolHover(int command) {
    CMainFrame* main = GetMainFrame();
    if (!main || !main->HasStatusBar()) return;
    // Command 0 comes when the pointer is on no button, and empties the status bar.
    if (command)
        main->StatusBar().ShowPromptById(command);
    else
        main->StatusBar().ShowPrompt("");
}

int CMDIFrame::OnLocalToolDropDown(int command, platform::Point screen) {
    return view ? view->OnToolDropDown(command, screen) : -1;
}

void CMDIFrame::OnActivate(bool active) {
    // Losing the activation needs no update; the window that gains it brings the text up to date.
    if (!active) return;
    if (CMainFrame* main = GetMainFrame()) main->UpdateRunStateText();
}

// ---- templates and creation ------------------------------------------------------------------

bool IsCreatableDocumentKind(int kind) {
    // Only these kinds can be made through CreateDocumentOfKind. Others, such as thumbnails, are
    // refused even if a template is registered for them.
    switch (kind) {
    case kDocCircuit:
    case kDocText:
    case kDocLibrary:
    case kDocMonteCarlo:
    case kDoc3DPlot:
    case kDocWatch:
    case kDocPerformance:
    case kDocFFT: return true;
    default: return false;
    }
}

void RegisterDocumentTemplate(DocumentTemplate t) {
    // Read before the template is moved from. Registering a kind a second time replaces its
    // template.
    const int kind = t.kind;
    doc_Templates()[kind] = std::move(t);
}

const DocumentTemplate* FindDocumentTemplate(int kind) {
    auto& templates = doc_Templates();
    auto it = templates.find(kind);
    // The pointer leads into the map and stays good while other kinds are registered, but not
    // beyond ClearDocumentTemplates.
    return it == templates.end() ? nullptr : &it->second;
}

void ClearDocumentTemplates() { doc_Templates().clear(); }

CDoc* CreateDocumentOfKind(int kind, const char* title) {
    if (!IsCreatableDocumentKind(kind)) return nullptr;
    const DocumentTemplate* t = FindDocumentTemplate(kind);
    if (!t || !t->createDocument) return nullptr;
    std::unique_ptr<CDoc> made = t->createDocument();
    if (!made) return nullptr;
    // From here the document looks after its own life through autoDelete, so the failures below
    // close it and must not delete it.
    CDoc* doc = made.release();
    doc->autoDelete = true;
    if (doc->kind == kDocKindNone) doc->kind = kind;
    // Circuits and texts are prepared before their window opens, so a refusal shows no window at
    // all.
    if ((kind == kDocCircuit || kind == kDocText) && t->prepareDocument && !t->prepareDocument(*doc)) {
        doc->OnCloseDocument();
        return nullptr;
    }
    if (!doc->OpenFrame(title)) {
        doc->OnCloseDocument();
        return nullptr;
    }
    return doc;
}

CDoc* CreateDependentDocument(int kind, const char* title) {
    CDoc* doc = CreateDocumentOfKind(kind, title);
    // The owner is the circuit document of the current run, read after the new document has been
    // made.
    if (doc) doc->owner = CurrentRunContext().circuitDocument;
    return doc;
}

// ---- active window --------------------------------------------------------------------------

MainFrame* GetDocumentHost() {
    platform::Application* app = platform::Application::Instance();
    if (!app) return nullptr;
    // A main window of another type, or one already destroyed, counts as no host. Callers take
    // null as the sign that no window work can be done.
    auto* host = dynamic_cast<MainFrame*>(app->MainWindow());
    return host && host->Exists() ? host : nullptr;
}

CMDIFrame* GetActiveChildFrame() {
    MainFrame* host = GetDocumentHost();
    if (!host) return nullptr;
    // During a run the host's own active child is taken, whether or not it is a document's main
    // frame; a child that is not a CMDIFrame gives null.
    if (doc_AnalysisRunInProgress()) return dynamic_cast<CMDIFrame*>(host->ActiveChild());
    // Goes through the children in the host's order and takes the first that is some document's
    // main frame, passing over child windows that belong to none.
    for (MdiChild* child : host->Children()) {
        for (CDoc* doc = FirstDocument(); doc; doc = doc->NextDocument()) {
            CMDIFrame* f = doc->MainFrameWindow();
            if (f && f == child) return f;
        }
    }
    return nullptr;
}

CMDIView* GetActiveView() {
    CMDIFrame* f = GetActiveChildFrame();
    return f ? f->view : nullptr;
}

CDoc* GetActiveDocument() {
    CMDIView* v = GetActiveView();
    return v ? v->GetDocument() : nullptr;
}

CMDIFrame* FindViewOfFrameWindow(const platform::Window* window) {
    if (!window) return nullptr;
    // Only addresses are compared, so the window passed in is not itself accessed. Despite the
    // name, the result is the frame, not the view.
    for (CDoc* doc = FirstDocument(); doc; doc = doc->NextDocument()) {
        CMDIFrame* f = doc->MainFrameWindow();
        if (f && f == window) return f;
    }
    return nullptr;
}

void CloseWindowIfRunning(platform::Window* window) {
    // Without a main window nothing is closed here.
    if (window && window->Exists() && GetDocumentHost()) window->Close();
}

void FitFrameToClient(MdiChild* frame) {
    MainFrame* host = frame ? frame->Frame() : nullptr;
    if (!host) return;
    // Restored first, so that the move applies to an open window and not to a minimised one.
    if (frame->IsMinimized()) frame->Show(platform::show::Restore);
    const Rect client = host->MdiClientRect();
    frame->Move(Rect{0, 0, client.Width(), client.Height()}, true);
}

void MoveFrameToUpperRight(MdiChild* frame) {
    MainFrame* host = frame ? frame->Frame() : nullptr;
    if (!host) return;
    if (frame->IsMinimized()) frame->Show(platform::show::Restore);
    const Rect client = host->MdiClientRect();
    // Halves are rounded down: a client width of 1001 gives 500, so the frame runs from 500 to
    // 1000 and one column stays free at the right.
    const int halfWidth = client.Width() / 2;
    const int halfHeight = client.Height() / 2;
    frame->Move(Rect{halfWidth, 0, halfWidth + halfWidth, halfHeight}, true);
}
