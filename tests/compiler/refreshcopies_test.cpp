// Library models copied into a SPICE text circuit and brought up to date.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "compiler/refreshmodels.h"
#include "core/memory.h"
#include "core/paths.h"
#include "document/ctdoc.h"
#include "document/partmodels.h"
#include "document/parts.h"
#include "document/spicedoc.h"
#include "models/binlib.h"
#include "models/modeltypes.h"
#include "tests/support/tempdir.h"

namespace {

// Serves both as library content and as the text expected in the circuit, so a copied definition
// must match it character for character, apart from carriage returns.
constexpr char kDivider[] = ".SUBCKT DIV IN OUT\nR1 IN OUT 1k\nR2 OUT 0 1k\n.ENDS DIV\n";

// Each test makes a SPICE text circuit, lets RefreshModelCopies add missing library models (false)
// or also bring copies up to date (true), and compares the page text afterwards. A fourth argument
// of true takes in subcircuit definitions as well. The path setting and the home directory point
// at a temporary directory for the length of a test, so only the libraries written here are found.
class RefreshCopiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.Valid());
        savedLibrary_ = GetPathSetting(kPathLibrary);
        SetPathSetting(kPathLibrary, dir_.c_str());
        SetHomeDirectory(dir_.c_str());
        // The master file names MINE.LIB, so its models are found without a .LIB line in the
        // circuit.
        dir_.Write("NOM.LIB", "* master\n.LIB \"MINE.LIB\"\n");
        WriteLibrary(50, 7);
        // QINC is also in MINE.LIB, with BF=44; a circuit that includes this file has the model
        // already and must not get the library's.
        dir_.Write("parts.inc", ".MODEL QINC NPN (BF=33)\n");
    }
    void TearDown() override {
        SetPathSetting(kPathLibrary, savedLibrary_.c_str());
        SetHomeDirectory(nullptr);
    }
    // The library, dated later than any earlier version so that its index is made again.
    void WriteLibrary(int bf, int nf) {
        // The second gain is written with a 0 behind it: WriteLibrary(50, 7) gives QLIB BF=50 and
        // QTWO BF=70. QTWO is split over a "+" line, and QMINE differs from the one the circuits
        // define themselves, so a wrong replacement would show as BF=999.
        const std::string path =
            dir_.Write("MINE.LIB", "* mine\n.MODEL QLIB NPN (BF=" + std::to_string(bf) +
                                       " IS=1e-15)\n.MODEL QTWO PNP (BF=" + std::to_string(nf) +
                                       "0\n+ IS=2e-15)\n.MODEL QMINE NPN (BF=999)\n.MODEL QINC NPN (BF=44)\n" + kDivider);
        // Shared by all tests of the process and raised on each call, so two versions written
        // within one tick of the clock still get different dates.
        static int stamp = 0;
        std::filesystem::last_write_time(
            path, std::filesystem::file_time_type::clock::now() + std::chrono::seconds(10 * ++stamp));
    }
    // For a SPICE text this page holds the whole circuit. Carriage returns are dropped so that the
    // expected texts can be written with plain line feeds.
    std::string PageText() {
        char* text = CopyTextPageText(document_.get(), document_->GetModelsPageIndex());
        std::string out = text ? text : "";
        FreeString(&text);
        std::erase(out, '\r');
        return out;
    }
    // Counts every place where the part occurs, moving on by one character after each find.
    static size_t Count(const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }

    twtest::TempDir dir_{"tw_refresh"};
    // Counts the saves of the binary library within one test, dating the first 10 seconds ahead
    // and the second 20.
    int stamp_ = 0;
    std::string savedLibrary_;
    std::unique_ptr<CCTDoc> document_;
};

