// The matrix reservation and the load of EKV MOSFETs: terminal voltages by
// iteration mode, the bypass of devices whose voltages did not move, voltage
// limiting, the bulk junctions, the EKV channel with its substrate current,
// the junction charges and the terminal charges of the channel and the
// overlaps (integrated as charges, so none is lost), the convergence test,
// the companion stamps and the terminal currents and powers; then the
// small-signal load and the noise sources.
#include <cmath>

#include "compiler/compiled.h"
#include "compiler/ekv.h"
#include "compiler/mosfets.h"
#include "core/numbers.h"
#include "core/result.h"
#include "devices/ekv.h"
#include "devices/mosfets.h"
#include "engine/acload.h"
#include "engine/integrate.h"
#include "engine/kindfacets.h"
#include "engine/newton.h"
#include "engine/noise.h"
#include "engine/stamps.h"
#include "engine/state.h"
#include "expr/complex.h"
#include "models/modelstmt.h"

namespace {

// Charge blocks of every record: the gate's charges against source, drain and
// bulk (each minus that terminal's charge, so the gate's is their sum), then
// the two junctions'.
constexpr int kEkvBlocks = 5;
// The gate blocks must stay 0, 1 and 2 in the order source, drain, bulk: LoadOne reaches their
// derivatives as base + b, with b also indexing gateCharges and gateChargeSlopes.
constexpr int kBlockQgs = 0;
constexpr int kBlockQgd = 1;
constexpr int kBlockQgb = 2;
constexpr int kBlockQbd = 3;
constexpr int kBlockQbs = 4;

// The load, small-signal and noise passes test this first, because the code behind it reads the
// EKV block and the model values without further checks.
bool el_Serves(const MosfetRecord& r) {
    return r.ekv && r.model && r.model->Values && IsEkvModelType(r.model->ModelType);
}

// Ground (node 0), negative nodes and nodes beyond the vector read as 0 V.
double el_Solution(const SimulatorState& state, int32_t node) {
    return node > 0 && static_cast<size_t>(node) < state.Solution.size() ? state.Solution[static_cast<size_t>(node)]
                                                                         : 0.0;
}

// The sign that turns terminal voltages into the n-channel sense of the evaluation and its
// currents back again. Conductances need no sign, since it would enter them twice.
double el_Type(const MosfetRecord& r) { return r.model->Values[kEkvSlotType] < 0 ? -1.0 : 1.0; }

// Ground has no equation, so its share is dropped, as is that of a node outside the vector.
void el_AddRhs(SimulatorState& state, int32_t node, double value) {
    if (node > 0 && static_cast<size_t>(node) < state.Rhs.size()) state.Rhs[static_cast<size_t>(node)] += value;
}

// The terminals of the reservation: the four inner nodes first, in the order
// of the record's slope arrays, then the outer ones.
enum el_Node : int { kInG, kInD, kInS, kInB, kOutG, kOutD, kOutS, kOutB };
// Reserve walks this table and LoadOne stamps its values in the same order, so an entry can be
// moved or added only together with its value in the stamps array. The 28 entries are 8 diagonals,
// 8 between an outer terminal and its inner node, and 12 between different inner nodes.
constexpr int kEkvEntries = 28;
constexpr el_Node kEntryNodes[kEkvEntries][2] = {
    {kOutG, kOutG}, {kOutG, kInG},  {kInG, kOutG}, {kOutB, kOutB}, {kOutB, kInB}, {kInB, kOutB}, {kOutD, kOutD},
    {kInG, kInG},   {kOutS, kOutS}, {kInB, kInB},  {kInD, kInD},   {kInS, kInS},  {kOutD, kInD}, {kInG, kInB},
    {kInG, kInD},   {kInG, kInS},   {kOutS, kInS}, {kInB, kInD},   {kInB, kInS},  {kInD, kInS},  {kInD, kOutD},
    {kInB, kInG},   {kInD, kInG},   {kInS, kInG},  {kInS, kOutS},  {kInD, kInB},  {kInS, kInB},  {kInS, kInD},
};

// Keeps no members of its own: what lasts between iterations lives in the records and the
// simulator state. Reserve and Load visit the instances through the same ForEach, and each
// instance must use as many entries in one as in the other.
class EkvLoads : public DeviceKindLoads {
public:
    void TakeInitialConditions(SimulatorState& state) override {
        if (!state.Circuit) return;
        EkvDeviceKind().ForEach(state.Circuit, [&](MosfetRecord& r) {
            TakeMosfetInitialConditions(state, r);
            return 0;
        });
    }

