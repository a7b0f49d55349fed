/*
 * Brings the models and devices of a circuit to a run temperature by rewriting their values in
 * place. MakeTemperatureSetup gathers the records, which SetupModelsAtTemperature and then
 * SetupInstancesAtTemperature work through, both stopping at the first nonzero result. The model
 * pass must come first: it clears the floating-point status that the instance pass checks at its
 * end, and it sets the thermal voltage. The remaining functions are the temperature laws and
 * guards that the device families share; they keep logarithms, divisions and roots away from
 * arguments that would fail.
 */
#include "devices/temperature.h"

#include <algorithm>
#include <cmath>

#include "compiler/options.h"
#include "compiler/session.h"
#include "devices/families.h"
#include "devices/kindside.h"
#include "devices/mosfets.h"
#include "devices/opamp.h"
#include "engine/lossyline.h"
#include "expr/complex.h"
#include "expr/evaluate.h"
#include "models/modelstmt.h"
#include "models/modeltypes.h"

// At 300.15 K this gives about 1.1150877, the constant used in UpdateJunctionForTemperature, so
// the potential shift there vanishes at the reference temperature.
double SiliconEnergyGap(double kelvin) { return 1.16 - 7.02e-4 * kelvin * kelvin / (kelvin + 1108.0); }

// A document without a compile session still gets its model records; the device lists stay null
// and the options fall back to the global settings.
TemperatureSetup MakeTemperatureSetup(CCTDoc* document) {
    TemperatureSetup setup;
    if (!document) return setup;
    if (CompileSession* session = FindCompileSession(document)) {
        setup.compiled = session->compiled.get();
        setup.options = &session->options.settings;
    }
    setup.models = GetCircuitModels(document);
    return setup;
}

int SetupModelsAtTemperature(TemperatureSetup& setup, double temperature) {
    // The status check at the end of the instance pass covers this set-up only.
    ResetFloatingPointState();
    setup.runTemperature = temperature;
    setup.ThermalVoltage = ThermalVoltageAt(temperature + kKelvinOffset);
    // The passes below convert the values in place; the model listing shows
    // them as the run was given them.
    if (!setup.modelValuesConverted)
        if (int rc = KeepModelRunValues(setup.models)) return rc;
    for (int type : {kModelNmos, kModelPmos})
        if (int rc = SetupMosModels(setup, type, temperature)) return rc;
    // Before the diode and transistor models are prepared (by their kinds'
    // steps below): a level-3 opamp writes the models of its input pair.
    if (int rc = SetupOpampInstances(setup, temperature)) return rc;
    PrepareMosModelCaps(setup, kModelNmos);
    PrepareMosModelCaps(setup, kModelPmos);
    if (int rc = PreparePulseModels(setup)) return rc;
    DefaultSpicePulseEdges(setup);
    ConvertMosModelUnits(setup, kModelNmos);
    ConvertMosModelUnits(setup, kModelPmos);
    DefaultMosGeometry(setup);
    // The kinds' own steps (devices/kindside.h), each on its own models and
    // records: after the op-amps, which write their input pairs' models.
    for (const DeviceKindSide& side : DeviceKindSides())
        if (side.steps)
            if (int rc = side.steps->PrepareModels(setup)) return rc;
    // A set-up holding model records only has no lines to prepare and ends successfully.
    if (setup.compiled) return SetupLossyLineModels(*setup.compiled, setup.Options());
    return 0;
}

