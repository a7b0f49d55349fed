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

namespace digital {

constexpr int kTypeConstraintPrimitive = 122;

enum ClauseKind : int { kClauseBoolean = 1, kClauseSetupHold = 2, kClauseWidth = 3, kClauseFreq = 4, kClauseGeneral = 5 };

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
// without case). 0, or 15055 with `error` set.
int ParseConstraintText(const std::string& text, const std::vector<std::string>& pinNames,
                        std::vector<ConstraintClause>& clauses, ConstraintError& error);

// A device's clauses with its pins' names, as the family checks them.
class ConstraintRecord final : public PrimitiveRecord {
public:
    std::vector<std::string> pinNames;
    std::vector<ConstraintClause> clauses;
    std::unique_ptr<PrimitiveRecord> Clone() const override { return std::make_unique<ConstraintRecord>(*this); }
    void Reset() override {
        for (ConstraintClause& c : clauses) c.ResetChecks();
    }
};

const PrimitiveFamily& ConstraintFamily();

void RegisterConstraintMessages();

}  // namespace digital
