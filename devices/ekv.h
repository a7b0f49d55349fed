// EKV 2.6 MOSFETs (LEVEL 44) on the engine's side: the set-up at temperature,
// the static evaluation with its interpolation functions, the intrinsic
// capacitances, and the load, small-signal and noise facets of the kind.
#pragma once

#include <array>

#include "devices/temperature.h"

struct MosfetRecord;

// The set-up at temperature: every EKV instance prepared (model values once
// per model) and brought to its device temperature. 0, or kResultShown once a
// channel whose effective width or length is not positive has been reported
// (it would divide by zero in every load).
int SetupEkvAtTemperature(TemperatureSetup& setup);

// The interpolation functions between weak and strong inversion: the
// normalized current i at the normalized voltage v, its square root, and the
// derivative di/dv.
struct EkvInterpolation {
    double i = 0, root = 0, slope = 0;
};
// ln^2(1 + e^(v/2)).
EkvInterpolation EkvInterpolationSimple(double v);
// i = q (q + 1) with the inversion charge q of 2q + ln q = v.
EkvInterpolation EkvInterpolationCharge(double v);

// The terminals of an evaluation, in the order of its slope arrays.
enum EkvTerminal : int { kEkvGate, kEkvSource, kEkvDrain, kEkvBulk };

// One static evaluation in the n-channel sense and the normal mode (vds >= 0):
// drain current, its derivatives, the substrate current (drain to bulk) with
// its derivatives by the terminal voltages, and the values the operating
// point shows; with `capacitances` (and EKVDYN not 0) the intrinsic terminal
// charges with their derivatives by the terminal voltages, and the gate's
// capacitances to source, drain and bulk.
struct EkvEvaluation {
    double id = 0, gm = 0, gds = 0, gmbs = 0, gms = 0;
    double isub = 0;
    std::array<double, 4> isubSlopes{};
    double If = 0, ir = 0, irprime = 0, nSlope = 1, vp = 0, vth = 0, vdsat = 0, vgprime = 0, vgeff = 0, beta = 0;
    // The effective gate voltage of the mobility's vertical-field term.
    double vgstar = 0;
    double tau = 0;
    std::array<double, 4> charges{};
    std::array<std::array<double, 4>, 4> chargeSlopes{};
    double cgs = 0, cgd = 0, cgb = 0;
};
EkvEvaluation EkvEvaluate(const MosfetRecord& record, double vds, double vbs, double vgs, bool capacitances);

// The channel noise at the bias point as power spectral densities (A^2/Hz):
// the EKV laws when the model gives NLEVEL, else the SPICE-style laws by NLEV.
struct EkvChannelNoise {
    double thermal = 0.0;
    double flicker = 0.0;
};
EkvChannelNoise EkvChannelNoiseAt(const MosfetRecord& record, double frequency);

class DeviceKindFacets;
class DeviceKindLoads;
DeviceKindLoads* EkvKindLoads();
const DeviceKindFacets& EkvKindFacets();
// The kind's facets with its temperature steps, registered at start-up (devices/loads.cpp).
struct DeviceKindSide;
DeviceKindSide EkvKindSide();
