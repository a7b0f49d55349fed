// The Preferences sheet: every check box and edit of its Options, Auto Save
// and Warnings pages bound to its own preference (OK changes exactly that one,
// Cancel after Apply Now puts it back), the bounded and refused entries, the
// palette page with the colour chooser, the status bar page, and one value of
// every page through tarn.dat and a restart.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/cmdline.h"
#include "core/memory.h"
#include "core/preferences.h"
#include "core/recentlist.h"
#include "core/settings.h"
#include "core/startup_registry.h"
#include "platform/dialog.h"
#include "platform/ui/commondlg.h"
#include "shell/messages.h"
#include "shell/report.h"
#include "shell/services.h"
#include "shell/textstyles.h"
#include "shell/ui/colortable.h"
#include "shell/ui/mainframe.h"
#include "shell/ui/numfmtdlg.h"
#include "shell/ui/prefsheet.h"
#include "shell/ui/toolbarpage.h"
#include "shell/mainbuttons.h"
#include "shell/localtoolbar.h"
#include "tests/shell/testfontcatalog.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"

namespace {

namespace pp = shell::prefpage;
namespace fp = shell::fontpage;
using shell::CPreferencesSheet;
using Flag = int32_t Preferences::*;

// Tabs in their order.
enum { kOptions, kPalette, kFormat, kStatusBar, kMainToolBar, kComponentPalettes, kSave, kWarnings, kStyle };

// Pairs a control id with a pointer to a Preferences member. Because the flag is reached as
// Prefs().*c.flag, one table row is enough both to click the box and to read or write the
// preference behind it.
struct BoundCheck {
    int id;
    Flag flag;
};

// The control ids are spelled out as numbers, and a row here does two jobs: the check box test
// clicks it, and pst_Take puts its flag in the snapshot. A flag that is in none of the three
// tables can change without the snapshot comparison noticing.
const BoundCheck kOptionChecks[] = {
    {19706, &Preferences::selectMode},
    {19715, &Preferences::timeStamp},
    {19716, &Preferences::dateStamp},
    {19701, &Preferences::sound},
    {19709, &Preferences::printBackground},
    {19702, &Preferences::useBitmapsInMenus},
    {19703, &Preferences::addParenthesesToDefine},
    {19735, &Preferences::componentMenuShapeDisplay},
    {19704, &Preferences::floatingNodesCheck},
    {19713, &Preferences::addDcPathToGround},
    {19711, &Preferences::inertialCancellation},
    {19723, &Preferences::selectCurveColor},
    {19722, &Preferences::checkDcPathToGround},
    {19727, &Preferences::analysisOnTop},
    {19728, &Preferences::analysisProgressBar},
    {19717, &Preferences::gminStepping},
    {19720, &Preferences::convergenceAssist},
    {19705, &Preferences::textIncrement},
    {19714, &Preferences::componentCursor},
    {19721, &Preferences::nodeSnap},
    {19710, &Preferences::rubberBanding},
    {19719, &Preferences::blockSelectFlag},
    {19707, &Preferences::showModelPage},
    {19729, &Preferences::showSlider},
    {19718, &Preferences::addOpampPowerSupplies},
    {19736, &Preferences::nodeHighlight},
};

// The All On test walks this same table and expects 1 for each row, so a row added here must
// belong to a box that the All On button sets.
const BoundCheck kWarningChecks[] = {
    {19752, &Preferences::fileWarning},
    {19753, &Preferences::quitWarning},
    {19754, &Preferences::opampPowerWarning},
    {19755, &Preferences::dcPathWarning},
    {19756, &Preferences::timeRangeWarning},
    {19757, &Preferences::dataPointsWarning},
    {19758, &Preferences::revertWarning},
    {19759, &Preferences::acSignalWarning},
};

// The second row is also used by the minutes test, which clicks the box and expects the flag to
// stay 0 when the sheet refuses to close.
const BoundCheck kSaveChecks[] = {
    {pp::kAutoSave, &Preferences::autoSave},
    {pp::kAutoSaveEvery, &Preferences::autoSaveEvery},
};

// Every flag the sheet could touch, and the three numbers of the Options and
// Auto Save pages.
struct Snapshot {
    // Filled in table order: options, then warnings, then save. Comparison is by position, so two
    // snapshots can be compared because pst_Take builds both in the same order.
    std::vector<int32_t> flags;
    int32_t nodeRecalc, minutes, listSize, track, time;
    double warningTime;
    // Compares member by member, so a new field joins the comparison by itself. It must also be
    // filled in pst_Take: the struct gives its numbers no initial values, and a field left out
    // would compare garbage. The exact comparison of warningTime is fine because the value is
    // copied, not computed.
    bool operator==(const Snapshot&) const = default;
};

// What only start-up sets (a reset of the preferences leaves them alone).
void pst_StartUpValues() {
    // Runs after ResetAllPreferences in SetUp, in TearDown and in the restart test. Without it
    // these five values would carry over from one test to the next.
    Preferences& p = Prefs();
    p.autoSave = 0;
    p.autoSaveEvery = 0;
    p.autoSaveMinutes = 10;
    p.statusBarTrack = 1;
    p.statusBarShowTime = 0;
}

// Reads the live preferences and not the sheet's controls. Taken while a sheet is open, it
// therefore shows what Apply Now has written and not what the user has merely clicked.
Snapshot pst_Take() {
    Snapshot s;
    const Preferences& p = Prefs();
    for (const BoundCheck& c : kOptionChecks) s.flags.push_back(p.*c.flag);
    for (const BoundCheck& c : kWarningChecks) s.flags.push_back(p.*c.flag);
    for (const BoundCheck& c : kSaveChecks) s.flags.push_back(p.*c.flag);
    s.nodeRecalc = p.nodeRecalc;
    s.minutes = p.autoSaveMinutes;
    // The list size has no preference field here: it is the capacity the recent list reports,
    // which is why tests put it back with RecentFiles().Init and not through Prefs().
    s.listSize = RecentFiles().Count();
    s.track = p.statusBarTrack;
    s.time = p.statusBarShowTime;
    s.warningTime = p.warningTime;
    return s;
}

// Preferences, palettes, text styles, font catalogue, recent list and main buttons belong to the
// process and outlive a test. SetUp therefore brings them to a known state, TearDown does so again
// for whatever test runs next, and Run drives one sheet between the two.
class PrefSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.Valid());
        RegisterShellMessages();
        InstallMessageReporter();
        // The palette is freed first so that InitPalettes builds it afresh; a colour changed by an
        // earlier test would otherwise still be in it. The restart test uses the same pair to
        // forget the colours before loading the file.
        FreeProgramPalette();
        InitPalettes();
        // The former catalogue is kept so TearDown can put it back. catalog_ is a member of the
        // fixture and dies with it, so the installed pointer must not outlast the test.
        previousCatalog_ = shell::InstallFontCatalog(&catalog_);
        ResetAllPreferences();
        pst_StartUpValues();
        shell::SetDefaultTextStyles();
        RecentFiles().Init(10, "FILE_");
        // The main buttons are the process's: an earlier test may have left
        // palette buttons shown that name parts no library here holds.
        shell::MainButtons().Clear();
    }
    void TearDown() override {
        // A test that stops half way can leave a palette edit open. It is cancelled while the
        // palette it refers to still exists, before the palette is freed and rebuilt.
        if (IsPaletteBeingEdited()) CancelPaletteEdit();
        FreeProgramPalette();
        InitPalettes();
        shell::InstallFontCatalog(previousCatalog_);
        ResetAllPreferences();
        pst_StartUpValues();
        shell::SetDefaultTextStyles();
        RecentFiles().Init(10, "FILE_");
    }

    // Runs the sheet on page `tab`: `user` acts, then `answer` is pressed.
    // The colour chooser, when it opens, answers with `chosen` (or Cancel
    // when it is null).
    int Run(int tab, int answer, const std::function<void(CPreferencesSheet&)>& user,
            const platform::Color* chosen = nullptr) {
        // A fresh sheet for each call, so its pages load the preferences as they are now. DoModal
        // hands the sheet to the answerer below, which plays the user; a dialog that a page opens
        // during `user` comes back to the same answerer as a nested request. That is why the
        // lambda first sorts out what kind of request it has got.
        CPreferencesSheet sheet(nullptr);
        bool ran = false;
        platform::ScopedModalAnswerer a([&](platform::ModalRequest& request) {
            if (auto* chooser = dynamic_cast<platform::ColorDialog*>(&request)) {
                ++chooserRuns_;
                // Kept so a test can check that the chooser opened on the colour of the entry that
                // was clicked.
                chooserStart_ = chooser->GetColor();
                if (!chosen) return platform::dlgid::Cancel;
                chooser->SetColor(*chosen);
                // Changes one custom colour besides the chosen one, so the palette test can find
                // it again in Prefs().customColors[2].
                chooser->CustomColors()[2] = platform::MakeColor(1, 2, 3);
                return platform::dlgid::Ok;
            }
            // Taken only when a test has set formatDigits_; with an empty string the dialog falls
            // through to the next check and is cancelled. This test stands before the one for the
            // sheet, which works as long as the sheet is not itself a platform::Dialog.
            if (auto* dialog = dynamic_cast<platform::Dialog*>(&request); dialog && !formatDigits_.empty()) {
                // The Format dialog: general, formatDigits_ digits.
                dialog->CheckRadio(kFormatScientific, kFormatDefault, kFormatDefault);
                dialog->SetText(kFormatDigitsEdit, formatDigits_);
                return platform::dlgid::Ok;
            }
            // Compared by address, so nothing but the sheet made above gets past here. Some other
            // modal request is cancelled and cannot hang the test.
            if (&request != &sheet) return platform::dlgid::Cancel;
            // Without this flag a sheet that never reached the answerer would skip `user` and the
            // expectations in it, and the test could pass without having checked anything.
            ran = true;
            // EXPECT and not ASSERT, because this lambda returns a value and the ASSERT macros
            // need a function returning void.
            EXPECT_TRUE(sheet.UserSelectPage(tab));
            user(sheet);
            return answer;
        });
        // The result can differ from `answer`: a page that refuses OK gives Failed, and a sheet
        // that `user` has already ended with Esc gives Cancel.
        const int result = sheet.DoModal();
        EXPECT_TRUE(ran);
        return result;
    }
    // Presses the button while the sheet stays open, so a caller can look at the applied values
    // before Run's answer ends the sheet.
    static void ApplyNow(CPreferencesSheet& sheet) { sheet.PressButton(platform::dlgid::Apply); }

    twtest::TempDir dir_{"tw_prefsheet"};
    twtest::TestCatalog catalog_;
    // Digits the answerer types into the Format dialog. It must be set before the click that opens
    // the dialog; while it is empty the dialog is cancelled.
    std::string formatDigits_;
    // Counts chooser openings over the whole test, not per Run.
    int chooserRuns_ = 0;
    platform::Color chooserStart_ = 0;

