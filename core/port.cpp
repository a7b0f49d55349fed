#include "core/port.h"

namespace {

// Made on first use: slots in other files may be constructed before this one.
std::vector<const PortSlotEntry*>& port_Slots() {
    static std::vector<const PortSlotEntry*>* const slots = new std::vector<const PortSlotEntry*>();
    return *slots;
}

}  // namespace

PortSlotEntry::PortSlotEntry(const char* name, PortFill fill) : name_(name), fill_(fill) {
    port_Slots().push_back(this);
}

const std::vector<const PortSlotEntry*>& PortSlots() { return port_Slots(); }
