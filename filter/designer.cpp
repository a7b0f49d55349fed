/*
 * Turns a filter specification into an order, stage values and texts, and passes the result to the
 * installed circuit builder. DesignFilter drives it: ReadMode1 (band edges) or ReadMode2 (typed
 * order) fills a Working record, EstimateOrder supplies the order in Mode 1, a Realise function
 * computes the stages, and Denormalise scales them. Denormalise reads the scale constants, so
 * these have to be set first. Results land in the FilterDesign record and in globals such as
 * designOrder, which seeds the order of the next design.
 */
#include "filter/designer.h"

#include <algorithm>
#include <cmath>

#include "core/report_port.h"
#include "engine/acrun.h"
#include "filter/filtermessages.h"
#include "filter/prototype.h"
#include "filter/stages.h"

namespace filter {

// Written in step 9 of DesignFilter, so a quiet design or one refused earlier leaves the edges of
// the design before it.
double FilterBandLow = 0;
double FilterBandHigh = 0;

namespace {

// Borrowed, not owned. While it is null DesignFilter skips both the build and the clean-up, so the
// generated texts stay in the record.
FilterCircuitBuilder* g_builder = nullptr;

// Specification errors: shown unless the design is quiet; the design stops.
int Refuse(const FilterDesign& design, int message) {
    // A quiet design gets the same kResultShown, so its caller stops as usual although nothing was
    // reported.
    if (!design.quiet) Reporter().Report(Message(message));
    return kResultShown;
}

// These responses carry a working ripple of 0, which step 6 of DesignFilter replaces with
// DefaultRipple in spec.designRipple.
bool NoRipple(int response) { return response == kButterworth || response == kBessel; }

// Square root of the stopband to passband loss ratio, both in dB on entry. With 20 dB attenuation
// and the default ripple of 3.0103 dB it is sqrt(99 / 1), about 9.95. A ripple of 0 would divide
// by zero, so the fallback is returned.
double Discrimination(double attenuation, double ripple, double fallback) {
    const double denominator = std::pow(10.0, ripple / 10) - 1;
    return denominator != 0 ? std::sqrt((std::pow(10.0, attenuation / 10) - 1) / denominator) : fallback;
}

// A steepness of 1 or less cannot be designed (an elliptic prototype would
// need infinite integrals): it is raised to the lowest the pages allow.
void ClampSteepness(double& steepness) {
    // The negated test also catches NaN. The argument is a reference into the specification, so
    // the raised value stays there.
    if (!(steepness >= kMinSteepness)) steepness = kMinSteepness;
}

// What the two readers hand to the later steps. S is the steepness and D the result of
// Discrimination, whose initial 10 doubles as its fallback. A, narrow and wide are filled by Mode
// 1 for EstimateOrder and stay 0 in Mode 2; narrow and wide are the smaller and larger band limit
// or width.
struct Working {
    double gain = 1, f = 1, ripple = 0, Q = 1, S = 10, D = 10;
    double A = 0, narrow = 0, wide = 0;
    int order = 0;
};

// Mode 1 band pass and notch: the stopband width that the geometric images of
// the stopband edges leave, the smaller (band pass) or larger (notch) one.
double EffectiveWidth(double f, double s1, double s2, bool larger) {
    // Avoids a division by zero below. A zero edge can arise even from checked input: center 800,
    // passband 100 and stopband 400 become a 1600 wide stopband for an inverse Chebyshev band
    // pass, so s1 is 0.
    if (s1 == 0) s1 = 1;
    if (s2 == 0) s2 = 1;
    const double w1 = std::fabs(f * f / s1 - s1);
    const double w2 = std::fabs(s2 - f * f / s2);
    return larger ? std::max(w1, w2) : std::min(w1, w2);
}

int ReadMode2(FilterDesign& design, Working& w) {
    FilterSpec& s = design.spec;
    const int response = s.response;
    switch (s.type) {
    case kLowPass:
    case kHighPass:
        w.gain = std::pow(10.0, s.lpGain2 / 20);
        w.f = s.lpCutoff2;
        ClampSteepness(s.lpSteepness2);
        w.S = s.lpSteepness2;
        // A ripple of zero or less counts as 1 dB for this design, while the typed field keeps its
        // value.
        w.ripple = NoRipple(response) ? 0 : (s.lpRipple2 <= 0 ? 1.0 : s.lpRipple2);
        w.order = s.lpOrder2;
        w.Q = 1;
        break;
    case kBandPass:
    case kNotch: {
        // The edges lie half the bandwidth either side of the center; the Q
        // that their geometric center gives is the design's own, and the
        // typed Q stays as typed so that repeated designs agree.
        if (!(s.bpQ > 0.5)) {
            if (!design.quiet)
                Reporter().Report(FormattedMessage("%EThe Q of a bandpass or notch filter must be greater than 0.5."));
            return kResultShown;
        }
        w.gain = std::pow(10.0, s.bpGain2 / 20);
        // For Q 10 and center 1000, h is 0.05 and the edges are 950 and 1050, so f is 998.75 and
        // the working Q 9.9875. At Q 0.5 the lower edge would be 0, and below that negative,
        // leaving no usable geometric center.
        const double h = 0.5 / s.bpQ;
        const double lo = (1 - h) * s.bpCenter2;
        const double hi = (1 + h) * s.bpCenter2;
        w.f = std::sqrt(lo * hi);
        w.Q = w.f / (hi - lo);
        ClampSteepness(s.bpSteepness2);
        w.S = s.bpSteepness2;
        w.ripple = NoRipple(response) ? 0 : (s.bpRipple2 <= 0 ? 1.0 : s.bpRipple2);
        w.order = s.bpOrder2;
        break;
    }
    default:  // delay
        w.gain = std::pow(10.0, s.delayGain2 / 20);
        ClampSteepness(s.delaySteepness2);
        w.S = s.delaySteepness2;
        // A delay has no cutoff field, so a fixed frequency stands in; the wanted delay reaches
        // RealiseDelay separately as spec.delayTime.
        w.f = 1000;
        w.ripple = 1.0;
        w.order = s.delayOrder2;
        w.Q = 1;
        break;
    }
    return 0;
}

// Ripple defaults of a Mode 1 branch: none or negative takes the default;
// Butterworth always stores the default.
void Mode1Ripple(const FilterDesign& design, double& ripple) {
    if (ripple <= 0) ripple = DefaultRipple();
    // In a quiet design a positive Butterworth ripple stays as typed and enters D.
    if (design.spec.response == kButterworth && !design.quiet) ripple = DefaultRipple();
}

int ReadMode1(FilterDesign& design, Working& w) {
    FilterSpec& s = design.spec;
    const int response = s.response;
    switch (s.type) {
    case kLowPass:
    case kHighPass: {
        const bool low = s.type == kLowPass;
        double& gain = low ? s.lpGain : s.hpGain;
        // A reference, because Mode1Ripple stores the default in the specification, where
        // EstimateOrder later reads the ripple.
        double& ripple = low ? s.lpRipple : s.hpRipple;
        const double passband = low ? s.lpPassband : s.hpPassband;
        const double stopband = low ? s.lpStopband : s.hpStopband;
        const double atten = low ? s.lpAtten : s.hpAtten;
        // The strict comparison refuses equal edges too, so S below is above 1 for positive edges:
        // 1000 and 2000 give 2 for either type.
        if (low ? !(stopband > passband) : !(passband > stopband))
            return Refuse(design, low ? kMsgFilterLowPassEdges : kMsgFilterHighPassEdges);
        w.gain = std::pow(10.0, gain / 20);
        w.S = low ? stopband / passband : passband / stopband;
        w.f = passband;
        Mode1Ripple(design, ripple);
        w.D = Discrimination(atten, ripple, w.D);
        w.ripple = NoRipple(response) ? 0 : ripple;
        w.A = atten;
        w.narrow = low ? passband : stopband;
        w.wide = low ? stopband : passband;
        break;
    }
    case kBandPass:
    case kNotch: {
        const bool band = s.type == kBandPass;
        const double center = band ? s.bpCenter : s.notchCenter;
        // A reference, because the notch branch below may replace the passband in the
        // specification.
        double& PBfield = band ? s.bpPassband : s.notchPassband;
        double& ripple = band ? s.bpRipple : s.notchRipple;
        double* edges = band ? s.bpEdges : s.notchEdges;
        const double atten = band ? s.bpAtten : s.notchAtten;
        const double PBentered = PBfield;
        const double SB = band ? s.bpStopband : s.notchStopband;
        if (band) {
            // Both half widths must stay below the center, or a lower band edge would reach zero
            // and the geometric center would be lost.
            if (!(PBentered < SB)) return Refuse(design, kMsgFilterBandPassWidths);
            if (!(center - PBentered / 2 > 0)) return Refuse(design, kMsgFilterBandPassHalfPassband);
            if (!(center - SB / 2 > 0)) return Refuse(design, kMsgFilterBandPassHalfStopband);
        } else {
            if (!(PBentered > SB)) return Refuse(design, kMsgFilterNotchSteepness);
            if (!(center - PBentered / 2 > 0)) return Refuse(design, kMsgFilterNotchHalfPassband);
            if (!(center - SB / 2 > 0)) return Refuse(design, kMsgFilterNotchHalfStopband);
        }
        w.gain = std::pow(10.0, (band ? s.bpGain : s.notchGain) / 20);
        // An inverse Chebyshev design is normalised at its stopband: the
        // passband takes the stopband's width while the edges are worked out.
        const bool inverse = response == kInverseChebyshev && !design.quiet;
        double PB = PBentered, sb = SB;
        // Scaling both widths by the same factor keeps their ratio: a band pass of 100 and 200 is
        // worked out as 200 and 400.
        if (inverse) {
            PB *= SB / PBentered;
            sb *= SB / PBentered;
        }
        auto setEdges = [&](double pb, double stop) {
            edges[0] = center - pb / 2;
            edges[1] = center + pb / 2;
            edges[2] = center - stop / 2;
            edges[3] = center + stop / 2;
        };
        const double p1 = center - PB / 2, p2 = center + PB / 2;
        w.f = std::sqrt(p1 * p2);
        const double s1 = center - sb / 2, s2 = center + sb / 2;
        // Center 1000, passband 100 and stopband 200 give f 998.75 and image widths of 208.3 and
        // 193.2. A band pass takes 193.2, the more demanding one, so S is 1.93 rather than 2.
        const double W = EffectiveWidth(w.f, s1, s2, !band);
        setEdges(PB, sb);
        if (band) {
            w.S = W / PB;
        } else {
            // A passband no wider than W would give a steepness of 1 or less; it is replaced in
            // the specification by twice W, which makes S 2.
            if (W != 0 && PBentered / W <= 1) PBfield = 2 * W;
            w.S = PBfield / W;
        }
        // For an inverse Chebyshev band pass PB is the stopband width here, so Q is lower than the
        // typed passband would give.
        w.Q = w.f / (band ? PB : PBfield);
        // Both band types store their Q in the field that Mode 2 reads, so a later Mode 2 design
        // starts from it.
        s.bpQ = w.Q;
        Mode1Ripple(design, ripple);
        w.D = Discrimination(atten, ripple, w.D);
        w.ripple = NoRipple(response) ? 0 : ripple;
        // Puts the edges of the unscaled widths back into the specification once Q and S have been
        // derived from the scaled ones.
        if (inverse) setEdges(PBfield, SB);
        w.A = atten;
        w.narrow = band ? PBfield : W;
        w.wide = band ? SB : PBfield;
        break;
    }
    default:  // delay has no edges
        w.S = 1;
        w.f = 1000;
        w.gain = std::pow(10.0, s.delayGain2 / 20);
        w.ripple = NoRipple(response) ? 0 : 1.0;
        w.order = s.delayOrder2;
        w.Q = 1;
        break;
    }
    return 0;
}

// Chooses the estimate by response: Butterworth and both Chebyshev forms use D, Bessel the plain
// attenuation, and elliptic the ripple with the band limits. In Mode 1 w.order still holds
// designOrder, which is passed to ButterworthOrder and returned for an unknown response.
int EstimateOrder(const FilterDesign& design, const Working& w) {
    const FilterSpec& s = design.spec;
    double ripple = 0;
    switch (s.type) {
    case kLowPass: ripple = s.lpRipple; break;
    case kHighPass: ripple = s.hpRipple; break;
    case kBandPass: ripple = s.bpRipple; break;
    case kNotch: ripple = s.notchRipple; break;
    default: return w.order;
    }
    switch (s.response) {
    case kButterworth: return ButterworthOrder(w.D, w.S, w.order);
    case kChebyshev:
    case kInverseChebyshev: return ChebyshevOrder(w.D, w.S);
    case kBessel: return BesselOrder(w.A, w.S);
    case kElliptic: return EllipticOrder(ripple, w.narrow, w.A, w.wide);
    default: return w.order;
    }
}

// Scales whole lists, including entries that hold kAbsent. Such an entry may no longer equal 1e100
// exactly afterwards, so later code should test its magnitude. The impedance scale multiplies R
// and L and divides C, which leaves the RC and LC products, and so the frequencies, unchanged.
void Denormalise(FilterDesign& design) {
    const double scale = design.spec.impedanceScale;
    if (!design.active) {
        for (int k = 0; k < 2; ++k)
            for (double& r : design.R[k]) r *= scale;
        for (auto& list : design.C)
            for (double& c : list) c /= scale;
        for (auto& list : design.L)
            for (double& l : list) l *= scale;
        return;
    }
    if (design.spec.type != kDelay) {
        // At 1000 Hz the impedance level is about 15915 and cScale 1e-8, so a unit resistor and
        // capacitor become 15.9 kilohms and 10 nF, whose product is 1 / designOmega. Delay stages
        // skip this step and get only the impedance scale.
        const double cScale = 1 / (design.designOmega * design.impedanceLevel);
        for (auto& list : design.R)
            for (double& r : list) r *= design.impedanceLevel;
        for (auto& list : design.C)
            for (double& c : list) c *= cScale;
    }
    for (auto& list : design.C)
        for (double& c : list) c /= scale;
    for (auto& list : design.R)
        for (double& r : list) r *= scale;
}

const char* TypeNote(int type) {
    switch (type) {
    case kBandPass:
        return "BP = Ideal bandpass response transformed from the low pass response.  \r\n"
               "The circuit above is designed to match this transfer response. \r\n";
    case kHighPass:
        return "HP = Ideal high-pass response transformed from the low pass response.  \r\n"
               "The circuit above is designed to match this transfer response. \r\n";
    case kNotch:
        return "BR = Ideal notch response transformed from the low pass response.  \r\n"
               "The circuit above is designed to match this transfer response. \r\n";
    case kDelay:
        return "AP = Ideal delay response transformed from the low pass response.  \r\n"
               "The circuit above is designed to match this transfer response. \r\n";
    // Low pass adds nothing because DesignFilter already starts the note with the LP line.
    default: return "";
    }
}

}  // namespace

void InstallFilterCircuitBuilder(FilterCircuitBuilder* builder) { g_builder = builder; }

// Resets the record before the specification is checked, so a refused design leaves empty texts
// and default component values behind. lastDesignedSpec changes only when the run gets to its end
// without an error.
int DesignFilter(FilterDesign& design, int createCircuit) {
    RegisterFilterMessages();
    FilterSpec& s = design.spec;
    // 1. Reset.
    if (design.setArrays == 1) {
        // With any other setArrays value the stage data survive the reset, and step 12 leaves the
        // gain of the adjustment stage alone.
        design.stageFN.fill(0);
        design.stageF0.fill(0);
        design.stageQ0.fill(0);
    }
    Poles().Clear();
    // Every design writes its stage texts afresh: a text a longer design
    // left would otherwise reach this design's circuit.
    for (std::string& text : design.stageText) text.clear();
    design.defineXX.clear();
    design.defineLP.clear();
    design.defineU.clear();
    design.needGainStage = 0;
    // A resistor that no realisation writes thus counts as not placed, while capacitors and
    // inductors start at a normalised 1.
    for (auto& list : design.R) list.fill(kAbsent);
    for (auto& list : design.C) list.fill(1.0);
    for (auto& list : design.L) list.fill(1.0);
    Working w;
    w.order = designOrder;

    // 2. The specification of the current type.
    const int type = std::clamp<int>(s.type, kLowPass, kDelay);
    // The clamped type is stored back because the readers, EstimateOrder and Denormalise all look
    // at spec.type themselves.
    s.type = type;
    const int mode = type == kDelay ? 2 : s.mode[type];
    const int read = mode == 2 ? ReadMode2(design, w) : ReadMode1(design, w);
    if (read) return read;

    // 3. The order a Mode 1 specification needs.
    if (mode != 2) w.order = EstimateOrder(design, w);

    // 4. Passive Chebyshev ladders have odd orders.
    if (!design.active && (s.response == kChebyshev || s.response == kInverseChebyshev) && w.order % 2 == 0) {
        // Reported only where the user typed the order; an order estimated in Mode 1 is raised
        // silently, for example from 4 to 5.
        if (mode == 2 && !design.quiet) Reporter().Report(Message(kMsgFilterPassiveOddOrder));
        ++w.order;
    }

    // 5. Inverse Chebyshev is normalised at its stopband edge.
    if (s.response == kInverseChebyshev) {
        // With edges 1000 and 2000 a low pass moves to 2000; a high pass with passband 2000 and
        // stopband 1000 moves to 1000. Mode 1 band types had their widths adjusted in ReadMode1.
        if (type == kLowPass) w.f *= w.S;
        if (type == kHighPass) w.f /= w.S;
    }

    // 6. Results.
    designFreq = s.designFreq = w.f;
    s.designRipple = w.ripple != 0 ? w.ripple : DefaultRipple();
    s.designGain = w.gain;
    design.designQ = w.Q;
    if (w.order < 2) w.order = 2;
    design.order = designOrder = w.order;
    // Quiet designs end before the order limits are checked, so the order returned may exceed
    // kMaxOrder, and the component lists hold just their reset values.
    if (design.quiet) return 0;

    // 7. Final checks.
    if (type == kBandPass && w.S < 1) return Refuse(design, kMsgFilterBandPassSteepness);
    if (type == kNotch && w.S < 1) return Refuse(design, kMsgFilterNotchSteepness);
    if (w.order > kMaxOrder) {
        Reporter().Report(Message(kMsgFilterOrderRange).Args(w.order, kMaxOrder));
        return kResultShown;
    }
    if (s.response == kBessel && w.order > kMaxBesselOrder) return Refuse(design, kMsgFilterBesselOrder);

    // 8. Scale constants.
    design.baseCapacitance = 1e-8;
    design.impedanceLevel = w.f * 15.915494309189533;
    design.designOmega = 2 * kPi * w.f;
    design.levelRatio = 10000 / design.impedanceLevel;
    design.defineLP = ".define LP \r\n";
    if (!design.active) design.stageGain.fill(1.0);

    // 9. The stages.
    FilterBandLow = FilterBandHigh = w.f;
    const int n = w.order;
    int result = 0;
    switch (type) {
    case kLowPass:
        // Integer division counts second-order sections only: order 5 gives 2, and
        // FilterDesign::StageCount adds the first-order stage.
        design.stageCount = design.sectionCount = n / 2;
        result = RealiseLowPass(design, n, 1, w.ripple, w.gain, w.S, w.A);
        break;
    case kHighPass:
        design.stageCount = design.sectionCount = n / 2;
        design.defineXX = ".define HP \r\n";
        result = RealiseHighPass(design, n, 1, w.ripple, w.gain, w.S, w.A);
        break;
    case kBandPass:
    case kNotch:
        // A band transformation doubles the order, so order 3 gives 3 sections; the passive count
        // passed to the builder is still n / 2.
        design.stageCount = design.active ? n : n / 2;
        design.sectionCount = n;
        // Places the edges half of f / Q on either side of f: 998.75 with Q 9.9875 gives 948.75
        // and 1048.75.
        FilterBandLow = (1 - 0.5 / w.Q) * w.f;
        FilterBandHigh = (1 + 0.5 / w.Q) * w.f;
        design.defineXX = type == kBandPass ? ".define BP \r\n" : ".define BR\r\n";
        result = type == kBandPass ? RealiseBandPass(design, n, w.Q, w.ripple, w.gain, w.S, w.A)
                                   : RealiseNotch(design, n, w.Q, w.ripple, w.gain, w.S, w.A);
        break;
    default:
        design.stageCount = design.sectionCount = n / 2;
        design.defineXX = ".define AP \r\n";
        result = RealiseDelay(design, n, s.delayTime, w.ripple, w.gain, w.S, w.A);
        break;
    }
    // Runs before the result is tested, so a failed realisation still moves the sweep focus.
    SetFilterBandFocus(FilterBandLow, FilterBandHigh);
    if (result) return result;

    // 10. Real frequency and impedance.
    Denormalise(design);

    // 11. Texts.
    design.defineU = ".define U (S/(2*PI*" + design.FormatPolyNumber(w.f) + "))\r\n";
    design.idealNote = "LP = Ideal low-pass response based upon choice of filter type and response. \r\n";
    design.idealNote += TypeNote(type);

    // 12. The gain the adjustment stage makes up.
    if (design.setArrays == 1 && design.stageCount + 1 < kMaxStages)
        design.stageGain[design.stageCount + 1] =
            design.stageGainProduct > 0 ? s.designGain / design.stageGainProduct : 1.0;

    // 13. The circuit.
    if ((createCircuit || design.viewCircuit || design.createMacroToo) && g_builder) {
        if (design.viewCircuit || createCircuit) result = g_builder->Build(design, design.stageCount, n);
        // The macro is built only after an error-free first step, and not when the caller asked
        // for the circuit itself.
        if (!result && design.createMacroToo && !createCircuit) {
            // This flag tells the builder which kind of circuit to make; it is cleared straight
            // after so that the next build is an ordinary one.
            design.buildToMacroFile = 1;
            result = g_builder->Build(design, design.stageCount, n);
            design.buildToMacroFile = 0;
        }
    }

    // 14. Clean-up: the texts stay with the record until a circuit took them.
    if (g_builder && (createCircuit || design.viewCircuit || design.createMacroToo)) {
        // Also done when the build failed. Stage texts beyond stageCount remain until the reset in
        // step 1 empties the whole array.
        design.idealNote.clear();
        for (int i = 1; i <= design.stageCount && i <= kMaxStages; ++i) design.stageText[i].clear();
    }
    // The copy includes the defaults, raised values and results written during this run, not just
    // what was typed.
    if (!result) design.lastDesignedSpec = s;
    return result;
}

}  // namespace filter
