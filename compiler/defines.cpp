/*
 * Holds a circuit's defines by scope and replaces their names in statement and attribute text.
 * ParseDefineStatement takes a statement apart and AddDefine checks and stores it in the
 * DefineTable, whose scopes and entry arrays share one index: 0 for the global include, 1 for the
 * circuit's own file, 2 and up for instances. Once a scope is read, PrepareScopeDefines works out
 * tolerances and expands the stored values. SubstituteDefines and the attribute functions hand
 * upper-cased text to df_SubstituteInPlace. NameInstanceScope must set an instance's prefix before
 * names there are qualified, and growth moves entries and scopes, so pointers to them do not
 * outlast an addition.
 */
#include "compiler/defines.h"

#include <strings.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "compiler/scanner.h"
#include "compiler/session.h"
#include "compiler/support.h"
#include "core/chars.h"
#include "core/memory.h"
#include "core/port.h"
#include "core/preferences.h"
#include "core/result.h"
#include "document/attributes.h"
#include "document/ctdoc.h"
#include "expr/compiled.h"
#include "expr/symbols.h"

// Stands before each name qualified in scope 0, so GAIN there becomes 'TARNINC'.GAIN.
// InitRootScopes stores the same text as the scope's prefix, which lets FindForWord lead a
// qualified name back to scope 0.
const char* const kGlobalIncludePrefix = "'TARNINC'";

