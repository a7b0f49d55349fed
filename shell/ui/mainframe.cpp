/*
 * Runs the application's main window: its menu bar, status bar, progress pane, closing sequence,
 * dropped files and command routing. Commands and their menu states take parallel paths through
 * OnCommand and OnUpdateCommand: the active view, the analysis window and the bars get their turn
 * before the frame's own switch, and both paths must keep the same order. Status texts pass
 * through a few setters that remember the last message id to avoid repeated work. OnClose decides
 * whether the window may go; OnDestroy then stores the placement, bars and settings.
 */
#include "shell/ui/mainframe.h"

#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>

#include "core/cmdline.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/port.h"
#include "core/preferences.h"
#include "core/properties.h"
#include "core/result.h"
#include "core/settings.h"
#include "platform/app.h"
#include "shell/ui/app.h"
#include "shell/ui/cleanup.h"
#include "shell/ui/colortable.h"
#include "shell/ui/demoplayer.h"
#include "shell/document.h"
#include "shell/mainbuttons.h"
#include "shell/ui/filetypes.h"
#include "shell/ui/menus.h"
#include "shell/messageids.h"
#include "shell/messages.h"
#include "shell/ui/newdoc.h"
#include "shell/ui/pathsdlg.h"
#include "shell/ui/prefsheet.h"
#include "shell/report.h"
#include "shell/ui/smalldlgs.h"
#include "shell/ui/statsdlg.h"
#include "shell/ui/tipdlg.h"
#include "shell/ui/windowprint.h"

namespace {

// Not owned. The destructor and OnDestroy clear it only when it still points to the frame that is
// going, so a frame set in the meantime is kept.
CMainFrame* mf_mainFrame = nullptr;

// The Dynamic DC analysis kind and the Graphic mode command.
constexpr int mf_kDynamicDcKind = 5;
constexpr int mf_kModeGraphic = 17586;

// Width templates of the panes, used when the string table lacks them.
struct mf_PaneTemplate {
    int id;
    const char* text;
};
constexpr mf_PaneTemplate mf_kPaneTemplates[] = {
    {kPaneRunState, "XXXXXXXXXXXXXXXXX"},
    {kPaneProgress, "100%"},
    {kPaneMessage, "    "},
    {kPaneTrack, "LnXXXXXX"},
    {kPaneClock, "Clock"},
};

// A text from the message table wins over the built-in template. An id found in neither gives an
// empty text.
std::string mf_PaneWidthText(int id) {
    if (const char* text = GetMessageText(id)) return text;
    for (const mf_PaneTemplate& t : mf_kPaneTemplates)
        if (t.id == id) return t.text;
    return std::string();
}

// Removes every "&" and cuts the text at its first tab.
void mf_CleanRunStateText(char* text) {
    // Works in place, since the write position never passes the read position: "&Wire\tCtrl+W"
    // becomes "Wire".
    char* out = text;
    for (const char* p = text; *p && *p != '\t'; ++p)
        if (*p != '&') *out++ = *p;
    *out = 0;
}

// Compares addresses without looking into the document, so it may be asked about one that has
// already been closed.
bool mf_IsListed(CDoc* doc) {
    for (CDoc* d = FirstDocument(); d; d = d->NextDocument())
        if (d == doc) return true;
    return false;
}

// Stands in until a real port is installed, and answers the command with the "not built" message
// instead of doing nothing.
class mf_NoMonteCarloFiles final : public MonteCarloFilePort {
public:
    void LoadMonteCarloFile(platform::Window*) override { Reporter().Report(Message(kResultNotBuilt)); }
};

PortSlot<MonteCarloFilePort, mf_NoMonteCarloFiles> mf_monteCarloFiles{"MonteCarloFilePort", PortFill::kAtStartup};

class mf_NoPictureDrops final : public PictureDropPort {
public:
    // False means the picture was not taken, so DropFiles goes on to open the file as a document.
    bool DropPicture(const char*, platform::Point, int) override { return false; }
};

PortSlot<PictureDropPort, mf_NoPictureDrops> mf_pictureDrops{"PictureDropPort", PortFill::kAtStartup};

}  // namespace

PictureDropPort& PictureDrops() { return mf_pictureDrops.Get(); }

PictureDropPort* InstallPictureDrops(PictureDropPort* port) { return mf_pictureDrops.Install(port); }

MonteCarloFilePort& MonteCarloFiles() { return mf_monteCarloFiles.Get(); }

MonteCarloFilePort* InstallMonteCarloFiles(MonteCarloFilePort* port) { return mf_monteCarloFiles.Install(port); }

CMainFrame* GetMainFrame() { return mf_mainFrame; }
void SetMainFrame(CMainFrame* frame) { mf_mainFrame = frame; }

// An active analysis is not enough: its circuit and its window must exist, and the Dynamic modes
// do not count. Code that only needs to know whether an analysis is active tests activeAnalysis
// against -1 instead.
bool InAnalysisMode() {
    const RunContext& context = CurrentRunContext();
    const RunStateValues& run = RunState();
    return run.activeAnalysis != -1 && context.circuitDocument && context.analysisView && !run.dynamicMode;
}

// Documents without a file behind them are left out. OnClose passes the count to each save
// question.
int CountChangedDocuments() {
    int count = 0;
    for (CDoc* d = FirstDocument(); d; d = d->NextDocument())
        if (d->fileBacked && d->IsModified()) ++count;
    return count;
}

void HideOtherDocumentWindows(platform::Window* view) {
    if (CMainFrame* frame = GetMainFrame()) frame->ApplyToAllDocuments(kApplyHideOthers, view);
}

// ---- construction and the window --------------------------------------------------

CMainFrame::CMainFrame() : menu_(std::make_unique<platform::Menu>()) {}

CMainFrame::~CMainFrame() {
    // The window goes before the menu it shows, and lets go of it.
    Destroy();
    SetMenu(nullptr);
    if (mf_mainFrame == this) mf_mainFrame = nullptr;
}

namespace {

// A message's text without its leading control letter ("%E").
std::string mf_PlainMessage(int id) {
    const char* text = GetMessageText(id);
    if (!text) return std::string();
    // "%EFile not found" gives "File not found". A lone "%" stays, because there is no letter
    // after it to remove.
    if (text[0] == '%' && text[1]) text += 2;
    return text;
}

// One row of a menu table: a command (id and text) or, with id 0, a separator.
struct mf_Item {
    int id;
    const char* text;
};

// Id 0 marks a separator, and its text is not read, which is why the tables may give nullptr
// there.
void mf_AddItems(platform::Menu& menu, std::initializer_list<mf_Item> items) {
    for (const mf_Item& item : items) {
        if (item.id)
            menu.AddItem(item.id, item.text);
        else
            menu.AddSeparator();
    }
}

}  // namespace