    int Reserve(SimulatorState& state) override {
        EntryList* entries = state.Entries();
        if (!entries || !state.Matrix()) return 0;
        return EkvDeviceKind().ForEach(state.Circuit, [&](MosfetRecord& r) {
            // Listed in the order of el_Node, because the table's entries index this array.
            const int32_t nodes[8] = {r.gatePrime, r.drainPrime, r.sourcePrime, r.bulkPrime,
                                      r.gate,      r.drain,      r.source,      r.bulk};
            for (const auto& entry : kEntryNodes)
                if (int rc = ReserveEntry(*entries, nodes[entry[0]], nodes[entry[1]])) return rc;
            return 0;
        });
    }

    int Load(SimulatorState& state) override {
        if (!state.Circuit) return 0;
        const auto count = [&](int list) { return state.Circuit->devices.lists[list].pool.count; };
        // A circuit without MOSFETs does not pay for placing their blocks.
        if (count(EkvDeviceKind().Facts().list) <= 0) return 0;
        // State blocks of capacitors and inductors come first, then the offset of this kind. With
        // 3 capacitors, 1 inductor and an offset of 5, the first EKV device starts at block 9 and
        // the second at 14.
        int32_t block =
            count(kListCapacitors) + count(kListInductors) + FirstChargeBlock(state.Circuit->devices, EkvDeviceKind());
        const StateVectors states = state.States();
        return EkvDeviceKind().ForEach(state.Circuit, [&](MosfetRecord& r) {
            // The count moves on before the record is examined, so a record that is not served
            // still takes its five blocks and those after it keep their places.
            const int32_t first = block;
            block += kEkvBlocks;
            // Every reserved entry is stamped, whatever the record holds.
            if (!el_Serves(r)) return StampNothing(state);
            // Fails before any access when the state vectors are absent or cannot hold this
            // record's blocks.
            if (first + kEkvBlocks > states.StateCount || !states.StateValues) return 101;
            LoadOne(state, r, states, first);
            return 0;
        });
    }

private:
    static int StampNothing(SimulatorState& state) {
        // Zeros in all 28 entries keep the cursor in step, so the next instance stamps into its
        // own places.
        if (state.Installed && state.Cursor.Active())
            for (int k = 0; k < kEkvEntries; ++k) state.Cursor.Stamp(0.0);
        return 0;
    }

    // The gate's charges against source, drain and bulk (minus those
    // terminals' charges: the intrinsic ones of the evaluation and the
    // overlaps), with their derivatives by the inner node voltages `v`
    // (gate, drain, source, bulk against the source).
    static void GateCharges(MosfetRecord& r, const EkvEvaluation& ev, const el_Node (&at)[4],
                            const std::array<double, 4>& v) {
        EkvBlock& e = *r.ekv;
        double q[4] = {};
        double dq[4][4] = {};
        for (size_t k = 0; k < 4; ++k) {
            // Rows and columns both go from evaluation order to inner nodes. In reverse mode the
            // evaluation's source is the device's drain, so its charge lands in q[kInD].
            q[at[k]] = ev.charges[k];
            for (size_t j = 0; j < 4; ++j) dq[at[k]][at[j]] = ev.chargeSlopes[k][j];
        }
        // A linear capacitance between gate and x: equal and opposite charges, and four slopes
        // whose rows and columns each sum to zero. With 1 fF and 2 V across it the gate gains 2 fC
        // and x loses 2 fC.
        const auto overlap = [&](el_Node x, double c) {
            const double charge = c * (v[kInG] - v[x]);
            q[kInG] += charge;
            q[x] -= charge;
            dq[kInG][kInG] += c;
            dq[kInG][x] -= c;
            dq[x][kInG] -= c;
            dq[x][x] += c;
        };
        overlap(kInS, r.overlapCapGs);
        overlap(kInD, r.overlapCapGd);
        overlap(kInB, r.overlapCapGb);
        const el_Node against[3] = {kInS, kInD, kInB};
        for (size_t b = 0; b < 3; ++b) {
            // The evaluation and the overlaps both balance to zero over the four terminals, so the
            // three negated charges sum to the gate's charge. Each block can then be integrated as
            // a branch from the gate to one terminal.
            e.gateCharges[b] = -q[against[b]];
            for (size_t j = 0; j < 4; ++j) e.gateChargeSlopes[b][j] = -dq[against[b]][j];
        }
    }

