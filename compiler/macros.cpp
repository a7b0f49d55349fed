/*
 * Expands a part that stands for another circuit file into the circuit being compiled.
 * ExpandMacroInstance gives the part a scope of its own, opens the file as a hidden circuit, and
 * copies its parts and statements into the calling document under that scope. Statements are then
 * read in passes, because later ones depend on earlier ones: defines and the parameter list, the
 * parameter values, the models, and last the node numbers. The passes share one mc_Instance, the
 * document's define table and its compile session. Helpers return 0, an error code, or
 * kResultShown once a message is out.
 */
#include "compiler/macros.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

#include "compiler/arrays.h"
#include "compiler/defines.h"
#include "compiler/driver.h"
#include "compiler/nodealias.h"
#include "compiler/session.h"
#include "compiler/setupservices.h"
#include "compiler/spicedevices.h"
#include "compiler/spicereader.h"
#include "compiler/subckt.h"
#include "compiler/support.h"
#include "compiler/warnings.h"
#include "core/chars.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/result.h"
#include "core/runenv.h"
#include "core/textfile.h"
#include "document/attributes.h"
#include "document/circuitfile.h"
#include "document/cirdoc.h"
#include "document/cirio.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "document/nodes.h"
#include "expr/compiled.h"
#include "models/lookup.h"
#include "models/modelstmt.h"

namespace {

constexpr int kMcMsgMissingValue = 10871;
constexpr int kMcMsgBadStatement = 10872;
constexpr int kMcMsgCountMismatch = 10873;
constexpr int kMcMsgBadParameters = 10874;
constexpr int32_t kMcInstanceValue = 23;

// clang-format off
const MessageRow kMcMessageRows[] = {
    {10871, "%EMissing value for '%s'."},
    {10872, "%EBad '%s'."},
    {10873, "%EParameter count mismatch or .parameters statement not found."},
    {10874, "%EBad parameters '%s'."},
    {10877, "%EPin '%s' not defined."},
};
// clang-format on

std::string mc_Trim(const std::string& text) {
    // A text of nothing but blanks gives "", since both ends meet.
    size_t a = 0, b = text.size();
    while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
    return text.substr(a, b - a);
}

std::string mc_Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Brings a statement to the form the later passes compare against: capitals, with line ends turned
// into blanks. The plain strncmp tests for .LOADOP and .MODEL rely on those capitals. A null text
// gives "".
std::string mc_StatementText(const char* text) {
    std::string out = text ? text : "";
    // A statement naming files keeps the case of its names.
    const size_t lead = out.find_first_not_of(" \t");
    const int keyword = lead == std::string::npos ? 0 : FileStatementKeywordLength(out.c_str() + lead);
    // For a statement that names a file, capitals stop after the keyword. In "  .include Amp.cir"
    // the lead is 2 and the keyword 8 characters, so only the first 10 change and "Amp.cir" keeps
    // its spelling.
    const size_t upperEnd = keyword ? lead + static_cast<size_t>(keyword) : out.size();
    for (size_t i = 0; i < out.size(); ++i) {
        char& c = out[i];
        c = (c == '\r' || c == '\n') ? ' ' : i < upperEnd ? UpperChar(c) : c;
    }
    return out;
}

// The list after an opening parenthesis: the count, or -1 (not balanced);
// out of memory gives -2.
int mc_Split(const char* afterParenthesis, std::vector<std::string>* out) {
    char** list = nullptr;
    int error = 0;
    const int count = SplitArgumentList(&list, afterParenthesis, &error);
    if (count < 0) return error ? -2 : -1;
    // A null entry is kept as an empty string rather than dropped, because BindMacroParameters
    // matches arguments by position. The strings are copied, so the list can be freed right after.
    for (int i = 0; i < count; ++i) out->push_back(list[i] ? list[i] : "");
    FreeArgumentList(list, count);
    return count;
}

int mc_Mismatch(SchematicObject* part, int scope, int id, const char* argument, const std::string& declared,
                const std::string& supplied) {
    // The message shows what the macro declares beside what the part supplies, and an empty side
    // reads "None".
    const std::string rows = "Parameters required:\t" + (declared.empty() ? std::string("None") : declared) +
                             "\nParameters supplied:\t" + (supplied.empty() ? std::string("None") : supplied) + "\n";
    if (part) RecordPartLocation(part);
    return ReportCompilerMessage(part, scope, rows.c_str(), id, argument ? argument : "");
}

}  // namespace

void RegisterMacroMessages() {
    RegisterMessages(kMcMessageRows, static_cast<int>(sizeof(kMcMessageRows) / sizeof(kMcMessageRows[0])));
}

int ParseParametersStatement(CCTDoc*, const char* statement, int scope, std::vector<MacroParameter>* out) {
    // Earlier content goes first, so a second .PARAMETERS statement in a scope replaces the first
    // instead of adding to it.
    out->clear();
    const char* text = statement ? statement : "";
    while (*text == ' ' || *text == '\t') ++text;
    // The keyword may be absent, in which case the text itself must start with the parenthesis.
    // "(A,B=2)" declares A without a default and B with the default "2".
    const int keyword = MatchDotKeyword(text, kDotParameters);
    const std::string rest = mc_Trim(keyword ? text + keyword : text);
    std::vector<std::string> items;
    const int count = rest.empty() || rest[0] != '(' ? -1 : mc_Split(rest.c_str() + 1, &items);
    if (count == -2) {
        ReportCompileOutOfMemory();
        return kResultShown;
    }
    if (count < 0) return ReportCompilerMessage(nullptr, scope, nullptr, kMcMsgBadStatement, text);
    for (const std::string& item : items) {
        // Empty items declare nothing: "(A,,B)" gives two parameters, not three.
        if (item.empty()) continue;
        MacroParameter parameter;
        // The first equals sign divides name from default, so the default may contain further
        // ones. "B=" still counts as having a default, an empty one, while without the sign the
        // whole item is the name.
        const size_t equals = item.find('=');
        parameter.name = mc_Upper(mc_Trim(item.substr(0, equals)));
        if (equals != std::string::npos) {
            parameter.fallback = mc_Trim(item.substr(equals + 1));
            parameter.hasDefault = true;
        }
        out->push_back(std::move(parameter));
    }
    return 0;
}

