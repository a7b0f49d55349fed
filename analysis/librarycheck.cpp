/*
 * Compares the parameters of library models with their limits and writes the breaches to a text
 * report. RunLibraryCheck builds a temporary circuit, has the library search list the files, and
 * passes each path to CheckModelLibraries, which takes the binary or the text route by what the
 * file is. Binary models are loaded as a whole; text statements are parsed one at a time into the
 * circuit's models, checked and cleared again. Both routes end in lc_CheckValues.
 */
#include "analysis/librarycheck.h"

#include <cstring>
#include <string>
#include <vector>

#include "analysis/logs.h"
#include "compiler/driver.h"
#include "compiler/session.h"
#include "compiler/spicereader.h"
#include "compiler/support.h"
#include "core/chars.h"
#include "core/memory.h"
#include "core/paths.h"
#include "core/report_port.h"
#include "core/result.h"
#include "core/textfile.h"
#include "document/ctdoc.h"
#include "models/binlib.h"
#include "models/lookup.h"
#include "models/modelstmt.h"
#include "models/paramlimits.h"
#include "shell/document.h"

namespace analysis {

namespace {

// The last dot counts only when it follows the last slash, so "/lib.lbr/parts" has no extension.
// The extension alone does not decide: IsModelLibraryFile must agree, or the file is read as text.
bool lc_IsBinaryLibrary(const char* path) {
    const char* dot = std::strrchr(path, '.');
    const char* slash = std::strrchr(path, '/');
    return dot && (!slash || dot > slash) && CompareNoCase(dot, ".LBR") == 0 && IsModelLibraryFile(path);
}

void lc_CheckValues(TextFile& report, const char* name, int type, const double* values) {
    models::ForEachLimitBreach(type, values, [&](int index, int kind) {
        models::WriteLimitReportLine(report, name, &values[index], index, type, kind);
    });
}

void lc_CheckBinaryLibrary(const char* path, TextFile& report) {
    ModelLibrary library;
    // A library that does not load is passed over after its "File:" line.
    if (LoadModelLibrary(library, path, false, false) != 0) {
        ClearPendingMessage();
        return;
    }
    for (LibraryModel* model = library.First(); model; model = ModelLibrary::Next(model)) {
        if (!model->Name[0]) {
            const ModelTypeInfo* info = GetModelTypeInfo(model->ModelType);
            report.Printf("\tMissing model name for %s\n", info && info->Keyword ? info->Keyword : "");
        }
        lc_CheckValues(report, model->Name, model->ModelType, model->Values);
    }
}

// Whether the statement begins with the dot keyword (any case), as a whole word.
bool lc_IsKeyword(const std::string& statement, const char* keyword) {
    const char* s = SkipCharClass(statement.c_str(), CC_SPACE);
    const size_t n = std::strlen(keyword);
    // s[n] is read only after n characters matched, so it is at most the terminator. The test on
    // it keeps ".MODELS" from passing as ".MODEL".
    return CompareNoCaseN(s, keyword, n) == 0 && (s[n] == 0 || HasCharClass(s[n], CC_SPACE | CC_SEPARATOR));
}

void lc_CheckTextModel(CircuitModels* models, const std::string& statement, int line, const char* path,
                       TextFile& report) {
    const StatementSource source{kSourceTextLine, 1, line, 0};
    // A zero result alone does not prove that a row was added, so the count is compared to tell
    // whether the last row belongs to this statement.
    const int before = models->ModelStatements.Count;
    if (ParseModelStatement(models, statement.c_str(), source, 0, path) == 0 &&
        models->ModelStatements.Count > before) {
        const int row = models->ModelStatements.Count - 1;
        const ModelStatement* st = models->ModelStatements.At(row);
        const int type = st ? models::LimitTypeOfStatement(*st) : -1;
        if (models::HasModelLimits(type)) {
            ModelRecord* record = ResolveAko(models, -1, row, false, false);
            if (record && record->Values)
                lc_CheckValues(report, record->QualifiedName ? record->QualifiedName : st->Name, record->ModelType,
                               record->Values);
        }
    }
    ClearPendingMessage();
    // Each statement stands alone: the next may use the same name.
    ClearModelPools(models);
    // `st` and `record` must not be used from here on: the rows they came from are gone.
    models->ModelStatements.Clear();
    models->Notes.Clear();
}

void lc_CheckTextLibrary(CCTDoc* document, const char* path, TextFile& report) {
    CircuitModels* models = GetCircuitModels(document);
    if (!models) return;
    TextFile stream;
    if (OpenLibraryTextAt(stream, 0, path, 0, 0, 0, nullptr) != 0) {
        ClearPendingMessage();
        report.Printf("\tError opening file %s\n", path);
        return;
    }
    SpiceCapitals capitals;
    // Counts open .SUBCKT blocks. For .SUBCKT, .MODEL A, .ENDS, .MODEL B the depth goes 1, 1, 0, 0
    // and only B is checked.
    int depth = 0;
    std::string statement;
    while (ReadSpiceLine(stream, statement, kSpiceLineDotOnly | kSpiceLineNoTrailingComments, &capitals) == 0) {
        if (statement.empty()) continue;
        if (lc_IsKeyword(statement, ".SUBCKT")) {
            ++depth;
        } else if (lc_IsKeyword(statement, ".ENDS")) {
            // A stray .ENDS must not take the depth below 0, or later top-level models would fail
            // the depth == 0 test.
            if (depth > 0) --depth;
        } else if (depth == 0 && lc_IsKeyword(statement, ".MODEL")) {
            lc_CheckTextModel(models, statement, stream.statementLine, path, report);
        }
    }
    stream.Close();
    ClearPendingMessage();
}

}  // namespace

void CheckModelLibraries(CCTDoc* checkDocument, const char* path, TextFile& report) {
    char located[kPathSize];
    CopyTextBounded(located, path ? path : "", sizeof located);
    // The search works in the buffer itself, so after a failure the given path is copied in again.
    if (FindFileOnPaths(located, kPathLibrary) != 0) CopyTextBounded(located, path ? path : "", sizeof located);
    ClearPendingMessage();
    report.Printf("File:%s\n", located);
    if (lc_IsBinaryLibrary(located))
        lc_CheckBinaryLibrary(located, report);
    else
        lc_CheckTextLibrary(checkDocument, located, report);
}

int RunLibraryCheck(const char* reportPath) {
    AnalysisMessageLogs& logs = AnalysisLogs();
    if (int rc = logs.OpenParameterCheckReport(reportPath)) {
        Reporter().Report(Message(rc).Args(reportPath));
        return rc;
    }
    TextFile& report = logs.ParameterCheckReport();
    // The check's own circuit, current only on this thread while it lives.
    RunContext context;
    RunContextScope current(context);
    {
        CCTDoc circuit(kDocCircuit);
        // When the definitions do not load, no file is listed and the result is still 0, since the
        // report itself was created.
        if (LoadCircuitDefinitions(&circuit) == 0) {
            std::vector<std::string> files;
            LibrarySearch search;
            search.mode = kCheckLibraryFiles;
            search.list = &files;
            // The paths are gathered first and checked afterwards, because the text check clears
            // the statements of this same circuit and must not do so during the search.
            if (CircuitModels* models = GetCircuitModels(&circuit)) FindInLibraries(models, search);
            for (const std::string& file : files) CheckModelLibraries(&circuit, file.c_str(), report);
        }
        ClearCompileArrays(&circuit, kClearAllCompileArrays);
    }
    ClearPendingMessage();
    return 0;
}

}  // namespace analysis
