// The main frame: the program's one top-level window, an MDI frame with the
// menu bar (menu 128), the status bar and all document windows. It routes
// commands before the views, answers cursor and menu prompts, and runs the
// ordered shutdown: the quit question, the save questions, tarn.dat.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/frame.h"
#include "platform/menu.h"
#include "shell/mainbuttons.h"
#include "shell/ui/statusbar.h"

// Command ids the main frame handles itself.
constexpr int kCmdExit = 12513;       // File > Exit
constexpr int kCmdStatusBar = 18432;  // Options > Status Bar
constexpr int kCmdMainToolBar = 18431;         // Options > Main Tool Bar (Ctrl+0)
constexpr int kCmdDefaultMainToolBar = 17302;  // Options > Default Main Tool Bar
constexpr int kCmdRecentFileFirst = 18600;
constexpr int kCmdRecentFileLast = 18619;
constexpr int kCmdFirstComponent = 32000;
constexpr int kCmdFileNew = 11400;   // File > New... (Ctrl+N)
constexpr int kCmdFileOpen = 57601;  // File > Open... (Ctrl+O)
constexpr int kCmdFileSaveAs = 57604;
constexpr int kCmdFilePrintSetup = 57606;
// Edit: the whole window as a picture, on the clipboard or in a file.
constexpr int kCmdCopyWindowWmf = 17221;
constexpr int kCmdCopyWindowFile = 17222;
constexpr int kCmdCopyWindowEmf = 17223;
constexpr int kCmdFilePaths = 11100;       // File > Paths...
constexpr int kCmdFileCleanup = 296;       // File > Cleanup...
constexpr int kCmdLoadMonteCarloFile = 17102;  // File > Load MC File...
constexpr int kCmdEditFindInFiles = 1800;  // Edit > Find in Files...
constexpr int kCmdFileRevert = 12506;        // File > Revert (Ctrl+Alt+R), served by the document views
constexpr int kCmdAddPage = 12200;           // Edit > Add Page, served by the schematic view
constexpr int kCmdDeletePage = 12208;        // Edit > Delete Page...
constexpr int kCmdWindowsCascade = 57650;    // Windows > Cascade (Shift+F5)
constexpr int kCmdWindowsTileHorizontal = 57651;
constexpr int kCmdWindowsTileVertical = 57652;  // Windows > Tile Vertical (Shift+F4)
constexpr int kCmdAnalysisWindow = 17151;       // Analysis Window (F4) of the analysis menu
constexpr int kCmdWindowsOverlap = 17304;
constexpr int kCmdWindowsMaximize = 17305;
constexpr int kCmdWindowsShapeEditor = 17309;  // served by the schematic editor's Shape Editor
constexpr int kCmdUserDefinitions = 18412;  // Options > User Definitions
constexpr int kCmdStatistics = 1021;        // Help > Statistics... (Alt+Z)
constexpr int kCmdTransient = 17620;        // Analysis > Transient... (Alt+1), AC, DC follow
constexpr int kCmdStateVariables = 5400;    // Analysis > State Variables Editor... (F12)
constexpr int kCmdDistortion = 17628;
// Probe Transient, AC, DC (Ctrl+Alt+1 to 3), served by analysis control.
constexpr int kCmdProbeTransient = 17623;
constexpr int kCmdDynamicAcMode = 17626;  // Analysis > Dynamic AC (Alt+5), served by analysis control
constexpr int kCmdDynamicDcMode = 17627;  // Analysis > Dynamic DC (Alt+4)
// Entries whose commands analysis control carries out and enables.
constexpr int kCmdTransferFunctionDialog = 17230;  // Analysis > Transfer Function... (Alt+7)
constexpr int kCmdSensitivityDialog = 17250;       // Analysis > Sensitivity... (Alt+6)
constexpr int kCmdShowAllPathsDialog = 17440;      // Options > Show All Paths (the digital Path dialog)
constexpr int kCmdGlobalSettingsDialog = 18410;    // Options > Global Settings... (Ctrl+Shift+G)
constexpr int kCmdDefaultPropertiesDialog = 18419;  // Options > Default Properties For New Circuits... (Alt+F10)
// The title: the product name and its version.
constexpr const char* kProductTitle = "Tarnwick";
constexpr const char* kProductVersion = "8.0.1.0";

// Flags of CMainFrame::ApplyToAllDocuments.
enum ApplyFlags : unsigned {
    kApplyInvalidate = 0x0001,
    kApplyShowFrame = 0x0002,
    kApplyHideOthers = 0x0004,
    kApplyMarkChanged = 0x0008,
    kApplyClose = 0x0010,
    kApplyRefresh = 0x0040,
    kApplyCloseClass8 = 0x0200,
    kApplyCloseClass16 = 0x0400,
    kApplyCloseClass32 = 0x0800,
    kApplyRedrawNow = 0x1000,
};

