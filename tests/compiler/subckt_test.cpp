// Subcircuit calls in SPICE text: the definition is found in the deck, an
// included file or a library, its pins and parameters bind to the call in a
// scope of their own, nested calls expand under qualified names, and every
// mismatch between call and definition stops the compile with its message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compiler/compiled.h"
#include "compiler/defines.h"
#include "compiler/driver.h"
#include "compiler/hierarchy.h"
#include "compiler/options.h"
#include "compiler/session.h"
#include "compiler/spicereader.h"
#include "compiler/subckt.h"
#include "compiler/support.h"
#include "core/memory.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "document/spicedoc.h"
#include "expr/devicelist.h"
#include "expr/runstate.h"
#include "models/lookup.h"
#include "tests/support/shipped_library.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"

namespace {

class SubcktTest : public ::testing::Test {
protected:
    void SetUp() override {
        library_.emplace(dir_);
        ASSERT_TRUE(library_->Copied());
        SetAnalysisKind(0);
    }
    void TearDown() override {
        library_.reset();
        if (document_) {
            ReleaseSpiceReader(document_.get());
            ReleaseCompiledCircuit(document_.get());
            ReleaseDefineTable(document_.get());
        }
        CurrentRunContext().circuitDocument = nullptr;
        SetAnalysisKind(-1);
    }
    // Compiles a new document of the text: the full compile with expandMacros
    // 1 unless another compile of the document is given.
    int Compile(const std::string& text, const std::function<int(CCTDoc*)>& compile = {}) {
        if (document_) {
            ReleaseSpiceReader(document_.get());
            ReleaseCompiledCircuit(document_.get());
            ReleaseDefineTable(document_.get());
        }
        document_ = MakeSpiceTextDocument(dir_.File("deck.ckt").c_str(), text.c_str());
        shown_.clear();
        return compile ? compile(document_.get()) : RunCircuitCompiler(document_.get(), 1);
    }
    void WriteFile(const char* name, const std::string& text) {
        std::ofstream out(dir_.File(name));
        out << text;
    }
    // The scope whose qualified prefix is given, or -1.
    int ScopeOf(const std::string& prefix) {
        DefineTable* table = GetDefineTable(document_.get());
        for (int s = 2; s <= table->highestScope; ++s)
            if (table->scopes[static_cast<size_t>(s)].prefix == prefix) return s;
        return -1;
    }
    std::string DefineValue(const std::string& prefix, const char* name) {
        const int scope = ScopeOf(prefix);
        if (scope < 0) return "<no scope>";
        DefineEntry* entry = GetDefineTable(document_.get())->FindEntry(name, scope);
        return entry && entry->value ? entry->value : "<none>";
    }
    ResistorRecord* Resistor(const std::string& qualified) {
        CompiledCircuit* compiled = FindCompiledCircuit(document_.get());
        if (!compiled) return nullptr;
        for (const auto& [part, link] : compiled->partLinks)
            if (link.qualifiedName == qualified && link.deviceKind == kTypeResistor)
                return static_cast<ResistorRecord*>(link.record);
        return nullptr;
    }
    int FirstShown() const { return shown_.empty() ? 0 : shown_.front(); }

