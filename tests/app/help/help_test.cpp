// Help as the program answers it: every topic the program can ask for by
// number (the statements, the device lines and component types, the message
// box's Syntax topics, the dialogs a user meets first, the Help menu's pages)
// finds a page of the book, and every link of the book leads to a page. F1 in
// the Transient Limits dialog opens that dialog's page in the help window;
// the Help menu's Contents and Search open the window too.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/session.h"
#include "analysis/start.h"
#include "analysis/ui/calculatordlg.h"
#include "analysis/ui/globalsettingsdlg.h"
#include "analysis/ui/limitsdlg.h"
#include "analysis/ui/sensdlg.h"
#include "analysis/ui/statevarsdlg.h"
#include "analysis/ui/tfdlg.h"
#include "app/compose.h"
#include "compiler/spicetables.h"
#include "core/cmdline.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/messages.h"
#include "core/textinput.h"
#include "document/cirdoc.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "document/parts.h"
#include "document/ui/docopen.h"
#include "ibis/ui/ibistospicedlg.h"
#include "models/modeltypes.h"
#include "multirun/ui/mcoptionsdlg.h"
#include "multirun/ui/optimizedlg.h"
#include "multirun/ui/steppingdlg.h"
#include "platform/app.h"
#include "platform/dialog.h"
#include "platform/helpwindow.h"
#include "platform/keys.h"
#include "schematic/attrdlg.h"
#include "schematic/cirview.h"
#include "schematic/geometry.h"
#include "schematic/objecthit.h"
#include "shell/document.h"
#include "shell/report.h"
#include "shell/ui/app.h"
#include "shell/ui/cleanup.h"
#include "shell/ui/mainframe.h"
#include "shell/ui/newdoc.h"
#include "shell/ui/pathsdlg.h"
#include "shell/ui/prefsheet.h"
#include "shell/ui/statsdlg.h"
#include "shell/ui/tipdlg.h"
#include "tests/support/environment.h"
#include "tests/support/tempdir.h"
#include "text/editwnd.h"
#include "text/helpbook.h"
#include "text/textdoc.h"