// ThermalVoltage is not recomputed here, so the model pass must have run at this same temperature.
int SetupInstancesAtTemperature(TemperatureSetup& setup, const double& temperature) {
    setup.runTemperature = temperature;
    setup.AbsoluteTemperature = temperature + kKelvinOffset;
    const double rmin = setup.Options().rmin;
    // Must precede the series conductances, since ClampConductance reads this ceiling. RMIN = 0.01
    // gives 100; without a positive RMIN, 1e50 is in effect no limit.
    setup.MaxConductance = rmin > 0 ? 1.0 / rmin : 1e50;
    if (int rc = SetupPassiveTemperature(setup)) return rc;
    SetupMosSeriesConductances(setup);
    if (int rc = SetupMosAtTemperature(setup)) return rc;
    for (const DeviceKindSide& side : DeviceKindSides())
        if (side.steps)
            if (int rc = side.steps->SetupAtTemperature(setup)) return rc;
    if (setup.compiled) {
        if (int rc = SetupLossyLineInstances(*setup.compiled)) return rc;
    }
    // Reports arithmetic faults gathered since the reset at the start of the model pass.
    return CheckMathError();
}

// ---- shared operations -----------------------------------------------------------------

double ResolveModelTemperature(const TemperatureSetup& setup, ModelRecord* model, int tMeasuredIndex) {
    double* values = model->Values;
    // Callers subtract this slot from the returned temperature, so it has to hold a number on
    // return. The three slots after it are the absolute, global relative and local relative
    // temperatures.
    if (IsUnsetValue(values[tMeasuredIndex])) values[tMeasuredIndex] = setup.Options().tnom;
    const double tAbs = values[tMeasuredIndex + 1];
    if (!IsUnsetValue(tAbs)) return tAbs;
    const double tRelGlobal = values[tMeasuredIndex + 2];
    if (!IsUnsetValue(tRelGlobal)) return setup.runTemperature + tRelGlobal;
    // A relative local temperature counts only against a parent that fixes its
    // own absolute temperature; anything else keeps the run temperature.
    if (setup.models && model->Given && model->Given[tMeasuredIndex + 3]) {
        const ModelStatement* statement = setup.models->ModelStatements.At(model->StatementRow);
        const ModelRecord* parent = statement ? statement->AkoBase : nullptr;
        if (parent && parent->Values && parent->Given && parent->Given[tMeasuredIndex + 1])
            return parent->Values[tMeasuredIndex + 1] + values[tMeasuredIndex + 3];
    }
    return setup.runTemperature;
}

// Works through the 300.15 K reference: the shift at tnom is taken out first, then the shift at
// tdev put in. Since both slots are overwritten, a second call on the same values would shift them
// again.
JunctionTemperature UpdateJunctionForTemperature(double* values, int pbIndex, int cjIndex, double grading, double tdev,
                                                 double tnom) {
    JunctionTemperature result;
    const double tk = tdev + kKelvinOffset;
    const double tnk = tnom + kKelvinOffset;
    result.delta = tdev - tnom;
    result.deltaSq = result.delta * result.delta;

    const double vtn = ThermalVoltageAt(tnk);
    const double f1 = tnk / kReferenceTemperature;
    const double pbfact1 = -3.0 * vtn * std::log(f1) + SiliconEnergyGap(tnk) - 1.1150877 * f1;
    const double pb = values[pbIndex];
    const double pbo = (pb - pbfact1) / f1;
    const double gmaold = pb / pbo - 1.0;
    double cj = values[cjIndex] / (1.0 + grading * (4e-4 * (tnk - kReferenceTemperature) - gmaold));

    result.vt = ThermalVoltageAt(tk);
    const double f2 = tk / kReferenceTemperature;
    const double pbfact = -3.0 * result.vt * std::log(f2) + SiliconEnergyGap(tk) - 1.1150877 * f2;
    double pbT = pbfact + f2 * pbo;
    // A negative potential would spoil later roots and divisions, so a small positive one takes
    // its place before the capacitance is computed from it.
    if (pbT < 0) pbT = 0.001;
    values[pbIndex] = pbT;
    cj *= 1.0 + grading * (4e-4 * (tk - kReferenceTemperature) - (pbT / pbo - 1.0));
    values[cjIndex] = cj;
    result.ratio = tk / tnk;
    result.logRatio = std::log(result.ratio);
    return result;
}

