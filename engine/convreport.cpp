/*
 * Turns the failure records a run leaves in its state into printable lines and writes them to one
 * open output. ReportConvergenceFailures picks the output and loops over the records;
 * FormatConvergenceFailure builds each line. The record's kind selects both the format text and
 * the place its numbers come from: the record, the device's own record or a solution vector. An
 * empty string means there is nothing to print for a record, and the loop passes over it.
 */
#include "engine/convreport.h"

#include <cstdio>

#include "compiler/compiled.h"
#include "compiler/mosfet_record.h"
#include "core/textfile.h"
#include "document/nodelabels.h"
#include "engine/stamps.h"

namespace {

// Formats in two passes: the first call only measures, the second writes into a buffer of that
// length plus one for the terminating zero, which resize then drops. The format must take a string
// first and at most one double after it; a format with only the string leaves the value unused,
// which printf permits.
std::string cr_Format(const char* format, const char* name, double value) {
    int length = std::snprintf(nullptr, 0, format, name, value);
    if (length <= 0) return std::string();
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, name, value);
    text.resize(static_cast<size_t>(length));
    return text;
}

// Looks up the name through the part the record's device came from. Without a circuit, device,
// part or link the name is empty, and the caller still prints its line, just with a blank name.
std::string cr_DeviceName(const SimulatorState& state, const FailureRecord& record) {
    if (!state.Circuit || !record.device || !record.device->part) return std::string();
    auto it = state.Circuit->partLinks.find(record.device->part);
    return it == state.Circuit->partLinks.end() ? std::string() : std::string(it->second.qualifiedName);
}

// Tries the document's name first, then the circuit's name for an internal node, then the bare
// number, so a node line always has something to identify it. An empty document name counts as
// none.
std::string cr_NodeName(const SimulatorState& state, const CCTDoc* document, int32_t node) {
    const char* name = document ? GetNodeName(document, node, 0, 0, 0) : nullptr;
    if (name && *name) return name;
    if (state.Circuit) {
        auto it = state.Circuit->internalNodeNames.find(node);
        if (it != state.Circuit->internalNodeNames.end()) return it->second;
    }
    return std::to_string(node);
}

// The texts of the kinds whose line needs only the name and the recorded
// value. The kinds that also print a device's present voltages or currents
// belong to the semiconductor and table loads, which keep those values in
// their own records.
const char* cr_Text(int32_t kind) {
    // Each format here takes the name and at most the recorded value, as cr_Format requires. A
    // null return makes the whole line empty.
    switch (kind) {
    case 6: return "Diode %s failed pn junction test.\n";
    case 8: return "JFET %s failed pn junction test.\n";
    case 11: return "GaAsFET %s failed pn junction test.\n";
    case 14: return "BJT %s failed pn junction test.\n";
    case 18: return "SWITCH %s\n";
    case 19: return "Inductor %s\n";
    case 20: return "Inductor %s M=%3.6e\n";
    case 21: return "Inductor %s V=%3.6e\n";
    case 22: return "Inductor %s Value=%3.6e\n";
    case 23: return "Poly source %s failed iterative check, value=%3.6e\n";
    case 24: return "Poly source %s failed input check.\n";
    case 25: return "Failed On node %s %3.6e\n";
    case 26: return "Resistor %s Value=%3.6e\n";
    case 27: return "Capacitor %s Value=%3.6e\n";
    case 28: return "Laplace Source %s\n";
    case 29: return "Table %s\n";
    case 30: return "Table3 %s\n";
    case 31: return "Function Source %s\n";
    case 32: return "Sample And Hold %s\n";
    default: return nullptr;
    }
}

// The semiconductor current tests print the predicted value recorded with
// the failure and the device's present value, which its record keeps.
const char* cr_CurrentTestText(int32_t kind) {
    // Each format takes the name and then two doubles, recorded value first. A kind added here
    // needs its own case in cr_PresentCurrent too, since the default there reads a BipolarRecord.
    switch (kind) {
    case 7: return "Diode %s failed cdhat=%3.6e id=%3.6e\n";
    case 9: return "JFET %s failed gate current test ighat=%3.6e ig=%3.6e\n";
    case 10: return "JFET %s failed drain current test idhat=%3.6e id=%3.6e\n";
    case 12: return "GaAsFET %s failed gate current test ighat=%3.6e ig=%3.6e\n";
    case 13: return "GaAsFET %s failed drain current test idhat=%3.6e id=%3.6e\n";
    case 15: return "BJT %s failed collector current test cchat=%3.6e ic=%3.6e\n";
    case 16: return "BJT %s failed base current test ibhat=%3.6e ib=%3.6e\n";
    case 17: return "BJT %s failed CS junction current test cshat=%3.6e ibs=%3.6e\n";
    default: return nullptr;
    }
}

