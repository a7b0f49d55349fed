/*
 * Translates between the stored runs, which lie in one flat sequence, and the variables that tell
 * them apart: temperature, Monte Carlo case and stepped panels. Run numbers work like digits:
 * temperature changes slowest, and a later panel changes faster than an earlier one, so RunStride
 * gives the distance between neighbouring cases of a panel. Value ranges, captions and run records
 * are built on that arithmetic. The PlotSource methods use it to choose the runs of a curve, and
 * also supply default variables, axis texts and the curve that an expression refers to.
 */
#include "plots/runsets.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "expr/compiled.h"
#include "plots/andoc.h"
#include "plots/curve.h"
#include "plots/store.h"

namespace plots {

namespace {

// A transform curve (a spectrum, or one whose X is its own series) spans its
// axis range rather than its data.
constexpr uint32_t kExprFlagSeriesX = 0x100000;

// Checks the bounds as well, so a panel number outside the array simply counts as off.
bool PanelOn(const PlotRunState& state, int panel) {
    return panel >= 0 && panel < kSourcePanelCount && state.panels[panel].enabled;
}

// Makes no bounds check, so the panel number must have been checked before.
int CaseCount(const PlotRunState& state, int panel) { return state.panels[panel].valueCount; }

std::string Format(const char* pattern, double a, double b) {
    char text[96];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

std::string FormatOne(const char* pattern, double a) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, a);
    return text;
}

// Runs of blanks become one and the ends lose theirs; letters upper case.
std::string FoldForMatch(const std::string& text) {
    std::string out;
    bool blank = false;
    for (const char c : text) {
        if (c == ' ' || c == '\t') {
            blank = true;
            continue;
        }
        // A blank is only remembered until another character follows, so trailing ones are never
        // written, and the test for empty output drops the leading ones. " v(out)  + 1 " becomes
        // "V(OUT) + 1".
        if (blank && !out.empty()) out += ' ';
        blank = false;
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

// `folded` must already have been through FoldForMatch, as only the curve's side is folded here.
// Of several curves with the same text the first wins.
int MatchCurve(const std::vector<PlotCurve>& curves, const std::string& folded) {
    for (size_t i = 0; i < curves.size(); ++i)
        if (FoldForMatch(curves[i].ExprText[kAxisY]) == folded) return static_cast<int>(i);
    return -1;
}

// The end of the value field starting at `from`: the comma or closing
// parenthesis of its own level, or the end of the text.
size_t ArgumentEnd(const std::string& text, size_t from) {
    // One counter serves all three kinds of bracket. In "RISE(V(A,B),1)" from index 5, the comma
    // inside V( ) is met at depth 1 and passed over, and the result is 11, the comma after
    // "V(A,B)".
    int depth = 0;
    for (size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            if (depth == 0) return i;
            --depth;
        } else if (c == ',' && depth == 0) {
            return i;
        }
    }
    return text.size();
}

}  // namespace

int SteppingLoopCount(const PlotRunState& state) {
    int count = 0;
    for (int i = 0; i < kSourcePanelCount; ++i) {
        if (!PanelOn(state, i)) continue;
        ++count;
        // Panels stepped together form a single loop, so the first enabled one is enough.
        if (state.simultaneous) break;
    }
    return count;
}

// Multiplies the case counts of the enabled panels after `panel`. With only panels 0 and 1 on,
// with 3 and 4 values, panel 0 has stride 4 and panel 1 has stride 1. Passing -1 takes in every
// panel and so gives the size of the whole stepping set, here 12.
int RunStride(const PlotRunState& state, int panel) {
    if (panel >= kSourcePanelCount - 1) return 1;
    int stride = 1;
    for (int i = std::max(panel + 1, 0); i < kSourcePanelCount; ++i) {
        if (!PanelOn(state, i)) continue;
        // When panels step together, neighbouring cases are neighbouring runs, hence 1; for -1 the
        // count of the first enabled panel stands for the whole set.
        if (state.simultaneous) return panel == -1 ? CaseCount(state, i) : 1;
        // An enabled panel without values counts as one case, as a zero would wipe out the whole
        // product.
        stride *= std::max(CaseCount(state, i), 1);
    }
    return stride;
}

// Stepping is tested first, so it decides the count if Monte Carlo is set as well.
int RunsPerTemperature(const PlotRunState& state) {
    if (state.stepping) return RunStride(state, -1);
    if (state.monteCarlo) return std::max(state.monteCarloCases, 1);
    return 1;
}

int TemperatureCaseCount(const PlotRunState& state, int* perTemperature) {
    // RunStride can return 0 for panels stepped together whose count is 0; the lower limit of 1
    // protects the division below and the callers that use `perTemperature`.
    const int p = std::max(RunsPerTemperature(state), 1);
    if (perTemperature) *perTemperature = p;
    const int n = state.RunCount();
    if (n <= 0) return 0;
    // Rounds up, so a temperature whose runs are only partly stored counts too: 7 runs at 3 per
    // temperature give 3.
    return (n + p - 1) / p;
}

// A panel number out of range leaves `low` and `high` as the caller set them.
void PanelValueRange(const PlotRunState& state, int panel, double& low, double& high) {
    if (panel < 0 || panel >= kSourcePanelCount) return;
    // Panels stepped together are ranged by case number, not by value. The upper end goes at most
    // one past the stored runs: 10 cases with 3 runs stored give 1..4.
    if (state.simultaneous) {
        low = 1;
        high = std::min(CaseCount(state, panel), state.RunCount() + 1);
        return;
    }
    // During a run the stored records may cover only part of the sweep, so the limits come from
    // the panel's settings; otherwise they come from the records.
    if (state.running) {
        low = state.panels[panel].from;
        high = state.panels[panel].to;
        return;
    }
    GetStepValueRange(state, panel, low, high);
}

// Step codes are the open-ended upper part of the numbering, so they are tested first. An unknown
// code, or a source X without a curve, leaves both limits unchanged, so callers should set them
// beforehand.
void RunVariableRange(const PlotRunState& state, int code, double& low, double& high, const PlotCurve* sourceCurve) {
    if (code >= kVarStepBase) {
        PanelValueRange(state, code - kVarStepBase, low, high);
    } else if (code == kVarSourceX) {
        if (!sourceCurve) return;
        if (sourceCurve->ExprFlags(kAxisY) & (kExprFlagSpectrum | kExprFlagSeriesX)) {
            low = sourceCurve->RangeLow[kAxisX];
            high = sourceCurve->RangeHigh[kAxisX];
        } else {
            low = sourceCurve->DataMin[kAxisX];
            high = sourceCurve->DataMax[kAxisX];
        }
    } else if (code == kVarCase) {
        low = 1;
        high = state.monteCarloCases;
    } else if (code == kVarTemperature) {
        if (state.running) {
            low = state.temperatureLow;
            high = state.temperatureHigh;
        } else {
            GetTemperatureRange(state, low, high);
        }
    }
}

int MultiRunCurveCount(const PlotRunState& state) {
    if (!state.analysisDocument) return 0;
    if (state.temperatureList || state.monteCarlo || state.stepping) return state.analysisDocument->CurveCount();
    return 0;
}

// The first match wins: temperature, then Monte Carlo, then the lowest enabled panel, which is the
// slowest of the stepped ones.
int DefaultXVariable(const PlotRunState& state) {
    if (state.temperatureList) return kVarTemperature;
    if (state.monteCarlo) return kVarCase;
    if (!state.settings) return kVarStepBase;
    for (int i = 0; i < kListedPanelCount; ++i)
        if (PanelOn(state, i)) return kVarStepBase + i;
    return kVarNone;
}

// Works the other way round from DefaultXVariable: later finds overwrite earlier ones, so the last
// enabled panel wins. With panels 0 and 1 stepped in nested loops, X defaults to panel 0 and this
// to panel 1; with one loop only, both can name the same variable.
int DefaultSecondVariable(const PlotRunState& state) {
    int code = kVarNone;
    if (state.temperatureList) code = kVarTemperature;
    if (state.monteCarlo) code = kVarCase;
    if (state.settings && state.runningKind >= 0) {
        for (int i = 0; i < kListedPanelCount; ++i) {
            if (!PanelOn(state, i)) continue;
            if (state.simultaneous) return kVarStepBase + i;
            code = kVarStepBase + i;
        }
    }
    return code;
}

// Depends on the numeric order of the codes: after temperature, those up to kVarSourceX are
// available at all times, those below kVarStepBase need Monte Carlo, and the rest are panels.
bool IsVariableUnavailable(const PlotRunState& state, int code) {
    if (code == kVarTemperature) return !state.temperatureList;
    if (code <= kVarSourceX) return false;
    if (code < kVarStepBase) return !state.monteCarlo;
    return !state.PanelStepping(code - kVarStepBase);
}

int StepPanelCaseCount(const PlotRunState& state, int panel) {
    if (panel < 0 || panel >= kSourcePanelCount) return 0;
    // Limits the count to cases whose runs are all stored. With 3 and 4 values on panels 0 and 1
    // and 6 runs stored, panel 0 gives min(3, 6 / 4) = 1.
    return std::min(CaseCount(state, panel), state.RunCount() / std::max(RunStride(state, panel), 1));
}

// Without stored runs both limits keep the caller's values, whereas GetStepValueRange sets them to
// 0.
void GetTemperatureRange(const PlotRunState& state, double& low, double& high) {
    const int n = state.RunCount();
    if (n <= 0) return;
    low = high = state.Run(0)->Temperature;
    for (int r = 1; r < n; ++r) {
        low = std::min(low, state.Run(r)->Temperature);
        high = std::max(high, state.Run(r)->Temperature);
    }
}

void GetStepValueRange(const PlotRunState& state, int panel, double& low, double& high) {
    low = high = 0;
    const int n = state.RunCount();
    if (n <= 0 || panel < 0 || panel >= kSourcePanelCount) return;
    low = high = state.Run(0)->StepValue[panel];
    for (int r = 1; r < n; ++r) {
        low = std::min(low, state.Run(r)->StepValue[panel]);
        high = std::max(high, state.Run(r)->StepValue[panel]);
    }
}

// Fills in only the variables that the source holds at one case; for those set to AllCases the
// record keeps what it had. A case number times its stride names a run that has this case while
// the faster variables are at their first one: case 2 with stride 4 reads run 8. A null run also
// leaves the record alone.
void CopyRunVariables(const PlotRunState& state, const PlotSource& source, RunRecord& record) {
    if (source.TemperatureCase != AllCases)
        if (const RunRecord* run = state.Run(source.TemperatureCase * RunsPerTemperature(state)))
            record.Temperature = run->Temperature;
    // Case indexes start at 0, run numbers at 1.
    if (source.MonteCarloCase != AllCases) record.RunNumber = source.MonteCarloCase + 1;
    for (int i = 0; i < kListedPanelCount; ++i) {
        if (!state.PanelStepping(i) || source.StepCase[i] == AllCases) continue;
        if (const RunRecord* run = state.Run(source.StepCase[i] * RunStride(state, i))) {
            record.StepValue[i] = run->StepValue[i];
            record.StepIndex[i] = run->StepIndex[i];
        }
    }
}

void SetRunVariable(const PlotRunState& state, PlotSource& source, int caseIndex, int code, RunRecord& record) {
    // Must come before the branches below: it writes the cases the source held so far, and the
    // chosen variable then overwrites its own part. The source is changed too, so later calls with
    // it keep `caseIndex`.
    CopyRunVariables(state, source, record);
    if (code == kVarTemperature) {
        source.TemperatureCase = caseIndex;
        if (const RunRecord* run = state.Run(caseIndex * RunsPerTemperature(state))) record.Temperature = run->Temperature;
    } else if (code == kVarCase) {
        source.MonteCarloCase = caseIndex;
        record.RunNumber = caseIndex + 1;
    } else if (code >= kVarStepBase && code < kVarStepBase + kSourcePanelCount) {
        const int panel = code - kVarStepBase;
        source.StepCase[panel] = caseIndex;
        if (const RunRecord* run = state.Run(caseIndex * RunStride(state, panel))) {
            record.StepValue[panel] = run->StepValue[panel];
            record.StepIndex[panel] = run->StepIndex[panel];
        }
    }
}

// Names the variables that are not on an axis, since those on an axis are read from the plot; Z
// counts only for a 3D source. Each part begins with its own blank, which AppendCaseCaption relies
// on. If nothing is left to name, the result is nullopt and not an empty text.
std::optional<std::string> FormatCaseCaption(const PlotRunState& state, const PlotSource& source, bool withRanges,
                                             int currentRun) {
    const bool withZ = source.SourceKind == kSource3D;
    const auto shown = [&](int code) { return source.XVariable == code || (withZ && source.ZVariable == code); };
    std::string caption;
    if (state.temperatureList && !shown(kVarTemperature) && state.RunCount() > 0) {
        if (withRanges && source.TemperatureCase == AllCases) {
            double low = 0, high = 0;
            GetTemperatureRange(state, low, high);
            caption += Format(" Temperature = %g..%g", low, high);
        } else {
            // Without ranges, a variable set to all cases takes `currentRun` as its case index,
            // which is then multiplied by the stride like any other index.
            const int c = source.TemperatureCase == AllCases ? currentRun : source.TemperatureCase;
            if (const RunRecord* run = state.Run(c * RunsPerTemperature(state)))
                caption += FormatOne(" Temperature = %g", run->Temperature);
        }
    }
    if (state.stepping) {
        for (int i = 0; i < kListedPanelCount; ++i) {
            if (!PanelOn(state, i) || shown(kVarStepBase + i)) continue;
            caption += ' ';
            caption += FormatStepName(state, i);
            if (withRanges && source.StepCase[i] == AllCases) {
                double low = 0, high = 0;
                GetStepValueRange(state, i, low, high);
                caption += Format(" = %g..%g", low, high);
            } else {
                const int c = source.StepCase[i] == AllCases ? currentRun : source.StepCase[i];
                caption += " = " + FormatStepValue(state, i, c * RunStride(state, i));
            }
        }
    } else if (state.monteCarlo && !shown(kVarCase)) {
        // All cases form the branches: with ranges the span of cases, else
        // the case in hand.
        if (source.MonteCarloCase != AllCases)
            caption += FormatOne(" Case= %g", source.MonteCarloCase + 1.0);
        else if (withRanges)
            caption += Format(" Case= %g..%g", 1.0, static_cast<double>(state.monteCarloCases));
        else
            caption += FormatOne(" Case= %g", currentRun + 1.0);
    }
    if (caption.empty()) return std::nullopt;
    return caption;
}

// The caption brings its own leading blank, so "V(1)" and " Case= 3" join to "V(1) : Case= 3".
void AppendCaseCaption(std::string& text, const std::optional<std::string>& caption) {
    if (!caption || caption->empty()) return;
    text += " :";
    text += *caption;
}

}  // namespace plots

