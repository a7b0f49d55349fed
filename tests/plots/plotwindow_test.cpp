// The 2D analysis window under the real main window, off-screen: it opens with
// the analysis, is repainted while the run adds points and where it holds
// (with every point so far, and on from there after Continue), writes its plot as a
// PDF page, and closing it (at rest, during a run, during a pause) ends the
// analysis while the document stays for the next one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/start.h"
#include "compiler/defines.h"
#include "compiler/spicereader.h"
#include "compiler/support.h"
#include "core/desktop.h"
#include "core/paths.h"
#include "core/port.h"
#include "core/preferences.h"
#include "core/result.h"
#include "document/cfanalysis.h"
#include "document/ctdoc.h"
#include "document/spicedoc.h"
#include "expr/runstate.h"
#include "platform/app.h"
#include "platform/image.h"
#include "plots/animation.h"
#include "plots/g2ddoc.h"
#include "plots/ui/g2dview.h"
#include "plots/layout.h"
#include "plots/plotobjectkinds.h"
#include "plots/ui/plotobjects.h"
#include "plots/ui/plotwindows.h"
#include "plots/runwatch.h"
#include "plots/ui/thumbwindow.h"
#include "shell/ui/app.h"
#include "shell/ui/colortable.h"
#include "shell/document.h"
#include "shell/drawcontext.h"
#include "shell/ui/mainframe.h"
#include "shell/messages.h"
#include "tests/support/shipped_library.h"
#include "tests/support/tempdir.h"
#include "tests/plots/runfixture.h"
#include "tests/support/test_reporter.h"

namespace {

// A 1 V step into R1 C1 (1 ms), long enough for several repaints.
const char* const kSlowRcDeck =
    "RC step\nV1 IN 0 PULSE(0 1 0 1N 1N 1 2)\nR1 IN OUT 1K\nC1 OUT 0 1U\n"
    ".TRAN 0.01M 5M\n.PRINT TRAN V(OUT)\n.END\n";

class PlotWindow : public twtest::AnalysisRunTest {
protected:
    PlotWindow() : AnalysisRunTest("tw_plots_window", Frame::Main) {}

    // The window's picture against the curve's stored points of its first
    // run, every 7th from the second one to `last`: how many were looked at
    // and how many have a pixel of the curve's colour at most one pixel away
    // from where the transform puts them.
    struct CurveSample {
        int sampled = 0, onCurve = 0;
    };
    CurveSample SampleCurve(CG2DView* view, CG2DDoc* plot, const PlotCurve& out, int last) {
        const std::string png = dir_.File("window.png");
        platform::Image image;
        if (!view->SaveImage(png) || !image.Load(png)) return {};
        return SampleImage(image, plot, out, last);
    }
    // The same on a picture drawn by other means (a printout).
    static CurveSample SampleImage(const platform::Image& image, CG2DDoc* plot, const PlotCurve& out, int last) {
        CurveSample sample;
        const platform::Color curve = CDrawContext(nullptr).GetColorValue(out.Style.lineColor);
        auto near = [&](int x, int y) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (image.PixelAt(x + dx, y + dy) == curve) return true;
            return false;
        };
        for (int i = out.RunFirst[0] + 1; i <= last; i += 7, ++sample.sampled) {
            const double t = plot->GetValue(out.DataColumn[kSlotX], i), v = plot->GetValue(out.DataColumn[kSlotY], i);
            sample.onCurve += near(out.ToDevice(kAxisX, t), out.ToDevice(kAxisY, v));
        }
        return sample;
    }
};

