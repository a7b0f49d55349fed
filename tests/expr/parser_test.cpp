// The expression compiler's front end: parsing, special argument forms,
// conditional rewriting and postfix conversion, seen through the tokens a
// compile produces and the messages it reports.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/memory.h"
#include "core/port.h"
#include "core/report_port.h"
#include "core/result.h"
#include "expr/compiled.h"
#include "expr/compiler_internal.h"
#include "expr/complex.h"
#include "expr/messages.h"
#include "expr/runstate.h"
#include "expr/services.h"
#include "expr/symbols.h"
#include "tests/support/test_reporter.h"

namespace {

// A circuit of analog nodes 0..5 (named by their numbers, plus OUT = 5) and
// digital nodes A and B.
int pt_FindNode(const char* name, int, int kind) {
    // Kind 1 asks for digital nodes, which are numbered from 1; other kinds are looked up among
    // the analog names.
    if (kind == 1) {
        if (std::strcmp(name, "A") == 0) return 1;
        if (std::strcmp(name, "B") == 0) return 2;
        return -1;
    }
    if (std::strcmp(name, "OUT") == 0) return 5;
    // Digits 6 to 9 resolve as well, although pt_NodeCount reports 5. That lets V(9) reach the
    // range check and give 10408, where an unknown name such as R1 gives 10412.
    if (std::strlen(name) == 1 && name[0] >= '0' && name[0] <= '9') return name[0] - '0';
    return -1;
}
int pt_NodeCount(int kind) { return kind == 1 ? 2 : 5; }
int pt_BindVoltageOfPart(ExprCompiler* ctx, const DeviceQuantityCall* call, double* voltage);
bool pt_IsInductor(const char* part, int, uint32_t mask);

// The test circuit; binding part quantities and knowing inductors are switched
// on by the tests that need them.
class pt_Circuit final : public CircuitWithoutDevices {
public:
    int FindNodeNumber(const char* name, int scope, int kind) override { return pt_FindNode(name, scope, kind); }
    int NodeCount(int kind) override { return pt_NodeCount(kind); }
    int16_t* DigitalNodeState(int node) override { return &digitalStates[node]; }
    // With knowsInductors off, no part matches any mask.
    bool PartMatchesMask(const char* part, int scope, uint32_t mask) override {
        return knowsInductors && pt_IsInductor(part, scope, mask);
    }
    // With bindsParts off, the base class answers, and V(R1) ends in error 10412.
    int BindDeviceQuantity(ExprCompiler* ctx, const DeviceQuantityCall* call) override {
        return bindsParts ? pt_BindVoltageOfPart(ctx, call, &resistorVoltage)
                          : CircuitWithoutDevices::BindDeviceQuantity(ctx, call);
    }
    bool bindsParts = false;
    bool knowsInductors = false;
    int16_t digitalStates[8] = {};
    // The voltage of R1 that bound quantities read.
    double resistorVoltage = 0.0;
};

// The usual path is SetCallers, if the text needs caller variables, then Compile, then Tokens,
// Codes or the fields of expr. Each test compiles into the one expr, so results must be read
// before the next Compile.
class ExprParserTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterExprMessages();
        BuildSymbolIndexes();
        ResetRunState();
        SetAnalysisKind(0);
        // Set after ResetRunState, so that the reset cannot undo it. Node operands point straight
        // into this array, and realCount tells the compiler how far they may reach.
        CurrentRunState().solver.RealSolution = solution;
        CurrentRunState().solver.realCount = 16;
        ClearLastMessage();
        ClearPendingMessage();
    }
    void TearDown() override { ResetRunState(); }

    // Compiles quietly; the message id (or the unreported result) comes back.
    int Compile(const char* text, int32_t analysisMask = kMaskTransient, int32_t symbolMask = kSymbolMaskAnalog) {
        ExprCompiler ctx;
        ctx.Init(text, &expr, analysisMask, symbolMask);
        ctx.quiet = 1;
        // Names, masks and slots are parallel arrays: index i describes one variable in each. The
        // slots may be missing while names are given; the variables then compile to operands
        // without an address, as the two-state tests expect.
        ctx.callerVarCount = callerCount;
        ctx.callerVarNames = callerCount ? callerNames : nullptr;
        ctx.callerVarMasks = callerCount ? callerMasks : nullptr;
        ctx.callerVarSlots = useSlots ? callerSlots : nullptr;
        // Cleared right before the compile, so that LastMessageId below cannot return the id of an
        // earlier one.
        ClearLastMessage();
        int result = CompileExpression(&ctx);
        // A quiet compile returns the same kResultPending for different messages, so the id is
        // fetched to tell them apart. Other results, 0 among them, pass through unchanged.
        return result == kResultPending ? LastMessageId() : result;
    }
    // The token texts in postfix order, separated by blanks.
    std::string Tokens() {
        char buffer[1000];
        return FormatExpressionTokens(&expr, buffer, sizeof buffer);
    }
    // Codes show what the texts hide: SDT prints under its own name but carries the code kTokSum.
    std::vector<int> Codes() {
        std::vector<int> codes;
        for (ExprToken* t = expr.FirstToken(); t; t = t->Next()) codes.push_back(t->code);
        return codes;
    }
    // Replaces the caller variables of the following compiles; the arrays hold at most four. A
    // null name leaves a free slot, which a compile outside a run may fill with a word it cannot
    // bind otherwise.
    void SetCallers(std::vector<std::pair<const char*, int32_t>> vars, bool slots) {
        // The old names are freed while callerCount still tells how many there are.
        for (int i = 0; i < callerCount; ++i) FreeString(&callerNames[i]);
        callerCount = static_cast<int>(vars.size());
        for (int i = 0; i < callerCount; ++i) {
            callerNames[i] = nullptr;
            if (vars[i].first) SetString(&callerNames[i], vars[i].first);
            callerMasks[i] = vars[i].second;
            callerSlots[i] = 0.0;
        }
        useSlots = slots;
    }
    // Also frees a name that a compile stored in a free slot, since callerCount includes those
    // slots.
    ~ExprParserTest() override {
        for (int i = 0; i < callerCount; ++i) FreeString(&callerNames[i]);
    }

    double solution[16] = {};
    CompiledExpression expr;
    pt_Circuit circuit;
    // Declared after circuit, so the port is destroyed while the circuit it refers to still
    // exists.
    ScopedPort<ExprCircuit> circuitPort{InstallCompileCircuit, &circuit};
    int callerCount = 0;
    char* callerNames[4] = {};
    int32_t callerMasks[4] = {};
    double callerSlots[4] = {};
    bool useSlots = false;
};