// ---- the source record's operations

void PlotSource::Reset(const PlotRunState& state, const std::string& performanceText) {
    // The assignment below resets every member, so the kind has to be saved first and put back
    // after it.
    const int32_t kind = SourceKind;
    *this = PlotSource{};
    SourceKind = kind;
    if (SourceKind == kSourceFFT) {
        if (const CANDoc* document = state.analysisDocument) {
            // Only a curve whose X expression is plain T, in either case and with blanks around it
            // ignored, is accepted as the input of an FFT.
            const auto overTime = [](const PlotCurve& curve) {
                return plots::FoldForMatch(curve.ExprText[kAxisX]) == "T";
            };
            // The current curve is preferred if the index is valid and its X fits; otherwise the
            // first fitting curve is taken. If there is none, the expression keeps its default.
            const int current = document->CurrentCurve;
            if (current >= 0 && current < document->CurveCount() && overTime(document->Curves[current])) {
                Expression = document->Curves[current].ExprText[kAxisY];
            } else {
                for (const PlotCurve& curve : document->Curves) {
                    if (!overTime(curve)) continue;
                    Expression = curve.ExprText[kAxisY];
                    break;
                }
            }
        }
        FFTPlotKind = kFFTPlotMagnitude;
        return;
    }
    if (state.runningKind >= 0) Expression = performanceText;
    XVariable = plots::DefaultXVariable(state);
    ZVariable = plots::DefaultSecondVariable(state);
    ClearCases();
}

