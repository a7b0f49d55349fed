// Formula texts: numeric formulas formatted by a display format, text formulas
// of literals, "if" choices and "str" conversions, their error messages, and
// results that stay inside the caller's buffer whatever the text.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/dialect.h"
#include "core/memory.h"
#include "core/numbers.h"
#include "core/report_port.h"
#include "core/result.h"
#include "expr/compiled.h"
#include "expr/formulatext.h"
#include "expr/messages.h"
#include "expr/runstate.h"
#include "expr/services.h"
#include "expr/symbols.h"
#include "tests/support/test_reporter.h"

namespace {

using expr::EvaluateFormulaText;

// A circuit with three digital nodes A, B and C (states 1, 0, 1).
class ft_DigitalCircuit final : public CircuitWithoutDevices {
public:
    int FindNodeNumber(const char* name, int, int kind) override {
        if (kind != kExprDigitalNode || !name || !name[0] || name[1]) return -1;
        const char c = name[0];
        return c == 'A' ? 1 : c == 'B' ? 2 : c == 'C' ? 3 : -1;
    }
    int NodeCount(int kind) override { return kind == kExprDigitalNode ? 3 : 0; }
    int16_t* DigitalNodeState(int node) override { return node >= 1 && node <= 3 ? &states_[node] : nullptr; }

private:
    // Driven at full strength (0x1F8) to the levels 1, 0 and 1 of "0RF1XZ?".
    int16_t states_[4] = {0, 0x1FB, 0x1F8, 0x1FB};
};

class FormulaTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterExprMessages();
        BuildSymbolIndexes();
        ResetRunState();
        ClearLastMessage();
        ClearPendingMessage();
        ParseFormatSpec(&format_, "3");
    }
    void TearDown() override {
        ClearPendingMessage();
        ResetRunState();
    }

    // The result text; *code receives the result code.
    std::string Eval(const char* text, int* code = nullptr, size_t size = 500) {
        std::string buffer(size + 16, '#');
        const int rc = EvaluateFormulaText(nullptr, format_, buffer.data(), size, text, 0, kSpiceDialectPSpice);
        if (code) *code = rc;
        // Nothing past the caller's size is ever touched.
        for (size_t i = size; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], '#') << text << " at " << i;
        EXPECT_NE(std::memchr(buffer.data(), 0, size), nullptr) << text;
        return std::string(buffer.c_str());
    }

    ScopedTestReporter reporter_{[](const MessageRequest&) { return 0; }};
    FormatSpec format_;
};

TEST_F(FormulaTextTest, FormulasGiveTheirValueOrTheirMessage) {
    struct Case {
        const char* text;
        const char* result;
        int code;
    };
    const Case cases[] = {
        // Numeric formulas, formatted by the "3" format.
        {"2*3", "6", kOk},
        {"if(0, 5, 7)", "7", kOk},
        {"  1/(2*PI*1K*100n)", "1.592K", kOk},
        // Text formulas: literals, joined with or without "+", in parentheses.
        {"\"abc\"", "abc", kOk},
        {"\"a\"+\"b\"", "ab", kOk},
        {"\"a\" \"b\"", "ab", kOk},
        {"(\"a\")", "a", kOk},
        {"( \"a\" )", "a", kOk},
        {"\"\"", "", kOk},
        // Choices and conversions; the chosen part is a formula of its own.
        {"if(1>0,\"yes\",\"no\")", "yes", kOk},
        {"IF(1<0,\"yes\",\"no\")", "no", kOk},
        {"if(1,5,\"x\")", "5", kOk},
        {"if(0,5,\"x\")", "x", kOk},
        {"if((1+1)>1,str(if(0,1,2)),\"no\")", "2", kOk},
        {"\"V=\"+str(2+3)", "V=5", kOk},
        {"str(\"x\")", "x", kOk},
        {" STR (4*2)", "8", kOk},
        {"\"fc=\"+str(1/(2*PI*1K*100n))", "fc=1.592K", kOk},
        // A condition that does not compile takes the else part, silently.
        {"if(nosuchfunction(1),\"a\",\"b\")", "b", kOk},
        // Errors of text formulas replace what was written.
        {"if(1,\"a\")", "Missing ')' for if", kResultShown},
        {"if 1,\"a\"", "Missing '(' after if", kResultShown},
        {"iffy(1,\"a\",\"b\")", "Missing '(' after if", kResultShown},
        {"\"a\"+if(1 \"b\")", "Missing ',' for if", kResultShown},
        {"\"a\"+str 5", "Missing '(' after str", kResultShown},
        {"\"a\"+str(5", "Missing ')' for str", kResultShown},
        {"\"a\" 5", "Unknown '5'", kResultShown},
        {"if(1,\"a,b\",\"c\")", "Missing '\"'", kResultShown},
        {"\"abc", "Missing '\"'", kResultShown},
    };
    for (const Case& c : cases) {
        int code = -1;
        EXPECT_EQ(Eval(c.text, &code), c.result) << c.text;
        EXPECT_EQ(code, c.code) << c.text;
    }
}

