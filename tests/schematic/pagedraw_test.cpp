// The schematic page draw and the pane geometry: the zoom table and its
// extents, the draw-filter codes, the selection-handle masks, where the split
// bars put the panes, where zoom and scrolling put a pane's origin, and the
// shipped amplifier drawn on an image: wires and parts in their colours, the
// grid, texts, and what the filter and a protected file leave out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "core/paths.h"
#include "document/cfsections.h"
#include "document/circuitfile.h"
#include "document/cirdoc.h"
#include "document/attributes.h"
#include "document/cirio.h"
#include "document/nodes.h"
#include "library/component_library.h"
#include "library/component_startup.h"
#include "library/shapelib.h"
#include "library/shapestartup.h"
#include "platform/draw.h"
#include "platform/image.h"
#include "schematic/pagedraw.h"
#include "schematic/paint.h"
#include "shell/ui/colortable.h"
#include "shell/drawcontext.h"
#include "tests/schematic/shipped_parts.h"

namespace {

using platform::Point;
using platform::Rect;

TEST(SchematicZoom, TableSnapsStepsAndMapsToExtents) {
    struct Snap {
        double in, out;
    };
    // Files keep a few decimals; anything not in the table becomes 1.0.
    for (const Snap& s : {Snap{1.5, 1.0}, Snap{0.6667, 2.0 / 3.0}, Snap{1.3333, 4.0 / 3.0}, Snap{2.6667, 8.0 / 3.0},
                          Snap{8, 8}, Snap{0.25, 0.25}, Snap{0.2, 1.0}, Snap{0, 1.0}, Snap{-2, 1.0}, Snap{NAN, 1.0},
                          Snap{1e300, 1.0}})
        EXPECT_DOUBLE_EQ(SnapZoomToTable(s.in), s.out) << s.in;

    // Stepping runs through all nine entries and holds at both ends.
    double z = kZoomTable[0];
    for (int i = 1; i < kZoomSteps; ++i) {
        z = StepZoom(z, true);
        EXPECT_DOUBLE_EQ(z, kZoomTable[i]);
    }
    EXPECT_DOUBLE_EQ(StepZoom(0.25, true), 0.25);
    EXPECT_DOUBLE_EQ(StepZoom(8, false), 8);
    EXPECT_DOUBLE_EQ(StepZoom(1.5, true), 2.0 / 3.0);  // from 1.0

    struct Extent {
        double zoom;
        int window, viewport;
    };
    for (const Extent& e : {Extent{8, 192, 24}, Extent{4, 96, 24}, Extent{8.0 / 3.0, 64, 24}, Extent{2, 48, 24},
                            Extent{4.0 / 3.0, 32, 24}, Extent{1, 24, 24}, Extent{2.0 / 3.0, 24, 36},
                            Extent{0.5, 24, 48}, Extent{0.25, 24, 96}, Extent{0, 24, 24}}) {
        const ZoomExtents x = ExtentsForZoom(e.zoom);
        EXPECT_EQ(x.window, e.window) << e.zoom;
        EXPECT_EQ(x.viewport, e.viewport) << e.zoom;
    }
}

TEST(SchematicDrawFilter, CodesChooseWhatPasses) {
    struct Case {
        int code, result;
        bool passesUnselected, passesSelected, ignore, box;
    };
    for (const Case& c : {Case{1, 1, false, true, false, true}, Case{2, 2, true, false, false, true},
                          Case{3, 0, true, true, false, true}, Case{7, 0, true, true, true, true},
                          Case{3 | 16, 0, true, true, false, false}}) {
        DrawFilter f;
        EXPECT_EQ(f.Set(c.code), c.result) << c.code;
        EXPECT_EQ(f.Passes(0), c.passesUnselected) << c.code;
        EXPECT_EQ(f.Passes(kObjectSelected), c.passesSelected) << c.code;
        EXPECT_EQ(f.ignoreSelection, c.ignore) << c.code;
        EXPECT_EQ(f.boxRegion, c.box) << c.code;
    }
    // Printing draws a selected object as unselected.
    DrawFilter f;
    f.Set(kFilterAllUnselected);
    EXPECT_EQ(f.Effective(kObjectSelected), 0);
    // The two switches toggle and leave the filter alone.
    f.Set(kFilterSelectedOnly);
    EXPECT_EQ(f.Set(kFilterPartsOnly), 1);
    EXPECT_EQ(f.Set(kFilterPartsOnly), 0);
    EXPECT_EQ(f.Set(kFilterLabelErase), 0);
    EXPECT_EQ(f.Set(kFilterLabelErase), 1);
    EXPECT_FALSE(f.Passes(0));
}

TEST(SchematicHandles, MasksPlaceTheirHandles) {
    struct Case {
        Rect rect;
        unsigned mask;
        std::vector<Point> points;
    };
    const Rect r{0, 0, 10, 20};
    for (const Case& c : std::vector<Case>{
             {r, kHandlesAll, {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {10, 20}, {5, 20}, {0, 20}, {0, 10}}},
             {r, kHandlesSides, {{5, 0}, {10, 10}, {5, 20}, {0, 10}}},
             {r, kHandlesLineEnds, {{0, 0}, {10, 20}}},
             {r, kHandleLeftTop | kHandlesOutside, {{-3, -3}}},
             // Halves go toward zero.
             {Rect{-5, -5, 0, 0}, kHandleCentreTop | kHandleLeftMiddle, {{-2, -5}, {-5, -2}}},
         }) {
        Point out[8];
        const int n = SelectionHandlePoints(c.rect, c.mask, out);
        ASSERT_EQ(n, static_cast<int>(c.points.size())) << std::hex << c.mask;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(out[i].x, c.points[size_t(i)].x) << std::hex << c.mask << " " << i;
            EXPECT_EQ(out[i].y, c.points[size_t(i)].y) << std::hex << c.mask << " " << i;
        }
    }
}