struct PtErrorCase {
    const char* text;
    int id;
};

// Close relatives have ids of their own: T) closes too much (10405), (T too little (10406), and T
// T lacks an operator (10407). ATAN2(1) has too few arguments (10419), SIN(1,2) too many (10420).
// For LAST, a count that is not constant or is negative gives 10439, one above 1000000 gives
// 10447. 1E30 does not fit an int, so the limit has to be tested before any conversion to one.
TEST_F(ExprParserTest, SyntaxErrorsGiveTheirIds) {
    const std::vector<PtErrorCase> cases = {
        {"FOO+1", 10402},
        {"T+", 10403},
        {"T*/T", 10403},
        {"1.2.3", 10404},
        {"1E", 10404},
        {"1E300", 10404},
        {"T)", 10405},
        {"(T", 10406},
        {"T T", 10407},
        {"", 10410},
        {"   ", 10410},
        {"SIN", 10417},
        {"V((1))", 10418},
        {"ATAN2(1)", 10419},
        {"SIN(1,2)", 10420},
        {"V(9)", 10408},
        {"T ? 1", 10440},
        {"T : 1", 10441},
        {"TABLE(T,1,2,3)", 10430},
        {"LAST(T,T)", 10439},
        {"LAST(T,-1)", 10439},
        {"RNDI(0)", 10445},
        {"LAST(T,1000001)", 10447},
        {"LAST(T,2147483647)", 10447},
        {"LAST(T,1E30)", 10447},
    };
    for (const PtErrorCase& c : cases) {
        EXPECT_EQ(Compile(c.text), c.id) << c.text;
    }
}

TEST_F(ExprParserTest, ReportedMessageCarriesTheText) {
    EXPECT_EQ(Compile("2+FOO"), 10402);
    EXPECT_STREQ(LastMessageText(), "%EUnknown identifier 'FOO' in '2+FOO'.");
    // Quiet compiles leave the message pending and return 15060.
    ExprCompiler ctx;
    // Uses a context of its own because the fixture's Compile would turn kResultPending into the
    // message id.
    ctx.Init("T+", &expr, kMaskTransient, kSymbolMaskAnalog);
    ctx.quiet = 1;
    EXPECT_EQ(CompileExpression(&ctx), kResultPending);
    EXPECT_EQ(PendingCode(), 10403);
    // Shown otherwise: 15055.
    ctx.Init("T+", &expr, kMaskTransient, kSymbolMaskAnalog);
    // Init has switched quiet off again, so the same error is now shown.
    EXPECT_EQ(CompileExpression(&ctx), kResultShown);
}

struct PtTokenCase {
    const char* text;
    const char* tokens;
};

// The order of the tokens shows precedence and grouping. -T**2 negates the power, while T**-T
// negates the exponent first. A leading plus leaves no token, V(1,2) becomes two node reads and a
// subtraction, and a conditional in the else part ends in two IF tokens. 5!=3 must be read as a
// comparison, not as a factorial.
TEST_F(ExprParserTest, CompilesToTokensInEvaluationOrder) {
    const std::vector<PtTokenCase> cases = {
        {"T+2*T", "T 2 T * +"},
        {"{T+1}*2", "T 1 + 2 *"},
        {"-T", "T -"},
        {"+T", "T"},
        {"T*-T", "T T - *"},
        {"-T**2", "T 2 ** -"},
        {"T**-T", "T T - **"},
        {"V(1,2)", "V(1) V(2) -"},
        {"V(OUT)", "V(OUT)"},
        {"T ? 1 : 2", "T 1 2 IF"},
        {"T ? 1 : T ? 2 : 3", "T 1 T 2 3 IF IF"},
        {"T>1 ? T+1 : 3+T", "T 1 > T 1 + 3 T + IF"},
        {"(T==1)^(T==1)", "T 1 == T 1 == ^"},
        {"T^2", "T 2 ^"},
        {"5!", "5 !"},
        {"5!=3", "5 3 !="},
        {"M(T)", "T M"},
        {"T*+T", "T T *"},
        {"SIN(T,)", ""},
    };
    for (const PtTokenCase& c : cases) {
        int r = Compile(c.text);
        // An empty expectation marks a text that must not compile: SIN(T,) ends in an empty
        // argument.
        if (!c.tokens[0]) {
            EXPECT_NE(r, 0) << c.text;
            continue;
        }
        ASSERT_EQ(r, 0) << c.text << " " << LastMessageText();
        EXPECT_EQ(Tokens(), c.tokens) << c.text;
    }
}

