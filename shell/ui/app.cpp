/*
 * Carries the application from its start to its exit. InitInstance settles whether this instance
 * runs at all, builds the main frame, connects the core's ports to it, processes the command line
 * and ends with a first document, a requested analysis or the tip. During the message loop keys
 * come in through PreTranslateKey, while OnIdle opens handed-over files, refreshes the status
 * readout and checks auto-save. The helpers look the frame up through GetMainFrame() and cope with
 * its absence, and ExitInstance takes hooks and ports away before it frees the frame.
 */
#include "shell/ui/app.h"
#include "shell/ui/demoplayer.h"
#include "shell/ui/help.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <utility>
#include <vector>

#include "core/cmdline.h"
#include "core/desktop.h"
#include "core/memory.h"
#include "core/paths.h"
#include "core/port.h"
#include "core/preferences.h"
#include "core/properties.h"
#include "core/recentlist.h"
#include "core/result.h"
#include "core/settings.h"
#include "core/startup_registry.h"
#include "platform/controls.h"
#include "platform/firstpaint.h"
#include "platform/frame.h"
#include "platform/profile.h"
#include "platform/window.h"
#include "shell/ui/colortable.h"
#include "shell/dialogs.h"
#include "shell/document.h"
#include "shell/ui/fonts.h"
#include "shell/localtoolbar.h"
#include "shell/ui/mainframe.h"
#include "shell/report.h"
#include "shell/services.h"

