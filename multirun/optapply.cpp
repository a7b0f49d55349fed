#include "multirun/optapply.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <utility>
#include <vector>

#include "analysis/stepplan.h"
#include "compiler/compiled.h"
#include "compiler/session.h"
#include "core/memory.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "document/partmodels.h"
#include "document/parts.h"
#include "models/modelstmt.h"
#include "models/modeltypes.h"

namespace multirun {

namespace {

size_t oa_SkipBlanks(const std::string& text, size_t at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    return at;
}

size_t oa_WordEnd(const std::string& text, size_t at) {
    while (at < text.size() && text[at] != ' ' && text[at] != '\t') ++at;
    return at;
}

bool oa_Same(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

std::string oa_Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A row's text in words; "(" and ")" are words of their own.
std::vector<std::string> oa_Tokens(const std::string& text) {
    std::vector<std::string> tokens;
    std::string word;
    auto flush = [&] {
        if (!word.empty()) tokens.push_back(word);
        word.clear();
    };
    for (char c : text) {
        if (c == ' ' || c == '\t') {
            flush();
        } else if (c == '(' || c == ')') {
            flush();
            tokens.emplace_back(1, c);
        } else {
            word += c;
        }
    }
    flush();
    return tokens;
}

// The words joined again, a blank before each but the first and the brackets:
// NPN Q2MOD_OPT1( BF).
std::string oa_Join(const std::vector<std::string>& tokens) {
    std::string text;
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (i > 0 && tokens[i][0] != '(' && tokens[i][0] != ')') text += ' ';
        text += tokens[i];
    }
    return text;
}

// The part of the schematic whose PART attribute is `name` (no case).
SchematicObject* oa_FindPart(CCTDoc* circuit, const std::string& name) {
    for (PoolItem* item = circuit->objects.first; item; item = item->next) {
        auto* part = static_cast<SchematicObject*>(item);
        if (item->type == kPoolItemDead || part->objectKind != kObjectComponent) continue;
        const char* text = GetAttributeText(part, kAttrPart);
        if (text && strcasecmp(text, name.c_str()) == 0) return part;
    }
    return nullptr;
}

int oa_ComponentType(const SchematicObject* part) { return part && part->definition ? part->definition->type : -1; }

int oa_ModelTypeOfPart(const SchematicObject* part) {
    const ComponentType* type = GetComponentType(oa_ComponentType(part));
    return type ? type->modelType : -1;
}

// Digital primitives name their model in TIMING MODEL.
int oa_ModelAttribute(const SchematicObject* part) {
    const ComponentType* type = GetComponentType(oa_ComponentType(part));
    return type && type->digital == kDigitalPrimitive ? kAttrTimingModel : kAttrModel;
}

// What a row writes, worked out before anything changes.
struct oa_Row {
    size_t index = 0;
    std::vector<std::string> tokens;
    int name = 0;  // the token after a DEC, OCT or LIN prefix
    std::string value;
    // A model parameter: its model's type and name, the parameter, the part
    // the row reaches it through (none when the row names the model).
    int modelType = -1;
    std::string modelName, parameter;
    SchematicObject* part = nullptr;
    std::string copyName;
    bool done = false;  // written through another row's model copy
};

// The changes of one Apply: copies of the texts and attributes it touches,
// stored into the circuit together at the end.
class oa_Plan {
public:
    explicit oa_Plan(CCTDoc* circuit) : circuit_(circuit) {}

    std::string Attribute(SchematicObject* part, int id) {
        auto found = attributes_.find({part, id});
        if (found != attributes_.end()) return found->second;
        const char* text = GetAttributeText(part, id);
        return text ? text : "";
    }
    void SetAttributeText(SchematicObject* part, int id, const std::string& text) { attributes_[{part, id}] = text; }

