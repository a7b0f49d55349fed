#include "engine/transient.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <new>
#include <optional>
#include <vector>

#include "compiler/compiled.h"
#include "compiler/devicekind.h"
#include "compiler/sources.h"
#include "compiler/stmtstate.h"
#include "compiler/support.h"
#include "core/messages.h"
#include "core/port.h"
#include "engine/digitalrun.h"
#include "core/result.h"
#include "engine/loadthreads.h"
#include "engine/lossyline.h"
#include "engine/savefile.h"
#include "engine/setup.h"
#include "engine/sourcestep.h"
#include "engine/sparse.h"
#include "engine/statefile.h"
#include "expr/devicelist.h"
#include "expr/runstate.h"

namespace {

constexpr int kRunMessage = kRunMessageLog | kRunMessageStatus;
constexpr int kMsgIllegalTimeRange = 13545;
constexpr int kMsgManyPulsePeriods = 13544;
constexpr int kMsgManyTimeSteps = 13546;
constexpr int kResultStepTooSmall = 13542;
constexpr int kMsgManyOutputPoints = 13597;
constexpr int kMsgEndedEarly = 13596;
constexpr double kTimeStepsWarning = 1e7;
// Each point of the number of points is a row of the numeric output and a
// spacing the steps keep to; more are refused before the run.
constexpr int kMaxOutputPoints = 1000000;

const MessageRow kTransientMessageRows[] = {
    {kMsgIllegalTimeRange, "%EIllegal time range."},
    {kMsgManyPulsePeriods,
     "%WThis run will require %g periods of at least one Pulse source!\nPlease check the time range.\nDo you wish "
     "to continue?"},
    {kMsgManyTimeSteps,
     "%WThe time range and maximum time step specified will require more than 10,000,000 time steps.\nDo you wish "
     "to continue?"},
    {kMsgManyOutputPoints,
     "%EThe run asks for more than 1,000,000 points, the limit of one transient run.\nAsk for fewer points: "
     "a larger print step (TSTEP of .TRAN), a shorter Time Range (TMAX), or a smaller Number of Points in the "
     "Transient Analysis Limits."},
    {kMsgEndedEarly, "%EThe transient analysis ended at T=%g, before the end of its time range."},
};

// The device models install the three below; until then the run asks
// Installed() first, so the null objects only have to be harmless.
class tr_NoTimeSources final : public TimeSourceServices {
public:
    int EvaluateTimeSources(SimulatorState&, double) override { return kResultNotBuilt; }
    double SourceStepLimit(const SimulatorState&) override { return 1e300; }
    int PrepareListSources(SimulatorState&, double) override { return kResultNotBuilt; }
};
class tr_NoDeviceEvents final : public TransientDeviceEvents {
public:
    int RunStarting(SimulatorState&, const TransientRun&) override { return kOk; }
    int AddBreakpoints(SimulatorState&, TransientRun&) override { return kOk; }
    void PointAccepted(SimulatorState&, const TransientRun&) override {}
    void PointRejected(SimulatorState&) override {}
};
class tr_NoDelayLines final : public DelayLineServices {
public:
    int StartDelayLines(SimulatorState&, double, double&) override { return kResultNotBuilt; }
    void PrepareDelayLines(SimulatorState&) override {}
    int AcceptDelayLines(SimulatorState&) override { return kResultNotBuilt; }
    void ReleaseDelayLines(SimulatorState&) override {}
};
PortSlot<TimeSourceServices, tr_NoTimeSources> gTimeSources{"TimeSourceServices", PortFill::kAtStartup};
PortSlot<TransientDeviceEvents, tr_NoDeviceEvents> gDeviceEvents{"TransientDeviceEvents", PortFill::kAtStartup};
PortSlot<DelayLineServices, tr_NoDelayLines> gDelayLines{"DelayLineServices", PortFill::kAtStartup};

int tr_Count(const SimulatorState& state, int list) {
    return state.Circuit ? state.Circuit->devices.lists[list].pool.count : 0;
}

template <typename Record, typename Op>
void tr_ForEach(SimulatorState& state, int list, Op op) {
    if (!state.Circuit) return;
    for (PoolItem* item = state.Circuit->devices.lists[list].pool.first; item; item = item->next) {
        if (item->type == kPoolItemDead) continue;
        op(static_cast<Record*>(item));
    }
}

bool tr_HasTimeSources(SimulatorState& state) {
    if (tr_Count(state, kListPulseSources) || tr_Count(state, kListSineSources) || tr_Count(state, kListUserSources))
        return true;
    bool found = false;
    SpiceSourceDeviceKind().ForEach(state.Circuit, [&](SourceRecord* s) {
        if (s->functionKind != kFunctionNone) found = true;
    });
    return found;
}

int tr_EvaluateTimeSources(SimulatorState& state, const TransientRun& run) {
    if (gTimeSources.Installed()) return gTimeSources.Get().EvaluateTimeSources(state, run.Tmin);
    return tr_HasTimeSources(state) ? kResultNotBuilt : int{kOk};
}

int tr_PrepareListSources(SimulatorState& state, const TransientRun& run) {
    if (gTimeSources.Installed()) return gTimeSources.Get().PrepareListSources(state, run.Tmin);
    return tr_HasTimeSources(state) ? kResultNotBuilt : int{kOk};
}

double tr_SourceStepLimit(const SimulatorState& state) {
    return gTimeSources.Installed() ? gTimeSources.Get().SourceStepLimit(state) : 1e300;
}

bool tr_Failed(int result) { return result == kResultNotConverged || result == kResultSingular; }

bool tr_ContinuesStates(const TransientRun& run) {
    return run.StateVariablesMode == kStatesRead ||
           ((run.StateVariablesMode == kStatesLeave || run.StateVariablesMode == kStatesRetrace) && run.RunCount > 0);
}

// The ratio by which a point's prediction carries the last step's change
// on. A run from initial conditions reaches its first point by a jump, not
// at a rate: every node without an initial condition starts at 0 and moves
// in that step as far as the charges take it. Carried on, the jump put the
// devices of the second point far from where the circuit stands (a gate held
// only by its charges, at 0.42 V after the first point, was predicted at
// 0.84 V), and below threshold a device's current tests pass there on the
// first solve, so the gate kept that solve's charge error for the whole run.
// The second point starts from the first, as the start point's second step
// does.
void tr_SetStepRatio(SimulatorState& state, const TransientRun& run) {
    const bool afterJump = run.AcceptedPoints == 1 && state.UseInitialConditions && !tr_ContinuesStates(run);
    state.StepRatio = afterJump ? 0.0 : state.Formula.TimeStep / state.Formula.PreviousSteps[1];
    state.StepRatioPlusOne = state.StepRatio + 1.0;
}

void tr_SetAllSteps(IntegrationFormula& formula, double step) {
    for (double& previous : formula.PreviousSteps) previous = step;
}

void tr_Install(SimulatorState& state, MatrixPair& pair) {
    state.Installed = &pair;
    state.Cursor = EntryCursor();
}

// The delay lines' histories run only in the time loop of a circuit that has such lines.
bool tr_HasDelayLines(const SimulatorState& state) { return tr_Count(state, kListIdealLines) > 0; }

// Time points are kept only while lossy lines read them back.
bool tr_KeepsTimePoints(const SimulatorState& state) { return tr_Count(state, kListLossyLines) > 0; }

}  // namespace

void InstallTimeSources(TimeSourceServices* services) { gTimeSources.Install(services); }
void InstallTransientDeviceEvents(TransientDeviceEvents* events) { gDeviceEvents.Install(events); }
void InstallDelayLines(DelayLineServices* services) { gDelayLines.Install(services); }

int EvaluateTimeSourcesAtStart(SimulatorState& state, bool prepare) {
    if (!gTimeSources.Installed()) return tr_HasTimeSources(state) ? kResultNotBuilt : int{kOk};
    if (prepare) {
        if (int result = gTimeSources.Get().PrepareListSources(state, 0.0)) return result;
    }
    return gTimeSources.Get().EvaluateTimeSources(state, 0.0);
}

