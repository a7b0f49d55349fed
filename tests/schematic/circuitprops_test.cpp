// A circuit's own Properties sheet (F10) and the graphic object style: the
// Color/Font rows of circuits and texts with their Default, Set Default, OK,
// Apply Now and Cancel; the View page's bold-grid interval; the "Graphic
// Objects" page with its Default and sample; and the circuit file keeping
// what the sheet set.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/preferences.h"
#include "document/cfsections.h"
#include "document/circuitfile.h"
#include "document/cirdoc.h"
#include "document/cirio.h"
#include "document/parts.h"
#include "platform/app.h"
#include "platform/dialog.h"
#include "schematic/circuitprops.h"
#include "schematic/cirview.h"
#include "schematic/objpropsheet.h"
#include "shell/document.h"
#include "shell/drawcontext.h"
#include "shell/textstyles.h"
#include "shell/ui/colorgrid.h"
#include "shell/ui/colortable.h"
#include "shell/ui/fontpage.h"
#include "shell/ui/mainframe.h"
#include "shell/ui/spicetypepage.h"
#include "shell/ui/toolbarpage.h"
#include "tests/multirun/recordingsurface.h"
#include "tests/shell/testfontcatalog.h"
#include "tests/support/tempdir.h"

namespace {

namespace fp = shell::fontpage;
namespace cf = shell::colorfont;
namespace cp = schematic::cirprops;
namespace op = schematic::objprop;
// Id of the cell for colour 0; clicking kGrid + n chooses colour n.
constexpr int kGrid = shell::kColorGridFirstId;

// Returns the texts in the order the control shows them, so comparing the result checks order as
// well as content.
std::vector<std::string> cpt_Items(platform::ControlPanel& panel, int id) {
    std::vector<std::string> items;
    for (int i = 0; i < panel.Count(id); ++i) items.push_back(panel.GetItemText(id, i));
    return items;
}

// Runs `page` alone in a sheet; `user` acts on it, then `answer` closes it.
void cpt_Run(CPropertyPage2& page, int answer, const std::function<void()>& user) {
    CPropertySheet2 sheet("Properties", nullptr, nullptr, nullptr);
    sheet.AddPage(&page);
    // Set inside the answerer and checked after DoModal. Without it, a sheet that never opened
    // would skip the expectations in `user` and the test would still pass.
    bool ran = false;
    platform::ScopedModalAnswerer a([&](platform::ModalRequest&) {
        ran = true;
        user();
        return answer;
    });
    sheet.DoModal();
    EXPECT_TRUE(ran);
}

// The preferences' styles, graphic style and grid as a test found them.
class PreferencesKept {
public:
    // As a fixture member this is constructed before SetUp and destroyed after TearDown, so even
    // the faces SetUp writes into ItemStyleTable are undone.
    PreferencesKept() {
        for (int i = 0; i < kItemStyleCount; ++i) styles_[i] = ItemStyleTable[i];
        objects_ = Prefs().objectDefaults;
        grid_ = Prefs().gridUser;
    }
    // Restoring in the destructor also covers a test that leaves early through a failed ASSERT.
    ~PreferencesKept() {
        for (int i = 0; i < kItemStyleCount; ++i) ItemStyleTable[i] = styles_[i];
        Prefs().objectDefaults = objects_;
        Prefs().gridUser = grid_;
    }

private:
    FontSpec styles_[kItemStyleCount];
    ObjectDefaults objects_;
    int32_t grid_ = 10;
};

// Base fixture for tests that run pages without a window. It installs the colour table, the test
// fonts and the default text styles, and gives each test an empty circuit. The preferences are
// global, so kept_ puts them back for the next test.
class CircuitProperties : public ::testing::Test {
protected:
    void SetUp() override {
        InitColorTable();
        previous_ = shell::InstallFontCatalog(&catalog_);
        // Must come before the loop below, which takes the face of the first text style.
        shell::SetDefaultTextStyles();
        // The items' fonts name the face of the default text style: the face
        // table is the process's, and its first entry is whichever face an
        // earlier test added first.
        for (FontSpec& style : ItemStyleTable) style.face = shell::TextStyles().front().font.face;
    }
    void TearDown() override { shell::InstallFontCatalog(previous_); }

