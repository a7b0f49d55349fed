// Model statements, parameters, options and analysis statements of a SPICE
// netlist: the circuit's .MODEL statements adapted to the dialect (kept beside
// the statements for the translation, the circuit's own are never changed),
// ".PARAM"/".FUNC" lines, and what follows the circuit.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "analysis/globalsettings.h"
#include "compiler/analysisstmts.h"
#include "compiler/defines.h"
#include "compiler/stmtstate.h"
#include "compiler/limitwriter.h"
#include "compiler/options.h"
#include "compiler/session.h"
#include "core/analysiskind.h"
#include "core/chars.h"
#include "core/properties.h"
#include "core/result.h"
#include "document/cfanalysis.h"
#include "document/cirdoc.h"
#include "models/lookup.h"
#include "models/modelstmt.h"
#include "models/modeltypes.h"
#include "text/spicenetlist.h"

namespace text {
namespace {

// What the translation puts in place of a statement's own text. For pulse and sine models the
// first text holds the source's values in order; for the others it holds NAME=value pairs. The
// second text carries the L and W taken out of a 2G MOS model, or the untouched parameter text of
// a sine model.
struct PreparedModel {
    std::string parameters;
    std::string second;
};
// By statement row, for the translation under way.
std::map<int, PreparedModel>& sm_Prepared() {
    // One map serves the whole program and is not tied to a document, so its row numbers mean
    // something only for the circuit last passed to PrepareModelStatements.
    static std::map<int, PreparedModel> prepared;
    return prepared;
}

// strchr also finds the terminating null of its list, so the test against 0 keeps a null character
// from counting as a separator.
bool sm_IsSeparator(char c) { return std::strchr(" ,=()[]<>{}^~*/+-='!|&", c) != nullptr && c != 0; }
bool sm_IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

std::string sm_Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

std::string sm_Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string sm_Number(const char* format, double value) {
    // A result longer than 63 characters is cut, not overrun. The format must take exactly one
    // double.
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// One NAME=value assignment of a parameter text.
struct Assignment {
    std::string name;
    std::string value;  // empty for a bare word
    // Tells "NAME=" with nothing after it from a bare NAME; both have an empty value, but sm_Join
    // writes the sign back for the first.
    bool hasEquals = false;
};

// The assignments of a parameter text: blanks around "=" allowed, a value in
// braces or quotes kept whole.
std::vector<Assignment> sm_Assignments(const std::string& text) {
    std::vector<Assignment> out;
    size_t i = 0;
    const size_t n = text.size();
    auto skip = [&] {
        // A "+" between assignments is skipped like a blank, so the continuation mark of a
        // following netlist line does not become part of a name.
        while (i < n && (std::isspace(static_cast<unsigned char>(text[i])) || text[i] == '+' || text[i] == ','))
            ++i;
    };
    while (true) {
        skip();
        if (i >= n) break;
        Assignment a;
        while (i < n && !std::isspace(static_cast<unsigned char>(text[i])) && text[i] != '=') a.name += text[i++];
        // Looks ahead without moving i, so that a bare word followed by blanks and another name is
        // stored without a value. In "OFF VTO = 1" the first entry is OFF alone and the second is
        // VTO with value 1.
        size_t look = i;
        while (look < n && text[look] == ' ') ++look;
        if (look < n && text[look] == '=') {
            a.hasEquals = true;
            i = look + 1;
            while (i < n && text[i] == ' ') ++i;
            // White space ends the value only outside quotes and braces: "KP={2 * 3} L=1u" gives
            // KP the value "{2 * 3}" and then L the value "1u". A surplus closing brace makes the
            // depth negative, which counts as outside, so it cannot swallow the rest of the text.
            int depth = 0;
            bool quoted = false;
            while (i < n) {
                const char c = text[i];
                if (c == '"') quoted = !quoted;
                if (!quoted && c == '{') ++depth;
                if (!quoted && c == '}') --depth;
                if (!quoted && depth <= 0 && std::isspace(static_cast<unsigned char>(c))) break;
                a.value += c;
                ++i;
            }
        }
        // A text that begins with "=" yields an empty name. Its value has been consumed by now, so
        // the loop still advances, and the entry is dropped.
        if (!a.name.empty()) out.push_back(std::move(a));
    }
    return out;
}

std::string sm_Join(const std::vector<Assignment>& list) {
    std::string out;
    for (const Assignment& a : list) {
        if (!out.empty()) out += ' ';
        out += a.name;
        if (a.hasEquals) out += "=" + a.value;
    }
    return out;
}

// The type's value of a named parameter in a model record.
double sm_RecordValue(ModelRecord* record, int type, const char* name, double fallback) {
    // The position of a value depends on the model type, so the name is looked up for each call.
    // An unknown name, a missing record or a record without values gives the fallback.
    const int index = FindModelParamIndex(type, name);
    if (!record || !record->Values || index < 0) return fallback;
    return record->Values[index];
}

uint16_t sm_DialectFlag(SpiceDialect dialect) {
    // The result is a mask to be tested with "&". In the default case two bits are set, and a
    // parameter that carries either of them is kept.
    switch (dialect) {
    case kSpiceDialect2G: return kParamSpice2G;
    case kSpiceDialectPSpice: return kParamPSpice;
    default: return kParamPSpice | kParamSpice3;
    }
}

bool sm_DigitalTimingType(int type) {
    return type == kModelUGate || type == kModelUTGate || type == kModelUEff || type == kModelUGff ||
           type == kModelUDly || type == kModelUPld || type == kModelURom || type == kModelURam || type == kModelUBgt;
}

// Whether the scope defines a parameter of this name (not a text define);
// the main circuit's .PARAM statements are kept with the global ones.
bool sm_IsScopeParameter(DefineTable* table, int scope, const std::string& name) {
    if (!table) return false;
    for (int s : {scope, 0}) {
        // The main circuit, scope 0 or 1, also looks in table 0. A subcircuit, scope 2 and up,
        // sees its own table alone, so a global name is not reported as its parameter.
        if (s == 0 && scope > 1) break;
        const int index = table->FindInScope(s, name.c_str());
        const DefineEntry* entry = index >= 0 ? table->Entry(s, index) : nullptr;
        // The length must agree too, so an entry found under a name of another length is not taken
        // for this one.
        if (entry && entry->kind != 3 && std::strlen(entry->name) == name.size()) return true;
    }
    return false;
}

}  // namespace

// Tells whether a value has to be put in braces to be read as an expression. A number with a
// suffix does not: "10k" and "-1e-3" give false. "2*W" and a plain name such as "W" give true.
// Null, empty and text with a brace at its start or end give false, so callers do not brace it
// twice.
bool IsExpressionValue(const char* text) {
    if (!text) return false;
    const size_t length = std::strlen(text);
    if (length == 0) return false;
    if (text[0] == '{' || text[length - 1] == '}') return false;
    const char* p = text;
    while (*p == ' ') ++p;
    if (*p == '+' || *p == '-') ++p;
    bool digit = false;
    // A point alone does not count as a digit, so "." is taken as an expression, while ".5" is a
    // number.
    for (; std::isdigit(static_cast<unsigned char>(*p)) || *p == '.'; ++p) digit = digit || *p != '.';
    if (!digit) return true;
    // The exponent is stepped over with its sign. Otherwise the "-" of "1e-3" would be found by
    // the operator search below and the number would be braced.
    if ((*p == 'e' || *p == 'E') && (std::isdigit(static_cast<unsigned char>(p[1])) || p[1] == '+' || p[1] == '-')) {
        p += 2;
        while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
    }
    for (; *p; ++p)
        if (std::strchr(" ,=()[]<>{}^~*/+-='!|&", *p)) return true;
    return false;
}

// Works in two passes: first the scope's parameters are put in braces one by one, then, when
// "whole" is set, the entire value is braced if an operator stands outside braces. With W defined,
// "W/2" becomes "{W}/2" after the first pass. Without "whole" the blanks around the text are kept;
// with it they are trimmed.
std::string BraceExpression(CCirDoc* document, const std::string& text, int scope, bool whole) {
    std::string out;
    DefineTable* table = GetDefineTable(document);
    // Parameters of the scope in braces unless they already are.
    if (table && (table->EntryCount(scope) > 0 || (scope <= 1 && table->EntryCount(0) > 0))) {
        size_t i = 0;
        while (i < text.size()) {
            const char c = text[i];
            const bool startsName = std::isalpha(static_cast<unsigned char>(c)) || c == '_';
            // Letters that follow a digit, a name character or a point belong to what precedes
            // them. This keeps the "k" of "10k" from being taken for a parameter named K.
            const bool afterName = i > 0 && (sm_IsNameChar(text[i - 1]) || text[i - 1] == '.');
            if (!startsName || afterName) {
                out += c;
                ++i;
                continue;
            }
            size_t end = i;
            while (end < text.size() && sm_IsNameChar(text[end])) ++end;
            const std::string word = text.substr(i, end - i);
            // The look back is made in the output and the look ahead in the input, both past
            // blanks, so "{ W }" is recognised as already braced.
            size_t before = out.size();
            while (before > 0 && out[before - 1] == ' ') --before;
            size_t after = end;
            while (after < text.size() && text[after] == ' ') ++after;
            const bool braced = before > 0 && out[before - 1] == '{' && after < text.size() && text[after] == '}';
            // A name before "(" is a function and stays bare, even if a parameter has the same
            // name; its arguments are still examined.
            const bool call = after < text.size() && text[after] == '(';
            // The lookup uses the upper-case form, but the word goes out with the letters it was
            // typed with.
            if (!braced && !call && sm_IsScopeParameter(table, scope, sm_Upper(word)))
                out += "{" + word + "}";
            else
                out += word;
            i = end;
        }
    } else {
        out = text;
    }
    if (!whole) return out;
    // The whole value in braces when an operator follows a leading number.
    const std::string trimmed = sm_Trim(out);
    // A single pair of braces around everything is finished. "{A}+{B}" also begins and ends with
    // braces, but its second "{" shows that they are separate, so it goes on to the operator
    // search.
    if (trimmed.empty() || (trimmed.front() == '{' && trimmed.back() == '}' && trimmed.find('{', 1) == std::string::npos))
        return trimmed;
    size_t i = 0;
    while (i < trimmed.size() && (std::isdigit(static_cast<unsigned char>(trimmed[i])) || trimmed[i] == '.')) ++i;
    // Skips the exponent of a leading number, so that "1e-3" is returned as it is and not as
    // "{1e-3}".
    if (i > 0 && i < trimmed.size() && (trimmed[i] == 'e' || trimmed[i] == 'E') && i + 1 < trimmed.size() &&
        (std::isdigit(static_cast<unsigned char>(trimmed[i + 1])) || trimmed[i + 1] == '-' || trimmed[i + 1] == '+')) {
        i += 2;
        while (i < trimmed.size() && std::isdigit(static_cast<unsigned char>(trimmed[i]))) ++i;
    }
    int depth = 0;
    for (; i < trimmed.size(); ++i) {
        const char c = trimmed[i];
        if (c == '{') {
            if (depth == 0 && i == 0) {
                ++depth;
                continue;
            }
            ++depth;
        }
        if (c == '}') {
            --depth;
            continue;
        }
        // An operator inside braces is already part of an expression; only one at depth 0 calls
        // for outer braces. "2*3" becomes "{2*3}" and "10k" stays.
        if (depth > 0) continue;
        if (sm_IsSeparator(c)) return "{" + trimmed + "}";
    }
    return trimmed;
}

// Returns the value as written in the statement, so an expression survives as text. The first
// assignment of the name wins, compared without regard to case; a bare word does not count and the
// fallback is then formatted as a number.
std::string ModelParamValue(const std::string& text, const char* name, double fallback) {
    for (const Assignment& a : sm_Assignments(text))
        if (CompareNoCase(a.name.c_str(), name) == 0 && a.hasEquals) return a.value;
    char out[64];
    std::snprintf(out, sizeof out, "%lg", fallback);
    return out;
}

// Fills the map that WriteModelStatements and PreparedModelText read, so it has to run before
// them. The statements are only read; changes are made to copies. Returns 0 on success, also when
// there are no models, and kResultShown when a pulse or sine statement has no model record.
int PrepareModelStatements(CCirDoc* document) {
    ReleasePreparedModels();
    CircuitModels* models = GetCircuitModels(document);
    if (!models) return 0;
    const SpiceDialect dialect = SpiceTranslation().dialect;
    const uint16_t flag = sm_DialectFlag(dialect);
    DefineTable* table = GetDefineTable(document);
    ModelStatementList& list = models->ModelStatements;
    for (int row = 0; row < list.Count; ++row) {
        const ModelStatement& s = list.Entries[row];
        PreparedModel prepared;
        std::vector<Assignment> params = sm_Assignments(s.ParamText ? s.ParamText : "");
        const int type = s.Type;
        if (dialect == kSpiceDialect2G && (type == kModelNmos || type == kModelPmos)) {
            std::vector<Assignment> kept;
            for (const Assignment& a : params) {
                const std::string name = sm_Upper(a.name);
                if (name == "L" || name == "W") {
                    // Each piece starts with a blank, giving for example " L=2u W=10u", which can
                    // be appended directly to other text.
                    prepared.second += " " + name + "=" + a.value;
                    continue;
                }
                // A zero for these three is left out and not passed on: NSUB=0 disappears,
                // NSUB=1e15 stays.
                if ((name == "NSUB" || name == "NSS" || name == "NFS") && std::atof(a.value.c_str()) == 0) continue;
                kept.push_back(a);
            }
            params = std::move(kept);
        }
        if (type == kModelPulse || type == kModelSine) {
            ModelRecord* record = FindModel(models, row);
            if (!record) return kResultShown;
            if (type == kModelPulse) {
                double v[7];
                const char* names[7] = {"VZERO", "VONE", "P1", "P2", "P3", "P4", "P5"};
                for (int k = 0; k < 7; ++k) v[k] = sm_RecordValue(record, type, names[k], 0);
                // The model gives points in time, whereas a SPICE pulse wants durations: delay,
                // rise, fall, width, period. With P1=100n, P2=110n, P3=500n, P4=510n and P5=1u
                // this gives 100n, 10n, 10n, 390n and 1u. The fall time stands before the width,
                // hence the order of the differences.
                const double out[7] = {v[0], v[1], v[2], v[3] - v[2], v[5] - v[4], v[4] - v[3], v[6]};
                for (double x : out) prepared.parameters += sm_Number("%lg ", x);
            } else {
                prepared.second = s.ParamText ? s.ParamText : "";
                const std::string text = prepared.second;
                // The default of the model type stands in for a parameter the statement does not
                // name, or 0 when the type has no information on it.
                auto fallback = [&](const char* name) {
                    const int index = FindModelParamIndex(type, name);
                    const ModelParamInfo* info = GetModelParamInfo(type, index);
                    return info ? info->Default.number : 0.0;
                };
                // Order of a SPICE sine source: offset, amplitude, frequency, delay, damping. The
                // last two are fixed at 0. The first three are taken from the text, so expressions
                // in them are preserved.
                prepared.parameters = ModelParamValue(text, "DC", fallback("DC")) + " " +
                                      ModelParamValue(text, "A", fallback("A")) + " " +
                                      ModelParamValue(text, "F", fallback("F")) + " 0 0 ";
                // The factor is 180/pi: the phase is kept in radians and written in degrees, so
                // 1.5708 comes out as about 90. For 2G the phase is omitted.
                if (dialect != kSpiceDialect2G)
                    prepared.parameters += sm_Number("%g", sm_RecordValue(record, type, "PH", 0) * 57.29577951308232);
            }
            sm_Prepared()[row] = std::move(prepared);
            continue;
        }
        if (type != kModelOpamp && IsModelTypeRow(type)) {
            std::vector<Assignment> kept;
            const int valueType = s.LevelType > 0 ? s.LevelType : type;
            for (const Assignment& a : params) {
                int index = FindModelParamIndex(valueType, a.name.c_str());
                if (index < 0 && valueType != type) index = FindModelParamIndex(type, a.name.c_str());
                const ModelParamInfo* info = GetModelParamInfo(index >= 0 ? valueType : type, index);
                // A parameter unknown to the tables has no flags to judge by and is kept; a known
                // one is dropped when it lacks the dialect's flag.
                if (info && !(info->Flags & flag)) continue;
                // In digital timing models a numeric value of -1 is left out of the written text,
                // while a value such as 5n stays.
                if (info && sm_DigitalTimingType(type) && info->Kind == kParamNumber && a.hasEquals &&
                    std::atof(a.value.c_str()) == -1 && sm_Trim(a.value).rfind("-1", 0) == 0)
                    continue;
                kept.push_back(a);
            }
            params = std::move(kept);
        }
        // Expressions in braces; a define of the main scope written out.
        for (Assignment& a : params) {
            // Quoted strings are passed over because IsExpressionValue would take them for
            // expressions and put braces around them.
            if (!a.hasEquals || a.value.empty() || a.value[0] == '"') continue;
            // Models inside a subcircuit keep their names unsubstituted, since these may be the
            // subcircuit's own parameters.
            if (s.Scope <= 1 && table) {
                char* substituted = nullptr;
                if (SubstituteDefines(table, &substituted, s.Scope, a.value.c_str(), 0, 0) == 0 && substituted) {
                    // Text that differs only in case is not a substitution, and the user's
                    // spelling is kept.
                    if (CompareNoCase(substituted, a.value.c_str()) != 0) a.value = sm_Trim(substituted);
                }
                // Stands outside the test so that the string is released on failure as well.
                FreeString(&substituted);
            }
            // Has to follow the substitution, because the result decides. A name that expands to
            // "10k" needs no braces, one that expands to "2*5" becomes "{2*5}".
            if (IsExpressionValue(a.value.c_str())) a.value = "{" + a.value + "}";
        }
        prepared.parameters = sm_Join(params);
        sm_Prepared()[row] = std::move(prepared);
    }
    return 0;
}

// After this PreparedModelText returns false for any row until the statements are prepared again.
void ReleasePreparedModels() { sm_Prepared().clear(); }

// Either pointer may be null when that text is not wanted. For a row that was not prepared the
// result is false and both strings are left as they were.
bool PreparedModelText(int statementRow, std::string* parameters, std::string* second) {
    auto it = sm_Prepared().find(statementRow);
    if (it == sm_Prepared().end()) return false;
    if (parameters) *parameters = it->second.parameters;
    if (second) *second = it->second.second;
    return true;
}

// Writes the .MODEL lines of one section, using the texts left by PrepareModelStatements; a row
// without a prepared text is written with empty parameters. Section 1 is the main circuit and also
// takes statements of scope 0 or less.
void WriteModelStatements(CCirDoc* document, int section, NetlistLineList& lines) {
    CircuitModels* models = GetCircuitModels(document);
    if (!models) return;
    const SpiceDialect dialect = SpiceTranslation().dialect;
    ModelStatementList& list = models->ModelStatements;
    bool written = false;
    for (int row = 0; row < list.Count; ++row) {
        const ModelStatement& s = list.Entries[row];
        // Models of libraries belong to the main circuit's list.
        const int scope = s.Scope <= 1 ? 1 : s.Scope;
        if (scope != section || !s.Name) continue;
        const ModelTypeInfo* info = GetModelTypeInfo(s.Type);
        if (!info) continue;
        if (dialect == kSpiceDialect2G && info->DigitalClass != 0) continue;
        if (dialect == kSpiceDialect2G && s.Type == kModelGasfet) {
            // The line begins with "*", so the simulator reads it as a comment while the user sees
            // why the model is absent.
            AddNetlistLine(lines, section, "* Error: gaasfets are not supported by spice.\n");
            continue;
        }
        // No .MODEL line is written for these types. The source values of pulse and sine models
        // are available through PreparedModelText instead.
        if (s.Type == kModelOpamp || s.Type == kModelPulse || s.Type == kModelSine) continue;
        // Two statements of one name (a library model found twice) are one model.
        bool earlier = false;
        // The first statement wins. Names must agree in case as well as in type; equal names of
        // different types are both written. As the type is the same, the earlier row passed the
        // same tests above.
        for (int k = 0; k < row && !earlier; ++k) {
            const ModelStatement& e = list.Entries[k];
            earlier = e.Name && (e.Scope <= 1 ? 1 : e.Scope) == section && std::strcmp(e.Name, s.Name) == 0 &&
                      e.Type == s.Type;
        }
        if (earlier) continue;
        std::string parameters;
        PreparedModelText(row, &parameters, nullptr);
        std::string line;
        if (s.Memo && s.Memo[0]) line += std::string("*** ") + s.Memo + "\n";
        line += ".MODEL ";
        // For 2G a name may not begin with a digit here: 2N2222 is written as _2N2222, and
        // whatever refers to the model has to use the same form.
        if (dialect == kSpiceDialect2G && std::isdigit(static_cast<unsigned char>(s.Name[0]))) line += "_";
        line += s.Name;
        line += " ";
        if (s.AkoName && s.AkoName[0]) line += std::string("AKO:") + s.AkoName + " ";
        line += s.IsSW ? "SW" : info->Keyword;
        line += " ";
        // For 2G the parameters go out in upper case and without the parentheses the other
        // dialects get.
        if (dialect == kSpiceDialect2G)
            line += sm_Upper(parameters);
        else
            line += "(" + parameters + ")";
        line += "\n";
        AddNetlistLine(lines, section, line).sortable = false;
        written = true;
    }
    if (written && section == 1) AddNetlistLine(lines, 0, "*\n");
}

void WriteParamLines(CCirDoc* document, int section, NetlistLineList& lines) {
    DefineTable* table = GetDefineTable(document);
    if (!table) return;
    const int count = table->EntryCount(section);
    for (int k = 0; k < count; ++k) {
        const DefineEntry* e = table->Entry(section, k);
        if (!e || !e->name) continue;
        if ((e->kind == 3 && section <= 1) || e->kind == 23) continue;
        // Kind 14 gives a .FUNC line in any case, kind 13 gives .FUNC when it takes arguments and
        // .PARAM otherwise. Other kinds produce nothing.
        if (e->kind != 13 && e->kind != 14) continue;
        // An entry whose statement belongs to another scope than the table it sits in gets no line
        // here.
        if (e->source.Scope != section) continue;
        // The text as entered is preferred to the stored value; with neither, the value is empty.
        const std::string value = e->sourceValue ? e->sourceValue : (e->value ? e->value : "");
        std::string line;
        if (e->kind == 14 || e->IsFunctionLike()) {
            const std::string head = e->displayName ? e->displayName : e->name;
            // A body that already opens with a brace is not braced again: f(x) with "x*2" gives
            // ".FUNC f(x) {x*2}".
            line = value.rfind("{", 0) == 0 ? ".FUNC " + head + " " + value + "\n"
                                            : ".FUNC " + head + " {" + value + "}\n";
        } else {
            // A plain number such as 10k goes out bare, whereas "2*R" becomes "={2*R}".
            line = IsExpressionValue(value.c_str()) ? ".PARAM " + std::string(e->name) + "={" + value + "}\n"
                                                    : ".PARAM " + std::string(e->name) + "=" + value + "\n";
        }
        AddNetlistLine(lines, section, line).sortable = false;
    }
}

// Writes what follows the circuit, in this order: initial conditions, options, libraries, then the
// analyses selected in the translation settings. Everything goes to section 1 as unsortable lines,
// so the order of the calls is the order of the text. The result is 0 on every path.
int WriteAnalysisBlock(CCirDoc* document, bool writeOptions, bool makeSubcircuit, NetlistLineList& lines) {
    const SpiceTranslationSettings& settings = SpiceTranslation();
    const SpiceDialect dialect = settings.dialect;
    auto add = [&](const std::string& text) {
        // Empty text adds no line, so the formatting functions can be called without a test and
        // return nothing when there is nothing to say.
        if (!text.empty()) AddNetlistLine(lines, 1, text + "\n").sortable = false;
    };
    // Initial conditions placed on the schematic.
    for (PoolItem* item = document->gridTexts.first; item; item = item->next) {
        const auto* t = static_cast<const GridTextObject*>(item);
        if (item->type < 0 || !t->text || t->scope > 1) continue;
        const char* p = t->text;
        while (*p == ' ') ++p;
        if (CompareNoCaseN(p, ".IC", 3) == 0 || CompareNoCaseN(p, ".NODESET", 8) == 0) add(p);
    }
    // A subcircuit gets the initial conditions alone; options, libraries and analyses belong to
    // the circuit that uses it.
    if (makeSubcircuit) return 0;
    if (writeOptions) {
        add(OptionsLine(dialect, false, nullptr, GetCircuitOptions(document), GlobalSettingTexts().texts) + "\n*");
    }
    // The model libraries the circuit names, so that the outside simulator
    // finds the same models; SPICE 2G has no .LIB.
    CircuitModels* models = GetCircuitModels(document);
    if (models && dialect != kSpiceDialect2G) {
        const LibraryList& list = models->LibraryLists[0];
        const char* own = document->PathName();
        std::string libraries;
        for (int k = 0; k < list.Count; ++k) {
            const char* path = list.Entries[k].Path;
            // The document's own file can appear in the list and is not named as a library of
            // itself.
            if (!path || !path[0] || (own && CompareNoCase(path, own) == 0)) continue;
            // The master library is the program's own list of libraries, which
            // every schematic searches: the models taken from it are written
            // above as .MODEL lines, and an outside simulator has no such file.
            const char* slash = std::strrchr(path, '/');
            if (CompareNoCase(slash ? slash + 1 : path, "NOM.LIB") == 0) continue;
            libraries += ".LIB \"" + std::string(path) + "\"\n";
        }
        if (!libraries.empty()) add(libraries + "*");
    }
    // The analyses, each with its temperature (only the first), output and
    // stepping statements.
    bool tempWritten = false;
    // Shared by the analyses through the lambda below, so that one stepping statement is active in
    // the whole netlist, not one per analysis.
    bool stepWritten = false;
    auto common = [&](int kind) {
        for (char n = '0'; n <= '9'; ++n) {
            // Number 0 is requested in the second form only, the others in both, which makes at
            // most 19 lines for an analysis.
            if (n != '0') add(FormatPrintPlotStatement(document, kind, dialect, false, n, nullptr));
            add(FormatPrintPlotStatement(document, kind, dialect, true, n, nullptr));
        }
        if (dialect == kSpiceDialectPSpice) {
            for (int r = 0; r < kStepRecordCount; ++r) {
                const std::string step = FormatStepStatement(document, r, kind);
                if (step.empty()) continue;
                // In PSpice a semicolon starts a comment. Steps after the first are thus kept
                // readable in the netlist without taking effect.
                add(stepWritten ? ";" + step : step);
                stepWritten = true;
            }
            add(FormatWatchStatement(document, kind));
        }
    };
    auto temperature = [&](int kind) {
        if (tempWritten) return;
        add(FormatTempForCurrentKind(document, kind));
        // Set even if the statement came out empty: the first selected analysis, in the order
        // transient, AC, DC, settles the temperature for the rest.
        tempWritten = true;
    };
    if (settings.analyses & kTranslateTransient) {
        temperature(kAnalysisTransient);
        add(FormatTranStatement(document));
        common(kAnalysisTransient);
    }
    if (settings.analyses & kTranslateAc) {
        temperature(kAnalysisAc);
        add(FormatAcStatement(document));
        // Noise is computed over the frequencies of the AC sweep, so its statement accompanies .AC
        // and is not written without it.
        if (HasNoiseCurve(document)) add(FormatNoiseStatement(document, dialect));
        common(kAnalysisAc);
    }
    if (settings.analyses & kTranslateDc) {
        temperature(kAnalysisDc);
        add(FormatDcStatement(document));
        common(kAnalysisDc);
    }
    const StatementState* state = GetStatementState(document);
    // .TF takes one output and one input source, so only the first output is used, and the line is
    // left out if either is empty.
    if ((settings.analyses & kTranslateTransferFunction) && state && !state->transferOutputs.empty() &&
        !state->transferOutputs.front().empty() && !state->transferInput.empty())
        add(".TF " + state->transferOutputs.front() + " " + state->transferInput);
    if ((settings.analyses & kTranslateSensitivity) && state) {
        std::string outputs;
        // Empty entries are passed over before the blanks are placed, so the list has single
        // blanks between names; if nothing remains, no .SENS line is written.
        for (const std::string& output : state->sensitivityOutputs)
            if (!output.empty()) outputs += (outputs.empty() ? "" : " ") + output;
        if (!outputs.empty()) add(".SENS " + outputs);
    }
    return 0;
}

}  // namespace text
