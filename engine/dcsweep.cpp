/*
 * Sweeps one or two variables through DC operating points. A variable is first resolved from its
 * text to a source level, temperature, parameter or model value, then given a range or list;
 * RunDcSweep then runs one pass of variable 1 for each value of variable 2. Every variable is
 * started one step before its first value, so that each turn can advance first and solve after. In
 * a pass, a point is accepted, left out as a gap, or taken again with a smaller increment. The
 * host prepares, measures and stores the points.
 */
#include "engine/dcsweep.h"

#include <strings.h>
#include <algorithm>
#include <cctype>
#include <cmath>

#include "compiler/compiled.h"
#include "compiler/scanner.h"
#include "compiler/session.h"
#include "compiler/sources.h"
#include "compiler/support.h"
#include "core/messages.h"
#include "core/result.h"
#include "engine/loadthreads.h"
#include "engine/savefile.h"
#include "engine/setup.h"
#include "engine/sourcestep.h"
#include "engine/transient.h"
#include "models/modelstmt.h"
#include "models/modeltypes.h"

namespace {

// The point limit is written out in the text, so it has to be changed together with
// kMaxDcSweepPoints.
const MessageRow kDcSweepMessageRows[] = {
    {kMsgSourceNotFound, "%ESource not found."},   {kMsgMissingParen, "%EMissing ')'."},
    {kMsgFormatError, "%EFormat error."},          {kMsgUnknownModelParam, "%EUnknown model parameter."},
    {kMsgFailedAt, "%EFailed to converge at %g."},
    {kMsgDcTooManyPoints,
     "%EThe sweep asks for more than 1,000,000 points, the limit of one DC sweep variable.\nPlease check the step."},
    {kMsgDcNoPoints, "%ENo point of the DC sweep converged; nothing was stored."},
};

// How often an Auto sweep may take a point again with a smaller increment. After that the point is
// kept however large its change is; the count starts over with each accepted point.
constexpr int kMaxRejections = 10;

std::string dc_Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The field that sets a source part's DC level: a SPICE source without a
// waveform drives its DC value, every other source the value its time-0
// update wrote (which the sweep overwrites after that update).
double* dc_SourceLevel(CompiledCircuit* circuit, const SchematicObject* part) {
    // The first matching record wins, over all the kinds searched. The result points into that
    // record, and stays null when the part is not one of these sources.
    double* level = nullptr;
    SpiceSourceDeviceKind().ForEach(circuit, [&](SourceRecord* s) {
        if (!level && s->part == part) level = s->functionKind == kFunctionNone ? &s->dcValue : &s->working;
    });
    PulseSourceDeviceKind().ForEach(circuit, [&](PulseSourceRecord* s) {
        if (!level && s->part == part) level = &s->working;
    });
    SineSourceDeviceKind().ForEach(circuit, [&](SineSourceRecord* s) {
        if (!level && s->part == part) level = &s->working;
    });
    return level;
}

// Every record of the model whose name the variable names.
template <typename Op>
void dc_ForEachSweptModel(CCTDoc* document, const DcSweepVariable& variable, Op op) {
    ForEachNamedModel(document ? GetCircuitModels(document) : nullptr, variable.ModelType, variable.ModelName.c_str(),
                      op);
}

// Absorbs rounding in the running sum. In a linear sweep from 0 to 1 by 0.1, ten additions give
// 0.9999999999999999; that is within 0.00001 of the end, so the sweep stops there instead of
// adding a second point at 1.
bool dc_Close(const DcSweepVariable& v) {
    return std::max(std::fabs(v.Value), std::fabs(v.End)) != 0.0 &&
           std::fabs(v.Value - v.End) <= std::fabs(v.Step) * 0.0001;
}

// Zero counts as positive, so a product with the sign never vanishes.
double dc_Sign(double x) { return x < 0.0 ? -1.0 : 1.0; }

}  // namespace

void RegisterDcSweepMessages() {
    RegisterMessages(kDcSweepMessageRows, static_cast<int>(sizeof kDcSweepMessageRows / sizeof kDcSweepMessageRows[0]));
}

