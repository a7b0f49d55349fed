// The run callbacks of the 2D analysis document and the host that takes a
// transient run's points, in the order every kind's run keeps.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cmath>
#include <vector>

#include "analysis/limits.h"
#include "analysis/numout.h"
#include "analysis/start.h"
#include "analysis/sweep.h"
#include "compiler/compiled.h"
#include "compiler/options.h"
#include "compiler/sources.h"
#include "compiler/support.h"
#include "compiler/warnings.h"
#include "core/analysiskind.h"
#include "core/cmdline.h"
#include "core/desktop.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/report_port.h"
#include "core/result.h"
#include "core/services.h"
#include "document/cfanalysis.h"
#include "document/ctdoc.h"
#include "document/nodes.h"
#include "document/pages.h"
#include "engine/digitalrun.h"
#include "engine/distortion.h"
#include "engine/state.h"
#include "expr/compiled.h"
#include "expr/evaluate.h"
#include "expr/runstate.h"
#include "expr/stateful.h"
#include "expr/symbols.h"
#include "plots/animation.h"
#include "plots/casecurves.h"
#include "plots/cursors.h"
#include "plots/curvefunctions.h"
#include "plots/dependentwindows.h"
#include "plots/docranges.h"
#include "plots/runconsumer.h"
#include "shell/batchlog.h"
#include "shell/runstate.h"
#include "plots/fftcurves.h"
#include "plots/g2ddoc.h"
#include "plots/plotwindowport.h"
#include "plots/runwatch.h"
#include "plots/schematicport.h"
#include "shell/document.h"
#include "shell/report.h"

namespace {

constexpr int kEscape = 27;

// The curve expressions the run phases reach.
class rc_CurveExpressions {
public:
    // Made at every accepted point: a plot's few curves take no allocation.
    explicit rc_CurveExpressions(CG2DDoc& document) {
        const size_t count = document.Curves.size();
        CurveExpressions* pairs = local_.data();
        if (count > local_.size()) {
            more_.resize(count);
            pairs = more_.data();
        }
        size_t i = 0;
        for (PlotCurve& c : document.Curves) pairs[i++] = {c.Expr[kAxisX].get(), c.Expr[kAxisY].get()};
        set_.curves = count ? pairs : nullptr;
        set_.curveCount = static_cast<int32_t>(count);
    }
    rc_CurveExpressions(const rc_CurveExpressions&) = delete;
    rc_CurveExpressions& operator=(const rc_CurveExpressions&) = delete;
    AnalysisExpressions* Get() { return &set_; }

private:
    std::array<CurveExpressions, 8> local_{};
    std::vector<CurveExpressions> more_;
    AnalysisExpressions set_;
};

// What a transient run needs of the plot side: every accepted point is
// evaluated into the curves and stored; Esc and stop requests of the
// document end the run.
class rc_TransientHost final : public QuietIterationHost<TransientHost>, public RecordedPointsTaker {
public:
    explicit rc_TransientHost(CG2DDoc& document, const AnalysisRun* run = nullptr) : document_(document), run_(run) {}

