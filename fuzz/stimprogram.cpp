// STIM programs: the first line is the FORMAT, the rest the COMMAND text,
// compiled with a TIMESTEP of 10 ns and, when they compile, played for 100 ns.
// A compiled program's values are as wide as its format and its links stay
// inside the command list; playback ends (never hangs) and its changes come
// in ascending ticks per pin, with levels a pin can take.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "digital/stimulus.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 2048) return 0;
    const std::string text = fuzz::AsText(data, size);
    const size_t newline = text.find('\n');
    const std::string format = text.substr(0, newline);
    const std::string program = newline == std::string::npos ? std::string() : text.substr(newline + 1);
    const int width = digital::StimulusFormatWidth(format);
    digital::StimulusRecord record;
    digital::StimulusError error;
    if (digital::ParseStimulusProgram(program, format, 10e-9, width, record, error) != 0) {
        if (error.id == 0) __builtin_trap();
        return 0;
    }
    const int count = static_cast<int>(record.commands.size());
    for (const digital::StimulusCommand& c : record.commands) {
        if (c.link < -1 || c.link >= count) __builtin_trap();
        const bool hasValue = !(c.flags & (digital::kStimRepeat | digital::kStimEndRepeat)) &&
                              !((c.flags & digital::kStimGoto) && !(c.flags & digital::kStimUntilAny));
        if (hasValue && static_cast<int>(c.value.size()) != record.width) __builtin_trap();
    }
    digital::StimulusPlayback run;
    run.tickSeconds = 1e-9;
    run.tmax = 1e-7;
    std::vector<digital::StimulusEvent> events;
    if (digital::PlayStimulusRecord(record, run, events, error) != 0 && error.id == 0) __builtin_trap();
    std::vector<int64_t> last(static_cast<size_t>(record.width), -1);
    for (const digital::StimulusEvent& e : events) {
        if (e.pin < 0 || e.pin >= record.width || !std::strchr("01RFXZ?", e.level) || e.level == 0) __builtin_trap();
        if (static_cast<int64_t>(e.tick) < last[static_cast<size_t>(e.pin)]) __builtin_trap();
        last[static_cast<size_t>(e.pin)] = e.tick;
    }
    return 0;
}
