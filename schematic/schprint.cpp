/*
 * Prints the schematic pages of a circuit, and pictures of windows, to a printer or a PDF file.
 * PrintCircuit settles which pages to print, then PrintSchematicPages opens the job, takes the
 * metrics from its page, and derives from them a zoom, a sheet size in circuit units and the
 * origins of the sheets that tile each page. Drawing goes through DrawSchematicMapped, which fits
 * a window of circuit units onto device pixels. The choice of pages travels in the print flags of
 * the document, which PrintCircuit changes and puts back. File output goes to a temporary file
 * first and is installed under its real name once the job has ended well.
 */
#include "schematic/schprint.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>

#include "core/cmdline.h"
#include "core/port.h"
#include "core/filestream.h"
#include "core/messages.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/cirdoc.h"
#include "document/pages.h"
#include "schematic/geometry.h"
#include "schematic/pagedraw.h"
#include "schematic/printchoice.h"
#include "schematic/printjob.h"
#include "schematic/titleblock.h"
#include "platform/draw.h"
#include "platform/image.h"
#include "platform/window.h"
#include "shell/document.h"
#include "shell/drawcontext.h"
#include "shell/ui/windowprint.h"

namespace {

const MessageRow sp_Messages[] = {
    {kMsgUnablePrintJob, "%EUnable to start print job."},
    {kMsgNoPrinter, "%ENo Printer detected."},
};

// At zoom 1 a circuit unit is one pixel at this resolution, so 96 units come out as one inch on
// paper.
constexpr int kScreenDpi = 96;

int sp_SchematicPageCount(const CCirDoc& doc) {
    int count = 0;
    for (int i = 0; i < doc.pageCount; ++i) count += doc.pages[i].kind == kPageSchematic;
    return count;
}

// Both calls return 0, which PrintCircuit does not count as a failure because it tests only for
// negative results.
class sp_NoTextPages final : public TextPagePrintPort {
public:
    int PrintPage(CCirDoc&, int, const platform::PrintSettings&, PrintProgress*) override { return 0; }
    int PreviewPage(platform::DrawSurface&, const platform::Rect&, CCirDoc&, int, int) override { return 0; }
};

PortSlot<TextPagePrintPort, sp_NoTextPages> sp_textPages{"TextPagePrintPort", PortFill::kAtStartup};

// A file name part from a page name: letters, digits, '-' and '_' kept.
std::string sp_FilePart(const char* name) {
    std::string out;
    // A null name gives an empty part. The cast matters because isalnum is undefined for negative
    // char values, which bytes above 127 can be. "Run 1.a" becomes "Run_1_a".
    for (const char* c = name ? name : ""; *c; ++c)
        out += (std::isalnum(static_cast<unsigned char>(*c)) || *c == '-' || *c == '_') ? *c : '_';
    return out;
}


}  // namespace

// An empty path means output to a real printer; Prepare and Install then succeed without doing
// anything.
PrintOutputFile::PrintOutputFile(const std::string& path)
    : target_(path.empty() ? "" : ResolveWriteTarget(path.c_str())) {}

// A name still held here means Install did not succeed or was not reached, so the unfinished file
// is deleted. The error_code form keeps remove from throwing out of the destructor on a file
// system error.
PrintOutputFile::~PrintOutputFile() {
    if (!partial_.empty()) {
        std::error_code error;
        std::filesystem::remove(partial_, error);
    }
}

// Redirects the settings to a new temporary file beside the target, so this has to run before the
// job begins with those settings. Only the name is needed afterwards, hence the handle is closed
// at once.
bool PrintOutputFile::Prepare(platform::PrintSettings* settings) {
    if (target_.empty()) return true;
    const int handle = CreateTemporaryBeside(target_, &partial_);
    if (handle < 0) return false;
    close(handle);
    settings->outputFile = partial_;
    return true;
}

// Call this after the job has ended, when the file is complete. Clearing the name tells the
// destructor that nothing is left to delete; after a failure it stays set and the temporary file
// is removed.
bool PrintOutputFile::Install() {
    if (target_.empty()) return true;
    if (InstallTemporaryFile(partial_.c_str(), target_.c_str()) != 0) return false;
    partial_.clear();
    return true;
}

