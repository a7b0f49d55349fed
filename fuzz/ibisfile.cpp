// IBIS component, package and board description files: the first byte picks
// the kind (.ibs, .pkg, .ebd), the rest is the file's text, checked through
// the parse loop and the checks after it. The log always ends with its
// summary, and the counters agree with what it says.
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "ibis/checker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 16384) return 0;
    const int kind = 1 + data[0] % 3;
    static const char* const kNames[] = {"", "fuzz.ibs", "fuzz.pkg", "fuzz.ebd"};
    const std::string text = fuzz::AsText(data + 1, size - 1);
    std::ostringstream log;
    ibis::Checker checker(log);
    checker.SetAllocFailureAfter((data[0] & 0x80) ? static_cast<long>(size) : -1);
    const ibis::CheckCounts counts = checker.IBIS_CheckText(text, kNames[kind], kind);
    const std::string out = log.str();
    if (counts.bugs < 0 || counts.errors < 0 || counts.warnings < 0) __builtin_trap();
    const char* verdict = counts.Passed() ? "\nFile Passed\n" : "\nFile Failed\n";
    if (out.size() < 13 || out.compare(out.size() - 13, 13, verdict) != 0) __builtin_trap();
    if (!checker.Current()) __builtin_trap();
    checker.IBIS_FreeCurrent();
    return 0;
}
