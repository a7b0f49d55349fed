/*
 * Works out how the outputs react when one field of a part's line, or one parameter of its model
 * record, is raised slightly. ComputeSensitivityOfInputs splits the inputs in two: those that name
 * a part go through ps_Row here, the rest go to ComputeSensitivity in one call. That engine run,
 * or a plain operating point when there are no engine inputs, must come first because it leaves
 * the nominal outputs in the shared result that ps_Row compares against. The rows are then merged
 * back into input order.
 */
#include "analysis/partsensitivity.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <optional>

#include "analysis/instancefields.h"
#include "compiler/compiled.h"
#include "compiler/scanner.h"
#include "core/result.h"
#include "engine/dcsweep.h"
#include "engine/transfer.h"
#include "models/modelstmt.h"
#include "models/modeltypes.h"

namespace analysis {

namespace {

// The cast to unsigned char matters: std::toupper is undefined for negative values, which a plain
// char above 127 can give.
std::string ps_Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Null means "not ours": an empty name, a name with no such part, or the parameter Value in any
// letter case. So R1.Value stays with the engine, while M1.W is handled here if M1 exists.
SchematicObject* ps_Part(CCTDoc* document, const SensitivityInput& input) {
    if (input.name.empty() || strcasecmp(input.parameter.c_str(), "Value") == 0) return nullptr;
    return FindPart(document, ps_Upper(input.name).c_str(), -1);
}

// What one part input changes: a field of the line, or a parameter of the
// model record the part's device reads.
struct ps_Target {
    // ps_Bind fills either the field or the model with its index, and ps_Row tests the field to
    // tell which one it got.
    std::optional<InstanceField> field;
    ModelRecord* model = nullptr;
    int index = -1;
};

int ps_Bind(CCTDoc* document, const SensitivityInput& input, ps_Target& target) {
    SchematicObject* part = ps_Part(document, input);
    if (!part) return kMsgSourceNotFound;
    // The part's own line is tried first, so a name that is both a field and a model parameter
    // means the field. A field needs no compiled circuit; the model route does, because the link
    // from part to model record is found there.
    if (InstanceField field; FindPartInstanceField(document, part, input.parameter, field)) {
        target.field = field;
        return 0;
    }
    CompiledCircuit* compiled = FindCompiledCircuit(document);
    const PartLink* link = compiled ? compiled->FindLink(part) : nullptr;
    target.model = link ? link->model : nullptr;
    if (!target.model || !target.model->Values) return kMsgSourceNotFound;
    target.index = FindModelParamIndex(target.model->ModelType, ps_Upper(input.parameter).c_str());
    return target.index < 0 ? kMsgUnknownModelParam : 0;
}

// The row of one part input; the outputs' nominal values are in `result`.
int ps_Row(SimulatorState& state, CCTDoc* document, const std::vector<std::string>& outputs,
           const SensitivityInput& input, SensitivityHost& host, SensitivityResult& result, SensitivityRow& row) {
    ps_Target target;
    if (int code = ps_Bind(document, input, target)) return code;
    row.label = input.name + "." + input.parameter;
    // Every run sets up from the statements' values.
    if (int code = host.RestoreModelValues(state)) return code;
    std::optional<SavedInstanceField> saved;
    if (target.field) {
        // The old field content is saved before the write below, so that the restore has something
        // to put back.
        saved.emplace(*target.field);
        row.p0 = target.field->Present();
    } else {
        row.p0 = target.model->Values[target.index];
    }
    row.p1 = row.p0 * kSensitivityStep;
    double perturbed[kSensitivityOutputs] = {};
    int code = kOk;
    // A zero value would stay zero after multiplying, so no run is made and the perturbed outputs
    // stay 0. Otherwise 10 becomes 10.01 with the 0.1 % step, the circuit is set up again and
    // solved.
    if (row.p0 != 0.0) {
        if (target.field)
            code = target.field->Write(row.p1);
        else
            code = SetModelValue(target.model, target.index, row.p1);
        if (!code) code = host.SetupAtTemperature(state);
        if (!code) code = SolveQuietOperatingPoint(state, host);
        for (size_t j = 0; j < kSensitivityOutputs && !code; ++j) {
            if (IsEmptySensitivityOutput(outputs, j) || result.nominalError[j]) continue;
            // The error is kept in the shared result, so later part rows skip this output too.
            if (int error = EvaluateOutputOnce(outputs[j].c_str(), perturbed[j])) result.nominalError[j] = error;
        }
    }
    // The input goes back whatever happened.
    if (saved) saved->Restore();
    int restore = host.RestoreModelValues(state);
    if (!restore) restore = host.SetupAtTemperature(state);
    if (!code) code = restore;
    if (code) return code;

    FillSensitivityRow(outputs, result, perturbed, row);
    return kOk;
}

}  // namespace

// Only the part's name is checked, not whether the parameter exists. An unknown parameter is still
// a part input and gives its error code when its row is computed.
bool IsPartSensitivityInput(CCTDoc* document, const SensitivityInput& input) {
    return ps_Part(document, input) != nullptr;
}

int ComputeSensitivityOfInputs(SimulatorState& state, CCTDoc* document, const std::vector<std::string>& outputs,
                               std::vector<SensitivityInput>& inputs, SensitivityHost& host,
                               SensitivityResult& result) {
    std::vector<bool> ofPart;
    std::vector<SensitivityInput> engineInputs;
    for (const SensitivityInput& input : inputs) {
        ofPart.push_back(IsPartSensitivityInput(document, input));
        if (!ofPart.back()) engineInputs.push_back(input);
    }
    // Equal sizes mean that no input names a part, which includes an empty list, so the engine can
    // do the whole job.
    if (engineInputs.size() == inputs.size()) return ComputeSensitivity(state, document, outputs, inputs, host, result);

    // The engine's inputs first: its run gives the nominal outputs too.
    result = SensitivityResult();
    bool anyOutput = false;
    for (size_t j = 0; j < kSensitivityOutputs; ++j) anyOutput = anyOutput || !IsEmptySensitivityOutput(outputs, j);
    if (!anyOutput) return kMsgNeedOutput;
    if (!engineInputs.empty()) {
        if (int code = ComputeSensitivity(state, document, outputs, engineInputs, host, result)) return code;
    } else {
        // With part inputs only, there is no engine run to supply the nominal values, so they are
        // solved for here.
        if (int code = SolveQuietOperatingPoint(state, host)) return code;
        for (size_t j = 0; j < kSensitivityOutputs; ++j)
            if (!IsEmptySensitivityOutput(outputs, j))
                result.nominalError[j] = EvaluateOutputOnce(outputs[j].c_str(), result.nominal[j]);
    }
    // Taken before the part rows run, so an output that fails only in a perturbed run does not end
    // the loop below.
    bool nominalFailed = false;
    for (size_t j = 0; j < kSensitivityOutputs; ++j) nominalFailed = nominalFailed || result.nominalError[j] != 0;

    // The rows in the order of the inputs; an output that failed at the
    // nominal point ends the calculation after its first row.
    std::vector<SensitivityRow> engineRows = std::move(result.rows);
    result.rows.clear();
    // Walks engineRows separately from the inputs. For inputs engine, part, engine, the flags are
    // false, true, false and engineRows holds two rows: the first goes to position 0, the computed
    // part row to 1, the second engine row to 2.
    size_t next = 0;
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (!ofPart[i]) {
            // The engine may have returned fewer rows than it had inputs; the merge then ends with
            // the rows gathered so far.
            if (next >= engineRows.size()) break;
            result.rows.push_back(std::move(engineRows[next++]));
        } else {
            SensitivityRow row;
            const int code = ps_Row(state, document, outputs, inputs[i], host, result, row);
            // The key is tested besides the code, so a stop is noticed even if the row itself came
            // back without an error. The unfinished row is dropped, and the rows before it stay in
            // the result.
            if (code == kResultStopped || state.LastRunKey == 27) {
                result.stopped = true;
                return kResultStopped;
            }
            if (code) return code;
            result.rows.push_back(std::move(row));
        }
        if (nominalFailed) break;
    }
    return kOk;
}

}  // namespace analysis
