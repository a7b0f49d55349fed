// Passive elements, switches and pulse timing at temperature: the factors the
// element loads multiply their nominal values with, the constants of the smooth
// switches, and a small finite edge for pulses that have none.
#include <cmath>

#include "compiler/compiled.h"
#include "compiler/sources.h"
#include "compiler/switches.h"
#include "devices/families.h"
#include "models/modelstmt.h"

namespace {

// Indices shared by the CAP, IND and RES rows.
constexpr int kPassiveTMeasured = 5;
// Each enum holds slots of the model's Values array. The capacitor and inductor rows both put the
// temperature coefficients at 3 and 4, while the resistor row has them at 1 and 2, so
// ApplyModelCoefficients takes the two indices as arguments.
enum CapParam : int { kCapVc1 = 1, kCapVc2 = 2, kCapTc1 = 3, kCapTc2 = 4 };
enum IndParam : int { kIndIl1 = 1, kIndIl2 = 2, kIndTc1 = 3, kIndTc2 = 4 };
enum ResParam : int { kResTc1 = 1, kResTc2 = 2, kResTce = 3 };
// The edge widening treats kP1 to kP4 as ordered corner times and kP5 as the period.
enum PulseParam : int { kP1 = 2, kP2 = 3, kP3 = 4, kP4 = 5, kP5 = 6 };
enum SpicePulseField : int { kSpiceTr = 3, kSpiceTf = 4, kSpicePer = 6 };

// Does nothing without a compiled circuit. The next pointer is read after fn returns, so fn must
// not free or relink the item it is given.
template <class Record, class Fn>
void ForEachDevice(TemperatureSetup& setup, int list, Fn&& fn) {
    if (!setup.compiled) return;
    for (PoolItem* item = setup.compiled->devices.lists[list].pool.first; item; item = item->next)
        if (item->type != kPoolItemDead) fn(static_cast<Record*>(item));
}

// The zero is written back into the slot, so whoever reads the model value later finds a number
// instead of the unset marker.
double ZeroIfUnset(double* slot) {
    if (IsUnsetValue(*slot)) *slot = 0.0;
    return *slot;
}

bool HasModelValues(const ModelRecord* model) { return model && model->Values; }

// Steps shared by capacitors, inductors and resistors with a model: the model's
// coefficients where the part gives none, and the polynomial factor. Returns ΔT.
template <class Record>
double ApplyModelCoefficients(TemperatureSetup& setup, Record* record, int tc1Index, int tc2Index) {
    ModelRecord* model = record->model;
    const double tdev = ResolveModelTemperature(setup, model, kPassiveTMeasured);
    // ResolveModelTemperature must run first: it replaces an unset measured temperature with TNOM,
    // and this line reads that slot.
    const double delta = tdev - model->Values[kPassiveTMeasured];
    const double modelTc1 = ZeroIfUnset(&model->Values[tc1Index]);
    const double modelTc2 = ZeroIfUnset(&model->Values[tc2Index]);
    // The Given flag stays clear when the model's coefficient is copied in, so a later set-up
    // takes the model's value afresh instead of treating the copy as the part's own.
    if (!record->tc1Given) record->tc1 = modelTc1;
    if (!record->tc2Given) record->tc2 = modelTc2;
    // Example: a measured temperature of 27 and a device at 127 give delta 100; with tc1 = 0.001
    // and tc2 = 1e-6 the factor is 1 + 0.1 + 0.01 = 1.11.
    record->temperatureFactor = 1.0 + record->tc1 * delta + record->tc2 * delta * delta;
    return delta;
}

void SetupCapacitor(TemperatureSetup& setup, CapacitorRecord* record) {
    if (!HasModelValues(record->model)) {
        record->temperatureFactor = 1.0;
        record->tc1 = record->tc2 = 0.0;
        record->constantCapacitance = 1;
        return;
    }
    ApplyModelCoefficients(setup, record, kCapTc1, kCapTc2);
    double* values = record->model->Values;
    const double vc1 = ZeroIfUnset(&values[kCapVc1]);
    const double vc2 = ZeroIfUnset(&values[kCapVc2]);
    // One nonzero voltage coefficient is enough to clear the flag, since the capacitance then
    // depends on its voltage.
    record->constantCapacitance = vc1 == 0 && vc2 == 0 ? 1 : 0;
}

void SetupInductor(TemperatureSetup& setup, InductorRecord* record) {
    if (!HasModelValues(record->model)) {
        record->temperatureFactor = 1.0;
        record->tc1 = record->tc2 = 0.0;
        record->inductorFlag = 1;
        return;
    }
    ApplyModelCoefficients(setup, record, kIndTc1, kIndTc2);
    double* values = record->model->Values;
    const double il1 = ZeroIfUnset(&values[kIndIl1]);
    const double il2 = ZeroIfUnset(&values[kIndIl2]);
    record->inductorFlag = il1 == 0 || il2 == 0 ? 1 : 0;
}

void SetupResistor(TemperatureSetup& setup, ResistorRecord* record) {
    if (!HasModelValues(record->model)) {
        // With no model there is no measured temperature, so the difference is taken from the TNOM
        // option. Example: a part with only tc1 = 0.002, run at 77 with TNOM 27, gets 1 + 0.002 *
        // 50 = 1.1.
        const double delta = setup.runTemperature - setup.Options().tnom;
        record->temperatureFactor = 1.0;
        if (record->tc1Given) record->temperatureFactor += record->Tc1() * delta;
        if (record->tc2Given) record->temperatureFactor += record->Tc2() * delta * delta;
        return;
    }
    // As ApplyModelCoefficients, the coefficients kept aside: the record
    // holds only the part's own.
    ModelRecord* model = record->model;
    const double tdev = ResolveModelTemperature(setup, model, kPassiveTMeasured);
    const double delta = tdev - model->Values[kPassiveTMeasured];
    const double modelTc1 = ZeroIfUnset(&model->Values[kResTc1]);
    const double modelTc2 = ZeroIfUnset(&model->Values[kResTc2]);
    // The choice is made for each coefficient separately: a part that gives only tc1 still takes
    // tc2 from the model.
    const double tc1 = record->tc1Given ? record->Tc1() : modelTc1;
    const double tc2 = record->tc2Given ? record->Tc2() : modelTc2;
    record->temperatureFactor = 1.0 + tc1 * delta + tc2 * delta * delta;
    // An exponential coefficient (percent per degree) wins over the model's
    // polynomial ones, not over the part's own.
    const double tce = ZeroIfUnset(&record->model->Values[kResTce]);
    // Replaces the polynomial factor computed above. Example: tce = 1 and delta = 10 give 1.01^10,
    // about 1.105.
    if (!record->tc1Given && !record->tc2Given && tce != 0) record->temperatureFactor = std::pow(1.01, tce * delta);
}

// A thousandth of the period, or 1e-9 when that comes to zero, so that the result is not zero. A
// period of 1e-3 gives an edge of 1e-6.
double EdgeOf(double period) {
    const double edge = period * 0.001;
    return edge == 0 ? 1e-9 : edge;
}

}  // namespace

