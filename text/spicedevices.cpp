// The device lines of a SPICE netlist: one entry per part of a section, by
// component type and dialect; devices a dialect cannot state are a commented
// block listing the part, its nodes and its attributes.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/behavsetup.h"
#include "compiler/defines.h"
#include "compiler/nport.h"
#include "compiler/session.h"
#include "compiler/setupservices.h"
#include "compiler/support.h"
#include "core/chars.h"
#include "core/memory.h"
#include "core/numbers.h"
#include "core/report_port.h"
#include "core/result.h"
#include "core/services.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/component_defs.h"
#include "document/nodelabels.h"
#include "models/lookup.h"
#include "models/modelstmt.h"
#include "text/digitalwriter.h"
#include "text/spicenames.h"
#include "text/spicenetlist.h"

namespace text {
namespace {

// Component types written here by number; the table names them.
constexpr int kSdTypeLaplaceIofV = 31, kSdTypeLaplaceVofV = 33, kSdTypeZLaplaceIofV = 131, kSdTypeZLaplaceVofV = 133;
constexpr int kSdTypeNfi = 35, kSdTypeNfv = 37;
constexpr int kSdTypeTableIofV = 39, kSdTypeTableVofV = 41, kSdTypeFreqTableIofV = 43, kSdTypeFreqTableVofV = 45;
constexpr int kSdTypeVoltageSwitch = 115, kSdTypeCurrentSwitch = 116, kSdTypeAnalogState = 129;
constexpr int kSdAttrKeyword = 34, kSdAttrClockFrequency = 36;
constexpr int kSdMsgMissingClock = 10893;

constexpr int kTypePnp4 = 38, kTypeNpn4 = 36, kTypePjfet = 24, kTypeNjfet = 25;
constexpr int kTypeIofV = 26, kTypeIofI = 27, kTypeVofV = 28, kTypeVofI = 29;
constexpr int kAttrInductors = 21, kAttrCoupling = 22;

// Text of blanks alone gives an empty string, since the first index runs up to the second. The
// casts to unsigned char matter here and below: the ctype functions are undefined for negative
// char values.
std::string sd_Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// A number with its scale suffix; false when the text is none.
bool sd_ParseNumber(const std::string& text, double* value) {
    int error = 0;
    const double v = ParseNumber(text.c_str(), &error);
    // On failure the target keeps its old value, so callers set it beforehand and may ignore the
    // result, as the RS look-up of the sine source does.
    if (error) return false;
    *value = v;
    return true;
}

// An attribute the part lacks and one that is empty both come back as "", so callers test only for
// an empty text.
std::string sd_Attribute(const SchematicObject* part, int id) {
    const char* text = GetAttributeText(part, id);
    return text ? text : "";
}

// Names are tokens of letters, digits, "_", "$" and "."; numbers run with their
// suffixes; every other character is a token of its own.
std::vector<std::string> sd_Tokens(const std::string& text) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        // The first character already passes the test of the inner loop, so each run takes at
        // least one character and the scan moves on. "2.5k*R1" gives the three tokens "2.5k", "*"
        // and "R1".
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '.') {
            size_t end = i;
            while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_' ||
                                         text[end] == '$' || text[end] == '.'))
                ++end;
            out.push_back(text.substr(i, end - i));
            i = end;
        } else {
            out.push_back(std::string(1, c));
            ++i;
        }
    }
    return out;
}

// Part references in a value become the parts' SPICE names.
std::string sd_RenameReferences(CCirDoc* document, const std::string& value, int section) {
    const std::vector<std::string> tokens = sd_Tokens(value);
    bool changed = false;
    std::vector<std::string> mapped;
    for (const std::string& t : tokens) {
        // Only tokens that begin with a letter are offered as part names; numbers such as "10k"
        // and single signs pass through as they are. Tokens are never empty, so reading the first
        // character is valid.
        std::string m = std::isalpha(static_cast<unsigned char>(t[0])) ? MakeSpicePartName(document, t.c_str(), nullptr, 0, section) : t;
        changed = changed || m != t;
        mapped.push_back(std::move(m));
    }
    // Without a renamed token the value goes back with its own spacing and line breaks. Only a
    // changed value is rebuilt from its tokens below.
    if (!changed) return value;
    std::string out;
    for (size_t k = 0; k < mapped.size(); ++k) {
        const std::string& t = mapped[k];
        // The tokenizer dropped the blanks, so they are put back between tokens, except on either
        // side of parentheses, "=" and ",". If R1 becomes RX and nothing else changes, "2*I(R1)"
        // is rebuilt as "2 * I(RX)".
        const bool tight = t == "(" || t == ")" || t == "=" || t == ",";
        const bool nextTight = k + 1 < mapped.size() && (mapped[k + 1] == "(" || mapped[k + 1] == ")" ||
                                                         mapped[k + 1] == "=" || mapped[k + 1] == ",");
        out += t;
        if (k + 1 < mapped.size() && !tight && !nextTight) out += ' ';
    }
    return out;
}

