/*
 * Parses and simulates two primitives: one computes its outputs from assignments in a LOGIC: text,
 * the other copies path inputs to outputs with delays and enables taken from clauses. The parsers
 * fill a device's record, which then carries all state between calls, as the family objects hold
 * none. In both families Evaluate does the whole device's work at output index 0 and serves the
 * other outputs from the record, so index 0 has to be evaluated first. Schedule for a pin delay
 * then uses the delays that evaluation stored.
 */
#include "digital/exprprimitives.h"

#include <cctype>
#include <cstring>

#include "core/messages.h"
#include "core/result.h"
#include "digital/families.h"

namespace digital {

namespace {

constexpr int kEpNoLogic = 13221;
constexpr int kEpAssignInput = 13222;
constexpr int kEpExpecting = 13225;
constexpr int kEpIllegalVariable = 13226;
constexpr int kEpIllegalTemporary = 13243;

int ep_Fail(ConstraintError& error, int id, std::string a = {}, std::string b = {}, std::string c = {}) {
    error = {id, std::move(a), std::move(b), std::move(c)};
    return kResultShown;
}

// The pins as variables: the first `inputs` inputs, the others outputs.
int ep_PinVariables(const std::vector<std::string>& pins, int inputs, VariableList& out, ConstraintError& error) {
    // Variables are added in pin order, so a variable's index equals its pin index; the evaluation
    // code relies on this to address inputs and outputs directly.
    out = {};
    for (size_t k = 0; k < pins.size(); ++k) {
        if (!IsPrimitiveName(pins[k])) return ep_Fail(error, kEpIllegalVariable, pins[k]);
        out.names.push_back(pins[k]);
        out.kinds.push_back(static_cast<int>(k) < inputs ? kVarInput : kVarOutput);
    }
    return 0;
}

class LogicExpPrimitiveFamily final : public PrimitiveFamily {
public:
    const char* Name() const override { return "logic expression"; }
    int ModelType() const override { return kModelUgate; }

    State Evaluate(Kernel& kernel, int d, int index, int, uint32_t, int&, uint8_t& low,
                   uint8_t& high) const override {
        Device& dev = kernel.device(d);
        low = dev.defLow;
        high = dev.defHigh;
        auto* r = static_cast<LogicExpRecord*>(dev.record.get());
        if (!r) return kStrongUnknown;
        // The indexes used below come from the variable list, so the value array has to match its
        // size before anything is written.
        if (r->values.size() != static_cast<size_t>(r->variables.Size())) r->Reset();
        if (index == 0) {
            for (int i = 0; i < r->inputs && static_cast<size_t>(i) < dev.inputs.size(); ++i) {
                const int node = dev.inputs[static_cast<size_t>(i)];
                // A missing node (0 or below) is given strength 0, so the next line stores it as
                // Z, just like a node that nothing drives.
                const State s = node > 0 ? kernel.Current(node) : MakeState(kUnknown, 0);
                r->values[static_cast<size_t>(i)] = static_cast<uint8_t>(StrengthOf(s) == 0 ? kHighZ : LevelOf(s));
            }
            // Assignments run in text order on one shared array, so a later expression sees the
            // temporaries and outputs set by earlier ones.
            for (const LogicAssignment& a : r->assignments)
                r->values[static_cast<size_t>(a.target)] = static_cast<uint8_t>(EvaluateLogic(a.expression, r->values.data()));
        }
        // Outputs follow the inputs in the variable list: with 3 inputs, output index 1 reads
        // values[4].
        const size_t v = static_cast<size_t>(r->inputs + index);
        const int level = v < r->values.size() ? r->values[v] : int{kUnknown};
        return MakeState(level, FinalLevel(level) == kLow ? low : high);
    }

    void Schedule(Kernel& kernel, int d, int o, State state, int, uint32_t now, uint8_t low,
                  uint8_t high) const override {
        ScheduleGateOutput(kernel, d, o, state, now, low, high);
    }
};

class PinDelayPrimitiveFamily final : public PrimitiveFamily {
public:
    const char* Name() const override { return "pin delay"; }
    int ModelType() const override { return kModelNone; }

    State Evaluate(Kernel& kernel, int d, int index, int changed, uint32_t now, int&, uint8_t& low,
                   uint8_t& high) const override {
        Device& dev = kernel.device(d);
        auto* r = static_cast<PinDelayRecord*>(dev.record.get());
        if (!r || static_cast<size_t>(index) >= r->outputStates.size()) return kStrongUnknown;
        // Index 0 refreshes the states, strengths and delays of all outputs; higher indexes only
        // read back what that pass stored.
        if (index == 0) EvaluateAll(kernel, d, *r, changed, now);
        low = r->outputLow[static_cast<size_t>(index)];
        high = r->outputHigh[static_cast<size_t>(index)];
        return r->outputStates[static_cast<size_t>(index)];
    }

