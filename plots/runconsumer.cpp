/*
 * Passes the calls of an analysis run on to one CG2DDoc: run control sees only the
 * analysis::RunConsumer interface, and each call ends in a field or method of the document or in a
 * free function that takes it. The adapter holds nothing but a reference, so what one call writes,
 * such as the stop flag or the point counts, is what later calls and other readers of the document
 * see. The document must therefore outlive the consumer.
 */
#include "plots/runconsumer.h"

#include <algorithm>

#include "engine/distortion.h"
#include "engine/savefile.h"

namespace {

// The document's side of a session's run: its run callbacks, and its curves
// as what decides whether cases may be made on workers.
class rk_DocumentConsumer final : public analysis::RunConsumer {
public:
    explicit rk_DocumentConsumer(CG2DDoc& document) : document_(document) {}

    int SetUpRun() override { return document_.SetUpRun(); }
    int RunOption() const override { return document_.RunOption; }
    int OpenSaveFile(SimulatorState& state, const SaveFileRequest& request) override {
        return document_.SaveFile.Open(state, request);
    }
    SimulationSaveFile* OpenedSaveFile() override { return &document_.SaveFile; }
    int ProbeState() const override { return document_.ProbeMode; }
    // The records are assigned afresh, not just resized, so values left from an earlier run are
    // gone before PrepareCurves is called.
    int PrepareRuns(const std::vector<double>& temperatures, size_t runs) override {
        document_.Temperatures = temperatures;
        document_.Runs.Records.assign(runs, RunRecord());
        return document_.PrepareCurves(true, false);
    }
    bool FailureShown() const override { return document_.Run.StopFlag != 0; }
    int RebuildPlot() override { return document_.RebuildPlot(); }
    void BeginRun() override { document_.BeginRun(); }
    int FinishRun(int code) override { return document_.FinishRun(code); }
    // The leading :: is needed, since the member of the same name hides the free function. With
    // the stop flag set, a code of 0 comes back as 15055, while a code that already tells of
    // another error is kept.
    int ShownFailureOr(int code) const override { return ::ShownFailureOr(document_, code); }
    void AddPointCounts(int64_t accepted, int64_t rejected) override {
        document_.AcceptedPointCount += accepted;
        document_.RejectedPointCount += rejected;
    }
    void ResetPointCounts() override { document_.AcceptedPointCount = document_.RejectedPointCount = 0; }
    void SetCompletedRuns(int runs) override { document_.CompletedRuns = runs; }
    bool WatchesRetrace() const override {
        return !document_.PlotSuppressed && !document_.NoDrawing && !document_.ProbeMode;
    }
    // Clears the flag that FailureShown and ShownFailureOr read; while it stays set, a run that
    // ended with 0 still reports a failure.
    void ClearFailureShown() override { document_.Run.StopFlag = 0; }

    std::unique_ptr<analysis::TransientPoints> TransientPointsOf(const AnalysisRun& run) override {
        return MakeTransientPoints(document_, run);
    }
    std::unique_ptr<analysis::AcPoints> AcPointsOf(const AnalysisRun& run) override {
        return MakeAcPoints(document_, run);
    }
    std::unique_ptr<analysis::DcPoints> DcPointsOf(const AnalysisRun& run) override {
        return MakeDcPoints(document_, run);
    }

    // All five conditions must hold, and the test of the curves comes last, so it is made only
    // once the plain flags have passed.
    bool AllowsCaseWorkers(int kind) override {
        return document_.RunningKind == kind && !document_.ProbeMode && document_.RunOption == kRunNormal &&
               !document_.SaveFile.InUse() && CurvesReadOnlyRecordedValues(document_);
    }
    bool ShowsRunOutput() const override { return !document_.PlotSuppressed; }
    std::shared_ptr<const CaseCurveCompiler> CaseCurves() override { return MakeCaseCurveCompiler(document_); }
    std::shared_ptr<const CaseCaptionMaker> CaseCaptions(int rebuilds) override {
        return document_.MakeCaseCaptions(rebuilds);
    }
    // The view is taken here and copied into the closure, so each later call compares the plot
    // with its state at this moment. The closure captures the document and not `this`, so it stays
    // usable after the consumer is gone, but not after the document is.
    std::function<bool()> RecordedCaseCheck(bool followsCurve) override {
        const StepCurveView began = StepCurveView::Of(document_);
        CG2DDoc& document = document_;
        return [&document, followsCurve, began] { return RecordedCaseFits(document, followsCurve, began); };
    }

    int CurvesAskForNoise(bool& noise) override { return ::CurvesAskForNoise(document_, noise); }
    void ContinueOutput(bool on) override { document_.ContinueOutput = on; }

    void BeginDistortion() override { document_.DistortionFigures = HarmonicFigures(); }
    void FinishDistortionRun(const DistortionRunPlan& plan) override { document_.FinishDistortionRun(plan); }
    void PlaceDistortionCaptions() override { ::PlaceDistortionCaptions(document_); }

private:
    CG2DDoc& document_;
};

}  // namespace

std::unique_ptr<analysis::RunConsumer> MakeDocumentRunConsumer(CG2DDoc& document) {
    return std::make_unique<rk_DocumentConsumer>(document);
}