    void PollRunKeys(SimulatorState& state, int) override {
        PlotWindows().ServiceRun(document_);
        if (document_.Run.AbortRequested || document_.Run.LastRunKey == kEscape) {
            state.LastRunKey = kEscape;
            state.StopRequested = 1;
        }
        if (document_.Run.StopRequest) state.RunStopRequest = 1;
    }
    bool InProbeState(const SimulatorState&) override { return document_.ProbeMode != 0; }
    void ShowStatus(const char* text) override { ShowRunPhase(document_, text); }
    int AcceptTimePoint(SimulatorState& state, TransientRun& run) override {
        AnalysisPoint& point = document_.Point;
        point.Time = state.Time;
        point.Tmin = run.Tmin;
        point.UicRun = StartsWithoutSolution(state) ? 1 : 0;
        if (run.TimeRange > 0) document_.ShowRunProgress((state.Time - run.Tmin) / run.TimeRange);
        // The first point of a run that solved an operating point holds it,
        // and the device records hold its values.
        if (point.RunPointIndex < 0)
            document_.WriteRunHeader(
                run.OperatingPointRequested && !state.UseInitialConditions ? &state.Solution : nullptr,
                run_ ? run_->recordedDeviceSections : nullptr, run_ ? run_->recordedDeviceVariables : nullptr,
                RecordedCaption());
        ++point.AnalysisPointCount;
        // A recorded case's points skip what its start found there is nothing to do.
        PointWork work = run_ && run_->replayingCase ? caseWork_ : PointWork{};
        // Every run's start settles whether its expressions keep state (they
        // are compiled before it and stay through it); breakpoints and
        // animation waits can change while a run in a window goes on.
        work.expressionState = caseWork_.expressionState;
        if (work.expressionState)
            if (int rc = document_.UpdateExpressionState()) return rc;
        // A worker's values serve only points whose curves keep no state here.
        const double* evaluated =
            run_ && run_->replayingCase && !work.expressionState ? run_->recordedCurveValues : nullptr;
        if (int rc = evaluated ? document_.TakeCurvePoint(evaluated) : document_.EvaluateCurvePoint()) return rc;
        if (document_.SaveFile.InUse()) {
            if (int rc = document_.SaveFile.WritePoint(state, run.AcceptedPoints, state.Time, &state.Solution))
                return rc;
        }
        document_.NoteAcceptedPoint(work.breakpoints);
        // Switches flipped since the last point drive from the next tick on.
        for (const auto& [name, high] : document_.PendingSwitchDrives)
            if (state.Digital)
                if (int rc = state.Digital->DriveSwitch(state, run, name.c_str(), high)) return rc;
        document_.PendingSwitchDrives.clear();
        // Only a schematic has displays (its kind is known without a cast at every point).
        if (CCTDoc* circuit = document_.Circuit(); circuit && circuit->kind == kDocCircuit)
            CaptureSchematicDisplays(circuit, state.Solution, state.Time);
        if (work.animation)
            AnimateWait(document_, false);
        else
            RunWatch().PointShown(document_);
        return document_.Run.StopFlag ? kResultShown : 0;
    }
    void ReportRunError(int messageId, double time) override {
        if (!document_.Run.MessageShown) Reporter().Report(MessageRequest(messageId).Args(time));
        document_.Run.MessageShown = 1;
    }
    void RunRestarting(SimulatorState& state, TransientRun&) override { document_.RestartRun(state.Time); }
    int AddExpressionBreakpoints(SimulatorState&, TransientRun&) override {
        rc_CurveExpressions expressions(document_);
        if (int rc = UpdateStatefulExpressions(expressions.Get(), kPhaseRunStart)) return rc;
        // A step or impulse drawn by an expression turns on a time point of its
        // own, or the solver would smear the edge over its next step.
        if (int rc = SetupExpressionBreakpoints(expressions.Get())) return rc;
        // What a case's points need done stays the same through the case.
        caseWork_.expressionState = HasAcceptedPointWork(expressions.Get());
        caseWork_.breakpoints = RunWatch().HasBreakpoints(document_);
        caseWork_.animation = AnimationStepsWait(document_);
        // RNDI values change on the run's own time points.
        return PrepareIntervalRandoms(expressions.Get());
    }
    // The run captions the workers make for their cases.
    void TakeCaptionsFrom(const CaseCaptionMaker* captions) { captions_ = captions; }
    // A recorded case's points go to the store a block at a time when its
    // start found nothing else to do at them.
    bool TakesRecordedPoints() override {
        return run_ && run_->replayingCase && !caseWork_.expressionState && !caseWork_.breakpoints &&
               !caseWork_.animation && document_.TakesPointBlocks();
    }
    int TakeRecordedPoints(const RecordedTransientEvent* points, size_t count, const double* curveValues,
                           size_t stride) override {
        return document_.TakePointBlock(points, count, curveValues, stride);
    }
    bool Confirm(int messageId, double value) override {
        // Nobody is there to agree to a run this long off-screen or in a batch:
        // the question is shown (logged) and answered No.
        const int answer = Reporter().Report(
            MessageRequest(messageId).Args(value).Style(mbstyle::YesNo | mbstyle::IconQuestion));
        if (BatchMode() || !Watched()) {
            Reporter().Report(MessageRequest()
                                  .Format("The run was not started: with nobody to answer, such a question is "
                                          "answered No.")
                                  .Class('W'));
            return false;
        }
        return answer != platform::dlgid::No;
    }

private:
    // The work at each accepted point; all of it unless a case's start
    // found some of it has nothing to do.
    struct PointWork {
        bool expressionState = true;  // stateful expressions and running extremes
        bool breakpoints = true;
        bool animation = true;  // beyond bringing the Watch window up to date
    };
    // The caption a recorded case brought, while what it was made from holds.
    const std::string* RecordedCaption() const {
        return run_ && run_->recordedCaption && captions_ && document_.CaseCaptionsHold(*captions_, run_->rebuilds)
                   ? run_->recordedCaption
                   : nullptr;
    }
    CG2DDoc& document_;
    const AnalysisRun* run_;
    PointWork caseWork_;
    const CaseCaptionMaker* captions_ = nullptr;
};

// Whether an expression reads only what a case recorded on another thread
// brings along (the solution, the run's variables and totals, the circuit's
// model values): no device's state, no digital node, and nothing that adds
// time points of its own to the run.
bool rc_ReadsOnlyRecordedValues(const CompiledExpression* expr) {
    if (!expr) return true;
    if (expr->flags2 & (kExtraRandomPerRun | kExtraAnalogDelay)) return false;
    for (ExprToken* t = expr->FirstToken(); t; t = t->Next()) {
        switch (t->code) {
        case kOperandDevice:
        case kOperandDigitalNode:
        case kTokStp:
        case kTokImpulse:
        case kTokRndi:
        case kTokDelay: return false;
        default: break;
        }
    }
    for (int i = 0; i < expr->bodyCount; ++i)
        if (!rc_ReadsOnlyRecordedValues(expr->bodies[i])) return false;
    for (int i = 0; i < expr->sharedCount; ++i)
        if (!rc_ReadsOnlyRecordedValues(expr->shared[i])) return false;
    return true;
}

bool rc_CurvesReadOnlyRecordedValues(const CG2DDoc& document) {
    for (const PlotCurve& c : document.Curves)
        if (!rc_ReadsOnlyRecordedValues(c.Expr[kAxisX].get()) || !rc_ReadsOnlyRecordedValues(c.Expr[kAxisY].get()))
            return false;
    return rc_ReadsOnlyRecordedValues(document.ReportWhen.get());
}

// The host and the cases of a transient run.
class rc_TransientPoints final : public analysis::TransientPoints {
public:
    rc_TransientPoints(CG2DDoc& document, const AnalysisRun& run) : cases_(document), host_(document, &run) {}
    TransientHost& Host() override { return host_; }
    RunCaseEvents& Cases() override { return cases_; }
    RecordedPointsTaker* Taker() override { return &host_; }
    void TakeCaptionsFrom(const CaseCaptionMaker* captions) override { host_.TakeCaptionsFrom(captions); }

private:
    DocumentRunCases cases_;
    rc_TransientHost host_;
};

}  // namespace

