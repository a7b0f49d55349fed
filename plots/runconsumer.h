// The 2D analysis document as the consumer of a session's run: the hosts of
// each kind that evaluate, store and list every accepted point in the
// document, and the cases as the document keeps them, keeping the order of
// the run callbacks (see plots/g2ddoc.h). The runs themselves are analysis
// control's (analysis/kindruns.h).
#pragma once

#include <memory>

#include "analysis/kindruns.h"
#include "analysis/rundriver.h"
#include "engine/newton.h"
#include "plots/casecurves.h"
#include "plots/g2ddoc.h"
#include "plots/plotwindowport.h"
#include "plots/runwatch.h"

// The document's part of a session's run.
std::unique_ptr<analysis::RunConsumer> MakeDocumentRunConsumer(CG2DDoc& document);

// The points of each kind going into the document, for the run `run`.
std::unique_ptr<analysis::TransientPoints> MakeTransientPoints(CG2DDoc& document, const AnalysisRun& run);
std::unique_ptr<analysis::AcPoints> MakeAcPoints(CG2DDoc& document, const AnalysisRun& run);
std::unique_ptr<analysis::DcPoints> MakeDcPoints(CG2DDoc& document, const AnalysisRun& run);
// Whether the prepared curves ask for a noise run: 0 with `noise` set, or
// 15055 once a mix of noise and other expressions has been reported.
int CurvesAskForNoise(const CG2DDoc& document, bool& noise);
// The captions of a distortion run's rows, where its ranges put the plots.
void PlaceDistortionCaptions(CG2DDoc& document);

// Whether the curves (and the Report When condition) read only what a case
// made on a worker brings along.
bool CurvesReadOnlyRecordedValues(const CG2DDoc& document);
// Whether a case made on a worker may be taken now: its curves read what it
// brings along, and a step that follows the curve (`followsCurve`) saw the
// plot as it is: the workers placed their points in the view `began` the
// plot had when the run began, and once it changed (the window resized or
// zoomed during the run) the cases left run here.
bool RecordedCaseFits(const CG2DDoc& document, bool followsCurve, const StepCurveView& began);

// The engine's phase texts ("Running AC Analysis.") on the status bar, for
// a run the user watches; a hidden run's phases would overwrite what the
// user's own analysis shows.
void ShowRunPhase(const CG2DDoc& document, const char* text);

// What every sweep host does alike: Esc and the document's stop requests
// reach the engine, its phases the status bar; the analog-only parts of the
// iteration host.
template <class Host>
class DocumentRunHost : public QuietIterationHost<Host> {
public:
    explicit DocumentRunHost(CG2DDoc& document) : document_(document) {}

    void PollRunKeys(SimulatorState& state, int) override {
        // The plot window repaints and serves Esc and its close while the run goes on.
        PlotWindows().ServiceRun(document_);
        if (document_.Run.AbortRequested || document_.Run.LastRunKey == 27) {
            state.LastRunKey = 27;
            state.StopRequested = 1;
        }
        // A curve that failed has been reported: the run ends after this point.
        if (document_.Run.StopRequest || document_.Run.StopFlag) state.RunStopRequest = state.StopRequested = 1;
    }
    bool InProbeState(const SimulatorState&) override { return document_.ProbeMode != 0; }
    void ShowStatus(const char* text) override { ShowRunPhase(document_, text); }

protected:
    CG2DDoc& document_;
};

// The cases of a run as the document keeps them: each numbered, and (but for
// a DC sweep, whose passes over variable 2 are runs of their own) one stored
// run of the document that ends with its case.
class DocumentRunCases : public RunCaseEvents {
public:
    explicit DocumentRunCases(CG2DDoc& document) : document_(document) {}

    int BeginCase(const RunCase& runCase) override {
        present_ = runCase;
        document_.TemperatureIndex = static_cast<int32_t>(runCase.index);
        const int rc = document_.PrepareNextRun(runCase.temperature);
        const size_t number = static_cast<size_t>(document_.Run.RunCounter);
        if (!rc && number > 0) {
            if (document_.SeriesCaptions.size() < number) document_.SeriesCaptions.resize(number);
            document_.SeriesCaptions[number - 1] = runCase.caption;
        }
        return rc;
    }
    int CaseReady(const RunCase& runCase) override {
        RunRecord record;
        record.RunNumber = document_.Run.RunCounter;
        record.Temperature = runCase.temperature;
        for (const SteppedValue& v : runCase.stepped) {
            if (v.panel < 0 || v.panel >= kStepPanelCount) continue;
            record.StepValue[v.panel] = v.value;
            record.StepIndex[v.panel] = v.index;
        }
        document_.StartRun(record);
        document_.DrawRunRandomValues();
        if (int rc = document_.LoadImportData(runCase)) return rc;
        if (!runCase.source || document_.ReportWhen) return 0;
        return document_.CompileReportCondition(runCase.source->ReportCondition());
    }
    int EndCase(int code) override {
        code = document_.FinishCase(code);
        return code ? code : document_.CheckReportCondition(present_);
    }
    bool StopAfterCase() override { return document_.IsRunStopRequested(); }
    int CircuitRebuilt() override {
        if (int rc = document_.RecompileCurves()) return rc;
        if (int rc = RunWatch().CompileBreakpoints(document_)) return rc;
        return document_.ReportWhen ? document_.CompileReportCondition(document_.ReportWhenText) : 0;
    }

protected:
    CG2DDoc& document_;
    RunCase present_;
};

// A run that ended because a failure was shown during it reports that, not a
// stop by the user.
inline int ShownFailureOr(const CG2DDoc& document, int code) {
    return (code == kRunStopped || code == 0) && document.Run.StopFlag ? 15055 : code;
}
