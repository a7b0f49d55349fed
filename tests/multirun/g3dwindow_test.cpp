// The 3D window over a stepped RC transient: Add opens it at the default
// angle, keys turn and switch the view, a right drag turns it on a reduced
// grid, the circuit keeps it when it closes and Show opens it again as it
// was.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <string>

#include "analysis/ui/limitsdlg.h"
#include "document/cfanalysis.h"
#include "multirun/perfexpr.h"
#include "multirun/series.h"
#include "multirun/ui/g3dsheet.h"
#include "multirun/ui/g3dwindow.h"
#include "platform/command.h"
#include "platform/keys.h"
#include "platform/dialog.h"
#include "plots/curvefunctions.h"
#include "plots/dependentwindows.h"
#include "plots/g2ddoc.h"
#include "plots/plotrunstate.h"
#include "multirun/ui/g3ddraw.h"
#include "shell/drawcontext.h"
#include "shell/ui/fontpage.h"
#include "shell/ui/fonts.h"
#include "shell/ui/smalldlgs.h"
#include "tests/shell/testfontcatalog.h"
#include "tests/multirun/recordingsurface.h"
#include "tests/plots/runfixture.h"

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's own count (its allocator replaces malloc's).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// Bytes the program holds on the heap now.
size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

const char* const kSteppedRc =
    "rc step\nV1 IN 0 PULSE(0 1 0 1N 1N 1 2)\nR1 IN OUT 1K\nC1 OUT 0 1U\n"
    ".TRAN 10U 5M 0 10U\n.STEP R1 LIST 1K 2K 3K\n.PRINT TRAN V(OUT)\n.END\n";

class ThreeDWindow : public twtest::AnalysisRunTest {
protected:
    ThreeDWindow() : AnalysisRunTest("tw_g3d_window", Frame::Main) {}
    void SetUp() override {
        AnalysisRunTest::SetUp();
        InstallMultirunSeries();
        Install3DWindows();
        InstallPerformanceExpressions(&performance_);
    }
    void TearDown() override {
        InstallPlotBinding(nullptr);
        InstallPerformance(nullptr);
        InstallCurveFunctions(nullptr);
        InstallDependentWindowKind(DependentWindowKind::ThreeD, nullptr);
        InstallDependentPlotWindows(nullptr);
        InstallCaseSeriesMaker(nullptr);
        InstallPlotRunStates(nullptr);
        AnalysisRunTest::TearDown();
    }
    static bool Enabled(int id) {
        platform::CommandState state(id);
        ThreeDWindowCommands().OnUpdateCommand(state);
        return state.Enabled();
    }
    CG3DDoc* Open(CG2DDoc** plotOut, const char* deck = kSteppedRc) {
        CCTDoc* doc = Load("rc.ckt", deck);
        EXPECT_EQ(RunAnalysis(doc, 0), 0);
        EXPECT_EQ(RunOpenAnalysis(doc), 0) << FirstShown();
        circuit_ = doc;
        CG2DDoc* plot = AnalysisDocumentOf(doc);
        *plotOut = plot;
        if (!plot) return nullptr;
        CG3DDoc* window = nullptr;
        EXPECT_EQ(Add3DWindow(*plot, 0, &window), 0) << FirstShown();
        return window;
    }
    static CG3DView* View(CG3DDoc* doc) { return dynamic_cast<CG3DView*>(doc->MainView()); }
    PerformanceExpressions performance_;
    CCTDoc* circuit_ = nullptr;
};

