// The component's [Diff Pin], [Series Pin Mapping] and [Series Switch Groups]
// tables and their checks after the file has been read.
#include <cctype>
#include <cstring>

#include "ibis/checker.h"
#include "ibis/messages.h"

namespace ibis {

namespace {

// True only when both strings end together. The loop stops at the shorter one's end and the last
// comparison then fails, so "vdiff" does not match "vdiff2". The casts matter because tolower is
// undefined for negative char values.
bool SameNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

}  // namespace

// ---- [Diff Pin] ---------------------------------------------------------------------------

void Checker::DIFPIN_Header(CMPNT& c, const char* text) {
    // The column count doubles as the mark that the keyword was seen: zero means not yet. A second
    // header is reported and leaves the first one's count in force for the row checks.
    if (c.diffPinColumns != 0) {
        ERR_LineError("Duplicate Diff_Pin keyword found.");
        return;
    }
    // Starts at 1 because the first column's name is the keyword itself and is not part of text.
    // "inv_pin vdiff tdelay_typ" gives 1 + 3 = 4. Setting it before the split also marks the
    // keyword as seen when the split fails.
    c.diffPinColumns = 1;
    if (!*text) ERR_LineError("Unable to find column headers after %s keyword.", "Diff_Pins");
    LINEITEMS items;
    if (!CMN_SplitLineNoDelimiter(text, 6, items)) return;
    c.diffPinColumns += std::min(items.uiItemCount, 6);
    if (c.diffPinColumns != 4 && c.diffPinColumns != 6)
        ERR_LineError("%s keyword column count must be %d or %d, found %d columns.", "Diff_Pins", 4, 6, c.diffPinColumns);
    static const char* const kNames[5] = {"inv_pin", "vdiff", "tdelay_typ", "tdelay_min", "tdelay_max"};
    // Headers are compared by position. A missing one is reported here just for inv_pin, since the
    // four-column form rightly lacks the last two; other short headers are left to the count check
    // above.
    for (int i = 0; i < 5; ++i) {
        const char* item = items.Item(i);
        if ((item && !SameNoCase(item, kNames[i])) || (!item && i == 0))
            ERR_LineError("'%s' column header not found or out of order.", kNames[i]);
    }
}

// Parses one data row. Apart from a failed allocation or split, errors are reported and the row is
// still stored, so DIFPIN_Check can go on to test its pins.
void Checker::DIFPIN_Line(CMPNT& c, const char* text) {
    if (!CMN_Malloc(sizeof(DIFPIN))) {
        ERR_LineError("Unable to alloc DIFPIN.");
        ERR_LineError("Unable to add data for %s keyword.", "Diff_Pin");
        return;
    }
    LINEITEMS items;
    // Asks for seven items, one more than a row may hold, so that a surplus column shows up as
    // Item(6). The stored count is capped at 6, which keeps such a row from being reported again
    // by the column count check.
    if (!CMN_SplitLineNoDelimiter(text, 7, items)) return;
    if (items.Item(6)) ERR_LineError("Too many Diff Pin data columns.");
    DIFPIN d;
    d.columns = std::min(items.uiItemCount, 6);
    if (items.Item(0)) CMN_CopyValue(d.pin, items.Item(0), 5, "Diff_Pin column");
    if (items.Item(1)) CMN_CopyValue(d.invPin, items.Item(1), 5, "inv_pin column");
    else ERR_LineError("No inv_pin column entry.");
    // Both items must be present, or two names left empty would compare as equal.
    if (items.Item(0) && items.Item(1) && d.pin == d.invPin) ERR_LineError("Diff_Pin column pin same as inv_pin column pin.");
    static const char* const kColumns[4] = {"vdiff", "tdelay_typ", "tdelay_min", "tdelay_max"};
    // Same order as kColumns; entry k is read from item k + 2. The typical delay must come before
    // the maximum, because an NA maximum copies the typical value already parsed.
    Value* values[4] = {&d.vdiff, &d.tdelayTyp, &d.tdelayMin, &d.tdelayMax};
    for (int k = 0; k < 4; ++k) {
        const char* item = items.Item(2 + k);
        if (!item) continue;
        int na = 0;
        const int got = CMN_GetValueOrNA(item, values[k]->v, na);
        // A bad value becomes 0.0 but skips the kNumber status set at the end of the loop, which
        // is what marks a column as usable for the range check below.
        if (got == 0) {
            ERR_LineError("Bad value for %s column.", kColumns[k]);
            values[k]->v = 0.0;
            continue;
        }
        if (got == 2) ERR_LineWarning("Suspicious value for %s column.", kColumns[k]);
        // NA stands for a number: no threshold or delay, the maximum delay the typical one.
        if (na) values[k]->v = k == 3 ? d.tdelayTyp.v : 0.0;
        values[k]->status = kNumber;
    }
    if (!items.Item(2)) ERR_LineError("No vdiff column entry.");
    if (!items.Item(3)) ERR_LineError("No tdelay_typ column entry.");
    if (d.tdelayTyp.IsNumber() && d.tdelayMin.IsNumber() && d.tdelayMax.IsNumber()) {
        const double t = d.tdelayTyp.v, lo = d.tdelayMin.v, hi = d.tdelayMax.v;
        // Warns when the typical delay lies strictly outside both limits, whichever is larger.
        // With typ 2, min 3, max 1 nothing is reported; typ 5, min 1, max 3 gives the warning.
        // Equality with either limit passes.
        if ((t < lo && t < hi) || (t > lo && t > hi)) ERR_LineWarning(IBIS_MSG_TYP_NOT_BETWEEN);
    }
    // Four data columns under a six-column header are accepted; six under a four-column header are
    // not.
    if (d.columns != 4 && d.columns != 6) ERR_LineError("Diff_Pin data line column count must be 4 or 6.");
    else if (d.columns == 6 && c.diffPinColumns == 4)
        ERR_LineError("When using 6 columns, the tdelay_min and tdelay_max headers must be used.");
    c.diffPins.push_back(std::move(d));
}

// Works on the finished component, so messages name the component instead of a line. The pin
// lookups cover every row.
void Checker::DIFPIN_Check(const CMPNT& c) {
    const char* name = c.name.c_str();
    for (const DIFPIN& d : c.diffPins) {
        if (!c.FindPin(d.pin))
            ERR_Error("Component '%s': Diff_Pin '%s' not previously declared in Pin section.", name, d.pin.c_str());
        if (!c.FindPin(d.invPin))
            ERR_Error("Component '%s': inv_pin '%s' not previously declared in Pin section.", name, d.invPin.c_str());
    }
    // Pairs of rows; a table of a few hundred differential pairs at most.
    const size_t n = std::min<size_t>(c.diffPins.size(), 4000);
    // Starting j at i + 1 visits each pair once and keeps a row from matching itself. The cap of
    // 4000 rows bounds the work at about 8 million pairs. Three rows with the same pin give three
    // warnings, one per pair.
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j) {
            const DIFPIN& a = c.diffPins[i];
            const DIFPIN& b = c.diffPins[j];
            if (a.pin == b.pin) ERR_Warning("Component '%s': Diff_Pin '%s' is not unique.", name, b.pin.c_str());
            // Repeating a pin in the same role is a warning, but using it in both roles is an
            // error. Row "1 2" followed by "2 3" is caught by the next test, the reverse order by
            // this one, and "1 2" with "2 1" by both.
            if (a.pin == b.invPin)
                ERR_Error("Component '%s': Inv_pin '%s' already in use as a Diff_pin.", name, b.invPin.c_str());
            if (a.invPin == b.pin)
                ERR_Error("Component '%s': Diff_pin '%s' already in use as an inv_pin.", name, b.pin.c_str());
            if (a.invPin == b.invPin) ERR_Warning("Component '%s': inv_pin '%s' is not unique.", name, b.invPin.c_str());
        }
}

