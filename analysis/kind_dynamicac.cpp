#include "analysis/kinddescriptor.h"

namespace analysis {

// The schematic's own AC display at one frequency: no plot window, no limit
// fields of the Limits dialog's kind, no output files.
const AnalysisKindDescriptor& DynamicAcAnalysisKind() {
    static const AnalysisKindDescriptor kind({
        .kind = kAnalysisDynamicAc,
        .name = "Dynamic AC",
    });
    return kind;
}

}  // namespace analysis
