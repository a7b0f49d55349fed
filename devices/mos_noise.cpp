// The noise of MOSFETs of levels 1-3: the series resistances' thermal noise
// and the channel's thermal and flicker noise at the bias point.
#include <cmath>

#include "compiler/compiled.h"
#include "compiler/mosfets.h"
#include "core/result.h"
#include "devices/mosfets.h"
#include "devices/noise.h"
#include "engine/state.h"
#include "models/modelstmt.h"

namespace {

class mn_Mosfets final : public NoiseKindSources {
public:
    int AddNoiseSources(NoiseSink& sink) override {
        int result = kOk;
        MosfetDeviceKind().ForEach(sink.State().Circuit, [&](MosfetRecord& m) {
            if (!m.model || !m.model->Values) return;
            // The BSIM levels of the shared list have noise laws of their own.
            if (m.level < 1 || m.level > 3) {
                result = kResultNotBuilt;
                return;
            }
            const double kelvin = m.model->Values[kMpTdev] + kNoiseKelvinOffset;
            sink.Thermal(kelvin, m.drainConductance, m.drainPrime, m.drain);
            sink.Thermal(kelvin, m.gateConductance, m.gatePrime, m.gate);
            sink.Thermal(kelvin, m.sourceConductance, m.sourcePrime, m.source);
            sink.Thermal(kelvin, m.bulkConductance, m.bulkPrime, m.bulk);
            const MosfetChannelNoise channel =
                MosfetLevelChannelNoise(m, MosfetNoiseLevelOf(m.model), sink.Frequency());
            sink.Add(std::sqrt(channel.thermal + channel.flicker), m.drainPrime, m.sourcePrime);
        });
        return result;
    }
};

}  // namespace

int MosfetNoiseLevelOf(const ModelRecord* model) {
    const double nlev = NoiseModelValue(model, "NLEV", 2.0);
    if (!(nlev >= 0.0 && nlev < 4.0)) return 2;
    return static_cast<int>(nlev);
}

MosfetChannelNoise MosfetLevelChannelNoise(const MosfetRecord& m, int nlev, double frequency) {
    MosfetChannelNoise noise;
    const double* v = m.model->Values;
    const double kelvin = v[kMpTdev] + kNoiseKelvinOffset;
    const double kt83 = 8.0 / 3.0 * kNoiseBoltzmann * kelvin;
    noise.thermal = kt83 * std::fabs(m.gm);
    if (nlev == 3) {
        // The n-channel sense of the threshold and saturation voltages; in
        // reversed operation the drain acts as the source.
        const double polarity = MosPolarity(m.model);
        const double vgs = m.mode >= 0 ? m.vgs : m.vgs - m.vds;
        const double vth = polarity * m.von;
        const double vdsat = std::fabs(m.vdsat);
        const double vds = std::fabs(m.vds);
        const double alpha = vds > vdsat || vdsat == 0.0 ? 0.0 : 1.0 - vds / vdsat;
        const double beta = m.derived.size() > kMosBeta ? m.derived[kMosBeta] : 0.0;
        noise.thermal = kt83 * std::fabs((vgs - vth) * beta) * (1.0 + alpha + alpha * alpha) / (1.0 + alpha) *
                        NoiseModelValue(m.model, "GDSNOI", 1.0);
    }
    const double kf = NoiseModelValue(m.model, "KF", 0.0);
    const double af = NoiseModelValue(m.model, "AF", 1.0);
    const double cox = v[kMpTox];  // per area since the model pass
    const double length = nlev == 0 ? m.leff * m.leff : m.weff * m.leff;
    const double coef = cox > 0.0 && length > 0.0 ? kf / (cox * length) : 0.0;
    if (coef == 0.0) return noise;
    if (nlev >= 2) {
        noise.flicker = coef * m.gm * m.gm / (af != 1.0 ? std::pow(frequency, af) : frequency);
    } else {
        const double channelCurrent = m.cd + m.cbd;
        noise.flicker = coef * std::pow(std::fabs(channelCurrent), af) / frequency;
    }
    return noise;
}

NoiseKindSources& MosfetNoiseSources() {
    static mn_Mosfets sources;
    return sources;
}