private:
    platform::FontCatalog* previousCatalog_ = nullptr;
};

// Takes one check box at a time through two sheets: the first toggles it and presses OK, the
// second toggles it back, applies and cancels. For a flag that starts at 0 the preference goes 0,
// 1 after OK, 0 after Apply Now, 1 after Cancel, and the last step sets it to 0 again by hand.
TEST_F(PrefSheetTest, EachCheckBoxChangesExactlyItsPreferenceAndCancelAfterApplyPutsItBack) {
    struct Page {
        int tab;
        const BoundCheck* begin;
        const BoundCheck* end;
    };
    const Page pages[] = {{kOptions, std::begin(kOptionChecks), std::end(kOptionChecks)},
                          {kWarnings, std::begin(kWarningChecks), std::end(kWarningChecks)},
                          {kSave, std::begin(kSaveChecks), std::end(kSaveChecks)}};
    for (const Page& page : pages)
        for (const BoundCheck* c = page.begin; c != page.end; ++c) {
            // Puts the control id in the failure text; with one loop over three tables the failing
            // line alone would not tell which box it was.
            SCOPED_TRACE(c->id);
            const Snapshot before = pst_Take();
            const int32_t was = Prefs().*c->flag;
            Run(page.tab, platform::dlgid::Ok, [&](CPreferencesSheet& sheet) {
                platform::PropertyPage* shown = sheet.ActivePage();
                // An ASSERT in this lambda leaves the lambda and not the test, so the sheet is
                // still answered and the checks after Run still execute.
                ASSERT_NE(shown, nullptr);
                // The box must open showing its preference. The direct comparison relies on the
                // flag holding exactly 0 or 1.
                EXPECT_EQ(shown->GetCheck(c->id), was);
                shown->UserClick(c->id);
            });
            const Snapshot after = pst_Take();
            EXPECT_EQ(Prefs().*c->flag, was ? 0 : 1);
            Snapshot expected = before;
            // Undoes the one expected change by hand. If the whole snapshot then equals the one
            // from before, OK touched no other value in it; afterwards the toggled value is set
            // again, since the second sheet has to start from it.
            Prefs().*c->flag = was;
            EXPECT_EQ(pst_Take(), expected) << "another preference changed too";
            Prefs().*c->flag = was ? 0 : 1;

            // Toggled back with Apply Now, then Cancel: as it was after OK.
            Run(page.tab, platform::dlgid::Cancel, [&](CPreferencesSheet& sheet) {
                sheet.ActivePage()->UserClick(c->id);
                ApplyNow(sheet);
                // Checked while the sheet is open: the second click has undone the first, so after
                // Apply Now the preferences equal the snapshot from before both sheets. The Cancel
                // that follows must bring back `after`, the state this sheet was opened with.
                EXPECT_EQ(pst_Take(), before);
            });
            EXPECT_EQ(pst_Take(), after);
            // Leaves the flag as it was found, so the next box starts from the same state and a
            // failure there does not depend on this one.
            Prefs().*c->flag = was;
        }
}