// Maps `window` circuit units onto `viewport` device pixels, with `origin` as the circuit point
// the window starts from. Both lengths are measured along the same axis, chosen by the caller, and
// one scale serves both directions.
void DrawSchematicMapped(CDrawContext& dc, CCirDoc& doc, int page, platform::Point origin, const platform::Rect& pane,
                         int window, int viewport) {
    SchematicDrawState state;
    // Nothing shows as selected on paper or in a preview.
    state.filter.Set(kFilterAllUnselected);
    PageDrawRequest request;
    request.originX = origin.x;
    request.originY = origin.y;
    request.paneRect = pane;
    request.updateRect = pane;
    // Zoom is circuit units per device pixel: 768 units on 4800 pixels give 0.16. A viewport of
    // zero falls back to 1 instead of dividing by it.
    request.zoom = viewport > 0 ? double(window) / viewport : 1.0;
    request.pageCount = sp_SchematicPageCount(doc);
    request.page = page;
    request.deviceKind = dc.technology;
    request.drawContext = &dc;
    request.document = &doc;
    request.state = &state;
    request.fixedExtents = true;
    request.windowExtent = window;
    request.viewportExtent = viewport;
    request.border = doc.titleBlock.border != 0;
    request.title = doc.titleBlock.show != 0;
    DrawPage(request);
}

void RegisterPrintMessages() {
    // The initializer of a function static runs once, so every print entry point can call this
    // without registering the rows again.
    static const bool registered = (RegisterMessages(sp_Messages, static_cast<int>(std::size(sp_Messages))), true);
    (void)registered;
}

PrinterMetrics MetricsOfPage(const platform::DrawSurface& page) {
    PrinterMetrics m;
    m.screenDpiX = m.screenDpiY = kScreenDpi;
    // A surface reporting no resolution counts as 1 dpi, because PrintSheetSize returns an empty
    // size for zero and nothing would be printed.
    m.printerDpiX = std::max(1, page.PixelsPerInchX());
    m.printerDpiY = std::max(1, page.PixelsPerInchY());
    m.printable = page.DeviceSize();
    return m;
}

platform::PageSetup SchematicPageSetup() {
    platform::PageSetup setup;
    setup.widthMm = ChosenPrinter().paperWidthMm;
    setup.heightMm = ChosenPrinter().paperHeightMm;
    // A quarter of an inch on each side.
    setup.marginMm = 6.35;
    setup.landscape = PrintOrientation() == kPrintLandscape;
    return setup;
}

PrinterMetrics DefaultPrinterMetrics() {
    const platform::PageSetup setup = SchematicPageSetup();
    PrinterMetrics m;
    // The chosen paper is held upright, so landscape swaps its sides, and the margin comes off
    // twice. Upright paper of 215.9 by 279.4 mm leaves 203.2 by 266.7 mm, which at 600 pixels per
    // inch is 4800 by 6300 pixels.
    const double wide = (setup.landscape ? setup.heightMm : setup.widthMm) - 2 * setup.marginMm;
    const double high = (setup.landscape ? setup.widthMm : setup.heightMm) - 2 * setup.marginMm;
    m.printerDpiX = m.printerDpiY = setup.pixelsPerInch;
    m.printable = platform::Size{int(std::lround(wide / 25.4 * setup.pixelsPerInch)),
                                 int(std::lround(high / 25.4 * setup.pixelsPerInch))};
    return m;
}

// The result is in grid units, not circuit units; SchematicPrintArea does the conversion.
platform::Rect SchematicPageExtent(const CCirDoc& doc, int page) {
    // Texts are measured as the screen shows them at zoom 1, which is what a
    // circuit unit is on paper at 100 percent.
    platform::Image scratch(1, 1);
    // One pixel is enough, since the surface only serves to measure texts and nothing drawn on it
    // is kept.
    const std::unique_ptr<platform::DrawSurface> surface = platform::CreateImageSurface(scratch);
    CDrawContext dc(surface.get());
    // Measuring does not change the lists.
    auto& objects = const_cast<ObjectPool&>(doc.objects);
    auto& gridTexts = const_cast<ObjectPool&>(doc.gridTexts);
    platform::Rect grid;
    GetPageBounds(dc, objects, gridTexts, page, 0, &grid, nullptr);
    return grid;
}

// In circuit units, with left and top never above zero. A page drawn from grid column 5 to 40
// starts at 0 and ends at 40 grid units; one drawn from column -3 starts at -3 grid units.
platform::Rect SchematicPrintArea(const CCirDoc& doc, int page) {
    const platform::Rect e = SchematicPageExtent(doc, page);
    // Sheets start at the page's origin, where the view's sheet borders are,
    // unless something is drawn left of or above it.
    return platform::Rect{std::min(0, e.left * kGridUnit), std::min(0, e.top * kGridUnit), e.right * kGridUnit,
                          e.bottom * kGridUnit};
}

