/*
 * Describes three kinds of switch device to the compiler, with one descriptor class for each. The
 * constructors hand the base class the constants that tie a kind to its part types, record list
 * and load row. The record visitors take a generic DeviceRecord, cast it to the kind's own record
 * and pass on its DC edge or its saved current, while part set-up is forwarded to the matching
 * Setup function. The accessors at the end hand out one shared constant object per kind.
 */
#include "compiler/switches.h"

#include "compiler/depsources.h"
#include "document/component_defs.h"
#include "expr/symbols.h"

namespace {

constexpr int kSwTypeVoltageSwitch = 115;
constexpr int kSwTypeCurrentSwitch = 116;

// Each switch noises as the one resistance its last load chose.
class sw_SwitchKind final : public DeviceKindOf<SwitchRecord> {
public:
    sw_SwitchKind()
        : DeviceKindOf({.name = "Switch",
                        .componentTypes = {kTypeSwitch},
                        .list = kListSwitches,
                        .loadRow = kRowSwitches,
                        .noiseSources = 1,
                        .acOrder = 4,
                        .quantityClasses = kDevSwitchSW}) {}
    // The edge joins the switched pair, pins 4 and 3. The control pins in nodes[2] and nodes[3]
    // get no edge from this visitor. The cast is unchecked, so the record must be a SwitchRecord.
    void VisitDcEdges(DeviceRecord& record, DcEdgeSink& edges) const override {
        auto& r = static_cast<SwitchRecord&>(record);
        edges.Edge(r.nodes[0], r.nodes[1]);
    }
    int SetupPart(compiler::SetupContext& context, SchematicObject& part) const override {
        return SetupSwitch(context, &part);
    }
    // Visits nothing, in step with the constructor, which names no saveSections; the two kinds
    // below name one section and visit one field.
    void VisitSaveFields(DeviceRecord&, bool, DeviceFieldVisitor&) const override {}
};

class sw_VoltageSwitchKind final : public DeviceKindOf<VoltageSwitchRecord> {
public:
    sw_VoltageSwitchKind()
        : DeviceKindOf({.name = "Voltage switch",
                        .componentTypes = {kSwTypeVoltageSwitch},
                        .list = kListSSwitches,
                        .loadRow = kRowSSwitches,
                        .noiseSources = 1,
                        .acOrder = 5,
                        .saveSections = {12},
                        .quantityClasses = kDevDependentSource}) {}
    void VisitDcEdges(DeviceRecord& record, DcEdgeSink& edges) const override {
        auto& r = static_cast<VoltageSwitchRecord&>(record);
        edges.Edge(r.nodes[0], r.nodes[1]);
    }
    int SetupPart(compiler::SetupContext& context, SchematicObject& part) const override {
        return SetupVoltageSwitch(context, &part);
    }
    void VisitSaveFields(DeviceRecord& record, bool, DeviceFieldVisitor& fields) const override {
        fields.Field(static_cast<VoltageSwitchRecord&>(record).sw.current);
    }
};

class sw_CurrentSwitchKind final : public DeviceKindOf<CurrentSwitchRecord> {
public:
    sw_CurrentSwitchKind()
        : DeviceKindOf({.name = "Current switch",
                        .componentTypes = {kSwTypeCurrentSwitch},
                        .list = kListWSwitches,
                        .loadRow = kRowWSwitches,
                        .noiseSources = 1,
                        .acOrder = 6,
                        .saveSections = {13},
                        .quantityClasses = kDevDependentSource}) {}
    void VisitDcEdges(DeviceRecord& record, DcEdgeSink& edges) const override {
        auto& r = static_cast<CurrentSwitchRecord&>(record);
        edges.Edge(r.node1, r.node2);
    }
    int SetupPart(compiler::SetupContext& context, SchematicObject& part) const override {
        return SetupCurrentSwitch(context, &part);
    }
    void VisitSaveFields(DeviceRecord& record, bool, DeviceFieldVisitor& fields) const override {
        fields.Field(static_cast<CurrentSwitchRecord&>(record).sw.current);
    }
};

}  // namespace

// The object is built on the first call and lives until the program ends, so a caller may keep the
// reference. C++ guarantees a single construction even if several threads make the first call
// together.
const DeviceKindOf<SwitchRecord>& SwitchDeviceKind() {
    static const sw_SwitchKind kind;
    return kind;
}

const DeviceKindOf<VoltageSwitchRecord>& VoltageSwitchDeviceKind() {
    static const sw_VoltageSwitchKind kind;
    return kind;
}

const DeviceKindOf<CurrentSwitchRecord>& CurrentSwitchDeviceKind() {
    static const sw_CurrentSwitchKind kind;
    return kind;
}
