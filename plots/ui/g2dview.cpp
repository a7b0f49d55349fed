/*
 * Runs the plot window of a 2D analysis from opening to closing and writes its plot as a PDF. View
 * and frame steer a run through flags in the document's Run record: Pause, Stop and a close of the
 * window set them, and the pause wait or the run acts on them later. OpenAnalysisWindow builds the
 * window, its menus and its placements; PrepareClose stores the placements and takes the rest
 * down, with closingFromAnalysis deciding whether the analysis must still be ended. Numeric output
 * and the series dialogs are reached through ports that hold a null object until the real one is
 * installed.
 */
#include "plots/ui/g2dview.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "analysis/start.h"
#include "compiler/session.h"
#include "core/analysiskind.h"
#include "core/cmdline.h"
#include "core/filestream.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/port.h"
#include "core/report_port.h"
#include "core/result.h"
#include "core/textinput.h"
#include "document/cfanalysis.h"
#include "document/ctdoc.h"
#include "platform/app.h"
#include "platform/ui/print.h"
#include "plots/ui/animatewait.h"
#include "plots/ui/g2dpropsheet.h"
#include "plots/g2ddoc.h"
#include "plots/ui/labels.h"
#include "plots/ui/reducedlg.h"
#include "plots/ui/plotpage.h"
#include "plots/ui/plotframe.h"
#include "plots/ui/schematicvalues.h"
#include "plots/ui/seriesdialogs.h"
#include "schematic/viewcmds.h"
#include "shell/drawcontext.h"
#include "shell/ui/app.h"
#include "shell/ui/mainframe.h"

namespace {

// The placement record of the kind for the normal or the probe layout.
WindowPlacement* gv_StoredPlacement(CG2DDoc& document, int kind) {
    // The range test comes first, so a document without an analysis (kind -1) gives null instead
    // of a lookup. The result points into the stored settings: PrepareClose writes through it and
    // OpenAnalysisWindow reads it.
    AnalysisKindSettings* settings = kind >= 0 && kind < kPlotKindCount ? document.KindSettings(kind) : nullptr;
    if (!settings) return nullptr;
    return document.ProbeMode ? &settings->probePlacement : &settings->window.placement;
}

// A PDF this program wrote names it as its creator; Qt writes the info
// strings in UTF-16, so the name is looked for in both forms.
bool gv_WrittenByUs(const std::string& path) {
    // A file that cannot be read counts as not ours, so WritePlotPdf leaves it alone.
    InputFileStream in(path);
    if (!in) return false;
    // The whole file is read, as the search below does not depend on where the info strings stand.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Needs the PDF signature first, so a text file that merely mentions the name is not taken for
    // a plot. A file shorter than five bytes compares unequal and is refused too.
    if (bytes.compare(0, 5, "%PDF-") != 0) return false;
    if (bytes.find("Tarnwick") != std::string::npos) return true;
    // The length must be given: the text begins with a zero byte, and without the 16 (8 letters of
    // 2 bytes, high byte first) the string would end up empty, which find() reports as present in
    // any file.
    const std::string wide("\0T\0a\0r\0n\0w\0i\0c\0k", 16);
    if (bytes.find(wide) != std::string::npos) return true;
    // Hex-encoded UTF-16 (<FEFF0054...>).
    return bytes.find("005400610072006E007700690063006B") != std::string::npos ||
           bytes.find("005400610072006e007700690063006b") != std::string::npos;
}

// Messages for the kinds follow each other, so kind 2 takes kMsgAnalysisTitleFirst + 2. A kind
// without a plot window, or a missing or empty message, gives the plain title; the result is
// therefore never empty.
std::string gv_Title(int kind) {
    const char* text = HasPlotWindow(kind) ? GetMessageText(kMsgAnalysisTitleFirst + kind) : nullptr;
    return text && *text ? text : "Analysis";
}

// Stands in until a real port is installed: OpenNumericOutput gets kResultNotBuilt back and
// reports it, without having to test for a missing port.
class gv_NoNumericOutputWindows final : public NumericOutputWindowPort {
public:
    int ShowNumericOutput(const std::string&, const FontSpec&, bool) override { return kResultNotBuilt; }
};
PortSlot<NumericOutputWindowPort, gv_NoNumericOutputWindows> gv_numericOutput{"NumericOutputWindowPort",
                                                                              PortFill::kAtStartup};

}  // namespace

