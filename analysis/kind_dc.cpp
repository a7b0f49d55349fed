/*
 * Describes the DC sweep to analysis control: its limit fields, the rows of its numeric output and
 * an engine that hands the session to RunDcSweep. The descriptor points at these and keeps no
 * copies, so they have to stay statics.
 */
#include "analysis/kinddescriptor.h"
#include "analysis/kindruns.h"

namespace analysis {

namespace {

// Variable 2 comes first: indexes 0 and 1 are its range and name, 2 and 3 those of variable 1, and
// RunDcSweep counts on this. The default change of 5 becomes a fraction of 0.05 there.
const LimitField kDcFields[] = {
    {"I2Range", "Variable 2 Range", ""},        {"I2", "Variable 2 Name", ""},
    {"I1Range", "Variable 1 Range", "10,0,.5"}, {"I1", "Variable 1 Name", ""},
    {"NPts", "Number of Points", "51"},         {"Temp", "Temperature", "27"},
    {"MaxChng", "Maximum Change %", "5"},
};
// Each variable's method, name and range, Variable 1 first.
const NumericLimitRow kDcRows[] = {{"Variable 1 Method", kRowSweepMethod},
                                   {"Variable 1 Name", 3},
                                   {"Variable 1 Range", 2},
                                   {"Variable 2 Method", kRowSweep2Method},
                                   {"Variable 2 Name", 1},
                                   {"Variable 2 Range", 0},
                                   {"Temperature", 5},
                                   {"Number of Points", 4},
                                   {"Maximum Change %", 6}};

class DcEngine final : public AnalysisKindEngine {
public:
    int Run(AnalysisSession& session, RunConsumer& consumer) const override {
        return RunOnce(RunDcSweep, session, consumer);
    }
};
const DcEngine kDcEngine;

}  // namespace

const AnalysisKindDescriptor& DcAnalysisKind() {
    // The 4 and 5 in the limits are the indexes of NPts and Temp in kDcFields.
    static const AnalysisKindDescriptor kind({
        .kind = kAnalysisDc,
        .name = "DC",
        .letter = 'D',
        .spiceStatement = ".DC",
        .settingsSection = "DC",
        .xVariable = "DCINPUT1",
        .limits = {kDcFields, 4, 5},
        .steppable = true,
        .caseWorkers = true,
        .numericLimits = kDcRows,
        .engine = &kDcEngine,
    });
    return kind;
}

}  // namespace analysis
