// The arithmetic over the runs of a stepped, multi-temperature or Monte Carlo
// analysis that the derived windows (performance, FFT, 3D, histogram) and the
// plot pages share: how many nested stepping loops there are, how many runs
// lie between two cases of a loop, which runs make up the cases of one
// variable with the others held, what a run variable spans, and the texts
// that tell which runs a derived curve shows.
//
// Runs lie with the temperature cases outermost; inside one temperature case
// the enabled stepping panels are nested, panel 0 outermost and the last
// enabled panel fastest; without stepping a temperature case holds the Monte
// Carlo runs, or one run. Everything here reads a PlotRunState and keeps no
// state of its own.
#pragma once

#include <optional>
#include <string>

#include "plots/plotrunstate.h"
#include "plots/plotsource.h"

struct PlotCurve;
struct RunRecord;

namespace plots {

// Panels 0 to 19 for the operations that go over all panels; panel 20 (the
// distortion analysis's input amplitude) only where its code is named.
constexpr int kListedPanelCount = 20;

// Nested stepping loops of the running kind (0 or 1 when they step together).
int SteppingLoopCount(const PlotRunState& state);
// Runs between two successive cases of panel `panel`; for -1 the stepping
// runs of one temperature case.
int RunStride(const PlotRunState& state, int panel);
// Runs of one temperature case.
int RunsPerTemperature(const PlotRunState& state);
// Temperature cases begun in the runs made so far (the last may be
// unfinished); `perTemperature`, when given, takes RunsPerTemperature.
int TemperatureCaseCount(const PlotRunState& state, int* perTemperature = nullptr);
// The values panel `panel` spans: its cases while stepping together, its
// From and To while a run is on, else the values its runs used.
void PanelValueRange(const PlotRunState& state, int panel, double& low, double& high);
// The values a run variable spans; other codes leave the outputs alone.
void RunVariableRange(const PlotRunState& state, int code, double& low, double& high, const PlotCurve* sourceCurve);
// The analysis document's curve count when several runs are made, else 0.
int MultiRunCurveCount(const PlotRunState& state);

// The variable a new source lays along X, and its second variable.
int DefaultXVariable(const PlotRunState& state);
int DefaultSecondVariable(const PlotRunState& state);
// Whether a variable code names nothing the runs vary.
bool IsVariableUnavailable(const PlotRunState& state, int code);
// Cases of a panel that have finished runs.
int StepPanelCaseCount(const PlotRunState& state, int panel);

// Lowest and highest temperature of the runs; unchanged without runs.
void GetTemperatureRange(const PlotRunState& state, double& low, double& high);
// Lowest and highest value of one panel over the runs; 0 and 0 without runs.
void GetStepValueRange(const PlotRunState& state, int panel, double& low, double& high);

// Fills `record` (the newest run of a derived document) with the values of
// every variable the source holds at a fixed case.
void CopyRunVariables(const PlotRunState& state, const PlotSource& source, RunRecord& record);
// The same, then the variable of `code` is set to case `caseIndex` in the
// source and its value copied into the record.
void SetRunVariable(const PlotRunState& state, PlotSource& source, int caseIndex, int code, RunRecord& record);

// Which runs a derived curve shows, each piece beginning with a blank:
// " Temperature = 27", " R1 = 1k", with ranges " Temperature = 27..85";
// nullopt when nothing is fixed. `currentRun` stands for a case that is all
// cases.
std::optional<std::string> FormatCaseCaption(const PlotRunState& state, const PlotSource& source, bool withRanges,
                                             int currentRun);
// Appends " :" and the caption when there is one.
void AppendCaseCaption(std::string& text, const std::optional<std::string>& caption);

}  // namespace plots
