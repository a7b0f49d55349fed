// The Header, Numeric Output and FFT pages of a 2D plot window's Properties
// sheet, run on a real window with a user acting: the delimiter's radio
// buttons and Other edit, header texts over several lines, the switches'
// enabling, Cancel restoring what the radio buttons stored at once, the
// numeric output file of the next run, and the FFT limits by run kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <complex>
#include <functional>
#include <string>
#include <vector>

#include "analysis/start.h"
#include "analysis/ui/limitsdlg.h"
#include "core/analysiskind.h"
#include "core/fftparams.h"
#include "core/memory.h"
#include "core/preferences.h"
#include "document/cfanalysis.h"
#include "platform/app.h"
#include "plots/g2ddoc.h"
#include "plots/ui/g2dpropsheet.h"
#include "plots/ui/g2dview.h"
#include "tests/plots/runfixture.h"
#include "tests/support/tempdir.h"

namespace {

namespace np = numoutpage;
namespace fp = fftpage;

const char* const kOutStepDeck =
    "RC step\nV1 IN 0 PULSE(0 1 0 1N 1N 1 2)\nR1 IN OUT 1K\nC1 OUT 0 1U\n.TRAN 0.1M 5M\n.END\n";

class OutputPages : public twtest::AnalysisRunTest {
protected:
    OutputPages() : AnalysisRunTest("tw_plots_outpages", Frame::Main) {}

    // The window of a run of `kind` over the deck, its one curve listed in
    // the numeric output.
    CG2DView* Open(const char* deck, int kind, const char* x, const char* y, CCTDoc** circuit = nullptr) {
        CCTDoc* doc = Load("out.ckt", deck);
        EXPECT_EQ(RunAnalysis(doc, kind), 0);
        SetSingleCurveRow(doc, kind, x, y);
        // The open limits dialog shows the rows set here, as if typed into it
        // (closing it stores what it shows).
        if (CAnalysisLimitsDlg* limits = ActiveLimitsDialog()) limits->FillFields();
        plot_ = AnalysisDocumentOf(doc);
        EXPECT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
        Pump();
        if (circuit) *circuit = doc;
        return ViewOf(plot_);
    }

    // Runs `act` in the sheet the window's Properties opens; the sheet's result.
    int InSheet(CG2DView& view, const std::function<int(CG2DPropSheet&)>& act) {
        platform::ScopedModalAnswerer scoped([&](platform::ModalRequest& request) {
            auto* sheet = dynamic_cast<CG2DPropSheet*>(&request);
            return sheet ? act(*sheet) : platform::dlgid::Cancel;
        });
        return ShowPlotProperties(view);
    }

    static void Select(CG2DPropSheet& sheet, platform::PropertyPage* page) {
        ASSERT_NE(page, nullptr);
        sheet.UserSelectPage(sheet.PageIndex(page));
    }

