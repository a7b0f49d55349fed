/*
 * Keeps one compiled circuit per document, the table that links parts to their records, and the
 * slot for the digital builder. The circuit hangs off the document's compile session: it is made
 * on first request, can be looked up without being made, and is released with its own device lists
 * in scope. The link table stores links densely in blocks and finds them through a separate
 * open-addressed index, so links can be reached both by position and by part. Both structures
 * change together on insertion and removal.
 */
#include "compiler/compiled.h"

#include <algorithm>
#include <cstring>

#include "compiler/behavsetup.h"
#include "compiler/bsim4.h"
#include "compiler/depsources.h"
#include "compiler/diodes.h"
#include "compiler/displayparts.h"
#include "compiler/ekv.h"
#include "compiler/lines.h"
#include "compiler/mosfets.h"
#include "compiler/nport.h"
#include "compiler/opampsetup.h"
#include "compiler/passives.h"
#include "compiler/session.h"
#include "compiler/sources.h"
#include "compiler/switches.h"
#include "compiler/transistors.h"
#include "core/port.h"
#include "core/result.h"
#include "document/ctdoc.h"

void RegisterCompilerDeviceRecords() {
    // One line per device kind the compiler knows of itself. The kinds with
    // charge-state blocks lay them out in registration order.
    RegisterDeviceKind(ResistorDeviceKind());
    RegisterDeviceKind(CapacitorDeviceKind());
    RegisterDeviceKind(InductorDeviceKind());
    RegisterDeviceKind(DiodeDeviceKind());
    RegisterDeviceKind(JfetDeviceKind());
    RegisterDeviceKind(GaasfetDeviceKind());
    RegisterDeviceKind(BipolarDeviceKind());
    RegisterDeviceKind(MosfetDeviceKind());
    RegisterDeviceKind(Bsim4DeviceKind());
    RegisterDeviceKind(EkvDeviceKind());
    RegisterDeviceKind(LinearDependentDeviceKind());
    RegisterDeviceKind(PolySourceDeviceKind());
    RegisterDeviceKind(SpiceSourceDeviceKind());
    RegisterDeviceKind(PulseSourceDeviceKind());
    RegisterDeviceKind(SineSourceDeviceKind());
    RegisterDeviceKind(UserSourceDeviceKind());
    RegisterDeviceKind(CouplingDeviceKind());
    RegisterDeviceKind(TransformerDeviceKind());
    RegisterDeviceKind(SwitchDeviceKind());
    RegisterDeviceKind(VoltageSwitchDeviceKind());
    RegisterDeviceKind(CurrentSwitchDeviceKind());
    RegisterDeviceKind(IdealLineDeviceKind());
    RegisterDeviceKind(LossyLineDeviceKind());
    RegisterDeviceKind(OpampDeviceKind());
    RegisterDeviceKind(FunctionSourceDeviceKind());
    RegisterDeviceKind(TableSourceDeviceKind());
    RegisterDeviceKind(LaplaceSourceDeviceKind());
    RegisterDeviceKind(LaplaceTableDeviceKind());
    RegisterDeviceKind(SampleHoldDeviceKind());
    RegisterDeviceKind(TimerDeviceKind());
    RegisterDeviceKind(NPortDeviceKind());
    for (const DeviceKind* kind : DisplayPartDeviceKinds()) RegisterDeviceKind(*kind);
    // Kinds with an engine side may register with their facets instead
    // (devices/loads.cpp), which comes after this list.
}

CompiledCircuit* GetCompiledCircuit(CCTDoc* document) {
    CompileSession* session = GetCompileSession(document);
    if (!session) return nullptr;
    if (!session->compiled) session->compiled = std::make_unique<CompiledCircuit>();
    return session->compiled.get();
}

CompiledCircuit* FindCompiledCircuit(const CCTDoc* document) {
    CompileSession* session = FindCompileSession(document);
    return session ? session->compiled.get() : nullptr;
}

void ReleaseCompiledCircuit(CCTDoc* document) {
    CompileSession* session = FindCompileSession(document);
    if (!session || !session->compiled) return;
    {
        // The scope refers to the device lists inside the compiled circuit, so it has to end
        // before the reset below destroys them.
        DeviceListScope scope(session->compiled->devices);
        ReleaseDeviceLists();
    }
    session->compiled.reset();
}

// ---- part links --------------------------------------------------------------------------------

namespace {

// The mask must be a power of two less one. Aligned addresses end in zero bits and an odd factor
// keeps them zero: without the shift, 16-byte aligned parts would all land on slot 0 of a 16-slot
// index. Folding the high bits down spreads them.
size_t pl_Home(const SchematicObject* part, size_t mask) {
    uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(part)) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    return static_cast<size_t>(h) & mask;
}

}  // namespace