// An expression's node references V(a) and V(a,b) with the netlist's node
// names, then part references with the parts' SPICE names.
std::string sd_ExpressionText(CCirDoc* document, const std::string& raw, int section) {
    // Names inside V(...) are nodes, not parts: only the text between them is renamed.
    std::string out, plain;
    size_t i = 0;
    auto nameChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; };
    while (i < raw.size()) {
        // A V opens a node reference only where no name character stands before it, so the V in
        // "NV(1)" is left as part of a longer name. Blanks between the V and its parenthesis are
        // allowed.
        const bool start = (raw[i] == 'V' || raw[i] == 'v') && (i == 0 || !nameChar(raw[i - 1]));
        size_t open = i + 1;
        while (start && open < raw.size() && raw[open] == ' ') ++open;
        const size_t close = start && open < raw.size() && raw[open] == '(' ? raw.find(')', open) : std::string::npos;
        // Whatever is no complete V(...) is gathered one character at a time in plain, to be
        // renamed as one piece later. Renaming it character by character would split the part
        // names.
        if (close == std::string::npos) {
            plain += raw[i++];
            continue;
        }
        std::string inside;
        size_t p = open + 1;
        // Each pass takes one name up to the next comma or the closing parenthesis. In V(a,b) the
        // first pass stops at the comma and the second at close, which puts p past close and ends
        // the loop. The search always finds something, because the closing parenthesis itself lies
        // ahead.
        while (p <= close) {
            const size_t end = raw.find_first_of(",)", p);
            std::string node = sd_Trim(raw.substr(p, end - p));
            std::string upper = node;
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            // The look-up uses an upper-case copy, while node keeps the user's spelling. A name
            // found neither in the section nor in scope 1 is therefore written as it was typed.
            int number = FindNodeNumber(document, upper.c_str(), section, -1);
            if (number < 0 && section != 1) number = FindNodeNumber(document, upper.c_str(), 1, -1);
            if (number >= 0) node = document->GetNetlistNodeName(number, section, -1);
            inside += (inside.empty() ? "" : ",") + node;
            p = end + 1;
        }
        // The text gathered before the reference is flushed first, to keep the order of the
        // expression. The node names are appended after the renaming, so they are never taken for
        // part names. The V keeps its case, and blanks before the parenthesis are dropped.
        out += sd_RenameReferences(document, plain, section) + raw[i] + "(" + inside + ")";
        plain.clear();
        i = close + 1;
    }
    return out + sd_RenameReferences(document, plain, section);
}

// The value field of passive parts, lines and controlled sources: " field"
// braced where SPICE needs it, then " IC=..." and whatever follows.
std::string sd_ValueField(CCirDoc* document, const std::string& raw, int section, bool brace) {
    // Renaming comes before the scan because it can change the length of the text, and the scan's
    // result is used as an index into this same string.
    std::string value = sd_RenameReferences(document, raw, section);
    // A blank value becomes 0, so the statement still has a value field. Callers that want no
    // field at all, such as the transmission line, test for a blank value themselves.
    if (sd_Trim(value).empty()) return " 0";
    DefineTable* table = GetDefineTable(document);
    const int length = ScanValueField(table, value.c_str(), section, nullptr, true, false);
    std::string field = sd_Trim(value.substr(0, static_cast<size_t>(length)));
    std::string rest = value.substr(static_cast<size_t>(length));
    std::string out = " " + (brace ? BraceExpression(document, field, section, true) : field);
    rest = sd_Trim(rest);
    if (rest.size() >= 2 && CompareNoCaseN(rest.c_str(), "IC", 2) == 0) {
        size_t p = 2;
        while (p < rest.size() && rest[p] == ' ') ++p;
        // IC counts as an initial condition only when "=" follows, with or without blanks around
        // it. Otherwise rest is left whole and appended below as ordinary text.
        if (p < rest.size() && rest[p] == '=') {
            ++p;
            while (p < rest.size() && rest[p] == ' ') ++p;
            const std::string tail = rest.substr(p);
            const int icLength = ScanValueField(table, tail.c_str(), section, nullptr, true, false);
            out += " IC=" + BraceExpression(document, sd_Trim(tail.substr(0, static_cast<size_t>(icLength))), section, true);
            // What follows the initial condition replaces rest, so the common line below appends
            // only the remainder and IC is not written twice.
            rest = sd_Trim(tail.substr(static_cast<size_t>(icLength)));
        }
    }
    if (!rest.empty()) out += " " + rest;
    return out;
}

// An independent source's value, its leading keyword upper-cased.
std::string sd_SourceValue(const std::string& raw) {
    std::string value;
    for (char c : raw) {
        value += c;
        // A line break inside a value is followed by "+", the SPICE sign for a continued line.
        // Without it the second line of a long PWL list would be read as a statement of its own.
        if (c == '\n') value += '+';
    }
    if (sd_Trim(value).empty()) return " 0";
    size_t p = 0;
    while (p < value.size() && value[p] == ' ') ++p;
    static const char* const keywords[] = {"PULSE", "SIN", "EXP", "PWL", "SFFM", "AC", "DC", "FILE", "REPEAT", "FOR",
                                           "ENDREPEAT", "FOREVER", "TIME_SCALE_FACTOR", "VALUE_SCALE_FACTOR"};
    std::string out;
    for (const char* k : keywords) {
        const size_t n = std::strlen(k);
        if (CompareNoCaseN(value.c_str() + p, k, n) != 0) continue;
        const char after = p + n < value.size() ? value[p + n] : 0;
        // The keyword must end here, or a shorter one would match the start of a longer one. For
        // "FOREVER" the entry FOR compares equal, but the E after it rejects the match, and the
        // loop goes on to the entry FOREVER.
        if (std::isalnum(static_cast<unsigned char>(after)) || after == '_') continue;
        out = std::string(" ") + k;
        p += n;
        break;
    }
    // With a keyword, "sin(0 1 1k)" becomes " SIN (0 1 1k)". Without one, out is still empty and
    // "5" becomes " 5". Only the leading keyword changes its case; the text after it is just
    // trimmed.
    return out + " " + sd_Trim(value.substr(p));
}

