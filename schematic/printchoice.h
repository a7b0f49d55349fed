// The system's print and page setup dialogs as printouts use them: what the
// user chooses there (printer, paper, orientation) is kept for the rest of
// the run, and a batch run never sees a dialog; it prints with what is kept.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/command.h"
#include "platform/ui/print.h"

class CCirDoc;
namespace platform {
class Window;
}

// The print dialog with the printer, copies and paper only. False when the
// user cancelled; outside batch runs `settings` then carries the choice.
bool ConfirmPrinterDialog(platform::PrintSettings* settings, platform::Window* owner);

// The print dialog over pages 1..pageCount, with a page range and the
// selection offered as asked; skipped (every page) in batch runs or with
// `noDialog`. On going ahead, *first and *last are the pages to print, 1-based,
// and *last is -1 for the selection. False when cancelled.
bool ShowPrintDialog(int* first, int* last, int pageCount, bool pageNumbers, bool selection, bool noDialog,
                     platform::PrintSettings* settings, platform::Window* owner);

// File > Print Setup: paper and orientation for every printout; on OK every
// document window is repainted (sheet borders follow the paper). True on OK.
bool DoPrintSetup(platform::Window* owner);

// Which pages of a circuit print for a dialog's answer: pages first..last
// (1-based, of every page in the page table), or with last -1 the checked
// ones. One flag per page.
std::vector<int32_t> PagesToPrint(const CCirDoc& doc, int first, int last);

// Command 57606 from the menu, whichever window has the focus.
class PrintSetupCommandTarget final : public platform::CommandTarget {
public:
    bool OnCommand(int id) override;
    bool OnUpdateCommand(platform::CommandState& state) override;
};
PrintSetupCommandTarget& PrintSetupCommands();
