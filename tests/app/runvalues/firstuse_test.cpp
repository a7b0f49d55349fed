// What a first-time user meets around a run of a SPICE deck, through the
// program's own commands: the analysis window's Monte Carlo Options shows
// the distribution the run uses; a run of a shipped deck and its end leave
// the deck unmodified (no question to save it on closing).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/start.h"
#include "document/cfanalysis.h"
#include "core/memory.h"
#include "core/preferences.h"
#include "document/cirdoc.h"
#include "document/ctdoc.h"
#include "document/parts.h"
#include "document/ui/docopen.h"
#include "multirun/ui/mcoptionsdlg.h"
#include "platform/dialog.h"
#include "plots/g2ddoc.h"
#include "plots/ui/seriesdialogs.h"
#include "shell/ui/mainframe.h"
#include "tests/app/runvalues/startedprogram.h"
#include "tests/support/plot_defaults.h"
#include "tests/support/test_reporter.h"

namespace {

class FirstUse : public StartedProgram {
protected:
    FirstUse() : StartedProgram("tw_firstuse") {}
    CCTDoc* OpenDeck() {
        const std::string path = home_.File("rc.ckt");
        std::ofstream(path, std::ios::binary)
            << "RC\nV1 IN 0 PULSE(0 1 0 1N 1N 1 2)\nR1 IN OUT 1K\nC1 OUT 0 1U\n.TRAN 0.01M 1M\n.END\n";
        int result = 0;
        auto* deck = dynamic_cast<CCTDoc*>(OpenFileOfKind(path.c_str(), kDocText, &result));
        EXPECT_NE(deck, nullptr) << result;
        return deck;
    }
};

// A deck that never chose a distribution stores 0, which the run takes as
// Gauss; the dialog opened from the analysis window shows Gauss, and OK
// without a change keeps the stored 0.
TEST_F(FirstUse, MonteCarloOptionsShowsGaussForAStoredNone) {
    platform::ScopedModalAnswerer quiet([](platform::ModalRequest&) { return platform::dlgid::Cancel; });
    CCTDoc* deck = OpenDeck();
    ASSERT_NE(deck, nullptr);
    ASSERT_EQ(RunAnalysis(deck, 0), 0);
    ASSERT_NE(deck->analysisSettings, nullptr);
    ASSERT_EQ(deck->analysisSettings->kinds[0].mcOptions & 3, 0);
    CMainFrame* frame = GetMainFrame();
    ASSERT_NE(frame, nullptr);
    int shown = 0;
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
        auto* dialog = dynamic_cast<CMCOptionsDlg*>(&request);
        if (!dialog) return platform::dlgid::Cancel;
        shown = dialog->GetCheckedRadio(kIdMcGauss, kIdMcWorstCase);
        return platform::dlgid::Ok;
    });
    ASSERT_TRUE(frame->RouteCommand(kCmdMonteCarloOptions));
    EXPECT_EQ(shown, kIdMcGauss);
    EXPECT_EQ(deck->analysisSettings->kinds[0].mcOptions & 3, 0);
    ExitAnalysis(deck, true);
}