namespace {

PlatformFlags app_platformFlags;
CSimulatorApp* app_theApp = nullptr;
int app_vScrollWidth = 0;
int app_hScrollHeight = 0;
// Lower end of the progress range, kept because the frame's progress counts from 0: with a range
// of 20 to 70 the frame gets 50 steps, and position 45 is passed on as 25.
int app_progressMinimum = 0;

// ---- accelerator tables ----------------------------------------------------------

namespace app_key = platform::key;
constexpr unsigned app_kNone = platform::ModNone;
constexpr unsigned app_kShift = platform::ModShift;
constexpr unsigned app_kCtrl = platform::ModCtrl;
constexpr unsigned app_kAlt = platform::ModAlt;
constexpr unsigned app_kCtrlShift = platform::ModCtrl | platform::ModShift;
constexpr unsigned app_kCtrlAlt = platform::ModCtrl | platform::ModAlt;

// One key of one table. `table` has to be a number from app_kAccelTableIds; LoadAcceleratorTables
// files the row under it.
struct app_AccelRow {
    int table;
    int command;
    int key;
    unsigned modifiers;
};

// Rows of the tables, grouped by table. Tables 501, 503, 505 and 513 hold the
// keys of the text editor, plot, schematic and 3D views and are filled by them.
constexpr app_AccelRow app_kAccelRows[] = {
    {508, 769, app_key::Tab, app_kNone},
    {508, 768, app_key::Tab, app_kShift},

    {500, 17800, app_key::Function(1), app_kNone},
    {500, 17806, app_key::Function(1), app_kAlt},
    {500, 16068, app_key::Function(2), app_kNone},
    {500, 17216, app_key::Function(3), app_kNone},
    {500, 17153, app_key::Function(3), app_kShift},
    {500, 57652, app_key::Function(4), app_kShift},
    {500, 57650, app_key::Function(5), app_kShift},
    {500, 17308, 'F', app_kCtrlShift},
    {500, 1021, 'Z', app_kAlt},
    {500, 18411, 'P', app_kCtrlShift},
    {500, 18410, 'G', app_kCtrlShift},
    {500, 57601, 'O', app_kCtrl},
    {500, 17213, 'F', app_kCtrl},
    {500, 18431, '0', app_kCtrl},
    {500, 18509, 'I', app_kCtrlShift},
    {500, 16071, app_key::Function(9), app_kNone},
    {500, 18419, app_key::Function(10), app_kAlt},
    {500, 18100, app_key::Function(11), app_kNone},
    {500, 5400, app_key::Function(12), app_kNone},
    {500, 18899, app_key::Function(11), app_kCtrl},

    {515, 1022, 'W', app_kCtrlShift},

    {504, 57634, 'C', app_kCtrl},
    {504, 57634, app_key::Insert, app_kCtrl},
    {504, 57637, 'V', app_kCtrl},
    {504, 57637, app_key::Insert, app_kShift},
    {504, 57643, 'Z', app_kCtrl},
    {504, 57643, app_key::Back, app_kAlt},
    {504, 57632, app_key::Delete, app_kNone},
    {504, 57635, app_key::Delete, app_kShift},
    {504, 57635, 'X', app_kCtrl},
    {504, 57644, 'Y', app_kCtrl},

    {506, 17151, app_key::Function(4), app_kNone},
    {506, 17150, app_key::Function(5), app_kNone},
    {506, 16070, app_key::Space, app_kCtrl},
    {506, 16002, app_key::Function(9), app_kCtrl},
    {506, 17179, app_key::Function(9), app_kAlt},
    {506, 17176, 'W', app_kCtrl},

    {519, 17577, app_key::Function(8), app_kNone},
    {519, 17576, app_key::Function(7), app_kNone},
    {519, 17644, app_key::Enter, app_kNone},

    {507, 17620, '1', app_kAlt},
    {507, 17621, '2', app_kAlt},
    {507, 17622, '3', app_kAlt},
    {507, 17627, '4', app_kAlt},
    {507, 17626, '5', app_kAlt},
    {507, 17250, '6', app_kAlt},
    {507, 17230, '7', app_kAlt},
    {507, 17628, '8', app_kAlt},
    {507, 17623, '1', app_kCtrlAlt},
    {507, 17624, '2', app_kCtrlAlt},
    {507, 17625, '3', app_kCtrlAlt},
    {507, 17541, '1', app_kCtrl},
    {507, 17542, '2', app_kCtrl},
    {507, 17543, '3', app_kCtrl},
    {507, 17544, '4', app_kCtrl},
    {507, 17545, '5', app_kCtrl},
    {507, 17546, '6', app_kCtrl},
    {507, 17547, '7', app_kCtrl},
    {507, 17548, '8', app_kCtrl},
    {507, 17549, '9', app_kCtrl},
    {507, 11400, 'N', app_kCtrl},
    {507, 18506, 'B', app_kCtrlShift},

    {509, 17119, 'R', app_kAlt},
    {509, 17125, 'S', app_kAlt},
    {509, 15678, app_key::Function(10), app_kNone},

    {510, 17672, app_key::Space, app_kNone},
    {510, 57642, 'A', app_kCtrl},
    {510, 17561, 'E', app_kCtrl},
    {510, 17563, 'T', app_kCtrl},

    {516, 769, app_key::Tab, app_kNone},
    {516, 768, app_key::Tab, app_kShift},
    {516, 15678, app_key::Function(10), app_kNone},

    {514, 57607, 'P', app_kCtrl},
    {514, 57603, 'S', app_kCtrl},
    {514, 12506, 'R', app_kCtrlAlt},
    {514, 17504, app_key::Add, app_kCtrl},
    {514, 17505, app_key::Subtract, app_kCtrl},
    {514, 15678, app_key::Function(10), app_kNone},

    {517, 17638, app_key::PageUp, app_kCtrl},
    {517, 17639, app_key::PageDown, app_kCtrl},
    {517, 17670, 'B', app_kCtrl},
    {517, 17669, 'G', app_kCtrl},
    {517, 17567, 'H', app_kCtrl},

    {518, 12333, app_key::Subtract, app_kCtrl},
    {518, 12334, app_key::Add, app_kCtrl},
    {518, 12340, 'O', app_kCtrl},
    {518, 12341, 'N', app_kCtrl},
};

// The seventeen tables in their loading order.
constexpr int app_kAccelTableIds[] = {508, 501, 503, 500, 515, 504, 505, 506, 519,
                                      507, 509, 510, 516, 513, 514, 517, 518};

// GetAcceleratorTable hands out pointers into this map. They stay good while other entries are
// added, but not past the clear() in LoadAcceleratorTables.
std::map<int, platform::AcceleratorTable>& app_AccelTables() {
    static std::map<int, platform::AcceleratorTable> tables;
    return tables;
}

// A missing table or frame counts as "not handled", so the caller goes on to its next table.
bool app_Translate(int tableId, int keyCode, unsigned modifiers) {
    const platform::AcceleratorTable* table = GetAcceleratorTable(tableId);
    CMainFrame* frame = GetMainFrame();
    if (!table || !frame) return false;
    return platform::TranslateAccelerator(*table, *frame, keyCode, modifiers);
}

// ---- auto-save clock -------------------------------------------------------------

// Whole seconds of a monotonic 64-bit clock: it neither wraps nor jumps with
// the wall clock, so the auto-save interval holds however long the program runs.
long long app_MonotonicSeconds() {
    using namespace std::chrono;
    // The cast drops fractions of a second. The value means nothing by itself; only the difference
    // between two readings does.
    return duration_cast<seconds>(steady_clock::now().time_since_epoch()).count();
}
// The clock behind CheckAutoSave, replaceable through SetAutoSaveClock.
std::function<long long()> app_autoSaveClock = app_MonotonicSeconds;

}  // namespace

// Modal dialogs are counted in two places, the shell's dialog state and the toolkit; either one is
// enough.
bool ModalDialogUp() {
    if (Dialogs().modalDepth > 0) return true;
    platform::Application* app = platform::Application::Instance();
    return app && app->ModalDepth() > 0;
}

CSimulatorApp* TheApp() { return app_theApp; }

// ---- accelerators ------------------------------------------------------------------

