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
#include <set>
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
#include "document/component_defs.h"
#include "document/ctdoc.h"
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
#include "text/helpbook.h"

namespace {

[[maybe_unused]] const bool hlp_registered = twtest::RegisterStartup(twtest::WithApplication::Yes);

bool hlp_IsFallback(HelpBook& book, const std::string& topic) { return book.PageOf(topic).empty(); }

class HelpBookWalk : public ::testing::Test {
protected:
    HelpBook book_{TW_SOURCE_DIR "/data/help/"};
};

TEST_F(HelpBookWalk, EveryStatementAndDeviceLineHasAPage) {
    std::set<int> ids;
    for (const DotCommandRow& row : DotCommandTable)
        if (row.statementId) ids.insert(row.statementId);
    ASSERT_GT(ids.size(), 30u);
    for (int id : ids) {
        const std::string topic = std::to_string(id);
        EXPECT_FALSE(hlp_IsFallback(book_, topic)) << "statement topic " << id;
        EXPECT_NE(book_.PageHtml(topic).find("<h1>."), std::string::npos) << id;
    }
    // A device line asks by its letter's component type; a part on a
    // schematic by its type's help id.
    for (const char* line : {"R1 1 2 1k", "Q1 c b e NPN1", "M1 d g s b NMOS1", "X1 a b SUB", "V1 1 0 5"}) {
        const int topic = HelpTopicOfStatement(line, 2);
        ASSERT_NE(topic, 0) << line;
        EXPECT_FALSE(hlp_IsFallback(book_, std::to_string(topic))) << line;
    }
    for (int type = 1; type < kComponentTypeCount; ++type) {
        const ComponentType& row = ComponentTypeTable[type];
        if (!row.name[0] || row.typeId == 0) continue;
        const std::string topic = std::to_string(row.typeId);
        EXPECT_FALSE(hlp_IsFallback(book_, topic)) << row.name;
        // Types that share a help id share the page of the first of them.
        if (row.typeId == 6000 + type) {
            EXPECT_NE(book_.PageHtml(topic).find(row.name), std::string::npos) << topic;
        }
    }
    // The message box's Syntax button.
    for (int message : {13258, 10864, 10859}) {
        ASSERT_NE(GetSyntaxHelpId(message), 0) << message;
        EXPECT_FALSE(hlp_IsFallback(book_, std::to_string(GetSyntaxHelpId(message)))) << message;
    }
}

TEST_F(HelpBookWalk, EveryModelTypeListsItsParametersWithTheirDefaults) {
    InitModelParamTables();
    const std::string models = book_.PageHtml("models");
    for (int type = 0; type < kModelTypeCount; ++type) {
        const ModelTypeInfo& row = ModelTypeTable[type];
        if (!row.Keyword) continue;
        SCOPED_TRACE(row.Keyword);
        const std::string html = book_.PageHtml(ModelPageName(type));
        EXPECT_NE(html.find(row.Keyword), std::string::npos);
        EXPECT_NE(models.find(row.Keyword), std::string::npos);
        for (int i = 0; i < row.ParamCount; ++i) {
            char value[64];
            const std::string cell = std::string("<tr><td>") + row.Params[i].Name + "</td><td>";
            const size_t at = html.find(cell);
            ASSERT_NE(at, std::string::npos) << row.Params[i].Name;
            if (row.Params[i].Kind != kParamNumber) continue;
            const std::string shown = FormatParamValue(value, sizeof value, &row.Params[i].Default.number);
            EXPECT_EQ(html.compare(at + cell.size(), shown.size(), shown), 0) << row.Params[i].Name;
        }
    }
    // Every model type has a page of its own, even where types share a keyword.
    std::set<std::string> names;
    for (int type = 0; type < kModelTypeCount; ++type)
        if (ModelTypeTable[type].Keyword) {
            EXPECT_TRUE(names.insert(ModelPageName(type)).second) << type;
        }
}

// The dialogs a user meets first, each by the template id its F1 and Help
// button ask for, and the Help menu's own pages.
TEST_F(HelpBookWalk, TheFirstDialogsAndTheHelpMenuHaveWrittenPages) {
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
        EXPECT_GT(book_.PageHtml(topic).size(), 100u) << id;
    }
    // A topic nobody wrote opens a page that names it, never nothing.
    EXPECT_TRUE(hlp_IsFallback(book_, "424242"));
    EXPECT_NE(book_.PageHtml("424242").find("424242"), std::string::npos);
    EXPECT_NE(book_.PageTitle("424242").find("424242"), std::string::npos);
    // Keyword help: the IBIS dialog, the filter designers, the Attribute
    // dialog's Syntax button by a component type's name.
    for (const char* keyword : {ibis::kIbisHelpTopic, "Active Filter Designer", "Passive Filter Designer", "Resistor", "NPN"})
        EXPECT_FALSE(book_.PageOfKeyword(keyword).empty()) << keyword;
}

