// Texts of fourth-generation circuits brought to today's form: limit
// expressions that named nodes bare, and R, L and C values that carried
// their temperature and lot parameters inline.
#include "compiler/oldconvert.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(OldCircuitTexts, LimitExpressionsReadNodeVoltages) {
    const struct {
        const char* old;
        const char* now;
    } cases[] = {
        {"db(out-in)", "db(v(out,in))"},
        {"DB( out - in )", "DB(v(out,in))"},
        {"db(a+b)", "db(v(a)+v(b))"},
        {"db(a-b+c)", "db(v(a,b)+v(c))"},
        {"a+b", "v(a)+v(b)"},
        {"a-b", "v(a)-v(b)"},  // the same voltage as v(a,b)
        {"out", "v(out)"},
        {"_n1", "v(_n1)"},
        {"TIME", "TIME"},  // a reserved symbol
        {"T", "T"},
        {"v(3)", "v(3)"},
        {"3", "3"},
        {"2*out", "2*out"},
        {"db(v(2))", "db(v(2))"},
        {"a+", "a+"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.now, compiler::ConvertOldLimitExpression(c.old)) << c.old;
}

TEST(OldCircuitTexts, PassiveValuesGiveUpTheirModelParameters) {
    const struct {
        char letter;
        const char* text;
        const char* value;
        const char* parameters;
        bool lot;
    } cases[] = {
        {'L', "10u TC 0.001,0.0001", "10u", "TC1=0.001 TC2=0.0001 ", false},
        {'R', "1K TC 0.001", "1K", "TC1=0.001 ", false},
        {'R', "1K TC=0.001", "1K", "TC1=0.001 ", false},
        {'C', "1u LOT=10%", "1u", "C=1.0 LOT=10%", true},
        {'R', "2K LOT 5% TC 1m", "2K", "R=1.0 LOT=5% TC1=1m ", true},
        {'C', "POLY 1u 2u", "1u", "", false},
        {'R', "10K", "10K", "", false},
        {'R', "TC", "TC", "", false},  // the first word is always the value
    };
    for (const auto& c : cases) {
        const compiler::OldPassiveValue split = compiler::SplitOldPassiveValue(c.letter, c.text);
        EXPECT_EQ(c.value, split.value) << c.text;
        EXPECT_EQ(c.parameters, split.modelParameters) << c.text;
        EXPECT_EQ(c.lot, split.lot) << c.text;
    }
}

}  // namespace