TEST(SchematicPanes, SplitsDivideTheClientArea) {
    const Rect client{0, 0, 800, 600};
    const int bar = 16;
    struct Case {
        int splitX, splitY;
        Rect panes[4];
    };
    for (const Case& c : std::vector<Case>{
             // No split: pane 3 fills the window less its bars.
             {0, 0, {{}, {}, {}, {0, 0, 784, 584}}},
             {400, 300, {{405, 0, 784, 283}, {0, 0, 383, 283}, {0, 305, 383, 584}, {405, 305, 784, 584}}},
             // A split pushed beyond the far edge hides the far column.
             {801, 300, {{}, {0, 0, 784, 283}, {0, 305, 784, 584}, {}}},
         }) {
        const PaneRects p = ComputePaneRects(client, c.splitX, c.splitY, bar, false);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(p.pane[i], c.panes[i]) << c.splitX << "," << c.splitY << " pane " << i;
    }
    for (const Rect& r : ComputePaneRects(client, 400, 300, bar, true).pane) EXPECT_TRUE(r.IsEmpty());
    // Near an edge a split goes away or hides the far side.
    EXPECT_EQ(StoreSplit(31, 800, bar), 0);
    EXPECT_EQ(StoreSplit(400, 800, bar), 400);
    EXPECT_EQ(StoreSplit(790, 800, bar), 1600);
    EXPECT_EQ(ReadSplit(1600, 800, bar), 801);
    EXPECT_EQ(ReadSplit(780, 800, bar), 801);
    EXPECT_EQ(ReadSplit(400, 800, bar), 400);
    EXPECT_EQ(ReadSplit(0, 10, bar), 0);
}

TEST(SchematicPanes, SplitBarsAndTheirBoxesAreFoundUnderThePoint) {
    struct Case {
        Point p;
        int splitX, splitY, expected;
    };
    for (const Case& c : {Case{{400, 300}, 400, 300, kHitSplitCrossing}, Case{{405, 300}, 400, 300, kHitSplitCrossing},
                          Case{{100, 301}, 400, 300, kHitSplitHorizontal}, Case{{401, 100}, 400, 300, kHitSplitVertical},
                          Case{{100, 100}, 400, 300, 0},
                          // Without splits only the boxes by the bottom-right corner answer.
                          Case{{790, 582}, 0, 0, kHitSplitHorizontal}, Case{{781, 590}, 0, 0, kHitSplitVertical},
                          Case{{100, 301}, 0, 0, 0}, Case{{401, 100}, 1601, 0, 0}})
        EXPECT_EQ(HitTestSplitBars(c.p, c.splitX, c.splitY, 800, 600, 16), c.expected)
            << c.p.x << "," << c.p.y << " splits " << c.splitX << "," << c.splitY;
}

