// The BSIM4 layout rules: how a multi-finger device's source and drain
// diffusions are counted and shared, their junction perimeters and areas, and
// the diffusions' series resistances from the sheet resistance and layout.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "devices/bsim4.h"

namespace {

void b4g_Append(std::string& warnings, const char* format, int value) {
    char line[128];
    std::snprintf(line, sizeof line, format, value);
    warnings += line;
}

// The resistance of a contacted diffusion end by RGEOMOD: from the gate edge
// to the contacts (over DMCG, the contacts' distance from the gate; not DMDG,
// which measures an end without contacts), or across the diffusion's width.
double b4g_EndResistance(bool isolated, double weffCJ, double rsh, double dmcg, double dmci, double endCount,
                         int rgeoMod, bool source, std::string& warnings) {
    const bool along = source ? rgeoMod == 1 || rgeoMod == 2 || rgeoMod == 5
                              : rgeoMod == 1 || rgeoMod == 3 || rgeoMod == 7;
    const bool across = source ? rgeoMod == 3 || rgeoMod == 4 || rgeoMod == 6
                               : rgeoMod == 2 || rgeoMod == 4 || rgeoMod == 8;
    if (!along && !across) {
        b4g_Append(warnings, "Warning: Specified RGEO = %d not matched", rgeoMod);
        return 0.0;
    }
    if (endCount == 0) return 0.0;
    if (along) return rsh * dmcg / (weffCJ * endCount);
    const double depth = isolated ? dmcg + dmci : dmcg;
    if (depth == 0) {
        warnings += isolated ? "(DMCG + DMCI) can not be equal to zero" : "DMCG can not be equal to zero";
        return 0.0;
    }
    return rsh * weffCJ / ((isolated ? 3.0 : 6.0) * endCount * depth);
}

}  // namespace

Bsim4Diffusions Bsim4FingerDiffusions(double nf, double min) {
    // Counted in doubles: a card may give more fingers than an int holds.
    const double fingers = std::isfinite(nf) ? std::trunc(nf) : 0.0;
    Bsim4Diffusions d;
    if (std::fmod(fingers, 2.0) != 0) {
        d.endDrain = d.endSource = 1;
        d.interiorDrain = d.interiorSource = 2.0 * std::max(std::trunc((fingers - 1) / 2), 0.0);
        return d;
    }
    const double shared = 2.0 * std::max(fingers / 2 - 1, 0.0);
    // MIN 1 puts the fewer diffusions on the source.
    if (min == 1) {
        d.endDrain = 2, d.interiorDrain = shared;
        d.endSource = 0, d.interiorSource = fingers;
    } else {
        d.endDrain = 0, d.interiorDrain = fingers;
        d.endSource = 2, d.interiorSource = shared;
    }
    return d;
}

bool Bsim4JunctionGeometry(double nf, int geoMod, double min, double weffCJ, double dmcg, double dmci, double dmdg,
                           Bsim4DiffusionGeometry& out) {
    const double t0 = dmcg + dmci;
    const double isoP = t0 + t0 + weffCJ, isoA = t0 * weffCJ;
    const double shaP = dmcg + dmcg, shaA = dmcg * weffCJ;
    const double merP = dmdg + dmdg, merA = dmdg * weffCJ;
    if (geoMod == 9 || geoMod == 10) {
        const double fingers = std::trunc(nf);
        const double endP = isoP + (fingers - 1.0) * shaP, endA = isoA + (fingers - 1.0) * shaA;
        const double allP = fingers * shaP, allA = fingers * shaA;
        const bool sourceEnd = geoMod == 9;
        out.ps = sourceEnd ? endP : allP, out.as = sourceEnd ? endA : allA;
        out.pd = sourceEnd ? allP : endP, out.ad = sourceEnd ? allA : endA;
        return true;
    }
    if (geoMod < 0 || geoMod > 8) return false;
    // The end diffusion of each side by layout: 0 isolated, 1 shared, 2 merged.
    constexpr int kSourceEnd[9] = {0, 0, 1, 1, 0, 1, 2, 2, 2};
    constexpr int kDrainEnd[9] = {0, 1, 0, 1, 2, 2, 0, 1, 2};
    const double endP[3] = {isoP, shaP, merP}, endA[3] = {isoA, shaA, merA};
    const Bsim4Diffusions d = Bsim4FingerDiffusions(nf, min);
    const int s = kSourceEnd[geoMod], dr = kDrainEnd[geoMod];
    out.ps = d.endSource * endP[s] + d.interiorSource * shaP;
    out.as = d.endSource * endA[s] + d.interiorSource * shaA;
    out.pd = d.endDrain * endP[dr] + d.interiorDrain * shaP;
    out.ad = d.endDrain * endA[dr] + d.interiorDrain * shaA;
    return true;
}

double Bsim4RdseffGeo(double nf, int geoMod, int rgeoMod, double min, double weffCJ, double rsh, double dmcg,
                      double dmci, double dmdg, bool source, std::string& warnings) {
    double interior = 0, end = 0;
    if (geoMod == 9 || geoMod == 10) {
        const double fingers = std::trunc(nf);
        // The side that holds the device's one isolated end.
        if ((geoMod == 9) == source) {
            end = 0.5 * rsh * dmcg / weffCJ;
            interior = fingers == 2 ? 0.0 : rsh * dmcg / (weffCJ * (fingers - 2.0));
        } else {
            interior = rsh * dmcg / (weffCJ * fingers);
        }
    } else if (geoMod >= 0 && geoMod <= 8) {
        const Bsim4Diffusions d = Bsim4FingerDiffusions(nf, min);
        const double interiorCount = source ? d.interiorSource : d.interiorDrain;
        const double endCount = source ? d.endSource : d.endDrain;
        if (interiorCount != 0) interior = rsh * dmcg / (weffCJ * interiorCount);
        // The end by layout.
        enum EndKind : int { kEndIsolated = 0, kEndShared = 1, kEndMerged = 2, kEndMergedPerEnd = 3 };
        constexpr int kSourceEnd[9] = {0, 0, 1, 1, 0, 1, 2, 3, 2};
        constexpr int kDrainEnd[9] = {0, 1, 0, 1, 2, 3, 0, 1, 2};
        const int kind = (source ? kSourceEnd : kDrainEnd)[geoMod];
        if (kind == kEndMerged)
            end = rsh * dmdg / weffCJ;
        else if (kind == kEndMergedPerEnd)
            end = endCount != 0 ? rsh * dmdg / (weffCJ * endCount) : 0.0;
        else
            end = b4g_EndResistance(kind == kEndIsolated, weffCJ, rsh, dmcg, dmci, endCount, rgeoMod, source, warnings);
    } else {
        b4g_Append(warnings, "Warning: Specified GEO = %d not matched", geoMod);
    }
    double r;
    if (interior <= 0)
        r = end;
    else if (end <= 0)
        r = interior;
    else
        r = interior * end / (interior + end);
    if (r == 0) warnings += "Warning: Zero resistance returned from RdseffGeo";
    return r;
}