// A larger zoom prints smaller: at 2 a sheet covers twice as many circuit units each way. A
// printerScale of zero or more is taken as it is; a negative one asks for the zoom at which the
// largest schematic page fits on one sheet.
double PrintZoom(const CCirDoc& doc, const PrinterMetrics& m) {
    if (doc.printerScale >= 0) return doc.printerScale;
    if (m.printable.cx <= 0 || m.printable.cy <= 0) return 0;
    // The share of the printable width that one grid unit takes at zoom 1. With 600 dpi and 4800
    // pixels a circuit unit is 6.25 pixels, so 768 units fill the width.
    const double hx = (double(m.printerDpiX) * kGridUnit / m.screenDpiX) / m.printable.cx;
    const double hy = (double(m.printerDpiY) * kGridUnit / m.screenDpiY) / m.printable.cy;
    double zoom = 0;
    for (int i = 0; i < doc.pageCount; ++i) {
        // Pages not marked for printing count too, so the scale does not change with the choice of
        // pages.
        if (doc.pages[i].kind != kPageSchematic) continue;
        // The page's width and height from where its sheets start (grid units).
        const platform::Rect a = SchematicPrintArea(doc, i);
        // The added grid unit leaves room for PrintSheetSize cutting off fractions. Without it the
        // sheet could come out one unit narrower than the page, and SheetOrigins would add a
        // second, nearly empty sheet.
        zoom = std::max(zoom, std::max((a.Width() / kGridUnit + 1) * hx, (a.Height() / kGridUnit + 1) * hy));
    }
    return zoom;
}

// How many circuit units one sheet covers. 4800 by 6300 pixels at 600 dpi hold 768 by 1008 units
// at zoom 1, and 1536 by 2016 at zoom 2.
platform::Size PrintSheetSize(double zoom, const PrinterMetrics& m) {
    if (m.printerDpiX <= 0 || m.printerDpiY <= 0) return {};
    return platform::Size{int(double(m.printable.cx) * m.screenDpiX / m.printerDpiX * zoom),
                          int(double(m.printable.cy) * m.screenDpiY / m.printerDpiY * zoom)};
}

// Sheets run left to right, then down. A page of 1000 by 700 with sheets of 768 by 1008 gives the
// origins (0,0) and (768,0).
std::vector<platform::Point> SheetOrigins(int width, int height, platform::Size sheet) {
    std::vector<platform::Point> origins;
    // A sheet side of zero would keep the loops below from ever advancing.
    if (width <= 0 || height <= 0 || sheet.cx <= 0 || sheet.cy <= 0) return origins;
    for (int y = 0; y < height; y += sheet.cy)
        for (int x = 0; x < width; x += sheet.cx) origins.push_back(platform::Point{x, y});
    return origins;
}

void DrawSchematicSheet(CDrawContext& dc, CCirDoc& doc, int page, platform::Point origin, platform::Size sheet,
                        platform::Size printable) {
    if (sheet.cx <= 0 || sheet.cy <= 0 || printable.cx <= 0 || printable.cy <= 0) return;
    // The sheet's longer side (in proportion to the paper) sets the mapping.
    const bool byHeight = double(sheet.cx) / printable.cx < double(sheet.cy) / printable.cy;
    DrawSchematicMapped(dc, doc, page, origin, platform::Rect{0, 0, printable.cx, printable.cy}, byHeight ? sheet.cy : sheet.cx,
            byHeight ? printable.cy : printable.cx);
}

// Fits one whole page into the target at a single scale, whatever the print zoom is.
void DrawSchematicPageInRect(CDrawContext& dc, CCirDoc& doc, int page, const platform::Rect& target) {
    const int tw = target.Width(), th = target.Height();
    if (tw <= 0 || th <= 0) return;
    // The drawn extent (part bodies and shown texts), not the objects'
    // anchors: a part left of its anchor would be cut off otherwise.
    platform::Rect e;
    GetPageBounds(dc, doc.objects, doc.gridTexts, page, 0, nullptr, &e);
    const int left = e.left, top = e.top;
    // The two extra units leave a little room at the right and bottom and keep the extents above
    // zero when nothing is drawn. A drawing of 400 by 300 in a target of 800 by 600 compares
    // 402/800 with 302/600, so the height decides.
    const int ex = e.right - e.left + 2, ey = e.bottom - e.top + 2;
    const bool byHeight = double(ex) / tw < double(ey) / th;
    const int window = byHeight ? ey : ex, viewport = byHeight ? th : tw;
    platform::Point origin{left, top};
    // Only a window's page is placed at the pane's corner by the renderer; on
    // paper the window origin carries the offset.
    if (dc.technology != platform::kTechRasterDisplay) {
        // Turns the target's corner from pixels into circuit units. With 300 units on 600 pixels,
        // a left edge at 100 moves the origin back by 50 units, which shifts the drawing 100
        // pixels to the right.
        origin.x -= int(double(target.left) * window / viewport);
        origin.y -= int(double(target.top) * window / viewport);
    }
    DrawSchematicMapped(dc, doc, page, origin, target, window, viewport);
}