void CMainFrame::BuildMainMenu() {
    platform::Menu& menu = *menu_;
    // Cleared first, so that building again replaces the entries instead of adding a second set.
    menu.Clear();
    // One menu bar serves every window kind: each window enables what it
    // offers, and the entries whose windows are not built yet stay greyed
    // (UnbuiltCommands). The File menu ends with the recent files and Exit,
    // and the Windows menu with the open windows; both lists are rebuilt each
    // time their pop-up opens.
    platform::Menu& file = menu.AddPopup("&File");
    mf_AddItems(file, {{kCmdFileNew, "&New...\tCtrl+N"},
                       {kCmdFileOpen, "&Open...\tCtrl+O"},
                       {viewcmd::FileClose, "&Close\tCtrl+F4"},
                       {0, nullptr},
                       {viewcmd::FileSave, "&Save\tCtrl+S"},
                       {kCmdFileSaveAs, "Save &As..."},
                       {kCmdFileRevert, "R&evert\tCtrl+Alt+R"},
                       {18508, "P&rotect..."}});
    mf_AddItems(file.AddPopup("Trans&late"), {{19600, "&Schematic to SPICE Text File..."},
                                             {18511, "Schematic to &Printed Circuit Board..."},
                                             {1554, "Schematic to &Old Version..."},
                                             {18506, "&Bill of Materials...\tCtrl+Shift+B"},
                                             {18500, "Binary &Library to SPICE Text File..."},
                                             {18502, "SPICE &Text File to Binary Library"},
                                             {18509, "&IBIS to SPICE File...\tCtrl+Shift+I"},
                                             {18510, "To&uchstone Files..."}});
    mf_AddItems(file, {{0, nullptr},
                       {viewcmd::FilePrintPreview, "Print Pre&view..."},
                       {viewcmd::FilePrint, "Prin&t...\tCtrl+P"},
                       {kCmdFilePrintSetup, "Pr&int Setup..."},
                       {0, nullptr},
                       {kCmdFilePaths, "&Paths..."},
                       {kCmdFileCleanup, "Clean&up..."},
                       {kCmdLoadMonteCarloFile, "Load &MC File..."},
                       {0, nullptr}});
    // Fills the list once now; the handler fills it again each time the pop-up opens, so that it
    // shows the files as they are then.
    UpdateRecentFilesMenu(file);
    file.SetAboutToShow([](platform::Menu& popup) { UpdateRecentFilesMenu(popup); });
    platform::Menu& edit = menu.AddPopup("&Edit");
    mf_AddItems(edit, {{viewcmd::EditUndo, "Can't Undo\tCtrl+Z"},
                       {viewcmd::EditRedo, "Can't Redo\tCtrl+Y"},
                       {0, nullptr},
                       {viewcmd::EditCut, "Cu&t\tCtrl+X"},
                       {viewcmd::EditCopy, "&Copy\tCtrl+C"},
                       {viewcmd::EditPaste, "&Paste\tCtrl+V"},
                       {viewcmd::EditClear, "C&lear\tDel"},
                       {viewcmd::EditSelectAll, "&Select All\tCtrl+A"}});
    // The Edit menu's letters are all taken by the words of these two.
    mf_AddItems(edit.AddPopup("Stac&king Order"),
                {{viewcmd::BringToFront, "Bring to &Front"}, {viewcmd::SendToBack, "Send to &Back"}});
    // A single separator, needed because the pop-ups before and after it are added by separate
    // calls.
    mf_AddItems(edit, {{0, nullptr}});
    mf_AddItems(edit.AddPopup("Copy to Clipb&oard"),
                {{viewcmd::CopyBoxImage, "Copy the Select Box Part in BMP Format"},
                 {viewcmd::CopyVisibleImage, "Copy the Visible Portion of Window in BMP Format"},
                 {kCmdCopyWindowEmf, "Copy the Entire Window in EMF Format"},
                 {kCmdCopyWindowFile, "Copy the Entire Window to a Picture File..."},
                 {kCmdCopyWindowWmf, "Copy the Entire Window in WMF Format"}});
    mf_AddItems(edit, {{0, nullptr},
                       {kCmdAddPage, "&Add Page"},
                       {kCmdDeletePage, "&Delete Page..."},
                       {12913, "Refresh &Models..."},
                       {0, nullptr},
                       {viewcmd::EditFind, "&Find...\tCtrl+F"},
                       {viewcmd::EditFindAgain, "Repeat Last Fi&nd\tF3"},
                       {viewcmd::EditReplace, "R&eplace..."},
                       {kCmdEditFindInFiles, "Find in F&iles..."}});
    // Gets no entries here; this call fixes its place between Edit and Windows.
    menu.AddPopup("&Component");
    platform::Menu& windows = menu.AddPopup("&Windows");
    mf_AddItems(windows, {{kCmdWindowsCascade, "C&ascade\tShift+F5"},
                          {kCmdWindowsTileHorizontal, "Tile Hori&zontal"},
                          {kCmdWindowsTileVertical, "Til&e Vertical\tShift+F4"},
                          {kCmdWindowsMaximize, "&Maximize"},
                          {kCmdWindowsOverlap, "&Overlap"},
                          {0, nullptr},
                          {17669, "Toggle &Drawing/Text\tCtrl+G"},
                          {17507, "&Split Horizontal"},
                          {17503, "Split &Vertical"},
                          {17501, "&Remove Splits"},
                          {17504, "Zoom-&In\tCtrl+Num+"},
                          {17505, "Zoom-O&ut\tCtrl+Num-"},
                          {0, nullptr},
                          {17330, "Calcula&tor..."},
                          {17314, "Chec&k Model Library Parameters"},
                          {kCmdWindowsShapeEditor, "S&hape Editor..."}});
    windows.SetAboutToShow([](platform::Menu& popup) { UpdateWindowsMenu(popup); });
    platform::Menu& options = menu.AddPopup("&Options");
    mf_AddItems(options, {{shell::kCmdPreferences, "P&references...\tCtrl+Shift+P"},
                          {kCmdDefaultPropertiesDialog, "&Default Properties For New Circuits...\tAlt+F10"},
                          {kCmdGlobalSettingsDialog, "&Global Settings...\tCtrl+Shift+G"},
                          {20600, "Model Parameter &Limits Editor..."},
                          {kCmdUserDefinitions, "&User Definitions"},
                          {0, nullptr},
                          {kCmdStatusBar, "&Status Bar"},
                          {17302, "Default Main &Tool Bar"},
                          {18431, "Main Tool &Bar\tCtrl+0"}});
    platform::Menu& palettes = options.AddPopup("Component Pal&ettes");
    // The id of a palette entry is 17541 plus its number, so palette 2 has 17543. The handler
    // below finds the entries by the same sum, and both must change together.
    for (int n = 0; n < shell::kComponentPalettes; ++n) palettes.AddItem(17541 + n, shell::ComponentPaletteMenuText(n));
    // The palettes by their names as they are when the menu opens.
    palettes.SetAboutToShow([](platform::Menu& popup) {
        for (int n = 0; n < shell::kComponentPalettes; ++n)
            popup.SetItemText(17541 + n, shell::ComponentPaletteMenuText(n));
    });
    options.AddSeparator();
    // The mouse modes of every window kind; each view enables its own. The
    // drawing shapes of plots are in their Scope menu's Graphics.
    platform::Menu& modes = options.AddPopup("&Mode");
    mf_AddItems(modes, {{17561, "&Select\tCtrl+E"},
                        {17562, "&Component\tCtrl+D"},
                        {17563, "&Text\tCtrl+T"},
                        {17564, "&Wire\tCtrl+W"},
                        {17565, "Wire&D"}});
    mf_AddItems(modes, {{17587, "Pict&ure"},
                        {17579, "&Flag"},
                        {17580, "&Info\tCtrl+I"},
                        {17567, "&Help\tCtrl+H"},
                        {0, nullptr},
                        {17576, "Sc&ale\tF7"},
                        {17577, "Cu&rsor\tF8"},
                        {17583, "P&oint Tag"},
                        {17581, "Hori&zontal Tag"},
                        {17582, "&Vertical Tag"},
                        {0, nullptr},
                        {17584, "Point to &End Paths"},
                        {17585, "Point to &Point Paths"}});
    options.AddItem(kCmdShowAllPathsDialog, "Show All &Paths");
    platform::Menu& analysis = menu.AddPopup("&Analysis");
    // The first three ids are consecutive, and OnCommand subtracts kCmdTransient to get the
    // analysis kind: 0 for Transient, 1 for AC and 2 for DC. Distortion has its own id and is
    // mapped to 3 there.
    mf_AddItems(analysis, {{kCmdTransient, "&Transient...\tAlt+1"},
                           {kCmdTransient + 1, "&AC...\tAlt+2"},
                           {kCmdTransient + 2, "&DC...\tAlt+3"},
                           {kCmdDistortion, "D&istortion...\tAlt+8"},
                           {kCmdProbeTransient, "&Probe Transient...\tCtrl+Alt+1"},
                           {kCmdProbeTransient + 1, "Probe A&C...\tCtrl+Alt+2"},
                           {kCmdProbeTransient + 2, "Probe D&C...\tCtrl+Alt+3"},
                           {kCmdDynamicAcMode, "Dynamic A&C\tAlt+5"},
                           {kCmdDynamicDcMode, "Dynamic D&C\tAlt+4"},
                           {kCmdTransferFunctionDialog, "Transfer &Function...\tAlt+7"},
                           {kCmdSensitivityDialog, "&Sensitivity...\tAlt+6"},
                           {kCmdStateVariables, "State Variables Editor...\tF12"}});
    mf_AddItems(menu.AddPopup("&Design"), {{16100, "&Active Filters..."}, {16470, "&Passive Filters..."}});
    mf_AddItems(menu.AddPopup("&Model"), {{15330, "&Add Part"}});
    // The ids of the two manuals are repeated as mf_kCmdUsersGuide and mf_kCmdReferenceManual, by
    // which OnCommand recognises them.
    mf_AddItems(menu.AddPopup("&Help"), {{17800, "&Contents...\tF1"},
                                         {17801, "&Search for Help On..."},
                                         {0, nullptr},
                                         {17802, "&Product Support..."},
                                         {17804, "&New TW8 Features..."},
                                         {17842, "&User's Guide..."},
                                         {17843, "&Reference Manual..."},
                                         {0, nullptr},
                                         {17820, "&General Demo..."},
                                         {17840, "&IBIS Demo..."},
                                         {0, nullptr},
                                         {17803, "Tip of the &Day..."},
                                         {kCmdStatistics, "S&tatistics...\tAlt+Z"},
                                         {17805, "&About Tarnwick..."}});
    // The prompt of the entry under the pointer; the waiting ones say so.
    menu.SetHighlightHandler([this](int id) {
        // The plain text leaves the remembered message id at -1, so the next entry with a prompt
        // of its own is not taken for one already shown.
        if (IsUnbuiltCommand(id))
            SetStatusText(mf_PlainMessage(kResultNotBuilt).c_str());
        else
            SetStatusTextById(id);
    });
}

