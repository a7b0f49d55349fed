/*
 * Walks the live devices of one semiconductor kind and hands the noise sink two sorts of source
 * between node pairs: thermal ones as a temperature and a conductance, the others as the square
 * root of a summed density. Each accessor at the end returns one object without data members,
 * whose AddNoiseSources runs dn_Walk with a visitor for its record type. Currents, gm and nodes
 * are read from the records as they stand, so the bias point must be solved and the model set-up
 * done beforehand.
 */
#include "devices/noise.h"

#include <cmath>

#include "compiler/compiled.h"
#include "core/result.h"
#include "devices/bjt_load.h"
#include "devices/diode.h"
#include "devices/fet_load.h"
#include "engine/state.h"
#include "expr/devicelist.h"
#include "models/bjt_model.h"
#include "models/diode_model.h"
#include "models/jfet_model.h"
#include "models/modelstmt.h"
#include "models/modeltypes.h"

namespace {

// The device temperature (degrees Celsius) each family's model set-up keeps
// behind its parameter values.
constexpr int kDnDiodeTdev = kDiodeSlotTdev;
constexpr int kDnBipolarTdev = kBipolarSlotTdev;
constexpr int kDnJfetTdev = kJfetSlotTdev;
// Literal slots, here and in the GaAsFET resistance line below: a change to that model's value
// layout has to be repeated by hand.
constexpr int kDnGaasfetTdev = 36;
// Series-resistance slots: the diode's RS and the bipolar RB stay
// resistances; the FET slots hold conductances after the set-up.
constexpr int kDnDiodeRs = models::kDiI_rs;
constexpr int kDnBipolarRb = models::kBjI_rb;
constexpr int kDnJfetRd = models::kJfI_rd, kDnJfetRs = models::kJfI_rs;
constexpr int kDnGaasfetRd = 11, kDnGaasfetRs = 12;

// Devices failing this test are left out of the walk, which is why the visitors index Values
// without a check of their own.
bool dn_Usable(const ModelRecord* model) { return model != nullptr && model->Values != nullptr; }

double dn_Kelvin(const ModelRecord* model, int slot) { return model->Values[slot] + kNoiseKelvinOffset; }

// Record must be the type that the given list holds, as the cast from PoolItem is unchecked.
template <class Record, class Visit>
void dn_Walk(SimulatorState& state, int list, Visit visit) {
    for (PoolItem* item = state.Circuit->devices[list].pool.first; item; item = item->next) {
        if (item->type == kPoolItemDead) continue;
        Record& record = *static_cast<Record*>(item);
        if (dn_Usable(record.model)) visit(record);
    }
}

// KF |I|^AF / f: the flicker density of a junction or channel current.
double dn_Flicker(const ModelRecord* model, double current, double frequency) {
    const double kf = NoiseModelValue(model, "KF", 0.0);
    // Leaves before the division, so a model without flicker noise gives 0 even at zero frequency.
    if (kf == 0.0) return 0.0;
    return kf * std::pow(std::fabs(current), NoiseModelValue(model, "AF", 1.0)) / frequency;
}

// The magnitude keeps the density non-negative for reverse currents, so the square roots taken by
// the callers stay real.
double dn_Shot(double current) { return kNoiseShotFactor * std::fabs(current); }

class dn_Diodes final : public NoiseKindSources {
public:
    int AddNoiseSources(NoiseSink& sink) override {
        dn_Walk<DiodeRecord>(sink.State(), kListDiodes, [&](DiodeRecord& d) {
            const double kelvin = dn_Kelvin(d.model, kDnDiodeTdev);
            const double rs = d.model->Values[kDnDiodeRs];
            // Conductance grows with area: RS = 10 and area 2 give 0.2. RS = 0 is passed as
            // conductance 0 instead of being divided by.
            sink.Thermal(kelvin, rs != 0.0 ? d.area / rs : 0.0, d.anode, d.internalAnode);
            // Flicker and shot noise are independent, so their densities are added before the
            // root, not their amplitudes.
            sink.Add(std::sqrt(dn_Flicker(d.model, d.id, sink.Frequency()) + dn_Shot(d.id)), d.internalAnode,
                     d.cathode);
        });
        return kOk;
    }
};

class dn_Bipolars final : public NoiseKindSources {
public:
    int AddNoiseSources(NoiseSink& sink) override {
        dn_Walk<BipolarRecord>(sink.State(), kListBipolars, [&](BipolarRecord& q) {
            const double kelvin = dn_Kelvin(q.model, kDnBipolarTdev);
            // The model's RB, not the base resistance the current modulates.
            const double rbPerArea = q.area != 0.0 ? q.model->Values[kDnBipolarRb] / q.area : 0.0;
            // RB = 100 and area 2 give 50 ohms, hence 0.02; a zero area or RB gives 0.
            sink.Thermal(kelvin, rbPerArea != 0.0 ? 1.0 / rbPerArea : 0.0, q.basePrime, q.base);
            sink.Thermal(kelvin, q.areaGc, q.collectorPrime, q.collector);
            sink.Thermal(kelvin, q.areaGe, q.emitterPrime, q.emitter);
            sink.Add(std::sqrt(dn_Shot(q.ic)), q.emitterPrime, q.collectorPrime);
            sink.Add(std::sqrt(dn_Flicker(q.model, q.ib, sink.Frequency()) + dn_Shot(q.ib)), q.emitterPrime,
                     q.basePrime);
        });
        return kOk;
    }
};

// JFETs and GaAsFETs: the two series resistances and the channel.
template <class Record, int kList, int kTdev, int kRd, int kRs>
class dn_Fets final : public NoiseKindSources {
public:
    int AddNoiseSources(NoiseSink& sink) override {
        dn_Walk<Record>(sink.State(), kList, [&](Record& j) {
            const double kelvin = dn_Kelvin(j.model, kTdev);
            // The slot is already a conductance, so area multiplies it, where the diode divides by
            // RS.
            sink.Thermal(kelvin, j.area * j.model->Values[kRd], j.drainPrime, j.drain);
            sink.Thermal(kelvin, j.area * j.model->Values[kRs], j.sourcePrime, j.source);
            // This is 4kT times two thirds of gm, the usual channel noise of a saturated FET.
            const double thermal = 8.0 / 3.0 * kNoiseBoltzmann * kelvin * std::fabs(j.gm);
            sink.Add(std::sqrt(dn_Flicker(j.model, j.cd, sink.Frequency()) + thermal), j.drainPrime, j.sourcePrime);
        });
        return kOk;
    }
};

}  // namespace

NoiseKindSources& DiodeNoiseSources() {
    // A function-local static, so the returned reference stays valid for whoever keeps it.
    static dn_Diodes sources;
    return sources;
}
NoiseKindSources& BipolarNoiseSources() {
    static dn_Bipolars sources;
    return sources;
}
NoiseKindSources& JfetNoiseSources() {
    static dn_Fets<JfetRecord, kListJfets, kDnJfetTdev, kDnJfetRd, kDnJfetRs> sources;
    return sources;
}
NoiseKindSources& GaasfetNoiseSources() {
    static dn_Fets<GaasfetRecord, kListGaasfets, kDnGaasfetTdev, kDnGaasfetRd, kDnGaasfetRs> sources;
    return sources;
}
