// Delete 3D / Performance / FFT Window... over a stepped RC transient: the
// list names the kind's windows, the chosen ones go (an open window closes,
// a closed one's record goes), the rest keep their windows and their Show
// items, and Cancel deletes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "document/cfanalysis.h"
#include "multirun/perfexpr.h"
#include "multirun/series.h"
#include "multirun/ui/fftwindow.h"
#include "multirun/ui/g3dwindow.h"
#include "multirun/ui/perfwindow.h"
#include "platform/dialog.h"
#include "plots/curvefunctions.h"
#include "plots/dependentwindows.h"
#include "plots/g2ddoc.h"
#include "plots/plotrunstate.h"
#include "shell/ui/smalldlgs.h"
#include "tests/plots/runfixture.h"

namespace {

const char* const kDwtSteppedRc =
    "rc step\nV1 IN 0 PULSE(0 1 0 1N 1N 1 2)\nR1 IN OUT 1K\nC1 OUT 0 1U\n"
    ".TRAN 10U 5M 0 10U\n.STEP R1 LIST 1K 2K 3K\n.PRINT TRAN V(OUT)\n.END\n";

enum class DwtFamily { ThreeD, Performance, FFT };

class DeleteWindows : public twtest::AnalysisRunTest {
protected:
    DeleteWindows() : AnalysisRunTest("tw_delete_windows", Frame::Main) {}
    void SetUp() override {
        AnalysisRunTest::SetUp();
        InstallMultirunSeries();
        Install3DWindows();
        InstallPerformanceWindows();
        InstallFFTWindows();
        InstallPerformanceExpressions(&performance_);
        CurrentPerformanceSpec() = PerformanceSpec{};
    }
    void TearDown() override {
        CurrentPerformanceSpec() = PerformanceSpec{};
        InstallPlotBinding(nullptr);
        InstallPerformance(nullptr);
        InstallCurveFunctions(nullptr);
        InstallDependentWindowKind(DependentWindowKind::ThreeD, nullptr);
        InstallDependentWindowKind(DependentWindowKind::Performance, nullptr);
        InstallDependentWindowKind(DependentWindowKind::FFT, nullptr);
        InstallDependentPlotWindows(nullptr);
        InstallCaseSeriesMaker(nullptr);
        InstallPlotRunStates(nullptr);
        AnalysisRunTest::TearDown();
    }
    static int Type(DwtFamily f) {
        return f == DwtFamily::ThreeD ? kWindow3D : f == DwtFamily::Performance ? kWindowPerformance : kWindowFFT;
    }
    static std::vector<AnalysisWindow*> Records(CCTDoc* doc, DwtFamily f) {
        std::vector<AnalysisWindow*> found;
        for (const auto& w : CircuitAnalysisSettings(doc)->kinds[0].windows)
            if (w && w->type == Type(f)) found.push_back(w.get());
        return found;
    }
    // The open windows by their place in the kind's list.
    static std::vector<int> OpenPlaces(CG2DDoc& plot, DwtFamily f) {
        std::vector<int> places;
        switch (f) {
        case DwtFamily::ThreeD:
            for (CG3DDoc* d : ThreeDWindowsOf(plot)) places.push_back(d->Record);
            break;
        case DwtFamily::Performance:
            for (CPMDoc* d : PerformanceWindowsOf(plot)) places.push_back(d->record);
            break;
        case DwtFamily::FFT:
            for (CFFTDoc* d : FFTWindowsOf(plot)) places.push_back(d->record);
            break;
        }
        std::sort(places.begin(), places.end());
        return places;
    }
    // Adds a window; the document of the new one.
    static CDoc* Add(CG2DDoc& plot, DwtFamily f) {
        switch (f) {
        case DwtFamily::ThreeD: {
            CG3DDoc* made = nullptr;
            EXPECT_EQ(Add3DWindow(plot, 0, &made), 0);
            return made;
        }
        case DwtFamily::Performance: {
            CPMDoc* made = nullptr;
            EXPECT_EQ(AddPerformanceWindow(plot, 0, &made), 0);
            return made;
        }
        case DwtFamily::FFT: {
            CFFTDoc* made = nullptr;
            EXPECT_EQ(AddFFTWindow(plot, 0, &made), 0);
            return made;
        }
        }
        return nullptr;
    }
    static bool Command(DwtFamily f, int id) {
        switch (f) {
        case DwtFamily::ThreeD: return ThreeDWindowCommands().OnCommand(id);
        case DwtFamily::Performance: return PerformanceWindowCommands().OnCommand(id);
        case DwtFamily::FFT: return FFTWindowCommands().OnCommand(id);
        }
        return false;
    }
    PerformanceExpressions performance_;
};

TEST_F(DeleteWindows, TheChosenWindowsGoAndTheRestKeepTheirPlaces) {
    const struct {
        DwtFamily family;
        int deleteId, showFirst;
        const char* caption;
    } cases[] = {
        {DwtFamily::ThreeD, kCmdDelete3D, kCmdShow3DFirst, "Delete 3D Window"},
        {DwtFamily::Performance, kCmdDeletePerformance, kCmdShowPerformanceFirst, "Delete Performance Window"},
        {DwtFamily::FFT, kCmdDeleteFFT, kCmdShowFFTFirst, "Delete FFT Window"},
    };
    CCTDoc* doc = Load("rc.ckt", kDwtSteppedRc);
    ASSERT_EQ(RunAnalysis(doc, 0), 0);
    ASSERT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    ASSERT_NE(plot, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        for (int i = 0; i < 3; ++i) ASSERT_NE(Add(*plot, c.family), nullptr) << FirstShown();
        // The third is closed: the circuit keeps only its record.
        std::vector<int> places = OpenPlaces(*plot, c.family);
        ASSERT_EQ(places, (std::vector<int>{0, 1, 2}));
        switch (c.family) {
        case DwtFamily::ThreeD: ThreeDWindowsOf(*plot)[2]->OnCloseDocument(); break;
        case DwtFamily::Performance: PerformanceWindowsOf(*plot)[2]->OnCloseDocument(); break;
        case DwtFamily::FFT: FFTWindowsOf(*plot)[2]->OnCloseDocument(); break;
        }
        Pump();
        const std::vector<AnalysisWindow*> records = Records(doc, c.family);
        ASSERT_EQ(records.size(), 3u);

        // Cancel deletes nothing.
        std::vector<std::string> listed;
        std::string caption;
        {
            platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
                auto& d = dynamic_cast<CListSelectDlg&>(request);
                caption = d.title;
                for (int i = 0; i < d.Count(kListSelectList); ++i) listed.push_back(d.GetItemText(kListSelectList, i));
                d.SetItemSelected(kListSelectList, 0, true);
                return platform::dlgid::Cancel;
            });
            ASSERT_TRUE(Command(c.family, c.deleteId));
        }
        Pump();
        EXPECT_EQ(caption, c.caption);
        EXPECT_EQ(listed.size(), 3u);
        EXPECT_EQ(Records(doc, c.family), records);
        EXPECT_EQ(OpenPlaces(*plot, c.family), (std::vector<int>{0, 1}));

