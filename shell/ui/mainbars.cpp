// The main frame's six tool bars: made from the main button list, shown and
// hidden by the user's choices, docked where the user left them (the
// profile keeps their places), and the commands they add: the palette
// buttons, Options > Main Tool Bar and Options > Default Main Tool Bar.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/cmdline.h"
#include "core/desktop.h"
#include "core/messages.h"
#include "core/preferences.h"
#include "platform/app.h"
#include "platform/profile.h"
#include "shell/mainbuttons.h"
#include "shell/runstate.h"
#include "shell/ui/buttonitems.h"
#include "shell/ui/colortable.h"
#include "shell/ui/mainframe.h"
#include "shell/ui/statusbar.h"

namespace {

constexpr int kMbarToolBarPrompt = 17892;  // "Tool bar"
constexpr int kMbarToolTipLength = 79;

const char kMbarSummary[] = "General-Summary";
// The toolkit's own record of where every bar sits (base64).
const char kMbarDockKey[] = "DockState";

// Bar 2 has the section "Tool-Bar2". CreateToolBars reads the sections that SaveBarState writes,
// so both must take the name from here.
std::string mbar_BarSection(int bar) {
    char name[32];
    std::snprintf(name, sizeof name, "Tool-Bar%d", bar);
    return name;
}

int mbar_ScreenMask() { return ScreenWidthMask(platform::PrimaryScreenWidth()); }

// A command's tool tip: its text after the first line break (empty without
// one), as long as a tip may be.
std::string mbar_TipOf(int command) {
    // Command 9 borrows the text of message 18009. A text such as "Opens a file\nOpen" gives the
    // tip "Open"; a text without a line break gives no tip.
    const char* text = GetMessageText(command == 9 ? 18009 : command);
    if (!text) return {};
    const char* br = std::strchr(text, '\n');
    if (!br) return {};
    std::string tip(br + 1);
    if (tip.size() > kMbarToolTipLength) tip.resize(kMbarToolTipLength);
    return tip;
}

// The name of the component bound to a palette button (its tool tip).
std::string mbar_PaletteTip(int slot) {
    // The slot indexes the store directly, so it must be valid; MainBarItemsOf calls this only
    // after SlotOfCommand gave 0 or more.
    const shell::MainButtonStore& store = shell::MainButtons();
    std::string tip = store.slots[slot].name;
    if (tip.size() > kMbarToolTipLength) tip.resize(kMbarToolTipLength);
    return tip;
}

// Keeps what the status bar shows once a hover has put its prompt there.
class mbar_KeptPrompt {
public:
    // The work is done in the destructor, so each return of OnDockBarHover records the text as the
    // status bar holds it, after any cutting. Both references must outlive the object.
    mbar_KeptPrompt(const CMainFrame& frame, std::string& kept) : frame_(frame), kept_(kept) {}
    ~mbar_KeptPrompt() {
        char shown[kPromptTextSize];
        frame_.GetStatusText(shown, sizeof shown);
        kept_ = shown;
    }
    mbar_KeptPrompt(const mbar_KeptPrompt&) = delete;
    mbar_KeptPrompt& operator=(const mbar_KeptPrompt&) = delete;

private:
    const CMainFrame& frame_;
    std::string& kept_;
};

// True for a batch run or when an analysis was requested at start-up. Such runs neither create the
// tool bars nor save their state.
bool mbar_CommandLineRun() { return BatchMode() != 0 || Startup().requestedAnalysis >= 0; }

}  // namespace

