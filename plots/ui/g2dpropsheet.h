// The Properties sheet of a 2D plot window (F10, a double click on the plot
// that no graphic object takes, the analysis limits' "Properties..."): the
// Plot page (title, which curves show, plot groups, plot type of AC runs),
// the Scales and Formats page (ranges, grids, log axes, scale factors, units,
// number formats and the window's scaling switches) and the window's Tool Bar
// page. The pages edit copies of the curves; OK and Apply store them, Cancel
// puts back what the window had when the sheet opened, and an accepted sheet
// writes the plot groups, formats and (with "Save Range Edits") the ranges
// into the curve rows of the analysis limits.
#pragma once

#include <memory>
#include <set>
#include <vector>
#include <string>

#include "plots/plotprops.h"
#include "plots/ui/colorpage.h"
#include "plots/ui/fftpage.h"
#include "plots/ui/numoutpages.h"
#include "plots/ui/plotpage.h"
#include "plots/ui/savecurvespage.h"
#include "shell/ui/toolbarpage.h"

class CAPView;
struct AnalysisKindSettings;

namespace g2dprops {
// Plot page.
constexpr unsigned PlotTemplate = 15683, ProbePlotTemplate = 15721;
constexpr int CurveList = 20202, ShowBox = 20203, GroupCombo = 20204, TypeCombo = 1264;
constexpr int XExpressionEdit = 20207, YExpressionEdit = 20208;
// Scales and Formats page; X and Y controls of a pair in that order.
constexpr unsigned FormatTemplate = 15681, ProbeFormatTemplate = 15722;
constexpr int FormatCurveList = 20211;
constexpr int RangeLow[2] = {20212, 20213}, RangeHigh[2] = {20214, 20215};
constexpr int AutoScale[2] = {20216, 20217};
constexpr int SameY = 20218, CommonFormats = 20219, SaveRangeEdits = 20220;
constexpr int Log[2] = {20221, 20222};
constexpr int Slope = 20223, StaticGrids = 20224;
constexpr int Grid[2] = {20225, 20226}, BoldGrid[2] = {20227, 20228}, Divisions[2] = {20229, 20230};
constexpr int Factor[2] = {1622, 1623}, Units[2] = {1624, 1625};
constexpr int ScaleFormatButton[2] = {19760, 19761}, ValueFormatButton[2] = {19763, 19764};
constexpr int ScaleFormatText[2] = {19766, 19767}, ValueFormatText[2] = {19770, 19771};
constexpr int EnableScaling[2] = {1465, 1466}, KeepX = 1467;
constexpr int SmithFactor = 1635;
// The page the sheets of plot windows open on (the last one used).
int& StartPage();
}  // namespace g2dprops

class CG2DPropSheet;

class CG2DPlotPage : public CPlotPage {
public:
    explicit CG2DPlotPage(plotprops::SheetState& sheet);
    bool OnInitDialog() override;
    bool OnSetActive() override;
    void OnOK() override;
    void OnCancel() override;
    void OnControl(int id, platform::Notify what) override;
    // The selected curve's values into the controls; the curve list again.
    bool OnKillActive() override;
    void ShowSelectedCurve();
    void FillCurveList();
    // Takes the expressions typed and not yet taken; false when one was refused.
    bool CommitExpressions();

    plotprops::PlotPageRules rules;

private:
    plotprops::SheetState& sheet_;
    bool showing_ = false;
    bool pendingExpressions_[2] = {false, false};
};

class CG2DFormatPage : public CPropertyPage2 {
public:
    explicit CG2DFormatPage(plotprops::SheetState& sheet);
    // `autoScaleBoxes`: the Auto Scale controls are check boxes whose state a
    // derived page keeps, not buttons that fit the axis at once.
    CG2DFormatPage(plotprops::SheetState& sheet, bool autoScaleBoxes);
    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnKillActive() override;
    void OnOK() override;
    void OnCancel() override;
    void OnControl(int id, platform::Notify what) override;
    virtual void ShowSelectedCurve();
    void FillCurveList();
    // Takes what was typed into the edits and combos not yet taken.
    void CommitEdits();

    plotprops::FormatPageRules rules;

private:
    void Commit(int id);
    void EditFormat(int axis, bool valueFormat);
    bool probe_ = false;
    bool showing_ = false;
    plotprops::SheetState& sheet_;
    std::set<int> pending_;
};

// The Plot page a sheet puts up: the 2D plot's own, or that of a window kind
// whose sheet derives from the 2D sheet.
class G2DPlotPageMaker {
public:
    virtual ~G2DPlotPageMaker() = default;
    virtual std::unique_ptr<CG2DPlotPage> MakePlotPage(plotprops::SheetState& state) const;
    virtual std::unique_ptr<CG2DFormatPage> MakeFormatPage(plotprops::SheetState& state) const;
};

class CG2DPropSheet : public CPropertySheet2 {
public:
    // Start mode 2 opens on the first page, any other on the page used last.
    CG2DPropSheet(CAPView& view, int startMode);
    // The same with the Plot page `pages` makes.
    CG2DPropSheet(CAPView& view, int startMode, const G2DPlotPageMaker& pages);
    ~CG2DPropSheet() override;

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void ApplyAllPages() override;
    bool OnCommand(int id) override;

    plotprops::SheetState& State() { return state_; }
    CG2DPlotPage* PlotPage() { return plotPage_.get(); }
    CG2DFormatPage* FormatPage() { return formatPage_.get(); }
    CG2DColorPage* ColorPage() { return colorPage_.get(); }
    CG2DNumOutPage* HeaderPage() { return headerPage_.get(); }
    CG2DNumericOutputPage* NumericOutputPage() { return numericOutputPage_.get(); }
    CFFTPage* FftPage() { return fftPage_.get(); }
    CG2DWaveformPage* SaveCurvesPage() { return saveCurvesPage_.get(); }
    // The pages the sheet holds, in order.
    const std::vector<plotprops::SheetPage>& Pages() const { return pages_; }
    CAPView& View() { return view_; }

private:
    void ApplyToDocument(bool notify);
    // The running analysis kind's settings of a 2D window (null otherwise).
    AnalysisKindSettings* RunningSettings() const;
    CAPView& view_;
    plotprops::SheetState state_;
    std::unique_ptr<CG2DPlotPage> plotPage_;
    std::unique_ptr<CG2DFormatPage> formatPage_;
    std::unique_ptr<CG2DColorPage> colorPage_;
    std::unique_ptr<CFFTPage> fftPage_;
    std::unique_ptr<CG2DNumOutPage> headerPage_;
    std::unique_ptr<CG2DNumericOutputPage> numericOutputPage_;
    std::unique_ptr<CG2DWaveformPage> saveCurvesPage_;
    std::unique_ptr<CLocalToolBarPage> toolBarPage_;
    std::vector<plotprops::SheetPage> pages_;
};

// The view's Properties command: nothing while its analysis runs or is
// paused, or for the thumbnail; else the sheet, modal over the view. The
// sheet's result (0 when it did not open).
int ShowPlotProperties(CAPView& view, int startMode = 1);