TEST_F(ThreeDWindow, AddedAtTheDefaultAngleAndKeptByTheCircuit) {
    CG2DDoc* plot = nullptr;
    CG3DDoc* window = Open(&plot);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Rotation[0], 30);
    EXPECT_EQ(window->Rotation[1], 30);
    EXPECT_EQ(window->WaveformExpression, "V(OUT)");
    EXPECT_EQ(window->Source.ZVariable, kVarStepBase);
    EXPECT_EQ(window->DataReady, 1);
    ASSERT_EQ(window->GridZ.size(), 41u);
    EXPECT_EQ(std::string(window->PathName()).rfind("Graph3D: V(OUT) vs T vs R1", 0), 0u) << window->PathName();
    EXPECT_TRUE(Enabled(kCmdShow3DFirst));
    EXPECT_FALSE(Enabled(kCmdShow3DFirst + 1));
    EXPECT_TRUE(Enabled(kCmdDelete3D));

    // Turned, closed, and shown again from the list: as it was.
    CG3DView* view = View(window);
    ASSERT_NE(view, nullptr);
    view->OnCommand(multirun::kCmdG3DTurnFirst + 1);  // W
    window->OnCloseDocument();
    Pump();
    EXPECT_TRUE(ThreeDWindowsOf(*plot).empty());
    ThreeDWindowCommands().OnCommand(kCmdShow3DFirst);
    const std::vector<CG3DDoc*> open = ThreeDWindowsOf(*plot);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0]->Rotation[1], 40);
    EXPECT_EQ(open[0]->DataReady, 1);

    // Ten windows of the kind are the most.
    EXPECT_TRUE(Enabled(kCmdAdd3D));
    for (int i = 1; i < kMax3DWindows; ++i) ASSERT_EQ(Add3DWindow(*plot, 0), 0);
    EXPECT_FALSE(Enabled(kCmdAdd3D));
    // The user chooses every window in the list.
    platform::ScopedModalAnswerer everyWindow([](platform::ModalRequest& request) {
        dynamic_cast<CListSelectDlg&>(request).OnCommand(kCmdListSelectAll);
        return platform::dlgid::Ok;
    });
    ThreeDWindowCommands().OnCommand(kCmdDelete3D);
    Pump();
    EXPECT_TRUE(ThreeDWindowsOf(*plot).empty());
    EXPECT_FALSE(Enabled(kCmdDelete3D));
}

// A 3D window's bar goes with the circuit: untouched, its record keeps no
// choices; moved to the left with a button hidden on its Tool Bar page, the
// record and the file's Tools section hold them, and the window shown again
// from the record read back has the same bar.
TEST_F(ThreeDWindow, TheBarChoicesGoWithTheCircuitFile) {
    CG2DDoc* plot = nullptr;
    CG3DDoc* window = Open(&plot);
    ASSERT_NE(window, nullptr);
    auto& windows = Limits(circuit_, 0).windows;
    const auto record = [&]() -> AnalysisWindow* {
        for (const auto& w : windows)
            if (w && w->type == kWindow3D) return w.get();
        return nullptr;
    };
    ASSERT_TRUE(record());
    EXPECT_EQ(record()->toolLines, "");

    const std::vector<ButtonEntry> before = window->localToolBar.buttons;
    const int32_t hidden = MoveBarLeftAndHideAButton(*window);
    ASSERT_NE(hidden, 0);
    ASSERT_TRUE(BarIsLeftWithout(*window, hidden, before));
    const std::string lines = record()->toolLines;
    EXPECT_EQ(lines.rfind("Pos=Left\n", 0), 0u) << lines;

    const std::string text = SaveAndReadBack(
        "bar.cir",
        [&](AnalysisSettings& into) {
            for (auto& w : windows)
                if (w && w->type == kWindow3D) into.kinds[0].windows.push_back(std::move(w));
            std::erase(windows, nullptr);
        },
        [&](AnalysisSettings& back) {
            for (auto& w : back.kinds[0].windows)
                if (w && w->type == kWindow3D) windows.push_back(std::move(w));
        });
    ASSERT_TRUE(record()) << text;
    EXPECT_EQ(record()->toolLines, lines) << text;
    EXPECT_NE(text.find("[Tools]\r\nPos=Left\r\n"), std::string::npos) << text;

    window->OnCloseDocument();
    Pump();
    ASSERT_TRUE(ThreeDWindowsOf(*plot).empty());
    ThreeDWindowCommands().OnCommand(kCmdShow3DFirst);
    const std::vector<CG3DDoc*> open = ThreeDWindowsOf(*plot);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_TRUE(BarIsLeftWithout(*open[0], hidden, before));
    ASSERT_TRUE(open[0]->MainView() && open[0]->MainView()->frame);
    EXPECT_FALSE(open[0]->MainView()->frame->LocalToolBarOnTop());
    EXPECT_TRUE(open[0]->MainView()->frame->LocalToolButtonRect(hidden).IsEmpty());
    EXPECT_EQ(record()->toolLines, lines);
}

