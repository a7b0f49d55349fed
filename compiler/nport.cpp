/*
 * Turns a Touchstone file attached to a part into frequency tables, one for each element of its Y
 * matrix. ReadNPortPart finds the file, checks its port count against the pins and converts the
 * data; BuildNPortTable then refines one element into rows of frequency, dB and degrees.
 * SetupNPortPart puts those tables into simulator source records, while WriteNPortElements prints
 * them as netlist lines. Both number elements row by row, with the driven port as the row and the
 * controlling port as the column, and both take port i from entries 2i and 2i + 1.
 */
#include "compiler/nport.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "compiler/setupcontext.h"
#include "compiler/setupservices.h"
#include "compiler/support.h"
#include "core/paths.h"
#include "core/result.h"
#include "core/textinput.h"
#include "document/attributes.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"

namespace {

constexpr int kNpTypeFrequencyTable = 43;  // LTIofV: current out, voltage in

// The reporter's result is handed back, so a caller can report and leave in one statement.
int np_Fail(SchematicObject* part, int id, const char* a1 = "", const char* a2 = "") {
    RecordPartLocation(part);
    return ReportCompilerMessage(part, PartScope(part), nullptr, id, a1, a2);
}

int np_FailWith(SchematicObject* part, const models::TouchstoneData& data) {
    return np_Fail(part, data.messageId, data.messageArg.c_str(), data.messageArg2.c_str());
}

// A bare file name is looked for beside the circuit first, then along the
// library path.
int np_LocateFile(CCTDoc* document, std::string* name) {
    // Only a name without a slash is tried beside the circuit: for /work/amp.ckt the name x.s2p
    // becomes /work/x.s2p. A name with a slash goes straight to the path search.
    if (name->find('/') == std::string::npos && document && document->PathName()[0]) {
        std::string beside = document->PathName();
        const size_t slash = beside.rfind('/');
        if (slash != std::string::npos) {
            beside = beside.substr(0, slash + 1) + *name;
            // Anything there is the file meant: one that is no file is
            // refused by the reader, naming it.
            const int code = CheckInputFile(beside.c_str());
            if (code == 0 || code == kResultIsFolder || code == kResultNotRegular || code == kResultTooLarge) {
                *name = beside;
                return 0;
            }
        }
    }
    // The search works in a fixed buffer, and a longer name would be cut to a different file name,
    // so it is refused first.
    if (name->size() >= kPathSize) return 1;
    char path[kPathSize];
    std::snprintf(path, sizeof path, "%s", name->c_str());
    // The buffer is copied back even when the search fails, so the caller's message prints what it
    // holds.
    const int rc = FindFileOnPaths(path, kPathLibrary);
    *name = path;
    return rc;
}

// Define substitution gives the text in upper case; file names on this
// system keep their case, so the attribute as written is taken whenever no
// define changed it.
std::string np_KeepCase(const char* written, const std::string& substituted) {
    if (!written) return substituted;
    std::string raw = written;
    // Quotes and outer blanks go first, because the substituted text is compared with this one
    // character by character.
    raw.erase(std::remove(raw.begin(), raw.end(), '"'), raw.end());
    while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t')) raw.pop_back();
    while (!raw.empty() && (raw.front() == ' ' || raw.front() == '\t')) raw.erase(0, 1);
    // Written "Amp.s2p" and substituted "AMP.S2P" differ only in case, so the written form wins. A
    // different length or letter means that a define changed the text, and the substituted form is
    // kept.
    if (raw.size() != substituted.size()) return substituted;
    // The casts matter: toupper is undefined for negative char values, which bytes above 127 can
    // be.
    for (size_t i = 0; i < raw.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(raw[i])) !=
            std::toupper(static_cast<unsigned char>(substituted[i])))
            return substituted;
    return raw;
}

// A part without the attribute gives an empty string, never null.
const char* np_Name(const SchematicObject* part) {
    const char* name = GetAttributeText(part, kAttrPart);
    return name ? name : "";
}

}  // namespace

