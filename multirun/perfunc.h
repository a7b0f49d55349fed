// Performance functions: one measurement (a rise time, the N-th peak, the X
// at which a curve reaches a level, ...) of one branch (run) of a plotted
// curve. A `PerformanceSpec` names one application of such a function; its
// text form "Name(expression,condition,args...)" is how histograms, plot
// pages and reports store and show it. `PerformanceContext` does the
// measuring on the points of one branch, limited to the points where an
// optional condition holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kPerformanceFunctionCount = 22;

enum PerformanceFunctionIndex : int {
    kPerfRiseTime = 0,
    kPerfFallTime,
    kPerfPeakX,
    kPerfPeakY,
    kPerfValleyX,
    kPerfValleyY,
    kPerfPeakValley,
    kPerfPeriod,
    kPerfFrequency,
    kPerfWidth,
    kPerfHighX,
    kPerfHighY,
    kPerfLowX,
    kPerfLowY,
    kPerfXLevel,
    kPerfYLevel,
    kPerfXDelta,
    kPerfYDelta,
    kPerfXRange,
    kPerfYRange,
    kPerfSlope,
    kPerfPhaseMargin,
};

struct PerformanceFunctionInfo {
    const char* Name;
    const char* ParamLabels[4];  // ended by a null entry; the first is always "N"
    int DefaultArgs[3];
    int CursorCount;    // 1: the function yields one point of the curve, 2: two
    int ArgCount;       // the expression, the condition, one per parameter; 1: the expression alone
    int ParamPrompts[2];  // message ids of the prompts of the 2nd and 3rd parameter, 0 for none
};
extern const PerformanceFunctionInfo PerformanceFunctionTable[kPerformanceFunctionCount];

// The one-line description of a function, as its chooser prompts it.
const char* PerformanceFunctionDescription(int index);
// The number of parameters a function takes (0 to 3).
int PerformanceParamCount(int index);
int PerformanceArgCount(int index);
// The row whose name equals `text` (case ignored; "Peak", "Valley", "High"
// and "Low" stand for the Y functions); -1 for none.
int FindPerformanceFunction(const char* text);

constexpr int kPerformanceConditionSize = 52;

struct PerformanceSpec {
    PerformanceSpec();
    int32_t Function = kPerfRiseTime;
    int32_t CurveIndex = 0;  // the measured curve among the analysis window's curves
    std::string Expression;  // the waveform; empty: none
    char Condition[kPerformanceConditionSize];
    double Args[3] = {1, 1, 2};
    // A condition longer than the record holds is cut, never written past it.
    void SetCondition(const std::string& text);
};

// The text form: Name(expression,condition,args) with "?" for a missing
// expression, "1" for an empty condition and the arguments in "%.8g"; only
// the expression for a function of one argument.
std::string FormatPerformanceText(const PerformanceSpec& spec);

// Reads a text form back. Arguments the text leaves out keep the function's
// defaults and an absent condition reads "1". False, with the reason, for a
// text that is no performance function call.
bool ParsePerformanceText(const std::string& text, PerformanceSpec& spec, std::string* error);

// The condition that limits a measurement to some points.
class PerformanceCondition {
public:
    virtual ~PerformanceCondition() = default;
    // A scan of the branch starts.
    virtual void BeginScan() {}
    // 0 and the condition's value at point p of the branch, or an error code.
    virtual int Evaluate(int point, double& value) = 0;
};

// The points of one branch as the curve stores them.
struct PerformanceBranch {
    std::vector<double> x, y;  // raw values, in point order
    // A digital curve: the display character of each point's state; empty
    // for an analog curve.
    std::string states;
    bool logX = false, logY = false;  // the axes' scales
    int Count() const { return static_cast<int>(x.size()); }
    bool Digital() const { return !states.empty(); }
};

enum class CurveEventKind { RisingCrossing, FallingCrossing, YCrossing, XCrossing, Peak, Valley, PeakValley };

// X at which the segment (x0,y0)-(x1,y1) reaches Y = level (on log axes in
// decades); InterpolateYAtLevel swaps the roles of X and Y.
double InterpolateXAtLevel(double level, double x0, double x1, double y0, double y1, bool logX, bool logY);
double InterpolateYAtLevel(double level, double x0, double x1, double y0, double y1, bool logX, bool logY);

class PerformanceContext {
public:
    PerformanceContext(const PerformanceBranch& branch, PerformanceCondition* condition, int peakNeighbours = 2)
        : branch_(branch), condition_(condition), m_(peakNeighbours) {}
    // The companion curves of Phase_Margin: the gain in dB and the phase in
    // degrees, both over frequency.
    void SetGainPhase(const PerformanceBranch* gain, const PerformanceBranch* phase) {
        gain_ = gain;
        phase_ = phase;
    }

    // Runs function `index` with N = args[0] (truncated) and the levels
    // args[1], args[2]: 0 when found, 15055 when not, or the condition's
    // error. An index outside the table changes nothing and gives 0.
    int Evaluate(int index, const double args[3]);

    int Point1 = 0, Point2 = 0;
    double Value = 0, Aux = 0, X1 = 0, X2 = 0, Y1 = 0, Y2 = 0;

    // The searches the functions rest on (start -1: the branch's first point).
    int FindCurveEvent(int n, CurveEventKind kind, double level, int start);
    int FindDigitalState(int n, char state, int start, bool equal);
    int High(bool byY, bool wantY);
    int Low(bool byY, bool wantY);

private:
    double CurveY(int p) const;
    double X(int p) const { return branch_.x[static_cast<size_t>(p)]; }
    int Last() const { return branch_.Count() - 1; }
    bool IsExtremum(int p, int first, bool peak) const;
    int Condition(int p, bool& holds);
    void Clear();
    void TakeFirst(const PerformanceContext& a);
    void TakeSecond(const PerformanceContext& b);
    int Extreme(bool high, bool byY, bool wantY);
    int EventPair(int n, double level, CurveEventKind first, CurveEventKind second, PerformanceContext& a,
                  PerformanceContext& b);
    int EventSpacing(int n, CurveEventKind kind, double level);
    int DigitalSpan(int n, char state);
    int RangeScan(int n, double lowLevel, double highLevel, bool overY);
    int PhaseMargin();

    const PerformanceBranch& branch_;
    PerformanceCondition* condition_;
    int m_;
    const PerformanceBranch* gain_ = nullptr;
    const PerformanceBranch* phase_ = nullptr;
};