    void Schedule(Kernel& kernel, int d, int o, State state, int, uint32_t now, uint8_t low,
                  uint8_t high) const override {
        const Device& dev = kernel.device(d);
        auto* r = static_cast<PinDelayRecord*>(dev.record.get());
        if (!r) return;
        // `o` is a node, while the delays are stored by output position, so the position is looked
        // up first.
        size_t i = 0;
        while (i < dev.outputs.size() && dev.outputs[i] != o) ++i;
        if (i >= r->delays.size()) return;
        // With delays {5, 10, 20}, selection 2 schedules the event at now + 10. Negative delays
        // count as 0.
        const std::array<int32_t, 3> t = r->delays[i];
        auto ticks = [](int32_t v) { return v > 0 ? static_cast<uint32_t>(v) : 0u; };
        const int selection = dev.delaySelection;
        if (selection >= 1 && selection <= 3) {
            kernel.SetDeviceError(kernel.ScheduleDigitalEvent(now + ticks(t[static_cast<size_t>(selection - 1)]), low,
                                                              high, o, d, state));
        } else if (selection == 4) {
            // Worst case uses only the outer two delays: t[0] for k = 0 and t[2] otherwise.
            ScheduleWorstCase(kernel, d, o, state, now, low, high,
                              [&](int, int, int k) { return ticks(k == 0 ? t[0] : t[2]); });
        }
    }

private:
    static void EvaluateAll(Kernel& kernel, int d, PinDelayRecord& r, int changed, uint32_t now) {
        const Device& dev = kernel.device(d);
        ExpressionState& s = r.state;
        // The snapshot comes before the clause loop because the enables, conditions and delay
        // expressions all read the values it takes.
        s.Snapshot(kernel, dev, now);
        TimingCheckPort* port = kernel.TimingChecks();
        // Violations are checked only at accepted transient time points with scheduling enabled,
        // so a trial time point or the DC solution reports nothing. The port may be null and is
        // tested first.
        const bool mayReport = port && kernel.TimePointAccepted() && !kernel.DcMode() && kernel.SchedulingEnabled() &&
                               port->WarningAllowed(kernel);
        for (ConstraintClause& c : r.clauses) {
            // A clause is dropped once its count exceeds the limit: with a limit of 20 it still
            // runs at 20 violations and stops at 21.
            if (ClauseOverLimit(c, kernel.options())) continue;
            const EvaluationContext context = s.Context(now);
            switch (c.kind) {
            case kClauseBoolean:
                // The result goes into the shared values, where clauses further down the text can
                // use it; the order of the clauses therefore matters.
                if (c.target >= 0 && static_cast<size_t>(c.target) < s.values.size())
                    s.values[static_cast<size_t>(c.target)] = EvaluateCondition(c.expression, context) ? kHigh : kLow;
                break;
            case kClauseSetupHold:
            case kClauseWidth:
            case kClauseFreq:
            case kClauseGeneral:
                if (mayReport) CheckClause(kernel, *port, d, r.pinNames, c, changed, now, EvaluateCondition(c.expression, context));
                break;
            case kClausePinDelay:
            case kClauseTristate: {
                // Without an enable input the outputs are always enabled. Otherwise the level must
                // equal the active one exactly, so an X or Z enable disables them.
                bool enabled = true;
                if (c.enable >= 0 && static_cast<size_t>(c.enable) < s.values.size())
                    enabled = s.values[static_cast<size_t>(c.enable)] == (c.enablePolarity == 2 ? kLow : kHigh);
                for (int o : c.outputs) {
                    if (o < 0 || static_cast<size_t>(o) >= r.outputStates.size() || static_cast<size_t>(o) >= dev.inputs.size())
                        continue;
                    // Disabling sets both strengths to 0, so the output stops driving whatever the
                    // level of its path.
                    const uint8_t lo = enabled ? dev.defLow : 0, hi = enabled ? dev.defHigh : 0;
                    // Path inputs come first among the pins, so output o takes its level from
                    // input o.
                    const int path = dev.inputs[static_cast<size_t>(o)];
                    const int level = path > 0 ? kernel.CurrentLevel(path) : kUnknown;
                    const State state = MakeState(level, FinalLevel(level) == kLow ? lo : hi);
                    // While scheduling is disabled the record keeps its last states, and Evaluate
                    // returns those.
                    if (kernel.SchedulingEnabled()) {
                        r.outputStates[static_cast<size_t>(o)] = state;
                        r.outputLow[static_cast<size_t>(o)] = lo;
                        r.outputHigh[static_cast<size_t>(o)] = hi;
                    }
                    if (kernel.DcMode()) continue;
                    // Each output gets its own copy of the context, since the delay expression
                    // depends on that output's change from the state it drives now to the new one.
                    EvaluationContext timed = context;
                    timed.oldState = kernel.OutputDrivenState(d, dev.outputs[static_cast<size_t>(o)]);
                    timed.newState = state;
                    timed.tristate = c.kind == kClauseTristate;
                    int32_t t[3] = {0, 0, 0};
                    EvaluateDelay(c.expression, timed, t);
                    r.delays[static_cast<size_t>(o)] = {t[0], t[1], t[2]};
                }
                break;
            }
            default: break;
            }
        }
    }
};

const MessageRow kExpressionPrimitiveMessageRows[] = {
    {kEpNoLogic, "%EMust specify LOGIC:."},
    {kEpIllegalVariable, "%EIllegal variable '%s'."},
    {kEpIllegalTemporary, "%EIllegal <temporary value> in LOGICEXP."},
};

}  // namespace

// `record.variables` must already hold the pins, as ParseLogicExpPins leaves them. With inputs A,
// B and output Y, "LOGIC: T = {A & B} Y = {T}" makes T variable 3 and yields two assignments, to
// targets 3 and 2. A text with nothing after LOGIC: is accepted.
int ParseLogicExpText(const std::string& text, LogicExpRecord& record, ConstraintError& error) {
    error = {};
    record.assignments.clear();
    size_t p = 0;
    auto blanks = [&] {
        while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p]))) ++p;
    };
    blanks();
    if (text.compare(p, 6, "LOGIC:") != 0) return ep_Fail(error, kEpNoLogic);
    p += 6;
    for (;;) {
        blanks();
        if (p >= text.size()) break;
        const size_t start = p;
        while (p < text.size() && IsPrimitiveNameChar(text[p])) ++p;
        const std::string target = text.substr(start, p - start);
        if (target.empty()) return ep_Fail(error, kEpIllegalTemporary, text.substr(start, 1));
        blanks();
        if (p >= text.size() || text[p] != '=')
            return ep_Fail(error, kEpExpecting, "=", p < text.size() ? text.substr(p, 1) : "Nothing", target);
        ++p;
        blanks();
        if (p >= text.size() || text[p] != '{')
            return ep_Fail(error, kEpExpecting, "{", p < text.size() ? text.substr(p, 1) : "Nothing", target);
        // The first closing brace ends the expression, so braces cannot nest.
        const size_t close = text.find('}', p);
        if (close == std::string::npos) return ep_Fail(error, kEpExpecting, "}", "Nothing", target);
        LogicAssignment a;
        ExpressionError e;
        if (CompileLogicExpression(text.substr(p + 1, close - p - 1), record.variables, ExpressionMode::kLogic,
                                   a.expression, e))
            return ep_Fail(error, e.id, e.argument, e.text);
        p = close + 1;
        // The target is looked up only after its expression has been compiled. Inputs are refused
        // because an assignment would overwrite the pin level that later expressions read; an
        // unknown name becomes a temporary.
        const int found = record.variables.Find(target);
        if (found >= 0 && record.variables.kinds[static_cast<size_t>(found)] == kVarInput)
            return ep_Fail(error, kEpAssignInput, target);
        a.target = record.variables.FindOrAdd(target, kVarTemporary);
        record.assignments.push_back(std::move(a));
    }
    // Comes last because the loop may have added temporaries to the variable list.
    record.Reset();
    return 0;
}

