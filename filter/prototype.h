// Normalised low-pass prototypes of the five responses, and the orders a
// specification needs.
//
// The prototype lives in one module-wide set of fixed lists (PoleWork),
// indexed from 1 like the stages: a design fills them, the stage
// realisations read them, and nothing is allocated on the way. Only one
// design runs at a time.
#pragma once

#include "filter/filterdesign.h"

namespace filter {

struct PoleWork {
    // Entry i lives in slot i; slot 0 is unused so that the lists read as the
    // stage numbers do.
    double poleB1[kMaxStages + 2];
    double poleB0[kMaxStages + 2];
    double poleSigma[kMaxStages + 2];
    double poleOmega[kMaxStages + 2];
    double zeroW2[kMaxStages + 2];
    double work1[kMaxStages + 2];
    double work2[kMaxStages + 2];
    double work3[kMaxStages + 2];
    double work4[kMaxStages + 2];

    void Clear();
};

PoleWork& Poles();

// The order the last estimate found or Mode 2 gave, and the normalising
// frequency of the last design.
extern int designOrder;
extern double designFreq;

// Fills Poles() with the order-n prototype. `ripple` (dB) is read by
// Chebyshev and Elliptic, `selectivity` (stopband over passband edge) by
// Elliptic, `attenuation` (dB) by Inverse Chebyshev. With design.setArrays
// set it writes the pole Q of every factor into design.stageQ0. Returns 0, or
// 15055 after reporting an elliptic synthesis that did not converge.
int ComputePrototype(FilterDesign& design, int response, int n, double ripple, double selectivity,
                     double attenuation);

// The designer's acosh: an argument below 1 counts as 1.
double DesignAcosh(double x);

int ButterworthOrder(double discrimination, double steepness, int previous);
int ChebyshevOrder(double discrimination, double steepness);
int BesselOrder(double attenuation, double ratio);
int EllipticOrder(double ripple, double narrowEdge, double attenuation, double wideEdge);

// Attenuation (dB) and group delay of the unit-delay Bessel polynomial of
// order n (1 ... 10) at s = j w.
struct BesselPoint {
    double attenuation;
    double delay;
};
BesselPoint BesselResponseAt(int n, double w);

// The pole of a s^2 + b s + c as -sigma + j omega (omega 0 for real roots,
// sigma then the root nearer to 0).
void QuadraticRoots(double a, double b, double c, double* sigma, double* omega);
// Factor i of the lists as the pole pair i, i+1 (and, for odd n at the
// middle, the real pole of the next entry).
void FactorRoots(int n, int i);

// Bairstow's method on a polynomial given highest power first (a[0] ...
// a[degree]); degree at most 2 * kMaxStages. Writes degree/2 quadratic
// factors y^2 + p y + q and, for odd degree, the real root. Returns false when
// a factor does not converge.
bool FindQuadraticFactors(double* a, int degree, double* p, double* q, double* realRoot);

}  // namespace filter
