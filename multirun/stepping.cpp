/*
 * Turns each run number of a stepping plan into values written to a circuit, and supplies the
 * stepping settings with names, present values and suggested ranges. Bind finds once per panel
 * where its value goes, and the vectors it fills share the plan's panel order, so one index serves
 * them all. For a case, SetSymbolValues tells whether the circuit has to be compiled again, Rebind
 * then finds the places in the new circuit, and Apply writes the values. Restore puts back what
 * the cases changed. The free functions at the end read the circuit and fill texts, and need no
 * plan.
 */
#include "multirun/stepping.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "analysis/runprep.h"
#include "analysis/sensinputs.h"
#include "analysis/singlerun.h"
#include "analysis/sweep.h"
#include "compiler/compiled.h"
#include "compiler/defines.h"
#include "compiler/scanner.h"
#include "compiler/session.h"
#include "compiler/support.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/cfanalysis.h"
#include "models/modelstmt.h"
#include "models/modeltypes.h"

namespace {

// A row with %s takes StepFailure's argument, which ReportStepFailure passes for each code.
const MessageRow kSteppingMessageRows[] = {
    {kMsgStepNoModel, "%ECan't find a model named '%s'."},
    {kMsgStepNotPlain, "%ECan't step parameter."},
    {kMsgStepNoModelParam, "%ECan't find a model parameter named '%s'."},
    {kMsgStepNoComponent, "%ECan't find a component named '%s'."},
    {kMsgStepTooManyCases, "%EMore than 1000 cases in stepping settings."},
    {kMsgStepIllegalFrom, "%EIllegal From value."},
    {kMsgStepIllegalTo, "%EIllegal To value."},
    {kMsgStepTwice, "%ECan't step '%s' more then once."},
    {kMsgStepNoDefine, "%ECan't find a define named '%s'."},
    {kMsgStepCountsDiffer, "%EWhen using simultaneous stepping all cases must have the same number of steps."},
    {kMsgStepEmptyList, "%EMissing list values."},
    {kMsgStepTooManyRuns, "%EThe stepping settings make more than 100,000 runs."},
};

// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char above 127 can have.
std::string st_Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// %g keeps six significant digits, so 1234567 becomes "1.23457e+06"; a text made here can differ
// slightly from the value it came from.
std::string st_Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// A model parameter as its statement gives it. The set-up of a run leaves
// some working values in the form the device computes with (an Early
// voltage, a knee current or a terminal resistance as its reciprocal), which
// is no value to step around.
double st_StatementValue(const ModelRecord& model, int index) {
    // Nominal is read only for an index below the type's parameter count; anything past it comes
    // from Values. The caller has to have checked that Values exists and that the index is not
    // negative.
    if (model.Nominal && index < ModelParamCount(model.ModelType)) return model.Nominal[index];
    return model.Values[index];
}

}  // namespace

void RegisterSteppingMessages() {
    RegisterMessages(kSteppingMessageRows,
                     static_cast<int>(sizeof kSteppingMessageRows / sizeof kSteppingMessageRows[0]));
}

// ---- the circuit's side -----------------------------------------------------------------------

