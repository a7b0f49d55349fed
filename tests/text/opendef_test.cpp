// Open Definition on a line of a SPICE text window: the include, the library
// text or the called subcircuit opens at its place; what cannot be opened is
// said, never waited for.
#include "text/opendef.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory.h"
#include "core/paths.h"
#include "core/result.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "document/parts.h"
#include "document/ui/docopen.h"
#include "models/binlib.h"
#include "models/modeltypes.h"
#include "platform/dialog.h"
#include "platform/app.h"
#include "platform/frame.h"
#include "shell/dialogs.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"
#include "text/editwnd.h"
#include "text/lbrdoc.h"
#include "text/textdoc.h"

namespace {

// Each test starts with a host window and a temporary directory holding a main deck, an include
// file and a text library. A test opens a document, asks for the definition behind a line, a grid
// text or a part, then uses FindOpen to see which file is open and the editor's caret or selection
// to see where it stands. Messages and modal questions go to scoped handlers, so a test can count
// them without a user. The document list, the main window and the library path are shared by the
// whole program, so TearDown has to put them back after each test.
class OpenDefinitionTest : public ::testing::Test {
protected:
    void SetUp() override {
        app_ = platform::Application::Instance();
        ASSERT_TRUE(host_.Create("Tarnwick", platform::Rect{0, 0, 800, 600}));
        app_->SetMainWindow(&host_);
        // The saved value must be read before SetPathSetting replaces it below, because TearDown
        // writes it back for the tests that follow.
        host_.Show(platform::show::Normal);
        // The library path holds only an empty default library.
        savedLibraryPath_ = GetPathSetting(kPathLibrary);
        dir_.Write("NOM.LIB", "* nothing\n");
        SetPathSetting(kPathLibrary, dir_.c_str());
        dir_.Write("PARTS.INC", "* parts\n.MODEL DX D(IS=1E-14)\n");
        dir_.Write("mylib.lib", "* library\n.MODEL QX NPN(BF=100)\n");
        // Names as users write them: beside the deck, in any case.
        deck_ =
            "Open definition\n"
            ".INCLUDE \"parts.inc\"\n"
            ".LIB mylib.lib\n"
            "x1 in out filt PARAMS: G=2 ; the filter\n"
            "+ H=3\n"
            "V1 in 0 1\n"
            "R2 out 0 1K\n"
            ".SUBCKT FILT a b PARAMS: G=1 H=1\n"
            "R1 a b 1K\n"
            ".ENDS\n"
            ".END\n";
        dir_.Write("main.ckt", deck_);
    }
    // The order matters: documents are closed while their host window still exists, and pending
    // events are delivered before it is destroyed. The main window pointer is cleared last of the
    // three, so the application does not keep the address of a fixture member that is about to go.
    void TearDown() override {
        CloseAllDocuments();
        app_->PumpEvents();
        host_.Destroy();
        app_->SetMainWindow(nullptr);
        SetPathSetting(kPathLibrary, savedLibraryPath_.c_str());
    }
    // Walks the program's document list and compares the full path exactly, case included. The
    // deck says "parts.inc" while the tests look for "PARTS.INC", so a match also shows that the
    // document carries the name as it is spelled on disk. Null means that no open document has the
    // path.
    static CDoc* FindOpen(const std::string& path) {
        for (CDoc* d = FirstDocument(); d; d = d->NextDocument())
            if (path == d->PathName()) return d;
        return nullptr;
    }
    platform::Application* app_ = nullptr;
    platform::MainFrame host_;
    twtest::TempDir dir_{"opendef_test"};
    std::string deck_;
    std::string savedLibraryPath_;
};

// Runs the editor's own command for each kind of line, so the path from command to opened document
// is covered as well as the lookup. The cases share one set of documents: what an earlier case
// opened is still open in the later ones.
TEST_F(OpenDefinitionTest, StatementAtTheCaretOpensItsDefinition) {
    const struct {
        int line;
        const char* opens;    // the file shown afterwards
        const char* caretAt;  // the main deck's text the caret goes to ("" not checked)
    } cases[] = {
        {1, "PARTS.INC", ""},
        {2, "mylib.lib", ""},
        {3, "main.ckt", ".SUBCKT FILT"},  // comment and PARAMS: cut off, name in any case
        {4, "main.ckt", ".SUBCKT FILT"},  // a continuation stands for its statement's first line
    };
    std::vector<int> shown;
    // Records the code of each message and answers 0, so the check after the loop can demand that
    // no case reported anything.
    ScopedTestReporter reporter([&](const MessageRequest& r) {
        shown.push_back(r.code());
        return 0;
    });
    for (const auto& c : cases) {
        int code = -1;
        CTxtDoc* main = OpenTextFile(dir_.File("main.ckt").c_str(), 0, &code);
        ASSERT_NE(main, nullptr);
        ASSERT_NE(main->Editor(), nullptr);
        TextBuffer& buffer = main->Editor()->Buffer();
        // An empty selection two characters into the line: the command has to work from the caret
        // alone, with no text selected.
        buffer.SetSel(buffer.LineIndex(c.line) + 2, buffer.LineIndex(c.line) + 2);
        ASSERT_TRUE(main->Editor()->RunEditCommand(editcmd::OpenDefinition));
        CDoc* opened = FindOpen(dir_.File(c.opens));
        ASSERT_NE(opened, nullptr) << "line " << c.line;
        if (c.caretAt[0]) {
            // A subcircuit defined in the deck itself must not open another document; the caret
            // moves within the same buffer instead.
            EXPECT_EQ(opened, main);
            EXPECT_EQ(buffer.Caret(), static_cast<int64_t>(std::string(buffer.Text()).find(c.caretAt))) << c.line;
        }
    }
    EXPECT_TRUE(shown.empty());
}

// Separates two outcomes: a statement that names a file which cannot be found gives a nonzero
// result and a message, while a line that names no definition gives 0 and stays silent.
TEST_F(OpenDefinitionTest, MissingIncludeIsReportedAndNothingOpens) {
    std::vector<int> shown;
    ScopedTestReporter reporter([&](const MessageRequest& r) {
        shown.push_back(r.code());
        return 0;
    });
    dir_.Write("broken.ckt", "Broken\nR1 1 0 1K\nV1 1 0 1\n.INCLUDE missing.inc\n.END\n");
    int code = -1;
    CTxtDoc* broken = OpenTextFile(dir_.File("broken.ckt").c_str(), 0, &code);
    ASSERT_NE(broken, nullptr);
    EXPECT_NE(OpenDefinitionOfLine(broken, broken->Editor(), 3), 0);
    EXPECT_FALSE(shown.empty());
    // The broken deck is the only document in the list, so the failed include left no empty window
    // behind.
    EXPECT_EQ(FirstDocument()->NextDocument(), nullptr);
    // Lines that define nothing open nothing.
    shown.clear();
    // Opened only after the check on the document list above, which would otherwise find a second
    // document.
    CTxtDoc* main = OpenTextFile(dir_.File("main.ckt").c_str(), 0, &code);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(OpenDefinitionOfText(main, "R2 out 0 1K", true), 0);
    // The deck has far fewer than 99 lines, so this covers a line number past the end: it counts
    // as nothing to open, not as an error.
    EXPECT_EQ(OpenDefinitionOfLine(main, main->Editor(), 99), 0);
    EXPECT_TRUE(shown.empty());
}

// The same statements placed as grid text objects, not typed in an editor. The include goes
// through OpenDefinitionOfObject, the dot command through HelpForObject.
TEST_F(OpenDefinitionTest, GridTextStatementsOpenTheirFileAndGiveTheirHelpTopic) {
    // Stands in for the help window and keeps the topic numbers in the order they are asked for.
    struct Help final : ContextHelpPort {
        void OpenContextHelp(platform::Window*, unsigned id) override { ids.push_back(id); }
        std::vector<unsigned> ids;
    };
    ScopedTestReporter quiet;
    int code = -1;
    CTxtDoc* main = OpenTextFile(dir_.File("main.ckt").c_str(), 0, &code);
    ASSERT_NE(main, nullptr);
    GridTextObject* include = main->NewGridText();
    ASSERT_NE(include, nullptr);
    SetString(&include->text, ".include parts.inc");
    // The name is relative and in lower case, yet the file beside the deck is found.
    EXPECT_EQ(OpenDefinitionOfObject(main, include), 0);
    EXPECT_NE(FindOpen(dir_.File("PARTS.INC")), nullptr);

    Help help;
    // The port is a local object, so the previous one has to be installed again before this test
    // returns; otherwise the program would be left with a dangling pointer.
    ContextHelpPort* previous = InstallContextHelp(&help);
    GridTextObject* tran = main->NewGridText();
    // The blanks before the dot are part of the case: the command must be recognized after them.
    SetString(&tran->text, "  .TRAN 1n 100n");
    HelpForObject(main, tran);
    SetString(&tran->text, "R1 1 0 1K");  // not a dot command: no help
    HelpForObject(main, tran);
    InstallContextHelp(previous);
    // Two calls but one topic: the number comes from .TRAN, and the resistor line added none.
    EXPECT_EQ(help.ids, std::vector<unsigned>{7006u});
}

// A subcircuit part of a schematic opens the file of its definition; the
// other calls of the circuit are not expanded for it.
TEST_F(OpenDefinitionTest, ASubcircuitPartOpensTheFileOfItsDefinition) {
    ScopedTestReporter quiet;
    dir_.Write("CELLS.LIB", "* cells\n.SUBCKT CELL A B\nR1 A B 5K\n.ENDS\n");
    auto circuit = std::make_unique<CCirDoc>();
    ASSERT_GE(circuit->GetTextPageIndex(), 0);
    StoreTextPageText(circuit.get(), circuit->GetTextPageIndex(), ".LIB cells.lib\n");
    ComponentDef definition;
    definition.type = kTypeSubckt;
    std::vector<SchematicObject*> calls;
    for (const char* name : {"X1", "X2"}) {
        SchematicObject* part = circuit->NewSchematicObject();
        part->objectKind = kObjectComponent;
        part->definition = &definition;
        part->level = 1;
        part->pinCount = 2;
        // Zeroed memory leaves the second pin on node 0, so only the first needs a value. Each
        // part runs from node 1 to ground.
        part->pinNodes = static_cast<int32_t*>(MemAllocZero(sizeof(int32_t) * 3));
        part->pinNodes[0] = 1;
        SetAttribute(circuit.get(), part, kAttrPart, name);
        SetAttribute(circuit.get(), part, kAttrName, "CELL");
        calls.push_back(part);
    }
    // The second call is used on purpose. X1 stands before it in the circuit, so code that
    // expanded the calls in order would reach X1 first.
    EXPECT_EQ(OpenDefinitionOfObject(circuit.get(), calls[1]), 0) << LastMessageText();
    EXPECT_NE(FindOpen(dir_.File("CELLS.LIB")), nullptr);
    // The exact count matters: an entry for X1 too would make the list longer than three, and the
    // last entry must name X2 as its caller.
    ASSERT_EQ(circuit->sourceFiles.size(), 3u);
    EXPECT_EQ(circuit->sourceFiles[2].caller, calls[1]);
}

// Parts of a schematic show where their definition stands: the statement
// selected on the text page or the drawing that holds it, or the file it is
// in opened at its line.
class PartDefinitionTest : public OpenDefinitionTest {
protected:
    void SetUp() override {
        OpenDefinitionTest::SetUp();
        circuit_ = dynamic_cast<CCirDoc*>(OpenNewCircuitWindow());
        ASSERT_NE(circuit_, nullptr);
        ASSERT_NE(circuit_->MainCTView(), nullptr);
        models_ = circuit_->GetModelsPageIndex();
        text_ = circuit_->GetTextPageIndex();
        ASSERT_GE(models_, 0);
        ASSERT_GE(text_, 0);
    }
    // Builds a part with a definition of its own and a single attribute that matters to the
    // lookup, such as the model name. The definitions are held by pointer, so the vector may grow
    // without moving one that an earlier part refers to. All the parts are called P1; the tests
    // tell them apart by the returned pointer.
    SchematicObject* AddPart(int type, int attribute, const char* value) {
        definitions_.push_back(std::make_unique<ComponentDef>());
        definitions_.back()->type = type;
        SchematicObject* part = circuit_->NewSchematicObject();
        part->objectKind = kObjectComponent;
        part->definition = definitions_.back().get();
        part->page = 0;
        part->x1 = 40;
        part->y1 = 40;
        SetAttribute(circuit_, part, kAttrPart, "P1");
        SetAttribute(circuit_, part, attribute, value);
        return part;
    }
    // Places a statement on the drawing, at a different position from the parts that AddPart
    // makes.
    GridTextObject* AddStatement(const char* text) {
        GridTextObject* statement = circuit_->NewGridText();
        SetString(&statement->text, text);
        statement->page = 0;
        statement->x = 200;
        statement->y = 100;
        return statement;
    }
    // The start of the selection in a page's editor and the line it is on.
    static int64_t SelectedLine(CCTDoc* document, int page) {
        const PageRecord* record = document->Page(page);
        if (!record || !record->editor) return -1;
        const TextBuffer& buffer = record->editor->Buffer();
        if (!buffer.HasSelection()) return -1;
        int64_t start = 0, end = 0;
        buffer.GetSel(&start, &end);
        return buffer.LineFromChar(start);
    }
    CCirDoc* circuit_ = nullptr;
    int models_ = -1;
    int text_ = -1;
    std::vector<std::unique_ptr<ComponentDef>> definitions_;
};

TEST_F(PartDefinitionTest, AModelOnATextPageIsSelectedThere) {
    std::vector<int> shown;
    ScopedTestReporter reporter([&](const MessageRequest& r) {
        shown.push_back(r.code());
        return 0;
    });
    // The text page holds an unrelated statement, so the models page is the only place where the
    // names can be found.
    StoreTextPageText(circuit_, text_, "* notes\n.DEFINE GAIN 2\n");
    StoreTextPageText(circuit_, models_,
                      "* models\n.MODEL DA D(IS=1E-15)\n\n.model db d(IS=1E-14\n+ RS=2)\n.MODEL QA NPN(BF=50)\n");
    // A name in any case, a statement continued on a second line, a model
    // after others of another type.
    const struct {
        int type;
        const char* model;
        int line;
    } cases[] = {{kTypeDiode, "db", 3}, {kTypeDiode, "DA", 1}, {kTypeNpn, "QA", 5}};
    // Lines are physical lines: DA is on 1, the blank line is 2, db is on 3 with its continuation
    // on 4, and QA is on 5. Skipping the blank or joining the continuation would shift the later
    // numbers.
    for (const auto& c : cases) {
        SchematicObject* part = AddPart(c.type, kAttrModel, c.model);
        // Going back to the drawing each time makes the page check below prove that this call
        // switched pages, not the one before it.
        circuit_->MainCTView()->ShowPage(0);
        EXPECT_EQ(OpenDefinitionOfObject(circuit_, part), 0) << LastMessageText();
        EXPECT_EQ(circuit_->paneCurrentPage[circuit_->activePane], models_) << c.model;
        EXPECT_EQ(SelectedLine(circuit_, models_), c.line) << c.model;
        part->objectKind = -1;  // out of the way of the next case
    }
    EXPECT_TRUE(shown.empty());
    // The compile's statement records are gone afterwards.
    for (PoolItem* item = circuit_->gridTexts.first; item; item = item->next)
        EXPECT_GE(static_cast<GridTextObject*>(item)->page, 0);
}

// Takes one circuit through three places a model can stand in: a statement on the drawing, a text
// library and a binary library. Parts from the earlier steps remain in the circuit during the
// later ones.
TEST_F(PartDefinitionTest, AModelPlacedOnTheDrawingOrInALibraryIsShownThere) {
    ScopedTestReporter quiet;
    StoreTextPageText(circuit_, text_, ".LIB mylib.lib\n");
    GridTextObject* placed = AddStatement(".MODEL DG D(IS=1E-12)");
    GridTextObject* other = AddStatement(".TRAN 1n 10n");
    // Selected beforehand so that the check below shows the old selection being dropped, not
    // merely the new one being added.
    other->state |= kObjectSelected;
    SchematicObject* diode = AddPart(kTypeDiode, kAttrModel, "DG");
    EXPECT_EQ(OpenDefinitionOfObject(circuit_, diode), 0) << LastMessageText();
    EXPECT_TRUE(placed->IsSelected());
    EXPECT_FALSE(other->IsSelected());

    // A text library's model: the library opens with its statement selected.
    SchematicObject* npn = AddPart(kTypeNpn, kAttrModel, "QX");
    EXPECT_EQ(OpenDefinitionOfObject(circuit_, npn), 0) << LastMessageText();
    auto* library = dynamic_cast<CCTDoc*>(FindOpen(dir_.File("mylib.lib")));
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(SelectedLine(library, 0), 1);

    // A binary library's model: the library's window opens on it.
    ModelLibrary binary;
    // Two models, and the one asked for is the second, so a window that merely opens on the first
    // entry would fail the name check.
    for (const char* name : {"DL1", "DL2"}) {
        LibraryModel* model = binary.AddNewModel(kModelDiode);
        CopyTextBounded(model->Name, name, sizeof model->Name);
    }
    ASSERT_EQ(SaveModelLibrary(binary, dir_.File("diodes.lbr").c_str()), 0);
    // Replaces the whole text of the page, so the text library has to be listed again. DL2 stands
    // only in the second library.
    StoreTextPageText(circuit_, text_, ".LIB mylib.lib\n.LIB diodes.lbr\n");
    SchematicObject* fromBinary = AddPart(kTypeDiode, kAttrModel, "DL2");
    EXPECT_EQ(OpenDefinitionOfObject(circuit_, fromBinary), 0) << LastMessageText();
    auto* window = dynamic_cast<CLBRDoc*>(FindOpen(dir_.File("diodes.lbr")));
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->SelectedModel(), nullptr);
    EXPECT_STREQ(window->SelectedModel()->Name, "DL2");
}

