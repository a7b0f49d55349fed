// File > Translate > SPICE Text File to Binary Library: which statements
// become library models and with what values, the round trip through the
// library's own SPICE text, how an existing library file is extended, and
// the failures, each told with the file it concerns.
#include "text/spicetolibrary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/paths.h"
#include "core/recentlist.h"
#include "core/result.h"
#include "models/binlib.h"
#include "models/modelstmt.h"
#include "models/modeltypes.h"
#include "platform/app.h"
#include "platform/dialog.h"
#include "platform/ui/commondlg.h"
#include "shell/document.h"
#include "shell/messages.h"
#include "shell/runstate.h"
#include "shell/ui/app.h"
#include "shell/ui/mainframe.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"
#include "tests/support/write_faults.h"
#include "text/editwnd.h"
#include "text/lbrdoc.h"
#include "text/lbrview.h"
#include "text/textdoc.h"

namespace {

namespace fs = std::filesystem;
using twtest::ReadWholeFile;
using twtest::TempDir;

// The path starts at TW_SOURCE_DIR, so the round trip reads the library in the source tree itself.
// Tests may load it but must write their own files into the temporary folder.
const std::string kGeneric = std::string(TW_SOURCE_DIR) + "/data/library/GENERIC.LBR";

// A message as the user reads it, with its context rows after it.
struct st_Shown {
    std::string text;
    std::string context;
};
// The request's own format wins when it has one. Otherwise the message table supplies the text for
// its code, and an unknown code gives an empty text. The arguments are then filled in, within 1024
// bytes.
std::string st_Text(const MessageRequest& r) {
    const char* format = r.format() && r.format()[0] ? r.format() : GetMessageText(r.code());
    char text[1024];
    FormatMessageArgs(text, sizeof text, format ? format : "", r.args());
    std::string s = text;
    // A text that begins with '%' loses that character and the one after it, so "%xBad" would be
    // compared as "Bad". Tests therefore state their expected texts without this prefix.
    if (s.size() >= 2 && s[0] == '%') s.erase(0, 2);
    return s;
}
// The returned answer appends to the caller's vector by reference, so the vector has to be
// declared outside the reporter's scope and outlive it. Messages stay in the order they were
// raised, and each one is answered with 0.
ScopedTestReporter::Answer st_Keep(std::vector<st_Shown>& shown) {
    return [&shown](const MessageRequest& r) {
        shown.push_back({st_Text(r), r.context() ? r.context() : ""});
        return 0;
    };
}

// An unknown parameter name fails the test but does not stop it. The 0 returned then keeps the
// negative index away from Values. The model itself must not be null.
double st_Value(const LibraryModel* model, const char* name) {
    const int index = FindModelParamIndex(model->ModelType, name);
    EXPECT_GE(index, 0) << name;
    return index >= 0 ? model->Values[index] : 0;
}

// The names come in the library's own list order. Tests compare the whole vector, so a model in
// the wrong place fails just as a missing one does.
std::vector<std::string> st_Names(const ModelLibrary& library) {
    std::vector<std::string> names;
    for (LibraryModel* m = library.First(); m; m = ModelLibrary::Next(m)) names.push_back(m->Name);
    return names;
}

// The comparison is case sensitive: a model written as "qb" has to be looked up as "QB", the form
// in which the library stores it.
const LibraryModel* st_Find(const ModelLibrary& library, const char* name) {
    for (LibraryModel* m = library.First(); m; m = ModelLibrary::Next(m))
        if (std::strcmp(m->Name, name) == 0) return m;
    return nullptr;
}

// The library's SPICE text without its header (file name, user, time).
std::string st_Body(const ModelLibrary& library) {
    // The search starts at offset 1 so that a row of stars opening the text is not taken for the
    // end of the header. The 6 skips the marker found, five stars and the line feed. A text
    // without the marker is compared whole.
    const std::string text = LibraryToSpiceText(library, "x.LIB");
    const size_t header = text.find("*****\n", 1);
    return header == std::string::npos ? text : text.substr(header + 6);
}

// The loop asks for the first document afresh each time, because closing one takes it off the list
// being read. Clearing the modified flag beforehand lets edited documents close as if unchanged,
// and their edits are dropped.
void st_CloseAll() {
    while (CDoc* d = FirstDocument()) {
        d->SetModifiedFlag(false);
        d->OnCloseDocument();
    }
}

// Translation opens documents and library windows, so each test runs under a real main frame, with
// a temporary folder of its own for the files.
class SpiceToLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterShellMessages();
        LoadAcceleratorTables();
        InitRecentLists();
        app_ = platform::Application::Instance();
        frame_ = std::make_unique<CMainFrame>();
        // A failed assertion here ends SetUp, and the test body is then not run. TearDown still
        // is, so it has to cope with a frame that was created but not registered.
        ASSERT_TRUE(frame_->LoadFrame());
        SetMainFrame(frame_.get());
        app_->SetMainWindow(frame_.get());
        frame_->Show(platform::show::Normal);
    }
    // The order matters: documents close while their frame still exists, pending events are then
    // handled, and the application lets go of the frame before it is destroyed.
    void TearDown() override {
        st_CloseAll();
        app_->PumpEvents();
        app_->SetMainWindow(nullptr);
        frame_.reset();
        SetMainFrame(nullptr);
        FreeRecentLists();
    }

    // The text goes through a real file because translation works on an open document and names
    // its path in messages. The result code is dropped, so callers check the pointer instead. The
    // document stays open until TearDown closes it.
    CTxtDoc* OpenText(const std::string& name, const std::string& text) {
        const std::string path = dir_.Write(name, text);
        int code = 0;
        return OpenTextFile(path.c_str(), 0, &code);
    }

    // Declared first and so destroyed last, after the frame. By then TearDown has closed the
    // documents opened from this folder.
    TempDir dir_;
    platform::Application* app_ = nullptr;
    std::unique_ptr<CMainFrame> frame_;
};