TEST(SchematicPanes, TransformsScrollRangeAndZoomCentre) {
    // Pane to grid rounds halves away from zero; grid to pane truncates.
    EXPECT_EQ(PaneToGrid(Point{4, 12}, 0, 0, 1.0).x, 1);
    EXPECT_EQ(PaneToGrid(Point{4, 12}, 0, 0, 1.0).y, 2);
    EXPECT_EQ(PaneToGrid(Point{10, 0}, 16, 0, 2.0).x, 5);
    EXPECT_EQ(GridToPane(Point{5, 3}, 16, 0, 2.0).x, 12);
    EXPECT_EQ(GridToPane(Point{5, 3}, 16, 0, 2.0).y, 12);
    EXPECT_EQ(GridToPane(Point{1, 0}, 0, 0, 2.0 / 3.0).x, 12);

    EXPECT_EQ(ScrollRangeEnd(100), 2400);
    EXPECT_EQ(ScrollRangeEnd(-5), 1600);
    EXPECT_EQ(CentringOrigin(100, 400, 1.0), 600);
    EXPECT_EQ(CentringOrigin(10, 400, 1.0), 0);  // never negative
    EXPECT_EQ(CentringOrigin(100, 400, 0.5), 700);

    // The pane shows 0..100 over objects at 20..60: the middle of the objects.
    EXPECT_EQ(ZoomCentre(0, 100, 20, 60), 40);
    // It shows 100..150 over objects at 0..50: halfway from the visible left
    // edge back to the objects' right edge.
    EXPECT_EQ(ZoomCentre(100, 150, 0, 50), 75);
    EXPECT_EQ(ZoomCentre(0, 10, -40, -20), 0);
}

// ---- the shipped amplifier on an image ----------------------------------------------------------

class SchematicPageImage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        schtest::LoadShippedParts();
        InstallCircuitFile();
        InstallCircuitObjectSections();
        InstallCircuitPageSections();
    }
    static void TearDownTestSuite() { schtest::FreeShippedParts(); }
    void SetUp() override {
        doc_ = std::make_unique<CCirDoc>();
        CircuitFile file;
        file.loadFlags = kLoadHidden | kLoadSilent;
        ASSERT_EQ(0, ReadCircuitFile(doc_.get(), file, TW_SOURCE_DIR "/data/examples/amp.cir", true));
        file.Close();
        // Colours that differ from each other on a white page.
        doc_->backgroundStyle.color = kColorWhite;
        doc_->fonts.wire.color = 10;
        doc_->fonts.component.color = 12;
        doc_->fonts.gridText.color = 9;
        doc_->selectStyle.color = 13;
        doc_->fonts.blockSelect.color = 13;
        doc_->fonts.pinConnection.color = 9;
        for (PoolItem* i = doc_->objects.first; i; i = i->next)
            for (PoolItem* a = static_cast<SchematicObject*>(i)->attributes.first; a; a = a->next)
                static_cast<PartAttribute*>(a)->font.color = 0;
        doc_->fonts.attributeText.color = 0;
        for (PoolItem* i = doc_->gridTexts.first; i; i = i->next) static_cast<GridTextObject*>(i)->font.color = 9;
    }
    void TearDown() override { doc_.reset(); }

    // The page drawn into an 800 x 400 image at zoom 1 from the origin.
    platform::Image Draw(double zoom = 1.0, int filterCode = kFilterAll, Point origin = Point{}) {
        platform::Image image(800, 400, platform::MakeColor(1, 2, 3));
        auto surface = platform::CreateImageSurface(image);
        CDrawContext dc(surface.get());
        state_.filter.Set(filterCode);
        PageDrawRequest r;
        r.paneRect = Rect{0, 0, 800, 400};
        r.updateRect = r.paneRect;
        r.zoom = zoom;
        r.originX = origin.x;
        r.originY = origin.y;
        r.drawContext = &dc;
        r.document = doc_.get();
        r.state = &state_;
        r.deviceKind = dc.technology;
        surface->FillRect(r.paneRect, dc.GetColorValue(kColorWhite));
        drew_ = DrawPage(r);
        surface.reset();
        // TW_SCHEMATIC_DUMP=folder keeps every drawing for a look.
        if (const char* dump = std::getenv("TW_SCHEMATIC_DUMP"))
            image.Save(std::string(dump) + "/page" + std::to_string(dumped_++) + ".png");
        return image;
    }
    static std::set<platform::Color> Colors(const platform::Image& image, const Rect& r) {
        std::set<platform::Color> seen;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) seen.insert(image.PixelAt(x, y));
        return seen;
    }
    // Whether some pixel of the rectangle is within 60 of the colour in every part.
    static bool HasNear(const platform::Image& image, const Rect& r, platform::Color c) {
        for (platform::Color seen : Colors(image, r))
            if (std::abs(platform::RedOf(seen) - platform::RedOf(c)) < 60 &&
                std::abs(platform::GreenOf(seen) - platform::GreenOf(c)) < 60 &&
                std::abs(platform::BlueOf(seen) - platform::BlueOf(c)) < 60)
                return true;
        return false;
    }
    platform::Color ColorOf(int index) const { return CDrawContext(nullptr).GetColorValue(index); }

    std::unique_ptr<CCirDoc> doc_;
    SchematicDrawState state_;
    bool drew_ = false;
    int dumped_ = 0;
};