bool CMainFrame::LoadFrame() {
    // A second call while the window exists fails without touching the menu. The menu is filled
    // before the window is created, and attached only once that has worked.
    if (Exists()) return false;
    BuildMainMenu();
    if (!Create(MainTitleText())) return false;
    SetMenu(menu_.get());
    UpdateMenuBitmaps(*menu_);
    return true;
}

// ---- status bar --------------------------------------------------------------------------

bool CMainFrame::CreateMainStatusBar(bool visible) {
    // The created flag is set before SetMainIndicators, which refuses to work without it, and is
    // taken back when the panes cannot be made.
    statusBar_.AttachToMainFrame(*this);
    statusBarCreated_ = true;
    // A font the user chose for the bar in an earlier run shows from the start;
    // otherwise the bar keeps the desktop's font.
    statusBar_.ApplyFont(StatusBarFontChosen());
    if (!SetMainIndicators()) {
        statusBarCreated_ = false;
        return false;
    }
    // Visibility comes before the texts: the run state setter ignores a hidden bar, so
    // UpdateRunStateText at the end would have no effect on one not yet shown.
    ShowStatusBar(visible);
    UpdateClockTimer();
    ClockTick();
    Prefs().statusBarVisible = visible ? 1 : 0;
    UpdateRunStateText();
    return true;
}

bool CMainFrame::SetMainIndicators() {
    // Rebuilds the whole row of panes from the preferences and the progress flag. It runs again
    // whenever the progress pane comes or goes, and it empties the texts, so callers refill what
    // they need.
    if (!statusBarCreated_) return false;
    const Preferences& prefs = Prefs();
    std::vector<platform::StatusPane> panes;
    auto add = [&](int id, bool stretch) {
        platform::StatusPane pane;
        pane.id = id;
        pane.widthTemplate = mf_PaneWidthText(id);
        pane.stretch = stretch;
        panes.push_back(pane);
    };
    add(kPaneRunState, false);
    if (progress_) add(kPaneProgress, false);
    // The message pane is the one that stretches; the others take their width from a template
    // text.
    add(kPaneMessage, true);
    if (prefs.statusBarTrack) add(kPaneTrack, false);
    if (prefs.statusBarShowTime) add(kPaneClock, false);
    SetStatusPanes(panes);
    // A different count means the bar did not take the panes as asked, and the caller sees the
    // failure.
    if (StatusPaneCount() != static_cast<int>(panes.size())) return false;
    for (const platform::StatusPane& pane : panes) SetPaneText(pane.id, "");
    // The panes are empty now. With the old ids left in place, the setters by id would think their
    // text was still shown and skip it.
    statusBar_.runStateId = -1;
    statusBar_.messageId = -1;
    return true;
}