bool CurvesReadOnlyRecordedValues(const CG2DDoc& document) { return rc_CurvesReadOnlyRecordedValues(document); }

bool RecordedCaseFits(const CG2DDoc& document, bool followsCurve, const StepCurveView& began) {
    return rc_CurvesReadOnlyRecordedValues(document) && (!followsCurve || StepCurveView::Of(document) == began);
}

std::unique_ptr<analysis::TransientPoints> MakeTransientPoints(CG2DDoc& document, const AnalysisRun& run) {
    return std::make_unique<rc_TransientPoints>(document, run);
}

void ShowRunPhase(const CG2DDoc& document, const char* text) {
    const analysis::AnalysisSession* open = document.Analysis();
    if (text && open && !open->mode.hidden) RunMessages().ShowRunStatus(text);
}

int CG2DDoc::SetUpRun() {
    AnalysisKindSettings* settings = KindSettings(RunningKind);
    analysis::AnalysisSession* open = Analysis();
    if (!settings || !open) return kResultNotBuilt;
    // The circuit's own .OPTIONS SEED counts over the user's setting.
    const CircuitOptions* options = open->Options();
    SeedRandom(options ? options->settings.seed : GlobalSettings.seed);
    MonteCarloSeed = 0;
    SeriesCaptions.clear();
    PointsTakenInBlocks = 0;
    ReportWhen.reset();
    ReportWhenText.clear();
    Run.Running = 1;
    ++Run.Nesting;
    ClearCurves();
    Run.StopFlag = 0;
    Run.StopRequest = 0;
    Run.MessageShown = 0;
    // Every Run shows what is wrong with the limits, not only the first.
    ResetLimitErrors();
    Run.RunFailed = 0;
    Run.RunCounter = Run.CaptionRunCounter = 0;
    // Sessions on other threads start runs too: the counter is shared by all.
    static std::atomic<int64_t> serial{0};
    AnalysisSerial = ++serial;
    Point = AnalysisPoint();
    Point.Kind = RunningKind;
    // A batch's run mode (its command line's or the job line's /S or /R)
    // decides over the circuit's own choice.
    RunOption = ApplyCommandLineRunOption(settings->runOption, BatchMode());
    CurrentRunState().vars.frequency = 0;
    SetAnalysisKind(RunningKind);
    RunHeaderWritten = false;
    int result = 0;
    if (!PlotSuppressed) {
        // A series of runs starts its numeric output afresh.
        // A numeric output that cannot be made is reported; the runs go on
        // without it and keep their curves.
        // The first series goes on from what the start wrote into the file
        // (the compile's warnings), and so does a series that continues the
        // one before; every other one starts the file afresh.
        // A kind the circuit keeps no plot window settings for takes the
        // program's numeric output defaults.
        if (!settings->present && std::none_of(std::begin(settings->numOutWrite), std::end(settings->numOutWrite),
                                               [](int32_t flag) { return flag != 0; }))
            std::copy(std::begin(Prefs().numericOutput), std::end(Prefs().numericOutput), settings->numOutWrite);
        const bool wanted = settings->numOutWrite[kIncludeNumericOutput] != 0;
        NumericOutput& out = open->numericOutput;
        // The delimiter may have changed in the window's Properties since the
        // analysis opened: each series writes with the one stored now.
        out.delimiter = settings->numOutDelimiter ? static_cast<char>(settings->numOutDelimiter) : ' ';
        const bool goOn = (open->runSeries++ == 0 || ContinueOutput) && wanted && out.headerWritten;
        if (int rc = goOn ? out.Reopen() : out.Begin(wanted))
            Reporter().Report(MessageRequest(rc).Args(out.Path()));
        else
            SetRoutedNumericOutput(&out);
    }
    RunStartSeconds = GetSeconds();
    // A watched run's progress (the preference asks for it) counts from 0 %.
    RunProgress.End();
    const analysis::AnalysisSession* shown = Analysis();
    if (Prefs().analysisProgressBar && !PlotSuppressed && !BatchMode() && !RunState().dynamicMode && shown &&
        !shown->mode.hidden && RunProgress.Create(this))
        RunProgress.SetRange(0, 100);
    if (!BatchMode()) Run.AbortRequested = 0;
    if (!result) result = RunWatch().CompileBreakpoints(*this);
    return result;
}