    // Picks the terminal voltages, decides on the bypass, limits the step, then evaluates
    // junctions and channel into the record. The right-hand side and the matrix are filled from
    // the record afterwards, which lets a bypassed device stamp its stored values again. Voltages
    // are in the n-channel sense against the inner source throughout.
    static void LoadOne(SimulatorState& state, MosfetRecord& r, const StateVectors& states, int32_t base) {
        const GlobalSettingValues& options = state.Options;
        const double* m = r.model->Values;
        EkvBlock& e = *r.ekv;
        const double p = el_Type(r);
        const int mode = state.IterationMode;
        const bool timeLoop = state.AnalysisPhase == kPhaseTransient;
        const bool transientRun = state.LoadAnalysis == kLoadTransient;
        // Charges matter in the transient loop, in loads made for a transient run, and when the
        // small-signal values are prepared; other loads skip that work.
        const bool chargesNeeded = timeLoop || transientRun || mode == kModeInitSmallSignal;
        const double bypassTol = state.RelTolMilli;

        // Shifted first, because the extrapolation below reads the previous and older voltages.
        if (mode == kModeInitTransient || mode == kModeInitPredictor) ShiftMosVoltageHistory(state, r);

        double vbs = 0, vgs = 0, vds = 0;
        bool fromSolution = false;
        switch (mode) {
        case kModeInitJunction:
            if (!r.off) {
                vbs = p * r.icVbs;
                vgs = p * r.icVgs;
                vds = p * r.icVds;
                // Three zeros count as no starting voltages given, and a default bias replaces
                // them. With initial conditions in use, analyses other than the ones named here
                // keep the zeros.
                if (vbs == 0 && vgs == 0 && vds == 0 &&
                    (timeLoop || state.LoadAnalysis == kLoadOperatingPoint || state.LoadAnalysis == kLoadDcSweep ||
                     !state.UseInitialConditions)) {
                    vbs = -1;
                    vgs = p * e.vtoT;
                    vds = 0;
                }
            }
            break;
        // A device marked off is held at zero volts in this mode; the others follow the solution.
        case kModeInitFix:
            fromSolution = !r.off;
            break;
        case kModeFloat:
        case kModeInitSmallSignal: fromSolution = true; break;
        case kModeInitTransient:
        case kModeInitPredictor: {
            const double ratio = state.StepRatio;
            // Extends the line through the last two points to the new time. With a ratio of 0.5, a
            // previous 1.0 V and an older 0.8 V it predicts 1.5 * 1.0 - 0.5 * 0.8 = 1.1 V.
            vbs = (1.0 + ratio) * r.vbsPrevious - ratio * r.vbsOlder;
            vgs = (1.0 + ratio) * r.vgsPrevious - ratio * r.vgsOlder;
            vds = (1.0 + ratio) * r.vdsPrevious - ratio * r.vdsOlder;
            break;
        }
        default: break;
        }
        if (fromSolution) {
            const double vsp = el_Solution(state, r.sourcePrime);
            vbs = p * (el_Solution(state, r.bulkPrime) - vsp);
            vgs = p * (el_Solution(state, r.gatePrime) - vsp);
            vds = p * (el_Solution(state, r.drainPrime) - vsp);
        }

        // Predicted currents, for the bypass and the convergence test.
        double vbd = vbs - vds, vgd = vgs - vds;
        const double vgdo = r.vgs - r.vds;
        const double delvbs = vbs - r.vbs, delvbd = vbd - r.vbd, delvgs = vgs - r.vgs, delvds = vds - r.vds;
        const double delvgd = vgd - vgdo;
        // Extends the stored drain current linearly to the new voltages with the stored
        // conductances. In reverse mode the inner drain acts as the source, so gm and gmbs go with
        // the changes of vgd and vbd.
        const double cdhat = r.mode >= 0 ? r.cd - r.gbd * delvbd + r.gmbs * delvbs + r.gm * delvgs + r.gds * delvds
                                         : r.cd - (r.gbd - r.gmbs) * delvbd - r.gm * delvgd + r.gds * delvds;
        const double cbhat = r.cbs + r.cbd + r.gbd * delvbd + r.gbs * delvbs;
        bool bypassed = false;
        if (mode == kModeFloat || (mode == kModeInitFix && !r.off)) {
            const auto still = [&](double now, double stored, double delta) {
                return std::fabs(delta) < bypassTol * std::fmax(std::fabs(now), std::fabs(stored)) + options.vntol;
            };
            const double cbStored = r.cbs + r.cbd;
            // All four voltages and both predicted currents must be nearly unchanged. With a
            // tolerance of 1e-6 and a vntol of 1e-6, a voltage of 2 V may move by less than 3e-6
            // V.
            bypassed = still(vbs, r.vbs, delvbs) && still(vbd, r.vbd, delvbd) &&
                       still(vgs, r.vgs, delvgs) && still(vds, r.vds, delvds) &&
                       std::fabs(cbhat - cbStored) <
                           bypassTol * std::fmax(std::fabs(cbhat), std::fabs(cbStored)) + options.abstol &&
                       std::fabs(cdhat - r.cd) <
                           bypassTol * std::fmax(std::fabs(cdhat), std::fabs(r.cd)) + options.abstol;
        }
        // Limiting, set for every instance until the junction limiter changes nothing.
        int32_t limited = 0;
        const bool iterating = mode == kModeFloat || (mode == kModeInitFix && !r.off) || mode == kModeInitTransient ||
                               mode == kModeInitPredictor;
        if (!bypassed && iterating) {
            limited = 1;
            int32_t junctionLimited = 0;
            const double vth = p * e.vth;
            // The sign of the stored vds tells which end acted as the source, and so whether vgs
            // or vgd is the controlling voltage to limit.
            if (r.vds >= 0) {
                LimitFetVoltageInPlace(vgs, r.vgs, vth);
                // Built from the limited vgs and the still unlimited vgd, so a cut in the gate
                // step carries over to vds before vds is limited itself.
                vds = LimitDrainSourceVoltage(vgs - vgd, r.vds);
            } else {
                LimitFetVoltageInPlace(vgd, vgdo, vth);
                // Mirrored so that the limiter sees reverse operation as it sees forward
                // operation; vgs is then rebuilt from the limited vgd.
                vds = -LimitDrainSourceVoltage(-(vgs - vgd), -r.vds);
                vgs = vgd + vds;
            }
            // Now the new sign of vds decides: the junction at the end acting as the source is
            // limited. In the reverse case vbs is rebuilt from vbd so that the voltages stay
            // consistent.
            if (vds >= 0) {
                LimitJunctionVoltageInPlace(vbs, r.vbs, r.vt, r.sourceVcrit, junctionLimited);
            } else {
                vbd = vbs - vds;
                LimitJunctionVoltageInPlace(vbd, r.vbd, r.vt, r.drainVcrit, junctionLimited);
                vbs = vbd + vds;
            }
            limited = junctionLimited;
        }
        // The stored currents and conductances belong to the stored voltages, so these must come
        // back before the equivalent sources are formed.
        if (bypassed) {
            vbs = r.vbs;
            vgs = r.vgs;
            vds = r.vds;
        }
        // Limiting and bypass may have changed vbs, vgs or vds, so the dependent voltages are
        // formed afresh.
        vbd = vbs - vds;
        vgd = vgs - vds;
        const double vgb = vgs - vbs;

        double* qgs = states.Values(base + kBlockQgs);
        double* qgd = states.Values(base + kBlockQgd);
        double* qgb = states.Values(base + kBlockQgb);
        double* qbd = states.Values(base + kBlockQbd);
        double* qbs = states.Values(base + kBlockQbs);
        double* iqbd = states.Derivatives(base + kBlockQbd);
        double* iqbs = states.Derivatives(base + kBlockQbs);

        // For a bypassed device this is the channel current of its last evaluation.
        double current = e.id;
        if (!bypassed) {
            // Junctions.
            MosBulkDiode(vbs, r.sourceSatCur, r.vt, options.gmin, r.cbs, r.gbs);
            MosBulkDiode(vbd, r.drainSatCur, r.vt, options.gmin, r.cbd, r.gbd);
            // Channel, in the mode the drain-source voltage gives.
            r.mode = vds < 0 ? -1.0 : 1.0;
            const bool normal = r.mode > 0;
            const bool wantCaps = chargesNeeded && m[kEkvEkvdyn] != 0;
            // The evaluation wants vds >= 0, so reverse operation swaps source and drain. With vgs
            // = 1, vds = -0.5 and vbs = 0 it is called with vds = 0.5, vbs = 0.5 and vgs = 1.5.
            const EkvEvaluation ev = normal ? EkvEvaluate(r, vds, vbs, vgs, wantCaps)
                                            : EkvEvaluate(r, -vds, vbd, vgd, wantCaps);
            current = ev.id;
            e.id = ev.id;
            e.If = ev.If;
            e.ir = ev.ir;
            e.irprime = ev.irprime;
            e.isub = ev.isub;
            e.nSlope = ev.nSlope;
            e.vp = ev.vp;
            e.vth = ev.vth;
            e.vdsat = ev.vdsat;
            e.vgprime = ev.vgprime;
            e.vgeff = ev.vgeff;
            e.vgstar = ev.vgstar;
            e.beta = ev.beta;
            e.tau = ev.tau;
            e.gms = ev.gms;
            // The inner nodes of the evaluation's terminals.
            const el_Node at[4] = {kInG, normal ? kInS : kInD, normal ? kInD : kInS, kInB};
            for (int k = 0; k < 4; ++k)
                e.isubSlopes[static_cast<size_t>(at[k])] = ev.isubSlopes[static_cast<size_t>(k)];
            r.gm = ev.gm;
            r.gds = ev.gds;
            r.gmbs = ev.gmbs;
            // The record shows threshold and saturation voltage in the device's own polarity,
            // while the EKV block keeps the n-channel values.
            r.von = p * ev.vth;
            r.vdsat = p * ev.vdsat;
            // Code 7 is below threshold, 1 at or beyond the saturation voltage, and 6 the range
            // between. The gate voltage is measured from the end that acts as the source.
            r.condition = (normal ? vgs : vgd) < ev.vth ? 7 : std::fabs(vds) >= ev.vdsat ? 1 : 6;
            // The total drain current: the channel's, signed by mode, less the current of the
            // drain junction.
            r.cd = r.mode * current - r.cbd;
            if (chargesNeeded) {
                // The intrinsic capacitances of the device as connected.
                e.cgsHalf = 0.5 * (normal ? ev.cgs : ev.cgd);
                e.cgdHalf = 0.5 * (normal ? ev.cgd : ev.cgs);
                e.cgbHalf = 0.5 * ev.cgb;
                // The voltages follow el_Node: gate, drain, source, bulk, with the source as zero.
                // When EKVDYN is 0 the evaluation's charges are zero and only the overlaps
                // contribute.
                GateCharges(r, ev, at, {vgs, vds, 0.0, vbs});
                const double pb = e.pbT, mj = m[kEkvMj], mjsw = m[kEkvMjsw], tt = m[kEkvTt];
                // Has to run before the integration below, which adds the charging current and its
                // conductance to the diode's own cbs and gbs that are passed here.
                MosBulkCharge(vbs, r.cbsZero, r.cbsSidewall, e.fs.data(), e.depletionThreshold, pb, mj, mjsw, tt, r.cbs,
                              r.gbs, qbs[0], r.capbs);
                MosBulkCharge(vbd, r.cbdZero, r.cbdSidewall, e.fd.data(), e.depletionThreshold, pb, mj, mjsw, tt, r.cbd,
                              r.gbd, qbd[0], r.capbd);
                e.qbs = qbs[0];
                e.qbd = qbd[0];
                if (timeLoop || (mode == kModeInitTransient && !state.UseInitialConditions)) {
                    if (mode == kModeInitTransient) {
                        // The first transient point has no past, so the history is filled with the
                        // present charge and the integration sees no change.
                        qbd[1] = qbd[2] = qbd[3] = qbd[0];
                        qbs[1] = qbs[2] = qbs[3] = qbs[0];
                    }
                    double geq = 0, ceq = 0;
                    IntegrateState(state.Formula, states, r.capbd, geq, ceq, base + kBlockQbd);
                    // The companion conductance and the charging current join the junction's
                    // values, so the stamps and the convergence test take them in without separate
                    // terms.
                    r.gbd += geq;
                    r.cbd += iqbd[0];
                    // cd contains minus cbd, so the current just added to cbd is taken off here to
                    // keep the two in agreement.
                    r.cd -= iqbd[0];
                    IntegrateState(state.Formula, states, r.capbs, geq, ceq, base + kBlockQbs);
                    r.gbs += geq;
                    r.cbs += iqbs[0];
                }
            }
            // Convergence.
            if (!(r.off && (mode == kModeInitFix || mode == kModeInitSmallSignal)) && mode != kModeInitJunction) {
                const double cbNow = r.cbs + r.cbd;
                // Not converged while limiting was active or the evaluated currents miss the
                // linear prediction. At 1 mA with a reltol of 1e-3, a miss of about 1 uA is
                // enough. Bypassed devices do not get here, as they already met the bypass
                // tolerances.
                if (limited ||
                    std::fabs(cdhat - r.cd) >=
                        options.reltol * std::fmax(std::fabs(cdhat), std::fabs(r.cd)) + options.abstol ||
                    std::fabs(cbhat - cbNow) >=
                        options.reltol * std::fmax(std::fabs(cbhat), std::fabs(cbNow)) + options.abstol) {
                    ++state.NonConvergedCount;
                    RecordFailure(state.Failures, &r, kFailureEkvJunction, 0.0, state.Time);
                }
            }
            // Stored only after an evaluation. A bypassed device keeps its old reference, so small
            // moves add up against it until they exceed the tolerance.
            r.vbs = vbs;
            r.vbd = vbd;
            r.vgs = vgs;
            r.vds = vds;
        }

        // The gate's charges are integrated as charges, which conserves them;
        // the small-signal load takes their capacitances in the two-terminal form.
        const bool normal = r.mode >= 0;
        const double volts[4] = {vgs, vds, 0.0, vbs};
        double extra[4][4] = {};  // conductances at the inner nodes
        double current4[4] = {};  // their currents into the device
        double* gateBlocks[3] = {qgs, qgd, qgb};
        if (chargesNeeded) {
            // The block keeps half of each intrinsic capacitance, so the factor 2 restores the
            // whole: 4 fF is kept as 2 fF and counts here as 4 fF plus the overlap.
            r.capgs = r.overlapCapGs + 2.0 * e.cgsHalf;
            r.capgd = r.overlapCapGd + 2.0 * e.cgdHalf;
            r.capgb = r.overlapCapGb + 2.0 * e.cgbHalf;
            // Done for bypassed devices as well, from the charges kept in the block, so the
            // present state slot is filled on each such load.
            for (size_t b = 0; b < 3; ++b) gateBlocks[b][0] = e.gateCharges[b];
            if (mode == kModeInitTransient) {
                for (size_t b = 0; b < 3; ++b) {
                    // An even history and a zero derivative mean that no gate charging current
                    // flows at the first transient point.
                    gateBlocks[b][1] = gateBlocks[b][2] = gateBlocks[b][3] = gateBlocks[b][0];
                    states.Derivatives(base + static_cast<int32_t>(b))[0] = 0;
                }
            } else if (timeLoop) {
                // The companion's currents reach the right-hand side with the
                // channel's below (as gate charges of no capacitance); here
                // their conductances and the voltage terms of their sources.
                const el_Node against[3] = {kInS, kInD, kInB};
                const double ag0 = state.Formula.Ag0;
                for (size_t b = 0; b < 3; ++b)
                    for (size_t j = 0; j < 4; ++j) {
                        // The derivative of the charging current: with Ag0 = 2e9 per second and a
                        // slope of 1 fF it is 2e-6 S. Adding it at the gate and subtracting it at
                        // the other terminal keeps every column balanced.
                        const double g = ag0 * e.gateChargeSlopes[b][j];
                        extra[kInG][j] += g;
                        extra[against[b]][j] -= g;
                    }
            }
        }
        // The substrate current leaves the device at the bulk.
        const el_Node drainSide = normal ? kInD : kInS;
        current4[drainSide] += e.isub;
        current4[kInB] -= e.isub;
        // isubSlopes was already sorted by inner node, so j needs no mapping, and the opposite
        // signs keep the two rows in balance.
        for (size_t j = 0; j < 4; ++j) {
            extra[drainSide][j] += e.isubSlopes[j];
            extra[kInB][j] -= e.isubSlopes[j];
        }
        MosGateCompanionAndRhs(state, r, states, base, p, current, 0.0, 0.0, 0.0, {vbs, vbd, vgs, vds, vgd, vgb});
        const int32_t inner[4] = {r.gatePrime, r.drainPrime, r.sourcePrime, r.bulkPrime};
        for (size_t k = 0; k < 4; ++k) {
            double equivalent = current4[k];
            // Takes off the part that the matrix supplies through the conductances. Each row of
            // extra sums to zero, so measuring the voltages from the source changes nothing. With
            // isub = 1e-6 A, a drain slope of 2e-6 S, a bulk slope of -2e-6 S, vds = 3 V and vbs =
            // 0, the drain's equivalent is 1e-6 - 6e-6 = -5e-6 A.
            for (size_t j = 0; j < 4; ++j) equivalent -= extra[k][j] * volts[j];
            // The currents flow into the device and so enter the right-hand side negated; p turns
            // them back to the device's polarity.
            el_AddRhs(state, inner[k], -p * equivalent);
        }
        // One of the two is 1 and the other 0; they put the gm and gmbs terms into the row of the
        // end that acts as drain or source.
        const double xnrm = normal ? 1.0 : 0.0, xrev = normal ? 0.0 : 1.0;

        // Without an active cursor only the right-hand side and the record are updated.
        if (state.Installed && state.Cursor.Active()) {
            const double gdr = r.drainConductance, gsr = r.sourceConductance;
            const double ggr = r.gateConductance, gbr = r.bulkConductance;
            const double gm = r.gm, gds = r.gds, gmbs = r.gmbs, gbd = r.gbd, gbs = r.gbs;
            const double xd = xnrm - xrev;
            // Same order as kEntryNodes. The four plain zeros are the gate's row against drain,
            // source and bulk and the bulk's row against the gate, which get their values from
            // extra alone.
            double stamps[kEkvEntries] = {
                ggr,
                -ggr,
                -ggr,
                gbr,
                -gbr,
                -gbr,
                gdr,
                ggr,
                gsr,
                gbd + gbs + gbr,
                gdr + gds + gbd + xrev * (gm + gmbs),
                gsr + gds + gbs + xnrm * (gm + gmbs),
                -gdr,
                0.0,
                0.0,
                0.0,
                -gsr,
                -gbd,
                -gbs,
                -gds - xnrm * (gm + gmbs),
                -gdr,
                0.0,
                xd * gm,
                -xd * gm,
                -gsr,
                xd * gmbs - gbd,
                -gbs - xd * gmbs,
                -gds - xrev * (gm + gmbs),
            };
            for (int k = 0; k < kEkvEntries; ++k) {
                const el_Node row = kEntryNodes[k][0], column = kEntryNodes[k][1];
                // The inner nodes come first in el_Node, so this test selects the entries between
                // them and keeps the indices within the 4 by 4 array.
                if (row <= kInB && column <= kInB) stamps[k] += extra[row][column];
                state.Cursor.Stamp(stamps[k]);
            }
        }

        // Terminal currents and powers.
        MosTerminalResults(state, r, states, base, p, 0.0, current, {vbs, vbd, vgs, vds, vgd, vgb}, true);
        if (e.isub != 0) {
            // The substrate current enters at the drain side and leaves at the bulk.
            const double i = p * e.isub;
            (normal ? r.id : r.is) += i;
            r.ib -= i;
            // The substrate current falls through the voltage from the acting drain to the bulk.
            // With vds = 3, vbs = -1 and isub = 1e-6 A that is 4e-6 W.
            const double dissipated = std::fabs(e.isub * (normal ? vds - vbs : -vbs));
            r.powerDissipated += dissipated;
            // The record's power table was filled before this share was known, so its entry is
            // written again, while the circuit total receives just the added part.
            PowerOf(r)[kPowerDissipated] = r.powerDissipated;
            state.Power.PowerDissipated += dissipated;
        }
    }
};

// The small-signal load and its result pass: the level 1 form with the
// stored capacitances.
MosAcValues el_AcValues(const MosfetRecord& r, double omega) {
    const EkvBlock& e = *r.ekv;
    return MosAcValuesOf(r, omega, 2.0 * e.cgsHalf, 2.0 * e.cgdHalf, 2.0 * e.cgbHalf);
}

// Both passes form their values through el_AcValues from the capacitances the last load left in
// the block, so the results agree with what was stamped.
class EkvAcLoads final : public AcKindLoads {
public:
    int LoadAc(AcStamps& ac) override {
        return EkvDeviceKind().ForEach(ac.State().Circuit, [&](MosfetRecord& r) {
            if (el_Serves(r)) StampMosAc(ac, el_AcValues(r, ac.Omega()));
        });
    }
    int AcResults(AcStamps& ac) override {
        return EkvDeviceKind().ForEach(ac.State().Circuit, [&](MosfetRecord& r) {
            if (el_Serves(r)) ResultMosAc(ac, r, el_AcValues(r, ac.Omega()));
        });
    }
};

// Gives each device five sources: thermal noise of the four terminal resistances between outer and
// inner nodes, and the channel's noise between inner drain and source.
class EkvNoise final : public NoiseKindSources {
public:
    int AddNoiseSources(NoiseSink& sink) override {
        EkvDeviceKind().ForEach(sink.State().Circuit, [&](MosfetRecord& r) {
            if (!el_Serves(r)) return;
            const double kelvin = r.ekv->kelvin;
            sink.Thermal(kelvin, r.drainConductance, r.drainPrime, r.drain);
            sink.Thermal(kelvin, r.sourceConductance, r.sourcePrime, r.source);
            sink.Thermal(kelvin, r.gateConductance, r.gatePrime, r.gate);
            sink.Thermal(kelvin, r.bulkConductance, r.bulkPrime, r.bulk);
            const EkvChannelNoise channel = EkvChannelNoiseAt(r, sink.Frequency());
            // The two parts are independent, so their densities add before the root. Densities of
            // 9e-24 and 16e-24 A^2/Hz give 5e-12 A per root hertz.
            sink.Add(std::sqrt(channel.thermal + channel.flicker), r.drainPrime, r.sourcePrime);
        });
        return 0;
    }
};

EkvLoads gEkvLoads;

}  // namespace

