// Figures drawn with the mouse on a real plot window (synthetic events,
// off-screen): each drawing mode adds its figure as one Undo step, a polygon
// takes a vertex per click until Esc, a selection box selects what lies inside
// it, a drag moves the selection as one Undo step, and a figure's dialog
// changes its style as one. Also the style new figures take, the two drawing
// passes, the circles of data-point labels and the font of new plot texts.
#include "plots/ui/plotdraw.h"
#include "schematic/graphics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "document/cfanalysis.h"
#include "document/ctdoc.h"
#include "platform/app.h"
#include "platform/keys.h"
#include "plots/ui/analysistext.h"
#include "plots/g2ddoc.h"
#include "plots/ui/g2dview.h"
#include "plots/ui/plotobjects.h"
#include "plots/ui/tagcommands.h"
#include "plots/ui/tagtracker.h"
#include "platform/image.h"
#include "shell/drawcontext.h"
#include "schematic/graphicdlgs.h"
#include "shell/document.h"
#include "tests/plots/drawfixture.h"
#include "tests/plots/runfixture.h"

namespace {

using platform::Point;
using platform::Rect;

// V1 steps to 1 V within a nanosecond and stays there, while V(OUT) climbs with a time constant of
// 1K times 1U, 1 ms. After the 5 ms run V(OUT) has reached about 0.993 V, so it stays below V(IN)
// for the whole plot. The tag test relies on that difference when it moves a tag from one curve to
// the other.
const char* const kRcDeck =
    "RC step\nV1 IN 0 PULSE(0 1 0 1N 1N 1 2)\nR1 IN OUT 1K\nC1 OUT 0 1U\n"
    ".TRAN 0.05M 5M\n.PRINT TRAN V(OUT) V(IN)\n.END\n";

// Every test gets a plot by running a deck in the application's main frame. Input is posted as
// events and takes effect when Pump lets the application handle it, so a check has to follow a
// Pump.
class PlotDrawing : public twtest::AnalysisRunTest {
protected:
    PlotDrawing() : AnalysisRunTest("tw_plots_drawing", Frame::Main) {}
    // The view is the return value and the plot document comes back through the pointer. Each
    // caller asserts the view before it touches the document.
    CG2DView* Run(CG2DDoc** plot) { return RunTransientInWindow("rc.ckt", kRcDeck, plot); }