// A scale letter may stand in for the decimal point, so 4K7 is 4.7K = 4700. Unit letters after the
// scale are skipped: 10pF is 1e-11. A lone M is milli; mega is written MEG.
TEST_F(ExprParserTest, NumbersWithSuffixesAndUnits) {
    struct Case {
        const char* text;
        double value;
    };
    const std::vector<Case> cases = {
        {"4K7", 4700}, {"10pF", 1e-11}, {"1MEG", 1e6}, {"1M", 1e-3}, {"1E299", 1e299}, {"2.5E-3", 2.5e-3}, {".5", 0.5},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Compile(c.text), 0) << c.text;
        ASSERT_EQ(expr.TokenCount(), 1) << c.text;
        EXPECT_EQ(expr.FirstToken()->code, kOperandConstant);
        EXPECT_DOUBLE_EQ(expr.FirstToken()->operand.value, c.value) << c.text;
    }
}

// One rule for every way of writing a number: a value of 1e300 or more is out
// of range, however many digits or whatever scale spell it; a long number
// within the range keeps its whole value.
TEST_F(ExprParserTest, NumbersOutOfRangeAreRefusedHoweverTheyAreWritten) {
    const std::string longDigits(400, '1');
    const std::string tenMillionDigits(10000000, '1');
    // Four hundred ones are about 1.1e399, beyond a double. 1E299MEG starts from a number that is
    // allowed by itself, and its scale takes it to 1e305, so the range must be tested after
    // scaling.
    for (const std::string& text : {longDigits, tenMillionDigits, std::string("1E299MEG"), std::string("1E300")})
        EXPECT_EQ(Compile(text.c_str()), 10404) << text.substr(0, 20);
    // Five hundred fives after the point come to 5/9 as far as a double can tell. The length alone
    // must neither cause a refusal nor cost precision.
    const std::string longFraction = "0." + std::string(500, '5');
    ASSERT_EQ(Compile(longFraction.c_str()), 0);
    ASSERT_EQ(expr.TokenCount(), 1);
    EXPECT_DOUBLE_EQ(expr.FirstToken()->operand.value, 5.0 / 9.0);
}

// Two minus signs make a plus and a minus with a plus stays a minus: 2*- -3 becomes 2*+3, A-+-B
// becomes A+B. Runs of blanks shrink to one, and blanks at both ends go.
TEST_F(ExprParserTest, NormalizeSignsCollapsesSignPairsAndBlanks) {
    struct Case {
        const char* in;
        const char* out;
    };
    const std::vector<Case> cases = {
        {"A - -B", "A +B"}, {"2*- -3", "2*+3"}, {"  A   +  B  ", "A + B"}, {"A-+-B", "A+B"}, {"", ""},
    };
    for (const Case& c : cases) {
        char buffer[64];
        // NormalizeSigns edits its text in place, so the literal is copied to writable storage
        // first.
        CopyTextBounded(buffer, c.in, sizeof buffer);
        NormalizeSigns(buffer);
        EXPECT_STREQ(buffer, c.out) << c.in;
    }
}

TEST_F(ExprParserTest, NodeOperandsPointIntoTheSolutionOrTheComplexNodes) {
    ASSERT_EQ(Compile("V(3)"), 0);
    ASSERT_EQ(expr.TokenCount(), 1);
    EXPECT_EQ(expr.FirstToken()->code, kOperandDouble);
    // The operand is an address, not a copied voltage: new solution values are seen without
    // compiling again, and the array must stay where it is while the expression is in use.
    EXPECT_EQ(expr.FirstToken()->operand.doublePtr, &solution[3]);
    EXPECT_EQ(expr.FirstToken()->pushes, 1);

    SetAnalysisKind(1);
    ASSERT_EQ(Compile("V(3)", kMaskAc), 0);
    // For AC the token carries the node number instead of an address.
    EXPECT_EQ(expr.FirstToken()->code, kOperandComplexNode);
    EXPECT_EQ(expr.FirstToken()->operand.index, 3);

    // A node beyond the solution vector reads a scratch value, never past it.
    SetAnalysisKind(0);
    // Node 3 still exists in the circuit, so the text compiles, but the solver now holds only
    // entries 0 and 1.
    CurrentRunState().solver.realCount = 2;
    ASSERT_EQ(Compile("V(3)"), 0);
    EXPECT_NE(expr.FirstToken()->operand.doublePtr, &solution[3]);
}

TEST_F(ExprParserTest, UnitsOfTheOutermostLevelThatNamesOne) {
    struct Case {
        const char* text;
        uint32_t units;
    };
    // Functions that keep their argument's unit (RE, MAG ...) pass it up;
    // others make the unit unknown (all bits).
    const std::vector<Case> cases = {{"V(1)", 0x1}, {"RE(V(1))", 0x1}, {"V(1)*2", 0x3ffff}, {"T", 0x800}};
    // RE(V(1)) yields the 0x1 of V(1) itself, while the product V(1)*2 yields 0x3ffff, eighteen
    // set bits.
    for (const Case& c : cases) {
        ASSERT_EQ(Compile(c.text), 0) << c.text;
        EXPECT_EQ(expr.outerUnits[0], c.units) << c.text;
    }
    // The energy totals become running integrals of the power totals.
    ASSERT_EQ(Compile("EGT"), 0);
    // The same pattern as SUM(T,T): the quantity, the variable T, STARTVAR, six 0.0 tokens and
    // SUM.
    EXPECT_EQ(Tokens(), "EGT T STARTVAR 0.0 0.0 0.0 0.0 0.0 0.0 SUM");
    EXPECT_NE(expr.flags & 0x200000u, 0u);
}

