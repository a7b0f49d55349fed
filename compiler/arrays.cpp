/*
 * Turns .ARRAY statements into lists of compiled expressions that run-time expressions can index.
 * ParseArrayStatement stores the name and raw value text in the compile session of the table's
 * owner, CompileScopeArrays later substitutes the defines of a scope, splits the text at its
 * top-level commas and compiles each element, and PublishUserArrays points the solver's run state
 * at views of the result. The views hold bare pointers into the entries, so they must be published
 * again after the entries change. An array's index is its position among all entries, refused ones
 * included, which keeps lookups and views in step.
 */
#include "compiler/arrays.h"

#include <cctype>
#include <cstring>
#include <new>

#include "compiler/defines.h"
#include "compiler/quantities.h"
#include "compiler/scanner.h"
#include "compiler/session.h"
#include "compiler/support.h"
#include "core/chars.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/result.h"
#include "document/ctdoc.h"
#include "expr/compiled.h"

namespace {

constexpr int kArMsgMissingValues = 10934;
constexpr int kArMsgMissingName = 10935;
// This number and the two after it have no row in the table below, which registers the texts of
// the first two only.
constexpr int kArMsgNameTaken = 10936;
constexpr int kArMsgReserved = 10889;
constexpr int kArMsgBadName = 10886;

// clang-format off
const MessageRow kArMessageRows[] = {
    {10934, "%EMissing values in an .Array statement. Syntax is .ARRAY NAME v1,...vn . Ex. .ARRAY RCAR 1K,2K,3K"},
    {10935, "%EMissing array name in an .Array statement. Syntax is .ARRAY NAME v1,...vn . Ex. .ARRAY CVAL .01u,.1u"},
};
// clang-format on

ScopeArrays* ar_Arrays(DefineTable* table) {
    // A table without an owner has no session; the callers take the null as "no arrays" and return
    // 0.
    CompileSession* session = table && table->owner ? GetCompileSession(table->owner) : nullptr;
    return session ? &session->arrays : nullptr;
}

int ar_Report(const DefineTable* table, const StatementSource& source, int id, const char* argument) {
    // In quiet mode the statement still fails with kResultShown, only without a message; reserved
    // and bad names are reported even then.
    if (CompileErrorsQuiet(table->owner) && id != kArMsgReserved && id != kArMsgBadName) return kResultShown;
    return ReportCompilerMessage(nullptr, source.Scope, nullptr, id, argument ? argument : "");
}

bool ar_IsBlank(char c) { return c == ' ' || (c >= 9 && c <= 13); }

// Parenthesised elements become plain ones: "(1K,2K),(3K)" is three elements.
void ar_Flatten(std::string& text) {
    // Each pass removes one level of brackets per element, so "((1K))" takes two passes to become
    // bare and a third that changes nothing and ends the loop.
    for (bool changed = true; changed;) {
        changed = false;
        int depth = 0;
        bool elementStart = true;
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (elementStart && depth == 0 && !ar_IsBlank(c)) {
                elementStart = false;
                if (c == '(') {
                    const char* close = SkipBracketGroup(text.c_str() + i, '(', ')');
                    const size_t end = static_cast<size_t>(close - text.c_str());  // one past ')'
                    size_t after = end;
                    while (after < text.size() && ar_IsBlank(text[after])) ++after;
                    // The brackets go only when they enclose the whole element: in "(1+2)*3" a '*'
                    // follows the ')' and they stay.
                    if (end > i + 1 && text[end - 1] == ')' && (after == text.size() || text[after] == ',')) {
                        // Blanks replace the brackets instead of erasing them, so the text keeps
                        // its length and `i` stays valid. The bracket pair is gone from the text,
                        // hence the depth count must skip it.
                        text[i] = ' ';
                        text[end - 1] = ' ';
                        changed = true;
                        continue;
                    }
                }
            }
            if (c == '(') ++depth;
            if (c == ')') --depth;
            if (c == ',' && depth == 0) elementStart = true;
        }
    }
}

