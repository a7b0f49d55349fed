/*
 * Keeps an optional minimum and maximum for each parameter of the analog model types, loads and
 * saves them as text files, and tests model values against them. All functions share one table
 * whose blocks are indexed by model type and then by parameter position. InitModelLimits must size
 * the blocks first, since the file reader stores only into slots that already exist. Breaches go
 * through a callback: CheckModelLimits turns them into notes on the circuit's models, and
 * WriteLimitReportLine words one as a line of text.
 */
#include "models/paramlimits.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "core/chars.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/result.h"
#include "core/sectionfile.h"
#include "models/binlib.h"
#include "models/modelstmt.h"

namespace models {

namespace {

ModelLimitTable ml_table;

constexpr int32_t kLimitsFileVersion = 0x20000;  // written as 2.00
constexpr const char kLimitsPurpose[] = "This file specifies the min/max limits for the model parameter sanity check.";

void ml_ClearAll() {
    for (auto& block : ml_table.Blocks)
        for (ParamLimit& limit : block) limit = ParamLimit{};
}

// One side of a "min,max" value: "NONE" (upper-cased already) or a number.
void ml_SetSide(const char* text, bool numeric, uint8_t* none, double* limit) {
    // Works on a private copy because TrimWhitespace edits the text in place. An empty side, such
    // as the missing maximum of a value without a comma, ends up as no limit.
    std::string side = text ? text : "";
    char* s = side.data();
    TrimWhitespace(s);
    double value = 0;
    if (!numeric || !*s || std::strcmp(s, "NONE") == 0 || EvaluateModelValueText(s, &value, nullptr) != 0 ||
        !std::isfinite(value)) {
        // An unreadable side is read as no limit: a bad number must never
        // stand for a limit of 0.
        ClearPendingMessage();
        *none = 1;
        *limit = 0;
        return;
    }
    *none = 0;
    *limit = value;
}

// Compares against the same names the writer uses, so both directions stay in step. Returns -1 for
// an unknown section, which makes the reader skip its keys.
int ml_FindSectionType(const char* header) {
    // header is "[name]" as read, trimmed.
    for (int type = 0; type < kModelTypeCount; ++type) {
        if (!HasModelLimits(type)) continue;
        char name[80];
        ModelLimitSectionName(name, type, sizeof name);
        std::string bracketed = "[";
        bracketed += name;
        bracketed += "]";
        if (CompareNoCase(bracketed.c_str(), header) == 0) return type;
    }
    return -1;
}

}  // namespace

ModelLimitTable& ModelLimits() { return ml_table; }

// Digital rows (DigitalClass 1 and 2) and types without a row, such as -1 or PWL, have no limits.
bool HasModelLimits(int type) {
    const ModelTypeInfo* info = GetModelTypeInfo(type);
    return info && info->DigitalClass == 0;
}

// Returns null for a negative index too, so the -1 of a failed FindModelParamIndex can be passed
// straight in. The pointer is into the live table and is invalid once InitModelLimits or
// FreeModelLimits runs.
ParamLimit* FindParamLimit(int type, int index) {
    if (!IsModelTypeRow(type) || index < 0) return nullptr;
    std::vector<ParamLimit>& block = ml_table.Blocks[type];
    return static_cast<size_t>(index) < block.size() ? &block[static_cast<size_t>(index)] : nullptr;
}

// These names are the section headers in limits files. Changing one makes the reader skip that
// section in files already saved under the old name.
char* ModelLimitSectionName(char* buffer, int type, size_t size) {
    const char* special = nullptr;
    switch (type) {
    case kModelNjf: special = "NJF"; break;
    case kModelTline: special = "TRN"; break;
    case kModelPjf: special = "PJF"; break;
    case kModelBsim1N: special = "NMOS LEVEL 4"; break;
    case kModelBsim1P: special = "PMOS LEVEL 4"; break;
    case kModelBsim2N: special = "NMOS LEVEL 5"; break;
    case kModelBsim2P: special = "PMOS LEVEL 5"; break;
    case kModelBsim3N: special = "NMOS LEVEL 8"; break;
    case kModelBsim3P: special = "PMOS LEVEL 8"; break;
    default: break;
    }
    if (special) return CopyTextBounded(buffer, special, size);
    return ModelTypeDisplayName(buffer, type, size);
}

// Gives each analog type one slot per parameter, then reads the default file. A missing default
// file still returns 0; only running out of memory fails, and then the whole table is emptied
// rather than left half sized.
int InitModelLimits() {
    try {
        for (int type = 0; type < kModelTypeCount; ++type) {
            ml_table.Blocks[type].clear();
            if (HasModelLimits(type))
                ml_table.Blocks[type].assign(static_cast<size_t>(ModelParamCount(type)), ParamLimit{});
        }
    } catch (const std::bad_alloc&) {
        FreeModelLimits();
        SetPendingMessage(kResultNoMemory);
        return ReportPendingMessage();
    }
    ReadLimitsFile(kDefaultLimitsFile);
    return 0;
}

void FreeModelLimits() {
    // Swapping with an empty vector releases the storage, which clear() would keep.
    for (auto& block : ml_table.Blocks) std::vector<ParamLimit>().swap(block);
}

void ReadLimitsFile(int which) {
    char path[kPathSize];
    if (which == kDefaultLimitsFile)
        MakeProgramPath(path, kDefaultLimitsName);
    else
        MakeHomePath(path, kUserLimitsName);
    ReadLimitsFileAt(path, which == kDefaultLimitsFile);
}

void ReadLimitsFileAt(const char* path, bool isDefaultFile) {
    SectionFile file;
    const bool opened = file.OpenText(path) == 0;
    ClearPendingMessage();  // a missing limits file is not reported
    // A user file that opens replaces all limits instead of merging with them, so parameters it
    // doesn't list lose their default limits. A user file that can't be opened leaves the current
    // limits alone.
    if (opened || isDefaultFile) ml_ClearAll();
    if (!opened) return;

    int type = -1;
    bool inMain = false;
    while (file.ReadLongLine() == 0 && file.lineBuffer && file.lineBuffer[0]) {
        char* line = file.lineBuffer;
        if (line[0] == ';') continue;
        char* key = nullptr;
        char* value = nullptr;
        file.SplitLineBuffer(key, value);
        if (!key || !*key) continue;
        if (CompareNoCase(key, "[MAIN]") == 0) {
            inMain = true;
            type = -1;
            continue;
        }
        if (key[0] == '[') {
            inMain = false;
            type = ml_FindSectionType(key);
            continue;
        }
        if (inMain || type < 0) continue;
        const int index = FindModelParamIndex(type, key);
        ParamLimit* limit = FindParamLimit(type, index);
        if (!limit) continue;
        // Upper-cased so that the "None" the writer produces matches "NONE". For example,
        // "1e-15,None" splits at index 5 into "1E-15" and "NONE", giving Min 1e-15 with MinNone 0,
        // and MaxNone 1.
        std::string upper = value ? value : "";
        for (char& c : upper) c = UpperChar(c);
        std::string maxSide;
        const size_t comma = upper.find(',');
        if (comma != std::string::npos) {
            maxSide = upper.substr(comma + 1);
            upper.resize(comma);
        }
        // The lookup can't be null here: FindParamLimit found a slot, and the blocks are sized
        // from the type's parameter count.
        const bool numeric = GetModelParamInfo(type, index)->Kind == kParamNumber;
        ml_SetSide(upper.c_str(), numeric, &limit->MinNone, &limit->Min);
        ml_SetSide(maxSide.c_str(), numeric, &limit->MaxNone, &limit->Max);
    }
    file.Close();
    ClearPendingMessage();
}

int WriteLimitsFile() {
    char path[kPathSize];
    MakeHomePath(path, kUserLimitsName);
    return WriteLimitsFileAt(path);
}

// Returns the creation error, or else the result of Close.
int WriteLimitsFileAt(const char* path) {
    SectionFile file;
    if (int rc = file.CreateReplacing(path)) return rc;
    file.WriteSectionHeader("Main");
    file.WriteMainHeader("SAN", kLimitsFileVersion);
    file.WriteKey("Purpose", kLimitsPurpose);
    for (int type = 0; type < kModelTypeCount; ++type) {
        if (!HasModelLimits(type)) continue;
        char section[80];
        ModelLimitSectionName(section, type, sizeof section);
        file.WriteSectionHeader(section);
        const int count = ModelParamCount(type);
        for (int index = 0; index < count; ++index) {
            const ModelParamInfo* param = GetModelParamInfo(type, index);
            if (!param || param->Kind != kParamNumber) continue;
            const ParamLimit* limit = FindParamLimit(type, index);
            // Unlimited parameters are written as ';' lines, which the reader skips. They show the
            // user which names can be given limits.
            if (!limit || (limit->MinNone && limit->MaxNone)) {
                file.Printf(";%s=None,None\n", param->Name);
                continue;
            }
            char low[64];
            char high[64];
            FormatLimitValue(low, sizeof low, type, index, false);
            FormatLimitValue(high, sizeof high, type, index, true);
            file.Printf("%s=%s,%s\n", param->Name, low, high);
        }
    }
    return file.Close();
}

char* FormatLimitValue(char* buffer, size_t size, int type, int index, bool upper) {
    const ParamLimit* limit = FindParamLimit(type, index);
    if (!limit || (upper ? limit->MaxNone : limit->MinNone)) return CopyTextBounded(buffer, "None", size);
    return FormatParamValue(buffer, size, upper ? &limit->Max : &limit->Min);
}

// An NMOS statement whose LevelType is 36 is held to the BSIM3 limits, not those of levels 1 to 3.
// A LevelType without a table row, such as -1, falls back to the statement's own type.
int LimitTypeOfStatement(const ModelStatement& statement) {
    if ((statement.Type == kModelNmos || statement.Type == kModelPmos) && IsModelTypeRow(statement.LevelType))
        return statement.LevelType;
    return statement.Type;
}

// `values` must hold at least the type's full parameter count. Limits are inclusive: a value equal
// to Min or Max passes. If Min exceeds Max, one value can breach both, as 3 does with Min 5 and
// Max 1, and the callback then runs twice.
void ForEachLimitBreach(int type, const double* values, const std::function<void(int index, int kind)>& breach) {
    if (!values || !HasModelLimits(type)) return;
    const int count = ModelParamCount(type);
    for (int index = 0; index < count; ++index) {
        const ModelParamInfo* param = GetModelParamInfo(type, index);
        const ParamLimit* limit = FindParamLimit(type, index);
        if (!param || !limit || param->Kind != kParamNumber) continue;
        const double value = values[index];
        // The unset marker is a real double of about 1.2e18 and would otherwise breach nearly any
        // maximum.
        if (IsUnsetValue(value)) continue;
        if (!limit->MinNone && limit->Min > value) breach(index, kBelowLimit);
        if (!limit->MaxNone && limit->Max < value) breach(index, kAboveLimit);
    }
}

// Reads record->Values without a check, so the caller must make sure it isn't null, as
// CheckModelLimits does.
void AddLimitNote(CircuitModels* models, const ModelRecord* record, int index, int kind) {
    if (!models || !record) return;
    const ModelParamInfo* param = GetModelParamInfo(record->ModelType, index);
    if (!param) return;
    CompileNote* note = AddDiagnosticEntry(models);
    if (!note) return;
    note->Text = DuplicateString(param->Name);
    if (!note->Text) {
        // Takes the entry just added back off the list, so no note is left without its text.
        --models->Notes.Count;
        return;
    }
    note->Row = record->StatementRow;
    note->Kind = kind;
    note->ParamIndex = index;
    note->Value = record->Values[index];
}

void CheckModelLimits(CircuitModels* models, const ModelRecord* record) {
    if (!models || !record || !record->Values) return;
    ForEachLimitBreach(record->ModelType, record->Values,
                       [&](int index, int kind) { AddLimitNote(models, record, index, kind); });
}

// `kind` must be kBelowLimit or kAboveLimit, as it picks both the wording and the side shown. The
// limit is looked up now, so the line shows the table's current value, not the one in force when
// the breach was found.
void WriteLimitReportLine(TextFile& report, const char* modelName, const double* value, int index, int type, int kind) {
    char name[64];
    ModelParamName(name, sizeof name, type, index);
    char valueText[50];
    FormatParamValue(valueText, sizeof valueText, value);
    char limitText[50];
    FormatLimitValue(limitText, sizeof limitText, type, index, kind == kAboveLimit);
    const bool small = kind == kBelowLimit;
    report.Printf("\tParameter %s=%s is too %s(%s=%s) in model %s.\n", name, valueText, small ? "small" : "big",
                  small ? "min" : "max", limitText, modelName ? modelName : "");
}

}  // namespace models
