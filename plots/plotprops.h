// What the Properties sheet of a plot window edits, without its controls: the
// pages it holds for a window, the copies of the curves taken at opening
// (restored by Cancel, even after Apply) and the working copies the pages edit
// (stored by OK and Apply), the rules of the Plot page (which curves show, in
// which plot group and as which plot type) and of the Scales and Formats page
// (ranges, grids, log axes, scale factors, units and number formats, the
// window's scaling switches), and what an accepted sheet writes back into the
// curve rows of the analysis limits.
//
// The sheet's window side (plots/ui/g2dpropsheet.h) shows these values in its
// controls and calls the operations here as the user edits them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plots/apdoc.h"

namespace plotprops {

// The pages a 2D plot sheet may hold, in the order they are added.
enum class SheetPage : int {
    Plot,
    ScalesFormats,
    Colors,
    Fft,
    NumericHeader,
    NumericOutput,
    SaveCurves,
    ToolBar,
};

// What decides the pages of a sheet.
struct SheetPageContext {
    int documentKind = kDocAnalysisPlot;
    int plottedCount = 0;
    int runningKind = -1;  // 0 transient, 1 AC, 2 DC, 3 distortion
    bool probeMode = false;
};
std::vector<SheetPage> SheetPages(const SheetPageContext& context);

// CloseState of a sheet.
constexpr int kSheetOpen = -1;
constexpr int kSheetClosedOk = 1;
constexpr int kSheetClosedCancel = 2;
constexpr int kSheetApplied = 12321;

// Modes of the pages' StoreCurves.
constexpr int kStoreSaved = 1;    // Cancel: the copies of the opening
constexpr int kStoreWorking = 2;  // OK and Apply: the working copies

// Whether a sheet may open over the document now: never while its run is
// active or paused, so no run changes the curves under the working copies.
bool SheetMayOpen(const CAPDoc& document);

// The window-wide scaling switches the Scales and Formats page edits.
struct ScaleOptions {
    int32_t SameYScales = 0;
    int32_t AutoScaleAxis[2] = {1, 1};
    int32_t KeepXScalesSame = 0;
    int32_t GridByDivisions = 0;
    int32_t GridDivisions[2] = {5, 5};

    bool operator==(const ScaleOptions&) const = default;
};
ScaleOptions ReadScaleOptions(CAPDoc& document);
void WriteScaleOptions(CAPDoc& document, const ScaleOptions& options);

// The sheet's shared state: the document, the curve copies and the selection
// the curve lists of all pages share.
class FormatPageRules;

class SheetState {
public:
    explicit SheetState(CAPDoc& document);
    ~SheetState();
    SheetState(const SheetState&) = delete;
    SheetState& operator=(const SheetState&) = delete;

    // Before the pages are made: a 2D analysis window that has not run yet
    // gets its curves from the curve rows, so that their scales can be edited
    // (they go again when the sheet ends, unless a run filled them).
    void PrepareCurves();
    // The copies of the document's curves (OnInitDialog).
    void TakeCopies();
    // After Apply: the working copies become what the document holds now.
    void RenewWorkingCopies();
    // The common tail of OK, Apply and Cancel: a probe plotted again from
    // its records, plot numbers packed, the drawing caches dropped, the
    // circuit marked changed and the thumbnail refreshed. `notify` is false
    // for Cancel, which plots a probe again only after an Apply.
    void ApplyToDocument(bool notify);
    // When the sheet goes: curves built only for it are cleared.
    void Finish();

    bool Is2D() const { return document.Kind() == kDocAnalysisPlot; }
    int RunningKind() const;
    CG2DDoc* Document2D() const;
    // The curve row of a curve in the running kind's limits (2D windows), null
    // when it has none.
    CurveRow* RowOf(int curve) const;

