#include "multirun/parallel.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "analysis/rundriver.h"
#include "analysis/runprep.h"
#include "compiler/compiled.h"
#include "compiler/defines.h"
#include "compiler/driver.h"
#include "compiler/options.h"
#include "compiler/spicereader.h"
#include "compiler/support.h"
#include "core/desktop.h"
#include "core/memory.h"
#include "core/result.h"
#include "document/cfanalysis.h"
#include "document/ctdoc.h"
#include "document/spicedoc.h"
#include "engine/setup.h"
#include "expr/evaluate.h"
#include "expr/runstate.h"
#include "multirun/series.h"
#include "shell/document.h"

namespace {

// The cases first .. first + count - 1 of a series, numbered from 0.
class pa_Slice final : public CaseSeries {
public:
    pa_Slice(CaseSeries& whole, int first, int count) : whole_(whole), first_(first), count_(count) {}
    int RunsPerCase() const override { return count_; }
    int Apply(CCTDoc* circuit, int run) override { return whole_.Apply(circuit, first_ + run); }
    void Restore(CCTDoc* circuit) override { whole_.Restore(circuit); }
    std::string Caption(int run) const override { return whole_.Caption(first_ + run); }
    std::vector<SteppedValue> SteppedValues(int run) const override { return whole_.SteppedValues(first_ + run); }
    bool RunTemperature(int run, double& temperature) const override {
        return whole_.RunTemperature(first_ + run, temperature);
    }
    bool SetSymbolValues(CCTDoc* circuit, int run) override { return whole_.SetSymbolValues(circuit, first_ + run); }
    int Rebind(CCTDoc* circuit) override { return whole_.Rebind(circuit); }
    bool LeftSymbolValues() const override { return whole_.LeftSymbolValues(); }
    std::string ReportCondition() const override { return whole_.ReportCondition(); }
    std::string FailureReport(CCTDoc* circuit, int run) const override {
        return whole_.FailureReport(circuit, first_ + run);
    }

private:
    CaseSeries& whole_;
    int first_, count_;
};

// A worker's run consumer: counts each case's points and keeps its last solution.
class pa_Recorder final : public TransientHost, public RunCaseEvents {
public:
    explicit pa_Recorder(std::vector<CaseOutcome>& outcomes, int first) : outcomes_(outcomes), first_(first) {}
    int BeginCase(const RunCase& runCase) override {
        current_ = &outcomes_[static_cast<size_t>(first_ + runCase.series)];
        return 0;
    }
    int CaseReady(const RunCase&) override { return 0; }
    int EndCase(int code) override {
        if (current_) current_->code = code;
        return code;
    }
    bool StopAfterCase() override { return false; }
    int AcceptTimePoint(SimulatorState& state, TransientRun&) override {
        if (current_) {
            ++current_->points;
            current_->finalSolution.assign(state.Solution.begin(), state.Solution.end());
        }
        return 0;
    }
    void PollRunKeys(SimulatorState&, int) override {}
    void ShowStatus(const char*) override {}
    bool WantsFinalDeviceOutputs(const SimulatorState&) override { return false; }
    int SettleDigital(SimulatorState&) override { return 0; }
    int ProcessDigitalEvents(SimulatorState&, bool& changed) override {
        changed = false;
        return 0;
    }
    void ReportRunError(int, double) override {}
    bool Confirm(int, double) override { return false; }

private:
    std::vector<CaseOutcome>& outcomes_;
    int first_;
    CaseOutcome* current_ = nullptr;
};

class pa_QuietStatus final : public StatusBarPort {
public:
    void SetStatusText(const char*) override {}
    bool IsShown() override { return false; }
    void SetPaneText(int, const char*) override {}
};

class pa_QuietOutput final : public RunOutput {
public:
    bool RunMessagesSilenced() override { return true; }
    void WriteNumericOutput(const char*) override {}
    void ShowRunStatus(const char*) override {}
    double RunTime() override { return 0; }
    void MarkVariablePartValues() override {}
};

// One worker: its own circuit, series and engine. With `count` < 0 it only
// counts the series' runs (into `count`).
int pa_Work(const ParallelCaseRequest& request, int first, int& count, std::vector<CaseOutcome>* outcomes) {
    RunReadState runState;
    RunStateScope stateScope(runState);
    RunContext context;
    RunContextScope contextScope(context);
    pa_QuietStatus status;
    ThreadStatusBarScope statusScope(status);
    pa_QuietOutput output;
    RunOutputScope outputScope(output);
    std::unique_ptr<CCTDoc> document = MakeSpiceTextDocument(request.path.c_str(), request.text.c_str());
    SetAnalysisKind(request.kind);
    SetTransientRunVariables(request.limits);
    int code = 0;
    {
        SimulatorState engine;
        code = RunCircuitCompiler(document.get(), 1);
        CompiledCircuit* compiled = code ? nullptr : FindCompiledCircuit(document.get());
        if (!code && !compiled) code = kResultNotBuilt;
        if (!code && request.configure) request.configure(document.get());
        std::unique_ptr<CaseSeries> series;
        if (!code) series = MakeCaseSeries(document.get(), request.kind, code);
        if (!code && count < 0) {
            count = SeriesRuns(series.get());
        } else if (!code) {
            pa_Slice slice(*series, first, count);
            code = SetupCircuitAtTemperature(document.get(), 27.0);
            if (!code) code = AttachCircuit(engine, compiled, *GetCircuitOptions(document.get()));
            if (!code) code = BuildAnalysisMatrix(engine, nullptr, true, engine.DcPair);
            if (!code) {
                engine.MatrixBuilt = 1;
                AnalysisRun run(document.get(), engine);
                run.series = &slice;
                pa_Recorder recorder(*outcomes, first);
                code = DriveTransientRun(run, request.limits, {27.0}, recorder, recorder);
            }
        }
        ReleaseCompiledCircuit(engine, document.get());
    }
    ReleaseSpiceReader(document.get());
    ReleaseDefineTable(document.get());
    return code;
}

}  // namespace

