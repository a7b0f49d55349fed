// The models of the Attribute dialog: names listed from the circuit and its
// libraries, a model loaded as texts, and an edited model written back: a
// library model copied to the Models page under "*** From file", a model of
// the circuit's own text replaced where it stands, a new one appended.
#include "compiler/partmodels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/memory.h"
#include "core/paths.h"
#include "core/report_port.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/component_defs.h"
#include "document/partmodels.h"
#include "document/parts.h"
#include "models/binlib.h"
#include "models/modeltypes.h"
#include "tests/support/tempdir.h"

namespace {

// Every test starts from a fresh circuit and a temporary directory that the library path setting
// points at for the length of the test. The Text page names the one library by a .LIB line and
// holds DLOCAL, while DLIB exists only in that library. The tests load a model through
// PartModels(), change its texts, store it and read the pages back as plain strings. Stored models
// show up on one of the two pages, so both indexes are kept.
class PartModelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.Valid());
        savedLibraryPath_ = GetPathSetting(kPathLibrary);
        SetPathSetting(kPathLibrary, dir_.c_str());
        // The master file holds nothing but a comment, so DLIB can be reached only through the
        // .LIB line on the Text page.
        dir_.Write("NOM.LIB", "* master\n");
        ModelLibrary library;
        LibraryModel* m = library.AddNewModel(kModelDiode);
        CopyTextBounded(m->Name, "DLIB", sizeof m->Name);
        CopyTextBounded(m->Memo, "library diode", sizeof m->Memo);
        // Values has one slot per parameter of the model type; the index must be looked up for the
        // same type the model was added with.
        m->Values[FindModelParamIndex(kModelDiode, "IS")] = 5e-15;
        libraryPath_ = dir_.File("MODELS.LBR");
        ASSERT_EQ(SaveModelLibrary(library, libraryPath_.c_str()), 0);
        // A new circuit has its Text and Models pages.
        textPage_ = doc_.GetTextPageIndex();
        modelsPage_ = doc_.GetModelsPageIndex();
        ASSERT_GE(textPage_, 0);
        ASSERT_NE(modelsPage_, textPage_);
        // DLOCAL runs over a "+" line on purpose: replacing it must take both lines. The .define
        // is there to be read again by each load.
        StoreTextPageText(&doc_, textPage_,
                          ".LIB MODELS.LBR\r\n.define RL 2k\r\n.MODEL DLOCAL D (IS=2e-14\r\n+ N=1.5)\r\nR1 1 0 1k\r\n");
        // Drops whatever the set-up left, so that a check for an empty last message speaks only of
        // the calls made by the test.
        ClearLastMessage();
    }
    void TearDown() override { SetPathSetting(kPathLibrary, savedLibraryPath_.c_str()); }

    // The page text comes as a copy that is released here; a page without text reads as an empty
    // string.
    std::string Page(int page) {
        char* text = CopyTextPageText(&doc_, page);
        std::string s = text ? text : "";
        FreeString(&text);
        return s;
    }
    // Changes one parameter by its exact name. Names and texts run in parallel, so the position in
    // one serves for the other. A failed assertion leaves only this helper, and the calling test
    // goes on.
    static void Set(PartModelParams& model, const char* name, const char* text) {
        auto at = std::find(model.names.begin(), model.names.end(), name);
        ASSERT_NE(at, model.names.end()) << name;
        model.texts[static_cast<size_t>(at - model.names.begin())] = text;
    }

    // Declared before the document, so it is destroyed after it: the directory outlives the
    // circuit that names a file in it.
    twtest::TempDir dir_{"partmodels_test"};
    std::string savedLibraryPath_, libraryPath_;
    CCirDoc doc_;
    int textPage_ = -1, modelsPage_ = -1;
};

TEST_F(PartModelsTest, AnEditedLibraryModelIsCopiedToTheModelsPageAfterItsSource) {
    PartModelPort& port = PartModels();
    std::vector<std::string> names;
    port.ListModelNames(&doc_, kModelDiode, &names);
    EXPECT_NE(std::find(names.begin(), names.end(), "DLOCAL"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "DLIB"), names.end()) << LastMessageText();

    PartModelParams model;
    // Asked for as "dlib" and found as DLIB: the case of a model name does not count.
    ASSERT_TRUE(port.LoadModel(&doc_, nullptr, kModelDiode, "dlib", &model)) << LastMessageText();
    EXPECT_TRUE(model.fromLibrary);
    EXPECT_EQ(model.sourceFile, libraryPath_);
    EXPECT_EQ(model.modelType, kModelDiode);
    ASSERT_EQ(model.names.size(), model.texts.size());
    Set(model, "IS", "1e-14");
    ASSERT_EQ(port.StoreModel(&doc_, model), 0);
    const std::string models = Page(modelsPage_);
    const std::string head = "*** From file " + libraryPath_ + "\r\n*** library diode\r\n.MODEL DLIB D (";
    // rfind with position 0 matches only at the start, so the page must open with the source line,
    // the memo line and then the statement.
    EXPECT_EQ(models.rfind(head, 0), 0u) << models;
    EXPECT_NE(models.find("IS=1e-14"), std::string::npos) << models;
    // The circuit's own text is left as it was.
    EXPECT_EQ(Page(textPage_).find("DLIB"), std::string::npos);

    // Loaded again, the model is the circuit's own now; the circuit's defines
    // read anew each time raise no duplicate.
    PartModelParams again;
    // The library still holds DLIB too; fromLibrary being false shows that the circuit's own
    // statement is found ahead of it.
    ASSERT_TRUE(port.LoadModel(&doc_, nullptr, kModelDiode, "DLIB", &again)) << LastMessageText();
    EXPECT_FALSE(again.fromLibrary);
    EXPECT_STREQ(LastMessageText(), "");
}