// ---- what goes in ---------------------------------------------------------------------------------

TEST_F(SpiceToLibraryTest, ModelsOutsideSubcircuitsGoInWithTheirValuesMemosAndBases) {
    // DC's base stands below it; the models of the subcircuit stay out.
    const char* text =
        "* a small library\n"
        ".MODEL DC AKO:DA D (RS=2)\n"
        "*** Small signal diode\n"
        ".MODEL DA D (IS=2E-14 N=1.1\n"
        "+ RS=0.5)\n"
        ".SUBCKT AMP 1 2 3\n"
        ".MODEL DINNER D (IS=1E-9)\n"
        ".SUBCKT INNER 1 2\n"
        ".ENDS\n"
        ".MODEL QINNER NPN (BF=10)\n"
        ".ENDS AMP\n"
        ".model qb npn (bf=150 is=1e-15)\n"
        ".MODEL M3 NMOS (LEVEL=3 VTO=0.8)\n";
    ModelLibrary library;
    text::SpiceModelTranslation result;
    std::vector<st_Shown> shown;
    {
        ScopedTestReporter reporter(st_Keep(shown));
        // The text is passed as a string and no file is read. The second argument is only the name
        // that messages would give as the source.
        ASSERT_EQ(text::ReadSpiceTextModels(text, "small.lib", library, &result), 0);
    }
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(shown.empty()) << shown.front().text;
    // The models keep the order of their statements, DC ahead of the base it takes values from,
    // and "qb" arrives in capitals. QINNER stands after the inner .ENDS, so its absence shows that
    // this line closed INNER alone and not AMP.
    EXPECT_EQ(st_Names(library), (std::vector<std::string>{"DC", "DA", "QB", "M3"}));
    EXPECT_EQ(result.added, 4);
    // Models inside a subcircuit do not count as skipped, and the nested INNER does not raise the
    // subcircuit count above 1.
    EXPECT_EQ(result.skipped, 0);
    EXPECT_EQ(result.subcircuits, 1);

    const LibraryModel* da = st_Find(library, "DA");
    const LibraryModel* dc = st_Find(library, "DC");
    const LibraryModel* qb = st_Find(library, "QB");
    const LibraryModel* m3 = st_Find(library, "M3");
    ASSERT_TRUE(da && dc && qb && m3);
    EXPECT_EQ(da->ModelType, kModelDiode);
    // The "***" line stands between the two statements and belongs to the one after it: DA gets
    // the memo, and DC before it stays without one.
    EXPECT_STREQ(da->Memo, "Small signal diode");
    EXPECT_STREQ(dc->Memo, "");
    EXPECT_DOUBLE_EQ(st_Value(da, "IS"), 2e-14);
    EXPECT_DOUBLE_EQ(st_Value(da, "N"), 1.1);
    EXPECT_DOUBLE_EQ(st_Value(da, "RS"), 0.5);
    // DC gives no IS and takes 2E-14 from DA. Its own RS=2 wins over the base's 0.5.
    EXPECT_DOUBLE_EQ(st_Value(dc, "IS"), 2e-14);
    EXPECT_DOUBLE_EQ(st_Value(dc, "RS"), 2);
    EXPECT_EQ(qb->ModelType, kModelNpn);
    EXPECT_DOUBLE_EQ(st_Value(qb, "BF"), 150);
    // BaseMosType brings the stored type down to its basic kind, so this check does not depend on
    // how LEVEL=3 is reflected in ModelType.
    EXPECT_EQ(BaseMosType(m3->ModelType), kModelNmos);
    EXPECT_DOUBLE_EQ(st_Value(m3, "VTO"), 0.8);
    // Parameters the statement leaves out have their defaults.
    ModelLibrary defaults;
    // The expected default is read from a newly added model and not written as a number, so a
    // changed default does not break the test.
    const LibraryModel* fresh = defaults.AddNewModel(kModelNpn);
    EXPECT_DOUBLE_EQ(st_Value(qb, "VAF"), st_Value(fresh, "VAF"));
}

