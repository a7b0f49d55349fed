#include "compiler/devicelinks.h"

#include "compiler/devicekind.h"

namespace {

class dk_ListLinks final : public DeviceListLinks {
public:
    int ListOfType(int componentType) override {
        const DeviceKind* kind = FindDeviceKindOfType(componentType);
        return kind ? kind->Facts().list : -1;
    }
    // A part keeps no link to the record made for it (the records point at
    // their parts instead), so there is nothing to clear.
    void ClearPartDeviceLinks() override {}
};

}  // namespace

DeviceListLinks& CompiledDeviceListLinks() {
    static dk_ListLinks links;
    return links;
}