int SplitMacroReference(CCTDoc*, const char* text, SchematicObject* part, std::string* file,
                        std::vector<std::string>* arguments, bool* hasArguments) {
    // The outputs are reset first, so a caller may reuse its variables, as ExpandMacroInstance
    // does for a mapped reference.
    arguments->clear();
    *hasArguments = false;
    const std::string whole = text ? text : "";
    // The first parenthesis ends the file name. "amp(1k,2)" gives the file "amp" and two
    // arguments, and plain "amp" succeeds with hasArguments false. That flag later decides whether
    // values are taken by position or from the part's attributes.
    const size_t open = whole.find('(');
    *file = mc_Trim(whole.substr(0, open));
    if (open == std::string::npos) return 0;
    const int count = mc_Split(whole.c_str() + open + 1, arguments);
    if (count == -2) {
        ReportCompileOutOfMemory();
        return kResultShown;
    }
    if (count < 0) {
        if (part) RecordPartLocation(part);
        return ReportCompilerMessage(part, part ? PartScope(part) : 1, nullptr, kMcMsgBadParameters, whole.c_str());
    }
    *hasArguments = true;
    return 0;
}

bool FindMacroStatement(CCTDoc* document, const char* name, int scope, std::string* rest) {
    return FindMacroStatementRecord(document, name, scope, rest) != nullptr;
}

// Looks for ".MACRO name text" and returns the first match in list order. The scope must be
// exactly the one asked for; enclosing scopes are not searched.
GridTextObject* FindMacroStatementRecord(CCTDoc* document, const char* name, int scope, std::string* rest) {
    const size_t length = std::strlen(name);
    for (PoolItem* item = document->gridTexts.first; item; item = item->next) {
        if (item->type < 0) continue;
        GridTextObject* statement = static_cast<GridTextObject*>(item);
        if (!statement->text || statement->scope != scope) continue;
        const char* text = statement->text;
        while (*text == ' ' || *text == '\t') ++text;
        const int keyword = MatchDotKeyword(text, kDotMacro);
        if (!keyword) continue;
        const char* word = text + keyword;
        while (*word == ' ' || *word == '\t') ++word;
        const char* end = word;
        while (*end && !std::isspace(static_cast<unsigned char>(*end))) ++end;
        // The lengths are compared before the letters, so "AMP" does not match a statement for
        // "AMPLIFIER". Case makes no difference.
        if (static_cast<size_t>(end - word) != length || CompareNoCaseN(word, name, length) != 0) continue;
        if (rest) *rest = mc_Trim(end);
        return statement;
    }
    return nullptr;
}

int BindMacroParameters(CCTDoc* document, SchematicObject* part, int instanceScope,
                        const std::vector<MacroParameter>& declared, const std::vector<std::string>* supplied,
                        const std::string& declaredText, const std::string& suppliedText) {
    // Turns each declared parameter into a define of the instance scope. A null `supplied` means
    // values come from the part's attributes; otherwise they are taken by position. Parameters
    // ahead of a failing one are already defined when the error returns.
    DefineTable* table = GetDefineTable(document);
    if (!table) {
        ReportCompileOutOfMemory();
        return kResultShown;
    }
    const int partScope = part ? PartScope(part) : 1;
    // Counts defaults used for positions past the end of the supplied list, so the final count can
    // be compared. With A, B=2 and C=3 declared and one argument supplied, two defaults are
    // counted and 1 + 2 matches the 3 declared.
    size_t defaultsCounted = 0;
    for (size_t i = 0; i < declared.size(); ++i) {
        const MacroParameter& parameter = declared[i];
        std::string value;
        bool found = false;
        if (supplied) {
            // An empty argument asks for the default. It still holds a place in the supplied list,
            // so "(1,,5)" has size 3 and its middle default must not be counted again.
            if (i < supplied->size() && !(*supplied)[i].empty()) {
                value = (*supplied)[i];
                found = true;
            } else if (parameter.hasDefault) {
                value = parameter.fallback;
                found = true;
                if (i >= supplied->size()) ++defaultsCounted;
            }
        } else {
            const std::string attribute = std::string(kParamPrefix) + parameter.name;
            const char* given = part ? GetAttributeText(part, attribute.c_str()) : nullptr;
            // An attribute that is present but empty counts as not given, so the default applies.
            if (given && *given) {
                value = given;
                found = true;
            } else if (parameter.hasDefault) {
                value = parameter.fallback;
                found = true;
            }
        }
        if (!found)
            return mc_Mismatch(part, instanceScope, kMcMsgMissingValue, parameter.name.c_str(), declaredText,
                               suppliedText);
        char* substituted = nullptr;
        // Names in the value are resolved in the scope of the part, and the result is defined in
        // the instance scope. A value "R" therefore means the caller's R, even if the macro has a
        // define of that name.
        int rc = SubstituteDefines(table, &substituted, partScope, value.c_str(), 0, kMarkersToParentheses);
        if (!rc) {
            const StatementSource source{0, instanceScope, 0, 0};
            rc = AddDefine(table, parameter.name.c_str(), nullptr, substituted ? substituted : "", source,
                           kMcInstanceValue, nullptr);
        }
        // Freed before the result is tested, so the error return does not leak the text.
        FreeString(&substituted);
        if (rc) return rc;
    }
    // Too few arguments have already ended in the missing-value message, so what fails here is a
    // surplus, such as four arguments for three parameters.
    if (supplied && supplied->size() + defaultsCounted != declared.size())
        return mc_Mismatch(part, instanceScope, kMcMsgCountMismatch, "", declaredText, suppliedText);
    return 0;
}

// ---- .INCLUDE inside an instance scope ---------------------------------------------------

