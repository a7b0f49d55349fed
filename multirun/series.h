// The case series of a run, made from the kind's stepping records and Monte
// Carlo options: stepping when a record is enabled, else Monte Carlo when it
// is switched on with more than one run. The two never run together.
#pragma once

#include <memory>

#include "analysis/rundriver.h"
#include "analysis/session.h"

class CCTDoc;

// The series for `kind`, or null; failures are reported and returned in `code`.
// The Monte Carlo and stepping settings are read from the kind's texts (a
// worker's copy of the circuit)...
std::unique_ptr<CaseSeries> MakeCaseSeries(CCTDoc* circuit, int kind, int& code);
// ... or given as the run's session read them.
std::unique_ptr<CaseSeries> MakeCaseSeries(CCTDoc* circuit, int kind, const analysis::MonteCarloRunSettings& monteCarlo,
                                           const analysis::SteppingRunSettings& stepping, int& code);

// Installs the series maker into the run driver, the messages of stepping
// and Monte Carlo, and the stepped values a finished run gives defines.
void InstallMultirunSeries();
