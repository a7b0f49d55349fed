/*
 * Serves as the common base of the analysis windows: it decides which working modes, commands and
 * redraws a window accepts, and sizes the text its plot draws. Commands arrive in OnCommand and
 * their menu state in OnUpdateCommand; both consult the same document state, so what is greyed and
 * what is refused stay in step. That state is the document's current mode, its data and whether a
 * run is computing. Whatever is not handled here passes on to CMDIView. Closing a window while
 * keeping its document relies on a flag that CloseKeepDocument sets and OnDestroy clears.
 */
#include "plots/ui/anview.h"

#include <algorithm>
#include <cmath>

#include "core/numbers.h"
#include "core/preferences.h"
#include "platform/app.h"
#include "plots/apdoc.h"
#include "plots/ui/plotframe.h"
#include "schematic/plotpreview.h"
#include "schematic/windowcopy.h"
#include "shell/runstate.h"
#include "shell/ui/fonts.h"
#include "shell/ui/mainframe.h"

namespace {

// Plot views: 2D analysis, filter response, attribute plot, performance, FFT.
bool av_IsPlotView(int kind) {
    return kind == kDocAnalysisPlot || kind == kDocFilter || kind == kDocCurvePlot || kind == kDocPerformance ||
           kind == kDocFFT;
}

// Separates screens from printers and other devices: the status bar, the limit on text scale and
// the clearing of cells matter on a raster display only.
bool av_OnDisplay(const CDrawContext& dc) { return dc.technology == platform::kTechRasterDisplay; }

}  // namespace

CANView::CANView(int kind) : CMDIView(kind) {}

CANView::~CANView() = default;

// Null when the view has no document or one of another type, so callers test the result before
// use.
CANDoc* CANView::AnalysisDocument() const { return dynamic_cast<CANDoc*>(GetDocument()); }

// A document that is not a CAPDoc has no run state here and counts as not busy. A paused run is
// not busy either, which opens the plot to commands during the pause.
bool CANView::RunBusy() const {
    const auto* plot = dynamic_cast<const CAPDoc*>(GetDocument());
    return plot && plot->Run.Running && !plot->Run.Paused;
}

// Shared by the command and its menu state, so both apply the same condition.
bool CANView::KeepCursorsCommandEnabled() const {
    const CANDoc* doc = AnalysisDocument();
    return doc && kind != kDocMonteCarlo && doc->modeCommand == kCmdModeCursor && !RunBusy();
}

bool CANView::DataIdle() const {
    const CANDoc* doc = AnalysisDocument();
    return doc && doc->HasData() && !RunBusy();
}

// Without an analysis document the default ModeUpdate is returned. Otherwise the rules themselves
// sit in shell::UpdateModeCommand, and this only gathers what they depend on.
shell::ModeUpdate CANView::PlotModeState(int id, bool fromMenu) const {
    const CANDoc* doc = AnalysisDocument();
    if (!doc) return shell::ModeUpdate{};
    shell::ModeUpdateContext context;
    context.menuLock = RunState().menuLock != nullptr;
    context.computing = RunBusy();
    context.plotObjects = true;
    context.hasPlot = doc->HasData();
    context.fromMenu = fromMenu;
    context.bar = &doc->localToolBar;
    context.currentMode = doc->modeCommand;
    return shell::UpdateModeCommand(context, id);
}

void CANView::Redraw(uint32_t flags) {
    if (!Exists()) return;
    if (flags & kRedrawPointObjects) drawsObjects_ = true;
    // Tested after the point flag, so a call carrying both flags ends with the objects hidden.
    if (flags & kRedrawClearObjects) drawsObjects_ = false;
    // Update paints before this call returns, so the wait cursor covers the whole drawing time.
    if (flags & kRedrawWholeWindow) {
        platform::WaitCursor wait;
        Invalidate();
        Update();
        return;
    }
    // Windows draw while they paint: the plot is drawn at the next paint.
    Invalidate();
}

// A mode that cannot be used here returns before the base is called, which leaves the document's
// current mode as it was.
void CANView::SetMode(int command) {
    const bool plotView = av_IsPlotView(kind);
    switch (command) {
    case kCmdModeScale:
        // In the 3D window, asking for Scale gives Select instead.
        if (kind == kDoc3DPlot) {
            CMDIView::SetMode(viewcmd::ModeSelect);
            return;
        }
        if (!plotView) return;
        break;
    case kCmdModeCursor:
        if (plotView) {
            // Cursors need a point to stand on.
            const CANDoc* doc = AnalysisDocument();
            // Only the first curve is examined; a document with no curves at all passes this test.
            if (doc && doc->CurveCount() > 0 && !doc->Curves[0].HasPoint()) return;
        } else if (kind != kDoc3DPlot) {
            return;
        }
        break;
    default: break;
    }
    // Read before the base call, which may change the mode; the comparison below needs the old
    // value.
    const int before = GetDocument() ? GetDocument()->modeCommand : 0;
    CMDIView::SetMode(command);
    // Entering or leaving Cursor mode shows or hides the cursors, and the
    // curves of 2D plot and performance windows are drawn anew for it: their
    // cached drawing tables go and the window paints at once.
    if ((before == kCmdModeCursor) == (command == kCmdModeCursor)) return;
    // The tables must go before the paint, or the curves would be drawn from the old ones.
    if (kind == kDocAnalysisPlot || kind == kDocPerformance) {
        if (auto* plot = dynamic_cast<CAPDoc*>(GetDocument())) plot->FreeRunTables();
        if (Exists()) {
            Invalidate();
            Update();
            return;
        }
    }
    Invalidate();
}

