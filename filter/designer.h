// The design driver: from the specification in a FilterDesign to the order,
// the prototype, the stage values scaled to real frequency and impedance, and
// the transfer-function texts.
#pragma once

#include "filter/filterdesign.h"

namespace filter {

// The band edges of the last band-pass or notch design (Hz); an AC sweep
// steps finely near them. Both equal the design frequency after other types.
extern double FilterBandLow;
extern double FilterBandHigh;

// The lowest steepness factor a design takes: at 1 the elliptic modulus is 1
// and its integrals are infinite.
constexpr double kMinSteepness = 1.001;

// What the driver needs of circuit generation; installed by the layer that
// builds circuits, absent in headless use (the design then only computes).
class FilterCircuitBuilder {
public:
    virtual ~FilterCircuitBuilder() = default;
    // Builds the filter's circuit (or, with design.buildToMacroFile, its macro
    // circuit); a result code.
    virtual int Build(FilterDesign& design, int stageCount, int order) = 0;
};
void InstallFilterCircuitBuilder(FilterCircuitBuilder* builder);

// Designs the filter. createCircuit: the user asked for the circuit. Returns
// 0, kResultShown after a reported specification error, or the result of a
// stage realisation or of circuit generation. In quiet mode (design.quiet)
// only the order and the design frequency, ripple and gain are found, and no
// message is shown.
int DesignFilter(FilterDesign& design, int createCircuit);

}  // namespace filter
