/*
 * Matches the text of a part's statement against a template of keywords, optional groups and value
 * slots, then keeps and looks up the names of parts and nodes. ScanStatement gathers one output
 * pointer per slot and hands them to ScanStatementV, which walks private copies of both texts in
 * step through sc_Scan, with ScanToken cutting the tokens on either side. Values go through define
 * substitution and numeric evaluation before they are stored. The name indexes share one hash
 * table template that also records name prefixes. FindPart uses the part index once it is filled
 * and otherwise walks the document's object list, and CheckPartName relies on FindPart to detect
 * duplicates.
 */
#include "compiler/scanner.h"

#include <array>
#include <cstdarg>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "compiler/defines.h"
#include "compiler/session.h"
#include "compiler/support.h"
#include "core/chars.h"
#include "core/memory.h"
#include "core/result.h"
#include "document/attributes.h"
#include "document/ctdoc.h"
#include "expr/compiled.h"
#include "models/modelstmt.h"

namespace {

enum ScannerMessage : int {
    kMsgScanExpecting = 11900,
    kMsgScanMismatch = 11902,
    kMsgScanExtraText = 11904,
    kMsgNameReserved = 10889,
    kMsgNameDuplicate = 10896,
    kMsgNameIllegal = 10897,
    kMsgNamePartDuplicate = 10898,
    kMsgNameRenameQuestion = 10899,
    kMsgNameIllegalNoRename = 10900,
};

// The alphabet index of every character, made when the program is built: a
// compile on any thread reads it, none has to make it first.
constexpr std::array<int8_t, 256> sc_MakeAlphabet() {
    // The position in this string is the index: '$' gives 0, '0' gives 7, 'A' gives 17 and '_'
    // gives 43. Lower-case letters are absent and so give -1, which means names have to be in
    // capitals before they are indexed.
    constexpr char kAlphabet[] = "$%*+-./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_";
    static_assert(sizeof kAlphabet - 1 == kNameAlphabetSize, "44 symbols");
    std::array<int8_t, 256> alphabet{};
    for (int8_t& index : alphabet) index = -1;
    for (int i = 0; i < kNameAlphabetSize; ++i)
        alphabet[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    return alphabet;
}
constexpr std::array<int8_t, 256> sc_alphabet = sc_MakeAlphabet();

bool sc_IsLetter(char c) { return HasCharClass(c, CC_UPPER | CC_LOWER); }

// ---- the template scanner -----------------------------------------------------------------

struct ScanState {
    DefineTable* defines;  // whose defines a value slot takes; may be null
    SchematicObject* part;
    int scope;
    ScanCursor tc;  // template
    ScanCursor sc;  // statement
    void* const* outputs;
    int outputCount;
    int out = 0;  // next output pointer
    // Number of '[' groups open at the current template token.
    int depth = 0;
    // True between '<' and '>', where the groups may come in any order and the template is gone
    // through again after a match.
    bool inAngle = false;
    // Set when a slot takes a value, cleared at each '['. At the closing ']' it tells a group that
    // was used from one that was passed over.
    bool valueInGroup = false;
    // While false, ',' and '=' in the template are passed over without looking at the statement.
    bool keywordMatched = false;
    // Holds for one template token only: the slot right after a matched ',' or '=' must then take
    // even a word as its value.
    bool separatorMatched = false;
    // Rewinds since a keyword, a separator or a "%*" last took a statement token. The scan stops
    // at the third, so a group that matches nothing cannot loop forever.
    int rewinds = 0;
    char* groupStart = nullptr;  // template position of the last '<'
    // Value of `out` at the last '<', so that a rewind brings template and outputs back together.
    int groupOut = 0;
    bool error = false;
};

const char* sc_Next(ScanCursor* cursor, int scope) { return ScanToken(cursor, kScanNext, nullptr, scope); }

// Goes back to the '<' itself, which is then read again and sets the same group start. The output
// index must go back with the template, or the second pass would store into the wrong slots.
void sc_Rewind(ScanState& s) {
    ScanToken(&s.tc, kScanRestore, nullptr);
    s.tc.position = s.groupStart;
    s.out = s.groupOut;
}

// Closes every open group: reads template tokens through the ']' that takes the
// count (depth - 1 to start) below zero; each '%' token skips one output.
void sc_SkipOptionalGroup(ScanState& s, int levels) {
    int count = levels;
    while (const char* t = sc_Next(&s.tc, s.scope)) {
        if (t[0] == '[')
            ++count;
        else if (t[0] == ']' && --count < 0)
            break;
        else if (t[0] == '%')
            ++s.out;
    }
    s.depth = 0;
}

// Null both for an index outside the array and for a pointer the caller left null; the slot is
// still scanned and counted, but nothing is stored.
void* sc_Output(ScanState& s) { return s.out >= 0 && s.out < s.outputCount ? s.outputs[s.out] : nullptr; }

// The circuit a scan's messages are about: its define table's, else (a scan
// handed no table) the run context's.
CCTDoc* sc_Circuit(const ScanState& s) {
    return s.defines && s.defines->owner ? s.defines->owner : RunContextCircuit();
}

int sc_Report(ScanState& s, int id, const char* a = nullptr, const char* b = nullptr) {
    s.error = true;
    ShowErrorSource(kOriginPart, s.part);
    return ReportCircuitMessage(sc_Circuit(s), s.part, s.scope, nullptr, id, a ? a : "", b ? b : "");
}

// A value slot (T is "%g", "%f", "%d" or "%t"). Returns 0, or 15055 after a
// message. *statement is the current statement token, updated.
int sc_ValueSlot(ScanState& s, const char* slot, const char*& statement, bool separatorBefore) {
    // A word with no separator before it is taken for the next keyword, not for a value. The slot
    // stays unset and the word stays current; if the group already has a value, the rest of the
    // group is skipped.
    if (!separatorBefore && sc_IsLetter(statement[0])) {
        ++s.out;
        if (s.valueInGroup && s.depth > 0) sc_SkipOptionalGroup(s, s.depth - 1);
        return 0;
    }
    // Measure on the whole statement text, then terminate the value for a moment.
    char* start = const_cast<char*>(statement);
    // The token was cut by a terminator written into the text. It has to be put back first,
    // because the value field may reach further than the token did.
    ScanToken(&s.sc, kScanRestore, nullptr);
    const int length = ScanValueField(s.defines, start, s.scope, nullptr, false, false);
    const char keep = start[length];
    start[length] = 0;
    char* text = nullptr;
    int rc = SubstituteDefines(s.defines, &text, s.scope, start, 0, kMarkersToParentheses);
    start[length] = keep;
    if (rc) {
        FreeString(&text);
        s.error = true;
        return kResultShown;
    }
    if (std::strcmp(text, "OFF") == 0) {
        FreeString(&text);
        if (sc_IsLetter(statement[0])) {
            // Left unset; the word is offered to the following keywords (OFF%d).
            s.sc.position = start;
            // Only reached after a separator, since a bare word has already left at the top.
            // Reading OFF again and calling with separatorBefore false takes that early exit, so
            // the recursion goes one level deep.
            statement = sc_Next(&s.sc, s.scope);
            return sc_ValueSlot(s, slot, statement, false);
        } else {
            // A value whose define reads OFF: an unset slot that takes the word
            // (examining the slot again would find the same word forever).
            ++s.out;
            s.sc.position = start + length;
            statement = sc_Next(&s.sc, s.scope);
        }
        return 0;
    }
    // An evaluation error is used directly as the id of the message to show.
    int error = 0;
    double value = EvaluateNumericText(text, &error, 0);
    FreeString(&text);
    if (error) return sc_Report(s, error);
    void* target = sc_Output(s);
    if (target) {
        switch (slot[1]) {
        case 'd': {
            // Limited before the cast, because converting a double outside the int32 range is
            // undefined in C++. 3e9 is stored as 2147483647, and 2.9 loses its fraction and
            // becomes 2.
            const double t = value < -2147483648.0 ? -2147483648.0 : value > 2147483647.0 ? 2147483647.0 : value;
            *static_cast<int32_t*>(target) = static_cast<int32_t>(t);
            break;
        }
        // The target is a double followed directly by an int32 flag. The flag lets the caller tell
        // a value that was given from a default left in place.
        case 't': {
            std::memcpy(target, &value, sizeof value);
            const int32_t given = 1;
            std::memcpy(static_cast<char*>(target) + sizeof(double), &given, sizeof given);
            break;
        }
        default: std::memcpy(target, &value, sizeof value); break;
        }
    }
    ++s.out;
    s.sc.position = start + length;
    s.sc.savedAt = nullptr;
    statement = sc_Next(&s.sc, s.scope);
    s.valueInGroup = true;
    return 0;
}

// Walks template and statement together until one runs out. With "<[IC=%g][TEMP=%g]>" and "TEMP=27
// IC=1", IC does not match, so its group is skipped and the output index moves to 1. TEMP then
// stores 27 there, and the ']' rewinds to '<' with the index back at 0. On the second pass IC
// stores 1 in output 0, the statement ends, and the rest of the angle group is skipped as
// optional.
int sc_Scan(ScanState& s, char* templ, char* statement) {
    ScanToken(&s.tc, kScanStart, templ);
    ScanToken(&s.sc, kScanStart, statement);
    const char* T = sc_Next(&s.tc, s.scope);
    const char* S = sc_Next(&s.sc, s.scope);
    char previousFirst = 0;
    int result = 0;
    while (T && S && s.rewinds <= 2) {
        // Taken and cleared on every step, so a matched separator affects only the template token
        // right after it.
        const bool separatorBefore = s.separatorMatched;
        s.separatorMatched = false;
        const char t0 = T[0];
        if (t0 == '<') {
            s.inAngle = true;
            s.groupStart = const_cast<char*>(T);
            s.groupOut = s.out;
        } else if (t0 == '>') {
            s.inAngle = false;
        } else if (t0 == '[') {
            ++s.depth;
            s.valueInGroup = false;
        } else if (t0 == ']') {
            --s.depth;
            // A used group inside angles sends the template back to '<', so that the remaining
            // options can follow in any order.
            if (s.valueInGroup && s.inAngle && s.depth == 0) {
                sc_Rewind(s);
                ++s.rewinds;
            }
        } else if (std::strcmp(T, "%*") == 0) {
            S = sc_Next(&s.sc, s.scope);
            s.rewinds = 0;
        } else if (t0 == '%') {
            result = sc_ValueSlot(s, T, S, separatorBefore);
            if (result) break;
        } else if (t0 == ',' || t0 == '=') {
            if (!s.keywordMatched) {
                // passed over
            } else if (S[0] == t0) {
                s.separatorMatched = true;
                S = sc_Next(&s.sc, s.scope);
                // Taking a statement token is progress, so the limit on rewinds starts over.
                s.rewinds = 0;
            } else if (previousFirst == '[') {
                s.keywordMatched = false;
                if (s.inAngle) {
                    sc_Rewind(s);
                    ++s.rewinds;
                    s.depth = 0;
                    s.valueInGroup = false;
                } else if (s.valueInGroup) {
                    sc_SkipOptionalGroup(s, s.depth - 1);
                }
            } else {
                result = sc_Report(s, kMsgScanMismatch, T, S);
                break;
            }
        } else {
            if (CompareNoCase(T, S) == 0) {
                // The keyword was cut by ScanToken, and the character saved there is the one that
                // followed it. A '%' directly after the word, as in "OFF%d", makes it a flag: its
                // presence stores 1 and no value is read. The output must therefore point to an
                // int32.
                if (s.tc.savedAt && s.tc.saved == '%') {
                    sc_Next(&s.tc, s.scope);  // the flag's own slot token
                    if (void* target = sc_Output(s)) *static_cast<int32_t*>(target) = 1;
                    ++s.out;
                    // A flag completes its option without reaching the ']', so the rewind is done
                    // here. It is not counted, because the word itself has been taken from the
                    // statement.
                    if (s.inAngle) {
                        sc_Rewind(s);
                        s.depth = 0;
                        s.valueInGroup = false;
                    }
                }
                s.keywordMatched = true;
                S = sc_Next(&s.sc, s.scope);
                // The first word of an optional group is missing, so the group is skipped with its
                // outputs counted. Inside angles the scan goes on to the next alternative instead
                // of rewinding. Anywhere else a different word is an error.
                s.rewinds = 0;
            } else if (previousFirst == '[') {
                s.keywordMatched = false;
                sc_SkipOptionalGroup(s, s.depth - 1);
            } else {
                result = sc_Report(s, kMsgScanMismatch, T, S);
                break;
            }
        }
        previousFirst = t0;
        T = sc_Next(&s.tc, s.scope);
    }
    if (s.error) return kResultShown;
    // Text left over is reported, but `result` is not changed by it: the values already stored
    // stay in the outputs.
    if (S) ReportCircuitMessage(sc_Circuit(s), s.part, s.scope, nullptr, kMsgScanExtraText, S);
    // Close the template: what is left must be optional.
    if (T && (s.inAngle || T[0] == '<')) {
        while (T && T[0] != '>') T = sc_Next(&s.tc, s.scope);
        if (T) T = sc_Next(&s.tc, s.scope);
    }
    // Skips whole optional groups and the closing brackets of groups already entered. After "IC=1"
    // against "[IC=%g[,%g]]", the inner group is passed over, then the last ']', and the template
    // is used up. Any other token left here was required.
    while (T && (T[0] == '[' || T[0] == ']')) {
        if (T[0] == '[') {
            int count = 1;
            while (count > 0 && (T = sc_Next(&s.tc, s.scope)) != nullptr) {
                if (T[0] == '[')
                    ++count;
                else if (T[0] == ']')
                    --count;
            }
        }
        if (T) T = sc_Next(&s.tc, s.scope);
    }
    if (T) return sc_Report(s, kMsgScanExpecting, T);
    return result;
}

// ---- name indexes ---------------------------------------------------------------------------

bool sc_InAlphabet(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name)
        if (NameAlphabetIndex(c) < 0) return false;
    return true;
}

bool sc_IsComponentWithName(const SchematicObject* part) {
    return part->objectKind == kObjectComponent && *GetAttributeText(part, kAttrPart);
}

// Compares exactly, including case, so `key` must already be qualified and in capitals. The
// qualified copy is freed here.
bool sc_QualifiedNameEquals(DefineTable* table, const SchematicObject* part, const char* key) {
    char* qualified = QualifyName(table, GetAttributeText(part, kAttrPart), PartScope(part));
    const bool same = qualified && std::strcmp(qualified, key) == 0;
    FreeString(&qualified);
    return same;
}

}  // namespace

