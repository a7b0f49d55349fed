// The filter designer's record: what the user specifies (FilterSpec) and what
// a design writes back (order, pole data per stage, component values and the
// transfer-function texts that the generated circuit shows).
//
// Everything here is headless: the designer sheet edits the record, the
// settings files store it, DesignFilter (designer.h) fills it and circuit
// generation turns its value arrays into parts.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/numbers.h"
#include "filter/valueset.h"

class CCirDoc;

namespace filter {

enum FilterType : int32_t { kLowPass = 0, kHighPass = 1, kBandPass = 2, kNotch = 3, kDelay = 4 };
enum FilterResponse : int32_t {
    kButterworth = 0,
    kChebyshev = 1,
    kBessel = 2,
    kElliptic = 3,
    kInverseChebyshev = 4,
};
enum StageCircuit : int32_t {
    kSallenKey = 0,
    kMfb = 1,
    kTowThomas = 2,
    kFleischerTow = 3,
    kKhn = 4,
    kAckerMossberg = 5,
    kDabp = 6,
    kTowThomas2 = 7,
};

constexpr double kPi = 3.14159265358979323846;
constexpr int kTypeCount = 5;
constexpr int kResponseCount = 5;
// Every per-stage list holds this many entries; a design never needs more.
constexpr int kMaxStages = 35;
// Largest order a design accepts (Bessel: kMaxBesselOrder).
constexpr int kMaxOrder = 32;
constexpr int kMaxBesselOrder = 10;

// A component that is not placed, and one that is replaced by a wire.
constexpr double kAbsent = 1e100;
constexpr double kShorted = 1e-100;

// The passband ripple at which a Butterworth response is 3 dB down at its
// edge: |10 log10 0.5|.
double DefaultRipple();

const char* FilterTypeName(int type);          // "Low-Pass" ... "Delay", "" outside
const char* FilterResponseName(int response);  // "Butterworth" ... "Inverse Chebyshev"
const char* StageCircuitName(int circuit);     // "Sallen-Key" ... "Tow-Thomas 2"

using StageArray = std::array<double, kMaxStages>;

struct FilterSpec {
    int32_t stageCircuit[kTypeCount][kResponseCount][kMaxStages] = {};
    int32_t ladderForm = 0;  // 0 "Standard" (shunt first), 1 "Dual" (series first)
    int32_t type = kLowPass;
    int32_t response = kButterworth;
    int32_t mode[kTypeCount] = {1, 1, 1, 1, 2};
    int32_t sameCircuit = 1;
    // Low-pass and high-pass, given by order and cutoff.
    double lpGain2 = 0, lpCutoff2 = 1000, lpRipple2 = 1.0;
    int32_t lpOrder2 = 3;
    double lpSteepness2 = 1.5;
    // Given by edges.
    double lpGain = 0, lpRipple = 0, lpPassband = 1000, lpAtten = 20, lpStopband = 2000;
    double hpGain = 0, hpRipple = 0, hpPassband = 2000, hpAtten = 20, hpStopband = 1000;
    double bpCenter = 1000, bpGain = 0, bpRipple = 0, bpPassband = 100, bpAtten = 20, bpStopband = 200;
    double bpEdges[4] = {};
    double notchCenter = 1000, notchGain = 0, notchRipple = 0, notchPassband = 200, notchAtten = 20,
           notchStopband = 100;
    double notchEdges[4] = {};
    // Band pass and notch, given by order, center and Q.
    double bpGain2 = 0, bpCenter2 = 1000, bpRipple2 = 1.0;
    int32_t bpOrder2 = 3;
    double bpSteepness2 = 1.5;
    double bpQ = 10;
    double delayGain2 = 0;
    int32_t delayOrder2 = 3;
    double delayTime = 0.001;
    double delaySteepness2 = 1.5;
    // Results of the last design.
    double designFreq = 0, designRipple = 0, designGain = 1;
    double impedanceScale = 1.0;
    double sourceLoadR = 50;
    std::string opampModel = "$IDEAL";
    int32_t oddLowPassStage = 0;
    int32_t oddHighPassStage = 0;
    int32_t gainAdjustStage = 1;
    std::string typeCaption;
    std::string responseCaption;

