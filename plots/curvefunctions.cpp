/*
 * Keeps the port that CurveFunctionScope calls when it opens and closes; the default ignores both
 * calls, so a scope needs no installed owner.
 */
#include "plots/curvefunctions.h"

#include "core/port.h"

namespace {

class cf_NoCurveFunctions final : public CurveFunctionPort {
public:
    void Begin(CG2DDoc&, int) override {}
    void End() override {}
};

PortSlot<CurveFunctionPort, cf_NoCurveFunctions> cf_port{"CurveFunctionPort", PortFill::kAtStartup};

}  // namespace

CurveFunctionPort& CurveFunctions() { return cf_port.Get(); }
CurveFunctionPort* InstallCurveFunctions(CurveFunctionPort* port) { return cf_port.Install(port); }