    twtest::TempDir dir_;
    std::optional<twtest::ScopedShippedLibrary> library_;
    std::unique_ptr<CCTDoc> document_;
    std::vector<int> shown_;
    ScopedTestReporter reporter_{[this](const MessageRequest&) {
        shown_.push_back(LastMessageId());
        return 0;
    }};
};

constexpr const char* kThreePin = ".SUBCKT AMP IN OUT REF\nR1 IN OUT 1K\nR2 OUT REF 1K\n.ENDS\nV1 1 0 1\n";

// Every way a call can fail to fit its definition stops the compile with the
// message that names the fault.
TEST_F(SubcktTest, CallsThatDoNotFitTheirDefinitionAreRefused) {
    struct Case {
        const char* body;
        int id;
    };
    const Case cases[] = {
        {"X1 1 0 AMP\n", 10919},                                         // two nodes to three pins
        {"X1 1 0 2 3 AMP\nR9 2 3 1\n", 10909},                           // four nodes
        {"X1 1 0 2 AMP PARAMS: GAIN=10\n", 10930},                       // no such parameter
        {"X1 1 0 2 NOWHERE\n", 10903},                                   // no definition anywhere
        {"X1\n", 11900},                                                 // no subcircuit name
        {"X1 1 0 2 AMP PARAMS: GAIN 10\n", 11901},                       // no '='
        {"X1 1 0 2 AMP PARAMS: G=1 G=2\n", 10929},                       // given twice
        {".SUBCKT LOOP A B\nX9 A B LOOP\n.ENDS\nX1 1 0 LOOP\n", 10878},  // calls itself
        {".SUBCKT GND A 0\nR1 A 0 1\n.ENDS\nX1 1 2 GND\nR9 2 0 1\n", 10953},
        {".SUBCKT OPEN A B\nR1 A B 1\nX1 1 0 OPEN\n", 10918},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_NE(Compile(std::string("T\n") + kThreePin + c.body + ".END\n"), 0);
        EXPECT_EQ(FirstShown(), c.id);
        EXPECT_EQ(FindCompiledCircuit(document_.get()), nullptr) << "a failed compile keeps nothing";
    }
}

// A chain of subcircuits each calling the next: deep enough, it is refused
// with the limit's message before the expansion's work grows with it.
TEST_F(SubcktTest, NestingBeyondTheDepthLimitIsRefused) {
    auto chain = [](int levels) {
        std::string deck = "chain\nV1 1 0 1\nX0 1 0 S0\n";
        for (int i = 0; i < levels; ++i) {
            deck += ".SUBCKT S" + std::to_string(i) + " A B\n";
            deck += i + 1 < levels ? "X1 A B S" + std::to_string(i + 1) + "\n" : "R1 A B 1K\n";
            deck += ".ENDS\n";
        }
        return deck + ".END\n";
    };
    EXPECT_EQ(Compile(chain(40)), 0) << LastMessageText();
    EXPECT_NE(Compile(chain(150)), 0);
    EXPECT_EQ(shown_, std::vector<int>{10946});
    EXPECT_EQ(FindCompiledCircuit(document_.get()), nullptr);
}

// Every call gets a scope of its own, numbered on from the two roots: past
// 32,767 and up to the limit of 50,000 instances no two calls share one (each
// registers its resistor under its own name, joined to its neighbours), and
// one call more is refused with the limit's message.
TEST_F(SubcktTest, InstancesUpToTheLimitEachKeepAScopeOfTheirOwn) {
    auto chain = [](int count) {
        std::string deck = "many\nV1 1 0 1\n.SUBCKT ONE A B\nR1 A B 1K\n.ENDS\n";
        deck.reserve(static_cast<size_t>(count) * 24);
        for (int i = 1; i <= count; ++i)
            deck += "X" + std::to_string(i) + " " + std::to_string(i) + " " + std::to_string(i + 1) + " ONE\n";
        return deck + "R0 " + std::to_string(count + 1) + " 0 1K\n.END\n";
    };
    ASSERT_EQ(Compile(chain(50000)), 0) << LastMessageText();
    EXPECT_TRUE(shown_.empty());
    for (int i : {32766, 32767, 32768, 32769, 50000}) {
        SCOPED_TRACE(i);
        const std::string name = "X" + std::to_string(i);
        EXPECT_EQ(ScopeOf(name), i + 1);
        ResistorRecord* r = Resistor(name + ".R1");
        ResistorRecord* before = Resistor("X" + std::to_string(i - 1) + ".R1");
        ASSERT_NE(r, nullptr);
        ASSERT_NE(before, nullptr);
        EXPECT_NE(r->node1, r->node2);
        EXPECT_EQ(before->node2, r->node1);
    }
    EXPECT_NE(Compile(chain(50001)), 0);
    EXPECT_EQ(shown_, std::vector<int>{10947});
}

// Parameters flow from call to body: a braced value read inside an instance
// takes the instance's bound value, defaults fill what the call leaves out,
// and nested instances register their parts under qualified names.
TEST_F(SubcktTest, NestedCallsBindParametersAndQualifyNames) {
    ASSERT_EQ(Compile("T\n"
                      ".SUBCKT INNER A B PARAMS: R=1K\n"
                      "R1 A B {R}\n"
                      ".ENDS\n"
                      ".SUBCKT OUTER IN OUT PARAMS: GAIN=1 SPARE=7\n"
                      "X2 IN MID INNER PARAMS: R={GAIN*2}\n"
                      "X3 MID OUT INNER\n"
                      "R2 IN OUT {GAIN}\n"
                      ".ENDS\n"
                      "V1 1 0 1\n"
                      "X1 1 0 OUTER PARAMS: GAIN=5\n"
                      ".END\n"),
              0)
        << LastMessageText();
    EXPECT_EQ(DefineValue("X1", "GAIN"), "5");
    EXPECT_EQ(DefineValue("X1", "SPARE"), "7");
    EXPECT_EQ(DefineValue("X1.X2", "R"), "(5*2)");
    EXPECT_EQ(DefineValue("X1.X3", "R"), "1K");
    ResistorRecord* inner = Resistor("X1.X2.R1");
    ResistorRecord* defaulted = Resistor("X1.X3.R1");
    ResistorRecord* outer = Resistor("X1.R2");
    ASSERT_NE(inner, nullptr);
    ASSERT_NE(defaulted, nullptr);
    ASSERT_NE(outer, nullptr);
    // The two inner instances share X1's internal node MID and nothing else.
    EXPECT_EQ(inner->node1, 1);
    EXPECT_EQ(defaulted->node2, 0);
    EXPECT_EQ(inner->node2, defaulted->node1);
    EXPECT_GT(inner->node2, 1);
    EXPECT_EQ(outer->node1, 1);
    EXPECT_EQ(outer->node2, 0);
}

// An OPTIONAL: pin left out by the call is bound to its default node; one the
// call gives is bound to the call's node.
TEST_F(SubcktTest, OptionalPinsTakeTheCallsNodeOrTheirDefault) {
    const std::string definition = ".SUBCKT LOAD A OPTIONAL: RET=0\nR1 A RET 1K\n.ENDS\nV1 1 0 1\nR9 2 0 1\n";
    ASSERT_EQ(Compile("T\n" + definition + "X1 1 LOAD\n.END\n"), 0) << LastMessageText();
    ASSERT_NE(Resistor("X1.R1"), nullptr);
    EXPECT_EQ(Resistor("X1.R1")->node2, 0);
    ASSERT_EQ(Compile("T\n" + definition + "X1 1 2 LOAD\n.END\n"), 0) << LastMessageText();
    ASSERT_NE(Resistor("X1.R1"), nullptr);
    EXPECT_EQ(Resistor("X1.R1")->node2, 2);
}

// Calls expand only when the compile asks: the full compile without
// expandMacros (0) and the reduced compile without its expansion bit leave
// the call as it is.
TEST_F(SubcktTest, CallsExpandOnlyWhenTheCompileAsks) {
    const std::string deck = std::string("T\n") + kThreePin + "X1 1 2 0 AMP\nR3 2 0 1K\n.END\n";
    const struct {
        const char* name;
        std::function<int(CCTDoc*)> compile;
        bool expanded;
    } cases[] = {
        {"full", [](CCTDoc* d) { return RunCircuitCompiler(d, 1); }, true},
        {"full, expandMacros 0", [](CCTDoc* d) { return RunCircuitCompiler(d, 0); }, false},
        {"translation", [](CCTDoc* d) { return CompileCircuitForTranslation(d, nullptr, kTranslateModels); }, false},
        {"translation, expanding",
         [](CCTDoc* d) { return CompileCircuitForTranslation(d, nullptr, kTranslateModels | kTranslateExpand); }, true},
        {"translation, all",
         [](CCTDoc* d) {
             return CompileCircuitForTranslation(d, nullptr, kTranslateModels | kTranslateExpand | kTranslateFull);
         },
         true},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Compile(deck, c.compile), 0) << c.name << ": " << LastMessageText();
        EXPECT_EQ(ScopeOf("X1") >= 2, c.expanded) << c.name;
        bool inner = false;
        for (PoolItem* item = document_->objects.first; item; item = item->next) {
            const auto* part = static_cast<const SchematicObject*>(item);
            inner = inner || (item->type != kPoolItemDead && part->IsComponent() && part->level >= 2);
        }
        EXPECT_EQ(inner, c.expanded) << c.name << ": the body's parts";
        EXPECT_EQ(document_->sourceFiles.size(), c.expanded ? 3u : 2u) << c.name;
    }
}

