// Printing text pages: page count, header and footer, and comment colouring.
#include "text/textprint.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/image.h"
#include "tests/support/tempdir.h"
#include "text/textbuffer.h"
#include "core/memory.h"
#include "document/cirdoc.h"
#include "document/pages.h"
#include "schematic/printjob.h"
#include "schematic/schprint.h"
#include "text/circuitpages.h"

namespace {

using platform::MakeColor;

// Reads the whole file as bytes and finds page objects by plain text search, so it relies on the
// PDF holding them uncompressed and spelled with exactly one space. A file that does not open
// reads as empty and counts 0.
int TpCountPdfPages(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    const std::string pdf = out.str();
    int n = 0;
    // A page tree node, "/Type /Pages", starts with the same eleven characters as a page, so the
    // twelfth is compared too: one node and three pages match four times but count 3.
    for (size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1))
        if (pdf.compare(at, 12, "/Type /Pages") != 0) ++n;
    return n;
}

// Leaves rowsPerPage alone; a test that needs a known page count sets it itself. Text and comment
// get different colours so that pixel checks can tell them apart.
TextPrintStyle TpStyle() {
    TextPrintStyle style;
    style.font.face = "DejaVu Sans Mono";
    style.font.height = -12;
    style.text = MakeColor(0, 0, 0);
    style.comment = MakeColor(0, 160, 0);
    style.header = "$<$nameext$>$page";
    style.footer = "$|$page/$maxpage";
    style.values.nameExt = "list.ckt";
    return style;
}

TEST(TextPrintTest, HeaderAndFooterKeywordsAndParts) {
    HeaderValues v;
    v.page = 2;
    v.pageCount = 3;
    v.user = "Ann";
    v.company = "Tarn Ltd";
    v.name = "amp";
    v.nameExt = "amp.cir";
    // Keywords match in any letter case, and "$|" moves to the centre part, leaving the left one
    // empty.
    const auto footer = ExpandHeaderText("$|$PAGE/$MaxPage", v);
    ASSERT_EQ(footer.size(), 1u);
    EXPECT_EQ(footer[0].centre, "2/3");
    EXPECT_EQ(footer[0].left, "");
    // The "\\n" here is a stored backslash and n, which starts the second line. "$nameext" has to
    // win over its own prefix "$name", or the left part would begin with "ampext".
    const auto lines = ExpandHeaderText("$nameext $name$|mid$>$user\\n$<$company $5", v);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].left, "amp.cir amp");
    EXPECT_EQ(lines[0].centre, "mid");
    EXPECT_EQ(lines[0].right, "Ann");
    EXPECT_EQ(lines[1].left, "Tarn Ltd $5");  // a '$' before anything else is text
    EXPECT_EQ(ExpandHeaderText(std::string(300, 'x'), v)[0].left.size(), kHeaderPartMax);
}

// A ';' starts a comment after code, while the '*' in 2*3 stays code because it is not the first
// non-blank character. Leading blanks stay in the code part, and the leading tab comes out as two
// spaces.
TEST(TextPrintTest, LinesSplitIntoCodeAndComment) {
    struct Case {
        const char* line;
        const char* code;
        const char* comment;
    } cases[] = {
        {"R1 1 2 1k ; load", "R1 1 2 1k ", "; load"},
        {"  * whole line", "  ", "* whole line"},
        {"E1 1 0 2*3", "E1 1 0 2*3", ""},
        {"\tC1 1 0", "  C1 1 0", ""},
    };
    for (const Case& c : cases) {
        const PrintLineParts p = SplitPrintLine(c.line);
        EXPECT_EQ(p.code, c.code) << c.line;
        EXPECT_EQ(p.comment, c.comment) << c.line;
    }
}

