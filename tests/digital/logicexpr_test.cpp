// The digital expression language and the texts of LOGICEXP and PINDLY.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/result.h"
#include "digital/exprprimitives.h"
#include "digital/logicexpr.h"

using namespace digital;

namespace {

// Inputs A B C, output Y.
VariableList Pins() {
    // Names and kinds run in parallel, and the same index picks a variable's slot in the value
    // arrays handed to evaluation: A, B, C are 0 to 2 and Y is 3. Reordering these lists changes
    // what the arrays in the tests below mean.
    VariableList v;
    v.names = {"A", "B", "C", "Y"};
    v.kinds = {kVarInput, kVarInput, kVarInput, kVarOutput};
    return v;
}

// Compiles the text as a logic assignment and evaluates it at once. The check is an EXPECT because
// gtest's fatal ASSERT macros need a function that returns void; after a refused text the failure
// is recorded and evaluation still follows.
int LevelOfText(const char* text, uint8_t a, uint8_t b, uint8_t c) {
    LogicProgram program;
    ExpressionError error;
    EXPECT_EQ(0, CompileLogicExpression(text, Pins(), ExpressionMode::kLogic, program, error))
        << text << " " << error.id << " " << error.argument;
    // The fourth slot belongs to the output Y. It is filled with the unknown level, and no text
    // passed to this helper reads it.
    const uint8_t values[4] = {a, b, c, kUnknown};
    return EvaluateLogic(program, values);
}

}  // namespace

// The rows that mix two of & ^ | use levels for which the wrong grouping gives the other result.
// "A | B & C" with 1, 0, 0 is 1 | (0 & 0) = 1, while (1 | 0) & 0 would be 0; "A | B ^ C" with
// three 1s is 1 | (1 ^ 1) = 1, while (1 | 1) ^ 1 would be 0.
TEST(LogicExpressions, OperatorsAndPrecedence) {
    const struct {
        const char* text;
        uint8_t a, b, c;
        int expected;
    } cases[] = {
        {"A & B", kHigh, kLow, kLow, kLow},
        {"a&b", kHigh, kHigh, kLow, kHigh},  // names without case
        {"A | B & C", kHigh, kLow, kLow, kHigh},  // & binds tighter than |
        {"(A | B) & C", kHigh, kLow, kLow, kLow},
        {"A ^ B & C", kHigh, kHigh, kLow, kHigh},  // & binds tighter than ^
        {"A | B ^ C", kHigh, kHigh, kHigh, kHigh},  // ^ binds tighter than |
        {"~A & B", kHigh, kHigh, kLow, kLow},       // ~ binds tightest
        {"~(A & B)", kHigh, kHigh, kLow, kLow},
        {"~~A", kRise, kLow, kLow, kRise},
        {"A & 'X", kHigh, kLow, kLow, kUnknown},
        {"A & 'X", kLow, kLow, kLow, kLow},  // 0 decides whatever the other is
        {"~'X", kLow, kLow, kLow, kUnknown},
        {"A | 'Z", kLow, kLow, kLow, kUnknown},
        {"A & 1", kHigh, kLow, kLow, kHigh},  // the numbers 0 and 1 are levels
        {"A | 0", kLow, kLow, kLow, kLow},
        {"TRUE ^ A", kHigh, kLow, kLow, kLow},
        {"A & B", kRise, kFall, kLow, kRise},
        {"A ^ B", kLow, kRise, kLow, kRise},
        {"'1 & 'r", kLow, kLow, kLow, kRise},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, LevelOfText(c.text, c.a, c.b, c.c)) << c.text;
}