TEST_F(ThreeDWindow, KeysTurnAndSwitchTheView) {
    CG2DDoc* plot = nullptr;
    CG3DDoc* window = Open(&plot);
    ASSERT_NE(window, nullptr);
    CG3DView* view = View(window);
    ASSERT_NE(view, nullptr);
    using platform::key::Letter;
    struct Step {
        int key;
        unsigned modifiers;
        double before[2];
        double after[2];
        int contourAfter;
        bool repaints;
    };
    const Step steps[] = {
        {Letter('Q'), 0, {355, 0}, {5, 0}, 0, true},
        {Letter('A'), 0, {0, 0}, {350, 0}, 0, true},
        {Letter('A'), 0, {370, 0}, {360, 0}, 0, true},  // 360 stays 360
        {Letter('X'), 0, {10, 10}, {0, 90}, 0, true},
        {Letter('X'), 0, {0, 90}, {0, 90}, 0, false},   // pressed again: nothing to repaint
        {Letter('Y'), 0, {0, 0}, {90, 0}, 0, true},
        {Letter('Z'), 0, {5, 5}, {0, 0}, 0, true},
        {Letter('C'), 0, {5, 5}, {5, 5}, 1, true},
        {Letter('Z'), 0, {0, 0}, {0, 0}, 0, true},      // leaves the contour view
        {platform::key::Home, platform::ModCtrl, {100, 200}, {30, 30}, 0, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.key);
        window->Rotation[0] = s.before[0];
        window->Rotation[1] = s.before[1];
        const int repaints = view->Repaints;
        view->OnKeyDown(s.key, false, s.modifiers);
        EXPECT_EQ(window->Rotation[0], s.after[0]);
        EXPECT_EQ(window->Rotation[1], s.after[1]);
        EXPECT_EQ(window->Contour, s.contourAfter);
        EXPECT_EQ(view->Repaints - repaints, s.repaints ? 1 : 0);
    }
    // The two minor grids exclude each other.
    view->OnCommand(multirun::kCmdG3DMinorLog25);
    EXPECT_EQ(window->MinorLog25, 1);
    EXPECT_EQ(window->ViewOptions[0] & kViewMinorLogGrids, 0);
    view->OnCommand(multirun::kCmdG3DMinorLog);
    EXPECT_NE(window->ViewOptions[0] & kViewMinorLogGrids, 0);
    EXPECT_EQ(window->MinorLog25, 0);
}

TEST_F(ThreeDWindow, RightDragTurnsOnAReducedGrid) {
    CG2DDoc* plot = nullptr;
    CG3DDoc* window = Open(&plot);
    ASSERT_NE(window, nullptr);
    CG3DView* view = View(window);
    ASSERT_NE(view, nullptr);
    window->PatchesX = 150;
    window->PatchesZ = 80;
    ASSERT_EQ(window->PrepareData(), 0);
    ASSERT_EQ(window->GridX.size(), 151u);
    window->Rotation[0] = window->Rotation[1] = 30;
    view->OnMouseDown(platform::MouseButton::Right, {100, 100}, platform::MouseRight);
    EXPECT_EQ(window->GridX.size(), 101u);
    EXPECT_EQ(window->GridZ.size(), 81u);
    view->OnMouseMove({100, 110}, platform::MouseRight);
    EXPECT_EQ(window->Rotation[0], 40);
    view->OnMouseMove({95, 110}, platform::MouseRight);
    EXPECT_EQ(window->Rotation[1], 35);
    view->OnMouseUp(platform::MouseButton::Right, {95, 110}, 0);
    EXPECT_EQ(window->PatchesX, 150);
    EXPECT_EQ(window->GridX.size(), 151u);
    // Without a drag a move turns nothing.
    view->OnMouseMove({0, 0}, platform::MouseRight);
    EXPECT_EQ(window->Rotation[0], 40);
    // In Cursor mode a plain right click does not turn; Shift does.
    window->modeCommand = multirun::kG3DCursorMode;
    view->OnMouseDown(platform::MouseButton::Right, {10, 10}, platform::MouseRight);
    EXPECT_FALSE(view->Drag.Active());
    view->OnMouseUp(platform::MouseButton::Right, {10, 10}, 0);
    view->OnMouseDown(platform::MouseButton::Right, {10, 10}, platform::MouseRight | platform::MouseShift);
    EXPECT_TRUE(view->Drag.Active());
    view->OnMouseUp(platform::MouseButton::Right, {10, 10}, 0);
}

