// The compile of a plot curve's expression, owned by nobody in particular:
// the plot document compiles its curves with it, and each case worker
// compiles the same texts against its own copy of the circuit, evaluates
// them at every point of its cases and hands the values over.
#pragma once

#include <memory>
#include <string>

#include "analysis/rundriver.h"

class CG2DDoc;
class CurveImports;
struct CompiledExpression;

// Compiles a curve's text (defines substituted, squeezed, signs normalised)
// for analysis kind `kind` into `expr`, against the circuit whose device
// lists are in scope. `imports`: the file values the text reads, or null.
// The compiler's code; with `quiet` it shows no message.
int CompileCurveText(const std::string& text, CompiledExpression& expr, int kind, int32_t dialect, bool quiet,
                     CurveImports* imports);

// The run's curves as a worker compiles them, or null when they must be
// evaluated by the run (file values, spectra, stateful expressions and
// running extremes, which the run's own points feed).
std::shared_ptr<const CaseCurveCompiler> MakeCaseCurveCompiler(CG2DDoc& document);
