// The case series of a run, made from the kind's stepping records and Monte
// Carlo options: stepping when a record is enabled, else Monte Carlo when it
// is switched on with more than one run. The two never run together.
#pragma once

#include <memory>

#include "analysis/rundriver.h"

class CCTDoc;

// The series for `kind`, or null; failures are reported and returned in `code`.
std::unique_ptr<CaseSeries> MakeCaseSeries(CCTDoc* circuit, int kind, int& code);

// Installs the series maker into the run driver and the messages of stepping
// and Monte Carlo.
void InstallMultirunSeries();
