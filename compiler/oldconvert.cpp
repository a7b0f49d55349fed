/*
 * Converts a freshly read old circuit in place. InstallOldCircuitConversion hands the document
 * side a port whose Convert calls ConvertOldCircuit, which runs the passes in a fixed order over
 * the parts, grid texts and analysis limits. The passes that substitute defines run first, between
 * the start of a compile and the release of its arrays; at-sign removal, model creation and text
 * layout follow. Passes communicate through the document itself: commenting out a statement also
 * selects it, and that flag later tells which texts move to the text page. Two pure text functions
 * do the rewriting of expressions and passive values.
 */
#include "compiler/oldconvert.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/defines.h"
#include "compiler/driver.h"
#include "compiler/scanner.h"
#include "compiler/support.h"
#include "core/chars.h"
#include "core/memory.h"
#include "core/paths.h"
#include "core/report_port.h"
#include "core/result.h"
#include "core/stringarray.h"
#include "document/attributes.h"
#include "document/cfanalysis.h"
#include "document/cfsections.h"
#include "document/cirdoc.h"
#include "document/component_defs.h"
#include "document/edit.h"
#include "document/oldcircuit.h"
#include "document/partnames.h"
#include "expr/compiled.h"
#include "models/modeltypes.h"

namespace compiler {

namespace {

// A nonzero result from the split gives an empty list, which matches neither pattern in
// ConvertOldLimitExpression, so the expression then comes back as it was.
std::vector<std::string> oc_Tokens(const std::string& text, bool nameMode) {
    std::vector<std::string> tokens;
    StringArray array;
    if (SplitLineToArray(array, text.c_str(), nameMode)) return tokens;
    for (int i = 0; i < array.TokenCount(); ++i) tokens.emplace_back(array.Token(i));
    return tokens;
}

// "a+b-c" as "v(a)+v(b)-v(c)": each name read as its node's voltage.
std::string oc_Voltages(const std::string& names) {
    // Each sign closes the open call and starts the next, so the text must be names with single
    // signs between them. oc_IsNodeSum checks this before the callers pass anything in; an empty
    // name would come out as "v()".
    std::string out = "v(";
    for (char c : names) {
        if (c == '+' || c == '-') {
            out += ")";
            out += c;
            out += "v(";
        } else {
            out += c;
        }
    }
    return out + ")";
}

// Accepts text such as "out", "a+b" or "out-in". A star, a parenthesis, a dot or a leading sign
// rejects it, so an expression that already reads "v(out)" is not wrapped a second time.
bool oc_IsNodeSum(const std::string& token) {
    if (token.empty()) return false;
    const unsigned char first = static_cast<unsigned char>(token[0]);
    if (!std::isalpha(first) && first != '_') return false;
    for (char c : token) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '_' && c != '+' && c != '-') return false;
    }
    // Every name between the signs must be one.
    return token.back() != '+' && token.back() != '-' && token.find("+-") == std::string::npos &&
           token.find("-+") == std::string::npos && token.find("++") == std::string::npos &&
           token.find("--") == std::string::npos;
}