        // The first (open) and the third (closed) go; the second stays open,
        // now first in the list, and its Show item brings it rather than a copy.
        {
            platform::ScopedModalAnswerer answerer([](platform::ModalRequest& request) {
                auto& d = dynamic_cast<CListSelectDlg&>(request);
                d.SetItemSelected(kListSelectList, 0, true);
                d.SetItemSelected(kListSelectList, 2, true);
                return platform::dlgid::Ok;
            });
            ASSERT_TRUE(Command(c.family, c.deleteId));
        }
        Pump();
        EXPECT_EQ(Records(doc, c.family), (std::vector<AnalysisWindow*>{records[1]}));
        EXPECT_EQ(OpenPlaces(*plot, c.family), (std::vector<int>{0}));
        ASSERT_TRUE(Command(c.family, c.showFirst));
        Pump();
        EXPECT_EQ(OpenPlaces(*plot, c.family), (std::vector<int>{0}));
        EXPECT_TRUE(shown_.empty()) << FirstShown();

        // Leave none for the next family.
        {
            platform::ScopedModalAnswerer answerer([](platform::ModalRequest& request) {
                dynamic_cast<CListSelectDlg&>(request).OnCommand(kCmdListSelectAll);
                return platform::dlgid::Ok;
            });
            ASSERT_TRUE(Command(c.family, c.deleteId));
        }
        Pump();
        EXPECT_TRUE(Records(doc, c.family).empty());
        EXPECT_TRUE(OpenPlaces(*plot, c.family).empty());
    }
}

}  // namespace