TEST_F(ExprParserTest, SymbolsUsedOutsideTheirContextAreRejected) {
    EXPECT_EQ(Compile("DCMIN"), 10428);   // not in transient analysis
    EXPECT_EQ(Compile("INOISE"), 10425);  // plot curves only
    // The mask decides, not the name: T compiles in the default transient context and is refused
    // here.
    EXPECT_EQ(Compile("T", kMaskOutsideRun), 10432);
    EXPECT_EQ(Compile("TRN_LH"), 10436);
    // The same symbol fails differently as an argument: 10436 alone, 10422 inside SIN, with a
    // message that names the function and the argument's position.
    EXPECT_EQ(Compile("SIN(TRN_LH)"), 10422);
    EXPECT_STREQ(LastMessageText(),
                 "%ECan't use 'TRN_LH' in function 'SIN' on arg. no. '1'\nfor expression SIN(TRN_LH).");
    SetAnalysisKind(-1);
    EXPECT_EQ(Compile("EGT", kMaskOutsideRun), 807);
}

// No part binder or derivative service is switched on here, so the defaults must answer with an
// error for each form: 10416 for the current of a single node, 10413 for that of a node pair,
// 10432 for a derivative.
TEST_F(ExprParserTest, DeviceQuantitiesWithoutTheDeviceLayerFailCleanly) {
    EXPECT_EQ(Compile("V(R1)"), 10412);
    EXPECT_STREQ(LastMessageText(), "%ECan't find label 'R1' in V(...)");
    EXPECT_EQ(Compile("I(1)"), 10416);
    EXPECT_EQ(Compile("I(1,2)"), 10413);
    EXPECT_EQ(Compile("DER(T,T)"), 10432);
}

// Classic decks name a supply and its node alike (VDD VDD 0 5). A lone
// argument of a part quantity is the part where one of its kind has the name;
// a voltage and the two-node forms read nodes.
TEST_F(ExprParserTest, PartQuantitiesTakeThePartWhereANodeHasItsName) {
    // Gives VDD and RL both a node number and a part, and records in bound what the compiler
    // chose. The result code alone could not tell, since I(VDD) and V(VDD) both return 0.
    struct Circuit final : CircuitWithoutDevices {
        int FindNodeNumber(const char* name, int scope, int kind) override {
            if (kind == 0 && std::strcmp(name, "VDD") == 0) return 3;
            if (kind == 0 && std::strcmp(name, "RL") == 0) return 4;
            return pt_FindNode(name, scope, kind);
        }
        int NodeCount(int kind) override { return pt_NodeCount(kind); }
        // VDD is a voltage source, RL a resistor.
        bool PartMatchesMask(const char* part, int, uint32_t mask) override {
            if (std::strcmp(part, "VDD") == 0) return (mask & 0x800) != 0;
            if (std::strcmp(part, "RL") == 0) return (mask & 0x1) != 0;
            return false;
        }
        int BindDeviceQuantity(ExprCompiler* ctx, const DeviceQuantityCall* call) override {
            bound = call->partName ? call->partName : "";
            if (!call->partName) return BindQuantityWithoutDevices(ctx, *call);
            // A name can arrive as a part and still be of the wrong kind: IB(VDD) gets here with
            // VDD and is refused with 10416.
            if (!PartMatchesMask(call->partName, 0, call->row->deviceMask))
                return ReportCompileError(ctx, 10416, call->row->name, call->partName);
            // The lexeme after the call's first one is the placeholder for the value; binding
            // means giving it an address to read.
            ctx->lexemes[call->firstLexeme + 1].value.doublePtr = &value;
            return 0;
        }
        std::string bound;
        double value = 0.0;
    } named;
    ScopedPort<ExprCircuit> port(InstallCompileCircuit, &named);

    struct Case {
        const char* text;
        int result;
        const char* part;  // the part the binder was given, "" for nodes
    };
    // R(VDD) falls back to the node reading because VDD is no resistor, so the binder gets no part
    // name and the result is 10416. I(VDD,0) has two arguments and therefore reads nodes.
    const Case cases[] = {
        {"I(VDD)", 0, "VDD"}, {"I( VDD )", 0, "VDD"}, {"R(RL)", 0, "RL"},        {"I(RL)", 0, "RL"},
        {"V(VDD)", 0, ""},    {"V(RL)", 0, ""},       {"I(VDD,0)", 10413, ""},   {"V(VDD,RL)", 0, ""},
        {"R(VDD)", 10416, ""}, {"I(3)", 10416, ""},   {"IB(VDD)", 10416, "VDD"},
    };
    for (const Case& c : cases) {
        // No case expects a dash, so a compile that does not reach the binder shows up as a
        // mismatch.
        named.bound = "-";
        EXPECT_EQ(Compile(c.text), c.result) << c.text << ": " << LastMessageText();
        EXPECT_EQ(named.bound, c.part) << c.text;
    }
    ASSERT_EQ(Compile("I(VDD)*2"), 0);
    EXPECT_EQ(expr.FirstToken()->operand.doublePtr, &named.value);
    EXPECT_EQ(Tokens(), "I(VDD) 2 *");
    ASSERT_EQ(Compile("V(VDD)"), 0);
    // The same name inside V(...) reads node 3 of the solution, not the value bound for the part.
    EXPECT_EQ(expr.FirstToken()->operand.doublePtr, &solution[3]);
}

