// The 2D analysis document: the document of the analysis plot window, kept
// hidden beside its circuit or text document for as long as that lives. It
// builds the plot curves from the curve rows of the analysis limits, runs the
// analyses through the run callbacks the drivers rely on, and writes each
// run's curves into the numeric output.
//
// The analysis settings themselves (limits, curve rows, numeric output
// switches, reduction counts) live with the circuit (document/cfanalysis.h);
// this document reads them for the running kind.
//
// Order of the callbacks of a run (what every driver does):
//   SetUpRun; the driver reads its limits; PrepareCurves(true, false);
//   RebuildPlot; BeginRun; per temperature and case: PrepareNextRun, the
//   circuit set up at the temperature by analysis control's run driver,
//   StartRun, then per accepted point EvaluateCurvePoint and
//   NoteAcceptedPoint; after each case FinishCase; at the end FinishRun.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/services.h"
#include "document/cfsections.h"
#include "engine/distortion.h"
#include "engine/savefile.h"
#include "plots/apdoc.h"

struct AnalysisKindSettings;
struct CollectedDeviceVariables;
struct DeviceTableSection;
struct OperatingPointData;
struct RunCase;
struct RecordedTransientEvent;
class CaseCaptionMaker;
namespace analysis {
class AnalysisSession;
}

// Messages of the curve build.
enum PlotCurveMessage : int {
    kMsgNoCurveToPlot = 13801,   // "%EMust select an expression to plot."
    kMsgIllegalRange = 13803,    // "%EIllegal range."
    kMsgFftXExpression = 13810,  // "%ECan't plot FFT/IFT function for X expr."
    kMsgFftNeedsFOrT = 13811,    // "%EX expression must be F or T when Y expression is an FFT/IFT."
    kMsgResNeedsT = 13812,       // "%EX expression must be T when Y expression is an FS or RES"
    kMsgDigitalX = 13813,        // "%ECan't plot digital function for X expression."
    kMsgDigitalInAc = 13815,     // "%ECan't plot digital variables in AC."
    kMsgPositiveRange1 = 5490,   // "%EThe values in the Variable 1 Range field must be positive."
    kMsgNoExpression = 10410,    // "%EMissing expression in '%.200s'." (the expression compiler's)
};
// Registers the texts above.
void RegisterPlotMessages();

// Message ids of the analysis window.
enum AnalysisWindowMessage : int {
    kMsgAnalysisTitleFirst = 13984,  // "Transient Analysis" ... "Distortion Analysis"
    kMsgPausedHint = 17898,          // "Hit Ctrl+SPACE to continue."
    kMsgAnimateWait = 17888,         // "Wait": a run step waits out its animation delay
    kMsgPlotFileNotOurs = 13995,     // the plot file exists and was not written by the program
    kMsgPlotFileFailed = 13996,      // the plot file could not be written
    kMsgKeepCursorsPrompt = 17193,   // the status prompt of Keep Cursors on Same Branch
};
// Registers the texts above.
void RegisterAnalysisWindowMessages();

// Result codes of a run.
constexpr int kRunStopped = 15056;      // stopped by the user; the end steps treat it as success
constexpr int kRunConvergence = 14190;  // a convergence failure

// The State Variables option of a kind: 3 Retrace repeats the transient.
constexpr int32_t kStateVariablesRetrace = 3;

struct RunCase;

class CG2DDoc : public CAPDoc {
public:
    CG2DDoc();
    ~CG2DDoc() override;

    // ---- document
    void OnCloseDocument() override;
    std::optional<std::string> ExpandKeywords(const std::string& text, bool multiLine, bool lineBreaks) override;
    std::optional<std::string> FormatTitle(int flag) override;
    int DisplayEveryN() const override;
    bool IsAnalysisDocument() const override { return true; }
    // The settings of the kind the document shows.
    PlotWindowSettings* WindowSettings() override;
    // A bar the user changed goes into the circuit's record of the plot
    // windows' bar, so that Save writes it.
    void LocalToolBarChanged() override;

    // The settings of a kind (the circuit's analysis limits), null when the
    // circuit has none.
    AnalysisKindSettings* KindSettings(int kind) const;
    // The bar of the plot windows against the choices the circuit keeps for
    // them (one bar for every analysis kind); the window takes them when it opens.
    KeptToolChoices ToolChoices;
    // The session this document's run belongs to: the one it runs (from
    // RunSimulation's start to its end), else the active one
    // (analysis::ActiveSession) when it is on its circuit; null when none.
    analysis::AnalysisSession* Analysis() const;