// ---- the sweep variables -----------------------------------------------------------------------

int ResolveDcSweepVariable(CCTDoc* document, const char* text, DcSweepRun& run, int index) {
    DcSweepVariable& v = run.Variables[index];
    // Cleared before the parsing, so that an error return leaves the variable unresolved rather
    // than aimed at an earlier target.
    v.Kind = kDcVariableNone;
    v.Target = nullptr;
    std::string upper = text ? text : "";
    // The cast matters: toupper is undefined for the negative values a plain char can hold.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    std::string first = upper, argument;
    bool hasArgument = false;
    // The text is split into a word, an optional second word and an optional argument: "NPN
    // Q1(BF)" gives NPN, Q1 and BF. Which of them are present decides the kind of variable below.
    if (const size_t open = upper.find('('); open != std::string::npos) {
        const size_t close = upper.find(')', open);
        if (close == std::string::npos) return kMsgMissingParen;
        argument = dc_Trim(upper.substr(open + 1, close - open - 1));
        first = upper.substr(0, open);
        hasArgument = true;
    }
    first = dc_Trim(first);
    std::string word = first, second;
    if (const size_t blank = first.find_first_of(" \t"); blank != std::string::npos) {
        word = dc_Trim(first.substr(0, blank));
        second = dc_Trim(first.substr(blank));
    }

    // PARAM and TEMP are tested before the parts are searched, so a source with one of these names
    // cannot be swept by it.
    if (word == "PARAM") {
        // The compile substitutes the value for the parameter: no target here.
        if (second.empty() || hasArgument) return kMsgFormatError;
        v.Name = second;
        v.Kind = kDcVariableParam;
        return kOk;
    }
    if (word == "TEMP") {
        if (!second.empty() || hasArgument) return kMsgFormatError;
        v.Name = word;
        v.Kind = kDcVariableTemp;
        // Points into the run itself, so the run must stay in place from here to the end of the
        // sweep; a copy would still write to the original's temperature.
        v.Target = &run.RunTemperature;
        return kOk;
    }
    if (!second.empty() && hasArgument) {
        const int type = FindModelTypeByName(word.c_str());
        if (type < 0) return kMsgFormatError;
        // The keyword names every level of its device; the model's own
        // records, and its parameter table, are those of its level.
        const int recordType = FindNamedModelType(document ? GetCircuitModels(document) : nullptr, type, second.c_str());
        if (recordType < 0) return kMsgFormatError;
        const int parameter = FindModelParamIndex(recordType, argument.c_str());
        if (parameter < 0) return kMsgUnknownModelParam;
        v.Name = upper;
        v.ModelName = second;
        v.ModelType = recordType;
        v.ParamIndex = parameter;
        v.Kind = kDcVariableModel;
        return kOk;
    }
    if (!second.empty() || hasArgument || word.empty()) return kMsgFormatError;
    // A lone word has to be a part with a source level. A missing circuit, an unknown part and a
    // part that is no source all end in the same message. The target points into a compiled record
    // and is good only while that record exists.
    CompiledCircuit* circuit = document ? FindCompiledCircuit(document) : nullptr;
    const SchematicObject* part = circuit ? FindPart(document, word.c_str(), -1) : nullptr;
    double* level = part ? dc_SourceLevel(circuit, part) : nullptr;
    if (!level) return kMsgSourceNotFound;
    v.Name = word;
    v.Target = level;
    v.Kind = kDcVariableSource;
    return kOk;
}

namespace {

// The points the variable takes from start to end at its full step (an Auto
// sweep takes at least these); a step too small to count is an endless sweep.
double dc_StepCount(const DcSweepVariable& v) {
    // A log sweep from 1 to 1000 by 10 counts 3 + 1 = 4 points, a linear one from 0 to 5 by 0.5
    // counts 10 + 1 = 11. HUGE_VAL stands for a step that never gets to the end and fails any
    // limit.
    if (v.Method == kDcMethodLog) {
        const double factor = std::fabs(std::log(v.Step));
        return factor > 0.0 ? std::fabs(std::log(v.End / v.Start)) / factor + 1.0 : HUGE_VAL;
    }
    const double span = std::fabs(v.End - v.Start);
    if (span == 0.0) return 1.0;
    return v.Step != 0.0 ? span / std::fabs(v.Step) + 1.0 : HUGE_VAL;
}

}  // namespace

