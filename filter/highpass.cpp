// High-pass stages: each prototype factor s^2 + b1 s + b0 becomes, by U -> 1/U,
// U^2 + c1 U + c0 with c1 = b1/b0 and c0 = 1/b0, sized in the chosen circuit.
#include <cmath>

#include "core/report_port.h"
#include "filter/filtermessages.h"
#include "filter/prototype.h"
#include "filter/stagecommon.h"
#include "filter/stages.h"

namespace filter {

// Sizes n / 2 second-order stages and, for odd n, a first-order one. That last stage is built
// during the final pass of the loop, so n must be at least 2. Returns 0 on success; a failure
// part-way leaves the earlier stages already written in design. Pole data, stageGain and stageText
// count from 1, while R, C, stageF0 and stageFN use slot x = i - 1.
int RealiseHighPass(FilterDesign& design, int n, double bandQ, double ripple, double gain, double steepness,
                    double attenuation) {
    const int m = n / 2;
    StageStart start;
    int result = StartRealisation(design, n, bandQ, ripple, gain, steepness, attenuation, m, start);
    if (result) return result;
    PoleWork& w = Poles();
    auto& R = design.R;
    auto& C = design.C;
    double g = 1.0;  // the gain a stage with zeros realises
    for (int i = 1; i <= m; ++i) {
        const int x = i - 1;
        // With setArrays 0 this function writes no stage frequencies or gains of its own and works
        // from those in the design. The call has to come before the reads of w below.
        if (design.setArrays == 0) SectionsFromStageValues(design, kHighPass, 1.0, n, i);
        const double b1 = w.poleB1[i], b0 = w.poleB0[i];
        const double sigma = w.poleSigma[i], omega = w.poleOmega[i], z = w.zeroW2[i];
        const double c1 = b1 / b0, c0 = 1 / b0;
        // A zero at z moves to 1/z, so z = 4 gives zr = 0.5 and zr2 = 0.25. For z = 0 the 1.0 only
        // avoids a division by zero, since both values are read just where the design has zeros.
        const double zr = z != 0 ? 1 / std::sqrt(z) : 1.0;
        const double zr2 = zr * zr;
        if (design.setArrays == 1) {
            if (z != 0) design.stageFN[x] = designFreq / std::sqrt(z);
            design.stageF0[x] = std::sqrt(b0) * designFreq;
        }
        double K = design.stageGain[i];
        if (design.active) {
            const int c = design.StageCircuitOf(x);
            if (c == kSallenKey && gain < 1) {
                Reporter().Report(Message(kMsgFilterHighPassSallenKeyGain));
                return kResultShown;
            }
            if (c == kKhn && gain < 0.5) {
                Reporter().Report(Message(kMsgFilterKhnGain));
                return kResultShown;
            }
            if (design.setArrays == 1) design.stageGain[i] = start.stageGain;
            K = design.stageGain[i];
            const double rc0 = std::sqrt(c0);
            switch (c) {
            case kSallenKey:
                if (!start.hasZeros) {
                    // The formulas take the capacitors as 1 and make R[0] * R[1] equal 1/c0. With
                    // c1 = 1.414, c0 = 1 and K = 1, R[1] is 1.414 and R[0] is 0.707. K of at least
                    // 1 keeps the root real.
                    R[1][x] = 4 / (c1 + std::sqrt(c1 * c1 + 8 * (K - 1) * c0));
                    R[0][x] = 1 / (R[1][x] * c0);
                    // R[3] / R[2] is K - 1, which sets an amplifier gain of K. At K = 1 both
                    // formulas would give 0, so the divider is left open and the feedback path
                    // shorted to make a follower.
                    if (K == 1) {
                        R[2][x] = kAbsent;
                        R[3][x] = kShorted;
                    } else {
                        R[2][x] = (K - 1) * R[0][x] * R[1][x] / (R[0][x] + R[1][x]);
                        R[3][x] = (K - 1) * R[2][x];
                    }
                } else {
                    SallenKeyZeroValues v;
                    result = SallenKeyWithZeros(sigma, omega, z, b1, b0, &v);
                    if (result) return result;
                    const double A = v.T1 / (3 * v.r);
                    const double P = v.T1;
                    // The network is the low-pass one with resistors and capacitors exchanged for
                    // their reciprocals: R[0] = T1/(3r) there becomes C[0] = 3r/T1 here.
                    C[0][x] = 1 / A;
                    C[1][x] = 1 / (2 * A);
                    C[2][x] = 9 / (2 * v.T1);
                    R[0][x] = 1 / v.v1;
                    R[2][x] = 1 / v.v3;
                    R[3][x] = 1 / v.v4;
                    g = v.T3 * v.r / v.T1;
                    design.stageGainProduct *= g;
                    // A gain T3 of 1 or more is set by R[6] / R[5] = T3 - 1. Below 1 the amplifier
                    // becomes a follower and R[7] and R[8] divide the signal; together they make
                    // 1/v2, the value R[1] has in the other case.
                    if (v.T3 >= 1) {
                        R[1][x] = 1 / v.v2;
                        R[7][x] = kShorted;
                        C[3][x] = 1 / P;
                        R[5][x] = design.levelRatio;
                        R[6][x] = (v.T3 - 1) * design.levelRatio;
                        C[4][x] = 1e100;
                        R[8][x] = kAbsent;
                    } else {
                        R[5][x] = kAbsent;
                        R[6][x] = kShorted;
                        C[3][x] = 1e100;
                        C[4][x] = 1 / P;
                        R[8][x] = v.T3 / v.v2;
                        R[7][x] = (1 - v.T3) / v.v2;
                        R[1][x] = kAbsent;
                    }
                }
                break;
            case kMfb:
                // With C[2] = 1/K the gain is a capacitor ratio, taking the other two as 1. For c1
                // = 1.414, c0 = 1 and K = 1, R[1] is 2.121 and R[0] is 0.471, and their product is
                // K/c0 = 1.
                R[1][x] = (2 * K + 1) / c1;
                R[0][x] = K * c1 / ((2 * K + 1) * c0);
                C[2][x] = 1 / K;
                break;
            case kFleischerTow:
                if (!start.hasZeros) {
                    R[0][x] = 1 / c1;
                    R[1][x] = R[2][x] = 1 / rc0;
                    R[5][x] = kAbsent;
                    R[3][x] = R[0][x] / K;
                    R[4][x] = 1e6 / K;
                    R[6][x] = R[7][x] = 1e6;
                } else {
                    R[0][x] = R[3][x] = 1 / c1;
                    R[1][x] = R[2][x] = R[4][x] = R[6][x] = R[7][x] = 1 / rc0;
                    R[5][x] = rc0 / zr2;
                    g = 1;
                }
                break;
            case kKhn:
                R[0][x] = R[1][x] = 1;
                R[2][x] = K / (2 * K - 1);
                R[5][x] = K;
                // R[3] is derived from R[4], so this line comes first. C[0] and C[1] are read but
                // not set in this case, so they must hold their values before the switch.
                R[4][x] = c1 * (2 * K - 1) / (K * C[1][x] * c0);
                R[3][x] = (2 * K - 1) / (R[4][x] * C[0][x] * C[0][x] * c0);
                break;
            case kTowThomas2:
                if (!start.hasZeros) {
                    const double Cn = design.designOmega * design.impedanceLevel * design.baseCapacitance;
                    const double Qh = rc0 / c1;
                    const double Rw = 1 / (rc0 * Cn);
                    R[0][x] = R[1][x] = R[2][x] = kAbsent;
                    C[0][x] = K * Cn;
                    C[1][x] = C[2][x] = Cn;
                    R[3][x] = Qh * Rw;
                    R[4][x] = R[7][x] = Rw;
                    R[5][x] = R[6][x] = design.levelRatio;
                } else {
                    R[3][x] = 1 / c1;
                    R[4][x] = 1 / c0;
                    R[1][x] = 1 / zr2;
                    R[0][x] = R[2][x] = kAbsent;
                    R[5][x] = R[6][x] = R[7][x] = 1;
                    C[0][x] = C[1][x] = C[2][x] = 1;
                    g = 1;
                }
                break;
            default: break;  // Tow-Thomas, Acker-Mossberg, DABP: no high-pass form
            }
        }
        double re, im;
        const double disc = c1 * c1 - 4 * c0;
        // These are the roots of U*U + c1*U + c0 with the sign dropped. Of a real pair the one
        // nearer zero is kept: c1 = 3 and c0 = 2 give re = 1 and im = 0.
        if (disc < 0) {
            re = c1 / 2;
            im = std::sqrt(-disc) / 2;
        } else {
            re = (c1 - std::sqrt(disc)) / 2;
            im = 0;
        }
        // The product changes while stages with zeros are being sized, so adjust covers the whole
        // filter only in the last pass, which is where it is used.
        const double adjust = gain / design.stageGainProduct;
        std::string& text = design.stageText[i];
        text.clear();
        if (!start.hasZeros)
            design.defineLP += Num(design, b0 * K) + "/(U*U+" + Num(design, b1) + "*U+" + Num(design, b0) + ")*\r\n";
        else
            design.defineLP += Num(design, K * b0 / z) + "*(U*U+" + Num(design, z) + ")/(U*U+" + Num(design, b1) +
                               "*U+" + Num(design, b0) + ")*\r\n";
        if (i == m && design.active) {
            if (start.hasZeros) {
                const double a = std::fabs(gain), b = std::fabs(design.stageGainProduct);
                const double smaller = std::min(a, b);
                // A gain stage is wanted when the two gains differ by more than 0.1 percent of the
                // smaller: 2 against 1.999 needs none, 2 against 1.9 does. Testing smaller first
                // avoids a division by zero.
                design.needGainStage = smaller > 0 ? std::fabs(a - b) / smaller > 0.001 : a != b;
                R[0][m] = 1;
                R[1][m] = adjust;
            }
            result = CheckAdjustment(adjust);
            if (result) return result;
        }
        const std::string body = start.hasZeros ? Num(design, g) + "*(U*U+" + Num(design, zr2) + ")/(U*U+" +
                                                      Num(design, c1) + "*U+" + Num(design, c0) + ")"
                                                : Num(design, K) + "*U*U/(U*U+" + Num(design, c1) + "*U+" +
                                                      Num(design, c0) + ")";
        const std::string adjustFactor = start.hasZeros && i == m ? "*(" + Num(design, adjust) + ")" : "";
        const bool lastOfEven = i == m && n % 2 == 0;
        // Factors are joined by *, so the last one of an even order must drop it. In an odd order
        // the first-order factor added below ends the product.
        design.defineXX += body + adjustFactor + (lastOfEven ? "\r\n" : "*\r\n");
        text = Printf("%d = ", i) + body + (i == m && n % 2 && start.hasZeros ? " \r\n" : "\r\n");
        if (lastOfEven) design.defineLP += "1\r\n";
        if (i == m && n % 2) {
            const double ps = w.poleSigma[m + 1];
            // The real pole moves to 1/ps: ps = 0.5 gives pr = 2, and with R[0] = 1 the capacitor
            // becomes 0.5. Stage choice 2 instead fixes both capacitors at 1 and puts 1/pr in the
            // resistor.
            const double pr = ps != 0 ? std::fabs(1 / ps) : 0.0;
            if (design.active) {
                // A needed gain stage takes slot m and pushes the first-order stage to slot m + 1.
                const int k = (start.hasZeros && design.needGainStage ? m + 2 : m + 1) - 1;
                R[0][k] = 1;
                switch (design.spec.oddHighPassStage) {
                case 1:
                    R[1][k] = kAbsent;
                    R[2][k] = kShorted;
                    C[0][k] = pr != 0 ? 1 / pr : 1.0;
                    break;
                case 2:
                    C[0][k] = C[1][k] = 1;
                    R[0][k] = pr != 0 ? 1 / pr : kAbsent;
                    break;
                default: C[0][k] = pr != 0 ? 1 / pr : 1.0; break;
                }
            }
            design.defineLP += Num(design, ps) + "/(U+" + Num(design, ps) + ")\r\n";
            design.defineXX += "U/(U+" + Num(design, pr) + ")\r\n";
            design.stageText[m + 1] =
                "F" + Num(design, m + 1.0) + "=U/(U+" + Num(design, pr) + ")\r\nPole = " + Num(design, -pr) + ",0j\r\n";
        }
        if (i == m) text += "Poles = " + Num(design, -re) + ", " + Num(design, -im) + "j\r\n";
        text += "Poles = " + Num(design, -sigma) + ", " + Num(design, -omega) + "j\r\n";
        if (start.hasZeros) text += "Zeros = 0.0 , " + Num(design, -zr) + "j\r\n";
    }
    if (design.setArrays == 1 && n % 2) {
        const double ps = w.poleSigma[m + 1];
        design.stageF0[m] = ps != 0 ? designFreq / ps : 0.0;
    }
    return 0;
}

}  // namespace filter
