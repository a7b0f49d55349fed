/*
 * Measures how far each output moves when one input at a time is raised slightly, and lays the
 * results out as a text table. ComputeSensitivity solves and evaluates the nominal point, then
 * takes each input through binding, raising, solving and restoring before FillSensitivityRow turns
 * the two sets of outputs into quotients. A component value is changed in place through a pointer
 * into the compiled circuit, while a model parameter is written to the model records and needs a
 * new setup before it acts. All runs share one state and one circuit, so an input must be back at
 * its nominal value before the next is raised.
 */
#include "engine/sensitivity.h"

#include <strings.h>
#include <algorithm>
#include <cstdio>

#include "compiler/compiled.h"
#include "compiler/scanner.h"
#include "compiler/session.h"
#include "core/messages.h"
#include "core/result.h"
#include "engine/dcsweep.h"
#include "engine/transfer.h"
#include "models/modelstmt.h"
#include "models/modeltypes.h"

namespace {

const MessageRow kSensitivityMessageRows[] = {
    {kMsgNeedInput, "%ENeed to select an input variable."},
    {kMsgNeedOutput, "%ENeed to enter an output expression."},
};

// Returns a pointer into the record itself, so a write through it changes the circuit that the
// next solve uses. Dead items stay linked in the pool and are passed over; null means that the
// part has no live record in this list.
template <typename Record>
double* se_ValueOf(CompiledCircuit* circuit, int list, const SchematicObject* part) {
    for (PoolItem* item = circuit->devices.lists[list].pool.first; item; item = item->next) {
        if (item->type == kPoolItemDead) continue;
        auto* record = static_cast<Record*>(item);
        if (record->part == part) return &record->working;
    }
    return nullptr;
}

template <typename Op>
void se_ForEachModel(CCTDoc* document, const SensitivityInput& input, Op op) {
    ForEachNamedModel(document ? GetCircuitModels(document) : nullptr, input.modelType, input.modelName.c_str(), op);
}

// The buffer is ample for "%g", whose longest finite results, such as -1.23457e-100, take 13
// characters.
std::string se_Format(const char* format, double value) {
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A text right-aligned in a field (as "%*s") or left-aligned (as "%-*s").
std::string se_Right(const std::string& text, int width) {
    // The sign of width is tested before the cast, because a negative int would become a huge
    // size_t. Text wider than the field is kept whole, which pushes later columns right.
    const size_t pad = width > 0 && static_cast<size_t>(width) > text.size() ? width - text.size() : 0;
    return std::string(pad, ' ') + text;
}
std::string se_Left(const std::string& text, int width) {
    const size_t pad = width > 0 && static_cast<size_t>(width) > text.size() ? width - text.size() : 0;
    return text + std::string(pad, ' ');
}

}  // namespace

void RegisterSensitivityMessages() {
    RegisterMessages(kSensitivityMessageRows,
                     static_cast<int>(sizeof kSensitivityMessageRows / sizeof kSensitivityMessageRows[0]));
}

// Clears the old binding first, so that success leaves either target set or paramIndex at 0 or
// above, not both. ComputeSensitivity and WriteSensitivityInput tell the two kinds of input apart
// by this.
int ResolveSensitivityInput(CCTDoc* document, SensitivityInput& input) {
    input.target = nullptr;
    input.modelType = input.paramIndex = -1;
    CompiledCircuit* circuit = document ? FindCompiledCircuit(document) : nullptr;
    if (!circuit) return kMsgSourceNotFound;
    if (strcasecmp(input.parameter.c_str(), "Value") == 0) {
        const SchematicObject* part = FindPart(document, input.name.c_str(), -1);
        if (!part) return kMsgSourceNotFound;
        double* value = se_ValueOf<ResistorRecord>(circuit, kListResistors, part);
        if (!value) value = se_ValueOf<CapacitorRecord>(circuit, kListCapacitors, part);
        if (!value) value = se_ValueOf<InductorRecord>(circuit, kListInductors, part);
        if (!value) {
            // Sources are tried only after the three passive lists have given no record for the
            // part.
            TransferSource source;
            if (FindTransferSource(document, input.name.c_str(), source)) value = source.level;
        }
        if (!value) return kMsgSourceNotFound;
        input.target = value;
        return kOk;
    }
    // A model: its type keyword, a blank and its name.
    const size_t blank = input.name.find(' ');
    if (blank == std::string::npos) return kMsgSourceNotFound;
    std::string keyword = input.name.substr(0, blank);
    for (char& c : keyword) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Several blanks may separate keyword and name: in "nmos  M1" the first blank is at 4 and the
    // name starts at 6, giving "M1".
    input.modelName = input.name.substr(input.name.find_first_not_of(' ', blank));
    // The keyword names every level of its device; the model's own records,
    // and its parameter table, are those of its level.
    input.modelType =
        FindNamedModelType(GetCircuitModels(document), FindModelTypeByName(keyword.c_str()), input.modelName.c_str());
    if (input.modelType < 0) return kMsgSourceNotFound;
    input.paramIndex = FindModelParamIndex(input.modelType, input.parameter.c_str());
    if (input.paramIndex < 0) return kMsgUnknownModelParam;
    return kOk;
}

int WriteSensitivityInput(CCTDoc* document, const SensitivityInput& input, double value) {
    if (input.target) {
        *input.target = value;
        return 0;
    }
    // An unbound input writes nothing and still reports success.
    if (input.paramIndex < 0) return 0;
    std::vector<ModelRecord*> records;
    se_ForEachModel(document, input, [&](ModelRecord* m) { records.push_back(m); });
    return SetModelValueOfAll(records, input.paramIndex, value);
}

int ComputeSensitivity(SimulatorState& state, CCTDoc* document, const std::vector<std::string>& outputs,
                       std::vector<SensitivityInput>& inputs, SensitivityHost& host, SensitivityResult& result) {
    result = SensitivityResult();
    if (inputs.empty()) return kMsgNeedInput;
    bool anyOutput = false;
    for (size_t j = 0; j < kSensitivityOutputs; ++j) anyOutput = anyOutput || !IsEmptySensitivityOutput(outputs, j);
    if (!anyOutput) return kMsgNeedOutput;

    if (int code = SolveQuietOperatingPoint(state, host)) return code;
    bool nominalFailed = false;
    for (size_t j = 0; j < kSensitivityOutputs; ++j) {
        if (IsEmptySensitivityOutput(outputs, j)) continue;
        // An evaluation error is stored for its output rather than returned, so the first input
        // still yields a row with numbers for the other outputs.
        result.nominalError[j] = EvaluateOutputOnce(outputs[j].c_str(), result.nominal[j]);
        nominalFailed = nominalFailed || result.nominalError[j] != 0;
    }

    for (SensitivityInput& input : inputs) {
        if (int code = ResolveSensitivityInput(document, input)) return code;
        const bool model = input.paramIndex >= 0;
        SensitivityRow row;
        row.label = input.name + "." + input.parameter;
        int code = kOk;
        double perturbed[kSensitivityOutputs] = {};
        if (model) {
            // The statement values are perturbed and set up, as any run
            // prepares its models; the user value is what is raised.
            if ((code = host.RestoreModelValues(state))) return code;
            // If several records carry the name, the last one visited supplies p0, and the raised
            // value is then written to them all.
            se_ForEachModel(document, input, [&](ModelRecord* m) { row.p0 = m->Values[input.paramIndex]; });
        } else {
            row.p0 = *input.target;
        }
        // The step is relative, so it leads away from zero: 1000 becomes 1001 and -5 becomes
        // -5.005. A zero value would not move at all, which is why its run is skipped below.
        row.p1 = row.p0 * kSensitivityStep;
        if (row.p0 != 0.0) {
            if (model) {
                code = WriteSensitivityInput(document, input, row.p1);
                if (!code) code = host.SetupAtTemperature(state);
            } else {
                *input.target = row.p1;
            }
            if (!code) code = SolveQuietOperatingPoint(state, host);
            for (size_t j = 0; j < kSensitivityOutputs && !code; ++j) {
                if (IsEmptySensitivityOutput(outputs, j) || result.nominalError[j]) continue;
                // The error goes into the shared result, so this output reads "error" in this row
                // and in the rows of later inputs.
                if (int error = EvaluateOutputOnce(outputs[j].c_str(), perturbed[j])) result.nominalError[j] = error;
            }
        }
        // The input goes back whatever happened.
        if (model) {
            // This runs after a failed solve too. The first error wins: one met while restoring is
            // reported only if the run itself succeeded.
            int restore = host.RestoreModelValues(state);
            if (!restore) restore = host.SetupAtTemperature(state);
            if (!code) code = restore;
        } else {
            *input.target = row.p0;
        }
        // Tested after the restore, so that a stop also leaves the input at its nominal value; the
        // interrupted input adds no row.
        if (code == kResultStopped || state.LastRunKey == 27) {
            result.stopped = true;
            return kResultStopped;
        }
        if (code) return code;

        FillSensitivityRow(outputs, result, perturbed, row);
        result.rows.push_back(std::move(row));
        // An output that failed at the nominal point fails for every input.
        if (nominalFailed) break;
    }
    return kOk;
}

// With p0 = 1000, p1 = 1001 and an output going from 5 to 4.995, delta is -1, the sensitivity is
// 0.005 / -1 = -0.005 and the relative one 1000 / 5 * -0.005 = -1, or -1 % per %. The zero test on
// p0 must come before the one on delta, since a zero p0 makes delta zero as well and would show
// "inf" instead of "N/A".
void FillSensitivityRow(const std::vector<std::string>& outputs, const SensitivityResult& result,
                        const double* perturbed, SensitivityRow& row) {
    const double delta = row.p0 - row.p1;
    for (size_t j = 0; j < kSensitivityOutputs; ++j) {
        if (IsEmptySensitivityOutput(outputs, j)) continue;
        const double o0 = result.nominal[j];
        if (row.p0 == 0.0) {
            row.absoluteText[j] = row.relativeText[j] = "N/A";
        } else if (result.nominalError[j]) {
            // Delta can be zero for a nonzero p0 only when p0 is so tiny that the raised value
            // rounds back to it.
            row.absoluteText[j] = row.relativeText[j] = "error";
        } else if (delta == 0.0) {
            row.absoluteText[j] = row.relativeText[j] = "inf";
        } else {
            // + 0.0: an output that does not move shows 0, not -0.
            row.sensitivity[j] = (o0 - perturbed[j]) / delta + 0.0;
            row.absoluteText[j] = se_Format("%g", row.sensitivity[j]);
            if (o0 == 0.0) {
                row.relativeText[j] = "inf";
            } else {
                row.relative[j] = row.p0 / o0 * row.sensitivity[j];
                row.relativeText[j] = se_Format("%g", row.relative[j]);
            }
        }
    }
}

// Slots past the end of the vector count as empty, so callers may pass fewer than ten outputs; the
// size test must come first to protect the index.
bool IsEmptySensitivityOutput(const std::vector<std::string>& outputs, size_t j) {
    return j >= outputs.size() || outputs[j].find_first_not_of(" \t") == std::string::npos;
}

// The header and the rows must keep the same widths: the label field, a blank and 17 characters
// for the value make width + 18, and each output adds two columns of a blank plus 17, which is 36.
std::string FormatSensitivityReport(const std::vector<std::string>& outputs, const SensitivityResult& result) {
    int width = 0;
    for (const SensitivityRow& row : result.rows) width = std::max(width, static_cast<int>(row.label.size()));
    // Each output's expression centred over its two columns (36 characters).
    std::string text(static_cast<size_t>(width + 18), ' ');
    for (size_t j = 0; j < kSensitivityOutputs; ++j) {
        if (IsEmptySensitivityOutput(outputs, j)) continue;
        // "V(OUT)" has 6 characters, so 15 blanks go before it and it is padded to the remaining
        // 21. An expression longer than 36 gets no blanks in front and shifts the headings after
        // it.
        const int before = std::max((36 - static_cast<int>(outputs[j].size())) / 2, 0);
        text += std::string(static_cast<size_t>(before), ' ') + se_Left(outputs[j], 36 - before);
    }
    text += "\n" + se_Left("Name", width + 1) + se_Right("Value", 17);
    for (size_t j = 0; j < kSensitivityOutputs; ++j)
        if (!IsEmptySensitivityOutput(outputs, j))
            text += " " + se_Right("Sensitivity", 17) + " " + se_Right("Sensitivity (%/%)", 17);
    text += "\n";
    for (const SensitivityRow& row : result.rows) {
        // Such rows stay in the result with their "N/A" texts, and their labels still count
        // towards the width of the name column.
        if (row.p0 == 0.0) continue;
        text += se_Left(row.label, width) + " " + se_Right(se_Format("%g", row.p0), 17);
        for (size_t j = 0; j < kSensitivityOutputs; ++j)
            if (!IsEmptySensitivityOutput(outputs, j))
                text += " " + se_Right(row.absoluteText[j], 17) + " " + se_Right(row.relativeText[j], 17);
        text += "\n";
    }
    return text;
}

std::string SensitivityReportPath(const std::string& circuitPath) {
    const size_t slash = circuitPath.find_last_of('/');
    const size_t dot = circuitPath.find_last_of('.');
    // A dot counts only after the last slash, so "/runs.v2/amp" becomes "/runs.v2/amp.sen" and the
    // directory name is left whole.
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = hasExtension ? circuitPath.substr(0, dot) : circuitPath;
    // Case is ignored, so "amp.sen" gives "amp.OUT" and the report does not take the circuit's own
    // path.
    const bool sen = hasExtension && strcasecmp(circuitPath.c_str() + dot, ".SEN") == 0;
    return stem + (sen ? ".OUT" : ".sen");
}