// The seams to the device layer, the curve binder and differentiation: what
// a service installed there receives and what the compile makes of its answer.
int pt_BindVoltageOfPart(ExprCompiler* ctx, const DeviceQuantityCall* call, double* voltage) {
    if (!call->partName) return 0;  // a node voltage is bound already
    if (std::strcmp(call->partName, "R1") != 0) return ReportCompileError(ctx, 10412, call->partName, "V");
    ExprLexeme& placeholder = ctx->lexemes[call->firstLexeme + 1];
    placeholder.value.doublePtr = voltage;
    return 0;
}

// Bit 0x4 of the mask asks for inductors; L1 is the one this circuit has.
bool pt_IsInductor(const char* part, int, uint32_t mask) { return (mask & 0x4) && std::strcmp(part, "L1") == 0; }

// Cuts the body down to its first token and turns that into a reference with the requested code.
// The index 7 is a marker the test looks for in the compiled expression.
int pt_BindCurve(CompiledExpression* body, int code, char*, size_t) {
    while (body->TokenCount() > 1) body->tokens.Delete(body->tokens.last);
    // An empty body has no token to rewrite, so the error must return before FirstToken is used.
    if (body->TokenCount() == 0) return 10435;
    body->FirstToken()->code = static_cast<int16_t>(code);
    body->FirstToken()->operand.index = 7;
    return 0;
}

// Accepts a plain variable only: T is one token, while T+1 is three and gives 10437, which the
// compile must hand on to its caller.
int pt_Differentiate(ExprCompiler*, CompiledExpression*, CompiledExpression* variable) {
    return variable->TokenCount() == 1 ? 0 : 10437;
}

TEST_F(ExprParserTest, ServicesOfLaterLayersPlugIn) {
    circuit.bindsParts = true;
    ASSERT_EQ(Compile("V(R1)*2"), 0);
    EXPECT_EQ(expr.FirstToken()->operand.doublePtr, &circuit.resistorVoltage);
    EXPECT_EQ(Tokens(), "V(R1) 2 *");

    // M of an inductor is the core magnetisation; of anything else the magnitude.
    circuit.knowsInductors = true;
    // Now L1 counts as a part, so the text reaches pt_BindVoltageOfPart, which knows only R1 and
    // answers 10412. That error is the proof of the route taken.
    EXPECT_EQ(Compile("M(L1)"), 10412);
    EXPECT_EQ(Compile("M(T)"), 0);

    struct Derivatives final : ExprDerivatives {
        bool CanDifferentiate() const override { return true; }
        int Differentiate(ExprCompiler* ctx, CompiledExpression* body, CompiledExpression* variable) override {
            return pt_Differentiate(ctx, body, variable);
        }
    } derivatives;
    // Declared after the service it installs, so the port is destroyed before the service.
    ScopedPort<ExprDerivatives> derivativesPort(InstallDerivatives, &derivatives);
    ASSERT_EQ(Compile("DER(T*T,T)"), 0);
    // The body and the variable are handed to the service and appear in the main list as a single
    // argument token, which is why DER counts one argument below.
    EXPECT_EQ(Tokens(), "DER(T*T,T) DER");
    EXPECT_EQ(expr.LastToken()->argCount, 1);
    EXPECT_EQ(Compile("DER(T*T,T+1)"), 10437);

    struct Curves final : ExprPlotBinding {
        int BindCurveReference(CompiledExpression* body, int code, char* text, size_t size) override {
            return pt_BindCurve(body, code, text, size);
        }
        int CheckRunVariables(CompiledExpression* expr, char* text, size_t size) override {
            return CheckRunVariablesOfTokens(expr, text, size);
        }
        int CheckPhaseMarginCurve(CompiledExpression*) override { return 0; }
        void* OpenLimitsDialog() override { return nullptr; }
    } curves;
    ScopedPort<ExprPlotBinding> curvesPort(InstallPlotBinding, &curves);
    ASSERT_EQ(Compile("PEAK(V(1),1,2)", kMaskWholeRun | kMaskTransient), 0) << LastMessageText();
    EXPECT_EQ(Codes(), (std::vector<int>{kTokCurveReference, kTokBody, kOperandConstant, kTokPeak}));
    // The marker set by pt_BindCurve has to arrive in the main list; the stored body carries the
    // code that was passed to the service.
    EXPECT_EQ(expr.FirstToken()->operand.index, 7);
    ASSERT_EQ(expr.bodyCount, 1);
    EXPECT_EQ(expr.bodies[0]->FirstToken()->code, kTokPerformanceArg);
}

