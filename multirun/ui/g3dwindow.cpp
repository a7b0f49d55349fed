/*
 * Runs the windows that draw an analysis's stepped runs as a surface: painting, input, and their
 * opening, updating and deletion. Keys are turned into command ids and go through the same
 * OnCommand as menu choices; the document does the work, then its settings are stored and the view
 * repaints. Each kept window has a record among the analysis kind's settings, and the document's
 * Record is that record's index counted among the 3D records alone, so adding and deleting must
 * keep the two in step. A window goes through creation, loading or filling, and preparation before
 * it is shown. Install3DWindows connects all this to the document templates and to the curve
 * popup.
 */
#include "multirun/ui/g3dwindow.h"

#include <algorithm>
#include <memory>

#include "analysis/start.h"
#include "core/cmdline.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/cfanalysis.h"
#include "multirun/ui/g3ddraw.h"
#include "multirun/ui/g3dsheet.h"
#include "platform/app.h"
#include "platform/keys.h"
#include "plots/dependentwindows.h"
#include "plots/g2ddoc.h"
#include "plots/plotprops.h"
#include "plots/plotrunstate.h"
#include "plots/runsets.h"
#include "schematic/plotpreview.h"
#include "schematic/windowcopy.h"
#include "shell/drawcontext.h"
#include "shell/ui/fonts.h"
#include "shell/ui/mainframe.h"
#include "shell/ui/smalldlgs.h"

namespace {

using multirun::G3DPlotter;

// The analysis kind's 3D records, in window order.
std::vector<AnalysisWindow*> g3w_Records(const CG2DDoc& analysis, int kind) {
    // The pointers are borrowed from the settings, so the list is out of date once a record is
    // erased. Positions here count 3D records alone: if the settings hold other, 3D, other, 3D,
    // the result has indexes 0 and 1 for the entries at 1 and 3.
    std::vector<AnalysisWindow*> found;
    if (AnalysisKindSettings* settings = analysis.KindSettings(kind))
        for (const std::unique_ptr<AnalysisWindow>& w : settings->windows)
            if (w && w->type == kWindow3D) found.push_back(w.get());
    return found;
}

// The window's settings go to its record, so that the circuit saves them
// and a window closed and opened again looks as it did.
void g3w_Store(CG3DDoc& doc) {
    auto* analysis = dynamic_cast<CG2DDoc*>(doc.Analysis);
    // A negative Record means the window has no record yet, so there is nowhere to store.
    if (!analysis || doc.Record < 0) return;
    const std::vector<AnalysisWindow*> records = g3w_Records(*analysis, doc.AnalysisKind);
    // The upper bound is tested as well, since Record is a plain index that does not follow the
    // list by itself.
    if (doc.Record < static_cast<int>(records.size())) doc.StoreToWindow(*records[static_cast<size_t>(doc.Record)]);
}

void g3w_Caption(CG3DDoc& doc) {
    doc.SetTitle((std::string(k3DCaption) + " " + doc.FormatTitle(1).value_or(std::string())).c_str());
}

// Builds the surface data and then the caption, which is set again even when the preparation
// fails. The result code is handed back for the caller to report; nothing is shown to the user
// here.
int g3w_Prepare(CG3DDoc& doc) {
    const int rc = doc.PrepareData();
    g3w_Caption(doc);
    if (CMDIView* view = doc.MainView()) view->Invalidate();
    return rc;
}

bool g3w_SeveralRuns(const PlotRunState& state) { return plots::MultiRunCurveCount(state) > 0; }

// Edit > Change > Font...: the window's texts (title, scales, cursor table)
// take the font the dialog gives, and the circuit keeps it with the window.
// True when the font changed.
bool g3w_ChangeFont(CG3DView& view, CG3DDoc& doc) {
    FontSpec font = doc.TextFont;
    // The dialog edits a copy, so cancelling leaves the document alone. Choosing the same font
    // again also counts as no change and does not mark the circuit as modified.
    if (ShowFontDialog(&view, font, 0x40000) != 1 || !font.Differs(doc.TextFont)) return false;
    doc.TextFont = font;
    g3w_Store(doc);
    if (doc.CircuitDoc) doc.CircuitDoc->SetModifiedFlag();
    return true;
}

}  // namespace

// ---- the view -----------------------------------------------------------------------------------

CG3DView::CG3DView() : CMDIView(kDoc3DPlot) {}

