// Printing schematic pages: the print zoom and sheet arithmetic, and the
// shipped amplifier printed to PDF, tiled over as many sheets as its scale
// needs.
#include "schematic/schprint.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <memory>
#include <string>

#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/pages.h"
#include "platform/dialog.h"
#include "schematic/geometry.h"
#include "schematic/pagedraw.h"
#include "schematic/printjob.h"
#include "schematic/titleblock.h"
#include "tests/schematic/shipped_parts.h"
#include "tests/support/tempdir.h"

namespace {

using platform::Point;
using platform::Size;

TEST(SchematicPrintGeometry, SheetsCoverThePageRowByRow) {
    struct Case {
        int width, height;
        Size sheet;
        std::vector<Point> origins;
    };
    const Case cases[] = {
        // Twice as wide as a sheet and one high: two sheets, the left one first.
        {1600, 500, {1000, 600}, {{0, 0}, {1000, 0}}},
        {1000, 600, {1000, 600}, {{0, 0}}},
        {1001, 601, {1000, 600}, {{0, 0}, {1000, 0}, {0, 600}, {1000, 600}}},
        {0, 600, {1000, 600}, {}},
        {100, 100, {0, 600}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(SheetOrigins(c.width, c.height, c.sheet), c.origins) << c.width;

    PrinterMetrics m;
    m.printerDpiX = m.printerDpiY = 600;
    m.printable = Size{6000, 4800};
    // At 100 percent a sheet covers what the screen shows of the paper at 96 dpi.
    EXPECT_EQ(PrintSheetSize(1.0, m), (Size{960, 768}));
    EXPECT_EQ(PrintSheetSize(2.0, m), (Size{1920, 1536}));

    // The paper schematics print on makes the sheet the schematic's sheet
    // borders show at 100 percent, turned with the orientation.
    PrintOrientation() = kPrintLandscape;
    EXPECT_EQ(PrintSheetSize(1.0, DefaultPrinterMetrics()), (Size{1008, 768}));
    PrintOrientation() = kPrintPortrait;
    EXPECT_EQ(PrintSheetSize(1.0, DefaultPrinterMetrics()), (Size{768, 1008}));
    PrintOrientation() = kPrintLandscape;
}

TEST(SchematicPrintGeometry, AutoFitsTheLargestPageOnOneSheet) {
    CCirDoc doc;
    ASSERT_GE(doc.pageCount, 1);
    PrinterMetrics m;
    m.printable = Size{6000, 4800};
    doc.printerScale = 0.5;
    EXPECT_DOUBLE_EQ(PrintZoom(doc, m), 0.5);
    // Auto: the empty page needs one grid unit; the zoom makes it one sheet.
    doc.printerScale = -0.5;
    const double zoom = PrintZoom(doc, m);
    EXPECT_DOUBLE_EQ(zoom, std::max(8.0 * 600 / 96 / 6000, 8.0 * 600 / 96 / 4800));
    const Size sheet = PrintSheetSize(zoom, m);
    EXPECT_EQ(SheetOrigins(8, 8, sheet).size(), 1u);
}

class SchematicPrintout : public schtest::ShippedCircuitTest {
protected:
    void SetUp() override {
        ReadExample(doc_.get(), "amp.cir");
        PrintOrientation() = kPrintLandscape;
    }
    twtest::TempDir temp_;
    std::filesystem::path dir_{temp_.Path()};
    std::unique_ptr<CCirDoc> doc_ = std::make_unique<CCirDoc>();
};

TEST_F(SchematicPrintout, PagesTileOverSheetsInThePdf) {
    const platform::Rect extent = SchematicPageExtent(*doc_, 0);
    ASSERT_GT(extent.right, 0);
    platform::PrintSettings settings;
    settings.page.pixelsPerInch = 150;
    for (double percent : {400.0, 800.0}) {
        doc_->printerScale = 100.0 / percent;
        const std::string pdf = (dir_ / ("amp" + std::to_string(int(percent)) + ".pdf")).string();
        settings.outputFile = pdf;
        // The sheets the page needs at the PDF's resolution.
        PrinterMetrics m;
        m.printerDpiX = m.printerDpiY = 150;
        m.printable = Size{int(297 / 25.4 * 150), int(210 / 25.4 * 150)};
        const size_t expected =
            SheetOrigins(extent.right * kGridUnit, extent.bottom * kGridUnit, PrintSheetSize(doc_->printerScale, m))
                .size();
        ASSERT_GT(expected, 1u) << percent;
        EXPECT_EQ(PrintSchematicPages(*doc_, settings), int(expected)) << percent;
        EXPECT_EQ(schtest::PdfPageCount(pdf), int(expected)) << percent;
    }
    // Auto: one sheet; nothing but the PDFs is left in the folder.
    doc_->printerScale = -1.0;
    settings.outputFile = (dir_ / "auto.pdf").string();
    EXPECT_EQ(PrintSchematicPages(*doc_, settings), 1);
    EXPECT_EQ(schtest::PdfPageCount(settings.outputFile), 1);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 3);

    // Unchecked pages do not print.
    for (int i = 0; i < doc_->pageCount; ++i) doc_->pages[i].print = 0;
    settings.outputFile = (dir_ / "none.pdf").string();
    EXPECT_EQ(PrintSchematicPages(*doc_, settings), 0);
    EXPECT_FALSE(std::filesystem::exists(settings.outputFile));
}

TEST_F(SchematicPrintout, TextsPastTheAnchorsPrintWhole) {
    // A part's shown text well past every anchor, right and down: the
    // printout needs more sheets than the anchors alone would give.
    const platform::Rect anchors = PageObjectBounds(*doc_, 0);
    SchematicObject* part = nullptr;
    PartAttribute* shown = nullptr;
    for (PoolItem* item = doc_->objects.first; item && !shown; item = item->next) {
        auto* o = static_cast<SchematicObject*>(item);
        if (item->type == kPoolItemDead || o->page != 0 || !o->IsComponent()) continue;
        for (PoolItem* ai = o->attributes.first; ai && !shown; ai = ai->next)
            if (ai->type != kPoolItemDead && IsAttributeShown(static_cast<PartAttribute*>(ai))) {
                part = o;
                shown = static_cast<PartAttribute*>(ai);
            }
    }
    ASSERT_NE(shown, nullptr);
    shown->offsetX = (anchors.right - part->x1) * kGridUnit + 2000;
    shown->offsetY = (anchors.bottom - part->y1) * kGridUnit + 1500;
    const platform::Rect extent = SchematicPageExtent(*doc_, 0);
    EXPECT_GT(extent.right, anchors.right + 2000 / kGridUnit);
    EXPECT_GT(extent.bottom, anchors.bottom + 1500 / kGridUnit);
    platform::Rect area = SchematicPrintArea(*doc_, 0);
    EXPECT_EQ(area, (platform::Rect{0, 0, extent.right * kGridUnit, extent.bottom * kGridUnit}));

    PrinterMetrics m;
    m.printerDpiX = m.printerDpiY = 150;
    m.printable = Size{int(297 / 25.4 * 150), int(210 / 25.4 * 150)};
    doc_->printerScale = 1.0;
    const Size sheet = PrintSheetSize(1.0, m);
    const size_t expected = SheetOrigins(area.Width(), area.Height(), sheet).size();
    EXPECT_GT(expected, SheetOrigins(anchors.right * kGridUnit, anchors.bottom * kGridUnit, sheet).size());
    platform::PrintSettings settings;
    settings.page.pixelsPerInch = 150;
    settings.outputFile = (dir_ / "wide.pdf").string();
    EXPECT_EQ(PrintSchematicPages(*doc_, settings), int(expected));
    EXPECT_EQ(schtest::PdfPageCount(settings.outputFile), int(expected));
    // Auto fits what is drawn on one sheet.
    doc_->printerScale = -1.0;
    const Size fit = PrintSheetSize(PrintZoom(*doc_, m), m);
    EXPECT_EQ(SheetOrigins(area.Width(), area.Height(), fit).size(), 1u);

    // Left of and above the page's origin: the sheets start there.
    shown->offsetX = -part->x1 * kGridUnit - 600;
    shown->offsetY = -part->y1 * kGridUnit - 400;
    area = SchematicPrintArea(*doc_, 0);
    EXPECT_LE(area.left, -600);
    EXPECT_LE(area.top, -400);
    EXPECT_GE(area.right, anchors.right * kGridUnit + kGridUnit);
    doc_->printerScale = 1.0;
    settings.outputFile = (dir_ / "left.pdf").string();
    const size_t left = SheetOrigins(area.Width(), area.Height(), sheet).size();
    EXPECT_GT(left, SheetOrigins(anchors.right * kGridUnit, anchors.bottom * kGridUnit, sheet).size());
    EXPECT_EQ(PrintSchematicPages(*doc_, settings), int(left));
    doc_->printerScale = -1.0;
    EXPECT_EQ(SheetOrigins(area.Width(), area.Height(), PrintSheetSize(PrintZoom(*doc_, m), m)).size(), 1u);
}

// A job whose user presses Cancel in the "Printing" dialog while the given
// sheet prints.
class CancelOnSheet final : public PrintProgress {
public:
    CancelOnSheet(platform::Window* owner, int sheet) : PrintProgress(owner, "amp.cir", "amp.pdf"), sheet_(sheet) {}
    bool Continue() override {
        if (++asked_ == sheet_ && Dialog()) Dialog()->PressButton(2);
        return PrintProgress::Continue();
    }
    int asked_ = 0;

private:
    int sheet_;
};

TEST_F(SchematicPrintout, CancelStopsBeforeTheNextSheetAndDropsTheDocument) {
    doc_->printerScale = 100.0 / 800.0;
    platform::PrintSettings settings;
    settings.page.pixelsPerInch = 150;
    settings.outputFile = (dir_ / "cancelled.pdf").string();
    platform::Window owner;
    ASSERT_TRUE(owner.Create(nullptr, platform::Rect{0, 0, 200, 100}, "Owner", 0));
    {
        // Cancel while the second sheet prints: the loop asks before the
        // third and stops there.
        CancelOnSheet job(&owner, 2);
        ASSERT_NE(job.Dialog(), nullptr);
        EXPECT_EQ(job.Dialog()->GetText(printjob::DocumentText), "'amp.cir' on the");
        EXPECT_EQ(job.Dialog()->GetText(printjob::PrinterText), "amp.pdf");
        EXPECT_EQ(PrintSchematicPages(*doc_, settings, &job), 2);
        EXPECT_TRUE(job.Cancelled());
        EXPECT_EQ(job.asked_, 2);
        // The dialog is gone at once.
        EXPECT_EQ(job.Dialog(), nullptr);
    }
    EXPECT_FALSE(std::filesystem::exists(settings.outputFile));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 0);
}

TEST(WindowImagePrint, ScreenPixelsGrowByTheResolutionsUnlessThePageIsSmaller) {
    const struct {
        Size image;
        int dpiX, dpiY;
        Size printable;
        double kx, ky;
    } cases[] = {
        {{400, 300}, 600, 600, {6000, 4000}, 6.25, 6.25},
        // 6.25 times would leave the page: shrunk to its width, shape kept.
        {{1200, 300}, 600, 600, {6000, 4000}, 5.0, 5.0},
        {{400, 1000}, 600, 600, {6000, 4000}, 4.0, 4.0},
        // A printer coarser than the screen also scales by the ratio.
        {{100, 100}, 48, 192, {1000, 1000}, 2.0, 2.0},
    };
    for (const auto& c : cases) {
        double kx = 0, ky = 0;
        WindowImageScale(c.image, c.dpiX, c.dpiY, c.printable, &kx, &ky);
        EXPECT_DOUBLE_EQ(kx, c.kx) << c.image.cx << "x" << c.image.cy;
        EXPECT_DOUBLE_EQ(ky, c.ky) << c.image.cx << "x" << c.image.cy;
    }
}

TEST(WindowImagePrint, TheWindowPrintsOnOnePage) {
    platform::Window window;
    ASSERT_TRUE(window.Create(nullptr, platform::Rect{0, 0, 160, 90}, "Plot window", platform::StyleVisible));
    twtest::TempDir dir;
    platform::PrintSettings settings;
    settings.page.pixelsPerInch = 100;
    settings.outputFile = dir.File("window.pdf");
    EXPECT_EQ(PrintWindowImage(window, settings), 0);
    EXPECT_EQ(schtest::PdfPageCount(settings.outputFile), 1);
    window.Destroy();
}

}  // namespace