int SteppedCases::Bind(CCTDoc* circuit, StepFailure& failure) {
    // Everything found for an earlier circuit is dropped first, since targets and model records
    // are pointers into it. Each panel then adds exactly one entry to every vector, with a
    // placeholder where a vector does not concern it. A failure returns at once and leaves the
    // vectors short, which is why the loops elsewhere also check their sizes.
    targets_.clear();
    partModels_.clear();
    saved_.clear();
    fields_.clear();
    sizeParts_.clear();
    for (const StepPanel& panel : plan_.Panels()) {
        SensitivityInput input;
        const std::string name = st_Upper(panel.name);
        fields_.emplace_back();
        sizeParts_.emplace_back();
        // The temperature is no place in the circuit: RunTemperature hands it out and Apply passes
        // over it. The empty entries keep later panels at their own index.
        if (panel.StepsTemperature()) {
            targets_.push_back(input);
            partModels_.push_back(nullptr);
            saved_.push_back(0.0);
            continue;
        }
        if (panel.flags & kStepSymbolic) {
            // The compiler gives the symbol its value; nothing here is written.
            const DefineEntry* entry = FindDefineByName(circuit, name.c_str());
            // A define that takes arguments has no single value to step, so it is refused with the
            // same message as a missing one.
            if (!entry || entry->IsFunctionLike()) return failure.Set(kMsgStepNoDefine, panel.index, name);
            targets_.push_back(input);
            partModels_.push_back(nullptr);
            saved_.push_back(0.0);
            continue;
        }
        const bool model = (panel.flags & kStepModel) != 0;
        input.name = name;
        // A part's main value goes by the fixed name "Value", however the panel writes it.
        input.parameter = model || !IsMainStepValue(panel.parameter) ? st_Upper(panel.parameter) : "Value";
        if (!model && !IsMainStepValue(panel.parameter)) {
            // A field of the part's own line or a parameter of the model it names.
            SchematicObject* part = FindPart(circuit, name.c_str(), -1);
            if (!part) return failure.Set(kMsgStepNoComponent, panel.index, name);
            // A field of the part's own line is written into its device.
            if (analysis::InstanceField field; analysis::FindPartInstanceField(circuit, part, panel.parameter, field)) {
                fields_.back().emplace(field);
                // A size that can select another model card has to be known to the compile, so the
                // part's qualified name is kept for RunSizes. An empty entry in sizeParts_ means
                // that the panel passes no size on.
                if (field.picksModel) {
                    char* qualified = GetQualifiedPartName(circuit, part);
                    sizeParts_.back() = qualified ? qualified : "";
                    // The name is an allocated string that belongs to this code, so it is freed
                    // once copied.
                    FreeString(&qualified);
                }
                targets_.push_back(input);
                partModels_.push_back(nullptr);
                saved_.push_back(0.0);
                continue;
            }
            // The model record the part's device reads.
            CompiledCircuit* compiled = FindCompiledCircuit(circuit);
            // Stays null when nothing is compiled, or the part has no link or no model; the index
            // below is then -1 and the panel fails as an unknown model parameter.
            ModelRecord* own = nullptr;
            if (compiled)
                if (const auto link = compiled->partLinks.find(part); link != compiled->partLinks.end())
                    own = link->second.model;
            const int index = own && own->Values ? FindModelParamIndex(own->ModelType, input.parameter.c_str()) : -1;
            if (index < 0) return failure.Set(kMsgStepNoModelParam, panel.index, input.parameter);
            const ModelParamInfo* info = GetModelParamInfo(own->ModelType, index);
            // Only parameters of the plain number kind can take a stepped value.
            if (!info || info->Kind != kParamNumber) return failure.Set(kMsgStepNotPlain, panel.index);
            input.modelType = own->ModelType;
            input.paramIndex = index;
            targets_.push_back(input);
            // The record pointer makes Apply write to this part's record instead of going through
            // the input. Its saved value is a mere placeholder, as RestoreModelParameters undoes
            // the change.
            partModels_.push_back(own);
            saved_.push_back(0.0);
            continue;
        }
        // A model panel has to name a parameter, so an empty one is refused before the look-up.
        if (model && input.parameter.empty()) return failure.Set(kMsgStepNoModelParam, panel.index, "");
        const int rc = ResolveSensitivityInput(circuit, input);
        if (rc == kMsgUnknownModelParam) return failure.Set(kMsgStepNoModelParam, panel.index, input.parameter);
        if (rc) return failure.Set(model ? kMsgStepNoModel : kMsgStepNoComponent, panel.index, name);
        targets_.push_back(input);
        partModels_.push_back(nullptr);
        // A value with a direct target is remembered as it stands now, so binding again after
        // Apply on the same circuit would take a stepped value for the original. Inputs without a
        // target are left to RestoreModelParameters.
        saved_.push_back(input.target ? *input.target : 0.0);
    }
    return 0;
}

int SteppedCases::Apply(CCTDoc* circuit, int run) {
    // One index per panel, into that panel's own list of values.
    const std::vector<size_t> indices = plan_.CaseIndices(run);
    const std::vector<StepPanel>& panels = plan_.Panels();
    // The last run's set-up completed the stepped waveforms from its values:
    // each starts again from the line's, all before any is written, as two
    // panels may step two fields of one waveform.
    for (const auto& field : fields_)
        if (field) field->RestoreWaveformFromLine();
    for (size_t i = 0; i < targets_.size() && i < panels.size(); ++i) {
        const double value = panels[i].values[indices[i]];
        // These two kinds reach the run by other ways: RunTemperature, and the define table filled
        // by SetSymbolValues.
        if (panels[i].StepsTemperature() || (panels[i].flags & kStepSymbolic)) continue;
        if (fields_[i]) {
            if (int rc = fields_[i]->field.Write(value)) return rc;
            continue;
        }
        // A part's own model record: its copy alone takes the value.
        const int rc = partModels_[i] ? SetModelValue(partModels_[i], targets_[i].paramIndex, value)
                                      : WriteSensitivityInput(circuit, targets_[i], value);
        // An error stops here with the earlier panels already written; Restore is what takes them
        // back.
        if (rc) return rc;
    }
    return 0;
}