namespace {

constexpr int kMcMsgTooManyIncludes = 10907;
// Deeper nesting is a file that includes itself.
constexpr int kMcMaxIncludeDepth = 15;

// Matches a whole word only: ".ENDSX" is not ".ENDS". The character after the word is read only
// when the word itself matched, so the index stays inside the text.
bool mc_StartsWord(const char* text, const char* word) {
    const size_t length = std::strlen(word);
    return CompareNoCaseN(text, word, length) == 0 &&
           (text[length] == 0 || std::isspace(static_cast<unsigned char>(text[length])));
}

}  // namespace

int ReadIncludeStatements(CCTDoc* document, const char* statement, int scope) {
    const char* text = statement ? statement : "";
    while (*text == ' ' || *text == '\t') ++text;
    // Any other statement is left alone and counts as success.
    if (!MatchDotKeyword(text, kDotInclude) && !MatchDotKeyword(text, kDotInc)) return 0;
    CompileSession* session = GetCompileSession(document);
    DefineTable* table = GetDefineTable(document);
    if (!session || !table) {
        ReportCompileOutOfMemory();
        return kResultShown;
    }
    // The file is looked for beside the file that names it first.
    const GridTextObject* including = session->readingStatement;
    std::string includer;
    int depth = 1;
    if (including) {
        const auto found = session->includedLines.find(including);
        if (found != session->includedLines.end()) {
            includer = found->second.path;
            depth = found->second.depth + 1;
        }
    }
    // For a statement that came from no included file, the file of its scope is the one to look
    // beside.
    if (includer.empty())
        if (const CircuitScope* record = GetScope(table, scope)) includer = record->path;
    // Tested before the file is opened, so a file that includes itself stops with a message. Depth
    // 15 is still read and 16 is refused.
    if (depth > kMcMaxIncludeDepth) return ReportCompilerMessage(nullptr, scope, nullptr, kMcMsgTooManyIncludes);
    std::string name;
    int pathKind = 0;
    if (int rc = ParseFileArgument(text, &name, &pathKind))
        return ReportCompilerMessage(nullptr, scope, nullptr, rc, text);
    // Quotes become blanks and the trim removes those at the ends, so a quoted name and a bare one
    // give the same path.
    for (char& c : name)
        if (c == '"') c = ' ';
    name = mc_Trim(name);
    const std::string path = ResolveIncludeFileName(name, includer);
    TextFile stream;
    if (int rc = stream.OpenText(path.c_str())) {
        stream.Close();
        if (rc == kResultNoMemory) {
            ReportCompileOutOfMemory();
            return kResultShown;
        }
        SetPendingText(path.c_str());
        return ReportCompilerMessage(nullptr, scope, nullptr, rc, path.c_str());
    }
    int rc = 0;
    int blockDepth = 0;
    std::string line;
    while (!rc) {
        rc = ReadSpiceLine(stream, line, 0);
        // This result is taken as the end of the file, so the loop stops with success.
        if (rc == kResultReadError) {
            rc = 0;
            break;
        }
        if (rc == kResultNoMemory) {
            ReportCompileOutOfMemory();
            rc = kResultShown;
        }
        if (rc) break;
        const char* at = line.c_str();
        while (*at == ' ' || *at == '\t') ++at;
        // Only dot statements are brought in; element lines and comments of the file have no
        // effect here.
        if (*at != '.') continue;
        // A subcircuit in the file is found by the search through this
        // .INCLUDE; its body's statements are not the scope's.
        if (mc_StartsWord(at, ".SUBCKT")) {
            ++blockDepth;
            continue;
        }
        if (mc_StartsWord(at, ".ENDS")) {
            // An .ENDS without its .SUBCKT leaves the depth at 0. A negative depth would cancel
            // out the next .SUBCKT and let its body through as statements of the scope.
            if (blockDepth > 0) --blockDepth;
            continue;
        }
        if (blockDepth > 0) continue;
        const StatementSource source{kSourceIncludeLine, scope, static_cast<intptr_t>(stream.statementLine), 0,
                                     path.c_str()};
        // Defines, arrays and warnings take effect at once. The rest, such as .MODEL, becomes a
        // statement record of the scope for a later pass. A nested .INCLUDE is stored the same
        // way, and its includedLines entry supplies its path and depth when that record is read.
        if (MatchDotKeyword(at, kDotDefine)) {
            rc = ParseDefineStatement(table, at, source, kDotDefine);
        } else if (MatchDotKeyword(at, kDotArray)) {
            rc = ParseArrayStatement(table, at, source);
        } else if (MatchDotKeyword(at, kDotWarning)) {
            rc = ParseWarningStatement(document, at, source);
        } else {
            GridTextObject* record = document->NewGridText();
            if (!record || !SetString(&record->text, mc_StatementText(at).c_str())) {
                ReportCompileOutOfMemory();
                rc = kResultShown;
                break;
            }
            // The record has no page and no node, and the flag marks it as not to be saved with
            // the document.
            record->page = -1;
            record->node = -1;
            record->flags |= kGridTextNotSaved;
            record->line = stream.statementLine;
            record->scope = scope;
            try {
                // Keyed by the record's address. ReadIncludeStatements uses the entry for nested
                // files, and mc_ReadModels uses it to give a model's file and line.
                session->includedLines[record] = {path, stream.statementLine, depth};
            } catch (const std::bad_alloc&) {
                ReportCompileOutOfMemory();
                rc = kResultShown;
            }
        }
    }
    const int closed = stream.Close();
    // An error from the reading takes precedence; the result of closing counts only when the
    // reading went well.
    return rc ? rc : closed;
}

// ---- expansion of one macro part ------------------------------------------------------------

