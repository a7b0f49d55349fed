// The compile of a plot curve's expression, owned by nobody in particular:
// the plot document compiles its curves with it, and each case worker
// compiles the same texts against its own copy of the circuit, evaluates
// them at every point of its cases and hands the values over.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "analysis/rundriver.h"
#include "plots/curve.h"

class CG2DDoc;
class CurveImports;
struct CompiledExpression;

// Compiles a curve's text (defines substituted, squeezed, signs normalised)
// for analysis kind `kind` into `expr`, against the circuit whose device
// lists are in scope. `imports`: the file values the text reads, or null.
// The compiler's code; with `quiet` it shows no message.
int CompileCurveText(const std::string& text, CompiledExpression& expr, int kind, int32_t dialect, bool quiet,
                     CurveImports* imports);

// The plot's first curve as an Auto frequency or sweep step follows it: how
// its values land in the plot's device units. The run's host places its
// points with it, and so does a worker driving the step of a case of its own,
// with the view taken when the run began; the two agree while the view is
// the same (a window resized or zoomed during the run changes it).
struct StepCurveView {
    bool curves = false;   // the plot has a first curve (the DC sweep's step reads it)
    bool plotted = false;  // and plots it (the AC step follows it)
    int32_t axisLinear[2] = {1, 1};
    double deviceScale[2] = {}, deviceOffset[2] = {};
    double rangeLow[2] = {}, rangeHigh[2] = {};
    int32_t top = 0, bottom = 0;

    static StepCurveView Of(const CG2DDoc& document);
    bool operator==(const StepCurveView&) const = default;
    // The first curve's values in device units, the plot's height, and
    // whether `y` lies outside it.
    void Place(double xValue, double yValue, double& x, double& y, double& height, bool& outside) const;
    double YSpan() const { return rangeHigh[kAxisY] - rangeLow[kAxisY]; }
};

// The run's curves as a worker compiles them, or null when they must be
// evaluated by the run (file values, spectra, stateful expressions and
// running extremes, which the run's own points feed).
std::shared_ptr<const CaseCurveCompiler> MakeCaseCurveCompiler(CG2DDoc& document);
