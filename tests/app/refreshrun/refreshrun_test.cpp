// Refresh Models on the shipped common-emitter stage whose transistor model
// lives in a library: the copy goes into the circuit's text before its end as
// one undo step, a model placed as grid text takes the library's text on
// Update, and the saved circuit runs to the same operating point where the
// library is absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/start.h"
#include "app/compose.h"
#include "compiler/refreshmodels.h"
#include "core/cmdline.h"
#include "core/memory.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "models/modeltypes.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/nodelabels.h"
#include "document/partmodels.h"
#include "document/parts.h"
#include "document/ui/docopen.h"
#include "platform/dialog.h"
#include "plots/g2ddoc.h"
#include "schematic/cirview.h"
#include "shell/document.h"
#include "shell/ui/app.h"
#include "tests/support/environment.h"
#include "text/refreshmodelsdlg.h"
#include "tests/support/tempdir.h"

namespace {

// Drives one application instance through a chain of refreshes, in which each stage builds on the
// documents, library files and library path the one before it left. The helpers find a part by
// name, read a text page with plain line feeds, open a circuit and measure the voltages at Q1. The
// test first takes a baseline, then moves the model into a library, copies it back and compares a
// run of the saved circuit with that baseline. A second circuit with two models then covers
// positions within the models page and the window split.
[[maybe_unused]] const bool rrt_registered = twtest::RegisterStartup(twtest::WithApplication::Yes);

// Searched for in the example's models page and also written into the test libraries, so it has to
// match the example's line character for character.
constexpr char kModelLine[] = ".MODEL QN NPN (BF=100 IS=1E-14 VAF=100)";

// Returns the first component whose part attribute equals the name, or null. Other objects are
// skipped before their attributes are asked for.
SchematicObject* rrt_Part(CCirDoc& doc, const char* name) {
    for (PoolItem* i = doc.objects.first; i; i = i->next) {
        auto* o = static_cast<SchematicObject*>(i);
        const char* part = o->IsComponent() ? GetAttributeText(o, kAttrPart) : nullptr;
        if (part && std::string(part) == name) return o;
    }
    return nullptr;
}

// The page text comes as a copy that has to be freed here. Carriage returns are dropped so that
// expected texts can be written with plain line feeds, and a page without text reads as an empty
// string.
std::string rrt_PageText(CCirDoc* doc, int page) {
    char* text = CopyTextPageText(doc, page);
    std::string out = text ? text : "";
    FreeString(&text);
    std::erase(out, '\r');
    return out;
}

// Gives null both when the open fails and when the document is not a schematic. The expectation
// here only records the failure, so callers assert the pointer before using it.
CCirDoc* rrt_Open(const std::string& path) {
    int result = 0;
    auto* doc = dynamic_cast<CCirDoc*>(OpenFileOfKind(path.c_str(), kDocCircuit, &result));
    EXPECT_NE(doc, nullptr) << path << ": " << result;
    return doc;
}

// The voltages at Q1's pins after the transient's operating point.
std::vector<double> rrt_OperatingPoint(CCirDoc* doc) {
    std::vector<double> volts;
    // The second call is skipped when the first fails. An empty vector tells the caller of a
    // failure, which is why callers assert a size of three before indexing.
    if (RunAnalysis(doc, 0) != 0 || RunOpenAnalysis(doc) != 0) {
        ADD_FAILURE() << "the run failed";
        return volts;
    }
    ExitAnalysis(doc, true);
    SchematicObject* q1 = rrt_Part(*doc, "Q1");
    // The pin count is checked because the loop below reads the first three entries of the node
    // array.
    if (!q1 || !q1->pinNodes || q1->pinCount < 3) {
        ADD_FAILURE() << "no Q1";
        return volts;
    }
    for (int pin = 0; pin < 3; ++pin) {
        const NodeLabel* label = GetNodeLabel(doc, q1->pinNodes[pin]);
        volts.push_back(label ? label->storedValue[0] : -1e9);
    }
    return volts;
}

TEST(RefreshModelsOnASchematic, TheCopiedModelCarriesTheCircuitWhereTheLibraryIsAbsent) {
    ComposeEngine();
    ComposeWindows();
    twtest::TempDir home("tw_refreshrun");
    ASSERT_TRUE(home.Valid());
    SetHomeDirectory(home.c_str());
    CSimulatorApp app;
    app.instanceName.clear();
    ASSERT_TRUE(app.InitInstance(""));
    SetPathSetting(kPathData, home.c_str());
    // Kept because the library path changes several times below: this value follows the test's own
    // folder, stands alone once that folder is removed, and is put back at the end.
    const std::string shipped = GetPathSetting(kPathLibrary);

    // The transistor's model moves from the circuit's text into a library
    // found first along the library path.
    const std::string libraries = home.File("lib");
    std::filesystem::create_directories(libraries);
    const std::string mine = libraries + "/MINE.LIB";
    // The index file merely refers to MINE.LIB. The header of a copied model is expected to name
    // the file that holds the statement, not this one.
    home.Write("lib/NOM.LIB", "* test libraries\n.LIB \"MINE.LIB\"\n");
    home.Write("lib/MINE.LIB",
               std::string("* mine\n") + kModelLine +
                   "\n.MODEL QG NPN (BF=250 IS=3E-15 VAF=80 IKF=0.2 ISE=1E-14 NE=1.5 BR=6 NR=1 VAR=25 IKR=0.1 "
                   "RB=12 RC=1.5 CJE=2P)\n");
    const std::string original = home.File("transistor-amp.cir");
    // Works on a copy in the temporary folder, so edits never reach the shipped example. The
    // single quotes keep paths with spaces whole in the shell.
    ASSERT_EQ(std::system(("cp '" TW_SOURCE_DIR "/data/examples/transistor-amp.cir' '" + original + "'").c_str()), 0);
    {
        // Answers every modal dialog with OK, so that none waits for a user while this block runs.
        platform::ScopedModalAnswerer answerer([](platform::ModalRequest&) { return platform::dlgid::Ok; });
        std::vector<double> before;
        {
            CCirDoc* doc = rrt_Open(original);
            ASSERT_NE(doc, nullptr);
            // The baseline has to be taken before the library path changes and while the circuit
            // still holds its own model text.
            before = rrt_OperatingPoint(doc);
            ASSERT_EQ(before.size(), 3u);
            EXPECT_NEAR(before[0], 6.80, 0.01);  // the collector
            CloseAllDocuments();
        }

        SetPathSetting(kPathLibrary, (libraries + ";" + shipped).c_str());
        CCirDoc* doc = rrt_Open(original);
        ASSERT_NE(doc, nullptr);
        const int page = doc->GetModelsPageIndex();
        ASSERT_GE(page, 0);
        std::string text = rrt_PageText(doc, page);
        const size_t at = text.find(kModelLine);
        ASSERT_NE(at, std::string::npos) << text;
        // The extra character is the line feed after the statement; without it an empty line would
        // stay behind in the page.
        text.erase(at, std::string(kModelLine).size() + 1);
        StoreTextPageText(doc, page, text.c_str());
        GridTextObject* placed = doc->NewGridText();
        ASSERT_NE(placed, nullptr);
        // BF=5 differs from the library's 250, so it shows at once whether a refresh has replaced
        // this text.
        SetString(&placed->text, ".MODEL QG NPN (BF=5)");
        placed->page = 0;
        placed->scope = 1;

        // Add: the library model once, after an empty line; the placed one is the circuit's.
        compiler::RefreshCounts counts;
        ASSERT_EQ(compiler::RefreshModelCopies(doc, false, &counts), 0);
        EXPECT_EQ(counts.added, 1);
        const std::string added = rrt_PageText(doc, page);
        EXPECT_EQ(added.substr(0, text.size()), text);
        EXPECT_TRUE(added.ends_with("\n\n*** From file " + mine + "\n" + kModelLine + "\n")) << added;
        // Leaves room for at most two line feeds before the header: one to end an unfinished last
        // line and one for the empty line. A second copy of the model would exceed the limit.
        EXPECT_LE(added.size(), text.size() + 2 + std::string("*** From file \n\n").size() + mine.size() +
                                    std::string(kModelLine).size())
            << added;
        EXPECT_STREQ(placed->text, ".MODEL QG NPN (BF=5)");

        // One step takes the command back and puts it in again.
        bool enabled = false;
        EXPECT_EQ(UndoMenuText(doc, false, &enabled), "&Undo Refresh Models\tCtrl+Z");
        EXPECT_TRUE(enabled);
        // An argument of 1 undoes and 0 redoes, as the two page comparisons show.
        UndoRedo(doc, 1);
        EXPECT_EQ(rrt_PageText(doc, page), text);
        UndoRedo(doc, 0);
        EXPECT_EQ(rrt_PageText(doc, page), added);

        // Update: the placed model, once a part uses it, takes the library's
        // text as grid text lines (no carriage returns, no continuation
        // marks); the copy is current. A model no part uses is left alone.
        ASSERT_EQ(compiler::RefreshModelCopies(doc, true, &counts), 0);
        EXPECT_EQ(counts.updated + counts.added, 0);
        EXPECT_STREQ(placed->text, ".MODEL QG NPN (BF=5)");
        SchematicObject* q1 = rrt_Part(*doc, "Q1");
        ASSERT_NE(q1, nullptr);
        // Q1 now names QG, so the placed text is the one model to update. QN's copy on the page
        // must stay as it was.
        ASSERT_NE(SetAttribute(doc, q1, kAttrModel, "QG"), nullptr);
        ASSERT_EQ(compiler::RefreshModelCopies(doc, true, &counts), 0);
        EXPECT_EQ(counts.updated, 1);
        EXPECT_EQ(counts.added, 0);
        EXPECT_EQ(rrt_PageText(doc, page), added);
        // Found again by its text rather than through the earlier pointer, so the check does not
        // depend on the update keeping the same object. A match at position 0 makes this a prefix
        // test.
        GridTextObject* refreshed = nullptr;
        for (PoolItem* item = doc->gridTexts.first; item; item = item->next) {
            auto* g = static_cast<GridTextObject*>(item);
            if (g->text && std::string(g->text).rfind(".MODEL QG ", 0) == 0) refreshed = g;
        }
        ASSERT_NE(refreshed, nullptr);
        const std::string grid = refreshed->text;
        EXPECT_EQ(grid.find('\r'), std::string::npos) << grid;
        EXPECT_EQ(grid.find("\n+"), std::string::npos) << grid;
        EXPECT_NE(grid.find('\n'), std::string::npos) << "a long statement keeps its lines: " << grid;
        EXPECT_NE(grid.find("BF=250"), std::string::npos) << grid;
        // CJE is the library statement's last parameter, so finding it with its closing bracket
        // shows that the text arrived to its end.
        EXPECT_NE(grid.find("CJE=2P)"), std::string::npos) << grid;
        // A repeated update must find nothing to do, although the grid text is now broken into
        // lines and the library holds the statement on one.
        ASSERT_EQ(compiler::RefreshModelCopies(doc, true, &counts), 0);
        EXPECT_EQ(counts.updated + counts.added, 0);
        // Back to the baseline's model before saving; otherwise the final comparison would set two
        // different transistors against each other.
        ASSERT_NE(SetAttribute(doc, q1, kAttrModel, "QN"), nullptr);

        const std::string carried = home.File("carried.cir");
        ASSERT_EQ(doc->SaveToFile(carried.c_str()), 0);
        doc->SetModifiedFlag(false);
        CloseAllDocuments();

        // Opened where the library is gone, the circuit runs on its copy.
        SetPathSetting(kPathLibrary, shipped.c_str());
        std::filesystem::remove_all(libraries);
        CCirDoc* reopened = rrt_Open(carried);
        ASSERT_NE(reopened, nullptr);
        const std::vector<double> after = rrt_OperatingPoint(reopened);
        ASSERT_EQ(after.size(), 3u);
        for (size_t pin = 0; pin < 3; ++pin) EXPECT_NEAR(after[pin], before[pin], 1e-9) << pin;
        CloseAllDocuments();

        // Two parts' models (the transistor's and the sine source's) in a
        // library: both copies come in with one undo step, the transistor's
        // grows a line on Update, and the sine model below it is still the
        // one a following edit of its part's model changes.
        const std::string second = home.File("lib2");
        std::filesystem::create_directories(second);
        home.Write("lib2/NOM.LIB", "* test libraries\n.LIB \"TWO.LIB\"\n");
        const std::string two = home.Write("lib2/TWO.LIB", std::string("* two\n") + kModelLine +
                                                                "\n.MODEL SIN1 SIN (F=1K A=10M)\n");
        SetPathSetting(kPathLibrary, (second + ";" + shipped).c_str());
        const std::string amp = home.File("amp.cir");
        ASSERT_EQ(std::system(("cp '" TW_SOURCE_DIR "/data/examples/amp.cir' '" + amp + "'").c_str()), 0);
        CCirDoc* pair = rrt_Open(amp);
        ASSERT_NE(pair, nullptr);
        const int models = pair->GetModelsPageIndex();
        std::string own = rrt_PageText(pair, models);
        for (const char* line : {".MODEL QN NPN (BF=100 IS=1E-14 VAF=100)\n", ".MODEL SIN1 SIN (F=1K A=10M)\n"}) {
            const size_t at = own.find(line);
            ASSERT_NE(at, std::string::npos) << own;
            // The searched strings include their line feed, so their full length removes the whole
            // line.
            own.erase(at, std::strlen(line));
        }
        StoreTextPageText(pair, models, own.c_str());
        ASSERT_EQ(compiler::RefreshModelCopies(pair, false, &counts), 0);
        EXPECT_EQ(counts.added, 2);
        const std::string both = rrt_PageText(pair, models);
        const std::string qnBlock = "*** From file " + two + "\n" + kModelLine + "\n";
        const std::string sinBlock = "*** From file " + two + "\n.MODEL SIN1 SIN (F=1K A=10M)\n";
        // Ends the last line if it was left open, so the expected page has exactly one empty line
        // before the first block and none between the two.
        const std::string lines = own.ends_with("\n") ? own : own + "\n";
        EXPECT_TRUE(both == lines + "\n" + qnBlock + sinBlock || both == lines + "\n" + sinBlock + qnBlock) << both;
        UndoRedo(pair, 1);
        EXPECT_EQ(rrt_PageText(pair, models), own);
        UndoRedo(pair, 0);
        ASSERT_EQ(rrt_PageText(pair, models), both);
        ASSERT_EQ(compiler::RefreshModelCopies(pair, false, &counts), 0);
        EXPECT_EQ(counts.added + counts.updated, 0);

        // Long enough to need a second line. On a text page that line is expected to carry a
        // continuation mark, unlike in grid text.
        const std::string grown =
            ".MODEL QN NPN (BF=120 IS=1E-14 VAF=100 IKF=0.3 ISE=1E-14 NE=1.5 BR=7 NR=1 VAR=20 IKR=0.1 RB=10)";
        home.Write("lib2/TWO.LIB", "* two\n" + grown + "\n.MODEL SIN1 SIN (F=1K A=10M)\n");
        // Moves the file time well ahead, so it differs from the first write's even if both fall
        // within one tick of the file system's clock.
        std::filesystem::last_write_time(two, std::filesystem::file_time_type::clock::now() +
                                                  std::chrono::seconds(100));
        ASSERT_EQ(compiler::RefreshModelCopies(pair, true, &counts), 0);
        // Just the transistor counts: the sine statement was rewritten with the same text.
        EXPECT_EQ(counts.updated, 1);
        const std::string grownPage = rrt_PageText(pair, models);
        EXPECT_NE(grownPage.find(".MODEL QN NPN (BF=120 IS=1E-14 VAF=100 "), std::string::npos) << grownPage;
        EXPECT_NE(grownPage.find("\n+ "), std::string::npos) << grownPage;
        // This offset divides the page for the checks below: what stands before it must survive
        // the edit of the sine model, and what follows is the edited block.
        const size_t sine = grownPage.find(sinBlock);
        ASSERT_NE(sine, std::string::npos) << grownPage;

        SchematicObject* source = nullptr;
        for (PoolItem* i = pair->objects.first; i; i = i->next) {
            auto* o = static_cast<SchematicObject*>(i);
            const char* model = o->IsComponent() ? GetAttributeText(o, kAttrModel) : nullptr;
            if (model && std::string(model) == "SIN1") source = o;
        }
        ASSERT_NE(source, nullptr);
        PartModelParams sin;
        ASSERT_TRUE(PartModels().LoadModel(pair, source, kModelSine, "SIN1", &sin));
        const auto a = std::find(sin.names.begin(), sin.names.end(), "A");
        ASSERT_NE(a, sin.names.end());
        // Names and texts run in parallel, so the position of A among the names picks the value to
        // replace.
        sin.texts[static_cast<size_t>(a - sin.names.begin())] = "20M";
        ASSERT_EQ(PartModels().StoreModel(pair, sin), 0);
        const std::string edited = rrt_PageText(pair, models);
        // The grown transistor statement pushed the sine model down. An edit that used its former
        // position would change text before the offset and fail here.
        EXPECT_EQ(edited.substr(0, sine), grownPage.substr(0, sine));
        const std::string rest = edited.substr(sine);
        EXPECT_EQ(rest.rfind("*** From file " + two + "\n.MODEL SIN1 SIN (", 0), 0u) << edited;
        EXPECT_NE(rest.find("A=20M"), std::string::npos) << edited;
        // The statement's line feed must be the page's last character, so no remnant of the old
        // text may follow. A missing line feed fails too, since npos + 1 wraps to 0.
        EXPECT_EQ(rest.find('\n', rest.find(".MODEL SIN1")) + 1, rest.size()) << edited;

        // The menu command: with "Show Model Page" on, a refresh that brings
        // model text in splits the window so that the models page shows
        // below the schematic; with it off the window stays as it was.
        auto* view = dynamic_cast<CCirView*>(pair->MainView());
        ASSERT_NE(view, nullptr);
        // The later visibility checks mean something only if the models page starts out hidden.
        ASSERT_FALSE(view->IsPageVisible(models));
        int frequency = 2;
        // Each call writes a new frequency and a later file time. The first writes F=2K and, with
        // the counter already at 3, adds 130 seconds; the second writes F=3K and adds 140. Both
        // are later than the 100 seconds used before.
        const auto changeLibrary = [&] {
            home.Write("lib2/TWO.LIB",
                       "* two\n" + grown + "\n.MODEL SIN1 SIN (F=" + std::to_string(frequency++) + "K A=10M)\n");
            std::filesystem::last_write_time(two, std::filesystem::file_time_type::clock::now() +
                                                      std::chrono::seconds(100 + 10 * frequency));
        };
        changeLibrary();
        Prefs().showModelPage = 0;
        EXPECT_EQ(RefreshModels(pair), 0);
        EXPECT_NE(rrt_PageText(pair, models).find("F=2K"), std::string::npos);
        EXPECT_FALSE(view->IsPageVisible(models));
        changeLibrary();
        Prefs().showModelPage = 1;
        EXPECT_EQ(RefreshModels(pair), 0);
        EXPECT_NE(rrt_PageText(pair, models).find("F=3K"), std::string::npos);
        EXPECT_TRUE(view->IsPageVisible(models));
        // Pane 2 takes the models page while pane 1 keeps page 0. The splitter is expected at a
        // fifth of the client height, within one unit: about 100 for a height of 500.
        EXPECT_EQ(pair->paneCurrentPage[2], models);
        EXPECT_EQ(pair->paneCurrentPage[1], 0);
        EXPECT_NEAR(pair->splitterY, 0.2 * view->ClientRect().Height(), 1.0);
        pair->SetModifiedFlag(false);
        CloseAllDocuments();
    }
    app.ExitInstance();
    ResetStartupState();
    // These settings outlive the test's local objects, so they are put back for tests that run
    // later in the same process. The home directory must not go on naming the temporary folder.
    SetPathSetting(kPathLibrary, shipped.c_str());
    SetHomeDirectory(nullptr);
    ResetAllPreferences();
}

}  // namespace
