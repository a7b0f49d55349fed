#include "document/partmodels.h"

#include "core/port.h"

namespace {

class pm_NoModels final : public PartModelPort {
public:
    void ListModelNames(CCTDoc*, int, std::vector<std::string>*) override {}
    bool LoadModel(CCTDoc*, const SchematicObject*, int, const char*, PartModelParams*) override { return false; }
    bool DefaultModel(int, const char*, PartModelParams*) override { return false; }
    int StoreModel(CCTDoc*, const PartModelParams&) override { return 0; }
    int TypeOfLevel(int modelType, int) override { return modelType; }
    bool ModelExists(CCTDoc*, int, const char*) override { return false; }
    int ParameterCount(int) override { return 0; }
    std::string Keyword(int) override { return ""; }
};

PortSlot<PartModelPort, pm_NoModels> pm_slot{"PartModelPort", PortFill::kAtStartup};

}  // namespace

PartModelPort& PartModels() { return pm_slot.Get(); }
PartModelPort* InstallPartModelPort(PartModelPort* port) { return pm_slot.Install(port); }