TEST_F(SpiceToLibraryTest, LibraryTextTranslatesBackToTheSameStatements) {
    ModelLibrary generic;
    ASSERT_EQ(LoadModelLibrary(generic, kGeneric.c_str(), true, false), 0);
    const std::string written = LibraryToSpiceText(generic, "GENERIC.LIB");

    ModelLibrary back;
    text::SpiceModelTranslation result;
    ASSERT_EQ(text::ReadSpiceTextModels(written, "GENERIC.LIB", back, &result), 0);
    EXPECT_EQ(result.skipped, 0);
    int named = 0;
    // Each model adds 0 or 1. Entries without a name and those of type LPNP are left out, since
    // they are not among the models counted as added on the way back.
    for (LibraryModel* m = generic.First(); m; m = ModelLibrary::Next(m)) named += m->Name[0] && m->ModelType != kModelLpnp;
    EXPECT_EQ(result.added, named);
    // Without this check, a library that loaded empty would pass the comparison above as 0 equal
    // to 0.
    EXPECT_GT(named, 10);
    // Comparing the two texts covers names, types, order and values at once, to the precision with
    // which the text writes them.
    EXPECT_EQ(st_Body(back), st_Body(generic));
}

TEST_F(SpiceToLibraryTest, StatementsThatCannotGoInAreToldWithFileAndLine) {
    const char* text =
        ".MODEL DGOOD D (IS=1E-14)\n"
        ".MODEL XBAD NOSUCHTYPE (A=1)\n"
        ".MODEL DGOOD D (IS=2E-14)\n"
        ".MODEL IO1 UIO\n"
        ".MODEL DNAME_LONGER_THAN_LIBRARIES_KEEP D\n"
        ".MODEL DLAST D (N=1.5)\n";
    ModelLibrary library;
    text::SpiceModelTranslation result;
    std::vector<st_Shown> shown;
    {
        ScopedTestReporter reporter(st_Keep(shown));
        ASSERT_EQ(text::ReadSpiceTextModels(text, "/lib/bad.lib", library, &result), 0);
    }
    EXPECT_EQ(st_Names(library), (std::vector<std::string>{"DGOOD", "DLAST"}));
    // Within one text the first statement of a name wins: IS stays 1E-14 and the second DGOOD is
    // reported. A name already in the library file is treated differently, and is replaced.
    EXPECT_DOUBLE_EQ(st_Value(library.First(), "IS"), 1e-14);
    EXPECT_EQ(result.skipped, 4);
    // This has to be an assertion, because shown[2] and shown[3] are indexed below.
    ASSERT_EQ(shown.size(), 4u);
    const int lines[] = {2, 3, 4, 5};
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_NE(shown[i].context.find("File:\t/lib/bad.lib\n"), std::string::npos) << shown[i].context;
        EXPECT_NE(shown[i].context.find("Line:\t" + std::to_string(lines[i]) + "\n"), std::string::npos)
            << shown[i].text << "\n" << shown[i].context;
    }
    EXPECT_NE(shown[2].text.find("IO1"), std::string::npos) << shown[2].text;
    // The name in the text has 32 characters, and the message states the limit of 23.
    EXPECT_NE(shown[3].text.find("23 characters"), std::string::npos) << shown[3].text;
}