TEST_F(FormulaTextTest, DivisionByZeroGivesTheEvaluatorsLargeValue) {
    int code = -1;
    EXPECT_EQ(Eval("1/0", &code), "1E50");
    EXPECT_EQ(code, kOk);
}

TEST_F(FormulaTextTest, ComplexValuesShowBothParts) {
    EXPECT_EQ(Eval("3+4*J"), "3+4*j");
    EXPECT_EQ(Eval("3-4*J"), "3-4*j");
    EXPECT_EQ(Eval("4*J"), "0+4*j");
    EXPECT_EQ(Eval("1.5K+2.25m*J"), "1.5K+2.25m*j");
    ParseFormatSpec(&format_, "5E");
    EXPECT_EQ(Eval("3+4*J"), "3.00000E+00+4.00000E+00*j");
    // A short buffer cuts the text, never overruns it.
    ParseFormatSpec(&format_, "3");
    EXPECT_EQ(Eval("3+4*J", nullptr, 5), "3+4*");
    EXPECT_EQ(Eval("3+4*J", nullptr, 3), "3+");
}

// The digit count is the digits after the point, as the numeric output and
// the Format dialog's sample count them; only the general style counts
// significant digits. Engineering numbers drop trailing zeros.
TEST_F(FormulaTextTest, TheFormatDecidesTheDigits) {
    const struct {
        const char* spec;
        const char* text;
        const char* result;
    } cases[] = {
        {"16e", "2*PI", "6.2831853071795862E+00"},
        {"16E", "4000", "4.0000000000000000E+03"},
        {"3", "2*PI", "6.283"},
        {"3", "1/3", "333.333m"},
        {"3", "2*PI*100", "628.319"},
        {"3", "-2*PI*1000", "-6.283K"},
        {"3", "1.5", "1.5"},
        {"3", "2", "2"},
        {"3", "1E20", "1E20"},
        {"3", "1/0", "1E50"},
        {"0", "2*PI", "6"},
        {"5", "1/3", "333.33333m"},
        {"2F", "1/3", "0.33"},
        {"0F", "2/3", "1"},
        {"4G", "2*PI", "6.283"},
    };
    for (const auto& c : cases) {
        ParseFormatSpec(&format_, c.spec);
        EXPECT_EQ(Eval(c.text), c.result) << c.spec << " " << c.text;
    }
}

TEST_F(FormulaTextTest, CompileAndEvaluationFailuresBecomeTheResultText) {
    int code = 0;
    const std::string unknown = Eval("2*NOSUCHNAME", &code);
    EXPECT_NE(code, kOk);
    EXPECT_NE(code, kResultShown);
    EXPECT_FALSE(unknown.empty());
    EXPECT_EQ(unknown.find("%E"), std::string::npos) << unknown;
    // Shown at once instead: the output stays empty.
    char out[100] = "x";
    EXPECT_EQ(EvaluateFormulaText(nullptr, format_, out, sizeof out, "2*(3", 1, kSpiceDialectPSpice), kResultShown);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(EvaluateFormulaText(nullptr, format_, out, sizeof out, nullptr, 0, kSpiceDialectPSpice), kResultShown);
    EXPECT_STREQ(out, "");
    // A failing inner formula ends the outer one with its own message.
    const std::string inner = Eval("\"a\"+str(2*(3)", &code);
    EXPECT_NE(code, kOk);
    EXPECT_FALSE(inner.empty());
}

