#include "filter/ui/responsewindows.h"

#include "filter/ui/filtersheet.h"

namespace filter {

struct ResponseWindows::Impl {};

ResponseWindows::ResponseWindows(CFilterSheet& sheet) : sheet_(sheet), impl_(std::make_unique<Impl>()) {}
ResponseWindows::~ResponseWindows() = default;

void ResponseWindows::Show(int /*kind*/) {}
bool ResponseWindows::Exists(int /*kind*/) const { return false; }
bool ResponseWindows::AnyExists() const { return false; }
void ResponseWindows::ReplotAll() {}
void ResponseWindows::CloseAll() {}

void ResponseWindows::EnableButtons(CFilterSheet& sheet) {
    // The step and impulse responses simulate the generated circuit, which
    // the design makes only once circuit generation is installed.
    sheet.EnableButton(sheetid::kBode, false);
    sheet.EnableButton(sheetid::kStep, false);
    sheet.EnableButton(sheetid::kImpulse, false);
}

}  // namespace filter
