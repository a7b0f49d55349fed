// The Path dialog over a small digital deck: its rows, their delays, the
// ways in by part, and the analysis commands it holds back while open.
#include "analysis/ui/pathdlg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/ui/commands.h"
#include "compiler/compiled.h"
#include "compiler/defines.h"
#include "compiler/driver.h"
#include "compiler/spicereader.h"
#include "compiler/support.h"
#include "document/ctdoc.h"
#include "document/spicedoc.h"
#include "expr/runstate.h"
#include "platform/command.h"
#include "platform/ui/print.h"
#include "shell/document.h"
#include "tests/support/shipped_library.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"

namespace {

const char* const kPathDeck =
    "paths\n"
    "V1 A 0 DC 1\n"
    "R1 A 0 1K\n"
    "U1 STIM(1,1) $G_DPWR $G_DGND S IO\n"
    "+ 0 0\n"
    "U2 INV $G_DPWR $G_DGND S X G1 IO\n"
    "U3 AND(2) $G_DPWR $G_DGND X S Y G2 IO\n"
    "U4 BUF $G_DPWR $G_DGND X Z G2 IO\n"
    ".MODEL G1 UGATE(TPLHTY=2N TPHLTY=3N)\n"
    ".MODEL G2 UGATE(TPLHTY=5N TPHLTY=7N)\n"
    ".MODEL IO UIO\n"
    ".END\n";

class PathDialog : public ::testing::Test {
protected:
    void SetUp() override { library_.emplace(dir_); }
    void TearDown() override {
        ClosePathDialog();
        if (document_) {
            ReleaseCompiledCircuit(document_.get());
            ReleaseSpiceReader(document_.get());
            ReleaseDefineTable(document_.get());
        }
        ClearRunContext();
        library_.reset();
    }
    std::vector<std::vector<std::string>> Rows() {
        std::vector<std::vector<std::string>> rows;
        for (int r = 0; r < PathRowCount(); ++r) {
            rows.emplace_back();
            for (int c = 0; c < 4; ++c) rows.back().push_back(PathCellText(r, c));
        }
        return rows;
    }
    void Open(const char* deck, const std::string& from = {}, const std::string& to = {}) {
        document_ = MakeSpiceTextDocument(dir_.File("deck.ckt").c_str(), deck);
        ASSERT_EQ(0, OpenPathDialog(document_.get(), from, to)) << LastMessageText();
        ASSERT_TRUE(PathDialogOpen());
    }