namespace {

// The initializer runs during static initialization, before main, so the registration is done by
// the time the first test starts. Nothing reads the bool, hence the maybe_unused.
[[maybe_unused]] const bool hlp_registered = twtest::RegisterStartup(twtest::WithApplication::Yes);

// PageOf answers an empty string for a topic without a written page, while PageHtml still returns
// a page that names the topic. Testing PageHtml for emptiness would therefore let an unwritten
// topic pass, so the tests ask here.
bool hlp_IsFallback(HelpBook& book, const std::string& topic) { return book.PageOf(topic).empty(); }

// Reads the help book straight from the source tree, without starting the application or opening a
// window. gtest builds a new fixture for each test, so each one gets its own HelpBook.
class HelpBookWalk : public ::testing::Test {
protected:
    HelpBook book_{TW_SOURCE_DIR "/data/help/"};
};

TEST_F(HelpBookWalk, EveryStatementAndDeviceLineHasAPage) {
    // The set merges rows that share a statement id, and rows with id 0 are left out. The minimum
    // size below keeps the test from passing on an empty or nearly empty table.
    std::set<int> ids;
    for (const DotCommandRow& row : DotCommandTable)
        if (row.statementId) ids.insert(row.statementId);
    ASSERT_GT(ids.size(), 30u);
    for (int id : ids) {
        const std::string topic = std::to_string(id);
        EXPECT_FALSE(hlp_IsFallback(book_, topic)) << "statement topic " << id;
        // A heading that starts with a dot shows that the page describes a statement; a topic that
        // led to some other written page would pass the line above but fail here.
        EXPECT_NE(book_.PageHtml(topic).find("<h1>."), std::string::npos) << id;
    }
    // A device line asks by its letter's component type; a part on a
    // schematic by its type's help id.
    for (const char* line : {"R1 1 2 1k", "Q1 c b e NPN1", "M1 d g s b NMOS1", "X1 a b SUB", "V1 1 0 5"}) {
        const int topic = HelpTopicOfStatement(line, 2);
        // 0 means the line has no topic. The test stops here because it would otherwise go on to
        // look up a page called "0".
        ASSERT_NE(topic, 0) << line;
        EXPECT_FALSE(hlp_IsFallback(book_, std::to_string(topic))) << line;
    }
    // Index 0 is skipped, and so are rows without a name or without a help id, since no part could
    // ask for help through them.
    for (int type = 1; type < kComponentTypeCount; ++type) {
        const ComponentType& row = ComponentTypeTable[type];
        if (!row.name[0] || row.typeId == 0) continue;
        const std::string topic = std::to_string(row.typeId);
        EXPECT_FALSE(hlp_IsFallback(book_, topic)) << row.name;
        // Types that share a help id share the page of the first of them.
        if (row.typeId == 6000 + type) {
            // The name is required only when index and id match, as with index 6 and id 6006. A
            // row that borrows another type's id must still find a page, but that page need not
            // mention it.
            EXPECT_NE(book_.PageHtml(topic).find(row.name), std::string::npos) << topic;
        }
    }
    // The message box's Syntax button.
    for (int message : {13258, 10864, 10859}) {
        // Checked before the lookup because 0 stands for a message without a syntax page. Message
        // 10859 is met again in the message box test below, where its Syntax button leads to topic
        // 6015.
        ASSERT_NE(GetSyntaxHelpId(message), 0) << message;
        EXPECT_FALSE(hlp_IsFallback(book_, std::to_string(GetSyntaxHelpId(message)))) << message;
    }
}

TEST_F(HelpBookWalk, EveryModelTypeListsItsParametersWithTheirDefaults) {
    // Comes before the loops because they read each type's Params and ParamCount.
    InitModelParamTables();
    const std::string models = book_.PageHtml("models");
    for (int type = 0; type < kModelTypeCount; ++type) {
        const ModelTypeInfo& row = ModelTypeTable[type];
        if (!row.Keyword) continue;
        SCOPED_TRACE(row.Keyword);
        const std::string html = book_.PageHtml(ModelPageName(type));
        EXPECT_NE(html.find(row.Keyword), std::string::npos);
        // The keyword has to appear on the type's own page and also on the "models" page, so a new
        // type needs an entry in both.
        EXPECT_NE(models.find(row.Keyword), std::string::npos);
        for (int i = 0; i < row.ParamCount; ++i) {
            char value[64];
            // The closing tag makes the name match as a whole cell, so a search for IS cannot stop
            // at a longer name that begins with IS. The opening tag of the next cell makes at +
            // cell.size() the first character of the default value.
            const std::string cell = std::string("<tr><td>") + row.Params[i].Name + "</td><td>";
            const size_t at = html.find(cell);
            // This has to stop the test: adding the cell's length to npos would wrap round to a
            // small offset, and the default would be compared with unrelated text near the start
            // of the page.
            ASSERT_NE(at, std::string::npos) << row.Params[i].Name;
            // For parameters that are not numbers, only the presence of the name is checked,
            // because Default.number applies to the numeric kind.
            if (row.Params[i].Kind != kParamNumber) continue;
            const std::string shown = FormatParamValue(value, sizeof value, &row.Params[i].Default.number);
            // Compares exactly as many characters as the formatted default has, so whatever
            // follows it in the cell is not examined. The page must use the same number format as
            // FormatParamValue.
            EXPECT_EQ(html.compare(at + cell.size(), shown.size(), shown), 0) << row.Params[i].Name;
        }
    }
    // Every model type has a page of its own, even where types share a keyword.
    std::set<std::string> names;
    for (int type = 0; type < kModelTypeCount; ++type)
        if (ModelTypeTable[type].Keyword) {
            // insert reports false in second when the name is already in the set, so two types
            // that map to one page name fail here, with the index of the later one shown.
            EXPECT_TRUE(names.insert(ModelPageName(type)).second) << type;
        }
}

// The dialogs a user meets first, each by the template id its F1 and Help
// button ask for, and the Help menu's own pages.
TEST_F(HelpBookWalk, TheFirstDialogsAndTheHelpMenuHaveWrittenPages) {
    // Topics are looked up as decimal strings, so the template constants and the plain numbers go
    // through the same path. 17802 and 17804 are also the Help menu commands routed in the program
    // tests below.
    const std::vector<unsigned> topics = {
        16072, 16073, 16074, 277, 16075, 16076, 16077,  // the Analysis Limits dialogs and their probe forms
        attrdlg::Template, kSteppingTemplate, kMonteCarloOptionsTemplate, kGlobalSettingsTemplate, shell::prefpage::kOptionsTemplate,
        shell::prefpage::kPaletteTemplate, shell::prefpage::kFormatTemplate, shell::prefpage::kSaveTemplate, shell::prefpage::kWarningTemplate, kPathsTemplate,
        kNewDocTemplate, kMsgBoxTemplate, shell::tipdlg::kTemplate, shell::tipdlg::kAboutTemplate, kStatisticsTemplate, kCleanupTemplate,
        ibisdlg::Dialog, kCalculatorTemplate, kOptimizeTemplate, kStateVariablesTemplate, kTransferFunctionTemplate,
        kSensitivityTemplate, 17802, 17804};
    for (unsigned id : topics) {
        const std::string topic = std::to_string(id);
        EXPECT_FALSE(hlp_IsFallback(book_, topic)) << "topic " << id;
        // The size limit catches a page that exists but holds little more than its heading.
        EXPECT_GT(book_.PageHtml(topic).size(), 100u) << id;
    }
    // A topic nobody wrote opens a page that names it, never nothing.
    EXPECT_TRUE(hlp_IsFallback(book_, "424242"));
    // Both the body and the title have to carry the unknown number, so that a user who lands on
    // such a page can say which topic is missing.
    EXPECT_NE(book_.PageHtml("424242").find("424242"), std::string::npos);
    EXPECT_NE(book_.PageTitle("424242").find("424242"), std::string::npos);
    // Keyword help: the IBIS dialog, the filter designers, the Attribute
    // dialog's Syntax button by a component type's name.
    for (const char* keyword : {ibis::kIbisHelpTopic, "Active Filter Designer", "Passive Filter Designer", "Resistor", "NPN"})
        EXPECT_FALSE(book_.PageOfKeyword(keyword).empty()) << keyword;
}

// Every dialog and property page asks for help by its template id (F1 and
// its Help button). Each finds a written page, but for those still waiting
// for one: they show the page that names the topic, and leave this list as
// their pages are written.
struct hlp_Template {
    // The id is what gets looked up; the name only labels a failure through SCOPED_TRACE, so it
    // may repeat in the table while the id may not.
    unsigned id;
    const char* name;
};
// A dialog that gains a help topic needs a row here to be covered, as the test walks this table
// and does not discover templates by itself.
const hlp_Template kHlpTemplates[] = {
    {16072, "Transient Analysis Limits"}, {16073, "AC Analysis Limits"}, {16074, "DC Analysis Limits"},
    {277, "Distortion Analysis Limits"}, {16075, "Transient Limits, probe"}, {16076, "AC Limits, probe"},
    {16077, "DC Limits, probe"}, {270, "Dynamic DC Limits"}, {275, "Dynamic AC Limits"},
    {18100, "Stepping"}, {271, "Dynamic stepping"}, {17155, "Monte Carlo Options"},
    {3001, "Attribute dialog"}, {3101, "Attribute dialog, digital"}, {19700, "Preferences: Options"},
    {18413, "Preferences: Palettes"}, {18420, "Preferences: Format"}, {15900, "Preferences: Save"},
    {19750, "Preferences: Warnings"}, {10188, "Preferences: component palettes"}, {10187, "Tool bar page"},
    {18410, "Global Settings"}, {11100, "Paths"}, {327, ".PATH list"}, {11400, "New"},
    {1023, "message box"}, {6500, "Tip of the Day"}, {17805, "About"}, {17101, "Statistics"},
    {296, "Cleanup"}, {360, "IBIS to SPICE"}, {16100, "Active Filter Designer"},
    {16470, "Passive Filter Designer"}, {16101, "filter design page"}, {16450, "active filter implementation"},
    {16451, "passive filter implementation"}, {16452, "filter options"}, {17330, "Calculator"},
    {18900, "Optimize"}, {18098, "Optimizer parameter"}, {19900, "Optimizer settings"},
    {5400, "State Variables editor"}, {17230, "Transfer Function"}, {17250, "Sensitivity"},
    {15683, "plot properties: Plot"}, {15721, "plot properties: Plot, probe"}, {15681, "plot properties: Format"},
    {15722, "plot properties: Format, probe"}, {15682, "plot properties: Colors"}, {308, "FFT page"},
    {15690, "numeric output: header"}, {294, "numeric output: content"}, {15700, "save curves"},
    {15720, "save curves, wide"}, {15689, "scales and formats, analysis"}, {15687, "scales and formats, plot"},
    {14590, "scales and formats, 3D"}, {15686, "font page"}, {461, "PCB netlist"},
    {19600, "SPICE translate"}, {16600, "Refresh models"}, {20600, "Model Parameter Limits Editor"},
    {17213, "Find (schematic)"}, {17214, "Find (text)"}, {17218, "Replace"}, {1800, "Find in files"},
    {11500, "Change Attribute"}, {314, "Align Display Properties"}, {298, "save settings"},
    {3300, "wire"}, {17207, "Step box"}, {17208, "Mirror box"}, {17224, "Make Macro"},
    {17226, "Make Macro pins"}, {302, "LED Color"}, {303, "LED Color Item"}, {17318, "Flag"},
    {306, "circuit properties: view"}, {12800, "title block"}, {12850, "waveform"}, {18800, "picture"},
    {209, "print"}, {12511, "print preview"}, {12514, "plot preview"}, {1554, "save in old format"},
    {17309, "shape editor"}, {17310, "shape root"}, {17311, "shape name"}, {17315, "shape object"},
    {3105, "shape text"}, {24101, "shape translate"}, {12910, "shape point count"},
    {18805, "measure tag"}, {18817, "point tag"}, {18819, "ellipse"}, {18820, "line"},
    {17306, "Component editor"}, {17308, "find component"}, {208, "add group"}, {127, "sort"},
    {3109, "component: logic"}, {3110, "component: constraint"}, {3111, "component: logic expression"},
    {206, "move parts"}, {126, "component info"}, {312, "component translate"},
    {20400, "Package editor"}, {17316, "find package"}, {448, "parts list"}, {313, "cost and power"},
    {12613, "add part"}, {13003, "import"}, {13029, "import choose"}, {295, "rename parts"},
    {262, "protect"}, {261, "open password"}, {12209, "rename page"}, {12208, "delete page"},
    {326, "name"}, {301, "SPICE type"}, {454, "number format"}, {10100, "colors page"},
    {10101, "color dialog"}, {305, "Touchstone"}, {276, "Bill of Materials"}, {291, "BOM format"},
    {459, "text print header"}, {309, "library copy"}, {310, "library go to"}, {18300, "library find"},
    {456, "label branches"}, {207, "label points"}, {17360, "animate options"}, {18700, "reduction"},
    {462, "excessive points"}, {3201, "attribute plot"}, {3202, "attribute plot"}, {3203, "attribute plot"},
    {17182, "go to value"}, {17169, "Monte Carlo properties"}, {17175, "Monte Carlo properties"},
    {14589, "3D properties"}, {14591, "3D properties"}, {304, "performance numeric output"},
    {16089, "add expression"}, {17190, "performance"}, {17192, "performance"}, {17227, "defaults tab"},
    {3103, "expand"}, {218, "list choice"},
};
// While this set is empty, each row above must have a written page. An id added here must also
// stand in the table, and it has to be removed once its page exists; the test below checks both.
const std::set<unsigned> kHlpNotYetWritten = {
   
};

TEST_F(HelpBookWalk, EveryDialogTemplateFindsAWrittenPageButThoseListedAsNotYet) {
    std::set<unsigned> seen;
    for (const hlp_Template& t : kHlpTemplates) {
        SCOPED_TRACE(std::to_string(t.id) + " " + t.name);
        // A repeated id usually means that a row was copied and its number not changed, which
        // would leave the intended dialog unchecked.
        EXPECT_TRUE(seen.insert(t.id).second) << "listed twice";
        const std::string topic = std::to_string(t.id);
        const std::string html = book_.PageHtml(topic);
        EXPECT_FALSE(html.empty());
        if (kHlpNotYetWritten.count(t.id)) {
            // Fails as soon as a listed topic gets a page, which keeps the list from going stale.
            EXPECT_TRUE(hlp_IsFallback(book_, topic)) << "has a page now: take it off the not-yet list";
            EXPECT_NE(html.find(topic), std::string::npos);
        } else {
            EXPECT_FALSE(hlp_IsFallback(book_, topic));
            EXPECT_GT(html.size(), 150u) << "a page of a few words";
        }
    }
    // The loop above visits only ids from the table, so an id that appears on the not-yet list
    // alone would go unnoticed without this second pass.
    for (unsigned id : kHlpNotYetWritten) EXPECT_TRUE(seen.count(id)) << id << " is on the not-yet list only";
    // Each window kind has its page.
    for (const char* page : {"main-window", "schematic-window", "text-window", "analysis-window"})
        EXPECT_FALSE(book_.PageOf(page).empty()) << page;
}

TEST_F(HelpBookWalk, EveryLinkAndContentsLineLeadsToAPage) {
    const std::vector<std::string> pages = book_.Pages();
    // The minimum page count here and the minimum link count after the loop guard against a silent
    // pass: if Pages or Links came back empty, the checks inside the loops would never run.
    ASSERT_GT(pages.size(), 100u);
    int links = 0;
    for (const std::string& page : pages) {
        EXPECT_FALSE(book_.PageHtml(page).empty()) << page;
        for (const std::string& link : book_.Links(page)) {
            ++links;
            // PageOf is asked rather than PageHtml because a dead link would still produce the
            // page that names its topic, and so look alive.
            EXPECT_FALSE(book_.PageOf(link).empty()) << page << " links to " << link;
        }
    }
    EXPECT_GT(links, 200);
    // The contents lines come from Contents and not from a page's links, so the walk above does
    // not cover them.
    for (const platform::HelpContentsLine& line : book_.Contents())
        EXPECT_FALSE(book_.PageOf(line.topic).empty()) << line.title;
}

TEST_F(HelpBookWalk, SearchFindsThePagesHoldingEveryWordBestFirst) {
    const std::vector<platform::HelpSearchHit> hits = book_.Search("Monte Carlo");
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits[0].title, "Monte Carlo options");
    // Looks for the two words side by side and in this case, which is stricter than a page merely
    // holding both. A page that mentions them apart would fail here if the search returned it.
    for (const platform::HelpSearchHit& hit : hits)
        EXPECT_NE(book_.PageHtml(hit.topic).find("Monte Carlo"), std::string::npos) << hit.title;
    // A word found nowhere gives an empty list; unlike a topic lookup, the search has no
    // substitute page.
    EXPECT_TRUE(book_.Search("zzqqxx").empty());
}

