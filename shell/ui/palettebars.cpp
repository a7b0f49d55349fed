// The nine component palettes: bars of the main frame listing the library
// components given palette 1 to 9, each a list box while floating or at a
// side and a combo along the top or bottom. Choosing an entry makes it the
// part to place in the active schematic. The profile keeps each palette's
// visibility; the toolkit's layout (saved with the main bars) its place.
#include <string>

#include "core/desktop.h"
#include "core/messages.h"
#include "platform/app.h"
#include "platform/profile.h"
#include "shell/mainbuttons.h"
#include "shell/runstate.h"
#include "shell/ui/mainframe.h"

namespace {

// Palette indexes run from 0 here, so the bar of palette 1 has this id and palette 9 has 14958.
constexpr int kPaletteBarFirstId = 14950;
constexpr int kPaletteCommandFirst = 17541;  // Options > Component Palettes > 1 (Ctrl+1)
constexpr int kPalettePrompt = 17927;        // "Component Palette."

// The section number is the index from 0: palette 1 is kept under "Component-Bar0".
std::string pal_Section(int palette) { return "Component-Bar" + std::to_string(palette); }

// Gives the palette index of a bar, or -1 for an id outside the palettes, which the pick list
// handlers use to ignore other bars.
int pal_OfBar(int id) {
    const int palette = id - kPaletteBarFirstId;
    return palette >= 0 && palette < shell::kComponentPalettes ? palette : -1;
}

// The same mapping for menu commands: 17543 gives index 2, the third palette.
int pal_OfCommand(int id) {
    const int palette = id - kPaletteCommandFirst;
    return palette >= 0 && palette < shell::kComponentPalettes ? palette : -1;
}

// The palettes follow runs through the frame that holds them.
class pal_RunAdapter final : public shell::PaletteRunPort {
public:
    // Holds the frame by reference, so the frame has to outlive the adapter; the frame owns it
    // through paletteRun_.
    explicit pal_RunAdapter(CMainFrame& frame) : frame_(frame) {}
    void DisableForRun() override { frame_.DisablePalettesForRun(); }
    void EnableAfterRun() override { frame_.EnablePalettesAfterRun(); }

private:
    CMainFrame& frame_;
};

}  // namespace

// May be called again without effect once it has succeeded. When a bar cannot be created it
// returns false with palettesCreated_ still unset, and the other palette methods then do nothing.
bool CMainFrame::CreateComponentPalettes() {
    if (palettesCreated_) return true;
    if (!toolBarsCreated_) return true;  // no bars in this run (command line, batch, unseen)
    for (int n = 0; n < shell::kComponentPalettes; ++n) {
        if (!CreatePickListBar(kPaletteBarFirstId + n, shell::ComponentPaletteName(n))) return false;
        // Docked at the left, hidden, until the user shows one: a side keeps
        // the list form, and a docked place is honoured on every desktop.
        DockBar(kPaletteBarFirstId + n, platform::DockSide::kLeft);
    }
    // Has to be set before RefreshComponentPalettes, which returns at once without it.
    palettesCreated_ = true;
    paletteRun_ = std::make_unique<pal_RunAdapter>(*this);
    // The port receives a plain pointer while paletteRun_ keeps the ownership, so the adapter must
    // stay alive as long as it is installed.
    shell::InstallPaletteRun(paletteRun_.get());
    RefreshComponentPalettes();
    return true;
}

// Rebuilds entries, titles and list sizes together. The names go into the list in the order of
// paletteEntries_, because the handlers use the list index to find the entry.
void CMainFrame::RefreshComponentPalettes() {
    if (!palettesCreated_) return;
    int screenWidth = 0, screenHeight = 0;
    Screen().GetScreenSize(&screenWidth, &screenHeight);
    for (int n = 0; n < shell::kComponentPalettes; ++n) {
        const int id = kPaletteBarFirstId + n;
        // CollectPaletteComponents counts palettes from 1, hence n + 1.
        paletteEntries_[n] = shell::CollectPaletteComponents(shell::PaletteComponents(), n + 1);
        std::vector<std::string> names;
        names.reserve(paletteEntries_[n].size());
        for (const shell::PaletteComponent& entry : paletteEntries_[n]) names.push_back(entry.name);
        SetDockBarTitle(id, shell::ComponentPaletteName(n));
        // Measured with the new names, since both the list and the combo sizes are computed from
        // the widest one.
        const PickListMetrics m = MeasurePickList(id, names);
        const shell::PaletteControlSizes sizes = shell::ComputePaletteSizes(
            static_cast<int>(names.size()), m.widest, m.itemHeight, screenHeight, m.scrollBarWidth);
        SetPickListItems(id, names, platform::Size{sizes.listWidth, sizes.listHeight},
                         platform::Size{sizes.comboWidth, sizes.comboDropHeight});
        // Hides a palette that has lost its components; one that gains some is not shown by this.
        if (names.empty()) ShowDockBar(id, false);
    }
}

void CMainFrame::ToggleComponentPalette(int palette) {
    if (!palettesCreated_ || palette < 0 || palette >= shell::kComponentPalettes) return;
    ShowDockBar(kPaletteBarFirstId + palette, !IsComponentPaletteVisible(palette));
}