void SteppedCases::Restore(CCTDoc* circuit) {
    for (size_t i = 0; i < targets_.size(); ++i)
        if (targets_[i].target) *targets_[i].target = saved_[i];
    for (const auto& field : fields_)
        if (field) field->Restore();
    RestoreModelParameters(circuit);
    // Has to be worked out before the lists below are cleared. It records that a case's symbols,
    // sizes or line values went into a compile, which writing values back in place does not undo.
    leftSymbols_ = !compiledSymbols_.empty() || !compiledSizes_.empty() || !lineValues_.empty();
    // The run values are cleared only if this series put some there, so a plan without symbols
    // leaves the table alone.
    if (DefineTable* table = !compiledSymbols_.empty() ? GetDefineTable(circuit) : nullptr) table->runValues.clear();
    compiledSymbols_.clear();
    compiledSizes_.clear();
    lineValues_.clear();
    if (circuit) circuit->build.steppedSizes.clear();
}

// Gathers the sizes of a run by part, so that two panels for one MOSFET give one entry. With one
// panel stepping the length of M1 to 1u and another its width to 10u, the result is a single entry
// with both hasL and hasW set.
std::vector<CircuitBuildState::SteppedSize> SteppedCases::RunSizes(int run) const {
    std::vector<CircuitBuildState::SteppedSize> sizes;
    const std::vector<size_t> indices = plan_.CaseIndices(run);
    for (size_t i = 0; i < sizeParts_.size() && i < plan_.Panels().size(); ++i) {
        if (sizeParts_[i].empty() || !fields_[i]) continue;
        auto size = std::find_if(sizes.begin(), sizes.end(), [&](const auto& s) { return s.part == sizeParts_[i]; });
        if (size == sizes.end()) size = sizes.insert(sizes.end(), {.part = sizeParts_[i]});
        const double value = plan_.Panels()[i].values[indices[i]];
        // Only "value.l" is taken as the length; any other field that picks a model counts as the
        // width.
        if (fields_[i]->field.name == "value.l") {
            size->hasL = true;
            size->l = value;
        } else {
            size->hasW = true;
            size->w = value;
        }
    }
    return sizes;
}

// Returns true when the circuit has to be compiled again before this run. If a symbol has two
// values and a resistor that varies faster has three, the six runs in order give true for the
// first and the fourth only.
bool SteppedCases::SetSymbolValues(CCTDoc* circuit, int run) {
    std::vector<std::pair<std::string, std::string>> values;
    const std::vector<size_t> indices = plan_.CaseIndices(run);
    for (size_t i = 0; i < plan_.Panels().size(); ++i) {
        const StepPanel& p = plan_.Panels()[i];
        if (!(p.flags & kStepSymbolic)) continue;
        // A list item goes in as written (it may be an expression); a range value as %g.
        values.emplace_back(st_Upper(p.name), p.ValueText(indices[i]));
    }
    // Panels of parts and models only change values in place: the circuit
    // is compiled again only when a symbol's value changes, a MOSFET's size
    // that may pick another card of its binned model, or a field of a
    // transmission line (its value is then written into the new circuit).
    std::vector<CircuitBuildState::SteppedSize> sizes = RunSizes(run);
    // The values carry no part names; they are told apart by panel order, which stays the same
    // from run to run.
    std::vector<double> lineValues;
    for (size_t i = 0; i < fields_.size() && i < plan_.Panels().size(); ++i)
        if (fields_[i] && fields_[i]->field.needsRebuild) lineValues.push_back(plan_.Panels()[i].values[indices[i]]);
    // The comparison is with the last case compiled. The remembered lists start empty, so the
    // first case with such a panel always counts as changed.
    const bool symbols = !values.empty() && values != compiledSymbols_;
    const bool binned = !sizes.empty() && sizes != compiledSizes_;
    const bool lines = !lineValues.empty() && lineValues != lineValues_;
    if (!symbols && !binned && !lines) return false;
    if (symbols) {
        DefineTable* table = GetDefineTable(circuit);
        if (!table) return false;
        // The table gets a copy, as the next line moves the list away to be remembered.
        table->runValues = values;
        compiledSymbols_ = std::move(values);
    }
    if (binned) {
        circuit->build.steppedSizes = sizes;
        compiledSizes_ = std::move(sizes);
    }
    // Only remembered here: Apply writes the line's value once the new circuit is bound.
    if (lines) lineValues_ = std::move(lineValues);
    return true;
}

