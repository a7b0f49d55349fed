/*
 * Turns a part's attributes and pins into compile data: records in the circuit's device lists, a
 * registered name, a model, extra nodes and pending expression texts. The record makers append to
 * a list and hand back the record for further filling; RegisterPartName then ties it to its part.
 * Attribute texts have their defines substituted before they name a model or become an AC
 * frequency expression. Counters in the compiled circuit number nodes, capacitors and inductors,
 * while the session's indexes keep part and node names, so the order of calls decides the numbers
 * and the name suffixes.
 */
#include "compiler/setupservices.h"

#include <cstring>
#include <new>
#include <vector>

#include "compiler/compiled.h"
#include "compiler/defines.h"
#include "compiler/scanner.h"
#include "compiler/session.h"
#include "compiler/setupcontext.h"
#include "compiler/support.h"
#include "core/analysiskind.h"
#include "core/chars.h"
#include "core/memory.h"
#include "core/result.h"
#include "document/attributes.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "expr/runstate.h"
#include "models/lookup.h"
#include "models/modelstmt.h"
#include "models/modeltypes.h"

namespace {

constexpr int kSsMsgMustSpecifyPartName = 10841;

// The list number picks both the pool and the creation kind, so T must be the record type that
// belongs to that list.
template <class T>
T* ss_AddRecord(compiler::SetupContext& context, int list, int* status) {
    T* record = context.devices[list].pool.AddNewConstructed<T>(DeviceListCreationKind[list]);
    if (!record) {
        ReportCompileOutOfMemory(&context.document);
        if (status) *status = kResultShown;
    }
    return record;
}

// Gives -1 for a null part, a part without a definition or a type without a row; the lookups below
// receive that value unchecked.
int ss_ModelTypeOf(const SchematicObject* part) {
    const ComponentType* row = part && part->definition ? GetComponentType(part->definition->type) : nullptr;
    return row ? row->modelType : -1;
}

// The text with its heap copy released.
std::string ss_Take(char* text) {
    // Copied before the release, because the characters are gone afterwards; a null text becomes
    // an empty string.
    std::string result = text ? text : "";
    FreeString(&text);
    return result;
}

}  // namespace

// ---- records the compiler adds -----------------------------------------------------------------

ResistorRecord* AddResistorDevice(compiler::SetupContext& context, int node1, int node2, double value, int noise,
                                  int* status) {
    auto* record = ss_AddRecord<ResistorRecord>(context, kListResistors, status);
    if (!record) return nullptr;
    record->node1 = node1;
    record->node2 = node2;
    record->working = record->nominal = value;
    // Compared with 0 rather than cast straight to eight bits, where 256 would become 0.
    record->noise = static_cast<uint8_t>(noise != 0);
    return record;
}

CapacitorRecord* AddCapacitorDevice(compiler::SetupContext& context, int node1, int node2, double value, int* status) {
    auto* record = ss_AddRecord<CapacitorRecord>(context, kListCapacitors, status);
    if (!record) return nullptr;
    record->node1 = node1;
    record->node2 = node2;
    record->initialValue = record->working = record->nominal = value;
    // Counted only once the record exists, so a failed allocation leaves no gap in the numbering.
    record->index = context.compiled.capacitorCount++;
    return record;
}

SourceRecord* AddSourceDevice(compiler::SetupContext& context, int node1, int node2, int sourceKind, double value,
                              int* status) {
    auto* record = ss_AddRecord<SourceRecord>(context, kListSpiceSources, status);
    if (!record) return nullptr;
    record->node1 = node1;
    record->node2 = node2;
    record->sourceKind = sourceKind;
    record->dcValue = record->working = value;
    // The DC value is held in the scalar fields and again in slot 7 of both arrays; code that
    // changes one must keep the others in step.
    record->values[kSourceFieldDc] = record->nominal[kSourceFieldDc] = value;
    for (ToleranceSpec& tolerance : record->tolerances) tolerance.Init();
    record->lastParameter = -1;
    // Factors of 1 leave times and values unscaled until a set-up stores others.
    record->timeScale = record->valueScale = 1.0;
    return record;
}

