// Digital primitive lines (U, N and O) of a SPICE text, compiled with a fixed
// analog frame and models, and, when they compile, run for 1 us through the
// transient loop with the digital simulation: the lines' parameters, node
// words and options are read, the nodes split into analog and digital, the
// digital tables built and the event kernel driven. Every node a digital
// part's pin holds lies inside its class's numbering, and a run ends with a
// result code, never a hang.
#include <cstdint>
#include <string>

#include "compiler/compiled.h"
#include "devices/loads.h"
#include "digital/circuit.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "document/nodes.h"
#include "engine/transient.h"
#include "fuzz/bounded_host.h"
#include "fuzz/deck_run.h"
#include "fuzz/fuzz_support.h"

namespace {

class BoundedHost : public fuzz::BoundedRunHost<TransientHost> {
public:
    int AcceptTimePoint(SimulatorState& state, TransientRun& run) override {
        if (state.Time < last || state.Time > run.Tmax * (1 + 1e-9)) __builtin_trap();
        last = state.Time;
        return ++points > 20000 ? int{kResultStopped} : int{kOk};
    }
    void RunRestarting(SimulatorState&, TransientRun& run) override { last = run.Tmin; }
    void ReportRunError(int, double) override {}
    bool Confirm(int, double) override { return false; }
    long points = 0;
    double last = 0.0;
};

const char kFrame[] =
    "digital lines\n"
    "V1 IN 0 PULSE(0 5 10N 1N 1N 40N 100N)\n"
    "VDD VDD 0 DC 5\n"
    "R1 OUT 0 1K\n"
    ".MODEL DO DOUTPUT\n"
    ".MODEL DI DINPUT(S0NAME=0 S1NAME=1 S2NAME=X S2RLO=100 S2RHI=100 S3NAME=Z S3RLO=1MEG S3RHI=1MEG)\n"
    ".MODEL G UGATE(TPLHTY=2N TPHLTY=3N)\n"
    ".MODEL TRI UTGATE(TPLHTY=2N TPHLTY=3N)\n"
    ".MODEL EFF UEFF(TPCLKQLHTY=2N TPCLKQHLTY=2N)\n"
    ".MODEL GFF UGFF(TPGQLHTY=2N TPDQLHTY=2N)\n"
    ".MODEL DLY UDLY(DLYTY=4N)\n"
    ".MODEL IO UIO\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::StartTextCompiles("* master\n");
    InstallDeviceLoads();
    InstallDigitalSimulation();
    if (size > 2048) return 0;
    fuzz::SetQuestionAnswer(false);
    const std::string text = std::string(kFrame) + fuzz::AsText(data, size) + "\n.END\n";
    fuzz::RunCompiledDeck(text, 0, [](CCTDoc* document, CompiledCircuit* compiled, SimulatorState& state) {
        for (PoolItem* item = document->objects.first; item; item = item->next) {
            if (item->type == kPoolItemDead) continue;
            auto* part = static_cast<SchematicObject*>(item);
            if (!part->IsComponent() || !part->definition || !part->pinNodes) continue;
            for (int pin = 0; pin < part->pinCount; ++pin) {
                const int node = part->pinNodes[pin];
                const int limit = IsDigitalPin(part, pin) ? compiled->digitalNodeCount : compiled->analogNodeCount;
                if (compiled->hasDigitalParts && (node < 0 || node > limit)) __builtin_trap();
            }
        }
        TransientRun run;
        BoundedHost host;
        TransientLimits limits;
        limits.tmax = 1e-6;
        RunTransient(state, run, limits, host);
    });
    return 0;
}
