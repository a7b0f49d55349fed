// The Calculator's evaluation: where its defines come from (the current
// circuit, the active circuit loaded for the one calculation, the global
// include file), what it leaves behind, derivatives, and the recent list in
// the settings file.
#include "compiler/calculator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "compiler/compiled.h"
#include "compiler/defines.h"
#include "compiler/driver.h"
#include "compiler/spicereader.h"
#include "compiler/support.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/result.h"
#include "core/sectionfile.h"
#include "core/settings.h"
#include "document/ctdoc.h"
#include "document/cirdoc.h"
#include "document/pages.h"
#include "document/spicedoc.h"
#include "expr/derivative.h"
#include "expr/messages.h"
#include "expr/runstate.h"
#include "shell/document.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"

namespace {

using compiler::CalculatorSources;
using compiler::EvaluateCalculatorText;

// Evaluates expressions against small circuits kept in memory and compares the printed results
// character by character. The fixture sets the number format to "16e" and moves the program folder
// to a temporary directory, because both the printed digits and the global include file depend on
// shared settings; TearDown puts them back. A test hands a circuit over in CalculatorSources,
// calls Calculate, then looks at the current circuit, its defines and the compiled circuits to see
// what the calculation left behind. The last test sends the recent list through its settings
// routine and back.
class CalculatorText : public ::testing::Test {
protected:
    // The old format and folder are saved before they are changed. The include path is asked for
    // only after the folder is switched, so the file removed here, and written later by a test, is
    // the one in the temporary folder.
    void SetUp() override {
        savedFormat_ = Prefs().calculatorFormat.text;
        ParseFormatSpec(&Prefs().calculatorFormat, "16e");
        // The global include file lives in the program folder: one of the test's own.
        savedProgramDirectory_ = ProgramDirectory();
        SetProgramDirectory(dir_.c_str());
        GetGlobalIncludePath(includePath_, sizeof includePath_);
        std::remove(includePath_);
    }
    // The reader, compiled circuit and define table of each document are released while the
    // document still exists; documents_ itself goes only with the fixture.
    void TearDown() override {
        for (auto& document : documents_) {
            ReleaseSpiceReader(document.get());
            ReleaseCompiledCircuit(document.get());
            ReleaseDefineTable(document.get());
        }
        ClearRunContext();
        std::remove(includePath_);
        SetProgramDirectory(savedProgramDirectory_.c_str());
        ParseFormatSpec(&Prefs().calculatorFormat, savedFormat_.c_str());
    }
    // A schematic whose only grid text is the statement.
    CCTDoc* Drawn(const char* statement) {
        // The document stays owned by documents_. The returned pointer remains valid when more are
        // drawn, since growing the vector moves the owning pointers and not the documents.
        auto drawn = std::make_unique<CCirDoc>();
        drawn->AppendPage(kPageSchematic, "Page 1");
        GridTextObject* text = drawn->NewGridText();
        SetString(&text->text, statement);
        documents_.push_back(std::move(drawn));
        return documents_.back().get();
    }
    // The text comes back whatever the result code is, so a test that cares whether the evaluation
    // failed has to pass code.
    std::string Calculate(const char* text, const CalculatorSources& sources, int* code = nullptr) {
        char out[compiler::kCalculatorResultSize];
        const int rc = EvaluateCalculatorText(nullptr, out, sizeof out, text, nullptr, sources);
        if (code) *code = rc;
        return out;
    }