// ---- tokens ------------------------------------------------------------------------------------

const char* ScanToken(ScanCursor* cursor, int mode, char* text, int scope) {
    switch (mode) {
    case kScanStart:
        cursor->position = text;
        cursor->saved = 0;
        cursor->savedAt = nullptr;
        return nullptr;
    case kScanRestore:
        if (cursor->savedAt) *cursor->savedAt = cursor->saved;
        cursor->savedAt = nullptr;
        return nullptr;
    case kScanPeek:
        cursor->peek[0] = cursor->position ? *cursor->position : 0;
        cursor->peek[1] = 0;
        return cursor->peek;
    default: break;
    }
    ScanToken(cursor, kScanRestore, nullptr);
    char* p = cursor->position;
    if (!p) return nullptr;
    while (HasCharClass(*p, CC_SPACE)) ++p;
    cursor->position = p;
    if (!*p) return nullptr;
    size_t length = 0;
    if (HasCharClass(*p, CC_ALPHA)) {
        while (HasCharClass(p[length], CC_IDENT)) ++length;
    } else if (*p == ';') {
        cursor->position = nullptr;
        return nullptr;
    } else if (std::strchr(",=()[]<>", *p)) {
        length = 1;
    } else if (*p == '%') {
        // A slot is '%' with one letter or '*'; a lone '%' is a token by itself.
        length = sc_IsLetter(p[1]) || p[1] == '*' ? 2 : 1;
    } else {
        // Numbers and expressions are measured as a whole value field. If none is recognized, the
        // token runs to the next delimiter or blank.
        length = static_cast<size_t>(ScanValueField(cursor->defines, p, scope, nullptr, false, false));
        if (length == 0)
            while (p[length] && !HasCharClass(p[length], CC_DELIM_SPACE)) ++length;
        // A token has at least one character, or the scan would stay at the same place forever.
        if (length == 0) length = 1;
    }
    cursor->savedAt = p + length;
    cursor->saved = p[length];
    p[length] = 0;
    cursor->position = p + length;
    return p;
}

