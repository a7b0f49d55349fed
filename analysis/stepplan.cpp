/*
 * Turns the step records of an analysis into lists of values and works out which value each panel
 * takes in a given run. ReadStepValues expands one record into a StepPanel, and
 * SteppingPlan::Build checks the panels against each other and counts the runs. CaseIndices then
 * maps a run number to one value index per panel, which Caption turns into text. Errors come back
 * as a non-zero code, with the panel and argument left in StepFailure.
 */
#include "analysis/stepplan.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "analysis/sweep.h"
#include "compiler/support.h"
#include "document/cfanalysis.h"

namespace {

std::string sp_Text(const char* text) {
    std::string out = text ? text : "";
    const size_t first = out.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    return out.substr(first, out.find_last_not_of(" \t") - first + 1);
}

// Six significant digits, so 0.1234567 reads 0.123457; the stored value keeps its full precision.
std::string sp_Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

// Hands the code back so that a caller can record the failure and return it in one statement.
int StepFailure::Set(int failed, int failedPanel, std::string failedArgument) {
    code = failed;
    panel = failedPanel;
    argument = std::move(failedArgument);
    return failed;
}

bool IsMainStepValue(const std::string& parameter) {
    return parameter.empty() || strcasecmp(parameter.c_str(), "Value") == 0;
}

std::string StepPanel::DisplayName() const { return parameter.empty() ? name : name + "." + parameter; }

bool StepPanel::StepsTemperature() const {
    return (flags & kStepVariable) || !(flags & (kStepModel | kStepComponent | kStepSymbolic));
}

// Only symbolic lists fill listTexts; other panels format the number, and an index past the end
// gives an empty text.
std::string StepPanel::ValueText(size_t i) const {
    if (i < listTexts.size()) return listTexts[i];
    return i < values.size() ? sp_Number(values[i]) : std::string();
}

// A record that is switched off or has no name returns 0 with no values, which the caller takes as
// nothing to step.
int ReadStepValues(const StepVariable& record, int index, StepPanel& panel, StepFailure& failure) {
    panel = StepPanel();
    panel.index = index;
    panel.flags = record.flags;
    panel.name = sp_Text(record.texts[0]);
    panel.parameter = sp_Text(record.texts[1]);
    // .STEP TEMP names nothing: the panel steps the run temperature.
    if (panel.StepsTemperature() && panel.name.empty()) panel.name = "Temperature";
    if (!(record.flags & kStepOn) || panel.name.empty()) return 0;
    const bool symbolic = (record.flags & kStepSymbolic) != 0;
    if (record.flags & kStepList) {
        const std::vector<std::string> items = SplitListItems(sp_Text(record.texts[2]));
        if (items.empty()) return failure.Set(kMsgStepEmptyList, index);
        for (const std::string& item : items) {
            int error = 0;
            const double value = EvaluateNumericText(item.c_str(), &error, 0);
            if (error) return failure.Set(error, index, sp_Text(record.texts[2]));
            panel.values.push_back(value);
            if (symbolic) panel.listTexts.push_back(item);
        }
        panel.listItems = items;
        return 0;
    }
    double range[3] = {};
    const int codes[3] = {kMsgStepIllegalFrom, kMsgStepIllegalTo, kMsgIllegalStep};
    for (int k = 0; k < 3; ++k) {
        int error = 0;
        const std::string text = sp_Text(record.texts[2 + k]);
        range[k] = text.empty() ? 0.0 : EvaluateNumericText(text.c_str(), &error, 0);
        // An empty field is refused, not read as 0, and the field's own code replaces the
        // evaluator's.
        if (error || text.empty() || !std::isfinite(range[k])) return failure.Set(codes[k], index);
    }
    const bool log = (record.flags & kStepLog) != 0;
    const double from = range[0], to = range[1];
    const double step = NormalizeStep(log, from, to, range[2]);
    int count = 1;
    if (log) {
        if (int rc = CheckLogStep(from, to, step)) return failure.Set(rc, index);
        count = CountLogSteps(from, to, step);
    } else {
        // A zero step is accepted only when both ends are equal, which gives a single case.
        if (step == 0 && to != from) return failure.Set(kMsgIllegalStep, index);
        count = step == 0 ? 1 : CountLinearSteps(from, to, step);
    }
    if (count > kMaxStepCases) return failure.Set(kMsgStepTooManyCases, index);
    double v = from;
    // Each value is stored before the advance, so the first is exactly from. With from 0, to 10,
    // step 4 and a count of 4 this gives 0, 4, 8, 10, since 12 is pulled back to the end.
    // Logarithmic steps compare magnitudes, so negative ranges work too.
    for (int i = 0; i < count; ++i) {
        panel.values.push_back(v);
        v = log ? v * step : v + step;
        // The value past the end is the end itself.
        if (log ? (step > 1 ? std::fabs(v) > std::fabs(to) : std::fabs(v) < std::fabs(to))
                : (step > 0 ? v > to : v < to))
            v = to;
    }
    return 0;
}

int SteppingPlan::Build(const AnalysisKindSettings& settings, StepFailure& failure) {
    std::vector<StepPanel> panels;
    for (int i = 0; i < kStepRecordCount; ++i) {
        StepPanel panel;
        if (int rc = ReadStepValues(settings.steps[i], i, panel, failure)) return rc;
        if (!panel.values.empty()) panels.push_back(std::move(panel));
    }
    return Build(panels, settings.simultaneous != 0, failure);
}

// The old plan is cleared first and the panels are stored only after the checks, so a failure
// leaves no panels and one run.
int SteppingPlan::Build(const std::vector<StepPanel>& panels, bool simultaneous, StepFailure& failure) {
    panels_.clear();
    runCount_ = 1;
    simultaneous_ = simultaneous;
    // Equal names clash only within the same kind: a model and a component may share one.
    const int32_t kindBits = kStepModel | kStepComponent | kStepSymbolic;
    for (size_t j = 0; j < panels.size(); ++j)
        for (size_t k = j + 1; k < panels.size(); ++k)
            if ((panels[j].flags & kindBits) == (panels[k].flags & kindBits) &&
                strcasecmp(panels[j].DisplayName().c_str(), panels[k].DisplayName().c_str()) == 0)
                return failure.Set(kMsgStepTwice, panels[k].index, panels[j].DisplayName());
    if (simultaneous) {
        for (size_t k = 1; k < panels.size(); ++k) {
            // Comparing neighbours is enough to prove all counts equal.
            if (panels[k].values.size() == panels[k - 1].values.size()) continue;
            for (const StepPanel& p : panels)
                failure.detail += p.DisplayName() + " steps=" + std::to_string(p.values.size()) + "\n";
            return failure.Set(kMsgStepCountsDiffer, panels[k].index);
        }
    }
    long long runs = 1;
    for (const StepPanel& p : panels) {
        const long long count = static_cast<long long>(p.values.size());
        runs = simultaneous ? count : runs * count;
        // Testing after each factor keeps the product from overflowing.
        if (runs > kMaxStepRuns) return failure.Set(kMsgStepTooManyRuns, p.index);
    }
    panels_ = panels;
    runCount_ = static_cast<int>(runs);
    if (runCount_ < 1) runCount_ = 1;
    return 0;
}

// Reads the run as a mixed-radix number whose last panel changes fastest. With panels of 2 and 3
// values, run 4 gives 4 % 3 = 1 for the last and 4 / 3 = 1 for the first. Each panel must hold a
// value, as count is a divisor.
std::vector<size_t> SteppingPlan::CaseIndices(int run) const {
    std::vector<size_t> indices(panels_.size(), 0);
    size_t rest = run > 0 ? static_cast<size_t>(run) : 0;
    for (size_t i = panels_.size(); i-- > 0;) {
        const size_t count = panels_[i].values.size();
        if (simultaneous_) {
            // Simultaneous panels share the run number as index, held at the last value.
            indices[i] = std::min(rest, count - 1);
            continue;
        }
        indices[i] = rest % count;
        rest /= count;
    }
    return indices;
}

std::string SteppingPlan::Caption(int run) const {
    const std::vector<size_t> indices = CaseIndices(run);
    std::string caption;
    for (size_t i = 0; i < panels_.size(); ++i) {
        if (!caption.empty()) caption += " ";
        const StepPanel& p = panels_[i];
        // The main value goes by the part's name alone, as in R1=1000; another parameter is
        // spelled out, as in Q1.BF=100.
        caption += (IsMainStepValue(p.parameter) ? p.name : p.DisplayName()) + "=" + p.ValueText(indices[i]);
    }
    return caption;
}