std::vector<platform::DockToolItem> CMainFrame::MainBarItemsOf(int bar) const {
    const shell::MainButtonStore& store = shell::MainButtons();
    // The strip is built from the current slots on each call, because the image index of a slot
    // depends on the strip it is looked up in. An entry with command 0 gets neither picture nor
    // tip.
    const std::vector<bool> strip = shell::BuildPaletteStrip(store.slots);
    std::vector<platform::DockToolItem> items;
    for (const shell::MainBarItem& m : shell::MainBarItems(store.entries, bar)) {
        platform::DockToolItem item;
        item.command = m.command;
        item.visible = m.visible;
        if (m.command != 0) {
            const int slot = shell::MainButtonStore::SlotOfCommand(m.command);
            if (bar == shell::kPaletteButtonGroup && slot >= 0) {
                item.image = shell::PaletteSlotImage(strip, slot);
                item.tip = mbar_PaletteTip(slot);
            } else {
                if (const char* picture = CommandButtonPicture(FindCommandButtonRow(m.command))) item.picture = picture;
                item.tip = mbar_TipOf(m.command);
            }
        }
        items.push_back(std::move(item));
    }
    return items;
}

bool CMainFrame::CreateToolBars() {
    // True also means that there was nothing to do: bars already made, a command line run, an
    // unseen frame or no window. False is returned only when a bar could not be created.
    if (toolBarsCreated_) return true;
    if (mbar_CommandLineRun() || unseen_ || !Exists()) return true;
    shell::MainButtonStore& store = shell::MainButtons();
    if (!store.IsBuilt()) store.Build();
    // The bars get their buttons once, from ApplyMainButtonVisibility below:
    // making each button's picture is a good part of the window's start.
    for (int bar = 0; bar < shell::kMainBars; ++bar)
        if (!CreateDockBar(shell::kMainBarFirstId + bar, shell::MainBarTitle(bar))) return false;
    // Set before the calls below, since ApplyMainButtonVisibility and DockMainBarsInRow return at
    // once while it is false.
    toolBarsCreated_ = true;
    platform::Profile* profile = platform::AppProfile();
    for (int bar = 0; bar < shell::kMainBars; ++bar) {
        const std::string section = mbar_BarSection(bar);
        const int id = profile ? profile->GetInt(section, "BarID", 0) : 0;
        // A BarID that is missing or 0 means no saved state, and the bar is shown. With a saved
        // id, "Visible" 0 hides it and a missing "Visible" counts as 1.
        mainBarShown[bar] = id == 0 ? 1 : (profile->GetInt(section, "Visible", 1) != 0 ? 1 : 0);
    }
    ApplyMainButtonVisibility(false);
    DockMainBarsInRow();
    return true;
}

// Rebuilds the items of each bar from the button store and then shows or hides it by mainBarShown.
// Callers change the store or the flags first and call this to bring the window in line.
void CMainFrame::ApplyMainButtonVisibility(bool refresh) {
    if (!toolBarsCreated_) return;
    const shell::MainButtonStore& store = shell::MainButtons();
    for (int bar = 0; bar < shell::kMainBars; ++bar) {
        const int id = shell::kMainBarFirstId + bar;
        SetDockBarItems(id, MainBarItemsOf(bar));
        // A bar without populated entries loses its flag for good, not just for this call: it
        // stays hidden after buttons return until something sets the flag to 1 again.
        if (!shell::MainGroupPopulated(store.entries, bar)) mainBarShown[bar] = 0;
        ShowDockBar(id, mainBarShown[bar] != 0);
    }
    UpdateRunStateText();
    // The callers that pass false dock the bars in a row right afterwards.
    if (refresh) UpdateDockBars();
}

void CMainFrame::DockMainBarsInRow() {
    if (!toolBarsCreated_) return;
    std::vector<int> ids;
    for (int bar = 0; bar < shell::kMainBars; ++bar) ids.push_back(shell::kMainBarFirstId + bar);
    DockBarsInRow(ids);
}

void CMainFrame::RestoreDefaultMainLayout() {
    // The flags are all raised first; ApplyMainButtonVisibility then lowers them again for bars
    // that have nothing to show.
    for (int& shown : mainBarShown) shown = 1;
    ApplyMainButtonVisibility(false);
    DockMainBarsInRow();
}

void CMainFrame::SaveMainBarShownFlags() {
    // Reads the flags back from the window, so that a bar hidden there directly is also remembered
    // as hidden.
    if (!toolBarsCreated_) return;
    for (int bar = 0; bar < shell::kMainBars; ++bar)
        mainBarShown[bar] = IsDockBarVisible(shell::kMainBarFirstId + bar) ? 1 : 0;
}