TEST_F(ExprParserTest, ImportedWaveformsTakeTheCallersCellsInOrder) {
    ComplexNumber cells[2] = {};
    ComplexNumber* records[2] = {&cells[0], &cells[1]};
    // Built by hand because the fixture's Compile sets neither imports nor importCapacity.
    ExprCompiler ctx;
    ctx.Init("IMPORT+CURVEY", &expr, kMaskTransient | kMaskPlotCurve, kSymbolMaskAnalog);
    ctx.quiet = 1;
    ctx.imports = records;
    ctx.importCapacity = 2;
    ASSERT_EQ(CompileExpression(&ctx), 0) << LastMessageText();
    // IMPORT and CURVEY draw from one sequence of records, in the order they stand in the text.
    EXPECT_EQ(expr.FirstToken()->operand.complexPtr, &cells[0]);
    EXPECT_EQ(expr.FirstToken()->Next()->operand.complexPtr, &cells[1]);
    // One token more than the caller has records for is refused, not read past.
    ctx.Init("IMPORT+CURVEY+IMP", &expr, kMaskTransient | kMaskPlotCurve, kSymbolMaskAnalog);
    // Init sets the context up afresh, so quiet and the records have to be given again.
    ctx.quiet = 1;
    ctx.imports = records;
    ctx.importCapacity = 2;
    EXPECT_EQ(CompileExpression(&ctx), kResultPending);
    EXPECT_EQ(LastMessageId(), 10432);
}

TEST_F(ExprParserTest, CaseBecomesConditionValuePairs) {
    SetCallers({{"A", 1}}, false);
    ASSERT_EQ(Compile("CASE(CHANGED(A,0), DELAY(1,2,3), DELAY(4,5,6))", kMaskTransient, 0x80), 0) << LastMessageText();
    // A condition is followed by its three delay values and IFTHEN. The last DELAY has no
    // condition and closes the list with DEFAULT.
    EXPECT_EQ(Tokens(), "A 0 CHANGED 1 2 3 IFTHEN 4 5 6 DEFAULT");
    EXPECT_EQ(expr.FirstToken()->Next()->Next()->Next()->code, kOperandDelayConstant);
    // Constant arguments may be written as expressions.
    ASSERT_EQ(Compile("CASE(CHANGED(A,2*3), DELAY(1,2,COS(0)), DELAY(4,5,6))", kMaskTransient, 0x80), 0);
    EXPECT_EQ(Tokens(), "A 2*3 CHANGED 1 2 COS(0) IFTHEN 4 5 6 DEFAULT");
    // The argument is worked out while compiling, but the token keeps its source text: 2*3 prints
    // as written and holds 6. The sixth token, COS(0), holds 1 in the same way.
    EXPECT_EQ(expr.FirstToken()->Next()->operand.value, 6.0);
    EXPECT_EQ(expr.FirstToken()->Next()->Next()->Next()->Next()->Next()->operand.value, 1.0);
    // Without a default the last value stands where the default belongs.
    EXPECT_EQ(Compile("CASE(CHANGED(A,0), DELAY(1,2,3))", kMaskTransient, 0x80), 10422);
    // A CASE used as a condition's value is refused with an id of its own.
    EXPECT_EQ(
        Compile("CASE(CHANGED(A,0),CASE(CHANGED(A,0),DELAY(1,2,3),DELAY(1,2,3)),DELAY(4,5,6))", kMaskTransient, 0x80),
        10423);
}

TEST_F(ExprParserTest, CallerVariables) {
    SetCallers({{"X", kSymbolMaskAnalog}, {nullptr, kSymbolMaskAnalog}}, true);
    ASSERT_EQ(Compile("X*2"), 0);
    EXPECT_EQ(expr.FirstToken()->operand.doublePtr, &callerSlots[0]);
    // A word nothing binds takes a free slot in texts evaluated outside a run.
    ASSERT_EQ(Compile("X+Y", kMaskOutsideRun), 0);
    // The compiler writes the new name into the caller's array, beside the slot that the operand
    // then points to.
    EXPECT_STREQ(callerNames[1], "Y");
    EXPECT_EQ(expr.FirstToken()->Next()->operand.doublePtr, &callerSlots[1]);
}

TEST_F(ExprParserTest, TwoStateValuesAreOnlyCompared) {
    SetCallers({{"A", 1}, {"B", 1}}, false);
    ASSERT_EQ(Compile("A == B", kMaskTransient, 0x21), 0) << LastMessageText();
    // SetCallers was told to pass no slots, so the operands are of the caller variable kind
    // instead of pointers.
    EXPECT_EQ(Codes(), (std::vector<int>{kOperandCallerVar2, kOperandCallerVar2, kTokEqual}));
    EXPECT_EQ(Compile("A & B", kMaskTransient, 0x21), 10424);
}

TEST_F(ExprParserTest, TwoStateAndFiveStateConflictIsReported) {
    // CHANGED is a two-state symbol, D a five-state one: the text mixes them.
    SetCallers({{"A", 1}}, false);
    // Both orders are tried because the message must not depend on which kind comes first.
    for (const char* text : {"CHANGED(A,0) & D(B)", "D(B) & CHANGED(A,0)"}) {
        EXPECT_EQ(Compile(text, kMaskTransient, 0x60), 10429) << text;
        EXPECT_STREQ(LastMessageText(), "%ECan't Mix '2 State' '5 State' .") << text;
        // A refused compile leaves no tokens, so nothing half built can be evaluated.
        EXPECT_EQ(expr.TokenCount(), 0) << text;
    }
    // Each alone compiles in full.
    ASSERT_EQ(Compile("D(B) & D(A)", kMaskTransient, 0x60), 0);
    EXPECT_EQ(Tokens(), "D(B) D(A) &");  // D reads the node's state itself
}