// ---- [Series Pin Mapping] -------------------------------------------------------------------

void Checker::SPINMPG_Header(CMPNT& c, const char* text) {
    // Unlike a repeated [Diff Pin], a repeated header here discards the rows read so far, and the
    // new table takes their place.
    if (c.seriesMappingColumns != 0) {
        ERR_LineError("Duplicate Series_Pin_Mapping keyword found.");
        c.seriesMappings.clear();
    }
    c.seriesMappingColumns = 1;
    if (!*text) ERR_LineError("Unable to find column headers after %s keyword.", "Series_Pin_Mapping");
    LINEITEMS items;
    if (!CMN_SplitLineNoDelimiter(text, 4, items)) return;
    if (items.Item(3)) ERR_LineError("Unknown column header after 'function_table_group'");
    // The first column is again counted by the initial 1: "pin_2 model_name" gives 3, and
    // function_table_group makes it 4. The cap at 3 keeps an extra header, reported above, out of
    // the count.
    c.seriesMappingColumns += std::min(items.uiItemCount, 3);
    if (c.seriesMappingColumns != 3 && c.seriesMappingColumns != 4)
        ERR_LineError("%s keyword column count must be %d or %d, found %d columns.", "Series_Pin_Mappings", 3, 4,
                      c.seriesMappingColumns);
    static const char* const kNames[3] = {"pin_2", "model_name", "function_table_group"};
    // Absent headers are skipped here; a missing pin_2 or model_name brings the count below 3 and
    // is reported there.
    for (int i = 0; i < 3; ++i)
        if (items.Item(i) && !SameNoCase(items.Item(i), kNames[i]))
            ERR_LineError("'%s' column header not found or out of order.", kNames[i]);
}

