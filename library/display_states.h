// What the animated display records of a shape (LEDs, seven-segment digits,
// switches, meters, bars, traffic lights, relays, motors) remember of the last
// simulation, so that a schematic keeps showing it after the run is released,
// and the small rules by which those values become colours, ranges and angles.
// The drawers read live values while a solution exists and these states
// otherwise; everything here is free of drawing so that it can be checked alone.
#pragma once

#include <cstdint>
#include <string>

#include "document/ctdoc.h"
#include "platform/types.h"

// Colour indexes of the schematic colour table that the displays use.
constexpr uint8_t kDisplayLitColour = 9;     // a lit segment, the top lamp
constexpr uint8_t kDisplayUnlitSegment = 9;  // a segment before its first capture

// A component has at most one state; its circuit keeps it (CCirDoc::displayStates)
// and deletes it through this base.
struct AnimatedDisplayState : SchematicOwnedObject {};

// Digital node states keep their level in the low three bits: "0RF1XZ?".
constexpr int kDigitalLevelOne = 3;
inline int DigitalLevel(uint16_t state) { return state & 7; }

struct LedDisplayState : AnimatedDisplayState {
    uint8_t colour = 0;
};
// The circuit style entry whose colour shows a digital LED at `level`; null
// for levels without one (6 and 7).
const char* LedLevelStyleName(int level);

// Segments a to g: top, upper right, lower right, bottom, lower left, upper
// left, middle.
enum SevenSegment : int { kSegA, kSegB, kSegC, kSegD, kSegE, kSegF, kSegG, kSegmentCount };

struct SevenSegmentDisplayState : AnimatedDisplayState {
    uint8_t segments[kSegmentCount] = {9, 9, 9, 9, 9, 9, 9};
    // A segment is lit when its input's being at 1 agrees with the active level
    // (ON STATE "LOW" makes the display active low); an unlit segment shows the
    // component's own colour.
    void Capture(const uint16_t inputs[kSegmentCount], bool activeHigh, uint8_t componentColour);
};
// True unless the ON STATE text reads "LOW" (any case); absent means high.
bool SevenSegmentActiveHigh(const char* onState);
// Bit n set when segment n is lit for `ch` in a digit cell of the digital
// meter: digits, 'e'/'E', every other character blank ('.' and '-' are drawn
// apart from the segments and light none).
unsigned DigitCellSegments(char ch);

struct SwitchDisplayState : AnimatedDisplayState {
    platform::Rect click;  // circuit units, set by every draw
};

struct AnalogLedDisplayState : AnimatedDisplayState {
    int32_t on = 1;
    int32_t Capture(double diodeCurrent, double onCurrent) {
        on = diodeCurrent >= onCurrent ? 1 : 0;
        return on;
    }
};

struct RelayDisplayState : AnimatedDisplayState {
    double parameters[5] = {};
    double coilCurrent = 0;
    void Capture(const double relayParameters[5], double current, bool absolute);
    // Pulled in once the coil current passes the mean of the pull-in and
    // drop-out currents (the second and third parameters).
    bool Energised() const { return coilCurrent > (parameters[1] + parameters[2]) / 2; }
};

struct TrafficLightDisplayState : AnimatedDisplayState {
    double lamps[3] = {};  // top, middle, bottom lamp voltages
    double threshold = 0;
    bool Lit(int lamp) const { return lamps[lamp] >= threshold; }
};

enum MeterLabel : int { kMeterDigital, kMeterAnalog, kMeterVolts, kMeterAmps, kMeterAutoscale, kMeterLabelCount };

struct MeterRange {
    double low = 0, high = 0;
    std::string lowText, highText;  // "%g" of each
    std::string scaleText;          // engineering suffix of the value, " " when none
};

struct MeterDisplayState : AnimatedDisplayState {
    double value = 0.0;
    double low = 0.0;
    double high = 20.0;
    int32_t autoscale = 1;
    std::string scaleText;
    platform::Rect labels[kMeterLabelCount];

    // The decade range that holds `value`: 0 to the next power of ten above
    // it, or minus that to -0 for a negative value. False (nothing set) when
    // the value does not print in exponent form (infinite or not a number).
    static bool AutoScale(double value, MeterRange* range);
    // AutoScale on the state's own value, keeping the range and suffix.
    bool AutoScaleSelf();
};
// The meter's value: the ammeter's current, else the terminal difference.
bool MeterIsAmmeter(const char* ampsOrVolts);
// AUTOSCALE reads "On" (any case); a meter without the attribute scales itself.
bool MeterAutoscaleOn(const char* autoscale);

// The digital meter's readout: the value in engineering notation with two
// decimals, its first character the sign position (a blank or "-"), and the
// scale letter cut off into `suffix` (a blank when there is none).
struct MeterReadout {
    std::string digits;
    std::string suffix;
};
MeterReadout FormatMeterReadout(double value);

// The analog meter's dial scale: the factor its low and high texts are
// divided by ("1" followed by the scale text, 1 when that is no number) and
// the letter its unit text begins with. "None" and an empty text scale by 1.
struct MeterScale {
    double factor = 1.0;
    std::string unit;
};
MeterScale MeterScaleOf(const std::string& scaleText);

struct BarDisplayState : AnimatedDisplayState {
    double value = 0, low = 0, high = 0;
};
// Height in pixels of the bar's level in a box `height` high: clamped into
// the range (which is widened by 1 when empty) and never above the top.
int BarLevelHeight(int height, double value, double low, double high);

struct MotorDisplayState : AnimatedDisplayState {
    double speed = 0;    // revolutions per second per volt
    double voltage = 0;
    double angle = 0;    // degrees
    double lastTime = 0; // seconds
    // Turns the pointer to `now`; the first call after a capture (last time 0)
    // turns it by the whole time since the start.
    void Advance(double now);
};
// angle + dt x speed x voltage x 360, brought back to whole degrees within a
// turn once it leaves 0..360 (a negative angle stays negative).
double TurnMotorAngle(double angle, double dt, double speed, double voltage);
