/*
 * Keeps one object pool of records per device kind in a set that belongs to the thread's current
 * environment, and tracks which records are being read. Record sizes and creation kinds sit in
 * program-wide tables, and each new set copies the sizes when it is constructed, so registration
 * has to come first. Marking a record ORs bits into three levels: the record, its list head and
 * the whole set. Power values live outside the records, in deques of the set, and are released
 * together with them.
 */
#include "expr/devicelist.h"

#include <memory>

#include "core/memory.h"
#include "core/port.h"
#include "core/runenv.h"

namespace {

// The numbered lists' kinds, then those of the lists registered so far.
// clang-format off
int32_t dl_creationKinds[kDeviceListCount] = {
    17, 4,  5,  kDeviceKindBySetup, 0,  44, 0,  33, 46, 47, 0,  0,  48, 0,  kDeviceKindBySetup, 18, 6,
    23, 24, 0,  27,                 21, 40, 0,  0,  0,  7,  8,  0,  0,  13, 15, 28, 0,           16, kDeviceKindBySetup,
    0,  39, 20, 25,                 26, 0,  0,  0,  0,  0,  kDeviceKindBySetup, 0,  0,  0,  45,
};
// clang-format on
int dl_registeredLists = 0;

}  // namespace

const int32_t (&DeviceListCreationKind)[kDeviceListCount] = dl_creationKinds;

// The first call returns 51 and the thirteenth 63; the next computes 64 and gets -1 without
// advancing the counter.
int RegisterDeviceList(int32_t creationKind) {
    const int index = kDeviceListNumbered + dl_registeredLists;
    if (index >= kDeviceListCount) return -1;
    ++dl_registeredLists;
    dl_creationKinds[index] = creationKind;
    return index;
}

namespace {

class NoDeviceListLinks final : public DeviceListLinks {
public:
    // With -1 here, FindDeviceList still resolves kinds 46 and 47 and the Tline type, which it
    // tests before asking the port.
    int ListOfType(int) override { return -1; }
    void ClearPartDeviceLinks() override {}
};

PortSlot<DeviceListLinks, NoDeviceListLinks> dl_links{"DeviceListLinks", PortFill::kAtStartup};

}  // namespace

namespace {

// The default size is the bare header, so a list without a registered type still gets records that
// the flag walks can read.
struct RecordType {
    size_t size = sizeof(DeviceRecord);
    const PoolRecordType* type = nullptr;
};

// Record layouts are fixed per kind for the whole program; only the records
// themselves belong to a circuit.
RecordType dl_recordTypes[kDeviceListCount];

}  // namespace

DeviceListSet::DeviceListSet() {
    for (int i = 0; i < kDeviceListCount; ++i) {
        DeviceList& list = lists[i];
        list.pool.Init();
        // A large circuit holds a million records of one kind: chunks spare
        // the heap a block and its bookkeeping per record.
        list.pool.EnablePooling(256);
        list.pool.itemSize = static_cast<uint32_t>(dl_recordTypes[i].size);
        list.pool.recordType = dl_recordTypes[i].type;
        // The head fields have no initialisers of their own, so they would hold garbage without
        // these assignments.
        list.quantityRefs = 0;
        list.powerRefs = 0;
        list.hasStatefulExpressions = 0;
        list.hasRandomExpressions = 0;
        list.hasStatefulExpressions2 = 0;
    }
    breakpoints.Init();
    breakpoints.itemSize = sizeof(PoolItem);
}

// The power deques are members, destroyed only after this body, so the records' pointers into them
// stay valid while the records are deleted.
DeviceListSet::~DeviceListSet() {
    for (DeviceList& list : lists) list.pool.DeleteAll();
    breakpoints.DeleteAll();
}

namespace {

struct dl_KeptSet final : core::EnvironmentPart {
    DeviceListSet set;
};

// The set of an environment that names no circuit's: what start-up registers
// record types in and what code outside any compile sees (empty lists). Made
// when first asked for and kept in the environment, so that such code in two
// environments never shares one.
[[gnu::noinline]] DeviceListSet& dl_NewSet(core::RunEnvironment& environment) {
    DeviceListSet& made = environment.Keep(std::make_unique<dl_KeptSet>()).set;
    // Storing the pointer makes the next DeviceLists call find this set instead of making another.
    environment.deviceLists = &made;
    return made;
}

}  // namespace

DeviceListSet& DeviceLists() {
    core::RunEnvironment& environment = core::CurrentEnvironment();
    DeviceListSet* set = environment.deviceLists;
    return set ? *set : dl_NewSet(environment);
}

bool SetDeviceListRecordType(int listIndex, size_t recordSize, const PoolRecordType* type) {
    if (listIndex < 0 || listIndex >= kDeviceListCount || recordSize < sizeof(DeviceRecord)) return false;
    ObjectPool& pool = DeviceLists()[listIndex].pool;
    // A new item size must not apply to records already allocated with the old one.
    if (pool.first || pool.count) return false;
    dl_recordTypes[listIndex] = {recordSize, type};
    pool.itemSize = static_cast<uint32_t>(recordSize);
    pool.recordType = type;
    return true;
}

