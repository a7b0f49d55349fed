/*
 * Keeps the open schematics labelled with a DC or AC solution while a mode is on. Switch and Stop
 * change mode_ and the matching run state; SolveAll calls Rerun for each circuit, which opens an
 * analysis in place, solves one point, shows it and closes the analysis. busy_ stops Rerun from
 * nesting, and pending_ gathers edited circuits until a posted command solves them. RunStepped
 * drives the same Rerun with stepPlan_ and stepRun_ set. A failed DC solution ends the mode inside
 * Rerun, so code that goes on afterwards has to look at mode_ again.
 */
#include "multirun/ui/dynamic.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "analysis/runprep.h"
#include "analysis/singlerun.h"
#include "analysis/stepplan.h"
#include "analysis/start.h"
#include "compiler/session.h"
#include "core/numbers.h"
#include "core/report_port.h"
#include "core/result.h"
#include "core/services.h"
#include "document/cfanalysis.h"
#include "devices/temperature.h"
#include "engine/acrun.h"
#include "engine/transfer.h"
#include "expr/complex.h"
#include "multirun/stepping.h"
#include "multirun/ui/dynamiclimitsdlg.h"
#include "multirun/ui/optimizedlg.h"
#include "platform/app.h"
#include "platform/menu.h"
#include "plots/g2ddoc.h"
#include "plots/schematicport.h"
#include "plots/ui/schematicvalues.h"
#include "schematic/runvalues.h"
#include "shell/ui/app.h"
#include "shell/document.h"
#include "shell/ui/mainframe.h"
#include "shell/runstate.h"

namespace {

// The circuits of the document list (schematics; text circuits have nothing
// to show the values on).
template <class F>
void dy_ForEachCircuit(F f) {
    // The next document is read after f returns, so f must not delete the document it is given.
    for (CDoc* d = FirstDocument(); d; d = d->NextDocument())
        if (auto* circuit = dynamic_cast<CCirDoc*>(d)) f(*circuit);
}

// Compares addresses without following the pointer, so it can be asked about a circuit that may
// have been closed; null gives false.
bool dy_IsOpen(const CCirDoc* document) {
    bool open = false;
    dy_ForEachCircuit([&](CCirDoc& c) { open = open || &c == document; });
    return open;
}

// Node voltages are not among these switches: they are the kShowNodeValues bit of displayFlags,
// which Switch sets when this returns false.
bool dy_AnySwitch(const CCirDoc& document) {
    return RunValueSwitch(document, kCmdShowCurrent) || RunValueSwitch(document, kCmdShowPower) ||
           RunValueSwitch(document, kCmdShowCondition);
}

// The format must take exactly one double; a line longer than 63 characters is cut by snprintf.
void dy_Append(std::string& text, const char* format, double value) {
    char line[64];
    std::snprintf(line, sizeof line, format, value);
    text += line;
}

// The AC solution of one frequency, taken as the run accepts it.
class dy_AcHost final : public QuietIterationHost<AcHost> {
public:
    // Copies the solution out, because the analysis is closed after the solve; a later point would
    // overwrite an earlier one.
    int AcceptAcPoint(SimulatorState& state, AcRun&) override {
        solution = state.AcSolution;
        return 0;
    }
    bool StepControlPoint(const AcRun&, double&, double&, double&, bool&) override { return false; }
    bool WantsDeviceResults(const SimulatorState&) override { return false; }
    void ReportRunError(int messageId, double value) override {
        Reporter().Report(MessageRequest(messageId).Args(value));
    }
    // Stays empty until a point is accepted, which SolveAc checks before it shows anything.
    std::vector<ComplexNumber> solution;
};

// The node voltages of an AC solution as the labels show them: the number
// of the first display choice (magnitude, magnitude in dB, real part), or of
// the second when the first is None (phase in degrees or radians, imaginary part).
class dy_AcValues final : public RunValueSource {
public:
    dy_AcValues(const std::vector<ComplexNumber>& solution, int first, int second)
        : solution_(solution), first_(first), second_(second) {}
    bool PartValue(const SchematicObject&, char, double[2]) override { return false; }
    int PartCondition(const SchematicObject&) override { return 0; }
    bool NodeValue(int node, double value[2]) override {
        // Node 0 and numbers past the end of the solution get no label.
        if (node <= 0 || static_cast<size_t>(node) >= solution_.size()) return false;
        value[0] = DynamicAcShownValue(solution_[static_cast<size_t>(node)].re, solution_[static_cast<size_t>(node)].im,
                                       first_, second_);
        value[1] = 0.0;
        return true;
    }

private:
    // A reference and not a copy: the solution must live as long as this object, which its users
    // make on the stack just before TakeRunValues.
    const std::vector<ComplexNumber>& solution_;
    int first_, second_;
};

// The first number of a comma list, or `fallback`.
double dy_FirstValue(const char* text, double fallback) {
    // "50,100" gives 50. A null or blank text, a blank before the first comma and a text that
    // ParseNumber rejects all give the fallback.
    std::string first = text ? text : "";
    const size_t comma = first.find(',');
    if (comma != std::string::npos) first.resize(comma);
    if (first.find_first_not_of(" \t") == std::string::npos) return fallback;
    int error = 0;
    const double value = ParseNumber(first.c_str(), &error);
    return error ? fallback : value;
}

}  // namespace

