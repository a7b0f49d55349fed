// An analysis session: one analysis of one circuit, from its start (the
// compile, the set-up at 27 degrees, the matrix, the numeric output file) to
// its end, with everything its runs read and write: the engine state, the run
// variables its expressions read, the numeric output, the typed limits and
// case settings of the run in hand and its case series.
//
// A session is a value its maker owns: the analysis window's document holds
// the one it shows, a batch job the one it runs. Several may be alive at once
// on different circuits; a run reaches its session through the arguments it
// is given, never through the program's shown one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analysis/numout.h"
#include "analysis/stepplan.h"
#include "analysis/sweep.h"
#include "engine/acrun.h"
#include "engine/dcsweep.h"
#include "engine/state.h"
#include "engine/transient.h"

class CCTDoc;
class CaseSeries;
namespace core {
class RunEnvironment;
}
struct AnalysisKindSettings;
struct CurveRow;
struct CircuitOptions;
struct CompiledCircuit;

// How an analysis is started: in place (Dynamic AC/DC, transfer function and
// sensitivity runs have no window), hidden (tools that run an analysis without
// showing it), and the transfer-function or sensitivity driver behind it.
struct AnalysisStartMode {
    bool inPlace = false;
    bool hidden = false;
    bool transferFunction = false;
    bool sensitivity = false;
};

namespace analysis {

// The most runs a Monte Carlo series makes.
constexpr int kMaxMonteCarloRuns = 30000;

// A Number of Runs text as a count: "1k" runs are 1000 (the scale suffixes of
// numbers, truncated toward zero); no text is the default 10. Not clamped.
long ParseMonteCarloCount(const char* text);
// The run count a Number of Runs text gives: 1 to 30000.
int MonteCarloRunCount(const char* text);

// The Monte Carlo settings of a kind as a run uses them, read from the
// kind's texts once (the texts stay for the file they came from).
struct MonteCarloRunSettings {
    bool on = false;       // the kind's Monte Carlo switch
    int runs = 10;         // 1 .. kMaxMonteCarloRuns
    int distribution = 1;  // 1 Gauss, 2 Uniform, 3 Worst Case
    int32_t seed = 0;      // > 0: a repeatable sequence
    bool zeroToleranceFirst = false;
    std::string reportWhen;  // the Report When condition; empty: none
    // The Number of Runs text gave a count outside 1..30000.
    bool clamped = false;
    // A series of draws: the switch on and more than one run.
    bool Active() const { return on && runs > 1; }
};
// The kind's settings as a run uses them (the run count clamped to 1..30000).
MonteCarloRunSettings PeekMonteCarloRunSettings(const AnalysisKindSettings& settings);
// A clamped run count's text is rewritten to the count the runs make.
void KeepMonteCarloRunText(AnalysisKindSettings& settings, const MonteCarloRunSettings& read);
// Both: the settings read and a clamped count's text rewritten.
MonteCarloRunSettings ReadMonteCarloRunSettings(AnalysisKindSettings& settings);

// The stepping records of a kind as a run uses them, read from their texts
// once as the run starts (the texts stay for the file they came from).
struct SteppingRunSettings {
    SteppingPlan plan;    // no panels when no record is on or the reading failed
    StepFailure failure;  // what the reading failed on; its code is 0 when it did not fail
};
SteppingRunSettings ReadSteppingRunSettings(const AnalysisKindSettings& settings);

// The limits of the run in hand as its driver read them, typed: the kind's
// texts evaluated once at the run's start.
struct RunLimits {
    TransientLimits transient;  // transient and distortion runs
    AcLimits ac;
    DcSweepRun dcSweep;
    std::vector<double> temperatures;
};

class AnalysisSession {
public:
    AnalysisSession(CCTDoc* document, int kind);
    ~AnalysisSession();
    AnalysisSession(const AnalysisSession&) = delete;
    AnalysisSession& operator=(const AnalysisSession&) = delete;

