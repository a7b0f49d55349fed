// The Save Curves page of a 2D plot's Properties sheet on a real window of a
// stepped RC transient: the waveform of a chosen run saved at evenly spaced
// points or with its own points, read back as the file's reader sees it;
// several curves at once; Delete listing and removing waveforms; and a save
// that cannot be written leaving nothing behind.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "analysis/rundriver.h"
#include "analysis/ui/limitsdlg.h"
#include "multirun/series.h"
#include "multirun/userfile.h"
#include "platform/dialog.h"
#include "plots/curvefileport.h"
#include "plots/g2ddoc.h"
#include "plots/ui/g2dpropsheet.h"
#include "plots/ui/g2dview.h"
#include "shell/ui/smalldlgs.h"
#include "tests/plots/runfixture.h"

namespace {

namespace scp = savecurves;

// R1 = 1k, 2k, 3k: V(OUT) = 1 - exp(-t / R1 C1), C1 = 1 uF. The small
// largest step keeps the straight lines between stored points within 1e-5
// of the exponential.
const char* const kSaveRcDeck =
    "rc\nV1 IN 0 PULSE(0 1 0 1N 1N 1 2)\nR1 IN OUT 1K\nC1 OUT 0 1U\n.TRAN 0.1M 10M 0 10U\n"
    ".STEP R1 LIST 1K 2K 3K\n.END\n";

// Each test builds a plotted window with Open, drives the property sheet through OnPage, and then
// checks the waveform file or the choices kept in plot_. The curve file writer and the series
// maker are installed globally, outside the fixture object, so SetUp and TearDown must stay paired
// or one test's hooks would reach the next.
class SaveCurvesPage : public twtest::AnalysisRunTest {
protected:
    SaveCurvesPage() : AnalysisRunTest("tw_multirun_savecurves", Frame::Main) {}
    void SetUp() override {
        AnalysisRunTest::SetUp();
        InstallMultirunSeries();
        // The writer that was installed before is kept so that TearDown can put it back, even when
        // a test has meanwhile installed a null one.
        previous_ = InstallCurveFileWriter(&UserCurveFileWriter());
    }
    void TearDown() override {
        InstallCurveFileWriter(previous_);
        InstallCaseSeriesMaker(nullptr);
        AnalysisRunTest::TearDown();
    }

    // Loads the deck, runs it, plots `rows` as X and Y expressions and returns the view. The
    // checks here are EXPECT because ASSERT cannot be used in a function that returns a value. A
    // failed step therefore does not stop the function, and callers must test the result for null.
    CG2DView* Open(const std::vector<std::pair<const char*, const char*>>& rows) {
        CCTDoc* doc = Load("rc.ckt", kSaveRcDeck);
        EXPECT_EQ(RunAnalysis(doc, 0), 0);
        SetCurveRows(doc, 0, rows);
        // The rows were set after the first run was started, so an open limits dialog is refilled
        // from them before RunOpenAnalysis.
        if (CAnalysisLimitsDlg* limits = ActiveLimitsDialog()) limits->FillFields();
        plot_ = AnalysisDocumentOf(doc);
        EXPECT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
        Pump();
        return ViewOf(plot_);
    }

    // Runs `act` on the Save Curves page of the window's sheet; the list
    // dialogs the page opens are answered by `list` (Cancel without one).
    void OnPage(CG2DView& view, const std::function<int(CG2DWaveformPage&)>& act,
                const std::function<int(CListSelectDlg&)>& list = {}) {
        // This answerer stays in force until OnPage returns, so it also receives the list dialogs
        // opened while `act` is still running inside the sheet's own request. That is why the list
        // type is tested first.
        platform::ScopedModalAnswerer scoped([&](platform::ModalRequest& request) {
            if (auto* dialog = dynamic_cast<CListSelectDlg*>(&request)) {
                // Counted whether or not `list` is given, so a test can also prove that no list
                // was opened.
                ++listsOpened_;
                return list ? list(*dialog) : platform::dlgid::Cancel;
            }
            auto* sheet = dynamic_cast<CG2DPropSheet*>(&request);
            if (!sheet || !sheet->SaveCurvesPage()) {
                ADD_FAILURE() << "no Save Curves page";
                return platform::dlgid::Cancel;
            }
            sheet->UserSelectPage(sheet->PageIndex(sheet->SaveCurvesPage()));
            const int answer = act(*sheet->SaveCurvesPage());
            // The value returned by `act` is both the button pressed on the sheet and the answer
            // to the modal request, so each test chooses between Ok and Cancel by what it returns.
            sheet->PressButton(answer);
            return answer;
        });
        ShowPlotProperties(view);
    }

    std::string UsrFile() const { return dir_.File("saved.USR"); }

