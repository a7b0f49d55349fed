#include "analysis/runoutput.h"

#include "analysis/start.h"
#include "core/desktop.h"

namespace {

class ro_AnalysisRunOutput final : public RunOutput {
public:
    // Without an open analysis there is no run for the messages to belong to.
    bool RunMessagesSilenced() override { return analysis::ActiveSession() == nullptr; }
    void WriteNumericOutput(const char* text) override {
        analysis::AnalysisSession* analysis = analysis::ActiveSession();
        if (analysis && analysis->numericOutput.IsOpen()) analysis->numericOutput.Printf("%s", text);
    }
    void WriteNumericOutputWarning(const char* text) override {
        analysis::AnalysisSession* analysis = analysis::ActiveSession();
        if (analysis && analysis->numericOutput.IsOpen()) analysis->numericOutput.WriteWarning(text);
    }
    void ShowRunStatus(const char* text) override {
        if (StatusBar().IsShown()) StatusBar().SetStatusText(text);
    }
    double RunTime() override {
        const analysis::AnalysisSession* analysis = analysis::ActiveSession();
        return analysis ? analysis->runTime : 0;
    }
    // No part of the program reads the mark yet.
    void MarkVariablePartValues() override {}
};

}  // namespace

RunOutput& AnalysisRunOutput() {
    static ro_AnalysisRunOutput output;
    return output;
}