void CMainFrame::SetPaneTextFitted(int paneId, const char* text) {
    if (!statusBarCreated_ || statusBar_.IsLocked()) return;
    // The width is fitted before the text is set. A null text is shown as an empty one.
    statusBar_.FitPaneToText(paneId, text);
    SetPaneText(paneId, text ? text : "");
}

void CMainFrame::SetStatusText(const char* text) {
    if (!statusBarCreated_ || !IsStatusBarVisible() || statusBar_.IsLocked()) return;
    std::string shown = text ? text : "";
    // Only the first line fits the pane: "Opens a file\nOpen" shows as "Opens a file". A message
    // id is not known here, so the remembered one becomes -1.
    size_t end = shown.find_first_of("\r\n");
    if (end != std::string::npos) shown.resize(end);
    SetPaneText(kPaneMessage, shown);
    statusBar_.messageId = -1;
    ++statusRepaints_;
}

int CMainFrame::SetStatusTextById(int id) {
    if (!Exists() || !statusBarCreated_) return -1;
    // Returns the id shown before, or -1 without a window or bar. An id already showing is
    // skipped, so repeated calls while the pointer rests on an entry cost nothing.
    const int previous = statusBar_.messageId;
    if (IsStatusBarVisible() && id != statusBar_.messageId) {
        char text[kPromptTextSize];
        PromptTextForId(id, text, sizeof text);
        SetStatusText(text);
        // Must follow SetStatusText, which sets the id to -1.
        statusBar_.messageId = id;
    }
    return previous;
}

void CMainFrame::GetStatusText(char* buffer, int length) const {
    if (!buffer || length <= 0) return;
    // The buffer is ended first, so the caller gets an empty text, not old contents, when the bar
    // is missing or hidden.
    buffer[0] = 0;
    if (!statusBarCreated_ || !IsStatusBarVisible()) return;
    CopyTextBounded(buffer, PaneText(kPaneMessage).c_str(), static_cast<size_t>(length));
}

int CMainFrame::SetRunStateText(const char* text) {
    // Returns the id shown before, whether or not the text could be set. A plain text has no id,
    // hence the -1 after it.
    const int previous = statusBar_.runStateId;
    if (!statusBarCreated_ || !IsStatusBarVisible() || statusBar_.IsLocked()) return previous;
    SetPaneTextFitted(kPaneRunState, text);
    statusBar_.runStateId = -1;
    return previous;
}

int CMainFrame::SetRunStateTextById(int id) {
    const int previous = statusBar_.runStateId;
    // The id -1 stands for "no fixed message" and has the text worked out from the current state
    // again. A caller can pass back the id it got earlier and so restore the pane.
    if (id == -1) {
        UpdateRunStateText();
        return previous;
    }
    if (id != statusBar_.runStateId) {
        char text[kPromptTextSize];
        CopyTextBounded(text, GetMessageText(id) ? GetMessageText(id) : "", sizeof text);
        SetRunStateText(text);
        // Set after SetRunStateText, which has just reset it to -1.
        statusBar_.runStateId = id;
    }
    return previous;
}

// Picks the text by priority: a Dynamic mode first, then no document, a running analysis plot, a
// library, Graphic mode, and last the active document's mouse mode.
void CMainFrame::UpdateRunStateText() {
    char text[kPromptTextSize] = {};
    const RunStateValues& run = RunState();
    CDoc* doc = GetActiveDocument();
    if (run.dynamicMode) {
        CopyTextBounded(text, run.dynamicAnalysis == mf_kDynamicDcKind ? "DC Operating point" : "Dynamic AC",
                        sizeof text);
    } else if (!doc) {
        text[0] = 0;
    } else if (doc->Kind() == kDocAnalysisPlot && run.running && !run.paused) {
        if (!run.probeMode) {
            // Shown by id and returned from directly; the setter at the end would reset the id to
            // -1 and the wait message would be set anew on each call.
            SetRunStateTextById(kMsgWait);
            return;
        }
        CopyTextBounded(text, "Wait. Writing Probe Data File.", sizeof text);
    } else if (doc->Kind() == kDocLibrary) {
        CopyTextBounded(text, "Edit", sizeof text);
    } else if (doc->modeCommand == mf_kModeGraphic) {
        CopyTextBounded(text, "Graphic", sizeof text);
    } else {
        // The tip after the mode's prompt, up to its first "(".
        const char* whole = doc->modeCommand ? GetMessageText(doc->modeCommand) : nullptr;
        // For a mode message such as "Draws wires\nWire Mode (Ctrl+W)" the tip is "Wire Mode
        // (Ctrl+W)", and the cut at the bracket leaves "Wire Mode ". Without a line break the pane
        // is emptied.
        const char* tip = whole ? std::strchr(whole, '\n') : nullptr;
        CopyTextBounded(text, tip ? tip + 1 : "", sizeof text);
        if (char* paren = std::strchr(text, '(')) *paren = 0;
    }
    if (text[0]) mf_CleanRunStateText(text);
    SetRunStateText(text);
}

void CMainFrame::ToggleStatusBar() {
    if (!statusBarCreated_) return;
    const bool visible = !IsStatusBarVisible();
    // The choice is kept in the preferences, from which OnUpdateCommand takes the check mark. The
    // run state is set after the bar is shown, because its setter ignores a hidden bar.
    Prefs().statusBarVisible = visible ? 1 : 0;
    ShowStatusBar(visible);
    UpdateRunStateText();
    // An open Analysis Limits dialog shows its own prompt bar as the main
    // window does, and the lines it has room for change with it.
    shell::LimitsDialog().FollowStatusBar();
}

void CMainFrame::UpdateClockTimer() {
    // clockRunning_ records whether the timer is set, so calling this again without a change of
    // the preference neither starts a second timer nor stops one that is not running.
    const bool wanted = Prefs().statusBarShowTime != 0;
    if (wanted && !clockRunning_)
        SetTimer(kClockTimerId, kClockPeriodMs);
    else if (!wanted && clockRunning_)
        KillTimer(kClockTimerId);
    clockRunning_ = wanted;
}

void CMainFrame::ClockTick() {
    if (!Prefs().statusBarShowTime) return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string text = FormatClockText(local.tm_hour, local.tm_min);
    // A locked bar keeps its old time; a later tick sets the current one.
    if (!statusBarCreated_ || statusBar_.IsLocked()) return;
    statusBar_.FitPaneToText(kPaneClock, text.c_str());
    SetPaneText(kPaneClock, text);
}

void CMainFrame::OnTimer(int id) {
    // One handler serves both timers of the frame: the clock and the steps of the demo player.
    if (id == kClockTimerId) ClockTick();
    if (id == shell::kDemoTimerId) shell::DemoPlayer::Instance().Tick();
}

// ---- progress ------------------------------------------------------------------------------