// Equal temperatures return exactly 1, free of rounding. Example: ratio 1.1, emission 1, vt
// 0.02845, gap 1.11 and xti 3 give 1.331 * exp(3.90), about 66. The emission floor and both clamps
// keep the result finite and above zero.
double SaturationCurrentFactor(double ratio, double emission, double vt, double energyGap, double xti) {
    if (ratio == 1.0) return 1.0;
    const double n = emission < 0.01 ? 0.01 : emission;
    const double x = std::clamp(xti / n, -500.0, 500.0);
    const double factor = std::pow(ratio, x) * ClampedExp((ratio - 1.0) * energyGap / (n * vt));
    return std::clamp(factor, 1e-50, 1e50);
}

double CriticalVoltage(double nvt, double saturationCurrent) {
    const double is = saturationCurrent <= 0 ? 1e-6 : saturationCurrent;
    const double r = nvt / (std::sqrt(2.0) * is);
    // At r of 1 or less the logarithm would give zero or a negative voltage, so 0.1 is used.
    // Example: nvt 0.025864 and a current of 1e-14 give about 0.73.
    return r > 1.0 ? nvt * std::log(r) : 0.1;
}

void DepletionCapCoefficients(double* values, double fc, double pb, double grading, int slotA, int slotV, int slotS,
                              int slotQ) {
    const double pbp = std::max(pb, 1e-50);
    const double e = grading == 1.0 ? 1e-50 : std::max(1e-50, 1.0 - grading);
    const double o = std::pow(1.0 - fc, -(1.0 + grading));
    // V and S form the tangent to the capacitance curve at FC*PB. With FC 0.5, PB 0.8 and grading
    // 0.5, V is 0.707 and S 1.768, so at 0.4 V the line gives 1.414, which equals (1-FC)^-0.5.
    const double v = o * (1.0 - fc * (1.0 + grading));
    const double s = o * grading / pbp;
    // (1 - (1-FC)^e) / e through expm1: with e near zero the plain form rounds
    // the numerator to 0 and loses the logarithmic charge of a grading of 1.
    const double lead = -std::expm1(e * std::log1p(-fc)) / e;
    const double threshold = fc * pbp;
    // Where this is the slot FC came from, FC is lost, so a second call needs the original value
    // restored.
    values[slotA] = threshold;
    values[slotV] = v;
    values[slotS] = s;
    // The constant makes the charge continuous at the threshold: Q + V*A + S*A*A/2 equals pbp *
    // lead there.
    values[slotQ] = pbp * lead - 0.5 * s * threshold * threshold - threshold * v;
}

double GuardedSqrtPhi(const TemperatureSetup& setup, const ModelRecord* model, double phi, double kelvin) {
    if (phi > 0) return std::sqrt(phi);
    // A PHI of exactly zero also yields 0.001 but leaves no note.
    if (phi < 0 && setup.models) {
        CompileNoteList& notes = setup.models->Notes;
        bool noted = false;
        for (int i = 0; i < notes.Count && !noted; ++i)
            noted = notes.Entries[i].Kind == kNoteNegativePhi && notes.Entries[i].Row == model->StatementRow;
        if (!noted) {
            if (CompileNote* note = AddDiagnosticEntry(setup.models)) {
                note->Kind = kNoteNegativePhi;
                note->Row = model->StatementRow;
                note->Value = kelvin - kKelvinOffset;
            }
        }
    }
    return 0.001;
}

// The bounds are exclusive: 1.0005 becomes 0.999, while 1.001 stays.
double ClampGrading(double grading) { return grading > 0.999 && grading < 1.001 ? 0.999 : grading; }

// Example: with RMIN 0.01, a resistance of 0.001 gives 100, not 1000.
double ResistanceToConductance(double resistance, double rmin) {
    if (resistance == 0) return 0;
    const double limited = std::max(resistance, rmin);
    // Without RMIN a negative resistance would divide by zero: it becomes the
    // largest conductance instead.
    return limited > 0 ? 1.0 / limited : 1e50;
}

double ClampConductance(const TemperatureSetup& setup, double conductance) {
    if (conductance == 0) return 0;
    return std::min(conductance, setup.MaxConductance);
}