    // Posts the button down without pumping, so the caller decides which events are handled
    // together. The left-button flag is joined with keys, which carries modifiers such as Shift.
    void Press(CG2DView* view, Point p, unsigned keys = 0) {
        app_->PostMouse(view, platform::MouseEventKind::Down, platform::MouseButton::Left, p,
                        platform::MouseLeft | keys);
    }
    // Goes to the target in one Move and pumps before the release, so that the view handles the
    // move while the button is still held.
    void Drag(CG2DView* view, Point from, Point to, unsigned keys = 0) {
        Press(view, from, keys);
        app_->PostMouse(view, platform::MouseEventKind::Move, platform::MouseButton::Left, to,
                        platform::MouseLeft | keys);
        Pump();
        // The release carries the modifiers without MouseLeft, because the button is no longer
        // down at that moment.
        app_->PostMouse(view, platform::MouseEventKind::Up, platform::MouseButton::Left, to, keys);
        Pump();
    }
    // A drag of no length: the view also sees a Move to the same point between down and up, and
    // must still take it for a click.
    void Click(CG2DView* view, Point p, unsigned keys = 0) { Drag(view, p, p, keys); }
    // Pumps before it returns, so that the new mode is in force when the next mouse event arrives.
    void Mode(CG2DView* view, int mode) {
        app_->PostCommand(view, mode);
        Pump();
    }
};

// corners is a flat array x1, y1, x2, y2: corner 0 reads elements 0 and 1, corner 1 reads 2 and 3.
// The object must stand on a curve, because a plot of -1 would become a huge index here. For
// objects on the window use PlotPointToScreen with that index.
Point pdt_Screen(const CG2DDoc& doc, const PlotObject& o, int corner) {
    const PlotCurve& c = doc.Curves[static_cast<size_t>(o.plot)];
    return Point{static_cast<int>(std::lround(c.ToDevice(kAxisX, o.corners[2 * corner]))),
                 static_cast<int>(std::lround(c.ToDevice(kAxisY, o.corners[2 * corner + 1])))};
}

Point pdt_Centre(const PlotCurve& c) {
    return Point{(c.PlotRect.left + c.PlotRect.right) / 2, (c.PlotRect.top + c.PlotRect.bottom) / 2};
}

TEST_F(PlotDrawing, EachDrawingModeAddsItsFigureAsOneUndoStep) {
    CG2DDoc* plot = nullptr;
    CG2DView* view = Run(&plot);
    ASSERT_NE(view, nullptr);
    const PlotCurve& out = plot->Curves[0];
    const Point from = pdt_Centre(out);
    const Point to{from.x - 50, from.y + 30};  // drawn up and left: box kinds are normalised
    struct Case {
        // kind is the object type expected from the mode, and undo the start of the menu text.
        // normalised tells whether the corners are stored as left-top and right-bottom, or as the
        // press and the release in that order.
        int mode, kind;
        const char* undo;
        bool normalised;
    };
    const Case cases[] = {
        {kCmdModeLine, kObjLine, "&Undo Add Line", false},
        {kCmdModeRectangle, kObjRectangle, "&Undo Add Rectangle", true},
        {kCmdModeEllipse, kObjEllipse, "&Undo Add Ellipse", true},
        {kCmdModeDiamond, kObjDiamond, "&Undo Add Diamond", true},
        {kCmdModeArc, kObjArc, "&Undo Add Arc", false},
        {kCmdModePie, kObjPie, "&Undo Add Pie", false},
        {kCmdModeBraces, kObjBraces, "&Undo Add BothCurlyBrackets", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.kind);
        Mode(view, k.mode);
        // Fatal, since in another mode the drag below would draw some other figure and the checks
        // after it would mean nothing.
        ASSERT_EQ(plot->modeCommand, k.mode);
        const size_t before = plot->Objects.size();
        // The band follows the mouse and goes with the release.
        Press(view, from);
        // The events are posted one by one instead of through Drag, because the overlay has to be
        // looked at between the move and the release.
        app_->PostMouse(view, platform::MouseEventKind::Move, platform::MouseButton::Left, to, platform::MouseLeft);
        Pump();
        EXPECT_FALSE(view->Overlay().IsEmpty());
        app_->PostMouse(view, platform::MouseEventKind::Up, platform::MouseButton::Left, to, 0);
        Pump();
        EXPECT_TRUE(view->Overlay().IsEmpty());
        ASSERT_EQ(plot->Objects.size(), before + 1);
        // Read only up to the undo below, which takes the figure out of the list again.
        const PlotObject& o = *plot->Objects.back();
        EXPECT_EQ(o.type, k.kind);
        EXPECT_EQ(o.plot, 0);
        EXPECT_EQ(o.alias1, out.CurveId);
        // With a press at (200, 100) and a release at (150, 130), a normalised figure has corner 0
        // at (150, 100) and corner 1 at (200, 130). A line, arc or pie keeps (200, 100) and (150,
        // 130), so its direction is not lost.
        const Point a = k.normalised ? Point{to.x, from.y} : from, b = k.normalised ? Point{from.x, to.y} : to;
        // The limit holds for the x and y errors added together, about one pixel each, as the
        // corner goes from pixel to axis value and back to a rounded pixel.
        EXPECT_LE(std::abs(pdt_Screen(*plot, o, 0).x - a.x) + std::abs(pdt_Screen(*plot, o, 0).y - a.y), 2);
        EXPECT_LE(std::abs(pdt_Screen(*plot, o, 1).x - b.x) + std::abs(pdt_Screen(*plot, o, 1).y - b.y), 2);
        // Open figures have no fill; every figure shows a line.
        EXPECT_NE(o.style.color, kColorNone);
        if (k.kind == kObjLine || k.kind == kObjArc || k.kind == kObjBraces) {
            EXPECT_EQ(o.style.fillColor, kColorNone);
        }
        // rfind from position 0 can match only at the start, so 0 means that the menu text begins
        // with the wanted words. Whatever follows them is not compared.
        EXPECT_EQ(UndoMenuText(plot, false, nullptr).rfind(k.undo, 0), 0u);
        // The second argument is 1 for Undo and 0 for Redo. The redone figure stays in the
        // document, which is why the object count is taken afresh for each case.
        UndoRedo(plot, 1);
        EXPECT_EQ(plot->Objects.size(), before);
        UndoRedo(plot, 0);
        EXPECT_EQ(plot->Objects.size(), before + 1);
    }
    // A click adds nothing; a level line is a line, a level rectangle nothing.
    struct Flat {
        int mode;
        Point to;
        size_t added;
    };
    // The last two rows share the same 40-pixel level drag: a line has length and is kept, a
    // rectangle has no height and is dropped.
    for (const Flat& k : {Flat{kCmdModeRectangle, from, 0}, Flat{kCmdModeLine, from, 0},
                          Flat{kCmdModeLine, Point{from.x + 40, from.y}, 1},
                          Flat{kCmdModeRectangle, Point{from.x + 40, from.y}, 0}}) {
        Mode(view, k.mode);
        const size_t before = plot->Objects.size();
        Drag(view, from, k.to);
        EXPECT_EQ(plot->Objects.size(), before + k.added) << k.mode << " to " << k.to.x;
    }
    // Off every curve a figure stands on the window, in relative units.
    Mode(view, kCmdModeRectangle);
    Drag(view, Point{2, 2}, Point{12, 10});
    ASSERT_FALSE(plot->Objects.empty());
    // An index of -1 marks an object that belongs to no curve. Its corners are then measured
    // against the drawing area and not against any axis.
    EXPECT_EQ(plot->Objects.back()->plot, -1);
    // gtest evaluates the streamed part only when the check fails, so shown_[0] is read only if
    // there is an element to read.
    EXPECT_TRUE(shown_.empty()) << shown_[0];
}

TEST_F(PlotDrawing, APolygonTakesAVertexPerClickAndClosesOnEsc) {
    CG2DDoc* plot = nullptr;
    CG2DView* view = Run(&plot);
    ASSERT_NE(view, nullptr);
    const Point c = pdt_Centre(plot->Curves[0]);
    const std::vector<Point> clicks{{c.x - 40, c.y - 20}, {c.x + 40, c.y - 20}, {c.x, c.y + 30}};
    Mode(view, kCmdModePolygon);
    const size_t before = plot->Objects.size();
    for (Point p : clicks) Click(view, p);
    // The first click creates the object and the later ones extend it, so three clicks add one
    // object and not three.
    ASSERT_EQ(plot->Objects.size(), before + 1);
    // The drag state holds on to the open polygon between clicks, as that is how the next click
    // finds the figure to extend. Esc must clear it, or a later click could go on with a finished
    // polygon.
    EXPECT_NE(view->PlotDrag().Polygon, nullptr);
    app_->PostKeyDown(view, platform::key::Escape);
    Pump();
    EXPECT_EQ(view->PlotDrag().Polygon, nullptr);
    EXPECT_EQ(plot->modeCommand, viewcmd::ModeSelect);
    const PlotObject& polygon = *plot->Objects.back();
    ASSERT_EQ(polygon.type, kObjPoly);
    // The three clicks and the closing vertex on the first.
    ASSERT_EQ(polygon.vertices.size(), 4u);
    const PlotCurve& curve = plot->Curves[static_cast<size_t>(polygon.plot)];
    for (size_t i = 0; i < 4; ++i) {
        // The index wraps, so vertex 3, the closing one, is compared with clicks[0].
        const Point want = clicks[i % 3];
        EXPECT_NEAR(curve.ToDevice(kAxisX, polygon.vertices[i].x), want.x, 1) << i;
        EXPECT_NEAR(curve.ToDevice(kAxisY, polygon.vertices[i].y), want.y, 1) << i;
    }
    EXPECT_EQ(UndoMenuText(plot, false, nullptr).rfind("&Undo Add Poly", 0), 0u);
    // One Undo removes the polygon with all its vertices, although it took three clicks to draw.
    UndoRedo(plot, 1);
    EXPECT_EQ(plot->Objects.size(), before);
    // One click and Esc leave no polygon of a single point behind.
    Mode(view, kCmdModePolygon);
    Click(view, clicks[0]);
    ASSERT_EQ(plot->Objects.size(), before + 1);
    // The object count was already up by one after the single click, so Esc has to take the object
    // out again and not merely end the mode.
    app_->PostKeyDown(view, platform::key::Escape);
    Pump();
    EXPECT_EQ(plot->Objects.size(), before);
}

TEST_F(PlotDrawing, ABoxSelectsWhatLiesInsideAndADragMovesTheSelectionAsOneUndoStep) {
    CG2DDoc* plot = nullptr;
    CG2DView* view = Run(&plot);
    ASSERT_NE(view, nullptr);
    const Point c = pdt_Centre(plot->Curves[0]);
    Mode(view, kCmdModeRectangle);
    // The drawing mode outlasts a finished figure, so both rectangles come from one mode command.
    // Measured from the centre the left one spans x from -60 to -30 and the right one from 30 to
    // 60. Every selection box below is laid out against these numbers.
    Drag(view, Point{c.x - 60, c.y - 20}, Point{c.x - 30, c.y + 10});
    Drag(view, Point{c.x + 30, c.y - 20}, Point{c.x + 60, c.y + 10});
    ASSERT_EQ(plot->Objects.size(), 2u);
    // The list holds pointers, so these references name the figures themselves through the moves
    // and undos below. After the delete at the end they are not used again.
    PlotObject& left = *plot->Objects[0];
    PlotObject& right = *plot->Objects[1];
    // Selection is a single bit in the style's spare field, so the other bits have to be masked
    // off. As it sits inside the style, code that restores an old style must take care to keep it.
    auto selected = [](const PlotObject& o) { return (o.style.spare & kPlotObjectSelected) != 0; };

    Mode(view, viewcmd::ModeSelect);
    // A box round the left one only; then a box round the right one with Shift adds it.
    Drag(view, Point{c.x - 70, c.y - 30}, Point{c.x - 20, c.y + 20});
    // The box ran from -70 to -20 and so enclosed the left figure with 10 pixels to spare. It
    // began on an empty spot; a press on a selected figure would move it instead of opening a box.
    EXPECT_TRUE(selected(left));
    EXPECT_FALSE(selected(right));
    Drag(view, Point{c.x + 20, c.y - 30}, Point{c.x + 70, c.y + 20}, platform::MouseShift);
    EXPECT_TRUE(selected(left));
    EXPECT_TRUE(selected(right));
    // A box that cuts through a figure does not take it.
    Drag(view, Point{c.x - 45, c.y - 30}, Point{c.x + 45, c.y + 20});
    // The box from -45 to 45 held only the inner half of each figure. Drawn without Shift it also
    // dropped the earlier selection, so nothing is left selected.
    EXPECT_FALSE(selected(left));
    EXPECT_FALSE(selected(right));
    Drag(view, Point{c.x - 70, c.y - 30}, Point{c.x + 70, c.y + 20});
    ASSERT_TRUE(selected(left) && selected(right));

    // A drag from a selected figure moves both by the drag.
    const Point leftBefore = pdt_Screen(*plot, left, 0), rightBefore = pdt_Screen(*plot, right, 1);
    // The stored axis values are kept as they are, because Undo is compared with them exactly.
    // Moving back by the same number of pixels could leave a rounding difference, and that would
    // fail.
    const double held[2] = {left.corners[0], right.corners[3]};
    // The press lands on the top edge of the left rectangle, half way between -60 and -30. The
    // drag is 30 pixels right and 15 down, and the right figure must follow although the mouse
    // never touches it.
    Drag(view, Point{c.x - 45, c.y - 20}, Point{c.x - 15, c.y - 5});
    EXPECT_NEAR(pdt_Screen(*plot, left, 0).x, leftBefore.x + 30, 1);
    EXPECT_NEAR(pdt_Screen(*plot, left, 0).y, leftBefore.y + 15, 1);
    EXPECT_NEAR(pdt_Screen(*plot, right, 1).x, rightBefore.x + 30, 1);
    EXPECT_NEAR(pdt_Screen(*plot, right, 1).y, rightBefore.y + 15, 1);
    EXPECT_TRUE(selected(left) && selected(right));
    EXPECT_EQ(UndoMenuText(plot, false, nullptr).rfind("&Undo Move", 0), 0u);
    UndoRedo(plot, 1);
    EXPECT_EQ(left.corners[0], held[0]);
    EXPECT_EQ(right.corners[3], held[1]);
    UndoRedo(plot, 0);
    EXPECT_NEAR(pdt_Screen(*plot, left, 0).x, leftBefore.x + 30, 1);
    // Delete takes the whole selection, and Undo brings all of it back.
    app_->PostCommand(view, viewcmd::EditClear);
    // The command acts on the selection, which the move, its Undo and its Redo have left on both
    // figures.
    Pump();
    EXPECT_TRUE(plot->Objects.empty());
    UndoRedo(plot, 1);
    EXPECT_EQ(plot->Objects.size(), 2u);
    EXPECT_TRUE(shown_.empty()) << shown_[0];
}

TEST_F(PlotDrawing, ADoubleClickedFigureChangesItsStyleInItsDialogAsOneUndoStep) {
    CG2DDoc* plot = nullptr;
    CG2DView* view = Run(&plot);
    ASSERT_NE(view, nullptr);
    const Point c = pdt_Centre(plot->Curves[0]);
    Mode(view, kCmdModeRectangle);
    Drag(view, Point{c.x - 30, c.y - 20}, Point{c.x + 30, c.y + 20});
    ASSERT_EQ(plot->Objects.size(), 1u);
    PlotObject& box = *plot->Objects[0];
    // A copy, since box.style itself changes when the dialog is accepted.
    const GraphicStyle before = box.style;
    Mode(view, viewcmd::ModeSelect);
    std::string caption;
    // The answerer stands in for the user: while it is in scope it is handed each modal request
    // and its return value is the answer. It writes to caption by reference, so caption is
    // declared first and outlives it. Any request other than the object dialog is answered with
    // Failed.
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) {
        auto* dialog = dynamic_cast<CObjectDlg*>(&r);
        if (!dialog) return platform::dlgid::Failed;
        caption = dialog->Title();
        // The colour is looked up by its item data and not by its position, so the order of the
        // list does not matter.
        for (int i = 0; i < dialog->Count(objdlg::FillColor); ++i)
            if (dialog->GetItemData(objdlg::FillColor, i) == 2) dialog->SetSel(objdlg::FillColor, i);
        return platform::dlgid::Ok;
    });
    Click(view, c);
    // A double click follows a complete first click, as with a real mouse. The dialog opens and is
    // answered inside the Pump that comes next.
    app_->PostMouse(view, platform::MouseEventKind::DoubleClick, platform::MouseButton::Left, c, platform::MouseLeft);
    Pump();
    EXPECT_EQ(caption, "Rectangle");
    EXPECT_EQ(box.style.fillColor, 2);
    EXPECT_TRUE(box.style.spare & kPlotObjectSelected);
    EXPECT_EQ(UndoMenuText(plot, false, nullptr).rfind("&Undo Change Object", 0), 0u);
    UndoRedo(plot, 1);
    EXPECT_EQ(box.style.fillColor, before.fillColor);
    EXPECT_TRUE(box.style.spare & kPlotObjectSelected);  // the selection is not undone
}