// A long rotate drag over a 100 x 100 surface, ten seconds of mouse moves
// at sixty a second, each turning the surface, the picture painted after
// every tenth: the heap ends where it stood after the first moves, and the
// release leaves the grid it began with.
TEST_F(ThreeDWindow, LongRotateDragHoldsNoMoreMemoryPerMove) {
    CG2DDoc* plot = nullptr;
    CG3DDoc* window = Open(&plot);
    ASSERT_NE(window, nullptr);
    window->PatchesX = window->PatchesZ = 100;
    ASSERT_EQ(window->PrepareData(), 0);
    ASSERT_EQ(window->GridX.size(), 101u);
    platform::Image image(320, 240);
    auto surface = platform::CreateImageSurface(image);
    CDrawContext dc(surface.get());
    const platform::Rect area{0, 0, 320, 240};
    G3DRotationDrag drag;
    platform::Point at;
    ASSERT_TRUE(drag.Begin(*window, {160, 120}));
    int moves = 0;
    // Moves that wander over the window and back, as a hand does.
    const auto move = [&](int count) {
        for (int i = 0; i < count; ++i, ++moves) {
            at = {160 + (moves % 90) - 45, 120 + ((moves / 3) % 60) - 30};
            EXPECT_TRUE(drag.Move(*window, at));
            if (moves % 10 == 0) multirun::G3DPlotter(*window, dc, area).DrawPlot();
        }
    };
    move(60);
    const size_t settled = HeapInUse();
    move(540);
    const size_t after = HeapInUse();
    EXPECT_LT(after, settled + 64 * 1024) << "the heap grew by " << (after - settled) << " bytes over 540 moves";
    EXPECT_EQ(moves, 600);
    drag.End(*window);
    EXPECT_FALSE(drag.Active());
    EXPECT_EQ(window->GridX.size(), 101u);
    EXPECT_EQ(window->DataReady, 1);
}

// Edit > Change > Font...: the texts of the window take the font, the
// circuit keeps it with the window, and Cancel changes nothing.
TEST_F(ThreeDWindow, FontCommandSetsTheTextFontTheCircuitKeeps) {
    CG2DDoc* plot = nullptr;
    CG3DDoc* window = Open(&plot);
    ASSERT_NE(window, nullptr);
    CG3DView* view = View(window);
    ASSERT_NE(view, nullptr);
    platform::CommandState state(multirun::kCmdG3DFont);
    EXPECT_TRUE(view->OnUpdateCommand(state));
    EXPECT_TRUE(state.Enabled());
    ASSERT_EQ(window->TextFont.style & kFontBold, 0);
    twtest::TestCatalog catalog;
    platform::FontCatalog* previous = shell::InstallFontCatalog(&catalog);
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        circuit_->SetModifiedFlag(false);
        const int repaints = view->Repaints;
        platform::ScopedModalAnswerer answer([ok](platform::ModalRequest& request) {
            auto* sheet = dynamic_cast<shell::CFontProp*>(&request);
            if (!sheet) return platform::dlgid::Cancel;
            shell::CFontPage& page = *sheet->FontPage();
            page.UserSetText(shell::fontpage::kFace, "Courier New");
            page.NotifyParent(shell::fontpage::kFace, platform::Notify::FocusOut);
            page.UserSelect(shell::fontpage::kStyle, page.FindItem(shell::fontpage::kStyle, "Bold"));
            return ok ? platform::dlgid::Ok : platform::dlgid::Cancel;
        });
        EXPECT_TRUE(view->OnCommand(multirun::kCmdG3DFont));
        EXPECT_EQ((window->TextFont.style & kFontBold) != 0, ok);
        EXPECT_EQ(view->Repaints > repaints, ok);
        EXPECT_EQ(circuit_->IsModified(), ok);
    }
    shell::InstallFontCatalog(previous);
    // Closed and shown again: the window's texts keep the font.
    window->OnCloseDocument();
    Pump();
    ThreeDWindowCommands().OnCommand(kCmdShow3DFirst);
    const std::vector<CG3DDoc*> open = ThreeDWindowsOf(*plot);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_NE(open[0]->TextFont.style & kFontBold, 0);
}

