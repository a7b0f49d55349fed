// The expression menus' device entries, which derive from the registered
// device kinds' classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "analysis/ui/limitsmenus.h"
#include "platform/menu.h"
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

// The indexes of the items of one menu level that start a new column.
std::vector<int> mk_ColumnStarts(platform::Menu& menu) {
    std::vector<int> starts;
    for (int i = 0; i < menu.ItemCount(); ++i)
        if (menu.ItemAt(i).columnBreak) starts.push_back(i);
    return starts;
}

std::vector<std::string> mk_Texts(platform::Menu& menu) {
    std::vector<std::string> texts;
    for (int i = 0; i < menu.ItemCount(); ++i) texts.push_back(menu.ItemAt(i).text);
    return texts;
}

// A device quantity is offered only for the open analysis: 25 resistors give
// a current group of 25 (so the menu offers the list dialog), which as a
// popup stands in columns of 10, 10 and 5; with no analysis every device
// group is empty. A long part name is cut so that the entry stays within 97
// characters.
TEST_F(MenuKinds, QuantityGroupsFollowTheAnalysisAndStandTenToAColumn) {
    const std::string longName = "R" + std::string(120, 'X');
    std::string deck = "T\n";
    for (int i = 1; i < 25; ++i) deck += "R" + std::to_string(i) + " N" + std::to_string(i) + " 0 1K\n";
    deck += longName + " N25 0 1K\nI1 0 N1 1M\n";
    ASSERT_EQ(OperatingPoint(deck), 0);

    const ExpressionMenuSource source = CollectExpressionMenuSource(document_.get(), 0);
    const std::vector<std::string>& currents = source.deviceGroups.at(16);
    std::vector<std::string> resistors;
    for (const std::string& entry : currents)
        if (entry.rfind("I(R", 0) == 0) resistors.push_back(entry);
    ASSERT_EQ(resistors.size(), 25u);
    EXPECT_EQ(resistors.back(), "I(" + longName.substr(0, 94) + ")");
    for (const auto& [group, entries] : source.deviceGroups)
        for (const std::string& entry : entries) EXPECT_LE(entry.size(), 97u) << entry;

    platform::Menu popup;
    int next = 500;
    AppendQuantityItems(popup, resistors, &next);
    EXPECT_EQ(popup.ItemCount(), 25);
    EXPECT_EQ(next, 525);
    EXPECT_EQ(mk_ColumnStarts(popup), (std::vector<int>{10, 20}));
    EXPECT_EQ(popup.ItemAt(24).id, 524);

    // The whole group is one item that opens the list dialog.
    ExpressionMenu menu;
    menu.Build(source, false);
    platform::Menu* variables = menu.Menu().FindPopup("Variables");
    ASSERT_NE(variables, nullptr);
    EXPECT_EQ(variables->FindPopup("Device Currents"), nullptr);
    const ExpressionMenuChoice list = menu.Choice(kIdListDeviceGroupFirst + 1);
    EXPECT_EQ(list.action, ExpressionMenuChoice::kList);
    EXPECT_EQ(list.list.size(), currents.size());

    const ExpressionMenuSource none = CollectExpressionMenuSource(document_.get(), -1);
    for (const auto& [group, entries] : none.deviceGroups) EXPECT_TRUE(entries.empty()) << group;
    EXPECT_FALSE(none.analogNodes.empty());
}

// The function categories with their fixed column heads, the operators of
// the current analysis (ampersand doubled so that it shows) and the global
// settings, whatever the analysis.
TEST(ExpressionMenuVocabulary, FunctionsOperatorsAndGlobalSettingsAreComplete) {
    const std::vector<std::string> operators = {"<",    ">",  ">=",  "<=",  "!=",  "<>", "==",  "=",  "**", "?",
                                                ":",    "*",  "/",   "+",   "-",   "~",  "&&",  "^",  "|",  "AND",
                                                "NAND", "OR", "NOR", "XOR", "NOT", "!",  "DIV", "MOD"};
    for (int kind : {-1, 0, 1, 2, 3, 4}) {
        ExpressionMenuSource source;
        source.kind = kind;
        ExpressionMenu menu;
        menu.Build(source, false);

        platform::Menu* functions = menu.Menu().FindPopup("Functions");
        ASSERT_NE(functions, nullptr);
        ASSERT_EQ(functions->ItemCount(), 10);
        std::vector<int> ids;
        for (int c = 0; c < functions->ItemCount(); ++c) {
            platform::Menu& category = *functions->PopupAt(c);
            for (int i = 0; i < category.ItemCount(); ++i) ids.push_back(category.ItemAt(i).id);
        }
        ASSERT_EQ(ids.size(), 82u) << kind;
        for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], 3400 + static_cast<int>(i));
        const struct {
            const char* category;
            const char* head;  // of the second column, null: one column
        } heads[] = {{"Complex", nullptr},    {"FFT", "CONJ"},
                     {"Calculus", nullptr},   {"Bessel", nullptr},
                     {"Series", nullptr},     {"Miscellaneous", nullptr},
                     {"Boolean", nullptr},    {"Trigonometric", "ASIN"},
                     {"Hyperbolic", "ASINH"}, {"Logarithmic / Exponential", nullptr}};
        for (const auto& h : heads) {
            platform::Menu* category = functions->FindPopup(h.category);
            ASSERT_NE(category, nullptr) << h.category;
            const std::vector<int> starts = mk_ColumnStarts(*category);
            if (!h.head) {
                EXPECT_TRUE(starts.empty()) << h.category;
                continue;
            }
            ASSERT_EQ(starts.size(), 1u) << h.category;
            EXPECT_EQ(category->ItemAt(starts[0]).text, h.head);
        }

        platform::Menu* ops = menu.Menu().FindPopup("Operators");
        ASSERT_NE(ops, nullptr);
        EXPECT_EQ(mk_Texts(*ops), operators) << kind;
        EXPECT_EQ(mk_ColumnStarts(*ops), (std::vector<int>{9, 18, 27}));
        EXPECT_EQ(menu.Choice(ops->ItemAt(16).id).text, "&");

        platform::Menu* global = menu.Menu().FindPopup("Variables")->FindPopup("Global Settings");
        ASSERT_NE(global, nullptr);
        ASSERT_EQ(global->ItemCount(), 31);
        EXPECT_EQ(global->ItemAt(0).text, "GMIN");
        EXPECT_EQ(global->ItemAt(30).text, "R_NODE_GND");
    }
}

}  // namespace