// An empty expression in `other` does not erase the one here; the other members listed are
// overwritten regardless. Step cases beyond the listed panels keep their values.
void PlotSource::Assign(const PlotSource& other) {
    SourceKind = other.SourceKind;
    if (!other.Expression.empty()) Expression = other.Expression;
    TemperatureCase = other.TemperatureCase;
    MonteCarloCase = other.MonteCarloCase;
    std::copy(other.StepCase, other.StepCase + plots::kListedPanelCount, StepCase);
    XVariable = other.XVariable;
    ZVariable = other.ZVariable;
    FFTPlotKind = other.FFTPlotKind;
}

void PlotSource::AssignCases(const PlotSource& other) {
    TemperatureCase = other.TemperatureCase;
    MonteCarloCase = other.MonteCarloCase;
    std::copy(other.StepCase, other.StepCase + plots::kListedPanelCount, StepCase);
}

// Zero holds each variable at its first case. Unlike the copying methods, this covers all source
// panels and not just the listed ones.
void PlotSource::ClearCases() {
    TemperatureCase = 0;
    MonteCarloCase = 0;
    std::fill(StepCase, StepCase + kSourcePanelCount, 0);
}

// Finds the runs first, first + stride and so on up to last, in which `variable` moves and the
// others are held. Take 2 temperatures and panels 0 and 1 with 3 and 4 values, so 12 runs per
// temperature. For panel 0, with temperature case 1 and step case 2 on panel 1, first is 12 + 2 =
// 14, the stride is 4 and last is 2 * 4 + 14 = 22: runs 14, 18 and 22.
int PlotSource::GetRunRange(const PlotRunState& state, int& first, int& last, int& stride, int variable) const {
    int p = 1;
    const int temperatures = plots::TemperatureCaseCount(state, &p);
    first = 0;
    last = 0;
    stride = 1;
    if (variable == kVarTemperature) {
        stride = p;
        // This end stands only if temperature is the sole variable; the stepping and Monte Carlo
        // branches work it out again from the cases they hold.
        last = temperatures * p - 1;
    } else if (state.temperatureList && TemperatureCase >= 0) {
        first = p * TemperatureCase;
    }
    // An all-cases index of a held variable counts as its first case.
    const auto held = [](int32_t c) { return c > 0 ? c : 0; };
    if (state.stepping) {
        int own = -1;
        for (int i = 0; i < kSourcePanelCount; ++i) {
            if (!state.panels[i].enabled) continue;
            // One index serves all panels stepped together, that of the first enabled panel, and a
            // request for any panel is answered through it.
            if (state.simultaneous) {
                if (variable < kVarStepBase)
                    first += held(StepCase[i]);
                else
                    own = i;
                break;
            }
            if (variable == kVarStepBase + i)
                own = i;
            else
                first += plots::RunStride(state, i) * held(StepCase[i]);
        }
        if (variable >= kVarStepBase) {
            if (own < 0) {
                stride = 1;
                last = 0;
            } else {
                stride = plots::RunStride(state, own);
                last = (state.panels[own].valueCount - 1) * stride + first;
            }
        } else {
            // A variable that is not a step walks through the temperatures, one whole stepping set
            // at a time, at the held step cases.
            stride = p;
            last = (temperatures - 1) * p + first;
        }
    } else if (state.monteCarlo) {
        if (variable != kVarCase) first += held(MonteCarloCase);
        if (variable == kVarTemperature) {
            stride = p;
            last = (temperatures - 1) * p + first;
        } else {
            last = first + state.monteCarloCases - 1;
            stride = 1;
        }
    }
    // Returns 1 to tell the caller that the range was cut to the stored runs. The new end need not
    // lie on the stride: with 20 runs stored, the range 14..22 becomes 14..19 and still yields 14
    // and 18.
    if (last > state.RunCount() - 1) {
        last = state.RunCount() - 1;
        return 1;
    }
    return 0;
}

