// Band-pass and notch stages: each low-pass pole pair becomes two band
// stages (a real pole one), each sized in the chosen circuit; and the delay
// (all-pass) stages, whose values are final.
#include <algorithm>
#include <cmath>
#include <complex>

#include "core/report_port.h"
#include "core/result.h"
#include "filter/filtermessages.h"
#include "filter/prototype.h"
#include "filter/stagecommon.h"
#include "filter/stages.h"

namespace filter {

namespace {

using Complex = std::complex<double>;

// The squared centre frequency of the normalised band stages, in Hz^2.
constexpr double kCentreHz2 = 0.025330295910584444;  // 1 / (4 pi^2)

// The prototype's pole pair s (1 ... n/2) from the copies taken before the
// band transformation overwrote the lists: every response keeps its distinct
// factors in the first entries and the real pole of an odd order after them.
void PrototypePair(int s, double* sigma, double* omega) {
    // Reads the copies CopyPrototype makes, not poleB0 and poleB1: the first section already
    // writes band entries 1 and 2, so by the time section 2 is transformed its own pair in entry 2
    // would be gone.
    const PoleWork& w = Poles();
    // With s^2 + b1 s + b0 the pole is -b1/2 ± j sqrt(b0 - b1^2/4). The clamp below gives omega 0
    // instead of NaN when rounding, or a real pair, makes the difference negative.
    const double b1 = w.work3[s], b0 = w.work2[s];
    *sigma = b1 / 2;
    *omega = std::sqrt(std::max(0.0, b0 - *sigma * *sigma));
}

// The numerator coefficient that gives a band stage with zeros the gain g at
// the centre f0 (Hz; pole frequency from its b0, zero frequency fz).
double CentreCoefficient(double g, double f0, double b0, double q, double fz) {
    // Solves |H(f0)| = g for the coefficient in front of (s^2 + wz^2), where H has the pole
    // frequency fp and quality q. Every term is a product of two frequencies, so the 2 pi factors
    // cancel and Hz can be used throughout.
    const double fp = std::sqrt(b0) / (2 * kPi);
    const double denominator = std::fabs(fz * fz - f0 * f0);
    // With the zero exactly at the centre the stage gives nothing there, so no finite coefficient
    // could reach g; g itself is returned rather than dividing by zero.
    if (denominator == 0) return g;
    return g * std::sqrt(std::pow(f0 * fp / q, 2) + std::pow(fp * fp - f0 * f0, 2)) / denominator;
}

// Applies s -> Q (s + 1/s) to one low-pass section and solves the resulting quartic in closed
// form. The two band stages share one q and lie at f0/W and f0 W. The pole lists and work1 are
// indexed from 1 and hold normalised values, while stageF0, stageQ0 and stageFN are indexed from 0
// and hold frequencies scaled to designFreq.
void TransformBandPassSection(FilterDesign& design, int n, int i, double Q, double f0, double sigma, double omega,
                              double r, double zeroW, bool hasZero) {
    PoleWork& w = Poles();
    // Zero arguments become 1 so that the divisions below stay finite. TransformSections passes a
    // real pole r of 0 for even orders, which this also covers, though r is then not used.
    if (Q == 0) Q = 1;
    if (f0 == 0) f0 = 1;
    if (r == 0) r = 1;
    const double g = design.stageGain[i];
    const double f = designFreq;
    // A real pole r becomes (r/Q) s / (s^2 + (r/Q) s + 1), a single stage at the centre whose peak
    // gain is g. It must return here: entry i + 1 would lie beyond stage n, and sigma and omega
    // are 0 for this section.
    if (n % 2 && i == n) {
        w.poleB1[i] = r / Q;
        w.poleB0[i] = 1;
        w.work1[i] = (r / Q) * g;
        if (design.setArrays == 1) {
            design.stageF0[i - 1] = f;
            design.stageQ0[i - 1] = Q / r;
        }
        return;
    }
    // For sigma = omega = 0.7071 and Q = 10, E = 4.01 and D = 0.1414, so q = 14.15, M = 1.0006 and
    // W = 1.036: two stages 3.6 % either side of the centre.
    const double E = (sigma * sigma + omega * omega) / (Q * Q) + 4;
    const double D = 2 * sigma / Q;
    const double q = std::sqrt((E + std::sqrt(E * E - 4 * D * D)) / (2 * D * D));
    const double M = sigma * q / Q;
    // M cannot be below 1 in exact arithmetic. When the two stages coincide, rounding may put it
    // just under, and the clamp then yields W = M instead of NaN.
    const double W = M + std::sqrt(std::max(0.0, M * M - 1));
    const double w1 = 2 * kPi * f0 / W, w2 = 2 * kPi * f0 * W;
    w.poleB1[i] = w1 / q;
    w.poleB0[i] = w1 * w1;
    w.poleB1[i + 1] = w2 / q;
    w.poleB0[i + 1] = w2 * w2;
    // Each stage peaks away from the centre, so its peak gain G is raised until the gain at f0 is
    // g. With W = 1.036 and q = 14.15 the factor is about 1.415. The numerator (w/q) G multiplies
    // s, and RealiseBandPass reads it back from work1 as N.
    const double G = g * std::sqrt(std::pow(W - 1 / W, 2) * q * q + 1);
    w.work1[i] = (w1 / q) * G;
    w.work1[i + 1] = (w2 / q) * G;
    if (design.setArrays == 1) {
        design.stageF0[i - 1] = f / W;
        design.stageF0[i] = f * W;
        design.stageQ0[i - 1] = design.stageQ0[i] = q;
    }
    if (hasZero) {
        // A low-pass zero at zeroW maps to f0/m and f0 m, where Q (m - 1/m) = zeroW. For zeroW = 2
        // and Q = 1, z = 3, m^2 = 5.828 and m = 2.414, and indeed 2.414 - 0.414 = 2. The lower
        // zero goes with the lower pole. zeroW2 is kept in Hz^2, and BandStageAt converts it to
        // rad/s.
        const double z = zeroW * zeroW / (2 * Q * Q) + 1;
        const double m = std::sqrt(z + std::sqrt(z * z - 1));
        w.zeroW2[i] = std::pow(f0 / m, 2);
        w.zeroW2[i + 1] = std::pow(f0 * m, 2);
        if (design.setArrays == 1) {
            design.stageFN[i - 1] = f / m;
            design.stageFN[i] = f * m;
        }
        // The numerator is now a multiple of (s^2 + wz^2) instead of s, so the values stored from
        // G no longer apply and are replaced.
        w.work1[i] = CentreCoefficient(g, f0, w.poleB0[i], q, f0 / m);
        w.work1[i + 1] = CentreCoefficient(g, f0, w.poleB0[i + 1], q, f0 * m);
    }
}

// Applies s -> 1 / (Q (s + 1/s)) to one low-pass section. The parameters and the index bases are
// those of TransformBandPassSection, so TransformSections can call either one.
void TransformNotchSection(FilterDesign& design, int n, int i, double Q, double f0, double sigma, double omega,
                           double r, double zeroW, bool hasZero) {
    PoleWork& w = Poles();
    if (Q == 0) Q = 1;
    if (f0 == 0) f0 = 1;
    if (r == 0) r = 1;
    const double g = design.stageGain[i];
    const double f = designFreq;
    // A real pole r becomes (s^2 + 1) / (s^2 + s/(Q r) + 1), one notch at the centre, so Q r is
    // the stage's Q. The bound on i + 1 matters when n equals kMaxStages, where that entry would
    // be past the last stage.
    if (n % 2 && i == n) {
        w.poleB1[i] = 1 / (Q * r);
        w.poleB0[i] = 1;
        w.work1[i] = g;
        if (i + 1 <= kMaxStages) w.work1[i + 1] = g;
        if (design.setArrays == 1) {
            design.stageF0[i - 1] = f;
            design.stageQ0[i - 1] = Q * r;
            design.stageFN[i - 1] = f;
        }
        return;
    }
    omega = std::fabs(omega);
    // -s ± jx is the reciprocal of the low-pass pole divided by Q, that is, the value p that s +
    // 1/s must take. The band poles are the roots (p ± sqrt(p^2 - 4)) / 2.
    const double v = 1 / (Q * (sigma * sigma + omega * omega));
    const double s = sigma * v, x = omega * v;
    const double P = s * x;
    const double A = x * x - s * s + 4;
    // B and P/B are the imaginary and real parts of sqrt(p^2 - 4), found without complex
    // arithmetic. Hence one root has real part t/2 and imaginary part C/2, D is its magnitude and
    // D/t its Q; the other root has magnitude 1/D and the same Q. With sigma = omega = 0.7071 and
    // Q = 10 this gives D = 1.036 and q = 14.15, matching the band-pass case.
    const double B = std::sqrt(std::sqrt(P * P + A * A / 4) + A / 2);
    const double C = x + B;
    const double t = s + P / B;
    const double D = std::sqrt(t * t + C * C) / 2;
    const double q = D / t;
    const double w1 = 2 * kPi * f0 / D, w2 = 2 * kPi * f0 * D;
    w.poleB1[i] = w1 / q;
    w.poleB0[i] = w1 * w1;
    w.poleB1[i + 1] = w2 / q;
    w.poleB0[i + 1] = w2 * w2;
    w.work1[i] = w.work1[i + 1] = g;
    if (design.setArrays == 1) {
        design.stageF0[i - 1] = f / D;
        design.stageF0[i] = f * D;
        design.stageQ0[i - 1] = design.stageQ0[i] = q;
    }
    // An all-pole prototype has its zeros at infinity, and those map to the centre, so both stages
    // notch at f itself.
    if (!hasZero) {
        if (design.setArrays == 1) design.stageFN[i - 1] = design.stageFN[i] = f;
        return;
    }
    if (zeroW == 0) zeroW = 1;
    const double w0 = 2 * kPi * f0;
    // A low-pass zero at zeroW maps to the two positive solutions of x^2 ± Bp x = w0^2, whose
    // product is w0^2. For Q = 1 and zeroW = 2, with w0 = 1, Bp = 0.5 and x1 = 0.781, x2 = 1.281.
    const double Bp = w0 / (Q * zeroW);
    const double root = std::sqrt(Bp * Bp + 4 * w0 * w0);
    const double x1 = (root - Bp) / 2, x2 = (root + Bp) / 2;
    // x1 and x2 are in rad/s, and kCentreHz2 = 1/(4 pi^2) turns their squares into Hz^2.
    // Multiplying them directly by f below works because TransformSections passes f0 = 1/(2 pi),
    // which makes w0 equal to 1.
    w.zeroW2[i] = x1 * x1 * kCentreHz2;
    w.zeroW2[i + 1] = x2 * x2 * kCentreHz2;
    if (design.setArrays == 1) {
        design.stageFN[i - 1] = x1 * f;
        design.stageFN[i] = x2 * f;
    }
    w.work1[i] = CentreCoefficient(g, f0, w.poleB0[i], q, x1 / (2 * kPi));
    w.work1[i + 1] = CentreCoefficient(g, f0, w.poleB0[i + 1], q, x2 / (2 * kPi));
}

// The band-pass Sallen-Key stage with zeros, shared by the notch stages with
// zeros and (with the zero at the centre) those without.
int SallenKeyBandZeroStage(FilterDesign& design, int x, double fp, double fz2, double Q0) {
    // Takes fp in Hz and fz2 in Hz^2, and fills column x of R and C for the normalised design. The
    // ratios R[1] = 2 R[0], C[1] = 2 C[0] / 9 and C[3] = C[2] / 2 are built into
    // SallenKeyBandZeroResponse, so they must not be changed here alone.
    auto& R = design.R;
    auto& C = design.C;
    const double S = fp * fp + fz2;
    const double A = S / (3 * fz2);
    const double fz = std::sqrt(fz2);
    R[0][x] = A;
    R[1][x] = 2 * A;
    R[2][x] = S / (4.5 * fp * fp);
    const double P = S / (fp * fp);
    R[3][x] = P;
    C[0][x] = 1.5 / (2 * kPi * A * fp);
    C[1][x] = 2 * C[0][x] / 9;
    C[2][x] = fp / (2 * kPi * A * fz * fz);
    C[3][x] = C[2][x] / 2;
    // T3 is the amplifier gain that produces the wanted Q0. It is negative for Q0 below 0.4, which
    // no resistors can give. With fp^2 = fz2 and Q0 = 10 it is 2/3 * 2.4 * 2 = 3.2.
    const double T3 = 2.0 / 3 * (2.5 - 1 / Q0) * (1 + fp * fp / fz2);
    if (T3 < 0) {
        Reporter().Report(Message(kMsgFilterIllegalQ).Args(Q0));
        return kResultShown;
    }
    // Above 1, the feedback pair gives 1 + R[6]/R[5] = T3. Otherwise the amplifier is a follower
    // and P is split into R[3] and R[7], whose sum stays P and whose tap gives the fraction T3: P
    // = 2 and T3 = 0.75 give 1.5 and 0.5.
    if (T3 > 1) {
        R[5][x] = 1;
        R[7][x] = kShorted;
        R[6][x] = T3 - 1;
    } else {
        R[5][x] = kAbsent;
        R[6][x] = kShorted;
        R[7][x] = (1 - T3) * P;
        R[3][x] = P * T3;
    }
    return 0;
}

}  // namespace

// The transfer function of that Sallen-Key stage at U (its network solved
// for R1, R3, R4, C1, C3 with C2 = 2 C1 / 9 and C4 = C3 / 2), and its gain
// factor GG = 1 + R7 / R6.
std::complex<double> SallenKeyBandZeroResponse(const FilterDesign& design, int x, std::complex<double> U) {
    // Evaluated by RealiseBandPass at U = j, the normalised centre, and by RealiseNotch at U = 0.
    // There the expression reduces to GG R4 / (R4 + 3 R1).
    const double R1 = design.R[0][x], R3 = design.R[2][x], R4 = design.R[3][x];
    const double C1 = design.C[0][x], C3 = design.C[2][x];
    double R6 = design.R[5][x];
    // Keeps the ratio below finite when the entry is zero.
    if (R6 == 0) R6 = 1;
    const double GG = design.R[6][x] / R6 + 1;
    const Complex U2 = U * U, U3 = U2 * U;
    const Complex num = 9.0 * GG * R4 *
                        (2.0 + 3.0 * U2 * C3 * C3 * R1 * R3 + 2.0 * U3 * C3 * C3 * R1 * R1 * R3 * C1 + 3.0 * U * C3 * R3);
    const Complex den = 81.0 * R1 * U * C3 * R3 + 27.0 * U * C3 * R1 * R4 + 18.0 * U2 * C1 * R1 * R1 * C3 * R4 -
                        18.0 * U * C1 * R1 * GG * R4 + 8.0 * U2 * C1 * C1 * R1 * R1 * R4 +
                        12.0 * U3 * C1 * C1 * R1 * R1 * R4 * C3 * R3 + 54.0 * U2 * C1 * R1 * R1 * C3 * R3 -
                        27.0 * U2 * C1 * R1 * GG * R4 * C3 * R3 + 27.0 * R4 * U * C3 * R3 + 30.0 * U * C1 * R1 * R4 +
                        36.0 * U * C1 * R1 * R1 + 27.0 * U2 * C3 * C3 * R1 * R4 * R3 +
                        18.0 * U3 * C1 * R1 * R1 * C3 * C3 * R4 * R3 + 18.0 * R4 + 45.0 * U2 * C1 * R1 * R4 * C3 * R3 +
                        54.0 * R1;
    return num / den;
}

namespace {

// Copies of the prototype lists, the low-pass text from them, and the
// stage's pole as written in its text.
void CopyPrototype(int n) {
    // Must run after the prototype is computed and before TransformSections. The copies serve
    // PrototypePair during the transformation and BandPrototypeText after it.
    PoleWork& w = Poles();
    for (int j = 1; j <= n && j <= kMaxStages; ++j) {
        w.work2[j] = w.poleB0[j];
        w.work3[j] = w.poleB1[j];
        w.work4[j] = w.zeroW2[j];
    }
}

// Writes the low-pass prototype from the copies, so it may run after the pole lists hold band
// stages. With zeros, the numerator is b0 / wz^2 times the gain, which makes each factor equal
// stageGain[j] at U = 0.
void BandPrototypeText(FilterDesign& design, int n, bool hasZeros, double realPole) {
    const PoleWork& w = Poles();
    for (int j = 1; j <= n / 2; ++j) {
        if (hasZeros)
            design.defineLP += Num(design, w.work2[j] / w.work4[j] * design.stageGain[j]) + "*(U*U+" +
                               Num(design, w.work4[j]) + ")/(U*U+" + Num(design, w.work3[j]) + "*U+" +
                               Num(design, w.work2[j]) + ")*\r\n";
        else
            design.defineLP += Num(design, w.work2[j] * design.stageGain[j]) + "/(U*U+" + Num(design, w.work3[j]) +
                               "*U+" + Num(design, w.work2[j]) + ")*\r\n";
    }
    // Each pair above ends in "*", so the product needs a last factor: the real pole for an odd
    // order, a plain 1 for an even one.
    if (n % 2)
        design.defineLP += Num(design, realPole) + "/(U+" + Num(design, realPole) + ")\r\n";
    else
        design.defineLP += "1 \r\n";
}

// Returns the pole with its signs reversed, and callers negate both parts when printing. For two
// real poles just the one nearer the origin is given: b1 = 5 and b0 = 4 yield re = 1, and the pole
// at -4 is left out.
void StagePole(double b1, double b0, double* re, double* im) {
    const double d = b1 * b1 - 4 * b0;
    if (d < 0) {
        *re = b1 / 2;
        *im = std::sqrt(-d) / 2;
    } else {
        *re = (b1 - std::sqrt(d)) / 2;
        *im = 0;
    }
}

// Transforms every prototype section: the pair of factor s gives band
// stages 2s - 1 and 2s, the real pole of an odd order the last stage.
template <class Transform>
void TransformSections(FilterDesign& design, int n, double bandQ, bool hasZeros, Transform transform) {
    const PoleWork& w = Poles();
    const int pairs = n / 2;
    const double realPole = n % 2 ? std::fabs(w.poleSigma[pairs + 1]) : 0.0;
    // j is the first band stage of a section and s the section itself. For n = 5, j runs 1, 3, 5
    // and s runs 1, 2, 3; s = 3 exceeds the two pairs, so sigma, omega and zero stay 0 and the
    // transform uses realPole.
    for (int j = 1; j <= n; j += 2) {
        double sigma = 0, omega = 0, zero = 0;
        const int s = (j + 1) / 2;
        if (s <= pairs) {
            PrototypePair(s, &sigma, &omega);
            zero = std::sqrt(w.work4[s]);
        }
        // The centre 1/(2 pi) Hz is 1 rad/s. Later code depends on this: the fixed kCentreHz2, the
        // terms b0 - 1 and zw - 1, and the factor U*U+1 all assume it.
        transform(design, n, j, bandQ, 1 / (2 * kPi), sigma, omega, realPole, zero, hasZeros && s <= pairs);
    }
}

// Relative difference of the magnitudes, measured against the smaller one; signs are ignored. Two
// zeros count as equal, and a single zero as a difference of 1, so nothing is divided by zero.
double RelativeRule(double gain, double product) {
    const double a = std::fabs(gain), b = std::fabs(product);
    const double smaller = std::min(a, b);
    return smaller > 0 ? std::fabs(a - b) / smaller : (a != b ? 1.0 : 0.0);
}

// What band-pass and notch designs do alike before their stages differ: the
// prototype, the first stage gains and the prototype turned into band
// sections by `transform`. `realPole` is the prototype's real pole (0 when
// the order is even).
template <class Transform>
int StartBandDesign(FilterDesign& design, int n, double bandQ, double ripple, double gain, double steepness,
                    double attenuation, Transform transform, StageStart& start, double& realPole) {
    // The order of steps is fixed: StartRealisation supplies the prototype, CopyPrototype saves
    // it, the stage gains are set, and the transforms read those gains while overwriting the pole
    // lists. A non-zero result is passed straight back.
    const int result = StartRealisation(design, n, bandQ, ripple, gain, steepness, attenuation, n, start);
    if (result) return result;
    const PoleWork& w = Poles();
    CopyPrototype(n);
    realPole = n % 2 ? std::fabs(w.poleSigma[n / 2 + 1]) : 0.0;
    // When setArrays is not 1 the gains already in the design are kept and the transforms use
    // them.
    if (design.setArrays == 1)
        for (int j = 1; j <= n && j < kMaxStages; ++j) design.stageGain[j] = start.stageGain;
    TransformSections(design, n, bandQ, start.hasZeros, transform);
    return 0;
}

// Stage i (from 1) of a band design: its section s^2 + b1 s + b0, its zero
// frequency squared (rad/s), its Q and gain, and whether it realises a zero
// pair (the last stage of an odd order has none).
struct BandStage {
    // RealiseBandPass and RealiseNotch unpack this by position with structured bindings.
    // Reordering the fields would still compile and would silently swap values of the same type.
    int x;
    double b1, b0, zw, Q0, K;
    bool oddLast, stageZeros;
};

// Must follow the transformation, since it reads the band sections from the pole lists. Stage i
// uses entry i there and in stageGain, but column i - 1 in R, C and stageQ0. Q0 is the stored
// value, which the transforms refresh when setArrays is 1.
BandStage BandStageAt(const FilterDesign& design, const StageStart& start, int n, int i) {
    const PoleWork& w = Poles();
    BandStage st;
    st.x = i - 1;
    st.b1 = w.poleB1[i];
    st.b0 = w.poleB0[i];
    // zeroW2 holds Hz^2, so 4 pi^2 brings it to the same units as b0.
    st.zw = 4 * kPi * kPi * w.zeroW2[i];
    st.Q0 = design.stageQ0[st.x];
    st.K = design.stageGain[i];
    st.oddLast = start.hasZeros && n % 2 && i == n;
    st.stageZeros = start.hasZeros && !st.oddLast;
    return st;
}

// "numerator/(U*U+b1*U+b0)": one factor of the written transfer function.
std::string Factor(const FilterDesign& design, const std::string& numerator, double b1, double b0) {
    return numerator + "/(U*U+" + Num(design, b1) + "*U+" + Num(design, b0) + ")";
}

// "(sN)*(U*U+zw)/(U*U+b1*U+b0)": a factor with a zero pair.
std::string ZeroFactor(const FilterDesign& design, double sN, double zw, double b1, double b0) {
    return Factor(design, "(" + Num(design, sN) + ")*(U*U+" + Num(design, zw) + ")", b1, b0);
}

// Appends stage i's factor to the transfer function, multiplied by the gain
// adjustment when `adjusted` (else joined to the next factor), and starts the
// stage's own text with it.
void AddStageFactor(FilterDesign& design, int i, int n, const std::string& factor, bool adjusted, double adjust) {
    // An adjusted factor ends the product, so callers ask for it on stage n. The stage text is
    // assigned, not appended, so pole and zero lines must be added after this call.
    design.defineXX += factor + (adjusted ? "*(" + Num(design, adjust) + ")\r\n" : i < n ? "*\r\n" : "\r\n");
    design.stageText[i] = Printf("%d = ", i) + factor + "\r\n";
}

}  // namespace

// Sizes stage by stage, collecting in stageGainProduct the gain each one has at the centre, and
// writes the transfer function alongside. Returns 0, or a non-zero result as soon as a stage
// cannot be built; stages already written then stay in the design.
int RealiseBandPass(FilterDesign& design, int n, double bandQ, double ripple, double gain, double steepness,
                    double attenuation) {
    StageStart start;
    double realPole = 0;
    int result = StartBandDesign(design, n, bandQ, ripple, gain, steepness, attenuation, TransformBandPassSection,
                                 start, realPole);
    if (result) return result;
    const PoleWork& w = Poles();
    auto& R = design.R;
    auto& C = design.C;
    bool usedDabp = false;
    for (int i = 1; i <= n; ++i) {
        const auto [x, b1, b0, zw, Q0, K, oddLast, stageZeros] = BandStageAt(design, start, n, i);
        const double N = w.work1[i];
        // g is the gain the stage really has at the centre. It starts as the wanted K, and
        // branches that cannot set the gain freely replace it.
        double g = K;
        if (design.active) {
            int c = design.StageCircuitOf(x);
            if (c == kSallenKey && designOrder >= 30 && gain > std::pow(10.0, 3.5)) {
                Reporter().Report(Message(kMsgFilterSallenKeyBandPassGain));
                return kResultShown;
            }
            // The real-pole stage has no zero pair, so the circuits' zero networks do not apply
            // and it is built as a plain MFB band-pass.
            if (oddLast) c = kMfb;
            const double rb0 = std::sqrt(b0);
            switch (c) {
            case kSallenKey:
                if (!stageZeros) {
                    // Equal resistors xs give b0 = 2 / xs^2 and b1 = (4 - Kf) / xs, which fixes
                    // the amplifier gain Kf = 1 + R[4]/R[3]. The two feedback resistors are chosen
                    // so that their parallel value is xs as well.
                    const double xs = std::sqrt(2 / b0);
                    R[0][x] = R[1][x] = R[2][x] = xs;
                    const double Kf = 4 - b1 * xs;
                    R[4][x] = Kf * xs;
                    R[3][x] = Kf * xs / (Kf - 1);
                    // Hc is the stage's gain at 1 rad/s before attenuation. The input resistor is
                    // then split into a divider with ratio att whose parallel value stays xs, so
                    // poles do not move: att = 0.25 gives 4 xs and 1.33 xs. This needs att
                    // strictly between 0 and 1; the negated test also rejects NaN.
                    const double a = 2 / (xs * xs) - 1, e = (4 - Kf) / xs;
                    const double Hc = (Kf / xs) / std::sqrt(a * a + e * e);
                    const double att = K / Hc;
                    if (!(att > 0 && att < 1)) {
                        Reporter().Report(Message(kMsgFilterNegativeResistance));
                        return kResultShown;
                    }
                    R[0][x] = xs / att;
                    R[5][x] = xs / (1 - att);
                    if (!(R[5][x] > 0)) {
                        Reporter().Report(Message(kMsgFilterGainTooHigh));
                        return kResultShown;
                    }
                } else {
                    const double fp = rb0 / (2 * kPi);
                    const double fz = std::sqrt(zw) / (2 * kPi);
                    result = SallenKeyBandZeroStage(design, x, fp, fz * fz, Q0);
                    if (result) return result;
                    g = std::abs(SallenKeyBandZeroResponse(design, x, Complex(0, 1)));
                }
                break;
            case kMfb: {
                // xm is the parallel value that R[0] and R[2] must have. R[0] = 1/N sets the gain
                // and R[2] makes up the rest, which is positive while y < 1, that is, while the
                // peak gain N/b1 is below 2 Q^2. For b1 = N = 0.1 and b0 = 1: xm = 0.05, y =
                // 0.005, R[0] = 10, R[2] = 0.0503.
                const double xm = b1 / (2 * b0);
                R[1][x] = 2 / b1;
                const double y = xm * N;
                if (!(y > 0 && y < 1)) {
                    Reporter().Report(Message(kMsgFilterNegativeResistance));
                    return kResultShown;
                }
                R[0][x] = 1 / N;
                R[2][x] = xm / (1 - y);
                break;
            }
            case kTowThomas:
            case kAckerMossberg:
                R[0][x] = R[4][x] = R[5][x] = 1 / b1;
                R[1][x] = R[2][x] = 1 / rb0;
                R[3][x] = 1 / N;
                break;
            case kFleischerTow:
                if (!stageZeros) {
                    R[0][x] = 1 / b1;
                    R[4][x] = R[5][x] = kAbsent;
                    R[1][x] = R[2][x] = R[6][x] = R[7][x] = 1 / rb0;
                    R[3][x] = 1 / N;
                } else {
                    R[0][x] = R[3][x] = 1 / b1;
                    R[1][x] = R[2][x] = R[4][x] = R[6][x] = R[7][x] = 1 / rb0;
                    R[5][x] = rb0 / zw;
                    // The resistors above place the poles and zeros but do not contain K, so the
                    // gain at the centre is computed from the section instead.
                    g = BiquadMagnitudeAt(1 / (2 * kPi), zw, b1, b0);
                }
                break;
            case kKhn: {
                R[0][x] = 1;
                R[1][x] = N / b1;
                const double t = 2 / (b1 + N);
                if (!(t > 0)) {
                    Reporter().Report(Message(kMsgFilterNegativeResistance));
                    return kResultShown;
                }
                R[3][x] = t;
                R[4][x] = 1 / (t * b0);
                R[2][x] = R[5][x] = 2 * R[1][x] / (R[1][x] + 1);
                break;
            }
            // K0 is the peak gain wanted, and the circuit itself gives 2. Below that, R[0] and
            // R[5] divide the input while their parallel value stays Rw Q, which keeps the Q. From
            // 2 upwards R[5] is left out and the centre gain is only 2 K / K0: K0 = 4 and K = 2
            // give 1, and the final gain stage supplies the rest. C[0][x] must already be set.
            case kDabp: {
                usedDabp = true;
                const double Rw = 1 / (rb0 * C[0][x]);
                const double Q = rb0 / b1;
                const double K0 = N / b1;
                R[1][x] = R[2][x] = Rw;
                R[3][x] = R[4][x] = design.levelRatio;
                if (K0 >= 2) {
                    R[0][x] = Rw * Q;
                    R[5][x] = kAbsent;
                    g = 2 * K / K0;
                } else {
                    R[0][x] = 2 * Rw * Q / K0;
                    R[5][x] = 2 * Rw * Q / (2 - K0);
                }
                break;
            }
            case kTowThomas2:
                if (!stageZeros) {
                    const double K0 = N / b1;
                    R[1][x] = R[2][x] = kAbsent;
                    C[0][x] = 1e100;
                    C[1][x] = C[2][x] = 1;
                    const double Q = rb0 / b1;
                    R[0][x] = Q / (rb0 * K0);
                    R[3][x] = Q / rb0;
                    R[4][x] = R[7][x] = 1 / rb0;
                    R[5][x] = R[6][x] = design.levelRatio;
                } else {
                    R[3][x] = 1 / b1;
                    R[0][x] = R[2][x] = kAbsent;
                    R[5][x] = R[6][x] = R[7][x] = 1;
                    C[0][x] = C[1][x] = C[2][x] = 1;
                    R[4][x] = 1 / b0;
                    R[1][x] = 1 / zw;
                    g = BiquadMagnitudeAt(1 / (2 * kPi), zw, b1, b0);
                }
                break;
            default: break;
            }
            // The comparison relies on the numeric order of the circuit constants: codes above
            // kTowThomas2 do not contribute to the product.
            if (c <= kTowThomas2) design.stageGainProduct *= g;
        }
        double re, im;
        StagePole(b1, b0, &re, &im);
        // The product covers the stages so far, so this ratio is the full correction only at stage
        // n, where it is used.
        const double adjust = gain / design.stageGainProduct;
        if (!stageZeros) {
            AddStageFactor(design, i, n, Factor(design, "(" + Num(design, N) + ")*U", b1, b0), oddLast, adjust);
        } else {
            // Chosen so that the written factor has magnitude g at U = j: there the numerator is
            // sN |zw - 1| and the denominator sqrt((b0 - 1)^2 + b1^2).
            const double sN = g * std::sqrt(std::pow(b0 - 1, 2) + b1 * b1) / std::fabs(zw - 1);
            AddStageFactor(design, i, n, ZeroFactor(design, sN, zw, b1, b0), i == n, adjust);
        }
        std::string& text = design.stageText[i];
        text += "Poles = " + Num(design, -re) + ", " + Num(design, -im) + "j \r\n";
        if (start.hasZeros) text += "Zeros = 0.0 , " + Num(design, -std::sqrt(zw)) + "j\r\n";
        // Only DABP stages and stages with zeros can miss the wanted gain. A mismatch above 0.1 %
        // calls for a gain stage, placed in column n, the first after the filter stages, with
        // R[1]/R[0] as its gain; it needs a free column.
        if (i == n && design.active && (usedDabp || start.hasZeros)) {
            design.needGainStage = RelativeRule(gain, design.stageGainProduct) > 0.001;
            if (design.needGainStage && n < kMaxStages) {
                R[0][n] = 1;
                R[1][n] = std::fabs(adjust);
                result = CheckAdjustment(std::fabs(adjust));
                if (result) return result;
            }
        }
    }
    BandPrototypeText(design, n, start.hasZeros, realPole);
    return 0;
}

// Proceeds like RealiseBandPass, but stage gains are taken at zero frequency, since a notch passes
// there and blocks the centre.
int RealiseNotch(FilterDesign& design, int n, double bandQ, double ripple, double gain, double steepness,
                 double attenuation) {
    StageStart start;
    double realPole = 0;
    int result =
        StartBandDesign(design, n, bandQ, ripple, gain, steepness, attenuation, TransformNotchSection, start, realPole);
    if (result) return result;
    auto& R = design.R;
    auto& C = design.C;
    bool usedSallenKey = false;
    for (int i = 1; i <= n; ++i) {
        const auto [x, b1, b0, zw, Q0, K, oddLast, stageZeros] = BandStageAt(design, start, n, i);
        const double fp = std::sqrt(b0) / (2 * kPi);
        double g = K;
        if (design.active) {
            int c = design.StageCircuitOf(x);
            if ((c == kTowThomas || c == kKhn || c == kAckerMossberg) && designOrder > 20) {
                Reporter().Report(Message(kMsgFilterNotchCircuitOrder));
                return kResultShown;
            }
            if (oddLast) c = kMfb;
            const double rb0 = std::sqrt(b0);
            // Set by branches that multiply stageGainProduct themselves or realise nothing, so
            // that g is not counted again after the switch.
            bool ownProduct = false;
            switch (c) {
            case kSallenKey:
                usedSallenKey = true;
                if (stageZeros) {
                    result = SallenKeyBandZeroStage(design, x, fp, zw * kCentreHz2, Q0);
                    if (result) return result;
                    g = std::abs(SallenKeyBandZeroResponse(design, x, Complex(0, 0)));
                } else {
                    result = SallenKeyBandZeroStage(design, x, fp, kCentreHz2, Q0);
                    if (result) return result;
                    // Closed form of the stage's gain at zero frequency: GG R4 / (R4 + 3 R1) with
                    // GG = T3 becomes T3 fz^2 / (fp^2 + fz^2), the zero being at the centre. T3
                    // repeats the expression in SallenKeyBandZeroStage, and the two must stay the
                    // same.
                    const double S = fp * fp + kCentreHz2;
                    const double T3 = 2.0 / 3 * (2.5 - 1 / Q0) * (1 + fp * fp / kCentreHz2);
                    design.stageGainProduct *= T3 * kCentreHz2 / S;
                    ownProduct = true;
                }
                break;
            case kMfb:
                R[4][x] = 1;
                R[0][x] = Q0;
                R[1][x] = 2 * Q0;
                R[2][x] = Q0 / (2 * Q0 * Q0 - 1);
                R[3][x] = R[5][x] = 1 / K;
                break;
            case kTowThomas:
            case kKhn:
            case kAckerMossberg: {
                // Rb = 1 / (rb0 C) sets the pole frequency and Ra = Q0 Rb the damping. R[4] moves
                // the zero from the pole frequency to the centre; the last stage of an odd order
                // already has its pole there, so its R[4] is absent and the division by zero is
                // avoided.
                const double Ra = Q0 / (rb0 * C[0][x]);
                const double Rb = Ra / Q0;
                for (int k : {0, 3, 6, 7, 8, 9}) R[k][x] = Ra;
                R[1][x] = R[2][x] = Rb;
                R[4][x] = n % 2 && i == n ? kAbsent : Ra * fp * fp / (Q0 * std::fabs(fp * fp - kCentreHz2));
                const double X = Rb / R[4][x];
                // The side of the centre on which the pole lies decides which of R[10] and R[11]
                // is shorted. With X = |fp^2 - fc^2| / fp^2, fc being the centre, both divisors
                // equal fc^2 / fp^2. For fp = 0.8 fc, X = 0.5625 and R[5] = Ra K / 1.5625 = 0.64
                // Ra K.
                if (1 / (2 * kPi) > fp) {
                    R[10][x] = kShorted;
                    R[11][x] = kAbsent;
                    R[5][x] = Ra * K / (X + 1);
                } else {
                    R[10][x] = kAbsent;
                    R[11][x] = kShorted;
                    R[5][x] = Ra * K / (1 - X);
                }
                break;
            }
            case kFleischerTow:
                if (stageZeros) {
                    R[0][x] = R[3][x] = 1 / b1;
                    R[1][x] = R[2][x] = R[4][x] = R[6][x] = R[7][x] = 1 / rb0;
                    R[5][x] = rb0 / zw;
                    g = BiquadMagnitudeAt(0, zw, b1, b0);
                } else {
                    // Here the zero is at 1 rad/s, so zw is 1, and K is built into R[3], R[4] and
                    // R[5]; g therefore stays K.
                    R[0][x] = 1 / b1;
                    R[1][x] = R[2][x] = R[6][x] = R[7][x] = 1 / rb0;
                    R[5][x] = rb0 / K;
                    R[4][x] = 1 / (K * rb0);
                    R[3][x] = 1 / (K * b1);
                }
                break;
            case kTowThomas2:
                R[0][x] = R[2][x] = kAbsent;
                if (stageZeros) {
                    R[3][x] = 1 / b1;
                    R[5][x] = R[6][x] = R[7][x] = 1;
                    C[0][x] = C[1][x] = C[2][x] = 1;
                    R[4][x] = 1 / b0;
                    R[1][x] = 1 / zw;
                    g = BiquadMagnitudeAt(0, zw, b1, b0);
                } else {
                    C[0][x] = K;
                    C[1][x] = C[2][x] = 1;
                    const double Q = rb0 / b1;
                    R[1][x] = rb0 / K;
                    R[3][x] = Q / rb0;
                    R[4][x] = R[7][x] = 1 / rb0;
                    R[5][x] = R[6][x] = design.levelRatio;
                }
                break;
            default: ownProduct = true; break;  // DABP and unknown codes realise nothing
            }
            if (!ownProduct) design.stageGainProduct *= g;
        }
        double re, im;
        StagePole(b1, b0, &re, &im);
        const double adjust = gain / design.stageGainProduct;
        const std::string unitZeros = "(" + Num(design, K) + ")*(U*U+1)";
        if (!start.hasZeros) {
            // The sum carries the stage's gain into both terms of the numerator.
            design.defineXX += Factor(design, "(" + Num(design, K) + "*U*U+" + Num(design, K) + ")", b1, b0) +
                               (i < n ? "*\r\n" : "\r\n");
            design.stageText[i] = Printf("%d = ", i) + Factor(design, unitZeros, b1, b0) + "\r\n";
        } else if (oddLast) {
            AddStageFactor(design, i, n, Factor(design, unitZeros, b1, b0), true, adjust);
        } else {
            // At U = 0 the factor is sN zw / b0, so this coefficient makes it g. A zero at zero
            // frequency has no such ratio, and g is used as it is.
            const double sN = zw != 0 ? b0 / zw * g : g;
            AddStageFactor(design, i, n, ZeroFactor(design, sN, zw, b1, b0), i == n, adjust);
        }
        std::string& text = design.stageText[i];
        text += "Poles = " + Num(design, -re) + ", " + Num(design, -im) + "j\r\n";
        text += "Zeros = 0.0 , " + Num(design, -std::sqrt(zw)) + "j\r\n";
        if (i == n && design.active && (usedSallenKey || start.hasZeros)) {
            const double a = std::fabs(adjust), b = std::fabs(gain);
            const double smaller = std::min(a, b);
            design.needGainStage = smaller > 0 ? a / smaller > 0.001 : a > 0;
            if (n < kMaxStages) {
                R[0][n] = 1;
                R[1][n] = std::fabs(adjust);
            }
            result = CheckAdjustment(std::fabs(adjust));
            if (result) return result;
        }
    }
    BandPrototypeText(design, n, start.hasZeros, realPole);
    return 0;
}

// Builds m = n / 2 second-order all-pass stages. Unlike the band designs it uses real component
// values from the start, based on baseCapacitance and impedanceLevel, and it leaves the pole lists
// as the prototype gave them.
int RealiseDelay(FilterDesign& design, int n, double delay, double ripple, double gain, double steepness,
                 double attenuation) {
    const int m = n / 2;
    StageStart start;
    // Computed in both designers: a delay has no ladder.
    int result = StartRealisation(design, n, 1, ripple, gain, steepness, attenuation, m, start);
    if (result) return result;
    PoleWork& w = Poles();
    CopyPrototype(n);
    if (design.setArrays == 1)
        for (int j = 1; j <= m; ++j) design.stageGain[j] = start.stageGain;
    // The negated test catches zero, negative values and NaN alike, since the scale below divides
    // by the delay.
    if (!(delay > 0)) delay = 0.001;
    // One frequency scale for every stage: an all-pass factor s^2 + b1 s + b0
    // delays by 2 b1 / b0 at low frequency, so scaling all stages by
    // 2 (sum b1/b0) / T gives the realised stages together the delay T. (An
    // odd order's first-order factor is not realised and not counted.)
    double sum = 0;
    for (int j = 1; j <= m; ++j)
        if (w.poleB0[j] != 0) sum += w.poleB1[j] / w.poleB0[j];
    // For one stage with b1 = b0 = 3 and a delay of 0.001, sum = 1 and sc = 2000. Then a1 = 6000
    // and a0 = 12,000,000, and 2 a1 / a0 is again 0.001.
    const double sc = 2 * sum / delay;
    const double Cb = design.baseCapacitance;
    const double R10k = design.impedanceLevel * design.levelRatio;
    auto& R = design.R;
    auto& C = design.C;
    for (int j = 1; j <= m; ++j) {
        const int x = j - 1;
        const int c = design.StageCircuitOf(x);
        const double b1 = w.poleB1[j], b0 = w.poleB0[j];
        const double K = design.stageGain[j];
        C[0][x] = C[1][x] = Cb;
        const double w0 = std::sqrt(b0);
        const double sigma = b1 / 2;
        const double W = sc * w0;
        // Q does not depend on the frequency scale, so scaling by sc changes W alone and keeps the
        // shape of the delay curve.
        const double Q = w0 / (2 * sigma);
        const double a1 = W / Q, a0 = W * W;
        switch (c) {
        case kMfb: {
            R[3][x] = R10k;
            R[5][x] = R10k * K;
            const double Qmin = std::sqrt(2.0) / 2 - 1e-14;
            if (Q > 20) {
                Reporter().Report(
                    FormattedMessage("%EOne stage of this delay filter has a Q of %g. An MFB delay stage must have a "
                                     "Q of 20 or less: choose another circuit.")
                        .Args(Q));
                return kResultShown;
            }
            // Both branches give the input resistors the parallel value 1 / (2 Q W Cb), which with
            // R[1] sets the pole frequency W. Below Q = 0.7071, 2 Q^2 - 1 is negative and so would
            // R[2] be; it is then left out and R[0] takes the whole value. For Q = 2, in units of
            // 1 / (W Cb), R[0] = 2, R[2] = 2/7 and their parallel value is 1/4.
            if (Q > Qmin) {
                R[0][x] = Q / (W * Cb);
                R[1][x] = 2 * Q / (W * Cb);
                R[2][x] = R[0][x] / (2 * Q * Q - 1);
                R[4][x] = R10k / 2;
            } else {
                R[2][x] = kAbsent;
                R[1][x] = 2 * Q / (W * Cb);
                R[0][x] = R[1][x] / (4 * Q * Q);
                R[4][x] = R10k * Q * Q;
            }
            break;
        }
        case kTowThomas:
        case kAckerMossberg:
            R[0][x] = R[3][x] = Q / (W * Cb);
            R[1][x] = R[2][x] = 1 / (W * Cb);
            R[4][x] = R[6][x] = R[7][x] = R10k;
            R[5][x] = R10k / 2;
            R[8][x] = R10k * K;
            break;
        case kFleischerTow:
            R[0][x] = Q / (W * Cb);
            R[1][x] = R[2][x] = 1 / (W * Cb);
            R[3][x] = R[0][x] / (2 * K);
            R[4][x] = R10k / K;
            R[5][x] = R[1][x] / K;
            R[6][x] = R[7][x] = R10k;
            break;
        case kDabp:
            R[0][x] = Q / (W * Cb);
            R[1][x] = R[2][x] = 1 / (W * Cb);
            for (int k = 3; k <= 8; ++k) R[k][x] = R10k;
            break;
        case kTowThomas2:
            // Real capacitors and resistors, as every other delay stage.
            R[0][x] = kAbsent;
            // Replaces the common capacitor set above the switch: in this circuit C[0] carries the
            // gain K, so R[1] and R[2] are divided by K as well.
            C[0][x] = K * Cb;
            C[1][x] = C[2][x] = Cb;
            R[1][x] = 1 / (K * W * Cb);
            R[2][x] = Q * R10k / K;
            R[3][x] = Q / (W * Cb);
            R[4][x] = R[7][x] = 1 / (W * Cb);
            R[5][x] = R[6][x] = R10k;
            break;
        default: break;
        }
        double re, im;
        // The poles are those of the scaled section in rad/s. defineLP, by contrast, is written
        // with the unscaled b1 and b0 in the variable U, and defineXX with the scaled a1 and a0 in
        // S.
        StagePole(a1, a0, &re, &im);
        const std::string tail = j < m ? "*\r\n" : "\r\n";
        design.defineLP +=
            "(" + Num(design, b0 * K) + ")/(U*U+" + Num(design, b1) + "*U+" + Num(design, b0) + ")" + tail;
        // The numerator is the denominator with the sign of a1 reversed, so the zeros mirror the
        // poles and the magnitude is K at every frequency.
        const std::string body = Num(design, K) + "*(S*S+" + Num(design, -a1) + "*S+" + Num(design, a0) + ")/(S*S+" +
                                 Num(design, a1) + "*S+" + Num(design, a0) + ")";
        design.defineXX += body + tail;
        design.stageText[j] = Printf("%d = ", j) + body + "\r\nPoles = " + Num(design, -re) + ", " +
                              Num(design, -im) + "j\r\n";
    }
    return 0;
}

}  // namespace filter