// Null when there is no document or it is of another class, which is why the handlers test the
// result before using it.
CG3DDoc* CG3DView::Document() const { return dynamic_cast<CG3DDoc*>(GetDocument()); }

void CG3DView::OnDraw(platform::DrawSurface& surface) {
    CG3DDoc* doc = Document();
    if (!doc || IsOtherChildMaximized()) return;
    CDrawContext dc(&surface);
    const platform::Rect client = ClientRect();
    // The plot area starts at 0,0 and takes just the size of the client rectangle.
    G3DPlotter plotter(*doc, dc, platform::Rect{0, 0, client.Width(), client.Height()});
    plotter.HideCursors = CursorsHidden;
    plotter.DrawPlot();
}

bool CG3DView::DrawPrintout(CDrawContext& dc) {
    CG3DDoc* doc = Document();
    if (!doc || !dc.surface) return false;
    const platform::Rect client = ClientRect();
    // A page rectangle fixed by the document wins over the window's size.
    const platform::Rect area =
        doc->fixedPageRect ? *doc->fixedPageRect : platform::Rect{0, 0, client.Width(), client.Height()};
    if (area.IsEmpty()) return false;
    // On paper the texts keep their size on the screen relative to the
    // picture: the page area is many times the screen's height in dots.
    double textScale = 1;
    const platform::SurfaceKind kind = dc.surface->Kind();
    if (kind == platform::SurfaceKind::Pdf || kind == platform::SurfaceKind::Printer)
        if (platform::Application* app = platform::Application::Instance()) {
            // Less the caption and menu bar, as the plot windows count the screen.
            const int screen = app->Metrics().screen.cy - 40;
            // Never below 1, so a small area does not shrink the texts. With a screen 1080 high,
            // 1040 count: an area 6240 high gives a scale of 6, while one 520 high would give 0.5
            // and is raised to 1.
            if (screen > 0) textScale = std::max(1.0, static_cast<double>(area.Height()) / screen);
        }
    // Printouts and pictures show the surface without the cursors.
    G3DPlotter plotter(*doc, dc, area, textScale);
    plotter.HideCursors = true;
    plotter.DrawPlot();
    return true;
}

void CG3DView::Print() {
    CG3DDoc* doc = Document();
    if (!doc || !doc->CircuitDoc) return;
    PrintAnalysisWindows(doc->CircuitDoc, doc->AnalysisKind);
    // The print dialogs leave another window active: keys go to this one again.
    ActivateFrame();
    FocusView();
}

// For changes of the picture itself. The cursor flash calls Invalidate directly, so its redraws do
// not add to the count.
void CG3DView::Repaint() {
    ++Repaints;
    Invalidate();
}

namespace {

// Two timers: the first ticks steadily and hides the cursors, the second is started at each hiding
// and brings them back.
constexpr int kFlashTimer = 5679, kFlashBackTimer = 5680;
constexpr int kCmdModeSelect = 17561;
// The cursor keys: the left cursor, with Shift the right one.
constexpr int kCmdCursorLeft = 760, kCmdCursorShiftLeft = 764;

}  // namespace

// Started once and left ticking. OnTimer decides at each tick whether a flash is due, so changes
// of mode, focus or the flash setting need not start or stop it.
void CG3DView::OnInitialUpdate() { SetTimer(kFlashTimer, 750); }

void CG3DView::OnTimer(int id) {
    CG3DDoc* doc = Document();
    if (!doc) return;
    // Handled before the mode and focus tests below: if the window loses the focus or leaves
    // Cursor mode during the 125 ms, the cursors must still come back. Killing the timer first
    // makes it a single shot.
    if (id == kFlashBackTimer) {
        KillTimer(kFlashBackTimer);
        if (CursorsHidden) {
            CursorsHidden = false;
            Invalidate();
        }
        return;
    }
    if (id != kFlashTimer || !doc->FlashCursor || !doc->InCursorMode() || !HasFocus() || CursorsHidden) return;
    // Off now, and back on from a single shot rather than by waiting here.
    CursorsHidden = true;
    Invalidate();
    SetTimer(kFlashBackTimer, 125);
}

void CG3DView::ShowProperties() {
    CG3DDoc* doc = Document();
    if (!doc || doc->CurveCount() == 0) return;
    if (auto* analysis = dynamic_cast<CAPDoc*>(doc->Analysis); analysis && !plotprops::SheetMayOpen(*analysis)) return;
    if (CurrentPlotRunState().running) return;
    Edit3DProperties(*this, 1);
}

