// The small-signal AC load of MOSFETs of LEVEL 1-3: it reads what the DC
// load stored at the final small-signal load of the bias point.
#include "compiler/compiled.h"
#include "compiler/mosfets.h"
#include "core/result.h"
#include "devices/acloads.h"
#include "devices/mosfets.h"
#include "engine/acload.h"
#include "engine/state.h"

namespace {

void ma_ResetPower(DeviceRecord& d) { ResetAcPower(d); }

// ---- MOSFETs of LEVEL 1-3 ---------------------------------------------------------------------------

// The Meyer capacitances are twice the halves the load keeps.
MosAcValues al_MosValues(const MosfetRecord& r, double omega) {
    const auto twice = [&](int index) { return 2.0 * ClassicRecord(r).derived[static_cast<size_t>(index)]; };
    return MosAcValuesOf(r, omega, twice(kMosCgsHalf), twice(kMosCgdHalf), twice(kMosCgbHalf));
}

// LoadAc fills the matrix and AcResults evaluates the currents from the solution. Both rebuild the
// values with al_MosValues at the present omega, so the currents belong to the same elements that
// were stamped.
class al_Mosfets final : public AcKindLoads {
public:
    int LoadAc(AcStamps& ac) override {
        return ForEachRecord<MosfetRecord>(ac.State().Circuit, kListMosfets, [&](MosfetRecord& r) {
            // Another level is reported as not built here, whereas AcResults passes over it.
            if (r.level < 1 || r.level > 3) return int{kResultNotBuilt};
            const MosAcValues v = al_MosValues(r, ac.Omega());
            StampMosAc(ac, v);
            return 0;
        });
    }
    int AcResults(AcStamps& ac) override {
        return ForEachRecord<MosfetRecord>(ac.State().Circuit, kListMosfets, [&](MosfetRecord& r) {
            if (r.level < 1 || r.level > 3) return 0;
            ResultMosAc(ac, r, al_MosValues(r, ac.Omega()));
            return 0;
        });
    }
};

}  // namespace

// Stamps the transistor between its four inner nodes, then the series conductances out to the
// pins. In the inner part the entries of each row and each column sum to zero, so current is
// conserved and a common shift of the node voltages has no effect; a change to one entry needs its
// counterpart in the same row and column.
void StampMosAc(AcStamps& ac, const MosAcValues& v) {
    const int32_t G = v.gp, D = v.dp, S = v.sp, B = v.bp;
    // 1 in normal mode and -1 in reverse, where drain and source swap roles. With gds = 1e-5 and
    // gm + gmbs = 1.2e-3, normal mode puts -1.21e-3 at (D, S); reverse leaves -1e-5 there and adds
    // 1.21e-3 to (D, D) instead.
    const double sign = v.xnrm - v.xrev;
    ac.Imag(G, G, v.xgd + v.xgs + v.xgb);
    ac.Imag(B, B, v.xgb + v.xbd + v.xbs);
    ac.Imag(D, D, v.xgd + v.xbd);
    ac.Imag(S, S, v.xgs + v.xbs);
    ac.Imag(G, B, -v.xgb);
    ac.Imag(G, D, -v.xgd);
    ac.Imag(G, S, -v.xgs);
    ac.Imag(B, G, -v.xgb);
    ac.Imag(B, D, -v.xbd);
    ac.Imag(B, S, -v.xbs);
    ac.Imag(D, G, -v.xgd);
    ac.Imag(D, B, -v.xbd);
    ac.Imag(S, G, -v.xgs);
    ac.Imag(S, B, -v.xbs);
    ac.Real(B, B, v.gbd + v.gbs);
    ac.Real(D, D, v.gds + v.gbd + v.xrev * (v.gm + v.gmbs));
    ac.Real(S, S, v.gds + v.gbs + v.xnrm * (v.gm + v.gmbs));
    ac.Real(B, D, -v.gbd);
    ac.Real(B, S, -v.gbs);
    ac.Real(D, G, sign * v.gm);
    ac.Real(D, B, -v.gbd + sign * v.gmbs);
    ac.Real(D, S, -v.gds - v.xnrm * (v.gm + v.gmbs));
    ac.Real(S, G, -sign * v.gm);
    ac.Real(S, B, -v.gbs - sign * v.gmbs);
    ac.Real(S, D, -v.gds - v.xrev * (v.gm + v.gmbs));
    ac.Conductance(v.d, D, v.gd);
    ac.Conductance(v.s, S, v.gs);
    ac.Conductance(v.g, G, v.gg);
    ac.Conductance(v.b, B, v.gb);
}