// A point tag double-clicked opens the Tag dialog: another alias puts it on
// that curve, so that its text shows the new curve's values; lock and text
// colour go with it, and one Undo gives the tag back as it was.
TEST_F(PlotDrawing, ADoubleClickedTagTakesAnotherCurveAndItsTextChanges) {
    CG2DDoc* plot = nullptr;
    CG2DView* view = Run(&plot);
    ASSERT_NE(view, nullptr);
    ASSERT_GE(plot->CurveCount(), 2);
    const NearestCurvePoint on = FindNearestCurvePoint(*plot, pdt_Centre(plot->Curves[0]), 0, true);
    ASSERT_EQ(on.Curve, 0);
    PlotObject* tag = AddTagObject(*view, kObjTag, 0);
    ASSERT_NE(tag, nullptr);
    // Corner 0 is the tagged point on the curve and corner 1 the place of the text, here 20 pixels
    // to the right and 40 up. FromDevice turns those pixels back into axis values, as corners are
    // stored in axis units.
    tag->corners[0] = on.X;
    tag->corners[1] = on.Y;
    const Point at = pdt_Screen(*plot, *tag, 0);
    const PlotCurve& out = plot->Curves[0];
    tag->corners[2] = out.FromDevice(kAxisX, at.x + 20);
    tag->corners[3] = out.FromDevice(kAxisY, at.y - 40);
    Mode(view, viewcmd::ModeSelect);
    Pump();
    const std::string before = PointTagText(plot->Curves, *tag);
    // A tiny image is enough, because the context serves only to work out the tag's layout and
    // nothing is read back from the picture.
    platform::Image scratch(4, 4);
    auto surface = platform::CreateImageSurface(scratch);
    CDrawContext dc(surface.get());
    TagGeometry g;
    ASSERT_TRUE(GetTagGeometry(dc, plot->Curves, MakePlotObjectFrame(*view, dc), *tag, &g));
    // The text box depends on the font, so the point to click is taken from the computed layout
    // and not written down as fixed pixels.
    const Point onText{(g.TextBox.left + g.TextBox.right) / 2, (g.TextBox.top + g.TextBox.bottom) / 2};

    std::string caption;
    std::vector<std::string> aliases;
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) {
        auto* dialog = dynamic_cast<CObjectDlg*>(&r);
        if (!dialog) return platform::dlgid::Failed;
        caption = dialog->Title();
        for (int i = 0; i < dialog->Count(objdlg::Alias); ++i) aliases.push_back(dialog->GetItemText(objdlg::Alias, i));
        // Checks inside the answerer have to be EXPECT: an ASSERT returns without a value, which
        // does not compile in a lambda that returns one.
        EXPECT_EQ(dialog->GetSel(objdlg::Alias), 0);
        EXPECT_TRUE(dialog->HasControl(objdlg::Font));
        EXPECT_FALSE(dialog->HasControl(objdlg::Alias2)) << "a point tag has one curve";
        // The list has one entry per curve in curve order, as checked below, so entry 1 stands for
        // Curves[1].
        dialog->SetSel(objdlg::Alias, 1);
        dialog->SetCheck(objdlg::Lock, 1);
        // For a tag the fill colour list sets the colour of the text, which is why the result is
        // looked for in font.color and not in the style.
        for (int i = 0; i < dialog->Count(objdlg::FillColor); ++i)
            if (dialog->GetItemData(objdlg::FillColor, i) == 2) dialog->SetSel(objdlg::FillColor, i);
        return platform::dlgid::Ok;
    });
    Click(view, onText);
    app_->PostMouse(view, platform::MouseEventKind::DoubleClick, platform::MouseButton::Left, onText,
                    platform::MouseLeft);
    Pump();
    EXPECT_EQ(caption, "Tag");
    ASSERT_EQ(aliases.size(), static_cast<size_t>(plot->CurveCount()));
    EXPECT_EQ(aliases[1], plot->Curves[1].ExprText[kAxisY]);
    // Index and curve id have to change together, since the tag records its curve both ways.
    EXPECT_EQ(tag->plot, 1);
    EXPECT_EQ(tag->alias1, plot->Curves[1].CurveId);
    EXPECT_NE(tag->flags & kObjectLocked, 0);
    EXPECT_EQ(tag->font.color, 2);
    EXPECT_NE(PointTagText(plot->Curves, *tag), before);
    EXPECT_EQ(UndoMenuText(plot, false, nullptr).rfind("&Undo Change Object", 0), 0u);
    UndoRedo(plot, 1);
    EXPECT_EQ(tag->plot, 0);
    EXPECT_EQ(PointTagText(plot->Curves, *tag), before);
}