// The mode decides which names exist. DELAY is an unknown name in a condition (10402), but in a
// delay expression it is known and its members are counted: two give 10419 and four give 10420.
TEST(LogicExpressions, MalformedTextsNameTheirFault) {
    const struct {
        const char* text;
        ExpressionMode mode;
        int id;
        // What the error quotes depends on the fault. For 10407 it is the rest of the text from
        // the token that does not fit, so "A B" leaves "B" and "A == B" leaves "== B"; for 10403,
        // 10405 and 10406 it is the whole text.
        const char* argument;
    } cases[] = {
        {"", ExpressionMode::kLogic, 10410, ""},
        {"A &", ExpressionMode::kLogic, 10403, "A &"},
        {"A B", ExpressionMode::kLogic, 10407, "B"},
        {"(A & B", ExpressionMode::kLogic, 10406, "(A & B"},
        {"A)", ExpressionMode::kLogic, 10405, "A)"},
        {"A == B", ExpressionMode::kLogic, 10407, "== B"},  // logic levels have no comparison
        {"Q & A", ExpressionMode::kLogic, 10402, "Q"},
        {"A & 2", ExpressionMode::kLogic, 10404, "2"},
        {"'Q", ExpressionMode::kLogic, 10404, "'Q"},
        {"DELAY(1N,2N,3N)", ExpressionMode::kCondition, 10402, "DELAY"},
        {"DELAY(1N,2N)", ExpressionMode::kDelay, 10419, "DELAY"},
        {"DELAY(1N,2N,3N,4N)", ExpressionMode::kDelay, 10420, "DELAY"},
        {"DELAY(A,2N,3N)", ExpressionMode::kDelay, 10418, "DELAY"},
        {"CASE(A, DELAY(1,2,3), CASE(B, DELAY(1,2,3), DELAY(4,5,6)))", ExpressionMode::kDelay, 10423, ""},
        {"CASE(CASE(B, DELAY(1,2,3), DELAY(4,5,6)), DELAY(1,2,3), DELAY(4,5,6))", ExpressionMode::kDelay, 10423, ""},
        {"CASE(A, 3, DELAY(4,5,6))", ExpressionMode::kDelay, 10418, "CASE"},
        {"CHANGED(Y, 0)", ExpressionMode::kCondition, 10402, "Y"},  // outputs have no history
    };
    for (const auto& c : cases) {
        LogicProgram program;
        ExpressionError error;
        EXPECT_EQ(kResultShown, CompileLogicExpression(c.text, Pins(), c.mode, program, error)) << c.text;
        EXPECT_EQ(c.id, error.id) << c.text;
        // The argument is not compared for nested CASEs; the empty string in those two rows is
        // only a filler.
        if (c.id != 10423) {
            EXPECT_EQ(c.argument, error.argument) << c.text;
        }
        // A refused text leaves the program empty. Callers have to go by the result code, since an
        // empty program evaluates as a condition that holds, as the end of
        // ConditionsAndChangeTests shows.
        EXPECT_TRUE(program.Empty()) << c.text;
    }
    // Nesting deeper than the evaluator's limit is refused, not recursed into.
    const std::string deep = std::string(5000, '(') + "A" + std::string(5000, ')');
    LogicProgram program;
    ExpressionError error;
    EXPECT_EQ(kResultShown, CompileLogicExpression(deep, Pins(), ExpressionMode::kLogic, program, error));
    EXPECT_EQ(10409, error.id);
    // A chain of ~ nests without a single parenthesis, so a limit that counted only parentheses
    // would miss it. Only the refusal is checked here, not its id.
    const std::string nots = std::string(5000, '~') + "A";
    EXPECT_EQ(kResultShown, CompileLogicExpression(nots, Pins(), ExpressionMode::kCondition, program, error));
}

