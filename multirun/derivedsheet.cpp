/*
 * Keeps one row per curve copy of a property sheet and changes both together while the user edits.
 * Open fills the rows from the window's document, the editing methods work on Working and on the
 * sheet's WorkingCurves at the same index, and Store hands a set of rows back to the document. The
 * sheet's CurveCount, not the size of either array, says how many entries are in use. Scale flags
 * and the X variable are spread over a plot group, the "All" case choices over every row.
 */
#include "multirun/derivedsheet.h"

#include <algorithm>

#include "plots/curve.h"
#include "plots/plotrunstate.h"

namespace multirun {

namespace {

// The case of `code` in a source: the temperature or a panel's.
int32_t* ds_Case(PlotSource& source, int code) {
    // Returns a pointer so that callers can change the choice in place; kVarStepBase + 1 gives
    // StepCase[1], and a code outside the three kinds gives null.
    if (code == kVarTemperature) return &source.TemperatureCase;
    if (code == kVarCase) return &source.MonteCarloCase;
    if (code >= kVarStepBase && code < kVarStepBase + kSourcePanelCount) return &source.StepCase[code - kVarStepBase];
    return nullptr;
}

// Every case variable a source holds, as codes.
std::vector<int> ds_CaseCodes() {
    std::vector<int> codes{kVarTemperature, kVarCase};
    for (int p = 0; p < kSourcePanelCount; ++p) codes.push_back(kVarStepBase + p);
    return codes;
}

}  // namespace

DerivedSheetRows::DerivedSheetRows(plotprops::SheetState& sheet, CPDDoc& doc) : sheet_(sheet), doc_(doc) {}

void DerivedSheetRows::Open() {
    Saved = doc_.SheetRows();
    // A negative curve count is taken as zero, and surplus rows are dropped, so index i means the
    // same curve in both lists.
    Saved.resize(static_cast<size_t>(std::max(sheet_.CurveCount, 0)));
    // The figures a row would keep are those its curve shows; whether it
    // keeps them stays the row's.
    for (size_t i = 0; i < Saved.size() && i < doc_.Curves.size(); ++i) {
        // FormatsOfCurve returns formats that are not set, so the row's own flag is carried over.
        // Store later compares against these figures to find out whether the user changed them.
        RowFormats shown = FormatsOfCurve(doc_.Curves[i]);
        shown.Set = Saved[i].Formats.Set;
        Saved[i].Formats = std::move(shown);
    }
    Working = Saved;
}

int DerivedSheetRows::Selected() const {
    // Gives -1 without curves, otherwise an index pulled into range: a selection of 7 with three
    // curves counts as 2.
    if (sheet_.CurveCount <= 0) return -1;
    return std::clamp(sheet_.SelectedCurve, 0, sheet_.CurveCount - 1);
}

DerivedPlotRow* DerivedSheetRows::SelectedRow() {
    const int s = Selected();
    return s >= 0 && s < static_cast<int>(Working.size()) ? &Working[static_cast<size_t>(s)] : nullptr;
}

int DerivedSheetRows::Add(const int gridDivisions[2]) {
    const int s = Selected();
    if (s < 0 || s >= static_cast<int>(Working.size())) return -1;
    std::vector<int32_t> used;
    for (const DerivedPlotRow& r : Working) used.push_back(r.PlotId);
    // Identifiers of the opening stay reserved even after their row was deleted, as Cancel brings
    // those rows back. With 1 and 2 at the opening and 2 deleted since, the new row gets 3.
    for (const DerivedPlotRow& r : Saved) used.push_back(r.PlotId);
    DerivedPlotRow row = Working[static_cast<size_t>(s)];
    row.PlotId = CPDDoc::NextPlotId(used);
    PlotCurve curve;
    curve.CopyFrom(sheet_.WorkingCurves[static_cast<size_t>(s)]);
    curve.CurveId = row.PlotId;
    for (int a = kAxisX; a <= kAxisY; ++a)
        if (gridDivisions[a] > 0 && curve.RangeHigh[a] != curve.RangeLow[a]) {
            // A range of 0 to 10 with 5 divisions gives a step of 2, for grid and minor grid
            // alike. An axis with no divisions or an empty range keeps the copied steps.
            curve.GridStep[a] = (curve.RangeHigh[a] - curve.RangeLow[a]) / gridDivisions[a];
            curve.MinorStep[a] = curve.GridStep[a];
        }
    // The curve arrays may hold more than the sheet's count; the new one
    // goes right after the last curve in use.
    const size_t at = static_cast<size_t>(sheet_.CurveCount);
    sheet_.WorkingCurves.resize(std::max(sheet_.WorkingCurves.size(), at + 1));
    sheet_.WorkingCurves[at] = std::move(curve);
    // Cuts or fills the rows to the old curve count, so that the appended row lands at the same
    // index as its curve.
    Working.resize(at);
    Working.push_back(std::move(row));
    ++sheet_.CurveCount;
    sheet_.SelectedCurve = static_cast<int>(at);
    return static_cast<int>(at);
}

bool DerivedSheetRows::Delete() {
    // One curve always remains, which also means Selected cannot give -1 below.
    if (sheet_.CurveCount < 2) return false;
    const int s = Selected();
    // Closes the gap in both arrays alike; Working must hold a row for each curve in use. Deleting
    // index 1 of three moves 2 to 1 and keeps the selection at 1, while deleting index 2 moves the
    // selection to 1.
    for (int i = s; i + 1 < sheet_.CurveCount; ++i) {
        Working[static_cast<size_t>(i)] = Working[static_cast<size_t>(i + 1)];
        sheet_.WorkingCurves[static_cast<size_t>(i)].CopyFrom(sheet_.WorkingCurves[static_cast<size_t>(i + 1)]);
    }
    --sheet_.CurveCount;
    Working.resize(static_cast<size_t>(sheet_.CurveCount));
    sheet_.WorkingCurves.resize(static_cast<size_t>(sheet_.CurveCount));
    sheet_.SelectedCurve = std::min(s, sheet_.CurveCount - 1);
    return true;
}

bool DerivedSheetRows::MoveToGroup(int group, bool sameYScales) {
    const int s = Selected();
    if (s < 0 || group < 1 || group > 9 || s >= static_cast<int>(Working.size())) return false;
    const int32_t x = Working[static_cast<size_t>(s)].Source.XVariable;
    // The whole group is checked before anything is written, so a refused move leaves curve and
    // row as they were.
    for (int i = 0; i < sheet_.CurveCount && i < static_cast<int>(Working.size()); ++i)
        if (i != s && sheet_.WorkingCurves[static_cast<size_t>(i)].PlotNumber == group &&
            Working[static_cast<size_t>(i)].Source.XVariable != x)
            return false;
    // The group number is held twice, in the curve copy and in the row, and both must change
    // together.
    sheet_.WorkingCurves[static_cast<size_t>(s)].PlotNumber = group;
    Working[static_cast<size_t>(s)].PlotNumber = group;
    // The moved curve already counts as a member here. If it has Auto Scale off and joins two
    // curves that have it on, the first pass finds 0 and the second writes 0 to all three. Y is
    // included only when the group shares its Y scale.
    for (int a = kAxisX; a <= (sameYScales ? kAxisY : kAxisX); ++a) {
        int32_t all = 1;
        for (int i = 0; i < sheet_.CurveCount && i < static_cast<int>(Working.size()); ++i)
            if (sheet_.WorkingCurves[static_cast<size_t>(i)].PlotNumber == group &&
                !Working[static_cast<size_t>(i)].Axis[a].AutoScale)
                all = 0;
        for (int i = 0; i < sheet_.CurveCount && i < static_cast<int>(Working.size()); ++i)
            if (sheet_.WorkingCurves[static_cast<size_t>(i)].PlotNumber == group)
                Working[static_cast<size_t>(i)].Axis[a].AutoScale = all;
    }
    return true;
}

void DerivedSheetRows::SetAutoScale(int axis, bool on, bool sameYScales) {
    const int s = Selected();
    if (s < 0 || s >= static_cast<int>(Working.size()) || axis < kAxisX || axis > kAxisY) return;
    // Set before the early return, so a Y axis with a scale of its own still takes the flag.
    Working[static_cast<size_t>(s)].Axis[axis].AutoScale = on ? 1 : 0;
    if (axis == kAxisY && !sameYScales) return;
    const int group = sheet_.WorkingCurves[static_cast<size_t>(s)].PlotNumber;
    for (int i = 0; i < sheet_.CurveCount && i < static_cast<int>(Working.size()); ++i)
        if (sheet_.WorkingCurves[static_cast<size_t>(i)].PlotNumber == group)
            Working[static_cast<size_t>(i)].Axis[axis].AutoScale = on ? 1 : 0;
}

void DerivedSheetRows::ChooseCases(int code) {
    DerivedPlotRow* selected = SelectedRow();
    if (!selected) return;
    PlotSource& source = selected->Source;
    // Null for a code that names no case variable; the step that clears the other variables is
    // then skipped, but the pattern is still spread.
    const int32_t* changed = ds_Case(source, code);
    if (changed && *changed == AllCases)
        for (int other : ds_CaseCodes())
            if (other != code)
                if (int32_t* c = ds_Case(source, other); c && *c == AllCases) *c = 0;
    // Only the "All" pattern is copied, not the case numbers: a row at case 3 stays there when the
    // selected row shows case 2, and goes to case 0 only if it showed all cases.
    for (DerivedPlotRow& row : Working) {
        if (&row == selected) continue;
        for (int c : ds_CaseCodes()) {
            int32_t* mine = ds_Case(row.Source, c);
            const int32_t theirs = *ds_Case(source, c);
            if (theirs == AllCases)
                *mine = AllCases;
            else if (*mine == AllCases)
                *mine = 0;
        }
    }
}

void DerivedSheetRows::SpreadXVariable() {
    const int s = Selected();
    if (s < 0 || s >= static_cast<int>(Working.size())) return;
    // Membership is read from the curve copies, whose group number is the one the sheet's pages
    // edit.
    const int group = sheet_.WorkingCurves[static_cast<size_t>(s)].PlotNumber;
    for (int i = 0; i < sheet_.CurveCount && i < static_cast<int>(Working.size()); ++i)
        if (sheet_.WorkingCurves[static_cast<size_t>(i)].PlotNumber == group)
            Working[static_cast<size_t>(i)].Source.XVariable = Working[static_cast<size_t>(s)].Source.XVariable;
}

void DerivedSheetRows::SetExpression(const std::string& text, const PlotRunState& state) {
    DerivedPlotRow* row = SelectedRow();
    if (!row) return;
    row->Source.Expression = text;
    std::string y;
    // Only the Y text is asked for. When the source yields none, the typed expression itself
    // labels the curve.
    row->Source.GetAxisTexts(state, nullptr, &y);
    sheet_.WorkingCurves[static_cast<size_t>(Selected())].ExprText[kAxisY] = y.empty() ? text : y;
}

void DerivedSheetRows::Store(bool working) {
    // Works on a copy, so Working keeps the figures it had and a second Apply compares the formats
    // with them again.
    std::vector<DerivedPlotRow> rows = working ? Working : Saved;
    for (size_t i = 0; i < rows.size() && i < doc_.Curves.size(); ++i) {
        const PlotCurve& c = doc_.Curves[i];
        // Group numbers are forced into 1 to 9, so 0 becomes 1 and 12 becomes 9.
        rows[i].PlotNumber = std::clamp<int32_t>(c.PlotNumber, 1, 9);
        rows[i].Hidden = c.Hidden == 1 ? 1 : 0;
        rows[i].Style = c.Style;
        // The ranges are taken for fitted axes too; AutoScale is left alone and decides at the
        // next build whether they count.
        for (int a = kAxisX; a <= kAxisY; ++a) {
            RowAxis& axis = rows[i].Axis[a];
            axis.Low = c.RangeLow[a];
            axis.High = c.RangeHigh[a];
            axis.Grid = c.GridStep[a];
            axis.Minor = c.MinorStep[a];
        }
        // Formats changed on the page are kept from now on; a row whose
        // formats nobody changed keeps following its curve's.
        if (!working) continue;
        RowFormats stored = FormatsOfCurve(c);
        // A row already set takes the curve's present figures in any case; an unset one becomes
        // set only when they differ, and otherwise remains free to follow its curve.
        if (rows[i].Formats.Set || !stored.SameFigures(rows[i].Formats)) {
            stored.Set = true;
            rows[i].Formats = std::move(stored);
        }
    }
    doc_.SetSheetRows(rows);
}

}  // namespace multirun
