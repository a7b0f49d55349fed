/*
 * Checks conversions among the S, Y, Z, G and H matrices of an n-port against a small RC network
 * whose matrices are known in closed form. npt_Closed computes the expected 2x2 matrix for one
 * type and frequency, npt_Points packs such matrices as converter input, and npt_ExpectMatrix
 * compares a converted result with the closed form of the target type. Matrices are row-major on
 * both sides, in the order 11, 12, 21, 22. Later tests use literal matrices for one-port cases,
 * exact copies, refused input and the inversion of real matrices.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <string>
#include <vector>

#include "expr/nport.h"

namespace {

using expr::NPortMatrix;
using expr::NPortPoint;
using Cx = std::complex<double>;
using Mat2 = std::array<Cx, 4>;

constexpr double npt_Pi = 3.141592653589793;
// R and C put the corner frequency near 159 kHz, inside the tested range. npt_R0 is the reference
// resistance that S is taken against.
constexpr double npt_R = 100.0, npt_C = 10e-9, npt_R0 = 50.0;

// Inverse of a row-major 2x2 matrix: swapped diagonal and negated off-diagonal over the
// determinant. The determinant must not be zero. {2, 1, 1, 1} has determinant 1 and gives {1, -1,
// -1, 2}.
Mat2 npt_Inverse(const Mat2& m) {
    const Cx det = m[0] * m[3] - m[1] * m[2];
    return {m[3] / det, -m[1] / det, -m[2] / det, m[0] / det};
}

// The series R (port 1 to port 2) with a shunt C at port 2, written down
// independently in each type: Z from the T network, Y from the pi network,
// S from Z by the textbook bilinear map, H and G from their port equations.
Mat2 npt_Closed(char type, double f) {
    // f must be above zero, since the capacitor's impedance divides by it. At npt_F0 it is -100j,
    // as large as R.
    const Cx zc = 1.0 / Cx(0.0, 2 * npt_Pi * f * npt_C);
    // Current into port 1 passes R and C, current into port 2 only C, so R appears in Z11 alone.
    const Mat2 z = {npt_R + zc, zc, zc, zc};
    const Mat2 y = {1.0 / npt_R, -1.0 / npt_R, -1.0 / npt_R, 1.0 / npt_R + 1.0 / zc};
    switch (type) {
    case 'Z': return z;
    case 'Y': return y;
    case 'S': {
        // S = (Z - R0)(Z + R0)^-1. R0 touches only the diagonals because both ports have the same
        // reference.
        const Mat2 plus = npt_Inverse({z[0] + npt_R0, z[1], z[2], z[3] + npt_R0});
        const Mat2 minus = {z[0] - npt_R0, z[1], z[2], z[3] - npt_R0};
        return {minus[0] * plus[0] + minus[1] * plus[2], minus[0] * plus[1] + minus[1] * plus[3],
                minus[2] * plus[0] + minus[3] * plus[2], minus[2] * plus[1] + minus[3] * plus[3]};
    }
    // V1 = h11 I1 + h12 V2, I2 = h21 I1 + h22 V2: the series R, a unit
    // voltage ratio, the shunt admittance.
    case 'H': return {npt_R, 1.0, -1.0, 1.0 / zc};
    // G relates the same port quantities as H with the two sides exchanged, so it is the inverse
    // of H. The determinant, 1 + R/zc, is not zero for any f used here.
    case 'G': return npt_Inverse({npt_R, 1.0, -1.0, 1.0 / zc});
    }
    return {};
}

std::vector<NPortPoint> npt_Points(char type, const std::vector<double>& frequencies) {
    std::vector<NPortPoint> points;
    for (double f : frequencies) {
        const Mat2 m = npt_Closed(type, f);
        NPortPoint point{f, {}};
        for (const Cx& c : m) point.matrix.push_back({c.real(), c.imag()});
        points.push_back(point);
    }
    return points;
}

// Relative to the matrix's largest element: zero parts compare absolutely.
void npt_ExpectMatrix(const NPortMatrix& actual, const Mat2& expected, double tolerance, const std::string& what) {
    // The scale has to be known before the first element is compared. H at npt_F0 has 100 as its
    // largest element, so a tolerance of 1e-12 lets each part differ by 1e-10.
    double scale = 0.0;
    for (const Cx& c : expected) scale = std::max(scale, std::abs(c));
    // Fatal because the loop would read past a shorter matrix. It leaves this helper only; the
    // calling test goes on.
    ASSERT_EQ(actual.size(), 4u) << what;
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(actual[i].re, expected[i].real(), tolerance * scale) << what << " element " << i;
        EXPECT_NEAR(actual[i].im, expected[i].imag(), tolerance * scale) << what << " element " << i;
    }
}

const double npt_F0 = 1.0 / (2 * npt_Pi * npt_R * npt_C);  // 159154.94 Hz

// Runs all 25 ordered pairs, equal types included. The input is the closed form of one type and
// the expectation that of the other, so the converter is not measured against its own output.
TEST(NPortConversions, EveryTypeToEveryTypeMatchesTheClosedForms) {
    const char kTypes[] = "SYZGH";
    const std::vector<double> frequencies = {1e3, npt_F0, 1e6, 1e7};
    for (char from : std::string(kTypes))
        for (char to : std::string(kTypes)) {
            std::vector<NPortPoint> result;
            double failed = -1.0;
            ASSERT_EQ(expr::ConvertNPortParameters(to, from, 2, npt_R0, npt_Points(from, frequencies), result, &failed),
                      0)
                << from << " to " << to;
            ASSERT_EQ(result.size(), frequencies.size());
            for (size_t p = 0; p < frequencies.size(); ++p) {
                EXPECT_EQ(result[p].frequency, frequencies[p]);
                // At 1 kHz I - S is nearly singular (the capacitor all but
                // open): its inverse magnifies the last bit of S some 300 times.
                const double tolerance = frequencies[p] == npt_F0 || frequencies[p] == 1e6 ? 1e-12 : 1e-10;
                npt_ExpectMatrix(result[p].matrix, npt_Closed(to, frequencies[p]), tolerance,
                                 std::string(1, from) + " to " + to + " at " + std::to_string(frequencies[p]));
            }
        }
}

TEST(NPortConversions, KnownFiguresOfTheRcNetwork) {
    std::vector<NPortPoint> s;
    ASSERT_EQ(expr::ConvertNPortParameters('S', 'Y', 2, 50.0, npt_Points('Y', {npt_F0, 1e6}), s), 0);
    // At the corner: S11 = (35 - 4j)/73, S21 = (32 - 12j)/73, S22 = (23 - 36j)/73.
    const struct {
        // element is the row-major index: 0 is S11, 1 is S12, 2 is S21, 3 is S22. With Z21 = -100j
        // and det(Z + R0) = 7500 - 20000j, S21 = 2 R0 Z21 / det = -10000j / (7500 - 20000j) = (32
        // - 12j)/73.
        size_t point, element;
        double re, im;
    } cases[] = {
        {0, 0, 35.0 / 73, -4.0 / 73},
        {0, 2, 32.0 / 73, -12.0 / 73},
        {0, 1, 32.0 / 73, -12.0 / 73},
        {0, 3, 23.0 / 73, -36.0 / 73},
        {1, 0, 0.358772208073263, -0.0599389364989167},
        {1, 2, 0.0763166242197906, -0.17981680949675},
        {1, 3, -0.771050127340628, -0.539450428490251},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(s[c.point].matrix[c.element].re, c.re, 1e-12) << c.point << "/" << c.element;
        EXPECT_NEAR(s[c.point].matrix[c.element].im, c.im, 1e-12) << c.point << "/" << c.element;
    }
    std::vector<NPortPoint> z;
    // Takes the computed S back to Z. At 1 MHz Z11 is R plus the capacitor's -15.915j; the
    // tolerance is wider because the errors of two conversions add up.
    ASSERT_EQ(expr::ConvertNPortParameters('Z', 'S', 2, 50.0, s, z), 0);
    EXPECT_NEAR(z[1].matrix[0].re, 100.0, 1e-10);
    EXPECT_NEAR(z[1].matrix[0].im, -15.915494309189533, 1e-10);
}

// A one-port matrix is a single number: S = (Z - R0)/(Z + R0), so 100 ohms against 50 gives 50/150
// = 1/3. With one port, H equals Z and G is its inverse, 1/100.
TEST(NPortConversions, OnePortAndTwoPortCases) {
    const struct {
        char from, to;
        int n;
        std::vector<ComplexNumber> in, out;
    } cases[] = {
        {'S', 'Y', 1, {{0, 0}}, {{0.02, 0}}},
        {'S', 'Z', 1, {{0, 0}}, {{50, 0}}},
        {'Y', 'S', 1, {{0.02, 0}}, {{0, 0}}},
        {'Z', 'S', 1, {{100, 0}}, {{1.0 / 3, 0}}},
        {'Z', 'H', 1, {{100, 0}}, {{100, 0}}},
        {'Z', 'G', 1, {{100, 0}}, {{0.01, 0}}},
        {'Y',
         'Z',
         2,
         {{0.02, 0}, {-0.01, 0}, {-0.01, 0}, {0.02, 0}},
         {{200.0 / 3, 0}, {100.0 / 3, 0}, {100.0 / 3, 0}, {200.0 / 3, 0}}},
    };
    for (const auto& c : cases) {
        std::vector<NPortPoint> result;
        ASSERT_EQ(expr::ConvertNPortParameters(c.to, c.from, c.n, 50.0, {NPortPoint{7e6, c.in}}, result), 0);
        ASSERT_EQ(result[0].matrix.size(), c.out.size());
        EXPECT_EQ(result[0].frequency, 7e6);
        for (size_t i = 0; i < c.out.size(); ++i) {
            // Absolute up to 1, relative above it: 200/3 may be off by about 6.7e-11.
            EXPECT_NEAR(result[0].matrix[i].re, c.out[i].re, 1e-12 * std::max(1.0, std::fabs(c.out[i].re)))
                << c.from << " to " << c.to << " " << i;
            EXPECT_NEAR(result[0].matrix[i].im, c.out[i].im, 1e-12) << c.from << " to " << c.to << " " << i;
        }
    }
}

TEST(NPortConversions, OwnTypeCopiesBitForBitAndHybridSwapIsItsOwnInverse) {
    const std::vector<ComplexNumber> odd = {{-0.0, 1e-310}, {3.0000000000000004, -7.1}, {1e300, -2.5e-17}, {0.1, 0.2}};
    for (char type : std::string("SYZGH")) {
        std::vector<NPortPoint> result;
        ASSERT_EQ(expr::ConvertNPortParameters(type, type, 2, 0.0, {NPortPoint{1.5, odd}}, result), 0);
        // Bytes are compared because -0.0 == 0.0 would hide a lost sign.
        EXPECT_EQ(std::memcmp(result[0].matrix.data(), odd.data(), sizeof(ComplexNumber) * 4), 0) << type;
    }
    const NPortMatrix y = npt_Points('Y', {1e6})[0].matrix;
    NPortMatrix h, back;
    // Exchanging voltage and current at port 1 turns Y into H; the same exchange again restores Y.
    ASSERT_EQ(expr::SwapHybrid(y, 2, h), 0);
    ASSERT_EQ(expr::SwapHybrid(h, 2, back), 0);
    npt_ExpectMatrix(back, npt_Closed('Y', 1e6), 1e-14, "Y through H and back");
}

TEST(NPortConversions, SingularMatricesAndTooManyHybridPortsAreRefused) {
    // A short (S = -1) has no Y; a Z of two equal rows has no inverse.
    std::vector<NPortPoint> result;
    double failed = 0.0;
    // The first point, S = 1, converts to Y = 0. The second needs 1/(1 + S) with S = -1, so failed
    // must hold its frequency, 2e3.
    EXPECT_EQ(expr::ConvertNPortParameters('Y', 'S', 1, 50.0, {NPortPoint{1e3, {{1, 0}}}, NPortPoint{2e3, {{-1, 0}}}},
                                           result, &failed),
              expr::kNPortMsgSingular);
    EXPECT_EQ(failed, 2e3);
    EXPECT_EQ(expr::ConvertNPortParameters('Y', 'Z', 2, 50.0, {NPortPoint{5.0, {{1, 1}, {1, 1}, {1, 1}, {1, 1}}}},
                                           result, &failed),
              expr::kNPortMsgSingular);
    EXPECT_EQ(failed, 5.0);
    // Comparisons with NaN are false, so a test for a too small pivot could let it pass; it has to
    // be refused as singular too.
    const double nan = std::nan("");
    EXPECT_EQ(expr::ConvertNPortParameters('Y', 'Z', 1, 50.0, {NPortPoint{5.0, {{nan, 0}}}}, result),
              expr::kNPortMsgSingular);
    NPortMatrix three(9, ComplexNumber{1, 0}), out;
    EXPECT_EQ(expr::SwapHybrid(three, 3, out), expr::kNPortMsgHybridPorts);
    EXPECT_EQ(expr::ConvertNPortParameters('H', 'S', 3, 50.0, {NPortPoint{1.0, three}}, result),
              expr::kNPortMsgHybridPorts);
}

TEST(NPortConversions, RealInversionPivotsPastZeroDiagonals) {
    // Zeros on the diagonal need row and column exchanges; the product with
    // the original must be the identity.
    const std::vector<double> a = {0, 2, 0, 1, 0, 0, 3, 0, 1, 0, 0, 0, 0, 4, 0, 5};
    std::vector<double> inverse;
    // The diagonal is 0, 0, 0, 5, yet the matrix is regular: rows 0 and 3 leave 2*5 - 1*4 = 6 in
    // columns 1 and 3.
    ASSERT_EQ(expr::InvertRealMatrix(a, 4, inverse), 0);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += a[static_cast<size_t>(i * 4 + k)] * inverse[static_cast<size_t>(k * 4 + j)];
            EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-15) << i << "," << j;
        }
    EXPECT_EQ(expr::InvertRealMatrix(std::vector<double>(4, 0.0), 2, inverse), expr::kNPortMsgSingular);
}

}  // namespace
