// PDF files and printers as page surfaces.
#include "platform/ui/print.h"

#include <QApplication>
#include <QFile>
#include <QPageSetupDialog>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <cmath>

#include "platform/app.h"
#include "platform/ui/draw_qt.h"
#include "platform/ui/window_qt.h"

namespace platform {

namespace {

// Puts page drawing into PDF files and printer jobs, and runs the print and page setup dialogs.
// PdfDocument and PrintJob take the same course: opening makes the device, starts a painter on it
// and lays a surface for the first page over the painter; NewPage swaps in a fresh surface; ending
// takes down surface, painter and device in that order. The device pointer doubles as the open
// flag. The dialogs copy PrintSettings into a temporary QPrinter, let the user change that, and
// read it back when accepted.
QPageLayout prn_Layout(const PageSetup& setup) {
    // A missing or negative size falls back to A4, for width and height separately.
    double w = setup.widthMm > 0 ? setup.widthMm : 210.0;
    double h = setup.heightMm > 0 ? setup.heightMm : 297.0;
    double m = std::max(0.0, setup.marginMm);
    // The short side goes in as the width, since QPageLayout turns the page itself. Paper of 297
    // by 210 with the landscape flag off is stored as 210 by 297 and marked Landscape.
    QPageSize size(QSizeF(std::min(w, h), std::max(w, h)), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    // Paper given landscape-shaped counts as landscape.
    bool landscape = setup.landscape != (w > h);
    return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(m, m, m, m),
                       QPageLayout::Millimeter);
}

// Zero or a negative value becomes 72, so the devices get a usable resolution whatever the
// settings hold.
int prn_Ppi(const PageSetup& setup) { return std::clamp(setup.pixelsPerInch, 72, 2400); }

// The order in which a run first loads its fonts decides how the file names
// the fonts it embeds. A window run has loaded the desktop's font long
// before it prints; a command-line run may load no font before its first
// page, and does so here, so that the same pages give the same file.
void prn_LoadDesktopFont() {
    Image probe(1, 1);
    if (std::unique_ptr<DrawSurface> surface = CreateImageSurface(probe)) {
        surface->SetFont(DefaultFont());
        // The result is not needed; asking for metrics is what makes the font load.
        surface->GetTextMetrics();
    }
}

}  // namespace

// What Page() hands out while no page is open: drawing on it goes nowhere
// instead of crashing.
class PrnNowhere {
public:
    DrawSurface& Surface() {
        // Made at the first stray call and then kept, so repeated calls return the same surface.
        if (!surface_) {
            image_.Create(1, 1);
            surface_ = CreateImageSurface(image_);
        }
        return *surface_;
    }

private:
    // Declared before the surface that draws into it, so that it is destroyed after it.
    Image image_;
    std::unique_ptr<DrawSurface> surface_;
};

// ---------------------------------------------------------------------------
struct PdfDocument::Impl {
    // The writer comes first because the painter draws on it and the surface draws through the
    // painter; destruction runs in reverse.
    std::unique_ptr<QPdfWriter> writer;
    QPainter painter;
    std::unique_ptr<DrawSurface> surface;
    std::string path;
    std::string error;
    int pages = 0;
    int ppi = 600;
    PrnNowhere nowhere;