TEST_F(SchematicPageImage, WiresPartsAndTextsShowInTheirColours) {
    const platform::Image image = Draw();
    ASSERT_TRUE(drew_);
    // The wire from (60,10) to (90,10) grid lies along y = 80.
    EXPECT_EQ(image.PixelAt(600, 80), ColorOf(10));
    // The battery at (90,10) and the resistors are drawn in the component colour.
    const std::set<platform::Color> parts = Colors(image, Rect{380, 60, 480, 140});
    EXPECT_TRUE(parts.count(ColorOf(12))) << "no part drawn near R1";
    // The text IN (red) and the attribute texts R1 47K right of R1 (black) are
    // written; text edges are smoothed, so the nearest pixel of each counts.
    EXPECT_TRUE(HasNear(image, Rect{150, 230, 200, 260}, ColorOf(9))) << "grid text IN";
    EXPECT_TRUE(HasNear(image, Rect{405, 90, 440, 125}, ColorOf(doc_->fonts.attributeText.color)))
        << "attribute texts of R1";

    // Nothing is selected: drawing the selected objects only leaves the page blank.
    const platform::Image selectedOnly = Draw(1.0, kFilterSelectedOnly);
    EXPECT_EQ(Colors(selectedOnly, Rect{0, 0, 800, 400}).size(), 1u);
    // A selected wire is drawn in the selection colour (its block first, then
    // the wire in its own colour on top).
    for (PoolItem* i = doc_->objects.first; i; i = i->next) {
        auto* o = static_cast<SchematicObject*>(i);
        if (o->IsWire() && o->x1 == 60 && o->x2 == 90) o->state |= kObjectSelected;
    }
    state_.blockSelect = true;
    const platform::Image selected = Draw(1.0, kFilterSelectedOnly);
    EXPECT_EQ(selected.PixelAt(600, 80), ColorOf(10));
    EXPECT_EQ(selected.PixelAt(600, 81), ColorOf(13));
    state_.blockSelect = false;
    EXPECT_EQ(Draw(1.0, kFilterSelectedOnly).PixelAt(600, 80), ColorOf(13));
}

TEST_F(SchematicPageImage, ZoomScalesThePageAndTheGridStopsBeyondTwo) {
    // At zoom 2 the wire at grid y 10 lies at pixel y 40; at 0.5 at 160.
    EXPECT_EQ(Draw(2.0).PixelAt(300, 40), ColorOf(10));
    // At 0.5 from the origin (100, 100) the wire from grid (20, 30) to (30, 30)
    // runs along pixel y 280 from x 120 to 280.
    EXPECT_EQ(Draw(0.5, kFilterAll, Point{100, 100}).PixelAt(200, 280), ColorOf(10));

    doc_->gridType = 17422;
    const platform::Color dot = platform::MakeColor(0, 0, 0);  // the flip of a white background
    EXPECT_EQ(Draw(1.0).PixelAt(16, 16), dot);
    EXPECT_EQ(Draw(2.0).PixelAt(8, 8), dot);
    const platform::Image far = Draw(8.0 / 3.0);
    EXPECT_NE(far.PixelAt(3, 3), dot);
    EXPECT_NE(far.PixelAt(6, 6), dot);
}

TEST_F(SchematicPageImage, AProtectedCircuitShowsAnEmptyPage) {
    doc_->gridType = 17422;
    doc_->protectedFile = 1;
    EXPECT_EQ(Colors(Draw(), Rect{0, 0, 800, 400}).size(), 1u);
}

