// Printing a circuit's schematic pages: the print zoom (a typed percentage or
// the zoom that fits the largest page on one sheet), the sheet a page is cut
// into, and the printout itself, each page tiled over as many sheets as it
// needs, left to right and then down.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/print.h"
#include "platform/types.h"

class CCirDoc;
class CDoc;
class CDrawContext;
class PrintProgress;
namespace platform {
class Window;
}

// Messages of printing.
constexpr int kMsgUnablePrintJob = 14092;  // "%EUnable to start print job."
constexpr int kMsgNoPrinter = 14093;       // "%ENo Printer detected."
void RegisterPrintMessages();

// What the zoom and sheet arithmetic needs of the screen and the printer.
struct PrinterMetrics {
    int screenDpiX = 96, screenDpiY = 96;
    int printerDpiX = 600, printerDpiY = 600;
    platform::Size printable;  // printable area, printer pixels
};
// The metrics of a printer page surface (the screen at 96 pixels per inch).
PrinterMetrics MetricsOfPage(const platform::DrawSurface& page);
// The paper schematics print on: US letter with a quarter-inch margin (a
// printable 10.5 x 8 inches, the sheet the schematic's sheet borders show)
// in the kept orientation.
platform::PageSetup SchematicPageSetup();
// The metrics of that paper at its resolution, when no job is open.
PrinterMetrics DefaultPrinterMetrics();

// A schematic page's extent (left, top, right, bottom in grid units): what is
// drawn on it, part bodies and shown texts included, not just the objects'
// anchor points; all 0 for an empty page.
platform::Rect SchematicPageExtent(const CCirDoc& doc, int page);
// The part of a page that prints (circuit units): from the page's origin, or
// from further left or up when something is drawn there, to the right and
// bottom of its extent.
platform::Rect SchematicPrintArea(const CCirDoc& doc, int page);

// The zoom (circuit units per printer pixel, scaled to the screen) a circuit
// prints at: its printer scale when that is positive; on Auto the zoom at
// which the largest schematic page fits one sheet (0 without pages).
double PrintZoom(const CCirDoc& doc, const PrinterMetrics& metrics);
// One printed sheet in circuit units at a zoom.
platform::Size PrintSheetSize(double zoom, const PrinterMetrics& metrics);
// Where each sheet of a page `width` x `height` circuit units starts, row by
// row; empty when the page or the sheet is empty.
std::vector<platform::Point> SheetOrigins(int width, int height, platform::Size sheet);

// Draws a page with `window` circuit units mapped onto `viewport` device
// pixels, the circuit point `origin` at the pane's corner, nothing selected.
void DrawSchematicMapped(CDrawContext& dc, CCirDoc& doc, int page, platform::Point origin, const platform::Rect& pane,
                         int window, int viewport);
// Draws one sheet of a page (its top-left corner at `origin`, circuit units)
// onto a printer page, nothing selected.
void DrawSchematicSheet(CDrawContext& dc, CCirDoc& doc, int page, platform::Point origin, platform::Size sheet,
                        platform::Size printable);
// Draws a whole page scaled to fit `target` (device pixels) with its aspect
// kept, as the print previews show it.
void DrawSchematicPageInRect(CDrawContext& dc, CCirDoc& doc, int page, const platform::Rect& target);

// The PDF file a job writes goes in place (through a temporary file beside
// it) only when the job completed; otherwise the partial file is removed.
class PrintOutputFile {
public:
    explicit PrintOutputFile(const std::string& path);  // "" for a printer
    ~PrintOutputFile();
    PrintOutputFile(const PrintOutputFile&) = delete;
    PrintOutputFile& operator=(const PrintOutputFile&) = delete;
    // Points the settings at the temporary file; false when it cannot be made.
    bool Prepare(platform::PrintSettings* settings);
    // Puts the finished file in place; false when that failed.
    bool Install();

private:
    std::string target_;
    std::string partial_;
};

// Prints every schematic page whose print flag is set. Returns the number of
// sheets printed, or -1 after a message when the job could not start or
// failed; 0 when no page was to print. A cancel in `progress` (the job's
// own "Printing" dialog when null) stops before the next sheet and drops
// the document.
int PrintSchematicPages(CCirDoc& doc, const platform::PrintSettings& settings, PrintProgress* progress = nullptr);
// What the "Printing" dialog names as the printer: the printer, or the file
// the job writes.
std::string PrintTargetName(const platform::PrintSettings& settings);

// The printing of a circuit's text pages, which belongs to the text windows.
class TextPagePrintPort {
public:
    virtual ~TextPagePrintPort() = default;
    // Prints one text page as a job of its own, asking `progress` before
    // each further sheet; the sheets printed (those before a cancel), 0 for
    // an empty text, -1 after a shown failure.
    virtual int PrintPage(CCirDoc& doc, int page, const platform::PrintSettings& settings,
                          PrintProgress* progress) = 0;
    // Draws sheet `sheet` (from 0) of a text page into `box` as it will
    // print; the number of sheets, 0 for an empty text.
    virtual int PreviewPage(platform::DrawSurface& surface, const platform::Rect& box, CCirDoc& doc, int page,
                            int sheet) = 0;
};
TextPagePrintPort& TextPagePrinter();
// Returns the printer installed before; nullptr restores the null object.
TextPagePrintPort* InstallTextPagePrinter(TextPagePrintPort* port);
// The settings a circuit prints with: the default printer, or on a machine
// without one a PDF file beside the circuit (its name, then `suffix`, with ".pdf").
platform::PrintSettings CircuitPrintSettings(const CDoc& doc, const char* suffix = "");
// The scale of a screen image (96 pixels per inch) on a printer: the ratio of
// the two resolutions on each axis, reduced to fit the printable area with
// the image's shape kept.
void WindowImageScale(platform::Size image, int printerDpiX, int printerDpiY, platform::Size printable, double* kx,
                      double* ky);
// Prints the window's image on one sheet, centred. 0, or kResultShown after
// a message.
int PrintWindowImage(platform::Window& window, const platform::PrintSettings& settings);
// Shift+Ctrl+W prints the active window's image this way.
void InstallWindowImagePrinting();

// File > Print of a circuit: the print dialog offers the checked pages, every
// page or a range of the page table's pages (a batch run shows no dialog and
// takes the checked pages, or every schematic page when none is checked);
// the schematic pages print as one job, then each text page as a job of its
// own; the "Printing" dialogs stand over
// `owner` (the main window when null). 0, or the result of a failure.
int PrintCircuit(CCirDoc& doc, platform::Window* owner = nullptr);