TEST(LogicExpressions, TransitionTestsAndCaseChooseTheDelay) {
    const VariableList pins = Pins();
    const uint8_t values[4] = {kHigh, kLow, kLow, kUnknown};
    // Compiles a delay expression, converts its times to ticks and evaluates it for one change of
    // state. The conversion has to come between the other two steps, because the compiled
    // constants are still in seconds. The result lands in out as minimum, typical and maximum.
    auto delayOf = [&](const char* text, State from, State to, bool tristate, int32_t out[3]) {
        LogicProgram program;
        ExpressionError error;
        EXPECT_EQ(0, CompileLogicExpression(text, pins, ExpressionMode::kDelay, program, error)) << text << error.id;
        DigitalOptions options;
        // With a tick of 1e-9 s, 1N is one tick, so DELAY(1N,2N,3N) comes out as 1, 2, 3. The
        // default options supply the factors for members given as -1.
        ConvertProgramTimes(program, 1e-9, options);
        digital::EvaluationContext x;
        x.values = values;
        x.oldState = from;
        x.newState = to;
        x.tristate = tristate;
        return EvaluateDelay(program, x, out);
    };
    // The arms have the typical values 2, 5 and 8 and the default has 11, so the typical value
    // alone tells which arm was taken.
    const char* kTrn = "CASE(TRN_LH, DELAY(1N,2N,3N), TRN_HL, DELAY(4N,5N,6N), TRN_HZ, DELAY(7N,8N,9N), DELAY(10N,11N,12N))";
    const struct {
        State from, to;
        bool tristate;
        int32_t typical;
    } transitions[] = {
        {kStrongLow, kStrongHigh, false, 2},
        {kStrongUnknown, kStrongHigh, false, 2},  // X to 1 counts as a rise
        {kStrongHigh, kStrongUnknown, false, 5},  // 1 to X as a fall
        {kStrongHigh, MakeState(kFall, 63), false, 5},  // a falling state counts as low
        {kStrongHigh, MakeState(kHigh, 0), true, 8},    // strength 0 is Z in a TRISTATE clause
        {kStrongHigh, MakeState(kHigh, 0), false, 11},
        {kStrongHigh, kStrongHigh, false, 11},
    };
    for (const auto& t : transitions) {
        // The preset -1 matches none of the expected delays, so an array that evaluation left
        // untouched fails the checks.
        int32_t out[3] = {-1, -1, -1};
        EXPECT_TRUE(delayOf(kTrn, t.from, t.to, t.tristate, out));
        EXPECT_EQ(t.typical, out[1]) << t.from << " " << t.to;
        // In each arm of kTrn the minimum is one tick below the typical value, which lets one
        // table column check both.
        EXPECT_EQ(t.typical - 1, out[0]);
    }
    // Conditions over the variables choose among the arms.
    int32_t out[3] = {0, 0, 0};
    // B is low, so the first condition fails; A & ~B is high & high, so the second arm gives 5.
    // The states passed in play no part, as no TRN test is used.
    EXPECT_TRUE(delayOf("CASE(B == '1, DELAY(1N,2N,3N), A & ~B, DELAY(4N,5N,6N), DELAY(7N,8N,9N))", kStrongLow,
                        kStrongHigh, false, out));
    EXPECT_EQ(5, out[1]);
    // Missing members are completed by the scale options; a plain DELAY.
    EXPECT_TRUE(delayOf("DELAY(-1, 10N, -1)", kStrongLow, kStrongHigh, false, out));
    // From a typical value of 10 ticks the default factors 0.4 and 1.6 give 4 and 16.
    EXPECT_EQ(4, out[0]);
    EXPECT_EQ(16, out[2]);
}