    twtest::TestCatalog catalog_;
    PreferencesKept kept_;
    CCirDoc doc_;

private:
    platform::FontCatalog* previous_ = nullptr;
};

// Finds a row by its caption, so tests need not depend on its position in the list.
int cpt_Row(platform::ControlPanel& page, const char* name) { return page.FindItem(cf::kRows, name); }

// Checks which rows the page lists for each kind of document, then how the check box on the text
// page reads and writes the caller's flag.
TEST_F(CircuitProperties, ACircuitListsItsRowsInOrderAndATextItsTwoWithTheBox) {
    schematic::CDocColorFontPage circuit(&doc_, kDocCircuit);
    cpt_Run(circuit, platform::dlgid::Cancel, [&] {
        const std::vector<std::string> rows = cpt_Items(circuit, cf::kRows);
        // The later checks index into the list, so a wrong count has to stop here. The ASSERT
        // leaves just the lambda; cpt_Run still closes the sheet.
        ASSERT_EQ(rows.size(), 27u);
        EXPECT_EQ(rows.front(), "Text Area");
        EXPECT_EQ(rows[3], "Default Grid Text");
        EXPECT_EQ(rows[9], "Wire");
        EXPECT_EQ(rows[15], "Node Number");
        EXPECT_EQ(rows.back(), "Digital Z");
        EXPECT_FALSE(circuit.HasControl(cp::kSaveOptions));
        EXPECT_TRUE(circuit.IsControlVisible(cf::kSetDefault));
        // Each layout fault the page reports becomes its own failure with its text, so one run
        // shows them all.
        for (const std::string& fault : circuit.LayoutFaults()) ADD_FAILURE() << fault;
    });

    CCTDoc text(kDocText);
    struct Case {
        int32_t flag;
        int click;  // clicks on the box before the answer
        int answer;
        int32_t after;
    };
    // The flag follows the box on OK alone. In the third case it starts at 1, one click clears the
    // box and OK stores 0; in the last, one click sets the box but Cancel leaves the flag at 0.
    for (const Case& c : {Case{1, 0, platform::dlgid::Ok, 1}, Case{0, 1, platform::dlgid::Ok, 1},
                          Case{1, 1, platform::dlgid::Ok, 0}, Case{0, 1, platform::dlgid::Cancel, 0}}) {
        // The page writes through this pointer, so it gets a copy and c.flag stays available as
        // the expected starting state of the box.
        int32_t flag = c.flag;
        schematic::CDocColorFontPage page(&text, kDocText, &flag);
        cpt_Run(page, c.answer, [&] {
            EXPECT_EQ(cpt_Items(page, cf::kRows), (std::vector<std::string>{"Text", "Text Background"}));
            ASSERT_TRUE(page.HasControl(cp::kSaveOptions));
            EXPECT_EQ(page.GetText(cp::kSaveOptions), "Save Options to File");
            EXPECT_EQ(page.GetCheck(cp::kSaveOptions), c.flag);
            for (int i = 0; i < c.click; ++i) page.UserClick(cp::kSaveOptions);
            for (const std::string& fault : page.LayoutFaults()) ADD_FAILURE() << fault;
        });
        EXPECT_EQ(flag, c.after) << c.flag << " " << c.click << " " << c.answer;
    }
}

TEST_F(CircuitProperties, TheTextAreaListsFixedPitchFacesAndANamedStyleSetsARow) {
    schematic::CDocColorFontPage page(&doc_, kDocCircuit);
    cpt_Run(page, platform::dlgid::Ok, [&] {
        page.UserSelect(cf::kRows, cpt_Row(page, "Text Area"));
        // The test catalog's other faces must be absent here, since the text area takes
        // fixed-pitch faces only.
        for (const std::string& face : cpt_Items(page, fp::kFace)) EXPECT_TRUE(face == "Courier New" || face == "Fixed") << face;
        // Named styles are off for the text area and come on again once another row is selected.
        EXPECT_FALSE(page.IsControlEnabled(fp::kNamedStyle));

        page.UserSelect(cf::kRows, cpt_Row(page, "Default Grid Text"));
        EXPECT_TRUE(page.IsControlEnabled(fp::kNamedStyle));
        // Choosing a named style replaces height, face and colour together; the three expectations
        // after the sheet closes check one each.
        page.UserSelect(fp::kNamedStyle, page.FindItem(fp::kNamedStyle, "Blue Courier"));
    });
    EXPECT_EQ(doc_.fonts.gridText.height, -16);
    // Faces are stored as indexes into the process's face table, so the name is looked up again
    // instead of expecting a fixed number.
    EXPECT_EQ(doc_.fonts.gridText.face, static_cast<uint16_t>(FindOrAddFontFace("Courier")));
    EXPECT_EQ(doc_.fonts.gridText.color, 12);
}

// Default, Set Default and Apply Now each followed by Cancel.
TEST_F(CircuitProperties, CancelPutsTheCircuitBackWhateverWasPressedBefore) {
    // The starting colours are all different, so a result tells where it came from: 2 and 3 are
    // the preferences, 5, 6 and 7 the circuit, and 9 the choice made on the page.
    ItemStyleTable[kItemWire].color = 2;
    ItemStyleTable[kItemNodeNumber].color = 3;
    doc_.fonts.wire.color = 5;
    doc_.fonts.nodeNumber.color = 6;
    doc_.backgroundStyle.color = 7;
    // 0 is no button id; it stands for the pass that applies the pages instead of clicking.
    for (int button : {cf::kDefault, cf::kSetDefault, 0}) {
        SCOPED_TRACE(button);
        // Each pass works on its own circuit, and the preference colours are set again below,
        // because the Set Default pass overwrites them.
        CCirDoc circuit;
        circuit.fonts = doc_.fonts;
        circuit.backgroundStyle = doc_.backgroundStyle;
        ItemStyleTable[kItemWire].color = 2;
        ItemStyleTable[kItemNodeNumber].color = 3;
        schematic::CDocColorFontPage page(&circuit, kDocCircuit);
        // The sheet is built here and not through cpt_Run because the Apply pass has to call
        // ApplyAllPages on it.
        CPropertySheet2 sheet("Properties", nullptr, nullptr, nullptr);
        sheet.AddPage(&page);
        platform::ScopedModalAnswerer a([&](platform::ModalRequest&) {
            page.UserSelect(cf::kRows, cpt_Row(page, "Wire"));
            page.UserClick(kGrid + 9);
            if (button) {
                page.UserClick(button);
            } else {
                sheet.ApplyAllPages();
                // Apply has already written 9 into the circuit, so Cancel must actively put 5
                // back; dropping the page's pending edits would not be enough.
                EXPECT_EQ(circuit.fonts.wire.color, 9);
            }
            return platform::dlgid::Cancel;
        });
        sheet.DoModal();
        EXPECT_EQ(circuit.fonts.wire.color, 5);
        EXPECT_EQ(circuit.fonts.nodeNumber.color, 6);
        EXPECT_EQ(circuit.backgroundStyle.color, 7);
        // Set Default wrote what the page showed into the preferences at once.
        EXPECT_EQ(ItemStyleTable[kItemWire].color, button == cf::kSetDefault ? 9 : 2);
        // Set Default stores the rows that were not edited too: Node Number takes the circuit's 6
        // although only Wire was recoloured. Cancel does not take this back.
        EXPECT_EQ(ItemStyleTable[kItemNodeNumber].color, button == cf::kSetDefault ? 6 : 3);
    }
}

// With no document the page edits ItemStyleTable itself, and its Default button goes back to the
// built-in styles instead of the preferences.
TEST_F(CircuitProperties, DefaultsModeEditsThePreferencesAndDefaultRestoresTheBuiltInStyles) {
    ResetSchematicItemStyles();
    const FontSpec builtIn = ItemStyleTable[kItemWire];
    // Picks a colour sure to differ from the built-in one, so the restore is visible: 9 normally,
    // or 10 if the built-in colour is already 9.
    ItemStyleTable[kItemWire].color = static_cast<uint8_t>(builtIn.color == 9 ? 10 : 9);
    schematic::CDocColorFontPage page(nullptr, kDocCircuit);
    cpt_Run(page, platform::dlgid::Ok, [&] {
        // Set Default has no purpose when the page is already editing the defaults, so it is
        // hidden.
        EXPECT_FALSE(page.IsControlVisible(cf::kSetDefault));
        EXPECT_EQ(page.Count(cf::kRows), 27);
        page.UserClick(cf::kDefault);
    });
    EXPECT_EQ(ItemStyleTable[kItemWire].color, builtIn.color);

    // The table is back at the built-in styles by now. Recolouring, pressing Default and then
    // cancelling must leave it there.
    schematic::CDocColorFontPage again(nullptr, kDocCircuit);
    cpt_Run(again, platform::dlgid::Cancel, [&] {
        again.UserSelect(cf::kRows, cpt_Row(again, "Wire"));
        again.UserClick(kGrid + 12);
        again.UserClick(cf::kDefault);
    });
    EXPECT_EQ(ItemStyleTable[kItemWire].color, builtIn.color);
}

TEST_F(CircuitProperties, TheBoldGridIntervalIsLimitedWhenTheFieldIsLeft) {
    struct Case {
        const char* typed;
        const char* shown;
        int32_t stored;
    };
    // The field is limited to 1 through 500: 0 and -4 become 1, and 501 becomes 500. Text that is
    // no number stays as typed, and OK then keeps the old interval of 12.
    for (const Case& c : {Case{"0", "1", 1}, Case{"501", "500", 500}, Case{"-4", "1", 1}, Case{"7", "7", 7},
                          Case{"abc", "abc", 12}}) {
        int32_t interval = 12;
        schematic::CCirViewPage page(&interval, false);
        cpt_Run(page, platform::dlgid::Ok, [&] {
            EXPECT_EQ(page.GetText(cp::kUserGrid), "12");
            for (const std::string& fault : page.LayoutFaults()) ADD_FAILURE() << fault;
            page.UserSetText(cp::kUserGrid, c.typed);
            // Typing alone does not limit the value; the page does that when the field loses
            // focus, so the test has to send that notification itself.
            page.NotifyParent(cp::kUserGrid, platform::Notify::FocusOut);
            EXPECT_EQ(page.GetText(cp::kUserGrid), c.shown);
        });
        EXPECT_EQ(interval, c.stored) << c.typed;
    }
    // 6 differs from both the built-in 10 and the interval 12, so the text shown after Default
    // tells its source: 6 from the preferences for a circuit, 10 when the page edits the defaults.
    Prefs().gridUser = 6;
    for (bool defaults : {false, true}) {
        int32_t interval = 12;
        schematic::CCirViewPage page(&interval, defaults);
        cpt_Run(page, platform::dlgid::Cancel, [&] {
            EXPECT_EQ(page.IsControlVisible(cf::kSetDefault), !defaults);
            page.UserClick(cf::kDefault);
            EXPECT_EQ(page.GetText(cp::kUserGrid), defaults ? "10" : "6");
        });
        // The field showed another number, but Cancel must not write it through the pointer.
        EXPECT_EQ(interval, 12);
    }
    int32_t interval = 12;
    schematic::CCirViewPage page(&interval, false);
    // Set Default writes the preference at once, so it goes from 6 to 12 even though the sheet is
    // cancelled.
    cpt_Run(page, platform::dlgid::Cancel, [&] { page.UserClick(cf::kSetDefault); });
    EXPECT_EQ(Prefs().gridUser, 12);
}

// ---- graphic objects --------------------------------------------------------------------

TEST_F(CircuitProperties, GraphicObjectDefaultTakesThePreferencesOrTheBuiltInStyle) {
    ObjectDefaults prefs;
    prefs.style.color = 12;
    prefs.style.fillColor = 3;
    prefs.style.fillPattern = 2;
    prefs.font.SetDefault();
    prefs.font.color = 9;
    prefs.applyBorderToText = 1;
    Prefs().objectDefaults = prefs;
    // Starting from the built-in style, whose line colour is 4, makes the later 12 proof that the
    // preferences were copied.
    doc_.defaultObject = schematic::BuiltInObjectDefaults();

    schematic::CObjPropPage circuit(&doc_);
    // Cleared after the page is built, so the modified mark checked below can only come from
    // running the sheet.
    doc_.SetDirty(0);
    cpt_Run(circuit, platform::dlgid::Ok, [&] { circuit.UserClick(op::kDefault); });
    EXPECT_EQ(doc_.defaultObject.style.color, 12);
    EXPECT_EQ(doc_.defaultObject.style.fillColor, 3);
    EXPECT_EQ(doc_.defaultObject.style.fillPattern, 2);
    EXPECT_EQ(doc_.defaultObject.font.color, 9);
    EXPECT_EQ(doc_.defaultObject.applyBorderToText, 1);
    EXPECT_TRUE(doc_.IsModified());

    // The preferences still hold the values set at the top, such as line colour 12, so finding the
    // built-in 4 afterwards shows that Default reset them.
    schematic::CObjPropPage globals(nullptr);
    cpt_Run(globals, platform::dlgid::Ok, [&] {
        for (const std::string& fault : globals.LayoutFaults()) ADD_FAILURE() << fault;
        globals.UserClick(op::kDefault);
    });
    const ObjectDefaults& d = Prefs().objectDefaults;
    EXPECT_EQ(d.style.color, 4);
    EXPECT_EQ(d.style.fillColor, shell::kNoColorIndex);
    EXPECT_EQ(d.style.fillPattern, 10);
    EXPECT_EQ(d.font.color, 4);
    EXPECT_EQ(d.applyBorderToText, 0);
    EXPECT_EQ(d.applyFillToText, 0);
}

// Makes the same choices twice, closing with Cancel and then with OK, and compares the circuit's
// default object with what was chosen.
TEST_F(CircuitProperties, GraphicObjectChoicesReachTheRecordOnOkOnly) {
    doc_.defaultObject = schematic::BuiltInObjectDefaults();
    const ObjectDefaults before = doc_.defaultObject;
    // Cancel has to come first: it leaves the record as it was, so the OK pass also starts from
    // the built-in style.
    for (int answer : {platform::dlgid::Cancel, platform::dlgid::Ok}) {
        schematic::CObjPropPage page(&doc_);
        doc_.SetDirty(0);
        cpt_Run(page, answer, [&] {
            // Line, fill and font each have their own run of colour ids, so the same offset in
            // another run sets a different field.
            page.UserClick(op::kLineColorFirst + 9);
            page.UserClick(op::kFillColorFirst + 14);
            page.UserClick(op::kFontColorFirst + 2);
            // List positions are not the stored values: item 2 here is stored as width 3, and item
            // 3 of the fill list below as pattern 2.
            page.UserSelect(op::kWeight, 2);
            page.UserSelect(op::kFillPattern, 3);  // hatch 2
            page.UserClick(op::kFillToText);
        });
        const ObjectDefaults& r = doc_.defaultObject;
        if (answer == platform::dlgid::Cancel) {
            EXPECT_EQ(r.style.color, before.style.color);
            EXPECT_EQ(r.style.fillColor, before.style.fillColor);
            EXPECT_EQ(r.font.color, before.font.color);
            EXPECT_FALSE(doc_.IsModified());
            continue;
        }
        EXPECT_EQ(r.style.color, 9);
        EXPECT_EQ(r.style.fillColor, 14);
        EXPECT_EQ(r.font.color, 2);
        EXPECT_EQ(r.style.width, 3);
        EXPECT_EQ(r.style.fillPattern, 2);
        EXPECT_EQ(r.applyFillToText, 1);
        // The border box was never clicked, so it must keep its 0 while its neighbour turns to 1.
        EXPECT_EQ(r.applyBorderToText, 0);
        EXPECT_TRUE(doc_.IsModified());
    }
}

// With neither line nor fill colour the shape would vanish from the sample, so the page draws its
// outline in colour 4 instead. The test draws into a recording surface and reads single pixels
// back.
TEST_F(CircuitProperties, TheSampleShapeStaysVisibleWithoutLineAndFillColours) {
    doc_.defaultObject = schematic::BuiltInObjectDefaults();
    doc_.defaultObject.style.color = shell::kNoColorIndex;
    doc_.defaultObject.style.fillColor = shell::kNoColorIndex;
    schematic::CObjPropPage page(&doc_);
    cpt_Run(page, platform::dlgid::Cancel, [&] {
        twtest::RecordingSurface surface(200, 120);
        platform::DrawItemInfo item;
        item.id = fp::kSample;
        item.rect = platform::Rect{0, 0, 200, 120};
        item.surface = &surface;
        page.DrawSample(item);
        // The top-left quarter's rectangle, inset by the width plus 5: its
        // outline in colour 4, its inside left white.
        const platform::Color four = CDrawContext(&surface).GetColorValue(4);
        // The sample is 200 by 120, so its top-left quarter is 100 by 60. With a line width of 1
        // the inset is 1 + 5 = 6: (6, 30) lies on the left edge, (50, 6) on the top edge and (50,
        // 30) inside.
        EXPECT_EQ(surface.image.PixelAt(6, 30), four);
        EXPECT_EQ(surface.image.PixelAt(50, 6), four);
        EXPECT_EQ(surface.image.PixelAt(50, 30), CDrawContext(&surface).GetColorValue(15));
        EXPECT_EQ(surface.texts.size(), 2u);
    });
}

TEST_F(CircuitProperties, TheGraphicStyleOfAPlotIsItsCircuits) {
    struct Case {
        int kind;
        bool owned;
    };
    // An owner alone is not enough. Every plot here gets doc_ as its owner, yet the watch, FFT and
    // model kinds must still give null.
    for (const Case& c : {Case{kDocAnalysisPlot, true}, Case{kDocMonteCarlo, true}, Case{kDoc3DPlot, true},
                          Case{kDocPerformance, true}, Case{kDocWatch, false}, Case{kDocFFT, false},
                          Case{kDocModel, false}}) {
        CDoc plot(c.kind);
        plot.owner = &doc_;
        EXPECT_EQ(schematic::GraphicStyleDocumentOf(&plot), c.owned ? &doc_ : nullptr) << c.kind;
    }
    // A circuit answers with itself, and a null document gives null instead of being dereferenced.
    EXPECT_EQ(schematic::GraphicStyleDocumentOf(&doc_), &doc_);
    EXPECT_EQ(schematic::GraphicStyleDocumentOf(nullptr), nullptr);
}

// ---- the whole sheet in a circuit window -------------------------------------------------------

class CircuitPropertiesWindow : public CircuitProperties {
protected:
    // Done once for the suite: saving and reading a circuit in the tests relies on these file
    // sections being installed.
    static void SetUpTestSuite() {
        InstallCircuitFile();
        InstallCircuitObjectSections();
        InstallCircuitPageSections();
    }
    void SetUp() override {
        // The base part comes first, so the colour table, fonts and text styles are in place
        // before any window is created.
        CircuitProperties::SetUp();
        // The palette belongs to the process, so a later test finds the one an earlier test made.
        if (!GetProgramPalette()) CreateProgramPalette();
        RegisterCircuitTemplate();
        InstallSchematicViewer();
        app_ = platform::Application::Instance();
        frame_ = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame_->LoadFrame());
        SetMainFrame(frame_.get());
        app_->SetMainWindow(frame_.get());
        frame_->Move(platform::Rect{0, 0, 1024, 768});
        frame_->Show(platform::show::Normal);
        circuit_ = NewCircuitDocument();
        ASSERT_NE(circuit_, nullptr);
        view_ = dynamic_cast<CCirView*>(circuit_->OpenFrame("circuit"));
        ASSERT_NE(view_, nullptr);
        circuit_->MainFrameWindow()->Show(platform::show::Normal);
        app_->PumpEvents();
    }
    void TearDown() override {
        // TearDown also runs when an ASSERT in SetUp failed, so there may be no circuit yet. The
        // modified mark that tests leave behind is cleared before the document is closed.
        if (circuit_) {
            circuit_->SetDirty(0);
            circuit_->OnCloseDocument();
        }
        app_->PumpEvents();
        // The application has to let go of the frame before frame_ destroys it.
        app_->SetMainWindow(nullptr);
        frame_.reset();
        SetMainFrame(nullptr);
        ClearRunContext();
        CircuitProperties::TearDown();
    }
    // F10 in the window; `user` acts on the sheet before `answer` closes it.
    void PressF10(int answer, const std::function<void(schematic::CCircuitPropertiesSheet&)>& user) {
        bool ran = false;
        platform::ScopedModalAnswerer a([&](platform::ModalRequest& request) {
            auto* sheet = dynamic_cast<schematic::CCircuitPropertiesSheet*>(&request);
            // A modal request of another kind is answered with Cancel and does not set ran, so
            // only the properties sheet itself satisfies the check below.
            if (!sheet) return platform::dlgid::Cancel;
            ran = true;
            user(*sheet);
            return answer;
        });
        // The command returns once the sheet is closed, so ran and whatever `user` changed are
        // final by then.
        EXPECT_TRUE(view_->OnCommand(viewcmd::Properties));
        EXPECT_TRUE(ran);
    }

