/*
 * Checks a circuit's analog wiring and reports what it finds as compiler messages. The
 * node-connection and part-name checks walk the document's pool of parts; the others walk the
 * device records of the compiled circuit, so those must be set up first. Two checks also write to
 * the records: a current-controlled switch gets its inductor, and a W switch the source and branch
 * it senses. Faults come back as a nonzero result after the message, while the two checks that
 * merely warn give the caller no failure.
 */
#include "compiler/topology.h"

#include <cstdio>
#include <new>
#include <vector>

#include "compiler/compiled.h"
#include "compiler/depsources.h"
#include "compiler/scanner.h"
#include "compiler/session.h"
#include "compiler/setup.h"
#include "compiler/setupservices.h"
#include "compiler/sources.h"
#include "compiler/support.h"
#include "core/analysiskind.h"
#include "core/cmdline.h"
#include "core/messages.h"
#include "core/preferences.h"
#include "core/result.h"
#include "document/attributes.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "document/nodelabels.h"
#include "document/nodes.h"
#include "expr/runstate.h"

namespace {

// The same numbers stand as literals in kTpMessageRows, so a changed id must be changed in both
// places.
enum TopologyMessage : int {
    kMsgFewConnections = 10842,
    kMsgODeviceNode = 10855,
    kMsgVoltageLoop = 10853,
    kMsgTurns = 10848,
    kMsgPartNodeName = 10866,
    kMsgZeroAcMagnitudes = 11891,
    kMsgSwitchInductor = 10865,
    kMsgMissingWSource = 10854,
    kMsgSourceNotFound = 10799,
};
constexpr int kTpAttrRef = 27;

constexpr int kTpTypeTimer = 146;
constexpr int kTpTypeDcMotor = 145;
constexpr int kTpTypeNfv = 37;
constexpr int kTpTypeAnalogState = 129;

// clang-format off
const MessageRow kTpMessageRows[] = {
    // ---- topology ----
    {10842, "%ELess than two connections at analog node %s."},
    {10855, "%ENo connections on O Device analog node '%s'."},
    {10853, "%EInductor/voltage source loop found."},
    {10865, "%ECan't find an inductor across switch input nodes."},
    {10854, "%EMissing voltage source in W Device."},
    {10799, "%ECan't find the source '%s'."},
    {10848, "%ENumber of turns must be >=1.0"},
    {10866, "%WPart and node have the same name."},
    {11891, "%WThe AC signal magnitudes of all sources in this circuit are zero."},
    // ---- DC path to ground ----
    {10856, "%ENode %s has no DC path to ground."},
    {10863, "%ENodes %s have no DC path to ground."},
    {10861, "%WNode %s has no DC path to ground.\nResistor added."},
    {10862, "%WNodes %s have no DC path to ground.\nResistors added."},
    // ---- device expressions ----
    {10869, "%ELaplace sources require the variable S. For constant gain blocks use the Independent or Function sources."},
    {10870, "%ECan't mix S with other variables in a Laplace source."},
};
// clang-format on

int tp_Fail(SchematicObject* part, int id, const char* text = "") {
    // The part is recorded as the place of the error before the message goes out. Without a part,
    // scope 1 is used; messages with no %s keep the empty default text.
    ShowErrorSource(kOriginPart, part);
    return ReportCompilerMessage(part, part ? PartScope(part) : 1, nullptr, id, text);
}

// The shortage has been reported by the time this returns, so callers just pass the result up.
int tp_OutOfMemory() {
    ReportCompileOutOfMemory();
    return kResultShown;
}

// A voltage source alone may leave a terminal dangling: it still defines the
// node's voltage.
bool tp_IsVoltageSourceType(int type) {
    return type == kTypeBattery || type == kTypePulseSource || type == kTypeUserSource || type == kTypeSineSource ||
           type == kTypeVSpice || type == kTpTypeNfv || type == kTpTypeAnalogState;
}

// One voltage-defined branch: its two nodes and the part it belongs to.
struct tp_Branch {
    // The numbers come straight from the device records; CheckVoltageLoops tests their range
    // before it uses them as indexes.
    int a, b;
    SchematicObject* part;
};

// The voltage-defined branches in walking order. New kinds (controlled,
// Laplace, function and table sources) join here with their output nodes.
std::vector<tp_Branch> tp_VoltageBranches(CompiledCircuit* c) {
    // The order of this list matters: a branch's position plus one is its label in
    // CheckVoltageLoops, and it helps decide which part of a loop gets the error.
    std::vector<tp_Branch> branches;
    // With the flag set, a loop that needs an inductor to close goes unreported; loops made of the
    // other branches are still found.
    if (!c->skipInductorLoopCheck)
        ForEachRecord<InductorRecord>(c, kListInductors, [&](InductorRecord* r) {
            branches.push_back({r->node1, r->node2, r->part});
        });
    // Here the branch starts at the internal node, unlike the pulse source below, which uses
    // node1.
    SineSourceDeviceKind().ForEach(c, [&](SineSourceRecord* r) {
        branches.push_back({r->internalNode, r->node2, r->part});
    });
    PulseSourceDeviceKind().ForEach(c, [&](PulseSourceRecord* r) {
        branches.push_back({r->node1, r->node2, r->part});
    });
    SpiceSourceDeviceKind().ForEach(c, [&](SourceRecord* r) {
        // A current source does not fix the voltage between its nodes; listed here, one in
        // parallel with a voltage source would look like a loop.
        if (r->sourceKind == kSourceVoltage) branches.push_back({r->node1, r->node2, r->part});
    });
    UserSourceDeviceKind().ForEach(c, [&](UserSourceRecord* r) { branches.push_back({r->node1, r->node2, r->part}); });
    LinearDependentDeviceKind().ForEach(c, [&](LinearDependentRecord* r) {
        if (r->componentType == 28 || r->componentType == 29) branches.push_back({r->outPlus, r->outMinus, r->part});
    });
    ForEachRecord<FunctionSourceRecord>(c, kListFunctionSources, [&](FunctionSourceRecord* r) {
        if (r->componentType == 37) branches.push_back({r->outPlus, r->outMinus, r->part});
    });
    for (int list : {kListLaplaceSources, kListLaplaceTableSources})
        ForEachRecord<LaplaceSourceRecord>(c, list, [&](LaplaceSourceRecord* r) {
            // Types run in groups of four from 31, and the last two of a group join. Type 33 gives
            // 2 and joins; type 35 gives 4 % 4 = 0 and stays out.
            if ((r->componentType - 31) % 4 >= 2) branches.push_back({r->outPlus, r->outMinus, r->part});
        });
    ForEachRecord<TableSourceRecord>(c, kListTableSources, [&](TableSourceRecord* r) {
        // Types 41 and 42 give 2 and 3 and join; 39 and 40 give 0 and 1 and stay out.
        if (r->componentType - 39 >= 2) branches.push_back({r->outPlus, r->outMinus, r->part});
    });
    ForEachRecord<SampleHoldRecord>(c, kListSampleHolds, [&](SampleHoldRecord* r) {
        branches.push_back({r->outPlus, r->outMinus, r->part});
    });
    return branches;
}

}  // namespace