// A step of 0 asks for the default. Linear and Auto sweeps take 2 % of the range for variable 1
// and 10 % for variable 2, so 0 to 5 gives 0.1 or 0.5. A log sweep takes the factor that covers
// the range in ten steps: 1 to 1024 gives 2.
void SetDefaultSweepStep(DcSweepVariable& v, int index) {
    if (v.Method == kDcMethodList) return;
    if (v.Step == 0.0) {
        if (v.Method == kDcMethodLog) {
            v.Step = std::pow(2.7182818284, 0.1 * std::log(v.End / v.Start));
        } else {
            v.Step = (v.End - v.Start) * (index == 0 ? 0.02 : 0.1);
        }
    }
    v.Increment = v.Step;
}

int CheckLogSweep(const DcSweepVariable& v) {
    if (v.Method != kDcMethodLog) return kOk;
    // The negated comparison also rejects a NaN step, which the default factor becomes when the
    // ends have opposite signs. A factor of 1 would never move the value.
    if (!(v.Step > 0.0) || v.Step == 1.0) return kMsgDcLogBadStep;
    if (v.Start == 0.0 || v.End == 0.0) return kMsgDcLogZeroEnd;
    if ((v.Start < 0.0) != (v.End < 0.0)) return kMsgDcLogSameSign;
    return kOk;
}

void ClampDcStep(DcSweepVariable& v) {
    // Limits the step to the range and gives it the direction of the sweep: from 5 to 0 a step of
    // 2 becomes -2 and a step of 10 becomes -5.
    if (v.Method == kDcMethodLinear) {
        const double size = std::min(std::fabs(v.Step), std::fabs(v.End - v.Start));
        v.Step = v.End <= v.Start ? -size : size;
    } else if (v.Method == kDcMethodLog && v.Start != 0.0) {
        // The factor is inverted when it leads away from the end, so 1000 to 1 by 10 runs by 0.1.
        // It is then limited to the whole ratio: 1 to 5 by 10 runs by 5.
        const double ratio = v.End / v.Start;
        double factor = v.Step;
        if (factor > 1.0 && std::fabs(v.Start) > std::fabs(v.End)) factor = 1.0 / factor;
        if (factor < 1.0 && std::fabs(v.Start) < std::fabs(v.End)) factor = 1.0 / factor;
        if ((factor > 1.0 && factor > ratio) || (factor < 1.0 && factor < ratio)) factor = ratio;
        v.Step = factor;
    } else {
        // An Auto step keeps its sign here; RunDcSweep turns it for a falling sweep.
        return;
    }
    v.Increment = v.Step;
}

// Besides checking, this sets Increment back to the full step, which StartSweepVariable reads for
// linear and log sweeps. The negated test refuses ends of opposite sign and a NaN ratio too.
int CheckSweepRange(DcSweepVariable& v) {
    if (v.Method == kDcMethodLog && (v.Start == 0.0 || !(v.End / v.Start > 0.0))) return kMsgDcLogZeroEnd;
    v.Increment = v.Step;
    return kOk;
}

// Puts the value one increment before the start, so the first AdvanceSweepVariable lands on it: a
// log sweep from 1 by 10 begins at 0.1. Auto begins with a hundredth of the step, so start 0 and
// step 0.1 give increment 0.001 and value -0.001. Linear and log need Increment set beforehand.
void StartSweepVariable(DcSweepVariable& v) {
    switch (v.Method) {
    case kDcMethodAuto:
        v.Increment = v.Step * 0.01;
        v.Value = v.Start - v.Increment;
        break;
    case kDcMethodLinear: v.Value = v.Start - v.Increment; break;
    case kDcMethodLog: v.Value = v.Start / v.Increment; break;
    default:
        v.Increment = v.Step;
        v.Value = v.Start;
        break;
    }
}

