// Timing of the number reader and writer and of line splitting over a large
// netlist-like text.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/numbers.h"
#include "core/stringarray.h"

namespace {

// Times reading numbers from text, writing them back in several styles, and splitting netlist
// lines. The reader and writer loops go over ten short values each, while the last benchmark
// splits 50,000 generated lines and parses one token from each. These ten values feed both the
// reader loop and the generated lines, so changing them alters both workloads.
const char* const kBenchValues[] = {"10K", "4K7", "2R2", "1MEG", "100n", "3.3", "1e-9", "22u", "0.5m", "1.5G"};

// About 50 000 lines of resistors, capacitors, sources and model cards.
const std::vector<std::string>& BenchNetlist() {
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> out;
        char line[200];
        for (int i = 0; i < 50000; ++i) {
            const char* value = kBenchValues[i % 10];
            switch (i % 4) {
            case 0:
                std::snprintf(line, sizeof line, "R%d N%03d N%03d %s TC=0.001,1u", i, i % 997, (i + 1) % 997, value);
                break;
            case 1: std::snprintf(line, sizeof line, "C%d N%03d 0 %s IC=1.5V", i, i % 997, value); break;
            case 2:
                std::snprintf(line, sizeof line, "V%d N%03d 0 PULSE(0 5 %s 1n 1n 10u 20u)", i, i % 997, value);
                break;
            default:
                std::snprintf(line, sizeof line, ".MODEL Q%d NPN (BF=%d IS=1e-14 VAF=%s)", i, 100 + i % 50, value);
                break;
            }
            out.emplace_back(line);
        }
        return out;
    }();
    return lines;
}

void BM_ParseNumber(benchmark::State& state) {
    double sum = 0;
    for (auto _ : state) {
        for (const char* text : kBenchValues) {
            int error = 0;
            sum += ParseNumber(text, &error);
        }
    }
    // The sum is handed over so that the compiler cannot drop the parsing as unused work.
    benchmark::DoNotOptimize(sum);
    // The 10 is the length of kBenchValues and must change with it, or the item rate is wrong.
    state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK(BM_ParseNumber);

void BM_FormatNumber(benchmark::State& state) {
    const double values[] = {4700, 1e6, 0.5, 2.2e-9, -3.3, 1.5e9, 0, 123456.789, 1e-16, 47e3};
    char buffer[50];
    for (auto _ : state) {
        for (double v : values) {
            FormatNumber(buffer, sizeof buffer, v, 3, 0, 0);
            benchmark::DoNotOptimize(buffer);
        }
    }
    state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK(BM_FormatNumber);

// The cells of a numeric output table: scientific, fixed and general styles.
void BM_FormatNumberStyles(benchmark::State& state) {
    const double values[] = {4700, 1e6, 0.5, 2.2e-9, -3.3, 1.5e9, 0, 123456.789, 1e-16, 47e3};
    const char styles[] = {'E', 'F', 'G'};
    char buffer[50];
    for (auto _ : state) {
        for (char style : styles)
            for (double v : values) {
                FormatNumber(buffer, sizeof buffer, v, 5, style, 0);
                benchmark::DoNotOptimize(buffer);
            }
    }
    // 3 styles times 10 values make 30 items per iteration.
    state.SetItemsProcessed(state.iterations() * 30);
}
BENCHMARK(BM_FormatNumberStyles);

void BM_SplitNetlistAndParseValues(benchmark::State& state) {
    const auto& lines = BenchNetlist();
    StringArray array;
    size_t bytes = 0;
    // Adds two bytes per line for a line end that the strings do not hold, so the byte rate is
    // that of a text with CR LF ends.
    for (const std::string& line : lines) bytes += line.size() + 2;
    for (auto _ : state) {
        double sum = 0;
        for (const std::string& line : lines) {
            if (SplitLineToArray(array, line.c_str(), false) != 0) state.SkipWithError("out of memory");
            int error = 0;
            // Counted from zero, word 3 of "R0 N000 N001 10K" is the value. Source and model lines
            // have no plain number in that place, so error is left unread and does not stop the
            // run.
            sum += ParseNumber(array.Token(3), &error);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_SplitNetlistAndParseValues)->Unit(benchmark::kMillisecond);

}  // namespace
