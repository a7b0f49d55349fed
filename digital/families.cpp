// The registration of the primitive families: one line per family, each
// naming the component types it evaluates.
#include "digital/families.h"

namespace digital {

namespace {

struct FamilyRange {
    int first, last;
    const PrimitiveFamily& (*family)();
};

constexpr FamilyRange kFamilies[] = {
    {kTypeBuf, kTypeNxor, GateFamilyOf},
    {kTypeAo, kTypeOai, GateFamilyOf},
    {kTypeBuf3, kTypeNxor3, ThreeStateGateFamily},
    {kTypeJkff, kTypeDff, EdgeFlipFlopFamily},
    {kTypeSrff, kTypeDltch, GatedLatchFamily},
    {kTypePullup, kTypePulldn, PullFamily},
    {kTypeDlyline, kTypeDlyline, DelayLineFamily},
};

}  // namespace

const PrimitiveFamily* FindPrimitiveFamily(int componentType) {
    for (const FamilyRange& range : kFamilies)
        if (componentType >= range.first && componentType <= range.last) return &range.family();
    return nullptr;
}

}  // namespace digital
