/*
 * Keeps the operating point of the open circuits solved and shown on their schematics while a
 * dynamic mode is on. Switch turns a mode on and solves every circuit; later edits are collected
 * by CircuitEdited and solved when the posted command reaches OnCommand. Both ways lead through
 * Rerun to SolveDc. mode_ is -1 when off and is mirrored in RunState, so the two must change
 * together.
 */
#include "multirun/dynamic.h"

#include <cstdio>

#include "analysis/singlerun.h"
#include "analysis/start.h"
#include "core/numbers.h"
#include "core/report_port.h"
#include "core/result.h"
#include "core/services.h"
#include "document/cfanalysis.h"
#include "engine/transfer.h"
#include "platform/app.h"
#include "plots/schematicvalues.h"
#include "schematic/runvalues.h"
#include "shell/app.h"
#include "shell/document.h"
#include "shell/runstate.h"

namespace {

// The circuits of the document list (schematics; text circuits have nothing
// to show the values on).
template <class F>
void dy_ForEachCircuit(F f) {
    // The next document is read after f returns, so f must not close the circuit it is given.
    for (CDoc* d = FirstDocument(); d; d = d->NextDocument())
        if (auto* circuit = dynamic_cast<CCirDoc*>(d)) f(*circuit);
}

// Compares addresses only and does not read through the pointer, so it may be asked about a
// circuit that has since been closed.
bool dy_IsOpen(const CCirDoc* document) {
    bool open = false;
    dy_ForEachCircuit([&](CCirDoc& c) { open = open || &c == document; });
    return open;
}

bool dy_AnySwitch(const CCirDoc& document) {
    return RunValueSwitch(document, kCmdShowCurrent) || RunValueSwitch(document, kCmdShowPower) ||
           RunValueSwitch(document, kCmdShowCondition);
}

void dy_Append(std::string& text, const char* format, double value) {
    char line[64];
    std::snprintf(line, sizeof line, format, value);
    text += line;
}

}  // namespace

std::string FormatDynamicText(const DynamicTextInput& in) {
    const bool ac = in.mode == kDynamicModeAc;
    std::string text = ac ? "Dynamic AC\r\n" : "Dynamic DC\r\n";
    if (ac) dy_Append(text, "Frequency=%g\r\n", in.frequency);
    dy_Append(text, "Temperature=%g\r\n", in.temperature);
    if (!in.caption.empty()) text += in.caption + "\r\n";
    std::string shown;
    const auto add = [&](bool on, const char* name) {
        if (!on) return;
        if (!shown.empty()) shown += ", ";
        shown += name;
    };
    // Names are joined in this fixed order: voltages and currents in DC give "Displaying DC
    // Voltages, Currents". Condition is left out in AC, and with nothing on the whole line is
    // omitted.
    add(in.voltages, "Voltages");
    add(in.currents, "Currents");
    add(in.power, "Power Terms");
    add(in.condition && !ac, "Condition");
    if (!shown.empty()) text += std::string(ac ? "Displaying AC " : "Displaying DC ") + shown + "\r\n";
    if (ac) {
        static const char* const first[] = {"Mag", "dB", "Real", nullptr};
        static const char* const second[] = {"Degrees", "Radians", "Imag", nullptr};
        // Index 3, like one out of range, means no name for that part: first 1 with second 3 gives
        // "Format: dB", without a comma.
        const char* a = in.firstDisplay >= 0 && in.firstDisplay < 4 ? first[in.firstDisplay] : nullptr;
        const char* b = in.secondDisplay >= 0 && in.secondDisplay < 4 ? second[in.secondDisplay] : nullptr;
        text += "Format: ";
        if (a) text += a;
        if (a && b) text += ", ";
        if (b) text += b;
    }
    // The block holds 300 characters; a long caption is cut there.
    if (text.size() > 299) text.resize(299);
    return text;
}

// Takes the part before the first comma, so "50,100,10" gives 50. Null, blank or unreadable text
// gives 27.
double FirstDynamicTemperature(const char* text) {
    std::string first = text ? text : "";
    const size_t comma = first.find(',');
    if (comma != std::string::npos) first.resize(comma);
    int error = 0;
    const double value = ParseNumber(first.c_str(), &error);
    return error || first.find_first_not_of(" \t") == std::string::npos ? 27.0 : value;
}

void DynamicModes::Switch(int command) {
    // Commands are ignored during a run. Choosing the active mode again turns it off, and choosing
    // the other one stops the first before starting.
    if (RunState().running) return;
    const int code = command == kCmdDynamicAc ? kDynamicModeAc : kDynamicModeDc;
    if (code == mode_) {
        Stop();
        return;
    }
    if (mode_ != -1) Stop();
    // Must be set before SolveAll, because Rerun does nothing while the mode is -1.
    mode_ = code;
    RunState().dynamicAnalysis = code;
    RunState().dynamicMode = true;
    dy_ForEachCircuit([&](CCirDoc& c) {
        // Condition is switched off for AC first, so the next test sees the switches that remain;
        // if none is on, node values are turned on to give the schematic something to show. Stop
        // does not undo either change.
        if (code == kDynamicModeAc && RunValueSwitch(c, kCmdShowCondition)) ToggleRunValueSwitch(c, kCmdShowCondition);
        if (!dy_AnySwitch(c)) c.displayFlags |= kShowNodeValues;
    });
    SolveAll();
}

