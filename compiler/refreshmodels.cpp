#include "compiler/refreshmodels.h"

#include <cstring>
#include <utility>
#include <vector>

#include "compiler/defines.h"
#include "compiler/driver.h"
#include "compiler/session.h"
#include "compiler/subckt.h"
#include "compiler/support.h"
#include "core/chars.h"
#include "core/memory.h"
#include "core/result.h"
#include "core/textfile.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "document/pages.h"
#include "document/partmodels.h"
#include "document/parts.h"
#include "models/lookup.h"
#include "models/modelstmt.h"
#include "shell/document.h"

namespace compiler {

namespace {

// Whether the line (without its break) is an .END statement.
bool rm_IsEndLine(const char* begin, const char* end) {
    while (begin < end && HasCharClass(*begin, CC_SPACE)) ++begin;
    if (end - begin < 4 || CompareNoCaseN(begin, ".END", 4) != 0) return false;
    if (end - begin == 4) return true;
    const char next = begin[4];
    return next == ' ' || next == '\t' || next == '\r' || next == ';';
}

}  // namespace

int FindEndLine(const std::string& text, bool spiceText) {
    int lines = 0;
    int endLine = -1;
    size_t start = 0;
    while (start < text.size()) {
        size_t stop = text.find('\n', start);
        const size_t lineEnd = stop == std::string::npos ? text.size() : stop;
        if (spiceText && rm_IsEndLine(text.data() + start, text.data() + lineEnd)) endLine = lines;
        ++lines;
        if (stop == std::string::npos) break;
        start = stop + 1;
    }
    return endLine >= 0 ? endLine : lines;
}

void ShiftStatementLines(CircuitModels* models, const char* circuitFile, int page, int line, int count) {
    if (!models || count == 0) return;
    ModelStatementList& list = models->ModelStatements;
    for (int row = 0; row < list.Count; ++row) {
        ModelStatement& st = list.Entries[row];
        if (st.SourceKind != kSourceTextLine || st.SourceAux != page || st.Scope == 0) continue;
        const bool own = !st.SourceFile || !st.SourceFile[0] ||
                         (circuitFile && circuitFile[0] && std::strcmp(st.SourceFile, circuitFile) == 0);
        if (own && st.SourceRef >= line) st.SourceRef += count;
    }
}

}  // namespace compiler

// ---- model copies ------------------------------------------------------------------------------

