// The runs of the analysis kinds over a session: each reads its kind's limits
// into the session, makes the case series, has the run driver (or, for cases
// made on workers, its replay) run the engine, and hands every accepted point
// and case to a consumer.
//
// A consumer is what shows or keeps a run: the plot document of an analysis
// window, or the same document of a batch job nobody watches. It never calls
// the engine or starts workers itself. Every kind calls it in this order:
//   SetUpRun; the limits read and the case series made; PrepareRuns;
//   RebuildPlot; BeginRun; the points through the kind's host and the cases
//   through its RunCaseEvents; FinishRun.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "analysis/rundriver.h"
#include "engine/acrun.h"
#include "engine/dcsweep.h"
#include "engine/transient.h"

struct SaveFileRequest;
class SimulationSaveFile;
struct DistortionRunPlan;

namespace analysis {

class AnalysisSession;

// What takes a transient run's points: the engine's host, the cases, and the
// recorded points a block at a time (null: one by one).
class TransientPoints {
public:
    virtual ~TransientPoints() = default;
    virtual TransientHost& Host() = 0;
    virtual RunCaseEvents& Cases() = 0;
    virtual RecordedPointsTaker* Taker() = 0;
    // The run captions the workers make for their cases.
    virtual void TakeCaptionsFrom(const CaseCaptionMaker* captions) = 0;
};

class AcPoints {
public:
    virtual ~AcPoints() = default;
    virtual AcHost& Host() = 0;
    virtual RunCaseEvents& Cases() = 0;
};

class DcPoints {
public:
    virtual ~DcPoints() = default;
    virtual DcSweepHost& Host() = 0;
    virtual RunCaseEvents& Cases() = 0;
};

class RunConsumer {
public:
    virtual ~RunConsumer() = default;

    // ---- the series of runs
    // A series of runs of the session's kind begins: 0 or a result code.
    virtual int SetUpRun() = 0;
    // The Run Options choice SetUpRun read (0 Normal, 1 Save, 2 Retrieve).
    virtual int RunOption() const = 0;
    // Run Options "Save" or "Retrieve": the consumer's save file opened for the run.
    virtual int OpenSaveFile(SimulatorState& state, const SaveFileRequest& request) = 0;
    // The file OpenSaveFile opened, for a Retrieve run to read its points from.
    virtual SimulationSaveFile* OpenedSaveFile() = 0;
    // The probe state of the run's document (0 none, 1 the probe asks for values).
    virtual int ProbeState() const = 0;
    // The temperatures of the run and its number of stored runs are known:
    // the curves are prepared. 0 or a result code.
    virtual int PrepareRuns(const std::vector<double>& temperatures, size_t runs) = 0;
    // A failure was shown while the run was prepared (its points are not run).
    virtual bool FailureShown() const = 0;
    virtual int RebuildPlot() = 0;
    virtual void BeginRun() = 0;
    // The run's end: `code` as the engine ended it; the result of the run.
    virtual int FinishRun(int code) = 0;
    // The run ended with `code`; a failure shown during it makes it 15055.
    virtual int ShownFailureOr(int code) const = 0;
    // The engine's accepted and rejected points of the run are added to the consumer's.
    virtual void AddPointCounts(int64_t accepted, int64_t rejected) = 0;
    // The counts start again (a new simulation), and its driver runs are counted.
    virtual void ResetPointCounts() = 0;
    virtual void SetCompletedRuns(int runs) = 0;
    // A transient's Retrace repeats the run while someone watches it.
    virtual bool WatchesRetrace() const = 0;
    virtual void ClearFailureShown() = 0;

    // ---- the points of each kind, for the run `run`
    virtual std::unique_ptr<TransientPoints> TransientPointsOf(const AnalysisRun& run) = 0;
    virtual std::unique_ptr<AcPoints> AcPointsOf(const AnalysisRun& run) = 0;
    virtual std::unique_ptr<DcPoints> DcPointsOf(const AnalysisRun& run) = 0;

    // ---- cases made on workers
    // Whether what the consumer does at a point allows cases made on workers
    // for `kind`: its curves read only what a case brings along, no probe, no
    // save file, a normal run.
    virtual bool AllowsCaseWorkers(int kind) = 0;
    // Whether the consumer lists (or draws) the operating point's device
    // values, which the workers then collect.
    virtual bool ShowsRunOutput() const = 0;
    // The run's curves compiled on the workers; null: evaluated by the run.
    virtual std::shared_ptr<const CaseCurveCompiler> CaseCurves() = 0;
    // The cases' run captions made on the workers; null: made by the run.
    virtual std::shared_ptr<const CaseCaptionMaker> CaseCaptions(int rebuilds) = 0;
    // Whether a recorded case may be taken now; a step that follows the
    // plotted curve (`followsCurve`) also needs the plot as it is now.
    virtual std::function<bool()> RecordedCaseCheck(bool followsCurve) = 0;

    // ---- AC
    // Whether the prepared curves ask for a noise run: 0 with `noise` set, or
    // 15055 once a mix was reported.
    virtual int CurvesAskForNoise(bool& noise) = 0;
    // The next series of runs appends to the numeric output the last one wrote.
    virtual void ContinueOutput(bool on) = 0;

    // ---- distortion
    virtual void BeginDistortion() = 0;
    // The harmonic figures of each run, after its transient.
    virtual void FinishDistortionRun(const DistortionRunPlan& plan) = 0;
    // The rows' captions placed where the finished run's ranges put the plots.
    virtual void PlaceDistortionCaptions() = 0;
};

// The entries of the kinds: each runs the session's circuit with the kind's
// limits, the points going to `consumer`; the result of its FinishRun (or a
// result code, shown, when the run could not be set up).
int RunTransient(AnalysisSession& session, RunConsumer& consumer);
int RunAc(AnalysisSession& session, RunConsumer& consumer);
int RunDcSweep(AnalysisSession& session, RunConsumer& consumer);
int RunDistortion(AnalysisSession& session, RunConsumer& consumer);
// A transient run, repeated for its Retrace Runs while someone watches it.
int RunTransientRetraced(AnalysisSession& session, RunConsumer& consumer);
// One run of `run` as a simulation of its own: the consumer's point counts
// start again and it counts one driver run.
int RunOnce(int (*run)(AnalysisSession&, RunConsumer&), AnalysisSession& session, RunConsumer& consumer);
// The engine entry of the session's kind (its descriptor's): the result, or
// kResultShown once a kind without one was reported.
int RunSessionKind(AnalysisSession& session, RunConsumer& consumer);

// Registers the texts of the kinds' limit failures (DC sweep variables, noise).
void RegisterKindRunMessages();

// Whether an AC sweep's step follows the plotted curve (Auto, or a single frequency).
bool AcStepFollowsCurve(const AcLimits& limits);

}  // namespace analysis
