// The multirun base tests start up as a program without windows would: the
// services of the runs, the plot documents and the stepping and Monte Carlo
// series, no application object, no window ports.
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
#include "multirun/parallel.h"
#include "multirun/series.h"
#include "plots/g2ddoc.h"
#include "plots/plotdocuments.h"
#include "tests/support/environment.h"

namespace {
[[maybe_unused]] const bool mbenv_registered = twtest::RegisterStartup(
    twtest::WithApplication::No,
    {BuildSymbolIndexes, RegisterModelMessages, RegisterCompilerMessages, RegisterEngineMessages,
     RegisterDeviceMessages, RegisterAnalysisMessages, RegisterPlotMessages, InstallDeviceLoads,
     InstallDocumentTextSource, InstallModelLibraryServices, InstallCompilerServices, InstallDigitalSimulation,
     InstallAnalysisLogs, InstallPlotDocuments, InstallMultirunSeries, InstallParallelCaseWorkers});
}  // namespace