void CMainFrame::BeginProgress(int maximum) {
    // The panes are rebuilt only when progress starts. A second call before EndProgress goes
    // straight to the new maximum and keeps the panes and their texts.
    if (!progress_) {
        progress_ = true;
        SetMainIndicators();
    }
    platform::MainFrame::BeginProgress(kPaneMessage, maximum);
}

void CMainFrame::EndProgress() {
    if (!progress_) return;
    // The platform's progress ends while its pane still exists; only then is the flag dropped and
    // the row rebuilt without it.
    platform::MainFrame::EndProgress();
    progress_ = false;
    SetMainIndicators();
    // The rebuild has emptied the clock pane, which would otherwise stay blank until the next
    // timer tick.
    ClockTick();
}

// ---- prompts ---------------------------------------------------------------------------------

// ---- life cycle ------------------------------------------------------------------------------

void CMainFrame::RestoreAndActivate() {
    if (!Exists()) return;
    // A minimised window is restored before it is shown and given the focus; one that is not
    // minimised keeps its size.
    if (IsMinimized()) Show(platform::show::Restore);
    Show(platform::show::Show);
    SetFocus();
}

// The flags can be combined. A document that one of the closing flags applies to is closed and
// left; for the others the remaining actions run in the order below.
void CMainFrame::ApplyToAllDocuments(unsigned flags, platform::Window* except) {
    // Closing a document may close others that depend on it, so the walk
    // takes its documents first and skips those that have gone meanwhile.
    std::vector<CDoc*> docs;
    for (CDoc* d = FirstDocument(); d; d = d->NextDocument())
        if (d->MainView() && d->MainView()->Exists()) docs.push_back(d);
    for (CDoc* doc : docs) {
        // The list test comes first, because a document closed by an earlier step must not be
        // dereferenced.
        if (!mf_IsListed(doc) || !doc->MainView()) continue;
        CMDIView* view = doc->MainView();
        if ((flags & kApplyCloseClass8) && (doc->flags & 8)) {
            // After closing, the view taken above may be gone, so nothing below may use it. The
            // same holds for the other closing branches.
            doc->OnCloseDocument();
            continue;
        }
        if ((flags & kApplyCloseClass16) && (doc->flags & 16)) {
            doc->OnCloseDocument();
            continue;
        }
        if ((flags & kApplyCloseClass32) && (doc->flags & 32)) {
            doc->OnCloseDocument();
            continue;
        }
        if (flags & kApplyClose) {
            doc->OnCloseDocument();
            continue;
        }
        if ((flags & kApplyMarkChanged) && doc->Kind() == kDocCircuit) doc->SetModifiedFlag(true);
        if ((flags & kApplyRefresh) && doc->Kind() == kDocCircuit) view->Redraw(0x00020438);
        if (flags & kApplyInvalidate) view->Invalidate();
        // Here a given window means the opposite of its parameter name: only that view is updated.
        // Without one, each view is. For kApplyHideOthers below, it is the window left showing.
        if ((flags & kApplyRedrawNow) && (!except || except == view)) view->Update();
        if (flags & kApplyShowFrame) view->ShowFrame(platform::show::Show);
        if ((flags & kApplyHideOthers) && view != except) view->ShowFrame(platform::show::Hide);
    }
}

bool CMainFrame::PlaceAtStart() {
    // True means that the stored placement was used. A length of 0 marks that none is stored; when
    // the work area is empty there is nothing to test against, and the stored placement is taken
    // as it is.
    const WindowPlacement& stored = Prefs().mainWindowPlacement;
    const platform::Rect work = GetWorkArea();
    const platform::Placement placement = ToPlatformPlacement(stored);
    // A placement wholly off the desktop (a screen that is gone) would hide
    // the window; it then covers the work area as if none were stored.
    if (stored.length != 0 && (work.IsEmpty() || RectsOverlap(placement.normal, work))) {
        SetPlacement(placement);
        return true;
    }
    // The window covers the work area only if that area is known; otherwise it keeps the place it
    // was created with.
    if (!work.IsEmpty()) Move(work, false);
    return false;
}

void CMainFrame::StartUnseen(bool statusBarVisible) {
    // An unseen frame makes no tool bars, and OnDestroy does not store its placement. Must be set
    // before CreateToolBars to have that effect.
    unseen_ = true;
    Prefs().statusBarVisible = statusBarVisible ? 1 : 0;
}

bool CMainFrame::CloseFrame(bool askQuit) {
    // OnClose reads this flag during Close. It is put back to true afterwards, so a later close by
    // the user asks again.
    askQuit_ = askQuit;
    const bool closed = Close();
    askQuit_ = true;
    return closed;
}

bool CMainFrame::OnClose() {
    // False keeps the window open. The order matters: the lock, a running simulation and a demo
    // are dealt with before any question is asked, and no document is closed until the user has
    // agreed to quit.
    RunStateValues& run = RunState();
    if (run.menuLock) return false;
    // A running simulation stops first; the close comes back once it has.
    if (run.running || run.paused) {
        // A paused run is released as well, so that it can go on and see the stop request. The
        // posted Escape and close arrive after this call has returned, and the close then starts
        // again from the top.
        run.paused = false;
        run.stopRequest = true;
        if (platform::Application* app = platform::Application::Instance()) {
            app->PostKeyDown(this, platform::key::Escape);
            app->PostClose(this);
        }
        return false;
    }
    // A demo playing ends first: its scratch circuits and folder go and the
    // data path is the user's again before the settings are written.
    if (shell::DemoPlayer::Instance().Playing()) shell::DemoPlayer::Instance().Stop();
    // The question is left out for batch runs, after a fatal start-up code, when the caller did
    // not want it, or when the user has turned it off. The message gets the address of the same
    // preference that is tested here.
    if (askQuit_ && !BatchMode() && !Startup().fatalCode && Prefs().quitWarning) {
        const int answer = ReportMessage(
            Message(kMsgQuitQuestion).Style(mbstyle::YesNo | mbstyle::IconQuestion).WarnAgain(&Prefs().quitWarning));
        if (answer != platform::dlgid::Yes) return false;
    }

    // Every document with a window, in list order, under one save mode: with
    // several changed documents the question offers Yes to All and No to All.
    // A cancelled question keeps the rest open (those closed so far stay closed).
    const int changed = CountChangedDocuments();
    // Shared by the questions of one closing pass, so an answer for all documents given at the
    // first carries over to the next. It starts at 0 for each new attempt to close.
    int saveMode = 0;
    std::vector<CDoc*> docs;
    for (CDoc* d = FirstDocument(); d; d = d->NextDocument())
        if (d->MainView()) docs.push_back(d);
    for (CDoc* doc : docs) {
        // Closing one document can remove others from the list, so each is looked up again before
        // it is used.
        if (!mf_IsListed(doc) || !doc->MainView()) continue;
        // A result other than 0 stops the whole close. Documents without a file are closed without
        // a question.
        if (doc->fileBacked && doc->QueryClose(&saveMode, changed) != 0) return false;
        doc->OnCloseDocument();
    }

    // Reached only when the close is certain; a refused close leaves the clock running.
    if (clockRunning_) KillTimer(kClockTimerId);
    clockRunning_ = false;
    return true;
}

