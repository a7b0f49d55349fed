// The Tip of the Day file: an arbitrary file read for the tip whose stored
// index the input's first byte gives (negative ones too, as tarn.dat may hold
// any number). A tip is never longer than the file (a damaged one gets the
// "No tips" note in its place), and an index the reader moves is not negative.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "shell/tips.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    int32_t index = static_cast<int8_t>(data[0]);
    if (data[0] == 0x80) index = INT32_MIN;
    if (data[0] == 0x7f) index = INT32_MAX;
    const int32_t before = index;
    const std::string path = fuzz::WriteScratchFile("tip.tw8", data + 1, size - 1);
    const std::string text = shell::LoadTipText(path, index);
    const bool note = text.rfind("No tips\n", 0) == 0 || text.rfind("The tip file cannot be opened\n", 0) == 0;
    if (!note && text.size() > size) std::abort();
    if (index != before && index < 0) std::abort();
    return 0;
}
