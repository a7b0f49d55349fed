// The Parts List lines, Set Cost and Power, and their two dialogs answered by
// the test.
#include "library/partslist.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "library/partslistdlg.h"
#include "platform/dialog.h"
#include "tests/library/library_fixture.h"
#include "tests/support/test_reporter.h"

namespace pld = partslistdlg;

namespace {

// Three definitions picked for their differences: R2 has a cost, a power and a memo, "amp" is in
// lower case so that a case-sensitive sort would put it last, and Odd names a shape that has no
// link.
class PartsList : public libtest::LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        library_ = ComponentLibraryAt(AddLibrary(Path("Parts.cmp").c_str()));
        ComponentDef* r = Define(library_, "R2", kTypeResistor, "Resistor");
        r->cost = 1.5;
        r->power = 0.25;
        r->SetMemo("Carbon film");
        Define(library_, "amp", kTypeMacro, "AutoMacro");
        Define(library_, "Odd", kTypeCapacitor, "Lost Shape");
    }
    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    ComponentLibrary* library_ = nullptr;
};

TEST_F(PartsList, LinesFollowTheChosenColumnsDelimiterAndQualifier) {
    using O = PartsListOptions;
    struct Case {
        O options;
        const char* expected;
    };
    O tabsCost;
    tabsCost.delimiter = O::kTabs, tabsCost.qualifier = O::kNoQualifier, tabsCost.cost = true;
    O shapes;
    shapes.delimiter = O::kCommas, shapes.qualifier = O::kSingleQuotes, shapes.shape = true;
    O all;
    // The qualifier is left at its default, double quotes. It goes round text columns and their
    // headings, while Cost and Power stay bare in both the heading and the lines.
    all.delimiter = O::kSemicolon, all.memo = all.definition = all.shape = all.cost = all.power = true;
    const Case cases[] = {
        // Names only, in name order without case, under a qualified header.
        {O(), "\"Name\"\n\"amp\"\n\"Odd\"\n\"R2\"\n"},
        {tabsCost, "Name\tCost\namp\t0\nOdd\t0\nR2\t1.5\n"},
        // The macro box, a stored name without a link, a linked shape.
        {shapes, "'Name','Shape'\n'amp','AutoMacro'\n'Odd','Lost Shape'\n'R2','Resistor'\n"},
        {all,
         "\"Name\";\"Shape\";\"Definition\";Cost;Power;\"Memo\"\n"
         "\"amp\";\"AutoMacro\";\"Macro\";0;0;\"\"\n"
         "\"Odd\";\"Lost Shape\";\"Capacitor\";0;0;\"\"\n"
         "\"R2\";\"Resistor\";\"Resistor\";1.5;0.25;\"Carbon film\"\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatPartsList(*library_, nullptr, c.options), c.expected);
    EXPECT_FALSE(library_->indexed);  // the lookup index is left alone
}

TEST_F(PartsList, SelectedGroupIsHeadedByItsPathAndRecurses) {
    ComponentGroup* analog = library_->root.AddChildGroup(true, -1);
    analog->name = "Analog";
    ComponentGroup* passive = analog->AddChildGroup(true, -1);
    passive->name = "Passive";
    // A definition belongs to a group through the group's id. "amp" is given none and so is listed
    // with the root.
    FindComponentByName("R2")->groupId = passive->id;
    FindComponentByName("Odd")->groupId = analog->id;
    PartsListOptions o;
    o.selectedGroupOnly = true;
    o.qualifier = PartsListOptions::kNoQualifier;
    // The root's own parts follow the heading line directly. Each group below comes after a blank
    // line and its path, parents before children.
    EXPECT_EQ(FormatPartsList(*library_, &library_->root, o), "Name\namp\n\nAnalog\nOdd\n\nAnalog\\Passive\nR2\n");
    // The path is still given from the top, although Analog itself is not listed and Odd is left
    // out.
    EXPECT_EQ(FormatPartsList(*library_, passive, o), "Name\n\nAnalog\\Passive\nR2\n");
    // Without the group choice the whole library is listed.
    o.selectedGroupOnly = false;
    EXPECT_EQ(FormatPartsList(*library_, passive, o), "Name\namp\nOdd\nR2\n");
}

TEST_F(PartsList, SetCostAndPowerHonoursOnlyZeroValues) {
    ComponentDef* cheap = Define(library_, "R9", kTypeResistor, "Resistor");
    // `onlyZero` is on by default. R2 therefore keeps its 1.5 in the first change while R9, still
    // at 0, takes the 3.
    CostPowerChange change;
    change.type = kTypeResistor;
    EXPECT_FALSE(SetCostAndPower(change));  // neither value ticked
    change.setCost = true;
    change.cost = 3;
    EXPECT_TRUE(SetCostAndPower(change));
    EXPECT_EQ(FindComponentByName("R2")->cost, 1.5);
    EXPECT_EQ(cheap->cost, 3);
    EXPECT_EQ(FindComponentByName("Odd")->cost, 0);  // another type
    EXPECT_TRUE(library_->modified);
    // `setCost` and the cost of 3 carry over from the first change, so this call sets both values
    // and now replaces R2's nonzero ones.
    change.onlyZero = false;
    change.setPower = true;
    change.power = 0.5;
    EXPECT_TRUE(SetCostAndPower(change));
    EXPECT_EQ(FindComponentByName("R2")->cost, 3);
    EXPECT_EQ(FindComponentByName("R2")->power, 0.5);
}

TEST_F(PartsList, DialogWritesTheFileAndStaysOpenWhenItCannot) {
    // The first run fails to write into a missing folder; the dialog stays.
    int reports = 0;
    ScopedTestReporter reporter([&](const MessageRequest&) { return ++reports, 0; });
    const std::string bad = Path("missing/list.txt");
    // Plays the user while `DoModal` runs: the first press of OK is made inside the callback, the
    // second by returning Ok at its end.
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) {
        auto& d = dynamic_cast<platform::Dialog&>(r);
        // The proposed file is the library's own path with its extension replaced, so Parts.cmp
        // gives Parts.TXT.
        EXPECT_EQ(d.GetText(pld::kFileName), Path("Parts.TXT"));
        EXPECT_EQ(d.GetCheckedRadio(pld::kTabs, pld::kSpaces), pld::kSpaces);
        EXPECT_EQ(d.LayoutFaults(), std::vector<std::string>());
        d.UserSetText(pld::kFileName, bad);
        // The write fails and is reported once. The dialog must not end, so that the name can be
        // corrected and the same dialog used again.
        d.PressButton(1);
        EXPECT_FALSE(d.HasEnded());
        d.UserSetText(pld::kFileName, Path("list.txt"));
        d.UserClick(pld::kTabs);
        d.UserClick(pld::kNoQualifier);
        d.UserClick(pld::kCost);
        return platform::dlgid::Ok;
    });
    CPartsListDlg dialog(*library_, nullptr, nullptr);
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(ReadFile(Path("list.txt")), "Name\tCost\namp\t0\nOdd\t0\nR2\t1.5\n");
    // The dialog's choices outlive it in these shared settings. Putting the defaults back keeps
    // tabs and the cost column out of later tests.
    PartsListSettings() = PartsListOptions();
}