// Three parts: a table of entries typed into the three edits, a refused entry read back from the
// page, and the Default button compared with ResetOptionDefaults.
TEST_F(PrefSheetTest, OptionEditsAreBoundedAndDefaultResetsTheOptions) {
    // Holds the expected result for all three values, not just the edited one, so an entry stored
    // in the wrong place fails as well.
    struct Case {
        int id;
        const char* text;
        double warningTime;
        int listSize;
        int nodeRecalc;
    };
    // The starting values, used in the table for "unchanged" and after each case to restore what
    // it changed.
    const double t0 = Prefs().warningTime;
    const int n0 = Prefs().nodeRecalc;
    const int l0 = RecentFiles().Count();
    const Case cases[] = {
        {pp::kWarningTime, "25", t0, l0, n0},   // above 20 seconds: kept
        {pp::kWarningTime, "-1", t0, l0, n0},   // below 0: kept
        {pp::kWarningTime, "2.5", 2.5, l0, n0},
        {pp::kFileListSize, "0", t0, l0, n0},   // 0 or less: the list as it is
        {pp::kFileListSize, "30", t0, 20, n0},  // at most 20
        {pp::kFileListSize, "4", t0, 4, n0},
        {pp::kNodeRecalc, "5000", t0, l0, 5000},
        {pp::kNodeRecalc, "-5", t0, l0, n0},    // not an unsigned number: kept
        {pp::kNodeRecalc, "many", t0, l0, n0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        // Writes to the options page directly, which works because Run has already selected that
        // tab.
        Run(kOptions, platform::dlgid::Ok, [&](CPreferencesSheet& sheet) { sheet.options.UserSetText(c.id, c.text); });
        EXPECT_DOUBLE_EQ(Prefs().warningTime, c.warningTime);
        EXPECT_EQ(RecentFiles().Count(), c.listSize);
        EXPECT_EQ(Prefs().nodeRecalc, c.nodeRecalc);
        // Puts all three back by hand, so the cases do not depend on their order. After "30" the
        // list has 20 places, and the next case must begin with l0 again.
        Prefs().warningTime = t0;
        Prefs().nodeRecalc = n0;
        RecentFiles().Init(l0, "FILE_");
    }

    // The page shows what it keeps: a refused time reads as the old one.
    Run(kOptions, platform::dlgid::Cancel, [&](CPreferencesSheet& sheet) {
        // "3" is the default time as the edit shows it. After "25" is applied the edit must read
        // "3" again, so Apply Now has to refresh the page as well as reject the value.
        EXPECT_EQ(sheet.options.GetText(pp::kWarningTime), "3");
        sheet.options.UserSetText(pp::kWarningTime, "25");
        ApplyNow(sheet);
        EXPECT_EQ(sheet.options.GetText(pp::kWarningTime), "3");
    });

    // The DC path check greys its companion; Default resets the options and
    // gives it back.
    Prefs().nodeRecalc = 77;
    // Values away from the defaults, so that Default has something to undo. The DC path check
    // starts at 0 so that its companion begins disabled.
    Prefs().warningTime = 9;
    Prefs().selectMode = 1;
    Prefs().sound = 0;
    Prefs().checkDcPathToGround = 0;
    Run(kOptions, platform::dlgid::Ok, [&](CPreferencesSheet& sheet) {
        auto& page = sheet.options;
        // The companion follows the box: disabled, enabled after one click, disabled after the
        // second. The two clicks leave it disabled on purpose, so that its being enabled after
        // Default can come from nothing but Default.
        EXPECT_FALSE(page.IsControlEnabled(pp::kAddDcPath));
        page.UserClick(pp::kDcPathCheck);
        EXPECT_TRUE(page.IsControlEnabled(pp::kAddDcPath));
        page.UserClick(pp::kDcPathCheck);
        EXPECT_FALSE(page.IsControlEnabled(pp::kAddDcPath));
        page.UserClick(pp::kOptionsDefault);
        EXPECT_TRUE(page.IsControlEnabled(pp::kAddDcPath));
        EXPECT_EQ(page.GetCheck(pp::kDcPathCheck), 1);
    });
    // The snapshot after OK is compared with one taken after calling the reset directly. If the
    // button did the full reset, the second reset finds nothing left to change and the two are
    // equal.
    const Snapshot after = pst_Take();
    ResetOptionDefaults();
    EXPECT_EQ(after, pst_Take());
    // The comparison above shows only that two states agree; this names one value that really had
    // to change, from 0 to 1.
    EXPECT_EQ(Prefs().checkDcPathToGround, 1);
}

TEST_F(PrefSheetTest, MinutesThatAreNoWholeNumberKeepTheSheetOpen) {
    std::vector<std::string> shown;
    // Collects the texts of reported messages in `shown`, so the test can compare the wording and
    // also see that a good entry reports nothing.
    ScopedTestReporter reporter(ScopedTestReporter::KeepTexts(shown));
    Prefs().autoSaveMinutes = 10;
    const int result = Run(kSave, platform::dlgid::Ok, [&](CPreferencesSheet& sheet) {
        sheet.save.UserClick(pp::kAutoSaveEvery);
        sheet.save.UserSetText(pp::kMinutes, "ten");
    });
    EXPECT_EQ(result, platform::dlgid::Failed);  // still open after OK
    EXPECT_EQ(shown, std::vector<std::string>{"Please enter an integer."});
    EXPECT_EQ(Prefs().autoSaveMinutes, 10);
    // The box was clicked in the same sheet, yet its flag is still 0: a refused entry holds back
    // the other change on the page too.
    EXPECT_EQ(Prefs().autoSaveEvery, 0);

    shown.clear();
    // This is a new sheet whose box opens unchecked, because the refused OK stored nothing. One
    // click therefore switches it on.
    Run(kSave, platform::dlgid::Ok, [&](CPreferencesSheet& sheet) {
        sheet.save.UserClick(pp::kAutoSaveEvery);
        sheet.save.UserSetText(pp::kMinutes, "3");
    });
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(Prefs().autoSaveMinutes, 3);
    EXPECT_EQ(Prefs().autoSaveEvery, 1);
}

TEST_F(PrefSheetTest, AllOnThenCancelLeavesTheWarningsAsTheyWere) {
    // Two warnings are switched off first, so that All On has something to change; with every flag
    // already at 1 the test could not tell Cancel from OK.
    Prefs().quitWarning = 0;
    Prefs().acSignalWarning = 0;
    const Snapshot before = pst_Take();
    Run(kWarnings, platform::dlgid::Cancel, [&](CPreferencesSheet& sheet) {
        sheet.warnings.UserClick(pp::kAllOn);
        // The boxes show 1 at once, while the preferences are compared only after Cancel. Together
        // the two checks show that the button works on the page and not on the preferences.
        for (const BoundCheck& c : kWarningChecks) EXPECT_EQ(sheet.warnings.GetCheck(c.id), 1) << c.id;
    });
    EXPECT_EQ(pst_Take(), before);
    Run(kWarnings, platform::dlgid::Ok, [&](CPreferencesSheet& sheet) { sheet.warnings.UserClick(pp::kAllOn); });
    for (const BoundCheck& c : kWarningChecks) EXPECT_EQ(Prefs().*c.flag, 1) << c.id;
}

TEST_F(PrefSheetTest, PaletteEntriesChangeThroughTheChooserOnlyOnOk) {
    const platform::Color red = platform::MakeColor(255, 0, 0);
    const platform::Color entry20 = GetPaletteColor(20, true);
    // Cancel after changing entries: the colour table as it was.
    Run(kPalette, platform::dlgid::Cancel, [&](CPreferencesSheet& sheet) {
        auto& page = sheet.palette;
        // The first kFixedColorCount entries cannot be edited and so have no button on the page. A
        // button's id is kPaletteFirstId plus the entry number, which is how the clicks below pick
        // theirs.
        for (int n = 0; n < kFixedColorCount; ++n) EXPECT_FALSE(page.HasControl(pp::kPaletteFirstId + n)) << n;
        EXPECT_TRUE(page.HasControl(pp::kPaletteFirstId + 63));
        // The click opens the chooser, which Run answers before UserClick returns. On the next
        // line the chooser has therefore already started on the old colour and given back red.
        page.UserClick(pp::kPaletteFirstId + 20);
        EXPECT_EQ(chooserStart_, entry20);
        EXPECT_EQ(page.WorkingColor(20), red);
        page.UserClick(pp::kPaletteFirstId + 40);
    }, &red);
    // One run for entry 20 and one for entry 40. A click that opened no chooser would leave the
    // colours unchanged too, and the checks after Cancel would then prove nothing.
    EXPECT_EQ(chooserRuns_, 2);
    EXPECT_FALSE(IsPaletteBeingEdited());
    EXPECT_EQ(GetPaletteColor(20, true), entry20);
    EXPECT_EQ(GetColorRow(20)->color, entry20);
    // The chooser's custom colours are kept for its next run.
    EXPECT_EQ(Prefs().customColors[2], static_cast<int32_t>(platform::MakeColor(1, 2, 3)));

    // A chooser closed with Cancel changes nothing.
    Run(kPalette, platform::dlgid::Ok, [&](CPreferencesSheet& sheet) {
        // This Run is given no colour, so the chooser ends with Cancel while the sheet ends with
        // OK. The table must come through unchanged even though the sheet stores its pages.
        sheet.palette.UserClick(pp::kPaletteFirstId + 20);
    });
    EXPECT_EQ(GetColorRow(20)->color, entry20);

    // Apply Now, then Cancel: back as well.
    Run(kPalette, platform::dlgid::Cancel, [&](CPreferencesSheet& sheet) {
        sheet.palette.UserClick(pp::kPaletteFirstId + 20);
        ApplyNow(sheet);
        // Read while the sheet is open, to show that Apply Now has reached the colour table;
        // otherwise the check after Cancel would pass without there having been anything to put
        // back.
        EXPECT_EQ(GetColorRow(20)->color, red);
    }, &red);
    EXPECT_EQ(GetColorRow(20)->color, entry20);

    // OK: the table takes it; Default then gives entry 16 its own colour back.
    Run(kPalette, platform::dlgid::Ok, [&](CPreferencesSheet& sheet) {
        sheet.palette.UserClick(pp::kPaletteFirstId + 20);
        sheet.palette.UserClick(pp::kPaletteFirstId + 16);
    }, &red);
    EXPECT_EQ(GetColorRow(20)->color, red);
    EXPECT_EQ(GetColorRow(16)->color, red);
    // The OK that stored two new colours must leave the fixed entries at their defaults.
    for (int n = 0; n < kFixedColorCount; ++n) EXPECT_EQ(GetColorRow(n)->color, GetDefaultColor(n)) << n;
    Run(kPalette, platform::dlgid::Ok, [&](CPreferencesSheet& sheet) { sheet.palette.UserClick(pp::kPaletteDefault); });
    // Entry 16 is compared with a colour written out here, entry 20 with the one read at the start
    // of the test, so one of the two checks does not depend on what the program held earlier.
    EXPECT_EQ(GetColorRow(16)->color, platform::MakeColor(0x5a, 0x91, 0xab));
    EXPECT_EQ(GetColorRow(20)->color, entry20);
}

TEST_F(PrefSheetTest, FormatButtonsEditTheirOwnFormatAndCancelRestoresAll) {
    // Copied into strings because Apply Now overwrites the preference texts while the sheet is
    // open.
    const std::string tag = Prefs().tagFormat.text, formula = Prefs().formulaFormat.text;
    Run(kFormat, platform::dlgid::Cancel, [&](CPreferencesSheet& sheet) {
        EXPECT_EQ(sheet.format.GetText(18428), tag);
        // Set before the click, since Run cancels the Format dialog while this is empty. Four
        // digits in the general format give the text "4G".
        formatDigits_ = "4";
        sheet.format.UserClick(18423);
        EXPECT_EQ(sheet.format.GetText(18428), "4G");
        // The neighbouring format must keep its text, which shows that button 18423 writes to
        // field 18428 alone of these two.
        EXPECT_EQ(sheet.format.GetText(18430), formula);
        ApplyNow(sheet);
        EXPECT_STREQ(Prefs().tagFormat.text, "4G");
    });
    EXPECT_EQ(Prefs().tagFormat.text, tag);
    EXPECT_EQ(Prefs().formulaFormat.text, formula);
}

}  // namespace

