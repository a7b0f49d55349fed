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
#include "core/cmdline.h"
#include "core/port.h"
#include "platform/dialog.h"
#include "schematic/geometry.h"
#include "schematic/pagedraw.h"
#include "schematic/printchoice.h"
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

// Text pages as the text windows would print them: one sheet each.
class CountedTextPages final : public TextPagePrintPort {
public:
    int PrintPage(CCirDoc&, int page, const platform::PrintSettings& settings, PrintProgress*) override {
        printed.push_back(page);
        files.push_back(settings.outputFile);
        return 1;
    }
    int PreviewPage(platform::DrawSurface&, const platform::Rect&, CCirDoc&, int, int) override { return 1; }
    std::vector<int> printed;
    std::vector<std::string> files;
};

TEST_F(SchematicPrintout, PrintDialogRangeAndSelectionChooseThePagesThatPrint) {
    // Pages: 1 the amplifier (several sheets at 400 percent), 2 its text
    // page, 3 and 4 empty schematic pages (one blank sheet each).
    ASSERT_EQ(doc_->pageCount, 2);
    ASSERT_EQ(doc_->PageKind(1), kPageText);
    ASSERT_GE(doc_->AppendPage(kPageSchematic, "Third"), 0);
    ASSERT_GE(doc_->AppendPage(kPageSchematic, "Fourth"), 0);
    doc_->printerScale = 0.25;
    for (int i = 0; i < doc_->pageCount; ++i) doc_->pages[i].print = i == 0 || i == 3;
    const std::vector<int32_t> checks{1, 0, 0, 1};
    CountedTextPages text;
    ScopedPort<TextPagePrintPort> port(InstallTextPagePrinter, &text);
    // The sheets of page 1 alone.
    int ampSheets = 0;
    {
        platform::PrintSettings settings;
        settings.outputFile = (dir_ / "amp-only.pdf").string();
        doc_->pages[3].print = 0;
        ampSheets = PrintSchematicPages(*doc_, settings);
        doc_->pages[3].print = 1;
    }
    ASSERT_GT(ampSheets, 1);

    using Range = platform::PrintDialog::Range;
    struct Case {
        const char* name;
        Range range;
        int from, to;
        int answer;
        int sheets;  // -1: no file
        std::vector<int> textPages;
    };
    const Case cases[] = {
        {"all", Range::All, 0, 0, platform::dlgid::Ok, ampSheets + 2, {1}},
        {"pages 3-4", Range::Pages, 3, 4, platform::dlgid::Ok, 2, {}},
        {"pages 1-2", Range::Pages, 1, 2, platform::dlgid::Ok, ampSheets, {1}},
        {"pages 0-1 start at 1", Range::Pages, 0, 1, platform::dlgid::Ok, ampSheets, {}},
        {"page 2 is text only", Range::Pages, 2, 2, platform::dlgid::Ok, -1, {1}},
        {"selection: the checked pages", Range::Selection, 0, 0, platform::dlgid::Ok, ampSheets + 1, {}},
        {"cancelled", Range::All, 0, 0, platform::dlgid::Cancel, -1, {}},
    };
    for (const Case& c : cases) {
        text.printed.clear();
        const std::string pdf = (dir_ / (std::string(c.name) + ".pdf")).string();
        bool offered = false;
        platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) -> int {
            auto* d = dynamic_cast<platform::PrintDialog*>(&r);
            if (!d) return platform::dlgid::Cancel;
            // Every page may be chosen; the dialog starts on the checked ones.
            offered = d->MinPage() == 1 && d->MaxPage() == 4 && d->SelectionAllowed() &&
                      d->GetRange() == Range::Selection;
            d->SetRange(c.range, c.from, c.to);
            d->Settings().outputFile = pdf;
            d->Settings().page.pixelsPerInch = 150;
            return c.answer;
        });
        EXPECT_EQ(PrintCircuit(*doc_), 0) << c.name;
        EXPECT_TRUE(offered) << c.name;
        if (c.sheets < 0) {
            EXPECT_FALSE(std::filesystem::exists(pdf)) << c.name;
        } else {
            EXPECT_EQ(schtest::PdfPageCount(pdf), c.sheets) << c.name;
        }
        EXPECT_EQ(text.printed, c.textPages) << c.name;
        // The circuit's own checks are not changed by the printout.
        for (int i = 0; i < doc_->pageCount; ++i) EXPECT_EQ(doc_->pages[i].print, checks[size_t(i)]) << c.name;
    }
    // A text page's file goes beside the chosen one.
    ASSERT_FALSE(text.files.empty());
    EXPECT_NE(text.files.back().find("page 2 is text only-Text.pdf"), std::string::npos) << text.files.back();

    // A batch run shows no dialog and prints the checked pages.
    StartupState& startup = Startup();
    const int batch = startup.batchMode;
    startup.batchMode = 1;
    bool asked = false;
    {
        platform::ScopedModalAnswerer answerer([&](platform::ModalRequest&) -> int {
            asked = true;
            return platform::dlgid::Cancel;
        });
        int first = 0, last = 0;
        platform::PrintSettings settings;
        EXPECT_TRUE(ShowPrintDialog(&first, &last, 4, true, true, false, &settings, nullptr));
        EXPECT_EQ(first, 1);
        EXPECT_EQ(last, 4);
        EXPECT_TRUE(ConfirmPrinterDialog(&settings, nullptr));
    }
    startup.batchMode = batch;
    EXPECT_FALSE(asked);
}

TEST(PrintSetup, PaperAndOrientationChosenInSetupAreWhatPrints) {
    const PrinterChoice before = ChosenPrinter();
    PrintOrientation() = kPrintLandscape;
    struct Case {
        int answer;
        bool landscape;
        double widthMm, heightMm;
        int32_t orientation;
        double keptWidth;
    };
    const Case cases[] = {
        // A4 portrait taken; Cancel keeps what was there.
        {platform::dlgid::Ok, false, 210.0, 297.0, kPrintPortrait, 210.0},
        {platform::dlgid::Cancel, true, 100.0, 100.0, kPrintPortrait, 210.0},
        {platform::dlgid::Ok, true, 215.9, 279.4, kPrintLandscape, 215.9},
    };
    for (const Case& c : cases) {
        platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) -> int {
            auto* d = dynamic_cast<platform::PageSetupDialog*>(&r);
            if (!d) return platform::dlgid::Cancel;
            d->Settings().page.landscape = c.landscape;
            d->Settings().page.widthMm = c.widthMm;
            d->Settings().page.heightMm = c.heightMm;
            return c.answer;
        });
        EXPECT_EQ(DoPrintSetup(nullptr), c.answer == platform::dlgid::Ok);
        EXPECT_EQ(PrintOrientation(), c.orientation);
        EXPECT_DOUBLE_EQ(SchematicPageSetup().widthMm, c.keptWidth);
        EXPECT_EQ(SchematicPageSetup().landscape, c.orientation == kPrintLandscape);
    }
    // The sheet a schematic prints on follows the paper: A4 portrait is
    // narrower and taller than letter.
    ChosenPrinter().paperWidthMm = 210.0;
    ChosenPrinter().paperHeightMm = 297.0;
    PrintOrientation() = kPrintPortrait;
    const platform::Size a4 = DefaultPrinterMetrics().printable;
    ChosenPrinter().paperWidthMm = 215.9;
    ChosenPrinter().paperHeightMm = 279.4;
    const platform::Size letter = DefaultPrinterMetrics().printable;
    EXPECT_LT(a4.cx, letter.cx);
    EXPECT_GT(a4.cy, letter.cy);
    ChosenPrinter() = before;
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
