// Bipolar transistor models at temperature (NPN, PNP and LPNP share one
// parameter table). The temperature values live in the model; the
// area-scaled instance values are computed from them.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "compiler/compiled.h"
#include "core/fpstatus.h"
#include "devices/bjt_load.h"
#include "devices/families.h"
#include "devices/kindside.h"
#include "models/modelstmt.h"

namespace {

// Indexes into a model's value array. The set-up steps rewrite many slots in place, so the meaning
// of a slot depends on the stage: after PrepareBjtModel, kBVaf, kBVar, kBIkf and kBIkr hold
// reciprocals, kBRe and kBRc hold conductances, and kBFc holds the base-emitter threshold FC *
// VJE.
enum BjtParam : int {
    kBIs = models::kBjI_is,
    kBBf = models::kBjI_bf,
    kBNf = models::kBjI_nf,
    kBVaf = models::kBjI_vaf,
    kBIkf = models::kBjI_ikf,
    kBIse = models::kBjI_ise,
    kBNe = models::kBjI_ne,
    kBBr = models::kBjI_br,
    kBNr = models::kBjI_nr,
    kBVar = models::kBjI_var,
    kBIkr = models::kBjI_ikr,
    kBIsc = models::kBjI_isc,
    kBNc = models::kBjI_nc,
    kBIss = models::kBjI_iss,
    kBNs = models::kBjI_ns,
    kBRe = models::kBjI_re,
    kBRb = models::kBjI_rb,
    kBRbm = models::kBjI_rbm,
    kBIrb = models::kBjI_irb,
    kBRc = models::kBjI_rc,
    kBCje = models::kBjI_cje,
    kBVje = models::kBjI_vje,
    kBMje = models::kBjI_mje,
    kBCjc = models::kBjI_cjc,
    kBVjc = models::kBjI_vjc,
    kBMjc = models::kBjI_mjc,
    kBXcjc = models::kBjI_xcjc,
    kBMjs = models::kBjI_mjs,
    kBFc = models::kBjI_fc,
    kBTf = models::kBjI_tf,
    kBVtf = models::kBjI_vtf,
    kBPtf = models::kBjI_ptf,
    kBEg = models::kBjI_eg,
    kBXtb = models::kBjI_xtb,
    kBXti = models::kBjI_xti,
    kBTre1 = models::kBjI_tre1,
    kBTre2 = models::kBjI_tre2,
    kBTrb1 = models::kBjI_trb1,
    kBTrb2 = models::kBjI_trb2,
    kBTrm1 = models::kBjI_trm1,
    kBTrm2 = models::kBjI_trm2,
    kBTrc1 = models::kBjI_trc1,
    kBTrc2 = models::kBjI_trc2,
    kBAf = models::kBjI_af,
    kBTMeasured = models::kBjI_tMeasured,
    // derived slots
    kBTdev = kBipolarSlotTdev,
    kBVt = kBipolarSlotVt,
    kBBeV = kBipolarSlotBeCoefficients,
    kBBeS = kBipolarSlotBeCoefficients + 1,
    kBBeQ = kBipolarSlotBeCoefficients + 2,
    kBBcA = kBipolarSlotFcVjc,
    kBBcV = kBipolarSlotBcCoefficients,
    kBBcS = kBipolarSlotBcCoefficients + 1,
    kBBcQ = kBipolarSlotBcCoefficients + 2,
    kBVcritForward = kBipolarSlotVcritForward,
    kBVcritReverse = kBipolarSlotVcritReverse,
};

constexpr int kBjtTypes[] = {kModelNpn, kModelPnp, kModelLpnp};

// A zero parameter means the effect is absent, and it stays zero after inversion instead of
// becoming infinite.
double Reciprocal(double value) { return QuotientOrZero(1.0, value); }

// Rescales a junction's forward-bias coefficients after its potential moved
// from `before` to `after`.
void RescaleJunction(double* values, double before, double after, int slotA, int slotS, int slotQ) {
    // Without a positive starting potential there is no usable ratio, so the coefficients stay as
    // they were.
    if (before <= 0) return;
    // The threshold and the charge offset grow with the potential while the slope term shrinks.
    // Moving from 0.75 V to 0.60 V gives r = 0.8, so a threshold of 0.375 V becomes 0.30 V.
    const double r = after / before;
    values[slotA] *= r;
    values[slotS] /= r;
    values[slotQ] *= r;
}

}  // namespace