// Splits at commas outside brackets only: "MAX(1,2),3" gives "MAX(1,2)" and "3". An empty text
// gives one empty element, and a trailing comma an empty last one.
std::vector<std::string> ar_Elements(const std::string& text) {
    std::vector<std::string> elements(1);
    int depth = 0;
    for (char c : text) {
        if (c == '(') ++depth;
        if (c == ')') --depth;
        if (c == ',' && depth == 0) {
            elements.emplace_back();
            continue;
        }
        elements.back() += c;
    }
    return elements;
}

}  // namespace

void RegisterArrayMessages() {
    RegisterMessages(kArMessageRows, static_cast<int>(sizeof(kArMessageRows) / sizeof(kArMessageRows[0])));
}

int FindArrayInScope(DefineTable* table, const char* name, int scope) {
    ScopeArrays* arrays = ar_Arrays(table);
    if (!arrays || !name) return 0;
    for (const auto& entry : arrays->entries)
        if (entry->source.Scope == scope && CompareNoCase(entry->name.c_str(), name) == 0) return 1;
    return 0;
}

bool IsScopeArrayName(DefineTable* table, const char* name, int scope) {
    return FindArrayInScope(table, name, scope) != 0;
}

int ParseArrayStatement(DefineTable* table, const char* text, const StatementSource& source) {
    const char* p = text ? text : "";
    while (ar_IsBlank(*p)) ++p;
    const int keyword = MatchDotKeyword(p, kDotArray);
    if (!keyword) return 0;
    ScopeArrays* arrays = ar_Arrays(table);
    if (!arrays) return 0;
    p += keyword;
    while (ar_IsBlank(*p)) ++p;
    ArrayEntry* entry = nullptr;
    try {
        // The entry joins the list before its text is checked. A refused one keeps an empty name
        // or empty values, and by that CompileScopeArrays knows to skip it.
        arrays->entries.push_back(std::make_unique<ArrayEntry>());
        entry = arrays->entries.back().get();
    } catch (const std::bad_alloc&) {
        return kResultNoMemory;
    }
    entry->source = source;
    // The name ends at the first character that is no letter, digit or underscore, so no blank is
    // needed after it: "RCAR(1K,2K)" gives RCAR and the values "(1K,2K)".
    const char* nameStart = p;
    while (std::isalnum(static_cast<unsigned char>(*p)) || *p == '_') ++p;
    std::string name(nameStart, p);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name.empty()) return ar_Report(table, source, kArMsgMissingName, nullptr);
    if (table->FindInScope(source.Scope, name.c_str()) >= 0 || FindArrayInScope(table, name.c_str(), source.Scope))
        return ar_Report(table, source, kArMsgNameTaken, name.c_str());
    // Stored only after the duplicate test: the entry is already in the list, and with its name
    // set the test would find the entry itself.
    entry->name = name;
    // Array names are tested against every symbol, functions included.
    if (IsReservedSymbol(name.c_str(), true) && name != "PI")
        return ar_Report(table, source, kArMsgReserved, name.c_str());
    if (IsPlainIdentifier(name.c_str())) return ar_Report(table, source, kArMsgBadName, name.c_str());
    while (ar_IsBlank(*p)) ++p;
    std::string values = p;
    while (!values.empty() && ar_IsBlank(values.back())) values.pop_back();
    if (values.empty()) return ar_Report(table, source, kArMsgMissingValues, nullptr);
    for (char& c : values) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    entry->values = values;
    return 0;
}

