/*
 * Copies the results of a running analysis into the display states from which animated parts are
 * drawn. CaptureDisplayStates walks the document's object pool and, for meters, bars, traffic
 * lights and motors, reads pin voltages or part values from the RunValueSource and stores them
 * with the part's limits in document.displayStates. A part whose values cannot be read keeps the
 * readings it had. Meters on automatic range also write that range back to their attributes, so a
 * capture can mark the document as modified. IsAnimatedPart and HasAnimatedParts answer by part
 * type alone and read no run values.
 */
#include "schematic/animate.h"

#include <cstdlib>
#include <string>

#include "core/chars.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/component_defs.h"
#include "library/display_draw.h"
#include "schematic/attrdlg_rules.h"
#include "schematic/runvalues.h"

namespace {

int an_Type(const SchematicObject& part) { return part.definition ? part.definition->type : -1; }

// Only the leading number of the text counts, so "2.5V" gives 2.5. The fallback is returned for a
// missing or empty text and for one that does not begin with a number.
double an_Number(const SchematicObject& part, int id, double fallback) {
    const char* text = GetAttributeText(&part, id);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    return end == text ? fallback : v;
}

// The voltage of the part's pin; ground and unconnected pins read 0.
bool an_PinVoltage(const SchematicObject& part, int pin, RunValueSource& source, double* v) {
    *v = 0.0;
    if (pin >= part.pinCount || !part.pinNodes) return false;
    const int node = part.pinNodes[pin];
    // Ground is a valid 0 and returns true, while false means that no value could be had;
    // an_Difference computes with the first and gives up on the second.
    if (node <= 0) return true;
    double value[2] = {};
    if (!source.NodeValue(node, value)) return false;
    *v = value[0];
    return true;
}

bool an_Difference(const SchematicObject& part, RunValueSource& source, double* v) {
    double a = 0, b = 0;
    if (!an_PinVoltage(part, 0, source, &a) || !an_PinVoltage(part, 1, source, &b)) return false;
    *v = a - b;
    return true;
}

// The automatic range is kept in the meter's LOW, HIGH and SCALE (where it
// has them), so that switching Autoscale off holds the range it shows.
void an_KeepMeterRange(CCirDoc& document, SchematicObject& part, const MeterRange& range) {
    bool changed = false;
    // The text is compared before it is written, because captures repeat during a run; only a real
    // change reaches SetAttribute and the modified flag.
    auto keep = [&](int id, const std::string& text) {
        if (!FindAttribute(&part, id)) return;
        const char* now = GetAttributeText(&part, id);
        if (now && text == now) return;
        if (SetAttribute(&document, &part, id, text.c_str())) changed = true;
    };
    keep(kAttrLow, range.lowText);
    keep(kAttrHigh, range.highText);
    // A value without a suffix scales by 1, which the attribute spells "None".
    const bool blank = range.scaleText.find_first_not_of(' ') == std::string::npos;
    keep(kAttrScale, blank ? std::string("None") : range.scaleText);
    if (changed) document.SetModifiedFlag();
}

void an_CaptureMeter(CCirDoc& document, SchematicObject& part, RunValueSource& source) {
    auto* state = TakeDisplayState<MeterDisplayState>(document.displayStates, &part);
    // Stored before the value is read, so the state follows the Autoscale attribute even when the
    // source has nothing for the meter and the function returns early.
    state->autoscale = MeterAutoscaleOn(GetAttributeText(&part, kAttrAutoscale)) ? 1 : 0;
    double value = 0;
    bool have = false;
    if (MeterIsAmmeter(GetAttributeText(&part, kAttrAmpsOrVolts))) {
        double current[2] = {};
        have = source.PartValue(part, 0, current);
        value = current[0];
    } else {
        have = an_Difference(part, source, &value);
    }
    if (!have) return;
    state->value = value;
    const char* analog = GetAttributeText(&part, kAttrAnalogOrDigital);
    const bool digital = analog && CompareNoCase(analog, "DIGITAL") == 0;
    MeterRange range;
    if (state->autoscale && !digital) {
        // When AutoScale finds no range, the limits and scale text of the previous capture stay.
        if (MeterDisplayState::AutoScale(value, &range)) {
            state->low = range.low;
            state->high = range.high;
            state->scaleText = range.scaleText;
            an_KeepMeterRange(document, part, range);
        }
    } else {
        // Reached with Autoscale off, and for a digital readout in either setting. The limits then
        // come from the attributes, 0 to 10 where these hold no number.
        state->low = an_Number(part, kAttrLow, 0.0);
        state->high = an_Number(part, kAttrHigh, 10.0);
    }
}

}  // namespace

bool IsAnimatedPart(const SchematicObject& part) {
    switch (an_Type(part)) {
        case kTypeTrafficLight:
        case kTypeAnalogLed:
        case kTypeRelay:
        case kTypeDigitalLed:
        case kTypeSevenSegment:
        case kTypeMeter:
        case kTypeAnalogBar:
        case kTypeMotor:
            return true;
        default:
            return false;
    }
}

bool HasAnimatedParts(const CCirDoc& document) {
    for (PoolItem* item = document.objects.first; item; item = item->next) {
        if (item->type == kPoolItemDead) continue;
        const auto& part = *static_cast<const SchematicObject*>(item);
        if (part.IsComponent() && IsAnimatedPart(part)) return true;
    }
    return false;
}

void CaptureDisplayStates(CCirDoc& document, RunValueSource& source, double time) {
    DisplayStateMap& states = document.displayStates;
    for (PoolItem* item = document.objects.first; item; item = item->next) {
        // Dead entries stay linked in the pool, so they are skipped before the item is treated as
        // a part.
        if (item->type == kPoolItemDead) continue;
        auto& part = *static_cast<SchematicObject*>(item);
        if (!part.IsComponent()) continue;
        switch (an_Type(part)) {
            case kTypeMeter: an_CaptureMeter(document, part, source); break;
            case kTypeAnalogBar: {
                double v = 0;
                if (!an_Difference(part, source, &v)) break;
                auto* state = TakeDisplayState<BarDisplayState>(states, &part);
                state->value = v;
                state->low = an_Number(part, kAttrLow, 0.0);
                state->high = an_Number(part, kAttrHigh, 20.0);
                break;
            }
            case kTypeTrafficLight: {
                double lamps[3];
                bool have = true;
                // The pin is read before "&& have" is tested, so a failed lamp does not keep the
                // later ones from being read. The state is touched only when all three succeeded.
                for (int n = 0; n < 3; ++n) have = an_PinVoltage(part, n, source, &lamps[n]) && have;
                if (!have) break;
                auto* state = TakeDisplayState<TrafficLightDisplayState>(states, &part);
                for (int n = 0; n < 3; ++n) state->lamps[n] = lamps[n];
                // A lamp lights from HIGH volts (2.5 when the part has none).
                state->threshold = an_Number(part, kAttrHigh, 2.5);
                break;
            }
            case kTypeMotor: {
                double v = 0;
                if (!an_Difference(part, source, &v)) break;
                auto* state = TakeDisplayState<MotorDisplayState>(states, &part);
                state->speed = an_Number(part, kAttrRpspv, 1.0);
                state->voltage = v;
                // A new run starts the pointer's clock again.
                if (time < state->lastTime) state->lastTime = 0;
                // Speed and voltage are stored before this call, so Advance finds this point's
                // values in the state.
                state->Advance(time);
                break;
            }
            default: break;
        }
    }
}