    std::string& PageText(int page) {
        auto found = pages_.find(page);
        if (found != pages_.end()) return found->second;
        char* held = CopyTextPageText(circuit_, page);
        std::string& text = pages_[page];
        text = held ? held : "";
        FreeString(&held);
        return text;
    }
    void AppendLine(int page, const std::string& line) {
        std::string& text = PageText(page);
        if (!text.empty() && text.back() != '\n') text += "\r\n";
        text += line;
        text += "\r\n";
    }
    std::string& GridText(GridTextObject* object) {
        auto found = gridTexts_.find(object);
        if (found != gridTexts_.end()) return found->second;
        std::string& text = gridTexts_[object];
        text = object->text ? object->text : "";
        return text;
    }
    // Model statements for the Models page (made when the circuit has no text page).
    void AppendModel(const std::string& statement) {
        const int page = circuit_->GetModelsPageIndex();
        if (page >= 0)
            AppendLine(page, statement);
        else
            newModelsPage_ += statement + "\r\n";
    }
    bool Empty() const {
        return attributes_.empty() && pages_.empty() && gridTexts_.empty() && newModelsPage_.empty();
    }

    int Commit() {
        int modelsPage = -1;
        if (!newModelsPage_.empty() && (modelsPage = circuit_->AppendPage(kPageText, "Models")) < 0)
            return kResultNoMemory;
        for (const auto& [page, text] : pages_) StoreTextPageText(circuit_, page, text.c_str());
        if (modelsPage >= 0) StoreTextPageText(circuit_, modelsPage, newModelsPage_.c_str());
        for (const auto& [object, text] : gridTexts_) {
            SetString(&object->text, text.c_str());
            object->UpdateNodeNameFlag();
        }
        for (const auto& [key, text] : attributes_) SetAttribute(circuit_, key.first, key.second, text.c_str());
        return 0;
    }

private:
    CCTDoc* circuit_;
    std::map<std::pair<SchematicObject*, int>, std::string> attributes_;
    std::map<int, std::string> pages_;
    std::map<GridTextObject*, std::string> gridTexts_;
    std::string newModelsPage_;
};

int oa_Refuse(int code, const std::string& argument) {
    Reporter().Report(MessageRequest(code).Args(argument.c_str()));
    return kResultShown;
}

int oa_NotAvailable(const std::string& rowText) {
    Reporter().Report(MessageRequest(kResultNotBuilt).Row("Parameter", rowText.c_str()));
    return kResultShown;
}

// ---- symbols ---------------------------------------------------------------------------------

// Whether a statement line defines `name`: ".define NAME value", ".param NAME=value"
// or a .param line of several names (then *several is set).
bool oa_DefinesSymbol(const std::string& line, const std::string& name, bool* several) {
    const size_t start = oa_SkipBlanks(line, 0);
    const size_t keyEnd = oa_WordEnd(line, start);
    const std::string keyword = line.substr(start, keyEnd - start);
    const bool define = oa_Same(keyword, ".DEFINE");
    if (!define && !oa_Same(keyword, ".PARAM") && !oa_Same(keyword, ".PARAMETERS")) return false;
    // The names of a .param line stand before its "=" signs.
    std::vector<std::string> names;
    size_t at = keyEnd;
    while ((at = oa_SkipBlanks(line, at)) < line.size()) {
        size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '=' && line[end] != ',' &&
               line[end] != '(')
            ++end;
        if (end == at) {
            ++at;
            continue;
        }
        names.push_back(line.substr(at, end - at));
        if (define) break;
        // Past the value: up to the next blank or comma outside braces.
        at = oa_SkipBlanks(line, end);
        if (at < line.size() && line[at] == '=') at = oa_SkipBlanks(line, at + 1);
        int depth = 0;
        while (at < line.size() && (depth > 0 || (line[at] != ' ' && line[at] != '\t' && line[at] != ','))) {
            if (line[at] == '{' || line[at] == '(') ++depth;
            if ((line[at] == '}' || line[at] == ')') && depth > 0) --depth;
            ++at;
        }
        while (at < line.size() && line[at] == ',') ++at;
    }
    bool found = false;
    for (const std::string& n : names) found = found || strcasecmp(n.c_str(), name.c_str()) == 0;
    *several = found && names.size() > 1;
    return found;
}

// The line of `text` from `at` to its end (without the line break).
size_t oa_LineEnd(const std::string& text, size_t at) {
    const size_t end = text.find_first_of("\r\n", at);
    return end == std::string::npos ? text.size() : end;
}

// The symbol's statement commented out and ".define NAME value" appended to
// the page that held it (the Text page for a statement on the schematic), or
// in a SPICE text put right after it; a .param line of several names gets the
// new value in place.
int oa_PlanSymbol(CCTDoc* circuit, oa_Plan& plan, const std::string& name, const std::string& value, bool netlist) {
    for (int page = 0; page < circuit->PageCount(); ++page) {
        if (circuit->PageKind(page) != kPageText) continue;
        std::string& text = plan.PageText(page);
        for (size_t at = 0; at < text.size();) {
            const size_t end = oa_LineEnd(text, at);
            const std::string line = text.substr(at, end - at);
            bool several = false;
            if (oa_DefinesSymbol(line, name, &several)) {
                if (several) {
                    text.replace(at, end - at, SetKeywordValueInText(line, name, value));
                } else if (netlist) {
                    // A deck ends at its .END: the new line follows the old one,
                    // in its place (and its subcircuit, if any).
                    text[at] = '*';
                    size_t next = end;
                    if (next < text.size() && text[next] == '\r') ++next;
                    if (next < text.size() && text[next] == '\n') ++next;
                    std::string added = ".define " + name + " " + value;
                    // The old line may be the last, without a line end.
                    added = next == end ? "\r\n" + added : added + "\r\n";
                    text.insert(next, added);
                } else {
                    text[at] = '*';
                    plan.AppendLine(page, ".define " + name + " " + value);
                }
                return 0;
            }
            at = end < text.size() ? end + 1 : end;
        }
    }
    for (PoolItem* item = circuit->gridTexts.first; item; item = item->next) {
        auto* object = static_cast<GridTextObject*>(item);
        if (item->type == kPoolItemDead || !object->text || (object->flags & kGridTextIsFlag)) continue;
        std::string& text = plan.GridText(object);
        bool several = false;
        if (!oa_DefinesSymbol(text.substr(0, oa_LineEnd(text, 0)), name, &several)) continue;
        if (several) {
            const size_t end = oa_LineEnd(text, 0);
            text.replace(0, end, SetKeywordValueInText(text.substr(0, end), name, value));
            return 0;
        }
        text.insert(0, "*");
        const int page = circuit->GetTextPageIndex();
        if (page < 0) return oa_NotAvailable("PARAM " + name);
        plan.AppendLine(page, ".define " + name + " " + value);
        return 0;
    }
    return oa_Refuse(kMsgStepNoDefine, name);
}

// ---- model copies ----------------------------------------------------------------------------

// A copy of the row's model carrying the values of every row that names the
// same model (and of the row itself), appended to the Models page under a new
// name; the parts are pointed at it. Rows reaching the model through a part
// are then done.
int oa_PlanModelCopy(CCTDoc* circuit, oa_Plan& plan, std::vector<oa_Row>& rows, size_t i,
                     std::vector<std::string>& usedNames) {
    oa_Row& row = rows[i];
    const bool namesModel = row.part == nullptr;
    if (namesModel)
        for (size_t r = 0; r < i; ++r)
            if (rows[r].part == nullptr && rows[r].modelType == row.modelType && !rows[r].copyName.empty() &&
                strcasecmp(rows[r].modelName.c_str(), row.modelName.c_str()) == 0) {
                row.copyName = rows[r].copyName;
                return 0;
            }
    // The rows whose values go into this copy.
    std::vector<oa_Row*> members;
    for (size_t r = i; r < rows.size(); ++r) {
        oa_Row& other = rows[r];
        if (other.modelType != row.modelType || strcasecmp(other.modelName.c_str(), row.modelName.c_str()) != 0)
            continue;
        // The rows naming the model share a copy; so do the rows of one part.
        if (r == i || other.part == row.part) members.push_back(&other);
    }
    bool changed = false;
    std::string statement;
    std::vector<std::string> taken;  // names the circuit's statements of the type carry
    if (FindCompiledCircuit(circuit)) {
        // An open analysis holds the circuit's statements as compiled: the copy
        // is made from the statement's own text, which a new compile would not
        // leave alone while the analysis runs.
        CircuitModels* models = GetCircuitModels(circuit);
        const std::string upper = oa_Upper(row.modelName);
        int at = models ? models->ModelStatements.FindInScope(row.modelType, 1, upper.c_str()) : -1;
        if (at < 0 && models && row.modelType == kModelLpnp)
            at = models->ModelStatements.FindInScope(kModelPnp, 1, upper.c_str());
        const ModelStatement* st = models ? models->ModelStatements.At(at) : nullptr;
        const ModelTypeInfo* info = st ? GetModelTypeInfo(st->Type) : nullptr;
        if (!st || !info || !info->Keyword) return oa_Refuse(kMsgStepNoModel, row.modelName);
        std::string params = st->ParamText ? st->ParamText : "";
        for (oa_Row* member : members) {
            if (FindModelParamIndex(st->LevelType > 0 ? st->LevelType : st->Type, member->parameter.c_str()) < 0)
                return oa_Refuse(kMsgStepNoModelParam, member->parameter);
            const std::string edited = SetKeywordValueInText(params, member->parameter, member->value);
            changed = changed || strcasecmp(edited.c_str(), params.c_str()) != 0;
            params = edited;
        }
        const size_t first = params.find_first_not_of(" \t");
        params = first == std::string::npos ? "" : params.substr(first, params.find_last_not_of(" \t") - first + 1);
        statement = std::string(st->AkoName ? " AKO:" + std::string(st->AkoName) : "") + " " + info->Keyword + " (" +
                    params + ")";
        for (int k = 0; k < models->ModelStatements.Count; ++k) {
            const ModelStatement& other = models->ModelStatements.Entries[k];
            if (other.Name && BaseMosType(other.Type) == BaseMosType(row.modelType)) taken.push_back(other.Name);
        }
    } else {
        PartModelParams model;
        if (!PartModels().LoadModel(circuit, row.part, row.modelType, row.modelName.c_str(), &model))
            return oa_Refuse(kMsgStepNoModel, row.modelName);
        for (oa_Row* member : members) {
            const int index = FindModelParamIndex(model.modelType, member->parameter.c_str());
            if (index < 0 || static_cast<size_t>(index) >= model.texts.size())
                return oa_Refuse(kMsgStepNoModelParam, member->parameter);
            std::string& text = model.texts[static_cast<size_t>(index)];
            if (strcasecmp(text.c_str(), member->value.c_str()) != 0) {
                text = member->value;
                changed = true;
            }
        }
        model.statementRow = -1;
        model.fromLibrary = false;
        model.retyped = false;
        // Written under a placeholder name, replaced by the copy's below.
        model.name = "?";
        statement = PartModels().StatementText(model);
        const std::string head = ".MODEL ?";
        if (statement.compare(0, head.size(), head) != 0) return oa_NotAvailable(oa_Join(row.tokens));
        statement = statement.substr(head.size());
    }
    if (!changed) return 0;  // the model holds these values already: nothing to copy
    // The first free name of the base: unused by the rows and unknown to the circuit.
    const std::string base = ModelCopyBase(row.modelName);
    for (int k = 1; row.copyName.empty(); ++k) {
        const std::string name = base + "_OPT" + std::to_string(k);
        bool used = false;
        for (const std::string& n : usedNames) used = used || strcasecmp(n.c_str(), name.c_str()) == 0;
        for (const std::string& n : taken) used = used || strcasecmp(n.c_str(), name.c_str()) == 0;
        if (!used && taken.empty()) used = PartModels().ModelExists(circuit, row.modelType, name.c_str());
        if (!used) row.copyName = name;
    }
    usedNames.push_back(row.copyName);
    plan.AppendModel(".MODEL " + row.copyName + statement);
    if (!namesModel) {
        plan.SetAttributeText(row.part, oa_ModelAttribute(row.part), row.copyName);
    } else {
        for (PoolItem* item = circuit->objects.first; item; item = item->next) {
            auto* part = static_cast<SchematicObject*>(item);
            if (item->type == kPoolItemDead || part->objectKind != kObjectComponent || part->page < 0) continue;
            if (BaseMosType(oa_ModelTypeOfPart(part)) != BaseMosType(row.modelType)) continue;
            const int attribute = oa_ModelAttribute(part);
            if (strcasecmp(plan.Attribute(part, attribute).c_str(), row.modelName.c_str()) == 0)
                plan.SetAttributeText(part, attribute, row.copyName);
        }
    }
    // Rows of this model through the same part are written by the copy.
    for (size_t r = i + 1; r < rows.size(); ++r)
        if (!namesModel && rows[r].part == row.part && rows[r].modelType == row.modelType &&
            strcasecmp(rows[r].modelName.c_str(), row.modelName.c_str()) == 0)
            rows[r].done = true;
    return 0;
}

}  // namespace

