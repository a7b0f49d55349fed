// The digital tests compile decks without the application object, with the
// device loads and the digital simulation installed.
#include "compiler/messages.h"
#include "compiler/support.h"
#include "devices/loads.h"
#include "devices/opamp.h"
#include "digital/circuit.h"
#include "document/ctdoc.h"
#include "engine/messages.h"
#include "expr/derivative.h"
#include "expr/symbols.h"
#include "models/libindex.h"
#include "models/messages.h"
#include "models/modeltypes.h"
#include "tests/support/environment.h"

namespace {
[[maybe_unused]] const bool digenv_registered = twtest::RegisterStartup(
    twtest::WithApplication::No,
    {BuildSymbolIndexes, InitModelParamTables, RegisterModelMessages, RegisterCompilerMessages, RegisterEngineMessages,
     RegisterDeviceMessages, InstallDeviceLoads, InstallDocumentTextSource, InstallModelLibraryServices,
     InstallCompilerServices, InstallSymbolicDerivatives, InstallDigitalSimulation});
}  // namespace
