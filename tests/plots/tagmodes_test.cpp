// The tag modes of the plot window driven by synthetic mouse events
// off-screen: a drag from a curve shows a rubber band and adds one tag of the
// mode's kind as one Undo step, nothing happens off a curve, and the tags
// show on the window and on the PDF page.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/start.h"
#include "compiler/defines.h"
#include "compiler/spicereader.h"
#include "compiler/support.h"
#include "core/memory.h"
#include "core/paths.h"
#include "document/cfanalysis.h"
#include "document/ctdoc.h"
#include "document/spicedoc.h"
#include "expr/runstate.h"
#include "platform/app.h"
#include "platform/image.h"
#include "plots/ui/analysistext.h"
#include "plots/cursors.h"
#include "plots/g2ddoc.h"
#include "plots/ui/g2dview.h"
#include "plots/ui/plotcursorview.h"
#include "plots/ui/plotobjects.h"
#include "plots/ui/plotwindows.h"
#include "plots/ui/tagcommands.h"
#include "plots/ui/tagtracker.h"
#include "plots/ui/zoom.h"
#include "shell/ui/app.h"
#include "shell/ui/colortable.h"
#include "shell/document.h"
#include "shell/drawcontext.h"
#include "shell/ui/mainframe.h"
#include "shell/messages.h"
#include "tests/plots/runfixture.h"
#include "tests/support/shipped_library.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"