// Definitions in an included file and in a library are found; a second call
// of the same subcircuit reads the definition again at its recorded place.
TEST_F(SubcktTest, DefinitionsComeFromIncludedFilesAndLibraries) {
    WriteFile("parts.inc", "* parts\n.SUBCKT DIV A B\nR1 A B 2K\n.ENDS\n");
    WriteFile("mylib.lib", "* library\n.SUBCKT LIBDIV A B\nR1 A B 3K\n.ENDS LIBDIV\n");
    ASSERT_EQ(Compile("T\n.INC parts.inc\n.LIB mylib.lib\nV1 1 0 1\nX1 1 0 DIV\nX2 1 0 DIV\nX3 1 0 LIBDIV\n.END\n"), 0)
        << LastMessageText();
    ASSERT_NE(Resistor("X1.R1"), nullptr);
    ASSERT_NE(Resistor("X2.R1"), nullptr);
    ASSERT_NE(Resistor("X3.R1"), nullptr);
    EXPECT_EQ(Resistor("X2.R1")->nominal, 2000.0);
    EXPECT_EQ(Resistor("X3.R1")->nominal, 3000.0);
    const int first = ScopeOf("X1");
    const int second = ScopeOf("X2");
    DefineTable* table = GetDefineTable(document_.get());
    EXPECT_EQ(table->scopes[static_cast<size_t>(first)].startPosition,
              table->scopes[static_cast<size_t>(second)].startPosition);

    // A library block that is never closed is reported at its start in that file.
    WriteFile("open.lib", "* library\n.SUBCKT OPEN A B\nR1 A B 3K\n");
    EXPECT_NE(Compile("T\n.LIB open.lib\nV1 1 0 1\nX1 1 0 OPEN\n.END\n"), 0);
    EXPECT_EQ(FirstShown(), 10918);
    const SourceLocation& place = *CompileErrorLocation(document_.get());
    EXPECT_NE(std::string(place.path).find("open.lib"), std::string::npos);
    // By its line, which the editor finds in its own text, and the statement
    // selected: no byte offset of the file read.
    EXPECT_EQ(place.line, 1);
    EXPECT_EQ(place.lineSwitch, 0);
}