// The unsigned char cast is needed because toupper is undefined for negative char values. The
// length never changes, so a position found in the upper-case copy is also valid in the original
// text; oc_ConvertParts and oc_MentionsWord rely on that.
std::string oc_Upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// Works on a copy without blanks and tries two shapes, a db call and a bare name or sum. For
// "DB(out - in + c)" the tokens are DB, "(", "out-in+c" and ")"; the pair becomes "v(out,in)", the
// rest "+c" becomes "+v(c)", and the result is "DB(v(out,in)+v(c))".
std::string ConvertOldLimitExpression(const std::string& expression) {
    std::string compact;
    for (char c : expression)
        if (c != ' ' && c != '\t') compact += c;
    // Name mode keeps "out-in" and "a+b" as one token each.
    const std::vector<std::string> tokens = oc_Tokens(compact, true);
    if (tokens.size() == 4 && oc_Upper(tokens[0]) == "DB" && tokens[1] == "(" && tokens[3] == ")" &&
        oc_IsNodeSum(tokens[2])) {
        std::string argument = tokens[2];
        const size_t minus = argument.find('-');
        std::string pair;
        if (minus != std::string::npos) {
            // The first difference is a node pair: v(out,in).
            const std::string first = argument.substr(0, minus);
            std::string rest = argument.substr(minus + 1);
            // With no further sign this is npos: the second name then takes all of the remaining
            // text, and the rest has to be set empty because substr at npos would throw.
            size_t end = rest.find_first_of("+-");
            const std::string second = rest.substr(0, end);
            pair = "v(" + first + "," + second + ")";
            rest = end == std::string::npos ? "" : rest.substr(end);
            if (!rest.empty()) {
                // The sign is split off first because oc_Voltages begins its output with "v(" and
                // expects a name at the start of its input.
                const char sign = rest[0];
                pair += sign + oc_Voltages(rest.substr(1));
            }
        } else {
            pair = oc_Voltages(argument);
        }
        return tokens[0] + "(" + pair + ")";
    }
    if (tokens.size() == 1 && oc_IsNodeSum(tokens[0]) && !IsReservedSymbol(tokens[0].c_str(), false))
        return oc_Voltages(tokens[0]);
    return expression;
}

OldPassiveValue SplitOldPassiveValue(char letter, const std::string& text) {
    OldPassiveValue out;
    std::vector<std::string> words = oc_Tokens(text, false);
    std::vector<std::string> kept;
    // Parameters one after another, never run together ("LOT=5%TC1=1m").
    const auto add = [&out](const std::string& parameter) {
        if (!out.modelParameters.empty() && out.modelParameters.back() != ' ') out.modelParameters += ' ';
        out.modelParameters += parameter;
    };
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string word = oc_Upper(words[i]);
        // The first word is the value itself and is never taken as a keyword. A keyword with
        // nothing after it is no parameter either and stays among the kept words.
        if (i > 0 && word == "TC" && i + 1 < words.size()) {
            size_t j = i + 1;
            if (words[j] == "=" && j + 1 < words.size()) ++j;
            add("TC1=" + words[j] + " ");
            if (j + 2 < words.size() && words[j + 1] == ",") {
                add("TC2=" + words[j + 2] + " ");
                j += 2;
            }
            // Points at the last word consumed, so the loop's own increment goes on with the word
            // after it.
            i = j;
            continue;
        }
        if (i > 0 && word == "LOT" && i + 1 < words.size()) {
            size_t j = i + 1;
            if (words[j] == "=" && j + 1 < words.size()) ++j;
            std::string lot = words[j];
            // A percentage is one value.
            if (j + 1 < words.size() && words[j + 1] == "%") lot += words[++j];
            add(std::string(1, letter) + "=1.0 LOT=" + lot);
            out.lot = true;
            i = j;
            continue;
        }
        kept.push_back(words[i]);
    }
    // Runs after the loop so that TC and LOT behind the polynomial are already in modelParameters.
    // Only kept words beyond the second are dropped here; with no second word the value is empty.
    if (letter == 'C' && !kept.empty() && kept[0] == "POLY") {
        out.value = kept.size() > 1 ? kept[1] : "";
        return out;
    }
    for (const std::string& word : kept) {
        if (!out.value.empty()) out.value += ' ';
        out.value += word;
    }
    return out;
}