// With no definition to show, a diode falls back to its attribute dialog and the call still
// returns 0. A ground part with the same unknown model opens no dialog at all.
TEST_F(PartDefinitionTest, APartWhoseModelIsNowhereOpensItsAttributes) {
    ScopedTestReporter quiet;
    int asked = 0;
    // Counts the modal dialogs and cancels them at once; a real dialog would wait for input and
    // stop the test.
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest&) {
        ++asked;
        return 2;  // Cancel
    });
    SchematicObject* diode = AddPart(kTypeDiode, kAttrModel, "NOSUCH");
    EXPECT_EQ(OpenDefinitionOfObject(circuit_, diode), 0);
    EXPECT_EQ(asked, 1);
    SchematicObject* ground = AddPart(kTypeGround, kAttrModel, "NOSUCH");
    EXPECT_EQ(OpenDefinitionOfObject(circuit_, ground), 0);
    // Still 1 from the diode, so the ground part asked nothing.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(FirstDocument()->NextDocument(), nullptr);
}

// The data attribute names a .DEFINE, looked for both on the text page and among the statements on
// the drawing. The names and the keyword differ in case between part and statement.
TEST_F(PartDefinitionTest, ADigitalPartShowsTheDefineItsDataNames) {
    ScopedTestReporter quiet;
    StoreTextPageText(circuit_, text_, "* data\n\n.DEFINE PROG\n+ 0 1 1 0\n");
    GridTextObject* placed = AddStatement(".define TABLE2 1 0");
    SchematicObject* fromText = AddPart(kTypeFirstPla, kAttrData, "prog");
    EXPECT_EQ(OpenDefinitionOfObject(circuit_, fromText), 0) << LastMessageText();
    EXPECT_EQ(circuit_->paneCurrentPage[circuit_->activePane], text_);
    EXPECT_EQ(SelectedLine(circuit_, text_), 2);
    SchematicObject* fromDrawing = AddPart(kTypeFirstPla, kAttrData, "TABLE2");
    EXPECT_EQ(OpenDefinitionOfObject(circuit_, fromDrawing), 0) << LastMessageText();
    EXPECT_TRUE(placed->IsSelected());
}