namespace {

constexpr int kMcMsgHiddenNodeMissing = 10860;
constexpr int kMcMsgPinNotDefined = 10877;
constexpr int kMcMsgRecursive = 10878;
constexpr int kMcMsgReserved = 10889;
// Nested instances deeper than this are a macro that reaches itself through
// another file name.
constexpr int kMcMaxDepth = 100;
constexpr uint32_t kMcHiddenOpen =
    kLoadAsStored | kLoadMacro | kLoadSilent | kLoadHidden | kLoadSkipWindows | kLoadFullPath | kLoadNoRecent;

std::string mc_BaseName(const std::string& path) {
    char name[kPathSize] = "";
    GetBaseName(name, path.c_str());
    return name;
}

bool mc_HasParameterAttributes(const SchematicObject* part) {
    // Compact attributes are expanded first, so that the walk over the attribute list meets them
    // too.
    ExpandCompactAttributes(part);
    for (PoolItem* item = part->attributes.first; item; item = item->next)
        if (item->type >= 0 && static_cast<const PartAttribute*>(item)->IsParameter()) return true;
    return false;
}

// The hidden circuit of a resolved macro path; null and the code when the
// path is no existing full path or the file does not read.
CCirDoc* mc_Open(CompileSession* session, const std::string& path, int* code) {
    *code = 0;
    // Only a path that starts at the root is accepted. A name that FindMacroFile could not resolve
    // and hands back as written, such as "amp", therefore fails here as a missing file.
    if (path.empty() || path[0] != '/' || CheckFileExists(path.c_str()) != 0) {
        *code = kResultNoSuchFile;
        return nullptr;
    }
    if (KeptMacroCircuits* keeper = core::CurrentEnvironment().keptMacros) {
        // Never in the session's list: the keeper closes it, not the compile.
        CCirDoc* kept = keeper->Find(path);
        if (!kept) *code = kResultNoSuchFile;
        return kept;
    }
    try {
        // Room in the list is made before the file is opened. The push_back below then cannot
        // throw, which would leave an open document that no list holds.
        session->macroDocuments.reserve(session->macroDocuments.size() + 1);
    } catch (const std::bad_alloc&) {
        *code = kResultNoMemory;
        return nullptr;
    }
    CCirDoc* macro = OpenCircuitDocument(path.c_str(), kMcHiddenOpen, code);
    if (macro)
        session->macroDocuments.push_back(macro);
    else if (!*code)
        *code = kResultNoSuchFile;
    return macro;
}

// What the passes share while one part is expanded. `scope` is the new instance's and `calling`
// the part's own. The pointers own nothing: the macro circuit belongs to the session's list or to
// the keeper.
struct mc_Instance {
    CCTDoc* document = nullptr;
    SchematicObject* part = nullptr;
    CCirDoc* macro = nullptr;
    int scope = 0;
    int calling = 1;
    std::string path;
    std::vector<SchematicObject*> copies;
    std::vector<int> pinMap;  // the macro's node bound to each pin, -1 unbound
};

// The message is reported in the calling scope, where the part stands, rather than inside the
// macro.
int mc_Fail(mc_Instance& instance, int id, const char* argument) {
    RecordPartLocation(instance.part);
    return ReportCompilerMessage(instance.part, instance.calling, nullptr, id, argument ? argument : "");
}

// A macro reached again inside its own expansion (or the circuit itself).
int mc_CheckRecursion(mc_Instance& instance) {
    DefineTable* table = GetDefineTable(instance.document);
    const std::string name = mc_BaseName(instance.path);
    const char* own = instance.document->PathName();
    if (own && CompareNoCase(own, instance.path.c_str()) == 0) return mc_Fail(instance, kMcMsgRecursive, name.c_str());
    int depth = 0;
    // Climbs from the calling scope through the parents and stops below 2, where scope 1 is the
    // circuit itself. The new instance is not part of the walk; its own path is already stored in
    // its scope and would match at once.
    for (int s = instance.calling; s >= 2; ++depth) {
        const CircuitScope* record = GetScope(table, s);
        if (!record) break;
        // The depth limit also bounds the climb itself, so the loop ends however long the chain of
        // parents is.
        if (depth >= kMcMaxDepth ||
            (record->kind == kScopeKindSchematic && CompareNoCase(record->path.c_str(), instance.path.c_str()) == 0))
            return mc_Fail(instance, kMcMsgRecursive, name.c_str());
        s = record->parent;
    }
    return 0;
}

// The macro's parts into the circuit's part list, in the instance scope.
int mc_CopyParts(mc_Instance& instance) {
    // The copies still carry the macro's own node numbers, so NumberNodes must have run on the
    // macro before, and mc_RemapNodes must follow.
    for (PoolItem* item = instance.macro->objects.first; item; item = item->next) {
        if (item->type == kPoolItemDead) continue;
        const auto* source = static_cast<const SchematicObject*>(item);
        if (!source->IsComponent() || !source->definition) continue;
        const ComponentType* row = source->definition->TypeRow();
        if (!row || row->classCode == kClassNoPins) continue;
        // Of the connector class only grounds are copied; the others add no part to the circuit.
        if (row->classCode == kClassConnector && source->definition->type != kTypeGround) continue;
        SchematicObject* copy = instance.document->NewSchematicObject();
        if (!copy) return kResultNoMemory;
        copy->objectKind = kObjectComponent;
        copy->x1 = source->x1;
        copy->y1 = source->y1;
        copy->x2 = source->x2;
        copy->y2 = source->y2;
        copy->orientation = source->orientation;
        copy->styleFlags = source->styleFlags;
        copy->flag = source->flag;
        copy->dialect = source->dialect;
        copy->page = -1;
        // The level carries the instance scope, which marks the copy as a part of this instance.
        copy->level = instance.scope;
        if (source->pinCount > 0) {
            // Each copy gets an array of its own. mc_RemapNodes overwrites the numbers in it, and
            // a macro circuit that serves several instances must keep its own unchanged.
            copy->pinNodes =
                static_cast<int32_t*>(MemAllocZero(sizeof(int32_t) * static_cast<size_t>(source->pinCount)));
            if (!copy->pinNodes) return kResultNoMemory;
            if (source->pinNodes)
                std::memcpy(copy->pinNodes, source->pinNodes, sizeof(int32_t) * static_cast<size_t>(source->pinCount));
            copy->pinCount = source->pinCount;
        }
        if (CopyAttributesFrom(copy, source) != 0) return kResultNoMemory;
        instance.copies.push_back(copy);
    }
    return 0;
}

// The dot lines of the macro's text pages and its placed statements and node
// names, as statements of the instance scope.
int mc_CopyStatements(mc_Instance& instance, DefineTable* table) {
    // Works in two steps: text pages are read through a stream, then the placed texts are copied
    // one by one. Of the placed texts only dot statements and node names are taken, so plain notes
    // on the page stay behind.
    CCirDoc* macro = instance.macro;
    for (int page = 0; page < macro->PageCount(); ++page) {
        if (macro->PageKind(page) != kPageText || macro->GetPageTextLength(page) <= 0) continue;
        TextFile stream;
        stream.OpenDocument(macro, page, 0, 0);
        int rc = ReadStatementText(table, stream, instance.scope);
        const int closed = stream.Close();
        if (!rc) rc = closed;
        if (rc) return rc;
    }
    for (PoolItem* item = macro->gridTexts.first; item; item = item->next) {
        if (item->type < 0) continue;
        const auto* source = static_cast<const GridTextObject*>(item);
        if (!source->text) continue;
        // A node name counts only when a node is attached to it. Its copy keeps the macro's node
        // number until mc_RemapNodes replaces it.
        const bool names = (source->flags & kGridTextNamesNode) && source->node >= 0;
        const char* text = source->text;
        while (*text == ' ' || *text == '\t') ++text;
        if (!names && *text != '.') continue;
        // A reserved symbol used as a node name ends the expansion before its record is copied.
        if (names && IsReservedSymbol(mc_StatementText(text).c_str(), false))
            return mc_Fail(instance, kMcMsgReserved, text);
        GridTextObject* copy = instance.document->NewGridText();
        if (!copy || !SetString(&copy->text, mc_StatementText(text).c_str())) return kResultNoMemory;
        copy->page = -1;
        copy->x = source->x;
        copy->y = source->y;
        copy->node = names ? source->node : -1;
        copy->flags = static_cast<uint8_t>(source->flags & kGridTextNamesNode);
        copy->scope = instance.scope;
    }
    return 0;
}

// Calls `read` with every statement record of the instance scope, its text
// past leading blanks and its source, in list order; the first error ends.
template <class Read>
int mc_EachStatement(mc_Instance& instance, Read read) {
    // The next link is followed only after the callback returns. Records that an .INCLUDE adds
    // behind the current one during the callback are therefore visited in the same walk.
    for (PoolItem* item = instance.document->gridTexts.first; item; item = item->next) {
        if (item->type < 0) continue;
        auto* statement = static_cast<GridTextObject*>(item);
        if (!statement->text || statement->scope != instance.scope) continue;
        const char* text = statement->text;
        while (*text == ' ' || *text == '\t') ++text;
        const StatementSource source{kSourceObject, instance.scope, reinterpret_cast<intptr_t>(statement), -1};
        CompileSession* session = GetCompileSession(instance.document);
        // Tells ReadIncludeStatements which record it is called for. It is cleared before the
        // result is tested, so no pointer to the record remains after an error.
        if (session) session->readingStatement = statement;
        const int rc = read(statement, text, source);
        if (session) session->readingStatement = nullptr;
        if (rc) return rc;
    }
    return 0;
}

// The statements of the scope: defines, arrays, warnings, parameters, the
// declared parameter list and the node names that bind pins.
int mc_ReadStatements(mc_Instance& instance, DefineTable* table, std::vector<MacroParameter>* declared,
                      std::string* declaredText) {
    CompiledCircuit* compiled = GetCompiledCircuit(instance.document);
    return mc_EachStatement(instance, [&](GridTextObject* statement, const char* text, const StatementSource& source) {
        int rc = 0;
        if (statement->flags & kGridTextNamesNode) {
            // A node name that equals a pin name binds that pin to the macro's node. If two texts
            // name the same pin the later one holds, and a name that is no pin's has no effect in
            // this pass.
            const int pin = instance.part->definition->FindPinByName(text);
            if (pin >= 0 && pin < instance.part->pinCount) instance.pinMap[static_cast<size_t>(pin)] = statement->node;
            return 0;
        }
        if (const int keyword = MatchDotKeyword(text, kDotParameters)) {
            rc = ParseParametersStatement(instance.document, text, instance.scope, declared);
            *declaredText = mc_Trim(text + keyword);
            // The outer parentheses are dropped because this text is only for the message rows,
            // where the bare list is shown.
            if (declaredText->size() >= 2 && declaredText->front() == '(' && declaredText->back() == ')')
                *declaredText = declaredText->substr(1, declaredText->size() - 2);
        } else if (MatchDotKeyword(text, kDotDefine)) {
            rc = ParseDefineStatement(table, text, source, kDotDefine);
        } else if (MatchDotKeyword(text, kDotParam) || MatchDotKeyword(text, kDotFunc)) {
            rc = ParseDefineStatement(table, text, source, MatchDotKeyword(text, kDotParam) ? kDotParam : kDotFunc);
        } else if (MatchDotKeyword(text, kDotInclude) || MatchDotKeyword(text, kDotInc)) {
            rc = ReadIncludeStatements(instance.document, text, instance.scope);
        } else if (std::strncmp(text, ".LOADOP", 7) == 0) {
            // The flag belongs to the whole compiled circuit, so the statement in one macro
            // instance sets it for the entire compile.
            if (compiled) compiled->loadOperatingPoint = true;
        } else {
            // What is left over goes to the array reader and then to the warning reader.
            // Statements such as .MODEL pass through here as well and are read in mc_ReadModels.
            rc = ParseArrayStatement(table, text, source);
            if (!rc) rc = ParseWarningStatement(instance.document, text, source);
        }
        return rc;
    });
}

// The scope's .MODEL statements, read once its defines are complete.
int mc_ReadModels(mc_Instance& instance) {
    // Run after PrepareScopeDefines, because a model's values may use the parameters of this
    // instance.
    CircuitModels* models = GetCircuitModels(instance.document);
    if (!models) return kResultNoMemory;
    const CompileSession* session = GetCompileSession(instance.document);
    return mc_EachStatement(instance, [&](GridTextObject* statement, const char* text, const StatementSource& source) {
        if (std::strncmp(text, ".MODEL", 6) != 0) return 0;
        // A model an .INCLUDE brought in is shown at its line in that file.
        if (session) {
            const auto included = session->includedLines.find(statement);
            if (included != session->includedLines.end()) {
                const StatementSource line{kSourceTextLine, instance.scope, included->second.line, 0};
                return ParseModelStatement(models, text, line, 1, included->second.path.c_str());
            }
        }
        return ParseModelStatement(models, text, source, 0, instance.path.c_str());
    });
}

// Every pin needs a node name of its own name inside the macro.
int mc_CheckPinsBound(mc_Instance& instance) {
    // Collects the names of all unbound pins, so that one message lists them together, for example
    // "IN, OUT".
    std::string missing;
    char buffer[kPathSize];
    for (size_t pin = 0; pin < instance.pinMap.size(); ++pin) {
        if (instance.pinMap[pin] >= 0) continue;
        const char* name = instance.part->definition->GetPinName(static_cast<int>(pin), buffer, sizeof buffer);
        if (!missing.empty()) missing += ", ";
        missing += name ? name : "";
    }
    return missing.empty() ? 0 : mc_Fail(instance, kMcMsgPinNotDefined, missing.c_str());
}

// "$G_" names and the digital constants name one node wherever they appear.
bool mc_IsGlobalName(const char* text) {
    // Compared in capitals, so "$g_vcc" is global too. A null text is treated as an empty name and
    // is not global.
    std::string upper = text ? text : "";
    for (char& c : upper) c = UpperChar(c);
    return upper.compare(0, 3, "$G_") == 0 || upper == "$D_HI" || upper == "$D_LO" || upper == "$D_X";
}

// A global name inside a macro is the node of that name outside (or in
// another instance): the node inside joins it once every instance exists.
// The first to use the name makes it known, unqualified.
int mc_JoinGlobalName(CCTDoc* document, const char* text, int node) {
    CompileSession* session = GetCompileSession(document);
    if (!session) return kResultNoMemory;
    std::string name = text;
    for (char& c : name) c = UpperChar(c);
    std::vector<NodeNameEntry>& names = document->build.nodeNames;
    // The ground entry must stand first. The session's table stores positions in this list, and
    // "0" is entered under position 0.
    if (names.empty()) {
        names.push_back({"0", 0, -1, 1});
        if (int rc = session->nodes.Insert("0", 0)) return rc;
    }
    const int index = session->nodes.Find(name.c_str());
    if (index >= 0 && static_cast<size_t>(index) < names.size()) {
        // A name already known keeps its node, and the new one is made an alias of it. Nothing is
        // needed when both numbers are the same.
        const int existing = names[static_cast<size_t>(index)].node;
        return existing == node ? 0 : AliasNodesByNumber(document, node, existing);
    }
    try {
        names.push_back({name, node, 1, 0});
    } catch (const std::bad_alloc&) {
        return kResultNoMemory;
    }
    // The stored index is the position of the entry just added. The list and the table must grow
    // together, or a later lookup would read the wrong node.
    return session->nodes.Insert(name.c_str(), static_cast<int>(names.size() - 1));
}

// The macro's nodes in the circuit: pins take the part's nodes, the others
// new nodes named by their number in the scope. A node that several pins
// meet inside takes the later pin's node; a pin grounded inside grounds its
// node outside, and pins of one kind (both analog or both digital) that meet
// inside join their nodes outside. An analog and a digital pin stay apart:
// the interface between them is built where they meet.
int mc_RemapNodes(mc_Instance& instance) {
    CCTDoc* document = instance.document;
    const int highest = HighestNodeNumber(instance.macro);
    // Indexed by the macro's node number, with -1 for a node not yet placed. With the pins bound
    // to 1 and 2, the part on nodes 7 and 9 and a highest node of 3, the map reads 0, 7, 9, -1,
    // and node 3 then gets a new number.
    std::vector<int> map(static_cast<size_t>(highest) + 1, -1);
    map[0] = 0;
    std::vector<int> firstPin(static_cast<size_t>(highest) + 1, -1);
    for (size_t pin = 0; pin < instance.pinMap.size(); ++pin) {
        const int inner = instance.pinMap[pin];
        // Pins on the macro's ground are skipped here, because map[0] must stay 0. The next loop
        // grounds their nodes outside by an alias.
        if (inner <= 0 || inner > highest) continue;
        const size_t at = static_cast<size_t>(inner);
        // A later pin on the same inner node replaces the earlier one's number: outer nodes 7 and
        // 9 leave 9. A node that already maps to ground stays there, whatever a later pin brings.
        if (map[at] != 0) map[at] = instance.part->pinNodes[pin];
        if (firstPin[at] < 0) firstPin[at] = static_cast<int>(pin);
    }
    for (size_t pin = 0; pin < instance.pinMap.size(); ++pin) {
        const int inner = instance.pinMap[pin];
        if (inner < 0 || inner > highest) continue;
        const NodeSlot outer{instance.part, static_cast<int>(pin)};
        int rc = 0;
        if (inner == 0) {
            rc = AddNodeAlias(document, outer, NodeSlot{});
        } else {
            const int first = firstPin[static_cast<size_t>(inner)];
            // The first pin on an inner node has nothing to join. Each later one is compared with
            // that first pin and joined to it only if both are analog or both digital.
            if (first != static_cast<int>(pin) &&
                IsDigitalPin(instance.part, first) == IsDigitalPin(instance.part, static_cast<int>(pin)))
                rc = AddNodeAlias(document, NodeSlot{instance.part, first}, outer);
        }
        if (rc) return rc;
    }
    SpiceStatementContext context;
    context.document = document;
    context.scope = instance.scope;
    for (int node = 1; node <= highest; ++node) {
        // Nodes that took a pin's number are left alone; only the inner ones get a node of the
        // instance scope, named by their number as text.
        if (map[static_cast<size_t>(node)] >= 0) continue;
        if (int rc = AssignNode(context, std::to_string(node), &map[static_cast<size_t>(node)])) return rc;
    }
    for (SchematicObject* copy : instance.copies)
        for (int pin = 0; pin < copy->pinCount; ++pin) {
            int32_t& node = copy->pinNodes[pin];
            // Unconnected pins hold a negative number and keep it. The numbers are replaced in
            // place, so a second pass would map numbers of the circuit as if they were the
            // macro's.
            if (node >= 0 && node <= highest) node = map[static_cast<size_t>(node)];
        }
    // V(X1.OUT) finds the node the macro's text OUT names.
    for (PoolItem* item = document->gridTexts.first; item; item = item->next) {
        if (item->type < 0) continue;
        auto* statement = static_cast<GridTextObject*>(item);
        if (statement->scope != instance.scope || !(statement->flags & kGridTextNamesNode) || !statement->text)
            continue;
        if (statement->node < 0 || statement->node > highest) continue;
        statement->node = map[static_cast<size_t>(statement->node)];
        const int rc = mc_IsGlobalName(statement->text)
                           ? mc_JoinGlobalName(document, statement->text, statement->node)
                           : BindScopeNodeName(document, instance.scope, statement->text, statement->node);
        if (rc) return rc;
    }
    return 0;
}

// A netlist written from the compile keeps the parameters as written: each
// declared one as a hidden "$.P name" attribute of the part with its default
// ("0" without one) and a "$XP name" attribute with the value given for it.
int mc_RecordParameters(mc_Instance& instance, const std::vector<MacroParameter>& declared,
                        const std::vector<std::string>* supplied) {
    for (size_t i = 0; i < declared.size(); ++i) {
        const MacroParameter& parameter = declared[i];
        PartAttribute* fallback = SetAttribute(instance.document, instance.part, ("$.P " + parameter.name).c_str(),
                                               parameter.hasDefault ? parameter.fallback.c_str() : "0");
        if (!fallback) return kResultNoMemory;
        fallback->flags |= kAttrTemporary;
        std::string actual;
        if (!supplied) {
            const char* given = GetAttributeText(instance.part, (std::string(kParamPrefix) + parameter.name).c_str());
            actual = given ? given : "";
        } else if (i < supplied->size()) {
            actual = (*supplied)[i];
        }
        // Where nothing was given, only the default attribute is written, so a default in use can
        // be told from a value that was supplied.
        if (actual.empty()) continue;
        PartAttribute* value =
            SetAttribute(instance.document, instance.part, ("$XP " + parameter.name).c_str(), actual.c_str());
        if (!value) return kResultNoMemory;
        value->flags |= kAttrTemporary;
    }
    return 0;
}

// The supplied text of a reference: its list from the '(' on, "" without one.
std::string mc_SuppliedText(const std::string& reference) {
    const size_t open = reference.find('(');
    return open == std::string::npos ? std::string() : reference.substr(open);
}

}  // namespace