// Walks the same elements as StampMosAc, one branch at a time, and sums the branch currents per
// pin. An element added to one of the two must be added to the other.
void ResultMosAc(AcStamps& ac, MosfetRecord& r, const MosAcValues& v) {
    ma_ResetPower(r);
    enum : size_t { G, D, S, B };
    AcPinCurrents<4> pins;
    // The currents of the series elements are not added to the pins: the inner branches meeting at
    // each primed node already sum to the same current.
    ac.ConductanceResult(r, v.d, v.dp, v.gd);
    ac.ConductanceResult(r, v.s, v.sp, v.gs);
    ac.ConductanceResult(r, v.g, v.gp, v.gg);
    ac.ConductanceResult(r, v.b, v.bp, v.gb);
    pins.Branch(D, S, ac.ConductanceResult(r, v.dp, v.sp, v.gds));
    pins.Branch(B, D, ac.ConductanceResult(r, v.bp, v.dp, v.gbd));
    pins.Branch(B, S, ac.ConductanceResult(r, v.bp, v.sp, v.gbs));
    // The channel's transconductances act from the source side in
    // normal mode and from the drain side in reverse.
    const bool normal = v.xnrm > 0;
    // The controlling voltages are measured from this node, the source side in normal mode and the
    // drain side in reverse. The pin indices below must swap together with the nodes, or the
    // current would be booked with the wrong sign.
    const int32_t from = normal ? v.sp : v.dp;
    const int32_t to = normal ? v.dp : v.sp;
    const size_t toPin = normal ? D : S, fromPin = normal ? S : D;
    pins.Branch(toPin, fromPin, ac.TransconductanceResult(r, v.gp, from, to, from, ComplexNumber{v.gm, 0.0}));
    pins.Branch(toPin, fromPin, ac.TransconductanceResult(r, v.bp, from, to, from, ComplexNumber{v.gmbs, 0.0}));
    pins.Branch(G, S, ac.SusceptanceResult(r, v.gp, v.sp, v.xgs));
    pins.Branch(G, D, ac.SusceptanceResult(r, v.gp, v.dp, v.xgd));
    pins.Branch(G, B, ac.SusceptanceResult(r, v.gp, v.bp, v.xgb));
    pins.Branch(B, D, ac.SusceptanceResult(r, v.bp, v.dp, v.xbd));
    pins.Branch(B, S, ac.SusceptanceResult(r, v.bp, v.sp, v.xbs));
    r.acIg = pins.pin[G];
    r.acId = pins.pin[D];
    r.acIs = pins.pin[S];
    r.acIb = pins.pin[B];
}

// Expects the full intrinsic gate capacitances, not the stored halves, and adds the overlap parts
// itself, so a caller must leave those out.
MosAcValues MosAcValuesOf(const MosfetRecord& r, double omega, double cgs, double cgd, double cgb) {
    MosAcValues v{};
    v.g = r.gate;
    v.d = r.drain;
    v.s = r.source;
    v.b = r.bulk;
    v.gp = r.gatePrime;
    v.dp = r.drainPrime;
    v.sp = r.sourcePrime;
    v.bp = r.bulkPrime;
    // A mode of 0 counts as normal, so exactly one of xnrm and xrev is 1.
    const bool normal = r.mode >= 0;
    v.xnrm = normal ? 1.0 : 0.0;
    v.xrev = normal ? 0.0 : 1.0;
    // From here capacitances become susceptances. An intrinsic 2e-15 F with an overlap of 0.5e-15
    // F at omega = 1e9 gives 2.5e-6 S.
    v.xgs = (cgs + r.overlapCapGs) * omega;
    v.xgd = (cgd + r.overlapCapGd) * omega;
    v.xgb = (cgb + r.overlapCapGb) * omega;
    v.xbd = r.capbd * omega;
    v.xbs = r.capbs * omega;
    v.gm = r.gm;
    v.gds = r.gds;
    v.gmbs = r.gmbs;
    v.gbd = r.gbd;
    v.gbs = r.gbs;
    v.gg = r.gateConductance;
    v.gd = r.drainConductance;
    v.gs = r.sourceConductance;
    v.gb = r.bulkConductance;
    return v;
}

// One object serves all callers; it adds no fields, since the device data stay in the records.
AcKindLoads& MosfetAcLoads() {
    static al_Mosfets loads;
    return loads;
}