// ---- the program's own path ------------------------------------------------------------

class HelpInTheProgram : public ::testing::Test {
protected:
    // Composition happens once for the suite, while the application itself is started in SetUp and
    // ended in TearDown for each test.
    static void SetUpTestSuite() {
        ComposeEngine();
        ComposeWindows();
    }
    void SetUp() override {
        ASSERT_TRUE(home_.Valid());
        // Set before InitInstance so that startup already works with the scratch home and not with
        // the user's own.
        SetHomeDirectory(home_.c_str());
        app_.instanceName.clear();
        ASSERT_TRUE(app_.InitInstance(""));
        frame_ = GetMainFrame();
        ASSERT_NE(frame_, nullptr);
        // Needs the main frame, which is available only after InitInstance. The tests send their
        // commands through this frame with RouteCommand and RouteUpdateCommand.
        ComposeCommandChain(frame_);
    }
    // Takes things down from the outside in: the help window, a running analysis, the documents,
    // then the application. The resets at the end matter because the next test starts the program
    // again in the same process and must not inherit its startup state, home or preferences.
    void TearDown() override {
        if (platform::HelpWindow* window = platform::HelpWindow::Existing()) window->Close();
        // A test may have ended its analysis already or never started one; ShownSession is then
        // null and there is nothing to exit.
        if (analysis::AnalysisSession* open = analysis::ShownSession()) ExitAnalysis(open->document, true);
        CloseAllDocuments();
        app_.ExitInstance();
        ResetStartupState();
        SetHomeDirectory(nullptr);
        ResetAllPreferences();
    }

