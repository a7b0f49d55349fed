// Parameter stepping: an analysis repeated for the values of up to twenty
// stepping records of its kind. The plan of the runs (analysis/stepplan.h) is
// read from the records when a run starts. Binding the plan to a compiled circuit and writing each run's values into it
// is SteppedCases' work, which the run driver calls through its CaseSeries.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/instancefields.h"
#include "analysis/rundriver.h"
#include "analysis/sensinputs.h"
#include "analysis/stepplan.h"
#include "document/ctdoc.h"
#include "engine/sensitivity.h"

struct ModelRecord;
class CCTDoc;

void RegisterSteppingMessages();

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
    // The MOSFET sizes of binned models it was last compiled with; none: the lines'.
    std::vector<CircuitBuildState::SteppedSize> compiledSizes_;
    // The values of the transmission-line fields of the last run, whose every
    // change compiles the circuit again; none before the first.
    std::vector<double> lineValues_;
    bool leftSymbols_ = false;
    std::vector<SensitivityInput> targets_;  // one per panel
    std::vector<ModelRecord*> partModels_;   // a part's own model whose parameter a panel steps; else null
    std::vector<double> saved_;              // direct targets' values before the runs
    // A field of a part's own line (a MOSFET's W, a source's PULSE level)
    // that a panel steps, with its values before the runs; else none.
    std::vector<std::optional<analysis::SavedInstanceField>> fields_;
    // The qualified name of the part whose binned model a panel's L or W
    // picks; else empty.
    std::vector<std::string> sizeParts_;
    // The sizes that run `run` gives the parts of binned models.
    std::vector<CircuitBuildState::SteppedSize> RunSizes(int run) const;
};

// What the Stepping dialog offers for a panel of a parameter type (the
// Component, Model or Symbolic bit of the stepping flags): the names of the
// circuit's parts with a value or a model, its models ("TYPE name") or its
// .define and .param symbols, each with the parameters it offers: for a part
// "Value" when it has one, then the fields of its own line (a MOSFET's sizes,
// a SPICE source's DC, AC and waveform fields: analysis/instancefields.h),
// then the parameters of its own model but for the
// temperature references of the statement; for a model the parameters of the
// table of its own level (IsSteppableModelParam says which: no LEVEL or
// VERSION); none for a symbol. The circuit is compiled for the look-up when
// no analysis holds it compiled.
std::vector<SensitivityName> SteppableNames(CCTDoc* circuit, int32_t typeFlags);
// The parameters of `name` (as names compare, without case) among the names
// SteppableNames gave: none for a symbol or a name not among them.
std::vector<std::string> SteppableParameters(const std::vector<SensitivityName>& names, int32_t typeFlags,
                                             const std::string& name);
// The present value of what a panel names: a part's value or a field of its
// line, a parameter of a model or of a part's own model as its statement gives it (not the form a
// run's set-up may have turned it into, such as a reciprocal), or a symbol's
// value. False when there is none.
bool PresentStepValue(CCTDoc* circuit, int32_t typeFlags, const std::string& name, const std::string& parameter,
                      double& value);
// The range the dialog suggests around the present value c, written into the
// texts that are empty (all three must be empty for anything to change):
// List "0.5c,c,2c"; Linear and Log From 0.5c, To 2c and Step a fifth of the
// span (Linear) or 2 (Log).
void SuggestStepTexts(int32_t flags, double c, std::string& from, std::string& to, std::string& step);

// Reports a failure through the reporter, its argument and detail lines in place.
void ReportStepFailure(const StepFailure& failure);
