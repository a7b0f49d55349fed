#include "analysis/rundriver.h"

#include <algorithm>
#include <cstddef>

#include "analysis/runprep.h"
#include "analysis/sweep.h"
#include "compiler/compiled.h"
#include "compiler/driver.h"
#include "compiler/options.h"
#include "compiler/sources.h"
#include "compiler/support.h"
#include "core/cmdline.h"
#include "core/port.h"
#include "core/report_port.h"
#include "core/result.h"
#include "devices/temperature.h"
#include "engine/digitalrun.h"
#include "engine/setup.h"
#include "engine/state.h"
#include "expr/runstate.h"
#include "expr/stateful.h"

namespace {

// The circuit at the case's temperature: the run variables that read it and
// the models and instances from their statements, with the series' values of
// the run written in between.
int rd_SetUpAtTemperature(AnalysisRun& run, const RunCase& runCase) {
    const double temperature = runCase.temperature;
    run.State().vars.temp = temperature;
    run.State().vars.vt = ThermalVoltageAt(temperature + 273.15);
    if (!run.circuit) return kResultNotBuilt;
    if (!run.series) return SetupCircuitAtTemperature(run.circuit, temperature);
    if (int rc = RestoreModelParameters(run.circuit)) return rc;
    if (int rc = run.series->Apply(run.circuit, runCase.series)) return rc;
    TemperatureSetup setup = MakeTemperatureSetup(run.circuit);
    if (int rc = SetupModelsAtTemperature(setup, temperature)) return rc;
    return SetupInstancesAtTemperature(setup, temperature);
}

// The circuit compiled again with the symbol values in force, and the engine
// attached to it as an analysis start does; the consumer then compiles what
// it bound to the old circuit. An AC run gets here between its cases, inside
// the engine's loop: the engine solves each case's bias point and builds its
// matrices afresh, and the complex point the expressions read goes with the
// old circuit.
int rd_Rebuild(AnalysisRun& run, RunCaseEvents& events) {
    SolverReadState& solver = run.engine.Run.solver;
    if (solver.ComplexPointValues && solver.ComplexPointValues == run.engine.AcSolution.data()) {
        solver.ComplexPointValues = nullptr;
        solver.complexCount = 0;
    }
    ReleaseCompiledCircuit(run.engine, run.circuit);
    ++run.rebuilds;
    run.circuit->build.regenerating = 1;
    int rc = RunCircuitCompiler(run.circuit, 1);
    run.circuit->build.regenerating = 0;
    CompiledCircuit* compiled = rc ? nullptr : FindCompiledCircuit(run.circuit);
    const CircuitOptions* options = compiled ? GetCircuitOptions(run.circuit) : nullptr;
    if (!rc && !options) rc = kResultNotBuilt;
    if (!rc) rc = SetupCircuitAtTemperature(run.circuit, 27.0);
    if (!rc) rc = AttachCircuit(run.engine, compiled, *options);
    if (!rc) rc = BuildAnalysisMatrix(run.engine, nullptr, true, run.engine.DcPair);
    if (rc) return rc;
    run.engine.MatrixBuilt = 1;
    PublishRunState(run.engine, false);
    if ((rc = LoadFileSources(run.circuit, run.kind, run.firstDcVariable))) return rc;
    if (run.series && (rc = run.series->Rebind(run.circuit))) return rc;
    return events.CircuitRebuilt();
}

// A case up to the engine's start: numbered by the consumer, set up, ready.
int rd_StartCase(AnalysisRun& run, RunCase runCase, RunCaseEvents& events) {
    if (run.series) {
        runCase.caption = run.series->Caption(runCase.series);
        runCase.stepped = run.series->SteppedValues(runCase.series);
        run.series->RunTemperature(runCase.series, runCase.temperature);
        runCase.source = run.series;
    }
    run.present = runCase;
    if (int rc = events.BeginCase(runCase)) return rc;
    if (run.series && run.series->SetSymbolValues(run.circuit, runCase.series))
        if (int rc = rd_Rebuild(run, events)) return rc;
    if (int rc = rd_SetUpAtTemperature(run, runCase)) return rc;
    return events.CaseReady(runCase);
}

int rd_RunsPerCase(const AnalysisRun& run) { return SeriesRuns(run.series); }

// A swept source's level lives in the compiled circuit: after the circuit was
// compiled again the sweep writes into the new one. (Model variables are found
// by name at each point; TEMP writes into the sweep itself.)
int rd_RebindDcSources(AnalysisRun& run, DcSweepRun& sweep) {
    for (int i = 0; i < 2; ++i) {
        DcSweepVariable& v = sweep.Variables[i];
        if (v.Kind != kDcVariableSource) continue;
        DcSweepRun probe;
        if (ResolveDcSweepVariable(run.circuit, v.Name.c_str(), probe, i) || !probe.Variables[i].Target) {
            Reporter().Report(MessageRequest(kMsgSourceNotFound));
            return kResultShown;
        }
        v.Target = probe.Variables[i].Target;
    }
    return 0;
}

// The series' values leave the circuit with the last run, whatever ended it;
// a circuit compiled with the series' symbol values is compiled with its own.
int rd_EndSeries(AnalysisRun& run, RunCaseEvents& events) {
    if (!run.series || !run.circuit) return 0;
    run.series->Restore(run.circuit);
    return run.series->LeftSymbolValues() ? rd_Rebuild(run, events) : 0;
}

// T and TIME of the expressions a transient point evaluates are the run's;
// everything else goes to the consumer's host.
class rd_TransientPoints final : public IterationForwarder<TransientHost> {
public:
    explicit rd_TransientPoints(TransientHost& host) : IterationForwarder(host), host_(host) {}

