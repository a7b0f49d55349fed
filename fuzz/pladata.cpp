// Inline PLA data (the DATA attribute): the whole input is the attribute's
// text, on arrays of every size up to 64 fuses. Data that reads fills the
// array exactly with 0s and 1s; refused data names its fault.
#include <cstdint>
#include <string>

#include "digital/pla.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 2048) return 0;
    const std::string text = fuzz::AsText(data, size);
    const int fuses = static_cast<int>(size % 65);
    digital::PlaFuseMap map;
    digital::PlaError error;
    if (digital::ParseInlinePlaData(text, fuses, map, error) != 0) {
        if (error.id != 13234 && error.id != 13235) __builtin_trap();
        return 0;
    }
    if (static_cast<int>(map.fuses.size()) != fuses || map.fromFile) __builtin_trap();
    for (uint8_t f : map.fuses)
        if (f > 1) __builtin_trap();
    return 0;
}
