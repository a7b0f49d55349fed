// Timing of a whole IBIS check (reading, records, table checks and the
// plausibility checks) on a generated file of 200 models, each with four
// 100-point V-I tables and two 100-point waveforms: about 5 MB.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "ibis/checker.h"

namespace {

// Builds a large IBIS text in memory and times a full check of it. The text is generated on the
// first call and kept for the life of the process, so its cost stays outside the timed loop. Each
// iteration makes its own log and checker, so neither messages nor checker members carry over from
// one pass to the next.
const std::string& BigIbisFile() {
    static const std::string text = [] {
        std::string t = "[IBIS Ver] 3.2\n[File Name] big.ibs\n[File Rev] 1\n[Component] BIG\n[Manufacturer] M\n"
                        "[Package]\nR_pkg 0.2 0.1 0.3\nL_pkg 5n 4n 6n\nC_pkg 1p 0.8p 1.2p\n"
                        "[Pin] signal_name model_name R_pin L_pin C_pin\n";
        char line[128];
        for (int m = 0; m < 200; ++m) {
            // Pin m + 1 names model drv m, and the loop below defines a model for each of these
            // names; the two loop bounds must stay equal.
            std::snprintf(line, sizeof line, "%d S%d drv%d 0.1 2n 0.5p\n", m + 1, m, m);
            t += line;
        }
        for (int m = 0; m < 200; ++m) {
            std::snprintf(line, sizeof line, "[Model] drv%d\nModel_type 3-state\nC_comp 3p 2.5p 3.5p\n", m);
            t += line;
            t += "[Voltage Range] 3.3 3.0 3.6\n[Ramp]\ndV/dt_r 1.32/0.5n 1.2/0.6n 1.44/0.4n\n"
                 "dV/dt_f 1.32/0.5n 1.2/0.6n 1.44/0.4n\nR_load = 50\n";
            for (const char* table : {"[Pulldown]", "[Pullup]", "[GND Clamp]", "[POWER Clamp]"}) {
                t += table;
                t += '\n';
                // True for [Pullup] alone: [Pulldown] has a d at index 5, and [POWER Clamp] has a
                // capital O at index 2.
                const bool up = table[1] == 'P' && table[2] == 'u' && table[4] == 'l' && table[5] == 'u';
                for (int i = 0; i < 100; ++i) {
                    // Sweeps -3.3 V to 6.6 V in steps of 0.1 V, from minus the supply to twice the
                    // supply.
                    const double v = -3.3 + 9.9 * i / 99.0;
                    // A 25 ohm line, negated for the pull-up: at 6.6 V the current is 0.264 A, or
                    // -0.264 A there.
                    const double current = (up ? -v : v) / 25.0;
                    std::snprintf(line, sizeof line, "%9.5f %12.6e %12.6e %12.6e\n", v, current, current, current);
                    t += line;
                }
            }
            for (int w = 0; w < 2; ++w) {
                t += w == 0 ? "[Rising Waveform]\n" : "[Falling Waveform]\n";
                t += "R_fixture = 50\nV_fixture = 0\n";
                for (int i = 0; i < 100; ++i) {
                    const double f = w == 0 ? i / 99.0 : 1.0 - i / 99.0;
                    // The end levels agree with the tables: 25 ohms into the 50 ohm fixture gives
                    // 3.3 * 50 / 75 = 2.2 V, and supplies of 3.0 and 3.6 V give 2.0 and 2.4 V.
                    std::snprintf(line, sizeof line, "%6.3fns %8.5f %8.5f %8.5f\n", 0.01 * i, 2.2 * f, 2.0 * f, 2.4 * f);
                    t += line;
                }
            }
        }
        return t + "[End]\n";
    }();
    return text;
}

void BM_IbisCheckOfAFiveMegabyteFile(benchmark::State& state) {
    const std::string& text = BigIbisFile();
    for (auto _ : state) {
        std::ostringstream log;
        ibis::Checker checker(log);
        const ibis::CheckCounts counts = checker.IBIS_CheckText(text, "big.ibs", ibis::kIbsFile);
        benchmark::DoNotOptimize(counts);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_IbisCheckOfAFiveMegabyteFile)->Unit(benchmark::kMillisecond);

}  // namespace
