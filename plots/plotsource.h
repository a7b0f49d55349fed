// What a derived window (performance, FFT, 3D, Monte Carlo) takes from the
// runs of the analysis document: an expression, the variables laid along its
// axes and, for every other run variable, the case it shows or whether all
// cases are shown. The property pages of those windows edit this record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct PlotRunState;
struct PlotCurve;
struct RunRecord;

// Run variables are named by a variable code.
constexpr int32_t kVarNone = -1;
constexpr int32_t kVarTemperature = 1;  // the temperature of a temperature list
constexpr int32_t kVarSourceX = 2;      // the source curve's own X
constexpr int32_t kVarCase = 3;         // the Monte Carlo case number
constexpr int32_t kVarStepBase = 1000;  // 1000 + i: stepping panel i
// On the 3D pages the second choice code 4 asks for a variable along X.
constexpr int32_t kVarChoiceVariables = 4;
// Second-choice codes from 10 up name analysis curve code - 10.
constexpr int32_t kVarChoiceCurveBase = 10;

// Stepping panels a source can name: 0 to 19 for every kind, 20 (the input
// source amplitude) for the distortion analysis only.
constexpr int kSourcePanelCount = 21;

// A case index meaning all cases of its variable: the variable lies along X
// or forms the branches, one curve per case.
constexpr int32_t AllCases = -66;

// The FFT plot kinds are the command ids of the FFT page's radio buttons.
constexpr int32_t kFFTPlotMagnitude = 1656;
constexpr int32_t kFFTPlotDecibels = 1657;
constexpr int32_t kFFTPlotPhase = 1658;
constexpr int32_t kFFTPlotReal = 1659;
constexpr int32_t kFFTPlotImaginary = 1660;

// Document kinds of the windows that own a source.
constexpr int32_t kSourceMonteCarlo = 6;
constexpr int32_t kSource3D = 7;
constexpr int32_t kSourcePerformance = 12;
constexpr int32_t kSourceFFT = 13;

struct PlotSource {
    int32_t TemperatureCase = 0;
    int32_t MonteCarloCase = 0;
    int32_t StepCase[kSourcePanelCount] = {};
    // A performance-function text, or for an FFT source the Y expression of
    // the analysis curve to transform; empty for none.
    std::string Expression;
    int32_t XVariable = kVarNone;
    // Read only by the 3D window.
    int32_t ZVariable = kVarNone;
    int32_t FFTPlotKind = kFFTPlotMagnitude;
    // Document kind of the owning window (6, 7, 12 or 13).
    int32_t SourceKind = 0;

    // The operations below read the runs through `state` (plots/plotrunstate.h);
    // they are defined in plots/runsets.cpp.

    // Keeps SourceKind and starts over: an FFT source takes the Y text of the
    // analysis document's current curve over T (else of its first curve over
    // T), any other source `performanceText` (the current performance
    // function applied to the current waveform) while a kind is current; then
    // the default variables and case 0 everywhere.
    void Reset(const PlotRunState& state, const std::string& performanceText);
    // Copies everything but a missing expression text; panel 20's case stays.
    void Assign(const PlotSource& other);
    // The case indexes of the temperature, Monte Carlo and panels 0 to 19.
    void AssignCases(const PlotSource& other);
    void ClearCases();
    // The runs along `variable` with the other variables at this source's
    // cases: first, first + stride, ... last. 1 when the set reaches beyond
    // the runs made so far (last is then clipped), else 0.
    int GetRunRange(const PlotRunState& state, int& first, int& last, int& stride, int variable) const;
    // The variable whose cases form the branches and their number; 1 and the
    // code untouched when no variable does.
    int GetBranchVariable(const PlotRunState& state, int& code) const;
    // The X and Y axis texts; either output may be null.
    void GetAxisTexts(const PlotRunState& state, std::string* xText, std::string* yText) const;
    // The analysis curve the source is computed from, by its Y text in any
    // letter case: an FFT source names it whole, a performance text names it
    // as the first argument of one of its calls. -1 when none.
    int FindSourceCurve(const std::vector<PlotCurve>& curves) const;
};
