// The main button list, the palette buttons and their settings sections
// (see mainbuttons.h).
#include "shell/mainbuttons.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/chars.h"
#include "core/port.h"
#include "core/sectionfile.h"
#include "core/settings.h"

namespace shell {

namespace {

const char* const kMbTitles[kMainBars] = {"File", "Edit", "Component", "Windows", "Options", "Analysis"};

// The built-in palette buttons: the component each places and its picture,
// drawn with '#' for a set cell, one text per row.
struct mb_DefaultSlot {
    // The name is matched without regard to case against the component names in
    // BindPaletteButtons, so it has to be spelled as the component is, not as a caption.
    const char* name;
    const char* art[kPaletteSlotRows];
};

// clang-format off
const mb_DefaultSlot kMbDefaults[] = {
    {"Ground", {"................", "........#.......", "........#.......", "........#.......", "........#.......",
                "........#.......", "........#.......", ".....#######....", "................", "......#####.....",
                "................", ".......###......", "................", "........#.......", "................"}},
    {"Resistor", {"................", "................", "................", "................", "................",
                  "....#...#...#...", "...#.#.#.#.#.#..", "###...#...#...##", "................", "................",
                  "................", "................", "................", "................", "................"}},
    {"Capacitor", {"................", "................", "................", "......#..#......", "......#..#......",
                   "......#..#......", "......#..#......", "#######..#######", "......#..#......", "......#..#......",
                   "......#..#......", "......#..#......", "................", "................", "................"}},
    {"Inductor", {"................", "................", "................", "................", "................",
                  "...##..##..##...", "..#..##..##..#..", "###..........###", "................", "................",
                  "................", "................", "................", "................", "................"}},
    {"Diode", {"................", "................", "................", ".....#....#.....", ".....##...#.....",
               ".....###..#.....", ".....####.#.....", "################", ".....####.#.....", ".....###..#.....",
               ".....##...#.....", ".....#....#.....", "................", "................", "................"}},
    {"NPN", {"............#...", "...........#....", "..........#.....", ".....#...#......", ".....#..#.......",
             ".....#.#........", ".....##.........", "######..........", ".....##.........", ".....#.#........",
             ".....#..#.#.....", ".....#...##.....", "........####....", "............#...", "................"}},
    {"NMOS", {"...........#....", "...........#....", "...........#....", ".....#######....", ".....#..........",
              "...#.#..........", "...#.#..#.......", "####.######.....", "...#.#..#..#....", "...#.#.....#....",
              ".....#.....#....", ".....#######....", "...........#....", "...........#....", "...........#...."}},
    {"Opamp", {"...#............", "...##...........", "...#.##.........", "...#...##.......", "####.....##.....",
               "...#.......##...", "...#.........##.", "...#..........##", "...#.........##.", "...#.......##...",
               "####.....##.....", "...#...##.......", "...#.##.........", "...##...........", "...#............"}},
    {"Inverter", {"................", "................", "...#............", "...##...........", "...#.##.........",
                  "...#...##..###..", "...#.....###...#", "####.......#...#", "...#.....###...#", "...#...##..###..",
                  "...#.##.........", "...##...........", "...#............", "................", "................"}},
    {"Battery", {"................", "................", "......#.........", "......#.........", "......#..#......",
                 "......#..#......", "......#..#......", "#######..#######", "......#..#......", "......#..#......",
                 "......#..#......", "......#.........", "......#.........", "................", "................"}},
    {"Current Source", {".......#........", ".......#........", ".....#####......", "....#.....#.....", "...#...#...#....",
                        "..#...###...#...", "..#..#.#.#..#...", "..#....#.....#..", "..#....#....#...", "..#....#....#...",
                        "...#...#...#....", "....#.....#.....", ".....#####......", ".......#........", ".......#........"}},
    {"Voltage Source", {".......#........", ".......#........", ".....#####......", "....#.....#.....", "...#...#...#....",
                        "..#...###...#...", "..#....#.....#..", "..#..........#..", "..#...###....#..", "..#..........#..",
                        "...#.......#....", "....#.....#.....", ".....#####......", ".......#........", ".......#........"}},
};
// clang-format on

void mb_SetDefault(PaletteSlot& slot, const mb_DefaultSlot& d) {
    slot.name = d.name;
    for (int r = 0; r < kPaletteSlotRows; ++r) {
        // Column k of the text becomes bit k, so the leftmost cell is the lowest bit. The
        // Capacitor row "......#..#......" has cells 6 and 9 set and gives 64 + 512 = 576. A text
        // shorter than the slot leaves its remaining columns clear.
        uint32_t bits = 0;
        for (int k = 0; k < kPaletteSlotColumns && d.art[r][k]; ++k)
            if (d.art[r][k] == '#') bits |= 1u << k;
        slot.rows[r] = bits;
    }
}

// Reports no components at all, so BindPaletteButtons run against it leaves every slot unbound and
// hides all the palette buttons.
class mb_NullComponents final : public PaletteComponentsPort {
public:
    void ForEachComponentName(const std::function<bool(const char*)>&) override {}
    std::string ComponentCaption(int) override { return {}; }
    bool PlaceComponent(int) override { return false; }
    void CommitInPlaceEdit() override {}
};
PortSlot<PaletteComponentsPort, mb_NullComponents> mb_components{"PaletteComponentsPort", PortFill::kAtStartup};

// Without palette windows (batch runs, tests) a run has nothing to disable.
class mb_NullPaletteRun final : public PaletteRunPort {
public:
    void DisableForRun() override {}
    void EnableAfterRun() override {}
};
PortSlot<PaletteRunPort, mb_NullPaletteRun> mb_paletteRun{"PaletteRunPort", PortFill::kWithApplication};

// The number after a key's prefix; -1 without digits.
int mb_NumberAfter(const char* key, size_t prefix) {
    // The caller must already have matched the prefix; otherwise this could point past the end of
    // the key.
    const char* digits = key + prefix;
    // atoi gives 0 for text without digits, and 0 is a valid number for the "Bar 0" key, so the
    // first character is tested here. This also turns away signs and leading blanks. Text after
    // the digits is ignored: "3x" gives 3.
    if (*digits < '0' || *digits > '9') return -1;
    return std::atoi(digits);
}

}  // namespace

// A bar number outside the table gives an empty title rather than null, so callers can use the
// result directly.
const char* MainBarTitle(int bar) { return bar >= 0 && bar < kMainBars ? kMbTitles[bar] : ""; }

// A slot with a name but no set cell still counts as blank; SerializeToolBitmapsSection then
// writes its name without a data line.
bool PaletteSlot::Blank() const {
    for (uint32_t r : rows)
        if (r != 0) return false;
    return true;
}

PaletteComponentsPort& PaletteComponents() { return mb_components.Get(); }
PaletteComponentsPort* InstallPaletteComponents(PaletteComponentsPort* port) { return mb_components.Install(port); }

// Fills entries in table order with the rows flagged for the main bar, all hidden. Visibility
// comes afterwards, from ResetDefaultVisibility or the settings file. The return value is always
// 0.
int MainButtonStore::Build() {
    entries.clear();
    entries.reserve(kMainButtonCount);
    for (int row = 0; row < kCommandButtonRows; ++row) {
        const CommandButtonRow& r = CommandButtonRowAt(row);
        if (!(r.flags & kButtonMainBar)) continue;
        entries.push_back(ButtonEntry{r.command, 0, r.group, row});
    }
    // slotMap holds positions in entries, not pointers, so it is only good for the list just
    // built; reordering or removing entries means building it again. -1 marks a slot without a
    // button.
    for (int& s : slotMap) s = -1;
    for (size_t i = 0; i < entries.size(); ++i) {
        const int slot = SlotOfCommand(entries[i].command);
        // Both tests are needed: the command must lie in the palette range and the row must belong
        // to the palette group. An entry at position 40 with command kPaletteCommandFirst + 2 sets
        // slotMap[2] to 40.
        if (entries[i].group == kPaletteButtonGroup && slot >= 0) slotMap[slot] = static_cast<int>(i);
    }
    return 0;
}

// Empties the list and the bindings but puts the built-in palette buttons back, so the slots are
// never left without their default names and pictures. Build has to run again before there are
// buttons to show.
void MainButtonStore::Clear() {
    entries.clear();
    for (int& b : boundCommand) b = 0;
    ResetPaletteButtons();
}

void MainButtonStore::ResetPaletteButtons() {
    // Every slot is blanked first because the built-in table may be shorter than the slot array;
    // slots past its end stay nameless and without a picture. Bindings are not touched, so
    // BindPaletteButtons must follow for the new names to take effect.
    for (int s = 0; s < kPaletteSlots; ++s) slots[s] = PaletteSlot();
    for (size_t s = 0; s < std::size(kMbDefaults); ++s) mb_SetDefault(slots[s], kMbDefaults[s]);
}

void MainButtonStore::ResetDefaultVisibility(int mask, bool paletteNames) {
    ::ResetDefaultVisibility(-1, entries, 1, mask);
    // With paletteNames set, a palette button whose slot has no name is hidden whatever its row's
    // flags say, since it has no component to place. This has to come after the defaults, which
    // would otherwise show it again.
    if (!paletteNames) return;
    for (int s = 0; s < kPaletteSlots; ++s)
        if (slots[s].name.empty() && slotMap[s] >= 0) entries[static_cast<size_t>(slotMap[s])].shown = 0;
}

// Turns each slot's component name into a command the program can carry out, then hides the
// palette buttons that found no component. Run it after the slot names and shown flags are in
// place, and again when the component list changes, because the commands are derived from
// positions in that list.
void MainButtonStore::BindPaletteButtons(PaletteComponentsPort& components) {
    // 0 means unbound throughout the store; old bindings are dropped first so that a component
    // that has gone leaves nothing behind.
    for (int& b : boundCommand) b = 0;
    int position = 0;
    components.ForEachComponentName([&](const char* name) {
        bool open = false;
        for (int s = 0; s < kPaletteSlots; ++s) {
            // A bound slot is skipped, so the first component of a given name wins. Two slots with
            // the same name are both bound to that component.
            if (boundCommand[s] != 0) continue;
            open = true;
            if (!slots[s].name.empty() && name && CompareNoCase(slots[s].name.c_str(), name) == 0)
                boundCommand[s] = kFirstComponentCommand + position;
        }
        // Counted for every reported component, matched or null, because the command is made from
        // the position: the third component reported has position 2 and gets
        // kFirstComponentCommand + 2.
        ++position;
        // The walk goes on while a slot was still unbound at the start of this step, so it ends
        // one component after the last binding. A nameless slot never binds and keeps the walk
        // going to the end of the list.
        return open;
    });
    // This pass only hides. A button hidden here stays hidden after a later successful binding
    // until something sets its shown flag again.
    for (ButtonEntry& e : entries) {
        if (e.group != kPaletteButtonGroup) continue;
        const int slot = SlotOfCommand(e.command);
        if (slot < 0 || boundCommand[slot] == 0) e.shown = 0;
    }
}

// Maps a palette command to its slot, 0 to kPaletteSlots - 1, and anything else to -1; Build,
// binding and resolving all rely on this one mapping.
int MainButtonStore::SlotOfCommand(int command) {
    return command >= kPaletteCommandFirst && command < kPaletteCommandFirst + kPaletteSlots
               ? command - kPaletteCommandFirst
               : -1;
}

// Commands outside the palette range pass through unchanged, so any button's command can be given.
// An unbound slot yields 0, which is no command.
int MainButtonStore::ResolvePaletteCommand(int command) const {
    const int slot = SlotOfCommand(command);
    return slot >= 0 ? boundCommand[slot] : command;
}

// Gives the palette button's own command, not the component's; ResolvePaletteCommand turns it into
// the latter. The result is -1 when no shown button carries the name.
int MainButtonStore::FindPaletteButtonCommand(const char* name) const {
    if (!name) return -1;
    for (int s = 0; s < kPaletteSlots; ++s) {
        if (CompareNoCase(slots[s].name.c_str(), name) != 0) continue;
        const int entry = slotMap[s];
        // Clear empties entries without resetting slotMap, so the position is checked against the
        // current size before use. When the matching button is hidden the search continues, since
        // a later slot may hold the same name.
        if (entry >= 0 && static_cast<size_t>(entry) < entries.size() && entries[static_cast<size_t>(entry)].shown)
            return entries[static_cast<size_t>(entry)].command;
    }
    return -1;
}

MainButtonStore& MainButtons() {
    // The palette pictures are filled in when the store is first asked for, so they are there
    // before any settings are read. The button list itself stays empty until Build.
    static MainButtonStore store = [] {
        MainButtonStore s;
        s.ResetPaletteButtons();
        return s;
    }();
    return store;
}

// Lists one group's buttons and separators, hidden ones included, with visibility worked out. Each
// button item keeps its position in the full list, so a caller can get back to the entry.
std::vector<MainBarItem> MainBarItems(const std::vector<ButtonEntry>& entries, int group) {
    std::vector<MainBarItem> items;
    for (size_t i = 0; i < entries.size(); ++i) {
        const ButtonEntry& e = entries[i];
        if (e.group != group || e.row < 0 || e.row >= kCommandButtonRows) continue;
        const CommandButtonRow& row = CommandButtonRowAt(e.row);
        if (!(row.flags & kButtonMainBar)) continue;
        items.push_back(MainBarItem{e.command, static_cast<int>(i), e.shown != 0});
        // A default item has command 0, which the pass below takes as the mark of a separator. It
        // is added even after a hidden button; whether it shows is decided below.
        if (row.flags & kButtonSeparatorAfter) items.push_back(MainBarItem{});
    }
    // From the last item to the first, so each separator knows what follows it.
    bool nextShownButton = false;
    for (size_t i = items.size(); i-- > 0;) {
        MainBarItem& item = items[i];
        if (item.command == 0) {
            // A separator shows only if a shown button lies between it and the next separator or
            // the end. With A shown, B hidden and C shown, each followed by a separator, only the
            // one after A's neighbour B shows: C lies behind it, while the one after A meets B
            // alone and the last meets nothing.
            item.visible = nextShownButton;
            nextShownButton = false;
        } else if (item.visible) {
            nextShownButton = true;
        }
    }
    return items;
}

// Applies the same tests as MainBarItems without building the list, so the two must be changed
// together or an empty bar could count as populated.
bool MainGroupPopulated(const std::vector<ButtonEntry>& entries, int group) {
    for (const ButtonEntry& e : entries)
        if (e.group == group && e.shown && e.row >= 0 && e.row < kCommandButtonRows &&
            (CommandButtonRowAt(e.row).flags & kButtonMainBar))
            return true;
    return false;
}

std::vector<bool> BuildPaletteStrip(const PaletteSlot (&slots)[kPaletteSlots]) {
    constexpr int width = kPaletteSlots * kPaletteSlotColumns;
    // One picture, stored row by row, with the slots side by side. Row 3, column 5 of slot 2 is at
    // 3 * width + 2 * kPaletteSlotColumns + 5.
    std::vector<bool> cells(static_cast<size_t>(width * kPaletteSlotRows), false);
    for (int s = 0; s < kPaletteSlots; ++s)
        for (int r = 0; r < kPaletteSlotRows; ++r)
            for (int k = 0; k < kPaletteSlotColumns; ++k)
                if (slots[s].rows[r] & (1u << k))
                    cells[static_cast<size_t>(r * width + s * kPaletteSlotColumns + k)] = true;
    return cells;
}

int SerializeToolBitmapsSection(SectionFile& file) {
    MainButtonStore& store = MainButtons();
    if (file.IsWriting()) {
        file.WriteIntKey("BITMAP_COLS", kPaletteSlotColumns);
        file.WriteIntKey("BITMAP_ROWS", kPaletteSlotRows);
        for (int s = 0; s < kPaletteSlots; ++s) {
            const PaletteSlot& slot = store.slots[s];
            // Slots are numbered from 1 in the file and from 0 in memory; the reader below
            // subtracts the 1 again.
            const std::string n = std::to_string(s + 1);
            if (!slot.name.empty()) file.WriteKey(("BITMAP_NAME_" + n).c_str(), slot.name.c_str());
            if (slot.Blank()) continue;
            std::string data;
            // Rows go out as decimal numbers from top to bottom. The built-in Capacitor starts
            // "0,0,0,576,576,576,576,65151".
            for (int r = 0; r < kPaletteSlotRows; ++r) {
                if (r) data += ',';
                data += std::to_string(slot.rows[r]);
            }
            file.WriteKey(("BITMAP_DATA_" + n).c_str(), data.c_str());
        }
        return file.error;
    }
    // Files of 5.40 (and only those) carry one more item ahead of the rows.
    const bool leadingItem = file.targetVersion == ((5 << 16) | 40);
    char* key = nullptr;
    char* value = nullptr;
    static constexpr char kName[] = "BITMAP_NAME_";
    static constexpr char kData[] = "BITMAP_DATA_";
    // Reading changes only the slots the section names; a slot without a line keeps the name and
    // picture it had. Numbers outside 1 to kPaletteSlots are ignored.
    while (file.ReadKeyLine(key, value) == 1) {
        if (std::strncmp(key, kName, sizeof kName - 1) == 0) {
            const int n = mb_NumberAfter(key, sizeof kName - 1);
            if (n >= 1 && n <= kPaletteSlots) store.slots[n - 1].name = value;
            continue;
        }
        if (std::strncmp(key, kData, sizeof kData - 1) != 0) continue;
        const int n = mb_NumberAfter(key, sizeof kData - 1);
        if (n < 1 || n > kPaletteSlots) continue;
        char* cursor = value;
        // The extra item must be dropped before the loop, or every row of the picture would move
        // down by one.
        if (leadingItem) NextCommaField(cursor);
        // Stops at the end of the text, so a short line leaves the remaining rows as they were.
        for (int r = 0; r < kPaletteSlotRows && *cursor; ++r) {
            const char* item = NextCommaField(cursor);
            store.slots[n - 1].rows[r] = static_cast<uint32_t>(std::strtoul(item, nullptr, 10));
        }
    }
    return file.error;
}

int SerializeToolWindowsSection(SectionFile& file) {
    // Nothing is kept for this section, so writing adds no keys, and reading goes through the
    // lines and drops them.
    if (file.IsWriting()) return file.error;
    char* key = nullptr;
    char* value = nullptr;
    while (file.ReadKeyLine(key, value) == 1) {
    }
    return file.error;
}

namespace {
const char* const kMbPaletteNames[] = {"Analog", "Analog Models", "Digital", "Digital ICs"};
std::string mb_DefaultPaletteName(int palette) {
    // The first four palettes have names of their own; from index 4 on the name carries the number
    // counted from 1, so index 4 is "Palette 5".
    return palette < 4 ? kMbPaletteNames[palette] : "Palette " + std::to_string(palette + 1);
}
}  // namespace

std::string& ComponentPaletteName(int palette) {
    // The defaults from the start: the menus show the names before tarn.dat is read.
    static std::string names[kComponentPalettes] = {
        mb_DefaultPaletteName(0), mb_DefaultPaletteName(1), mb_DefaultPaletteName(2),
        mb_DefaultPaletteName(3), mb_DefaultPaletteName(4), mb_DefaultPaletteName(5),
        mb_DefaultPaletteName(6), mb_DefaultPaletteName(7), mb_DefaultPaletteName(8)};
    static std::string none;
    // An index out of range gets a spare string, emptied on each call, so that text written
    // through an earlier reference is not seen by the next caller.
    if (palette < 0 || palette >= kComponentPalettes) {
        none.clear();
        return none;
    }
    return names[palette];
}

void ResetComponentPaletteNames() {
    for (int n = 0; n < kComponentPalettes; ++n) ComponentPaletteName(n) = mb_DefaultPaletteName(n);
}

std::string ComponentPaletteMenuText(int palette) {
    const std::string number = std::to_string(palette + 1);
    // Index 0 with its default name gives "&1:Analog", a tab, then "Ctrl+1": the menu's access key
    // and the shortcut shown use the same digit.
    return "&" + number + ":" + ComponentPaletteName(palette) + "\tCtrl+" + number;
}

std::vector<PaletteComponent> CollectPaletteComponents(PaletteComponentsPort& components, int number) {
    std::vector<PaletteComponent> entries;
    int position = 0;
    components.ForEachComponentWithPalette([&](const char* name, int palette) {
        // Position counts all components, not just the matches: with palettes 0, 2, 1, 2 and
        // number 2, the result holds positions 1 and 3. A number of 0 or less matches nothing, so
        // components on palette 0 are never listed.
        if (palette == number && number > 0) entries.push_back(PaletteComponent{position, name ? name : ""});
        ++position;
        return true;
    });
    return entries;
}

bool PaletteMenuEnabled(bool created, int count, bool analysisActive) {
    return created && count > 0 && !analysisActive;
}

PaletteRunPort& PaletteRun() { return mb_paletteRun.Get(); }
PaletteRunPort* InstallPaletteRun(PaletteRunPort* port) { return mb_paletteRun.Install(port); }

PaletteControlSizes ComputePaletteSizes(int count, int widest, int itemHeight, int workAreaHeight, int scrollBarWidth) {
    PaletteControlSizes sizes;
    // Keeps the divisions below from dividing by zero when no item height is known.
    itemHeight = std::max(itemHeight, 1);
    // The list may take about half the work area's height. With items 16 high and an area of 1000,
    // 1000 / 16 / 2 gives 31 rows; 10 items then need no scroll bar and a height of 166, while 31
    // items already scroll at a height of 504.
    sizes.rows = std::max(workAreaHeight / itemHeight / 2, 1);
    sizes.scrolls = count >= sizes.rows;
    if (!sizes.scrolls) {
        sizes.listWidth = widest + 12;
        sizes.listHeight = itemHeight * count + 6;
    } else {
        sizes.listWidth = widest + scrollBarWidth + 4;
        sizes.listHeight = itemHeight * sizes.rows + 8;
    }
    sizes.comboWidth = scrollBarWidth + widest + 8;
    // Room for one row more than the items shown, which also keeps the drop-down open by a row
    // when the list is empty.
    sizes.comboDropHeight = itemHeight * (std::min(count, sizes.rows) + 1) + 12;
    return sizes;
}

int SerializeComponentPaletteSection(SectionFile& file) {
    if (file.IsWriting()) {
        // Unlike the bitmap keys, these are numbered from 0, so "Bar 0" holds the name of the
        // first palette.
        for (int n = 0; n < kComponentPalettes; ++n)
            file.WriteKey(("Bar " + std::to_string(n)).c_str(), ComponentPaletteName(n).c_str());
        return file.error;
    }
    char* key = nullptr;
    char* value = nullptr;
    while (file.ReadKeyLine(key, value) == 1) {
        // The comparison minds case while the key is written as "Bar ", so this relies on
        // ReadKeyLine handing keys over in upper case.
        if (std::strncmp(key, "BAR ", 4) != 0) continue;
        const int n = mb_NumberAfter(key, 4);
        // An empty value is skipped, so a palette keeps its present name rather than showing a
        // blank one in the menu.
        if (n >= 0 && n < kComponentPalettes && *value) ComponentPaletteName(n) = value;
    }
    return file.error;
}

// Ties each section name to the function that both reads and writes it. The main list shares its
// function with the local bars' sections, so a change to that format affects both.
void RegisterMainToolBarSettings() {
    RegisterSettingsSection("Component Palette", SerializeComponentPaletteSection);
    RegisterSettingsSection("Main Toolbar", SerializeToolBarSection);
    RegisterSettingsSection("Tool Bitmaps", SerializeToolBitmapsSection);
    RegisterSettingsSection("Tool Windows", SerializeToolWindowsSection);
}

}  // namespace shell
