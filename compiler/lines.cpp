// The transmission-line and switch set-ups.
#include <cctype>
#include <cstring>
#include <string>

#include "compiler/compiled.h"
#include "compiler/depsources.h"
#include "compiler/lines.h"
#include "compiler/scanner.h"
#include "compiler/setupcontext.h"
#include "compiler/setupservices.h"
#include "compiler/support.h"
#include "core/messages.h"
#include "core/result.h"
#include "document/attributes.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "expr/devicelist.h"
#include "expr/symbols.h"
#include "models/modelstmt.h"
#include "models/modeltypes.h"

namespace {

// Each of these ids has its text in the row of the same number in kLnMessageRows, so a new id
// needs a row there as well.
constexpr int kLnMsgIllegalSwitch = 10835;
constexpr int kLnMsgIllegalLine = 10859;
constexpr int kLnMsgZeroLine = 10867;
constexpr int kLnMsgSmallDelay = 10892;

// clang-format off
const MessageRow kLnMessageRows[] = {
    {10835, "%EIllegal switch VALUE attribute %s."},
    {10859, "%EIllegal transmission line model parameters. Format is '<Z0=value> <[TD=val2] | [F=freq[NL=nlen]]>'."},
    {10867, "%EIllegal transmission line model parameters. NL and TL must  not be zero if TD is not defined."},
    {10892, "%ETD must be greater than 1e-16."},
};
// clang-format on

constexpr int kLnModelTypeTrn = 7;
// Index into the Values of a model of type kLnModelTypeTrn. SetupIdealLine stores 1.0 there and
// SetupLossyLine stores 0.0.
constexpr int kLnSlotIdealFlag = 21;
// Indices of the impedance, delay, frequency and normal length in a line model's Given and Values
// arrays.
enum LineParameter : int { kLnZo = 0, kLnTd = 1, kLnF = 2, kLnNl = 3 };
// A delay must be greater than this: exactly 1e-16 is refused too.
constexpr double kLnMinimumDelay = 1e-16;

// Hands back the result of ReportCompilerMessage, so a set-up can report and leave in one return
// statement. The part's location is recorded before the message is made.
int ln_Fail(SchematicObject* part, int id, const char* argument = "") {
    RecordPartLocation(part);
    return ReportCompilerMessage(part, PartScope(part), nullptr, id, argument, "");
}

// True only for a value that is both flagged in Given and not the unset marker. SetupIdealLine
// picks the kind of line by this, so a value the model merely holds without the flag does not make
// the line ideal.
bool ln_ModelGiven(const ModelRecord* model, int index) {
    return model && model->Given && model->Given[index] && model->Values && !IsUnsetValue(model->Values[index]);
}
// Unlike ln_ModelGiven this does not look at the Given flag, so a value the model holds without it
// still serves as the fallback. Without a model or its values the result is kUnsetValue, which
// callers test with IsUnsetValue.
double ln_ModelValue(const ModelRecord* model, int index) {
    return model && model->Values ? model->Values[index] : kUnsetValue;
}

// Null means memory ran out and the message is already out, so callers return kResultShown and
// report nothing more. The list number chooses both the pool and the creation kind, and T must be
// the record type of that list.
template <class T>
T* ln_AddRecord(compiler::SetupContext& context, int list) {
    T* record = context.devices[list].pool.AddNewConstructed<T>(DeviceListCreationKind[list]);
    if (!record) ReportCompileOutOfMemory(&context.document);
    return record;
}

// Receives one %t field of ScanStatement: the number and whether its keyword was present. Callers
// start it at zero, so an absent keyword can be told from one given as 0.
struct ln_Given {
    double value;
    int32_t given;
};

// The line's impedance and delay from its own fields, else its model's. The
// values stay the line's own: lines that share one model keep theirs.
int ln_LineParameters(SchematicObject* part, IdealLineRecord* line) {
    // TD wins over F and NL, which count only when neither the part nor the model has a delay.
    // With NL=0.25 and F=1e9 and no TD the delay becomes 0.25 / 1e9 = 2.5e-10.
    const ModelRecord* model = line->model;
    // The choice is made per field, so a part can give its own Z0 and still take TD from the
    // model.
    auto pick = [&](int32_t given, double value, int index) { return given ? value : ln_ModelValue(model, index); };
    const double z0 = pick(line->z0Given, line->z0, kLnZo);
    double td = pick(line->tdGiven, line->td, kLnTd);
    const double f = pick(line->frequencyGiven, line->frequency, kLnF);
    const double nl = pick(line->normalLengthGiven, line->normalLength, kLnNl);
    if (IsUnsetValue(z0)) return ln_Fail(part, kLnMsgIllegalLine);
    if (IsUnsetValue(td)) {
        // With neither a delay nor a frequency the message explains the format. A frequency of
        // zero, or a normal length that is missing or zero, gets the other message, and that test
        // also keeps the division below from dividing by zero.
        if (IsUnsetValue(f)) return ln_Fail(part, kLnMsgIllegalLine);
        if (f == 0.0 || IsUnsetValue(nl) || nl == 0.0) return ln_Fail(part, kLnMsgZeroLine);
        td = nl / f;
    }
    // A delay that is zero or negative (given, from the model, or from NL and
    // F) would leave the line without a time step to run on.
    if (!(td > kLnMinimumDelay)) return ln_Fail(part, kLnMsgSmallDelay);
    // Both results are stored only after all checks have passed, so a failed call leaves the
    // line's earlier impedance and delay as they were.
    line->impedance = z0;
    line->delay = td;
    return 0;
}

// The line's part named, its link telling which of the two kinds of line it is
// (stepping reads the line's fields by it).
int ln_Register(compiler::SetupContext& context, DeviceRecord* line, int list, ModelRecord* model,
                SchematicObject* part) {
    // Both kinds of line register under kTypeTline, so listIndex is what tells them apart. It is
    // set only when the registration succeeded.
    const int rc = RegisterPartName(context, line, kTypeTline, model, part);
    if (!rc) context.compiled.partLinks[part].listIndex = list;
    return rc;
}

// The word is the beginning of one of the lossy line's keywords.
bool ln_IsLossyKeyword(const std::string& word) {
    // Expects a word already in capitals. "LE" passes as the start of LEN, while "LENGTH" fails
    // because it is longer than the keyword. An empty word is refused first, since it would match
    // the start of any keyword.
    if (word.empty()) return false;
    for (const char* keyword : {"LEN", "R", "L", "G", "C"}) {
        if (word.size() <= std::strlen(keyword) && std::strncmp(keyword, word.c_str(), word.size()) == 0) return true;
    }
    return false;
}

}  // namespace