TEST(TextPrintTest, LongTextPrintsOnPagesWithRenderedComments) {
    TextBuffer text;
    std::string body;
    for (int i = 1; i <= 120; ++i) body += "R" + std::to_string(i) + " 1 0 1k ; load " + std::to_string(i) + "\r\n";
    body.resize(body.size() - 2);
    text.SetText(body);
    ASSERT_EQ(text.GetLineCount(), 120);
    TextPrintStyle style = TpStyle();
    // 120 lines at 50 rows make pages of 50, 50 and 20 rows; the pixel checks on page 3 below rest
    // on that 20.
    style.rowsPerPage = 50;

    twtest::TempDir dir{"tpr_test"};
    platform::PageSetup setup;
    setup.pixelsPerInch = 150;
    std::string error;
    const std::string path = dir.Path() + "/list.pdf";
    EXPECT_EQ(PrintTextToPdf(text, path, style, setup, &error), 3) << error;
    EXPECT_EQ(TpCountPdfPages(path), 3);

    // Page 3 on an image: 20 rows of statements, comments in their own colour.
    platform::Image page(1240, 1754);
    auto surface = platform::CreateImageSurface(page);
    const platform::Rect area{105, 0, 1240, 1754};
    const TextPrintLayout layout = LayoutTextPrint(*surface, area, text.GetLineCount(), style);
    EXPECT_EQ(layout.pages, 3);
    DrawTextPrintPage(*surface, area, text, style, layout, 3);
    // Scans the band of one text row for a single pixel of exactly the given colour, ignoring the
    // top byte. Rows count from 0 below the header lines, so row layout.rows is the first one
    // under the text area.
    auto rowHas = [&](int row, platform::Color c) {
        const int y0 = static_cast<int>((layout.headerLines + row) * layout.pitch);
        for (int y = y0; y < y0 + static_cast<int>(layout.pitch); ++y)
            for (int x = area.left; x < area.right; ++x)
                if ((page.PixelAt(x, y) & 0xFFFFFF) == (c & 0xFFFFFF)) return true;
        return false;
    };
    EXPECT_TRUE(rowHas(0, style.comment));
    EXPECT_TRUE(rowHas(19, style.text));
    EXPECT_FALSE(rowHas(20, style.text));          // the text ended on row 20
    EXPECT_TRUE(rowHas(layout.rows, style.text));  // the footer

    // Headers that leave no room still get one text row a page.
    style.rowsPerPage = 0;
    style.header = "x";
    // Gives a header of 301 lines, while rowsPerPage 0 leaves the row count to the layout. A page
    // with zero rows could never use up the text, hence the minimum of one.
    for (int i = 0; i < 300; ++i) style.header += "\\n";
    EXPECT_GE(LayoutTextPrint(*surface, area, text.GetLineCount(), style).rows, 1);
}

TEST(TextPrintTest, PreviewDrawsOnePageScaledIntoItsFrame) {
    TextBuffer text;
    std::string body;
    for (int i = 1; i <= 120; ++i) body += "R" + std::to_string(i) + " 1 0 1k\r\n";
    text.SetText(body.substr(0, body.size() - 2));
    TextPrintStyle style = TpStyle();
    style.rowsPerPage = 50;
    style.background = MakeColor(250, 250, 210);
    platform::Image image(300, 420);
    auto surface = platform::CreateImageSurface(image);
    surface->FillRect(platform::Rect{0, 0, 300, 420}, MakeColor(255, 255, 255));
    const platform::Rect preview{10, 10, 222, 310};
    const platform::PageSetup setup;
    // The result is the total number of pages, 3, not the number of the page drawn, 2.
    EXPECT_EQ(PreviewTextPage(*surface, preview, text, style, setup, 2), 3);
    EXPECT_EQ(image.PixelAt(10, 100) & 0xFFFFFF, platform::MakeColor(0, 0, 0) & 0xFFFFFF);  // the frame
    EXPECT_EQ(image.PixelAt(215, 200) & 0xFFFFFF, style.background & 0xFFFFFF);
    bool drawnOutside = false;
    // Starts right of the preview's edge at 222, because the frame is black like the text and
    // would count as a hit.
    for (int x = 223; x < 300; ++x) drawnOutside |= (image.PixelAt(x, 100) & 0xFFFFFF) == (style.text & 0xFFFFFF);
    EXPECT_FALSE(drawnOutside);
    // As many pages as the paper takes when the font decides the rows.
    style.rowsPerPage = 0;
    twtest::TempDir dir{"tpr_preview"};
    platform::PageSetup pdf = setup;
    pdf.pixelsPerInch = 150;
    const int printed = PrintTextToPdf(text, dir.Path() + "/p.pdf", style, pdf, nullptr);
    // Preview and PDF are given separate page setups, so rounding the rows per page may differ;
    // one page of difference is accepted.
    EXPECT_NEAR(PreviewTextPage(*surface, preview, text, style, setup, 1), printed, 1);
    TextBuffer empty;
    EXPECT_EQ(PreviewTextPage(*surface, preview, empty, style, setup, 1), 0);
}

