/*
 * Stateless arithmetic that turns voltages into states or codes, and input levels back into a
 * voltage. The caller keeps the history and passes in the accepted state, old value and start
 * time. DacHalfSteps feeds DacOutput in units of half a least significant step, so both need the
 * same `bits`.
 */
#include "digital/converters.h"

#include <algorithm>
#include <cmath>

#include "digital/levels.h"

namespace digital {

std::vector<AtoDState> DefaultAtoDStates() { return {{'0', 0.0, 0.8}, {'1', 0.8, 10.0}}; }

int FindAtoDState(const std::vector<AtoDState>& states, int accepted, double volts, int unknownState,
                  bool& hazard) {
    hazard = false;
    const int n = static_cast<int>(states.size());
    if (n == 0) return -1;
    // NaN is read as 0 V. Ranges include vlo but not vhi, so with the default states 0.8 V selects
    // '1'.
    const double v = std::isnan(volts) ? 0.0 : std::clamp(volts, -100.0, 100.0);
    const int start = accepted >= 0 && accepted < n ? accepted : 0;
    for (int k = 0; k < n; ++k) {
        const int i = (start + k) % n;
        if (states[i].vlo <= v && v < states[i].vhi) return i;
    }
    hazard = true;
    if (unknownState >= 0 && unknownState < n) return unknownState;
    int best = 0;
    double distance = INFINITY;
    for (int i = 0; i < n; ++i) {
        const double d = std::fabs((states[i].vlo + states[i].vhi) / 2 - v);
        if (d < distance) {
            distance = d;
            best = i;
        }
    }
    return best;
}

uint32_t AdcCode(double input, double reference, double ground, int bits, bool& overRange) {
    bits = std::clamp(bits, 1, 30);
    const double n = std::ldexp(1.0, bits);
    const double r = reference - ground;
    overRange = false;
    // Rounds to the nearest code: 3 bits, reference 8, ground 0 and input 2.5 give floor(3.0) = 3.
    // A zero span gives full scale without setting overRange.
    double code = r == 0 ? n - 1 : std::floor((input - ground) / r * n + 0.5);
    if (std::isnan(code) || code < 0) {
        overRange = true;
        return 0;
    }
    if (code > n - 1) {
        overRange = true;
        code = n - 1;
    }
    return static_cast<uint32_t>(code);
}

uint32_t DacHalfSteps(const int* levels, int bits) {
    uint32_t value = 0;
    for (int i = 0; i < bits && i < 30; ++i) {
        const int k = bits - 1 - i;  // inputs come most significant first
        // Levels 1, X, 0 at 3 bits give 8 + 2 = 10 half steps: X counts as half its bit.
        if (levels[i] == kHigh) value += 1u << (k + 1);
        else if (levels[i] == kUnknown) value += 1u << k;
    }
    return value;
}

double DacOutput(uint32_t oldHalfSteps, uint32_t newHalfSteps, double reference, int bits, double time,
                 double transitionStart, double tsw, bool timeLoop) {
    const double step = reference * 0.5 / std::ldexp(1.0, std::clamp(bits, 1, 30));
    tsw = std::max(tsw, 1e-12);
    if (timeLoop && time - transitionStart < tsw) {
        const double oldV = oldHalfSteps * step, newV = newHalfSteps * step;
        return oldV + (newV - oldV) * std::max(time - transitionStart, 0.0) / tsw;
    }
    return newHalfSteps * step;
}

double AtoDStepFraction(double previous, double present, double bound, double reltol) {
    const double d = present - previous;
    if (d == 0) return 1e30;
    // From 0 to 1 V with bound 0.8 this is just over 0.8, so the cut lands slightly past the
    // crossing; the 0.01 floor keeps the step from vanishing.
    const double a = std::max((bound - previous) / d * (1 + 2 * reltol), 0.01);
    if (a >= 1 - reltol) return 1e30;
    const double overshoot = (d > 0 ? present - bound : bound - present) / std::max(std::fabs(bound), 1.0);
    if (overshoot <= reltol) return 1e30;
    return a;
}

}  // namespace digital
