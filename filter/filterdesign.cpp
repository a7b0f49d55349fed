/*
 * Gives a FilterDesign its defaults and answers lookups on it: display names, stage counts, the
 * template that realises a stage, and numbers as text. The name tables are indexed directly by the
 * enum values of the header, so both must keep the same order. A passive design uses its ladder
 * form wherever an active one uses a stage circuit.
 */
#include "filter/filterdesign.h"

#include <cmath>
#include <cstring>

namespace filter {

// About 3.0103 dB, computed once on the first call. At this ripple 10^(ripple / 10) - 1 is 1, to
// rounding.
double DefaultRipple() {
    static const double ripple = std::fabs(10 * std::log10(0.5));
    return ripple;
}

const char* FilterTypeName(int type) {
    static const char* const names[] = {"Low-Pass", "High-Pass", "Bandpass", "Notch", "Delay"};
    return type >= 0 && type < kTypeCount ? names[type] : "";
}

const char* FilterResponseName(int response) {
    static const char* const names[] = {"Butterworth", "Chebyshev", "Bessel", "Elliptic", "Inverse Chebyshev"};
    return response >= 0 && response < kResponseCount ? names[response] : "";
}

const char* StageCircuitName(int circuit) {
    static const char* const names[] = {"Sallen-Key", "MFB",     "Tow-Thomas", "Fleischer-Tow",
                                        "KHN",        "Acker-Mossberg", "DABP", "Tow-Thomas 2"};
    // Circuit 8, which StageTemplateName accepts for mixed stages, has no display name and gives
    // an empty text.
    return circuit >= 0 && circuit < 8 ? names[circuit] : "";
}

FilterDesign::FilterDesign() {
    resistorValues.kindName = "Resistor";
    capacitorValues.kindName = "Capacitor";
    inductorValues.kindName = "Inductor";
    // During construction this virtual call runs the FilterDesign version even for a derived
    // class, which must apply its own defaults itself.
    SetDefaults();
}

void FilterDesign::SetDefaults() {
    // A reset keeps the choice between active and passive. Component values, texts and
    // lastDesignedSpec are not touched either.
    const int32_t keepActive = active;
    FilterSpec fresh;
    const double ripple = DefaultRipple();
    // Replaces the zeros of a new FilterSpec, so Mode 1 starts with a usable ripple.
    fresh.lpRipple = fresh.hpRipple = fresh.bpRipple = fresh.notchRipple = ripple;
    // Delay stages are realised with the MFB all-pass unless the user chooses.
    for (int r = 0; r < kResponseCount; ++r)
        for (int i = 0; i < kMaxStages; ++i) fresh.stageCircuit[kDelay][r][i] = kMfb;
    spec = fresh;
    stageFN.fill(0);
    stageF0.fill(0);
    stageQ0.fill(0);
    stageGain.fill(1.0);
    stageGain[0] = 1.0;
    setArrays = 1;
    quiet = 0;
    order = 2;
    stageGainProduct = 1.0;
    active = keepActive;
    ParseFormatSpec(&polyFormat, "5G");
    ParseFormatSpec(&compFormat, "5");
    autoScale = 1;
    viewCircuit = 1;
    plotGain = 1;
    plotPhase = plotGroupDelay = separatePlots = 0;
    saveTitleText = savePolynomialText = 1;
    saveTo = 1;
    saveAs = 2;
    macroName.clear();
    autoMacroName = 1;
    dataPoints = 500;
    resistorValues.exact = capacitorValues.exact = 1;
}

// Order 5 low pass has 2 sections and shows 3 stages; a band pass of order 3 shows its 3 sections.
// Either output pointer may be null.
int FilterDesign::StageCount(bool* odd, bool* lowOrHigh) const {
    const bool isOdd = order % 2 != 0;
    const bool isLowOrHigh = spec.type == kLowPass || spec.type == kHighPass;
    if (odd) *odd = isOdd;
    if (lowOrHigh) *lowOrHigh = isLowOrHigh;
    return sectionCount + (isOdd && isLowOrHigh ? 1 : 0);
}

int FilterDesign::StageCircuitOf(int i) const {
    // The ladder form, 0 or 1, is also the circuit number StageTemplateName expects of a passive
    // design.
    if (!active) return spec.ladderForm;
    if (spec.type < 0 || spec.type >= kTypeCount || spec.response < 0 || spec.response >= kResponseCount || i < 0 ||
        i >= kMaxStages)
        return kSallenKey;
    return spec.stageCircuit[spec.type][spec.response][i];
}

namespace {

// [has zeros][circuit][type]: Low-Pass, High-Pass, Bandpass, Notch, Delay.
const char* const kActiveTemplates[2][9][5] = {
    {
        {"LS", "HS", "PS", "RS", "**"},
        {"LM", "HM", "PM", "**", "AM"},
        {"LT", "**", "PT", "RT", "AT"},
        {"LF", "HF", "PF", "RF", "AF"},
        {"LK", "HK", "PK", "RK", "**"},
        {"LA", "**", "PA", "RA", "AA"},
        {"**", "**", "PD", "**", "AD"},
        {"LX", "LX", "LX", "LX", "LX"},
        {"XX", "XX", "XX", "**", "**"},
    },
    {
        {"LSE", "HSE", "PSE", "RSE", "***"},
        {"***", "***", "***", "***", "***"},
        {"***", "***", "***", "***", "***"},
        {"LFE", "HFE", "PFE", "RFE", "***"},
        {"***", "***", "***", "***", "***"},
        {"***", "***", "***", "***", "***"},
        {"***", "***", "***", "***", "***"},
        {"LXE", "LXE", "LXE", "LXE", "***"},
        {"XXX", "XXX", "XXX", "***", "***"},
    },
};

// Indexed by ladder form, then type. Zeros make no difference here, and delay is not offered.
const char* const kPassiveTemplates[2][5] = {
    {"P_LS", "P_HS", "P_PS", "P_NS", "**"},
    {"P_LD", "P_HD", "P_PD", "P_ND", "**"},
};

std::string FormatWith(const FormatSpec& format, double value) {
    char buffer[200];
    FormatValueWithSpec(&format, buffer, sizeof buffer, value, 0, 2);
    size_t length = std::strlen(buffer);
    while (length > 0 && buffer[length - 1] == ' ') --length;
    // Trailing blanks went first, so a text of nothing but blanks has length 0 by now and gives an
    // empty string.
    size_t first = 0;
    while (first < length && buffer[first] == ' ') ++first;
    return std::string(buffer + first, length - first);
}

}  // namespace

// Numbers outside the tables give a name starting with an asterisk, which CircuitOffered reads as
// not offered. For an active design with zeros, Sallen-Key and notch give RSE; MFB and notch
// without zeros give two asterisks.
const char* FilterDesign::StageTemplateName(int hasZeros, int circuit, int type) const {
    if (type < 0 || type >= kTypeCount) return "**";
    if (!active) return circuit == 0 || circuit == 1 ? kPassiveTemplates[circuit][type] : "**";
    if (circuit < 0 || circuit > 8) return "**";
    return kActiveTemplates[hasZeros ? 1 : 0][circuit][type];
}

std::string FilterDesign::FormatPolyNumber(double value) const { return FormatWith(polyFormat, value); }
std::string FilterDesign::FormatCompNumber(double value) const { return FormatWith(compFormat, value); }

}  // namespace filter
