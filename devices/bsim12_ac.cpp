// The small-signal load and the noise sources of the BSIM1 and BSIM2
// MOSFETs: both read what the load kept at the bias point.
#include <cmath>
#include <cstdint>

#include "compiler/bsim12.h"
#include "compiler/compiled.h"
#include "core/numbers.h"
#include "core/result.h"
#include "devices/acloads.h"
#include "devices/bsim12.h"
#include "devices/loads.h"
#include "devices/noise.h"
#include "engine/acload.h"
#include "engine/kindfacets.h"
#include "engine/noise.h"
#include "engine/state.h"
#include "models/modelstmt.h"

namespace {

// The inner nodes as rows and columns of the device's admittance block.
enum : uint8_t { kBaG, kBaD, kBaS, kBaB, kBaNodes };

// The charges' susceptances, every capacitance of the device in its present
// roles, by rows; then the conductances of the channel and the junctions.
constexpr AcEntry kBaOrder[] = {
    {kBaG, kBaG, true},  {kBaG, kBaD, true},  {kBaG, kBaS, true},  {kBaG, kBaB, true},  {kBaD, kBaG, true},
    {kBaD, kBaD, true},  {kBaD, kBaS, true},  {kBaD, kBaB, true},  {kBaS, kBaG, true},  {kBaS, kBaD, true},
    {kBaS, kBaS, true},  {kBaS, kBaB, true},  {kBaB, kBaG, true},  {kBaB, kBaD, true},  {kBaB, kBaS, true},
    {kBaB, kBaB, true},  {kBaB, kBaB, false}, {kBaD, kBaD, false}, {kBaS, kBaS, false}, {kBaB, kBaD, false},
    {kBaB, kBaS, false}, {kBaD, kBaG, false}, {kBaD, kBaB, false}, {kBaD, kBaS, false}, {kBaS, kBaG, false},
    {kBaS, kBaB, false}, {kBaS, kBaD, false},
};

// The capacitance matrix already stands in the real drain and source roles, so the susceptances
// are a plain multiplication by omega. The channel conductances are still in the evaluator's
// roles, so they are placed by mode here.
AcBlock<kBaNodes> ba_Block(const Bsim12Record& r, double omega) {
    AcBlock<kBaNodes> y;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) y.im[i][j] = r.capacitance[i][j] * omega;
    // Exactly one of xnrm and xrev is 1. In inverse mode sign is -1: gm and gmbs change sign in
    // the drain and source rows, and their sum moves from the source diagonal to the drain
    // diagonal.
    const bool normal = r.mode >= 0;
    const double xnrm = normal ? 1.0 : 0.0, xrev = normal ? 0.0 : 1.0;
    const double sign = xnrm - xrev;
    auto& re = y.re;
    re[kBaB][kBaB] = r.gbd + r.gbs;
    // The conductance rows sum to zero, so a voltage common to the four nodes drives no current.
    // In normal mode the drain row is gds + gbd, gm, -gbd + gmbs and -gds - gm - gmbs. A term
    // added to one entry needs its counterpart in the same row.
    re[kBaD][kBaD] = r.gds + r.gbd + xrev * (r.gm + r.gmbs);
    re[kBaS][kBaS] = r.gds + r.gbs + xnrm * (r.gm + r.gmbs);
    re[kBaB][kBaD] = -r.gbd;
    re[kBaB][kBaS] = -r.gbs;
    re[kBaD][kBaG] = sign * r.gm;
    re[kBaD][kBaB] = -r.gbd + sign * r.gmbs;
    re[kBaD][kBaS] = -r.gds - xnrm * (r.gm + r.gmbs);
    re[kBaS][kBaG] = -sign * r.gm;
    re[kBaS][kBaB] = -r.gbs - sign * r.gmbs;
    re[kBaS][kBaD] = -r.gds - xrev * (r.gm + r.gmbs);
    return y;
}

