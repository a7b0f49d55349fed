// The Print Preview dialog of a circuit, driven as a user would: the page
// list and its checks, the scale edit with its range, Auto, Cancel restoring
// the scale, and the page box showing the page over its sheets.
#include "schematic/printpreview.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <memory>
#include <vector>

#include "core/port.h"
#include "document/cirdoc.h"
#include "document/pages.h"
#include "platform/dialog.h"
#include "platform/draw.h"
#include "platform/image.h"
#include "schematic/printlayout.h"
#include "schematic/schprint.h"
#include "schematic/titleblock.h"
#include "shell/ui/fontpage.h"
#include "shell/ui/fonts.h"
#include "tests/shell/testfontcatalog.h"
#include "platform/ui/commondlg.h"
#include "tests/schematic/shipped_parts.h"

namespace pp = printpreview;

namespace {

// Gives each test a freshly read circuit and a way to run the modal preview without a user. Tests
// pass Run a function that works the controls and returns the dialog's result, then look at what
// is left in the document and in the message log.
class PrintPreviewTest : public schtest::ShippedCircuitTest {
protected:
    void SetUp() override {
        doc_ = std::make_unique<CCirDoc>();
        ReadExample(doc_.get(), "amp.cir");
        // The orientation is assigned through a returned reference and lives outside the document,
        // so it is set here to keep one test's choice from reaching the next.
        PrintOrientation() = kPrintLandscape;
        // A printerScale of 1.0 is 100 percent; larger values print smaller, as the scale is 100
        // divided by the percentage.
        doc_->printerScale = 1.0;
    }
    int Run(const std::function<int(CPrintPreviewDlg&)>& drive) {
        // DoModal hands its request to this answerer, and whatever drive returns becomes DoModal's
        // result. Another kind of modal request is cancelled, so an unexpected dialog cannot hang
        // the test.
        platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) -> int {
            if (auto* d = dynamic_cast<CPrintPreviewDlg*>(&r)) return drive(*d);
            return platform::dlgid::Cancel;
        });
        // Messages reported during the run are collected in answers_ instead of being shown.
        ThreadReporterScope scope(answers_);
        CPrintPreviewDlg dialog(doc_.get(), 0, nullptr);
        return dialog.DoModal();
    }
    // Belongs to the fixture and is not emptied by Run, so codes add up over several runs in one
    // test.
    schtest::MessageLog answers_;
    std::unique_ptr<CCirDoc> doc_;
};

TEST_F(PrintPreviewTest, ScaleIsReadInRangeAndCancelRestoresIt) {
    Run([](CPrintPreviewDlg& d) {
        EXPECT_EQ(d.GetCheck(pp::User), 1);
        EXPECT_EQ(d.GetText(pp::Scale), "100");
        // The refused 700 comes before the valid 50, which shows that a refusal leaves the dialog
        // usable.
        d.UserSetText(pp::Scale, "700");
        d.UserClick(pp::Apply);
        d.UserSetText(pp::Scale, "50");
        d.UserClick(pp::Apply);
        // Returning 2 closes the preview as Cancel does. Apply had already written 2.0 into the
        // document, so the old scale has to be put back.
        return 2;
    });
    // 700 was refused with its message; 50 was taken; Cancel put 100 back.
    EXPECT_EQ(answers_.codes, std::vector<int>{kPrintScaleRangeMessage});
    EXPECT_DOUBLE_EQ(doc_->printerScale, 1.0);

    double seen = 0;
    EXPECT_EQ(Run([&](CPrintPreviewDlg& d) {
                  d.UserSetText(pp::Scale, "50");
                  d.UserClick(pp::Apply);
                  // Read while the dialog is still open: Apply changes the document at once, not
                  // when the dialog closes.
                  seen = doc_->printerScale;
                  // Auto keeps the percentage, negated; no message in Auto.
                  d.UserSetText(pp::Scale, "25");
                  // Auto reads the edit without a click on Apply: 25 percent is 4.0, kept as -4.0.
                  // Once it is on, the edit is disabled.
                  d.UserClick(pp::Auto);
                  EXPECT_FALSE(d.IsControlEnabled(pp::Scale));
                  return 1;
              }),
              1);
    EXPECT_DOUBLE_EQ(seen, 2.0);
    EXPECT_DOUBLE_EQ(doc_->printerScale, -4.0);
    // The one message is from the first run, where 700 was refused; this second run added none.
    EXPECT_EQ(answers_.codes.size(), 1u);
}