// A block nested inside a definition serves calls from that definition's body
// only: the main circuit does not see it.
TEST_F(SubcktTest, NestedBlocksAreLocalToTheirDefinition) {
    const std::string definition =
        ".SUBCKT HOST A B\n.SUBCKT LOCAL P Q\nR1 P Q 4K\n.ENDS\nX1 A B LOCAL\n.ENDS\nV1 1 0 1\n";
    ASSERT_EQ(Compile("T\n" + definition + "X1 1 0 HOST\n.END\n"), 0) << LastMessageText();
    ASSERT_NE(Resistor("X1.X1.R1"), nullptr);
    EXPECT_EQ(Resistor("X1.X1.R1")->nominal, 4000.0);
    EXPECT_NE(Compile("T\n" + definition + "X1 1 0 LOCAL\n.END\n"), 0);
    EXPECT_EQ(FirstShown(), 10903);
}

// Which of several blocks of one name a call gets: the first in reading
// order of the caller's text (an included file read where its .INC stands, a
// definition after the call found all the same), a block local to the
// caller's definition before any other, a library last; a block nested in
// another definition is no candidate outside it, however far down the text.
TEST_F(SubcktTest, TheFirstDefinitionInReadingOrderServesACall) {
    WriteFile("one.inc", "* one\n.SUBCKT D A B\nR1 A B 11\n.ENDS\n");
    WriteFile("two.inc", "* two\n.SUBCKT D A B\nR1 A B 12\n.ENDS\n.SUBCKT ONLY2 A B\nR1 A B 13\n.ENDS\n");
    WriteFile("d.lib", "* library\n.SUBCKT D A B\nR1 A B 14\n.ENDS\n.SUBCKT LIBONLY A B\nR1 A B 15\n.ENDS\n");
    const std::string deckD = ".SUBCKT D A B\nR1 A B 10\n.ENDS\n";
    const std::string hostD = ".SUBCKT HOST A B\nX1 A B D\n.SUBCKT D P Q\nR1 P Q 16\n.ENDS\n.ENDS\n";
    const std::string otherHost = ".SUBCKT OTHER A B\n.SUBCKT D P Q\nR1 P Q 17\n.ENDS\nR1 A B 1\n.ENDS\n";
    struct Case {
        std::string body;
        const char* resistor;
        double ohms;
    };
    const Case cases[] = {
        {"X1 1 0 D\n" + deckD, "X1.R1", 10},                                       // defined after the call
        {deckD + ".SUBCKT d A B\nR1 A B 20\n.ENDS\nX1 1 0 D\n", "X1.R1", 10},      // the first of two
        {".INC one.inc\n" + deckD + "X1 1 0 D\n", "X1.R1", 11},                    // include read first
        {deckD + ".INC one.inc\nX1 1 0 D\n", "X1.R1", 10},                         // include read later
        {"X1 1 0 D\n.INC two.inc\n.INC one.inc\n", "X1.R1", 12},                   // first of two files
        {".INC one.inc\nX1 1 0 ONLY2\n.INC two.inc\n", "X1.R1", 13},               // past a file without it
        {".LIB d.lib\nX1 1 0 D\n.INC one.inc\n", "X1.R1", 11},                     // the text before a library
        {".LIB d.lib\nX1 1 0 LIBONLY\n" + deckD, "X1.R1", 15},                     // the library when alone
        {otherHost + "X1 1 0 D\n" + deckD, "X1.R1", 10},                           // another's local block
        {deckD + hostD + "X1 1 0 HOST\n", "X1.X1.R1", 16},                         // the host's own block
        {hostD + otherHost + "X1 1 0 HOST\nX2 1 0 D\n" + deckD, "X2.R1", 10},      // top level past both
        {"X1 1 0 OTHER\n" + otherHost + hostD + "X2 1 0 HOST\n", "X2.X1.R1", 16},  // after a local of another
        {".SUBCKT HOST A B\n.SUBCKT INNER P Q\n.SUBCKT D M N\nR1 M N 18\n.ENDS\nR1 P Q 1\n.ENDS\nX1 A B D\n"
         ".SUBCKT D P Q\nR1 P Q 19\n.ENDS\n.ENDS\nX1 1 0 HOST\n" +
             deckD,
         "X1.X1.R1", 19},  // past a deeper local block
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        ASSERT_EQ(Compile("T\nV1 1 0 1\n" + c.body + ".END\n"), 0) << LastMessageText();
        ASSERT_NE(Resistor(c.resistor), nullptr);
        EXPECT_EQ(Resistor(c.resistor)->nominal, c.ohms);
    }
    // A block local to one definition is not found from the circuit.
    EXPECT_NE(Compile("T\nV1 1 0 1\n" + otherHost + "X1 1 0 OTHER\nX2 1 0 D\n.END\n"), 0);
    EXPECT_EQ(FirstShown(), 10903);
}