// "%*" is not counted because it stores nothing. The slot of a flag such as "OFF%d" is counted and
// needs a pointer like the others.
int CountTemplateSlots(const char* templateText) {
    int n = 0;
    for (const char* p = templateText ? templateText : ""; *p; ++p)
        if (*p == '%' && p[1] && p[1] != '*' && sc_IsLetter(p[1])) ++n;
    return n;
}

int ScanStatementV(DefineTable* table, SchematicObject* part, const char* templateText, const char* statement,
                   void* const* outputs, int outputCount) {
    // An empty statement is accepted and leaves the outputs as they were, so callers set their
    // defaults beforehand.
    if (!statement || !*statement) return 0;
    ScanState s{};
    s.defines = table;
    s.sc.defines = table;
    s.part = part;
    s.scope = PartScope(part);
    s.outputs = outputs;
    s.outputCount = outputCount;
    // Checked before anything is scanned, so that a template with more slots than pointers stores
    // nothing at all.
    if (CountTemplateSlots(templateText) > outputCount) return sc_Report(s, kMsgScanExpecting, "%");
    // Both texts are scanned in private copies: tokens are terminated in place.
    std::string templ = templateText ? templateText : "";
    std::string text = statement;
    std::vector<char> t(templ.begin(), templ.end());
    t.push_back(0);
    std::vector<char> st(text.begin(), text.end());
    st.push_back(0);
    return sc_Scan(s, t.data(), st.data());
}