void LoadAcceleratorTables() {
    auto& tables = app_AccelTables();
    tables.clear();
    // Every table is created first, so the ones that get no rows here still exist and
    // GetAcceleratorTable finds them.
    for (int id : app_kAccelTableIds) tables[id] = platform::AcceleratorTable{};
    for (const app_AccelRow& row : app_kAccelRows) tables[row.table].Add(row.key, row.modifiers, row.command);
}

const platform::AcceleratorTable* GetAcceleratorTable(int id) {
    auto& tables = app_AccelTables();
    auto it = tables.find(id);
    return it == tables.end() ? nullptr : &it->second;
}

// Tries the tables in order of precedence, and the first that handles the key ends the search.
// Table 515 comes before the dialog test, so its Ctrl+Shift+W works under a modal dialog too.
// After that, table 507 applies with no analysis open and table 506 with one, except in dynamic
// mode, which uses neither. Table 500 comes last, so the more specific tables win over it.
bool TranslateAppAccelerators(int keyCode, unsigned modifiers) {
    if (app_Translate(515, keyCode, modifiers)) return true;
    if (ModalDialogUp()) return false;
    const RunStateValues& run = RunState();
    if (run.activeAnalysis == -1) {
        if (app_Translate(507, keyCode, modifiers)) return true;
    } else {
        if (!run.dynamicMode && app_Translate(506, keyCode, modifiers)) return true;
    }
    return app_Translate(500, keyCode, modifiers);
}

// ---- auto-save ----------------------------------------------------------------------

bool AutoSaveDue(long long nowSeconds, long long lastSeconds, int minutes) {
    // Counts whole minutes, rounded down: with `minutes` 5, 299 seconds give 4 and are not due,
    // 300 give 5 and are.
    return (nowSeconds - lastSeconds) / 60 >= minutes;
}

void SetAutoSaveClock(std::function<long long()> clock) {
    // An empty function brings the monotonic clock back, so app_autoSaveClock can be called at any
    // time.
    app_autoSaveClock = clock ? std::move(clock) : app_MonotonicSeconds;
}

long long AutoSaveClockSeconds() { return app_autoSaveClock(); }

void UpdateStatusReadouts() {
    CMainFrame* frame = GetMainFrame();
    // With tracking switched off the pane is left as it is, not cleared.
    if (!frame || !frame->HasStatusBar() || !Prefs().statusBarTrack) return;
    if (frame->StatusPaneIndex(kPaneTrack) < 0) return;
    // The active view describes what is under the mouse; views that give no
    // readout leave the pane empty.
    if (CMDIView* view = GetActiveView(); view && view->DescribeUnderMouse()) return;
    // Idle passes come often; the pane is set only when there is text to remove.
    if (!frame->PaneText(kPaneTrack).empty()) frame->SetPaneText(kPaneTrack, "");
}

void AutoSaveDocuments() {
    // The documents are collected before any is saved, since a save can ask for a name and the
    // list of open documents may change meanwhile.
    std::vector<CDoc*> docs;
    for (CDoc* d = FirstDocument(); d; d = d->NextDocument())
        if (d->fileBacked && d->MainView() && d->IsModified()) docs.push_back(d);
    for (CDoc* doc : docs) {
        // An earlier save in this loop may have ended with this document closed. IsOpenDocument
        // only compares addresses and does not follow `doc`, so it has to be asked before
        // MainView() is.
        if (!IsOpenDocument(doc) || !doc->MainView()) continue;
        // File > Save of the document's view: saves to its path, or asks for a
        // name when it has none.
        doc->MainView()->RouteCommand(viewcmd::FileSave);
    }
}

// Called on each idle pass; saves when the interval has run out and nothing stands in the way.
// Each early return leaves lastAutoSaveSeconds alone, so an interval that runs out during a
// dialog, a demo or an analysis is acted on at the first idle pass after it, not a whole interval
// later.
void CMainFrame::CheckAutoSave() {
    const RunStateValues& run = RunState();
    const Preferences& prefs = Prefs();
    if (DemoPlaying() || ModalDialogUp() || (run.running && !run.paused) || !prefs.autoSaveEvery ||
        run.activeAnalysis != -1)
        return;
    // Read before saving, so time spent in a save's dialogs counts towards the next interval.
    const long long now = AutoSaveClockSeconds();
    if (!AutoSaveDue(now, lastAutoSaveSeconds, prefs.autoSaveMinutes)) return;
    AutoSaveDocuments();
    // The interval starts again even when no document needed saving.
    lastAutoSaveSeconds = now;
}

// ---- small shared utilities ---------------------------------------------------------

CMDIFrame* FindTopDocumentFrame() {
    CMainFrame* frame = GetMainFrame();
    if (!frame) return nullptr;
    // Takes the first match in the order of Children(). The cast skips children that are not
    // document frames, and the kind test skips frames of other documents, such as analysis
    // windows.
    for (platform::MdiChild* child : frame->Children()) {
        auto* docFrame = dynamic_cast<CMDIFrame*>(child);
        if (docFrame && (docFrame->kind == kDocCircuit || docFrame->kind == kDocText)) return docFrame;
    }
    return nullptr;
}