    platform::Application* app_ = nullptr;
    std::unique_ptr<CMainFrame> frame_;
    CCirDoc* circuit_ = nullptr;
    CCirView* view_ = nullptr;
};

TEST_F(CircuitPropertiesWindow, F10ShowsTheFivePagesAndOkMarksTheCircuitChanged) {
    circuit_->SetDirty(0);
    PressF10(platform::dlgid::Ok, [&](schematic::CCircuitPropertiesSheet& sheet) {
        EXPECT_EQ(sheet.Title(), "Properties");
        std::vector<std::string> titles;
        for (int i = 0; i < sheet.PageCount(); ++i) titles.push_back(sheet.Page(i)->Description().caption);
        EXPECT_EQ(titles, (std::vector<std::string>{"Color/Font", "Spice Type", "View", "Title Block", "Tool Bar"}));
    });
    // Nothing was edited on the pages; OK by itself marks the circuit as changed.
    EXPECT_TRUE(circuit_->IsModified());
}

// Sets a colour, a font and the grid interval through the sheet, checks them in the open circuit,
// then saves it and reads the file into a second document to compare.
TEST_F(CircuitPropertiesWindow, ARecolouredCircuitKeepsItsColoursFontAndGridThroughItsFile) {
    PressF10(platform::dlgid::Ok, [&](schematic::CCircuitPropertiesSheet& sheet) {
        schematic::CDocColorFontPage& page = sheet.ColorFontPage();
        page.UserSelect(cf::kRows, cpt_Row(page, "Wire"));
        page.UserClick(kGrid + 12);
        page.UserSelect(cf::kRows, cpt_Row(page, "Node Number"));
        page.UserSelect(fp::kStyle, page.FindItem(fp::kStyle, "Bold"));
        page.UserSetText(fp::kSize, "10");
        // The typed size is followed by the focus-out notification, as when a user moves on to
        // another control.
        page.NotifyParent(fp::kSize, platform::Notify::FocusOut);
        // Page 2 is View, counting from 0. It is made active before its controls are used, and the
        // ASSERT guards the pointer.
        sheet.SetActivePage(2);
        ASSERT_NE(sheet.ViewPage(), nullptr);
        sheet.ViewPage()->UserSetText(cp::kUserGrid, "7");
    });
    EXPECT_EQ(circuit_->fonts.wire.color, 12);
    EXPECT_EQ(circuit_->userGrid, 7);
    const FontSpec node = circuit_->fonts.nodeNumber;
    // Masks out the one bit that Bold sets, so other style bits cannot fail the check.
    EXPECT_EQ(node.style & 0x04, 0x04);
    // Heights are stored negative in pixels at 96 per inch: 10 points give 10 * 96 / 72 = 13 in
    // whole numbers, so -13.
    EXPECT_EQ(node.height, -(10 * 96 / 72));

    twtest::TempDir dir{"tw_cirprops"};
    const std::string path = dir.File("recoloured.cir");
    ASSERT_EQ(circuit_->SaveToFile(path.c_str()), 0);
    // Reading into a new document means the values can only have come from the file, not from the
    // circuit still open in the window.
    CCirDoc reread;
    CircuitFile file;
    file.loadFlags = kLoadHidden | kLoadSilent;
    ASSERT_EQ(ReadCircuitFile(&reread, file, path.c_str(), true), 0);
    file.Close();
    EXPECT_EQ(reread.fonts.wire.color, 12);
    EXPECT_EQ(reread.userGrid, 7);
    // Compares the whole font. The face index can be compared as well because both documents use
    // the same process-wide face table.
    EXPECT_FALSE(reread.fonts.nodeNumber.Differs(node));
}

}  // namespace

