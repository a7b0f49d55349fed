// The Colors, Fonts, and Lines page of a plot window's Properties sheet: the
// items it lists by window kind, the edits of "Plot All", the grid and the
// fixed items, OK and Cancel over the window's colour records and curve
// styles, "Default" and "Set Default" against the defaults for new circuits,
// the sample plot, the curve rows an accepted sheet writes, and the page run
// on a real window (a colour button turns a curve red).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/memory.h"
#include "core/preferences.h"
#include "core/settings.h"
#include "document/cfanalysis.h"
#include "platform/app.h"
#include "platform/image.h"
#include "analysis/ui/limitsdlg.h"
#include "plots/colorpage.h"
#include "plots/g2ddoc.h"
#include "plots/ui/colorpage.h"
#include "plots/ui/g2dpropsheet.h"
#include "plots/ui/g2dview.h"
#include "plots/ui/samplewave.h"
#include "plots/ui/stylenames.h"
#include "shell/drawcontext.h"
#include "shell/ui/colortable.h"
#include "tests/plots/runfixture.h"
#include "tests/support/tempdir.h"

namespace {

using namespace plotprops;
namespace cpg = colorpage;

// R1 and C1 give a time constant of 1K * 1U = 1 ms, so the 5 ms run covers five of them. The pulse
// stays high for 1 s, far beyond the run, so V(IN) is a step and V(OUT) its exponential rise.
const char* const kColorStepDeck =
    "RC step\nV1 IN 0 PULSE(0 1 0 1N 1N 1 2)\nR1 IN OUT 1K\nC1 OUT 0 1U\n.TRAN 0.1M 5M\n.END\n";

// The colours of the 2D defaults for new circuits, kept and put back around
// a test that stores into them.
struct KeptPlotColors {
    // Runs when the fixture is built, after its base class and before the test body, so the values
    // kept are those from before the test's own changes. The seven fonts and four bytes are stored
    // by position only: Restore must list the same fields in the same order, and a new field goes
    // into both lists at the same place.
    KeptPlotColors() {
        const PlotDefaults& d = Prefs().analysisPlot;
        fonts = {d.windowBackground, d.select, d.text, d.selectBox, d.grid, d.graphBackground, d.trackColor};
        bytes = {d.trackBackground, d.baselineColor, d.gridWeight, d.gridPattern};
        std::copy(std::begin(d.waveforms), std::end(d.waveforms), waveforms);
        cursors = Prefs().cursorColors;
    }
    void Restore() const {
        PlotDefaults& d = Prefs().analysisPlot;
        // Pointers, so that the loop writes through to the live defaults. Entry i takes fonts[i],
        // the value the constructor put at that position.
        FontSpec* const f[] = {&d.windowBackground, &d.select, &d.text, &d.selectBox, &d.grid, &d.graphBackground,
                               &d.trackColor};
        for (size_t i = 0; i < fonts.size(); ++i) *f[i] = fonts[i];
        uint8_t* const b[] = {&d.trackBackground, &d.baselineColor, &d.gridWeight, &d.gridPattern};
        for (size_t i = 0; i < bytes.size(); ++i) *b[i] = bytes[i];
        std::copy(std::begin(waveforms), std::end(waveforms), d.waveforms);
        Prefs().cursorColors = cursors;
    }
    std::vector<FontSpec> fonts;
    std::vector<uint8_t> bytes;
    // Holds exactly ten styles. The constructor copies the whole defaults array into it without a
    // bounds check, so it must be at least as long as that array.
    CurveStyle waveforms[10];
    CursorColors cursors;
};

class ColorPage : public twtest::AnalysisRunTest {
protected:
    ColorPage() : AnalysisRunTest("tw_plots_colorpage", Frame::Main) {}
    // gtest calls this after the test body, also when an ASSERT ended the body early, so stored
    // defaults don't leak into the next test. The colours go back before the base class tears down
    // its own state.
    void TearDown() override {
        kept_.Restore();
        AnalysisRunTest::TearDown();
    }
    KeptPlotColors kept_;

