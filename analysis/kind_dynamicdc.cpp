#include "analysis/kinddescriptor.h"

namespace analysis {

// The schematic's own display of the DC operating point, solved again as the
// circuit is edited: no plot window, no limit fields, no output files.
const AnalysisKindDescriptor& DynamicDcAnalysisKind() {
    static const AnalysisKindDescriptor kind({
        .kind = kAnalysisDynamicDc,
        .name = "Dynamic DC",
    });
    return kind;
}

}  // namespace analysis