TextPagePrintPort& TextPagePrinter() { return sp_textPages.Get(); }
TextPagePrintPort* InstallTextPagePrinter(TextPagePrintPort* port) { return sp_textPages.Install(port); }

// An output file takes precedence over a printer, and only its name is given, without the folder.
std::string PrintTargetName(const platform::PrintSettings& settings) {
    if (!settings.outputFile.empty()) return std::filesystem::path(settings.outputFile).filename().string();
    return settings.printerName.empty() ? platform::DefaultPrinterName() : settings.printerName;
}

// Returns the number of sheets drawn, 0 when no schematic page is marked, or -1 after an error has
// been reported. A cancelled run also returns the sheets drawn so far, although its job was
// aborted, so callers must not read a positive result as delivered.
int PrintSchematicPages(CCirDoc& doc, const platform::PrintSettings& given, PrintProgress* progress) {
    RegisterPrintMessages();
    bool any = false;
    for (int i = 0; i < doc.pageCount; ++i) any |= doc.pages[i].kind == kPageSchematic && doc.pages[i].print;
    if (!any) return 0;
    platform::PrintSettings settings = given;
    settings.page.landscape = PrintOrientation() == kPrintLandscape;
    if (settings.page.title.empty()) settings.page.title = doc.PathName();
    // Declared before the job so that it is destroyed after it: the job is gone by the time an
    // unfinished file is deleted.
    PrintOutputFile output(given.outputFile);
    platform::PrintJob job;
    // Prepare comes first because it replaces the output file in the settings that Begin receives.
    if (!output.Prepare(&settings) || !job.Begin(settings)) {
        Reporter().Report(Message(kMsgUnablePrintJob));
        return -1;
    }
    std::unique_ptr<PrintProgress> own;
    if (!progress) {
        // The name comes from the given settings, since Prepare has put the temporary file's name
        // into the local copy.
        own = std::make_unique<PrintProgress>(nullptr, doc.PathName(), PrintTargetName(given));
        progress = own.get();
    }
    // Measured on the page the job really opened; one zoom and sheet size then serve every page of
    // the run.
    const PrinterMetrics metrics = MetricsOfPage(job.Page());
    const double zoom = PrintZoom(doc, metrics);
    const platform::Size sheet = PrintSheetSize(zoom, metrics);
    int sheets = 0;
    for (int i = 0; i < doc.pageCount; ++i) {
        if (doc.pages[i].kind != kPageSchematic || !doc.pages[i].print) continue;
        const platform::Rect area = SchematicPrintArea(doc, i);
        // An empty page still prints one blank sheet, as on the screen.
        std::vector<platform::Point> origins =
            SheetOrigins(std::max(1, area.Width()), std::max(1, area.Height()), sheet);
        for (platform::Point origin : origins) {
            // SheetOrigins counts from zero, so the corner of the area is added to reach parts
            // drawn at negative coordinates.
            origin.x += area.left;
            origin.y += area.top;
            // Begin already supplies the first page, so NewPage is called from the second sheet
            // on. Cancelling is likewise looked at only between sheets.
            if (sheets > 0 && !progress->Continue()) {
                // Cancelled: the document is dropped, not half delivered.
                job.Abort();
                return sheets;
            }
            if (sheets > 0 && !job.NewPage()) {
                job.Abort();
                Reporter().Report(Message(kMsgUnablePrintJob));
                return -1;
            }
            CDrawContext dc(&job.Page());
            dc.monochrome = settings.color ? 0 : 1;
            DrawSchematicSheet(dc, doc, i, origin, sheet, metrics.printable);
            ++sheets;
        }
    }
    // The job has to end before its file is installed. If End fails, Install is skipped and a file
    // already at the target is not replaced.
    if (!job.End() || !output.Install()) {
        Reporter().Report(Message(kResultWriteError).Args(given.outputFile.c_str()));
        return -1;
    }
    return sheets;
}