TEST_F(RefreshCopiesTest, AddsEachLibraryModelOnceBeforeEndAndUpdateReplacesCopies) {
    document_ = MakeSpiceTextDocument(dir_.File("amp.ckt").c_str(),
                                      "amplifier\n"
                                      ".INC \"parts.inc\"\n"
                                      "Q1 C B 0 QLIB\n"
                                      "Q2 C B 0 QLIB\n"
                                      "Q3 C B 0 QTWO\n"
                                      "Q4 C B 0 QMINE\n"
                                      "Q5 C B 0 QINC\n"
                                      "R1 C 0 1k\n"
                                      "R2 B 0 1k\n"
                                      ".MODEL QMINE NPN (BF=5)\n"
                                      ".END\n");
    ASSERT_NE(document_, nullptr);
    compiler::RefreshCounts counts;
    ASSERT_EQ(compiler::RefreshModelCopies(document_.get(), false, &counts), 0);
    // Five transistors, two copies: QLIB is used twice but copied once, QTWO once, QMINE is the
    // circuit's own and QINC comes from the included file.
    EXPECT_EQ(counts.added, 2);
    const std::string library = dir_.File("MINE.LIB");
    const std::string added = PageText();
    // After an empty line, before .END, in the order the parts were read.
    const std::string qlib = "*** From file " + library + "\n.MODEL QLIB NPN (BF=50 IS=1E-15)\n";
    // A copy is written anew, not taken over letter by letter: the two library lines become one
    // and 2e-15 becomes 2E-15.
    const std::string qtwo = "*** From file " + library + "\n.MODEL QTWO PNP (BF=70 IS=2E-15)\n";
    // Either order of the two copies passes. The empty line stands only before the first of them.
    EXPECT_TRUE(added.ends_with(".MODEL QMINE NPN (BF=5)\n\n" + qlib + qtwo + ".END\n") ||
                added.ends_with(".MODEL QMINE NPN (BF=5)\n\n" + qtwo + qlib + ".END\n"))
        << added;
    // The circuit's own model and the included one stay as they are.
    EXPECT_EQ(Count(added, ".MODEL QMINE"), 1u);
    // The type name is part of the search because the line of Q5 mentions QINC as well.
    EXPECT_EQ(added.find("QINC NPN"), std::string::npos);

    // The copies now count as models of the circuit, so a second Add finds nothing to do. The
    // counts are those of the latest call, not a running total.
    ASSERT_EQ(compiler::RefreshModelCopies(document_.get(), false, &counts), 0);
    EXPECT_EQ(counts.added, 0);
    EXPECT_EQ(PageText(), added);

    // The library changes: Add leaves the copies, Update takes the new texts.
    WriteLibrary(60, 8);
    ASSERT_EQ(compiler::RefreshModelCopies(document_.get(), false, &counts), 0);
    EXPECT_EQ(counts.added + counts.updated, 0);
    ASSERT_EQ(compiler::RefreshModelCopies(document_.get(), true, &counts), 0);
    EXPECT_EQ(counts.updated, 2);
    EXPECT_EQ(counts.added, 0);
    const std::string updated = PageText();
    // The expected page is the earlier one with just the two gains exchanged, so the source lines,
    // the order and the rest of the circuit must be unchanged. "(BF=50 " with its blank cannot hit
    // the "(BF=5)" of QMINE.
    std::string want = added;
    want.replace(want.find("(BF=50 "), 7, "(BF=60 ");
    want.replace(want.find("(BF=70 "), 7, "(BF=80 ");
    EXPECT_EQ(updated, want);
    EXPECT_NE(updated.find(".MODEL QMINE NPN (BF=5)\n"), std::string::npos);
    // Nothing left to do.
    ASSERT_EQ(compiler::RefreshModelCopies(document_.get(), true, &counts), 0);
    EXPECT_EQ(counts.updated + counts.added, 0);
    EXPECT_EQ(PageText(), updated);
}

