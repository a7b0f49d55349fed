// The composition root's upper half: the window layer and what stands on it
// (the shell, schematic and text windows, libraries, plots, dialogs). Every
// port of the program and every start-up step is installed from here or from
// app/engine.cpp, subsystem by subsystem from the bottom layer up (directly or
// through the subsystem's own Install function), so that a reader sees in two
// places what runs on what. Ports that need the toolkit or the main window
// are filled when the application starts (PortFill::kWithApplication); the
// composition test holds every port slot to what its PortFill says.
#include "app/compose.h"

#include <string>

#include "analysis/ui/commands.h"
#include "filter/filtermessages.h"
#include "filter/ui/filtersheet.h"
#include "analysis/ui/exprmenus.h"
#include "analysis/globalsettings.h"
#include "analysis/ui/limitsdlg.h"
#include "analysis/ui/limitsmenus.h"
#include "analysis/logs.h"
#include "analysis/messages.h"
#include "analysis/ui/pathdlg.h"
#include "analysis/runoutput.h"
#include "analysis/start.h"
#include "analysis/ui/windowports.h"
#include "compiler/compiled.h"
#include "compiler/defines.h"
#include "compiler/devicelinks.h"
#include "compiler/driver.h"
#include "compiler/messages.h"
#include "compiler/oldconvert.h"
#include "compiler/quantities.h"
#include "compiler/spicereader.h"
#include "compiler/support.h"
#include "compiler/warnings.h"
#include "core/cmdline.h"
#include "core/desktop.h"
#include "core/filestream.h"
#include "core/memory.h"
#include "core/paths.h"
#include "core/result.h"
#include "core/services.h"
#include "core/settings.h"
#include "core/startup_registry.h"
#include "devices/loads.h"
#include "digital/circuit.h"
#include "devices/opamp.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/edit.h"
#include "document/iodoc.h"
#include "document/nodes.h"
#include "document/ui/docopen.h"
#include "document/ui/protect.h"
#include "document/parts.h"
#include "document/spicedoc.h"
#include "engine/breakpoints.h"
#include "engine/messages.h"
#include "expr/derivative.h"
#include "expr/messages.h"
#include "expr/paramvalue.h"
#include "expr/services.h"
#include "expr/startup.h"
#include "filter/ui/circuitwindows.h"
#include "ibis/settings.h"
#include "ibis/ui/ibistospicedlg.h"
#include "library/component_library.h"
#include "library/component_startup.h"
#include "library/librarycmds.h"
#include "library/shapelib.h"
#include "library/shapestartup.h"
#include "models/libindex.h"
#include "models/messages.h"
#include "models/startup.h"
#include "multirun/ui/defaultsheet.h"
#include "multirun/ui/dynamic.h"
#include "multirun/curveimport.h"
#include "multirun/interactive.h"
#include "multirun/ui/mcwindow.h"
#include "multirun/ui/fftwindow.h"
#include "multirun/ui/g3dwindow.h"
#include "multirun/ui/perfwindow.h"
#include "multirun/parallel.h"
#include "multirun/ui/perfdlg.h"
#include "multirun/ui/probemode.h"
#include "multirun/ui/watchwindow.h"
#include "multirun/perfexpr.h"
#include "multirun/series.h"
#include "multirun/userfile.h"
#include "multirun/ui/windowports.h"
#include "platform/app.h"
#include "plots/curvefileport.h"
#include "plots/g2ddoc.h"
#include "plots/ui/animatewait.h"
#include "plots/ui/g2dview.h"
#include "plots/ui/switchrun.h"
#include "plots/ui/attplot.h"
#include "plots/ui/plotwindows.h"
#include "schematic/curves.h"
#include "schematic/ledcolors.h"
#include "schematic/objpropsheet.h"
#include "schematic/schfind.h"
#include "schematic/partpreview.h"
#include "schematic/printchoice.h"
#include "schematic/shapeeditdlg.h"
#include "schematic/pictures.h"
#include "schematic/schprint.h"
#include "schematic/titleblock.h"
#include "schematic/userwaveforms.h"
#include "schematic/viewcmds.h"
#include "schematic/waveform.h"
#include "schematic/wires.h"
#include "shell/ui/app.h"
#include "shell/ui/mainframe.h"
#include "shell/ui/menus.h"
#include "shell/ui/prefsheet.h"
#include "shell/ui/tipdlg.h"
#include "shell/tips.h"
#include "shell/batch.h"
#include "shell/dialogs.h"
#include "shell/document.h"
#include "shell/ui/filetypes.h"
#include "shell/ui/help.h"
#include "shell/report.h"
#include "schematic/attrdlg.h"
#include "schematic/attrplugins.h"
#include "schematic/cirview.h"
#include "schematic/demoport.h"
#include "text/compinfo_source.h"
#include "text/librarydocs.h"
#include "text/mcload.h"
#include "text/modellimitsdlg.h"
#include "text/refreshmodelsdlg.h"
#include "text/numoutwindow.h"
#include "text/findfilesdlg.h"
#include "text/helpbook.h"
#include "text/textdoc.h"
#include "text/textopener.h"
#include "text/lbrview.h"
#include "text/textprint.h"