NumericOutputWindowPort& NumericOutputWindows() { return gv_numericOutput.Get(); }

NumericOutputWindowPort* InstallNumericOutputWindows(NumericOutputWindowPort* port) {
    return gv_numericOutput.Install(port);
}

// ---- the view -----------------------------------------------------------------------------------

CG2DView::CG2DView() : CAPView(kDocAnalysisPlot) {}

// Null when the view has no document or one of another class, which is why the methods here test
// the result before using it.
CG2DDoc* CG2DView::Document2D() const { return dynamic_cast<CG2DDoc*>(GetDocument()); }

void CG2DView::OnDraw(platform::DrawSurface& surface) {
    const CG2DDoc* doc = Document2D();
    if (doc && doc->ProbeMode == 1) return;
    // The plot is drawn first, so the target circles lie on top of the curves.
    CAPView::OnDraw(surface);
    if (TargetMarkers) {
        CDrawContext dc(&surface);
        DrawOptimizerTargets(dc);
    }
}

std::vector<platform::Point> OptimizerTargetPoints(const CG2DDoc& document) {
    std::vector<platform::Point> points;
    const int kind = document.ShownKind();
    // A document without a circuit has no optimizer settings; null then leads to the empty result
    // below.
    AnalysisSettings* settings = document.Circuit() ? CircuitAnalysisSettings(document.Circuit()) : nullptr;
    // Guards both subscripts that follow: kind into the optimizer table and 0 into the curves.
    if (!settings || kind < 0 || kind >= kAnalysisKindCount || document.CurveCount() == 0) return points;
    const PlotCurve& curve = document.Curves[0];
    // A criterion without a valid marker has no known X level and gets no point, so the points may
    // be fewer than the criteria and their indexes do not match.
    for (const OptimizerCriterion& c : settings->optimizer[kind].Criteria)
        if (c.Kind != kCriterionNone && c.MarkerValid)
            points.push_back({curve.ToDevice(kAxisX, c.MarkerX), curve.ToDevice(kAxisY, c.Target)});
    return points;
}

void CG2DView::DrawOptimizerTargets(CDrawContext& dc) {
    const CG2DDoc* doc = Document2D();
    if (!TargetMarkers || !doc || !dc.surface || doc->CurveCount() == 0) return;
    const std::vector<platform::Point> points = OptimizerTargetPoints(*doc);
    if (points.empty()) return;
    const DeviceRect& r = doc->Curves[0].PlotRect;
    // Saved so that the clip set next ends with this method; each way out after this line must
    // reach RestoreState.
    dc.surface->SaveState();
    // Targets outside the shown range still have device points; clipping to the plot rectangle
    // keeps their circles off the scales and margins.
    dc.surface->IntersectClipRect(platform::Rect{r.left, r.top, r.right, r.bottom});
    const PlotViewInfo view = MakeViewInfo(dc);
    const platform::PenDesc pen = dc.SelectPen(CurveTextColor(doc->Curves[0], view));
    const platform::BrushDesc brush = dc.SelectBrush(9);
    // The circle's box reaches 4 device units to each side: a point at (100, 50) gives the box 96,
    // 46 to 104, 54.
    for (const platform::Point& p : points) dc.surface->Ellipse(platform::Rect{p.x - 4, p.y - 4, p.x + 4, p.y + 4});
    dc.SelectPenHandle(pen);
    dc.SelectBrushHandle(brush);
    dc.surface->RestoreState();
}