// What the binary format has no place for (tolerances, parameters the model
// type lacks) is named, model, parameter and line, in the warning that ends
// the translation, together with the count of statements left out, which
// reads right for one.
TEST_F(SpiceToLibraryTest, WhatTheLibraryCannotKeepIsNamedInTheClosingWarning) {
    struct Case {
        const char* text;
        const char* warning;  // the closing warning, "" for none
        std::vector<std::string> rows;  // the parts named, after the file's row
    };
    const Case cases[] = {
        {".MODEL DTOL D (IS=1E-14 LOT=10% RS=2\n+ DEV=5% N=1.2)\n*\n.MODEL QX NPN (BF=100 FOO=3)\n",
         "A binary library has no place for these parts of the models of $: they were left out.",
         {"Line 1:\tDTOL IS: LOT tolerance", "Line 1:\tDTOL RS: DEV tolerance", "Line 4:\tQX FOO: unknown parameter"}},
        {".MODEL DB D (IS=1E-14 LOT/2/GAUSS=5% DEV=1%)\n.MODEL XBAD NOSUCHTYPE\n",
         "1 .MODEL statement of $ was not translated.\nA binary library has no place for these parts of the models "
         "translated: they were left out.",
         {"Line 1:\tDB IS: LOT and DEV tolerances"}},
        {".MODEL XBAD NOSUCHTYPE\n.MODEL D1 D\n", "1 .MODEL statement of $ was not translated.", {}},
        {".MODEL XBAD NOSUCHTYPE\n.MODEL D1 D\n.MODEL YBAD NOSUCHTYPE\n",
         "2 .MODEL statements of $ were not translated.", {}},
        {".MODEL D1 D (IS=1E-14 N=1.1)\n", "", {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The running number gives each case a text and a library of its own, so no case finds
        // models left by an earlier one.
        const std::string name = "parts" + std::to_string(++n) + ".lib";
        CTxtDoc* doc = OpenText(name, c.text);
        ASSERT_NE(doc, nullptr);
        const std::string source = doc->PathName();
        std::vector<st_Shown> shown;
        {
            ScopedTestReporter reporter(st_Keep(shown));
            // Statements left out and parts dropped are warnings only: the result is still 0, even
            // where a statement failed.
            ASSERT_EQ(text::TranslateTextToLibrary(*doc, dir_.File("parts" + std::to_string(n) + ".LBR").c_str()), 0);
        }
        std::string warning = c.warning;
        if (const size_t at = warning.find('$'); at != std::string::npos) warning.replace(at, 1, source);
        if (warning.empty()) {
            EXPECT_TRUE(shown.empty()) << shown.front().text;
            continue;
        }
        // The statements' own messages come first; the closing warning last.
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back().text, warning);
        std::string rows;
        // The file's row is expected only when parts are listed. A warning that just counts
        // statements has an empty context, as its text already names the file.
        if (!c.rows.empty()) rows = "File:\t" + source + "\n";
        for (const std::string& row : c.rows) rows += row + "\n";
        EXPECT_EQ(shown.back().context, rows);
    }
}

TEST_F(SpiceToLibraryTest, ManyBadStatementsAskForFewClicks) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += ".MODEL X" + std::to_string(i) + " NOSUCHTYPE\n";
    ModelLibrary library;
    text::SpiceModelTranslation result;
    std::vector<st_Shown> shown;
    {
        ScopedTestReporter reporter(st_Keep(shown));
        ASSERT_EQ(text::ReadSpiceTextModels(text, "bad.lib", library, &result), 0);
    }
    EXPECT_EQ(result.skipped, 40);
    // The number of messages is capped while the count is not: all 40 statements are recorded as
    // skipped, yet the user sees five messages at most.
    EXPECT_LE(shown.size(), 5u);
    EXPECT_EQ(library.First(), nullptr);
}

// ---- into the file --------------------------------------------------------------------------------

