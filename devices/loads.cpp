#include "devices/loads.h"

#include "compiler/compiled.h"
#include "devices/acloads.h"
#include "devices/behavioural.h"
#include "devices/bjt_load.h"
#include "devices/bsim12.h"
#include "devices/bsim3.h"
#include "devices/bsim4.h"
#include "devices/depsources.h"
#include "devices/diode.h"
#include "devices/ekv.h"
#include "devices/fet_load.h"
#include "devices/kindside.h"
#include "devices/mosfets.h"
#include "devices/opamp.h"
#include "devices/timesources.h"
#include "engine/acload.h"
#include "engine/kindfacets.h"
#include "engine/lossyline.h"
#include "engine/newton.h"
#include "engine/transient.h"

const std::vector<DeviceKindSide>& DeviceKindSides() {
    // One line per device kind with an engine side, in the load order: each
    // brings its loads, small-signal loads, noise sources, messages and
    // temperature steps, and registers its kind.
    // clang-format off
    static const std::vector<DeviceKindSide> sides = {
        DiodeKindSide(),
        LinearDependentKindFacets(),
        PolySourceKindFacets(),
        BipolarKindSide(),
        MosfetKindSide(),
        Bsim12KindSide(),
        Bsim3KindSide(),
        EkvKindSide(),
        Bsim4KindSide(),
        JfetKindSide(),
        GaasfetKindSide(),
        IdealLineKindFacets(),
        LossyLineKindFacets(),
        OpampKindFacets(),
    };
    // clang-format on
    return sides;
}

void InstallDeviceLoads() {
    // The compiler's kinds first: the kinds registered only here lay out
    // their charge blocks after theirs, in the order of the list.
    RegisterCompilerDeviceRecords();
    for (const DeviceKindSide& side : DeviceKindSides()) RegisterDeviceKindFacets(*side.facets);
    // The behavioural sources, and what the lines, op-amps and cores serve
    // the engine besides their loads.
    InstallBehaviouralLoads();
    InstallTimeSources(&DeviceTimeSources());
    InstallDelayLines(&IdealLineDelayServices());
    InstallOpampValueComputation();
}