TEST_F(RefreshCopiesTest, ASubcircuitCalledThreeTimesIsCopiedOnceBeforeEnd) {
    document_ = MakeSpiceTextDocument(dir_.File("div.ckt").c_str(),
                                      "dividers\n"
                                      "V1 A 0 1\n"
                                      "X1 A B DIV\n"
                                      "X2 B C DIV\n"
                                      "X3 C D DIV\n"
                                      "R9 D 0 1k\n"
                                      ".END\n");
    ASSERT_NE(document_, nullptr);
    // Taken from the page before any call, as the text that a run without subcircuits must leave
    // alone.
    const std::string bare = PageText();
    compiler::RefreshCounts counts;
    // Model statements alone leave the definition in its library.
    ASSERT_EQ(compiler::RefreshModelCopies(document_.get(), false, &counts), 0);
    EXPECT_EQ(counts.subcircuits, 0);
    EXPECT_EQ(PageText(), bare);

    ASSERT_EQ(compiler::RefreshModelCopies(document_.get(), false, &counts, true), 0);
    EXPECT_EQ(counts.subcircuits, 1);
    EXPECT_EQ(counts.added, 0);
    const std::string copied = PageText();
    // The source line of a subcircuit has two blanks after the stars, that of a model only one.
    // The definition itself follows unchanged and .END stays last.
    EXPECT_EQ(copied, "dividers\nV1 A 0 1\nX1 A B DIV\nX2 B C DIV\nX3 C D DIV\nR9 D 0 1k\n\n***  From file " +
                          dir_.File("MINE.LIB") + "\n" + kDivider + ".END\n");
    // The definition is the circuit's own now.
    ASSERT_EQ(compiler::RefreshModelCopies(document_.get(), false, &counts, true), 0);
    // Calls to DIV are now met by the definition in the circuit, so it is not copied a second
    // time.
    EXPECT_EQ(counts.subcircuits, 0);
    EXPECT_EQ(PageText(), copied);
}

// A copy that grows by a line moves the copies below it: the second copy is
// found where the first one's new line pushed it, in the same run.
TEST_F(RefreshCopiesTest, UpdateKeepsTheLinesOfTheStatementsBelowAGrowingCopy) {
    document_ = MakeSpiceTextDocument(dir_.File("amp.ckt").c_str(),
                                      "amplifier\n"
                                      "Q1 C B 0 QLIB\n"
                                      "Q3 C B 0 QTWO\n"
                                      "R1 C 0 1k\n"
                                      "R2 B 0 1k\n"
                                      ".END\n");
    ASSERT_NE(document_, nullptr);
    compiler::RefreshCounts counts;
    ASSERT_EQ(compiler::RefreshModelCopies(document_.get(), false, &counts), 0);
    ASSERT_EQ(counts.added, 2);
    const std::string library = dir_.File("MINE.LIB");
    // Here the order is fixed: QLIB must stand above QTWO, or its growth would move nothing that
    // is still to be updated.
    ASSERT_TRUE(PageText().ends_with("\n\n*** From file " + library + "\n.MODEL QLIB NPN (BF=50 IS=1E-15)\n" +
                                     "*** From file " + library + "\n.MODEL QTWO PNP (BF=70 IS=2E-15)\n.END\n"))
        << PageText();

    // QLIB now runs over two lines, QTWO changed too.
    const std::string path =
        dir_.Write("MINE.LIB",
                   "* mine\n.MODEL QLIB NPN (BF=60 IS=1e-15 VAF=74 IKF=0.3 ISE=1e-14 NE=1.5 BR=7 NR=1 VAR=20 "
                   "IKR=0.1 RB=10)\n.MODEL QTWO PNP (BF=90\n+ IS=2e-15)\n");
    // Written without this, the file would be dated now, which is before the date WriteLibrary set
    // ahead for the first version, and the old index could still be used.
    std::filesystem::last_write_time(path,
                                     std::filesystem::file_time_type::clock::now() + std::chrono::seconds(100));
    ASSERT_EQ(compiler::RefreshModelCopies(document_.get(), true, &counts), 0);
    EXPECT_EQ(counts.updated, 2);
    const std::string updated = PageText();
    const size_t qlib = updated.find(".MODEL QLIB NPN (BF=60 ");
    ASSERT_NE(qlib, std::string::npos) << updated;
    // The search takes in QTWO's source line and the .END after it, so a copy written at its old
    // place, over the tail of QLIB, would not be found.
    const size_t qtwo = updated.find("*** From file " + library + "\n.MODEL QTWO PNP (BF=90 IS=2E-15)\n.END\n");
    ASSERT_NE(qtwo, std::string::npos) << updated;
    // Makes sure that QLIB did run on to a "+" line; without one the test would pass without
    // moving anything.
    EXPECT_NE(updated.substr(qlib, qtwo - qlib).find("\n+ "), std::string::npos) << updated;

}

