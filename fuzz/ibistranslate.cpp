// The IBIS to SPICE translator on any file the checker accepts into records:
// every pin of every component in standard and golden mode, the coefficient
// runs answered with curves made from the input (NaN and infinities
// included). The library is written in bounded time and its coefficient
// texts never hold a NaN or an infinity.
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "ibis/checker.h"
#include "ibis/translator.h"

namespace {

class FuzzRunner final : public ibis::TestCircuitRunner {
public:
    explicit FuzzRunner(uint8_t seed) : seed_(seed) {}
    int RunTransient(const std::string&, ibis::RunCurves& curves, std::string& message) override {
        if (seed_ & 1) {
            message = "refused";
            return 1;
        }
        static const double kValues[] = {0.0, 1.0, -0.5, std::numeric_limits<double>::quiet_NaN(),
                                         std::numeric_limits<double>::infinity(), 1e300};
        for (int a = 0; a < 4; ++a) {
            auto& c = curves.curves.emplace_back();
            for (int i = 0; i < 5; ++i) c.emplace_back(i * 1e-9, kValues[(seed_ + a + i) % 6]);
        }
        return 0;
    }

private:
    uint8_t seed_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 16384) return 0;
    const std::string text = fuzz::AsText(data + 2, size - 2);
    std::ostringstream log;
    ibis::Checker checker(log);
    checker.IBIS_CheckText(text, "fuzz.ibs", ibis::kIbsFile);
    ibis::IBIS* root = checker.Current();
    if (!root) return 0;
    FuzzRunner runner(data[0]);
    ibis::Translator translator(*root, runner);
    translator.Prepare();
    ibis::TranslateOptions options;
    options.points = 2 + data[1] % 64;
    options.testCircuitPath = "/dev/null";
    for (bool golden : {false, true}) {
        options.golden = golden;
        for (const auto& component : root->components) {
            std::vector<const ibis::PIN*> pins;
            for (const ibis::PIN& pin : component->pins) pins.push_back(&pin);
            std::ostringstream out;
            translator.Write(out, component.get(), ibis::BuildListRows(*root, pins), options);
            const std::string library = out.str();
            for (size_t at = library.find("PWL NOBRKPNTS TRIGGER={(("); at != std::string::npos;
                 at = library.find("PWL NOBRKPNTS TRIGGER={((", at + 1)) {
                const size_t stop = library.find(".ENDS", at);
                const std::string points = library.substr(at, stop - at);
                if (points.find("nan") != std::string::npos || points.find("inf") != std::string::npos)
                    __builtin_trap();
            }
        }
    }
    return 0;
}