void RegisterTransientMessages() {
    RegisterMessages(kTransientMessageRows,
                     static_cast<int>(sizeof kTransientMessageRows / sizeof kTransientMessageRows[0]));
}

// ---- time-point history -----------------------------------------------------------------------

int StartTimePointHistory(TransientRun& run, double pointSpacing, double maxTimeStep) {
    double s = std::max(pointSpacing, maxTimeStep);
    if (!(s > 0.0)) s = 1.0;
    run.TimePointSpacing = s;
    run.TimePointIncrement = 10;
    run.TimePointIndex = -1;
    // Sized from the span actually run: a late start time would otherwise
    // reserve room for the part of the axis before it.
    const int32_t capacity = std::clamp(ClampedStepCount(run.TimeRange / s + 0.5), 0, (1 << 22) - 1) + 1;
    try {
        std::vector<double>().swap(run.TimePointHistory);
        run.TimePointHistory.reserve(static_cast<size_t>(capacity));
    } catch (const std::bad_alloc&) {
        return kResultNoMemory;
    }
    return kOk;
}

int NoteTimePoint(TransientRun& run, double time) {
    ++run.TimePointIndex;
    try {
        if (run.TimePointHistory.size() == run.TimePointHistory.capacity()) {
            const int32_t more =
                std::max(ClampedStepCount((run.Tmax - time) / run.TimePointSpacing + 0.5), run.TimePointIncrement);
            run.TimePointHistory.reserve(run.TimePointHistory.size() + static_cast<size_t>(std::max(more, 1)));
            run.TimePointIncrement = ClampedStepCount(run.TimePointIncrement * 1.4);
        }
        run.TimePointHistory.push_back(time);
    } catch (const std::bad_alloc&) {
        --run.TimePointIndex;
        return kResultNoMemory;
    }
    return kOk;
}

// ---- run state --------------------------------------------------------------------------------

int InitializeDeviceStates(SimulatorState& state, TransientRun& run) {
    if (run.StateVariablesMode != kStatesLeave && run.StateVariablesMode != kStatesRetrace) {
        for (std::vector<double>* vector :
             {&state.Solution, &state.LastSolution, &state.OlderSolution, &state.PreviousSolution})
            std::fill(vector->begin(), vector->end(), 0.0);
        ClearStateVectors(state.States());
        state.Formula.TimeStep = state.MaxTimeStep / 2;
        tr_SetAllSteps(state.Formula, state.Formula.TimeStep);
    }
    return kOk;
}

int InitializeRunState(SimulatorState& state, TransientRun& run) {
    if (int result = InitializeDeviceStates(state, run)) return result;
    if (run.StateVariablesMode == kStatesRead) {
        if (run.StateVariablesFile.empty()) return kResultNoFileName;
        if (int result = SaveStateVariables(state, &run, false, run.StateVariablesFile)) return result;
    }
    if (run.RunCount == 0) ApplyInitialConditions(state);
    return kOk;
}

void ApplyInitialConditions(SimulatorState& state) {
    const size_t size = state.Solution.size();
    auto at = [&](int32_t index) { return index > 0 && static_cast<size_t>(index) < size; };
    if (state.InitialConditionTable) {
        for (const InitialConditionEntry& entry : *state.InitialConditionTable) {
            if (entry.kind == 'V' && entry.source != kFromNodeSet && at(entry.node1)) {
                for (std::vector<double>* vector :
                     {&state.OlderSolution, &state.LastSolution, &state.PreviousSolution, &state.Solution})
                    (*vector)[static_cast<size_t>(entry.node1)] = entry.value;
            } else if (entry.kind == 'I' && entry.inductor && !entry.inductor->icGiven) {
                entry.inductor->ic = entry.value;
                entry.inductor->icGiven = 1;
            }
        }
    }
    auto voltage = [&](int32_t node) { return at(node) ? state.Solution[static_cast<size_t>(node)] : 0.0; };
    tr_ForEach<CapacitorRecord>(state, kListCapacitors, [&](CapacitorRecord* c) {
        if (!c->icGiven) c->ic = voltage(c->node1) - voltage(c->node2);
    });
    TakeAllInitialConditions(state);
    tr_ForEach<InductorRecord>(state, kListInductors, [&](InductorRecord* l) {
        if (!at(l->branch)) return;
        if (l->icGiven) {
            state.Solution[static_cast<size_t>(l->branch)] = l->ic;
        } else {
            l->ic = state.Solution[static_cast<size_t>(l->branch)];
        }
    });
}

void RestoreLastAcceptedPoint(SimulatorState& state) {
    state.Solution = state.LastSolution;
    state.PreviousSolution = state.LastSolution;
}

void RelaxOptions(SimulatorState& state, TransientRun& run) {
    GlobalSettingValues& options = state.Options;
    if (run.OptionsRelaxed) options.itl4 = 50;
    if (run.RetryPhase == 1) {
        options.itl1 = 500;
        run.RelaxLevel = 1;
    } else if (run.RetryPhase == 2) {
        options.pivrel = 1.0;
        options.itl1 = 250;
        options.gmin = 1e-9;
        run.RelaxLevel = 2;
    }
}

// ---- breakpoints of a run -----------------------------------------------------------------------

namespace {

// Stores a default for a parameter the statement did not give and no
// stepped run wrote.
void tr_Default(SourceRecord* s, int index, double value) {
    if (index > s->lastParameter && !s->stepGiven[index]) s->values[index] = value;
}

// The corners of every period of a pulse (its levels, then the four corner
// times within a period and the period) up to the end of the run.
int tr_AddPeriodCorners(SimulatorState& state, TransientRun& run, TransientHost& host, const double corners[7]) {
    // Corners of periods shorter than the merge window cannot be told apart:
    // such a pulse marks its first period only (later periods would merely
    // crawl along in sub-tick increments, for ever when the period vanishes
    // against the start time).
    const bool repeats = corners[6] >= kMergeTicks * state.Tick;
    double start = 0.0;
    uint32_t lastTick = 0;
    do {
        host.PollRunKeys(state, 6);
        if (state.LastRunKey == 27) return kResultStopped;
        if (int result = AddPulseCorners(run.Breakpoints, state.Tick, corners, start, 0, 0, lastTick)) return result;
    } while (lastTick <= kEndTick && repeats);
    return kOk;
}

int tr_PulseBreakpoints(SimulatorState& state, TransientRun& run, TransientHost& host, SourceRecord* s, bool& asked) {
    double* v = s->values;
    tr_Default(s, 2, run.PointSpacing);
    tr_Default(s, 3, run.PointSpacing);
    tr_Default(s, 4, run.PointSpacing);
    tr_Default(s, 5, run.Tmax);
    tr_Default(s, 6, run.Tmax);
    v[6] = std::max(v[6], v[3] + v[4] + v[5]);
    const double period = v[6];
    if (!asked && period > 0.0 && run.TimeRange / period > 1e6) {
        asked = true;
        if (!host.Confirm(kMsgManyPulsePeriods, run.TimeRange / period)) return kResultStopped;
    }
    const double corners[7] = {v[0], v[1], v[2], v[2] + v[3], v[2] + v[3] + v[5], v[2] + v[3] + v[5] + v[4], period};
    return tr_AddPeriodCorners(state, run, host, corners);
}

// A drawn pulse source's model gives its corner times within a period
// (P1..P4) and the period (P5) directly; without a period it has no corners.
int tr_PulseSourceBreakpoints(SimulatorState& state, TransientRun& run, TransientHost& host, PulseSourceRecord* s,
                              bool& asked) {
    if (!s->model || !s->model->Values) return kOk;
    const double* m = s->model->Values;
    const double period = m[6];
    if (period == 0.0) return kOk;
    if (!asked && period > 0.0 && run.TimeRange / period > 1e6) {
        asked = true;
        if (!host.Confirm(kMsgManyPulsePeriods, run.TimeRange / period)) return kResultStopped;
    }
    const double corners[7] = {m[0], m[1], m[2], m[3], m[4], m[5], period};
    return tr_AddPeriodCorners(state, run, host, corners);
}

// A waveform file's samples: the first and the last, and every one after
// which the magnitude grows by more than its relative noise, so that a
// step or a corner of the played curve is landed on.
int tr_UserSourceBreakpoints(SimulatorState& state, TransientRun& run, const UserSourceRecord& s) {
    const size_t n = s.player.PointCount();
    for (size_t i = 0; i < n; ++i) {
        bool corner = i == 0 || i + 1 == n;
        if (!corner) {
            const double a = std::fabs(s.player.RealAt(i)), b = std::fabs(s.player.RealAt(i + 1));
            corner = (b - a) / std::max({a, b, 1e-50}) > 1e-5;
        }
        if (!corner) continue;
        if (int result = run.Breakpoints.Add(TicksDown(s.player.TimeAt(i), state.Tick), 0, 0, kBreakAnalog))
            return result;
    }
    return kOk;
}

}  // namespace

