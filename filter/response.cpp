/*
 * Turns a finished design into what its plots and title text need, reading the design without
 * changing it. The frequency range and the mask depend on the filter type and on whether the
 * type's mode is an edge specification (1) or an order and cutoff (2). The summary uses the same
 * mode to choose which group of specification fields it prints. The three functions are
 * independent of each other and can be called in any order once the design has been computed.
 */
#include "filter/response.h"

#include <cmath>
#include <cstdio>

#include "filter/stagecommon.h"

namespace filter {

namespace {

// x rounded down or up to one significant digit.
double OneDigit(double x, bool up) {
    // Zero, negative and NaN values have no usable logarithm and are returned as they are.
    // Rounding up always adds one to the digit, even for an exact value: 3236 gives 4000, 950
    // gives 1000, and 200 gives 300.
    if (!(x > 0)) return x;
    const double p = std::pow(10.0, std::floor(std::log10(x)));
    const double digit = std::floor(x / p);
    return up ? p * (digit + 1) : p * digit;
}

}  // namespace

void ResponseFrequencyRange(const FilterDesign& design, double* maximum, double* minimum) {
    const FilterSpec& s = design.spec;
    const double f = s.designFreq;
    switch (s.type) {
    case kLowPass:
    case kHighPass:
        *maximum = 100 * f;
        *minimum = 0.1 * f;
        return;
    case kDelay:
        *maximum = 2 * f;
        *minimum = 0.01 * f;
        return;
    default: break;
    }
    const bool mode2 = s.mode[s.type] == 2;
    // An unset Q counts as 1, which avoids a division by zero and selects the wide-band branch.
    const double Q = design.designQ > 0 ? design.designQ : 1;
    double d, e;
    if (mode2) {
        d = f;
        e = d / Q;
    } else if (s.type == kBandPass) {
        d = s.bpCenter;
        e = s.bpStopband;
    } else {
        d = s.notchCenter;
        e = s.notchPassband;
    }
    // For a wide band, g is the lower band edge and g + d/Q the upper one, with d as their
    // geometric mean. With d = 1000 and Q = 1 they are 618 and 1618; twice the upper and half the
    // lower, rounded outwards, give 4000 and 300. Narrower bands use the centre plus and minus a
    // width, with the lower end held at 0.001 or above.
    if (Q <= 2) {
        const double g = (std::sqrt(4 * Q * Q + 1) - 1) * d / (2 * Q);
        *maximum = OneDigit(2 * (g + d / Q), true);
        *minimum = OneDigit(g / 2, false);
    } else if (mode2) {
        *maximum = d * (2 / Q + 1);
        *minimum = std::max(d * (1 - 2 / Q), 0.001);
    } else {
        *maximum = e + d;
        *minimum = std::max(d - e, 0.001);
    }
    // A centre frequency of 0 still reaches this point with a minimum of 0, so a positive one is
    // forced.
    if (*minimum <= 0) *minimum = 1;
}

std::vector<MaskPoint> SpecificationMask(const FilterDesign& design) {
    const FilterSpec& s = design.spec;
    std::vector<MaskPoint> points;
    if (!design.plotGain || s.type == kDelay || s.mode[s.type] != 1) return points;
    const double c = 20 * std::log10(s.designGain);
    double R, A;
    switch (s.type) {
    case kLowPass: R = s.lpRipple, A = s.lpAtten; break;
    case kHighPass: R = s.hpRipple, A = s.hpAtten; break;
    case kBandPass: R = s.bpRipple, A = s.bpAtten; break;
    default: R = s.notchRipple, A = s.notchAtten; break;
    }
    // With an even order these responses have their DC gain at the bottom of the ripple, so the
    // peaks rise above the design gain by R. For 0 dB gain and R = 0.5, order 4 gives a passband
    // from 0 to 0.5 dB and order 5 one from -0.5 to 0 dB.
    const bool rippleOnTop = (s.response == kChebyshev || s.response == kElliptic) && design.order % 2 == 0;
    const double top = rippleOnTop ? c + R : c;
    auto at = [](double f, double g) { return MaskPoint{MaskPoint::kAt, f, false, g}; };
    auto left = [](double g) { return MaskPoint{MaskPoint::kLeft, 0, false, g}; };
    auto right = [](double g) { return MaskPoint{MaskPoint::kRight, 0, false, g}; };
    auto bottomAt = [](double f) { return MaskPoint{MaskPoint::kAt, f, true, 0}; };
    const MaskPoint leftBottom{MaskPoint::kLeft, 0, true, 0};
    const MaskPoint rightBottom{MaskPoint::kRight, 0, true, 0};
    switch (s.type) {
    case kLowPass: {
        const double Fc = s.lpPassband, Fs = s.lpStopband;
        // The outline goes along the upper limit, down by A at the stopband edge, and back along
        // the plot's bottom to the passband edge, where it rises to the lower limit top - R.
        // Between Fc and Fs only the upper limit applies.
        points = {left(top),     at(Fs, top),   at(Fs, top - A), right(top - A),  rightBottom,
                  bottomAt(Fc),  at(Fc, top - R), left(top - R), left(top)};
        break;
    }
    case kHighPass: {
        const double Fc = s.hpPassband, Fs = s.hpStopband;
        points = {left(top - A), at(Fs, top - A), at(Fs, top), right(top), right(top - R),
                  at(Fc, top - R), bottomAt(Fc),  leftBottom, left(top - A)};
        break;
    }
    case kBandPass: {
        // e[0] and e[1] are used as the lower and upper passband edges, e[2] and e[3] as the
        // stopband edges outside them. The notch case reads its edges in the same order, but there
        // the stopband pair lies inside the passband pair.
        const double* e = s.bpEdges;
        points = {left(top - A), at(e[2], top - A), at(e[2], top), at(e[3], top), at(e[3], top - A),
                  right(top - A), rightBottom,       bottomAt(e[1]), at(e[1], top - R), at(e[0], top - R),
                  bottomAt(e[0]), leftBottom,        left(top - A)};
        break;
    }
    default: {
        const double* e = s.notchEdges;
        points = {left(top),         at(e[2], top),   at(e[2], top - A), at(e[3], top - A), at(e[3], top),
                  right(top),        right(top - R),  at(e[1], top - R), bottomAt(e[1]),    bottomAt(e[0]),
                  at(e[0], top - R), left(top - R),   left(top)};
        break;
    }
    }
    return points;
}

std::string SpecSummaryText(const FilterDesign& design) {
    const FilterSpec& s = design.spec;
    const std::string typeCaption = s.typeCaption.empty() ? FilterTypeName(s.type) : s.typeCaption;
    const std::string responseCaption =
        s.responseCaption.empty() ? FilterResponseName(s.response) : s.responseCaption;
    std::string circuit;
    if (!design.active) {
        circuit = s.ladderForm == 1 ? "Dual" : "Standard";
    } else {
        const int first = design.StageCircuitOf(0);
        circuit = StageCircuitName(first);
        bool odd = false, lowOrHigh = false;
        // The last stage of an odd low-pass or high-pass is left out of the comparison, as a
        // first-order stage would otherwise make a uniform design read as Mixed. With three such
        // stages only the first two are compared.
        const int stages = design.StageCount(&odd, &lowOrHigh) - (odd && lowOrHigh ? 1 : 0);
        for (int i = 1; i < stages; ++i)
            if (design.StageCircuitOf(i) != first) circuit = "Mixed";
    }
    std::string text = typeCaption + " " + responseCaption + " " + circuit + "\r\n";
    // A delay counts as mode 2 but matches no case below, so its summary has only the heading and
    // the impedance line. In mode 2 low-pass and high-pass share the lp fields, and band-pass and
    // notch share the bp fields.
    const bool mode2 = s.type == kDelay || s.mode[s.type] == 2;
    switch (s.type) {
    case kLowPass:
    case kHighPass:
        if (mode2)
            text += Printf("Gain=%gdB Cutoff Frequency=%gHz Ripple=%gdB Order=%d\r\n", s.lpGain2, s.lpCutoff2,
                           s.lpRipple2, s.lpOrder2);
        else {
            const bool low = s.type == kLowPass;
            text += Printf("Passband Gain = %g dB  Passband Ripple (R) = %g dB  Passband Frequency (Fc) = %gHz \r\n"
                           "Stopband Attenuation (A) = %g dB  Stopband Frequency (Fs) = %g Hz\r\n",
                           low ? s.lpGain : s.hpGain, low ? s.lpRipple : s.hpRipple,
                           low ? s.lpPassband : s.hpPassband, low ? s.lpAtten : s.hpAtten,
                           low ? s.lpStopband : s.hpStopband);
        }
        break;
    case kBandPass:
    case kNotch:
        if (mode2)
            text += Printf("Gain=%gdB Center Frequency=%gHz Ripple=%gdB Order=%d Q=%g\r\n", s.bpGain2, s.bpCenter2,
                           s.bpRipple2, s.bpOrder2, s.bpQ);
        else {
            const bool band = s.type == kBandPass;
            text += Printf("Center Frequency=%gHz Passband Gain=%gdB Passband Ripple (Kp) = %g dB at Passband (PB) = "
                           "%g Hz  Stopband Attenuation (Ks) = %g dB at Stopband (SB) = %g Hz\r\n",
                           band ? s.bpCenter : s.notchCenter, band ? s.bpGain : s.notchGain,
                           band ? s.bpRipple : s.notchRipple, band ? s.bpPassband : s.notchPassband,
                           band ? s.bpAtten : s.notchAtten, band ? s.bpStopband : s.notchStopband);
        }
        break;
    default: break;
    }
    if (design.active)
        text += Printf("Impedance Scale Factor=%g, and OPAMP model=", s.impedanceScale) + s.opampModel;
    else
        text += Printf("Impedance Scale Factor=%g", s.impedanceScale);
    return text;
}

}  // namespace filter
