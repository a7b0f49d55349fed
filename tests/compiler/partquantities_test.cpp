// The device quantities a schematic part offers by letter, as the probe's
// Select Variables list shows them.
#include "compiler/partquantities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/analysiskind.h"
#include "document/component_defs.h"
#include "expr/symbols.h"
#include "tests/compiler/setup_fixture.h"

namespace {

using PartQuantities = SetupFixture;
using Texts = std::vector<std::string>;

TEST_F(PartQuantities, ATransistorOffersItsQuantitiesOfTheLetter) {
    SchematicObject* q1 = AddPart(kTypeNpn, "Q1", nullptr, {1, 2, 3});
    ASSERT_NE(q1, nullptr);
    // I itself is no transistor quantity: its device mask lacks the class.
    EXPECT_EQ(compiler::ListPartQuantities(*q1, 'I', nullptr, kAnalysisTransient),
              (Texts{"IB(Q1)", "IC(Q1)", "IE(Q1)", "IS(Q1)"}));
    // In AC the wrapping function turns each into the plotted value.
    const Texts ac = compiler::ListPartQuantities(*q1, 'I', "DB", kAnalysisAc);
    ASSERT_EQ(ac.size(), 4u);
    EXPECT_EQ(ac[0], "DB(IB(Q1))");
    EXPECT_EQ(ac[3], "DB(IS(Q1))");
    EXPECT_EQ(compiler::ListPartQuantities(*q1, 'I', "DB", kAnalysisTransient)[0], "IB(Q1)");
    EXPECT_EQ(compiler::ListPartQuantities(*q1, 'I', nullptr, kAnalysisAc)[0], "IB(Q1)");
    // The letter is compared exactly.
    EXPECT_TRUE(compiler::ListPartQuantities(*q1, 'i', nullptr, kAnalysisTransient).empty());

    SchematicObject* r1 = AddPart(kTypeResistor, "R1", "1K", {1, 0});
    EXPECT_EQ(compiler::ListPartQuantities(*r1, 'I', nullptr, kAnalysisTransient), (Texts{"I(R1)"}));
    // A part without a name offers nothing.
    SchematicObject* unnamed = AddPart(kTypeResistor, nullptr, "1K", {1, 0});
    EXPECT_TRUE(compiler::ListPartQuantities(*unnamed, 'I', nullptr, kAnalysisTransient).empty());
}

// The probe asks with the clicked part's type mask and PART text.
TEST(PartQuantitiesOfAMask, TheTypesMaskAndTheNameGiveTheTexts) {
    using compiler::ListPartQuantities;
    EXPECT_EQ(ListPartQuantities(kDevBipolar, "Q1", 'I', nullptr, kAnalysisTransient),
              (Texts{"IB(Q1)", "IC(Q1)", "IE(Q1)", "IS(Q1)"}));
    const Texts voltages = ListPartQuantities(kDevBipolar, "Q1", 'V', "DB", kAnalysisAc);
    EXPECT_NE(std::find(voltages.begin(), voltages.end(), "DB(VBE(Q1))"), voltages.end());
    for (const std::string& text : voltages) EXPECT_EQ(text.rfind("DB(V", 0), 0u) << text;
    EXPECT_TRUE(ListPartQuantities(0, "Q1", 'I', nullptr, kAnalysisTransient).empty());
    EXPECT_TRUE(ListPartQuantities(kDevBipolar, "", 'I', nullptr, kAnalysisTransient).empty());
}

}  // namespace