namespace {

// The 1K and 1U give a time constant of 1 ms. The source steps to 1 V in a nanosecond and stays
// there for the 5 ms run, so V(OUT) climbs as 1 - exp(-t/1ms) without ever falling. V(OUT) is
// printed first, and the tests take Curves[0] as that curve.
const char* const kCursorRcDeck =
    "RC step\nV1 IN 0 PULSE(0 1 0 1N 1N 1 2)\nR1 IN OUT 1K\nC1 OUT 0 1U\n"
    ".TRAN 0.05M 5M\n.PRINT TRAN V(OUT) V(IN)\n.END\n";

// The tests share one pattern: run the deck in a window, post commands, keys or mouse events to
// the view, and call Pump before looking at the document, the overlay or the undo text. A check
// placed before the Pump would see the state from before the input.
class PlotTagModes : public twtest::AnalysisRunTest {
protected:
    PlotTagModes() : AnalysisRunTest("tw_plots_tag_modes", Frame::Main) {}
    // Returns the view and hands the plot document back through the pointer. Each test asserts
    // that the view is not null before it touches the document.
    CG2DView* RunRc(CG2DDoc** plot) { return RunTransientInWindow("rc.ckt", kCursorRcDeck, plot); }
};

TEST_F(PlotTagModes, ADragFromACurveAddsOneTagOfTheModesKindAsOneUndoStep) {
    CG2DDoc* plot = nullptr;
    CG2DView* view = RunRc(&plot);
    ASSERT_NE(view, nullptr);
    ASSERT_GE(plot->PlottedCount, 1);
    const PlotCurve& out = plot->Curves[0];
    // A point a third of the way through the run's stored points: with points 0 to 99 it is number
    // 33. The curve is still rising there and has room to the right, which the later check on the
    // second point needs.
    const int q = out.RunFirst[0] + (out.RunLast[0] - out.RunFirst[0]) / 3;
    const double x = plot->GetValue(out.DataColumn[kSlotX], q), y = plot->GetValue(out.DataColumn[kSlotY], q);
    // The press position is worked out from the data through the curve's own scaling, so it lands
    // on the curve whatever the window size. The release lies 40 pixels right and 30 up.
    const platform::Point press{out.ToDevice(kAxisX, x), out.ToDevice(kAxisY, y)};
    const platform::Point release{press.x + 40, press.y - 30};
    // The spans turn the tolerances below into fractions of the axis. The absolute value keeps
    // them positive on an axis whose low end is the larger number.
    const double xSpan = std::abs(out.RangeHigh[kAxisX] - out.RangeLow[kAxisX]);
    const double ySpan = std::abs(out.RangeHigh[kAxisY] - out.RangeLow[kAxisY]);
    // Runs a whole drag and tells whether a band was visible during it. The first Pump must come
    // before the button goes up, because the release takes the band away and there would be
    // nothing left to observe.
    auto drag = [&](platform::Point from, platform::Point to) {
        app_->PostMouse(view, platform::MouseEventKind::Down, platform::MouseButton::Left, from, platform::MouseLeft);
        app_->PostMouse(view, platform::MouseEventKind::Move, platform::MouseButton::Left, to, platform::MouseLeft);
        Pump();
        // Both the tracker's own flag and the overlay's contents must show the band.
        const bool banded = view->TagDrag().BandShown && !view->Overlay().IsEmpty();
        app_->PostMouse(view, platform::MouseEventKind::Up, platform::MouseButton::Left, to, 0);
        Pump();
        return banded;
    };

    // The undo field is the expected start of the menu text, and bandStart is the first point
    // expected in the overlay while dragging.
    struct Case {
        int mode, kind;
        const char* undo;
        platform::Point bandStart;
    };
    // The two measuring modes start the band 10 pixels away from the press: below it for the
    // horizontal kind, to the right for the vertical kind. The plain tag starts at the press
    // itself.
    const Case cases[] = {
        {kCmdModeHorizontalTag, kObjMeasureH, "&Undo Add MeasureH", {press.x, press.y + 10}},
        {kCmdModeVerticalTag, kObjMeasureV, "&Undo Add MeasureV", {press.x + 10, press.y}},
        {kCmdModeTag, kObjTag, "&Undo Add Tag", press},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        app_->PostCommand(view, c.mode);
        Pump();
        ASSERT_EQ(plot->modeCommand, c.mode);
        // Counted anew in each round, because the redo at the end of a round leaves its tag in
        // place: the counts are 0, 1 and 2.
        const size_t before = plot->Objects.size();

        // Off every plot nothing starts and nothing is added.
        EXPECT_FALSE(drag(platform::Point{2, 2}, platform::Point{30, 30}));
        EXPECT_EQ(plot->Objects.size(), before);

        // The drag is written out here instead of using the lambda, since the overlay's points
        // have to be read while the button is still down.
        app_->PostMouse(view, platform::MouseEventKind::Down, platform::MouseButton::Left, press, platform::MouseLeft);
        app_->PostMouse(view, platform::MouseEventKind::Move, platform::MouseButton::Left, release,
                        platform::MouseLeft);
        Pump();
        // The band runs from the (offset) press to the mouse.
        ASSERT_EQ(view->Overlay().Marks().size(), 1u);
        EXPECT_EQ(view->Overlay().Marks()[0].points, (std::vector<platform::Point>{c.bandStart, release}));
        app_->PostMouse(view, platform::MouseEventKind::Up, platform::MouseButton::Left, release, 0);
        Pump();
        EXPECT_TRUE(view->Overlay().IsEmpty());

        ASSERT_EQ(plot->Objects.size(), before + 1);
        // Everything about the tag is checked before the undo below, which takes it out of
        // Objects.
        const PlotObject& tag = *plot->Objects.back();
        EXPECT_EQ(tag.type, c.kind);
        EXPECT_EQ(tag.plot, 0);
        EXPECT_EQ(tag.alias1, out.CurveId);
        // The first point stands on the curve where it was pressed.
        EXPECT_NEAR(tag.corners[0], x, xSpan * 0.01);
        EXPECT_NEAR(tag.corners[1], y, ySpan * 0.01);
        // For a plain tag the second pair of corners is the release point in axis values. For the
        // measuring kinds it is a point on the curve, and the line's position is kept in measure.
        if (c.kind == kObjTag) {
            // The text where the button came up.
            EXPECT_NEAR(tag.corners[2], out.FromDevice(kAxisX, release.x), xSpan * 1e-9);
            EXPECT_NEAR(tag.corners[3], out.FromDevice(kAxisY, release.y), ySpan * 1e-9);
        } else {
            // The second point on the curve nearest to the release; the line midway across the band.
            EXPECT_GT(tag.corners[2], x);
            // The horizontal band runs from press.y + 10 to press.y - 30, so its line lies at
            // press.y - 10. The vertical one runs from press.x + 10 to press.x + 40, so its line
            // lies at press.x + 25.
            if (c.kind == kObjMeasureH)
                EXPECT_NEAR(tag.measure, out.FromDevice(kAxisY, (c.bandStart.y + release.y) / 2.0), ySpan * 1e-9);
            else
                EXPECT_NEAR(tag.measure, out.FromDevice(kAxisX, (c.bandStart.x + release.x) / 2.0), xSpan * 1e-9);
        }
        // A result of 0 from rfind with start 0 means the menu text begins with the expected
        // words; whatever follows them is ignored.
        EXPECT_EQ(UndoMenuText(plot, false, nullptr).rfind(c.undo, 0), 0u);
        // An argument of 1 undoes and 0 redoes. One undo has to bring back the old count, which
        // shows that the whole drag was a single step.
        UndoRedo(plot, 1);
        EXPECT_EQ(plot->Objects.size(), before);
        UndoRedo(plot, 0);
        ASSERT_EQ(plot->Objects.size(), before + 1);
    }
    // The streamed shown_[0] is evaluated only when the check fails, so an empty list is never
    // indexed.
    EXPECT_TRUE(shown_.empty()) << shown_[0];
}

TEST_F(PlotTagModes, TextModeAddsATextOnACurveOrOnTheWindow) {
    CG2DDoc* plot = nullptr;
    CG2DView* view = RunRc(&plot);
    ASSERT_NE(view, nullptr);
    ASSERT_GE(plot->PlottedCount, 1);
    const PlotCurve& out = plot->Curves[0];
    const platform::Rect area = view->ClientRect();
    // The click goes to the middle of the plot rectangle, not to a point computed from the data:
    // being inside the plot is enough to tie the text to the curve.
    const platform::Point onPlot{(out.PlotRect.left + out.PlotRect.right) / 2,
                                 (out.PlotRect.top + out.PlotRect.bottom) / 2};
    const platform::Point offPlot{area.left + 2, area.top + 2};
    // Ctrl+T, the view base's Text mode key.
    app_->PostKeyDown(view, platform::key::Letter('T'), platform::ModCtrl);
    Pump();
    ASSERT_EQ(plot->modeCommand, kCmdModeText);

    struct Case {
        platform::Point at;
        int choose;  // radio pressed, 0 none; -1 cancels
        bool radiosEnabled;
        int plot;  // -1 on the window; -2 nothing added
    };
    // In order: the radio left at its default ties the text to curve 0, choosing Absolute puts it
    // on the window, a click outside the plot disables the Relative radio, and a cancelled sheet
    // adds nothing.
    const Case cases[] = {
        {onPlot, 0, true, 0},
        {onPlot, anatext::Absolute, true, -1},
        {offPlot, 0, false, -1},
        {onPlot, -1, true, -2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.choose * 10 + k.plot);
        bool radios = false;
        std::string caption;
        std::vector<std::string> faults;
        // Stands in for the user. It must be in place before the click is pumped, because the
        // sheet opens and is answered inside that Pump; the results come back through the captured
        // locals.
        platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) {
            auto* sheet = dynamic_cast<CAnalysisTextSheet*>(&r);
            // Any other modal request is turned away. The caption then stays empty and the check
            // after the Pump fails.
            if (!sheet) return platform::dlgid::Failed;
            caption = sheet->Title();
            platform::PropertyPage* page = sheet->GetPage(0);
            radios = page->IsControlEnabled(anatext::Relative);
            // Every page lays out without a control cut off or overlapping.
            for (int i = sheet->PageCount() - 1; i >= 0; --i) {
                // The pages are visited from last to first, so that page 0 is the active one again
                // when the text is typed.
                sheet->SetActivePage(i);
                for (const std::string& f : sheet->GetPage(i)->LayoutFaults()) faults.push_back(f);
            }
            if (k.choose < 0) return platform::dlgid::Cancel;
            page->SetText(anatext::TextEdit, "gain\r\n=2*3\r\n");
            if (k.choose > 0) page->UserClick(k.choose);
            sheet->PressButton(platform::dlgid::Ok);
            // If OK did not close the sheet, Cancel is returned so that the test goes on and fails
            // at the object count.
            return sheet->HasEnded() ? sheet->Result() : platform::dlgid::Cancel;
        });
        const size_t before = plot->Objects.size();
        app_->PostMouse(view, platform::MouseEventKind::Down, platform::MouseButton::Left, k.at, platform::MouseLeft);
        app_->PostMouse(view, platform::MouseEventKind::Up, platform::MouseButton::Left, k.at, 0);
        Pump();
        EXPECT_EQ(caption, "Analysis Text");
        EXPECT_EQ(radios, k.radiosEnabled);
        EXPECT_EQ(faults, std::vector<std::string>());
        if (k.plot == -2) {
            EXPECT_EQ(plot->Objects.size(), before);
            continue;
        }
        ASSERT_EQ(plot->Objects.size(), before + 1);
        const PlotObject& text = *plot->Objects.back();
        EXPECT_EQ(text.type, kObjText);
        EXPECT_EQ(text.plot, k.plot);
        // Line breaks kept as the file keeps them, the trailing one dropped.
        EXPECT_STREQ(text.text, "gain\xFE=2*3");
        // A text tied to a curve keeps its corners as axis values, so scaling them back must give
        // exactly the clicked pixel.
        if (k.plot >= 0) {
            EXPECT_EQ(text.alias1, out.CurveId);
            EXPECT_EQ(out.ToDevice(kAxisX, text.corners[0]), k.at.x);
            EXPECT_EQ(out.ToDevice(kAxisY, text.corners[1]), k.at.y);
        } else {
            // A text on the window is stored in ten-thousandths of the client area. In a window
            // 800 pixels wide, a click 2 pixels from the left gives 25.
            EXPECT_NEAR(text.corners[0], (k.at.x - area.left) * 10000.0 / area.Width(), 1e-9);
            EXPECT_NEAR(text.corners[1], (k.at.y - area.top) * 10000.0 / area.Height(), 1e-9);
        }
        EXPECT_EQ(UndoMenuText(plot, false, nullptr).rfind("&Undo Add Text", 0), 0u);
        UndoRedo(plot, 1);
        EXPECT_EQ(plot->Objects.size(), before);
        UndoRedo(plot, 0);
        EXPECT_EQ(plot->Objects.size(), before + 1);
    }
    EXPECT_TRUE(shown_.empty()) << shown_[0];
}

