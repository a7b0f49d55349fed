// Waveform files of the older layouts converted into USR text, the summary
// file of a Monte Carlo window read back, and the file-reading calls taken out
// of a curve expression: every input ends in a result, never a hang or a fault.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "multirun/curveimport.h"
#include "multirun/mchistogram.h"
#include "multirun/userconvert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = fuzz::AsText(data, size);
    std::string converted;
    if (ConvertOldUserText(text, 0, 1e-3, converted) == 0 && IsOldUserFileText(converted)) __builtin_trap();
    std::string label;
    std::vector<double> values;
    ParseMonteCarloSummaryFile(text, label, values);
    std::string expression = text.substr(0, 2000);
    std::vector<ImportCall> calls;
    std::string fault;
    TakeImportCalls(expression, calls, fault);
    return 0;
}
