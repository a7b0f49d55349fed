// The optimiser: constant folding in every compile and shared pieces for long
// expressions.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/port.h"
#include "core/result.h"
#include "expr/compiled.h"
#include "expr/complex.h"
#include "expr/messages.h"
#include "expr/runstate.h"
#include "expr/services.h"
#include "expr/symbols.h"

namespace {

// Knows analog nodes (kind 0) only. One digit from 0 to 7 is its own node number; a longer name or
// another kind gives -1.
int ot_FindNode(const char* name, int, int kind) {
    if (kind == 0 && name[0] >= '0' && name[0] <= '7' && !name[1]) return name[0] - '0';
    return -1;
}
int ot_NodeCount(int) { return 7; }

// Analog nodes 0..7 named by their numbers.
class ot_Circuit final : public CircuitWithoutDevices {
public:
    int FindNodeNumber(const char* name, int scope, int kind) override { return ot_FindNode(name, scope, kind); }
    int NodeCount(int kind) override { return ot_NodeCount(kind); }
};

// Each test compiles into the one expr member, so a token pointer taken from it must not be used
// after the next Compile.
class ExprOptimiseTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterExprMessages();
        BuildSymbolIndexes();
        ResetRunState();
        SetAnalysisKind(0);
        // Set after ResetRunState, so that the reset cannot undo it. The eight entries cover nodes
        // 0 to 7.
        CurrentRunState().solver.RealSolution = solution;
        CurrentRunState().solver.realCount = 8;
        ClearPendingMessage();
    }
    // The run state outlives the fixture and would otherwise keep pointing at its solution array.
    void TearDown() override { ResetRunState(); }
    int Compile(const char* text, int32_t analysisMask = kMaskTransient) {
        ExprCompiler ctx;
        ctx.Init(text, &expr, analysisMask, kSymbolMaskAnalog);
        // With quiet set, an error is left pending, where PendingCode can read it, instead of
        // being shown.
        ctx.quiet = 1;
        return CompileExpression(&ctx);
    }

    double solution[8] = {};
    CompiledExpression expr;
    ot_Circuit circuit;
    // Declared after circuit, which it refers to, so it is destroyed first.
    ScopedPort<ExprCircuit> circuitPort{InstallCompileCircuit, &circuit};
};

// Input outside a function's usual domain folds to fixed values instead of failing: LOG10(0) gives
// -50, 1/0 gives 1e50, and EXP(1000) gives the value of exp(350).
TEST_F(ExprOptimiseTest, ConstantOperationsFold) {
    struct Case {
        const char* text;
        double value;
        const char* printed;
    };
    const std::vector<Case> cases = {
        {"2*3+4", 10.0, "((2*3)+4)"},
        {"2*PI*1K", 2 * M_PI * 1000, "((2*PI)*1K)"},
        {"-(4)", -4.0, "-4"},
        {"SQRT(-4)", 2.0, "SQRT(-4)"},
        {"(-8)**(1/3)", 0.0, "(-8**(1/3))"},
        {"(-2)**3", -8.0, "(-2**3)"},
        {"2**-1", 0.5, "(2**-1)"},
        {"EXP(1000)", std::exp(350.0), "EXP(1000)"},
        {"LOG(100)", 2.0, "LOG(100)"},
        {"LOG10(0)", -50.0, "LOG10(0)"},
        {"LN(1)", 0.0, "LN(1)"},
        {"10-4-3", 3.0, "((10-4)-3)"},
        {"1/0", 1e50, "(1/0)"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Compile(c.text), 0) << c.text;
        // A single token is the proof that folding took place, and it makes the read of FirstToken
        // below valid.
        ASSERT_EQ(expr.TokenCount(), 1) << c.text;
        ExprToken* t = expr.FirstToken();
        EXPECT_EQ(t->code, kOperandConstant) << c.text;
        EXPECT_DOUBLE_EQ(t->operand.value, c.value) << c.text;
        char printed[100];
        // The folded token keeps its source text beside its value: 2*3+4 holds 10 but prints as
        // ((2*3)+4), where the parentheses show how it was grouped.
        EXPECT_STREQ(FormatExpressionTokens(&expr, printed, sizeof printed), c.printed) << c.text;
    }
}

// Counts are postfix tokens. T*2*3 stays T 2 * 3 * because neither product has two constant
// operands, while 2*3*T shrinks to 6 T *.
TEST_F(ExprOptimiseTest, FoldingLeavesWhatCannotFold) {
    struct Case {
        const char* text;
        int tokens;
    };
    const std::vector<Case> cases = {
        {"LN(0)", 2},   // no logarithm of zero at compile time
        {"T*2*3", 5},   // left to right: (T*2)*3
        {"2*3*T", 3},   // (2*3)*T
        {"SIN(1)", 2},  // only the listed functions fold
        {"5", 1},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Compile(c.text), 0) << c.text;
        EXPECT_EQ(expr.TokenCount(), c.tokens) << c.text;
    }
}