namespace {

// The main frame with its status bar, for the pages that change it.
class PrefSheetFrameTest : public PrefSheetTest {
protected:
    // The status bar preferences are set before the bar is created, so it starts with the track
    // pane and no clock. The frame is also registered as the main frame before that, as it is in
    // the second start further down.
    void SetUp() override {
        PrefSheetTest::SetUp();
        Prefs().statusBarTrack = 1;
        Prefs().statusBarShowTime = 0;
        frame_ = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame_->LoadFrame());
        SetMainFrame(frame_.get());
        ASSERT_TRUE(frame_->CreateMainStatusBar(true));
    }
    void TearDown() override {
        // The frame goes before the base class restores the palettes and the font catalogue that
        // the frame was set up under.
        frame_.reset();
        SetMainFrame(nullptr);
        PrefSheetTest::TearDown();
    }
    // The ids in pane order, so a comparison covers which panes exist, how many there are and
    // where they stand.
    std::vector<int> PaneIds() const {
        std::vector<int> ids;
        for (int i = 0; i < frame_->StatusPaneCount(); ++i) ids.push_back(frame_->StatusPaneId(i));
        return ids;
    }
    std::unique_ptr<CMainFrame> frame_;
};

// The picture a main-menu item shows, searched through the pop-ups; a null
// image when it has none (or no item has the id).
platform::Image pst_MenuIcon(platform::Menu& menu, int id) {
    for (int pos = 0; pos < menu.ItemCount(); ++pos) {
        const platform::Menu::ItemInfo item = menu.ItemAt(pos);
        if (!item.popup && item.id == id) return item.icon;
        // Goes down only into a pop-up that holds the id, and the first such pop-up decides the
        // result. HasItem must look through nested pop-ups for this to work; the test below relies
        // on the same when it asks the main menu itself for File > Open.
        if (platform::Menu* popup = item.popup ? menu.PopupAt(pos) : nullptr) {
            if (!popup->HasItem(id)) continue;
            return pst_MenuIcon(*popup, id);
        }
    }
    return platform::Image();
}