// area, OFF and IC of a semiconductor's VALUE, as the dialect takes them.
std::string sd_SemiconductorValue(const std::string& value, SpiceDialect dialect, bool allFields) {
    // These defaults also decide what is written: an area of 1 and initial conditions of 0 are
    // left out of the result. "2 OFF IC=0.6,5" with all fields gives " 2 OFF IC=0.6,5", while "1
    // IC=0.6,0" gives only " IC=0.6".
    double area = 1, ic1 = 0, ic2 = 0;
    bool off = false;
    const std::vector<std::string> tokens = sd_Tokens(value);
    for (size_t k = 0; k < tokens.size(); ++k) {
        const std::string& t = tokens[k];
        if (CompareNoCase(t.c_str(), "OFF") == 0) {
            off = true;
        } else if (CompareNoCase(t.c_str(), "IC") == 0) {
            size_t j = k + 1;
            if (j < tokens.size() && tokens[j] == "=") ++j;
            std::vector<double> values;
            while (j < tokens.size() && values.size() < 2) {
                bool negative = false;
                // The tokenizer makes the minus sign a token of its own, so it is remembered here
                // and applied to the number that follows. A minus at the very end is not consumed
                // and stops the loop at the digit test.
                if (tokens[j] == "-" && j + 1 < tokens.size()) {
                    negative = true;
                    ++j;
                }
                if (!std::isdigit(static_cast<unsigned char>(tokens[j][0])) && tokens[j][0] != '.') break;
                double v = 0;
                if (!sd_ParseNumber(tokens[j], &v)) break;
                values.push_back(negative ? -v : v);
                ++j;
                if (j < tokens.size() && tokens[j] == ",") ++j;
            }
            if (!values.empty()) ic1 = values[0];
            if (values.size() > 1) ic2 = values[1];
            // The outer loop adds 1, so this resumes at the first token the list did not use. With
            // no number after IC, that token is still examined as OFF or an area.
            k = j - 1;
        } else if (std::isdigit(static_cast<unsigned char>(t[0])) || t[0] == '.') {
            double v = 0;
            if (sd_ParseNumber(t, &v)) area = v;
        }
    }
    (void)dialect;
    char text[64];
    std::string out;
    if (area != 1) {
        std::snprintf(text, sizeof text, " %g", area);
        out += text;
    }
    // Callers that do not ask for all fields get the area alone; OFF and IC are read but not
    // written.
    if (!allFields) return out;
    if (off) out += " OFF";
    if (ic1 != 0 || ic2 != 0) {
        std::snprintf(text, sizeof text, " IC=%g", ic1);
        out += text;
        if (ic2 != 0) {
            std::snprintf(text, sizeof text, ",%g", ic2);
            out += text;
        }
    }
    return out;
}

// " MODEL" with the SPICE 2G "_" before a name that begins with a digit.
std::string sd_ModelReference(const SchematicObject* part, SpiceDialect dialect) {
    const std::string model = sd_Attribute(part, kAttrModel);
    // "2N2222" is written as " _2N2222" in the 2G dialect and as " 2N2222" in the others. The
    // empty test must come before the look at the first character. A part without a model yields a
    // single blank.
    const bool underscore = dialect == kSpiceDialect2G && !model.empty() && std::isdigit(static_cast<unsigned char>(model[0]));
    return " " + std::string(underscore ? "_" : "") + model;
}

// The statement row of the part's model, or -1 after the look-up reported it.
int sd_PartModelRow(CCirDoc* document, SchematicObject* part) {
    CircuitModels* models = GetCircuitModels(document);
    const ComponentType* row = GetComponentType(part->definition->type);
    if (!models || !row || row->modelType < 0) return -1;
    return FindPartModelByName(models, row->modelType, part->level, sd_Attribute(part, kAttrModel).c_str());
}

}  // namespace

