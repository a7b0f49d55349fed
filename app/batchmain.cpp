// The program's entry point: the batch runner without windows.
//
// Most batch runs are unwatched (no display, or the toolkit's off-screen
// platform) and spend more time loading the window layer than running. Such a
// run of SPICE text jobs is made here, by a program that links nothing of the
// toolkit, with the same start-up, jobs, output and settings file as the
// window program. Everything else (a display, interactive use, named files,
// printing, schematic circuits, a first start without tarn.dat, whose fonts
// and colours the toolkit measures) goes to the window program beside this
// one, started in this process's place with the same arguments.
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/batchprogram.h"
#include "app/engine.h"
#include "core/chars.h"
#include "core/cmdline.h"
#include "core/desktop.h"
#include "core/memory.h"
#include "core/paths.h"
#include "core/recentlist.h"
#include "core/result.h"
#include "core/settings.h"
#include "core/startup_registry.h"
#include "platform/profile.h"
#include "shell/batch.h"
#include "shell/document.h"
#include "shell/messages.h"
#include "shell/services.h"

namespace {

// The window program, beside this one.
constexpr const char* kWindowProgram = "tarnwick-gui";

// As the window program's toolkit decides: nobody watches without a display
// unless a platform is named, or on the off-screen platform.
bool bm_Unwatched() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform)
        return std::strncmp(platform, "offscreen", 9) == 0 && (platform[9] == 0 || platform[9] == ':');
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (!display || !*display) && (!wayland || !*wayland);
}

// Whether this program runs the command line as the window program would: an
// unwatched @ batch that prints nothing, names no other file, and whose jobs
// are SPICE texts that exist where the batch names them (the window program
// searches the paths of their kinds for the others), with a tarn.dat that
// holds the screen it was written for. `width` and `height` receive that screen.
bool bm_RunsHere(const char* commandLine, int* width, int* height) {
    if (!bm_Unwatched()) return false;
    std::string line(commandLine);
    line.push_back(0);
    char batchName[kPathSize];
    TakeCommandLineToken(line.data(), batchName, sizeof batchName);
    if (batchName[0] != '@') return false;
    const bool save = FindCommandLineSwitch(line.data(), "/SAVE") >= 0;
    for (const char* print : {"/P", "/PA", "/PC"})
        if (FindCommandLineSwitch(line.data(), print) >= 0) return false;
    char other[kPathSize];
    TakeCommandLineToken(line.data(), other, sizeof other);
    if (other[0]) return false;

    char path[kPathSize];
    CopyTextBounded(path, batchName + 1, sizeof path);
    TrimSpaces(path);
    if (!path[0] || MakeBatchFilePath(path)) return false;
    std::vector<BatchJobFile> jobs;
    if (!ListBatchJobs(path, save, &jobs)) return false;
    for (const BatchJobFile& job : jobs) {
        if (job.line.printCircuit || job.line.printAnalysis) return false;
        if (!IsSpiceTextName(job.path) || CheckFileExists(job.path.c_str()) != 0) return false;
    }
    char settings[kPathSize];
    MakeHomePath(settings, "tarn.dat");
    return ReadStoredScreenSize(settings, width, height);
}

// Starts the window program in this process's place; returns only when it
// could not, having said why.
int bm_ExecWindowProgram(char** argv) {
    std::string path = ProgramDirectory();
    path += '/';
    path += kWindowProgram;
    execv(path.c_str(), argv);
    std::fprintf(stderr, "Tarnwick cannot start its window program %s: %s\n", path.c_str(), std::strerror(errno));
    return 127;
}

// The screen this run has: the one tarn.dat was written for, so that what
// depends on it (the default tool bars, the stored window placement) stays as
// the window program left it.
class bm_StoredScreen final : public ScreenPort {
public:
    bm_StoredScreen(int width, int height) : width_(width), height_(height) {}
    void GetScreenSize(int* width, int* height) override {
        *width = width_;
        *height = height_;
    }

private:
    int width_;
    int height_;
};

// The jobs this program runs are SPICE texts that exist where the batch names
// them: each is a text document, its path completed as the window program's
// file-type table completes a text's (on the data path). It opens nothing:
// the batch jobs open their texts themselves.
class bm_TextJobResolver final : public DocumentOpenerPort {
public:
    int ResolveDocumentExtension(char* path, size_t, int, int) override {
        if (!IsSpiceTextName(path)) return -1;
        CompleteFilePath(path, kPathData);
        return kDocText;
    }
    int OpenFileOfKind(const char*, int) override { return kResultNotBuilt; }
};

}  // namespace

int main(int argc, char** argv) {
    char* commandLine = JoinCommandLine(argc, argv);
    if (!commandLine) {
        std::fprintf(stderr, "Error: Insufficient memory.\n");
        return 1;
    }
    InitProgramDirectory();
    int width = 0;
    int height = 0;
    if (!bm_RunsHere(commandLine, &width, &height)) {
        MemFree(commandLine);
        return bm_ExecWindowProgram(argv);
    }

    // Dates and characters follow the user's locale, as in the window
    // program, whose toolkit takes it; numbers in logs and output files keep
    // the point their readers expect. A locale that acts as the C locale the
    // program starts in is not loaded: where the system has no archive of its
    // locales (as containers and build machines often have not), that is a
    // dozen files read and mapped, a tenth of a small batch run.
    if (!EnvironmentLocaleIsC(environ)) {
        std::setlocale(LC_ALL, "");
        std::setlocale(LC_NUMERIC, "C");
    }

    ComposeEngine();
    RegisterShellBaseMessages();
    InstallShellBaseServices();
    RegisterShellBaseStartup(StartupSteps());
    InstallUnattendedMessageWindows();
    static bm_TextJobResolver resolver;
    InstallDocumentOpener(&resolver);
    static bm_StoredScreen screen(width, height);
    InstallScreen(&screen);
    // The sections of the subsystems only the window program has stay as it wrote them.
    KeepSectionsWithoutOwner();
    InitRecentLists();

    StartupSteps().Run(StartupPhase::kApplication);
    // The profile keeps the user and company names beside tarn.dat.
    char profilePath[kPathSize];
    MakeHomePath(profilePath, "TW8DEMO.INI");
    platform::Profile profile(profilePath);
    platform::SetAppProfile(&profile);

    bool failed = ProcessCommandLine(commandLine) != kStartupContinue;
    if (!failed) {
        PrintStartupState(commandLine, {});
        // A file start-up was to read and could not has said why.
        if (Startup().startupFilesRefused) {
            std::printf("Start-up files:      %d not read, as the messages above say\n", Startup().startupFilesRefused);
            failed = true;
        }
        if (!RunStartupBatch()) failed = true;
        // As the window program does when its unseen main window closes.
        const int saved = SaveSettingsFile();
        std::printf("Settings saved:      %s\n", saved == 0 ? "yes" : "failed");
        if (saved) failed = true;
    }
    StartupSteps().Run(StartupPhase::kShutdown);
    platform::SetAppProfile(nullptr);
    MemFree(commandLine);
    const int status = failed ? 1 : 0;
#if defined(TW_QUICK_EXIT)
    // Every file is written and closed: what is left only gives back memory
    // the process is about to lose.
    std::fflush(nullptr);
    _exit(status);
#endif
    ReleaseStartupState();
    return status;
}
