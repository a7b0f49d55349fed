#include "compiler/refreshmodels.h"

#include <cctype>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "compiler/defines.h"
#include "compiler/driver.h"
#include "compiler/setup.h"
#include "compiler/setupservices.h"
#include "compiler/session.h"
#include "compiler/subckt.h"
#include "compiler/support.h"
#include "core/chars.h"
#include "core/memory.h"
#include "core/paths.h"
#include "core/result.h"
#include "core/textfile.h"
#include "document/attributes.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "document/pages.h"
#include "document/partmodels.h"
#include "document/parts.h"
#include "models/lookup.h"
#include "models/modelstmt.h"
#include "models/modeltypes.h"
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

namespace {

// Where a statement of the circuit stands in its text.
struct rm_Place {
    int page = -1;                      // the text page holding it; -1 none
    size_t at = std::string::npos;      // its first character there
    size_t length = 0;                  // through the line break of its last line
    GridTextObject* grid = nullptr;     // a statement placed on a drawing page
    bool Found() const { return grid || at != std::string::npos; }
};

// The length of the statement that begins at `at`: its line and the "+"
// continuation lines after it, each with its line break.
size_t rm_StatementLength(const std::string& text, size_t at) {
    size_t end = rm_NextLine(text, at);
    while (end < text.size()) {
        size_t p = end;
        while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
        if (p >= text.size() || text[p] != '+') break;
        end = rm_NextLine(text, end);
    }
    return end;
}

// Whether the line before `at` is empty (or there is none).
bool rm_AfterEmptyLine(const std::string& text, size_t at) {
    const size_t previous = rm_PreviousLine(text, at);
    if (previous == std::string::npos) return true;
    for (size_t i = previous; i < at; ++i)
        if (!HasCharClass(text[i], CC_SPACE)) return false;
    return true;
}

bool rm_IsSubcircuitCopy(const std::string& text, size_t at) {
    const size_t previous = rm_PreviousLine(text, at);
    return previous != std::string::npos &&
           text.compare(previous, std::strlen(kFromSubcircuitFile), kFromSubcircuitFile) == 0;
}

// One run of the command on a circuit: the parts' models and subcircuits are
// refreshed one part at a time on the compile of the circuit, the text pages
// edited in memory and stored at the end, and the statements the compile
// filed kept at their lines as lines are inserted or replaced above them.
class rm_Refresh {
public:
    rm_Refresh(CCTDoc* document, bool update, RefreshCounts* counts)
        : document_(document),
          models_(GetCircuitModels(document)),
          table_(GetDefineTable(document)),
          circuitFile_(document->PathName() ? document->PathName() : ""),
          spiceText_(document->kind == kDocText),
          update_(update),
          counts_(counts) {}
    ~rm_Refresh() {
        if (libraries_) DestroyCircuitModels(libraries_);
    }
    rm_Refresh(const rm_Refresh&) = delete;
    rm_Refresh& operator=(const rm_Refresh&) = delete;

    // Whether the command works on the part: one of the main circuit, of a
    // subcircuit whose definition stands in the circuit's own file, or any
    // part of a SPICE text.
    bool Covers(const SchematicObject* part) const {
        const int scope = PartScope(part);
        if (spiceText_ || scope == 1) return true;
        const CircuitScope* entry = table_ ? GetScope(table_, scope) : nullptr;
        return entry && !entry->path.empty() && entry->path == circuitFile_;
    }

