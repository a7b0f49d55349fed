// The Scales and Formats page of the defaults for new plot windows: OK writes
// the kind's defaults (grid counts kept within 2..100), Default resets them at
// once and Cancel does not undo that.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/preferences.h"
#include "platform/dialog.h"
#include "shell/ui/scalesformatspage.h"

namespace {

namespace sf = scalesformats;

class ScalesFormatsPage : public ::testing::Test {
protected:
    void SetUp() override { ResetAllPreferences(); }
    void TearDown() override { ResetAllPreferences(); }
    // Runs the page alone in a sheet; `user` acts on it, then the answer is pressed.
    template <class F>
    static void Run(CScalesFormatsPage& page, int answer, F user) {
        CPropertySheet2 sheet("Default Properties", nullptr, nullptr, nullptr);
        sheet.AddPage(&page);
        platform::ScopedModalAnswerer a([&](platform::ModalRequest&) {
            user();
            return answer;
        });
        sheet.DoModal();
    }
};

TEST_F(ScalesFormatsPage, OkWritesTheKindsPlotDefaultsWithBoundedGrids) {
    const struct {
        int kind;
        PlotDefaults Preferences::*plot;
    } kinds[] = {{5, &Preferences::analysisPlot}, {12, &Preferences::performancePlot}, {13, &Preferences::fftPlot}};
    const struct {
        const char* typed;
        int kept;
    } grids[] = {{"1", 5}, {"101", 5}, {"2", 2}, {"100", 100}, {"x", 5}};
    for (const auto& k : kinds) {
        for (const auto& g : grids) {
            SCOPED_TRACE(std::to_string(k.kind) + " grids " + g.typed);
            ResetAllPreferences();
            PlotDefaults& plot = Prefs().*k.plot;
            ASSERT_EQ(plot.gridCountX, 5);
            const int enableX = plot.enableXScaling;
            CScalesFormatsPage page(k.kind);
            Run(page, platform::dlgid::Ok, [&] {
                EXPECT_EQ(page.GetText(sf::GridsX), "5");
                page.UserSetText(sf::GridsX, g.typed);
                page.UserSetText(sf::FactorY, "Auto");
                page.UserClick(sf::EnableX);
            });
            EXPECT_EQ(plot.gridCountX, g.kept);
            EXPECT_EQ(plot.gridCountY, 5);
            EXPECT_STREQ(plot.scaleFactorY, "Auto");
            EXPECT_EQ(plot.enableXScaling, enableX ? 0 : 1);
        }
        // Cancel writes nothing.
        ResetAllPreferences();
        CScalesFormatsPage page(k.kind);
        Run(page, platform::dlgid::Cancel, [&] { page.UserSetText(sf::GridsX, "9"); });
        EXPECT_EQ((Prefs().*k.plot).gridCountX, 5);
    }
}

TEST_F(ScalesFormatsPage, DefaultResetsAtOnceAndCancelKeepsTheReset) {
    Preferences& p = Prefs();
    const std::string builtScale = p.scaleFormat3D[0].text;
    ParseFormatSpec(&p.scaleFormat3D[0], "7E");
    ParseFormatSpec(&p.valueFormat3D[2], "6F");
    p.slope3D = 2;
    CScalesFormatsPage page(7);
    Run(page, platform::dlgid::Cancel, [&] {
        EXPECT_TRUE(page.HasControl(sf::FormatZ));
        // The 3D defaults hold no scale factors, grid counts or scaling switches.
        for (int id : {sf::FactorX, sf::GridsX, sf::GridsY, sf::EnableX, sf::EnableY, sf::SameY, sf::StaticGrids, sf::KeepX})
            EXPECT_FALSE(page.HasControl(id)) << id;
        for (const std::string& fault : page.LayoutFaults()) ADD_FAILURE() << fault;
        EXPECT_EQ(page.GetText(sf::TextScaleX), "7E");
        EXPECT_EQ(page.GetSel(sf::Slope), 2);
        page.UserClick(sf::Default);
        EXPECT_EQ(page.GetText(sf::TextScaleX), builtScale);
    });
    EXPECT_EQ(std::string(p.scaleFormat3D[0].text), builtScale);
    EXPECT_STRNE(p.valueFormat3D[2].text, "6F");
    EXPECT_EQ(p.slope3D, 0);

    // The analysis page stores its slope choice and the optimizer format on OK.
    CScalesFormatsPage analysis(5);
    Run(analysis, platform::dlgid::Ok, [&] {
        EXPECT_TRUE(analysis.HasControl(sf::Watch));
        EXPECT_FALSE(analysis.HasControl(sf::FormatZ));
        analysis.UserSelect(sf::Slope, 1);
        ParseFormatSpec(&analysis.formats[6], "4G");
    });
    EXPECT_EQ(p.slope2D, 1);
    EXPECT_STREQ(p.optimizeFormat.text, "4G");
}

}  // namespace