void Checker::SPINMPG_Line(CMPNT& c, const char* text) {
    if (!CMN_Malloc(sizeof(SPINMPG))) {
        ERR_LineError("Unable to alloc new Series_Pin_Mapping.");
        ERR_LineError("Unable to add data for %s keyword.", "Series_Pin_Mapping");
        return;
    }
    LINEITEMS items;
    // The fifth item exists just to detect surplus columns, as the row itself has at most four.
    if (!CMN_SplitLineNoDelimiter(text, 5, items)) return;
    SPINMPG m;
    m.columns = std::min(items.uiItemCount, 4);
    if (items.Item(0)) CMN_CopyValue(m.pin1, items.Item(0), 5, "Pin1");
    if (items.Item(1)) CMN_CopyValue(m.pin2, items.Item(1), 5, "Pin2");
    if (items.Item(2)) {
        CMN_CopyValue(m.model, items.Item(2), 20, "Model");
        CMN_CheckReservedWord(m.model.c_str());
    }
    if (items.Item(3)) {
        CMN_CopyValue(m.group, items.Item(3), 20, "Function group Name");
        CMN_CheckReservedWord(m.group.c_str());
    }
    if (items.Item(4)) ERR_LineError("Extra data columns on this line.");
    if (!items.Item(1)) ERR_LineError("No Pin2 specified.");
    if (!items.Item(2)) ERR_LineError("No Model specified.");
    // A three-column row is valid under a four-column header, since the group is left out for
    // models of type Series. SPINMPG_Check decides by model type whether it was required.
    if (m.columns != 3 && m.columns != 4)
        ERR_LineError(" [Series Pin Mapping] Data lines must contain either 3 or 4 columns.");
    else if (m.columns == 4 && c.seriesMappingColumns == 3)
        ERR_LineError("[Series Pin Mapping] When 4 columns are specified, the heading 'function_table_group' must be "
                      "used.");
    c.seriesMappings.push_back(std::move(m));
}

