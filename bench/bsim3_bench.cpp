// A 100-stage CMOS inverter chain driven by a pulse, transient over 20 ns:
// BSIM3 (LEVEL=49) cards of a 0.35 um-like process, the same cards with the
// non-quasi-static channel (NQSMOD=1), and the same chain with LEVEL 3 cards of
// similar drive: wall time, accepted and rejected points and Newton iterations
// of one run.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "compiler/compiled.h"
#include "compiler/defines.h"
#include "compiler/driver.h"
#include "compiler/options.h"
#include "devices/loads.h"
#include "devices/opamp.h"
#include "devices/temperature.h"
#include "document/ctdoc.h"
#include "document/spicedoc.h"
#include "engine/setup.h"
#include "engine/transient.h"

namespace {

// Times the transient of one generated deck under three sets of model cards. InverterChain puts
// the cards it is given into the deck; ChainTransient compiles that deck once, then repeats
// temperature set-up, attachment and run in the timed loop. The benchmark functions differ only in
// the cards they pass. Each set names its models NCH and PCH, which the transistor lines refer to,
// so a new set must keep those names.
const char* const kBsim3Cards =
    R"(.MODEL NCH NMOS (LEVEL=49 VERSION=3.3.0 TOX=7.6E-9 XJ=1.5E-7 NCH=1.7E17 VTH0=0.52 K1=0.60
+ K2=-0.03 K3=20 K3B=-2 W0=2.5E-6 NLX=1.7E-7 DVT0=2.2 DVT1=0.53 DVT2=-0.032 U0=420 UA=2.0E-9 UB=5.9E-19
+ UC=-4.6E-11 VSAT=1.1E5 A0=1.1 AGS=0.2 KETA=-0.047 RDSW=650 PRWG=0.1 PRWB=-0.1 WINT=2.5E-8 LINT=2.0E-8
+ VOFF=-0.09 NFACTOR=1.2 ETA0=0.08 ETAB=-0.07 DSUB=0.56 PCLM=1.3 PDIBLC1=0.39 PDIBLC2=0.0086 DROUT=0.56
+ CGDO=2.5E-10 CGSO=2.5E-10 CGBO=1E-12 CJ=9E-4 PB=0.8 MJ=0.36 CJSW=2.5E-10 PBSW=0.8 MJSW=0.2 CAPMOD=3 XPART=0.5)
.MODEL PCH PMOS (LEVEL=49 VERSION=3.3.0 TOX=7.6E-9 XJ=1.5E-7 NCH=1.7E17 VTH0=-0.58 K1=0.55
+ K2=-0.02 K3=20 K3B=-2 W0=2.5E-6 NLX=1.7E-7 DVT0=2.2 DVT1=0.53 DVT2=-0.032 U0=130 UA=1.8E-9 UB=5.0E-19
+ UC=-4.6E-11 VSAT=9E4 A0=1.0 AGS=0.2 KETA=-0.047 RDSW=1500 PRWG=0.1 PRWB=-0.1 WINT=2.5E-8 LINT=2.0E-8
+ VOFF=-0.1 NFACTOR=1.3 ETA0=0.08 ETAB=-0.07 DSUB=0.56 PCLM=1.5 PDIBLC1=0.39 PDIBLC2=0.0086 DROUT=0.56
+ CGDO=2.5E-10 CGSO=2.5E-10 CGBO=1E-12 CJ=1E-3 PB=0.8 MJ=0.4 CJSW=2.5E-10 PBSW=0.8 MJSW=0.2 CAPMOD=3 XPART=0.5)
)";

const char* const kLevel3Cards =
    R"(.MODEL NCH NMOS (LEVEL=3 VTO=0.55 KP=170U GAMMA=0.6 PHI=0.8 TOX=7.6N NSUB=1.7E17 UO=420
+ VMAX=1.1E5 THETA=0.2 KAPPA=0.2 ETA=0.02 XJ=0.15U LD=20N CGSO=0.25N CGDO=0.25N CGBO=1P CJ=0.9M MJ=0.36
+ CJSW=0.25N MJSW=0.2 PB=0.8)
.MODEL PCH PMOS (LEVEL=3 VTO=-0.6 KP=55U GAMMA=0.55 PHI=0.8 TOX=7.6N NSUB=1.7E17 UO=130
+ VMAX=0.9E5 THETA=0.2 KAPPA=0.2 ETA=0.02 XJ=0.15U LD=20N CGSO=0.25N CGDO=0.25N CGBO=1P CJ=1M MJ=0.4
+ CJSW=0.25N MJSW=0.2 PB=0.8)
)";

