/*
 * Runs one operating point on a circuit with the series switches of kind 0 held off. Begin
 * suspends the switches and then starts the analysis in place; End closes it and puts them back.
 * The quiet host supplies the run's error reports, model restoring and temperature set-up.
 */
#include "analysis/singlerun.h"

#include "analysis/runprep.h"
#include "analysis/start.h"
#include "core/report_port.h"
#include "core/result.h"
#include "devices/temperature.h"
#include "shell/document.h"

void SteppingSuspension::Suspend(int kind, AnalysisSettings* settings) {
    // A repeated Suspend would otherwise save the switched-off values as the user's own.
    Restore();
    if (!settings || kind < 0 || kind >= kAnalysisKindCount) return;
    settings_ = settings;
    kind_ = kind;
    AnalysisKindSettings& k = settings->kinds[kind];
    monteCarlo_ = (k.mcOptions & kMonteCarloOn) != 0;
    k.mcOptions &= ~kMonteCarloOn;
    // Every record of the kind: one left on would step the single run.
    for (int i = 0; i < kStepRecordCount; ++i) {
        stepOn_[i] = (k.steps[i].flags & kStepOn) != 0;
        k.steps[i].flags &= ~kStepOn;
    }
    runOption_ = k.runOption;
    k.runOption = 0;
}

void SteppingSuspension::Restore() {
    if (!settings_) return;
    AnalysisKindSettings& k = settings_->kinds[kind_];
    if (monteCarlo_) k.mcOptions |= kMonteCarloOn;
    for (int i = 0; i < kStepRecordCount; ++i)
        if (stepOn_[i]) k.steps[i].flags |= kStepOn;
    // Assigned whole, unlike the flags, where only the bits found on are set again.
    k.runOption = runOption_;
    settings_ = nullptr;
}

int SingleRunRecord::Begin() {
    End();
    suspension_.Suspend(0, EnsureAnalysisSettings(document_));
    AnalysisStartMode mode;
    mode.inPlace = true;
    mode.transferFunction = !sensitivity_;
    mode.sensitivity = sensitivity_;
    // Set before the start because Open and End both test it: a failed start must still restore
    // the switches.
    begun_ = true;
    const int rc = RunAnalysis(document_, 0, mode);
    if (rc || !Open()) {
        End();
        return rc ? rc : kResultNotBuilt;
    }
    return 0;
}

void SingleRunRecord::End() {
    if (!begun_) return;
    // Read before begun_ is cleared, since Open gives null afterwards.
    const bool open = Open() != nullptr;
    begun_ = false;
    if (open) {
        ExitAnalysis(document_, true);
        ClearRunContext();
    }
    suspension_.Restore();
}

analysis::AnalysisSession* SingleRunRecord::Open() const {
    analysis::AnalysisSession* open = analysis::ShownSession();
    // The document check keeps End from closing another circuit's shown analysis.
    return begun_ && open && open->document == document_ ? open : nullptr;
}

void QuietRunHost::ReportRunError(int messageId, double value) {
    Reporter().Report(MessageRequest(messageId).Args(value));
}

int QuietRunHost::RestoreModelValues(SimulatorState&) { return RestoreModelParameters(document_); }

int QuietRunHost::SetupAtTemperature(SimulatorState&) {
    TemperatureSetup setup = MakeTemperatureSetup(document_);
    // A model failure returns its code and skips the instances.
    if (int rc = SetupModelsAtTemperature(setup, temperature_)) return rc;
    return SetupInstancesAtTemperature(setup, temperature_);
}
