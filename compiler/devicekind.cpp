#include "compiler/devicekind.h"

#include <algorithm>

namespace {

// Filled at start-up, before any compile; read-only while circuits run.
std::vector<const DeviceKind*>& dk_Kinds() {
    static std::vector<const DeviceKind*> kinds;
    return kinds;
}

// The kinds that keep charge blocks, and the kinds of each load row, in
// registration order. The loads ask for them on every Newton iteration of
// every worker, and most kinds have neither, so the answers must not walk
// every kind each time. Extended with each registration (start-up only).
struct dk_Index {
    std::vector<const DeviceKind*> charged;
    std::vector<std::vector<const DeviceKind*>> rows;
};

dk_Index& dk_TheIndex() {
    static dk_Index index;
    return index;
}

void dk_IndexKind(dk_Index& index, const DeviceKind* kind) {
    const DeviceKindFacts& facts = kind->Facts();
    if (facts.chargeBlocks > 0) index.charged.push_back(kind);
    if (facts.loadRow < 0) return;
    const size_t row = static_cast<size_t>(facts.loadRow);
    if (index.rows.size() <= row) index.rows.resize(row + 1);
    index.rows[row].push_back(kind);
}

}  // namespace

bool DeviceKind::TakesType(int componentType) const {
    if (componentType == 0) return false;
    for (int type : facts_.componentTypes) {
        if (type == 0) break;
        if (type == componentType) return true;
    }
    return false;
}

void RegisterDeviceKind(const DeviceKind& kind) {
    std::vector<const DeviceKind*>& kinds = dk_Kinds();
    const bool known = std::find(kinds.begin(), kinds.end(), &kind) != kinds.end();
    if (!known) kinds.push_back(&kind);
    if (kind.facts_.list == kListOfItsOwn) kind.facts_.list = RegisterDeviceList(kind.facts_.recordKind);
    kind.RegisterRecordType();
    if (!known) kind.Registered();
    // A new kind comes last in every list, so adding it gives the order a
    // whole rebuild would; a kind registered again keeps its place, and its
    // load row and charge blocks are fixed when it is made. Rebuilding for
    // each of the many registrations at start-up cost more than the rest of
    // their work.
    if (!known) dk_IndexKind(dk_TheIndex(), &kind);
}

const DeviceKind* FindDeviceKindOfType(int componentType) {
    for (const DeviceKind* kind : dk_Kinds())
        if (kind->TakesType(componentType)) return kind;
    return nullptr;
}

const DeviceKind* FindDeviceKindOfList(int list) {
    for (const DeviceKind* kind : dk_Kinds())
        if (kind->Facts().list == list) return kind;
    return nullptr;
}

const std::vector<const DeviceKind*>& RegisteredDeviceKinds() { return dk_Kinds(); }

namespace {

size_t dk_Records(const DeviceListSet& set, const DeviceKind& kind) {
    const int32_t count = set.lists[kind.Facts().list].pool.count;
    return count > 0 ? static_cast<size_t>(count) : 0;
}

}  // namespace

bool RowHasRegisteredDevices(const DeviceListSet& set, int row) {
    const std::vector<std::vector<const DeviceKind*>>& rows = dk_TheIndex().rows;
    if (row < 0 || static_cast<size_t>(row) >= rows.size()) return false;
    for (const DeviceKind* kind : rows[static_cast<size_t>(row)])
        if (dk_Records(set, *kind) > 0) return true;
    return false;
}

size_t RegisteredChargeBlocks(const DeviceListSet& set) {
    size_t blocks = 0;
    for (const DeviceKind* kind : dk_Kinds())
        blocks += static_cast<size_t>(kind->Facts().chargeBlocks) * dk_Records(set, *kind);
    return blocks;
}

int32_t FirstChargeBlock(const DeviceListSet& set, const DeviceKind& kind) {
    size_t blocks = 0;
    // Only kinds with blocks add to the sum; a kind without any has no place
    // among them and is placed by the whole list.
    if (kind.Facts().chargeBlocks > 0) {
        for (const DeviceKind* earlier : dk_TheIndex().charged) {
            if (earlier == &kind) break;
            blocks += static_cast<size_t>(earlier->Facts().chargeBlocks) * dk_Records(set, *earlier);
        }
        return static_cast<int32_t>(blocks);
    }
    for (const DeviceKind* earlier : dk_Kinds()) {
        if (earlier == &kind) break;
        blocks += static_cast<size_t>(earlier->Facts().chargeBlocks) * dk_Records(set, *earlier);
    }
    return static_cast<int32_t>(blocks);
}

size_t RegisteredNoiseCapacity(const DeviceListSet& set) {
    size_t capacity = 0;
    for (const DeviceKind* kind : dk_Kinds())
        capacity += static_cast<size_t>(kind->Facts().noiseSources) * dk_Records(set, *kind);
    return capacity;
}