// Where the circuit was saved, its own file is one of its libraries: Update
// looks past it. Only models a part uses are refreshed; a copy no part uses
// and the circuit's own statements keep their texts.
TEST_F(RefreshCopiesTest, UpdateLooksPastTheCircuitsOwnFileAndLeavesUnusedCopies) {
    const std::string library = dir_.File("MINE.LIB");
    // Two copies with outdated gains and one model of the circuit's own. QTWO has no part using
    // it; QMINE has a part but no source line above it.
    const std::string circuit = "amplifier\n"
                                "Q1 C B 0 QLIB\n"
                                "Q4 C B 0 QMINE\n"
                                "R1 C 0 1k\n"
                                "R2 B 0 1k\n"
                                ".MODEL QMINE NPN (BF=5)\n"
                                "\n*** From file " + library + "\n.MODEL QTWO PNP (BF=1)\n" +
                                "*** From file " + library + "\n.MODEL QLIB NPN (BF=2)\n.END\n";
    // The same text is on disk under the document's own name. If that file served as a library,
    // QLIB would be found there with BF=2 and seem current.
    dir_.Write("saved.ckt", circuit);
    document_ = MakeSpiceTextDocument(dir_.File("saved.ckt").c_str(), circuit.c_str());
    ASSERT_NE(document_, nullptr);
    compiler::RefreshCounts counts;
    // Add has nothing to bring in: both models in use are in the circuit, however old their
    // values.
    ASSERT_EQ(compiler::RefreshModelCopies(document_.get(), false, &counts), 0);
    EXPECT_EQ(counts.added + counts.updated, 0);
    EXPECT_EQ(PageText(), circuit);
    ASSERT_EQ(compiler::RefreshModelCopies(document_.get(), true, &counts), 0);
    // Only QLIB changes. QTWO keeps BF=1 as nothing uses it, and QMINE keeps BF=5 although the
    // library has 999.
    EXPECT_EQ(counts.updated, 1);
    EXPECT_EQ(counts.added, 0);
    std::string want = circuit;
    // 22 is the length of the statement being replaced; its source line stays.
    want.replace(want.find(".MODEL QLIB NPN (BF=2)"), 22, ".MODEL QLIB NPN (BF=50 IS=1E-15)");
    EXPECT_EQ(PageText(), want);
}

TEST_F(RefreshCopiesTest, UpdateReplacesACopiedSubcircuitByTheLibrarysDefinition) {
    document_ = MakeSpiceTextDocument(dir_.File("div.ckt").c_str(),
                                      "dividers\nV1 A 0 1\nX1 A B DIV\nX2 B C DIV\nR9 C 0 1k\n.END\n");
    ASSERT_NE(document_, nullptr);
    compiler::RefreshCounts counts;
    // Update also adds what is missing: the first copy counts under subcircuits, and later
    // replacements under subcircuitsUpdated.
    ASSERT_EQ(compiler::RefreshModelCopies(document_.get(), true, &counts, true), 0);
    ASSERT_EQ(counts.subcircuits, 1);
    const std::string copied = PageText();

    // One line longer than the first version and with another R1, so the whole definition has to
    // be exchanged, not just a value in it.
    const std::string changed = ".SUBCKT DIV IN OUT\nR1 IN OUT 2k\nR3 IN OUT 1MEG\nR2 OUT 0 1k\n.ENDS DIV\n";
    const std::string path = dir_.Write("MINE.LIB", "* mine\n" + std::string(changed));
    std::filesystem::last_write_time(path,
                                     std::filesystem::file_time_type::clock::now() + std::chrono::seconds(100));
    // Add leaves the copy alone.
    ASSERT_EQ(compiler::RefreshModelCopies(document_.get(), false, &counts, true), 0);
    EXPECT_EQ(counts.subcircuits + counts.subcircuitsUpdated, 0);
    EXPECT_EQ(PageText(), copied);
    ASSERT_EQ(compiler::RefreshModelCopies(document_.get(), true, &counts, true), 0);
    EXPECT_EQ(counts.subcircuitsUpdated, 1);
    EXPECT_EQ(counts.subcircuits, 0);
    std::string want = copied;
    // Only the definition differs from the earlier page; the source line above it and the calls
    // stay.
    want.replace(want.find(kDivider), std::strlen(kDivider), changed);
    EXPECT_EQ(PageText(), want);
    // Current now; the circuit's own call and name are as they were.
    ASSERT_EQ(compiler::RefreshModelCopies(document_.get(), true, &counts, true), 0);
    // Comparing the copy with the library finds no difference now, so a repeated Update must
    // neither count nor write.
    EXPECT_EQ(counts.subcircuits + counts.subcircuitsUpdated, 0);
    EXPECT_EQ(PageText(), want);
    EXPECT_EQ(Count(want, ".SUBCKT DIV "), 1u);
}