    int AcceptTimePoint(SimulatorState& state, TransientRun& run) override {
        state.Run.vars.time = state.Time;
        return host_.AcceptTimePoint(state, run);
    }
    void RunRestarting(SimulatorState& state, TransientRun& run) override { host_.RunRestarting(state, run); }
    void ReportRunError(int messageId, double time) override { host_.ReportRunError(messageId, time); }
    bool Confirm(int messageId, double value) override { return host_.Confirm(messageId, value); }
    int AddExpressionBreakpoints(SimulatorState& state, TransientRun& run) override {
        return host_.AddExpressionBreakpoints(state, run);
    }

private:
    TransientHost& host_;
};

// The AC engine loops over the temperatures (and the cases of each) itself
// and asks before every case: the case is set up here, everything else goes
// to the consumer's host.
class rd_AcCases final : public IterationForwarder<AcHost> {
public:
    rd_AcCases(AnalysisRun& run, const std::vector<double>& temperatures, AcHost& host, RunCaseEvents& events)
        : IterationForwarder(host), run_(run), temperatures_(temperatures), host_(host), events_(events) {}

    int PrepareRun(SimulatorState&, AcRun& acRun, double temperature, int32_t number) override {
        if (int rc = EndOpenCase(0)) return rc;
        const int before = run_.rebuilds;
        RunCase runCase;
        runCase.temperature = temperature;
        runCase.series = number > 0 ? number - 1 : 0;
        // A temperature listed twice counts as its last place in the list.
        for (size_t t = 0; t < temperatures_.size(); ++t)
            if (temperatures_[t] == temperature) runCase.index = t;
        const int rc = rd_StartCase(run_, runCase, events_);
        // A bias point kept from the circuit compiled before is no bias point
        // of this one.
        if (run_.rebuilds != before) acRun.ResetRun();
        if (rc) return rc;
        open_ = true;
        return 0;
    }
    int AcceptAcPoint(SimulatorState& state, AcRun& run) override { return host_.AcceptAcPoint(state, run); }
    bool StepControlPoint(const AcRun& run, double& x, double& y, double& height, bool& outside) override {
        return host_.StepControlPoint(run, x, y, height, outside);
    }
    bool WantsDeviceResults(const SimulatorState& state) override { return host_.WantsDeviceResults(state); }
    void ReportRunError(int messageId, double value) override { host_.ReportRunError(messageId, value); }

