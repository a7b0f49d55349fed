// Options > Preferences in the composed program: its command opens the sheet
// over an open schematic; Apply Now and a Cancel after it evaluate the
// circuit's formula texts again (a plain Cancel does not), the formats go
// back, and tarn.dat is written when the sheet closes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "analysis/start.h"
#include "app/compose.h"
#include "core/cmdline.h"
#include "core/memory.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "document/cirdoc.h"
#include "document/edit.h"
#include "document/ui/docopen.h"
#include "plots/g2ddoc.h"
#include "platform/dialog.h"
#include "platform/keys.h"
#include "shell/document.h"
#include "shell/ui/app.h"
#include "shell/ui/mainframe.h"
#include "shell/ui/numfmtdlg.h"
#include "shell/ui/prefsheet.h"
#include "tests/support/environment.h"
#include "tests/support/tempdir.h"

namespace {

[[maybe_unused]] const bool pst_registered = twtest::RegisterStartup(twtest::WithApplication::Yes);

std::string pst_Result(const GridTextObject* text) { return text->formulaResult ? text->formulaResult : ""; }

TEST(PreferencesCommand, AppliedFormatsRefreshFormulaTextsAndCancelPutsThemBack) {
    ComposeEngine();
    ComposeWindows();
    twtest::TempDir home("tw_prefsheet_app");
    ASSERT_TRUE(home.Valid());
    SetHomeDirectory(home.c_str());
    CSimulatorApp app;
    app.instanceName.clear();
    ASSERT_TRUE(app.InitInstance(""));
    const std::string path = home.File("rc-filter.cir");
    ASSERT_EQ(std::system(("cp '" TW_SOURCE_DIR "/data/examples/rc-filter.cir' '" + path + "'").c_str()), 0);
    SetPathSetting(kPathData, home.c_str());
    const std::string tag = Prefs().tagFormat.text;
    {
        CCirDoc* doc = nullptr;
        {
            platform::ScopedModalAnswerer answerer([](platform::ModalRequest&) { return platform::dlgid::Ok; });
            int result = 0;
            doc = dynamic_cast<CCirDoc*>(OpenFileOfKind(path.c_str(), kDocCircuit, &result));
            ASSERT_NE(doc, nullptr) << result;
        }
        GridTextObject* formula = doc->NewGridText();
        ASSERT_NE(formula, nullptr);
        SetString(&formula->text, "=1/3");
        EvaluateFormulaTexts(doc);
        const std::string third = pst_Result(formula);
        ASSERT_FALSE(third.empty());
        SetString(&formula->text, "=1/4");
        EvaluateFormulaTexts(doc);
        const std::string quarter = pst_Result(formula);
        ASSERT_NE(quarter, third);
        SetString(&formula->text, "=1/3");
        EvaluateFormulaTexts(doc);

        const std::string settings = Startup().settingsPath ? Startup().settingsPath : "";
        ASSERT_FALSE(settings.empty());
        std::remove(settings.c_str());
        // The command, Cancel at once: nothing is evaluated again (the text
        // changed behind the result keeps its old result).
        auto run = [&](const std::function<int(shell::CPreferencesSheet&)>& user) {
            bool opened = false;
            platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
                if (auto* sheet = dynamic_cast<shell::CPreferencesSheet*>(&request)) {
                    opened = true;
                    EXPECT_EQ(sheet->Title(), "Preferences");
                    return user(*sheet);
                }
                if (auto* dialog = dynamic_cast<platform::Dialog*>(&request)) {
                    dialog->CheckRadio(kFormatScientific, kFormatDefault, kFormatDefault);
                    dialog->SetText(kFormatDigitsEdit, "4");
                    return platform::dlgid::Ok;
                }
                return platform::dlgid::Cancel;
            });
            ASSERT_TRUE(GetMainFrame()->RouteCommand(shell::kCmdPreferences));
            EXPECT_TRUE(opened);
        };
        SetString(&formula->text, "=1/4");
        run([](shell::CPreferencesSheet&) { return platform::dlgid::Cancel; });
        EXPECT_EQ(pst_Result(formula), third);
        std::FILE* written = std::fopen(settings.c_str(), "r");
        EXPECT_NE(written, nullptr) << settings;
        if (written) std::fclose(written);

        // A new tag format with Apply Now: evaluated again at once; then
        // Cancel: the format goes back and the texts are evaluated again.
        run([&](shell::CPreferencesSheet& sheet) {
            sheet.UserSelectPage(2);
            sheet.format.UserClick(18423);
            sheet.PressButton(platform::dlgid::Apply);
            EXPECT_STREQ(Prefs().tagFormat.text, "4G");
            EXPECT_EQ(pst_Result(formula), quarter);
            SetString(&formula->text, "=1/3");
            return platform::dlgid::Cancel;
        });
        EXPECT_EQ(std::string(Prefs().tagFormat.text), tag);
        EXPECT_EQ(pst_Result(formula), third);

        // The pointer over a control shows its prompt in the sheet's strip,
        // and Esc closes the sheet as Cancel: what Apply Now changed goes back.
        Prefs().statusBarVisible = 1;
        const int32_t sound = Prefs().sound;
        std::string prompt;
        run([&](shell::CPreferencesSheet& sheet) {
            sheet.UserSelectPage(0);
            sheet.options.OnPrompt(19725);
            prompt = sheet.PromptBar().Text();
            sheet.options.UserClick(19701);
            sheet.PressButton(platform::dlgid::Apply);
            EXPECT_NE(Prefs().sound, sound);
            sheet.OnSheetKey(platform::key::Escape, platform::ModNone);
            EXPECT_TRUE(sheet.HasEnded());
            return platform::dlgid::Ok;
        });
        EXPECT_EQ(prompt, "Sets how many recently loaded files the File menu lists (at most 20).");
        EXPECT_EQ(Prefs().sound, sound);

        // Under an analysis "Plot On Top" restacks the two windows at once.
        {
            platform::ScopedModalAnswerer answerer([](platform::ModalRequest&) { return platform::dlgid::Ok; });
            ASSERT_EQ(RunAnalysis(doc, 0), 0);
            ASSERT_EQ(RunOpenAnalysis(doc), 0);
        }
        const RunContext& context = CurrentRunContext();
        ASSERT_TRUE(context.circuitView && context.analysisView);
        CMDIFrame* circuit = context.circuitView->frame;
        CMDIFrame* analysis = context.analysisView->frame;
        ASSERT_TRUE(circuit && analysis);
        for (int onTop : {0, 1}) {
            SCOPED_TRACE(onTop);
            run([&](shell::CPreferencesSheet& sheet) {
                sheet.UserSelectPage(0);
                if (sheet.options.GetCheck(19727) != onTop) sheet.options.UserClick(19727);
                return platform::dlgid::Ok;
            });
            EXPECT_EQ(Prefs().analysisOnTop, onTop);
            EXPECT_EQ(circuit->IsBehind(*analysis), onTop == 1);
            EXPECT_EQ(analysis->IsBehind(*circuit), onTop == 0);
        }
        ExitAnalysis(doc, true);
    }
    CloseAllDocuments();
    app.ExitInstance();
    ResetStartupState();
    SetHomeDirectory(nullptr);
    ResetAllPreferences();
}

}  // namespace