// The checks run from cheap to costly: name, location, port count, pin count, and only then the
// contents. A failure at any step returns at once, and *y is to be used only after a 0.
int ReadNPortPart(CCTDoc* document, SchematicObject* part, models::TouchstoneData& data,
                  std::vector<expr::NPortPoint>* y) {
    data.context = np_Name(part);
    int error = 0;
    std::string name = SubstitutedAttribute(document, part, kAttrFile, false, &error);
    if (error) return error;
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.erase(0, 1);
    name = np_KeepCase(GetAttributeText(part, kAttrFile), name);
    if (name.empty()) return np_Fail(part, models::kTsMsgNoFile);
    if (np_LocateFile(document, &name)) return np_Fail(part, models::kTsMsgReadError, name.c_str());
    // The table reader is given nothing but data, so the file name and port count have to be
    // stored there before it is called.
    data.fileName = name;
    data.portCount = models::TouchstonePortCount(name);
    if (data.portCount < 1) return np_Fail(part, models::kTsMsgNoPortCount, name.c_str());
    // Each port needs two pins of its own, so a two-port file fits only a part with four.
    if (2 * data.portCount != part->pinCount) return np_Fail(part, models::kTsMsgWrongPortCount);
    // Reading and converting both leave their message id and arguments in data, which np_FailWith
    // turns into the report.
    if (models::ReadTouchstoneTable(data)) return np_FailWith(part, data);
    if (data.ConvertToY(*y)) return np_FailWith(part, data);
    return 0;
}

std::vector<double> BuildNPortTable(const std::vector<expr::NPortPoint>& y, size_t element) {
    std::vector<double> rows;
    if (y.empty()) return rows;
    // P points give 10 rows for each of P - 1 intervals, one for the last point and two repeats,
    // three numbers to a row. Three points make 20 + 1 + 2 = 23 rows, or 69 numbers.
    rows.reserve(3 * (10 * y.size() - 7));
    // The conversion delivers the angle before the dB value, but a row stores dB before degrees;
    // keep the two apart when changing this.
    auto add = [&rows](double frequency, const ComplexNumber& value) {
        double degrees = 0.0, db = 0.0;
        models::ComplexToDbAngle(value, &degrees, &db);
        rows.insert(rows.end(), {frequency, db, degrees});
    };
    // Holding the place now avoids shifting the whole table later to make room at the front.
    rows.insert(rows.end(), {0.0, 0.0, 0.0});  // the copy of the first row, below
    for (size_t p = 0; p < y.size(); ++p) {
        const ComplexNumber& a = y[p].matrix[element];
        // The last point starts no interval, so it is added once and the loop ends before p + 1 is
        // read.
        if (p + 1 == y.size()) {
            add(y[p].frequency, a);
            break;
        }
        const ComplexNumber& b = y[p + 1].matrix[element];
        // Between 1 GHz and 2 GHz the step is 100 MHz, so m = 3 gives 1.3 GHz and a real part
        // going from 0.02 to 0.04 reads 0.026. The count stops at 9 because the next point writes
        // its own row. Neighbouring points must differ in frequency, since d is a divisor.
        const double d = y[p + 1].frequency - y[p].frequency, step = d * 0.1;
        for (int m = 0; m < 10; ++m) {
            const double t = m * step;
            add(y[p].frequency + t, ComplexNumber{a.re + t * (b.re - a.re) / d, a.im + t * (b.im - a.im) / d});
        }
    }
    std::copy(rows.begin() + 3, rows.begin() + 6, rows.begin());
    rows.insert(rows.end(), rows.end() - 3, rows.end());
    return rows;
}

namespace {

std::string np_ElementName(int i, int j, int portCount) {
    char name[40];
    // Without the separator, elements (1, 11) and (11, 1) of a twelve-port would both be called
    // Y111.
    std::snprintf(name, sizeof name, portCount > 10 ? "Y%d_%d" : "Y%d%d", i, j);
    return name;
}

}  // namespace

void WriteNPortElements(const std::vector<expr::NPortPoint>& y, int portCount,
                        const std::vector<std::string>& nodeNames, const std::string& partName, std::string* lines,
                        std::string* resistors) {
    // Each number takes at most 24 characters in this format, so a row stays well inside the
    // buffer.
    char row[160];
    for (int i = 0; i < portCount; ++i)
        for (int j = 0; j < portCount; ++j) {
            const std::string name = np_ElementName(i, j, portCount);
            const std::vector<double> table =
                BuildNPortTable(y, static_cast<size_t>(i) * static_cast<size_t>(portCount) + static_cast<size_t>(j));
            std::string text;
            // The repeated first and last rows are left out of the text. With 69 numbers r runs
            // from 3 to 63, which prints 21 rows.
            for (size_t r = 3; r + 3 < table.size(); r += 3) {
                std::snprintf(row, sizeof row, "\n+(%3.16e,%3.16e,%3.16e)", table[r], table[r + 1], table[r + 2]);
                text += row;
            }
            // Row i is the port the current flows in, column j the port whose voltage controls it.
            // The resistor goes across port j and is named after the element, which keeps its name
            // unique within the part.
            const size_t a = 2 * static_cast<size_t>(i), b = 2 * static_cast<size_t>(j);
            // The frequency-table form: "FREQ {V(a,b)} =DB DEG" and the rows.
            *lines += "G_" + name + "_" + partName + " " + nodeNames[a] + " " + nodeNames[a + 1] + " FREQ {V(" +
                      nodeNames[b] + "," + nodeNames[b + 1] + ")} =DB DEG " + text + " ; Expanded from " + partName +
                      "\n";
            *resistors += "R_" + name + "_" + partName + " " + nodeNames[b] + " " + nodeNames[b + 1] +
                          " 1G ; Expanded from " + partName + "\n";
        }
}

