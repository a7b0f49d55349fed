// The plot base tests start up as a program without windows would: the
// compiler's and devices' services, the analysis and plot messages and logs,
// no application object and no window ports.
#include "analysis/logs.h"
#include "analysis/messages.h"
#include "compiler/messages.h"
#include "compiler/support.h"
#include "devices/loads.h"
#include "devices/opamp.h"
#include "digital/circuit.h"
#include "document/ctdoc.h"
#include "engine/messages.h"
#include "expr/symbols.h"
#include "models/libindex.h"
#include "models/messages.h"
#include "plots/g2ddoc.h"
#include "tests/support/environment.h"

namespace {
[[maybe_unused]] const bool pbenv_registered = twtest::RegisterStartup(
    twtest::WithApplication::No,
    {BuildSymbolIndexes, RegisterModelMessages, RegisterCompilerMessages, RegisterEngineMessages,
     RegisterDeviceMessages, RegisterAnalysisMessages, RegisterPlotMessages, InstallDeviceLoads,
     InstallDocumentTextSource, InstallModelLibraryServices, InstallCompilerServices, InstallDigitalSimulation,
     InstallAnalysisLogs});
}  // namespace