void Checker::SPINMPG_Check(const CMPNT& c) {
    const char* name = c.name.c_str();
    // Without any pins each row would fail both lookups, so one message replaces them all.
    if (c.pins.empty()) {
        ERR_Error("Component '%s': [Series Pin Mapping] defined but [Pins] not defined.", name);
        return;
    }
    // Quiet lookup that takes the first model stored under a name and returns null when there is
    // none, leaving it to the caller whether that is an error.
    auto modelOf = [&](const std::string& model) -> const MDL* {
        const auto it = modelIndex_.find(model);
        return it == modelIndex_.end() || it->second.empty() ? nullptr : it->second.front();
    };
    for (const SPINMPG& m : c.seriesMappings) {
        for (int k = 0; k < 2; ++k) {
            const std::string& pinName = k == 0 ? m.pin1 : m.pin2;
            const char* label = k == 0 ? "Pin1" : "Pin2";
            const PIN* pin = c.FindPin(pinName);
            if (!pin) {
                ERR_Error("Component '%s': [Series Pin Mapping] %s '%s' not previously declared in Pin section.", name,
                          label, pinName.c_str());
                // Skips to the other pin, so one bad pin hides neither the second pin's errors nor
                // those of the row's model.
                continue;
            }
            const MDL* model = modelOf(pin->model);
            // A pin's model name without an entry is passed over in silence here; the row's own
            // model, by contrast, must be defined.
            if (!model) continue;
            // The test relies on the type values for unset or unknown models sorting at or below
            // kTypeUnknown, with the usable types above it.
            if (model->type <= kTypeUnknown)
                ERR_Error("Component '%s': [Series Pin Mapping] %s '%s' has Model '%s' with unknown type.", name, label,
                          pinName.c_str(), pin->model.c_str());
            else if (model->type == kSeries || model->type == kSeriesSwitch)
                ERR_Error("Component '%s': [Series Pin Mapping] %s '%s': model type cannot be Series or Series_switch.",
                          name, label, pinName.c_str());
        }
        const MDL* model = modelOf(m.model);
        if (model) MDL_Find(m.model.c_str());  // a series model is referenced here
        if (!model) {
            ERR_Error("Component '%s': [Series Pin Mapping] Model '%s' is not defined.", name, m.model.c_str());
        } else if (model->type <= kTypeUnknown) {
            ERR_Error("Component '%s': [Series Pin Mapping] Model '%s' is of unknown type.", name, m.model.c_str());
        } else if (model->type == kSeries) {
            if (!m.group.empty())
                ERR_Warning("Component '%s': [Series Pin Mapping] Model '%s' is of type Series so function_table_group "
                            "'%s' is ignored.", name, m.model.c_str(), m.group.c_str());
        } else if (model->type == kSeriesSwitch) {
            // For a switch the group name is what ties the row to the On and Off lists of [Series
            // Switch Groups].
            if (m.group.empty())
                ERR_Error("Component '%s': [Series Pin Mapping] Model '%s' is of type Series_Switch so "
                          "function_table_group is required.", name, m.model.c_str());
        } else if (!m.group.empty()) {
            // Any other type is an error either way. The presence of a group selects the message:
            // with one the row was meant for a switch, without one for a plain series model.
            ERR_Error("Component '%s': [Series Pin Mapping] Model '%s' is not of type Series_Switch.", name,
                      m.model.c_str());
        } else {
            ERR_Error("Component '%s': [Series Pin Mapping] Model '%s' is not of type Series.", name, m.model.c_str());
        }
    }
}

// ---- [Series Switch Groups] -----------------------------------------------------------------

void Checker::SSWCH_Keyword(CMPNT& c, const char* text) {
    if (!c.switchGroups.empty()) ERR_LineError("Duplicate [Series_Switch_Groups] keyword found.");
    LINEITEMS items;
    // The keyword counts as one item, hence the + 1: a single stray word after it is reported as 2
    // where 1 is expected.
    if (CMN_SplitLineNoDelimiter(text, 0, items) && items.uiItemCount > 0)
        ERR_LineError("Incorrect Number of Line Items (%d) For %s: Expecting %d", items.uiItemCount + 1,
                      "Series_Switch_Groups", 1);
}

