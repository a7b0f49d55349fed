// Performance functions: the first line is a text form as a circuit file
// stores it; what it reads back to must write and read again unchanged. The
// rest of the input is a curve (one point per two bytes, X never falling,
// digital states when the first byte is odd) that all 22 functions measure
// with the text's arguments, and with and without a condition.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "multirun/perfunc.h"

namespace {

class EveryOther final : public PerformanceCondition {
public:
    int Evaluate(int point, double& value) override {
        value = point % 2;
        return point % 7 == 3 ? 1 : 0;  // now and then the condition fails
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::StartCompiler();
    if (size > 4096) return 0;
    std::string text = fuzz::AsText(data, size);
    const std::string line = fuzz::TakeLine(text);
    PerformanceSpec spec;
    if (ParsePerformanceText(line, spec, nullptr)) {
        const std::string written = FormatPerformanceText(spec);
        PerformanceSpec again;
        if (!ParsePerformanceText(written, again, nullptr) || FormatPerformanceText(again) != written) __builtin_trap();
    }
    PerformanceBranch curve;
    const bool digital = !text.empty() && (text[0] & 1);
    double x = 0;
    for (size_t i = 1; i + 1 < text.size(); i += 2) {
        x += static_cast<uint8_t>(text[i]) % 4;
        curve.x.push_back(x);
        curve.y.push_back(static_cast<int8_t>(text[i + 1]));
        if (digital) curve.states += "0RF1XZ?"[static_cast<uint8_t>(text[i + 1]) % 7];
    }
    curve.logX = text.size() > 2 && (text[0] & 2);
    curve.logY = text.size() > 2 && (text[0] & 4);
    EveryOther condition;
    for (int f = 0; f < kPerformanceFunctionCount; ++f)
        for (PerformanceCondition* c : {static_cast<PerformanceCondition*>(nullptr), static_cast<PerformanceCondition*>(&condition)}) {
            PerformanceContext context(curve, c, 1 + static_cast<int>(size % 3));
            context.SetGainPhase(&curve, &curve);
            context.Evaluate(f, spec.Args);
        }
    return 0;
}