InductorRecord* AddInductorDevice(compiler::SetupContext& context, double value, int node1, int node2, int* status) {
    auto* record = ss_AddRecord<InductorRecord>(context, kListInductors, status);
    if (!record) return nullptr;
    record->node1 = node1;
    record->node2 = node2;
    record->initialValue = record->working = record->nominal = value;
    record->index = context.compiled.inductorCount++;
    return record;
}

int AddTextItem(const char* text, DeviceExpression* expression) {
    // A null expression is answered with the out-of-memory code, while a null text is simply
    // stored as empty.
    if (!expression) return kResultNoMemory;
    expression->pendingText = text ? text : "";
    return 0;
}

// ---- registration --------------------------------------------------------------------------------

int RegisterPartName(compiler::SetupContext& context, DeviceRecord* record, int kind, ModelRecord* model,
                     SchematicObject* part) {
    CCTDoc* document = &context.document;
    CompileSession* session = &context.session;
    if (!part) {
        ReportCompileOutOfMemory(&context.document);
        return kResultShown;
    }
    // Record and part are linked before the name is checked, so these links remain when a later
    // step fails. Without a record, link.record is not touched.
    PartLink& link = context.compiled.partLinks[part];
    if (record) {
        record->part = part;
        link.record = record;
    }
    // Every part passes here: its name is put into capitals and qualified in
    // strings of its own, with no heap copies made and taken apart.
    std::string name = GetAttributeText(part, kAttrPart);
    // The capitals serve only the empty test and the name check; the qualified name is built from
    // the attribute itself.
    for (char& c : name) c = UpperChar(c);
    if (name.empty()) {
        RecordPartLocation(part);
        return ReportCircuitMessage(&context.document, part, PartScope(part), nullptr, kSsMsgMustSpecifyPartName);
    }
    // The strict check is the one that offers to rename the parts of a
    // schematic whose part name holds an illegal character.
    if (CheckPartName(document, name.c_str(), PartScope(part),
                      kCheckDuplicate | kCheckStrict | kCheckReport | kCheckNoReserved, part))
        return kResultShown;
    link.model = model;
    link.deviceKind = kind;
    std::string qualified;
    try {
        // The attribute is read again here, after the check, so a part renamed by then is
        // registered under its new name.
        QualifyNameInto(&session->defines, GetAttributeText(part, kAttrPart), PartScope(part), qualified);
    } catch (const std::bad_alloc&) {
        // Running out of memory is turned into an empty name, so that the test below handles it
        // together with a qualification that yields nothing.
        qualified.clear();
    }
    link.qualifiedName = qualified;
    if (link.qualifiedName.empty()) {
        ReportCompileOutOfMemory(&context.document);
        return kResultShown;
    }
    int rc = session->parts.Insert(link.qualifiedName.c_str(), part);
    // The rating lives in the record, so a part without one is finished once its name is in the
    // index.
    if (rc || !record) return rc;

    const char* power = GetAttributeText(part, kAttrPower);
    if (*power) {
        int error = 0;
        record->powerRating = EvaluateNumericText(power, &error, 0);
        if (error) {
            RecordPartLocation(part);
            // The evaluator's error code serves as the message number, with the POWER text as its
            // argument.
            return ReportCircuitMessage(&context.document, part, PartScope(part), nullptr, error, power, "");
        }
    } else {
        record->powerRating = kind == kTypeDiode ? 1.0 : 0.1;
    }
    return 0;
}

// ---- pins, models, nodes -----------------------------------------------------------------------

int PartPin(const SchematicObject* part, int index) {
    // The result 0 cannot be told from a pin whose slot really holds 0, so a caller that cares
    // must check the pin count itself.
    if (!part || !part->pinNodes || index < 0 || index >= part->pinCount) return 0;
    return part->pinNodes[index];
}

void LoadPartPins(const SchematicObject* part, int pins[4]) {
    // A two-pin part gives its two nodes followed by 0, 0; pins after the fourth are not loaded.
    for (int i = 0; i < 4; ++i) pins[i] = PartPin(part, i);
}