// A compile leaves the pointers of the last Bind aimed at the old circuit, so this has to come
// before the next Apply. The failure is reported here, and kResultShown tells the caller not to
// report it again. The remembered symbols and sizes stay, so the next case is still compared with
// the one just compiled.
int SteppedCases::Rebind(CCTDoc* circuit) {
    StepFailure failure;
    if (Bind(circuit, failure) == 0) return 0;
    ReportStepFailure(failure);
    return kResultShown;
}

// p.index is the panel's number in the settings, which can differ from its position i in the plan;
// the last member is the position of the value within the panel's list.
std::vector<SteppedValue> SteppedCases::SteppedValues(int run) const {
    std::vector<SteppedValue> values;
    const std::vector<size_t> indices = plan_.CaseIndices(run);
    for (size_t i = 0; i < plan_.Panels().size(); ++i) {
        const StepPanel& p = plan_.Panels()[i];
        values.push_back(SteppedValue{p.index, p.values[indices[i]], static_cast<int>(indices[i])});
    }
    return values;
}

// Leaves temperature untouched and returns false when no panel steps it. If several did, the last
// one would count.
bool SteppedCases::RunTemperature(int run, double& temperature) const {
    const std::vector<size_t> indices = plan_.CaseIndices(run);
    bool stepped = false;
    for (size_t i = 0; i < plan_.Panels().size(); ++i)
        if (plan_.Panels()[i].StepsTemperature()) {
            temperature = plan_.Panels()[i].values[indices[i]];
            stepped = true;
        }
    return stepped;
}

std::string SteppedCases::Caption(int run) const { return "Stepping " + plan_.Caption(run); }

std::vector<SensitivityName> SteppableNames(CCTDoc* circuit, int32_t typeFlags) {
    if (!circuit) return {};
    if (typeFlags & kStepSymbolic) {
        std::vector<SensitivityName> names;
        DefineTable* table = GetDefineTable(circuit);
        // Both scopes go into one list, and a missing table simply gives an empty one.
        for (int scope = 0; table && scope <= 1; ++scope)
            for (int i = 0; i < table->EntryCount(scope); ++i) {
                const DefineEntry* entry = table->Entry(scope, i);
                if (entry && entry->name && !entry->IsFunctionLike()) names.push_back({entry->name, {}, {}});
            }
        const auto before = [](const SensitivityName& a, const SensitivityName& b) { return a.name < b.name; };
        const auto same = [](const SensitivityName& a, const SensitivityName& b) { return a.name == b.name; };
        std::sort(names.begin(), names.end(), before);
        // unique only drops neighbours, so the sort has to come first. A name defined in both
        // scopes is then listed once; names that differ in case stay apart.
        names.erase(std::unique(names.begin(), names.end(), same), names.end());
        return names;
    }
    // The parts and models are those of the compiled circuit, as the
    // Sensitivity dialog lists them.
    return ListSensitivityInputs(circuit, (typeFlags & kStepModel) ? kSensModel : kSensComponent);
}

// Expects the list SteppableNames made for the same flags. A symbol has no parameters, and a name
// not in the list gives an empty result.
std::vector<std::string> SteppableParameters(const std::vector<SensitivityName>& names, int32_t typeFlags,
                                             const std::string& name) {
    if ((typeFlags & kStepSymbolic) || name.empty()) return {};
    for (const SensitivityName& entry : names)
        if (strcasecmp(entry.name.c_str(), name.c_str()) == 0) return entry.parameters;
    return {};
}