// Builds the lossy record from a VALUE that may start with a bare length and go on with keyword
// fields. "2 R=0.1" gives the word "2", which sets LEN to 2, and leaves " R=0.1" for the scan.
// "R=0.1" gives the word "R", a keyword, so the whole text is scanned.
int SetupLossyLine(compiler::SetupContext& context, SchematicObject* part, ModelRecord* model) {
    auto* line = ln_AddRecord<LossyLineRecord>(context, kListLossyLines);
    if (!line) return kResultShown;
    line->model = model;
    line->part = part;
    line->ordinal = context.devices[kListLossyLines].pool.count;
    const std::string value = GetAttributeText(part, kAttrValue);
    size_t at = value.find_first_not_of(" \t\r\n");
    // For a blank value the start moves to the end of the text. The word and the rest then come
    // out empty, and neither the length nor the fields are read.
    if (at == std::string::npos) at = value.size();
    // The equals sign ends the word as a blank does, so "LEN=2" is tested as "LEN".
    const size_t end = value.find_first_of(" \t\r\n=", at);
    std::string word = value.substr(at, end == std::string::npos ? std::string::npos : end - at);
    for (char& ch : word) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    std::string rest = value.substr(at);
    if (!word.empty() && !ln_IsLossyKeyword(word)) {
        // A leading bare number is the line's length.
        int error = 0;
        const double length = EvaluateNumericText(value.c_str() + at, &error, 0);
        if (!error) {
            line->len = length;
            line->lenGiven = 1;
        }
        rest = end == std::string::npos ? std::string() : value.substr(end);
    }
    int rc = 0;
    if (rest.find_first_not_of(" \t\r\n") != std::string::npos) {
        ln_Given len{}, r{}, l{}, g{}, c{};
        rc = ScanStatement(&context.defines, part, "<[LEN=%t][R=%t][L=%t][G=%t][C=%t]>", rest.c_str(), &len, &r, &l, &g, &c);
        if (!rc) {
            // LEN is copied only when its keyword was present, because a leading bare number may
            // already have set it. The other four fields have no second source and are copied
            // along with their flags.
            if (len.given) {
                line->len = len.value;
                line->lenGiven = 1;
            }
            line->r = r.value;
            line->rGiven = r.given;
            line->l = l.value;
            line->lGiven = l.given;
            line->g = g.value;
            line->gGiven = g.given;
            line->c = c.value;
            line->cGiven = c.given;
        }
    }
    // This comes before the scan's result is returned, so the flag is cleared in the model even
    // when the part's fields did not scan.
    if (model->Values && model->ModelType == kLnModelTypeTrn) model->Values[kLnSlotIdealFlag] = 0.0;
    if (rc) return rc;
    line->pos1 = PartPin(part, 0);
    line->neg1 = PartPin(part, 1);
    line->pos2 = PartPin(part, 2);
    line->neg2 = PartPin(part, 3);
    return ln_Register(context, line, kListLossyLines, model, part);
}

