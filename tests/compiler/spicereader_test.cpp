// The SPICE text reader: logical lines, dialect trailers, statement dispatch
// through the two tables, include files, device lines into parts and nodes,
// and the messages that point at the failing statement.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "compiler/compiled.h"
#include "compiler/defines.h"
#include "compiler/session.h"
#include "compiler/setup.h"
#include "compiler/sourceplaces.h"
#include "compiler/spicedevices.h"
#include "compiler/spicereader.h"
#include "compiler/spicetables.h"
#include "compiler/support.h"
#include "core/desktop.h"
#include "core/dialect.h"
#include "core/memory.h"
#include "core/paths.h"
#include "core/report_port.h"
#include "core/result.h"
#include "core/textinput.h"
#include "document/attributes.h"
#include "document/ctdoc.h"
#include "document/parts.h"
#include "document/spicedoc.h"
#include "expr/devicelist.h"
#include "models/lookup.h"
#include "models/modelstmt.h"
#include "shell/document.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"

namespace {

// Reads every logical line of a text with the flags.
std::vector<std::string> Lines(const std::string& text, int flags, std::vector<int>* startLines = nullptr) {
    // The copy includes the closing zero, but the length passed on does not count it. Nothing here
    // frees the block after AttachMemory; Close is the only cleanup.
    TextFile file;
    char* block = static_cast<char*>(MemAlloc(text.size() + 1));
    std::memcpy(block, text.c_str(), text.size() + 1);
    file.AttachMemory(block, static_cast<long>(text.size()), true);
    std::vector<std::string> lines;
    std::string line;
    // Any nonzero result ends the loop, so the end of the text and a failed read look alike to the
    // caller.
    while (ReadSpiceLine(file, line, flags) == 0) {
        lines.push_back(line);
        // The file keeps only the start line of the statement just read, counted from 0, so it
        // must be taken before the next read.
        if (startLines) startLines->push_back(file.statementLine);
    }
    file.Close();
    return lines;
}

TEST(SpiceLineTest, ContinuationsJoinCommentsBlankAndCaseFolds) {
    std::vector<int> starts;
    const auto lines = Lines(
        "title line\n"
        "r1 1 2 10k\n"
        "* a comment inside\n"
        "+ tc=0.001\n"
        "\n"
        "  c1 2 0 1n ; a trailing comment\n"
        "V1 1 0 1 ;$TWE keep\n"
        ".warning \"Mixed Case\" v(1)>1\n",
        kSpiceLineUpper, &starts);
    // Eight physical lines give five statements: the comment and the '+' line belong to R1, and
    // the blank line yields nothing.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "TITLE LINE");
    // The comment line and the '+' become blanks; runs of blanks stay.
    EXPECT_EQ(lines[1], "R1 1 2 10K" + std::string(22, ' ') + "TC=0.001");
    // Leading blanks go, and the trailing comment goes together with the blank before it.
    EXPECT_EQ(lines[2], "C1 2 0 1N");
    // A comment that starts with ;$TWE is kept as part of the statement and put in capitals with
    // it.
    EXPECT_EQ(lines[3], "V1 1 0 1 ;$TWE KEEP");
    // Only the keyword of .WARNING is put in capitals; the rest keeps its case, even v(1)>1
    // outside the quotes.
    EXPECT_EQ(lines[4], ".WARNING \"Mixed Case\" v(1)>1");
    EXPECT_EQ(starts, (std::vector<int>{0, 1, 5, 6, 7}));
}

TEST(SpiceLineTest, FlagsKeepRawTextSkipOtherStatementsAndLeaveTrailingComments) {
    const std::string text = "R1 1 2 3\n* note\n.TRAN 1N 1U\n+ UIC ; go\n";
    // Raw keeps the line break, the '+' and the trailing comment inside a statement, yet a comment
    // line between two statements is still dropped.
    EXPECT_EQ(Lines(text, kSpiceLineRaw), (std::vector<std::string>{"R1 1 2 3", ".TRAN 1N 1U\n+ UIC ; go"}));
    // A statement that does not start with a dot comes back as an empty string, so callers still
    // get one result for it. In .TRAN the line break, the '+' and the blank after it become three
    // blanks.
    EXPECT_EQ(Lines(text, kSpiceLineDotOnly | kSpiceLineUpper), (std::vector<std::string>{"", ".TRAN 1N 1U   UIC"}));
    std::vector<int> starts;
    // With this flag the comment line is no longer swallowed by R1: it comes back as an empty
    // statement with its own start line, 1.
    EXPECT_EQ(Lines(text, kSpiceLineNoTrailingComments, &starts),
              (std::vector<std::string>{"R1 1 2 3", "", ".TRAN 1N 1U   UIC"}));
    EXPECT_EQ(starts, (std::vector<int>{0, 1, 2}));
}

TEST(SpiceLineTest, DialectTrailerIsFoundAmongTheLastLines) {
    twtest::TempDir dir;
    // The key sits several lines above the end, far from the last 22 bytes.
    const std::string path =
        dir.Write("deck.ckt",
                  "T\nR1 1 0 1\n.END\n;$SpiceType=SPICE3\n;$Other=a rather long trailer value that fills\n;$More=1\n");
    struct Case {
        // Null stands for the deck written above; other texts are written to other.ckt first.
        const char* text;
        int dialect;
    } cases[] = {
        {nullptr, kSpiceDialect3},
        {"T\n;$SpiceType=PSPICE\r\n", kSpiceDialectPSpice},
    };
    for (const Case& c : cases) {
        TextFile file;
        const std::string name = c.text ? dir.Write("other.ckt", c.text) : path;
        ASSERT_EQ(file.OpenText(name.c_str()), 0);
        // Must run before the first ReadSpiceLine, and has to leave the reading position at the
        // start although it looks at the end.
        DetectSpiceDialect(file);
        EXPECT_EQ(file.spiceDialect, c.dialect) << name;
        // The statements are still there to read after the look at the end.
        std::string line;
        EXPECT_EQ(ReadSpiceLine(file, line, kSpiceLineUpper), 0);
        EXPECT_EQ(line, "T");
        file.Close();
    }
}

// Where parts were read is kept as indexes into shared tables: each part must
// still get its own file, first statement line and line number, also when
// files alternate, a part is recorded again, and look-ups come between
// records.
TEST(SpicePartRowsTest, EachPartNamesItsOwnFileTextAndLine) {
    // The parts are all blank, so the table can tell them apart only by address.
    SchematicObject parts[5]{};
    SpicePartRowTable table;
    EXPECT_TRUE(table.empty());
    table.Add(&parts[3], "/d/main.ckt", "R1 1 2 1", 4);
    // Only the first line of a longer statement is kept for the rows, here "R2 A B 2". Lines come
    // in counted from 0 and are printed from 1, so 10 reads as 11.
    table.Add(&parts[0], "/d/lib.inc", "R2 A B 2\n+ TC=1", 10);
    EXPECT_EQ(table.Rows(&parts[0]), "File:\t/d/lib.inc\nText:\tR2 A B 2\nLine:\t11\n");
    table.Add(&parts[2], "/d/main.ckt", nullptr, 0);
    table.Add(&parts[1], "/d/lib.inc", "C1 A 0 1u", 12);
    table.Add(&parts[3], "/d/other.inc", "R1 9 0 3", 7);  // read again: the later place counts
    const struct {
        int part;
        const char* rows;
    } cases[] = {
        {3, "File:\t/d/other.inc\nText:\tR1 9 0 3\nLine:\t8\n"},
        {0, "File:\t/d/lib.inc\nText:\tR2 A B 2\nLine:\t11\n"},
        {2, "File:\t/d/main.ckt\nText:\t\nLine:\t1\n"},
        {1, "File:\t/d/lib.inc\nText:\tC1 A 0 1u\nLine:\t13\n"},
        {4, ""},
    };
    // Part 4 was never added and gives an empty string, not three rows without content.
    for (const auto& c : cases) EXPECT_EQ(table.Rows(&parts[c.part]), c.rows) << c.part;
    table.clear();
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(table.Rows(&parts[0]), "");
}

TEST(SpiceTablesTest, HelpTopicsComeFromTheTables) {
    // The kind decides whether a statement has a topic: .TRAN gives 7006 under kind 2 and 0 under
    // kind 1. Keywords must match up to a delimiter, so .OPT( is found while .TRANX is not, and a
    // line that starts with a digit has no topic.
    struct Case {
        const char* line;
        int kind;
        int topic;
    } cases[] = {
        {".tran 1n 1u", 2, 7006}, {".TRAN 1N", 1, 0},    {".DEFINE X 1", 1, 7020}, {".OPT(", 2, 7009},
        {"Q1 1 2 3 QN", 2, 6006}, {"r1 1 2 3", 2, 6002}, {"1 2 3", 2, 0},          {".TRANX", 2, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(HelpTopicOfStatement(c.line, c.kind), c.topic) << c.line;
    // Ties the count to the table: if rows are added or removed without changing it, the last row
    // is no longer ARRAY.
    EXPECT_EQ(std::string(DotCommandTable[kDotCommandCount - 1].keyword), "ARRAY");
}

TEST(SpiceWordsTest, WordReadersSkipCommentsAndContinuationsAndHaveNoLengthLimit) {
    const std::string longName(300, 'N');
    const std::string text = "  R1 ; note\n* line\n+ " + longName + " {A+{B}} 3";
    const char* cursor = text.c_str();
    // The readers take the cursor by reference and move it past what they read, so the calls below
    // continue where the one before stopped.
    EXPECT_EQ(ReadWords(1, cursor), (std::vector<std::string>{"R1", longName}));
    // A copy of the cursor, so that the same group can be read again by ReadBraceGroup below.
    const char* group = cursor;
    EXPECT_EQ(ReadWordOrGroup(group), "{A+{B}}");
    std::string braces;
    // The group ends at the brace that matches the first one, not at the first closing brace, and
    // the outer braces are part of the result.
    EXPECT_EQ(ReadBraceGroup(cursor, &braces, 1), 0);
    EXPECT_EQ(braces, "{A+{B}}");
    EXPECT_EQ(ReadFirstWord(cursor), "3");
    // At the end of the text the result is an empty word, which is how a caller notices that
    // nothing is left.
    EXPECT_EQ(ReadFirstWord(cursor), "");

    // Takes the messages of the two failing reads for as long as this scope lasts.
    ScopedTestReporter quiet;
    // One text has no opening brace and the other no closing one; both give the same message.
    for (const char* bad : {"X", "{A"}) {
        const char* at = bad;
        EXPECT_EQ(ReadBraceGroup(at, &braces, 1), kResultShown) << bad;
        EXPECT_EQ(LastMessageId(), 11900) << bad;
        EXPECT_EQ(at, bad);  // the cursor stays
    }
    std::string blanked = "A\t;c\n* d\n+ B ;$TWE E";
    // Works in place and keeps the length: the tab, the comment, the comment line and the '+' with
    // its blank are ten characters and become ten blanks. Offsets into the text therefore stay
    // valid.
    BlankSpiceText(blanked, true);
    EXPECT_EQ(blanked, "A          B ;$TWE E");
}

class SpiceReaderTest : public ::testing::Test {
protected:
    // The library path is a setting shared by the whole process, so it is saved before it is
    // pointed at the scratch folder. NOM.LIB has to exist there because the reader adds it to the
    // library list after the deck's own libraries.
    void SetUp() override {
        ASSERT_TRUE(dir_.Valid());
        InstallDocumentTextSource();
        savedLibraryPath_ = GetPathSetting(kPathLibrary);
        SetPathSetting(kPathLibrary, dir_.c_str());
        dir_.Write("NOM.LIB", "* master\n");
        ClearLastMessage();
    }
    // The document is closed while the scratch library path is still set; only then is the old
    // setting put back.
    void TearDown() override {
        Close();
        SetPathSetting(kPathLibrary, savedLibraryPath_.c_str());
    }
    // The reader, the compiled circuit and the define table are released by document pointer, so
    // they must go before the document does. The run context is cleared first as well, so it never
    // points at a destroyed document. Calling this without a document does nothing.
    void Close() {
        if (!doc_) return;
        ReleaseSpiceReader(doc_.get());
        ReleaseCompiledCircuit(doc_.get());
        ReleaseDefineTable(doc_.get());
        CurrentRunContext().circuitDocument = nullptr;
        doc_.reset();
    }
    // Reads a deck as the text of a document in the scratch folder.
    int Read(const std::string& text, int dialect = kSpiceDialect3) {
        // Ends the previous document, so a test can read several decks in a row without parts or
        // defines carrying over.
        Close();
        shown_.clear();
        doc_ = MakeSpiceTextDocument(dir_.File("deck.ckt").c_str(), text.c_str());
        // The dialect and the run context have to be in place before the reader is reset and
        // started. The document stays open afterwards so that the test can look into it.
        doc_->dialect = dialect;
        CurrentRunContext().circuitDocument = doc_.get();
        EXPECT_EQ(ResetSpiceReader(doc_.get()), 0);
        return ReadSpiceText(doc_.get());
    }
    // Lists the parts in the order of the document's object pool.
    std::vector<SchematicObject*> Parts() {
        std::vector<SchematicObject*> parts;
        for (PoolItem* item = doc_->objects.first; item; item = item->next)
            parts.push_back(static_cast<SchematicObject*>(item));
        return parts;
    }
    // Compares names exactly. The reader stores them in capitals, so a deck's "v4" is found only
    // as "V4"; null means there is no such part.
    SchematicObject* Part(const char* name) {
        for (SchematicObject* part : Parts())
            if (std::strcmp(GetAttributeText(part, kAttrPart), name) == 0) return part;
        return nullptr;
    }
    int Node(const char* name) { return FindNodeNumber(doc_.get(), name, -1, -1); }

    twtest::TempDir dir_;
    std::string savedLibraryPath_;
    std::unique_ptr<CCTDoc> doc_;
    std::vector<int> shown_;
    std::vector<std::string> rows_;
    // Declared last and therefore destroyed first, so the callback can never reach vectors that
    // are already gone. It adds to both lists on each message, with an empty string for a missing
    // context, which keeps shown_ and rows_ the same length.
    ScopedTestReporter reporter_{[this](const MessageRequest& request) {
        shown_.push_back(LastMessageId());
        rows_.push_back(request.context() ? request.context() : "");
        return 0;
    }};
};

TEST_F(SpiceReaderTest, AFlatDeckBecomesPartsNodesModelsAndLibraries) {
    // R9 stands behind the include's .END to show that it ends only this file: the deck goes on
    // with .LIB after the .INC.
    dir_.Write("stage.inc", "* second stage\nR3 OUT 0 2K\n.MODEL CMOD CAP (C=1)\n.END\nR9 9 9 9\n");
    dir_.Write("extra.lib", "* models\n.MODEL RMOD RES (R=1)\n");
    const int rc = Read(
        "Flat deck of every passive and source\n"
        "* passive parts\n"
        "R1 IN MID 1K\n"
        "C1 MID 0 1N\n"
        "L1 MID [N1] 10U\n"
        "L2 OUT 0 100U\n"
        "K1 L1 L2 0.98\n"
        "V1 IN 0 DC 0 AC 1 0 PULSE(0 5 10N 2N 2N 40N 100N)\n"
        "V2 A 0\n"
        "* the sine continues\n"
        "+ SIN(0 1 1K)\n"
        "V3 B 0 PWL(0 0 1U 5)\n"
        "I1 0 C EXP(0 1M 1U 0.2U 3U 1U)\n"
        "I2 0 D SFFM(0 1 1MEG 5 10K)\n"
        "R4 A 0 1K\n"
        "R5 B 0 1K\n"
        "R6 C 0 1K\n"
        "R7 D 0 1K\n"
        "R8 [N1] 0 1\n"
        "v4 out 0\n"
        ".MODEL RLOAD RES (R=1)\n"
        ".INC \"stage.inc\"\n"
        ".LIB extra.lib\n"
        ".OPTIONS RELTOL=1E-4\n"
        ".PROBE\n.FOUR 1K V(OUT)\n.WIDTH OUT=80\n.DISTO 1\n"
        ".SUBCKT AMP 1 2\nQ1 1 2 0 QX\n.ENDS\n"
        ".END\n"
        "R99 garbage after the end\n");
    ASSERT_EQ(rc, 0) << LastMessageText();
    EXPECT_TRUE(shown_.empty());

    // Node names are expected as stored: [N1] loses its brackets, and "v4 out 0" shares the node
    // OUT with L2 and R3.
    struct Expect {
        const char* name;
        int type;
        const char* value;
        std::vector<const char*> nodes;
    } expected[] = {
        {"R1", kTypeResistor, "1K", {"IN", "MID"}},
        {"C1", kTypeCapacitor, "1N", {"MID", "0"}},
        {"L1", kTypeInductor, "10U", {"MID", "N1"}},
        {"V1", kTypeVSpice, "DC 0 AC 1 0 PULSE(0 5 10N 2N 2N 40N 100N)", {"IN", "0"}},
        {"V2", kTypeVSpice, "SIN(0 1 1K)", {"A", "0"}},
        {"V3", kTypeVSpice, "PWL(0 0 1U 5)", {"B", "0"}},
        {"I1", kTypeISpice, "EXP(0 1M 1U 0.2U 3U 1U)", {"0", "C"}},
        {"I2", kTypeISpice, "SFFM(0 1 1MEG 5 10K)", {"0", "D"}},
        {"V4", kTypeVSpice, "", {"OUT", "0"}},
        {"R3", kTypeResistor, "2K", {"OUT", "0"}},  // from the include file
    };
    for (const Expect& e : expected) {
        SchematicObject* part = Part(e.name);
        ASSERT_NE(part, nullptr) << e.name;
        EXPECT_EQ(part->definition->type, e.type) << e.name;
        EXPECT_STREQ(GetAttributeText(part, kAttrValue), e.value) << e.name;
        // Has to stop the test on a mismatch, since the loop below uses the expected node count as
        // index into pinNodes.
        ASSERT_EQ(part->pinCount, static_cast<int>(e.nodes.size())) << e.name;
        // Ground is node number 0 and is not looked up by name; the others must match the number
        // their name has now.
        for (size_t pin = 0; pin < e.nodes.size(); ++pin)
            EXPECT_EQ(part->pinNodes[pin], std::strcmp(e.nodes[pin], "0") == 0 ? 0 : Node(e.nodes[pin]))
                << e.name << " pin " << pin;
    }
    EXPECT_EQ(Part("R9"), nullptr);   // after the include file's .END
    EXPECT_EQ(Part("R99"), nullptr);  // after the text's .END
    EXPECT_EQ(Part("Q1"), nullptr);   // subcircuit bodies wait for their calls
    // Sixteen parts from the deck itself and R3 from the include file.
    EXPECT_EQ(Parts().size(), 17u);
    // The same name is one node; every name has its own number.
    EXPECT_EQ(Part("R1")->pinNodes[1], Part("C1")->pinNodes[0]);
    EXPECT_EQ(Node("MID"), Part("L1")->pinNodes[0]);
    // IN, MID, N1, OUT, A, B, C and D; ground is not counted but noted in groundSeen.
    EXPECT_EQ(GetCompiledCircuit(doc_.get())->analogNodeCount, 8);
    EXPECT_TRUE(GetCompiledCircuit(doc_.get())->groundSeen);

    // The coupling keeps both inductor names together in one attribute and the coefficient in
    // another, as K1 has no nodes of its own.
    SchematicObject* coupling = Part("K1");
    EXPECT_STREQ(GetAttributeText(coupling, 21), "L1 L2");
    EXPECT_STREQ(GetAttributeText(coupling, 22), "0.98");

    CircuitModels* models = GetCircuitModels(doc_.get());
    EXPECT_EQ(models->ModelStatements.Count, 2);  // RLOAD, CMOD from the include; libraries are searched on demand
    // The deck's library comes first and NOM.LIB after it.
    ASSERT_EQ(models->LibraryLists[0].Count, 2);
    EXPECT_EQ(std::string(models->LibraryLists[0].Entries[0].Path), dir_.File("extra.lib"));
    EXPECT_EQ(std::string(models->LibraryLists[0].Entries[1].Path), dir_.File("NOM.LIB"));

    // The parts set up like placed ones.
    ASSERT_EQ(ProcessComponents(doc_.get()), 0) << LastMessageText();
    CompiledCircuit* compiled = GetCompiledCircuit(doc_.get());
    // R1 and R3 to R8 make seven. With one capacitor, two inductors, one coupling and six sources,
    // each of the 17 parts has its record.
    EXPECT_EQ(compiled->devices[kListResistors].pool.count, 7);
    EXPECT_EQ(compiled->devices[kListCapacitors].pool.count, 1);
    EXPECT_EQ(compiled->devices[kListInductors].pool.count, 2);
    EXPECT_EQ(compiled->devices[kListInductorCouplings].pool.count, 1);
    EXPECT_EQ(compiled->devices[kListSpiceSources].pool.count, 6);
    ASSERT_NE(compiled->FindLink(Part("R1")), nullptr);
    EXPECT_EQ(compiled->FindLink(Part("R1"))->qualifiedName, "R1");
}

TEST_F(SpiceReaderTest, PSpiceLinesNameTheirModelBeforeTheValue) {
    // A single word after the nodes is the value; with two, the first is the model, as in "RMOD
    // 10K". "1N IC=0" stays together as the value although it too has two words. In R3 the power
    // sign and LOG are rewritten to ** and LN while reading.
    ASSERT_EQ(Read("T\nR1 1 0 RMOD 10K\nR2 1 0 10K\nC1 1 0 1N IC=0\nR3 1 0 2^2*LOG(3)\n", kSpiceDialectPSpice), 0)
        << LastMessageText();
    EXPECT_STREQ(GetAttributeText(Part("R1"), kAttrModel), "RMOD");
    EXPECT_STREQ(GetAttributeText(Part("R1"), kAttrValue), "10K");
    EXPECT_STREQ(GetAttributeText(Part("R2"), kAttrModel), "");
    EXPECT_STREQ(GetAttributeText(Part("R2"), kAttrValue), "10K");
    EXPECT_STREQ(GetAttributeText(Part("C1"), kAttrValue), "1N IC=0");
    EXPECT_STREQ(GetAttributeText(Part("R3"), kAttrValue), "2**2*LN(3)");
    // The dialect is kept on the part as well as on the document.
    EXPECT_EQ(Part("R1")->dialect, kSpiceDialectPSpice);
}

TEST_F(SpiceReaderTest, SemiconductorAndControlledLinesTakeNodesModelAndValue) {
    // The Q lines try where the nodes end. A fourth node is taken when it stands in brackets, as
    // [S], or is a number with another word behind it, as "4 QMOD". F1 and H1 name a source that
    // the deck does not contain, which reading alone does not object to.
    ASSERT_EQ(Read("T\n"
                   "D1 A K DMOD AREA=2\n"
                   "D2 A 0\n"
                   "Q1 C B E [S] QMOD\n"
                   "Q2 C B E 4 QMOD 2\n"
                   "Q3 C B E QMOD\n"
                   "Q4 C B E SUB QMOD\n"
                   "Q5 C B E 4\n"
                   "M1 D G S B NMOD L=1U W=2U\n"
                   "J1 D G S JMOD\n"
                   "Z1 D G S GMOD 2\n"
                   "S1 A K C 0 SMOD\n"
                   "F1 A K VSENSE 10\n"
                   "H1 A K POLY(1) VSENSE 0 1^2\n",
                   kSpiceDialectPSpice),
              0)
        << LastMessageText();
    // With a fourth node the transistor becomes type 36, otherwise it is kTypeNpn with three pins.
    // For F1 and H1 the controlling source is part of the value and takes no pin.
    struct Expect {
        const char* name;
        int type;
        const char* model;
        const char* value;
        std::vector<const char*> nodes;
    } expected[] = {
        {"D1", kTypeDiode, "DMOD", "AREA=2", {"A", "K"}},
        {"D2", kTypeDiode, "", "", {"A", "0"}},
        {"Q1", 36, "QMOD", "", {"C", "B", "E", "S"}},
        {"Q2", 36, "QMOD", "2", {"C", "B", "E", "4"}},
        {"Q3", kTypeNpn, "QMOD", "", {"C", "B", "E"}},
        // A word is no substrate, and a lone number is the model.
        {"Q4", kTypeNpn, "SUB", "QMOD", {"C", "B", "E"}},
        {"Q5", kTypeNpn, "4", "", {"C", "B", "E"}},
        {"M1", kTypeNmos, "NMOD", "L=1U W=2U", {"D", "G", "S", "B"}},
        {"J1", 25, "JMOD", "", {"D", "G", "S"}},
        {"Z1", kTypeGaAsFet, "GMOD", "2", {"D", "G", "S"}},
        {"S1", 115, "SMOD", "", {"A", "K", "C", "0"}},
        {"F1", 51, "", "VSENSE 10", {"A", "K"}},
        {"H1", kTypeHVofI, "", "POLY(1) VSENSE 0 1**2", {"A", "K"}},
    };
    for (const Expect& e : expected) {
        SchematicObject* part = Part(e.name);
        ASSERT_NE(part, nullptr) << e.name;
        EXPECT_EQ(part->definition->type, e.type) << e.name;
        EXPECT_STREQ(GetAttributeText(part, kAttrModel), e.model) << e.name;
        EXPECT_STREQ(GetAttributeText(part, kAttrValue), e.value) << e.name;
        ASSERT_EQ(part->pinCount, static_cast<int>(e.nodes.size())) << e.name;
        for (size_t pin = 0; pin < e.nodes.size(); ++pin)
            EXPECT_EQ(part->pinNodes[pin], std::strcmp(e.nodes[pin], "0") == 0 ? 0 : Node(e.nodes[pin]))
                << e.name << " pin " << pin;
    }
}

TEST_F(SpiceReaderTest, TransistorsTakeThePolarityOfTheirModelAfterReading) {
    // The models stand behind the transistors that use them, so the polarity cannot be settled
    // while a device line is being read.
    ASSERT_EQ(Read("T\n"
                   "Q1 C B E QP\nQ2 C B E [S] QP\nQ3 C B E QN\nQ4 C B E QX\nQ5 C B E 4 qp\n"
                   "M1 D G S B MP\nM2 D G S B MN\nJ1 D G S JP\nD1 A 0 QP\n"
                   ".MODEL QP PNP (BF=50)\n.MODEL QN NPN\n.MODEL MP PMOS\n.MODEL MN NMOS\n.MODEL JP PJF\n"),
              0)
        << LastMessageText();
    // Q2 and Q5 have a substrate node and change to the four-pin type 38, not to kTypePnp. Q4
    // names a model the deck does not define and keeps NPN. The lower-case qp finds QP, and D1
    // stays a diode although its model is a PNP.
    struct Expect {
        const char* name;
        int type;
    } expected[] = {
        {"Q1", kTypePnp},  {"Q2", 38},        {"Q3", kTypeNpn}, {"Q4", kTypeNpn},   {"Q5", 38},
        {"M1", kTypePmos}, {"M2", kTypeNmos}, {"J1", 24},       {"D1", kTypeDiode},
    };
    for (const Expect& e : expected) {
        ASSERT_NE(Part(e.name), nullptr) << e.name;
        EXPECT_EQ(Part(e.name)->definition->type, e.type) << e.name;
        // Changing the type must leave a pin count that agrees with the new type's own.
        EXPECT_EQ(Part(e.name)->pinCount, GetComponentType(e.type)->pinCount) << e.name;
    }
}

TEST_F(SpiceReaderTest, BadStatementsStopTheReadNamingTheirPlace) {
    dir_.Write("self.inc", "* includes itself\n.INC self.inc\n");
    // The length is given because a string built from the literal alone would end at the first
    // zero byte: nine characters of text and three bytes that are not.
    dir_.Write("binary.inc", std::string("R1 1 0 1\n\0\x01\x02", 12));
    // Starts with the UTF-16 byte order mark, followed by R and a line break in two bytes each.
    dir_.Write("wide.inc", std::string("\xff\xfeR\0\n\0", 6));
    struct Case {
        const char* deck;
        int message;
        int line;  // from 0; -1 not checked
    } cases[] = {
        {"T\nR1 1 0 1\n.FOO 1\n", 10905, 2},
        {"T\n1 2 3\n", 10905, 1},
        {"T\nP1 1 2\n", 10905, 1},
        {"T\n.MACRO X\n", 10905, 1},  // a statement of schematics only
        {"T\n.TRANX 1N 1U\n", 10905, 1},
        {"T\nR1 1 0 1\n.AC LIST 1 10 100\n", 10959, 2},  // a sweep .AC does not have
        {"T\nR1 1 0 1\n\n.ENDS\n", 10931, 3},
        {"T\n.INC self.inc\n", 10907, 1},
        {"T\n.INC \"missing.inc\"\n", kResultFileNotFound, 1},
        // Things that are there but are no text are named for what they are.
        {"T\n.INC \"/tmp\"\n", kResultIsFolder, 1},
        {"T\n.INC \"/dev/zero\"\n", kResultNotRegular, 1},
        {"T\n.INC binary.inc\n", kResultNotText, 1},
        {"T\n.INC wide.inc\n", kResultWideText, 1},
        {"T\n.LIB \"/dev/zero\"\n", kResultNotRegular, 1},
        {"T\n.INC \"open.inc\n", 15047, 1},
        {"T\nD1 1\n", 10908, 1},
        {"T\nQ1 1 2\n", 10908, 1},
        {"T\nX1\n", 11900, 1},  // a call without a subcircuit name
        {"T\nA1 %V(1 0) %V(2 0) AMOD\n", kResultNotBuilt, 1},
        {"T\nE1 1 0 CHEBYSHEV={V(2)} = LP 1K 2K 1 40\n", 10902, 1},
        {"T\nR1\n", 10908, 1},
        {"T\nR1 [A 0 1\n", 11900, 1},
        {"T\n.LIB nowhere.lib\n", kResultNoSuchFile, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Read(c.deck), kResultShown) << c.deck;
        // Exactly one message per deck: the first failure stops the read and is not reported again
        // on the way out through the open sources.
        EXPECT_EQ(shown_, std::vector<int>{c.message}) << c.deck;
        const SourceLocation& location = *CompileErrorLocation(doc_.get());
        EXPECT_EQ(location.kind, kLocationText) << c.deck;
        // The recursive include fails inside self.inc, so neither its line nor its text belongs to
        // the deck.
        if (c.message != 10907) {
            // Its line, for the editor to find: no byte offset of the text read.
            EXPECT_EQ(location.line, c.line) << c.deck;
            EXPECT_EQ(location.lineSwitch, 0) << c.deck;  // the statement is selected
            ASSERT_FALSE(rows_.empty());
            // The location counts lines from 0, the row shown to the user from 1.
            EXPECT_NE(rows_.back().find("Line:\t" + std::to_string(c.line + 1)), std::string::npos) << rows_.back();
            // The statement's own line, as read.
            std::string line = c.deck;
            // Drops as many lines as the expected number, which leaves the failing statement at
            // the front.
            for (int n = 0; n < c.line; ++n) line.erase(0, line.find('\n') + 1);
            // Four characters are enough to recognise the statement. For a shorter one such as
            // "R1" the line break is included, which matches too because the Text row ends there.
            line = line.substr(0, 4);
            // The rows hold the statement as read, in capitals. The cast keeps toupper defined for
            // characters with a negative value.
            for (char& ch : line) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            EXPECT_NE(rows_.back().find("Text:\t" + line), std::string::npos) << rows_.back();
        }
    }
    // The 15th source is refused inside the include file itself.
    Read("T\n.INC self.inc\n");
    EXPECT_EQ(std::string(CompileErrorLocation(doc_.get())->path), dir_.File("self.inc"));
    // A failure deep in nested includes must still close each open source, not just the innermost
    // one.
    EXPECT_EQ(GetSpiceReader(doc_.get())->top, -1);  // every source closed
}

TEST_F(SpiceReaderTest, IncludesNestAndStatementsOutsideTheCircuitScopeAreSkipped) {
    // The nested include comes first, so R2 is read before R1, and reading then has to resume in
    // one.inc and after that in the deck.
    dir_.Write("one.inc", ".INC two.inc\nR1 A 0 1\n");
    dir_.Write("two.inc", "R2 A B 1\n.DEFINE GAIN 10\n");
    ASSERT_EQ(Read("T\n.INC one.inc\nR3 B 0 1\n"), 0) << LastMessageText();
    ASSERT_NE(Part("R1"), nullptr);
    ASSERT_NE(Part("R2"), nullptr);
    ASSERT_NE(Part("R3"), nullptr);
    // Node names are shared across files: A gets one number, whether two.inc or one.inc mentions
    // it.
    EXPECT_EQ(Part("R2")->pinNodes[0], Part("R1")->pinNodes[0]);
    // A define made two includes down is visible in the document's define table.
    EXPECT_NE(GetDefineTable(doc_.get())->FindEntry("GAIN", 1), nullptr);
}

// Defines and models keep where their statement stands: a line of the deck
// itself, or a line of the file that an include brought in.
TEST_F(SpiceReaderTest, DefinesAndModelsKeepTheLineAndFileTheyCameFrom) {
    dir_.Write("one.inc", "* shared\n\n.DEFINE B 2\n.MODEL DI D(IS=1E-15)\n");
    ASSERT_EQ(Read("T\n.DEFINE A 1\n.INC one.inc\n* own\n.MODEL DM D\n"), 0) << LastMessageText();
    DefineTable* table = GetDefineTable(doc_.get());
    CircuitModels* models = GetCircuitModels(doc_.get());
    ASSERT_NE(models, nullptr);
    const struct {
        const char* name;
        bool define;
        bool own;  // a line of the deck, not of the include
        int line;
    } cases[] = {{"A", true, true, 1}, {"B", true, false, 2}, {"DM", false, true, 4}, {"DI", false, false, 3}};
    for (const auto& c : cases) {
        compiler::StatementPlace place;
        if (c.define) {
            const DefineEntry* entry = table->FindEntry(c.name, 1);
            ASSERT_NE(entry, nullptr) << c.name;
            ASSERT_TRUE(compiler::DefinePlace(doc_.get(), *entry, &place)) << c.name;
        } else {
            // Both models are of type D, so they are looked up among the diodes.
            const ModelStatement* statement =
                models->ModelStatements.At(models->ModelStatements.FindInScope(kModelDiode, 1, c.name));
            ASSERT_NE(statement, nullptr) << c.name;
            ASSERT_TRUE(compiler::ModelPlace(doc_.get(), *statement, &place)) << c.name;
        }
        EXPECT_EQ(place.kind, kLocationText) << c.name;
        EXPECT_EQ(place.line, c.line) << c.name;
        // Only a place in the deck carries the document; for an include the pointer is null and
        // the path alone tells where the statement is.
        EXPECT_EQ(place.document, c.own ? doc_.get() : nullptr) << c.name;
        EXPECT_EQ(place.path, dir_.File(c.own ? "deck.ckt" : "one.inc")) << c.name;
    }
}

// Parts of the deck's own page keep only where their statement began and read
// it again for their rows; parts of an include keep a copy. A page edited
// since the reading gives no text rather than another statement's.
TEST_F(SpiceReaderTest, PartRowsReadTheDecksOwnStatementsAgain) {
    dir_.Write("one.inc", "r2 b 0 2\n");
    // The reader has finished by the time the rows are asked for, so R1 and R3 have to be found
    // again from their start lines alone.
    ASSERT_EQ(Read("T\n  r1 a 0 1\n* note\n+ tc=1\n.INC one.inc\nR3 B 0 3\n"), 0) << LastMessageText();
    const std::string deck = dir_.File("deck.ckt");
    const struct {
        const char* part;
        std::string rows;
    } cases[] = {
        {"R1", "File:\t" + deck + "\nText:\tR1 A 0 1          TC=1\nLine:\t2\n"},
        {"R2", "File:\t" + dir_.File("one.inc") + "\nText:\tR2 B 0 2\nLine:\t1\n"},
        {"R3", "File:\t" + deck + "\nText:\tR3 B 0 3\nLine:\t6\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(SpicePartRows(doc_.get(), Part(c.part)), c.rows) << c.part;
    // The new page has R3 on its second line, while the place kept for it is the sixth. File and
    // line are still given as recorded, and only the text stays empty.
    StoreTextPageText(doc_.get(), 0, "T\nR3 B 0 3\n");
    EXPECT_EQ(SpicePartRows(doc_.get(), Part("R3")), "File:\t" + deck + "\nText:\t\nLine:\t6\n");
}

// A statement the reader has just read from the page is kept as its place
// without being read again: the rows must be those a second reading gives.
TEST_F(SpiceReaderTest, PartRowsOfStatementsJustReadAgreeWithReadingAgain) {
    // Covers what makes the statement differ from its raw text: leading blanks, a comment line
    // inside, a blank line, a trailing comment and a lone '+'.
    const char* deck = "T\n  r1 a 0 1\n* note\n+ tc=1\nC2 B 0 1P\n\nr3 b 0 3 ; tail\n+\n.end\n";
    Read(deck);
    TextFile page;
    ASSERT_TRUE(page.OpenDocument(doc_.get(), 0, 0, 0));
    SchematicObject parts[8]{};
    // Both tables get the same statements from the same page. They differ only in the last
    // argument of Add, which is true when the text passed in has just been read from that page.
    SpicePartRowTable known, reread;
    std::string text;
    int count = 0;
    // The count is tested first, so no statement is read that has no part left to stand for it.
    for (; count < 8 && ReadSpiceLine(page, text, kSpiceLineUpper) == 0; ++count) {
        known.Add(&parts[count], "deck.ckt", text.c_str(), page.statementLine, page, true);
        reread.Add(&parts[count], "deck.ckt", text.c_str(), page.statementLine, page, false);
    }
    // The title, three parts and .end make five statements. Without this check a page that gave
    // none would pass the loop below unnoticed.
    EXPECT_GE(count, 5);
    for (int i = 0; i < count; ++i) EXPECT_EQ(known.Rows(&parts[i]), reread.Rows(&parts[i])) << i;
}

// Statements reach the reader in capitals; an absolute include path must
// still find folders and files whose names hold lower-case letters.
TEST_F(SpiceReaderTest, AbsoluteIncludePathsFindTheirFoldersWhateverTheCase) {
    // The folder name needs a lower-case letter of its own, because the file name is not the only
    // part of the path that arrives in capitals.
    ASSERT_EQ(::mkdir(dir_.File("Models").c_str(), 0700), 0);
    dir_.Write("Models/Parts.inc", "R1 A 0 1\n");
    ASSERT_EQ(Read("T\n.INC " + dir_.File("Models/Parts.inc") + "\nR2 A 0 1\n"), 0) << LastMessageText();
    EXPECT_NE(Part("R1"), nullptr);
    // The folder exists but the file does not: a search that ignores case must still fail and not
    // settle for Parts.inc.
    EXPECT_NE(Read("T\n.INC " + dir_.File("Models/Missing.inc") + "\n"), 0);
}

TEST_F(SpiceReaderTest, ParametersFunctionsAndIncludedOptionsBecomeTextStatements) {
    dir_.Write("opts.inc", ".OPTIONS RELTOL=1E-4\n");
    ASSERT_EQ(Read("T\n.PARAM P=2\n.FUNC DBL(X) X*2\n.OPTIONS GMIN=1E-12\n.INC opts.inc\n.LOADOP\nR1 1 0 {P}\n"), 0)
        << LastMessageText();
    // Collects the text objects that reading has added to the document, in their stored order.
    std::vector<std::string> texts;
    for (PoolItem* item = doc_->gridTexts.first; item; item = item->next)
        texts.push_back(static_cast<GridTextObject*>(item)->text);
    // The options phase reads the text page itself; only included options need a record.
    EXPECT_EQ(texts, (std::vector<std::string>{".PARAM P=2", ".FUNC DBL(X) X*2", ".OPTIONS RELTOL=1E-4"}));
    // .PARAM also reaches the define table, so {P} in the R1 line has something to refer to.
    EXPECT_NE(FindDefineByName(doc_.get(), "P"), nullptr);
    // .LOADOP leaves no text statement, only this flag on the reader.
    EXPECT_TRUE(GetSpiceReader(doc_.get())->loadOperatingPoint);
}

}  // namespace

namespace {

// A status bar that keeps what it was told.
class RecordingStatusBar : public StatusBarPort {
public:
    // Counts each call, the one that restores the old text included, and keeps the latest text.
    void SetStatusText(const char* text) override {
        ++texts;
        current = text;
    }
    bool IsShown() override { return true; }
    void SetPaneText(int, const char*) override {}
    std::string StatusText() override { return current; }
    int texts = 0;
    // Stands for whatever the status bar showed before; the reader has to bring it back.
    std::string current = "Ready";
};

TEST_F(SpiceReaderTest, LongTextsShowProgressAndPutTheStatusBack) {
    // One deck on each side of the limit: 999 lines must leave the status bar alone, 2000 must
    // not.
    for (int lines : {999, 2000}) {
        std::string deck = "T\n";
        // Starts at 1 because the title already takes one line, so the deck has exactly the given
        // number of lines and one part fewer.
        for (int i = 1; i < lines; ++i) deck += "R" + std::to_string(i) + " " + std::to_string(i) + " 0 1\n";
        RecordingStatusBar bar;
        StatusBarPort* previous = InstallStatusBar(&bar);
        const int rc = Read(deck);
        // The bar lives on the stack of this loop, so the previous one goes back before the ASSERT
        // below can leave the test.
        InstallStatusBar(previous);
        ASSERT_EQ(rc, 0) << LastMessageText();
        EXPECT_EQ(Parts().size(), static_cast<size_t>(lines - 1));
        EXPECT_EQ(bar.current, "Ready") << lines;
        // A text per hundredth of the lines (99 statements start on one), then the status put back.
        EXPECT_EQ(bar.texts, lines < 1000 ? 0 : 100) << lines;
    }
}

// The shipped example decks read as they stand; a deck whose models all sit in
// the text is set up as well (library models are found through the library
// index, which the reader does not build).
TEST_F(SpiceReaderTest, ExampleDecksRead) {
    const std::string folder = TW_SOURCE_DIR "/data/examples/spice/";
    struct Case {
        const char* name;
        size_t parts;
        bool setUp;
    } cases[] = {
        {"rc-filter.ckt", 5, false},
        {"transformer.ckt", 16, true},
        {"bandpass.ckt", 6, false},
        {"coupled-pair.ckt", 11, false},
    };
    for (const Case& c : cases) {
        // The old document's data must be released before doc_ is replaced, as Close() works on
        // doc_. Read() is not used here because these decks come from files and keep the dialect
        // that loading gives them.
        Close();
        std::unique_ptr<CCTDoc> loaded;
        ASSERT_EQ(LoadSpiceTextDocument((folder + c.name).c_str(), &loaded), 0) << c.name;
        doc_ = std::move(loaded);
        CurrentRunContext().circuitDocument = doc_.get();
        shown_.clear();
        // As in Read(), the reader is reset after the run context has the new document and before
        // the text is read.
        ASSERT_EQ(ResetSpiceReader(doc_.get()), 0);
        ASSERT_EQ(ReadSpiceText(doc_.get()), 0) << c.name << ": " << LastMessageText();
        EXPECT_EQ(Parts().size(), c.parts) << c.name;
        if (c.setUp) {
            EXPECT_EQ(ProcessComponents(doc_.get()), 0) << c.name << ": " << LastMessageText();
        }
        // Covers both steps, so neither reading nor setting up may show a message even when it
        // returns 0.
        EXPECT_TRUE(shown_.empty()) << c.name;
    }
}

}  // namespace