std::string OptimizedValueText(const std::string& oldValue, const std::string& number) {
    const size_t start = oa_SkipBlanks(oldValue, 0);
    // "DC 1m", "DC=1m" and "DC = 1m" all name the source's DC value.
    if (oldValue.size() >= start + 2 && strncasecmp(oldValue.c_str() + start, "DC", 2) == 0 &&
        (oldValue.size() == start + 2 || oldValue[start + 2] == ' ' || oldValue[start + 2] == '=' ||
         oldValue[start + 2] == '\t')) {
        size_t at = oa_SkipBlanks(oldValue, start + 2);
        if (at < oldValue.size() && oldValue[at] == '=') at = oa_SkipBlanks(oldValue, at + 1);
        return oldValue.substr(0, start) + "DC=" + number + oldValue.substr(oa_WordEnd(oldValue, at));
    }
    return oldValue.substr(0, start) + number + oldValue.substr(oa_WordEnd(oldValue, start));
}

std::string SetKeywordValueInText(const std::string& text, const std::string& keyword, const std::string& value) {
    for (size_t at = 0; !keyword.empty() && at + keyword.size() <= text.size(); ++at) {
        // The keyword as a whole word at the start of the text or after a blank or comma.
        if (at > 0 && text[at - 1] != ' ' && text[at - 1] != '\t' && text[at - 1] != ',') continue;
        if (strncasecmp(text.c_str() + at, keyword.c_str(), keyword.size()) != 0) continue;
        size_t equals = oa_SkipBlanks(text, at + keyword.size());
        if (equals >= text.size() || text[equals] != '=') continue;
        const size_t from = oa_SkipBlanks(text, equals + 1);
        size_t to = from;
        if (to < text.size() && text[to] == '{') {
            const size_t close = text.find('}', to);
            to = close == std::string::npos ? text.size() : close + 1;
        } else {
            while (to < text.size() && text[to] != ' ' && text[to] != '\t' && text[to] != ',') ++to;
        }
        return text.substr(0, from) + value + text.substr(to);
    }
    std::string result = text;
    while (!result.empty() && (result.back() == ' ' || result.back() == '\t')) result.pop_back();
    if (!result.empty()) result += ' ';
    return result + keyword + "=" + value;
}

