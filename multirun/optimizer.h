// The optimizer: it varies circuit parameters between bounds, reruns the open
// analysis for each trial point and combines the criteria measured on the run
// into one number, which Powell's direction-set method minimises. Parameters
// reach the circuit through the kind's stepping records (one single-value
// list per record and run), so a trial run is an ordinary stepped run of one
// case; the records, the stepping switches and the AC frequency settings are
// put back when the optimization ends, however it ends.
//
// The problem itself and its stored form are document/optimizerdata.h; the
// run belongs to the analysis session its caller owns.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analysis/singlerun.h"
#include "document/cfanalysis.h"
#include "document/optimizerdata.h"
#include "expr/complex.h"

class CG2DDoc;
class CircuitFile;
class SectionFile;
struct CompiledExpression;
namespace analysis {
class AnalysisSession;
}

namespace multirun {

// ---- the parameter reference ---------------------------------------------------------------

// Reads "[*][LIN|DEC|OCT] name[(parameter)]", "PARAM name" or "TYPE model(parameter)"
// into a stepping record (cleared first): the switch bit on unless the text
// starts with "*", the method, what kind of target, its name and parameter.
void ParseOptimizerParamText(const std::string& text, StepVariable& record);
// The text of a record as the rows show it: "*DEC R1", "NPN Q2MOD(BF)", "PARAM GAIN".
std::string ComposeOptimizerParamText(const StepVariable& record);

// ---- files ---------------------------------------------------------------------------------

// The "Optimize" sections of a circuit file (installed into its section table).
int SerializeOptimizeSection(CircuitFile& file);

// The program-wide settings of the optimizer, kept in tarn.dat.
struct OptimizerSettings {
    std::string tolText = "1e-4";         // TOL: the outer loop's fractional tolerance
    std::string percentTolText = ".1";    // PERCENTTOL: the Equates error that ends a run
    std::string rangeFactorText = "2";    // INITIALRANGEFACTOR: suggested bounds value / f .. value * f
    double tolerance = 1e-4, percentTolerance = 0.1, rangeFactor = 2;
};
OptimizerSettings& CurrentOptimizerSettings();
void ResetOptimizerSettings();
// The texts into their numbers; a text that does not evaluate keeps its text
// and gives what the quiet evaluation yields.
void EvaluateOptimizerSettings();
// The "Optimizer Settings" section of tarn.dat.
int SerializeOptimizerSettings(SectionFile& file);
// Installs both section routines and the settings' defaults at start-up.
void InstallOptimizer();

// ---- Powell's direction-set minimisation ---------------------------------------------------

inline constexpr double kOutOfRange = 1e30;
inline constexpr int kPowellMaxPasses = 100;

// What the minimiser asks of its caller.
class PowellObjective {
public:
    virtual ~PowellObjective() = default;
    // The objective at x (0-based, one entry per active parameter). A point
    // outside the bounds may have its coordinates moved onto them and gives
    // kOutOfRange.
    virtual double Evaluate(std::vector<double>& x) = 0;
    // Looks at the keyboard after each line minimisation: true when the run
    // is to stop (Esc, the Stop button, a failed simulation).
    virtual bool PollStop() = 0;
    // A direction brought the largest decrease of the pass so far; p is the point reached.
    virtual void LargestDecrease(const std::vector<double>& p) { (void)p; }
    // Every criterion equates and the last evaluation met them closely enough.
    virtual bool CloseEnough() const { return false; }
};

class PowellMinimizer {
public:
    explicit PowellMinimizer(PowellObjective& objective) : f_(objective) {}
    // Minimises from p along the direction set xi (xi[i] is direction i):
    // 0 when it ended by itself, 15056 when a stop ended it. p holds the
    // point reached; `passes` the passes made.
    int Minimize(std::vector<double>& p, std::vector<std::vector<double>>& xi, double ftol, int& passes);
    // One line minimisation from p along xi: p moves to the minimum, xi
    // becomes the step taken; the objective's value there.
    double MinimizeAlongDirection(std::vector<double>& p, std::vector<double>& xi);
    // Brackets a minimum of the line starting from a and b.
    void BracketMinimum(double& a, double& b, double& c, double& fa, double& fb, double& fc);
    // Brent's method inside the bracket a, b, c: the value at the minimum, its parameter in xmin.
    double LineMinimize(double a, double b, double c, double tol, double& xmin);
    // The objective at base + t * direction of the present line.
    double EvaluateAlongLine(double t);
    // A Brent minimisation ran out of iterations in the last Minimize.
    bool LineLimitHit() const { return lineLimit_; }

private:
    PowellObjective& f_;
    std::vector<double> base_, direction_, scratch_;
    bool lineLimit_ = false;
};

// ---- the run -------------------------------------------------------------------------------

// Where the run shows what it does: the Optimize dialog, a recorder in tests.
class OptimizerDisplay {
public:
    virtual ~OptimizerDisplay() = default;
    virtual void ShowParamCurrentValues() = 0;
    virtual void ShowParamOptimizedValues() = 0;
    virtual void ShowCriterionCurrentValues() = 0;
    virtual void ShowCriterionOptimizedValues() = 0;
    virtual void ShowErrors() = 0;
    // The criteria's kinds changed (Equates mode made them all Equates).
    virtual void RefreshCriterionRows() = 0;
    // Off: only Stop stays usable while the run lasts.
    virtual void EnableControls(bool enable) = 0;
    // The row scrolled into view and the edit to focus when the run ends
    // (0 parameter, 1 Low, 2 High, 3 Step).
    virtual void ShowParamRow(int row, int field) = 0;
    // The criterion row scrolled into view, the edit to focus (0 Function,
    // 1 To); row -1 - c for the edit of constraint c.
    virtual void ShowCriterionRow(int row, int field) = 0;
    // Better values were stored and Update Plot is on: the plot redrawn with
    // the target markers when `equatesMode`.
    virtual void ShowStoredResult(bool equatesMode) = 0;
    // Pumps the window events and reads the keyboard: true for Esc.
    virtual bool PollRunKeys() = 0;
};

// One optimization of the problem of the session's kind, on the session's
// circuit, through its analysis document.
class OptimizerRun final : private PowellObjective {
public:
    OptimizerRun(analysis::AnalysisSession& session, CG2DDoc& document, OptimizerDisplay& display);
    ~OptimizerRun() override;
    OptimizerRun(const OptimizerRun&) = delete;
    OptimizerRun& operator=(const OptimizerRun&) = delete;

