// Options > Default Properties For New Circuits: the tabs and their inner
// pages, and that OK and Cancel reach the defaults new windows take.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/dialect.h"
#include "core/memory.h"
#include "core/preferences.h"
#include "multirun/ui/defaultsheet.h"
#include "multirun/ui/g3dsheet.h"
#include "multirun/ui/mcprops.h"
#include "multirun/ui/mcwindow.h"
#include "plots/ui/colorpage.h"
#include "plots/ui/fftpage.h"
#include "plots/ui/numoutpages.h"
#include "platform/dialog.h"
#include "platform/frame.h"
#include "shell/localtoolbar.h"
#include "shell/ui/toolbarpage.h"
#include "tests/support/tempdir.h"

namespace {

// Both helpers use the mask of the real primary screen, so a test looks at the same width-specific
// list that the sheet edits and that BuildLocalToolBar reads when given this mask.
int dst_Mask() { return ScreenWidthMask(platform::PrimaryScreenWidth()); }
// Returns a reference into the live defaults, so each call shows what the last OK stored. A test
// that needs the earlier state must copy the list first.
DefaultButtonList& dst_List(int kind) { return DefaultToolBars().List(kind, dst_Mask()); }

// The default tool bars outlive a single test, so they are reset on both sides of each one. The
// fixture covers nothing else: tests that change Prefs, ItemStyleTable or the histogram colours
// put those back in their own last lines.
class DefaultPropertiesSheet : public ::testing::Test {
protected:
    void SetUp() override { ResetDefaultToolBars(); }
    void TearDown() override { ResetDefaultToolBars(); }
};

// Every tab in order, each showing the pages its kind's own sheet has; only
// Globals is without a tool-bar page.
TEST_F(DefaultPropertiesSheet, HasNineTabsWithTheirKindsPages) {
    // Order matters in the rows and in their page lists, because the tests below reach pages by
    // these indexes: tab 3 page 0 is the 3D Color page, tab 2 page 3 the FFT page, tab 8 page 1
    // Spice Type. Kind -1 marks the tab that belongs to no window kind.
    const struct {
        const char* caption;
        int kind;
        std::vector<std::string> pages;
    } expected[] = {
        {"Schematics", 1, {"Color/Font", "View", "Title Block", "Tool Bar"}},
        {"SPICE Files", 2, {"Color/Font", "Tool Bar"}},
        {"Analysis Plots", 5, {"Scales and Formats", "Colors, Fonts, and Lines", "Numeric Output", "FFT", "Tool Bar"}},
        {"3D Plots", 7, {"Color", "Font", "Scales and Formats", "Tool Bar"}},
        {"Monte Carlo Histograms", 6, {"Color", "Font", "Tool Bar"}},
        {"Performance Plots", 12, {"Scales and Formats", "Colors, Fonts, and Lines", "Tool Bar"}},
        {"FFT", 13, {"Scales and Formats", "Colors, Fonts, and Lines", "FFT", "Tool Bar"}},
        {"Model", 4, {"Color/Font", "Tool Bar"}},
        {"Globals", -1, {"Graphical Object", "Spice Type"}},
    };
    // Built directly rather than through RunDefaultPropertiesSheet, so that the tabs can still be
    // read after DoModal has returned.
    CPreferencesDefaultSheet sheet(nullptr);
    ASSERT_EQ(sheet.TabCount(), static_cast<int>(std::size(expected)));
    // Filled while the sheet is up and compared after it has closed; sized by the table, which the
    // assertion above has matched to the tab count.
    std::vector<std::vector<std::string>> seen(std::size(expected));
    std::vector<bool> nested(std::size(expected));
    // Stands in for the user while it is in scope: DoModal runs the lambda instead of waiting for
    // input, and the value returned becomes the result of DoModal.
    platform::ScopedModalAnswerer user([&](platform::ModalRequest&) {
        for (int i = 0; i < sheet.TabCount(); ++i) {
            // The tab has to be selected before its pages are counted, since the tool-bar page is
            // made late and could otherwise be missing from the list.
            sheet.UserSelectPage(i);
            DefaultsTabPage& tab = sheet.Tab(i);
            nested[static_cast<size_t>(i)] = tab.NestedSheet() == &tab.inner;
            for (int p = 0; p < tab.inner.PageCount(); ++p)
                seen[static_cast<size_t>(i)].push_back(tab.inner.Page(p)->Description().caption);
        }
        return platform::dlgid::Cancel;
    });
    EXPECT_EQ(sheet.DoModal(), platform::dlgid::Cancel);
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].caption);
        DefaultsTabPage& tab = sheet.Tab(static_cast<int>(i));
        EXPECT_EQ(tab.Description().caption, expected[i].caption);
        EXPECT_EQ(tab.kind, expected[i].kind);
        EXPECT_EQ(seen[i], expected[i].pages);
        // No row has an empty page list, so this asks each of the nine tabs to report its own
        // inner sheet as the nested one.
        EXPECT_EQ(nested[i], !expected[i].pages.empty());
        EXPECT_EQ(tab.inner.toolBarPage != nullptr, expected[i].kind != -1);
    }
}