TEST_F(PlotWindow, OpensWithTheAnalysisRepaintsDuringTheRunAndClosingEndsTheAnalysis) {
    CCTDoc* rc = Load("rc.ckt", kSlowRcDeck);
    const std::vector<std::string> circuitMenus = frame_->MenuBarTitles();
    ASSERT_EQ(RunAnalysis(rc, 0), 0);
    CG2DDoc* plot = AnalysisDocumentOf(rc);
    CG2DView* view = ViewOf(plot);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->frame, nullptr);
    // Analysis mode: the circuit's Component, Analysis and Design menus make
    // room for the analysis menus.
    EXPECT_EQ(frame_->MenuBarTitles(), (std::vector<std::string>{"&File", "&Edit", "&Windows", "&Options", "&Transient",
                                                                 "&Scope", "&Monte Carlo", "&Model", "&Help"}));
    EXPECT_TRUE(frame_->MainMenu().HasItem(kCmdRunAnalysis));
    EXPECT_TRUE(view->frame->IsVisible());
    EXPECT_EQ(view->frame->Title(), "Transient Analysis");
    EXPECT_EQ(CurrentRunContext().analysisView, view);
    EXPECT_EQ(plot->PlotView, view);
    // A curve colour the grid does not have.
    AnalysisKindSettings& limits = CircuitAnalysisSettings(rc)->kinds[0];
    ASSERT_FALSE(limits.curves.empty());
    limits.curves[0]->display.lineColor = 12;

    // Closes that arrive while the run is served find the documents held open.
    struct CloseWitness final : platform::Window {
        int closes = 0, held = 0;
        bool OnClose() override {
            ++closes;
            held += RunState().menuLock != nullptr;
            return false;
        }
    } witness;
    ASSERT_TRUE(witness.Create(nullptr, platform::Rect{0, 0, 50, 50}));
    app_->PostClose(&witness);

    ASSERT_EQ(RunOpenAnalysis(rc), 0);
    EXPECT_EQ(witness.closes, 1);
    EXPECT_EQ(witness.held, 1);
    EXPECT_EQ(RunState().menuLock, nullptr);
    EXPECT_GE(view->PlotPaintsDuringRun, 1);
    ASSERT_GE(plot->CurveCount(), 1);
    ASSERT_GT(plot->Curves[0].PointIndex, 20);

    // The window's picture: the frame around the plot, grid lines inside it,
    // and the curve where the transform puts its points.
    const std::string png = dir_.File("window.png");
    ASSERT_TRUE(view->SaveImage(png));
    platform::Image image;
    ASSERT_TRUE(image.Load(png));
    const PlotCurve& out = plot->Curves[0];
    const CDrawContext colors(nullptr);
    const platform::Color grid = colors.GetColorValue(PlotViewInfo().GridColor);
    const platform::Color curve = colors.GetColorValue(out.Style.lineColor);
    const DeviceRect r = out.PlotRect;
    ASSERT_GT(r.right - r.left, 100);
    ASSERT_GT(r.bottom - r.top, 100);
    ASSERT_LE(r.right, image.Width());
    ASSERT_LE(r.bottom, image.Height());
    int frame = 0, inside = 0;
    for (int y = r.top + 1; y < r.bottom - 1; ++y) frame += image.PixelAt(r.left, y) == grid;
    for (int y = r.top + 2; y < r.bottom - 2; ++y)
        for (int x = r.left + 2; x < r.right - 2; ++x) inside += image.PixelAt(x, y) == grid;
    EXPECT_GT(frame * 10, (r.bottom - r.top) * 9);
    EXPECT_GT(inside, r.right - r.left);
    const CurveSample sample = SampleCurve(view, plot, out, out.RunLast[0] - 1);
    EXPECT_NE(curve, grid);
    EXPECT_GT(sample.sampled, 5);
    EXPECT_EQ(sample.onCurve, sample.sampled);

    // Closing the window ends the analysis; the document stays with its
    // circuit, off the document list, and keeps the window's placement.
    ASSERT_TRUE(view->frame->Close());
    Pump();
    EXPECT_EQ(analysis::ShownSession(), nullptr);
    EXPECT_EQ(AnalysisDocumentOf(rc), plot);
    EXPECT_EQ(plot->MainView(), nullptr);
    EXPECT_EQ(plot->PlotView, nullptr);
    for (CDoc* d = FirstDocument(); d; d = d->NextDocument()) EXPECT_NE(d, plot);
    EXPECT_EQ(CircuitAnalysisSettings(rc)->kinds[0].window.placement.length, kPlacementLength);
    EXPECT_EQ(frame_->MenuBarTitles(), circuitMenus);
    EXPECT_FALSE(frame_->MainMenu().HasItem(kCmdRunAnalysis));
    EXPECT_TRUE(frame_->MainMenu().HasItem(kCmdTransient));

    // A second analysis opens the window again and runs in it.
    ASSERT_EQ(RunAnalysis(rc, 0), 0);
    CG2DView* again = ViewOf(plot);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(RunOpenAnalysis(rc), 0);
    EXPECT_GE(again->PlotPaintsDuringRun, 1);
    CloseAnalysis(rc);
    Pump();
    EXPECT_EQ(plot->MainView(), nullptr);
    EXPECT_EQ(analysis::ShownSession(), nullptr);
    EXPECT_EQ(frame_->MenuBarTitles(), circuitMenus);
    EXPECT_TRUE(shown_.empty()) << shown_[0];
}

// A close asked for while the run goes on, or while it is paused, stops the
// run; the window closes after the run's end steps and the analysis ends.
TEST_F(PlotWindow, ACloseDuringARunOrAPauseStopsTheRunAndClosesAfterIt) {
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "running");
        CCTDoc* rc = Load(paused ? "paused.ckt" : "running.ckt", kSlowRcDeck);
        ASSERT_EQ(RunAnalysis(rc, 0), 0);
        CG2DDoc* plot = AnalysisDocumentOf(rc);
        CG2DView* view = ViewOf(plot);
        ASSERT_NE(view, nullptr);
        // Both arrive at the run's first service of its window.
        if (paused) app_->PostCommand(view, kCmdPauseAnalysis);
        app_->PostClose(view->frame);
        const int ran = RunOpenAnalysis(rc);
        EXPECT_TRUE(ran == 0 || ran == kRunStopped) << ran;
        // Stopped at its first points, long before its end.
        ASSERT_GE(plot->CurveCount(), 1);
        const PlotCurve& out = plot->Curves[0];
        EXPECT_LT(out.HasPoint() ? plot->GetValue(out.DataColumn[kSlotX], out.PointIndex) : 0, 1e-3);
        EXPECT_FALSE(plot->Run.Running);
        EXPECT_FALSE(plot->Run.Paused);
        EXPECT_NE(analysis::ShownSession(), nullptr);
        Pump();
        EXPECT_EQ(analysis::ShownSession(), nullptr);
        EXPECT_EQ(plot->MainView(), nullptr);
    }
    EXPECT_TRUE(shown_.empty()) << shown_[0];
}

