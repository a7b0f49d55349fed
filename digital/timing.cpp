/*
 * Grades drive resistances on a logarithmic scale, and fills gaps in delay triples before turning
 * them into integer ticks. Both ways of completing a triple end in tm_ToTicks, so they share its
 * rounding and limits. No function keeps state between calls.
 */
#include "digital/timing.h"

#include <algorithm>
#include <cmath>

namespace digital {

int DriveStrength(double ohms, double drvf, double drvz) {
    drvf = std::max(drvf, 0.001);
    drvz = std::max(drvz, 0.001);
    const double span = std::log(drvf) - std::log(drvz);
    // The negated test also catches a NaN span.
    if (!(span < 0.0)) return 0;  // no useful range: everything floats
    double r = ohms;
    if (!(r >= drvf)) r = drvf;  // NaN counts as the strongest drive
    if (r >= drvz) r = drvz;
    // Log units are truncated before scaling: with limits 2 and 20000, 100 ohms is -5 steps of a
    // -9.21 span, strength 34, and 2 ohms reaches 61, not 63.
    const double steps = std::trunc(std::log(r) - std::log(drvz));
    const int s = static_cast<int>(std::trunc(63.0 * steps / span));
    return std::clamp(s, 0, 63);
}

namespace {

void tm_ToTicks(const double values[3], double tick, int32_t out[3]) {
    for (int k = 0; k < 3; ++k) {
        // The small allowance keeps an exact multiple of the tick from
        // falling one short through rounding of the division.
        double ticks = tick > 0 ? std::trunc(values[k] / tick * (1.0 + 1e-12)) : 0.0;
        if (!(ticks > 0)) ticks = 0;
        // The cap keeps the cast within int32_t range.
        out[k] = ticks > 2e9 ? 2000000000 : static_cast<int32_t>(ticks);
    }
}

}  // namespace

void ResolveMinTypMaxDelay(const double in[3], double tick, const DigitalOptions& options, int32_t out[3]) {
    double mn = in[0], ty = in[1], mx = in[2];
    const bool hasMn = mn >= 0, hasTy = ty >= 0, hasMx = mx >= 0;
    const double down = options.mntyscale, up = options.tymxscale;
    if (!hasTy) {
        if (hasMn && hasMx) {
            ty = (mn + mx) / 2;
        } else if (hasMx) {
            ty = up > 0 ? mx / up : mx;
        } else if (hasMn) {
            ty = down > 0 ? mn / down : mn;
        } else {
            ty = 0;
        }
    }
    // The ends need the settled typical: at scales 0.4 and 1.6, (-, -, 16) gives typical 10, then
    // minimum 4.
    if (!hasMn) mn = ty * down;
    if (!hasMx) mx = ty * up;
    const double values[3] = {mn, ty, mx};
    tm_ToTicks(values, tick, out);
}

void ResolveDelayTriple(const double in[3], double tick, int32_t out[3]) {
    double mn = in[0], ty = in[1], mx = in[2];
    if (!(mn >= 0)) mn = 0;
    // Must precede the mean below, which needs both ends: (2, -, -) becomes 2, 2, 2.
    if (!(mx >= 0)) mx = ty > 0 ? ty : mn;
    if (!(ty >= 0)) ty = (mn + mx) / 2;
    const double values[3] = {mn, ty, mx};
    tm_ToTicks(values, tick, out);
}

void ConvertDelayTriple(const double in[3], double tick, const DigitalOptions& options, int32_t out[3],
                        bool scaled) {
    if (scaled)
        ResolveMinTypMaxDelay(in, tick, options, out);
    else
        ResolveDelayTriple(in, tick, out);
}

int DelaySelection(int partValue, const DigitalOptions& options) {
    // A negative part value is returned unchanged.
    if (partValue != 0) return partValue;
    return options.mntymx <= 0 ? 1 : options.mntymx;
}

}  // namespace digital
