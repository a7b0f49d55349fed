// A value carried with its derivatives with respect to a few independent
// variables (forward-mode differentiation). Device equations written once
// over this type give their currents and charges together with exact
// conductances and capacitances, so the two can never disagree.
#pragma once

#include <array>
#include <cmath>

// Carries a value and its N partial derivatives through ordinary arithmetic. Inputs are seeded by
// Variable with a derivative of one in their own slot, constants have zeros throughout, and each
// operator applies the sum, product or quotient rule beside the value. The one-argument functions
// mostly pass their value and slope to Chain, which applies the chain rule. Comparisons look at
// the value alone, so a branch is chosen by value and the result has the derivatives of the branch
// taken.
template <int N>
struct Dual {
    std::array<double, N> d{};
    double v = 0;

    Dual() = default;
    // Implicit, so a plain double can stand where a Dual is expected. Template deduction ignores
    // such conversions, which is why the operators below have their own overloads for double.
    Dual(double value) : v(value) {}  // a constant
    // The independent variable `index` at `value`.
    static Dual Variable(double value, int index) {
        Dual x(value);
        // The index must lie in 0 to N - 1; it is not checked.
        x.d[static_cast<size_t>(index)] = 1.0;
        return x;
    }
    double operator[](int index) const { return d[static_cast<size_t>(index)]; }

    Dual& operator+=(const Dual& b) {
        v += b.v;
        for (int i = 0; i < N; ++i) d[i] += b.d[i];
        return *this;
    }
    Dual& operator-=(const Dual& b) {
        v -= b.v;
        for (int i = 0; i < N; ++i) d[i] -= b.d[i];
        return *this;
    }
    Dual& operator*=(const Dual& b) {
        // The derivatives come first because they need the old v. (2, slope 1) times (3, slope 4)
        // gives slope 1 * 3 + 2 * 4 = 11, then v = 6.
        for (int i = 0; i < N; ++i) d[i] = d[i] * b.v + v * b.d[i];
        v *= b.v;
        return *this;
    }
    Dual& operator/=(const Dual& b) {
        const double inv = 1.0 / b.v;
        // Here the value comes first, since the slopes use the finished quotient. (6, slope 1)
        // over (3, slope 2) gives v = 2 and slope (1 - 2 * 2) / 3 = -1.
        v *= inv;
        for (int i = 0; i < N; ++i) d[i] = (d[i] - v * b.d[i]) * inv;
        return *this;
    }
    Dual operator-() const {
        Dual r;
        for (int i = 0; i < N; ++i) r.d[i] = -d[i];
        r.v = -v;
        return r;
    }
    // Applies f at v with derivative df.
    Dual Chain(double value, double df) const {
        Dual r;
        for (int i = 0; i < N; ++i) r.d[i] = df * d[i];
        r.v = value;
        return r;
    }
};

