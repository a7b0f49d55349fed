// The demo file: the input is read as a demo file, and when it reads, the
// script is played from its start and from each entry (the first few) with the
// queue drained as the player would, against a host whose answers come from
// the input. A refused file leaves nothing behind; a read file's entries stay
// within what was read; a played script keeps its call depth and queue within
// their bounds, and once it ends, its closing steps finish in a few steps.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/result.h"
#include "fuzz/fuzz_support.h"
#include "shell/demoscript.h"

namespace {

using namespace shell::demo;

// Answers taken from one byte of the input, so each combination is explored.
class df_Host : public DemoHost {
public:
    explicit df_Host(uint8_t bits) : bits_(bits) {}
    bool HasDialog() const override { return bits_ & 1; }
    bool AnalysisActive() const override { return bits_ & 2; }
    bool HasCircuitWindow() const override { return bits_ & 4; }
    bool NoteShown() const override { return bits_ & 8; }
    // Half the time the events are left in the queue, so that it fills up.
    bool Drains() const { return !(bits_ & 16); }

private:
    uint8_t bits_;
};

// Steps enough for the shipped demos; a script that loops is cut here.
constexpr int kStepLimit = 4000;
// The closing steps: two Esc, the note, a dialog, three F3s, the stop.
constexpr int kClosingStepLimit = 8;

void df_Play(const DemoFile& file, const std::string& path, int32_t key, df_Host& host) {
    DemoInterpreter player(file, path, host);
    if (!player.Start(key)) {
        if (!player.StopFlag() || key == -1) std::abort();
        return;
    }
    int closing = 0;
    for (int step = 0; step < kStepLimit && !player.StopFlag(); ++step) {
        const bool ending = player.EndFlag();
        player.Step();
        if (ending && ++closing > kClosingStepLimit) std::abort();
        if (player.CallDepth() > kDemoCallDepth || player.Cursor() < 0) std::abort();
        if (player.Queue().Size() >= kDemoQueueSize) std::abort();
        if (host.Drains())
            while (!player.Queue().Empty()) player.Queue().Pop();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::WriteScratchFile("demo.tw8", data, size);
    DemoFile file;
    const int code = ReadDemoFile(path, &file);
    ClearPendingMessage();
    if (code != 0) {
        if (!file.script.empty() || !file.keys.empty() || !file.offsets.empty()) std::abort();
        return 0;
    }
    if (file.keys.size() != file.offsets.size() || file.script.size() > size) std::abort();
    for (size_t i = 0; i < file.keys.size(); ++i) {
        const int32_t at = file.LookupEntry(file.keys[i]);
        if (at < -1 || (at >= 0 && static_cast<size_t>(at) >= file.script.size())) std::abort();
    }
    df_Host host(size > 0 ? data[size - 1] : 0);
    df_Play(file, path, -1, host);
    for (size_t i = 0; i < file.keys.size() && i < 8; ++i) df_Play(file, path, file.keys[i], host);
    ClearPendingMessage();
    return 0;
}
