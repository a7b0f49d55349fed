#include "tests/filter/circuit/designnetlist.h"

#include <cstdio>

#include "core/result.h"

namespace filter {

namespace {

std::string Number(double value) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.12g", value);
    return buffer;
}

// The markers of a part that is not placed or is a wire, after the scaling
// of a design has multiplied them by the impedance level.
bool Absent(double value) { return value >= kAbsent * 1e-20; }
bool Shorted(double value) { return value <= kShorted * 1e20; }

class Writer {
public:
    explicit Writer(std::string* text) : text_(text) {}
    void Line(const std::string& line) { *text_ += line + "\n"; }
    void Part(const std::string& name, const std::string& a, const std::string& b, double value) {
        Line(name + " " + a + " " + b + " " + Number(value));
    }

private:
    std::string* text_;
};

// The gain resistors of a non-inverting stage of gain K = 1 + R4/R3 (R4 from
// the output to the inverting input N, R3 from N to ground); an absent R3 and
// a shorted R4 make the opamp a follower.
void NonInvertingOpamp(const FilterDesign& d, int x, const std::string& p, const std::string& out, Writer& w) {
    const std::string s = std::to_string(x + 1), n = "N" + s;
    const bool follower = Absent(d.R[2][x]) && Shorted(d.R[3][x]);
    w.Line("E" + s + " " + out + " 0 " + p + " " + (follower ? out : n) + " " + Number(kIdealOpampGain));
    if (!follower) {
        w.Part("R3_" + s, n, "0", d.R[2][x]);
        w.Part("R4_" + s, out, n, d.R[3][x]);
    }
}

// A Sallen-Key low-pass stage without zeros: R1 from the input to the
// feedback node A, R2 on to the non-inverting input P, C1 from P to ground,
// C2 from A back to the output.
void SallenKeyLowPass(const FilterDesign& d, int x, const std::string& in, const std::string& out, Writer& w) {
    const std::string s = std::to_string(x + 1);
    const std::string a = "A" + s, p = "P" + s;
    w.Part("R1_" + s, in, a, d.R[0][x]);
    w.Part("R2_" + s, a, p, d.R[1][x]);
    w.Part("C1_" + s, p, "0", d.C[0][x]);
    w.Part("C2_" + s, a, out, d.C[1][x]);
    NonInvertingOpamp(d, x, p, out, w);
}

// A multiple-feedback low-pass stage: R1 from the input to node A, C2 from A
// to ground, R2 from A back to the output (gain -R2/R1), R3 from A to the
// inverting input N and C1 from N to the output.
void MfbLowPass(const FilterDesign& d, int x, const std::string& in, const std::string& out, Writer& w) {
    const std::string s = std::to_string(x + 1), a = "A" + s, n = "N" + s;
    w.Part("R1_" + s, in, a, d.R[0][x]);
    w.Part("C2_" + s, a, "0", d.C[1][x]);
    w.Part("R2_" + s, a, out, d.R[1][x]);
    w.Part("R3_" + s, a, n, d.R[2][x]);
    w.Part("C1_" + s, n, out, d.C[0][x]);
    w.Line("E" + s + " " + out + " 0 0 " + n + " " + Number(kIdealOpampGain));
}

// A Sallen-Key high-pass stage without zeros: C1 from the input to node A,
// C2 on to the non-inverting input P, R1 from A back to the output, R2 from
// P to ground; the gain resistors as in the low-pass stage.
void SallenKeyHighPass(const FilterDesign& d, int x, const std::string& in, const std::string& out, Writer& w) {
    const std::string s = std::to_string(x + 1), a = "A" + s, p = "P" + s;
    w.Part("C1_" + s, in, a, d.C[0][x]);
    w.Part("C2_" + s, a, p, d.C[1][x]);
    w.Part("R1_" + s, a, out, d.R[0][x]);
    w.Part("R2_" + s, p, "0", d.R[1][x]);
    NonInvertingOpamp(d, x, p, out, w);
}

// A multiple-feedback high-pass stage: C1 from the input to node A, R1 from A
// to ground, C3 from A back to the output (gain -C1/C3), C2 from A to the
// inverting input N and R2 from N to the output.
void MfbHighPass(const FilterDesign& d, int x, const std::string& in, const std::string& out, Writer& w) {
    const std::string s = std::to_string(x + 1), a = "A" + s, n = "N" + s;
    w.Part("C1_" + s, in, a, d.C[0][x]);
    w.Part("R1_" + s, a, "0", d.R[0][x]);
    w.Part("C3_" + s, a, out, d.C[2][x]);
    w.Part("C2_" + s, a, n, d.C[1][x]);
    w.Part("R2_" + s, n, out, d.R[1][x]);
    w.Line("E" + s + " " + out + " 0 0 " + n + " " + Number(kIdealOpampGain));
}

// The first-order stage of an odd high-pass: C1 in series into R1 to ground
// (pole 1/(R1 C1)), left unbuffered as the last stage or buffered by a
// follower.
int OddHighPass(const FilterDesign& d, int x, const std::string& in, const std::string& out, Writer& w) {
    const std::string s = std::to_string(x + 1), p = "P" + s;
    switch (d.spec.oddHighPassStage) {
    case 0:
        w.Part("C1_" + s, in, out, d.C[0][x]);
        w.Part("R1_" + s, out, "0", d.R[0][x]);
        return 0;
    case 1:
        w.Part("C1_" + s, in, p, d.C[0][x]);
        w.Part("R1_" + s, p, "0", d.R[0][x]);
        w.Line("E" + s + " " + out + " 0 " + p + " " + out + " " + Number(kIdealOpampGain));
        return 0;
    default: return kResultNotBuilt;
    }
}

// The first-order stage of an odd low-pass. The first kind is an inverting
// lossy integrator: R1 from the input to the inverting input N, R2 and C1
// both from N back to the output (pole 1/(R2 C1), gain -R2/R1). The second is
// R1 into C1 to ground, buffered by a follower.
int OddLowPass(const FilterDesign& d, int x, const std::string& in, const std::string& out, Writer& w) {
    const std::string s = std::to_string(x + 1);
    const std::string n = "N" + s, p = "P" + s;
    const std::string gain = Number(kIdealOpampGain);
    switch (d.spec.oddLowPassStage) {
    case 0:
        w.Part("R1_" + s, in, n, d.R[0][x]);
        w.Part("R2_" + s, n, out, d.R[1][x]);
        w.Part("C1_" + s, n, out, d.C[0][x]);
        w.Line("E" + s + " " + out + " 0 0 " + n + " " + gain);
        return 0;
    case 1:
        w.Part("R1_" + s, in, p, d.R[0][x]);
        w.Part("C1_" + s, p, "0", d.C[0][x]);
        w.Line("E" + s + " " + out + " 0 " + p + " " + out + " " + gain);
        return 0;
    default: return kResultNotBuilt;
    }
}

}  // namespace

