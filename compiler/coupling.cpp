/*
 * Turns the inductor names of each coupling into inductor records, checks the couplings against
 * one another and ties coupled windings together with large resistors. The set-up reaches the
 * inductors through the part links, so their parts must have been set up before. It collects its
 * findings in a local list and hands them to the coupling records only once every coupling has
 * passed. The value check reads those lists afterwards, when the inductors' working values are
 * known. In both passes the first fault ends the work and its code is returned.
 */
#include "compiler/coupling.h"

#include <string>
#include <vector>

#include "compiler/compiled.h"
#include "compiler/setup.h"
#include "compiler/session.h"
#include "compiler/setupcontext.h"
#include "compiler/setupservices.h"
#include "compiler/support.h"
#include "core/chars.h"
#include "core/messages.h"
#include "core/result.h"
#include "document/attributes.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "expr/devicelist.h"

namespace {

constexpr int kCpMsgNotFound = 10802;
constexpr int kCpMsgTwice = 10803;
constexpr int kCpMsgTooMany = 10804;
constexpr int kCpMsgSingle = 10808;
constexpr int kCpMsgCrossLinked = 10809;
constexpr int kCpMsgAlreadyCoupled = 10810;
constexpr int kCpMsgMissingNames = 10811;
constexpr int kCpMsgNegative = 10807;
constexpr int kCpAttrInductors = 21;
// A coupling may name exactly this many; the next name is refused before it is looked up.
constexpr size_t kCpMaxInductors = 50;

// clang-format off
const MessageRow kCpMessageRows[] = {
    {10801, "%EError in coupling device. Inductor %s found more than once."},
    {10802, "%EError in coupling device. Inductor %s not found."},
    {10803, "%EError in coupling device. Inductor %s found more than once."},
    {10804, "%EError in coupling device. Too many inductors."},
    {10808, "%EError in coupling device. Must have more than one inductor name."},
    {10809, "%EError in coupling device. Cross linked %s %s."},
    {10810, "%EError in coupling device. '%s' '%s' already coupled."},
    {10811, "%EError in coupling device. Missing inductor names."},
    {10807, "%EError in coupling device. Inductor %s has a negative value."},
};
// clang-format on

struct cp_Entry {
    InductorCouplingRecord* record = nullptr;
    // The attribute text after substitution, kept whole because the cross-link message quotes it
    // for both couplings.
    std::string names;
    std::vector<InductorRecord*> inductors;
};

// The two texts fill the %s places of the message row in order; rows with fewer places leave the
// rest unused. Callers return the result directly as their own status.
int cp_Fail(SchematicObject* part, int id, const std::string& a = "", const std::string& b = "") {
    RecordPartLocation(part);
    return ReportCompilerMessage(part, PartScope(part), nullptr, id, a.c_str(), b.c_str());
}

// Compares records, not spellings, so "L1" and "l1" in one scope count as the same inductor.
bool cp_Names(const cp_Entry& entry, const InductorRecord* inductor) {
    for (const InductorRecord* known : entry.inductors)
        if (known == inductor) return true;
    return false;
}

// Gives an empty string instead of null, since cp_Fail builds a std::string from it.
const char* cp_PartName(const InductorRecord* inductor) {
    const char* name = inductor && inductor->part ? GetAttributeText(inductor->part, kAttrPart) : nullptr;
    return name ? name : "";
}

}  // namespace

void RegisterCouplingMessages() {
    RegisterMessages(kCpMessageRows, static_cast<int>(sizeof(kCpMessageRows) / sizeof(kCpMessageRows[0])));
}

InductorRecord* FindCoupledInductor(CCTDoc* document, const char* name, int scope, int* status) {
    *status = 0;
    CompiledCircuit* compiled = GetCompiledCircuit(document);
    // Walks all the document's objects for each name, so the cost of resolving grows with names
    // times objects.
    for (PoolItem* item = document->objects.first; item && compiled; item = item->next) {
        if (item->type == kPoolItemDead) continue;
        auto* part = static_cast<SchematicObject*>(item);
        if (!part->IsComponent() || !part->definition || part->definition->type != kTypeInductor) continue;
        if (IsPartSkipped(part) || PartScope(part) != scope) continue;
        const char* text = GetAttributeText(part, kAttrPart);
        if (!text || CompareNoCase(text, name) != 0) continue;
        PartLink* link = compiled->FindLink(part);
        // The definition type tested above is what justifies the cast. A matching part without a
        // record does not end the search; if no other part matches, the name counts as not found.
        if (link && link->record) return static_cast<InductorRecord*>(link->record);
    }
    *status = kCpMsgNotFound;
    return nullptr;
}