// A list variable takes the entry at ListIndex but does not move the index; the caller does that
// right after. An index outside the list leaves the value alone.
void AdvanceSweepVariable(DcSweepVariable& v) {
    switch (v.Method) {
    case kDcMethodLog: v.Value *= v.Increment; break;
    case kDcMethodList:
        if (v.ListIndex >= 0 && static_cast<size_t>(v.ListIndex) < v.ListValues.size())
            v.Value = v.ListValues[static_cast<size_t>(v.ListIndex)];
        break;
    default: v.Value += v.Increment; break;
    }
}

// Makes the last point fall exactly on the end when the step does not divide the range: 0 to 1 by
// 0.3 gives 0, 0.3, 0.6, 0.9 and then 1 in place of 1.2. The direction comes from the ends, not
// from the step.
void ClampSweepToEnd(DcSweepVariable& v) {
    if (v.Method == kDcMethodList) return;
    v.Value = v.End > v.Start ? std::min(v.Value, v.End) : std::max(v.Value, v.End);
}

// For a list, ListIndex has already moved past the present point, so it is valid exactly while
// another entry waits.
bool HasMoreSweepPoints(const DcSweepVariable& v) {
    if (v.Method == kDcMethodList) return v.ListIndex >= 0 && static_cast<size_t>(v.ListIndex) < v.ListValues.size();
    if (dc_Close(v)) return false;
    if (v.Method == kDcMethodLog) {
        // Magnitudes are compared so that negative ranges work as well: from -1 to -100, a value
        // of -10 gives the ratio 0.1, and there is more to come.
        const double ratio = v.Value / v.End;
        return (std::fabs(v.Start) < std::fabs(v.End) && std::fabs(ratio) < 1.0) ||
               (std::fabs(v.Start) >= std::fabs(v.End) && std::fabs(ratio) > 1.0);
    }
    return (v.End > v.Start && v.Value < v.End) || (v.End <= v.Start && v.Value > v.End);
}

// Method must be set before the call, as each step here depends on it. Infinite or NaN numbers are
// refused before anything is stored; the later errors leave the new range in the variable.
int SetSweepRange(DcSweepVariable& v, int index, double end, double start, double step) {
    if (!std::isfinite(end) || !std::isfinite(start) || !std::isfinite(step)) return kMsgFormatError;
    v.End = end;
    v.Start = start;
    v.Step = step;
    // Has to come before the default step, which takes the logarithm of end over start.
    if (v.Method == kDcMethodLog && (start == 0.0 || end == 0.0)) return kMsgDcLogZeroEnd;
    SetDefaultSweepStep(v, index);
    if (int result = CheckLogSweep(v)) return result;
    ClampDcStep(v);
    // Counted after the clamping, so the limit applies to the step the sweep will really use.
    if (dc_StepCount(v) > kMaxDcSweepPoints) return kMsgDcTooManyPoints;
    return kOk;
}

// Empty lists are refused because front and back need an element. The zero step has a meaning
// later: the run uses a time step of 1 when the increment is 0. Method is left to the caller.
int SetSweepList(DcSweepVariable& v, std::vector<double> values) {
    if (values.empty()) return 13281;  // "%EIllegal Step value."
    v.ListValues = std::move(values);
    v.ListIndex = 0;
    v.Start = v.ListValues.front();
    v.End = v.ListValues.back();
    v.Step = v.Increment = 0.0;
    return kOk;
}

// The model records are gathered first and set in one call. A parameter variable has no target and
// is passed over. The first error returns at once, leaving the variables after it unapplied.
int ApplyDcSweepValues(CCTDoc* document, DcSweepRun& run) {
    for (DcSweepVariable& v : run.Variables) {
        if (v.Kind == kDcVariableModel) {
            std::vector<ModelRecord*> records;
            dc_ForEachSweptModel(document, v, [&](ModelRecord* model) { records.push_back(model); });
            if (int rc = SetModelValueOfAll(records, v.ParamIndex, v.Value)) return rc;
        } else if (v.Target) {
            *v.Target = v.Value;
        }
    }
    return 0;
}