// Every tab and every inner page, the tool-bar page made late included, shows
// whole: nothing cut off by the tab that holds it. The desktop stage runs
// this on X at 96 and 120 dots per inch.
TEST_F(DefaultPropertiesSheet, EveryTabsPagesReadWell) {
    CPreferencesDefaultSheet sheet(nullptr);
    // Counts the pages really visited; without it the loops would also pass on tabs that had no
    // pages at all.
    int checked = 0;
    platform::ScopedModalAnswerer user([&](platform::ModalRequest&) {
        for (int i = 0; i < sheet.TabCount(); ++i) {
            sheet.UserSelectPage(i);
            DefaultsTabPage& tab = sheet.Tab(i);
            // ADD_FAILURE does not stop the test, so one run reports the faults of all tabs and
            // pages. The tab itself is checked first, then each page it holds.
            for (const std::string& fault : tab.LayoutFaults()) ADD_FAILURE() << tab.Description().caption << ": " << fault;
            for (int p = 0; p < tab.inner.PageCount(); ++p) {
                // Each page is brought to the front before it is measured, so its controls exist
                // and have been laid out within the tab.
                tab.inner.UserSelectPage(p);
                CPropertyPage2* page = tab.inner.Page(p);
                for (const std::string& fault : page->LayoutFaults())
                    ADD_FAILURE() << tab.Description().caption << " / " << page->Description().caption << ": " << fault;
                ++checked;
            }
        }
        return platform::dlgid::Cancel;
    });
    sheet.DoModal();
    // The sum of the page lists in the test above: 4 + 2 + 5 + 4 + 3 + 3 + 4 + 2 + 2 = 29. Adding
    // or removing a page means changing both places.
    EXPECT_EQ(checked, 29);
}