// A run held at a point (a breakpoint, or a step of the "Wait for Key Press"
// animation) is repainted with every point accepted so far, however recently
// the run's own service drew it, and after Continue its curve draws on: the
// next hold shows the points since the first one too.
TEST_F(PlotWindow, AHeldRunShowsItsCurveUpToThePointItHoldsAt) {
    struct Watching final : AttendancePort {
        bool Watched() override { return true; }
        bool EscapePressed() override { return false; }
    } watching;
    // Holds at the first point at or past each time: as a breakpoint, or by
    // turning the key wait on for the point's animation step.
    struct TimedHolds final : RunWatchPort {
        std::vector<double> times{1e-3, 3e-3};
        size_t hits = 0;
        int paintsAtHit = 0;
        CG2DView* view = nullptr;
        AnalysisKindSettings* keyWait = nullptr;
        int CompileBreakpoints(CG2DDoc&) override { return 0; }
        bool BreakpointHit(CG2DDoc& document) override {
            if (hits == times.size() || document.Point.Time < times[hits]) return false;
            ++hits;
            paintsAtHit = view->PlotPaints;
            if (!keyWait) return true;
            keyWait->animateWait = kAnimateWaitForKey;
            return false;
        }
        void RunFinished(CG2DDoc&) override {}
        void AnalysisOpened(CG2DDoc&) override {}
        void AnalysisClosing(CG2DDoc&) override {}
    } holdsAt;
    ScopedPort<AttendancePort> watched(InstallAttendance, &watching);
    ScopedPort<RunWatchPort> installed(InstallRunWatch, &holdsAt);
    for (const bool keyWait : {false, true}) {
        SCOPED_TRACE(keyWait ? "key wait" : "breakpoint");
        CCTDoc* rc = Load(keyWait ? "keywait.ckt" : "breakpoint.ckt", kSlowRcDeck);
        ASSERT_EQ(RunAnalysis(rc, 0), 0);
        CG2DDoc* plot = AnalysisDocumentOf(rc);
        CG2DView* view = ViewOf(plot);
        ASSERT_NE(view, nullptr);
        AnalysisKindSettings& limits = CircuitAnalysisSettings(rc)->kinds[0];
        // The steps between the holds do not wait (and only then are the
        // breakpoints, here the holds' trigger, tested).
        if (keyWait) limits.animateWait = kAnimateDontWait;
        holdsAt.hits = 0;
        holdsAt.view = view;
        holdsAt.keyWait = keyWait ? &limits : nullptr;

        struct Hold {
            bool repainted = false;
            double time = 0;
            CurveSample sample;
        };
        std::vector<Hold> holds;
        int turns = 0;
        // Each hold is looked at once the event loop has nothing left to do,
        // or after a generous number of turns without a paint.
        app_->SetIdleHandler([&](int) {
            if (!plot->Run.Paused || holds.size() == holdsAt.hits) return false;
            const bool repainted = view->PlotPaints > holdsAt.paintsAtHit;
            if (!repainted && ++turns < 200) return false;
            turns = 0;
            const PlotCurve& out = plot->Curves[0];
            Hold hold;
            hold.repainted = repainted;
            hold.time = plot->GetValue(out.DataColumn[kSlotX], out.PointIndex);
            hold.sample = SampleCurve(view, plot, out, out.PointIndex);
            holds.push_back(hold);
            if (keyWait) limits.animateWait = kAnimateDontWait;
            app_->PostCommand(view, kCmdContinueAnalysis);
            return false;
        });
        const int ran = RunOpenAnalysis(rc);
        app_->SetIdleHandler(nullptr);
        EXPECT_EQ(ran, 0);
        ASSERT_EQ(holds.size(), holdsAt.times.size());
        for (size_t i = 0; i < holds.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "hold " << i);
            EXPECT_TRUE(holds[i].repainted);
            EXPECT_GE(holds[i].time, holdsAt.times[i]);
            EXPECT_LT(holds[i].time, holdsAt.times[i] + 0.1e-3);
            EXPECT_GT(holds[i].sample.sampled, 5);
            EXPECT_EQ(holds[i].sample.onCurve, holds[i].sample.sampled);
        }
        // The run went on to its end.
        const PlotCurve& out = plot->Curves[0];
        EXPECT_NEAR(plot->GetValue(out.DataColumn[kSlotX], out.PointIndex), 5e-3, 1e-9);
        CloseAnalysis(rc);
        Pump();
    }
    EXPECT_TRUE(shown_.empty()) << shown_[0];
}

// An Esc taken in the same pump as the repaint the run asked for is for the
// run: the repaint's start must not drop it.
TEST_F(PlotWindow, EscTakenWithARepaintOfTheRunStopsTheRun) {
    CCTDoc* rc = Load("esc.ckt", kSlowRcDeck);
    ASSERT_EQ(RunAnalysis(rc, 0), 0);
    CG2DDoc* plot = AnalysisDocumentOf(rc);
    CG2DView* view = ViewOf(plot);
    ASSERT_NE(view, nullptr);
    // Queued ahead of the repaint of the run's first service of its window.
    app_->PostKeyDown(view, platform::key::Escape);
    const int ran = RunOpenAnalysis(rc);
    EXPECT_TRUE(ran == 0 || ran == kRunStopped) << ran;
    EXPECT_GE(view->PlotPaintsDuringRun, 1);
    ASSERT_GE(plot->CurveCount(), 1);
    const PlotCurve& out = plot->Curves[0];
    EXPECT_LT(out.HasPoint() ? plot->GetValue(out.DataColumn[kSlotX], out.PointIndex) : 0, 1e-3);
    EXPECT_FALSE(plot->Run.Running);
    CloseAnalysis(rc);
    Pump();
    EXPECT_TRUE(shown_.empty()) << shown_[0];
}

TEST_F(PlotWindow, RunPauseAndStopAreOfferedByTheRunState) {
    CCTDoc* rc = Load("rc.ckt", kSlowRcDeck);
    ASSERT_EQ(RunAnalysis(rc, 0), 0);
    CG2DDoc* plot = AnalysisDocumentOf(rc);
    CG2DView* view = ViewOf(plot);
    ASSERT_NE(view, nullptr);
    struct Case {
        int32_t running, paused;
        bool run, pause, stop, resume;
    };
    for (const Case& c : {Case{0, 0, true, false, false, false}, Case{1, 0, false, true, true, false},
                          Case{1, 1, false, true, true, true}}) {
        plot->Run.Running = c.running;
        plot->Run.Paused = c.paused;
        auto enabled = [&](int id) {
            platform::CommandState state(id, true);
            EXPECT_TRUE(view->OnUpdateCommand(state));
            return state.Enabled();
        };
        EXPECT_EQ(enabled(kCmdRunAnalysis), c.run) << c.running << c.paused;
        EXPECT_EQ(enabled(kCmdPauseAnalysis), c.pause) << c.running << c.paused;
        EXPECT_EQ(enabled(kCmdStopAnalysis), c.stop) << c.running << c.paused;
        EXPECT_EQ(enabled(kCmdContinueAnalysis), c.resume) << c.running << c.paused;
    }
    // Run while paused does nothing; Stop while paused ends the pause.
    view->OnRun();
    EXPECT_FALSE(plot->HasRun);
    view->OnStop();
    EXPECT_FALSE(plot->Run.Paused);
    EXPECT_TRUE(plot->Run.AbortRequested);
    plot->Run = AnalysisRunFlags();
}