// File > Load MC File: the failing runs of a Monte Carlo numeric output made
// into circuits of their own. Its owner comes after the shell; the null
// object answers that the feature is not available.
class MonteCarloFilePort {
public:
    virtual ~MonteCarloFilePort() = default;
    // Asks for the numeric output file and opens the cases (reporting what
    // goes wrong itself).
    virtual void LoadMonteCarloFile(platform::Window* parent) = 0;
};
MonteCarloFilePort& MonteCarloFiles();
// Returns the port installed before; null restores the null object.
MonteCarloFilePort* InstallMonteCarloFiles(MonteCarloFilePort* port);

// Picture files dropped on a circuit window become pictures on its
// schematic. The schematic editor implements it; the null object places
// nothing, so the file is opened by its kind as any other.
class PictureDropPort {
public:
    virtual ~PictureDropPort() = default;
    // `path` dropped at `screen` (screen coordinates); `placed` counts the
    // pictures this drop has placed already. True when the file became a
    // picture.
    virtual bool DropPicture(const char* path, platform::Point screen, int placed) = 0;
};
PictureDropPort& PictureDrops();
PictureDropPort* InstallPictureDrops(PictureDropPort* port);

class CMainFrame : public platform::MainFrame {
public:
    CMainFrame();
    ~CMainFrame() override;

    // Makes the window with menu 128 and the product title (hidden until
    // shown). False when the window cannot be made.
    bool LoadFrame();
    // The main menu (menu 128) and its pop-ups by position: 0 File,
    // 1 Edit, 2 Component, 3 Windows, 4 Options, 5 Analysis, 6 Design,
    // 7 Model, 8 Help.
    platform::Menu& MainMenu() { return *menu_; }
    // The target set with SetNextCommandTarget, where the chain ends whether
    // or not a window is active.
    platform::CommandTarget* TailCommandTarget() { return platform::CommandTarget::NextCommandTarget(); }

    // --- status bar
    // Creates the main status bar, visible or hidden; false when its panes
    // cannot be set.
    bool CreateMainStatusBar(bool visible);
    bool SetMainIndicators();
    void SetPaneTextFitted(int paneId, const char* text);
    void SetStatusText(const char* text);
    // Shows the prompt of an id in the message pane; returns the id shown
    // before (-1 without a bar).
    int SetStatusTextById(int id);
    // The message pane's text (empty when the bar is hidden or missing),
    // cut to length - 1 bytes.
    void GetStatusText(char* buffer, int length) const;
    int SetRunStateText(const char* text);
    int SetRunStateTextById(int id);
    void UpdateRunStateText();
    void ToggleStatusBar();
    void UpdateClockTimer();
    bool IsClockRunning() const { return clockRunning_; }
    // One clock tick: the clock pane shows the local time.
    void ClockTick();
    // Shows a prompt; while the bar exists the menu and cursor prompts land here.
    CStatusBar2& StatusBar() { return statusBar_; }
    bool HasStatusBar() const { return statusBarCreated_; }
    // How often the message pane was written (repeated prompts by id are not).
    int StatusRepaintCount() const { return statusRepaints_; }

    // --- progress over the message pane
    void BeginProgress(int maximum);
    void EndProgress();

    // --- life cycle
    // Start-up placement: the stored placement when there is one (true),
    // otherwise exactly the desktop's work area (false).
    bool PlaceAtStart();
    // Start-up of a frame nobody will see (an off-screen run that ends at
    // once): it is neither placed nor shown, and its status bar is not made,
    // since laying either out loads every font of the desktop. The settings
    // keep the status bar's flag as asked and, when the frame goes, the
    // window placement stored by the last run that had a window.
    void StartUnseen(bool statusBarVisible);
    bool IsUnseen() const { return unseen_; }
    // Closes as the close box does; `askQuit` false skips the quit question
    // (console runs have nobody to ask). True when the window has gone.
    bool CloseFrame(bool askQuit = true);
    // Result of writing tarn.dat when the window was destroyed (-1: not yet).
    int settingsSaveResult = -1;
    // Restores the frame when minimised, activates it and brings it to the top.
    void RestoreAndActivate();
    // Opens each file as a document of the kind its name gives, as files
    // dropped on the frame are (circuits and models not under an analysis).
    void OpenFiles(const std::vector<std::string>& paths);
    // Files dropped at `p` (frame client coordinates): pictures onto the
    // schematic under the point, every other file opened by its kind.
    void DropFiles(const std::vector<std::string>& paths, platform::Point p);
    // Applies flag-selected actions to every document with a view.
    void ApplyToAllDocuments(unsigned flags, platform::Window* except = nullptr);
    // Idle work: saves the changed documents once "AutoSaveMin" minutes have
    // passed since the last auto-save (held back during runs and dialogs).
    void CheckAutoSave();
    // Seconds of the monotonic clock at the last auto-save (0 at start).
    long long lastAutoSaveSeconds = 0;

