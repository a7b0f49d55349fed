#include "compiler/setup.h"

#include <cstdio>
#include <optional>
#include <string>
#include <unordered_map>

#include "compiler/compiled.h"
#include "compiler/defines.h"
#include "compiler/behavsetup.h"
#include "compiler/depsources.h"
#include "compiler/devicekind.h"
#include "compiler/diodes.h"
#include "compiler/displayparts.h"
#include "compiler/opampsetup.h"
#include "compiler/passives.h"
#include "compiler/session.h"
#include "compiler/setupcontext.h"
#include "compiler/setupservices.h"
#include "compiler/spicereader.h"
#include "compiler/sources.h"
#include "compiler/support.h"
#include "compiler/transistors.h"
#include "core/desktop.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/component_defs.h"
#include "shell/document.h"

namespace {

constexpr int kStTypeAnalogState = 129;

// clang-format off
const MessageRow kStPartSetupMessageRows[] = {
    {10621, "%EMissing vn value in PWL."},
    {10622, "%ENeed at least two values for '%s'."},
    {10623, "%WStimulus not supported in PWL."},
    {10624, "%EMissing FOR value in PWL."},
    {10625, "%EExpecting FOR or FOREVER in PWL."},
    {10626, "%EENDREPEAT before REPEAT in PWL"},
    {10627, "%EMissing ENDREPEAT in PWL."},
    {10628, "%WFILE not supported in PWL."},
    {10629, "%WMissing Value after TIME_SCALE_FACTOR."},
    {10630, "%EMissing Value after VALUE_SCALE_FACTOR."},
    {10632, "%EEmpty REPEAT ENDREPEAT block in PWL."},
    {10633, "%ETIME_SCALE_FACTOR can not be zero."},
    {10634, "%EWIDTH must be positive."},
    {10635, "%EIllegal value '%s'."},
    {10806, "%EError in coupling device. Missing K value."},
    {10839, "%EAlready have a DC value."},
    {10841, "%EMust specify part name."},
    {10847, "%EUnknown identifier '%s'."},
    {11852, "%EIllegal use of '%s'."},
    {11960, "%W%s is not used: no distortion analysis reads its values."},
};
// clang-format on

}  // namespace

void RegisterPartSetupMessages() {
    RegisterMessages(kStPartSetupMessageRows,
                     static_cast<int>(sizeof(kStPartSetupMessageRows) / sizeof(kStPartSetupMessageRows[0])));
}

PartSetupKind SetupKindOfType(int componentType) {
    if (FindDeviceKindOfType(componentType)) return PartSetupKind::Registered;
    switch (componentType) {
    case kStTypeAnalogState: return PartSetupKind::AnalogState;
    case kTypeSubckt:
    case kTypeMacro: return PartSetupKind::Subcircuit;
    case kTypeGround: return PartSetupKind::Ground;
    default: break;
    }
    // Types with a set-up of their own that this build does not have yet:
    // semiconductors, switches, lines, opamps, controlled, Laplace, function and
    // table sources, display and animated parts, N-ports.
    const bool notBuilt = (componentType >= 5 && componentType <= 9) || componentType == 12 || componentType == 15 ||
                          componentType == 19 || (componentType >= 24 && componentType <= 29) ||
                          (componentType >= 31 && componentType <= 46) || componentType == kTypeGaAsFet ||
                          (componentType >= kTypeSubckt && componentType <= kTypeHVofI) || componentType == 115 ||
                          componentType == 116 || componentType == kTypeDigitalLed ||
                          componentType == kTypeSevenSegment || (componentType >= 131 && componentType <= 146);
    return notBuilt ? PartSetupKind::NotBuilt : PartSetupKind::None;
}

namespace {

// While a SPICE text's parts are set up, a message that names no place of
// its own (a missing model, a bad value) gets the file, line and text the
// part was read from, as the reading's own messages have.
class st_PlaceReporter final : public MessageReporter {
public:
    explicit st_PlaceReporter(const SpicePartRowTable& rows) : rows_(rows), next_(Reporter()), scope_(*this) {}
    st_PlaceReporter(const st_PlaceReporter&) = delete;
    st_PlaceReporter& operator=(const st_PlaceReporter&) = delete;