    twtest::TempDir dir_{"tw_path_dialog"};
    std::optional<twtest::ScopedShippedLibrary> library_;
    std::unique_ptr<CCTDoc> document_;
    ScopedTestReporter reporter_{[](const MessageRequest&) { return platform::dlgid::Ok; }};
};

// Closing the circuit takes the dialog with it and releases what it kept, so
// that nothing is left pointing at the closed circuit.
TEST_F(PathDialog, GoesWithItsCircuit) {
    Open(kPathDeck);
    document_->autoDelete = false;
    document_->OnCloseDocument();
    EXPECT_FALSE(PathDialogOpen());
    EXPECT_EQ(nullptr, FindCompiledCircuit(document_.get()));
    EXPECT_EQ(0, PathRowCount());
    ClosePathDialog();
}

TEST_F(PathDialog, ListsEveryPathWithItsDelays) {
    Open(kPathDeck);
    // Through the inverter a rising end starts from 0: 2 + 5 ns; falling 3 + 7 ns.
    const std::vector<std::vector<std::string>> expected = {
        {"0000", "U1 U2 U3 ", "7n", "10n"},
        {"0001", "U1 U2 U4 ", "7n", "10n"},
        {"0002", "U1 U3 ", "5n", "7n"},
    };
    EXPECT_EQ(expected, Rows());
    EXPECT_EQ(std::vector<std::string>{}, PathDialogLayoutFaults());
    // The dialog keeps its compilation: no analysis starts meanwhile.
    platform::CommandState start(kCmdAnalysisTransient);
    ASSERT_TRUE(AnalysisCommands().OnUpdateCommand(start));
    EXPECT_FALSE(start.Enabled());
    platform::CommandState paths(kCmdShowAllPaths);
    EXPECT_TRUE(AnalysisCommands().OnUpdateCommand(paths));
    // Dragged larger, the list takes the room and the buttons stay one row
    // under it, in order; smaller than at the start it does not go.
    const platform::Rect list = PathDialogControlRect(kIdPathList);
    ResizePathDialog(list.right + 100, list.bottom + 100);
    const platform::Rect larger = PathDialogControlRect(kIdPathList);
    EXPECT_GT(larger.Width(), list.Width());
    EXPECT_GT(larger.Height(), list.Height());
    ResizePathDialog(list.right + 400, list.bottom + 300);
    EXPECT_EQ(larger.Width() + 300, PathDialogControlRect(kIdPathList).Width());
    EXPECT_EQ(larger.Height() + 200, PathDialogControlRect(kIdPathList).Height());
    int left = 0;
    for (int id : {kIdPathClose, kIdPathColor, kIdPathPrint, kIdPathHelp}) {
        const platform::Rect button = PathDialogControlRect(id);
        EXPECT_GT(button.left, left) << id;
        EXPECT_GT(button.top, PathDialogControlRect(kIdPathList).bottom) << id;
        left = button.right;
    }
    EXPECT_EQ(std::vector<std::string>{}, PathDialogLayoutFaults());
    ResizePathDialog(10, 10);
    EXPECT_EQ(list, PathDialogControlRect(kIdPathList));
    // A second opening brings the open dialog forward and keeps its rows.
    ASSERT_EQ(0, OpenPathDialog(document_.get(), {}, {}));
    EXPECT_EQ(3, PathRowCount());
    ClosePathDialog();
    EXPECT_FALSE(PathDialogOpen());
    EXPECT_EQ(nullptr, FindCompiledCircuit(document_.get()));
}

TEST_F(PathDialog, PartsChooseWhereThePathsBeginAndEnd) {
    const struct {
        const char* from;
        const char* to;
        std::vector<std::string> paths;
    } cases[] = {
        {"U2", "", {"U2 U3 ", "U2 U4 "}},  // from a gate
        {"U1", "U3", {"U1 U2 U3 ", "U1 U3 "}},
        {"U1", "U1", {"U1 "}},
        {"U4", "U3", {}},  // not reached
        {"R1", "", {}},    // not a digital part
    };
    for (const auto& c : cases) {
        Open(kPathDeck, c.from, c.to);
        std::vector<std::string> paths;
        for (const auto& row : Rows()) paths.push_back(row[1]);
        EXPECT_EQ(c.paths, paths) << c.from << " " << c.to;
        ClosePathDialog();
        ReleaseSpiceReader(document_.get());
        ReleaseDefineTable(document_.get());
    }
}

// Gates inside a subcircuit are on the paths.
TEST_F(PathDialog, PathsRunThroughSubcircuits) {
    std::string deck = kPathDeck;
    deck.replace(deck.find("U2 INV"), std::string("U2 INV $G_DPWR $G_DGND S X G1 IO\n").size(),
                 ".SUBCKT NOT IN OUT\nU2 INV $G_DPWR $G_DGND IN OUT G1 IO\n.ENDS\nX1 S X NOT\n");
    Open(deck.c_str());
    const std::vector<std::vector<std::string>> expected = {
        {"0000", "U1 U3 ", "5n", "7n"},
        {"0001", "U1 U2 U3 ", "7n", "10n"},
        {"0002", "U1 U2 U4 ", "7n", "10n"},
    };
    EXPECT_EQ(expected, Rows());
}

TEST_F(PathDialog, AFailingCompilationOpensNothing) {
    document_ = MakeSpiceTextDocument(dir_.File("deck.ckt").c_str(), "bad\nV1 A 0 DC 1\nD1 A 0 NOSUCHMODEL\n.END\n");
    EXPECT_NE(0, OpenPathDialog(document_.get(), {}, {}));
    EXPECT_FALSE(PathDialogOpen());
    EXPECT_EQ(nullptr, FindCompiledCircuit(document_.get()));
}

// The dialog runs nothing: a loop of voltage sources, which stops a
// simulation's compile, does not keep it from listing the paths.
TEST_F(PathDialog, AVoltageLoopDoesNotStopThePathAnalysis) {
    std::string deck = kPathDeck;
    deck.insert(deck.find("R1 A 0"), "V2 A 0 DC 2\n");
    Open(deck.c_str());
    EXPECT_EQ(3, PathRowCount());
    ClosePathDialog();
    EXPECT_FALSE(document_->build.pathAnalysis);
    EXPECT_NE(0, RunCircuitCompiler(document_.get(), 0));
}

TEST(PathPrinting, PathTextsWrapAtBlanksUnderTheirColumn) {
    // One unit per character.
    const auto measure = [](std::string_view text) { return static_cast<int>(text.size()); };
    const struct {
        const char* text;
        int width;
        std::vector<std::string> pieces;
    } cases[] = {
        {"U1 U2 U3 ", 9, {"U1 U2 U3 "}},                       // fits
        {"U1 U2 U3 ", 0, {"U1 U2 U3 "}},                       // no column width: whole
        {"U1 U2 U3 U4 ", 6, {"U1 U2", "U3 U4"}},               // cut before the blank
        {"U1 LONGNAME U3 ", 5, {"U1", "LONGN", "AME", "U3"}},  // a word wider than the column is cut
    };
    for (const auto& c : cases) EXPECT_EQ(c.pieces, WrapPathText(c.text, c.width, measure)) << c.text;
}

TEST_F(PathDialog, PrintsTheListOnPagesOfItsOwn) {
    std::vector<PathRow> rows;
    for (int i = 0; i < 400; ++i)
        rows.push_back({"000" + std::to_string(i % 10),
                        "U1 U2 U3 U4 U5 U6 U7 U8 U9 U10 U11 U12 U13 U14 U15 U16 U17 U18 "
                        "U19 U20 U21 U22 U23 U24 U25 U26 U27 U28 U29 U30 U31 U32 U33 U34 U35",
                        "7n", "10n"});
    platform::PrintSettings settings;
    settings.outputFile = dir_.File("paths.pdf");
    ASSERT_TRUE(PrintPathRows(rows, settings, "deck.ckt"));
    std::ifstream pdf(settings.outputFile, std::ios::binary);
    std::string head(4, '\0');
    ASSERT_TRUE(pdf.read(head.data(), 4));
    EXPECT_EQ("%PDF", head);
    EXPECT_FALSE(PrintPathRows({}, settings, "deck.ckt"));

    // Print in the dialog, on a machine without a printer: a PDF beside the circuit.
    if (!platform::ListPrinters().empty()) return;
    Open(kPathDeck);
    EXPECT_TRUE(PrintPathDialogList());
    EXPECT_TRUE(std::filesystem::exists(dir_.File("deck-paths.pdf")));
}

}  // namespace