// A figure's dialog places it on the window (Absolute) or on a curve
// (Relative); either way it stays where it was on the screen.
TEST_F(PlotDrawing, AFigureMadeAbsoluteKeepsItsPlaceOnTheWindow) {
    CG2DDoc* plot = nullptr;
    CG2DView* view = Run(&plot);
    ASSERT_NE(view, nullptr);
    const Point c = pdt_Centre(plot->Curves[0]);
    Mode(view, kCmdModeRectangle);
    Drag(view, Point{c.x - 30, c.y - 20}, Point{c.x + 30, c.y + 20});
    ASSERT_EQ(plot->Objects.size(), 1u);
    PlotObject& box = *plot->Objects[0];
    ASSERT_EQ(box.plot, 0);
    const Point corner = pdt_Screen(*plot, box, 0);
    Mode(view, viewcmd::ModeSelect);
    // Both start with the opposite of what is expected, so the test also fails if the dialog never
    // opens.
    bool relative = false, listOn = true;
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) {
        auto* dialog = dynamic_cast<CObjectDlg*>(&r);
        if (!dialog) return platform::dlgid::Failed;
        relative = dialog->GetCheck(objdlg::Relative) != 0;
        // UserClick lets the dialog react as it would to the user. The state of the alias list is
        // read afterwards to see that reaction.
        dialog->UserClick(objdlg::Absolute);
        listOn = dialog->GetSel(objdlg::Alias) >= 0;
        return platform::dlgid::Ok;
    });
    Click(view, c);
    app_->PostMouse(view, platform::MouseEventKind::DoubleClick, platform::MouseButton::Left, c, platform::MouseLeft);
    Pump();
    EXPECT_TRUE(relative) << "drawn on a curve";
    EXPECT_FALSE(listOn) << "Absolute clears the curve";
    EXPECT_EQ(box.plot, -1);
    platform::Rect area;
    view->GetDrawArea(nullptr, &area);
    PlotObjectFrame frame;
    frame.DrawArea = area;
    // On the window the corners are relative units, so the curve's scaling no longer applies and
    // the drawing area in the frame takes its place. The earlier pixel position came from the
    // curve, and the two must agree.
    const Point now = PlotPointToScreen(plot->Curves, frame, -1, box.corners[0], box.corners[1]);
    EXPECT_LE(std::abs(now.x - corner.x), 1);
    EXPECT_LE(std::abs(now.y - corner.y), 1);
}