bool CMainFrame::AnyMainBarVisible() const {
    if (!toolBarsCreated_) return false;
    for (int bar = 0; bar < shell::kMainBars; ++bar)
        if (IsDockBarVisible(shell::kMainBarFirstId + bar)) return true;
    return false;
}

void CMainFrame::ToggleMainToolBars() {
    if (!toolBarsCreated_) return;
    // One visible bar is enough to make the toggle hide them all. With bars 0 and 3 showing, the
    // first call hides both and the second shows each bar that has buttons, not just those two.
    if (AnyMainBarVisible()) {
        for (int bar = 0; bar < shell::kMainBars; ++bar) {
            mainBarShown[bar] = 0;
            ShowDockBar(shell::kMainBarFirstId + bar, false);
        }
        return;
    }
    for (int& shown : mainBarShown) shown = 1;
    ApplyMainButtonVisibility(true);
}

void CMainFrame::RefreshPaletteStrip() {
    // Replaces only the items of the palette bar; its shown flag and its place stay as they are.
    if (toolBarsCreated_)
        SetDockBarItems(shell::kMainBarFirstId + shell::kPaletteButtonGroup, MainBarItemsOf(shell::kPaletteButtonGroup));
}

void CMainFrame::RebindPaletteButtons() {
    // The new bindings must be in the store before the bars are rebuilt, as pictures and tips are
    // taken from there.
    shell::MainButtons().BindPaletteButtons(shell::PaletteComponents());
    ApplyMainButtonVisibility(true);
    RefreshComponentPalettes();
}

void CMainFrame::LoadBarState() {
    if (!toolBarsCreated_) return;
    platform::Profile* profile = platform::AppProfile();
    if (!profile) return;
    // A layout from a screen of another size could put bars off the screen:
    // the default row stays then.
    int width = 0, height = 0;
    Screen().GetScreenSize(&width, &height);
    // The default of -1 matches no real screen size, so a profile without a saved size never has
    // its layout restored.
    const bool sameScreen = profile->GetInt(kMbarSummary, "ScreenCX", -1) == width &&
                            profile->GetInt(kMbarSummary, "ScreenCY", -1) == height;
    if (sameScreen) RestoreDockLayout(profile->GetString(kMbarSummary, kMbarDockKey));
    for (int bar = 0; bar < shell::kMainBars; ++bar)
        if (IsDockBarVisible(shell::kMainBarFirstId + bar) && mainBarShown[bar] == 0)
            ShowDockBar(shell::kMainBarFirstId + bar, false);
    // The toolkit's layout also holds the shown flags; the user's choice wins.
    for (int bar = 0; bar < shell::kMainBars; ++bar)
        if (mainBarShown[bar] && !IsDockBarVisible(shell::kMainBarFirstId + bar))
            ShowDockBar(shell::kMainBarFirstId + bar, true);
}

void CMainFrame::SaveBarState() {
    // Command line runs and a playing demo leave the saved layout alone, so the user's own
    // arrangement is kept.
    if (!toolBarsCreated_ || mbar_CommandLineRun() || Startup().demoPlaying) return;
    platform::Profile* profile = platform::AppProfile();
    if (!profile) return;
    int width = 0, height = 0;
    Screen().GetScreenSize(&width, &height);
    profile->WriteInt(kMbarSummary, "Bars", 0);
    profile->WriteInt(kMbarSummary, "ToolBars", shell::kMainBars);
    profile->WriteInt(kMbarSummary, "CompBars", palettesCreated_ ? shell::kComponentPalettes : 0);
    profile->WriteInt(kMbarSummary, "ScreenCX", width);
    profile->WriteInt(kMbarSummary, "ScreenCY", height);
    for (int bar = 0; bar < shell::kMainBars; ++bar) {
        const std::string section = mbar_BarSection(bar);
        // This id is also the mark that a state was saved: CreateToolBars ignores "Visible" when
        // it reads 0 here.
        profile->WriteInt(section, "BarID", shell::kMainBarFirstId + bar);
        profile->WriteInt(section, "Visible", IsDockBarVisible(shell::kMainBarFirstId + bar) ? 1 : 0);
    }
    profile->WriteString(kMbarSummary, kMbarDockKey, SaveDockLayout());
}

