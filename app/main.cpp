// The program's entry point.
//
// With a display the program is the interactive MDI application: it starts up,
// runs its message loop until the main window closes, and ends. Without one
// (and in batch runs) nobody can answer or close a window, so it starts up the
// same way on the toolkit's off-screen platform (off-screen, its main window is
// made but never placed, shown or painted), prints what it read and built,
// and closes the main window at once, which writes tarn.dat as a user's close
// does. Message boxes then go to the standard error stream.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/batchprogram.h"
#include "app/compose.h"
#include "multirun/ui/defaultsheet.h"
#include "multirun/ui/dynamic.h"
#include "multirun/ui/mcwindow.h"
#include "multirun/ui/probemode.h"
#include "multirun/ui/watchwindow.h"
#include "analysis/ui/commands.h"
#include "analysis/ui/exprmenus.h"
#include "analysis/globalsettings.h"
#include "analysis/ui/limitsdlg.h"
#include "analysis/logs.h"
#include "analysis/messages.h"
#include "analysis/start.h"
#include "compiler/analysisstmts.h"
#include "compiler/compiled.h"
#include "compiler/defines.h"
#include "compiler/driver.h"
#include "compiler/limitwriter.h"
#include "compiler/messages.h"
#include "compiler/spicereader.h"
#include "compiler/support.h"
#include "core/cmdline.h"
#include "core/memory.h"
#include "core/paths.h"
#include "core/recentlist.h"
#include "core/result.h"
#include "core/settings.h"
#include "core/startup_registry.h"
#include "devices/loads.h"
#include "devices/opamp.h"
#include "document/cirdoc.h"
#include "document/docmessages.h"
#include "document/ui/docopen.h"
#include "document/spicedoc.h"
#include "engine/messages.h"
#include "expr/derivative.h"
#include "expr/messages.h"
#include "expr/runstate.h"
#include "expr/startup.h"
#include "ibis/settings.h"
#include "library/librarycmds.h"
#include "models/libindex.h"
#include "models/messages.h"
#include "models/startup.h"
#include "platform/app.h"
#include "platform/dialog.h"
#include "plots/ui/animatewait.h"
#include "plots/g2ddoc.h"
#include "plots/ui/g2dview.h"
#include "plots/ui/plotwindows.h"
#include "shell/ui/app.h"
#include "shell/batch.h"
#include "shell/document.h"
#include "shell/ui/help.h"
#include "shell/ui/mainframe.h"
#include "shell/report.h"
#include "text/findfilesdlg.h"
#include "text/numoutwindow.h"
#include "text/textdoc.h"
#include "text/textopener.h"
#include "schematic/printchoice.h"
#include "schematic/shapeeditdlg.h"