TEST_F(PartsList, SetButtonNeedsATypeAndAValueToSet) {
    // A second resistor with a power of 0, beside R2's 0.25, lets one press of Set show both a
    // changed and a kept value.
    ComponentDef* fresh = Define(library_, "R9", kTypeResistor, "Resistor");
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) {
        auto& d = dynamic_cast<platform::Dialog&>(r);
        EXPECT_FALSE(d.IsControlEnabled(pld::kSet));
        EXPECT_EQ(d.GetCheck(pld::kOnlyZero), 1);
        const int resistor = d.FindItem(pld::kTypeCombo, "Resistor");
        EXPECT_GE(resistor, 0);
        EXPECT_EQ(d.FindItem(pld::kTypeCombo, "BUFA"), -1);  // array gates are not offered
        d.UserSelect(pld::kTypeCombo, resistor);
        // A chosen type is not enough; the button waits until cost or power is ticked as well.
        EXPECT_FALSE(d.IsControlEnabled(pld::kSet));
        d.UserClick(pld::kPowerCheck);
        EXPECT_TRUE(d.IsControlEnabled(pld::kSet));
        // The field takes a unit suffix: "2m" is read as 2e-3.
        d.UserSetText(pld::kPowerText, "2m");
        // Set applies the change and leaves the dialog open, so it is closed separately. `Changed`
        // then tells the caller that something was altered.
        d.UserClick(pld::kSet);
        return pld::kClose;
    });
    CCompSetDlg dialog(nullptr);
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_TRUE(dialog.Changed());
    EXPECT_DOUBLE_EQ(FindComponentByName("R2")->power, 0.25);  // not zero: kept
    EXPECT_DOUBLE_EQ(fresh->power, 2e-3);
    EXPECT_DOUBLE_EQ(FindComponentByName("Odd")->power, 0);
}

}  // namespace
