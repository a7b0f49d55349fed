#include "analysis/start.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/globalsettings.h"
#include "analysis/limits.h"
#include "analysis/rundriver.h"
#include "compiler/compiled.h"
#include "compiler/devicekind.h"
#include "compiler/driver.h"
#include "compiler/limitwriter.h"
#include "compiler/scanner.h"
#include "compiler/session.h"
#include "compiler/support.h"
#include "core/analysiskind.h"
#include "core/cmdline.h"
#include "core/memory.h"
#include "core/paths.h"
#include "core/port.h"
#include "core/preferences.h"
#include "core/report_port.h"
#include "core/result.h"
#include "core/services.h"
#include "core/textinput.h"
#include "devices/temperature.h"
#include "digital/levels.h"
#include "document/cfanalysis.h"
#include "document/cirdoc.h"
#include "document/ctdoc.h"
#include "document/nodelabels.h"
#include "document/parts.h"
#include "engine/distortion.h"
#include "engine/setup.h"
#include "expr/runstate.h"
#include "models/modelstmt.h"
#include "models/paramlimits.h"
#include "shell/document.h"
#include "shell/runstate.h"

namespace {

class NullAnalysisWindows final : public AnalysisWindowPort {
public:
    int OpenAnalysisWindow(CCTDoc*, int) override { return kResultNotBuilt; }
    void CloseAnalysisWindow(CCTDoc*) override {}
};

PortSlot<AnalysisWindowPort, NullAnalysisWindows> as_windows{"AnalysisWindowPort", PortFill::kAtStartup};

class NullAnalysisDialogs final : public AnalysisDialogPort {
public:
    int OpenLimits(CCTDoc*, int, bool) override { return 0; }
    void CloseLimits() override {}
    void RefreshLimits(CCTDoc*) override {}
    CCTDoc* LimitsDocument() override { return nullptr; }
    void FocusLimitField(int, int) override {}
    void FocusCurveCell(int, int) override {}
    void CloseStateVariables() override {}
    void ShowCompileError(SourceLocation&) override {}
};

PortSlot<AnalysisDialogPort, NullAnalysisDialogs> as_dialogs{"AnalysisDialogPort", PortFill::kAtStartup};

// The session the analysis window shows.
std::unique_ptr<analysis::AnalysisSession> as_open;
bool as_exiting = false;

// The user's analysis that a hidden one (a characteristic-curve run) put
// aside, with what the program's run showed of it then; it comes back, window
// and all, when the hidden analysis ends.
struct as_Suspended {
    std::unique_ptr<analysis::AnalysisSession> open;
    RunReadState run;
    RunContext context;
    NumericOutput* routed = nullptr;
    int activeAnalysis = -1;
};
std::unique_ptr<as_Suspended> as_suspended;

void as_Suspend() {
    auto suspended = std::make_unique<as_Suspended>();
    suspended->run = CurrentRunState();
    suspended->context = CurrentRunContext();
    // RunAnalysis has already named the hidden run's circuit.
    suspended->context.circuitDocument = as_open->document;
    suspended->routed = RoutedNumericOutput();
    suspended->activeAnalysis = RunState().activeAnalysis;
    suspended->open = std::move(as_open);
    as_suspended = std::move(suspended);
}

void as_Resume() {
    std::unique_ptr<as_Suspended> suspended = std::move(as_suspended);
    as_open = std::move(suspended->open);
    CurrentRunState() = suspended->run;
    CurrentRunContext() = suspended->context;
    SetRoutedNumericOutput(suspended->routed);
    RunState().activeAnalysis = suspended->activeAnalysis;
}

// The circuit of a suspended analysis closes while the hidden one runs: the
// suspended one ends without coming back.
void as_DropSuspended() {
    std::unique_ptr<as_Suspended> suspended = std::move(as_suspended);
    analysis::AnalysisSession& open = *suspended->open;
    if (AnalysisDialogs().LimitsDocument() == open.document) AnalysisDialogs().CloseLimits();
    if (open.lastBuildResult == 0 && !open.mode.inPlace) AnalysisWindows().CloseAnalysisWindow(open.document);
    open.numericOutput.Discard();
    open.series.reset();
    ReleaseCompiledCircuit(open.engine, open.document);
}

}  // namespace