namespace {

// The files the command line named, in order, each with what opening it gave.
std::vector<NamedStartupFile> main_namedFiles;

// The document layer's opener, recording what the command line asked for so
// that an off-screen run can tell what it opened.
class main_RecordingOpener final : public DocumentOpenerPort {
public:
    int ResolveDocumentExtension(char* path, size_t size, int mode, int kind) override {
        return inner_->ResolveDocumentExtension(path, size, mode, kind);
    }
    int OpenFileOfKind(const char* path, int kind) override {
        const int result = inner_->OpenFileOfKind(path, kind);
        if (recording_) main_namedFiles.push_back({path, result});
        return result;
    }
    void Wrap(DocumentOpenerPort* inner) { inner_ = inner; }
    void SetRecording(bool on) { recording_ = on; }

private:
    DocumentOpenerPort* inner_ = nullptr;
    bool recording_ = true;
};
main_RecordingOpener main_opener;

// The program runs on what the composition root installs; the command line's
// opener is wrapped so that an off-screen run can tell what it opened.
void main_InstallServices() {
    ComposeEngine();
    ComposeWindows();
    main_opener.Wrap(&DocumentOpener());
    InstallDocumentOpener(&main_opener);
}

// Off-screen, a message box prints its caption and text and is answered with
// its first (default) button; any other dialog is cancelled.
int main_AnswerModal(platform::ModalRequest& request) {
    if (auto* box = dynamic_cast<CMessageBoxDlg*>(&request)) {
        fprintf(stderr, "%s\n", UnattendedMessageText(box->Record()).c_str());
        return UnattendedAnswer(box->Record(), box->Buttons());
    }
    return platform::dlgid::Cancel;
}

// Whether every named circuit compiled and every requested run went to its
// end: the exit status tells scripts what the messages told the user.
// Compiles `document` and, with /T, /A or /D, runs the analysis hidden to its
// end, printing what it built and ran; whether all of it succeeded.
bool main_CompileAndRun(CCTDoc* document, const std::string& path, int analysis) {
    bool allRan = true;
    // With /T, /A or /D the analysis starts as a hidden one (no window
    // off-screen); without, the circuit is only compiled.
    const bool run = analysis >= 0 && analysis <= 2;
    AnalysisStartMode hidden;
    hidden.hidden = true;
    SetAnalysisKind(run ? analysis : 0);
    const int rc = run ? RunAnalysis(document, analysis, hidden) : RunCircuitCompiler(document, 1);
    const CompiledCircuit* compiled = FindCompiledCircuit(document);
    if (rc || !compiled) {
        allRan = false;
        printf("Circuit compiled:    %s: failed, as the messages above say\n", path.c_str());
    } else {
        int devices = 0;
        for (const DeviceList& list : compiled->devices.lists) devices += list.pool.count;
        printf("Circuit compiled:    %s: %d parts, %d nodes, %d unknowns, %d device records\n", path.c_str(),
               document->objects.count, compiled->analogNodeCount, compiled->unknownCount, devices);
        const char* label = "Analysis limits:    ";
        for (const std::string& statement :
             {FormatTranStatement(document), FormatAcStatement(document), FormatDcStatement(document)}) {
            if (statement.empty()) continue;
            printf("%s %s\n", label, statement.c_str());
            label = "                    ";
        }
        if (run && analysis::ShownSession()) {
            printf("Analysis started:    %s, %d equations, numeric output %s\n", AnalysisKindName(analysis),
                   analysis::ShownSession()->engine.MatrixSize, analysis::ShownSession()->numericOutput.Path().c_str());
            // The runs go to their end; the curves are what the plot window would show.
            const int ran = RunOpenAnalysis(document);
            const CG2DDoc* plot = AnalysisDocumentOf(document);
            int points = 0;
            if (plot)
                for (int i = 0; i < plot->PlottedCount; ++i)
                    points += plot->Curves[static_cast<size_t>(i)].PointIndex + 1;
            if (ran == 0 && plot)
                printf("Analysis run:        %d run%s, %d curve%s, %d points stored\n", plot->Runs.Count,
                       plot->Runs.Count == 1 ? "" : "s", plot->PlottedCount, plot->PlottedCount == 1 ? "" : "s",
                       points);
            else
                printf("Analysis run:        failed, as the messages above say\n");
            if (ran != 0 || !plot) allRan = false;
            if (analysis::ShownSession() && analysis::ShownSession()->numericOutput.WriteFailed()) {
                printf("Numeric output:      not written, as the messages above say\n");
                allRan = false;
            }
        } else if (run) {
            allRan = false;
        }
    }
    if (run) CloseAnalysis(document);
    ClearCompileArrays(document, kClearAllCompileArrays);
    SetAnalysisKind(-1);
    return allRan;
}

// Whether every named circuit compiled and every requested run went to its
// end: the exit status tells scripts what the messages told the user.
bool main_CompileNamedTexts() {
    bool allRan = true;
    const int analysis = Startup().requestedAnalysis;
    for (const NamedStartupFile& file : main_namedFiles) {
        if (!IsSpiceTextName(file.path)) {
            // A schematic circuit runs in the window it opened in, hidden.
            if (analysis < 0 || analysis > 2) {
                // Any other named file (a library, a picture) that did not
                // open has had its message; the run still failed.
                if (file.result) {
                    printf("File:                %s, not opened\n", file.path.c_str());
                    allRan = false;
                }
                continue;
            }
            auto* circuit = file.result == 0 ? dynamic_cast<CCTDoc*>(FindDocumentByPath(file.path.c_str())) : nullptr;
            if (!circuit) {
                printf("Circuit:             %s, not opened: the analysis did not run\n", file.path.c_str());
                allRan = false;
            } else if (!main_CompileAndRun(circuit, file.path, analysis)) {
                allRan = false;
            }
            continue;
        }
        // The text runs in the window it opened in: a second copy of a large
        // deck would be read and held beside it for the whole run.
        if (auto* opened = file.result == 0 ? dynamic_cast<CCTDoc*>(FindDocumentByPath(file.path.c_str())) : nullptr) {
            if (!main_CompileAndRun(opened, file.path, analysis)) allRan = false;
            ReleaseSpiceReader(opened);
            ReleaseDefineTable(opened);
            continue;
        }
        std::unique_ptr<CCTDoc> document;
        // A file that did not open has had its message: it is not read again,
        // which would say the same thing twice.
        const int loaded = file.result ? file.result : LoadSpiceTextDocument(file.path.c_str(), &document);
        if (loaded) {
            // Why it was not read is said in words, naming the file.
            if (loaded != kResultShown && !file.result) ReportMessage(MessageRequest(loaded).Args(file.path.c_str()));
            printf("Circuit text:        %s, not read\n", file.path.c_str());
            allRan = false;
            continue;
        }
        if (!main_CompileAndRun(document.get(), file.path, analysis)) allRan = false;
        ReleaseSpiceReader(document.get());
        ReleaseDefineTable(document.get());
    }
    return allRan;
}

// Whether start-up left out a file it was to read (each has said why).
bool main_StartupFilesRefused() {
    const int refused = Startup().startupFilesRefused;
    if (refused) printf("Start-up files:      %d not read, as the messages above say\n", refused);
    return refused > 0;
}

const char* main_PaneName(int id) {
    switch (id) {
    case kPaneRunState: return "run state";
    case kPaneProgress: return "progress";
    case kPaneMessage: return "message";
    case kPaneTrack: return "track";
    case kPaneClock: return "clock";
    default: return "?";
    }
}

// What start-up built: the main window, its menu bar and status bar.
void main_PrintWindow(const CMainFrame& frame, bool offscreen) {
    printf("Main window:         \"%s\"%s%s\n", frame.Title().c_str(), offscreen ? ", off-screen" : "",
           frame.IsUnseen() ? ", not shown" : "");
    std::string menus;
    for (const std::string& title : frame.MenuBarTitles()) {
        menus += ' ';
        for (char c : title)
            if (c != '&') menus += c;
    }
    printf("Menu bar:           %s\n", menus.c_str());
    std::string panes;
    for (int i = 0; i < frame.StatusPaneCount(); ++i) {
        const int id = frame.StatusPaneId(i);
        panes += std::string(i ? ", " : " ") + main_PaneName(id) + " (" + std::to_string(id) + ")";
    }
    if (frame.HasStatusBar())
        printf("Status bar:         %s%s\n", panes.c_str(), frame.IsStatusBarVisible() ? "" : ", hidden");
    std::string windows;
    for (CDoc* doc = FirstDocument(); doc; doc = doc->NextDocument())
        windows += std::string(" ") + (doc->pathName[0] ? doc->pathName : "(untitled)");
    printf("Document windows:   %s\n", windows.empty() ? " (none)" : windows.c_str());
}

void main_Shutdown() {
    // Windows go while the toolkit still lives: a dialog left open by a run
    // would otherwise be destroyed with the program's static objects, after it.
    // Its circuit may be closed already, so nothing is stored.
    DiscardLimitsDialog();
    main_namedFiles.clear();
    InstallDocumentOpener(nullptr);
    InstallStartupRequests(nullptr);
    ReleaseStartupState();
}

}  // namespace

