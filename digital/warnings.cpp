#include "digital/warnings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "compiler/support.h"

namespace digital {

void DigitalWarnings::Write(const std::string& text) {
    RunMessages().WriteNumericOutputWarning(text.c_str());
    ++count_;
}

std::string AtoDHazardWarning(const std::string& part, const std::string& node, double volts, double time) {
    const double v = std::isnan(volts) ? 0.0 : std::clamp(volts, -100.0, 100.0);
    char values[160];
    std::snprintf(values, sizeof values, " is at %3.3e volts at T=%3.3e\n", v, time);
    return "\nDigital Warning\nInput voltage hazard on ATOD interface device " + part + ".\nAnalog input node " +
           node + values;
}

}  // namespace digital