void CMainFrame::OnDestroy() {
    // An unseen frame's place is no place on the user's desktop.
    if (!unseen_) {
        // Stored in the preferences before SaveSettingsFile below, which would otherwise write the
        // old placement.
        platform::Placement placement = GetPlacement();
        placement.length = platform::kPlacementLength;
        Prefs().mainWindowPlacement = FromPlatformPlacement(placement);
    }
    // The bars are saved while they can still be asked whether they are visible and where they are
    // docked.
    SaveBarState();
    SavePaletteState();
    if (paletteRun_) shell::InstallPaletteRun(nullptr);
    // The result is kept in the frame, as there is no caller here to return it to.
    settingsSaveResult = SaveSettingsFile();
    // The message loop ends with the main window. Outside the loop there is
    // nothing to end, and a quit request would cut short every later wait.
    if (CSimulatorApp* theApp = TheApp(); theApp && theApp->InMessageLoop())
        if (platform::Application* app = platform::Application::Instance()) app->Quit(0);
    // OnClose has normally stopped the timer already; this covers a window destroyed without
    // passing through it.
    if (clockRunning_) KillTimer(kClockTimerId);
    clockRunning_ = false;
    FreeColorTable();
    FreeProgramPalette();
    if (mf_mainFrame == this) mf_mainFrame = nullptr;
    if (CSimulatorApp* theApp = TheApp(); theApp && theApp->mainFrame == this) theApp->mainFrame = nullptr;
    ClearPendingMessage();
}

void CMainFrame::OnSetFocus() {
    // The frame does not keep the focus for itself but passes it to the view of the active child,
    // so keys reach the document.
    if (platform::MdiChild* child = ActiveChild()) {
        if (platform::Window* view = child->View()) view->SetFocus();
    }
}

void CMainFrame::OnDropFiles(const std::vector<std::string>& paths, platform::Point p) {
    // The window is brought to the front before files are opened, since the drop came from another
    // program's window or the desktop.
    RestoreAndActivate();
    DropFiles(paths, p);
}

void CMainFrame::DropFiles(const std::vector<std::string>& paths, platform::Point p) {
    // Pictures are placed by screen position. The count passed along is the number of pictures
    // taken so far, so the third of three gets 2; files opened as documents do not raise it.
    const platform::Point screen = ClientToScreen(p);
    int placed = 0;
    for (const std::string& path : paths) {
        if (PictureDrops().DropPicture(path.c_str(), screen, placed))
            ++placed;
        else
            OpenFiles({path});
    }
}

void CMainFrame::OpenFiles(const std::vector<std::string>& paths) {
    DocumentOpenerPort& opener = DocumentOpener();
    for (const std::string& name : paths) {
        char path[kPathNameSize];
        // The resolver works on a buffer of its own with a given size, so the caller's name stays
        // unchanged. A kind of -1 skips this name and the loop goes on with the next.
        CopyTextBounded(path, name.c_str(), sizeof path);
        const int kind = opener.ResolveDocumentExtension(path, sizeof path, 1, -2);
        if (kind == -1) continue;
        // Circuits and models are not opened under a running analysis.
        if ((kind == kDocCircuit || kind == kDocLibrary || kind == kDocModel) && RunState().activeAnalysis != -1)
            continue;
        opener.OpenFileOfKind(path, kind);
    }
}

// ---- commands ----------------------------------------------------------------------------------

namespace {

// Commands a document view answers before the frame's own rule applies.
bool mf_ViewFirst(int id) {
    switch (id) {
    case viewcmd::FileSave:
    case kCmdFileSaveAs:
    case viewcmd::EditUndo:
    case viewcmd::EditRedo:
    case viewcmd::EditCut:
    case viewcmd::EditCopy:
    case viewcmd::EditPaste:
    case viewcmd::EditClear:
    case viewcmd::EditSelectAll: return true;
    default: return false;
    }
}

// The pop-up of the menu bar that holds the item. The Windows menu is not
// always the fourth: an analysis replaces some of the pop-ups before it.
platform::Menu* mf_PopupHolding(platform::Menu& bar, int id) {
    // The first pop-up that has the item wins. Null means that no pop-up on the bar holds it, and
    // callers then find no document.
    for (int pos = 0; pos < bar.ItemCount(); ++pos)
        if (platform::Menu* popup = bar.PopupAt(pos); popup && popup->HasItem(id)) return popup;
    return nullptr;
}

// Commands of the analysis menu that act on the analysis window whichever
// window is active (Run, Numeric Output, Exit Analysis, Stepping, the Monte
// Carlo options, Reduce Data Points): from another window they are passed to
// the analysis window.
bool mf_AnalysisWindowCommand(int id) {
    switch (id) {
    case 16068:
    case 17150:
    case 17153:
    case 18100:
    case 17155:
    case 18700: return true;
    default: return false;
    }
}

// The analysis window, when it is not the active one.
CMDIView* mf_InactiveAnalysisView() {
    // Null also when the analysis window is the active one, so its command then takes the ordinary
    // route and is not sent to the same window twice.
    CMDIView* analysis = CurrentRunContext().analysisView;
    return analysis && analysis != GetActiveView() ? analysis : nullptr;
}

// A window with a numeric output of its own (a performance window's table)
// answers Numeric Output itself, not the analysis window behind it.
CMDIView* mf_OwnNumericOutputView(int id) {
    if (id != 17150) return nullptr;
    // Asks the active view with a scratch state whether it knows the command. The real menu state
    // stays untouched until a view has been chosen.
    CMDIView* active = GetActiveView();
    if (!active || active == CurrentRunContext().analysisView) return nullptr;
    platform::CommandState own(id);
    return active->RouteUpdateCommand(own) ? active : nullptr;
}

// "A": an analysis is active with its windows and no Dynamic mode.
bool mf_A() { return InAnalysisMode(); }
// Not the opposite of mf_A: in a Dynamic mode an analysis is active, so both are false.
bool mf_N() { return RunState().activeAnalysis == -1; }
// While a lock is set, opening files, starting demos and most dialogs are refused, and OnClose
// refuses to close the window.
bool mf_L() { return RunState().menuLock != nullptr; }
bool mf_RunningOrPaused() { return RunState().running || RunState().paused; }

bool mf_ActiveViewIsCircuit() {
    CMDIView* view = GetActiveView();
    return view && view->kind == kDocCircuit;
}

// Options > User Definitions: the include file every circuit reads, opened as
// a text window; when it does not exist yet an empty window of its name is
// made so that saving writes it.
void mf_OpenUserDefinitions() {
    char path[kPathSize];
    MakeProgramPath(path, "TARN.INC");
    // An existing file is opened and done with; what follows is for the first use, when there is
    // none.
    if (CheckFileExists(path) == 0) {
        DocumentOpener().OpenFileOfKind(path, kDocText);
        return;
    }
    int result = 0;
    CDoc* document = NewDocuments().NewDocumentWindow(kDocText, &result);
    if (!document) {
        // kResultShown means the user has already seen a message, so only other codes are reported
        // here. A result of 0 without a document ends quietly.
        if (result && result != kResultShown) Reporter().Report(Message(result));
        return;
    }
    // The title carries the full path.
    document->SetTitle(path);
}

// Windows > Overlap: the analysis window and its circuit side by side, the
// one in front (the analysis unless the circuit is preferred) in the upper
// right quarter over the other, which fills the client area.
void mf_OverlapWindows() {
    const RunContext& run = CurrentRunContext();
    CMDIFrame* analysis = run.analysisView ? run.analysisView->frame : nullptr;
    CMDIFrame* circuit = run.circuitView ? run.circuitView->frame : nullptr;
    if (!analysis || !circuit) return;
    const bool probe = RunState().probeMode;
    // In probe mode the windows are neither restored nor activated; only their places change.
    if (!probe) {
        analysis->Show(platform::show::Restore);
        circuit->Show(platform::show::Restore);
    }
    // The preference only swaps the roles. The other window is fitted to the whole client area,
    // and the front one is then moved to the upper right over it.
    const bool analysisInFront = Prefs().analysisOnTop != 0;
    CMDIFrame* front = analysisInFront ? analysis : circuit;
    CMDIFrame* other = analysisInFront ? circuit : analysis;
    if (!probe && front->view) front->view->ActivateFrame();
    FitFrameToClient(other);
    MoveFrameToUpperRight(front);
}

// Help > User's Guide and Reference Manual: the manual's PDF, found beside
// the program (the build lays them out there and an installation copies
// them along), in the desktop's viewer for PDF files.
constexpr int mf_kCmdUsersGuide = 17842;
constexpr int mf_kCmdReferenceManual = 17843;

void mf_OpenManual(const char* fileName) {
    char path[kPathSize];
    MakeProgramPath(path, fileName);
    // A copy put there by hand may have lost the capitals.
    const std::string found = MatchFileCase(path);
    if (CheckFileExists(found.c_str()) != 0) {
        Reporter().Report(Message(kMsgManualMissing).Args(fileName));
        return;
    }
    platform::Application* app = platform::Application::Instance();
    // The same message covers a missing application object and a desktop that could not open the
    // file.
    if (!app || !app->OpenWithDesktop(found))
        Reporter().Report(
            FormattedMessage("Error in loading %s. Make sure Adobe Acrobat Reader is installed on your system.")
                .Args(fileName));
}

}  // namespace

