// The span of an open analysis on one circuit: RunAnalysis, the entry every
// command uses; StartAnalysis (compile, set-up at 27 degrees, the matrix, the
// numeric output file, the analysis window); ExitAnalysis, which tears it all
// down. The runs themselves start later from the analysis window.
//
// This is the analysis the windows show: one at a time, its session
// (analysis/session.h) held here from its start to its end. A batch job owns
// a session of its own instead (analysis::OpenSession).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "analysis/numout.h"
#include "analysis/session.h"

class CCTDoc;
struct CircuitModels;
struct CompileNote;
struct SourceLocation;

// The analysis window and its Analysis Limits dialog belong to the plot
// windows, which implement this port. Until one is installed, opening fails
// with kResultNotBuilt.
class AnalysisWindowPort {
public:
    virtual ~AnalysisWindowPort() = default;
    // Opens the analysis window of the kind for the circuit (the Analysis
    // Limits dialog beside it is opened by the start). 0 or a result code.
    virtual int OpenAnalysisWindow(CCTDoc* document, int kind) = 0;
    // Closes the window and the dialog without asking (the analysis ends).
    virtual void CloseAnalysisWindow(CCTDoc* document) = 0;
};
AnalysisWindowPort& AnalysisWindows();
// Installs the port; null restores the null object. Returns the previous one.
AnalysisWindowPort* InstallAnalysisWindows(AnalysisWindowPort* port);

// The windows of this folder that a run opens, closes or points into: the
// Analysis Limits dialog beside the analysis window, the State Variables
// editor over its state, and the place of a compile error. The full library
// installs them (InstallAnalysisWindowPorts, analysis/ui/windowports.h). The
// null object is nobody watching: no dialog opens (which is no failure: a
// batch run has none either), there is none to close or focus, and a compile
// error's place is not shown.
class AnalysisDialogPort {
public:
    virtual ~AnalysisDialogPort() = default;
    // Opens the Analysis Limits dialog of the kind for the circuit, or fills
    // the open one again; while probing only when forced. 0 or a result code.
    virtual int OpenLimits(CCTDoc* document, int kind, bool force) = 0;
    // Closes the open Limits dialog, storing what was typed.
    virtual void CloseLimits() = 0;
    // Shows again what the circuit's limits now hold in the open Limits
    // dialog, when it is that circuit's: a run leaves the ranges it fitted in
    // the rows, and a dialog still showing the old texts would store them back.
    virtual void RefreshLimits(CCTDoc* document) = 0;
    // The circuit of the open Limits dialog; null when none is open.
    virtual CCTDoc* LimitsDocument() = 0;
    // The focus on the limit field `index` when the open dialog shows `kind`.
    virtual void FocusLimitField(int kind, int index) = 0;
    // The focus on a curve row's cell (column 0 P ... 4 Y Range) of the open dialog.
    virtual void FocusCurveCell(int row, int column) = 0;
    // Closes the State Variables editor, if open.
    virtual void CloseStateVariables() = 0;
    // Brings the place of the last compile error into view (and clears it).
    virtual void ShowCompileError(SourceLocation& where) = 0;
};
AnalysisDialogPort& AnalysisDialogs();
// Installs the port; null restores the null object. Returns the previous one.
AnalysisDialogPort* InstallAnalysisDialogs(AnalysisDialogPort* port);

// The kind of the open analysis, -1 when none.
int RunningAnalysisKind();

// Message ids.
enum AnalysisStartMessage : int {
    kMsgNoSineSource = 10450,        // distortion needs a sine source
    kMsgCheckNumericOutput = 13590,  // "Check Numeric Output window for warnings."
};

// Starts the analysis of `kind` (0 transient ... 3 distortion) on the circuit
// and makes it the run context. Failures are reported and leave no analysis
// open. Returns 0 or the result code.
int RunAnalysis(CCTDoc* document, int kind, const AnalysisStartMode& mode = AnalysisStartMode());
// The start sequence itself; on failure the analysis has already ended.
int StartAnalysis(CCTDoc* document, int kind, const AnalysisStartMode& mode);
// The solver fall-backs the user chose in the preferences, as a run takes
// them: read when an analysis starts and again as each of its runs begins, so
// that a change made while the analysis is open counts from its next run.
SolverPolicy PreferredSolverPolicy();
// Ends the open analysis of the circuit. The normal end (abandon false) writes
// a SPICE text's limits back into its text when they were changed since the
// start, and deletes an empty numeric output file; an abandoned analysis
// keeps the file.
void ExitAnalysis(CCTDoc* document, bool abandon);
// True while ExitAnalysis tears an analysis down: formula texts of the
// schematic are not evaluated again meanwhile.
bool AnalysisExitInProgress();
// Closing the analysis window: the normal end, the run context cleared and the
// global settings applied again.
void CloseAnalysis(CCTDoc* document);

// The numeric output file of a circuit's analysis kind, in the first folder of
// the data path when there is one.
std::string NumericOutputPath(CCTDoc* document, int kind);
// The operating point of the circuit's compiled nodes and inductors from a
// solution vector (by equation number; missing entries read 0): node names of
// the top level, else the node number; inductors by their qualified names.
// With namesAsWritten the node names are left in the circuit's table and
// nodeNameOf reads them (valid while the circuit stays compiled).
OperatingPointData CollectOperatingPoint(CCTDoc* document, const std::vector<double>& solution,
                                         bool namesAsWritten = false);

// The compile's warnings about model parameters and .OPTIONS under
// "Warnings" in the numeric output; false when there were none (or the file
// is closed).
bool WriteCompileWarnings(NumericOutput& output, CCTDoc* document);
// One compile note as the numeric output's "Warnings" section has it, without
// the line end; empty for the notes that go out at the end of a run.
std::string CompileNoteLine(const CircuitModels* models, const CompileNote& note);

// Whether the compiled circuit has a sine source (distortion needs one).
bool HasSineSource(CCTDoc* document);
