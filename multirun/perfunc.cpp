/*
 * Measures features of a sampled curve, such as edges, peaks, widths and phase margin, and
 * converts a measurement to and from its text form. A function's index selects its table row, its
 * description and its case in PerformanceContext::Evaluate, so the three must stay in step.
 * Evaluate builds its answers from a few scans: FindCurveEvent for crossings and extrema,
 * FindDigitalState for states, Extreme for the overall highest or lowest point. Two-point
 * functions run these in temporary contexts over the same branch and condition, then merge the
 * results with TakeFirst and TakeSecond. A scan that finds nothing returns kNotFound, which some
 * functions answer with a fallback when N is 1.
 */
#include "multirun/perfunc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "compiler/support.h"
#include "core/chars.h"
#include "core/numbers.h"
#include "core/result.h"

// The label list ends at a null and decides how many numbers follow the condition. The argument
// count includes the expression and, except for Phase_Margin, the condition: Rise_Time has three
// labels and takes five arguments, High_X has none and takes two.
const PerformanceFunctionInfo PerformanceFunctionTable[kPerformanceFunctionCount] = {
    {"Rise_Time", {"N", "Low", "High", nullptr}, {1, 1, 2}, 2, 5, {20560, 20561}},
    {"Fall_Time", {"N", "Low", "High", nullptr}, {1, 1, 2}, 2, 5, {20562, 20563}},
    {"Peak_X", {"N", nullptr}, {1, 0, 0}, 1, 3, {0, 0}},
    {"Peak_Y", {"N", nullptr}, {1, 0, 0}, 1, 3, {0, 0}},
    {"Valley_X", {"N", nullptr}, {1, 0, 0}, 1, 3, {0, 0}},
    {"Valley_Y", {"N", nullptr}, {1, 0, 0}, 1, 3, {0, 0}},
    {"Peak_Valley", {"N", nullptr}, {1, 0, 0}, 2, 3, {0, 0}},
    {"Period", {"N", nullptr}, {1, 0, 0}, 2, 3, {0, 0}},
    {"Frequency", {"N", nullptr}, {1, 0, 0}, 2, 3, {0, 0}},
    {"Width", {"N", "Level", nullptr}, {1, 2, 0}, 2, 4, {20564, 0}},
    {"High_X", {nullptr}, {0, 0, 0}, 1, 2, {0, 0}},
    {"High_Y", {nullptr}, {0, 0, 0}, 1, 2, {0, 0}},
    {"Low_X", {nullptr}, {0, 0, 0}, 1, 2, {0, 0}},
    {"Low_Y", {nullptr}, {0, 0, 0}, 1, 2, {0, 0}},
    {"X_Level", {"N", "Y Level", nullptr}, {1, 1, 0}, 1, 4, {20565, 0}},
    {"Y_Level", {"N", "X Level", nullptr}, {1, 1, 0}, 1, 4, {20566, 0}},
    {"X_Delta", {"N", "Y Low", "Y High", nullptr}, {1, 1, 2}, 2, 5, {20567, 20568}},
    {"Y_Delta", {"N", "X Low", "X High", nullptr}, {1, 1, 2}, 2, 5, {20569, 20570}},
    {"X_Range", {"N", "Y Low", "Y High", nullptr}, {1, 1, 2}, 2, 5, {20571, 20572}},
    {"Y_Range", {"N", "X Low", "X High", nullptr}, {1, 1, 2}, 2, 5, {20573, 20574}},
    {"Slope", {"N", "X Value", nullptr}, {1, 1, 0}, 2, 4, {20575, 0}},
    {"Phase_Margin", {nullptr}, {1, 0, 0}, 1, 1, {0, 0}},
};