namespace {

class mf_NoWindowImages final : public WindowImagePrintPort {
public:
    // Printing a window image does nothing at all until a printer is installed, not even a
    // message.
    void PrintWindowImage(platform::Window&) override {}
};

PortSlot<WindowImagePrintPort, mf_NoWindowImages> mf_windowImages{"WindowImagePrintPort", PortFill::kAtStartup};

}  // namespace

WindowImagePrintPort& WindowImagePrinter() { return mf_windowImages.Get(); }
WindowImagePrintPort* InstallWindowImagePrinter(WindowImagePrintPort* port) { return mf_windowImages.Install(port); }

bool CMainFrame::OnCommand(int id) {
    // Only the low 16 bits carry the command: 0x1E101 is handled as 0xE101.
    id &= 0xFFFF;
    if (id >= kCmdRecentFileFirst && id <= kCmdRecentFileLast) {
        OpenRecentFile(id);
        return true;
    }
    // These commands belong to the active view alone. Without a view, or when it declines, false
    // is returned and the frame's own switch is not tried.
    if (mf_ViewFirst(id)) {
        CMDIView* view = GetActiveView();
        return view && view->RouteCommand(id);
    }
    if (id >= kCmdWindowFirst && id <= kCmdWindowLast) {
        // The entry is looked up in the pop-up that holds it, because the document behind an id
        // depends on the list as last built. An entry whose document has gone is ignored but
        // counts as handled.
        platform::Menu* windows = mf_PopupHolding(*menu_, id);
        CDoc* document = windows ? DocumentOfWindowEntry(*windows, id) : nullptr;
        if (document && document->MainView()) document->MainView()->ActivateFrame();
        return true;
    }
    // Comes before the analysis window's turn, which would otherwise take Numeric Output away from
    // a window that has its own.
    if (CMDIView* own = mf_OwnNumericOutputView(id)) return own->RouteCommand(id);
    // If the analysis window does not take the command, it falls through to the handlers below.
    if (mf_AnalysisWindowCommand(id))
        if (CMDIView* analysis = mf_InactiveAnalysisView(); analysis && analysis->RouteCommand(id)) return true;
    if (OnMainBarCommand(id)) return true;
    if (OnPaletteCommand(id)) return true;
    switch (id) {
    case kCmdExit:
        // Posted instead of closed directly, so the window does not go while its own command
        // handler is still running.
        if (platform::Application* app = platform::Application::Instance()) app->PostClose(this);
        return true;
    case kCmdStatusBar: ToggleStatusBar(); return true;
    case kCmdFileNew:
        // The conditions of OnUpdateCommand are tested again here and in the cases below, because
        // a command can arrive without its menu entry having been updated. The command then counts
        // as handled but does nothing.
        if (!mf_A() && !mf_L()) OnFileNew(this);
        return true;
    case kCmdFileOpen:
        if (!mf_A() && !mf_L()) OpenFilesDialog(this);
        return true;
    case viewcmd::FileClose:
        if (CMDIView* view = GetActiveView()) CMDIView::PostCloseFrame(view);
        return true;
    case kCmdWindowsMaximize:
        if (CMDIFrame* child = GetActiveChildFrame()) {
            // In probe mode the child is fitted to the client area instead of being maximised.
            if (RunState().activeAnalysis != -1 && RunState().probeMode)
                FitFrameToClient(child);
            else
                child->Maximize();
        }
        return true;
    case kCmdMoreWindows: ChooseDocumentWindow(this); return true;
    case kCmdWindowsCascade: Cascade(); return true;
    case kCmdWindowsTileHorizontal:
    case kCmdWindowsTileVertical: Tile(id == kCmdWindowsTileVertical); return true;
    case kCmdAnalysisWindow:
        if (mf_A() && CurrentRunContext().analysisView) CurrentRunContext().analysisView->ActivateFrame();
        return true;
    case kCmdStatistics: OnStatistics(this); return true;
    case shell::tipdlg::kCmdTipOfTheDay: shell::RunTipOfTheDay(this); return true;
    case mf_kCmdUsersGuide: mf_OpenManual("UG.PDF"); return true;
    case shell::kCmdGeneralDemo:
    case shell::kCmdIbisDemo:
        if (!mf_L() && !mf_RunningOrPaused()) shell::DemoPlayer::Instance().Start(id);
        return true;
    case mf_kCmdReferenceManual: mf_OpenManual("RM.PDF"); return true;
    case shell::tipdlg::kCmdAbout: {
        shell::CAboutDlg about(this);
        about.DoModal();
        return true;
    }
    case kCmdPrintWindowImage:
        // Prints the active document window, or the whole main window when there is none.
        if (CMDIFrame* child = GetActiveChildFrame())
            WindowImagePrinter().PrintWindowImage(*child);
        else
            WindowImagePrinter().PrintWindowImage(*this);
        return true;
    case kCmdWindowsOverlap:
        if (mf_A()) mf_OverlapWindows();
        return true;
    case kCmdFilePaths:
        if (!mf_L() && !mf_RunningOrPaused()) OnFilePaths(this);
        return true;
    case kCmdFileCleanup:
        if (!mf_L() && !mf_RunningOrPaused()) OnFileCleanup(this);
        return true;
    case kCmdLoadMonteCarloFile:
        if (!mf_L() && !mf_RunningOrPaused()) MonteCarloFiles().LoadMonteCarloFile(this);
        return true;
    case kCmdUserDefinitions:
        if (!mf_L() && !mf_A()) mf_OpenUserDefinitions();
        return true;
    case shell::kCmdPreferences:
        if (!mf_L()) shell::RunPreferencesSheet(this);
        return true;
    case kCmdTransient:
    case kCmdTransient + 1:
    case kCmdTransient + 2:
    case kCmdDistortion: {
        // A running analysis keeps its own window's Run; nothing starts here.
        CDoc* circuit = GetTopCircuitDocument();
        if (mf_N() && circuit) {
            // The settings are written before the analysis starts, so changes made so far are on
            // disk if the run ends badly.
            SaveSettingsFile();
            // With kCmdTransient + 2 the kind is 2, DC; Distortion does not follow on from the
            // others and gets 3 by name.
            const int kind = id == kCmdDistortion ? 3 : id - kCmdTransient;
            const int result = StartupRequests().StartAnalysis(circuit, kind);
            if (result && result != kResultShown) Reporter().Report(Message(result));
        }
        return true;
    }
    default: return false;
    }
}

