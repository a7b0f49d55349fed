#include "engine/newton.h"

#include <algorithm>
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "compiler/compiled.h"
#include "compiler/switches.h"
#include "core/fpstatus.h"
#include "core/result.h"
#include "engine/digitalrun.h"
#include "engine/elements.h"
#include "engine/sparse.h"
#include "expr/devicelist.h"
#include "expr/evaluate.h"
#include "expr/stateful.h"

namespace {

DeviceKindLoads* gRowLoads[kDeviceLoadRowCount + 1] = {};

// The device lists each row loads, for telling whether a row without loads
// has devices it would leave out (-1 ends a row), for the digital kinds not
// yet registered (a registered kind names its row itself). The .IC row reads
// the initial conditions.
struct ng_RowLists {
    int row;
    int lists[4];
};
const ng_RowLists kRowLists[] = {
    {kRowDigitalOutputs, {kListDigitalOutputs, -1}},
    {kRowAnalogToDigital, {kListInterfaces, -1}},
    {kRowAdcs, {kListAdcs, -1}},
    {kRowDacs, {kListDacs, -1}},
};

bool ng_RowHasDevices(const SimulatorState& state, int row) {
    if (row == kRowInitialConditions) return state.InitialConditionTable && !state.InitialConditionTable->empty();
    if (!state.Circuit) return false;
    if (RowHasRegisteredDevices(state.Circuit->devices, row)) return true;
    for (const ng_RowLists& entry : kRowLists) {
        if (entry.row != row) continue;
        for (int list : entry.lists) {
            if (list < 0) break;
            if (state.Circuit->devices.lists[list].pool.count > 0) return true;
        }
    }
    return false;
}

// The loads of a row; null with `result` 15090 when its devices have none.
DeviceKindLoads* ng_Loads(const SimulatorState& state, int row, int& result) {
    result = kOk;
    DeviceKindLoads* loads = gRowLoads[row];
    if (!loads && ng_RowHasDevices(state, row)) result = kResultNotBuilt;
    return loads;
}

// The A/D and D/A converters load only while an operating point is iterated.
bool ng_RowLoadsNow(const SimulatorState& state, int row) {
    if (row == kRowAdcs || row == kRowDacs) return state.OperatingPointActive != 0;
    return true;
}

int ng_ReserveBuiltIn(SimulatorState& state, int row) {
    if (!state.Circuit) return kOk;
    switch (row) {
    case kRowIndependentSources: return ReserveIndependentSources(state);
    case kRowResistors: return ReserveResistors(state, state.ElementMemory);
    case kRowInductors: return ReserveInductors(state);
    case kRowCapacitors: return ReserveCapacitors(state, state.ElementMemory);
    case kRowSSwitches: return ReserveVoltageSwitches(state);
    case kRowWSwitches: return ReserveCurrentSwitches(state);
    case kRowSwitches: return ReserveSwitches(state);
    case kRowInitialConditions: return ReserveInitialConditions(state);
    default: return kOk;
    }
}

int ng_LoadBuiltIn(SimulatorState& state, int row) {
    if (!state.Circuit) return kOk;
    switch (row) {
    case kRowIndependentSources: LoadIndependentSources(state); return kOk;
    case kRowResistors: return LoadResistors(state, state.ElementMemory);
    case kRowInductors: return LoadInductors(state);
    case kRowCapacitors: return LoadCapacitors(state, state.ElementMemory);
    case kRowSSwitches: return LoadVoltageSwitches(state);
    case kRowWSwitches: return LoadCurrentSwitches(state);
    case kRowSwitches: return LoadSwitches(state);
    case kRowInitialConditions: LoadInitialConditions(state); return kOk;
    default: return kOk;
    }
}

// Whether the row is loaded at all: a row of the engine's own elements
// always is (they return at once when they have nothing to load), as are the
// rows whose load has work without devices; the other rows only while the
// circuit has devices of theirs. The rows are found again when the circuit
// or its number of records changed since the last look.
bool ng_AlwaysLoaded(int row) {
    return IsEngineElementRow(row) && row != kRowSSwitches && row != kRowWSwitches && row != kRowSwitches;
}

uint64_t ng_RowsWithDevices(SimulatorState& state) {
    // Asked at every load, and the answer holds while the circuit does:
    // records are made only by the compile, before the circuit is attached
    // (attaching one, and building the matrix, find the rows again).
    if (state.LoadRowsCircuit == state.Circuit && state.LoadRowsRecords >= 0) return state.LoadRowsWithDevices;
    int64_t records = 0;
    if (state.Circuit) {
        for (const DeviceList& list : state.Circuit->devices.lists) records += list.pool.count;
    }
    uint64_t rows = 0;
    for (int row = 1; row <= kDeviceLoadRowCount; ++row) {
        // The switch rows keep their own lists; the built-in rows with
        // nothing to load cost no more than the test.
        const DeviceKindLoads* loads = gRowLoads[row];
        bool present = ng_AlwaysLoaded(row) || ng_RowHasDevices(state, row) ||
                       (loads && !IsEngineElementRow(row) && loads->LoadsWithoutDevices());
        if (!present && state.Circuit) {
            if (row == kRowSSwitches) present = VoltageSwitchDeviceKind().Count(state.Circuit->devices) > 0;
            if (row == kRowWSwitches) present = CurrentSwitchDeviceKind().Count(state.Circuit->devices) > 0;
            if (row == kRowSwitches) present = SwitchDeviceKind().Count(state.Circuit->devices) > 0;
        }
        if (present) rows |= uint64_t{1} << row;
    }
    // A row left out whose load would hand the iterate and the time to the
    // formulas still does, unless one before it did with no row loaded since.
    uint64_t publishing = 0;
    bool published = false;
    for (int row = 1; row <= kDeviceLoadRowCount; ++row) {
        const DeviceKindLoads* loads = gRowLoads[row];
        if (rows & (uint64_t{1} << row)) {
            published = false;
        } else if (loads && !published && state.Circuit && !IsEngineElementRow(row) &&
                   loads->PublishesFormulaInputs()) {
            publishing |= uint64_t{1} << row;
            published = true;
        }
    }
    // Only the rows of the plain linear elements may hold devices (the other
    // engine rows are loaded without any).
    constexpr uint64_t kUntestedRows =
        uint64_t{1} << kRowIndependentSources | uint64_t{1} << kRowResistors | uint64_t{1} << kRowCapacitors;
    bool untested = state.Circuit != nullptr;
    for (uint64_t other = rows & ~kUntestedRows; untested && other != 0; other &= other - 1) {
        const int row = std::countr_zero(other);
        untested = ng_AlwaysLoaded(row) && !ng_RowHasDevices(state, row);
    }
    state.LoadRowsUntested = untested && !ElementValuesTested(state);
    state.LoadRowsWithDevices = rows;
    state.LoadRowsPublishing = publishing;
    state.LoadRowsCircuit = state.Circuit;
    state.LoadRowsRecords = records;
    return rows;
}

void ng_ResetLoad(SimulatorState& state, bool keepValues) {
    ResetLoad(state.Entries(), state.Cursor, state.Rhs.data(), state.Rhs.size(), keepValues);
}

void ng_SetLoadFlags(SimulatorState& state) {
    const int mode = state.IterationMode;
    state.UseSolutionVoltages = !((state.AnalysisPhase == kPhaseDc && mode == kModeInitJunction) ||
                                  (state.UseInitialConditions && mode == kModeInitTransient));
    state.ChargeTermsActive = state.AnalysisPhase == kPhaseTransient || state.AnalysisPhase == kPhaseAcBias;
    state.InitialConditionPoint = state.LoadAnalysis == kLoadTransient && state.UseInitialConditions;
    state.StoreSmallSignal =
        state.AnalysisPhase == kPhaseTransient || state.LoadAnalysis == kLoadTransient || mode == kModeInitSmallSignal;
    state.InitialConditionLoad = mode == kModeInitTransient && state.UseInitialConditions;
    state.TransientStartLoad = mode == kModeInitTransient || mode == kModeInitPredictor;
    state.ComputeCharges = state.ChargeTermsActive || state.InitialConditionPoint || mode == kModeInitSmallSignal;
    state.DigitalStepRatioLimit = 1.0;
    state.DigitalStepFraction = 1e30;
    state.LoadAborted = 0;
}

// Every device computes its currents and powers for one load: the reference
// flags of the circuit's device lists get the solver's bit, and lose it after.
class ng_DeviceOutputs {
public:
    ng_DeviceOutputs(SimulatorState& state, bool wanted) {
        if (!wanted || !state.Circuit) return;
        scope_.emplace(state.Circuit->devices);
        SetDeviceFlags(kRefSolver);
    }
    ~ng_DeviceOutputs() {
        if (scope_) ClearDeviceFlags(kRefDeviceExpressions | kRefDisplay);
    }
    ng_DeviceOutputs(const ng_DeviceOutputs&) = delete;
    ng_DeviceOutputs& operator=(const ng_DeviceOutputs&) = delete;

private:
    std::optional<DeviceListScope> scope_;
};

bool ng_AtRunEnd(const SimulatorState& state) { return state.Tmax > 0 && state.Time >= 0.99999999 * state.Tmax; }

bool ng_WantsOutputs(SimulatorState& state, IterationHost* context) {
    return context && context->WantsFinalDeviceOutputs(state);
}

void ng_Poll(SimulatorState& state, IterationHost* context) {
    if (context) context->PollRunKeys(state, 6);
}

bool ng_StopKey(SimulatorState& state) {
    if (state.LastRunKey != 27 && !state.StopRequested) return false;
    state.StopRequested = 1;
    return true;
}

int ng_SettleDigital(SimulatorState& state, IterationHost* context) {
    if (state.Digital) return state.Digital->Settle(state);
    if (!state.DigitalOnly && !state.DigitalSettlePending) return kOk;
    return context ? context->SettleDigital(state) : kResultNotBuilt;
}

}  // namespace

