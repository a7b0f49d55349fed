// Network parameters of an N-port at a list of frequencies, and their
// conversion between the five parameter types: S (scattering, against a real
// reference resistance), Y (admittance), Z (impedance), H (hybrid) and G
// (inverse hybrid). Touchstone files carry such sets; the N-port part turns
// them into Y parameters, the translation dialog into any type.
#pragma once

#include <vector>

#include "expr/complex.h"

namespace expr {

// A matrix at one frequency: n x n, row-major (element (i, j), counted from
// 0, is entry i*n + j). Empty until first used.
using NPortMatrix = std::vector<ComplexNumber>;

struct NPortPoint {
    double frequency = 0.0;  // Hz
    NPortMatrix matrix;
};

// Results beside 0: a matrix without inverse at some point (the frequency is
// handed back), and a hybrid type asked of more than two ports.
constexpr int kNPortMsgSingular = 14460;
constexpr int kNPortMsgHybridPorts = 14461;

// The point's n x n matrix, zero-filled, unless it has one of that size.
void AllocatePointMatrix(NPortPoint& point, int n);

// ---- matrix operations on n x n complex matrices -----------------------------------

void AddIdentity(NPortMatrix& x, int n);       // x := I + x
void IdentityMinus(NPortMatrix& x, int n);     // x := I - x
void SubtractIdentity(NPortMatrix& x, int n);  // x := x - I
void DivideByReference(NPortMatrix& x, double reference);
void MultiplyByReference(NPortMatrix& x, double reference);
// c := a x b (c must not be a or b).
void MultiplyComplexMatrices(const NPortMatrix& a, const NPortMatrix& b, NPortMatrix& c, int n);
// Gauss-Jordan elimination with full pivoting of an m x m real matrix
// (row-major) into `out`: 0, or kNPortMsgSingular when the largest remaining
// pivot is 0 or negligible against the matrix (never divided by).
int InvertRealMatrix(const std::vector<double>& in, int m, std::vector<double>& out);
// a^-1 through the real 2n x 2n form of a: 0 or kNPortMsgSingular.
int InvertComplexMatrix(const NPortMatrix& a, int n, NPortMatrix& out);
// Y <-> H and Z <-> G (the one formula is its own inverse), for n = 1 and 2;
// kNPortMsgHybridPorts for more ports.
int SwapHybrid(const NPortMatrix& a, int n, NPortMatrix& out);
// The point's frequency and inverted matrix: 0 or kNPortMsgSingular.
int InvertNPort(const NPortPoint& source, int n, NPortPoint& result);
// Frequency and all elements, unchanged.
void CopyNPortPoint(const NPortPoint& source, NPortPoint& result);

// Converts every point of a set of type `sourceType` ("SYZGH") to
// `targetType`, point by point; result is resized to the source's points and
// every result point keeps its source's frequency. 0, kNPortMsgSingular (with
// *failedFrequency set to the point's frequency when given) or
// kNPortMsgHybridPorts. An unknown letter converts nothing and gives 0.
int ConvertNPortParameters(char targetType, char sourceType, int n, double reference,
                           const std::vector<NPortPoint>& source, std::vector<NPortPoint>& result,
                           double* failedFrequency = nullptr);

// The message rows of these results (start-up).
void RegisterNPortMessages();

}  // namespace expr