int main(int argc, char** argv) {
    main_InstallServices();
    InitRecentLists();

    char* commandLine = JoinCommandLine(argc, argv);
    if (!commandLine) {
        fprintf(stderr, "Error: Insufficient memory.\n");
        return 1;
    }

    // The toolkit sees the program's name only: the command line is the
    // program's own ("/T", "@batch.txt").
    platform::Application toolkit(1, argv);
    const bool offscreen = toolkit.IsOffscreen();
    if (offscreen) platform::SetModalAnswerer(main_AnswerModal);

    int status = 0;
    bool runFailed = false;
    {
        CSimulatorApp theApp;
        // One instance per desktop; an off-screen run has no desktop to share,
        // and nobody to show its main window to.
        if (offscreen) theApp.instanceName.clear();
        theApp.frameUnseen = offscreen;
        const bool runLoop = theApp.InitInstance(commandLine);
        main_opener.SetRecording(false);
        CMainFrame* frame = GetMainFrame();
        ComposeCommandChain(frame);
        if (theApp.OtherInstanceFound()) {
            if (theApp.HandedOverFiles() > 0)
                fprintf(stderr, "Tarnwick is already running; it opens the named files.\n");
            else
                fprintf(stderr, "Tarnwick is already running; it has been brought to the front.\n");
        } else if (offscreen || BatchMode()) {
            PrintStartupState(commandLine, main_namedFiles);
            if (frame) main_PrintWindow(*frame, offscreen);
            if (!main_CompileNamedTexts()) runFailed = true;
            if (main_StartupFilesRefused()) runFailed = true;
            if (BatchMode() && Startup().batchFile && !RunStartupBatch()) runFailed = true;
            if (!frame || (!runLoop && theApp.ExitCode() != 0)) {
                printf("Start-up failed: exit status %d\n", theApp.ExitCode());
            } else {
                // As closing the main window does: the settings go back to tarn.dat.
                frame->CloseFrame(false);
                printf("Settings saved:      %s\n", frame->settingsSaveResult == 0 ? "yes" : "failed");
                // Settings that did not reach the disk are lost work as well.
                if (frame->settingsSaveResult != 0) runFailed = true;
            }
        } else if (runLoop) {
            theApp.Run();
        }
        status = theApp.ExitInstance();
        if (status == 0 && runFailed) status = 1;
    }

    MemFree(commandLine);
    main_Shutdown();
    platform::SetModalAnswerer(nullptr);
#if defined(TW_QUICK_EXIT)
    // Every file is written and closed by now. Off-screen, the toolkit's
    // teardown and the libraries' static destructors only give memory back
    // that the process is about to lose anyway; with a display the toolkit
    // still hands the clipboard over on its way out, so it goes as usual.
    if (offscreen) {
        fflush(nullptr);
        _exit(status);
    }
#endif
    return status;
}