TEST_F(PrintPreviewTest, PageChecksDecideWhatPrints) {
    // All print flags are cleared first, so the check found on page 0 can only come from opening
    // the preview.
    for (int i = 0; i < doc_->pageCount; ++i) doc_->pages[i].print = 0;
    Run([&](CPrintPreviewDlg& d) {
        EXPECT_EQ(d.Count(pp::PageList), doc_->pageCount);
        // The current page is checked when the preview opens.
        EXPECT_TRUE(d.IsItemChecked(pp::PageList, 0));
        EXPECT_TRUE(d.IsControlEnabled(pp::Print));
        d.UserToggleItemCheck(pp::PageList, 0);
        // Nothing checked: nothing to print.
        EXPECT_FALSE(d.IsControlEnabled(pp::Print));
        // LayoutFaults gives a list of texts, and an empty list means that it found nothing to
        // report.
        EXPECT_EQ(d.LayoutFaults(), std::vector<std::string>());
        return 2;
    });
    // Page 0 was checked by opening the preview and unchecked by the toggle, and after Cancel its
    // flag is 0 as before.
    EXPECT_EQ(doc_->pages[0].print, 0);
}

TEST_F(PrintPreviewTest, PageBoxShowsThePageOverItsSheets) {
    // The starting grey differs from the white and the darker grey counted below, so pixels left
    // unpainted add to neither count.
    platform::Image image(600, 420, platform::MakeColor(192, 192, 192));
    auto surface = platform::CreateImageSurface(image);
    const platform::Rect box{0, 0, 594, 420};
    // Counts exact colour matches inside the box and leaves out its outermost pixels, so a frame
    // drawn there cannot disturb the numbers.
    const auto count = [&](platform::Color c) {
        int n = 0;
        for (int y = 1; y < box.bottom - 1; ++y)
            for (int x = 1; x < box.right - 1; ++x) n += image.PixelAt(x, y) == c;
        return n;
    };
    doc_->printerScale = 0.25;  // 400 percent: several sheets
    // The function returns the scale it drew with, which for a positive setting is the setting
    // itself.
    EXPECT_DOUBLE_EQ(PaintSchematicPreview(*surface, box, *doc_, 0), 0.25);
    // Drawing has ended and the surface is released before the image's pixels are read.
    surface.reset();
    const int white = count(platform::MakeColor(255, 255, 255));
    // This is 592 * 418 = 247456 pixels. More than half must be white paper, but not all, since
    // something must have been drawn on it.
    const int inside = (box.Width() - 2) * (box.Height() - 2);
    // Paper fills the box; the drawing and the sheet lines cover some of it.
    EXPECT_GT(white, inside / 2);
    EXPECT_LT(white, inside);
    EXPECT_GT(count(platform::MakeColor(128, 128, 128)), 0) << "no line between sheets";
}

// Text pages as the text windows would print them: three sheets each.
class FakeTextPages final : public TextPagePrintPort {
public:
    // Records the page and the output file instead of printing, and reports three sheets.
    int PrintPage(CCirDoc&, int page, const platform::PrintSettings& settings, PrintProgress*) override {
        printed.push_back(page);
        files.push_back(settings.outputFile);
        return 3;
    }
    int PreviewPage(platform::DrawSurface&, const platform::Rect&, CCirDoc&, int page, int sheet) override {
        // Packs page and sheet into one number: page 1 with sheet 2 is stored as 102. Sheets count
        // from 0 here, while the dialog's text counts from 1.
        shown.push_back(page * 100 + sheet);
        return 3;
    }
    std::vector<int> printed, shown;
    std::vector<std::string> files;
};

TEST_F(PrintPreviewTest, TextPagesShowSheetBySheetAndPrintAsTheirOwnJobs) {
    FakeTextPages pages;
    // Puts the fake in place for the length of this test. It is declared after pages, so it is
    // destroyed first and the port does not outlive the object it points to.
    ScopedPort<TextPagePrintPort> port(InstallTextPagePrinter, &pages);
    // The rest of the test relies on the example's second page being text, so it stops here if
    // that changes.
    ASSERT_EQ(doc_->PageKind(1), kPageText);
    Run([&](CPrintPreviewDlg& d) {
        platform::Image image(400, 300, platform::MakeColor(192, 192, 192));
        auto surface = platform::CreateImageSurface(image);
        d.UserClick(pp::NextPage);
        EXPECT_EQ(d.CurrentPage(), 1);
        // The dialog learns the number of sheets from PreviewPage's return value, so the box must
        // be painted before "1 of 3" can be expected.
        d.PaintPageBox(*surface);
        EXPECT_EQ(d.GetText(pp::SheetText), "1 of 3");
        EXPECT_FALSE(d.IsControlEnabled(pp::PriorSheet));
        EXPECT_FALSE(d.IsControlEnabled(pp::Apply));  // no scale for text
        // Two clicks with no painting between them, so sheet 1 is passed over and 101 is missing
        // from the list checked below.
        d.UserClick(pp::NextSheet);
        d.UserClick(pp::NextSheet);
        d.PaintPageBox(*surface);
        EXPECT_EQ(d.GetText(pp::SheetText), "3 of 3");
        EXPECT_FALSE(d.IsControlEnabled(pp::NextSheet));
        EXPECT_TRUE(d.IsControlEnabled(pp::PriorSheet));
        return 2;
    });
    EXPECT_EQ(pages.shown, (std::vector<int>{100, 102}));
    // Only the text page checked: it prints alone, into its own file when
    // there is no printer.
    doc_->pages[0].print = 0;
    // The flags are set after the dialog has closed, so PrintCircuit works from the document
    // alone.
    doc_->pages[1].print = 1;
    EXPECT_EQ(PrintCircuit(*doc_), 0);
    EXPECT_EQ(pages.printed, std::vector<int>{1});
    ASSERT_EQ(pages.files.size(), 1u);
    // An empty name means the job went to a printer. The file name is checked only where the
    // machine has none, so the test passes in both settings.
    if (!pages.files[0].empty()) {
        EXPECT_NE(pages.files[0].find("-Text.pdf"), std::string::npos) << pages.files[0];
    }
}

