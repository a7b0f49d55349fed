/*
 * Prepares a harmonic distortion analysis as a transient run whose last cycle goes to an FFT, and
 * works out distortion figures from a waveform. SetUpDistortionRun reads the limit fields, writes
 * defaults back into them, fills the four curve rows and the FFT settings, and leaves the timing
 * in a plan that DistortionTransientLimits turns into run limits. SetUpDistortionInput then finds
 * the named sine source, builds its amplitude stepping and forces it to the fundamental. It reads
 * the fundamental from the same field again, so it belongs after SetUpDistortionRun, which
 * replaces an unusable one. ComputeHarmonicFigures stands apart and needs only arrays of times and
 * values.
 */
#include "engine/distortion.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <new>

#include "compiler/compiled.h"
#include "compiler/support.h"
#include "core/memory.h"
#include "core/preferences.h"
#include "core/result.h"
#include "document/cfanalysis.h"
#include "expr/devicelist.h"
#include "models/modelstmt.h"

namespace {

constexpr const char* kDiDefaultFundamental = "10Khz";
constexpr const char* kDiDefaultCycles = "5";
constexpr uint16_t kDiRowOptions = 192;
// SetUpDistortionRun treats a curve list of any other length as new and then sets plot groups and
// options afresh.
constexpr int kDiRowCount = 4;

// The sine source part's model: F, A, DC, PH, RS, RP, TAU.
enum DiSineParam : int { kDiSineF = 0, kDiSineA = 1, kDiSineDc = 2, kDiSinePh = 3, kDiSineRs = 4, kDiSineTau = 6 };
// A SPICE SIN function: VO, VA, FREQ, TD, THETA, PHASE.
enum DiSpiceSin : int { kDiSinOffset = 0, kDiSinFrequency = 2, kDiSinDamping = 4, kDiSinPhase = 5 };

const char* di_Text(const char* text) { return text ? text : ""; }

// A null text counts as blank, as does one of spaces only.
bool di_Blank(const char* text) {
    for (const char* p = di_Text(text); *p; ++p)
        if (!std::isspace(static_cast<unsigned char>(*p))) return false;
    return true;
}

// A field's value: false when it does not evaluate.
bool di_Evaluate(const char* text, double& value) {
    if (di_Blank(text)) return false;
    int error = 0;
    value = EvaluateNumericText(text, &error, 0);
    return error == 0 && std::isfinite(value);
}

// With "%g" a number keeps six significant digits: 10000 gives "10000", 1234567 gives
// "1.23457e+06".
std::string di_Format(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// False means the text could not be stored; the callers report it as out of memory.
bool di_Set(char** field, const std::string& text) { return SetString(field, text.c_str()) != nullptr; }

bool di_SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// Compares addresses, not names. A record that is still linked but marked dead does not count.
bool di_InList(const CompiledCircuit& circuit, int list, const DeviceRecord* record) {
    for (const PoolItem* item = circuit.devices.lists[list].pool.first; item; item = item->next)
        if (item == record && item->type != kPoolItemDead) return true;
    return false;
}

// The list of a distortion input's record (sine source parts or SPICE
// sources of the sine form), or -1.
int di_InputList(const CompiledCircuit& circuit, const PartLink& link) {
    if (!link.record) return -1;
    if (di_InList(circuit, kListSineSources, link.record)) return kListSineSources;
    // A SPICE source qualifies only while its function is SIN, since the forcing below writes into
    // the slots of that form.
    if (di_InList(circuit, kListSpiceSources, link.record) &&
        static_cast<const SourceRecord*>(link.record)->functionKind == kFunctionSin)
        return kListSpiceSources;
    return -1;
}

// Matches without regard to case and returns a pointer into the circuit's own links, which the
// caller must not keep beyond them. `list` tells which record type the link holds and so which
// cast is valid; it is -1 whenever null is returned.
const PartLink* di_FindInput(const CompiledCircuit& circuit, const std::string& name, int& list) {
    list = -1;
    if (name.empty()) return nullptr;
    for (const auto& [part, link] : circuit.partLinks) {
        if (!di_SameName(link.qualifiedName, name)) continue;
        list = di_InputList(circuit, link);
        // The first part of that name decides: if it is no sine source, the search ends with null.
        return list < 0 ? nullptr : &link;
    }
    return nullptr;
}

// The amplitude stepping of the input source from the amplitude text.
int di_AmplitudeStep(const char* text, int32_t method, DistortionAmplitudeStep& step) {
    step.method = method;
    if (method == kDistAmplitudeList) {
        // A list is passed on as typed; its entries are not checked here.
        step.list = di_Text(text);
        return kOk;
    }
    // "High[,Low][,Step]": High only sweeps nothing; without a step the
    // sweep goes from Low to High at once.
    std::vector<double> values;
    std::string rest = di_Text(text);
    // Cuts at commas outside parentheses, so "max(2,1),0.5" gives the two pieces "max(2,1)" and
    // "0.5". A blank piece, as in "2,,1" or an empty text, is an illegal step.
    for (;;) {
        int depth = 0;
        size_t cut = std::string::npos;
        for (size_t i = 0; i < rest.size(); ++i) {
            if (rest[i] == '(') ++depth;
            if (rest[i] == ')') --depth;
            if (rest[i] == ',' && depth == 0) {
                cut = i;
                break;
            }
        }
        const std::string piece = rest.substr(0, cut);
        double value = 0.0;
        if (!di_Evaluate(piece.c_str(), value)) return kMsgDistortionIllegalStep;
        values.push_back(value);
        // Whatever follows a third value is ignored.
        if (cut == std::string::npos || values.size() == 3) break;
        rest = rest.substr(cut + 1);
    }
    // "2" gives high 2, low 2, step 0; "2,0.5" gives high 2, low 0.5, step 1.5; "2,0.5,0.1" sets
    // all three.
    const double high = values[0];
    const double low = values.size() > 1 ? values[1] : high;
    const double stepValue = values.size() > 2 ? values[2] : high - low;
    // A zero step is refused only when there is a range to cross; a single amplitude has step 0
    // and must pass.
    if (method == kDistAmplitudeLinear && stepValue == 0.0 && low != high) return kMsgDistortionIllegalStep;
    // A logarithmic sweep multiplies: both ends must be positive and the
    // factor above 1, or it never ends.
    if (method == kDistAmplitudeLog && (!(low > 0.0) || !(high > 0.0) || (low != high && !(stepValue > 1.0))))
        return kMsgDistortionIllegalStep;
    // Expressions are stored as their computed numbers, not as the text that was typed.
    step.high = di_Format("%g", high);
    step.low = di_Format("%g", low);
    step.step = di_Format("%g", stepValue);
    return kOk;
}

// Leaves a pure sine at the fundamental: no offset, damping or phase. The amplitude is not
// touched, because the amplitude stepping controls it. Present and nominal values are both written
// so that the two sets agree.
void di_ForceSpiceSine(SourceRecord& s, double frequency) {
    for (double* values : {s.values, s.nominal}) {
        values[kDiSinOffset] = 0.0;
        values[kDiSinFrequency] = frequency;
        values[kDiSinDamping] = 0.0;
        values[kDiSinPhase] = 0.0;
    }
    s.valueScale = 1.0;
}

// Writes into the model record itself, so any other source pointing to the same record changes
// too. Amplitude and resistances keep their values; a missing model or value array is skipped.
void di_ForceSineModel(ModelRecord* model, double frequency) {
    if (!model) return;
    for (double* values : {model->Values, model->Nominal}) {
        if (!values) continue;
        values[kDiSineF] = frequency;
        values[kDiSineDc] = 0.0;
        values[kDiSinePh] = 0.0;
        values[kDiSineTau] = 0.0;
    }
}

}  // namespace

// With `keepRanges` the X ranges already in the rows survive; otherwise they are rewritten from
// the fundamental. Returns kOk, kResultNoMemory, or the evaluator's error for the FFT texts.
// plan.fieldsChanged tells the caller that a limit field was replaced by its default.
int SetUpDistortionRun(AnalysisKindSettings& settings, bool keepRanges, DistortionRunPlan& plan) {
    plan = DistortionRunPlan();
    char** fields = settings.limits;
    // Must be taken before the resize below, after which the count is always four.
    const bool hadRows = settings.curves.size() == kDiRowCount;
    try {
        settings.curves.resize(kDiRowCount);
        for (auto& row : settings.curves)
            if (!row) {
                row = std::make_unique<CurveRow>();
                // New rows show their figures in the user's default formats.
                CopyScaleFormats(row->formats, Prefs().analysisPlot);
            }
    } catch (const std::bad_alloc&) {
        return kResultNoMemory;
    }

    double frequency = 0.0;
    // Zero is refused along with unreadable text because the times below divide by the frequency.
    if (!di_Evaluate(fields[kDistFundamental], frequency) || frequency == 0.0) {
        if (!di_Set(&fields[kDistFundamental], kDiDefaultFundamental)) return kResultNoMemory;
        plan.fieldsChanged = true;
        di_Evaluate(fields[kDistFundamental], frequency);
    }
    plan.fundamental = frequency;

    // Only a new set of rows gets these plot groups and options, so later choices in existing rows
    // are kept.
    if (!hadRows) {
        const char plots[kDiRowCount] = {'1', '2', 0, '4'};
        for (int i = 0; i < kDiRowCount; ++i) {
            settings.curves[static_cast<size_t>(i)]->plotGroup = plots[i];
            settings.curves[static_cast<size_t>(i)]->options = kDiRowOptions;
        }
    }
    // With output V(OUT) and 10 kHz the rows become HARM(V(OUT)), IHD(HARM(V(OUT)),10000),
    // THD(HARM(V(OUT)),10000) and V(OUT) itself; the first three reach up to 100000 on the X axis,
    // ten times the fundamental.
    const std::string out = di_Text(fields[kDistOutput]);
    const std::string harmonicRange = di_Format("%g", 10.0 * frequency);
    const std::string ys[kDiRowCount] = {"HARM(" + out + ")",
                                         "IHD(HARM(" + out + ")," + di_Format("%g", frequency) + ")",
                                         "THD(HARM(" + out + ")," + di_Format("%g", frequency) + ")", out};
    for (int i = 0; i < kDiRowCount; ++i) {
        // The expressions are rewritten on every call so that they follow the output and
        // fundamental fields; a Y range that is already filled in is kept.
        CurveRow& row = *settings.curves[static_cast<size_t>(i)];
        bool ok = di_Set(&row.xExpression, i == 3 ? "T" : "F") && di_Set(&row.yExpression, ys[i]);
        if (ok && (!keepRanges || di_Blank(row.xRange))) ok = di_Set(&row.xRange, i == 3 ? "TMAX" : harmonicRange);
        if (ok && di_Blank(row.xRange)) ok = di_Set(&row.xRange, "AUTO");
        if (ok && di_Blank(row.yRange)) ok = di_Set(&row.yRange, "AUTO");
        if (!ok) return kResultNoMemory;
    }

    double cycles = 0.0;
    // Less than one cycle would leave no whole period for the FFT window.
    bool cyclesValid = di_Evaluate(fields[kDistCycles], cycles) && cycles >= 1.0;
    if (!cyclesValid) {
        if (!di_Set(&fields[kDistCycles], kDiDefaultCycles)) return kResultNoMemory;
        plan.fieldsChanged = true;
        cycles = 5.0;
    }
    // A count of 2.7 runs two whole periods.
    plan.cycles = static_cast<int32_t>(std::fmin(cycles, 2e9));
    // Five cycles at 10 kHz run to 0.0005 s and the FFT starts at 0.0004 s: it sees exactly the
    // last period, and the earlier ones give the circuit time to settle.
    plan.tmax = plan.cycles / frequency;
    plan.fftLow = (plan.cycles - 1) / frequency;
    // A blank, unreadable or non-positive maximum step is no error; the plan keeps its own
    // default.
    double maxStep = 0.0;
    if (di_Evaluate(fields[kDistMaxStep], maxStep) && maxStep > 0.0) plan.maxTimeStep = maxStep;

    FFTSettings& fft = settings.fft;
    if (!di_Set(&fft.min, di_Format("%g", plan.fftLow)) || !di_Set(&fft.max, "TMAX") ||
        !di_Set(&fft.points, std::to_string(kDistortionFftPoints)))
        return kResultNoMemory;
    if (!cyclesValid) return kOk;
    int error = 0;
    EvaluateNumericText(fft.min, &error, 0);
    if (error == 0) EvaluateNumericText(fft.points, &error, 0);
    return error;
}

TransientLimits DistortionTransientLimits(const DistortionRunPlan& plan) {
    TransientLimits limits;
    limits.tmin = 0.0;
    limits.tmax = plan.tmax;
    limits.points = kDistortionFftPoints;
    limits.maxTimeStep = plan.maxTimeStep;
    return limits;
}

// An empty name, an unknown one or a part that is no sine source gives false.
bool IsDistortionInputSource(const CompiledCircuit& circuit, const std::string& partName) {
    int list = -1;
    return di_FindInput(circuit, partName, list) != nullptr;
}

bool CircuitHasDistortionInputSource(const CompiledCircuit& circuit) {
    for (const auto& [part, link] : circuit.partLinks)
        if (di_InputList(circuit, link) >= 0) return true;
    return false;
}

// A name that matches no usable source is not an error: kOk is returned, `step` keeps its defaults
// and the circuit is unchanged. An illegal amplitude text returns kResultShown with the message in
// `messageId`.
int SetUpDistortionInput(AnalysisKindSettings& settings, CompiledCircuit& circuit, DistortionAmplitudeStep& step,
                         int& messageId) {
    step = DistortionAmplitudeStep();
    messageId = 0;
    int list = -1;
    const DistortionInput input = DistortionInputOf(settings);
    const PartLink* link = di_FindInput(circuit, input.source, list);
    if (!link) return kOk;
    // Parsed before the source is forced, so a refused text leaves the circuit as it was.
    if (int rc = di_AmplitudeStep(settings.limits[kDistAmplitude], settings.ampMethod, step)) {
        messageId = rc;
        step = DistortionAmplitudeStep();
        return kResultShown;
    }
    step.enabled = true;
    step.part = link->qualifiedName;
    if (list == kListSineSources) {
        step.parameter = "A";
    } else {
        // The stepped parameter's name depends on whether the source drives a current or a
        // voltage.
        const SourceRecord& source = *static_cast<const SourceRecord*>(link->record);
        step.parameter = source.sourceKind == kSourceCurrent ? "sin.ia" : "sin.va";
    }
    ForceDistortionInput(circuit, input);
    return kOk;
}

DistortionInput DistortionInputOf(const AnalysisKindSettings& settings) {
    DistortionInput input;
    input.source = di_Text(settings.limits[kDistInputSource]);
    // The frequency is reset because a failed evaluation may already have written to it; unlike
    // SetUpDistortionRun, no default is put in its place.
    if (!di_Evaluate(settings.limits[kDistFundamental], input.frequency)) input.frequency = 0.0;
    return input;
}

// Looks the source up by name on every call, so it relies on no record pointer from an earlier
// one. False when there is no such source.
bool ForceDistortionInput(CompiledCircuit& circuit, const DistortionInput& input) {
    int list = -1;
    const PartLink* link = di_FindInput(circuit, input.source, list);
    if (!link) return false;
    if (list == kListSineSources)
        di_ForceSineModel(static_cast<SineSourceRecord*>(link->record)->model, input.frequency);
    else
        di_ForceSpiceSine(*static_cast<SourceRecord*>(link->record), input.frequency);
    return true;
}

// Row 1 with output V(OUT) reads "Percent Distortion of V(OUT) vs Frequency"; a row outside 0 to 3
// gives an empty text.
std::string DistortionCaption(const AnalysisKindSettings& settings, int row) {
    static const char* const kTexts[kDiRowCount][2] = {{"Amplitude of", "Frequency"},
                                                       {"Percent Distortion of", "Frequency"},
                                                       {"Cumulative Percent Distortion of", "Frequency"},
                                                       {"Sampled Waveform ", "T"}};
    if (row < 0 || row >= kDiRowCount) return std::string();
    return std::string(kTexts[row][0]) + " " + di_Text(settings.limits[kDistOutput]) + " vs " + kTexts[row][1];
}

// Times must ascend. Slot h holds the h-th multiple of the window's own frequency, so the window
// must span one period of the fundamental for slot 1 to be the fundamental; over two periods it
// would fall in slot 2. Slot 0 is the mean. Unusable input returns the figures unfilled.
HarmonicFigures ComputeHarmonicFigures(const std::vector<double>& times, const std::vector<double>& values,
                                       double windowLow, double windowHigh, int harmonics) {
    HarmonicFigures figures;
    const size_t count = std::min(times.size(), values.size());
    if (count == 0 || harmonics < 1 || !(windowHigh > windowLow)) return figures;
    const int n = kDistortionFftPoints;
    std::vector<double> samples(static_cast<size_t>(n));
    // Sample times only grow, so k moves forward through the points and never restarts.
    size_t k = 0;
    for (int i = 0; i < n; ++i) {
        // The window's end is left out: in a periodic waveform it repeats the first sample and
        // would count twice.
        const double t = windowLow + (windowHigh - windowLow) * i / n;
        while (k + 1 < count && times[k + 1] <= t) ++k;
        // Past the last point its value is held; the equality test keeps the interpolation from
        // dividing by zero.
        if (k + 1 >= count || times[k + 1] == times[k]) {
            samples[static_cast<size_t>(i)] = values[k];
        } else {
            // The clamp matters for a sample before the first point, which takes that point's
            // value instead of an extrapolated one.
            const double f = std::clamp((t - times[k]) / (times[k + 1] - times[k]), 0.0, 1.0);
            samples[static_cast<size_t>(i)] = values[k] + f * (values[k + 1] - values[k]);
        }
    }
    const size_t slots = static_cast<size_t>(harmonics) + 1;
    figures.amplitude.assign(slots, 0.0);
    figures.individual.assign(slots, 0.0);
    figures.cumulative.assign(slots, 0.0);
    for (size_t h = 0; h < slots; ++h) {
        double re = 0.0, im = 0.0;
        for (int i = 0; i < n; ++i) {
            const double angle = 2.0 * M_PI * static_cast<double>(h) * i / n;
            re += samples[static_cast<size_t>(i)] * std::cos(angle);
            im -= samples[static_cast<size_t>(i)] * std::sin(angle);
        }
        // A sine of amplitude 3 sums to 1.5 n, so dividing by n and doubling gives 3 back. The
        // mean has no such halving and takes the factor 1.
        figures.amplitude[h] = std::hypot(re, im) / n * (h == 0 ? 1.0 : 2.0);
    }
    const double fundamental = figures.amplitude.size() > 1 ? figures.amplitude[1] : 0.0;
    double sum = 0.0;
    // Without a fundamental the percentages stay 0 instead of dividing by it. Amplitudes 2, 0.06
    // and 0.08 for harmonics 1 to 3 give individual figures of 100, 3 and 4 %, and cumulative ones
    // of 0, 3 and 5 %, since the root of 0.0036 + 0.0064 is 0.1.
    for (size_t h = 1; h < slots && fundamental > 0.0; ++h) {
        figures.individual[h] = 100.0 * figures.amplitude[h] / fundamental;
        if (h >= 2) sum += figures.amplitude[h] * figures.amplitude[h];
        figures.cumulative[h] = 100.0 * std::sqrt(sum) / fundamental;
    }
    return figures;
}
