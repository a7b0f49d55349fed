// A circuit's text pages on paper: each prints as a job of its own through
// the text printing, and the circuit's Print Preview shows them sheet by
// sheet.
#include "text/circuitpages.h"

#include <algorithm>
#include <string>

#include "core/preferences.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/cirdoc.h"
#include "document/pages.h"
#include "schematic/printjob.h"
#include "schematic/schprint.h"
#include "shell/ui/colortable.h"
#include "shell/ui/fonts.h"
#include "text/editwnd.h"
#include "text/textbuffer.h"
#include "text/textprint.h"

namespace {

// The page's text: its editor's, or what a page without one keeps.
class cp_PageText {
public:
    // Text comes from one of two places: the live editor's buffer, so unsaved typing is included,
    // or a copy of the stored text loaded into own_. text_ may therefore point into this very
    // object or into the editor, so the object must stay where it was built and must not outlive
    // the editor.
    cp_PageText(const CCirDoc& doc, int page) {
        const PageRecord& record = doc.pages[page];
        if (record.editor) {
            text_ = &record.editor->Buffer();
            style_ = TextPrintStyleOf(*record.editor);
        } else {
            own_.LoadText(std::string_view(record.storedText ? record.storedText : ""));
            text_ = &own_;
            style_.header = TextPrintHeaderTexts().header;
            style_.footer = TextPrintHeaderTexts().footer;
            const std::string path = doc.PathName();
            // A path without a slash works too, because npos + 1 is 0 and the whole string is
            // kept. "/work/amp.cir" gives "amp.cir" here and "amp" on the next line; a name
            // without a dot stays whole.
            style_.values.nameExt = path.substr(path.find_last_of('/') + 1);
            style_.values.name = style_.values.nameExt.substr(0, style_.values.nameExt.find_last_of('.'));
        }
        // The circuit's text font, whether or not the page has its editor yet.
        style_.font = CreateFontFromSpec(doc.textPageFont);
        if (const ColorTableRow* row = GetColorRow(doc.textPageFont.color)) style_.text = row->color;
        // Paper stays white unless printouts keep the window's background.
        if (!Prefs().printBackground) style_.background = platform::MakeColor(255, 255, 255);
    }
    const TextBuffer& Text() const { return *text_; }
    const TextPrintStyle& Style() const { return style_; }

private:
    TextBuffer own_;
    const TextBuffer* text_ = nullptr;
    TextPrintStyle style_;
};

class cp_Printer final : public TextPagePrintPort {
public:
    // Returns the number of sheets printed, 0 when the page has nothing to print, or -1 after
    // reporting a failure.
    int PrintPage(CCirDoc& doc, int page, const platform::PrintSettings& given, PrintProgress* progress) override {
        if (doc.PageKind(page) != kPageText && doc.PageKind(page) != kPageInfo) return 0;
        const cp_PageText text(doc, page);
        if (text.Text().Length() == 0) return 0;
        // The caller's settings are const, and both the title and Prepare need a copy they can
        // change.
        platform::PrintSettings settings = given;
        if (settings.page.title.empty()) settings.page.title = doc.PathName();
        PrintOutputFile output(given.outputFile);
        platform::PrintJob job;
        if (!output.Prepare(&settings) || !job.Begin(settings)) {
            Reporter().Report(Message(kMsgUnablePrintJob));
            return -1;
        }
        // The size is known only once the job has begun. At 600 pixels per inch the left edge
        // below becomes 420.
        const platform::Size size = job.Page().DeviceSize();
        // The text starts 0.7 inch in, room to bind the sheets.
        const platform::Rect area{int(0.7 * job.Page().PixelsPerInchX()), 0, size.cx, size.cy};
        // One layout serves the whole job, so the sheet breaks and the page count stay the same
        // for every sheet drawn.
        const TextPrintLayout layout = LayoutTextPrint(job.Page(), area, text.Text().GetLineCount(), text.Style());
        for (int p = 1; p <= layout.pages; ++p) {
            // Begin has already opened the first sheet, so progress is consulted only from the
            // second on. A cancel before sheet 3 returns 2, while a failed NewPage is reported and
            // returns -1.
            if (p > 1 && (!progress->Continue() || !job.NewPage())) {
                job.Abort();
                if (progress->Cancelled()) return p - 1;
                Reporter().Report(Message(kMsgUnablePrintJob));
                return -1;
            }
            DrawTextPrintPage(job.Page(), area, text.Text(), text.Style(), layout, p);
        }
        // The job must end before its output is installed; a failed End skips Install.
        if (!job.End() || !output.Install()) {
            Reporter().Report(Message(kResultWriteError).Args(given.outputFile.c_str()));
            return -1;
        }
        return layout.pages;
    }

    int PreviewPage(platform::DrawSurface& surface, const platform::Rect& box, CCirDoc& doc, int page,
                    int sheet) override {
        if (doc.PageKind(page) != kPageText && doc.PageKind(page) != kPageInfo) return 0;
        const cp_PageText text(doc, page);
        // The caller counts sheets from 0, the text printing from 1.
        return PreviewTextPage(surface, box, text.Text(), text.Style(), SchematicPageSetup(), sheet + 1);
    }
};

}  // namespace

void InstallCircuitTextPagePrinting() {
    // Static, because the installed pointer is used long after this function returns.
    static cp_Printer printer;
    InstallTextPagePrinter(&printer);
}
