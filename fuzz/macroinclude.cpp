// A file that a macro's .INCLUDE names, read into the instance scope: its
// defines, arrays and warnings at once, its other dot statements as records
// of the scope, and the .INCLUDE lines among them read in turn (the file may
// name itself: the nesting has a bound). Every record read stays in the scope
// and remembers its file.
#include <cstdint>
#include <memory>
#include <string>

#include "compiler/defines.h"
#include "compiler/macros.h"
#include "compiler/session.h"
#include "compiler/support.h"
#include "core/memory.h"
#include "core/result.h"
#include "document/cirdoc.h"
#include "fuzz/fuzz_support.h"
#include "shell/document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::StartCompiler();
    if (size > 4096) return 0;
    const std::string path = fuzz::WriteScratchFile("part.inc", data, size);
    const std::string macro = path.substr(0, path.rfind('/') + 1) + "amp.mac";

    auto document = std::make_unique<CCirDoc>();
    CurrentRunContext().circuitDocument = document.get();
    CompileSession* session = GetCompileSession(document.get());
    DefineTable* table = GetDefineTable(document.get());
    if (session && table && InitRootScopes(document.get()) == 0 && EnsureScopes(document.get(), 2) == 0) {
        GetScope(table, 2)->path = macro;
        GridTextObject* include = document->NewGridText();
        if (include && SetString(&include->text, ".INCLUDE \"part.inc\"")) {
            include->page = -1;
            include->scope = 2;
            // The macro's statement walk: records the reading adds come later in the list.
            int rc = 0;
            for (PoolItem* item = document->gridTexts.first; item && !rc; item = item->next) {
                auto* statement = static_cast<GridTextObject*>(item);
                if (item->type < 0 || !statement->text) continue;
                if (statement->scope != 2) __builtin_trap();
                if (statement != include && !session->includedLines.count(statement)) __builtin_trap();
                session->readingStatement = statement;
                rc = ReadIncludeStatements(document.get(), statement->text, 2);
                session->readingStatement = nullptr;
            }
        }
    }
    ReleaseDefineTable(document.get());
    CurrentRunContext().circuitDocument = nullptr;
    document.reset();
    ClearPendingMessage();
    return 0;
}
