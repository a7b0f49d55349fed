// The "Save Curves" page of a 2D plot window's Properties sheet: chosen runs
// of chosen curves saved as named waveforms into a waveform file (USR), at a
// number of evenly spaced points or with the run's own points, and waveforms
// deleted from such a file.
#pragma once

#include "plots/savecurves.h"
#include "plots/ui/plotpage.h"

namespace savecurves {
constexpr unsigned Template = 15700, WideTemplate = 15720;
constexpr int CurveList = 15701, SaveButton = 15702, DeleteButton = 15703, CurveText = 15704;
constexpr int NameEdit = 15705, BrowseButton = 15706, FileEdit = 15707, PointsEdit = 15708, ActualPoints = 15709;
constexpr int FileLimit = 260;
}  // namespace savecurves

class CG2DWaveformPage : public CPlotPage {
public:
    explicit CG2DWaveformPage(plotprops::SheetState& sheet);
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnControl(int id, platform::Notify what) override;

    // The curve of the list's current item (-1 none).
    int CurrentCurve() const;
    // The Delete command: the file's waveforms in a list; the chosen ones go.
    void DeleteWaveforms();
    plotprops::SaveCurvesRules::SaveResult SaveSelected();

    plotprops::SaveCurvesRules rules;

private:
    void Refresh();
    void RefreshPoints();
    void Browse();
    plotprops::SheetState& sheet_;
    bool showing_ = false;
};
