// Tests of the main tool bars' buttons: the main list, the palette buttons
// bound to library components by name, which bar items show, and the
// settings file sections that keep the user's choices.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/memory.h"
#include "core/settings.h"
#include "core/startup_registry.h"
#include "shell/localtoolbar.h"
#include "shell/mainbuttons.h"
#include "shell/services.h"
#include "tests/support/tempdir.h"

namespace {

using shell::MainButtons;
using shell::MainButtonStore;

// Turns a row name into an index in the main list: the name gives the row in the command table,
// and the row is then searched for among the entries. Most callers index entries with the result
// directly, so the name must belong to the main list; -1 would read outside the vector.
int mbt_Entry(const char* name) {
    const int row = FindCommandButtonRowByName(name);
    const std::vector<ButtonEntry>& entries = MainButtons().entries;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].row == row) return static_cast<int>(i);
    return -1;
}

// Components in library order, as the libraries would list them.
class mbt_Components final : public shell::PaletteComponentsPort {
public:
    // The place of a name in the vector is its library position, which allows tests to list the
    // same component twice or in another order.
    explicit mbt_Components(std::vector<std::string> names) : names_(std::move(names)) {}
    void ForEachComponentName(const std::function<bool(const char*)>& visit) override {
        for (const std::string& n : names_)
            if (!visit(n.c_str())) return;
    }
    std::string ComponentCaption(int position) override {
        // Positions outside the list, negative ones included, give an empty caption instead of
        // reading past the vector.
        return position >= 0 && position < static_cast<int>(names_.size()) ? names_[position] : "";
    }
    bool PlaceComponent(int position) override {
        placed = position;
        return true;
    }
    void CommitInPlaceEdit() override {}
    int placed = -1;

private:
    std::vector<std::string> names_;
};

class MainButtonsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The store is one shared object, so it is emptied before building as well as after each
        // test; entries left by another test would spoil the counts and indexes checked below.
        MainButtons().Clear();
        ASSERT_EQ(MainButtons().Build(), 0);
    }
    void TearDown() override { MainButtons().Clear(); }
};

TEST_F(MainButtonsTest, MainListHoldsTheMainRowsWithThePaletteButtonsFirst) {
    const std::vector<ButtonEntry>& entries = MainButtons().entries;
    ASSERT_EQ(entries.size(), 56u);
    // The palette buttons come first, so slot, entry index and command offset are the same number:
    // slot 5 is entry 5 with command 14205. Other tests rely on this when they write entries[5]
    // for slots[5].
    for (int slot = 0; slot < shell::kPaletteSlots; ++slot) {
        EXPECT_EQ(entries[slot].command, 14200 + slot);
        EXPECT_EQ(entries[slot].group, 2);
        EXPECT_EQ(MainButtons().slotMap[slot], slot);
    }
    // Building alone shows nothing; the flags stay 0 until the default visibility or the settings
    // are applied.
    for (const ButtonEntry& e : entries) EXPECT_EQ(e.shown, 0);
    // Separators follow exactly these buttons, on whatever bar they sit.
    std::vector<std::string> before;
    for (int group = 0; group < shell::kMainBars; ++group) {
        const std::vector<shell::MainBarItem> items = shell::MainBarItems(entries, group);
        // Starts at 1 because each separator, marked by command 0, is reported through the button
        // just before it.
        for (size_t i = 1; i < items.size(); ++i)
            if (items[i].command == 0) before.push_back(CommandButtonRowAt(entries[items[i - 1].entry].row).name);
    }
    EXPECT_EQ(before, (std::vector<std::string>{"MAKEQRT", "CALC", "VID", "MCDEL", "G3DDEL", "PERFDEL"}));
    // Command 0 marks a separator, so looking it up as a button must find no row.
    EXPECT_EQ(FindCommandButtonRow(0), -1);
}