int SetupTransientBreakpoints(SimulatorState& state, TransientRun& run, TransientHost& host) {
    BreakpointList& list = run.Breakpoints;
    const double tick = state.Tick;
    list.BeginFill();
    int result = kOk;
    if (run.StateVariablesMode == kStatesRetrace && run.RunCount > 0) {
        // Events beyond the previous run's end are carried into this run.
        BreakpointList::Events old;
        old.swap(list.All());
        list.Clear();
        list.BeginFill();
        for (const BreakpointEvent& e : old) {
            const double t = e.time * run.PreviousRunTick + run.Tmin - run.PreviousRunTmax;
            if (t > run.PreviousRunTmax && std::fabs(t - run.PreviousRunTmax) / run.PreviousRunTmax > 1e-14) {
                if ((result = list.Add(TicksDown(t, tick), e.levelA, e.levelB, e.kind, e.node, e.pin, e.newState)))
                    break;
            }
        }
    } else if (run.StateVariablesMode == kStatesLeave) {
        // The records move to the new time origin; those already passed go.
        const uint32_t shift = TicksDown(run.PreviousRunTmax, tick);
        BreakpointList::Events& events = list.All();
        events.remove_if([shift](const BreakpointEvent& e) { return e.time < shift; });
        for (BreakpointEvent& e : events) e.time -= shift;
    } else {
        list.Clear();
        list.BeginFill();
    }
    run.PreviousRunTmax = run.Tmax;
    run.PreviousRunTick = tick;
    if (!result) result = list.Add(list.StartTick, 0, 0, kBreakAnalog);
    if (!result) result = list.Add(kEndTick, 0, 0, kBreakAnalog);
    if (!result && tr_HasTimeSources(state)) result = tr_PrepareListSources(state, run);
    bool asked = false;
    if (!result)
        UserSourceDeviceKind().ForEach(state.Circuit, [&](UserSourceRecord* s) {
            if (!result) result = tr_UserSourceBreakpoints(state, run, *s);
        });
    if (!result)
        PulseSourceDeviceKind().ForEach(state.Circuit, [&](PulseSourceRecord* s) {
            if (!result) result = tr_PulseSourceBreakpoints(state, run, host, s, asked);
        });
    if (!result) {
        SpiceSourceDeviceKind().ForEach(state.Circuit, [&](SourceRecord* s) {
            if (result) return;
            double* v = s->values;
            switch (s->functionKind) {
            case kFunctionPulse: result = tr_PulseBreakpoints(state, run, host, s, asked); break;
            case kFunctionSin:
                tr_Default(s, 2, 1.0 / run.Tmax);
                result = list.Add(TicksDown(v[3], tick), 0, 0, kBreakAnalog);
                break;
            case kFunctionExp:
                tr_Default(s, 2, 0.0);
                tr_Default(s, 3, run.PointSpacing);
                tr_Default(s, 4, v[2] + run.PointSpacing);
                tr_Default(s, 5, run.PointSpacing);
                result = list.Add(TicksDown(v[2], tick), 0, 0, kBreakAnalog);
                if (!result) result = list.Add(TicksDown(v[4], tick), 0, 0, kBreakAnalog);
                break;
            case kFunctionPwl:
            case kFunctionNoise: result = AddListBreakpoints(list, tick, *s); break;
            case kFunctionSffm:
                tr_Default(s, 2, 1.0 / run.Tmax);
                tr_Default(s, 3, 1.0 / run.Tmax);
                break;
            case kFunctionGaussian: tr_Default(s, 3, run.Tmax); break;
            default: break;
            }
        });
    }
    if (!result && gDeviceEvents.Installed()) result = gDeviceEvents.Get().AddBreakpoints(state, run);
    if (!result && state.Digital) result = state.Digital->AddBreakpoints(state, run);
    if (!result) {
        ExpressionBreakpointScope expressions(list, tick, run.Tmin, run.Tmax, state.MaxTimeStep);
        // The circuit's own expressions (a function source's STP, a resistor's
        // AVG) are reached through its device lists, which a run does not
        // otherwise make this thread's.
        std::optional<DeviceListScope> devices;
        if (state.Circuit) devices.emplace(state.Circuit->devices);
        result = host.AddExpressionBreakpoints(state, run);
    }
    list.EndFill();
    return result;
}

// ---- one phase of a run ------------------------------------------------------------------------