// Must run before PrepareBjtModel, which builds the depletion coefficients from the limited FC and
// grading values.
void ClampBjtModel(const TemperatureSetup& setup, double* values) {
    if (IsUnsetValue(values[kBTMeasured])) values[kBTMeasured] = setup.Options().tnom;
    values[kBMje] = ClampGrading(values[kBMje]);
    values[kBMjc] = ClampGrading(values[kBMjc]);
    values[kBMjs] = ClampGrading(values[kBMjs]);
    values[kBXcjc] = std::min(values[kBXcjc], 1.0);
    values[kBAf] = std::max(values[kBAf], 0.1);
    // Keeps 1 - FC at 0.05 or more for the depletion coefficients derived from it.
    values[kBFc] = std::min(values[kBFc], 0.95);
    // An RBM of zero takes the value of RB, and the next test keeps RBM from exceeding RB: with RB
    // = 100, an RBM of 0 or 150 becomes 100, while 40 stays.
    if (values[kBRbm] == 0) values[kBRbm] = values[kBRb];
    if (values[kBRb] < values[kBRbm]) values[kBRbm] = values[kBRb];
}

// Needs IS at its nominal value, so it runs before the temperature step. With IS = 1e-16, an ISE
// of 2 becomes 2e-16, while an ISE of 1e-14 is taken as a current and left alone.
void ScaleBjtLeakageCurrent(double* values) {
    // Values of 1 and above are written as multiples of IS.
    if (values[kBIse] >= 1) values[kBIse] *= values[kBIs];
    if (values[kBIsc] >= 1) values[kBIsc] *= values[kBIs];
}

void PrepareBjtModel(const TemperatureSetup& setup, double* values) {
    // Inverting twice would bring back the original values, so this block is skipped when the
    // set-up says the values are already converted.
    if (!setup.modelValuesConverted) {
        for (int index : {kBVaf, kBVar, kBIkf, kBIkr}) values[index] = Reciprocal(values[index]);
        const double rmin = setup.Options().rmin;
        values[kBRe] = ResistanceToConductance(values[kBRe], rmin);
        values[kBRc] = ResistanceToConductance(values[kBRc], rmin);
    }
    if (values[kBVtf] != 0) values[kBVtf] = 0.6944444444444444 / values[kBVtf];
    // Turns PTF from degrees into radians times TF, which is a delay: 30 degrees with TF = 1 ns
    // gives about 0.524 ns.
    values[kBPtf] = values[kBTf] == 0 ? 0.0 : values[kBPtf] * std::numbers::pi / 180.0 * values[kBTf];
    // Copied first because the base-emitter call below is given the FC slot as its threshold
    // output, and the base-collector call still needs the plain fraction.
    const double fc = values[kBFc];
    DepletionCapCoefficients(values, fc, values[kBVje], values[kBMje], kBFc, kBBeV, kBBeS, kBBeQ);
    DepletionCapCoefficients(values, fc, values[kBVjc], values[kBMjc], kBBcA, kBBcV, kBBcS, kBBcQ);
}