namespace {

// df_CheckDefineName and df_CallFailure hand these ids on as plain ints with 0 for "no message",
// so an id of 0 cannot be added.
enum DefineMessage : int {
    kMsgDefineNoParen = 10880,
    kMsgDefineTooComplex = 10881,
    kMsgDefineMissingName = 10882,
    kMsgDefineRecursive = 10883,
    kMsgDefineArgCount = 10884,
    kMsgDefineDuplicate = 10885,
    kMsgDefineBadChar = 10886,
    kMsgDefineReserved = 10889,
    kMsgDefineMissingBrace = 10890,
    kMsgDefineRefersToItself = 10895,
    kMsgDefineArrayName = 10936,
    kMsgDefineExpecting = 11900,
    kMsgDefineExtraText = 11903,
    kMsgDefineMissingLot = 19891,
    kMsgDefineLotStatic = 19892,
    kMsgDefineBadIdentifier = 19893,
};

bool df_IsDelimiter(const DefineTable* table, char c) {
    // With slashDelimiter off, A/B is read as one word and looked up whole; with it on, A and B
    // are looked up separately. A null table leaves the slash to the character class.
    if (c == '/' && table && !table->slashDelimiter) return false;
    return HasCharClass(c, CC_EXPR_DELIM);
}

// A word of the substitution runs to the next delimiter, brace or quote.
bool df_EndsWord(const DefineTable* table, char c) {
    return df_IsDelimiter(table, c) || c == '{' || c == '}' || c == '"';
}

// Upper-cases outside double quotes; line breaks become blanks unless kept.
void df_UpperCopy(const char* text, std::string& out, bool breaksToBlanks) {
    const size_t length = std::strlen(text);
    out.resize(length);
    char* to = out.data();
    bool quoted = false;
    for (size_t i = 0; i < length; ++i) {
        char c = text[i];
        // The quote is toggled before the case test, so text between quotes keeps its case. Line
        // breaks are replaced inside quotes as well, and the length never changes.
        if (c == '"') quoted = !quoted;
        if (!quoted) c = UpperChar(c);
        if (breaksToBlanks && (c == '\r' || c == '\n')) c = ' ';
        to[i] = c;
    }
}

// The result is a heap copy the caller frees, or null when memory runs out, which the callers have
// to test.
char* df_Duplicate(const std::string& text) { return DuplicatePrefix(text.c_str(), static_cast<int>(text.size())); }

// Releases the texts an entry owns, both for stored entries in Clear and for one AddDefine could
// not finish. The argument list needs argCount as it was when the list was made.
void df_FreeEntry(DefineEntry* e) {
    FreeString(&e->name);
    FreeString(&e->qualifiedName);
    FreeString(&e->value);
    if (e->argNames) FreeArgumentList(e->argNames, e->argCount);
    e->argNames = nullptr;
    FreeString(&e->displayName);
    FreeString(&e->toleranceText);
    FreeString(&e->sourceValue);
    FreeString(&e->sourceFile);
}

// The pointer borrows the scope's own string, so it holds only until the path is changed or the
// scopes vector grows.
const char* df_ScopePath(DefineTable* table, int scope) {
    CircuitScope* s = GetScope(table, scope);
    return s ? s->path.c_str() : "";
}

// Records the statement's place as the message's source; kinds 1 and 4 name a
// part or a statement record, kind 2 a line of a page.
void df_MarkErrorLocation(const StatementSource& source) {
    if ((source.SourceKind == kSourceObject || source.SourceKind == kSourceOtherObject) && source.SourceRef) {
        // SourceRef is only an integer here; the pool item's type tag decides what it points at,
        // and an item of another type leaves the location unmarked.
        PoolItem* item = reinterpret_cast<PoolItem*>(source.SourceRef);
        if (item->type == kPoolSchematicObject)
            ShowErrorSource(kOriginPart, item);
        else if (item->type == kPoolGridText)
            ShowErrorSource(kOriginStatement, item);
    }
}

SchematicObject* df_SourcePart(const StatementSource& source) {
    if ((source.SourceKind == kSourceObject || source.SourceKind == kSourceOtherObject) && source.SourceRef) {
        PoolItem* item = reinterpret_cast<PoolItem*>(source.SourceRef);
        if (item->type == kPoolSchematicObject) return reinterpret_cast<SchematicObject*>(item);
    }
    return nullptr;
}

// Marks the place first, then reports. Whatever the reporter returns becomes kResultPending or
// kResultShown, so a caller can return the result directly as its failure code.
int df_Report(const StatementSource& source, const char* rows, int id, ...) {
    df_MarkErrorLocation(source);
    va_list args;
    va_start(args, id);
    int rc = ReportCompilerMessageV(df_SourcePart(source), source.Scope, rows, id, args);
    va_end(args);
    return rc == kResultPending ? kResultPending : kResultShown;
}

// 10889 for a reserved symbol (PI allowed), 10886 for a name that is not a
// plain identifier; 0 when the name is good.
int df_CheckDefineName(const char* name, bool hasArgs) {
    if (IsReservedSymbol(name, hasArgs) && CompareNoCase(name, "PI") != 0) return kMsgDefineReserved;
    // A nonzero result is the bad case here, the reverse of what the function's name suggests.
    if (IsPlainIdentifier(name)) return kMsgDefineBadChar;
    return 0;
}

// A .DEFINE is seen everywhere. For a PCB netlist it is the only kind seen. Otherwise instance
// parameters are seen without braces too, while the other kinds, .PARAM among them, need a brace
// level above 0.
bool df_KindVisible(const DefineTable* table, int kind, int braceLevel) {
    if (kind == kDotDefine) return true;
    if (table->pcbNetlist) return false;
    if (kind == kDefineKindInstanceParam) return true;
    return braceLevel > 0;
}

// The comparison is exact, so the word must already be upper-case like the stored names. The first
// visible entry wins, which matters because AddDefine lets a .PARAM or .FUNC name repeat in a text
// scope. A hidden entry is passed over and a later one of the same name can still match.
DefineEntry* df_MatchInScope(DefineTable* table, const char* word, size_t length, int scope, int braceLevel) {
    if (scope < 0 || scope >= table->scopeSlots) return nullptr;
    for (int i = 0; i < table->entryCounts[scope]; ++i) {
        DefineEntry* e = &table->entries[scope][i];
        // An entry AddDefine retired for a bad argument name has a null name and is skipped here.
        if (!e->name || static_cast<size_t>(e->nameLength) != length) continue;
        if (std::memcmp(e->name, word, length) != 0) continue;
        if (!df_KindVisible(table, e->kind, braceLevel)) continue;
        return e;
    }
    return nullptr;
}

// Whether the word is a parameter of the instance part of the scope ("$Param
// WORD" attribute).
bool df_IsInstanceParameter(DefineTable* table, int scope, const char* word, size_t length) {
    CircuitScope* s = GetScope(table, scope);
    if (!s || !s->instancePart) return false;
    // For the word GAIN the attribute looked up is "$Param GAIN". The word is not terminated at
    // its length, hence the append with a count.
    std::string name = "$Param ";
    name.append(word, length);
    return FindAttribute(s->instancePart, name.c_str()) != nullptr;
}

// Searches the word's own scope, then the global scope, then for some text subcircuits the scope
// of the caller. The nearest definition therefore hides the ones further out.
DefineEntry* df_FindVisible(DefineTable* table, const char* word, size_t length, int scope, int braceLevel) {
    if (DefineEntry* e = table->FindForWord(word, length, scope, braceLevel)) return e;
    // A parameter of the instance that has no visible entry of its own ends the search. Without
    // this a global define of the same name would take the parameter's place.
    if (scope >= 2 && df_IsInstanceParameter(table, scope, word, length)) return nullptr;
    if (scope != 0) {
        if (DefineEntry* e = table->FindForWord(word, length, 0, braceLevel)) return e;
    }
    // A text subcircuit defined in the file of its schematic caller sees the
    // caller's defines.
    CircuitScope* s = GetScope(table, scope);
    // Both scopes must come from the same non-empty path, and the parent must be a schematic. A
    // subcircuit from another file does not see its caller's defines.
    if (scope >= 2 && s && s->kind == kScopeKindText && s->instancePart) {
        int parent = PartScope(s->instancePart);
        CircuitScope* p = GetScope(table, parent);
        if (p && parent != scope && p->kind == kScopeKindSchematic && !s->path.empty() && s->path == p->path)
            return table->FindForWord(word, length, parent, braceLevel);
    }
    return nullptr;
}

// Loads once for the table and once more for each schematic instance scope, when a lookup first
// needs it. Later calls return 0 at once.
int df_LoadLibraryDefines(DefineTable* table, int scope) {
    CircuitScope* s = GetScope(table, scope);
    bool macroScope = s && scope >= 2 && s->kind == kScopeKindSchematic && !s->libraryDefinesLoaded;
    if (table->libraryDefinesLoaded && !macroScope) return 0;
    // Both flags are set before the load, so a substitution made during it cannot start the load
    // again. A load that failed is not tried again either.
    table->libraryDefinesLoaded = 1;
    if (macroScope) s->libraryDefinesLoaded = 1;
    return LoadLibraryDefines(table, scope);
}

// The text a substitution has still to scan. It sits at the end of its buffer,
// so that a replacement goes in front of it without moving what follows: a
// define that keeps re-inserting itself costs the text it produces, not that
// text times the number of insertions.
class df_PendingText {
public:
    // Takes the text over by move; at_ starts at 0, so nothing lies free in front until characters
    // have been moved out or replaced.
    explicit df_PendingText(std::string text) : buffer_(std::move(text)) {}
    // The text, terminated by the buffer's own terminator.
    const char* data() const { return buffer_.c_str() + at_; }
    size_t size() const { return buffer_.size() - at_; }
    char operator[](size_t k) const { return buffer_[at_ + k]; }
    // Moves the first n characters to the end of `done`.
    void MoveTo(std::string& done, size_t n) {
        // The moved characters stay in the buffer in front of at_, and that room is what Replace
        // later writes into.
        done.append(buffer_, at_, n);
        at_ += n;
    }
    // Replaces the first n characters by `text`.
    void Replace(size_t n, const std::string& text) {
        // The replaced characters become free room first. With "GAIN+1" and "(A*B)" for 4
        // characters, at_ becomes 4, which is less than the 5 needed. The buffer is rebuilt as 5
        // blanks and "+1" with at_ at 5, and the text is then copied to 0, giving "(A*B)+1".
        at_ += n;
        if (text.size() > at_) {
            // Room for at least as much as the remaining text about doubles the buffer at each
            // rebuild, so repeated insertions seldom copy what follows.
            const size_t room = std::max(text.size(), size());
            std::string grown(room, ' ');
            grown.append(buffer_, at_, std::string::npos);
            buffer_.swap(grown);
            at_ = room;
        }
        // Cannot go below 0: either the free room was already large enough or the branch above has
        // just made it so.
        at_ -= text.size();
        if (!text.empty()) std::memcpy(&buffer_[at_], text.data(), text.size());
    }

private:
    std::string buffer_;
    // Index of the first character still to scan, never past the end of the buffer as long as
    // callers pass an n of at most size().
    size_t at_ = 0;
};

// The position of the parenthesis that closes the one at `open`, or npos.
size_t df_MatchingParenIn(const char* text, size_t size, size_t open) {
    // Nested pairs are counted, so for "F(A,(B))" and open 1 the result is 7, not 6. The scan
    // stops at size, even when a terminator lies further on.
    int depth = 0;
    for (size_t i = open; i < size; ++i) {
        if (text[i] == '(')
            ++depth;
        else if (text[i] == ')' && --depth == 0)
            return i;
    }
    return std::string::npos;
}

// Why a call could not be expanded: the message and its argument.
struct df_CallFailure {
    int id = 0;
    // Borrowed from the entry's name or a literal, so it is not freed and must be used while the
    // entry still stands.
    const char* arg = nullptr;
};

// The expansion of the function-like define's call whose word begins `at` (the
// rest of the text, `size` bytes): 0 with the replacement in *out and the length
// through the closing parenthesis in *consumed; -1 with *failure set when the
// call is malformed (nothing reported); kResultShown after an out-of-memory
// message. Only the call itself is read, however long the text after it.
int df_ExpandCallAt(const DefineEntry* entry, const char* at, size_t size, size_t wordLength, char** out,
                    size_t* consumed, df_CallFailure* failure) {
    *out = nullptr;
    // Blanks may stand between the name and its parenthesis, so "F (2)" is a call like "F(2)".
    size_t j = wordLength;
    while (j < size && at[j] == ' ') ++j;
    if (j >= size || at[j] != '(') {
        *failure = {kMsgDefineNoParen, entry->name};
        return -1;
    }
    size_t close = df_MatchingParenIn(at, size, j);
    if (close == std::string::npos) {
        *failure = {kMsgDefineExpecting, ")"};
        return -1;
    }
    // SplitArgumentList fails unless it meets the closing parenthesis, so that is passed along.
    // For "F(2,3)+1" j is 1 and close is 5, and inner becomes "2,3)".
    std::string inner(at + j + 1, close - j);  // through the closing parenthesis
    char** args = nullptr;
    int error = 0;
    int n = SplitArgumentList(&args, inner.c_str(), &error);
    // A negative count with error set means memory ran out. A negative count without it is a
    // malformed list and falls into the count check below, since argCount is never negative.
    if (n < 0 && error) {
        ReportCompileOutOfMemory();
        return kResultShown;
    }
    if (n != entry->argCount) {
        if (args) FreeArgumentList(args, n);
        *failure = {kMsgDefineArgCount, nullptr};
        return -1;
    }
    // Identifiers of the body of any length are compared whole with the formal
    // argument names; the result grows as needed.
    std::string result;
    // Arguments go straight into the result and are not looked at again here. For F(A,B) with body
    // A+B, the call F(B,1) gives B+1; replacing one name after the other in the whole body would
    // give 1+1.
    const char* body = entry->value ? entry->value : "";
    for (const char* p = body; *p;) {
        if (*p == '"') {
            // A quoted part is copied whole, so a formal name inside it is not replaced. Without a
            // closing quote the rest of the body is copied.
            const char* q = std::strchr(p + 1, '"');
            const char* end = q ? q + 1 : p + std::strlen(p);
            result.append(p, end);
            p = end;
        } else if (HasCharClass(*p, CC_ALPHA)) {
            const char* s = p;
            while (HasCharClass(*p, CC_IDENT)) ++p;
            const size_t len = static_cast<size_t>(p - s);
            int match = -1;
            for (int a = 0; a < entry->argCount; ++a) {
                const char* name = entry->argNames ? entry->argNames[a] : nullptr;
                // Length and bytes must both agree: a formal argument A leaves AB alone.
                if (name && std::strlen(name) == len && std::memcmp(name, s, len) == 0) {
                    match = a;
                    break;
                }
            }
            if (match >= 0)
                result += args[match];
            else
                result.append(s, len);
        } else if (HasCharClass(*p, CC_DIGIT) || *p == '.') {
            // A number with its exponent and suffix is one run.
            const char* s = p;
            while (HasCharClass(*p, CC_IDENT) || *p == '.') ++p;
            // Taking the run whole keeps its letters from being read as names: with a formal
            // argument K, 10K stays 10K.
            result.append(s, p);
        } else {
            result.push_back(*p++);
        }
    }
    if (args) FreeArgumentList(args, n);
    *out = df_Duplicate(result);
    if (!*out) {
        ReportCompileOutOfMemory();
        return kResultShown;
    }
    *consumed = close + 1;
    return 0;
}

// Every replacement is scanned again, so the work of a substitution is the text
// it inserts. Growing replacements (a call that passes its argument on with more
// text) can insert far more than the final text holds; past this much the define
// is too complex, as past the insertion and length bounds.
constexpr size_t kMaxInsertedText = 2 * kMaxSubstitutedLength;

// True when the entry's value leads back to the entry itself, directly or
// through other entries: such a value grows without end, and the user is told
// that, not that it is too complex.
bool df_RefersToItself(DefineTable* table, const DefineEntry* entry, int scope) {
    // seen holds each entry reached and work those whose values are still to be read. With A as
    // B+1 and B as A*2, starting at A reaches B, whose value leads back to A, and the result is
    // true. A loop that does not pass through the starting entry ends because its entries are
    // already in seen.
    std::vector<const DefineEntry*> seen{entry};
    std::vector<const DefineEntry*> work{entry};
    // The limit ends the search in a very large web of defines; the answer is then false and the
    // user gets the "too complex" message.
    while (!work.empty() && seen.size() < 4096) {
        const DefineEntry* e = work.back();
        work.pop_back();
        const char* value = e->value ? e->value : "";
        for (size_t at = 0, n = std::strlen(value); at < n;) {
            size_t length = 0;
            while (at + length < n && !df_EndsWord(table, value[at + length])) ++length;
            if (length == 0) {
                ++at;
                continue;
            }
            if (HasCharClass(value[at], CC_ALPHA)) {
                // Looked up at brace level 1, so that .PARAM and .FUNC entries count even where
                // the value has no braces.
                const DefineEntry* next = df_FindVisible(table, value + at, length, scope, 1);
                if (next == entry) return true;
                if (next && std::find(seen.begin(), seen.end(), next) == seen.end()) {
                    seen.push_back(next);
                    work.push_back(next);
                }
            }
            at += length;
        }
    }
    return false;
}

// The statement that made an entry, as the user wrote it.
const char* df_StatementOf(const DefineEntry* entry) {
    switch (entry->kind) {
        case 13: return ".PARAM";
        case 14: return ".FUNC";
        case 23: return "parameter";
        default: return ".DEFINE";
    }
}

int df_ReportTooComplex(DefineTable* table, const DefineEntry* entry, int scope, const std::string& expanding) {
    if (!df_RefersToItself(table, entry, scope))
        return table->ReportExpansionError(kMsgDefineTooComplex, entry, scope, expanding.c_str(), nullptr);
    // The message argument reads like ".PARAM GAIN". The text being expanded is left out of this
    // message, while the "too complex" one shows it.
    std::string named = df_StatementOf(entry);
    named += " ";
    named += entry->displayName ? entry->displayName : (entry->name ? entry->name : "");
    return table->ReportExpansionError(kMsgDefineRefersToItself, entry, scope, nullptr, named.c_str());
}

// Walks the text from left to right, moving finished pieces to `done` and putting each replacement
// back at the front of `rest`. Quoted text, numbers and calls of device quantities pass through
// unchanged. On failure buf holds the text as far as it got and the result is nonzero.
int df_SubstituteInPlace(DefineTable* table, std::string& buf, int scope, int literal, int markerMode) {
    // Literal text counts as standing inside braces from the start, and its own braces then leave
    // the level alone.
    int level = literal ? 1 : 0;
    int insertions = 0;
    size_t inserted = 0;
    // `done` is final: a replacement is scanned again, but never what lies before it.
    std::string done;
    done.reserve(buf.size());
    df_PendingText rest(std::move(buf));
    // A moved-from string has no defined content, so it is emptied before it is used again.
    buf.clear();
    auto whole = [&]() { return done + std::string(rest.data(), rest.size()); };
    // A failed substitution hands back the text as far as it got.
    auto fail = [&](int rc) {
        buf = whole();
        return rc;
    };
    while (rest.size() > 0) {
        char c = rest[0];
        if (c == '"') {
            const void* q = rest.size() > 1 ? std::memchr(rest.data() + 1, '"', rest.size() - 1) : nullptr;
            // An opening quote without a partner takes the whole rest of the text with it
            // unchanged.
            rest.MoveTo(done, q ? static_cast<size_t>(static_cast<const char*>(q) - rest.data()) + 1 : rest.size());
            continue;
        }
        if (c == '{' || c == '}') {
            if (!literal) level += c == '{' ? 1 : -1;
            rest.MoveTo(done, 1);
            continue;
        }
        if (df_IsDelimiter(table, c)) {
            rest.MoveTo(done, 1);
            continue;
        }
        // The first character is no delimiter, brace or quote by now, so length is at least 1 and
        // each pass uses up some text.
        size_t length = 0;
        while (length < rest.size() && !df_EndsWord(table, rest[length])) ++length;
        // Moves a number and its suffix as one word, so a define named K does not touch 10K.
        if (!HasCharClass(c, CC_ALPHA)) {
            rest.MoveTo(done, length);
            continue;
        }
        // With BracesRequired on, a word outside braces stays as written even when it names a
        // .DEFINE.
        const bool mayReplace = !table->BracesRequired || level > 0;
        if (!mayReplace) {
            rest.MoveTo(done, length);
            continue;
        }
        // Node and device-quantity calls keep their arguments: V(R1) names the
        // part R1 even when R1 is a define.
        if (length < 15) {
            size_t j = length;
            while (j < rest.size() && rest[j] == ' ') ++j;
            if (j < rest.size() && rest[j] == '(' && IsDeviceArgumentName(std::string(rest.data(), length).c_str())) {
                size_t close = df_MatchingParenIn(rest.data(), rest.size(), j);
                // Without a closing parenthesis the scan ends here. The rest is moved over
                // unreplaced, the markers are still handled, and the result is 0.
                if (close == std::string::npos) break;
                rest.MoveTo(done, close + 1);
                continue;
            }
        }
        // Must come before the lookup, because loading can add entries and move the array the
        // found entry lies in.
        if (level > 0 && !table->NoLibraryDefines) {
            int rc = df_LoadLibraryDefines(table, scope);
            if (rc) return fail(rc);
        }
        DefineEntry* e = df_FindVisible(table, rest.data(), length, scope, level);
        // A null value belongs to an entry PrepareScopeDefines has detached while expanding it;
        // its name is left in the text.
        if (!e || !e->value) {
            rest.MoveTo(done, length);
            continue;
        }
        // EvaluateUsedDefines later gives a number only to entries marked here.
        e->used = 1;
        // Stops chains that go on replacing without making the text longer, such as A standing for
        // B and B for A, which the length bounds below would catch only much later.
        if (++insertions > kMaxInsertionsPerSubstitution)
            return fail(df_ReportTooComplex(table, e, scope, whole()));
        std::string replacement;
        size_t consumed = length;
        if (e->IsFunctionLike()) {
            char* expanded = nullptr;
            df_CallFailure failure;
            int rc = df_ExpandCallAt(e, rest.data(), rest.size(), length, &expanded, &consumed, &failure);
            if (rc < 0) {
                // The message shows the whole text being expanded, as the public ExpandCall does.
                const std::string text = whole();
                // ExpandCall meets the same fault again and reports it, this time with the whole
                // text. done.size() is where the word begins in that text.
                return fail(table->ExpandCall(e, text.c_str(), done.size(), length, scope, &expanded, &consumed));
            }
            if (rc) return fail(rc);
            replacement = expanded;
            MemFree(expanded);
        } else {
            double stepped = 0;
            // A stepped run's number takes the place of the stored value, written with 16
            // significant digits. With RunIndex at -1 the port is not asked.
            if (table->RunIndex >= 0 && RunValuesOfDefines().SteppedValue(e->name, table->RunIndex, &stepped)) {
                char number[40];
                FormatBounded(number, sizeof number, "%.16g", stepped);
                replacement = number;
            } else {
                replacement = e->value;
            }
        }
        // The marks keep the value together among its neighbours: A+B inserted into GAIN*2 ends as
        // (A+B)*2, not A+B*2. A simple value needs none, and kMarkersRemove would only take them
        // out again.
        if (Prefs().addParenthesesToDefine && !e->simpleValue && markerMode != kMarkersRemove) {
            replacement.insert(replacement.begin(), kMarkerOpen);
            replacement.push_back(kMarkerClose);
        }
        // Counts text that is replaced again later, so it can pass its limit while the text itself
        // stays short. The length test counts the word's removal and runs before Replace.
        inserted += replacement.size();
        if (done.size() + rest.size() - consumed + replacement.size() > kMaxSubstitutedLength ||
            inserted > kMaxInsertedText)
            return fail(df_ReportTooComplex(table, e, scope, whole()));
        // The replacement stays in the text still to scan, so a define whose value names another
        // is followed to its end.
        rest.Replace(consumed, replacement);
    }
    // Picks up what is left after the early break; after a normal end there is nothing to move.
    rest.MoveTo(done, rest.size());
    buf.swap(done);
    if (markerMode == kMarkersToParentheses) {
        for (char& ch : buf) {
            if (ch == kMarkerOpen)
                ch = '(';
            else if (ch == kMarkerClose)
                ch = ')';
        }
    } else if (markerMode == kMarkersRemove) {
        std::string kept;
        kept.reserve(buf.size());
        for (char ch : buf)
            if (ch != kMarkerOpen && ch != kMarkerClose) kept.push_back(ch);
        buf.swap(kept);
    }
    return 0;
}

bool df_NeedsWork(const DefineTable* table, const std::string& text) {
    // An empty table still needs the full scan when the text has a brace, because library defines
    // are loaded only once a word inside braces is met.
    if (table->count == 0 && text.find('{') == std::string::npos) return false;
    if (text.empty()) return false;
    // A define's name starts with a letter, so it can stand at the very start or after a
    // delimiter, brace or quote. 10K has neither and skips the scan.
    if (HasCharClass(text[0], CC_ALPHA)) return true;
    for (char c : text)
        if (df_IsDelimiter(table, c) || c == '{' || c == '}') return true;
    return false;
}

void df_Trim(std::string& s) {
    size_t a = 0;
    while (a < s.size() && HasCharClass(s[a], CC_SPACE)) ++a;
    size_t b = s.size();
    while (b > a && HasCharClass(s[b - 1], CC_SPACE)) --b;
    s = s.substr(a, b - a);
}


// Where the next NAME=VALUE of a parameter list starts in the value text
// (npos when there is none): a name after a blank or comma, outside any
// brackets and quotes, followed by "=" that is not "==".
size_t df_NextAssignment(const std::string& value) {
    // For "2K CA=1N" the result is 3, the C of CA. Names inside brackets or quotes are passed
    // over, so an "=" in an argument list does not split the value.
    int depth = 0;
    bool quoted = false;
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '(' || c == '{' || c == '[') ++depth;
        if ((c == ')' || c == '}' || c == ']') && depth > 0) --depth;
        // Position 0 is ruled out because a name there belongs to the current value, and because
        // the next line reads the character before.
        if (depth || i == 0 || !HasCharClass(c, CC_ALPHA)) continue;
        const char before = value[i - 1];
        if (before != ',' && !HasCharClass(before, CC_SPACE)) continue;
        size_t j = i;
        while (j < value.size() && HasCharClass(value[j], CC_IDENT)) ++j;
        while (j < value.size() && (value[j] == ' ' || value[j] == '\t')) ++j;
        // "A == B" is a comparison within the value and does not start a new assignment.
        if (j < value.size() && value[j] == '=' && (j + 1 >= value.size() || value[j + 1] != '=')) return i;
    }
    return std::string::npos;
}

}  // namespace