TEST(LogicExpressions, ConditionsAndChangeTests) {
    const VariableList pins = Pins();
    // Compiles and evaluates a condition at the tick now. Texts without a CHANGED test read no
    // input history, so they may be given a null entries pointer.
    auto holds = [&](const char* text, const uint8_t* values, const InputEntry* entries, uint32_t now) {
        LogicProgram program;
        ExpressionError error;
        EXPECT_EQ(0, CompileLogicExpression(text, pins, ExpressionMode::kCondition, program, error)) << text << error.id;
        DigitalOptions options;
        ConvertProgramTimes(program, 1e-9, options);
        digital::EvaluationContext x;
        x.values = values;
        x.entries = entries;
        // One history entry for each input A, B, C. The output Y has none, in line with the
        // refusal of CHANGED(Y, 0) above.
        x.entryCount = 3;
        x.now = now;
        return EvaluateCondition(program, x);
    };
    const uint8_t values[4] = {kHigh, kLow, kUnknown, kUnknown};
    EXPECT_TRUE(holds("A", values, nullptr, 0));
    EXPECT_FALSE(holds("B", values, nullptr, 0));
    EXPECT_FALSE(holds("C", values, nullptr, 0));  // unknown is not true
    EXPECT_TRUE(holds("~B", values, nullptr, 0));  // ~ of a level is the level's inverse
    EXPECT_TRUE(holds("~5", values, nullptr, 0));  // ~ of a number is its complement, -6
    // The complement of -1 is 0, and the number 0 does not hold.
    EXPECT_FALSE(holds("~-1", values, nullptr, 0));
    EXPECT_TRUE(holds("A == '1 & B != '1", values, nullptr, 0));
    // A single = compares as well, and the number 1 equals the high level.
    EXPECT_TRUE(holds("A=1", values, nullptr, 0));
    // A & B is low, which leaves the result to the unknown C, and an unknown result does not hold.
    EXPECT_FALSE(holds("A & B | C", values, nullptr, 0));

    // A rises at tick 100 and is accepted; B rises at 120, not yet accepted.
    InputEntry entries[3];
    entries[0].Update(kStrongLow, 0);
    entries[0].Update(kStrongHigh, 100);
    entries[0].Accept();
    entries[1].Update(kStrongLow, 0);
    entries[1].Accept();
    entries[1].Update(kStrongHigh, 120);
    // C gets its first state and nothing after it. A first state is no change: CHANGED(C, 1U)
    // fails at tick 120 although its window spans 1000 ticks.
    entries[2].Update(kStrongHigh, 0);
    const struct {
        const char* text;
        // The window is open at its far end. A changed at 100, so with 10N the test holds at 109,
        // 9 ticks later, and fails at 110, exactly 10 ticks later. A window of 0 holds for B,
        // whose change at 120 is still waiting to be accepted, but not for A.
        uint32_t now;
        bool expected;
    } changes[] = {
        {"CHANGED(B, 0)", 120, true},  {"CHANGED(A, 0)", 120, false}, {"CHANGED_LH(B, 0)", 120, true},
        {"CHANGED_HL(B, 0)", 120, false}, {"CHANGED(A, 10N)", 109, true}, {"CHANGED(A, 10N)", 110, false},
        {"CHANGED_LH(A, 30N)", 120, true}, {"CHANGED_HL(A, 30N)", 120, false}, {"CHANGED(C, 1U)", 120, false},
    };
    for (const auto& c : changes) EXPECT_EQ(c.expected, holds(c.text, values, entries, c.now)) << c.text << " " << c.now;
    LogicProgram empty;
    EXPECT_TRUE(EvaluateCondition(empty, digital::EvaluationContext{}));  // no WHEN holds
}

