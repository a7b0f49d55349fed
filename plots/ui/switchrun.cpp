// A switch flipped on the schematic while its circuit's analysis is open: the
// compiled contacts take the new STATE at once, so that a running transient
// goes on from the next time point with the new resistances; a digital
// switch drives its new level from the next digital tick.
#include "plots/ui/switchrun.h"

#include <cstring>

#include "compiler/compiled.h"
#include "compiler/display_records.h"
#include "compiler/resistor_record.h"
#include "core/chars.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/component_defs.h"
#include "plots/g2ddoc.h"
#include "schematic/animswitch.h"
#include "shell/document.h"

namespace {

void sr_SetContact(ResistorRecord* contact, double resistance) {
    if (!contact) return;
    contact->working = resistance;
    contact->nominal = resistance;
}

class sr_SwitchRun final : public SwitchRunPort {
public:
    void SwitchFlipped(CCirDoc& document, SchematicObject& part) override {
        if (!ApplySwitchState(document, part)) QueueSwitchDrive(document, part);
    }
};

}  // namespace

bool ApplySwitchState(CCirDoc& document, SchematicObject& part) {
    CompiledCircuit* compiled = FindCompiledCircuit(&document);
    PartLink* link = compiled ? compiled->FindLink(&part) : nullptr;
    if (!link || !link->record || !part.definition) return false;
    const int type = part.definition->type;
    if (link->deviceKind != type) return false;
    const char* state = GetAttributeText(&part, kAttrState);
    auto* sw = static_cast<AnimatedSwitchRecord*>(link->record);
    switch (type) {
    case kTypeSpstSwitch:
    case kTypeDpstSwitch: {
        const double r = state && CompareNoCase(state, "CLOSED") == 0 ? sw->ron : sw->roff;
        sr_SetContact(sw->contacts[0], r);
        if (type == kTypeDpstSwitch) sr_SetContact(sw->contacts[1], r);
        return true;
    }
    case kTypeSpdtSwitch: {
        const bool up = state && CompareNoCase(state, "UP") == 0;
        sr_SetContact(sw->contacts[0], up ? sw->ron : sw->roff);
        sr_SetContact(sw->contacts[1], up ? sw->roff : sw->ron);
        return true;
    }
    default: return false;
    }
}

bool QueueSwitchDrive(CCirDoc& document, SchematicObject& part) {
    if (!part.definition || part.definition->type != kTypeDigitalSwitch) return false;
    auto* run = dynamic_cast<CG2DDoc*>(CurrentRunContext().analysisDocument);
    if (!run || run->Circuit() != &document || !run->Run.Running) return false;
    const char* name = GetAttributeText(&part, kAttrPart);
    const char* state = GetAttributeText(&part, kAttrState);
    if (!name || !*name) return false;
    run->PendingSwitchDrives.emplace_back(name, state && std::strcmp(state, "1") == 0);
    return true;
}

void InstallSwitchRuns() {
    static sr_SwitchRun run;
    InstallSwitchRun(&run);
}