TEST_F(PlotTagModes, TagsShowOnTheWindowAndOnThePdfPage) {
    CG2DDoc* plot = nullptr;
    CG2DView* view = RunRc(&plot);
    ASSERT_NE(view, nullptr);
    const PlotCurve& out = plot->Curves[0];
    CCTDoc* rc = documents_.back().get();
    // A point tag from a third of the run to a point up and right of it.
    const int q = out.RunFirst[0] + (out.RunLast[0] - out.RunFirst[0]) / 3;
    const platform::Point press{out.ToDevice(kAxisX, plot->GetValue(out.DataColumn[kSlotX], q)),
                                out.ToDevice(kAxisY, plot->GetValue(out.DataColumn[kSlotY], q))};
    const platform::Point release{press.x + 60, press.y - 40};
    app_->PostCommand(view, kCmdModeTag);
    Pump();
    // No Move is posted between press and release, so the tag's text must take its place from the
    // position of the Up event alone.
    app_->PostMouse(view, platform::MouseEventKind::Down, platform::MouseButton::Left, press, platform::MouseLeft);
    app_->PostMouse(view, platform::MouseEventKind::Up, platform::MouseButton::Left, release, 0);
    Pump();
    ASSERT_EQ(plot->Objects.size(), 1u);

    // On the window: its leader between the point and the text, the text above the release point.
    const std::string png = dir_.File("tag.png");
    ASSERT_TRUE(view->SaveImage(png));
    platform::Image image;
    ASSERT_TRUE(image.Load(png));
    const platform::Color leader = CDrawContext(nullptr).GetColorValue(4);
    // Looks at the 3 by 3 pixels around a point, so a line drawn one pixel off through rounding is
    // still found.
    auto near = [&](platform::Point p) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (image.PixelAt(p.x + dx, p.y + dy) == leader) return true;
        return false;
    };
    EXPECT_TRUE(near(platform::Point{(press.x + release.x) / 2, (press.y + release.y) / 2}));
    EXPECT_TRUE(near(platform::Point{release.x + 5, release.y}));
    int inked = 0;
    // Counts pixels in a field 38 wide and 11 high just above the release that differ from one 30
    // pixels up, which is taken as background. More than 10 of the 418 must differ for the text to
    // count as drawn.
    for (int yy = release.y - 12; yy < release.y - 1; ++yy)
        for (int xx = release.x + 2; xx < release.x + 40; ++xx)
            inked += image.PixelAt(xx, yy) != image.PixelAt(release.x + 2, release.y - 30);
    EXPECT_GT(inked, 10);

    // On the page: the tag's lines and text make the page's drawing longer
    // than the same page without them.
    const std::string pdf = dir_.File("rc.tran.pdf");
    ASSERT_EQ(PrintAnalysisPlot(rc), 0);
    // The size has to be read now, because the second print writes to the same file name.
    const auto tagged = std::filesystem::file_size(pdf);
    plot->Objects.clear();
    ASSERT_EQ(PrintAnalysisPlot(rc), 0);
    EXPECT_GT(tagged, std::filesystem::file_size(pdf));
    EXPECT_TRUE(shown_.empty()) << shown_[0];
}