namespace {

// The dialogs' view of analysis mode: an analysis with its window open (F2
// then only closes a dialog, and no definition opens for editing).
class app_AnalysisMode final : public AnalysisModePort {
public:
    bool IsAnalysisMode() override { return InAnalysisMode(); }
};

// The preferences sheet: the Analysis Limits dialog closes before it opens
// (and follows Options > Status Bar);
// changed formats and options show in every circuit's formula texts and
// warning boxes.
class app_LimitsDialog final : public shell::LimitsDialogPort {
public:
    void CloseLimitsDialog() override { ::CloseLimitsDialog(); }
    void FollowStatusBar() override {
        LimitsWindowPromptBar();
        LimitsWindowFit();
    }
};

class app_CircuitFormulas final : public shell::CircuitFormulasPort {
public:
    void RefreshFormulas(CDoc* circuit) override {
        auto* document = dynamic_cast<CCirDoc*>(circuit);
        if (!document) return;
        EvaluateFormulaTexts(document);
        const int running = RunState().activeAnalysis;
        const bool underRun = CurrentRunContext().circuitDocument == circuit && running >= 0;
        ReportWarnings(document, underRun ? running : 0);
    }
};

// Numeric fields take a plain engineering number or an expression of the
// current circuit's dialect; the fields' own code tells the user of a text
// that is neither, as it did for numbers.
class app_NumericFields final : public NumericFieldPort {
public:
    double EvaluateNumericText(const char* text, int* error, bool) override {
        int code = 0;
        const double value = ::EvaluateNumericText(text, &code, kNumericFieldAnalysisMask);
        if (error) *error = code;
        return value;
    }

private:
    static constexpr int kNumericFieldAnalysisMask = 128;
};

// What the end of an interactive start-up asks: the empty circuit window.
// The tip comes with its subsystem.
class app_StartupRequests final : public StartupRequestsPort {
public:
    CDoc* OpenNewCircuitWindow() override { return ::OpenNewCircuitWindow(); }
    int StartAnalysis(CDoc* circuit, int kind) override {
        auto* document = dynamic_cast<CCTDoc*>(circuit);
        if (!document) return kResultNotBuilt;
        // Another analysis ends a Dynamic mode.
        DynamicAnalysis().Stop();
        // Off-screen the named circuits are compiled and run once, hidden, after
        // start-up (the off-screen start in main.cpp): a second run here would show every
        // message twice.
        if (platform::Application::Instance() && !Watched()) return 0;
        // RunAnalysis reports its own failures.
        return RunAnalysis(document, kind) ? kResultShown : 0;
    }
    // Only a watched start shows it: batch runs and off-screen runs (the
    // tests) have nobody to close it.
    void ShowTipOfTheDay() override {
        if (BatchMode() != 0 || !shell::Tips().show || !platform::Application::Instance() || !Watched()) return;
        shell::RunTipOfTheDay(GetMainFrame());
    }
};


// The filter designers stop a running Dynamic AC or DC mode before they open.
class app_FilterDynamicModes final : public filter::DynamicModePort {
public:
    void StopDynamicMode() override { DynamicAnalysis().Stop(); }
};

// Batch jobs that need the windows: schematic circuits open in their
// windows as File > Open opens them, and printing.
class app_BatchWindowJobs final : public BatchWindowJobs {
public:
    CDoc* OpenCircuit(const char* path, int kind) override {
        int code = 0;
        // The opener reported what kept it from opening.
        return OpenFileOfKind(path, kind, &code);
    }
    void PrintCircuit(CDoc* job) override {
        if (auto* circuit = dynamic_cast<CCirDoc*>(job))
            ::PrintCircuit(*circuit);
        else
            ReportMessage(MessageRequest(kResultNotBuilt));
    }
    void PrintAnalysis(CDoc* job) override { PrintAnalysisPlot(dynamic_cast<CCTDoc*>(job)); }
};

// The shape libraries' file dialogs; a batch run has no one to ask.
class app_ShapeFileChooser final : public ShapeFileChooser {
public:
    bool ChooseSavePath(const std::string& proposed, const char* title, std::string& chosen) override {
        if (BatchMode()) return false;
        char folder[kPathSize] = "";
        char path[kPathSize] = "";
        GetDirectory(folder, proposed.c_str());
        GetFileName(path, proposed.c_str());
        if (ShowFileDialog(0, false, nullptr, folder, path, sizeof path, kShapeSaveFilter, title, nullptr) != 1)
            return false;
        chosen = path;
        return true;
    }
    bool ChooseOpenPath(const std::string& folder, std::string& chosen) override {
        if (BatchMode()) return false;
        char path[kPathSize] = "";
        if (ShowFileDialog(0, true, nullptr, folder.c_str(), path, sizeof path, kShapeOpenFilter, "Open Shape",
                           nullptr) != 1)
            return false;
        chosen = path;
        return true;
    }
};

}  // namespace