// Reads one line of a group that may span several. openSwitchGroup_ carries the state between
// calls: "On a b" followed by "c /" yields one On group with a, b and c. Paths that return early
// leave the flag false, so the next line must then start a new group.
void Checker::SSWCH_Line(CMPNT& c, const char* text) {
    const char* p = text;
    // Returns the next token separated by blanks or tabs and moves p past it; an empty string
    // means the end of the line.
    auto next = [&p]() {
        while (*p == ' ' || *p == '\t') ++p;
        const char* start = p;
        while (*p && *p != ' ' && *p != '\t') ++p;
        return std::string(start, p);
    };
    SSWCH* group = nullptr;
    // The emptiness test guards back(), which is undefined on an empty vector, in case the flag is
    // still set when the component has no group yet.
    if (openSwitchGroup_ && !c.switchGroups.empty()) {
        openSwitchGroup_ = false;
        group = &c.switchGroups.back();
    } else {
        openSwitchGroup_ = false;
        const std::string state = next();
        // Case matters here, unlike in the column headers: "on" is rejected.
        if (state != "On" && state != "Off") {
            ERR_LineError("Unknown sub parameter '%s'", state.c_str());
            return;
        }
        if (!CMN_Malloc(sizeof(SSWCH))) {
            ERR_LineError("Unable to add Series_Switch_Groups.");
            return;
        }
        c.switchGroups.push_back(SSWCH{state, {}});
        group = &c.switchGroups.back();
        // Cleared per group, not per line, so duplicates are found across continuation lines while
        // the same name may appear in several groups.
        switchNames_.clear();
        // Looks ahead with a separate pointer so that the loop below still starts at the first
        // name. "On" alone is an error and leaves the group closed, whereas "On /" passes as an
        // empty group.
        const char* rest = p;
        while (*rest == ' ' || *rest == '\t') ++rest;
        if (!*rest) {
            ERR_LineError("No Group names specified on this line");
            return;
        }
    }
    for (std::string item = next(); !item.empty(); item = next()) {
        // The slash ends the group as a token of its own; in "a/" it is part of the name. Text
        // after it is not read.
        if (item == "/") return;
        if (!CMN_Malloc(sizeof(char*))) {
            ERR_LineError("Unable to allocate new Series Switch Group name.");
            return;
        }
        // Cut before the duplicate test, so two names that differ only after the 20th character
        // count as duplicates.
        if (item.size() > 20) {
            ERR_LineError("Series switch Group name '%s' over %d characters long", item.c_str(), 20);
            item.resize(20);
        }
        if (item == "On" || item == "Off") ERR_LineError("Series switch Group name cannot be 'On' or 'Off'");
        // A duplicate is reported but still added to the list below.
        if (!switchNames_.insert(item).second) ERR_LineError("Duplicate Series switch Group name '%s'", item.c_str());
        CMN_CheckReservedWord(item.c_str());
        group->names.push_back(item);
    }
    openSwitchGroup_ = true;  // the group goes on in the next line, up to a "/"
}

void Checker::SSWCH_Check(const CMPNT& c) {
    std::unordered_set<std::string> defined;
    // Rows without a group add an empty string, which has no effect because SSWCH_Line stores no
    // empty names. The match is case-sensitive, and an undefined name is reported once for each
    // place it is used.
    for (const SPINMPG& m : c.seriesMappings) defined.insert(m.group);
    for (const SSWCH& g : c.switchGroups)
        for (const std::string& name : g.names) {
            if (!defined.count(name))
                ERR_Warning("Component: %s Series Switch Function '%s' is used but not defined", c.name.c_str(),
                            name.c_str());
        }
}

}  // namespace ibis