TEST_F(PrintPreviewTest, PropertiesEditTheTitleBlockThatPrints) {
    // Cleared so that the modified flag seen at the end comes from the properties and not from
    // reading the file.
    doc_->SetModifiedFlag(false);
    bool sheetShown = false, fontShown = false;
    // One answerer serves nested dialogs: a click on Properties inside the preview's branch opens
    // another modal, which calls this function again before the outer call has returned. The type
    // of the request selects the branch.
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) -> int {
        if (dynamic_cast<shell::CFontProp*>(&r)) {
            fontShown = true;
            return platform::dlgid::Cancel;
        }
        if (auto* sheet = dynamic_cast<CPropertySheet2*>(&r)) {
            sheetShown = sheet->Page(0) != nullptr;
            // Accepts the title block sheet, whereas the font dialog above is cancelled.
            return 1;
        }
        auto* d = dynamic_cast<CPrintPreviewDlg*>(&r);
        if (!d) return platform::dlgid::Cancel;
        EXPECT_TRUE(d->IsControlEnabled(pp::Properties));
        d->UserClick(pp::Properties);
        d->UserClick(pp::NextPage);  // the text page has no title block: its font
        // Reset between the two clicks, so that a title block sheet opened for the text page would
        // be noticed.
        sheetShown = false;
        d->UserClick(pp::Properties);
        EXPECT_FALSE(sheetShown);
        EXPECT_TRUE(fontShown);
        sheetShown = true;
        return 2;
    });
    CPrintPreviewDlg dialog(doc_.get(), 0, nullptr);
    dialog.DoModal();
    EXPECT_TRUE(sheetShown);
    // The preview itself ended with Cancel, yet the document counts as modified: cancelling the
    // preview does not take back an accepted property sheet.
    EXPECT_TRUE(doc_->IsModified());
}

// Runs the same steps twice, leaving the font dialog first by Cancel and then by Ok. Cancel must
// come first, because both rounds compare with the font the document had at the start.
TEST_F(PrintPreviewTest, PropertiesOfATextPageChangeTheCircuitsTextFont) {
    FakeTextPages pages;
    ScopedPort<TextPagePrintPort> port(InstallTextPagePrinter, &pages);
    const FontSpec before = doc_->textPageFont;
    // A negative height gives the character height in pixels, and the size computation below
    // depends on that sign.
    ASSERT_LT(before.height, 0);
    twtest::TestCatalog catalog;
    ScopedPort<platform::FontCatalog> fonts(shell::InstallFontCatalog, &catalog);
    for (const int answer : {platform::dlgid::Cancel, platform::dlgid::Ok}) {
        doc_->SetModifiedFlag(false);
        // Stays 0 if the font dialog never opens, which the height comparison after DoModal then
        // reports.
        int shownHeight = 0;
        platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) -> int {
            if (auto* sheet = dynamic_cast<shell::CFontProp*>(&r)) {
                shell::CFontPage& font = *sheet->FontPage();
                shownHeight = font.WorkingFont().height;
                // Twice the height: its size in points at the catalog's 96 pixels per inch.
                char size[32];
                // A height of -16, for example, doubles to 32 pixels, which is 32 * 72 / 96 = 24
                // points, so "24" is typed.
                std::snprintf(size, sizeof size, "%g", -shownHeight * 2 * 72 / 96.0);
                font.UserSetText(shell::fontpage::kSize, size);
                return answer;
            }
            auto* d = dynamic_cast<CPrintPreviewDlg*>(&r);
            if (!d) return platform::dlgid::Cancel;
            d->UserClick(pp::NextPage);
            EXPECT_TRUE(d->IsControlEnabled(pp::Properties));
            d->UserClick(pp::Properties);
            return 2;
        });
        CPrintPreviewDlg dialog(doc_.get(), 0, nullptr);
        dialog.DoModal();
        // The font dialog starts on the circuit's text font.
        EXPECT_EQ(shownHeight, CreateFontFromSpec(before).height);
        if (answer == platform::dlgid::Cancel) {
            EXPECT_EQ(doc_->textPageFont.height, before.height);
            EXPECT_FALSE(doc_->IsModified());
        } else {
            // The accepted font stays although the surrounding preview returned 2, and the points
            // typed come back as exactly twice the original height.
            EXPECT_EQ(doc_->textPageFont.height, before.height * 2);
            EXPECT_TRUE(doc_->IsModified());
        }
    }
}

}  // namespace
