// The kinds of analysis, and the plain facts about them that every layer may
// ask. The values are stored in circuit files and index the per-kind arrays
// of settings, windows and view options, so they never change: a new kind
// takes the next value. The analysis subsystem describes each kind in full
// (analysis/kinddescriptor.h); what lies below it asks these facts.
#pragma once

enum AnalysisKindId : int {
    kAnalysisTransient = 0,
    kAnalysisAc = 1,
    kAnalysisDc = 2,  // the DC sweep
    kAnalysisDistortion = 3,
    kAnalysisDynamicAc = 4,
    kAnalysisDynamicDc = 5,
};
inline constexpr int kAnalysisKindCount = 6;
// The kinds with a plot window come first: 0 up to this count.
inline constexpr int kPlotKindCount = 4;

constexpr bool IsAnalysisKind(int kind) { return kind >= 0 && kind < kAnalysisKindCount; }
// Its run has a plot window (and curve rows, FFT windows and a numeric output).
constexpr bool HasPlotWindow(int kind) { return kind >= 0 && kind < kPlotKindCount; }
// Its run steps in time: a distortion run is a transient run of a circuit with
// a sine source, whose results it reads against time and frequency.
constexpr bool IsTimeDomainAnalysis(int kind) { return kind == kAnalysisTransient || kind == kAnalysisDistortion; }
// Its run sweeps the frequency of a small-signal (complex) solution.
constexpr bool IsFrequencySweep(int kind) { return kind == kAnalysisAc; }
// Its run sweeps DC sources: no time and no frequency, no FFT of its curves.
constexpr bool IsDcSweep(int kind) { return kind == kAnalysisDc; }
// Its run is an in-place analysis of the schematic (no plot window).
constexpr bool IsDynamicAnalysis(int kind) { return kind == kAnalysisDynamicAc || kind == kAnalysisDynamicDc; }