namespace {

// Gmin stepping: a conductance to ground on every diagonal, lowered a decade
// group at a time from GMIN x 1e10 down to GMIN; 5 steps, then 10.
int tr_GminStepping(SimulatorState& state, TransientRun& run, TransientHost& host) {
    int result = InitializeRunState(state, run);
    if (result) return result;
    state.IterationMode = kModeInitJunction;
    state.GminSteppingActive = 1;
    run.GminSolves = 0;
    const double gmin = state.Options.gmin;
    const int itl1 = state.Options.itl1;
    int32_t iterations = 0;
    for (int steps = 5;; steps *= 2) {
        if (steps > 10) {
            WriteRunMessage(kRunMessage, "Phase %d: Gmin stepping failed.\n", run.RetryPhase);
            break;
        }
        WriteRunMessage(kRunMessage, "Phase %d: Trying %i steps in Gmin.\n", run.RetryPhase, steps);
        const double factor = std::pow(10.0, 10.0 / steps);
        if ((result = InitializeRunState(state, run))) {
            WriteRunMessage(kRunMessage, "Phase %d: Gmin stepping failed.\n", run.RetryPhase);
            break;
        }
        bool converged = true;
        for (int k = 0; k <= steps; ++k) {
            // The last solve is made with GMIN itself, not a rounded product.
            const double g = k == steps ? gmin : gmin * std::pow(factor, steps - k);
            state.NonConvergedCount = 1;
            result = NewtonIterate(state, &host, itl1, g);
            ++run.GminSolves;
            iterations += state.IterationCount;
            WriteRunMessage(kRunMessage,
                            result ? "Phase %d: Gmin=%3.6g failed. %g\n" : "Phase %d: Gmin=%3.6g converged. %g\n",
                            run.RetryPhase, g, gmin);
            if (result) {
                converged = false;
                break;
            }
        }
        if (converged) {
            WriteRunMessage(kRunMessage, "Phase %d: Gmin stepping succeeded.\n", run.RetryPhase);
            break;
        }
        if (!tr_Failed(result)) break;
    }
    state.TotalIterations += iterations;
    state.GminSteppingActive = 0;
    return result;
}

int tr_OperatingPoint(SimulatorState& state, TransientRun& run, TransientHost& host) {
    state.Time = run.Tmin;
    state.CurrentTick = TicksUp(run.Tmin, state.Tick);
    state.Formula.Ag0 = state.Formula.Ag1 = 0.0;
    // The bias point's loads form its charges and integrate them with the
    // formula's coefficients, which nothing here computes: left from the last
    // step of a case before on the same engine, they made charging currents
    // out of that case's charge history, and the bias point's device values
    // (currents, pin currents, powers) were not those of the case run alone.
    // A run that carries its states on keeps its own.
    if (!tr_ContinuesStates(run))
        std::fill(std::begin(state.Formula.IntegrationCoefficients), std::end(state.Formula.IntegrationCoefficients),
                  0.0);
    if (int result = tr_EvaluateTimeSources(state, run)) return result;
    state.IterationMode = (tr_ContinuesStates(run) || run.RetryFromPresentState) ? kModeFloat : kModeInitJunction;
    if (state.Circuit && state.Circuit->loadOperatingPoint) {
        // .LOADOP: the iteration starts from the stored state.
        state.IterationMode = kModeFloat;
        if (run.StateVariablesFile.empty()) return kResultNoFileName;
        if (int result = SaveStateVariables(state, &run, false, run.StateVariablesFile)) return result;
    }
    int result = NewtonIterate(state, &host, state.Options.itl1, state.Options.gmin);
    state.TotalIterations = state.IterationCount;
    if (tr_Failed(result)) {
        int init = InitializeRunState(state, run);
        if (init == kOk) {
            WriteRunMessage(kRunMessage, "Phase %d: Trying power supply stepping.\n", run.RetryPhase);
            state.IterationMode = kModeInitJunction;
            result = SourceStepping(state, &host, state.Options.itl1);
            WriteRunMessage(
                kRunMessage,
                result ? "Phase %d: Power supply stepping failed.\n" : "Phase %d: Power supply stepping succeeded\n",
                run.RetryPhase);
        }
    }
    if (tr_Failed(result) && state.Policy.gminStepping) {
        WriteRunMessage(kRunMessage, "Phase %d: Trying Gmin stepping.\n", run.RetryPhase);
        result = tr_GminStepping(state, run, host);
    }
    if (tr_Failed(result) && state.Policy.convergenceAssist) {
        ++run.RetryPhase;
        if (run.RetryPhase == 1) {
            run.RetryFromPresentState = 1;
            return result;
        }
        if (run.RetryPhase == 2) {
            RelaxOptions(state, run);
            return result;
        }
    }
    if (result) return result;
    if (state.OperatingPointActive) {
        // One more load keeps the operating-point and small-signal values.
        state.IterationMode = kModeInitSmallSignal;
        if ((result = LoadOperatingPointOutputs(state, &host))) return result;
    }
    if (run.OperatingPointOnly) {
        // Twice, so that the single point draws as a line.
        for (int i = 0; i < 2 && !result; ++i) result = host.AcceptTimePoint(state, run);
    }
    return result;
}

// Every registered kind's charge blocks, laid out after the capacitors' and
// inductors' in registration order.
std::vector<ChargeBlockRun> tr_ChargeRuns(const SimulatorState& state, int32_t simpleBlocks) {
    std::vector<ChargeBlockRun> runs;
    if (!state.Circuit) return runs;
    const DeviceListSet& set = state.Circuit->devices;
    int32_t first = simpleBlocks;
    for (const DeviceKind* kind : RegisteredDeviceKinds()) {
        const DeviceKindFacts& facts = kind->Facts();
        const int32_t records = set.lists[facts.list].pool.count;
        if (facts.chargeBlocks <= 0 || records <= 0) continue;
        runs.push_back({first, records, facts.chargeBlocks, facts.chargeBlocks - facts.historyBlocks});
        first += records * facts.chargeBlocks;
    }
    return runs;
}

// The step the charges allow. An estimate that is not a number (a charge
// that overflowed) would be taken for an acceptance and then carry the time
// itself off to NaN: it asks for a much shorter step instead.
// The charge runs of one time loop: the device lists do not change while it
// runs, so they are worked out once rather than at every step. So is the
// truncation plan while the steps it is made from stay the same.
struct tr_ChargeRunCache {
    int32_t simpleBlocks = -1;
    std::vector<ChargeBlockRun> runs;
    TruncationPlanCache plans;
};

double tr_TruncationStep(SimulatorState& state, tr_ChargeRunCache& cache) {
    const auto count = [&](int list) { return state.Circuit ? state.Circuit->devices.lists[list].pool.count : 0; };
    const int32_t simpleBlocks = state.SimpleStateSlots / kStateSlotsPerBlock;
    if (cache.simpleBlocks != simpleBlocks) {
        cache.runs = tr_ChargeRuns(state, simpleBlocks);
        cache.simpleBlocks = simpleBlocks;
    }
    const double step = TruncationTimeStep(state.Formula, state.Options, state.States(), simpleBlocks,
                                           state.MaxTimeStep, true, cache.runs, &cache.plans);
    double limited = std::isfinite(step) ? step : 0.125 * state.Formula.TimeStep;
    // The lossy lines' delays, safe steps and convolution error bound it as well.
    if (count(kListLossyLines) > 0) LimitLossyLineStep(state, limited);
    return limited;
}

// A device's growth limit is a factor above 1 of the present step; the value
// of 1 the loads start from imposes none (it would freeze the step forever).
double tr_GrowthLimit(double estimate, double limit, double step) {
    return limit > 1.0 ? std::min(estimate, limit * step) : estimate;
}

// The step was cut (or stretched by up to 1 %) to end exactly on the head
// record. A stretched step ends beyond PreviousTime + base and would
// otherwise count as having left the breakpoint behind unreached. Only the
// stretch counts: a head further on lies beyond the analog step, and digital
// events there must wait until the analog solution has caught up with them.
bool tr_EndsOnHead(const SimulatorState& state, const BreakpointList& list, double base) {
    if (!list.Reached || list.Empty() || list.Head()->time != state.CurrentTick) return false;
    const double end = state.Time + state.Formula.TimeStep;
    if (end > state.PreviousTime + 1.01 * base + state.Tick) return false;
    return std::fabs(end - list.Head()->time * state.Tick) <= state.Tick;
}

// An analog breakpoint the time already passed can never be landed on: the
// cut towards it would point backwards, and the step after it would shrink
// to nothing, accepting the same time again and again.
void tr_DropPassedBreakpoints(const SimulatorState& state, BreakpointList& list) {
    const uint32_t now = TicksDown(state.Time, state.Tick);
    while (!list.Empty() && list.Head()->kind == kBreakAnalog && list.Head()->time < now &&
           list.Head()->time < kEndTick)
        list.RemoveFirst();
}

// What a solve of the start point changes, put back afterwards so that the
// run's first step starts exactly as it would without it.
struct tr_StartSnapshot {
    std::vector<double> solution, previous, last, older, values, derivatives;
    IntegrationFormula formula;
    int32_t iterationMode = 0, iterationCount = 0, totalIterations = 0, nonConverged = 0, limitReached = 0;
};

tr_StartSnapshot tr_TakeStartSnapshot(const SimulatorState& state) {
    return {state.Solution,       state.PreviousSolution, state.LastSolution,      state.OlderSolution,
            state.StateValues,    state.StateDerivatives, state.Formula,           state.IterationMode,
            state.IterationCount, state.TotalIterations,  state.NonConvergedCount, state.IterationLimitReached};
}

// Copied back into the vectors' own storage: what expressions read points
// into it.
void tr_RestoreStartSnapshot(SimulatorState& state, const tr_StartSnapshot& s) {
    const auto back = [](std::vector<double>& to, const std::vector<double>& from) {
        to.resize(from.size());
        std::copy(from.begin(), from.end(), to.begin());
    };
    back(state.Solution, s.solution);
    back(state.PreviousSolution, s.previous);
    back(state.LastSolution, s.last);
    back(state.OlderSolution, s.older);
    back(state.StateValues, s.values);
    back(state.StateDerivatives, s.derivatives);
    state.Formula = s.formula;
    state.IterationMode = s.iterationMode;
    state.IterationCount = s.iterationCount;
    state.TotalIterations = s.totalIterations;
    state.NonConvergedCount = s.nonConverged;
    state.IterationLimitReached = s.limitReached;
}

// The device records keep the voltages of their last load and shift them
// into their histories at the first step's load. After the start point's
// solves they held the voltages of those solves, and the run's first step
// went on from them while its charges went on from the initial conditions:
// a level-1 inverter whose output capacitor starts at 2 V read 2.17 V a
// femtosecond into the run, 2.75 V without the start point. The loads made
// before the first step are made again, the bias point's single load from
// the initial conditions and the time loop's opening one, and the vectors
// they touch are put back once more.
int tr_ReloadStartDevices(SimulatorState& state, TransientHost& host, const tr_StartSnapshot& snapshot) {
    const int32_t phase = state.AnalysisPhase;
    state.AnalysisPhase = kPhaseDc;
    std::fill(std::begin(state.Formula.IntegrationCoefficients), std::end(state.Formula.IntegrationCoefficients), 0.0);
    state.Formula.Ag0 = state.Formula.Ag1 = 0.0;
    state.IterationMode = kModeInitJunction;
    int result = NewtonIterate(state, &host, static_cast<int>(state.Options.itl1), state.Options.gmin);
    state.AnalysisPhase = phase;
    tr_RestoreStartSnapshot(state, snapshot);
    if (result) return result;
    state.IterationMode = kModeInitSmallSignal;
    result = LoadAllDevices(state, &host);
    tr_RestoreStartSnapshot(state, snapshot);
    return result;
}

// A run from initial conditions has no operating point: its values at the
// start time are those of the circuit just after it, with every capacitor
// at its initial voltage and every inductor at its initial current, whatever
// step the run then takes. Two backward Euler steps far shorter than any the
// run takes give them. The first, 1e-12 of the time range, leaves the
// initial conditions: where a device's charges start out of step with its
// nodes (a MOSFET whose terminals start at its IC voltages, or at the .IC
// node voltages, while a supply holds its source) the charge moves across
// in it, as in the run's own first step, at a current that grows as the
// step shrinks; a single step of 1e-8 of the maximum step showed that
// current, -2e5 A from an inverter's supply at one maximum step and ten
// times that at a tenth of it. The second, 1e-8 of the time range, starts
// from the first and has only the currents of the circuit at the start: its
// charge and flux terms pin the voltages and currents, and everything else
// (source currents above all) follows from them. The point takes its node
// voltages and inductor currents from the first step, its other values from
// the second; the error of each stays near the step over a time constant,
// and that of a capacitor current near its charge's rounding (for a MOSFET
// also its Newton residual) over the second step, so a range far shorter
// than the circuit's time constants makes the currents rough.
// solved tells whether the start point was solved; the snapshot then holds
// the state to go back to once the point is stored. A start that cannot be
// solved is left as it was: the run then begins, as before, with no solution
// at its start.
int tr_SolveStartPoint(SimulatorState& state, TransientRun& run, TransientHost& host, tr_StartSnapshot& snapshot,
                       bool& solved) {
    solved = false;
    snapshot = tr_TakeStartSnapshot(state);
    IntegrationFormula& f = state.Formula;
    const double previousTime = state.PreviousTime;
    const auto fail = [&] {
        state.PreviousTime = previousTime;
        tr_RestoreStartSnapshot(state, snapshot);
        return tr_ReloadStartDevices(state, host, snapshot);
    };
    const double step = std::max(1e-8 * (run.Tmax - run.Tmin), run.MinTimeStep);
    f.TimeStep = std::max(1e-4 * step, run.MinTimeStep);
    f.IntegrationOrder = 1;
    tr_SetAllSteps(f, f.TimeStep);
    if (!ComputeIntegrationCoefficients(f)) return fail();
    const int limit = static_cast<int>(state.Options.itl1);
    const auto solve = [&](int32_t mode) {
        state.IterationMode = mode;
        const int result = NewtonIterate(state, &host, limit, state.Options.gmin);
        return result == kOk && !state.IterationLimitReached && state.LastRunKey != 27;
    };
    if (!solve(kModeInitTransient)) return fail();
    const std::vector<double> first = state.Solution;
    // The second step starts from the first as the run's steps start from
    // an accepted point; the device records shift their histories once per
    // point, told apart by the point's time.
    FillStateHistory(state.States());
    SwapSolutionVectors(state);
    ShiftStateHistory(state.States());
    state.PreviousTime = run.Tmin + f.TimeStep;
    f.TimeStep = step;
    tr_SetAllSteps(f, f.TimeStep);
    if (!ComputeIntegrationCoefficients(f)) return fail();
    state.StepRatio = 0.0;
    state.StepRatioPlusOne = 1.0;
    const bool second = solve(kModeInitPredictor);
    state.PreviousTime = previousTime;
    if (!second) return fail();
    const auto keep = [&](int32_t index) {
        if (index > 0 && static_cast<size_t>(index) < first.size()) state.Solution[index] = first[index];
    };
    for (int32_t node = 1; node <= state.NodeCount; ++node) keep(node);
    tr_ForEach<InductorRecord>(state, kListInductors, [&](InductorRecord* l) { keep(l->branch); });
    // The solution and the device values stay for the point's storing.
    state.StartPointSolved = 1;
    solved = true;
    return kOk;
}

int tr_TimeLoop(SimulatorState& state, TransientRun& run, TransientHost& host) {
    IntegrationFormula& f = state.Formula;
    BreakpointList& list = run.Breakpoints;
    const bool analog = state.MatrixSize > 0;
    const bool keepTimes = tr_KeepsTimePoints(state);
    const double itlFirst = state.Options.itl1;
    tr_ChargeRunCache chargeRuns;

    // Start point.
    state.IterationMode = kModeInitSmallSignal;
    if (int result = LoadAllDevices(state, &host)) return result;
    const bool delayLines = tr_HasDelayLines(state);
    if (delayLines) {
        if (!gDelayLines.Installed()) return kResultNotBuilt;
        if (int result = gDelayLines.Get().StartDelayLines(state, run.Tmin, state.MaxTimeStep)) return result;
    }
    if (tr_ContinuesStates(run)) {
        state.IterationMode = kModeInitPredictor;
        f.IntegrationOrder = 2;
    } else {
        f.TimeStep = state.MaxTimeStep;
        state.IterationMode = kModeInitTransient;
        f.IntegrationOrder = 1;
        tr_SetAllSteps(f, f.TimeStep);
    }
    list.Reached = true;
    run.AcceptedPoints = 0;
    double proposed = f.TimeStep;
    list.SavedStep = state.MaxTimeStep;
    state.PreviousTime = run.Tmin;
    run.RejectedPoints = run.TruncationRejections = run.IterationRejections = 0;
    state.TotalIterations = 0;
    state.Time = run.Tmin;
    if (tr_HasTimeSources(state)) {
        if (int result = tr_PrepareListSources(state, run)) return result;
    }

    state.StartPointSolved = 0;
    tr_StartSnapshot startSnapshot;
    // Lines, delay lines and the digital part keep histories of their own
    // that a solve here would move on: those runs keep their start unsolved.
    const bool solveStart =
        analog && state.UseInitialConditions && !tr_ContinuesStates(run) && !keepTimes && !delayLines && !state.Digital;
    bool restoreStart = false;
    if (solveStart) {
        if (int result = tr_SolveStartPoint(state, run, host, startSnapshot, restoreStart)) return result;
    }

    double base = f.TimeStep;
    bool retry = false;
    bool nextOnly = false;  // after a rejection the loop goes straight to the next try
    for (;;) {
        if (!nextOnly) {
            const bool analogPoint = state.StepKind == kStepAnalog || state.StepKind == kStepDigitalDone;
            if (keepTimes && analogPoint) {
                if (int result = NoteTimePoint(run, state.Time)) return result;
                if (int result = AcceptLossyLines(state, run)) return result;
            }
            const bool last = !(!list.Empty() && state.CurrentTick < kEndTick - 1);
            if (gTimeSources.Installed() && analogPoint) gTimeSources.Get().TimePointAccepted(state);
            if (gDeviceEvents.Installed() && analogPoint) gDeviceEvents.Get().PointAccepted(state, run);
            const bool stored = !(run.AcceptedPoints <= 0 && StartsWithoutSolution(state)) && (analogPoint || last);
            if (state.Digital && analogPoint) {
                const size_t changes = stored ? state.Digital->ChangePointCount() : 0;
                if (changes > 0) {
                    // Digital waveforms show every change at its own tick;
                    // the analog values there lie on the line between the
                    // last accepted point and this one.
                    const double now = state.Time, before = state.PreviousTime;
                    const std::vector<double> present = state.Solution;
                    const bool between = now > before && state.LastSolution.size() == present.size();
                    int result = 0;
                    for (size_t i = 0; i < changes && !result; ++i) {
                        const double at = state.Digital->ShowChangePoint(i);
                        if (!(at < now)) continue;
                        if (between && at > before) {
                            const double w = (at - before) / (now - before);
                            for (size_t k = 0; k < present.size(); ++k)
                                state.Solution[k] = state.LastSolution[k] + w * (present[k] - state.LastSolution[k]);
                        }
                        state.Time = at;
                        result = host.AcceptTimePoint(state, run);
                    }
                    state.Time = now;
                    state.Solution = present;
                    if (result) return result;
                }
                if (int result = state.Digital->PointAccepted(state, run)) return result;
            }
            if (stored) {
                if (int result = host.AcceptTimePoint(state, run)) return result;
            }
            // The first step starts from the initial conditions, not from
            // the start point's solve.
            if (restoreStart) {
                tr_RestoreStartSnapshot(state, startSnapshot);
                restoreStart = false;
                if (int result = tr_ReloadStartDevices(state, host, startSnapshot)) return result;
            }
            if (delayLines && analogPoint) {
                if (int result = gDelayLines.Get().AcceptDelayLines(state)) return result;
            }
            proposed = std::min({proposed, state.MaxTimeStep, state.DigitalStepLimit});
            if (analogPoint) {
                // A circuit without analog nodes has no solution to keep, but
                // its time moves on all the same: the next step starts here.
                if (analog) {
                    SwapSolutionVectors(state);
                    ShiftStateHistory(state.States());
                }
                for (int i = 5; i >= 0; --i) f.PreviousSteps[i + 1] = f.PreviousSteps[i];
                f.PreviousSteps[0] = proposed;
                state.PreviousTime = state.Time;
                base = proposed;
            }
            f.TimeStep = proposed;
            if (last) return kOk;
            if (list.Reached) {
                if (analogPoint) f.IntegrationOrder = 1;
                const uint32_t passed = list.Head()->time;
                while (!list.Empty() && list.Head()->time == passed) list.RemoveFirst();
                tr_DropPassedBreakpoints(state, list);
                if (list.Empty() || state.CurrentTick >= kEndTick - 1) return kOk;
                if (!(run.AcceptedPoints == 0 && run.StateVariablesMode == kStatesRead)) {
                    if (analogPoint && list.Head()->kind == kBreakAnalog) {
                        // The step after a corner starts small so that the
                        // waveform's change is resolved.
                        const double gap = list.Head()->time * state.Tick - state.Time;
                        const double d = std::min(0.1 * std::min(list.SavedStep, gap), state.MaxTimeStep);
                        if (f.TimeStep > d) f.TimeStep = d <= run.MinTimeStep ? run.MinTimeStep : d;
                    }
                    if (run.AcceptedPoints == 0) f.TimeStep *= 0.1;
                    f.TimeStep = std::min(f.TimeStep, state.MaxTimeStep);
                    f.PreviousSteps[0] = base = f.TimeStep;
                }
            }
            ClipStepToBreakpoint(state, list, run.MinTimeStep);
            if (state.StepKind == kStepDigitalDone) state.StepKind = kStepAnalog;
        }
        nextOnly = false;

        // Next point.
        if (f.PreviousSteps[1] == 0.0) f.PreviousSteps[1] = f.TimeStep;
        tr_SetStepRatio(state, run);
        if (f.TimeStep > state.MaxTimeStep) {
            f.TimeStep = state.MaxTimeStep;
            // The clip reached a breakpoint up to 1 % beyond the maximum
            // step; the shortened step ends before it, so this point is not
            // the breakpoint (taken as the run's end, it ended the run short).
            list.Reached = false;
        }
        auto headKind = [&]() -> int32_t {
            return list.Reached && !list.Empty() ? list.Head()->kind : int32_t{kStepAnalog};
        };
        if (state.Time + f.TimeStep <= state.PreviousTime + base || tr_EndsOnHead(state, list, base)) {
            state.StepKind = headKind();
        } else {
            list.Reached = false;
            state.StepKind = kStepAnalog;
        }
        if (!retry && state.StepKind == kStepAnalog) {
            f.TimeStep = base;
            state.Time = state.PreviousTime;
            ClipStepToBreakpoint(state, list, run.MinTimeStep);
            state.StepKind = state.Time + f.TimeStep <= state.PreviousTime + base || tr_EndsOnHead(state, list, base)
                                 ? headKind()
                                 : int32_t{kStepAnalog};
            f.PreviousSteps[0] = f.TimeStep;
        }
        // Whatever limited the step last, the run never steps past its end.
        if (state.Time + f.TimeStep > run.Tmax && run.Tmax - state.Time > run.MinTimeStep) {
            const bool current = f.PreviousSteps[0] == f.TimeStep;
            f.TimeStep = run.Tmax - state.Time;
            if (current) f.PreviousSteps[0] = f.TimeStep;
            tr_SetStepRatio(state, run);
        }
        state.Time += f.TimeStep;
        if (!list.Reached) state.CurrentTick = TicksUp(state.Time, state.Tick);
        if (int result = tr_EvaluateTimeSources(state, run)) return result;
        if (run.TimeLoopAbort) return kOk;
        if (delayLines) gDelayLines.Get().PrepareDelayLines(state);
        int limit = state.Options.itl4;
        if (analog) {
            if (state.StepKind == kStepAnalog) ComputeIntegrationCoefficients(f);
            if (state.IterationMode != kModeInitTransient) state.IterationMode = kModeInitPredictor;
            if (run.AcceptedPoints == 0 && state.UseInitialConditions) limit = static_cast<int>(itlFirst);
        }
        if (int result = NewtonIterate(state, &host, limit, state.Options.gmin)) {
            if (result == kResultPending2) run.MatrixReorderRequest = 1;
            return result;
        }
        if (state.LastRunKey == 27) return kOk;
        proposed = f.TimeStep;

        // Acceptance.
        if (state.StepKind == kStepDigitalDue || state.StepKind == kStepExpressionBreak) {
            retry = false;
            continue;
        }
        state.TotalIterations += state.IterationCount;
        ++run.AcceptedPoints;
        if (run.AcceptedPoints == 1) FillStateHistory(state.States());
        if (run.HasConvolutionSources && run.AcceptedPoints > 1) f.IntegrationOrder = 2;
        retry = true;
        bool reject = false;
        double estimate = proposed;
        if (state.IterationLimitReached) {
            f.IntegrationOrder = 1;
            state.IterationLimitReached = 0;
            state.Time = state.PreviousTime;
            f.TimeStep *= run.HasConvolutionSources ? 0.5 : 0.125;
            reject = true;
            ++run.IterationRejections;
        } else if (run.AcceptedPoints == 1) {
            retry = false;
        } else {
            estimate = tr_TruncationStep(state, chargeRuns);
            estimate = tr_GrowthLimit(estimate, state.StepRatioLimit, f.TimeStep);
            estimate = tr_GrowthLimit(estimate, state.DigitalStepRatioLimit, f.TimeStep);
            if (state.DigitalStepFraction < 1.0) estimate = std::min(estimate, state.DigitalStepFraction * f.TimeStep);
            if (estimate < 0.9 * f.TimeStep) {
                state.Time = state.PreviousTime;
                f.TimeStep = estimate;
                reject = true;
                ++run.TruncationRejections;
            } else {
                // A core whose magnetisation moved far in this step holds the
                // next one back, without costing the point it accepted.
                proposed = std::min(estimate, state.CoreStepFactor * f.TimeStep);
            }
        }
        if (reject) {
            // A rejected point is no accepted point.
            --run.AcceptedPoints;
            f.PreviousSteps[0] = f.TimeStep;
            ++run.RejectedPoints;
            list.Reached = false;
            RestoreLastAcceptedPoint(state);
            if (gDeviceEvents.Installed()) gDeviceEvents.Get().PointRejected(state);
            if (state.Digital) state.Digital->PointRejected(state);
            ClipStepToBreakpoint(state, list, run.MinTimeStep);
            base = f.TimeStep;
            if (f.TimeStep >= run.MinTimeStep) {
                nextOnly = true;
                continue;
            }
            state.Time = state.PreviousTime = state.Time + f.TimeStep;
            if (state.Policy.convergenceAssist && !run.OptionsRelaxed) {
                run.OptionsRelaxed = 1;
                RelaxOptions(state, run);
                return kResultStepTooSmall;
            }
            host.ReportRunError(kResultStepTooSmall, state.Time);
            WriteRunMessage(kRunMessage, "Transient analysis failed with a time step too small error at T=%g\n",
                            state.Time);
            run.KeepFailureRecords = 1;
            run.TimeLoopAbort = 1;
            return kResultShown;
        }
        // Order check: the second order stays only where it allows a longer step.
        if (f.IntegrationOrder == 1 && run.AcceptedPoints > 1) {
            f.IntegrationOrder = 2;
            const double second = tr_TruncationStep(state, chargeRuns);
            if (second <= 1.05 * f.TimeStep) f.IntegrationOrder = 1;
            proposed = second;
        }
    }
}

// Run Options "Retrieve": the points of the save file stand for the time
// loop's. Each is stored as a live run stores its accepted points (digital
// event points too, as the file holds them); the run ends at the end of the
// file or at the point that lands on the end time, so that a file holding
// several cases hands each its own points.
int tr_RetrieveLoop(SimulatorState& state, TransientRun& run, TransientHost& host) {
    SimulationSaveFile& file = *state.SavedPoints;
    run.AcceptedPoints = run.RejectedPoints = run.TruncationRejections = run.IterationRejections = 0;
    state.TotalIterations = 0;
    state.AnalysisPhase = kPhaseTransient;
    state.Time = state.PreviousTime = run.Tmin;
    int32_t counter = 0;
    double step = 0.0;
    if (int result = file.ReadPoint(state, counter, state.Time, step, state.Solution)) return result;
    for (;;) {
        if (state.RunStopRequest) return kOk;
        if (int result = host.AcceptTimePoint(state, run)) return result;
        if (std::fabs(state.Time - run.Tmax) / run.Tmax < 1e-6) return kOk;
        state.PreviousTime = state.Time;
        if (int result = file.ReadPoint(state, counter, state.Time, step, state.Solution)) return result;
        ++run.AcceptedPoints;
        host.PollRunKeys(state, 6);
        if (state.LastRunKey == 27) return kOk;
    }
}

}  // namespace

