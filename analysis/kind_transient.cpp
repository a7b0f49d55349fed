/*
 * Describes the transient analysis, whose engine may repeat the whole run when the state variables
 * are set to retrace.
 */
#include "analysis/kinddescriptor.h"
#include "analysis/kindruns.h"

namespace analysis {

namespace {

// Read by index: 0 to 2 as the time limits, 3 as the temperature list, 4 by the retrace loop, so a
// new field belongs at the end.
const LimitField kTransientFields[] = {
    {"TRange", "Time Range", "1u"}, {"TStep", "Maximum Time Step", "0"},  {"NPts", "Number of Points", "51"},
    {"Temp", "Temperature", "27"},  {"RetraceRuns", "Retrace Runs", "1"},
};
// Retrace Runs is the dialog's alone.
const NumericLimitRow kTransientRows[] = {
    {"Time Range", 0}, {"Maximum Time Step", 1}, {"Number of Points", 2}, {"Temperature", 3}};

class TransientEngine final : public AnalysisKindEngine {
public:
    // RunOnce is not needed, as the loop resets the point counts and counts completed runs itself.
    // With retrace in force, a field of 3 makes up to three runs, stopping at the first nonzero
    // result, and 0 makes none and returns 0.
    int Run(AnalysisSession& session, RunConsumer& consumer) const override {
        return RunTransientRetraced(session, consumer);
    }
};
const TransientEngine kTransientEngine;

}  // namespace

const AnalysisKindDescriptor& TransientAnalysisKind() {
    static const AnalysisKindDescriptor kind({
        .kind = kAnalysisTransient,
        .name = "Transient",
        .letter = 'T',
        .spiceStatement = ".TRAN",
        .settingsSection = "Transient",
        .xVariable = "T",
        .limits = {kTransientFields, 2, 3},
        .steppable = true,
        .caseWorkers = true,
        .numericLimits = kTransientRows,
        .numericLines = kLinesStateVariables | kLinesOperatingPointOnly,
        .engine = &kTransientEngine,
    });
    return kind;
}

}  // namespace analysis