// An unknown scope gives an empty name. The name written on the calling line is made here,
// upper-cased, so a definition must take its name from the same function for the two to agree.
std::string SubcircuitScopeName(CCirDoc* document, int scope) {
    const CircuitScope* record = GetScope(GetDefineTable(document), scope);
    if (!record) return {};
    std::string name = record->name;
    if (record->kind != kScopeKindText) {
        // A macro is called by its file's base name.
        const size_t slash = name.find_last_of("/\\");
        if (slash != std::string::npos) name = name.substr(slash + 1);
        // Only the last extension is cut: "lib/amp.v2.cir" gives "AMP.V2". The directory goes
        // first, so a dot in a folder name cannot be mistaken for the extension. A name that
        // begins with its only dot is kept whole.
        const size_t dot = name.rfind('.');
        if (dot != std::string::npos && dot > 0) name = name.substr(0, dot);
    }
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

std::string WriteParameterContinuation(CCirDoc* document, SchematicObject* part, char kind) {
    std::string out;
    // The walk below sees only entries in the attribute list, so compact ones have to be expanded
    // before it starts.
    ExpandCompactAttributes(part);
    for (const char* keyword : {"PARAMS:", "OPTIONAL:", "TEXT:"}) {
        // The prefix is "$", the kind and the first letter of the keyword: kind X gives "$XP",
        // "$XO" and "$XT" for the three groups.
        const std::string prefix = std::string("$") + kind + keyword[0];
        std::string collected;
        for (const PartAttribute* a = static_cast<const PartAttribute*>(part->attributes.first); a; a = a->Next()) {
            const char* attributeName = a->Name();
            // Three characters are compared but four are skipped, and at least one more must
            // remain as the parameter's name. "$XP.GAIN" thus adds "GAIN=" and its braced value to
            // the PARAMS: group, whatever its fourth character is.
            if (std::strncmp(attributeName, prefix.c_str(), prefix.size()) != 0 || std::strlen(attributeName) < 5) continue;
            collected += std::string(attributeName + 4) + "=" + BraceExpression(document, a->Value(), part->level, true) + " ";
        }
        // A group without attributes writes nothing. The others start with a line break and "+",
        // so the result can be appended straight to a statement that has not yet been ended.
        if (!collected.empty()) out += std::string("\n+") + keyword + " " + collected;
    }
    return out;
}

// Turns "+LABEL" into "+ LABEL", in either case and wherever it stands in the text. The loop bound
// leaves room for all six characters. After an insertion a blank follows the plus sign, so the
// same place cannot match again.
std::string SeparateLabelContinuations(std::string text) {
    for (size_t i = 0; i + 6 <= text.size(); ++i)
        if (text[i] == '+' && CompareNoCaseN(text.c_str() + i + 1, "LABEL", 5) == 0) text.insert(i + 1, " ");
    return text;
}

// Gives a node name that is free in the scope: a bare number for 2G, the prefix and a number for
// the rest. With a fresh counter and the prefix INTERIOR_NONE, the first name tried is
// INTERIOR_NONE1.
std::string MakeInteriorNode(CCirDoc* document, const char* prefix, int scope) {
    SpiceTranslationSettings& settings = SpiceTranslation();
    const bool named = settings.dialect != kSpiceDialect2G;
    int k = settings.interiorNodeCounter;
    // A counter of 0 means that none was made yet. Plain numbers then start beyond the size of the
    // circuit's node name list, while prefixed ones start at 1.
    if (k == 0) k = named ? 1 : static_cast<int>(document->build.nodeNames.size()) + 1;
    std::string name;
    for (;; ++k) {
        name = named ? std::string(prefix) + std::to_string(k) : std::to_string(k);
        if (FindNodeNumber(document, name.c_str(), scope, -1) < 0) break;
    }
    // The new name is not entered in the node table here, so the look-up above would find it free
    // again. Storing the next number in the shared settings is what keeps two calls from returning
    // the same name.
    settings.interiorNodeCounter = k + 1;
    return name;
}

// Every line built here starts with "*", so a simulator skips the block while a reader still finds
// the part, its nodes and its attributes. It returns text and no error, so one such part does not
// stop the netlist.
std::string WriteUnsupportedDevice(CCirDoc* document, SchematicObject* part) {
    const ComponentType* row = GetComponentType(part->definition->type);
    std::string out = "***\n* Error: " + std::string(row ? row->name : "") + " " + sd_Attribute(part, kAttrSpiceName) +
                      " not supported by SPICE\n* Nodes:";
    // A part without a pin node array has each of its pins listed as node 0.
    for (int k = 0; k < part->pinCount; ++k)
        out += " " + document->GetNetlistNodeName(part->pinNodes ? part->pinNodes[k] : 0, part->level, -1);
    out += "\n* Attributes:\n";
    ExpandCompactAttributes(part);
    for (const PartAttribute* a = static_cast<const PartAttribute*>(part->attributes.first); a; a = a->Next()) {
        // The two names are left out because the heading identifies the part. Attributes without a
        // value and temporary ones are skipped as well.
        if (a->IsNamed(kAttrPart) || a->IsNamed(kAttrSpiceName) || !a->HasValue()) continue;
        if (a->flags & kAttrTemporary) continue;
        out += std::string("*   ") + a->Name() + ": " + a->Value() + "\n";
    }
    return out;
}

// Walks the document's objects and writes the analog and digital parts whose level equals section.
// Each part first reserves one empty entry and then fills it, and helper statements follow as
// entries of their own, so they stay next to their part. The first error ends the walk and is
// returned; the entries added so far stay in the list.
int WriteDeviceLines(CCirDoc* document, int section, NetlistLineList& lines) {
    const SpiceTranslationSettings& settings = SpiceTranslation();
    const SpiceDialect dialect = settings.dialect;
    const bool ac = (settings.analyses & kTranslateAc) != 0;
    for (PoolItem* item = document->objects.first; item; item = item->next) {
        auto* part = static_cast<SchematicObject*>(item);
        if (item->type < 0 || !part->IsComponent() || !part->definition || part->level != section) continue;
        const int type = part->definition->type;
        const ComponentType* row = GetComponentType(type);
        if (!row || row->classCode == kClassConnector || type == kTypeNull || type == kTypeBlank) continue;
        // The SPICE name is used when the part has one, else its PART attribute. Helper elements
        // below build their names from this one.
        std::string name = sd_Attribute(part, kAttrSpiceName);
        if (name.empty()) name = sd_Attribute(part, kAttrPart);
        const size_t entry = lines.size();
        AddNetlistLine(lines, section, "");
        // The entry is looked up by index at each use. AddNetlistLine makes the list grow, and a
        // reference kept across such a call might no longer point to the entry.
        auto text = [&]() -> std::string& { return lines[entry].lineText; };
        // Digital primitives are written whole by their own writer, with node names taken from the
        // compiled pins, so none of the analog steps below apply.
        if (row->digital == 1) {
            text() = WriteDigitalPrimitive(document, part, CompiledPinNodeNames(document, part), dialect);
            continue;
        }
        std::vector<std::string> nodes;
        for (int k = 0; k < part->pinCount; ++k)
            nodes.push_back(document->GetNetlistNodeName(part->pinNodes ? part->pinNodes[k] : 0, section, -1));
        // Types that use more pins than the part has read node 0 for the missing ones instead of
        // running past the vector.
        auto node = [&](size_t k) { return k < nodes.size() ? nodes[k] : std::string("0"); };
        std::string value;
        if (row->attributeIds[0] != 0) {
            int error = 0;
            // The substituted text belongs to this function, so it is freed on the error path as
            // well as after the copy into value.
            char* substituted = SubstitutePartValue(document, part, &error);
            if (error) {
                FreeString(&substituted);
                return error;
            }
            value = substituted ? substituted : "";
            FreeString(&substituted);
        }
        std::string head = name;
        // The fourth node of a four-pin bipolar is bracketed outside 2G, as in "Q1 3 2 0 [5]".
        // Without brackets a substrate node could be read as the model name that comes next.
        for (size_t k = 0; k < nodes.size(); ++k)
            head += (k == 3 && dialect != kSpiceDialect2G && (type == kTypeNpn4 || type == kTypePnp4))
                        ? " [" + nodes[k] + "]"
                        : " " + nodes[k];
        const std::string freq = sd_Attribute(part, kAttrFreq);
        // Appends a remark to the finished line when the AC analysis is translated and the part
        // has a FREQ value. The line break is taken off first, so that the remark, which starts
        // with ";", stays on the statement's own line. It must therefore be called after text() is
        // set.
        auto freqNote = [&] {
            if (!ac || freq.empty()) return;
            if (!text().empty() && text().back() == '\n') text().pop_back();
            text() += ";'FREQ=" + freq + "' ignored.\n";
        };
        const bool hasModel = !sd_Attribute(part, kAttrModel).empty();
        // Behavioural sources keep their expression or table in an attribute of its own.
        if (row->attributeIds[0] != 0 && row->attributeIds[0] != kAttrValue) {
            int error = 0;
            // Replaces the value read above, which is not the field these types use.
            value = SubstitutedAttribute(document, part, row->attributeIds[0], false, &error);
            if (error) return error;
        }
        switch (type) {
        case kTypeBattery:
        case kTypeISpice:
        case kTypeIsource:
        case kTypeVSpice: text() = head + sd_SourceValue(value) + "\n"; break;
        case kTypeResistor:
        case kTypeInductor:
        case kTypeCapacitor:
            // The dialects differ in the order of model and value: PSpice gets "R1 1 2 RMOD 1k"
            // and SPICE 3 gets "R1 1 2 1k RMOD". Any other dialect, or a part without a model,
            // gets the value alone.
            if (dialect == kSpiceDialectPSpice && hasModel)
                text() = head + sd_ModelReference(part, dialect) + sd_ValueField(document, value, section, true) + "\n";
            else if (dialect == kSpiceDialect3 && hasModel)
                text() = head + sd_ValueField(document, value, section, true) + sd_ModelReference(part, dialect) + "\n";
            else
                text() = head + sd_ValueField(document, value, section, true) + "\n";
            freqNote();
            break;
        case kTypeDiode:
        case kTypeNpn:
        case kTypePnp:
        case kTypeNpn4:
        case kTypePnp4:
        case kTypeNjfet:
        case kTypePjfet:
        case kTypeGaAsFet: {
            if (dialect == kSpiceDialect2G && type == kTypeGaAsFet) {
                text() = WriteUnsupportedDevice(document, part);
                break;
            }
            // OFF and IC are written for each of these types in 2G, but in SPICE 3 only for the
            // GaAs FET. The other combinations get just the area.
            const bool all = dialect == kSpiceDialect2G || (dialect == kSpiceDialect3 && type == kTypeGaAsFet);
            text() = head + sd_ModelReference(part, dialect) + sd_SemiconductorValue(value, dialect, all) + "\n";
            break;
        }
        case kTypePmos:
        case kTypeNmos: {
            std::string line = head + sd_ModelReference(part, dialect);
            if (dialect != kSpiceDialect2G) {
                if (!sd_Trim(value).empty()) line += " " + sd_Trim(value);
            } else {
                // In 2G the geometry held by the model has to be stated on the device line, so the
                // model's row is needed. A failed look-up ends the section with kResultShown.
                const int modelRow = sd_PartModelRow(document, part);
                if (modelRow < 0) return kResultShown;
                std::string geometry;
                PreparedModelText(modelRow, nullptr, &geometry);
                // The model's L and W unless the part gives its own.
                std::string kept;
                // The part's assignments are searched in upper case, so "w=5u" also counts as the
                // part's own W. The value itself is written below in its original case.
                const std::string upper = [&] {
                    std::string u = value;
                    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                    return u;
                }();
                size_t p = 0;
                while (p < geometry.size()) {
                    while (p < geometry.size() && geometry[p] == ' ') ++p;
                    size_t end = geometry.find(' ', p);
                    if (end == std::string::npos) end = geometry.size();
                    const std::string assignment = geometry.substr(p, end - p);
                    const std::string key = assignment.substr(0, assignment.find('=') + 1);
                    // The key includes "=" and must stand at the start of the value or after a
                    // blank, so "PW=" is not taken for "W=". With "L=2u W=10u" from the model and
                    // "W=5u" on the part, L=2u is kept and the line ends in " L=2u W=5u". A piece
                    // without "=" has an empty key and is always kept.
                    const bool own = !key.empty() && (upper.rfind(key, 0) == 0 || upper.find(" " + key) != std::string::npos);
                    if (!assignment.empty() && !own) kept += " " + assignment;
                    p = end;
                }
                line += kept;
                if (!sd_Trim(value).empty()) line += " " + sd_Trim(value);
            }
            text() = line + "\n";
            break;
        }
        case kTypePulseSource:
        case kTypeSineSource: {
            const int modelRow = sd_PartModelRow(document, part);
            if (modelRow < 0) return kResultShown;
            std::string parameters, original;
            PreparedModelText(modelRow, &parameters, &original);
            parameters = sd_Trim(parameters);
            // 2G gets the parameter list bare, the other dialects get it in parentheses.
            const std::string converted =
                dialect == kSpiceDialect2G ? " " + parameters : " (" + parameters + ")";
            if (type == kTypePulseSource) {
                std::string line = head;
                if (ac) line += " AC 1";
                // The first pulse parameter doubles as the DC value: "0 5 0 1n" gives "DC 0 PULSE
                // (0 5 0 1n)" outside 2G. Trimming beforehand matters, because a leading blank
                // would make this field empty.
                const std::string first = parameters.substr(0, parameters.find(' '));
                line += " DC " + first + " PULSE" + converted + "\n";
                text() = line;
            } else {
                const std::string rs = ModelParamValue(original, "RS", 0.001);
                double rsValue = 0;
                sd_ParseNumber(rs, &rsValue);
                std::string first = node(0);
                std::string interior;
                // A nonzero RS moves the source to a new node and puts a resistor between that
                // node and the part's first pin. V1 on nodes 1 and 0 becomes "V1 INTERIOR_NONE1 0
                // ..." and "RV1 1 INTERIOR_NONE1 ...", if that name is free. With RS at 0 the
                // source stays on the pin, since a resistor of 0 ohms is not usable in SPICE.
                if (rsValue != 0) first = interior = MakeInteriorNode(document, "INTERIOR_NONE", section);
                std::string line = name + " " + first + " " + node(1);
                if (ac) line += " AC 1";
                line += " SIN" + converted + "\n";
                if (rsValue != 0) line += "R" + name + " " + node(0) + " " + interior + " " + rs + " ;added by " + name + "\n";
                // SIN writes no damping and a delay of 0: say what is lost.
                std::string lost;
                for (const char* parameter : {"TAU", "RP"}) {
                    double v = 0;
                    // Only a parameter that parses and is not 0 is mentioned, because a 0 loses
                    // nothing. The note is a comment line after the statement, in the same entry.
                    if (sd_ParseNumber(ModelParamValue(original, parameter, 0), &v) && v != 0)
                        lost += std::string(" ") + parameter + "=" + ModelParamValue(original, parameter, 0);
                }
                if (!lost.empty()) line += "* " + name + ":" + lost + " not carried over\n";
                text() = line;
            }
            break;
        }
        case kTypeTline: {
            std::string line = head;
            if (dialect != kSpiceDialect2G && hasModel) line += sd_ModelReference(part, dialect);
            // A blank value is left out here, so a line described by its model alone does not get
            // the " 0" that sd_ValueField would write.
            if (!sd_Trim(value).empty()) line += sd_ValueField(document, value, section, false);
            text() = line + "\n";
            break;
        }
        case kTypeOpamp: text() = head + " " + sd_Attribute(part, kAttrModel) + "\n"; break;
        case kTypeMacro:
        case kTypeSubckt: {
            std::string scopeName;
            int scope = -1;
            // A scope number is an index into sourceFiles, and the scope expanded for this part is
            // the one that names it as caller. If none does, the part becomes a comment line,
            // since there is no definition it could call.
            for (size_t s = 2; s < document->sourceFiles.size(); ++s)
                if (document->sourceFiles[s].caller == part) {
                    scope = static_cast<int>(s);
                    break;
                }
            if (scope < 0) {
                text() = "* component " + std::string(row->name) + " " + name + " was not expanded.\n";
                break;
            }
            scopeName = SubcircuitScopeName(document, scope);
            if (type == kTypeSubckt) {
                const CircuitScope* record = GetScope(GetDefineTable(document), scope);
                // The head already carries the nodes in pin order. It is started again from the
                // name because a subcircuit's pin map, when there is one, sets which nodes are
                // listed and in what order. Macros keep the pin order.
                head = name;
                if (record && !record->pinMap.empty())
                    for (int32_t pin : record->pinMap)
                        head += " " + document->GetNetlistNodeName(pin, section, -1);
                else
                    for (const std::string& n : nodes) head += " " + n;
            }
            text() = head + " " + scopeName + WriteParameterContinuation(document, part, 'X') + "\n";
            break;
        }
        case kTypeIofV:
        case kTypeVofV:
            // The controlling pins get a resistor so that they are not left floating.
            text() = head + sd_ValueField(document, value, section, true) + "\n";
            AddNetlistLine(lines, section,
                           "R" + name + " " + node(2) + " " + node(3) + (type == kTypeIofV ? " 1G ;added by " : " 1G;added by ") +
                               name + "\n");
            break;
        case kTypeIofI:
        case kTypeVofI: {
            // The controlling current flows through a zero-volt source of its own.
            std::string gain = sd_Trim(value);
            if (type == kTypeVofI && (gain.empty() || gain[0] != '{')) gain = "{" + gain + "}";
            // SPICE takes a controlling current only through a voltage source, so the line names
            // one that is added next. H1 with a value of 50 gives "H1 1 2 VH1 {50}" and "VH1 3 4
            // 0", which puts the added source across the controlling pins.
            text() = name + " " + node(0) + " " + node(1) + " V" + name + " " + gain + "\n";
            AddNetlistLine(lines, section, "V" + name + " " + node(2) + " " + node(3) + " 0 ;added by " + name + "\n");
            break;
        }
        case kTypeTransformer: {
            // Primary and secondary inductance and the coupling, as the simulator reads them.
            char fields[3][512];
            SplitArgumentTexts(value.c_str(), fields[0], fields[1], fields[2], sizeof fields[0]);
            double numbers[3] = {0, 0, 0};
            for (int f = 0; f < 3; ++f) {
                // An empty field is an error here rather than 0, because an inductance or coupling
                // of 0 would describe a different device. The message is reported on the spot, and
                // kResultShown is returned in place of the status.
                int status = sd_Trim(fields[f]).empty() ? kResultMissingParam : 0;
                if (!status) numbers[f] = EvaluateFieldValue(fields[f], &status);
                if (status) {
                    Reporter().Report(MessageRequest(status).Component(part).Args(value.c_str()).Document(document));
                    return kResultShown;
                }
            }
            const double l1 = numbers[0], l2 = numbers[1], k = numbers[2];
            // Dropping the first letter lets the inductors start with L: K1 gives L1_1, L1_2 and
            // the statement "K1 L1_1 L1_2" with the coupling. A name of one letter is used whole,
            // so the middle part is never empty.
            const std::string m = name.size() > 1 ? name.substr(1) : name;
            char number[64];
            std::snprintf(number, sizeof number, "%g", l1);
            // The first inductance goes to the pins 2 and 3 and the second to 0 and 1. The node
            // order within each pair fixes the sense of the winding, so swapping one pair would
            // invert the secondary.
            text() = "L" + m + "_1 " + node(2) + " " + node(3) + " " + number + " ;added by " + name + "\n";
            std::snprintf(number, sizeof number, "%g", l2);
            AddNetlistLine(lines, section, "L" + m + "_2 " + node(0) + " " + node(1) + " " + number + " ;added by " + name + "\n");
            std::snprintf(number, sizeof number, "%g", k);
            AddNetlistLine(lines, section, name + " L" + m + "_1 L" + m + "_2 " + number + "\n");
            break;
        }
        case kTypeK: {
            std::vector<std::string> written, mapped;
            SplitToStringList(sd_Attribute(part, kAttrInductors).c_str(), &written);
            for (const std::string& inductor : written)
                mapped.push_back(MakeSpicePartName(document, inductor.c_str(), nullptr, kTypeInductor, section));
            int error = 0;
            const std::string coupling = sd_Trim(SubstitutedAttribute(document, part, kAttrCoupling, false, &error));
            if (error) return error;
            // 2G couples two inductors per statement, so each pair gets its own, numbered after
            // the part's name. K1 over L1, L2 and L3 gives K11 for L1 and L2, K12 for L1 and L3,
            // and K13 for L2 and L3. The other dialects list all inductors in one statement.
            if (dialect == kSpiceDialect2G) {
                // One statement per pair of inductors.
                int n = 0;
                std::string out;
                for (size_t a = 0; a < written.size(); ++a)
                    for (size_t b = a + 1; b < written.size(); ++b)
                        out += name + std::to_string(++n) + " " + written[a] + " " + written[b] + " " + coupling + "\n";
                text() = out;
            } else {
                std::string line = name;
                for (const std::string& inductor : mapped) line += " " + inductor;
                line += " " + coupling;
                if (hasModel) line += " " + sd_Attribute(part, kAttrModel);
                text() = line + "\n";
            }
            break;
        }
        case kTypeGIofV:
        case kTypeGIofV + 1:
        case kTypeGIofV + 2:
        case kTypeHVofI: text() = head + sd_ValueField(document, value, section, true) + "\n"; break;
        case kTypeNPort: {
            // SPICE 2G reads no frequency tables.
            if (dialect == kSpiceDialect2G) {
                text() = WriteUnsupportedDevice(document, part);
                break;
            }
            models::TouchstoneData data;
            std::vector<expr::NPortPoint> y;
            if (const int rc = ReadNPortPart(document, part, data, &y)) return rc;
            std::string elements, resistors;
            WriteNPortElements(y, data.portCount, nodes, name, &elements, &resistors);
            text() = elements;
            // The resistors get an entry only when there are some, so no empty line is left
            // behind.
            if (!resistors.empty()) AddNetlistLine(lines, section, resistors);
            break;
        }
        case kSdTypeLaplaceIofV:
        case kSdTypeLaplaceVofV:
        case kSdTypeZLaplaceIofV:
        case kSdTypeZLaplaceVofV: {
            if (dialect == kSpiceDialect2G) {
                text() = WriteUnsupportedDevice(document, part);
                break;
            }
            std::string expression = sd_ExpressionText(document, value, section);
            if (type == kSdTypeZLaplaceIofV || type == kSdTypeZLaplaceVofV) {
                int error = 0;
                const std::string clock = sd_Trim(SubstitutedAttribute(document, part, kSdAttrClockFrequency, false, &error));
                if (error) return error;
                // The Z types cannot be converted without a clock. The part's location is recorded
                // before the message is raised, and the message's code ends the section.
                if (clock.empty()) {
                    RecordPartLocation(part);
                    return ReportCompilerMessage(part, PartScope(part), nullptr, kSdMsgMissingClock, "", "");
                }
                // After this step the expression is written by the same LAPLACE statement as the
                // plain Laplace types, so the code below no longer tells them apart except for the
                // resistor's text.
                expression = SubstituteZDomain(expression, clock);
            }
            // The line is built from name and not from head, because the controlling pins belong
            // inside V(...) and not in the node list. With nodes 1 to 4 and "1/(1+s)" this gives
            // "E1 1 2 LAPLACE {V(3,4)} = {1/(1+s)}".
            text() = name + " " + node(0) + " " + node(1) + " LAPLACE {V(" + node(2) + "," + node(3) + ")} = {" +
                     sd_Trim(expression) + "}\n";
            const bool current = type == kSdTypeLaplaceIofV || type == kSdTypeZLaplaceIofV;
            AddNetlistLine(lines, section,
                           "R" + name + " " + node(2) + " " + node(3) + (current ? " 1G ;added by " : " 1G;added by ") +
                               name + "\n");
            break;
        }
        case kSdTypeNfi:
        case kSdTypeNfv: {
            if (dialect == kSpiceDialect2G) {
                text() = WriteUnsupportedDevice(document, part);
                break;
            }
            const std::string expression = sd_Trim(sd_ExpressionText(document, value, section));
            // SPICE 3 takes the expression after "V =" or "I =", which also tells the kind of
            // output. The other dialects get "VALUE = {...}" without that distinction.
            if (dialect == kSpiceDialect3)
                text() = name + " " + node(0) + " " + node(1) + (type == kSdTypeNfv ? " V = " : " I = ") + expression + "\n";
            else
                text() = name + " " + node(0) + " " + node(1) + " VALUE = {" + expression + "}\n";
            freqNote();
            break;
        }
        case kSdTypeTableIofV:
        case kSdTypeTableVofV:
        case kSdTypeFreqTableIofV:
        case kSdTypeFreqTableVofV: {
            if (dialect == kSpiceDialect2G) {
                text() = WriteUnsupportedDevice(document, part);
                break;
            }
            const std::string table = sd_Trim(sd_RenameReferences(document, value, section));
            const std::string control = "{V(" + node(2) + "," + node(3) + ")}";
            // Both forms share the controlling voltage and the table text. The frequency form also
            // puts the keyword attribute between "=" and the table.
            if (type == kSdTypeTableIofV || type == kSdTypeTableVofV)
                text() = name + " " + node(0) + " " + node(1) + " TABLE " + control + " = " + table + "\n";
            else
                text() = name + " " + node(0) + " " + node(1) + " FREQ " + control + " =" +
                         sd_Attribute(part, kSdAttrKeyword) + " " + table + "\n";
            AddNetlistLine(lines, section, "R" + name + " " + node(2) + " " + node(3) + " 1G;added by " + name + "\n");
            break;
        }
        case kSdTypeVoltageSwitch:
        case kSdTypeCurrentSwitch:
            if (dialect == kSpiceDialect2G) {
                text() = WriteUnsupportedDevice(document, part);
                break;
            }
            if (type == kSdTypeCurrentSwitch) head += " " + (sd_Trim(value).empty() ? std::string("V") : sd_Trim(value));
            text() = head + sd_ModelReference(part, dialect) + "\n";
            break;
        case kSdTypeAnalogState: text() = head + " 0" + sd_ValueField(document, value, section, true) + "\n"; break;
        case kTypeSpstSwitch:
        case kTypeSpdtSwitch:
        case kTypeDpstSwitch: {
            // A switch flipped by hand on the schematic stands still in a netlist: its contacts
            // are written as the resistances of its present state, so that the path it closes
            // (a generated filter's input, say) is not cut out of the translated circuit.
            double r[2] = {0, 0};
            bool numbers = true;
            for (int k = 0; k < 2; ++k) {
                int status = 0;
                const std::string field =
                    sd_Trim(SubstitutedAttribute(document, part, k ? kAttrRoff : kAttrRon, false, &status));
                if (!status) r[k] = field.empty() ? 0 : EvaluateFieldValue(field.c_str(), &status);
                // Once a resistance fails, the flag stays false. A blank field counts as 0 and so
                // fails the test for a positive value, and the part is listed as unsupported
                // instead of getting a resistor of 0 ohms.
                numbers = numbers && !status && r[k] > 0;
            }
            if (!numbers) {
                text() = WriteUnsupportedDevice(document, part);
                break;
            }
            const std::string state = sd_Attribute(part, kAttrState);
            // Writes one contact as a resistor between two pins, with Ron when it is on and Roff
            // when it is off. The suffix keeps the names apart when a switch has two contacts.
            auto contact = [&](const std::string& suffix, size_t a, size_t b, bool on) {
                char number[64];
                std::snprintf(number, sizeof number, "%g", r[on ? 0 : 1]);
                return "R" + name + suffix + " " + node(a) + " " + node(b) + " " + number + " ;added by " + name + "\n";
            };
            if (type == kTypeSpdtSwitch) {
                // Pin 2 is shared by both contacts and exactly one of them is on. For S1 in the
                // state UP, RS1_1 from pin 0 to 2 gets Ron and RS1_2 from pin 1 to 2 gets Roff.
                // Any state other than UP counts as down.
                const bool up = CompareNoCase(state.c_str(), "UP") == 0;
                text() = contact("_1", 0, 2, up);
                AddNetlistLine(lines, section, contact("_2", 1, 2, !up));
            } else {
                // Any state but CLOSED counts as open. The double-pole switch moves both contacts
                // together, so both take the same state.
                const bool closed = CompareNoCase(state.c_str(), "CLOSED") == 0;
                text() = contact(type == kTypeDpstSwitch ? "_1" : "", 0, 1, closed);
                if (type == kTypeDpstSwitch) AddNetlistLine(lines, section, contact("_2", 2, 3, closed));
            }
            break;
        }
        case kTypeSwitch:
        case kTypeUserSource:
        case kTypeDigitalLed:
        case kTypeSevenSegment:
        // These types are listed as a comment block in every dialect.
        case kTypeSampleAndHold: text() = WriteUnsupportedDevice(document, part); break;
        default:
            // A table row without a name cannot be described by its type, so the name in the
            // part's own definition is given, or nothing when that is missing too.
            if (!row->name || !row->name[0])
                text() = "* component " + std::string(part->definition->name.text() ? part->definition->name.text() : "") + " not found.\n";
            else
                text() = WriteUnsupportedDevice(document, part);
            break;
        }
    }
    // A section without parts also ends here, with the list unchanged.
    return 0;
}

}  // namespace text