// Follows a macro name from the circuit's own text to a library and finally to nowhere. Messages
// are kept as the code, a space and the text argument, so one string shows both what was reported
// and about which name.
TEST_F(PartDefinitionTest, AMacroIsFoundInTheCircuitOrALibraryOrReportedMissing) {
    std::vector<std::string> shown;
    ScopedTestReporter reporter([&](const MessageRequest& r) {
        shown.push_back(std::to_string(r.code()) + " " + ScopedTestReporter::TextArg(r));
        return 0;
    });
    dir_.Write("macros.lib", "* macros\n.MACRO LIBMAC other.mac\n");
    StoreTextPageText(circuit_, text_, ".LIB macros.lib\n* own\n.MACRO OWNMAC amp.mac(2)\n");
    SchematicObject* own = AddPart(kTypeMacro, kAttrFile, "ownmac");
    EXPECT_EQ(OpenDefinitionOfObject(circuit_, own), 0) << LastMessageText();
    EXPECT_EQ(SelectedLine(circuit_, text_), 2);

    SchematicObject* fromLibrary = AddPart(kTypeMacro, kAttrFile, "LIBMAC");
    EXPECT_EQ(OpenDefinitionOfObject(circuit_, fromLibrary), 0) << LastMessageText();
    auto* library = dynamic_cast<CTxtDoc*>(FindOpen(dir_.File("macros.lib")));
    ASSERT_NE(library, nullptr);
    const TextBuffer& buffer = library->Editor()->Buffer();
    // The library opens as a plain text document here, and the check is on the caret's line, not
    // on a selection.
    EXPECT_EQ(buffer.LineFromChar(buffer.Caret()), 1);
    EXPECT_TRUE(shown.empty());

    // Named nowhere: the missing file is reported by the macro's name.
    SchematicObject* missing = AddPart(kTypeMacro, kAttrFile, "NOWHERE(1, 2)");
    // The attribute carries arguments after the name, yet the message has to contain the name
    // itself.
    EXPECT_NE(OpenDefinitionOfObject(circuit_, missing), 0);
    ASSERT_EQ(shown.size(), 1u);
    // With a start position of 0, rfind can match only at the beginning of the string, so this is
    // a prefix test on the message code.
    EXPECT_EQ(shown[0].rfind("15952 ", 0), 0u) << shown[0];
    EXPECT_NE(shown[0].find("NOWHERE"), std::string::npos) << shown[0];
}

}  // namespace