// The contour view of smaller and smaller windows, where the scale numbers
// and the labels of the levels crowd together: no scale number is written
// over another, nor a level's label over another's (those that would be are
// left out), each level is labelled at most once, and the Z scale keeps its
// first number.
TEST_F(ThreeDWindow, ContourViewNumbersAndLabelsDoNotOverlap) {
    CG2DDoc* plot = nullptr;
    CG3DDoc* window = Open(&plot);
    ASSERT_NE(window, nullptr);
    window->Contour = 1;
    window->Isolines = 1;
    // A face of its own, so that the faces earlier tests looked up do not decide the sizes.
    window->TextFont.face = static_cast<uint16_t>(FindOrAddFontFace("DejaVu Sans"));
    window->TextFont.height = -11;
    struct Size {
        int width, height;
        size_t zNumbers;  // of the six, 1.000K .. 3.000K
        size_t levels;    // of the five
    };
    for (const Size size : {Size{800, 600, 6, 3}, Size{300, 220, 6, 2}, Size{200, 150, 1, 0}}) {
        SCOPED_TRACE(size.width);
        twtest::RecordingSurface s(size.width, size.height);
        CDrawContext dc(&s);
        multirun::G3DPlotter(*window, dc, platform::Rect{0, 0, size.width, size.height}).DrawPlot();
        struct Label {
            std::string text;
            platform::Rect box;
        };
        std::vector<Label> written;
        std::vector<std::string> levels;
        size_t zNumbers = 0;
        for (const twtest::RecordingSurface::Text& t : s.texts) {
            char* end = nullptr;
            std::strtod(t.text.c_str(), &end);
            // Numbers, with or without a scale factor; the title and axis names are not.
            if (end == t.text.c_str() || std::strlen(end) > 1) continue;
            // The text's extent turned about its first corner by the escapement.
            const double a = t.escapement / 10.0 * 3.14159265358979323846 / 180;
            const double ux = std::cos(a), uy = -std::sin(a), dx = -uy, dy = ux;
            platform::Rect box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
            for (int i = 0; i < 4; ++i) {
                const double along = (i & 1) ? t.extent.cx : 0, down = (i & 2) ? t.extent.cy : 0;
                const int x = t.at.x + static_cast<int>(std::lround(ux * along + dx * down));
                const int y = t.at.y + static_cast<int>(std::lround(uy * along + dy * down));
                box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
            }
            // Level labels are the levels as "%6.6g", so padded with blanks.
            for (const Label& w : written) {
                if ((w.text[0] == ' ') != (t.text[0] == ' ')) continue;
                EXPECT_FALSE(box.left < w.box.right && w.box.left < box.right && box.top < w.box.bottom &&
                             w.box.top < box.bottom)
                    << "\"" << t.text << "\" is written over \"" << w.text << "\"";
            }
            written.push_back({t.text, box});
            if (t.text[0] == ' ') {
                EXPECT_EQ(std::count(levels.begin(), levels.end(), t.text), 0) << t.text;
                levels.push_back(t.text);
            }
            if (t.text.back() == 'K') ++zNumbers;
        }
        EXPECT_GE(levels.size(), size.levels);
        EXPECT_GE(zNumbers, size.zNumbers);
        EXPECT_TRUE(std::any_of(written.begin(), written.end(), [](const Label& l) { return l.text == "1.000K"; }));
    }
}