// "Use Bitmaps In Menus" puts the tool-bar pictures beside the menu items of
// their commands, and takes them away again when switched off.
TEST_F(PrefSheetFrameTest, UseBitmapsInMenusShowsTheButtonPicturesInTheMenus) {
    Prefs().useBitmapsInMenus = 0;
    platform::Menu& menu = frame_->MainMenu();
    constexpr int kFileOpen = 57601;
    // pst_MenuIcon gives a null image for a missing item as well. Without this check the next line
    // would also pass if the menu had no such item.
    ASSERT_TRUE(menu.HasItem(kFileOpen));
    EXPECT_TRUE(pst_MenuIcon(menu, kFileOpen).IsNull());
    // 19702 is the useBitmapsInMenus box of kOptionChecks. `menu` is a reference taken before the
    // sheet ran, so the pictures have to appear in the menu of the living frame, not in one built
    // later.
    Run(kOptions, platform::dlgid::Ok, [](CPreferencesSheet& sheet) { sheet.options.UserClick(19702); });
    ASSERT_EQ(Prefs().useBitmapsInMenus, 1);
    EXPECT_FALSE(pst_MenuIcon(menu, kFileOpen).IsNull()) << "File > Open shows its button";
    Run(kOptions, platform::dlgid::Ok, [](CPreferencesSheet& sheet) { sheet.options.UserClick(19702); });
    ASSERT_EQ(Prefs().useBitmapsInMenus, 0);
    EXPECT_TRUE(pst_MenuIcon(menu, kFileOpen).IsNull());
}

TEST_F(PrefSheetFrameTest, StatusBarPageSetsTheMainBarsFontAndPanes) {
    // The font the bar has before one is chosen, and the style table entry behind it. The test
    // follows both, because the bar can keep the desktop's font while the table entry stays as it
    // was.
    const platform::FontDesc desktop = frame_->StatusBarFont();
    const FontSpec item0 = ItemStyleTable[kItemStatusBarText];
    // Cancel without ever showing the page changes nothing.
    Run(kOptions, platform::dlgid::Cancel, [](CPreferencesSheet&) {});
    EXPECT_FALSE(ItemStyleTable[kItemStatusBarText].Differs(item0));
    EXPECT_EQ(frame_->StatusBarFont().face, desktop.face);
    EXPECT_EQ(frame_->StatusBarFont().height, desktop.height);
    // Shown and cancelled after changes: the same.
    Run(kStatusBar, platform::dlgid::Cancel, [](CPreferencesSheet& sheet) {
        // The list is selected by index, so the text is looked up first. Apply Now follows, so
        // that Cancel has both a bold font and a clock pane to take back.
        sheet.statusBar.UserSelect(fp::kStyle, sheet.statusBar.FindItem(fp::kStyle, "Bold"));
        sheet.statusBar.UserClick(pp::kTime);
        ApplyNow(sheet);
    });
    EXPECT_FALSE(ItemStyleTable[kItemStatusBarText].Differs(item0));
    EXPECT_EQ(PaneIds(), (std::vector<int>{kPaneRunState, kPaneMessage, kPaneTrack}));
    EXPECT_EQ(frame_->StatusBarFont().weight, desktop.weight);
    EXPECT_EQ(frame_->StatusBarFont().face, desktop.face);
    // OK with the font as it was: the bar keeps the desktop's font.
    Run(kStatusBar, platform::dlgid::Ok, [](CPreferencesSheet& sheet) { sheet.statusBar.UserClick(pp::kTrack); });
    EXPECT_EQ(frame_->StatusBarFont().face, desktop.face);
    EXPECT_FALSE(ItemStyleTable[kItemStatusBarText].Differs(item0));
    EXPECT_EQ(PaneIds(), (std::vector<int>{kPaneRunState, kPaneMessage}));
    // Sets the preference alone, without telling the bar. The next sheet opens with the box
    // checked, and its OK brings the track pane back.
    Prefs().statusBarTrack = 1;

    // A bold 12-point face, Time on: the bar and its panes at once.
    Run(kStatusBar, platform::dlgid::Ok, [](CPreferencesSheet& sheet) {
        auto& page = sheet.statusBar;
        EXPECT_EQ(page.GetCheck(pp::kTrack), 1);
        EXPECT_EQ(page.GetCheck(pp::kTime), 0);
        page.UserSelect(fp::kFace, page.FindItem(fp::kFace, "Courier New"));
        page.UserSelect(fp::kStyle, page.FindItem(fp::kStyle, "Bold"));
        page.UserSetText(fp::kSize, "12");
        page.UserClick(pp::kTime);
    });
    const FontSpec chosen = ItemStyleTable[kItemStatusBarText];
    EXPECT_EQ(FontFaceName(chosen.face), std::string("Courier New"));
    // A negative height in pixels, worked out from points at 72 to the inch. With 96 pixels per
    // inch, 12 points give -12 * 96 / 72 = -16. Multiplying first keeps the integer division from
    // losing the fraction of 96 / 72.
    EXPECT_EQ(chosen.height, -12 * catalog_.PixelsPerInch() / 72);
    const platform::FontDesc bar = frame_->StatusBarFont();
    EXPECT_EQ(bar.weight, 700);
    EXPECT_EQ(PaneIds(), (std::vector<int>{kPaneRunState, kPaneMessage, kPaneTrack, kPaneClock}));
    // The clock must have its text as soon as the pane appears, without waiting for a later
    // update.
    EXPECT_FALSE(frame_->PaneText(kPaneClock).empty());

    // The next start, with the chosen font read back into the preferences,
    // shows the bar in it from the first.
    frame_.reset();
    SetMainFrame(nullptr);
    // Stands in for the next start. ItemStyleTable is left alone between the two frames, so the
    // new bar finds the chosen font there when it is created.
    frame_ = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame_->LoadFrame());
    SetMainFrame(frame_.get());
    ASSERT_TRUE(frame_->CreateMainStatusBar(true));
    EXPECT_EQ(frame_->StatusBarFont().weight, 700);
    EXPECT_EQ(frame_->StatusBarFont().face, bar.face);
}

