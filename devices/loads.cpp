#include "devices/loads.h"

#include "devices/acloads.h"
#include "devices/behavioural.h"
#include "devices/bjt_load.h"
#include "devices/bsim12.h"
#include "devices/bsim3.h"
#include "devices/depsources.h"
#include "devices/diode.h"
#include "devices/fet_load.h"
#include "devices/mosfets.h"
#include "devices/opamp.h"
#include "devices/timesources.h"
#include "engine/acload.h"
#include "engine/kindfacets.h"
#include "engine/lossyline.h"
#include "engine/newton.h"
#include "engine/transient.h"

void InstallDeviceLoads() {
    // One line per registered device kind, in the load order: each brings its
    // loads, small-signal loads and noise sources to its own row.
    for (const DeviceKindFacets* kind : {
             &DiodeKindFacets(),
             &LinearDependentKindFacets(),
             &PolySourceKindFacets(),
             &BipolarKindFacets(),
             &MosfetKindFacets(),
             &Bsim12KindFacets(),
             &Bsim3KindFacets(),
             &JfetKindFacets(),
             &GaasfetKindFacets(),
             &IdealLineKindFacets(),
             &LossyLineKindFacets(),
             &OpampKindFacets(),
         })
        RegisterDeviceKindFacets(*kind);
    // The behavioural sources, and what the lines, op-amps and cores serve
    // the engine besides their loads.
    InstallBehaviouralLoads();
    InstallTimeSources(&DeviceTimeSources());
    InstallDelayLines(&IdealLineDelayServices());
    InstallOpampValueComputation();
}