namespace compiler {

namespace {

constexpr const char kFromFile[] = "*** From file ";
constexpr const char kFromSubcircuitFile[] = "***  From file ";

size_t rm_NextLine(const std::string& text, size_t at) {
    const size_t stop = text.find('\n', at);
    return stop == std::string::npos ? text.size() : stop + 1;
}

// The position of the start of line `line` (the end of the text past the last line).
size_t rm_LineStart(const std::string& text, int line) {
    size_t at = 0;
    for (int i = 0; i < line && at < text.size(); ++i) at = rm_NextLine(text, at);
    return at;
}

int rm_LineOf(const std::string& text, size_t position) {
    int line = 0;
    for (size_t i = 0; i < position && i < text.size(); ++i) line += text[i] == '\n';
    return line;
}

int rm_CountLines(const std::string& block) {
    int lines = 0;
    for (char c : block) lines += c == '\n';
    return lines;
}

// The start of the line before the one at `at` (npos when `at` is the first).
size_t rm_PreviousLine(const std::string& text, size_t at) {
    if (at == 0) return std::string::npos;
    size_t start = at - 1;  // the break ending the previous line
    while (start > 0 && text[start - 1] != '\n') --start;
    return start;
}

bool rm_IsCopy(const std::string& text, size_t at) {
    // "*** From file" right above, or above the memo line under it.
    for (int back = 0; back < 2; ++back) {
        at = rm_PreviousLine(text, at);
        if (at == std::string::npos) return false;
        if (text.compare(at, std::strlen(kFromFile), kFromFile) == 0) return true;
        if (text.compare(at, 4, "*** ") != 0) return false;
    }
    return false;
}

// The text on one line: blanks and line breaks collapsed to single blanks,
// the "+" that continues a statement on its next line left out.
std::string rm_Collapsed(const char* text) {
    std::string out;
    bool lineStart = false;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == '\r' || *p == '\n') lineStart = true;
        const bool blank = HasCharClass(*p, CC_SPACE);
        if (lineStart && !blank) {
            lineStart = false;
            if (*p == '+') continue;
        }
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out.push_back(blank ? ' ' : *p);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// The library's version of a circuit statement, looked up by its type and name
// in `libraries` (a model state holding only the circuit's library list).
const ModelStatement* rm_LibraryVersion(CircuitModels* libraries, const ModelStatement& st) {
    LibrarySearch search;
    search.type = st.Type;
    search.name = st.Name;
    search.mode = kFindModel;
    const long found = FindInLibraries(libraries, search);
    ClearPendingMessage();
    return libraries->ModelStatements.At(static_cast<int>(found));
}

// The grid text the compile read the statement from, when it is still one of
// the document's, stands on a drawing page and still holds a .MODEL of that
// name. The lines of a schematic's text pages reach the compile as grid texts
// of no page: their copies are found on the page itself.
GridTextObject* rm_GridTextAt(CCTDoc* document, intptr_t ref, const char* name) {
    for (PoolItem* item = document->gridTexts.first; item; item = item->next) {
        auto* held = static_cast<GridTextObject*>(item);
        if (reinterpret_cast<intptr_t>(held) != ref) continue;
        if (item->type < 0 || held->page < 0 || !held->text) return nullptr;
        const std::string text = held->text;
        size_t at = 0;
        while (at < text.size() && HasCharClass(text[at], CC_SPACE)) ++at;
        return LineStartsStatement(text, at, ".MODEL", name) ? held : nullptr;
    }
    return nullptr;
}

// A grid text keeps its own line breaks: no carriage returns and no "+" that
// continues a statement after a break.
std::string rm_GridTextForm(const std::string& statement) {
    std::string out;
    for (size_t i = 0; i < statement.size(); ++i) {
        if (statement[i] == '\r') continue;
        out.push_back(statement[i]);
        if (statement[i] == '\n' && i + 1 < statement.size() && statement[i + 1] == '+') ++i;
    }
    return out;
}

// The text of a subcircuit definition from its .SUBCKT line through the .ENDS
// that closes it (definitions nested in it included), lines ended by CR LF;
// empty when the place the compile recorded holds no complete definition.
std::string rm_DefinitionText(const CircuitScope& scope) {
    if (scope.path.empty() || scope.startPosition < 0) return "";
    TextFile stream;
    int kind = 0;
    if (OpenLibraryTextAt(stream, 0, scope.path.c_str(), scope.startPosition, scope.line, scope.page, &kind) != 0)
        return "";
    std::vector<char> line(16384);
    std::string out;
    int depth = 0;
    bool closed = false;
    while (!closed && stream.ReadRawLine(line.data(), line.size()) == 0) {
        const char* text = line.data();
        while (*text == ' ' || *text == '\t') ++text;
        if (IsSubcktLine(text))
            ++depth;
        else if (depth == 0)
            break;  // the recorded place is not the definition's first line
        else if (IsEndsLine(text))
            closed = --depth == 0;
        out += line.data();
        out += "\r\n";
    }
    stream.Close();
    return closed ? out : "";
}

}  // namespace

std::string FormatModelStatement(const ModelStatement& statement) {
    const ModelTypeInfo* info = GetModelTypeInfo(statement.Type);
    std::string head = ".MODEL ";
    head += statement.Name ? statement.Name : "";
    head += ' ';
    if (statement.AkoName && statement.AkoName[0]) {
        head += "AKO:";
        head += statement.AkoName;
        head += ' ';
    }
    head += statement.IsSW ? "SW" : info && info->Keyword ? info->Keyword : "";
    const std::string params = rm_Collapsed(statement.ParamText);
    if (params.empty()) return head;
    std::string out = head + " (";
    size_t lineStart = 0;
    size_t at = 0;
    bool first = true;
    while (at < params.size()) {
        size_t stop = params.find(' ', at);
        if (stop == std::string::npos) stop = params.size();
        const std::string word = params.substr(at, stop - at);
        at = stop + 1;
        if (!first && out.size() - lineStart + 1 + word.size() > 80) {
            out += "\r\n+ ";
            lineStart = out.size() - 2;
        } else if (!first) {
            out += ' ';
        }
        out += word;
        first = false;
    }
    out += ')';
    return out;
}

int RefreshModelCopies(CCTDoc* document, bool update, RefreshCounts* counts, bool subcircuits,
                       bool modelStatements) {
    RefreshCounts local;
    if (!counts) counts = &local;
    *counts = RefreshCounts{};
    if (!document) return 0;
    if (int rc = CompileCircuitForTranslation(document, nullptr,
                                               subcircuits ? kTranslateModels | kTranslateExpand : kTranslateModels)) {
        ClearCompileArrays(document, kClearAllCompileArrays);
        return rc;
    }
    CircuitModels* models = GetCircuitModels(document);
    const std::string circuitFile = document->PathName() ? document->PathName() : "";
    const bool spiceText = document->kind == kDocText;
    int page = document->GetModelsPageIndex();
    char* held = page >= 0 ? CopyTextPageText(document, page) : nullptr;
    std::string text = held ? held : "";
    FreeString(&held);
    const std::string before = text;

    // Copies already in the circuit take the library's text. The libraries are
    // searched by a model state of their own with the circuit's library list:
    // the circuit's copy would otherwise stand in the way of the library
    // version of its name, and no name of the circuit is ever changed for it.
    CircuitModels* libraries = update && modelStatements && models ? CreateCircuitModels(document) : nullptr;
    if (libraries)
        for (int entry = 0; entry < models->LibraryLists[0].Count; ++entry)
            AddLibraryFile(libraries, models->LibraryLists[0].Entries[entry].Path, 0, nullptr, false);
    // A statement placed on a schematic as grid text belongs to the circuit's
    // file: Update gives it the library's text when the library has its name.
    // The texts are changed only after the undo state below is saved.
    std::vector<std::pair<GridTextObject*, std::string>> gridTexts;
    const int statementCount = libraries ? models->ModelStatements.Count : 0;
    for (int row = 0; update && !spiceText && row < statementCount; ++row) {
        const ModelStatement& st = models->ModelStatements.Entries[row];
        if (st.SourceKind != kSourceObject || st.Scope != 1 || !st.Name) continue;
        GridTextObject* held = rm_GridTextAt(document, st.SourceRef, st.Name);
        if (!held) continue;
        const ModelStatement* fresh = rm_LibraryVersion(libraries, st);
        if (!fresh) continue;
        const std::string replacement = rm_GridTextForm(FormatModelStatement(*fresh));
        if (rm_Collapsed(held->text) == rm_Collapsed(replacement.c_str())) continue;
        gridTexts.emplace_back(held, replacement);
        ++counts->updated;
    }
    // The copy is looked for on the models page by its name: a schematic's
    // text-page statements do not record which page they stand on.
    for (int row = 0; update && page >= 0 && row < statementCount; ++row) {
        const ModelStatement& st = models->ModelStatements.Entries[row];
        if (st.SourceKind != kSourceTextLine || st.Scope != 1 || st.FromInclude ||
            (st.SourceFile && st.SourceFile[0] && circuitFile != st.SourceFile) || !st.Name)
            continue;
        size_t length = 0;
        const size_t at = FindStatementText(text, ".MODEL", st.Name, false, &length);
        if (at == std::string::npos || !rm_IsCopy(text, at)) continue;
        const ModelStatement* fresh = rm_LibraryVersion(libraries, st);
        if (!fresh) continue;
        const std::string replacement = FormatModelStatement(*fresh) + "\r\n";
        const std::string old = text.substr(at, length);
        if (rm_Collapsed(old.c_str()) == rm_Collapsed(replacement.c_str())) continue;
        text.replace(at, length, replacement);
        ShiftStatementLines(models, circuitFile.c_str(), page, rm_LineOf(text, at) + rm_CountLines(old),
                            rm_CountLines(replacement) - rm_CountLines(old));
        ++counts->updated;
    }
    if (libraries) DestroyCircuitModels(libraries);

    // Library models the parts brought in, each once.
    std::string block;
    for (int row = 0; modelStatements && models && row < models->ModelStatements.Count; ++row) {
        const ModelStatement& st = models->ModelStatements.Entries[row];
        if (st.Scope != 1 || st.FromInclude || !st.SourceFile || !st.SourceFile[0] || circuitFile == st.SourceFile)
            continue;
        if (st.SourceKind != kSourceTextLine && st.SourceKind != kSourceBinaryLibrary) continue;
        bool seen = false;
        for (int earlier = 0; earlier < row && !seen; ++earlier) {
            const ModelStatement& e = models->ModelStatements.Entries[earlier];
            seen = e.Type == st.Type && e.Name && st.Name && std::strcmp(e.Name, st.Name) == 0 && e.Scope == 1;
        }
        if (seen) continue;
        block += kFromFile;
        block += st.SourceFile;
        block += "\r\n";
        if (st.Memo && st.Memo[0]) block += std::string("*** ") + st.Memo + "\r\n";
        block += FormatModelStatement(st) + "\r\n";
        ++counts->added;
    }
    // Each subcircuit a part of the main circuit calls from a file of its own,
    // once per name, after "***  From file <file>".
    DefineTable* table = subcircuits ? GetDefineTable(document) : nullptr;
    std::vector<std::string> copied;
    for (int s = 2; table && s <= table->highestScope && s < static_cast<int>(table->scopes.size()); ++s) {
        const CircuitScope& scope = table->scopes[static_cast<size_t>(s)];
        const SchematicObject* part = scope.instancePart;
        if (scope.parent != 1 || !part || !part->definition || part->definition->type != kTypeSubckt) continue;
        if (scope.path.empty() || scope.path == circuitFile) continue;
        bool seen = false;
        for (const std::string& name : copied) seen = seen || CompareNoCase(name.c_str(), scope.name.c_str()) == 0;
        if (seen) continue;
        copied.push_back(scope.name);
        const std::string definition = rm_DefinitionText(scope);
        if (definition.empty()) continue;
        block += kFromSubcircuitFile;
        block += scope.path;
        block += "\r\n";
        block += definition;
        ++counts->subcircuits;
    }
    const bool changed = !block.empty() || text != before || !gridTexts.empty();
    // One undo step takes back every copy of the command.
    if (changed) document->PushUndoWithSelection("Refresh Models");
    if (!block.empty()) {
        if (page < 0) page = document->AppendPage(kPageText, "Models");
        if (page < 0) {
            ClearCompileArrays(document, kClearAllCompileArrays);
            return kResultNoMemory;
        }
        if (!text.empty() && text.back() != '\n') text += "\r\n";
        const int line = FindEndLine(text, spiceText);
        size_t at = rm_LineStart(text, line);
        // An empty line sets the copies apart from what stands above them.
        if (at > 0 && !(at >= 2 && text[at - 1] == '\n' &&
                        (text[at - 2] == '\n' || (text[at - 2] == '\r' && at >= 3 && text[at - 3] == '\n'))))
            block = "\r\n" + block;
        text.insert(at, block);
    }
    for (auto& [held, replacement] : gridTexts) SetString(&held->text, replacement.c_str());
    if (changed && (!block.empty() || text != before)) StoreTextPageText(document, page, text.c_str());
    if (changed) {
        document->MarkDirty();
    }
    ClearCompileArrays(document, kClearAllCompileArrays);
    return 0;
}

}  // namespace compiler