void CG2DView::OnRun() {
    CG2DDoc* doc = Document2D();
    // A paused run is not resumed by Run; that is left to Pause and Continue.
    if (!doc || doc->Run.Paused || doc->AnalysisKind < 0) return;
    DiscardTrackerBackgrounds();
    if (doc->Run.Running) return;
    // In probe mode Run is the probe's New Run.
    if (doc->ProbeMode) {
        if (CMainFrame* main = GetMainFrame()) main->RouteCommand(kCmdProbeNewRunId);
        return;
    }
    CCTDoc* circuit = doc->Circuit();
    // RunOpenAnalysis works on the open analysis, so Run does nothing unless the shown session
    // belongs to this window's circuit.
    if (!circuit || !analysis::ShownSession() || analysis::ShownSession()->document != circuit) return;
    RunStateValues& state = RunState();
    // The program-wide flag is up for the length of the RunOpenAnalysis call; it is separate from
    // the document's own Run.Running, which the tests above use.
    state.running = true;
    RunOpenAnalysis(circuit);
    state.running = false;
    Invalidate();
}

void CG2DView::ShowProperties() { ShowPlotProperties(*this, 1); }

void CG2DView::OnPause() {
    CG2DDoc* doc = Document2D();
    if (!doc) return;
    // A second Pause arrives here while the first call is still waiting in its loop further down.
    // Clearing the flag is enough: the first call sees it, leaves the loop and tidies up.
    if (doc->Run.Paused) {
        doc->Run.Paused = 0;
        RunState().paused = false;
        return;
    }
    if (!doc->Run.Running) return;
    // Nothing holds a batch or probe run.
    if (BatchMode() || doc->ProbeMode) return;
    // The flag goes up before the displays are redrawn and the wait begins, so Continue, Stop and
    // a close of the window find the run held.
    doc->Run.Paused = 1;
    RunState().paused = true;
    if (CMainFrame* main = GetMainFrame()) main->SetRunStateTextById(kMsgPausedHint);
    // A held run shows where it stands on the schematic's animated parts,
    // and its curves up to the point it holds at.
    RedrawSchematicDisplays(doc->Circuit());
    ShowHeldRun();
    // The run is held by not returning from this call: messages are handled in a nested loop until
    // Continue, Stop or another Pause clears Paused, or the frame's OnClose sets
    // PausedCloseRequest. Without an application object there is no wait and the pause ends at
    // once.
    if (platform::Application* app = platform::Application::Instance()) {
        auto done = [doc] { return !doc->Run.Paused || doc->Run.PausedCloseRequest; };
        while (!done()) app->RunUntil(done, 100);
    }
    // Read before the flag is cleared. Paused must be cleared as well before the frame is closed
    // below: with it still set, OnClose would only note another request and keep the window open.
    const bool close = doc->Run.PausedCloseRequest != 0;
    doc->Run.PausedCloseRequest = 0;
    doc->Run.Paused = 0;
    RunState().paused = false;
    if (CMainFrame* main = GetMainFrame()) main->UpdateRunStateText();
    // The close asked for during the pause: the run stops and the window
    // closes after its end steps.
    if (close && frame) frame->Close();
}

void CG2DView::OnStop() {
    CG2DDoc* doc = Document2D();
    if (!doc) return;
    // Clearing Paused releases a wait in OnPause; the abort request set below is then there when
    // the held run goes on.
    doc->Run.Paused = 0;
    RunState().paused = false;
    if (doc->Run.Running) {
        // Only a request: the run is still active when this method returns.
        doc->Run.AbortRequested = 1;
        doc->Run.LastRunKey = 27;
    }
}

