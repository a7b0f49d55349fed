// The Bode response of a designed filter, computed point by point from its
// transfer-function texts (the ".define" of U and of LP, HP, BP, BR or AP that
// the design writes), over the design's plot range on a logarithmic axis.
#pragma once

#include <complex>
#include <memory>
#include <string>
#include <vector>

#include "filter/filterdesign.h"

namespace filter {

// A transfer-function text compiled for evaluation at many frequencies: the
// numbers (with engineering suffixes), U, S and PI, + - * / ^ and brackets.
class TransferFunction {
public:
    TransferFunction();
    ~TransferFunction();
    TransferFunction(TransferFunction&&) noexcept;
    TransferFunction& operator=(TransferFunction&&) noexcept;

    // Compiles the body of a ".define NAME body" text (case and line breaks
    // do not matter); `defineU` gives U in terms of S. False when either text
    // has no .define or does not compile.
    bool Compile(const std::string& defineU, const std::string& define);
    // H at the frequency (Hz); false when the value is not finite.
    bool Evaluate(double frequency, std::complex<double>* value) const;

    struct Program;

private:
    std::unique_ptr<Program> u_, h_;
};

struct BodeData {
    std::vector<double> frequency;  // Hz
    std::vector<double> gain;       // dB
    std::vector<double> phase;      // degrees, unwrapped
    std::vector<double> delay;      // seconds (point 0 has no predecessor)
    // False where the function could not be evaluated (or was 0): such points
    // are left out of the curves and their ranges.
    std::vector<bool> valid;
};

// The N-point response from fLow to fHigh of `design`; false (and empty
// data) when its texts do not compile.
bool ComputeBode(const FilterDesign& design, int points, BodeData* data);
// The same over a given range with a compiled function.
void ComputeBode(const TransferFunction& function, double fLow, double fHigh, int points, BodeData* data);

}  // namespace filter
