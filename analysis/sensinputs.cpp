#include "analysis/sensinputs.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "analysis/instancefields.h"
#include "analysis/singlerun.h"
#include "compiler/compiled.h"
#include "compiler/session.h"
#include "engine/sensitivity.h"
#include "models/modelstmt.h"
#include "models/modeltypes.h"

bool IsSteppableModelParam(int type, int index, const double* values) {
    const ModelParamInfo* param = GetModelParamInfo(type, index);
    if (!param || !param->Name || param->Kind != kParamNumber) return false;
    if (std::strcmp(param->Name, "LEVEL") == 0 || std::strcmp(param->Name, "VERSION") == 0) return false;
    if (type == kModelTline && values) {
        // ZO, TD, F, NL describe a lossless line; R, L, G, C, LEN a lossy one.
        constexpr int kLossyFirst = 4;
        return IsUnsetValue(values[0]) ? index >= kLossyFirst : index < kLossyFirst;
    }
    return true;
}

std::vector<SensitivityName> ListSensitivityInputs(CCTDoc* document, int paramType) {
    std::vector<SensitivityName> names;
    // An open analysis holds the circuit compiled already; otherwise it is
    // compiled for the look-up.
    std::optional<SingleRunRecord> run;
    if (!FindCompiledCircuit(document)) {
        run.emplace(document, true);
        if (run->Begin()) return names;
    }
    if (paramType == kSensComponent) {
        if (CompiledCircuit* compiled = FindCompiledCircuit(document)) {
            for (const auto& [part, link] : compiled->partLinks) {
                SensitivityInput probe;
                probe.name = link.qualifiedName;
                if (probe.name.empty()) continue;
                // Its value, the fields of its own line, then the parameters
                // of the model record it reads (its private copy when it has
                // one) but for the statement's temperature references.
                SensitivityName entry{probe.name, {}, {}};
                if (ResolveSensitivityInput(document, probe) == 0) {
                    entry.parameters.push_back("Value");
                    entry.byDefault.push_back(true);
                }
                for (const analysis::InstanceField& field : analysis::PartInstanceFields(document, part)) {
                    entry.parameters.push_back(field.name);
                    entry.byDefault.push_back(false);
                }
                const ModelRecord* model = link.model;
                const ModelTypeInfo* info = model && model->Values ? GetModelTypeInfo(model->ModelType) : nullptr;
                for (int i = 0; info && i < info->ParamCount; ++i) {
                    if (info->TempParamIndex > 0 && i >= info->TempParamIndex && i < info->TempParamIndex + 4) continue;
                    if (IsSteppableModelParam(model->ModelType, i, model->Values)) {
                        entry.parameters.push_back(info->Params[i].Name);
                        entry.byDefault.push_back(IsDefaultSensitivityParam(model->ModelType, i));
                    }
                }
                if (!entry.parameters.empty()) names.push_back(std::move(entry));
            }
        }
    } else if (paramType == kSensModel) {
        if (CircuitModels* models = GetCircuitModels(document)) {
            for (int type = 0; type < kModelTypeCount; ++type) {
                const ModelTypeInfo* info = GetModelTypeInfo(type);
                if (!info || !info->Keyword) continue;
                for (PoolItem* item = models->ModelPools[type].first; item; item = item->next) {
                    auto* model = static_cast<ModelRecord*>(item);
                    if (model->StatementRow < 0 || !model->QualifiedName) continue;
                    // The pool is the model's level: its parameters are that level's.
                    SensitivityName entry{std::string(info->Keyword) + " " + model->QualifiedName, {}, {}};
                    for (int i = 0; i < ModelParamCount(type); ++i)
                        if (IsSteppableModelParam(type, i, model->Values)) {
                            entry.parameters.push_back(GetModelParamInfo(type, i)->Name);
                            entry.byDefault.push_back(IsDefaultSensitivityParam(type, i));
                        }
                    names.push_back(std::move(entry));
                }
            }
        }
    }
    // Symbolic parameters are substituted by the compile, which a perturbed
    // operating point does not repeat: they are not offered.
    const auto before = [](const SensitivityName& a, const SensitivityName& b) { return a.name < b.name; };
    const auto same = [](const SensitivityName& a, const SensitivityName& b) { return a.name == b.name; };
    std::stable_sort(names.begin(), names.end(), before);
    names.erase(std::unique(names.begin(), names.end(), same), names.end());
    return names;
}
