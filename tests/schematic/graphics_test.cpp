// Graphic objects, line-end marks, styled rectangles and tags drawn into an
// image at one circuit unit per pixel, checked where a wrong drawing shows.
#include "schematic/graphics.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "schematic/geometry.h"
#include "tests/schematic/geom_fixture.h"

namespace {

using platform::Point;
using platform::Rect;
using schtest::Sheet;

constexpr int grt_kBlack = 0;
constexpr int grt_kRed = 4;
constexpr int grt_kBlue = 1;
constexpr int grt_kSelect = 12;

FigureDrawContext grt_Figure(int kind, Point a, Point b, int line, int fill) {
    FigureDrawContext f;
    f.Init(kDrawModeNormal);
    f.kind = static_cast<int16_t>(kind);
    f.corners[0] = a;
    f.corners[1] = b;
    f.style.color = static_cast<uint8_t>(line);
    f.style.fillColor = static_cast<uint8_t>(fill);
    return f;
}

// Records the handles asked for.
struct grt_Hooks final : GraphicLayerHooks {
    std::vector<unsigned> masks;
    int attributeCalls = 0;
    void DrawHandles(CDrawContext&, Point, Point, unsigned mask, int) override { masks.push_back(mask); }
    void DrawAttributeTexts(CDrawContext&, SchematicObject*) override { ++attributeCalls; }
};

TEST(SchematicGraphics, EachFigureKindDrawsItsShape) {
    Sheet s;
    struct Probe {
        Point p;
        int color;  // -1: left blank
    };
    struct Case {
        const char* what;
        int kind;
        uint16_t flags;
        int line, fill;
        std::vector<Probe> probes;
    } cases[] = {
        {"filled rectangle",
         kFigureRectangle,
         0,
         grt_kBlack,
         grt_kRed,
         {{{50, 50}, grt_kRed}, {{20, 20}, grt_kBlack}, {{80, 50}, grt_kBlack}, {{81, 50}, -1}}},
        {"rounded corners of radius 24",
         kFigureRectangle,
         kShapeRounded,
         grt_kBlack,
         grt_kRed,
         {{{21, 21}, -1}, {{50, 20}, grt_kBlack}, {{50, 50}, grt_kRed}}},
        {"ellipse",
         kFigureEllipse,
         0,
         grt_kBlack,
         grt_kRed,
         {{{50, 50}, grt_kRed}, {{22, 22}, -1}, {{50, 20}, grt_kBlack}}},
        {"diamond",
         kFigureDiamond,
         0,
         grt_kBlack,
         grt_kRed,
         {{{50, 50}, grt_kRed}, {{25, 25}, -1}, {{50, 20}, grt_kBlack}}},
        {"diamond without a line: outline only, unfilled", kFigureDiamond, 0, 74, grt_kRed, {{{50, 50}, -1}}},
        {"line", kFigureLine, 0, grt_kBlue, 74, {{{50, 50}, grt_kBlue}, {{30, 70}, -1}}},
        // A quarter about the lower left corner from (80, 80) round to (20, 20).
        {"pie",
         kFigurePie,
         0,
         grt_kBlack,
         grt_kRed,
         {{{35, 65}, grt_kRed}, {{70, 30}, -1}, {{10, 90}, -1}, {{50, 80}, grt_kBlack}}},
        {"arc: not filled", kFigureArc, 0, grt_kBlack, grt_kRed, {{{35, 65}, -1}, {{50, 80}, -1}}},
    };
    for (const Case& c : cases) {
        s.Clear();
        FigureDrawContext f = grt_Figure(c.kind, Point{20, 20}, Point{80, 80}, c.line, c.fill);
        f.shapeFlags = c.flags;
        f.Draw(*s.dc);
        for (const Probe& p : c.probes) {
            if (p.color < 0)
                EXPECT_TRUE(s.IsBlank(p.p.x, p.p.y)) << c.what << " at " << p.p.x << "," << p.p.y;
            else
                EXPECT_TRUE(s.Is(p.p.x, p.p.y, p.color)) << c.what << " at " << p.p.x << "," << p.p.y;
        }
    }
    // Braces draw within their rectangle, a pair on both sides.
    for (int kind : {kFigureLeftBrace, kFigureRightBrace, kFigureBraces}) {
        s.Clear();
        grt_Figure(kind, Point{20, 20}, Point{80, 180}, grt_kBlack, 74).Draw(*s.dc);
        EXPECT_GT(s.Inked(Rect{18, 18, 83, 183}), 100) << kind;
        EXPECT_EQ(s.Inked(Rect{0, 0, 320, 17}), 0) << kind;
        // The point of a brace is the middle of the side it faces.
        EXPECT_EQ(s.Inked(Rect{18, 97, 24, 104}) > 0, kind != kFigureRightBrace) << kind;
        EXPECT_EQ(s.Inked(Rect{77, 97, 83, 104}) > 0, kind != kFigureLeftBrace) << kind;
    }
}

TEST(SchematicGraphics, ArcsAreAQuarterWhicheverWayTheyAreDrawn) {
    Sheet s;
    // Both ends lie on the ellipse; the arc is the quarter between them, never
    // the other three.
    const Point ends[4][2] = {
        {{130, 90}, {190, 140}}, {{190, 90}, {130, 140}}, {{130, 140}, {190, 90}}, {{190, 140}, {130, 90}}};
    for (const auto& e : ends) {
        const Point a = e[0], b = e[1];
        const Rect box = QuarterEllipseBox(a, b, false);
        const Point c{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
        EXPECT_EQ(box.Width(), 2 * std::abs(b.x - a.x));
        EXPECT_EQ(box.Height(), 2 * std::abs(b.y - a.y));
        EXPECT_TRUE((a.x == c.x && b.y == c.y) || (a.y == c.y && b.x == c.x));
        // Midway along the quarter, and the same point mirrored through the centre.
        const Point mid{c.x + static_cast<int>(0.7071 * (a.x + b.x - 2 * c.x)),
                        c.y + static_cast<int>(0.7071 * (a.y + b.y - 2 * c.y))};
        const Point far{2 * c.x - mid.x, 2 * c.y - mid.y};
        s.Clear();
        grt_Figure(kFigureArc, a, b, grt_kBlack, 74).Draw(*s.dc);
        EXPECT_GT(s.Count(grt_kBlack, Rect{mid.x - 3, mid.y - 3, mid.x + 4, mid.y + 4}), 0) << a.x << "," << a.y;
        EXPECT_EQ(s.Inked(Rect{far.x - 3, far.y - 3, far.x + 4, far.y + 4}), 0) << a.x << "," << a.y;
    }
}

TEST(SchematicGraphics, PatternsAndWidthsShowOnLines) {
    Sheet s;
    FigureDrawContext f = grt_Figure(kFigureLine, Point{10, 50}, Point{210, 50}, grt_kBlue, 74);
    f.style.pattern = 1;  // dash 3, gap 1
    f.Draw(*s.dc);
    const int solid = s.Count(grt_kBlue, Rect{10, 50, 210, 51});
    EXPECT_GT(solid, 120);
    EXPECT_LT(solid, 180);
    s.Clear();
    f.style.pattern = 0;
    f.style.width = 5;
    f.penWidth = 5;
    f.Draw(*s.dc);
    EXPECT_TRUE(s.Is(100, 48, grt_kBlue));
    EXPECT_TRUE(s.Is(100, 52, grt_kBlue));
    EXPECT_TRUE(s.IsBlank(100, 56));
}

TEST(SchematicGraphics, ArrowHeadsAtEachEnd) {
    Sheet s;
    // Width 2 in a schematic: a filled triangle 10 long and 5 either side.
    FigureDrawContext f = grt_Figure(kFigureLine, Point{20, 100}, Point{200, 100}, grt_kBlack, 74);
    f.style.width = 2;
    f.shapeFlags = 0x1001;
    EXPECT_EQ(f.MarkSize(), 5);
    f.Draw(*s.dc);
    EXPECT_TRUE(s.Is(192, 97, grt_kBlack));  // inside the triangle near its base
    EXPECT_TRUE(s.Is(192, 103, grt_kBlack));
    EXPECT_TRUE(s.IsBlank(192, 107));
    EXPECT_TRUE(s.IsBlank(186, 97));        // behind its base
    EXPECT_TRUE(s.Is(28, 97, grt_kBlack));  // the begin mark
    // Each form at a zero-length segment draws without dividing by zero.
    for (unsigned form : {kMarkFilledTriangle, kMarkOpenV, kMarkCircle, kMarkDiamond}) {
        s.Clear();
        const platform::PenDesc old = s.surface->SetPen(s.dc->GetPenObject(grt_kBlack));
        DrawArrowHead(*s.dc, Point{100, 100}, Point{100, 100}, form, 5);
        s.surface->SetPen(old);
        EXPECT_GT(s.Inked(Rect{85, 90, 106, 111}), 3) << form;
    }
}

TEST(SchematicGraphics, StyledRectanglesFrameAndFill) {
    Sheet s;
    DrawStyledRectangle(*s.dc, Rect{60, 60, 20, 20}, grt_kBlack, grt_kRed, 1);  // given reversed
    EXPECT_TRUE(s.Is(40, 40, grt_kRed));
    EXPECT_TRUE(s.Is(18, 40, grt_kBlack));  // one unit wider on the left, and one more for the odd width
    EXPECT_TRUE(s.Is(60, 40, grt_kBlack));
    s.Clear();
    DrawStyledRectangle(*s.dc, Rect{20, 20, 60, 60}, grt_kBlack, 74, 4);
    EXPECT_TRUE(s.IsBlank(40, 40));
    EXPECT_TRUE(s.Is(40, 18, grt_kBlack));  // grown by half the width
    s.Clear();
    DrawStyledRectangle(*s.dc, Rect{20, 20, 60, 60}, 74, 74, 1);
    EXPECT_EQ(s.Inked(Rect{0, 0, 320, 240}), 0);
}

TEST(SchematicGraphics, LayerDrawsSelectedFiguresOnTopAndKeepsToItsPage) {
    Sheet s;
    schtest::Circuit c;
    // The selected rectangle comes first in the list; the other overlaps it.
    SchematicObject* chosen = c.Graphic(kFigureRectangle, 2, 2, 8, 8, grt_kBlack, grt_kBlue);
    chosen->state |= kObjectSelected;
    c.Graphic(kFigureRectangle, 5, 5, 12, 12, grt_kBlack, grt_kRed);
    c.Graphic(kFigureRectangle, 20, 2, 25, 8, grt_kBlack, grt_kRed, 1);  // another page
    SchematicObject* away = c.Graphic(kFigureRectangle, 30, 2, 35, 8, grt_kBlack, grt_kRed);
    grt_Hooks hooks;
    GraphicLayerRequest q;
    q.objects = &c.doc->objects;
    q.visible = Rect{0, 0, 200, 240};
    q.selectColor = grt_kSelect;
    q.hooks = &hooks;
    q.attributeTexts = true;
    DrawGraphics(*s.dc, q);
    EXPECT_TRUE(s.Is(52, 52, grt_kBlue));    // the overlap shows the selected one
    EXPECT_TRUE(s.Is(16, 40, grt_kSelect));  // its frame in the selection colour
    EXPECT_TRUE(s.Is(90, 90, grt_kRed));
    EXPECT_TRUE(s.IsBlank(180, 40));  // the other page
    EXPECT_TRUE(s.IsBlank(260, 40));  // outside the visible rectangle
    EXPECT_EQ(hooks.masks, std::vector<unsigned>{kHandlesAllNormalized});
    EXPECT_EQ(hooks.attributeCalls, 2);

    // While an analysis runs nothing shows selected; a filter passes only what it asks for.
    s.Clear();
    hooks.masks.clear();
    q.analysisActive = true;
    DrawGraphics(*s.dc, q);
    EXPECT_TRUE(s.Is(16, 40, grt_kBlack));
    EXPECT_TRUE(hooks.masks.empty());
    s.Clear();
    q.analysisActive = false;
    q.filterMask = kObjectSelected;
    q.filterWanted = kObjectSelected;
    DrawGraphics(*s.dc, q);
    EXPECT_TRUE(s.IsBlank(90, 90));
    EXPECT_TRUE(s.Is(40, 40, grt_kBlue));
    (void)away;
}

TEST(SchematicGraphics, DimensionTagsCentreTheirValueAndReportWhereTheyLie) {
    Sheet s;
    TagFigure tag;
    tag.kind = kFigureHorizontalTag;
    tag.points[0] = Point{60, 200};
    tag.points[1] = Point{260, 180};
    tag.anchor = Point{0, 80};
    tag.text = "2ms";
    tag.colorIndex = grt_kRed;
    tag.marks = kMarkFilledTriangle;
    DrawRangeTag(*s.dc, tag, nullptr);
    const TagLayout g = LayoutTag(*s.dc, tag);
    EXPECT_EQ((g.textBox.left + g.textBox.right) / 2, 160);
    EXPECT_GT(s.Count(grt_kRed, g.textBox), 5);  // the text
    EXPECT_TRUE(s.Is(70, 80, grt_kRed));         // the dimension line's pieces
    EXPECT_TRUE(s.Is(250, 80, grt_kRed));
    EXPECT_GT(s.Count(grt_kRed, Rect{59, 120, 62, 160}), 5);  // a dotted leader
    EXPECT_LT(s.Count(grt_kRed, Rect{59, 120, 62, 160}), 40);
    EXPECT_TRUE(s.Is(64, 78, grt_kRed));  // the mark at the first end

    // A hit region draws nothing.
    s.Clear();
    HitRegion hit;
    DrawRangeTag(*s.dc, tag, &hit);
    EXPECT_EQ(s.Inked(Rect{0, 0, 320, 240}), 0);
    EXPECT_TRUE(hit.Contains(Point{160, 80}));
    EXPECT_TRUE(hit.Contains(Point{60, 150}));
    EXPECT_TRUE(hit.Contains(Point{263, 180}));
    EXPECT_FALSE(hit.Contains(Point{160, 150}));

    // Vertical: the same turned.
    tag.kind = kFigureVerticalTag;
    tag.points[0] = Point{40, 20};
    tag.points[1] = Point{60, 220};
    tag.anchor = Point{200, 0};
    EXPECT_EQ(LayoutTag(*s.dc, tag).lineEnds[0], (Point{200, 20}));
    EXPECT_EQ(LayoutTag(*s.dc, tag).lineEnds[1], (Point{200, 220}));
}

TEST(SchematicGraphics, PointTagsStandAwayFromTheirPoint) {
    Sheet s;
    TagFigure tag;
    tag.kind = kFigurePointTag;
    tag.points[0] = Point{100, 150};
    tag.anchor = Point{160, 100};
    tag.text = "1.5m,2.25";
    tag.colorIndex = grt_kBlue;
    tag.selected = true;
    tag.selectColor = grt_kSelect;
    DrawPointTag(*s.dc, tag, nullptr);
    const TagLayout g = LayoutTag(*s.dc, tag);
    EXPECT_EQ(g.textBox.left, 160);    // right of the anchor
    EXPECT_EQ(g.textBox.bottom, 100);  // above it
    EXPECT_GT(s.Count(grt_kSelect, g.textBox), 5);
    EXPECT_TRUE(s.Is(g.textBox.right - 1, 100, grt_kSelect));  // the underline
    EXPECT_TRUE(s.Is(130, 125, grt_kSelect));                  // the leader
    // The anchor to the left and below puts the text there.
    tag.anchor = Point{40, 200};
    const TagLayout left = LayoutTag(*s.dc, tag);
    EXPECT_EQ(left.textBox.right, 40);
    EXPECT_EQ(left.textBox.top, 200);
    // A limited width.
    tag.maxTextWidth = 20;
    EXPECT_EQ(LayoutTag(*s.dc, tag).textBox.Width(), 20);

    HitRegion hit;
    tag.anchor = Point{160, 100};
    DrawPointTag(*s.dc, tag, &hit);
    EXPECT_TRUE(hit.Contains(Point{130, 125}));
    EXPECT_TRUE(hit.Contains(Point{134, 125}));
    EXPECT_FALSE(hit.Contains(Point{140, 140}));
    EXPECT_TRUE(hit.Contains(Point{165, 95}));
}

}  // namespace