TEST_F(ThreeDWindow, CursorsPlacedByClickAndTabled) {
    CG2DDoc* plot = nullptr;
    CG3DDoc* window = Open(&plot);
    ASSERT_NE(window, nullptr);
    CG3DView* view = View(window);
    ASSERT_NE(view, nullptr);
    view->OnCommand(multirun::kG3DCursorMode);
    ASSERT_TRUE(window->InCursorMode());
    const auto draw = [&] {
        auto s = std::make_unique<twtest::RecordingSurface>(800, 600);
        CDrawContext dc(s.get());
        multirun::G3DPlotter(*window, dc, platform::Rect{0, 0, 800, 600}).DrawPlot();
        return s;
    };
    draw();
    // Row 20 is R1 = 2k, column 8 is t = 1 ms.
    ASSERT_EQ(window->GridZ[20], 2000);
    const platform::Point p = window->Project(window->GridX[8], window->GridY[20][8], window->GridZ[20]);
    view->OnMouseDown(platform::MouseButton::Left, p, platform::MouseLeft);
    const PlotCurve& c = window->SurfaceCurve();
    EXPECT_NEAR(c.CursorX[0], 1e-3, 1e-12);
    EXPECT_EQ(c.CursorAux[0], 2000);
    EXPECT_NEAR(c.CursorY[0], 1 - std::exp(-0.5), 1e-4);
    EXPECT_EQ(c.CursorRun[0], 20);

    // The table: Y, X and Z at the cursors; the Y line's slope is 1.
    const auto s = draw();
    const auto has = [&](const std::string& text) {
        for (const auto& t : s->texts)
            if (t.text == text) return true;
        return false;
    };
    for (const char* heading : {"Left", "Right", "Delta", "Slope"}) EXPECT_TRUE(has(heading)) << heading;
    // 1 - e^-0.5 = 0.393469 within the run's accuracy.
    EXPECT_TRUE(has("393.469m") || has("393.468m"));
    EXPECT_TRUE(has("1.000m"));
    EXPECT_TRUE(has("2.000K"));
    EXPECT_TRUE(has("1.000"));  // the Y line's slope

    // A click outside the box moves nothing; the right button places the right cursor.
    view->OnMouseDown(platform::MouseButton::Left, {1, 1}, platform::MouseLeft);
    EXPECT_NEAR(c.CursorX[0], 1e-3, 1e-12);
    const platform::Point q = window->Project(window->GridX[16], window->GridY[20][16], window->GridZ[20]);
    view->OnMouseDown(platform::MouseButton::Right, q, platform::MouseRight);
    view->OnMouseUp(platform::MouseButton::Right, q, 0);
    EXPECT_NEAR(c.CursorX[1], 2e-3, 1e-12);
    EXPECT_EQ(c.CursorRun[1], 20);
    // Arrow keys step the left cursor along its row and across the rows.
    view->OnKeyDown(platform::key::Right, false, platform::ModNone);
    EXPECT_EQ(c.CursorOffset[0], 9);
    view->OnKeyDown(platform::key::Up, false, platform::ModNone);
    EXPECT_EQ(c.CursorRun[0], 21);

    // The flash: off for an eighth of a second only with Flash Cursor on.
    view->OnTimer(5679);
    EXPECT_FALSE(view->CursorsHidden);

    // On the screen the cursors are crosses in the picture (the right one two
    // pixels wide); a printout shows the surface without them.
    const auto wideLines = [](const twtest::RecordingSurface& r) {
        int n = 0;
        for (const auto& line : r.lines) n += line.pen.width == 2;
        return n;
    };
    EXPECT_GT(wideLines(*draw()), 0);
    twtest::RecordingSurface page(800, 600, platform::SurfaceKind::Printer);
    CDrawContext pageDc(&page);
    const platform::Rect box{0, 0, 800, 600};
    window->fixedPageRect = &box;
    ASSERT_TRUE(view->DrawPrintout(pageDc));
    window->fixedPageRect = nullptr;
    EXPECT_EQ(page.FillColors().size() - 3, 40u * 40u);  // the patches and the three planes
    EXPECT_EQ(wideLines(page), 0);
}

// ---- the properties sheet

// The RC step at two temperatures as well: two run variables, so the Y list
// offers a performance function and X may be a run variable.
const char* const kSteppedRcTwoTemperatures =
    "rc step\nV1 IN 0 PULSE(0 1 0 1N 1N 1 2)\nR1 IN OUT 1K\nC1 OUT 0 1U\n"
    ".TRAN 10U 5M 0 10U\n.TEMP 27 50\n.STEP R1 LIST 1K 2K 3K\n.PRINT TRAN V(OUT)\n.END\n";

