/*
 * Turns parameter and function statements found in model libraries into entries of a document's
 * define table. LoadLibraryDefines runs a library search in parameter mode and returns its error
 * code. CompilerLibraryStatementReader hands out one shared reader without state of its own: given
 * a stream standing at a statement, it joins the continuation lines and passes the text to the
 * define parser. A missing document, define table or model store counts as nothing to do and gives
 * 0.
 */
#include <cstdint>
#include <cstring>
#include <string>

#include "compiler/defines.h"
#include "compiler/support.h"
#include "core/memory.h"
#include "core/textfile.h"
#include "document/ctdoc.h"
#include "models/lookup.h"
#include "models/modelstmt.h"

namespace {

// Reads the statement at the stream's position: its first line and the "+"
// continuation lines after it, joined by blanks. False when nothing was read.
bool ld_ReadStatement(TextFile& stream, std::string* statement) {
    char* line = nullptr;
    size_t capacity = 0;
    size_t length = 0;
    bool any = false;
    while (stream.ReadGrowingLine(&line, &capacity, &length) == 0) {
        const char* text = line ? line : "";
        while (*text == ' ' || *text == '\t') ++text;
        // A line without a plus ends the statement. It has been read by then, so the stream stands
        // after it.
        if (any && *text != '+') break;
        if (any) {
            *statement += ' ';
            ++text;
        }
        *statement += text;
        any = true;
    }
    // The line buffer is reused and grown across the reads, so it is freed once, after the loop.
    MemFree(line);
    return any;
}

class CompilerLibraryStatements final : public LibraryStatementReader {
public:
    int ReadLibraryStatement(CircuitModels* models, TextFile& stream, const char* path, int line, int page) override {
        CCTDoc* document = models ? models->Document : nullptr;
        DefineTable* table = GetDefineTable(document);
        if (!table) return 0;
        std::string statement;
        if (!ld_ReadStatement(stream, &statement)) return 0;
        // Library statements belong to the global scope, where every scope sees them.
        StatementSource source{kSourceTextLine, 0, static_cast<intptr_t>(line), page, path};
        for (int keyword : {kDotParam, kDotFunc}) {
            if (!MatchDotKeyword(statement.c_str(), keyword)) continue;
            return ParseDefineStatement(table, statement.c_str(), source, keyword);
        }
        return 0;
    }
};

CompilerLibraryStatements ld_reader;

}  // namespace

LibraryStatementReader& CompilerLibraryStatementReader() { return ld_reader; }

int LoadLibraryDefines(DefineTable* table, int scope) {
    (void)scope;
    CCTDoc* document = table ? table->owner : nullptr;
    CircuitModels* models = document ? static_cast<CircuitModels*>(document->modelStatements) : nullptr;
    if (!models) return 0;
    LibrarySearch search;
    search.mode = kReadParameters;
    FindInLibraries(models, search);
    return search.error;
}