    // Needs an active painter, and counts the page it starts. The surface's size is that of the
    // writer's page in pixels at the set resolution.
    void StartPageSurface() {
        surface =
            CreatePainterSurface(painter, SurfaceKind::Pdf, ppi, ppi, Size{writer->width(), writer->height()}, false);
        ++pages;
    }
    void Close() {
        // The surface uses the painter and the painter uses the writer, so they go in this order.
        surface.reset();
        if (painter.isActive()) painter.end();
        writer.reset();
    }
};

PdfDocument::PdfDocument() : impl_(std::make_unique<Impl>()) {}

// A document still open is finished and its file kept; call Abort first to discard it.
PdfDocument::~PdfDocument() {
    if (IsOpen()) End();
}

bool PdfDocument::Open(const std::string& path, const PageSetup& setup) {
    // Opening over an unfinished document deletes that document's file.
    if (IsOpen()) Abort();
    impl_->error.clear();
    impl_->pages = 0;
    impl_->path = path;
    if (path.empty()) {
        impl_->error = "No file name for the PDF output.";
        return false;
    }
    impl_->ppi = prn_Ppi(setup);
    prn_LoadDesktopFont();
    impl_->writer = std::make_unique<QPdfWriter>(QString::fromStdString(path));
    // Resolution and layout are set before the painter begins, because begin already starts the
    // first page with them.
    impl_->writer->setResolution(impl_->ppi);
    impl_->writer->setPageLayout(prn_Layout(setup));
    impl_->writer->setCreator(QStringLiteral("Tarnwick"));
    if (!setup.title.empty()) impl_->writer->setTitle(ToQString(setup.title));
    if (!impl_->painter.begin(impl_->writer.get())) {
        // IsOpen looks at the writer, so it must go on failure, or a later End would treat the
        // document as open.
        impl_->writer.reset();
        impl_->error = "Cannot create the file " + path + ".";
        return false;
    }
    impl_->StartPageSurface();
    return true;
}

bool PdfDocument::IsOpen() const { return impl_->writer != nullptr; }

// The reference is good until the next NewPage, End or Abort; fetch it anew for each page.
DrawSurface& PdfDocument::Page() { return impl_->surface ? *impl_->surface : impl_->nowhere.Surface(); }

bool PdfDocument::NewPage() {
    if (!IsOpen()) return false;
    impl_->surface.reset();
    if (!impl_->writer->newPage()) {
        impl_->error = "Cannot start a new page.";
        return false;
    }
    impl_->StartPageSurface();
    return true;
}

// Keeps its value after End, until the next Open resets it.
int PdfDocument::PageCount() const { return impl_->pages; }

bool PdfDocument::End() {
    if (!IsOpen()) return false;
    impl_->surface.reset();
    bool ok = impl_->painter.end();
    // The writer must be gone before the file is looked at, so that its output has been written
    // out and closed.
    impl_->writer.reset();
    QFile file(QString::fromStdString(impl_->path));
    // A painter that ended well is not enough: a missing or empty file also counts as failure.
    if (!ok || !file.exists() || file.size() == 0) {
        impl_->error = "Cannot write the file " + impl_->path + ".";
        return false;
    }
    return true;
}

void PdfDocument::Abort() {
    if (!IsOpen()) return;
    // The file is closed before it is removed. Clearing the writer also makes a later Abort, or
    // the destructor, do nothing.
    impl_->Close();
    QFile::remove(QString::fromStdString(impl_->path));
}

const std::string& PdfDocument::ErrorText() const { return impl_->error; }

// ---------------------------------------------------------------------------
std::vector<PrinterInfo> ListPrinters() {
    std::vector<PrinterInfo> out;
    // Empty when the system has no default printer, and then no entry is flagged.
    QString def = QPrinterInfo::defaultPrinterName();
    for (const QString& name : QPrinterInfo::availablePrinterNames())
        out.push_back(PrinterInfo{name.toStdString(), name == def});
    return out;
}

// An empty result means there is no default; PrintJob::Begin relies on that to detect that it has
// nowhere to print.
std::string DefaultPrinterName() { return QPrinterInfo::defaultPrinterName().toStdString(); }

struct PrintJob::Impl {
    std::unique_ptr<QPrinter> printer;
    QPainter painter;
    std::unique_ptr<DrawSurface> surface;
    std::string error;
    std::string outputFile;
    // Outlives the job, so IsToFile still answers for the last one after End.
    bool toFile = false;
    bool color = true;
    int pages = 0;
    PrnNowhere nowhere;

