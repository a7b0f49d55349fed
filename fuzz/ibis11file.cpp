// Version 1 IBIS files: the input is written to a scratch file and checked by
// the version 1 checker, with warnings on or off by the first byte. The log
// always ends with the verdict line naming the file, and agrees with the counts.
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "ibis/ibis11.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 16384) return 0;
    const std::string path = fuzz::WriteScratchFile("fuzz11.ibs", data + 1, size - 1);
    std::ostringstream log;
    const ibis::CheckCounts counts = ibis::IBIS11_Check(path, log, (data[0] & 1) != 0);
    const std::string out = log.str();
    if (counts.bugs < 0 || counts.errors < 0 || counts.warnings < 0) __builtin_trap();
    const std::string verdict = std::string("\nFile ") + (counts.Passed() ? "Passed: " : "Failed: ") + path + "\n";
    if (out.size() < verdict.size() || out.compare(out.size() - verdict.size(), verdict.size(), verdict) != 0)
        __builtin_trap();
    return 0;
}