    // The two words of the Dynamic AC/DC mode (owned by analysis control; the
    // mode's flag is the run state's).
    int dynamicWords[2] = {0, 0};
    // Document of the Watch window (owned by analysis control).
    void* watchDocument = nullptr;

    // --- main tool bars (File, Edit, Component, Windows, Options, Analysis)
    // Makes the six bars from the main button list with the shown flags of
    // the profile and docks them in a row along the top; false when a bar
    // cannot be made. Nothing is made in a command-line or batch run.
    bool CreateToolBars();
    bool HasToolBars() const { return toolBarsCreated_; }
    // Shows or hides each button by its entry's shown flag, tidies the
    // separators, and hides a bar whose group shows no button; with refresh
    // the button states are asked again.
    void ApplyMainButtonVisibility(bool refresh);
    void DockMainBarsInRow();
    // Every bar shown with its buttons, in the default row.
    void RestoreDefaultMainLayout();
    // Each bar's shown flag from whether it is visible now.
    void SaveMainBarShownFlags();
    // The bars' places from the profile and to it (the window's closing).
    void LoadBarState();
    void SaveBarState();
    // The palette buttons' pictures again (after they were edited).
    void RefreshPaletteStrip();
    // The palette buttons bound again after the component libraries changed.
    void RebindPaletteButtons();
    // Options > Main Tool Bar: any bar visible hides all, else shows all.
    void ToggleMainToolBars();
    bool AnyMainBarVisible() const;
    // The user's choice per bar (1 = shown).
    int mainBarShown[6] = {1, 1, 1, 1, 1, 1};

    // --- the nine component palettes (ids 14950 to 14958)
    // Made hidden at the left side and filled from the libraries; nothing is
    // made in a command-line or batch run. False when a palette cannot be made.
    bool CreateComponentPalettes();
    bool HasComponentPalettes() const { return palettesCreated_; }
    // Each palette's components again from the loaded libraries, its title
    // and sizes; an empty palette is hidden.
    void RefreshComponentPalettes();
    const std::vector<shell::PaletteComponent>& PaletteContents(int palette) const { return paletteEntries_[palette]; }
    // Options > Component Palettes > n: shows a hidden palette, hides a shown one.
    void ToggleComponentPalette(int palette);
    bool IsComponentPaletteVisible(int palette) const;
    // The palette's window takes its name as title and shows or hides (an
    // empty palette stays hidden).
    void SetComponentPaletteChoice(int palette, bool shown);
    // While a run builds and runs its circuit the palettes take no choice and
    // floating ones are out of the way.
    void DisablePalettesForRun();
    void EnablePalettesAfterRun();
    // Each palette's visibility from the profile and to it; an empty palette
    // stays hidden.
    void LoadPaletteState();
    void SavePaletteState();

    // --- command routing
    bool OnCommand(int id) override;
    bool OnUpdateCommand(platform::CommandState& state) override;

protected:
    void OnTimer(int id) override;
    bool OnClose() override;
    void OnDestroy() override;
    void OnSetFocus() override;
    void OnDropFiles(const std::vector<std::string>& paths, platform::Point p) override;
    void OnDockBarHover(int id, int command) override;
    void OnDockBarMouseDown(int id) override;
    void OnPickListChosen(int id, int index) override;
    void OnPickListHover(int id, int index) override;

private:
    bool OnMainBarCommand(int id);
    bool OnUpdateMainBarCommand(platform::CommandState& state);
    bool OnPaletteCommand(int id);
    bool OnUpdatePaletteCommand(platform::CommandState& state);
    std::vector<platform::DockToolItem> MainBarItemsOf(int bar) const;
    void BuildMainMenu();

    std::unique_ptr<platform::Menu> menu_;
    CStatusBar2 statusBar_;
    bool statusBarCreated_ = false;
    bool clockRunning_ = false;
    bool progress_ = false;
    int statusRepaints_ = 0;
    // The prompt a main bar's button or free space put in the status bar (empty: none).
    std::string barPrompt_;
    bool askQuit_ = true;
    bool unseen_ = false;
    bool toolBarsCreated_ = false;
    bool palettesCreated_ = false;
    std::vector<shell::PaletteComponent> paletteEntries_[shell::kComponentPalettes];
    bool paletteRunFlag_[shell::kComponentPalettes] = {};
    std::unique_ptr<shell::PaletteRunPort> paletteRun_;
};

// The main frame while it exists (null before start-up made it and after
// its window was destroyed).
CMainFrame* GetMainFrame();
void SetMainFrame(CMainFrame* frame);

// True when an analysis is active, the current circuit and its analysis view
// exist and the Dynamic AC/DC mode is off.
bool InAnalysisMode();
// The number of file-backed documents with unsaved changes.
int CountChangedDocuments();
// ApplyToAllDocuments with kApplyHideOthers and the view's window.
void HideOtherDocumentWindows(platform::Window* view);