std::string CompileNoteLine(const CircuitModels* models, const CompileNote& note) {
    if (!models) return {};
    const char* name = note.Text ? note.Text : "";
    const ModelStatement* statement = models->ModelStatements.At(note.Row);
    const char* model = statement && statement->Name ? statement->Name : "";
    char line[512];
    switch (note.Kind) {
    case kNoteUnknownParam:
        std::snprintf(line, sizeof line, "Warning unknown parameter %s in model %s.", name, model);
        return line;
    case kNoteDuplicateParam:
        std::snprintf(line, sizeof line, "Warning duplicated parameter %s in model %s.", name, model);
        return line;
    case kNoteUnknownOption:
        std::snprintf(line, sizeof line, "Warning unknown .options parameter %s.", name);
        return line;
    case kNoteBelowLimit:
    case kNoteAboveLimit: {
        const bool small = note.Kind == kNoteBelowLimit;
        char value[50];
        std::snprintf(value, sizeof value, "%g", note.Value);
        char limit[50];
        const int type = statement ? models::LimitTypeOfStatement(*statement) : -1;
        models::FormatLimitValue(limit, sizeof limit, type, note.ParamIndex, !small);
        std::snprintf(line, sizeof line, "Warning parameter %s=%s is too %s(%s=%s) in model %s.", name, value,
                      small ? "small" : "big", small ? "min" : "max", limit, model);
        std::string text = line;
        if (statement && statement->SourceFile && statement->SourceFile[0])
            text += std::string(" From File ") + statement->SourceFile;
        return text;
    }
    default: return {};  // temperature notes go out at the end of a run
    }
}

bool WriteCompileWarnings(NumericOutput& out, CCTDoc* document) {
    CircuitModels* models = GetCircuitModels(document);
    if (!models || models->Notes.Count == 0 || !out.IsOpen()) return false;
    out.WriteSectionTitle("Warnings");
    for (int i = 0; i < models->Notes.Count; ++i) {
        const std::string line = CompileNoteLine(models, models->Notes.Entries[i]);
        if (!line.empty()) out.Printf("%s\n", line.c_str());
    }
    return true;
}

AnalysisWindowPort& AnalysisWindows() { return as_windows.Get(); }
AnalysisWindowPort* InstallAnalysisWindows(AnalysisWindowPort* port) { return as_windows.Install(port); }
AnalysisDialogPort& AnalysisDialogs() { return as_dialogs.Get(); }
AnalysisDialogPort* InstallAnalysisDialogs(AnalysisDialogPort* port) { return as_dialogs.Install(port); }

analysis::AnalysisSession* analysis::ShownSession() { return as_open.get(); }
int RunningAnalysisKind() { return CurrentRunState().solver.AnalysisKind; }

std::string NumericOutputPath(CCTDoc* document, int kind) {
    std::string path = MakeAnalysisFileName(document ? document->PathName() : "", kind, "NO", false);
    const std::string search = GetSearchPath(kPathData);
    const std::string folder = search.substr(0, search.find(';'));
    if (!folder.empty()) {
        const size_t slash = path.rfind('/');
        path =
            folder + (folder.back() == '/' ? "" : "/") + (slash == std::string::npos ? path : path.substr(slash + 1));
    }
    return path;
}

namespace {

// The parts that made the nodes without a name (a device's node behind its
// series resistance, a MOSFET's charge node): the first device record that
// joins such a node at DC names it by its part and the node's number. "#" is
// no character of a node name, so the name is no circuit node's. A node no
// device joins at DC keeps "#" and its number.
class as_InternalNodeNames {
public:
    // The walk over the devices is made only when a node has no name.
    as_InternalNodeNames(CCTDoc* document, CompiledCircuit* compiled) : document_(document), compiled_(compiled) {
        const int count = compiled_->analogNodeCount;
        std::vector<bool> named(static_cast<size_t>(std::max(count, 0)) + 1, false);
        const NodeNameLookup lookup(document_, count, 1, 0, kWholeNodeName);
        bool all = true;
        for (int node = 1; node <= count; ++node) {
            named[static_cast<size_t>(node)] = *lookup.Name(node) != 0;
            all = all && named[static_cast<size_t>(node)];
        }
        if (all) return;
        owners_.assign(named.size(), nullptr);
        Owners owners(owners_, named);
        for (const DeviceKind* kind : RegisteredDeviceKinds())
            ForEachRecord<DeviceRecord>(compiled_->devices[kind->Facts().list], [&](DeviceRecord& record) {
                owners.part = record.part;
                kind->VisitDcEdges(record, owners);
            });
    }
    std::string Name(int node) const {
        const SchematicObject* part =
            node >= 1 && static_cast<size_t>(node) < owners_.size() ? owners_[static_cast<size_t>(node)] : nullptr;
        return PartName(part) + "#" + std::to_string(node);
    }

private:
    class Owners final : public DcEdgeSink {
    public:
        Owners(std::vector<const SchematicObject*>& owners, const std::vector<bool>& named)
            : owners_(owners), named_(named) {}
        void Edge(int32_t a, int32_t b) override {
            Take(a);
            Take(b);
        }
        const SchematicObject* part = nullptr;