std::vector<std::string> ComboItems(const platform::ControlPanel& page, int id) {
    std::vector<std::string> items;
    for (int i = 0; i < page.Count(id); ++i) items.push_back(page.GetItemText(id, i));
    return items;
}

TEST_F(ThreeDWindow, SheetRefusesTheSameVariableOnXAndZ) {
    CG2DDoc* plot = nullptr;
    CG3DDoc* window = Open(&plot, kSteppedRcTwoTemperatures);
    ASSERT_NE(window, nullptr);
    const PlotSource before = window->Source;
    int refusedWhileOpen = 0;
    std::vector<std::string> yItems;
    platform::ScopedModalAnswerer scoped([&](platform::ModalRequest& request) {
        auto* sheet = dynamic_cast<CG3DGetSheet*>(&request);
        if (!sheet) return platform::dlgid::Cancel;
        sheet->SetActivePage(0);
        CG3DPlotPage* page = sheet->PlotPage();
        yItems = ComboItems(*page, g3dsheet::YCombo);
        // Performance: X offers the run variables; then X on Z's variable.
        page->UserSelect(g3dsheet::YCombo, page->Count(g3dsheet::YCombo) - 1);
        const std::string z = page->GetItemText(g3dsheet::ZCombo, page->GetSel(g3dsheet::ZCombo));
        const int same = page->FindItem(g3dsheet::XCombo, z);
        EXPECT_GE(same, 0) << z;
        page->UserSelect(g3dsheet::XCombo, same);
        sheet->PressButton(platform::dlgid::Ok);
        refusedWhileOpen = sheet->HasEnded() ? 0 : FirstShown();
        sheet->PressButton(platform::dlgid::Cancel);
        return platform::dlgid::Cancel;
    });
    EXPECT_EQ(Edit3DProperties(*View(window), 1), platform::dlgid::Cancel);
    EXPECT_EQ(refusedWhileOpen, g3dsheet::kMsgSameXZ);
    EXPECT_EQ(yItems, (std::vector<std::string>{"V(OUT)", "Performance"}));
    EXPECT_EQ(window->Source.XVariable, before.XVariable);
    EXPECT_EQ(window->Source.ZVariable, before.ZVariable);
    EXPECT_EQ(window->UsesPerformance, 0);
}

TEST_F(ThreeDWindow, SheetWithOneRunVariableOffersNoPerformance) {
    CG2DDoc* plot = nullptr;
    CG3DDoc* window = Open(&plot);
    ASSERT_NE(window, nullptr);
    window->UsesPerformance = 1;
    std::vector<std::string> yItems;
    platform::ScopedModalAnswerer scoped([&](platform::ModalRequest& request) {
        auto* sheet = dynamic_cast<CG3DGetSheet*>(&request);
        if (!sheet) return platform::dlgid::Cancel;
        sheet->SetActivePage(0);
        yItems = ComboItems(*sheet->PlotPage(), g3dsheet::YCombo);
        sheet->PressButton(platform::dlgid::Ok);
        return platform::dlgid::Ok;
    });
    EXPECT_EQ(Edit3DProperties(*View(window), 1), platform::dlgid::Ok);
    EXPECT_EQ(yItems, (std::vector<std::string>{"V(OUT)"}));
    EXPECT_EQ(window->UsesPerformance, 0);
    EXPECT_EQ(window->WaveformExpression, "V(OUT)");
}