TEST_F(PlotDrawing, APolygonsDialogPutsItBehindTheCurvesAndPinsAPointAsOneUndoStep) {
    CG2DDoc* plot = nullptr;
    CG2DView* view = Run(&plot);
    ASSERT_NE(view, nullptr);
    const Point c = pdt_Centre(plot->Curves[0]);
    Mode(view, kCmdModePolygon);
    for (Point p : {Point{c.x - 40, c.y - 20}, Point{c.x + 40, c.y - 20}, Point{c.x, c.y + 30}}) Click(view, p);
    app_->PostKeyDown(view, platform::key::Escape);
    Pump();
    ASSERT_FALSE(plot->Objects.empty());
    PlotObject& polygon = *plot->Objects.back();
    ASSERT_EQ(polygon.type, kObjPoly);
    ASSERT_EQ(polygon.vertices.size(), 4u);
    EXPECT_FALSE(IsBackLayerObject(polygon));
    std::string caption;
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) {
        auto* dialog = dynamic_cast<CObjectDlg*>(&r);
        if (!dialog) return platform::dlgid::Failed;
        caption = dialog->Title();
        dialog->SetCheck(objdlg::Background, 1);
        // The y fields of the points have consecutive control ids, so PointY + 2 belongs to
        // vertices[2], the lowest corner of the triangle. The word MIN in place of a number sets
        // its modeY to 1.
        dialog->SetText(objdlg::PointY + 2, "MIN");
        return platform::dlgid::Ok;
    });
    // Called directly and not through a double click. The dialog is answered before the call
    // returns, so no Pump is needed.
    ASSERT_TRUE(EditPlotFigure(*view, polygon));
    EXPECT_EQ(caption, "Polygon");
    EXPECT_EQ(polygon.first, 1);
    EXPECT_EQ(polygon.vertices[2].modeY, 1);
    // Deselected, it is drawn in the pass behind the curves.
    polygon.style.spare &= static_cast<uint8_t>(~kPlotObjectSelected);
    // first alone does not decide the layer: a selected object counts as front, which is why the
    // selected bit had to be cleared before this check.
    EXPECT_TRUE(IsBackLayerObject(polygon));
    // A MIN y lies below the plot's drawing area.
    PlotObjectFrame frame;
    view->GetDrawArea(nullptr, &frame.DrawArea);
    // Screen y grows downwards, so a value greater than the bottom edge is below the drawing area.
    EXPECT_GT(PolygonVertexToScreen(plot->Curves, frame, polygon.plot, polygon.vertices[2]).y, frame.DrawArea.bottom);
    EXPECT_EQ(UndoMenuText(plot, false, nullptr).rfind("&Undo Change Object", 0), 0u);
    // The layer and the pinned vertex were changed in the same dialog, so a single Undo has to
    // take back both.
    UndoRedo(plot, 1);
    EXPECT_EQ(polygon.first, 0);
    EXPECT_EQ(polygon.vertices[2].modeY, 0);
}