void ComposeWindows() {
    StartupRegistry& steps = StartupSteps();
    RegisterShellStartup(steps);
    RegisterSettingsSection("IBIS", SerializeIbisSettings);

    // Circuit and text documents.
    InstallCircuitDocument();
    // Protected circuit files opened in a window ask for their password.
    document::InstallOpenPasswordDialog();
    // Fourth-generation circuit files open converted to today's model.
    compiler::InstallOldCircuitConversion();
    // Shape libraries first: the component definitions read next link to
    // their shapes by name. Then the component libraries and the circuit
    // file's definition and shape sections.
    InstallShapeLibraries();
    RegisterShapeStartup(steps);
    RegisterComponentLibraryStartup(steps);
    InstallComponentLibraries();
    // The [Printer] section keeps the default title block of new circuits
    // beside the header and footer of text printouts.
    RegisterSettingsSection("Printer", [](SectionFile& file) {
        TextPrintHeaders& texts = TextPrintHeaderTexts();
        return SerializeTitleBlock(file, texts.header, texts.footer);
    });
    steps.Add(StartupPhase::kDefaults, "schematic: title block and printouts", [] {
        ResetPrinterDefaults();
        TextPrintHeaderTexts() = TextPrintHeaders();
        return 0;
    });
    RegisterSettingsSection("Last Used Schematic Search Text", SerializeSchematicSearches);
    // The Attribute dialog's waveform presets and the LED colour table.
    RegisterSourcePresetSettings();
    RegisterLedColorSettings();
    steps.Add(StartupPhase::kDefaults, "schematic: waveform presets and LED colours", [] {
        ResetAllSourcePresets();
        ResetLedColorTable();
        return 0;
    });
    // Freeing or replacing shapes leaves no definition pointing at a freed
    // one, and shapes that a circuit brings reach the definitions naming them.
    ShapeLibraries().SetUsers(&ComponentShapeUsers());
    static app_ShapeFileChooser shapeFiles;
    ShapeLibraries().SetFileChooser(&shapeFiles);
    // The schematic editor: circuits open in the schematic window.
    InstallSchematicViewer();
    // The demos' drags and glides in a schematic, in its grid units.
    InstallDemoCircuitPort();
    // The editing of a circuit: rewiring, the cross-hair, and the Attribute
    // dialog that placing a part opens.
    InstallSchematicEditing();
    // Picture files dropped on a schematic become pictures there.
    InstallSchematicPictureDrops();
    // Before start-up binds the main bar's palette buttons to components.
    InstallPaletteButtonComponents();
    InstallAttributeDialog();
    InstallTextDocuments();
    InstallTextFileOpener();
    InstallModelLibraryWindows();
    InstallMonteCarloFileLoader();
    InstallLibraryDocumentWindows();
    InstallComponentInfoFiles();
    // The Component menu's preview draws its part as the schematic would.
    InstallComponentPreviewDrawing();
    // The plot and numeric output windows and the fields of analysis dialogs,
    // and the dialogs beside a run of the Analysis menu.
    InstallAnalysisWindowPorts();
    InstallExpressionFieldMenus();
    // Context help, keyword help and the Help menu show the help book.
    InstallHelpBook();
    InstallPlotWindows();
    filter::InstallFilterCircuitWindows();
    // Switches flipped on the schematic during a run.
    InstallSwitchRuns();
    InstallCharacteristicCurveWindow();
    // The Monte Carlo histogram windows and the performance functions' chooser.
    InstallMonteCarloWindows();
    InstallPerformanceWindows();
    InstallFFTWindows();
    Install3DWindows();
    static PerformanceFunctionChooser performanceFunctions;
    InstallPerformanceFunctions(&performanceFunctions);
    // The waveform files a User source offers and plays.
    InstallUserWaveformFiles(&UserWaveformFileLists());
    InstallWaveformCurves(&UserWaveformCurves());
    // The plot windows' Save Curves writes waveform files.
    InstallCurveFileWriter(&UserCurveFileWriter());
    // The Attribute dialog's waveform pages, curve plots, LED colours and presets.
    InstallAttributeDialogPlugins(&SourceCurveAndLedExtensions());
    InstallNumericOutputWindow();
    InstallPathDialog();
    // Watch lists, breakpoints, probe settings and the Dynamic modes.
    InstallInteractiveAnalysis(steps);
    InstallMultirunWindowPorts();
    // What the dialogs ask of analysis control and of the expression language.
    static app_AnalysisMode analysisMode;
    InstallAnalysisMode(&analysisMode);
    static app_NumericFields numericFields;
    InstallNumericFields(&numericFields);
    static app_LimitsDialog limitsDialog;
    shell::InstallLimitsDialog(&limitsDialog);
    static app_CircuitFormulas circuitFormulas;
    shell::InstallCircuitFormulas(&circuitFormulas);
    // Opening files, the start-up's requests and the batch jobs' windows.
    InstallDocumentFileOpener();
    static app_StartupRequests requests;
    InstallStartupRequests(&requests);
    static app_BatchWindowJobs batchWindows;
    InstallBatchWindowJobs(&batchWindows);
    static app_FilterDynamicModes filterDynamicModes;
    filter::InstallDynamicModePort(&filterDynamicModes);
    filter::RegisterFilterMessages();
}

