// The filter designer sheets as the user meets them: the order texts of each
// response, fields that silently keep good values, the Delay type's limits,
// a refused specification coming back whole, the passive designer's choices,
// and the settings file written by OK only.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/paths.h"
#include "filter/designer.h"
#include "filter/settings.h"
#include "filter/ui/filtersheet.h"
#include "platform/dialog.h"
#include "shell/runstate.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"

namespace {

using namespace filter;

struct fs_Fixture : public ::testing::Test {
    twtest::TempDir home;
    std::vector<int> messages;
    ScopedTestReporter reporter{[this](const MessageRequest& r) {
        messages.push_back(r.code());
        return 0;
    }};

    void SetUp() override {
        ASSERT_TRUE(home.Valid());
        SetHomeDirectory(home.c_str());
    }
    void TearDown() override { SetHomeDirectory(nullptr); }

    // Opens the designer; `user` acts in it, then `answer` closes it.
    int Run(bool active, int answer, const std::function<void(CFilterSheet&)>& user) {
        bool ran = false;
        platform::ScopedModalAnswerer a([&](platform::ModalRequest& request) {
            auto* sheet = dynamic_cast<CFilterSheet*>(&request);
            if (!sheet) return platform::dlgid::Cancel;
            ran = true;
            EXPECT_EQ(CurrentFilterSheet(), sheet);
            user(*sheet);
            return answer;
        });
        const int result = RunFilterDesigner(active, nullptr);
        EXPECT_TRUE(ran);
        EXPECT_EQ(CurrentFilterSheet(), nullptr);
        return result;
    }
    std::string Orders(CFilterSheet& sheet) {
        std::string text;
        for (int r = 0; r < kResponseCount; ++r)
            text += sheet.DesignPage().GetText(designid::kOrderFirst + r) + (r + 1 < kResponseCount ? "," : "");
        return text;
    }
    // Types into a field and leaves it, as the user does.
    static void Type(CFilterSheet& sheet, int id, const std::string& text) {
        CFilterDesignPage& page = sheet.DesignPage();
        page.FocusControl(id);
        page.UserSetText(id, text);
        page.NotifyParent(id, platform::Notify::FocusOut);
    }
};

TEST_F(fs_Fixture, TheDefaultsShowTheOrderEachResponseNeeds) {
    Run(true, platform::dlgid::Cancel, [&](CFilterSheet& sheet) {
        // Fs/Fc = 2, R 3.0103 dB, A 20 dB.
        EXPECT_EQ(Orders(sheet), "4,3,2,2,3");
        EXPECT_EQ(sheet.Design().order, 4);
        EXPECT_EQ(sheet.DesignPage().PolesZeros().RowCount(), 2);
        EXPECT_EQ(sheet.DesignPage().GetText(16241), "3.0103");
        EXPECT_FALSE(sheet.DesignPage().IsControlEnabled(16241));
        // A stopband edge nearer the passband needs higher orders.
        Type(sheet, 16244, "1.5k");
        EXPECT_EQ(sheet.Design().spec.lpStopband, 1500);
        EXPECT_EQ(Orders(sheet), "6,4,2,3,4");
    });
    EXPECT_TRUE(messages.empty());
}

TEST_F(fs_Fixture, BadEntriesSilentlyKeepTheLastGoodValue) {
    Run(true, platform::dlgid::Cancel, [&](CFilterSheet& sheet) {
        Type(sheet, 16240, "300");
        EXPECT_EQ(sheet.DesignPage().GetText(16240), "0");
        Type(sheet, 16242, "nonsense(");
        EXPECT_EQ(sheet.DesignPage().GetText(16242), "1000");
        Type(sheet, 16242, "1.2K");
        EXPECT_EQ(sheet.Design().spec.lpPassband, 1200);
        EXPECT_EQ(sheet.DesignPage().GetText(16242), "1200");
    });
    EXPECT_TRUE(messages.empty());
}

TEST_F(fs_Fixture, DelayForcesModeTwoAndItsResponses) {
    Run(true, platform::dlgid::Cancel, [&](CFilterSheet& sheet) {
        CFilterDesignPage& page = sheet.DesignPage();
        page.UserClick(designid::kResponseFirst + kElliptic);
        EXPECT_EQ(sheet.Design().spec.response, kElliptic);
        page.UserClick(designid::kTypeFirst + kDelay);
        EXPECT_EQ(sheet.Design().spec.type, kDelay);
        EXPECT_EQ(page.GetCheck(designid::kMode2), 1);
        EXPECT_FALSE(page.IsControlEnabled(designid::kMode1));
        EXPECT_FALSE(page.IsControlEnabled(designid::kResponseFirst + kElliptic));
        EXPECT_FALSE(page.IsControlEnabled(designid::kResponseFirst + kInverseChebyshev));
        EXPECT_TRUE(page.IsControlEnabled(designid::kResponseFirst + kBessel));
        EXPECT_EQ(page.GetCheck(designid::kResponseFirst + kButterworth), 1);
        EXPECT_TRUE(page.IsControlVisible(16282));
        EXPECT_FALSE(page.IsControlVisible(16242));
        EXPECT_EQ(page.VisibleGroup(), kGroupDelay);
        // Back to a low-pass: Bessel gives way to Butterworth.
        page.UserClick(designid::kResponseFirst + kBessel);
        page.UserClick(designid::kTypeFirst + kLowPass);
        EXPECT_EQ(sheet.Design().spec.response, kButterworth);
        EXPECT_TRUE(page.IsControlEnabled(designid::kMode1));
    });
}

// The circuit of an odd delay realises the second-order factors only; the
// Design page says so while such a design is shown, and only then.
TEST_F(fs_Fixture, AnOddDelaySaysItsFirstOrderFactorIsLeftOut) {
    for (int order : {3, 4, 5}) {
        SCOPED_TRACE(order);
        Run(true, platform::dlgid::Cancel, [&](CFilterSheet& sheet) {
            CFilterDesignPage& page = sheet.DesignPage();
            sheet.Design().spec.delayOrder2 = order;
            EXPECT_FALSE(page.IsControlVisible(designid::kOddDelayNote));
            page.UserClick(designid::kTypeFirst + kDelay);
            EXPECT_EQ(page.IsControlVisible(designid::kOddDelayNote), order % 2 != 0);
            EXPECT_NE(page.GetText(designid::kOddDelayNote).find("first-order factor is left out"), std::string::npos);
            EXPECT_EQ(page.LayoutFaults(), std::vector<std::string>{});
            page.UserClick(designid::kTypeFirst + kLowPass);
            EXPECT_FALSE(page.IsControlVisible(designid::kOddDelayNote));
        });
    }
}

TEST_F(fs_Fixture, ARefusedSpecificationBringsBackEveryField) {
    Run(true, platform::dlgid::Cancel, [&](CFilterSheet& sheet) {
        CFilterDesignPage& page = sheet.DesignPage();
        Type(sheet, 16243, "35");
        ASSERT_TRUE(messages.empty());
        // A stopband edge below the passband cannot be met.
        Type(sheet, 16244, "500");
        EXPECT_FALSE(messages.empty());
        EXPECT_EQ(page.GetText(16244), "2000");
        EXPECT_EQ(page.GetText(16243), "35");
        EXPECT_EQ(sheet.Design().spec.lpStopband, 2000);
        EXPECT_EQ(sheet.Design().spec.lpAtten, 35);
    });
}

TEST_F(fs_Fixture, ThePassiveDesignerOffersItsOwnChoices) {
    Run(false, platform::dlgid::Cancel, [&](CFilterSheet& sheet) {
        CFilterDesignPage& page = sheet.DesignPage();
        for (int id : {designid::kResponseFirst + kBessel, designid::kResponseFirst + kElliptic,
                       designid::kResponseFirst + kInverseChebyshev, designid::kTypeFirst + kDelay})
            EXPECT_FALSE(page.IsControlVisible(id)) << id;
        EXPECT_FALSE(page.HasControl(16282));
        EXPECT_EQ(sheet.PageCount(), 3);
        EXPECT_NE(sheet.PassiveImplementation(), nullptr);
        EXPECT_EQ(sheet.ActiveImplementation(), nullptr);
    });
}

TEST_F(fs_Fixture, OkWritesTheSettingsAndCancelLeavesThem) {
    const std::string path = FilterSettingsPath(true);
    Run(true, platform::dlgid::Ok, [&](CFilterSheet& sheet) { Type(sheet, 16242, "1234"); });
    const std::string written = twtest::ReadWholeFile(path);
    ASSERT_FALSE(written.empty());
    EXPECT_NE(written.find("\nPassband=1234\n"), std::string::npos);
    // The default Butterworth Sallen-Key low-pass gets its automatic name.
    EXPECT_NE(written.find("L_B_S_1234_2000.MAC"), std::string::npos);
    Run(true, platform::dlgid::Cancel, [&](CFilterSheet& sheet) {
        EXPECT_EQ(sheet.Design().spec.lpPassband, 1234);
        Type(sheet, 16242, "999");
    });
    EXPECT_EQ(twtest::ReadWholeFile(path), written);
    // Default brings back the defaults but keeps Show and Auto Scale.
    Run(true, platform::dlgid::Cancel, [&](CFilterSheet& sheet) {
        sheet.Design().viewCircuit = 0;
        sheet.PressButton(sheetid::kDefault);
        EXPECT_EQ(sheet.Design().spec.lpPassband, 1000);
        EXPECT_EQ(sheet.DesignPage().GetText(16242), "1000");
        EXPECT_EQ(sheet.Design().viewCircuit, 0);
    });
}

// Records the builds the designer asks for and the macro name each sees.
struct fs_CountingBuilder final : public FilterCircuitBuilder {
    std::vector<std::string> names;
    int Build(FilterDesign& design, int, int) override {
        names.push_back(design.macroName);
        return 0;
    }
};

// With Show on (the default) and a macro as the target, editing builds no
// circuit (each build would open a window, and the macro asks for a name the
// sheet has not made yet); OK builds once, under the automatic name.
TEST_F(fs_Fixture, OnlyOkBuildsTheCircuit) {
    fs_CountingBuilder builder;
    InstallFilterCircuitBuilder(&builder);
    Run(true, platform::dlgid::Cancel, [&](CFilterSheet& sheet) {
        EXPECT_EQ(sheet.Design().viewCircuit, 1);
        Type(sheet, 16244, "1.5k");
        sheet.PressButton(sheetid::kDefault);
    });
    EXPECT_TRUE(builder.names.empty());
    Run(true, platform::dlgid::Ok, [&](CFilterSheet& sheet) { Type(sheet, 16242, "1234"); });
    InstallFilterCircuitBuilder(nullptr);
    ASSERT_EQ(builder.names.size(), 1u);
    EXPECT_NE(builder.names[0].find("L_B_S_1234_2000.MAC"), std::string::npos) << builder.names[0];
    EXPECT_TRUE(messages.empty());
}

}  // namespace

