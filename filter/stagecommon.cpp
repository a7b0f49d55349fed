/*
 * Holds the groundwork that stage sizing shares: preparing gain, prototype and ladder, limiting
 * the gain correction, and turning edited stage values back into pole and zero terms.
 * StartRealisation computes the prototype before any ladder and stops on a non-zero result.
 * SectionsFromStageValues writes two neighbouring entries of the work area that Poles() returns.
 */
#include "filter/stagecommon.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "core/report_port.h"
#include "filter/filtermessages.h"
#include "filter/prototype.h"
#include "filter/stages.h"

namespace filter {

// Text beyond 511 characters is cut off.
std::string Printf(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

int StartRealisation(FilterDesign& design, int n, double bandQ, double ripple, double gain, double steepness,
                     double attenuation, int perStageCount, StageStart& start) {
    const FilterSpec& s = design.spec;
    start.hasZeros = s.response == kElliptic || s.response == kInverseChebyshev;
    design.stageGainProduct = 1.0;
    // A gain of 8 over three stages gives each about 2; with no stage count the whole gain is
    // kept.
    start.stageGain = perStageCount > 0 ? std::pow(gain, 1.0 / perStageCount) : gain;
    const int result = ComputePrototype(design, s.response, n, ripple, steepness, attenuation);
    if (result) return result;
    if (!design.active && s.type != kDelay) {
        // Prevents a division by zero below; the last ladder argument then equals the design
        // frequency.
        if (bandQ == 0) bandQ = 1;
        const double f = designFreq;
        if (s.type == kLowPass || s.type == kHighPass)
            PassiveLadder(design, n, ripple, s.sourceLoadR, f, f / bandQ);
        else if (s.response == kButterworth)
            ButterworthLadder(design, n, s.sourceLoadR, f, f / bandQ);
        else if (s.response == kChebyshev)
            ChebyshevLadder(design, n, ripple, s.sourceLoadR, f, f / bandQ);
    }
    return 0;
}

int CheckAdjustment(double adjust) {
    if (adjust > 1e9) {
        Reporter().Report(Message(kMsgFilterGainTooHigh));
        return kResultShown;
    }
    if (adjust < 1e-9) {
        Reporter().Report(Message(kMsgFilterGainTooLow));
        return kResultShown;
    }
    return 0;
}

void SectionsFromStageValues(FilterDesign& design, int type, double f0, int order, int i) {
    PoleWork& w = Poles();
    // Pole entries count from 1 and stage arrays from 0, so entry i comes from stage i - 1.
    if (i < 1 || i + 1 > kMaxStages) return;
    const double f = designFreq != 0 ? designFreq : 1;
    const double t = 1 / f;
    // A zero Q counts as 1 because it is used as a divisor.
    auto q0 = [&](int index) { return design.stageQ0[index] != 0 ? design.stageQ0[index] : 1.0; };
    const double w1 = design.stageF0[i - 1] * t;
    const double w2 = design.stageF0[i] * t;
    w.poleB0[i] = w1 * w1;
    w.poleB1[i] = w1 / q0(i - 1);
    w.poleB0[i + 1] = w2 * w2;
    w.poleB1[i + 1] = w2 / q0(i);
    auto zero = [&](double fn) {
        switch (type) {
        case kLowPass: return fn * t;
        case kHighPass: return fn != 0 ? f / fn : 0.0;
        default: return fn != 0 ? fn * t * f0 : 0.0;
        }
    };
    const double z1 = zero(design.stageFN[i - 1]);
    const double z2 = zero(design.stageFN[i]);
    w.zeroW2[i] = z1 * z1;
    w.zeroW2[i + 1] = z2 * z2;
    // For order 5 and i = 2, entry 3 is the unpaired pole. In low pass, 2 * w2 makes its quadratic
    // the square of (s + w2).
    if (order % 2 && i == order / 2) {
        if (type == kLowPass) w.poleB1[i + 1] = 2 * w2;
        if (type == kHighPass) w.poleB1[i + 1] = w2 != 0 ? 2 / w2 : 0.0;
    }
    if (type == kLowPass || type == kHighPass) FactorRoots(order, i);
}

}  // namespace filter
