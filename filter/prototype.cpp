/*
 * Computes normalised low-pass prototypes as poles, second-order factors and, for two of the
 * responses, squared zero frequencies, together with estimates of the order a specification needs.
 * ComputePrototype is the main entry: it fills the shared list set g_poles, which other code reads
 * through Poles(), and returns early only when the elliptic synthesis fails. Sigma is stored
 * positive for a pole in the left half plane, and a factor reads s^2 + B1 s + B0. The Bessel
 * factors come from a table built once from polynomial roots, the elliptic ones from a polynomial
 * split by FindQuadraticFactors. The order functions leave g_poles alone and work from their
 * arguments.
 */
#include "filter/prototype.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>

#include "core/report_port.h"
#include "filter/filtermessages.h"

namespace filter {

namespace {

PoleWork g_poles;

// ---- Bessel polynomials ------------------------------------------------------

// Coefficient k (of s^k) of the unit-delay Bessel polynomial of order n:
// (2n - k)! / (2^(n-k) k! (n-k)!).
double BesselCoefficient(int n, int k) {
    // The factorials are cancelled before multiplying, so no full factorial of 2n is formed. For n
    // = 2 and k = 1: the first loop gives 3, one halving gives 1.5, and the last loop multiplies
    // by 2 to give 3, the middle term of s^2 + 3s + 3.
    double value = 1.0;
    for (int j = n + 1; j <= 2 * n - k; ++j) value *= j;  // (2n-k)! / n!
    for (int j = 2; j <= k; ++j) value /= j;
    for (int j = 0; j < n - k; ++j) value /= 2.0;
    // n! / (n-k)!
    for (int j = n - k + 1; j <= n; ++j) value *= j;
    return value;
}

// The factors of the order-n polynomial: quadratic ones (a1, a0) by rising
// real part of their poles, the linear one (1, root) last for odd n. Found
// once from the roots of the polynomial, at full precision.
struct BesselRow {
    double a1[5];
    double a0[5];
    int count;
};

// Finds all n roots together, keeps one of each conjugate pair and turns it back into a real
// quadratic. For n = 2 the roots of s^2 + 3s + 3 are -1.5 +- 0.866j, which give a1 = 3 and a0 =
// 2.25 + 0.75 = 3.
BesselRow ComputeBesselRow(int n) {
    BesselRow row{};
    using C = std::complex<double>;
    double coef[kMaxBesselOrder + 1];
    for (int k = 0; k <= n; ++k) coef[k] = BesselCoefficient(n, k);  // coef[n] == 1
    auto value = [&](C s) {
        C v = coef[n];
        for (int k = n - 1; k >= 0; --k) v = v * s + coef[k];
        return v;
    };
    // Weierstrass (Durand-Kerner) iteration on the monic polynomial; the
    // roots lie within a few units of the origin for these orders.
    C roots[kMaxBesselOrder];
    // The seed is neither real nor of magnitude 1, so its powers give start points that are
    // distinct and not symmetric about the real axis. Equal start points would make the
    // denominator below zero.
    const C seed(0.4, 0.9);
    C start = 1.0;
    for (int k = 0; k < n; ++k) {
        roots[k] = 3.0 * start;
        start *= seed;
    }
    for (int pass = 0; pass < 2000; ++pass) {
        double change = 0;
        for (int k = 0; k < n; ++k) {
            C denominator = 1.0;
            for (int j = 0; j < n; ++j)
                if (j != k) denominator *= roots[k] - roots[j];
            const C step = value(roots[k]) / denominator;
            // Each root is updated in place, so the roots after it in the same pass already use
            // the new value.
            roots[k] -= step;
            change = std::max(change, std::abs(step));
        }
        if (change < 1e-15) break;
    }
    // Pair the roots: one entry per conjugate pair (upper half), the real one apart.
    double sigma[kMaxBesselOrder];
    double omega[kMaxBesselOrder];
    int pairs = 0;
    double realRoot = 0;
    for (int k = 0; k < n; ++k) {
        // After the iteration a real root may keep a tiny imaginary part, hence the tolerance.
        // Signs are flipped here because the polynomial's roots lie in the left half plane while
        // sigma is kept positive.
        if (std::fabs(roots[k].imag()) < 1e-9)
            realRoot = -roots[k].real();
        else if (roots[k].imag() > 0) {
            sigma[pairs] = -roots[k].real();
            omega[pairs] = roots[k].imag();
            ++pairs;
        }
    }
    // Insertion sort by sigma; omega must move with it or the pairs would be mixed up.
    for (int i = 1; i < pairs; ++i)
        for (int j = i; j > 0 && sigma[j] < sigma[j - 1]; --j) {
            std::swap(sigma[j], sigma[j - 1]);
            std::swap(omega[j], omega[j - 1]);
        }
    for (int i = 0; i < pairs; ++i) {
        row.a1[i] = 2 * sigma[i];
        row.a0[i] = sigma[i] * sigma[i] + omega[i] * omega[i];
    }
    row.count = pairs;
    if (n % 2) {
        row.a1[pairs] = 1.0;
        row.a0[pairs] = realRoot;
        row.count = pairs + 1;
    }
    return row;
}

// The table is built on the first call and only read afterwards, so the returned reference stays
// valid. Row 0 remains zero and is never handed out, since the order is clamped to at least 1.
const BesselRow& BesselFactors(int n) {
    static const auto table = [] {
        std::array<BesselRow, kMaxBesselOrder + 1> rows{};
        for (int n = 1; n <= kMaxBesselOrder; ++n) rows[n] = ComputeBesselRow(n);
        return rows;
    }();
    return table[std::clamp(n, 1, kMaxBesselOrder)];
}

// The frequencies by which the unit-delay prototypes are scaled when an order
// is estimated (orders 2 ... 9).
constexpr double kBesselEdge[10] = {0, 0, 1.359, 1.753, 2.111, 2.424, 2.699, 2.947, 3.174, 3.386};

// ---- Elliptic ---------------------------------------------------------------

// Complete elliptic integral of the first kind by the descending Landen
// transformation. The modulus sequence ends for any modulus below 1; the
// pass limit keeps a modulus of 1 (an infinite integral) from looping.
double CompleteEllipticK(double k) {
    // K is pi/2 times the product of (1 + k) over the falling moduli. For k = 0.5 the next moduli
    // are 0.0718 and 0.0013, so the product is 1.0732 and K = 1.686. A modulus of 0 skips the loop
    // and gives pi/2.
    double product = 1.0;
    for (int pass = 0; pass < 200 && k > 1e-50; ++pass) {
        const double root = std::sqrt(std::max(0.0, 1 - k * k));
        k = (1 - root) / (1 + root);
        product *= 1 + k;
    }
    return kPi / 2 * product;
}

// Coefficients (lowest power first) of the product of (x + a_j).
int MultiplyFactors(const double* a, int count, double* out) {
    out[0] = 1.0;
    int degree = 0;
    for (int j = 0; j < count; ++j) {
        out[degree + 1] = 0.0;
        // Runs from the top power down so that out[k - 1] still holds the value from before this
        // factor. With a = {1, 2} the list goes from 1 to 1, 1 and then to 2, 3, 1, which is x^2 +
        // 3x + 2. The caller's array needs count + 1 entries.
        for (int k = degree + 1; k >= 1; --k) out[k] = out[k - 1] + a[j] * out[k];
        out[0] *= a[j];
        ++degree;
    }
    return degree;
}

constexpr int kPolySize = 2 * kMaxStages + 4;

// Works in y = 1 + 1/s^2, where a transmission zero at frequency Z becomes y = 1 - 1/Z^2 = c^2.
// The zeros come first from elliptic functions, then a polynomial in y whose roots are the poles
// is assembled, factored and mapped back to s. The passband edge is at 1 and the stopband edge at
// selectivity. Nothing is written to g_poles until the factoring has succeeded.
int EllipticPrototype(int n, double ripple, double selectivity) {
    PoleWork& w = g_poles;
    const int pairs = n / 2;
    const int odd = n - 2 * pairs;
    const double k = 1.0 / selectivity;
    const double kc = std::sqrt(std::max(0.0, 1 - k * k));
    const double K = CompleteEllipticK(k);
    const double Kc = CompleteEllipticK(kc);
    const double nome = std::exp(-kPi * Kc / K);
    const int e = odd ? 0 : 1;
    double zeros[kMaxStages + 1];
    double cs[kMaxStages + 1];
    for (int i = 1; i <= pairs; ++i) {
        // Spaces the zeros evenly in the elliptic argument: for n = 4 the angles are pi/8 and
        // 3pi/8, for n = 5 they are pi/5 and 2pi/5. All stay below pi/2, so sn rises with i and
        // the zeros fall towards the stopband edge.
        const double v = (2.0 * i - e) * kPi / (2.0 * n);
        double sum = 0;
        for (int j = 0; j < 100000; ++j) {
            // Fourier series of sn in powers of the nome; the search ends once a term's power of
            // the nome is negligible.
            const double factor = std::pow(nome, j + 0.5);
            sum += factor * std::sin((2 * j + 1) * v) / (1 - std::pow(nome, 2 * j + 1));
            if (factor <= 1e-50) break;
        }
        const double sn = 2 * kPi * selectivity * sum / K;
        zeros[i] = selectivity / sn;
        cs[i] = std::sqrt(std::max(0.0, 1 - 1 / (zeros[i] * zeros[i])));
    }
    const double epsilon = std::sqrt(std::pow(10.0, ripple / 10) - 1);

    // M(x) = (x + 1)^odd prod (x + c_i)^2.
    double list[kPolySize];
    int count = 0;
    if (odd) list[count++] = 1.0;
    for (int rep = 0; rep < 2; ++rep)
        for (int i = 1; i <= pairs; ++i) list[count++] = cs[i];
    double M[kPolySize] = {};
    MultiplyFactors(list, count, M);
    // E(y) = epsilon x even part of M, y = x^2; F = E^2.
    double E[kPolySize] = {};
    for (int j = 0; j <= pairs; ++j) E[j] = epsilon * M[2 * j];
    double D[kPolySize] = {};
    for (int a = 0; a <= pairs; ++a)
        for (int b = 0; b <= pairs; ++b) D[a + b] += E[a] * E[b];
    // G(y) = (-1)^odd (y - 1)^odd prod (y - c_i^2)^2 = M(x) M(-x).
    count = 0;
    if (odd) list[count++] = -1.0;
    for (int rep = 0; rep < 2; ++rep)
        for (int i = 1; i <= pairs; ++i) list[count++] = -cs[i] * cs[i];
    double G[kPolySize] = {};
    MultiplyFactors(list, count, G);
    // The sign (-1)^odd of G is applied here. For odd n the E^2 part only reaches degree n - 1, so
    // the leading coefficient is -1 and the factoring must normalise it.
    for (int j = 0; j <= n; ++j) D[j] += odd ? -G[j] : G[j];

    double highestFirst[kPolySize];
    for (int j = 0; j <= n; ++j) highestFirst[j] = D[n - j];
    double p[kMaxStages + 1];
    double q[kMaxStages + 1];
    double realRoot = 0;
    if (!FindQuadraticFactors(highestFirst, n, p, q, &realRoot)) {
        Reporter().Report(Message(kMsgFilterOrderTooHigh));
        return kResultShown;
    }
    for (int i = 1; i <= pairs; ++i) {
        // V is the factor's value at y = 1, that is |y0 - 1|^2 for its root y0. Since s^2 = 1/(y0
        // - 1), the pole's magnitude is V^(-1/4), and Q follows from the real part of s^2.
        const double V = 1 + p[i - 1] + q[i - 1];
        const double w0 = std::pow(V, -0.25);
        const double Q = 1 / std::sqrt(2 * (1 - (1 + p[i - 1] / 2) / std::sqrt(V)));
        // Entries are filled in reverse, so entry 1 takes the last factor found and the lowest
        // zero, the one nearest the stopband edge.
        const int entry = pairs - i + 1;
        w.poleSigma[entry] = w0 / (2 * Q);
        w.poleOmega[entry] = w0 * std::sqrt(std::max(0.0, 1 - 1 / (4 * Q * Q)));
        w.zeroW2[entry] = zeros[i] * zeros[i];
    }
    if (odd) {
        // The same mapping for a real root y: s^2 = 1/(y - 1), which needs a root above 1.
        w.poleSigma[pairs + 1] = std::sqrt(1 / (realRoot - 1));
        w.poleOmega[pairs + 1] = 0;
    }
    for (int k2 = 1; k2 <= pairs + odd; ++k2) {
        w.poleB1[k2] = 2 * w.poleSigma[k2];
        w.poleB0[k2] = w.poleSigma[k2] * w.poleSigma[k2] + w.poleOmega[k2] * w.poleOmega[k2];
    }
    return 0;
}

}  // namespace

int designOrder = 2;
double designFreq = 0;

void PoleWork::Clear() { std::memset(this, 0, sizeof *this); }

PoleWork& Poles() { return g_poles; }

double DesignAcosh(double x) {
    if (x < 1) x = 1;
    return std::log(std::max(x + std::sqrt(x * x - 1), 1e-50));
}

void QuadraticRoots(double a, double b, double c, double* sigma, double* omega) {
    const double disc = b * b - 4 * a * c;
    if (disc < 0) {
        *sigma = b / (2 * a);
        *omega = std::sqrt(4 * a * c - b * b) / (2 * a);
    } else {
        *sigma = (b - std::sqrt(disc)) / (2 * a);
        *omega = 0;
    }
}

// Rewrites the poles from poleB1 and poleB0 of factor i, replacing both entry i and entry i + 1.
// An index that would leave the range 1 ... kMaxStages - 1 is ignored.
void FactorRoots(int n, int i) {
    PoleWork& w = g_poles;
    if (i < 1 || i + 1 > kMaxStages) return;
    const double b1 = w.poleB1[i];
    const double disc = b1 * b1 - 4 * w.poleB0[i];
    double sigma, omega;
    if (disc < 0) {
        sigma = b1 / 2;
        omega = std::sqrt(-disc) / 2;
    } else {
        sigma = b1 / 2 - std::sqrt(disc) / 2;
        omega = 0;
    }
    w.poleSigma[i] = sigma;
    w.poleOmega[i] = omega;
    w.poleSigma[i + 1] = sigma;
    w.poleOmega[i + 1] = -omega;
    // Must follow the conjugate written above, because for odd n the entry after the middle pair
    // belongs to the real pole. With n = 5 and i = 2 that is entry 3, whose sigma is half of a
    // poleB1 stored as 2 sigma.
    if (n % 2 && i == n / 2 && i + 1 <= kMaxStages) {
        w.poleSigma[i + 1] = w.poleB1[i + 1] / 2;
        w.poleOmega[i + 1] = 0;
    }
}

// Pulls out one quadratic at a time and continues on the quotient, so the caller's array a is
// overwritten. The leading coefficient must not be zero. On failure p and q hold the factors found
// so far, and realRoot is set only for an odd degree.
bool FindQuadraticFactors(double* a, int degree, double* p, double* q, double* realRoot) {
    int N = degree;
    if (N < 1 || a[0] == 0) return false;
    for (int k = 1; k <= N; ++k) a[k] /= a[0];
    a[0] = 1;
    int found = 0;
    double b[kPolySize];
    double c[kPolySize];
    while (N > 2) {
        double pp = 0, qq = 0;
        bool converged = false;
        for (int pass = 0; pass < 10000; ++pass) {
            // b is the quotient by y^2 + pp y + qq, with its last two entries measuring the
            // remainder; c repeats the division on b to supply the derivatives for the Newton
            // step.
            b[0] = 1;
            b[1] = a[1] - pp;
            for (int k = 2; k <= N; ++k) b[k] = a[k] - pp * b[k - 1] - qq * b[k - 2];
            c[0] = 1;
            c[1] = b[1] - pp;
            for (int k = 2; k <= N - 1; ++k) c[k] = b[k] - pp * c[k - 1] - qq * c[k - 2];
            const double c3 = c[N - 3];
            double J = c[N - 2] * c[N - 2] + (b[N - 1] - c[N - 1]) * c3;
            // A singular step would divide by zero, so a small value stands in and the search
            // moves on to another point.
            if (J == 0) J = 0.001;
            const double dp = (b[N - 1] * c[N - 2] - b[N] * c3) / J;
            const double dq = (b[N] * c[N - 2] - b[N - 1] * (c[N - 1] - b[N - 1])) / J;
            pp += dp;
            qq += dq;
            if (!std::isfinite(pp) || !std::isfinite(qq)) break;
            // A few units of rounding of the factor itself end the search too:
            // large coefficients never step by less than their last bit.
            if (std::fabs(dp) + std::fabs(dq) <= 1e-15 * (1 + std::fabs(pp) + std::fabs(qq))) {
                converged = true;
                break;
            }
        }
        if (!converged) return false;
        p[found] = pp;
        q[found] = qq;
        ++found;
        // Deflates in place, each coefficient using the already reduced ones before it. For 1, -6,
        // 11, -6 and a factor with p = -3 and q = 2, a[1] becomes -3, and the remaining linear
        // term gives the real root 3.
        a[1] -= pp;
        for (int k = 2; k <= N - 2; ++k) a[k] -= pp * a[k - 1] + qq * a[k - 2];
        N -= 2;
    }
    if (N == 2) {
        p[found] = a[1];
        q[found] = a[2];
    } else if (N == 1) {
        *realRoot = -a[1];
    }
    return true;
}

int ComputePrototype(FilterDesign& design, int response, int n, double ripple, double selectivity,
                     double attenuation) {
    PoleWork& w = g_poles;
    if (n < 1) return 0;
    n = std::min(n, kMaxStages);
    switch (response) {
    case kButterworth:
        // The poles lie on the unit circle, with entries k and n + 1 - k conjugate. For n = 3
        // sigma is 0.5, 1, 0.5 and B1 is 1, 2, 1, so the middle real pole also has B1 = 2 sigma.
        for (int k = 1; k <= n; ++k) {
            const double theta = (2.0 * k - 1) * kPi / (2.0 * n);
            w.poleSigma[k] = std::sin(theta);
            w.poleOmega[k] = std::cos(theta);
            w.poleB1[k] = 2 * std::sin(theta);
            w.poleB0[k] = 1;
        }
        break;
    case kChebyshev: {
        // The floor keeps epsilon above zero for the division that follows. With n = 2 and 3 dB
        // ripple, a = 0.4415 and the factor is s^2 + 0.6449 s + 0.7079.
        const double r = std::max(ripple, 0.001);
        const double epsilon = std::sqrt(std::pow(10.0, r / 10) - 1);
        const double a = std::log(1 / epsilon + std::sqrt(1 / (epsilon * epsilon) + 1)) / n;
        for (int k = 1; k <= n; ++k) {
            const double theta = (2.0 * k - 1) * kPi / (2.0 * n);
            const double sigma = std::sinh(a) * std::sin(theta);
            const double om = std::cosh(a) * std::cos(theta);
            w.poleB1[k] = 2 * sigma;
            w.poleB0[k] = sigma * sigma + om * om;
            w.poleSigma[k] = sigma;
            w.poleOmega[k] = -om;
        }
        break;
    }
    case kInverseChebyshev: {
        const double x = std::sqrt(std::pow(10.0, attenuation / 10) - 1);
        const double a = std::log(x + std::sqrt(x * x + 1)) / n;
        for (int k = 1; k <= n; ++k) {
            const double theta = (2.0 * k - 1) * kPi / (2.0 * n);
            const double s = std::sinh(a) * std::sin(theta);
            const double om = std::cosh(a) * std::cos(theta);
            // These poles are the reciprocals of Chebyshev ones, so both parts are divided by the
            // squared magnitude v. The stopband edge is at 1 and the zeros lie at 1/cos(theta):
            // for n = 2 the squared zero frequency is 2.
            double v = s * s + om * om;
            if (v == 0) v = 1;
            w.poleB1[k] = 2 * s / v;
            w.poleB0[k] = 1 / v;
            w.poleSigma[k] = s / v;
            w.poleOmega[k] = om / v;
            double cosine = std::cos(theta);
            if (cosine == 0) cosine = 1;
            w.zeroW2[k] = 1 / (cosine * cosine);
        }
        break;
    }
    case kBessel: {
        if (n > kMaxBesselOrder) break;
        const BesselRow& row = BesselFactors(n);
        const int pairs = n / 2;
        for (int j = 1; j <= row.count; ++j) {
            w.poleB1[j] = row.a1[j - 1];
            w.poleB0[j] = row.a0[j - 1];
        }
        // Each factor's own pole in its entry and the conjugate in the mirror
        // entry, as the other responses list them; the real pole in the middle.
        for (int j = 1; j <= pairs; ++j) {
            double sigma, omega;
            QuadraticRoots(1, row.a1[j - 1], row.a0[j - 1], &sigma, &omega);
            w.poleSigma[j] = sigma;
            w.poleOmega[j] = omega;
            w.poleSigma[n + 1 - j] = sigma;
            w.poleOmega[n + 1 - j] = -omega;
        }
        if (n % 2) {
            w.poleSigma[pairs + 1] = row.a0[pairs];
            w.poleOmega[pairs + 1] = 0;
        }
        break;
    }
    case kElliptic: {
        const int result = EllipticPrototype(n, ripple, selectivity);
        if (result) return result;
        break;
    }
    default: break;
    }
    // Q = sqrt(B0)/B1, moved from entries counted from 1 to stages counted from 0. An entry with
    // B1 = 0 leaves its stageQ0 unchanged, which also avoids a division by zero.
    if (design.setArrays == 1)
        for (int i = 0; i < n; ++i)
            if (w.poleB1[i + 1] != 0) design.stageQ0[i] = std::sqrt(w.poleB0[i + 1]) / w.poleB1[i + 1];
    return 0;
}

int ButterworthOrder(double discrimination, double steepness, int previous) {
    // A steepness of 1 has a zero logarithm and gives no order, so the caller's previous one is
    // kept. Otherwise a discrimination of 100 and a steepness of 2 give 6.64, rounded up to 7.
    if (steepness == 0 || discrimination == 0 || std::log(steepness) == 0) return previous;
    return static_cast<int>(std::ceil(std::log(discrimination) / std::log(steepness)));
}

int ChebyshevOrder(double discrimination, double steepness) {
    return static_cast<int>(std::ceil(DesignAcosh(discrimination) / std::max(DesignAcosh(steepness), 0.001)));
}

BesselPoint BesselResponseAt(int n, double w) {
    n = std::clamp(n, 1, kMaxBesselOrder);
    // The polynomial normalised to 1 at DC, at s = j w, and its derivative in w.
    const double a0 = BesselCoefficient(n, 0);
    double re = 0, im = 0, dre = 0, dim = 0;
    for (int k = 0; k <= n; ++k) {
        const double c = BesselCoefficient(n, k) / a0;
        const double wk = std::pow(w, k);
        const double dwk = k ? k * std::pow(w, k - 1) : 0.0;
        switch (k % 4) {  // j^k
        case 0: re += c * wk, dre += c * dwk; break;
        case 1: im += c * wk, dim += c * dwk; break;
        case 2: re -= c * wk, dre -= c * dwk; break;
        default: im -= c * wk, dim -= c * dwk; break;
        }
    }
    const double mag2 = re * re + im * im;
    BesselPoint point;
    // 4.343 is 10/ln 10, so this is 10 log10 of the squared magnitude. At w = 0 the attenuation is
    // 0 dB and the delay is 1.
    point.attenuation = 4.343 * std::log(mag2);
    // The response is 1 / polynomial: its delay is the derivative of the
    // polynomial's phase.
    point.delay = mag2 > 0 ? (re * dim - im * dre) / mag2 : 0.0;
    return point;
}

int BesselOrder(double attenuation, double ratio) {
    // Takes the first order whose attenuation exceeds the demand. For 20 dB at a ratio of 3, order
    // 2 reaches 15.7 dB and order 3 reaches 20.8 dB, so 3 is returned. When none of the orders up
    // to 9 is enough, the largest order is the answer.
    for (int n = 2; n <= 9; ++n)
        if (BesselResponseAt(n, ratio * kBesselEdge[n]).attenuation > attenuation) return n;
    return kMaxBesselOrder;
}

int EllipticOrder(double ripple, double narrowEdge, double attenuation, double wideEdge) {
    // Both nomes come from short series instead of integrals, and both logarithms are negative, so
    // their product is positive. For 1 dB, 40 dB and an edge ratio of 2 the factors are -0.782 and
    // -4.244, giving 3.32 and so order 4.
    const double d2 = (std::pow(10.0, attenuation / 10) - 1) / (std::pow(10.0, ripple / 10) - 1);
    const double QD = (1 + 1 / (2 * d2)) / (16 * d2);
    const double qD = QD + 2 * std::pow(QD, 5) + 15 * std::pow(QD, 9);
    const double t = std::sqrt(wideEdge / narrowEdge);
    const double u = (t - 1) / (2 * (t + 1));
    const double qc = u + 2 * std::pow(u, 5) + 15 * std::pow(u, 9);
    return static_cast<int>(std::ceil((std::log(qc) / kPi) * (std::log(qD) / kPi)));
}

}  // namespace filter
