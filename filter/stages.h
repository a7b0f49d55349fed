// The stage realisations: from the prototype in Poles() to the normalised
// component values of each stage's circuit, the stage gains and the
// transfer-function texts. Called by DesignFilter after the order and the
// normalising frequency are known.
//
// Normalised values: a stage with unit resistors and capacitors has its
// natural frequency at U = 1 (U = S / (2 pi designFreq)); DesignFilter scales
// them afterwards. kAbsent marks a part that is not placed, kShorted one
// replaced by a wire.
#pragma once

#include "filter/filterdesign.h"

namespace filter {

int RealiseLowPass(FilterDesign& design, int n, double bandQ, double ripple, double gain, double steepness,
                   double attenuation);
int RealiseHighPass(FilterDesign& design, int n, double bandQ, double ripple, double gain, double steepness,
                    double attenuation);
int RealiseBandPass(FilterDesign& design, int n, double bandQ, double ripple, double gain, double steepness,
                    double attenuation);
int RealiseNotch(FilterDesign& design, int n, double bandQ, double ripple, double gain, double steepness,
                 double attenuation);
int RealiseDelay(FilterDesign& design, int n, double delay, double ripple, double gain, double steepness,
                 double attenuation);

// Passive LC ladders: element values into C1/L1 (and C2/L2 for the
// resonators of band-pass and notch ladders) of the ladder stages. f1 is the
// cutoff or center frequency, f2 the bandwidth (Hz). PassiveLadder chooses by
// the design's response and returns non-zero for a response without ladder.
int PassiveLadder(FilterDesign& design, int n, double ripple, double sourceLoadR, double f1, double f2);
void ButterworthLadder(FilterDesign& design, int n, double sourceLoadR, double f1, double f2);
void ChebyshevLadder(FilterDesign& design, int n, double ripple, double sourceLoadR, double f1, double f2);
// The normalised prototype elements g_1 ... g_n (source and load 1 ohm,
// cutoff 1 rad/s) into g[1 ... n].
void ButterworthElements(int n, double* g);
void ChebyshevElements(int n, double ripple, double* g);

// |(U^2 + z) / (U^2 + b1 U + b0)| at U = j 2 pi f.
double BiquadMagnitudeAt(double f, double z, double b1, double b0);
// The same through the expression evaluator, as the designer's own texts are
// evaluated; 0 after a reported evaluation error.
double BiquadMagnitudeByExpression(double f, double z, double b1, double b0);

}  // namespace filter