void CG3DView::SettingsChanged() {
    CG3DDoc* doc = Document();
    if (!doc) return;
    // The data are prepared first, so the record receives the settings as they stand after the
    // preparation.
    g3w_Prepare(*doc);
    g3w_Store(*doc);
    Repaint();
}

void CG3DView::OnDoubleClick(platform::MouseButton button, platform::Point, unsigned) {
    if (button == platform::MouseButton::Left) ShowProperties();
}

// True means the command was dealt with and goes no further. It is also returned when the command
// belongs to this window but can do nothing at the moment, such as a cursor step outside Cursor
// mode.
bool CG3DView::OnCommand(int id) {
    CG3DDoc* doc = Document();
    // The picture copies and the print preview, as from the other result windows.
    if (CopyWindowCommand(*this, id)) return true;
    if (id == viewcmd::FilePrintPreview) {
        if (doc && doc->CircuitDoc) RunAnalysisPrintPreview(doc->CircuitDoc, doc->AnalysisKind, this);
        return true;
    }
    if (doc && (id == kCmdModeSelect || id == multirun::kG3DCursorMode)) {
        SetMode(id);
        Repaint();
        return true;
    }
    // Eight ids in a row, 760 to 767: four directions for the left cursor, then the same four for
    // the right one.
    if (doc && id >= kCmdCursorLeft && id < kCmdCursorShiftLeft + 4) {
        // Left, Right, Up, Down: along the row, or to the next row.
        static const int kSteps[4][2] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}};
        // The remainder drops the Shift offset: 766 gives 6 % 4 = 2, the step {0, 1} to the next
        // row, and being at least 764 it moves the right cursor.
        const int k = (id - kCmdCursorLeft) % 4;
        if (doc->InCursorMode()) {
            doc->StepCursor(id >= kCmdCursorShiftLeft ? 1 : 0, kSteps[k][0], kSteps[k][1]);
            Repaint();
        }
        return true;
    }
    if (doc && id == multirun::kCmdG3DFont) {
        if (doc->DataReady && g3w_ChangeFont(*this, *doc)) Repaint();
        return true;
    }
    // The middle test takes everything from the first preset to the third backward turn as one
    // range, so those ids must stay together and in that order.
    if (doc && (id == multirun::kCmdG3DContour ||
                (id >= multirun::kCmdG3DPresetX && id < multirun::kCmdG3DTurnBackFirst + 3) ||
                id == multirun::kCmdG3DRestoreLimits || id == multirun::kCmdG3DMinorLog ||
                id == multirun::kCmdG3DMinorLog25)) {
        // False means the view stayed as it was, so neither the record nor the picture is touched.
        if (doc->ApplyViewCommand(id)) {
            g3w_Store(*doc);
            Repaint();
        }
        return true;
    }
    return CMDIView::OnCommand(id);
}

// Sets the enabled and checked state for the commands OnCommand handles. Most branches need a
// document; without one those ids fall through to the base class.
bool CG3DView::OnUpdateCommand(platform::CommandState& state) {
    CG3DDoc* doc = Document();
    const int id = state.Id();
    if (id == viewcmd::FilePrintPreview) {
        state.Enable(doc && doc->CircuitDoc);
        return true;
    }
    if (id == kCmdCopyWindowWmf || id == kCmdCopyWindowFile || id == kCmdCopyWindowEmf) {
        state.Enable(doc != nullptr);
        return true;
    }
    if (doc && id == multirun::kCmdG3DMinorLog) {
        // The kind is used as an array index, so a value outside the table is pulled to its
        // nearest end; -1 would read entry 0.
        const int kind = std::clamp(doc->AnalysisKind, 0, kAnalysisKindCount - 1);
        state.Enable(doc->DataReady != 0);
        state.Check((doc->ViewOptions[kind] & kViewMinorLogGrids) != 0);
        return true;
    }
    if (doc && id == multirun::kCmdG3DMinorLog25) {
        state.Enable(doc->DataReady != 0);
        state.Check(doc->MinorLog25 != 0);
        return true;
    }
    if (doc && (id == kCmdModeSelect || id == multirun::kG3DCursorMode)) {
        state.Enable(true);
        state.Check(doc->modeCommand == id);
        return true;
    }
    if (doc && (id == multirun::kCmdG3DRestoreLimits || id == multirun::kCmdG3DFont)) {
        state.Enable(doc->DataReady != 0);
        return true;
    }
    return CMDIView::OnUpdateCommand(state);
}

