// The Title Block property page on a sheet of its own, answered by the test.
#include "schematic/titleblockpage.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/memory.h"
#include "platform/dialog.h"
#include "schematic/titleblock.h"

namespace tbp = titleblockpage;

namespace {

// Tests the title block page on a property sheet, with the test playing the user. tbpt_Run opens a
// sheet holding that one page and passes it to a lambda, whose return value is the answer that
// closes the sheet. The fixture fills the shared default block and the circuit's block
// differently, so each check can tell which of them was changed. Page edits reach the edited block
// on OK, while the button that copies to the defaults takes effect even if the sheet is then
// cancelled.
void tbpt_Set(TitleBlockSettings& block, const char* first, int show) {
    for (int i = 0; i < 5; ++i) SetString(&block.fields[i], i == 0 ? first : "");
    block.oneTitle = 1;
    block.border = 0;
    block.show = show;
}

// Runs a sheet with the page; `act` works on the open page and gives the answer.
int tbpt_Run(TitleBlockSettings* edited, bool owned, const std::function<int(CTitleBlockPage&)>& act) {
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) {
        auto* sheet = dynamic_cast<CPropertySheet2*>(&r);
        // Any other modal request is answered with Failed and never reaches `act`.
        if (!sheet) return platform::dlgid::Failed;
        // The unchecked cast holds because the page added below is the sheet's first.
        return act(*static_cast<CTitleBlockPage*>(sheet->Page(0)));
    });
    // The page and `remembered` are declared before the sheet, which gets their addresses, so they
    // are destroyed after it.
    CTitleBlockPage page(edited, owned);
    int remembered = 0;
    CPropertySheet2 sheet("Properties", nullptr, nullptr, &remembered);
    sheet.AddPage(&page);
    return sheet.DoModal();
}

// The two blocks also differ in `show`, 0 for the default and 1 for the circuit, so the check box
// tells them apart as well as the text does.
class TitleBlockPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        tbpt_Set(DefaultTitleBlock(), "$name (default)", 0);
        tbpt_Set(circuit_, "Amplifier", 1);
    }
    void TearDown() override {
        FreeTitleBlock(&circuit_);
        TitleBlockSettings empty;
        StoreDefaultTitleBlock(empty);
        FreeTitleBlock(&empty);
    }
    TitleBlockSettings circuit_;
};

TEST_F(TitleBlockPageTest, OkStoresWhatThePageShows) {
    std::string list;
    bool setDefaultShown = false;
    tbpt_Run(&circuit_, true, [&](CTitleBlockPage& page) {
        EXPECT_EQ(page.GetText(tbp::Field1), "Amplifier");
        EXPECT_EQ(page.GetCheck(tbp::ShowBlock), 1);
        list = page.GetText(tbp::VariableList);
        setDefaultShown = page.IsControlVisible(kCmdCopyToDefaults);
        EXPECT_EQ(page.LayoutFaults(), std::vector<std::string>());
        // The field controls have consecutive ids, so Field1 + 3 edits fields[3].
        page.UserSetText(tbp::Field1 + 3, "Rev $date");
        // The border starts at 0, so a single click must store 1.
        page.UserClick(tbp::Border);
        return platform::dlgid::Ok;
    });
    EXPECT_STREQ(circuit_.fields[0], "Amplifier");
    EXPECT_STREQ(circuit_.fields[3], "Rev $date");
    EXPECT_EQ(circuit_.border, 1);
    EXPECT_TRUE(setDefaultShown);
    // rfind with position 0 matches at the start alone, so this tests that the list begins with
    // $NAME.
    EXPECT_EQ(list.rfind("$NAME\tThis prints the circuit name.", 0), 0u);
    EXPECT_NE(list.find("$PAGENAME\tThis prints the name of the page."), std::string::npos);
    EXPECT_NE(list.find("$MAXSHEET\tThis prints the largest sheet number"), std::string::npos);
}

TEST_F(TitleBlockPageTest, CancelAfterDefaultLeavesTheCircuitsBlockAsItWas) {
    tbpt_Run(&circuit_, true, [&](CTitleBlockPage& page) {
        // This loads the defaults into the controls and not into the block, which is why Cancel
        // can still drop them.
        page.UserClick(kCmdCopyFromDefaults);
        EXPECT_EQ(page.GetText(tbp::Field1), "$name (default)");
        EXPECT_EQ(page.GetCheck(tbp::ShowBlock), 0);
        return platform::dlgid::Cancel;
    });
    EXPECT_STREQ(circuit_.fields[0], "Amplifier");
    EXPECT_EQ(circuit_.show, 1);
}

TEST_F(TitleBlockPageTest, SetDefaultAndTheDefaultsOwnPage) {
    tbpt_Run(&circuit_, true, [&](CTitleBlockPage& page) {
        page.UserSetText(tbp::Field1, "House style");
        // Copies what the page shows now, including the text just typed, and not what the
        // circuit's block holds.
        page.UserClick(kCmdCopyToDefaults);
        return platform::dlgid::Cancel;
    });
    EXPECT_STREQ(DefaultTitleBlock().fields[0], "House style");
    EXPECT_STREQ(circuit_.fields[0], "Amplifier");

    // The default's own page hides Set Default; its Default is the factory block.
    bool setDefaultShown = true;
    // Here the edited block is the default itself, so copying the default back would change
    // nothing. The factory texts must appear instead: "$name", not the "$name (default)" stored by
    // SetUp.
    tbpt_Run(&DefaultTitleBlock(), false, [&](CTitleBlockPage& page) {
        setDefaultShown = page.IsControlVisible(kCmdCopyToDefaults);
        page.UserClick(kCmdCopyFromDefaults);
        EXPECT_EQ(page.GetText(tbp::Field1 + 4), "Page $page of $maxpage");
        return platform::dlgid::Ok;
    });
    EXPECT_FALSE(setDefaultShown);
    EXPECT_STREQ(DefaultTitleBlock().fields[0], "$name");
    EXPECT_STREQ(DefaultTitleBlock().fields[1], "$user $company");
}

}  // namespace
