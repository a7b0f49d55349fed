// Local tool bars: the command-button table and the default buttons of each
// kind, which entries show and how, and the bar in a document window (its
// room beside the view, its buttons sending commands, its side).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/cmdline.h"
#include "core/sectionfile.h"
#include "platform/app.h"
#include "platform/dialog.h"
#include "platform/frame.h"
#include "platform/menu.h"
#include "shell/document.h"
#include "shell/dialogs.h"
#include "shell/localtoolbar.h"
#include "shell/mainbuttons.h"
#include "shell/ui/toolbarpage.h"
#include "tests/support/tempdir.h"

namespace {

using platform::Rect;

// Checks local tool bars from the button table up to a live window. Entries are built from button
// names, turned into slots that settle visibility, style and image number, and then into items
// that are drawn and laid out. Default lists per kind live in shared state that the settings
// sections read and write, that a property page edits and that new documents take. Tests that
// touch this state reset it first and again at the end. The window tests need a main window and a
// registered document template before they open a document.
ButtonEntry lt_Entry(const char* name, int shown = 1) {
    ButtonEntry e;
    if (!name) return e;  // a separator
    e.row = FindCommandButtonRowByName(name);
    e.command = CommandButtonRowAt(e.row).command;
    e.group = CommandButtonRowAt(e.row).group;
    e.shown = shown;
    return e;
}

// A name that is not on the list records a failure of its own. The false returned with it
// therefore can't satisfy a caller that expects a hidden button.
bool lt_Shown(const DefaultButtonList& list, const char* name) {
    for (const ButtonEntry& e : list.entries)
        if (e.row == FindCommandButtonRowByName(name)) return e.shown != 0;
    ADD_FAILURE() << name << " is not on the list";
    return false;
}

TEST(CommandButtons, TableAndDefaultLists) {
    // Separators carry command 0, so looking it up has to give -1 and not some row.
    EXPECT_EQ(FindCommandButtonRow(0), -1);
    EXPECT_EQ(FindCommandButtonRow(17561), 0);
    EXPECT_EQ(CommandButtonRowAt(kCommandButtonRows - 1).command, 15329);  // ADDMDL last
    EXPECT_EQ(FindCommandButtonRow(123456), -1);

    // kind, side (1 top), entries
    const struct {
        int kind, top;
        size_t count;
    } lists[] = {{1, 1, 69}, {2, 1, 17}, {3, 0, 3},  {4, 0, 4},  {5, 1, 68},  {6, 1, 20},
                 {7, 1, 36}, {9, 1, 29}, {10, 1, 67}, {11, 0, 2}, {12, 1, 58}, {13, 1, 58}};
    for (const auto& l : lists) {
        const DefaultButtonList list = GetDefaultButtonList(l.kind, ScreenWidthMask(1280));
        EXPECT_EQ(list.entries.size(), l.count) << "kind " << l.kind;
        EXPECT_EQ(list.top, l.top) << "kind " << l.kind;
        // The comparison works both ways: an entry with a command needs a row, and an entry
        // without one must have none. A misspelled name in a default list would break it.
        for (const ButtonEntry& e : list.entries) {
            // Every name resolves; separators start hidden.
            EXPECT_EQ(e.command == 0, e.row < 0) << "kind " << l.kind;
            if (e.command == 0) {
                EXPECT_EQ(e.shown, 0);
            }
        }
    }
    // Kind 8 has no default bar and gives an empty list, which is why the table above passes over
    // it.
    EXPECT_TRUE(GetDefaultButtonList(8, 16).entries.empty());
}

TEST(CommandButtons, DefaultVisibilityFollowsScreenAndKind) {
    // Each width step adds a bit to the mask: 800 gives 16, 1024 gives 16 + 32 = 48 and 1280 gives
    // 16 + 32 + 64 = 112. At 1279 the mask is still 48, so a step begins exactly at its width.
    EXPECT_EQ(ScreenWidthMask(800), 16);
    EXPECT_EQ(ScreenWidthMask(1024), 48);
    EXPECT_EQ(ScreenWidthMask(1279), 48);
    EXPECT_EQ(ScreenWidthMask(1280), 112);
    // Circuit windows show Graphics and the zoom buttons at any width; a plot
    // window shows Graphics only from 1024 pixels.
    const DefaultButtonList circuit = GetDefaultButtonList(kDocCircuit, ScreenWidthMask(800));
    for (const char* name : {"GRAPHIC", "ZOOMIN", "ZOOMOUT", "SELECT"}) EXPECT_TRUE(lt_Shown(circuit, name)) << name;
    EXPECT_FALSE(lt_Shown(circuit, "FLAG"));
    EXPECT_FALSE(lt_Shown(GetDefaultButtonList(kDocAnalysisPlot, ScreenWidthMask(800)), "GRAPHIC"));
    EXPECT_TRUE(lt_Shown(GetDefaultButtonList(kDocAnalysisPlot, ScreenWidthMask(1024)), "GRAPHIC"));
    // Buttons without any default flag stay hidden; "all on" shows them.
    std::vector<ButtonEntry> entries = {lt_Entry("LINE", 0), lt_Entry(nullptr)};
    // The third argument picks the rule: 1 applies the default flags under the mask, 0 turns the
    // button on regardless. LINE has no default flag, so the same mask of 112 leaves it hidden
    // first and shown second.
    ResetDefaultVisibility(kDocCircuit, entries, 1, 112);
    EXPECT_EQ(entries[0].shown, 0);
    ResetDefaultVisibility(kDocCircuit, entries, 0, 112);
    EXPECT_EQ(entries[0].shown, 1);
}

TEST(LocalToolBar, SeparatorsShowOnlyBetweenShownButtons) {
    const struct {
        const char* what;
        std::vector<ButtonEntry> entries;
        std::vector<int> visible;  // commands shown, 0 for a gap
    } cases[] = {
        {"all hidden", {lt_Entry("SELECT", 0), lt_Entry(nullptr), lt_Entry("TEXT", 0)}, {}},
        {"only separators", {lt_Entry(nullptr), lt_Entry(nullptr)}, {}},
        {"hidden run between two gaps",
         {lt_Entry("SELECT"), lt_Entry(nullptr), lt_Entry("TEXT", 0), lt_Entry(nullptr), lt_Entry("WIRE")},
         {17561, 0, 17564}},
        {"leading and trailing gaps",
         {lt_Entry(nullptr), lt_Entry("SELECT"), lt_Entry(nullptr), lt_Entry("TEXT", 0)},
         {17561}},
        {"two neighbours", {lt_Entry("SELECT"), lt_Entry(nullptr), lt_Entry("WIRE")}, {17561, 0, 17564}},
    };
    for (const auto& c : cases) {
        std::vector<int> shown;
        // Gaps count as visible slots with command 0. In the hidden run case TEXT drops out and
        // the two gaps around it must merge, which leaves 17561, 0, 17564 and not two zeros in a
        // row.
        for (const LocalToolSlot& s : LocalToolSlots(c.entries))
            if (s.visible) shown.push_back(s.command);
        EXPECT_EQ(shown, c.visible) << c.what;
    }
}

TEST(LocalToolBar, ButtonStylesAndImages) {
    const std::vector<ButtonEntry> entries = {lt_Entry("SELECT"),   lt_Entry(nullptr), lt_Entry("DATAPTS"),
                                              lt_Entry("NEXT", 0),  lt_Entry("START"), lt_Entry("GRAPHIC"),
                                              lt_Entry("GOTOFLAG"), lt_Entry("GRID"),  lt_Entry("ADDMDL")};
    const std::vector<LocalToolSlot> slots = LocalToolSlots(entries);
    // command: check, drop-down, image
    const struct {
        size_t slot;
        bool check, dropDown;
        int image;
    } expect[] = {{0, true, false, 0},  {2, true, false, 1},  {3, true, false, 2}, {4, false, false, 3},
                  {5, true, true, 4},   {6, false, true, 5},  {7, false, true, 6}, {8, false, true, 7}};
    // Image numbers count buttons and pass over separators, but a hidden button still uses one.
    // SELECT takes 0, the separator in slot 1 none, DATAPTS 1 and the hidden NEXT 2, so ADDMDL in
    // slot 8 ends up with 7. Showing or hiding a button thus leaves the other images where they
    // are.
    for (const auto& e : expect) {
        EXPECT_EQ(slots[e.slot].check, e.check) << e.slot;
        EXPECT_EQ(slots[e.slot].dropDown, e.dropDown) << e.slot;
        EXPECT_EQ(slots[e.slot].image, e.image) << e.slot;
    }
    // The shape editor's grid is a plain button.
    EXPECT_FALSE(LocalToolSlots(entries, true)[7].dropDown);
}

TEST(LocalToolBar, EveryDefaultButtonHasAWellFormedPicture) {
    const platform::Color ink = platform::MakeColor(0, 0, 0), face = platform::MakeColor(240, 240, 240);
    for (int kind : {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13}) {
        const DefaultButtonList list = GetDefaultButtonList(kind, ScreenWidthMask(1280));
        std::vector<LocalToolSlot> slots = LocalToolSlots(list.entries);
        // Some buttons are hidden by default. Showing them here brings their pictures under the
        // same checks.
        for (LocalToolSlot& slot : slots) slot.visible = true;
        for (const platform::LocalToolItem& item : LocalToolItems(slots)) {
            if (item.command == 0) continue;
            const char* name = CommandButtonRowAt(FindCommandButtonRow(item.command)).name;
            ASSERT_FALSE(item.picture.empty()) << name << " in kind " << kind;
            const platform::Image cell = platform::DrawToolPicture(item.picture, ink, face);
            ASSERT_FALSE(cell.IsNull()) << name << ": " << item.picture;
            EXPECT_EQ(cell.GetSize(), platform::kToolPictureSize);
            int inked = 0;
            // A pixel counts as inked when it differs from the face colour, so colours other than
            // the ink count too. A picture that parses but paints next to nothing is caught by
            // this sum.
            for (int y = 0; y < cell.Height(); ++y)
                for (int x = 0; x < cell.Width(); ++x) inked += cell.PixelAt(x, y) != face;
            EXPECT_GT(inked, 4) << name << " draws (nearly) nothing";
        }
    }
    // Rows without a picture keep their label.
    EXPECT_EQ(CommandButtonPicture(FindCommandButtonRowByName("SETCOST")), nullptr);
    // Row -1 is what the lookups return for an unknown command, so it has to be accepted here and
    // give no picture.
    EXPECT_EQ(CommandButtonPicture(-1), nullptr);

    const struct {
        const char* picture;
        bool ok;
    } pictures[] = {{"A 1 3 14 20 0 180", true},
                    {"T 0 0 16 15 {}", true},
                    {"C ff0000;F 1 1 6 6;C .;L 0 0 3 3", true},
                    {"G 1 1 15 14 4", true},
                    {"", false},
                    {"L 1 2", false},
                    {"L 1 2 3", false},
                    {"P 1 2 3 4", false},
                    {"Q 1 2 3 4", false},
                    {"R 1 2 0 4", false},
                    {"C 12345", false},
                    {"C gg0000", false},
                    {"T 1 1 4 4", false},
                    {"L 1 x 2 3", false},
                    {"A 0 0 4 4 0 9999", false},
                    {"G 0 0 4 4 0", false},
                    {"L 0 0 1 1;", false},
                    {"LL 0 0 1 1", false}};
    // The checker and the drawing code must agree on each text: what the checker refuses must draw
    // as a null image. Parts are separated by semicolons, and a trailing semicolon is refused. A
    // wrong count of numbers, as in \"L 1 2 3\", or a colour of five digits fails as well.
    for (const auto& p : pictures) {
        EXPECT_EQ(platform::IsToolPicture(p.picture), p.ok) << "\"" << p.picture << "\"";
        EXPECT_EQ(platform::DrawToolPicture(p.picture, ink, face).IsNull(), !p.ok) << "\"" << p.picture << "\"";
    }
}

TEST(LocalToolBar, LayoutWrapsAlongTheSide) {
    std::vector<platform::LocalToolItem> items(10);
    for (int i = 0; i < 10; ++i) items[static_cast<size_t>(i)].command = 100 + i;
    items[4].command = 0;  // a gap
    // Along the top: rows as wide as the host allows.
    platform::LocalToolLayout top = platform::LayoutLocalToolItems(items, true, platform::Size{4 * 23 + 6, 400});
    // The host width of 4 * 23 + 6 = 98 takes four buttons of 23 and 6 for the edges, so items 0
    // to 3 fill the first row.
    EXPECT_EQ(top.items[0].top, top.items[3].top);
    EXPECT_TRUE(top.items[4].IsEmpty());  // the gap would start a row
    EXPECT_GT(top.items[5].top, top.items[0].top);
    EXPECT_EQ(top.size.cx, 4 * 23 + 6);
    // The gap gives up its place at the start of the second row, so items 5 to 8 fill that row and
    // item 9 needs a third: 3 * 22 + 6 = 72.
    EXPECT_EQ(top.size.cy, 3 * 22 + 6);
    // Along the left of a host too low for one column: up to eight columns.
    platform::LocalToolLayout left = platform::LayoutLocalToolItems(items, false, platform::Size{600, 40});
    // A height of 40 has room for one row of 22 plus the edges, but nine buttons exceed the limit
    // of eight columns. The bar then takes a second row and becomes 2 * 22 + 6 = 50 high, more
    // than the host offers.
    EXPECT_GT(left.size.cx, 7 * 23);
    EXPECT_EQ(left.size.cy, 2 * 22 + 6);
    platform::LocalToolLayout tall = platform::LayoutLocalToolItems(items, false, platform::Size{600, 400});
    // With 400 pixels of height the nine buttons and the gap fit in one column, so the width falls
    // to 23 + 6 = 29.
    EXPECT_EQ(tall.size.cx, 23 + 6);
}

TEST(LocalToolBar, ListsAndCommandLineRuns) {
    CToolBar2 bar;
    EXPECT_EQ(bar.RebuildButtons(nullptr), 0);  // no list
    const int32_t ids[] = {40001, 0, 40002};
    const int32_t images[] = {17561, 0, 17420};
    // The two arrays run side by side: the first holds the command a button sends, the second the
    // table command that lends it row and group. Button 0 sends 40001 but has the row of 17561,
    // and a 0 in both makes a separator.
    ASSERT_EQ(bar.SetButtonList(ids, images, 3), 1);
    EXPECT_EQ(bar.buttons[0].row, FindCommandButtonRow(17561));
    EXPECT_EQ(bar.buttons[2].group, 8);  // GRID is a View button
    EXPECT_EQ(bar.buttons[1].row, -1);
    EXPECT_TRUE(bar.HasCommand(40002));
    // Zero marks the separator in the list and must not be reported as a command the bar has.
    EXPECT_FALSE(bar.HasCommand(0));
    // The startup settings are shared by the whole test program, so the old batch mode is put back
    // afterwards; otherwise later tests would build no bars.
    const int saved = Startup().batchMode;
    Startup().batchMode = 8;
    EXPECT_EQ(bar.RebuildButtons(nullptr), 1);  // nothing built in a command-line run
    Startup().batchMode = saved;
}

// ---- the default bars in tarn.dat -------------------------------------------------

TEST(DefaultToolBarSections, KindBySectionName) {
    const struct {
        const char* name;
        int kind;
    } cases[] = {{"Cir Default ToolBar", 1}, {"[cir default toolbar]", 1}, {"Txt Default ToolBar", 2},
                 {"LBR Default ToolBar", 3}, {"G2D Default ToolBar", 5},   {"G3D Default ToolBar", 7},
                 {"PFM Default ToolBar", 12}, {"[MCL Default ToolBar]", 6}, {"Main Toolbar", -1},
                 {"Tool Bitmaps", -2},        {"", -2}};
    // Case and square brackets make no difference to the match. The main tool bar gives -1, which
    // keeps it apart from -2 for a name that is no tool bar section.
    for (const auto& c : cases) EXPECT_EQ(ToolBarSectionKind(c.name), c.kind) << c.name;
    for (int kind = 0; kind < kLocalBarKinds; ++kind)
        EXPECT_EQ(IsStoredToolBarKind(kind), kind == 1 || kind == 2 || kind == 3 || kind == 5 || kind == 6 ||
                                                 kind == 7 || kind == 12)
            << kind;
}

// Fixture for the default lists in the settings file. The lists are shared, so they are reset
// before and after a test, and the files go to a temporary directory. Serialize does both reading
// and writing, which lets a test save, reset, load and compare.
class DefaultToolBarFile : public ::testing::Test {
protected:
    // No main list: a settings read by an earlier test may have built one.
    void SetUp() override {
        DefaultToolBars().Reset(ScreenWidthMask(1280));
        shell::MainButtons().Clear();
    }
    void TearDown() override { ResetDefaultToolBars(); }
    std::string Path(const char* name) const { return dir_.File(name); }
    static int Section(SectionFile& file, void*) { return SerializeToolBarSection(file); }
    // Every default tool-bar section in the settings file's order.
    int Serialize(const std::string& path, bool writing) {
        SectionHandler table[] = {
            {"Main Toolbar", Section, nullptr, 0},        {"Cir Default ToolBar", Section, nullptr, 0},
            {"Txt Default ToolBar", Section, nullptr, 0}, {"LBR Default ToolBar", Section, nullptr, 0},
            {"G2D Default ToolBar", Section, nullptr, 0}, {"G3D Default ToolBar", Section, nullptr, 0},
            {"PFM Default ToolBar", Section, nullptr, 0}, {"MCL Default ToolBar", Section, nullptr, 0},
        };
        SectionFile file;
        // The way the file is opened sets the direction. The same table and handler then serve
        // both, even though the call below is named for reading.
        const int opened = writing ? file.CreateText(path.c_str()) : file.OpenText(path.c_str());
        EXPECT_EQ(opened, 0) << path;
        // The 8 is the number of rows in the table above and has to change along with it.
        const int result = file.ReadSectionTable(table, 8);
        // The file is closed before returning so that ReadText finds the complete contents.
        file.Close();
        return result;
    }
    std::string ReadText(const std::string& path) {
        // Binary mode keeps the \\r\\n line ends as stored, which the byte comparisons depend on.
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Returns a reference into the shared lists, so an assignment through it changes what the next
    // Serialize writes.
    static DefaultButtonList& List(int kind) { return DefaultToolBars().List(kind, ScreenWidthMask(1280)); }
    twtest::TempDir dir_{"tbars"};
};

TEST_F(DefaultToolBarFile, ReadsSideAndShownFlagsByNameInAnyCase) {
    const struct {
        const char* name;
        const char* lines;
        int kind;
        int top;                      // -1: as built in
        // Holds just the buttons whose flag is stated by the case; the others are expected to keep
        // the flag they had before reading.
        std::vector<std::pair<const char*, int>> shown;  // button, shown flag after reading
    } cases[] = {
        {"Pos left puts the bar on the left", "[Cir Default ToolBar]\nPos=left\n", 1, 0, {}},
        {"any Pos but Top is left", "[Cir Default ToolBar]\nPos=Bottom\n", 1, 0, {}},
        {"Top in any case", "[LBR Default ToolBar]\nPOS=tOP\n", 3, 1, {}},
        {"lower-case keys and values", "[cir default toolbar]\nselect=off\nzoomin=OFF\nwire=on\n", 1, -1,
         {{"SELECT", 0}, {"ZOOMIN", 0}, {"WIRE", 1}}},
        {"a value other than On hides", "[MCL Default ToolBar]\nMCSTATIS=Yes\nCOLOR\n", 6, -1,
         {{"MCSTATIS", 0}, {"COLOR", 0}, {"FONT", 1}}},
        {"unknown names and other kinds' buttons are ignored", "[Txt Default ToolBar]\nNOSUCH=Off\nWIRE=Off\n", 2,
         -1, {{"FIND", 1}}},
        {"the main list's lines change no kind", "[Main Toolbar]\nSELECT=Off\nPos=Left\n", 1, -1, {{"SELECT", 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DefaultToolBars().Reset(ScreenWidthMask(1280));
        // This has to be a copy, because reading the file changes the shared list in place.
        const DefaultButtonList before = List(c.kind);
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before Serialize opens it.
        std::ofstream(Path("in.dat"), std::ios::binary) << c.lines;
        EXPECT_EQ(Serialize(Path("in.dat"), false), 0);
        const DefaultButtonList& after = List(c.kind);
        EXPECT_EQ(after.top, c.top < 0 ? before.top : c.top);
        ASSERT_EQ(after.entries.size(), before.entries.size());
        for (size_t i = 0; i < after.entries.size(); ++i) {
            const ButtonEntry& e = after.entries[i];
            int expected = before.entries[i].shown;
            // The expected flag starts as the one from before and is replaced where the case names
            // the button. For the MCL case MCSTATIS=Yes and the bare COLOR both expect 0, while
            // FONT keeps its 1.
            for (const auto& [name, shown] : c.shown)
                if (e.row == FindCommandButtonRowByName(name)) expected = shown;
            EXPECT_EQ(e.shown, expected) << (e.row >= 0 ? CommandButtonRowAt(e.row).name : "|");
        }
        // Reading one section must not spill over: the other kinds still have to equal their
        // built-in lists.
        for (int kind = 0; kind < kLocalBarKinds; ++kind) {
            if (kind == c.kind) continue;
            EXPECT_EQ(List(kind).entries, GetDefaultButtonList(kind, ScreenWidthMask(1280)).entries);
        }
    }
}

TEST_F(DefaultToolBarFile, EditedListsSurviveARoundTripByteForByte) {
    DefaultToolBars().Reset(ScreenWidthMask(1280));
    ASSERT_EQ(Serialize(Path("a.dat"), true), 0);
    const std::string built = ReadText(Path("a.dat"));
    // Side first, then each button by name; separators and the main list
    // write nothing.
    EXPECT_NE(built.find("[Cir Default ToolBar]\r\nPos=Top\r\nSELECT=On\r\nCOMP=On\r\n"), std::string::npos) << built;
    EXPECT_NE(built.find("[LBR Default ToolBar]\r\nPos=Left\r\nFIND=On\r\nLBR2LIB=On\r\n"), std::string::npos) << built;
    EXPECT_NE(built.find("[Main Toolbar]\r\n\r\n[Cir"), std::string::npos) << built;

    // A user's choices, kept from one run to the next.
    List(6).top = 0;
    // Entry 0 of this list is SELECT, which is why the file below must say SELECT=Off right after
    // the side.
    List(6).entries[0].shown = 0;
    List(12).entries.back().shown = 0;
    ASSERT_EQ(Serialize(Path("b.dat"), true), 0);
    const std::string edited = ReadText(Path("b.dat"));
    EXPECT_NE(edited.find("[MCL Default ToolBar]\r\nPos=Left\r\nSELECT=Off\r\n"), std::string::npos) << edited;
    // Back to the built-in lists first, so that the edited values seen afterwards can have come
    // from the file alone.
    DefaultToolBars().Reset(ScreenWidthMask(1280));
    ASSERT_EQ(Serialize(Path("b.dat"), false), 0);
    EXPECT_EQ(List(6).top, 0);
    EXPECT_EQ(List(6).entries[0].shown, 0);
    EXPECT_EQ(List(12).entries.back().shown, 0);
    ASSERT_EQ(Serialize(Path("c.dat"), true), 0);
    // Writing the lists just read must give the same bytes, which shows that reading lost or
    // changed nothing that is written.
    EXPECT_EQ(ReadText(Path("c.dat")), edited);

    // New windows of a kind take its list and side.
    CDoc doc(kDocPerformance);
    // The bar is built after the edited file was read, so the document must pick up the changed
    // list and not the built-in one.
    doc.BuildLocalToolBar(ScreenWidthMask(1280));
    EXPECT_EQ(doc.localToolBar.buttons, List(12).entries);
    CDoc histogram(6);
    histogram.BuildLocalToolBar(ScreenWidthMask(1280));
    EXPECT_EQ(histogram.localToolBar.top, 0);
    EXPECT_EQ(histogram.localToolBar.buttons.front().shown, 0);
}

// Made for a kind, the Tool Bar page edits the default bar that the kind's
// new windows take: Cancel leaves it, OK keeps the choice.
TEST_F(DefaultToolBarFile, ToolBarPageForAKindEditsItsDefault) {
    const DefaultButtonList before = List(6);
    // Runs the page once: the clicks happen inside the answerer while the sheet is modal, and the
    // returned id closes it as Cancel or OK. The answerer has to exist before DoModal is called.
    const auto edit = [&](int answer, std::vector<int> clicks) {
        CLocalToolBarPage page(6);
        CPropertySheet2 sheet("Default Properties", nullptr, nullptr, nullptr);
        sheet.AddPage(&page);
        platform::ScopedModalAnswerer user([&](platform::ModalRequest&) {
            EXPECT_EQ(page.LayoutFaults(), std::vector<std::string>{});
            EXPECT_GE(page.Count(kTbGroupList), 3);
            for (int id : clicks) page.UserClick(id);
            return answer;
        });
        sheet.DoModal();
    };
    edit(platform::dlgid::Cancel, {kTbAllOff, kTbLeft});
    // The same two clicks were made on the page, so an unchanged list shows that the page holds
    // its edits back until OK.
    EXPECT_EQ(List(6).entries, before.entries);
    EXPECT_EQ(List(6).top, 1);
    edit(platform::dlgid::Ok, {kTbAllOff, kTbLeft});
    EXPECT_EQ(List(6).top, 0);
    for (const ButtonEntry& e : List(6).entries) EXPECT_EQ(e.shown, 0);
    CDoc histogram(6);
    histogram.BuildLocalToolBar(ScreenWidthMask(1280));
    EXPECT_EQ(histogram.localToolBar.buttons, List(6).entries);
    EXPECT_EQ(histogram.localToolBar.top, 0);
    EXPECT_EQ(List(5).entries, GetDefaultButtonList(5, ScreenWidthMask(1280)).entries);
}

// ---- the bar in a document window ------------------------------------------------

class lt_View : public CMDIView {
public:
    // Stands in for a real view: a command in the mode range becomes the document's mode, with
    // both ends included. Graphics lies in that range but opens a menu, so it goes to the base
    // class. The range test is repeated in OnUpdateCommand and the two have to stay alike, or a
    // button could set a mode without showing it.
    bool OnCommand(int id) override {
        if (id >= viewcmd::ModeSelect && id <= viewcmd::ModeLast && id != viewcmd::ModeGraphics) {
            SetMode(id);
            return true;
        }
        return CMDIView::OnCommand(id);
    }
    bool OnUpdateCommand(platform::CommandState& state) override {
        if (state.Id() >= viewcmd::ModeSelect && state.Id() <= viewcmd::ModeLast &&
            state.Id() != viewcmd::ModeGraphics) {
            // The check mark follows the document's mode, so choosing one mode unchecks the button
            // of the previous one.
            state.Check(GetDocument()->modeCommand == state.Id());
            return true;
        }
        return CMDIView::OnUpdateCommand(state);
    }
};

// Fixture that gives the tests a real main window and one document kind to open in it. Events are
// pumped after steps that create, move or close windows, so that pending layout is done before a
// test measures anything.
class LocalToolBarWindow : public ::testing::Test {
protected:
    void SetUp() override {
        app = platform::Application::Instance();
        ASSERT_NE(app, nullptr);
        ASSERT_TRUE(host.Create("Tarnwick", Rect{0, 0, 900, 700}));
        app->SetMainWindow(&host);
        host.Show(platform::show::Normal);
        // Open depends on this registration: it ties the kind to its document, frame and the view
        // class above.
        RegisterDocumentTemplate(MakeDocumentTemplate<CDoc, CMDIFrame, lt_View>(kDocPerformance));
        app->PumpEvents();
    }
    void TearDown() override {
        // The documents go first, while their templates and the main window still exist. The
        // application then lets go of the main window before that window is destroyed.
        CloseAllDocuments();
        app->PumpEvents();
        ClearDocumentTemplates();
        app->SetMainWindow(nullptr);
        host.Destroy();
        app->PumpEvents();
    }
    // Returns null when the document or its view could not be made, so callers assert on the
    // result before using the frame.
    CDoc* Open() {
        CDoc* doc = CreateDocumentOfKind(kDocPerformance, "plot");
        if (!doc || !doc->MainView()) return nullptr;
        doc->MainView()->frame->Move(Rect{0, 0, 700, 400});
        doc->MainView()->ShowFrame(platform::show::Normal);
        doc->MainView()->frame->Activate();
        app->PumpEvents();
        return doc;
    }
    platform::Application* app = nullptr;
    platform::MainFrame host;
};

TEST_F(LocalToolBarWindow, BarBesideTheViewSendsCommandsAndMoves) {
    CDoc* doc = Open();
    ASSERT_TRUE(doc);
    CMDIFrame* frame = doc->MainView()->frame;
    ASSERT_TRUE(frame->IsLocalToolBarShown());
    ASSERT_TRUE(frame->LocalToolBarOnTop());
    // Both rectangles are taken while the bar is on top; the last checks of this test use them
    // again.
    const Rect bar = frame->LocalToolBarRect();
    const Rect view = doc->MainView()->ClientRect();
    EXPECT_EQ(bar.Width(), view.Width());

    // A mode button sends its command and shows checked.
    const int cursor = 17577;
    ASSERT_FALSE(frame->LocalToolButtonRect(cursor).IsEmpty());
    frame->UserPressLocalTool(cursor);
    EXPECT_EQ(doc->modeCommand, cursor);
    EXPECT_TRUE(frame->IsLocalToolButtonChecked(cursor));
    EXPECT_FALSE(frame->IsLocalToolButtonChecked(viewcmd::ModeSelect));

    // A double-click on a button leaves the bar; on free space it moves it.
    const Rect button = frame->LocalToolButtonRect(cursor);
    // Two pixels inside the button counts as a hit on it, whereas the second point lies near the
    // bar's far corner, beyond the last button.
    frame->UserDoubleClickLocalToolBar(platform::Point{button.left + 2, button.top + 2});
    EXPECT_TRUE(frame->LocalToolBarOnTop());
    frame->UserDoubleClickLocalToolBar(platform::Point{bar.right - 2, bar.bottom - 2});
    EXPECT_FALSE(frame->LocalToolBarOnTop());
    EXPECT_EQ(doc->localToolBar.top, 0);
    // The move has to be laid out before the new rectangles are read.
    app->PumpEvents();
    const Rect leftBar = frame->LocalToolBarRect();
    const Rect besideLeft = doc->MainView()->ClientRect();
    EXPECT_EQ(leftBar.Height(), besideLeft.Height());
    // A fixed bar stays.
    doc->localToolBar.fixed = 1;
    doc->localToolBar.RebuildButtons(frame);
    // The bar is on the left by now, so a bar that ignored the fixed flag would jump back to the
    // top.
    frame->UserDoubleClickLocalToolBar(platform::Point{1, frame->LocalToolBarRect().bottom - 2});
    EXPECT_FALSE(frame->LocalToolBarOnTop());

    // Nothing to show: no bar, the view fills the frame.
    for (ButtonEntry& e : doc->localToolBar.buttons) e.shown = 0;
    doc->localToolBar.RebuildButtons(frame);
    EXPECT_FALSE(frame->IsLocalToolBarShown());
    const Rect full = doc->MainView()->ClientRect();
    // Without a bar the view gains exactly the room the bar took: its height when it was on top,
    // its width when it was on the left.
    EXPECT_EQ(full.Height(), view.Height() + bar.Height());
    EXPECT_EQ(full.Width(), besideLeft.Width() + leftBar.Width());
}

TEST_F(LocalToolBarWindow, GraphicsOpensTheShapesOfTheBarFromItsArrowAndItsButton) {
    CDoc* doc = Open();
    ASSERT_TRUE(doc);
    CMDIFrame* frame = doc->MainView()->frame;
    // Turning on the hidden entries puts the full set of shapes on the bar, which the expected
    // menu relies on.
    for (ButtonEntry& e : doc->localToolBar.buttons) e.shown = 1;
    doc->localToolBar.RebuildButtons(frame);
    app->PumpEvents();
    const Rect graphics = frame->LocalToolButtonRect(viewcmd::ModeGraphics);
    ASSERT_FALSE(graphics.IsEmpty());
    EXPECT_EQ(graphics.Width(), platform::kLocalToolDropDownWidth);

    std::vector<std::string> texts;
    platform::Point at;
    // The answerer reads this through a reference, so changing it later changes what the next menu
    // returns: 17570 picks a shape, 0 picks nothing.
    int answer = 17570;
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
        auto* popup = dynamic_cast<platform::PopupMenuRequest*>(&request);
        if (!popup) return 0;
        texts.clear();
        for (int i = 0; i < popup->GetMenu().ItemCount(); ++i) texts.push_back(popup->GetMenu().ItemAt(i).text);
        at = popup->ScreenPoint();
        return answer;
    });
    // The arrow: the drawing modes of the bar in its order, under the button.
    frame->UserPressLocalToolArrow(viewcmd::ModeGraphics);
    const std::vector<std::string> shapes = {"&Line", "&Ellipse", "&Rectangle", "&Diamond", "&Arc",
                                             "&Pie",  "{",        "}",          "{}",       "Poly&gon"};
    EXPECT_EQ(texts, shapes);
    // The menu has to open at the button's lower left corner. The popup reports screen
    // coordinates, so the frame's point is converted before comparing.
    EXPECT_EQ(at, frame->ClientToScreen(platform::Point{graphics.left, graphics.bottom}));
    EXPECT_EQ(doc->modeCommand, 17570);
    EXPECT_TRUE(frame->IsLocalToolButtonChecked(viewcmd::ModeGraphics));  // a shape is the mode

    // The button itself opens the same menu; nothing chosen, nothing changes.
    texts.clear();
    answer = 0;
    frame->UserPressLocalTool(viewcmd::ModeGraphics);
    EXPECT_EQ(texts, shapes);
    EXPECT_EQ(doc->modeCommand, 17570);

    // Without shapes on the bar no menu opens; a plain button has no arrow.
    texts.clear();
    // Keeps Graphics, the cursor button 17577 and the separators, so the menu has no shape left to
    // offer.
    std::erase_if(doc->localToolBar.buttons, [](const ButtonEntry& e) {
        return e.command != viewcmd::ModeGraphics && e.command != 17577 && e.command != 0;
    });
    doc->localToolBar.RebuildButtons(frame);
    frame->UserPressLocalToolArrow(viewcmd::ModeGraphics);
    frame->UserPressLocalToolArrow(17577);
    EXPECT_TRUE(texts.empty());
    // The mode is still the shape chosen earlier, although its button is no longer on the bar.
    EXPECT_EQ(doc->modeCommand, 17570);
}

}  // namespace
