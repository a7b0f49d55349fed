// The designer's response windows as the user opens them from the sheet: the
// Bode window computes the default Butterworth low-pass point by point
// (gain, phase and delay against independently known values, the mask of an
// edge specification, the plot groups, a zoom kept with Auto Scale off), and
// the step and impulse windows simulate the design's hidden response circuit
// with its input switch set for each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "analysis/start.h"
#include "core/memory.h"
#include "core/preferences.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/component_defs.h"
#include "document/parts.h"
#include "engine/acrun.h"
#include "filter/circuitgen.h"
#include "filter/designer.h"
#include "filter/response.h"
#include "filter/ui/attachedcircuit.h"
#include "filter/ui/filtersheet.h"
#include "filter/ui/responsewindows.h"
#include "platform/app.h"
#include "platform/dialog.h"
#include "plots/plotobjectkinds.h"
#include "tests/plots/runfixture.h"
#include "tests/schematic/shipped_parts.h"
#include "tests/support/plot_defaults.h"
#include "tests/support/tempdir.h"

namespace {

using namespace filter;

class ResponseWindowTest : public twtest::AnalysisRunTest {
protected:
    ResponseWindowTest() : AnalysisRunTest("tw_filter_responses") {}
    static void SetUpTestSuite() {
        schtest::LoadShippedParts();
        RegisterCircuitTemplate();
    }
    static void TearDownTestSuite() { schtest::FreeShippedParts(); }
    void SetUp() override {
        AnalysisRunTest::SetUp();
        ASSERT_TRUE(home_.Valid());
        SetHomeDirectory(home_.c_str());
        // The windows open beside the sheet as at the program's start.
        CFltPlotDlg::ForgetKeptRects();
    }
    void TearDown() override {
        CFltPlotDlg::ForgetKeptRects();
        SetHomeDirectory(nullptr);
        AnalysisRunTest::TearDown();
    }

    // Opens the active designer; `user` acts in it, then it is cancelled.
    void Run(const std::function<void(CFilterSheet&)>& user) {
        bool ran = false;
        platform::ScopedModalAnswerer a([&](platform::ModalRequest& request) {
            auto* sheet = dynamic_cast<CFilterSheet*>(&request);
            if (!sheet) return platform::dlgid::Cancel;
            ran = true;
            user(*sheet);
            return platform::dlgid::Cancel;
        });
        RunFilterDesigner(true, nullptr);
        EXPECT_TRUE(ran);
    }

    // The points of a curve, (x, y).
    static std::vector<std::pair<double, double>> Points(CFltDoc& doc, int curve) {
        std::vector<std::pair<double, double>> out;
        const PlotCurve& c = doc.Curves.at(static_cast<size_t>(curve));
        if (c.RunFirst.empty()) return out;
        for (int i = c.RunFirst[0]; i <= c.RunLast[0]; ++i)
            out.emplace_back(doc.GetValue(c.DataColumn[kSlotX], i), doc.GetValue(c.DataColumn[kSlotY], i));
        return out;
    }
    // The curve's value at x, interpolated on a logarithmic X between its points.
    static double LogAt(const std::vector<std::pair<double, double>>& points, double x) {
        for (size_t i = 1; i < points.size(); ++i)
            if (points[i].first >= x) {
                const auto& [x0, y0] = points[i - 1];
                const auto& [x1, y1] = points[i];
                return y0 + (y1 - y0) * std::log(x / x0) / std::log(x1 / x0);
            }
        return NAN;
    }
    static int Curve(CFltDoc& doc, const std::string& name) {
        for (int i = 0; i < doc.CurveCount(); ++i)
            if (doc.Curves[static_cast<size_t>(i)].ExprText[kAxisY] == name) return i;
        return -1;
    }
    static void Click(CFilterSheet& sheet, int id) {
        sheet.UserSelectPage(2);
        sheet.OptionsPage().UserClick(id);
    }
    static void Type(CFilterSheet& sheet, int id, const std::string& text) {
        sheet.UserSelectPage(0);
        CFilterDesignPage& page = sheet.DesignPage();
        page.FocusControl(id);
        page.UserSetText(id, text);
        page.NotifyParent(id, platform::Notify::FocusOut);
    }