// A result of -1 has two meanings: no such model, with *status untouched, or a failure, with
// *status set. Callers must therefore clear *status beforehand and test it afterwards.
int FindPartAttributeModel(CCTDoc* document, SchematicObject* part, int attributeId, int* status) {
    int error = 0;
    const std::string text = SubstitutedAttribute(document, part, attributeId, false, &error);
    if (error) {
        // Codes that mean "already shown" or "pending" get no message here; other codes are
        // reported now, and in both cases the caller sees kResultShown.
        if (error != kResultShown && error != kResultPending)
            ReportCompilerMessage(part, PartScope(part), nullptr, error, "", "");
        if (status) *status = kResultShown;
        return -1;
    }
    // An empty attribute is no error: it names no model, and the lookup is skipped.
    if (text.empty()) return -1;
    bool reported = false;
    int row =
        FindModelByName(GetCircuitModels(document), ss_ModelTypeOf(part), PartScope(part), text.c_str(), &reported);
    if (reported && status) *status = kResultShown;
    return row;
}

// The lookup yields a statement row for the part's model type and scope, and FindModel turns that
// row into the record; a negative row never reaches it.
ModelRecord* FindPartModelRecord(CCTDoc* document, SchematicObject* part) {
    int error = 0;
    const std::string text = SubstitutedAttribute(document, part, kAttrModel, false, &error);
    if (error) return nullptr;
    CircuitModels* models = GetCircuitModels(document);
    int row = FindPartModelByName(models, ss_ModelTypeOf(part), PartScope(part), text.c_str());
    return row < 0 ? nullptr : FindModel(models, row);
}

ModelRecord* FindBipolarModelRecord(CCTDoc* document, SchematicObject* part) {
    const int type = ss_ModelTypeOf(part);
    // Only these two types have the NPN fallback; other parts go straight to the ordinary lookup
    // at the end.
    if (type == kModelPnp || type == kModelLpnp) {
        int error = 0;
        std::string name = SubstitutedAttribute(document, part, kAttrModel, false, &error);
        if (error) return nullptr;
        if (!name.empty()) name = TrimWhitespace(&name[0]);
        CircuitModels* models = GetCircuitModels(document);
        bool reported = false;
        int row = FindModelByName(models, type, PartScope(part), name.c_str(), &reported);
        // The part's own type wins: for a PNP part, NPN is tried only if the first search returned
        // a negative row without reporting anything.
        if (row < 0 && !reported) row = FindModelByName(models, kModelNpn, PartScope(part), name.c_str(), &reported);
        // Leaves before the ordinary lookup, which could report the same trouble a second time.
        if (reported) return nullptr;
        if (row >= 0) return FindModel(models, row);
    }
    // Nothing under either type: the ordinary lookup reports the part's own.
    return FindPartModelRecord(document, part);
}

ModelRecord* DefaultModelRecord(CCTDoc* document, int modelType) {
    return ResolveAko(GetCircuitModels(document), modelType, -1, false, true);
}

namespace {

// The index of a named numeric parameter of the model's type, -1 when none.
int ss_ParameterIndex(const ModelRecord* model, const char* name) {
    if (!model || !model->Values) return -1;
    for (int i = 0; i < ModelParamCount(model->ModelType); ++i) {
        const ModelParamInfo* info = GetModelParamInfo(model->ModelType, i);
        // Case is ignored and parameters that are not numbers are passed over, as the index is
        // used directly on the Values and Nominal arrays.
        if (info && info->Kind == kParamNumber && strcasecmp(info->Name, name) == 0) return i;
    }
    return -1;
}

}  // namespace

// A 0 may be the parameter's real value or mean that it was not found; this function does not tell
// them apart.
double ModelParameter(const ModelRecord* model, const char* name) {
    const int index = ss_ParameterIndex(model, name);
    return index < 0 ? 0 : model->Values[index];
}