// Numeric Output (F5) is offered once the analysis is at rest with curves and
// shows the kind's numeric output file through the text windows' port.
TEST_F(PlotWindow, NumericOutputShowsTheKindsFileOnceTheRunIsAtRest) {
    struct Recorder final : NumericOutputWindowPort {
        std::vector<std::string> paths;
        int ShowNumericOutput(const std::string& path, const FontSpec&, bool) override {
            paths.push_back(path);
            return 0;
        }
    } recorder;
    NumericOutputWindowPort* previous = InstallNumericOutputWindows(&recorder);
    CCTDoc* rc = Load("rc.ckt", kSlowRcDeck);
    ASSERT_EQ(RunAnalysis(rc, 0), 0);
    CG2DView* view = ViewOf(AnalysisDocumentOf(rc));
    ASSERT_NE(view, nullptr);
    auto offered = [&] {
        platform::CommandState state(kCmdNumericOutput, true);
        EXPECT_TRUE(view->OnUpdateCommand(state));
        return state.Enabled();
    };
    EXPECT_FALSE(offered());  // nothing to list yet
    ASSERT_EQ(RunOpenAnalysis(rc), 0);
    EXPECT_TRUE(offered());
    view->Document2D()->Run.Running = 1;
    EXPECT_FALSE(offered());
    view->Document2D()->Run.Running = 0;
    EXPECT_TRUE(view->OnCommand(kCmdNumericOutput));
    EXPECT_EQ(recorder.paths, (std::vector<std::string>{dir_.File("rc.TNO")}));
    // Without the file (a run with its numeric output switched off) the
    // command is not offered: it would do nothing.
    ASSERT_EQ(std::remove(dir_.File("rc.TNO").c_str()), 0);
    EXPECT_FALSE(offered());
    InstallNumericOutputWindows(previous);
    CloseAnalysis(rc);
    EXPECT_TRUE(shown_.empty()) << shown_[0];
}

// The batch's print of the plot: a PDF beside the circuit. A file of that name
// the program did not write is kept and the print refused; one it wrote is
// replaced.
TEST_F(PlotWindow, ThePlotPrintsAsAPdfBesideTheCircuitWithoutOverwritingForeignFiles) {
    CCTDoc* rc = Load("rc.ckt", kSlowRcDeck);
    AnalysisStartMode hidden;
    hidden.hidden = true;
    ASSERT_EQ(RunAnalysis(rc, 0, hidden), 0);
    ASSERT_EQ(RunOpenAnalysis(rc), 0);
    CG2DDoc* plot = AnalysisDocumentOf(rc);
    ASSERT_EQ(plot->MainView(), nullptr);
    const std::string pdf = dir_.File("rc.tran.pdf");
    auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    };

    ASSERT_EQ(PrintAnalysisPlot(rc), 0);
    const std::string first = read(pdf);
    EXPECT_EQ(first.compare(0, 5, "%PDF-"), 0);
    // The hidden window used for the print is gone again, the document kept.
    EXPECT_EQ(plot->MainView(), nullptr);
    EXPECT_EQ(AnalysisDocumentOf(rc), plot);
    EXPECT_FALSE(std::filesystem::exists(pdf + ".part"));

    // Written by the program: replaced.
    ASSERT_EQ(PrintAnalysisPlot(rc), 0);
    EXPECT_EQ(read(pdf).compare(0, 5, "%PDF-"), 0);
    EXPECT_TRUE(shown_.empty());

    // Not written by the program: kept.
    for (const char* foreign : {"my notes", "%PDF-1.4 someone else's"}) {
        { std::ofstream(pdf, std::ios::binary) << foreign; }
        shown_.clear();
        EXPECT_EQ(PrintAnalysisPlot(rc), kResultShown);
        EXPECT_EQ(read(pdf), foreign);
        ASSERT_EQ(shown_.size(), 1u);
        EXPECT_EQ(shown_[0], kMsgPlotFileNotOurs);
    }
    CloseAnalysis(rc);
}


// Before its first run the plot prints its frame, grid and scales from the
// limits, not a blank sheet, and the window still has nothing plotted.
TEST_F(PlotWindow, APlotNotYetRunPrintsItsGrid) {
    CCTDoc* rc = Load("rc.ckt", kSlowRcDeck);
    ASSERT_EQ(RunAnalysis(rc, 0), 0);
    CG2DDoc* plot = AnalysisDocumentOf(rc);
    CG2DView* view = ViewOf(plot);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(plot->PlottedCount, 0);
    platform::Image image(640, 480, platform::MakeColor(255, 255, 255));
    {
        auto surface = platform::CreateImageSurface(image);
        CDrawContext dc(surface.get());
        platform::Rect page{0, 0, 640, 480};
        plot->fixedPageRect = &page;
        EXPECT_TRUE(view->DrawPrintout(dc));
        plot->fixedPageRect = nullptr;
    }
    int ink = 0;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) ink += image.PixelAt(x, y) != platform::MakeColor(255, 255, 255);
    EXPECT_GT(ink, 2000) << "the sheet is blank";
    EXPECT_EQ(plot->PlottedCount, 0);
    EXPECT_EQ(plot->CurveCount(), 0);
    // The run still builds and plots its curves.
    ASSERT_EQ(RunOpenAnalysis(rc), 0);
    EXPECT_GT(plot->PlottedCount, 0);
    CloseAnalysis(rc);
}

// A 1 V, 1 kHz sine over five periods.
const char* const kSineDeck =
    "Sine\nV1 A 0 SIN(0 1 1K)\nR1 A 0 1K\n.TRAN 0.01M 5M\n.PRINT TRAN V(A)\n.END\n";