    CG2DDoc* plot_ = nullptr;
    CurveFilePort* previous_ = nullptr;
    // Adds up over all OnPage calls of a test; reset it before checking a single call.
    int listsOpened_ = 0;
};

TEST_F(SaveCurvesPage, TheChosenRunIsSavedAtEvenlySpacedPointsOnTheCurve) {
    CG2DView* view = Open({{"T", "V(OUT)"}});
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(plot_->Runs.Count, 3);
    std::string defaultName;
    // Starts as true so that the later EXPECT_FALSE can pass only if the callback ran and read the
    // control.
    bool pointsEnabledWithActual = true;
    int actualCount = 0;
    OnPage(*view, [&](CG2DWaveformPage& page) {
        // These three reads come before any user action, so they see the defaults the page opened
        // with.
        defaultName = page.GetText(scp::NameEdit);
        actualCount = page.GetInt(scp::PointsEdit);
        pointsEnabledWithActual = page.IsControlEnabled(scp::PointsEdit);
        page.UserSelect(scp::CurveList, 0);
        page.UserSelect(plotpage::PanelComboFirst, 1);  // R1 = 2k
        // The page opens with actual points on, so this click turns them off, which enables the
        // points field filled in next.
        page.UserClick(scp::ActualPoints);
        page.UserSetText(scp::PointsEdit, "101");
        page.UserSetText(scp::NameEdit, " v2k ");
        // Typed with another extension on purpose: the result is looked for in UsrFile(), so the
        // page has to turn saved.cir into saved.USR.
        page.UserSetText(scp::FileEdit, dir_.File("saved.cir"));
        EXPECT_TRUE(page.IsControlEnabled(scp::PointsEdit));
        page.UserClick(scp::SaveButton);
        return platform::dlgid::Ok;
    });
    EXPECT_EQ(defaultName, "V(OUT) vs T");
    EXPECT_FALSE(pointsEnabledWithActual);
    const PlotCurve& curve = plot_->Curves[0];
    // RunFirst and RunLast are both inclusive, hence the 1: a run stored at 0 to 9 has 10 points.
    EXPECT_EQ(actualCount, curve.RunLast[0] - curve.RunFirst[0] + 1);

    EXPECT_EQ(ListUserWaveforms(UsrFile()), std::vector<std::string>{"v2k"});
    UserWaveform read;
    // Saved as v2k but asked for as V2K, so the lookup must ignore case.
    ASSERT_EQ(ReadUserWaveform(UsrFile(), "V2K", "T", read), 0);
    ASSERT_EQ(read.points.size(), 101u);
    for (size_t i = 0; i < read.points.size(); ++i) {
        // 101 points over 10 ms make 100 intervals of 0.1 ms.
        const double t = 1e-4 * static_cast<double>(i);
        EXPECT_NEAR(read.points[i].t, t, 1e-12) << i;
        // The time constant of run 1 is 2k times 1 uF, or 2e-3 s. At i = 20, t is 2 ms and the
        // expected value is 1 - exp(-1), about 0.632. Another run's data would miss this by far
        // more than the tolerance.
        EXPECT_NEAR(read.points[i].yr, 1 - std::exp(-t / 2e-3), 1e-4) << i;
    }
    // The choices are the curve's and its row's for the next time.
    EXPECT_EQ(plot_->Curves[0].Selection.Title, " v2k ");
    EXPECT_EQ(plot_->Curves[0].Selection.Points, 101);
    EXPECT_EQ(plot_->Curves[0].Selection.SteppingCases[0], 1);
}

TEST_F(SaveCurvesPage, ActualPointsAreTheRunsStoredPointsAndTwoCurvesGiveTwoWaveforms) {
    CG2DView* view = Open({{"T", "V(OUT)"}, {"T", "V(IN)"}});
    ASSERT_NE(view, nullptr);
    OnPage(*view, [&](CG2DWaveformPage& page) {
        page.UserSetText(scp::FileEdit, UsrFile());
        page.UserSelect(scp::CurveList, 1);
        page.UserSelect(plotpage::PanelComboFirst, 2);  // R1 = 3k
        page.SetItemSelected(scp::CurveList, 0, true);
        // The selection is built again starting from curve 0, and the run is chosen again with
        // both curves selected, because run 2 is expected for both.
        page.UserSelect(scp::CurveList, 0);
        page.SetItemSelected(scp::CurveList, 1, true);
        page.UserSelect(plotpage::PanelComboFirst, 2);
        EXPECT_EQ(page.GetSelectedItems(scp::CurveList), (std::vector<int>{0, 1}));
        page.SaveSelected();
        return platform::dlgid::Cancel;
    });
    EXPECT_EQ(ListUserWaveforms(UsrFile()), (std::vector<std::string>{"V(OUT) vs T", "V(IN) vs T"}));
    for (int c = 0; c < 2; ++c) {
        // The expected points are taken straight from the plot for run 2; the name "x" is not
        // compared.
        const UserWaveform stored = WaveformOfCurve(*plot_, c, 2, "x");
        UserWaveform read;
        ASSERT_EQ(ReadUserWaveform(UsrFile(), c == 0 ? "V(OUT) vs T" : "V(IN) vs T", "T", read), 0);
        ASSERT_EQ(read.points.size(), stored.points.size()) << c;
        for (size_t i = 0; i < read.points.size(); ++i) {
            // The tolerance is purely relative, so a point at t = 0 must match exactly. The next
            // check adds 1 to the magnitude and still allows 1e-9 at a value of zero.
            EXPECT_NEAR(read.points[i].t, stored.points[i].t, 1e-9 * stored.points[i].t);
            EXPECT_NEAR(read.points[i].yr, stored.points[i].yr, 1e-9 * (1 + std::fabs(stored.points[i].yr)));
        }
    }
    // Cancel after a save keeps the choices the save stored.
    EXPECT_EQ(plot_->Curves[0].Selection.Checked, 1);
    EXPECT_EQ(plot_->Curves[0].Selection.SteppingCases[0], 2);
}

// The counterpart of the Cancel in the test above: here nothing was saved, so the edited name and
// run must be dropped.
TEST_F(SaveCurvesPage, CancelWithoutASaveLeavesTheChoicesOfTheOpening) {
    CG2DView* view = Open({{"T", "V(OUT)"}});
    ASSERT_NE(view, nullptr);
    OnPage(*view, [&](CG2DWaveformPage& page) {
        page.UserSelect(plotpage::PanelComboFirst, 2);
        page.UserSetText(scp::NameEdit, "changed");
        return platform::dlgid::Cancel;
    });
    EXPECT_EQ(plot_->Curves[0].Selection.Title, "");
    EXPECT_EQ(plot_->Curves[0].Selection.SteppingCases[0], 0);
}

TEST_F(SaveCurvesPage, DeleteListsTheFilesWaveformsAndRemovesTheChosenOnes) {
    CG2DView* view = Open({{"T", "V(OUT)"}});
    ASSERT_NE(view, nullptr);
    // The file is filled directly, without the page. All three waveforms hold the same curve and
    // run, and only their names differ.
    for (const char* name : {"a", "b", "c"}) ASSERT_EQ(SaveUserWaveform(UsrFile(), WaveformOfCurve(*plot_, 0, 0, name)), 0);
    std::vector<std::string> offered;
    std::string caption;
    OnPage(
        *view,
        [&](CG2DWaveformPage& page) {
            page.UserSetText(scp::FileEdit, UsrFile());
            page.UserSelect(scp::CurveList, 0);
            page.UserClick(scp::DeleteButton);
            return platform::dlgid::Cancel;
        },
        [&](CListSelectDlg& dialog) {
            offered = dialog.items;
            caption = dialog.title;
            // Picks items 0 and 2, "a" and "c", leaving "b". Choosing items that are not adjacent
            // would expose a deletion that shifts the later indices.
            dialog.SetItemSelected(kListSelectList, 0, true);
            dialog.SetItemSelected(kListSelectList, 2, true);
            return platform::dlgid::Ok;
        });
    EXPECT_EQ(caption, "Delete Waveform");
    EXPECT_EQ(offered, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(ListUserWaveforms(UsrFile()), std::vector<std::string>{"b"});

    // A file of another kind opens no list and stays as it was.
    const std::string other = dir_.File("other.USR");
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the page opens the file.
    std::ofstream(other) << "not a waveform file\n";
    listsOpened_ = 0;
    OnPage(*view, [&](CG2DWaveformPage& page) {
        page.UserSetText(scp::FileEdit, other);
        page.UserSelect(scp::CurveList, 0);
        page.UserClick(scp::DeleteButton);
        return platform::dlgid::Cancel;
    });
    EXPECT_EQ(listsOpened_, 0);
    EXPECT_EQ(twtest::ReadWholeFile(other), "not a waveform file\n");
}

TEST_F(SaveCurvesPage, ASaveThatCannotBeWrittenIsReportedAndLeavesNothing) {
    CG2DView* view = Open({{"T", "V(OUT)"}});
    ASSERT_NE(view, nullptr);
    // The parent folder does not exist, so the file cannot be created; the last check of this part
    // makes sure the save did not create the folder either.
    const std::string missing = dir_.File("no-such-folder/saved.usr");
    plotprops::SaveCurvesRules::SaveResult result;
    OnPage(*view, [&](CG2DWaveformPage& page) {
        page.UserSetText(scp::FileEdit, missing);
        page.UserSelect(scp::CurveList, 0);
        result = page.SaveSelected();
        return platform::dlgid::Cancel;
    });
    EXPECT_EQ(result.written, 0);
    EXPECT_NE(result.failure, 0);
    EXPECT_NE(FirstShown(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir_.File("no-such-folder")));

    // Without the writer installed nothing claims to have saved.
    InstallCurveFileWriter(nullptr);
    OnPage(*view, [&](CG2DWaveformPage& page) {
        page.UserSetText(scp::FileEdit, UsrFile());
        page.UserSelect(scp::CurveList, 0);
        result = page.SaveSelected();
        return platform::dlgid::Cancel;
    });
    EXPECT_EQ(result.failure, kCurveFileFailed);
    EXPECT_FALSE(std::filesystem::exists(UsrFile()));
}

}  // namespace
