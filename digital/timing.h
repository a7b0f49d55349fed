// Drive strengths from drive resistances, and delay triples completed and
// converted to ticks.
#pragma once

#include <cstdint>

namespace digital {

// The options these conversions read, with their defaults.
struct DigitalOptions {
    double drvf = 2.0;         // DIGDRVF: the resistance of the strongest drive
    double drvz = 20000.0;     // DIGDRVZ: the resistance of high impedance
    int mntymx = 2;            // DIGMNTYMX: the delay selection by default
    int iolevel = 2;           // DIGIOLVL
    double mntyscale = 0.4;    // DIGMNTYSCALE: minimum from typical
    double tymxscale = 1.6;    // DIGTYMXSCALE: maximum from typical
    double ovrdrv = 3.0;       // DIGOVRDRV: how much stronger a driver must be to win
    int itl1 = 100;            // ITL1: settling passes
    int initState = 0;         // DIGINITSTATE: 0 '0', 1 '1', else X
    int errLimit = 0;          // DIGERRLIMIT (0: no limit)
    int errDefault = 20;       // DIGERRDEFAULT: the error limit of a clause that gives none
    bool noOutMsg = false;     // NOOUTMSG
    bool inertialCancellation = true;
};

// The strength 0..63 of a drive resistance. Both limits are floored at
// 0.001 ohm; the strength moves in steps of one natural-log unit.
int DriveStrength(double ohms, double drvf, double drvz);

// Completes a minimum/typical/maximum triple in seconds (a negative value is
// not given) and converts it to whole ticks (truncated, never negative, so a
// delay below one tick is 0). Missing members are derived with the scale
// options: a typical from both ends is their mean, from one end that end
// over its scale; a missing end is the typical times its scale; nothing
// given is 0, 0, 0. A typical is not derived by dividing by a scale of 0 or
// below: the given end is taken as it is.
void ResolveMinTypMaxDelay(const double in[3], double tick, const DigitalOptions& options, int32_t out[3]);
// The same without the scales: a missing minimum is 0, a missing maximum the
// typical when that is above 0 (else the minimum), a missing typical the
// mean of the two ends. So (-, 4, -) gives 0, 4, 4 and (-, -, 6) 0, 3, 6.
// No timing parameter takes this form yet.
void ResolveDelayTriple(const double in[3], double tick, int32_t out[3]);
// ResolveMinTypMaxDelay when `scaled`, else ResolveDelayTriple.
void ConvertDelayTriple(const double in[3], double tick, const DigitalOptions& options, int32_t out[3],
                        bool scaled = true);

// The delay selection a part's MNTYMXDLY value gives: 0 (or absent) takes
// the option's, which is itself taken as 1 when 0 or negative.
int DelaySelection(int partValue, const DigitalOptions& options);

}  // namespace digital
