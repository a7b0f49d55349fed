// .WARNING statements of a schematic: every input line is read as one, the
// conditions compile, a point is evaluated and the boxes are shown and cleared.
#include <cstdint>
#include <memory>
#include <string>

#include "compiler/compiled.h"
#include "compiler/defines.h"
#include "compiler/warnings.h"
#include "core/result.h"
#include "document/cirdoc.h"
#include "expr/runstate.h"
#include "expr/runvars.h"
#include "fuzz/fuzz_support.h"
#include "shell/document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::StartCompiler();
    if (size > 2048) return 0;
    const std::string text = fuzz::AsText(data, size);
    auto document = std::make_unique<CCirDoc>();
    CurrentRunContext().circuitDocument = document.get();
    // Both calls must succeed before a line is read; otherwise only the release steps at the end
    // run.
    if (GetCompiledCircuit(document.get()) && InitRootScopes(document.get()) == 0) {
        StatementSource source{kSourceTextLine, 1, 0, 0};
        size_t from = 0;
        // The bound is inclusive, so an empty text still gives one empty statement, and "a\n"
        // gives two: "a" from 0 to 1, then an empty one at 2.
        while (from <= text.size()) {
            size_t end = text.find('\n', from);
            if (end == std::string::npos) end = text.size();
            ParseWarningStatement(document.get(), text.substr(from, end - from).c_str(), source);
            from = end + 1;
        }
        // The run state outlives this call, so the kind is put back below, whether or not the
        // conditions compile, and the next input does not start with kind 0.
        const int previousKind = CurrentRunState().solver.AnalysisKind;
        CurrentRunState().solver.AnalysisKind = 0;
        if (CompileWarningExpressions(document.get(), 0) == 0) {
            ClearWarningMarks(document.get());
            CurrentRunState().vars.time = 1e-3;
            EvaluateWarnings(document.get());
            ReportWarnings(document.get(), 0);
            ClearWarningMarks(document.get());
        }
        CurrentRunState().solver.AnalysisKind = previousKind;
        CurrentRunState().vars.time = 0;
        PruneWarningStyles(document.get());
    }
    // The define table is released while its document still exists, and the context's pointer is
    // cleared before the reset so that it never points to a destroyed document.
    ReleaseDefineTable(document.get());
    CurrentRunContext().circuitDocument = nullptr;
    document.reset();
    ClearPendingMessage();
    return 0;
}