int AvailableCaseWorkers() { return std::max(1, static_cast<int>(std::thread::hardware_concurrency())); }

int RunTransientCasesInParallel(const ParallelCaseRequest& request, std::vector<CaseOutcome>& outcomes) {
    outcomes.clear();
    // Workers that drew each with a clock seed would draw differently: one
    // seed is picked for all of them.
    ParallelCaseRequest shared = request;
    const uint32_t clockSeed =
        static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count() & 0x7fffffff) | 1u;
    shared.configure = [&request, clockSeed](CCTDoc* document) {
        if (request.configure) request.configure(document);
        AnalysisSettings* settings = CircuitAnalysisSettings(document);
        if (!settings || request.kind < 0 || request.kind >= kAnalysisKindCount) return;
        AnalysisKindSettings& kind = settings->kinds[request.kind];
        if (!kind.mcSeed || std::strtod(kind.mcSeed, nullptr) < 0.5)
            SetString(&kind.mcSeed, std::to_string(clockSeed).c_str());
    };
    int total = -1;
    if (int rc = pa_Work(shared, 0, total, nullptr)) return rc;
    outcomes.assign(static_cast<size_t>(total), CaseOutcome());
    const int workers = std::clamp(request.workers, 1, total);
    std::vector<int> codes(static_cast<size_t>(workers), 0);
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        const int first = total * w / workers;
        const int count = total * (w + 1) / workers - first;
        threads.emplace_back([&, w, first, count] {
            int n = count;
            codes[static_cast<size_t>(w)] = pa_Work(shared, first, n, &outcomes);
        });
    }
    for (std::thread& t : threads) t.join();
    for (int code : codes)
        if (code) return code;
    return 0;
}
