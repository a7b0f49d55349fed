// The small-signal load and the noise sources of the BSIM1 and BSIM2
// MOSFETs: both read what the load kept at the bias point.
#include <cmath>

#include "compiler/bsim12.h"
#include "compiler/compiled.h"
#include "core/result.h"
#include "devices/bsim12.h"
#include "devices/loads.h"
#include "devices/noise.h"
#include "engine/acload.h"
#include "engine/kindfacets.h"
#include "engine/noise.h"
#include "engine/state.h"
#include "models/modelstmt.h"

namespace {

class ba_AcLoads final : public AcKindLoads {
public:
    int LoadAc(AcStamps& ac) override {
        return Bsim12DeviceKind().ForEach(ac.State().Circuit, [&](Bsim12Record& r) {
            const int32_t nodes[4] = {r.gatePrime, r.drainPrime, r.sourcePrime, r.bulkPrime};
            const double omega = ac.Omega();
            // The charges' susceptances: every capacitance of the device in
            // its present roles.
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) ac.Imag(nodes[i], nodes[j], r.capacitance[i][j] * omega);
            const bool normal = r.mode >= 0;
            const double xnrm = normal ? 1.0 : 0.0, xrev = normal ? 0.0 : 1.0;
            const double sign = xnrm - xrev;
            const int32_t D = r.drainPrime, S = r.sourcePrime, G = r.gatePrime, B = r.bulkPrime;
            ac.Real(B, B, r.gbd + r.gbs);
            ac.Real(D, D, r.gds + r.gbd + xrev * (r.gm + r.gmbs));
            ac.Real(S, S, r.gds + r.gbs + xnrm * (r.gm + r.gmbs));
            ac.Real(B, D, -r.gbd);
            ac.Real(B, S, -r.gbs);
            ac.Real(D, G, sign * r.gm);
            ac.Real(D, B, -r.gbd + sign * r.gmbs);
            ac.Real(D, S, -r.gds - xnrm * (r.gm + r.gmbs));
            ac.Real(S, G, -sign * r.gm);
            ac.Real(S, B, -r.gbs - sign * r.gmbs);
            ac.Real(S, D, -r.gds - xrev * (r.gm + r.gmbs));
            ac.Conductance(r.drain, D, r.drainConductance);
            ac.Conductance(r.source, S, r.sourceConductance);
            ac.Conductance(r.gate, G, r.gateConductance);
            ac.Conductance(r.bulk, B, r.bulkConductance);
            return 0;
        });
    }
    // The device currents and power terms of these levels are not formed
    // in AC runs.
    int AcResults(AcStamps&) override { return 0; }
};

class ba_Noise final : public NoiseKindSources {
public:
    int AddNoiseSources(NoiseSink& sink) override {
        Bsim12DeviceKind().ForEach(sink.State().Circuit, [&](Bsim12Record& r) {
            const ModelRecord* model = r.model;
            const double* v = model->Values;
            const double kelvin = v[Bsim12TemperatureSlot(r.level)] + kNoiseKelvinOffset;
            sink.Thermal(kelvin, r.drainConductance, r.drainPrime, r.drain);
            sink.Thermal(kelvin, r.gateConductance, r.gatePrime, r.gate);
            sink.Thermal(kelvin, r.sourceConductance, r.sourcePrime, r.source);
            sink.Thermal(kelvin, r.bulkConductance, r.bulkPrime, r.bulk);
            double nlevValue = NoiseModelValue(model, "NLEV", 2.0);
            const int nlev = nlevValue >= 0.0 && nlevValue < 4.0 ? static_cast<int>(nlevValue) : 2;
            const double thermal = 8.0 / 3.0 * kNoiseBoltzmann * kelvin * std::fabs(r.gm);
            const double kf = NoiseModelValue(model, "KF", 0.0);
            const double af = NoiseModelValue(model, "AF", 1.0);
            const double cox = v[kB12Tox];  // per area since the set-up
            const double length = nlev == 0 ? r.leff * r.leff : r.weff * r.leff;
            const double coef = cox > 0.0 && length > 0.0 ? kf / (cox * length) : 0.0;
            const double f = sink.Frequency();
            double flicker = 0;
            if (coef != 0) {
                if (nlev >= 2)
                    flicker = coef * r.gm * r.gm / (af != 1.0 ? std::pow(f, af) : f);
                else
                    flicker = coef * std::pow(std::fabs(r.cd + r.cbd), af) / f;
            }
            sink.Add(std::sqrt(thermal + flicker), r.drainPrime, r.sourcePrime);
        });
        return kOk;
    }
};

}  // namespace

const DeviceKindFacets& Bsim12KindFacets() {
    static ba_AcLoads ac;
    static ba_Noise noise;
    static const DeviceKindFacetSet facets(Bsim12DeviceKind(), Bsim12KindLoads(), &ac, &noise);
    return facets;
}