namespace {

// Both answers are false, which leaves the values written in the circuit in force.
class NoDefineRunValues final : public DefineRunValues {
public:
    bool RunTimeValue(const char*, int, char*, size_t) override { return false; }
    bool SteppedValue(const char*, int, double*) override { return false; }
};

// The stepping owner installs it: a text measured on a finished run (a
// performance function over stepped runs) reads the values that run's
// stepping gave the defines. Without it no run has stepped values.
PortSlot<DefineRunValues, NoDefineRunValues> df_runValues{"DefineRunValues", PortFill::kAtStartup};

}  // namespace

DefineRunValues& RunValuesOfDefines() { return df_runValues.Get(); }

DefineRunValues* InstallDefineRunValues(DefineRunValues* port) { return df_runValues.Install(port); }


// ---- the table ------------------------------------------------------------------------------

DefineTable::~DefineTable() {
    Clear();
    ClearScopes();
}

// Drops the entries but keeps the scopes and their prefixes, which only ClearScopes removes.
// RunIndex -1 means no stepped run is selected.
void DefineTable::Init(CCTDoc* ownerDocument) {
    Clear();
    owner = ownerDocument;
    RunIndex = -1;
}

// Entry texts go first, then each scope's array, then the arrays over the scopes. With scopeSlots
// at 0 the lookups find nothing until EnsureSlots makes new arrays.
void DefineTable::Clear() {
    for (int s = 0; s < scopeSlots; ++s) {
        for (int i = 0; entries && i < entryCounts[s]; ++i) df_FreeEntry(&entries[s][i]);
        if (entries) MemFree(entries[s]);
    }
    MemFree(entries);
    MemFree(entryCounts);
    MemFree(entryCapacities);
    entries = nullptr;
    entryCounts = nullptr;
    entryCapacities = nullptr;
    count = 0;
    scopeSlots = 0;
    // Lets the table load the library defines again. The flags of the instance scopes lie in the
    // scopes and are not touched here.
    libraryDefinesLoaded = 0;
}