TEST_F(SpiceToLibraryTest, ExistingLibraryKeepsItsModelsAndTheSameNameIsReplacedInPlace) {
    ModelLibrary old;
    for (const char* name : {"D_OLD", "DA", "Q_OLD"}) {
        LibraryModel* m = old.AddNewModel(std::strcmp(name, "Q_OLD") == 0 ? kModelNpn : kModelDiode);
        CopyTextBounded(m->Name, name, sizeof m->Name);
    }
    const std::string lbr = dir_.File("parts.LBR");
    // Saved without opening a window, so the translation has to read the existing models from
    // disk.
    ASSERT_EQ(SaveModelLibrary(old, lbr.c_str()), 0);

    CTxtDoc* doc = OpenText("parts.lib", ".MODEL da D (IS=3E-14)\n.MODEL DNEW D (N=2)\n");
    ASSERT_NE(doc, nullptr);
    text::SpiceModelTranslation result;
    std::vector<st_Shown> shown;
    {
        ScopedTestReporter reporter(st_Keep(shown));
        ASSERT_EQ(text::TranslateTextToLibrary(*doc, lbr.c_str(), &result), 0);
    }
    EXPECT_TRUE(shown.empty()) << shown.front().text;
    EXPECT_EQ(result.added, 1);
    EXPECT_EQ(result.replaced, 1);

    ModelLibrary now;
    ASSERT_EQ(LoadModelLibrary(now, lbr.c_str(), true, false), 0);
    // The lower case "da" matches DA, which keeps its second place and takes the new IS. DNEW
    // matches nothing and goes to the end, which gives one replaced and one added.
    EXPECT_EQ(st_Names(now), (std::vector<std::string>{"D_OLD", "DA", "Q_OLD", "DNEW"}));
    EXPECT_DOUBLE_EQ(st_Value(st_Find(now, "DA"), "IS"), 3e-14);
    // The library is shown in its window.
    CLBRDoc* shownDoc = FindOpenLibraryDocument(lbr.c_str());
    ASSERT_NE(shownDoc, nullptr);
    EXPECT_FALSE(shownDoc->IsModified());
    EXPECT_EQ(st_Names(shownDoc->library), st_Names(now));
}

TEST_F(SpiceToLibraryTest, OpenLibraryWindowTakesTheModelsAndIsSaved) {
    const std::string lbr = dir_.File("open.LBR");
    {
        ModelLibrary old;
        CopyTextBounded(old.AddNewModel(kModelDiode)->Name, "D1", kLibraryNameSize);
        ASSERT_EQ(SaveModelLibrary(old, lbr.c_str()), 0);
    }
    CLBRDoc* open = FindOrOpenModelLibraryWindow(lbr.c_str());
    ASSERT_NE(open, nullptr);
    CTxtDoc* doc = OpenText("more.lib", ".MODEL Q2 PNP (BF=80)\n");
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(text::TranslateTextToLibrary(*doc, lbr.c_str()), 0);
    // The same pointer means that the models went into the window already open and no second
    // document was made for the file.
    EXPECT_EQ(FindOpenLibraryDocument(lbr.c_str()), open);
    EXPECT_EQ(st_Names(open->library), (std::vector<std::string>{"D1", "Q2"}));
    EXPECT_FALSE(open->IsModified());
    ModelLibrary now;
    ASSERT_EQ(LoadModelLibrary(now, lbr.c_str(), true, false), 0);
    EXPECT_EQ(st_Names(now), (std::vector<std::string>{"D1", "Q2"}));
}

