#include "filter/netlist.h"

#include <cstdio>

#include "core/result.h"

namespace filter {

namespace {

std::string Number(double value) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.12g", value);
    return buffer;
}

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

// A Sallen-Key low-pass stage without zeros: R1 from the input to the
// feedback node A, R2 on to the non-inverting input P, C1 from P to ground,
// C2 from A back to the output. The gain K = 1 + R4/R3 comes from R4 (output
// to the inverting input N) and R3 (N to ground); unity gain leaves R3 out
// and shorts R4, making the opamp a follower.
void SallenKeyLowPass(const FilterDesign& d, int x, const std::string& in, const std::string& out, Writer& w) {
    const std::string s = std::to_string(x + 1);
    const std::string a = "A" + s, p = "P" + s, n = "N" + s;
    w.Part("R1_" + s, in, a, d.R[0][x]);
    w.Part("R2_" + s, a, p, d.R[1][x]);
    w.Part("C1_" + s, p, "0", d.C[0][x]);
    w.Part("C2_" + s, a, out, d.C[1][x]);
    const bool follower = d.R[2][x] >= kAbsent && d.R[3][x] <= kShorted;
    w.Line("E" + s + " " + out + " 0 " + p + " " + (follower ? out : n) + " " + Number(kIdealOpampGain));
    if (!follower) {
        w.Part("R3_" + s, n, "0", d.R[2][x]);
        w.Part("R4_" + s, out, n, d.R[3][x]);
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
    if (!design.active || design.spec.type != kLowPass || hasZeros || design.needGainStage || stages < 1)
        return kResultNotBuilt;
    for (int x = 0; x < sections; ++x)
        if (design.StageCircuitOf(x) != kSallenKey) return kResultNotBuilt;
    std::string body;
    Writer w(&body);
    w.Line(std::string(FilterResponseName(design.spec.response)) + " " + FilterTypeName(design.spec.type) +
           " filter, order " + std::to_string(design.order));
    w.Line("V1 IN 0 DC 0 AC 1");
    std::string in = "IN";
    for (int x = 0; x < stages; ++x) {
        const std::string out = x + 1 == stages ? "OUT" : "S" + std::to_string(x + 1);
        if (x < sections) {
            SallenKeyLowPass(design, x, in, out, w);
        } else if (OddLowPass(design, x, in, out, w)) {
            return kResultNotBuilt;
        }
        in = out;
    }
    *text = std::move(body);
    return 0;
}

}  // namespace filter