    // Declared before app_, so it is destroyed after it: members go in reverse order, and the
    // scratch directory outlasts the application that uses it.
    twtest::TempDir home_{"tw_help"};
    CSimulatorApp app_;
    CMainFrame* frame_ = nullptr;
};

TEST_F(HelpInTheProgram, F1InTheTransientLimitsOpensItsPage) {
    const std::string path = home_.File("rc.ckt");
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("RC\nV1 IN 0 PULSE(0 1 0 1N 1N 1 2)\nR1 IN OUT 1K\nC1 OUT 0 1U\n.TRAN 0.01M 1M\n.END\n", f);
    std::fclose(f);
    int result = 0;
    auto* text = dynamic_cast<CCTDoc*>(OpenFileOfKind(path.c_str(), kDocText, &result));
    ASSERT_NE(text, nullptr) << result;
    // Opens the limits dialog for the .TRAN statement and returns with it still open; the test
    // never starts the run itself. TearDown exits the analysis.
    ASSERT_EQ(RunAnalysis(text, 0), 0);
    CAnalysisLimitsDlg* limits = ActiveLimitsDialog();
    ASSERT_NE(limits, nullptr);
    // Accepts both no help window and a hidden one, so that the visible window found below can
    // only come from the F1 key.
    EXPECT_EQ(platform::HelpWindow::Existing() ? platform::HelpWindow::Existing()->IsVisible() : false, false);

    platform::Application* app = platform::Application::Instance();
    // The key is posted to the queue and takes effect when PumpEvents dispatches it, so the help
    // window must not be looked for before that.
    app->PostKeyDown(limits, platform::key::F1);
    app->PumpEvents();
    platform::HelpWindow* window = platform::HelpWindow::Existing();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->IsVisible());
    // The topic is the dialog's template id, the number kHlpTemplates lists for the Transient
    // Analysis Limits.
    EXPECT_EQ(window->CurrentTopic(), "16072");
    EXPECT_NE(window->Title().find("Transient Analysis Limits"), std::string::npos) << window->Title();
    EXPECT_NE(window->Title().find("16072"), std::string::npos) << window->Title();
    EXPECT_NE(window->PageText().find("Maximum Time Step"), std::string::npos);

    // A link in the page, then Back and Forward.
    window->FollowLink("stepping.html");
    // The link names a file, but the topic is reported without its extension. From here the
    // history holds 16072 and then stepping: Back returns to the first, Forward to the second, and
    // another Forward has nowhere to go and answers false.
    EXPECT_EQ(window->CurrentTopic(), "stepping");
    EXPECT_TRUE(window->GoBack());
    EXPECT_EQ(window->CurrentTopic(), "16072");
    EXPECT_TRUE(window->GoForward());
    EXPECT_EQ(window->CurrentTopic(), "stepping");
    EXPECT_FALSE(window->GoForward());
}