    // Declared before documents_ and therefore destroyed after it: the folder outlasts the
    // documents whose files are in it.
    twtest::TempDir dir_{"tw_calculator_text"};
    std::string savedFormat_, savedProgramDirectory_;
    char includePath_[kPathNameSize] = {};
    std::vector<std::unique_ptr<CCTDoc>> documents_;
    ScopedTestReporter reporter_{[](const MessageRequest&) { return 0; }};
};

TEST_F(CalculatorText, WithoutCircuitsTheGlobalIncludeFileDefines) {
    int code = -1;
    const std::string twoPi = Calculate("2*PI", {}, &code);
    EXPECT_EQ(code, kOk);
    EXPECT_EQ(twoPi, "6.2831853071795862E+00");
    // With no include file KGAIN is not 4, so the product cannot be 8.
    EXPECT_NE(Calculate("KGAIN*2", {}, &code), "8.0000000000000000E+00");

    FILE* file = std::fopen(includePath_, "w");
    ASSERT_NE(file, nullptr);
    std::fputs(".DEFINE KGAIN 4\n", file);
    std::fclose(file);
    // 4*2 gives 8. The same text was calculated before the file existed, so this also shows that
    // the missing file was not remembered.
    EXPECT_EQ(Calculate("KGAIN*2", {}, &code), "8.0000000000000000E+00");
    EXPECT_EQ(code, kOk);
    // Quoted literals keep the case they were typed in.
    EXPECT_EQ(Calculate("\"Gain \"+str(KGAIN)", {}, &code), "Gain 4.0000000000000000E+00");
}

TEST_F(CalculatorText, TheActiveCircuitLendsItsDefinesForTheCalculationOnly) {
    CCTDoc* deck = Drawn(".define RX 2k");
    // With no current circuit, RX can come only from the circuit passed as the active one.
    ClearRunContext();
    CalculatorSources sources;
    sources.activeCircuit = deck;
    int code = -1;
    EXPECT_EQ(Calculate("RX*2", sources, &code), "4.0000000000000000E+03");
    EXPECT_EQ(code, kOk);
    EXPECT_EQ(Calculate("rx*2", sources, &code), "4.0000000000000000E+03");
    // The circuit was made current for the calculation only.
    EXPECT_EQ(CurrentCircuitDocument(), nullptr);
    EXPECT_EQ(FindCompiledCircuit(deck), nullptr);
    // Without it the name means nothing.
    EXPECT_NE(Calculate("RX*2", {}, &code), "4.0000000000000000E+03");
    EXPECT_NE(code, kOk);
}

TEST_F(CalculatorText, AnUncompiledSpiceTextLendsItsOwnDefines) {
    // The two defines differ in case, and the second continues on a "+" line, so 2k+3k = 5000
    // needs both the joined line and names matched without regard to case. GAIN comes from a
    // .PARAM statement instead: 2k*3 = 6000.
    documents_.push_back(MakeSpiceTextDocument(dir_.File("deck.ckt").c_str(),
                                               "Divider\n"
                                               ".DEFINE RTOP 2k\n"
                                               "R1 1 0 {RTOP}\n"
                                               ".define rbot\n+ 3k\n"
                                               ".PARAM GAIN=3\n"
                                               ".TRAN 1n 1u\n"
                                               ".END\n"));
    CCTDoc* deck = documents_.back().get();
    const int statementsBefore = deck->gridTexts.count;
    ClearRunContext();
    CalculatorSources sources;
    sources.activeCircuit = deck;
    int code = -1;
    EXPECT_EQ(Calculate("RTOP+RBOT", sources, &code), "5.0000000000000000E+03");
    EXPECT_EQ(code, kOk);
    // The text's other statements were read for the calculation only.
    EXPECT_EQ(deck->gridTexts.count, statementsBefore);
    EXPECT_EQ(CurrentCircuitDocument(), nullptr);
    EXPECT_EQ(FindCompiledCircuit(deck), nullptr);
    // A second calculation reads the text afresh, with nothing defined twice.
    EXPECT_EQ(Calculate("RTOP*GAIN", sources, &code), "6.0000000000000000E+03");
    EXPECT_EQ(code, kOk);
}

TEST_F(CalculatorText, TheCurrentCircuitKeepsItsContext) {
    CCTDoc* open = Drawn(".define RX 3k");
    CCTDoc* other = Drawn(".define RX 5k");
    // Makes this circuit the current one and fills its define table; the two assertions below hold
    // the test to that starting point.
    LoadCircuitDefinitionsForFormulas(open, 0);
    ASSERT_EQ(CurrentCircuitDocument(), open);
    ASSERT_GT(GetDefineTable(open)->count, 0);
    CalculatorSources sources;
    // Both circuits define RX. The result 3000 and not 5000 shows that the current circuit goes
    // before the active one.
    sources.analysisOpen = true;
    sources.activeCircuit = other;
    int code = -1;
    EXPECT_EQ(Calculate("RX", sources, &code), "3.0000000000000000E+03");
    EXPECT_EQ(code, kOk);
    // Neither the circuit nor its defines went away.
    EXPECT_EQ(CurrentCircuitDocument(), open);
    EXPECT_GT(GetDefineTable(open)->count, 0);
    // With defines of its own the current circuit is used outside an analysis too.
    sources.analysisOpen = false;
    EXPECT_EQ(Calculate("RX", sources, &code), "3.0000000000000000E+03");
    EXPECT_EQ(CurrentCircuitDocument(), open);
    // These defines were loaded by the test and not by a calculation, so the test clears them
    // itself.
    ClearCompileArrays(open, kClearAllCompileArrays);
}

TEST_F(CalculatorText, DerivativesNameTheirVariable) {
    char out[compiler::kCalculatorResultSize];
    std::string variable = "X";
    ASSERT_EQ(EvaluateCalculatorText(nullptr, out, sizeof out, "X^3", &variable, {}), 0);
    // The expected text comes from the differentiator itself, so the test checks that the
    // calculator passes the derivative through, not how it is written. The name is a separate copy
    // because the differentiator takes it by pointer.
    std::string expected, name = "X";
    DifferentiateExpression("X^3", &name, &expected, Prefs().spiceType);
    EXPECT_EQ(out, expected);
    EXPECT_NE(std::string(out).find('X'), std::string::npos) << out;
    // Without a variable the first one of the text is taken and named.
    variable.clear();
    ASSERT_EQ(EvaluateCalculatorText(nullptr, out, sizeof out, "Y*Y", &variable, {}), 0);
    EXPECT_EQ(variable, "Y");
}

TEST_F(CalculatorText, TheRecentListIsASectionOfTheSettingsFile) {
    RecentList& recent = compiler::Calculator().recent;
    recent.Clear();
    recent.Init(compiler::kCalculatorRecentCount, "EXPRESSION_", "DERIVATIVE_", true);
    // Twelve entries go into a list of ten with the newest first: "1+11" becomes row 1, "1+2" row
    // 10, and "1+0" and "1+1" drop out. Only the newest has a derivative variable.
    for (int i = 0; i < 12; ++i) recent.Add(("1+" + std::to_string(i)).c_str(), 0, i == 11 ? "X" : "");
    const int row = FindSettingsSection("Last Used Calculator Expressions");
    ASSERT_GE(row, 0);
    SettingsSectionRoutine routine = SettingsSectionRoutineAt(row);
    ASSERT_NE(routine, nullptr);
    const std::string path = dir_.File("section.dat");
    {
        SectionFile out;
        ASSERT_EQ(out.CreateText(path.c_str()), 0);
        // The same routine writes or reads the section, depending on how the file was opened;
        // below it is called again on a file opened for reading.
        ASSERT_EQ(routine(out), 0);
        ASSERT_EQ(out.Close(), 0);
    }
    std::string text;
    {
        FILE* file = std::fopen(path.c_str(), "r");
        ASSERT_NE(file, nullptr);
        char line[256];
        while (std::fgets(line, sizeof line, file)) text += line;
        std::fclose(file);
    }
    EXPECT_NE(text.find("Max=10"), std::string::npos) << text;
    EXPECT_NE(text.find("EXPRESSION_1=1+11"), std::string::npos) << text;
    EXPECT_NE(text.find("DERIVATIVE_1=X"), std::string::npos) << text;
    EXPECT_NE(text.find("EXPRESSION_10=1+2"), std::string::npos) << text;
    // An empty second text gets no line at all, which is why reading back accepts either null or
    // an empty string for row 1.
    EXPECT_EQ(text.find("DERIVATIVE_2"), std::string::npos) << text;
    EXPECT_EQ(text.find("EXPRESSION_11"), std::string::npos) << text;
    // Read back at the next start.
    recent.Init(compiler::kCalculatorRecentCount, "EXPRESSION_", "DERIVATIVE_", true);
    {
        SectionFile in;
        ASSERT_EQ(in.OpenText(path.c_str()), 0);
        EXPECT_EQ(routine(in), 0);
        in.Close();
    }
    ASSERT_EQ(recent.Count(), 10);
    EXPECT_STREQ(recent.Text(0), "1+11");
    EXPECT_STREQ(recent.SecondText(0), "X");
    EXPECT_TRUE(!recent.SecondText(1) || !*recent.SecondText(1));
    EXPECT_STREQ(recent.Text(9), "1+2");
    // The list belongs to the shared calculator, so it is set up afresh after the test.
    recent.Init(compiler::kCalculatorRecentCount, "EXPRESSION_", "DERIVATIVE_", true);
}

}  // namespace
