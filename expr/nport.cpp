/*
 * Converts sets of complex network matrices between the types S, Y, Z, G and H, one frequency
 * point at a time. ConvertNPortParameters checks the type letters and hands each point to a
 * dispatcher, which applies a direct formula or goes through Y between S and a hybrid type. The
 * formulas rest on small in-place helpers, the hybrid swap and one inversion that expands a
 * complex matrix into a real one of twice the size. Failures travel up as message numbers, 0
 * meaning success, and a conversion stops at the first failing point.
 */
#include "expr/nport.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/messages.h"

namespace expr {

namespace {

// clang-format off
const MessageRow kNPortMessageRows[] = {
    {kNPortMsgSingular, "%EThe network parameters at %s Hz have no inverse (singular matrix)."},
    {kNPortMsgHybridPorts, "%EParameter type can't be G or H while number of ports is greater then 2."},
};
// clang-format on

size_t np_Size(int n) { return static_cast<size_t>(n) * static_cast<size_t>(n); }

// S to Y: (I - S)(I + S)^-1 / R.
int np_SToY(const NPortMatrix& s, int n, double reference, NPortMatrix& y) {
    // The helpers work in place, so I + S and I - S each need their own copy. For one port with S
    // = 0.5 and R = 50 the result is 0.5 / 1.5 / 50 = 1/150.
    NPortMatrix plus = s, minus = s, inverse;
    AddIdentity(plus, n);
    IdentityMinus(minus, n);
    if (int rc = InvertComplexMatrix(plus, n, inverse)) return rc;
    MultiplyComplexMatrices(minus, inverse, y, n);
    DivideByReference(y, reference);
    return 0;
}

// S to Z: (I + S)(I - S)^-1 R.
int np_SToZ(const NPortMatrix& s, int n, double reference, NPortMatrix& z) {
    NPortMatrix plus = s, minus = s, inverse;
    AddIdentity(plus, n);
    IdentityMinus(minus, n);
    // One port with S = 1 (an open circuit) makes I - S zero: it has no Z, and the singular result
    // goes back with z untouched.
    if (int rc = InvertComplexMatrix(minus, n, inverse)) return rc;
    MultiplyComplexMatrices(plus, inverse, z, n);
    MultiplyByReference(z, reference);
    return 0;
}

// Y to S: with y = R Y, (I + y)^-1 (I - y).
int np_YToS(const NPortMatrix& yIn, int n, double reference, NPortMatrix& s) {
    NPortMatrix plus = yIn, inverse;
    MultiplyByReference(plus, reference);
    // Copied after the scaling, so both factors hold the normalised y. One port with Y = 1/150 and
    // R = 50 has y = 1/3 and S = (2/3) / (4/3) = 0.5.
    NPortMatrix minus = plus;
    AddIdentity(plus, n);
    IdentityMinus(minus, n);
    if (int rc = InvertComplexMatrix(plus, n, inverse)) return rc;
    MultiplyComplexMatrices(inverse, minus, s, n);
    return 0;
}

// Z to S: with z = Z / R, (I + z)^-1 (z - I).
int np_ZToS(const NPortMatrix& zIn, int n, double reference, NPortMatrix& s) {
    NPortMatrix plus = zIn, inverse;
    DivideByReference(plus, reference);
    NPortMatrix minus = plus;
    AddIdentity(plus, n);
    SubtractIdentity(minus, n);
    if (int rc = InvertComplexMatrix(plus, n, inverse)) return rc;
    // The inverse could stand on either side, since both factors are built from the same z and
    // commute. One port with Z = 150 and R = 50 has z = 3 and S = 2 / 4 = 0.5.
    MultiplyComplexMatrices(inverse, minus, s, n);
    return 0;
}

// Serves Y to G, Z to H, G to Y and H to Z. The swap yields H, G, Z or Y respectively, and the
// inversion finishes the job because G and H, like Y and Z, are each other's inverse.
int np_SwapThenInvert(const NPortMatrix& a, int n, NPortMatrix& out) {
    NPortMatrix swapped;
    if (int rc = SwapHybrid(a, n, swapped)) return rc;
    return InvertComplexMatrix(swapped, n, out);
}

// One point's matrix from the source type to the target type.
int np_Convert(char target, char source, int n, double reference, const NPortMatrix& a, NPortMatrix& out) {
    // Equal types are just copied, so a G or H set of more than two ports passes here without the
    // port-count error.
    if (target == source) {
        out = a;
        return 0;
    }
    // Holds the Y matrix on the two-step paths between S and G or H.
    NPortMatrix step;
    switch (source) {
    case 'S':
        switch (target) {
        case 'Y': return np_SToY(a, n, reference, out);
        case 'Z': return np_SToZ(a, n, reference, out);
        case 'G':
            if (int rc = np_SToY(a, n, reference, step)) return rc;
            return np_SwapThenInvert(step, n, out);
        case 'H':
            if (int rc = np_SToY(a, n, reference, step)) return rc;
            return SwapHybrid(step, n, out);
        }
        break;
    case 'Y':
        switch (target) {
        case 'S': return np_YToS(a, n, reference, out);
        case 'Z': return InvertComplexMatrix(a, n, out);
        case 'G': return np_SwapThenInvert(a, n, out);
        case 'H': return SwapHybrid(a, n, out);
        }
        break;
    case 'Z':
        switch (target) {
        case 'Y': return InvertComplexMatrix(a, n, out);
        case 'S': return np_ZToS(a, n, reference, out);
        case 'G': return SwapHybrid(a, n, out);
        case 'H': return np_SwapThenInvert(a, n, out);
        }
        break;
    case 'G':
        switch (target) {
        case 'Y': return np_SwapThenInvert(a, n, out);
        case 'S':
            if (int rc = np_SwapThenInvert(a, n, step)) return rc;
            return np_YToS(step, n, reference, out);
        case 'Z': return SwapHybrid(a, n, out);
        case 'H': return InvertComplexMatrix(a, n, out);
        }
        break;
    case 'H':
        switch (target) {
        case 'Y': return SwapHybrid(a, n, out);
        case 'S':
            if (int rc = SwapHybrid(a, n, step)) return rc;
            return np_YToS(step, n, reference, out);
        case 'Z': return np_SwapThenInvert(a, n, out);
        case 'G': return InvertComplexMatrix(a, n, out);
        }
        break;
    }
    // Reached only with a letter outside the five types, which ConvertNPortParameters filters out
    // beforehand; out is then left as it came.
    return 0;
}

}  // namespace

void AllocatePointMatrix(NPortPoint& point, int n) {
    if (point.matrix.size() != np_Size(n)) point.matrix.assign(np_Size(n), ComplexNumber{0.0, 0.0});
}

void AddIdentity(NPortMatrix& x, int n) {
    // Diagonal entries lie n + 1 apart in row-major order: 0, 4 and 8 for n = 3.
    for (int i = 0; i < n; ++i) x[static_cast<size_t>(i) * static_cast<size_t>(n + 1)].re += 1.0;
}

void IdentityMinus(NPortMatrix& x, int n) {
    for (ComplexNumber& c : x) {
        c.re = -c.re;
        c.im = -c.im;
    }
    AddIdentity(x, n);
}

void SubtractIdentity(NPortMatrix& x, int n) {
    for (int i = 0; i < n; ++i) x[static_cast<size_t>(i) * static_cast<size_t>(n + 1)].re -= 1.0;
}

void DivideByReference(NPortMatrix& x, double reference) {
    for (ComplexNumber& c : x) c.DivideByReal(reference);
}

void MultiplyByReference(NPortMatrix& x, double reference) {
    for (ComplexNumber& c : x) c.Scale(reference);
}

void MultiplyComplexMatrices(const NPortMatrix& a, const NPortMatrix& b, NPortMatrix& c, int n) {
    const size_t un = static_cast<size_t>(n);
    // c is cleared before a and b are read, so passing one of them as c would multiply zeros.
    c.assign(np_Size(n), ComplexNumber{0.0, 0.0});
    for (size_t i = 0; i < un; ++i)
        for (size_t j = 0; j < un; ++j) {
            ComplexNumber sum{0.0, 0.0};
            for (size_t k = 0; k < un; ++k) {
                ComplexNumber product{0.0, 0.0};
                ApplyComplexOperator(a[i * un + k], b[k * un + j], product, '*');
                ApplyComplexOperator(sum, product, sum, '+');
            }
            c[i * un + j] = sum;
        }
}

// The inverse grows in the same storage as the matrix. Each step takes the largest entry among the
// unused rows and columns, moves it to the diagonal by a row swap and clears the rest of its
// column. After a singular result, out may hold a half-reduced matrix and must not be used.
int InvertRealMatrix(const std::vector<double>& in, int m, std::vector<double>& out) {
    const size_t um = static_cast<size_t>(m);
    out = in;
    std::vector<char> used(um, 0);
    std::vector<size_t> pivotRows(um), pivotCols(um);
    double norm = 0.0;
    for (double v : in) norm = std::max(norm, std::fabs(v));
    auto at = [&](size_t r, size_t c) -> double& { return out[r * um + c]; };
    for (size_t step = 0; step < um; ++step) {
        double largest = -1.0;
        size_t row = um, col = um;
        for (size_t r = 0; r < um; ++r) {
            if (used[r]) continue;
            for (size_t c = 0; c < um; ++c)
                if (!used[c] && std::fabs(at(r, c)) > largest) {
                    largest = std::fabs(at(r, c));
                    row = r;
                    col = c;
                }
        }
        // No candidate (NaN everywhere), or nothing left to divide by: the
        // matrix has no inverse, and dividing would spread infinities.
        if (row == um || !(largest > 0.0) || largest < 1e-300 * norm || !std::isfinite(largest))
            return kNPortMsgSingular;
        // One flag serves both row and column, because the swap below puts the pivot at (col,
        // col).
        used[col] = 1;
        if (row != col)
            for (size_t c = 0; c < um; ++c) std::swap(at(row, c), at(col, c));
        pivotRows[step] = row;
        pivotCols[step] = col;
        const double inverse = 1.0 / at(col, col);
        // The 1 is the identity's entry, which the scaling turns into the pivot's reciprocal: a 1
        // x 1 matrix holding 4 becomes 1 * 0.25 = 0.25.
        at(col, col) = 1.0;
        for (size_t c = 0; c < um; ++c) at(col, c) *= inverse;
        for (size_t r = 0; r < um; ++r) {
            if (r == col) continue;
            const double factor = at(r, col);
            // The factor is saved first, because its cell now takes the identity's 0 and receives
            // its share of the inverse in the loop below.
            at(r, col) = 0.0;
            if (factor == 0.0) continue;
            for (size_t c = 0; c < um; ++c) at(r, c) -= factor * at(col, c);
        }
    }
    // Row swaps of the matrix come back as column swaps of the inverse, undone last to first. For
    // rows (0, 2) and (1, 0) the reduction leaves (1, 0) and (0, 0.5), and swapping the columns
    // gives the inverse (0, 1) and (0.5, 0).
    for (size_t step = um; step-- > 0;)
        if (pivotRows[step] != pivotCols[step])
            for (size_t r = 0; r < um; ++r) std::swap(at(r, pivotRows[step]), at(r, pivotCols[step]));
    return 0;
}

int InvertComplexMatrix(const NPortMatrix& a, int n, NPortMatrix& out) {
    const size_t un = static_cast<size_t>(n), m = 2 * un;
    std::vector<double> real(m * m, 0.0), inverse;
    // Each element x + jy becomes the 2 x 2 block (x, -y) over (y, x), which multiplies and
    // inverts just as the complex number does.
    for (size_t i = 0; i < un; ++i)
        for (size_t j = 0; j < un; ++j) {
            const ComplexNumber& x = a[i * un + j];
            real[(2 * i) * m + 2 * j] = x.re;
            real[(2 * i) * m + 2 * j + 1] = -x.im;
            real[(2 * i + 1) * m + 2 * j] = x.im;
            real[(2 * i + 1) * m + 2 * j + 1] = x.re;
        }
    if (int rc = InvertRealMatrix(real, static_cast<int>(m), inverse)) return rc;
    out.assign(np_Size(n), ComplexNumber{0.0, 0.0});
    // The inverse keeps the block pattern, so the first column of a block gives both parts. For
    // the single element j, the block (0, -1) over (1, 0) inverts to (0, 1) over (-1, 0), read as
    // -j.
    for (size_t i = 0; i < un; ++i)
        for (size_t j = 0; j < un; ++j)
            out[i * un + j] = {inverse[(2 * i) * m + 2 * j], inverse[(2 * i + 1) * m + 2 * j]};
    return 0;
}

int SwapHybrid(const NPortMatrix& a, int n, NPortMatrix& out) {
    // With one port the swap is a plain reciprocal. Here out is cleared before a is read, so the
    // two must be different matrices.
    if (n == 1) {
        out.assign(1, ComplexNumber{0.0, 0.0});
        DivideRealByComplex(out[0], a[0], 1.0);
        return 0;
    }
    if (n != 2) return kNPortMsgHybridPorts;
    const ComplexNumber a11 = a[0], a12 = a[1], a21 = a[2], a22 = a[3];
    // Multiply and Subtract change their object, hence the copies; det ends as a11*a22 - a12*a21.
    // Rows (2, 1) and (4, 3) give det = 2 and the result (0.5, -0.5) and (2, 1).
    ComplexNumber det = a11, cross = a12;
    det.Multiply(a22);
    cross.Multiply(a21);
    det.Subtract(cross);
    ComplexNumber minusA12 = {-a12.re, -a12.im};
    out.assign(4, ComplexNumber{0.0, 0.0});
    DivideComplex(out[0], ComplexNumber{1.0, 0.0}, a11);
    DivideComplex(out[1], minusA12, a11);
    DivideComplex(out[2], a21, a11);
    DivideComplex(out[3], det, a11);
    return 0;
}

int InvertNPort(const NPortPoint& source, int n, NPortPoint& result) {
    result.frequency = source.frequency;
    return InvertComplexMatrix(source.matrix, n, result.matrix);
}

void CopyNPortPoint(const NPortPoint& source, NPortPoint& result) {
    result.frequency = source.frequency;
    result.matrix = source.matrix;
}

int ConvertNPortParameters(char targetType, char sourceType, int n, double reference,
                           const std::vector<NPortPoint>& source, std::vector<NPortPoint>& result,
                           double* failedFrequency) {
    // The search ends at kTypes + 5, so the terminating zero is not accepted as a type letter.
    static const char kTypes[] = "SYZGH";
    const bool known = std::find(kTypes, kTypes + 5, targetType) != kTypes + 5 &&
                       std::find(kTypes, kTypes + 5, sourceType) != kTypes + 5;
    if (!known) return 0;
    result.resize(source.size());
    for (size_t p = 0; p < source.size(); ++p) {
        AllocatePointMatrix(result[p], n);
        result[p].frequency = source[p].frequency;
        // Converting into a local matrix lets source and result be the same vector, and a failing
        // point keeps the matrix it had. Points before it stay converted; those after it are not
        // reached.
        NPortMatrix converted;
        if (int rc = np_Convert(targetType, sourceType, n, reference, source[p].matrix, converted)) {
            if (failedFrequency) *failedFrequency = source[p].frequency;
            return rc;
        }
        result[p].matrix = std::move(converted);
    }
    return 0;
}

void RegisterNPortMessages() {
    RegisterMessages(kNPortMessageRows, static_cast<int>(sizeof(kNPortMessageRows) / sizeof(kNPortMessageRows[0])));
}

}  // namespace expr