void ResetSourceFiles(CCTDoc* document) {
    if (!document) return;
    // Clears the table and fills in scopes 0 and 1 again. Instance scopes add their entries as
    // they are expanded.
    document->sourceFiles.clear();
    RecordScopeSourceFile(document, 0);
    RecordScopeSourceFile(document, 1);
}

void RecordScopeSourceFile(CCTDoc* document, int scope) {
    DefineTable* table = GetDefineTable(document);
    const CircuitScope* record = GetScope(table, scope);
    if (!document || !record || scope < 0) return;
    try {
        std::vector<SourceFileEntry>& files = document->sourceFiles;
        // The scope number is the index, so the table grows to reach it, and scopes skipped on the
        // way have empty entries.
        if (files.size() <= static_cast<size_t>(scope)) files.resize(static_cast<size_t>(scope) + 1);
        SourceFileEntry& entry = files[static_cast<size_t>(scope)];
        entry = SourceFileEntry{};
        // The circuit's own messages name no file: the user is looking at it.
        if (scope == 1) return;
        entry.fileName = record->path;
        entry.instanceName = record->prefix;
        entry.caller = record->instancePart;
        // Only the macro circuits this compile opened are known to stay open
        // as long as the entry names them (they are closed with the compile).
        CompileSession* session = GetCompileSession(document);
        // The pointer is looked up among the session's documents before it is stored. For a
        // circuit from the keeper the entry names the file but holds no document.
        if (session && record->document &&
            std::find(session->macroDocuments.begin(), session->macroDocuments.end(), record->document) !=
                session->macroDocuments.end())
            entry.document = record->document;
        entry.textPosition = record->startPosition > 0 ? static_cast<int32_t>(record->startPosition) : 0;
        entry.page = record->page;
    } catch (const std::bad_alloc&) {
        // Messages then name no file; nothing else reads the table.
    }
}