bool SetModelParameter(ModelRecord* model, const char* name, double value) {
    const int index = ss_ParameterIndex(model, name);
    // The working value goes through SetModelValue because the record may share its values with
    // others; Nominal is written only after that succeeds, so a failure leaves it unchanged.
    if (index < 0 || SetModelValue(model, index, value)) return false;
    if (model->Nominal) model->Nominal[index] = value;
    return true;
}

// The count is raised before it is returned: with 5 nodes the new one is 6, and the count is then
// 6 too.
int NewInternalNode(compiler::SetupContext& context) { return ++context.compiled.analogNodeCount; }

int NameInternalNode(compiler::SetupContext& context, SchematicObject* part, const char* suffix, int node) {
    CCTDoc* document = &context.document;
    CompileSession* session = &context.session;
    CompiledCircuit* compiled = &context.compiled;
    const std::string base = std::string(GetAttributeText(part, kAttrPart)) + suffix;
    auto qualify = [&](const std::string& name) {
        return ss_Take(QualifyName(&session->defines, name.c_str(), PartScope(part)));
    };
    std::string name = base;
    std::string qualified = qualify(name);
    // Each try starts again from the base: with PART Q1 and suffix #b, the names tried are Q1#b,
    // Q1#b_1, Q1#b_2, not Q1#b_1_2. The qualified form is tested, as that is the index's key.
    for (int n = 1; session->nodes.Find(qualified.c_str()) >= 0; ++n) {
        name = base + "_" + std::to_string(n);
        qualified = qualify(name);
    }
    // The index maps a name to its entry of the document's node-name table.
    std::vector<NodeNameEntry>& table = document->build.nodeNames;
    // The entry is added first because the index stores its position: after 10 entries the new one
    // is at 10. Entries must therefore keep their places.
    table.push_back({qualified, node, PartScope(part), 0});
    int rc = session->nodes.Insert(qualified.c_str(), static_cast<int>(table.size() - 1));
    if (rc) return rc;
    // The name kept for reports is the unqualified one, including any number added above.
    compiled->internalNodeNames[node] = name;
    return 0;
}

int MakeNamedInternalNode(compiler::SetupContext& context, SchematicObject* part, double value, int defaultNode,
                          const char* suffix) {
    // There is no tolerance: even 1e-30 makes a new node, while 0 adds no unknown and lets the
    // caller connect to the default node.
    if (value == 0) return defaultNode;
    int node = NewInternalNode(context);
    NameInternalNode(context, part, suffix, node);
    return node;
}

std::string InternalNodeName(CCTDoc* document, int node) {
    CompiledCircuit* compiled = FindCompiledCircuit(document);
    // Searched with find, so asking about an unnamed node adds no entry.
    if (!compiled) return "";
    auto it = compiled->internalNodeNames.find(node);
    return it == compiled->internalNodeNames.end() ? "" : it->second;
}

// ---- texts -----------------------------------------------------------------------------------------

std::string SubstitutedAttribute(CCTDoc* document, SchematicObject* part, int attributeId, bool numeric, int* error) {
    DefineTable* table = GetDefineTable(document);
    std::string text;
    const int rc = SubstituteAttributeInto(table, part, attributeId, numeric, text);
    // A caller that passes null for error cannot tell a failed substitution from an empty
    // attribute.
    if (error) *error = rc;
    return text;
}

int AddAcFrequencyExpression(CCTDoc* document, SchematicObject* part, DeviceExpression* expression) {
    // The analysis kind comes from the current run state, not from the document, so it must be set
    // before the set-up runs.
    if (CurrentRunState().solver.AnalysisKind != kAnalysisAc || !*GetAttributeText(part, kAttrFreq)) return 0;
    int error = 0;
    const std::string text = SubstitutedAttribute(document, part, kAttrFreq, true, &error);
    if (error) return error;
    // A text that substitutes to nothing keeps the earlier pending text. A later AddTextItem on
    // the same expression would overwrite the frequency, so this call has to come after it.
    if (!text.empty()) expression->pendingText = text;
    return 0;
}

int ReportExtraText(SchematicObject* part, const char* text) {
    RecordPartLocation(part);
    return ReportCompilerMessage(part, PartScope(part), nullptr, 11903, text);
}