    void SetPart(const SchematicObject* part) { part_ = part; }
    int Report(const MessageRequest& request) override {
        if (!part_ || (request.context() && *request.context())) return next_.Report(request);
        // Rows are made only for the few parts that have a message.
        const std::string rows = rows_.Rows(part_);
        if (rows.empty()) return next_.Report(request);
        MessageRequest placed = request;
        placed.Context(rows.c_str());
        return next_.Report(placed);
    }
    void Beep() override { next_.Beep(); }

private:
    const SpicePartRowTable& rows_;
    MessageReporter& next_;
    const SchematicObject* part_ = nullptr;
    // Last: the reporter is complete before it takes the thread's messages.
    ThreadReporterScope scope_;
};

int st_SetupPart(compiler::SetupContext& context, SchematicObject* part) {
    const int type = part->definition->type;
    switch (SetupKindOfType(type)) {
    case PartSetupKind::None: return 0;
    case PartSetupKind::Registered: return FindDeviceKindOfType(type)->SetupPart(context, *part);
    case PartSetupKind::Ground: context.compiled.groundSeen = true; return 0;
    case PartSetupKind::NotBuilt:
        RecordPartLocation(part);
        return ReportCircuitMessage(&context.document, part, PartScope(part), nullptr, kResultNotBuilt);
    case PartSetupKind::AnalogState: {
        int rc = SetupSpiceSourcePart(context, part, PartPin(part, 0), 0, kSourceVoltage);
        if (!rc) context.compiled.groundSeen = true;
        return rc;
    }
    case PartSetupKind::Subcircuit: return RegisterPartName(context, nullptr, type, nullptr, part);
    }
    return 0;
}

// "Processing component %d of %d %d%%" every hundredth of a long list, shown
// only when it changed.
void st_ShowProgress(int counter, int count, std::string* lastText) {
    if (count <= 1000 || !StatusBar().IsShown() || counter % (count / 100) != 0) return;
    char text[96];
    std::snprintf(text, sizeof text, "Processing component %d of %d %d%%", counter, count,
                  static_cast<int>(100.0 * counter / count));
    if (*lastText == text) return;
    *lastText = text;
    StatusBar().SetStatusText(text);
}

}  // namespace

namespace {

// The set-ups work on their context's circuit, but what they ask of the
// layers below (expressions compiled with the circuit's defines) reads the
// run context's circuit: the one set up is made current for the loop.
class st_CurrentCircuit {
public:
    explicit st_CurrentCircuit(CCTDoc* document) : previous_(CurrentRunContext().circuitDocument) {
        CurrentRunContext().circuitDocument = document;
    }
    ~st_CurrentCircuit() { CurrentRunContext().circuitDocument = previous_; }
    st_CurrentCircuit(const st_CurrentCircuit&) = delete;
    st_CurrentCircuit& operator=(const st_CurrentCircuit&) = delete;

private:
    CDoc* previous_;
};

}  // namespace

int ProcessComponents(CCTDoc* document) {
    std::optional<compiler::SetupContext> context = compiler::SetupContextOf(document);
    if (!context) {
        ReportCompileOutOfMemory();
        return kResultShown;
    }
    CompiledCircuit* compiled = &context->compiled;
    st_CurrentCircuit current(document);
    DeviceListScope scope(compiled->devices);
    int count = 0;
    if (document->objects.count > 1000)  // only long lists show progress
        for (PoolItem* item = document->objects.first; item; item = item->next)
            if (item->type != kPoolItemDead && static_cast<SchematicObject*>(item)->IsComponent()) ++count;
    // One table of the right size at once: growing it link by link rehashes
    // a million-part circuit some twenty times, holding two tables each time.
    if (count > 0) compiled->partLinks.reserve(compiled->partLinks.size() + static_cast<size_t>(count));
    int counter = 0;
    std::string lastText;
    SpiceReaderState* reader = GetSpiceReader(document);
    std::optional<st_PlaceReporter> placer;
    if (reader && !reader->partRows.empty()) placer.emplace(reader->partRows);
    for (PoolItem* item = document->objects.first; item; item = item->next) {
        if (item->type == kPoolItemDead) continue;
        auto* part = static_cast<SchematicObject*>(item);
        if (!part->IsComponent() || !part->definition) continue;
        if (placer) placer->SetPart(part);
        part->state &= static_cast<uint8_t>(~kObjectHighlighted);
        compiled->partLinks.erase(part);
        ++counter;
        if (IsPartSkipped(part)) continue;
        st_ShowProgress(counter, count, &lastText);
        const ComponentType* row = GetComponentType(part->definition->type);
        if (!row || row->digital == 1) continue;
        int rc = st_SetupPart(*context, part);
        if (rc) return rc;
        document->build.typeCounts.Increment(part->definition->type);
    }
    return 0;
}