bool IsEngineElementRow(int row) {
    return row == kRowIndependentSources || row == kRowResistors || row == kRowInductors || row == kRowCapacitors ||
           row == kRowSSwitches || row == kRowWSwitches || row == kRowSwitches || row == kRowInitialConditions;
}

void InstallDeviceKindLoads(int row, DeviceKindLoads* loads) {
    if (row >= 1 && row <= kDeviceLoadRowCount) gRowLoads[row] = loads;
}

int ReserveAllDeviceEntries(SimulatorState& state) {
    if (state.MatrixSize == 0) return kOk;
    ng_ResetLoad(state, true);
    for (int row = 1; row <= kDeviceLoadRowCount; ++row) {
        int result = kOk;
        if (IsEngineElementRow(row)) {
            if ((result = ng_ReserveBuiltIn(state, row))) return result;
            continue;
        }
        DeviceKindLoads* loads = ng_Loads(state, row, result);
        if (result) return result;
        if (loads && (result = loads->Reserve(state))) return result;
    }
    return kOk;
}

void TakeAllInitialConditions(SimulatorState& state) {
    if (!state.Circuit) return;
    for (int row = 1; row <= kDeviceLoadRowCount; ++row)
        if (!IsEngineElementRow(row) && gRowLoads[row]) gRowLoads[row]->TakeInitialConditions(state);
}