std::string FindMacroFile(const std::string& name) {
    std::string bare;
    for (char c : name)
        if (c != '"') bare += c;
    bare = mc_Trim(bare);
    if (bare.empty()) return bare;
    char out[kPathSize] = "";
    auto exists = [&out](const std::string& candidate) {
        // A successful test leaves the resolved path in `out`, which is what the function returns.
        // After a failed one its content must not be used.
        return ResolveMacroFileName(out, candidate.c_str()) == 0 && CheckFileExists(out) == 0;
    };
    char extension[kPathSize] = "";
    GetExtension(extension, bare.c_str());
    // A name with an extension is tried as it stands. "amp" without one is tried as amp.MAC,
    // amp.mac, amp.CIR and amp.cir, and the first file that exists is taken. If none does, the
    // bare name is returned and mc_Open reports it as missing.
    if (extension[0]) return exists(bare) ? std::string(out) : bare;
    for (const char* added : {".MAC", ".mac", ".CIR", ".cir"})
        if (exists(bare + added)) return out;
    return bare;
}

int ExpandMacroInstance(CCTDoc* document, SchematicObject* part) {
    DefineTable* table = GetDefineTable(document);
    CompileSession* session = GetCompileSession(document);
    if (!table || !session) {
        ReportCompileOutOfMemory();
        return kResultShown;
    }
    mc_Instance instance;
    instance.document = document;
    instance.part = part;
    instance.calling = PartScope(part);
    // Each instance takes the number after the highest scope in use, so two parts with the same
    // macro file keep their defines and node names apart.
    instance.scope = table->highestScope + 1;
    if (EnsureScopes(table, instance.scope)) return kResultShown;
    table->scopes[static_cast<size_t>(instance.scope)] = CircuitScope{};
    table->scopes[static_cast<size_t>(instance.scope)].kind = kScopeKindSchematic;
    table->scopes[static_cast<size_t>(instance.scope)].instancePart = part;
    const char* partName = GetAttributeText(part, kAttrPart);
    if (NameInstanceScope(table, instance.scope, instance.calling, partName ? partName : "")) return kResultShown;

    // FILE names the macro file; arguments written after it are values by
    // position. Defines in it are put in; a text they do not change keeps the
    // user's spelling, which names the file on a case-sensitive disk.
    const char* fileText = GetAttributeText(part, kAttrFile);
    std::string reference = mc_Trim(fileText ? fileText : "");
    {
        int error = 0;
        const std::string substituted = mc_Trim(SubstitutedAttribute(document, part, kAttrFile, false, &error));
        if (error) {
            // These two results are passed on as they are; other codes are turned into a message
            // for the part here.
            if (error == kResultShown || error == kResultPending) return error;
            RecordPartLocation(part);
            return ReportCompilerMessage(part, instance.calling, nullptr, error);
        }
        if (CompareNoCase(substituted.c_str(), reference.c_str()) != 0) reference = substituted;
    }
    std::string file;
    std::vector<std::string> supplied;
    bool hasArguments = false;
    int rc = SplitMacroReference(document, reference.c_str(), part, &file, &supplied, &hasArguments);
    if (rc) return rc;
    instance.path = FindMacroFile(file);
    int code = 0;
    instance.macro = mc_Open(session, instance.path, &code);
    // The name is tried as a file first. The search by macro name runs only for a reference that
    // brings no arguments and a part that has no parameter attributes, and not after memory ran
    // out.
    if (!instance.macro && code != kResultNoMemory && !hasArguments && !mc_HasParameterAttributes(part)) {
        // A macro name: a .MACRO statement of the part's scope, else a library entry.
        std::string mapped;
        bool found = FindMacroStatement(document, file.c_str(), instance.calling, &mapped);
        CircuitModels* models = GetCircuitModels(document);
        if (!found && models) {
            char text[kPathSize * 2] = "";
            LibrarySearch search;
            search.name = file.c_str();
            search.mode = kFindMacro;
            search.buffer = text;
            search.bufferSize = sizeof text;
            FindInLibraries(models, search);
            if (search.reported || search.error) return kResultShown;
            // An empty buffer after the search means that the libraries have no entry of that
            // name.
            found = text[0] != 0;
            if (found) mapped = mc_Trim(text);
        }
        if (found) {
            // The mapped text may carry its own arguments, so it is split again and they become
            // the supplied values. The result is tried only as a file, so one mapping does not
            // lead to another.
            reference = mapped;
            rc = SplitMacroReference(document, reference.c_str(), part, &file, &supplied, &hasArguments);
            if (rc) return rc;
            instance.path = FindMacroFile(file);
            instance.macro = mc_Open(session, instance.path, &code);
        }
    }
    if (!instance.macro) {
        if (code == kResultNoMemory) {
            ReportCompileOutOfMemory();
            return kResultShown;
        }
        SetPendingText(file.c_str());
        return mc_Fail(instance, kResultNoSuchFile, file.c_str());
    }
    {
        CircuitScope* scope = GetScope(table, instance.scope);
        scope->path = instance.path;
        scope->name = mc_BaseName(instance.path);
        scope->document = instance.macro;
    }
    // Needs the path and document stored just above, because the entry is filled from the scope.
    // It comes before the checks below, so that their messages can draw on it.
    RecordScopeSourceFile(document, instance.scope);
    // Checked before anything is copied, so a macro that contains itself adds no parts to the
    // circuit.
    if ((rc = mc_CheckRecursion(instance)) != 0) return rc;
    // A hidden circuit has no view to number it on change: it is numbered here.
    if (NumberNodes(instance.macro) == kResultNoMemory) {
        ReportCompileOutOfMemory();
        return kResultShown;
    }
    if (!instance.macro->build.missingHiddenNode.empty())
        return mc_Fail(instance, kMcMsgHiddenNodeMissing, instance.macro->build.missingHiddenNode.c_str());

    instance.pinMap.assign(static_cast<size_t>(std::max(part->pinCount, 0)), -1);
    std::vector<MacroParameter> declared;
    std::string declaredText;
    // Statements are copied before they are read, since mc_ReadStatements walks the records of the
    // instance scope. That pass fills pinMap and the declared list, which the steps after it need.
    rc = mc_CopyParts(instance);
    if (!rc) rc = mc_CopyStatements(instance, table);
    if (!rc) rc = mc_ReadStatements(instance, table, &declared, &declaredText);
    // The helpers above return this code without a message, so the report is made once here.
    if (rc == kResultNoMemory) {
        ReportCompileOutOfMemory();
        return kResultShown;
    }
    if (rc) return rc;
    if ((rc = mc_CheckPinsBound(instance)) != 0) return rc;
    if (table->textPreserving &&
        (rc = mc_RecordParameters(instance, declared, hasArguments ? &supplied : nullptr)) != 0) {
        ReportCompileOutOfMemory();
        return kResultShown;
    }
    // From here the order matters. Parameter values are defined before PrepareScopeDefines
    // completes the scope, and the models are read after it. The nodes are renumbered last, when
    // the copies and node names still hold the macro's numbers.
    rc = BindMacroParameters(document, part, instance.scope, declared, hasArguments ? &supplied : nullptr, declaredText,
                             mc_SuppliedText(reference));
    if (!rc) rc = PrepareScopeDefines(table, instance.scope);
    if (!rc) rc = mc_ReadModels(instance);
    if (!rc) rc = mc_RemapNodes(instance);
    if (rc == kResultNoMemory) {
        ReportCompileOutOfMemory();
        return kResultShown;
    }
    return rc;
}