// Can return a text document as well, since FindTopDocumentFrame accepts both kinds; a caller that
// needs a circuit has to check. Null when there is no such frame.
CDoc* GetTopCircuitDocument() {
    CMDIFrame* frame = FindTopDocumentFrame();
    return frame ? frame->GetDocument() : nullptr;
}

CMDIView* GetTopCircuitView() {
    CMDIFrame* frame = FindTopDocumentFrame();
    return frame ? frame->view : nullptr;
}

// Looks the pointer up in the list of open documents without following it, so it can be asked
// about a document that may have been closed since.
bool IsOpenDocument(const CDoc* document) {
    if (!document) return false;
    for (CDoc* d = FirstDocument(); d; d = d->NextDocument())
        if (d == document) return true;
    return false;
}

// Moves a rectangle into the MDI client area and cuts off what does not fit. Only the client's
// width and height are used, so `rect` has to be relative to its top left corner. In a client 800
// wide, 700 to 900 moves to 600 to 800 and keeps its width. Without a frame the rectangle comes
// back unchanged.
platform::Rect ConfineRectToClient(const platform::Rect& rect) {
    CMainFrame* frame = GetMainFrame();
    if (!frame) return rect;
    const platform::Rect client = frame->MdiClientRect();
    const int width = client.Width();
    const int height = client.Height();
    platform::Rect r = rect;
    if (r.right > width) {
        r.left -= r.right - width;
        r.right = width;
    }
    if (r.bottom > height) {
        r.top -= r.bottom - height;
        r.bottom = height;
    }
    // Clamped after the shift above, which can push the left edge below 0: in a client 800 wide,
    // 100 to 1100 becomes -200 to 800 and then 0 to 800. A rectangle that started left of 0 is not
    // shifted but loses that part: -50 to 100 becomes 0 to 100.
    if (r.left < 0) r.left = 0;
    if (r.top < 0) r.top = 0;
    if (r.Width() > width) r.right = r.left + width;
    if (r.Height() > height) r.bottom = r.top + height;
    return r;
}

void RedrawMainWindow() {
    CMainFrame* frame = GetMainFrame();
    if (!frame) return;
    frame->Invalidate();
    // Only the frame is updated at once; the children and their views are just marked for
    // painting.
    frame->Update();
    for (platform::MdiChild* child : frame->Children()) {
        child->Invalidate();
        if (platform::Window* view = child->View()) view->Invalidate();
    }
}

platform::Rect GetWorkArea() {
    platform::Application* app = platform::Application::Instance();
    // Without an application the area is a default rectangle, so callers need to allow for that.
    return app ? app->Metrics().workArea : platform::Rect{};
}

bool RectsOverlap(const platform::Rect& a, const platform::Rect& b) {
    const int left = a.left > b.left ? a.left : b.left;
    const int right = a.right < b.right ? a.right : b.right;
    const int top = a.top > b.top ? a.top : b.top;
    const int bottom = a.bottom < b.bottom ? a.bottom : b.bottom;
    // Strict comparisons: rectangles that merely touch do not overlap. Spans 0 to 10 and 10 to 20
    // give left 10 and right 10. A rectangle without width or height overlaps nothing.
    return left < right && top < bottom;
}

// Stores the scroll bar sizes that VScrollWidth and HScrollHeight return. Both are 0 until the
// first call, and they follow a change of the system's metrics only when this is called again.
void RefreshScrollMetrics() {
    platform::Application* app = platform::Application::Instance();
    if (!app) return;
    const platform::SystemMetrics metrics = app->Metrics();
    app_vScrollWidth = metrics.vScrollWidth;
    app_hScrollHeight = metrics.hScrollHeight;
}

int VScrollWidth() { return app_vScrollWidth; }
int HScrollHeight() { return app_hScrollHeight; }

std::string MainTitleText() { return std::string(kProductTitle) + " " + kProductVersion; }

void SetMainTitle() {
    if (CMainFrame* frame = GetMainFrame()) frame->SetTitle(MainTitleText());
}

platform::Rect GetDlgItemClientRect(const platform::ControlPanel& dialog, int controlId) {
    return dialog.GetItemRect(controlId);
}

void OpenRecentFile(int commandId) {
    if (commandId < kCmdRecentFileFirst || commandId > kCmdRecentFileLast) return;
    // The command ids run parallel to the list: kCmdRecentFileFirst stands for entry 0. An id
    // without an entry is ignored.
    const char* entry = RecentFiles().Text(commandId - kCmdRecentFileFirst);
    if (!entry || !*entry) return;
    OpenNamedFile(entry);
}

unsigned GetMouseKeyFlags(unsigned flags) { return flags; }

bool IsAltDown() { return platform::Window::IsKeyDown(platform::key::Alt); }

// ---- the application -------------------------------------------------------------------

