// PDF and printer output through page surfaces.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/dialog.h"
#include "platform/ui/print.h"
#include "tests/support/tempdir.h"

namespace {

using platform::MakeColor;
using platform::Point;
using platform::Rect;

// Reads in binary so that the PDF bytes arrive unchanged. A file that cannot be opened gives an
// empty string, not an error, so callers notice it through their checks on the content.
std::string PrnReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Counts pages by searching the raw text. "/Type /Page" is also the start of "/Type /Pages", the
// page tree node, so the 12-character compare drops those hits: two pages and one tree node give
// three hits and a count of 2. It relies on these dictionaries being written uncompressed and with
// this spacing.
int PrnCountPages(const std::string& pdf) {
    int n = 0;
    for (size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1))
        if (pdf.compare(at, 12, "/Type /Pages") != 0) ++n;
    return n;
}

// Draws the same shapes and label for each PDF and print test. LoMetric counts in tenths of a
// millimetre with y growing upwards, so positions down the page are negative: the rectangle starts
// 10 mm in from the left and top and is 90 mm wide and 50 mm high.
void PrnDrawPage(platform::DrawSurface& s, const char* label) {
    s.SetMapMode(platform::MapMode::LoMetric);
    s.SetPen(platform::PenDesc::Solid(MakeColor(0, 0, 0), 5));
    s.SetBrush(platform::BrushDesc::Hatched(platform::HatchStyle::Cross, MakeColor(0, 0, 255)));
    s.Rectangle(Rect{100, -100, 1000, -600});
    s.Ellipse(Rect{1100, -100, 1600, -600});
    platform::FontDesc f;
    f.face = "DejaVu Sans";
    f.height = -50;
    s.SetFont(f);
    s.TextOut(Point{100, -700}, label);
}

class PrintOutputTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.Valid()); }
    twtest::TempDir dir_{"prn_test"};
};

TEST_F(PrintOutputTest, PdfDocumentWritesPages) {
    platform::PdfDocument pdf;
    // Paper and orientation are left at their defaults, which the size checks below rely on: 210
    // mm / 25.4 * 300 = 2480.3 and 297 mm / 25.4 * 300 = 3507.9, hence the tolerance of 2.
    platform::PageSetup setup;
    setup.pixelsPerInch = 300;
    setup.title = "Schematic";
    std::string path = dir_.Path() + "/out.pdf";
    ASSERT_TRUE(pdf.Open(path, setup)) << pdf.ErrorText();
    platform::DrawSurface& page = pdf.Page();
    EXPECT_EQ(page.Kind(), platform::SurfaceKind::Pdf);
    EXPECT_TRUE(page.IsPrinter());
    EXPECT_EQ(page.Technology(), platform::kTechRasterPrinter);
    EXPECT_EQ(page.PixelsPerInchX(), 300);
    // A4 at 300 per inch: 2480 x 3508 pixels.
    EXPECT_NEAR(page.DeviceSize().cx, 2480, 2);
    EXPECT_NEAR(page.DeviceSize().cy, 3508, 2);
    EXPECT_GT(page.GetTextExtent("Label").cx, 0);
    PrnDrawPage(page, "page one");
    ASSERT_TRUE(pdf.NewPage());
    // The page surface is asked for again after NewPage() instead of reusing the reference taken
    // for the first page.
    PrnDrawPage(pdf.Page(), "page two");
    EXPECT_EQ(pdf.PageCount(), 2);
    // The file is read back only after End() has finished the document.
    ASSERT_TRUE(pdf.End()) << pdf.ErrorText();
    EXPECT_FALSE(pdf.IsOpen());

    std::string data = PrnReadFile(path);
    ASSERT_GE(data.size(), 5u);
    EXPECT_EQ(data.compare(0, 4, "%PDF"), 0);
    EXPECT_EQ(PrnCountPages(data), 2);
}

TEST_F(PrintOutputTest, PdfErrorsAreReported) {
    platform::PdfDocument pdf;
    // A failed Open leaves the object closed with an error text, and NewPage and End then fail
    // too. The same object must still be able to open another file further down.
    EXPECT_FALSE(pdf.Open(dir_.Path() + "/no/such/dir/out.pdf"));
    EXPECT_FALSE(pdf.ErrorText().empty());
    EXPECT_FALSE(pdf.IsOpen());
    EXPECT_FALSE(pdf.NewPage());
    EXPECT_FALSE(pdf.End());
    pdf.Page().Line(0, 0, 10, 10);  // harmless without a document

    std::string gone = dir_.Path() + "/gone.pdf";
    ASSERT_TRUE(pdf.Open(gone));
    PrnDrawPage(pdf.Page(), "aborted");
    pdf.Abort();
    // Abort must leave no file behind; access() with F_OK tests for existence alone and gives -1
    // when the path is gone.
    EXPECT_EQ(access(gone.c_str(), F_OK), -1);
}