// Each transition test alone, as a condition over the change being timed:
// R counts as high and F as low, an unknown end is the opposite of the known
// one, and in a three-state clause a state of strength 0 is Z at either end.
TEST(LogicExpressions, TransitionTestsReadTheTimedChange) {
    const VariableList pins = Pins();
    // Strength 0 is used with both levels to show that Z comes from the strength and not from the
    // level.
    const State weakHigh = MakeState(kHigh, 0), weakLow = MakeState(kLow, 0);
    const struct {
        // A $ leaves that end of the change open: TRN_L$ and TRN_$H both hold for low to high,
        // while TRN_H$ fails on the end it does name.
        const char* text;
        State from, to;
        bool tristate, holds;
    } cases[] = {
        {"TRN_LH", kStrongLow, kStrongHigh, false, true},
        {"TRN_L$", kStrongLow, kStrongHigh, false, true},
        {"TRN_$H", kStrongLow, kStrongHigh, false, true},
        {"TRN_HL", kStrongLow, kStrongHigh, false, false},
        {"TRN_H$", kStrongLow, kStrongHigh, false, false},
        {"TRN_LH", kStrongUnknown, kStrongHigh, false, true},  // X to 1 rises from 0
        {"TRN_HL", kStrongHigh, kStrongUnknown, false, true},  // 1 to X falls to 0
        {"TRN_$L", kStrongHigh, MakeState(kFall, 40), false, true},
        {"TRN_LH", MakeState(kRise, 40), kStrongHigh, false, false},  // R is already high
        {"TRN_HZ", kStrongHigh, weakHigh, true, true},
        {"TRN_HZ", kStrongHigh, weakHigh, false, false},
        {"TRN_$Z", kStrongLow, weakLow, true, true},
        {"TRN_ZL", weakHigh, kStrongLow, true, true},  // the old end counts as Z too
        {"TRN_ZL", weakHigh, kStrongLow, false, false},
        {"TRN_Z$", kStrongHigh, kStrongLow, true, false},
        {"TRN_LZ & TRN_L$", kStrongLow, weakHigh, true, true},
    };
    for (const auto& c : cases) {
        LogicProgram program;
        ExpressionError error;
        // This has to stop the test: a refused text leaves an empty program, which holds, so rows
        // expecting true would go on to pass.
        ASSERT_EQ(0, CompileLogicExpression(c.text, pins, ExpressionMode::kCondition, program, error)) << c.text;
        // Only the change and the clause kind are set. These texts read no variable and contain no
        // times, so neither values nor a tick conversion is needed.
        digital::EvaluationContext x;
        x.oldState = c.from;
        x.newState = c.to;
        x.tristate = c.tristate;
        EXPECT_EQ(c.holds, EvaluateCondition(program, x)) << c.text << " " << c.from << " " << c.to;
    }
}

// A two-arm CASE over an input picks the first arm whose condition holds,
// else the default; delays below one tick become 0 ticks (never rounded up);
// ~ of a number in a condition is its 32-bit complement.
TEST(LogicExpressions, CaseArmsSubTickDelaysAndNumericComplement) {
    const VariableList pins = Pins();
    // Returns the program with its times already in ticks, so one compiled text can be evaluated
    // repeatedly with different contexts.
    auto compile = [&](const char* text, ExpressionMode mode) {
        LogicProgram program;
        ExpressionError error;
        EXPECT_EQ(0, CompileLogicExpression(text, pins, mode, program, error)) << text << " " << error.id;
        ConvertProgramTimes(program, 1e-9, DigitalOptions{});
        return program;
    };
    const LogicProgram arms = compile("CASE(A, DELAY(1N,2N,3N), DELAY(4N,5N,6N))", ExpressionMode::kDelay);
    for (uint8_t a : {uint8_t{kHigh}, uint8_t{kLow}}) {
        const uint8_t values[4] = {a, kLow, kLow, kUnknown};
        digital::EvaluationContext x;
        x.values = values;
        int32_t out[3] = {-1, -1, -1};
        ASSERT_TRUE(EvaluateDelay(arms, x, out));
        const std::vector<int32_t> expected = a == kHigh ? std::vector<int32_t>{1, 2, 3} : std::vector<int32_t>{4, 5, 6};
        EXPECT_EQ(std::vector<int32_t>(out, out + 3), expected);
    }
    // Fractions of a tick are dropped: 0.4, 0.99 and 1.5 ticks become 0, 0 and 1, where rounding
    // to the nearest would give 0, 1 and 2.
    const LogicProgram small = compile("DELAY(0.4N, 0.99N, 1.5N)", ExpressionMode::kDelay);
    int32_t out[3] = {-1, -1, -1};
    ASSERT_TRUE(EvaluateDelay(small, digital::EvaluationContext{}, out));
    EXPECT_EQ(std::vector<int32_t>(out, out + 3), (std::vector<int32_t>{0, 0, 1}));

    // In two's complement ~n equals -n - 1, hence -6 for 5.
    EXPECT_TRUE(EvaluateCondition(compile("~5 == -6", ExpressionMode::kCondition), digital::EvaluationContext{}));
    EXPECT_FALSE(EvaluateCondition(compile("~5 == 6", ExpressionMode::kCondition), digital::EvaluationContext{}));
    // A constant of a condition is truncated toward zero; one of a delay
    // stays in seconds until the run's tick converts it.
    EXPECT_TRUE(EvaluateCondition(compile("2.9 == 2", ExpressionMode::kCondition), digital::EvaluationContext{}));
    // If this constant were truncated as in a condition, 2.9e-9 would already be 0 before the tick
    // is applied. Kept in seconds, it becomes 2.9 ticks and then 2.
    EXPECT_TRUE(EvaluateDelay(compile("DELAY(2.9N, 2.9N, 3.9N)", ExpressionMode::kDelay), digital::EvaluationContext{}, out));
    EXPECT_EQ(std::vector<int32_t>(out, out + 3), (std::vector<int32_t>{2, 2, 3}));
    // In a logic assignment ~ of an unknown level stays unknown.
    EXPECT_EQ(kUnknown, LevelOfText("~A", kUnknown, kLow, kLow));
}