namespace {

// Parallel to PerformanceFunctionTable: an entry inserted in one must be inserted at the same
// place in the other.
const char* const kDescriptions[kPerformanceFunctionCount] = {
    "Finds the change in the X expression when the Y expression passes from Low to High.",
    "Finds the change in the X expression when the Y expression passes from High to Low.",
    "Finds the N'th local maximum of the X expression.",
    "Finds the N'th local maximum of the Y expression.",
    "Finds the N'th local minimum of the X expression.",
    "Finds the N'th local minimum of the Y expression.",
    "Finds the N'th local peak to valley change of the Y expression.",
    "Finds the N'th period of the Y expression. Period is the X difference of successive points passing through the "
    "Y average value.",
    "Finds the N'th frequency of the Y expression. Frequency is the inverse of the X difference of successive "
    "points passing through the Y average.",
    "Finds the N'th X difference of successive points passing through the specified Y Level.",
    "Finds the largest value of the X expression on the current branch.",
    "Finds the largest value of the Y expression on the current branch.",
    "Finds the smallest value of the X expression on the current branch.",
    "Finds the smallest value of the Y expression on the current branch.",
    "Finds the X value at the N'th instance where the Y expression equals the specified Y Level.",
    "Finds the Y value at the N'th instance where the X expression equals the specified X Level.",
    "Finds the X difference at the N'th instance of the expression Y range.",
    "Finds the Y difference at the N'th instance of the expression X range.",
    "Finds the X min to max range within the N'th instance of the specified Y range.",
    "Finds the Y min to max range within the N'th instance of the specified X range.",
    "Finds the slope (delta Y / delta X) at the N'th instance of the specified X value.",
    "Finds the phase margin of expression. DB(expr) and PH(expr) must be plotted or printed.",
};

constexpr int kNotFound = kResultShown;  // a search that finds nothing, silently
// The position is the state index that X_Level derives from its level: both 3 and 11 select '1',
// since 11 mod 8 is 3.
constexpr char kDigitalStates[] = "0RF1XZ?";

// Takes the magnitude, so a negative value does not give NaN, and puts zero at a finite -50 where
// the logarithm would be minus infinity.
double pf_Log(double v) { return v == 0 ? -50.0 : std::log10(std::fabs(v)); }

// The clamp on the natural exponent keeps the result finite and above zero, within about 1e-152 to
// 1e152.
double pf_Pow10(double v) {
    const double e = std::clamp(v * 2.302585092994046, -350.0, 350.0);
    return std::exp(e);
}

// The bounds may come in either order and both belong to the interval. A NaN lies between nothing.
bool pf_Between(double v, double a, double b) { return (a <= v && v <= b) || (b <= v && v <= a); }

// A segment with equal ends has no unique answer and would divide by zero, so the middle of the
// two results is taken.
double pf_Linear(double v, double v0, double v1, double w0, double w1) {
    if (v1 == v0) return (w0 + w1) / 2;
    return w0 + (w1 - w0) * (v - v0) / (v1 - v0);
}

// Text of blanks alone leaves a equal to b and comes back empty.
std::string pf_Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return s.substr(a, b - a);
}

}  // namespace

const char* PerformanceFunctionDescription(int index) {
    return index >= 0 && index < kPerformanceFunctionCount ? kDescriptions[index] : "";
}

// Counts labels up to the null, three at most, which is also the number of values a spec can hold.
int PerformanceParamCount(int index) {
    if (index < 0 || index >= kPerformanceFunctionCount) return 0;
    int n = 0;
    while (n < 3 && PerformanceFunctionTable[index].ParamLabels[n]) ++n;
    return n;
}

int PerformanceArgCount(int index) {
    return index >= 0 && index < kPerformanceFunctionCount ? PerformanceFunctionTable[index].ArgCount : 0;
}

// Short names are tried first and lead to the Y variants: "peak" gives the index of Peak_Y. The
// result is a row of PerformanceFunctionTable, or -1 for null or unknown text.
int FindPerformanceFunction(const char* text) {
    if (!text) return -1;
    const struct {
        const char* name;
        int index;
    } shortNames[] = {{"Peak", kPerfPeakY}, {"Low", kPerfLowY}, {"High", kPerfHighY}, {"Valley", kPerfValleyY}};
    for (const auto& s : shortNames)
        if (CompareNoCase(text, s.name) == 0) return s.index;
    for (int i = 0; i < kPerformanceFunctionCount; ++i)
        if (CompareNoCase(text, PerformanceFunctionTable[i].Name) == 0) return i;
    return -1;
}

// A constant 1 is non-zero at each point, so by default no point is excluded.
PerformanceSpec::PerformanceSpec() { std::snprintf(Condition, sizeof Condition, "1"); }

// Text longer than the buffer is cut off without notice; ParsePerformanceText checks the length
// before it calls this.
void PerformanceSpec::SetCondition(const std::string& text) {
    std::snprintf(Condition, sizeof Condition, "%s", text.c_str());
}

// The inverse of ParsePerformanceText. Rise_Time on V(OUT) with condition 1 and values 1, 0.1 and
// 0.9 becomes "Rise_Time(V(OUT),1,1,0.1,0.9)". An index outside the table is clamped to its
// nearest end, and an empty expression is written as "?".
std::string FormatPerformanceText(const PerformanceSpec& spec) {
    const int index = std::clamp<int>(spec.Function, 0, kPerformanceFunctionCount - 1);
    const PerformanceFunctionInfo& row = PerformanceFunctionTable[index];
    std::string text = row.Name;
    text += "(";
    text += spec.Expression.empty() ? "?" : spec.Expression;
    if (row.ArgCount > 1) {
        text += ",";
        text += spec.Condition[0] ? spec.Condition : "1";
        for (int k = 0; k < PerformanceParamCount(index); ++k) {
            char number[40];
            // Eight significant digits are written, so a value with more comes back rounded when
            // the text is parsed.
            std::snprintf(number, sizeof number, "%.8g", spec.Args[k]);
            TrimExponent(number);
            text += ",";
            text += number;
        }
    }
    return text + ")";
}

