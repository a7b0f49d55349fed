// Several analysis windows on one printed sheet: tiling the chosen windows,
// each drawn into its own rectangle (later ones over earlier ones), and one
// PDF page holding a schematic page and three plot windows.
#include "schematic/plotpreview.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/preferences.h"
#include "document/cirdoc.h"
#include "platform/dialog.h"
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
        Rect r = *doc_.fixedPageRect;
        if (topHalf) r.bottom = r.top + r.Height() / 2;
        dc.surface->FillRect(r, color_);
        return true;
    }
    std::vector<Rect> drawn;
    bool topHalf = false;  // leaves the lower half of its rectangle unpainted

private:
    CDoc& doc_;
    platform::Color color_;
};

struct FakeWindow {
    explicit FakeWindow(platform::Color color, int kind = kDocAnalysisPlot) : doc(kind), view(doc, color) {
        doc.mainView = &view;
    }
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

    // Where blue leaves its rectangle unpainted, red is hidden while items
    // clip their overlaps (the border on, or printouts on paper), and shows
    // through with the border off and the background colour printed.
    blue.view.topHalf = true;
    for (bool clip : {true, false}) {
        platform::Image sheet(202, 102, platform::MakeColor(9, 9, 9));
        auto s = platform::CreateImageSurface(sheet);
        CDrawContext sheetDc(s.get());
        DrawAnalysisItems(sheetDc, items, Rect{0, 0, 202, 102}, false, clip);
        s.reset();
        EXPECT_EQ(sheet.PixelAt(150, 20), platform::MakeColor(0, 0, 255)) << clip;
        EXPECT_EQ(sheet.PixelAt(150, 80), clip ? platform::MakeColor(255, 255, 255) : platform::MakeColor(255, 0, 0))
            << clip;
        EXPECT_EQ(sheet.PixelAt(50, 80), platform::MakeColor(255, 0, 0)) << clip;
    }
    CCirDoc circuit;
    const int saved = Prefs().printBackground;
    const struct {
        const CDoc* circuit;
        bool border;
        int background;
        bool clip;
    } rules[] = {{&circuit, false, 1, false}, {&circuit, true, 1, true}, {&circuit, false, 0, true},
                 {nullptr, false, 1, true},   {&red.doc, false, 1, true}};
    for (const auto& r : rules) {
        Prefs().printBackground = r.background;
        EXPECT_EQ(AnalysisItemsClipOverlaps(r.circuit, r.border), r.clip) << r.border << r.background;
    }
    Prefs().printBackground = saved;
}

class AnalysisPrintSheet : public schtest::ShippedCircuitTest {};

TEST_F(AnalysisPrintSheet, FourWindowsPrintInTwoColumnsOnOnePage) {
    CCirDoc circuit;
    ReadExample(&circuit, "amp.cir");
    FakeWindow a(platform::MakeColor(255, 0, 0)), b(platform::MakeColor(0, 255, 0));
    FakeWindow c(platform::MakeColor(0, 0, 255), kDocFilter);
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
    // A filter window printed once is not chosen for the next sheet.
    EXPECT_EQ(*items[3].selected, 0);
    EXPECT_EQ(*items[2].selected, 1);
}

