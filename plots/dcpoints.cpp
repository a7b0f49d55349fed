// The DC sweep points of the 2D analysis document: a host that starts one
// stored run per variable-2 value and evaluates, stores and lists every
// accepted point, and the cases of a sweep as the document keeps them.
#include <string>
#include <vector>

#include "core/report_port.h"
#include "core/result.h"
#include "engine/dcsweep.h"
#include "engine/state.h"
#include "plots/animation.h"
#include "plots/casecurves.h"
#include "plots/runconsumer.h"
#include "plots/schematicport.h"

namespace {

class dd_DcHost final : public DocumentRunHost<DcSweepHost> {
public:
    explicit dd_DcHost(CG2DDoc& document) : DocumentRunHost(document) {}

    int StartBranch(SimulatorState&, DcSweepRun& run) override {
        // Every pass after the first of a case is a run of its own.
        if (branchesInCase_++ > 0) {
            ++document_.Run.RunCounter;
            ++document_.Run.CaptionRunCounter;
            document_.RunHeaderWritten = false;
        }
        document_.Point.RunPointIndex = -1;
        RunRecord record;
        record.RunNumber = document_.Run.RunCounter;
        record.Temperature = document_.CurrentTemperature;
        record.Sweep2Value = run.Variables[1].Value;
        document_.StartRun(record);
        return 0;
    }

    double FirstCurveSpan(const SimulatorState&, const DcSweepRun&) override {
        const StepCurveView view = StepCurveView::Of(document_);
        return view.curves ? view.YSpan() : 0.0;
    }

    int EvaluateDcPoint(SimulatorState&, DcSweepRun& run, double& firstY) override {
        const double value = run.Variables[0].Value;
        document_.Point.SweepValue = value;
        // A worker's values of a point it evaluated, else the curves here.
        const double* recorded = run_ ? run_->recordedCurveValues : nullptr;
        if (int rc = recorded ? document_.TakeCurvePoint(recorded) : document_.EvaluateCurvePoint()) return rc;
        firstY = document_.Curves.empty() ? 0.0 : document_.Curves[0].Value[kAxisY];
        return 0;
    }

    int AcceptDcPoint(SimulatorState& state, DcSweepRun& run) override {
        // The first point of a pass heads its output with the circuit's values there.
        if (!document_.RunHeaderWritten)
            document_.WriteRunHeader(&state.Solution, run_ ? run_->recordedDeviceSections : nullptr);
        ++document_.Point.AnalysisPointCount;
        const DcSweepVariable& first = run.Variables[0];
        if (first.End != first.Start) document_.ShowRunProgress((first.Value - first.Start) / (first.End - first.Start));
        document_.NoteAcceptedPoint();
        if (int rc = document_.UpdateExpressionState()) return rc;
        CaptureSchematicDisplays(document_.Circuit(), state.Solution, 0.0);
        AnimateWait(document_, false);
        return document_.Run.StopFlag ? kResultShown : 0;
    }

    int EndBranch(SimulatorState&, DcSweepRun&) override {
        const int rc = document_.FinishCase(0);
        return rc || document_.Run.StopFlag || document_.IsRunStopRequested() ? 1 : 0;
    }

    void ReportRunError(int messageId, double value) override {
        if (!document_.Run.MessageShown) Reporter().Report(MessageRequest(messageId).Args(value));
        document_.Run.MessageShown = 1;
    }

    void StartCase() { branchesInCase_ = 0; }
    // The run whose cases may come from workers, with the device tables they recorded.
    void Watch(const AnalysisRun& run) { run_ = &run; }

private:
    int branchesInCase_ = 0;
    const AnalysisRun* run_ = nullptr;
};

// The cases of a sweep: its passes over variable 2 are the stored runs, and a
// failure shown in one ends the sweep after its case.
class dd_DcCases final : public DocumentRunCases {
public:
    dd_DcCases(CG2DDoc& document, dd_DcHost& host) : DocumentRunCases(document), host_(host) {}

    int CaseReady(const RunCase&) override {
        document_.DrawRunRandomValues();
        host_.StartCase();
        return 0;
    }
    int EndCase(int code) override { return code; }
    bool StopAfterCase() override { return document_.Run.StopFlag || document_.IsRunStopRequested(); }

private:
    dd_DcHost& host_;
};

// The host and the cases of a sweep.
class dd_DcPoints final : public analysis::DcPoints {
public:
    dd_DcPoints(CG2DDoc& document, const AnalysisRun& run) : host_(document), cases_(document, host_) {
        host_.Watch(run);
    }
    DcSweepHost& Host() override { return host_; }
    RunCaseEvents& Cases() override { return cases_; }

private:
    dd_DcHost host_;
    dd_DcCases cases_;
};

}  // namespace

std::unique_ptr<analysis::DcPoints> MakeDcPoints(CG2DDoc& document, const AnalysisRun& run) {
    return std::make_unique<dd_DcPoints>(document, run);
}