TEST_F(MainButtonsTest, DefaultVisibilityFollowsTheScreenWidth) {
    // The narrowest screen drops buttons from the end of the Edit bar: at 800 CLEAR and SELECTAL
    // go, while 1024 and 1280 show the same seven.
    const struct {
        int width;
        std::vector<std::string> editShown;
    } cases[] = {
        {1280, {"UNDO", "REDO", "CUT", "COPY", "PASTE", "CLEAR", "SELECTAL"}},
        {1024, {"UNDO", "REDO", "CUT", "COPY", "PASTE", "CLEAR", "SELECTAL"}},
        {800, {"UNDO", "REDO", "CUT", "COPY", "PASTE"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        MainButtons().ResetDefaultVisibility(ScreenWidthMask(c.width), false);
        std::vector<std::string> shown;
        for (const ButtonEntry& e : MainButtons().entries)
            if (e.group == 1 && e.shown) shown.push_back(CommandButtonRowAt(e.row).name);
        EXPECT_EQ(shown, c.editShown);
        // Print Setup stays off at each of the three widths, so its default does not come from
        // lack of room.
        EXPECT_EQ(MainButtons().entries[mbt_Entry("PRTSETUP")].shown, 0);
    }
    // With the palette names an unnamed slot's button is hidden.
    MainButtons().slots[2].name.clear();
    MainButtons().ResetDefaultVisibility(ScreenWidthMask(1280), true);
    EXPECT_EQ(MainButtons().entries[1].shown, 1);  // "Resistor"
    EXPECT_EQ(MainButtons().entries[2].shown, 0);
    EXPECT_EQ(MainButtons().entries[12].shown, 0);  // TCOMP13 is off by default anyway
    // With false the slot names are not consulted, so the button of the unnamed slot 2 shows
    // again.
    MainButtons().ResetDefaultVisibility(ScreenWidthMask(1280), false);
    EXPECT_EQ(MainButtons().entries[2].shown, 1);
}

TEST_F(MainButtonsTest, PaletteButtonsBindByNameInLibraryOrder) {
    MainButtonStore& store = MainButtons();
    store.ResetDefaultVisibility(ScreenWidthMask(1280), true);
    store.slots[5].name = "RESISTOR";  // a second slot of one component
    store.slots[6].name = "Nothing Like It";
    // A bound button's command is 32000 plus the library position. Ground at position 1 gives
    // 32001, and "resistor" at position 2 gives 32002. The search ignores case and stops at the
    // first match, so the exact spelling at position 3 is not used.
    mbt_Components libraries({"Capacitor", "Ground", "resistor", "Resistor", "NPN"});
    store.BindPaletteButtons(libraries);

    EXPECT_EQ(store.ResolvePaletteCommand(14201), 32002);  // the first "Resistor", any case
    EXPECT_EQ(store.ResolvePaletteCommand(14205), 32002);
    EXPECT_EQ(store.ResolvePaletteCommand(14200), 32001);  // Ground
    EXPECT_EQ(store.ResolvePaletteCommand(14202), 32000);  // Capacitor
    // A command outside the palette range comes back unchanged, while a palette button without a
    // component gives 0, so a caller can tell the two apart.
    EXPECT_EQ(store.ResolvePaletteCommand(57643), 57643);
    EXPECT_EQ(store.ResolvePaletteCommand(14203), 0);  // Inductor is in no library
    EXPECT_EQ(store.entries[3].shown, 0);
    EXPECT_EQ(store.entries[6].shown, 0);
    EXPECT_EQ(store.entries[1].shown, 1);

    // The result is the button's own command, not the bound 32002. Slots 1 and 5 both name a
    // resistor and the lower one is returned.
    EXPECT_EQ(store.FindPaletteButtonCommand("resistor"), 14201);
    EXPECT_EQ(store.FindPaletteButtonCommand("Inductor"), -1);  // its button is hidden
    EXPECT_EQ(store.FindPaletteButtonCommand("Zener"), -1);

    // The component appears later: the button gets its command but stays hidden.
    mbt_Components later({"Nothing Like It", "Resistor"});
    // Binding again recomputes every command from the new order: Resistor moves from position 2 to
    // 1, so 14201 now gives 32001 instead of keeping the old value. Binding can hide a button but
    // does not show one again.
    store.BindPaletteButtons(later);
    EXPECT_EQ(store.ResolvePaletteCommand(14206), 32000);
    EXPECT_EQ(store.entries[6].shown, 0);
    EXPECT_EQ(store.ResolvePaletteCommand(14201), 32001);
}

TEST_F(MainButtonsTest, SeparatorsShowOnlyBeforeAShownButton) {
    std::vector<ButtonEntry>& entries = MainButtons().entries;
    for (ButtonEntry& e : entries) e.shown = 1;
    // Returns whether the separator right after the named button is visible. The items include
    // hidden buttons too, which is why a separator can be looked up after a button that a case has
    // hidden. A name with no separator behind it fails the test instead of passing as "not
    // visible".
    auto visibleAfter = [&](const char* name, int group) {
        const std::vector<shell::MainBarItem> items = shell::MainBarItems(entries, group);
        // Written as i + 1 < size so that an empty list ends the loop at once; size() - 1 would
        // wrap to a huge unsigned number.
        for (size_t i = 0; i + 1 < items.size(); ++i)
            if (items[i].entry == mbt_Entry(name) && items[i + 1].command == 0) return items[i + 1].visible;
        ADD_FAILURE() << "no separator after " << name;
        return false;
    };
    // A separator shows when at least one shown button stands between it and the next separator or
    // the end of the bar. CALC is alone between two separators, so hiding it hides the one after
    // MAKEQRT; hiding MCOP leaves other buttons behind VID and changes nothing. What stands before
    // a separator plays no part.
    const struct {
        const char* what;
        std::vector<const char*> hidden;
        const char* separatorAfter;
        int group;
        bool visible;
    } cases[] = {
        {"every button shown", {}, "MCDEL", 5, true},
        {"the last separator has no button after it", {}, "CALC", 3, false},
        {"the button after it hidden, a shown one follows", {"MCOP"}, "VID", 5, true},
        {"the button after it hidden, then another separator", {"CALC"}, "MAKEQRT", 3, false},
        {"hidden buttons before it do not matter", {"TILEH", "TILEV", "MAKEQRT"}, "MAKEQRT", 3, true},
        {"everything after it hidden", {"G3DADD", "G3DDEL", "PERFADD", "PERFDEL", "THUMB"}, "MCDEL", 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from all buttons shown, otherwise the ones hidden by earlier cases
        // would add up.
        for (ButtonEntry& e : entries) e.shown = 1;
        for (const char* name : c.hidden) entries[mbt_Entry(name)].shown = 0;
        EXPECT_EQ(visibleAfter(c.separatorAfter, c.group), c.visible);
    }
    // A group without a shown button has an empty bar.
    for (ButtonEntry& e : entries) e.shown = e.group == 3 ? 0 : 1;
    EXPECT_FALSE(shell::MainGroupPopulated(entries, 3));
    EXPECT_TRUE(shell::MainGroupPopulated(entries, 5));
}

TEST_F(MainButtonsTest, PaletteStripPutsEachSlotInItsOwnCells) {
    MainButtonStore& store = MainButtons();
    // Bits 0 and 15 are set. Each slot is 16 cells wide, so slot 19 starts at x = 19 * 16 = 304
    // and the two bits land at 304 and 319.
    store.slots[19].rows[14] = 0x8001;  // both corners of the last slot's bottom row
    const std::vector<bool> strip = shell::BuildPaletteStrip(store.slots);
    ASSERT_EQ(strip.size(), 320u * 15u);
    // The strip is one row-major picture, 320 cells wide (20 slots of 16) and 15 high, not a run
    // of separate slot pictures.
    auto cell = [&](int x, int y) { return strip[static_cast<size_t>(y * 320 + x)]; };
    // Ground: the stroke in column 8, the widest bar over columns 5 to 11.
    for (int r = 1; r <= 6; ++r) EXPECT_TRUE(cell(8, r)) << r;
    EXPECT_FALSE(cell(8, 0));
    // Row 7 of Ground is 4064, the sum of bits 5 to 11, so bit k is drawn in column k counted from
    // the left.
    for (int k = 0; k < 16; ++k) EXPECT_EQ(cell(k, 7), k >= 5 && k <= 11) << k;
    EXPECT_TRUE(cell(304, 14));
    EXPECT_TRUE(cell(319, 14));
    EXPECT_FALSE(cell(305, 14));
    // Bits above 15 are not drawn into the next slot.
    store.slots[0].rows[0] = 0x10000;
    EXPECT_FALSE(shell::BuildPaletteStrip(store.slots)[16]);
}

TEST(PaletteSizes, ListShowsHalfTheWorkAreaAtMost) {
    // The row limit is half the work area divided by the item height: 800 / 2 / 16 = 25. The list
    // scrolls as soon as the count reaches the limit, so 25 items scroll and 24 do not. A
    // scrolling list adds the bar's 17 pixels to its width. The combo drop is one item taller than
    // the rows listed: 5 items give 16 * 6 + 12 = 108.
    const struct {
        int count;
        int rows;
        bool scrolls;
        int listWidth;
        int listHeight;
        int comboDrop;
    } cases[] = {
        // 120 px widest name, 16 px items, 800 px work area, 17 px scroll bar.
        {200, 25, true, 120 + 17 + 4, 16 * 25 + 8, 16 * 26 + 12},
        {25, 25, true, 141, 408, 16 * 26 + 12},
        {24, 25, false, 132, 16 * 24 + 6, 16 * 25 + 12},
        {5, 25, false, 132, 86, 16 * 6 + 12},
        {0, 25, false, 132, 6, 16 + 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        const shell::PaletteControlSizes s = shell::ComputePaletteSizes(c.count, 120, 16, 800, 17);
        EXPECT_EQ(s.rows, c.rows);
        EXPECT_EQ(s.scrolls, c.scrolls);
        EXPECT_EQ(s.listWidth, c.listWidth);
        EXPECT_EQ(s.listHeight, c.listHeight);
        // The combo width is the same in every case, with room for a scroll bar whether or not the
        // list scrolls.
        EXPECT_EQ(s.comboWidth, 17 + 120 + 8);
        EXPECT_EQ(s.comboDropHeight, c.comboDrop);
    }
    // A tiny work area still shows one row; a zero item height counts as one pixel.
    EXPECT_EQ(shell::ComputePaletteSizes(3, 50, 16, 20, 17).rows, 1);
    EXPECT_EQ(shell::ComputePaletteSizes(3, 50, 0, 20, 17).rows, 10);
}

// Through tarn.dat as the program writes and reads it: defaults first, the
// file over them.
class MainToolBarSettings : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.Valid());
        // The start-up steps are shared by the whole test program. They are saved, cleared and
        // replaced by only the steps needed here, and TearDown puts the saved ones back.
        savedSteps_ = StartupSteps();
        StartupSteps().Clear();
        RegisterShellBaseStartup(StartupSteps());
        RegisterDefaultToolBarSettings();
        shell::RegisterMainToolBarSettings();
        // This sets the global path that LoadSettings and SaveSettingsFile work on; TearDown frees
        // it, so no later test writes into this folder.
        SetString(&Startup().settingsPath, Path().c_str());
    }
    void TearDown() override {
        StartupSteps() = savedSteps_;
        ResetSettingsSections();
        MainButtons().Clear();
        ResetDefaultToolBars();
        shell::ResetComponentPaletteNames();
        FreeString(&Startup().settingsPath);
    }
    std::string Path() const { return dir_.File("tarn.dat"); }
    void WriteFile(const std::string& version, const std::string& body) {
        // Binary mode keeps each \r\n exactly as given; text mode on Windows would turn it into
        // \r\r\n. The version goes into the header because the reading of picture data depends on
        // it.
        std::ofstream(Path(), std::ios::binary)
            << "[Main]\r\nFileType=TARN.DAT\r\nVersion=" << version << "\r\nProgram=Tarnwick\r\n\r\n" << body;
    }
    std::string ReadFile() const {
        std::ifstream in(Path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The section's lines as written (empty when only its header is).
    std::string Section(const std::string& text, const std::string& name) const {
        const std::string header = "[" + name + "]\r\n";
        const size_t at = text.find(header);
        // A marker text, so that a missing section is not confused with an empty one, which
        // returns "".
        if (at == std::string::npos) return "<missing>";
        const size_t from = at + header.size();
        // The search starts two characters back, at the header's own line end, so that a section
        // with only a header is recognised: the blank line is then found at from - 2 and the
        // length is 0. With lines present, the + 2 below keeps the last line's own ending in the
        // result.
        const size_t end = text.find("\r\n\r\n", from - 2);
        return text.substr(from, end == std::string::npos ? std::string::npos : end + 2 - from);
    }
    twtest::TempDir dir_{"mainbars"};
    StartupRegistry savedSteps_;
};

TEST_F(MainToolBarSettings, MainToolbarKeepsShownFlagsByName) {
    // The key is matched in either case, and both spellings must save as "UNDO=Off".
    for (const char* line : {"UNDO=Off", "undo=off"}) {
        SCOPED_TRACE(line);
        WriteFile("8.00", std::string("[Main Toolbar]\r\n") + line + "\r\nNOSUCH=Off\r\nPos=Left\r\n");
        ASSERT_EQ(LoadSettings(), 0);
        ASSERT_TRUE(MainButtons().IsBuilt());
        EXPECT_EQ(MainButtons().entries[mbt_Entry("UNDO")].shown, 0);
        EXPECT_EQ(MainButtons().entries[mbt_Entry("REDO")].shown, 1);
        ASSERT_EQ(SaveSettingsFile(), 0);
        const std::string saved = ReadFile();
        const std::string main = Section(saved, "Main Toolbar");
        // A find result of 0 means the section begins with this line, so the palette buttons are
        // written first, as in the main list.
        EXPECT_EQ(main.find("TCOMP01=On\r\n"), 0u) << main;
        // The leading \r\n ties UNDO to the start of a line. The file names only UNDO; REDO is
        // written as well, with its default.
        EXPECT_NE(main.find("\r\nUNDO=Off\r\nREDO=On\r\n"), std::string::npos) << main;
        EXPECT_EQ(main.find("Pos"), std::string::npos);
        EXPECT_EQ(main.find("NOSUCH"), std::string::npos);
        // A second round changes nothing.
        ASSERT_EQ(LoadSettings(), 0);
        ASSERT_EQ(SaveSettingsFile(), 0);
        EXPECT_EQ(ReadFile(), saved);
    }
}

TEST_F(MainToolBarSettings, ToolBitmapsWritesNamesAndPictures) {
    WriteFile("8.00", "[Tool Windows]\r\nLeft=1\r\nBar=Old\r\n");
    ASSERT_EQ(LoadSettings(), 0);
    ASSERT_EQ(SaveSettingsFile(), 0);
    const std::string saved = ReadFile();
    const std::string bitmaps = Section(saved, "Tool Bitmaps");
    // Keys count from 1, so BITMAP_NAME_1 is slot 0. The data is one decimal number per row, 15 in
    // all; the eighth, 4064, is row 7, the widest bar of Ground.
    EXPECT_EQ(bitmaps.find("BITMAP_COLS=16\r\nBITMAP_ROWS=15\r\nBITMAP_NAME_1=Ground\r\n"
                           "BITMAP_DATA_1=0,256,256,256,256,256,256,4064,0,1984,0,896,0,256,0\r\n"),
              0u)
        << bitmaps;
    EXPECT_NE(bitmaps.find("BITMAP_NAME_12=Voltage Source\r\n"), std::string::npos);
    // Slots without a name or a picture write neither key.
    EXPECT_EQ(bitmaps.find("_13="), std::string::npos);
    // The obsolete section's lines are gone; only its header remains.
    EXPECT_EQ(Section(saved, "Tool Windows"), "");
    ASSERT_EQ(LoadSettings(), 0);
    ASSERT_EQ(SaveSettingsFile(), 0);
    EXPECT_EQ(ReadFile(), saved);
}

TEST_F(MainToolBarSettings, ToolBitmapsReadsSlotsByNumber) {
    // BITMAP_DATA_3 goes to slots[2]. A short list overwrites only the rows it covers: "1,2"
    // leaves row 2 at 0 and row 3 at the default 576. Files of version 5.40 carry an extra first
    // item, so 99 is dropped there, while from 5.41 on it is row 0 and the other values move down
    // one row.
    const struct {
        const char* what;
        const char* version;
        const char* lines;
        int slot;
        std::vector<uint32_t> rows;  // the slot's first rows after reading
        const char* name;
    } cases[] = {
        {"two items change two rows", "8.00", "BITMAP_DATA_3=1,2\r\n", 2, {1, 2, 0, 576}, "Capacitor"},
        {"a 5.40 file carries one more item first", "5.40", "BITMAP_DATA_3=99,1,2\r\n", 2, {1, 2, 0, 576},
         "Capacitor"},
        {"a later file's first item is a row", "5.41", "BITMAP_DATA_3=99,1,2\r\n", 2, {99, 1, 2, 576}, "Capacitor"},
        {"slot 21 and name 0 do not exist", "8.00", "BITMAP_DATA_21=5\r\nBITMAP_NAME_0=X\r\nBITMAP_NAME_20=Zener\r\n",
         19, {0, 0, 0, 0}, "Zener"},
        {"keys in lower case", "8.00", "bitmap_name_2=Resistor 2\r\nbitmap_data_2=7\r\n", 1, {7, 0, 0, 0},
         "Resistor 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(c.version, std::string("[Tool Bitmaps]\r\nBITMAP_COLS=8\r\n") + c.lines);
        ASSERT_EQ(LoadSettings(), 0);
        const shell::PaletteSlot& slot = MainButtons().slots[c.slot];
        for (size_t r = 0; r < c.rows.size(); ++r)
            EXPECT_EQ(slot.rows[r], c.rows[r]) << r;
        // In the out-of-range case only the name of slot 19 changes; its rows stay 0, so the data
        // for number 21 did not slip into the last slot.
        EXPECT_EQ(slot.name, c.name);
        // The rest of the slot and every other slot keep their defaults.
        EXPECT_EQ(slot.rows[14], 0u);
        EXPECT_EQ(MainButtons().slots[0].rows[7], 4064u);
        // This also shows that BITMAP_NAME_0 does not rename the first slot.
        EXPECT_EQ(MainButtons().slots[0].name, "Ground");
    }
}

TEST_F(MainToolBarSettings, ComponentPaletteNamesByNumber) {
    // Bars are numbered from 0 here, unlike the bitmap keys. "Bar 12" is beyond the nine names and
    // "Bar" has no number; both are ignored and absent from the saved section. Key case does not
    // matter, as "bar 0" shows.
    WriteFile("8.00", "[Component Palette]\r\nBar 2=Logic\r\nBar 12=X\r\nbar 0=Linear\r\nBar 1=\r\nBar=Y\r\n");
    ASSERT_EQ(LoadSettings(), 0);
    EXPECT_EQ(shell::ComponentPaletteName(2), "Logic");
    EXPECT_EQ(shell::ComponentPaletteName(0), "Linear");
    EXPECT_EQ(shell::ComponentPaletteName(1), "Analog Models");  // an empty name keeps the old one
    // The menu number is the index plus one, used for both the access key and the shortcut: index
    // 2 gives &3 and Ctrl+3.
    EXPECT_EQ(shell::ComponentPaletteMenuText(2), "&3:Logic\tCtrl+3");
    ASSERT_EQ(SaveSettingsFile(), 0);
    EXPECT_EQ(Section(ReadFile(), "Component Palette"),
              "Bar 0=Linear\r\nBar 1=Analog Models\r\nBar 2=Logic\r\nBar 3=Digital ICs\r\nBar 4=Palette 5\r\n"
              "Bar 5=Palette 6\r\nBar 6=Palette 7\r\nBar 7=Palette 8\r\nBar 8=Palette 9\r\n");
    // A file without the section gives the defaults.
    WriteFile("8.00", "");
    // The names live on between loads, so a load must first return to the defaults; otherwise
    // "Logic" from the previous file would remain.
    ASSERT_EQ(LoadSettings(), 0);
    EXPECT_EQ(shell::ComponentPaletteMenuText(2), "&3:Digital\tCtrl+3");
}

}  // namespace