platform::PrintSettings CircuitPrintSettings(const CDoc& doc, const char* suffix) {
    platform::PrintSettings settings;
    settings.page = SchematicPageSetup();
    settings.page.title = doc.PathName();
    settings.printerName = ChosenPrinter().printer;
    // With no printer the output goes to a PDF beside the circuit: "amp.cir" with the suffix
    // "-window" gives "amp-window.pdf", and a circuit without a path gives "untitled.pdf".
    if (platform::ListPrinters().empty()) {
        std::filesystem::path pdf(doc.PathName()[0] ? doc.PathName() : "untitled.cir");
        pdf.replace_filename(pdf.stem().string() + (suffix ? suffix : "") + ".pdf");
        settings.outputFile = pdf.string();
    }
    return settings;
}

namespace {

// A text page's own file beside the chosen one: "<name>-<page>.pdf".
std::string sp_TextPageFile(const std::string& chosen, const char* pageName) {
    // Each text page is a job of its own and needs its own file. "amp.pdf" and a page named "Text
    // 1" give "amp-Text_1.pdf".
    std::filesystem::path pdf(chosen);
    pdf.replace_filename(pdf.stem().string() + "-" + sp_FilePart(pageName) + ".pdf");
    return pdf.string();
}

}  // namespace

// Returns 0, also when the dialog is cancelled, or kResultShown when a part of the printing
// failed. A failed schematic job does not stop the text pages.
int PrintCircuit(CCirDoc& doc, platform::Window* owner) {
    std::vector<int32_t> kept;
    for (int i = 0; i < doc.pageCount; ++i) kept.push_back(doc.pages[i].print);
    const bool any = std::any_of(kept.begin(), kept.end(), [](int32_t on) { return on != 0; });
    platform::PrintSettings chosen = CircuitPrintSettings(doc);
    std::vector<int32_t> pages = kept;
    if (BatchMode()) {
        // A batch run prints every schematic page when none is chosen; the
        // circuit's own choice is kept.
        if (!any)
            for (int i = 0; i < doc.pageCount; ++i) pages[i] = doc.pages[i].kind == kPageSchematic;
    } else {
        // The dialog starts on the checked pages; every page or a range of
        // them may be chosen instead, for this printout only.
        int first = 1, last = -1;
        // Cancelling leaves here before any print flag has been touched.
        if (!ShowPrintDialog(&first, &last, doc.pageCount, true, true, false, &chosen, owner)) return 0;
        pages = PagesToPrint(doc, first, last);
    }
    // PrintSchematicPages reads the flags from the document, so the choice is written there for
    // the time of printing. A return added between here and the restoring loop at the end would
    // leave the circuit with the wrong flags.
    for (int i = 0; i < doc.pageCount; ++i) doc.pages[i].print = pages[i];
    int result = 0;
    if (std::any_of(pages.begin(), pages.end(), [](int32_t on) { return on != 0; })) {
        bool schematic = false;
        for (int i = 0; i < doc.pageCount; ++i) schematic |= doc.pages[i].kind == kPageSchematic && pages[i] != 0;
        if (schematic) {
            PrintProgress progress(owner, doc.PathName(), PrintTargetName(chosen));
            if (PrintSchematicPages(doc, chosen, &progress) < 0) result = kResultShown;
        }
        // Text pages print through the text windows, each a job of its own,
        // also after the schematic's job was cancelled.
        for (int i = 0; i < doc.pageCount; ++i) {
            const PageRecord& page = doc.pages[i];
            if (page.kind == kPageSchematic || !page.print) continue;
            platform::PrintSettings settings = chosen;
            if (!chosen.outputFile.empty()) settings.outputFile = sp_TextPageFile(chosen.outputFile, page.name);
            PrintProgress progress(owner, doc.PathName() + std::string(":") + (page.name ? page.name : ""),
                                   PrintTargetName(settings));
            if (TextPagePrinter().PrintPage(doc, i, settings, &progress) < 0) result = kResultShown;
        }
    }
    // Bounded by both counts, so the saved flags are not read past their end should the page count
    // differ by now.
    for (int i = 0; i < doc.pageCount && i < int(kept.size()); ++i) doc.pages[i].print = kept[i];
    return result;
}