// Cursor mode takes legend lines from the plot and leaving it gives them back:
// the curve is drawn where the new transform puts its points each time, not
// in the places kept from the drawing before.
TEST_F(PlotWindow, CursorModeOnAndOffKeepsTheCurveOnItsAxes) {
    CCTDoc* sine = Load("sine.ckt", kSineDeck);
    ASSERT_EQ(RunAnalysis(sine, 0), 0);
    ASSERT_EQ(RunOpenAnalysis(sine), 0);
    CG2DDoc* plot = AnalysisDocumentOf(sine);
    CG2DView* view = ViewOf(plot);
    ASSERT_NE(view, nullptr);
    ASSERT_GE(plot->CurveCount(), 1);
    const PlotCurve& out = plot->Curves[0];
    const int last = out.RunLast[0] - 1;
    const CurveSample plain = SampleCurve(view, plot, out, last);
    ASSERT_GT(plain.sampled, 20);
    EXPECT_EQ(plain.onCurve, plain.sampled);
    const int plainHeight = out.PlotRect.bottom - out.PlotRect.top;
    for (const int mode : {int(kCmdModeCursor), int(kCmdModeScale)}) {
        SCOPED_TRACE(mode == kCmdModeCursor ? "cursor mode" : "back to scale mode");
        view->SetMode(mode);
        Pump();
        const CurveSample sample = SampleCurve(view, plot, out, last);
        if (mode == kCmdModeCursor) EXPECT_LT(out.PlotRect.bottom - out.PlotRect.top, plainHeight);
        else EXPECT_EQ(out.PlotRect.bottom - out.PlotRect.top, plainHeight);
        // The two cursor lines may hide a sample each.
        EXPECT_GE(sample.onCurve, sample.sampled - 2) << sample.onCurve << " of " << sample.sampled;
    }
    CloseAnalysis(sine);
}

// A printout (the Printer Preview's sheet, a printed page) lays the plot out
// in its own rectangle: the curve shown on the screen before is drawn there
// by the page's scales, its five periods across the page's plot frame.
TEST_F(PlotWindow, APrintoutDrawsTheCurveByThePagesScales) {
    CCTDoc* sine = Load("sine.ckt", kSineDeck);
    ASSERT_EQ(RunAnalysis(sine, 0), 0);
    ASSERT_EQ(RunOpenAnalysis(sine), 0);
    CG2DDoc* plot = AnalysisDocumentOf(sine);
    CG2DView* view = ViewOf(plot);
    ASSERT_NE(view, nullptr);
    ASSERT_GE(plot->CurveCount(), 1);
    const PlotCurve& out = plot->Curves[0];
    const int last = out.RunLast[0] - 1;
    const CurveSample screen = SampleCurve(view, plot, out, last);
    ASSERT_GT(screen.sampled, 20);
    EXPECT_EQ(screen.onCurve, screen.sampled);
    const DeviceRect onScreen = out.PlotRect;
    for (const platform::Rect page : {platform::Rect{30, 20, 1130, 820}, platform::Rect{10, 10, 410, 310}}) {
        SCOPED_TRACE(::testing::Message() << "page " << page.right - page.left << "x" << page.bottom - page.top);
        platform::Image image(page.right + 20, page.bottom + 20, platform::MakeColor(255, 255, 255));
        {
            auto surface = platform::CreateImageSurface(image);
            CDrawContext dc(surface.get());
            platform::Rect area = page;
            plot->fixedPageRect = &area;
            EXPECT_TRUE(view->DrawPrintout(dc));
            plot->fixedPageRect = nullptr;
        }
        const DeviceRect r = out.PlotRect;
        EXPECT_FALSE(r == onScreen);
        EXPECT_GE(r.left, page.left);
        EXPECT_LE(r.right, page.right);
        // The run's time range spans the page's plot frame.
        EXPECT_NEAR(out.ToDevice(kAxisX, 0), r.left, 1);
        EXPECT_NEAR(out.ToDevice(kAxisX, 5e-3), r.right, 1);
        const CurveSample printed = SampleImage(image, plot, out, last);
        EXPECT_EQ(printed.onCurve, printed.sampled);
    }
    CloseAnalysis(sine);
}

// Each curve's Y scale and legend name show in the curve's own colour, the
// first default curve's blue too (the default plot text is blue as well);
// a probe plot at rest shows the names like any other plot.
TEST_F(PlotWindow, LegendsAndScalesShowInTheirCurvesColours) {
    CCTDoc* two = Load("two.ckt",
                       "Two\nV1 A 0 SIN(0 1 1K)\nR1 A B 1K\nR2 B 0 3K\n.TRAN 0.01M 5M\n.PRINT TRAN V(A) V(B)\n.END\n");
    ASSERT_EQ(RunAnalysis(two, 0), 0);
    // The default colours: blue and red curves, blue plot text.
    AnalysisKindSettings& limits = CircuitAnalysisSettings(two)->kinds[0];
    ASSERT_GE(limits.curves.size(), 2u);
    for (int i = 0; i < 2; ++i)
        limits.curves[size_t(i)]->display.lineColor = limits.curves[size_t(i)]->display.textColor = i ? 9 : 12;
    const uint8_t savedText = Prefs().analysisPlot.text.color;
    Prefs().analysisPlot.text.color = 12;
    ASSERT_EQ(RunOpenAnalysis(two), 0);
    CG2DDoc* plot = AnalysisDocumentOf(two);
    CG2DView* view = ViewOf(plot);
    ASSERT_NE(view, nullptr);
    ASSERT_GE(plot->CurveCount(), 2);
    const CDrawContext colors(nullptr);
    const std::string png = dir_.File("two.png");
    auto pixels = [&](const platform::Image& image, const platform::Color color, int left, int top, int right,
                      int bottom) {
        int n = 0;
        for (int y = std::max(top, 0); y < std::min(bottom, image.Height()); ++y)
                for (int x = std::max(left, 0); x < std::min(right, image.Width()); ++x) {
                // Text edges are blended with the background.
                const platform::Color p = image.PixelAt(x, y);
                n += std::abs(platform::RedOf(p) - platform::RedOf(color)) < 48 &&
                     std::abs(platform::GreenOf(p) - platform::GreenOf(color)) < 48 &&
                     std::abs(platform::BlueOf(p) - platform::BlueOf(color)) < 48;
            }
        return n;
    };
    for (const int probeMode : {0, 5}) {
        SCOPED_TRACE(probeMode ? "probe plot at rest" : "plot");
        plot->ProbeMode = probeMode;
        platform::Image image;
        ASSERT_TRUE(view->SaveImage(png));
        ASSERT_TRUE(image.Load(png));
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(::testing::Message() << "curve " << i);
            const PlotCurve& c = plot->Curves[size_t(i)];
            const platform::Color ink = colors.GetColorValue(c.Style.lineColor);
            const int L = plot->Layout.LineHeight;
            ASSERT_GT(L, 0);
            // The Y scale numbers left of the plot.
            if (c.DrawsYScale) {
                EXPECT_GT(pixels(image, ink, 0, c.PlotRect.top - L, c.PlotRect.left, c.PlotRect.bottom + L), 20);
            }
            // The legend name under the plot.
            EXPECT_GT(pixels(image, ink, c.LegendX, c.LegendY, c.LegendX + c.AxisTitleWidth[kAxisY], c.LegendY + L), 5);
        }
    }
    plot->ProbeMode = 0;
    Prefs().analysisPlot.text.color = savedText;
    CloseAnalysis(two);
}