TEST(TextPrintTest, EmptyTextPrintsNothing) {
    TextBuffer empty;
    twtest::TempDir dir{"tpr_empty"};
    EXPECT_EQ(PrintTextToPdf(empty, dir.Path() + "/e.pdf", TpStyle(), platform::PageSetup{}, nullptr), 0);
}

// A job whose user cancels as soon as the first sheet is out.
class CancelAtOnce final : public PrintProgress {
public:
    CancelAtOnce() : PrintProgress(nullptr, "notes", "notes.pdf") {}
    // Cancels before asking the base class, so the first check already sees a cancelled job. The
    // result of 1 expected below shows that this check comes after a sheet has been drawn.
    bool Continue() override {
        Cancel();
        return PrintProgress::Continue();
    }
};

TEST(TextPrintTest, CircuitTextPagesPrintAndPreviewSheetBySheet) {
    // TextPagePrinter() hands out what is installed here, so this must come before the first print
    // or preview call.
    InstallCircuitTextPagePrinting();
    CCirDoc doc;
    ASSERT_GE(doc.InsertPage(doc.pageCount, kPageText, "Notes", 0), 0);
    const int page = doc.pageCount - 1;
    std::string body;
    for (int i = 1; i <= 150; ++i) body += "R" + std::to_string(i) + " 1 0 1k\r\n";
    PageRecord& record = doc.pages[page];
    // A page with an editor takes its text through it; without one the text goes into the page
    // record.
    if (record.editor) {
        TextEditor().SetText(record.editor, body.c_str());
    } else {
        record.storedText = DuplicateString(body.c_str());
    }
    twtest::TempDir dir{"tpc_test"};
    platform::PrintSettings settings;
    settings.page = SchematicPageSetup();
    settings.page.pixelsPerInch = 100;
    settings.outputFile = dir.Path() + "/notes.pdf";
    int sheets = 0;
    {
        PrintProgress progress(nullptr, "notes", "notes.pdf");
        sheets = TextPagePrinter().PrintPage(doc, page, settings, &progress);
    }
    EXPECT_GT(sheets, 1);
    EXPECT_EQ(TpCountPdfPages(settings.outputFile), sheets);
    // The preview counts the same sheets.
    platform::Image image(300, 400);
    auto surface = platform::CreateImageSurface(image);
    EXPECT_EQ(TextPagePrinter().PreviewPage(*surface, platform::Rect{0, 0, 300, 400}, doc, page, 1), sheets);
    // An index past the last page previews as 0 sheets.
    EXPECT_EQ(TextPagePrinter().PreviewPage(*surface, platform::Rect{0, 0, 300, 400}, doc, page + 1, 0), 0);
    // The circuit's text font sets the sheets: twice the height, more sheets.
    const FontSpec font = doc.textPageFont;
    // Changes the document's font and leaves it changed, so the saved font is put back after the
    // comparison and the cancelled job prints with the original height.
    const auto sheetsAt = [&](int height) {
        doc.textPageFont.height = static_cast<int16_t>(height);
        return TextPagePrinter().PreviewPage(*surface, platform::Rect{0, 0, 300, 400}, doc, page, 0);
    };
    EXPECT_GT(sheetsAt(-26), sheetsAt(-13));
    doc.textPageFont = font;
    // Cancelled after the first sheet: that sheet counts, no file is left.
    settings.outputFile = dir.Path() + "/cancelled.pdf";
    {
        CancelAtOnce progress;
        // The full job took more than one sheet, so a result of 1 proves that printing stopped
        // early.
        EXPECT_EQ(TextPagePrinter().PrintPage(doc, page, settings, &progress), 1);
    }
    EXPECT_FALSE(std::ifstream(settings.outputFile).good());
    // Removes the program-wide printer so that later tests do not inherit it.
    InstallTextPagePrinter(nullptr);
}

}  // namespace
