// The performance window: a performance function measured on every run of a
// stepped, multi-temperature or Monte Carlo analysis, plotted against the
// stepped value (rise time against R1, overshoot against temperature), one
// curve per case of the variable whose cases are all shown. Performance
// Windows > Add Performance Window... opens one measuring the analysis
// window's current curve with the current performance function; the window
// takes the runs after every case and at the end of the run. The circuit
// keeps the window (its rows) with the analysis kind's settings: closing the
// window keeps it, the next run opens it again; Delete Performance Window...
// removes the kind's windows.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "multirun/derivedplot.h"
#include "multirun/perfplot.h"
#include "plots/ui/apview.h"
#include "platform/command.h"
#include "platform/types.h"
#include "core/properties.h"
#include "shell/document.h"

class CG2DDoc;
class CDrawContext;

enum PerformanceWindowCommand : int {
    kCmdAddPerformance = 14570,
    kCmdDeletePerformance = 14572,
    kCmdShowPerformanceFirst = 14573,  // .. 14582: the kind's windows
};

// The most performance windows of one analysis kind.
constexpr int kMaxPerformanceWindows = 10;
// The caption prefix of every performance window.
inline constexpr const char* kPerformanceCaption = "Performance:";

class CPMDoc : public CPDDoc {
public:
    CPMDoc();

    // Measures every row on the runs made so far and builds the curves from
    // the values: 0, or the first row's failure (shown already). The caption
    // follows. Runs measured before in the same analysis are not measured
    // again while the row's text stays the same.
    int PrepareData() override;
    // The caption after "Performance: ": the first row's text and which runs
    // it shows, "Blank" without rows.
    std::string FormatTitle() const;
    std::optional<std::string> FormatTitle(int flag) override;
    std::vector<multirun::DerivedPlotRow> SheetRows() const override;
    void SetSheetRows(const std::vector<multirun::DerivedPlotRow>& sheetRows) override;

    std::vector<multirun::PerformancePlotRow> rows;
    // The rows as the window's record holds them (as last read or written).
    std::vector<multirun::PerformancePlotRow> kept;
    std::vector<CurveStyle> styles;  // per row
    std::vector<multirun::PerformanceCurveData> data;  // per row, from the last preparation
    // Per row, the values of the runs measured so far in this analysis.
    std::vector<multirun::PerformanceRunCache> measured;
    // Performance functions evaluated on a run, over the document's life.
    int64_t Measurements = 0;
};

// What a drawing of a derived window showed, for tests.
struct PerformancePicture {
    platform::Rect plot;
    double low[2] = {}, high[2] = {};  // the axes' ranges: X, Y
    int points = 0;                    // points stored for the curves shown
};
// Draws the window's plot into `area` of the context as its view does and
// tells what it showed. Nothing drawn without a view.
PerformancePicture DrawDerivedPlot(CDrawContext& dc, const platform::Rect& area, CPDDoc& doc);
PerformancePicture DrawPerformancePlot(CDrawContext& dc, const platform::Rect& area, CPMDoc& doc);

// The view of a derived window: the analysis plot's view with the window's
// caption prefix, the properties and double-click rules and Numeric Output.
class CDerivedPlotView : public CAPView {
public:
    explicit CDerivedPlotView(int kind);
    CPDDoc* Derived() const;
    bool OnCommand(int id) override;
    bool OnUpdateCommand(platform::CommandState& state) override;
    // Numeric Output (F5): enabled once the window has curves with data
    // while nothing runs.
    bool NumericOutputAvailable() const;
    // Go to X and Go to Y: once the window has curves with data while
    // nothing runs.
    bool GoToAvailable() const;
    // Go to Branch: the window's branches are cases the Cases page can name.
    bool BranchesAvailable() const;
    // Properties (F10, a double click no object takes): the window's sheet,
    // while nothing runs and the window has curves.
    void UpdateShowProperties(platform::CommandState& state) override;
    void ShowProperties() override;
    bool PropertiesAvailable() const;

protected:
    void OnCreate() override;
};

class CPMView : public CDerivedPlotView {
public:
    CPMView();
    CPMDoc* Document() const;
};

class CPMFrame : public CAPFrame {
public:
    CPMFrame();
};

// Opens a performance window measuring the analysis document's curve with
// the current performance function, maximized. 0, or a result code (shown
// already when 15055).
int AddPerformanceWindow(CG2DDoc& analysis, int curve, CPMDoc** made = nullptr);
// The open performance windows of the analysis document.
std::vector<CPMDoc*> PerformanceWindowsOf(const CG2DDoc& analysis);
// The open windows and the kept ones take the runs made so far; kept windows
// that are not open are opened again at the end of a run. 0 or the first
// failure (shown).
int UpdatePerformanceWindows(CG2DDoc& analysis, bool visibleOnly);
// The analysis window closes: its performance windows go with it (the circuit
// keeps their records, and the next run of the kind opens them again).
void ClosePerformanceWindows(CG2DDoc& analysis);

// Performance Windows > Add, Delete and the list of the kind's windows.
class PerformanceWindowCommandTarget final : public platform::CommandTarget {
public:
    bool OnCommand(int id) override;
    bool OnUpdateCommand(platform::CommandState& state) override;
};
PerformanceWindowCommandTarget& PerformanceWindowCommands();

// Registers the window's document template and its owner of the
// performance windows of the plot's curves.
void InstallPerformanceWindows();
