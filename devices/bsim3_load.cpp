// The matrix reservation and the load of BSIM3 (LEVEL 8) MOSFETs: terminal
// voltages by iteration mode, the bypass of instances whose voltages did not
// move, voltage limiting, the junctions, the channel and substrate currents,
// the convergence test, the charges with their integration, the companion
// stamps and the terminal currents and powers.
#include <cmath>

#include "compiler/bsim3.h"
#include "compiler/bsim3_record.h"
#include "compiler/compiled.h"
#include "compiler/mosfets.h"
#include "devices/bsim3.h"
#include "devices/bsim3_params.h"
#include "engine/integrate.h"
#include "engine/kindfacets.h"
#include "engine/newton.h"
#include "engine/stamps.h"
#include "engine/state.h"
#include "expr/complex.h"
#include "models/modelstmt.h"

namespace {

constexpr int kB3Blocks = 5;  // charge blocks of every record
constexpr int kB3BlockGate = 0;
constexpr int kB3BlockBulk = 1;
constexpr int kB3BlockDrain = 2;

constexpr int32_t kB3FailureLimited = 1;
constexpr int32_t kB3FailureBulk = 3;
constexpr int32_t kB3FailureDrain = 4;

bool bl_Serves(const MosfetRecord* r) {
    return r->level == 8 && r->bsim3 && r->model && r->model->Values && IsBsim3ModelType(r->model->ModelType);
}

// Every record with its first charge block.
template <class Fn>
int bl_Walk(SimulatorState& state, Fn&& fn) {
    if (!state.Circuit) return 0;
    const auto count = [&](int list) { return state.Circuit->devices.lists[list].pool.count; };
    int32_t block =
        count(kListCapacitors) + count(kListInductors) + FirstChargeBlock(state.Circuit->devices, Bsim3DeviceKind());
    for (PoolItem* item = state.Circuit->devices.lists[Bsim3DeviceKind().Facts().list].pool.first; item;
         item = item->next) {
        if (item->type == kPoolItemDead) continue;
        auto* r = static_cast<MosfetRecord*>(item);
        const int32_t first = block;
        block += kB3Blocks;
        if (!bl_Serves(r)) continue;
        if (int rc = fn(r, first)) return rc;
    }
    return 0;
}

double bl_Solution(const SimulatorState& state, int32_t node) {
    return node > 0 && static_cast<size_t>(node) < state.Solution.size() ? state.Solution[static_cast<size_t>(node)]
                                                                         : 0.0;
}

void bl_AddRhs(SimulatorState& state, int32_t node, double value) {
    if (node > 0 && static_cast<size_t>(node) < state.Rhs.size()) state.Rhs[static_cast<size_t>(node)] += value;
}

bool bl_NqsOn(const MosfetRecord& r) { return std::trunc(r.bsim3->nqsMod) == 1.0; }

// A bulk junction: current and conductance at v.
void bl_Junction(double v, double satCur, double nvtm, double limit, double limitCurrent, double ijth, double gmin,
                 double& current, double& conductance) {
    if (satCur <= 0) {
        conductance = gmin;
        current = gmin * v;
    } else if (ijth == 0 || v < limit) {
        const double e = ClampedExp(v / nvtm);
        conductance = satCur * e / nvtm + gmin;
        current = satCur * (e - 1.0) + gmin * v;
    } else {
        const double slope = limitCurrent / nvtm;
        conductance = slope + gmin;
        current = limitCurrent - satCur + slope * (v - limit) + gmin * v;
    }
}

class Bsim3Loads : public DeviceKindLoads {
public:
    int Reserve(SimulatorState& state) override {
        EntryList* entries = state.Entries();
        if (!entries || !state.Matrix()) return 0;
        return bl_Walk(state, [&](MosfetRecord* r, int32_t) {
            const int32_t d = r->drain, g = r->gate, s = r->source, b = r->bulk;
            const int32_t dp = r->drainPrime, gp = r->gatePrime, sp = r->sourcePrime, bp = r->bulkPrime;
            const int32_t order[32][2] = {
                {dp, sp}, {sp, dp}, {dp, dp}, {sp, sp}, {d, d},   {gp, gp}, {gp, g},  {g, gp},
                {g, g},   {s, s},   {bp, bp}, {bp, b},  {b, bp},  {b, b},   {dp, dp}, {sp, sp},
                {d, dp},  {gp, bp}, {gp, dp}, {gp, sp}, {s, sp},  {bp, gp}, {bp, dp}, {bp, sp},
                {dp, d},  {dp, gp}, {dp, bp}, {dp, sp}, {sp, gp}, {sp, s},  {sp, bp}, {sp, dp},
            };
            for (const auto& entry : order)
                if (int rc = ReserveEntry(*entries, entry[0], entry[1])) return rc;
            if (bl_NqsOn(*r)) {
                const int32_t q = r->extraNode;
                const int32_t nqs[8][2] = {{q, q}, {dp, q}, {sp, q}, {gp, q}, {q, gp}, {q, dp}, {q, sp}, {q, bp}};
                for (const auto& entry : nqs)
                    if (int rc = ReserveEntry(*entries, entry[0], entry[1])) return rc;
            }
            return 0;
        });
    }

