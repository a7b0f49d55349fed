/*
 * Describes the distortion analysis, which RunDistortion makes as a transient run: it plans the
 * time range and checks the input source first, and the harmonics are computed once the points are
 * in.
 */
#include "analysis/kinddescriptor.h"
#include "analysis/kindruns.h"

namespace analysis {

namespace {

// An empty source name, the default, passes the sine-source check and runs the circuit's sources
// as they are; a name that is no sine source is reported and ends the analysis before its
// transient starts.
const LimitField kDistortionFields[] = {
    {"F0", "Fundamental Frequency", "10Khz"},
    {"ISource", "Input Source Name", ""},
    {"ISourceAmp", "Input Source Amplitude", "1mV"},
    {"OutExpr", "Output Expression", ""},
    {"Temp", "Temperature", "27"},
    {"Cycles", "Simulation Cycles", "5"},
    {"TStep", "Maximum Time Step", ".1u"},
};
const NumericLimitRow kDistortionRows[] = {
    {"Fundamental Frequency", 0}, {"Input Source Name", 1},   {"Input Source Amplitude", 2},  {"Output Expression", 3},
    {"Temperature", 4},           {"Simulation Run Time", 5}, {"Delay Before Measurement", 6}};

class DistortionEngine final : public AnalysisKindEngine {
public:
    int Run(AnalysisSession& session, RunConsumer& consumer) const override {
        return RunOnce(RunDistortion, session, consumer);
    }
};
const DistortionEngine kDistortionEngine;

}  // namespace

// A transient run of a whole number of the input's periods: no SPICE
// statement of its own (its curves name it DISTO).
const AnalysisKindDescriptor& DistortionAnalysisKind() {
    // No field holds a number of points, hence the -1; Temp is index 4, which a field inserted
    // before it would shift.
    static const AnalysisKindDescriptor kind({
        .kind = kAnalysisDistortion,
        .name = "Distortion",
        .letter = 'W',
        .settingsSection = "Distortion",
        .xVariable = "T",
        .limits = {kDistortionFields, -1, 4},
        .steppable = true,
        .caseWorkers = true,
        .numericLimits = kDistortionRows,
        .engine = &kDistortionEngine,
    });
    return kind;
}

}  // namespace analysis
