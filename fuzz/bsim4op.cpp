// BSIM4 model cards and operating points: a SPICE text (seeded with LEVEL=54
// decks) that compiles is set up at 27 degrees and iterated a little; every
// LEVEL 14 device's channel is then evaluated at bias points around and far
// from its operating point, with and without charges, and the circuit is
// loaded once in every iteration mode and phase. Every load must stamp exactly
// the entries its reserve made, and no contribution may miss them.
#include <cstdint>
#include <string>

#include "compiler/bsim4.h"
#include "compiler/bsim4_record.h"
#include "compiler/mosfet_record.h"
#include "devices/bsim4.h"
#include "devices/loads.h"
#include "engine/newton.h"
#include "expr/evaluate.h"
#include "fuzz/deck_run.h"

namespace {

void fz_Evaluate(CompiledCircuit& compiled) {
    for (PoolItem* item = compiled.devices[Bsim4DeviceKind().Facts().list].pool.first; item; item = item->next) {
        auto& r = *static_cast<MosfetRecord*>(item);
        const Bsim4Work* w = Bsim4WorkOf(r);
        if (!w) continue;
        for (double vgs : {-50.0, -1.0, 0.0, 0.4, 1.0, 3.3, 50.0})
            for (double vds : {-20.0, -0.5, 0.0, 1e-9, 0.7, 5.0})
                for (double vbs : {-30.0, -1.0, 0.0, 0.6})
                    for (bool charges : {false, true})
                        (void)EvaluateBsim4Channel(*w->size, Bsim4Value::Variable(vgs, 0), Bsim4Value::Variable(vds, 1),
                                                   Bsim4Value::Variable(vbs, 2), charges);
    }
}

// No contribution of a BSIM4 load may miss the entries it reserved.
void fz_CheckStamps(SimulatorState& state) {
    for (PoolItem* item = state.Circuit->devices[Bsim4DeviceKind().Facts().list].pool.first; item; item = item->next) {
        const auto& r = *static_cast<const MosfetRecord*>(item);
        if (r.bsim4 && r.bsim4->unreservedStamps != 0) __builtin_trap();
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
        fuzz::LoadInEveryMode(state, [&] { fz_CheckStamps(state); });
    });
    ResetFloatingPointState();
    return 0;
}