// The template alone decides how many pointers are read from the argument list. The caller must
// pass exactly one per slot, in template order; a null pointer discards that value.
int ScanStatement(DefineTable* table, SchematicObject* part, const char* templateText, const char* statement, ...) {
    const int slots = CountTemplateSlots(templateText);
    std::vector<void*> outputs(static_cast<size_t>(slots));
    va_list args;
    va_start(args, statement);
    for (int i = 0; i < slots; ++i) outputs[static_cast<size_t>(i)] = va_arg(args, void*);
    va_end(args);
    return ScanStatementV(table, part, templateText, statement, outputs.data(), slots);
}

// ---- names -------------------------------------------------------------------------------------

int IsInvalidName(const char* name, int flags) {
    if (!name || !*name) return 1;
    for (const char* c = name; *c; ++c) {
        if (*c == '.' && (flags & kCheckAllowDot)) continue;
        if (!HasCharClass(*c, CC_NAME)) return 1;
    }
    return 0;
}

// Follows the convention of IsInvalidName: 0 means the text is a plain identifier, 1 means it is
// not.
int IsPlainIdentifier(const char* text) {
    if (!text || !HasCharClass(*text, CC_ALPHA)) return 1;
    for (const char* c = text + 1; *c; ++c)
        if (!HasCharClass(*c, CC_IDENT)) return 1;
    return 0;
}

