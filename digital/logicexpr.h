// The digital expression language of LOGICEXP, PINDLY and CONSTRAINT texts:
// the braced expressions compiled over a primitive's variables (its pins and
// temporaries) into postfix programs, and their evaluation as logic levels,
// conditions or pin-to-pin delays.
//
// Operators, loosest first: | (or), ^ (exclusive or), & (and), == and !=
// (conditions only), ~ (not). Operands: variables, the level constants '0 '1
// 'R 'F 'X 'Z, TRUE and FALSE, numbers, parentheses, and in conditions and
// delays the transition tests TRN_LH ... TRN_$Z, CHANGED(x,t),
// CHANGED_LH(x,t), CHANGED_HL(x,t), DELAY(min,typ,max) and
// CASE(c1,d1,...,default).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "digital/levels.h"
#include "digital/timing.h"

namespace digital {

enum VariableKind : int { kVarInput = 1, kVarOutput = 2, kVarTemporary = 8 };

// A primitive's names: its pins in pin order, then the temporaries its text
// assigns. Names compare without regard to case.
struct VariableList {
    std::vector<std::string> names;
    std::vector<int> kinds;

    int Size() const { return static_cast<int>(names.size()); }
    // An output or temporary of the name at once, else the last input of
    // that name; -1 when none.
    int Find(const std::string& name) const;
    // Find, else the name appended with `kind`.
    int FindOrAdd(const std::string& name, int kind);
};

// The characters a variable name is made of.
bool IsPrimitiveNameChar(char c);
bool IsPrimitiveName(const std::string& name);

enum class ExpressionMode { kLogic, kCondition, kDelay };

struct LogicOp {
    int code = 0;
    int32_t value = 0;              // level, number, variable index, a transition's start
    int32_t aux = 0;                // a transition's end, the change a CHANGED test asks for
    double seconds[3] = {0, 0, 0};  // DELAY's triple (negative: not given), CHANGED's window
    int32_t ticks[3] = {0, 0, 0};   // the same in ticks of the run
};

struct LogicProgram {
    std::vector<LogicOp> ops;
    bool Empty() const { return ops.empty(); }
};

struct ExpressionError {
    int id = 0;  // a message id of the expression language
    std::string argument, text;
};

// Compiles `text` (the part between the braces). 0, or 15055 with `error`
// set to the expression language's message and its arguments.
int CompileLogicExpression(const std::string& text, const VariableList& variables, ExpressionMode mode,
                           LogicProgram& program, ExpressionError& error);

// The run-time history of one input: its state at the last accepted time
// point with the last change before it, and its state now.
// The change kind of an input that did not change (InputChangeKind).
constexpr int kNoInputChange = 4;
struct InputEntry {
    uint32_t acceptedTick = 0;  // the last change up to the accepted point
    State acceptedState = kStrongUnknown;
    int acceptedKind = kNoInputChange;
    uint32_t currentTick = 0;  // when the state now was reached
    State currentState = kStrongUnknown;
    int currentKind = kNoInputChange;  // the change since the accepted point
    bool started = false;

    void Update(State state, uint32_t now);
    void Accept();
};

// 1 rising, 2 falling, 3 to Z or ?, 4 no change; by levels.
int InputChangeKind(State accepted, State current);

struct EvaluationContext {
    const uint8_t* values = nullptr;          // one level per variable
    const InputEntry* entries = nullptr;      // one per input
    size_t entryCount = 0;
    uint32_t now = 0;
    State oldState = kStrongUnknown, newState = kStrongUnknown;  // the transition being timed
    bool tristate = false;                    // strength 0 counts as Z
};

// The level of a logic expression.
int EvaluateLogic(const LogicProgram& program, const uint8_t* values);
// True when a condition holds; an empty program holds.
bool EvaluateCondition(const LogicProgram& program, const EvaluationContext& context);
// The delay triple (ticks) a delay expression chooses; false when it names none.
bool EvaluateDelay(const LogicProgram& program, const EvaluationContext& context, int32_t out[3]);

// Converts the DELAY triples and CHANGED windows to ticks of `tick` seconds.
void ConvertProgramTimes(LogicProgram& program, double tick, const DigitalOptions& options);

}  // namespace digital