// The thumbnail: the command opens it at the top right of the work area with
// the plot's curve drawn from the plot's data; a drag of its marked rectangle
// pans the plot with the span kept, a rectangle drawn elsewhere zooms it; the
// command closes it and reopening puts it where it was; closing the plot
// closes it.
TEST_F(PlotWindow, ThumbnailShowsThePlotPansAndZoomsItAndClosesWithIt) {
    CCTDoc* rc = Load("rc.ckt", kSlowRcDeck);
    ASSERT_EQ(RunAnalysis(rc, 0), 0);
    CG2DDoc* plot = AnalysisDocumentOf(rc);
    CG2DView* view = ViewOf(plot);
    ASSERT_NE(view, nullptr);
    CircuitAnalysisSettings(rc)->kinds[0].curves[0]->display.lineColor = 12;
    ASSERT_EQ(RunOpenAnalysis(rc), 0);
    ASSERT_GE(plot->CurveCount(), 1);
    auto commandState = [&](bool* checked) {
        platform::CommandState state(kCmdThumbnail, true);
        EXPECT_TRUE(view->OnUpdateCommand(state));
        *checked = state.Checked();
        return state.Enabled();
    };
    bool checked = true;
    EXPECT_TRUE(commandState(&checked));
    EXPECT_FALSE(checked);

    ASSERT_TRUE(view->OnCommand(kCmdThumbnail));
    CThumbPlotDlg* thumb = ThumbnailWindow();
    ASSERT_NE(thumb, nullptr);
    ASSERT_NE(thumb->View(), nullptr);
    EXPECT_TRUE(commandState(&checked));
    EXPECT_TRUE(checked);
    EXPECT_TRUE(thumb->IsVisible());
    const platform::Rect workArea = app_->Metrics().workArea;
    EXPECT_EQ(thumb->WindowRect().right, workArea.right);
    Pump();

    // The overview's picture: the curve where the copies' transforms put the plot's points.
    CThumbView* thumbView = thumb->View();
    const std::string png = dir_.File("thumb.png");
    ASSERT_TRUE(thumbView->SaveImage(png));
    EXPECT_GT(thumbView->ThumbPaints, 0);
    platform::Image image;
    ASSERT_TRUE(image.Load(png));
    ASSERT_EQ(thumb->Document().Source(), plot);
    ASSERT_GE(thumb->Document().CurveCount(), 1);
    const PlotCurve& out = plot->Curves[0];
    const PlotCurve& copy = thumb->Document().Curves[0];
    const platform::Color curve = CDrawContext(nullptr).GetColorValue(12);
    auto near = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (image.PixelAt(x + dx, y + dy) == curve) return true;
        return false;
    };
    // The marked rectangle is drawn over the curve: points on its sides are not looked at.
    const platform::Rect marked = thumb->Document().GetSourceViewRect(thumbView->ClientRect());
    auto onMarkedSide = [&](int x, int y) {
        return std::abs(x - marked.left) <= 2 || std::abs(x - marked.right) <= 2 || std::abs(y - marked.top) <= 2 ||
               std::abs(y - marked.bottom) <= 2;
    };
    int onCurve = 0, sampled = 0;
    for (int i = out.RunFirst[0] + 1; i < out.RunLast[0]; i += 3) {
        const double t = plot->GetValue(out.DataColumn[kSlotX], i), v = plot->GetValue(out.DataColumn[kSlotY], i);
        const int x = copy.ToDevice(kAxisX, t), y = copy.ToDevice(kAxisY, v);
        if (onMarkedSide(x, y)) continue;
        ++sampled;
        onCurve += near(x, y);
    }
    EXPECT_GT(sampled, 5);
    EXPECT_EQ(onCurve, sampled);

    // A drag on the marked rectangle moves the plot's X range, its width kept.
    const double low = out.RangeLow[kAxisX], span = out.RangeHigh[kAxisX] - low;
    const platform::Point from{(marked.left + marked.right) / 2, (marked.top + marked.bottom) / 2};
    app_->PostMouse(thumbView, platform::MouseEventKind::Down, platform::MouseButton::Left, from,
                    platform::MouseLeft);
    app_->PostMouse(thumbView, platform::MouseEventKind::Up, platform::MouseButton::Left,
                    platform::Point{from.x + 20, from.y}, 0);
    Pump();
    EXPECT_GT(out.RangeLow[kAxisX], low);
    EXPECT_NEAR(out.RangeHigh[kAxisX] - out.RangeLow[kAxisX], span, span * 1e-9);
    // A rectangle drawn outside the marked one zooms the plot to it.
    thumbView->SaveImage(png);
    const platform::Rect now = thumb->Document().GetSourceViewRect(thumbView->ClientRect());
    const platform::Point corner{std::min(now.left, now.right) - 15, 30}, opposite{corner.x + 10, 40};
    const double zoomLow = copy.FromDevice(kAxisX, corner.x), zoomHigh = copy.FromDevice(kAxisX, opposite.x);
    app_->PostMouse(thumbView, platform::MouseEventKind::Down, platform::MouseButton::Left, corner,
                    platform::MouseLeft);
    app_->PostMouse(thumbView, platform::MouseEventKind::Up, platform::MouseButton::Left, opposite, 0);
    Pump();
    EXPECT_NEAR(out.RangeLow[kAxisX], zoomLow, std::abs(zoomHigh - zoomLow) * 1e-9);
    EXPECT_NEAR(out.RangeHigh[kAxisX], zoomHigh, std::abs(zoomHigh - zoomLow) * 1e-9);

    // The command closes it, leaving the plot's data; it reopens where it was.
    const platform::Rect placed{workArea.left + 40, workArea.top + 50, workArea.left + 340, workArea.top + 250};
    thumb->Move(placed);
    const platform::Rect where = thumb->WindowRect();
    ASSERT_TRUE(view->OnCommand(kCmdThumbnail));
    Pump();
    EXPECT_EQ(ThumbnailWindow(), nullptr);
    EXPECT_TRUE(commandState(&checked));
    EXPECT_FALSE(checked);
    EXPECT_EQ(plot->Curves[0].RunLast[0], out.RunLast[0]);
    EXPECT_GT(plot->GetValue(out.DataColumn[kSlotY], out.RunLast[0]), 0.9);
    EXPECT_EQ(plot->ThumbnailRect[0], where);
    ASSERT_TRUE(view->OnCommand(kCmdThumbnail));
    ASSERT_NE(ThumbnailWindow(), nullptr);
    EXPECT_EQ(ThumbnailWindow()->WindowRect(), where);

    // Closing the plot takes the thumbnail with it.
    ASSERT_TRUE(view->frame->Close());
    Pump();
    EXPECT_EQ(ThumbnailWindow(), nullptr);
    EXPECT_TRUE(shown_.empty()) << shown_[0];
}

}  // namespace