// Finds the command for the key and sends it through OnCommand, so a key and its menu item act
// alike. Keys without a command go to the base class.
void CG3DView::OnKeyDown(int key, bool repeat, unsigned modifiers) {
    using namespace platform;
    int command = 0;
    if (modifiers == ModCtrl && key == key::Home) {
        command = multirun::kCmdG3DRestoreLimits;
    } else if (modifiers == ModNone && key == key::F1 + 7) {
        command = multirun::kG3DCursorMode;  // F8, as in the other plots
    } else if (modifiers == ModCtrl && key == key::Letter('E')) {
        command = kCmdModeSelect;
    } else if (modifiers == ModNone) {
        // Single letters count without modifiers alone: plain E turns the surface, while Ctrl+E
        // was taken above as the switch to the select mode.
        static const struct {
            char letter;
            int command;
        } kKeys[] = {
            {'C', multirun::kCmdG3DContour},           {'X', multirun::kCmdG3DPresetX},
            {'Y', multirun::kCmdG3DPresetX + 1},       {'Z', multirun::kCmdG3DPresetX + 2},
            {'Q', multirun::kCmdG3DTurnFirst},         {'W', multirun::kCmdG3DTurnFirst + 1},
            {'E', multirun::kCmdG3DTurnFirst + 2},     {'A', multirun::kCmdG3DTurnBackFirst},
            {'S', multirun::kCmdG3DTurnBackFirst + 1}, {'D', multirun::kCmdG3DTurnBackFirst + 2},
        };
        for (const auto& k : kKeys)
            if (key == key::Letter(k.letter)) command = k.command;
    }
    if (!command && (modifiers == ModNone || modifiers == ModShift) && key >= key::Left && key <= key::Down) {
        // Left, Up, Right, Down arrive as 37..40; the commands run Left, Right, Up, Down.
        static const int kOrder[4] = {0, 2, 1, 3};
        // The table swaps Up and Right to match the command order. Shift+Up is 38, so index 1
        // gives 2 and the command is 764 + 2 = 766; plain Right is 39, index 2 gives 1, and the
        // command is 761.
        command = (modifiers == ModShift ? kCmdCursorShiftLeft : kCmdCursorLeft) + kOrder[key - key::Left];
    }
    if (command) {
        OnCommand(command);
        return;
    }
    CMDIView::OnKeyDown(key, repeat, modifiers);
}

void CG3DView::OnMouseDown(platform::MouseButton button, platform::Point p, unsigned keyFlags) {
    CG3DDoc* doc = Document();
    if (!doc) return;
    // Mouse input waits while the runs it shows are being made.
    if (const auto* analysis = dynamic_cast<const CG2DDoc*>(doc->Analysis);
        analysis && analysis->Run.Running && !analysis->Run.Paused)
        return;
    if (button == platform::MouseButton::Left) {
        // The second argument picks the cursor, 0 for the left and 1 for the right, as in
        // StepCursor. A click that the document does not take causes no repaint.
        if (doc->InCursorMode() && doc->CursorClick(p, 0)) Repaint();
        return;
    }
    if (button != platform::MouseButton::Right) return;
    // In Cursor mode a plain right click places the right cursor; Shift rotates.
    if (doc->InCursorMode() && !(keyFlags & platform::MouseShift)) {
        if (doc->CursorClick(p, 1)) Repaint();
        return;
    }
    // The drag may refuse to start. The mouse is captured after it has begun, so OnMouseUp, which
    // releases the capture for an active drag, stays its counterpart.
    if (!Drag.Begin(*doc, p)) return;
    // With the capture the moves and the release still arrive here when the pointer leaves the
    // window during the turn.
    SetCapture();
    if (Drag.Reduced()) g3w_Caption(*doc);
}

void CG3DView::OnMouseMove(platform::Point p, unsigned keyFlags) {
    CG3DDoc* doc = Document();
    // The button state is checked besides the drag, so a move without the right button held does
    // not turn the surface.
    if (!doc || !Drag.Active() || !(keyFlags & platform::MouseRight)) return;
    if (Drag.Move(*doc, p)) {
        Repaint();
        Update();
    }
}

