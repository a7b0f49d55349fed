// Probe mode from the menus: the start leaves an empty window with the probe
// menus, Add Curve and Delete Curves go through their dialogs and re-plot,
// and the end of the analysis takes probe mode and its menus away.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "analysis/start.h"
#include "core/messages.h"
#include "core/startup_registry.h"
#include "multirun/interactive.h"
#include "multirun/ui/probeclick.h"
#include "analysis/ui/limitsdlg.h"
#include "multirun/ui/probemode.h"
#include "multirun/ui/windowports.h"
#include "platform/dialog.h"
#include "platform/menu.h"
#include "multirun/curveimport.h"
#include "plots/colorpage.h"
#include "plots/curveimports.h"
#include "plots/plotprops.h"
#include "plots/probeport.h"
#include "plots/runwatch.h"
#include "shell/ui/mainframe.h"
#include "shell/runstate.h"
#include "tests/plots/runfixture.h"
#include "tests/support/test_reporter.h"

namespace {

class ProbeMode : public twtest::AnalysisRunTest {
protected:
    ProbeMode() : AnalysisRunTest("tw_multirun_probemode", Frame::Main) {}
    void SetUp() override {
        AnalysisRunTest::SetUp();
        StartupRegistry steps;
        InstallInteractiveAnalysis(steps);
        InstallMultirunWindowPorts();
    }
    void TearDown() override {
        AnalysisRunTest::TearDown();
        InstallProbeCurves(nullptr);
        InstallRunWatch(nullptr);
        InstallWatchDisplay(nullptr);
        InstallCurveImports(nullptr);
    }
    static bool HasProbeMenus() { return GetMainFrame()->MainMenu().FindPopup("&Probe") != nullptr; }
    static const char* const kDivider;
};
const char* const ProbeMode::kDivider = "div\nV1 IN 0 DC 10\nR1 IN OUT 1K\nR2 OUT 0 1K\n.TRAN 1m 10m\n.END\n";

TEST_F(ProbeMode, StartsEmptyAddsAndDeletesCurvesAndEndsWithTheAnalysis) {
    CCTDoc* doc = Load("div.ckt", kDivider);
    ASSERT_EQ(StartProbeMode(doc, 0), 0) << FirstShown();
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    ASSERT_TRUE(plot);
    // The data run's placeholder curve is not kept.
    EXPECT_EQ(plot->ProbeMode, ProbeSession::kIdle);
    EXPECT_TRUE(plot->Curves.empty());
    EXPECT_TRUE(RunState().probeMode);
    EXPECT_TRUE(HasProbeMenus());

    {
        platform::ScopedModalAnswerer answerer([](platform::ModalRequest& request) {
            dynamic_cast<platform::Dialog&>(request).SetText(115, "V(OUT)*2");
            return static_cast<int>(platform::dlgid::Ok);
        });
        EXPECT_TRUE(ProbeCommands().OnCommand(kCmdProbeAddCurve));
    }
    ASSERT_EQ(plot->Curves.size(), 1u);
    EXPECT_EQ(plot->Curves[0].ExprText[kAxisY], "V(OUT)*2");
    const PlotCurve& curve = plot->Curves[0];
    EXPECT_NEAR(plot->GetValue(curve.DataColumn[kSlotY], curve.RunLast.at(0)), 10, 1e-9);

    // New limits while probing: closing the limits dialog (its probe layout)
    // writes the data file again and plots the same curve over the new range.
    ASSERT_EQ(OpenLimitsDialog(doc, 0), 0);
    CAnalysisLimitsDlg* limits = ActiveLimitsDialog();
    ASSERT_TRUE(limits && limits->ProbeLayout());
    limits->SetText(kIdLimitField, "20m");
    limits->OnCancel();
    EXPECT_EQ(ActiveLimitsDialog(), nullptr);
    ASSERT_EQ(plot->Curves.size(), 1u);
    EXPECT_EQ(plot->Curves[0].ExprText[kAxisY], "V(OUT)*2");
    EXPECT_NEAR(plot->GetValue(plot->Curves[0].DataColumn[kSlotX], plot->Curves[0].RunLast.at(0)), 20e-3, 1e-9);

    // An expression that does not compile adds nothing.
    {
        platform::ScopedModalAnswerer answerer([](platform::ModalRequest& request) {
            if (auto* dialog = dynamic_cast<platform::Dialog*>(&request)) dialog->SetText(115, "V(NOSUCH");
            return static_cast<int>(platform::dlgid::Ok);
        });
        ProbeCommands().OnCommand(kCmdProbeAddCurve);
    }
    EXPECT_EQ(ProbeSessionOf(*plot).Curves().size(), 1u);
    ASSERT_EQ(plot->Curves.size(), 1u);

    // Delete Curves offers the first curve chosen; OK takes it away.
    {
        platform::ScopedModalAnswerer answerer([](platform::ModalRequest&) { return static_cast<int>(platform::dlgid::Ok); });
        EXPECT_TRUE(ProbeCommands().OnCommand(kCmdProbeDeleteCurves));
    }
    EXPECT_TRUE(ProbeSessionOf(*plot).Curves().empty());
    EXPECT_TRUE(plot->Curves.empty());

    CloseAnalysis(doc);
    EXPECT_EQ(analysis::ShownSession(), nullptr);
    EXPECT_FALSE(RunState().probeMode);
    EXPECT_FALSE(HasProbeMenus());
}

// The plot's Properties sheet over a probe: what OK accepts reaches the probe
// records (so the next plot of the probe keeps it), Cancel leaves them, an
// expression that does not compile is refused with a message naming it, and
// the next sheet opens on what the records hold.
TEST_F(ProbeMode, ThePropertiesSheetStoresItsEditsIntoTheProbeRecords) {
    CCTDoc* doc = Load("div.ckt", kDivider);
    ASSERT_EQ(StartProbeMode(doc, 0), 0) << FirstShown();
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    ASSERT_TRUE(plot);
    for (const char* text : {"V(OUT)", "V(IN)"}) {
        platform::ScopedModalAnswerer answerer([text](platform::ModalRequest& request) {
            if (auto* dialog = dynamic_cast<platform::Dialog*>(&request)) dialog->SetText(115, text);
            return static_cast<int>(platform::dlgid::Ok);
        });
        ProbeCommands().OnCommand(kCmdProbeAddCurve);
    }
    ASSERT_EQ(plot->Curves.size(), 2u) << FirstShown();
    const std::vector<ProbeCurve>& records = ProbeSessionOf(*plot).Curves();
    ASSERT_EQ(records.size(), 2u);
    ASSERT_EQ(records[0].plotGroup, records[1].plotGroup);

    using namespace plotprops;
    struct Case {
        const char* name;
        const char* yText;
        int group;
        bool ok;
        bool taken;
        // The first record and the first working curve of the next sheet:
        const char* recordY;
        int recordGroup;
        double recordYHigh;
        // What the window then plots for the first curve.
        double plotted;
    };
    const double openingHigh = plot->Curves[0].RangeHigh[kAxisY];
    ASSERT_NE(openingHigh, 7.5);
    const int start = records[0].plotGroup;
    const Case cases[] = {
        {"cancel", "V(OUT)*3", 2, false, true, "V(OUT)", start, openingHigh, 5},
        {"ok", "V(OUT) * 3", 2, true, true, "V(OUT) * 3", 2, 7.5, 15},
        {"refused", "V(NOSUCH", 3, true, false, "V(OUT) * 3", 3, 7.5, 15},
        {"empty refused", "", 4, true, false, "V(OUT) * 3", 4, 7.5, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The expression each message names.
        std::vector<std::string> shown;
        ScopedTestReporter reporter([&shown](const MessageRequest& r) {
            shown.emplace_back(r.text() ? r.text() : "(none)");
            return 0;
        });
        SheetState sheet(*plot);
        ASSERT_TRUE(sheet.ProbeMode);
        PlotPageRules page(sheet);
        FormatPageRules formats(sheet);
        sheet.TakeCopies();
        ASSERT_EQ(sheet.CurveCount, 2);
        page.Open();
        formats.Open();
        sheet.SelectedCurve = 0;
        EXPECT_EQ(page.SetExpression(kAxisY, c.yText), c.taken);
        if (!c.taken) {
            ASSERT_FALSE(shown.empty());
            EXPECT_EQ(shown, std::vector<std::string>{c.yText});
            EXPECT_EQ(sheet.WorkingCurves[0].ExprText[kAxisY], "V(OUT) * 3");
        }
        EXPECT_TRUE(page.MoveToGroup(c.group));
        EXPECT_TRUE(formats.SetRangeEnd(kAxisY, true, 7.5));
        sheet.CloseState = c.ok ? kSheetClosedOk : kSheetClosedCancel;
        page.StoreCurves(c.ok ? kStoreWorking : kStoreSaved);
        formats.StoreCurves(c.ok ? kStoreWorking : kStoreSaved);
        sheet.ApplyToDocument(c.ok);
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].yText, c.recordY);
        EXPECT_EQ(records[0].plotGroup, c.recordGroup);
        EXPECT_TRUE(records[0].scales.stored);
        EXPECT_EQ(records[0].scales.high[kAxisY], c.recordYHigh);
        EXPECT_EQ(records[1].yText, "V(IN)");
        // An accepted sheet plots the probe again from its records.
        ASSERT_EQ(plot->Curves.size(), 2u);
        const PlotCurve& first = plot->Curves[0];
        ASSERT_FALSE(first.RunLast.empty());
        EXPECT_NEAR(plot->GetValue(first.DataColumn[kSlotY], first.RunLast[0]), c.plotted, 1e-9);

        // The next sheet's working copies start from the records.
        plot->Curves[0].PlotNumber = 9;
        plot->Curves[0].RangeHigh[kAxisY] = 100;
        SheetState next(*plot);
        next.TakeCopies();
        EXPECT_EQ(next.WorkingCurves[0].PlotNumber, c.recordGroup);
        EXPECT_EQ(next.WorkingCurves[0].RangeHigh[kAxisY], c.recordYHigh);
        plot->Curves[0].PlotNumber = c.recordGroup;
    }

