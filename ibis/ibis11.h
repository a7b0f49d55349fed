// The checker for version 1 IBIS files (1.0 and 1.1). Those files are not
// read into records: a separate two-pass validator checks the header and the
// models in its first pass and, after rewinding, the components against the
// models the first pass accepted. It has its own message table and summary.
#pragma once

#include <ostream>
#include <string>

#include "ibis/checker.h"

namespace ibis {

// Checks the file at `path` into `log` and writes the summary. Warnings are
// printed and counted only when `showWarnings` is set.
CheckCounts IBIS11_Check(const std::string& path, std::ostream& log, bool showWarnings);

}  // namespace ibis