// The binary operators form their result apart from both operands (the same
// operations as the compound ones, in the same order): a copy of an operand
// to update in place costs more than the arithmetic.
template <int N>
Dual<N> operator+(const Dual<N>& a, const Dual<N>& b) {
    Dual<N> r;
    for (int i = 0; i < N; ++i) r.d[i] = a.d[i] + b.d[i];
    r.v = a.v + b.v;
    return r;
}
template <int N>
Dual<N> operator-(const Dual<N>& a, const Dual<N>& b) {
    Dual<N> r;
    for (int i = 0; i < N; ++i) r.d[i] = a.d[i] - b.d[i];
    r.v = a.v - b.v;
    return r;
}
template <int N>
Dual<N> operator*(const Dual<N>& a, const Dual<N>& b) {
    Dual<N> r;
    for (int i = 0; i < N; ++i) r.d[i] = a.d[i] * b.v + a.v * b.d[i];
    r.v = a.v * b.v;
    return r;
}
template <int N>
Dual<N> operator/(const Dual<N>& a, const Dual<N>& b) {
    const double inv = 1.0 / b.v;
    Dual<N> r;
    r.v = a.v * inv;
    for (int i = 0; i < N; ++i) r.d[i] = (a.d[i] - r.v * b.d[i]) * inv;
    return r;
}
template <int N>
Dual<N> operator+(const Dual<N>& a, double b) {
    Dual<N> r;
    r.d = a.d;
    r.v = a.v + b;
    return r;
}
template <int N>
Dual<N> operator+(double a, const Dual<N>& b) {
    Dual<N> r;
    r.d = b.d;
    r.v = b.v + a;
    return r;
}
template <int N>
Dual<N> operator-(const Dual<N>& a, double b) {
    Dual<N> r;
    r.d = a.d;
    r.v = a.v - b;
    return r;
}
template <int N>
Dual<N> operator-(double a, const Dual<N>& b) {
    Dual<N> r;
    for (int i = 0; i < N; ++i) r.d[i] = -b.d[i];
    r.v = -b.v + a;
    return r;
}
template <int N>
Dual<N> operator*(const Dual<N>& a, double b) {
    Dual<N> r;
    for (int i = 0; i < N; ++i) r.d[i] = a.d[i] * b;
    r.v = a.v * b;
    return r;
}
template <int N>
Dual<N> operator*(double a, const Dual<N>& b) {
    return b * a;
}
template <int N>
Dual<N> operator/(const Dual<N>& a, double b) {
    // One division for the reciprocal, then multiplications, instead of N + 1 divisions.
    return a * (1.0 / b);
}
template <int N>
Dual<N> operator/(double a, const Dual<N>& b) {
    const double r = a / b.v;
    // The slope of a / b by b is -a / b^2, which is -r / b. For 6 / 3 that is -2 / 3.
    return b.Chain(r, -r / b.v);
}
template <int N>
bool operator<(const Dual<N>& a, double b) {
    return a.v < b;
}
template <int N>
bool operator>(const Dual<N>& a, double b) {
    return a.v > b;
}
template <int N>
bool operator<=(const Dual<N>& a, double b) {
    return a.v <= b;
}
template <int N>
bool operator>=(const Dual<N>& a, double b) {
    return a.v >= b;
}
template <int N>
bool operator<(const Dual<N>& a, const Dual<N>& b) {
    return a.v < b.v;
}
template <int N>
bool operator>(const Dual<N>& a, const Dual<N>& b) {
    return a.v > b.v;
}
template <int N>
bool operator<=(const Dual<N>& a, const Dual<N>& b) {
    return a.v <= b.v;
}
template <int N>
bool operator>=(const Dual<N>& a, const Dual<N>& b) {
    return a.v >= b.v;
}

template <int N>
Dual<N> sqrt(const Dual<N>& a) {
    const double r = std::sqrt(a.v);
    // The true slope at zero is infinite; zero is given instead, so that no infinity enters the
    // derivatives.
    return a.Chain(r, r > 0 ? 0.5 / r : 0.0);
}
template <int N>
Dual<N> exp(const Dual<N>& a) {
    const double r = std::exp(a.v);
    return a.Chain(r, r);
}
template <int N>
Dual<N> log(const Dual<N>& a) {
    // The argument must be positive, as zero is not guarded here; callers put a floor under it
    // where needed.
    return a.Chain(std::log(a.v), 1.0 / a.v);
}
template <int N>
Dual<N> pow(const Dual<N>& a, double p) {
    const double r = std::pow(a.v, p);
    // p * r / a equals p * a^(p - 1) without a second pow: 2^3 gives 8 and slope 3 * 8 / 2 = 12.
    // At zero the division is skipped and the slope set to 0.
    return a.Chain(r, a.v != 0 ? p * r / a.v : 0.0);
}
template <int N>
Dual<N> fabs(const Dual<N>& a) {
    // At exactly zero the operand is returned unchanged, which gives the slope of the positive
    // side.
    return a.v < 0 ? -a : a;
}
template <int N>
Dual<N> atan(const Dual<N>& a) {
    return a.Chain(std::atan(a.v), 1.0 / (1.0 + a.v * a.v));
}
