// Where the compiler's run messages go while an analysis is open: its
// numeric output file, the status line, and its run time.
#pragma once

#include "compiler/support.h"

RunOutput& AnalysisRunOutput();
