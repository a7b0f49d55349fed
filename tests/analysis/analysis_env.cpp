// The analysis tests compile circuits headless like the device tests and show
// analysis control's own messages.
#include "analysis/logs.h"
#include "analysis/messages.h"
#include "analysis/ui/windowports.h"
#include "compiler/messages.h"
#include "compiler/support.h"
#include "devices/loads.h"
#include "devices/opamp.h"
#include "digital/circuit.h"
#include "document/ctdoc.h"
#include "expr/symbols.h"
#include "models/libindex.h"
#include "models/messages.h"
#include "shell/report.h"
#include "tests/support/environment.h"

namespace {
// Hands the test environment the set-up functions these tests need and asks for an application
// object. The call is made by initialising this constant, before main calls any test, so nothing
// has to call it by name. The value is never read, hence maybe_unused.
[[maybe_unused]] const bool anenv_registered = twtest::RegisterStartup(
    twtest::WithApplication::Yes,
    {BuildSymbolIndexes, RegisterModelMessages, RegisterCompilerMessages, RegisterDeviceMessages,
     RegisterAnalysisMessages, InstallDeviceLoads, InstallDocumentTextSource, InstallModelLibraryServices,
     InstallCompilerServices, InstallDigitalSimulation, InstallAnalysisLogs, InstallMessageWindows,
     InstallAnalysisWindowPorts});
}  // namespace
