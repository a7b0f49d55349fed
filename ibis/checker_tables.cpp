// Typical/minimum/maximum ranges, table rows, V-I tables, ramps and
// waveforms with their checks, and the arithmetic on V-I tables that the
// plausibility checks and the translator compute with.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "ibis/checker.h"
#include "ibis/messages.h"

namespace ibis {

namespace {

// Returns the text behind the first word, or the end of the text if nothing follows: "dV/dt_r
// 1.2/0.3n" gives " 1.2/0.3n".
const char* AfterFirstItem(const char* text) {
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    while (*p && !std::isspace(static_cast<unsigned char>(*p))) ++p;
    return p;
}

// Without a closing bracket the result is the terminating zero of the text, so callers can parse
// it without a null test.
const char* Argument(const char* text) {
    const char* close = std::strchr(text, ']');
    return close ? close + 1 : text + std::strlen(text);
}

const char* const kCornerLabels[3] = {"Typical", "Minimum", "Maximum"};

}  // namespace

// ---- ranges and rows ------------------------------------------------------------------

int Checker::RNG_Read(const char* text, const char* name, std::unique_ptr<RNG>& out) {
    // Returns 1 only if exactly three items were given and each was accepted. A 0 does not mean
    // that out is untouched: past the allocation it holds a new range with whatever could be read,
    // so callers have to look at the status of each value.
    LINEITEMS items;
    if (!CMN_SplitLineNoDelimiter(text, 3, items)) {
        ERR_LineBug("Unable to Parse %s: %s %d", name, "ibis/RNG", __LINE__);
        return 0;
    }
    const int count = items.uiItemCount;
    if (count == 1) ERR_LineError("No %s Value Was Provided for %s", "minimum", name);
    if (count == 1 || count == 2) ERR_LineError("No %s Value Was Provided for %s", "maximum", name);
    if (count == 0 || count > 3) ERR_LineError("Incorrect Number of Line Items (%d) For %s: Expecting %d", count, name, 3);
    if (!CMN_Malloc(sizeof(RNG))) {
        ERR_LineBug("Unable to Allocate Memory: %s %d", "ibis/RNG", __LINE__);
        return 0;
    }
    out = std::make_unique<RNG>();
    Value* values[3] = {&out->typ, &out->min, &out->max};
    bool ok = count == 3;
    for (int i = 0; i < 3; ++i)
        if (!CMN_GetCheckedValue(items.Item(i), name, kCornerLabels[i], values[i]->v, values[i]->status)) ok = false;
    // Values that are NA, absent or invalid are set to zero, so that v never carries a leftover
    // from a failed conversion. The status, not the zero, tells whether there is a number.
    for (Value* v : values)
        if (v->status != kNumber) v->v = 0.0;
    // Warns when the typical value is below both others or above both. Minimum and maximum may
    // stand in either order: 3.3 with 3.6 and 3.0 passes, 3.3 with 3.4 and 3.6 warns. Equality
    // with one of them passes too.
    if (out->typ.IsNumber() && out->min.IsNumber() && out->max.IsNumber() &&
        ((out->typ.v < out->min.v && out->typ.v < out->max.v) || (out->typ.v > out->min.v && out->typ.v > out->max.v)))
        ERR_LineWarning(IBIS_MSG_TYP_NOT_BETWEEN);
    return ok ? 1 : 0;
}

// Reads one row of a V-I or V-T table: the first column and three corners. Unlike RNG_Read it
// returns 1 even when single items are bad, so the row is kept and the status of each value tells
// what is usable.
int Checker::RNGP_Read(const char* text, const char* tableName, const char* firstLabel, RNGP& row) {
    LINEITEMS items;
    if (!CMN_SplitLineNoDelimiter(text, 4, items)) {
        ERR_LineBug("Unable to parse %s arguments", tableName);
        return 0;
    }
    const int count = items.uiItemCount;
    if (count >= 1 && count <= 3) {
        static const char* const kMissing[3] = {"typical", "minimum", "maximum"};
        // The first column is item one, so counting starts at count - 1: with 2 items given, i
        // runs over 1 and 2 and the minimum and maximum are reported.
        for (int i = count - 1; i < 3; ++i) ERR_LineError("No %s Value Was Provided for %s", kMissing[i], tableName);
    } else if (count != 4) {
        ERR_LineError("Incorrect Number of Line Items (%d) For %s: Expecting %d", count, tableName, 4);
    }
    if (!CMN_Malloc(sizeof(RNGP))) {
        ERR_LineBug("Unable to Allocate Memory: %s %d", "ibis/RNGP", __LINE__);
        return 0;
    }
    row = RNGP{};
    Value* values[4] = {&row.x, &row.typ, &row.min, &row.max};
    const char* labels[4] = {firstLabel, "Typical", "Minimum", "Maximum"};
    for (int i = 0; i < 4; ++i) {
        CMN_GetCheckedValue(items.Item(i), tableName, labels[i], values[i]->v, values[i]->status);
        if (values[i]->status != kNumber) values[i]->v = 0.0;
    }
    return 1;
}

int Checker::RNGP_Append(Table& table, const RNGP& row) {
    // One warning per repeated row (not one per earlier equal row), so that a
    // huge table of one voltage cannot grow the log by the square of its size.
    if (table.rows.size() >= kMostTableRows) {
        // Said once a table, at the first row left out.
        if (cutTable_ != &table) {
            cutTable_ = &table;
            ERR_LineError("More than %u rows in a table: the rows from this line on are left out.",
                          static_cast<unsigned>(kMostTableRows));
            // Kept across tables: once set, it stays at the line where the first table was cut.
            if (!firstCutTableLine_) firstCutTableLine_ = line_;
        }
        // The row is dropped and the unchanged size is returned, so for a full table the result
        // does not show that a row was added.
        return static_cast<int>(table.rows.size());
    }
    // The values must match exactly to count as repeated. The set is shared by all tables, which
    // is why CRV_Open and WVFRM_Open clear it.
    if (firstColumn_.count(row.x.v)) ERR_LineWarning("Value %e repeated in the First Column", row.x.v);
    firstColumn_.insert(row.x.v);
    table.rows.push_back(row);
    return static_cast<int>(table.rows.size());
}

// ---- V-I tables -----------------------------------------------------------------------------

void Checker::CRV_Open(const char* text, const char* tableName, std::unique_ptr<Table>& table) {
    if (table) {
        ERR_LineError("%s Already Defined", tableName);
        table.reset();
    }
    if (!CMN_Malloc(sizeof(Table))) {
        ERR_LineBug("Unable to Allocate Memory: %s %d", "ibis/CRV", __LINE__);
        return;
    }
    table = std::make_unique<Table>();
    LINEITEMS items;
    if (CMN_SplitLineNoDelimiter(Argument(text), 0, items) && items.uiItemCount > 0)
        ERR_LineError("Incorrect Number of Line Items (%d) For %s: Expecting %d", items.uiItemCount + 1, tableName, 1);
    // Everything below is gathered by CRV_Row and used by CRV_Close, and there is one set of it
    // for all V-I tables. A table must therefore be opened, read and closed before the next is
    // opened, or values of two tables would mix.
    for (Tracker& t : trackers_) t = Tracker{};
    extremesSeen_ = false;
    lowI_ = highI_ = Value{};
    firstColumn_.clear();
    crvStart_ = line_;
}

// Stores a row and updates the running data on the table: the direction of each column and the
// typical currents at the lowest and highest voltage. Gathering them here spares CRV_Close a
// second pass for the direction of the current.
void Checker::CRV_Row(const char* text, Table& table, const char* tableName) {
    RNGP row;
    if (!RNGP_Read(text, tableName, "Voltage", row)) return;
    const int count = RNGP_Append(table, row);
    const Value* columns[4] = {&row.x, &row.typ, &row.min, &row.max};
    static const char* const kLabels[4] = {"Voltage", "Typical", "Minimum", "Maximum"};
    for (int i = 0; i < 4; ++i) {
        Tracker& t = trackers_[i];
        // State 0 means no number yet, 1 following, 2 already reported. Direction is 0 until two
        // values differ, then 1 for rising and 2 for falling. The column 0, 1, 0.5 becomes rising
        // at 1 and is reported at 0.5; state 2 then silences it, so a column warns at most once
        // per table.
        if (!columns[i]->IsNumber() || t.state == 2) continue;
        const double v = columns[i]->v;
        if (t.state == 0) {
            t.state = 1;
        } else if (t.direction == 0) {
            t.direction = v > t.last ? 1 : v < t.last ? 2 : 0;
        } else if ((t.direction == 2 && v > t.last) || (t.direction == 1 && v < t.last)) {
            ERR_LineWarning("%s %s data is non-monotonic", tableName, kLabels[i]);
            t.state = 2;
        }
        t.last = v;
    }
    if (row.x.status == kNA) {
        ERR_LineError("Voltage Value Cannot Be 'NA'");
    } else if (row.x.IsNumber()) {
        const double v = row.x.v;
        // The first voltage serves as both extremes. Later rows replace an extreme when they go
        // beyond it, or when they repeat its voltage while the current noted there is not a
        // number. Rows may therefore come in any order.
        if (!extremesSeen_) {
            extremesSeen_ = true;
            lowV_ = highV_ = v;
            lowI_ = highI_ = row.typ;
        } else if (v < lowV_ || (v == lowV_ && lowI_.status != kNumber)) {
            lowV_ = v;
            lowI_ = row.typ;
        } else if (v > highV_ || (v == highV_ && highI_.status != kNumber)) {
            highV_ = v;
            highI_ = row.typ;
        }
    }
    // Testing for equality gives the error once, at the 101st row, and not for every row after it.
    // The rows are kept.
    if (count == 101) ERR_LineError("More Than 100 Voltage Points Provided For %s", tableName);
}

namespace {

// The errors for NA in the first and last rows of a table (V-I or V-T).
void CheckEndRowsNA(Checker& c, const Table& t, const char* name, unsigned long start, bool waveform) {
    // The table must have rows, as front() and back() are undefined otherwise; both callers ensure
    // at least two.
    const RNGP& first = t.rows.front();
    const RNGP& last = t.rows.back();
    for (int end = 0; end < 2; ++end) {
        const RNGP& row = end == 0 ? first : last;
        const char* position = end == 0 ? "First" : "Last";
        for (int k = 0; k < 3; ++k) {
            const int corner = k == 0 ? kTyp : k == 1 ? kMin : kMax;
            if (row.At(corner).status != kNA) continue;
            // NA at an end is always an error in the typical column. In the minimum and maximum
            // columns it is one only if the column holds a number somewhere, since a column that
            // is NA throughout simply was not supplied.
            if (k != 0) {
                bool anyNumber = false;
                for (const RNGP& r : t.rows) anyNumber = anyNumber || r.At(corner).IsNumber();
                if (!anyNumber) continue;
            }
            if (waveform)
                c.ERR_Error("%s %s Value Cannot Be 'NA' for %s Waveform Beginning at Line %d", position,
                            kCornerLabels[k], name, static_cast<int>(start));
            else
                c.ERR_Error("%s %s Value Cannot Be 'NA' for %s Beginning at Line %d", position, kCornerLabels[k], name,
                            static_cast<int>(start));
        }
    }
}

bool IsECL(int t) { return t == kInputECL || t == kOutputECL || t == kIOECL || t == kThreeStateECL; }

}  // namespace

// Runs the end checks of a V-I table. The row checks use the table passed in, but the direction
// check uses lowI_ and highI_ and the messages use crvStart_, so it must be called for the table
// opened last. A null table counts as one without rows.
void Checker::CRV_Close(const char* modelName, int modelType, int keyword, const Table* table, const char* tableName,
                        const char* ownerKind) {
    const size_t rows = table ? table->rows.size() : 0;
    if (rows < 2)
        ERR_Error("Require at least 2 Voltage Points for %s Beginning at Line %d", tableName, static_cast<int>(crvStart_));
    else
        CheckEndRowsNA(*this, *table, tableName, crvStart_, false);
    const bool series = modelType == kSeries || modelType == kSeriesSwitch;
    if (modelType > 1 && lowI_.IsNumber() && highI_.IsNumber() && !(keyword == kSeriesCurrent && series)) {
        const bool mosfet = keyword == kSeriesMosfet && series;
        // Ground clamp, non-ECL pulldown and series MOSFET tables should have a current that rises
        // with voltage; the others that get here should have one that falls. Just the typical
        // currents at the two extreme voltages are compared: a pullup with 0.1 at the lowest and
        // -0.1 at the highest passes, and equal currents pass either way.
        const bool rising = keyword == kGndClamp || (keyword == kPulldown && !IsECL(modelType)) || mosfet;
        // A MOSFET table running the wrong way is an error, other tables only warn.
        auto report = [&](const char* format) {
            if (mosfet) ERR_Error(format, ownerKind, modelName, tableName);
            else ERR_Warning(format, ownerKind, modelName, tableName);
        };
        if (rising && lowI_.v > highI_.v) report("%s %s: %s has Decreasing Current");
        if (!rising && lowI_.v < highI_.v) report("%s %s: %s has Increasing Current");
    }
    if (rows >= 1 && (keyword == kGndClamp || keyword == kPowerClamp)) {
        for (int k = 0; k < 3; ++k) {
            const int corner = k == 0 ? kTyp : k == 1 ? kMin : kMax;
            // A corner whose first or last row is not a number is left out, as its column is
            // incomplete.
            if (!table->rows.front().At(corner).IsNumber() || !table->rows.back().At(corner).IsNumber()) continue;
            bool touchesZero = false;
            double lo = 0.0, hi = 0.0;
            bool first = true;
            for (const RNGP& r : table->rows) {
                const Value& v = r.At(corner);
                if (!v.IsNumber()) continue;
                // Currents within 1e-6 of zero count as zero.
                touchesZero = touchesZero || std::fabs(v.v) <= 1e-6;
                lo = first ? v.v : std::min(lo, v.v);
                hi = first ? v.v : std::max(hi, v.v);
                first = false;
            }
            // A change of sign counts as passing through zero even when no row is near it. A
            // column of -1, 1 is silent, while 0.002, 0.005 has lo and hi both above zero and
            // warns.
            if (!touchesZero && ((lo < 0 && hi < 0) || (lo > 0 && hi > 0)))
                ERR_Warning("%s %s: %s : %s value never becomes zero", ownerKind, modelName, tableName, kCornerLabels[k]);
        }
    }
}

// ---- ramps --------------------------------------------------------------------------------------

void Checker::RAMP_Open(const char* text, std::unique_ptr<Ramp>& ramp) {
    if (ramp) {
        ERR_LineError("Ramp Already Defined");
        // The later ramp replaces the earlier one. Without this reset, RAMP_Slope would report
        // every slope of the new ramp as a duplicate and keep the old values.
        ramp.reset();
    }
    if (!CMN_Malloc(sizeof(Ramp))) {
        ERR_LineBug("Unable to Allocate Memory: %s %d", "ibis/RAMP", __LINE__);
        return;
    }
    ramp = std::make_unique<Ramp>();
    LINEITEMS items;
    if (CMN_SplitLineNoDelimiter(Argument(text), 0, items) && items.uiItemCount > 0)
        ERR_LineError("Incorrect Number of Line Items (%d) For %s: Expecting %d", items.uiItemCount + 1, "Ramp", 1);
    rampStart_ = line_;
}

// Reads one edge as three dV/dt fractions, one for each corner. The slope is created before the
// values are parsed, so a faulty line still counts as given: a second line for the edge is a
// duplicate, and RAMP_Close does not call it undefined.
void Checker::RAMP_Slope(const char* text, std::unique_ptr<Slope>& slope, const char* name, const char* ownerName) {
    if (slope) {
        ERR_LineError("%s Already Defined For Model '%s'", name, ownerName);
        return;
    }
    if (!CMN_Malloc(sizeof(Slope))) {
        ERR_LineBug("Unable to Allocate Memory: %s %d", "ibis/RAMP", __LINE__);
        return;
    }
    slope = std::make_unique<Slope>();
    LINEITEMS items;
    if (!CMN_SplitLineNoDelimiter(AfterFirstItem(text), 3, items)) return;
    const int count = items.uiItemCount;
    if (count == 1) ERR_LineError("No %s Value Was Provided for %s", "minimum", name);
    if (count == 1 || count == 2) ERR_LineError("No %s Value Was Provided for %s", "maximum", name);
    if (count == 0 || count > 3) ERR_LineError("Incorrect Number of Line Items (%d) For %s: Expecting %d", count, name, 3);
    for (int k = 0; k < 3; ++k) {
        Slope::Corner& c = slope->c[k];
        const char* item = items.Item(k);
        if (!item) continue;
        LINEITEMS parts;
        // The fraction is split at the slash with the slash kept as an item, so "1.2/0.3n" gives
        // "1.2", "/" and "0.3n". That is why three parts are expected below.
        if (!CMN_SplitLine(item, 3, '/', parts)) continue;
        // CMN_IsReservedWord returns zero for any reserved word, so the length of two and the
        // leading N, in either case, narrow the match further before the corner is taken as NA.
        if (parts.uiItemCount == 1 && !CMN_IsReservedWord(parts.Item(0)) && std::strlen(parts.Item(0)) == 2 &&
            std::toupper(static_cast<unsigned char>(parts.Item(0)[0])) == 'N') {
            c.status = kNA;
            continue;
        }
        if (parts.uiItemCount == 3 && std::strcmp(parts.Item(1), "/") == 0) {
            const int dv = CMN_GetValue(parts.Item(0), c.dv);
            const int dt = CMN_GetValue(parts.Item(2), c.dt);
            // A result of 2 marks a number with an odd scale suffix. It draws a warning but is
            // nonzero, so the value is still used below.
            if (dv == 2) ERR_LineWarning("Suspicious %s %s Value (\"%s\"); Numeric in Scale", kCornerLabels[k], name, parts.Item(0));
            if (dt == 2) ERR_LineWarning("Suspicious %s %s Value (\"%s\"); Numeric in Scale", kCornerLabels[k], name, parts.Item(2));
            if (dv && dt) {
                c.status = kNumber;
                continue;
            }
        }
        // Reached when the item is no fraction or when one half failed to convert. Both halves are
        // cleared because the other may already have been stored.
        c.dv = c.dt = 0.0;
        ERR_LineError("Invalid %s %s Value (\"%s\")", name, kCornerLabels[k], item);
    }
    const Slope::Corner& typ = slope->c[0];
    if (typ.status == kNA) ERR_LineError("'NA' not allowed for %s Typical value", name);
    if (typ.status == kNumber) {
        if (!(typ.dv > 0)) ERR_LineError("%s must be greater than 0 in a Ramp specification", "dV");
        if (!(typ.dt > 0)) ERR_LineError("%s must be greater than 0 in a Ramp specification", "dT");
    }
    // Everything but NA is tested here. An invalid minimum or maximum was cleared to zero above
    // and thus also draws both messages. The typical corner, in contrast, is tested only when it
    // holds a number. Writing the test as !(x > 0) makes it catch NaN too.
    for (int k = 1; k < 3; ++k) {
        const Slope::Corner& c = slope->c[k];
        if (c.status == kNA) continue;
        if (!(c.dv > 0)) ERR_LineError("%s must be greater than 0 in a Ramp specification", "dV");
        if (!(c.dt > 0)) ERR_LineError("%s must be greater than 0 in a Ramp specification", "dT");
    }
}

// Sends a data line of a ramp to the slot named by its first item; names are matched exactly,
// including case. The owner name serves the messages alone, so models and submodels can share this
// reader.
void Checker::RAMP_Line(const char* text, Ramp& ramp, const char* ownerName) {
    LINEITEMS first;
    if (!CMN_SplitLine(text, 1, '=', first)) return;
    const char* item = first.Item(0) ? first.Item(0) : "";
    if (std::strcmp(item, "dV/dt_r") == 0) {
        RAMP_Slope(text, ramp.rising, "dV/dt_r", ownerName);
    } else if (std::strcmp(item, "dV/dt_f") == 0) {
        RAMP_Slope(text, ramp.falling, "dV/dt_f", ownerName);
    } else if (std::strcmp(item, "R_load") == 0) {
        if (ramp.rLoadGiven) {
            ERR_LineError("%s Already Defined For Model '%s'", "R_load", ownerName);
            return;
        }
        LINEITEMS items;
        if (!CMN_SplitLine(text, 3, '=', items)) return;
        if (items.uiItemCount < 3) {
            ERR_LineError("Invalid Ramp %s Line", "R_load");
            return;
        }
        if (items.uiItemCount > 3)
            ERR_LineError("Incorrect Number of Line Items (%d) For %s: Expecting %d", items.uiItemCount, "R_load", 3);
        if (std::strcmp(items.Item(1), "=") != 0) {
            ERR_LineError("Invalid Ramp %s Line", "R_load");
            return;
        }
        double v = 0.0;
        const int got = CMN_GetValue(items.Item(2), v);
        if (got == 0) {
            ERR_LineError("Invalid %s Value (\"%s\")", "R_load", items.Item(2));
            return;
        }
        ramp.rLoad = v;
        // Set only after a valid value, so a malformed R_load line may be followed by a correct
        // one without a duplicate error. The slopes behave differently: there even a faulty line
        // takes the slot.
        ramp.rLoadGiven = 1;
        if (got == 2) ERR_LineWarning("Suspicious %s %s Value (\"%s\"); Numeric in Scale", "Ramp", "R_load", items.Item(2));
    } else {
        ERR_LineError("Unknown Line Among Ramp Data");
    }
}

// Checks just that both edges were given. R_load is optional and is not reported when absent.
void Checker::RAMP_Close(const Ramp& ramp) {
    if (!ramp.rising) ERR_Error("%s Not Defined For Ramp Beginning on Line %d", "dV/dt_r", static_cast<int>(rampStart_));
    if (!ramp.falling) ERR_Error("%s Not Defined For Ramp Beginning on Line %d", "dV/dt_f", static_cast<int>(rampStart_));
}

// ---- waveforms --------------------------------------------------------------------------------

void Checker::WVFRM_Open(const char* text, std::vector<std::unique_ptr<Waveform>>& list, const char* name) {
    // Cleared first, so that after a failed allocation WVFRM_Line and WVFRM_Close do nothing
    // instead of working on the previous waveform.
    waveform_ = nullptr;
    if (!CMN_Malloc(sizeof(Waveform))) {
        ERR_LineBug("Unable to Allocate Memory: %s %d", "ibis/WVFRM", __LINE__);
        return;
    }
    const size_t before = list.size();
    list.push_back(std::make_unique<Waveform>());
    // The size from before the insertion is tested, so 100 waveforms pass and the 101st is
    // reported, though still stored.
    if (before >= 100) ERR_LineError("More than 100 %ss are defined", name);
    LINEITEMS items;
    if (CMN_SplitLineNoDelimiter(Argument(text), 0, items) && items.uiItemCount > 0)
        ERR_LineError("Incorrect Number of Line Items (%d) For %s: Expecting %d", items.uiItemCount + 1, name, 1);
    waveform_ = list.back().get();
    wvfrmStart_ = line_;
    firstColumn_.clear();
}

// Takes both kinds of waveform line. A known fixture name as the first item makes it a setting;
// anything else is tried as a table row, which must begin with a number or NA.
void Checker::WVFRM_Line(const char* text, const char* name) {
    if (!waveform_) return;
    Waveform& w = *waveform_;
    LINEITEMS first;
    if (!CMN_SplitLine(text, 1, '=', first)) return;
    const char* item = first.Item(0) ? first.Item(0) : "";
    static const char* const kFixtures[9] = {"R_fixture", "V_fixture", "V_fixture_min", "V_fixture_max", "C_fixture",
                                             "L_fixture", "R_dut", "L_dut", "C_dut"};
    std::optional<double>* fields[9] = {&w.rFixture, &w.vFixture, &w.vFixtureMin, &w.vFixtureMax, &w.cFixture,
                                        &w.lFixture, &w.rDut, &w.lDut, &w.cDut};
    int which = -1;
    for (int i = 0; i < 9; ++i)
        if (std::strcmp(item, kFixtures[i]) == 0) which = i;
    if (which < 0) {
        double v = 0.0;
        int na = 0;
        // Testing the first item before reading the row gives an unknown word one error of its
        // own, rather than a series of errors about missing and invalid columns.
        if (!CMN_GetValueOrNA(item, v, na)) {
            ERR_LineError("Unknown Line Among %s Data", name);
            return;
        }
        RNGP row;
        if (!RNGP_Read(text, name, "Time", row)) return;
        const int count = RNGP_Append(w.table, row);
        if (count == 101) ERR_LineError("More than 100 data points provided for %s table", name);
        if (row.x.status == kNA) {
            ERR_LineError("'NA' not allowed for %s value", "Time");
        } else if (row.x.IsNumber() && count >= 2) {
            // The new row is already in the table, so the one before it is at count - 2. Times
            // must strictly increase; the negated comparison reports equal times as well.
            const RNGP& previous = w.table.rows[static_cast<size_t>(count) - 2];
            if (previous.x.IsNumber() && !(previous.x.v < row.x.v)) ERR_LineError("Time value did not increase");
        }
        return;
    }
    const char* fixture = kFixtures[which];
    // A fixture setting after the first row is reported but still read and stored.
    if (!w.table.rows.empty()) ERR_LineError("%s specified after beginning of timing data", fixture);
    std::optional<double>& field = *fields[which];
    if (field) {
        ERR_LineError("Duplicate definition for %s %s", name, fixture);
        return;
    }
    if (!CMN_Malloc(sizeof(double))) {
        ERR_LineBug("Unable to Allocate Memory: %s %d", "ibis/WVFRM", __LINE__);
        return;
    }
    // The placeholder claims the field before its value is parsed. After a malformed line the
    // fixture counts as defined, so WVFRM_Close adds no further error, and a second line for it is
    // a duplicate.
    field = 0.0;
    LINEITEMS items;
    if (!CMN_SplitLine(text, 3, '=', items)) return;
    if (items.uiItemCount < 3) {
        ERR_LineError("Invalid %s line", name);
        return;
    }
    if (items.uiItemCount > 3)
        ERR_LineError("Incorrect Number of Line Items (%d) For %s: Expecting %d", items.uiItemCount, name, 3);
    if (std::strcmp(items.Item(1), "=") != 0) {
        ERR_LineError("Invalid %s line", name);
        return;
    }
    double v = 0.0;
    const int got = CMN_GetValue(items.Item(2), v);
    if (got == 0) {
        ERR_LineError("Invalid %s Value (\"%s\")", name, items.Item(2));
        return;
    }
    field = v;
    if (got == 2) ERR_LineWarning("Suspicious %s %s Value (\"%s\"); Numeric in Scale", name, fixture, items.Item(2));
}

// Runs the end checks of the current waveform and releases it. With fixturesRequired the waveform
// is a rising or falling one and must have R_fixture and V_fixture; without it the pulse table
// rules apply instead.
void Checker::WVFRM_Close(const char* name, bool fixturesRequired) {
    if (!waveform_) return;
    const Waveform& w = *waveform_;
    const int start = static_cast<int>(wvfrmStart_);
    if (fixturesRequired) {
        if (!w.rFixture) ERR_Error("%s Not Defined For %s Waveform Beginning on Line %d", "R_fixture", name, start);
        if (!w.vFixture) ERR_Error("%s Not Defined For %s Waveform Beginning on Line %d", "V_fixture", name, start);
    }
    const size_t rows = w.table.rows.size();
    if (rows < 2)
        ERR_Error("Require at least 2 Data Points for %s Waveform Beginning at Line %d", name, start);
    else
        CheckEndRowsNA(*this, w.table, name, wvfrmStart_, true);
    if (!fixturesRequired) {
        // Pulse tables: offsets from a rail that end where they start.
        for (int k = 0; k < 3 && rows >= 2; ++k) {
            const int corner = k == 0 ? kTyp : k == 1 ? kMin : kMax;
            const Value& first = w.table.rows.front().At(corner);
            const Value& last = w.table.rows.back().At(corner);
            // The comparison is exact, so the last offset has to read as the same number as the
            // first. With 0 at the start, an end of 0.001 is an error.
            if (first.status != kNA && last.status != kNA && first.v != last.v)
                ERR_Error("First %s Value should be the same as the Last for %s Waveform Beginning at Line %d",
                          kCornerLabels[k], name, start);
        }
        // The expected sign of the offsets hangs on this text, so it must stay the same as the
        // name SUBMDL_Close passes.
        const bool gnd = std::strcmp(name, "GND Pulse Table") == 0;
        for (int k = 0; k < 3; ++k) {
            const int corner = k == 0 ? kTyp : k == 1 ? kMin : kMax;
            for (const RNGP& r : w.table.rows) {
                const Value& v = r.At(corner);
                // Offsets with the right sign or of zero are passed over: ground pulses should not
                // go below zero, power pulses not above it. The first offender is reported and
                // ends the column, so there is at most one warning for each corner.
                if (!v.IsNumber() || (gnd ? v.v >= 0 : v.v <= 0)) continue;
                ERR_Warning(gnd ? "Found some %s (%s) offsets less than 0 for Table Beginning at Line %d"
                                : "Found some %s (%s) offsets greater than 0 for Table Beginning at Line %d",
                            name, kCornerLabels[k], start);
                break;
            }
        }
    }
    waveform_ = nullptr;
}

// ---- table arithmetic ------------------------------------------------------------------------

namespace {
// The largest size_t, which cannot be a row index; TABLE_Interpolate uses it for "no such row".
constexpr size_t kNone = static_cast<size_t>(-1);

// A row is usable for a corner only if both its voltage and its current there are numbers. One row
// can thus be valid for the typical corner and not for the minimum.
bool ValidAt(const RNGP& r, int corner) { return r.x.IsNumber() && r.At(corner).IsNumber(); }
}  // namespace

const char* CornerName(int corner) {
    return corner == kTyp ? "TYP" : corner == kMin ? "MIN" : corner == kMax ? "MAX" : "UNK";
}

// Returns 0 for a null range or a corner without a number, and then leaves value untouched, so a
// caller can preset a default.
int RANGE_GetCorner(const RNG* range, int corner, double& value) {
    if (!range || !range->At(corner).IsNumber()) return 0;
    value = range->At(corner).v;
    return 1;
}

Rails ModelRails(const MDL& m, int corner) {
    // Lays one range over a rail: first its typical value, then the asked corner if that is a
    // number. The typical value of a later range therefore also overrides the corner of an earlier
    // one.
    auto layer = [corner](double& rail, const RNG* r) {
        if (!r) return;
        if (r->typ.IsNumber()) rail = r->typ.v;
        if (corner != kTyp && r->At(corner).IsNumber()) rail = r->At(corner).v;
    };
    const bool ecl = m.type == kInputECL || m.type == kOutputECL || m.type == kIOECL || m.type == kThreeStateECL;
    Rails rails;
    // The general voltage range comes first and the specific reference second, so the reference
    // wins. For the minimum corner, a voltage range of 3.3 with minimum 3.0 sets the pullup rail
    // to 3.0; a pullup reference of 5 with minimum NA then makes it 5.
    layer(rails.pullup, m.voltageRange.get());
    layer(rails.pullup, m.pullupRef.get());
    // For ECL types the pulldown rail starts from the voltage range as well. For other types it
    // keeps its default unless a pulldown reference is given.
    if (ecl) layer(rails.pulldown, m.voltageRange.get());
    layer(rails.pulldown, m.pulldownRef.get());
    layer(rails.powerClamp, m.voltageRange.get());
    layer(rails.powerClamp, m.powerClampRef.get());
    layer(rails.gndClamp, m.gndClampRef.get());
    return rails;
}

void TABLE_Reverse(Table& t) { std::reverse(t.rows.begin(), t.rows.end()); }

// Two valid rows are the least that define a line, so the scan stops at the second one.
bool TABLE_TooShort(const Table& t, int corner) {
    int valid = 0;
    for (const RNGP& r : t.rows)
        if (ValidAt(r, corner) && ++valid >= 2) return false;
    return true;
}

void TABLE_ShiftX(Table& t, double offset) {
    for (RNGP& r : t.rows)
        if (r.x.status != kNotGiven) r.x.v += offset;
}

// Negates the voltages but leaves the rows in place, so the direction of the table flips: -1, 0, 2
// becomes 1, 0, -2. A direction taken earlier must be determined again, or the table reversed.
void TABLE_MirrorX(Table& t) {
    for (RNGP& r : t.rows)
        if (r.x.status != kNotGiven) r.x.v = -r.x.v;
}

// Returns 1 for rising and -1 for falling voltages, judged by the first two numbers that differ. 0
// means that there is no such pair, as in an empty table or one of a single voltage. Later changes
// of direction go unnoticed.
int TABLE_Direction(const Table& t) {
    bool have = false;
    double last = 0.0;
    for (const RNGP& r : t.rows) {
        if (!r.x.IsNumber()) continue;
        if (!have) {
            have = true;
            last = r.x.v;
        } else if (r.x.v != last) {
            return r.x.v > last ? 1 : -1;
        }
    }
    return 0;
}

// Finds the current at v on the line through two neighbouring valid rows, and extends the end
// segments beyond the table. The cursor lets a run of calls continue where the last one stopped,
// so v must move in the table's direction between calls; otherwise the cursor has to go back to 0.
// Each corner needs its own cursor, as the valid rows differ.
int TABLE_Interpolate(const Table& t, size_t& cursor, int direction, double v, int corner, double& current) {
    const std::vector<RNGP>& r = t.rows;
    const size_t n = r.size();
    if (direction == 0 || cursor >= n) return 0;
    auto nextValid = [&](size_t i) {
        while (i < n && !ValidAt(r[i], corner)) ++i;
        return i;
    };
    auto previousValid = [&](size_t i) {
        while (i-- > 0)
            if (ValidAt(r[i], corner)) return i;
        return kNone;
    };
    size_t cur = nextValid(cursor);
    if (cur == n) {
        // No valid row is left from the cursor on. Moving it to the end makes later calls with
        // this cursor return at once.
        cursor = n;
        return 0;
    }
    size_t prev = kNone;
    for (;;) {
        const double x = r[cur].x.v;
        // Walks until the row at cur has reached v, or stays at the last valid row. With voltages
        // 0, 1, 2 and v = 1.5 it stops at 2 with prev on 1; for v = 3 it stops at the same pair,
        // which is then extended.
        if (direction > 0 ? v <= x : v >= x) break;
        const size_t next = nextValid(cur + 1);
        if (next == n) break;
        prev = cur;
        cur = next;
    }
    size_t a = prev, b = cur;
    // v is not beyond the first row looked at, so there is no earlier row from this walk. The line
    // is taken through that row and the next one; a lone valid row is paired with itself.
    if (prev == kNone) {
        const size_t next = nextValid(cur + 1);
        a = cur;
        b = next == n ? cur : next;
    }
    double x1 = r[a].x.v;
    // Two rows at one voltage give no slope, so the pair moves back by one valid row if there is
    // one. For (0, 0), (1, 5), (1, 9) and v = 2 the pair becomes the first two rows and the
    // current 10.
    if (x1 == r[b].x.v) {
        const size_t earlier = previousValid(a);
        if (earlier != kNone) {
            b = a;
            a = earlier;
            x1 = r[a].x.v;
        }
        // If the voltages still coincide, the nudge keeps the division below from being by zero.
        // With a single valid row y1 equals y2, and the result is the current of that row for
        // every v.
        if (x1 == r[b].x.v) x1 += direction > 0 ? 1e-5 : -1e-5;
    }
    const double y1 = r[a].At(corner).v, x2 = r[b].x.v, y2 = r[b].At(corner).v;
    // With the rows (0, 0), (1, 10), (2, 40), v = 1.5 gives 10 + 30 / 1 * 0.5 = 25, and v = 3
    // gives 10 + 30 * 2 = 70 by extension.
    current = y1 + (y2 - y1) / (x2 - x1) * (v - x1);
    // Stores the lower row of the pair rather than the upper one, so the next call can still use
    // this segment.
    cursor = a;
    return 1;
}

// For a single lookup: it starts from the first row every time, so the voltages may come in any
// order. Returns 0 when the table has no direction or the corner has no valid row, and leaves
// current alone.
int TABLE_ValueAt(const Table& t, int corner, double v, double& current) {
    const int direction = TABLE_Direction(t);
    if (direction == 0) return 0;
    size_t cursor = 0;
    return TABLE_Interpolate(t, cursor, direction, v, corner, current);
}

// A table that carries no current at any voltage. It needs two rows at different voltages, since
// TABLE_Direction would return 0 for a single one and interpolation would be refused. It is built
// once, on the first call, and shared by reference.
const Table& TABLE_Zero() {
    static const Table zero = [] {
        Table t;
        for (double v : {0.0, 1.0}) {
            RNGP r;
            r.x = {v, kNumber};
            r.typ = r.min = r.max = {0.0, kNumber};
            t.rows.push_back(r);
        }
        return t;
    }();
    return zero;
}

Table TABLE_Sum(const Table* a, const Table* b, int mask) {
    // Falling tables take part as rising copies; the inputs stay as they are.
    Table rising[2];
    const Table* in[2] = {nullptr, nullptr};
    const Table* given[2] = {a, b};
    for (int k = 0; k < 2; ++k) {
        // A null table, or one without two different voltages, leaves in[k] null and adds nothing
        // to the sum. If that holds for both, the result has no rows.
        if (!given[k]) continue;
        const int direction = TABLE_Direction(*given[k]);
        if (direction == 0) continue;
        if (direction < 0) {
            rising[k] = *given[k];
            TABLE_Reverse(rising[k]);
            in[k] = &rising[k];
        } else {
            in[k] = given[k];
        }
    }
    Table result;
    auto advance = [](const Table* t, size_t i) {
        while (t && i < t->rows.size() && !t->rows[i].x.IsNumber()) ++i;
        return i;
    };
    auto ended = [](const Table* t, size_t i) { return !t || i >= t->rows.size(); };
    // walk holds the next row of each table whose voltage has yet to be output. cursors holds the
    // interpolation positions, one for each table and corner, and moves independently of walk.
    size_t walk[2] = {advance(in[0], 0), advance(in[1], 0)};
    size_t cursors[2][3] = {};
    bool haveLast = false;
    double last = 0.0;
    static const int kCorners[3] = {kMin, kTyp, kMax};
    while (!ended(in[0], walk[0]) || !ended(in[1], walk[1])) {
        double v;
        if (!ended(in[0], walk[0]) && !ended(in[1], walk[1])) {
            const double va = in[0]->rows[walk[0]].x.v, vb = in[1]->rows[walk[1]].x.v;
            // Merges the voltages of both tables, the lower one first. Voltages closer than 1e-5
            // become one row and both tables advance; with 0, 1 and 0.5, 1 the result has rows at
            // 0, 0.5 and 1. Each pass advances at least one table, so the loop ends.
            if (std::fabs(va - vb) < 1e-5) {
                v = va;
                walk[0] = advance(in[0], walk[0] + 1);
                walk[1] = advance(in[1], walk[1] + 1);
            } else if (va < vb) {
                v = va;
                walk[0] = advance(in[0], walk[0] + 1);
            } else {
                v = vb;
                walk[1] = advance(in[1], walk[1] + 1);
            }
        } else {
            // The loop condition guarantees that one table still has rows, so if the first has
            // ended it must be the second.
            const int k = ended(in[0], walk[0]) ? 1 : 0;
            v = in[k]->rows[walk[k]].x.v;
            walk[k] = advance(in[k], walk[k] + 1);
        }
        // A table that is not monotonic can make the voltage step back. The cursors only move
        // forward, so they restart from the first row.
        if (haveLast && v < last)
            for (auto& c : cursors) c[0] = c[1] = c[2] = 0;
        haveLast = true;
        last = v;
        RNGP row;
        row.x = {v, kNumber};
        for (int c = 0; c < 3; ++c) {
            const int corner = kCorners[c];
            // The corners are bits of the mask. A corner not asked for keeps the default value of
            // a fresh row.
            if (!(mask & corner)) continue;
            double sum = 0.0, part = 0.0;
            bool any = false;
            // Both tables contribute at every voltage, extended beyond their own range if needed.
            // If only one has valid data for the corner, the sum is its current alone; if neither
            // has, the corner stays without a number while the row is still added.
            for (int k = 0; k < 2; ++k)
                if (in[k] && TABLE_Interpolate(*in[k], cursors[k][c], 1, v, corner, part)) {
                    sum += part;
                    any = true;
                }
            if (any) row.At(corner) = {sum, kNumber};
        }
        result.rows.push_back(row);
    }
    return result;
}

}  // namespace ibis