void CG3DView::OnMouseUp(platform::MouseButton button, platform::Point p, unsigned keyFlags) {
    CG3DDoc* doc = Document();
    // Ends just the drag that OnMouseDown began; a right click that placed a cursor has no active
    // drag. The new angle goes to the record once here, not at each move.
    if (button == platform::MouseButton::Right && doc && Drag.Active()) {
        Drag.End(*doc);
        ReleaseCapture();
        g3w_Store(*doc);
        Repaint();
    }
    CMDIView::OnMouseUp(button, p, keyFlags);
}

CG3DFrame::CG3DFrame() : CMDIFrame(kDoc3DPlot) {}

// ---- the commands -------------------------------------------------------------------------------

std::vector<CG3DDoc*> ThreeDWindowsOf(const CG2DDoc& analysis) {
    // The result is a separate list, so callers may close documents while going through it without
    // disturbing the walk along the document chain. Windows already closing are left out, which
    // keeps them from being updated or closed again.
    std::vector<CG3DDoc*> found;
    for (CDoc* d = FirstDocument(); d; d = d->NextDocument())
        if (auto* g = dynamic_cast<CG3DDoc*>(d); g && !g->IsClosing() && g->Analysis == &analysis)
            found.push_back(g);
    return found;
}

void Close3DWindows(CG2DDoc& analysis) {
    for (CG3DDoc* doc : ThreeDWindowsOf(analysis)) doc->OnCloseDocument();
}

// Makes the document and ties it to its circuit and analysis. Record is left for the caller to
// set: Add3DWindow gives the window a new record, g3w_Open an existing one.
CG3DDoc* Create3DWindow(CG2DDoc& analysis) {
    auto* doc = dynamic_cast<CG3DDoc*>(CreateDocumentOfKind(kDoc3DPlot, k3DCaption));
    if (!doc) return nullptr;
    doc->CircuitDoc = analysis.Circuit();
    doc->SetSource(&analysis);
    doc->HasView = doc->MainView() != nullptr;
    // The window starts with the analysis window's view options for each kind.
    for (int k = 0; k < kAnalysisKindCount; ++k) doc->ViewOptions[k] = analysis.ViewOptions[k];
    return doc;
}

int Add3DWindow(CG2DDoc& analysis, int curve, CG3DDoc** made, bool askFirst) {
    if (made) *made = nullptr;
    // A curve that does not exist is no error to report: the result is 0 and no window is made.
    if (curve < 0 || curve >= analysis.CurveCount()) return 0;
    AnalysisKindSettings* settings = analysis.KindSettings(analysis.AnalysisKind);
    if (!settings) return kResultNotBuilt;
    CG3DDoc* doc = Create3DWindow(analysis);
    if (!doc) return kResultNotBuilt;
    const PlotRunState state = CurrentPlotRunState();
    // The curve's Y expression becomes the height of the surface. The rest of the source starts
    // from the current runs, with their default second variable.
    doc->WaveformExpression = analysis.Curves[static_cast<size_t>(curve)].ExprText[kAxisY];
    doc->Source.Reset(state, std::string());
    doc->Source.ZVariable = plots::DefaultSecondVariable(state);
    doc->Rotation[0] = doc->Rotation[1] = 30;
    doc->Rotation[2] = 0;
    // The circuit keeps the window from now on.
    auto record = std::make_unique<AnalysisWindow>();
    doc->StoreToWindow(*record);
    // Counted before the new record is added, which makes the count its index: with two records
    // there already, the new one is number 2. Counting after the push would give 3, one past the
    // end.
    doc->Record = static_cast<int>(g3w_Records(analysis, doc->AnalysisKind).size());
    settings->windows.push_back(std::move(record));
    // A new window starts with its kind's bar; a change made from here on is kept.
    doc->ToolChoices.Take(*doc, std::string());
    const int rc = g3w_Prepare(*doc);
    // Shown even if the preparation failed, and before the properties sheet opens for it.
    if (CMDIView* view = doc->MainView()) view->ShowFrameMaximized();
    if (askFirst)
        if (auto* view = dynamic_cast<CG3DView*>(doc->MainView())) {
            const int answer = Edit3DProperties(*view, 2);
            if (answer == platform::dlgid::Cancel) {
                // Not wanted after all: the window goes, and with it its record.
                const int record = doc->Record;
                doc->OnCloseDocument();
                std::vector<std::unique_ptr<AnalysisWindow>>& windows = settings->windows;
                int k = 0;
                for (auto it = windows.begin(); it != windows.end(); ++it)
                    if (*it && (*it)->type == kWindow3D && k++ == record) {
                        windows.erase(it);
                        break;
                    }
                // Nothing was added, so the circuit is as it was.
                return 0;
            }
            // The record was filled before the sheet opened, so it is written again with what was
            // chosen there.
            g3w_Store(*doc);
        }
    // Reached when the window stays, so a cancelled one leaves the analysis unmarked.
    analysis.SetModifiedFlag();
    if (made) *made = doc;
    return rc;
}

