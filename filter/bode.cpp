/*
 * Turns two ".define" texts, one for U in terms of S and one for the response in terms of S and U,
 * into stack code and runs that code over a logarithmic frequency sweep. bd_Body cuts the body out
 * of each text, bd_Parser emits it as postfix instructions, and Program::Run executes them on a
 * stack of complex numbers. Evaluate runs the U program first and feeds its result to the response
 * program, so Compile has to succeed before it. ComputeBode derives gain, unwrapped phase and
 * group delay from the values, carrying phase and frequency from each point to the next.
 */
#include "filter/bode.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "filter/response.h"

namespace filter {

using Complex = std::complex<double>;

// The stack code of a compiled text.
enum class BodeOp : uint8_t { Const, U, S, Add, Sub, Mul, Div, Neg, Pow };

// `value` is read for Const alone; the other operations carry 0 there and take their operands from
// the stack.
struct BodeInstruction {
    BodeOp op;
    double value;
};
using Op = BodeOp;
using Instruction = BodeInstruction;

namespace {

// Recursive descent over the text, emitting stack code.
class bd_Parser {
public:
    bd_Parser(const std::string& text, bool allowU) : text_(text), allowU_(allowU) {}

    // True only when the whole text is consumed, so "1+2)" fails at the bracket. at_ is not
    // rewound, so a parser serves one text. After a failure `code` may hold part of a program and
    // must be dropped, as Compile does.
    bool Parse(std::vector<Instruction>* code) {
        code_ = code;
        depth_ = 0;
        if (!Expression()) return false;
        Skip();
        return at_ == text_.size();
    }

private:
    void Skip() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
    }
    // Skips blanks but does not consume `c`: after a true result at_ stands on the character, and
    // the caller advances past it.
    bool Peek(char c) {
        Skip();
        return at_ < text_.size() && text_[at_] == c;
    }
    // The operator is emitted after both its operands and inside the loop, which makes it
    // left-associative: 1-2-3 becomes 1 2 - 3 - and gives -4.
    bool Expression() {
        if (!Term()) return false;
        while (Peek('+') || Peek('-')) {
            const char c = text_[at_++];
            if (!Term()) return false;
            code_->push_back({c == '+' ? Op::Add : Op::Sub, 0});
        }
        return true;
    }
    bool Term() {
        if (!Unary()) return false;
        while (Peek('*') || Peek('/')) {
            const char c = text_[at_++];
            if (c == '*' && at_ < text_.size() && text_[at_] == '*') {
                ++at_;
                if (!Unary()) return false;
                code_->push_back({Op::Pow, 0});
                continue;
            }
            if (!Unary()) return false;
            code_->push_back({c == '*' ? Op::Mul : Op::Div, 0});
        }
        return true;
    }
    // A sign applies to the whole power after it, so -S^2 is -(S^2). The exponent is parsed by
    // Unary again, which allows 2^-1 and groups to the right: 2^3^2 is 2^9 = 512.
    bool Unary() {
        if (Peek('-')) {
            ++at_;
            if (!Unary()) return false;
            code_->push_back({Op::Neg, 0});
            return true;
        }
        if (Peek('+')) {
            ++at_;
            return Unary();
        }
        if (!Primary()) return false;
        if (Peek('^')) {
            ++at_;
            if (!Unary()) return false;
            code_->push_back({Op::Pow, 0});
        }
        return true;
    }
    bool Primary() {
        Skip();
        if (at_ >= text_.size()) return false;
        const char c = text_[at_];
        if (c == '(') {
            // Deeply nested brackets are no transfer function of ours.
            if (++depth_ > 200) return false;
            ++at_;
            if (!Expression() || !Peek(')')) return false;
            ++at_;
            // Lowered on closing, so the limit is on nesting and not on the number of brackets in
            // the text.
            --depth_;
            return true;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') return Number();
        if (std::isalpha(static_cast<unsigned char>(c))) {
            std::string name;
            while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_'))
                name += static_cast<char>(std::toupper(static_cast<unsigned char>(text_[at_++])));
            if (name == "PI") {
                code_->push_back({Op::Const, 3.14159265358979323846});
                return true;
            }
            if (name == "S") {
                code_->push_back({Op::S, 0});
                return true;
            }
            // U is refused in the text that defines U itself, so that program never depends on a U
            // value.
            if (name == "U" && allowU_) {
                code_->push_back({Op::U, 0});
                return true;
            }
        }
        return false;
    }
    bool Number() {
        const char* start = text_.c_str() + at_;
        char* end = nullptr;
        // Only the mantissa and a true exponent: "1F" is femto, not hex or anything else.
        size_t n = 0;
        while (std::isdigit(static_cast<unsigned char>(start[n])) || start[n] == '.') ++n;
        if ((start[n] == 'e' || start[n] == 'E') &&
            (std::isdigit(static_cast<unsigned char>(start[n + 1])) ||
             ((start[n + 1] == '+' || start[n + 1] == '-') && std::isdigit(static_cast<unsigned char>(start[n + 2]))))) {
            n += 2;
            while (std::isdigit(static_cast<unsigned char>(start[n]))) ++n;
        }
        const std::string mantissa(start, n);
        double value = std::strtod(mantissa.c_str(), &end);
        // strtod must use up exactly the characters collected: "1.2.3" stops after "1.2" and is
        // rejected, as is a lone ".".
        if (end != mantissa.c_str() + n || n == 0) return false;
        at_ += n;
        std::string suffix;
        while (at_ < text_.size() && std::isalpha(static_cast<unsigned char>(text_[at_])))
            suffix += static_cast<char>(std::toupper(static_cast<unsigned char>(text_[at_++])));
        // MEG and MIL are tested before the single letters, or both would be read as M for milli:
        // 2MEG is 2e6 but 2M is 0.002. Otherwise the first letter decides and the rest is ignored,
        // so 10UF is 1e-5.
        if (!suffix.empty()) {
            if (suffix.rfind("MEG", 0) == 0) value *= 1e6;
            else if (suffix.rfind("MIL", 0) == 0) value *= 25.4e-6;
            else {
                switch (suffix[0]) {
                case 'T': value *= 1e12; break;
                case 'G': value *= 1e9; break;
                case 'K': value *= 1e3; break;
                case 'M': value *= 1e-3; break;
                case 'U': value *= 1e-6; break;
                case 'N': value *= 1e-9; break;
                case 'P': value *= 1e-12; break;
                case 'F': value *= 1e-15; break;
                default: return false;
                }
            }
        }
        code_->push_back({Op::Const, value});
        return true;
    }

    const std::string& text_;
    bool allowU_;
    size_t at_ = 0;
    int depth_ = 0;
    std::vector<Instruction>* code_ = nullptr;
};

// The body of ".define NAME body": false without the keyword or a name.
bool bd_Body(const std::string& define, std::string* body) {
    std::string upper;
    upper.reserve(define.size());
    for (char c : define) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    size_t at = upper.find(".DEFINE");
    if (at == std::string::npos) return false;
    // Steps over the seven characters of ".DEFINE"; a blank has to follow, so a longer word
    // beginning that way is no match.
    at += 7;
    if (at >= upper.size() || !std::isspace(static_cast<unsigned char>(upper[at]))) return false;
    while (at < upper.size() && std::isspace(static_cast<unsigned char>(upper[at]))) ++at;
    const size_t nameStart = at;
    while (at < upper.size() && !std::isspace(static_cast<unsigned char>(upper[at])) && upper[at] != '(') ++at;
    if (at == nameStart) return false;
    *body = upper.substr(at);
    return true;
}

}  // namespace

struct TransferFunction::Program {
    std::vector<Instruction> code;
    // Scratch space kept between runs to spare allocations. Run changes it although it is const,
    // so two threads must not run the same program at once.
    mutable std::vector<Complex> stack;