    // The circuit. Its compiled state lives in the circuit document; the
    // session attaches the engine to it and releases it at its end.
    CCTDoc* document;
    int kind;
    AnalysisStartMode mode;
    // Made in the program's run context (for its analysis window or a batch
    // job): its start and end keep the program's run state (the open
    // analysis kind, where run messages go, the settings a closed analysis
    // leaves). A session of a run of its own, on a thread of its own, touches
    // none of it, so two such sessions run side by side.
    bool program = true;
    // Where the run messages of a session that is not the program's go
    // (its numeric output while it is being written); null: nowhere.
    NumericOutput* routedOutput = nullptr;
    // The engine state bound to the compiled circuit; its run (engine.Run)
    // holds the variables and the solution the run's expressions read.
    SimulatorState engine;
    RunReadState& RunState() const { return engine.Run; }
    NumericOutput numericOutput;
    SweepList sweep;
    int lastBuildResult = 0;
    double setupTime = 0, runTime = 0;
    int32_t runSeries = 0;  // series of runs set up since the start
    // A SPICE text's analysis statements as its limits wrote them when the
    // analysis started (defaults filled); the end compares them to see
    // whether the user changed the limits.
    std::string startStatements;
    // The ranges the runs fitted into a SPICE text's rows themselves (an Auto
    // range keeps the scale the run found): no change of the user's, so the
    // end compares the statements with the texts they replaced.
    struct FittedRange {
        const CurveRow* row = nullptr;
        int axis = 0;
        std::string before[2];   // range and grid texts the first fitting replaced
        std::string written[2];  // those the last fitting wrote
    };
    std::vector<FittedRange> fittedRanges;
    // Called around a run's fitting of `row`'s range on `axis` (0 X, 1 Y).
    void NoteRangeFitting(const CurveRow& row, int axis, bool done);
    // The AC sweep and the bias point it keeps between the runs of the analysis.
    AcRun acRun;
    // What Convergence Assist relaxed in the transient runs that ended last
    // (the values are the engine's options).
    RelaxedOptionsNote relaxed;

    // ---- the run in hand (read by its driver when it begins)
    RunLimits limits;
    MonteCarloRunSettings monteCarlo;
    SteppingRunSettings stepping;
    int monteCarloKind = -1;  // the kind `monteCarlo` and `stepping` were read for; -1 before the first run
    // The runs each temperature repeats for (stepping, Monte Carlo); null:
    // one plain run each. Lives until the next run begins or the session ends.
    std::unique_ptr<CaseSeries> series;

    // The compiled circuit; null before the start compiled it or after a failed compile.
    CompiledCircuit* Compiled() const;
    // The circuit's own options (its .OPTIONS over the program's settings).
    const CircuitOptions* Options() const;
    // The settings of a kind (the circuit's analysis limits); null when none.
    AnalysisKindSettings* KindSettings(int kind) const;
    // The kind's case settings (Monte Carlo, stepping) read into the typed ones above.
    void ReadCaseSettings(int runKind);
};

// Makes the session of `kind` on the circuit without starting it: the program
// state of the current thread is reset for it (run variables, limit errors, the
// analysis kind), as every start does.
std::unique_ptr<AnalysisSession> MakeSession(CCTDoc* document, int kind, const AnalysisStartMode& mode);
// The simulator's part of a start: the compile, the numeric output begun (and
// routed messages into it), the set-up at 27 degrees, the engine attached and
// its matrix built, the limits' defaults filled. 0 or the code of the
// failure (not reported); `defaultsChanged` tells whether the defaults
// changed the limits.
int StartSession(AnalysisSession& session, bool& defaultsChanged);
// The circuit of a started session compiled again from its document (its
// parts' values were written since the start): the old compiled circuit
// released, the new one set up at 27 degrees, the engine attached to it and
// its matrix built, so the next run reads the values as they now stand. 0 or
// the code of the failure (not reported); on failure the session holds no
// compiled circuit and must end.
int RegenerateCircuit(AnalysisSession& session);
// The simulator's part of an end: the numeric output closed, the compiled
// circuit released, a SPICE text's limits written back when the user changed
// them (not for `abandon`), an empty numeric output file deleted (unless
// `abandon`), the program's analysis kind cleared.
void EndSession(AnalysisSession& session, bool abandon);
// True while a session ends: formula texts of the schematic are not
// evaluated again meanwhile.
bool SessionEnding();

// A session made and started for a run of its own (a batch job): the start
// of RunAnalysis with nobody watching. Null on failure, reported; the session
// has ended then.
std::unique_ptr<AnalysisSession> OpenSession(CCTDoc* document, int kind, const AnalysisStartMode& mode);
// Ends a session OpenSession made (null: none, as after a failed start): the
// normal end, and the program's run context and global settings back as a
// closed analysis leaves them.
void CloseSession(std::unique_ptr<AnalysisSession> session);

// The session whose run is in hand on this thread (SessionRunScope), else
// the one the analysis window shows; null when neither. Messages of a run
// go to its numeric output, and curves built during it read its limits.
AnalysisSession* ActiveSession();
// The session the analysis window shows (its start and end are
// StartAnalysis and ExitAnalysis, analysis/start.h); null when none.
AnalysisSession* ShownSession();
// Makes `session` the one the run messages of the current run environment go
// to, for the scope's life.
class SessionRunScope {
public:
    explicit SessionRunScope(AnalysisSession& session);
    ~SessionRunScope();
    SessionRunScope(const SessionRunScope&) = delete;
    SessionRunScope& operator=(const SessionRunScope&) = delete;

private:
    core::RunEnvironment& environment_;
    AnalysisSession* previous_;
};

}  // namespace analysis