TEST_F(PrefSheetTest, OneValueOfEveryPageSurvivesARestartAndTarnDatIsWrittenEitherWay) {
    // The start-up steps belong to the process. They are copied here, replaced with the shell's
    // base steps for this test, and put back at the end.
    const StartupRegistry savedSteps = StartupSteps();
    StartupSteps().Clear();
    RegisterShellBaseStartup(StartupSteps());
    InstallPreferences();
    const std::string path = dir_.File("tarn.dat");
    // Sends the settings file into the test's temporary directory. The string is freed again at
    // the end of the test.
    SetString(&Startup().settingsPath, path.c_str());
    const platform::Color red = platform::MakeColor(255, 0, 0);
    formatDigits_ = "4";
    // Run is no use here because the test needs shell::RunPreferencesSheet, which makes the sheet
    // itself and writes the settings file. The answerer therefore knows the sheet by its type and
    // not by its address. The chooser gets red and the Format dialog four digits.
    auto answer = [&](int button, const std::function<void(CPreferencesSheet&)>& user) {
        platform::ScopedModalAnswerer a([&](platform::ModalRequest& request) {
            if (auto* chooser = dynamic_cast<platform::ColorDialog*>(&request)) {
                chooser->SetColor(red);
                return platform::dlgid::Ok;
            }
            if (auto* dialog = dynamic_cast<platform::Dialog*>(&request)) {
                dialog->CheckRadio(kFormatScientific, kFormatDefault, kFormatDefault);
                dialog->SetText(kFormatDigitsEdit, "4");
                return platform::dlgid::Ok;
            }
            auto* sheet = dynamic_cast<CPreferencesSheet*>(&request);
            if (!sheet) return platform::dlgid::Cancel;
            user(*sheet);
            return button;
        });
        return shell::RunPreferencesSheet(nullptr);
    };

    // Cancel writes the file too.
    std::remove(path.c_str());
    answer(platform::dlgid::Cancel, [](CPreferencesSheet&) {});
    std::ifstream written(path);
    EXPECT_TRUE(written.good());
    // Nothing changed: the file keeps its bytes and its time.
    struct stat st {};
    // Gives the file a fixed time far in the past. A rewrite then shows as a changed time at once,
    // with no need to sleep until the clock has moved on.
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    answer(platform::dlgid::Ok, [](CPreferencesSheet&) {});
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);

    // A single sheet visits six pages and one OK stores them together, so changes on pages that
    // are no longer shown must be kept until then.
    answer(platform::dlgid::Ok, [&](CPreferencesSheet& sheet) {
        sheet.UserSelectPage(kOptions);
        // 19706 is selectMode in kOptionChecks; the reload below expects it to be 1.
        sheet.options.UserClick(19706);
        sheet.options.UserSetText(pp::kNodeRecalc, "5000");
        sheet.options.UserSetText(pp::kWarningTime, "7.5");
        sheet.UserSelectPage(kPalette);
        sheet.palette.UserClick(pp::kPaletteFirstId + 20);
        sheet.UserSelectPage(kFormat);
        sheet.format.UserClick(18423);
        sheet.UserSelectPage(kStatusBar);
        sheet.statusBar.UserClick(pp::kTime);
        sheet.statusBar.UserSelect(fp::kStyle, sheet.statusBar.FindItem(fp::kStyle, "Bold"));
        sheet.UserSelectPage(kSave);
        sheet.save.UserClick(pp::kAutoSaveEvery);
        sheet.save.UserSetText(pp::kMinutes, "3");
        sheet.UserSelectPage(kWarnings);
        sheet.warnings.UserClick(19759);
    });
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // Red is stored as 255 because the red part is the low byte of a colour: MakeColor(255, 0, 0)
    // is 255. The line end is part of the search, so a longer number such as 2550 would not match.
    EXPECT_NE(text.str().find("PALETTE_20=255\r\n"), std::string::npos);
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The counterpart of the unchanged case above: with real changes the file has to be written,
    // and its time moves off the fixed one.
    EXPECT_NE(st.st_mtim.tv_sec, 1000000000);

    // A restart: defaults, then the file.
    ResetAllPreferences();
    pst_StartUpValues();
    FreeProgramPalette();
    InitPalettes();
    ASSERT_EQ(LoadSettings(), 0);
    const Preferences& p = Prefs();
    EXPECT_EQ(p.selectMode, 1);
    EXPECT_EQ(p.nodeRecalc, 5000);
    EXPECT_DOUBLE_EQ(p.warningTime, 7.5);
    EXPECT_STREQ(p.tagFormat.text, "4G");
    EXPECT_EQ(p.statusBarShowTime, 1);
    EXPECT_EQ(ItemStyleTable[kItemStatusBarText].style & 0x04, 0x04);  // bold
    EXPECT_EQ(p.autoSaveEvery, 1);
    EXPECT_EQ(p.autoSaveMinutes, 3);
    // 19759 was clicked once and its warning starts switched on, so the file must bring back a 0,
    // not just values that were raised from 0.
    EXPECT_EQ(p.acSignalWarning, 0);
    EXPECT_EQ(GetColorRow(20)->color, red);

    // Puts back the process's start-up steps, drops the settings sections this test set up and
    // frees the path, so that later tests do not use the temporary file.
    StartupSteps() = savedSteps;
    ResetSettingsSections();
    FreeString(&Startup().settingsPath);
}

TEST_F(PrefSheetTest, PreferencesPagesReadWell) {
    Run(kOptions, platform::dlgid::Cancel, [](CPreferencesSheet& sheet) {
        // The sheet opens on the first tab but walks through all of them. Each layout fault is
        // added as a failure of its own, with the page's help id, so one run lists the faults of
        // every page instead of stopping at the first.
        for (int tab = 0; tab < sheet.PageCount(); ++tab) {
            ASSERT_TRUE(sheet.UserSelectPage(tab));
            auto* page = dynamic_cast<CPropertyPage2*>(sheet.ActivePage());
            ASSERT_NE(page, nullptr);
            for (const std::string& fault : page->LayoutFaults()) ADD_FAILURE() << page->HelpId() << ": " << fault;
        }
    });
}

// ---- the Main Tool Bar and Component Palettes pages ----------------------------------------

// The parts the default palette buttons name; the resistor and the
// capacitor on palette 1, the others on none.
class pst_Parts final : public shell::PaletteComponentsPort {
public:
    // Takes the names from a store of its own, filled with the default palette buttons. The part
    // list thus follows those defaults, and the process's main buttons are not touched. Empty
    // slots name no part and are left out.
    pst_Parts() {
        shell::MainButtonStore defaults;
        defaults.ResetPaletteButtons();
        for (const shell::PaletteSlot& slot : defaults.slots)
            if (!slot.name.empty())
                parts.emplace_back(slot.name, slot.name == "Resistor" || slot.name == "Capacitor" ? 1 : 0);
    }
    // The visitor returns false to stop the walk early. The function below keeps to the same rule.
    void ForEachComponentName(const std::function<bool(const char*)>& visit) override {
        for (const auto& [name, palette] : parts)
            if (!visit(name.c_str())) return;
    }
    void ForEachComponentWithPalette(const std::function<bool(const char*, int)>& visit) override {
        for (const auto& [name, palette] : parts)
            if (!visit(name.c_str(), palette)) return;
    }
    std::string ComponentCaption(int position) override { return "Caption " + std::to_string(position); }
    bool PlaceComponent(int) override { return false; }
    void CommitInPlaceEdit() override {}
    // Part name and palette number, where 0 means on no palette. The order is the order in which
    // both walks visit the parts.
    std::vector<std::pair<std::string, int>> parts;
};

class ToolBarPagesTest : public PrefSheetTest {
protected:
    void SetUp() override {
        PrefSheetTest::SetUp();
        previousParts_ = shell::InstallPaletteComponents(&parts_);
        shell::MainButtonStore& store = shell::MainButtons();
        // The order matters: the entries are built first, then the palette buttons get their
        // default names, then visibility is set for a screen 1280 wide. Binding comes last because
        // it looks up the names in parts_, which are not there before the reset.
        store.Clear();
        store.Build();
        store.ResetPaletteButtons();
        store.ResetDefaultVisibility(ScreenWidthMask(1280), true);
        store.BindPaletteButtons(parts_);
        shell::ResetComponentPaletteNames();
        // The chosen group is kept outside the sheet, so it is set to 0 here; otherwise a test
        // could open the page on a group picked by an earlier one.
        Dialogs().toolBarGroup = 0;
    }
    void TearDown() override {
        // parts_ is a member of this fixture, so the program must be given its former port back
        // before the fixture is destroyed.
        shell::InstallPaletteComponents(previousParts_);
        shell::MainButtons().Clear();
        shell::ResetComponentPaletteNames();
        PrefSheetTest::TearDown();
    }
    // The main page's line of the Component group.
    static int ComponentLine(shell::CMainToolBarPage& page) {
        // Looks the group up in the page's own list, so the tests do not depend on its position.
        // Gives -1 when the group is not listed.
        for (size_t i = 0; i < page.groups.size(); ++i)
            if (page.groups[i] == shell::kPaletteButtonGroup) return static_cast<int>(i);
        return -1;
    }
    pst_Parts parts_;

private:
    shell::PaletteComponentsPort* previousParts_ = nullptr;
};

