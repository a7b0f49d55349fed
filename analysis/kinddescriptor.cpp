#include "analysis/kinddescriptor.h"

#include <algorithm>

namespace analysis {

namespace {

// In the order of the kinds' values.
std::vector<const AnalysisKindDescriptor*>& kd_Kinds() {
    static std::vector<const AnalysisKindDescriptor*> kinds;
    return kinds;
}

bool kd_Add(const AnalysisKindDescriptor& kind) {
    std::vector<const AnalysisKindDescriptor*>& kinds = kd_Kinds();
    auto at = std::lower_bound(kinds.begin(), kinds.end(), kind.Kind(),
                               [](const AnalysisKindDescriptor* k, int value) { return k->Kind() < value; });
    if (at != kinds.end() && (*at)->Kind() == kind.Kind()) return *at == &kind;
    kinds.insert(at, &kind);
    return true;
}

// The registration list runs before the first question and before a kind
// registered on its own, so that the program's kinds keep their values.
void kd_RegisterListOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterAnalysisKinds();
}

}  // namespace

bool RegisterAnalysisKind(const AnalysisKindDescriptor& kind) {
    kd_RegisterListOnce();
    if (kind.Kind() < 0) return false;
    return kd_Add(kind);
}

const AnalysisKindDescriptor* FindAnalysisKind(int kind) {
    kd_RegisterListOnce();
    for (const AnalysisKindDescriptor* k : kd_Kinds())
        if (k->Kind() == kind) return k;
    return nullptr;
}

const std::vector<const AnalysisKindDescriptor*>& RegisteredAnalysisKinds() {
    kd_RegisterListOnce();
    return kd_Kinds();
}

}  // namespace analysis