    // The case in hand, if any, ends with `code`.
    int EndOpenCase(int code) {
        if (!open_) return code;
        open_ = false;
        return events_.EndCase(code);
    }

private:
    AnalysisRun& run_;
    const std::vector<double>& temperatures_;
    AcHost& host_;
    RunCaseEvents& events_;
    bool open_ = false;
};

// The DC sweep's points that need a set-up (TEMP and model-parameter
// variables) and the run variables of the sweep are analysis control's; the
// rest goes to the consumer's host.
class rd_DcPoints final : public IterationForwarder<DcSweepHost> {
public:
    rd_DcPoints(AnalysisRun& run, DcSweepHost& host) : IterationForwarder(host), run_(run), host_(host) {}

    // The models start from their statements, take the swept values and are
    // set up again.
    int SetupDcPoint(SimulatorState&, DcSweepRun& sweep) override {
        if (int rc = RestoreModelParameters(run_.circuit)) return rc;
        if (run_.series)
            if (int rc = run_.series->Apply(run_.circuit, run_.present.series)) return rc;
        ApplyDcSweepValues(run_.circuit, sweep);
        const double temperature = sweep.TemperatureSwept ? sweep.RunTemperature : run_.present.temperature;
        run_.State().vars.temp = temperature;
        TemperatureSetup setup = MakeTemperatureSetup(run_.circuit);
        if (int rc = SetupModelsAtTemperature(setup, temperature)) return rc;
        return SetupInstancesAtTemperature(setup, temperature);
    }
    int StartBranch(SimulatorState& state, DcSweepRun& sweep) override {
        state.Run.vars.dcmin = sweep.Variables[0].Start;
        state.Run.vars.dcmax = sweep.Variables[0].End;
        return host_.StartBranch(state, sweep);
    }
    double FirstCurveSpan(const SimulatorState& state, const DcSweepRun& sweep) override {
        return host_.FirstCurveSpan(state, sweep);
    }
    int EvaluateDcPoint(SimulatorState& state, DcSweepRun& sweep, double& firstY) override {
        state.Run.vars.dcInput1 = sweep.Variables[0].Value;
        return host_.EvaluateDcPoint(state, sweep, firstY);
    }
    int AcceptDcPoint(SimulatorState& state, DcSweepRun& sweep) override { return host_.AcceptDcPoint(state, sweep); }
    int EndBranch(SimulatorState& state, DcSweepRun& sweep) override { return host_.EndBranch(state, sweep); }
    void ReportRunError(int messageId, double value) override { host_.ReportRunError(messageId, value); }

private:
    AnalysisRun& run_;
    DcSweepHost& host_;
};

// Hands a case recorded elsewhere to the host as the engine would have: its
// values put where the host and its expressions read them, point by point.
// 0 or the code of the host that ended it; `stopped` when Esc ended it.
int rd_ReplayCaseEvents(AnalysisRun& run, TransientRun& transient, const RecordedTransientCase& recorded,
                        TransientHost& host, bool& stopped) {
    SimulatorState& engine = run.engine;
    RunReadState& state = run.State();
    for (const RecordedTransientEvent& e : recorded.events) {
        int rc = 0;
        switch (e.kind) {
        case RecordedTransientEvent::kStart:
            transient.Tmin = e.tmin;
            rc = host.AddExpressionBreakpoints(engine, transient);
            break;
        case RecordedTransientEvent::kPoint:
            if (e.solutionSize != engine.Solution.size() || e.solutionAt > recorded.solutions.size() ||
                e.solutionSize > recorded.solutions.size() - e.solutionAt)
                return kResultNotBuilt;
            // In place: node operands point into the published solution.
            std::copy_n(recorded.solutions.begin() + static_cast<std::ptrdiff_t>(e.solutionAt), e.solutionSize,
                        engine.Solution.begin());
            state.vars = e.vars;
            state.totals = e.totals;
            engine.Time = e.time;
            engine.UseInitialConditions = e.initialConditions ? 1 : 0;
            transient.Tmin = e.tmin;
            transient.AcceptedPoints = static_cast<int32_t>(e.accepted);
            transient.OperatingPointRequested = e.operatingPoint ? 1 : 0;
            run.recordedDeviceSections = e.deviceSections.get();
            run.recordedDeviceVariables = e.deviceVariables ? &e.deviceVariables : nullptr;
            rc = host.AcceptTimePoint(engine, transient);
            run.recordedDeviceSections = nullptr;
            run.recordedDeviceVariables = nullptr;
            // Esc and the document's stop requests are heard between points.
            if (!rc && (e.accepted & 63) == 0) {
                host.PollRunKeys(engine, 6);
                if (engine.LastRunKey == 27 || engine.StopRequested) {
                    stopped = true;
                    return kResultStopped;
                }
            }
            break;
        case RecordedTransientEvent::kRestart:
            engine.Time = e.time;
            host.RunRestarting(engine, transient);
            break;
        case RecordedTransientEvent::kError: host.ReportRunError(e.messageId, e.time); break;
        case RecordedTransientEvent::kLog:
            if (!RunMessages().RunMessagesSilenced()) state.log += e.text;
            break;
        case RecordedTransientEvent::kNumericText:
            if (!RunMessages().RunMessagesSilenced()) RunMessages().WriteNumericOutput(e.text.c_str());
            break;
        case RecordedTransientEvent::kNumericWarning:
            if (!RunMessages().RunMessagesSilenced()) RunMessages().WriteNumericOutputWarning(e.text.c_str());
            break;
        case RecordedTransientEvent::kVariableParts: RunMessages().MarkVariablePartValues(); break;
        case RecordedTransientEvent::kStatus: RunMessages().ShowRunStatus(e.text.c_str()); break;
        }
        if (rc) return rc;
    }
    return recorded.code;
}

int rd_ReplayCase(AnalysisRun& run, TransientRun& transient, const RecordedTransientCase& recorded, TransientHost& host,
                  bool& stopped) {
    run.replayingCase = true;
    const int code = rd_ReplayCaseEvents(run, transient, recorded, host, stopped);
    run.replayingCase = false;
    return code;
}

// The engine outlives its runs (Run again in the same window): Esc or a stop
// heard in the last run must not end this one before its first point.
void rd_ClearStopRequests(SimulatorState& engine) {
    engine.LastRunKey = 0;
    engine.StopRequested = 0;
    engine.RunStopRequest = 0;
}

// Esc or a stop the engine heard in a case ends the series with that case. A
// transient that hears it at its last point ends as a normal run, and the
// consumer has forgotten its key by the time it is asked about the next case.
bool rd_StopHeard(const SimulatorState& engine) { return engine.LastRunKey == 27 || engine.StopRequested; }

class rd_NoCaseWorkers final : public TransientCaseWorkers {
public:
    std::unique_ptr<TransientCaseFeed> Start(const TransientCaseRequest&) override { return nullptr; }
};

PortSlot<TransientCaseWorkers, rd_NoCaseWorkers> rd_caseWorkers{"TransientCaseWorkers", PortFill::kAtStartup};

class rd_NoSeries final : public CaseSeriesPort {
public:
    std::unique_ptr<CaseSeries> MakeSeries(CCTDoc*, int, int& code) override {
        code = 0;
        return nullptr;
    }
};

PortSlot<CaseSeriesPort, rd_NoSeries> rd_seriesPort{"CaseSeriesPort", PortFill::kAtStartup};

// Without the waveform files' owner a file-driven source has nothing to play.
class rd_NoFileSources final : public FileSourcePort {
public:
    int LoadFileSources(CCTDoc* circuit, int, const std::string&) override {
        CompiledCircuit* compiled = circuit ? FindCompiledCircuit(circuit) : nullptr;
        return compiled && UserSourceDeviceKind().Count(compiled->devices) > 0 ? int{kResultNotBuilt} : 0;
    }
};

PortSlot<FileSourcePort, rd_NoFileSources> rd_fileSources{"FileSourcePort", PortFill::kAtStartup};

}  // namespace