// Works out impedance and delay again from the fields and the model the record now holds, for use
// after one of them has changed. The record's part must be set, since messages are reported
// against it.
int DeriveIdealLineParameters(IdealLineRecord& line) { return ln_LineParameters(line.part, &line); }

void RegisterLineAndSwitchMessages() {
    RegisterMessages(kLnMessageRows, static_cast<int>(sizeof(kLnMessageRows) / sizeof(kLnMessageRows[0])));
}

// Set-up entry for both kinds of line. It finds the model, decides which kind the part is, and
// either hands over to SetupLossyLine or builds the ideal record itself. "Z0=50 TD=1n" assigns TD,
// so it becomes an ideal line with a delay of 1e-9.
int SetupIdealLine(compiler::SetupContext& context, SchematicObject* part) {
    CCTDoc* document = &context.document;
    ModelRecord* model = nullptr;
    // A part without a MODEL attribute uses the default line model, so the code below can rely on
    // a model record being there.
    if (*GetAttributeText(part, kAttrModel)) {
        model = FindPartModelRecord(document, part);
        if (!model) return kResultShown;
    } else {
        model = DefaultModelRecord(document, kLnModelTypeTrn);
        if (!model) {
            ReportCompileOutOfMemory(&context.document);
            return kResultShown;
        }
    }
    const std::string value = GetAttributeText(part, kAttrValue);
    const bool bothImpedanceForms = value.find("ZO") != std::string::npos && value.find("Z0") != std::string::npos;
    bool ideal = false;
    // One parameter given in the model is enough to make the line ideal. Otherwise the part's
    // value must assign F, TD or NL.
    for (int index : {kLnZo, kLnTd, kLnF, kLnNl}) ideal = ideal || ln_ModelGiven(model, index);
    ideal = ideal || KeywordIsAssigned(value.c_str(), "F") || KeywordIsAssigned(value.c_str(), "TD") ||
            KeywordIsAssigned(value.c_str(), "NL");
    if (bothImpedanceForms || !ideal) return SetupLossyLine(context, part, model);

    auto* line = ln_AddRecord<IdealLineRecord>(context, kListIdealLines);
    if (!line) return kResultShown;
    line->model = model;
    line->part = part;
    if (!value.empty()) {
        const bool letterO = value.find("ZO") != std::string::npos;
        ln_Given z0{}, td{}, f{}, nl{};
        int rc = 0;
        // The two formats exclude each other: a value that mentions TD is scanned without F and
        // NL. The keyword in the format is spelled with the letter O or the digit 0 to match the
        // value.
        if (value.find("TD") != std::string::npos) {
            rc = ScanStatement(&context.defines, part, letterO ? "<[ZO=%t][TD=%t]>" : "<[Z0=%t][TD=%t]>", value.c_str(), &z0, &td);
        } else {
            rc = ScanStatement(&context.defines, part, letterO ? "<[ZO=%t][F=%t][NL=%t]>" : "<[Z0=%t][F=%t][NL=%t]>", value.c_str(), &z0,
                               &f, &nl);
        }
        if (rc) return rc;
        line->z0 = z0.value;
        line->z0Given = z0.given;
        line->td = td.value;
        line->tdGiven = td.given;
        line->frequency = f.value;
        line->frequencyGiven = f.given;
        line->normalLength = nl.value;
        line->normalLengthGiven = nl.given;
        // Checks the part's own TD before the model is marked as ideal. A delay that comes from
        // the model, or from NL and F, is checked in ln_LineParameters.
        if (td.given && !(td.value > kLnMinimumDelay)) return ln_Fail(part, kLnMsgSmallDelay);
    }
    if (model->Values && model->ModelType == kLnModelTypeTrn) model->Values[kLnSlotIdealFlag] = 1.0;
    int rc = ln_LineParameters(part, line);
    if (rc) return rc;
    // Port A is pins 1 (plus) and 2, port B pins 3 (plus) and 4.
    line->portAPlus = PartPin(part, 0);
    line->portAMinus = PartPin(part, 1);
    line->portBPlus = PartPin(part, 2);
    line->portBMinus = PartPin(part, 3);
    // The internal nodes are made only after the parameters have passed, so a refused line takes
    // no node numbers.
    line->internalA = NewInternalNode(context);
    line->internalB = NewInternalNode(context);
    return ln_Register(context, line, kListIdealLines, model, part);
}