// Works from the bias that the last load stored in the record and its block. The record must have
// passed el_Serves, and the frequency must be positive, as the flicker laws divide by it or by a
// power of it.
EkvChannelNoise EkvChannelNoiseAt(const MosfetRecord& r, double frequency) {
    EkvChannelNoise noise;
    const ModelRecord* model = r.model;
    const double* m = model->Values;
    const EkvBlock& e = *r.ekv;
    // Giving NLEVEL at all selects the EKV laws; its value only chooses between their flicker
    // forms further down.
    const bool ekvLaws = model->Given && model->Given[kEkvNlevel] != 0;
    if (!ekvLaws) {
        // The SPICE-style laws by NLEV, with the EKV instance's own values; a
        // model that gives no NLEV either (or one outside 0-3) noises by
        // NLEV 2, as other MOSFETs do.
        const double nlevValue = m[kEkvNlev];
        const bool nlevGiven = model->Given && model->Given[kEkvNlev] != 0;
        // A given 3 stays 3, while -1, 4 or no value at all become 2.
        const int nlev = nlevGiven && nlevValue >= 0 && nlevValue < 4 ? ClampToInt(nlevValue) : 2;
        const double kelvin = e.kelvin;
        const double kt83 = 8.0 / 3.0 * kNoiseBoltzmann * kelvin;
        noise.thermal = kt83 * std::fabs(r.gm);
        if (nlev == 3) {
            // The gate voltage from the end that acts as the source; in reverse mode that is vgd.
            const double vgs = r.mode >= 0 ? r.vgs : r.vgs - r.vds;
            const double vdsat = std::fabs(e.vdsat), vds = std::fabs(r.vds);
            // Falls from 1 at vds = 0 to 0 at saturation, and a vdsat of zero counts as saturation
            // so that nothing is divided by it. With vds = 0.2 and vdsat = 0.5 alpha is 0.6, and
            // the factor below becomes 1.96 / 1.6 = 1.225.
            const double alpha = vds > vdsat || vdsat == 0 ? 0.0 : 1.0 - vds / vdsat;
            noise.thermal = kt83 * std::fabs((vgs - e.vth) * e.beta) * (1.0 + alpha + alpha * alpha) / (1.0 + alpha) *
                            m[kEkvGdsnoi];
        }
        const bool toxGiven = model->Given && model->Given[kEkvTox] != 0;
        // Formed from TOX, with 1e-7 in its place when TOX is not given or not positive, which
        // yields about 3.45e-4. The EKV laws below read the model's COX instead.
        const double cox = 3.453133e-11 / (toxGiven && m[kEkvTox] > 0 ? m[kEkvTox] : 1e-7);
        const double length = nlev == 0 ? r.leff * r.leff : r.weff * r.leff;
        // A capacitance or area that is not positive turns flicker noise off instead of dividing
        // by zero.
        const double coef = cox > 0 && length > 0 ? m[kEkvKf] / (cox * length) : 0.0;
        const double af = m[kEkvAf];
        // NLEV 2 and 3 go by gm squared and put AF on the frequency; 0 and 1 put AF on the drain
        // current, whose floor keeps the base of the power above zero.
        if (nlev >= 2)
            noise.flicker = coef * r.gm * r.gm / (af != 1.0 ? std::pow(frequency, af) : frequency);
        else
            noise.flicker = coef * std::pow(std::fmax(std::fabs(e.id), 1e-38), af) / frequency;
        return noise;
    }
    const double kt4 = 4.0 * kNoiseBoltzmann * e.kelvin;
    // Within the EKV laws NLEV picks the thermal form and NLEVEL, below, the flicker form.
    if (m[kEkvNlev] == 1.0) {
        noise.thermal = kt4 * (2.0 / 3.0) * std::fabs(r.gm);
    } else {
        // The ratio of reverse to forward current is near 0 in saturation and 1 at vds = 0;
        // without forward current it is taken as 0. In saturation the factor on gms runs from 1/2
        // in weak inversion to 2/3 in strong inversion, and at vds = 0 in strong inversion it
        // approaches 1.
        const double ratio = e.If > 0 ? e.ir / e.If : 0.0;
        const double s = std::sqrt(ratio) + 1.0;
        noise.thermal = kt4 * std::fabs(e.gms) * ((2.0 / 3.0) * e.If * (ratio + s) + (ratio + 1.0) / 2.0) /
                        ((e.If + 1.0) * s);
    }
    const double cox = m[kEkvCox];
    // NLEVEL 1 scales with the drain current and the square of the length; other values use gm
    // squared and the gate area. In both a divisor that is not positive gives no flicker noise.
    if (m[kEkvNlevel] == 1.0) {
        const double d = r.leff * r.leff * cox * frequency;
        noise.flicker = d > 0 ? m[kEkvKf] * std::pow(std::fmax(std::fabs(e.id), 1e-38), m[kEkvAf]) / d : 0.0;
    } else {
        const double d = std::pow(frequency, m[kEkvAf]) * r.weff * r.leff * cox;
        noise.flicker = d > 0 ? m[kEkvKf] * r.gm * r.gm / d : 0.0;
    }
    return noise;
}

DeviceKindLoads* EkvKindLoads() { return &gEkvLoads; }

const DeviceKindFacets& EkvKindFacets() {
    // The facet set is handed pointers to these objects, so they are static like the set itself;
    // all are built on the first call.
    static EkvAcLoads ac;
    static EkvNoise noise;
    static const DeviceKindFacetSet facets(EkvDeviceKind(), EkvKindLoads(), &ac, &noise);
    return facets;
}
