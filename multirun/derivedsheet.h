// The curve rows behind the Properties sheet of a performance or FFT window.
// The sheet's pages edit copies of the window's curves (plotprops); these
// rows say what each curve shows. The rows sit beside the curve copies and
// change with them, so that Add and Delete never leave a curve without its
// row or a row without its curve. OK and Apply write the rows into the
// window, Cancel the rows of the opening.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "multirun/derivedplot.h"
#include "plots/plotprops.h"

struct PlotRunState;

namespace multirun {

class DerivedSheetRows {
public:
    DerivedSheetRows(plotprops::SheetState& sheet, CPDDoc& doc);

    // The rows of the window, one per curve copy (curves without a row get
    // an empty one).
    void Open();
    // Appends a copy of the selected curve and row and selects it: the row
    // measures the same until edited and takes the smallest positive
    // identifier that neither a working row nor a row of the opening uses;
    // the curve gets `gridDivisions` per axis. The new curve's index.
    int Add(const int gridDivisions[2]);
    // Deletes the selected curve and row; the selection stays at its index
    // (the last curve when the last went). False with fewer than two curves.
    bool Delete();
    // The selected curve into plot group `group` (1-9): refused, the curve
    // keeping its group, when a curve of that group lays another variable
    // along X. True when taken; the group's rows then share one X Auto
    // Scale (on only when on in all of them), and one Y Auto Scale when the
    // group shares its Y scale (`sameYScales`).
    bool MoveToGroup(int group, bool sameYScales);
    // The selected row's Auto Scale of `axis`: an X flag goes to every row
    // of the selected curve's plot group, which shares one X range; a Y flag
    // too when the group shares its Y scale.
    void SetAutoScale(int axis, bool on, bool sameYScales);
    // After a case choice of the selected row changed: when the variable
    // `code` (kVarTemperature or kVarStepBase + panel) now shows all cases,
    // every other variable showing all cases goes back to its first case, in
    // the selected row and in the others; then every row takes the selected
    // row's pattern of "All" (a variable all cases in the selected row is so
    // in every row; one that is not, is not in any).
    void ChooseCases(int code);
    // An X variable chosen for the selected row goes to every row of its
    // plot group.
    void SpreadXVariable();
    // The selected row's performance text or FFT waveform; the curve's Y
    // text follows.
    void SetExpression(const std::string& text, const PlotRunState& state);
    // The rows into the window: the working rows (OK, Apply) or those of the
    // opening (Cancel), each taking the plot group, visibility, style and
    // axis ranges of the window's curve of its index as the pages stored
    // them (the Auto Scale flags stay the rows'); with the working rows,
    // formats that differ from those shown at opening (or at the Add that
    // made the row) become the row's own, kept in the window's record.
    void Store(bool working);

    int Selected() const;
    DerivedPlotRow* SelectedRow();

    std::vector<DerivedPlotRow> Saved;
    std::vector<DerivedPlotRow> Working;

private:
    plotprops::SheetState& sheet_;
    CPDDoc& doc_;
};

}  // namespace multirun