namespace {

// Bring to Front and Send to Back in a plot window after a run: the selected
// objects move together, keeping their order, and Undo puts them back.
TEST_F(PlotWindow, BringToFrontAndSendToBackReorderTheSelectedObjects) {
    CCTDoc* rc = Load("order.ckt", kSlowRcDeck);
    ASSERT_EQ(RunAnalysis(rc, 0), 0);
    ASSERT_EQ(RunOpenAnalysis(rc), 0);
    CG2DDoc* plot = AnalysisDocumentOf(rc);
    CG2DView* view = ViewOf(plot);
    ASSERT_NE(view, nullptr);
    plot->Objects.clear();
    PlotObject* a = plot->NewGraphicObject();
    PlotObject* b = plot->NewGraphicObject();
    PlotObject* c = plot->NewGraphicObject();
    ASSERT_TRUE(a && b && c);
    auto order = [&] {
        std::vector<const PlotObject*> out;
        for (const auto& o : plot->Objects) out.push_back(o.get());
        return out;
    };
    auto enabled = [&](int id) {
        platform::CommandState state(id, true);
        EXPECT_TRUE(view->OnUpdateCommand(state));
        return state.Enabled();
    };
    EXPECT_FALSE(enabled(viewcmd::BringToFront));  // nothing selected
    a->style.spare |= kPlotObjectSelected;
    b->style.spare |= kPlotObjectSelected;
    EXPECT_TRUE(enabled(viewcmd::BringToFront));
    EXPECT_TRUE(enabled(viewcmd::SendToBack));
    EXPECT_TRUE(view->OnCommand(viewcmd::BringToFront));
    EXPECT_EQ(order(), (std::vector<const PlotObject*>{c, a, b}));
    EXPECT_EQ(UndoMenuText(plot, false, nullptr).rfind("&Undo To Front", 0), 0u);
    UndoRedo(plot, 1);
    EXPECT_EQ(order(), (std::vector<const PlotObject*>{a, b, c}));
    UndoRedo(plot, 0);
    EXPECT_EQ(order(), (std::vector<const PlotObject*>{c, a, b}));

    a->style.spare &= static_cast<uint8_t>(~kPlotObjectSelected);
    EXPECT_TRUE(view->OnCommand(viewcmd::SendToBack));
    EXPECT_EQ(order(), (std::vector<const PlotObject*>{b, c, a}));
    EXPECT_EQ(UndoMenuText(plot, false, nullptr).rfind("&Undo To Back", 0), 0u);
    UndoRedo(plot, 1);
    EXPECT_EQ(order(), (std::vector<const PlotObject*>{c, a, b}));
    CloseAnalysis(rc);
}

// The plot windows' bar goes with the circuit: untouched, the file holds no
// choices; moved to the left (by a double-click on the bar) with a button
// hidden (on the Tool Bar page), the Tools section after the plot section
// holds them and nothing else of the file changes; a circuit that reads that
// file opens its plot window with the same bar.
TEST_F(PlotWindow, TheBarChoicesGoWithTheCircuitFile) {
    const char* const deck = "RC\nV1 IN 0 1\nR1 IN OUT 1K\nC1 OUT 0 1U\n.TRAN 0.1M 1M\n.END\n";
    CG2DDoc* plot = nullptr;
    CG2DView* view = RunTransientInWindow("bar.ckt", deck, &plot);
    ASSERT_TRUE(view && view->frame);
    AnalysisSettings* settings = CircuitAnalysisSettings(plot->Circuit());
    ASSERT_NE(settings, nullptr);
    const auto write = [&](const char* name, std::string* read) {
        return SaveAndReadBack(
            name, [&](AnalysisSettings& into) { into.plotToolLines = settings->plotToolLines; },
            [&](AnalysisSettings& back) {
                if (read) *read = back.plotToolLines;
            });
    };
    const std::string untouched = write("untouched.cir", nullptr);
    EXPECT_EQ(untouched.find("[Tools]"), std::string::npos) << untouched;

    CMDIFrame* frame = view->frame;
    ASSERT_TRUE(frame->LocalToolBarOnTop());
    const std::vector<ButtonEntry> before = plot->localToolBar.buttons;
    const platform::Rect bar = frame->LocalToolBarRect();
    frame->UserDoubleClickLocalToolBar(platform::Point{bar.right - 2, bar.bottom - 2});
    ASSERT_EQ(plot->localToolBar.top, 0);
    EXPECT_EQ(settings->plotToolLines.rfind("Pos=Left\n", 0), 0u) << settings->plotToolLines;
    const int32_t hidden = MoveBarLeftAndHideAButton(*plot);
    ASSERT_NE(hidden, 0);
    ASSERT_TRUE(BarIsLeftWithout(*plot, hidden, before));
    const std::string name = CommandButtonRowAt(FindCommandButtonRow(hidden)).name;
    EXPECT_NE(settings->plotToolLines.find("\n" + name + "=No"), std::string::npos) << settings->plotToolLines;

    std::string read;
    std::string text = write("moved.cir", &read);
    EXPECT_EQ(read, settings->plotToolLines);
    const size_t at = text.find("[Tools]\r\nPos=Left\r\n");
    ASSERT_NE(at, std::string::npos) << text;
    const size_t end = text.find("\r\n[", at);
    ASSERT_NE(end, std::string::npos);
    EXPECT_NE(text.substr(at, end - at).find("\r\n" + name + "=No"), std::string::npos) << text;
    text.erase(at, end + 2 - at);
    EXPECT_EQ(text, untouched);

    CloseAnalysis(plot->Circuit());
    Pump();
    CCTDoc* again = Load("again.ckt", deck);
    EnsureAnalysisSettings(again)->plotToolLines = read;
    ASSERT_EQ(RunAnalysis(again, 0), 0);
    CG2DDoc* reopened = AnalysisDocumentOf(again);
    ASSERT_NE(reopened, plot);
    CG2DView* shown = ViewOf(reopened);
    ASSERT_TRUE(shown && shown->frame);
    EXPECT_TRUE(BarIsLeftWithout(*reopened, hidden, before));
    EXPECT_FALSE(shown->frame->LocalToolBarOnTop());
    EXPECT_TRUE(shown->frame->LocalToolButtonRect(hidden).IsEmpty());
    // Opened as it was read, the bar leaves the record as it is.
    EXPECT_EQ(EnsureAnalysisSettings(again)->plotToolLines, read);
    CloseAnalysis(again);
}

// Two overlapping filled rectangles over the plot after a run, A drawn first
// and B over it: Bring to Front on A shows A in the overlap on screen, Undo
// shows B again; Send to Back on B shows A.
TEST_F(PlotWindow, TheFrontRectangleShowsInTheOverlap) {
    CG2DDoc* plot = nullptr;
    CG2DView* view = RunTransientInWindow("overlap.ckt", kSlowRcDeck, &plot);
    ASSERT_NE(view, nullptr);
    CCTDoc* rc = plot->Circuit();
    plot->Objects.clear();
    PlotObject* a = twtest::AddFilledSquare(*plot, 2000, 6000, 12);
    PlotObject* b = twtest::AddFilledSquare(*plot, 4000, 8000, 9);
    ASSERT_TRUE(a && b);
    PlotObjectFrame frame;
    view->GetDrawArea(nullptr, &frame.DrawArea);
    const platform::Point mid = PlotPointToScreen(plot->Curves, frame, -1, 5000, 5000);
    const platform::Color red = CDrawContext(nullptr).GetColorValue(12);
    const platform::Color blue = CDrawContext(nullptr).GetColorValue(9);
    ASSERT_NE(red, blue);
    // What the window shows in the middle of the overlap, drawn with nothing
    // selected (a selected figure takes the select colour).
    const auto overlap = [&] {
        const platform::Image shown = twtest::DrawnUnselected(*plot, [&] {
            view->Invalidate();
            Pump();
            return view->GrabClient(view->ClientRect());
        });
        EXPECT_FALSE(shown.IsNull());
        return shown.IsNull() ? platform::Color{} : shown.PixelAt(mid.x, mid.y);
    };
    ASSERT_EQ(overlap(), blue) << "B, drawn last, covers A";
    a->style.spare |= kPlotObjectSelected;
    EXPECT_TRUE(view->OnCommand(viewcmd::BringToFront));
    EXPECT_EQ(overlap(), red) << "A in front";
    EXPECT_EQ(UndoMenuText(plot, false, nullptr).rfind("&Undo To Front", 0), 0u);
    UndoRedo(plot, 1);
    EXPECT_EQ(overlap(), blue) << "Undo: B in front again";

    a->style.spare &= static_cast<uint8_t>(~kPlotObjectSelected);
    b->style.spare |= kPlotObjectSelected;
    EXPECT_TRUE(view->OnCommand(viewcmd::SendToBack));
    EXPECT_EQ(overlap(), red) << "B behind A";
    UndoRedo(plot, 1);
    EXPECT_EQ(overlap(), blue);
    CloseAnalysis(rc);
}

// The plot's mode commands on its own update handler: before the first run
// (graphic objects, no plot) only Select can be chosen, menu or key alike;
// after the run the drawing modes, Scale and Cursor of its bar come back.
TEST_F(PlotWindow, BeforeItsFirstRunAPlotOffersOnlySelect) {
    CCTDoc* rc = Load("modes.ckt", kSlowRcDeck);
    ASSERT_EQ(RunAnalysis(rc, 0), 0);
    CG2DDoc* plot = AnalysisDocumentOf(rc);
    CG2DView* view = ViewOf(plot);
    ASSERT_NE(view, nullptr);
    ASSERT_FALSE(plot->HasData());
    const auto enabled = [&](int id, bool fromMenu) {
        platform::CommandState state(id, fromMenu);
        return view->OnUpdateCommand(state) && state.Enabled();
    };
    for (const bool fromMenu : {false, true})
        for (int id = viewcmd::ModeSelect; id <= viewcmd::ModeLast; ++id)
            EXPECT_EQ(enabled(id, fromMenu), id == viewcmd::ModeSelect) << id << (fromMenu ? " (menu)" : "");
    ASSERT_EQ(RunOpenAnalysis(rc), 0);
    ASSERT_TRUE(plot->HasData());
    for (const int id : {17570, static_cast<int>(kCmdModeScale), static_cast<int>(kCmdModeCursor)}) {
        ASSERT_TRUE(plot->localToolBar.HasCommand(id)) << id;
        EXPECT_TRUE(enabled(id, true)) << id;
    }
    CloseAnalysis(rc);
}

}  // namespace