// The first letter of VALUE selects time, voltage or current control, and the text after it is
// read as fields. Fields 1 and 2 are the two levels, 3 and 4 the on and off resistances. The value
// is checked before a record is added, so a refused switch leaves none in the list.
int SetupSwitch(compiler::SetupContext& context, SchematicObject* part) {
    int error = 0;
    const std::string value = SubstitutedAttribute(&context.document, part, kAttrValue, true, &error);
    if (error) return error;
    const char kind = value.empty() ? 0 : value[0];
    const int switchKind = kind == 'T' ? kSwitchTime : kind == 'V' ? kSwitchVoltage : kind == 'I' ? kSwitchCurrent : 0;
    if (!switchKind) return ln_Fail(part, kLnMsgIllegalSwitch, value.c_str());
    std::string rest = value.substr(1);
    const size_t first = rest.find_first_not_of(" \t\r\n");
    rest = first == std::string::npos ? "" : rest.substr(first, rest.find_last_not_of(" \t\r\n") - first + 1);
    double fields[5];
    // A nonzero code from the evaluator serves directly as the id of the message.
    const int code = EvaluateValueFields(rest, 5, fields);
    if (code) return ln_Fail(part, code, value.c_str());
    const double level1 = fields[1];
    // The search starts at index 2 to pass over a comma right after the letter. "V,1,2" has a
    // comma at index 3 and so a second level. "V,1" has none, and level2 becomes 1e30.
    const bool secondLevel = value.size() > 2 && value.find(',', 2) != std::string::npos;
    const double level2 = secondLevel ? fields[2] : 1e30;
    double on = fields[3], off = fields[4];
    if (level1 == level2) return ln_Fail(part, kLnMsgIllegalSwitch, value.c_str());
    auto* record = ln_AddRecord<SwitchRecord>(context, kListSwitches);
    if (!record) return kResultShown;
    // The switch keeps no registered name: it is linked to its part directly.
    record->part = part;
    PartLink& link = context.compiled.partLinks[part];
    link.record = record;
    link.listIndex = kListSwitches;
    link.deviceKind = kTypeSwitch;
    // The first node pair is pins 3 and 2, in that order, and the second is pins 0 and 1. The pin
    // order is not the node order, so the four lines cannot be folded into a plain loop.
    record->nodes[0] = PartPin(part, 3);
    record->nodes[1] = PartPin(part, 2);
    record->nodes[2] = PartPin(part, 0);
    record->nodes[3] = PartPin(part, 1);
    record->switchKind = switchKind;
    record->level1 = level1;
    record->level2 = level2;
    // A resistance of zero, whether written or left at zero, takes a default, which also keeps the
    // divisions below finite. The defaults give conductances of 1000 when on and 1e-9 when off.
    if (on == 0.0) on = 0.001;
    if (off == 0.0) off = 1e9;
    record->onConductance = 1.0 / on;
    record->offConductance = 1.0 / off;
    return 0;
}

// All four pins go into the nodes in pin order, and the switching values stay in the model. A part
// whose model is not found ends with kResultShown and adds no message here.
int SetupVoltageSwitch(compiler::SetupContext& context, SchematicObject* part) {
    auto* record = ln_AddRecord<VoltageSwitchRecord>(context, kListSSwitches);
    if (!record) return kResultShown;
    for (int i = 0; i < 4; ++i) record->nodes[i] = PartPin(part, i);
    record->model = FindPartModelRecord(&context.document, part);
    if (!record->model) return kResultShown;
    return RegisterPartName(context, record, 115, record->model, part);
}