CaseSeriesPort& CaseSeriesMaker() { return rd_seriesPort.Get(); }

FileSourcePort* InstallFileSources(FileSourcePort* port) { return rd_fileSources.Install(port); }

int LoadFileSources(CCTDoc* circuit, int kind, const std::string& firstDcVariable) {
    return rd_fileSources.Get().LoadFileSources(circuit, kind, firstDcVariable);
}

CaseSeriesPort* InstallCaseSeriesMaker(CaseSeriesPort* port) { return rd_seriesPort.Install(port); }

TransientCaseWorkers& CaseWorkers() { return rd_caseWorkers.Get(); }

TransientCaseWorkers* InstallCaseWorkers(TransientCaseWorkers* port) { return rd_caseWorkers.Install(port); }

void SetTransientRunVariables(const TransientLimits& limits) {
    CurrentRunState().vars.tmin = limits.tmin;
    CurrentRunState().vars.tmax = limits.tmax;
}

void ReportDigitalWarningCount(int count) {
    if (count <= 0 || BatchMode()) return;
    Reporter().Report(Message(kMsgDigitalWarningCount).Args(count, count == 1 ? "" : "s"));
}

int DriveTransientRun(AnalysisRun& run, const TransientLimits& limits, const std::vector<double>& temperatures,
                      TransientHost& host, RunCaseEvents& events) {
    rd_TransientPoints points(host);
    TransientRun transient;
    rd_ClearStopRequests(run.engine);
    int code = LoadFileSources(run.circuit, 0);
    int digitalWarnings = 0;
    const int runs = rd_RunsPerCase(run);
    bool stopped = false;
    for (size_t t = 0; !code && t < temperatures.size(); ++t) {
        for (int r = 0; r < runs; ++r) {
            if ((code = rd_StartCase(run, RunCase{t, temperatures[t], r, {}, {}}, events))) break;
            code = RunTransient(run.engine, transient, limits, points);
            if (run.engine.Digital) digitalWarnings += run.engine.Digital->WarningCount();
            run.acceptedPoints += transient.AcceptedPoints;
            run.rejectedPoints += transient.RejectedPoints;
            stopped = rd_StopHeard(run.engine);
            code = events.EndCase(code);
            if (code || stopped || events.StopAfterCase()) break;
        }
        if (stopped || events.StopAfterCase()) break;
    }
    if (int rc = rd_EndSeries(run, events); rc && !code) code = rc;
    ReportDigitalWarningCount(digitalWarnings);
    // The interval randoms point into the run's expressions, which may not outlive it.
    FreeIntervalRandomList();
    return code;
}

