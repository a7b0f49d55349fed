// The Properties sheet of a 2D plot window: the pages it holds by window,
// run and probe mode; OK, Apply and Cancel over the curve copies (Cancel
// after Apply included); the Plot page's plot-group and plot-type rules with
// the AC refill of a polar plot; the Scales and Formats page's rules and its
// Auto Scale on pending values; what an accepted sheet writes into the curve
// rows; and the sheet itself run from the window's Properties command.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <string>
#include <vector>

#include "core/memory.h"
#include "document/circuitfile.h"
#include "core/properties.h"
#include "document/cfanalysis.h"
#include "platform/app.h"
#include "plots/g2ddoc.h"
#include "plots/plotprops.h"
#include "plots/ranges.h"
#include "plots/ui/g2dpropsheet.h"
#include "plots/ui/g2dview.h"
#include "plots/ui/smith.h"
#include "tests/plots/runfixture.h"
#include "tests/support/tempdir.h"

namespace {

using namespace plotprops;

// The [WaveForm] sections of the circuit's transient rows as the circuit file
// writes them.
std::string ppt_WaveFormSections(CCTDoc* doc) {
    twtest::TempDir dir("ppt");
    const std::string path = dir.File("rows.cir");
    {
        CircuitFile out;
        if (out.CreateText(path.c_str()) != 0) return "create failed";
        out.targetVersion = out.version = kCirVersion801;
        SerializeWaveFormSection(out, CircuitAnalysisSettings(doc), 0);
        out.Close();
    }
    return twtest::ReadWholeFile(path);
}

const char* const kStepDeck =
    "RC step\nV1 IN 0 PULSE(0 1 0 1N 1N 1 2)\nR1 IN OUT 1K\nC1 OUT 0 1U\n.TRAN 0.1M 5M\n.END\n";

constexpr double kPi = 3.14159265358979323846;

class PlotProps : public twtest::AnalysisRunTest {
protected:
    PlotProps() : AnalysisRunTest("tw_plots_props") {}

