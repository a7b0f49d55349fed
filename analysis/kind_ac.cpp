/*
 * Ties the AC limit tables and a stateless engine into one descriptor, which RunSessionKind finds
 * by the session's kind to start RunAc.
 */
#include "analysis/kinddescriptor.h"
#include "analysis/kindruns.h"

namespace analysis {

namespace {

// The order is a contract: RunAc reads these fields by index (range 0, points 1, change 3, noise 4
// and 5), and so do the rows and the descriptor's limits below.
const LimitField kAcFields[] = {
    {"FRange", "Frequency Range", "1E8,1Meg"}, {"NPts", "Number of Points", "51"}, {"Temp", "Temperature", "27"},
    {"MaxChng", "Maximum Change %", "5"},      {"NInput", "Noise Input", "NONE"},  {"NOutput", "Noise Output", "2"},
};
const NumericLimitRow kAcRows[] = {{"Frequency Range", 0},  {"Number of Points", 1}, {"Temperature", 2},
                                   {"Maximum Change %", 3}, {"Noise Input", 4},      {"Noise Output", 5}};

class AcEngine final : public AnalysisKindEngine {
public:
    // RunOnce sets the completed runs to 1 even when RunAc fails, so only the result code tells
    // whether the run succeeded.
    int Run(AnalysisSession& session, RunConsumer& consumer) const override {
        return RunOnce(RunAc, session, consumer);
    }
};
const AcEngine kAcEngine;

}  // namespace

const AnalysisKindDescriptor& AcAnalysisKind() {
    static const AnalysisKindDescriptor kind({
        .kind = kAnalysisAc,
        .name = "AC",
        .letter = 'A',
        .spiceStatement = ".AC",
        .settingsSection = "AC",
        .xVariable = "F",
        .limits = {kAcFields, 1, 2},
        .steppable = true,
        .caseWorkers = true,
        .numericLimits = kAcRows,
        .numericLines = kLinesStateVariables | kLinesFrequencyStep,
        .engine = &kAcEngine,
    });
    return kind;
}

}  // namespace analysis