namespace {

// The main frame as the core sees it: its status bar, the progress control
// over it, the wait cursor, the windows around the documents and closing it.
class AppFramePorts final : public StatusBarPort,
                            public BusyPort,
                            public ProgressPort,
                            public MainWindowPort,
                            public DocumentDesktopPort {
public:
    // The frame is looked up anew on each call and not kept, because the ports can be called
    // before it exists or after it has closed; such a call does nothing or gives a plain default.
    void SetStatusText(const char* text) override {
        if (CMainFrame* frame = GetMainFrame()) frame->SetStatusText(text);
    }
    bool IsShown() override {
        CMainFrame* frame = GetMainFrame();
        return frame && frame->HasStatusBar() && frame->IsStatusBarVisible();
    }
    void SetPaneText(int paneId, const char* text) override {
        if (CMainFrame* frame = GetMainFrame()) frame->SetPaneTextFitted(paneId, text);
    }
    std::string StatusText() override {
        char text[256] = "";
        if (CMainFrame* frame = GetMainFrame()) frame->GetStatusText(text, sizeof text);
        return text;
    }

    void BeginWaitCursor() override {
        if (platform::Application* toolkit = platform::Application::Instance()) toolkit->BeginWaitCursor();
    }
    void EndWaitCursor() override {
        if (platform::Application* toolkit = platform::Application::Instance()) toolkit->EndWaitCursor();
    }
    int SetRunStateText(const char* text) override {
        CMainFrame* frame = GetMainFrame();
        return frame ? frame->SetRunStateText(text) : -1;
    }
    int SetRunStateTextById(int id) override {
        CMainFrame* frame = GetMainFrame();
        return frame ? frame->SetRunStateTextById(id) : -1;
    }

    // True whether or not a frame exists; CreateControl is the one that fails when there is no
    // status bar to show progress in.
    bool HasControl() override { return true; }
    bool CreateControl(void*) override {
        CMainFrame* frame = GetMainFrame();
        if (!frame || !frame->HasStatusBar()) return false;
        // A range of 0 to 100 holds until SetRange gives another.
        frame->BeginProgress(100);
        return true;
    }
    void SetRange(int minimum, int maximum) override {
        if (CMainFrame* frame = GetMainFrame()) frame->BeginProgress(maximum - minimum);
        app_progressMinimum = minimum;
    }
    void SetPosition(int position) override {
        if (CMainFrame* frame = GetMainFrame()) frame->SetProgress(position - app_progressMinimum);
    }
    void EndProgress() override {
        if (CMainFrame* frame = GetMainFrame()) frame->EndProgress();
    }

    void CloseMainWindow() override {
        // Destroys the window but not the CMainFrame object, which belongs to CSimulatorApp and is
        // freed in ExitInstance. InitInstance tests GetMainFrame() again after steps that may end
        // here.
        if (CMainFrame* frame = GetMainFrame()) frame->Destroy();
    }

    platform::Window* MainWindow() override { return GetMainFrame(); }
    void RedrawDocumentWindows() override {
        if (CMainFrame* frame = GetMainFrame()) frame->ApplyToAllDocuments(kApplyRedrawNow);
    }
    // The leading :: reaches the free function; without it the method would call itself without
    // end.
    void RedrawMainWindow() override { ::RedrawMainWindow(); }
    int ScrollBarWidth() override { return VScrollWidth(); }
};
AppFramePorts app_framePorts;

// One object serves all five ports, so they are switched together: on in InitInstance once the
// frame is loaded, off in ExitInstance before the frame is freed.
void app_InstallFramePorts(bool on) {
    InstallStatusBar(on ? &app_framePorts : nullptr);
    InstallBusy(on ? &app_framePorts : nullptr);
    InstallDocumentDesktop(on ? &app_framePorts : nullptr);
    InstallProgress(on ? &app_framePorts : nullptr);
    InstallMainWindow(on ? &app_framePorts : nullptr);
}

// The system font's metrics, for start-up's default font height.
class AppFontMetrics final : public FontMetricsPort {
public:
    // As with RedrawMainWindow above, the :: keeps these two methods from calling themselves.
    int SystemFontHeight() override { return ::SystemFontHeight(); }
    int PointsToLogicalHeight(int points) override { return ::PointsToLogicalHeight(points); }
};
AppFontMetrics app_fontMetrics;

// Answers while no other port is installed: no document, no tip, and for an analysis an error
// code, which InitInstance then reports to the user.
class NullStartupRequests final : public StartupRequestsPort {
public:
    CDoc* OpenNewCircuitWindow() override { return nullptr; }
    int StartAnalysis(CDoc*, int) override { return kResultNotBuilt; }
    void ShowTipOfTheDay() override {}
};
PortSlot<StartupRequestsPort, NullStartupRequests> app_requests{"StartupRequestsPort", PortFill::kAtStartup};

// Tip of the Day waits for the main window to show first; when a message box
// is up then, the idle time after it offers it.
bool app_tipPending = false;

// Runs after the first paint. The flag is cleared first and set again only if a dialog is in the
// way; OnIdle then schedules another attempt once that dialog has gone. If the window has closed
// meanwhile, the tip is dropped.
void app_OfferTipOfTheDay() {
    app_tipPending = false;
    if (!GetMainFrame()) return;
    if (ModalDialogUp()) {
        app_tipPending = true;
        return;
    }
    StartupRequests().ShowTipOfTheDay();
}

// Start-up sets the desktop flags once; on Linux there is one platform family
// and no keyboard type selects another character set.
void app_DetectPlatform() {
    app_platformFlags.isNT = 1;
    app_platformFlags.is9x = 0;
    app_platformFlags.keyboardType = 4;
}

}  // namespace

