/*
 * Keeps the slot for the probe-click port. Its fallback reports that probing is off and ignores
 * clicks, so a pane can ask without knowing whether a probe mode exists.
 */
#include "schematic/probeclicks.h"

#include "core/port.h"

namespace {

class sp_NoProbe final : public SchematicProbeClicks {
public:
    bool Probing(const CCirDoc&) override { return false; }
    void OnProbeClick(CCirView&, int, platform::Point, int) override {}
};

PortSlot<SchematicProbeClicks, sp_NoProbe> sp_probeClicks{"SchematicProbeClicks", PortFill::kAtStartup};

}  // namespace

SchematicProbeClicks& ProbeClicks() { return sp_probeClicks.Get(); }
SchematicProbeClicks* InstallProbeClicks(SchematicProbeClicks* port) { return sp_probeClicks.Install(port); }