    CG2DDoc* plot_ = nullptr;
};

std::vector<std::string> op_Tabs(CG2DPropSheet& sheet) {
    std::vector<std::string> tabs;
    for (int i = 0; i < sheet.PageCount(); ++i) tabs.push_back(sheet.GetPage(i)->Description().caption);
    return tabs;
}

TEST_F(OutputPages, HeaderPageShowsAndStoresTheDelimiterAndHeader) {
    CCTDoc* doc = nullptr;
    CG2DView* view = Open(kOutStepDeck, 0, "T", "V(OUT)", &doc);
    ASSERT_NE(view, nullptr);
    AnalysisKindSettings& kind = Limits(doc, 0);
    std::vector<std::string> tabs;

    // The radio button each stored delimiter shows.
    struct Case {
        char delimiter;
        int radio;
        const char* other;
    };
    for (const Case& c : {Case{';', np::SemicolonRadio, ""}, Case{'|', np::OtherRadio, "|"},
                          Case{'\t', np::TabRadio, ""}, Case{',', np::CommaRadio, ""}, Case{0, np::SpaceRadio, ""}}) {
        kind.numOutDelimiter = static_cast<uint8_t>(c.delimiter);
        int radio = 0;
        std::string other;
        InSheet(*view, [&](CG2DPropSheet& sheet) {
            tabs = op_Tabs(sheet);
            Select(sheet, sheet.HeaderPage());
            radio = sheet.HeaderPage()->GetCheckedRadio(np::TabRadio, np::OtherRadio);
            other = sheet.HeaderPage()->GetText(np::OtherEdit);
            sheet.PressButton(platform::dlgid::Cancel);
            return platform::dlgid::Cancel;
        });
        EXPECT_EQ(radio, c.radio) << int(c.delimiter);
        EXPECT_EQ(other, c.other) << int(c.delimiter);
    }
    EXPECT_EQ(tabs, (std::vector<std::string>{"Plot", "Scales and Formats", "Colors, Fonts, and Lines", "FFT", "Header",
                                              "Numeric Output", "Save Curves", "Tool Bar"}));

    // Cancel puts back the delimiter the radio buttons changed at once.
    kind.numOutDelimiter = ';';
    uint8_t whileOpen = 0;
    InSheet(*view, [&](CG2DPropSheet& sheet) {
        Select(sheet, sheet.HeaderPage());
        sheet.HeaderPage()->UserClick(np::CommaRadio);
        whileOpen = kind.numOutDelimiter;
        sheet.PressButton(platform::dlgid::Cancel);
        return platform::dlgid::Cancel;
    });
    EXPECT_EQ(whileOpen, ',');
    EXPECT_EQ(kind.numOutDelimiter, ';');

    // Clearing Other makes the delimiter a space; a typed one is taken.
    InSheet(*view, [&](CG2DPropSheet& sheet) {
        Select(sheet, sheet.HeaderPage());
        CG2DNumOutPage* page = sheet.HeaderPage();
        page->UserSetText(np::OtherEdit, "#");
        EXPECT_EQ(page->GetCheckedRadio(np::TabRadio, np::OtherRadio), np::OtherRadio);
        EXPECT_EQ(kind.numOutDelimiter, '#');
        page->UserSetText(np::OtherEdit, "");
        whileOpen = kind.numOutDelimiter;
        page->UserSetText(np::OtherEdit, "|");
        page->UserSetText(np::LeftEdit, "Line one\nLine two\nLine three");
        page->UserSetText(np::RightEdit, "right");
        sheet.PressButton(platform::dlgid::Ok);
        return platform::dlgid::Ok;
    });
    EXPECT_EQ(whileOpen, ' ');
    EXPECT_EQ(kind.numOutDelimiter, '|');
    ASSERT_NE(kind.numOutHeaders[0], nullptr);
    EXPECT_STREQ(kind.numOutHeaders[0], "Line one\\nLine two\\nLine three");
    EXPECT_STREQ(kind.numOutHeaders[2], "right");

    // The three lines come back into the edit unchanged.
    std::string left;
    InSheet(*view, [&](CG2DPropSheet& sheet) {
        Select(sheet, sheet.HeaderPage());
        left = sheet.HeaderPage()->GetText(np::LeftEdit);
        sheet.PressButton(platform::dlgid::Cancel);
        return platform::dlgid::Cancel;
    });
    EXPECT_EQ(left, "Line one\nLine two\nLine three");

    // The next run's numeric output file uses them.
    kind.numOutWrite[0] = kind.numOutWrite[3] = 1;
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    Pump();
    const std::string path = NumericOutputPath(doc, 0);
    ExitAnalysis(doc, true);
    const std::string text = twtest::ReadWholeFile(path);
    EXPECT_NE(text.find("Line one"), std::string::npos) << text.substr(0, 400);
    EXPECT_NE(text.find("Line three"), std::string::npos);
    EXPECT_NE(text.find('|'), std::string::npos) << text;
}

TEST_F(OutputPages, NumericOutputSwitchesEnableAndRestore) {
    CCTDoc* doc = nullptr;
    CG2DView* view = Open(kOutStepDeck, 0, "T", "V(OUT)", &doc);
    ASSERT_NE(view, nullptr);
    AnalysisKindSettings& kind = Limits(doc, 0);
    std::fill(std::begin(kind.numOutWrite), std::end(kind.numOutWrite), 1);
    std::vector<bool> afterModels, afterOutput;
    InSheet(*view, [&](CG2DPropSheet& sheet) {
        Select(sheet, sheet.NumericOutputPage());
        CG2DNumericOutputPage* page = sheet.NumericOutputPage();
        page->UserClick(np::FirstSwitch + 1);
        for (int i = 1; i < np::SwitchCount; ++i) afterModels.push_back(page->IsControlEnabled(np::FirstSwitch + i));
        page->UserClick(np::FirstSwitch);
        for (int i = 1; i < np::SwitchCount; ++i) afterOutput.push_back(page->IsControlEnabled(np::FirstSwitch + i));
        sheet.PressButton(platform::dlgid::Apply);
        EXPECT_EQ(kind.numOutWrite[0], 0);
        EXPECT_EQ(kind.numOutWrite[1], 0);
        sheet.PressButton(platform::dlgid::Cancel);
        return platform::dlgid::Cancel;
    });
    EXPECT_EQ(afterModels, (std::vector<bool>{true, true, true, true, false, false}));
    EXPECT_EQ(afterOutput, (std::vector<bool>(6, false)));
    // Cancel after Apply takes back what Apply stored.
    EXPECT_EQ(kind.numOutWrite[0], 1);
    EXPECT_EQ(kind.numOutWrite[1], 1);

    // "Default" takes the defaults for new circuits; "Set Default" stores them.
    Prefs().numericOutput[4] = 0;
    InSheet(*view, [&](CG2DPropSheet& sheet) {
        Select(sheet, sheet.NumericOutputPage());
        CG2DNumericOutputPage* page = sheet.NumericOutputPage();
        page->UserClick(kCmdCopyFromDefaults);
        EXPECT_EQ(page->GetCheck(np::FirstSwitch + 4), 0);
        page->UserClick(np::FirstSwitch + 6);
        page->UserClick(kCmdCopyToDefaults);
        sheet.PressButton(platform::dlgid::Ok);
        return platform::dlgid::Ok;
    });
    EXPECT_EQ(kind.numOutWrite[4], 0);
    EXPECT_EQ(kind.numOutWrite[6], 0);
    EXPECT_EQ(Prefs().numericOutput[6], 0);
    std::fill(std::begin(Prefs().numericOutput), std::end(Prefs().numericOutput), 1);
}

TEST_F(OutputPages, FftLimitsFollowTheRunKind) {
    // AC: the lower limit reads 0 and cannot be edited.
    CCTDoc* doc = nullptr;
    CG2DView* view = Open("lowpass\nV1 IN 0 DC 0 AC 1\nR1 IN OUT 1K\nC1 OUT 0 159.155N\n.END\n", 1, "F", "V(OUT)", &doc);
    ASSERT_NE(view, nullptr);
    const std::string maxBefore = Limits(doc, 1).fft.max ? Limits(doc, 1).fft.max : "";
    ASSERT_EQ(maxBefore, "");
    std::string upperLabel, lower, upper, points;
    bool lowerEnabled = true;
    InSheet(*view, [&](CG2DPropSheet& sheet) {
        Select(sheet, sheet.FftPage());
        CFFTPage* page = sheet.FftPage();
        upperLabel = page->GetText(fp::UpperLabel);
        lower = page->GetText(fp::LowerEdit);
        upper = page->GetText(fp::UpperEdit);
        points = page->GetText(fp::PointsCombo);
        lowerEnabled = page->IsControlEnabled(fp::LowerEdit);
        sheet.PressButton(platform::dlgid::Cancel);
        return platform::dlgid::Cancel;
    });
    EXPECT_EQ(upperLabel, "Upper Frequency Limit");
    EXPECT_EQ(lower, "0");
    EXPECT_FALSE(lowerEnabled);
    // Texts never set show what the run takes for them; Cancel stores none.
    EXPECT_EQ(upper, "FMAX");
    EXPECT_EQ(points, "1024");
    EXPECT_EQ(std::string(Limits(doc, 1).fft.max ? Limits(doc, 1).fft.max : ""), maxBefore);
}

TEST_F(OutputPages, FftEqualLimitsAreReportedAndKeptAsTyped) {
    CCTDoc* doc = nullptr;
    CG2DView* view = Open(kOutStepDeck, 0, "T", "V(OUT)", &doc);
    ASSERT_NE(view, nullptr);
    std::vector<std::string> points;
    int result = -1;
    shown_.clear();
    InSheet(*view, [&](CG2DPropSheet& sheet) {
        Select(sheet, sheet.FftPage());
        CFFTPage* page = sheet.FftPage();
        EXPECT_EQ(page->GetText(fp::UpperLabel), "Upper Time Limit");
        for (int i = 0; i < page->Count(fp::PointsCombo); ++i) points.push_back(page->GetItemText(fp::PointsCombo, i));
        page->UserSetText(fp::UpperEdit, " 2m ");
        page->UserSetText(fp::LowerEdit, "2m");
        page->UserSelect(fp::PointsCombo, 1);
        page->UserClick(fp::IncludeDC);
        sheet.PressButton(platform::dlgid::Ok);
        result = page->LastResult();
        return platform::dlgid::Ok;
    });
    EXPECT_EQ(points.size(), 9u);
    EXPECT_EQ(points.front(), "1024");
    EXPECT_EQ(points.back(), "262144");
    EXPECT_NE(result, 0);
    EXPECT_NE(std::find(shown_.begin(), shown_.end(), 10156), shown_.end());
    const FFTSettings& fft = Limits(doc, 0).fft;
    EXPECT_STREQ(fft.max, "2m");
    EXPECT_STREQ(fft.min, "2m");
    EXPECT_STREQ(fft.points, "2048");
    EXPECT_EQ(fft.includeDCHarmonic, 1);
}

// The page's points and upper limit reach the next run's Fourier curve: more
// points keep the frequency step 1/range; a shorter range widens it and a
// sine that no longer fits a whole number of periods leaks into its
// neighbouring bins.
TEST_F(OutputPages, FftPointsAndRangeReachTheNextRun) {
    CCTDoc* doc = nullptr;
    CG2DView* view =
        Open("sine\nV1 IN 0 SIN(0 2 1K)\nR1 IN 0 1K\n.TRAN 10U 4M 0 10U\n.END\n", 0, "F", "HARM(V(IN))", &doc);
    ASSERT_NE(view, nullptr);
    const auto points = [&] {
        const PlotCurve& c = plot_->Curves.at(0);
        std::vector<std::pair<double, double>> p;
        for (int i = c.RunFirst.at(0); i <= c.RunLast.at(0); ++i)
            p.push_back({plot_->GetValue(c.DataColumn[kSlotX], i), plot_->GetValue(c.DataColumn[kSlotY], i)});
        return p;
    };
    ASSERT_EQ(points().size(), 1024u);
    const auto edit = [&](const std::function<void(CFFTPage&)>& act) {
        InSheet(*view, [&](CG2DPropSheet& sheet) {
            Select(sheet, sheet.FftPage());
            act(*sheet.FftPage());
            sheet.PressButton(platform::dlgid::Ok);
            return platform::dlgid::Ok;
        });
        ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
        Pump();
    };
    edit([](CFFTPage& page) { page.UserSelect(fp::PointsCombo, 1); });
    auto harm = points();
    ASSERT_EQ(harm.size(), 2048u);
    EXPECT_NEAR(harm[1].first, 250.0, 1e-9);
    EXPECT_NEAR(harm[4].second, 2.0, 0.01);
    EXPECT_NEAR(harm[3].second, 0.0, 0.01);

    edit([](CFFTPage& page) { page.UserSetText(fp::UpperEdit, "2.5m"); });
    harm = points();
    ASSERT_EQ(harm.size(), 2048u);
    EXPECT_NEAR(harm[1].first, 400.0, 1e-9);
    // 1 kHz falls on bin 2.5 and leaks: each bin is the direct transform of
    // the sine sampled 2048 times over 0 to 2.5 ms.
    constexpr double kPi = 3.14159265358979323846;
    for (int k = 0; k < 6; ++k) {
        std::complex<double> sum;
        for (int n = 0; n < 2048; ++n)
            sum += 2 * std::sin(2 * kPi * 1000 * n * 2.5e-3 / 2048) * std::polar(1.0, -2 * kPi * k * n / 2048);
        const double expected = (k == 0 ? 1.0 : 2.0) * std::abs(sum) / 2048;
        EXPECT_NEAR(harm[static_cast<size_t>(k)].second, expected, 0.02) << k;
    }
    EXPECT_GT(harm[2].second, 1.0);
    EXPECT_GT(harm[3].second, 1.0);
}

// Auto Scale on the Scales and Formats page fits a Fourier curve to the
// harmonics the FFT page shows, before they are stored.
TEST_F(OutputPages, AutoScaleTakesTheFftPagesPendingHarmonics) {
    CCTDoc* doc = nullptr;
    CG2DView* view =
        Open("sine\nV1 IN 0 SIN(0 2 1K)\nR1 IN 0 1K\n.TRAN 10U 4M 0 10U\n.END\n", 0, "F", "HARM(V(IN))", &doc);
    ASSERT_NE(view, nullptr);
    const std::string stored = Limits(doc, 0).fft.autoScaleHarmonics ? Limits(doc, 0).fft.autoScaleHarmonics : "";
    const auto fittedHigh = [&](const char* harmonics) {
        std::string high;
        InSheet(*view, [&](CG2DPropSheet& sheet) {
            Select(sheet, sheet.FftPage());
            sheet.FftPage()->UserSetText(fp::HarmonicsEdit, harmonics);
            Select(sheet, sheet.FormatPage());
            sheet.FormatPage()->UserClick(g2dprops::AutoScale[kAxisX]);
            high = sheet.FormatPage()->GetText(g2dprops::RangeHigh[kAxisX]);
            sheet.PressButton(platform::dlgid::Cancel);
            return platform::dlgid::Cancel;
        });
        return std::atof(high.c_str());
    };
    // 250 Hz apart: 4 harmonics reach 1 kHz, 20 reach 5 kHz.
    const double few = fittedHigh("4"), many = fittedHigh("20");
    EXPECT_GE(few, 1000.0);
    EXPECT_LT(few, 2000.0);
    EXPECT_GE(many, 5000.0);
    const std::string after = Limits(doc, 0).fft.autoScaleHarmonics ? Limits(doc, 0).fft.autoScaleHarmonics : "";
    EXPECT_EQ(after, stored);
}

// A page hosted alone in a sheet, run with `act`.
void op_InSheet(CPropertyPage2& page, const std::function<void(platform::PropertySheet&)>& act) {
    CPropertySheet2 sheet("Pages", nullptr, nullptr, nullptr);
    sheet.AddPage(&page);
    platform::ScopedModalAnswerer scoped([&](platform::ModalRequest&) {
        act(sheet);
        return platform::dlgid::Cancel;
    });
    sheet.DoModal();
}

// Outside a document's run kinds: "Default" during a DC run keeps the values
// (and still marks the page changed); in the defaults sheet "Default" gives
// the internal defaults and "Set Default" is not offered.
TEST_F(OutputPages, FftDefaultByMode) {
    FFTSettings settings;
    SetString(&settings.max, "4m");
    SetString(&settings.points, "4096");
    {
        CFFTPage page(settings, kAnalysisDc, nullptr);
        op_InSheet(page, [&](platform::PropertySheet&) {
            EXPECT_FALSE(page.IsModified());
            page.UserClick(kCmdCopyFromDefaults);
            EXPECT_TRUE(page.IsModified());
            EXPECT_EQ(page.GetText(fp::UpperEdit), "4m");
            EXPECT_EQ(page.GetText(fp::PointsCombo), "4096");
        });
    }
    FreeString(&settings.max);
    FreeString(&settings.points);

    Prefs().analysisFft.ResetDefaults();
    SetString(&Prefs().analysisFft.Points, "8192");
    {
        CFFTPage page(false);
        op_InSheet(page, [&](platform::PropertySheet&) {
            EXPECT_FALSE(page.IsControlVisible(kCmdCopyToDefaults));
            EXPECT_FALSE(page.IsControlEnabled(fp::UpperEdit));
            EXPECT_EQ(page.GetText(fp::PointsCombo), "8192");
            page.UserClick(kCmdCopyFromDefaults);
            EXPECT_EQ(page.GetText(fp::PointsCombo), "1024");
            EXPECT_EQ(page.GetText(fp::HarmonicsEdit), "10");
        });
    }
    // The sheet was cancelled: the defaults stay as they were.
    EXPECT_STREQ(Prefs().analysisFft.Points, "8192");
    Prefs().analysisFft.ResetDefaults();
}

// A distortion run's window is fixed by the run: neither limit nor the
// number of points can be edited.
TEST_F(OutputPages, FftOfADistortionRunIsFixed) {
    CG2DView* view = Open("amp\nV1 IN 0 SIN(0 1 1K)\nR1 IN OUT 1K\nR2 OUT 0 1K\n.END\n", 3, "F", "V(OUT)");
    ASSERT_NE(view, nullptr);
    std::vector<bool> enabled;
    InSheet(*view, [&](CG2DPropSheet& sheet) {
        Select(sheet, sheet.FftPage());
        CFFTPage* page = sheet.FftPage();
        for (int id : {fp::UpperEdit, fp::LowerEdit, fp::PointsCombo, fp::HarmonicsEdit})
            enabled.push_back(page->IsControlEnabled(id));
        EXPECT_EQ(page->GetText(fp::UpperLabel), "Upper Time Limit");
        sheet.PressButton(platform::dlgid::Cancel);
        return platform::dlgid::Cancel;
    });
    EXPECT_EQ(enabled, (std::vector<bool>{false, false, false, true}));
}

}  // namespace