    // The model one attribute of the part names, by where the circuit's
    // statement of it came from.
    void RefreshPartModel(SchematicObject* part, int attribute, int type) {
        if (!models_) return;
        int error = 0;
        std::string name = SubstitutedAttribute(document_, part, attribute, false, &error);
        ClearPendingMessage();
        if (error) return;
        const size_t first = name.find_first_not_of(" \t");
        if (first == std::string::npos) return;
        name = name.substr(first, name.find_first_of(" \t", first) - first);
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const int scope = PartScope(part);
        ModelStatementList& list = models_->ModelStatements;
        int row = list.FindInScope(type, scope, name.c_str());
        if (row < 0 && type == kModelLpnp) row = list.FindInScope(kModelPnp, scope, name.c_str());
        // A model no statement holds yet (the compile resolves MODEL alone) is
        // brought in from the libraries; one found nowhere is left alone.
        if (row < 0) {
            bool reported = false;
            row = FindModelByName(models_, type, scope, name.c_str(), &reported);
            ClearPendingMessage();
        }
        const ModelStatement* st = list.At(row);
        if (!st || !st->SourceFile || !st->SourceFile[0]) return;  // the circuit's own text
        if (circuitFile_ == st->SourceFile) {
            if (update_) UpdateModelCopy(row);
            return;
        }
        // An included file's models stay there; one of a library subcircuit's
        // body goes with a copy of that subcircuit.
        if (st->FromInclude || st->Scope > 1) return;
        if (st->SourceKind != kSourceTextLine && st->SourceKind != kSourceBinaryLibrary) return;
        AddModelStatementFromLibrary(row);
    }

    // The definition of the subcircuit the part calls, once per name.
    void RefreshSubcircuit(SchematicObject* part) {
        if (!table_) return;
        int found = -1;
        for (int s = 2; s <= table_->highestScope && s < static_cast<int>(table_->scopes.size()) && found < 0; ++s)
            if (table_->scopes[static_cast<size_t>(s)].instancePart == part) found = s;
        if (found < 0) return;
        CircuitScope& scope = table_->scopes[static_cast<size_t>(found)];
        // A block defined inside its caller's definition goes with the caller's.
        if (scope.nestingLevel > 0 || scope.path.empty()) return;
        for (const std::string& name : subcircuitsDone_)
            if (CompareNoCase(name.c_str(), scope.name.c_str()) == 0) return;
        subcircuitsDone_.push_back(scope.name);
        if (scope.path != circuitFile_) {
            const std::string definition = rm_DefinitionText(scope);
            if (definition.empty()) return;
            const int page = SubcircuitPage();
            if (page < 0) return;
            InsertBeforeEnd(page, kFromSubcircuitFile + scope.path + "\r\n" + definition);
            // Later parts of this instance now count as parts of the circuit's own file.
            scope.path = circuitFile_;
            ++counts_->subcircuits;
            return;
        }
        if (update_) UpdateSubcircuitCopy(scope.name);
    }

    // Stores the edited pages; true when the circuit changed.
    bool Finish() {
        for (auto& [page, text] : pages_)
            if (text.second) StoreTextPageText(document_, page, text.first.c_str());
        if (undoSaved_) document_->MarkDirty();
        return undoSaved_;
    }

private:
    // Before the first change: one undo step takes back the whole command.
    void Change() {
        if (undoSaved_) return;
        document_->PushUndoWithSelection("Refresh Models");
        undoSaved_ = true;
    }

    std::string& Page(int page) {
        auto it = pages_.find(page);
        if (it == pages_.end()) {
            char* held = CopyTextPageText(document_, page);
            it = pages_.emplace(page, std::make_pair(std::string(held ? held : ""), false)).first;
            FreeString(&held);
        }
        return it->second.first;
    }
    void Touch(int page) { pages_[page].second = true; }

    int ModelsPage() {
        int page = document_->GetModelsPageIndex();
        if (page >= 0) return page;
        Change();
        return document_->AppendPage(kPageText, "Models");
    }
    int SubcircuitPage() {
        const int page = document_->FindTextPageByName("Text");
        return page >= 0 ? page : ModelsPage();
    }

    // Inserts the lines before the page's .END line (after its last line on a
    // schematic's page); the first insertion of the run on a page stands
    // after an empty line. The line the block begins at.
    int InsertBeforeEnd(int page, std::string block) {
        Change();
        std::string& text = Page(page);
        if (!text.empty() && text.back() != '\n') text += "\r\n";
        int line = FindEndLine(text, spiceText_);
        const size_t at = rm_LineStart(text, line);
        bool& separated = separated_[page];
        if (!separated && !rm_AfterEmptyLine(text, at)) {
            block = "\r\n" + block;
            ++line;
        }
        separated = true;
        text.insert(at, block);
        Touch(page);
        ShiftStatementLines(models_, circuitFile_.c_str(), page, rm_LineOf(text, at), rm_CountLines(block));
        return line;
    }