int LoadAllDevices(SimulatorState& state, IterationHost* context) {
    (void)context;
    if (state.MatrixSize == 0) return kOk;
    ClearPowerTotals(state.Power);
    // Random values that change at fixed intervals are due at the first load
    // of a time point or of an operating point.
    if (state.MatrixBuilt && (state.IterationMode == kModeInitPredictor || state.IterationMode == kModeInitTransient ||
                              (state.OperatingPointActive == 1 && state.IterationCount == 0)))
        RefreshIntervalRandomValues(state.Time);
    ng_SetLoadFlags(state);
    if (!state.MatrixBuilt) {
        state.LoadRowsRecords = -1;  // the rows are found again with the structure
        if (!state.Matrix()) return kResultNotBuilt;
        if (int result = ReserveAllDeviceEntries(state)) return result;
    }
    ng_ResetLoad(state, !state.MatrixBuilt || state.OmitStamps);
    if (state.OmitStamps) state.Cursor = EntryCursor();
    // The interfaces read the iterate and set their drive resistances first.
    if (state.Digital) {
        if (int result = state.Digital->Load(state)) return result;
    }
    // Only the load's own floating-point faults count: a status left raised
    // by whatever ran before it on this thread is stale (every producer checks
    // its own) and would otherwise be blamed on the circuit.
    ClearFloatingPointFlags();
    const uint64_t rows = ng_RowsWithDevices(state);
    for (uint64_t pending = rows | state.LoadRowsPublishing; pending != 0; pending &= pending - 1) {
        const int row = std::countr_zero(pending);
        int result = kOk;
        if (!(rows & (uint64_t{1} << row))) {
            PublishFormulaInputs(state);
            continue;
        }
        if (IsEngineElementRow(row)) {
            if ((result = ng_LoadBuiltIn(state, row))) return result;
            continue;
        }
        DeviceKindLoads* loads = ng_Loads(state, row, result);
        if (result) return result;
        if (loads && ng_RowLoadsNow(state, row) && (result = loads->Load(state))) return result;
        if (row == kRowBipolars && state.LoadAborted) return kResultShown;
    }
    return CheckMathError();
}