TEST_F(FormulaTextTest, BadInputStaysInsideTheBuffer) {
    int code = 0;
    // 600 characters of sum.
    std::string sum = "1";
    while (sum.size() < 600) sum += "+1";
    EXPECT_EQ(Eval(sum.c_str(), &code), "301");
    EXPECT_EQ(code, kOk);
    // A 600-character literal is cut at the buffer, silently.
    const std::string longLiteral = "\"" + std::string(600, 'w') + "\"";
    EXPECT_EQ(Eval(longLiteral.c_str(), &code), std::string(499, 'w'));
    EXPECT_EQ(code, kOk);
    EXPECT_EQ(Eval(longLiteral.c_str(), &code, 10), std::string(9, 'w'));
    // Unclosed parentheses and quotes give messages.
    EXPECT_FALSE(Eval("(1+2", &code).empty());
    EXPECT_NE(code, kOk);
    EXPECT_EQ(Eval("\"open", &code), "Missing '\"'");
    // Full in the middle of a literal: cut silently, no message.
    EXPECT_EQ(Eval("\"open", &code, 4), "ope");
    EXPECT_EQ(code, kOk);
    // More values at once than the evaluator's stack holds.
    std::string deep;
    for (int i = 0; i < 1200; ++i) deep += "RND+(";
    deep += "1";
    deep += std::string(1200, ')');
    const std::string overflow = Eval(deep.c_str(), &code);
    EXPECT_NE(code, kOk);
    EXPECT_FALSE(overflow.empty());
    // Text formulas nested without end stop with a message.
    std::string nested;
    for (int i = 0; i < 200; ++i) nested += "str(";
    nested += "1" + std::string(200, ')');
    EXPECT_EQ(Eval(nested.c_str(), &code), "Formula nested too deeply");
    EXPECT_EQ(code, kResultShown);
    // Tiny buffers.
    EXPECT_EQ(Eval("\"abc\"", &code, 1), "");
    const std::string whole = Eval("12345*1000", &code);
    EXPECT_EQ(Eval("12345*1000", &code, 3), whole.substr(0, 2));
}

TEST_F(FormulaTextTest, DigitalValuesPrintInTheirRadixWhileDigitalNodesExist) {
    // Without digital nodes the radix functions are unknown.
    int code = 0;
    Eval("HEX(A,B,C)", &code);
    EXPECT_NE(code, kOk);

    // Digital values are read while a transient run has a solution.
    double solution[4] = {};
    SetAnalysisKind(0);
    CurrentRunState().solver.RealSolution = solution;
    CurrentRunState().solver.realCount = 4;
    ft_DigitalCircuit circuit;
    ExprCircuit* previous = InstallCompileCircuit(&circuit);
    const struct {
        const char* text;
        const char* result;
    } cases[] = {
        {"HEX(A,B,C)", "5"},
        {"HEX(A,B,C,B,B,A)", "29"},
        {"HEX(B,B,B,B,B,B,B,B,A)", "001"},
        {"BIN(A,B,C,B)", "1010"},
        {"OCT(B,B,B,A)", "01"},
        {"DEC(B,B,B,A,A)", "3"},
        {"D(A)", "1"},
        {"D(B)", "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Eval(c.text, &code), c.result) << c.text;
        EXPECT_EQ(code, kOk) << c.text;
    }
    InstallCompileCircuit(previous);
}

TEST_F(FormulaTextTest, PiecesAreTakenAtTopLevelCommasAndClosingParentheses) {
    const struct {
        const char* text;
        const char* comma;       // null: none
        const char* restComma;   // where the position stops
        const char* paren;       // null: none
        const char* restParen;
    } cases[] = {
        {"a,b)", "a", ",b)", "a,b", ")"},
        {"f(a,b),c)", "f(a,b)", ",c)", "f(a,b),c", ")"},
        {"\"x,y\")", "\"x", ",y\")", "\"x,y\"", ")"},
        {"(a)", nullptr, "", nullptr, ""},
        {"", nullptr, "", nullptr, ""},
        {"a)),b", nullptr, "", "a", ")),b"},
    };
    for (const auto& c : cases) {
        const char* position = c.text;
        char* piece = expr::TakeUntilTopLevelComma(&position);
        if (c.comma) {
            ASSERT_NE(piece, nullptr) << c.text;
            EXPECT_STREQ(piece, c.comma);
        } else {
            EXPECT_EQ(piece, nullptr) << c.text;
        }
        EXPECT_STREQ(position, c.restComma) << c.text;
        FreeString(&piece);
        position = c.text;
        piece = expr::TakeUntilClosingParen(&position);
        if (c.paren) {
            ASSERT_NE(piece, nullptr) << c.text;
            EXPECT_STREQ(piece, c.paren);
        } else {
            EXPECT_EQ(piece, nullptr) << c.text;
        }
        EXPECT_STREQ(position, c.restParen) << c.text;
        FreeString(&piece);
    }
}

}  // namespace
