// The matrix reservation and the load of BSIM3 (LEVEL 8) MOSFETs: terminal
// voltages by iteration mode, the bypass of instances whose voltages did not
// move, voltage limiting, the junctions, the channel and substrate currents,
// the convergence test, the charges with their integration, the companion
// stamps and the terminal currents and powers. A circuit with many devices
// evaluates them on the run's load threads (engine/loadthreads.h): each
// evaluation writes its device's record and charge slots and an output of its
// own, and the outputs are added to the matrix, the right-hand side, the
// failure log and the power totals on the calling thread in device order.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>
#include <utility>

#include "compiler/bsim3.h"
#include "compiler/bsim3_record.h"
#include "compiler/compiled.h"
#include "compiler/mosfets.h"
#include "devices/bsim3.h"
#include "devices/mosfets.h"
#include "engine/integrate.h"
#include "engine/kindfacets.h"
#include "engine/loadthreads.h"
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
constexpr int kB3BlockDeficit = 3;  // NQS: the charge deficit, 1e-9 x the charge node's voltage
constexpr int kB3BlockChannel = 4;  // NQS: the channel charge the deficit relaxes to

// The charge node's voltage is the deficit in units of 1e-9 C (the
// published scaling: a picocoulomb of deficit reads as a millivolt).
constexpr double kB3NqsScale = 1e-9;

// The positions of the stamp table that carry only the drain-source shunt
// and the drain, gate, source and bulk resistances.
constexpr uint32_t kBsim3Resistive = MosStampPositions({0, 1, 2, 3, 4, 16, 24, 6, 7, 8, 9, 20, 29, 11, 12, 13});

// The usual stamp masks (StampMosfet's): nothing grounded; source and bulk
// grounded, with or without a source resistance.
constexpr uint32_t kBlMaskNone = MosStampMask(0, kBsim3StampTerminals);
constexpr uint32_t kBlMaskSourceBulk =
    MosStampMask(1u << kTS | 1u << kTSp | 1u << kTB | 1u << kTBp, kBsim3StampTerminals);
constexpr uint32_t kBlMaskBulkOuterSource = MosStampMask(1u << kTS | 1u << kTB | 1u << kTBp, kBsim3StampTerminals);

// The stamps a device without series or shunt resistances adds under a usual
// mask, in order: the values of its positions, packed.
template <uint32_t Mask>
constexpr uint32_t kBlPacked = Mask & ~kBsim3Resistive;
constexpr size_t kBlPackedMost =
    std::max({std::popcount(kBlPacked<kBlMaskNone>), std::popcount(kBlPacked<kBlMaskSourceBulk>),
              std::popcount(kBlPacked<kBlMaskBulkOuterSource>)});

// Position I's value among the packed values of Mask, as StampMosfetSkipping
// reads them.
template <uint32_t Mask>
struct bl_PackedArray {
    const double* values;
    template <size_t I>
    double At() const {
        return values[std::popcount(kBlPacked<Mask> & ((uint32_t{1} << I) - 1))];
    }
};

// Packs the values of Mask's positions that carry more than resistances.
template <uint32_t Mask, size_t... I>
void bl_PackPositions(const double (&stamps)[kMosStampCount], double* to, std::index_sequence<I...>) {
    size_t k = 0;
    ((kBlPacked<Mask> >> I & 1 ? static_cast<void>(to[k++] = stamps[I]) : void()), ...);
}
template <uint32_t Mask>
void bl_Pack(const double (&stamps)[kMosStampCount], double* to) {
    bl_PackPositions<Mask>(stamps, to, std::make_index_sequence<kMosStampCount>());
}

// The positions that carry more than the resistances: what a device's
// output keeps of stamps it adds otherwise than packed for a usual mask.
constexpr uint32_t kBlKept = ~kBsim3Resistive;
constexpr size_t kBlKeptCount = std::popcount(kBlKept);
static_assert(kBlKeptCount <= kBlPackedMost, "the output's packed values hold the kept positions");

// The stamps that carry only the drain-source shunt gR and the drain,
// gate, source and bulk resistances gD, gG, gS, gB.
void bl_ResistiveStamps(double gR, double gD, double gS, double gG, double gB, double (&stamps)[kMosStampCount]) {
    stamps[0] = -gR;
    stamps[1] = -gR;
    stamps[2] = gR;
    stamps[3] = gR;
    stamps[4] = gD;
    stamps[6] = -gG;
    stamps[7] = -gG;
    stamps[8] = gG;
    stamps[9] = gS;
    stamps[11] = -gB;
    stamps[12] = -gB;
    stamps[13] = gB;
    stamps[16] = -gD;
    stamps[20] = -gS;
    stamps[24] = -gD;
    stamps[29] = -gS;
}

constexpr int32_t kB3FailureLimited = 1;
constexpr int32_t kB3FailureBulk = 3;
constexpr int32_t kB3FailureDrain = 4;

// The channel current of the present mode (Bsim3ChannelCurrent), inlined
// where the load reads it three times an evaluation.
double bl_ChannelCurrent(const MosfetRecord& r) { return (r.mode < 0 ? -1.0 : 1.0) * (r.cd + r.cbd); }

bool bl_Serves(const MosfetRecord* r) {
    return r->level == 8 && r->bsim3 && r->model && r->model->Values && IsBsim3ModelType(r->model->ModelType);
}

