/*
 * Runs the printer and page setup dialogs and carries the user's choice from one to the next.
 * pc_Offer puts the kept choice into a dialog's settings before it opens, and pc_Keep stores the
 * result after OK. A cancelled dialog changes neither the kept choice nor the caller's settings.
 */
#include "schematic/printchoice.h"

#include <algorithm>

#include "core/cmdline.h"
#include "document/cirdoc.h"
#include "document/pages.h"
#include "schematic/titleblock.h"
#include "shell/ui/mainframe.h"

namespace {

// The choice is kept for the next printout; a PDF file is not a printer.
void pc_Keep(const platform::PrintSettings& settings) {
    PrinterChoice& kept = ChosenPrinter();
    kept.orientation = settings.page.landscape ? kPrintLandscape : kPrintPortrait;
    // An empty printer name or a paper size that is not positive leaves the earlier choice
    // standing.
    if (!settings.printerName.empty()) kept.printer = settings.printerName;
    if (settings.page.widthMm > 0 && settings.page.heightMm > 0) {
        kept.paperWidthMm = settings.page.widthMm;
        kept.paperHeightMm = settings.page.heightMm;
    }
}

void pc_Offer(platform::PrintSettings& settings) {
    settings.page.landscape = PrintOrientation() == kPrintLandscape;
    // A printer already named by the caller wins over the kept one; the orientation above is
    // replaced regardless.
    if (settings.printerName.empty()) settings.printerName = ChosenPrinter().printer;
}

}  // namespace

bool ConfirmPrinterDialog(platform::PrintSettings* settings, platform::Window* owner) {
    // Batch runs accept the settings as they stand, with no dialog to wait on.
    if (BatchMode()) return true;
    platform::PrintDialog dialog(*settings);
    pc_Offer(dialog.Settings());
    if (dialog.DoModal(owner) != platform::dlgid::Ok) return false;
    *settings = dialog.Settings();
    pc_Keep(*settings);
    return true;
}

bool ShowPrintDialog(int* first, int* last, int pageCount, bool pageNumbers, bool selection, bool noDialog,
                     platform::PrintSettings* settings, platform::Window* owner) {
    *first = 1;
    *last = pageCount;
    if (BatchMode() || noDialog) return true;
    platform::PrintDialog dialog(*settings);
    pc_Offer(dialog.Settings());
    if (pageNumbers) dialog.SetPageLimits(1, std::max(1, pageCount));
    dialog.AllowSelection(selection);
    if (selection) dialog.SetRange(platform::PrintDialog::Range::Selection);
    if (dialog.DoModal(owner) != platform::dlgid::Ok) return false;
    *settings = dialog.Settings();
    pc_Keep(*settings);
    // A selection is reported as last = -1, which PagesToPrint reads as "use each page's own print
    // flag".
    switch (dialog.GetRange()) {
    case platform::PrintDialog::Range::Pages:
        *first = std::max(1, dialog.From());
        *last = dialog.To();
        break;
    case platform::PrintDialog::Range::Selection:
        *first = 1;
        *last = -1;
        break;
    case platform::PrintDialog::Range::All: break;
    }
    return true;
}

bool DoPrintSetup(platform::Window* owner) {
    platform::PrintSettings settings;
    pc_Offer(settings);
    const PrinterChoice& kept = ChosenPrinter();
    settings.page.widthMm = kept.paperWidthMm;
    settings.page.heightMm = kept.paperHeightMm;
    platform::PageSetupDialog dialog(settings);
    if (dialog.DoModal(owner) != platform::dlgid::Ok) return false;
    pc_Keep(dialog.Settings());
    // Windows are redrawn because their contents may depend on the paper.
    if (CMainFrame* main = GetMainFrame()) main->ApplyToAllDocuments(kApplyInvalidate);
    return true;
}

// `first` and `last` count from 1 and are inclusive: 2 to 3 of four pages gives 0, 1, 1, 0. A
// negative page count gives an empty list.
std::vector<int32_t> PagesToPrint(const CCirDoc& doc, int first, int last) {
    std::vector<int32_t> pages(static_cast<size_t>(std::max(0, doc.pageCount)), 0);
    for (int i = 0; i < doc.pageCount; ++i)
        pages[static_cast<size_t>(i)] = last < 0 ? doc.pages[i].print != 0 : i + 1 >= first && i + 1 <= last;
    return pages;
}

bool PrintSetupCommandTarget::OnCommand(int id) {
    // Returning false leaves other commands to other targets.
    if (id != kCmdFilePrintSetup) return false;
    DoPrintSetup(GetMainFrame());
    return true;
}

bool PrintSetupCommandTarget::OnUpdateCommand(platform::CommandState& state) {
    if (state.Id() != kCmdFilePrintSetup) return false;
    state.Enable(true);
    return true;
}

PrintSetupCommandTarget& PrintSetupCommands() {
    static PrintSetupCommandTarget target;
    return target;
}
