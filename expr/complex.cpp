/*
 * Does complex arithmetic, guarded real functions and the elementary functions on complex values,
 * working in double precision. The functions build on a small core: the inverse functions are
 * rewritten as a logarithm and a square root, and the square root, power, sine and hyperbolic
 * functions as exponentials, so the limits in ClampedExp, Divide and the flushed helpers shape
 * nearly everything above them. Poles are mostly mapped to large finite values so that later steps
 * do not meet infinities. An imaginary part of exactly zero selects a real shortcut in many
 * places, which makes keeping that zero exact important. Functions taking a single non-const
 * reference overwrite their argument, so callers copy it first when they need it twice.
 */
#include "expr/complex.h"

#include <cmath>
#include <limits>

namespace {

// Bound on exponents: e^350 is about 1e152, so the square of such a result, about 1e304, still
// fits in a double and a later division can form its squared modulus.
constexpr double cx_ExpLimit = 350.0;
constexpr double cx_Ln10 = 2.302585092994046;
constexpr double cx_DegreesPerRadian = 57.29577951308232;
// An absolute threshold, not a relative one: parts smaller than this become exactly 0 so that
// rounding residue does not turn a real result into a complex one.
constexpr double cx_FlushLimit = 1e-10;

double cx_Modulus(const ComplexNumber& z) {
    // A real value skips the squares, which would overflow or underflow for very large or small
    // parts.
    return z.im == 0.0 ? std::fabs(z.re) : std::sqrt(z.re * z.re + z.im * z.im);
}

// atan2 that gives 0 for (0, 0).
double cx_Argument(const ComplexNumber& z) { return (z.re == 0.0 && z.im == 0.0) ? 0.0 : std::atan2(z.im, z.re); }

double cx_Flush(double x) { return std::fabs(x) < cx_FlushLimit ? 0.0 : x; }

// i * z
ComplexNumber cx_TimesI(const ComplexNumber& z) { return {0.0 - z.im, z.re}; }
// -i * z
ComplexNumber cx_TimesMinusI(const ComplexNumber& z) { return {z.im, 0.0 - z.re}; }

// a / b for a divisor that is not exactly zero but whose squared modulus is not
// a normal number: scaling first keeps the quotient from collapsing to 0.
ComplexNumber cx_ScaledQuotient(const ComplexNumber& a, const ComplexNumber& b) {
    // Dividing by the larger part makes one component of c equal to 1 or -1, so d lies between 1
    // and 2. For 1 / (1e-200, 1e-200) the squares would underflow, but here c = (1, 1), d = 2 and
    // the quotient is (5e199, -5e199). The divisor must be nonzero, or s is 0.
    const double s = std::fmax(std::fabs(b.re), std::fabs(b.im));
    const ComplexNumber c = {b.re / s, b.im / s};
    const double d = c.re * c.re + c.im * c.im;
    return {(a.re * c.re + a.im * c.im) / d / s, (a.im * c.re - a.re * c.im) / d / s};
}

// A squared modulus of a nonzero divisor that underflowed (0 or subnormal).
bool cx_TooSmall(double d) { return d == 0.0 || std::fpclassify(d) == FP_SUBNORMAL; }

// 1 / z with the guards of ComplexNumber::Divide.
ComplexNumber cx_Reciprocal(const ComplexNumber& z) {
    ComplexNumber one = {1.0, 0.0};
    one.Divide(z);
    return one;
}

int64_t cx_SaturatedInt(double x) {
    // Converting a NaN or an out-of-range double to an integer is undefined in C++, so these cases
    // are settled before the cast, which then truncates toward zero.
    if (std::isnan(x)) return 0;
    // The literal rounds to 2^63, the first double beyond the int64_t range, so the test must
    // include equality.
    if (x >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (x <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(x);
}

}  // namespace

// ---- arithmetic --------------------------------------------------------------------

void ComplexNumber::Add(const ComplexNumber& other) {
    re += other.re;
    im += other.im;
}

void ComplexNumber::Subtract(const ComplexNumber& other) {
    re -= other.re;
    im -= other.im;
}

void ComplexNumber::Multiply(const ComplexNumber& other) {
    // The real case avoids the cross terms, where an infinite real part times a zero imaginary
    // part would give NaN.
    if (im == 0.0 && other.im == 0.0) {
        re *= other.re;
        im = 0.0;
        return;
    }
    // The new real part waits in r because the imaginary part still needs the old one.
    const double r = re * other.re - im * other.im;
    im = re * other.im + im * other.re;
    re = r;
}

void ComplexNumber::Scale(double x) {
    re *= x;
    im *= x;
}

void ComplexNumber::DivideByReal(double x) {
    // A real value keeps an imaginary part of exactly 0; multiplying it by the reciprocal of a
    // zero divisor would give NaN.
    if (im == 0.0) {
        re /= x;
        im = 0.0;
        return;
    }
    const double inverse = 1.0 / x;
    re *= inverse;
    im *= inverse;
}

void ComplexNumber::Divide(const ComplexNumber& divisor) {
    // Real operands keep the dividend's sign and size at a zero divisor: -2 / 0 gives -2e50, and 0
    // / 0 gives 0.
    if (im == 0.0 && divisor.im == 0.0) {
        re = divisor.re == 0.0 ? re * kComplexHuge : re / divisor.re;
        im = 0.0;
        return;
    }
    if (divisor.re == 0.0 && divisor.im == 0.0) {
        // A quotient by exact zero is the dividend times 1e50, as for reals; a
        // floored modulus in the formula below would turn it into 0.
        re *= kComplexHuge;
        im *= kComplexHuge;
        return;
    }
    const double d = divisor.re * divisor.re + divisor.im * divisor.im;
    if (cx_TooSmall(d)) {
        *this = cx_ScaledQuotient(*this, divisor);
        return;
    }
    // Multiplies by the conjugate of the divisor over its squared modulus. For (1, 2) / (3, 4), d
    // = 25 and the result is (11/25, 2/25) = (0.44, 0.08).
    const double inverse = 1.0 / d;
    const double r = (re * divisor.re + im * divisor.im) * inverse;
    im = (im * divisor.re - re * divisor.im) * inverse;
    re = r;
}

double ComplexNumber::Magnitude() const { return cx_Modulus(*this); }

// The sign survives only for real values: (-3, 0) gives -3, while (-3, 4) gives 5.
double ComplexNumber::SignedMagnitude() const { return im == 0.0 ? re : std::sqrt(re * re + im * im); }

// The floor keeps the level of a zero value finite; a magnitude of 10 gives 20 dB.
double ComplexNumber::MagnitudeDb() const { return 20.0 * std::log10(std::fmax(Magnitude(), kComplexTiny)); }

double ComplexNumber::PhaseDegrees() const { return cx_Argument(*this) * cx_DegreesPerRadian; }

void DivideComplex(ComplexNumber& result, const ComplexNumber& a, const ComplexNumber& b) {
    // The quotient is built in a local, so result may be the same object as a or b.
    ComplexNumber q = a;
    q.Divide(b);
    result = q;
}

void DivideRealByComplex(ComplexNumber& result, const ComplexNumber& z, double x) {
    // The components are computed before result is assigned, so result may be z itself; the
    // cotangent, secant and cosecant rely on this.
    if (z.im == 0.0) {
        result = {z.re == 0.0 ? kComplexHuge : x / z.re, 0.0};
        return;
    }
    const double d = z.re * z.re + z.im * z.im;
    if (cx_TooSmall(d)) {
        result = cx_ScaledQuotient({x, 0.0}, z);
        return;
    }
    result = {x * z.re / d, -x * z.im / d};
}

bool ApplyComplexOperator(const ComplexNumber& a, const ComplexNumber& b, ComplexNumber& result, char op) {
    // Works on a copy, so result may alias an operand and stays unchanged when the operator is
    // unknown and false is returned.
    ComplexNumber r = a;
    switch (op) {
    case '+': r.Add(b); break;
    case '-': r.Subtract(b); break;
    case '*': r.Multiply(b); break;
    case '/':
        // Division here is the plain formula: a zero divisor yields an infinity or NaN, not the
        // 1e50 scaling of Divide.
        if (a.im == 0.0 && b.im == 0.0) {
            r = {a.re / b.re, 0.0};
        } else {
            const double d = b.re * b.re + b.im * b.im;
            r = {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
        }
        break;
    default: return false;
    }
    result = r;
    return true;
}

// ---- guarded real functions --------------------------------------------------------

double SafeAtan2(double y, double x) { return (x == 0.0 && y == 0.0) ? 0.0 : std::atan2(y, x); }

double ClampedExp(double x) {
    // Limits the exponent to both sides of the range; a NaN fails both comparisons and passes
    // through.
    if (x > cx_ExpLimit)
        x = cx_ExpLimit;
    else if (x < -cx_ExpLimit)
        x = -cx_ExpLimit;
    return std::exp(x);
}

// The limit on the natural exponent means that powers of ten level off near 1e152 and 1e-152.
double ClampedPow10(double x) { return ClampedExp(x * cx_Ln10); }

double GuardedPow(double base, double exponent) {
    // Zero to the power 0 is 1 and zero to a negative power is the large value; a positive
    // exponent goes on to std::pow and gives 0.
    if (base == 0.0) {
        if (exponent == 0.0) return 1.0;
        if (exponent < 0.0) return kComplexHuge;
    }
    // For exponents of 2 and up the magnitude of the base is held between 1e-100 and 1e100 with
    // its sign kept, so squares and cubes stay finite: (-1e200)^3 gives -1e300. A zero base
    // matches none of the limits and stays zero.
    if (exponent >= 2.0) {
        if (base > 1e100)
            base = 1e100;
        else if (base > 0.0 && base < 1e-100)
            base = 1e-100;
        else if (base < -1e100)
            base = -1e100;
        else if (base < 0.0 && base > -1e-100)
            base = -1e-100;
    }
    return std::pow(base, exponent);
}

double DecadeFloor(double x) {
    // The slight enlargement lets a value just under a decade through rounding count as that
    // decade: 999.9999 becomes about 1000.0009 and gives 1000, while 250 gives 100. The sign is
    // ignored, and zero gives 1e-50.
    const double v = x * 1.000001;
    const double exponent = v == 0.0 ? -50.0 : std::log10(std::fabs(v));
    return GuardedPow(10.0, std::floor(exponent));
}

double Log10Floored(double x) { return std::log10(std::fmax(x, kComplexTiny)); }

double LogFloored(double x, bool natural) {
    // Zero, negative and NaN arguments all end at the floor, since std::fmax returns the operand
    // that is a number.
    const double v = std::fmax(x, kComplexTiny);
    return natural ? std::log(v) : std::log10(v);
}

double SafeReciprocal(double x) {
    const double s = x < 0.0 ? -1.0 : 1.0;
    // Exact zero gives the positive large value whatever its sign bit; other magnitudes beyond the
    // two limits saturate with the sign of x.
    if (x == 0.0) return kComplexHuge;
    const double m = std::fabs(x);
    if (m < kComplexTiny) return s * kComplexHuge;
    if (m > kComplexHuge) return s * kComplexTiny;
    return 1.0 / x;
}

// Halves go away from zero because the cast truncates: 2.5 gives 3 and -2.5 gives -3.
int64_t RoundToNearest(double x) { return cx_SaturatedInt(x >= 0.0 ? x + 0.5 : x - 0.5); }

int64_t CeilToInteger(double x) { return cx_SaturatedInt(std::ceil(x)); }

// Zero counts as positive here, whereas Signum returns 0 for it.
double GetSign(double x) { return x < 0.0 ? -1.0 : 1.0; }

double Signum(double x) { return x < 0.0 ? -1.0 : (x > 0.0 ? 1.0 : 0.0); }

double ArcCoshReal(double& x) {
    // The limited value is written back through the reference, so the caller's variable changes
    // too; any x below 1 then gives 0. For x = 1.25 the root is 0.75 and the result ln 2.
    if (x < 1.0) x = 1.0;
    return std::log(std::fmax(x + std::sqrt(x * x - 1.0), kComplexTiny));
}

// Both maps have a pole (reflection 1, impedance -1) where the denominator is
// exactly zero; the pole maps to the large value (1e50, 0) rather than to the
// opposite edge of the chart.
ComplexNumber ReflectionToImpedance(const ComplexNumber& gamma) {
    // Evaluates (1 + gamma) / (1 - gamma) in real terms: gamma = 0.5 gives d = 0.25 and 0.75 /
    // 0.25 = 3.
    double d = (1.0 - gamma.re) * (1.0 - gamma.re) + gamma.im * gamma.im;
    if (d == 0.0) return {kComplexHuge, 0.0};
    return {(1.0 - gamma.re * gamma.re - gamma.im * gamma.im) / d, 2.0 * gamma.im / d};
}

ComplexNumber ImpedanceToReflection(const ComplexNumber& z) {
    // The inverse map, (z - 1) / (z + 1): z = 3 gives d = 16 and 8 / 16 = 0.5.
    double d = (z.re + 1.0) * (z.re + 1.0) + z.im * z.im;
    if (d == 0.0) return {kComplexHuge, 0.0};
    return {(z.re * z.re - 1.0 + z.im * z.im) / d, 2.0 * z.im / d};
}

// ---- complex elementary functions ----------------------------------------------------

void ComplexExp(ComplexNumber& result, const ComplexNumber& z) {
    const double m = ClampedExp(z.re);
    if (z.im == 0.0) {
        result = {m, 0.0};
        return;
    }
    const double angle = z.im;
    result = {m * std::cos(angle), m * std::sin(angle)};
}

void ComplexLog(ComplexNumber& z) {
    if (z.im == 0.0 && z.re > 0.0) {
        z.re = std::log(z.re);
        return;
    }
    const double m = cx_Modulus(z);
    // A zero modulus has no logarithm, so the real part becomes the negative large value.
    if (m == 0.0) {
        z = {-kComplexHuge, 0.0};
        return;
    }
    z = {std::log(m), std::atan2(z.im, z.re)};
}

void ComplexSqrt(ComplexNumber& result, const ComplexNumber& z) {
    if (z.im == 0.0 && z.re >= 0.0) {
        result = {std::sqrt(z.re), 0.0};
        return;
    }
    // Halving the logarithm halves the angle, which selects the root with a nonnegative real part.
    // The floor covers a modulus whose squares underflowed to 0.
    const ComplexNumber half = {0.5 * std::log(std::fmax(cx_Modulus(z), kComplexTiny)), 0.5 * cx_Argument(z)};
    ComplexExp(result, half);
}

void ComplexPowReal(ComplexNumber& result, const ComplexNumber& z, double x) {
    if (z.im == 0.0) {
        result = {GuardedPow(z.re, x), 0.0};
        return;
    }
    // Uses z^x = exp(x * log z): (0, 2) squared has the exponent (2 ln 2, pi) and gives -4, with a
    // rounding residue in the imaginary part.
    const ComplexNumber scaled = {x * std::log(std::fmax(cx_Modulus(z), kComplexTiny)), x * cx_Argument(z)};
    ComplexExp(result, scaled);
}

void ComplexLogFlushed(ComplexNumber& z) {
    // Unlike ComplexLog, a zero argument gives the logarithm of the floor and not -1e50.
    const double m = std::fmax(cx_Modulus(z), kComplexTiny);
    const double angle = cx_Argument(z);
    z = {cx_Flush(std::log(m)), cx_Flush(angle)};
}

void ComplexSqrtFlushed(ComplexNumber& z) {
    // Flushing happens on the exponent, before the exponential. For (1, 1e-12) the half angle
    // 5e-13 becomes 0, ComplexExp takes its real branch and the root is exactly (1, 0).
    const ComplexNumber half = {cx_Flush(0.5 * std::log(std::fmax(cx_Modulus(z), kComplexTiny))),
                                cx_Flush(0.5 * cx_Argument(z))};
    ComplexExp(z, half);
}

void ComplexSin(ComplexNumber& z) {
    if (z.im == 0.0) {
        // Very large arguments are pinned so that the library's argument
        // reduction never has to work on them.
        z.re = std::sin(z.re > 1e8 ? 1e8 : z.re);
        return;
    }
    // Forms (e^(iz) - e^(-iz)) / 2i; dividing by 2i is multiplying by -i/2, which swaps the parts
    // below.
    ComplexNumber w1, w2;
    ComplexExp(w1, cx_TimesI(z));
    ComplexExp(w2, cx_TimesMinusI(z));
    w1.Subtract(w2);
    z = {0.5 * w1.im, -0.5 * w1.re};  // (w1 - w2) * (0, -1/2)
}

void ComplexCos(ComplexNumber& z) {
    if (z.im == 0.0) {
        z.re = std::cos(z.re);
        return;
    }
    ComplexNumber w1, w2;
    ComplexExp(w1, cx_TimesI(z));
    ComplexExp(w2, cx_TimesMinusI(z));
    w1.Add(w2);
    z = {0.5 * w1.re, 0.5 * w1.im};
}

void ComplexTan(ComplexNumber& z) {
    if (z.im == 0.0) {
        z.re = std::tan(z.re);
        return;
    }
    // Sine and cosine overwrite their argument, so each gets its own copy.
    ComplexNumber s = z, c = z;
    ComplexSin(s);
    ComplexCos(c);
    s.Divide(c);
    z = s;
}

void ComplexCot(ComplexNumber& z) {
    if (z.im == 0.0) {
        // At 0 the tangent is 0 and the cotangent becomes 1e50.
        z.re = SafeReciprocal(std::tan(z.re));
        return;
    }
    ComplexTan(z);
    DivideRealByComplex(z, z, 1.0);
}

void ComplexSec(ComplexNumber& z) {
    if (z.im == 0.0) {
        z.re = SafeReciprocal(std::cos(z.re));
        return;
    }
    ComplexCos(z);
    DivideRealByComplex(z, z, 1.0);
}

void ComplexCsc(ComplexNumber& z) {
    if (z.im == 0.0) {
        // Going through ComplexSin keeps its limit on large real arguments.
        ComplexSin(z);
        z.re = SafeReciprocal(z.re);
        return;
    }
    ComplexSin(z);
    DivideRealByComplex(z, z, 1.0);
}

void ComplexAsin(ComplexNumber& z) {
    // Computes -i * log(iz + sqrt(1 - z^2)). Real arguments beyond 1 work as well: z = 2 gives the
    // root 1.732i, the sum 3.732i and the result (1.571, -1.317).
    ComplexNumber root = {1.0, 0.0};
    ComplexNumber square = z;
    square.Multiply(z);
    root.Subtract(square);
    ComplexSqrtFlushed(root);
    ComplexNumber sum = cx_TimesI(z);
    sum.Add(root);
    ComplexLogFlushed(sum);
    z = cx_TimesMinusI(sum);
}

void ComplexAcos(ComplexNumber& z) {
    // Computes -i * log(z + i * sqrt(1 - z^2)). For z = 0.5 the sum is (0.5, 0.866), whose modulus
    // is 1, so the result is (1.047, 0).
    ComplexNumber root = {1.0, 0.0};
    ComplexNumber square = z;
    square.Multiply(z);
    root.Subtract(square);
    ComplexSqrtFlushed(root);
    ComplexNumber sum = z;
    sum.Add(cx_TimesI(root));
    ComplexLogFlushed(sum);
    const ComplexNumber r = cx_TimesMinusI(sum);
    z = {cx_Flush(r.re), cx_Flush(r.im)};
}

void ComplexArcTangent(ComplexNumber& z, ArcTangentKind which) {
    ComplexNumber q;
    if (which == ArcTangentKind::Atanh) {
        // (1 + z) / (1 - z)
        q = {1.0 + z.re, z.im};
        q.Divide({1.0 - z.re, 0.0 - z.im});
    } else {
        // (z + i) / (i - z)
        q = {z.re, z.im + 1.0};
        q.Divide({0.0 - z.re, 1.0 - z.im});
    }
    // The flushed logarithm absorbs both ends: a zero quotient meets the floor, and a zero
    // denominator has already become a factor of 1e50. So atanh 1 is 0.5 * ln(2e50), about 57.9.
    ComplexLogFlushed(q);
    // Atanh is half the logarithm and atan is i/2 times it. For atan 1 the quotient is -i, its
    // logarithm (0, -pi/2), and the result pi/4.
    if (which == ArcTangentKind::Atanh)
        z = {0.5 * q.re, 0.5 * q.im};
    else
        z = {0.0 - 0.5 * q.im, 0.5 * q.re};
}

void ComplexAtan(ComplexNumber& z) { ComplexArcTangent(z, ArcTangentKind::Atan); }
void ComplexAtanh(ComplexNumber& z) { ComplexArcTangent(z, ArcTangentKind::Atanh); }

void ComplexAcot(ComplexNumber& z) {
    // The reciprocal of 0 is 1e50, whose arctangent comes out as pi/2, so zero needs no case of
    // its own.
    z = cx_Reciprocal(z);
    ComplexAtan(z);
}

void ComplexAsec(ComplexNumber& z) {
    // Uses asec z = acos(1/z); asec 2 becomes acos 0.5, about 1.047.
    z = cx_Reciprocal(z);
    ComplexAcos(z);
}

void ComplexAcsc(ComplexNumber& z) {
    z = cx_Reciprocal(z);
    ComplexAsin(z);
}

void ComplexHyperbolic(ComplexNumber& z, HyperbolicKind which) {
    ComplexNumber w1, w2;
    // For large real parts both exponentials reach their limits, yet the squared divisor in the
    // quotients stays finite, so tanh settles at 1 or -1.
    ComplexExp(w1, z);
    ComplexExp(w2, {0.0 - z.re, 0.0 - z.im});
    const ComplexNumber sinh = {(w1.re - w2.re) / 2.0, (w1.im - w2.im) / 2.0};
    const ComplexNumber cosh = {(w1.re + w2.re) / 2.0, (w1.im + w2.im) / 2.0};
    switch (which) {
    case HyperbolicKind::Sinh: z = sinh; break;
    case HyperbolicKind::Cosh: z = cosh; break;
    // The quotients use the guarded division, so coth 0 is the large value
    // 1e50 and not 0.
    case HyperbolicKind::Tanh: DivideComplex(z, sinh, cosh); break;
    case HyperbolicKind::Coth: DivideComplex(z, cosh, sinh); break;
    }
}

void ComplexSinh(ComplexNumber& z) {
    if (z.im == 0.0) {
        // The real branch avoids subtracting nearly equal exponentials near 0. Its limit of 500
        // keeps the result finite, at about 7e216.
        z.re = std::sinh(std::fmax(-500.0, std::fmin(500.0, z.re)));
        return;
    }
    ComplexHyperbolic(z, HyperbolicKind::Sinh);
}

void ComplexCosh(ComplexNumber& z) {
    if (z.im == 0.0) {
        z.re = std::cosh(std::fmax(-500.0, std::fmin(500.0, z.re)));
        return;
    }
    ComplexHyperbolic(z, HyperbolicKind::Cosh);
}

void ComplexTanh(ComplexNumber& z) {
    if (z.im == 0.0) {
        // No limit is needed, because the real hyperbolic tangent never leaves -1 to 1.
        z.re = std::tanh(z.re);
        return;
    }
    ComplexHyperbolic(z, HyperbolicKind::Tanh);
}

void ComplexCoth(ComplexNumber& z) { ComplexHyperbolic(z, HyperbolicKind::Coth); }

void ComplexSech(ComplexNumber& z) {
    ComplexCosh(z);
    z = cx_Reciprocal(z);
}

void ComplexCsch(ComplexNumber& z) {
    // A zero argument gives sinh 0 = 0, which the guarded reciprocal turns into 1e50.
    ComplexSinh(z);
    z = cx_Reciprocal(z);
}

void ComplexAreaSine(ComplexNumber& z, AreaSineKind which) {
    // The two functions share log(z + sqrt(z^2 + one)) and differ in this sign. For asinh 0.75 the
    // root is 1.25, the sum 2 and the result ln 2.
    const double one = which == AreaSineKind::Asinh ? 1.0 : -1.0;
    ComplexNumber root = z;
    root.Multiply(z);
    root.re += one;
    ComplexSqrtFlushed(root);
    ComplexNumber sum = z;
    if (z.re < 0.0) {
        // z + r cancels when z has a negative real part (asinh of -1e8 would
        // come out as the log floor); since (z + r)(z - r) = z^2 - r^2 = -one,
        // the same number is -one / (z - r), computed without cancellation.
        sum.Subtract(root);
        // With z = -1e8 for asinh, z - r is -2e8, the quotient 5e-9 and its logarithm about
        // -19.11.
        ComplexNumber numerator = {-one, 0.0};
        numerator.Divide(sum);
        sum = numerator;
    } else {
        sum.Add(root);
    }
    ComplexLogFlushed(sum);
    z = {cx_Flush(sum.re), cx_Flush(sum.im)};
}

void ComplexAsinh(ComplexNumber& z) { ComplexAreaSine(z, AreaSineKind::Asinh); }
void ComplexAcosh(ComplexNumber& z) { ComplexAreaSine(z, AreaSineKind::Acosh); }

void ComplexAcoth(ComplexNumber& z) {
    // Uses acoth z = atanh(1/z): acoth 2 becomes atanh 0.5, which is half of ln 3.
    z = cx_Reciprocal(z);
    ComplexAtanh(z);
}

void ComplexAsech(ComplexNumber& z) {
    // A zero argument becomes 1e50, so the result is the finite ln(2e50), about 115.8.
    z = cx_Reciprocal(z);
    ComplexAcosh(z);
}

void ComplexAcsch(ComplexNumber& z) {
    // As with asech, zero gives about 115.8 through the guarded reciprocal.
    z = cx_Reciprocal(z);
    ComplexAsinh(z);
}