// Enlarges a window's picture from screen to printer resolution, then shrinks it until it fits. At
// 600 dpi both factors start at 6.25.
void WindowImageScale(platform::Size image, int printerDpiX, int printerDpiY, platform::Size printable, double* kx,
                      double* ky) {
    const auto ratio = [](int a, int b) { return double(std::max(a, b)) / std::max(1, std::min(a, b)); };
    *kx = ratio(printerDpiX, kScreenDpi);
    *ky = ratio(printerDpiY, kScreenDpi);
    if (image.cx <= 0 || image.cy <= 0) return;
    // A picture 1200 wide would take 7500 of 4800 pixels, so kx drops to 4. ky is changed first
    // because it needs the old kx to keep the proportions.
    if (image.cx * *kx > printable.cx) {
        *ky = *ky * (double(printable.cx) / image.cx) / *kx;
        *kx = double(printable.cx) / image.cx;
    }
    // Uses the ky already reduced above. At 1800 high, 4 gives 7200 of 6300 pixels, so both
    // factors drop to 3.5; shrinking further cannot undo the fit in width.
    if (image.cy * *ky > printable.cy) {
        *kx = *kx * (double(printable.cy) / image.cy) / *ky;
        *ky = double(printable.cy) / image.cy;
    }
}

// Returns 0 when done, when cancelled, and also, without a message, when the window is gone or its
// picture cannot be taken. kResultShown means an error was reported.
int PrintWindowImage(platform::Window& window, const platform::PrintSettings& given) {
    RegisterPrintMessages();
    if (!window.Exists()) return 0;
    // The window as it shows, through a scratch file of the toolkit's.
    platform::Image image;
    {
        std::error_code error;
        const std::filesystem::path scratch = std::filesystem::temp_directory_path(error) / "tarnwick-window.png";
        std::string partial;
        const int handle = error ? -1 : CreateTemporaryBeside(scratch.string(), &partial);
        if (handle < 0) return 0;
        close(handle);
        const bool grabbed = window.SaveImage(partial) && image.Load(partial);
        // Removed before the result is tested, so the scratch file goes away after a failed grab
        // as well.
        std::filesystem::remove(partial, error);
        if (!grabbed || image.IsNull()) return 0;
    }
    platform::PrintSettings settings = given;
    settings.page.landscape = PrintOrientation() == kPrintLandscape;
    if (settings.page.title.empty()) settings.page.title = window.Title();
    PrintOutputFile output(given.outputFile);
    platform::PrintJob job;
    if (!output.Prepare(&settings) || !job.Begin(settings)) {
        Reporter().Report(Message(given.outputFile.empty() ? kMsgNoPrinter : kMsgUnablePrintJob));
        return kResultShown;
    }
    PrintProgress progress(&window, window.Title(), PrintTargetName(given));
    platform::DrawSurface& page = job.Page();
    const platform::Size printable = page.DeviceSize();
    double kx = 1, ky = 1;
    WindowImageScale(image.GetSize(), page.PixelsPerInchX(), page.PixelsPerInchY(), printable, &kx, &ky);
    const int w = int(image.Width() * kx), h = int(image.Height() * ky);
    // Centres the picture on the sheet: 4800 by 3200 on 4800 by 6300 starts at 0, 1550.
    const int x = printable.cx / 2 - w / 2, y = printable.cy / 2 - h / 2;
    page.DrawImage(platform::Rect{x, y, x + w, y + h}, image);
    // Nothing has been delivered yet, so aborting drops the whole printout, and the destructor of
    // the output deletes its temporary file.
    if (progress.Cancelled()) {
        job.Abort();
        return 0;
    }
    if (!job.End() || !output.Install()) {
        Reporter().Report(Message(kResultWriteError).Args(given.outputFile.c_str()));
        return kResultShown;
    }
    return 0;
}

namespace {

class sp_WindowImages final : public WindowImagePrintPort {
public:
    void PrintWindowImage(platform::Window& window) override {
        // Without a printer the image goes beside the active document.
        CMDIView* view = GetActiveView();
        CDoc* doc = view ? view->GetDocument() : nullptr;
        platform::PrintSettings settings;
        if (doc) {
            settings = CircuitPrintSettings(*doc, "-window");
        } else if (platform::ListPrinters().empty()) {
            // This path returns before PrintWindowImage could register the messages.
            RegisterPrintMessages();
            Reporter().Report(Message(kMsgNoPrinter));
            return;
        }
        ::PrintWindowImage(window, settings);
    }
};

}  // namespace

void InstallWindowImagePrinting() {
    // Static because the port is installed by address and has to outlive this call.
    static sp_WindowImages printer;
    InstallWindowImagePrinter(&printer);
}