    // A library model into the models page after "*** From file" and its
    // memo; the statement is filed as a line of that page in the circuit's
    // file, so that a later part using it finds the copy.
    void AddModelStatementFromLibrary(int row) {
        const int page = ModelsPage();
        ModelStatement* st = models_->ModelStatements.At(row);
        if (page < 0 || !st) return;
        const std::string statement = FormatModelStatement(*st) + "\r\n";
        std::string block = kFromFile + std::string(st->SourceFile) + "\r\n";
        if (st->Memo && st->Memo[0]) block += std::string("*** ") + st->Memo + "\r\n";
        const int heading = rm_CountLines(block);
        const int line = InsertBeforeEnd(page, block + statement);
        if (!SetString(&st->SourceFile, circuitFile_.c_str())) return;
        st->SourceKind = kSourceTextLine;
        st->Scope = 1;
        st->SourceRef = line + heading;
        st->SourceAux = page;
        ++counts_->added;
    }

    // Where the circuit's statement stands: a grid text placed on a drawing
    // page; a line of a text page the compile recorded (a SPICE text, or a
    // copy filed by this run); a schematic's text-page statement, which the
    // compile does not place on a page, is looked for on the models page.
    rm_Place Locate(const ModelStatement& st) {
        rm_Place place;
        if (!st.Name) return place;
        if (st.SourceKind == kSourceObject) {
            place.grid = rm_GridTextAt(document_, st.SourceRef, st.Name);
            if (place.grid) return place;
            const int page = document_->GetModelsPageIndex();
            if (page < 0) return place;
            const std::string& text = Page(page);
            place.at = FindStatementText(text, ".MODEL", st.Name, false, &place.length);
            if (place.at != std::string::npos) place.page = page;
            return place;
        }
        if (st.SourceKind != kSourceTextLine || st.SourceRef < 0 || st.SourceAux < 0 ||
            st.SourceAux >= document_->PageCount())
            return place;
        const std::string& text = Page(st.SourceAux);
        const size_t at = rm_LineStart(text, static_cast<int>(st.SourceRef));
        if (at >= text.size() || !LineStartsStatement(text, at, ".MODEL", st.Name)) return place;
        place.page = st.SourceAux;
        place.at = at;
        place.length = rm_StatementLength(text, at) - at;
        return place;
    }

    // The libraries of the circuit without the circuit's own file, searched
    // by a model state of their own: the circuit's copy of a name would
    // otherwise stand in the way of the library's version, and no name of the
    // circuit is ever changed to hide it.
    CircuitModels* Libraries() {
        if (libraries_ || !models_) return libraries_;
        libraries_ = CreateCircuitModels(document_);
        if (!libraries_) return nullptr;
        for (int entry = 0; entry < models_->LibraryLists[0].Count; ++entry) {
            const char* path = models_->LibraryLists[0].Entries[entry].Path;
            if (path && circuitFile_ != path) AddLibraryFile(libraries_, path, 0, nullptr, false);
        }
        ClearPendingMessage();
        return libraries_;
    }

    // A copy of a library model in the circuit (a .MODEL after its "*** From
    // file" lines, or one placed as grid text) takes the library's current
    // text; statements of the circuit's own text are never replaced.
    void UpdateModelCopy(int row) {
        const ModelStatement* st = models_->ModelStatements.At(row);
        if (!st) return;
        const rm_Place place = Locate(*st);
        if (!place.Found() || (!place.grid && !rm_IsCopy(Page(place.page), place.at))) return;
        CircuitModels* libraries = Libraries();
        if (!libraries) return;
        const ModelStatement* fresh = rm_LibraryVersion(libraries, *st);
        if (fresh) ReplaceModelStatementText(place, *fresh);
    }