// Probes linearly from the home slot. The index must not be empty, as the mask would wrap, and
// needs one free slot, or the search for an absent part would never end.
size_t PartLinkTable::Slot(const SchematicObject* part) const {
    const size_t mask = index_.size() - 1;
    for (size_t i = pl_Home(part, mask);; i = (i + 1) & mask) {
        const uint32_t entry = index_[i];
        if (entry == 0 || At(entry - 1).first == part) return i;
    }
}

void PartLinkTable::Rebuild(size_t slots) {
    // The size stays a power of two because the probes wrap with a mask; a request for 130 slots
    // gives 256. Only the index is refilled, the links themselves stay where they are.
    size_t size = 16;
    while (size < slots) size *= 2;
    index_.assign(size, 0);
    for (size_t at = 0; at < size_; ++at) index_[Slot(At(at).first)] = static_cast<uint32_t>(at + 1);
}

void PartLinkTable::reserve(size_t count) {
    // Half full at most, so that a search ends after a few slots.
    if (2 * count > index_.size()) Rebuild(2 * count);
}

PartLink& PartLinkTable::operator[](const SchematicObject* part) {
    // Growth comes before the search, since a rebuild changes the slots. It also covers the empty
    // index: the first link makes 16 slots, and the ninth (18 > 16) makes 32.
    if (2 * (size_ + 1) > index_.size()) Rebuild(std::max<size_t>(2 * index_.size(), 2 * (size_ + 1)));
    const size_t slot = Slot(part);
    if (index_[slot]) return At(index_[slot] - 1).second;
    // True only when the existing blocks are full: with one block at 64 links, with two at 128.
    // Blocks kept after an erase are filled again first.
    if (size_ == BlockStart(blocks_.size())) {
        const size_t block = blocks_.size();
        blocks_.push_back(std::make_unique<value_type[]>(BlockStart(block + 1) - BlockStart(block)));
    }
    // The entry is already empty here: new blocks are value-initialised and erase resets the place
    // it vacates.
    value_type& entry = At(size_);
    entry.first = part;
    index_[slot] = static_cast<uint32_t>(++size_);
    return entry.second;
}

PartLinkTable::iterator PartLinkTable::find(const SchematicObject* part) {
    if (index_.empty()) return end();
    const uint32_t entry = index_[Slot(part)];
    return entry ? iterator(this, entry - 1) : end();
}

PartLinkTable::const_iterator PartLinkTable::find(const SchematicObject* part) const {
    if (index_.empty()) return end();
    const uint32_t entry = index_[Slot(part)];
    return entry ? const_iterator(this, entry - 1) : end();
}

void PartLinkTable::erase(const SchematicObject* part) {
    if (index_.empty()) return;
    size_t hole = Slot(part);
    const uint32_t entry = index_[hole];
    if (!entry) return;
    // Closes the gap in the index: a later entry of the run moves back into
    // it unless its own slot lies after the gap.
    const size_t mask = index_.size() - 1;
    // With the gap at 3, an entry at 5 whose home is 2 moves back, as its search would stop at the
    // gap; one whose home is 4 stays. The second form of the test serves runs that wrap past the
    // end of the index.
    for (size_t j = (hole + 1) & mask; index_[j]; j = (j + 1) & mask) {
        const size_t home = pl_Home(At(index_[j] - 1).first, mask);
        const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
        if (stays) continue;
        index_[hole] = index_[j];
        hole = j;
    }
    index_[hole] = 0;
    const size_t at = entry - 1, last = size_ - 1;
    // Keeps positions dense from 0 to size_ - 1. Erasing position 2 of five links moves the link
    // at 4 there and stores 3 in its index slot, so a pointer held to that last link no longer
    // finds it.
    if (at != last) {
        index_[Slot(At(last).first)] = static_cast<uint32_t>(at + 1);
        At(at) = std::move(At(last));
    }
    // Drops the old contents, which operator[] relies on when it hands out this position again.
    At(last) = value_type{};
    --size_;
}

void PartLinkTable::clear() {
    blocks_.clear();
    index_.clear();
    size_ = 0;
}

// ---- the digital builder -------------------------------------------------------------------------

namespace {

// Answers while no builder is installed, so that the call fails with a result code rather than
// going through a null pointer.
class cc_NoDigitalBuilder final : public DigitalCircuitBuilder {
public:
    int Build(CCTDoc*, CompiledCircuit*) override { return kResultNotBuilt; }
};
PortSlot<DigitalCircuitBuilder, cc_NoDigitalBuilder> gDigitalBuilder{"DigitalCircuitBuilder", PortFill::kAtStartup};

}  // namespace

DigitalCircuitBuilder* InstallDigitalCircuitBuilder(DigitalCircuitBuilder* builder) {
    return gDigitalBuilder.Install(builder);
}

int BuildDigitalDevices(CCTDoc* document, CompiledCircuit* compiled) {
    return gDigitalBuilder.Get().Build(document, compiled);
}
