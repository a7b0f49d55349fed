// The series description of Series and Series_switch models: the series
// values, the series V-I table and the MOSFET tables, and their end checks.
#include <cmath>
#include <cstring>

#include "ibis/checker.h"

namespace ibis {

// Series lines need a series model; the first one of a model without an open
// description opens its [On] description.
bool Checker::MDL_SeriesCheck(MDL& m) {
    if (m.type != kSeries && m.type != kSeriesSwitch) {
        ERR_LineError("Keyword is valid only for Series and Series_switch models");
        return false;
    }
    // Whatever description is already open stays in use. The message below therefore comes from
    // the first series line that finds none open, and the lines after it do not repeat it.
    if (series_) return true;
    if (m.type == kSeriesSwitch) ERR_LineError("No preceding [On] or [Off] keyword found. Assuming [On]");
    // An [On] description already held by the model is taken up again rather than replaced, which
    // keeps the values read into it. The model owns it through seriesOn; series_ merely borrows
    // the pointer and goes stale if that slot is reset.
    if (!m.seriesOn) {
        if (!CMN_Malloc(sizeof(SINFO))) {
            ERR_LineBug("Unable to Allocate Memory: %s %d", "ibis/SINFO", __LINE__);
            return false;
        }
        m.seriesOn = std::make_unique<SINFO>();
    }
    series_ = m.seriesOn.get();
    return true;
}

// Puts a fresh description into the slot and returns a borrowed pointer to it, or null when
// CMN_Malloc gives nothing. On a repeated keyword the earlier description is destroyed and the
// later one takes its place, so pointers into the old one must not be used afterwards.
SINFO* Checker::SINFO_Open(const char* text, std::unique_ptr<SINFO>& slot, const char* label) {
    if (slot) {
        ERR_LineError("%s Series Info: Already Defined for this model", label);
        slot.reset();
    }
    if (!CMN_Malloc(sizeof(SINFO))) {
        ERR_LineBug("Unable to Allocate Memory: %s %d", "ibis/SINFO", __LINE__);
        return nullptr;
    }
    slot = std::make_unique<SINFO>();
    const char* close = std::strchr(text, ']');
    LINEITEMS items;
    // The keyword counts as one item itself, hence the + 1: one stray word after the bracket is
    // reported as 2 items where 1 is expected.
    if (CMN_SplitLineNoDelimiter(close ? close + 1 : "", 0, items) && items.uiItemCount > 0)
        ERR_LineError("Incorrect Number of Line Items (%d) For %s: Expecting %d", items.uiItemCount + 1, label, 1);
    return slot.get();
}

// Appends an entry and makes it the current one for SMOS_Line and SMOS_Close. Clearing smos_ first
// means that after a failed allocation the following lines are ignored instead of landing in the
// previous entry.
void Checker::SMOS_Open(const char* text, std::vector<std::unique_ptr<SMOS>>& list) {
    smos_ = nullptr;
    if (!CMN_Malloc(sizeof(SMOS))) {
        ERR_LineBug("Unable to Allocate Memory: %s %d", "ibis/SMOS", __LINE__);
        return;
    }
    if (list.size() >= 100) ERR_LineError("More than 100 [Series_MOSFET]s are defined");
    list.push_back(std::make_unique<SMOS>());
    const char* close = std::strchr(text, ']');
    LINEITEMS items;
    if (CMN_SplitLineNoDelimiter(close ? close + 1 : "", 0, items) && items.uiItemCount > 0)
        ERR_LineError("Incorrect Number of Line Items (%d) For %s: Expecting %d", items.uiItemCount + 1,
                      "[Series_MOSFET]", 1);
    smos_ = list.back().get();
    smos_->line = line_;
    vdsNext_ = true;
}

void Checker::SMOS_Line(const char* text) {
    if (!smos_) return;
    SMOS& s = *smos_;
    if (!vdsNext_) {
        if (s.table) CRV_Row(text, *s.table, "Series_MOSFET");
        return;
    }
    // The flag drops before the line is parsed, so the first line after the keyword uses up the
    // Vds slot even when it is wrong. All later lines of this entry are then treated as table
    // rows.
    vdsNext_ = false;
    LINEITEMS first;
    if (!CMN_SplitLine(text, 1, '=', first)) return;
    if (!first.Item(0) || std::strcmp(first.Item(0), "Vds") != 0) {
        ERR_LineError("Unknown data line in Series_MOSFET");
        return;
    }
    if (s.vds) {
        ERR_LineError("Vds is already defined");
        return;
    }
    if (!CMN_Malloc(sizeof(double))) {
        ERR_LineBug("Unable to Allocate Memory: %s %d", "ibis/SMOS", __LINE__);
        return;
    }
    // The placeholder marks Vds as given before its value is parsed. A malformed line thus gets
    // its own error here, and SMOS_Close does not add that Vds was not specified.
    s.vds = 0.0;
    LINEITEMS items;
    if (!CMN_SplitLine(text, 3, '=', items)) return;
    if (items.uiItemCount < 3) {
        ERR_LineError("Invalid %s Line", "Vds");
        return;
    }
    if (items.uiItemCount > 3) ERR_LineError("Incorrect Number of Line Items (%d) For %s: Expecting %d", items.uiItemCount, "Vds", 3);
    if (std::strcmp(items.Item(1), "=") != 0) {
        ERR_LineError("Invalid %s Line", "Vds");
        return;
    }
    double v = 0.0;
    if (!CMN_GetValue(items.Item(2), v)) ERR_LineError("Invalid %s Value (\"%s\")", "Vds", items.Item(2));
    else s.vds = v;
}

void Checker::SMOS_Close(const MDL& model) {
    if (!smos_) return;
    const SMOS& s = *smos_;
    const int line = static_cast<int>(s.line);
    if (!s.vds) ERR_Error("Model %s: Vds not specified for [Series MOSFET] defined on line %d", model.name.c_str(), line);
    else if (*s.vds < 0)
        ERR_Error("Model %s: Vds should be >= 0 for [Series MOSFET] defined on line %d", model.name.c_str(), line);
    // CRV_Close judges the current direction from the extremes gathered since the last CRV_Open,
    // so this has to run before another V-I table is opened.
    if (s.table) CRV_Close(model.name.c_str(), model.type, kSeriesMosfet, s.table.get(), "Series_MOSFET", "Model");
    smos_ = nullptr;
}

void Checker::SINFO_Check(const SINFO& s, const char* modelName, const char* label) {
    if (!s.rSeries && !s.lSeries && !s.cSeries && !s.seriesCurrent && s.mosfets.empty())
        ERR_Error("Model %s %s: No series data found", modelName, label);
    // The label is compared as text, so the [Off] rule depends on the caller passing exactly
    // "[Off]".
    if (std::strcmp(label, "[Off]") == 0 && !s.mosfets.empty())
        ERR_Error("Model %s: [Series_MOSFET] is not allowed in conjunction with the [Off] keyword", modelName);
    if (s.rlSeries && !s.lSeries)
        ERR_Error("Model %s %s: Rl_series cannot be specified if L_series is not specified", modelName, label);
    if (s.rcSeries && !s.cSeries)
        ERR_Error("Model %s %s: Rc_series cannot be specified if C_series is not specified", modelName, label);
    if (s.lcSeries && !s.cSeries)
        ERR_Error("Model %s %s: Lc_series cannot be specified if C_series is not specified", modelName, label);
    // Each unordered pair is compared once, and entries without Vds are passed over. Three entries
    // at 0.5 give three errors, for the pairs 0-1, 0-2 and 1-2.
    for (size_t i = 0; i < s.mosfets.size(); ++i)
        for (size_t j = i + 1; j < s.mosfets.size(); ++j) {
            const SMOS& a = *s.mosfets[i];
            const SMOS& b = *s.mosfets[j];
            if (a.vds && b.vds && std::fabs(*a.vds - *b.vds) < 1e-9)
                ERR_Error("Model %s %s: Found two Series_MOSFETs with identical Vds value %e", modelName, label, *a.vds);
        }
}

}  // namespace ibis