class ba_AcLoads final : public AcKindLoads {
public:
    int LoadAc(AcStamps& ac) override {
        return Bsim12DeviceKind().ForEach(ac.State().Circuit, [&](Bsim12Record& r) {
            const int32_t nodes[kBaNodes] = {r.gatePrime, r.drainPrime, r.sourcePrime, r.bulkPrime};
            StampAcBlock(ac, nodes, ba_Block(r, ac.Omega()), kBaOrder);
            // The block covers the inner nodes; these conductances tie them to the outer
            // terminals.
            ac.Conductance(r.drain, nodes[kBaD], r.drainConductance);
            ac.Conductance(r.source, nodes[kBaS], r.sourceConductance);
            ac.Conductance(r.gate, nodes[kBaG], r.gateConductance);
            ac.Conductance(r.bulk, nodes[kBaB], r.bulkConductance);
            return 0;
        });
    }
    // The terminal currents from the admittance as stamped; the power terms
    // of these levels are not formed in AC runs.
    int AcResults(AcStamps& ac) override {
        return Bsim12DeviceKind().ForEach(ac.State().Circuit, [&](Bsim12Record& r) {
            const int32_t nodes[kBaNodes] = {r.gatePrime, r.drainPrime, r.sourcePrime, r.bulkPrime};
            ComplexNumber pins[kBaNodes]{};
            // The block is rebuilt from the same record and frequency as in LoadAc, so the record
            // must not change between the two calls.
            AddAcRowCurrents(ac, nodes, ba_Block(r, ac.Omega()), pins);
            r.acIg = pins[kBaG];
            r.acId = pins[kBaD];
            r.acIs = pins[kBaS];
            r.acIb = pins[kBaB];
            return 0;
        });
    }
};

class ba_Noise final : public NoiseKindSources {
public:
    int AddNoiseSources(NoiseSink& sink) override {
        Bsim12DeviceKind().ForEach(sink.State().Circuit, [&](Bsim12Record& r) {
            const ModelRecord* model = r.model;
            const double* v = model->Values;
            // The model's temperature slot depends on the level, and the offset turns its value
            // into kelvin.
            const double kelvin = v[Bsim12TemperatureSlot(r.level)] + kNoiseKelvinOffset;
            sink.Thermal(kelvin, r.drainConductance, r.drainPrime, r.drain);
            sink.Thermal(kelvin, r.gateConductance, r.gatePrime, r.gate);
            sink.Thermal(kelvin, r.sourceConductance, r.sourcePrime, r.source);
            sink.Thermal(kelvin, r.bulkConductance, r.bulkPrime, r.bulk);
            double nlevValue = NoiseModelValue(model, "NLEV", 2.0);
            // Values outside 0 up to but not including 4 fall back to 2, so -1 and 4 both select
            // 2. The range is tested before the conversion to int.
            const int nlev = nlevValue >= 0.0 && nlevValue < 4.0 ? ClampToInt(nlevValue) : 2;
            // The absolute value keeps the density from going negative, since the BSIM2 evaluator
            // does not clamp gm at zero.
            const double thermal = 8.0 / 3.0 * kNoiseBoltzmann * kelvin * std::fabs(r.gm);
            const double kf = NoiseModelValue(model, "KF", 0.0);
            const double af = NoiseModelValue(model, "AF", 1.0);
            const double cox = v[kB12Tox];  // per area since the set-up
            const double length = nlev == 0 ? r.leff * r.leff : r.weff * r.leff;
            // A zero oxide or channel size gives a zero coefficient instead of a division by zero,
            // and flicker noise is then skipped.
            const double coef = cox > 0.0 && length > 0.0 ? kf / (cox * length) : 0.0;
            const double f = sink.Frequency();
            double flicker = 0;
            if (coef != 0) {
                // Levels 2 and 3 scale with gm squared over f to the power AF. Levels 0 and 1 use
                // the channel current instead: cd holds it less the drain junction current, so
                // adding cbd back restores it.
                if (nlev >= 2)
                    flicker = coef * r.gm * r.gm / (af != 1.0 ? std::pow(f, af) : f);
                else
                    flicker = coef * std::pow(std::fabs(r.cd + r.cbd), af) / f;
            }
            // Both densities are mean squares across the same channel, so they are added before
            // the root is taken.
            sink.Add(std::sqrt(thermal + flicker), r.drainPrime, r.sourcePrime);
        });
        return kOk;
    }
};

}  // namespace

// The statics are built at the first call and later calls return the same object. The facet set
// receives pointers to ac and noise, so these must live as long as it does.
const DeviceKindFacets& Bsim12KindFacets() {
    static ba_AcLoads ac;
    static ba_Noise noise;
    static const DeviceKindFacetSet facets(Bsim12DeviceKind(), Bsim12KindLoads(), &ac, &noise);
    return facets;
}