TEST_F(HelpBookWalk, EveryLinkAndContentsLineLeadsToAPage) {
    const std::vector<std::string> pages = book_.Pages();
    ASSERT_GT(pages.size(), 100u);
    int links = 0;
    for (const std::string& page : pages) {
        EXPECT_FALSE(book_.PageHtml(page).empty()) << page;
        for (const std::string& link : book_.Links(page)) {
            ++links;
            EXPECT_FALSE(book_.PageOf(link).empty()) << page << " links to " << link;
        }
    }
    EXPECT_GT(links, 200);
    for (const platform::HelpContentsLine& line : book_.Contents())
        EXPECT_FALSE(book_.PageOf(line.topic).empty()) << line.title;
}

TEST_F(HelpBookWalk, SearchFindsThePagesHoldingEveryWordBestFirst) {
    const std::vector<platform::HelpSearchHit> hits = book_.Search("Monte Carlo");
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits[0].title, "Monte Carlo options");
    for (const platform::HelpSearchHit& hit : hits)
        EXPECT_NE(book_.PageHtml(hit.topic).find("Monte Carlo"), std::string::npos) << hit.title;
    EXPECT_TRUE(book_.Search("zzqqxx").empty());
}

// ---- the program's own path ------------------------------------------------------------

class HelpInTheProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ComposeEngine();
        ComposeWindows();
    }
    void SetUp() override {
        ASSERT_TRUE(home_.Valid());
        SetHomeDirectory(home_.c_str());
        app_.instanceName.clear();
        ASSERT_TRUE(app_.InitInstance(""));
        frame_ = GetMainFrame();
        ASSERT_NE(frame_, nullptr);
        ComposeCommandChain(frame_);
    }
    void TearDown() override {
        if (platform::HelpWindow* window = platform::HelpWindow::Existing()) window->Close();
        if (analysis::AnalysisSession* open = analysis::ShownSession()) ExitAnalysis(open->document, true);
        CloseAllDocuments();
        app_.ExitInstance();
        ResetStartupState();
        SetHomeDirectory(nullptr);
        ResetAllPreferences();
    }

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
    ASSERT_EQ(RunAnalysis(text, 0), 0);
    CAnalysisLimitsDlg* limits = ActiveLimitsDialog();
    ASSERT_NE(limits, nullptr);
    EXPECT_EQ(platform::HelpWindow::Existing() ? platform::HelpWindow::Existing()->IsVisible() : false, false);

    platform::Application* app = platform::Application::Instance();
    app->PostKeyDown(limits, platform::key::F1);
    app->PumpEvents();
    platform::HelpWindow* window = platform::HelpWindow::Existing();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->IsVisible());
    EXPECT_EQ(window->CurrentTopic(), "16072");
    EXPECT_NE(window->Title().find("Transient Analysis Limits"), std::string::npos) << window->Title();
    EXPECT_NE(window->Title().find("16072"), std::string::npos) << window->Title();
    EXPECT_NE(window->PageText().find("Maximum Time Step"), std::string::npos);

    // A link in the page, then Back and Forward.
    window->FollowLink("stepping.html");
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
    const std::vector<Case> cases = {
        {17800, "contents", "Getting started"},
        {17802, "17802", "report"},
        {17804, "17804", "What this version adds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        platform::CommandState state(c.command, true);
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
    EXPECT_EQ(hits[0], "Monte Carlo options");
}

}  // namespace