namespace {

// Opens a document on the kept record k, without preparing its data or showing it; callers do
// both. It does not look for a window already open on that record, so callers must check that
// first. Null when k is out of range or the document cannot be made.
CG3DDoc* g3w_Open(CG2DDoc& analysis, int k) {
    const std::vector<AnalysisWindow*> records = g3w_Records(analysis, analysis.AnalysisKind);
    if (k < 0 || k >= static_cast<int>(records.size())) return nullptr;
    CG3DDoc* doc = Create3DWindow(analysis);
    if (!doc) return nullptr;
    doc->Record = k;
    doc->LoadFromWindow(*records[static_cast<size_t>(k)]);
    // The buttons are rebuilt when the record's tool lines were taken and the window has a frame
    // to hold them.
    if (doc->ToolChoices.Take(*doc, records[static_cast<size_t>(k)]->toolLines))
        if (CMDIView* view = doc->MainView(); view && view->frame) doc->localToolBar.RebuildButtons(view->frame);
    return doc;
}

}  // namespace

int Update3DWindows(CG2DDoc& analysis, bool visibleOnly) {
    int result = 0;
    const std::vector<CG3DDoc*> open = ThreeDWindowsOf(analysis);
    for (CG3DDoc* doc : open) {
        CMDIView* view = doc->MainView();
        if (visibleOnly && !(view && view->IsVisible())) continue;
        // The first failure is kept as the result, but the remaining windows are still prepared.
        if (int rc = g3w_Prepare(*doc); rc && !result) result = rc;
    }
    // Closed windows come back after a full update that went well. Partial updates of the visible
    // windows, failed ones and batch runs stop here.
    if (visibleOnly || result || BatchMode()) return result;
    // The windows the circuit keeps but that are not open come back.
    const std::vector<AnalysisWindow*> records = g3w_Records(analysis, analysis.AnalysisKind);
    for (size_t k = 0; k < records.size(); ++k) {
        // The list was made before any window was reopened. That is enough, because each record is
        // visited once.
        if (std::any_of(open.begin(), open.end(), [&](const CG3DDoc* d) { return d->Record == static_cast<int>(k); }))
            continue;
        // A surface needs several runs; without them no kept window is opened.
        if (!g3w_SeveralRuns(CurrentPlotRunState())) break;
        CG3DDoc* doc = g3w_Open(analysis, static_cast<int>(k));
        if (!doc) break;
        if (int rc = g3w_Prepare(*doc); rc && !result) result = rc;
        if (CMDIView* view = doc->MainView()) view->ShowFrameMaximized();
    }
    return result;
}