void CMainFrame::OnDockBarHover(int id, int command) {
    // A negative command means the pointer left the bar, 0 means it is over no command, and other
    // values name a button. Ids outside the main bars are ignored.
    const int bar = id - shell::kMainBarFirstId;
    if (bar < 0 || bar >= shell::kMainBars || !IsStatusBarVisible()) return;
    if (command < 0) {
        // The pointer left the bar: its prompt goes with it, unless something
        // else (a run's message) has been shown since.
        char shown[kPromptTextSize];
        GetStatusText(shown, sizeof shown);
        if (!barPrompt_.empty() && barPrompt_ == shown) SetStatusText("");
        barPrompt_.clear();
        return;
    }
    mbar_KeptPrompt keep(*this, barPrompt_);
    if (command == 0) {
        const char* prompt = GetMessageText(kMbarToolBarPrompt);
        SetStatusText((std::string(prompt ? prompt : "Tool bar") + ":" + DockBarTitle(id)).c_str());
        statusBar_.messageId = -1;
        return;
    }
    const shell::MainButtonStore& store = shell::MainButtons();
    const int slot = shell::MainButtonStore::SlotOfCommand(command);
    if (slot >= 0) {
        const int bound = store.boundCommand[slot];
        if (bound == 0) return;
        // Component commands count up from kFirstComponentCommand, so the difference is the
        // component's index.
        const std::string caption = shell::PaletteComponents().ComponentCaption(bound - shell::kFirstComponentCommand);
        if (!caption.empty()) {
            SetStatusText(caption.c_str());
            statusBar_.messageId = -1;
        }
        return;
    }
    SetStatusTextById(command);
}

// Commits the edit on the press already, before a command from the bar is handled.
void CMainFrame::OnDockBarMouseDown(int) { shell::PaletteComponents().CommitInPlaceEdit(); }

bool CMainFrame::OnMainBarCommand(int id) {
    shell::MainButtonStore& store = shell::MainButtons();
    // A palette button's command is taken as handled even when nothing is bound to it, so it goes
    // no further along the frame's chain of handlers.
    if (shell::MainButtonStore::SlotOfCommand(id) >= 0) {
        const int bound = store.ResolvePaletteCommand(id);
        if (bound >= shell::kFirstComponentCommand)
            shell::PaletteComponents().PlaceComponent(bound - shell::kFirstComponentCommand);
        return true;
    }
    switch (id) {
    case kCmdMainToolBar: ToggleMainToolBars(); return true;
    case kCmdDefaultMainToolBar:
        // The store is reset first, because RestoreDefaultMainLayout builds the bars' items from
        // it.
        if (store.IsBuilt()) store.ResetDefaultVisibility(mbar_ScreenMask(), true);
        RestoreDefaultMainLayout();
        return true;
    default: return false;
    }
}

bool CMainFrame::OnUpdateMainBarCommand(platform::CommandState& state) {
    const int id = state.Id();
    if (shell::MainButtonStore::SlotOfCommand(id) >= 0) {
        // A palette button needs a bound component and no active analysis. Unlike InAnalysisMode,
        // this test also greys the buttons in the Dynamic modes.
        state.Enable(shell::MainButtons().ResolvePaletteCommand(id) >= shell::kFirstComponentCommand &&
                     RunState().activeAnalysis == -1);
        return true;
    }
    switch (id) {
    case kCmdMainToolBar:
        state.Enable(true);
        // The check mark follows what is visible in the window, not the stored flags.
        state.Check(!mbar_CommandLineRun() && AnyMainBarVisible());
        return true;
    case kCmdDefaultMainToolBar: state.Enable(true); return true;
    default: return false;
    }
}