// The flag has to be set before the window is destroyed, since OnDestroy reads it. The document
// leaves the list first, and the frame, where there is one, is destroyed rather than the view
// alone.
void CANView::CloseKeepDocument() {
    CDoc* doc = GetDocument();
    if (!doc) return;
    auto* analysis = dynamic_cast<CANDoc*>(doc);
    if (analysis) analysis->KeepOnWindowClose = true;
    DocumentList().RemoveDocument(doc);
    if (frame)
        frame->Destroy();
    else
        Destroy();
}

// Example on a display 1080 high with a status bar of 20: h is 1080 - 40 - 20 = 1020, so a drawing
// 510 high gives 0.5. If the curve's Y range went from a span of 10 to one of 2, the factor is 5
// and the scale 2.5. A zero span, old or new, leaves the factor at 1.
double CANView::GetTextScale(CDrawContext& dc, const PlotCurve* curve) const {
    double factor = 1;
    if (curve) {
        const double span = curve->RangeHigh[kAxisY] - curve->RangeLow[kAxisY];
        const double previous = curve->PrevRangeHigh[kAxisY] - curve->PrevRangeLow[kAxisY];
        if (span != 0 && previous != 0) factor = previous / span;
    }
    // Stands in when there is no application object or it reports no screen height.
    double screenHeight = 768;
    int statusHeight = 0;
    if (platform::Application* app = platform::Application::Instance()) {
        const platform::SystemMetrics metrics = app->Metrics();
        if (metrics.screen.cy > 0) screenHeight = metrics.screen.cy;
    }
    if (CMainFrame* main = GetMainFrame(); main && av_OnDisplay(dc) && main->IsStatusBarVisible())
        statusHeight = main->StatusBarHeight();
    // The caption and the menu bar take about two lines of the screen.
    const double h = screenHeight - 2 * 20 - statusHeight;
    int width = 0, height = 0;
    GetDrawSize(&dc, &width, &height);
    double scale = h > 0 ? height / h * factor : factor;
    if (av_OnDisplay(dc)) scale = std::min(scale, 3.0);
    // A drawing of no height would give zero, and fonts need a usable factor.
    return scale == 0 ? 1 : scale;
}

platform::FontDesc CANView::CreateScaledFont(CDrawContext& dc, const FontSpec& spec, bool bold,
                                             const PlotCurve* curve) const {
    platform::FontDesc font;
    FontSpecToLogFont(spec, font);
    if (bold) font.weight = 700;
    // The cast drops the fraction, and the floor below keeps small plots legible: a height of -16
    // at scale 0.5 becomes -8 and is then raised to -10.
    int height = static_cast<int>(font.height * GetTextScale(dc, curve));
    if (std::abs(height) < 10) height = -10;
    font.height = height;
    return font;
}

void CANView::DrawCellText(CDrawContext& dc, const std::string& text, platform::Rect rect, unsigned flags) const {
    // A number cut off at the cell's edge could be read as a different value, so the whole text
    // gives way to the mark.
    const bool fits = dc.GetTextWidth(text.c_str()) <= rect.right - rect.left;
    const std::string shown = fits ? text : "#";
    if (av_OnDisplay(dc) && (flags & platform::TextBox::Right) && dc.surface) {
        const int width = dc.GetTextWidth(shown.c_str());
        // In a cell from 100 to 180, a text 30 wide has the strip from 100 to 150 cleared.
        const platform::Rect left{rect.left, rect.top, rect.right - width, rect.bottom};
        if (left.right > left.left) dc.surface->FillRect(left, dc.surface->GetBackgroundColor());
    }
    dc.DrawTextAligned(shown, rect, flags);
}

void CANView::DrawSlopeCell(CDrawContext& dc, const PlotCurve& curve, int denominatorAxis, int numeratorAxis,
                            platform::Rect rect, int method) const {
    DrawCellText(dc, SlopeCellText(curve, denominatorAxis, numeratorAxis, method), rect,
                 platform::TextBox::Right | platform::TextBox::VCenter | platform::TextBox::SingleLine);
}