void DefineTable::ClearScopes() {
    scopes.clear();
    scopes.shrink_to_fit();
    // With -1 GetScope returns null for every index.
    highestScope = -1;
}

// n is the highest index wanted, not a count. From 4 slots, n = 4 gives 8 by doubling and n = 20
// gives 21. New slots are zeroed, so their scopes start with no entries, no capacity and a null
// array.
int DefineTable::EnsureSlots(int n) {
    if (n < scopeSlots) return 0;
    // Scopes are added one per instance: growing by one would copy the arrays
    // once per instance.
    const int slots = n + 1 > 2 * scopeSlots ? n + 1 : 2 * scopeSlots;
    const size_t old = static_cast<size_t>(scopeSlots);
    void* counts = entryCounts;
    void* caps = entryCapacities;
    void* arrays = entries;
    if (!ResizeZeroed(&counts, slots * sizeof(int32_t), old * sizeof(int32_t))) return kResultNoMemory;
    // Each pointer is stored as soon as its block is resized, since the old block may be gone.
    // scopeSlots is raised last, so a failure halfway leaves larger blocks behind a count that is
    // still right.
    entryCounts = static_cast<int32_t*>(counts);
    if (!ResizeZeroed(&caps, slots * sizeof(int32_t), old * sizeof(int32_t))) return kResultNoMemory;
    entryCapacities = static_cast<int32_t*>(caps);
    if (!ResizeZeroed(&arrays, slots * sizeof(DefineEntry*), old * sizeof(DefineEntry*))) return kResultNoMemory;
    entries = static_cast<DefineEntry**>(arrays);
    scopeSlots = slots;
    return 0;
}

int DefineTable::EntryCount(int scope) const { return scope >= 0 && scope < scopeSlots ? entryCounts[scope] : 0; }

DefineEntry* DefineTable::Entry(int scope, int index) {
    if (scope < 0 || scope >= scopeSlots || index < 0 || index >= entryCounts[scope]) return nullptr;
    // Points into the scope's array, so it holds only until an addition to that scope makes the
    // array grow.
    return &entries[scope][index];
}

// Ignores case and returns an index or -1; AddDefine uses it to detect duplicates. FindEntry
// compares exactly, so there a lower-case spelling does not find an upper-case name.
int DefineTable::FindInScope(int scope, const char* name) const {
    if (!name || scope < 0 || scope >= scopeSlots) return -1;
    for (int i = 0; i < entryCounts[scope]; ++i) {
        const DefineEntry& e = entries[scope][i];
        if (e.name && CompareNoCase(e.name, name) == 0) return i;
    }
    return -1;
}

DefineEntry* DefineTable::FindEntry(const char* name, int scope) {
    if (!name || scope < 0 || scope >= scopeSlots) return nullptr;
    for (int i = 0; i < entryCounts[scope]; ++i) {
        DefineEntry& e = entries[scope][i];
        if (e.name && std::strcmp(e.name, name) == 0) return &e;
    }
    return nullptr;
}

// A word without a dot is looked up in the given scope alone. A dotted one is qualified first and
// split at its last dot: X2.GAIN seen from the scope with prefix X1 becomes X1.X2.GAIN, and GAIN
// is then looked up in the scope whose prefix is X1.X2.
DefineEntry* DefineTable::FindForWord(const char* word, size_t length, int scope, int braceLevel) {
    const void* dot = std::memchr(word, '.', length);
    if (!dot) return df_MatchInScope(this, word, length, scope, braceLevel);
    std::string plain(word, length);
    char* qualified = QualifyName(this, plain.c_str(), scope);
    if (!qualified) return nullptr;
    DefineEntry* found = nullptr;
    if (char* last = std::strrchr(qualified, '.')) {
        *last = 0;
        for (int s = 0; s <= highestScope && s < static_cast<int>(scopes.size()); ++s) {
            if (CompareNoCase(scopes[s].prefix.c_str(), qualified) == 0) {
                // last + 1 points into the qualified text, so that text is freed only after the
                // match. The first scope with the prefix decides, even when it does not hold the
                // name.
                found = df_MatchInScope(this, last + 1, std::strlen(last + 1), s, braceLevel);
                break;
            }
        }
    }
    MemFree(qualified);
    return found;
}

// Builds rows of a label, a tab and a text: the define with its file, or with the file it came
// from and the one using it, and the text being expanded. Rows whose argument is null are left
// out.
int DefineTable::ReportExpansionError(int id, const DefineEntry* entry, int scope, const char* expanding,
                                      const char* arg) {
    std::string rows;
    if (entry) {
        rows += "Define:\t";
        rows += entry->displayName ? entry->displayName : (entry->name ? entry->name : "");
        rows += "\n";
        // A top-level .PARAM or .FUNC is kept with the global defines but was
        // written in the circuit's own file: that is the file to name.
        const int home = entry->promoted ? 1 : entry->source.Scope;
        if (home == scope) {
            rows += "File:\t";
            rows += df_ScopePath(this, scope);
            rows += "\n";
        } else {
            rows += "Taken From:\t";
            rows += df_ScopePath(this, home);
            rows += "\nUsed in File:\t";
            rows += df_ScopePath(this, scope);
            rows += "\n";
        }
    }
    if (expanding) {
        rows += "Expanding:\t";
        rows += expanding;
        rows += "\n";
    }
    // About the table's circuit; a table of no circuit's, the run context's.
    int rc = ReportCircuitMessage(owner ? owner : RunContextCircuit(), nullptr, scope, rows.c_str(), id,
                                  arg ? arg : "");
    return rc == kResultPending ? kResultPending : kResultShown;
}

// wordStart is the word's place in the whole text, and *consumed is counted from there, not from
// the start of the text. The whole text is kept only for the message.
int DefineTable::ExpandCall(const DefineEntry* entry, const char* text, size_t wordStart, size_t wordLength, int scope,
                            char** out, size_t* consumed) {
    df_CallFailure failure;
    const char* at = text + wordStart;
    int rc = df_ExpandCallAt(entry, at, std::strlen(at), wordLength, out, consumed, &failure);
    if (rc < 0) return ReportExpansionError(failure.id, entry, scope, text, failure.arg);
    return rc;
}

DefineTable* GetDefineTable(CCTDoc* document) {
    CompileSession* session = GetCompileSession(document);
    // Points into the session, which owns the table, so it must not be freed and lives no longer
    // than the session.
    return session ? &session->defines : nullptr;
}

// ---- scopes ------------------------------------------------------------------------------------