// ---- the run -----------------------------------------------------------------------------------

namespace {

void dc_Install(SimulatorState& state) {
    state.Installed = &state.DcPair;
    state.Cursor = EntryCursor();
    state.MatrixBuilt = 1;
}

// Builds the pair once and takes the same one back for later points. MatrixBuilt is 0 during a
// build and stays so if it fails; only dc_Install sets it to 1.
int dc_EnsureMatrix(SimulatorState& state, DcSweepHost& host) {
    if (!state.DcPair.matrix) {
        state.MatrixBuilt = 0;
        if (int result = BuildAnalysisMatrix(state, &host, false, state.DcPair)) return result;
    } else if (int result = TakeMatrixPairBack(state.DcPair)) {
        return result;
    }
    dc_Install(state);
    return kOk;
}

// The values of a point go where the loads read them: sources directly, the
// others through the host's set-up.
int dc_PreparePoint(SimulatorState& state, DcSweepRun& run, DcSweepHost& host) {
    // Without set-up each variable is a source or absent, so writing the targets is enough. If
    // either variable needs set-up, the host handles both.
    if (!run.NeedsSetup) {
        for (DcSweepVariable& v : run.Variables)
            if (v.Target) *v.Target = v.Value;
        return kOk;
    }
    return host.SetupDcPoint(state, run);
}

// The accepted point becomes the history the next point's prediction reads:
// the solution vectors rotate, and the loads that keep their own history per
// accepted point see a new point by PreviousTime (Time itself stays 0 for the
// sources). The first point of a pass has nothing behind it: both history
// slots take it, so its successor is predicted flat rather than from zero.
void dc_ShiftHistory(SimulatorState& state, DcSweepRun& run) {
    // Expects AcceptedPoints to count this point already and PassPoints not yet, so the callers
    // raise one before the call and the other after it.
    SwapSolutionVectors(state);
    if (run.PassPoints == 0) state.OlderSolution = state.Solution;
    state.PreviousTime = static_cast<double>(run.AcceptedPoints);
    IntegrationFormula& f = state.Formula;
    // Runs from the oldest slot down, so each step is copied before it is overwritten. The
    // increment stored afterwards is the one that leads to the next point.
    for (int k = 6; k > 0; --k) f.PreviousSteps[k] = f.PreviousSteps[k - 1];
    f.PreviousSteps[0] = f.TimeStep = run.Variables[0].Increment != 0.0 ? run.Variables[0].Increment : 1.0;
}

// These results make a gap in the curve; any other nonzero result ends the run.
bool dc_Failed(int result) { return result == kResultNotConverged || result == kResultSingular; }

// One pass of variable 1: 0, or the code that ends the run.
int dc_Pass(SimulatorState& state, DcSweepRun& run, DcSweepHost& host) {
    // Each turn of the loop handles one point. A return of 0 covers a finished pass as well as a
    // stopped one; RunDcSweep tells them apart by the key and the stop requests left in the state.
    DcSweepVariable& v1 = run.Variables[0];
    const bool autoStep = v1.Method == kDcMethodAuto;
    const int itl2 = state.Options.itl2;
    double lastY = 0.0;
    int rejections = 0;
    int result = kOk;
    // Run Options "Retrieve" reads each point's value, increment and solution
    // from the save file in place of solving it; "Save" writes each accepted one.
    const bool retrieve = RetrievingPoints(state), save = SavingPoints(state);
    int32_t counter = 0;
    for (;;) {
        // The value before the step, to which a rejected Auto point returns so that the shorter
        // increment starts from the same place.
        const double remembered = v1.Value;
        state.SourceScale = 1.0;
        AdvanceSweepVariable(v1);
        if (v1.Method == kDcMethodList) ++v1.ListIndex;
        if (retrieve) {
            double value = remembered, step = 0.0;
            if ((result = state.SavedPoints->ReadPoint(state, counter, value, step, state.Solution))) return result;
            if (state.RunStopRequest) return kOk;
            v1.Value = state.DcSweepValue = value;
            // A stored increment of 0 leaves the present one in force.
            if (step != 0.0) v1.Increment = step;
            double y = 0.0;
            host.PollRunKeys(state, 6);
            if ((result = host.EvaluateDcPoint(state, run, y))) return result;
            ++run.AcceptedPoints;
            dc_ShiftHistory(state, run);
            if ((result = host.AcceptDcPoint(state, run))) return result;
            ++run.PassPoints;
            if (state.LastRunKey == 27 || state.StopRequested || state.RunStopRequest) return kOk;
            if (!HasMoreSweepPoints(v1)) return kOk;
            continue;
        }
        ClampSweepToEnd(v1);
        state.DcSweepValue = v1.Value;
        // Must run before dc_PreparePoint: the time-0 update writes the sources' working values,
        // and the swept level has to replace them afterwards.
        if ((result = EvaluateTimeSourcesAtStart(state, false))) return result;
        if ((result = dc_PreparePoint(state, run, host))) return result;
        if ((result = dc_EnsureMatrix(state, host))) return result;
        // The first point of a pass and the point after a gap keep the junction start; the others
        // start from the prediction.
        if (state.IterationMode != kModeInitJunction) state.IterationMode = kModeInitPredictor;
        const double previousStep = state.Formula.PreviousSteps[1];
        // Compares the step to this point with the one before it: an increment that grew from
        // 0.001 to 0.002 gives a ratio of 2.
        state.StepRatio = previousStep != 0.0 ? state.Formula.TimeStep / previousStep : 1.0;
        state.StepRatioPlusOne = state.StepRatio + 1.0;
        state.Failures.Clear();
        result = NewtonIterate(state, &host, itl2, state.Options.gmin);
        // Source stepping is tried only when Newton ran out without converging; a singular matrix
        // goes straight to the gap below.
        if (result == kResultNotConverged) {
            state.IterationMode = kModeInitJunction;
            result = SourceStepping(state, &host, itl2);
        }
        bool skipped = false;
        bool redo = false;
        double y = 0.0;
        if (dc_Failed(result)) {
            // Both failed: a gap in the branch. The next point starts again
            // from the last good solution.
            skipped = true;
            ++run.SkippedPoints;
            state.Solution = state.LastSolution;
            state.PreviousSolution = state.LastSolution;
            state.IterationMode = kModeInitJunction;
            // Cleared so that the gap does not end the run. The variable keeps its value, so the
            // next turn moves on past the failed point.
            result = kOk;
        } else if (result) {
            return result;
        } else {
            // Counted before the step control, so iterations spent on points that are then
            // rejected are included.
            run.TotalIterations += state.IterationCount;
            host.PollRunKeys(state, 6);
            if ((result = host.EvaluateDcPoint(state, run, y))) return result;
            // Step control on the change of y since the last accepted point, with r as allowed
            // over actual change. With MaxChange 0.25, a change of 0.5 gives r = 0.5: the point is
            // rejected and retried at half the increment. A change of 0.1 gives 2.5, limited to 2:
            // the point is kept and the next increment doubles, up to the full step.
            if (autoStep && run.PassPoints >= 2 && state.RunStopRequest == 0) {
                double d = y - lastY;
                // Keeps the division below finite when the curve is flat.
                if (std::fabs(d) < 1e-20) d = dc_Sign(v1.Step) * 1e-20;
                double r = std::fabs(run.MaxChange / d + 1e-20);
                const bool shrink = r<0.8, grow = r> 1.2;
                r = std::clamp(r, 0.01, 2.0);
                // An increment already cut to MinIncrement still passes this test, so it is the
                // rejection count that ends the retries there.
                if (shrink && rejections < kMaxRejections && std::fabs(v1.Increment) >= run.MinIncrement) {
                    redo = true;
                    ++rejections;
                    v1.Value = remembered;
                    v1.Increment *= r;
                    if (std::fabs(v1.Increment) < run.MinIncrement) v1.Increment = dc_Sign(v1.Step) * run.MinIncrement;
                    RestoreLastAcceptedPoint(state);
                } else if (grow && run.PassPoints > 2) {
                    v1.Increment *= r;
                    if (std::fabs(v1.Increment) > std::fabs(v1.Step))
                        v1.Increment = dc_Sign(v1.Increment) * std::fabs(v1.Step);
                }
            }
        }
        if (!skipped && !redo && state.RunStopRequest == 0) {
            // The first point of a pass heads the output with its operating
            // point: one more load at the converged solution (where Newton's
            // last load already was) lets every device keep its currents and
            // powers for the tables.
            if (run.PassPoints == 0 && (result = LoadOperatingPointOutputs(state, &host))) return result;
            // The order matters from here on. The point is saved before dc_ShiftHistory rotates
            // the solution vectors, and PassPoints rises last because the shift has to recognise
            // the first point of a pass.
            rejections = 0;
            ++run.AcceptedPoints;
            if (save && (result = state.SavedPoints->WritePoint(state, run.AcceptedPoints, v1.Value, &state.Solution)))
                return result;
            dc_ShiftHistory(state, run);
            if ((result = host.AcceptDcPoint(state, run))) return result;
            lastY = y;
            ++run.PassPoints;
        }
        if (state.LastRunKey == 27 || state.StopRequested) return kOk;
        if (state.RunStopRequest) return kOk;
        // A rejected point is still to be taken, so it cannot end the pass; a gap at the end value
        // does.
        if (!redo && !HasMoreSweepPoints(v1)) return kOk;
    }
}

}  // namespace

