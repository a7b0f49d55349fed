// Component value-set files: any text builds a set whose values are the
// digit-multiplier products and additions, and a nearest-value search over it
// stays inside the set.
#include <cstdint>
#include <string>

#include "core/report_port.h"
#include "filter/valueset.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::StartCompiler();
    if (size > 8192) return 0;
    filter::ValueSet set;
    set.kindName = "Resistor";
    set.LoadText(fuzz::AsText(data, size));
    double result = 0;
    for (double value : {1e-3, 1.0, 4700.0, 1e12}) {
        set.FindNearestValue(value, &result);
        bool member = result == value;
        for (double v : set.values) member = member || v == result;
        if (!member) __builtin_trap();
    }
    return 0;
}