int EnsureScopes(DefineTable* table, int n) {
    // n is the highest scope index wanted. The call can move the scopes vector, so pointers from
    // GetScope must be fetched again afterwards.
    if (!table || n < 0) return kResultShown;
    if (static_cast<size_t>(n) >= table->scopes.size()) {
        try {
            // At least 8 spare scopes or a doubling, so adding instances one at a time does not
            // copy the vector each time.
            table->scopes.resize(std::max(static_cast<size_t>(n) + 8, 2 * table->scopes.size()));
        } catch (const std::bad_alloc&) {
            ReportCompileOutOfMemory();
            return kResultShown;
        }
    }
    if (table->EnsureSlots(n)) {
        ReportCompileOutOfMemory();
        return kResultShown;
    }
    // Raised last, so a scope that could not be given its slots stays out of GetScope's reach.
    if (n > table->highestScope) table->highestScope = n;
    return 0;
}

int EnsureScopes(CCTDoc* document, int n) {
    DefineTable* table = GetDefineTable(document);
    if (!table) {
        ReportCompileOutOfMemory();
        return kResultShown;
    }
    return EnsureScopes(table, n);
}

CircuitScope* GetScope(DefineTable* table, int scope) {
    // The vector is made larger than needed; highestScope is what separates scopes in use from
    // spare ones.
    if (!table || scope < 0 || scope > table->highestScope || scope >= static_cast<int>(table->scopes.size()))
        return nullptr;
    return &table->scopes[scope];
}

// Sets up scope 0 for the global include and scope 1 for the circuit's own file. Both are made
// before the references are taken, as a later resize would leave those dangling.
int InitRootScopes(DefineTable* table, const char* documentPath, int documentKind) {
    int rc = EnsureScopes(table, 1);
    if (rc) return rc;
    char include[kPathNameSize];
    GetGlobalIncludePath(include, sizeof include);
    CircuitScope& global = table->scopes[0];
    global.kind = kScopeKindText;
    global.parent = 0;
    global.document = table->owner;
    CircuitScope& top = table->scopes[1];
    top.kind = documentKind == kDocCircuit ? kScopeKindSchematic : kScopeKindText;
    top.parent = 0;
    top.document = table->owner;
    top.instancePart = nullptr;
    const char* path = documentPath ? documentPath : "";
    const char* base = std::strrchr(path, '/');
    base = base ? base + 1 : path;
    // Takes the file name up to its first dot: /work/amp.rev2.cir gives amp.
    std::string name(base, std::strcspn(base, "."));
    try {
        global.path = include;
        global.prefix = kGlobalIncludePrefix;
        global.name = "TARN";
        top.path = path;
        top.name = name;
        // Names in the circuit's own file carry no prefix, so the empty prefix agrees with what
        // QualifyNameInto writes for scope 1.
        top.prefix.clear();
    } catch (const std::bad_alloc&) {
        ReportCompileOutOfMemory();
        return kResultShown;
    }
    return 0;
}

int InitRootScopes(CCTDoc* document) {
    DefineTable* table = GetDefineTable(document);
    if (!table) {
        ReportCompileOutOfMemory();
        return kResultShown;
    }
    return InitRootScopes(table, document->PathName(), document->Kind());
}

// Under a parent with prefix X1 the instance x2 gets X1.X2. Under scope 0 or 1 it gets just X2.
// The parent must have been named first, since its prefix is copied here and not looked up later.
int NameInstanceScope(DefineTable* table, int scope, int parent, const char* instanceName) {
    int rc = EnsureScopes(table, scope);
    if (rc) return rc;
    // Fetched after EnsureScopes, which may have moved the scopes.
    CircuitScope* p = GetScope(table, parent);
    std::string prefix;
    if (p && parent >= 2 && !p->prefix.empty()) {
        prefix = p->prefix;
        prefix += '.';
    }
    for (const char* c = instanceName ? instanceName : ""; *c; ++c) prefix.push_back(UpperChar(*c));
    table->scopes[scope].parent = parent;
    table->scopes[scope].prefix = std::move(prefix);
    return 0;
}

// Scope 0 gets the global prefix, scope 1 none, and an instance scope its own when it has one.
// With prefix X1, "out" becomes X1.OUT. The old content of out is dropped.
void QualifyNameInto(DefineTable* table, std::string_view name, int scope, std::string& out) {
    out.clear();
    if (scope == 0) {
        out = kGlobalIncludePrefix;
        out += '.';
    } else if (scope >= 2) {
        CircuitScope* s = GetScope(table, scope);
        if (s && !s->prefix.empty()) {
            out = s->prefix;
            out += '.';
        }
    }
    // A zero byte ends the name even when the view is longer; without one, find returns npos and
    // the view's size is used.
    const size_t end = std::min(name.find('\0'), name.size());
    // Every part and node name is qualified: the capitals go straight into place.
    const size_t at = out.size();
    out.resize(at + end);
    char* to = out.data() + at;
    for (size_t i = 0; i < end; ++i) to[i] = UpperChar(name[i]);
}

// A null name gives the prefix alone. The caller frees the result, which is null when the copy
// fails.
char* QualifyName(DefineTable* table, const char* name, int scope) {
    std::string q;
    QualifyNameInto(table, name ? std::string_view(name) : std::string_view(), scope, q);
    return df_Duplicate(q);
}

// Writes into the caller's buffer when the name fits and otherwise into a heap block, so the
// result goes to FreeUnlessBuffer with the same buffer. Null means no memory.
char* CopyPartName(const SchematicObject* part, char* buffer, size_t size) {
    const char* name = GetAttributeText(part, kAttrPart);
    const size_t length = std::strlen(name);
    char* out = buffer;
    // With a size of 8, a name of 6 characters still uses the buffer and one of 7 goes to the
    // heap.
    if (!buffer || length + 1 >= size) {
        out = static_cast<char*>(MemAlloc(length + 1));
        if (!out) return nullptr;
    }
    // The loop includes index length, which copies the terminator.
    for (size_t i = 0; i <= length; ++i) out[i] = UpperChar(name[i]);
    return out;
}

void FreeUnlessBuffer(char* text, char* buffer) {
    if (text && text != buffer) MemFree(text);
}

// ---- entries -------------------------------------------------------------------------------------

int IsSimpleDefineValue(const char* value) {
    // Tells whether a value holds together when inserted into an expression: one quoted string,
    // one fully bracketed text, or one number with its suffix. df_SubstituteInPlace then adds no
    // markers around it.
    if (!value) return 0;
    std::string v = value;
    df_Trim(v);
    if (v.empty()) return 0;
    const size_t n = v.size();
    // The next quote must be the last character: "a" passes, while "a"+"b" finds its second quote
    // too early. A lone quote finds none and fails.
    if (v[0] == '"') return v.find('"', 1) == n - 1 ? 1 : 0;
    // The first bracket must close at the very end. (A+B) passes; (A)*(B) closes at index 2 and is
    // not simple.
    if (v[0] == '(' || v[0] == '{') {
        const char open = v[0], close = open == '(' ? ')' : '}';
        int depth = 0;
        for (size_t i = 0; i < n; ++i) {
            if (v[i] == open)
                ++depth;
            else if (v[i] == close && --depth == 0)
                return i == n - 1 ? 1 : 0;
        }
        return 0;
    }
    size_t i = 0;
    if (v[i] == '+' || v[i] == '-') ++i;
    const size_t mantissa = i;
    bool digits = false;
    while (i < n && (HasCharClass(v[i], CC_DIGIT) || v[i] == '.')) digits |= v[i++] != '.';
    // A sign or a dot alone is no number; at least one digit is needed.
    if (!digits || i == mantissa) return 0;
    if (i < n && (v[i] == 'E' || v[i] == 'e')) {
        size_t j = i + 1;
        if (j < n && (v[j] == '+' || v[j] == '-')) ++j;
        // The exponent counts only when a digit follows. In 2E-3 it is taken; in 1E the E is left
        // for the suffix letters below, which accept it.
        if (j < n && HasCharClass(v[j], CC_DIGIT)) {
            while (j < n && HasCharClass(v[j], CC_DIGIT)) ++j;
            i = j;
        }
    }
    while (i < n && HasCharClass(v[i], CC_ALPHA) && v[i] != '_') ++i;
    // 1.5MEG is read to its end and passes; 2*3 stops at the asterisk and does not.
    return i == n ? 1 : 0;
}

// Accepts a null list, and also one SplitArgumentList filled only in part, whose remaining
// pointers are null.
void FreeArgumentList(char** list, int count) {
    if (!list) return;
    for (int i = 0; i < count; ++i) FreeString(&list[i]);
    MemFree(list);
}

