// The main tool bars' buttons: the main button list (one entry per table row
// meant for the main bars), the twenty component palette buttons with their
// names, pictures and the library components they are bound to, which of a
// bar's items show, and the settings file sections that keep all of it.
//
// Everything here needs no window; the main frame turns it into bars.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shell/localtoolbar.h"

class SectionFile;
namespace platform {
class Window;
}

namespace shell {

constexpr int kMainBars = 6;  // File, Edit, Component, Windows, Options, Analysis
constexpr int kMainBarFirstId = 14900;
constexpr int kPaletteSlots = 20;
constexpr int kPaletteSlotRows = 15;
constexpr int kPaletteSlotColumns = 16;
constexpr int kPaletteCommandFirst = 14200;  // TCOMP01; TCOMP20 is 14219
constexpr int kPaletteButtonGroup = 2;
constexpr int kFirstComponentCommand = 32000;
// The main list holds this many entries (every row with the main-bar flag).
constexpr int kMainButtonCount = 56;

// Bar titles by group: "File" ... "Analysis".
const char* MainBarTitle(int bar);

// One palette button: the component it places and its 16 x 15 picture (bit k
// of a row is column k from the left; bits above 15 are not drawn).
struct PaletteSlot {
    std::string name;
    uint32_t rows[kPaletteSlotRows] = {};
    bool Blank() const;
};

// Where the palette buttons find the loaded components, in library order (the
// libraries as loaded, each one's components as stored). The component
// libraries install it; until then there are no components.
class PaletteComponentsPort {
public:
    virtual ~PaletteComponentsPort() = default;
    // Calls `visit` with each component's name in that order until it
    // returns false.
    virtual void ForEachComponentName(const std::function<bool(const char* name)>& visit) = 0;
    // The same walk with each component's palette number (0: none, 1 to 9).
    // Sources that keep no palette numbers give 0 for every component.
    virtual void ForEachComponentWithPalette(const std::function<bool(const char* name, int palette)>& visit) {
        ForEachComponentName([&](const char* name) { return visit(name, 0); });
    }
    // The caption of the component at that position (for prompts and tips);
    // empty when there is none.
    virtual std::string ComponentCaption(int position) = 0;
    // Makes the component at that position the part to place and puts the
    // active schematic into Component mode; false when nothing was placed.
    virtual bool PlaceComponent(int position) = 0;
    // Commits the in-place attribute edit open in the active schematic, so a
    // click on a tool bar acts on the committed text.
    virtual void CommitInPlaceEdit() = 0;
    // Lets the user pick a component, starting from `text`, over `parent`;
    // the chosen component's name, empty when none was chosen (or no finder
    // is installed).
    virtual std::string BrowseComponent(platform::Window* /*parent*/, const std::string& /*text*/) { return {}; }
};
PaletteComponentsPort& PaletteComponents();
// Returns the port installed before; null restores the null object.
PaletteComponentsPort* InstallPaletteComponents(PaletteComponentsPort* port);

// The main button list and the palette buttons, for the whole run.
class MainButtonStore {
public:
    // One entry per row with the main-bar flag in table order (the palette
    // buttons first, so a slot's entry index is its slot number), shown 0;
    // also the slot map. Returns 0.
    int Build();
    bool IsBuilt() const { return !entries.empty(); }
    // Back to nothing built and the default palette buttons.
    void Clear();

    // The default names and pictures of the twenty slots.
    void ResetPaletteButtons();
    // Every entry's default shown flag for a screen of the mask; with
    // `paletteNames` a palette button whose slot has no name is hidden.
    void ResetDefaultVisibility(int mask, bool paletteNames);
    // Binds each slot to the first component of its name (case ignored),
    // numbered from 32000 in library order; a palette button left unbound is
    // hidden (and stays hidden when a later binding finds its component).
    void BindPaletteButtons(PaletteComponentsPort& components);
    // The bound command of a palette button's id; any other id itself.
    int ResolvePaletteCommand(int command) const;
    // The command id of the first shown palette button of that component
    // (case ignored); -1 when none.
    int FindPaletteButtonCommand(const char* name) const;
    // The slot of a palette button's command, -1 for other ids.
    static int SlotOfCommand(int command);

