// Low-pass stages: one second-order factor of the prototype per stage, in the
// circuit the user chose, and the first-order stage of an odd order.
#include <cmath>

#include "core/report_port.h"
#include "filter/filtermessages.h"
#include "filter/prototype.h"
#include "filter/stagecommon.h"
#include "filter/stages.h"

namespace filter {

namespace {

// The Sallen-Key and MFB low-pass stages need a positive discriminant for
// their resistors; the free (grounded) capacitor is lowered a decade at a
// time until the one before the last step gives one.
int SearchFreeCapacitor(double& c1, int circuit, double b1, double b0, double K) {
    // The Sallen-Key form subtracts 4*b0*(1 - K), which no capacitor can shrink, so with K below 1
    // it may never turn positive: b1*b1 = 2, b0 = 1 and K = 0.4 stay below -0.4. In the MFB form
    // the capacitor scales the whole subtracted term.
    auto d = [&](double c) {
        return circuit == kSallenKey ? b1 * b1 - 4 * b0 * (c + 1 - K) : b1 * b1 - 4 * (K + 1) * c * b0;
    };
    if (d(c1) > 0) return 0;
    for (;;) {
        // The sign is taken before the division, so the result is a decade below the first value
        // that passes. In Sallen-Key form with b1*b1 = 2, b0 = 1 and K = 1, a start of 1 fails,
        // 0.1 passes and 0.01 is returned. The argument is the design's own C[0] entry, changed in
        // place.
        const bool positive = d(c1) > 0;
        c1 /= 10;
        if (c1 < 1e-12) {
            Reporter().Report(Message(kMsgFilterCapacitanceTooLow).Args(c1));
            return kResultShown;
        }
        if (positive) return 0;
    }
}

}  // namespace

// Sizes the zero-producing network for both the low-pass and the high-pass stages. It divides by z
// and by the pole radius w0, so neither may be 0. With sigma 0.5, omega 0.866 and z 4 it finds w0
// = 1, r = 4, T1 = 5, T3 = 1.25, v1 = 3.6, v2 = 0.8, v3 = 0.6 and v4 = 0.3.
int SallenKeyWithZeros(double sigma, double omega, double z, double b1, double b0, SallenKeyZeroValues* out) {
    const double w0 = std::sqrt(sigma * sigma + omega * omega);
    const double D = 2 * sigma / w0;
    const double r = z / (w0 * w0);
    const double T1 = r + 1;
    const double T2 = 1.5 * r;
    const double T3 = (2.5 - D) * T1 / T2;
    // D is 1/Q, so T3 turns negative once Q falls below 0.4. Nothing is written to out on this
    // path.
    if (T3 < 0) {
        Reporter().Report(Message(kMsgFilterIllegalQ).Args(std::sqrt(b0) / b1));
        return kResultShown;
    }
    out->w0 = w0;
    out->r = r;
    out->T1 = T1;
    out->T3 = T3;
    out->v1 = 4.5 * r / (T1 * w0);
    out->v2 = 2 * out->v1 / 9;
    out->v3 = out->v1 / (1.5 * r);
    out->v4 = out->v3 / 2;
    return 0;
}

// Sizes one stage per pass and extends the response text alongside, so an early return leaves the
// finished stages and their text in design. The first-order stage of an odd order is added in the
// pass for i = m, which needs n of at least 2. DABP stages get no values here.
int RealiseLowPass(FilterDesign& design, int n, double bandQ, double ripple, double gain, double steepness,
                   double attenuation) {
    const int m = n / 2;
    StageStart start;
    int result = StartRealisation(design, n, bandQ, ripple, gain, steepness, attenuation, m, start);
    if (result) return result;
    PoleWork& w = Poles();
    auto& R = design.R;
    auto& C = design.C;
    for (int i = 1; i <= m; ++i) {
        const int x = i - 1;  // the stage's slot in the value lists
        // With setArrays 1 the stage frequencies follow from the poles, so b0 = 0.25 gives half of
        // designFreq. Otherwise the helper works from the stage values, and has to do so before
        // the poles are read below.
        if (design.setArrays == 1) {
            design.stageFN[x] = std::sqrt(w.zeroW2[i]) * designFreq;
            design.stageF0[x] = std::sqrt(w.poleB0[i]) * designFreq;
        } else {
            SectionsFromStageValues(design, kLowPass, 1.0, n, i);
        }
        const double b1 = w.poleB1[i], b0 = w.poleB0[i];
        const double sigma = w.poleSigma[i], omega = w.poleOmega[i], z = w.zeroW2[i];
        double K = 1;
        if (design.active) {
            const int c = design.StageCircuitOf(x);
            if (c == kKhn && gain < 0.5) {
                Reporter().Report(Message(kMsgFilterKhnGain));
                return kResultShown;
            }
            if (design.setArrays == 1) design.stageGain[i] = start.stageGain;
            K = design.stageGain[i];
            if (!start.hasZeros && (c == kSallenKey || c == kMfb)) {
                result = SearchFreeCapacitor(C[0][x], c, b1, b0, K);
                if (result) return result;
            }
            // Read after the search, which may have lowered it. The name is one off from the
            // index: C1 is C[0][x], while C[1][x] is the second capacitor.
            const double C1 = C[0][x];
            const double rb0 = std::sqrt(b0);
            switch (c) {
            case kSallenKey:
                if (!start.hasZeros) {
                    R[0][x] = 2 / (b1 + std::sqrt(b1 * b1 - 4 * b0 * (C1 + 1 - K)));
                    R[1][x] = 1 / (R[0][x] * C1 * b0);
                    // R[3] / R[2] is K - 1, for a gain of K, and the two in parallel equal R[0] +
                    // R[1]. At K = 1 the formula for R[2] would divide by zero, so the stage
                    // becomes a follower instead.
                    if (K == 1) {
                        R[2][x] = kAbsent;
                        R[3][x] = kShorted;
                    } else {
                        R[2][x] = K * (R[0][x] + R[1][x]) / (K - 1);
                        R[3][x] = K * (R[0][x] + R[1][x]);
                    }
                } else {
                    SallenKeyZeroValues v;
                    result = SallenKeyWithZeros(sigma, omega, z, b1, b0, &v);
                    if (result) return result;
                    R[0][x] = v.T1 / (3 * v.r);
                    R[1][x] = 2 * R[0][x];
                    R[2][x] = 2 * v.T1 / 9;
                    C[0][x] = v.v1;
                    C[1][x] = v.v2;
                    C[2][x] = v.v3;
                    C[3][x] = v.v4;
                    // This factor is the stage's gain at zero frequency: T3 = 1.25, r = 4 and T1 =
                    // 5 make it 1.
                    design.stageGainProduct *= v.T3 * v.r / v.T1;
                    // From 1 upwards T3 is set as an amplifier gain by R[6] / R[5] = T3 - 1. Below
                    // 1 the amplifier is a follower and R[7] and R[3] form a divider that passes
                    // the fraction T3; their sum stays T1, so the network sees the same load.
                    if (v.T3 >= 1) {
                        R[3][x] = v.T1;
                        R[7][x] = kShorted;
                        R[5][x] = design.levelRatio;
                        R[6][x] = (v.T3 - 1) * design.levelRatio;
                    } else {
                        R[5][x] = kAbsent;
                        R[6][x] = kShorted;
                        R[7][x] = (1 - v.T3) * v.T1;
                        R[3][x] = v.T3 * v.T1;
                    }
                }
                break;
            case kMfb:
                R[3][x] = kAbsent;
                // The root is the one SearchFreeCapacitor made real by lowering C1. R[0] and R[2]
                // both depend on this result, so it comes first, and R[1] / R[0] gives the gain K.
                R[1][x] = 2 * (K + 1) / (b1 + std::sqrt(b1 * b1 - 4 * (K + 1) * C1 * b0));
                R[0][x] = R[1][x] / K;
                R[2][x] = 1 / (R[1][x] * C1 * b0);
                break;
            case kTowThomas:
            case kAckerMossberg:
                R[0][x] = R[4][x] = R[5][x] = 1 / b1;
                R[1][x] = R[2][x] = 1 / rb0;
                R[3][x] = 1 / (K * rb0);
                break;
            case kFleischerTow:
                if (!start.hasZeros) {
                    R[0][x] = 1 / b1;
                    R[1][x] = R[2][x] = 1 / rb0;
                    R[3][x] = R[4][x] = kAbsent;
                    R[5][x] = 1 / (K * rb0);
                    R[6][x] = R[7][x] = 1e6;
                } else {
                    R[0][x] = R[3][x] = 1 / b1;
                    R[1][x] = R[2][x] = R[4][x] = R[6][x] = R[7][x] = 1 / rb0;
                    R[5][x] = rb0 / z;
                    // At U = 0 the stage's response is z/b0, so z = 4 and b0 = 1 raise the product
                    // fourfold. The adjustment below divides that out again.
                    design.stageGainProduct *= z / b0;
                }
                break;
            case kKhn: {
                R[0][x] = R[1][x] = 1;
                // K = 1 gives A = 2 and R[2] = R[5] = 1. In general R[2] works out to K and R[5]
                // to K/(2K - 1), the reverse of the high-pass case. R[4] must precede R[3], which
                // uses it.
                const double A = 2 * K / (2 * K - 1);
                R[2][x] = A / (2 * (A - 1));
                R[5][x] = A / 2;
                R[4][x] = 2 * b1 * (A - 1) / (A * C[1][x] * b0);
                R[3][x] = (A - 1) / (C1 * C1 * b0 * R[4][x]);
                break;
            }
            case kTowThomas2:
                if (!start.hasZeros) {
                    R[0][x] = R[2][x] = kAbsent;
                    C[0][x] = 1e100;
                    C[1][x] = C[2][x] = 1;
                    const double Q = rb0 / b1;
                    R[1][x] = 1 / (K * rb0);
                    R[3][x] = Q / rb0;
                    R[4][x] = R[7][x] = 1 / rb0;
                    R[5][x] = R[6][x] = design.levelRatio;
                } else {
                    R[3][x] = 1 / b1;
                    R[4][x] = 1 / b0;
                    R[1][x] = 1 / z;
                    R[0][x] = R[2][x] = kAbsent;
                    R[5][x] = R[6][x] = R[7][x] = 1;
                    C[0][x] = C[1][x] = C[2][x] = 1;
                    design.stageGainProduct *= z / b0;
                }
                break;
            default: break;  // DABP and unknown circuits realise nothing here
            }
        } else {
            K = design.stageGain[i];
        }

        // The product is complete only in the last pass, when the gain stage takes this ratio as
        // its R[1].
        const double adjust = gain / design.stageGainProduct;
        std::string& text = design.stageText[i];
        text.clear();
        // Both forms are scaled to equal K at U = 0.
        if (!start.hasZeros)
            design.defineLP += Num(design, b0 * K) + "/(U*U+" + Num(design, b1) + "*U+" + Num(design, b0) + ")*\r\n";
        else
            design.defineLP += Num(design, K * b0 / z) + "*(U*U+" + Num(design, z) + ")/(U*U+" + Num(design, b1) +
                               "*U+" + Num(design, b0) + ")*\r\n";
        if (i == m && design.active) {
            if (start.hasZeros) {
                const double a = std::fabs(adjust), b = std::fabs(gain);
                const double smaller = std::min(a, b);
                design.needGainStage = smaller > 0 ? a / smaller > 0.001 : a > 0;
                R[0][m] = 1;
                R[1][m] = adjust;
            }
            result = CheckAdjustment(adjust);
            if (result) return result;
        }
        if (!start.hasZeros)
            text = Printf("%d = ", i) + Num(design, b0 * K) + "/(U*U+" + Num(design, b1) + "*U+" + Num(design, b0) +
                   ")\r\n";
        else
            text = Printf("%d = ", i) + Num(design, K * b0 / (z * adjust)) + "*(U*U+" + Num(design, z) + ")/(U*U+" +
                   Num(design, b1) + "*U+" + Num(design, b0) + ")\r\n";
        if (i == m && n % 2 == 0) design.defineLP += "1\r\n";
        if (i == m && n % 2) {
            const double p = std::fabs(w.poleSigma[m + 1]);
            if (design.active) {
                // With zeros, slot m holds the gain stage, so the first-order stage goes to slot m
                // + 1.
                const int k = (start.hasZeros ? m + 2 : m + 1) - 1;
                R[0][k] = 1;
                if (design.spec.oddLowPassStage == 1) {
                    R[1][k] = kAbsent;
                    R[2][k] = kShorted;
                } else {
                    R[1][k] = 1;
                }
                // With R[0] = 1 a capacitor of 1/p puts the pole at p, so p = 0.5 needs 2. A pole
                // at 0 falls back to 1.
                C[0][k] = p != 0 ? 1 / p : 1.0;
            }
            design.defineLP += Num(design, p) + "/(U+" + Num(design, p) + ")\r\n";
            design.stageText[m + 1] = "F" + Num(design, m + 1.0) + "=" + Num(design, p) + "/(U+" + Num(design, p) +
                                      ")\r\nPole = " + Num(design, -p) + ",0j\r\n";
        }
        text += "Poles = " + Num(design, -sigma) + ", " + Num(design, -omega) + "j\r\n";
        if (start.hasZeros) text += "Zeros = 0.0 , " + Num(design, -std::sqrt(z)) + "j\r\n";
    }
    // Slot m follows the second-order stages, and with setArrays 0 its frequency is left as given.
    if (design.setArrays == 1 && n % 2) design.stageF0[m] = designFreq * w.poleSigma[m + 1];
    return 0;
}

}  // namespace filter
