// Circuit generation: a designed filter becomes a schematic assembled from
// the stage templates of FILTER.BIN, chained left to right (each stage's "In"
// on the previous stage's "Out"), every template part given its stage's
// value, with sources, supplies, model statements, the transfer-function
// texts and the AC and transient settings of the response plots.
//
// The generator opens no windows itself: it asks a FilterCircuitTarget for
// the circuit to fill, so the tests and the batch side build into hidden
// circuits and the window program shows what it built.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "filter/designer.h"
#include "filter/templatefile.h"

class CCirDoc;
struct ComponentDef;

namespace filter {

// Where generated circuits go.
class FilterCircuitTarget {
public:
    virtual ~FilterCircuitTarget() = default;
    // A new empty circuit for a generated filter; null when none can be made.
    virtual CCirDoc* NewCircuit() = 0;
    // The circuit of the active circuit window, or null.
    virtual CCirDoc* CurrentCircuit() = 0;
    // The build into `circuit` is complete.
    virtual void Show(CCirDoc* circuit) = 0;
    // A build failed: a circuit NewCircuit made for it goes again.
    virtual void Discard(CCirDoc* circuit) = 0;
};

// The circuits the generator makes without a window program: hidden, owned
// here; the last one built stays until the next build.
class HiddenFilterCircuits final : public FilterCircuitTarget {
public:
    HiddenFilterCircuits();
    ~HiddenFilterCircuits() override;
    CCirDoc* NewCircuit() override;
    CCirDoc* CurrentCircuit() override { return nullptr; }
    void Show(CCirDoc* circuit) override { last_ = circuit; }
    void Discard(CCirDoc* circuit) override;
    CCirDoc* Last() const { return last_; }
    size_t Count() const { return circuits_.size(); }

private:
    std::vector<std::unique_ptr<CCirDoc>> circuits_;
    CCirDoc* last_ = nullptr;
};

// The component library of generated filter macros ("Filter.cmp", group
// "Filters"), kept by the layer that owns component libraries.
class FilterMacroLibrary {
public:
    virtual ~FilterMacroLibrary() = default;
    // Whether `name` may name a filter macro: 0 when it is free or already a
    // filter macro with the two pins IN and OUT; otherwise 13652, 13653 or
    // 13654 is reported and kResultShown returned.
    virtual int CheckName(const std::string& name) = 0;
    // Adds the two-pin macro part (kept when it exists) and saves the
    // library; its definition, or null after a reported failure.
    virtual ComponentDef* AddPart(const std::string& name) = 0;
};
// Installs the library (null: designs asked for as a macro are built as
// plain circuits).
void InstallFilterMacroLibrary(FilterMacroLibrary* library);

// The position of a shipped template file: FILTER.BIN beside the program, in
// its library folder or along the library path.
std::string FilterTemplatePath();

// Builds the designed filter into a circuit of `target`. stageCount: the
// stages of the design's chain (without the gain-adjustment and the odd
// first-order stage); order: the filter's order. 0, or a result code after a
// reported message (a missing FILTER.BIN, a template not in it, a value with
// no member of its value set near it); nothing is left of a failed build.
int BuildFilterCircuit(FilterDesign& design, int stageCount, int order, FilterCircuitTarget& target,
                       CCirDoc** built = nullptr);

// The builder DesignFilter calls, building into the target it was given.
class TemplateCircuitBuilder final : public FilterCircuitBuilder {
public:
    explicit TemplateCircuitBuilder(FilterCircuitTarget& target) : target_(target) {}
    int Build(FilterDesign& design, int stageCount, int order) override {
        return BuildFilterCircuit(design, stageCount, order, target_);
    }

private:
    FilterCircuitTarget& target_;
};

}  // namespace filter