    std::vector<ButtonEntry> entries;
    int slotMap[kPaletteSlots] = {};      // slot -> index of its entry
    int boundCommand[kPaletteSlots] = {};  // 0: not bound
    PaletteSlot slots[kPaletteSlots];
};
MainButtonStore& MainButtons();

// How one item of a main bar shows.
struct MainBarItem {
    int32_t command = 0;  // 0: a separator
    int entry = -1;       // index into the main list; -1 for a separator
    bool visible = false;
};
// The items of the bar of one group, in list order: each button of the
// group, then a separator where its row asks for one. A separator shows only
// when the next item that is not a hidden button is a shown button.
std::vector<MainBarItem> MainBarItems(const std::vector<ButtonEntry>& entries, int group);
// Whether the group has at least one shown button with the main-bar flag.
bool MainGroupPopulated(const std::vector<ButtonEntry>& entries, int group);

// The palette buttons' picture strip: 320 x 15 cells, slot s at columns
// 16 s to 16 s + 15; true where a set bit draws in the button-text colour.
std::vector<bool> BuildPaletteStrip(const PaletteSlot (&slots)[kPaletteSlots]);

// The nine component palettes' names, kept for the run; the defaults are
// "Analog", "Analog Models", "Digital", "Digital ICs", then "Palette 5" to
// "Palette 9".
constexpr int kComponentPalettes = 9;
std::string& ComponentPaletteName(int palette);  // 0 to 8
void ResetComponentPaletteNames();
// The palette's Options menu text, "&3:Digital\tCtrl+3" for palette 2.
std::string ComponentPaletteMenuText(int palette);
// The sizes of a palette's list and combo box for `count` components whose
// widest name is `widest` pixels, items `itemHeight` high, on a work area
// `workAreaHeight` high: the list shows at most half the work area's rows
// (a scroll bar beside them when there are more components).
struct PaletteControlSizes {
    int rows = 1;  // rows the list may show
    bool scrolls = false;
    int listWidth = 0;
    int listHeight = 0;
    int comboWidth = 0;
    int comboDropHeight = 0;
};
PaletteControlSizes ComputePaletteSizes(int count, int widest, int itemHeight, int workAreaHeight, int scrollBarWidth);
// One entry of a component palette: the component's position in library
// order (as the palette buttons count) and its name.
struct PaletteComponent {
    int position = 0;
    std::string name;
};
// The components whose palette number is `number` (1 to 9), in library order.
std::vector<PaletteComponent> CollectPaletteComponents(PaletteComponentsPort& components, int number);
// Whether Options > Component Palettes > n may be used: the palette exists,
// has components and no analysis runs.
bool PaletteMenuEnabled(bool created, int count, bool analysisActive);

// The component palettes' windows hear of runs through this: a run building
// its circuit disables them (and hides floating ones) until the run is left.
class PaletteRunPort {
public:
    virtual ~PaletteRunPort() = default;
    virtual void DisableForRun() = 0;
    virtual void EnableAfterRun() = 0;
};
PaletteRunPort& PaletteRun();
PaletteRunPort* InstallPaletteRun(PaletteRunPort* port);

// [Component Palette]: "Bar n" = the name of palette n (0 to 8).
int SerializeComponentPaletteSection(SectionFile& file);

// [Tool Bitmaps] and [Tool Windows]; [Main Toolbar] is served with the
// default tool-bar sections (SerializeToolBarSection).
int SerializeToolBitmapsSection(SectionFile& file);
int SerializeToolWindowsSection(SectionFile& file);
// Installs those, [Component Palette] and [Main Toolbar] in the settings
// file's table.
void RegisterMainToolBarSettings();

}  // namespace shell
