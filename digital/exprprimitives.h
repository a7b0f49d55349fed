// The primitives whose logic and delays are written in the digital
// expression language: LOGICEXP (outputs from assignments in its LOGIC
// text, with its UGATE model's delays) and PINDLY (each output follows its
// path input after the delay its PINDLY or TRISTATE clause chooses, with
// BOOLEAN temporaries and the timing checks of CONSTRAINT).
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "digital/constraint.h"
#include "digital/kernel.h"
#include "digital/logicexpr.h"

namespace digital {

struct LogicAssignment {
    LogicProgram expression;
    int target = 0;
};

class LogicExpRecord final : public PrimitiveRecord {
public:
    VariableList variables;
    int inputs = 0;
    std::vector<LogicAssignment> assignments;
    std::vector<uint8_t> values;

    std::unique_ptr<PrimitiveRecord> Clone() const override { return std::make_unique<LogicExpRecord>(*this); }
    void Reset() override { values.assign(static_cast<size_t>(variables.Size()), kUnknown); }
};

// The record's variables from its pins: the first `inputs` inputs, the
// others outputs. 0, or 15055 with `error` set (a pin name that is no name).
int ParseLogicExpPins(const std::vector<std::string>& pinNames, int inputs, LogicExpRecord& record,
                      ConstraintError& error);

// The assignments of a LOGIC text ("LOGIC:" then name = {expression} ...)
// over the record's variables (its pins, inputs first). 0, or 15055 with
// `error` set.
int ParseLogicExpText(const std::string& text, LogicExpRecord& record, ConstraintError& error);

class PinDelayRecord final : public PrimitiveRecord {
public:
    ClauseSyntax syntax;  // paths, enables, inputs
    std::vector<std::string> pinNames;
    std::vector<ConstraintClause> clauses;
    ExpressionState state;
    // Per output: the state, the strengths and the delay triple (ticks) of
    // its last evaluation.
    std::vector<State> outputStates;
    std::vector<uint8_t> outputLow, outputHigh;
    std::vector<std::array<int32_t, 3>> delays;

    std::unique_ptr<PrimitiveRecord> Clone() const override { return std::make_unique<PinDelayRecord>(*this); }
    void Reset() override;
    void Accept() override { state.Accept(); }
    void SetUpTiming(double tick, const DigitalOptions& options) override {
        for (ConstraintClause& c : clauses) ConvertProgramTimes(c.expression, tick, options);
    }
};

// A PINDLY text over pins with these names: `paths` inputs, `enables`
// enable inputs (from `firstEnable`, -1 right after the paths) and the
// reference inputs, then `paths` outputs.
int ParsePinDelayText(const std::string& text, const std::vector<std::string>& pinNames, int paths, int enables,
                      PinDelayRecord& record, ConstraintError& error, int firstEnable = -1);

const PrimitiveFamily& LogicExpFamily();
const PrimitiveFamily& PinDelayFamily();

void RegisterExpressionPrimitiveMessages();

}  // namespace digital