TEST_F(PlotDrawing, ANewTextTakesTheCircuitsDefaultFontAndLeavesItsOwnAsTheNextDefault) {
    CG2DDoc* plot = nullptr;
    CG2DView* view = Run(&plot);
    ASSERT_NE(view, nullptr);
    CCTDoc* circuit = plot->Circuit();
    ASSERT_NE(circuit, nullptr);
    // The values set here are picked to be recognisable, so that the sheet can show them only if
    // it was filled from the circuit's defaults. applyFillToText makes the fill colour part of
    // what a new text takes.
    circuit->defaultObject.font.height = -14;
    circuit->defaultObject.font.color = 9;
    circuit->defaultObject.applyFillToText = 1;
    circuit->defaultObject.style.fillColor = 11;
    FontSpec offered{};
    int offeredFill = -1;
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) {
        auto* sheet = dynamic_cast<CAnalysisTextSheet*>(&r);
        if (!sheet) return platform::dlgid::Failed;
        // Read before the test changes the colour, so it shows what the sheet offered and not what
        // was typed in.
        offered = sheet->values.font;
        offeredFill = sheet->values.fillColor;
        sheet->values.font.color = 2;
        sheet->GetPage(0)->SetText(anatext::TextEdit, "KNEE");
        sheet->PressButton(platform::dlgid::Ok);
        // If the sheet has not accepted OK it is still open, and the answer is Cancel. No text is
        // then added and the checks below fail.
        return sheet->HasEnded() ? sheet->Result() : platform::dlgid::Cancel;
    });
    Mode(view, kCmdModeText);
    Click(view, pdt_Centre(plot->Curves[0]));
    EXPECT_EQ(offered.height, -14);
    EXPECT_EQ(offered.color, 9);
    EXPECT_EQ(offeredFill, 11);
    ASSERT_EQ(plot->Objects.size(), 1u);
    EXPECT_EQ(plot->Objects[0]->font.color, 2);
    // The colour chosen for this text replaces 9 as the circuit's default, so it is found in both
    // places.
    EXPECT_EQ(circuit->defaultObject.font.color, 2);
}

// ---- without a window

TEST(PlotDrawGeometry, NewFiguresTakeTheDefaultStyleMadeVisible) {
    GraphicStyle none;  // no line, no fill
    GraphicStyle filled;
    filled.color = kColorNone;
    filled.fillColor = 6;
    struct Case {
        int kind;
        // A reference, so the two styles above must outlive the table.
        const GraphicStyle& from;
        int line, fill;
    };
    // A closed figure with neither line nor fill gets line colour 4, while one with a fill may
    // stay without a line. A line or brace loses its fill, so it needs colour 4 even when the
    // default is filled. A picture shows itself and takes neither.
    const Case cases[] = {
        {kObjRectangle, none, 4, kColorNone}, {kObjRectangle, filled, kColorNone, 6},
        {kObjLine, filled, 4, kColorNone},    {kObjBraces, none, 4, kColorNone},
        {kObjPicture, filled, kColorNone, kColorNone}, {kObjText, filled, kColorNone, 6},
    };
    for (const Case& k : cases) {
        const GraphicStyle s = NewFigureStyle(k.kind, k.from);
        EXPECT_EQ(s.color, k.line) << k.kind;
        EXPECT_EQ(s.fillColor, k.fill) << k.kind;
    }
    EXPECT_EQ(FigureKindOfMode(kCmdModePolygon), kObjPoly);
    EXPECT_EQ(FigureKindOfMode(kCmdModePie), kObjPie);
    // 0 means that the mode draws no figure.
    EXPECT_EQ(FigureKindOfMode(viewcmd::ModeSelect), 0);
}