TEST_F(ExprParserTest, NestingLimits) {
    std::string calls;
    // Nineteen nested calls still compile; wrapping them in a twentieth gives 10409.
    for (int i = 0; i < 19; ++i) calls += "SIN(";
    calls += "T";
    calls += std::string(19, ')');
    EXPECT_EQ(Compile(calls.c_str()), 0);
    EXPECT_EQ(Compile(("SIN(" + calls + ")").c_str()), 10409);

    // Plain parentheses have a limit and an id of their own: 140 levels pass and 150 are refused.
    std::string parens = std::string(150, '(') + "T" + std::string(150, ')');
    EXPECT_EQ(Compile(parens.c_str()), 10431);
    std::string fewer = std::string(140, '(') + "T" + std::string(140, ')');
    EXPECT_EQ(Compile(fewer.c_str()), 0);

    // Bodies compile nested; the fourth nested body exceeds the compile depth.
    const char* three = "SERIES(N,1,2,SERIES(NN,1,2,SERIES(K,1,2,N*NN*K)))";
    EXPECT_EQ(Compile(three), 0) << LastMessageText();
    EXPECT_EQ(Compile("SERIES(N,1,2,SERIES(NN,1,2,SERIES(K,1,2,SERIES(KK,1,2,KK))))"), 10409);
    // A compile right after the refused ones must succeed, so the nesting count has to be restored
    // on the error path too.
    CompiledExpression other;
    ExprCompiler ctx;
    ctx.Init("T+1", &other, kMaskTransient, kSymbolMaskAnalog);
    EXPECT_EQ(CompileExpression(&ctx), 0);
}

TEST_F(ExprParserTest, SeriesBodyBindsTheIndexVariable) {
    ASSERT_EQ(Compile("SERIES(N,1,10,N*N)"), 0);
    EXPECT_EQ(Tokens(), "N 1 10 N*N SERIES");
    ASSERT_EQ(expr.bodyCount, 1);
    CompiledExpression& body = *expr.bodies[0];
    ASSERT_EQ(body.TokenCount(), 3);
    EXPECT_EQ(body.FirstToken()->operand.doublePtr, expr.FirstToken()->operand.doublePtr);
    // The index token in the main list and the N in the body share one address inside expr. A
    // value stored there for a step is therefore what the body reads.
    EXPECT_EQ(body.FirstToken()->operand.doublePtr, &expr.indexSlots[0]);
    EXPECT_EQ(expr.indexNameCount, 0);  // the name left scope with the call
    EXPECT_EQ(Compile("SERIES(N,1,10,N)+N"), 10402);
    // T is already a symbol of its own, so it cannot serve as an index name.
    EXPECT_EQ(Compile("SERIES(T,1,10,1)"), 10433);
}

// Omitted arguments are filled in: FS(T) gets 0 and 1G, RES(T,2) gets 1. TABLE ends with its
// argument count, here 5 for T and four numbers. SUM over T has STARTVAR where SUM over TEMP has
// another 0.0, so both lists keep the same length. DDT(T) becomes a quotient of two operators, DDT
// on the argument and DEL on T, each with two 0.0 tokens.
TEST_F(ExprParserTest, DefaultAndHiddenArguments) {
    const std::vector<PtTokenCase> cases = {
        {"THD(T)", "T -1.0 THD"},
        {"FS(T)", "T 0 1G FS"},
        {"RES(T,2)", "T 2 1 RES"},
        {"TABLE(T,1,2,3,4)", "T 1 2 3 4 5 TABLE"},
        {"JN(1,T)", "1 T -10 JN"},
        {"SUM(T,T)", "T T STARTVAR 0.0 0.0 0.0 0.0 0.0 0.0 SUM"},
        {"SUM(T,TEMP)", "T TEMP 0.0 0.0 0.0 0.0 0.0 0.0 0.0 SUM"},
        {"SDT(V(1))", "V(1) T STARTVAR 0.0 0.0 0.0 0.0 0.0 0.0 SDT"},
        {"DDT(T)", "T 0.0 0.0 DDT T 0.0 0.0 DEL /"},
        {"LAST(T,3)", "T 3 HIST LAST"},
        {"DELAY(T,1N)", "T 1N HIST HIST DELAY"},
    };
    // Plot curve expressions, where the FFT and calculus functions belong.
    const int32_t curve = kMaskTransient | kMaskPlotCurve;
    for (const PtTokenCase& c : cases) {
        ASSERT_EQ(Compile(c.text, curve), 0) << c.text << " " << LastMessageText();
        EXPECT_EQ(Tokens(), c.tokens) << c.text;
    }
    ASSERT_EQ(Compile("SDT(V(1))", curve), 0);
    // SDT is a SUM over T under another name: the token keeps the text SDT and takes the code of
    // SUM.
    EXPECT_EQ(expr.LastToken()->code, kTokSum);
    ASSERT_EQ(Compile("LAST(T,3)"), 0);
    ASSERT_EQ(expr.historyCount, 1);
    // The second argument of LAST sets the capacity of the one history the expression gets.
    EXPECT_EQ(expr.histories[0].capacity, 3);
    EXPECT_EQ(expr.historyDepth, 3);
    ASSERT_EQ(Compile("LAST(T,0)"), 0);
    EXPECT_EQ(expr.histories[0].capacity, 0);
    // The largest history LAST may ask for is allocated at once; one more is refused.
    ASSERT_EQ(Compile("LAST(T,1000000)"), 0);
    EXPECT_EQ(expr.histories[0].capacity, 1000000);
    EXPECT_EQ(Compile("LAST(T,1000001)"), 10447);
    EXPECT_STREQ(LastMessageText(), "%ELast(expr,n) n may be at most 1000000.");
}

