// Parameter stepping: an analysis repeated for the values of up to twenty
// stepping records of its kind. A plan reads the enabled records into value
// lists, checks them together and numbers the runs (nested panels turn like an
// odometer whose last panel is fastest; simultaneous panels move together).
// Binding the plan to a compiled circuit and writing each run's values into it
// is SteppedCases' work, which the run driver calls through its CaseSeries.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "analysis/rundriver.h"
#include "engine/sensitivity.h"

struct AnalysisKindSettings;
struct StepVariable;
struct ModelRecord;
class CCTDoc;

enum SteppingMessage : int {
    kMsgStepNoModel = 13271,         // "%ECan't find a model named '%s'."
    kMsgStepNotPlain = 13274,        // "%ECan't step parameter."
    kMsgStepNoModelParam = 13275,    // "%ECan't find a model parameter named '%s'."
    kMsgStepNoComponent = 13277,     // "%ECan't find a component named '%s'."
    kMsgStepTooManyCases = 13279,    // "%EMore than 1000 cases in stepping settings."
    kMsgStepIllegalFrom = 13282,     // "%EIllegal From value."
    kMsgStepIllegalTo = 13283,       // "%EIllegal To value."
    kMsgStepTwice = 13284,           // "%ECan't step '%s' more then once."
    kMsgStepNoDefine = 13285,        // "%ECan't find a define named '%s'."
    kMsgStepCountsDiffer = 13286,    // simultaneous stepping with unequal counts
    kMsgStepEmptyList = 13287,       // "%EMissing list values."
    kMsgStepTooManyRuns = 13289,     // nested panels whose runs together pass kMaxStepRuns
};

constexpr int kMaxStepCases = 1000;
// Nested panels multiply their counts: every run keeps a record and its
// curves' points, so the product is bounded too.
constexpr int kMaxStepRuns = 100000;

void RegisterSteppingMessages();

// One enabled record with its values.
struct StepPanel {
    int index = 0;  // 0..19, the panel of the dialog and the file
    int32_t flags = 0;
    std::string name, parameter;
    std::vector<double> values;
    std::vector<std::string> listTexts;  // a list-stepped symbol: its items as written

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
};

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

// A plan bound to a compiled circuit: its runs write the stepped values into
// the circuit's parts and models, and the end puts the prior values back.
class SteppedCases final : public CaseSeries {
public:
    explicit SteppedCases(SteppingPlan plan) : plan_(std::move(plan)) {}
    // Binds every panel: 0 or a failure that names the panel.
    int Bind(CCTDoc* circuit, StepFailure& failure);
    int RunsPerCase() const override { return plan_.RunCount(); }
    int Apply(CCTDoc* circuit, int run) override;
    void Restore(CCTDoc* circuit) override;
    std::string Caption(int run) const override;
    std::vector<SteppedValue> SteppedValues(int run) const override;
    bool RunTemperature(int run, double& temperature) const override;
    bool SetSymbolValues(CCTDoc* circuit, int run) override;
    int Rebind(CCTDoc* circuit) override;
    bool LeftSymbolValues() const override { return leftSymbols_; }
    const SteppingPlan& Plan() const { return plan_; }

private:
    SteppingPlan plan_;
    // The symbol values the circuit was last compiled with; none: its own.
    std::vector<std::pair<std::string, std::string>> compiledSymbols_;
    bool leftSymbols_ = false;
    std::vector<SensitivityInput> targets_;  // one per panel
    std::vector<ModelRecord*> partModels_;   // a part's own model whose parameter a panel steps; else null
    std::vector<double> saved_;              // direct targets' values before the runs
};

// What the Stepping dialog offers for a panel of a parameter type (the
// Component, Model or Symbolic bit of the stepping flags): the names of the
// circuit's valued parts, its models ("TYPE name") or its .define and .param
// symbols; and the parameters of a name ("Value" for a part, the plain-number
// parameters of a model's type, none for a symbol). The circuit is compiled
// for the look-up when no analysis holds it compiled.
std::vector<std::string> SteppableNames(CCTDoc* circuit, int32_t typeFlags);
std::vector<std::string> SteppableParameters(int32_t typeFlags, const std::string& name);
// The present value of what a panel names: a part's value, a model
// parameter's working value or a symbol's value. False when there is none.
bool PresentStepValue(CCTDoc* circuit, int32_t typeFlags, const std::string& name, const std::string& parameter,
                      double& value);
// The range the dialog suggests around the present value c, written into the
// texts that are empty (all three must be empty for anything to change):
// List "0.5c,c,2c"; Linear and Log From 0.5c, To 2c and Step a fifth of the
// span (Linear) or 2 (Log).
void SuggestStepTexts(int32_t flags, double c, std::string& from, std::string& to, std::string& step);

// Reports a failure through the reporter, its argument and detail lines in place.
void ReportStepFailure(const StepFailure& failure);