int SolveTransient(SimulatorState& state, TransientRun& run, TransientHost& host) {
    run.KeepFailureRecords = 0;
    state.Formula.IntegrationOrder = 1;
    state.StepRatio = state.StepRatioPlusOne = 1.0;
    state.StepKind = kStepAnalog;
    state.DigitalSettlePending = state.OperatingPointActive && state.DigitalOnly;
    run.AcceptedPoints = run.RejectedPoints = run.TruncationRejections = run.IterationRejections = 0;
    state.TotalIterations = 0;
    state.SourceScale = 1.0;
    int result = kOk;
    if (tr_KeepsTimePoints(state)) result = StartTimePointHistory(run, run.PointSpacing, state.MaxTimeStep);
    if (!result) {
        if (state.AnalysisPhase == kPhaseTransient) {
            result = tr_TimeLoop(state, run, host);
            if (gDelayLines.Installed() && tr_HasDelayLines(state)) gDelayLines.Get().ReleaseDelayLines(state);
            if (tr_KeepsTimePoints(state)) ReleaseLossyLineHistory(*state.Circuit);
        } else {
            result = tr_OperatingPoint(state, run, host);
        }
    }
    if (tr_Failed(result)) run.KeepFailureRecords = 1;
    if (!run.KeepFailureRecords) state.Failures.Clear();
    return result;
}