// The first failure ends the whole scope: elements compiled before it stay in their entry, and
// later entries are not compiled.
int CompileScopeArrays(DefineTable* table, int scope) {
    ScopeArrays* arrays = ar_Arrays(table);
    if (!arrays) return 0;
    for (const auto& entry : arrays->entries) {
        if (entry->source.Scope != scope || entry->name.empty() || entry->values.empty()) continue;
        char* substituted = nullptr;
        int rc = SubstituteDefines(table, &substituted, scope, entry->values.c_str(), 0, kMarkersToParentheses);
        if (rc) {
            FreeString(&substituted);
            return rc;
        }
        std::string text = substituted ? substituted : "";
        FreeString(&substituted);
        ar_Flatten(text);
        // Lets a scope be compiled again without appending to the elements of the earlier compile.
        entry->elements.clear();
        for (const std::string& element : ar_Elements(text)) {
            // NormalizeSigns edits its text in place, so it gets a writable, zero-terminated copy;
            // `element` stays unchanged for the error message.
            std::vector<char> normalised(element.begin(), element.end());
            normalised.push_back(0);
            NormalizeSigns(normalised.data());
            auto compiled = std::make_unique<CompiledExpression>();
            ExprCompiler ctx;
            const int kind = CurrentRunState().solver.AnalysisKind;
            // An analysis kind from 0 to 3 becomes the mask bit 1 << kind, so 2 gives 4; any other
            // value, such as -1, counts as transient.
            ctx.Init(normalised.data(), compiled.get(), kind >= 0 && kind <= 3 ? 1 << kind : kMaskTransient,
                     kSymbolMaskAnalog);
            ctx.scope = scope;
            compiler::CircuitExpressions circuit(table->owner);
            if (table->owner) ctx.circuit = &circuit;
            rc = CompileExpression(&ctx);
            if (rc) {
                // Results that are already shown or pending add no message here, but the caller
                // gets kResultShown for them as well.
                if (rc != kResultShown && rc != kResultPending && !CompileErrorsQuiet(table->owner))
                    ReportCompilerMessage(nullptr, scope, nullptr, rc, element.c_str(), "");
                return kResultShown;
            }
            entry->elements.push_back(std::move(compiled));
        }
    }
    return 0;
}

int FindUserArrayIndex(CCTDoc* document, const char* name, int scope) {
    CompileSession* session = document ? FindCompileSession(document) : nullptr;
    if (!session || !name) return -1;
    const DefineTable& table = session->defines;
    // Walks outwards: a scope 5 inside scope 3 inside the top scope is searched as 5, 3, 0. The
    // guard ends the walk should the parent links form a ring.
    for (int s = scope, guard = 0; s >= 0 && guard < 10000; ++guard) {
        for (size_t i = 0; i < session->arrays.entries.size(); ++i) {
            const ArrayEntry& entry = *session->arrays.entries[i];
            // An entry without compiled elements is passed over, so a refused inner array does not
            // hide an outer one of the same name.
            if (entry.source.Scope == s && !entry.elements.empty() && CompareNoCase(entry.name.c_str(), name) == 0)
                return static_cast<int>(i);
        }
        if (s == 0) break;
        const int parent = s >= 2 && s < static_cast<int>(table.scopes.size()) ? table.scopes[s].parent : 0;
        s = s == 1 ? 0 : parent;
    }
    return -1;
}

void PublishUserArrays(CCTDoc* document) {
    CompileSession* session = document ? FindCompileSession(document) : nullptr;
    // Cleared first, so that a document without a session leaves no arrays of another circuit in
    // the run state.
    CurrentRunState().solver.userArrays = nullptr;
    CurrentRunState().solver.userArrayCount = 0;
    if (!session) return;
    ScopeArrays& arrays = session->arrays;
    arrays.views.clear();
    arrays.viewElements.clear();
    // The views point into these pointer lists and into the name strings of the entries; neither
    // may change while the views are in use.
    for (const auto& entry : arrays.entries) {
        std::vector<CompiledExpression*> elements;
        for (const auto& element : entry->elements) elements.push_back(element.get());
        arrays.viewElements.push_back(std::move(elements));
    }
    for (size_t i = 0; i < arrays.entries.size(); ++i)
        arrays.views.push_back(UserArrayView{arrays.entries[i]->name.c_str(),
                                             static_cast<int32_t>(arrays.viewElements[i].size()),
                                             arrays.viewElements[i].data()});
    CurrentRunState().solver.userArrays = arrays.views.empty() ? nullptr : arrays.views.data();
    CurrentRunState().solver.userArrayCount = static_cast<int32_t>(arrays.views.size());
}

void FreeArrays(CCTDoc* document) {
    CompileSession* session = document ? FindCompileSession(document) : nullptr;
    if (!session) return;
    // Withdraws the views only if they are this document's, since another circuit's arrays may be
    // the published ones. It must come before the clearing, which would leave the run state
    // pointing at freed memory.
    if (CurrentRunState().solver.userArrays == session->arrays.views.data()) {
        CurrentRunState().solver.userArrays = nullptr;
        CurrentRunState().solver.userArrayCount = 0;
    }
    session->arrays.views.clear();
    session->arrays.viewElements.clear();
    session->arrays.entries.clear();
}