// Builds the block's lines from the input alone. DC at 27 degrees with voltages and currents on
// gives "Dynamic DC", "Temperature=27" and "Displaying DC Voltages, Currents", each ended by a
// carriage return and a line feed.
std::string FormatDynamicText(const DynamicTextInput& in) {
    const bool ac = in.mode == kDynamicModeAc;
    std::string text = ac ? "Dynamic AC\r\n" : "Dynamic DC\r\n";
    if (ac) dy_Append(text, "Frequency=%g\r\n", in.frequency);
    dy_Append(text, "Temperature=%g\r\n", in.temperature);
    if (!in.caption.empty()) text += in.caption + "\r\n";
    std::string shown;
    // Puts the comma before every name but the first, so no list ends in one.
    const auto add = [&](bool on, const char* name) {
        if (!on) return;
        if (!shown.empty()) shown += ", ";
        shown += name;
    };
    add(in.voltages, "Voltages");
    add(in.currents, "Currents");
    add(in.power, "Power Terms");
    // The condition of a part is a DC matter; Switch turns its display off for AC as well.
    add(in.condition && !ac, "Condition");
    if (!shown.empty()) text += std::string(ac ? "Displaying AC " : "Displaying DC ") + shown + "\r\n";
    if (ac) {
        static const char* const first[] = {"Mag", "dB", "Real", nullptr};
        static const char* const second[] = {"Degrees", "Radians", "Imag", nullptr};
        // Choice 3 is None and adds no word, and a number outside the table is treated the same
        // way. Choices 0 and 0 give "Format: Mag, Degrees", choices 3 and 1 give "Format:
        // Radians".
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

// 27 is also the temperature at which SolveDc and SolveAc skip the extra set-up, so an empty limit
// means no set-up beyond the analysis's own.
double FirstDynamicTemperature(const char* text) { return dy_FirstValue(text, 27.0); }

// For 3 + 4i the first choice gives 5, 13.98 dB or 3. With the first choice at None the second
// gives 53.13 degrees, 0.927 radians or 4.
double DynamicAcShownValue(double re, double im, int first, int second) {
    const double magnitude = std::hypot(re, im);
    switch (first) {
    case 0: return magnitude;
    // The floor keeps a voltage of zero finite: it shows as -6000 dB where the logarithm would
    // give minus infinity.
    case 1: return 20.0 * std::log10(magnitude > 1e-300 ? magnitude : 1e-300);
    case 2: return re;
    default: break;
    }
    switch (second) {
    case 0: return std::atan2(im, re) * 180.0 / 3.14159265358979323846;
    case 1: return std::atan2(im, re);
    // Also the answer when neither choice names a format.
    default: return im;
    }
}

namespace {

// The menu is found again by these titles, so inserting and removing must use the same strings;
// index 0 is AC, 1 is DC.
const char* const kDynamicMenuTitles[2] = {"Dynamic AC", "Dynamic DC"};

// The mode's popup stands in the menu bar while the mode is on: Limits,
// Stepping, Optimize and Exit Analysis.
void dy_RemoveMenu() {
    CMainFrame* main = GetMainFrame();
    if (!main) return;
    platform::Menu& bar = main->MainMenu();
    for (int pos = 0; pos < bar.ItemCount(); ++pos) {
        const platform::Menu::ItemInfo info = bar.ItemAt(pos);
        if (info.popup && (info.text == kDynamicMenuTitles[0] || info.text == kDynamicMenuTitles[1])) {
            // Removing an item shifts the positions after it, so the walk ends here. One popup is
            // enough to look for, as dy_InsertMenu removes the old one before it adds another.
            bar.RemoveAt(pos);
            main->RefreshMenuBar();
            return;
        }
    }
}

void dy_InsertMenu(int mode) {
    CMainFrame* main = GetMainFrame();
    if (!main) return;
    dy_RemoveMenu();
    platform::Menu& bar = main->MainMenu();
    constexpr int kDynamicMenuPosition = 6;
    // A bar with fewer than six items gets the popup at its end.
    const int at = kDynamicMenuPosition < bar.ItemCount() ? kDynamicMenuPosition : bar.ItemCount();
    platform::Menu& popup = bar.InsertPopup(at, kDynamicMenuTitles[mode == kDynamicModeDc ? 1 : 0]);
    popup.AddItem(kCmdDynamicLimits, "&Limits...\tF9");
    popup.AddItem(kCmdDynamicStepping, "&Stepping...\tF11");
    popup.AddItem(kCmdDynamicOptimize, "&Optimize...\tCtrl+F11");
    popup.AddSeparator();
    popup.AddItem(kCmdDynamicExit, "E&xit Analysis\tShift+F3");
    main->RefreshMenuBar();
}

}  // namespace

void DynamicModes::Switch(int command) {
    // The mode cannot be changed in the middle of a run.
    if (RunState().running) return;
    const int code = command == kCmdDynamicAc ? kDynamicModeAc : kDynamicModeDc;
    // Choosing the command of the mode that is already on turns it off.
    if (code == mode_) {
        Stop();
        return;
    }
    if (mode_ != -1) Stop();
    // Mode and run state are set before SolveAll, because Rerun does nothing while mode_ is -1.
    mode_ = code;
    RunState().dynamicAnalysis = code;
    RunState().dynamicMode = true;
    dy_InsertMenu(code);
    dy_ForEachCircuit([&](CCirDoc& c) {
        if (code == kDynamicModeAc && RunValueSwitch(c, kCmdShowCondition)) ToggleRunValueSwitch(c, kCmdShowCondition);
        // With no switch on there would be nothing to see, so the node voltages are turned on.
        if (!dy_AnySwitch(c)) c.displayFlags |= kShowNodeValues;
    });
    SolveAll();
}

void DynamicModes::Stop() {
    if (mode_ == -1) return;
    // A solve command that is still posted then finds no circuits.
    pending_.clear();
    // The schematics are left showing the DC operating point.
    if (mode_ == kDynamicModeAc) {
        mode_ = kDynamicModeDc;
        RunState().dynamicAnalysis = mode_;
        SolveAll();
        // If that DC solution failed, Rerun has already called Stop in DC mode and the clean-up
        // below is done.
        if (mode_ == -1) return;
    }
    mode_ = -1;
    RunState().dynamicAnalysis = -1;
    RunState().dynamicMode = false;
    dy_RemoveMenu();
    dy_ForEachCircuit([](CCirDoc& c) {
        RemoveDynamicTextBlock(c);
        // Zero makes AcPoint read the frequency from the limits text again.
        if (AnalysisSettings* settings = EnsureAnalysisSettings(&c)) settings->kinds[kDynamicModeAc].steppedFrequency = 0;
        if (CMDIView* view = c.MainView()) view->RepaintView();
    });
}

void DynamicModes::SolveAll() {
    dy_ForEachCircuit([&](CCirDoc& c) {
        // The mode is tested for each circuit, because a DC failure on one of them ends it for the
        // rest.
        if (mode_ != -1) Rerun(&c);
    });
}

int DynamicModes::Rerun(CCTDoc* document) {
    // Returns 0 when there is nothing to do or a solution is already under way, so 0 does not
    // prove that anything was solved.
    if (busy_ || mode_ == -1 || !document || RunningAnalysisKind() != -1) return 0;
    busy_ = true;
    // The solution's run messages ("Transient analysis completed.") are not
    // what the user did: the message pane keeps the text it had.
    char status[101] = {};
    CMainFrame* main = GetMainFrame();
    if (main) main->GetStatusText(status, sizeof status);
    const double t0 = GetSeconds();
    const int rc = mode_ == kDynamicModeAc ? SolveAc(document) : SolveDc(document);
    lastSeconds_ = GetSeconds() - t0;
    // After a failure the message pane is left alone, so the message of the failure stays
    // readable.
    if (main && !rc) main->SetStatusText(status);
    if (auto* circuit = dynamic_cast<CCirDoc*>(document); circuit && !rc) ShowDynamicTextBlock(*circuit);
    busy_ = false;
    // A Dynamic DC solution that fails ends the mode; its error has been shown.
    if (rc && mode_ == kDynamicModeDc) Stop();
    // A failed AC solution just returns its code; the mode stays on and the next edit tries again.
    return rc;
}

namespace {

// Opens the circuit's analysis of `kind` in place (stepping and Monte Carlo
// held off), lets `solve` work on it and ends it again. 0, or 15055 once the
// failure has been shown.
template <class Solve>
int dy_SolveInPlace(CCTDoc* document, int kind, Solve solve) {
    // Held off before the analysis starts and restored after it has ended, on the failure paths
    // too.
    SteppingSuspension suspension;
    suspension.Suspend(kind, EnsureAnalysisSettings(document));
    AnalysisStartMode start;
    start.inPlace = true;
    int rc = RunAnalysis(document, kind, start);
    analysis::AnalysisSession* open = analysis::ShownSession();
    // The session shown must belong to this document; `solve` is never handed another circuit's
    // engine.
    if (!rc && open && open->document == document) {
        rc = solve(*open);
        // The analysis is closed whether or not `solve` succeeded, so `solve` must have used or
        // copied everything it needs from the session.
        ExitAnalysis(document, true);
        ClearRunContext();
        // kResultShown means the user has seen the message already, as after a failed Bind in
        // dy_ApplyStep, so it is not reported twice.
        if (rc && rc != kResultShown) Reporter().Report(Message(rc));
        if (rc) rc = kResultShown;
    } else if (!rc) {
        // The start succeeded but left no session for this document. This code is returned without
        // a message, as is a failure of RunAnalysis itself.
        rc = kResultNotBuilt;
    }
    suspension.Restore();
    return rc;
}

}  // namespace

namespace {

// A stepped case written into the circuit just compiled: the panels bound to
// it, the case's values in its parts, models and symbols, and its models and
// instances set up again at the case's temperature. 0 or the failure's code
// (kResultShown once a failure of the panels is reported).
int dy_ApplyStep(CCTDoc* document, SteppedCases& cases, int run, double temperature) {
    StepFailure failure;
    // Bound anew for every solution, since each in-place analysis works on a freshly compiled
    // circuit.
    if (cases.Bind(document, failure)) {
        ReportStepFailure(failure);
        return kResultShown;
    }
    // The models are put back before the case's values go in, and the set-up comes last so that it
    // works from the stepped values.
    if (int rc = RestoreModelParameters(document)) return rc;
    if (int rc = cases.Apply(document, run)) return rc;
    // The argument is a local copy passed by reference; both set-up calls below use whatever it
    // holds after this call.
    cases.RunTemperature(run, temperature);
    TemperatureSetup setup = MakeTemperatureSetup(document);
    if (int rc = SetupModelsAtTemperature(setup, temperature)) return rc;
    return SetupInstancesAtTemperature(setup, temperature);
}

}  // namespace

int DynamicModes::SolveDc(CCTDoc* document) {
    const double temperature = DcTemperature(document);
    return dy_SolveInPlace(document, 0, [&](analysis::AnalysisSession& open) {
        QuietRunHost host(document, temperature);
        lastTemperature_ = temperature;
        // The outputs are requested before the solve, so that the values are there when the
        // results are shown.
        RequestRunValueOutputs(document, open.engine);
        std::unique_ptr<SteppedCases> cases;
        // Takes its own copy of the plan; stepPlan_ is null except while RunStepped is looping.
        if (stepPlan_) cases = std::make_unique<SteppedCases>(*stepPlan_);
        // A stepped case does its own set-up at its temperature. Otherwise the circuit is set up
        // again only when the temperature is not 27.
        int rc = cases ? dy_ApplyStep(document, *cases, stepRun_, temperature)
                       : temperature != 27.0 ? host.SetupAtTemperature(open.engine) : 0;
        if (!rc) rc = SolveQuietOperatingPoint(open.engine, host);
        // Has to happen in here, while the engine and its solution still exist.
        if (!rc) ShowRunValuesOnSchematic(document, open.engine, open.engine.Solution, false);
        // Runs after a failure too, so stepped values do not stay in the circuit.
        if (cases) cases->Restore(document);
        return rc;
    });
}

int DynamicModes::SolveAc(CCTDoc* document) {
    AnalysisSettings* settings = EnsureAnalysisSettings(document);
    const AnalysisKindSettings* ac = settings ? &settings->kinds[kDynamicModeAc] : nullptr;
    // Starting values only: AcPoint overwrites both from the settings or its own fallbacks.
    double frequency = 1e6, temperature = 27;
    AcPoint(document, frequency, temperature);
    return dy_SolveInPlace(document, 1, [&](analysis::AnalysisSession& open) {
        QuietRunHost setup(document, temperature);
        std::unique_ptr<SteppedCases> cases;
        if (stepPlan_) cases = std::make_unique<SteppedCases>(*stepPlan_);
        int rc = cases ? dy_ApplyStep(document, *cases, stepRun_, temperature)
                       : temperature != 27.0 ? setup.SetupAtTemperature(open.engine) : 0;
        AcLimits limits;
        // A list of one frequency and one temperature makes the sweep a single point.
        limits.stepKind = kAcStepList;
        limits.list = {frequency};
        limits.rangeCount = 1;
        limits.points = 1;
        limits.temperatures = {temperature};
        dy_AcHost host;
        AcRun run;
        if (!rc) rc = RunAc(open.engine, run, limits, host);
        // A run that accepted no point leaves the labels and the last frequency and temperature as
        // they were.
        if (!rc && !host.solution.empty()) {
            lastFrequency_ = frequency;
            lastTemperature_ = temperature;
            if (auto* circuit = dynamic_cast<CCirDoc*>(document)) {
                dy_AcValues values(host.solution, ac ? ac->firstDisplay : 0, ac ? ac->secondDisplay : 0);
                TakeRunValues(*circuit, values);
            }
        }
        // Puts the circuit's own values back whatever the run returned, as SolveDc does.
        if (cases) cases->Restore(document);
        return rc;
    });
}

void DynamicModes::OpenStepping(CCTDoc* document) {
    AnalysisSettings* settings = document ? EnsureAnalysisSettings(document) : nullptr;
    if (!settings || mode_ == -1 || busy_) return;
    // Set only while the dialog is open and cleared straight after it.
    steppingDocument_ = document;
    CSteppingDlg dialog(settings->kinds[mode_], document, 0, this);
    dialog.DoModal();
    steppingDocument_ = nullptr;
    // The schematic shows the circuit's own values again.
    if (auto* circuit = dynamic_cast<CCirDoc*>(document); mode_ != -1 && circuit && dy_IsOpen(circuit)) Rerun(document);
}

// Solves the plan's runs one after another and pauses between them. Returns 0 when nothing is
// stepped or the user ends it early, else the code of the run that failed.
int DynamicModes::RunStepped(CCTDoc* document) {
    AnalysisSettings* settings = document ? EnsureAnalysisSettings(document) : nullptr;
    if (!settings || mode_ == -1 || busy_) return 0;
    SteppingPlan plan;
    StepFailure failure;
    if (plan.Build(settings->kinds[mode_], failure)) {
        ReportStepFailure(failure);
        return kResultShown;
    }
    if (!plan.Active()) return 0;
    // Points at a local plan, so it has to be cleared before this method returns; Rerun's solvers
    // read it together with stepRun_.
    stepPlan_ = &plan;
    int rc = 0;
    // mode_ is tested again because a run that fails in DC ends the mode.
    for (int run = 0; run < plan.RunCount() && mode_ != -1; ++run) {
        stepRun_ = run;
        rc = Rerun(document);
        if (rc) break;
        std::string caption = plan.Caption(run);
        if (mode_ == kDynamicModeAc) {
            char frequency[64];
            std::snprintf(frequency, sizeof frequency, " Frequency=%g", lastFrequency_);
            caption += frequency;
        }
        // Three runs wait after the first and the second; the last refreshes the display and does
        // not wait.
        if (run + 1 == plan.RunCount()) {
            RefreshSteppingDisplay();
        } else if (!WaitForNextStep(caption)) {
            break;
        }
    }
    // From here on Rerun solves the circuit with its own values again.
    stepPlan_ = nullptr;
    stepRun_ = 0;
    return rc;
}

GridTextObject* FindDynamicTextBlock(CCirDoc& circuit) {
    for (PoolItem* i = circuit.gridTexts.first; i; i = i->next) {
        // Deleted texts can still be in the list, marked dead, and are passed over.
        if (i->type == kPoolItemDead) continue;
        auto* g = static_cast<GridTextObject*>(i);
        if (g->flags & (kGridTextBannerAC | kGridTextBannerDC)) return g;
    }
    return nullptr;
}

namespace {

// The block's position is kept per mode, so a block the user moved comes
// back where it was left.
void dy_RememberBlockPosition(CCirDoc& circuit, const GridTextObject& block) {
    AnalysisSettings* settings = EnsureAnalysisSettings(&circuit);
    if (!settings) return;
    // The mode comes from the block's own flag and not from mode_, which has already changed when
    // ShowDynamicTextBlock removes the other mode's block.
    AnalysisKindSettings& kind = settings->kinds[(block.flags & kGridTextBannerAC) ? kDynamicModeAc : kDynamicModeDc];
    kind.textGrid[0] = block.x;
    kind.textGrid[1] = block.y;
}

// The next compile deletes the grid texts that came after its mark (those
// the last compile added): the block goes before them, as the user's own.
void dy_KeepPastCompile(CCirDoc& circuit, GridTextObject* block) {
    CompileSession* session = FindCompileSession(&circuit);
    // Without marks from a compile there is no boundary to respect, and the block stays where
    // NewGridText put it.
    if (!session || !session->marksSet) return;
    circuit.gridTexts.Unlink(block);
    if (session->statementMark)
        circuit.gridTexts.InsertAfter(session->statementMark, block);
    else
        circuit.gridTexts.InsertBefore(nullptr, block);
    // The block becomes the new mark. With texts A, B (the mark) and C, the order turns into A, B,
    // block, C, and the next compile drops C alone.
    session->statementMark = block;
}

}  // namespace

void RemoveDynamicTextBlock(CCirDoc& circuit) {
    GridTextObject* block = FindDynamicTextBlock(circuit);
    if (!block) return;
    // The position is saved first, because the block is gone after Delete.
    dy_RememberBlockPosition(circuit, *block);
    // Moves the compile mark back one item, undoing dy_KeepPastCompile; otherwise the session
    // would keep a pointer to a deleted text.
    if (CompileSession* session = FindCompileSession(&circuit); session && session->statementMark == block)
        session->statementMark = block->prev;
    circuit.gridTexts.Delete(block);
    if (CMDIView* view = circuit.MainView()) view->RepaintView();
}

void DynamicModes::ShowDynamicTextBlock(CCirDoc& circuit) {
    AnalysisSettings* settings = EnsureAnalysisSettings(&circuit);
    if (mode_ == -1 || !settings) return;
    AnalysisKindSettings& kind = settings->kinds[mode_];
    // With Place Text off a block already there stays as it is.
    if (!kind.placeText) return;
    DynamicTextInput in;
    in.mode = mode_;
    in.frequency = lastFrequency_;
    in.temperature = lastTemperature_;
    in.voltages = (circuit.displayFlags & kShowNodeValues) != 0;
    in.currents = RunValueSwitch(circuit, kCmdShowCurrent);
    in.power = RunValueSwitch(circuit, kCmdShowPower);
    in.condition = RunValueSwitch(circuit, kCmdShowCondition);
    in.firstDisplay = kind.firstDisplay;
    in.secondDisplay = kind.secondDisplay;
    const std::string text = FormatDynamicText(in);
    // Tells which mode a block belongs to; FindDynamicTextBlock accepts either flag.
    const uint8_t mark = mode_ == kDynamicModeAc ? kGridTextBannerAC : kGridTextBannerDC;
    GridTextObject* block = FindDynamicTextBlock(circuit);
    // The other mode's block makes way for this one's.
    if (block && !(block->flags & mark)) {
        RemoveDynamicTextBlock(circuit);
        block = nullptr;
    }
    if (!block) {
        block = circuit.NewGridText();
        if (!block) return;
        dy_KeepPastCompile(circuit, block);
        block->flags = mark;
        // -1 in both coordinates means that no position has been remembered for this mode.
        if (kind.textGrid[0] != -1 || kind.textGrid[1] != -1) {
            block->x = kind.textGrid[0];
            block->y = kind.textGrid[1];
        } else {
            // Below the page's top edge by an eighth of the block's height.
            const int lineHeight = circuit.fonts.textBanner.height < 0 ? -circuit.fonts.textBanner.height : 16;
            int lines = 1;
            // Starts at 1 and adds one per line feed, so three ended lines count as 4. At a height
            // of 16 the block's y is 4 + 4 * 16 / 8 = 12.
            for (char c : text) lines += c == '\n';
            block->x = 2;
            block->y = 4 + lines * lineHeight / 8;
        }
    }
    // Text, font and colour are renewed on each call but the position only for a new block, so a
    // block the user moved stays put.
    SetString(&block->text, text.c_str());
    block->font = circuit.fonts.textBanner;
    block->fillColor = circuit.fonts.titleBlockBackground.color;
    if (CMDIView* view = circuit.MainView()) view->RepaintView();
}

// Clearing a selection that holds the block turns Place Text off for the mode, or the next
// solution would put the block back. Its position is saved for when the option is turned on again.
void DynamicModes::SelectionClearing(CCirDoc& document) {
    GridTextObject* block = mode_ == -1 ? nullptr : FindDynamicTextBlock(document);
    AnalysisSettings* settings = block ? EnsureAnalysisSettings(&document) : nullptr;
    // A missing block leaves settings null too, so this one test covers both before the block is
    // used.
    if (!settings || !block->IsSelected() || block->page != document.GetActiveSchematicPage()) return;
    // Compares the first eight characters, so a block whose text no longer starts that way leaves
    // the option alone.
    if (!block->text || std::strncmp(block->text, "Dynamic ", 8) != 0) return;
    dy_RememberBlockPosition(document, *block);
    settings->kinds[mode_].placeText = 0;
}

void DynamicModes::CircuitEdited(CCirDoc& document) {
    if (mode_ == -1) return;
    // A set, so a circuit edited many times is solved once.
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
    case kCmdDynamicLimits: {
        // False leaves the command unhandled while no mode is on, here and in the cases below.
        if (mode_ == -1) return false;
        auto* top = dynamic_cast<CCTDoc*>(GetTopCircuitDocument());
        // All schematics are solved again when the limits dialog returns 1; any other answer
        // leaves the shown values alone.
        if (top && EditDynamicLimits(top, mode_) == 1) SolveAll();
        return true;
    }
    case kCmdDynamicExit:
        if (mode_ == -1) return false;
        Stop();
        return true;
    case kCmdDynamicOptimize:
        if (mode_ == -1) return false;
        // The cast gives null when the top document is no circuit; Optimize returns at once on
        // null, and so does OpenStepping below.
        Optimize(dynamic_cast<CCTDoc*>(GetTopCircuitDocument()));
        return true;
    case kCmdDynamicStepping:
        if (mode_ == -1) return false;
        OpenStepping(dynamic_cast<CCTDoc*>(GetTopCircuitDocument()));
        return true;
    case kCmdDynamicRerunPending: {
        std::set<CCirDoc*> pending;
        // Emptied before solving, so an edit reported meanwhile goes into a fresh set and posts a
        // new command, and the loop's set does not change under it.
        pending.swap(pending_);
        // A circuit may have been closed since the command was posted, so its address is checked
        // before it is used.
        for (CCirDoc* c : pending)
            if (mode_ != -1 && dy_IsOpen(c)) Rerun(c);
        return true;
    }
    default: return false;
    }
}

bool DynamicModes::OnUpdateCommand(platform::CommandState& state) {
    if ((state.Id() == kCmdDynamicLimits || state.Id() == kCmdDynamicExit || state.Id() == kCmdDynamicOptimize ||
         state.Id() == kCmdDynamicStepping) &&
        mode_ != -1) {
        state.Enable(!busy_);
        return true;
    }
    if (state.Id() != kCmdDynamicAc && state.Id() != kCmdDynamicDc) return false;
    const int code = state.Id() == kCmdDynamicAc ? kDynamicModeAc : kDynamicModeDc;
    // The mode's own command stays enabled so that it can be turned off. Turning one on needs an
    // open circuit and no running analysis.
    state.Enable(code == mode_ || (RunningAnalysisKind() == -1 && GetTopCircuitDocument() != nullptr));
    state.Check(code == mode_);
    return true;
}

void DynamicModes::Optimize(CCTDoc* document) {
    if (!document || busy_ || mode_ == -1) return;
    // Keeps Rerun out for as long as the dialog is open, so an edit made by then does not start a
    // second analysis.
    busy_ = true;
    // Kept aside so that the end can tell whether the mode is still the one that was on at the
    // start.
    const int mode = mode_;
    // The optimizer solves the circuit in place over and over: an analysis is
    // open on it (AC for Dynamic AC) for as long as the dialog is.
    AnalysisStartMode start;
    start.inPlace = true;
    int rc = RunAnalysis(document, mode == kDynamicModeAc ? 1 : 0, start);
    analysis::AnalysisSession* open = analysis::ShownSession();
    if (!rc && open && open->document == document) {
        if (CG2DDoc* plot = AnalysisDocumentOf(document)) {
            // The dialog holds references to the plot and the session, so its block has to close
            // before ExitAnalysis ends them.
            COptimizeDlg dialog(*plot, *open, mode == kDynamicModeAc ? kAnalysisDynamicAc : kAnalysisDynamicDc);
            dialog.DoModal();
        }
        ExitAnalysis(document, true);
        ClearRunContext();
    } else if (!rc) {
        Reporter().Report(MessageRequest(kResultNotBuilt)
                              .Row("Command", mode == kDynamicModeAc ? "Dynamic AC Optimize" : "Dynamic DC Optimize"));
    }
    // Cleared before the call below, since Rerun returns at once while it is set.
    busy_ = false;
    // The schematic shows the circuit's own values again (applied or not).
    auto* circuit = dynamic_cast<CCirDoc*>(document);
    if (mode_ == mode && circuit && dy_IsOpen(circuit)) Rerun(document);
}

void DynamicModes::AcPoint(CCTDoc* document, double& frequency, double& temperature) {
    AnalysisSettings* settings = EnsureAnalysisSettings(document);
    const AnalysisKindSettings* ac = settings ? &settings->kinds[kDynamicModeAc] : nullptr;
    // A stepped value other than zero wins; zero means that none is set and the first number of
    // the limits text counts. A frequency text of "1000,2000" gives 1000, an empty one 1e6.
    temperature = ac && ac->steppedTemperature != 0 ? ac->steppedTemperature
                                                    : FirstDynamicTemperature(ac ? ac->limits[0] : nullptr);
    frequency = ac && ac->steppedFrequency != 0 ? ac->steppedFrequency : dy_FirstValue(ac ? ac->limits[1] : nullptr, 1e6);
}

double DynamicModes::DcTemperature(CCTDoc* document) {
    AnalysisSettings* settings = EnsureAnalysisSettings(document);
    // DC reads its temperature from the limits text alone, the first number of the first entry, or
    // 27.
    return FirstDynamicTemperature(settings ? settings->kinds[kDynamicModeDc].limits[0] : nullptr);
}

// Shows a solution the caller already has, without solving: a non-null `ac` is shown as AC node
// values, else the engine's own solution as DC. The text block then uses the last frequency and
// temperature on record.
void DynamicModes::ShowSolution(CCTDoc* document, SimulatorState& engine, const std::vector<ComplexNumber>* ac) {
    auto* circuit = dynamic_cast<CCirDoc*>(document);
    if (!circuit) return;
    if (ac) {
        AnalysisSettings* settings = EnsureAnalysisSettings(document);
        const AnalysisKindSettings* kind = settings ? &settings->kinds[kDynamicModeAc] : nullptr;
        dy_AcValues values(*ac, kind ? kind->firstDisplay : 0, kind ? kind->secondDisplay : 0);
        TakeRunValues(*circuit, values);
    } else {
        ShowRunValuesOnSchematic(document, engine, engine.Solution, false);
    }
    ShowDynamicTextBlock(*circuit);
}

DynamicModes& DynamicAnalysis() {
    // The one instance holds the mode for the whole program; it is made at the first call.
    static DynamicModes modes;
    return modes;
}