// Each analysis a shipped deck declares, run and ended as the Limits dialog's
// Run and F3 do: the limits as the run leaves them write the same statements,
// so the text stays byte for byte and the deck is not marked changed.
TEST_F(FirstUse, ARunOfAShippedDeckLeavesItUnmodified) {
    platform::ScopedModalAnswerer quiet([](platform::ModalRequest&) { return platform::dlgid::Cancel; });
    const struct {
        const char* deck;
        int kind;
    } cases[] = {{"rc-filter.ckt", 0}, {"rc-filter.ckt", 1}, {"bandpass.ckt", 0}, {"bandpass.ckt", 1},
                 {"rc-filter.ckt", 2}, {"transformer.ckt", 1}, {"coupled-pair.ckt", 2}};
    for (const char* include : {"bandpass-load.inc", "ladder.inc", "passives.lib"}) {
        std::ifstream in(std::string(TW_SOURCE_DIR "/data/examples/spice/") + include, std::ios::binary);
        std::ofstream(home_.File(include), std::ios::binary) << in.rdbuf();
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.deck) + " kind " + std::to_string(c.kind));
        std::ifstream in(std::string(TW_SOURCE_DIR "/data/examples/spice/") + c.deck, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const std::string path = home_.File(c.deck);
        std::ofstream(path, std::ios::binary) << text.str();
        int result = 0;
        auto* deck = dynamic_cast<CCTDoc*>(OpenFileOfKind(path.c_str(), kDocText, &result));
        ASSERT_NE(deck, nullptr) << result;
        std::vector<std::string> said;
        ScopedTestReporter reporter([&](const MessageRequest& request) {
            said.push_back(std::to_string(request.code()) + " " + ScopedTestReporter::TextArg(request));
            return static_cast<int>(platform::dlgid::Ok);
        });
        ASSERT_EQ(RunAnalysis(deck, c.kind), 0) << ::testing::PrintToString(said);
        ASSERT_EQ(RunOpenAnalysis(deck), 0);
        ExitAnalysis(deck, false);
        char* after = CopyTextPageText(deck, 0);
        std::string held = after ? after : "";
        FreeString(&after);
        std::string before = text.str();
        std::erase(before, '\r');
        std::erase(held, '\r');
        EXPECT_EQ(held, before);
        EXPECT_FALSE(deck->IsModified());
        deck->SetModifiedFlag(false);
        CloseAllDocuments();
    }
}

// The shipped RC filter's curve rows hold no scale factor or unit texts: a
// user who set the analysis plot defaults sees them on the transient's
// curves, as on a new row; the rows keep their own value formats.
TEST_F(FirstUse, RowsWithoutScaleTextsPlotWithTheDefaultFormats) {
    platform::ScopedModalAnswerer quiet([](platform::ModalRequest&) { return platform::dlgid::Ok; });
    const twtest::ScopedPlotDefaults defaults(Prefs().analysisPlot);
    const std::string path = home_.File("rc-filter.cir");
    {
        std::ifstream in(TW_SOURCE_DIR "/data/examples/rc-filter.cir", std::ios::binary);
        std::ofstream(path, std::ios::binary) << in.rdbuf();
    }
    int result = 0;
    auto* circuit = dynamic_cast<CCirDoc*>(OpenFileOfKind(path.c_str(), kDocCircuit, &result));
    ASSERT_NE(circuit, nullptr) << result;
    const AnalysisKindSettings& tran = circuit->analysisSettings->kinds[0];
    ASSERT_EQ(tran.curves.size(), 2u);
    ASSERT_EQ(tran.curves[0]->formats.scaleFactorX, nullptr);
    ASSERT_EQ(RunAnalysis(circuit, 0), 0);
    ASSERT_EQ(RunOpenAnalysis(circuit), 0);
    CG2DDoc* plot = AnalysisDocumentOf(circuit);
    ASSERT_NE(plot, nullptr);
    ASSERT_EQ(plot->CurveCount(), 2);
    for (const PlotCurve& c : plot->Curves) {
        EXPECT_EQ(c.ScaleFactorText[kAxisX], "k");
        EXPECT_EQ(c.ScaleFactorText[kAxisY], "m");
        EXPECT_EQ(c.UnitsText[kAxisX], "None");
        EXPECT_EQ(c.UnitsText[kAxisY], "Ohm");
        EXPECT_STREQ(c.ScaleFormat[kAxisY].text, "3");
    }
    EXPECT_STREQ(tran.curves[1]->formats.scaleUnitsY, "Ohm");
    ExitAnalysis(circuit, true);
    // Filling in the defaults is no edit of the user's.
    EXPECT_FALSE(circuit->IsModified());
    circuit->SetModifiedFlag(false);
}

}  // namespace
