// CONSTRAINT primitives: the clauses of their CONSTRAINT text (SETUP_HOLD,
// WIDTH, FREQ and GENERAL) and the checks that write a "Digital Warning"
// into the numeric output when a clause is violated. A CONSTRAINT device
// reads all its pins and drives nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "digital/kernel.h"
#include "digital/logicexpr.h"

namespace digital {

constexpr int kTypeConstraintPrimitive = 122;

enum ClauseKind : int {
    kClauseBoolean = 1,
    kClauseSetupHold = 2,
    kClauseWidth = 3,
    kClauseFreq = 4,
    kClauseGeneral = 5,
    kClausePinDelay = 6,
    kClauseTristate = 7,
};

struct ConstraintClause {
    int kind = 0;
    // Inputs by pin index; -1 none.
    int node = -1, clock = -1;
    int clockEdge = 1;  // 1 LH, 0 HL
    std::vector<int> data;
    double setup = 0, setupLo = 0, setupHi = 0, hold = 0, holdLo = 0, holdHi = 0;
    double release = 0, releaseLh = 0, releaseHl = 0;  // read, checked by nothing
    double minHi = 0, minLo = 0;
    double minFreq = 0, maxFreq = 0;
    std::string message;
    int errorLimit = -1;  // -1: DIGERRDEFAULT; 0: no limit
    // The WHEN condition of a check, the expression of a BOOLEAN clause, or
    // the delay expression of a PINDLY or TRISTATE clause.
    LogicProgram expression;
    int target = -1;           // BOOLEAN: the variable assigned
    std::vector<int> outputs;  // PINDLY, TRISTATE: output indexes (0 the first output)
    int enablePolarity = 0;    // TRISTATE: 1 HI, 2 LO
    int enable = -1;           // TRISTATE: the enable input

    // What the checks track during a transient case.
    int violationCount = 0;
    int clockLevel = -1;
    uint32_t clockChangeTime = 0;
    struct DataTrack {
        int level = -1;
        uint32_t lastChange = 0, previousChange = 0;
    };
    std::vector<DataTrack> tracks;
    uint32_t riseTime = 0, fallTime = 0, highTime = 0, lowTime = 0;
    bool maxFrequencyArmed = true, minFrequencyArmed = true;

    void ResetChecks();
};

struct ConstraintError {
    int id = 0;
    std::string argument, second, third;
};

// The clauses of a CONSTRAINT text over pins with these names (compared
// without case), all inputs. 0, or 15055 with `error` set.
int ParseConstraintText(const std::string& text, const std::vector<std::string>& pinNames,
                        std::vector<ConstraintClause>& clauses, ConstraintError& error);

// How a clause text is read: a CONSTRAINT's (all pins inputs) or a PINDLY's
// (paths, enables and references as inputs, then the outputs).
struct ClauseSyntax {
    bool pinDelay = false;
    int paths = 0, enables = 0;
    int inputs = 0;        // pins before the outputs
    int firstEnable = -1;  // the first enable pin; -1: right after the paths
};

// The clauses of a CONSTRAINT or PINDLY text over `variables` (the pins
// first; BOOLEAN clauses add their temporaries). 0, or 15055 with `error` set.
int ParseClauseText(const std::string& text, const ClauseSyntax& syntax, VariableList& variables,
                    std::vector<ConstraintClause>& clauses, ConstraintError& error);

// The variables' values and the inputs' histories of a CONSTRAINT or PINDLY
// device, as its expressions read them.
struct ExpressionState {
    VariableList variables;
    int inputs = 0;
    std::vector<uint8_t> values;
    std::vector<InputEntry> entries;

    void Start(int inputCount);
    // Takes the inputs' levels (Z where the strength is 0) and states.
    void Snapshot(const Kernel& kernel, const Device& dev, uint32_t now);
    EvaluationContext Context(uint32_t now) const;
    void Accept() {
        for (InputEntry& e : entries) e.Accept();
    }
    void Reset();
};

// A device's clauses with its pins' names, as the family checks them.
class ConstraintRecord final : public PrimitiveRecord {
public:
    std::vector<std::string> pinNames;
    std::vector<ConstraintClause> clauses;
    ExpressionState state;
    std::unique_ptr<PrimitiveRecord> Clone() const override { return std::make_unique<ConstraintRecord>(*this); }
    void Reset() override {
        for (ConstraintClause& c : clauses) c.ResetChecks();
        state.Reset();
    }
    void Accept() override { state.Accept(); }
    void SetUpTiming(double tick, const DigitalOptions& options) override {
        for (ConstraintClause& c : clauses) ConvertProgramTimes(c.expression, tick, options);
    }
};

// One SETUP_HOLD, WIDTH, FREQ or GENERAL check of a clause of device `d`
// whose node `changed` changed; `when` is its WHEN condition now.
void CheckClause(Kernel& kernel, TimingCheckPort& port, int d, const std::vector<std::string>& pinNames,
                 ConstraintClause& clause, int changed, uint32_t now, bool when);

// A clause's error limit with DIGERRDEFAULT for none; 0 is no limit.
inline bool ClauseOverLimit(const ConstraintClause& c, const DigitalOptions& options) {
    const int limit = c.errorLimit < 0 ? options.errDefault : c.errorLimit;
    return limit > 0 && c.violationCount > limit;
}

const PrimitiveFamily& ConstraintFamily();

void RegisterConstraintMessages();

}  // namespace digital
