// [Model Spec]: a model's thresholds, overshoot and pulse limits and Vmeas per
// corner, and the checks that compare them with each other and with the
// model's own thresholds when the section ends.
#include <cstdio>
#include <cstring>

#include "ibis/checker.h"

namespace ibis {

namespace {

// A row ties the item as it stands in the file to the name handed to RNG_Read. The two differ for
// the pulse items only, so "Pulse_high" is matched in the text and named in messages while its
// value is read as "PulseHigh".
struct SpecItem {
    const char* name;  // first item of the line
    const char* read;  // name the value is read under
};

// The row number is also the index into MSPEC::values, so the order must match the MSPEC
// constants. Vmeas has to stay last, because MSPEC_Line takes each code below kVmeas for an input
// item.
constexpr SpecItem kItems[MSPEC::kItems] = {
    {"Vinh", "Vinh"}, {"Vinl", "Vinl"}, {"Vinh+", "Vinh+"}, {"Vinh-", "Vinh-"}, {"Vinl+", "Vinl+"},
    {"Vinl-", "Vinl-"}, {"S_overshoot_high", "S_overshoot_high"}, {"S_overshoot_low", "S_overshoot_low"},
    {"D_overshoot_high", "D_overshoot_high"}, {"D_overshoot_low", "D_overshoot_low"},
    {"D_overshoot_time", "D_overshoot_time"}, {"Pulse_high", "PulseHigh"}, {"Pulse_low", "PulseLow"},
    {"Pulse_time", "PulseTime"}, {"Vmeas", "Vmeas"},
};

// Decides which models may carry thresholds, overshoot and pulse items; any other type gets a
// warning from MSPEC_Line.
bool InputType(int t) {
    return t == kInput || t == kIO || t == kIOOpenDrain || t == kIOOpenSink || t == kIOOpenSource ||
           t == kInputECL || t == kIOECL;
}

bool NoTimingLoad(int t) {
    return t == kInput || t == kInputECL || t == kTerminator || t == kSeries || t == kSeriesSwitch;
}

// Corner k is 0 for typical, 1 for minimum and 2 for maximum, here as well as in Takes and
// CornerValue.
const char* const kCornerTexts[3] = {"Typ", "Min", "Max"};

// A corner takes part in a comparison when its status is a number or NA; its
// value is then the corner's own number, or the typical value for NA.
bool Takes(const RNG& r, int k) { return k == 0 || r.At(k == 1 ? kMin : kMax).status != kNotGiven; }
// Expects a typical value that is a number, since that is what NA falls back to. With typ 2.0, min
// NA and max 2.2 the three corners give 2.0, 2.0 and 2.2.
double CornerValue(const RNG& r, int k) {
    if (k == 0) return r.typ.v;
    const Value& v = r.At(k == 1 ? kMin : kMax);
    return v.IsNumber() ? v.v : r.typ.v;
}

}  // namespace

// Starts an empty spec for the model. A second section is reported and replaces the first, whose
// values are dropped before the new object is made.
void Checker::MSPEC_Open(const char* text, std::unique_ptr<MSPEC>& spec) {
    if (spec) {
        ERR_LineError("Model Specification: Already Defined for this model");
        spec.reset();
    }
    if (!CMN_Malloc(sizeof(MSPEC))) {
        ERR_LineBug("Unable to Allocate Memory: %s %d", "ibis/MSPEC", __LINE__);
        return;
    }
    spec = std::make_unique<MSPEC>();
    const char* close = std::strchr(text, ']');
    LINEITEMS items;
    // The keyword itself counts as one item, so two stray items after the bracket are reported as
    // 3 where 1 is expected.
    if (CMN_SplitLineNoDelimiter(close ? close + 1 : "", 0, items) && items.uiItemCount > 0)
        ERR_LineError("Incorrect Number of Line Items (%d) For %s: Expecting %d", items.uiItemCount + 1, "Model Spec", 1);
    // Kept for MSPEC_Close, which runs when line_ has already moved on and still has to name the
    // line that opened the section.
    mspecLine_ = line_;
}

// Matches the first item against kItems, warns if the model type does not suit it, refuses a
// second value and then lets RNG_Read fill the slot.
void Checker::MSPEC_Line(const char* text, MSPEC& spec, const MDL& model) {
    LINEITEMS first;
    if (!CMN_SplitLine(text, 1, '=', first)) return;
    int code = -1;
    // The whole item must match, case included, so "Vinh+" is not taken for "Vinh". The names are
    // unique, so running on after a hit does no harm.
    for (int i = 0; i < MSPEC::kItems && first.Item(0); ++i)
        if (std::strcmp(first.Item(0), kItems[i].name) == 0) code = i;
    if (code < 0) {
        ERR_LineError("Unknown Line Among Model Spec Data");
        return;
    }
    const char* name = kItems[code].name;
    // This is a warning only: the value is still stored and takes part in the checks at the end of
    // the section.
    if ((code < MSPEC::kVmeas && !InputType(model.type)) || (code == MSPEC::kVmeas && NoTimingLoad(model.type))) {
        const char* type = MDL_TypeText(model.type);
        ERR_LineWarning("%s should not be specified for model type %s", name, *type ? type : "No Type");
    }
    std::unique_ptr<RNG>& field = spec.values[code];
    // The first value wins; a repeated line is reported and not read.
    if (field) {
        ERR_LineError("%s Already Defined For Model '%s'", name, model.name.c_str());
        return;
    }
    const char* rest = text;
    while (*rest == ' ' || *rest == '\t') ++rest;
    rest += std::strlen(name);
    RNG_Read(rest, kItems[code].read, field);
    // The range stays stored after this error, but the comparisons in MSPEC_Close pass over a
    // range whose typical value is not a number.
    if (field && field->typ.status == kNA) ERR_LineError("'NA' not allowed for Typical value");
}

// Runs the checks between items, which have to wait until all lines of the section are in. The
// model must have a spec, as the pointer is used without a test.
void Checker::MSPEC_Close(const MDL& model) {
    const MSPEC& s = *model.modelSpec;
    const int line = static_cast<int>(mspecLine_);
    const RNG* v[MSPEC::kItems];
    // Plain pointers borrowed from the spec; null stands for an item that was not given.
    for (int i = 0; i < MSPEC::kItems; ++i) v[i] = s.values[i].get();
    // True only when all four hysteresis thresholds are present. It decides below which threshold
    // the pulse limits are held against.
    model.modelSpec->hysteresis =
        v[MSPEC::kVinhPlus] && v[MSPEC::kVinhMinus] && v[MSPEC::kVinlPlus] && v[MSPEC::kVinlMinus];

    // a against b per corner: `greater` wants a > b (or a >= b with `orEqual`), else a < b.
    auto compare = [&](const RNG* a, const char* aName, const RNG* b, const char* bName, bool greater, bool orEqual) {
        // A missing side or one without a typical number ends the comparison silently; reporting a
        // missing companion is left to the callers.
        if (!a || !b || !a->typ.IsNumber() || !b->typ.IsNumber()) return;
        for (int k = 0; k < 3; ++k) {
            if (!Takes(*a, k) || !Takes(*b, k)) continue;
            const double x = CornerValue(*a, k), y = CornerValue(*b, k);
            const bool ok = greater ? (orEqual ? x >= y : x > y) : x < y;
            if (ok) continue;
            // orEqual is tested first, which works because it is passed only together with
            // greater.
            const char* format = orEqual   ? "%s(%s) is not greater than or equal to %s(%s) for Model Spec defined on line %d"
                                 : greater ? "%s(%s) is not greater than %s(%s) for Model Spec defined on line %d"
                                           : "%s(%s) is not less than %s(%s) for Model Spec defined on line %d";
            ERR_Warning(format, aName, kCornerTexts[k], bName, kCornerTexts[k], line);
        }
    };
    // Compares a range with one number of the model that holds for all corners. The message still
    // puts the corner after both names.
    auto compareSingle = [&](const RNG* a, const char* aName, double y, const char* bName, bool greater) {
        if (!a || !a->typ.IsNumber()) return;
        for (int k = 0; k < 3; ++k) {
            if (!Takes(*a, k)) continue;
            const double x = CornerValue(*a, k);
            if (greater ? x > y : x < y) continue;
            ERR_Warning(greater ? "%s(%s) is not greater than %s(%s) for Model Spec defined on line %d"
                                : "%s(%s) is not less than %s(%s) for Model Spec defined on line %d",
                        aName, kCornerTexts[k], bName, kCornerTexts[k], line);
        }
    };
    // Each corner (typical, maximum, minimum) on the wrong side of zero.
    auto sign = [&](const RNG* r, const char* name, bool mustBePositive) {
        // These are indexes into kCornerTexts, so the messages come out as Typ, Max, Min.
        static const int kOrder[3] = {0, 2, 1};
        for (int k : kOrder) {
            // r is used without a null test, so sign may be called only after typNumber has
            // accepted the range.
            if (!Takes(*r, k)) continue;
            const double x = CornerValue(*r, k);
            // Zero passes in both directions.
            if (mustBePositive ? x >= 0 : x <= 0) continue;
            char label[64];
            std::snprintf(label, sizeof label, "%s (%s)", name, kCornerTexts[k]);
            ERR_Warning(mustBePositive ? "%s is less than zero for Model Spec defined on line %d"
                                       : "%s is greater than zero for Model Spec defined on line %d",
                        label, line);
        }
    };
    // A missing companion item is an error, while a value that compares badly is only a warning.
    auto needs = [&](const char* what, const char* needed) {
        ERR_Error("%s requires %s to be specified for Model Spec defined on line %d", what, needed, line);
    };
    auto typNumber = [](const RNG* r) { return r && r->typ.IsNumber(); };

    const RNG *vinhP = v[MSPEC::kVinhPlus], *vinhM = v[MSPEC::kVinhMinus], *vinlP = v[MSPEC::kVinlPlus],
              *vinlM = v[MSPEC::kVinlMinus];
    if (vinhP || vinhM || vinlP || vinlM) {
        // An incomplete set gives one warning and no pair is compared. The pulse checks then fall
        // back to the plain thresholds.
        if (!s.hysteresis) {
            ERR_Warning("All %s Hystereis Thresholds should be specified for Model Spec defined on line %d", "", line);
        } else {
            compare(vinhP, "Vinh+", vinhM, "Vinh-", true, true);
            compare(vinlP, "Vinl+", vinlM, "Vinl-", true, true);
        }
    }
    const RNG *sHigh = v[MSPEC::kSOvershootHigh], *sLow = v[MSPEC::kSOvershootLow];
    const RNG *dHigh = v[MSPEC::kDOvershootHigh], *dLow = v[MSPEC::kDOvershootLow], *dTime = v[MSPEC::kDOvershootTime];
    if (typNumber(sHigh)) sign(sHigh, "S_overshoot_high", true);
    if (typNumber(sLow)) sign(sLow, "S_overshoot_low", false);
    if (typNumber(dHigh)) {
        sign(dHigh, "D_overshoot_high", true);
        // A static limit that is present but has no typical number is not reported as missing;
        // compare just leaves it out.
        if (sHigh) compare(dHigh, "D_overshoot_high", sHigh, "S_overshoot_high", true, false);
        else needs("D_overshoot_high", "S_overshoot_high");
        if (!dTime) needs("D_overshoot_high", "D_overshoot_time");
    }
    if (typNumber(dLow)) {
        sign(dLow, "D_overshoot_low", false);
        if (sLow) compare(dLow, "D_overshoot_low", sLow, "S_overshoot_low", false, false);
        else needs("D_overshoot_low", "S_overshoot_low");
        if (!dTime) needs("D_overshoot_low", "D_overshoot_time");
    }
    if (typNumber(dTime)) {
        // The time is an orphan only if both dynamic limits are absent. One without a typical
        // number still counts as present.
        if (!dLow && !dHigh) ERR_Warning("orphan %s found for Model Spec defined on line %d", "D_overshoot_time", line);
        else sign(dTime, "D_overshoot_time", true);
    }
    const RNG *pHigh = v[MSPEC::kPulseHigh], *pLow = v[MSPEC::kPulseLow], *pTime = v[MSPEC::kPulseTime];
    if (typNumber(pHigh)) {
        if (!pTime) needs("Pulse_high", "Pulse_time");
        // The reference is chosen in order: Vinh- of a full hysteresis set, Vinl of this section,
        // then Vinl of the model. Only when none of them exists is it an error.
        if (s.hysteresis) compare(pHigh, "Pulse_high", vinhM, "Vinh-", true, false);
        else if (v[MSPEC::kVinl]) compare(pHigh, "Pulse_high", v[MSPEC::kVinl], "Vinl", true, false);
        else if (model.vinl) compareSingle(pHigh, "Pulse_high", *model.vinl, "Vinl", true);
        else needs("Pulse_high", "Thresholds or Hysteresis Thresholds");
    }
    // Mirrors the high pulse with Vinl+ or Vinh as the upper bound. With a model Vinh of 2.0 and
    // Pulse_low of 1.0, NA and 2.2, typical and minimum pass as 1.0 and the maximum draws a
    // warning.
    if (typNumber(pLow)) {
        if (s.hysteresis) compare(pLow, "Pulse_low", vinlP, "Vinl+", false, false);
        else if (v[MSPEC::kVinh]) compare(pLow, "Pulse_low", v[MSPEC::kVinh], "Vinh", false, false);
        else if (model.vinh) compareSingle(pLow, "Pulse_low", *model.vinh, "Vinh", false);
        else needs("Pulse_low", "Thresholds or Hysteresis Thresholds");
        if (!pTime) needs("Pulse_low", "Pulse_time");
    }
    if (typNumber(pTime)) {
        if (!pHigh && !pLow) ERR_Warning("orphan %s found for Model Spec defined on line %d", "Pulse_time", line);
        else sign(pTime, "Pulse_time", true);
    }
}

}  // namespace ibis