    void StartPageSurface() {
        // The area inside the margins, in pixels at the printer's own resolution, which may differ
        // from the one in the settings.
        QRect page = printer->pageLayout().paintRectPixels(printer->resolution());
        surface = CreatePainterSurface(painter, toFile ? SurfaceKind::Pdf : SurfaceKind::Printer, printer->resolution(),
                                       printer->resolution(), Size{page.width(), page.height()}, !color);
        ++pages;
    }
};

PrintJob::PrintJob() : impl_(std::make_unique<Impl>()) {}

// An unfinished job is completed and sent on, not cancelled.
PrintJob::~PrintJob() {
    if (IsActive()) End();
}

bool PrintJob::Begin(const PrintSettings& settings) {
    if (IsActive()) Abort();
    impl_->error.clear();
    impl_->pages = 0;
    impl_->color = settings.color;
    impl_->outputFile = settings.outputFile;
    std::string printerName = settings.printerName.empty() ? DefaultPrinterName() : settings.printerName;
    // An output file wins over a printer name. With neither a file, a named printer nor a default
    // one, toFile is set with an empty file name, which the next test turns into the error.
    impl_->toFile = !settings.outputFile.empty() || printerName.empty();
    if (impl_->toFile && settings.outputFile.empty()) {
        impl_->error = "No printer is available.";
        return false;
    }
    impl_->printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPrinter& pr = *impl_->printer;
    if (impl_->toFile) {
        pr.setOutputFormat(QPrinter::PdfFormat);
        pr.setOutputFileName(QString::fromStdString(settings.outputFile));
        // The requested resolution is applied to files; a real printer keeps what HighResolution
        // mode gives it.
        pr.setResolution(prn_Ppi(settings.page));
    } else {
        pr.setPrinterName(QString::fromStdString(printerName));
        // An unknown name fails here instead of falling back to the default printer, as
        // prn_Prepare does for the dialogs.
        if (!pr.isValid()) {
            impl_->printer.reset();
            impl_->error = "The printer " + printerName + " is not available.";
            return false;
        }
    }
    pr.setPageLayout(prn_Layout(settings.page));
    pr.setCopyCount(std::max(1, settings.copies));
    pr.setColorMode(settings.color ? QPrinter::Color : QPrinter::GrayScale);
    pr.setCreator(QStringLiteral("Tarnwick"));
    if (!settings.page.title.empty()) pr.setDocName(ToQString(settings.page.title));
    if (!impl_->painter.begin(&pr)) {
        // Clearing the printer makes IsActive false again, so the failed job needs no End.
        impl_->printer.reset();
        impl_->error = impl_->toFile ? "Cannot create the file " + settings.outputFile + "."
                                     : "The printer " + printerName + " cannot start.";
        return false;
    }
    impl_->StartPageSurface();
    return true;
}

bool PrintJob::IsActive() const { return impl_->printer != nullptr; }

bool PrintJob::IsToFile() const { return impl_->toFile; }

DrawSurface& PrintJob::Page() { return impl_->surface ? *impl_->surface : impl_->nowhere.Surface(); }

bool PrintJob::NewPage() {
    if (!IsActive()) return false;
    // As in PdfDocument, a failed newPage leaves the job active but without a page surface.
    impl_->surface.reset();
    if (!impl_->printer->newPage()) {
        impl_->error = "Cannot start a new page.";
        return false;
    }
    impl_->StartPageSurface();
    return true;
}

int PrintJob::PageCount() const { return impl_->pages; }

// Success rests on the painter's result; unlike PdfDocument::End, the output file is not examined.
bool PrintJob::End() {
    if (!IsActive()) return false;
    impl_->surface.reset();
    bool ok = impl_->painter.end();
    impl_->printer.reset();
    if (!ok) impl_->error = "The print job could not be completed.";
    return ok;
}

void PrintJob::Abort() {
    if (!IsActive()) return;
    impl_->surface.reset();
    // Comes before the painter ends, because ending the painter normally completes the job and
    // would send it.
    impl_->printer->abort();
    if (impl_->painter.isActive()) impl_->painter.end();
    impl_->printer.reset();
    // Both toFile and outputFile still hold the values from Begin, though the printer is already
    // gone.
    if (impl_->toFile) QFile::remove(QString::fromStdString(impl_->outputFile));
}

// The whole sheet with its margins, while the page surface covers the part inside them. A4 at 600
// pixels per inch is about 4960 by 7016. Zero when no job is active.
Size PrintJob::PaperSize() const {
    if (!IsActive()) return Size{};
    QRect paper = impl_->printer->pageLayout().fullRectPixels(impl_->printer->resolution());
    return Size{paper.width(), paper.height()};
}

const std::string& PrintJob::ErrorText() const { return impl_->error; }

// ---------------------------------------------------------------------------
// The print and page setup dialogs

namespace {

QWidget* prn_OwnerWidget(Window* owner) {
    QWidget* w = owner ? WidgetOf(*owner) : nullptr;
    // The dialog is parented to the top-level window, even when the owner is a child inside it.
    // Null gives a dialog without a parent.
    return w ? w->window() : nullptr;
}

// A printer set up as the settings say: the named (or default) printer when
// it exists, else PDF output to the settings' file.
void prn_Prepare(QPrinter& printer, const PrintSettings& settings) {
    const QStringList names = QPrinterInfo::availablePrinterNames();
    QString name = QString::fromStdString(settings.printerName);
    // A remembered printer that has since gone is replaced by the default, so the dialog still
    // opens.
    if (name.isEmpty() || !names.contains(name)) name = QPrinterInfo::defaultPrinterName();
    if (!settings.outputFile.empty() || name.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(settings.outputFile));
    } else {
        printer.setPrinterName(name);
    }
    printer.setPageLayout(prn_Layout(settings.page));
    printer.setCopyCount(std::max(1, settings.copies));
    printer.setColorMode(settings.color ? QPrinter::Color : QPrinter::GrayScale);
}

// What the user chose, back into the settings; the margins stay ours.
void prn_ReadBack(const QPrinter& printer, PrintSettings& settings) {
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        // One of the two destinations is cleared on each path. A leftover output file would
        // otherwise send the next job to the file, since Begin tests it first.
        settings.printerName.clear();
        settings.outputFile = printer.outputFileName().toStdString();
    } else {
        settings.printerName = printer.printerName().toStdString();
        settings.outputFile.clear();
    }
    settings.copies = std::max(1, printer.copyCount());
    settings.color = printer.colorMode() == QPrinter::Color;
    const QPageLayout layout = printer.pageLayout();
    const QSizeF paper = layout.pageSize().size(QPageSize::Millimeter);
    if (paper.width() > 0 && paper.height() > 0) {
        // Storing the short side as the width keeps prn_Layout from seeing landscape-shaped paper,
        // so the flag set below alone decides. A4 turned sideways comes back as 210 by 297 with
        // landscape true, and prn_Layout rebuilds the same page.
        settings.page.widthMm = std::min(paper.width(), paper.height());
        settings.page.heightMm = std::max(paper.width(), paper.height());
    }
    settings.page.landscape = layout.orientation() == QPageLayout::Landscape;
}

}  // namespace