namespace {

// An attribute substituted through the defines; the reader upper-cases what
// it reads, so a text the defines left alone keeps its case ("10u").
std::string oc_Substituted(DefineTable* defines, SchematicObject* o, int id, bool numeric) {
    const std::string present = GetAttributeText(o, id);
    std::string out;
    // A failed substitution falls back to the attribute's present text. The comparison below
    // ignores case, so "10u" read back as "10U" counts as untouched and returns as "10u".
    if (SubstituteAttributeInto(defines, o, id, numeric, out)) return present;
    return CompareNoCase(out.c_str(), present.c_str()) == 0 ? present : out;
}

// Collects the live parts that have a definition into a list of their own, so callers can edit the
// circuit while going through it. The list keeps pool order, which decides which of two parts with
// the same name keeps it.
std::vector<SchematicObject*> oc_Components(CCirDoc* d) {
    std::vector<SchematicObject*> parts;
    for (PoolItem* i = d->objects.first; i; i = i->next) {
        auto* o = static_cast<SchematicObject*>(i);
        if (i->type != kPoolItemDead && o->IsComponent() && o->definition) parts.push_back(o);
    }
    return parts;
}

int oc_Type(const SchematicObject* o) { return o->definition ? o->definition->type : 0; }

// GetBaseName is told no buffer size, so the buffer is sized from the input with two bytes to
// spare.
std::string oc_BaseName(const std::string& text) {
    std::vector<char> base(text.size() + 2);
    GetBaseName(base.data(), text.c_str());
    return base.data();
}

// Every part carries each standard attribute of its type.
void oc_CompleteAttributes(CCirDoc* d) {
    // The counters start from zero and are brought up again part by part below. This has to
    // precede oc_ConvertParts and oc_MakeCouplings, which take new names from them.
    for (int32_t& counter : d->partCounters) counter = 0;
    for (SchematicObject* o : oc_Components(d)) {
        const ComponentType* row = GetComponentType(oc_Type(o));
        for (int slot = 0; row && slot < kTypeAttributeSlots; ++slot) {
            const int id = row->attributeIds[slot];
            if (id <= 0) continue;
            const std::string present = GetAttributeText(o, id);
            // Writing back the text just read leaves a present attribute's text as it was and adds
            // a missing one, so the FindAttribute tests in the later passes find the standard
            // attributes.
            PartAttribute* a = SetAttribute(d, o, id, present.c_str());
            if (a && oc_Type(o) == kTypeBlank) a->flags |= 0x20;
        }
        RecountFromPart(d, o);
    }
}

// Replaces the first occurrence of `name` in the texts that follow a part's
// new name: the transient stepping record (once per conversion) and
// ".MUTUAL" grid texts.
void oc_FollowRename(CCirDoc* d, const std::string& oldName, const std::string& newName, bool* steppingDone) {
    if (AnalysisSettings* s = CircuitAnalysisSettings(d)) {
        StepVariable& step = s->kinds[0].steps[0];
        // The flag lets the stepping record follow one rename only. Without it, a record changed
        // from R1 to R5 would change again if another part called R5 were renamed later in the
        // same conversion.
        if (!*steppingDone && (step.flags & kStepComponent) && step.texts[0] &&
            CompareNoCase(step.texts[0], oldName.c_str()) == 0) {
            SetString(&step.texts[0], newName.c_str());
            *steppingDone = true;
        }
    }
    for (PoolItem* i = d->gridTexts.first; i; i = i->next) {
        auto* g = static_cast<GridTextObject*>(i);
        if (!g->text || CompareNoCaseN(g->text, ".MUTUAL", 7) != 0) continue;
        const std::string text = g->text;
        const size_t at = text.find(oldName);
        if (at == std::string::npos) continue;
        // The blank added after the new name can leave two in a row, which does no harm:
        // oc_MakeCouplings splits the statement at runs of blanks and tabs.
        const std::string changed = text.substr(0, at) + newName + " " + text.substr(at + oldName.size());
        SetString(&g->text, changed.c_str());
    }
}

// Whether a ".PARAMETERS(A, B=1)" grid text declares `name`: a part may not
// be named like a parameter its macro declares.
bool oc_IsParameterName(CCirDoc* d, const std::string& name) {
    for (PoolItem* i = d->gridTexts.first; i; i = i->next) {
        const char* text = static_cast<GridTextObject*>(i)->text;
        if (!text || CompareNoCaseN(text, ".PARAMETERS", 11) != 0) continue;
        const std::string list = text + 11;
        const size_t open = list.find('(');
        if (open == std::string::npos) continue;
        std::string item;
        // Runs one step past the end and reads a closing parenthesis there, so the last item is
        // also compared when the text has none. For "(A, B=1)" the items are "A" and " B=1", which
        // declare A and B.
        for (size_t k = open + 1; k <= list.size(); ++k) {
            const char c = k < list.size() ? list[k] : ')';
            if (c != ',' && c != ')') {
                item += c;
                continue;
            }
            const size_t at = item.find('=');
            std::string declared = item.substr(0, at);
            std::erase_if(declared, [](char ch) { return std::isspace(static_cast<unsigned char>(ch)); });
            if (!declared.empty() && CompareNoCase(declared.c_str(), name.c_str()) == 0) return true;
            item.clear();
            if (c == ')') break;
        }
    }
    return false;
}

// Decides whether a part may keep its name. It must start with the prefix letter of the part's
// type in either case, pass CheckPartName, and differ from declared parameters and from the names
// in `earlier`. A type without a row or without a letter as prefix always fails, so its part gets
// a new name.
bool oc_KeepsPartName(CCirDoc* d, SchematicObject* o, const std::string& name,
                      const std::vector<std::string>& earlier) {
    const ComponentType* row = GetComponentType(oc_Type(o));
    if (name.empty() || !row || !std::isalpha(static_cast<unsigned char>(row->prefix[0]))) return false;
    if (std::toupper(static_cast<unsigned char>(name[0])) != std::toupper(static_cast<unsigned char>(row->prefix[0])))
        return false;
    if (CheckPartName(d, name.c_str(), 0, 0, o)) return false;
    if (oc_IsParameterName(d, name)) return false;
    for (const std::string& e : earlier)
        if (CompareNoCase(e.c_str(), name.c_str()) == 0) return false;
    return true;
}

// Handles the parts one at a time, and the order of steps within a part matters: the value is
// written first, because the model text may carry a value that replaces it, and the gain is
// trimmed last, from whatever value then stands.
void oc_ConvertParts(CCirDoc* d) {
    DefineTable* defines = GetDefineTable(d);
    std::vector<std::string> earlier;
    bool steppingDone = false;
    for (SchematicObject* o : oc_Components(d)) {
        const int type = oc_Type(o);
        if (type == kTypeGround) continue;
        const ComponentType* row = GetComponentType(type);
        const int first = row ? row->attributeIds[0] : 0;
        if (first > 0 && FindAttribute(o, first)) {
            std::string value = oc_Substituted(defines, o, first, true);
            // A subcircuit text may hold a file and a name separated by a comma. From
            // "lib.cir,amp" this attribute keeps "amp", while the file attribute further down
            // keeps "lib.cir". Without a comma the base name of the text is used.
            if (type == kTypeSubckt) {
                const size_t comma = value.find(',');
                value = comma != std::string::npos ? value.substr(comma + 1) : oc_BaseName(value);
            }
            SetAttribute(d, o, first, value.c_str());
        }
        // Ties keep their names, equal ones included, and do not enter the list that other parts
        // are compared with.
        if (type != kTypeTie && FindAttribute(o, kAttrPart)) {
            const std::string name = GetAttributeText(o, kAttrPart);
            if (!oc_KeepsPartName(d, o, name, earlier)) {
                d->AssignNextPartName(o);
                const std::string renamed = GetAttributeText(o, kAttrPart);
                const unsigned char lead = name.empty() ? 0 : static_cast<unsigned char>(name[0]);
                // An empty old name must not be followed: searching for it would match at the
                // start of every ".MUTUAL" text and put the new name in front of the statement.
                if (std::isalpha(lead) || lead == '_') oc_FollowRename(d, name, renamed, &steppingDone);
            }
            // Read again from the part, so the list holds the name it ends up with. The first of
            // two equal names therefore stays and the second is changed.
            earlier.emplace_back(GetAttributeText(o, kAttrPart));
        }
        if (FindAttribute(o, kAttrFile)) {
            std::string file = oc_Substituted(defines, o, kAttrFile, false);
            if (type == kTypeSubckt) file = file.substr(0, file.find(','));
            SetAttribute(d, o, kAttrFile, file.c_str());
        }
        if (FindAttribute(o, kAttrModel)) {
            std::string model = oc_Substituted(defines, o, kAttrModel, false);
            // Text after the first blank is the part's value: "RMOD 10k" leaves "RMOD" as the
            // model and writes "10k" over the first attribute.
            const size_t blank = model.find(' ');
            if (blank != std::string::npos) {
                if (first > 0 && FindAttribute(o, first)) SetAttribute(d, o, first, model.substr(blank + 1).c_str());
                model.resize(blank);
            }
            SetAttribute(d, o, kAttrModel, model.c_str());
        }
        if (type >= kTypeGIofV && type <= kTypeHVofI && first > 0) {
            // An initial condition written after the gain is not part of it.
            std::string value = GetAttributeText(o, first);
            const std::string upper = oc_Upper(value);
            // "IC" counts only as a word of its own, at the start or after a blank, and followed
            // by a blank, an equals sign or the end. "10 IC=2" has it at position 3 and is cut to
            // "10 ".
            const size_t at = upper.find("IC");
            if (at != std::string::npos && (at == 0 || value[at - 1] == ' ') &&
                (at + 2 == value.size() || value[at + 2] == ' ' || value[at + 2] == '=')) {
                value.resize(at);
                SetAttribute(d, o, first, value.c_str());
            }
        }
    }
}

// Rewrites both expressions of each curve in the first three analysis kinds, leaving unset ones
// alone. Text already in the new form matches neither pattern of ConvertOldLimitExpression, so
// repeating the pass changes nothing.
void oc_ConvertLimits(CCirDoc* d) {
    AnalysisSettings* s = CircuitAnalysisSettings(d);
    if (!s) return;
    for (int kind = 0; kind < 3; ++kind)
        for (auto& row : s->kinds[kind].curves)
            for (char** e : {&row->xExpression, &row->yExpression}) {
                if (!*e) continue;
                const std::string converted = ConvertOldLimitExpression(*e);
                SetString(e, converted.c_str());
            }
}

// Temperature and lot parameters of an old R, L or C value become a model
// of their own; `counter` numbers the models of one conversion.
void oc_MoveParametersToModel(CCirDoc* d, SchematicObject* o, int* counter) {
    const int type = oc_Type(o);
    const char letter = type == kTypeResistor ? 'R' : type == kTypeInductor ? 'L' : type == kTypeCapacitor ? 'C' : 0;
    if (!letter || !FindAttribute(o, kAttrValue)) return;
    const OldPassiveValue split = SplitOldPassiveValue(letter, GetAttributeText(o, kAttrValue));
    if (FindAttribute(o, kAttrModel)) SetAttribute(d, o, kAttrModel, "");
    // A resistor without LOT keeps its value text whole, TC included, and gets no model. For an
    // inductor or capacitor TC alone is enough: "1n TC=1m" becomes "1n" plus a model holding
    // TC1=1m.
    if (letter == 'R' && !split.lot) return;
    SetAttribute(d, o, kAttrValue, split.value.c_str());
    if (split.modelParameters.empty()) return;
    const ComponentType* row = GetComponentType(type);
    const ModelTypeInfo* model = row ? GetModelTypeInfo(row->modelType) : nullptr;
    if (!model || !model->Keyword) return;
    // Advanced only when a model is really made, and shared by all three part types, so numbers
    // run on across them and no two models of one conversion get the same name.
    ++*counter;
    const std::string name = std::string(model->Keyword) + std::to_string(*counter);
    SetAttribute(d, o, kAttrModel, name.c_str());
    const int page = d->GetModelsPageIndex();
    std::string text;
    int32_t start = 0, end = 0;
    if (page >= 0 && GetPageText(d, page, &text, &start, &end)) {
        // The statement is added at the end, so the start and end positions read with the page
        // still fit the text before it and are passed back unchanged.
        text += "\r\n.MODEL " + name + " " + model->Keyword + " (" + split.modelParameters + ")";
        SetPageText(d, page, text, start, end);
    }
    d->OnObjectsChanged();
}

bool oc_IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Whether `word` stands in `text` as a word of its own (any case); one
// directly after an at sign counts only at the start of the text.
bool oc_MentionsWord(const std::string& text, const std::string& word) {
    // The word must not be empty; the caller skips empty symbols. A failed match resumes one
    // character further on: for R in "R1*R" the first hit fails because a digit follows, and the
    // one at position 3 counts.
    const std::string upperText = oc_Upper(text), upperWord = oc_Upper(word);
    for (size_t at = upperText.find(upperWord); at != std::string::npos; at = upperText.find(upperWord, at + 1)) {
        const size_t end = at + upperWord.size();
        if (at > 0 && oc_IsWordChar(text[at - 1])) continue;
        if (end < text.size() && oc_IsWordChar(text[end])) continue;
        if (at > 0 && text[at - 1] == '@' && at - 1 != 0) continue;
        return true;
    }
    return false;
}

// Null text matches nothing, so callers may pass a grid text that was never set.
bool oc_StartsWith(const char* text, const char* keyword) {
    return text && CompareNoCaseN(text, keyword, strlen(keyword)) == 0;
}

// Defines whose symbol no other statement on the schematic uses any more
// (their values were substituted into the parts) are commented out, until a
// pass changes nothing: a define only an earlier define used goes too.
void oc_CommentOutUnusedDefines(CCirDoc* d) {
    // With A defined as 1 and B defined as A, and neither used elsewhere, the first pass keeps A
    // and comments out B; the second finds A unused as well. The loop ends because each further
    // pass needs a statement newly commented out, and those are never restored.
    for (bool changed = true; changed;) {
        changed = false;
        for (PoolItem* i = d->gridTexts.first; i; i = i->next) {
            auto* g = static_cast<GridTextObject*>(i);
            if (i->type == kPoolItemDead || !oc_StartsWith(g->text, ".DEFINE")) continue;
            const std::string text = g->text;
            // Seven is the length of ".DEFINE". The symbol ends at a blank, a tab or an opening
            // parenthesis, so a define written "F(x)" is looked up as F.
            size_t start = 7;
            while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
            size_t end = start;
            while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '(') ++end;
            const std::string symbol = text.substr(start, end - start);
            if (symbol.empty()) continue;
            bool used = false;
            for (PoolItem* j = d->gridTexts.first; j && !used; j = j->next) {
                auto* other = static_cast<GridTextObject*>(j);
                // Only texts starting with a dot count as statements. Ordinary drawing texts do
                // not keep a define alive, nor do defines already commented out, which now start
                // with a star.
                if (j == i || j->type == kPoolItemDead || !other->text || other->text[0] != '.') continue;
                // Coupling statements have the defines substituted into them by oc_MakeCouplings,
                // so a symbol used only there need not keep its define.
                if (oc_StartsWith(other->text, ".MUTUAL")) continue;
                used = oc_MentionsWord(other->text, symbol);
            }
            if (used) continue;
            // Overwrites the leading dot, so the text keeps its length and needs no new memory.
            // The selection marks it for oc_MoveSelectedTextsToTextPage.
            g->text[0] = '*';
            g->state |= kObjectSelected;
            changed = true;
        }
    }
}

