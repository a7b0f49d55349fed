#include "multirun/optapply.h"

#include <strings.h>

#include <vector>

#include "analysis/stepplan.h"
#include "core/memory.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/attributes.h"
#include "document/cfanalysis.h"
#include "document/ctdoc.h"
#include "multirun/optimizer.h"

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

// A stepping record that frees its texts.
struct oa_Record {
    StepVariable v;
    oa_Record() = default;
    ~oa_Record() {
        for (char*& text : v.texts) FreeString(&text);
    }
    oa_Record(const oa_Record&) = delete;
    oa_Record& operator=(const oa_Record&) = delete;
};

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

int ApplyOptimizedValues(CCTDoc* circuit, const OptimizerProblem& problem, const FormatSpec& format) {
    if (!circuit) return kResultNotBuilt;
    struct Edit {
        SchematicObject* part;
        std::string text;
    };
    std::vector<Edit> edits;
    const size_t rows = std::min(problem.Params.size(), static_cast<size_t>(kMaxOptimizerParams));
    // Every row is checked before anything changes: a row that cannot be
    // written leaves the circuit as it was.
    for (size_t i = 0; i < rows; ++i) {
        const OptimizerParam& p = problem.Params[i];
        const size_t first = p.ParamText.find_first_not_of(" \t");
        if (!p.Active || first == std::string::npos || p.ParamText[first] == '*') continue;
        oa_Record record;
        ParseOptimizerParamText(p.ParamText, record.v);
        const std::string name = record.v.texts[0] ? record.v.texts[0] : "";
        const std::string parameter = record.v.texts[1] ? record.v.texts[1] : "";
        if (!(record.v.flags & kStepComponent) || !IsMainStepValue(parameter)) {
            // Model parameters and symbols are not written back yet.
            Reporter().Report(MessageRequest(kResultNotBuilt).Row("Parameter", p.ParamText.c_str()));
            return kResultShown;
        }
        SchematicObject* part = oa_FindPart(circuit, name);
        if (!part) {
            Reporter().Report(MessageRequest(kMsgStepNoComponent).Args(name.c_str()));
            return kResultShown;
        }
        char number[64];
        FormatValueWithSpec(&format, number, sizeof number, p.OptimizedValue, 0, 2);
        const char* old = GetAttributeText(part, kAttrValue);
        edits.push_back({part, OptimizedValueText(old ? old : "", number)});
    }
    if (edits.empty()) return 0;
    circuit->PushUndoWithSelection("Optimize");
    for (const Edit& edit : edits) SetAttribute(circuit, edit.part, kAttrValue, edit.text.c_str());
    circuit->SetModifiedFlag(true);
    return 0;
}

}  // namespace multirun