// The value counts only when true is returned; a symbol whose text fails to evaluate may still
// have overwritten it.
bool PresentStepValue(CCTDoc* circuit, int32_t typeFlags, const std::string& name, const std::string& parameter,
                      double& value) {
    if (!circuit || name.empty()) return false;
    if (typeFlags & kStepSymbolic) {
        const DefineEntry* entry = FindDefineByName(circuit, st_Upper(name).c_str());
        const char* text = entry ? (entry->sourceValue ? entry->sourceValue : entry->value) : nullptr;
        if (!text) return false;
        int error = 0;
        value = EvaluateNumericText(text, &error, 0);
        return error == 0 && std::isfinite(value);
    }
    // Read from the compiled circuit; one is made for the look-up when no
    // analysis holds it.
    std::optional<SingleRunRecord> lookup;
    // The record is declared outside this block so that it lives until the function returns: the
    // look-ups below read from the circuit it holds.
    if (!FindCompiledCircuit(circuit)) {
        lookup.emplace(circuit, true);
        if (lookup->Begin()) return false;
    }
    const bool model = (typeFlags & kStepModel) != 0;
    if (!model && !IsMainStepValue(parameter)) {
        const SchematicObject* part = FindPart(circuit, st_Upper(name).c_str(), -1);
        // An instance field is tried before the model's parameters, in the same order as Bind, so
        // the value shown belongs to the place that would be stepped.
        if (analysis::InstanceField field; analysis::FindPartInstanceField(circuit, part, parameter, field)) {
            value = field.Present();
            return true;
        }
        // A parameter of the model the part's device reads.
        CompiledCircuit* compiled = FindCompiledCircuit(circuit);
        const PartLink* link = part && compiled ? compiled->FindLink(part) : nullptr;
        const ModelRecord* own = link ? link->model : nullptr;
        const int index = own && own->Values ? FindModelParamIndex(own->ModelType, st_Upper(parameter).c_str()) : -1;
        if (index < 0) return false;
        value = st_StatementValue(*own, index);
        return true;
    }
    SensitivityInput input;
    input.name = name;
    input.parameter = model ? st_Upper(parameter) : "Value";
    if (ResolveSensitivityInput(circuit, input)) return false;
    // A part's value can be read directly through its target; a model parameter has none and is
    // searched for in the pool below.
    if (input.target) {
        value = *input.target;
        return true;
    }
    CircuitModels* models = GetCircuitModels(circuit);
    if (!models || input.modelType < 0 || input.paramIndex < 0) return false;
    for (PoolItem* item = models->ModelPools[input.modelType].first; item; item = item->next) {
        auto* record = static_cast<ModelRecord*>(item);
        // The match is on the qualified name found by the look-up, without case; records that hold
        // no values are skipped.
        if (record->Values && record->QualifiedName && strcasecmp(record->QualifiedName, input.modelName.c_str()) == 0) {
            value = st_StatementValue(*record, input.paramIndex);
            return true;
        }
    }
    return false;
}

// Fills only the empty texts, around the present value c. For c = 10 a linear panel gets "5", "20"
// and the step 0.2 * (20 - 5) = "3", a logarithmic one the factor "2", which gives 5, 10, 20. A
// list panel gets "5,10,20" in From, and its other two texts are left alone.
void SuggestStepTexts(int32_t flags, double c, std::string& from, std::string& to, std::string& step) {
    if (!from.empty() && !to.empty() && !step.empty()) return;
    if (flags & kStepList) {
        if (from.empty()) from = st_Number(0.5 * c) + "," + st_Number(c) + "," + st_Number(2 * c);
        return;
    }
    int error = 0;
    double low = 0.5 * c, high = 2 * c;
    if (from.empty())
        from = st_Number(low);
    else
        low = EvaluateNumericText(from.c_str(), &error, 0);
    if (to.empty())
        to = st_Number(high);
    else
        high = EvaluateNumericText(to.c_str(), &error, 0);
    // The step follows the limits the user has already typed: with From "0" and c = 10 it is 0.2 *
    // (20 - 0) = "4".
    if (step.empty()) step = (flags & kStepLog) ? "2" : st_Number(0.2 * (high - low));
}

void ReportStepFailure(const StepFailure& failure) {
    MessageRequest request(failure.code);
    request.Args(failure.argument.c_str());
    // The context is added only when there is a detail to show. The pointers given to the request
    // belong to failure, which outlives the Report call.
    if (!failure.detail.empty()) request.Context(failure.detail.c_str());
    Reporter().Report(request);
}