// Returns 1 when the name is refused and 0 when it is accepted. The tests run in the order
// reserved word, characters, duplicate, and the first that fails decides the message, so at most
// one is shown. Without kCheckReport the refusal is silent.
int CheckPartName(CCTDoc* document, const char* name, int scope, int flags, SchematicObject* part) {
    const bool report = (flags & kCheckReport) != 0;
    SchematicObject* found = (flags & kCheckDuplicate) && name ? FindPart(document, name, scope) : nullptr;
    // A part that finds itself under its own name is no duplicate.
    const bool duplicate = found && found != part;
    auto show = [&](int id, const char* arg) {
        if (part) ShowErrorSource(kOriginPart, part);
        ReportCompilerMessage(part, part ? PartScope(part) : scope, nullptr, id, arg ? arg : "");
    };
    if (flags & (kCheckStrict | kCheckCharacters)) {
        if (!(flags & kCheckNoReserved) && name && IsReservedSymbol(name, false)) {
            if (report) show(kMsgNameReserved, name);
            return 1;
        }
        if (flags & kCheckStrict) {
            // The strict check also wants the first character to be alphabetic; kCheckCharacters
            // alone accepts any character allowed in names there.
            const bool invalid = !name || !HasCharClass(*name, CC_ALPHA) || IsInvalidName(name, flags);
            if (invalid) {
                const CompileSession* session = FindCompileSession(document);
                if (part && report && !(session && session->definitionsOnly)) {
                    // The question to rename is put only for a part on a page of the top level,
                    // with no attribute dialog open. Agreeing only marks the session; the name is
                    // still refused by this call.
                    const bool ask =
                        scope == 1 && part->page >= 0 && !AttributeDialogOpen() && RenamePartsQuestion().CanAsk();
                    if (ask) {
                        if (RenamePartsQuestion().AskRenameParts(name))
                            if (CompileSession* session = FindCompileSession(document)) session->renameRequested = true;
                    } else {
                        show(kMsgNameIllegalNoRename, name);
                    }
                } else if (report) {
                    show(kMsgNameIllegal, name);
                }
                return 1;
            }
        } else if (IsInvalidName(name, flags)) {
            if (report) show(kMsgNameIllegal, name);
            return 1;
        }
    }
    if (duplicate) {
        if (report) show(part ? kMsgNamePartDuplicate : kMsgNameDuplicate, name);
        return 1;
    }
    return 0;
}

