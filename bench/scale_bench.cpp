// Large circuits end to end: compile, the names of every top-level node (what
// an analysis asks for first) and the operating point, for a chain of N
// resistors driven by a source (10,000 to 1,000,000; the benchmarks named
// ResistorLadder), a ladder of 1,000,000 (ResistorRungs) and for N subcircuit
// definitions called in chains 50 deep (1,000 to 10,000). Near linear time
// shows as an elements/s counter that stays flat as N grows; memory as the
// process's peak resident size (arguments run smallest first, so each peak
// is the largest circuit's so far) and the bytes it grew per element.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "bench/bench_support.h"

#include <memory>
#include <string>

#include "compiler/compiled.h"
#include "compiler/defines.h"
#include "compiler/driver.h"
#include "compiler/options.h"
#include "compiler/support.h"
#include "core/report_port.h"
#include "document/ctdoc.h"
#include "document/nodelabels.h"
#include "document/spicedoc.h"
#include "engine/newton.h"
#include "engine/setup.h"

namespace {

// V1 drives node 1; R1..RN-1 in series, RN to ground.
std::string ResistorLadder(int resistors) {
    std::string deck = "resistor ladder\nV1 1 0 DC 1\n";
    deck.reserve(static_cast<size_t>(resistors) * 24);
    for (int i = 1; i < resistors; ++i)
        deck += "R" + std::to_string(i) + " " + std::to_string(i) + " " + std::to_string(i + 1) + " 1\n";
    deck += "R" + std::to_string(resistors) + " " + std::to_string(resistors) + " 0 1\n.OP\n.END\n";
    return deck;
}

// A ladder of N resistors: N/2 in series from node 1, each node past one
// held to ground through another, so half as many nodes as resistors.
std::string ResistorRungs(int resistors) {
    std::string deck = "resistor ladder\nV1 1 0 DC 1\n";
    deck.reserve(static_cast<size_t>(resistors) * 26);
    for (int k = 1; k <= resistors / 2; ++k) {
        const std::string from = std::to_string(k), to = std::to_string(k + 1);
        deck += "RS" + from + " " + from + " " + to + " 1\nRP" + from + " " + to + " 0 2\n";
    }
    return deck + ".OP\n.END\n";
}

// N distinct definitions S1..SN, each holding a resistor and calling the
// next, in chains of 50 (the circuit calls the head of each chain; the tail
// holds a second resistor): every definition is looked up once, from deeper
// and deeper in the deck, and no chain nears the nesting limit.
std::string NestedSubcircuits(int count) {
    constexpr int kChain = 50;
    std::string deck = "nested\nV1 IN 0 DC 1\n";
    for (int d = 1; d <= count; d += kChain) deck += "X" + std::to_string(d) + " IN 0 S" + std::to_string(d) + "\n";
    for (int d = 1; d <= count; ++d) {
        deck += ".SUBCKT S" + std::to_string(d) + " A B\nR1 A M 1\n";
        deck += d % kChain != 0 && d < count ? "X1 M B S" + std::to_string(d + 1) + "\n" : "R2 M B 1\n";
        deck += ".ENDS\n";
    }
    return deck + ".OP\n.END\n";
}

// The program tunes the allocator at its start (app/engine.cpp): blocks
// under 32 MB come from the heap, which keeps up to 32 MB free at its top and
// grows 128 MB at a time; the bench does the same, or its peaks would not be
// the program's.
#if defined(__GLIBC__)
const bool kAllocatorTuned = [] {
    return mallopt(M_MMAP_THRESHOLD, 32 << 20) == 1 && mallopt(M_TRIM_THRESHOLD, 32 << 20) == 1 &&
           mallopt(M_TOP_PAD, 128 << 20) == 1;
}();
#endif

// The process's peak resident size so far, in bytes.
double PeakResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

void CompileAndSolve(benchmark::State& state, std::string deck) {
    benchsupport::StartCompiler();
    const double peakBefore = PeakResidentBytes();
    for (auto _ : state) {
        std::unique_ptr<CCTDoc> document = MakeSpiceTextDocument("", deck.c_str());
        // The program holds a deck once, in its document: a single run lets
        // the bench's own copy go, or the peak would count the text twice.
        if (state.max_iterations == 1) std::string().swap(deck);
        if (CompileCircuit(document.get(), 1)) {
            state.SkipWithError(("the deck did not compile: " + std::string(LastMessageText())).c_str());
            break;
        }
        CompiledCircuit* compiled = FindCompiledCircuit(document.get());
        benchmark::DoNotOptimize(GetNodeNames(document.get(), compiled->analogNodeCount, 1, 0, 0));
        for (PoolItem* item = compiled->devices[kListResistors].pool.first; item; item = item->next)
            static_cast<ResistorRecord*>(item)->temperatureFactor = 1.0;
        SimulatorState sim;
        AttachCircuit(sim, compiled, *GetCircuitOptions(document.get()));
        if (BuildAnalysisMatrix(sim, nullptr, true, sim.DcPair)) {
            state.SkipWithError("the matrix was not built");
            break;
        }
        sim.MatrixBuilt = 1;
        sim.AnalysisPhase = kPhaseDc;
        sim.LoadAnalysis = kLoadOperatingPoint;
        sim.OperatingPointActive = 1;
        sim.IterationMode = kModeInitJunction;
        if (NewtonIterate(sim, nullptr, sim.Options.itl1, sim.Options.gmin)) {
            state.SkipWithError("no operating point");
            break;
        }
        FreeAnalysisMatrices(sim);
        ClearCompileArrays(document.get(), 0x3ff);
        ReleaseDefineTable(document.get());
    }
    state.counters["elements/s"] =
        benchmark::Counter(static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
    const double peak = PeakResidentBytes();
    state.counters["peak_RSS_MB"] = peak / 1e6;
    state.counters["peak_growth_B/element"] = (peak - peakBefore) / static_cast<double>(state.range(0));
}

void BM_ResistorLadderCompileAndOperatingPoint(benchmark::State& state) {
    CompileAndSolve(state, ResistorLadder(static_cast<int>(state.range(0))));
}
void BM_ResistorRungsCompileAndOperatingPoint(benchmark::State& state) {
    CompileAndSolve(state, ResistorRungs(static_cast<int>(state.range(0))));
}
void BM_NestedSubcircuitsCompileAndOperatingPoint(benchmark::State& state) {
    CompileAndSolve(state, NestedSubcircuits(static_cast<int>(state.range(0))));
}

// The peak is the process's: the ladder of a million resistors, which peaks
// lower, runs before the chain of a million.
BENCHMARK(BM_ResistorLadderCompileAndOperatingPoint)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResistorRungsCompileAndOperatingPoint)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResistorLadderCompileAndOperatingPoint)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NestedSubcircuitsCompileAndOperatingPoint)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NestedSubcircuitsCompileAndOperatingPoint)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