void ComposeCommandChain(CMainFrame* frame) {
    if (frame) frame->SetNextCommandTarget(&AnalysisCommands());
    AnalysisCommands().SetNextCommandTarget(&ProbeCommands());
    ProbeCommands().SetNextCommandTarget(&DynamicAnalysis());
    DynamicAnalysis().SetNextCommandTarget(&WatchCommands());
    WatchCommands().SetNextCommandTarget(&MonteCarloWindowCommands());
    MonteCarloWindowCommands().SetNextCommandTarget(&PerformanceWindowCommands());
    PerformanceWindowCommands().SetNextCommandTarget(&FFTWindowCommands());
    FFTWindowCommands().SetNextCommandTarget(&ThreeDWindowCommands());
    ThreeDWindowCommands().SetNextCommandTarget(&TextCommands());
    TextCommands().SetNextCommandTarget(&ModelLimitsCommands());
    ModelLimitsCommands().SetNextCommandTarget(&RefreshModelsCommands());
    RefreshModelsCommands().SetNextCommandTarget(&ibis::IbisCommands());
    ibis::IbisCommands().SetNextCommandTarget(&LibraryCommands());
    LibraryCommands().SetNextCommandTarget(&ShapeEditorCommands());
    ShapeEditorCommands().SetNextCommandTarget(&AnimateCommands());
    AnimateCommands().SetNextCommandTarget(&PrintSetupCommands());
    PrintSetupCommands().SetNextCommandTarget(&filter::FilterCommands());
    filter::FilterCommands().SetNextCommandTarget(&schematic::GraphicObjectCommands());
    schematic::GraphicObjectCommands().SetNextCommandTarget(&HelpCommands());
    HelpCommands().SetNextCommandTarget(&DefaultPropertiesCommands());
    // Last: the entries whose windows are not built yet, and the greying of
    // entries nothing before answered.
    DefaultPropertiesCommands().SetNextCommandTarget(&UnbuiltCommands());
    InstallLibraryMenu();
    // The schematic's entries (Edit > Box and Change, Options > View) stand
    // in the menus from the start, greyed until a schematic claims them.
    InstallComponentMenu();
}
