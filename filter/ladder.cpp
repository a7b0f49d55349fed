// Passive LC ladders between equal source and load resistances, and the
// magnitude of a second-order stage.
#include <cmath>
#include <complex>
#include <cstdio>

#include "compiler/support.h"
#include "filter/stages.h"

namespace filter {

namespace {

// Element k of the prototype into its stage: shunt branches to ground,
// series branches in the line, transformed to the filter type.
void PlaceElements(FilterDesign& design, int n, const double* g, double R0, double f1, double f2) {
    // For the band types f1 is the centre and f2 the bandwidth: the L and C of a branch multiply
    // to 1/(w1*w1), so it resonates at f1. With g = 1, R0 = 1000 and f1 = 1000 Hz, a low-pass
    // shunt capacitor is 0.001 / 6283, about 159 nF.
    const double w1 = 2 * kPi * f1;
    const double w2 = 2 * kPi * f2;
    const int type = design.spec.type;
    for (int k = 1; k <= n; ++k) {
        // Elements 1 and 2 share slot 0, elements 3 and 4 slot 1. Neighbours alternate between
        // shunt and series, so in low-pass and high-pass ladders one fills C[0] and the other L[0]
        // without a clash.
        const int stage = (k - 1) / 2;  // slot of stage (k-1)/2 + 1
        if (stage >= kMaxStages) break;
        const bool shunt = (k % 2 == 1) == (design.spec.ladderForm == 0);
        const int slot = k % 2 == 1 ? 0 : 1;  // resonators: odd elements in C1/L1, even in C2/L2
        if (shunt) {
            const double c = g[k] / R0;
            switch (type) {
            case kLowPass: design.C[0][stage] = c / w1; break;
            case kHighPass: design.L[0][stage] = 1 / (w1 * c); break;
            case kBandPass:
                design.C[slot][stage] = c / w2;
                design.L[slot][stage] = w2 / (w1 * w1 * c);
                break;
            case kNotch:
                design.L[slot][stage] = 1 / (w2 * c);
                design.C[slot][stage] = c * w2 / (w1 * w1);
                break;
            default: break;
            }
        } else {
            const double l = g[k] * R0;
            switch (type) {
            case kLowPass: design.L[0][stage] = l / w1; break;
            case kHighPass: design.C[0][stage] = 1 / (w1 * l); break;
            case kBandPass:
                design.L[slot][stage] = l / w2;
                design.C[slot][stage] = w2 / (w1 * w1 * l);
                break;
            case kNotch:
                design.C[slot][stage] = 1 / (w2 * l);
                design.L[slot][stage] = l * w2 / (w1 * w1);
                break;
            default: break;
            }
        }
    }
}

}  // namespace

// Fills g[1] to g[n] and leaves g[0] alone, so g needs n + 1 places. For n = 3 the values are 1,
// 2, 1.
void ButterworthElements(int n, double* g) {
    for (int k = 1; k <= n; ++k) g[k] = 2 * std::sin((2.0 * k - 1) * kPi / (2.0 * n));
}

// n may not exceed kMaxStages * 2 + 1, the last index of the work arrays; ChebyshevLadder caps it
// before calling.
void ChebyshevElements(int n, double ripple, double* g) {
    // A ripple of 0 would make tanh return 0 and drive gamma to infinity.
    if (ripple < 1e-6) ripple = 1e-6;
    const double beta = std::log(1 / std::tanh(ripple * 0.05757052389176741));
    const double gamma = std::sinh(beta / (2.0 * n));
    double a[kMaxStages * 2 + 2] = {};
    double b[kMaxStages * 2 + 2] = {};
    for (int k = 1; k <= n; ++k) {
        a[k] = std::sin((2.0 * k - 1) * kPi / (2.0 * n));
        const double s = std::sin(k * kPi / n);
        b[k] = gamma * gamma + s * s;
    }
    // Each later value needs the one before it, so the loop must run upwards. A ripple of 0.5 with
    // n = 3 gives gamma = 0.626 and g = 1.596, 1.097, 1.596.
    g[1] = 2 * a[1] / gamma;
    for (int k = 2; k <= n; ++k) g[k] = 4 * a[k - 1] * a[k] / (b[k - 1] * g[k - 1]);
}

void ButterworthLadder(FilterDesign& design, int n, double sourceLoadR, double f1, double f2) {
    double g[kMaxStages * 2 + 2];
    // The cap keeps g in bounds and, at two elements per stage, within the stage slots.
    n = std::min(n, kMaxStages * 2);
    ButterworthElements(n, g);
    PlaceElements(design, n, g, sourceLoadR, f1, f2);
}

void ChebyshevLadder(FilterDesign& design, int n, double ripple, double sourceLoadR, double f1, double f2) {
    double g[kMaxStages * 2 + 2];
    n = std::min(n, kMaxStages * 2);
    ChebyshevElements(n, ripple, g);
    PlaceElements(design, n, g, sourceLoadR, f1, f2);
}

// Returns 1, with the design untouched, for a response other than Butterworth or Chebyshev.
int PassiveLadder(FilterDesign& design, int n, double ripple, double sourceLoadR, double f1, double f2) {
    switch (design.spec.response) {
    case kButterworth: ButterworthLadder(design, n, sourceLoadR, f1, f2); return 0;
    case kChebyshev: ChebyshevLadder(design, n, ripple, sourceLoadR, f1, f2); return 0;
    default: return 1;
    }
}

// On the imaginary axis the numerator is z - (2*pi*f)^2, so the result is 0 at f = sqrt(z)/(2*pi)
// and z/b0 at f = 0.
double BiquadMagnitudeAt(double f, double z, double b1, double b0) {
    const std::complex<double> U(0, 2 * kPi * f);
    return std::abs((U * U + z) / (U * U + b1 * U + b0));
}

double BiquadMagnitudeByExpression(double f, double z, double b1, double b0) {
    char u[64];
    // Seventeen significant digits carry a double through text without loss.
    std::snprintf(u, sizeof u, "(PI*2*J*%3.16e)", f);
    char text[512];
    std::snprintf(text, sizeof text, "MAG((%s*%s+%3.16e)/(%s*%s+%3.16e*%s+%3.16e))", u, u, z, u, u, b1, u, b0);
    int error = 0;
    const double value = EvaluateNumericText(text, &error, 0);
    return error ? 0.0 : value;
}

}  // namespace filter
