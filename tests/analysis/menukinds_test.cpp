// The expression menus' device entries, which derive from the registered
// device kinds' classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "analysis/ui/limitsmenus.h"
#include "tests/devices/deck_fixture.h"

namespace {

using MenuKinds = DeckOperatingPointFixture;

// Under a quantity of several classes the two-terminal kinds come first and
// the dependent sources after them (the records of one kind in their list's
// order), the transistors in the order bipolar, MOSFET, JFET.
TEST_F(MenuKinds, DevicesAreListedInTheirClassesOrder) {
    ASSERT_EQ(OperatingPoint("T\nE2 4 0 POLY(1) 1 0 0 2\nE1 3 0 1 0 2\nV1 1 0 1\nR1 1 2 1K\nD1 2 0 DM\n"
                             "C1 2 0 1N\nJ1 0 1 5 JM\nM1 0 1 5 5 MM\nQ1 0 1 5 QM\nR5 5 0 1K\n"
                             ".MODEL DM D\n.MODEL QM NPN\n.MODEL JM NJF\n.MODEL MM NMOS\n"),
              0);
    const ExpressionMenuSource source = CollectExpressionMenuSource(document_.get(), 0);
    const std::vector<std::string>& voltages = source.deviceGroups.at(15);
    auto inOrder = [&](std::initializer_list<const char*> entries) {
        std::vector<size_t> at;
        for (const char* entry : entries) {
            const auto found = std::find(voltages.begin(), voltages.end(), entry);
            EXPECT_NE(found, voltages.end()) << entry;
            at.push_back(static_cast<size_t>(found - voltages.begin()));
        }
        return std::is_sorted(at.begin(), at.end());
    };
    EXPECT_TRUE(inOrder({"V(R1)", "V(R5)", "V(C1)", "V(D1)", "V(V1)", "V(E2)", "V(E1)"}));
    EXPECT_TRUE(inOrder({"VS(Q1)", "VS(M1)", "VS(J1)"}));
}

}  // namespace