TEST_F(ExprParserTest, AnalogDelayAlwaysGetsItsHistories) {
    // A computed delay must not leave the operator without its histories.
    for (const char* text : {"DELAY(T,1N)", "DELAY(T,T*2)", "DELAY(T,-1)"}) {
        ASSERT_EQ(Compile(text), 0) << text;
        EXPECT_EQ(expr.historyCount, 2) << text;
        // Checked from the end of the list, since the delay argument in front may be one token or
        // several. DELAY comes last, preceded by history 1 and then history 0.
        ExprToken* last = expr.LastToken();
        ASSERT_EQ(last->code, kTokDelay);
        EXPECT_EQ(last->Prev()->code, kTokCurveReference);
        EXPECT_EQ(last->Prev()->operand.index, 1);
        EXPECT_EQ(last->Prev()->Prev()->code, kTokCurveReference);
        EXPECT_EQ(last->Prev()->Prev()->operand.index, 0);
    }
}

TEST_F(ExprParserTest, RecompilingGivesTheSameTokensAndKeepsTheDialect) {
    ASSERT_EQ(Compile("SIN(T)*2+V(1)"), 0);
    std::string first = Tokens();
    // The dialect belongs to whoever owns the expression: once set, it must survive both a new
    // compile and FreeExpression, which drops the tokens.
    expr.dialect = 19603;
    ASSERT_EQ(Compile("SIN(T)*2+V(1)"), 0);
    EXPECT_EQ(Tokens(), first);
    FreeExpression(&expr);
    EXPECT_EQ(expr.dialect, 19603);
    EXPECT_EQ(expr.TokenCount(), 0);
}

TEST_F(ExprParserTest, LongTextsUseChunkedTokenStorage) {
    const char* twenty = "T+T+T+T+T+T+T+T+T+T1";  // 20 characters
    ExprCompiler ctx;
    ctx.Init(twenty, &expr, kMaskTransient, kSymbolMaskAnalog);
    EXPECT_EQ(expr.tokens.chunked, 0);
    // Init picks the storage from the length of the text, before anything is parsed: 20 characters
    // stay unchunked and these 21 are chunked. The eleven T and ten plus signs then give the 21
    // tokens counted below.
    ctx.Init("T+T+T+T+T+T+T+T+T+T+T", &expr, kMaskTransient, kSymbolMaskAnalog);
    EXPECT_EQ(expr.tokens.chunked, 1);
    EXPECT_EQ(expr.tokens.chunkSize, 1000);
    EXPECT_EQ(CompileExpression(&ctx), 0);
    EXPECT_EQ(expr.TokenCount(), 21);
}

TEST_F(ExprParserTest, WholeRunTextsMayNotReadRunVariables) {
    CompiledExpression whole;
    // CompileExpressionText shows its error instead of leaving it pending, so a test reporter
    // takes the message.
    ScopedTestReporter reporter;
    EXPECT_EQ(CompileExpressionText(&whole, "V(1)", nullptr, -1), kResultShown);
    EXPECT_EQ(LastMessageId(), 13781);
    EXPECT_STREQ(LastMessageText(), "%ECan't use 'V(1)' variable in 'V(1)'.");
    // The sign pair becomes a plus and the sum folds, which leaves one constant, 5.
    EXPECT_EQ(CompileExpressionText(&whole, "2 - -3", nullptr, -1), 0);
    EXPECT_EQ(whole.FirstToken()->operand.value, 5.0);
}

// Each thread compiles with its own lexeme arrays: two threads compiling nested
// expressions at once get the tokens a single compile gives.
TEST_F(ExprParserTest, TwoThreadsCompileAtOnce) {
    // The expected texts are made on this thread before the others start.
    const char* const texts[2] = {"SIN(V(1)*2)+MAX(V(2),V(3))*(1+2*T)", "IF(V(OUT)>1,SQRT(V(4)),-V(5))/(3+T)"};
    std::string expected[2];
    for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(Compile(texts[k]), 0) << texts[k];
        expected[k] = Tokens();
    }
    int wrong[2] = {0, 0};
    // Each thread has its own expression, context and buffer and counts in its own element of
    // wrong, so the test itself needs no lock. The counts are checked only after both joins.
    auto run = [&](int k) {
        for (int round = 0; round < 300; ++round) {
            CompiledExpression e;
            ExprCompiler ctx;
            ctx.Init(texts[k], &e, kMaskTransient, kSymbolMaskAnalog);
            ctx.quiet = 1;
            char buffer[1000];
            // expected[k] is a std::string, so != compares the characters and not the buffer's
            // address.
            if (CompileExpression(&ctx) != 0 || expected[k] != FormatExpressionTokens(&e, buffer, sizeof buffer))
                ++wrong[k];
        }
    };
    std::thread first(run, 0);
    std::thread second(run, 1);
    first.join();
    second.join();
    EXPECT_EQ(wrong[0], 0);
    EXPECT_EQ(wrong[1], 0);
}

}  // namespace