void RegisterCircuitCheckMessages() {
    RegisterMessages(kTpMessageRows, static_cast<int>(sizeof(kTpMessageRows) / sizeof(kTpMessageRows[0])));
}

std::string AnalogNodeName(CCTDoc* document, int node) {
    if (node == 0) return "0";
    if (document) {
        // Searched from the back, so the last matching entry wins when a node has several names.
        const std::vector<NodeNameEntry>& names = document->build.nodeNames;
        for (auto it = names.rbegin(); it != names.rend(); ++it)
            if (it->node == node && it->kind == kAnalogNodeName && !it->name.empty()) return it->name;
        if (CompiledCircuit* compiled = FindCompiledCircuit(document)) {
            auto found = compiled->internalNodeNames.find(node);
            if (found != compiled->internalNodeNames.end()) return found->second;
        }
    }
    // The longest 32-bit value, -2147483648, needs 11 characters and the closing zero.
    char text[16];
    std::snprintf(text, sizeof text, "%d", node);
    return text;
}

// Adds up a weight per node over the analog pins, then judges each node by its sum. With
// floatingCheck set, a sum of 1 is a fault unless the lone part is a voltage source; with it
// clear, the fault is a node that only O parts touch.
int CheckNodeConnections(CCTDoc* document, int floatingCheck) {
    CompiledCircuit* compiled = GetCompiledCircuit(document);
    if (!compiled) return tp_OutOfMemory();
    const int count = compiled->analogNodeCount;
    std::vector<int> connections;
    std::vector<SchematicObject*> lastPart;
    try {
        // One slot more than the count, because slot 0 takes the ground pins; the final loop
        // starts at 1 and never judges ground.
        connections.assign(static_cast<size_t>(count) + 1, 0);
        lastPart.assign(static_cast<size_t>(count) + 1, nullptr);
    } catch (const std::bad_alloc&) {
        return tp_OutOfMemory();
    }
    for (PoolItem* item = document->objects.first; item; item = item->next) {
        if (item->type == kPoolItemDead) continue;
        auto* part = static_cast<SchematicObject*>(item);
        if (!part->IsComponent() || !part->definition || IsPartSkipped(part)) continue;
        const int type = part->definition->type;
        if (type == kTypeMacro || type == kTypeSubckt) continue;
        for (int pin = 0; pin < part->pinCount && part->pinNodes; ++pin) {
            if (IsDigitalPin(part, pin)) continue;
            const int node = part->pinNodes[pin];
            // Digital and unnumbered nodes are no analog nodes of this check.
            if (node < 0 || node > count) continue;
            // A weight of 2 lets a pin pass the check alone, as for the timer's three outputs,
            // which its internal sources drive. With floatingCheck clear, two O pins on a node sum
            // to 0 and are caught below; one resistor pin more makes it 1 and the node passes.
            int weight = 1;
            if (type == kTypeO && !floatingCheck) weight = 0;
            if ((type == kTpTypeTimer && pin <= 2) || type == kTpTypeDcMotor) weight = 2;
            connections[node] += weight;
            lastPart[node] = part;
        }
    }
    for (int node = 1; node <= count; ++node) {
        SchematicObject* part = lastPart[node];
        // No counted pin touches this number, for instance because its parts are skipped, so there
        // is no part to blame.
        if (!part) continue;
        const int type = part->definition->type;
        if (connections[node] == 1 && floatingCheck && !tp_IsVoltageSourceType(type))
            return tp_Fail(part, kMsgFewConnections, AnalogNodeName(document, node).c_str());
        if (connections[node] == 0 && !floatingCheck && type == kTypeO)
            return tp_Fail(part, kMsgODeviceNode, AnalogNodeName(document, node).c_str());
    }
    return 0;
}