int SetupNPortPart(compiler::SetupContext& context, SchematicObject* part) {
    models::TouchstoneData data;
    std::vector<expr::NPortPoint> y;
    // The file is read and converted before a record is made, so a bad file adds nothing to the
    // device lists.
    if (int rc = ReadNPortPart(&context.document, part, data, &y)) return rc;
    const int list = NPortDeviceKind().Facts().list;
    auto* record = context.devices[list].pool.AddNewConstructed<NPortRecord>(
        DeviceListCreationKind[list] < 0 ? 0 : DeviceListCreationKind[list]);
    if (!record) {
        ReportCompileOutOfMemory(&context.document);
        return kResultShown;
    }
    const int n = data.portCount;
    record->portCount = n;
    for (int i = 0; i < n; ++i) {
        // For a two-port, port 0 takes pins 0 and 1, and port 1 takes pins 2 and 3.
        record->firstNodes.push_back(PartPin(part, 2 * i));
        record->secondNodes.push_back(PartPin(part, 2 * i + 1));
    }
    for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k) {
            auto* source = context.devices[kListLaplaceTableSources].pool.AddNewConstructed<LaplaceSourceRecord>(
                DeviceListCreationKind[kListLaplaceTableSources] < 0
                    ? 0
                    : DeviceListCreationKind[kListLaplaceTableSources]);
            if (!source) {
                ReportCompileOutOfMemory(&context.document);
                return kResultShown;
            }
            // The current leaves through port j and the voltage is sensed across port k, matching
            // element (j, k) of the table below.
            source->outPlus = record->firstNodes[static_cast<size_t>(j)];
            source->outMinus = record->secondNodes[static_cast<size_t>(j)];
            source->inPlus = record->firstNodes[static_cast<size_t>(k)];
            source->inMinus = record->secondNodes[static_cast<size_t>(k)];
            source->part = part;  // run messages of a source name the N-port
            // For branch numbering this type gives (43 - 31) % 4 = 0, so the source takes no
            // branch unknown.
            source->componentType = kNpTypeFrequencyTable;
            source->magnitudeFormat = kLaplaceDb;
            source->phaseFormat = kLaplaceDeg;
            // The same j * n + k order holds in elementSources, as the sources are appended in
            // loop order: with two ports, (1, 0) is entry 2.
            source->table = BuildNPortTable(y, static_cast<size_t>(j * n + k));
            // Three numbers make a row, and the repeated end rows are counted too.
            source->rowCount = static_cast<int32_t>(source->table.size() / 3);
            record->elementSources.push_back(source);
        }
    return RegisterPartName(context, record, kTypeNPort, nullptr, part);
}

namespace {

// Connects component type and list to the set-up above; the N-port record itself carries only
// nodes and links, while its sources do the simulating.
class np_NPortKind final : public DeviceKindOf<NPortRecord> {
public:
    np_NPortKind() : DeviceKindOf({.name = "N-port", .componentTypes = {kTypeNPort}, .list = kListNPorts}) {}
    int SetupPart(compiler::SetupContext& context, SchematicObject& part) const override {
        return SetupNPortPart(context, &part);
    }
    // Its sources keep what a save file would.
    void VisitSaveFields(DeviceRecord&, bool, DeviceFieldVisitor&) const override {}
    // Each port conducts between its pins, as the 1 GOhm resistor across
    // every port of its netlist text does: its current sources alone would
    // leave a port's open side without a path to ground.
    void VisitDcEdges(DeviceRecord& record, DcEdgeSink& edges) const override {
        auto& n = static_cast<NPortRecord&>(record);
        for (size_t i = 0; i < n.firstNodes.size() && i < n.secondNodes.size(); ++i)
            edges.Joined(n.firstNodes[i], n.secondNodes[i]);
    }
};

}  // namespace

const DeviceKindOf<NPortRecord>& NPortDeviceKind() {
    // Built on the first call and shared from then on, so the returned reference stays valid for
    // callers that keep it.
    static const np_NPortKind kind;
    return kind;
}