    // ---- captions
    // The run-state caption: temperature, Monte Carlo case or stepping.
    std::optional<std::string> FormatRunCaption(int flag, bool multiLine, bool lineBreaks);
    // The caption keywords ($Temperature, $case, $Stepping ...) put in.
    std::optional<std::string> BuildCaption(const std::string& text, bool multiLine, bool lineBreaks);
    // The run captions of the cases its workers make, as FormatRunCaption(1,
    // false, true) makes them while the run is live, from the document and
    // circuit as they are now (`rebuilds`: the circuit's compiles during the
    // run so far); null when memory ran out.
    std::shared_ptr<const CaseCaptionMaker> MakeCaseCaptions(int rebuilds);
    // Whether the captions `captions` makes are still those of the run: the
    // run is live and nothing they read has changed since they were made.
    bool CaseCaptionsHold(const CaseCaptionMaker& captions, int rebuilds) const;
    // The series' words of a run ("Stepping R1=100"), by its run number; empty
    // when the run has none.
    const std::string& SeriesCaption(int runNumber) const;

    // ---- curves
    // Rebuilds the curves of the running kind from its curve rows; with
    // prepareStore also the data store. A failure sets the stop flag.
    int PrepareCurves(bool prepareStore, bool keepRanges);
    // Before the first run (nothing plotted yet): the curves of the shown
    // kind built from the limits without a run, so that a printout shows the
    // plot's frame, grid and scales; quietly nothing when the limits do not
    // build. True when curves are there to draw.
    bool PrepareCurvesWithoutRun();
    // The curve of one row, or `useFlag` ORed into the curve already added.
    int AddCurve(int row, int32_t useFlag, bool& added, int& curveIndex);
    // Compiles one axis expression into a curve; mode 2 ignores errors.
    int CompileCurveExpression(const std::string& text, const std::string& shownText, int curve, int axis, int mode);
    // Ranges and grid steps of both axes from the row.
    int SetUpCurveRanges(int curve, int row);
    bool HasFftCurves() const;
    // In probe mode: the curves the probe asks for (ProbeCurvePort).
    int PrepareProbeCurves(bool prepareStore);
    // The curves' expressions compiled again from their texts against the
    // circuit compiled anew between two runs; their points stay.
    int RecompileCurves();

    // ---- run callbacks
    // Runs the session's analysis on its circuit (this document's), the
    // document taking its points.
    int RunSimulation(analysis::AnalysisSession& session);
    int SetUpRun();
    void BeginRun();
    // The next run at `temperature` is numbered (the run driver sets the
    // circuit up at it next).
    int PrepareNextRun(double temperature);
    // Before each run (every case of a series): the random values that hold
    // for one run (RNDR, RNDC, and RND) are drawn anew in the curves and in
    // the circuit's device values.
    void DrawRunRandomValues();
    // Every curve's file values read for the run of the case: 0, or a result
    // code (shown).
    int LoadImportData(const RunCase& runCase);
    // The point callback: every curve stores its newest point and tracks its
    // ranges; the breakpoints are tested unless the caller knows there are none.
    void NoteAcceptedPoint(bool testBreakpoints = true);
    // Whether the points of a case made elsewhere may be stored a block at a
    // time (TakePointBlock): past its first point, a point does nothing here
    // but store the curves' values the worker evaluated (no warning to test,
    // no save file, no cursor to follow, no schematic display or Watch
    // window to bring up to date, no digital curve).
    bool TakesPointBlocks() const;
    // Stores `count` recorded points (kPoint events), the curves' values of
    // the first at `values` (`stride` doubles a point), exactly as the point
    // callback stores them one by one: 0, or 15055 when the run is to stop.
    int TakePointBlock(const RecordedTransientEvent* points, size_t count, const double* values, size_t stride);
    // The current run begins again (a failed time loop restarts at its
    // start): the points it stored are dropped and the numeric output says
    // why. `failedAt` is where the run failed.
    void RestartRun(double failedAt);
    int UpdateExpressionState();
    // Whether UpdateExpressionState has anything to do: false when no curve
    // or device expression keeps state or a running extreme.
    bool HasExpressionStateWork();
    bool IsRunStopRequested() const;
    // After each case: the skipped points flushed and the run's numeric output.
    int FinishCase(int code);
    int FinishRun(int code);
    // With the "Analysis Progress Bar" preference on, a watched run shows on
    // the status bar how much of all its runs is done ("%d%%"): the present
    // run is `fraction` done (a transient's time, an AC run's frequency, a DC
    // sweep's value, each as the share of its range from its start).
    void ShowRunProgress(double fraction);
    CStatusProgress RunProgress;
    // The end of a distortion run: each run's waveform (row 3) over the last
    // period becomes its harmonic figures, written into the curves of rows
    // 0-2 as points at the harmonic frequencies.
    void FinishDistortionRun(const DistortionRunPlan& plan);

    // The numeric output of a run: its caption box once, with the operating
    // point and the device tables when the run solved one (`solution`, else
    // null), at the run's first point.
    // `deviceSections`: the operating point's device tables made where the
    // point was solved (a case run on another thread); null collects them here.
    // `caption`: the run caption made where the case ran; null makes it here.
    void WriteRunHeader(const std::vector<double>* solution,
                        const std::vector<DeviceTableSection>* deviceSections = nullptr,
                        const std::shared_ptr<const CollectedDeviceVariables>* deviceVariables = nullptr,
                        const std::string* caption = nullptr);
    // At the end of the run: the curve tables of the listed curves, `points`
    // rows each (a run that failed midway: up to its last point).
    void WriteRunCurves(int points, bool cutShort = false);