// The coupling part of the libraries, when they hold one.
ComponentDef* oc_CouplingDefinition() {
    ComponentDef* def = ComponentLookup().FindInLibraries("K", true);
    return def && def->type == kTypeK ? def : nullptr;
}

// ".MUTUAL L1 L2 0.9" statements become coupling parts K0, K1, ... in a row
// at the top of the drawing (the counter's value before it advances names
// each), their statements commented out and selected; ".MODEL" statements
// are selected as well, to go to the text page with them.
void oc_MakeCouplings(CCirDoc* d) {
    ComponentDef* definition = oc_CouplingDefinition();
    // Without a coupling part the ".MUTUAL" statements stay active as written, and the model
    // statements are not selected either.
    if (!definition) return;
    DefineTable* defines = GetDefineTable(d);
    const int counter = PartCounterOfType(kTypeK);
    int made = 0;
    for (PoolItem* i = d->gridTexts.first; i; i = i->next) {
        auto* g = static_cast<GridTextObject*>(i);
        if (i->type == kPoolItemDead) continue;
        if (oc_StartsWith(g->text, ".MODEL")) g->state |= kObjectSelected;
        if (!oc_StartsWith(g->text, ".MUTUAL")) continue;
        char* substituted = nullptr;
        std::string body = g->text + 7;
        // If substitution fails, the statement's own words are used. The result is copied into
        // `body` before the string is freed on the next line.
        if (SubstituteDefines(defines, &substituted, 1, body.c_str(), 0, 0) == 0 && substituted) body = substituted;
        FreeString(&substituted);
        std::erase(body, '@');
        std::vector<std::string> words;
        // When the last word reaches the end of the text, `at` becomes npos; the next search from
        // there finds nothing and the loop stops.
        for (size_t at = body.find_first_not_of(" \t"); at != std::string::npos;
             at = body.find_first_not_of(" \t", at)) {
            const size_t end = body.find_first_of(" \t", at);
            words.push_back(body.substr(at, end == std::string::npos ? std::string::npos : end - at));
            at = end;
        }
        SchematicObject* k = d->NewSchematicObject();
        if (!k) return;
        k->objectKind = kObjectComponent;
        k->definition = definition;
        k->borderColor = kColorNone;
        // Places the parts ten units apart along the row: x is 5, 15, 25 and so on.
        k->x1 = 5 + 10 * made;
        k->y1 = 5;
        // The defaults go in before the attributes below, which would otherwise be overwritten by
        // them.
        SetNewPartDefaults(d, k, nullptr, nullptr, nullptr, nullptr, nullptr, definition, 0);
        std::string inductors;
        // All words but the last name inductors and the last is the coupling: "L1 L2 0.9" gives
        // "L1 L2" and "0.9". Writing the test as w + 1 keeps it right for an empty list, where
        // size minus one would wrap around.
        for (size_t w = 0; w + 1 < words.size(); ++w) inductors += (inductors.empty() ? "" : " ") + words[w];
        SetAttribute(d, k, kAttrInductors, inductors.c_str());
        SetAttribute(d, k, kAttrCoupling, words.empty() ? "" : words.back().c_str());
        // If the type has no counter in range, the number of couplings made so far serves as the
        // name's number.
        int value = counter >= 0 && counter < kPartCounterCount ? d->partCounters[counter] : made;
        if (counter >= 0 && counter < kPartCounterCount) ++d->partCounters[counter];
        const std::string name = "K" + std::to_string(value);
        if (PartAttribute* a = SetAttribute(d, k, kAttrPart, name.c_str())) a->flags |= 0x20;
        g->text[0] = '*';
        g->state |= kObjectSelected;
        ++made;
    }
}