    bool Run(Complex s, Complex u, Complex* out) const {
        stack.clear();
        for (const Instruction& in : code) {
            switch (in.op) {
            case Op::Const: stack.emplace_back(in.value, 0); break;
            case Op::U: stack.push_back(u); break;
            case Op::S: stack.push_back(s); break;
            case Op::Neg: stack.back() = -stack.back(); break;
            default: {
                // The right operand was pushed last and comes off first; the result then
                // overwrites the left one in place. The parser's postfix order guarantees that
                // both are there.
                const Complex b = stack.back();
                stack.pop_back();
                Complex& a = stack.back();
                switch (in.op) {
                case Op::Add: a += b; break;
                case Op::Sub: a -= b; break;
                case Op::Mul: a *= b; break;
                case Op::Div: a /= b; break;
                case Op::Pow:
                    // A real whole exponent below 64 in size is passed as an int, as in S^2; S^0.5
                    // or S^64 takes the general complex power.
                    a = b.imag() == 0 && b.real() == std::round(b.real()) && std::fabs(b.real()) < 64
                            ? std::pow(a, static_cast<int>(b.real()))
                            : std::pow(a, b);
                    break;
                default: break;
                }
            }
            }
        }
        if (stack.size() != 1) return false;
        *out = stack.back();
        // A division by zero or an overflow on the way shows up here as a value that is not
        // finite.
        return std::isfinite(out->real()) && std::isfinite(out->imag());
    }
};

// These are defined here, where Program is complete, because unique_ptr needs the full type to
// delete it.
TransferFunction::TransferFunction() = default;
TransferFunction::~TransferFunction() = default;
TransferFunction::TransferFunction(TransferFunction&&) noexcept = default;
TransferFunction& TransferFunction::operator=(TransferFunction&&) noexcept = default;

bool TransferFunction::Compile(const std::string& defineU, const std::string& define) {
    // Both programs are dropped first and replaced only after both texts parse, so after a failure
    // Evaluate returns false and no old function lingers.
    u_.reset();
    h_.reset();
    std::string uBody, body;
    if (!bd_Body(defineU, &uBody) || !bd_Body(define, &body)) return false;
    auto u = std::make_unique<Program>();
    auto h = std::make_unique<Program>();
    if (!bd_Parser(uBody, false).Parse(&u->code) || !bd_Parser(body, true).Parse(&h->code)) return false;
    u_ = std::move(u);
    h_ = std::move(h);
    return true;
}

bool TransferFunction::Evaluate(double frequency, Complex* value) const {
    if (!u_ || !h_) return false;
    // S lies on the imaginary axis, j times the angular frequency: 1000 Hz gives about 6283.19j.
    const Complex s(0, 2 * kPi * frequency);
    Complex u;
    if (!u_->Run(s, Complex(), &u)) return false;
    return h_->Run(s, u, value);
}

void ComputeBode(const TransferFunction& function, double fLow, double fHigh, int points, BodeData* data) {
    *data = BodeData();
    // Written as negated comparisons so that NaN limits are refused too. `data` then stays empty,
    // and the division by points - 1 below never meets zero.
    if (points < 2 || !(fLow > 0) || !(fHigh > fLow)) return;
    const size_t n = static_cast<size_t>(points);
    data->frequency.resize(n);
    data->gain.resize(n);
    data->phase.resize(n);
    data->delay.resize(n);
    data->valid.assign(n, false);
    // n points span n - 1 equal ratios: 10 to 1000 Hz in 3 points gives 10, so the frequencies are
    // 10, 100 and 1000.
    const double ratio = std::pow(fHigh / fLow, 1.0 / (points - 1));
    double f = fLow, previousF = fLow, previousPhase = 0;
    bool havePrevious = false;
    for (size_t i = 0; i < n; ++i) {
        data->frequency[i] = f;
        Complex h;
        // A zero response counts as invalid because its logarithm would be minus infinity.
        const bool ok = function.Evaluate(f, &h) && std::abs(h) > 0;
        if (!ok) h = Complex(1, 1);
        double phase = std::arg(h) * 180 / kPi;
        if (havePrevious && std::fabs(phase - previousPhase) > 180) {
            // Continue the curve: the multiple of a turn that brings it nearest.
            const double turns = std::round((previousPhase - phase) / 360);
            // arg jumps at half a turn: after -170, a raw 170 gives turns = round(-340/360) = -1
            // and becomes -190. Beyond 160 turns the phase is left as it came.
            if (std::fabs(turns) <= 160) phase += 360 * turns;
        }
        data->valid[i] = ok;
        data->gain[i] = ok ? 20 * std::log10(std::abs(h)) : 0;
        data->phase[i] = phase;
        // Group delay is the negative phase change in radians over the change in angular
        // frequency: a fall of 18 degrees across 10 Hz gives 0.31416/62.832 = 5 ms. The first
        // point, or a repeated frequency, has no step to divide by and gets a tiny positive value.
        data->delay[i] = i == 0 || f == previousF ? 1e-50
                                                 : -((phase - previousPhase) * kPi / 180) / (2 * kPi * (f - previousF));
        // The unwrapped phase is kept, so turns already added carry on to the later points.
        previousPhase = phase;
        previousF = f;
        havePrevious = true;
        // Each point from the first, not by repeated products: the last is fHigh.
        f = fLow * std::pow(ratio, static_cast<double>(i + 1));
    }
}

bool ComputeBode(const FilterDesign& design, int points, BodeData* data) {
    *data = BodeData();
    TransferFunction function;
    const std::string& define = design.spec.type == kLowPass ? design.defineLP : design.defineXX;
    // The result reports compilation only: a range or point count that the sweep refuses still
    // returns true, with empty data.
    if (!function.Compile(design.defineU, define)) return false;
    double fHigh = 0, fLow = 0;
    ResponseFrequencyRange(design, &fHigh, &fLow);
    ComputeBode(function, fLow, fHigh, points, data);
    return true;
}

}  // namespace filter