int WriteFilterNetlist(const FilterDesign& design, std::string* text) {
    text->clear();
    bool odd = false;
    const int stages = design.StageCount(&odd, nullptr);
    const int sections = odd ? stages - 1 : stages;
    const bool hasZeros = design.spec.response == kElliptic || design.spec.response == kInverseChebyshev;
    const bool low = design.spec.type == kLowPass;
    if (!design.active || (!low && design.spec.type != kHighPass) || hasZeros || design.needGainStage || stages < 1)
        return kResultNotBuilt;
    for (int x = 0; x < sections; ++x) {
        const int circuit = design.StageCircuitOf(x);
        if (circuit != kSallenKey && circuit != kMfb) return kResultNotBuilt;
    }
    std::string body;
    Writer w(&body);
    w.Line(std::string(FilterResponseName(design.spec.response)) + " " + FilterTypeName(design.spec.type) +
           " filter, order " + std::to_string(design.order));
    w.Line("V1 IN 0 DC 0 AC 1");
    std::string in = "IN";
    for (int x = 0; x < stages; ++x) {
        const std::string out = x + 1 == stages ? "OUT" : "S" + std::to_string(x + 1);
        if (x < sections) {
            const bool sallenKey = design.StageCircuitOf(x) == kSallenKey;
            if (low)
                (sallenKey ? SallenKeyLowPass : MfbLowPass)(design, x, in, out, w);
            else
                (sallenKey ? SallenKeyHighPass : MfbHighPass)(design, x, in, out, w);
        } else if ((low ? OddLowPass : OddHighPass)(design, x, in, out, w)) {
            return kResultNotBuilt;
        }
        in = out;
    }
    *text = std::move(body);
    return 0;
}

}  // namespace filter