// The statements the conversion selected (commented-out defines and
// couplings, model statements) leave the drawing for the end of the text
// page, one line each (a line break inside a text continues on a "+" line,
// as Move Text writes it). The user's clipboard is not used. True when any
// text moved.
bool oc_MoveSelectedTextsToTextPage(CCirDoc* d) {
    const int page = d->GetTextPageIndex();
    std::string text;
    int32_t start = 0, end = 0;
    if (page < 0 || !GetPageText(d, page, &text, &start, &end)) return false;
    // The texts are gathered before any is deleted, so the walk along the pool's links never steps
    // from an item that is already gone.
    std::vector<PoolItem*> moving;
    for (PoolItem* i = d->gridTexts.first; i; i = i->next) {
        const auto* g = static_cast<GridTextObject*>(i);
        if (i->type != kPoolItemDead && g->IsSelected() && g->text) moving.push_back(i);
    }
    if (moving.empty()) return false;
    // New lines follow the page's own style: CR LF for an empty page or one that already contains
    // it, otherwise LF alone.
    const std::string br = text.empty() || text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    // Ends an unfinished last line, so the first moved statement does not run on from it.
    if (!text.empty() && text.back() != '\n') text += br;
    for (PoolItem* i : moving) {
        for (const char* c = static_cast<GridTextObject*>(i)->text; *c; ++c) {
            // Carriage returns are dropped and the line feed alone makes the break, so a CR LF
            // inside a text gives one continuation line, not two.
            if (*c == '\r') continue;
            text += *c == '\n' ? br + "+" : std::string(1, *c);
        }
        text += br;
        d->gridTexts.Delete(i);
    }
    // Nothing stays selected, and the text page opens at its top.
    for (PoolItem* i = d->objects.first; i; i = i->next)
        if (i->type != kPoolItemDead) static_cast<SchematicObject*>(i)->state &= static_cast<uint8_t>(~kObjectSelected);
    for (PoolItem* i = d->gridTexts.first; i; i = i->next)
        if (i->type != kPoolItemDead) static_cast<GridTextObject*>(i)->state &= static_cast<uint8_t>(~kObjectSelected);
    SetPageText(d, page, text, 0, 0);
    d->OnObjectsChanged();
    return true;
}