    twtest::TempDir home_;
};

TEST_F(ResponseWindowTest, BodeWindowPlotsTheDefaultLowPassBesideTheSheet) {
    Run([&](CFilterSheet& sheet) {
        ResponseWindows& windows = sheet.Responses();
        EXPECT_FALSE(windows.AnyExists());
        sheet.OnButton(sheetid::kBode);
        ASSERT_TRUE(windows.Exists(kPlotBode));
        CFltPlotDlg* window = windows.PlotWindow(kPlotBode);
        CFltDoc* doc = windows.Document(kPlotBode);
        ASSERT_NE(window, nullptr);
        // A second press keeps the one window and its plot.
        sheet.OnButton(sheetid::kBode);
        EXPECT_EQ(windows.PlotWindow(kPlotBode), window);
        EXPECT_EQ(windows.Document(kPlotBode), doc);
        EXPECT_FALSE(windows.Exists(kPlotStep));
        // Sheet-high beside the sheet, or, where the screen has no room
        // beside it, at the work area's right edge.
        const platform::Rect s = sheet.WindowRect(), w = window->WindowRect();
        const platform::Rect work = platform::Application::Instance()->Metrics().workArea;
        EXPECT_EQ(w.top, s.top);
        EXPECT_TRUE(w.left >= s.right || w.right <= s.left || w.right == work.right)
            << w.left << " " << w.right << " / " << s.left << " " << s.right << " / " << work.right;
        EXPECT_EQ(window->Title(), "Bode Plot");

        // Gain only, 500 points from 100 Hz to 100 kHz.
        ASSERT_EQ(doc->CurveCount(), 1);
        EXPECT_EQ(doc->Curves[0].ExprText[kAxisY], "Gain (dB)");
        const auto gain = Points(*doc, 0);
        ASSERT_EQ(gain.size(), 500u);
        EXPECT_NEAR(gain.front().first, 100, 1e-9);
        EXPECT_NEAR(gain.back().first, 100000, 1e-6);
        EXPECT_NEAR(gain[1].first / gain[0].first, std::pow(1000.0, 1.0 / 499), 1e-12);
        // |H|^2 = 1 / (1 + (f/fc)^8) for the 4th-order Butterworth at 1 kHz.
        EXPECT_NEAR(LogAt(gain, 1000), -3.01, 0.03);
        EXPECT_NEAR(LogAt(gain, 2000), -24.10, 0.05);
        EXPECT_EQ(doc->Curves[0].AxisLinear[kAxisX], 0);
        EXPECT_LE(doc->Curves[0].RangeLow[kAxisY], gain.back().second);
        EXPECT_GE(doc->Curves[0].RangeHigh[kAxisY], 0);
        // The specification mask of Mode 1 on the gain plot, the summary's
        // first line as the title.
        ASSERT_EQ(doc->Objects.size(), 1u);
        EXPECT_EQ(doc->Objects[0]->type, kObjPoly);
        EXPECT_EQ(doc->Objects[0]->plot, 0);
        EXPECT_EQ(doc->Objects[0]->vertices.size(), SpecificationMask(sheet.Design()).size());
        const std::string summary = SpecSummaryText(sheet.Design());
        EXPECT_EQ(doc->Title, summary.substr(0, summary.find('\r')));
        EXPECT_FALSE(doc->Title.empty());

        // Mode 2 (order and cutoff) has no mask.
        sheet.UserSelectPage(0);
        sheet.DesignPage().UserClick(designid::kMode2);
        EXPECT_EQ(windows.Document(kPlotBode)->CurveCount(), 1);
        EXPECT_TRUE(windows.Document(kPlotBode)->Objects.empty());
    });
    // The sheet's close took its windows along.
    EXPECT_EQ(CurrentFilterSheet(), nullptr);
}

// The Bode plot's curves show their figures in the formats, scale factors
// and units the user set as defaults for analysis plots.
TEST_F(ResponseWindowTest, BodeCurvesTakeTheDefaultFormatsOfAnalysisPlots) {
    const twtest::ScopedPlotDefaults defaults(Prefs().analysisPlot);
    const PlotDefaults& p = Prefs().analysisPlot;
    Run([&](CFilterSheet& sheet) {
        sheet.OnButton(sheetid::kBode);
        CFltDoc* doc = sheet.Responses().Document(kPlotBode);
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(doc->CurveCount(), 1);
        const PlotCurve& gain = doc->Curves[0];
        EXPECT_STREQ(gain.ScaleFormat[kAxisX].text, p.scaleFormatX.text);
        EXPECT_STREQ(gain.ScaleFormat[kAxisY].text, p.scaleFormatY.text);
        EXPECT_STREQ(gain.ValueFormat[kAxisY].text, p.valueFormatY.text);
        EXPECT_EQ(gain.ScaleFactorText[kAxisX], "k");
        EXPECT_EQ(gain.ScaleFactorText[kAxisY], "m");
        EXPECT_EQ(gain.UnitsText[kAxisY], "Ohm");
    });
}

TEST_F(ResponseWindowTest, PhaseAndDelayCurvesAndTheirPlotGroups) {
    Run([&](CFilterSheet& sheet) {
        ResponseWindows& windows = sheet.Responses();
        sheet.OnButton(sheetid::kBode);
        Click(sheet, optid::kPlotPhase);
        Click(sheet, optid::kPlotDelay);
        CFltDoc* doc = windows.Document(kPlotBode);
        ASSERT_EQ(doc->CurveCount(), 3);
        for (const PlotCurve& c : doc->Curves) EXPECT_EQ(c.PlotNumber, 1);
        const int phaseCurve = Curve(*doc, "Phase (deg)"), delayCurve = Curve(*doc, "Delay (sec)");
        ASSERT_GE(phaseCurve, 0);
        ASSERT_GE(delayCurve, 0);
        const auto phase = Points(*doc, phaseCurve), delay = Points(*doc, delayCurve);
        // Neither has a value at the first frequency: it has no predecessor.
        ASSERT_EQ(phase.size(), 499u);
        ASSERT_EQ(delay.size(), 499u);
        EXPECT_NEAR(phase.front().first, 100 * std::pow(1000.0, 1.0 / 499), 1e-9);
        // Unwrapped: -180 degrees at the corner, about -358.5 at 100 kHz,
        // never a jump.
        EXPECT_NEAR(LogAt(phase, 1000), -180, 0.5);
        EXPECT_NEAR(phase.back().second, -358.5, 0.3);
        for (size_t i = 1; i < phase.size(); ++i) EXPECT_LT(std::fabs(phase[i].second - phase[i - 1].second), 20) << i;
        // Group delay 417.7 us at the first delay point, peaking at 622 us near 879 Hz.
        EXPECT_NEAR(delay.front().second * 1e6, 417.7, 0.5);
        const auto peak = std::max_element(delay.begin(), delay.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
        EXPECT_NEAR(peak->second * 1e6, 622, 3);
        EXPECT_NEAR(peak->first, 879, 15);

        // Separate Plots: a group each.
        Click(sheet, optid::kSeparate);
        doc = windows.Document(kPlotBode);
        ASSERT_EQ(doc->CurveCount(), 3);
        std::vector<int> groups;
        for (const PlotCurve& c : doc->Curves) groups.push_back(c.PlotNumber);
        EXPECT_EQ(groups, (std::vector<int>{1, 2, 3}));
        // Phase alone: one curve from the second frequency point.
        Click(sheet, optid::kPlotGain);
        Click(sheet, optid::kPlotDelay);
        ASSERT_EQ(doc->CurveCount(), 1);
        EXPECT_EQ(doc->Curves[0].ExprText[kAxisY], "Phase (deg)");
        EXPECT_EQ(Points(*doc, 0).size(), 499u);
        // Without the gain plotted there is no mask.
        EXPECT_TRUE(doc->Objects.empty());
    });
}

TEST_F(ResponseWindowTest, AutoScaleOffKeepsAZoomedRangeAcrossDesignChanges) {
    Run([&](CFilterSheet& sheet) {
        ResponseWindows& windows = sheet.Responses();
        sheet.OnButton(sheetid::kBode);
        CFltDoc* doc = windows.Document(kPlotBode);
        Click(sheet, optid::kPlotPhase);
        ASSERT_EQ(doc->CurveCount(), 2);
        Click(sheet, optid::kAutoScale);
        ASSERT_EQ(sheet.Design().autoScale, 0);
        // The user zooms into the passband edge of the gain plot, which the
        // phase shares with a Y scale of its own.
        for (PlotCurve& c : doc->Curves) {
            c.RangeLow[kAxisX] = 500;
            c.RangeHigh[kAxisX] = 2000;
        }
        const double phaseLow = doc->Curves[1].RangeLow[kAxisY], phaseHigh = doc->Curves[1].RangeHigh[kAxisY];
        doc->Curves[0].RangeLow[kAxisY] = -30;
        doc->Curves[0].RangeHigh[kAxisY] = 5;
        Type(sheet, 16244, "1.5k");
        ASSERT_EQ(sheet.Design().spec.lpStopband, 1500);
        ASSERT_EQ(doc->CurveCount(), 2);
        EXPECT_EQ(doc->Curves[0].RangeLow[kAxisX], 500);
        EXPECT_EQ(doc->Curves[0].RangeHigh[kAxisX], 2000);
        EXPECT_EQ(doc->Curves[0].RangeLow[kAxisY], -30);
        EXPECT_EQ(doc->Curves[0].RangeHigh[kAxisY], 5);
        EXPECT_EQ(doc->Curves[1].RangeLow[kAxisX], 500);
        EXPECT_EQ(doc->Curves[1].RangeLow[kAxisY], phaseLow);
        EXPECT_EQ(doc->Curves[1].RangeHigh[kAxisY], phaseHigh);
        // With Auto Scale on the ranges follow the data again.
        Click(sheet, optid::kAutoScale);
        ASSERT_EQ(sheet.Design().autoScale, 1);
        EXPECT_NEAR(doc->Curves[0].RangeLow[kAxisX], Points(*doc, 0).front().first, 1e-9);
        EXPECT_NEAR(doc->Curves[0].RangeHigh[kAxisX], Points(*doc, 0).back().first, 1e-6);
        EXPECT_LT(doc->Curves[0].RangeLow[kAxisY], -30);
    });
}

// The Bode window evaluates the transfer function; the circuit the design
// builds must give the same gain when the simulator runs it.
TEST_F(ResponseWindowTest, BodeGainAgreesWithTheAcRunOfTheBuiltCircuit) {
    std::vector<std::pair<double, double>> bode;
    FilterDesign design;
    Run([&](CFilterSheet& sheet) {
        sheet.OnButton(sheetid::kBode);
        ASSERT_TRUE(sheet.Responses().Exists(kPlotBode));
        bode = Points(*sheet.Responses().Document(kPlotBode), 0);
        design = sheet.Design();
    });
    ASSERT_EQ(bode.size(), 500u);
    design.macroCircuit = nullptr;
    design.saveAs = 1;
    design.saveTo = 1;
    design.saveTitleText = 0;
    HiddenFilterCircuits circuits;
    CCirDoc* built = nullptr;
    ASSERT_EQ(BuildFilterCircuit(design, design.stageCount, design.order, circuits, &built), 0) << FirstShown();
    ASSERT_NE(built, nullptr);
    const char* frequencies = "100,250,500,700,850,1000";
    const auto listFrequencies = [&] {
        SetString(&Limits(built, 1).limits[0], frequencies);
        Limits(built, 1).sweepType = kAcStepList;
    };
    listFrequencies();
    AnalysisStartMode hidden;
    hidden.hidden = true;
    ASSERT_EQ(RunAnalysis(built, 1, hidden), 0) << FirstShown() << " " << LastMessageText();
    listFrequencies();
    for (auto& row : Limits(built, 1).curves) row->options |= kOutputFlag;
    ASSERT_EQ(RunOpenAnalysis(built), 0) << FirstShown() << " " << LastMessageText();
    CG2DDoc* plot = AnalysisDocumentOf(built);
    ASSERT_NE(plot, nullptr);
    ASSERT_FALSE(plot->Curves.empty());
    const PlotCurve& gain = plot->Curves[0];
    ASSERT_FALSE(gain.RunFirst.empty());
    int compared = 0;
    for (int i = gain.RunFirst[0]; i <= gain.RunLast[0]; ++i, ++compared) {
        const double f = plot->GetValue(gain.DataColumn[kSlotX], i);
        EXPECT_NEAR(plot->GetValue(gain.DataColumn[kSlotY], i), LogAt(bode, f), 0.1) << f << " Hz";
    }
    EXPECT_EQ(compared, 6);
    Release(built);
}

TEST_F(ResponseWindowTest, TheThreeWindowsDoNotHideOneAnother) {
    Run([&](CFilterSheet& sheet) {
        ResponseWindows& windows = sheet.Responses();
        sheet.OnButton(sheetid::kBode);
        sheet.OnButton(sheetid::kStep);
        sheet.OnButton(sheetid::kImpulse);
        const int kinds[] = {kPlotBode, kPlotStep, kPlotImpulse};
        std::vector<platform::Rect> rects;
        for (int kind : kinds) {
            ASSERT_NE(windows.PlotWindow(kind), nullptr) << kind;
            rects.push_back(windows.PlotWindow(kind)->WindowRect());
        }
        const platform::Rect work = platform::Application::Instance()->Metrics().workArea;
        for (size_t i = 0; i < rects.size(); ++i) {
            const platform::Rect& a = rects[i];
            EXPECT_TRUE(a.left >= work.left && a.top >= work.top && a.right <= work.right && a.bottom <= work.bottom)
                << i;
            for (size_t j = i + 1; j < rects.size(); ++j) {
                const platform::Rect& b = rects[j];
                const bool apart = a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
                // Side by side, or stepped so that each title bar shows.
                EXPECT_TRUE(apart || (std::abs(a.left - b.left) >= 15 && std::abs(a.top - b.top) >= 15))
                    << i << " " << j << ": " << a.left << "," << a.top << " / " << b.left << "," << b.top;
            }
        }
        // Closed and opened again, a window takes a free place once more.
        windows.PlotWindow(kPlotStep)->CloseWindow();
        sheet.OnButton(sheetid::kStep);
        ASSERT_NE(windows.PlotWindow(kPlotStep), nullptr);
        const platform::Rect again = windows.PlotWindow(kPlotStep)->WindowRect();
        for (int kind : {kPlotBode, kPlotImpulse}) {
            const platform::Rect o = windows.PlotWindow(kind)->WindowRect();
            EXPECT_FALSE(o.left == again.left && o.top == again.top)
                << kind << ": " << again.left << "," << again.top << " " << again.Width() << "x" << again.Height()
                << " in " << work.right << "x" << work.bottom << " sheet " << sheet.WindowRect().left << ","
                << sheet.WindowRect().top;
        }
    });
}

// Each kind keeps its whole rectangle for the rest of the run: a Bode window
// the user moved and made smaller opens there again, in this sheet and in the
// next, and the step window, left where it opened, keeps its own place.
TEST_F(ResponseWindowTest, EachKindOpensAgainWhereItWasLeft) {
    platform::Rect moved, stepPlace;
    Run([&](CFilterSheet& sheet) {
        ResponseWindows& windows = sheet.Responses();
        EXPECT_TRUE(CFltPlotDlg::KeptRect(kPlotBode).IsEmpty());
        sheet.OnButton(sheetid::kBode);
        sheet.OnButton(sheetid::kStep);
        CFltPlotDlg* bode = windows.PlotWindow(kPlotBode);
        ASSERT_NE(bode, nullptr);
        ASSERT_NE(windows.PlotWindow(kPlotStep), nullptr);
        stepPlace = windows.PlotWindow(kPlotStep)->WindowRect();
        const platform::Rect first = bode->WindowRect();
        const platform::Rect work = platform::Application::Instance()->Metrics().workArea;
        bode->Move(platform::Rect{work.left + 10, work.top + 20, work.left + 10 + first.Width() - 60,
                                  work.top + 20 + first.Height() - 40});
        platform::Application::Instance()->PumpEvents();
        moved = bode->WindowRect();
        ASSERT_FALSE(moved == first);
        bode->CloseWindow();
        EXPECT_EQ(CFltPlotDlg::KeptRect(kPlotBode), moved);
        EXPECT_TRUE(CFltPlotDlg::KeptRect(kPlotStep).IsEmpty());
        sheet.OnButton(sheetid::kBode);
        ASSERT_NE(windows.PlotWindow(kPlotBode), nullptr);
        EXPECT_EQ(windows.PlotWindow(kPlotBode)->WindowRect(), moved);
    });
    // Cancel closed both windows; the next sheet opens each where it was.
    Run([&](CFilterSheet& sheet) {
        ResponseWindows& windows = sheet.Responses();
        sheet.OnButton(sheetid::kStep);
        sheet.OnButton(sheetid::kBode);
        ASSERT_NE(windows.PlotWindow(kPlotStep), nullptr);
        ASSERT_NE(windows.PlotWindow(kPlotBode), nullptr);
        EXPECT_EQ(windows.PlotWindow(kPlotStep)->WindowRect(), stepPlace);
        EXPECT_EQ(windows.PlotWindow(kPlotBode)->WindowRect(), moved);
    });
}

TEST_F(ResponseWindowTest, StepAndImpulseSimulateTheResponseCircuit) {
    Run([&](CFilterSheet& sheet) {
        ResponseWindows& windows = sheet.Responses();
        sheet.OnButton(sheetid::kStep);
        ASSERT_TRUE(windows.Exists(kPlotStep));
        EXPECT_EQ(windows.PlotWindow(kPlotStep)->Title(), "Step Response Plot");
        CCirDoc* circuit = windows.ResponseCircuit();
        ASSERT_NE(circuit, nullptr);
        // A hidden circuit of its own: no window of the user's changes.
        EXPECT_EQ(circuit->MainView(), nullptr);
        auto switchState = [&] {
            std::string state;
            for (PoolItem* item = circuit->objects.first; item; item = item->next) {
                auto* o = static_cast<SchematicObject*>(item);
                if (o->type != kPoolItemDead && o->definition && o->definition->type == kTypeSpdtSwitch)
                    state += GetAttributeText(o, kAttrState);
            }
            return state;
        };
        EXPECT_EQ(switchState(), "DOWN");
        CFltDoc* step = windows.Document(kPlotStep);
        const int out = Curve(*step, "V(OUT)");
        ASSERT_GE(out, 0);
        const auto v = Points(*step, out);
        ASSERT_GT(v.size(), 100u);
        // The run covers 10/f = 10 ms; the step settles at the passband gain
        // 1 and overshoots by 10.8 % at 0.89 ms (the 4th-order Butterworth).
        EXPECT_NEAR(v.back().first, 0.010, 1e-6);
        EXPECT_NEAR(v.back().second, 1.000, 0.002);
        const auto peak = std::max_element(v.begin(), v.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
        EXPECT_NEAR(peak->second, 1.108, 0.003);
        EXPECT_NEAR(peak->first, 0.89e-3, 0.03e-3);

        // The impulse runs again with the switch up: the response's area is
        // the DC gain, 1 (the source gives 1 V s).
        sheet.OnButton(sheetid::kImpulse);
        ASSERT_TRUE(windows.Exists(kPlotImpulse));
        EXPECT_EQ(switchState(), "UP");
        CFltDoc* impulse = windows.Document(kPlotImpulse);
        const int impulseOut = Curve(*impulse, "V(OUT)");
        ASSERT_GE(impulseOut, 0);
        const auto h = Points(*impulse, impulseOut);
        ASSERT_GT(h.size(), 100u);
        double area = 0;
        for (size_t i = 1; i < h.size(); ++i) area += (h[i].first - h[i - 1].first) * (h[i].second + h[i - 1].second) / 2;
        EXPECT_NEAR(area, 1.0, 0.02);
        const double top = std::max_element(h.begin(), h.end(), [](const auto& a, const auto& b) {
                               return a.second < b.second;
                           })->second;
        EXPECT_GT(top, 100);
        EXPECT_LT(std::fabs(h.back().second), 0.01 * top);
        // Its plot's range holds it (the ranges fit the run).
        for (const auto& [t, value] : h) {
            ASSERT_LE(value, impulse->Curves[static_cast<size_t>(impulseOut)].RangeHigh[kAxisY]) << t;
            ASSERT_GE(value, impulse->Curves[static_cast<size_t>(impulseOut)].RangeLow[kAxisY]) << t;
        }
        // The step window keeps its own curves.
        EXPECT_EQ(Points(*step, out).size(), v.size());
    });
}

// Points where the transfer function cannot be evaluated (here: nowhere) are
// left out of the gain curve and its range instead of plotting minus
// infinity; the phase still has its points.
TEST_F(ResponseWindowTest, UnevaluablePointsStayOutOfTheGainCurve) {
    FilterDesign design;
    ASSERT_EQ(DesignFilter(design, 0), 0);
    design.defineLP = ".define LP 1/(U-U)";
    design.plotPhase = 1;
    CFltDoc doc(kPlotBode);
    StoredPlotRanges ranges;
    ASSERT_TRUE(doc.RecomputeBode(design, ranges));
    ASSERT_EQ(doc.CurveCount(), 2);
    EXPECT_TRUE(Points(doc, 0).empty());
    EXPECT_EQ(Points(doc, 1).size(), 499u);
    for (int a = kAxisX; a <= kAxisY; ++a) {
        EXPECT_TRUE(std::isfinite(doc.Curves[0].RangeLow[a]) && std::isfinite(doc.Curves[0].RangeHigh[a])) << a;
        EXPECT_LT(doc.Curves[0].RangeLow[a], doc.Curves[0].RangeHigh[a]) << a;
    }
    // A text that does not compile leaves the window empty.
    design.defineLP = ".define LP (U";
    EXPECT_FALSE(doc.RecomputeBode(design, ranges));
    EXPECT_EQ(doc.CurveCount(), 0);
}

// Hidden circuits for the sheet's attached window, counted.
class HiddenWindows final : public AttachedCircuitWindows {
public:
    CCirDoc* NewCircuitWindow() override {
        ++made;
        return NewCircuitDocument();
    }
    int made = 0;
};

int CountOfType(CCirDoc* circuit, int type) {
    int count = 0;
    for (PoolItem* item = circuit->objects.first; item; item = item->next) {
        auto* o = static_cast<SchematicObject*>(item);
        if (o->type != kPoolItemDead && o->definition && o->definition->type == type) ++count;
    }
    return count;
}

// With Show on, the design lives in one attached circuit refilled in place
// as the specification changes; Show off and the sheet's close take it away.
TEST_F(ResponseWindowTest, ShowKeepsOneAttachedCircuitFilledInPlace) {
    HiddenWindows windows;
    AttachedCircuitWindows* previous = InstallAttachedCircuitWindows(&windows);
    Run([&](CFilterSheet& sheet) {
        CCirDoc* circuit = sheet.AttachedCircuitDocument();
        ASSERT_NE(circuit, nullptr);
        EXPECT_EQ(sheet.Design().attachedCircuit, circuit);
        EXPECT_EQ(windows.made, 1);
        // Order 4: two Sallen-Key stages, one input switch; a plain circuit
        // whatever OK will make (a macro by default).
        EXPECT_EQ(sheet.Design().saveAs, 2);
        EXPECT_EQ(CountOfType(circuit, kTypeOpamp), 2);
        EXPECT_EQ(CountOfType(circuit, kTypeSpdtSwitch), 1);
        // A nearer stopband edge needs order 6: the same circuit, refilled.
        Type(sheet, 16244, "1.5k");
        ASSERT_EQ(sheet.Design().order, 6);
        EXPECT_EQ(sheet.AttachedCircuitDocument(), circuit);
        EXPECT_EQ(windows.made, 1);
        EXPECT_EQ(CountOfType(circuit, kTypeOpamp), 3);
        EXPECT_EQ(CountOfType(circuit, kTypeSpdtSwitch), 1);
        // Show off closes it; on again makes a new one.
        Click(sheet, optid::kShow);
        EXPECT_EQ(sheet.AttachedCircuitDocument(), nullptr);
        EXPECT_EQ(sheet.Design().attachedCircuit, nullptr);
        Type(sheet, 16244, "1.8k");
        EXPECT_EQ(windows.made, 1);
        Click(sheet, optid::kShow);
        EXPECT_NE(sheet.AttachedCircuitDocument(), nullptr);
        EXPECT_EQ(windows.made, 2);
    });
    InstallAttachedCircuitWindows(previous);
}

}  // namespace