namespace {

CG2DDoc* g3w_OpenAnalysis() {
    analysis::AnalysisSession* open = analysis::ShownSession();
    return open && open->document ? AnalysisDocumentOf(open->document) : nullptr;
}

// Add needs finished runs of several cases, a curve and room for another window.
bool g3w_CanAdd(CG2DDoc* analysis) {
    if (!analysis || analysis->Run.Running || analysis->Run.Paused || analysis->CurveCount() < 1) return false;
    const PlotRunState state = CurrentPlotRunState();
    // The run state must belong to this very analysis. The limit counts records, so kept windows
    // that are closed take up room too: with 9 records one more fits, with 10 none.
    return state.analysisDocument == analysis && g3w_SeveralRuns(state) && analysis->Runs.Count > 0 &&
           static_cast<int>(g3w_Records(*analysis, analysis->AnalysisKind).size()) < kMax3DWindows;
}

int g3w_Show(CG2DDoc& analysis, int k) {
    // An open window is just brought to the front; its data are not prepared again, and the result
    // is 0.
    for (CG3DDoc* doc : ThreeDWindowsOf(analysis))
        if (doc->Record == k) {
            if (CMDIView* view = doc->MainView()) view->ActivateFrame();
            return 0;
        }
    // A kept window that was closed opens again, as it was, on the runs there are.
    CG3DDoc* doc = g3w_Open(analysis, k);
    // Also reached when k has no record, which is not reported as an error.
    if (!doc) return 0;
    const int rc = g3w_Prepare(*doc);
    if (CMDIView* view = doc->MainView()) view->ShowFrameMaximized();
    return rc;
}

// The kind's 3D windows by title, open or kept only as a record.
std::vector<std::string> g3w_Titles(CG2DDoc& analysis) {
    const std::vector<CG3DDoc*> open = ThreeDWindowsOf(analysis);
    const std::vector<AnalysisWindow*> records = g3w_Records(analysis, analysis.AnalysisKind);
    std::vector<std::string> titles;
    // Title k belongs to record k. The deletion dialog and the curve popup pass these positions
    // back as record indexes, so no record may be skipped here.
    for (size_t k = 0; k < records.size(); ++k) {
        // Used for a window that is not open and whose record has no expression. An open one gives
        // its own title, as that may have changed.
        std::string title = "Blank";
        const auto shown =
            std::find_if(open.begin(), open.end(), [&](const CG3DDoc* d) { return d->Record == static_cast<int>(k); });
        if (shown != open.end())
            title = (*shown)->FormatTitle(1).value_or(std::string());
        else if (records[k]->expression && *records[k]->expression)
            title = records[k]->expression;
        titles.push_back(std::string(k3DCaption) + " " + title);
    }
    return titles;
}

// The chosen 3D windows go: the open one closes and its record goes, and
// the windows of the later records follow their records' new positions.
void g3w_Delete(CG2DDoc& analysis, const std::vector<int>& chosen) {
    AnalysisKindSettings* settings = analysis.KindSettings(analysis.AnalysisKind);
    if (!settings) return;
    // The chosen numbers refer to this list as it was before anything was deleted. With A, B, C
    // and the choice 0 and 2, A goes first and C moves to position 1, yet number 2 still finds C
    // here; its present position is looked up afresh below.
    const std::vector<AnalysisWindow*> records = g3w_Records(analysis, analysis.AnalysisKind);
    AnalysisSettings* all = analysis.Circuit() ? CircuitAnalysisSettings(analysis.Circuit()) : nullptr;
    for (const int k : chosen) {
        if (k < 0 || k >= static_cast<int>(records.size())) continue;
        AnalysisWindow* record = records[static_cast<size_t>(k)];
        const std::vector<AnalysisWindow*> now = g3w_Records(analysis, analysis.AnalysisKind);
        const auto at = std::find(now.begin(), now.end(), record);
        // A record chosen twice is no longer found the second time and is passed over.
        if (at == now.end()) continue;
        const int position = static_cast<int>(at - now.begin());
        // Closing comes before the renumbering. The other way round, the window of the next record
        // would drop to this position and be closed as well.
        for (CG3DDoc* doc : ThreeDWindowsOf(analysis))
            if (doc->Record == position) doc->OnCloseDocument();
        for (CG3DDoc* doc : ThreeDWindowsOf(analysis))
            if (doc->Record > position) --doc->Record;
        auto& windows = settings->windows;
        windows.erase(std::remove_if(windows.begin(), windows.end(),
                                     [&](const std::unique_ptr<AnalysisWindow>& w) { return w.get() == record; }),
                      windows.end());
        // Clears the settings' pointer to the record just freed, so that nothing follows it later.
        // The address is compared here, not read through.
        if (all && all->lastWindow[kWindow3D] == record) all->lastWindow[kWindow3D] = nullptr;
        analysis.SetModifiedFlag();
    }
}

}  // namespace

bool ThreeDWindowCommandTarget::OnCommand(int id) {
    CG2DDoc* analysis = g3w_OpenAnalysis();
    if (id == kCmdAdd3D) {
        // Tested again here, because a command can arrive without its menu state having been
        // brought up to date.
        if (!g3w_CanAdd(analysis)) return true;
        // Pulls the current curve into range: with 3 curves, -1 becomes 0 and 5 becomes 2.
        // g3w_CanAdd has made sure of at least one curve, so the upper bound is not below 0.
        const int curve = std::clamp<int>(analysis->CurrentCurve, 0, analysis->CurveCount() - 1);
        const int code = Add3DWindow(*analysis, curve, nullptr, true);
        // kResultShown means the user has seen the message already; reporting it would show it
        // twice.
        if (code && code != kResultShown) Reporter().Report(MessageRequest(code));
        return true;
    }
    if (id == kCmdDelete3D) {
        if (analysis) g3w_Delete(*analysis, ChooseWindowsToDelete(g3w_Titles(*analysis), "Delete 3D Window", nullptr));
        return true;
    }
    if (id >= kCmdShow3DFirst && id < kCmdShow3DFirst + kMax3DWindows) {
        if (analysis) {
            // The distance from the first id is the record index: 14605 shows record 2.
            const int code = g3w_Show(*analysis, id - kCmdShow3DFirst);
            if (code && code != kResultShown) Reporter().Report(MessageRequest(code));
        }
        return true;
    }
    return false;
}