StartupRequestsPort& StartupRequests() { return app_requests.Get(); }
StartupRequestsPort* InstallStartupRequests(StartupRequestsPort* port) { return app_requests.Install(port); }

void RegisterShellStartup(StartupRegistry& registry) {
    registry.Add(StartupPhase::kWindows, "shell: palettes", [] {
        InitPalettes();
        return 0;
    });
    RegisterShellBaseStartup(registry);
}

// InitInstance calls this after it has run StartupPhase::kApplication, so a step registered here
// for that phase would come too late. It has to come before the command line is processed, so that
// the later phases find their steps.
void InstallShellServices() {
    InstallMessageReporter();
    InstallShellBaseServices();
    InstallFontMetrics(&app_fontMetrics);
    InstallDialogPrompts();
    RegisterShellStartup(StartupSteps());
}

CSimulatorApp::CSimulatorApp() { app_theApp = this; }

CSimulatorApp::~CSimulatorApp() {
    // Cleans up after a start that failed halfway or a caller that skipped ExitInstance. After a
    // regular ExitInstance all three pointers are null, so the work is not done twice.
    if (frame_ || profile_ || instance_) ExitInstance();
    if (app_theApp == this) app_theApp = nullptr;
}

// A batch run is recognised by an @ at the start of the command line, after blanks and at most one
// opening quote: both @jobs.txt and "@jobs.txt" count. Null is treated as an empty line, which is
// not a batch run.
bool IsBatchCommandLine(const char* commandLine) {
    const char* p = commandLine ? commandLine : "";
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '"') ++p;
    return *p == '@';
}

std::vector<std::string> NamedFilesOfCommandLine(const char* commandLine, const std::string& directory) {
    std::vector<std::string> files;
    if (!commandLine || IsBatchCommandLine(commandLine)) return files;
    // The token reader gets a writable copy. Each round passes the same start of the line, so the
    // loop advances only because TakeCommandLineToken takes out what it returns; an empty token
    // ends it.
    std::string line(commandLine);
    line.push_back(0);
    char token[kPathSize];
    for (;;) {
        TakeCommandLineToken(line.data(), token, sizeof token);
        if (!*token) break;
        std::filesystem::path path(token);
        // The instance that receives the files may run in another directory, so relative names are
        // completed here: ../a.cir named in /home/u becomes /home/a.cir. This works on the text
        // alone, so the file need not exist.
        if (path.is_relative() && !directory.empty()) path = std::filesystem::path(directory) / path;
        files.push_back(path.lexically_normal().string());
    }
    return files;
}

// True means that this process goes on starting; false means that a running instance has taken
// over the files and this one should end. With an empty instanceName no check is made.
bool CSimulatorApp::CheckRunningInstance(const char* commandLine) {
    handedOver_ = 0;
    // A batch run neither hands over nor listens: many may run at once.
    if (instanceName.empty() || IsBatchCommandLine(commandLine)) return true;
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    // If the current directory cannot be read, relative names are passed on as they are.
    const std::vector<std::string> files = NamedFilesOfCommandLine(commandLine, error ? std::string() : here.string());
    instance_ = std::make_unique<platform::SingleInstance>(instanceName);
    if (instance_->Claim(files)) {
        // Files from later starts are only queued here; OpenHandedOverFiles opens them at an idle
        // moment. The handler holds `this`, so instance_ must not outlive the application object.
        instance_->SetFilesHandler([this](const std::vector<std::string>& handed) {
            pendingFiles_.insert(pendingFiles_.end(), handed.begin(), handed.end());
        });
        return true;
    }
    instance_.reset();
    handedOver_ = static_cast<int>(files.size());
    return false;
}

void CSimulatorApp::OpenHandedOverFiles() {
    CMainFrame* frame = GetMainFrame();
    // Files stay queued until a later idle pass finds no modal dialog and no simulation. Unlike
    // CheckAutoSave, this makes no exception for a paused run.
    if (!frame || pendingFiles_.empty() || ModalDialogUp() || RunState().running) return;
    // Opening works on its own list, so files that arrive meanwhile join the emptied queue and do
    // not disturb the loop.
    const std::vector<std::string> files = std::move(pendingFiles_);
    pendingFiles_.clear();
    frame->OpenFiles(files);
}