TEST_F(SchematicPageImage, EveryOrientationDrawsThePartAroundItsPosition) {
    // One resistor turned through all eight orientations stays near its point.
    SchematicObject* resistor = nullptr;
    for (PoolItem* i = doc_->objects.first; i; i = i->next) {
        auto* o = static_cast<SchematicObject*>(i);
        if (!resistor && o->IsComponent() && o->definition && std::string(o->definition->Name()) == "Resistor")
            resistor = o;
        else
            o->page = 5;  // out of the way
    }
    for (PoolItem* i = doc_->gridTexts.first; i; i = i->next) static_cast<GridTextObject*>(i)->page = 5;
    ASSERT_NE(resistor, nullptr);
    resistor->x1 = 40;
    resistor->y1 = 25;
    for (int o = 0; o < 8; ++o) {
        resistor->orientation = int16_t(o);
        doc_->displayFlags = 0;
        const platform::Image image = Draw();
        const std::set<platform::Color> near = Colors(image, Rect{320 - 60, 200 - 60, 320 + 60, 200 + 60});
        EXPECT_TRUE(near.count(ColorOf(12))) << "orientation " << o;
    }
}

TEST_F(SchematicPageImage, HighlightingMarksTheWiresOfTheNodesAPartTouches) {
    ASSERT_EQ(NumberNodes(doc_.get()), 0);
    SchematicObject* r1 = nullptr;
    for (PoolItem* i = doc_->objects.first; i; i = i->next) {
        auto* o = static_cast<SchematicObject*>(i);
        if (o->IsComponent() && std::string(GetAttributeText(o, kAttrPart)) == "R1") r1 = o;
    }
    ASSERT_NE(r1, nullptr);
    auto marked = [&] {
        std::set<int> nodes;
        for (PoolItem* i = doc_->objects.first; i; i = i->next) {
            auto* o = static_cast<SchematicObject*>(i);
            if (o->IsWire() && (o->state & kNodeHighlightBit)) nodes.insert(o->wireNode);
        }
        return nodes;
    };
    // R1 joins the supply rail and the base divider: two nodes.
    const std::vector<int> touched = NodesTouchedBy(*doc_, *r1);
    ASSERT_EQ(touched.size(), 2u);
    EXPECT_TRUE(HighlightNodeOf(*doc_, nullptr, -1, r1));
    EXPECT_EQ(marked(), std::set<int>(touched.begin(), touched.end()));
    EXPECT_FALSE(HighlightNodeOf(*doc_, nullptr, -1, r1)) << "nothing changes the second time";
    // Drawn in the highlight colour; the rail runs along y = 80.
    doc_->fonts.nodeHighlight.color = 14;
    EXPECT_EQ(Draw().PixelAt(600, 80), ColorOf(14));
    // Clearing takes every mark away.
    EXPECT_TRUE(HighlightNodeOf(*doc_, nullptr, -1, nullptr));
    EXPECT_TRUE(marked().empty());
    EXPECT_EQ(Draw().PixelAt(600, 80), ColorOf(10));
    // A part that touches no wire touches no node, and marks nothing.
    r1->x1 = 5;
    r1->y1 = 45;
    EXPECT_EQ(NodesTouchedBy(*doc_, *r1), std::vector<int>{-1});
    EXPECT_FALSE(HighlightNodeOf(*doc_, nullptr, -1, r1));
    EXPECT_TRUE(marked().empty());
}

TEST_F(SchematicPageImage, APartWithoutItsShapeSaysSoInAFrameOfAtMostFiftyCharacters) {
    SchematicObject* r1 = nullptr;
    for (PoolItem* i = doc_->objects.first; i; i = i->next) {
        auto* o = static_cast<SchematicObject*>(i);
        if (o->IsComponent() && std::string(GetAttributeText(o, kAttrPart)) == "R1") r1 = o;
    }
    ASSERT_NE(r1, nullptr);
    // A definition of its own, so the shared library stays as it is.
    ComponentDef missing;
    missing.SetName("Lost");
    missing.type = r1->definition->type;
    r1->definition = &missing;
    doc_->displayFlags = 0;
    // The frame's top edge runs along y = 79 from x = 399: its length.
    auto frameRight = [&](const std::string& shapeName) {
        missing.shapeName.Set(shapeName.c_str());
        const platform::Image image = Draw();
        int x = 399;
        while (x < 799 && image.PixelAt(x + 1, 79) == ColorOf(12)) ++x;
        return x;
    };
    const std::string fifty(50, 'W');
    const int right = frameRight(fifty);
    EXPECT_GT(right, 399 + 100) << "the note is framed in the component colour";
    EXPECT_EQ(frameRight(fifty + "MORE TEXT"), right) << "only the first 50 characters show";
    EXPECT_LT(frameRight("Short"), right);
    r1->definition = nullptr;  // the local definition goes with this test
}

}  // namespace
