// The memory of the whole program on a large flat circuit: a chain of N
// resistors (V1 drives node 1, R1..RN-1 in series, RN to ground) with a short
// transient, run as an unwatched batch job by the batch program itself, once
// with no .PRINT and once with one. The program runs as a child process in a
// scratch folder, so the counter peak_RSS_MB is its own peak resident size
// and nothing of the bench's is counted. The target for a million resistors
// is 1 GB, which the rows of a million check. The program is the release
// build's tarnwick beside this bench (TW_BATCH_PROGRAM names another).
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace {

constexpr int64_t kTargetResistors = 1000000;
constexpr double kTargetBytes = 1e9;

std::string ChainDeck(int resistors, bool print) {
    std::string deck = "resistor chain\nV1 1 0 1\n";
    deck.reserve(static_cast<size_t>(resistors) * 24);
    for (int i = 1; i < resistors; ++i)
        deck += "R" + std::to_string(i) + " " + std::to_string(i) + " " + std::to_string(i + 1) + " 1\n";
    deck += "R" + std::to_string(resistors) + " " + std::to_string(resistors) + " 0 1\n.TRAN 1N 10N\n";
    if (print) deck += ".PRINT TRAN V(2) V(" + std::to_string(resistors) + ")\n";
    return deck + ".END\n";
}

struct ScratchFolder {
    std::string path = "/tmp/tw_chain_XXXXXX";
    bool made = mkdtemp(path.data()) != nullptr;
    ~ScratchFolder() {
        std::error_code ignored;
        if (made) std::filesystem::remove_all(path, ignored);
    }
};

// The program's copy in the scratch folder, beside the shipped library and a
// tarn.dat that names a screen (without one the batch program hands the run
// to the window program).
bool PrepareFolder(const ScratchFolder& folder, const std::string& program) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::copy_file(program, folder.path + "/tarnwick", error);
    if (error) return false;
    fs::copy(TW_SOURCE_DIR "/data/library", folder.path + "/library", fs::copy_options::recursive, error);
    if (error) return false;
    fs::create_directory(folder.path + "/data", error);
    std::ofstream(folder.path + "/tarn.dat", std::ios::binary) << "[Main]\r\nScreen=1280,1024\r\n";
    return true;
}

// Runs the batch in the folder; the child's exit status and peak size.
bool RunBatch(const std::string& folder, int* status, double* peakBytes) {
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        if (!freopen("/dev/null", "w", stdout)) _exit(126);
        execl("./tarnwick", "tarnwick", "@jobs.bat", static_cast<char*>(nullptr));
        _exit(127);
    }
    int waited = 0;
    rusage usage{};
    if (wait4(child, &waited, 0, &usage) != child) return false;
    *status = WIFEXITED(waited) ? WEXITSTATUS(waited) : 128 + WTERMSIG(waited);
    *peakBytes = static_cast<double>(usage.ru_maxrss) * 1024.0;
    return true;
}

void BM_ResistorChainTransientMemory(benchmark::State& state) {
    const char* named = std::getenv("TW_BATCH_PROGRAM");
    const std::string program = named && *named ? named : TW_BATCH_PROGRAM;
    ScratchFolder folder;
    if (!folder.made || !PrepareFolder(folder, program)) {
        state.SkipWithError(("cannot prepare a folder for " + program).c_str());
        return;
    }
    std::ofstream(folder.path + "/chain.ckt", std::ios::binary)
        << ChainDeck(static_cast<int>(state.range(0)), state.range(1) != 0);
    std::ofstream(folder.path + "/jobs.bat", std::ios::binary) << "chain.ckt /T\n";
    double peak = 0;
    for (auto _ : state) {
        int status = 0;
        if (!RunBatch(folder.path, &status, &peak) || status != 0) {
            state.SkipWithError(("the batch run failed, status " + std::to_string(status)).c_str());
            return;
        }
    }
    state.counters["peak_RSS_MB"] = peak / 1e6;
    state.counters["peak_B/resistor"] = peak / static_cast<double>(state.range(0));
    // A million resistors must run in 1 GB (a thousand bytes a resistor,
    // whatever the output asks for): a run past it fails the row, naming its peak.
    if (state.range(0) >= kTargetResistors && peak > kTargetBytes)
        state.SkipWithError(("peak " + std::to_string(static_cast<long>(peak / 1e6)) + " MB is above the " +
                             std::to_string(static_cast<long>(kTargetBytes / 1e6)) + " MB target")
                                .c_str());
}

BENCHMARK(BM_ResistorChainTransientMemory)
    ->Args({100000, 0})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