void PublishFormulaInputs(SimulatorState& state) {
    std::vector<double>& target = state.Circuit->solution;
    const size_t count = std::min(target.size(), state.Solution.size());
    std::copy(state.Solution.begin(), state.Solution.begin() + static_cast<std::ptrdiff_t>(count), target.begin());
    CurrentRunState().vars.time = state.Time;
}

int LoadWithDeviceOutputs(SimulatorState& state, IterationHost* context) {
    const bool wanted = ng_WantsOutputs(state, context) && (ng_AtRunEnd(state) || state.StopRequested);
    ng_DeviceOutputs outputs(state, wanted);
    return LoadAllDevices(state, context);
}

int LoadOperatingPointOutputs(SimulatorState& state, IterationHost* context) {
    const bool flagged = state.Circuit && (state.Circuit->devices.referencedQuantityBits & kRefSolver) != 0;
    const bool probe = context && context->InProbeState(state);
    ng_DeviceOutputs outputs(state, !flagged && !probe);
    return LoadAllDevices(state, context);
}

int FactorAndSolve(SimulatorState& state, std::vector<double>& solution, double gmin) {
    SparseMatrix* matrix = state.Matrix();
    if (!matrix) return kOk;
    int result = matrix->FactorRealAndSolve(state.GminSteppingActive ? gmin : 0.0, state.Rhs.data(), solution.data());
    if (!solution.empty()) solution[0] = 0.0;
    return result;
}

void SwapSolutionVectors(SimulatorState& state) {
    state.LastSolution.swap(state.OlderSolution);
    state.LastSolution = state.Solution;
    state.PreviousSolution = state.Solution;
}