// Reads the text after an opening parenthesis through its closing one and returns the number of
// arguments. Returns -1 with *error left at 0 for a malformed list, and -1 with *error set when
// memory ran out; *out is then null. The caller frees the list with FreeArgumentList.
int SplitArgumentList(char*** out, const char* text, int* error) {
    *out = nullptr;
    if (error) *error = 0;
    std::string current;
    std::string joined;  // the pieces, each ended by byte 0
    int count = 0;
    int depth = 0;
    const char* p = text ? text : "";
    bool closed = false;
    auto finish = [&](std::string piece) {
        df_Trim(piece);
        // Repeats until no blank stands before an "=", so "GAIN  =2" becomes "GAIN=2".
        for (size_t k; (k = piece.find(" =")) != std::string::npos;) piece.erase(k, 1);
        joined += piece;
        joined.push_back('\0');
        ++count;
    };
    for (; *p; ++p) {
        if (*p == '(')
            ++depth;
        else if (*p == ')') {
            // Commas inside nested parentheses do not separate: "A,G(1,2))" gives A and G(1,2),
            // and the last parenthesis brings depth to -1 and ends the list.
            if (--depth < 0) {
                closed = true;
                ++p;
                break;
            }
        } else if (*p == ',' && depth == 0) {
            finish(current);
            current.clear();
            continue;
        }
        current.push_back(*p);
    }
    if (!closed) return -1;
    while (*p && HasCharClass(*p, CC_SPACE)) ++p;
    // Only white space may follow the closing parenthesis.
    if (*p) return -1;
    {
        std::string last = current;
        df_Trim(last);
        // "()" has no arguments and returns 0 with a null list, while "(A,)" has two, the second
        // one empty.
        if (!(count == 0 && last.empty())) finish(current);
    }
    if (count == 0) return 0;
    // Zeroed, so that a failure partway can pass the list to FreeArgumentList.
    char** list2 = static_cast<char**>(MemAllocZero(sizeof(char*) * count));
    if (!list2) {
        if (error) *error = kResultShown;
        return -1;
    }
    const char* piece = joined.c_str();
    for (int i = 0; i < count; ++i) {
        list2[i] = DuplicateString(piece);
        if (!list2[i]) {
            FreeArgumentList(list2, count);
            if (error) *error = kResultShown;
            return -1;
        }
        piece += std::strlen(piece) + 1;
    }
    *out = list2;
    return count;
}

// Checks the name, duplicates and the argument list before storing, so those failures leave no
// entry behind. The names of the arguments are checked after storing. The texts are copied, so the
// caller keeps its own.
int AddDefine(DefineTable* table, const char* name, const char* argumentText, const char* value,
              const StatementSource& sourceIn, int kind, const char* toleranceText) {
    StatementSource source = sourceIn;
    int16_t promoted = 0;
    // A .PARAM or .FUNC in the circuit's own file is stored in scope 0, where each scope's lookup
    // can reach it. The flag remembers that it came from scope 1.
    if ((kind == kDotParam || kind == kDotFunc) && source.Scope == 1) {
        source.Scope = 0;
        promoted = 1;
    }
    const int scope = source.Scope;
    if (scope < 0) return kResultShown;
    // Asks for the highest known scope as well, so the slots Clear dropped come back for each of
    // them.
    if (EnsureScopes(table, scope > table->highestScope ? scope : table->highestScope)) return kResultShown;
    // Uses the scope the statement was written in, not the one it was promoted to, since the
    // naming rules depend on the kind of file.
    CircuitScope* s = GetScope(table, sourceIn.Scope);
    const bool textScope = s ? s->kind == kScopeKindText : false;
    const bool hasArgs = argumentText && *argumentText;

    std::string valueText = value ? value : "";
    {
        char* qualified = QualifyName(table, name, scope);
        char buffer[64];
        if (qualified && RunValuesOfDefines().RunTimeValue(qualified, scope, buffer, sizeof buffer)) valueText = buffer;
        FreeString(&qualified);
    }
    // Applied after the port's value, so an entry in runValues wins. Function-like defines skip
    // this list.
    if (!hasArgs)
        for (const auto& [runName, runValue] : table->runValues)
            if (strcasecmp(runName.c_str(), name) == 0) valueText = runValue;

    const bool paramKind = kind == kDotParam || kind == kDotFunc;
    // .PARAM and .FUNC names are always checked; other names only in text
    // scopes (a schematic may name a define F or X), parameter values never.
    if (paramKind || (textScope && kind != kDefineKindInstanceParam)) {
        int id = df_CheckDefineName(name, hasArgs);
        if (id) return df_Report(source, nullptr, id, name);
    }
    // In a text scope a .PARAM or .FUNC may repeat a name; both entries are stored and lookups
    // find the earlier one.
    if (!(paramKind && textScope)) {
        if (table->FindInScope(scope, name) >= 0) {
            if (CompileErrorsQuiet(table->owner)) return kResultShown;
            return df_Report(source, nullptr, kMsgDefineDuplicate, name);
        }
        if (IsScopeArrayName(table, name, sourceIn.Scope)) return df_Report(source, nullptr, kMsgDefineArrayName);
    }

    // Split the argument list before anything is stored.
    char** args = nullptr;
    int argCount = 0;
    int16_t emptyList = 0;
    if (hasArgs) {
        const char* inner = argumentText[0] == '(' ? argumentText + 1 : argumentText;
        int error = 0;
        argCount = SplitArgumentList(&args, inner, &error);
        if (argCount < 0) {
            if (error) {
                ReportCompileOutOfMemory();
                return kResultShown;
            }
            return df_Report(source, nullptr, kMsgDefineExpecting, ")");
        }
        // F() has an argument count of 0 like a plain F, so this flag alone keeps the two apart.
        emptyList = argCount == 0 ? 1 : 0;
    }

    if (table->entryCounts[scope] >= table->entryCapacities[scope]) {
        // Capacity goes 16, 32, 64 and so on. A resize can move the array, which ends the life of
        // pointers to entries of this scope.
        const int capacity = table->entryCapacities[scope] ? table->entryCapacities[scope] * 2 : 16;
        void* block = table->entries[scope];
        if (!ResizeZeroed(&block, capacity * sizeof(DefineEntry),
                          table->entryCapacities[scope] * sizeof(DefineEntry))) {
            // The list does not belong to an entry yet, so it has to be freed here.
            FreeArgumentList(args, argCount);
            ReportCompileOutOfMemory();
            return kResultShown;
        }
        table->entries[scope] = static_cast<DefineEntry*>(block);
        table->entryCapacities[scope] = capacity;
    }
    DefineEntry entry{};
    entry.kind = kind;
    entry.promoted = promoted;
    entry.source = source;
    entry.source.File = nullptr;  // borrowed: the entry keeps its own copy
    entry.argCount = static_cast<int16_t>(argCount);
    entry.emptyArgList = emptyList;
    entry.argNames = args;
    entry.tolerance.Init();
    std::string upperName;
    df_UpperCopy(name, upperName, true);
    std::string upperValue;
    df_UpperCopy(valueText.c_str(), upperValue, true);
    std::string display = upperName + (hasArgs ? argumentText : "");
    entry.name = df_Duplicate(upperName);
    // A promoted entry is qualified as in scope 1, so FindDefineByName finds it as GAIN and not
    // under the global prefix.
    entry.qualifiedName = QualifyName(table, upperName.c_str(), promoted ? 1 : scope);
    entry.value = df_Duplicate(upperValue);
    // Stays as written, while PrepareScopeDefines replaces value by its expansion. Tolerances are
    // worked out from this copy.
    entry.sourceValue = df_Duplicate(upperValue);
    entry.displayName = df_Duplicate(display);
    entry.toleranceText = toleranceText && *toleranceText ? DuplicateString(toleranceText) : nullptr;
    entry.sourceFile = source.File && *source.File ? DuplicateString(source.File) : nullptr;
    // The optional texts count as failed only when there was something to copy. df_FreeEntry then
    // also releases the argument list, which the entry owns by now.
    if (!entry.name || !entry.qualifiedName || !entry.value || !entry.sourceValue || !entry.displayName ||
        (toleranceText && *toleranceText && !entry.toleranceText) ||
        (source.File && *source.File && !entry.sourceFile)) {
        df_FreeEntry(&entry);
        ReportCompileOutOfMemory();
        return kResultShown;
    }
    entry.nameLength = static_cast<int32_t>(upperName.size());
    entry.valueLength = static_cast<int32_t>(upperValue.size());
    entry.simpleValue = IsSimpleDefineValue(entry.value);
    // The copy in the array takes over the owned texts, so the local entry must not be freed after
    // this line.
    table->entries[scope][table->entryCounts[scope]++] = entry;
    ++table->count;
    DefineEntry& stored = table->entries[scope][table->entryCounts[scope] - 1];
    for (int a = 0; a < argCount; ++a) {
        if (df_CheckDefineName(args[a], false)) {
            // The entry stays, but can never be found or inserted.
            FreeString(&stored.name);
            // Lookups skip an entry without a name, and the null value keeps PrepareScopeDefines
            // from expanding it.
            FreeString(&stored.value);
            stored.nameLength = 0;
            stored.valueLength = 0;
            return df_Report(source, nullptr, df_CheckDefineName(args[a], false), args[a]);
        }
    }
    return 0;
}

int AddFormattedDefine(DefineTable* table, const char* name, const char* format, ...) {
    // Formatted into a growing text: a long value is kept whole.
    char* value = nullptr;
    va_list args;
    va_start(args, format);
    FormatStringV(&value, format, args);
    va_end(args);
    if (!value) {
        ReportCompileOutOfMemory();
        return kResultShown;
    }
    // The define counts as a text line of scope 1. As a .DEFINE it is not promoted and stays in
    // that scope.
    StatementSource source{kSourceTextLine, 1, 0, 0};
    int rc = AddDefine(table, name, nullptr, value, source, kDotDefine, nullptr);
    FreeString(&value);
    return rc;
}