    // ---- fields
    // The harmonic figures of the last distortion run (index n: harmonic n).
    HarmonicFigures DistortionFigures;
    int32_t PlotSuppressed = 0;
    // The next series of runs appends to the numeric output the last one wrote.
    bool ContinueOutput = false;
    int32_t ProbeMode = 0;
    int32_t PrintValues = 0;
    int32_t RunOption = 0;  // 0 Normal, 1 Save, 2 Retrieve
    int32_t RunFinished = 0;
    // Different for every analysis set up (in any document): what windows
    // measured on the runs of one analysis is not reused for the next.
    int64_t AnalysisSerial = 0;
    int32_t HasRun = 0;
    int32_t CompletedRuns = 0;  // driver runs of the last RunSimulation
    // The run an Esc ended before its end (its curves stop where it was cut
    // off, so its measures mean nothing); -1 when the last run ran to its end.
    int32_t CutOffRun = -1;
    int32_t RunningKind = -1;
    // The kind the document shows: the running one, else the analysis kind.
    int ShownKind() const { return RunningKind >= 0 ? RunningKind : AnalysisKind; }
    // Per kind, where the thumbnail window was last (left = right: never placed).
    platform::Rect ThumbnailRect[kPlotKindCount] = {};
    int32_t RescaledQuarter = 0, RescaledHalf = 0;
    // The simulator's accepted and rejected time points over the last simulation.
    int64_t AcceptedPointCount = 0;
    int64_t AnimationRedrawTick = 0;  // wall milliseconds of the last animation step
    // DIGITAL SWITCH parts flipped during the run (PART name, now 1), handed
    // to the digital simulator at the next accepted point.
    std::vector<std::pair<std::string, bool>> PendingSwitchDrives;
    int64_t RejectedPointCount = 0;
    double RunStartSeconds = 0;
    double RunEndSeconds = 0;
    int32_t MonteCarloSeed = 0;
    // The series' words of each run of the analysis, by run number - 1.
    std::vector<std::string> SeriesCaptions;
    // The Report When condition of the series running, compiled when its
    // first case is ready (and again after the circuit is compiled anew);
    // null: none.
    std::shared_ptr<CompiledExpression> ReportWhen;
    std::string ReportWhenText;
    int CompileReportCondition(const std::string& text);
    // Compiles a text over the runs of analysis kind `kind` (a Report When
    // check, a performance function's condition, an optimizer constraint),
    // which may call performance functions of the plotted curves and may read
    // the circuit's values where the last run left them: 0 (`out` null for an
    // empty text), or 15055 with the reason shown.
    int CompileWholeRunText(const std::string& text, int kind, std::shared_ptr<CompiledExpression>& out);
    // Compiles a measure of finished runs (a performance plot's, table's or
    // 3D window's function, a histogram's measure, an optimizer criterion)
    // for the running analysis: the performance functions read this
    // document's curves, the defines stepping varies take their values in
    // run `run` (-1: their present ones), and a text that reads what exists
    // only while an analysis runs (a node voltage, T, TEMP, F) is refused with
    // 13781, since after the run it would give whatever the last point left.
    // 0 (`out` null for an empty text), or 15055 with the reason shown.
    int CompileMeasureText(const std::string& text, int run, std::shared_ptr<CompiledExpression>& out);
    // After a case of `runCase`'s series: when the condition holds at the
    // run's last point, its failure report goes into the numeric output.
    int CheckReportCondition(const RunCase& runCase);
    // The temperature list of the analysis and the current one.
    std::vector<double> Temperatures;
    int32_t TemperatureIndex = 0;
    double CurrentTemperature = 27;
    // The caption box of the run in hand is in the numeric output.
    bool RunHeaderWritten = false;
    // The points of the series stored a block at a time (TakePointBlock).
    int64_t PointsTakenInBlocks = 0;
    // The simulation save file of Run Options "Save".
    SimulationSaveFile SaveFile;

private:
    std::string RowExpressionText(int curve, int axis) const override;
    // The session whose run is in hand.
    analysis::AnalysisSession* session_ = nullptr;
};

// The analysis document of a circuit or text document, made (hidden) on
// first use; null for a null document or when memory ran out.
CG2DDoc* AnalysisDocumentOf(CCTDoc* document);
// Runs the analysis open on the circuit to its end: 0, or the result code
// (shown already when it is 15055).
int RunOpenAnalysis(CCTDoc* document);
// Runs a session's analysis to its end in its circuit's analysis document
// (made when there is none): the same result.
int RunSession(analysis::AnalysisSession& session);
