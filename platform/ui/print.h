// Output to paper: PDF files and printers, each page a DrawSurface.
//
// A page surface measures in device pixels of the output resolution
// (PixelsPerInch) with the origin at the top left of the printable area, the
// same as a window in MapMode::Pixels; drawing code picks its own mapping.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/draw.h"

namespace platform {

struct PageSetup {
    double widthMm = 210.0;  // paper size, portrait; A4 by default
    double heightMm = 297.0;
    bool landscape = false;
    double marginMm = 0.0;    // the same on every side
    int pixelsPerInch = 600;  // PDF output resolution (printers use their own)
    std::string title;        // document title (PDF metadata, printer queue)
};

// Writes a PDF file page by page.
class PdfDocument {
public:
    PdfDocument();
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    // Starts the file and its first page. False (with ErrorText) when the
    // file cannot be created.
    bool Open(const std::string& path, const PageSetup& setup = PageSetup{});
    bool IsOpen() const;
    // The current page's surface; valid until NewPage, End or Abort.
    DrawSurface& Page();
    // Ends the current page and starts another; state of the old page's
    // surface (pen, mapping, ...) does not carry over.
    bool NewPage();
    int PageCount() const;
    // Finishes and closes the file; false when it could not be completed.
    bool End();
    // Stops and removes the partial file.
    void Abort();
    const std::string& ErrorText() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

struct PrinterInfo {
    std::string name;
    bool isDefault = false;
};
// Printers the system knows (may be empty, e.g. headless).
std::vector<PrinterInfo> ListPrinters();
// The default printer's name, or "" when there is none.
std::string DefaultPrinterName();

struct PrintSettings {
    std::string printerName;  // "" = the default printer
    // When set, or when no printer exists, the job is written to this PDF file
    // instead: batch runs and machines without printers still produce output.
    std::string outputFile;
    int copies = 1;
    bool color = true;  // false: the pages report themselves monochrome
    PageSetup page;     // paper and orientation; pixelsPerInch for PDF output only
};

// A print job on a printer (or, headless, into a PDF file).
class PrintJob {
public:
    PrintJob();
    ~PrintJob();
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;

    // False (with ErrorText) when no printer and no output file is available
    // or the printer cannot start.
    bool Begin(const PrintSettings& settings);
    bool IsActive() const;
    bool IsToFile() const;  // the output is a PDF file
    DrawSurface& Page();
    bool NewPage();
    int PageCount() const;
    bool End();
    void Abort();
    // Paper size in device pixels (the printable area is Page().DeviceSize()).
    Size PaperSize() const;
    const std::string& ErrorText() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};


// The system's print dialog: the printer (or a PDF file, always offered, so a
// machine without printers still prints), the copies, the paper and its
// orientation and, when the caller allows them, a page range or the
// selection. Answerable by the modal answerer like every modal run.
class PrintDialog : public ModalRequest {
public:
    enum class Range { All, Pages, Selection };

    explicit PrintDialog(const PrintSettings& settings = PrintSettings{}) : settings_(settings) {}
    ModalKind Kind() const override { return ModalKind::PrintChoice; }

    // In: what the dialog starts from; out (after OK): what the user chose.
    // A printer chosen clears outputFile; the PDF choice sets it.
    PrintSettings& Settings() { return settings_; }
    const PrintSettings& Settings() const { return settings_; }
    // Page numbers min..max offered (the range starts as all of them); a
    // max below min offers no page range.
    void SetPageLimits(int min, int max) { minPage_ = min, maxPage_ = max, from_ = min, to_ = max; }
    int MinPage() const { return minPage_; }
    int MaxPage() const { return maxPage_; }
    bool PageRangeAllowed() const { return maxPage_ >= minPage_ && minPage_ > 0; }
    void AllowSelection(bool on) { selection_ = on; }
    bool SelectionAllowed() const { return selection_; }
    // The choice: every page, pages From()..To(), or the selection. Also
    // what the dialog starts with. A range outside the limits is clamped.
    void SetRange(Range range, int from = 0, int to = 0);
    Range GetRange() const { return range_; }
    int From() const { return from_; }
    int To() const { return to_; }

    // 1 (dlgid::Ok) to print, 2 when cancelled; the choice is kept unchanged
    // on cancel.
    int DoModal(Window* owner = nullptr);

private:
    PrintSettings settings_;
    int minPage_ = 1, maxPage_ = 0;
    bool selection_ = false;
    Range range_ = Range::All;
    int from_ = 0, to_ = 0;
};

// The system's page setup dialog: paper size and orientation (and, where the
// system has them, the printer's own options). Answerable like PrintDialog.
class PageSetupDialog : public ModalRequest {
public:
    explicit PageSetupDialog(const PrintSettings& settings = PrintSettings{}) : settings_(settings) {}
    ModalKind Kind() const override { return ModalKind::PageSetup; }
    PrintSettings& Settings() { return settings_; }
    const PrintSettings& Settings() const { return settings_; }
    // 1 on OK, 2 when cancelled (settings then unchanged).
    int DoModal(Window* owner = nullptr);

private:
    PrintSettings settings_;
};

}  // namespace platform