void CG2DDoc::ShowRunProgress(double fraction) {
    if (!RunProgress.Shown() || !std::isfinite(fraction)) return;
    const analysis::AnalysisSession* open = Analysis();
    if (!open) return;
    const double temperatures = std::max<double>(1, static_cast<double>(open->limits.temperatures.size()));
    const double runs = temperatures * SeriesRuns(open->series.get());
    // A DC sweep's second variable makes passes beyond the planned runs: the
    // bar stops full rather than running past it.
    const double done = std::clamp((std::max(1, Run.RunCounter) - 1 + fraction) / runs, 0.0, 1.0);
    RunProgress.SetPosition(static_cast<int>(done * 100));
}

void CG2DDoc::BeginRun() {
    RescaledQuarter = RescaledHalf = 0;
    PendingSwitchDrives.clear();
    Run.WarningCount = 0;
    if (analysis::AnalysisSession* open = Analysis()) open->numericOutput.messagesWritten = 0;
    Run.LastRunKey = 0;
    Run.PausedCloseRequest = 0;
    TemperatureIndex = 0;
    Run.SeveralTemperatures = Temperatures.size() > 1 ? 1 : 0;
    ResetPointIndices();
    BeginStore();
    CursorStep = kCursorStepRight;
    ActiveCursor = 0;
    CursorFunction = kCursorNextDataPoint;
    ResetFloatingPointState();
    rc_CurveExpressions expressions(*this);
    UpdateStatefulExpressions(expressions.Get(), kPhaseReset);
    // The warnings of the last runs come off the schematic.
    if (CCTDoc* circuit = Circuit()) ClearWarningMarks(circuit);
    if (analysis::AnalysisSession* open = Analysis()) RequestRunValueOutputs(Circuit(), open->engine);
}