// Takes the title from ComponentPaletteName, so a new name must be stored there before the call.
// An empty palette stays hidden even when asked to show.
void CMainFrame::SetComponentPaletteChoice(int palette, bool shown) {
    if (!palettesCreated_ || palette < 0 || palette >= shell::kComponentPalettes) return;
    const int id = kPaletteBarFirstId + palette;
    SetDockBarTitle(id, shell::ComponentPaletteName(palette));
    ShowDockBar(id, shown && !paletteEntries_[palette].empty());
}

bool CMainFrame::IsComponentPaletteVisible(int palette) const {
    return palettesCreated_ && IsDockBarVisible(kPaletteBarFirstId + palette);
}

// Visible palettes are disabled, and the floating ones are hidden as well. The flag records which
// ones were touched, so that palettes the user had hidden stay hidden after the run. A second call
// skips the bars already hidden and leaves their flags set.
void CMainFrame::DisablePalettesForRun() {
    if (!palettesCreated_) return;
    for (int n = 0; n < shell::kComponentPalettes; ++n) {
        const int id = kPaletteBarFirstId + n;
        if (!IsDockBarVisible(id)) continue;
        if (DockBarSide(id) == platform::DockSide::kFloating) ShowDockBar(id, false);
        EnablePickList(id, false);
        paletteRunFlag_[n] = true;
    }
}

// Undoes DisablePalettesForRun for the flagged palettes alone, then clears each flag, so a
// repeated call changes nothing.
void CMainFrame::EnablePalettesAfterRun() {
    if (!palettesCreated_) return;
    for (int n = 0; n < shell::kComponentPalettes; ++n) {
        if (!paletteRunFlag_[n]) continue;
        const int id = kPaletteBarFirstId + n;
        EnablePickList(id, true);
        if (DockBarSide(id) == platform::DockSide::kFloating) ShowDockBar(id, true);
        paletteRunFlag_[n] = false;
    }
}

// Needs paletteEntries_ filled by RefreshComponentPalettes, because an empty entry list forces the
// palette to stay hidden.
void CMainFrame::LoadPaletteState() {
    if (!palettesCreated_) return;
    platform::Profile* profile = platform::AppProfile();
    for (int n = 0; n < shell::kComponentPalettes; ++n) {
        const std::string section = pal_Section(n);
        // A nonzero BarID marks a section that SavePaletteState has written. Without a profile
        // this is false, and the next condition then stops before it uses the null pointer.
        const bool stored = profile && profile->GetInt(section, "BarID", 0) != 0;
        // A palette without components cannot show, whatever was stored.
        const bool shown = stored && profile->GetInt(section, "Visible", 0) != 0 && !paletteEntries_[n].empty();
        ShowDockBar(kPaletteBarFirstId + n, shown);
    }
}

void CMainFrame::SavePaletteState() {
    // While a demo plays nothing is written, so the stored visibility stays as it was.
    if (!palettesCreated_ || Startup().demoPlaying) return;
    platform::Profile* profile = platform::AppProfile();
    if (!profile) return;
    for (int n = 0; n < shell::kComponentPalettes; ++n) {
        const std::string section = pal_Section(n);
        profile->WriteInt(section, "BarID", kPaletteBarFirstId + n);
        profile->WriteInt(section, "Visible", IsComponentPaletteVisible(n) ? 1 : 0);
    }
}

void CMainFrame::OnPickListChosen(int id, int index) {
    const int palette = pal_OfBar(id);
    if (palette < 0 || index < 0 || index >= static_cast<int>(paletteEntries_[palette].size())) return;
    // The list index selects the entry, but placing needs the entry's own position, which can
    // differ from the index.
    shell::PaletteComponents().PlaceComponent(paletteEntries_[palette][index].position);
}

// An index of -2 leaves the status text alone. An index inside the list shows that component's
// caption, and other values show the prompt with the palette's name.
void CMainFrame::OnPickListHover(int id, int index) {
    const int palette = pal_OfBar(id);
    if (palette < 0 || !IsStatusBarVisible() || index == -2) return;
    const auto& entries = paletteEntries_[palette];
    if (index >= 0 && index < static_cast<int>(entries.size())) {
        const std::string caption = shell::PaletteComponents().ComponentCaption(entries[index].position);
        // A component without a caption leaves the present status text standing.
        if (!caption.empty()) {
            SetStatusText(caption.c_str());
            statusBar_.messageId = -1;
        }
        return;
    }
    const char* prompt = GetMessageText(kPalettePrompt);
    SetStatusText((std::string(prompt ? prompt : "Component Palette.") + " " + shell::ComponentPaletteName(palette)).c_str());
    statusBar_.messageId = -1;
}

bool CMainFrame::OnPaletteCommand(int id) {
    const int palette = pal_OfCommand(id);
    if (palette < 0) return false;
    ToggleComponentPalette(palette);
    return true;
}

// Returns false for ids that are not palette commands. Otherwise the item is enabled from three
// facts: the bars exist, the palette's number of entries, and whether activeAnalysis differs from
// -1.
bool CMainFrame::OnUpdatePaletteCommand(platform::CommandState& state) {
    const int palette = pal_OfCommand(state.Id());
    if (palette < 0) return false;
    state.Enable(shell::PaletteMenuEnabled(palettesCreated_, static_cast<int>(paletteEntries_[palette].size()),
                                           RunState().activeAnalysis != -1));
    state.Check(IsComponentPaletteVisible(palette));
    return true;
}