namespace {

// The schematic objects in drawing order (later ones are drawn over earlier ones).
// (by their left edges: an undo step brings back copies, not the same records).
std::vector<int> cpt_Order(CCirDoc& doc) {
    std::vector<int> order;
    for (PoolItem* p = doc.objects.first; p; p = p->next) order.push_back(static_cast<SchematicObject*>(p)->x1);
    return order;
}

// Moves two objects to the front and one to the back, then undoes both steps, checking the drawing
// order after each move.
TEST_F(CircuitPropertiesWindow, BringToFrontAndSendToBackMoveTheSelectionAsOneUndoStep) {
    std::vector<SchematicObject*> made;
    for (int i = 0; i < 3; ++i) {
        SchematicObject* o = circuit_->NewSchematicObject();
        ASSERT_NE(o, nullptr);
        o->objectKind = kObjectGraphic;
        // The left edges 0, 10 and 20 serve as the objects' names in cpt_Order, so they must stay
        // distinct.
        o->x1 = 10 * i, o->y1 = 10, o->x2 = 10 * i + 30, o->y2 = 40;
        made.push_back(o);
    }
    SchematicObject *a = made[0], *b = made[1];
    // Asks the view for a command's state and also checks that the view handles that command.
    const auto enabled = [&](int id) {
        platform::CommandState state(id, true);
        EXPECT_TRUE(view_->OnUpdateCommand(state));
        return state.Enabled();
    };
    // Clears the selection, and with nothing selected both commands must be disabled.
    circuit_->SelectObjects(kSelectObjects | kSelectGridTexts, 0);
    EXPECT_FALSE(enabled(viewcmd::BringToFront));
    EXPECT_FALSE(enabled(viewcmd::SendToBack));

    // Two selected: both go to the front, in the order they had.
    a->state |= kObjectSelected;
    b->state |= kObjectSelected;
    EXPECT_TRUE(enabled(viewcmd::BringToFront));
    EXPECT_TRUE(view_->OnCommand(viewcmd::BringToFront));
    // From 0, 10, 20 the selected 0 and 10 go behind 20 in the list and keep their own order, so
    // they are drawn last.
    EXPECT_EQ(cpt_Order(*circuit_), (std::vector<int>{20, 0, 10}));
    bool undo = false;
    EXPECT_EQ(UndoMenuText(circuit_, false, &undo), "&Undo To Front\tCtrl+Z");
    EXPECT_TRUE(undo);

    // The first object is still selected from the step above and would move along, so the
    // selection is cleared before b alone is chosen.
    circuit_->SelectObjects(kSelectObjects | kSelectGridTexts, 0);
    b->state |= kObjectSelected;
    EXPECT_TRUE(view_->OnCommand(viewcmd::SendToBack));
    // Only 10 moves, to the start of the list: 20, 0, 10 becomes 10, 20, 0.
    EXPECT_EQ(cpt_Order(*circuit_), (std::vector<int>{10, 20, 0}));
    EXPECT_EQ(UndoMenuText(circuit_, false, &undo), "&Undo To Back\tCtrl+Z");
    EXPECT_TRUE(view_->OnCommand(viewcmd::EditUndo));
    // One undo takes back just the last move. From here on the test looks at the order alone,
    // because undo may have replaced the records that a and b point to.
    EXPECT_EQ(cpt_Order(*circuit_), (std::vector<int>{20, 0, 10}));
    EXPECT_TRUE(view_->OnCommand(viewcmd::EditUndo));
    // The second undo moves both objects back together, which shows that bringing two to the front
    // was recorded as one step.
    EXPECT_EQ(cpt_Order(*circuit_), (std::vector<int>{0, 10, 20}));
}

}  // namespace