int CG2DDoc::PrepareNextRun(double temperature) {
    ++Run.RunCounter;
    ++Run.CaptionRunCounter;
    Point.RunPointIndex = -1;
    RunHeaderWritten = false;
    CurrentTemperature = temperature;
    return Circuit() ? 0 : kResultNotBuilt;
}

void CG2DDoc::DrawRunRandomValues() {
    rc_CurveExpressions expressions(*this);
    ::DrawRunRandomValues(Circuit(), expressions.Get());
}

void CG2DDoc::NoteAcceptedPoint(bool testBreakpoints) {
    for (int i = 0; i < CurveCount(); ++i) {
        Curves[static_cast<size_t>(i)].HasNewPoint = 0;
        if (ProbeMode != 1) NoteCurvePoint(i);
        TrackMinMax(i);
        if (ProbeMode != 1) FollowNewestPoint(*this, i, Point.RunPointIndex);
    }
    if (testBreakpoints) TestBreakpoints(*this);
}

bool CG2DDoc::TakesPointBlocks() const {
    if (Point.RunPointIndex < 0 || Run.StopFlag || ProbeMode || SaveFile.InUse() || !PendingSwitchDrives.empty() ||
        Point.DigitalReplayPoint || modeCommand == kPlotModeCursor)
        return false;
    if (std::any_of(Curves.begin(), Curves.end(), [](const PlotCurve& c) { return c.IsDigital != 0; })) return false;
    CCTDoc* circuit = Circuit();
    auto& self = const_cast<CG2DDoc&>(*this);
    return !HasWarningsToTest(circuit) && !CapturesSchematicDisplays(circuit) && !RunWatch().ShowsPoints(self);
}

int CG2DDoc::TakePointBlock(const RecordedTransientEvent* points, size_t count, const double* values, size_t stride) {
    const int curves = CurveCount();
    if (count == 0) return 0;
    PointsTakenInBlocks += static_cast<int64_t>(count);
    const bool initialConditions = std::any_of(points, points + count, [](const RecordedTransientEvent& e) {
        return e.initialConditions;
    });
    if (StoresTransientPoints(count, initialConditions)) {
        // Every curve stores every point at the same index: curve after
        // curve writes what point after point would. (No cursor follows the
        // newest point: TakesPointBlocks saw to that.)
        const int32_t before = Point.RunPointIndex;
        for (int i = 0; i < curves; ++i) {
            Point.RunPointIndex = before;
            StoreTransientPoints(i, &points[0].time, sizeof(RecordedTransientEvent), values + 4 * static_cast<size_t>(i),
                                 stride, count);
        }
        const RecordedTransientEvent& last = points[count - 1];
        Point.Time = last.time;
        Point.Tmin = last.tmin;
        Point.UicRun = 0;
        Point.AnalysisPointCount += static_cast<int32_t>(count);
        Point.RunPointIndex = before + static_cast<int32_t>(count);
        return Run.StopFlag ? kResultShown : 0;
    }
    for (size_t k = 0; k < count; ++k, values += stride) {
        const RecordedTransientEvent& e = points[k];
        Point.Time = e.time;
        Point.Tmin = e.tmin;
        Point.UicRun = e.initialConditions ? 1 : 0;
        ++Point.AnalysisPointCount;
        ++Point.RunPointIndex;
        for (int axis = kAxisX; axis <= kAxisY; ++axis) {
            for (int i = 0; i < curves; ++i) {
                PlotCurve& c = Curves[static_cast<size_t>(i)];
                const double* v = values + 4 * static_cast<size_t>(i) + 2 * static_cast<size_t>(axis);
                SetCurvePointResult(Point, c, axis, c.Expr[axis].get(), ComplexNumber{v[0], v[1]});
            }
        }
        // A curve's device point is that of its newest point: the block's
        // last places it (only the block's first can be skipped, and then
        // it places nothing anyway).
        const bool last = k + 1 == count;
        for (int i = 0; i < curves; ++i) {
            Curves[static_cast<size_t>(i)].HasNewPoint = 0;
            NoteCurvePoint(i, last);
            TrackMinMax(i);
            FollowNewestPoint(*this, i, Point.RunPointIndex);
        }
    }
    return Run.StopFlag ? kResultShown : 0;
}

