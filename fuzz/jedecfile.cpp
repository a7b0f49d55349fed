// JEDEC fuse-map files: the whole input is the file's text. A map that reads
// has every fuse 0 or 1 within the size its QF field declared; a refused map
// names its fault and a line inside the text. Its rows fit or are refused.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "digital/pla.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    const std::string text = fuzz::AsText(data, size);
    digital::PlaFuseMap map;
    digital::PlaError error;
    if (digital::ReadJedecText(text, map, error) != 0) {
        const long lines = 1 + std::count(text.begin(), text.end(), '\n');
        if (error.id == 0 || error.line < 1 || error.line > lines) __builtin_trap();
        return 0;
    }
    if (!map.fromFile || static_cast<long>(map.fuses.size()) > digital::kMaxPlaFuses) __builtin_trap();
    for (uint8_t f : map.fuses)
        if (f > 1) __builtin_trap();
    std::vector<digital::PlaRow> rows;
    digital::PlaLayout layout;
    layout.offset = static_cast<int>(size % 7);
    layout.inputScale = static_cast<int>(size % 3);
    if (digital::PlaRows(109, map, {1, 2, 3}, 2, layout, rows, error) == 0) {
        if (rows.size() != 2) __builtin_trap();
        for (const digital::PlaRow& row : rows)
            if (row.inputs.size() != row.inverted.size() || row.inputs.size() > 3) __builtin_trap();
    } else if (error.id != 13250) {
        __builtin_trap();
    }
    return 0;
}
