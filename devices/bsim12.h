// BSIM1 (LEVEL 4) and BSIM2 (LEVEL 5) MOSFETs inside the devices layer: the
// set-up at temperature, the two evaluators, the load, the small-signal load
// and the noise.
#pragma once

#include <cmath>

#include "compiler/bsim12_record.h"
#include "devices/temperature.h"

class DeviceKindFacets;
class DeviceKindLoads;

// ---- set-up ------------------------------------------------------------------------------------
// Model pass: IS and JS defaults, the instances' working geometry and the
// model resistances as conductances (LEVEL 4 instances, then LEVEL 5).
void PrepareBsim12Models(TemperatureSetup& setup);
// Instance pass: the multiplier and the four series conductances.
void SetupBsim12SeriesConductances(TemperatureSetup& setup);
// Every LEVEL 4 (LEVEL 5) instance at its device temperature: 0, or 15055
// after a channel width or length that is not positive was reported.
int SetupBsim1AtTemperature(TemperatureSetup& setup);
int SetupBsim2AtTemperature(TemperatureSetup& setup);

// ---- evaluation ----------------------------------------------------------------------------------

// A value with its derivatives by vgs, vds and vbs: the evaluators write each
// equation once and get the conductances and capacitances exactly.
struct B12Value {
    double v = 0, dg = 0, dd = 0, db = 0;
    B12Value() = default;
    B12Value(double value) : v(value) {}  // NOLINT: constants mix freely
    B12Value(double value, double g, double d, double b) : v(value), dg(g), dd(d), db(b) {}
    B12Value& operator+=(const B12Value& o) { return *this = B12Value(v + o.v, dg + o.dg, dd + o.dd, db + o.db); }
    B12Value& operator-=(const B12Value& o) { return *this = B12Value(v - o.v, dg - o.dg, dd - o.dd, db - o.db); }
    B12Value& operator*=(const B12Value& o);
    B12Value& operator/=(const B12Value& o);
};
inline B12Value operator+(const B12Value& a, const B12Value& b) {
    return {a.v + b.v, a.dg + b.dg, a.dd + b.dd, a.db + b.db};
}
inline B12Value operator-(const B12Value& a, const B12Value& b) {
    return {a.v - b.v, a.dg - b.dg, a.dd - b.dd, a.db - b.db};
}
inline B12Value operator-(const B12Value& a) { return {-a.v, -a.dg, -a.dd, -a.db}; }
inline B12Value operator*(const B12Value& a, const B12Value& b) {
    return {a.v * b.v, a.dg * b.v + a.v * b.dg, a.dd * b.v + a.v * b.dd, a.db * b.v + a.v * b.db};
}
inline B12Value operator/(const B12Value& a, const B12Value& b) {
    const double q = a.v / b.v;
    return {q, (a.dg - q * b.dg) / b.v, (a.dd - q * b.dd) / b.v, (a.db - q * b.db) / b.v};
}
inline B12Value& B12Value::operator*=(const B12Value& o) { return *this = *this * o; }
inline B12Value& B12Value::operator/=(const B12Value& o) { return *this = *this / o; }
// f(a) with f'(a) given.
inline B12Value B12Chain(const B12Value& a, double f, double slope) {
    return {f, slope * a.dg, slope * a.dd, slope * a.db};
}
inline B12Value sqrt(const B12Value& a) {
    const double s = std::sqrt(a.v);
    return B12Chain(a, s, s > 0 ? 0.5 / s : 0.0);
}
B12Value exp(const B12Value& a);  // through ClampedExp
inline B12Value log(const B12Value& a) { return B12Chain(a, std::log(a.v), 1.0 / a.v); }
inline B12Value tanh(const B12Value& a) {
    const double t = std::tanh(a.v);
    return B12Chain(a, t, 1.0 - t * t);
}
inline B12Value Constant(const B12Value& a) { return B12Value(a.v); }

// What one evaluation gives, in the n-channel sense and the roles the caller
// passed (drain current and conductances, threshold, saturation voltage,
// intrinsic charges and capacitances, region code).
struct Bsim12Result {
    double current = 0, gm = 0, gds = 0, gmb = 0;
    double von = 0, vdsat = 0;
    Bsim12Charges charges;
    int region = 3;
};
// The evaluators at (vds >= 0, vbs, vgs) in the normal mode, or at (-vds, vbd,
// vgd) in the inverse mode; `charges` asks for the charge model.
Bsim12Result Bsim1Evaluate(double vds, double vbs, double vgs, const Bsim12Record& record, bool charges);
Bsim12Result Bsim2Evaluate(double vds, double vbs, double vgs, const Bsim12Record& record, bool charges);

// The thermal voltage the BSIM1 subthreshold law uses.
double Bsim12ThermalVoltage(const Bsim12Record& record);

// Combines the intrinsic capacitances of an evaluation (inverse: drain and
// source roles swapped) with the overlap and junction capacitances into the
// record's capacitance matrix, and gives the device's gate, bulk and drain
// charges with the overlap and junction charges added (the source's is minus
// their sum).
void BsimMosCap(Bsim12Record& record, const Bsim12Charges& charges, bool inverse, double vgs, double vds, double vbs,
                double qbd, double qbs, double& qg, double& qb, double& qd);

// The reserve (32 entries per device) and the load of the row.
DeviceKindLoads* Bsim12KindLoads();
const DeviceKindFacets& Bsim12KindFacets();
// The kind's facets with its temperature steps, registered at start-up
// (devices/loads.cpp).
struct DeviceKindSide;
DeviceKindSide Bsim12KindSide();