TEST_F(PlotTagModes, SelectModeHitsSelectsEditsAndDeletesObjects) {
    CG2DDoc* plot = nullptr;
    CG2DView* view = RunRc(&plot);
    ASSERT_NE(view, nullptr);
    const PlotCurve& out = plot->Curves[0];
    const DeviceRect& pr = out.PlotRect;
    const platform::Point mid{(pr.left + pr.right) / 2, (pr.top + pr.bottom) / 2};
    // Fills in an object directly, without the mouse. With curve 0 the corners are axis values;
    // with -1 the object belongs to the window, has no curve alias, and its corners are window
    // units.
    auto add = [&](int type, int curve, double x1, double y1, double x2, double y2, const char* text) {
        PlotObject* o = plot->NewGraphicObject();
        o->type = type;
        o->plot = o->plot2 = curve;
        o->alias1 = o->alias2 = curve >= 0 ? out.CurveId : -1;
        o->corners[0] = x1, o->corners[1] = y1, o->corners[2] = x2, o->corners[3] = y2;
        if (text) SetString(&o->text, text);
        return o;
    };
    // A text on the curve at the plot's middle, a level line 80 pixels below
    // it, and a box of the window's top-left quarter (window units).
    PlotObject* text = add(kObjText, 0, out.FromDevice(kAxisX, mid.x), out.FromDevice(kAxisY, mid.y), 0, 0, "WWWW");
    const double lineY = out.FromDevice(kAxisY, mid.y + 80);
    PlotObject* line =
        add(kObjLine, 0, out.FromDevice(kAxisX, mid.x - 30), lineY, out.FromDevice(kAxisX, mid.x + 30), lineY, nullptr);
    PlotObject* box = add(kObjRectangle, -1, 100, 100, 2500, 2500, nullptr);
    platform::Rect area;
    view->GetDrawArea(nullptr, &area);
    // A tenth of the way in is 1000 window units, inside the box's 100 to 2500.
    const platform::Point inBox{area.left + area.Width() / 10, area.top + area.Height() / 10};

    // The tiny image is never looked at. It only provides a drawing context in which the text can
    // be measured.
    platform::Image scratch(4, 4);
    auto surface = platform::CreateImageSurface(scratch);
    CDrawContext dc(surface.get());
    // The text's extent depends on the font, so it is measured here and the click points are
    // derived from it rather than fixed in pixels.
    const platform::Rect textBox = PlotObjectBounds(dc, plot->Curves, MakePlotObjectFrame(*view, dc), *text);
    // The text hangs one line below its point.
    EXPECT_GT(textBox.top, mid.y);
    EXPECT_GT(textBox.right, mid.x + 10);
    const platform::Point onText{mid.x + 3, (textBox.top + textBox.bottom) / 2};

    // A null object means that the click must hit nothing. For the line, which ends at mid.x - 30,
    // a click 3 pixels below it hits, while one on its level but 10 pixels past its end misses.
    struct Hit {
        platform::Point at;
        PlotObject* object;
    };
    // A flat line takes clicks 4 pixels off it.
    const Hit hits[] = {
        {onText, text},
        {{mid.x + 3, mid.y - 4}, nullptr},
        {{mid.x + 3, textBox.bottom + 6}, nullptr},
        {{mid.x, mid.y + 83}, line},
        {{mid.x - 40, mid.y + 80}, nullptr},
        {inBox, box},
    };
    for (const Hit& h : hits) {
        SCOPED_TRACE(testing::Message() << h.at.x << "," << h.at.y);
        EXPECT_EQ(PlotObjectAt(*view, h.at), h.object);
    }

    app_->PostCommand(view, viewcmd::ModeSelect);
    Pump();
    // A double click is sent as Down, Up and DoubleClick. The first press already selects the
    // object, which is why the text is still selected after its sheet was cancelled.
    auto click = [&](platform::Point p, bool twice) {
        app_->PostMouse(view, platform::MouseEventKind::Down, platform::MouseButton::Left, p, platform::MouseLeft);
        app_->PostMouse(view, platform::MouseEventKind::Up, platform::MouseButton::Left, p, 0);
        if (twice)
            app_->PostMouse(view, platform::MouseEventKind::DoubleClick, platform::MouseButton::Left, p,
                            platform::MouseLeft);
        Pump();
    };
    click(inBox, false);
    EXPECT_EQ(SelectedPlotObject(*plot), box);

    // Apply then Cancel leaves the text as it was.
    auto edit = [&](const char* typed, bool cancel) {
        platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) {
            auto* sheet = dynamic_cast<CAnalysisTextSheet*>(&r);
            if (!sheet) return platform::dlgid::Failed;
            sheet->GetPage(0)->SetText(anatext::TextEdit, typed);
            // Switching to Absolute changes the anchor together with the wording, so Cancel and
            // Undo have two things to restore.
            sheet->GetPage(0)->UserClick(anatext::Absolute);
            sheet->PressButton(cancel ? platform::dlgid::Apply : platform::dlgid::Ok);
            // Apply must change the live object while the sheet is still open; the Cancel that
            // follows then has to put back both the text and its curve.
            if (cancel) {
                // The literal is split because B is a hex digit and would otherwise be read as
                // part of the \xFE escape.
                EXPECT_STREQ(text->text,
                             "A\xFE"
                             "B");
                EXPECT_EQ(text->plot, -1);
                sheet->PressButton(platform::dlgid::Cancel);
            }
            return sheet->HasEnded() ? sheet->Result() : platform::dlgid::Cancel;
        });
        click(onText, true);
    };
    edit("A\r\nB", true);
    EXPECT_EQ(SelectedPlotObject(*plot), text);
    EXPECT_STREQ(text->text, "WWWW");
    EXPECT_EQ(text->plot, 0);

    // OK: on the window where it stood, one step "Text change".
    edit("Gain", false);
    EXPECT_STREQ(text->text, "Gain");
    EXPECT_EQ(text->plot, -1);
    // The same click still finds the text, so moving it from curve to window units kept its place
    // on the screen. The point is only 3 pixels in, so the different wording does not matter.
    EXPECT_EQ(PlotObjectAt(*view, onText), text);
    EXPECT_EQ(UndoMenuText(plot, false, nullptr).rfind("&Undo Text change", 0), 0u);
    // One undo brings back the wording and the curve together. The same pointer is read
    // afterwards, so the change is expected to be reversed in the object itself.
    UndoRedo(plot, 1);
    EXPECT_STREQ(text->text, "WWWW");
    EXPECT_EQ(text->plot, 0);
    UndoRedo(plot, 0);
    EXPECT_STREQ(text->text, "Gain");

    // Delete takes the selected text away; Undo brings it back.
    const size_t before = plot->Objects.size();
    // Acts on the selection left by the double click in the last edit; nothing is clicked in
    // between.
    app_->PostKeyDown(view, platform::key::Delete);
    Pump();
    EXPECT_EQ(plot->Objects.size(), before - 1);
    EXPECT_EQ(PlotObjectAt(*view, onText), nullptr);
    UndoRedo(plot, 1);
    ASSERT_EQ(plot->Objects.size(), before);
    // The restored text is expected at the end of Objects, although it was added before the line
    // and the box.
    EXPECT_STREQ(plot->Objects.back()->text, "Gain");
    // Nothing selected: Delete leaves the objects alone.
    click(platform::Point{mid.x - 40, mid.y + 80}, false);
    // The click 10 pixels beyond the line's end hits nothing and so clears the selection. Without
    // that, the Delete below would have something to remove.
    EXPECT_EQ(SelectedPlotObject(*plot), nullptr);
    app_->PostKeyDown(view, platform::key::Delete);
    Pump();
    EXPECT_EQ(plot->Objects.size(), before);
    EXPECT_TRUE(shown_.empty()) << shown_[0];
}

}  // namespace
