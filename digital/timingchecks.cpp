#include "digital/timingchecks.h"

#include <cstdarg>
#include <cstring>

#include "compiler/support.h"
#include <cstdio>

namespace digital {

namespace {

// Timing-table positions of the checked parameters (minimum of each triple).
enum EdgeCheck : int { kTwpcl = 6, kTwclkl = 15, kTwclkh = 18, kTsudclk = 21, kTsupcclkh = 24, kThdclk = 27 };
enum GatedCheck : int { kTwgh = 21, kTsudg = 24, kTsupcgh = 27, kThdg = 30 };

const char* tc_EdgePin(const char* pin) {
    for (const char* known : {"J input", "K input", "Preb input", "Clrb input", "D input"})
        if (pin && std::strcmp(pin, known) == 0) return known;
    return "Pin name error";
}

const char* tc_HoldPin(const char* pin) {
    for (const char* known : {"S input", "R input", "D input"})
        if (pin && std::strcmp(pin, known) == 0) return known;
    return "Pin name error";
}

}  // namespace

void AppendWarningLine(std::string& out, const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    out += line;
}

bool FlipFlopTimingChecks::WarningAllowed(const Kernel& kernel) const {
    const DigitalOptions& o = kernel.options();
    return !o.noOutMsg && (o.errLimit <= 0 || count_ < o.errLimit);
}

void FlipFlopTimingChecks::WriteWarning(const std::string& block) {
    ++count_;
    RunMessages().WriteNumericOutputWarning(block.c_str());
}

bool FlipFlopTimingChecks::Check(Kernel& kernel, int device, int parameter, uint32_t since, uint32_t now,
                                 const char* pin) {
    if (!kernel.TimePointAccepted() || !kernel.SchedulingEnabled()) return false;
    const Device& dev = kernel.device(device);
    // Minimum, typical or maximum by the delay selection; worst-case timing
    // holds the part to the strictest, the maximum.
    const int s = dev.delaySelection == 2 ? 1 : dev.delaySelection == 3 || dev.delaySelection == 4 ? 2 : 0;
    const size_t at = static_cast<size_t>(parameter + s);
    const int32_t required = at < dev.timing.size() ? dev.timing[at] : 0;
    if (required <= 0) return false;
    const uint32_t measured = now - since;
    if (measured >= static_cast<uint32_t>(required)) return false;
    if (!WarningAllowed(kernel)) return true;
    WriteWarning(Report(dev, parameter, required * tick_, measured * tick_, since * tick_, now * tick_, pin));
    return true;
}

std::string FlipFlopTimingChecks::Report(const Device& dev, int parameter, double v, double m, double since, double t,
                                         const char* pin) const {
    std::string out = "\nDigital Warning\n";
    const std::string device = "Device " + dev.name + "\n";
    auto lines = [&](const char* first, const char* required, const char* measured, const char* name) {
        AppendWarningLine(out, first, name ? name : "", t);
        out += device;
        AppendWarningLine(out, required, name ? name : "", v);
        AppendWarningLine(out, measured, name ? name : "", m);
    };
    auto fixed = [&](const char* first, const char* required, const char* measured) {
        AppendWarningLine(out, first, t);
        out += device;
        AppendWarningLine(out, required, v);
        AppendWarningLine(out, measured, m);
    };
    const bool preb = pin && std::strcmp(pin, "Preb input") == 0;
    if (dev.modelType == kModelUgff) {
        switch (parameter) {
        case kTwpcl:
            if (preb) fixed("Preb width violation at t=%g\n", "Required preb width is %g\n", "Measured preb width is %g\n");
            else fixed("Clrb width violation at t=%g\n", "Required clrb width is %g\n", "Measured clrb width is %g\n");
            break;
        case kTwgh: fixed("Gate width violation at t=%g\n", "Required gate width is %g\n", "Measured gate width is %g\n"); break;
        case kTsudg:
            fixed("Data setup time violation at t=%g\n", "Required data setup time is %g\n",
                  "Measured data setup time is %g\n");
            break;
        case kTsupcgh:
            if (preb) fixed("Preb setup violation at t=%g\n", "Required preb setup is %g\n", "Measured preb setup is %g\n");
            else fixed("Clrb setup violation at t=%g\n", "Required clrb setup is %g\n", "Measured clrb setup is %g\n");
            break;
        case kThdg:
            AppendWarningLine(out, "Data hold violation at t=%g\n", t);
            out += device;
            AppendWarningLine(out, "Clock changed at %g\n", since);
            AppendWarningLine(out, "%s changed at %g\n", tc_HoldPin(pin), t);
            AppendWarningLine(out, "Required data hold time is %g\n", v);
            AppendWarningLine(out, "Measured data hold time is %g\n", m);
            break;
        default: break;
        }
        return out;
    }
    const char* name = tc_EdgePin(pin);
    switch (parameter) {
    case kTwpcl: lines("%s width violation at t=%g\n", "Required %s width is %g\n", "Measured %s width is %g\n", name); break;
    case kTwclkl:
        fixed("Minimum clock width low violation at t=%g\n", "Required minimum clock low width is %g\n",
              "Measured minimum clock low width is %g\n");
        break;
    case kTwclkh:
        fixed("Minimum clock width high violation at t=%g\n", "Required minimum clock high width is %g\n",
              "Measured minimum clock high width is %g\n");
        break;
    case kTsudclk:
        AppendWarningLine(out, "%s setup time violation at t=%g\n", name, t);
        out += device;
        AppendWarningLine(out, "%s changed at %g\n", name, since);
        AppendWarningLine(out, "Required %s setup time is %g\n", name, v);
        AppendWarningLine(out, "Measured %s setup time is %g\n", name, m);
        break;
    case kTsupcclkh: lines("%s setup violation at t=%g\n", "Required %s setup is %g\n", "Measured %s setup is %g\n", name); break;
    case kThdclk:
        AppendWarningLine(out, "%s hold violation at t=%g\n", name, t);
        out += device;
        AppendWarningLine(out, "Clock changed at %g\n", since);
        AppendWarningLine(out, "%s changed at %g\n", name, t);
        AppendWarningLine(out, "Required %s hold time is %g\n", name, v);
        AppendWarningLine(out, "Measured %s hold time is %g\n", name, m);
        break;
    default: break;
    }
    return out;
}

}  // namespace digital