namespace {

// One pass of the analog iteration (steps 3 and 4): 0 converged (or a single
// load was all that was asked), else the code that ended it.
// A load of a time point in the ordinary mode after which no device has
// reported a failed test ends the point, and its matrix is never factored:
// the next load clears and stamps it afresh. Where no device can report one,
// such a load leaves its stamps out and only brings the charges, currents and
// outputs up to the solution. A plain linear circuit spends half its loads so.
bool ng_StampsUnused(SimulatorState& state) {
    if (state.AnalysisPhase != kPhaseTransient || state.IterationMode != kModeFloat || state.NonConvergedCount != 0 ||
        !state.MatrixBuilt || state.Digital || state.DigitalOnly || !state.Matrix() || !state.LoadRowsUntested)
        return false;
    // As the last load found the rows; asked again in case the records changed since.
    ng_RowsWithDevices(state);
    return state.LoadRowsUntested;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The test of ng_SolutionFinite sixteen values at a time: a value times 0 is
// a zero when the value is a number in range and NaN when it is an infinity
// or NaN, and a sum of such products is NaN as soon as one of them is. Two
// instructions for four values, where a comparison of each magnitude and a
// join of the results took three and the compiler's own loop five. (An
// infinity times 0 raises the invalid-operation flag; a solve out of range
// has its flags cleared anyway.) Returns how many values it tested;
// `finite` is cleared when one of them is out of range.
__attribute__((target("avx2"))) size_t ng_FiniteWide(const double* v, size_t n, bool& finite) {
    const __m256d zero = _mm256_setzero_pd();
    __m256d sum0 = zero, sum1 = zero, sum2 = zero, sum3 = zero;
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        sum0 = _mm256_add_pd(sum0, _mm256_mul_pd(_mm256_loadu_pd(v + i), zero));
        sum1 = _mm256_add_pd(sum1, _mm256_mul_pd(_mm256_loadu_pd(v + i + 4), zero));
        sum2 = _mm256_add_pd(sum2, _mm256_mul_pd(_mm256_loadu_pd(v + i + 8), zero));
        sum3 = _mm256_add_pd(sum3, _mm256_mul_pd(_mm256_loadu_pd(v + i + 12), zero));
    }
    for (; i + 4 <= n; i += 4) sum0 = _mm256_add_pd(sum0, _mm256_mul_pd(_mm256_loadu_pd(v + i), zero));
    const __m256d sum = _mm256_add_pd(_mm256_add_pd(sum0, sum1), _mm256_add_pd(sum2, sum3));
    if (_mm256_movemask_pd(_mm256_cmp_pd(sum, sum, _CMP_UNORD_Q)) != 0) finite = false;
    return i;
}
#endif

// Whether every value of a solve is a number within range. A Newton step
// about a poor linearisation can leave the range altogether: a chain of
// inverters started at the junction guesses multiplies the step by the gain
// of a stage (some fifteen for a short BSIM3 stage) at every stage, and past
// about 260 stages the far end's value overflows and the sums that take it
// in become not-a-number.
// Every value is tested, with no stop at the first one out of range (a solve
// that has one is rare): the tests then go several values at a time.
bool ng_SolutionFinite(const std::vector<double>& solution) {
    const double* v = solution.data();
    const size_t n = solution.size();
    size_t i = 0;
    bool finite = true;
#if defined(__x86_64__) && defined(__GNUC__)
    if (__builtin_cpu_supports("avx2")) i = ng_FiniteWide(v, n, finite);
#endif
    for (; i < n; ++i) finite &= std::fabs(v[i]) <= std::numeric_limits<double>::max();
    return finite;
}

int ng_Iterate(SimulatorState& state, IterationHost* context, int iterationLimit, double gmin) {
    bool nodesetPass = false;
    for (;;) {
        if (ng_StopKey(state)) return kResultStopped;

        int result;
        const bool omitted = ng_StampsUnused(state);
        {
            const bool wanted = ng_WantsOutputs(state, context) && ng_AtRunEnd(state);
            ng_DeviceOutputs outputs(state, wanted);
            state.OmitStamps = omitted;
            result = LoadAllDevices(state, context);
            state.OmitStamps = false;
        }
        if (result) return result;

        if (state.OperatingPointActive) {
            if (context && !state.SourceSteppingActive && state.StatusTextEnabled && !state.DcSweepRunning) {
                char text[64];
                std::snprintf(text, sizeof text, "Operating point, iteration %d", state.IterationCount);
                context->ShowStatus(text);
            }
            if ((result = ng_SettleDigital(state, context))) return result;
        }

        if (state.AnalysisPhase == kPhaseDc && state.LoadAnalysis == kLoadTransient && state.UseInitialConditions)
            return kOk;

        ++state.IterationCount;
        // The first load of a run from initial conditions takes the devices
        // at those values, which the circuit leaves at once: its solve is no
        // Newton step from near the answer, and it is checked like any other.
        const bool fromInitialValues = state.IterationMode == kModeInitTransient && state.UseInitialConditions;

        switch (state.IterationMode) {
        case kModeFloat:
            if (state.AnalysisPhase == kPhaseDc && state.HasNodeset) {
                if (nodesetPass) state.NonConvergedCount = 1;
                nodesetPass = false;
            }
            if (state.NonConvergedCount == 0 && (state.AnalysisPhase == kPhaseTransient ||
                                                 state.LoadAnalysis == kLoadDcSweep || state.IterationCount > 2))
                return kOk;
            break;
        case kModeInitJunction:
            state.IterationMode = state.NonConvergedCount ? kModeInitFix : kModeFloat;
            nodesetPass = true;
            break;
        case kModeInitFix:
            if (state.NonConvergedCount == 0) state.IterationMode = kModeFloat;
            nodesetPass = true;
            break;
        default: state.IterationMode = kModeFloat; break;
        }

        if (state.AnalysisPhase == kPhaseMatrixBuild && !state.AcDoOperatingPoint) return kOk;

        if (state.IterationCount >= iterationLimit) {
            state.IterationLimitReached = 1;
            return state.AnalysisPhase == kPhaseDc ? int{kResultNotConverged} : int{kOk};
        }

        if (omitted) {
            // The point goes on after all: the solve needs the load's stamps.
            // Its elements load the same values again, and report nothing.
            const int32_t reported = state.NonConvergedCount;
            if ((result = LoadAllDevices(state, context))) return result;
            state.NonConvergedCount = reported;
        }
        if ((result = FactorAndSolve(state, state.Solution, gmin))) return result;
        if (!ng_SolutionFinite(state.Solution)) {
            // Such a step says nothing of where the circuit settles, and no
            // limiting brings a device back from it: the attempt ends as one
            // at its iteration limit does, so that an operating point goes on
            // to power-supply and Gmin stepping and a time point is cut. The
            // iterate stays the last one in range, and the overflow the solve
            // raised is no fault of the next load's.
            state.Solution = state.PreviousSolution;
            ClearFloatingPointFlags();
            state.IterationLimitReached = 1;
            return state.AnalysisPhase == kPhaseDc ? int{kResultNotConverged} : int{kOk};
        }

        const bool devicesConverged = state.NonConvergedCount == 0;
        state.NonConvergedCount = 0;
        // A node that fails is kept in the records for the next load, so a
        // report after the iteration limit can name it.
        state.Failures.Clear();
        // A time point checks the nodes only after a load whose devices all
        // converged; after one that failed, the next load is judged by its
        // devices alone. Checking there as well costs about one load per
        // point of a switching circuit. An operating point or sweep point
        // checks every solve: the next load alone may accept this solution,
        // and with a loose ABSTOL its current tests pass while nodes still
        // move, which would leave the bias point itself wrong. The first
        // solve of a time point is taken as a step from a prediction close
        // to the answer and goes unchecked, but not the one from initial
        // values: a gate held only by its charges, below threshold where its
        // device's tests pass on any voltage, kept that linear solve (0.4077
        // V where the circuit settles at 0.4195 V) for the whole run.
        const bool checkNodes = devicesConverged || state.AnalysisPhase != kPhaseTransient || fromInitialValues;
        if (checkNodes && (state.IterationCount != 1 || fromInitialValues)) {
            const int32_t last = std::min<int32_t>(state.NodeCount, static_cast<int32_t>(state.Solution.size()) - 1);
            for (int32_t node = 1; node <= last; ++node) {
                if (VoltageDiverged(state.Options, state.NonConvergedCount, state.Solution[node],
                                    state.PreviousSolution[node])) {
                    RecordNodeFailure(state.Failures, node, state.PreviousSolution[node], state.Time);
                    break;
                }
            }
        }

        state.PreviousSolution = state.Solution;

        ng_Poll(state, context);
        if (ng_StopKey(state)) return kResultStopped;
    }
}

}  // namespace