// Grows a tree of branches from each marked node and fails on a branch whose ends were both
// reached without it. Label 0 means not reached, -1 the start, and k + 1 the branch that reached
// the node. With two branches between nodes 1 and 2, starting at 1, the first labels both nodes 1;
// the second, i = 2, finds two nonzero labels that are not its own and is reported.
int CheckVoltageLoops(CCTDoc* document, int analogNodeCount) {
    CompiledCircuit* compiled = GetCompiledCircuit(document);
    // A negative node count leaves nothing to check and gives 0; a null circuit is reported as out
    // of memory.
    if (!compiled || analogNodeCount < 0) return compiled ? 0 : tp_OutOfMemory();
    std::vector<tp_Branch> branches;
    std::vector<int> label, marked;
    try {
        branches = tp_VoltageBranches(compiled);
        label.assign(static_cast<size_t>(analogNodeCount) + 1, 0);
        marked.assign(static_cast<size_t>(analogNodeCount) + 1, 0);
    } catch (const std::bad_alloc&) {
        return tp_OutOfMemory();
    }
    // A branch to a node outside the numbered range cannot be labelled; it
    // takes no part (the node-connection and numbering steps own such faults).
    auto inRange = [&](int node) { return node >= 0 && node <= analogNodeCount; };
    // Only nodes on a branch are worth starting from. Ground is included, since loops can close
    // through node 0.
    for (const tp_Branch& branch : branches)
        if (inRange(branch.a) && inRange(branch.b)) marked[branch.a] = marked[branch.b] = 1;

    for (int start = 0; start <= analogNodeCount; ++start) {
        if (!marked[start]) continue;
        std::fill(label.begin(), label.end(), 0);
        label[start] = -1;
        bool changed = true;
        // Sweeps repeat because a branch may be listed before the one that reaches it: with (2,3)
        // then (1,2) from node 1, the first is taken in the second sweep. The loop ends because
        // each change labels a node that was 0.
        while (changed) {
            changed = false;
            for (size_t k = 0; k < branches.size(); ++k) {
                const int i = static_cast<int>(k) + 1;
                const int a = branches[k].a, b = branches[k].b;
                // A label equal to i means this branch is already in the tree. Without the skip,
                // the next sweep would find both its ends labelled and call it a loop.
                if (!inRange(a) || !inRange(b) || label[a] == i || label[b] == i) continue;
                const tp_Branch& branch = branches[k];
                if (label[a] != 0) {
                    if (label[a] == -1) label[a] = i;
                    // This also catches a branch with both ends on one node, since labelling a has
                    // labelled b.
                    if (label[b] != 0) return tp_Fail(branch.part, kMsgVoltageLoop);
                    label[b] = i;
                    changed = true;
                } else if (label[b] == -1) {
                    label[b] = label[a] = i;
                    changed = true;
                } else if (label[b] != 0) {
                    label[a] = i;
                    changed = true;
                }
            }
        }
    }
    return 0;
}