TEST(ExpressionPrimitiveTexts, LogicAssignments) {
    LogicExpRecord record;
    ConstraintError error;
    // The 2 is the number of inputs: A and B are read only, and the remaining pins can be
    // assigned. The pins take slots 0 to 3 in list order.
    ASSERT_EQ(0, ParseLogicExpPins({"A", "B", "Y", "Z"}, 2, record, error));
    ASSERT_EQ(0, ParseLogicExpText("LOGIC: T = {A & B} Y = {~T} Z={T ^ Y}", record, error)) << error.id;
    ASSERT_EQ(3u, record.assignments.size());
    EXPECT_EQ(4, record.assignments[0].target);  // a temporary after the pins
    EXPECT_EQ(2, record.assignments[1].target);
    record.values[0] = kHigh;
    record.values[1] = kHigh;
    // The assignments run in text order and each result is stored before the next one is
    // evaluated, because later expressions read earlier targets. With A and B high, T is 1, Y is
    // ~1 = 0 and Z is 1 ^ 0 = 1.
    for (const LogicAssignment& a : record.assignments)
        record.values[static_cast<size_t>(a.target)] = static_cast<uint8_t>(EvaluateLogic(a.expression, record.values.data()));
    EXPECT_EQ(kLow, record.values[2]);
    EXPECT_EQ(kHigh, record.values[3]);

    const struct {
        const char* text;
        int id;
        // For 13225 the argument is the character that was expected but not found.
        const char* argument;
    } faults[] = {
        {"Y = {A}", 13221, ""},
        {"LOGIC: A = {B}", 13222, "A"},
        {"LOGIC: Y {A}", 13225, "="},
        {"LOGIC: Y = A", 13225, "{"},
        {"LOGIC: Y = {A", 13225, "}"},
        {"LOGIC: = {A}", 13243, "="},
        {"LOGIC: Y = {T}", 10402, "T"},  // a temporary is read only after its assignment
    };
    for (const auto& f : faults) {
        // A new record for each row keeps a temporary assigned by one text from being known to the
        // next, which the last row depends on.
        LogicExpRecord r;
        ASSERT_EQ(0, ParseLogicExpPins({"A", "B", "Y"}, 2, r, error));
        EXPECT_EQ(kResultShown, ParseLogicExpText(f.text, r, error)) << f.text;
        EXPECT_EQ(f.id, error.id) << f.text;
        EXPECT_EQ(f.argument, error.argument) << f.text;
    }
    LogicExpRecord r;
    // A pin name with parentheses is refused while the pin list is read, before there is any
    // expression text.
    EXPECT_EQ(kResultShown, ParseLogicExpPins({"A", "B(1)", "Y"}, 2, r, error));
    EXPECT_EQ(13226, error.id);
}