// Returns the number of branches and puts in `code` the first variable that is set to all cases
// and is not on X, trying temperature, Monte Carlo and then the panels in order. If there is none
// the result is 1 and `code` is left untouched, so the caller must set it beforehand.
int PlotSource::GetBranchVariable(const PlotRunState& state, int& code) const {
    if (XVariable != kVarTemperature && state.temperatureList && TemperatureCase == AllCases) {
        code = kVarTemperature;
        // Rounds down, unlike TemperatureCaseCount, so only complete temperatures form a branch: 7
        // runs at 3 per temperature give 2.
        return state.RunCount() / std::max(plots::RunsPerTemperature(state), 1);
    }
    if (XVariable != kVarCase && state.monteCarlo && MonteCarloCase == AllCases) {
        code = kVarCase;
        return state.monteCarloCases;
    }
    if (state.stepping) {
        for (int i = 0; i < plots::kListedPanelCount; ++i) {
            if (!state.panels[i].enabled || XVariable == kVarStepBase + i || StepCase[i] != AllCases) continue;
            code = kVarStepBase + i;
            return plots::StepPanelCaseCount(state, i);
        }
    }
    return 1;
}

void PlotSource::GetAxisTexts(const PlotRunState& state, std::string* xText, std::string* yText) const {
    if (SourceKind == kSourceFFT) {
        if (xText) *xText = "F";
        if (!yText) return;
        const char* pattern = nullptr;
        switch (FFTPlotKind) {
        case kFFTPlotMagnitude: pattern = "Harm(%s)"; break;
        case kFFTPlotDecibels: pattern = "DB(Harm(%s))"; break;
        case kFFTPlotPhase: pattern = "PH(FFT(%s))"; break;
        case kFFTPlotReal: pattern = "RE(FFTS(%s))"; break;
        case kFFTPlotImaginary: pattern = "IM(FFTS(%s))"; break;
        default: break;
        }
        // Cleared before the pattern is checked, so an unknown plot kind gives an empty text and
        // not the caller's old one.
        yText->clear();
        if (!pattern) return;
        const std::string p = pattern;
        // The expression is spliced in as a string and not printed through the pattern, so its
        // length is not limited and a percent sign in it has no effect. "V(1)" as a magnitude
        // gives "Harm(V(1))".
        const size_t at = p.find("%s");
        *yText = p.substr(0, at) + Expression + p.substr(at + 2);
        return;
    }
    if (xText) {
        xText->clear();
        if (XVariable == kVarTemperature) {
            *xText = "Temperature";
        } else if (XVariable == kVarCase) {
            *xText = "Case";
        } else if (XVariable >= kVarStepBase && XVariable < kVarStepBase + kSourcePanelCount) {
            const int panel = XVariable - kVarStepBase;
            // In a distortion analysis the last panel gets a fixed text here in place of its step
            // name.
            if (panel == kSourcePanelCount - 1 && state.runningKind == kDistortionAnalysisKind)
                *xText = "Input Source Amplitude";
            else
                *xText = FormatStepName(state, panel);
        }
    }
    if (yText) *yText = Expression;
}

// An FFT source's expression is itself the Y text of a curve, so it is matched whole. Other
// expressions are searched for a function whose first argument is a curve:
// "RISE(V(A),1)+FALL(V(B),1)" tries "V(A)" and then "V(B)". The result is an index into `curves`,
// or -1.
int PlotSource::FindSourceCurve(const std::vector<PlotCurve>& curves) const {
    if (Expression.empty()) return -1;
    if (SourceKind == kSourceFFT) return plots::MatchCurve(curves, plots::FoldForMatch(Expression));
    std::string text = Expression;
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    size_t at = 0;
    while ((at = text.find('(', at)) != std::string::npos) {
        const size_t begin = at + 1;
        const size_t end = plots::ArgumentEnd(text, begin);
        const int found = plots::MatchCurve(curves, plots::FoldForMatch(text.substr(begin, end - begin)));
        if (found >= 0) return found;
        // The search goes on behind the argument just tried, so parentheses nested inside it are
        // not tried on their own. As `end` is always past the opening parenthesis, the loop moves
        // forward and ends.
        at = end;
    }
    return -1;
}
