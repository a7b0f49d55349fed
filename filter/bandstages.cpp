// Band-pass, notch and delay stages. Their stage circuits are not realised
// yet: a design of these types stops with a message instead of producing a
// filter that does not meet its specification.
#include "core/report_port.h"
#include "core/result.h"
#include "filter/stages.h"

namespace filter {

namespace {

int NotRealised() {
    Reporter().Report(FormattedMessage("%EActive and passive stages of this filter type are not available yet."));
    return kResultShown;
}

}  // namespace

int RealiseBandPass(FilterDesign&, int, double, double, double, double, double) { return NotRealised(); }
int RealiseNotch(FilterDesign&, int, double, double, double, double, double) { return NotRealised(); }
int RealiseDelay(FilterDesign&, int, double, double, double, double, double) { return NotRealised(); }

}  // namespace filter
