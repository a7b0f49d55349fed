// The noise of MOSFETs of levels 1-3: the series resistances' thermal noise
// and the channel's thermal and flicker noise at the bias point.
#include <cmath>

#include "compiler/compiled.h"
#include "compiler/mosfets.h"
#include "core/numbers.h"
#include "core/result.h"
#include "devices/mosfets.h"
#include "devices/noise.h"
#include "engine/state.h"
#include "models/modelstmt.h"

namespace {

// Gathers the noise of the level 1-3 MOSFETs in a circuit and computes the channel's share. The
// source walks the device list and sends the sink four series-resistance terms and one channel
// term per usable device. For the channel term, MosfetNoiseLevelOf picks the equation set,
// MosfetLevelChannelNoise turns the record and its model into a MosfetNoisePoint, and
// MosfetNoiseLevelLaws evaluates the laws on that point alone. The temperature set-up and the bias
// solution must already be in the record and model, because they are read here as they stand.
class mn_Mosfets final : public NoiseKindSources {
public:
    int AddNoiseSources(NoiseSink& sink) override {
        int result = kOk;
        MosfetDeviceKind().ForEach(sink.State().Circuit, [&](MosfetRecord& m) {
            if (!m.model || !m.model->Values) return;
            // The BSIM levels of the shared list have noise laws of their own.
            if (m.level < 1 || m.level > 3) {
                // The return leaves just this device's callback, so the walk goes on and later
                // level 1-3 devices still add their sources; the caller learns of the unsupported
                // level from the result.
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
            // The two densities are powers and add directly; the root turns their sum into the
            // amplitude given to the sink.
            sink.Add(std::sqrt(channel.thermal + channel.flicker), m.drainPrime, m.sourcePrime);
        });
        return result;
    }
};

}  // namespace

int MosfetNoiseLevelOf(const ModelRecord* model) {
    const double nlev = NoiseModelValue(model, "NLEV", 2.0);
    // Written as a negated range test so that a NaN also ends up at 2. Truncation makes 3.9 select
    // 3, while 4.0 and -0.5 give 2.
    if (!(nlev >= 0.0 && nlev < 4.0)) return 2;
    return ClampToInt(nlev);
}

MosfetChannelNoise MosfetNoiseLevelLaws(const MosfetNoisePoint& p, double frequency) {
    MosfetChannelNoise noise;
    const double kt83 = 8.0 / 3.0 * kNoiseBoltzmann * p.kelvin;
    noise.thermal = kt83 * std::fabs(p.gm);
    if (p.nlev == 3 && p.nlevThreeThermal) {
        const double vdsat = std::fabs(p.vdsat);
        const double vds = std::fabs(p.vds);
        // At vds = 0 alpha is 1 and the factor below is 3/2; it falls to 1 at saturation and stays
        // there. With vds at half of vdsat, alpha is 0.5 and the factor 1.75/1.5 = 1.17. The zero
        // test also avoids dividing by vdsat in cutoff.
        const double alpha = vds > vdsat || vdsat == 0.0 ? 0.0 : 1.0 - vds / vdsat;
        noise.thermal =
            kt83 * std::fabs((p.vgs - p.vth) * p.beta) * (1.0 + alpha + alpha * alpha) / (1.0 + alpha) * p.gdsnoi;
    }
    const double length = p.nlev == 0 ? p.leff * p.leff : p.weff * p.leff;
    const double coef = p.cox > 0.0 && length > 0.0 ? p.kf / (p.cox * length) : 0.0;
    if (coef == 0.0) return noise;
    // AF changes its role here: for NLEV 2 and 3 it is the exponent of the frequency, below that
    // the exponent of the current.
    if (p.nlev >= 2)
        noise.flicker = coef * p.gm * p.gm / (p.af != 1.0 ? std::pow(frequency, p.af) : frequency);
    else
        noise.flicker = coef * std::pow(std::fabs(p.id), p.af) / frequency;
    return noise;
}

MosfetChannelNoise MosfetLevelChannelNoise(const MosfetRecord& m, int nlev, double frequency) {
    const double* v = m.model->Values;
    MosfetNoisePoint p;
    p.nlev = nlev;
    p.nlevThreeThermal = true;
    p.kelvin = v[kMpTdev] + kNoiseKelvinOffset;
    p.cox = v[kMpTox];  // per area since the model pass
    p.kf = NoiseModelValue(m.model, "KF", 0.0);
    p.af = NoiseModelValue(m.model, "AF", 1.0);
    p.gdsnoi = NoiseModelValue(m.model, "GDSNOI", 1.0);
    p.gm = m.gm;
    p.id = m.cd + m.cbd;
    p.leff = m.leff;
    p.weff = m.weff;
    // The n-channel sense of the threshold and saturation voltages; in
    // reversed operation the drain acts as the source.
    p.vgs = m.mode >= 0 ? m.vgs : m.vgs - m.vds;
    p.vth = MosPolarity(m.model) * m.von;
    p.vdsat = m.vdsat;
    p.vds = m.vds;
    p.beta = ClassicRecord(m).derived[kMosBeta];
    return MosfetNoiseLevelLaws(p, frequency);
}

NoiseKindSources& MosfetNoiseSources() {
    static mn_Mosfets sources;
    return sources;
}