// ---- the run driver ------------------------------------------------------------------------------

namespace {

// The convolution grid of the Laplace and other convolution sources: a power
// of two between 128 and 262144 points over twice the time range.
int32_t tr_ConvolutionPoints(double reltol, double timeRange, double maxTimeStep) {
    const int32_t least = ClampedStepCount(std::pow(2.0, std::log10(1.0 / reltol) + 6.0) + 0.01);
    const int32_t steps = std::min(ClampedStepCount(timeRange / maxTimeStep), 262144);
    const int32_t wanted = std::max(least, steps);
    int32_t points = 128;
    while (points < wanted && points < 262144) points *= 2;
    return points;
}

struct tr_SavedOptions {
    int32_t itl1;
    double gmin;
    double pivrel;
};

void tr_RestoreOptions(SimulatorState& state, const tr_SavedOptions& saved) {
    state.Options.itl1 = saved.itl1;
    state.Options.gmin = saved.gmin;
    state.Options.pivrel = saved.pivrel;
}

int tr_Finish(SimulatorState& state, TransientHost& host, int result) {
    if (result == kResultNotConverged || result == kMsgLossyHistoryLimit) {
        host.ReportRunError(result, state.Time);
        return kResultShown;
    }
    return result;
}

}  // namespace

int RunTransient(SimulatorState& state, TransientRun& run, const TransientLimits& limits, TransientHost& host) {
    const LoadThreadsRun threads(state);  // the loads' threads end with the run
    const tr_SavedOptions saved{state.Options.itl1, state.Options.gmin, state.Options.pivrel};
    std::vector<double>().swap(run.TimePointHistory);
    run.TimePointIndex = -1;
    std::fill(state.Rhs.begin(), state.Rhs.end(), 0.0);
    run.OptionsRelaxed = 0;

    // Which states the run starts from and whether it solves an operating point.
    run.StateVariablesMode = limits.stateVariables;
    run.StateVariablesFile = limits.stateVariablesFile;
    if (tr_KeepsTimePoints(state) &&
        (run.StateVariablesMode == kStatesLeave || run.StateVariablesMode == kStatesRetrace))
        run.StateVariablesMode = kStatesZero;
    run.OperatingPointRequested = run.OperatingPointOnly = 0;
    if (!(run.StateVariablesMode == kStatesRetrace && run.RunCount > 0)) {
        if (limits.optionFlags & kTransientOperatingPoint) run.OperatingPointRequested = 1;
        if (limits.optionFlags & kTransientOperatingPointOnly) run.OperatingPointRequested = run.OperatingPointOnly = 1;
    }
    run.HasConvolutionSources = tr_Count(state, kListLaplaceSources) + tr_Count(state, kListLaplaceTableSources) > 0;

    double tmax = limits.tmax;
    double tmin = limits.tmin;
    if (run.StateVariablesMode == kStatesRetrace) {
        const double range = tmax - tmin;
        if (run.RunCount > 0) {
            tmin = run.Tmax;
            tmax = run.Tmax + range;
        }
    } else if (run.StateVariablesMode != kStatesLeave) {
        run.RunCount = 0;
    }
    // Tested for numbers first: an ordered comparison with NaN raises the
    // invalid-operation flag, which the next load would report as its own fault.
    if (!std::isfinite(tmax) || !std::isfinite(tmin) || !(tmax > 0.0 && tmin >= 0.0 && tmin < tmax)) {
        host.ReportRunError(kMsgIllegalTimeRange, 0.0);
        return kResultShown;
    }
    run.Tmax = tmax;
    run.Tmin = tmin;
    state.Tmax = tmax;
    state.Tick = tmax * 1e-9;
    state.Run.solver.DigitalTick = state.Tick;
    run.Breakpoints.StartTick = TicksDown(tmin, state.Tick);

    run.TimeRange = tmax - tmin;
    if (limits.points > kMaxOutputPoints) {
        // The count itself is not shown: a count past the integers (a step of
        // 1 fs over 1 s) arrives cut to the largest one.
        host.ReportRunError(kMsgManyOutputPoints, 0.0);
        return kResultShown;
    }
    run.PointCount = std::max(limits.points, 2);
    // A step that is not a positive number counts as not given.
    auto given = [](double step) { return std::isfinite(step) && step > 0.0; };
    double maxStep = given(limits.maxTimeStep) ? limits.maxTimeStep : 0.0;
    if (given(limits.optionMaxTimeStep) && (maxStep == 0.0 || limits.optionMaxTimeStep < maxStep))
        maxStep = limits.optionMaxTimeStep;
    if (maxStep == 0.0) maxStep = 0.02 * run.TimeRange;
    state.MaxTimeStep = maxStep;
    state.Formula.TimeStep = maxStep / 2;
    run.ConvolutionPoints = tr_ConvolutionPoints(state.Options.reltol, run.TimeRange, maxStep);
    state.ConvolutionStep = 2.0 * tmax / run.ConvolutionPoints;
    if (run.HasConvolutionSources) state.MaxTimeStep = std::min(state.MaxTimeStep, state.ConvolutionStep);
    run.PointSpacing = run.TimeRange / (run.PointCount - 1);
    // The step the time loop will really take: a fast source limits it as much
    // as the maximum time step does, and such a run would otherwise start
    // unasked.
    const double loopStep = std::min(state.MaxTimeStep, tr_SourceStepLimit(state));
    if (tmax / loopStep >= kTimeStepsWarning && !run.OperatingPointOnly && state.Policy.timeRangeWarning) {
        if (!host.Confirm(kMsgManyTimeSteps, tmax / loopStep)) return kResultStopped;
    }

    if (gDeviceEvents.Installed()) {
        if (int result = gDeviceEvents.Get().RunStarting(state, run)) return tr_Finish(state, host, result);
    }
    if (state.Digital) {
        if (int result = state.Digital->RunStarting(state, run)) return tr_Finish(state, host, result);
    }
    if (int result = InitializeDeviceStates(state, run)) return tr_Finish(state, host, result);
    run.RetryPhase = 0;
    run.RelaxLevel = 0;
    run.RetryFromPresentState = 0;
    bool dcReleased = false;

    int result = kOk;
    // The matrix is ordered anew once per run: a second failure that asks for
    // it would only fail again.
    bool reordered = false;
    for (bool restart = true; restart;) {
        restart = false;
        // Run start, also where a failed run begins again.
        state.OperatingPointActive = run.OperatingPointRequested;
        if (state.StateCount == 0 && !tr_KeepsTimePoints(state))
            state.MaxTimeStep = std::min(state.MaxTimeStep, run.PointSpacing);
        state.MaxTimeStep = std::min(state.MaxTimeStep, tr_SourceStepLimit(state));
        run.MinTimeStep = 1e-18 * state.MaxTimeStep;
        state.Time = run.Tmin;
        // A retrieved run lands on the points the file holds: it sets up no breakpoints.
        if (!RetrievingPoints(state) && (result = SetupTransientBreakpoints(state, run, host))) break;
        run.TimeLoopAbort = 0;
        state.RunStopRequest = 0;
        state.Formula.TimeStep = std::min(state.Formula.TimeStep, state.MaxTimeStep);
        tr_SetAllSteps(state.Formula, state.MaxTimeStep);
        state.IterationLimitReached = 0;
        state.Formula.IntegrationOrder = 1;
        state.AnalysisPhase = kPhaseDc;
        state.LoadAnalysis = kLoadTransient;
        state.UseInitialConditions = !state.OperatingPointActive;
        if ((result = InitializeRunState(state, run))) break;
        host.PollRunKeys(state, 6);
        if (RetrievingPoints(state)) {
            // Nothing is solved: no operating point and no matrix.
            result = tr_RetrieveLoop(state, run, host);
            if (result == kOk) WriteRunMessage(kRunMessage, "Transient analysis completed.\n");
            break;
        }
        state.MatrixBuilt = 0;
        if (!state.DcPair.matrix) {
            WriteRunMessage(kRunMessageLog, "Preparing the DC analysis matrix.\n");
            if ((result = BuildAnalysisMatrix(state, &host, false, state.DcPair))) break;
        } else if ((result = TakeMatrixPairBack(state.DcPair))) {
            break;
        }
        tr_Install(state, state.DcPair);
        state.MatrixBuilt = 1;
        state.OperatingPointActive = run.OperatingPointRequested;

        WriteRunMessage(kRunMessage, "Phase %d: Operating point\n", run.RetryPhase);
        result = SolveTransient(state, run, host);
        if (result == kResultStepTooSmall) {
            host.RunRestarting(state, run);
            restart = true;
            continue;
        }
        if (tr_Failed(result)) {
            // A matrix ordered for the failed point is ordered anew once.
            if (!dcReleased) {
                FreeMatrixPair(state, state.DcPair);
                dcReleased = true;
            }
            if (state.Policy.convergenceAssist && run.RetryPhase >= 1 && run.RetryPhase <= 2) {
                run.RetryFromPresentState = run.RetryPhase <= 1;
                host.RunRestarting(state, run);
                restart = true;
                continue;
            }
            if ((result = InitializeRunState(state, run))) break;
            WriteRunMessage(kRunMessage,
                            "Phase %d: Operating point failed. Trying transient analysis with zero initial "
                            "conditions.\n",
                            run.RetryPhase);
            result = kOk;
        } else if (result) {
            tr_RestoreOptions(state, saved);
            run.RelaxLevel = 0;
            break;
        }
        if (run.OperatingPointOnly) {
            WriteRunMessage(kRunMessage, "Transient analysis completed.\n");
            break;
        }

        // The time loop.
        state.OperatingPointActive = 0;
        state.AnalysisPhase = kPhaseTransient;
        state.MatrixBuilt = 0;
        // The operating point's matrix waits for a restart or the next run
        // with its order and index alone: its elements, values and factors,
        // and its entries' pointers, would stand through the time loop
        // beside the transient matrix's own.
        SetMatrixPairAside(state, state.DcPair);
        if (!state.TransientPair.matrix) {
            WriteRunMessage(kRunMessageLog, "Preparing the transient analysis matrix.\n");
            if ((result = BuildAnalysisMatrix(state, &host, false, state.TransientPair))) break;
        }
        tr_Install(state, state.TransientPair);
        state.MatrixBuilt = 1;
        host.ShowStatus("Running Transient Analysis.");
        run.MatrixReorderRequest = 0;
        WriteRunMessage(kRunMessage, "Starting transient analysis.\n");
        result = SolveTransient(state, run, host);
        if (result == kOk) {
            WriteRunMessage(kRunMessage, "Transient analysis completed.\n");
        } else if (result == kResultStepTooSmall) {
            WriteRunMessage(kRunMessage, "Transient analysis failed at T=%g. Restarting at T=0.\n", state.Time);
            host.RunRestarting(state, run);
            restart = true;
        } else if (!reordered && run.MatrixReorderRequest && state.TransientPair.matrix) {
            // Begins again from the run's start, as every restart does: the
            // time, the breakpoints and the states are those of T=0 again.
            reordered = true;
            state.TransientPair.matrix->NeedsOrdering = 1;
            WriteRunMessage(kRunMessage,
                            "Transient analysis failed at T=%g. Reordering AC matrix and restarting at T=0.\n",
                            state.Time);
            host.RunRestarting(state, run);
            restart = true;
        } else if (result == kResultSingular) {
            host.ReportRunError(kResultSingular, state.Time);
            result = kResultShown;
        }
    }
    // A time loop that came back without an error and without a stop, short
    // of its end, is a run that failed: its points do not cover the range asked for.
    if (result == kOk && !run.OperatingPointOnly && state.LastRunKey != 27 && !state.StopRequested &&
        run.Tmax - state.Time > 1e-6 * run.TimeRange) {
        host.ReportRunError(kMsgEndedEarly, state.Time);
        result = kResultShown;
    }
    if (result == kOk || result == kResultStopped) ++run.RunCount;
    return tr_Finish(state, host, result);
}
