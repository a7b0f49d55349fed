// Performance function calls in a plot window's own expressions (a Monte
// Carlo report check) name the window's plotted curves. Their owner sits above
// the plot windows and installs this port; without it such calls are refused
// as naming no plotted curve.
#pragma once

class CG2DDoc;

class CurveFunctionPort {
public:
    virtual ~CurveFunctionPort() = default;
    // From Begin to the matching End, compiled and evaluated expressions bind
    // their performance function calls to the document's curves and measure
    // run `run` of them (-1: each curve's last run, the one just finished).
    virtual void Begin(CG2DDoc& document, int run) = 0;
    virtual void End() = 0;
};
CurveFunctionPort& CurveFunctions();
CurveFunctionPort* InstallCurveFunctions(CurveFunctionPort* port);

class CurveFunctionScope {
public:
    explicit CurveFunctionScope(CG2DDoc& document, int run = -1) { CurveFunctions().Begin(document, run); }
    ~CurveFunctionScope() { CurveFunctions().End(); }
    CurveFunctionScope(const CurveFunctionScope&) = delete;
    CurveFunctionScope& operator=(const CurveFunctionScope&) = delete;
};