void CG2DDoc::RestartRun(double failedAt) {
    // A restart before the first point has nothing to drop or explain.
    if (Point.RunPointIndex < 0) return;
    Store.RewindRun(Curves, Runs);
    Point.RunPointIndex = -1;
    analysis::AnalysisSession* open = Analysis();
    if (open && open->numericOutput.IsOpen() && !PlotSuppressed)
        open->numericOutput.Printf("\nThe run failed at T=%g and began again at T=0; the points before were dropped.\n",
                                   failedAt);
}

int CG2DDoc::UpdateExpressionState() {
    rc_CurveExpressions expressions(*this);
    // MINR and MAXR keep the extreme of the points accepted so far.
    UpdateAllRunningExtremes(expressions.Get());
    return UpdateStatefulExpressions(expressions.Get(), kPhaseAccept);
}

bool CG2DDoc::HasExpressionStateWork() {
    rc_CurveExpressions expressions(*this);
    return HasAcceptedPointWork(expressions.Get());
}

// A case's end clears the key, not the abort: an Esc that stopped a drawing
// between points (or was heard at a case's last point) still ends the series.
bool CG2DDoc::IsRunStopRequested() const {
    return Run.LastRunKey == kEscape || Run.AbortRequested != 0 || Run.StopRequest != 0;
}

namespace {

// The X distance one pixel of the curve's plot spans: points of one level
// closer than that draw as one. 0 (every point kept) for a curve that is not
// laid out on a linear X axis, as in a batch or a run without a window.
double rc_DifferenceResolution(const PlotCurve& c) {
    if (c.PlotWidth <= 0 || !c.AxisLinear[kAxisX] || c.DeviceScale[kAxisX] == 0) return 0;
    return 1.0 / std::fabs(c.DeviceScale[kAxisX]);
}

// After each run, every DIFA or DIFD curve:
// - A curve whose points are its own (a digital one: analog curves keep their
//   points in step with the shared column of the analysis variable) drops the
//   points of the run that repeat the level of the last point kept within a
//   pixel of it; the run's first point, every change of level and a point at
//   least a pixel on stay. Long digital runs then hold little more than their
//   changes, and the run's drawing is made again from what is kept.
// - The points at which its inputs differed go to the batch log as error lines
//   ("<circuit> At <x name> = <x>, <curve> generated an error."), 20 at most
//   for the run, so that a batch of digital comparisons tells which one failed
//   and where without a plot to look at. Outside a batch no such log is open
//   and nothing is written.
void rc_ReportDigitalDifferences(CG2DDoc& document, DataPointStore& store, PlotCurveArray& curves,
                                 const RunLog& runs) {
    if (runs.Count <= 0) return;
    FILE* log = BatchLog();
    const size_t run = static_cast<size_t>(runs.Count - 1);
    char circuit[kPathSize] = "";
    if (CCTDoc* owner = document.Circuit()) GetFileName(circuit, owner->PathName());
    int linesLeft = 20;
    for (PlotCurve& c : curves) {
        const uint32_t flags = c.ExprFlags(kAxisY);
        if (!(flags & kUnitDigitalDifference) || run >= c.RunFirst.size() || run >= c.RunLast.size()) continue;
        const int first = c.RunFirst[run];
        int count = c.RunLast[run] - first + 1;
        if (first < 0 || count <= 0) continue;
        std::vector<double> x(static_cast<size_t>(count)), y(static_cast<size_t>(count));
        store.GetValues(c.DataColumn[kSlotX], first, count, x.data());
        store.GetValues(c.DataColumn[kSlotY], first, count, y.data());
        if (c.IsDigital && c.DataColumn[kSlotX] != kSharedColumn) {
            DifferencePoints points{x.data(), y.data(), count, false, 0, 0, rc_DifferenceResolution(c)};
            bool thinned = false;
            const int kept = ThinDifferencePoints(&points, &thinned);
            if (thinned) {
                for (int k = 0; k < kept; ++k) {
                    store.SetValue(c.DataColumn[kSlotX], first + k, x[static_cast<size_t>(k)]);
                    store.SetValue(c.DataColumn[kSlotY], first + k, y[static_cast<size_t>(k)]);
                }
                const int last = first + kept - 1;
                if (c.PointIndex == c.RunLast[run]) c.PointIndex = last;
                c.RunLast[run] = last;
                c.XMinPoint = std::min(c.XMinPoint, c.PointIndex);
                c.XMaxPoint = std::min(c.XMaxPoint, c.PointIndex);
                c.FreeRunTables();
                count = kept;
            }
        }
        if (!log) continue;
        WriteDifferenceErrors(
            x.data(), y.data(), count, (flags & kUnitDigitalState) != 0, circuit, c.ExprText[kAxisX].c_str(),
            c.ExprText[kAxisY].c_str(), [](const char* line, void* to) { std::fputs(line, static_cast<FILE*>(to)); },
            log, &linesLeft);
    }
}

}  // namespace