    // The step response with three curves: V(IN) in group 1, V(OUT) in group
    // 2 and V(IN) over V(OUT) in group 3 (another X expression).
    CG2DDoc* RunThree(CCTDoc** circuit = nullptr) {
        CCTDoc* doc = Load("rc.ckt", kStepDeck);
        EXPECT_EQ(RunAnalysis(doc, 0), 0);
        SetCurveRows(doc, 0, {{"T", "V(IN)"}, {"T", "V(OUT)"}, {"V(OUT)", "V(IN)"}});
        EXPECT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
        if (circuit) *circuit = doc;
        CG2DDoc* plot = AnalysisDocumentOf(doc);
        EXPECT_EQ(plot->PlottedCount, 3);
        return plot;
    }
};

TEST(PlotPropsPages, PagesFollowTheWindowTheRunAndProbeMode) {
    using P = SheetPage;
    struct Case {
        const char* name;
        SheetPageContext context;
        std::vector<SheetPage> pages;
    };
    const Case cases[] = {
        {"transient", {kDocAnalysisPlot, 3, 0, false},
         {P::Plot, P::ScalesFormats, P::Colors, P::Fft, P::NumericHeader, P::NumericOutput, P::SaveCurves, P::ToolBar}},
        {"dc sweep", {kDocAnalysisPlot, 3, 2, false},
         {P::Plot, P::ScalesFormats, P::Colors, P::NumericHeader, P::NumericOutput, P::SaveCurves, P::ToolBar}},
        {"probe mode", {kDocAnalysisPlot, 3, 0, true},
         {P::Plot, P::ScalesFormats, P::Colors, P::SaveCurves, P::ToolBar}},
        {"no curves", {kDocAnalysisPlot, 0, 1, false},
         {P::Plot, P::Colors, P::Fft, P::NumericHeader, P::NumericOutput, P::ToolBar}},
        {"fft window", {kDocFFT, 2, 3, false}, {P::Plot, P::ScalesFormats, P::Colors, P::Fft, P::ToolBar}},
        {"filter window", {kDocFilter, 2, 1, false}, {P::Plot, P::ScalesFormats, P::Colors, P::ToolBar}},
    };
    for (const Case& c : cases) EXPECT_EQ(SheetPages(c.context), c.pages) << c.name;
}

// OK, Apply and Cancel over a window with three curves, each as the sheet
// calls the pages: a step changes the working copies, then the sheet closes.
TEST_F(PlotProps, OkApplyAndCancelStoreOrRestoreTheCurves) {
    CG2DDoc* plot = RunThree();
    const double yHigh = plot->Curves[1].RangeHigh[kAxisY];
    const ScaleOptions opening = ReadScaleOptions(*plot);
    struct Case {
        const char* name;
        std::vector<int> closes;  // kSheetApplied and a final kSheetClosedOk or kSheetClosedCancel
        bool plotShown, formatShown;
        // Curve 1 hidden, curve 2 in group 5 (packed to 3), Y high 7, same Y on.
        bool expectChanged;
    };
    const Case cases[] = {
        {"ok", {kSheetClosedOk}, true, true, true},
        {"apply then cancel", {kSheetApplied, kSheetClosedCancel}, true, true, false},
        {"apply then ok", {kSheetApplied, kSheetClosedOk}, true, true, true},
        {"cancel", {kSheetClosedCancel}, true, true, false},
        {"pages never shown", {kSheetClosedOk}, false, false, false},
    };
    for (const Case& c : cases) {
        SheetState sheet(*plot);
        PlotPageRules plotPage(sheet);
        FormatPageRules formatPage(sheet);
        sheet.TakeCopies();
        if (c.plotShown) {
            plotPage.Open();
            sheet.SelectedCurve = 1;
            plotPage.SetShown(false);
            sheet.SelectedCurve = 2;
            ASSERT_TRUE(plotPage.MoveToGroup(5)) << c.name;
        }
        if (c.formatShown) {
            formatPage.Open();
            sheet.SelectedCurve = 1;
            ASSERT_TRUE(formatPage.SetRangeEnd(kAxisY, true, 7)) << c.name;
            formatPage.Options.SameYScales = 1;
            formatPage.SaveRangeEdits = 1;
        }
        for (int close : c.closes) {
            sheet.CloseState = close;
            const int mode = close == kSheetClosedCancel ? kStoreSaved : kStoreWorking;
            plotPage.StoreCurves(mode);
            formatPage.StoreCurves(mode);
            sheet.ApplyToDocument(close != kSheetClosedCancel);
            if (close == kSheetApplied) {
                sheet.RenewWorkingCopies();
                // The working copies carry the packed plot number.
                EXPECT_EQ(sheet.WorkingCurves[2].PlotNumber, 3) << c.name;
                EXPECT_EQ(plot->Curves[2].PlotNumber, 3) << c.name;
            }
        }
        const bool changed = c.expectChanged;
        EXPECT_EQ(plot->Curves[1].Hidden, changed ? 1 : 0) << c.name;
        EXPECT_EQ(plot->Curves[2].PlotNumber, 3) << c.name;  // packed either way
        EXPECT_EQ(plot->Curves[1].RangeHigh[kAxisY], changed ? 7 : yHigh) << c.name;
        EXPECT_EQ(ReadScaleOptions(*plot).SameYScales, changed ? 1 : opening.SameYScales) << c.name;
        EXPECT_EQ(plot->SaveRangeEdits[0], changed ? 1 : 0) << c.name;
        // Back to the opening for the next case.
        plot->Curves[1].Hidden = 0;
        plot->Curves[1].RangeHigh[kAxisY] = yHigh;
        plot->SaveRangeEdits[0] = 0;
        WriteScaleOptions(*plot, opening);
    }
}

// Before the first run the sheet builds the curves from the rows so that their
// scales can be edited; they go with the sheet.
TEST_F(PlotProps, CurvesBuiltForTheSheetGoWithIt) {
    CCTDoc* doc = Load("rc.ckt", kStepDeck);
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    SetCurveRows(doc, 0, {{"T", "V(IN)"}, {"T", "V(OUT)"}});
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    ASSERT_EQ(plot->PlottedCount, 0);
    {
        SheetState sheet(*plot);
        sheet.PrepareCurves();
        EXPECT_TRUE(sheet.BuiltForSheet);
        EXPECT_EQ(sheet.CurveCount, 2);
        sheet.TakeCopies();
        EXPECT_EQ(sheet.WorkingCurves[1].ExprText[kAxisY], "V(OUT)");
        sheet.Finish();
    }
    EXPECT_EQ(plot->CurveCount(), 0);
}

TEST_F(PlotProps, NoSheetOpensWhileARunIsActiveOrPaused) {
    CG2DDoc* plot = RunThree();
    EXPECT_TRUE(SheetMayOpen(*plot));
    plot->Run.Running = 1;
    EXPECT_FALSE(SheetMayOpen(*plot));
    plot->Run.Running = 0;
    plot->Run.Paused = 1;
    EXPECT_FALSE(SheetMayOpen(*plot));
    plot->Run.Paused = 0;
}

TEST_F(PlotProps, PlotGroupsTakeOnlyCurvesThatFit) {
    CG2DDoc* plot = RunThree();
    SheetState sheet(*plot);
    PlotPageRules page(sheet);
    sheet.TakeCopies();
    page.Open();
    EXPECT_FALSE(page.PlotTypeEnabled());  // a transient plots rectangular alone

    struct Case {
        const char* name;
        int curve, group;
        std::function<void()> before;
        bool taken;
    };
    const Case cases[] = {
        {"another X expression", 2, 1, [] {}, false},
        {"same X expression", 1, 1, [] {}, true},
        {"an empty group", 2, 7, [] {}, true},
        {"another log setting of Y", 0, 2, [&] { sheet.WorkingCurves[1].AxisLinear[kAxisY] = 0; }, false},
        {"another log setting of X", 0, 2, [&] { sheet.WorkingCurves[1].AxisLinear[kAxisX] = 0; }, false},
        {"an empty group whatever its settings", 0, 8, [&] { sheet.WorkingCurves[0].AxisLinear[kAxisX] = 0; }, true},
    };
    for (const Case& c : cases) {
        sheet.TakeCopies();
        c.before();
        sheet.SelectedCurve = c.curve;
        const int was = sheet.WorkingCurves[static_cast<size_t>(c.curve)].PlotNumber;
        EXPECT_EQ(page.MoveToGroup(c.group), c.taken) << c.name;
        EXPECT_EQ(sheet.WorkingCurves[static_cast<size_t>(c.curve)].PlotNumber, c.taken ? c.group : was) << c.name;
    }

    // "Show" reads 99 as shown and stores 0.
    sheet.TakeCopies();
    sheet.SelectedCurve = 0;
    sheet.WorkingCurves[0].Hidden = 99;
    EXPECT_TRUE(page.Shown());
    page.SetShown(false);
    page.SetShown(true);
    EXPECT_EQ(sheet.WorkingCurves[0].Hidden, 0);
}

// A probe's curves compare their X expressions as typed and share the
// auto-scale flags of their group.
TEST_F(PlotProps, AProbeGroupSharesItsAutoScaleFlags) {
    CG2DDoc* plot = RunThree();
    plot->ProbeMode = 1;
    {
        SheetState sheet(*plot);
        PlotPageRules page(sheet);
        FormatPageRules formats(sheet);
        sheet.TakeCopies();
        page.Open();
        PlotCurve* w = sheet.WorkingCurves.data();
        w[0].ProbeAutoScale[kAxisX] = w[0].ProbeAutoScale[kAxisY] = 1;
        w[1].ProbeAutoScale[kAxisX] = w[1].ProbeAutoScale[kAxisY] = 0;
        sheet.SelectedCurve = 0;
        ASSERT_TRUE(page.MoveToGroup(2));
        EXPECT_EQ(w[0].ProbeAutoScale[kAxisX], 0);
        EXPECT_EQ(w[0].ProbeAutoScale[kAxisY], 1);  // Y only with Same Y Scales
        w[2].ExprText[kAxisX] = "t";
        sheet.SelectedCurve = 2;
        EXPECT_TRUE(page.MoveToGroup(2));
        EXPECT_EQ(w[2].ProbeAutoScale[kAxisX], 0);

        formats.Open();
        sheet.SelectedCurve = 1;
        formats.SetProbeAutoScale(kAxisX, true);
        formats.SetProbeAutoScale(kAxisY, true);
        for (int i : {0, 1, 2}) EXPECT_EQ(w[i].ProbeAutoScale[kAxisX], 1) << i;
        EXPECT_EQ(w[1].ProbeAutoScale[kAxisY], 1);
        EXPECT_EQ(w[2].ProbeAutoScale[kAxisY], 0);
    }
    plot->ProbeMode = 0;
}

// R 1k and C 159.155 nF put the corner at 1 kHz: V(OUT) = 1 / (1 + j f / 1k)
// lies on the circle of diameter 1 from (1, 0) to (0, 0), below the axis.
TEST_F(PlotProps, APolarGroupReplotsTheAcResponseInTheComplexPlane) {
    CCTDoc* doc = Load("lowpass.ckt", "lowpass\nV1 IN 0 DC 0 AC 1\nR1 IN OUT 1K\nC1 OUT 0 159.155N\n.END\n");
    ASSERT_EQ(RunAnalysis(doc, 1), 0);
    SetCurveRows(doc, 1, {{"F", "V(OUT)"}, {"F", "V(IN)"}});
    Limits(doc, 1).curves[1]->plotGroup = '1';
    AnalysisKindSettings& limits = Limits(doc, 1);
    SetString(&limits.limits[0], "100K,10");
    SetString(&limits.limits[1], "41");
    limits.sweepType = 2;
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    ASSERT_EQ(plot->PlottedCount, 2);
    const PlotCurve& out = plot->Curves[0];
    const auto points = [&] {
        std::vector<std::pair<double, double>> p;
        for (int k = out.RunFirst[0]; k <= out.RunLast[0]; ++k)
            p.push_back({plot->GetValue(out.DataColumn[kSlotX], k), plot->GetValue(out.DataColumn[kSlotY], k)});
        return p;
    };
    const auto magnitude = points();

    SheetState sheet(*plot);
    PlotPageRules page(sheet);
    sheet.TakeCopies();
    page.Open();
    ASSERT_TRUE(page.PlotTypeEnabled());
    sheet.SelectedCurve = 0;
    page.SetPlotType(kPlotPolar);
    EXPECT_EQ(sheet.WorkingCurves[1].PlotType, kPlotPolar);  // the whole group
    page.StoreCurves(kStoreWorking);
    const auto polar = points();
    ASSERT_EQ(polar.size(), magnitude.size());
    bool metCorner = false;
    for (size_t k = 0; k < polar.size(); ++k) {
        const double f = magnitude[k].first;
        const std::complex<double> v = 1.0 / std::complex<double>(1, f / (1 / (2 * kPi * 1e3 * 159.155e-9)));
        EXPECT_NEAR(polar[k].first, v.real(), 1e-4) << f;
        EXPECT_NEAR(polar[k].second, v.imag(), 1e-4) << f;
        EXPECT_LE(polar[k].second, 0) << f;
        EXPECT_NEAR(std::hypot(polar[k].first - 0.5, polar[k].second), 0.5, 1e-4) << f;
        if (std::fabs(f - 1e3) < 1e-6) {
            metCorner = true;
            EXPECT_NEAR(polar[k].first, 0.5, 1e-4);
            EXPECT_NEAR(polar[k].second, -0.5, 1e-4);
        }
    }
    EXPECT_TRUE(metCorner);

    // The axes fit the complex plane (V(IN) at 1 shares the group): Y from
    // -0.5 to about 0, X from 0 to a little over 1 instead of the frequencies,
    // and the rings read tenths of the rim.
    EXPECT_GE(out.RangeLow[kAxisY], -0.6);
    EXPECT_LE(out.RangeHigh[kAxisY], 0.01);
    EXPECT_GE(out.RangeLow[kAxisX], -0.01);
    EXPECT_LE(out.RangeHigh[kAxisX], 2.5);
    plot->Curves[0].PolarMax = 1;
    EXPECT_EQ(PolarRingLabels(out, 0).front(), "100.000m");

    page.SetPlotType(kPlotRectangular);
    page.StoreCurves(kStoreWorking);
    for (int a : {kAxisX, kAxisY}) {
        EXPECT_EQ(out.RangeLow[a], sheet.SavedCurves[0].RangeLow[a]) << a;
        EXPECT_EQ(out.RangeHigh[a], sheet.SavedCurves[0].RangeHigh[a]) << a;
    }
    const auto back = points();
    ASSERT_EQ(back.size(), magnitude.size());
    for (size_t k = 0; k < back.size(); ++k) {
        EXPECT_DOUBLE_EQ(back[k].first, magnitude[k].first);
        EXPECT_DOUBLE_EQ(back[k].second, magnitude[k].second);
    }
}

TEST_F(PlotProps, ScalesAndFormatsRules) {
    CG2DDoc* plot = RunThree();
    // Curves 0 and 1 share group 1.
    plot->Curves[1].PlotNumber = 1;
    SheetState sheet(*plot);
    FormatPageRules page(sheet);
    sheet.TakeCopies();
    page.Open();
    PlotCurve* w = sheet.WorkingCurves.data();
    const auto range = [&](int curve, int axis, double low, double high) {
        w[curve].RangeLow[axis] = low;
        w[curve].RangeHigh[axis] = high;
    };
    sheet.SelectedCurve = 0;

    // Log keeps the ends positive for the whole group.
    range(0, kAxisY, -10, 10);
    range(1, kAxisY, -10, -1);
    EXPECT_TRUE(page.SetLog(kAxisY, true));
    EXPECT_EQ(w[0].RangeLow[kAxisY], 1e-6);
    EXPECT_EQ(w[0].RangeHigh[kAxisY], 10);
    EXPECT_EQ(w[1].RangeLow[kAxisY], 1e-6);
    EXPECT_EQ(w[1].RangeHigh[kAxisY], 1e-5);
    EXPECT_EQ(w[0].AxisLinear[kAxisY], 0);
    EXPECT_EQ(w[1].AxisLinear[kAxisY], 0);
    EXPECT_EQ(w[2].AxisLinear[kAxisY], 1);
    // On a log axis no end may be 0 or less; no end may equal the other.
    EXPECT_FALSE(page.SetRangeEnd(kAxisY, false, 0));
    EXPECT_FALSE(page.SetRangeEnd(kAxisY, false, 10));
    page.SetLog(kAxisY, false);
    EXPECT_TRUE(page.SetRangeEnd(kAxisY, false, -3));
    EXPECT_EQ(w[1].RangeLow[kAxisY], 1e-6);  // Y is the curve's own

    // Grid spacing: at least a hundredth of the range; 0 stays automatic.
    range(0, kAxisY, 0, 10);
    page.SetGridStep(kAxisY, 0.001);
    EXPECT_EQ(w[0].GridStep[kAxisY], 0.1);
    page.SetGridStep(kAxisY, 0);
    EXPECT_EQ(w[0].GridStep[kAxisY], 0);
    page.SetGridStep(kAxisY, -2);
    EXPECT_EQ(w[0].GridStep[kAxisY], 2);

    // X edits go to the whole plot group.
    EXPECT_TRUE(page.SetRangeEnd(kAxisX, true, 5e-3));
    page.SetScaleFactorText(kAxisX, "m");
    page.SetUnitsText(kAxisX, "Secs");
    FormatSpec fourE;
    ParseFormatSpec(&fourE, "4E");
    page.SetFormat(kAxisX, false, fourE);
    for (int i : {0, 1}) {
        EXPECT_EQ(w[i].RangeHigh[kAxisX], 5e-3) << i;
        EXPECT_EQ(w[i].ScaleFactorText[kAxisX], "m") << i;
        EXPECT_EQ(w[i].UnitsText[kAxisX], "Secs") << i;
        EXPECT_STREQ(w[i].ScaleFormat[kAxisX].text, "4E") << i;
    }
    EXPECT_NE(w[2].ScaleFactorText[kAxisX], "m");
    // Y factors are the curve's own; Y formats reach the group with Same Y Scales.
    page.SetScaleFactorText(kAxisY, "u");
    EXPECT_NE(w[1].ScaleFactorText[kAxisY], "u");
    page.SetFormat(kAxisY, true, fourE);
    EXPECT_STRNE(w[1].ValueFormat[kAxisY].text, "4E");
    page.Options.SameYScales = 1;
    page.SetFormat(kAxisY, true, fourE);
    EXPECT_STREQ(w[1].ValueFormat[kAxisY].text, "4E");

    // Smith factor above 0 only; divisions 2 to 100.
    EXPECT_FALSE(page.SetSmithText("0"));
    EXPECT_FALSE(page.SetSmithText("nonsense"));
    EXPECT_TRUE(page.SetSmithText("50"));
    EXPECT_EQ(w[1].SmithScaleText, "50");
    const int divisions = page.Options.GridDivisions[kAxisX];
    EXPECT_FALSE(page.SetGridDivisions(kAxisX, 1));
    EXPECT_FALSE(page.SetGridDivisions(kAxisX, 101));
    EXPECT_EQ(page.Options.GridDivisions[kAxisX], divisions);
    EXPECT_TRUE(page.SetGridDivisions(kAxisX, 8.7));
    EXPECT_EQ(page.Options.GridDivisions[kAxisX], 8);

    // "Use Common Formats" copies the selected curve's formats to every curve.
    page.UseCommonFormats();
    EXPECT_STREQ(w[2].ScaleFormat[kAxisX].text, "4E");
    EXPECT_EQ(w[2].ScaleFactorText[kAxisY], "u");
    EXPECT_EQ(w[2].SmithScaleText, "50");

    // A group edited through the page ends consistent in the document.
    page.StoreCurves(kStoreWorking);
    EXPECT_EQ(plot->Curves[0].ScaleFactorText[kAxisX], plot->Curves[1].ScaleFactorText[kAxisX]);
    EXPECT_STREQ(plot->Curves[0].ScaleFormat[kAxisX].text, plot->Curves[1].ScaleFormat[kAxisX].text);
    EXPECT_EQ(plot->Curves[0].RangeHigh[kAxisX], plot->Curves[1].RangeHigh[kAxisX]);
    EXPECT_EQ(plot->Curves[1].SmithScale, 50);
}

TEST_F(PlotProps, AutoScaleFitsThePendingValuesAndLeavesTheDocument) {
    CG2DDoc* plot = RunThree();
    SheetState sheet(*plot);
    FormatPageRules page(sheet);
    sheet.TakeCopies();
    page.Open();
    sheet.SelectedCurve = 1;  // V(OUT), 0 to about 0.993 V
    const double low = plot->Curves[1].RangeLow[kAxisY], high = plot->Curves[1].RangeHigh[kAxisY];
    sheet.WorkingCurves[1].RangeLow[kAxisY] = -40;
    sheet.WorkingCurves[1].RangeHigh[kAxisY] = 40;
    page.AutoScaleNow(kAxisY);
    const PlotCurve& w = sheet.WorkingCurves[1];
    double niceHigh = 0, niceLow = 0, step = 0;
    ASSERT_EQ(NiceRange(page.Options.GridDivisions[kAxisY], plot->Curves[1].DataMax[kAxisY],
                        plot->Curves[1].DataMin[kAxisY], &niceHigh, &niceLow, &step),
              0);
    EXPECT_NEAR(w.RangeLow[kAxisY], niceLow, 1e-12);
    EXPECT_NEAR(w.RangeHigh[kAxisY], niceHigh, 1e-12);
    EXPECT_GE(w.RangeLow[kAxisY], -0.01);
    EXPECT_LE(w.RangeHigh[kAxisY], 1.25);
    EXPECT_EQ(plot->Curves[1].RangeLow[kAxisY], low);
    EXPECT_EQ(plot->Curves[1].RangeHigh[kAxisY], high);
}

TEST_F(PlotProps, AnAcceptedSheetWritesTheCurveRows) {
    for (const bool saveRanges : {true, false}) {
        CCTDoc* doc = nullptr;
        CG2DDoc* plot = RunThree(&doc);
        CurveRow& row = *Limits(doc, 0).curves[1];
        const std::string rangeBefore = row.yRange ? row.yRange : "";
        const uint16_t optionsBefore = row.options;
        {
            SheetState sheet(*plot);
            PlotPageRules plotPage(sheet);
            FormatPageRules page(sheet);
            sheet.TakeCopies();
            plotPage.Open();
            page.Open();
            sheet.SelectedCurve = 1;
            ASSERT_TRUE(plotPage.MoveToGroup(6));
            page.SaveRangeEdits = saveRanges ? 1 : 0;
            sheet.WorkingCurves[1].RangeLow[kAxisY] = -2;
            sheet.WorkingCurves[1].RangeHigh[kAxisY] = 10;
            sheet.WorkingCurves[1].MinorStep[kAxisY] = 2.5;
            sheet.WorkingCurves[1].RangeLow[kAxisX] = 0;
            page.SetLog(kAxisX, true);
            sheet.WorkingCurves[1].SlopeMethod = 2;
            page.SetScaleFactorText(kAxisY, "m");
            sheet.CloseState = kSheetClosedOk;
            plotPage.StoreCurves(kStoreWorking);
            page.StoreCurves(kStoreWorking);
            sheet.ApplyToDocument(true);
            plotPage.WriteRows();
            page.WriteRows();
        }
        // The second row's section of the file.
        const std::string file = ppt_WaveFormSections(doc);
        const size_t at = file.find("YExp=V(OUT)");
        ASSERT_NE(at, std::string::npos) << file;
        const size_t start = file.rfind("[WaveForm]", at);
        const std::string section = file.substr(start, file.find("[WaveForm]", at) - start);
        EXPECT_NE(section.find("Plt=3\r\n"), std::string::npos) << section;
        EXPECT_NE(section.find("Slope Calculation="), std::string::npos) << section;
        EXPECT_NE(section.find("ScaleFactorY=\"m\""), std::string::npos) << section;
        if (saveRanges) {
            EXPECT_NE(section.find("YRng=10,-2\r\n"), std::string::npos) << section;
            EXPECT_NE(section.find("Range Bold Y=2.5\r\n"), std::string::npos) << section;
            EXPECT_NE(section.find("Options=LINEARY\r\n"), std::string::npos) << section;
        } else {
            EXPECT_EQ(section.find("YRng=10,-2"), std::string::npos) << section;
            EXPECT_NE(section.find("Options=LINEARX,LINEARY\r\n"), std::string::npos) << section;
        }
        EXPECT_EQ(row.plotGroup, '3');  // group 6 packed behind groups 1 and 3
        EXPECT_EQ(row.slopeUnit, 2);
        EXPECT_STREQ(row.formats.scaleFactorY, "m");
        if (saveRanges) {
            EXPECT_STREQ(row.yRange, "10,-2");
            EXPECT_STREQ(row.boldY, "2.5");
            EXPECT_EQ(row.options & kOutputLinearX, 0);
            EXPECT_NE(row.options & kOutputLinearY, 0);
            EXPECT_STREQ(row.xRange, ".005,1e-6");
        } else {
            EXPECT_EQ(rangeBefore, row.yRange ? row.yRange : "");
            EXPECT_EQ(row.options, optionsBefore);
        }
        EXPECT_TRUE(doc->IsModified());
        Release(doc);
        documents_.clear();
    }
}

// The window's Properties command, run on a real window with a user acting.
class PlotPropsWindow : public twtest::AnalysisRunTest {
protected:
    PlotPropsWindow() : AnalysisRunTest("tw_plots_props_window", Frame::Main) {}
};

TEST_F(PlotPropsWindow, PropertiesOpensTheSheetAndOkHidesACurve) {
    CG2DDoc* plot = nullptr;
    CCTDoc* doc = Load("rc.ckt", kStepDeck);
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    SetCurveRows(doc, 0, {{"T", "V(IN)"}, {"T", "V(OUT)"}});
    plot = AnalysisDocumentOf(doc);
    ASSERT_EQ(RunOpenAnalysis(doc), 0);
    Pump();
    CG2DView* view = ViewOf(plot);
    ASSERT_NE(view, nullptr);

    std::string caption;
    std::vector<std::string> tabs;
    int opened = 0;
    bool act = true;
    platform::ScopedModalAnswerer scoped([&](platform::ModalRequest& request) {
        auto* sheet = dynamic_cast<CG2DPropSheet*>(&request);
        if (!sheet) return platform::dlgid::Cancel;
        ++opened;
        if (!act) return platform::dlgid::Cancel;
        caption = sheet->Title();
        for (int i = 0; i < sheet->PageCount(); ++i) tabs.push_back(sheet->GetPage(i)->Description().caption);
        sheet->SetActivePage(0);
        CG2DPlotPage* page = sheet->PlotPage();
        page->UserSelect(g2dprops::CurveList, 1);
        page->UserClick(g2dprops::ShowBox);
        sheet->PressButton(platform::dlgid::Ok);
        return platform::dlgid::Ok;
    });
    view->OnCommand(viewcmd::Properties);
    EXPECT_EQ(caption, "Properties");
    EXPECT_EQ(tabs, (std::vector<std::string>{"Plot", "Scales and Formats", "Colors, Fonts, and Lines", "FFT", "Header",
                                              "Numeric Output", "Save Curves", "Tool Bar"}));
    EXPECT_EQ(plot->Curves[0].Hidden, 0);
    EXPECT_EQ(plot->Curves[1].Hidden, 1);

    EXPECT_EQ(opened, 1);

    // Esc anywhere in the sheet closes it and leaves the window as it was.
    const double xHigh = plot->Curves[0].RangeHigh[kAxisX];
    bool ended = false;
    {
        platform::ScopedModalAnswerer escape([&](platform::ModalRequest& request) {
            auto* sheet = dynamic_cast<CG2DPropSheet*>(&request);
            if (!sheet) return platform::dlgid::Cancel;
            sheet->UserSelectPage(1);
            CG2DFormatPage* page = sheet->FormatPage();
            page->UserSetText(g2dprops::RangeHigh[kAxisX], "2m");
            page->CommitEdits();
            sheet->OnSheetKey(platform::key::Escape, platform::ModNone);
            ended = sheet->HasEnded() && sheet->Result() == platform::dlgid::Cancel;
            return platform::dlgid::Cancel;
        });
        EXPECT_EQ(ShowPlotProperties(*view), platform::dlgid::Cancel);
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(plot->Curves[0].RangeHigh[kAxisX], xHigh);

    // A double click on the plot away from any object opens it too.
    act = false;
    const platform::Point middle{(plot->Curves[0].PlotRect.left + plot->Curves[0].PlotRect.right) / 2,
                                 (plot->Curves[0].PlotRect.top + plot->Curves[0].PlotRect.bottom) / 3};
    app_->PostMouse(view, platform::MouseEventKind::DoubleClick, platform::MouseButton::Left, middle,
                    platform::MouseLeft);
    Pump();
    EXPECT_EQ(opened, 2);

    // While a run is paused neither the command nor a double click opens it.
    plot->Run.Paused = 1;
    EXPECT_EQ(ShowPlotProperties(*view), 0);
    view->OnCommand(viewcmd::Properties);
    plot->Run.Paused = 0;
    EXPECT_EQ(opened, 2);
}

// Apply stores at once and keeps the sheet open; Cancel then puts the window
// back as it opened, and the curve rows keep their ranges.
TEST_F(PlotPropsWindow, CancelAfterApplyRestoresTheWindow) {
    CCTDoc* doc = Load("rc.ckt", kStepDeck);
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    SetCurveRows(doc, 0, {{"T", "V(IN)"}, {"T", "V(OUT)"}});
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    ASSERT_EQ(RunOpenAnalysis(doc), 0);
    Pump();
    CG2DView* view = ViewOf(plot);
    ASSERT_NE(view, nullptr);
    const double yHigh = plot->Curves[1].RangeHigh[kAxisY];
    std::string rowRange;
    int hiddenAfterApply = -1;
    double highAfterApply = 0;
    bool openAfterApply = false;
    platform::ScopedModalAnswerer scoped([&](platform::ModalRequest& request) {
        auto* sheet = dynamic_cast<CG2DPropSheet*>(&request);
        if (!sheet) return platform::dlgid::Cancel;
        // (The sheet has closed the limits dialog, which stored its rows.)
        rowRange = Limits(doc, 0).curves[1]->yRange;
        sheet->SetActivePage(0);
        sheet->PlotPage()->UserSelect(g2dprops::CurveList, 1);
        sheet->PlotPage()->UserClick(g2dprops::ShowBox);
        sheet->UserSelectPage(1);
        CG2DFormatPage* formats = sheet->FormatPage();
        formats->UserSetText(g2dprops::RangeHigh[kAxisY], "3");
        formats->UserClick(g2dprops::SaveRangeEdits);
        sheet->PressButton(platform::dlgid::Apply);
        hiddenAfterApply = plot->Curves[1].Hidden;
        highAfterApply = plot->Curves[1].RangeHigh[kAxisY];
        openAfterApply = !sheet->HasEnded();
        sheet->PressButton(platform::dlgid::Cancel);
        return platform::dlgid::Cancel;
    });
    EXPECT_EQ(ShowPlotProperties(*view), platform::dlgid::Cancel);
    EXPECT_TRUE(openAfterApply);
    EXPECT_EQ(hiddenAfterApply, 1);
    EXPECT_EQ(highAfterApply, 3);
    EXPECT_EQ(plot->Curves[1].Hidden, 0);
    EXPECT_EQ(plot->Curves[1].RangeHigh[kAxisY], yHigh);
    EXPECT_EQ(plot->SaveRangeEdits[0], 0);
    EXPECT_EQ(rowRange, Limits(doc, 0).curves[1]->yRange);
}

// On an AC window the plot type combo switches the group to Polar: the curve
// is stored as a complex-plane curve with its rim at the largest magnitude
// and the window repaints it.
TEST_F(PlotPropsWindow, PolarFromThePlotPageRepaintsTheWindow) {
    CCTDoc* doc = Load("lowpass.ckt", "lowpass\nV1 IN 0 DC 0 AC 1\nR1 IN OUT 1K\nC1 OUT 0 159.155N\n.END\n");
    ASSERT_EQ(RunAnalysis(doc, 1), 0);
    SetCurveRows(doc, 1, {{"F", "V(OUT)"}});
    AnalysisKindSettings& limits = Limits(doc, 1);
    SetString(&limits.limits[0], "100K,10");
    SetString(&limits.limits[1], "41");
    limits.sweepType = 2;
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    Pump();
    CG2DView* view = ViewOf(plot);
    ASSERT_NE(view, nullptr);
    std::vector<std::string> types;
    platform::ScopedModalAnswerer scoped([&](platform::ModalRequest& request) {
        auto* sheet = dynamic_cast<CG2DPropSheet*>(&request);
        if (!sheet) return platform::dlgid::Cancel;
        sheet->SetActivePage(0);
        CG2DPlotPage* page = sheet->PlotPage();
        for (int i = 0; i < page->Count(g2dprops::TypeCombo); ++i)
            types.push_back(page->GetItemText(g2dprops::TypeCombo, i));
        page->UserSelect(g2dprops::TypeCombo, kPlotPolar);
        sheet->PressButton(platform::dlgid::Ok);
        return platform::dlgid::Ok;
    });
    const int paints = view->PlotPaints;
    ASSERT_EQ(ShowPlotProperties(*view), platform::dlgid::Ok);
    EXPECT_EQ(types, (std::vector<std::string>{"Rectangular", "Polar", "Smith Chart"}));
    EXPECT_EQ(plot->Curves[0].PlotType, kPlotPolar);
    EXPECT_NEAR(plot->Curves[0].PolarMax, 1.0, 0.05);
    // The rings read tenths of the largest magnitude, 0.99995 at 10 Hz.
    EXPECT_EQ(PolarRingLabels(plot->Curves[0], 0).front(), "99.995m");
    view->Update();
    Pump();
    EXPECT_GT(view->PlotPaints, paints);
    EXPECT_EQ(Limits(doc, 1).curves[0]->chartType, kPlotPolar);
}

}  // namespace