// Every record with its first charge block.
template <class Fn>
int bl_Walk(SimulatorState& state, Fn&& fn) {
    // A circuit without MOSFETs does not pay for placing their blocks.
    if (!state.Circuit || state.Circuit->devices.lists[Bsim3DeviceKind().Facts().list].pool.count <= 0) return 0;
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

// Asks for the memory the walk to the next two devices chases through,
// ahead of their turn: a device's record, its block and its model's header
// lie apart from the last device's, where the processor's own prefetching
// does not look, and a chain of a few hundred stages no longer fits in the
// nearer caches. `next` is the device after the present one, `after` the
// one after that: the lines of its record that the walk reads first, and the
// block and model header of `next` (whose record was asked for one device
// ago, so that its pointers are at hand).
void bl_PrefetchAhead(const PoolItem* next, const PoolItem* after) {
    if (after) {
        const auto* r = static_cast<const MosfetRecord*>(after);
        __builtin_prefetch(r);
        __builtin_prefetch(&r->level);
        __builtin_prefetch(&r->bsim3);
    }
    if (!next || next->type == kPoolItemDead) return;
    const auto* r = static_cast<const MosfetRecord*>(next);
    if (const Bsim3Block* b = r->bsim3.get()) __builtin_prefetch(b);
    if (const ModelRecord* m = r->model) {
        __builtin_prefetch(&m->Values);
        __builtin_prefetch(&m->ModelType);
    }
}

double bl_Solution(const SimulatorState& state, int32_t node) {
    return node > 0 && static_cast<size_t>(node) < state.Solution.size() ? state.Solution[static_cast<size_t>(node)]
                                                                         : 0.0;
}

// NQSMOD between 1 and 2 counts as 1 (its whole part), compared without a
// call to trunc on every load. The set-up gave such an instance the NQS
// part of its block.
bool bl_NqsOn(const MosfetRecord& r) {
    return r.bsim3->size->nqsMod >= 1.0 && r.bsim3->size->nqsMod < 2.0 && r.bsim3->nqs;
}

// The relaxation conductance of the charge deficit without any channel
// charge: the diffusion term of the Elmore time constant.
double bl_DiffusionGtau(const Bsim3Block& b) {
    return 16.0 * b.size->u0temp * b.size->vtm / (b.size->leffCV * b.size->leffCV) * kB3NqsScale;
}

// The drain's share of the channel charge when there is too little charge to
// divide: XPART's fixed fractions, given to the drain of the present mode.
double bl_FixedDrainShare(double xpart, bool normal) {
    const double share = xpart < 0.5 ? 0.4 : xpart > 0.5 ? 0.0 : 0.5;
    return normal ? share : 1.0 - share;
}

// The NQS coefficients of one evaluation: the channel charge, its relaxation
// conductance gtau and their derivatives, and the drain's share of the
// relaxation current (the published non-quasi-static model: the deficit
// obeys d(qdef)/dt = d(qcheq)/dt - qdef / tau, with 1/tau the Elmore term
// ELM u0 |qcheq| / (Cox W L^3) plus the diffusion term 16 u0 Vt / L^2).
void bl_NqsCoefficients(const Bsim3Block& b, Bsim3Nqs& n, double qgate, double qbulk, double qdrn, double qdef,
                        double xpart, bool normal) {
    n.qcheq = -(qgate + qbulk);
    n.cqgb = -(b.cggb + b.cbgb);
    n.cqdb = -(b.cgdb + b.cbdb);
    n.cqsb = -(b.cgsb + b.cbsb);
    n.cqbb = -(n.cqgb + n.cqdb + n.cqsb);
    n.gtau = std::fabs(b.tconst * n.qcheq) * kB3NqsScale + bl_DiffusionGtau(b);
    // qdef x gtau against the terminal voltages, through |qcheq|.
    const double t0 = (n.qcheq > 0 ? 1.0 : -1.0) * kB3NqsScale * b.tconst * qdef;
    n.gtg = t0 * n.cqgb;
    n.gtd = t0 * n.cqdb;
    n.gts = t0 * n.cqsb;
    n.gtb = t0 * n.cqbb;
    if (std::fabs(n.qcheq) > 1e-5 * b.size->cox * b.size->weffCV * b.size->leffCV) {
        n.dxpart = qdrn / n.qcheq;
        n.ddxpartDg = (b.cdgb - n.dxpart * n.cqgb) / n.qcheq;
        n.ddxpartDd = (b.cddb - n.dxpart * n.cqdb) / n.qcheq;
        n.ddxpartDs = (b.cdsb - n.dxpart * n.cqsb) / n.qcheq;
    } else {
        n.dxpart = bl_FixedDrainShare(xpart, normal);
        n.ddxpartDg = n.ddxpartDd = n.ddxpartDs = 0.0;
    }
    n.ddxpartDb = -(n.ddxpartDg + n.ddxpartDd + n.ddxpartDs);
}

// An intrinsic charge or capacitance as it reaches the terminals: itself, or
// with NQS nothing (0 x it, as the deficit carries it instead).
double bl_Intrinsic(bool nqs, double value) { return nqs ? 0.0 * value : value; }

// What a bypassed device's charges lack for its present voltages (vbs, vbd,
// vgb): their change along its capacitances (the linearization its last
// evaluation formed) from the kept voltages, and that change's current at the
// step's coefficient ag0. A device with a charge node is never bypassed.
void bl_NoteChargeCorrection(const MosfetRecord& r, Bsim3Block& b, double vbs, double vbd, double vgb, double ag0) {
    const double dvgb = vgb - (r.vgs - r.vbs);
    const double dvbd = vbd - r.vbd;
    const double dvbs = vbs - r.vbs;
    const double cgd = b.cgdOverlap, cgs = b.cgsOverlap, cgb = b.cgbo;
    Bsim3Block::ChargeCorrection& c = b.chargeCorrection;
    c.charge[0] = (b.cggb + cgd + cgs + cgb) * dvgb - (b.cgdb - cgd) * dvbd - (b.cgsb - cgs) * dvbs;
    c.charge[1] = (b.cbgb - cgb) * dvgb - (b.cbdb - r.capbd) * dvbd - (b.cbsb - r.capbs) * dvbs;
    c.charge[2] = (b.cdgb - cgd) * dvgb - (b.cddb + r.capbd + cgd) * dvbd - b.cdsb * dvbs;
    for (int i = 0; i < 3; ++i) c.current[i] = ag0 * c.charge[i];
    c.valid = true;
}

// Without charges the deficit only decays (and at a bias point it is 0).
void bl_NqsWithoutCharges(const Bsim3Block& b, Bsim3Nqs& n, double xpart, bool normal) {
    n.qcheq = n.cqgb = n.cqdb = n.cqsb = n.cqbb = 0.0;
    n.gtg = n.gtd = n.gts = n.gtb = 0.0;
    n.gtau = bl_DiffusionGtau(b);
    n.dxpart = bl_FixedDrainShare(xpart, normal);
    n.ddxpartDg = n.ddxpartDd = n.ddxpartDs = n.ddxpartDb = 0.0;
}

// A bulk junction: current and conductance at v.
void bl_Junction(double v, double satCur, double nvtm, double limit, double limitCurrent, double ijth, double gmin,
                 double& current, double& conductance) {
    if (satCur <= 0) {
        conductance = gmin;
        current = gmin * v;
    } else if (ijth == 0 || v < limit) {
        // A junction held at zero bias (bulk tied to its source or drain)
        // needs no exponential: exp(0) is exactly 1.
        const double e = v == 0.0 ? 1.0 : ClampedExp(v / nvtm);
        conductance = satCur * e / nvtm + gmin;
        current = satCur * (e - 1.0) + gmin * v;
    } else {
        const double slope = limitCurrent / nvtm;
        conductance = slope + gmin;
        current = limitCurrent - satCur + slope * (v - limit) + gmin * v;
    }
}

// The NQS terms of a device's stamps: the drain's and source's shares of the
// relaxation current, its conductances and the shares' slopes times qdef x
// gtau.
template <class T>
struct bl_NqsTerms {
    T dxpart, sxpart, ggtg, ggtd, ggts, ggtb, dxg, dxd, dxs, dxb;
};
// A term of a device without NQS: +0.0, which the stamps need neither fetch
// nor multiply (adding it keeps only its effect on the sign of a zero sum,
// subtracting it changes nothing).
struct bl_NoTerm {};
double operator+(double a, bl_NoTerm) { return a + 0.0; }
double operator-(double a, bl_NoTerm) { return a; }
bl_NoTerm operator*(bl_NoTerm, bl_NoTerm) { return {}; }

// The charges' conductances at the step's coefficient ag0: the intrinsic
// coefficients of the device as connected (none with NQS, whose deficit
// carries them), so one set of formulas serves both modes, with the
// overlaps and the junctions.
struct bl_ChargeConductances {
    double ggb = 0, gdb = 0, gsb = 0, dgb = 0, ddb = 0, dsb = 0, sgb = 0, sdb = 0, ssb = 0, bgb = 0, bdb = 0, bsb = 0;
};
bl_ChargeConductances bl_ChargeConductancesAt(const MosfetRecord& r, const Bsim3Block& blk, bool nqs, double ag0) {
    const double cgd = blk.cgdOverlap, cgs = blk.cgsOverlap, cgb = blk.cgbo;
    const auto k = [&](double c) { return bl_Intrinsic(nqs, c); };
    const double cggb = k(blk.cggb), cgdb = k(blk.cgdb), cgsb = k(blk.cgsb);
    const double cbgb = k(blk.cbgb), cbdb = k(blk.cbdb), cbsb = k(blk.cbsb);
    const double cdgb = k(blk.cdgb), cddb = k(blk.cddb), cdsb = k(blk.cdsb);
    bl_ChargeConductances g;
    g.ggb = (cggb + cgd + cgs + cgb) * ag0;
    g.gdb = (cgdb - cgd) * ag0;
    g.gsb = (cgsb - cgs) * ag0;
    g.dgb = (cdgb - cgd) * ag0;
    g.ddb = (cddb + r.capbd + cgd) * ag0;
    g.dsb = cdsb * ag0;
    g.sgb = -(cggb + cbgb + cdgb + cgs) * ag0;
    g.sdb = -(cgdb + cbdb + cddb) * ag0;
    g.ssb = (r.capbs + cgs - (cgsb + cbsb + cdsb)) * ag0;
    g.bgb = (cbgb - cgb) * ag0;
    g.bdb = (cbdb - r.capbd) * ag0;
    g.bsb = (cbsb - r.capbs) * ag0;
    return g;
}

// The channel's and the substrate current's conductances by mode.
struct bl_ChannelConductances {
    double Gm = 0, Gmbs = 0, FwdSum = 0, RevSum = 0;
    double gbbdp = 0, gbbsp = 0, gbdpg = 0, gbdpdp = 0, gbdpb = 0, gbdpsp = 0, gbspg = 0, gbspdp = 0, gbspb = 0,
           gbspsp = 0;
};
bl_ChannelConductances bl_ChannelConductancesOf(const MosfetRecord& r, const Bsim3Block& blk) {
    bl_ChannelConductances g;
    if (r.mode >= 0) {
        g.Gm = r.gm, g.Gmbs = r.gmbs, g.FwdSum = g.Gm + g.Gmbs, g.RevSum = 0;
        g.gbbdp = -blk.gbds;
        g.gbbsp = blk.gbds + blk.gbgs + blk.gbbs;
        g.gbdpg = blk.gbgs, g.gbdpdp = blk.gbds, g.gbdpb = blk.gbbs;
        g.gbdpsp = -(g.gbdpg + g.gbdpdp + g.gbdpb);
    } else {
        g.Gm = -r.gm, g.Gmbs = -r.gmbs, g.FwdSum = 0, g.RevSum = -(g.Gm + g.Gmbs);
        g.gbbsp = -blk.gbds;
        g.gbbdp = blk.gbds + blk.gbgs + blk.gbbs;
        g.gbspg = blk.gbgs, g.gbspsp = blk.gbds, g.gbspb = blk.gbbs;
        g.gbspdp = -(g.gbspg + g.gbspsp + g.gbspb);
    }
    return g;
}

// The 32 stamps of the channel, the charges and the resistances, with the
// NQS terms of `t` (none for a device without NQS), from the record's and
// block's values as the load leaves them: a device bypassed again at the same
// point forms what its last load formed.
template <class T>
void bl_FormStamps(const MosfetRecord& r, const Bsim3Block& blk, const bl_ChannelConductances& ch,
                   const bl_ChargeConductances& gc, const T& t, double (&stamps)[kMosStampCount]) {
    const double gD = r.drainConductance, gS = r.sourceConductance;
    const double gG = r.gateConductance, gB = r.bulkConductance;
    const double gds = r.gds, gbd = r.gbd, gbs = r.gbs;
    bl_ResistiveStamps(blk.size->fixed.rds, gD, gS, gG, gB, stamps);
    stamps[5] = gc.ggb - t.ggtg + gG;
    stamps[10] = gbd + gbs - gc.bgb - gc.bdb - gc.bsb - blk.gbbs + gB;
    stamps[14] = gD + gds + gbd + ch.RevSum + gc.ddb + t.dxpart * t.ggtd + t.dxd + ch.gbdpdp;
    stamps[15] = gS + gds + gbs + ch.FwdSum + gc.ssb + t.sxpart * t.ggts - t.dxs + ch.gbspsp;
    stamps[17] = -(gc.ggb + gc.gdb + gc.gsb + t.ggtb);
    stamps[18] = gc.gdb - t.ggtd;
    stamps[19] = gc.gsb - t.ggts;
    stamps[21] = gc.bgb - blk.gbgs;
    stamps[22] = gc.bdb - gbd + ch.gbbdp;
    stamps[23] = gc.bsb - gbs + ch.gbbsp;
    stamps[25] = ch.Gm + gc.dgb + t.dxpart * t.ggtg + t.dxg + ch.gbdpg;
    // The drain row's charge terms sum to zero over its four columns.
    stamps[26] = -(gbd - ch.Gmbs + gc.dgb + gc.ddb + gc.dsb - t.dxpart * t.ggtb - t.dxb - ch.gbdpb);
    stamps[27] = -(gds + ch.FwdSum - gc.dsb - t.dxpart * t.ggts - t.dxs - ch.gbdpsp);
    stamps[28] = gc.sgb - ch.Gm + t.sxpart * t.ggtg - t.dxg + ch.gbspg;
    stamps[30] = -(gbs + ch.Gmbs + gc.sgb + gc.sdb + gc.ssb - t.sxpart * t.ggtb + t.dxb - ch.gbspb);
    stamps[31] = -(gds + ch.RevSum - gc.sdb - t.sxpart * t.ggtd + t.dxd - ch.gbspdp);
}

// Below this many devices a load stays on one thread: the threads' start and
// wait would cost more than the evaluations they share (24 devices broke
// even on an eight-processor machine: a device takes about 0.25 us).
constexpr size_t kBlThreadedDevices = 32;
// Devices a thread claims at a time.
constexpr size_t kBlThreadPiece = 4;

// How a device's output holds its stamps.
enum bl_Stamps : uint8_t {
    kBlStampsNone,      // it adds none (no matrix is installed)
    kBlStampsAll,       // the 32: the kept positions, and the resistances from the record
    kBlStampsNoneMask,  // packed, for each usual mask
    kBlStampsSourceBulk,
    kBlStampsBulkOuterSource,
};

// What one device's evaluation hands on to the circuit's sums, formed on
// whichever thread evaluated it and added on the calling thread in device
// order: with it the adds read nothing of the record. The fields every add
// reads come first, in one cache line, and a device without resistances
// under a usual mask (most) packs the stamps it adds just after them: the
// calling thread reads a few lines that another processor wrote, in order,
// not the 32 stamps kept for a repeated bypass.
struct alignas(64) bl_Out {
    std::array<double, 4> rhs;  // at the inner gate, bulk, drain and source
    int32_t nodes[4];           // the inner gate, bulk, drain and source
    uint32_t stampMask;
    bl_Stamps stamps;
    int8_t failure;  // the kind of non-convergence, 0 for none
    bool chargeNode, power;
    MosfetRecord* record;
    double powerDissipated, powerStored;  // into the totals, when `power`
    double failureValue;
    int32_t first;  // its first charge block
    int32_t chargeNodeIndex;
    // Packed for a usual mask, else the kept positions (kBlKept) in order.
    double packed[kBlPackedMost];
};
static_assert(offsetof(bl_Out, record) + sizeof(MosfetRecord*) == 64, "what every add reads fills one line");

// What every evaluation of one load reads of the state that the adds on the
// calling thread write while other threads evaluate: the cursor steps on at
// every stamp, and the failure count shares its memory with the iteration
// mode. Taken once before the evaluations, so that a thread evaluating
// devices does not fetch that memory again after each add.
// Each load gives its own memo of body terms, one for each of its threads.
struct bl_Load {
    int mode;       // the iteration mode
    bool stamping;  // a matrix is installed and its cursor placed
    Bsim3BodyMemo* memo;
};

bl_Load bl_LoadOf(const SimulatorState& state, Bsim3BodyMemo* memo) {
    return {state.IterationMode, state.Installed && state.Cursor.Active(), memo};
}

// What a device's output keeps of the stamps its load formed: those of a
// device without resistances under a usual mask, packed, else the kept
// positions, to which the adds join the resistances' stamps again.
void bl_KeepStamps(bl_Out& out, const double (&stamps)[kMosStampCount], bool resistive) {
    if (!resistive) {
        switch (out.stampMask) {
        case kBlMaskNone:
            out.stamps = kBlStampsNoneMask;
            bl_Pack<kBlMaskNone>(stamps, out.packed);
            return;
        case kBlMaskSourceBulk:
            out.stamps = kBlStampsSourceBulk;
            bl_Pack<kBlMaskSourceBulk>(stamps, out.packed);
            return;
        case kBlMaskBulkOuterSource:
            out.stamps = kBlStampsBulkOuterSource;
            bl_Pack<kBlMaskBulkOuterSource>(stamps, out.packed);
            return;
        default: break;
        }
    }
    out.stamps = kBlStampsAll;
    bl_Pack<kBlKept>(stamps, out.packed);
}

// Adds a device's stamps through the cursor. Most devices have no series or
// shunt resistances: the positions that carry only those add zeros, which
// the cursor steps over.
void bl_Stamp(EntryCursor& c, const bl_Out& out) {
    const auto seq = std::make_index_sequence<kMosStampCount>();
    switch (out.stamps) {
    case kBlStampsNone: return;
    case kBlStampsNoneMask:
        StampMosfetSkipping<kBlMaskNone, kBlMaskNone & kBsim3Resistive>(c, bl_PackedArray<kBlMaskNone>{out.packed},
                                                                        seq);
        return;
    case kBlStampsSourceBulk:
        StampMosfetSkipping<kBlMaskSourceBulk, kBlMaskSourceBulk & kBsim3Resistive>(
            c, bl_PackedArray<kBlMaskSourceBulk>{out.packed}, seq);
        return;
    case kBlStampsBulkOuterSource:
        StampMosfetSkipping<kBlMaskBulkOuterSource, kBlMaskBulkOuterSource & kBsim3Resistive>(
            c, bl_PackedArray<kBlMaskBulkOuterSource>{out.packed}, seq);
        return;
    case kBlStampsAll: {
        double all[kMosStampCount];
        const MosfetRecord& r = *out.record;
        bl_ResistiveStamps(r.bsim3->size->fixed.rds, r.drainConductance, r.sourceConductance, r.gateConductance,
                           r.bulkConductance, all);
        for (size_t i = 0, k = 0; i < kMosStampCount; ++i)
            if (kBlKept >> i & 1) all[i] = out.packed[k++];
        StampMosfet<kBsim3StampTerminals>(c, out.stampMask, all);
        return;
    }
    }
}

// Adds what a device's evaluation formed to the circuit's sums.
void bl_AddOut(SimulatorState& state, const bl_Out& out) {
    // The vector's bounds read once for the five nodes.
    double* const rhs = state.Rhs.data();
    const size_t size = state.Rhs.size();
    for (size_t i = 0; i < 4; ++i)
        if (out.nodes[i] > 0 && static_cast<size_t>(out.nodes[i]) < size) rhs[out.nodes[i]] += out.rhs[i];
    // The charge node's values wait in the device's NQS part.
    const Bsim3Nqs* nqs = out.chargeNode ? out.record->bsim3->nqs.get() : nullptr;
    if (nqs && out.chargeNodeIndex > 0 && static_cast<size_t>(out.chargeNodeIndex) < size)
        rhs[out.chargeNodeIndex] += nqs->rhs;
    if (out.stamps != kBlStampsNone) {
        bl_Stamp(state.Cursor, out);
        if (nqs)
            for (double value : nqs->stamps) state.Cursor.Stamp(value);
    }
    if (out.failure) {
        ++state.NonConvergedCount;
        RecordFailure(state.Failures, out.record, out.failure, out.failureValue, state.Time);
    }
    if (out.power) {
        // Here, on the calling thread: the power set may be made on this write.
        double* power = PowerOf(*out.record);
        power[kPowerDissipated] = out.powerDissipated;
        power[kPowerStored] = out.powerStored;
        state.Power.PowerDissipated += std::fabs(out.powerDissipated);
        state.Power.PowerStored += out.powerStored;
    }
}

class Bsim3Loads : public DeviceKindLoads {
public:
    void TakeInitialConditions(SimulatorState& state) override {
        bl_Walk(state, [&](MosfetRecord* r, int32_t) {
            TakeMosfetInitialConditions(state, *r);
            return 0;
        });
    }

    int Reserve(SimulatorState& state) override {
        EntryList* entries = state.Entries();
        if (!entries || !state.Matrix()) return 0;
        // The list is sized for all of them at once (with a little over
        // for the devices reserved after these): grown by doubling, on a
        // large circuit its copies wrote about twice the room it keeps.
        size_t needed = 0;
        bl_Walk(state, [&](MosfetRecord* r, int32_t) {
            const int32_t node[8] = {r->drain, r->gate, r->source, r->bulk,
                                     r->drainPrime, r->gatePrime, r->sourcePrime, r->bulkPrime};
            for (const auto& entry : kBsim3StampTerminals)
                if (node[entry[0]] != 0 && node[entry[1]] != 0) ++needed;
            if (bl_NqsOn(*r)) needed += 8;
            return 0;
        });
        try {
            entries->items.reserve(entries->items.size() + needed + needed / 8);
        } catch (const std::bad_alloc&) {
            // Only a hint: the entries below still grow the list as they come.
        }
        return bl_Walk(state, [&](MosfetRecord* r, int32_t) {
            // The 32 of the channel and the charges, those off ground only.
            if (int rc = ReserveMosfetEntries(*entries, *r, kBsim3StampTerminals)) return rc;
            const int32_t dp = r->drainPrime, gp = r->gatePrime, sp = r->sourcePrime, bp = r->bulkPrime;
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
        const DeviceList& list = state.Circuit->devices.lists[Bsim3DeviceKind().Facts().list];
        const int32_t records = list.pool.count;
        LoadThreads* threads = LoadThreadsFor(state, static_cast<size_t>(std::max(records, 0)), kBlThreadedDevices);
        // While the threads do not share, the load is the one-thread walk
        // below (each device's values added as soon as formed), timed for
        // the threads' choice.
        const LoadThreads::AloneLoad alone(threads && !threads->Sharing() ? threads : nullptr);
        if (threads && !threads->Sharing()) threads = nullptr;
        size_t devices = 0;
        // The devices found by the last load of the same list stay (the
        // threads end with the circuit): no walk through records that other
        // processors hold.
        const uint64_t key = static_cast<uint64_t>(records) ^ std::bit_cast<uint64_t>(list.pool.first);
        if (bl_Out* outputs =
                threads ? threads->Outputs<bl_Out>(static_cast<size_t>(records), &list, key, devices) : nullptr) {
            // Every device evaluated wherever a thread takes it, then what it
            // formed added here in device order: the same additions as one by one.
            if (devices == 0) {
                if (int rc = bl_Walk(state, [&](MosfetRecord* r, int32_t first) {
                        if (first + kB3Blocks > states.StateCount || !states.StateValues) return 101;
                        outputs[devices].record = r;
                        outputs[devices++].first = first;
                        return 0;
                    }))
                    return rc;
                threads->KeepItems(devices);
            }
            Evaluations evaluations(state, bl_LoadOf(state, nullptr), states, outputs);
            threads->Run(evaluations, devices, kBlThreadPiece);
            return 0;
        }
        Bsim3BodyMemo memo;
        const bl_Load load = bl_LoadOf(state, &memo);
        return bl_Walk(state, [&](MosfetRecord* r, int32_t first) {
            if (first + kB3Blocks > states.StateCount || !states.StateValues) return 101;
            if (const PoolItem* next = r->next) bl_PrefetchAhead(next, next->next);
            bl_Out out;
            out.record = r;
            Evaluate(state, load, *r, states, first, out);
            bl_AddOut(state, out);
            return 0;
        });
    }

private:
    // The devices of one load on several threads.
    class Evaluations final : public LoadWork {
    public:
        Evaluations(SimulatorState& state, const bl_Load& load, const StateVectors& states, bl_Out* outputs)
            : outputs_(outputs), state_(state), load_(load), states_(states) {}
        void Evaluate(size_t begin, size_t end, int thread) override {
            // Each thread keeps its memo through the load; a thread past the
            // kept ones, on a machine of many processors, one per piece.
            Bsim3BodyMemo own;
            bl_Load load = load_;
            load.memo = thread >= 0 && thread < kMemos ? &memos_[thread] : &own;
            for (size_t i = begin; i < end; ++i) {
                if (i + 1 < end)
                    bl_PrefetchAhead(outputs_[i + 1].record, i + 2 < end ? outputs_[i + 2].record : nullptr);
                Bsim3Loads::Evaluate(state_, load, *outputs_[i].record, states_, outputs_[i].first, outputs_[i]);
            }
        }
        void Add(size_t begin, size_t end) override {
            for (size_t i = begin; i < end; ++i) bl_AddOut(state_, outputs_[i]);
        }

    private:
        static constexpr int kMemos = 16;
        bl_Out* const outputs_;
        SimulatorState& state_;
        const bl_Load load_;
        const StateVectors& states_;
        Bsim3BodyMemo memos_[kMemos];
    };

    // One device's evaluation into its own record, charge slots and sums.
    static void Evaluate(const SimulatorState& state, const bl_Load& load, MosfetRecord& r, const StateVectors& states,
                         int32_t first, bl_Out& out) {
        if (bl_NqsOn(r))
            LoadOne<true, false, 0>(state, load, r, states, first, out);
        else if (state.AnalysisPhase != kPhaseTransient)
            LoadOne<false, false, 0>(state, load, r, states, first, out);
        else if (r.bsim3->size->fixed.type < 0)
            LoadOne<false, true, -1>(state, load, r, states, first, out);
        else
            LoadOne<false, true, 1>(state, load, r, states, first, out);
    }

    static void ShiftHistories(const SimulatorState& state, int mode, MosfetRecord& r, const StateVectors& states,
                               int32_t base) {
        // A point whose last load bypassed the device: its charges and their
        // currents, now the history, become those of the point's voltages.
        // A correction left by an attempt the step control turned down goes
        // with it.
        Bsim3Block::ChargeCorrection& correction = r.bsim3->chargeCorrection;
        const bool corrected = correction.valid;
        correction.valid = false;
        // The voltages of the last accepted point, once per accepted point.
        if (mode == kModeInitPredictor && r.historyValid && r.historyTime == state.PreviousTime) return;
        if (corrected && mode == kModeInitPredictor) {
            const int32_t blocks[3] = {kB3BlockGate, kB3BlockBulk, kB3BlockDrain};
            for (int i = 0; i < 3; ++i) {
                states.Values(base + blocks[i])[1] += correction.charge[i];
                states.Derivatives(base + blocks[i])[1] += correction.current[i];
            }
        }
        r.vbsOlder = r.vbsPrevious;
        r.vgsOlder = r.vgsPrevious;
        r.vdsOlder = r.vdsPrevious;
        r.vbsPrevious = r.vbs;
        r.vgsPrevious = r.vgs;
        r.vdsPrevious = r.vds;
        Bsim3Nqs* n = r.bsim3->nqs.get();
        if (n) {
            n->qdefOlder = n->qdefPrevious;
            n->qdefPrevious = n->qdef;
        }
        if (mode == kModeInitTransient) {
            r.vbsOlder = r.vbs;
            r.vgsOlder = r.vgs;
            r.vdsOlder = r.vds;
            if (n) n->qdefOlder = n->qdef;
        }
        r.historyTime = state.PreviousTime;
        r.historyValid = 1;
    }

    // Built apart for instances with and without the charge node, so that
    // the usual load carries none of the deficit's terms, and for the time
    // loop (kTimeLoop: the analysis phase is the transient's; only for
    // instances without the node), which has no bias-point terms, by type
    // (kType the model's sign, -1 or 1; 0: read from the model), whose
    // products by the sign are then plain negations or nothing.
    template <bool kNqs, bool kTimeLoop, int kType>
    static void LoadOne(const SimulatorState& state, const bl_Load& load, MosfetRecord& r, const StateVectors& states,
                        int32_t base, bl_Out& out) {
        const GlobalSettingValues& options = state.Options;
        Bsim3Block& blk = *r.bsim3;
        // The model's values, as the size block keeps them.
        const Bsim3SizeBlock::Fixed& mv = blk.size->fixed;
        out.failure = 0;
        out.stamps = kBlStampsNone;
        out.chargeNode = false;
        out.nodes[0] = r.gatePrime, out.nodes[1] = r.bulkPrime, out.nodes[2] = r.drainPrime;
        out.nodes[3] = r.sourcePrime, out.chargeNodeIndex = r.extraNode;
        out.stampMask = r.stampMask;
        // A value's bits without the sign: all five are zero when their union is.
        const auto magnitude = [](double g) { return std::bit_cast<uint64_t>(g) << 1; };
        const bool resistive = (magnitude(mv.rds) | magnitude(r.drainConductance) | magnitude(r.sourceConductance) |
                                magnitude(r.gateConductance) | magnitude(r.bulkConductance)) != 0;
        const double t = kType != 0 ? static_cast<double>(kType) : mv.type < 0 ? -1.0 : 1.0;
        const double nvtm = mv.n * blk.size->vtm;
        const int mode = load.mode;
        const bool timeLoop = kTimeLoop || state.AnalysisPhase == kPhaseTransient;
        const bool transientRun = state.LoadAnalysis == kLoadTransient;
        const bool computeCharges = timeLoop || transientRun || mode == kModeInitSmallSignal;
        const double tol = state.RelTolMilli;
        constexpr bool nqs = kNqs;
        // The NQS part (Evaluate chose kNqs by bl_NqsOn: it is there).
        Bsim3Nqs* const nqsPart = nqs ? blk.nqs.get() : nullptr;

        if (mode == kModeInitTransient || mode == kModeInitPredictor) ShiftHistories(state, mode, r, states, base);

        // 2. Terminal voltages.
        double vbs = 0, vgs = 0, vds = 0;
        double qdef = 0;  // the charge node's voltage (n-channel sense)
        bool mayBypass = false, limit = false;
        switch (mode) {
        case kModeInitSmallSignal:
            vbs = r.vbs, vgs = r.vgs, vds = r.vds;
            if (nqs) qdef = nqsPart->qdef;
            break;
        case kModeInitTransient:
            vbs = r.vbsPrevious, vgs = r.vgsPrevious, vds = r.vdsPrevious;
            if (nqs) qdef = nqsPart->qdefPrevious;
            break;
        case kModeInitJunction:
            if (!r.off) {
                vds = t * r.icVds, vgs = t * r.icVgs, vbs = t * r.icVbs;
                if (vds == 0 && vgs == 0 && vbs == 0 &&
                    (timeLoop || state.LoadAnalysis == kLoadOperatingPoint || state.LoadAnalysis == kLoadDcSweep ||
                     !state.UseInitialConditions)) {
                    vbs = 0;
                    vgs = t * blk.size->p[kB3Vth0] + 0.1;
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
            // The deficit is predicted like the voltages: starting each step
            // from 0 would linearise its relaxation about the wrong point.
            if (nqs) {
                nqsPart->qdef = nqsPart->qdefPrevious;
                qdef = (1.0 + ratio) * nqsPart->qdefPrevious - ratio * nqsPart->qdefOlder;
            }
            limit = true;
            break;
        }
        default:
            if (mode == kModeInitFix && r.off) break;
            {
                // The vector's bounds read once for the four terminals.
                const double* const x = state.Solution.data();
                const size_t size = state.Solution.size();
                const auto at = [&](int32_t node) {
                    return node > 0 && static_cast<size_t>(node) < size ? x[node] : 0.0;
                };
                const double source = at(r.sourcePrime);
                vbs = t * (at(r.bulkPrime) - source);
                vgs = t * (at(r.gatePrime) - source);
                vds = t * (at(r.drainPrime) - source);
            }
            if (nqs) qdef = t * bl_Solution(state, r.extraNode);
            mayBypass = limit = true;
            break;
        }
        double vbd = vbs - vds, vgd = vgs - vds;
        const double vgdo = r.vgs - r.vds;
        const double delvbs = vbs - r.vbs, delvbd = vbd - r.vbd, delvgs = vgs - r.vgs, delvds = vds - r.vds;
        const double delvgd = vgd - vgdo;

        // 3. Predicted currents.
        const bool wasNormal = r.mode >= 0;
        const double idsWas = bl_ChannelCurrent(r);
        double cdhat, idtot;
        if (wasNormal) {
            idtot = idsWas + blk.isub - r.cbd;
            cdhat = idtot - r.gbd * delvbd + (r.gmbs + blk.gbbs) * delvbs + (r.gm + blk.gbgs) * delvgs +
                    (r.gds + blk.gbds) * delvds;
        } else {
            idtot = idsWas - r.cbd;
            cdhat = idtot - (r.gbd - r.gmbs) * delvbd + r.gm * delvgd - r.gds * delvds;
        }
        const double ibtot = r.cbs + r.cbd - blk.isub;
        const double cbhat =
            wasNormal ? ibtot + r.gbd * delvbd + (r.gbs - blk.gbbs) * delvbs - blk.gbgs * delvgs + blk.gbds * delvds
                      : ibtot + r.gbs * delvbs + (r.gbd - blk.gbbs) * delvbd - blk.gbgs * delvgd + blk.gbds * delvds;

        // 4. Bypass.
        // An instance with a charge node is never bypassed: its deficit
        // relaxes while the terminals hold still, by steps far below VNTOL
        // (a millivolt is a picocoulomb), so a held bias would freeze it at
        // whatever the predictor guessed.
        bool bypassed = false;
        if (mayBypass && !nqs) {
            const auto still = [&](double now, double stored, double delta) {
                return std::fabs(delta) < tol * MosLarger(std::fabs(now), std::fabs(stored)) + options.vntol;
            };
            bypassed =
                still(vbs, r.vbs, delvbs) && still(vbd, r.vbd, delvbd) && still(vgs, r.vgs, delvgs) &&
                still(vds, r.vds, delvds) &&
                std::fabs(cdhat - idtot) < tol * MosLarger(std::fabs(cdhat), std::fabs(idtot)) + options.abstol &&
                std::fabs(cbhat - ibtot) < tol * (MosLarger(std::fabs(cbhat), std::fabs(ibtot)) + options.abstol);
        }

        // A device bypassed again at the same point of the usual iteration
        // adds what its last load added.
        Bsim3Block::Repeat& repeat = blk.repeat;
        const bool usual = timeLoop && mode == kModeFloat;
        if (bypassed && usual && repeat.valid && repeat.time == state.Time && repeat.coefficient == state.Formula.Ag0) {
            if (computeCharges) bl_NoteChargeCorrection(r, blk, vbs, vbd, vgs - vbs, state.Formula.Ag0);
            out.rhs = repeat.rhs;
            if (load.stamping) {
                double stamps[kMosStampCount];
                bl_FormStamps(r, blk, bl_ChannelConductancesOf(r, blk),
                              bl_ChargeConductancesAt(r, blk, nqs, state.Formula.Ag0), bl_NqsTerms<bl_NoTerm>{},
                              stamps);
                bl_KeepStamps(out, stamps, resistive);
            }
            Results(r, out, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, nullptr, nullptr, nullptr, false, true);
            return;
        }
        // The predictor's load stores the voltages it took, so a bypass at
        // the next load forms what it formed.
        const bool keep = (usual || (timeLoop && mode == kModeInitPredictor)) && !nqs && load.stamping;
        repeat.valid = false;

        int32_t check = 1;
        bool evaluated = !bypassed;
        // The intrinsic charges of this load's evaluation (with `evaluated`).
        double qgate = 0, qbulk = 0, qdrn = 0;
        blk.chargeCorrection.valid = false;
        if (bypassed) {
            // The channel and the charges are those of the kept voltages; the
            // charges' history must be that of the present ones (see
            // ShiftHistories): held at the kept voltages it would be off by
            // the capacitance times the voltage moved, which the trapezoidal
            // rule carries on divided by the step.
            if (computeCharges && timeLoop) bl_NoteChargeCorrection(r, blk, vbs, vbd, vgs - vbs, state.Formula.Ag0);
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
            const double ijth = mv.ijth;
            bl_Junction(vbs, r.sourceSatCur, nvtm, blk.sourceLimit, blk.sourceLimitCurrent, ijth, options.gmin, r.cbs,
                        r.gbs);
            bl_Junction(vbd, r.drainSatCur, nvtm, blk.drainLimit, blk.drainLimitCurrent, ijth, options.gmin, r.cbd,
                        r.gbd);

            // 7-8. The channel.
            const Bsim3Evaluation e = EvaluateBsim3(r, vgs, vds, vbs, computeCharges, load.memo);
            r.mode = e.mode;
            r.cd = e.mode * e.ids - r.cbd;
            r.gm = e.gm;
            r.gds = e.gds;
            r.gmbs = e.gmbs;
            blk.isub = e.isub;
            blk.gbgs = e.gbgs;
            blk.gbds = e.gbds;
            blk.gbbs = e.gbbs;
            r.von = e.vth;
            r.vdsat = e.vdsat;
            blk.vgsteff = e.vgsteff;
            blk.vdseff = e.vdseff;
            blk.abulk = e.abulk;
            blk.abovVgst2Vtm = e.abovVgst2Vtm;
            blk.ueff = e.ueff;
            blk.rds = e.rds;
            qgate = e.qgate;
            qbulk = e.qbulk;
            qdrn = e.qdrn;
            blk.qinv = e.qinv;
            blk.cggb = e.cggb, blk.cgdb = e.cgdb, blk.cgsb = e.cgsb;
            blk.cbgb = e.cbgb, blk.cbdb = e.cbdb, blk.cbsb = e.cbsb;
            blk.cdgb = e.cdgb, blk.cddb = e.cddb, blk.cdsb = e.cdsb;
            r.condition =
                e.vgsteff > 0 && e.vth < (e.mode > 0 ? vgs : vgd) ? (e.vdseff < std::fabs(vds) * 0.999 ? 1 : 6) : 7;

            // 9. Convergence. The test judges the step already taken: the
            // current at the new bias against its linear prediction from the
            // last one. A device in weak inversion whose gate moved a few
            // millivolts in the last solve misses that prediction by more than
            // ABSTOL (its current is exponential in the gate voltage), so a
            // time point whose second solve still moves the gates just ahead
            // of a switching stage takes a fourth load, however small the
            // third solve's own step. That is the rule, and it is kept.
            if (!(r.off && mode == kModeInitFix)) {
                // The new drain-current total in the frame of cdhat, the stored
                // mode's: after a drain-source reversal the present mode's
                // channel current has the opposite sign, and comparing the two
                // would fail a device whose current agrees with its prediction.
                const double channel = e.mode * e.ids;  // into the drain
                const double idNow = wasNormal ? channel + (r.mode > 0 ? blk.isub : 0.0) - r.cbd : -channel - r.cbd;
                const double ibNow = r.cbs + r.cbd - blk.isub;
                if (check == 1) {
                    out.failure = static_cast<int8_t>(kB3FailureLimited);
                    out.failureValue = 0.0;
                } else if (std::fabs(cdhat - idNow) >=
                           options.reltol * MosLarger(std::fabs(cdhat), std::fabs(idNow)) + options.abstol) {
                    out.failure = static_cast<int8_t>(kB3FailureDrain);
                    out.failureValue = cdhat;
                } else if (std::fabs(cbhat - ibNow) >
                           options.reltol * MosLarger(std::fabs(cbhat), std::fabs(ibNow)) + options.abstol) {
                    out.failure = static_cast<int8_t>(kB3FailureBulk);
                    out.failureValue = cbhat;
                }
            }
            r.vbs = vbs;
            r.vbd = vbd;
            r.vgs = vgs;
            r.vds = vds;
        }
        if (nqs) nqsPart->qdef = qdef;
        const double vgb = vgs - vbs;

        // 10. Charges: junction, intrinsic and overlap; with NQS the intrinsic
        // charges reach the terminals only through the charge deficit.
        double* qg = states.Values(base + kB3BlockGate);
        double* qb = states.Values(base + kB3BlockBulk);
        double* qd = states.Values(base + kB3BlockDrain);
        double* qq = states.Values(base + kB3BlockDeficit);
        double* qc = states.Values(base + kB3BlockChannel);
        double* iqg = states.Derivatives(base + kB3BlockGate);
        double* iqb = states.Derivatives(base + kB3BlockBulk);
        double* iqd = states.Derivatives(base + kB3BlockDrain);
        double* iqq = states.Derivatives(base + kB3BlockDeficit);
        double* iqc = states.Derivatives(base + kB3BlockChannel);
        double ceqqg = 0, ceqqb = 0, ceqqd = 0, cqdef = 0, cqcheq = 0;
        bl_ChargeConductances gc;
        double gqdef = 0, gcqgb = 0, gcqdb = 0, gcqsb = 0, gcqbb = 0;
        const double xpart = mv.xpart;
        if (nqs && !computeCharges) bl_NqsWithoutCharges(blk, *nqsPart, xpart, r.mode >= 0);
        if (computeCharges) {
            if (evaluated) {
                const double tt = mv.tt;
                const auto junction = [&](double v, double bottom, double field, double gate, double current,
                                          double conductance, double& charge, double& cap) {
                    const Bsim3Junction j = Bsim3JunctionCharge(v, bottom, field, gate, blk.size->pbT, blk.size->pbswT,
                                                                blk.size->pbswgT, mv.mj, mv.mjsw, mv.mjswg);
                    charge = j.charge;
                    cap = j.capacitance;
                    if (tt > 0) {
                        charge += tt * current;
                        cap += tt * conductance;
                    }
                };
                double qbs = 0, qbd = 0;
                junction(vbs, r.cbsZero, r.cbsSidewall, blk.sourceGateEdge, r.cbs, r.gbs, qbs, r.capbs);
                junction(vbd, r.cbdZero, r.cbdSidewall, blk.drainGateEdge, r.cbd, r.gbd, qbd, r.capbd);

                // Overlap charges.
                const int capMod = mv.capMod;
                const auto& p = blk.size->p;
                const double wcv = blk.size->weffCV;
                const auto overlap = [&](double v, double co, double cl, double& cap) {
                    const Bsim3Junction o = Bsim3OverlapCharge(capMod, v, co, cl, p[kB3Ckappa], wcv);
                    cap = o.capacitance;
                    return o.charge;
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
                qg[0] = bl_Intrinsic(nqs, qgate) + qgd + qgs + qgbo;
                qb[0] = bl_Intrinsic(nqs, qbulk) - qgbo + qbs + qbd;
                qd[0] = bl_Intrinsic(nqs, qdrn) - qgd - qbd;
                if (nqs) {
                    bl_NqsCoefficients(blk, *nqsPart, qgate, qbulk, qdrn, qdef, xpart, r.mode >= 0);
                    qq[0] = kB3NqsScale * qdef;
                    qc[0] = nqsPart->qcheq;
                }
            }
            if (mode != kModeInitSmallSignal) {
                const double ag0 = state.Formula.Ag0;
                if (timeLoop || mode == kModeInitTransient) {
                    gc = bl_ChargeConductancesAt(r, blk, nqs, ag0);
                    const int blocks = nqs ? 5 : 3;
                    double* charges[5] = {qg, qb, qd, qq, qc};
                    double* currents[5] = {iqg, iqb, iqd, iqq, iqc};
                    if (mode == kModeInitTransient)
                        for (int i = 0; i < blocks; ++i) charges[i][1] = charges[i][0];
                    IntegrateDerivative(state.Formula, states, base + kB3BlockBulk);
                    IntegrateDerivative(state.Formula, states, base + kB3BlockGate);
                    IntegrateDerivative(state.Formula, states, base + kB3BlockDrain);
                    if (nqs) {
                        IntegrateDerivative(state.Formula, states, base + kB3BlockDeficit);
                        IntegrateDerivative(state.Formula, states, base + kB3BlockChannel);
                        gqdef = kB3NqsScale * ag0;
                        gcqgb = nqsPart->cqgb * ag0;
                        gcqdb = nqsPart->cqdb * ag0;
                        gcqsb = nqsPart->cqsb * ag0;
                        gcqbb = nqsPart->cqbb * ag0;
                    }
                    if (mode == kModeInitTransient)
                        for (int i = 0; i < blocks; ++i)
                            currents[i][1] = currents[i][2] = currents[i][3] = currents[i][0];
                    ceqqg = iqg[0] - gc.ggb * vgb + gc.gdb * vbd + gc.gsb * vbs;
                    ceqqb = iqb[0] - gc.bgb * vgb + gc.bdb * vbd + gc.bsb * vbs;
                    ceqqd = iqd[0] - gc.dgb * vgb + gc.ddb * vbd + gc.dsb * vbs;
                    if (nqs) {
                        cqdef = iqq[0] - gqdef * qdef;
                        cqcheq = iqc[0] - (gcqgb * vgb - gcqdb * vbd - gcqsb * vbs);
                    }
                } else {
                    // A bias point: the charges are held, nothing flows.
                    iqg[0] = iqb[0] = iqd[0] = 0;
                    if (nqs) iqq[0] = iqc[0] = 0;
                }
            }
        }
        // The small-signal load keeps the charges and capacitances for the AC
        // run; its stamps are the DC ones, so the matrix keeps every entry.

        // The relaxation of the deficit, qdef x gtau: out of the gate, into the
        // drain and source by their shares, linearised about this iteration.
        bl_NqsTerms<double> nq{};
        double gtau = 0.0;
        if (nqs) {
            const Bsim3Nqs& n = *nqsPart;
            gtau = n.gtau;
            const double T1 = qdef * gtau;
            nq = {n.dxpart,
                  1.0 - n.dxpart,
                  n.gtg,
                  n.gtd,
                  n.gts,
                  n.gtb,
                  T1 * n.ddxpartDg,
                  T1 * n.ddxpartDd,
                  T1 * n.ddxpartDs,
                  T1 * n.ddxpartDb};
            const double T = nq.ggtg * vgb - nq.ggtd * vbd - nq.ggts * vbs;
            ceqqg += T;
            ceqqd -= nq.dxpart * T + nq.dxg * vgb - nq.dxd * vbd - nq.dxs * vbs;
            cqcheq += T;
        }

        // 11. Companion currents.
        const bool normal = r.mode >= 0;
        const double ids = bl_ChannelCurrent(r);
        const bl_ChannelConductances ch = bl_ChannelConductancesOf(r, blk);
        const double Gm = ch.Gm, Gmbs = ch.Gmbs;
        double cdreq, ceqbd, ceqbs;
        if (normal) {
            cdreq = t * (ids - r.gds * vds - Gm * vgs - Gmbs * vbs);
            ceqbd = -t * (blk.isub - blk.gbds * vds - blk.gbgs * vgs - blk.gbbs * vbs);
            ceqbs = 0;
        } else {
            cdreq = -t * (ids + r.gds * vds + Gm * vgd + Gmbs * vbd);
            ceqbs = -t * (blk.isub + blk.gbds * vds - blk.gbgs * vgd - blk.gbbs * vbd);
            ceqbd = 0;
        }
        if (t > 0) {
            ceqbs += r.cbs - r.gbs * vbs;
            ceqbd += r.cbd - r.gbd * vbd;
        } else {
            ceqbs -= r.cbs - r.gbs * vbs;
            ceqbd -= r.cbd - r.gbd * vbd;
            ceqqg = -ceqqg, ceqqb = -ceqqb, ceqqd = -ceqqd;
            cqdef = -cqdef, cqcheq = -cqcheq;
        }

        // 12. Right-hand side.
        const std::array<double, 4> rhs = {-ceqqg, -(ceqbs + ceqbd + ceqqb), ceqbd - cdreq - ceqqd,
                                           cdreq + ceqbs + ceqqg + ceqqb + ceqqd};
        out.rhs = rhs;
        if (nqs) {
            out.chargeNode = true;
            nqsPart->rhs = cqcheq - cqdef;
        }

        // 13. Matrix.
        if (load.stamping) {
            double stamps[kMosStampCount];
            if (nqs) {
                bl_FormStamps(r, blk, ch, gc, nq, stamps);
                const double nqsStamps[8] = {
                    gqdef + gtau,    nq.dxpart * gtau, nq.sxpart * gtau, -gtau,
                    nq.ggtg - gcqgb, nq.ggtd - gcqdb,  nq.ggts - gcqsb,  nq.ggtb - gcqbb,
                };
                std::copy(std::begin(nqsStamps), std::end(nqsStamps), nqsPart->stamps);
            } else {
                bl_FormStamps(r, blk, ch, gc, bl_NqsTerms<bl_NoTerm>{}, stamps);
                if (keep) {
                    repeat.rhs = rhs;
                    repeat.time = state.Time;
                    repeat.coefficient = state.Formula.Ag0;
                    repeat.valid = true;
                }
            }
            bl_KeepStamps(out, stamps, resistive);
        }
        Results(r, out, ids, vbs, vbd, vgs, vds, vgd, vgb, iqg, iqb, iqd, evaluated, mode != kModeInitSmallSignal);
    }

    // 14-15. Terminal currents and power; ids is the channel current of the
    // present mode (bl_ChannelCurrent), which the companion model took.
    static void Results(MosfetRecord& r, bl_Out& out, double ids, double vbs, double vbd, double vgs, double vds,
                        double vgd, double vgb, const double* iqg, const double* iqb, const double* iqd, bool evaluated,
                        bool addPower) {
        const Bsim3SizeBlock::Fixed& mv = r.bsim3->size->fixed;
        const double t = mv.type < 0 ? -1.0 : 1.0;
        const double gR = mv.rds;
        if (evaluated) {
            const double channel = r.mode >= 0 ? ids : -ids;
            // With NQS the channel's charging current is the deficit's
            // relaxation: out of the gate, into the drain by its share.
            const Bsim3Nqs* n = bl_NqsOn(r) ? r.bsim3->nqs.get() : nullptr;
            const double relax = n ? n->gtau * n->qdef : 0.0;
            const double relaxDrain = n ? n->dxpart * relax : 0.0;
            r.ig = t * (iqg[0] - relax);
            r.id = t * (gR * vds + iqd[0] + relaxDrain + channel - r.cbd);
            r.ib = t * (iqb[0] + r.cbd + r.cbs);
            r.is = -r.ig - r.id - r.ib;
            double pd = std::fabs(r.cbs * vbs) + std::fabs(r.cbd * vbd) + std::fabs(ids * vds) + gR * vds * vds;
            const auto resistor = [](double i, double g) { return g != 0 ? i * i / g : 0.0; };
            pd += resistor(r.id, r.drainConductance) + resistor(r.is, r.sourceConductance) +
                  resistor(r.ig, r.gateConductance) + resistor(r.ib, r.bulkConductance);
            r.powerDissipated = pd;
            r.powerStored = vgb * iqd[0] + vgd * iqb[0] + vgs * iqg[0] - vgs * relax + vds * relaxDrain;
            if (pd > r.powerRating && r.powerRating > 0) r.condition = 4;
        }
        out.power = addPower;
        out.powerDissipated = r.powerDissipated;
        out.powerStored = r.powerStored;
    }
};

Bsim3Loads gBsim3Loads;

}  // namespace

double Bsim3ChannelCurrent(const MosfetRecord& r) { return bl_ChannelCurrent(r); }

DeviceKindLoads* Bsim3KindLoads() { return &gBsim3Loads; }

const DeviceKindFacets& Bsim3KindFacets() {
    static const DeviceKindFacetSet facets(Bsim3DeviceKind(), Bsim3KindLoads(), &Bsim3AcLoads(), &Bsim3NoiseSources());
    return facets;
}