// A body found far down the text, past other blocks, an include, comment and
// continuation lines, has its parts read at their own lines.
TEST_F(SubcktTest, BodiesFoundFarDownAreReadAtTheirOwnLines) {
    WriteFile("filler.inc", "* filler\n.SUBCKT F A B\nR1 A B 1\n.ENDS\n");
    std::string deck = "T\nV1 1 0 1\nX1 1 0 LAST\n";
    for (int i = 0; i < 20; ++i) deck += ".SUBCKT S" + std::to_string(i) + " A B\n* note\nR1 A\n+ B 1\n\n.ENDS\n";
    deck += ".INC filler.inc\n";
    const auto header = std::count(deck.begin(), deck.end(), '\n') + 1;
    deck += ".SUBCKT LAST A B\n\nR1 A B 1\n.ENDS\n.END\n";
    ASSERT_EQ(Compile(deck), 0) << LastMessageText();
    CompiledCircuit* compiled = FindCompiledCircuit(document_.get());
    ASSERT_NE(compiled, nullptr);
    std::string rows;
    for (const auto& [part, link] : compiled->partLinks)
        if (link.qualifiedName == "X1.R1") rows = SpicePartRows(document_.get(), part);
    EXPECT_NE(rows.find("Line:\t" + std::to_string(header + 2) + "\n"), std::string::npos) << rows;
}

}  // namespace

