// [Driver Schedule]: other models of the file that drive the pin together
// with the enclosing model, each with its rise and fall delays.
#include <cstring>

#include "ibis/checker.h"

namespace ibis {

// A second [Driver Schedule] in one model is reported and then replaces the first, whose entries
// are dropped. The name set is cleared as well, so duplicate names are looked for within one
// schedule only. When memory is refused, `schedule` stays null.
void Checker::DRVSH_Open(const char* text, std::unique_ptr<DRVSH>& schedule) {
    if (schedule) {
        ERR_LineError("Driver Schedule: Already Defined for this model");
        schedule.reset();
    }
    scheduleNames_.clear();
    if (!CMN_Malloc(sizeof(DRVSH))) {
        ERR_LineBug("Unable to Allocate Memory: %s %d", "ibis/DRVSH", __LINE__);
        return;
    }
    schedule = std::make_unique<DRVSH>();
    const char* close = std::strchr(text, ']');
    LINEITEMS items;
    // The keyword takes no argument. The count in the message includes the keyword itself, so one
    // stray word after the bracket is reported as 2 items where 1 is expected.
    if (CMN_SplitLineNoDelimiter(close ? close + 1 : "", 0, items) && items.uiItemCount > 0)
        ERR_LineError("Incorrect Number of Line Items (%d) For %s: Expecting %d", items.uiItemCount + 1,
                      "Driver Schedule", 1);
}

// Returns 0 when memory is refused or a value cannot be read, and 1 otherwise, even if rule
// violations were reported. `out` is filled before the values are read, so after a failed read it
// is non-null with partial contents.
int Checker::DLY_Read(const char* text, const char* modelName, std::unique_ptr<DLY>& out) {
    LINEITEMS items;
    if (!CMN_SplitLineNoDelimiter(text, 4, items)) {
        ERR_LineBug("Unable to Allocate Memory: %s %d", "ibis/DLY", __LINE__);
        return 0;
    }
    const int count = items.uiItemCount;
    static const char* const kLabels[4] = {"Rise_on_dly", "Rise_off_dly", "Fall_on_dly", "Fall_off_dly"};
    // Values are positional, so the count is also the index of the first one missing: two values
    // given means kLabels[2], "Fall_on_dly", is named.
    if (count >= 1 && count <= 3) ERR_LineError("No %s Value Was Provided for %s", kLabels[count], modelName);
    else if (count != 4) ERR_LineError("Incorrect Number of Line Items (%d) For %s: Expecting %d", count, modelName, 4);
    if (!CMN_Malloc(sizeof(DLY))) {
        ERR_LineBug("Unable to Allocate Memory: %s %d", "ibis/DLY", __LINE__);
        return 0;
    }
    out = std::make_unique<DLY>();
    Value* values[4] = {&out->riseOn, &out->riseOff, &out->fallOn, &out->fallOff};
    bool read = true;
    for (int k = 0; k < 4; ++k)
        if (!CMN_GetCheckedValue(items.Item(k), modelName, kLabels[k], values[k]->v, values[k]->status)) read = false;
    if (!read) return 0;
    int numbers = 0;
    for (Value* v : values) numbers += v->IsNumber();
    if (numbers < 2) {
        ERR_LineError("At least two delays must be specified");
        return 1;
    }
    // The two pair rules split the four delays into riseOn/fallOff and riseOff/fallOn. Three
    // numbers always complete one pair and four complete both, so only two numbers, one from each
    // pair, pass without an error.
    if (out->riseOn.IsNumber() && out->fallOff.IsNumber())
        ERR_LineError("%s and %s cannot be specified together", "Rise_on_dly", "Fall_off_delay");
    if (out->riseOff.IsNumber() && out->fallOn.IsNumber())
        ERR_LineError("%s and %s cannot be specified together", "Rise_off_dly", "Fall_on_delay");
    for (int k = 0; k < 4; ++k)
        if (values[k]->IsNumber() && values[k]->v < 0) ERR_LineError("%s is less than zero", kLabels[k]);
    return 1;
}

void Checker::DRVSH_Line(const char* text, DRVSH& schedule, const char* modelName) {
    if (!CMN_Malloc(sizeof(DRVSHEntry))) {
        ERR_LineError("Unable to create new Driver Schedule Model.");
        return;
    }
    LINEITEMS items;
    if (!CMN_SplitLineNoDelimiter(text, 1, items)) {
        ERR_Error("Unable to Set Model Name in Driver Schedule");
        return;
    }
    DRVSHEntry entry;
    if (!items.Item(0)) {
        ERR_LineError("'Driver Schedule' Missing model Name");
    } else {
        entry.model = items.Item(0);
        // The name is cut before the comparisons below, so two names that differ only after the
        // 20th character count as the same model.
        if (entry.model.size() > 20) {
            ERR_LineError("Model Name Over %d Characters Long", 20);
            entry.model.resize(20);
        }
        // CMN_IsReservedWord returns zero for a word that is reserved, which is why the negated
        // call leads to the error.
        if (entry.model == modelName)
            ERR_LineError("Model Name in Driver Schedule is the same as enclosing Model (\"%s\")", entry.model.c_str());
        else if (!CMN_IsReservedWord(entry.model.c_str()))
            ERR_LineError("Invalid Model Name in Driver Schedule (\"%s\"); Reserved Word.", entry.model.c_str());
        if (!scheduleNames_.insert(entry.model).second)
            ERR_LineError("Model Name (\"%s\") previously used in this Driver Schedule", entry.model.c_str());
        // The delays are split from the raw text after the name, because the split above was asked
        // for one item only.
        const char* p = text;
        while (*p == ' ' || *p == '\t') ++p;
        while (*p && *p != ' ' && *p != '\t') ++p;
        DLY_Read(p, entry.model.c_str(), entry.delays);
    }
    // Entries are kept newest first. One with no name or with unreadable delays is stored too, so
    // it counts in DRVSH_Close.
    schedule.entries.push_front(std::move(entry));
}

void Checker::DRVSH_Close(const DRVSH& schedule, const char* modelName) {
    if (schedule.entries.empty()) ERR_Error("Model '%s': The [Driver_Schedule] has no models defined", modelName);
    else if (schedule.entries.size() == 1)
        ERR_Warning("Model '%s': The [Driver_Schedule] has only one model defined", modelName);
}

// Needs every model to have been read, since a schedule may name a model defined later in the
// file.
void Checker::DRVSH_CheckAll() {
    IBIS* root = Current();
    if (!root) return;
    for (auto it = root->models.rbegin(); it != root->models.rend(); ++it) {
        const MDL& m = **it;
        if (!m.driverSchedule) continue;
        for (const DRVSHEntry& e : m.driverSchedule->entries) {
            // This test has to come before the index lookup, because `at` throws for a name that
            // is absent.
            if (!MDL_Find(e.model.c_str())) {
                ERR_Error("Model %s used in the Driver Schedule of Model %s is not defined", e.model.c_str(),
                          m.name.c_str());
                continue;
            }
            const MDL& used = *modelIndex_.at(e.model).front();
            if (used.driverSchedule)
                ERR_Error("Model %s used in the Driver Schedule of Model %s cannot itself have a Driver Schedule",
                          e.model.c_str(), m.name.c_str());
            // The types that cannot drive are listed, so a type added later is accepted here
            // unless it is added to the list.
            const int t = used.type;
            if (t == kInput || t == kInputECL || t == kTerminator || t == kSeries || t == kSeriesSwitch)
                ERR_Error("Model %s used in the Driver Schedule of Model %s should be an output model", e.model.c_str(),
                          m.name.c_str());
        }
    }
}

}  // namespace ibis
