#include "analysis/kinddescriptor.h"

namespace analysis {

// One line per kind. A kind left out here has no descriptor: its menus,
// limits and numeric output know nothing of it (tests/analysis/analysiskind_test.cpp
// fails on it).
void RegisterAnalysisKinds() {
    RegisterAnalysisKind(TransientAnalysisKind());
    RegisterAnalysisKind(AcAnalysisKind());
    RegisterAnalysisKind(DcAnalysisKind());
    RegisterAnalysisKind(DistortionAnalysisKind());
    RegisterAnalysisKind(DynamicAcAnalysisKind());
    RegisterAnalysisKind(DynamicDcAnalysisKind());
}

}  // namespace analysis