TEST_F(HelpInTheProgram, TheHelpMenuOpensContentsSearchAndItsPages) {
    struct Case {
        int command;
        const char* topic;
        const char* pageText;
    };
    // 17802 and 17804 show a topic with their own number, while 17800 and 17806 lead to pages
    // known by name. Search, 17801, is tested on its own after the loop because it is judged by
    // its hits and not by a topic.
    const std::vector<Case> cases = {
        {17800, "contents", "Getting started"},
        {17802, "17802", "report"},
        {17804, "17804", "What this version adds"},
        // Alt+F1 where no text has the caret: the page that says what it does.
        {17806, "text-window", "Alt+F1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        platform::CommandState state(c.command, true);
        // The update route decides whether the menu item is enabled, and the command route carries
        // it out. Both are checked, because a command that works behind a greyed item could not be
        // chosen from the menu.
        ASSERT_TRUE(frame_->RouteUpdateCommand(state));
        EXPECT_TRUE(state.Enabled());
        ASSERT_TRUE(frame_->RouteCommand(c.command));
        platform::HelpWindow* window = platform::HelpWindow::Existing();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->IsVisible());
        EXPECT_EQ(window->CurrentTopic(), c.topic);
        EXPECT_NE(window->PageText().find(c.pageText), std::string::npos) << window->PageText();
    }
    // F1 in the main window is Help > Contents.
    platform::HelpWindow::Existing()->ShowTopic("about");
    // The window was just moved to another page, so finding "contents" afterwards proves that the
    // key did it. The key is posted without a target window, unlike the F1 sent to the limits
    // dialog above.
    platform::Application::Instance()->PostKeyDown(nullptr, platform::key::F1);
    platform::Application::Instance()->PumpEvents();
    EXPECT_EQ(platform::HelpWindow::Existing()->CurrentTopic(), "contents");

    platform::CommandState search(17801, true);
    ASSERT_TRUE(frame_->RouteUpdateCommand(search));
    EXPECT_TRUE(search.Enabled());
    ASSERT_TRUE(frame_->RouteCommand(17801));
    platform::HelpWindow* window = platform::HelpWindow::Existing();
    window->ShowSearch("Monte Carlo");
    const std::vector<std::string> hits = window->SearchHits();
    ASSERT_FALSE(hits.empty());
    // SearchHits gives titles, and the first has to be the same one that HelpBook::Search ranks
    // first for these words.
    EXPECT_EQ(hits[0], "Monte Carlo options");
}