int CheckSwitchInductors(CCTDoc* document) {
    CompiledCircuit* compiled = GetCompiledCircuit(document);
    if (!compiled) return tp_OutOfMemory();
    // A current-controlled switch senses the inductor across its control pins.
    int result = 0;
    ForEachRecord<SwitchRecord>(compiled, kListSwitches, [&](SwitchRecord* sw) {
        if (sw->switchKind != kSwitchCurrent) return;
        // Null serves as the not-found mark and lets the first match win, so any earlier pointer
        // must be cleared before the search.
        sw->controllingInductor = nullptr;
        ForEachRecord<InductorRecord>(compiled, kListInductors, [&](InductorRecord* l) {
            if (sw->controllingInductor) return;
            // Either orientation is accepted; nodes[2] and nodes[3] are control pins 1 and 2.
            if ((l->node1 == sw->nodes[2] && l->node2 == sw->nodes[3]) ||
                (l->node1 == sw->nodes[3] && l->node2 == sw->nodes[2]))
                sw->controllingInductor = l;
        });
        if (!sw->controllingInductor) result = tp_Fail(sw->part, kMsgSwitchInductor);
    });
    return result;
}

int ResolveWDeviceSources(CCTDoc* document) {
    CompiledCircuit* compiled = GetCompiledCircuit(document);
    if (!compiled) return tp_OutOfMemory();
    int result = 0;
    ForEachRecord<CurrentSwitchRecord>(compiled, kListWSwitches, [&](CurrentSwitchRecord* w) {
        // A return leaves only this call of the lambda, so the test on result makes the remaining
        // records pass untouched after a failure. Devices already resolved are kept.
        if (result || w->controllingSource) return;
        int error = 0;
        const std::string name = SubstitutedAttribute(document, w->part, kTpAttrRef, true, &error);
        if (error) {
            result = kResultShown;
            return;
        }
        if (name.empty()) {
            result = tp_Fail(w->part, kMsgMissingWSource);
            return;
        }
        // The lookup is given the W part's own scope, not the top-level one.
        SchematicObject* source = FindPart(document, name.c_str(), PartScope(w->part));
        PartLink* link = source ? compiled->FindLink(source) : nullptr;
        const int type = source && source->definition ? source->definition->type : -1;
        if (!link || !link->record) {
            result = tp_Fail(w->part, kMsgSourceNotFound, name.c_str());
            return;
        }
        // The part type picks the record type, as the casts are unchecked. A kTypeVSpice source
        // that is not of the voltage kind falls through to the same message as an unknown name.
        if (type == kTypeVSpice && static_cast<SourceRecord*>(link->record)->sourceKind == kSourceVoltage) {
            // This points into the source's record, so that record must stay in place as long as
            // the switch uses it.
            w->controllingBranch = &static_cast<SourceRecord*>(link->record)->branch;
        } else if (type == kTypePulseSource) {
            w->controllingBranch = &static_cast<PulseSourceRecord*>(link->record)->branch;
        } else if (type == kTypeSineSource) {
            w->controllingBranch = &static_cast<SineSourceRecord*>(link->record)->branch;
        } else {
            result = tp_Fail(w->part, kMsgSourceNotFound, name.c_str());
            return;
        }
        // Set last, so a device that failed keeps a null source and is tried again on a later
        // call.
        w->controllingSource = link->record;
    });
    return result;
}

