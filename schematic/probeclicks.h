// Probe mode's view of the schematic: while the circuit's analysis is in
// probe mode a left click on a schematic pane asks for a curve instead of
// starting an edit. The probe mode (analysis control) implements it.
#pragma once

#include "platform/types.h"

class CCirDoc;
class CCirView;

class SchematicProbeClicks {
public:
    virtual ~SchematicProbeClicks() = default;
    // The circuit's analysis is in probe mode and no run is in progress.
    virtual bool Probing(const CCirDoc& document) = 0;
    // A left click at `at` (circuit units) on `page` of the view's circuit,
    // with the Shift (4) and Ctrl (8) bits in `keys`.
    virtual void OnProbeClick(CCirView& view, int page, platform::Point at, int keys) = 0;
};
SchematicProbeClicks& ProbeClicks();
SchematicProbeClicks* InstallProbeClicks(SchematicProbeClicks* port);
