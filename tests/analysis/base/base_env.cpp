// The analysis base tests start up as a program without windows would: the
// compiler's and devices' services and the analysis messages and logs, no
// application object, no window ports.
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
#include "tests/support/environment.h"

namespace {
[[maybe_unused]] const bool abenv_registered = twtest::RegisterStartup(
    twtest::WithApplication::No,
    {BuildSymbolIndexes, RegisterModelMessages, RegisterCompilerMessages, RegisterEngineMessages,
     RegisterDeviceMessages, RegisterAnalysisMessages, InstallDeviceLoads, InstallDocumentTextSource,
     InstallModelLibraryServices, InstallCompilerServices, InstallDigitalSimulation, InstallAnalysisLogs});
}  // namespace