    private:
        void Take(int32_t node) {
            if (node < 1 || static_cast<size_t>(node) >= owners_.size() || named_[static_cast<size_t>(node)]) return;
            if (!owners_[static_cast<size_t>(node)]) owners_[static_cast<size_t>(node)] = part;
        }
        std::vector<const SchematicObject*>& owners_;
        const std::vector<bool>& named_;
    };
    std::string PartName(const SchematicObject* part) const {
        if (!part) return {};
        if (const PartLink* link = compiled_->FindLink(part)) {
            if (!link->qualifiedName.empty()) return link->qualifiedName;
        }
        char* qualified = GetQualifiedPartName(document_, part);
        std::string name = qualified ? qualified : "";
        FreeString(&qualified);
        return name;
    }
    CCTDoc* document_;
    CompiledCircuit* compiled_;
    std::vector<const SchematicObject*> owners_;  // by node; empty when every node has a name
};

}  // namespace

OperatingPointData CollectOperatingPoint(CCTDoc* document, const std::vector<double>& solution, bool namesAsWritten) {
    OperatingPointData data;
    CompiledCircuit* compiled = FindCompiledCircuit(document);
    if (!compiled) return data;
    auto value = [&](int index) {
        return index > 0 && static_cast<size_t>(index) < solution.size() ? solution[static_cast<size_t>(index)] : 0.0;
    };
    const int count = compiled->analogNodeCount;
    // Each row names one node: a subcircuit's node by its whole name (X1.IN,
    // never IN beside the top level's), a node a device made for itself by
    // the device and its number (J1#7, never 7, a circuit node's name).
    auto unnamed = std::make_shared<const as_InternalNodeNames>(document, compiled);
    if (namesAsWritten) {
        auto lookup = std::make_shared<const NodeNameLookup>(document, count, 1, 0, kWholeNodeName);
        data.nodeNameOf = [lookup, unnamed](size_t i) {
            const char* name = lookup->Name(static_cast<int>(i) + 1);
            return *name ? std::string(name) : unnamed->Name(static_cast<int>(i) + 1);
        };
    } else {
        data.nodeNames = GetNodeNames(document, count, 1, 0, kWholeNodeName);
        for (int node = 1; node <= count; ++node) {
            std::string& name = data.nodeNames[static_cast<size_t>(node - 1)];
            if (name.empty()) name = unnamed->Name(node);
        }
    }
    data.nodeVoltages.reserve(static_cast<size_t>(std::max(count, 0)));
    for (int node = 1; node <= count; ++node) data.nodeVoltages.push_back(value(node));
    for (PoolItem* item = compiled->devices[kListInductors].pool.first; item; item = item->next) {
        auto* inductor = static_cast<InductorRecord*>(item);
        std::string name;
        if (const PartLink* link = compiled->FindLink(inductor->part)) name = link->qualifiedName;
        if (name.empty() && inductor->part) {
            char* qualified = GetQualifiedPartName(document, inductor->part);
            name = qualified ? qualified : "";
            FreeString(&qualified);
        }
        data.inductorNames.push_back(name);
        data.inductorCurrents.push_back(value(inductor->branch));
    }
    // The digital nodes with the states the operating point settled them in.
    const int digitalCount = compiled->digitalNodeCount;
    if (digitalCount > 0) {
        data.digitalNames = GetNodeNames(document, digitalCount, 1, 1, 0);
        data.digitalStates.reserve(data.digitalNames.size());
        for (size_t i = 0; i < data.digitalNames.size(); ++i) {
            if (data.digitalNames[i].empty()) data.digitalNames[i] = std::to_string(i + 1);
            const size_t node = i + 1;
            data.digitalStates.push_back(
                node < compiled->digitalStates.size()
                    ? digital::GetDigitalStateChar(static_cast<digital::State>(compiled->digitalStates[node]))
                    : '?');
        }
    }
    return data;
}

bool HasSineSource(CCTDoc* document) {
    // The same test the distortion run puts its input source to: a part
    // that the compile left out does not count.
    const CompiledCircuit* compiled = FindCompiledCircuit(document);
    return compiled && CircuitHasDistortionInputSource(*compiled);
}

SolverPolicy PreferredSolverPolicy() {
    const Preferences& p = Prefs();
    SolverPolicy policy;
    policy.gminStepping = p.gminStepping != 0;
    policy.convergenceAssist = p.convergenceAssist != 0;
    policy.timeRangeWarning = p.timeRangeWarning != 0;
    return policy;
}

// The set-up the user now sees in the limits dialog is the circuit's own: Save
// writes its sections from here on, whatever route started the analysis. A kind
// the circuit kept nothing of takes the program's numeric output switches with
// it, as its first run would have.
static void as_AdoptKindSettings(CCTDoc* document, int kind) {
    AnalysisSettings* settings = EnsureAnalysisSettings(document);
    if (!settings || kind < 0 || kind >= kAnalysisKindCount) return;
    AnalysisKindSettings& k = settings->kinds[kind];
    if (KindWritten(k)) return;
    if (std::none_of(std::begin(k.numOutWrite), std::end(k.numOutWrite), [](int32_t flag) { return flag != 0; }))
        std::copy(std::begin(Prefs().numericOutput), std::end(Prefs().numericOutput), k.numOutWrite);
    k.opened = 1;
}