// The 3D tab's Color page edits the defaults of new 3D windows: no "Set
// Default" there, Cancel leaves them and OK keeps the patch colouring and the
// colours chosen.
TEST_F(DefaultPropertiesSheet, ThreeDColorsTakeEffectOnOkOnly) {
    twtest::TempDir dir;
    // Running the sheet writes the settings file, so the path is pointed into the temporary
    // directory first.
    SetString(&Startup().settingsPath, dir.File("tarn.dat").c_str());
    const int32_t patchBefore = Prefs().patchColor;
    const uint8_t gridBefore = ItemStyleTable[kItem3DFirst + 4].color;
    // Starts as true so that the later check for false also proves that the lambda reached the
    // Color page.
    bool setDefaultShown = true;
    // Makes the same edits whichever way the sheet is closed, so the answer is the only difference
    // between the two runs.
    const auto edit = [&](int answer) {
        platform::ScopedModalAnswerer user([&](platform::ModalRequest& request) {
            auto* sheet = dynamic_cast<CPreferencesDefaultSheet*>(&request);
            if (!sheet) return answer;
            sheet->UserSelectPage(3);
            DefaultsTabPage& tab = sheet->Tab(3);
            tab.inner.UserSelectPage(0);
            auto* page = dynamic_cast<CG3DColorPage*>(tab.inner.Page(0));
            EXPECT_NE(page, nullptr);
            // A plain return follows the failed expectation because gtest's ASSERT macros return
            // without a value and cannot be used in a lambda that returns int.
            if (!page) return answer;
            setDefaultShown = page->IsControlVisible(g3dsheet::SetDefaultButton);
            page->UserClick(g3dsheet::ClearRadio + 4);       // Red
            // The object is selected before the colour is clicked, because the colour goes to the
            // selected row. Row 1 of the list corresponds to the style entry kItem3DFirst + 4, and
            // button 10 of the grid stores colour 10.
            page->UserSelect(g3dsheet::ObjectList, 1);      // Grid Color
            page->UserClick(shell::kColorGridFirstId + 10);
            return answer;
        });
        EXPECT_EQ(RunDefaultPropertiesSheet(nullptr), answer);
    };
    // Cancel runs first, while the values are still the ones saved above; after an OK there would
    // be nothing untouched left to compare with.
    edit(platform::dlgid::Cancel);
    EXPECT_FALSE(setDefaultShown);
    EXPECT_EQ(Prefs().patchColor, patchBefore);
    EXPECT_EQ(ItemStyleTable[kItem3DFirst + 4].color, gridBefore);
    edit(platform::dlgid::Ok);
    EXPECT_EQ(Prefs().patchColor, multirun::kPatchRed);
    EXPECT_EQ(ItemStyleTable[kItem3DFirst + 4].color, 10);
    // Both values live in tables shared by the whole program, so the OK run's changes are taken
    // back by hand.
    Prefs().patchColor = patchBefore;
    ItemStyleTable[kItem3DFirst + 4].color = gridBefore;
}

// Esc ends the sheet as Cancel wherever the focus is: on a page's control
// (the key reaches the outer sheet) or on a tab's own tab row (the inner
// sheet's); the colour chosen before it is dropped.
TEST_F(DefaultPropertiesSheet, EscCancelsTheSheetFromEitherLevel) {
    twtest::TempDir dir;
    SetString(&Startup().settingsPath, dir.File("tarn.dat").c_str());
    const int32_t patchBefore = Prefs().patchColor;
    for (const bool fromInner : {false, true}) {
        SCOPED_TRACE(fromInner ? "the tab's tab row" : "a page's control");
        bool ended = false;
        platform::ScopedModalAnswerer user([&](platform::ModalRequest& request) {
            auto* sheet = dynamic_cast<CPreferencesDefaultSheet*>(&request);
            if (!sheet) return platform::dlgid::Ok;
            sheet->UserSelectPage(3);
            DefaultsTabPage& tab = sheet->Tab(3);
            tab.inner.UserSelectPage(0);
            if (auto* page = dynamic_cast<CG3DColorPage*>(tab.inner.Page(0)))
                page->UserClick(g3dsheet::ClearRadio + 4);  // Red
            // The cast gives both branches the common base type, so target refers to the real
            // sheet object in either case and nothing is copied.
            CPropertySheet2& target = fromInner ? static_cast<CPropertySheet2&>(tab.inner) : *sheet;
            target.OnSheetKey(platform::key::Escape, platform::ModNone);
            // Read before the lambda returns: its own Cancel answer would give the same DoModal
            // result even if the key had done nothing.
            ended = sheet->HasEnded() && sheet->Result() == platform::dlgid::Cancel;
            return platform::dlgid::Cancel;
        });
        EXPECT_EQ(RunDefaultPropertiesSheet(nullptr), platform::dlgid::Cancel);
        EXPECT_TRUE(ended);
        EXPECT_EQ(Prefs().patchColor, patchBefore);
    }
}

