// Texts of fourth-generation circuits brought to today's form: limit
// expressions that named nodes bare, and R, L and C values that carried
// their temperature and lot parameters inline.
#include "compiler/oldconvert.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/chars.h"
#include "core/memory.h"
#include "core/paths.h"
#include "core/port.h"
#include "document/attributes.h"
#include "document/cfanalysis.h"
#include "document/cfsections.h"
#include "document/circuitfile.h"
#include "document/cirdoc.h"
#include "document/component_defs.h"
#include "document/parts.h"
#include "tests/support/tempdir.h"

namespace {

// Checks how texts of old circuits are converted, first through two text functions run over tables
// of input and result, then through whole documents given to ConvertOldCircuit. The fixture builds
// a document in memory with bare resistor, inductor and capacitor definitions and points the
// library path at a temporary directory. Its tests place parts, texts or analysis settings,
// convert, and then read back attributes, texts and selection. Coupling statements turn into parts
// only while oc_CouplingLibrary is installed as the lookup port, so the tests that need this
// install it before converting.
TEST(OldCircuitTexts, LimitExpressionsReadNodeVoltages) {
    // A single difference inside db() becomes one two-node voltage, while a sum wraps each node by
    // itself, so a-b+c gives v(a,b)+v(c). Blanks inside the parentheses go, but the case of DB
    // stays. Text that is not wholly made of node names joined by plus or minus comes back
    // unchanged, as 2*out and the unfinished a+ show.
    const struct {
        const char* old;
        const char* now;
    } cases[] = {
        {"db(out-in)", "db(v(out,in))"},
        {"DB( out - in )", "DB(v(out,in))"},
        {"db(a+b)", "db(v(a)+v(b))"},
        {"db(a-b+c)", "db(v(a,b)+v(c))"},
        {"a+b", "v(a)+v(b)"},
        {"a-b", "v(a)-v(b)"},  // the same voltage as v(a,b)
        {"out", "v(out)"},
        {"_n1", "v(_n1)"},
        {"TIME", "TIME"},  // a reserved symbol
        {"T", "T"},
        {"v(3)", "v(3)"},
        {"3", "3"},
        {"2*out", "2*out"},
        {"db(v(2))", "db(v(2))"},
        {"a+", "a+"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.now, compiler::ConvertOldLimitExpression(c.old)) << c.old;
}

TEST(OldCircuitTexts, PassiveValuesGiveUpTheirModelParameters) {
    // Strings are compared exactly, so the blank after each TC value counts. Traced for "2K LOT 5%
    // TC 1m": 2K is the value, the lot follows a multiplier R=1.0, and TC 1m becomes TC1=1m. The
    // multiplier appears only with a lot. A keyword may be joined to its number by a blank or by
    // "=", and of a POLY list just the first number is kept.
    const struct {
        char letter;
        const char* text;
        const char* value;
        const char* parameters;
        bool lot;
    } cases[] = {
        {'L', "10u TC 0.001,0.0001", "10u", "TC1=0.001 TC2=0.0001 ", false},
        {'R', "1K TC 0.001", "1K", "TC1=0.001 ", false},
        {'R', "1K TC=0.001", "1K", "TC1=0.001 ", false},
        {'C', "1u LOT=10%", "1u", "C=1.0 LOT=10%", true},
        {'R', "2K LOT 5% TC 1m", "2K", "R=1.0 LOT=5% TC1=1m ", true},
        {'C', "POLY 1u 2u", "1u", "", false},
        {'R', "10K", "10K", "", false},
        {'R', "TC", "TC", "", false},  // the first word is always the value
    };
    for (const auto& c : cases) {
        // The letter is needed because it names the multiplier written before a lot: C=1.0 for a
        // capacitor, R=1.0 for a resistor.
        const compiler::OldPassiveValue split = compiler::SplitOldPassiveValue(c.letter, c.text);
        EXPECT_EQ(c.value, split.value) << c.text;
        EXPECT_EQ(c.parameters, split.modelParameters) << c.text;
        EXPECT_EQ(c.lot, split.lot) << c.text;
    }
}

// Libraries holding only a coupling part.
class oc_CouplingLibrary final : public ComponentLookupPort {
public:
    oc_CouplingLibrary() {
        k_.type = kTypeK;
        k_.SetName("K");
    }
    // No circuit here has an embedded definition, so one can come only from FindInLibraries.
    ComponentDef* FindEmbedded(CircuitFile&, const char*) override { return nullptr; }
    // The name is matched without regard to case, and null for every other name stands for a
    // library that lacks the part.
    ComponentDef* FindInLibraries(const char* name, bool) override {
        return CompareNoCase(name, "K") == 0 ? &k_ : nullptr;
    }
    void ReportNoShape(const char*) override {}
    bool ReadsMacroFiles() override { return false; }
    bool MacroParameters(const char*, char*, size_t) override { return false; }

private:
    // Held by value and handed out by address, so a pointer from FindInLibraries is good only
    // while this object lives.
    ComponentDef k_;
};

// A circuit as the fourth-generation reader leaves it, converted whole.
class OldCircuitConversion : public ::testing::Test {
protected:
    void SetUp() override {
        // The compile preparation reads the master library.
        ASSERT_TRUE(dir_.Valid());
        // The path setting outlives the test, so it is saved before being replaced and TearDown
        // puts it back. Without that, later tests would look for libraries in this test's
        // directory.
        savedLibraryPath_ = GetPathSetting(kPathLibrary);
        SetPathSetting(kPathLibrary, dir_.c_str());
        dir_.Write("NOM.LIB", "* master\n");
        // The order matters: the resistor comes first, and
        // StatementsMoveToTheTextPageOnlyInAWindow takes it as defs_[0]. Each definition is
        // allocated by itself because parts hold raw pointers to it, which must survive the growth
        // of the vector.
        for (int type : {kTypeResistor, kTypeInductor, kTypeCapacitor}) {
            defs_.push_back(std::make_unique<ComponentDef>());
            defs_.back()->type = type;
        }
        // The tests write to and read from these pages by index, so a new document must already
        // have both; a negative index stops the test here.
        textPage_ = doc_.GetTextPageIndex();
        modelsPage_ = doc_.GetModelsPageIndex();
        ASSERT_GE(textPage_, 0);
        ASSERT_GE(modelsPage_, 0);
    }
    void TearDown() override { SetPathSetting(kPathLibrary, savedLibraryPath_.c_str()); }
    // Adds a part to doc_, which the document owns, and gives it the definition of the wanted type
    // from defs_. Just the three types created in SetUp can be found there. The model attribute is
    // left unset, so a test that needs one sets it afterwards.
    SchematicObject* Part(int type, const char* name, const char* value) {
        SchematicObject* o = doc_.NewSchematicObject();
        o->objectKind = kObjectComponent;
        for (auto& d : defs_)
            if (d->type == type) o->definition = d.get();
        SetAttribute(&doc_, o, kAttrPart, name);
        SetAttribute(&doc_, o, kAttrValue, value);
        return o;
    }
    // Takes a copy of the page as a std::string, so that callers have nothing to free. A page
    // without text reads as an empty string.
    std::string Page(int page) {
        char* text = CopyTextPageText(&doc_, page);
        std::string s = text ? text : "";
        FreeString(&text);
        return s;
    }

    twtest::TempDir dir_{"oldconvert_test"};
    std::string savedLibraryPath_;
    // Declared before doc_ and so destroyed after it: the definitions stay alive as long as the
    // parts that point to them.
    std::vector<std::unique_ptr<ComponentDef>> defs_;
    CCirDoc doc_;
    int textPage_ = -1, modelsPage_ = -1;
};

TEST_F(OldCircuitConversion, NamesValuesAndModelsComeToTodaysForm) {
    StoreTextPageText(&doc_, textPage_, ".define RV 1K\r\n");
    SchematicObject* first = Part(kTypeResistor, "R1", "10K");
    // A duplicate name and an "@" in one part. R1, R3 and R4 are in use, and the expected R5
    // follows the highest of them instead of filling the gap at R2.
    SchematicObject* twin = Part(kTypeResistor, "R1", "2@2K");
    // The value is the name of the define on the text page, which the conversion must replace by
    // its text, 1K.
    SchematicObject* defined = Part(kTypeResistor, "R3", "RV");
    SchematicObject* warm = Part(kTypeResistor, "R4", "1K TC 0.001");
    SchematicObject* coil = Part(kTypeInductor, "L1", "10u TC 0.001,0.0001");
    SchematicObject* cap = Part(kTypeCapacitor, "C1", "1u LOT=10%");
    // The part gets a model name beforehand, so that the empty model attribute checked below shows
    // it was removed.
    SetAttribute(&doc_, warm, kAttrModel, "R4");

    compiler::ConvertOldCircuit(&doc_);

    EXPECT_STREQ("R1", GetAttributeText(first, kAttrPart));
    EXPECT_STREQ("10K", GetAttributeText(first, kAttrValue));
    // The second R1 takes the next free number; "@" leaves the value.
    EXPECT_STREQ("R5", GetAttributeText(twin, kAttrPart));
    EXPECT_STREQ("22K", GetAttributeText(twin, kAttrValue));
    EXPECT_STREQ("1K", GetAttributeText(defined, kAttrValue));
    // A resistor without a lot keeps its value and only loses its model.
    EXPECT_STREQ("1K TC 0.001", GetAttributeText(warm, kAttrValue));
    EXPECT_STREQ("", GetAttributeText(warm, kAttrModel));
    // One model counter for the whole conversion.
    EXPECT_STREQ("10u", GetAttributeText(coil, kAttrValue));
    EXPECT_STREQ("IND1", GetAttributeText(coil, kAttrModel));
    EXPECT_STREQ("1u", GetAttributeText(cap, kAttrValue));
    // The coil took number 1 from the shared counter. With a counter for each type this would be
    // CAP1.
    EXPECT_STREQ("CAP2", GetAttributeText(cap, kAttrModel));
    const std::string models = Page(modelsPage_);
    // The leading line break shows that the statement starts on a line of its own. The blank
    // before the closing parenthesis is the one that ends the split parameters.
    EXPECT_NE(std::string::npos, models.find("\r\n.MODEL IND1 IND (TC1=0.001 TC2=0.0001 )")) << models;
    EXPECT_NE(std::string::npos, models.find("\r\n.MODEL CAP2 CAP (C=1.0 LOT=10%)")) << models;
    // Models are written in the order in which the parts were placed, coil before capacitor.
    EXPECT_LT(models.find("IND1 IND"), models.find("CAP2 CAP"));
}

TEST_F(OldCircuitConversion, PartsNamedLikeDeclaredParametersAreRenamed) {
    // RA is declared without a default and rb with one, and both must count. The lower-case rb
    // also has to catch the part RB, so the comparison ignores case.
    SetString(&doc_.NewGridText()->text, ".PARAMETERS( RA, rb = 1K )");
    SchematicObject* a = Part(kTypeResistor, "RA", "1K");
    SchematicObject* b = Part(kTypeResistor, "RB", "1K");
    SchematicObject* c = Part(kTypeResistor, "RC", "1K");
    compiler::ConvertOldCircuit(&doc_);
    EXPECT_STRNE("RA", GetAttributeText(a, kAttrPart));
    EXPECT_STRNE("RB", GetAttributeText(b, kAttrPart));
    EXPECT_STREQ("RC", GetAttributeText(c, kAttrPart));
    // The new name is left open, but it must still begin with the letter of a resistor.
    EXPECT_EQ('R', GetAttributeText(a, kAttrPart)[0]);
}

TEST_F(OldCircuitConversion, DefinesNoStatementUsesAreCommentedOut) {
    // Each pair is a text before and after. A star in place of the dot turns a statement into a
    // comment. BF0 stays because the model statement reads {BF0}, while GAIN goes although USER
    // names it, since USER itself is used by nothing.
    const char* texts[][2] = {
        {".DEFINE RV 1K", "*DEFINE RV 1K"},  // only a part used it
        {".DEFINE BF0 100", ".DEFINE BF0 100"},
        {".MODEL QN NPN (BF={BF0})", ".MODEL QN NPN (BF={BF0})"},
        // Used only by a define that goes: goes on the next pass.
        {".define GAIN 3", "*define GAIN 3"},
        {".define USER GAIN*2", "*define USER GAIN*2"},
        // A coupling statement keeps nothing alive.
        {".DEFINE KC 0.9", "*DEFINE KC 0.9"},
        {".MUTUAL L1 L2 KC", ".MUTUAL L1 L2 KC"},
    };
    std::vector<GridTextObject*> made;
    for (const auto& t : texts) {
        made.push_back(doc_.NewGridText());
        SetString(&made.back()->text, t[0]);
    }
    // This part is the sole user of RV. Its value has to become 1K before the define is commented
    // out, or it would name something that no longer exists.
    SchematicObject* part = Part(kTypeResistor, "R1", "RV");

    compiler::ConvertOldCircuit(&doc_);

    EXPECT_STREQ("1K", GetAttributeText(part, kAttrValue));
    for (size_t i = 0; i < made.size(); ++i) {
        EXPECT_STREQ(texts[i][1], made[i]->text) << texts[i][0];
        // Selection is checked just for texts that were commented out, because an unchanged text
        // can be selected too, as a model statement is in the coupling test below.
        if (texts[i][1][0] == '*') {
            EXPECT_TRUE(made[i]->IsSelected()) << texts[i][0];
        }
    }
    // A define still in use must stay unselected, since selected statements are the ones that
    // leave the drawing when the circuit is opened in a window.
    EXPECT_FALSE(made[1]->IsSelected());
}

TEST_F(OldCircuitConversion, CouplingStatementsBecomeCouplingParts) {
    // Two coupling statements in different case, and a model statement that must not become a
    // part.
    const char* texts[] = {".MUTUAL L1 L2 0.9", ".mutual L3 L4 0.5", ".MODEL DX D (IS=1f)"};
    std::vector<GridTextObject*> made;
    for (const char* t : texts) {
        made.push_back(doc_.NewGridText());
        SetString(&made.back()->text, t);
    }
    {
        // Without a coupling part in the libraries the statements stay.
        compiler::ConvertOldCircuit(&doc_);
        EXPECT_STREQ(texts[0], made[0]->text);
        // No part may be left over from this first run, because the count of two further down
        // takes in every object of the document.
        EXPECT_EQ(nullptr, doc_.objects.first);
    }
    // Declared before the port that refers to it, so the port object is destroyed first, while the
    // library still exists.
    oc_CouplingLibrary library;
    ScopedPort<ComponentLookupPort> installed{InstallComponentLookup, &library};
    compiler::ConvertOldCircuit(&doc_);

    std::vector<SchematicObject*> couplings;
    for (PoolItem* i = doc_.objects.first; i; i = i->next) couplings.push_back(static_cast<SchematicObject*>(i));
    ASSERT_EQ(2u, couplings.size());
    // Numbering starts at K0 and the parts stand in a row, 10 apart in x at the same y. The last
    // word of a statement is the coupling and the names before it are the inductors, so ".MUTUAL
    // L1 L2 0.9" gives "L1 L2" and "0.9".
    const struct {
        const char* part;
        int x;
        const char* inductors;
        const char* coupling;
    } expected[] = {{"K0", 5, "L1 L2", "0.9"}, {"K1", 15, "L3 L4", "0.5"}};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_STREQ(expected[i].part, GetAttributeText(couplings[i], kAttrPart));
        EXPECT_EQ(expected[i].x, couplings[i]->x1);
        EXPECT_EQ(5, couplings[i]->y1);
        EXPECT_STREQ(expected[i].inductors, GetAttributeText(couplings[i], kAttrInductors));
        EXPECT_STREQ(expected[i].coupling, GetAttributeText(couplings[i], kAttrCoupling));
        EXPECT_EQ('*', made[i]->text[0]);
        EXPECT_TRUE(made[i]->IsSelected());
    }
    EXPECT_STREQ(texts[2], made[2]->text);
    // A model statement keeps its text but is still selected, so it moves along with the commented
    // ones in a window.
    EXPECT_TRUE(made[2]->IsSelected());
}

TEST_F(OldCircuitConversion, RenamesAreFollowedAndLimitsReadNodes) {
    // The part is a resistor whose name starts with X, so it must be renamed. No other R name
    // exists, which makes R1 the expected result.
    SchematicObject* misnamed = Part(kTypeResistor, "X5", "1K");
    GridTextObject* mutual = doc_.NewGridText();
    SetString(&mutual->text, ".MUTUAL X5 L2 0.9");
    AnalysisSettings* s = EnsureAnalysisSettings(&doc_);
    ASSERT_NE(s, nullptr);
    // Written in lower case on purpose: the reference must be found although the part is called
    // X5.
    SetString(&s->kinds[0].steps[0].texts[0], "x5");
    s->kinds[0].steps[0].flags = kStepComponent | kStepOn;
    // The curves belong to another analysis than the step above, so the conversion has to go
    // through more than the first one.
    const char* expressions[][2] = {{"db(out-in)", "db(v(out,in))"}, {"a+b", "v(a)+v(b)"}, {"out", "v(out)"},
                                    {"TIME", "TIME"}, {"v(3)", "v(3)"}};
    for (const auto& e : expressions) {
        // Rows are added in the order of the table, so a curve and its expected expression share
        // an index in the last loop.
        s->kinds[1].curves.emplace_back(new CurveRow());
        SetString(&s->kinds[1].curves.back()->yExpression, e[0]);
    }

    compiler::ConvertOldCircuit(&doc_);

    // A name of another type's letter is replaced, and its references follow.
    EXPECT_STREQ("R1", GetAttributeText(misnamed, kAttrPart));
    EXPECT_STREQ("R1", s->kinds[0].steps[0].texts[0]);
    // The new name is followed by two blanks, and the comparison is exact. L2 names no part of
    // this document and stays.
    EXPECT_STREQ(".MUTUAL R1  L2 0.9", mutual->text);
    for (size_t i = 0; i < std::size(expressions); ++i)
        EXPECT_STREQ(expressions[i][1], s->kinds[1].curves[i]->yExpression) << expressions[i][0];
}

// Opened in a window, the statements the conversion selected leave the
// drawing for the end of the text page (a second line of a text on a "+"
// line) and a note says where they went; read hidden, they stay and no note
// is added. Other texts stay either way and nothing is left selected.
TEST_F(OldCircuitConversion, StatementsMoveToTheTextPageOnlyInAWindow) {
    oc_CouplingLibrary library;
    ScopedPort<ComponentLookupPort> installed{InstallComponentLookup, &library};
    for (const bool inWindow : {false, true}) {
        SCOPED_TRACE(inWindow ? "in a window" : "hidden");
        // Each round needs a new document, because a converted one has no old statements left to
        // convert.
        CCirDoc doc;
        StoreTextPageText(&doc, doc.GetTextPageIndex(), "* typed before\r\n");
        for (const char* t : {".MUTUAL L1 L2 0.9", "a plain note", ".DEFINE RV 1K", ".MODEL DX D (IS=1f\nN=2)"}) {
            GridTextObject* g = doc.NewGridText();
            SetString(&g->text, t);
            g->x = 40;
            g->y = 40;
        }
        // Built by hand because Part() adds to doc_, not to this local document.
        SchematicObject* part = doc.NewSchematicObject();
        part->objectKind = kObjectComponent;
        part->definition = defs_[0].get();
        SetAttribute(&doc, part, kAttrPart, "R1");
        SetAttribute(&doc, part, kAttrValue, "RV");

        compiler::ConvertOldCircuit(&doc, inWindow);

        std::vector<std::string> left;
        for (PoolItem* i = doc.gridTexts.first; i; i = i->next) {
            auto* g = static_cast<GridTextObject*>(i);
            left.push_back(g->text);
            if (inWindow) {
                EXPECT_FALSE(g->IsSelected()) << g->text;
            }
            // The note has its own place at 2,2, apart from the texts put at 40,40.
            if (std::string(g->text) == compiler::kOldCircuitMovedTextNote) {
                EXPECT_EQ(2, g->x);
                EXPECT_EQ(2, g->y);
            }
        }
        char* page = CopyTextPageText(&doc, doc.GetTextPageIndex());
        const std::string text = page ? page : "";
        FreeString(&page);
        EXPECT_STREQ("1K", GetAttributeText(part, kAttrValue));
        if (inWindow) {
            // Comparing the whole list fixes the order too: the plain note keeps its place and the
            // added note comes last.
            EXPECT_EQ((std::vector<std::string>{"a plain note", compiler::kOldCircuitMovedTextNote}), left);
            // The statements follow the typed line in drawing order, each ending in a line break.
            // The model's second line, N=2, gets a "+" in front so that it still continues the
            // statement.
            EXPECT_EQ("* typed before\r\n*MUTUAL L1 L2 0.9\r\n*DEFINE RV 1K\r\n.MODEL DX D (IS=1f\r\n+N=2)\r\n", text);
        } else {
            // Hidden reading still comments out the coupling and the unused define; it leaves out
            // just the move, so the model text keeps its plain line feed.
            EXPECT_EQ((std::vector<std::string>{"*MUTUAL L1 L2 0.9", "a plain note", "*DEFINE RV 1K",
                                                ".MODEL DX D (IS=1f\nN=2)"}),
                      left);
            EXPECT_EQ("* typed before\r\n", text);
        }
    }
}

}  // namespace
