// Formula texts as a schematic grid text or the Calculator hands them over:
// the first byte picks the buffer size (1 to 256, or the usual 500) and the
// number format, the rest is the formula. Whatever the text, the result stays
// inside the buffer and ends in a terminator.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/dialect.h"
#include "core/numbers.h"
#include "core/report_port.h"
#include "core/result.h"
#include "expr/evaluate.h"
#include "expr/formulatext.h"
#include "expr/messages.h"
#include "expr/runstate.h"
#include "expr/symbols.h"
#include "fuzz/fuzz_support.h"

namespace {

void ft_StartOnce() {
    static const bool started = [] {
        RegisterExprMessages();
        BuildSymbolIndexes();
        return true;
    }();
    (void)started;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    ft_StartOnce();
    static const char* const kFormats[] = {"3", "16e", "5F", "4G"};
    FormatSpec format;
    ParseFormatSpec(&format, kFormats[data[0] & 3]);
    const size_t bufferSize = (data[0] >> 2) == 63 ? 500 : size_t(data[0] >> 2) * 4 + 1;
    const std::string text = fuzz::AsText(data + 1, size - 1);

    ResetRunState();
    ClearPendingMessage();
    ClearLastMessage();
    ResetFloatingPointState();
    constexpr size_t kGuard = 64;
    std::vector<char> buffer(bufferSize + kGuard, '\x5a');
    expr::EvaluateFormulaText(nullptr, format, buffer.data(), bufferSize, text.c_str(), 0, kSpiceDialectPSpice);
    if (!std::memchr(buffer.data(), 0, bufferSize)) std::abort();
    for (size_t i = bufferSize; i < buffer.size(); ++i)
        if (buffer[i] != '\x5a') std::abort();
    ClearPendingMessage();
    ResetRunState();
    ResetFloatingPointState();
    return 0;
}