// The Monte Carlo tab's Tool Bar page: Cancel leaves the kind's default bar,
// OK keeps the choice and the next new histogram window takes it. Either way
// the settings file is written once the sheet has closed.
TEST_F(DefaultPropertiesSheet, MonteCarloToolBarTakesEffectOnOkOnly) {
    twtest::TempDir dir;
    const std::string settings = dir.File("tarn.dat");
    SetString(&Startup().settingsPath, settings.c_str());
    // A copy on purpose: dst_List returns the live list, and a reference would change along with
    // the OK run and always compare equal.
    const DefaultButtonList before = dst_List(kDocMonteCarlo);
    // These two preconditions make the edits visible. With no buttons, All Off would change
    // nothing, and with top already 0, the Left click would prove nothing.
    ASSERT_FALSE(before.entries.empty());
    ASSERT_EQ(before.top, 1);
    const auto edit = [&](int answer) {
        platform::ScopedModalAnswerer user([&](platform::ModalRequest& request) {
            auto* sheet = dynamic_cast<CPreferencesDefaultSheet*>(&request);
            if (!sheet) return answer;
            sheet->UserSelectPage(4);
            DefaultsTabPage& tab = sheet->Tab(4);
            EXPECT_EQ(tab.kind, kDocMonteCarlo);
            // Read only after the tab has been selected, since this page is made late.
            CLocalToolBarPage* bar = tab.inner.toolBarPage;
            EXPECT_NE(bar, nullptr);
            if (!bar) return answer;
            // The tool-bar page is the last one of its tab. Selecting it initialises its controls,
            // which the clicks below need.
            tab.inner.UserSelectPage(tab.inner.PageCount() - 1);
            EXPECT_TRUE(bar->IsInitialised());
            // All Off clears the shown flag of every entry and Left turns top from 1 to 0; the
            // checks after the OK run look for these two effects.
            bar->UserClick(kTbAllOff);
            bar->UserClick(kTbLeft);
            return answer;
        });
        EXPECT_EQ(RunDefaultPropertiesSheet(nullptr), answer);
    };

    edit(platform::dlgid::Cancel);
    EXPECT_EQ(dst_List(kDocMonteCarlo).entries, before.entries);
    EXPECT_EQ(dst_List(kDocMonteCarlo).top, 1);
    EXPECT_TRUE(std::filesystem::exists(settings));
    // Removed so that the existence check after the OK run can only be met by a file which that
    // run wrote itself.
    std::filesystem::remove(settings);

    edit(platform::dlgid::Ok);
    EXPECT_TRUE(std::filesystem::exists(settings));
    EXPECT_EQ(dst_List(kDocMonteCarlo).top, 0);
    for (const ButtonEntry& e : dst_List(kDocMonteCarlo).entries) EXPECT_EQ(e.shown, 0);
    // A new histogram document must copy the stored defaults, both buttons and position, when it
    // builds its bar for the same mask.
    CMCDoc histogram;
    histogram.BuildLocalToolBar(dst_Mask());
    EXPECT_EQ(histogram.localToolBar.buttons, dst_List(kDocMonteCarlo).entries);
    EXPECT_EQ(histogram.localToolBar.top, 0);
    // The other kinds keep theirs.
    EXPECT_EQ(dst_List(kDocAnalysisPlot).entries, GetDefaultButtonList(kDocAnalysisPlot, dst_Mask()).entries);
    FreeString(&Startup().settingsPath);
}

