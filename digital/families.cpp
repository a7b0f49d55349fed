// The registration of the primitive families: one line per family, each
// naming the component types it evaluates.
#include "digital/families.h"
#include "digital/constraint.h"
#include "digital/exprprimitives.h"
#include "digital/pla.h"

namespace digital {

namespace {

// The convert input's rising edge requests a conversion; the outputs change
// only by the conversions the run schedules.
class AdcFamily final : public PrimitiveFamily {
public:
    const char* Name() const override { return "A/D converter"; }
    int ModelType() const override { return kModelUadc; }
    State Evaluate(Kernel& kernel, int d, int index, int changed, uint32_t, int& status, uint8_t&,
                   uint8_t&) const override {
        Device& dev = kernel.device(d);
        // Status -1 makes EvaluateDevice skip projecting and scheduling for this output. The state
        // returned below is simply what the node already has.
        status = -1;
        const int convert = dev.inputs.empty() ? 0 : dev.inputs[0];
        // Output 0 alone handles the request, so a converter with eight outputs tests the edge
        // once per evaluation. A convert change that is not low to high, such as high to low, sets
        // the flag back to false.
        if (index == 0 && changed == convert && convert > 0 && !kernel.DcMode())
            dev.convertRequested = FinalLevel(kernel.CurrentLevel(convert)) == kHigh &&
                                   FinalLevel(kernel.PreviousLevel(convert)) == kLow;
        const int o = dev.outputs[static_cast<size_t>(index)];
        return o > 0 ? kernel.Current(o) : kStrongUnknown;
    }
    void Schedule(Kernel&, int, int, State, int, uint32_t, uint8_t, uint8_t) const override {}
};

struct FamilyRange {
    int first, last;
    const PrimitiveFamily& (*family)();
};

// FindPrimitiveFamily takes the first range that holds the type, so the ranges must not overlap.
// Holding functions instead of references puts off building a family until its first lookup.
constexpr FamilyRange kFamilies[] = {
    {kTypeBuf, kTypeNxor, GateFamilyOf},
    {kTypeAo, kTypeOai, GateFamilyOf},
    {kTypeBuf3, kTypeNxor3, ThreeStateGateFamily},
    {kTypeJkff, kTypeDff, EdgeFlipFlopFamily},
    {kTypeSrff, kTypeDltch, GatedLatchFamily},
    {kTypePullup, kTypePulldn, PullFamily},
    {kTypeDlyline, kTypeDlyline, DelayLineFamily},
    {kTypeAdc, kTypeAdc, ConverterFamily},
    {kTypeFirstPlaArray, kTypeLastPlaArray, PlaFamily},
    {kTypeConstraintPrimitive, kTypeConstraintPrimitive, ConstraintFamily},
    {kTypeLogicExpression, kTypeLogicExpression, LogicExpFamily},
    {kTypePinDelayPrimitive, kTypePinDelayPrimitive, PinDelayFamily},
};

}  // namespace

const PrimitiveFamily& ConverterFamily() {
    static const AdcFamily family;
    return family;
}

// A type in no range gives nullptr; AddDevice then leaves the device without a family and
// EvaluateDevice passes over it.
const PrimitiveFamily* FindPrimitiveFamily(int componentType) {
    for (const FamilyRange& range : kFamilies)
        if (componentType >= range.first && componentType <= range.last) return &range.family();
    return nullptr;
}

}  // namespace digital