DeviceListLinks& DeviceLinks() { return dl_links.Get(); }

DeviceListLinks* InstallDeviceListLinks(DeviceListLinks* port) { return dl_links.Install(port); }

// The record's kind wins over the component type: a record of kind 46 with type 15 yields list 8,
// not the lossy-line list 32.
DeviceList* FindDeviceList(int componentType, const DeviceRecord* record) {
    if (record && record->type == kDeviceKindBsim4) return &DeviceLists()[kListBsim4Mosfets];
    if (record && record->type == kDeviceKindEkv) return &DeviceLists()[kListEkvMosfets];
    if (componentType == kComponentTypeTline) return &DeviceLists()[kListLossyLines];
    const int index = DeviceLinks().ListOfType(componentType);
    return (index >= 0 && index < kDeviceListCount) ? &DeviceLists()[index] : nullptr;
}

// The set's word is updated even when the record is null and the type has no list.
void MarkQuantityReferenced(DeviceRecord* record, int componentType, uint8_t bits) {
    if (record) record->quantityRefs |= bits;
    if (DeviceList* list = FindDeviceList(componentType, record)) list->quantityRefs |= bits;
    DeviceLists().referencedQuantityBits |= bits;
}

// Power bits go into the same set word as quantity bits, so that word alone cannot tell the two
// apart.
void MarkPowerReferenced(DeviceRecord* record, int componentType, uint8_t bits) {
    if (record) record->powerRefs |= bits;
    if (DeviceList* list = FindDeviceList(componentType, record)) list->powerRefs |= bits;
    DeviceLists().referencedQuantityBits |= bits;
}

// Applies `change` to both reference bytes of every head and every record.
template <class Change>
static void dl_ForEachReferenceByte(Change change) {
    for (DeviceList& list : DeviceLists()) {
        change(list.quantityRefs);
        change(list.powerRefs);
        for (PoolItem* item = list.pool.first; item; item = item->next) {
            auto* record = static_cast<DeviceRecord*>(item);
            change(record->quantityRefs);
            change(record->powerRefs);
        }
    }
}

void ResetDeviceFlags() {
    dl_ForEachReferenceByte([](uint8_t& byte) { byte = 0; });
    DeviceLists().referencedQuantityBits = 0;
    DeviceLists().energyTotalsRequest = 0;
}

void ClearDeviceFlags(uint8_t mask) {
    // For example, mask 0xFD drops kRefDisplay: a byte of 3 becomes 1.
    dl_ForEachReferenceByte([mask](uint8_t& byte) { byte &= mask; });
    DeviceLists().referencedQuantityBits &= mask;
    DeviceLists().energyTotalsRequest &= mask;
}

// Reaches only records present at the call, and leaves energyTotalsRequest unchanged.
void SetDeviceFlags(uint8_t bits) {
    dl_ForEachReferenceByte([bits](uint8_t& byte) { byte |= bits; });
    DeviceLists().referencedQuantityBits |= bits;
}

double* PowerOf(DeviceRecord& record) {
    if (!record.power) {
        // Growing a deque at its end does not move existing elements, so pointers handed to other
        // records stay valid. The slots come from the current set, which must therefore be the one
        // holding the record.
        std::array<double, 3>& slots = DeviceLists().powerSets.emplace_back();
        slots.fill(0.0);
        record.power = slots.data();
    }
    return record.power;
}

ComplexNumber* AcPowerOf(DeviceRecord& record) {
    if (!record.acPower) {
        std::array<ComplexNumber, 3>& slots = DeviceLists().acPowerSets.emplace_back();
        slots.fill(ComplexNumber{0.0, 0.0});
        record.acPower = slots.data();
    }
    return record.acPower;
}

void ReleaseDeviceLists() {
    DeviceListSet& set = DeviceLists();
    // Records go before the deques their power pointers lead into, and the parts' links are
    // cleared last. The heads' reference bytes and the set's two words are not reset here;
    // ResetDeviceFlags does that.
    for (DeviceList& list : set) list.pool.DeleteAll();
    set.acPowerSets.clear();
    set.powerSets.clear();
    set.breakpoints.DeleteAll();
    DeviceLinks().ClearPartDeviceLinks();
}

void ReleaseDeviceNameList(DeviceNameList* list) {
    if (!list) return;
    if (list->names) {
        // The texts are freed before the array, since the loop reaches them through it. The struct
        // itself stays with the caller.
        for (int32_t i = 0; i < list->count; ++i) FreeString(&list->names[i]);
    }
    list->count = 0;
    FreeString(&list->text1);
    FreeString(&list->text2);
    MemFree(list->names);
    list->names = nullptr;
}
