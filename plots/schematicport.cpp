/*
 * Keeps the slot through which the helpers in the header reach the schematic. The slot is asked on
 * each call, so callers need not hold on to a port.
 */
#include "plots/schematicport.h"

#include "core/port.h"

namespace {

class sp_NoSchematic final : public SchematicRunValuesPort {
public:
    void RequestOutputs(CCTDoc*, SimulatorState&) override {}
    void ShowRunValues(CCTDoc*, SimulatorState&, const std::vector<double>&, bool,
                       const std::vector<DeviceTableSection>*) override {}
    void CaptureDisplays(CCTDoc*, const std::vector<double>&, double) override {}
    // False matches the empty CaptureDisplays: a caller that asks first can skip gathering values.
    bool CapturesDisplays(CCTDoc*) override { return false; }
    void RedrawDisplays(CCTDoc*) override {}
    void RefreshRunValues(CCTDoc*, const std::vector<double>&) override {}
};

PortSlot<SchematicRunValuesPort, sp_NoSchematic> sp_schematic{"SchematicRunValuesPort", PortFill::kAtStartup};

}  // namespace

SchematicRunValuesPort& SchematicRunValues() { return sp_schematic.Get(); }
SchematicRunValuesPort* InstallSchematicRunValues(SchematicRunValuesPort* port) { return sp_schematic.Install(port); }