// The Printer Preview with Auto Tile off: windows dragged by a handle
// resize, dragged inside move, and a right click brings a covered window
// to the front, its list line following it.
TEST_F(AnalysisPrintSheet, WindowsAreArrangedByHand) {
    CCirDoc circuit;
    ReadExample(&circuit, "amp.cir");
    circuit.fileSettings.printAutoTile[0] = 0;
    FakeWindow red(platform::MakeColor(255, 0, 0)), blue(platform::MakeColor(0, 0, 255));
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) -> int {
        auto* d = dynamic_cast<CPlotPrintPreviewDlg*>(&r);
        if (!d) return platform::dlgid::Cancel;
        std::vector<AnalysisPrintItem>& items = d->Items();
        items.clear();
        d->Reset(plotpreview::Items);
        for (FakeWindow* w : {&red, &blue}) {
            items.push_back(w->Item());
            *items.back().selected = 1;
            d->SetItemData(plotpreview::Items, d->Add(plotpreview::Items, w == &red ? "red" : "blue"),
                           intptr_t(items.size() - 1));
        }
        const double at[2][4] = {{0, 0, 0.5, 0.5}, {0.25, 0.25, 0.75, 0.75}};
        for (int i = 0; i < 2; ++i) std::copy(at[i], at[i] + 4, items[size_t(i)].placement);
        const Rect box = d->PageBoxRect();
        const Rect area = d->DragArea();
        EXPECT_GT(area.Width(), 100);
        // Placements measure the printable area, inside the paper's margins.
        EXPECT_GT(area.left, box.left + 2);
        EXPECT_GT(area.top, box.top + 2);
        EXPECT_LT(area.right, box.right - 2);
        EXPECT_LT(area.bottom, box.bottom - 2);
        auto paint = [&] {
            platform::Image image(box.right, box.bottom, platform::MakeColor(9, 9, 9));
            auto surface = platform::CreateImageSurface(image);
            d->PaintPageBox(*surface);
            surface.reset();
            return image;
        };
        auto point = [&](double fx, double fy) {
            return platform::Point{area.left + int(area.Width() * fx), area.top + int(area.Height() * fy)};
        };
        paint();
        // Red's right-bottom corner is under blue, but its handle is found
        // first: a drag to (0.4, 0.3) resizes red.
        d->BoxMouseDown(platform::MouseButton::Left, platform::Point{items[0].rect.right, items[0].rect.bottom});
        d->BoxMouseMove(point(0.4, 0.3));
        d->BoxMouseUp();
        EXPECT_NEAR(red.doc.printPlacement[0][2], 0.4, 0.01);
        EXPECT_NEAR(red.doc.printPlacement[0][3], 0.3, 0.01);
        EXPECT_EQ(red.doc.printPlacement[0][0], 0.0);
        // A drag inside blue moves it, but not off the sheet to the right.
        paint();
        d->BoxMouseDown(platform::MouseButton::Left, point(0.5, 0.5));
        d->BoxMouseMove(point(0.9, 0.6));
        d->BoxMouseUp();
        EXPECT_NEAR(blue.doc.printPlacement[0][0], 0.25, 0.001);
        EXPECT_NEAR(blue.doc.printPlacement[0][1], 0.35, 0.01);
        d->BoxMouseDown(platform::MouseButton::Left, point(0.5, 0.6));
        d->BoxMouseMove(point(0.7, 0.6));
        d->BoxMouseUp();
        EXPECT_NEAR(blue.doc.printPlacement[0][0], 0.45, 0.01);
        // Red (now 0..0.4 x 0..0.3) and blue (0.45.. x 0.35..) no longer
        // overlap; put red back under blue and bring it to the front.
        std::copy(at[0], at[0] + 4, red.doc.printPlacement[0]);
        const double moved[4] = {0.25, 0.25, 0.75, 0.75};
        std::copy(moved, moved + 4, blue.doc.printPlacement[0]);
        platform::Image before = paint();
        EXPECT_EQ(before.PixelAt(point(0.4, 0.4).x, point(0.4, 0.4).y), platform::MakeColor(0, 0, 255));
        d->BoxMouseDown(platform::MouseButton::Right, point(0.1, 0.1));
        EXPECT_EQ(items[1].document, &red.doc);
        EXPECT_EQ(d->GetItemData(plotpreview::Items, 0), 1);  // "red" now names the last item
        EXPECT_EQ(d->GetItemData(plotpreview::Items, 1), 0);
        platform::Image after = paint();
        EXPECT_EQ(after.PixelAt(point(0.4, 0.4).x, point(0.4, 0.4).y), platform::MakeColor(255, 0, 0));
        EXPECT_TRUE(circuit.IsModified());
        return platform::dlgid::Cancel;
    });
    CPlotPrintPreviewDlg dialog(&circuit, 0, nullptr);
    dialog.DoModal();
}

}  // namespace
