// Stimulus files (FSTIM): the whole input is the file's text, its pins bound
// to the signals A, B and C. A file that reads has one format digit per
// value group, a pin map inside its bits and values as wide as its bits; a
// refused file names a line inside the text. Playback ends (never hangs).
#include <cstdint>
#include <string>
#include <vector>

#include "digital/stimulus.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    const std::string text = fuzz::AsText(data, size);
    digital::StimulusRecord record;
    digital::StimulusError error;
    if (digital::ParseStimulusFile(text, "fuzz.stm", {"A", "B", "C"}, record, error) != 0) {
        if (error.id == 0 || error.line < 1) __builtin_trap();
        return 0;
    }
    if (digital::StimulusFormatWidth(record.format) != record.width || record.pinMap.size() != 3) __builtin_trap();
    for (int bit : record.pinMap)
        if (bit < 0 || bit >= record.width) __builtin_trap();
    for (const digital::StimulusCommand& c : record.commands)
        if (static_cast<int>(c.value.size()) != record.width) __builtin_trap();
    digital::StimulusPlayback run;
    run.tickSeconds = 1e-9;
    run.tmax = 1e-7;
    std::vector<digital::StimulusEvent> events;
    if (digital::PlayStimulusRecord(record, run, events, error) != 0 && error.id == 0) __builtin_trap();
    for (const digital::StimulusEvent& e : events)
        if (e.pin < 0 || e.pin >= 3) __builtin_trap();
    return 0;
}
