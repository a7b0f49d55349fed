// What the stage realisations share: the common start, the gain checks of
// the last stage, the pole rebuild from edited stage values and the text
// helpers. Internal to the filter engine.
#pragma once

#include <complex>
#include <string>

#include "filter/filterdesign.h"

namespace filter {

struct StageStart {
    bool hasZeros = false;
    double stageGain = 1;  // the gain each stage is given at first
};

// Zeros flag, gain per stage (G^(1/perStageCount)), the prototype and, in the
// passive designer, the ladder. Non-zero: the realisation stops with it.
int StartRealisation(FilterDesign& design, int n, double bandQ, double ripple, double gain, double steepness,
                     double attenuation, int perStageCount, StageStart& start);

// The gain-adjustment factor must be realisable: 13638 above 1e9, 13641 below
// 1e-9 (both reported, kResultShown), else 0.
int CheckAdjustment(double adjust);

// Rebuilds pole entries i, i+1 from the stage list the user edited.
void SectionsFromStageValues(FilterDesign& design, int type, double f0, int order, int i);

// The Sallen-Key stage with zeros (elliptic and inverse Chebyshev): the
// quantities both its low-pass and high-pass forms are sized from. Reports
// 13643 (pole Q below 0.4) and returns kResultShown when it cannot be built.
struct SallenKeyZeroValues {
    double w0, r, T1, T3, v1, v2, v3, v4;
};
int SallenKeyWithZeros(double sigma, double omega, double z, double b1, double b0, SallenKeyZeroValues* out);

// The transfer function at normalised frequency U of the band-pass Sallen-Key
// stage with zeros whose values are in slot x (also the notch's).
std::complex<double> SallenKeyBandZeroResponse(const FilterDesign& design, int x, std::complex<double> U);

// Formats a number of a transfer-function text.
inline std::string Num(const FilterDesign& design, double value) { return design.FormatPolyNumber(value); }
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace filter