// Reads keyword, optional {tolerance}, name, optional argument list and value, then hands them to
// AddDefine. A text that does not start with the keyword returns 0 and adds nothing, so a caller
// cannot take 0 as proof of a new entry.
int ParseDefineStatement(DefineTable* table, const char* text, const StatementSource& source, int keywordIndex) {
    if (!text) {
        ReportCompileOutOfMemory();
        return kResultShown;
    }
    const bool preserving = table && table->textPreserving;
    // With the attribute dialog open, each item of the list becomes a .define of its own:
    // (GAIN=2,RL) gives ".define GAIN 2" and ".define RL 1".
    if (AttributeDialogOpen() && keywordIndex == kDotParameters) {
        int length = MatchDotKeyword(text, kDotParameters);
        if (!length) return 0;
        const char* p = text + length;
        while (HasCharClass(*p, CC_SPACE)) ++p;
        if (*p != '(') return 0;
        char** pieces = nullptr;
        int error = 0;
        int n = SplitArgumentList(&pieces, p + 1, &error);
        if (n < 0) {
            if (error) ReportCompileOutOfMemory();
            return error ? kResultShown : df_Report(source, nullptr, kMsgDefineExpecting, ")");
        }
        int rc = 0;
        for (int i = 0; i < n && !rc; ++i) {
            std::string piece = pieces[i];
            std::string statement = ".define ";
            size_t eq = piece.find('=');
            if (eq == std::string::npos)
                statement += piece + " 1";
            else
                statement += piece.substr(0, eq) + " " + piece.substr(eq + 1);
            // The keyword is now kDotDefine, so the inner call does not come back into this
            // branch. The loop ends at the first failure.
            rc = ParseDefineStatement(table, statement.c_str(), source, kDotDefine);
        }
        FreeArgumentList(pieces, n);
        return rc;
    }
    int length = MatchDotKeyword(text, keywordIndex);
    if (!length) return 0;
    const char* p = text + length;
    auto skipBlanks = [&]() {
        for (;;) {
            while (*p == ' ' || *p == '\t') ++p;
            // When line breaks are preserved, the statement goes on past one only if the next line
            // starts with "+", which is skipped along with the break. Otherwise p stays at the
            // break.
            if (preserving && source.SourceKind == kSourceTextLine && (*p == '\r' || *p == '\n')) {
                const char* q = p;
                while (*q == '\r' || *q == '\n') ++q;
                if (*q == '+') {
                    p = q + 1;
                    continue;
                }
            }
            if (!preserving && HasCharClass(*p, CC_SPACE)) {
                ++p;
                continue;
            }
            break;
        }
    };
    skipBlanks();
    std::string tolerance;
    if (*p == '{') {
        const char* close = std::strchr(p, '}');
        if (!close) return df_Report(source, nullptr, kMsgDefineMissingBrace);
        // Kept as raw text; PrepareDefineTolerances reads it once the scope's defines are there.
        tolerance.assign(p + 1, close);
        p = close + 1;
        skipBlanks();
    }
    if (!HasCharClass(*p, CC_ALPHA)) {
        if (!*p) return df_Report(source, nullptr, kMsgDefineMissingName);
        return df_Report(source, nullptr, kMsgDefineBadIdentifier);
    }
    std::string name;
    while (HasCharClass(*p, CC_IDENT)) name.push_back(UpperChar(*p++));
    std::string arguments;
    // The parenthesis must follow the name directly. F(A) has an argument list, while in "GAIN
    // (A+B)" the blank makes (A+B) the value.
    if (*p == '(') {
        const char* start = p;
        int depth = 0;
        for (; *p; ++p) {
            if (*p == '(')
                ++depth;
            else if (*p == ')' && --depth == 0)
                break;
        }
        if (!*p) return df_Report(source, nullptr, kMsgDefineExpecting, ")");
        ++p;
        // The text keeps both parentheses; AddDefine skips the first and uses the whole for the
        // display name.
        for (const char* c = start; c < p; ++c) arguments.push_back(UpperChar(*c));
    }
    skipBlanks();
    // .PARAM and .FUNC may write NAME=VALUE.
    if ((keywordIndex == kDotParam || keywordIndex == kDotFunc) && *p == '=') {
        ++p;
        skipBlanks();
    }
    std::string value = p;
    // ".PARAM RA=2K CA=1N GAIN=4": each NAME=VALUE after the first is a
    // statement of its own.
    std::string following;
    // In the example above, RA's value starts as "2K CA=1N GAIN=4". The next name is at 3, so
    // `following` becomes ".PARAM CA=1N GAIN=4" and the value is cut to "2K".
    if (keywordIndex == kDotParam && arguments.empty()) {
        const size_t next = df_NextAssignment(value);
        if (next != std::string::npos) {
            following = ".PARAM " + value.substr(next);
            value.resize(next);
            while (!value.empty() && (value.back() == ',' || HasCharClass(value.back(), CC_SPACE))) value.pop_back();
        }
    }
    // Removes one line end, LF or CR LF; other breaks inside the value are kept in this mode.
    if (preserving && !value.empty() && value.back() == '\n') {
        value.pop_back();
        if (!value.empty() && value.back() == '\r') value.pop_back();
    }
    // Trailing blanks are not part of the value.
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
    const int rc = AddDefine(table, name.c_str(), arguments.empty() ? nullptr : arguments.c_str(), value.c_str(),
                             source, keywordIndex, tolerance.empty() ? nullptr : tolerance.c_str());
    if (rc || following.empty()) return rc;
    // Each call takes one assignment off the front, so the recursion ends with the last. An error
    // in one keeps those after it from being added.
    return ParseDefineStatement(table, following.c_str(), source, keywordIndex);
}

// ---- substitution ----------------------------------------------------------------------------------

namespace {

// SubstituteDefines into a string of the caller's: the text in buf whatever
// the result, as SubstituteDefines hands it out.
// Throws std::bad_alloc.
int df_SubstituteText(DefineTable* table, std::string& buf, int scope, const char* text, int literal,
                      int markerMode) {
    df_UpperCopy(text ? text : "", buf, !(table && table->textPreserving));
    if (table && df_NeedsWork(table, buf)) return df_SubstituteInPlace(table, buf, scope, literal, markerMode);
    // Text without defines can still carry markers, since PrepareScopeDefines leaves them in
    // stored values; they are turned or dropped here as after a full substitution.
    if (markerMode != kMarkersKeep) {
        const bool parentheses = markerMode == kMarkersToParentheses;
        size_t kept = 0;
        for (char c : buf) {
            if (c == kMarkerOpen)
                c = parentheses ? '(' : 0;
            else if (c == kMarkerClose)
                c = parentheses ? ')' : 0;
            // Written back in place: kept never runs ahead of the character being read.
            if (c) buf[kept++] = c;
        }
        buf.resize(kept);
    }
    return 0;
}

}  // namespace

// *out must be null or a heap string, because it is freed and replaced. After a failed
// substitution it holds the text as far as it got, so the caller frees it either way.
int SubstituteDefines(DefineTable* table, char** out, int scope, const char* text, int literal, int markerMode) {
    std::string buf;
    try {
        const int rc = df_SubstituteText(table, buf, scope, text, literal, markerMode);
        // Freed only after buf has its own copy, so text may be the very string *out points at.
        FreeString(out);
        *out = df_Duplicate(buf);
        if (!*out) {
            ReportCompileOutOfMemory();
            return kResultShown;
        }
        return rc;
    } catch (const std::bad_alloc&) {
        ReportCompileOutOfMemory();
        return kResultShown;
    }
}

int SubstituteAttributeInto(DefineTable* table, SchematicObject* part, int attributeId, bool numeric,
                            std::string& out) {
    out.clear();
    const char* text = GetAttributeText(part, attributeId);
    if (!text || !*text) return 0;
    // These attributes hold names, not expressions, so they are substituted as literal text and
    // the markers are removed, not made parentheses.
    if (attributeId == kAttrModel || attributeId == kAttrFile || attributeId == kAttrTimingModel ||
        attributeId == kAttrIoModel)
        numeric = false;
    try {
        const int rc = df_SubstituteText(table, out, PartScope(part), text, numeric ? 0 : 1,
                                         numeric ? kMarkersToParentheses : kMarkersRemove);
        if (rc) {
            // A failure leaves out empty, unlike SubstituteDefines, which hands back the partial
            // text.
            out.clear();
            return rc;
        }
    } catch (const std::bad_alloc&) {
        out.clear();
        ReportCompileOutOfMemory();
        return kResultShown;
    }
    try {
        // Read as a C text from here on, as the heap copy was.
        out.resize(std::strlen(out.c_str()));
        // Only what stands between quotes is kept, so "my amp.lib" loses its quotes and keeps its
        // inner blank and its case.
        if (attributeId == kAttrFile && out.find('"') != std::string::npos) {
            std::string kept;
            bool quoted = false;
            for (char c : out) {
                if (c == '"')
                    quoted = !quoted;
                else if (quoted)
                    kept.push_back(c);
            }
            df_Trim(kept);
            out.assign(kept.c_str());
        }
    } catch (const std::bad_alloc&) {
        out.clear();
        return kResultNoMemory;
    }
    // TrimSpaces: blanks only, not tabs.
    size_t end = out.size();
    while (end > 0 && out[end - 1] == ' ') --end;
    out.resize(end);
    size_t skip = 0;
    while (skip < out.size() && out[skip] == ' ') ++skip;
    if (skip) out.erase(0, skip);
    return 0;
}

