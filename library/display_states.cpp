/*
 * Turns values captured from a run into what a display shows: lit segments, meter ranges and
 * readouts, dial factors, bar heights and pointer angles. The Capture methods and AutoScaleSelf
 * store results in a state object, while the free functions depend on nothing but their arguments.
 * Settings arrive as plain text, and a null text falls back to a default.
 */
#include "library/display_states.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/chars.h"
#include "core/numbers.h"

// The table is indexed by the level itself, so its order must stay that of the levels: level 3
// gives "Digital 1". A level outside the table gives null.
const char* LedLevelStyleName(int level) {
    static const char* const kNames[] = {"Digital 0", "Digital R", "Digital F",
                                         "Digital 1", "Digital X", "Digital Z"};
    if (level < 0 || level >= int(sizeof kNames / sizeof kNames[0])) return nullptr;
    return kNames[level];
}

bool SevenSegmentActiveHigh(const char* onState) {
    return !onState || CompareNoCase(onState, "LOW") != 0;
}

void SevenSegmentDisplayState::Capture(const uint16_t inputs[kSegmentCount], bool activeHigh,
                                       uint8_t componentColour) {
    for (int n = 0; n < kSegmentCount; ++n) {
        // Level 3 alone counts as one. Levels 0, R, F, X and Z all count as not one, so an
        // active-low display lights its segment for any of them.
        bool one = DigitalLevel(inputs[n]) == kDigitalLevelOne;
        segments[n] = one == activeHigh ? kDisplayLitColour : componentColour;
    }
}

unsigned DigitCellSegments(char ch) {
    constexpr unsigned a = 1u << kSegA, b = 1u << kSegB, c = 1u << kSegC, d = 1u << kSegD,
                       e = 1u << kSegE, f = 1u << kSegF, g = 1u << kSegG;
    static const unsigned kDigits[10] = {
        a | b | c | d | e | f,      b | c,         a | b | d | e | g,     a | b | c | d | g,
        b | c | f | g,              a | c | d | f | g, a | c | d | e | f | g, a | b | c,
        a | b | c | d | e | f | g,  a | b | c | f | g,
    };
    if (ch >= '0' && ch <= '9') return kDigits[ch - '0'];
    if (ch == 'e' || ch == 'E') return a | d | e | f | g;
    return 0;
}

// With `absolute` a current of -0.03 is stored as 0.03, so the direction through the coil does not
// matter to Energised, which only tests for greater than the mean.
void RelayDisplayState::Capture(const double relayParameters[5], double current, bool absolute) {
    for (int i = 0; i < 5; ++i) parameters[i] = relayParameters[i];
    coilCurrent = absolute ? std::fabs(current) : current;
}

// The decade is read from the printed exponent: 3.7 prints as 3.700000E+00, giving 0 to 10, and
// 0.05 gives 0 to 0.1. A value of -250 gives -1000 to -0. Zero prints exponent 0 and so gets 0 to
// 10, and exactly 10 already moves up to 100.
bool MeterDisplayState::AutoScale(double value, MeterRange* range) {
    bool negative = value < 0;
    double magnitude = std::fabs(value);
    char text[64];
    std::snprintf(text, sizeof text, "%E", magnitude);
    const char* exponent = std::strchr(text, 'E');
    if (!exponent) return false;
    int decade = std::atoi(exponent + 1);
    char power[32];
    std::snprintf(power, sizeof power, "1E%d", decade + 1);
    double high = std::strtod(power, nullptr);
    double low = 0.0;
    if (negative) {
        // The range runs up to minus zero so that the dial still reads from its
        // left end, and "-0" tells the user the scale is a negative one.
        low = -0.0;
        high = -high;
        if (low > high) std::swap(low, high);
    }
    range->low = low;
    range->high = high;
    char number[64];
    std::snprintf(number, sizeof number, "%g", low);
    range->lowText = number;
    std::snprintf(number, sizeof number, "%g", high);
    range->highText = number;
    double multiplier = 1;
    range->scaleText = ChooseEngineeringScale(&multiplier, 2, value, 3);
    return true;
}

// The range goes into a local first, so a value that cannot be scaled leaves the last good range
// in place.
bool MeterDisplayState::AutoScaleSelf() {
    MeterRange range;
    if (!AutoScale(value, &range)) return false;
    low = range.low;
    high = range.high;
    scaleText = range.scaleText;
    return true;
}

MeterReadout FormatMeterReadout(double value) {
    MeterReadout readout;
    char text[64];
    FormatNumber(text, sizeof text, value, 2, 0, kNumLeadingBlank);
    std::string digits(text);
    while (!digits.empty() && digits.back() == ' ') digits.pop_back();
    readout.suffix = " ";
    if (!digits.empty() && std::isalpha(static_cast<unsigned char>(digits.back()))) {
        readout.suffix = std::string(1, digits.back());
        digits.pop_back();
    }
    if (digits.empty() || (digits[0] != ' ' && digits[0] != '-')) digits.insert(digits.begin(), ' ');
    readout.digits = digits;
    return readout;
}

// The unit text is kept even when it gives no usable factor; the factor then stays 1, so a caller
// dividing by it never meets zero or infinity.
MeterScale MeterScaleOf(const std::string& scaleText) {
    MeterScale scale;
    size_t first = scaleText.find_first_not_of(' ');
    if (first == std::string::npos || CompareNoCase(scaleText.c_str() + first, "None") == 0) return scale;
    const std::string text = scaleText.substr(first);
    int error = 0;
    const double factor = ParseNumber(("1" + text).c_str(), &error);
    if (!error && factor != 0 && std::isfinite(factor)) scale.factor = factor;
    scale.unit = text;
    return scale;
}

bool MeterIsAmmeter(const char* ampsOrVolts) {
    return ampsOrVolts && CompareNoCase(ampsOrVolts, "AMPS") == 0;
}

// An empty text counts as on, just like an absent one.
bool MeterAutoscaleOn(const char* autoscale) {
    return !autoscale || !*autoscale || CompareNoCase(autoscale, "On") == 0;
}

int BarLevelHeight(int height, double value, double low, double high) {
    if (low == high) high += 1;
    if (value < low) value = low;
    if (value > high) value = high;
    // A height of 40 over 0 to 5 with value 2.2 gives 17.6, cut to 17. Widening an empty range
    // beforehand keeps this division from being by zero.
    double level = std::trunc(double(height) / (high - low) * (value - low));
    if (level > height) return height;
    if (level < 0) return 0;
    return int(level);
}

double TurnMotorAngle(double angle, double dt, double speed, double voltage) {
    angle += dt * speed * voltage * 360;
    // A runaway product must not leave the pointer unplaceable.
    if (!std::isfinite(angle)) return 0;
    // From 350 degrees a step of 36 gives 386, which becomes 26. Exactly 360 is left alone, and
    // fractions are dropped only when the angle leaves the range.
    if (angle > 360 || angle < 0) angle = std::fmod(std::trunc(angle), 360.0);
    return angle;
}

// The time is stored before the turn, so a second call with the same `now` moves nothing.
void MotorDisplayState::Advance(double now) {
    double dt = now - lastTime;
    lastTime = now;
    if (dt != 0) angle = TurnMotorAngle(angle, dt, speed, voltage);
}
