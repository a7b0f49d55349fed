// The function source's device record.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "compiler/deviceexpression.h"
#include "expr/compiled.h"
#include "expr/complex.h"
#include "expr/devicelist.h"

// One node voltage or branch current a function source's formula reads, with
// the partial derivative its load stamps.
struct FunctionDependency {
    int32_t slot = 0;  // equation number
    double derivative = 0.0;
    double rawDerivative = 0.0;
    double lastDerivative = 0.0;
    // The formula's partial derivative by this unknown; null when the source
    // takes its derivatives by perturbation.
    std::unique_ptr<CompiledExpression> derivativeFormula;
};

// NFI (35) and NFV (37): the output is the value of a formula of circuit
// quantities, linearised at every load.
struct FunctionSourceRecord : DeviceRecord {
    int32_t outPlus, outMinus;
    int32_t componentType;
    int32_t branch;  // NFV's output branch
    DeviceExpression value;
    DeviceExpression acValue;  // FREQ, AC runs only
    double presentValue;
    double lastValue;
    double pinCurrent;
    std::vector<FunctionDependency> dependencies;  // ascending slots
    int32_t numericDerivatives;                    // 1 by perturbation, 0 from the derivative formulas
    // AC runs only: the noise current density of an NFI (A per root hertz)
    // and the unknowns the FREQ formula reads (ascending), with the formula's
    // value at the last AC load.
    DeviceExpression noise;
    std::vector<int32_t> acDependencies;
    ComplexNumber acOutput{0.0, 0.0};
};