    void ReplaceModelStatementText(const rm_Place& place, const ModelStatement& fresh) {
        const std::string statement = FormatModelStatement(fresh);
        if (place.grid) {
            const std::string form = rm_GridTextForm(statement);
            if (rm_Collapsed(place.grid->text) == rm_Collapsed(form.c_str())) return;
            Change();
            SetString(&place.grid->text, form.c_str());
            ++counts_->updated;
            return;
        }
        std::string& text = Page(place.page);
        const std::string old = text.substr(place.at, place.length);
        const std::string replacement = statement + "\r\n";
        if (rm_Collapsed(old.c_str()) == rm_Collapsed(replacement.c_str())) return;
        Change();
        text.replace(place.at, place.length, replacement);
        Touch(place.page);
        ShiftStatementLines(models_, circuitFile_.c_str(), place.page, rm_LineOf(text, place.at) + 1,
                            rm_CountLines(replacement) - rm_CountLines(old));
        ++counts_->updated;
    }

    // A subcircuit copied into the circuit earlier (its .SUBCKT right after
    // "***  From file") takes the definition the libraries hold now.
    void UpdateSubcircuitCopy(const std::string& name) {
        const int page = SubcircuitPage();
        CircuitModels* libraries = page >= 0 ? Libraries() : nullptr;
        if (!libraries) return;
        std::string& text = Page(page);
        size_t length = 0;
        const size_t at = FindStatementText(text, ".SUBCKT", name, true, &length);
        if (at == std::string::npos || !rm_IsSubcircuitCopy(text, at)) return;
        char path[kPathSize] = {};
        LibrarySearch search;
        const long position = FindLibrarySubcircuit(libraries, name.c_str(), path, sizeof path, &search);
        ClearPendingMessage();
        if (position < 0 || !path[0] || search.reported) return;
        CircuitScope place;
        place.path = path;
        place.startPosition = position;
        place.page = search.page;
        const std::string definition = rm_DefinitionText(place);
        if (definition.empty()) return;
        std::string old = text.substr(at, length);
        std::string fresh = definition;
        std::erase(old, '\r');
        std::erase(fresh, '\r');
        if (old == fresh) return;
        Change();
        const int oldLines = rm_CountLines(text.substr(at, length));
        text.replace(at, length, definition);
        Touch(page);
        const int line = rm_LineOf(text, at);
        ShiftStatementLines(models_, circuitFile_.c_str(), page, line + 1, rm_CountLines(definition) - oldLines);
        // The copy's heading names the file the definition comes from now.
        const size_t heading = rm_PreviousLine(text, at);
        const std::string headingLine = kFromSubcircuitFile + std::string(path) + "\r\n";
        text.replace(heading, at - heading, headingLine);
        ++counts_->subcircuitsUpdated;
    }

    CCTDoc* document_;
    CircuitModels* models_;
    DefineTable* table_;
    const std::string circuitFile_;
    const bool spiceText_;
    const bool update_;
    RefreshCounts* counts_;
    CircuitModels* libraries_ = nullptr;
    std::map<int, std::pair<std::string, bool>> pages_;  // page: its text, changed
    std::map<int, bool> separated_;                       // page: an empty line set the copies apart
    std::vector<std::string> subcircuitsDone_;
    bool undoSaved_ = false;
};

}  // namespace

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
    {
        rm_Refresh run(document, update, counts);
        for (PoolItem* item = document->objects.first; item; item = item->next) {
            auto* part = static_cast<SchematicObject*>(item);
            if (item->type < 0 || !part->IsComponent() || !part->definition || IsPartSkipped(part)) continue;
            if (!run.Covers(part)) continue;
            const ComponentType* info = GetComponentType(part->definition->type);
            if (!info) continue;
            // MODEL and TIMING MODEL name models of the type's own kind, I/O MODEL an interface model.
            for (int slot = 0; modelStatements && info->modelType >= 0 && slot < kTypeAttributeSlots; ++slot) {
                const int attribute = info->attributeIds[slot];
                if (attribute == kAttrModel || attribute == kAttrTimingModel)
                    run.RefreshPartModel(part, attribute, info->modelType);
                else if (attribute == kAttrIoModel)
                    run.RefreshPartModel(part, attribute, kModelUIo);
            }
            if (subcircuits && part->definition->type == kTypeSubckt) run.RefreshSubcircuit(part);
        }
        run.Finish();
    }
    ClearCompileArrays(document, kClearAllCompileArrays);
    return 0;
}

}  // namespace compiler