// A SPICE text reads nothing after its .END: a model written for a part goes before it.
TEST_F(RefreshCopiesTest, AModelWrittenForAPartGoesBeforeTheEndOfASpiceText) {
    document_ = MakeSpiceTextDocument(dir_.File("amp.ckt").c_str(), "amplifier\nQ1 C B 0 QNEW\nR1 C 0 1k\n.END\n");
    ASSERT_NE(document_, nullptr);
    PartModelParams fresh;
    // No library has QNEW, so the statement starts from the defaults and is written by StoreModel,
    // not by a refresh.
    ASSERT_TRUE(PartModels().DefaultModel(kModelNpn, "QNEW", &fresh));
    ASSERT_EQ(PartModels().StoreModel(document_.get(), fresh), 0);
    const std::string text = PageText();
    // A model stored this way follows the last part directly, with neither an empty line nor a
    // source line.
    EXPECT_EQ(text.rfind("amplifier\nQ1 C B 0 QNEW\nR1 C 0 1k\n.MODEL QNEW NPN", 0), 0u) << text;
    EXPECT_TRUE(text.ends_with("\n.END\n")) << text;
    EXPECT_EQ(Count(text, ".END"), 1u) << text;
}

// A binary library's model comes with its memo, and Update takes its changed value.
TEST_F(RefreshCopiesTest, ABinaryLibraryModelIsCopiedWithItsMemoAndUpdated) {
    const std::string lbr = dir_.File("MODELS.LBR");
    // Writes the library from scratch with the one diode, so two saves differ only in IS. A failed
    // assertion in here leaves the lambda, not the test.
    auto save = [&](double is) {
        ModelLibrary library;
        LibraryModel* m = library.AddNewModel(kModelDiode);
        CopyTextBounded(m->Name, "DLIB", sizeof m->Name);
        CopyTextBounded(m->Memo, "library diode", sizeof m->Memo);
        m->Values[FindModelParamIndex(kModelDiode, "IS")] = is;
        ASSERT_EQ(SaveModelLibrary(library, lbr.c_str()), 0);
        std::filesystem::last_write_time(lbr, std::filesystem::file_time_type::clock::now() +
                                                  std::chrono::seconds(10 * ++stamp_));
    };
    save(5e-15);
    document_ = MakeSpiceTextDocument(dir_.File("diode.ckt").c_str(),
                                      "diode\n.LIB \"MODELS.LBR\"\nV1 A 0 1\nD1 A 0 DLIB\n.END\n");
    ASSERT_NE(document_, nullptr);
    compiler::RefreshCounts counts;
    ASSERT_EQ(compiler::RefreshModelCopies(document_.get(), false, &counts), 0);
    EXPECT_EQ(counts.added, 1);
    const std::string added = PageText();
    // The memo gets a starred line of its own between the source line and the statement.
    const std::string head = "\n\n*** From file " + lbr + "\n*** library diode\n.MODEL DLIB D (";
    const size_t at = added.find(head);
    ASSERT_NE(at, std::string::npos) << added;
    // 5e-15 is written with the suffix for femto, and the bracket right behind it shows IS as the
    // last parameter.
    EXPECT_NE(added.find("IS=5F)", at), std::string::npos) << added;
    EXPECT_TRUE(added.ends_with(")\n.END\n")) << added;

    save(7e-15);
    ASSERT_EQ(compiler::RefreshModelCopies(document_.get(), true, &counts), 0);
    EXPECT_EQ(counts.updated, 1);
    const std::string updated = PageText();
    // Up to the opening bracket the page must be the same as before, so an update neither repeats
    // the source line nor adds a second memo.
    EXPECT_EQ(updated.substr(0, at + head.size()), added.substr(0, at + head.size()));
    EXPECT_NE(updated.find("IS=7F)", at), std::string::npos) << updated;
    EXPECT_EQ(updated.find("IS=5F"), std::string::npos) << updated;
}