// Options > Mode > Help, then a click: on a transistor its model's parameter
// page, on a statement on the drawing the statement's page.
TEST_F(HelpInTheProgram, HelpModeOpensThePageOfTheClickedPartOrStatement) {
    std::string circuit;
    ASSERT_EQ(ReadInputFile(TW_SOURCE_DIR "/data/examples/transistor-amp.cir", &circuit), 0);
    // The example gets a .DEFINE text at grid position 10,60 to give the test a statement to click
    // on. The result is written to the scratch home, so the example in the source tree stays as it
    // is.
    circuit += "\n[Grid Text]\nText=\".DEFINE GAIN 10\"\nGrid=10,60\nCBorder=NONE\n";
    const std::string path = home_.File("amp.cir");
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(circuit.c_str(), f);
    std::fclose(f);
    int result = 0;
    auto* doc = dynamic_cast<CCirDoc*>(OpenFileOfKind(path.c_str(), kDocCircuit, &result));
    ASSERT_NE(doc, nullptr) << result;
    auto* view = dynamic_cast<CCirView*>(doc->MainView());
    ASSERT_NE(view, nullptr);
    platform::Application* app = platform::Application::Instance();
    // Handles the events left from opening the document before the pane's position is read for the
    // clicks.
    app->PumpEvents();

    platform::CommandState state(17567, true);
    ASSERT_TRUE(frame_->RouteUpdateCommand(state));
    ASSERT_TRUE(state.Enabled()) << "Options > Mode > Help is greyed";
    ASSERT_TRUE(frame_->RouteCommand(17567));
    // The document keeps the command number of its current mode, so this confirms that Help mode
    // is on before any click is sent.
    ASSERT_EQ(doc->modeCommand, 17567);

    // Clicks (grid units) at the middle of a part and on a text's first letter.
    const int pane = view->ActivePane();
    const platform::Rect paneRect = view->GetPaneRect(pane);
    auto click = [&](platform::Point circuitPoint) {
        const platform::Point p = view->CircuitToPane(pane, circuitPoint);
        // CircuitToPane answers relative to the pane, while the mouse events are posted to the
        // view. Adding the pane's left and top edges converts one to the other; without them,
        // clicks would miss in a pane that does not start at the view's corner.
        const platform::Point at{p.x + paneRect.left, p.y + paneRect.top};
        using K = platform::MouseEventKind;
        // Down reports the left button as held and Up reports none. Both are queued before the
        // pump, so the view sees one complete click.
        app->PostMouse(view, K::Down, platform::MouseButton::Left, at, platform::MouseLeft);
        app->PostMouse(view, K::Up, platform::MouseButton::Left, at, 0);
        app->PumpEvents();
    };
    SchematicObject* transistor = nullptr;
    for (PoolItem* p = doc->objects.first; p; p = p->next) {
        auto* o = static_cast<SchematicObject*>(p);
        // The definition is tested before its name is read, as an object may have none. The loop
        // does not stop at a match, so the last NPN in the list is used.
        if (o->IsComponent() && o->definition && std::string(o->definition->Name()) == "NPN") transistor = o;
    }
    ASSERT_NE(transistor, nullptr);
    // The division by 16 below halves the sum to get the middle and divides by 8 to get grid
    // units. With left 80 and right 112, 192 / 16 gives 12, which is the middle, 96, in grid
    // units.
    const platform::Rect box = GetObjectBounds(transistor);
    // The bounds are in circuit units, eight to a grid unit.
    click(platform::Point{(box.left + box.right) / 16, (box.top + box.bottom) / 16});
    platform::HelpWindow* window = platform::HelpWindow::Existing();
    ASSERT_NE(window, nullptr) << "a click in Help mode opened no help";
    EXPECT_TRUE(window->IsVisible());
    // The topic is the NPN type's help id, and the title shows that it opens the model's parameter
    // page.
    EXPECT_EQ(window->CurrentTopic(), "6006");
    EXPECT_NE(window->Title().find(".MODEL type NPN"), std::string::npos) << window->Title();
    for (const char* parameter : {"BF", "IS", "VAF"})
        EXPECT_NE(window->PageText().find(parameter), std::string::npos) << parameter;
    // A click in Help mode must only open help; the part under it must not become selected as it
    // would in an ordinary click.
    EXPECT_EQ(doc->CountSelected(kSelectObjects | kSelectGridTexts, nullptr), 0);

    GridTextObject* define = nullptr;
    for (PoolItem* p = doc->gridTexts.first; p; p = p->next) {
        auto* t = static_cast<GridTextObject*>(p);
        // rfind with position 0 can match only at the very start, so this tests for a text that
        // begins with .DEFINE. Objects without text are passed over first.
        if (t->text && std::string(t->text).rfind(".DEFINE", 0) == 0) define = t;
    }
    ASSERT_NE(define, nullptr);
    // The text's position is already in grid units, so it is not divided as the bounds were. One
    // unit to the right puts the click inside the first letter instead of on its edge.
    click(platform::Point{define->x + 1, define->y});
    EXPECT_EQ(window->CurrentTopic(), "7020");
    EXPECT_NE(window->Title().find(".DEFINE"), std::string::npos) << window->Title();
}