bool CG2DView::NumericOutputAvailable() const {
    const CG2DDoc* doc = Document2D();
    if (!doc || doc->AnalysisKind < 0 || doc->Run.Running || doc->Run.Paused) return false;
    // Any value but -1 here withholds the output, whichever window asks.
    if (RunState().dynamicAnalysis != -1) return false;
    CCTDoc* circuit = doc->Circuit();
    if (!circuit || !analysis::ShownSession() || analysis::ShownSession()->document != circuit) return false;
    const CircuitModels* models = GetCircuitModels(circuit);
    // Compile notes are enough by themselves: with no plotted curves but one note, the command
    // stays available.
    if (doc->PlottedCount <= 0 && !(models && models->Notes.Count > 0)) return false;
    // A run that wrote no numeric output (its switch off) has none to show:
    // the command would do nothing.
    return CheckFileExists(NumericOutputPath(circuit, doc->AnalysisKind).c_str()) == 0;
}

void CG2DView::OpenNumericOutput() {
    CG2DDoc* doc = Document2D();
    const int kind = doc ? doc->AnalysisKind : -1;
    if (kind < 0 || kind >= kPlotKindCount) return;
    CCTDoc* circuit = doc->Circuit();
    if (!circuit) return;
    const AnalysisKindSettings* settings = doc->KindSettings(kind);
    // Without settings for the kind a default font is used, so the output still opens.
    const FontSpec font = settings ? settings->numOutFont : FontSpec();
    const int code =
        NumericOutputWindows().ShowNumericOutput(NumericOutputPath(circuit, kind), font, doc->ProbeMode != 0);
    // Both 0 and kResultShown pass silently; the latter marks a result the user needs no further
    // message for.
    if (code && code != kResultShown) Reporter().Report(MessageRequest(code));
}

void CG2DView::PrepareClose(bool endAnalysis) {
    CG2DDoc* doc = Document2D();
    if (!doc) return;
    // The placement has to be taken while the frame still exists. The pointer is null for a kind
    // outside the plot kinds, and then nothing is stored.
    if (WindowPlacement* stored = gv_StoredPlacement(*doc, doc->AnalysisKind)) {
        platform::Placement placement;
        GetFramePlacement(&placement);
        *stored = FromPlatformPlacement(placement);
    }
    CCTDoc* circuit = doc->Circuit();
    // The circuit window's place during analysis is kept apart from the plot's, with its own
    // record for probe mode; OpenAnalysisWindow applies it the next time.
    if (CMDIView* circuitView = circuit ? circuit->MainView() : nullptr) {
        platform::Placement placement;
        circuitView->GetFramePlacement(&placement);
        (doc->ProbeMode ? circuit->probePlacement : circuit->analysisPlacement) = FromPlatformPlacement(placement);
        // The area would hand the activation to whichever child it lists
        // next, often another circuit, and the next analysis key would run
        // that one: the circuit whose analysis this was takes it first. So it
        // does when a window that goes with the analysis (a histogram) was
        // the active one.
        const CMDIView* active = GetActiveView();
        const bool analysisActive = (frame && frame->IsActive()) || (active && !active->IsCircuitView());
        if (analysisActive && circuitView->frame) circuitView->frame->Activate();
    }
    doc->ReleaseForClose();
    RestoreMainMenus();
    DiscardTrackerBackgrounds();
    // Set before the document leaves the list and the frame goes, since the document has to
    // outlive its window: the next analysis opens a new window on it.
    doc->KeepOnWindowClose = true;
    DocumentList().RemoveDocument(doc);
    // The view is about to go. Its pointers in the document and the run context are cleared only
    // if they still name this view, so those of another window stay.
    if (doc->PlotView == this) doc->PlotView = nullptr;
    RunContext& rc = CurrentRunContext();
    if (rc.analysisView == this) rc.analysisView = nullptr;
    // False when the analysis itself is closing the window; ending it from here would start the
    // same close again.
    if (!endAnalysis) return;
    if (circuit && analysis::ShownSession() && analysis::ShownSession()->document == circuit) CloseAnalysis(circuit);
}

void CG2DView::InstallAnalysisMenus(int kind) {
    // Headless runs have no main window and so no menu bar to change.
    CMainFrame* main = GetMainFrame();
    if (!main) return;
    ::InstallAnalysisMenus(main->MainMenu(), kind, savedMenus_);
    main->RefreshMenuBar();
}