    int Load(SimulatorState& state) override {
        if (!state.Circuit) return 0;
        const StateVectors states = state.States();
        return bl_Walk(state, [&](MosfetRecord* r, int32_t first) {
            if (first + kB3Blocks > states.StateCount || !states.StateValues) return 101;
            LoadOne(state, *r, states, first);
            return 0;
        });
    }

private:
    static void ShiftHistories(SimulatorState& state, MosfetRecord& r) {
        // The voltages of the last accepted point, once per accepted point.
        if (state.IterationMode == kModeInitPredictor && r.historyValid && r.historyTime == state.PreviousTime) return;
        r.vbsOlder = r.vbsPrevious;
        r.vgsOlder = r.vgsPrevious;
        r.vdsOlder = r.vdsPrevious;
        r.vbsPrevious = r.vbs;
        r.vgsPrevious = r.vgs;
        r.vdsPrevious = r.vds;
        if (state.IterationMode == kModeInitTransient) {
            r.vbsOlder = r.vbs;
            r.vgsOlder = r.vgs;
            r.vdsOlder = r.vds;
        }
        r.historyTime = state.PreviousTime;
        r.historyValid = 1;
    }

    static void LoadOne(SimulatorState& state, MosfetRecord& r, const StateVectors& states, int32_t base) {
        const GlobalSettingValues& options = state.Options;
        const Bsim3ModelIndex& x = Bsim3Indices();
        const double* mv = r.model->Values;
        Bsim3Block& blk = *r.bsim3;
        const double t = mv[kBsim3SlotType] < 0 ? -1.0 : 1.0;
        const double nvtm = mv[x.n] * blk.vtm;
        const int mode = state.IterationMode;
        const bool timeLoop = state.AnalysisPhase == kPhaseTransient;
        const bool transientRun = state.LoadAnalysis == kLoadTransient;
        const bool computeCharges = timeLoop || transientRun || mode == kModeInitSmallSignal;
        const double tol = state.RelTolMilli;

        if (mode == kModeInitTransient || mode == kModeInitPredictor) ShiftHistories(state, r);

        // 2. Terminal voltages.
        double vbs = 0, vgs = 0, vds = 0;
        bool mayBypass = false, limit = false;
        switch (mode) {
        case kModeInitSmallSignal: vbs = r.vbs, vgs = r.vgs, vds = r.vds; break;
        case kModeInitTransient: vbs = r.vbsPrevious, vgs = r.vgsPrevious, vds = r.vdsPrevious; break;
        case kModeInitJunction:
            if (!r.off) {
                vds = t * r.icVds, vgs = t * r.icVgs, vbs = t * r.icVbs;
                if (vds == 0 && vgs == 0 && vbs == 0 &&
                    (timeLoop || state.LoadAnalysis == kLoadOperatingPoint || state.LoadAnalysis == kLoadDcSweep ||
                     !state.UseInitialConditions)) {
                    vbs = 0;
                    vgs = t * blk.p[kB3Vth0] + 0.1;
                    vds = 0.1;
                }
            }
            break;
        case kModeInitPredictor: {
            r.vbs = r.vbsPrevious, r.vgs = r.vgsPrevious, r.vds = r.vdsPrevious;
            r.vbd = r.vbs - r.vds;
            const double ratio = state.StepRatio;
            vbs = (1.0 + ratio) * r.vbsPrevious - ratio * r.vbsOlder;
            vgs = (1.0 + ratio) * r.vgsPrevious - ratio * r.vgsOlder;
            vds = (1.0 + ratio) * r.vdsPrevious - ratio * r.vdsOlder;
            limit = true;
            break;
        }
        default:
            if (mode == kModeInitFix && r.off) break;
            vbs = t * (bl_Solution(state, r.bulkPrime) - bl_Solution(state, r.sourcePrime));
            vgs = t * (bl_Solution(state, r.gatePrime) - bl_Solution(state, r.sourcePrime));
            vds = t * (bl_Solution(state, r.drainPrime) - bl_Solution(state, r.sourcePrime));
            mayBypass = limit = true;
            break;
        }
        double vbd = vbs - vds, vgd = vgs - vds;
        const double vgdo = r.vgs - r.vds;
        const double delvbs = vbs - r.vbs, delvbd = vbd - r.vbd, delvgs = vgs - r.vgs, delvds = vds - r.vds;
        const double delvgd = vgd - vgdo;

        // 3. Predicted currents.
        const bool wasNormal = r.mode >= 0;
        double cdhat, idtot;
        if (wasNormal) {
            idtot = r.cd + blk.isub - r.cbd;
            cdhat = idtot - r.gbd * delvbd + (r.gmbs + blk.gbbs) * delvbs + (r.gm + blk.gbgs) * delvgs +
                    (r.gds + blk.gbds) * delvds;
        } else {
            idtot = r.cd - r.cbd;
            cdhat = idtot - (r.gbd - r.gmbs) * delvbd + r.gm * delvgd - r.gds * delvds;
        }
        const double ibtot = r.cbs + r.cbd - blk.isub;
        const double cbhat =
            wasNormal ? ibtot + r.gbd * delvbd + (r.gbs - blk.gbbs) * delvbs - blk.gbgs * delvgs + blk.gbds * delvds
                      : ibtot + r.gbs * delvbs + (r.gbd - blk.gbbs) * delvbd - blk.gbgs * delvgd + blk.gbds * delvds;

        // 4. Bypass.
        bool bypassed = false;
        if (mayBypass) {
            const auto still = [&](double now, double stored, double delta) {
                return std::fabs(delta) < tol * std::fmax(std::fabs(now), std::fabs(stored)) + options.vntol;
            };
            bypassed =
                still(vbs, r.vbs, delvbs) && still(vbd, r.vbd, delvbd) && still(vgs, r.vgs, delvgs) &&
                still(vds, r.vds, delvds) &&
                std::fabs(cdhat - idtot) < tol * std::fmax(std::fabs(cdhat), std::fabs(idtot)) + options.abstol &&
                std::fabs(cbhat - ibtot) < tol * (std::fmax(std::fabs(cbhat), std::fabs(ibtot)) + options.abstol);
        }

        int32_t check = 1;
        bool evaluated = !bypassed;
        if (bypassed) {
            vbs = r.vbs, vbd = r.vbd, vgs = r.vgs, vds = r.vds;
            vgd = vgs - vds;
        } else {
            // 5. Limiting.
            if (limit) {
                check = 0;
                const double von = r.von;
                if (r.vds >= 0) {
                    vgs = LimitFetVoltage(vgs, r.vgs, von);
                    vds = vgs - vgd;
                    vds = LimitDrainSourceVoltage(vds, r.vds);
                    vgd = vgs - vds;
                } else {
                    vgd = LimitFetVoltage(vgd, vgdo, von);
                    vds = vgs - vgd;
                    vds = -LimitDrainSourceVoltage(-vds, -r.vds);
                    vgs = vgd + vds;
                }
                if (vds >= 0) {
                    vbs = LimitJunctionVoltage(vbs, r.vbs, r.nvt, r.sourceVcrit, check);
                    vbd = vbs - vds;
                } else {
                    vbd = LimitJunctionVoltage(vbs - vds, r.vbd, r.nvt, r.drainVcrit, check);
                    vbs = vbd + vds;
                }
            }
            vbd = vbs - vds;
            vgd = vgs - vds;

            // 6. Junctions.
            const double ijth = mv[x.ijth];
            bl_Junction(vbs, r.sourceSatCur, nvtm, blk.sourceLimit, blk.sourceLimitCurrent, ijth, options.gmin, r.cbs,
                        r.gbs);
            bl_Junction(vbd, r.drainSatCur, nvtm, blk.drainLimit, blk.drainLimitCurrent, ijth, options.gmin, r.cbd,
                        r.gbd);

            // 7-8. The channel.
            const Bsim3Evaluation e = EvaluateBsim3(r, vgs, vds, vbs, computeCharges);
            r.mode = e.mode;
            r.cd = e.ids;
            r.gm = e.gm;
            r.gds = e.gds;
            r.gmbs = e.gmbs;
            blk.isub = e.isub;
            blk.gbgs = e.gbgs;
            blk.gbds = e.gbds;
            blk.gbbs = e.gbbs;
            r.von = e.vth;
            r.vdsat = e.vdsat;
            blk.vth = e.vth;
            blk.vdsat = e.vdsat;
            blk.vgsteff = e.vgsteff;
            blk.vdseff = e.vdseff;
            blk.abulk = e.abulk;
            blk.abovVgst2Vtm = e.abovVgst2Vtm;
            blk.ueff = e.ueff;
            blk.rds = e.rds;
            blk.qgate = e.qgate;
            blk.qbulk = e.qbulk;
            blk.qdrn = e.qdrn;
            blk.qinv = e.qinv;
            blk.cggb = e.cggb, blk.cgdb = e.cgdb, blk.cgsb = e.cgsb;
            blk.cbgb = e.cbgb, blk.cbdb = e.cbdb, blk.cbsb = e.cbsb;
            blk.cdgb = e.cdgb, blk.cddb = e.cddb, blk.cdsb = e.cdsb;
            r.condition =
                e.vgsteff > 0 && e.vth < (e.mode > 0 ? vgs : vgd) ? (e.vdseff < std::fabs(vds) * 0.999 ? 1 : 6) : 7;

            // 9. Convergence.
            if (!(r.off && mode == kModeInitFix)) {
                const double idNow = r.mode > 0 ? r.cd + blk.isub - r.cbd : r.cd - r.cbd;
                const double ibNow = r.cbs + r.cbd - blk.isub;
                if (check == 1) {
                    ++state.NonConvergedCount;
                    RecordFailure(state.Failures, &r, kB3FailureLimited, 0.0, state.Time);
                } else if (std::fabs(cdhat - idNow) >=
                           options.reltol * std::fmax(std::fabs(cdhat), std::fabs(idNow)) + options.abstol) {
                    ++state.NonConvergedCount;
                    RecordFailure(state.Failures, &r, kB3FailureDrain, cdhat, state.Time);
                    blk.cdTotalFailed = idNow;
                } else if (std::fabs(cbhat - ibNow) >
                           options.reltol * std::fmax(std::fabs(cbhat), std::fabs(ibNow)) + options.abstol) {
                    ++state.NonConvergedCount;
                    RecordFailure(state.Failures, &r, kB3FailureBulk, cbhat, state.Time);
                }
            }
            r.vbs = vbs;
            r.vbd = vbd;
            r.vgs = vgs;
            r.vds = vds;
        }
        const double vgb = vgs - vbs;

        // 10. Charges (Part of the load: junction, intrinsic and overlap).
        double* qg = states.Values(base + kB3BlockGate);
        double* qb = states.Values(base + kB3BlockBulk);
        double* qd = states.Values(base + kB3BlockDrain);
        double* iqg = states.Derivatives(base + kB3BlockGate);
        double* iqb = states.Derivatives(base + kB3BlockBulk);
        double* iqd = states.Derivatives(base + kB3BlockDrain);
        double ceqqg = 0, ceqqb = 0, ceqqd = 0;
        double gcggb = 0, gcgdb = 0, gcgsb = 0, gcdgb = 0, gcddb = 0, gcdsb = 0;
        double gcsgb = 0, gcsdb = 0, gcssb = 0, gcbgb = 0, gcbdb = 0, gcbsb = 0;
        if (computeCharges) {
            if (evaluated) {
                const double tt = mv[x.tt];
                const auto junction = [&](double v, double bottom, double field, double gate, double current,
                                          double conductance, double& charge, double& cap) {
                    const Bsim3Junction j = Bsim3JunctionCharge(v, bottom, field, gate, blk.pbT, blk.pbswT, blk.pbswgT,
                                                                mv[x.mj], mv[x.mjsw], mv[x.mjswg]);
                    charge = j.charge;
                    cap = j.capacitance;
                    if (tt > 0) {
                        charge += tt * current;
                        cap += tt * conductance;
                    }
                };
                junction(vbs, r.cbsZero, r.cbsSidewall, blk.sourceGateEdge, r.cbs, r.gbs, blk.qbs, r.capbs);
                junction(vbd, r.cbdZero, r.cbdSidewall, blk.drainGateEdge, r.cbd, r.gbd, blk.qbd, r.capbd);

                // Overlap charges.
                const int capMod = static_cast<int>(mv[x.capmod]);
                const auto& p = blk.p;
                const double wcv = blk.weffCV;
                const auto overlap = [&](double v, double co, double cl, double& cap) {
                    if (capMod == 0) {
                        cap = co;
                        return co * v;
                    }
                    const double ck = p[kB3Ckappa];
                    if (capMod == 1) {
                        if (v < 0) {
                            const double tq = std::sqrt(1.0 - 4.0 * v / ck);
                            cap = co + wcv * cl / tq;
                            return co * v - wcv * 0.5 * cl * ck * (tq - 1.0);
                        }
                        cap = co + wcv * cl;
                        return cap * v;
                    }
                    const double vv = v + 0.02;
                    const double sq = std::sqrt(vv * vv + 0.08);
                    const double vh = 0.5 * (vv - sq);
                    const double tq = std::sqrt(1.0 - 4.0 * vh / ck);
                    cap = co + wcv * cl - wcv * cl * (1.0 - 1.0 / tq) * (0.5 - 0.5 * vv / sq);
                    return (co + wcv * cl) * v - wcv * cl * (vh + 0.5 * ck * (tq - 1.0));
                };
                const double qgd = overlap(vgd, blk.cgdo, p[kB3Cgdl], blk.cgdOverlap);
                const double qgs = overlap(vgs, blk.cgso, p[kB3Cgsl], blk.cgsOverlap);
                const double qgbo = blk.cgbo * vgb;
                // The gate capacitances the operating-point table shows.
                r.capgd = blk.cgdOverlap - blk.cgdb;
                r.capgs = blk.cgsOverlap - blk.cgsb;
                r.capgb = blk.cgbo + blk.cggb + blk.cgdb + blk.cgsb;
                r.overlapCapGd = blk.cgdOverlap;
                r.overlapCapGs = blk.cgsOverlap;
                qg[0] = blk.qgate + qgd + qgs + qgbo;
                qb[0] = blk.qbulk - qgbo + blk.qbs + blk.qbd;
                qd[0] = blk.qdrn - qgd - blk.qbd;
            }
            if (mode != kModeInitSmallSignal) {
                const double ag0 = state.Formula.Ag0;
                const double cgd = blk.cgdOverlap, cgs = blk.cgsOverlap, cgb = blk.cgbo;
                // The intrinsic coefficients are those of the device as connected,
                // so one set of formulas serves both modes.
                gcggb = (blk.cggb + cgd + cgs + cgb) * ag0;
                gcgdb = (blk.cgdb - cgd) * ag0;
                gcgsb = (blk.cgsb - cgs) * ag0;
                gcdgb = (blk.cdgb - cgd) * ag0;
                gcddb = (blk.cddb + r.capbd + cgd) * ag0;
                gcdsb = blk.cdsb * ag0;
                gcsgb = -(blk.cggb + blk.cbgb + blk.cdgb + cgs) * ag0;
                gcsdb = -(blk.cgdb + blk.cbdb + blk.cddb) * ag0;
                gcssb = (r.capbs + cgs - (blk.cgsb + blk.cbsb + blk.cdsb)) * ag0;
                gcbgb = (blk.cbgb - cgb) * ag0;
                gcbdb = (blk.cbdb - r.capbd) * ag0;
                gcbsb = (blk.cbsb - r.capbs) * ag0;
                if (timeLoop || mode == kModeInitTransient) {
                    if (mode == kModeInitTransient)
                        for (double* q : {qg, qb, qd}) q[1] = q[0];
                    IntegrateDerivative(state.Formula, states, base + kB3BlockBulk);
                    IntegrateDerivative(state.Formula, states, base + kB3BlockGate);
                    IntegrateDerivative(state.Formula, states, base + kB3BlockDrain);
                    if (mode == kModeInitTransient)
                        for (double* i : {iqg, iqb, iqd}) i[1] = i[2] = i[3] = i[0];
                    ceqqg = iqg[0] - gcggb * vgb + gcgdb * vbd + gcgsb * vbs;
                    ceqqb = iqb[0] - gcbgb * vgb + gcbdb * vbd + gcbsb * vbs;
                    ceqqd = iqd[0] - gcdgb * vgb + gcddb * vbd + gcdsb * vbs;
                } else {
                    // A bias point: the charges are held, nothing flows.
                    gcggb = gcgdb = gcgsb = gcdgb = gcddb = gcdsb = 0;
                    gcsgb = gcsdb = gcssb = gcbgb = gcbdb = gcbsb = 0;
                    iqg[0] = iqb[0] = iqd[0] = 0;
                }
            }
        }
        // The small-signal load keeps the charges and capacitances for the AC
        // run; its stamps are the DC ones, so the matrix keeps every entry.

        // 11. Companion currents.
        const bool normal = r.mode >= 0;
        double Gm, Gmbs, FwdSum, RevSum, cdreq, ceqbd, ceqbs;
        double gbbdp, gbbsp, gbdpg = 0, gbdpdp = 0, gbdpb = 0, gbdpsp = 0, gbspg = 0, gbspdp = 0, gbspb = 0, gbspsp = 0;
        if (normal) {
            Gm = r.gm, Gmbs = r.gmbs, FwdSum = Gm + Gmbs, RevSum = 0;
            cdreq = t * (r.cd - r.gds * vds - Gm * vgs - Gmbs * vbs);
            ceqbd = -t * (blk.isub - blk.gbds * vds - blk.gbgs * vgs - blk.gbbs * vbs);
            ceqbs = 0;
            gbbdp = -blk.gbds;
            gbbsp = blk.gbds + blk.gbgs + blk.gbbs;
            gbdpg = blk.gbgs, gbdpdp = blk.gbds, gbdpb = blk.gbbs;
            gbdpsp = -(gbdpg + gbdpdp + gbdpb);
        } else {
            Gm = -r.gm, Gmbs = -r.gmbs, FwdSum = 0, RevSum = -(Gm + Gmbs);
            cdreq = -t * (r.cd + r.gds * vds + Gm * vgd + Gmbs * vbd);
            ceqbs = -t * (blk.isub + blk.gbds * vds - blk.gbgs * vgd - blk.gbbs * vbd);
            ceqbd = 0;
            gbbsp = -blk.gbds;
            gbbdp = blk.gbds + blk.gbgs + blk.gbbs;
            gbspg = blk.gbgs, gbspsp = blk.gbds, gbspb = blk.gbbs;
            gbspdp = -(gbspg + gbspsp + gbspb);
        }
        if (t > 0) {
            ceqbs += r.cbs - r.gbs * vbs;
            ceqbd += r.cbd - r.gbd * vbd;
        } else {
            ceqbs -= r.cbs - r.gbs * vbs;
            ceqbd -= r.cbd - r.gbd * vbd;
            ceqqg = -ceqqg, ceqqb = -ceqqb, ceqqd = -ceqqd;
        }

        // 12. Right-hand side.
        bl_AddRhs(state, r.gatePrime, -ceqqg);
        bl_AddRhs(state, r.bulkPrime, -(ceqbs + ceqbd + ceqqb));
        bl_AddRhs(state, r.drainPrime, ceqbd - cdreq - ceqqd);
        bl_AddRhs(state, r.sourcePrime, cdreq + ceqbs + ceqqg + ceqqb + ceqqd);

        // 13. Matrix.
        if (state.Installed && state.Cursor.Active()) {
            const double gR = mv[x.rds];
            const double gD = r.drainConductance, gS = r.sourceConductance;
            const double gG = r.gateConductance, gB = r.bulkConductance;
            const double gds = r.gds, gbd = r.gbd, gbs = r.gbs;
            const double stamps[32] = {
                -gR,
                -gR,
                gR,
                gR,
                gD,
                gcggb + gG,
                -gG,
                -gG,
                gG,
                gS,
                gbd + gbs - gcbgb - gcbdb - gcbsb - blk.gbbs + gB,
                -gB,
                -gB,
                gB,
                gD + gds + gbd + RevSum + gcddb + gbdpdp,
                gS + gds + gbs + FwdSum + gcssb + gbspsp,
                -gD,
                -(gcggb + gcgdb + gcgsb),
                gcgdb,
                gcgsb,
                -gS,
                gcbgb - blk.gbgs,
                gcbdb - gbd + gbbdp,
                gcbsb - gbs + gbbsp,
                -gD,
                Gm + gcdgb + gbdpg,
                // The drain row's charge terms sum to zero over its four columns.
                -(gbd - Gmbs + gcdgb + gcddb + gcdsb - gbdpb),
                -(gds + FwdSum - gcdsb - gbdpsp),
                gcsgb - Gm + gbspg,
                -gS,
                -(gbs + Gmbs + gcsgb + gcsdb + gcssb - gbspb),
                -(gds + RevSum - gcsdb - gbspdp),
            };
            EntryCursor& c = state.Cursor;
            for (double value : stamps) c.Stamp(value);
            if (bl_NqsOn(r)) {
                // The charge node has no dynamics of its own here: it follows
                // the channel charge, which keeps its row regular.
                c.Stamp(1.0);
                for (int k = 0; k < 7; ++k) c.Stamp(0.0);
            }
        }
        Results(state, r, vbs, vbd, vgs, vds, vgd, vgb, iqg, iqb, iqd, evaluated, mode != kModeInitSmallSignal);
    }