// Alt+F1 in a SPICE text: the page of the statement at the caret, a device
// line's by its letter; a selected word that names a page opens that page.
TEST_F(HelpInTheProgram, AltF1InATextWindowOpensThePageOfTheStatementAtTheCaret) {
    const std::string path = home_.File("amp.cir");
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("AMP\nQ1 C B 0 QN\n+ 1.5\n.MODEL QN NPN (BF=100)\n.tran 1u 1m\n\n.END\n", f);
    std::fclose(f);
    int result = 0;
    auto* text = dynamic_cast<CTxtDoc*>(OpenFileOfKind(path.c_str(), kDocText, &result));
    ASSERT_NE(text, nullptr) << result;
    CTxtEditWnd* editor = text->Editor();
    ASSERT_NE(editor, nullptr);
    platform::Application* app = platform::Application::Instance();
    struct Case {
        int line;
        int column;
        int selected;  // characters selected from the column
        const char* topic;
    };
    const std::vector<Case> cases = {
        {4, 3, 0, "7006"},   // .tran, in lower case
        {1, 0, 0, "6006"},   // Q: the transistor's model page
        {2, 2, 0, "6006"},   // a continuation line stands for its statement
        {3, 7, 2, "7000"},     // "QN" names no page: the .MODEL statement's
        {3, 10, 3, "part-6"},  // "NPN" is a component type's name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Moves an existing window off the previous answer. Two cases in a row expect 6006, and
        // the second would otherwise pass even if its key did nothing. On the first pass there may
        // be no window yet.
        if (platform::HelpWindow* window = platform::HelpWindow::Existing()) window->ShowTopic("about");
        TextBuffer& buffer = editor->Buffer();
        // LineIndex gives the offset at which the line starts, so adding the column gives the
        // place in the whole text. With selected at 0, both ends of the selection coincide and
        // only the caret is set.
        const int64_t at = buffer.LineIndex(c.line) + c.column;
        buffer.SetSel(at, at + c.selected);
        editor->SetFocus();
        app->PostKeyDown(editor, platform::key::F1, platform::ModAlt);
        app->PumpEvents();
        platform::HelpWindow* window = platform::HelpWindow::Existing();
        ASSERT_NE(window, nullptr) << "Alt+F1 opened no help";
        EXPECT_EQ(window->CurrentTopic(), c.topic);
    }
    // On the blank line there is no statement: the page stays.
    platform::HelpWindow::Existing()->ShowTopic("about");
    editor->Buffer().SetSel(editor->Buffer().LineIndex(5), editor->Buffer().LineIndex(5));
    app->PostKeyDown(editor, platform::key::F1, platform::ModAlt);
    app->PumpEvents();
    EXPECT_EQ(platform::HelpWindow::Existing()->CurrentTopic(), "about");

    // Help mode (Ctrl+H): a double click on a word is help on it.
    editor->SetFocus();
    app->PostKeyDown(editor, 'H', platform::ModCtrl);
    app->PumpEvents();
    // Ctrl+H in a text window turns on the same mode command that the schematic test reaches
    // through the menu.
    ASSERT_EQ(text->modeCommand, 17567);
    // A point of the window over ".tran" (line 4, column 3), by the size of
    // its character cells.
    ASSERT_GT(editor->Rows(), 9);
    ASSERT_GT(editor->Cols(), 5);
    const platform::Rect client = editor->ClientRect();
    // Aims at the middle of a cell: 3.5 columns across and 4.5 rows down. For a client area 640
    // wide with 80 columns, 640 * 7 / 160 gives 28, inside column 3, which spans 24 to 31.
    // Multiplying first keeps the rounding of the integer division small.
    const platform::Point onTran{client.Width() * 7 / (2 * editor->Cols()), client.Height() * 9 / (2 * editor->Rows())};
    // Puts the caret on the title line, away from .tran, so the topic has to come from the word
    // under the mouse and not from the statement at the caret.
    editor->Buffer().SetSel(0, 0);
    app->PostMouse(editor, platform::MouseEventKind::DoubleClick, platform::MouseButton::Left, onTran, platform::MouseLeft);
    app->PumpEvents();
    // The word lookup reports the page by its name, whereas Alt+F1 on the same statement reports
    // its number, 7006.
    EXPECT_EQ(platform::HelpWindow::Existing()->CurrentTopic(), "st-tran");
}