TEST_F(PartModelsTest, AModelOfTheCircuitIsReplacedWhereItStandsAndANewOneAppended) {
    PartModelPort& port = PartModels();
    PartModelParams model;
    ASSERT_TRUE(port.LoadModel(&doc_, nullptr, kModelDiode, "DLOCAL", &model));
    EXPECT_FALSE(model.fromLibrary);
    Set(model, "IS", "3e-14");
    ASSERT_EQ(port.StoreModel(&doc_, model), 0);
    const std::string text = Page(textPage_);
    EXPECT_EQ(text.find("2e-14"), std::string::npos) << text;
    // The two lines of the old statement become one, and R1 follows directly: a "+ N=1.5" line
    // left behind would break this match.
    EXPECT_NE(text.find(".MODEL DLOCAL D (IS=3e-14 N=1.5)\r\nR1 1 0 1k"), std::string::npos) << text;
    EXPECT_EQ(Page(modelsPage_), "");

    PartModelParams fresh;
    ASSERT_TRUE(port.DefaultModel(kModelDiode, "NewModel1", &fresh));
    // Row -1 marks a model that stands nowhere in the circuit yet, so storing it appends to the
    // Models page instead of replacing a statement.
    EXPECT_EQ(fresh.statementRow, -1);
    ASSERT_EQ(port.StoreModel(&doc_, fresh), 0);
    EXPECT_EQ(Page(modelsPage_), ".MODEL NewModel1 D ( )\r\n");
    EXPECT_TRUE(port.ModelExists(&doc_, kModelDiode, "newmodel1"));
}

TEST_F(PartModelsTest, AMosfetShowsTheBinThatItsLengthAndWidthSelect) {
    StoreTextPageText(&doc_, textPage_,
                      ".define LL 2u\r\n"
                      ".MODEL NCH.1 NMOS (LEVEL=8 LMIN=0.1u LMAX=1u WMIN=1u WMAX=10u VTH0=0.4)\r\n"
                      ".MODEL NCH.2 NMOS (LEVEL=8 LMIN=1u LMAX=10u WMIN=1u WMAX=10u VTH0=0.6)\r\n");
    ComponentDef nmos;
    nmos.type = kTypeNmos;
    SchematicObject* part = doc_.NewSchematicObject();
    part->objectKind = kObjectComponent;
    part->definition = &nmos;
    SetAttribute(&doc_, part, kAttrModel, "NCH");
    struct Case {
        const char* value;
        const char* found;  // null: no model
    };
    // The bins meet at L=1u. L=0.5u lies in 0.1u to 1u and gives NCH.1, 2u lies in 1u to 10u and
    // gives NCH.2, and 20u is above both. An empty VALUE gives no length or width to choose by.
    const Case cases[] = {
        {"L=0.5u W=2u", "NCH.1"},
        {"l=2u w=2u", "NCH.2"},
        {"L=LL W=2u", "NCH.2"},  // a define gives the length
        {"L=20u W=2u", nullptr},  // in no bin, and no plain NCH
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SetAttribute(&doc_, part, kAttrValue, c.value);
        PartModelParams model;
        const bool loaded = PartModels().LoadModel(&doc_, part, kModelNmos, "nch", &model);
        EXPECT_EQ(loaded, c.found != nullptr) << c.value << " " << LastMessageText();
        if (loaded && c.found) {
            EXPECT_EQ(model.name, c.found) << c.value;
        }
    }
    // A part without geometry still finds the plain name.
    PartModelParams plain;
    EXPECT_TRUE(PartModels().LoadModel(&doc_, part, kModelNmos, "NCH.1", &plain));
    EXPECT_EQ(plain.name, "NCH.1");
    // The definition is a local of this test while the part lives on in the fixture's document, so
    // the pointer is cleared before it would dangle.
    part->definition = nullptr;
}

// Each row gives the offset and length expected for one statement. The length counts the line
// ends: for AMP it is 17 + 10 + 11 = 38, from .SUBCKT through the .ENDS line, and for S1 it is 16
// + 7 = 23 with its continuation. Indentation belongs to the statement, so "  .model d1 d" starts
// at 5, not 7. The name must match as a whole word, which keeps D1 from finding D10, though an
// opening bracket may end it.
TEST(PartModelStatements, TheStatementTextTakesItsContinuationLines) {
    struct Case {
        const char* text;
        const char* name;
        size_t at;
        size_t length;
        const char* keyword = ".MODEL";
        bool toEnds = false;
    } cases[] = {
        {"* a\r\n.SUBCKT AMP 1 2\r\nR1 1 2 1\r\n.ENDS AMP\r\nR9 1 0 1\r\n", "amp", 5, 38, ".SUBCKT", true},
        {".define S1 abc\r\n+ def\r\n.define S10 x", "S1", 0, 23, ".DEFINE"},
        {".MODEL D1 D (IS=1)\r\n+ N=2\r\nR1 1 0 1\r\n", "D1", 0, 27},
        {"* c\r\n  .model d1 d\r\n.MODEL D10 D\r\n", "D1", 5, 15},
        {".MODEL D10 D\r\n", "D1", std::string::npos, 0},
        {".MODELD1 D\r\n", "D1", std::string::npos, 0},
        {"R1 1 0 1\n.MODEL D1(IS=1)", "D1", 9, 15},
    };
    for (const Case& c : cases) {
        size_t length = 0;
        const size_t at = FindStatementText(c.text, c.keyword, c.name, c.toEnds, &length);
        EXPECT_EQ(at, c.at) << c.text;
        // Where nothing is found only the position counts; the length is not looked at.
        if (at != std::string::npos) {
            EXPECT_EQ(length, c.length) << c.text;
        }
    }
}

}  // namespace