bool CSimulatorApp::LoadStartupTables(const char* commandLine) {
    LoadAcceleratorTables();
    const int status = ProcessCommandLine(commandLine ? commandLine : "");
    // Any other status ends the start and becomes the exit code as it is.
    if (status != kStartupContinue) {
        exitCode_ = status;
        return false;
    }
    return true;
}

// True means that the message loop should follow. False is not always a failure: a start handed to
// another instance and a batch run also return it, with exitCode_ still 0, so the caller has to go
// by exitCode_. The order matters throughout: the instance check comes before any window, the
// frame before the ports that reach it, and the services before the command line that uses them.
bool CSimulatorApp::InitInstance(const char* commandLine) {
    platform::Application* app = platform::Application::Instance();
    exitCode_ = 0;
    if (!app) {
        exitCode_ = kExitFailure;
        return false;
    }
    StartupSteps().Run(StartupPhase::kApplication);
    otherInstance_ = false;
    // Decided before a window exists, so a start that hands its files over shows none.
    if (!CheckRunningInstance(commandLine)) {
        otherInstance_ = true;
        return false;
    }
    app_DetectPlatform();
    classRegistered = 1;

    // The profile keeps the user and company names beside tarn.dat.
    if (!*ProgramDirectory()) InitProgramDirectory();
    SetHelpFilePath();
    char profilePath[kPathSize];
    MakeHomePath(profilePath, "TW8DEMO.INI");
    profile_ = std::make_unique<platform::Profile>(profilePath);
    // The toolkit gets a bare pointer to an object that profile_ owns; ExitInstance withdraws it
    // before freeing the profile.
    platform::SetAppProfile(profile_.get());

    frame_ = std::make_unique<CMainFrame>();
    mainFrame = frame_.get();
    // Set before LoadFrame, so that GetMainFrame() already answers while the window is being
    // created.
    SetMainFrame(mainFrame);
    Prefs().useBitmapsInMenus = 0;
    if (!mainFrame->LoadFrame()) {
        exitCode_ = kExitFailure;
        return false;
    }
    SetMainTitle();
    newShell = 1;
    RefreshScrollMetrics();
    app->SetMainWindow(mainFrame);
    // In place before the command line is processed, because a start-up step can close the window
    // through these ports.
    app_InstallFramePorts(true);
    app->SetKeyHook([this](const platform::KeyEvent& event) { return PreTranslateKey(event); });
    app->SetIdleHandler([this](int count) { return OnIdle(count); });

    InstallShellServices();
    if (!LoadStartupTables(commandLine)) return false;
    // A fatal start-up step closes the window itself.
    if (!GetMainFrame()) {
        // A code that has already been set is kept; otherwise the closed window counts as a
        // failure.
        if (!exitCode_) exitCode_ = kExitFailure;
        return false;
    }
    // The main bars come after the libraries (their palette buttons are
    // bound by then) and before the window is first laid out.
    if (!frameUnseen) {
        if (!mainFrame->CreateToolBars() || !mainFrame->CreateComponentPalettes()) {
            exitCode_ = kExitFailure;
            return false;
        }
        mainFrame->LoadBarState();
        mainFrame->LoadPaletteState();
    }

    if (frameUnseen) {
        // An unseen frame gets neither tool bars nor component palettes, and PlaceAtStart is not
        // asked for a position.
        mainFrame->StartUnseen(Startup().statusBarAtStart);
    } else {
        const bool placed = mainFrame->PlaceAtStart();
        if (!mainFrame->CreateMainStatusBar(Startup().statusBarAtStart)) {
            exitCode_ = kExitFailure;
            return false;
        }
        // PlaceAtStart reports whether it placed the window; if not, the window opens maximized.
        if (!placed) mainFrame->Show(platform::show::Maximized);
        mainFrame->Update();
    }

    // The batch run itself comes with the batch runner; a batch start ends
    // the process after it.
    if (!GetMainFrame()) return false;
    // Ends the start with exitCode_ unchanged, before drops are accepted or a blank circuit is
    // opened.
    if (BatchMode()) return false;

    mainFrame->AcceptDroppedFiles(true);
    // A blank circuit opens only when no child is active and the command line named no files. A
    // named file that could not be opened therefore does not bring up a blank circuit in its
    // place.
    if (!mainFrame->ActiveChild() && !Startup().filesNamed) {
        if (CDoc* doc = StartupRequests().OpenNewCircuitWindow()) {
            SetInitialCircuitDocument(doc);
            if (doc->MainView()) doc->MainView()->ShowFrameMaximized();
        }
    }
    if (CMDIFrame* top = FindTopDocumentFrame()) top->Update();

    const int requested = Startup().requestedAnalysis;
    // Only 0 to 2 are taken as a request. Any other value leads to the tip, while a request
    // suppresses the tip even when there is no document to analyse.
    if (requested >= 0 && requested <= 2) {
        if (CDoc* circuit = GetTopCircuitDocument()) {
            // An analysis that cannot start says why instead of leaving the request unanswered.
            const int code = StartupRequests().StartAnalysis(circuit, requested);
            // Success runs one idle pass at once. kResultShown means that the user has already
            // seen the reason, so only the other codes are turned into a message.
            if (code == 0)
                OnIdle(-1);
            else if (code != kResultShown)
                ReportMessage(Message(code).Args(PendingText()));
        }
    } else {
        // The tip is a dialog over the main window: the window shows first,
        // and the tip's text is read after it.
        platform::AfterFirstPaint(app_OfferTipOfTheDay);
    }
    return true;
}