// ---- indexes -------------------------------------------------------------------------------------

int NameAlphabetIndex(char c) { return sc_alphabet[static_cast<unsigned char>(c)]; }

// Returns the place for a name's value, entering the name with `empty` if it is new. A name with a
// character outside the alphabet gives null and leaves *known unset, so callers test the pointer
// first.
template <typename Value>
Value* NameIndexTable<Value>::Slot(std::string_view name, const Value& empty, bool* known) {
    if (!sc_InAlphabet(name)) return nullptr;
    auto found = names_.find(name);
    *known = found != names_.end();
    if (*known) return &found->second;
    // The proper prefixes of the names entered are closed under shortening:
    // the longest one already present is found by halving, and only the
    // longer ones are new.
    scratch_.clear();
    uint64_t hash = 1469598103934665603ull;
    // scratch_[k] becomes the running hash of the first k + 1 characters. The full name is left
    // out, so a name of one character has no prefixes to enter.
    for (size_t k = 0; k + 1 < name.size(); ++k) {
        hash = (hash ^ static_cast<unsigned char>(name[k])) * 1099511628211ull;
        scratch_.push_back(hash);
    }
    // The empty prefix counts as present. If only "R2" was entered, "R" is known: for "R12" the
    // search tests length 1 (present), then length 2 (absent), and only the hash of "R1" is added.
    size_t present = 0, absent = scratch_.size() + 1;  // prefix lengths
    while (absent - present > 1) {
        const size_t middle = present + (absent - present) / 2;
        if (prefixes_.count(scratch_[middle - 1]))
            present = middle;
        else
            absent = middle;
    }
    for (size_t k = present; k < scratch_.size(); ++k) prefixes_.insert(scratch_[k]);
    return &names_.emplace(std::pmr::string(name, &pool_), empty).first->second;
}

template <typename Value>
const Value* NameIndexTable<Value>::Find(std::string_view name) const {
    auto found = names_.find(name);
    return found == names_.end() ? nullptr : &found->second;
}

// The containers must be emptied before the pool is released, as destroying entries afterwards
// would touch freed blocks. The temporaries are built on the same pool because swapping containers
// with unequal allocators is undefined.
template <typename Value>
void NameIndexTable<Value>::Clear() {
    // The temporaries take the entries and give them back to the pool, which
    // then returns its blocks.
    decltype(names_)(&pool_).swap(names_);
    decltype(prefixes_)(&pool_).swap(prefixes_);
    pool_.release();
    scratch_ = {};
}

// The member bodies are defined here and not in the header, so a further value type needs its own
// instantiation line.
template class NameIndexTable<SchematicObject*>;
template class NameIndexTable<int32_t>;

