// The plan of a stepped analysis: the enabled stepping records of its kind
// read into value lists, checked together, and its runs numbered (nested
// panels turn like an odometer whose last panel is fastest; simultaneous
// panels move together). A run reads it once as it starts; the records' texts
// stay for the file they came from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AnalysisKindSettings;
struct StepVariable;

enum SteppingMessage : int {
    kMsgStepNoModel = 13271,       // "%ECan't find a model named '%s'."
    kMsgStepNotPlain = 13274,      // "%ECan't step parameter."
    kMsgStepNoModelParam = 13275,  // "%ECan't find a model parameter named '%s'."
    kMsgStepNoComponent = 13277,   // "%ECan't find a component named '%s'."
    kMsgStepTooManyCases = 13279,  // "%EMore than 1000 cases in stepping settings."
    kMsgStepIllegalFrom = 13282,   // "%EIllegal From value."
    kMsgStepIllegalTo = 13283,     // "%EIllegal To value."
    kMsgStepTwice = 13284,         // "%ECan't step '%s' more then once."
    kMsgStepNoDefine = 13285,      // "%ECan't find a define named '%s'."
    kMsgStepCountsDiffer = 13286,  // simultaneous stepping with unequal counts
    kMsgStepEmptyList = 13287,     // "%EMissing list values."
    kMsgStepTooManyRuns = 13289,   // nested panels whose runs together pass kMaxStepRuns
};

constexpr int kMaxStepCases = 1000;
// Nested panels multiply their counts: every run keeps a record and its
// curves' points, so the product is bounded too.
constexpr int kMaxStepRuns = 100000;

// One enabled record with its values.
struct StepPanel {
    int index = 0;  // 0..19, the panel of the dialog and the file
    int32_t flags = 0;
    std::string name, parameter;
    std::vector<double> values;
    std::vector<std::string> listTexts;  // a list-stepped symbol: its items as written
    std::vector<std::string> listItems;  // any list panel: its items as written

    // "Name.Parameter", or the name alone when there is no parameter.
    std::string DisplayName() const;
    // A panel of the run temperature (.STEP TEMP): no part, model or symbol.
    bool StepsTemperature() const;
    // The text of value `i` for captions: the list item of a symbol, else %g.
    std::string ValueText(size_t i) const;
};

// What failed while a plan was read: the message, its argument and the panel
// the Stepping dialog opens on.
struct StepFailure {
    int code = 0;
    int panel = -1;
    std::string argument;
    std::string detail;  // further lines of the message (simultaneous counts)
    // Names the failure: returns its code.
    int Set(int failed, int failedPanel, std::string failedArgument = std::string());
};

// Whether a panel's parameter names the main value of what it steps (none, or "Value").
bool IsMainStepValue(const std::string& parameter);

// The values of one record from its texts: 0 or the failure's code (the
// failure then names it). Disabled records and records without a name give
// no values and 0.
int ReadStepValues(const StepVariable& record, int index, StepPanel& panel, StepFailure& failure);

class SteppingPlan {
public:
    // Reads the enabled records of a kind: 0 or the first failure's code.
    int Build(const AnalysisKindSettings& settings, StepFailure& failure);
    int Build(const std::vector<StepPanel>& panels, bool simultaneous, StepFailure& failure);
    bool Active() const { return !panels_.empty(); }
    bool Simultaneous() const { return simultaneous_; }
    int RunCount() const { return runCount_; }
    const std::vector<StepPanel>& Panels() const { return panels_; }
    // The value index of every panel in run `run` (0-based).
    std::vector<size_t> CaseIndices(int run) const;
    // "R1=100 C1=1e-09": every panel and its value in run `run`.
    std::string Caption(int run) const;

private:
    std::vector<StepPanel> panels_;
    bool simultaneous_ = false;
    int runCount_ = 1;
};