// A range that is not on offer becomes All instead of failing. The page numbers are stored for
// Pages alone; the other ranges leave the old ones in place.
void PrintDialog::SetRange(Range range, int from, int to) {
    if (range == Range::Pages && !PageRangeAllowed()) range = Range::All;
    if (range == Range::Selection && !selection_) range = Range::All;
    range_ = range;
    if (range == Range::Pages) {
        from_ = std::clamp(from, minPage_, maxPage_);
        // The end is clamped against the start already stored, so the range cannot run backwards:
        // with pages 1 to 10, a request for 8 to 3 becomes 8 to 8.
        to_ = std::clamp(to, from_, maxPage_);
    }
}

// Returns Ok or Cancel, and on Cancel the settings and range are as they were before the call. An
// installed answerer takes the place of the dialog and is asked before the checks for a
// QApplication and for off-screen running.
int PrintDialog::DoModal(Window* owner) {
    ModalScope modal;
    Window::CancelCapture();
    if (HasModalAnswerer()) {
        // The answerer may change the dialog's fields directly, so a copy is kept to undo that if
        // it does not answer Ok.
        const PrintSettings before = settings_;
        const Range range = range_;
        const int from = from_, to = to_;
        if (CallModalAnswerer(*this) != dlgid::Ok) {
            settings_ = before;
            range_ = range, from_ = from, to_ = to;
            return dlgid::Cancel;
        }
        // What the dialog itself would not let through.
        SetRange(range_, from_, to_);
        settings_.copies = std::max(1, settings_.copies);
        return dlgid::Ok;
    }
    if (!QApplication::instance()) return dlgid::Cancel;
    // Off screen nobody could answer: the printout goes ahead as offered.
    if (Application* app = Application::Instance(); app && app->IsOffscreen()) return dlgid::Ok;
    QPrinter printer(QPrinter::HighResolution);
    prn_Prepare(printer, settings_);
    QPrintDialog dialog(&printer, prn_OwnerWidget(owner));
    QAbstractPrintDialog::PrintDialogOptions options =
        QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize | QAbstractPrintDialog::PrintCollateCopies;
    if (PageRangeAllowed()) {
        options |= QAbstractPrintDialog::PrintPageRange;
        dialog.setMinMax(minPage_, maxPage_);
        // Offers the current range as the starting values; the user's choice comes back through
        // the same printer object.
        printer.setFromTo(from_, to_);
    }
    if (selection_) options |= QAbstractPrintDialog::PrintSelection;
    dialog.setOptions(options);
    dialog.setPrintRange(range_ == Range::Pages       ? QAbstractPrintDialog::PageRange
                         : range_ == Range::Selection ? QAbstractPrintDialog::Selection
                                                      : QAbstractPrintDialog::AllPages);
    // The dialog worked on the local printer, so leaving here needs no undo.
    if (dialog.exec() != QDialog::Accepted) return dlgid::Cancel;
    prn_ReadBack(printer, settings_);
    switch (dialog.printRange()) {
    // SetRange brings the numbers into the allowed pages again, whatever the dialog returned.
    case QAbstractPrintDialog::PageRange: SetRange(Range::Pages, printer.fromPage(), printer.toPage()); break;
    case QAbstractPrintDialog::Selection: SetRange(Range::Selection); break;
    default: SetRange(Range::All); break;
    }
    return dlgid::Ok;
}