// A digital primitive names its timing and interface models beside MODEL:
// both come from the library once, whatever the number of parts using them.
TEST_F(RefreshCopiesTest, TimingAndInterfaceModelsOfDigitalPartsAreCopied) {
    // Replaces the fixture's library. QLIB is in it as a model that no gate uses and that must
    // stay behind.
    const std::string path = dir_.Write("MINE.LIB", "* mine\n.MODEL DLYLIB UGATE (TPLHTY=5N)\n"
                                                    ".MODEL IOLIB UIO (DRVH=50)\n.MODEL QLIB NPN (BF=50)\n");
    std::filesystem::last_write_time(path,
                                     std::filesystem::file_time_type::clock::now() + std::chrono::seconds(100));
    document_ = MakeSpiceTextDocument(dir_.File("gates.ckt").c_str(),
                                      "gates\n"
                                      "U1 INV $G_DPWR $G_DGND A Y DLYLIB IOLIB\n"
                                      "U2 INV $G_DPWR $G_DGND Y Z DLYLIB IOLIB\n"
                                      "V1 A 0 5\n"
                                      ".END\n");
    ASSERT_NE(document_, nullptr);
    compiler::RefreshCounts counts;
    ASSERT_EQ(compiler::RefreshModelCopies(document_.get(), false, &counts), 0);
    // Two gates name the same two models, which makes two copies, not four.
    EXPECT_EQ(counts.added, 2);
    const std::string text = PageText();
    // Two source lines in all: one for each copied model, and none for QLIB.
    EXPECT_EQ(Count(text, "*** From file "), 2u) << text;
    EXPECT_EQ(Count(text, ".MODEL DLYLIB UGATE"), 1u) << text;
    EXPECT_EQ(Count(text, ".MODEL IOLIB UIO"), 1u) << text;
    EXPECT_TRUE(text.ends_with(")\n.END\n")) << text;
    ASSERT_EQ(compiler::RefreshModelCopies(document_.get(), false, &counts), 0);
    EXPECT_EQ(counts.added, 0);
}

TEST(FormatModelStatement, LongParameterListsContinueOnPlusLines) {
    ModelStatement st{};
    char name[] = "QLONG";
    // About 90 characters of parameters, more than one line of 80 can take, so at least one break
    // is needed.
    std::string params = "BF=100 IS=1e-15 VAF=74 IKF=0.3 ISE=1e-14 NE=1.5 BR=7 NR=1 VAR=20 IKR=0.1 RB=10 RC=1 CJE=2p";
    st.Name = name;
    st.Type = 2;
    // The statement only points at the local name and parameter buffers, which therefore have to
    // last until the text is formatted.
    st.ParamText = params.data();
    const std::string text = compiler::FormatModelStatement(st);
    EXPECT_EQ(text.rfind(".MODEL QLONG NPN (BF=100 ", 0), 0u) << text;
    size_t start = 0;
    // Goes from one line break to the next: each line before a break has at most 80 characters,
    // the break not counted, and what follows must begin with "+ ". The last line has no break
    // after it, so its length is not measured.
    for (size_t stop; (stop = text.find("\r\n", start)) != std::string::npos; start = stop + 2) {
        EXPECT_LE(stop - start, 80u) << text;
        EXPECT_EQ(text.compare(stop + 2, 2, "+ "), 0) << text;
    }
    // start moves only when a break was found; without this check a text on one overlong line
    // would pass the loop unseen.
    EXPECT_GT(start, 0u) << "no continuation line: " << text;
    // The text ends at the bracket, so the caller adds the final line end.
    EXPECT_EQ(text.back(), ')');
}

}  // namespace