std::string ModelCopyBase(const std::string& name) {
    const std::string upper = oa_Upper(name);
    const size_t at = upper.rfind("_OPT");
    if (at == std::string::npos || at + 4 >= name.size()) return name;
    for (size_t i = at + 4; i < name.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return name;
    return name.substr(0, at);
}

int ApplyOptimizedValues(CCTDoc* circuit, OptimizerProblem& problem, const FormatSpec& format) {
    if (!circuit) return kResultNotBuilt;
    // A SPICE text has no schematic parts: its symbols are written (their
    // .define or .param lines), the rows naming parts or models are left out.
    const bool netlist = dynamic_cast<CCirDoc*>(circuit) == nullptr;
    oa_Plan plan(circuit);
    std::vector<oa_Row> rows;
    const size_t count = std::min(problem.Params.size(), static_cast<size_t>(kMaxOptimizerParams));
    // First every row is read and checked: a row that cannot be written
    // leaves the circuit as it was.
    for (size_t i = 0; i < count; ++i) {
        const OptimizerParam& p = problem.Params[i];
        const size_t first = p.ParamText.find_first_not_of(" \t");
        if (!p.Active || first == std::string::npos || p.ParamText[first] == '*') continue;
        oa_Row row;
        row.index = i;
        row.tokens = oa_Tokens(p.ParamText);
        if (row.tokens.empty()) continue;
        if (oa_Same(row.tokens[0], "DEC") || oa_Same(row.tokens[0], "OCT") || oa_Same(row.tokens[0], "LIN")) row.name = 1;
        const size_t n = static_cast<size_t>(row.name);
        if (n >= row.tokens.size()) return oa_NotAvailable(p.ParamText);
        char number[64];
        FormatValueWithSpec(&format, number, sizeof number, p.OptimizedValue, 0, 2);
        row.value = number;
        while (!row.value.empty() && row.value.back() == ' ') row.value.pop_back();
        if (row.value.empty()) continue;
        // A "(" parameter ")" group after the word at `at`, or "" when none.
        auto group = [&](size_t at, std::string* parameter) {
            if (at >= row.tokens.size()) return true;
            if (at + 3 != row.tokens.size() || row.tokens[at] != "(" || row.tokens[at + 2] != ")") return false;
            *parameter = row.tokens[at + 1];
            return true;
        };
        if (oa_Same(row.tokens[n], "PARAM")) {
            if (n + 2 != row.tokens.size()) return oa_NotAvailable(p.ParamText);
            if (int rc = oa_PlanSymbol(circuit, plan, oa_Upper(row.tokens[n + 1]), row.value, netlist)) return rc;
            continue;
        }
        if (netlist) continue;
        const int modelType = FindModelTypeByName(oa_Upper(row.tokens[n]).c_str());
        if (modelType != kModelNone) {
            if (n + 1 >= row.tokens.size() || !group(n + 2, &row.parameter) || row.parameter.empty())
                return oa_NotAvailable(p.ParamText);
            row.modelType = modelType;
            row.modelName = row.tokens[n + 1];
            rows.push_back(std::move(row));
            continue;
        }
        SchematicObject* part = oa_FindPart(circuit, row.tokens[n]);
        if (!part) return oa_Refuse(kMsgStepNoComponent, row.tokens[n]);
        std::string parameter;
        if (!group(n + 1, &parameter)) return oa_NotAvailable(p.ParamText);
        const int type = oa_ComponentType(part);
        const bool keywordValues = type == kTypePmos || type == kTypeNmos || type == kTypeTline;
        if (strncasecmp(parameter.c_str(), "value.", 6) == 0 && keywordValues) {
            plan.SetAttributeText(part, kAttrValue,
                                  SetKeywordValueInText(plan.Attribute(part, kAttrValue), parameter.substr(6), row.value));
            continue;
        }
        if (parameter.empty() || oa_Same(parameter, "VALUE")) {
            // A MOSFET's or line's VALUE holds keywords (L=1u W=10u), no single value.
            if (keywordValues) return oa_NotAvailable(p.ParamText);
            plan.SetAttributeText(part, kAttrValue, OptimizedValueText(plan.Attribute(part, kAttrValue), row.value));
            continue;
        }
        // A parameter of the part's model.
        row.modelType = oa_ModelTypeOfPart(part);
        row.modelName = plan.Attribute(part, oa_ModelAttribute(part));
        if (row.modelType < 0 || row.modelName.empty()) return oa_Refuse(kMsgStepNoModelParam, parameter);
        row.parameter = parameter;
        row.part = part;
        rows.push_back(std::move(row));
    }
    std::vector<std::string> usedNames;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].done) continue;
        if (int rc = oa_PlanModelCopy(circuit, plan, rows, i, usedNames)) return rc;
        // A row naming the model names the copy from now on.
        if (rows[i].part == nullptr && !rows[i].copyName.empty())
            rows[i].tokens[static_cast<size_t>(rows[i].name) + 1] = rows[i].copyName;
    }
    if (plan.Empty()) return 0;
    circuit->PushUndoWithSelection("Optimize");
    if (int rc = plan.Commit()) return rc;
    for (const oa_Row& row : rows)
        if (row.part == nullptr && !row.copyName.empty()) problem.Params[row.index].ParamText = oa_Join(row.tokens);
    circuit->SetModifiedFlag(true);
    return 0;
}

}  // namespace multirun