TEST(ExpressionPrimitiveTexts, PinDelayClauses) {
    // Paths A B, enable E, reference R, outputs YA YB.
    const std::vector<std::string> pins = {"A", "B", "E", "R", "YA", "YB"};
    PinDelayRecord record;
    ConstraintError error;
    ASSERT_EQ(0, ParsePinDelayText("BOOLEAN: FAST={R=='1} SLOW={~FAST}\n"
                                   "PINDLY: YA = {CASE(FAST, DELAY(1N,2N,3N), DELAY(4N,5N,6N))}\n"
                                   "TRISTATE: ENABLE HI=E YB YA = {DELAY(-1,3N,-1)}\n"
                                   "SETUP_HOLD: CLOCK LH=R DATA(2)=A B SETUPTIME=2N WHEN={E}",
                                   pins, 2, 1, record, error))
        << error.id << " " << error.argument;
    // Both BOOLEAN assignments become clauses of their own, followed by one clause each for
    // PINDLY, TRISTATE and SETUP_HOLD.
    ASSERT_EQ(5u, record.clauses.size());
    EXPECT_EQ(kClauseBoolean, record.clauses[0].kind);
    // The six pins fill slots 0 to 5, so the temporaries FAST and SLOW follow at 6 and 7.
    EXPECT_EQ(6, record.clauses[0].target);
    EXPECT_EQ(7, record.clauses[1].target);
    EXPECT_EQ(kClausePinDelay, record.clauses[2].kind);
    // Outputs are numbered among themselves and not by pin slot: YA is 0 here although it is the
    // fifth pin.
    EXPECT_EQ((std::vector<int>{0}), record.clauses[2].outputs);
    const ConstraintClause& tristate = record.clauses[3];
    EXPECT_EQ(kClauseTristate, tristate.kind);
    EXPECT_EQ(1, tristate.enablePolarity);
    EXPECT_EQ(2, tristate.enable);
    // The outputs keep the order of the text, YB before YA. The enable above is a pin slot, 2 for
    // E.
    EXPECT_EQ((std::vector<int>{1, 0}), tristate.outputs);
    // The items of a check section make one clause, as in CONSTRAINT.
    const ConstraintClause& check = record.clauses[4];
    EXPECT_EQ(kClauseSetupHold, check.kind);
    EXPECT_EQ(3, check.clock);
    EXPECT_EQ((std::vector<int>{0, 1}), check.data);
    // The setup time is still in seconds after parsing.
    EXPECT_DOUBLE_EQ(2e-9, check.setup);
    EXPECT_FALSE(check.expression.Empty());

    const struct {
        const char* text;
        int id;
        // The faults differ by place. A PINDLY target that is a pin of the wrong kind gives 13223
        // and an unknown name 13245, while an ENABLE gives 13233 for both, as A and Q show.
        const char* argument;
    } faults[] = {
        {"YA = {DELAY(1N,2N,3N)}", 13229, ""},
        {"TRISTATE: YA = {DELAY(1N,2N,3N)}", 13228, ""},
        {"TRISTATE: ENABLE YA = {DELAY(1N,2N,3N)}", 13228, ""},
        {"TRISTATE: ENABLE HI=A YA = {DELAY(1N,2N,3N)}", 13233, "A"},
        {"TRISTATE: ENABLE LO=Q YA = {DELAY(1N,2N,3N)}", 13233, "Q"},
        {"TRISTATE: ENABLE HI E YA = {DELAY(1N,2N,3N)}", 13225, "="},
        {"PINDLY: A = {DELAY(1N,2N,3N)}", 13223, "A"},
        {"PINDLY: YC = {DELAY(1N,2N,3N)}", 13245, "YC"},
        {"PINDLY: YA = {A & B}", 0, ""},
        {"BOOLEAN: YA = {A}", 13223, "YA"},
        {"WIDTH: NODE=YA MIN_HI=1N", 13231, "YA"},
    };
    for (const auto& f : faults) {
        PinDelayRecord r;
        const int rc = ParsePinDelayText(f.text, pins, 2, 1, r, error);
        EXPECT_EQ(f.id ? kResultShown : 0, rc) << f.text;
        // The error object is shared by all rows, so the row with id 0 also shows that a
        // successful parse clears the id left by the failure before it.
        EXPECT_EQ(f.id, error.id) << f.text;
        if (f.id) {
            EXPECT_EQ(f.argument, error.argument) << f.text;
        }
    }
}
