/*
 * Gives access to the parser that takes file-reading calls out of curve expressions, with a
 * default that takes none.
 */
#include "plots/curveimports.h"

#include "core/port.h"

namespace {

class ci_NoImports final : public CurveImportPort {
public:
    std::unique_ptr<CurveImports> Parse(CG2DDoc&, int, int, std::string&, const std::string&, int& code) override {
        // Zero with a null result means "no calls found", not a failure.
        code = 0;
        return nullptr;
    }
};

PortSlot<CurveImportPort, ci_NoImports> ci_port{"CurveImportPort", PortFill::kAtStartup};

}  // namespace

CurveImportPort& CurveImportParser() { return ci_port.Get(); }

CurveImportPort* InstallCurveImports(CurveImportPort* port) { return ci_port.Install(port); }