int CG2DDoc::FinishCase(int code) {
    CutOffRun = code == kRunStopped ? static_cast<int32_t>(Runs.Count) - 1 : -1;
    analysis::AnalysisSession* open = Analysis();
    if (open && SaveFile.InUse()) {
        const int flushed = SaveFile.FlushPendingPoint(open->engine);
        if (!code) code = flushed;
    }
    if (!PlotSuppressed) PlotLatestPoint();
    if (code == 0 || code == kRunStopped) rc_ReportDigitalDifferences(*this, Store, Curves, Runs);
    if ((code == 0 || code == kRunStopped) && !Run.StopFlag) {
        ComputeFFTCurves(*this);
        if (Run.StopFlag) code = kResultShown;
    }
    Run.LastRunKey = 0;
    // The visible derived windows grow by the case just made; one whose
    // preparation fails (its message shown) ends the analysis.
    if (code == 0 && !PlotSuppressed && UpdateDependentPlotWindows(*this, true) != 0) code = kResultShown;
    // A distortion run has no points field: it always samples 1024 points.
    // A run that failed midway lists the points it made too: the numeric
    // output says its rows stop short, and they are all the user has of it.
    if (code != kResultNoMemory) {
        int points = kDistortionFftPoints;
        if (RunningKind != kDistortionKind) {
            points = GetLimitCount(Circuit(), RunningKind, PointsFieldIndex(RunningKind));
            const AnalysisSettings* settings = CircuitAnalysisSettings(Circuit());
            if (settings && RunningKind >= 0 && RunningKind < kAnalysisKindCount)
                points = settings->kinds[RunningKind].PointCount(points);
        }
        WriteRunCurves(points, code != 0 && code != kRunStopped);
    }
    return code;
}

int CG2DDoc::CheckReportCondition(const RunCase& runCase) {
    if (!ReportWhen || !runCase.source) return 0;
    ComplexNumber result{0, 0};
    int evaluated = 0;
    {
        CurveFunctionScope curves(*this);
        evaluated = EvaluateExpression(ReportWhen.get(), &result, nullptr);
    }
    if (int rc = evaluated) {
        if (!Run.MessageShown) Reporter().Report(MessageRequest(rc).Text(ReportWhenText.c_str()));
        Run.MessageShown = 1;
        return kResultShown;
    }
    analysis::AnalysisSession* open = Analysis();
    if (result.re == 0 || !open || !open->numericOutput.IsOpen()) return 0;
    open->numericOutput.Printf("%s occurred for the following parameters:\n", ReportWhenText.c_str());
    const std::string report = runCase.source->FailureReport(Circuit(), runCase.series);
    open->numericOutput.Printf("%s", report.c_str());
    return 0;
}

