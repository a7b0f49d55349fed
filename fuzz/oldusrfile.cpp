// Waveform files of the older layouts converted into USR text, the summary
// file of a Monte Carlo window read back, the file-reading calls taken out
// of a curve expression, and the failure reports of a numeric output made into
// case circuits (the input's first line is the circuit, the rest the output):
// every input ends in a result, never a hang or a fault.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "multirun/curveimport.h"
#include "multirun/mcfailures.h"
#include "multirun/ui/mchistogram.h"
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
    const size_t cut = text.find('\n');
    const std::string circuit = cut == std::string::npos ? text : text.substr(0, cut);
    const std::string output = cut == std::string::npos ? std::string() : text.substr(cut + 1);
    int taken = 0;
    const std::vector<MonteCarloFailureCase> cases = MakeMonteCarloFailureCases(
        "/tmp/ABCDEFGH.CIR", circuit + "\nR1 A 0 1K RA\n.MODEL RA RES(R=1)\n.END\n", output,
        [&taken](const std::string&) { return ++taken % 3 == 0; });
    for (const MonteCarloFailureCase& c : cases)
        if (c.path.empty()) __builtin_trap();
    return 0;
}