int DriveAcRun(AnalysisRun& run, AcRun& acRun, const AcLimits& limits, AcHost& host, RunCaseEvents& events) {
    run.kind = 1;
    rd_AcCases cases(run, limits.temperatures, host, events);
    AcLimits seriesLimits = limits;
    if (run.series) {
        seriesLimits.runsPerTemperature = rd_RunsPerCase(run);
        seriesLimits.monteCarlo = run.series->DrawsCases() && seriesLimits.runsPerTemperature > 1;
        seriesLimits.steppingActive = !run.series->DrawsCases();
    }
    if (int code = LoadFileSources(run.circuit, 1)) {
        rd_EndSeries(run, events);
        return code;
    }
    int code = RunAc(run.engine, acRun, seriesLimits, cases);
    code = cases.EndOpenCase(code);
    const int swept = run.rebuilds;
    if (int rc = rd_EndSeries(run, events); rc && !code) code = rc;
    if (run.rebuilds != swept) acRun.ResetRun();
    run.acceptedPoints += acRun.AcceptedPoints;
    run.engine.TotalIterations += acRun.TotalIterations;
    return code;
}

int DriveDcSweepRun(AnalysisRun& run, DcSweepRun& sweep, const std::vector<double>& temperatures,
                    DcSweepHost& host, RunCaseEvents& events) {
    run.kind = 2;
    run.firstDcVariable = sweep.Variables[0].Name;
    rd_DcPoints points(run, host);
    int code = LoadFileSources(run.circuit, 2, sweep.Variables[0].Name);
    const int runs = rd_RunsPerCase(run);
    bool stop = false;
    for (size_t t = 0; !code && !stop && t < temperatures.size(); ++t) {
        for (int r = 0; !code && r < runs; ++r) {
            const int before = run.rebuilds;
            if ((code = rd_StartCase(run, RunCase{t, temperatures[t], r, {}, {}}, events))) break;
            if (run.rebuilds != before && (code = rd_RebindDcSources(run, sweep))) break;
            sweep.RunTemperature = temperatures[t];
            code = RunDcSweep(run.engine, sweep, points);
            run.acceptedPoints += sweep.AcceptedPoints;
            run.engine.TotalIterations += sweep.TotalIterations;
            code = events.EndCase(code);
            if ((stop = events.StopAfterCase())) break;
        }
    }
    if (int rc = rd_EndSeries(run, events); rc && !code) code = rc;
    return code;
}