int CSimulatorApp::Run() {
    platform::Application* app = platform::Application::Instance();
    // Without a frame there is nothing to loop for, and the code that InitInstance left is
    // returned.
    if (!app || !GetMainFrame()) return exitCode_;
    inLoop_ = true;
    exitCode_ = app->Run();
    inLoop_ = false;
    return exitCode_;
}

int CSimulatorApp::ExitInstance() {
    // A start that ends without the message loop (a batch run, a console run
    // or a failed step) closes the window as the user's close would: the
    // settings go back to tarn.dat unless start-up failed.
    if (frame_ && frame_->Exists()) frame_->Destroy();
    if (platform::Application* app = platform::Application::Instance()) {
        // Both handlers hold `this`, so they have to go before the application object does.
        app->SetKeyHook(nullptr);
        app->SetIdleHandler(nullptr);
        if (app->MainWindow() == frame_.get()) app->SetMainWindow(nullptr);
    }
    app_InstallFramePorts(false);
    classRegistered = 0;
    // The shutdown steps run after the ports are withdrawn but before the frame object is freed. A
    // step that needs the status bar or progress through a port no longer reaches the frame.
    StartupSteps().Run(StartupPhase::kShutdown);
    frame_.reset();
    mainFrame = nullptr;
    // Withdrawn only if it is still this profile, so that one set by other code stays.
    if (platform::AppProfile() == profile_.get()) platform::SetAppProfile(nullptr);
    profile_.reset();
    instance_.reset();
    return exitCode_;
}

// Sees each key before its window does; true means that the key is used up. Demo control comes
// first, then the choice between two orders: normally the toolkit's window accelerators go ahead
// of the MDI keys and the application's tables, but while a modeless dialog is open they come
// last.
bool CSimulatorApp::PreTranslateKey(const platform::KeyEvent& event) {
    // While a demo plays the keys the user types steer it (Esc, Ctrl+Break,
    // P, Enter) and reach nothing else; its own keys go on as typed ones would.
    if (!event.played && shell::DemoPlayer::Instance().Playing())
        return shell::DemoPlayer::Instance().OnUserKey(event.key, event.modifiers);
    platform::Application* app = platform::Application::Instance();
    CMainFrame* frame = GetMainFrame();
    // The MDI keys (Ctrl+F4, Ctrl+F6) are not for a modal dialog's owner; the
    // frame leaves alone keys typed into a modeless dialog.
    const bool mdiKeys = frame && !ModalDialogUp();
    if (Dialogs().modelessDialog) {
        // F1 typed into the modeless dialog asks for that dialog's help, not
        // for the main window's contents.
        if (event.key == platform::key::F1 && event.modifiers == platform::ModNone) {
            // The key's target is usually a control inside the dialog, so the search climbs
            // through its parents. Returning false leaves F1 to the dialog; otherwise table 500
            // would take it as command 17800.
            for (platform::Window* w = event.target; w; w = w->Parent())
                if (w == Dialogs().modelessDialog) return false;
        }
        if (mdiKeys && frame->TranslateMdiKey(event)) return true;
        if (TranslateAppAccelerators(event.key, event.modifiers)) return true;
        return app && app->TranslateWindowAccelerators(event);
    }
    if (app && app->TranslateWindowAccelerators(event)) return true;
    if (mdiKeys && frame->TranslateMdiKey(event)) return true;
    return TranslateAppAccelerators(event.key, event.modifiers);
}

// Does all its work in each pass, so it ignores the count and always returns false. Handed-over
// files are opened first, so the readout and the auto-save check that follow already see them.
bool CSimulatorApp::OnIdle(int) {
    if (app_tipPending && !ModalDialogUp()) {
        // Cleared before the call is scheduled, so that further idle passes do not schedule it
        // again; app_OfferTipOfTheDay sets it anew if another dialog has come up by then.
        app_tipPending = false;
        platform::AfterFirstPaint(app_OfferTipOfTheDay);
    }
    OpenHandedOverFiles();
    UpdateStatusReadouts();
    if (CMainFrame* frame = GetMainFrame()) frame->CheckAutoSave();
    return false;
}