    // A curve hidden through the sheet stays hidden when the probe plots
    // again, and a colour given to a curve stays with it.
    const int red = 12;
    ASSERT_NE(plot->Curves[0].Style.lineColor, red);
    {
        SheetState sheet(*plot);
        PlotPageRules page(sheet);
        ColorPageRules colours(sheet);
        sheet.TakeCopies();
        page.Open();
        colours.Open();
        sheet.SelectedCurve = 1;
        page.SetShown(false);
        EXPECT_TRUE(colours.SetFirstColor(colours.FirstCurveItem(), red));
        sheet.CloseState = kSheetClosedOk;
        page.StoreCurves(kStoreWorking);
        colours.StoreItems(kStoreWorking);
        sheet.ApplyToDocument(true);
    }
    EXPECT_EQ(plot->Curves[0].Style.lineColor, red);
    {
        platform::ScopedModalAnswerer answerer([](platform::ModalRequest& request) {
            if (auto* dialog = dynamic_cast<platform::Dialog*>(&request)) dialog->SetText(115, "V(IN)*2");
            return static_cast<int>(platform::dlgid::Ok);
        });
        ProbeCommands().OnCommand(kCmdProbeAddCurve);
    }
    ASSERT_EQ(plot->Curves.size(), 3u) << FirstShown();
    EXPECT_EQ(plot->Curves[0].ExprText[kAxisY], "V(OUT) * 3");
    EXPECT_EQ(plot->Curves[0].Style.lineColor, red);
    EXPECT_NE(plot->Curves[2].Style.lineColor, red);
    EXPECT_EQ(plot->Curves[1].Hidden, 1);
    EXPECT_EQ(plot->Curves[2].Hidden, 0);