int ReplayTransientRun(AnalysisRun& run, const TransientLimits& limits, const std::vector<double>& temperatures,
                       TransientHost& host, RunCaseEvents& events, TransientCaseFeed& feed,
                       const std::function<bool()>& replayable) {
    rd_TransientPoints points(host);
    TransientRun transient;
    rd_ClearStopRequests(run.engine);
    int code = LoadFileSources(run.circuit, 0);
    int digitalWarnings = 0;
    const int runs = rd_RunsPerCase(run);
    bool fed = true;
    // While the feed waits, the host serves the window and hears Esc.
    bool escaped = false;
    const auto poll = [&] {
        host.PollRunKeys(run.engine, 6);
        escaped = run.engine.LastRunKey == 27 || run.engine.StopRequested;
        return escaped;
    };
    for (size_t t = 0; !code && t < temperatures.size(); ++t) {
        for (int r = 0; r < runs; ++r) {
            if ((code = rd_StartCase(run, RunCase{t, temperatures[t], r, {}, {}}, events))) break;
            RecordedTransientCase recorded;
            const size_t index = t * static_cast<size_t>(runs) + static_cast<size_t>(r);
            if (fed && !(replayable() && feed.Take(index, recorded, poll) && !recorded.runHere)) {
                fed = false;
                feed.Stop();
            }
            if (!fed && escaped) {
                code = kResultStopped;
            } else if (fed) {
                bool stopped = false;
                code = rd_ReplayCase(run, transient, recorded, points, stopped);
                run.acceptedPoints += recorded.acceptedPoints;
                run.rejectedPoints += recorded.rejectedPoints;
                feed.GiveBack(index, std::move(recorded));
            } else {
                code = RunTransient(run.engine, transient, limits, points);
                if (run.engine.Digital) digitalWarnings += run.engine.Digital->WarningCount();
                run.acceptedPoints += transient.AcceptedPoints;
                run.rejectedPoints += transient.RejectedPoints;
            }
            if (rd_StopHeard(run.engine)) escaped = true;
            code = events.EndCase(code);
            if (code || escaped || events.StopAfterCase()) break;
        }
        if (escaped || events.StopAfterCase()) break;
    }
    feed.Stop();
    if (int rc = rd_EndSeries(run, events); rc && !code) code = rc;
    ReportDigitalWarningCount(digitalWarnings);
    FreeIntervalRandomList();
    return code;
}
