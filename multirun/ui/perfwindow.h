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

#include <string>
#include <vector>

#include "multirun/perfplot.h"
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

class CPMDoc : public CDoc, private DocumentCloseListener {
public:
    CPMDoc();
    ~CPMDoc() override;

    // The analysis document whose runs the window measures; the window
    // closes with it.
    void SetSource(CG2DDoc* analysis);
    CG2DDoc* Analysis() const { return analysis_; }
    // Measures every row on the runs made so far: 0, or the first row's
    // failure (shown already). The caption follows.
    int PrepareData();
    // The caption after "Performance: ": the first row's text and which runs
    // it shows, "Blank" without rows.
    std::string FormatTitle() const;
    void OnCloseDocument() override;

    int analysisKind = -1;
    // The place of the window's record among the kind's performance records.
    int record = -1;
    std::vector<multirun::PerformancePlotRow> rows;
    std::vector<CurveStyle> styles;  // per row
    std::vector<multirun::PerformanceCurveData> data;  // per row, from the last preparation

private:
    void DocumentGoing(CDoc* document, bool intact) override;
    CG2DDoc* analysis_ = nullptr;
};

// What a drawing of the window showed, for tests.
struct PerformancePicture {
    platform::Rect plot;
    double low[2] = {}, high[2] = {};  // the axes' ranges: X, Y
    int points = 0;                    // points marked
};
PerformancePicture DrawPerformancePlot(CDrawContext& dc, const platform::Rect& area, const CPMDoc& doc);

// One curve of a derived window as drawn: its style and its branches.
struct DerivedCurve {
    CurveStyle style;
    bool hidden = false;
    std::vector<std::vector<multirun::PerformancePoint>> branches;
};
// Draws curves over axes fitted to them into `area`: lines through marked
// points, or with `bars` a stick from zero to each point (spectra).
PerformancePicture DrawDerivedPlot(CDrawContext& dc, const platform::Rect& area, const std::vector<DerivedCurve>& curves,
                                   const std::string& xText, const std::string& yText, bool bars);

class CPMView : public CMDIView {
public:
    CPMView();
    CPMDoc* Document() const;
    void OnDraw(platform::DrawSurface& surface) override;
    bool DrawPrintout(CDrawContext& dc) override;
    PerformancePicture Shown;
};

class CPMFrame : public CMDIFrame {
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