void DynamicModes::Stop() {
    if (mode_ == -1) return;
    // A rerun command already posted may still arrive; it then finds nothing pending.
    pending_.clear();
    mode_ = -1;
    RunState().dynamicAnalysis = -1;
    RunState().dynamicMode = false;
    // Repainted only after RunState is cleared, so the views draw with the mode already off.
    dy_ForEachCircuit([](CCirDoc& c) {
        if (CMDIView* view = c.MainView()) view->RepaintView();
    });
}

void DynamicModes::SolveAll() {
    dy_ForEachCircuit([&](CCirDoc& c) {
        // Tested for each circuit, since a failed DC solution calls Stop and the remaining
        // circuits are then skipped.
        if (mode_ != -1) Rerun(&c);
    });
}

int DynamicModes::Rerun(CCTDoc* document) {
    // Also returns 0 when nothing was solved, so 0 alone does not prove a fresh solution. busy_
    // keeps a solution from starting another one inside itself.
    if (busy_ || mode_ == -1 || !document || RunningAnalysisKind() != -1) return 0;
    busy_ = true;
    const double t0 = GetSeconds();
    // Dynamic AC shows its circuits' bias point until its own solution is built.
    const int rc = SolveDc(document);
    lastSeconds_ = GetSeconds() - t0;
    busy_ = false;
    // A Dynamic DC solution that fails ends the mode; its error has been shown.
    if (rc && mode_ == kDynamicModeDc) Stop();
    return rc;
}

int DynamicModes::SolveDc(CCTDoc* document) {
    AnalysisSettings* settings = EnsureAnalysisSettings(document);
    // The temperature comes from the Dynamic DC settings in both modes.
    const double temperature = FirstDynamicTemperature(settings ? settings->kinds[kDynamicModeDc].limits[0] : nullptr);
    SteppingSuspension suspension;
    // Stepping is suspended for this one solution; every path below must reach Restore.
    suspension.Suspend(0, settings);
    AnalysisStartMode start;
    start.inPlace = true;
    int rc = RunAnalysis(document, 0, start);
    OpenAnalysis* open = CurrentAnalysis();
    // The open analysis is used only if it belongs to this circuit; otherwise a zero result
    // becomes kResultNotBuilt.
    if (!rc && open && open->document == document) {
        QuietRunHost host(document, temperature);
        // Outputs are requested before solving. From here each step runs only while rc is 0, but
        // the analysis is closed either way, after its solution has been read.
        RequestRunValueOutputs(document, open->engine);
        if (temperature != 27.0) rc = host.SetupAtTemperature(open->engine);
        if (!rc) rc = SolveQuietOperatingPoint(open->engine, host);
        if (!rc) ShowRunValuesOnSchematic(document, open->engine, open->engine.Solution, false);
        ExitAnalysis(document, true);
        ClearRunContext();
        // An error not yet shown is reported here, and the result becomes kResultShown so that
        // callers do not report it twice.
        if (rc && rc != kResultShown) Reporter().Report(Message(rc));
        if (rc) rc = kResultShown;
    } else if (!rc) {
        rc = kResultNotBuilt;
    }
    suspension.Restore();
    return rc;
}

void DynamicModes::CircuitEdited(CCirDoc& document) {
    if (mode_ == -1) return;
    // A set, so several edits of one circuit before the command arrives lead to one solution.
    // Repeated edits may post the command again, and the later ones find the set empty.
    pending_.insert(&document);
    // Solved once the edit's own event is over, however many changes it made.
    if (pending_.size() == 1)
        if (platform::Application* app = platform::Application::Instance())
            app->PostCommand(nullptr, kCmdDynamicRerunPending);
}

bool DynamicModes::OnCommand(int id) {
    switch (id) {
    case kCmdDynamicAc:
    case kCmdDynamicDc: Switch(id); return true;
    case kCmdDynamicRerunPending: {
        std::set<CCirDoc*> pending;
        // Emptied before solving, so an edit noted meanwhile starts a new set and posts its own
        // command. The mode and the circuit are checked again at each turn, as a failure may end
        // the mode and a circuit may have closed since its edit.
        pending.swap(pending_);
        for (CCirDoc* c : pending)
            if (mode_ != -1 && dy_IsOpen(c)) Rerun(c);
        return true;
    }
    default: return false;
    }
}

bool DynamicModes::OnUpdateCommand(platform::CommandState& state) {
    if (state.Id() != kCmdDynamicAc && state.Id() != kCmdDynamicDc) return false;
    const int code = state.Id() == kCmdDynamicAc ? kDynamicModeAc : kDynamicModeDc;
    // The active mode's command stays enabled so that it can be turned off; the other needs an
    // idle program and a circuit on top.
    state.Enable(code == mode_ || (RunningAnalysisKind() == -1 && GetTopCircuitDocument() != nullptr));
    state.Check(code == mode_);
    return true;
}

DynamicModes& DynamicAnalysis() {
    // Built on the first call and shared by all callers, so there is one mode for the whole
    // program.
    static DynamicModes modes;
    return modes;
}
