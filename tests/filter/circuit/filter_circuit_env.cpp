// The generated-filter tests compile and run circuits headless as the plot
// tests do.
#include "analysis/messages.h"
#include "analysis/ui/windowports.h"
#include "compiler/messages.h"
#include "compiler/support.h"
#include "devices/loads.h"
#include "digital/circuit.h"
#include "devices/opamp.h"
#include "document/ctdoc.h"
#include "engine/messages.h"
#include "expr/symbols.h"
#include "models/libindex.h"
#include "models/messages.h"
#include "plots/g2ddoc.h"
#include "shell/report.h"
#include "tests/support/environment.h"

namespace {
// The initialiser does the work: it runs during static initialisation and hands the test support
// the functions that install the message tables, device loads and services these circuits need.
// Nothing reads the variable, hence maybe_unused. A circuit test that needs another service must
// have its installer added to this list.
[[maybe_unused]] const bool filter_circuit_env_registered = twtest::RegisterStartup(
    twtest::WithApplication::Yes,
    {BuildSymbolIndexes, RegisterModelMessages, RegisterCompilerMessages, RegisterEngineMessages,
     RegisterDeviceMessages, RegisterAnalysisMessages, RegisterPlotMessages, InstallDeviceLoads,
     InstallDocumentTextSource, InstallModelLibraryServices, InstallCompilerServices, InstallDigitalSimulation,
     InstallMessageWindows, InstallAnalysisWindowPorts});
}  // namespace