// The kind alone decides which record type the device is cast to, so it must match the device that
// failed. Called only for kinds cr_CurrentTestText knows, which leaves kind 17 for the default.
double cr_PresentCurrent(const DeviceRecord* device, int32_t kind) {
    switch (kind) {
    case 7: return static_cast<const DiodeRecord*>(device)->idOut;
    case 9: return static_cast<const JfetRecord*>(device)->cg;
    case 10: return static_cast<const JfetRecord*>(device)->cd;
    case 12: return static_cast<const GaasfetRecord*>(device)->cg;
    case 13: return static_cast<const GaasfetRecord*>(device)->cd;
    case 15: return static_cast<const BipolarRecord*>(device)->ic;
    case 16: return static_cast<const BipolarRecord*>(device)->ib;
    default: return static_cast<const BipolarRecord*>(device)->isub;
    }
}

}  // namespace

// Tries the current tests first, then the EKV junction test, then the plain texts. The first two
// read the device's record and so give an empty line without a device; the plain texts do not need
// one.
std::string FormatConvergenceFailure(const SimulatorState& state, const CCTDoc* document, const FailureRecord& record) {
    if (const char* format = cr_CurrentTestText(record.kind)) {
        if (!record.device) return std::string();
        const std::string name = cr_DeviceName(state, record);
        const double present = cr_PresentCurrent(record.device, record.kind);
        const int length = std::snprintf(nullptr, 0, format, name.c_str(), record.value, present);
        if (length <= 0) return std::string();
        std::string text(static_cast<size_t>(length) + 1, '\0');
        std::snprintf(text.data(), text.size(), format, name.c_str(), record.value, present);
        text.resize(static_cast<size_t>(length));
        return text;
    }
    if (record.kind == kFailureEkvJunction) {
        // The junction voltages the device holds now, against its limits.
        if (!record.device) return std::string();
        const auto& m = *static_cast<const MosfetRecord*>(record.device);
        const std::string name = cr_DeviceName(state, record);
        const char* format = "EKV Mosfet %s failed pn check...vbs=%g vbd=%g vcrit_s=%g vcrit_d=%g \n";
        const int length = std::snprintf(nullptr, 0, format, name.c_str(), m.vbs, m.vbd, m.sourceVcrit, m.drainVcrit);
        if (length <= 0) return std::string();
        std::string text(static_cast<size_t>(length) + 1, '\0');
        std::snprintf(text.data(), text.size(), format, name.c_str(), m.vbs, m.vbd, m.sourceVcrit, m.drainVcrit);
        text.resize(static_cast<size_t>(length));
        return text;
    }
    const char* format = cr_Text(record.kind);
    if (!format) return std::string();
    if (record.kind == kFailureNode) {
        const std::string name = cr_NodeName(state, document, record.node);
        const size_t node = static_cast<size_t>(record.node);
        // Prefers the node's entry in PreviousSolution to the recorded value. A negative node
        // number turns into a huge index in the unsigned cast, fails the size test and falls back
        // to the recorded value as well.
        const double value = node < state.PreviousSolution.size() ? state.PreviousSolution[node] : record.value;
        return cr_Format(format, name.c_str(), value);
    }
    return cr_Format(format, cr_DeviceName(state, record).c_str(), record.value);
}

// The batch log wins when both outputs are open, and gets no header line.
void ReportConvergenceFailures(const SimulatorState& state, const CCTDoc* document, TextFile* batchLog,
                               TextFile* numericOutput) {
    const int count = state.Failures.count;
    if (count == 0) return;
    TextFile* out = nullptr;
    if (batchLog && batchLog->IsOpen())
        out = batchLog;
    else if (numericOutput && numericOutput->IsOpen()) {
        out = numericOutput;
        out->Printf("At Time= %g the following devices failed to converge.\n", state.Failures.time);
    }
    if (!out) return;
    // The second bound keeps the index below kMaxFailureRecords even when count has run past it.
    for (int i = 0; i < count && i < kMaxFailureRecords; ++i) {
        const std::string line = FormatConvergenceFailure(state, document, state.Failures.records[i]);
        // The line goes through "%s" because it holds part and node names, in which a percent sign
        // would otherwise be read as a format.
        if (!line.empty()) out->Printf("%s", line.c_str());
    }
}