void CG2DView::RestoreMainMenus() {
    CMainFrame* main = GetMainFrame();
    // Reached both from PrepareClose and from OnDestroy; without installed menus there is nothing
    // to put back.
    if (!main || !savedMenus_.installed) return;
    ::RestoreMainMenus(main->MainMenu(), savedMenus_);
    // The Component menu came back as a copy: it fills itself again as it opens.
    InstallComponentMenu();
    main->RefreshMenuBar();
}

void CG2DView::OnDestroy() {
    // A window that goes with its circuit leaves the menu bar as it found it.
    RestoreMainMenus();
    // The base class comes last, so the menus are restored while the view is still whole.
    CAPView::OnDestroy();
}

bool CG2DView::OnCommand(int id) {
    CG2DDoc* doc = Document2D();
    // Returning true marks a command as handled, even where its conditions made it do nothing; a
    // break hands it on to CAPView.
    switch (id) {
    case kCmdRunAnalysis: OnRun(); return true;
    case kCmdPauseAnalysis: OnPause(); return true;
    case kCmdContinueAnalysis:
        // Clearing the flag is what ends the wait in OnPause, which then tidies up and lets the
        // run go on.
        if (doc) doc->Run.Paused = 0;
        RunState().paused = false;
        return true;
    case kCmdStopAnalysis: OnStop(); return true;
    case kCmdPrintValues:
        if (doc) doc->PrintValues = !doc->PrintValues;
        return true;
    case kCmdNumericOutput: OpenNumericOutput(); return true;
    case kCmdAnimateOptions:
        if (doc) AnimateOptionsCommand(*doc);
        return true;
    case kCmdSteppingDialog:
    case kCmdMonteCarloOptions:
    case kCmdOptimize:
        // As long as the null port is installed, Handles is false and the command goes on to the
        // base class.
        if (!doc || !SeriesDialogs().Handles(id)) break;
        SeriesDialogs().Run(*doc, id);
        return true;
    case kCmdLabelBranches:
        // Redrawn only when at least one label was added.
        if (doc && CanLabelBranches(*doc) && LabelBranchesCommand(*doc) > 0) Invalidate();
        return true;
    case kCmdLabelDataPoints:
        if (doc && CanLabelDataPoints(*doc, kind) && LabelDataPointsCommand(*doc)) Invalidate();
        return true;
    case kCmdReduceDataPoints:
        // Data points are not reduced during a run or a pause, but the command still counts as
        // handled.
        if (doc && !doc->Run.Running && !doc->Run.Paused) ReduceDataPointsCommand(*doc);
        return true;
    case kCmdGoToX:
    case kCmdGoToY:
    case kCmdGoToBranch:
        if (!doc || doc->CurveCount() == 0 || doc->Run.Running || !doc->HasData()) break;
        ActivateFrame();
        // X and Y are shown by a cursor; a branch change keeps the mode.
        if (id != kCmdGoToBranch && doc->modeCommand != kCmdModeCursor) SetMode(kCmdModeCursor);
        PerformanceFunctions().GoToValue(*this, id);
        return true;
    case kCmdGoToPerformance:
        if (!doc || doc->CurveCount() == 0 || doc->Run.Running) break;
        // The found points are shown by the cursors.
        if (doc->modeCommand != kCmdModeCursor) SetMode(kCmdModeCursor);
        PerformanceFunctions().GoToPerformance(*this);
        return true;
    default: break;
    }
    return CAPView::OnCommand(id);
}