TEST(PlotDrawGeometry, AMovedObjectKeepsItsUnitsAndItsPinnedVertices) {
    twtest::PlotDrawFixture f;
    // The plot is 260 by 180 pixels and both axes run from 0 to 10, which gives the 26 and 18
    // pixels per unit used below.
    const int c = f.AddCurve(DeviceRect{40, 20, 300, 200}, 0, 10, 0, 10);
    PlotObjectFrame frame;
    frame.DrawArea = Rect{0, 0, 320, 220};
    struct Case {
        int curve;
        double x1, y1, x2, y2;
        double wantX1, wantY1;
    };
    // 26 pixels are one X unit of the curve, 18 one Y unit (upwards); on the
    // window 32 pixels are 1000 relative units across, 22 down.
    const Case cases[] = {{c, 2, 3, 4, 5, 3, 2}, {-1, 1000, 1000, 2000, 2000, 2000, 2000}};
    // Moving down lowers y on a curve, from 3 to 2, but raises it on the window, from 1000 to
    // 2000, because relative units count from the top.
    for (const Case& k : cases) {
        PlotObject o;
        o.type = kObjRectangle;
        o.plot = o.plot2 = k.curve;
        o.corners[0] = k.x1, o.corners[1] = k.y1, o.corners[2] = k.x2, o.corners[3] = k.y2;
        MovePlotObjectBy(f.doc, frame, o, k.curve >= 0 ? 26 : 32, k.curve >= 0 ? 18 : 22);
        EXPECT_NEAR(o.corners[0], k.wantX1, 1e-9) << k.curve;
        EXPECT_NEAR(o.corners[1], k.wantY1, 1e-9) << k.curve;
        EXPECT_NEAR(o.corners[2] - o.corners[0], k.x2 - k.x1, 1e-9) << k.curve;
    }
    // A polygon vertex pinned to an axis end stays there.
    PlotObject poly;
    poly.type = kObjPoly;
    poly.plot = c;
    PlotVertex pinned;
    // modeX 1 ties x to an end of the axis, so its stored x has no say in the position and must
    // stay 0. The free vertex gets the same 26 pixels and goes from 5 to 6.
    pinned.modeX = 1;
    pinned.y = 5;
    PlotVertex free;
    free.x = 5;
    free.y = 5;
    poly.vertices = {pinned, free};
    MovePlotObjectBy(f.doc, frame, poly, 26, 0);
    EXPECT_EQ(poly.vertices[0].modeX, 1);
    EXPECT_EQ(poly.vertices[0].x, 0);
    EXPECT_NEAR(poly.vertices[1].x, 6, 1e-9);
}

TEST(PlotDrawGeometry, BackLayerObjectsDrawInTheFirstPassAndAlsoDuringARun) {
    twtest::PlotDrawFixture f;
    const int c = f.AddCurve(DeviceRect{40, 20, 300, 200}, 0, 10, 0, 10);
    PlotObject* back = f.doc.NewGraphicObject();
    back->type = kObjRectangle;
    back->plot = back->plot2 = c;
    back->style.color = 2;
    back->style.fillColor = 2;
    back->first = 1;
    // In pixels this covers x from 66 to 144, and the front rectangle x from 196 to 274. They do
    // not overlap, so neither can hide the other from the colour counts.
    back->corners[0] = 1, back->corners[1] = 9, back->corners[2] = 4, back->corners[3] = 6;
    PlotObject* front = f.doc.NewGraphicObject();
    front->type = kObjRectangle;
    front->plot = front->plot2 = c;
    front->style.color = 9;
    front->style.fillColor = 9;
    front->corners[0] = 6, front->corners[1] = 9, front->corners[2] = 9, front->corners[3] = 6;
    PlotObjectFrame frame;
    frame.DrawArea = Rect{0, 0, 320, 220};
    struct Case {
        int pass;
        bool running;
        bool back, front;
    };
    // Pass 1 is the one behind the curves, 0 the one in front, and -1 draws both. While a run is
    // going pass 1 still draws its objects, but pass 0 draws nothing.
    const Case cases[] = {{1, false, true, false}, {0, false, false, true}, {-1, false, true, true},
                          {1, true, true, false},  {0, true, false, false}};
    for (const Case& k : cases) {
        f.Clear();
        f.doc.Run.Running = k.running;
        DrawPlotObjects(*f.dc, f.doc, frame, -1, k.pass);
        // A colour found anywhere in the plot area proves that its rectangle was drawn, since each
        // has a colour of its own.
        EXPECT_EQ(f.Count(2, 40, 20, 300, 200) > 0, k.back) << k.pass << k.running;
        EXPECT_EQ(f.Count(9, 40, 20, 300, 200) > 0, k.front) << k.pass << k.running;
    }
    f.doc.Run.Running = false;
    // Selected, it comes forward to the second pass.
    back->style.spare |= kPlotObjectSelected;
    EXPECT_FALSE(IsBackLayerObject(*back));
}