TEST_F(ToolBarPagesTest, AllOffThenCancelLeavesTheMainButtons) {
    const std::vector<ButtonEntry> before = shell::MainButtons().entries;
    // Makes sure there are entries at all. With an empty list the loop over `working` and the
    // final comparison would pass without checking anything.
    ASSERT_EQ(before.size(), static_cast<size_t>(shell::kMainButtonCount));
    Run(kMainToolBar, platform::dlgid::Cancel, [](CPreferencesSheet& sheet) {
        sheet.mainToolBar.UserClick(kTbAllOff);
        // `working` is the page's own copy: All Off clears it at once, while the store behind it
        // must still equal `before` after Cancel.
        for (const ButtonEntry& e : sheet.mainToolBar.working) EXPECT_EQ(e.shown, 0);
    });
    EXPECT_EQ(shell::MainButtons().entries, before);
}

TEST_F(ToolBarPagesTest, ApplyThenCancelGoesBackToBeforeTheApply) {
    const std::vector<ButtonEntry> before = shell::MainButtons().entries;
    const shell::PaletteSlot slot0 = shell::MainButtons().slots[0];
    Run(kMainToolBar, platform::dlgid::Cancel, [&](CPreferencesSheet& sheet) {
        shell::CMainToolBarPage& page = sheet.mainToolBar;
        page.UserClick(kTbAllOff);
        // The group is selected before the name is typed, because the name edit applies to the
        // button shown. No button is picked here, and the name goes to slot 0, the one checked
        // below.
        page.UserSelect(kTbGroupList, ComponentLine(page));
        page.UserSetText(kTbSlotName, "Capacitor");
        ApplyNow(sheet);
        // Looks at the store and not at the page's copy, to show that Apply Now reached it. The
        // checks after Run then prove that Cancel undid a change that had really been made.
        for (const ButtonEntry& e : shell::MainButtons().entries) EXPECT_EQ(e.shown, 0);
        EXPECT_EQ(shell::MainButtons().slots[0].name, "Capacitor");
    });
    EXPECT_EQ(shell::MainButtons().entries, before);
    EXPECT_EQ(shell::MainButtons().slots[0].name, slot0.name);
}

// OK checks each shown palette button names a part: an empty or unknown
// name keeps the sheet open on that button; a known one passes.
TEST_F(ToolBarPagesTest, PaletteButtonNamesAreCheckedOnOk) {
    std::vector<std::string> shown;
    ScopedTestReporter reporter(ScopedTestReporter::KeepTexts(shown));
    const int slot = 3;
    // slotMap turns a palette button's slot number into its index in the entries. `slots` is
    // indexed by the former, `working` by the latter.
    const int entry = shell::MainButtons().slotMap[slot];
    struct Case {
        const char* name;
        bool passes;
    };
    // The three names are empty, misspelt, and right except for case. The last one passes against
    // the part "Resistor", so the lookup ignores case.
    for (const Case c : {Case{"", false}, Case{"Resistr", false}, Case{"resistor", true}}) {
        shown.clear();
        // The sheet before may have left its group behind, so each case starts again from the
        // first one.
        Dialogs().toolBarGroup = 0;
        bool checked = false;
        const int result = Run(kMainToolBar, platform::dlgid::Ok, [&](CPreferencesSheet& sheet) {
            shell::CMainToolBarPage& page = sheet.mainToolBar;
            page.UserSelect(kTbGroupList, ComponentLine(page));
            page.UserSelect(kTbButtonList, slot);
            page.UserSetText(kTbSlotName, c.name);
            // Only a shown button has its name checked, so the button is switched on in the page's
            // copy; while hidden, even the bad names would pass.
            page.working[static_cast<size_t>(entry)].shown = 1;
            page.slots[slot].name = c.name;
            // Called directly to get its result and to see which button it selects. OK then checks
            // once more, so the same message can be kept twice; this is why only the last text is
            // compared below.
            checked = page.CheckSlotNames();
            if (!c.passes) {
                // The page shows the button that failed.
                EXPECT_EQ(page.GetSel(kTbGroupList), ComponentLine(page));
                // The button list stores the entry index as item data, so the selected line is
                // compared with `entry` and not with `slot`.
                EXPECT_EQ(page.GetItemData(kTbButtonList, page.GetSel(kTbButtonList)), entry);
            }
        });
        EXPECT_EQ(checked, c.passes) << c.name;
        if (c.passes) {
            EXPECT_EQ(result, platform::dlgid::Ok);
            // The name is stored as it was typed and not in the part's own spelling. That it was
            // matched all the same shows in the bound command, which is no longer 0.
            EXPECT_EQ(shell::MainButtons().slots[slot].name, "resistor");
            EXPECT_NE(shell::MainButtons().boundCommand[slot], 0);
        } else {
            EXPECT_EQ(result, platform::dlgid::Failed) << c.name;
            EXPECT_FALSE(shown.empty());
            // The EXPECT above does not stop the test, and calling back() on an empty vector is
            // undefined.
            if (!shown.empty()) {
                EXPECT_EQ(shown.back(), "Component name not found.");
            }
        }
    }
}

// A hidden palette button naming a part no library holds does not keep the
// sheet open (the default buttons name parts a library may lack).
TEST_F(ToolBarPagesTest, HiddenPaletteButtonsMayNameMissingParts) {
    std::vector<std::string> shown;
    ScopedTestReporter reporter(ScopedTestReporter::KeepTexts(shown));
    const int slot = 7;
    const int result = Run(kMainToolBar, platform::dlgid::Ok, [&](CPreferencesSheet& sheet) {
        shell::CMainToolBarPage& page = sheet.mainToolBar;
        // Writes the page's copies directly. The name and the hidden state have to be set
        // together, since the same name on a shown button would be refused.
        page.slots[slot].name = "No Such Part";
        page.working[static_cast<size_t>(shell::MainButtons().slotMap[slot])].shown = 0;
        EXPECT_TRUE(page.CheckSlotNames());
    });
    EXPECT_EQ(result, platform::dlgid::Ok);
    EXPECT_TRUE(shown.empty());
    // OK stores the unknown name as it stands; the button stays hidden.
    EXPECT_EQ(shell::MainButtons().slots[slot].name, "No Such Part");
    EXPECT_EQ(shell::MainButtons().entries[static_cast<size_t>(shell::MainButtons().slotMap[slot])].shown, 0);
}