    bool operator==(const FilterSpec&) const = default;
};

class FilterDesign {
public:
    FilterDesign();
    virtual ~FilterDesign() = default;
    FilterDesign(const FilterDesign&) = default;
    FilterDesign& operator=(const FilterDesign&) = default;

    // Every default of the specification and of the options.
    virtual void SetDefaults();

    // The name of the stage template that realises a stage of `circuit`
    // (StageCircuit; 8 names a filter whose stages differ) in a filter of
    // `type`; hasZeros for elliptic and inverse Chebyshev responses. The
    // passive designer names its ladder sections by `circuit` 0 (Standard) or
    // 1 (Dual). A name that begins with "*" is a circuit not offered there.
    virtual const char* StageTemplateName(int hasZeros, int circuit, int type) const;
    bool CircuitOffered(int hasZeros, int circuit, int type) const {
        return StageTemplateName(hasZeros, circuit, type)[0] != '*';
    }

    // Number of stages the stage list shows: the second-order sections plus
    // the first-order stage of an odd low-pass or high-pass design.
    int StageCount(bool* odd, bool* lowOrHigh) const;
    // The circuit of stage i (0-based).
    int StageCircuitOf(int i) const;
    std::string FormatPolyNumber(double value) const;
    std::string FormatCompNumber(double value) const;

    // Generated texts.
    std::string idealNote, defineU, defineLP, defineXX;
    std::array<std::string, kMaxStages + 1> stageText;  // stages numbered from 1

    FilterSpec spec;
    FilterSpec lastDesignedSpec;

    int32_t setArrays = 1;
    int32_t stagesEdited = 0;
    int32_t stageCount = 0;
    int32_t sectionCount = 0;
    int32_t order = 2;
    int32_t active = 1;
    StageArray stageFN{}, stageF0{}, stageQ0{}, stageGain{};

    // The band Q of the last band-pass or notch design (centre over
    // bandwidth at the geometric centre), 1 for the other types.
    double designQ = 1;
    int32_t buildToMacroFile = 0;
    int32_t needGainStage = 0;
    double impedanceLevel = 0;
    double designOmega = 0;
    double levelRatio = 0;
    double baseCapacitance = 1e-8;
    double stageGainProduct = 1.0;
    int32_t quiet = 0;

    // Per-stage component values, entry i-1 for stage i.
    std::array<StageArray, 12> R{};
    std::array<StageArray, 5> C{};
    std::array<StageArray, 5> L{};

    // The values a generated circuit may use, per component kind.
    ValueSet resistorValues, capacitorValues, inductorValues;

    // Options of the response plots and of the generated circuit.
    int32_t autoScale = 1;
    int32_t viewCircuit = 1;
    int32_t createMacroToo = 0;
    FormatSpec polyFormat;
    FormatSpec compFormat;
    int32_t plotGain = 1, plotPhase = 0, plotGroupDelay = 0, separatePlots = 0;
    int32_t saveTitleText = 1, savePolynomialText = 1;
    int32_t saveTo = 1;  // 1 a new circuit window, 2 the current one
    int32_t saveAs = 2;  // 1 "Circuit", 2 "Macro"
    std::string macroName;
    int32_t autoMacroName = 1;
    int32_t dataPoints = 500;

    // The circuits an open designer sheet keeps (not owned, null when none):
    // the window it refills as the design changes while Show is on (set by
    // the sheet while it does so: updateInPlace), and the hidden circuit
    // the impulse and step windows simulate.
    int32_t updateInPlace = 0;
    CCirDoc* attachedCircuit = nullptr;
    CCirDoc* macroCircuit = nullptr;
};

}  // namespace filter