// Scales the prepared values in place, so it has to start from nominal values; a second pass over
// the same array would compound the factors.
void SetupBjtModelAtTemperature(const TemperatureSetup& setup, ModelRecord* model) {
    double* values = model->Values;
    const double tdev = ResolveModelTemperature(setup, model, kBTMeasured);
    const double tnom = values[kBTMeasured];
    values[kBTdev] = tdev;

    // The junction update overwrites VJE, so the old potential is kept for RescaleJunction.
    // Rescaling also avoids needing the plain FC, which its slot no longer holds.
    const double vjeBefore = values[kBVje];
    const JunctionTemperature t = UpdateJunctionForTemperature(values, kBVje, kBCje, values[kBMje], tdev, tnom);
    values[kBVt] = t.vt;
    values[kBIs] *= SaturationCurrentFactor(t.ratio, 1.0, t.vt, values[kBEg], values[kBXti]);
    // Both current gains share one factor: a temperature ratio of 1.1 with XTB = 1.5 raises BF and
    // BR by about 15 percent.
    const double beta = std::pow(t.ratio, values[kBXtb]);
    values[kBBf] *= beta;
    values[kBBr] *= beta;
    values[kBIse] *= SaturationCurrentFactor(t.ratio, values[kBNe], t.vt, values[kBEg], values[kBXti]);
    values[kBIsc] *= SaturationCurrentFactor(t.ratio, values[kBNc], t.vt, values[kBEg], values[kBXti]);
    values[kBIss] *= SaturationCurrentFactor(t.ratio, values[kBNs], t.vt, values[kBEg], values[kBXti]);
    RescaleJunction(values, vjeBefore, values[kBVje], kBFc, kBBeS, kBBeQ);

    const double vjcBefore = values[kBVjc];
    UpdateJunctionForTemperature(values, kBVjc, kBCjc, values[kBMjc], tdev, tnom);
    RescaleJunction(values, vjcBefore, values[kBVjc], kBBcA, kBBcS, kBBcQ);

    // Uses IS after its temperature scaling, so these two lines must stay below the update of IS.
    // The area is not included.
    values[kBVcritForward] = CriticalVoltage(values[kBNf] * t.vt, values[kBIs]);
    values[kBVcritReverse] = CriticalVoltage(values[kBNr] * t.vt, values[kBIs]);

    // RB and RBM are still resistances here and are multiplied by their factors, whereas RE and RC
    // are already conductances and are divided by theirs.
    values[kBRb] *= 1.0 + values[kBTrb1] * t.delta + values[kBTrb2] * t.deltaSq;
    values[kBRbm] *= 1.0 + values[kBTrm1] * t.delta + values[kBTrm2] * t.deltaSq;
    // A temperature factor at or below zero would make the conductance infinite
    // or negative; such a series resistance keeps its nominal value.
    const auto scaleConductance = [&](int slot, double factor) {
        if (factor > 0) values[slot] /= factor;
    };
    scaleConductance(kBRe, 1.0 + values[kBTre1] * t.delta + values[kBTre2] * t.deltaSq);
    scaleConductance(kBRc, 1.0 + values[kBTrc1] * t.delta + values[kBTrc2] * t.deltaSq);
    const double rmin = setup.Options().rmin;
    // Zero stays zero and so keeps meaning no base resistance; only non-zero values are raised to
    // the minimum.
    for (int index : {kBRb, kBRbm})
        if (values[index] != 0 && values[index] <= rmin) values[index] = rmin;
    values[kBRe] = ClampConductance(setup, values[kBRe]);
    values[kBRc] = ClampConductance(setup, values[kBRc]);
}

// Reads the model after its temperature step. Currents and conductances grow with the area, while
// the emission voltages and cutoffs depend on the model alone.
BjtInstanceValues ComputeBjtInstanceValues(const double* values, double area) {
    const double vt = values[kBVt];
    BjtInstanceValues v{};
    v.NfVt = values[kBNf] * vt;
    v.NrVt = values[kBNr] * vt;
    // Cutoffs lie five emission voltages into reverse bias: with NF = 1 and a thermal voltage of
    // 0.02585 V, about -0.129 V.
    v.ForwardCutoff = -5.0 * v.NfVt;
    v.ReverseCutoff = -5.0 * v.NrVt;
    v.NsVt = values[kBNs] * vt;
    v.SubstrateCutoff = -5.0 * v.NsVt;
    v.SubstrateCriticalVoltage = CriticalVoltage(v.NsVt, values[kBIss]);
    v.NeVt = values[kBNe] * vt;
    v.NcVt = values[kBNc] * vt;
    v.AreaIS = area * values[kBIs];
    v.AreaISE = area * values[kBIse];
    v.AreaISC = area * values[kBIsc];
    v.AreaISS = area * values[kBIss];
    v.AreaIRB = area * values[kBIrb];
    // A zero area would turn the absent roll-off (0) into a division by zero.
    v.AreaInverseIKF = QuotientOrZero(values[kBIkf], area);
    v.AreaInverseIKR = QuotientOrZero(values[kBIkr], area);
    v.AreaGRC = area * values[kBRc];
    v.AreaGRE = area * values[kBRe];
    return v;
}