void PinDelayRecord::Reset() {
    state.Reset();
    // There is one output per path, so every per-output array has `paths` entries. Outputs are
    // strong unknown with zero delay until the first evaluation.
    const size_t n = static_cast<size_t>(syntax.paths);
    outputStates.assign(n, kStrongUnknown);
    outputLow.assign(n, 0);
    outputHigh.assign(n, 0);
    delays.assign(n, {0, 0, 0});
    for (ConstraintClause& c : clauses) c.ResetChecks();
}

int ParsePinDelayText(const std::string& text, const std::vector<std::string>& pinNames, int paths, int enables,
                      PinDelayRecord& record, ConstraintError& error, int firstEnable) {
    error = {};
    // The outputs are the last `paths` pins: 2 paths, 1 enable and 1 reference make 6 pins, of
    // which 4 are inputs.
    const int inputs = static_cast<int>(pinNames.size()) - paths;
    record.pinNames = pinNames;
    record.syntax = {true, paths, enables, inputs, firstEnable};
    if (int rc = ep_PinVariables(pinNames, inputs, record.state.variables, error)) return rc;
    if (int rc = ParseClauseText(text, record.syntax, record.state.variables, record.clauses, error)) return rc;
    // Start follows the clause parse, since BOOLEAN clauses may have extended the variables.
    record.state.Start(inputs);
    record.Reset();
    return 0;
}

int ParseLogicExpPins(const std::vector<std::string>& pinNames, int inputs, LogicExpRecord& record,
                      ConstraintError& error) {
    // Call this before ParseLogicExpText: it replaces the variable list, and Evaluate uses
    // `inputs` as the offset of the first output.
    record.inputs = inputs;
    return ep_PinVariables(pinNames, inputs, record.variables, error);
}

const PrimitiveFamily& LogicExpFamily() {
    // One constant instance, built on the first call, serves all devices; what differs between
    // devices lives in their records.
    static const LogicExpPrimitiveFamily family;
    return family;
}

const PrimitiveFamily& PinDelayFamily() {
    static const PinDelayPrimitiveFamily family;
    return family;
}

void RegisterExpressionPrimitiveMessages() {
    RegisterMessages(kExpressionPrimitiveMessageRows,
                     static_cast<int>(sizeof kExpressionPrimitiveMessageRows / sizeof kExpressionPrimitiveMessageRows[0]));
}

}  // namespace digital