namespace {

TEST_F(fs_Fixture, EveryPageReadsWell) {
    for (bool active : {true, false}) {
        Run(active, platform::dlgid::Cancel, [&](CFilterSheet& sheet) {
            for (int page = 0; page < sheet.PageCount(); ++page) {
                ASSERT_TRUE(sheet.UserSelectPage(page));
                EXPECT_EQ(sheet.GetPage(page)->LayoutFaults(), std::vector<std::string>{})
                    << (active ? "active " : "passive ") << page;
            }
            for (int id : {sheetid::kDefault, sheetid::kBode, sheetid::kStep, sheetid::kImpulse})
                EXPECT_TRUE(sheet.HasButton(id)) << id;
        });
    }
}

}  // namespace

namespace {

TEST_F(fs_Fixture, TheMenuCommandsWaitWhileTheProgramIsBusy) {
    auto enabled = [](int id) {
        platform::CommandState state(id, true);
        EXPECT_TRUE(FilterCommands().OnUpdateCommand(state));
        return state.Enabled();
    };
    EXPECT_TRUE(enabled(kCmdActiveFilters));
    EXPECT_TRUE(enabled(kCmdPassiveFilters));
    platform::CommandState other(17620, true);
    EXPECT_FALSE(FilterCommands().OnUpdateCommand(other));
    RunState().running = true;
    EXPECT_FALSE(enabled(kCmdActiveFilters));
    EXPECT_FALSE(enabled(kCmdPassiveFilters));
    RunState().running = false;
    // While a designer is open the other cannot open over it.
    Run(true, platform::dlgid::Cancel, [&](CFilterSheet&) { EXPECT_FALSE(enabled(kCmdPassiveFilters)); });
}

}  // namespace