bool ThreeDWindowCommandTarget::OnUpdateCommand(platform::CommandState& state) {
    const int id = state.Id();
    if (id == kCmdAdd3D) {
        state.Enable(g3w_CanAdd(g3w_OpenAnalysis()));
        return true;
    }
    if (id == kCmdDelete3D) {
        CG2DDoc* analysis = g3w_OpenAnalysis();
        state.Enable(analysis && !analysis->Run.Running && !g3w_Records(*analysis, analysis->AnalysisKind).empty());
        return true;
    }
    if (id >= kCmdShow3DFirst && id < kCmdShow3DFirst + kMax3DWindows) {
        CG2DDoc* analysis = g3w_OpenAnalysis();
        // An item is enabled when a record exists for it, whether or not its window is open, since
        // g3w_Show can open a closed one.
        state.Enable(analysis &&
                     id - kCmdShow3DFirst < static_cast<int>(g3w_Records(*analysis, analysis->AnalysisKind).size()));
        return true;
    }
    return false;
}

ThreeDWindowCommandTarget& ThreeDWindowCommands() {
    // Made at the first call and shared by all callers.
    static ThreeDWindowCommandTarget target;
    return target;
}

namespace {

// The 3D windows as the curve popup of the plot offers them, and their
// updates as the runs come.
class g3w_CurveWindows final : public DependentPlotWindowPort {
public:
    // Lists the open windows alone, each with its record index, the number ShowWindow takes. The
    // curve is not looked at, so windows of other curves appear too. ListWindows also gives the
    // closed ones.
    std::vector<DependentWindowEntry> WindowsOf(DependentWindowKind kind, CG2DDoc& document, int) override {
        std::vector<DependentWindowEntry> entries;
        if (kind != DependentWindowKind::ThreeD) return entries;
        for (CG3DDoc* doc : ThreeDWindowsOf(document))
            entries.push_back({doc->Record, doc->FormatTitle(1).value_or(std::string())});
        return entries;
    }
    int AddWindow(DependentWindowKind kind, CG2DDoc& document, int curve) override {
        if (kind != DependentWindowKind::ThreeD) return kResultNotBuilt;
        // The curve comes from the caller, not from the analysis's current curve as with the menu
        // command. When no window can be added the result is 0, so there is nothing to report.
        return g3w_CanAdd(&document) ? Add3DWindow(document, curve, nullptr, true) : 0;
    }
    int ShowWindow(DependentWindowKind kind, CG2DDoc& document, int k) override {
        if (kind != DependentWindowKind::ThreeD) return kResultNotBuilt;
        return g3w_Show(document, k);
    }
    std::vector<DependentWindowEntry> ListWindows(DependentWindowKind kind, CG2DDoc& document) override {
        std::vector<DependentWindowEntry> entries;
        if (kind != DependentWindowKind::ThreeD) return entries;
        const std::vector<std::string> titles = g3w_Titles(document);
        for (size_t k = 0; k < titles.size(); ++k) entries.push_back({static_cast<int>(k), titles[k]});
        return entries;
    }
    bool Offers(DependentWindowKind kind) const override { return kind == DependentWindowKind::ThreeD; }
    int UpdateWindows(CG2DDoc& document, bool visibleOnly) override { return Update3DWindows(document, visibleOnly); }
};

// Its address is registered below, so it must live as long as the program uses the popup; hence an
// object at file level.
g3w_CurveWindows g3w_curveWindows;

}  // namespace

// To be called before the first 3D window is made, since Create3DWindow asks for a document by the
// kind registered here.
void Install3DWindows() {
    RegisterDocumentTemplate(MakeDocumentTemplate<CG3DDoc, CG3DFrame, CG3DView>(kDoc3DPlot));
    Register3DSheetMessages();
    InstallDependentWindowKind(DependentWindowKind::ThreeD, &g3w_curveWindows);
}