// Default on the Monte Carlo colour page resets the defaults at once; Cancel
// puts back the colours the sheet found, OK keeps the program's own.
TEST_F(DefaultPropertiesSheet, CancelUndoesTheColourPagesDefault) {
    int saved[kHistColorCount];
    LoadHistogramDefaultColors(saved);
    int changed[kHistColorCount];
    std::copy(std::begin(saved), std::end(saved), changed);
    // Picks a colour sure to differ from the program's own: 9 normally, 12 if the default is 9
    // already. If the two were equal, the Cancel and OK results could not be told apart.
    changed[kHistBarFrontColor] = kDefaultHistogramColors[kHistBarFrontColor] == 9 ? 12 : 9;
    for (int answer : {platform::dlgid::Cancel, platform::dlgid::Ok}) {
        SCOPED_TRACE(answer);
        // Stored again in each pass and before the sheet is made, so the sheet finds the changed
        // colours and Cancel has something other than the program's own to put back.
        StoreHistogramDefaultColors(changed);
        CPreferencesDefaultSheet sheet(nullptr);
        platform::ScopedModalAnswerer user([&](platform::ModalRequest&) {
            sheet.UserSelectPage(4);
            CPropertyPage2* colors = sheet.Tab(4).inner.Page(0);
            // Selecting the tab is enough to initialise its first inner page, so no inner
            // selection is made here.
            EXPECT_TRUE(colors && colors->IsInitialised());
            if (colors) colors->UserClick(kMcDefaultButton);
            return answer;
        });
        sheet.DoModal();
        int now[kHistColorCount];
        LoadHistogramDefaultColors(now);
        // Default has already overwritten the stored colours in both passes, so the Cancel pass
        // checks a real restore and not merely that nothing was written.
        const int* expected = answer == platform::dlgid::Cancel ? changed : kDefaultHistogramColors;
        EXPECT_TRUE(std::equal(std::begin(now), std::end(now), expected));
    }
    StoreHistogramDefaultColors(saved);
}

// The Globals tab's Spice Type page sets the dialect of new SPICE texts on OK
// only.
TEST_F(DefaultPropertiesSheet, GlobalsSpiceTypeOnOkOnly) {
    const int32_t saved = Prefs().spiceType;
    // A known start that differs from the dialect clicked below. The Cancel pass must leave it in
    // place, so the OK pass starts from it as well.
    Prefs().spiceType = kSpiceDialectAmbiguous;
    for (int answer : {platform::dlgid::Cancel, platform::dlgid::Ok}) {
        SCOPED_TRACE(answer);
        CPreferencesDefaultSheet sheet(nullptr);
        platform::ScopedModalAnswerer user([&](platform::ModalRequest&) {
            sheet.UserSelectPage(8);
            sheet.Tab(8).inner.UserSelectPage(1);
            CPropertyPage2* page = sheet.Tab(8).inner.Page(1);
            EXPECT_TRUE(page && page->IsInitialised());
            if (page) {
                // The dialect constants serve as the ids of the radio buttons too, so the same
                // value names both the setting and its control.
                EXPECT_EQ(page->GetCheck(kSpiceDialectAmbiguous), 1);
                page->UserClick(kSpiceDialectPSpice);
            }
            return answer;
        });
        sheet.DoModal();
        EXPECT_EQ(Prefs().spiceType, answer == platform::dlgid::Ok ? kSpiceDialectPSpice : kSpiceDialectAmbiguous);
    }
    Prefs().spiceType = saved;
}