int CheckTransformerTurns(CCTDoc* document) {
    CompiledCircuit* compiled = GetCompiledCircuit(document);
    if (!compiled) return tp_OutOfMemory();
    // The inductors of a K part with a core model are its windings; their
    // value is the number of turns the core model reads.
    int result = 0;
    ForEachRecord<InductorCouplingRecord>(compiled, kListInductorCouplings, [&](InductorCouplingRecord* k) {
        if (result || !k->model) return;
        for (InductorRecord* inductor : k->inductors) {
            // Empty winding slots are skipped. A value of 1.0 passes and 0.5 fails.
            if (inductor && inductor->working < 1.0) {
                result = tp_Fail(inductor->part, kMsgTurns);
                return;
            }
        }
    });
    return result;
}

int CheckPartNodeNames(CCTDoc* document) {
    if (!document || BatchMode()) return 0;
    for (PoolItem* item = document->objects.first; item; item = item->next) {
        if (item->type == kPoolItemDead) continue;
        auto* part = static_cast<SchematicObject*>(item);
        if (!part->IsComponent() || IsPartSkipped(part)) continue;
        const char* name = GetAttributeText(part, kAttrPart);
        // A negative number means no node has this name; parts without a name are passed over.
        if (!*name || FindNodeNumber(document, name, PartScope(part), 0) < 0) continue;
        ReportCompilerMessage(part, PartScope(part), nullptr, kMsgPartNodeName);
        return 0;
    }
    return 0;
}

void WarnZeroAcMagnitudes(CCTDoc* document) {
    CompiledCircuit* compiled = FindCompiledCircuit(document);
    if (!compiled || CurrentRunState().solver.AnalysisKind != kAnalysisAc) return;
    DeviceListSet& lists = compiled->devices;
    // One record of these kinds is enough to end the check; their magnitudes are not read.
    if (SineSourceDeviceKind().Count(lists) || PulseSourceDeviceKind().Count(lists) ||
        UserSourceDeviceKind().Count(lists) || lists[kListFunctionSources].pool.count)
        return;
    bool driven = false;
    // A negative magnitude counts as driving too. With no such source, driven stays false and the
    // warning can still go out.
    SpiceSourceDeviceKind().ForEach(
        compiled, [&](SourceRecord* r) { driven = driven || r->values[kSourceFieldAcMagnitude] != 0.0; });
    if (driven || DemoPlaying() || BatchMode() || !Prefs().acSignalWarning) return;
    ReportCompilerMessage(nullptr, 1, nullptr, kMsgZeroAcMagnitudes);
}