namespace {

// The hierarchy report names every call with its caller and file, the
// defines and passed values of each scope with their use, the component
// counts without connection-only parts, and the files the circuit used.
TEST_F(SubcktTest, HierarchyReportNamesCallsDefinesAndFiles) {
    WriteFile("parts.inc", ".SUBCKT DIV A B PARAMS: R=2K\nR1 A B {R}\n.ENDS\n");
    ASSERT_EQ(Compile("T\n.INC parts.inc\n.DEFINE SPARE 5\n.PARAM RV=3K\nV1 1 0 1\n"
                      "X1 1 0 DIV PARAMS: R={RV}\n.END\n"),
              0)
        << LastMessageText();
    const std::string report = BuildHierarchyReport(document_.get());
    const std::string deck = dir_.File("deck.ckt");
    const std::string inc = dir_.File("parts.inc");
    EXPECT_EQ(report.rfind("*** Warning any changes made to this page will be overwritten when an analysis is "
                           "entered.\r\n",
                           0),
              0u);
    EXPECT_NE(report.find("\r\nMain found in '" + deck + "'\r\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Part 'X1' called from 'deck' calls SubCkt 'DIV' found in '" + inc + "'"), std::string::npos)
        << report;
    EXPECT_NE(report.find("    .define 'SPARE' '5' found in '" + deck + "' on page 'Text' 'Not Used'"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("    Passed Value 'R' '(3K)' 'Used'"), std::string::npos) << report;
    EXPECT_NE(report.find("    .param 'RV' '3K' found in '" + deck + "'"), std::string::npos) << report;
    EXPECT_NE(report.find("\r\nComponents:\r\n    Resistor = 1\r\n    VSpice = 1\r\n    Subckt = 1\r\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("\r\nFiles Used:\r\n" + inc + "\r\n"), std::string::npos) << report;
    EXPECT_EQ(report.find("Files Used:\r\n" + inc + "\r\n" + inc), std::string::npos) << "listed once";
    EXPECT_EQ(report.find(deck + "\r\n", report.find("Files Used:")), std::string::npos) << "never the main file";
}

}  // namespace

namespace {

// .OPTIONS inside a body apply with the instance (only its time-step limit
// counts there), never as options of the whole circuit.
TEST_F(SubcktTest, BodyOptionsApplyWithTheirInstanceOnly) {
    const char* deck =
        "T\n.SUBCKT SLOW A B\n.OPTIONS RELTOL=0.5 MAXTIMESTEP=1N\nR1 A B 1K\n.ENDS\nV1 1 0 1\nR9 1 0 1K\n%s.END\n";
    char text[256];
    std::snprintf(text, sizeof text, deck, "");
    ASSERT_EQ(Compile(text), 0) << LastMessageText();
    const double reltol = GetCircuitOptions(document_.get())->RowValue(FindOptionRow("RELTOL"));
    EXPECT_NE(reltol, 0.5);
    EXPECT_EQ(GetCircuitOptions(document_.get())->maxTimeStep, 0.0) << "no instance, no limit";
    std::snprintf(text, sizeof text, deck, "X1 1 0 SLOW\n");
    ASSERT_EQ(Compile(text), 0) << LastMessageText();
    EXPECT_EQ(GetCircuitOptions(document_.get())->RowValue(FindOptionRow("RELTOL")), reltol);
    EXPECT_DOUBLE_EQ(GetCircuitOptions(document_.get())->maxTimeStep, 1e-9);
}

}  // namespace

namespace {

// A schematic without any text page still finds a called subcircuit in its
// libraries, and reports one that is nowhere instead of dropping the call.
TEST_F(SubcktTest, SchematicWithoutTextPageSearchesTheLibraries) {
    WriteFile("cells.lib", "* cells\n.SUBCKT CELL A B\nR1 A B 5K\n.ENDS\n");
    auto circuit = std::make_unique<CCirDoc>();
    CurrentRunContext().circuitDocument = circuit.get();
    ASSERT_EQ(InitRootScopes(circuit.get()), 0);
    ASSERT_EQ(AddLibraryFile(GetCircuitModels(circuit.get()), dir_.File("cells.lib").c_str(), 0, nullptr, false), 0);
    ComponentDef definition;
    definition.type = kTypeSubckt;
    auto call = [&](const char* name) {
        SchematicObject* part = circuit->NewSchematicObject();
        part->objectKind = kObjectComponent;
        part->definition = &definition;
        part->level = 1;
        part->pinCount = 2;
        part->pinNodes = static_cast<int32_t*>(MemAllocZero(sizeof(int32_t) * 3));
        part->pinNodes[0] = 1;
        SetAttribute(circuit.get(), part, kAttrPart, "X1");
        SetAttribute(circuit.get(), part, kAttrName, name);
        return part;
    };
    shown_.clear();
    EXPECT_EQ(FindSubcircuit(circuit.get(), call("CELL")), 0) << LastMessageText();
    int bodyParts = 0;
    for (PoolItem* item = circuit->objects.first; item; item = item->next) {
        auto* part = static_cast<SchematicObject*>(item);
        if (part->definition && part->definition->type == kTypeResistor && part->level == 2) ++bodyParts;
    }
    EXPECT_EQ(bodyParts, 1);
    EXPECT_EQ(FindSubcircuit(circuit.get(), call("NOWHERE")), kResultShown);
    EXPECT_EQ(shown_, std::vector<int>{10903});
    ReleaseSpiceReader(circuit.get());
    ReleaseCompiledCircuit(circuit.get());
    ReleaseDefineTable(circuit.get());
    CurrentRunContext().circuitDocument = nullptr;
}

}  // namespace