// Same course as PrintDialog::DoModal, without a page range. An answerer's values are taken as
// they are, with no check on the copies.
int PageSetupDialog::DoModal(Window* owner) {
    ModalScope modal;
    Window::CancelCapture();
    if (HasModalAnswerer()) {
        const PrintSettings before = settings_;
        if (CallModalAnswerer(*this) != dlgid::Ok) {
            settings_ = before;
            return dlgid::Cancel;
        }
        return dlgid::Ok;
    }
    if (!QApplication::instance()) return dlgid::Cancel;
    // Off screen nobody could answer: nothing changes.
    if (Application* app = Application::Instance(); app && app->IsOffscreen()) return dlgid::Cancel;
    QPrinter printer(QPrinter::HighResolution);
    prn_Prepare(printer, settings_);
    QPageSetupDialog dialog(&printer, prn_OwnerWidget(owner));
    if (dialog.exec() != QDialog::Accepted) return dlgid::Cancel;
    // prn_ReadBack overwrites one of these and clears the other, so both are saved before it runs.
    const std::string file = settings_.outputFile, name = settings_.printerName;
    prn_ReadBack(printer, settings_);
    // Setup chooses the paper, not where the output goes.
    settings_.outputFile = file;
    settings_.printerName = name;
    return dlgid::Ok;
}

}  // namespace platform