TEST_F(ToolBarPagesTest, PaintingAcrossThePictureFollowsTheFirstCell) {
    Run(kMainToolBar, platform::dlgid::Cancel, [&](CPreferencesSheet& sheet) {
        shell::CMainToolBarPage& page = sheet.mainToolBar;
        page.UserSelect(kTbGroupList, ComponentLine(page));
        page.UserSelect(kTbButtonList, 5);
        const int slot = 5;
        // Clears the slot's default picture, so the row values below come only from the cells
        // painted here.
        for (uint32_t& row : page.slots[slot].rows) row = 0;
        page.slots[slot].rows[2] = 1u << 4;  // picture (4, 2): field cell (7, 5)
        // A press on a clear cell sets it; the drag then sets every cell crossed.
        EXPECT_TRUE(page.PaintCell(3, 5, true));
        EXPECT_FALSE(page.PaintCell(3, 5, false));  // the same cell again
        for (int column = 4; column <= 9; ++column) page.PaintCell(column, 5, false);
        // Field columns 3 to 9 are bits 0 to 6, which gives 0x7F. Bit 4 was set beforehand and
        // must stay set: a drag repeats what the first cell did and does not toggle.
        EXPECT_EQ(page.slots[slot].rows[2], 0x7Fu);
        // A press on a set cell clears it, and the drag clears.
        EXPECT_TRUE(page.PaintCell(5, 5, true));
        page.PaintCell(6, 5, false);
        page.PaintCell(6, 6, false);
        // The press on column 5 and the drag to column 6 clear bits 2 and 3: 0x7F less 0x0C is
        // 0x73. The drag to (6, 6) meets a cell of rows[3] that is already clear and must leave it
        // at 0.
        EXPECT_EQ(page.slots[slot].rows[2], 0x73u);
        EXPECT_EQ(page.slots[slot].rows[3], 0u);
        // Outside the picture nothing happens.
        EXPECT_FALSE(page.PaintCell(2, 5, true));
        // Column 19 would be picture column 16 and row 18 picture row 15, each one past the end of
        // a picture 16 wide and 15 high. Column 2 lies in the margin on the left.
        EXPECT_FALSE(page.PaintCell(19, 5, true));
        EXPECT_FALSE(page.PaintCell(3, 18, true));
    });
    int x = -1, y = -1;
    // The last cell inside: 18 - 3 = 15 and 17 - 3 = 14. Row 2 in the call further down lies in
    // the margin above the picture, so it has no pixel.
    EXPECT_TRUE(shell::CMainToolBarPage::FieldCellToPixel(18, 17, &x, &y));
    EXPECT_EQ(x, 15);
    EXPECT_EQ(y, 14);
    EXPECT_FALSE(shell::CMainToolBarPage::FieldCellToPixel(3, 2, &x, &y));
}

TEST_F(ToolBarPagesTest, ComponentPalettesPageNamesAndShowBoxes) {
    Run(kComponentPalettes, platform::dlgid::Ok, [&](CPreferencesSheet& sheet) {
        shell::CComponentPalettesPage& page = sheet.palettes;
        // Ids count from 0 and palettes from 1, so palette 9 is kPalettesNameFirst + 8.
        EXPECT_EQ(page.GetText(shell::kPalettesNameFirst), "Analog");
        EXPECT_EQ(page.GetText(shell::kPalettesNameFirst + 8), "Palette 9");
        // Palette 1 has parts; palette 2 has none.
        EXPECT_TRUE(page.IsControlEnabled(shell::kPalettesShowFirst));
        EXPECT_FALSE(page.IsControlEnabled(shell::kPalettesShowFirst + 1));
        page.UserSetText(shell::kPalettesNameFirst + 2, "Logic");
        page.UserSetText(shell::kPalettesNameFirst + 3, "");
    });
    EXPECT_EQ(shell::ComponentPaletteName(2), "Logic");
    // The name was cleared on the page, but an empty name is not taken and the default one stays.
    EXPECT_EQ(shell::ComponentPaletteName(3), "Digital ICs");
    // Index 2 is the third palette, so its menu text has the number 3 both as the access key and
    // in the shortcut after the tab.
    EXPECT_EQ(shell::ComponentPaletteMenuText(2), "&3:Logic\tCtrl+3");
    Run(kComponentPalettes, platform::dlgid::Cancel, [&](CPreferencesSheet& sheet) {
        sheet.palettes.UserSetText(shell::kPalettesNameFirst + 2, "Gates");
        ApplyNow(sheet);
        EXPECT_EQ(shell::ComponentPaletteName(2), "Gates");
    });
    // Cancel goes back to "Logic", the name this second sheet was opened with, and not to the
    // default.
    EXPECT_EQ(shell::ComponentPaletteName(2), "Logic");
}

}  // namespace

// The pointer over any control of any page says what it is for in the
// sheet's prompt strip, as it does in the other dialogs.
TEST_F(PrefSheetTest, EveryControlOfEveryPageHasAPrompt) {
    InstallDialogPrompts();
    Prefs().statusBarVisible = 1;
    Run(kOptions, platform::dlgid::Cancel, [](CPreferencesSheet& sheet) {
        // Without an attached strip there would be no text to read, so the walk does not begin.
        ASSERT_TRUE(sheet.PromptBar().IsAttached());
        for (int tab = 0; tab < sheet.PageCount(); ++tab) {
            ASSERT_TRUE(sheet.UserSelectPage(tab));
            auto* page = dynamic_cast<CPropertyPage2*>(sheet.ActivePage());
            ASSERT_NE(page, nullptr);
            for (int id : page->ControlIds()) {
                // A control whose prompt id is 0 has no prompt of its own to show and is passed
                // over.
                if (page->GetPromptControlId(id) == 0) continue;
                // Emptied before each control; otherwise the text of the one before would still be
                // there and would hide a missing prompt.
                sheet.PromptBar().SetText("");
                page->OnPrompt(id);
                EXPECT_NE(sheet.PromptBar().Text(), "") << "tab " << tab << ", control " << id;
            }
        }
    });
}

// Esc closes the sheet as Cancel does, wherever the focus is: what Apply Now
// changed goes back.
TEST_F(PrefSheetTest, EscClosesTheSheetAsCancel) {
    const int32_t was = Prefs().sound;
    bool ended = false;
    // Run is told to answer OK, and the expected result is Cancel. This shows that the Esc key had
    // already ended the sheet and that the later answer no longer counts.
    const int result = Run(kOptions, platform::dlgid::Ok, [&](CPreferencesSheet& sheet) {
        sheet.ActivePage()->UserClick(19701);
        ApplyNow(sheet);
        EXPECT_NE(Prefs().sound, was);
        // Puts the focus in an edit, where the key has to work as well as it does from the sheet
        // itself.
        sheet.ActivePage()->FocusControl(pp::kFileListSize);
        sheet.OnSheetKey(platform::key::Escape, platform::ModNone);
        // Read here because the sheet is a local of Run and is gone once Run returns.
        ended = sheet.HasEnded();
    });
    EXPECT_TRUE(ended);
    EXPECT_EQ(result, platform::dlgid::Cancel);
    EXPECT_EQ(Prefs().sound, was);
}