int SetupPassiveTemperature(TemperatureSetup& setup) {
    ForEachDevice<CapacitorRecord>(setup, kListCapacitors, [&](CapacitorRecord* r) { SetupCapacitor(setup, r); });
    ForEachDevice<InductorRecord>(setup, kListInductors, [&](InductorRecord* r) { SetupInductor(setup, r); });
    ForEachDevice<ResistorRecord>(setup, kListResistors, [&](ResistorRecord* r) { SetupResistor(setup, r); });
    // Copies the constants into each switch record, because they depend on the model alone. A
    // switch without model values keeps the state it has.
    const auto smooth = [](const ModelRecord* model, SmoothSwitchState& sw) {
        if (!HasModelValues(model)) return;
        const SwitchConstants k = ComputeSwitchConstants(model->Values);
        sw.logMidResistance = k.logMidResistance;
        sw.logResistanceRatio = k.logResistanceRatio;
        sw.controlMidpoint = k.controlMidpoint;
    };
    VoltageSwitchDeviceKind().ForEach(setup.compiled, [&](VoltageSwitchRecord* r) { smooth(r->model, r->sw); });
    CurrentSwitchDeviceKind().ForEach(setup.compiled, [&](CurrentSwitchRecord* r) { smooth(r->model, r->sw); });
    return 0;
}

// Separates coinciding corners only where the edge fits. With corners 0, 0, 5e-4, 5e-4 and period
// 1e-3 the edge is 1e-6: the second corner moves to 1e-6 and the third to 4.99e-4. The second test
// sees the corner already moved by the first, so the two cannot cross. Corners once separated are
// no longer equal, so sources sharing a model do not widen it again.
void WidenPulseModelEdges(double* values) {
    const double edge = EdgeOf(values[kP5]);
    if (values[kP1] == values[kP2] && values[kP2] + edge <= values[kP3]) values[kP2] += edge;
    if (values[kP3] == values[kP4] && values[kP3] - edge >= values[kP2]) values[kP3] -= edge;
}

int PreparePulseModels(TemperatureSetup& setup) {
    int result = 0;
    PulseSourceDeviceKind().ForEach(setup.compiled, [&](PulseSourceRecord* r) {
        // The callback returns nothing, so after a failure the remaining records are passed over
        // here and the first failing id is kept.
        if (result || !HasModelValues(r->model)) return;
        WidenPulseModelEdges(r->model->Values);
        result = CheckPulseModel(setup.models, r->model);
    });
    return result;
}

void DefaultSpicePulseEdges(TemperatureSetup& setup) {
    SpiceSourceDeviceKind().ForEach(setup.compiled, [](SourceRecord* r) {
        if (r->functionKind != kFunctionPulse) return;
        const double edge = EdgeOf(r->values[kSpicePer]);
        // Only an exact zero is replaced; an edge the source specifies stays, however short. The
        // new value goes into the record, so a repeated call leaves it alone.
        if (r->values[kSpiceTr] == 0) r->values[kSpiceTr] = edge;
        if (r->values[kSpiceTf] == 0) r->values[kSpiceTf] = edge;
    });
}

// The resistances must have a positive product and ratio, or the logarithms are not finite.
// Example: 1 and 1e6 ohms with control values 1 and 0 give ln(1000), about 6.91, ln(1e-6), about
// -13.8, and a midpoint of 0.5.
SwitchConstants ComputeSwitchConstants(const double* values) {
    const double ron = values[0];
    const double roff = values[1];
    return {std::log(std::sqrt(ron * roff)), std::log(ron / roff), (values[2] + values[3]) / 2.0};
}
