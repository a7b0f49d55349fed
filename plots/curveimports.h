// Curve expressions that read values from files (IMPORT of a numeric output
// column, CURVEX and CURVEY of a waveform file): each call becomes a reference
// whose value cell the compiled expression reads. The references belong to
// the owner of stepping and waveform files, which installs the port; without
// it the calls stay unknown names and the expression does not compile.
#pragma once

#include <memory>
#include <string>

#include "expr/complex.h"

class CG2DDoc;
struct RunCase;

// The references of one curve expression, in the order of the text.
class CurveImports {
public:
    virtual ~CurveImports() = default;
    // The value cells the compiled expression reads, one per call.
    virtual ComplexNumber** Cells() = 0;
    virtual int Count() const = 0;
    // Reads the data for the run about to start: 0, or a result code (shown).
    virtual int Load(CG2DDoc& document, const RunCase& runCase) = 0;
    // Looks every reference up at the analysis variable.
    virtual void Evaluate(double x) = 0;
};

class CurveImportPort {
public:
    virtual ~CurveImportPort() = default;
    // Takes the calls out of `text` (upper-cased, without blanks outside
    // quotes), each leaving its name; null when there is none. `code`
    // receives 0 or a result code (shown, naming `shown`, the text as the
    // user wrote it). An IMPORT of a Y axis follows the X of document curve
    // `curve`. The files are only looked up here; a run reads them.
    virtual std::unique_ptr<CurveImports> Parse(CG2DDoc& document, int curve, int axis, std::string& text,
                                                const std::string& shown, int& code) = 0;
};
CurveImportPort& CurveImportParser();
// Installs the owner's port; null restores the null object. Returns the previous one.
CurveImportPort* InstallCurveImports(CurveImportPort* port);