TEST_F(ThreeDWindow, SheetCancelPutsFormatsBackAndPreparesAgain) {
    CG2DDoc* plot = nullptr;
    CG3DDoc* window = Open(&plot);
    ASSERT_NE(window, nullptr);
    const std::string scale = window->ScaleFormat[multirun::kG3DX].text;
    std::string during;
    platform::ScopedModalAnswerer scoped([&](platform::ModalRequest& request) {
        auto* sheet = dynamic_cast<CG3DGetSheet*>(&request);
        if (!sheet) return platform::dlgid::Cancel;
        sheet->UserSelectPage(2);
        // What the Format button's dialog hands back: the document takes it at once.
        sheet->FormatPage()->SetFormat(multirun::kG3DX, false, "6E");
        during = window->ScaleFormat[multirun::kG3DX].text;
        window->FreeGrid();
        window->DataReady = 0;
        sheet->PressButton(platform::dlgid::Cancel);
        return platform::dlgid::Cancel;
    });
    EXPECT_EQ(Edit3DProperties(*View(window), 1), platform::dlgid::Cancel);
    EXPECT_EQ(during, "6E");
    EXPECT_EQ(window->ScaleFormat[multirun::kG3DX].text, scale);
    EXPECT_EQ(window->DataReady, 1);
    EXPECT_EQ(window->GridZ.size(), 41u);
}

TEST_F(ThreeDWindow, SheetOkStoresOptionsAndClearColouringKeepsIsolines) {
    CG2DDoc* plot = nullptr;
    CG3DDoc* window = Open(&plot);
    ASSERT_NE(window, nullptr);
    window->Isolines = 0;
    bool isolinesChecked = false;
    platform::ScopedModalAnswerer scoped([&](platform::ModalRequest& request) {
        auto* sheet = dynamic_cast<CG3DGetSheet*>(&request);
        if (!sheet) return platform::dlgid::Cancel;
        sheet->UserSelectPage(1);
        CG3DOptionsPage* options = sheet->OptionsPage();
        options->UserSetText(g3dsheet::PatchesXEdit, "junk");
        options->UserSetText(g3dsheet::PatchesZEdit, "12");
        options->UserClick(g3dsheet::AxesBox);
        sheet->UserSelectPage(3);
        sheet->ColorPage()->UserClick(g3dsheet::ClearRadio);
        isolinesChecked = options->GetCheck(g3dsheet::IsolinesBox) != 0;
        // Isolines unticked again: the uncoloured surface still gets them.
        options->SetCheck(g3dsheet::IsolinesBox, 0);
        sheet->PressButton(platform::dlgid::Ok);
        return platform::dlgid::Ok;
    });
    View(window)->OnCommand(viewcmd::Properties);
    EXPECT_TRUE(isolinesChecked);
    EXPECT_EQ(window->PatchColor, multirun::kPatchClear);
    EXPECT_EQ(window->Isolines, 1);
    EXPECT_EQ(window->Axes, 0);
    EXPECT_EQ(window->PatchesX, 2);
    EXPECT_EQ(window->PatchesZ, 12);
    EXPECT_EQ(window->GridZ.size(), 13u);
    EXPECT_TRUE(circuit_->IsModified());
}

TEST_F(ThreeDWindow, CancellingTheSheetOfANewWindowClosesIt) {
    CG2DDoc* plot = nullptr;
    CG3DDoc* first = Open(&plot);
    ASSERT_NE(first, nullptr);
    // The run's limits dialog goes first, which may store its fields.
    CloseLimitsDialog();
    struct Case {
        int press;
        size_t open;
    };
    for (const Case c : {Case{platform::dlgid::Cancel, 1u}, Case{platform::dlgid::Ok, 2u}}) {
        int page = -1;
        platform::ScopedModalAnswerer scoped([&](platform::ModalRequest& request) {
            auto* sheet = dynamic_cast<CG3DGetSheet*>(&request);
            if (!sheet) return platform::dlgid::Cancel;
            page = sheet->ActivePageIndex();
            sheet->PressButton(c.press);
            return c.press;
        });
        // The sheet of a new window opens on its Plot page.
        circuit_->SetModifiedFlag(false);
        CG3DDoc* made = nullptr;
        EXPECT_EQ(Add3DWindow(*plot, 0, &made, true), 0);
        Pump();
        EXPECT_EQ(page, 0);
        EXPECT_EQ(made != nullptr, c.press == platform::dlgid::Ok);
        EXPECT_EQ(ThreeDWindowsOf(*plot).size(), c.open);
        EXPECT_EQ(Enabled(kCmdShow3DFirst + 1), c.open == 2u);
        // A window not wanted after all leaves the circuit unchanged.
        EXPECT_EQ(circuit_->IsModified(), c.press == platform::dlgid::Ok);
    }
}

}  // namespace