int StartAnalysis(CCTDoc* document, int kind, const AnalysisStartMode& mode) {
    if (!document || !HasPlotWindow(kind)) return kResultNotBuilt;
    // A hidden run leaves the user's analysis open; any other start ends it
    // (and the analysis a hidden one had put aside).
    while (as_open) {
        if (mode.hidden && !as_open->mode.hidden && !as_suspended) {
            as_Suspend();
            break;
        }
        ExitAnalysis(as_open->document, true);
    }
    as_open = analysis::MakeSession(document, kind, mode);
    analysis::AnalysisSession& open = *as_open;
    bool defaultsChanged = false;
    int err = analysis::StartSession(open, defaultsChanged);
    if (!err && !mode.inPlace && !mode.hidden) {
        err = AnalysisWindows().OpenAnalysisWindow(document, kind);
        if (!err) err = AnalysisDialogs().OpenLimits(document, kind, defaultsChanged);
        if (!err) as_AdoptKindSettings(document, kind);
    }
    bool warningsShown = false;
    if (err) {
        ExitAnalysis(document, true);
        ClearRunContext();
        if (err != kResultShown) Reporter().Report(Message(err));
    } else if (!mode.inPlace && !mode.hidden && open.numericOutput.IsOpen()) {
        // What the compile warned of goes into the numeric output at once, and
        // the user is told where to look.
        const CircuitModels* models = GetCircuitModels(document);
        if (models && models->Notes.Count > 0) {
            open.numericOutput.WriteHeaderOnce();
            WriteCompileWarnings(open.numericOutput, document);
            warningsShown = true;
            if (!BatchMode()) {
                if (Prefs().warningTime != 0) Reporter().Report(Message(kMsgCheckNumericOutput));
                AnalysisDialogs().OpenLimits(document, kind, true);
            }
        }
    }
    if (as_open) {
        // The run appends to the text begun here and the previous output stays
        // until the run ends, unless there is none to keep or the user was just
        // sent to read the new one.
        NumericOutput& output = as_open->numericOutput;
        if (warningsShown || !output.PreviousExists())
            output.Close();
        else
            output.Pause();
    }
    return err;
}

int RunAnalysis(CCTDoc* document, int kind, const AnalysisStartMode& mode) {
    // A deck with nothing in it would otherwise compile to no circuit and end
    // asking for an expression to plot, which is not what is wrong.
    if (document && document->Kind() == kDocText && !dynamic_cast<CCirDoc*>(document)) {
        char* text = CopyTextPageText(document, 0);
        const bool empty = IsEmptySpiceText(text);
        FreeString(&text);
        if (empty) {
            Reporter().Report(Message(kResultEmptyText).Args(document->PathName()));
            return kResultShown;
        }
    }
    const double t0 = GetSeconds();
    CurrentRunContext().circuitDocument = document;
    const int err = StartAnalysis(document, kind, mode);
    // A failed compile shows where it failed.
    if (err && document && document->MainView()) {
        SourceLocation* where = CompileErrorLocation(document);
        if (where && (where->kind != kLocationNone || where->object || where->document))
            AnalysisDialogs().ShowCompileError(*where);
    }
    if (as_open) {
        as_open->setupTime = GetSeconds() - t0;
        as_open->runTime = 0;
    }
    return err;
}

void ExitAnalysis(CCTDoc* document, bool abandon) {
    if (as_suspended && as_suspended->open->document == document && (!as_open || as_open->document != document)) {
        as_DropSuspended();
        return;
    }
    if (!as_open || as_open->document != document) return;
    as_exiting = true;
    // A hidden analysis closes only its own limits dialog, not the one of
    // the analysis it put aside.
    AnalysisDialogPort& dialogs = AnalysisDialogs();
    if (as_open->lastBuildResult == 0 && (!as_open->mode.hidden || dialogs.LimitsDocument() == document))
        dialogs.CloseLimits();
    dialogs.CloseStateVariables();
    std::unique_ptr<analysis::AnalysisSession> open = std::move(as_open);
    if (open->lastBuildResult == 0 && !open->mode.inPlace && !open->mode.hidden)
        AnalysisWindows().CloseAnalysisWindow(document);
    analysis::EndSession(*open, abandon);
    as_exiting = false;
    if (open->mode.hidden && as_suspended) as_Resume();
}

bool AnalysisExitInProgress() { return as_exiting || analysis::SessionEnding(); }

void CloseAnalysis(CCTDoc* document) {
    ExitAnalysis(document, false);
    ClearRunContext();
    ApplyGlobalSettings(true);
}