// Stage k drives node k + 1 from node k; node 1 is the pulse.
std::string InverterChain(int stages, const char* cards) {
    // With a 1 ns delay, 0.2 ns edges, 4 ns width and 10 ns period, the input rises at 1 and 11 ns
    // and falls at 5.2 and 15.2 ns, so four edges enter the chain within the 20 ns run.
    std::string deck = "chain\nVDD VDD 0 DC 3.3\nVIN 1 0 PULSE(0 3.3 1N 0.2N 0.2N 4N 10N)\n";
    deck += cards;
    for (int k = 1; k <= stages; ++k) {
        const std::string in = std::to_string(k), out = std::to_string(k + 1);
        // The nodes are drain, gate, source and bulk: stage 1 has its drains on node 2 and its
        // gates on node 1. The PMOS is twice as wide as the NMOS.
        deck += "MP" + in + " " + out + " " + in + " VDD VDD PCH W=4U L=0.35U AD=4P AS=4P PD=10U PS=10U\n";
        deck += "MN" + in + " " + out + " " + in + " 0 0 NCH W=2U L=0.35U AD=2P AS=2P PD=6U PS=6U\n";
        deck += "CL" + in + " " + out + " 0 5F\n";
    }
    return deck + ".END\n";
}

// Keeps no figures itself: the counters are read from the run and the simulator state afterwards.
class CountingHost : public QuietIterationHost<TransientHost> {
public:
    int AcceptTimePoint(SimulatorState&, TransientRun&) override { return 0; }
    void ReportRunError(int, double) override {}
    bool Confirm(int, double) override { return true; }
};

void ChainTransient(benchmark::State& state, const char* cards) {
    benchsupport::StartCompiler();
    // The function is entered for several benchmarks, and the static initialiser makes the device
    // registration happen once per process, before the first compile.
    static const bool devices = [] {
        RegisterDeviceMessages();
        InstallDeviceLoads();
        return true;
    }();
    (void)devices;
    std::unique_ptr<CCTDoc> document =
        MakeSpiceTextDocument("", InverterChain(static_cast<int>(state.range(0)), cards).c_str());
    if (CompileCircuit(document.get(), 1)) {
        state.SkipWithError("the deck did not compile");
        return;
    }
    CompiledCircuit* compiled = FindCompiledCircuit(document.get());
    TransientLimits limits;
    limits.tmax = 20e-9;
    double accepted = 0, rejected = 0, iterations = 0;
    for (auto _ : state) {
        // The set-up is inside the timed loop, so its cost is part of the reported time.
        TemperatureSetup setup = MakeTemperatureSetup(document.get());
        if (SetupModelsAtTemperature(setup, 27.0) || SetupInstancesAtTemperature(setup, 27.0)) {
            state.SkipWithError("the set-up failed");
            break;
        }
        SimulatorState sim;
        AttachCircuit(sim, compiled, *GetCircuitOptions(document.get()));
        TransientRun run;
        CountingHost host;
        if (RunTransient(sim, run, limits, host)) {
            state.SkipWithError("the run failed");
            break;
        }
        // Assigned, not added up: the counters show the last completed run, copied before its
        // state goes out of scope.
        accepted = run.AcceptedPoints;
        rejected = run.RejectedPoints;
        iterations = sim.TotalIterations;
        FreeAnalysisMatrices(sim);
    }
    state.counters["accepted"] = accepted;
    state.counters["rejected"] = rejected;
    state.counters["iterations"] = iterations;
    ReleaseDefineTable(document.get());
}

// The BSIM3 cards with the non-quasi-static channel: a charge node more per
// device, and no device bypassed.
std::string NqsCards() {
    std::string cards = kBsim3Cards;
    const std::string from = "XPART=0.5)";
    // Both cards end in this text, so two replacements are made. The new text has no parenthesis
    // right after 0.5, so it can't match again. If the end of a card is edited, this search text
    // must follow, or the card stays without NQSMOD and no error is raised.
    for (size_t at = cards.find(from); at != std::string::npos; at = cards.find(from, at + 1))
        cards.replace(at, from.size(), "XPART=0.5 NQSMOD=1)");
    return cards;
}

void BM_Bsim3InverterChainTransient(benchmark::State& state) { ChainTransient(state, kBsim3Cards); }
// The temporary string lives until the whole call has returned, so the pointer stays valid while
// the deck is built.
void BM_Bsim3NqsInverterChainTransient(benchmark::State& state) { ChainTransient(state, NqsCards().c_str()); }
void BM_Level3InverterChainTransient(benchmark::State& state) { ChainTransient(state, kLevel3Cards); }

BENCHMARK(BM_Bsim3InverterChainTransient)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bsim3NqsInverterChainTransient)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Level3InverterChainTransient)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