TEST_F(SpiceToLibraryTest, NothingIsWrittenWhenItCannotBeDoneAndTheFileIsNamed) {
    struct Case {
        const char* what;
        const char* text;
        const char* library;  // in the folder; "" : a folder that does not exist
        const char* existing;  // the library file's bytes beforehand, null: none
        bool failWrites;
        const char* named;  // in the message
    };
    const Case cases[] = {
        {"no models", "* only a subcircuit\n.SUBCKT S 1 2\n.MODEL DS D\n.ENDS\n", "none.LBR", nullptr, false,
         "nomodels.lib"},
        {"no folder", ".MODEL D1 D\n", "", nullptr, false, "missing"},
        {"no library", ".MODEL D1 D\n", "text.LBR", "this is not a library", false, "text.LBR"},
        {"write fails", ".MODEL D1 D\n", "fails.LBR", "", true, "fails.LBR"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the first case expects the text file to be named, so only it gets a telling name.
        // The others become t2.lib, t3.lib and so on, which cannot be mistaken for the library
        // name looked for in the message.
        const std::string textName = ++n == 1 ? "nomodels.lib" : "t" + std::to_string(n) + ".lib";
        CTxtDoc* doc = OpenText(textName, c.text);
        ASSERT_NE(doc, nullptr);
        std::string lbr = c.library[0] ? dir_.File(c.library) : dir_.Path() + "/missing/x.LBR";
        std::string before;
        // A text that is not empty is written as the file's raw bytes. An empty one asks for a
        // genuine library with the single diode KEEP, and null for no file at all.
        if (c.existing && c.existing[0]) {
            before = c.existing;
            dir_.Write(c.library, before);
        } else if (c.existing) {
            ModelLibrary old;
            CopyTextBounded(old.AddNewModel(kModelDiode)->Name, "KEEP", kLibraryNameSize);
            ASSERT_EQ(SaveModelLibrary(old, lbr.c_str()), 0);
            before = ReadWholeFile(lbr);
        }
        std::vector<st_Shown> shown;
        {
            ScopedTestReporter reporter(st_Keep(shown));
            std::unique_ptr<twtest::FailingWrites> faults;
            // The fault is set up only after the old library has been saved, since that needs a
            // working write. It ends with this block, before the file is read back.
            if (c.failWrites) faults = std::make_unique<twtest::FailingWrites>(c.library, kResultWriteError);
            // kResultShown means the user has already been told, and the single message expected
            // below confirms that the failure is not reported twice.
            EXPECT_EQ(text::TranslateTextToLibrary(*doc, lbr.c_str()), kResultShown);
        }
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE((shown[0].text + shown[0].context).find(c.named), std::string::npos) << shown[0].text;
        // A library that existed must be the same byte for byte, even after the failed write.
        // Where there was none, no file may be left behind.
        if (c.existing)
            EXPECT_EQ(ReadWholeFile(lbr), before);
        else
            EXPECT_FALSE(fs::exists(lbr));
        EXPECT_EQ(FindOpenLibraryDocument(lbr.c_str()), nullptr);
    }
}

// ---- the command ----------------------------------------------------------------------------------

TEST_F(SpiceToLibraryTest, CommandProposesTheTextsNameAndIsGreyedWhileAnAnalysisIsCurrent) {
    CTxtDoc* doc = OpenText("cmd.lib", ".MODEL DCMD D (IS=5E-15)\n");
    ASSERT_NE(doc, nullptr);
    // What the window shows is translated, unsaved edits included.
    ASSERT_TRUE(doc->Editor()->Buffer().LoadText(std::string(".MODEL DCMD D (IS=5E-15)\r\n.MODEL DEDIT D\r\n")));
    auto* view = dynamic_cast<CTxtView*>(doc->MainView());
    ASSERT_NE(view, nullptr);

    platform::CommandState state(text::kCmdSpiceTextToLibrary, true);
    ASSERT_TRUE(view->OnUpdateCommand(state));
    EXPECT_TRUE(state.Enabled());
    {
        // With activeAnalysis at 0 an analysis counts as current. The old value is put back before
        // the check, so a failure cannot leave the state changed for later tests.
        const int saved = RunState().activeAnalysis;
        RunState().activeAnalysis = 0;
        platform::CommandState busy(text::kCmdSpiceTextToLibrary, true);
        view->OnUpdateCommand(busy);
        RunState().activeAnalysis = saved;
        EXPECT_FALSE(busy.Enabled());
    }

    std::vector<std::string> proposed;
    // Starts as true so that the check below fails if the file dialog never appears.
    bool overwriteAsked = true;
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
        auto* dialog = dynamic_cast<platform::FileDialog*>(&request);
        // Any other modal request is cancelled, so an unexpected question cannot hold up the test.
        if (!dialog) return platform::dlgid::Cancel;
        proposed.push_back(dialog->InitialPath());
        overwriteAsked = dialog->OverwritePrompt();
        // Accepts the proposed path unchanged, so the library ends up exactly where the command
        // suggested.
        dialog->SetPaths({dialog->InitialPath()});
        return platform::dlgid::Ok;
    });
    ASSERT_TRUE(view->OnCommand(text::kCmdSpiceTextToLibrary));
    const std::string lbr = dir_.File("cmd.LBR");
    // Comparing the whole vector also shows that the dialog came up just once. The proposal is the
    // text's own folder and name, with LBR as the extension.
    EXPECT_EQ(proposed, std::vector<std::string>{lbr});
    // The library is added to, not replaced: no question about replacing it.
    EXPECT_FALSE(overwriteAsked);
    ModelLibrary now;
    ASSERT_EQ(LoadModelLibrary(now, lbr.c_str(), true, false), 0);
    // DEDIT was put only into the editor and not into cmd.lib on disk, so finding it here proves
    // that the translation read the window's buffer.
    EXPECT_EQ(st_Names(now), (std::vector<std::string>{"DCMD", "DEDIT"}));
    EXPECT_NE(FindOpenLibraryDocument(lbr.c_str()), nullptr);
}

}  // namespace