    // The whole run: 0 when it went through (also after Esc or Stop; Apply
    // may then write the stored values), else the code of the failure (shown).
    int Start();
    // Runs the problem of `kind` over the session's circuit in place of the
    // session's own kind: Dynamic DC measures each trial point's criteria at
    // the circuit's operating point (no curves, no plot).
    void UseKind(int kind) { forcedKind_ = kind; }
    // The point of a Dynamic mode: Dynamic AC solves each trial at
    // `frequency`; both modes at `temperature` (without this call: the
    // first of the mode's lists, 27 degrees and 1 MHz when they are empty).
    void UseDynamicPoint(double frequency, double temperature);
    // Dynamic AC: the node values of the last trial solved (by unknown).
    const std::vector<ComplexNumber>& AcSolution() const { return acSolution_; }
    // The Stop button: the run ends after the present evaluation.
    void RequestStop();
    bool Running() const { return running_; }
    bool StopRequested() const { return stop_; }
    // Optimized values exist that were simulated: Apply may write them.
    bool ApplyEnabled() const { return applyEnabled_; }

    OptimizerProblem& Problem() const { return *problem_; }
    int Kind() const { return kind_; }
    bool EquatesMode() const { return equatesMode_; }
    double RmsError() const { return rmsError_; }
    // The Equates error measure of the last evaluation, in percent.
    double ErrorMeasure() const { return errorMeasure_; }
    // Objective evaluations asked for and simulations they ran.
    int Evaluations() const { return evaluations_; }
    int Simulations() const { return simulations_; }
    // Powell's passes in the last minimisation.
    int Passes() const { return passes_; }
    // Minimisations run: one for Standard Powell, one per start point of Stepping Powell.
    int Minimisations() const { return minimisations_; }
    // The circuit was compiled anew during the run: the criteria follow it.
    void RecompileCriteria();

    // The objective at x (0-based over the active rows); public for the
    // minimiser and for tests.
    double Evaluate(std::vector<double>& x) override;

private:
    bool PollStop() override;
    void LargestDecrease(const std::vector<double>& p) override;
    bool CloseEnough() const override;

    int Prepare();
    int ValidateParams();
    int CompileCriteria();
    void RunOptimization();
    void KeepBestStep(const std::vector<double>& x);
    void StoreOptimizedValues(const std::vector<double>& x);
    void ComputeRmsError();
    void SetFrequencyList();
    bool AdvanceStepGrid();
    void FreeCompiled();
    AnalysisKindSettings* KindSettings() const;
    // The Dynamic modes: solves the operating point (Dynamic AC: the AC
    // solution at the mode's frequency) with the trial values and measures
    // every criterion there (`values`, one per criterion); `rejected` when a
    // constraint is false. 0 or the code of a failure (shown).
    int SolveOperatingPoint(std::vector<double>& values, bool& rejected);
    // Constraints and criteria at the solution in hand.
    int MeasureAtPoint(std::vector<double>& values, bool& rejected);

    analysis::AnalysisSession& session_;
    CG2DDoc& document_;
    OptimizerDisplay& display_;
    AnalysisSettings* settings_ = nullptr;
    OptimizerProblem* problem_ = nullptr;
    int kind_ = 0, forcedKind_ = -1;
    bool operatingPoint_ = false;  // Dynamic DC or AC: criteria measured at one point
    bool pointGiven_ = false;
    double pointFrequency_ = 1e6, pointTemperature_ = 27;
    // A trial compiled the circuit with its symbols' values: the run ends by
    // compiling it with its own again.
    bool symbolsCompiled_ = false;
    std::vector<ComplexNumber> acSolution_;
    int32_t methodInUse_ = kOptimizeStandardPowell;
    bool running_ = false, stop_ = false, applyEnabled_ = false;
    bool equatesMode_ = false, firstStep_ = true;
    bool simulationFailed_ = false;
    bool storedAny_ = false;  // a measured point was stored
    // The last evaluation simulated and measured the point `lastPoint_`.
    bool lastSimulated_ = false;
    std::vector<double> lastPoint_;
    // The measured point of the lowest objective and its criteria's values.
    bool haveBest_ = false;
    double bestValue_ = 0;
    std::vector<double> bestPoint_, bestCriteria_;
    double bestEquatesError_ = 0, rmsError_ = 0, errorMeasure_ = 0;
    int evaluations_ = 0, simulations_ = 0, passes_ = 0, minimisations_ = 0;
    std::vector<std::shared_ptr<CompiledExpression>> compiled_;  // one per criterion
    std::shared_ptr<CompiledExpression> constraints_[kOptimizerConstraintCount];

    // What the run takes over and puts back.
    struct SavedStepping;
    std::unique_ptr<SavedStepping> saved_;
};

}  // namespace multirun