char* SubstituteAttribute(DefineTable* table, SchematicObject* part, int attributeId, int* error, bool numeric) {
    if (error) *error = 0;
    const char* text = GetAttributeText(part, attributeId);
    // An empty attribute and a failure both give the shared empty string; *error tells them apart.
    if (!text || !*text) return SharedEmptyString();
    std::string out;
    int rc = SubstituteAttributeInto(table, part, attributeId, numeric, out);
    char* copy = rc ? nullptr : df_Duplicate(out);
    if (!rc && !copy) {
        // As the heap copy of the substituted text failing reported it.
        ReportCompileOutOfMemory();
        rc = kResultShown;
    }
    if (rc) {
        if (error) *error = rc;
        return SharedEmptyString();
    }
    return copy;
}

SpiceReaderOptions& ReaderOptions() {
    // One set of options for the whole process; a change through the reference is seen by later
    // callers.
    static SpiceReaderOptions options;
    return options;
}

// Gives the text as typed when substitution changed nothing but its case. "Out" comes back as
// "Out" although it was upper-cased on the way; if OUT is a define with value N5, the result is
// "N5". On failure *out is empty.
int SubstituteNamingText(DefineTable* table, std::string* out, int scope, const char* text, int literal,
                         int markerMode) {
    out->clear();
    char* substituted = nullptr;
    const int rc = SubstituteDefines(table, &substituted, scope, text, literal, markerMode);
    if (!rc) {
        const std::string written = text ? text : "";
        const std::string changed = substituted ? substituted : written;
        auto trimmed = [](const std::string& t) {
            const size_t first = t.find_first_not_of(' ');
            return first == std::string::npos ? std::string() : t.substr(first, t.find_last_not_of(' ') - first + 1);
        };
        *out = CompareNoCase(trimmed(written).c_str(), trimmed(changed).c_str()) == 0 ? written : changed;
    }
    FreeString(&substituted);
    return rc;
}

char* SubstitutePartValue(CCTDoc* document, SchematicObject* part, int* error) {
    char* value = SubstituteAttribute(GetDefineTable(document), part, kAttrValue, error, true);
    // The typed case matters only with keepCase on. An empty or failed result is returned as it
    // is.
    if (!ReaderOptions().keepCase || !value || !*value || (error && *error)) return value;
    std::string typed = GetAttributeText(part, kAttrValue);
    size_t end = typed.size();
    while (end > 0 && typed[end - 1] == ' ') --end;
    size_t start = 0;
    while (start < end && typed[start] == ' ') ++start;
    typed = typed.substr(start, end - start);
    // When only the case differs, as with 10k and 10K, the typed form is returned. If a define was
    // replaced, the substituted value stands.
    if (CompareNoCase(typed.c_str(), value) != 0) return value;
    char* kept = df_Duplicate(typed);
    // When the copy fails, the upper-case value is still a valid result, so no error is set.
    if (!kept) return value;
    FreeString(&value);
    return kept;
}

bool IsFunctionDefine(DefineTable* table, const char* name, size_t length, int scope) {
    if (!table || !name) return false;
    std::string upper;
    for (size_t i = 0; i < length && name[i]; ++i) upper.push_back(UpperChar(name[i]));
    // Looked up as if inside braces, so a .FUNC is found too. The name is upper-cased first
    // because the lookup compares exactly.
    DefineEntry* e = df_FindVisible(table, upper.c_str(), upper.size(), scope, 1);
    return e && e->IsFunctionLike();
}

// ---- after reading a scope --------------------------------------------------------------------------

namespace {

// Splits a text such as LOT=10% at its "=", reads the keyword on the left, and works out the
// define's nominal value before setting the tolerance. The statement is put together again only
// for the rows of a message.
int df_ParseTolerance(DefineTable* table, DefineEntry& e, int scope) {
    std::string statement = ".define {";
    statement += e.toleranceText;
    statement += "} ";
    statement += e.displayName ? e.displayName : "";
    statement += " ";
    statement += e.sourceValue ? e.sourceValue : "";
    std::string rows = "Define:\t" + statement + "\n";
    std::string tol = e.toleranceText;
    size_t eq = tol.find('=');
    if (eq == std::string::npos) return df_Report(e.source, rows.c_str(), kMsgDefineExpecting, "=");
    std::string keyword = tol.substr(0, eq);
    df_Trim(keyword);
    ToleranceKeyword kw{};
    if (!ParseToleranceKeyword(keyword.c_str(), &kw)) return df_Report(e.source, rows.c_str(), kMsgDefineMissingLot);
    if (kw.rest && *kw.rest) return df_Report(e.source, rows.c_str(), kMsgDefineExtraText, kw.rest);
    std::string valueText = tol.substr(eq + 1);
    df_Trim(valueText);
    const bool percent = !valueText.empty() && valueText.back() == '%';
    char* nominalText = nullptr;
    int rc =
        SubstituteDefines(table, &nominalText, scope, e.sourceValue ? e.sourceValue : "", 0, kMarkersToParentheses);
    if (rc) {
        FreeString(&nominalText);
        return rc;
    }
    int error = 0;
    double nominal = EvaluateNumericText(nominalText, &error, 0);
    FreeString(&nominalText);
    // A percentage needs a number to be taken of. For an absolute tolerance a nominal value that
    // cannot be worked out counts as 0.
    if (error && percent) return df_Report(e.source, rows.c_str(), kMsgDefineLotStatic);
    rc = e.tolerance.Set(error ? 0 : nominal, valueText.c_str(), kw.isLot, kw.digits, kw.distribution);
    if (rc) {
        std::string more = rows + (kw.isLot ? "Lot #:\t" : "Dev #:\t") + valueText + "\n";
        // A nonzero result of Set is itself the id of the message to show.
        return df_Report(e.source, more.c_str(), rc, valueText.c_str());
    }
    return 0;
}

}  // namespace

int PrepareDefineTolerances(DefineTable* table, int scope) {
    if (!table || scope < 0 || scope >= table->scopeSlots) return 0;
    for (int i = 0; i < table->entryCounts[scope]; ++i) {
        DefineEntry& e = table->entries[scope][i];
        if (!e.toleranceText || !*e.toleranceText) continue;
        int rc = df_ParseTolerance(table, e, scope);
        if (rc) return rc;
    }
    return 0;
}

// Called once a scope's statements are stored: tolerances first, then the values are expanded in
// place, then the scope's arrays are compiled. The first failure ends the work, and values
// expanded before it stay so.
int PrepareScopeDefines(DefineTable* table, int scope) {
    if (!table || scope < 0 || scope >= table->scopeSlots) return 0;
    if (int rc = PrepareDefineTolerances(table, scope)) return rc;
    if (!table->pcbNetlist) {
        for (int i = 0; i < table->entryCounts[scope]; ++i) {
            DefineEntry* e = &table->entries[scope][i];
            // A function's body is left alone, since its arguments are known only at a call.
            if (e->IsFunctionLike() || !e->value) continue;
            // Detached, so that a define never finds itself.
            char* value = e->value;
            e->value = nullptr;
            char* expanded = nullptr;
            // The markers stay in the stored value, so a later substitution can still choose
            // between parentheses and none.
            int rc = SubstituteDefines(table, &expanded, scope, value, 0, kMarkersKeep);
            e = &table->entries[scope][i];  // the table may have grown (library defines)
            if (rc) {
                // Puts the original back, so the entry owns a value again and the text is not
                // lost.
                e->value = value;
                FreeString(&expanded);
                return rc;
            }
            MemFree(value);
            e->value = expanded;
            e->valueLength = static_cast<int32_t>(std::strlen(expanded));
        }
    }
    return CompileScopeArrays(table, scope);
}

// Gives each used plain define a number for later display or lookup through numericValue. One that
// cannot be worked out gets 0, without a message.
void EvaluateUsedDefines(CCTDoc* document) {
    CompileSession* session = GetCompileSession(document);
    if (!session) return;
    DefineTable* table = &session->defines;
    for (int s = 0; s < table->scopeSlots; ++s) {
        for (int i = 0; i < table->entryCounts[s]; ++i) {
            DefineEntry& e = table->entries[s][i];
            if (!e.used || e.IsFunctionLike() || !e.value) continue;
            char* text = nullptr;
            // Errors are silenced only around the substitution, and the session's earlier setting
            // is put back at once.
            const bool saveQuiet = session->quietErrors;
            session->quietErrors = true;
            int rc = SubstituteDefines(table, &text, s, e.value, 0, kMarkersToParentheses);
            session->quietErrors = saveQuiet;
            int error = rc;
            double value = rc ? 0 : EvaluateNumericText(text, &error, 0);
            FreeString(&text);
            e.numericValue = error ? 0 : value;
            // Drops the message a failed substitution left waiting, so it does not surface later.
            if (rc == kResultPending) ClearPendingMessage();
        }
    }
}

// Takes a qualified name in either case, such as X1.GAIN. Scopes are searched from 0 up and the
// first match wins; function-like defines are passed over. The pointer holds until that scope's
// array grows.
DefineEntry* FindDefineByName(CCTDoc* document, const char* name) {
    CompileSession* session = FindCompileSession(document);
    DefineTable* table = session ? &session->defines : nullptr;
    if (!table || !name) return nullptr;
    for (int s = 0; s < table->scopeSlots; ++s) {
        for (int i = 0; i < table->entryCounts[s]; ++i) {
            DefineEntry& e = table->entries[s][i];
            if (!e.IsFunctionLike() && e.qualifiedName && CompareNoCase(e.qualifiedName, name) == 0) return &e;
        }
    }
    return nullptr;
}