bool CG2DView::OnUpdateCommand(platform::CommandState& state) {
    const CG2DDoc* doc = Document2D();
    // Both flags are false without a document, so the cases below can use them without testing it
    // again.
    const bool running = doc && doc->Run.Running;
    const bool paused = doc && doc->Run.Paused;
    switch (state.Id()) {
    case kCmdRunAnalysis: state.Enable(doc && doc->AnalysisKind >= 0 && !running && !paused); return true;
    case kCmdPauseAnalysis:
        // Stays enabled during a pause, because the same command resumes the run; the check mark
        // shows that state.
        state.Enable(running || paused);
        state.Check(paused);
        return true;
    case kCmdContinueAnalysis: state.Enable(paused); return true;
    // In probe mode Stop is not offered, just as OnPause does not hold a probe run.
    case kCmdStopAnalysis: state.Enable(running && doc->ProbeMode == 0); return true;
    case kCmdPrintValues:
        state.Enable(true);
        state.Check(doc && doc->PrintValues);
        return true;
    case kCmdNumericOutput: state.Enable(NumericOutputAvailable()); return true;
    case kCmdAnimateOptions: state.Enable(doc && doc->ProbeMode == 0 && doc->AnalysisKind >= 0); return true;
    case kCmdSteppingDialog:
    case kCmdMonteCarloOptions:
    case kCmdOptimize:
        // Asks the port as OnCommand does, so the items stay grey until dialogs are installed.
        state.Enable(doc && doc->RunningKind >= 0 && !running && !paused && SeriesDialogs().Handles(state.Id()));
        return true;
    case kCmdGoToPerformance:
    case kCmdGoToX:
    case kCmdGoToY:
    case kCmdGoToBranch: state.Enable(doc && doc->HasData() && doc->CurveCount() > 0 && !running); return true;
    // The test takes a document that is not const, hence the cast; the same holds for the data
    // point labels below.
    case kCmdLabelBranches: state.Enable(doc && CanLabelBranches(*const_cast<CG2DDoc*>(doc))); return true;
    case kCmdLabelDataPoints: {
        const int analysisKind = doc ? doc->AnalysisKind : -1;
        // The wording depends on the analysis kind, so it is set anew at each update.
        if (doc) state.SetText(LabelDataPointsMenuText(analysisKind));
        state.Enable(doc && CanLabelDataPoints(*const_cast<CG2DDoc*>(doc), kind));
        return true;
    }
    case kCmdReduceDataPoints: state.Enable(doc && doc->RunningKind >= 0 && !running && !paused); return true;
    default: break;
    }
    return CAPView::OnUpdateCommand(state);
}

namespace {

// Handles no command, which keeps the menu items grey and makes OnCommand pass them on; Run is
// then not reached from there.
class gv_NoSeriesDialogs final : public SeriesDialogsPort {
public:
    bool Handles(int) const override { return false; }
    void Run(CG2DDoc&, int) override {}
};

PortSlot<SeriesDialogsPort, gv_NoSeriesDialogs> gv_seriesDialogs{"SeriesDialogsPort", PortFill::kAtStartup};

}  // namespace

SeriesDialogsPort& SeriesDialogs() { return gv_seriesDialogs.Get(); }

SeriesDialogsPort* InstallSeriesDialogs(SeriesDialogsPort* port) { return gv_seriesDialogs.Install(port); }

// ---- the frame ----------------------------------------------------------------------------------

bool CG2DFrame::OnClose() {
    auto* plotView = dynamic_cast<CG2DView*>(view);
    CG2DDoc* doc = plotView ? plotView->Document2D() : nullptr;
    // Without a 2D document there is no run to stop and nothing to store, so the frame may close.
    if (!doc) return true;
    if (!closingFromAnalysis) {
        // Tested before Running, because a held run has both flags set. Returning false keeps the
        // window; the wait in OnPause sees the request, clears Paused and closes the frame again,
        // and that second close takes the Running branch below.
        if (doc->Run.Paused) {
            doc->Run.PausedCloseRequest = 1;
            return false;
        }
        if (doc->Run.Running) {
            // The run stops at its next point; its end steps post the close again.
            doc->Run.AbortRequested = 1;
            doc->Run.LastRunKey = 27;
            doc->Run.CloseAfterRun = 1;
            return false;
        }
    }
    // Must be read before the flag is set below; afterwards each close would look as if the
    // analysis had asked for it.
    const bool endAnalysis = !closingFromAnalysis;
    // Ending the analysis asks the window to close: it is closing already.
    closingFromAnalysis = true;
    plotView->PrepareClose(endAnalysis);
    return true;
}