void CANView::Print() {
    CANDoc* doc = AnalysisDocument();
    if (doc) PrintAnalysisWindows(doc->CircuitDoc, doc->AnalysisKind);
}

// Returning true ends the handling even when nothing was done, so a command refused here does not
// reach the base.
bool CANView::OnCommand(int id) {
    if (kind != kDocThumbnail && CopyWindowCommand(*this, id)) return true;
    if (id == viewcmd::FilePrintPreview) {
        if (CANDoc* doc = AnalysisDocument(); doc && doc->CircuitDoc)
            RunAnalysisPrintPreview(doc->CircuitDoc, doc->AnalysisKind, this);
        return true;
    }
    if (id == kCmdCloseAnalysisWindow || id == kCmdExitAnalysis) {
        // The close goes to the analysis view of the current run context, which need not be this
        // window.
        PostCloseFrame(CurrentRunContext().analysisView);
        return true;
    }
    // Text and Select are taken here only in plot views; in the others they fall through to the
    // base.
    if (id == kCmdModeScale || id == kCmdModeCursor || id == kCmdModeHorizontalTag || id == kCmdModeVerticalTag ||
        id == kCmdModeTag || ((id == kCmdModeText || id == viewcmd::ModeSelect) && av_IsPlotView(kind))) {
        SetMode(id);
        return true;
    }
    if (id == kCmdKeepCursorsOnSameBranch) {
        // Tested again here, so the command does nothing wherever its menu item is greyed.
        if (!KeepCursorsCommandEnabled()) return true;
        int32_t& keep = Prefs().keepCursorsOnSameBranch;
        keep = !keep;
        // Switching the option off leaves the cursors where they stand.
        if (keep) MoveRightCursorsToLeftBranch();
        return true;
    }
    if (id == kCmdDeleteAllObjects) {
        CANDoc* doc = AnalysisDocument();
        if (!doc || doc->Objects.empty()) return true;
        doc->DeleteGraphicObjects(false);
        // Deleting the objects counts as a change to the circuit the plot belongs to.
        if (CDoc* circuit = doc->CircuitDoc) circuit->SetModifiedFlag(true);
        Redraw(kRedrawWholeWindow | 0x08);
        return true;
    }
    return CMDIView::OnCommand(id);
}

bool CANView::OnUpdateCommand(platform::CommandState& state) {
    const int id = state.Id();
    const CANDoc* doc = AnalysisDocument();
    if (id == viewcmd::FilePrintPreview) {
        state.Enable(doc && doc->CircuitDoc);
        return true;
    }
    if (id == kCmdCopyWindowWmf || id == kCmdCopyWindowFile || id == kCmdCopyWindowEmf) {
        state.Enable(kind != kDocThumbnail);
        return true;
    }
    if (id == kCmdCloseAnalysisWindow || id == kCmdExitAnalysis) {
        state.Enable(true);
        return true;
    }
    // Graphics (its popup is the base view's) is greyed by the same rules.
    if (((id == kCmdModeText || id == viewcmd::ModeSelect) && av_IsPlotView(kind)) || id == kCmdModeScale ||
        id == kCmdModeCursor || id == kCmdModeHorizontalTag || id == kCmdModeVerticalTag || id == kCmdModeTag ||
        id == viewcmd::ModeGraphics) {
        // Graphics gets its state here although OnCommand leaves the command itself to the base.
        const shell::ModeUpdate mode = PlotModeState(id, state.FromMenu());
        state.Enable(mode.enabled);
        state.Check(mode.checked);
        return true;
    }
    if (id == kCmdKeepCursorsOnSameBranch) {
        state.Enable(KeepCursorsCommandEnabled());
        state.Check(Prefs().keepCursorsOnSameBranch != 0);
        return true;
    }
    if (id == kCmdDeleteAllObjects) {
        state.Enable(doc && !doc->Objects.empty());
        return true;
    }
    return CMDIView::OnUpdateCommand(state);
}

void CANView::OnDestroy() {
    auto* doc = AnalysisDocument();
    // Read before the base tears the window down: afterwards the document is touched only if this
    // flag said it stays.
    const bool kept = doc && doc->KeepOnWindowClose;
    CMDIView::OnDestroy();
    // The document stayed; the next close of its window is an ordinary one.
    if (kept) doc->KeepOnWindowClose = false;
}

// The small allowance on the limit absorbs rounding. With a = 9 and limit = 10, a step of 1
// reaches 10 and does not pass 10.00001, while a step of 1.1 does.
bool ScaleValueCheck(double a, double b, double step, double limit) {
    const double larger = std::max(a, b);
    const bool differs = larger != 0 && std::fabs((a - b) / larger) > 1e-6;
    return differs || limit * 1.000001 < a + step;
}

bool IsTagObjectKind(int kind) { return kind == 7 || kind == 8 || kind == 9; }