int NewtonIterate(SimulatorState& state, IterationHost* context, int iterationLimit, double gmin) {
    // The arithmetic checks of the loads are about this solve: a fault that
    // earlier work left raised must not end it.
    ResetFloatingPointState();
    // Expressions evaluated by the loads read the iterate.
    PublishRunState(state, true);
    state.BypassAllowed =
        !(state.IterationMode == kModeInitPredictor || (!state.OperatingPointActive && state.IterationCount < 2));
    int result = kOk;
    for (;;) {
        if (state.DigitalOnly) {
            if (state.DigitalSettlePending) result = ng_SettleDigital(state, context);
            if (!result) {
                ng_Poll(state, context);
                if (ng_StopKey(state)) result = kResultStopped;
            }
        } else if (!(state.StepKind != kStepAnalog && state.StepKind != kStepDigitalDone &&
                     !state.OperatingPointActive)) {
            state.IterationCount = 0;
            state.IterationLimitReached = 0;
            state.NonConvergedCount = 0;
            state.Failures.Clear();
            ng_Poll(state, context);
            result = ng_StopKey(state) ? int{kResultStopped} : ng_Iterate(state, context, iterationLimit, gmin);
        }

        if (state.StepKind != kStepDigitalDue) break;
        if (!context && !state.Digital) {
            result = kResultNotBuilt;  // digital events need the digital kernel
            break;
        }
        bool changed = false;
        result = state.Digital ? state.Digital->ProcessEvents(state, changed)
                               : context->ProcessDigitalEvents(state, changed);
        if (result || !changed) break;
        if (state.Time - state.PreviousTime < state.Formula.TimeStep)
            state.Formula.TimeStep = state.Time - state.PreviousTime;
        ComputeIntegrationCoefficients(state.Formula);
        state.StepKind = kStepDigitalDone;
    }
    if (result == kOk) result = CheckMathError();
    PublishRunState(state, false);
    return result;
}