// A run that meets a missing model: the message box offers Help with the
// message's own text; a message with a statement form offers Syntax, which
// opens that form's page.
TEST_F(HelpInTheProgram, TheMessageBoxShowsTheMessagesHelpAndItsSyntaxPage) {
    struct Case {
        const char* name;
        const char* circuit;
        int message;
        const char* helpText;  // in the unfolded help, "" for none
        const char* syntaxTopic;  // "" for no Syntax button
    };
    const std::vector<Case> cases = {
        {"missing model", "AMP\nV1 1 0 5\nR1 1 2 1K\nQ1 2 2 0 QMISSING\n.TRAN 1U 10U\n.END\n", 10834, ".MODEL statement", ""},
        {"transmission line", "TL\nV1 1 0 5\nR1 1 2 50\nT1 2 0 3 0 TD=1N\nR2 3 0 50\n.TRAN 1N 10N\n.END\n", 10859, "Z0",
         "6015"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first four letters make the file names, here "miss.cir" and "tran.cir". A new case
        // whose name starts with the same four letters would overwrite an earlier file.
        const std::string path = home_.File(std::string(c.name).substr(0, 4) + ".cir");
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(c.circuit, f);
        std::fclose(f);
        int result = 0;
        auto* text = dynamic_cast<CCTDoc*>(OpenFileOfKind(path.c_str(), kDocText, &result));
        ASSERT_NE(text, nullptr) << result;
        std::vector<int> messages;
        // Declared outside the inner block because the answerer fills these by reference and they
        // are checked after it has gone.
        bool helpShown = false, syntaxShown = false;
        std::string helpText, syntaxTopic;
        {
            // Answers modal dialogs in place of a user for as long as it is in scope, which is the
            // inner block around RunAnalysis. Dialogs other than the message box are cancelled.
            platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) -> int {
                auto* box = dynamic_cast<CMessageBoxDlg*>(&r);
                if (!box) return platform::dlgid::Cancel;
                // Each message is recorded before the expected one is picked out, so a failure can
                // list what appeared instead. Other messages are answered with Ok to let the run
                // go on.
                messages.push_back(box->Record().messageId);
                if (box->Record().messageId != c.message) return platform::dlgid::Ok;
                helpShown = box->HelpAvailable();
                if (helpShown) {
                    // The help text is read only after Help has been pressed, because it belongs
                    // to the part of the box which that button unfolds.
                    box->PressButton(kMsgButtonHelp);
                    helpText = box->GetText(kMsgBoxHelpText);
                }
                const std::vector<int> buttons = box->Buttons();
                syntaxShown = std::find(buttons.begin(), buttons.end(), kMsgButtonSyntax) != buttons.end();
                if (syntaxShown) {
                    box->PressButton(kMsgButtonSyntax);
                    // The topic is read while the box is still up, right after the press. If no
                    // help window came, syntaxTopic stays empty and the comparison at the end of
                    // the loop fails for a case that expects a page.
                    if (platform::HelpWindow* window = platform::HelpWindow::Existing()) syntaxTopic = window->CurrentTopic();
                }
                return platform::dlgid::Ok;
            });
            // The result is not checked, since these circuits are meant to raise a message; what
            // the answerer saw is what counts.
            RunAnalysis(text, 0);
        }
        // The analysis may or may not have stayed open after the message. It is closed here so
        // that the next case starts without one.
        if (analysis::AnalysisSession* open = analysis::ShownSession()) ExitAnalysis(open->document, true);
        ASSERT_NE(std::find(messages.begin(), messages.end(), c.message), messages.end())
            << "messages seen: " << ::testing::PrintToString(messages);
        EXPECT_TRUE(helpShown) << "no Help button";
        EXPECT_NE(helpText.find(c.helpText), std::string::npos) << helpText;
        EXPECT_EQ(syntaxShown, *c.syntaxTopic != 0);
        EXPECT_EQ(syntaxTopic, c.syntaxTopic);
    }
}

// The message box's Help texts: the shipped file holds every text of its
// source, each for a message the program has.
TEST_F(HelpInTheProgram, TheMessageHelpFileHoldsItsSourceForMessagesTheProgramHas) {
    std::string source;
    ASSERT_EQ(ReadInputFile(TW_SOURCE_DIR "/data/msghelp.txt", &source), 0);
    std::vector<std::pair<int, std::string>> topics;
    std::istringstream blocks(source);
    std::string line, text;
    int id = 0;
    // Ends a block: trims its trailing line ends, stores it if a message number was read, and
    // clears both for the next. A separator with no topic before it therefore adds nothing.
    auto flush = [&] {
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        if (id) topics.emplace_back(id, text);
        id = 0;
        text.clear();
    };
    while (std::getline(blocks, line)) {
        if (line == "%%") {
            flush();
        } else if (id == 0 && !line.empty() && line[0] != '#') {
            // Before a number is found, blank lines and lines starting with # are skipped. A line
            // that does not begin with a number gives 0, which leaves the block still waiting for
            // one. Once the number is known, a line starting with # counts as text.
            id = std::atoi(line.c_str());
        } else if (id) {
            // Drops blank lines ahead of the text but keeps those inside it, and joins lines with
            // a carriage return and line feed. The lines "A", "" and "B" become "A\r\n\r\nB", the
            // form that is compared with the shipped text.
            if (!(text.empty() && line.empty())) text += (text.empty() ? "" : "\r\n") + line;
        }
    }
    // Stores the last block when the file does not end with a separator; if it does, the number is
    // already 0 and nothing is added twice.
    flush();
    // Guards against a silent pass: a source that parsed into few or no topics would leave the
    // loop below with little to compare.
    ASSERT_GE(topics.size(), 20u);
    for (const auto& [message, expected] : topics) {
        SCOPED_TRACE(message);
        EXPECT_NE(GetMessageText(message), nullptr) << "no such message";
        char* shipped = ReadHelpTextFrom(TW_SOURCE_DIR "/data/help.tw8", message, nullptr);
        // Stops the test before a null pointer is made into a string. A topic missing from the
        // shipped file means that the file has to be built again from its source.
        ASSERT_NE(shipped, nullptr) << "data/help.tw8 is older than data/msghelp.txt (scripts/make_msghelp.py)";
        EXPECT_EQ(std::string(shipped), expected);
        // The text returned is the caller's to release, and this is done after the comparison has
        // made its own copy.
        MemFree(shipped);
    }
}

}  // namespace