    CAPDoc& document;
    int CloseState = kSheetOpen;
    int CurveCount = 0;
    int CurveCountAtOpen = 0;
    int SelectedCurve = 0;
    bool ProbeMode = false;
    bool BuiltForSheet = false;
    // The Scales and Formats page once shown (its pending Same Y Scales
    // option counts for the plot groups of a probe).
    const FormatPageRules* FormatPage = nullptr;
    // The FFT page's values not yet stored, once that page was shown: the
    // Auto Scale of the Scales and Formats page fits Fourier curves to the
    // harmonics they ask for.
    struct PendingFftValues {
        bool Set = false;
        bool IncludeDC = false;
        std::string Harmonics;
    } PendingFft;
    PlotCurveArray SavedCurves;
    PlotCurveArray WorkingCurves;

private:
    bool replotted_ = false;
};

// ---- the Plot page

class PlotPageRules {
public:
    explicit PlotPageRules(SheetState& sheet);

    // The page is shown for the first time.
    void Open();
    bool Opened() const { return opened_; }
    bool PlotTypeEnabled() const { return plotTypeEnabled_; }

    // "Show" of the selected curve: hidden flag 0 or 99 reads shown.
    bool Shown() const;
    void SetShown(bool shown);
    // Moves the selected curve into `group` (1-9) when it fits the curves
    // already there; true when it was taken. In probe mode the group's curves
    // then share their auto-scale flags (all on only when all were on; Y only
    // with Same Y Scales).
    bool MoveToGroup(int group);
    // The plot type of the selected curve's whole group (AC runs only).
    void SetPlotType(int type);
    // A probe curve's X (axis 0) or Y expression as typed: taken when the
    // circuit's defines go in and it compiles as a curve of the running
    // analysis (the compiler names what is wrong); an X text goes to the
    // whole plot group. False when refused, the curve keeping its text.
    bool SetExpression(int axis, const std::string& typed);

    // Copies the chosen curves into the document; on AC runs the displayed
    // values are refilled for each curve's plot type.
    void StoreCurves(int mode);
    // The accepted plot numbers and plot types into the curve rows.
    void WriteRows();

private:
    PlotCurve* Selected();
    const PlotCurve* Selected() const;
    SheetState& sheet_;
    bool opened_ = false;
    bool plotTypeEnabled_ = false;
};

// The displayed X and Y of every curve of an AC run taken again from its
// stored real and imaginary (polar, Smith) or magnitude (rectangular) columns.
void RefillAcCurves(CAPDoc& document);

// ---- the Scales and Formats page

class FormatPageRules {
public:
    explicit FormatPageRules(SheetState& sheet);

    void Open();
    bool Opened() const { return opened_; }

    // Each returns false when the value is refused (the page beeps and shows
    // the curve's value again).
    bool SetRangeEnd(int axis, bool high, double value);
    // Grid spacing: no finer than a hundredth of the range; 0 is automatic.
    void SetGridStep(int axis, double value);
    void SetBoldGridStep(int axis, double value);
    // Log on or off for the selected curve's group; true when a range was moved
    // to keep it positive.
    bool SetLog(int axis, bool log);
    void SetScaleFactorText(int axis, const std::string& text);
    void SetUnitsText(int axis, const std::string& text);
    // A scale (or value) format; X formats go to the whole plot group, Y
    // formats only with Same Y Scales on.
    void SetFormat(int axis, bool valueFormat, const FormatSpec& format);
    void UseCommonFormats();
    bool SetSmithText(const std::string& text);
    void SetSlopeMethod(int method);
    // A probe's Auto Scale box: X for the whole group, Y too with Same Y Scales.
    void SetProbeAutoScale(int axis, bool on);
    // A grid-division count 2 to 100; any other value keeps the old one.
    bool SetGridDivisions(int axis, double value);
    // Fits the axis of the selected curve (and with Same Y Scales every Y) to
    // the data with the pending values, leaving the document as it was.
    void AutoScaleNow(int axis);

    void StoreCurves(int mode);
    void WriteRows();

    ScaleOptions Options;
    ScaleOptions SavedOptions;
    int32_t SaveRangeEdits = 0;
    int32_t SavedSaveRangeEdits = 0;

private:
    PlotCurve* Selected();
    SheetState& sheet_;
    bool opened_ = false;
};

}  // namespace plotprops