// ---- opening and closing ------------------------------------------------------------------------

int OpenAnalysisWindow(CG2DDoc& document, int kind) {
    // No main window or no plot for the kind is not an error: 0 lets the analysis go on without a
    // window.
    if (!GetDocumentHost() || !HasPlotWindow(kind)) return 0;
    RunContext& rc = CurrentRunContext();
    // A document has one plot window. An open one is shown and activated again, and its menus,
    // placement and mode stay as they are.
    if (CMDIView* open = document.MainView()) {
        rc.analysisView = open;
        if (open->frame) {
            if (!open->frame->IsVisible()) open->frame->Show(platform::show::Normal);
            open->frame->Activate();
        }
        return 0;
    }
    CMDIView* view = document.OpenFrame(gv_Title(kind).c_str());
    if (!view) return kResultNoMemory;
    rc.analysisView = view;
    document.PlotView = view;
    // The document outlives its windows, so a close request left from an earlier one would
    // otherwise close the new window at its first pause or after its first run.
    document.Run.CloseAfterRun = 0;
    document.Run.PausedCloseRequest = 0;
    if (auto* plotView = dynamic_cast<CG2DView*>(view)) plotView->InstallAnalysisMenus(kind);
    // The bar the circuit keeps for its plot windows.
    if (AnalysisSettings* settings = CircuitAnalysisSettings(document.Circuit());
        settings && document.ToolChoices.Take(document, settings->plotToolLines) && view->frame)
        document.localToolBar.RebuildButtons(view->frame);
    // The circuit window takes the place it had the last time an analysis
    // was shown, then the plot window its own.
    CCTDoc* circuit = document.Circuit();
    if (CMDIView* circuitView = circuit ? circuit->MainView() : nullptr) {
        const WindowPlacement& place = document.ProbeMode ? circuit->probePlacement : circuit->analysisPlacement;
        // A record of any other length is not applied, and the circuit window stays where it is.
        if (place.length == kPlacementLength) circuitView->ApplyFramePlacement(ToPlatformPlacement(place));
    }
    const WindowPlacement* stored = gv_StoredPlacement(document, kind);
    // Without a stored record a default placement is applied.
    view->ApplyFramePlacement(stored ? ToPlatformPlacement(*stored) : platform::Placement{});
    if (view->frame && !view->frame->IsVisible()) view->frame->Show(platform::show::Normal);
    // Activated after the circuit window has been moved, so the plot ends up as the active window.
    if (view->frame) view->frame->Activate();
    view->SetMode(viewcmd::ModeSelect);
    if (CMDIView* circuitView = document.Circuit() ? document.Circuit()->MainView() : nullptr)
        circuitView->SetMode(viewcmd::ModeSelect);
    return 0;
}

void CloseAnalysisWindow(CG2DDoc& document) {
    CMDIView* view = document.MainView();
    auto* frame = view ? dynamic_cast<CG2DFrame*>(view->frame) : nullptr;
    // A window that closes already is the one that asked.
    if (!frame || frame->closingFromAnalysis) return;
    // Set before Close: OnClose then skips its pause and run checks, closes at once and does not
    // end the analysis a second time.
    frame->closingFromAnalysis = true;
    frame->Close();
}

void RegisterAnalysisWindowTemplate() {
    // Ties the document kind to these three classes; the casts to CG2DView and CG2DFrame elsewhere
    // here depend on that pairing.
    RegisterDocumentTemplate(MakeDocumentTemplate<CG2DDoc, CG2DFrame, CG2DView>(kDocAnalysisPlot));
}

// ---- the plot on paper --------------------------------------------------------------------------