int CG2DDoc::FinishRun(int code) {
    if (code == 0) code = CheckMathError();
    RunProgress.End();
    RunWatch().RunFinished(*this);
    ResetFloatingPointState();
    if (code == kResultNoMemory || Run.StopFlag) ClearCurves();
    RunEndSeconds = GetSeconds();
    // The animated parts show where the run ended, whatever its waits showed.
    RedrawSchematicDisplays(Circuit());
    if (code != 0 && code != kRunStopped) {
        if (code != kResultShown && !Run.MessageShown) Reporter().Report(MessageRequest(code));
        code = kResultShown;
    }
    // What the runs wrote into the numeric output (model warnings, routed
    // messages) is pointed out once; a batch has nobody to read it.
    if (analysis::AnalysisSession* open = Analysis()) Run.WarningCount += open->numericOutput.messagesWritten;
    if (Run.WarningCount && !BatchMode()) Reporter().Report(MessageRequest(kMsgCheckNumericOutput).Timed());
    if (Run.Running) --Run.Nesting;
    Run.Running = 0;
    // Axes fitted to the data take nice ranges over the runs, written back
    // into the rows of the "Auto" ranges.
    if (code == 0 || code == kRunStopped) {
        const bool reduced = PlotWindows().CheckExcessiveDataPoints(*this) != 0;
        AutoScaleDocument(*this, reduced);
    }
    if (CCTDoc* circuit = Circuit()) ReportWarnings(circuit, RunningKind);
    // The options Convergence Assist relaxed go into the circuit, so that its
    // next run starts with them instead of failing its way there again. A
    // program's own scratch circuit (a characteristic curve's) keeps nothing.
    if (analysis::AnalysisSession* open = Analysis(); open && open->relaxed.Any()) {
        CCTDoc* circuit = Circuit();
        if (circuit && !(circuit->flags & kDocFlagInternalUse))
            WriteRelaxedOptions(circuit, open->engine.Options, open->relaxed.optionsRelaxed, open->relaxed.relaxLevel);
        open->relaxed = RelaxedOptionsNote();
    }
    // Files the run could not write fail the run: the exit status and a batch
    // log must not call it complete.
    if (SaveFile.Close() != 0 && (code == 0 || code == kRunStopped)) code = kResultShown;
    if (analysis::AnalysisSession* open = Analysis()) {
        // A reader of the numeric output alone must see that its rows stop
        // short: the reason is in the messages of the run.
        if (code != 0 && code != kRunStopped && open->numericOutput.IsOpen())
            open->numericOutput.Printf("\nThe run failed before its end; the rows above are all it produced.\n");
        // A disk that filled up during the run must not pass unnoticed.
        if (open->numericOutput.Close() != 0) {
            Reporter().Report(Message(kResultWriteError).Args(open->numericOutput.Path().c_str()));
            if (code == 0 || code == kRunStopped) code = kResultShown;
        }
    }
    // The status line named the run's phase ("Starting transient analysis.",
    // "Running AC Analysis."), which no longer holds once the run ended. A
    // time-domain run that reached its end said so last and keeps that.
    if (code != 0 || !IsTimeDomainAnalysis(RunningKind)) ShowRunPhase(*this, "");
    RunFinished = 1;
    if (code == 0 || code == kRunStopped) {
        DependentPlotWindows().RunFinished(*this);
        if (!PlotSuppressed && UpdateDependentPlotWindows(*this, false) != 0) code = kResultShown;
    }
    PlotWindows().RefreshThumbnail();
    // The cursors start at the first point and at the end of the first run.
    if (code == 0 || code == kRunStopped) {
        DocumentCursorPlacer placer(*this);
        RestoreCursorPositions(*this, placer);
    }
    // The window that was asked to close during the run closes now.
    if (Run.CloseAfterRun) PlotWindows().CloseAfterRun(*this);
    return code;
}

int CG2DDoc::RunSimulation(analysis::AnalysisSession& session) {
    if (session.document != Circuit()) return kResultNotBuilt;
    const int kind = session.kind;
    analysis::AnalysisSession* open = &session;
    // The document's points and the run's messages belong to this session
    // until the run ends, whichever one the windows show.
    struct Attach {
        analysis::AnalysisSession*& slot;
        analysis::AnalysisSession* previous;
        ~Attach() { slot = previous; }
    } attach{session_, session_};
    session_ = &session;
    analysis::SessionRunScope scope(session);
    // What the run reads of the circuit in hand (node names, its logs) is this
    // session's circuit, whichever session started last.
    RunContext& context = CurrentRunContext();
    context.circuitDocument = session.document;
    if (context.analysisDocument && context.analysisDocument != this) context.analysisDocument = this;
    const double t0 = GetSeconds();
    ClearRunLog();
    RunningKind = kind;
    AnalysisKind = kind;
    std::unique_ptr<analysis::RunConsumer> consumer = MakeDocumentRunConsumer(*this);
    const int result = analysis::RunSessionKind(session, *consumer);
    HasRun = 1;
    open->runTime = GetSeconds() - t0;
    AppendRunLogToInfoPage(open->document);
    AnalysisDialogs().RefreshLimits(open->document);
    return result;
}