    // The step response with three curves: V(IN), V(OUT) and V(IN) - V(OUT).
    CG2DDoc* RunThree(CCTDoc** circuit = nullptr) {
        CCTDoc* doc = Load("rc.ckt", kColorStepDeck);
        EXPECT_EQ(RunAnalysis(doc, 0), 0);
        SetCurveRows(doc, 0, {{"T", "V(IN)"}, {"T", "V(OUT)"}, {"T", "V(IN)-V(OUT)"}});
        // The rows were changed in the document, behind a limits dialog that may already be open,
        // so its fields are filled again before the run.
        if (CAnalysisLimitsDlg* limits = ActiveLimitsDialog()) limits->FillFields();
        EXPECT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
        Pump();
        if (circuit) *circuit = doc;
        CG2DDoc* plot = AnalysisDocumentOf(doc);
        EXPECT_EQ(plot->PlottedCount, 3);
        return plot;
    }

    // Shows the Properties sheet and lets act play the user. The answerer is in place only while
    // this function runs: a modal request that is a CG2DPropSheet goes to act, whose return value
    // is the answer, and any other modal is answered with Cancel.
    int InSheet(CG2DView& view, const std::function<int(CG2DPropSheet&)>& act) {
        platform::ScopedModalAnswerer scoped([&](platform::ModalRequest& request) {
            auto* sheet = dynamic_cast<CG2DPropSheet*>(&request);
            return sheet ? act(*sheet) : platform::dlgid::Cancel;
        });
        return ShowPlotProperties(view);
    }
};

// A performance-like plot document with `curves` plotted curves.
struct CptOtherWindow {
    // Builds the document directly, without running an analysis. Curves are named from 1, so
    // curves = 2 gives "Y1" and "Y2". PlottedCount is set by hand to match the number of curves
    // added; zero curves is a valid window.
    explicit CptOtherWindow(int kind, int curves) : doc(kind, "") {
        for (int i = 0; i < curves; ++i) {
            PlotCurve& c = doc.Curves.emplace_back();
            c.ExprText[kAxisY] = "Y" + std::to_string(i + 1);
        }
        doc.PlottedCount = curves;
    }
    CAPDoc doc;
};

// Checks the layout of the item list: fixed items first, with "Plot All" as the last of them when
// present, then the curves. For the performance window, 9 fixed items put "Plot All" at index 8
// and "Y1" at index 9, and two curves make 11 items.
TEST(ColorPageItems, ListFollowsTheWindowKindAndItsCurves) {
    struct Case {
        const char* name;
        int kind;
        // Zero and -1 differ: 0 is a real window that has no curves, while -1 builds the rules
        // from the kind alone, with no document, and expects kDefaultCurveItems curve entries.
        int curves;    // -1: defaults mode
        int fixed;     // fixed items with "Plot All"
        int plotAll;   // its index, kNoPlotAll when absent
        const char* firstCurve;
    };
    const Case cases[] = {
        {"performance window", kDocPerformance, 2, 9, 8, "Y1"},
        {"fft window without curves", kDocFFT, 0, 8, kNoPlotAll, nullptr},
        {"2D defaults", kDocAnalysisPlot, -1, 11, kNoPlotAll, "Curve 1"},
        {"fft defaults", kDocFFT, -1, 8, kNoPlotAll, "Curve 1"},
    };
    for (const Case& c : cases) {
        // Declared in order of dependence, since the sheet is built on the window's document and
        // the rules on the sheet. Destruction runs in reverse, so neither outlives what it was
        // built on.
        std::unique_ptr<CptOtherWindow> window;
        std::unique_ptr<SheetState> sheet;
        std::unique_ptr<ColorPageRules> rules;
        if (c.curves >= 0) {
            window = std::make_unique<CptOtherWindow>(c.kind, c.curves);
            sheet = std::make_unique<SheetState>(window->doc);
            sheet->TakeCopies();
            rules = std::make_unique<ColorPageRules>(*sheet);
        } else {
            rules = std::make_unique<ColorPageRules>(c.kind);
        }
        rules->Open();
        const int curves = c.curves >= 0 ? c.curves : kDefaultCurveItems;
        EXPECT_EQ(rules->FixedItemCount, c.fixed) << c.name;
        EXPECT_EQ(rules->PlotAllIndex, c.plotAll) << c.name;
        EXPECT_EQ(rules->ItemCount(), c.fixed + curves) << c.name;
        EXPECT_EQ(rules->Names[7], "Tracker") << c.name;
        if (c.plotAll != kNoPlotAll) {
            EXPECT_EQ(rules->Names[static_cast<size_t>(c.plotAll)], "Plot All") << c.name;
        }
        if (c.firstCurve) {
            EXPECT_EQ(rules->Names[static_cast<size_t>(c.fixed)], c.firstCurve) << c.name;
        }
        if (c.curves < 0) {
            EXPECT_EQ(rules->Names.back(), "Curve 10") << c.name;
        }
        // The line controls of fixed items other than the grid change nothing.
        EXPECT_FALSE(rules->SetWidth(kColorSelect, 4)) << c.name;
    }
}

// Edits of one page on the 2D window, each checked on what OK stores and on
// what Cancel leaves.
TEST_F(ColorPage, EditsStoreOnOkAndCancelRestoresTheOpening) {
    CG2DDoc* plot = RunThree();
    PlotWindowSettings* settings = PlotSettingsOf(plot);
    ASSERT_NE(settings, nullptr);
    // The grid width 1 and pattern 2 are repeated as literals in the Cancel checks and in the
    // reset at the end of the loop; change them together.
    settings->gridWeight = 1;
    settings->gridPattern = 2;
    settings->graphBackground = 15;
    settings->font.color = 0;
    settings->trackerBackground = 11;
    // One digital curve among three, so that the "Plot All" case can show a curve kind being
    // applied to the other two and withheld from this one.
    plot->Curves[1].IsDigital = 1;
    plot->Curves[1].Style.curveStyle = kCurveKindNormal;
    // Taken before the first edit and compared after each Cancel, so it also catches a reset that
    // failed to undo an earlier case.
    const int lineColors[3] = {plot->Curves[0].Style.lineColor, plot->Curves[1].Style.lineColor,
                               plot->Curves[2].Style.lineColor};
    const FontSpec textFont = settings->font;
    const uint8_t graphBackground = settings->graphBackground;

    struct Case {
        const char* name;
        std::function<void(ColorPageRules&)> edit;
        std::function<void(CG2DDoc&, const PlotWindowSettings&)> afterOk;
    };
    // In a window with curves "Plot All" sits at kFixedItems2D, directly after the fixed items,
    // which moves the first curve one further on. In defaults mode there is no "Plot All" and the
    // first curve is at kFixedItems2D itself.
    const int plotAll = kFixedItems2D, first = kFixedItems2D + 1;
    const Case cases[] = {
        {"plot all popsicle leaves the digital curve normal",
         [&](ColorPageRules& r) { EXPECT_TRUE(r.SetCurveKind(plotAll, kCurveKindPopsicle)); },
         [](CG2DDoc& d, const PlotWindowSettings&) {
             EXPECT_EQ(d.Curves[0].Style.curveStyle, kCurveKindPopsicle);
             EXPECT_EQ(d.Curves[1].Style.curveStyle, kCurveKindNormal);
             EXPECT_EQ(d.Curves[2].Style.curveStyle, kCurveKindPopsicle);
         }},
        {"plot all colour and width reach every curve",
         [&](ColorPageRules& r) {
             EXPECT_TRUE(r.SetFirstColor(plotAll, 4));
             EXPECT_TRUE(r.SetWidth(plotAll, 3));
             // For a curve item the second colour is the text colour of its style, as the check on
             // textColor below shows.
             EXPECT_TRUE(r.SetSecondColor(plotAll, 2));
         },
         [](CG2DDoc& d, const PlotWindowSettings&) {
             for (int i = 0; i < 3; ++i) {
                 EXPECT_EQ(d.Curves[static_cast<size_t>(i)].Style.lineColor, 4) << i;
                 EXPECT_EQ(d.Curves[static_cast<size_t>(i)].Style.lineWidth, 3) << i;
                 EXPECT_EQ(d.Curves[static_cast<size_t>(i)].Style.textColor, 2) << i;
             }
         }},
        {"grid width and pattern change the grid only",
         [&](ColorPageRules& r) {
             // The grid shares the width and pattern controls with the curves, but its values go
             // to gridWeight and gridPattern in the window's settings. The graph background has no
             // line, so its SetWidth must return false.
             EXPECT_TRUE(r.SetWidth(kColorGrid, 3));
             EXPECT_TRUE(r.SetPattern(kColorGrid, 0));
             EXPECT_FALSE(r.SetWidth(kColorGraphBackground, 5));
         },
         [&](CG2DDoc& d, const PlotWindowSettings& s) {
             EXPECT_EQ(s.gridWeight, 3);
             EXPECT_EQ(s.gridPattern, 0);
             for (int i = 0; i < 3; ++i) EXPECT_EQ(d.Curves[static_cast<size_t>(i)].Style.lineWidth, 1) << i;
         }},
        {"fixed colours and fonts go to the window's records",
         [&](ColorPageRules& r) {
             EXPECT_TRUE(r.SetFirstColor(kColorGraphBackground, 0));
             EXPECT_TRUE(r.SetFirstColor(kColorGeneralText, 14));
             // The tracker's second colour is its background, stored in trackerBackground. The
             // graph background has a single colour: asking for its second gives -1, and setting
             // one is refused.
             EXPECT_TRUE(r.SetSecondColor(kColorTracker, 3));
             // The font is edited directly in the item, without a setter, and must still reach the
             // window's settings when the items are stored.
             r.Items[kColorGeneralText].Font.height = -30;
             EXPECT_EQ(r.SecondColor(kColorGraphBackground), -1);
             EXPECT_FALSE(r.SetSecondColor(kColorGraphBackground, 5));
         },
         [&](CG2DDoc&, const PlotWindowSettings& s) {
             EXPECT_EQ(s.graphBackground, 0);
             EXPECT_EQ(s.font.color, 14);
             EXPECT_EQ(s.font.height, -30);
             EXPECT_EQ(s.trackerBackground, 3);
         }},
        {"one curve's pattern and point style",
         [&](ColorPageRules& r) {
             // Index first + 2 is the third curve, Curves[2]. Curves[0] is checked as well, to
             // show that an edit of one curve stays with that curve.
             EXPECT_TRUE(r.SetPattern(first + 2, 3));
             EXPECT_TRUE(r.SetPointStyle(first + 2, 0));
             EXPECT_TRUE(r.SetRainbow(first + 2, true));
         },
         [](CG2DDoc& d, const PlotWindowSettings&) {
             EXPECT_EQ(d.Curves[2].Style.pattern, 3);
             EXPECT_EQ(d.Curves[2].Style.pointStyle, 0);
             EXPECT_EQ(d.Curves[2].Style.rainbow, 1);
             EXPECT_EQ(d.Curves[0].Style.pattern, 0);
         }},
    };
    for (const Case& c : cases) {
        // OK comes first and really changes the plot, so the Cancel pass is only meaningful
        // because the reset below has put the opening values back.
        for (int close : {kSheetClosedOk, kSheetClosedCancel}) {
            SheetState sheet(*plot);
            sheet.TakeCopies();
            ColorPageRules rules(sheet);
            rules.Open();
            c.edit(rules);
            sheet.CloseState = close;
            // StoreItems writes either the edited items or the ones saved at opening, so Cancel is
            // tested as an active write of the saved values, not as the absence of a write.
            rules.StoreItems(close == kSheetClosedOk ? kStoreWorking : kStoreSaved);
            if (close == kSheetClosedOk) {
                c.afterOk(*plot, *settings);
            } else {
                for (int i = 0; i < 3; ++i) {
                    EXPECT_EQ(plot->Curves[static_cast<size_t>(i)].Style.lineColor, lineColors[i]) << c.name;
                    EXPECT_EQ(plot->Curves[static_cast<size_t>(i)].Style.lineWidth, 1) << c.name;
                }
                EXPECT_EQ(plot->Curves[0].Style.curveStyle, kCurveKindNormal) << c.name;
                EXPECT_EQ(settings->gridWeight, 1) << c.name;
                EXPECT_EQ(settings->gridPattern, 2) << c.name;
                EXPECT_FALSE(settings->font.Differs(textFont)) << c.name;
                EXPECT_EQ(settings->font.color, textFont.color) << c.name;
                EXPECT_EQ(settings->graphBackground, graphBackground) << c.name;
            }
            // Back to the opening for the next case.
            ColorPageRules reset(sheet);
            reset.Open();
            // After OK, Open on the new rules reads the already edited plot, so its own saved
            // items would be the wrong ones. They are replaced by those the first rules saved
            // before the edit. Grid width and pattern are saved in fields of their own and need
            // setting separately.
            reset.SavedItems = rules.SavedItems;
            reset.SavedGridWidth = 1;
            reset.SavedGridPattern = 2;
            reset.StoreItems(kStoreSaved);
        }
    }
}

// Follows "Default" and "Set Default" through the rules without a window. LoadDefaults only fills
// the page's items; StoreDefaults writes the items to the preferences. The fixture puts the
// changed preferences back afterwards.
TEST_F(ColorPage, DefaultLoadsWithoutStoringAndSetDefaultStores) {
    CG2DDoc* plot = RunThree();
    // Changed after the plot exists, so the window keeps its own colours and the new defaults can
    // show up only through LoadDefaults. Waveform 1, counted from 0, belongs to the second curve,
    // item first + 1.
    Prefs().analysisPlot.waveforms[1].lineColor = 13;
    Prefs().analysisPlot.graphBackground.color = 8;
    SheetState sheet(*plot);
    sheet.TakeCopies();
    ColorPageRules rules(sheet);
    rules.Open();
    const int first = rules.FirstCurveItem();
    ASSERT_TRUE(rules.LoadDefaults());
    EXPECT_EQ(rules.Items[static_cast<size_t>(first + 1)].Style.lineColor, 13);
    EXPECT_EQ(rules.FirstColor(kColorGraphBackground), 8);
    // Nothing was stored: the window and the defaults keep their values.
    EXPECT_NE(PlotSettingsOf(plot)->graphBackground, 8);
    EXPECT_EQ(Prefs().analysisPlot.graphBackground.color, 8);

    // Item first + 2 is the third curve, so its colour must arrive in waveforms[2]; the position
    // among the curves picks the default style it is stored in.
    ASSERT_TRUE(rules.SetFirstColor(first + 2, 5));
    ASSERT_TRUE(rules.SetWidth(kColorGrid, 4));
    ASSERT_TRUE(rules.StoreDefaults());
    EXPECT_EQ(Prefs().analysisPlot.waveforms[2].lineColor, 5);
    EXPECT_EQ(Prefs().analysisPlot.gridWeight, 4);

    // The defaults mode shows what was stored.
    ColorPageRules defaults(kDocAnalysisPlot);
    defaults.Open();
    // The same third curve is at kFixedItems2D + 2 here, one index lower than in the window's
    // list, because the defaults list has no "Plot All".
    EXPECT_EQ(defaults.Items[kFixedItems2D + 2].Style.lineColor, 5);
    EXPECT_EQ(defaults.GridWidth, 4);
}

// There are ten default styles and the plot has twelve curves, so the styles wrap round: curve
// index 10 takes style 10 - 10 = 0 and index 11 takes style 1.
TEST_F(ColorPage, DefaultGivesCurvesBeyondTheTenthTheStylesInTurn) {
    CCTDoc* doc = Load("rc.ckt", kColorStepDeck);
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    std::vector<std::pair<const char*, const char*>> rows(12, {"T", "V(OUT)"});
    SetCurveRows(doc, 0, rows);
    // Puts all twelve rows in the same plot group before the run.
    for (auto& row : Limits(doc, 0).curves) row->plotGroup = '1';
    if (CAnalysisLimitsDlg* limits = ActiveLimitsDialog()) limits->FillFields();
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    ASSERT_EQ(plot->PlottedCount, 12);
    SheetState sheet(*plot);
    sheet.TakeCopies();
    ColorPageRules rules(sheet);
    rules.Open();
    ASSERT_TRUE(rules.LoadDefaults());
    const int first = rules.FirstCurveItem();
    EXPECT_EQ(rules.Items[static_cast<size_t>(first + 10)].Style.lineColor, Prefs().analysisPlot.waveforms[0].lineColor);
    EXPECT_EQ(rules.Items[static_cast<size_t>(first + 11)].Style.lineColor, Prefs().analysisPlot.waveforms[1].lineColor);
}

// Checks the sample in two ways: through the record DrawColorSample returns (pen, name, labels,
// point count) and through pixels of the image it drew into. The edits are never stored, so the
// sample must take its colours from the rules' working items.
TEST_F(ColorPage, SampleDrawsTheBackgroundsLabelsAndTheSelectedPen) {
    CG2DDoc* plot = RunThree();
    SheetState sheet(*plot);
    sheet.TakeCopies();
    ColorPageRules rules(sheet);
    rules.Open();
    // The colours 2, 14 and 4 are distinct, so each pixel or pen check can match only the part it
    // is meant for.
    ASSERT_TRUE(rules.SetFirstColor(kColorWindowBackground, 2));
    ASSERT_TRUE(rules.SetFirstColor(kColorGraphBackground, 14));
    const int second = rules.FirstCurveItem() + 1;
    ASSERT_TRUE(rules.SetFirstColor(second, 4));
    ASSERT_TRUE(rules.SetWidth(second, 3));

    platform::Image image(240, 180);
    // The surface draws into image and dc draws through the surface, so the three are declared in
    // this order and destroyed in reverse.
    std::unique_ptr<platform::DrawSurface> surface = platform::CreateImageSurface(image);
    CDrawContext dc(surface.get());
    const platform::Rect r{0, 0, 240, 180};
    struct Case {
        int item;
        int color, width;
        std::string name;
    };
    const Case cases[] = {
        {second, 4, 3, "V(OUT)"},
        // "Plot All" draws with the first curve's pen.
        {rules.PlotAllIndex, rules.FirstColor(rules.FirstCurveItem()), 1, "V(IN)"},
        // The selection colours draw width 1 in their own colour.
        {kColorSelectSecondary, rules.FirstColor(kColorSelectSecondary), 1, "Select Color Secondary"},
        // Other fixed items draw the first curve.
        {kColorGrid, rules.FirstColor(rules.FirstCurveItem()), 1, "V(IN)"},
    };
    for (const Case& c : cases) {
        const ColorSampleDrawing drawn = DrawColorSample(dc, r, rules, c.item);
        EXPECT_EQ(drawn.curvePoints, plots::kSampleWavePoints) << c.name;
        EXPECT_EQ(drawn.curveColor, c.color) << c.name;
        EXPECT_EQ(drawn.curveWidth, c.width) << c.name;
        EXPECT_EQ(drawn.curveName, c.name);
        // The full list in drawing order: three value labels, the name of the curve or item shown,
        // then two more labels. Only the name depends on the selected item.
        EXPECT_EQ(drawn.labels, (std::vector<std::string>{"100", "0", "-100", c.name, "-50", "50"})) << c.name;
        // One pixel in from the top left and top right corners, outside the plot box, where only
        // the window background, colour 2, is painted.
        EXPECT_EQ(image.PixelAt(1, 1), dc.GetColorValue(2)) << c.name;
        EXPECT_EQ(image.PixelAt(238, 1), dc.GetColorValue(2)) << c.name;
    }
    // Inside the plot box, away from the grid lines, the graph background.
    int graph = 0;
    // Counts matching pixels on row 150, each comparison adding 0 or 1. Of the 140 pixels from x =
    // 60 to 199 at least 61 must match, which leaves room for grid lines and the curve to cross
    // the row.
    for (int x = 60; x < 200; ++x) graph += image.PixelAt(x, 150) == dc.GetColorValue(14);
    EXPECT_GT(graph, 60);
}

// Storing the items and writing the curve rows are separate steps, and WriteRows obeys the sheet's
// CloseState. The test calls it first as cancelled, where the row must stay as it was, then as
// accepted.
TEST_F(ColorPage, AcceptedSheetWritesTheCurveRowsStyles) {
    CCTDoc* doc = nullptr;
    CG2DDoc* plot = RunThree(&doc);
    SheetState sheet(*plot);
    sheet.TakeCopies();
    ColorPageRules rules(sheet);
    rules.Open();
    const int first = rules.FirstCurveItem();
    ASSERT_TRUE(rules.SetFirstColor(first + 1, 4));
    ASSERT_TRUE(rules.SetPattern(first + 1, 2));
    ASSERT_TRUE(rules.SetRainbow(first + 1, true));
    rules.StoreItems(kStoreWorking);
    sheet.CloseState = kSheetClosedCancel;
    rules.WriteRows();
    // RowOf counts plotted curves from 0, so this is the row of V(OUT), the curve edited above.
    // The same pointer is read again after the second WriteRows.
    CurveRow* row = sheet.RowOf(1);
    ASSERT_NE(row, nullptr);
    EXPECT_NE(row->display.lineColor, 4);
    sheet.CloseState = kSheetClosedOk;
    rules.WriteRows();
    EXPECT_EQ(row->display.lineColor, 4);
    EXPECT_EQ(row->display.pattern, 2);
    // Rainbow is a field of the row itself, while colour and pattern are in its display part.
    EXPECT_EQ(row->rainbow, 1);
    EXPECT_NE(sheet.RowOf(0)->display.lineColor, 4);
}

// The page on a real window: the first curve and the red button, OK; then
// Set Default writes the settings file.
TEST_F(ColorPage, RedButtonOnTheFirstCurveTurnsItRed) {
    CG2DDoc* plot = RunThree();
    CG2DView* view = ViewOf(plot);
    ASSERT_NE(view, nullptr);
    const int red = 9;
    // If the curve were already red the final check would pass without the button doing anything.
    ASSERT_NE(plot->Curves[0].Style.lineColor, red);
    std::vector<std::string> names;
    std::string group;
    // Starts as true, the opposite of what is expected, so the check fails if the lambda never
    // gets as far as reading the control.
    bool widthEnabledOnSelect = true;
    InSheet(*view, [&](CG2DPropSheet& sheet) {
        CG2DColorPage* page = sheet.ColorPage();
        EXPECT_NE(page, nullptr);
        if (!page) return platform::dlgid::Cancel;
        sheet.UserSelectPage(sheet.PageIndex(page));
        for (int i = 0; i < page->Count(cpg::ItemList); ++i) names.push_back(page->GetItemText(cpg::ItemList, i));
        // Selects a fixed item first, to read the width control where it has no use, and then the
        // first curve. The order matters: the colour button below acts on the item selected last.
        page->UserSelect(cpg::ItemList, kColorSelect);
        widthEnabledOnSelect = page->IsControlEnabled(cpg::WidthCombo);
        page->UserSelect(cpg::ItemList, page->rules.FirstCurveItem());
        group = page->GetText(cpg::ColorGroup);
        // The colour buttons have consecutive ids in palette order, so the base id plus 9 is the
        // button for colour 9.
        page->UserClick(cpg::FirstColorButton + red);
        sheet.PressButton(platform::dlgid::Ok);
        return platform::dlgid::Ok;
    });
    // 11 fixed items, "Plot All" and three curves make 15, which puts "Plot All" at index 11 and
    // V(IN) at 12.
    ASSERT_EQ(names.size(), 15u);
    EXPECT_EQ(names[11], "Plot All");
    EXPECT_EQ(names[12], "V(IN)");
    EXPECT_FALSE(widthEnabledOnSelect);
    EXPECT_EQ(group, "Curve Line");
    EXPECT_EQ(plot->Curves[0].Style.lineColor, red);
    EXPECT_NE(plot->Curves[1].Style.lineColor, red);
}

// Points the program at a settings file in a temporary directory, writes a first version, then
// presses "Set Default" and compares one line of the file. The sheet is closed with Cancel, so the
// change must come from the button alone.
TEST_F(ColorPage, SetDefaultWritesTheSettingsFile) {
    CG2DDoc* plot = RunThree();
    CG2DView* view = ViewOf(plot);
    ASSERT_NE(view, nullptr);
    twtest::TempDir dir("tw_colorpage_dat");
    const std::string path = dir.File("tarn.dat");
    // The original pointer is held, not copied, and put back at the end. The replacement is made
    // with DuplicateString because it is released with FreeString.
    char* const kept = Startup().settingsPath;
    Startup().settingsPath = DuplicateString(path.c_str());
    const int section = FindSettingsSection("Preferences");
    // Read before InstallPreferences, so that the routine registered at the end is the one in
    // place when the test began.
    const SettingsSectionRoutine keptRoutine = SettingsSectionRoutineAt(section);
    InstallPreferences();
    ASSERT_EQ(SaveSettingsFile(), 0);
    // Reads the file anew on each call and returns the text from "key=" up to the end of that
    // line, or an empty string if the key is absent. On a last line without a newline, find gives
    // npos and substr stops at the end of the text.
    const auto line = [&](const std::string& key) {
        const std::string text = twtest::ReadWholeFile(path);
        const size_t at = text.find(key + "=");
        return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
    };
    // The file counts waveforms from 1, so "G2D Waveform 2" is waveforms[1], the second curve's
    // default. The line must exist beforehand, or the later comparison would pass on a key that
    // had merely appeared.
    const std::string before = line("G2D Waveform 2");
    ASSERT_FALSE(before.empty());
    InSheet(*view, [&](CG2DPropSheet& sheet) {
        CG2DColorPage* page = sheet.ColorPage();
        sheet.UserSelectPage(sheet.PageIndex(page));
        page->UserSelect(cpg::ItemList, page->rules.FirstCurveItem() + 1);
        page->UserClick(cpg::FirstColorButton + 1);
        // The colour has to be chosen before this command, which copies the page's current items
        // to the defaults and saves them. The Cancel that follows doesn't take them back.
        page->UserClick(kCmdCopyToDefaults);
        sheet.PressButton(platform::dlgid::Cancel);
        return platform::dlgid::Cancel;
    });
    EXPECT_NE(line("G2D Waveform 2"), before);
    EXPECT_EQ(Prefs().analysisPlot.waveforms[1].lineColor, 1);
    RegisterSettingsSection("Preferences", keptRoutine);
    // Frees the duplicate while settingsPath still points to it; only then does the original
    // pointer return. The other order would free the original path and lose the duplicate.
    FreeString(&Startup().settingsPath);
    Startup().settingsPath = kept;
}

}  // namespace