int WritePlotPdf(CG2DDoc& document, const std::string& path) {
    std::error_code error;
    // The form with an error code does not throw; if the check itself fails, the path counts as
    // free and a real problem shows up when the file is written.
    if (std::filesystem::exists(path, error) && !gv_WrittenByUs(path)) {
        Reporter().Report(MessageRequest(kMsgPlotFileNotOurs).Args(path.c_str()));
        // The message is already out, so kResultShown tells the caller not to report again.
        return kResultShown;
    }
    // A window to draw through: the open one, or a hidden one for the print.
    CMDIView* open = document.MainView();
    // A missing window casts to null as well, so one test covers both cases.
    auto* view = dynamic_cast<CAPView*>(open);
    bool hidden = false;
    if (!view) {
        if (!GetDocumentHost()) {
            Reporter().Report(MessageRequest(kResultNotBuilt));
            return kResultShown;
        }
        view = dynamic_cast<CAPView*>(document.OpenFrame(gv_Title(document.AnalysisKind).c_str()));
        if (!view) {
            Reporter().Report(MessageRequest(kResultNoMemory));
            return kResultShown;
        }
        // From here on each way out must close this window again, keeping the document, or a
        // window the user did not open would stay behind.
        hidden = true;
    }
    // The new file replaces the old one only when it is complete; its scratch
    // name is this export's own, beside the file a link names.
    const std::string target = ResolveWriteTarget(path.c_str());
    std::string partial;
    const int handle = CreateTemporaryBeside(target, &partial);
    if (handle < 0) {
        Reporter().Report(MessageRequest(kResultWriteError).Args(path.c_str()));
        if (hidden) view->CloseKeepDocument();
        return kResultShown;
    }
    // Only the reserved name is needed; the PDF writer opens the file by its path.
    close(handle);
    platform::PageSetup setup;
    setup.landscape = true;
    setup.marginMm = 10;
    setup.title = document.Title.empty() ? gv_Title(document.AnalysisKind) : document.Title;
    platform::PdfDocument pdf;
    int result = 0;
    if (!pdf.Open(partial, setup)) {
        result = 15008;
    } else {
        CDrawContext dc(&pdf.Page());
        view->RedrawAll(dc);
        // A page that cannot be finished counts as a failure, so an incomplete file is not
        // installed over the old one.
        if (!pdf.End()) result = 15008;
    }
    // Reached with result 0 only after the PDF was completed; until this step an existing file at
    // the target is unchanged.
    if (!result && InstallTemporaryFile(partial.c_str(), target.c_str()) != 0) result = 15008;
    if (result) {
        // Clears away the scratch file after any failure; the error code keeps a failed removal
        // from throwing and hiding the first error.
        std::filesystem::remove(partial, error);
        Reporter().Report(MessageRequest(result).Args(path.c_str()));
        result = kResultShown;
    }
    if (hidden) view->CloseKeepDocument();
    return result;
}

std::string AnalysisPlotPdfPath(const std::string& circuitPath, int kind) {
    // One file for each kind of plot, none the circuit's own print (x.pdf):
    // a batch line that prints the circuit and the plots of several
    // analyses keeps every one of them.
    static const char* const kKindNames[kPlotKindCount] = {"tran", "ac", "dc", "distortion"};
    std::filesystem::path path(circuitPath);
    // Only the last extension is replaced: "amp.v2.cir" with kind 1 becomes "amp.v2.ac.pdf".
    // HasPlotWindow guards the subscript, and a kind without a plot window gets "plot".
    path.replace_extension(std::string(".") + (HasPlotWindow(kind) ? kKindNames[kind] : "plot") + ".pdf");
    return path.string();
}

int PrintAnalysisPlot(CCTDoc* circuit) {
    CG2DDoc* document = AnalysisDocumentOf(circuit);
    // A circuit without a path gives no place to put the PDF, so it is refused like one without an
    // analysis document.
    if (!document || !circuit->PathName()[0]) {
        Reporter().Report(MessageRequest(kResultNotBuilt));
        return kResultShown;
    }
    return WritePlotPdf(*document, AnalysisPlotPdfPath(circuit->PathName(), document->AnalysisKind));
}