void ClampBjtModels(TemperatureSetup& setup) {
    for (int type : kBjtTypes)
        ForEachModelOfType(setup, type, [&](ModelRecord* m) { ClampBjtModel(setup, m->Values); });
}

void ScaleBjtLeakageCurrents(TemperatureSetup& setup) {
    for (int type : kBjtTypes)
        ForEachModelOfType(setup, type, [](ModelRecord* m) { ScaleBjtLeakageCurrent(m->Values); });
}

void PrepareBjtModels(TemperatureSetup& setup) {
    for (int type : kBjtTypes)
        ForEachModelOfType(setup, type, [&](ModelRecord* m) { PrepareBjtModel(setup, m->Values); });
}

void SetupBjtModelsAtTemperature(TemperatureSetup& setup) {
    for (int type : kBjtTypes)
        ForEachModelOfType(setup, type, [&](ModelRecord* m) { SetupBjtModelAtTemperature(setup, m); });
}

void SetupBjtInstance(BipolarRecord* record) {
    // A transistor without a model or model values keeps its record unchanged.
    if (!record->model || !record->model->Values) return;
    const BjtInstanceValues v = ComputeBjtInstanceValues(record->model->Values, record->area);
    record->nfVt = v.NfVt;
    record->nrVt = v.NrVt;
    record->forwardCutoff = v.ForwardCutoff;
    record->reverseCutoff = v.ReverseCutoff;
    record->nsVt = v.NsVt;
    record->substrateCutoff = v.SubstrateCutoff;
    record->substrateCriticalVoltage = v.SubstrateCriticalVoltage;
    record->neVt = v.NeVt;
    record->ncVt = v.NcVt;
    record->areaIs = v.AreaIS;
    record->areaIse = v.AreaISE;
    record->areaIsc = v.AreaISC;
    record->areaIss = v.AreaISS;
    record->areaIrb = v.AreaIRB;
    record->areaInverseIkf = v.AreaInverseIKF;
    record->areaInverseIkr = v.AreaInverseIKR;
    record->areaGc = v.AreaGRC;
    record->areaGe = v.AreaGRE;
}

void SetupBjtInstances(TemperatureSetup& setup) {
    if (!setup.compiled) return;
    // Dead items remain linked in the pool, so the walk has to step over them.
    for (PoolItem* item = setup.compiled->devices[kListBipolars].pool.first; item; item = item->next)
        if (item->type != kPoolItemDead) SetupBjtInstance(static_cast<BipolarRecord*>(item));
}

namespace {

class bjt_Steps final : public DeviceKindSteps {
public:
    // The order matters: clamping supplies the limited FC, grading and RBM values, leakage scaling
    // needs the nominal IS, and the conversion to reciprocals and conductances comes last.
    int PrepareModels(TemperatureSetup& setup) const override {
        ClampBjtModels(setup);
        ScaleBjtLeakageCurrents(setup);
        PrepareBjtModels(setup);
        return 0;
    }
    // Models go first because the instances copy the thermal voltage and the scaled currents and
    // conductances out of them.
    int SetupAtTemperature(TemperatureSetup& setup) const override {
        SetupBjtModelsAtTemperature(setup);
        SetupBjtInstances(setup);
        return 0;
    }
};

}  // namespace

DeviceKindSide BipolarKindSide() {
    // Static, so the pointer handed out in the returned side stays valid after this function ends.
    static const bjt_Steps steps;
    return {BipolarKindFacets(), &steps};
}
