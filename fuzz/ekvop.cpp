// EKV model cards and operating points: a SPICE text (seeded with LEVEL=44
// decks) that compiles is set up at 27 degrees and iterated a little; every
// EKV device is then evaluated at bias points around and far from its
// operating point in both interpolations (its charges must balance), its
// channel noise is taken at a few frequencies, and the circuit is loaded once
// in every iteration mode and phase. Every load must stamp exactly the
// entries its reserve made.
#include <cmath>
#include <cstdint>
#include <string>

#include "compiler/ekv.h"
#include "devices/ekv.h"
#include "devices/loads.h"
#include "engine/integrate.h"
#include "engine/newton.h"
#include "fuzz/deck_run.h"

namespace {

// The terminal charges of an evaluation, and their derivatives by any one
// terminal voltage, add up to zero (to rounding) wherever they are finite.
void fz_CheckCharges(const EkvEvaluation& ev) {
    for (size_t j = 0; j < 5; ++j) {
        double sum = 0, size = 0;
        for (size_t k = 0; k < 4; ++k) {
            const double x = j == 4 ? ev.charges[k] : ev.chargeSlopes[k][j];
            sum += x;
            size = std::fmax(size, std::fabs(x));
        }
        if (std::isfinite(size) && std::fabs(sum) > 1e-9 * size) __builtin_trap();
    }
}

void fz_Evaluate(CompiledCircuit& compiled) {
    for (PoolItem* item = compiled.devices[EkvDeviceKind().Facts().list].pool.first; item; item = item->next) {
        const auto& r = *static_cast<const MosfetRecord*>(item);
        if (!r.ekv) __builtin_trap();
        for (double vgs : {-50.0, -1.0, 0.0, 0.4, 1.0, 3.3, 50.0})
            for (double vds : {0.0, 1e-9, 0.7, 5.0, 40.0})
                for (double vbs : {-30.0, -1.0, 0.0, 0.6})
                    for (bool capacitances : {false, true})
                        fz_CheckCharges(EkvEvaluate(r, vds, vbs, vgs, capacitances));
        for (double f : {1e-3, 1.0, 1e9}) (void)EkvChannelNoiseAt(r, f);
    }
    for (double v : {-1e3, -30.0, -23.0, -15.0, -0.35, 0.0, 1.0, 1e3}) {
        (void)EkvInterpolationCharge(v);
        (void)EkvInterpolationSimple(v);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::StartTextCompiles("* master\n");
    static const bool installed = (InstallDeviceLoads(), true);
    (void)installed;
    if (size > 4096) return 0;
    fuzz::RunCompiledDeck(fuzz::AsText(data, size), 2, [](CCTDoc*, CompiledCircuit* compiled, SimulatorState& state) {
        fz_Evaluate(*compiled);
        if (!fuzz::IterateOperatingPoint(state)) return;
        fuzz::LoadInEveryMode(state);
    });
    return 0;
}