// Only the two switched pins are nodes of this record; nothing about the controlling current is
// read from the part's pins.
int SetupCurrentSwitch(compiler::SetupContext& context, SchematicObject* part) {
    auto* record = ln_AddRecord<CurrentSwitchRecord>(context, kListWSwitches);
    if (!record) return kResultShown;
    record->node1 = PartPin(part, 0);
    record->node2 = PartPin(part, 1);
    record->model = FindPartModelRecord(&context.document, part);
    if (!record->model) return kResultShown;
    return RegisterPartName(context, record, 116, record->model, part);
}

namespace {

// Ties the ideal line's record type to its list, load row and part type, and supplies the steps
// that differ by device. Parts of type kTypeTline come to this kind, even those that turn into
// lossy lines.
class ln_IdealLineKind final : public DeviceKindOf<IdealLineRecord> {
public:
    ln_IdealLineKind()
        : DeviceKindOf({.name = "Ideal line",
                        .letter = 'T',
                        .componentTypes = {kTypeTline},
                        .list = kListIdealLines,
                        .loadRow = kRowIdealLines,
                        .acOrder = 18,
                        .saveSections = {18},
                        .saveAllOnly = true,
                        .quantityClasses = kDevTransmissionLine}) {}
    // Each port conducts through its impedance and its source.
    void VisitDcEdges(DeviceRecord& record, DcEdgeSink& edges) const override {
        // No edge runs between port A and port B, so the line offers no direct-current path from
        // one end to the other. The internal nodes are reached only through their own port.
        auto& r = static_cast<IdealLineRecord&>(record);
        edges.Edge(r.portAPlus, r.internalA);
        edges.Edge(r.internalA, r.portAMinus);
        edges.Edge(r.portBPlus, r.internalB);
        edges.Edge(r.internalB, r.portBMinus);
    }
    int SetupPart(compiler::SetupContext& context, SchematicObject& part) const override {
        return SetupIdealLine(context, &part);
    }
    void VisitSaveFields(DeviceRecord& record, bool, DeviceFieldVisitor& fields) const override {
        auto& l = static_cast<IdealLineRecord&>(record);
        // The visitor receives the fields in this order, so a reader and a writer that both go
        // through here stay in step.
        for (double* v : {&l.waveIntoA, &l.waveIntoB, &l.pinCurrentA, &l.pinCurrentB}) fields.Field(*v);
    }
};

// Lists no component types, so no part type leads here. It serves records that SetupLossyLine has
// already placed in kListLossyLines.
class ln_LossyLineKind final : public DeviceKindOf<LossyLineRecord> {
public:
    ln_LossyLineKind()
        : DeviceKindOf({.name = "Lossy line",
                        .letter = 'T',
                        .list = kListLossyLines,
                        .loadRow = kRowLossyLines,
                        .acOrder = 19,
                        .saveSections = {21},
                        .saveAllOnly = true}) {}
    // Made by the ideal line's set-up (SetupLossyLine), never asked for a part.
    // Each port conducts through its branch.
    void VisitDcEdges(DeviceRecord& record, DcEdgeSink& edges) const override {
        auto& r = static_cast<LossyLineRecord&>(record);
        edges.Edge(r.pos1, r.neg1);
        edges.Edge(r.pos2, r.neg2);
    }
    int SetupPart(compiler::SetupContext& context, SchematicObject& part) const override {
        return SetupIdealLine(context, &part);
    }
    void VisitSaveFields(DeviceRecord& record, bool, DeviceFieldVisitor& fields) const override {
        auto& l = static_cast<LossyLineRecord&>(record);
        for (double* v : {&l.lineCurrent1, &l.lineCurrent2, &l.source1, &l.source2}) fields.Field(*v);
    }
};

}  // namespace

// The object is built at the first call and lives until the program ends, so the reference may be
// kept. Each call returns the same object.
const DeviceKindOf<IdealLineRecord>& IdealLineDeviceKind() {
    static const ln_IdealLineKind kind;
    return kind;
}

const DeviceKindOf<LossyLineRecord>& LossyLineDeviceKind() {
    static const ln_LossyLineKind kind;
    return kind;
}