    // 14-15. Terminal currents and power.
    static void Results(SimulatorState& state, MosfetRecord& r, double vbs, double vbd, double vgs, double vds,
                        double vgd, double vgb, const double* iqg, const double* iqb, const double* iqd, bool evaluated,
                        bool addPower) {
        const double t = r.model->Values[kBsim3SlotType] < 0 ? -1.0 : 1.0;
        const double gR = r.model->Values[Bsim3Indices().rds];
        if (evaluated) {
            const double channel = r.mode >= 0 ? r.cd : -r.cd;
            r.ig = t * iqg[0];
            r.id = t * (gR * vds + iqd[0] + channel - r.cbd);
            r.ib = t * (iqb[0] + r.cbd + r.cbs);
            r.is = -r.ig - r.id - r.ib;
            double pd = std::fabs(r.cbs * vbs) + std::fabs(r.cbd * vbd) + std::fabs(r.cd * vds) + gR * vds * vds;
            const auto resistor = [](double i, double g) { return g != 0 ? i * i / g : 0.0; };
            pd += resistor(r.id, r.drainConductance) + resistor(r.is, r.sourceConductance) +
                  resistor(r.ig, r.gateConductance) + resistor(r.ib, r.bulkConductance);
            r.powerDissipated = pd;
            r.powerStored = vgb * iqd[0] + vgd * iqb[0] + vgs * iqg[0];
            if (pd > r.powerRating && r.powerRating > 0) r.condition = 4;
        }
        if (!addPower) return;
        r.power[kPowerDissipated] = ComplexNumber{r.powerDissipated, 0.0};
        r.power[kPowerStored] = ComplexNumber{r.powerStored, 0.0};
        state.Power.PowerDissipated += std::fabs(r.powerDissipated);
        state.Power.PowerStored += r.powerStored;
    }
};

Bsim3Loads gBsim3Loads;

}  // namespace

DeviceKindLoads* Bsim3KindLoads() { return &gBsim3Loads; }

const DeviceKindFacets& Bsim3KindFacets() {
    static const DeviceKindFacetSet facets(Bsim3DeviceKind(), Bsim3KindLoads(), &Bsim3AcLoads(), &Bsim3NoiseSources());
    return facets;
}