// Everything is read into a local spec and copied out only at the end, so a failed parse leaves
// the caller's `spec` as it was.
bool ParsePerformanceText(const std::string& text, PerformanceSpec& spec, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    // A stored text is one line of printable characters; a NUL would cut
    // the condition short of what was read.
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
            return fail("The performance function text holds a control character.");
    const std::string t = pf_Trim(text);
    // The first parenthesis ends the name; those after it belong to the arguments.
    const size_t open = t.find('(');
    if (open == std::string::npos || t.empty() || t.back() != ')') return fail("'" + t + "' is not a performance function.");
    const std::string name = pf_Trim(t.substr(0, open));
    const int index = FindPerformanceFunction(name.c_str());
    if (index < 0) return fail("'" + name + "' is not a performance function.");
    // The arguments, split at the commas outside parentheses.
    std::vector<std::string> args;
    int depth = 0;
    std::string current;
    // Stops before the final ')', which was checked above. In "Peak_Y(MAX(V(A),V(B)),1)" the comma
    // inside MAX is met at depth 1 and kept, so the arguments are "MAX(V(A),V(B))" and "1".
    for (size_t i = open + 1; i + 1 < t.size(); ++i) {
        const char c = t[i];
        if (c == '(') ++depth;
        // Catches text whose last parenthesis does not close the first: in "Peak_Y(a)+(b)" the one
        // after "a" takes the depth to -1.
        if (c == ')' && --depth < 0) return fail("Unbalanced parentheses in '" + t + "'.");
        if (c == ',' && depth == 0) {
            args.push_back(pf_Trim(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (depth != 0) return fail("Unbalanced parentheses in '" + t + "'.");
    // The last argument has no comma after it. Adding it here also guarantees one element, so
    // args[0] can be read even for "Peak_Y()", which is then refused as empty.
    args.push_back(pf_Trim(current));
    const int argCount = PerformanceArgCount(index);
    if (static_cast<int>(args.size()) > argCount || args[0].empty())
        return fail(std::string(PerformanceFunctionTable[index].Name) + " takes " + std::to_string(argCount) +
                    " arguments.");
    PerformanceSpec read;
    read.Function = index;
    // The text carries no curve index, so the caller's is carried over.
    read.CurveIndex = spec.CurveIndex;
    // "?" is what FormatPerformanceText writes for an empty expression, so it is turned back into
    // one.
    read.Expression = args[0] == "?" ? std::string() : args[0];
    if (args.size() > 1) {
        // Refused here because SetCondition would shorten it silently and change its meaning.
        if (args[1].size() >= kPerformanceConditionSize) return fail("The condition '" + args[1] + "' is too long.");
        read.SetCondition(args[1].empty() ? "1" : args[1]);
    }
    // Arguments left out keep the table's defaults: "Rise_Time(V(OUT),1,3)" gives N 3, Low 1 and
    // High 2.
    for (int k = 0; k < 3; ++k) read.Args[k] = PerformanceFunctionTable[index].DefaultArgs[k];
    for (size_t k = 2; k < args.size(); ++k) {
        int bad = 0;
        const double v = EvaluateNumericText(args[k].c_str(), &bad, 0);
        // Values the number reader cannot take back are refused, so that the
        // text written for the record reads as it was written.
        if (bad || !std::isfinite(v) || std::fabs(v) > 1e300 || (v != 0 && std::fabs(v) < 1e-300))
            return fail("'" + args[k] + "' is not a number.");
        // The first two arguments are the expression and the condition, so the numbers start at
        // args[2]. The count check above keeps this index within 0 to 2.
        read.Args[k - 2] = v;
    }
    spec = read;
    return true;
}

// Interpolates along a straight line as drawn on the axes, so a log axis is handled in decades.
// With a log X from 10 to 1000, Y from 0 to 2 and level 1, the decades 1 and 3 meet at 2, which
// gives 100.
double InterpolateXAtLevel(double level, double x0, double x1, double y0, double y1, bool logX, bool logY) {
    if (logX) {
        x0 = pf_Log(x0);
        x1 = pf_Log(x1);
    }
    if (logY) {
        y0 = pf_Log(y0);
        y1 = pf_Log(y1);
        level = pf_Log(level);
    }
    // A flat segment has no slope to divide by and answers with its first point.
    const double x = y1 == y0 ? x0 : x0 + (x1 - x0) / (y1 - y0) * (level - y0);
    return logX ? pf_Pow10(x) : x;
}

// The same calculation with the axes exchanged, so the log flags change places too; a vertical
// segment answers with y0.
double InterpolateYAtLevel(double level, double x0, double x1, double y0, double y1, bool logX, bool logY) {
    return InterpolateXAtLevel(level, y0, y1, x0, x1, logY, logX);
}

// ---- the searches -------------------------------------------------------------------------------

double PerformanceContext::CurveY(int p) const {
    // Digital points get a height by state, 0 and 100 with 50 for both edges, so that the level
    // and extremum scans can compare them like analog values.
    if (!branch_.Digital()) return branch_.y[static_cast<size_t>(p)];
    switch (branch_.states[static_cast<size_t>(p)]) {
    case '0': return 0;
    case '1': return 100;
    case 'R':
    case 'F': return 50;
    default: return 1;
    }
}

void PerformanceContext::Clear() {
    Point1 = Point2 = 0;
    Value = Aux = X1 = X2 = Y1 = Y2 = 0;
}

// The results of another search, all of them.
void PerformanceContext::TakeFirst(const PerformanceContext& a) {
    Point1 = a.Point1, Point2 = a.Point2;
    Value = a.Value, Aux = a.Aux;
    X1 = a.X1, X2 = a.X2, Y1 = a.Y1, Y2 = a.Y2;
}

// The second search's own first point becomes this one's second. Value and Aux are left alone, so
// the caller sets them afterwards.
void PerformanceContext::TakeSecond(const PerformanceContext& b) {
    Point2 = b.Point1;
    X2 = b.X1;
    Y2 = b.Y1;
}

// Without a condition the point holds. An evaluation failure is returned as a code, distinct from
// a condition that is merely zero.
int PerformanceContext::Condition(int p, bool& holds) {
    holds = true;
    if (!condition_) return 0;
    double v = 0;
    if (const int rc = condition_->Evaluate(p, v)) return rc;
    holds = v != 0;
    return 0;
}

// The point must strictly beat m_ neighbours on each side, so a flat top is no peak. Neighbours
// must lie after `first` and not beyond the last point: with m_ 1, first 0 and last 4, only points
// 2 and 3 can qualify.
bool PerformanceContext::IsExtremum(int p, int first, bool peak) const {
    const int last = Last();
    if (p >= last) return false;
    const double y = CurveY(p);
    auto beats = [&](int q) { return q > first && q <= last && (peak ? CurveY(q) < y : CurveY(q) > y); };
    for (int k = 1; k <= m_; ++k)
        if (!beats(p - k)) return false;
    for (int k = 1; k <= m_; ++k)
        if (!beats(p + k)) return false;
    return true;
}

// Walks the segments after `start` and stops at the N-th event; a negative `start` means the
// beginning. Each segment is known by its end point, which is the point reported for a crossing.
int PerformanceContext::FindCurveEvent(int n, CurveEventKind kind, double level, int start) {
    const int last = Last();
    if (last < 0) return kNotFound;
    const int first = start < 0 ? 0 : start;
    // With a single point left there is no segment. One extra pass, in which `cur` is held at the
    // last point, lets that point be tested against itself.
    const int end = last == first ? last + 1 : last;
    Clear();
    if (condition_) condition_->BeginScan();
    int count = 0;
    bool stopped = false, event = false;
    int point = 0;
    double found = 0;
    bool havePeak = false, haveValley = false;
    for (int p = first + 1; p <= end; ++p) {
        const int cur = std::min(p, last);
        if (condition_) {
            double v = 0;
            // Here a condition that cannot be evaluated counts as one that does not hold, unlike
            // in Condition, which passes the failure on.
            if (condition_->Evaluate(cur, v) || v == 0) continue;
        }
        const double x0 = X(p - 1), x1 = X(cur), y0 = CurveY(p - 1), y1 = CurveY(cur);
        event = false;
        switch (kind) {
        // The start must lie strictly below the level while the end may equal it, so a sample
        // exactly on the level is counted once: for Y 0, 1, 2 and level 1 only the first segment
        // rises through it.
        case CurveEventKind::RisingCrossing: event = y0 < level && level <= y1; break;
        case CurveEventKind::FallingCrossing: event = y0 > level && level >= y1; break;
        case CurveEventKind::YCrossing: event = pf_Between(level, y0, y1); break;
        case CurveEventKind::XCrossing: event = pf_Between(level, x0, x1); break;
        case CurveEventKind::Peak: event = IsExtremum(cur, first, true); break;
        case CurveEventKind::Valley: event = IsExtremum(cur, first, false); break;
        case CurveEventKind::PeakValley:
            // Point1 keeps the latest peak and Point2 the latest valley, and once both exist each
            // new extremum completes another swing. A peak of 10, a valley of 3 and a peak of 8
            // give 7 for N 1 and 5 for N 2.
            if (IsExtremum(cur, first, true)) {
                Point1 = cur, X1 = X(cur), Y1 = CurveY(cur), havePeak = true;
                if (havePeak && haveValley) ++count;
            } else if (IsExtremum(cur, first, false)) {
                Point2 = cur, X2 = X(cur), Y2 = CurveY(cur), haveValley = true;
                if (havePeak && haveValley) ++count;
            }
            break;
        }
        if (event) {
            ++count;
            if (kind == CurveEventKind::XCrossing)
                found = InterpolateYAtLevel(level, x0, x1, y0, y1, branch_.logX, branch_.logY);
            else if (kind != CurveEventKind::Peak && kind != CurveEventKind::Valley)
                found = InterpolateXAtLevel(level, x0, x1, y0, y1, branch_.logX, branch_.logY);
        }
        // Tested outside the event branch because PeakValley raises the count without setting
        // `event`.
        if (count == n) {
            stopped = true;
            point = cur;
            break;
        }
    }
    if (kind == CurveEventKind::PeakValley) {
        if (!stopped || Point1 == Point2 || !havePeak || !haveValley) return kNotFound;
        Value = std::fabs(Y2 - Y1);
        return 0;
    }
    if (!stopped) return kNotFound;
    Point1 = Point2 = point;
    if (event && (kind == CurveEventKind::RisingCrossing || kind == CurveEventKind::FallingCrossing ||
                  kind == CurveEventKind::YCrossing)) {
        // The X is interpolated within the segment, while Point1 stays the stored point at its
        // end.
        Value = X1 = found;
        Aux = Y1 = level;
    } else if (event && kind == CurveEventKind::XCrossing) {
        Value = Y1 = found;
        Aux = X1 = level;
        // A level short of the found point still falls in the state of the point before it, so the
        // digital answer steps back by one.
        if (branch_.Digital() && level < X(point) && point > 0) Point1 = Point2 = point - 1;
    } else {
        // Peaks and valleys report a stored point, not an interpolated one. An N of 0 also arrives
        // here, when the scan stops at once on a point without an event.
        Value = Y1 = CurveY(point);
        Aux = X1 = X(point);
    }
    return 0;
}

// With `equal` false it looks for the N-th point in a state other than the given one. The start
// point itself is examined, whereas FindCurveEvent begins with the segment after it.
int PerformanceContext::FindDigitalState(int n, char state, int start, bool equal) {
    Clear();
    if (condition_) condition_->BeginScan();
    int count = 0;
    for (int p = start < 0 ? 0 : start; p <= Last(); ++p) {
        bool holds = true;
        if (const int rc = Condition(p, holds)) return rc;
        if (!holds) continue;
        const char c = p < static_cast<int>(branch_.states.size()) ? branch_.states[static_cast<size_t>(p)] : '?';
        if ((c == state) != equal) continue;
        if (++count == n) {
            Point1 = Point2 = p;
            Value = X1 = X(p);
            Y1 = branch_.y[static_cast<size_t>(p)];
            return 0;
        }
    }
    return kNotFound;
}

// `byY` picks the axis that is compared and `wantY` the coordinate returned, so byY without wantY
// gives the X at which Y is extreme. Of equal points the first one wins.
int PerformanceContext::Extreme(bool high, bool byY, bool wantY) {
    Clear();
    if (condition_) condition_->BeginScan();
    bool any = false;
    double best = 0;
    for (int p = 0; p <= Last(); ++p) {
        bool holds = true;
        if (const int rc = Condition(p, holds)) return rc;
        if (!holds) continue;
        const double key = byY ? CurveY(p) : X(p);
        if (any && !(high ? key > best : key < best)) continue;
        any = true;
        best = key;
        Point1 = Point2 = p;
        X1 = X2 = X(p);
        Y1 = Y2 = CurveY(p);
        Value = wantY ? Y1 : X1;
    }
    return 0;
}

int PerformanceContext::High(bool byY, bool wantY) { return Extreme(true, byY, wantY); }
int PerformanceContext::Low(bool byY, bool wantY) { return Extreme(false, byY, wantY); }

int PerformanceContext::EventPair(int n, double level, CurveEventKind first, CurveEventKind second,
                                  PerformanceContext& a, PerformanceContext& b) {
    if (const int rc = a.FindCurveEvent(n, first, level, -1)) return rc;
    // Continues from the end point of the first event, so the segment that held it is not examined
    // again.
    return b.FindCurveEvent(1, second, level, a.Point1);
}

// Measures from the N-th event to the next one of the same kind: rising crossings at X 1 and 3
// give 2.
int PerformanceContext::EventSpacing(int n, CurveEventKind kind, double level) {
    PerformanceContext a(branch_, condition_, m_), b(branch_, condition_, m_);
    if (const int rc = a.FindCurveEvent(n, kind, level, -1)) return rc;
    if (const int rc = b.FindCurveEvent(1, kind, level, a.Point1)) return rc;
    Clear();
    Value = b.Value - a.Value;
    Aux = b.Value;
    Point1 = a.Point1, X1 = a.X1, Y1 = a.Y1;
    TakeSecond(b);
    return 0;
}

// The N-th point in `state` and the first point after it in another state.
int PerformanceContext::DigitalSpan(int n, char state) {
    // The second scan may start on the first one's point, since that point is in `state` and
    // cannot match a search for another state.
    PerformanceContext a(branch_, condition_, m_), b(branch_, condition_, m_);
    if (const int rc = a.FindDigitalState(n, state, -1, true)) return rc;
    if (const int rc = b.FindDigitalState(1, state, a.Point1, false)) return rc;
    TakeFirst(a);
    TakeSecond(b);
    Value = b.X1 - a.X1;
    return 0;
}

// Locates the two limits on one axis, then scans the stretch between them for the spread of the
// other axis: `overY` takes Y limits and returns an X range.
int PerformanceContext::RangeScan(int n, double lowLevel, double highLevel, bool overY) {
    PerformanceContext a(branch_, condition_, m_), b(branch_, condition_, m_);
    const double args[2][3] = {{static_cast<double>(n), lowLevel, 0}, {static_cast<double>(n), highLevel, 0}};
    int ra, rb;
    if (overY && branch_.Digital()) {
        if (const int rc = a.FindDigitalState(n, 'R', -1, true)) return rc;
        if (const int rc = b.FindDigitalState(1, 'R', a.Point1, false)) return rc;
        ra = rb = 0;
    } else if (overY) {
        ra = a.FindCurveEvent(n, CurveEventKind::YCrossing, lowLevel, -1);
        // For N 1, a limit the curve does not reach is replaced by its extreme point: limits 0 and
        // 1 on a curve running from 0.2 to 0.8 still give a range.
        if (ra == kNotFound && n == 1) ra = a.Low(true, true);
        rb = b.FindCurveEvent(n, CurveEventKind::YCrossing, highLevel, -1);
        if (rb == kNotFound && n == 1) rb = b.High(true, true);
    } else {
        ra = a.Evaluate(kPerfYLevel, args[0]);
        // The same fallback along X, to the points with the smallest and largest X.
        if (ra == kNotFound && n == 1) ra = a.Low(false, false);
        rb = b.Evaluate(kPerfYLevel, args[1]);
        if (rb == kNotFound && n == 1) rb = b.High(false, false);
    }
    if (ra) return ra;
    if (rb) return rb;
    // The limits may be met in either order. A crossing is reported at the end of its segment, so
    // one point is added in front to bring the whole segment in, and one behind.
    int lo = std::min(a.Point1, b.Point1), hi = std::max(a.Point1, b.Point1);
    if (lo > 0) --lo;
    if (hi < Last()) ++hi;
    if (lo >= hi) return kNotFound;
    Clear();
    bool any = false;
    double least = 0, most = 0;
    for (int s = lo; s < hi; ++s) {
        const double x0 = X(s), x1 = X(s + 1);
        const double y0 = branch_.y[static_cast<size_t>(s)], y1 = branch_.y[static_cast<size_t>(s + 1)];
        // Each segment offers one candidate: its start, or the place where it meets a limit, the
        // high limit taking precedence. With Y limits 1 and 3, a segment from (0,0) to (2,2)
        // offers (1,1), since its start lies outside.
        double cx = x0, cy = y0;
        if (overY) {
            if (pf_Between(lowLevel, y0, y1)) cx = pf_Linear(lowLevel, y0, y1, x0, x1), cy = lowLevel;
            if (pf_Between(highLevel, y0, y1)) cx = pf_Linear(highLevel, y0, y1, x0, x1), cy = highLevel;
        } else {
            if (pf_Between(lowLevel, x0, x1)) cy = pf_Linear(lowLevel, x0, x1, y0, y1), cx = lowLevel;
            if (pf_Between(highLevel, x0, x1)) cy = pf_Linear(highLevel, x0, x1, y0, y1), cx = highLevel;
        }
        if (!pf_Between(overY ? cy : cx, lowLevel, highLevel)) continue;
        const double key = overY ? cx : cy;
        // The first result point belongs to the smallest value and the second to the largest.
        if (!any || key < least) least = key, Point1 = s, X1 = cx, Y1 = cy;
        if (!any || key > most) most = key, Point2 = s, X2 = cx, Y2 = cy;
        any = true;
    }
    if (!any) return kNotFound;
    // For a Y range the two points are put back in curve order. Value does not depend on this, as
    // it is the absolute spread.
    if (!overY && Point2 < Point1) {
        std::swap(Point1, Point2);
        std::swap(X1, X2);
        std::swap(Y1, Y2);
    }
    Value = std::fabs(most - least);
    return 0;
}

int PerformanceContext::PhaseMargin() {
    if (!gain_ || !phase_ || gain_->Count() < 1 || phase_->Count() < 1) return kNotFound;
    // The frequency where the gain first reaches 0 dB, else the branch's end.
    const PerformanceBranch& g = *gain_;
    int at = g.Count() - 1;
    double f = g.x[static_cast<size_t>(at)];
    for (int p = 1; p < g.Count(); ++p) {
        const double y0 = g.y[static_cast<size_t>(p - 1)], y1 = g.y[static_cast<size_t>(p)];
        // The first segment that touches 0 is used, whichever way the gain passes through it.
        if (pf_Between(0.0, y0, y1)) {
            at = p;
            f = InterpolateXAtLevel(0.0, g.x[static_cast<size_t>(p - 1)], g.x[static_cast<size_t>(p)], y0, y1, g.logX,
                                    false);
            break;
        }
    }
    const PerformanceBranch& ph = *phase_;
    // The last phase is the answer when the crossover frequency lies outside the phase curve.
    double phase = ph.y.back();
    for (int p = 1; p < ph.Count(); ++p) {
        const double x0 = ph.x[static_cast<size_t>(p - 1)], x1 = ph.x[static_cast<size_t>(p)];
        if (pf_Between(f, x0, x1)) {
            phase = InterpolateYAtLevel(f, x0, x1, ph.y[static_cast<size_t>(p - 1)], ph.y[static_cast<size_t>(p)],
                                        ph.logX, false);
            break;
        }
    }
    // Phase lag is negative, so the margin is how far the phase stays above
    // -180. A phase unwrapped a turn away (+225 for -135) names the same
    // loop: the margin is taken into (-180, 180], negative when unstable.
    double margin = std::fmod(180.0 + phase, 360.0);
    // fmod keeps the sign of its operand, so both directions need folding: a phase of 30 gives 210
    // and then -150, a phase of -400 gives -220 and then 140.
    if (margin > 180.0) margin -= 360.0;
    if (margin <= -180.0) margin += 360.0;
    Clear();
    Value = Y1 = Y2 = margin;
    Point1 = Point2 = at;
    X1 = X2 = f;
    return 0;
}

// args[0] is N and the other two follow the labels of the function's table row. Results are left
// in this context's fields; an index outside the table returns 0 and leaves them untouched.
int PerformanceContext::Evaluate(int index, const double args[3]) {
    if (index < 0 || index >= kPerformanceFunctionCount) return 0;
    // N is cut to a whole number, so 2.9 asks for the second instance.
    const double nArg = std::trunc(args[0]);
    // N beyond any count of points finds nothing, as does a NaN.
    const int n = nArg > 2e9 ? 2000000000 : nArg >= -2e9 ? static_cast<int>(nArg) : -1;
    const double l1 = args[1], l2 = args[2];
    const bool digital = branch_.Digital();
    using K = CurveEventKind;
    switch (index) {
    case kPerfRiseTime:
    case kPerfFallTime: {
        const bool rise = index == kPerfRiseTime;
        if (digital) return DigitalSpan(n, rise ? 'R' : 'F');
        PerformanceContext a(branch_, condition_, m_), b(branch_, condition_, m_);
        const K kind = rise ? K::RisingCrossing : K::FallingCrossing;
        // A rise is timed from Low to the next High, a fall from High to the next Low, which is
        // why the levels change places.
        if (const int rc = a.FindCurveEvent(n, kind, rise ? l1 : l2, -1)) return rc;
        if (const int rc = b.FindCurveEvent(1, kind, rise ? l2 : l1, a.Point1)) return rc;
        TakeFirst(a);
        TakeSecond(b);
        // Must follow TakeFirst, which would overwrite the difference with the first search's
        // Value.
        Value = b.Value - a.Value;
        return 0;
    }
    case kPerfPeakX:
    case kPerfPeakY:
    case kPerfValleyX:
    case kPerfValleyY: {
        const bool peak = index == kPerfPeakX || index == kPerfPeakY;
        const bool wantY = index == kPerfPeakY || index == kPerfValleyY;
        int rc = FindCurveEvent(n, peak ? K::Peak : K::Valley, 0, -1);
        if (rc == 0) {
            // The scan leaves the height in Value and the position in Aux, so the X variants
            // exchange them.
            if (!wantY) std::swap(Value, Aux);
            return 0;
        }
        // A monotonic curve has no local extremum, so for N 1 the overall highest or lowest point
        // stands in; a larger N stays not found.
        if (rc == kNotFound && n == 1) return peak ? High(true, wantY) : Low(true, wantY);
        return rc;
    }
    case kPerfPeakValley: return FindCurveEvent(n, K::PeakValley, 0, -1);
    case kPerfPeriod:
    case kPerfFrequency: {
        int rc = 0;
        if (digital) {
            PerformanceContext a(branch_, condition_, m_), b(branch_, condition_, m_), c(branch_, condition_, m_);
            // A digital cycle runs from a '1' past the next '0' to the '1' after that; without the
            // '0' between, the next sample in the same high state would end it.
            if ((rc = a.FindDigitalState(1, '1', -1, true)) || (rc = b.FindDigitalState(1, '0', a.Point1, true)) ||
                (rc = c.FindDigitalState(1, '1', b.Point1, true)))
                return rc;
            TakeFirst(a);
            TakeSecond(c);
            Value = c.X1 - a.X1;
        } else {
            double sum = 0;
            int count = 0;
            if (condition_) condition_->BeginScan();
            // The level is the plain mean of the samples that pass the condition, not weighted by
            // their spacing: samples 0, 4, 0, 4 give 2.
            for (int p = 0; p <= Last(); ++p) {
                bool holds = true;
                if ((rc = Condition(p, holds))) return rc;
                if (holds) sum += branch_.y[static_cast<size_t>(p)], ++count;
            }
            if ((rc = EventSpacing(n, K::RisingCrossing, count ? sum / count : 1.0))) return rc;
        }
        // A period of zero is left as it is, since it has no inverse.
        if (index == kPerfFrequency && Value != 0) Value = 1 / Value;
        return 0;
    }
    case kPerfWidth: {
        PerformanceContext a(branch_, condition_, m_), b(branch_, condition_, m_);
        if (digital) {
            if (const int rc = a.FindDigitalState(n, '1', -1, true)) return rc;
            // A pulse ends at the first '0', or at a falling edge when no '0' follows. The second
            // search clears what the first left in `b`.
            if (b.FindDigitalState(1, '0', a.Point1, true) && b.FindDigitalState(1, 'F', a.Point1, true))
                return kNotFound;
        } else if (EventPair(n, l1, K::RisingCrossing, K::FallingCrossing, a, b)) {
            // Reached when no pulse above the level was found: a dip below it, falling and then
            // rising, is measured instead.
            if (const int rc = EventPair(n, l1, K::FallingCrossing, K::RisingCrossing, a, b)) return rc;
        }
        TakeFirst(a);
        TakeSecond(b);
        Value = digital ? b.X1 - a.X1 : b.Value - a.Value;
        Aux = digital ? b.X1 : b.Value;
        return 0;
    }
    case kPerfHighX: return High(true, false);
    case kPerfHighY: return High(true, true);
    case kPerfLowX: return Low(true, false);
    case kPerfLowY: return Low(true, true);
    case kPerfXLevel:
        if (digital) {
            // The level is a state index, strength in steps of 8.
            const double state = l1 >= 0 && l1 < 1e6 ? std::fmod(std::trunc(l1), 8.0) : -1;
            const char c = state >= 0 && state < 7 ? kDigitalStates[static_cast<int>(state)] : '?';
            return FindDigitalState(n, c, -1, true);
        }
        return FindCurveEvent(n, K::YCrossing, l1, -1);
    case kPerfYLevel: {
        const int rc = FindCurveEvent(n, K::XCrossing, l1, -1);
        // A digital reading is the stored value at the point, not one interpolated between two
        // states.
        if (rc == 0 && digital) Value = branch_.y[static_cast<size_t>(Point1)];
        return rc;
    }
    case kPerfXDelta: {
        if (digital) return DigitalSpan(n, 'R');
        PerformanceContext a(branch_, condition_, m_), b(branch_, condition_, m_);
        // The two levels are searched independently from the start, so the difference is negative
        // when the second level is met first.
        if (const int rc = a.FindCurveEvent(n, K::YCrossing, l1, -1)) return rc;
        if (const int rc = b.FindCurveEvent(n, K::YCrossing, l2, -1)) return rc;
        TakeFirst(a);
        TakeSecond(b);
        Value = b.Value - a.Value;
        return 0;
    }
    case kPerfYDelta: {
        if (digital) return kNotFound;
        PerformanceContext a(branch_, condition_, m_), b(branch_, condition_, m_);
        // Repacks the arguments for Y_Level, which expects its X level in second place. Unlike
        // X_Delta, the difference is returned without sign.
        const double first[3] = {args[0], l1, 0}, second[3] = {args[0], l2, 0};
        if (const int rc = a.Evaluate(kPerfYLevel, first)) return rc;
        if (const int rc = b.Evaluate(kPerfYLevel, second)) return rc;
        TakeFirst(a);
        TakeSecond(b);
        Value = std::fabs(b.Value - a.Value);
        return 0;
    }
    // X_Range is given limits on Y and Y_Range limits on X, hence the opposite flags.
    case kPerfXRange: return RangeScan(n, l1, l2, true);
    case kPerfYRange: return digital ? kNotFound : RangeScan(n, l1, l2, false);
    case kPerfSlope: {
        const int rc = Evaluate(kPerfYLevel, args);
        if (rc || digital) return rc;
        // Both neighbours must lie in the branch: a point of another run
        // would give a slope across runs.
        const int p = Point1;
        if (p < 1 || p + 1 > Last()) return kNotFound;
        Point1 = p - 1;
        Point2 = p + 1;
        // The slope is taken across both neighbours of the located point: for X 1, 2, 3 and Y 1,
        // 4, 9 at X 2 it is (9 - 1) / (3 - 1), which is 4.
        X1 = X(p - 1), Y1 = branch_.y[static_cast<size_t>(p - 1)];
        X2 = X(p + 1), Y2 = branch_.y[static_cast<size_t>(p + 1)];
        // Neighbours at the same X would divide by zero, so no slope is reported.
        if (X2 == X1) return kNotFound;
        Value = Aux = (Y2 - Y1) / (X2 - X1);
        return 0;
    }
    case kPerfPhaseMargin: return PhaseMargin();
    default: return 0;
    }
}