namespace {

// Info mode of a text window: a double click on a statement opens what
// defines it; in Select mode the same double click only selects.
TEST_F(OpenDefinitionTest, InInfoModeADoubleClickOpensTheStatementsDefinition) {
    constexpr int kSelect = 17561, kInfo = 17580;
    ScopedTestReporter quiet;
    int code = -1;
    CTxtDoc* main = OpenTextFile(dir_.File("main.ckt").c_str(), 0, &code);
    ASSERT_NE(main, nullptr);
    CTxtEditWnd* editor = main->Editor();
    ASSERT_NE(editor, nullptr);
    // Selects three characters of the statement's keyword, "INC" on the include line, then posts
    // the click and pumps the events, since a posted event is handled only when the queue runs.
    const auto doubleClickOnLine = [&](int line) {
        // The word is chosen already: the click's own place does not matter.
        TextBuffer& buffer = editor->Buffer();
        buffer.SetSel(buffer.LineIndex(line) + 1, buffer.LineIndex(line) + 4);
        app_->PostMouse(editor, platform::MouseEventKind::DoubleClick, platform::MouseButton::Left,
                        platform::Point{2, 2}, platform::MouseLeft);
        app_->PumpEvents();
    };
    // Select mode has to be tried first: once Info mode has opened the include, the check that it
    // is not open could no longer hold.
    main->modeCommand = kSelect;
    doubleClickOnLine(1);
    EXPECT_EQ(FindOpen(dir_.File("PARTS.INC")), nullptr);
    main->modeCommand = kInfo;
    doubleClickOnLine(1);
    EXPECT_NE(FindOpen(dir_.File("PARTS.INC")), nullptr);
}

}  // namespace