// A name entered twice keeps the later part. A name that cannot be indexed is passed over and
// still returns 0; only running out of memory gives an error.
int PartNameIndex::Insert(const char* name, SchematicObject* part) {
    try {
        bool known = false;
        if (SchematicObject** slot = table_.Slot(name ? name : "", nullptr, &known)) *slot = part;
    } catch (const std::bad_alloc&) {
        ReportCompileOutOfMemory();
        return kResultShown;
    }
    return 0;
}

SchematicObject* PartNameIndex::Find(const char* name) {
    SchematicObject* const* slot = table_.Find(name ? name : "");
    return slot ? *slot : nullptr;
}

void PartNameIndex::Clear() { table_.Clear(); }

// Entering "N1" with -1 makes entries_ 1, giving it node 5 makes it 2, and changing it to node 7
// leaves it at 2.
int NodeNameIndex::Insert(const char* name, int nodeIndex) {
    try {
        bool known = false;
        int32_t* slot = table_.Slot(name ? name : "", -1, &known);
        if (!slot) return 0;
        // A name entered without a node counts again when it gets one.
        if (!known || *slot < 0) ++entries_;
        *slot = nodeIndex;
    } catch (const std::bad_alloc&) {
        ReportCompileOutOfMemory();
        return kResultShown;
    }
    return 0;
}

// -1 stands both for an unknown name and for one entered without a node.
int NodeNameIndex::Find(const char* name) {
    const int32_t* slot = table_.Find(name ? name : "");
    return slot ? *slot : -1;
}

void NodeNameIndex::Clear() {
    table_.Clear();
    entries_ = 0;
}

// ---- part lookup ----------------------------------------------------------------------------------

SchematicObject* FindPart(CCTDoc* document, const char* name, int scope) {
    if (!document || !name) return nullptr;
    char copy[100];
    CopyUpper(copy, name, sizeof copy);
    CompileSession* session = GetCompileSession(document);
    if (!session) return nullptr;
    DefineTable* table = &session->defines;
    PartNameIndex& index = session->parts;
    const bool indexed = index.InnerNodeCount() > 0;
    if (scope == -1) {
        if (indexed) return index.Find(copy);
        for (PoolItem* item = document->objects.first; item; item = item->next) {
            SchematicObject* part = static_cast<SchematicObject*>(item);
            if (sc_IsComponentWithName(part) && sc_QualifiedNameEquals(table, part, copy)) return part;
        }
        return nullptr;
    }
    // The top level qualifies a name as its capitals: the copy is the key.
    char* key = scope == 1 ? copy : QualifyName(table, copy, scope);
    if (!key) return nullptr;
    // A dotted name may lead into another scope, so the walk below then compares parts of every
    // scope by their qualified names.
    const bool dotted = std::strchr(name, '.') != nullptr;
    SchematicObject* found = nullptr;
    if (indexed) {
        found = index.Find(key);
    } else {
        CircuitScope* record = GetScope(table, scope);
        // The scope's first part is only a starting point that shortens the walk, which still runs
        // to the end of the list. Parts of other scopes met on the way are sorted out by the scope
        // test.
        PoolItem* item = record && record->firstPart ? record->firstPart : document->objects.first;
        for (; item && !found; item = item->next) {
            SchematicObject* part = static_cast<SchematicObject*>(item);
            if (!sc_IsComponentWithName(part)) continue;
            if ((PartScope(part) == scope || dotted) && sc_QualifiedNameEquals(table, part, key)) found = part;
        }
    }
    // Only a key made by QualifyName is on the heap; at the top level it is the local buffer.
    if (key != copy) MemFree(key);
    return found;
}

// A part without a name and a name that cannot be qualified both give the shared empty string
// instead of null.
char* GetQualifiedPartName(CCTDoc* document, const SchematicObject* part) {
    const char* name = GetAttributeText(part, kAttrPart);
    if (!*name) return SharedEmptyString();
    DefineTable* table = GetDefineTable(document);
    char* qualified = QualifyName(table, name, PartScope(part));
    return qualified ? qualified : SharedEmptyString();
}