TEST(PlotDrawGeometry, DataPointLabelsCircleTheirPointAndStayInsideThePlot) {
    twtest::PlotDrawFixture f;
    const int c = f.AddCurve(DeviceRect{40, 20, 300, 200}, 0, 10, 0, 10);
    PlotCurve& curve = f.doc.Curves[static_cast<size_t>(c)];
    curve.LabelTexts = {"MID", "EDGE"};
    // Count, texts and points belong together by index: "MID" goes with (5, 5) and "EDGE" with
    // (9.8, 5). The second is at x = 40 + 9.8 * 26, about 295, only 5 pixels from the right edge
    // at 300.
    curve.LabelCount = 2;
    // At (5, 5): pixel (170, 110); at (9.8, 5) the text would leave the plot.
    curve.LabelPoints = {{{5, 5}, {9.8, 5}}};
    FontSpec font{};
    f.Clear();
    DrawCurveLabels(*f.dc, f.doc.Curves, -1, font, 1, kColorNone, 1);
    // The circle of radius 4 round each point, its centre empty.
    for (const Point p : {Point{170, 110}, Point{295, 110}}) {
        // The outline may fall on the third or the fourth pixel from the centre, depending on how
        // the circle is rasterised, so either is accepted.
        EXPECT_TRUE(f.Is(p.x - 4, p.y, 1) || f.Is(p.x - 3, p.y, 1)) << p.x;
        EXPECT_TRUE(f.Is(p.x + 4, p.y, 1) || f.Is(p.x + 3, p.y, 1)) << p.x;
        EXPECT_FALSE(f.Is(p.x, p.y, 1)) << p.x;
    }
    // "MID" hangs below and right of its point; "EDGE" stands above and left.
    EXPECT_GT(f.Count(1, 172, 112, 230, 140), 0);
    // The empty areas begin outside the circle: it reaches from 166 to 174 across and from 106 to
    // 114 down, so its own pixels cannot be counted as text.
    EXPECT_EQ(f.Count(1, 120, 80, 164, 104), 0);
    EXPECT_GT(f.Count(1, 240, 80, 293, 108), 0);
    EXPECT_EQ(f.Count(1, 297, 116, 300, 140), 0);
}

}  // namespace

// A DIFD curve in a window keeps what its pixels show: where both inputs
// change within a pixel of each other the run stored the repeated level twice,
// and the repeat goes once the run ends; the differences and the levels around
// them stay, and the run's first and last points too.
TEST_F(PlotDrawing, ADifferenceCurveKeepsOnePointOfALevelPerPixel) {
    CG2DDoc* plot = nullptr;
    // A and B both pulse from 1000 to 1010 ns, so there they agree. B alone pulses again from 5000
    // to 5005 ns, and that is the one stretch where the difference shows.
    CG2DView* view = RunTransientInWindow(
        "dif.ckt",
        "Glitch\nU1 STIM(1,1) $G_DPWR $G_DGND A IO_STD TIMESTEP=1N\n+ 0 0 1000N 1 1010N 0\n"
        "U2 STIM(1,1) $G_DPWR $G_DGND B IO_STD TIMESTEP=1N\n+ 0 0 1000N 1 1010N 0 5000N 1 5005N 0\n"
        ".TRAN 10N 10U\n.PRINT TRAN DIFD(D(A),D(B))\n.END\n",
        &plot);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(plot->CurveCount(), 1);
    const PlotCurve& c = plot->Curves[0];
    ASSERT_GT(c.PlotWidth, 0);
    // DeviceScale is pixels per second on this axis, so its inverse is the time that one pixel
    // covers. Only the size counts, hence fabs.
    const double pixel = 1.0 / std::fabs(c.DeviceScale[kAxisX]);
    // With 10 us across the plot this holds for a plot less than 1000 pixels wide. On a wider one
    // the two changes would fall on separate pixels and the test would have nothing to show.
    ASSERT_GT(pixel, 10e-9);  // the two changes of 1000n and 1010n share a pixel
    std::vector<std::pair<double, int>> points;
    for (int i = c.RunFirst[0]; i <= c.RunLast[0]; ++i)
        points.emplace_back(plot->GetValue(c.DataColumn[kSlotX], i),
                            static_cast<int>(plot->GetValue(c.DataColumn[kSlotY], i)));
    // Dropping points shortens the run, so the document's stored rows and the curve's own last
    // index have to be brought down together.
    ASSERT_EQ(c.PointIndex, c.RunLast[0]);
    ASSERT_GE(points.size(), 4u);
    EXPECT_EQ(points.front(), std::make_pair(0.0, 504));
    EXPECT_DOUBLE_EQ(points.back().first, 10e-6);
    // Two neighbours may share a level only if they are at least a pixel apart; where the level
    // changes any distance is allowed.
    for (size_t i = 1; i < points.size(); ++i)
        EXPECT_TRUE(points[i].second != points[i - 1].second || points[i].first - points[i - 1].first >= pixel)
            << "a repeated level at " << points[i].first;
    // Looks a point up by time to within a picosecond, so it finds stored points only and does not
    // interpolate. -1 means that there is none, and it cannot be mistaken for a level such as 504
    // or 507.
    const auto at = [&](double t) {
        for (const auto& p : points)
            if (std::fabs(p.first - t) < 1e-12) return p.second;
        return -1;
    };
    // The second pulse lasts 5 ns, less than a pixel, yet both of its edges must survive, because
    // thinning may remove repeated levels but not a change.
    EXPECT_EQ(at(5000e-9), 507);
    EXPECT_EQ(at(5005e-9), 504);
}