// Mirrors OnCommand step by step, so that the window asked about a command is the one that would
// get it. True means the state has been set.
bool CMainFrame::OnUpdateCommand(platform::CommandState& state) {
    const int id = state.Id();
    if (id >= kCmdRecentFileFirst && id <= kCmdRecentFileLast) {
        state.Enable(mf_N() && !mf_L());
        return true;
    }
    if (mf_ViewFirst(id)) {
        CMDIView* view = GetActiveView();
        // The view sets state and text itself. Only when it declines are the entries greyed, and
        // Undo and Redo given their neutral texts, replacing words left by another window.
        if (view && view->RouteUpdateCommand(state)) return true;
        if (id == viewcmd::EditUndo) state.SetText("Can't Undo\tCtrl+Z");
        if (id == viewcmd::EditRedo) state.SetText("Can't Redo\tCtrl+Y");
        state.Enable(false);
        return true;
    }
    if (CMDIView* own = mf_OwnNumericOutputView(id)) return own->RouteUpdateCommand(state);
    if (mf_AnalysisWindowCommand(id))
        if (CMDIView* analysis = mf_InactiveAnalysisView(); analysis && analysis->RouteUpdateCommand(state)) return true;
    if (OnUpdateMainBarCommand(state)) return true;
    if (OnUpdatePaletteCommand(state)) return true;
    if (id == viewcmd::EditFindAgain) {
        // While an analysis is open F3 closes it: the entry shows the key only
        // while the key repeats the find.
        CMDIView* view = GetActiveView();
        // The text is set after the view was asked, so it replaces any text the view may have put
        // there.
        if (!view || !view->RouteUpdateCommand(state)) state.Enable(false);
        state.SetText(mf_A() ? "Repeat Last Fi&nd" : "Repeat Last Fi&nd\tF3");
        return true;
    }
    if (id >= kCmdWindowFirst && id <= kCmdWindowLast) {
        platform::Menu* windows = mf_PopupHolding(*menu_, id);
        CDoc* document = windows ? DocumentOfWindowEntry(*windows, id) : nullptr;
        state.Enable(true);
        // The check mark goes to the entry of the active document. An entry without a document
        // stays enabled but unchecked.
        state.Check(document && document == GetActiveDocument());
        return true;
    }
    switch (id) {
    case kCmdExit: state.Enable(!mf_L()); return true;
    case kCmdStatusBar:
        state.Enable(true);
        state.Check(Prefs().statusBarVisible != 0);
        return true;
    case kCmdFileNew:
    case kCmdFileOpen: state.Enable(!mf_A() && !mf_L()); return true;
    case kCmdFilePaths:
    case kCmdFileCleanup:
    case kCmdLoadMonteCarloFile: state.Enable(!mf_L() && !mf_RunningOrPaused()); return true;
    case viewcmd::FileClose:
        // While an analysis window is open, its circuit cannot be closed from the menu; the
        // analysis window itself can.
        state.Enable(GetActiveView() && !mf_L() && !(mf_A() && mf_ActiveViewIsCircuit()));
        return true;
    case kCmdWindowsMaximize: state.Enable(GetActiveView() != nullptr); return true;
    case kCmdWindowsCascade:
    case kCmdWindowsTileHorizontal:
    case kCmdWindowsTileVertical: state.Enable(GetActiveView() != nullptr); return true;
    case kCmdAnalysisWindow:
        state.Enable(mf_A());
        // The entry can be checked and greyed at once: the check needs an active analysis with a
        // document, while enabling also rules out the Dynamic modes.
        state.Check(!mf_N() && CurrentRunContext().analysisDocument != nullptr);
        return true;
    case kCmdWindowsOverlap: state.Enable(mf_A()); return true;
    case kCmdMoreWindows:
    case kCmdStatistics:
    case shell::tipdlg::kCmdTipOfTheDay:
    case shell::tipdlg::kCmdAbout:
    case mf_kCmdUsersGuide:
    case mf_kCmdReferenceManual:
    case kCmdPrintWindowImage: state.Enable(true); return true;
    case kCmdUserDefinitions: state.Enable(!mf_L() && !mf_A()); return true;
    case shell::kCmdPreferences: state.Enable(!mf_L()); return true;
    case shell::kCmdGeneralDemo:
    case shell::kCmdIbisDemo: state.Enable(!mf_L() && !mf_RunningOrPaused()); return true;
    case kCmdTransient:
    case kCmdTransient + 1:
    case kCmdTransient + 2:
    case kCmdDistortion: state.Enable(FindTopDocumentFrame() != nullptr); return true;
    default: return false;
    }
}