    // Apply plots again at once; Cancel after it plots the opening's records.
    {
        SheetState sheet(*plot);
        PlotPageRules page(sheet);
        sheet.TakeCopies();
        page.Open();
        sheet.SelectedCurve = 0;
        ASSERT_TRUE(page.SetExpression(kAxisY, "V(OUT)*4"));
        sheet.CloseState = kSheetApplied;
        page.StoreCurves(kStoreWorking);
        sheet.ApplyToDocument(true);
        EXPECT_NEAR(plot->GetValue(plot->Curves[0].DataColumn[kSlotY], plot->Curves[0].RunLast.at(0)), 20, 1e-9);
        sheet.CloseState = kSheetClosedCancel;
        page.StoreCurves(kStoreSaved);
        sheet.ApplyToDocument(false);
        EXPECT_NEAR(plot->GetValue(plot->Curves[0].DataColumn[kSlotY], plot->Curves[0].RunLast.at(0)), 15, 1e-9);
        EXPECT_EQ(records[0].yText, "V(OUT) * 3");
    }
}

// Expressions typed on the Plot page that read files: the calls are taken
// out as a run takes them, so a well-formed call is accepted (whether its
// file holds the column is known only when a run reads it), and a call
// written wrongly, or an IMPORT of the X axis, is refused with a message
// naming the text as typed.
TEST_F(ProbeMode, PlotPageChecksTheFileCallsOfTypedExpressions) {
    InstallCurveImportCalls();
    CCTDoc* doc = Load("div.ckt", kDivider);
    ASSERT_EQ(StartProbeMode(doc, 0), 0) << FirstShown();
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    ASSERT_TRUE(plot);
    {
        platform::ScopedModalAnswerer answerer([](platform::ModalRequest& request) {
            if (auto* dialog = dynamic_cast<platform::Dialog*>(&request)) dialog->SetText(115, "V(OUT)");
            return static_cast<int>(platform::dlgid::Ok);
        });
        ProbeCommands().OnCommand(kCmdProbeAddCurve);
    }
    ASSERT_EQ(plot->Curves.size(), 1u) << FirstShown();
    using namespace plotprops;
    struct Case {
        int axis;
        const char* text;
        bool taken;
    };
    const Case cases[] = {
        {kAxisY, "CURVEY(\"saved.usr\",\"v2k\")", true},
        {kAxisY, "V(OUT) - curvey(\"saved.usr\", \"v2k\")*2", true},
        {kAxisY, "WAVEFORMY(\"saved.usr\",\"v2k\")", true},
        {kAxisY, "IMPORT(div.tno,V(OUT))", true},
        {kAxisY, "CURVEY(saved.usr,\"v2k\")", false},
        {kAxisY, "CURVEY(\"saved.usr\" \"v2k\")", false},
        {kAxisY, "CURVEY(\"saved.usr\",\"v2k\"", false},
        {kAxisY, "CURVEY(\"saved.usr\",\"\")", false},
        {kAxisY, "IMPORT(div.tno)", false},
        {kAxisY, "IMPORT", false},
        {kAxisY, "CURVEY(\"saved.usr\",\"v2k\")+V(NOSUCH)", false},
        {kAxisX, "IMPORT(div.tno,T)", false},
        {kAxisX, "CURVEX(\"saved.usr\",\"v2k\")", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> shown;
        ScopedTestReporter reporter([&shown](const MessageRequest& r) {
            shown.emplace_back(r.text() ? r.text() : "(none)");
            return 0;
        });
        SheetState sheet(*plot);
        PlotPageRules page(sheet);
        sheet.TakeCopies();
        page.Open();
        EXPECT_EQ(page.SetExpression(c.axis, c.text), c.taken);
        EXPECT_EQ(sheet.WorkingCurves[0].ExprText[c.axis], c.taken ? c.text : plot->Curves[0].ExprText[c.axis]);
        EXPECT_EQ(shown, c.taken ? std::vector<std::string>{} : std::vector<std::string>{c.text});
    }
}

// An accepted sheet whose typed expression reads a file that is not there
// plots the probe again and says once which file is missing, rather than
// leaving an empty plot without a word.
TEST_F(ProbeMode, AReplotOfAMissingFileSaysWhichFile) {
    InstallCurveImportCalls();
    const char* const texts[] = {"CURVEY(\"gone.usr\",\"v2k\")", "IMPORT(gone.tno,V(OUT))"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        CCTDoc* doc = Load("div.ckt", kDivider);
        ASSERT_EQ(StartProbeMode(doc, 0), 0) << FirstShown();
        CG2DDoc* plot = AnalysisDocumentOf(doc);
        ASSERT_TRUE(plot);
        {
            platform::ScopedModalAnswerer answerer([](platform::ModalRequest& request) {
                if (auto* dialog = dynamic_cast<platform::Dialog*>(&request)) dialog->SetText(115, "V(OUT)");
                return static_cast<int>(platform::dlgid::Ok);
            });
            ProbeCommands().OnCommand(kCmdProbeAddCurve);
        }
        ASSERT_EQ(plot->Curves.size(), 1u) << FirstShown();
        using namespace plotprops;
        std::vector<std::string> shown;
        ScopedTestReporter reporter([&shown](const MessageRequest& r) {
            char said[2048];
            std::string format = r.format() ? r.format() : GetMessageText(r.code());
            // The leading class mark (%E, %W) is not part of the text.
            if (format.size() > 1 && format[0] == '%' && std::isupper(static_cast<unsigned char>(format[1])))
                format.erase(0, 2);
            FormatMessageArgs(said, sizeof said, format.c_str(), r.args());
            shown.emplace_back(said);
            return 0;
        });
        SheetState sheet(*plot);
        PlotPageRules page(sheet);
        sheet.TakeCopies();
        page.Open();
        sheet.SelectedCurve = 0;
        ASSERT_TRUE(page.SetExpression(kAxisY, text));
        sheet.CloseState = kSheetClosedOk;
        page.StoreCurves(kStoreWorking);
        sheet.ApplyToDocument(true);
        ASSERT_EQ(shown.size(), 1u);
        std::string upper = shown[0];
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_NE(upper.find("GONE."), std::string::npos) << shown[0];
        Release(doc);
    }
}

// A click on a netlist line of the text page: a node word plots the node, a
// blank or a word that names no node plots nothing, and a circuit that is not
// being probed leaves the click to the editor.
TEST_F(ProbeMode, TextPageClicksOnNodeWordsPlotTheirNodes) {
    CCTDoc* doc = Load("div.ckt", kDivider);
    const std::vector<std::string> r1 = {"R1", "IN", "OUT", "1K"};
    EXPECT_FALSE(ProbeTextClick(doc, r1, 2, 0));
    ASSERT_EQ(StartProbeMode(doc, 0), 0) << FirstShown();
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    ASSERT_TRUE(plot);
    EXPECT_TRUE(ProbeTextClick(doc, r1, -1, 0));
    EXPECT_TRUE(ProbeTextClick(doc, r1, 3, 0));
    EXPECT_TRUE(ProbeTextClick(doc, {"R9", "IN", "NOSUCH"}, 2, 0));
    EXPECT_TRUE(plot->Curves.empty());

    EXPECT_TRUE(ProbeTextClick(doc, r1, 2, 0));
    ASSERT_EQ(plot->Curves.size(), 1u);
    EXPECT_EQ(plot->Curves[0].ExprText[kAxisY], "V(OUT)");
    const PlotCurve& curve = plot->Curves[0];
    EXPECT_NEAR(plot->GetValue(curve.DataColumn[kSlotY], curve.RunLast.at(0)), 5, 1e-9);

    // Shift on IN, then OUT: the difference of the two.
    EXPECT_TRUE(ProbeTextClick(doc, r1, 1, kProbeKeyShift));
    EXPECT_TRUE(ProbeTextClick(doc, r1, 2, 0));
    ASSERT_FALSE(plot->Curves.empty());
    EXPECT_EQ(plot->Curves.back().ExprText[kAxisY], "V(IN,OUT)");
    EXPECT_NEAR(plot->GetValue(plot->Curves.back().DataColumn[kSlotY], plot->Curves.back().RunLast.at(0)), 5, 1e-9);
    CloseAnalysis(doc);
}

TEST_F(ProbeMode, AnAcProbeTakesTheAcRowOfTheSettings) {
    CCTDoc* doc = Load("rc.ckt", "rc\nV1 IN 0 AC 1\nR1 IN OUT 1K\nC1 OUT 0 1U\n.AC DEC 10 10 100K\n.END\n");
    ASSERT_EQ(StartProbeMode(doc, 1), 0) << FirstShown();
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    ASSERT_TRUE(plot);
    // The Vertical menu of AC: quantities, then the functions.
    platform::CommandState db(16039);
    ASSERT_TRUE(ProbeCommands().OnUpdateCommand(db));
    EXPECT_TRUE(db.Checked());  // Magnitude(dB) is the AC default
    EXPECT_EQ(ProbeSessionOf(*plot).AxisCaption(), "Voltage vs. Frequency");
    {
        platform::ScopedModalAnswerer answerer([](platform::ModalRequest& request) {
            dynamic_cast<platform::Dialog&>(request).SetText(115, "DB(V(OUT))");
            return static_cast<int>(platform::dlgid::Ok);
        });
        ProbeCommands().OnCommand(kCmdProbeAddCurve);
    }
    ASSERT_EQ(plot->Curves.size(), 1u);
    EXPECT_EQ(plot->Curves[0].ExprText[kAxisX], "F");
    CloseAnalysis(doc);
    EXPECT_FALSE(HasProbeMenus());
}

TEST_F(ProbeMode, MenuCommandsStartOnlyWithoutAnOpenAnalysis) {
    Load("div.ckt", kDivider);
    platform::CommandState state(kCmdProbeTransientStart + 1);
    ASSERT_TRUE(ProbeCommands().OnUpdateCommand(state));
    // No circuit window is on top in a headless test: nothing to start.
    EXPECT_FALSE(state.Enabled());
    // Outside probe mode the probe menus' commands are not taken.
    EXPECT_FALSE(ProbeCommands().OnCommand(kCmdProbeAddCurve));
}

}  // namespace

