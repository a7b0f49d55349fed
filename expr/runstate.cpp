/*
 * Picks the run whose state the calling thread's expressions read, and looks up, sets or resets
 * values of a run. Apart from RunFieldValue, which is handed its run, the functions go through
 * CurrentRunState, so the evaluation context must name the intended run before they are called.
 */
#include "expr/runstate.h"

#include "expr/evaluate.h"

int32_t PhaseUnwrapSetting = 1;

namespace {

// The run of the program's interactive analyses, read wherever no other run is
// installed.
RunReadState rs_programRun;

}  // namespace

RunReadState& CurrentRunState() {
    RunReadState* run = CurrentEvaluationContext().run;
    return run ? *run : rs_programRun;
}

ComplexNumber RunFieldValue(const RunReadState& run, int field) {
    const RunVariables& v = run.vars;
    switch (field) {
    case kRunFieldAnalysis: return {v.analysis, 0.0};
    case kRunFieldDcInput1: return {v.dcInput1, 0.0};
    case kRunFieldTmin: return {v.tmin, 0.0};
    case kRunFieldTmax: return {v.tmax, 0.0};
    case kRunFieldFmin: return {v.fmin, 0.0};
    case kRunFieldFmax: return {v.fmax, 0.0};
    case kRunFieldDcmin: return {v.dcmin, 0.0};
    case kRunFieldDcmax: return {v.dcmax, 0.0};
    case kRunFieldDt: return {v.dt, 0.0};
    case kRunFieldVt: return {v.vt, 0.0};
    case kRunFieldTemp: return {v.temp, 0.0};
    case kRunFieldTime: return {v.time, 0.0};
    case kRunFieldFrequency: return {v.frequency, 0.0};
    case kRunFieldGenerated: return run.totals.generated;
    case kRunFieldDissipated: return run.totals.dissipated;
    case kRunFieldStored: return run.totals.stored;
    default: return {0.0, 0.0};
    }
}

void SetAnalysisKind(int kind) {
    RunReadState& run = CurrentRunState();
    run.solver.AnalysisKind = kind;
    run.vars.analysis = kind;
}

// The interval random list also survives: its token array is allocated memory that
// FreeIntervalRandomList releases, and overwriting the pointer here would lose it.
void ResetRunState() {
    RunReadState& run = CurrentRunState();
    run.vars = RunVariables();
    run.solver = SolverReadState();
    run.totals = CircuitTotals();
}