int RunDcSweep(SimulatorState& state, DcSweepRun& run, DcSweepHost& host) {
    const LoadThreadsRun threads(state);  // the loads' threads end with the run
    DcSweepVariable& v1 = run.Variables[0];
    DcSweepVariable& v2 = run.Variables[1];
    // An absent variable 2 becomes a stand-alone range from 0 to 0, so the loop below runs its
    // single pass without a special case.
    if (v2.Kind == kDcVariableNone) {
        v2.Method = kDcMethodAuto;
        v2.Start = v2.End = 0.0;
        v2.Target = nullptr;
        v2.Increment = v2.Step = 1.0;
    }
    auto needsSetup = [](const DcSweepVariable& v) {
        return v.Kind == kDcVariableParam || v.Kind == kDcVariableTemp || v.Kind == kDcVariableModel;
    };
    run.TemperatureSwept = v1.Kind == kDcVariableTemp || v2.Kind == kDcVariableTemp;
    run.NeedsSetup = needsSetup(v1) || needsSetup(v2);
    run.AcceptedPoints = run.TotalIterations = run.SkippedPoints = run.Branches = 0;

    state.Time = 0.0;
    state.PreviousTime = 0.0;
    state.Formula.IntegrationOrder = 1;
    state.AnalysisPhase = kPhaseDc;
    state.LoadAnalysis = kLoadDcSweep;
    state.UseInitialConditions = 0;
    state.Formula.TimeStep = 1.0;
    state.DcSweepRunning = 1;
    state.StopRequested = 0;
    state.LastRunKey = 0;
    state.Tmax = 1.0;
    state.DcSweepValue = v1.Start;
    int result = EvaluateTimeSourcesAtStart(state, true);
    if (!result) {
        // Charges carry no current in a DC sweep.
        ComputeIntegrationCoefficients(state.Formula);
        // Zeroed after the call, so that what it computed for them does not reach the loads.
        state.Formula.Ag0 = state.Formula.Ag1 = 0.0;
        // Also resets both increments to the full step, on which starting variable 2 depends.
        if (CheckSweepRange(v1) || (v2.Kind != kDcVariableNone && CheckSweepRange(v2))) result = kMsgDcLogZeroEnd;
    }
    // A retrieved sweep solves nothing: it needs no matrix.
    if (!result && !RetrievingPoints(state)) result = dc_EnsureMatrix(state, host);

    // Variable 2: one pass per value; without it one pass at 0.
    if (!result) {
        StartSweepVariable(v2);
        v2.ListIndex = 0;
    }
    bool stop = false;
    while (!result && !stop) {
        AdvanceSweepVariable(v2);
        if (v2.Method == kDcMethodList) ++v2.ListIndex;
        ClampSweepToEnd(v2);
        if (v2.Kind == kDcVariableNone) v2.Value = 0.0;
        if ((result = EvaluateTimeSourcesAtStart(state, false))) break;
        // A falling sweep needs a negative step; for an Auto sweep this is where it gets one. From
        // 5 to 0 a step of 0.1 becomes -0.1.
        if ((v1.Method == kDcMethodAuto || v1.Method == kDcMethodLinear) && v1.Start > v1.End)
            v1.Step = -std::fabs(v1.Step);
        // Restores the full step, since an Auto pass leaves its last adapted increment behind. It
        // has to precede StartSweepVariable, which works from it.
        v1.Increment = v1.Step;
        v1.ListIndex = 0;
        StartSweepVariable(v1);
        if (v1.Method == kDcMethodList) v1.Value = v1.Start;
        ++run.Branches;
        if ((result = host.StartBranch(state, run))) break;
        // Taken from the starting increment: an Auto step of 0.1 starts at 0.001, which makes the
        // floor 1e-12.
        run.MinIncrement = std::fabs(v1.Increment) * 1e-9;
        run.MaxChange = std::fabs(host.FirstCurveSpan(state, run)) * run.MaxChangeFraction;
        run.PassPoints = 0;
        state.OperatingPointActive = 1;
        state.DigitalSettlePending = state.DigitalOnly;
        state.RunStopRequest = 0;
        state.IterationMode = kModeInitJunction;
        state.Formula.TimeStep = v1.Increment != 0.0 ? v1.Increment : 1.0;
        // Equal steps throughout give the first prediction a step ratio of 1.
        for (double& step : state.Formula.PreviousSteps) step = state.Formula.TimeStep;
        // Every branch starts from nothing, as the first did.
        for (std::vector<double>* vector :
             {&state.Solution, &state.LastSolution, &state.OlderSolution, &state.PreviousSolution})
            std::fill(vector->begin(), vector->end(), 0.0);
        ClearStateVectors(state.States());

        result = dc_Pass(state, run, host);
        // Key code 27 ends the whole sweep, not just this pass, and skips EndBranch. An error
        // already in the result is kept.
        if (state.LastRunKey == 27) {
            stop = true;
            if (!result) result = kResultStopped;
        }
        state.LastRunKey = 0;
        if (result) break;
        if (host.EndBranch(state, run)) {
            result = kResultShown;
            break;
        }
        if (state.RunStopRequest || state.StopRequested) break;
        if (!HasMoreSweepPoints(v2) || v2.Kind == kDcVariableNone) break;
    }
    // Reached on every way out of the loop. PreviousTime served as a count of accepted points
    // during the sweep and must not be left as a time.
    state.DcSweepRunning = 0;
    state.PreviousTime = 0.0;
    // Points that fail in Newton and source stepping have become gaps by now, so this code can
    // only come from one of the other calls.
    if (result == kResultNotConverged) {
        host.ReportRunError(kMsgFailedAt, v1.Value);
        result = kResultShown;
    }
    // A sweep whose points failed would otherwise end as a complete one, its
    // plot empty or full of gaps without a word.
    if (!result && run.SkippedPoints > 0) {
        // Both counts cover all the passes: one wholly failed pass beside a good one gives only
        // the log message, not the error.
        if (run.AcceptedPoints == 0) {
            host.ReportRunError(kMsgDcNoPoints, 0.0);
            result = kResultShown;
        } else {
            WriteRunMessage(kRunMessageLog | kRunMessageStatus,
                            "%d points of the DC sweep did not converge and were left out.\n",
                            static_cast<int>(run.SkippedPoints));
        }
    }
    return result;
}
