// Several analysis windows on one printed sheet: tiling the chosen windows,
// each drawn into its own rectangle (later ones over earlier ones), and one
// PDF page holding a schematic page and three plot windows.
#include "schematic/plotpreview.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/cirdoc.h"
#include "platform/image.h"
#include "shell/document.h"
#include "shell/drawcontext.h"
#include "tests/schematic/shipped_parts.h"
#include "tests/support/tempdir.h"

namespace {

using platform::Rect;

// A result window that draws its draw area in one colour and remembers it.
class FakePlotView final : public CMDIView {
public:
    FakePlotView(CDoc& doc, platform::Color color) : doc_(doc), color_(color) {}
    bool DrawPrintout(CDrawContext& dc) override {
        if (!doc_.fixedPageRect) return false;
        drawn.push_back(*doc_.fixedPageRect);
        dc.surface->FillRect(*doc_.fixedPageRect, color_);
        return true;
    }
    std::vector<Rect> drawn;

private:
    CDoc& doc_;
    platform::Color color_;
};

struct FakeWindow {
    explicit FakeWindow(platform::Color color) : doc(kDocAnalysisPlot), view(doc, color) { doc.mainView = &view; }
    ~FakeWindow() { doc.mainView = nullptr; }
    AnalysisPrintItem Item(int kind = 0) {
        return {&doc, -1, &doc.printSelected[kind], doc.printPlacement[kind], {}};
    }
    CDoc doc;
    FakePlotView view;
};

TEST(AnalysisPrintItems, TilingTakesOnlyTheSelectedWindows) {
    std::vector<std::unique_ptr<FakeWindow>> windows;
    std::vector<AnalysisPrintItem> items;
    for (int i = 0; i < 6; ++i) {
        windows.push_back(std::make_unique<FakeWindow>(platform::MakeColor(0, 0, 0)));
        items.push_back(windows.back()->Item());
        *items.back().selected = i != 2;
    }
    items[2].placement[2] = 0.5;  // an unselected window keeps its place
    // Five windows: a column of two, then one of three.
    EXPECT_EQ(TileAnalysisItems(items), 3);
    const double expected[6][4] = {{0, 0, 0.5, 0.5},       {0, 0.5, 0.5, 1},     {0, 0, 0.5, 0},
                                   {0.5, 0, 1, 1.0 / 3},   {0.5, 1.0 / 3, 1, 2.0 / 3}, {0.5, 2.0 / 3, 1, 1}};
    for (int i = 0; i < 6; ++i)
        for (int e = 0; e < 4; ++e) EXPECT_DOUBLE_EQ(items[i].placement[e], expected[i][e]) << i << "," << e;
}

TEST(AnalysisPrintItems, LaterWindowsCoverEarlierOnes) {
    FakeWindow red(platform::MakeColor(255, 0, 0)), blue(platform::MakeColor(0, 0, 255));
    std::vector<AnalysisPrintItem> items{red.Item(), blue.Item()};
    for (AnalysisPrintItem& item : items) {
        *item.selected = 1;
        item.placement[0] = item.placement[1] = 0;
        item.placement[2] = item.placement[3] = 1;
    }
    items[1].placement[0] = 0.5;  // blue covers the right half
    platform::Image image(202, 102, platform::MakeColor(9, 9, 9));
    auto surface = platform::CreateImageSurface(image);
    CDrawContext dc(surface.get());
    DrawAnalysisItems(dc, items, Rect{0, 0, 202, 102}, false);
    surface.reset();
    EXPECT_EQ(red.view.drawn, std::vector<Rect>{(Rect{1, 1, 201, 101})});
    EXPECT_EQ(blue.view.drawn, std::vector<Rect>{(Rect{101, 1, 201, 101})});
    EXPECT_EQ(image.PixelAt(50, 50), platform::MakeColor(255, 0, 0));
    EXPECT_EQ(image.PixelAt(150, 50), platform::MakeColor(0, 0, 255));
    // Fixed page rectangles never outlive the drawing.
    EXPECT_EQ(red.doc.fixedPageRect, nullptr);
}

class AnalysisPrintSheet : public schtest::ShippedCircuitTest {};

TEST_F(AnalysisPrintSheet, FourWindowsPrintInTwoColumnsOnOnePage) {
    CCirDoc circuit;
    ReadExample(&circuit, "amp.cir");
    FakeWindow a(platform::MakeColor(255, 0, 0)), b(platform::MakeColor(0, 255, 0)), c(platform::MakeColor(0, 0, 255));
    std::vector<AnalysisPrintItem> items{{&circuit, 0, &circuit.pages[0].printPreview[1], circuit.pages[0].printRange[1], {}},
                                         a.Item(1), b.Item(1), c.Item(1)};
    for (AnalysisPrintItem& item : items) *item.selected = 1;
    EXPECT_EQ(TileAnalysisItems(items), 2);

    twtest::TempDir dir;
    platform::PrintSettings settings;
    settings.outputFile = dir.File("sheet.pdf");
    settings.page.pixelsPerInch = 100;
    ASSERT_TRUE(PrintAnalysisItems(items, settings, true));
    EXPECT_EQ(schtest::PdfPageCount(settings.outputFile), 1);
    // Each window drew once, in its own quarter of the sheet.
    ASSERT_EQ(a.view.drawn.size(), 1u);
    ASSERT_EQ(b.view.drawn.size(), 1u);
    ASSERT_EQ(c.view.drawn.size(), 1u);
    const Rect page = items[0].rect, ra = a.view.drawn[0], rb = b.view.drawn[0], rc = c.view.drawn[0];
    EXPECT_EQ(page.left, ra.left);   // first column: the schematic over window a
    EXPECT_EQ(page.bottom, ra.top);
    EXPECT_EQ(rb.left, ra.right);    // second column: b over c
    EXPECT_EQ(rb.bottom, rc.top);
    EXPECT_NEAR(ra.Width(), rb.Width(), 1);
    EXPECT_GT(ra.Width(), 400);  // a landscape A4 sheet at 100 pixels per inch, halved
}

}  // namespace