TEST_F(PrintOutputTest, PrintJobToFileProducesPdf) {
    platform::PrintSettings settings;
    // The output file turns the job into a PDF, so this part runs without a printer.
    settings.outputFile = dir_.Path() + "/job.pdf";
    settings.color = false;
    settings.page.landscape = true;
    platform::PrintJob job;
    ASSERT_TRUE(job.Begin(settings)) << job.ErrorText();
    EXPECT_TRUE(job.IsToFile());
    EXPECT_TRUE(job.Page().IsMonochrome());
    platform::Size paper = job.PaperSize();
    EXPECT_GT(paper.cx, paper.cy);  // landscape
    PrnDrawPage(job.Page(), "printed");
    ASSERT_TRUE(job.End()) << job.ErrorText();
    std::string data = PrnReadFile(settings.outputFile);
    EXPECT_EQ(data.compare(0, 4, "%PDF"), 0);
    EXPECT_EQ(PrnCountPages(data), 1);

    // Without any printer and without a file there is nowhere to print.
    if (platform::ListPrinters().empty()) {
        // Runs only where no printer is listed, so the expected failure does not depend on the
        // machine's setup.
        platform::PrintJob none;
        EXPECT_FALSE(none.Begin(platform::PrintSettings{}));
        EXPECT_FALSE(none.ErrorText().empty());
    }
}

TEST(PrintDialogs, AnswersAreHeldToWhatTheDialogOffers) {
    using Range = platform::PrintDialog::Range;
    // The fields from selection to answer are what the simulated user does; those from range on
    // are what the dialog must report after DoModal().
    struct Case {
        bool selection;
        Range asked;
        int from, to;
        int answer;
        Range range;
        int first, last, copies;
        const char* file;
    };
    // The limits are 1 to 5. Asking for 3 to 9 gives 3 to 5, and 4 to 2 gives 4 to 4, as the last
    // page is raised to the first. Ranges other than Pages report the full 1 to 5.
    const Case cases[] = {
        // Pages clamp to the limits and run forwards; at least one copy.
        {true, Range::Pages, 0, 3, platform::dlgid::Ok, Range::Pages, 1, 3, 1, "out.pdf"},
        {true, Range::Pages, 3, 9, platform::dlgid::Ok, Range::Pages, 3, 5, 1, "out.pdf"},
        {true, Range::Pages, 4, 2, platform::dlgid::Ok, Range::Pages, 4, 4, 1, "out.pdf"},
        // The selection only where offered.
        {true, Range::Selection, 0, 0, platform::dlgid::Ok, Range::Selection, 1, 5, 1, "out.pdf"},
        {false, Range::Selection, 0, 0, platform::dlgid::Ok, Range::All, 1, 5, 1, "out.pdf"},
        // Cancel keeps what the dialog started with.
        {true, Range::Pages, 2, 3, platform::dlgid::Cancel, Range::All, 1, 5, 2, "start.pdf"},
    };
    for (const Case& c : cases) {
        platform::PrintSettings start;
        start.outputFile = "start.pdf";
        // Two copies and "start.pdf" differ from what the answerer writes, so the Cancel row can
        // tell restored settings from edited ones.
        start.copies = 2;
        platform::PrintDialog dialog(start);
        dialog.SetPageLimits(1, 5);
        dialog.AllowSelection(c.selection);
        // Stands in for the user during DoModal(). The request is the dialog itself, so the cast
        // gives access to its range and settings. The answerer lives for one pass of the loop and
        // is gone before the next is installed.
        platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) -> int {
            EXPECT_EQ(r.Kind(), platform::ModalKind::PrintChoice);
            auto& d = static_cast<platform::PrintDialog&>(r);
            d.SetRange(c.asked, c.from, c.to);
            d.Settings().outputFile = "out.pdf";
            // Zero copies is below the minimum, so accepted rows must come back with 1.
            d.Settings().copies = 0;
            return c.answer;
        });
        EXPECT_EQ(dialog.DoModal(), c.answer == platform::dlgid::Ok ? platform::dlgid::Ok : platform::dlgid::Cancel);
        EXPECT_EQ(dialog.GetRange(), c.range) << c.from << "-" << c.to;
        EXPECT_EQ(dialog.From(), c.first) << c.from << "-" << c.to;
        EXPECT_EQ(dialog.To(), c.last) << c.from << "-" << c.to;
        EXPECT_EQ(dialog.Settings().copies, c.copies);
        EXPECT_EQ(dialog.Settings().outputFile, c.file);
    }
    // Page setup: Cancel keeps the paper.
    platform::PageSetupDialog setup;
    setup.Settings().page.landscape = true;
    // The edit is made on the live dialog before cancelling, so landscape can only still be true
    // if DoModal() puts the old settings back.
    platform::ScopedModalAnswerer answerer([](platform::ModalRequest& r) -> int {
        static_cast<platform::PageSetupDialog&>(r).Settings().page.landscape = false;
        return platform::dlgid::Cancel;
    });
    EXPECT_EQ(setup.DoModal(), platform::dlgid::Cancel);
    EXPECT_TRUE(setup.Settings().page.landscape);
}

}  // namespace