int SetupCoupledInductors(CCTDoc* document) {
    CompiledCircuit* compiled = GetCompiledCircuit(document);
    if (!compiled) {
        ReportCompileOutOfMemory();
        return kResultShown;
    }
    DeviceListScope devices(compiled->devices);
    compiler::SetupContext context(*document, *GetCompileSession(document));
    std::vector<cp_Entry> entries;
    for (PoolItem* item = compiled->devices[kListInductorCouplings].pool.first; item; item = item->next) {
        if (item->type == kPoolItemDead) continue;
        auto* record = static_cast<InductorCouplingRecord*>(item);
        SchematicObject* part = record->part;
        if (!part) continue;
        cp_Entry entry;
        entry.record = record;
        int error = 0;
        entry.names = SubstitutedAttribute(document, part, kCpAttrInductors, false, &error);
        if (error) return error;
        std::string word;
        std::vector<std::string> words;
        // The added space closes the last word, so "L1, L2" gives L1 and L2 without a special case
        // after the loop. Runs of separators produce no empty words.
        for (char c : entry.names + " ") {
            if (c == ' ' || c == ',' || c == '\t') {
                if (!word.empty()) words.push_back(word);
                word.clear();
            } else {
                word += c;
            }
        }
        for (const std::string& name : words) {
            if (entry.inductors.size() >= kCpMaxInductors) return cp_Fail(part, kCpMsgTooMany, name);
            int status = 0;
            InductorRecord* inductor = FindCoupledInductor(document, name.c_str(), PartScope(part), &status);
            if (!inductor) return cp_Fail(part, status, name);
            if (cp_Names(entry, inductor)) return cp_Fail(part, kCpMsgTwice, name);
            entry.inductors.push_back(inductor);
        }
        // Couplings that share an inductor must agree on its core.
        for (InductorRecord* inductor : entry.inductors) {
            // Comparing with the first earlier coupling that holds the inductor is enough: any
            // others holding it were themselves checked on entry and so have the same model. Two
            // couplings without a model agree, as both pointers are null.
            for (const cp_Entry& earlier : entries) {
                if (!cp_Names(earlier, inductor)) continue;
                if (earlier.record->model != record->model)
                    return cp_Fail(part, kCpMsgCrossLinked, earlier.names, entry.names);
                break;
            }
        }
        if (entry.inductors.empty()) return cp_Fail(part, kCpMsgMissingNames);
        // A single inductor is accepted only with a core model, where it is a winding on that
        // core. An inductor was resolved by now, so words cannot be empty.
        if (entry.inductors.size() == 1 && !record->model) return cp_Fail(part, kCpMsgSingle, words.front());
        // Visits each pair once: three inductors give 0-1, 0-2 and 1-2. Couplings "L1 L2" and "L2
        // L3" may stand side by side, but "L1 L2" and "L1 L2 L3" both hold the pair L1, L2 and are
        // refused.
        for (size_t i = 0; i < entry.inductors.size(); ++i) {
            for (size_t j = i + 1; j < entry.inductors.size(); ++j) {
                for (const cp_Entry& earlier : entries)
                    if (cp_Names(earlier, entry.inductors[i]) && cp_Names(earlier, entry.inductors[j]))
                        return cp_Fail(part, kCpMsgAlreadyCoupled, cp_PartName(entry.inductors[i]),
                                       cp_PartName(entry.inductors[j]));
                // Without a DC path the windings of an ideal coupling float.
                int status = 0;
                AddResistorDevice(context, entry.inductors[i]->node1, entry.inductors[j]->node1,
                                  compiled->maxResistance, 0, &status);
                if (status) return status;
            }
        }
        // Added only after its own checks, so that a coupling is compared with earlier ones and
        // never with itself.
        entries.push_back(std::move(entry));
    }
    // Done last, so a failure above leaves the inductor lists of all records as they were,
    // although resistors for pairs already passed have been added by then.
    for (cp_Entry& entry : entries) entry.record->inductors = entry.inductors;
    return 0;
}

int CheckCoupledInductorValues(CCTDoc* document) {
    // Looks the circuit up without making one: with no circuit there are no couplings to check.
    CompiledCircuit* compiled = FindCompiledCircuit(document);
    if (!compiled) return 0;
    for (PoolItem* item = compiled->devices[kListInductorCouplings].pool.first; item; item = item->next) {
        if (item->type == kPoolItemDead) continue;
        auto* record = static_cast<InductorCouplingRecord*>(item);
        // A cored winding's value is its number of turns, checked on its own.
        if (record->model) continue;
        // An inductor whose value still holds expression tokens is passed over. For the others the
        // sign of the working value decides: -1e-6 is refused, while 0 passes.
        for (const InductorRecord* inductor : record->inductors) {
            // The mutual inductance sqrt(L1 L2) k has no meaning for a
            // negative L: refused rather than taken of its magnitude.
            if (inductor->value.TokenCount() == 0 && inductor->working < 0.0)
                return cp_Fail(record->part, kCpMsgNegative, cp_PartName(inductor));
        }
    }
    return 0;
}