namespace {

// Inoise or Onoise chosen on the AC probe's Vertical menu: a click anywhere
// plots the noise of the deck's .NOISE. The resistor's thermal noise
// sqrt(4kTR) reaches the output through the RC low-pass, and referred back
// to the input it is that noise at every frequency.
TEST_F(ProbeMode, AnAcProbeOfInoiseOrOnoisePlotsTheNoise) {
    const double thermal = std::sqrt(4 * 1.380649e-23 * 300.15 * 1e3);
    const double corner = 1 / (2 * 3.141592653589793 * 1e3 * 1e-9);
    const double atEnd = thermal / std::sqrt(1 + (1e5 / corner) * (1e5 / corner));
    struct Case {
        int command;
        const char* text;
        double first, last;
    };
    for (const Case& c : {Case{16036, "DB(onoise)", thermal, atEnd}, Case{16035, "DB(inoise)", thermal, thermal}}) {
        SCOPED_TRACE(c.text);
        CCTDoc* doc = Load("rcn.ckt", "rcn\nV1 IN 0 AC 1\nR1 IN OUT 1K\nC1 OUT 0 1N\n.AC DEC 10 10 100K\n"
                                      ".NOISE V(OUT) V1\n.END\n");
        ASSERT_EQ(StartProbeMode(doc, 1), 0) << FirstShown();
        CG2DDoc* plot = AnalysisDocumentOf(doc);
        ASSERT_TRUE(plot);
        ASSERT_TRUE(ProbeCommands().OnCommand(c.command));
        platform::CommandState chosen(c.command);
        ASSERT_TRUE(ProbeCommands().OnUpdateCommand(chosen));
        EXPECT_TRUE(chosen.Checked());
        EXPECT_TRUE(ProbeTextClick(doc, {"R1", "IN", "OUT", "1K"}, 2, 0));
        ASSERT_EQ(plot->Curves.size(), 1u) << FirstShown();
        const PlotCurve& curve = plot->Curves[0];
        EXPECT_EQ(curve.ExprText[kAxisY], c.text);
        EXPECT_NEAR(plot->GetValue(curve.DataColumn[kSlotX], curve.RunLast.at(0)), 1e5, 1e-3);
        EXPECT_NEAR(plot->GetValue(curve.DataColumn[kSlotY], curve.RunFirst.at(0)), 20 * std::log10(c.first), 0.01);
        EXPECT_NEAR(plot->GetValue(curve.DataColumn[kSlotY], curve.RunLast.at(0)), 20 * std::log10(c.last), 0.01);
        // The choice is kept for the next probe (other tests start from Voltage).
        EXPECT_TRUE(ProbeCommands().OnCommand(16032));
        CloseAnalysis(doc);
    }
}

}  // namespace