// The note that tells where the statements went. Out of memory it is left
// out and said once; the conversion stands.
void oc_AddMovedTextNote(CCirDoc* d) {
    GridTextObject* note = d->NewGridText();
    if (!note) {
        Reporter().Report(Message(kResultNoMemory));
        return;
    }
    if (!SetString(&note->text, kOldCircuitMovedTextNote)) {
        // Removes the new object again, so no grid text without a string is left on the drawing.
        d->gridTexts.Delete(note);
        Reporter().Report(Message(kResultNoMemory));
        return;
    }
    note->x = 2;
    note->y = 2;
}

}  // namespace

// The order of passes is binding. Attributes are completed before parts are converted; parts take
// their defines' values before unused defines are commented out; and renames reach the ".MUTUAL"
// texts before those become couplings.
void ConvertOldCircuit(CCirDoc* document, bool inWindow) {
    document->MakeCurrent();
    if (BeginCircuitCompile(document, 0, 1) == 0) {
        oc_CompleteAttributes(document);
        oc_ConvertParts(document);
        oc_CommentOutUnusedDefines(document);
        oc_MakeCouplings(document);
        oc_ConvertLimits(document);
    }
    // Runs whether or not the compile could begin, and only after the passes that work with the
    // define table.
    ClearCompileArrays(document, kClearAllCompileArrays);
    int models = 0;
    for (SchematicObject* o : oc_Components(document)) {
        const ComponentType* row = GetComponentType(oc_Type(o));
        const int first = row ? row->attributeIds[0] : 0;
        if (first > 0 && FindAttribute(o, first)) {
            std::string value = GetAttributeText(o, first);
            // Has to come before oc_MoveParametersToModel, which splits this text and copies
            // pieces of it into a model statement.
            std::erase(value, '@');
            SetAttribute(document, o, first, value.c_str());
        }
        oc_MoveParametersToModel(document, o, &models);
        o->LayoutAttributeTexts();
    }
    // Opened in a window the statements go to the text page; a circuit read
    // hidden (a subcircuit of a run) keeps them where they are.
    if (inWindow && oc_MoveSelectedTextsToTextPage(document)) oc_AddMovedTextNote(document);
}

namespace {

class oc_Converter final : public document::OldCircuitConverterPort {
public:
    void Convert(CCirDoc* document, bool inWindow) override { ConvertOldCircuit(document, inWindow); }
};

}  // namespace

void InstallOldCircuitConversion() {
    // Static because the port is handed over by address and must outlive this call; calling again
    // passes the same object.
    static oc_Converter converter;
    document::InstallOldCircuitConverter(&converter);
}

}  // namespace compiler