TEST_F(ExprOptimiseTest, OverflowWhileFoldingIsAMathError) {
    // The product would be 1E400, beyond the range of a double.
    EXPECT_EQ(Compile("1E200*1E200"), kResultPending2);
    EXPECT_EQ(PendingCode(), 15003);
    ClearPendingMessage();
    // The next compile is not blamed for it.
    EXPECT_EQ(Compile("2*3"), 0);
}

// Builds "EXP(V(1)*2)+EXP(V(1)*2)" followed by `terms` further "+T" terms.
std::string ot_RepeatedText(int terms) {
    // The two EXP runs of four tokens and their plus make 9 tokens, and each further term adds T
    // and +. So 25 terms give 9 + 50 = 59 tokens and 20 terms give 49.
    std::string text = "EXP(V(1)*2)+EXP(V(1)*2)";
    for (int i = 0; i < terms; ++i) text += "+T";
    return text;
}

// The shared run is V(1) 2 * EXP. Each of its two places shrinks from four tokens to one reader,
// which saves 2 * 3 = 6.
TEST_F(ExprOptimiseTest, RepeatedCostlyRunsBecomeOneSharedPiece) {
    ASSERT_EQ(Compile(ot_RepeatedText(25).c_str()), 0);
    ASSERT_EQ(expr.TokenCount(), 59);
    ASSERT_EQ(ExtractSharedPieces(&expr, 0), 0);
    ASSERT_EQ(expr.sharedCount, 1);
    CompiledExpression& piece = *expr.shared[0];
    ASSERT_NE(piece.resultSlot, nullptr);
    EXPECT_EQ(piece.TokenCount(), 4);
    EXPECT_EQ(piece.LastToken()->code, kTokExp);
    EXPECT_EQ(expr.TokenCount(), 59 - 6);
    int readers = 0;
    for (ExprToken* t = expr.FirstToken(); t; t = t->Next()) {
        // The address of the piece's result slot is the link between a reader and its piece.
        if (t->code == kOperandComplex && t->operand.complexPtr == piece.resultSlot) {
            ++readers;
            // A reader replaces a whole run, so it must push one value, as the run did; otherwise
            // the stack depth would change.
            EXPECT_EQ(t->pushes, 1);
            EXPECT_EQ(std::string(t->text.text()).rfind("OptPtr", 0), 0u);
        }
    }
    EXPECT_EQ(readers, 2);
    FreeExpression(&expr);
    EXPECT_EQ(expr.sharedCount, 0);
    EXPECT_EQ(expr.shared, nullptr);
}

// The plot windows ask whether a curve uses RES or FS by token code; a code
// the optimiser moved into a shared piece is still found.
TEST_F(ExprOptimiseTest, ExpressionHasCodeSearchesTokensAndSharedPieces) {
    // Both are functions of plotted curves only.
    const int32_t curve = kMaskTransient | kMaskPlotCurve;
    ASSERT_EQ(Compile("RES(V(1))+2*V(2)", curve), 0);
    EXPECT_TRUE(ExpressionHasCode(expr, kTokRes));
    EXPECT_FALSE(ExpressionHasCode(expr, kTokFs));
    EXPECT_FALSE(ExpressionHasCode(expr, kTokSin));
    ASSERT_EQ(Compile("ABS(FS(V(1)))", curve), 0);
    EXPECT_TRUE(ExpressionHasCode(expr, kTokFs));
    EXPECT_FALSE(ExpressionHasCode(expr, kTokRes));

    ASSERT_EQ(Compile(ot_RepeatedText(25).c_str()), 0);
    ASSERT_EQ(ExtractSharedPieces(&expr, 0), 0);
    ASSERT_EQ(expr.sharedCount, 1);
    bool inOwnList = false;
    // Shows first that EXP has left the main list, so the next check can succeed only by searching
    // the shared piece.
    for (ExprToken* t = expr.FirstToken(); t; t = t->Next()) inOwnList = inOwnList || t->code == kTokExp;
    EXPECT_FALSE(inOwnList);
    EXPECT_TRUE(ExpressionHasCode(expr, kTokExp));
    FreeExpression(&expr);
    EXPECT_FALSE(ExpressionHasCode(expr, kTokExp));
}

// The same repeated run that is shared at 59 tokens stays in place at 49: here the length of the
// list decides, not the repetition. Declining to split still returns 0.
TEST_F(ExprOptimiseTest, ShortListsAreNotSplit) {
    ASSERT_EQ(Compile(ot_RepeatedText(20).c_str()), 0);
    ASSERT_EQ(expr.TokenCount(), 49);
    EXPECT_EQ(ExtractSharedPieces(&expr, 0), 0);
    EXPECT_EQ(expr.sharedCount, 0);
    EXPECT_EQ(expr.TokenCount(), 49);
}

}  // namespace