// The Analysis Plots tab's Colors, Numeric Output and FFT pages edit the defaults for
// new circuits: Cancel leaves them, OK stores what the pages show, and
// "Default" there gives the program's own values.
TEST_F(DefaultPropertiesSheet, AnalysisPlotOutputDefaultsTakeEffectOnOkOnly) {
    twtest::TempDir dir;
    const std::string settings = dir.File("tarn.dat");
    SetString(&Startup().settingsPath, settings.c_str());
    // Every value the test touches starts away from its expected result: the switches at 1, the
    // points at 4096 rather than the program's 1024, the curve colour at 12 rather than 5.
    std::fill(std::begin(Prefs().numericOutput), std::end(Prefs().numericOutput), 1);
    Prefs().analysisFft.ResetDefaults();
    // Must follow ResetDefaults, which would otherwise put the points back to the program's own
    // value.
    SetString(&Prefs().analysisFft.Points, "4096");
    const int32_t curveColor = Prefs().analysisPlot.waveforms[0].lineColor;
    Prefs().analysisPlot.waveforms[0].lineColor = 12;
    const auto edit = [&](int answer) {
        platform::ScopedModalAnswerer user([&](platform::ModalRequest& request) {
            auto* sheet = dynamic_cast<CPreferencesDefaultSheet*>(&request);
            if (!sheet) return answer;
            sheet->UserSelectPage(2);
            DefaultsTabPage& tab = sheet->Tab(2);
            EXPECT_EQ(tab.kind, kDocAnalysisPlot);
            // The colour page: "Curve 1" takes colour 5.
            tab.inner.UserSelectPage(1);
            auto* colors = dynamic_cast<CG2DColorPage*>(tab.inner.Page(1));
            EXPECT_NE(colors, nullptr);
            if (!colors) return answer;
            EXPECT_FALSE(colors->IsControlVisible(kCmdCopyToDefaults));
            // The fixed items come first in the list, so the row with this index is the first
            // curve, stored as waveforms[0].
            colors->UserSelect(colorpage::ItemList, plotprops::kFixedItems2D);
            colors->UserClick(colorpage::FirstColorButton + 5);
            tab.inner.UserSelectPage(2);
            auto* output = dynamic_cast<CG2DNumericOutputPage*>(tab.inner.Page(2));
            EXPECT_NE(output, nullptr);
            if (!output) return answer;
            EXPECT_FALSE(output->IsControlVisible(kCmdCopyToDefaults));
            // A click toggles the switch, so entry 3 goes from 1 to 0 when OK stores the page.
            output->UserClick(numoutpage::FirstSwitch + 3);
            tab.inner.UserSelectPage(3);
            auto* fft = dynamic_cast<CFFTPage*>(tab.inner.Page(3));
            EXPECT_NE(fft, nullptr);
            if (!fft) return answer;
            EXPECT_EQ(fft->GetText(fftpage::PointsCombo), "4096");
            // Despite the command's name, here it loads the program's own values, not the stored
            // 4096. The harmonics are typed afterwards so that this click cannot replace them.
            fft->UserClick(kCmdCopyFromDefaults);
            fft->UserSetText(fftpage::HarmonicsEdit, "20");
            return answer;
        });
        EXPECT_EQ(RunDefaultPropertiesSheet(nullptr), answer);
    };
    edit(platform::dlgid::Cancel);
    EXPECT_EQ(Prefs().analysisPlot.waveforms[0].lineColor, 12);
    EXPECT_EQ(Prefs().numericOutput[3], 1);
    EXPECT_STREQ(Prefs().analysisFft.Points, "4096");
    edit(platform::dlgid::Ok);
    EXPECT_EQ(Prefs().numericOutput[3], 0);
    // 1024 comes from the Default click and 20 from the typing after it, so OK stored the page as
    // it stood at the end.
    EXPECT_STREQ(Prefs().analysisFft.Points, "1024");
    EXPECT_STREQ(Prefs().analysisFft.Harmonics, "20");
    EXPECT_EQ(Prefs().analysisPlot.waveforms[0].lineColor, 5);
    Prefs().analysisPlot.waveforms[0].lineColor = curveColor;
    std::fill(std::begin(Prefs().numericOutput), std::end(Prefs().numericOutput), 1);
    Prefs().analysisFft.ResetDefaults();
    // The path is kept in the start-up record beyond this test, so it is released here instead of
    // being left to name the temporary file.
    FreeString(&Startup().settingsPath);
}

}  // namespace
