// Tip of the Day: which tip a stored index shows, Next, Previous and Close,
// tip files that are empty, cut short or point past their end, a missing
// file, and the [Tip] section's way through tarn.dat.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/memory.h"
#include "core/settings.h"
#include "core/startup_registry.h"
#include "platform/dialog.h"
#include "shell/services.h"
#include "shell/tips.h"
#include "shell/ui/tipdlg.h"
#include "tests/support/tempdir.h"

namespace {

namespace td = shell::tipdlg;

// Writes the least significant byte first whatever the host's byte order, so 5 becomes 05 00 00
// 00.
void tt_Word(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// A tip file of these texts, laid out as the generator lays it out.
std::string tt_File(const std::vector<std::string>& tips) {
    std::string out;
    tt_Word(out, static_cast<uint32_t>(tips.size()));
    // The texts start after the count and one 8-byte record per tip. For kFive the first lies at 4
    // + 8 * 5 = 44; its length word and 10 characters put the second at 58.
    uint32_t offset = 4 + 8 * static_cast<uint32_t>(tips.size());
    for (const std::string& t : tips) {
        tt_Word(out, offset);
        tt_Word(out, 0);
        offset += 4 + static_cast<uint32_t>(t.size());
    }
    for (const std::string& t : tips) {
        tt_Word(out, static_cast<uint32_t>(t.size()));
        out += t;
    }
    return out;
}

// The tip settings are one program-wide object that the dialog changes, so each test saves them
// before it starts and puts them back at the end. Tip files go into a scratch folder of the test's
// own.
class TipOfTheDay : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.Valid());
        saved_ = shell::Tips();
    }
    void TearDown() override { shell::Tips() = saved_; }
    std::string Write(const std::string& bytes) {
        const std::string path = dir_.File("tip.tw8");
        // The unnamed stream closes at the end of this statement, so the bytes are on disk before
        // the caller gets the path.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Runs the dialog on `path`; `user` acts before `answer` closes it.
    std::string Run(const std::string& path, const std::function<void(shell::CTipOfDayDlg&)>& user) {
        shell::CTipOfDayDlg dialog(nullptr, path);
        std::string shown;
        // The answerer must exist before DoModal, which hands it the request. The text is taken
        // before `user` acts, so the result is the tip shown on opening, not one reached by a
        // click.
        platform::ScopedModalAnswerer a([&](platform::ModalRequest&) {
            shown = dialog.Text();
            user(dialog);
            return platform::dlgid::Cancel;
        });
        dialog.DoModal();
        return shown;
    }

    twtest::TempDir dir_{"tw_tips"};
    shell::TipSettings saved_;
};

const std::vector<std::string> kFive = {"Tip 0\nzero", "Tip 1\none", "Tip 2\ntwo", "Tip 3\nthree", "Tip 4\nfour"};

TEST_F(TipOfTheDay, TheStoredIndexChoosesTheTipAndCloseMovesOn) {
    const std::string path = Write(tt_File(kFive));
    struct Case {
        int32_t stored;
        std::vector<int> clicks;  // Next or Previous before Close
        std::vector<std::string> seen;
        int32_t after;
    };
    // With five tips, a stored 7 wraps to tip 2 (7 - 5) and -1 wraps back to tip 4. Next and
    // Previous wrap as well: from 3, two clicks show 4 and then 0. Close stores the shown tip's
    // number plus one without wrapping it, so tip 4 leaves 5, which is brought into range when the
    // tip is next chosen.
    const Case cases[] = {
        {7, {}, {"Tip 2\ntwo"}, 3},
        {-1, {}, {"Tip 4\nfour"}, 5},  // 5 shows tip 0 next time
        {0, {td::kPrevious}, {"Tip 0\nzero", "Tip 4\nfour"}, 5},
        {3, {td::kNext, td::kNext}, {"Tip 3\nthree", "Tip 4\nfour", "Tip 0\nzero"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        shell::Tips().index = c.stored;
        std::vector<std::string> seen;
        Run(path, [&](shell::CTipOfDayDlg& d) {
            seen.push_back(d.Text());
            for (int id : c.clicks) {
                d.UserClick(id);
                seen.push_back(d.Text());
            }
            d.UserClick(td::kClose);
        });
        EXPECT_EQ(seen, c.seen);
        EXPECT_EQ(shell::Tips().index, c.after);
    }
}

TEST_F(TipOfTheDay, DamagedOrMissingFilesShowAReasonInsteadOfReadingOutOfBounds) {
    std::string pastEnd = tt_File({"A\na", "B\nb"});
    // Byte 12 follows the count and the first 8-byte record, so it is the low byte of tip 1's
    // offset: 27 becomes 127 in a file of 34 bytes.
    pastEnd[12] = '\x7f';  // tip 1's offset far beyond the end
    std::string longText = tt_File({"A\na"});
    // With a single record, byte 12 is instead the low byte of the text's length: 3 becomes 64
    // while only 3 characters follow.
    longText[12] = '\x40';  // its length beyond the end
    const struct {
        const char* name;
        std::string bytes;
        std::string expected;  // empty: the "no tips" text
    } cases[] = {
        {"no tips", tt_File({}), ""},
        {"negative count", std::string("\xff\xff\xff\xff", 4), ""},
        {"count beyond the records", tt_File(kFive).substr(0, 20), ""},
        {"cut inside N", std::string("\x05\x00", 2), ""},
        {"offset past the end", pastEnd, ""},
        {"length past the end", longText, ""},
        {"an empty tip", tt_File({""}), "(empty)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Index 1 picks the tip whose offset is damaged in the two-tip file and wraps to tip 0 in
        // the files of one tip. It is set anew for each case so that nothing carries over.
        int32_t index = 1;
        const std::string text = shell::LoadTipText(Write(c.bytes), index);
        // An empty `expected` already stands for the "No tips" text, so a tip that is really empty
        // needs a marker of its own.
        if (c.expected == "(empty)")
            EXPECT_EQ(text, "");
        else
            EXPECT_EQ(text.rfind("No tips\n", 0), 0u) << text;
    }
    int32_t index = 0;
    const std::string missing = shell::LoadTipText(dir_.File("none.tw8"), index);
    EXPECT_EQ(missing.rfind("The tip file cannot be opened\n", 0), 0u);
    EXPECT_NE(missing.find("none.tw8"), std::string::npos);
}

TEST_F(TipOfTheDay, TheCheckBoxIsTheStartUpChoice) {
    shell::Tips().show = 1;
    platform::ScopedModalAnswerer a([&](platform::ModalRequest& request) {
        // RunTipOfTheDay makes its own dialog, so the test can reach it only through the request.
        // A null result is checked with EXPECT and a return because ASSERT cannot be used in a
        // lambda that returns a value.
        auto* d = dynamic_cast<shell::CTipOfDayDlg*>(&request);
        EXPECT_NE(d, nullptr);
        if (!d) return platform::dlgid::Cancel;
        EXPECT_EQ(d->GetCheck(td::kShowAtStartup), 1);
        EXPECT_TRUE(d->LayoutFaults().empty());
        d->UserClick(td::kShowAtStartup);
        d->UserClick(td::kClose);
        return platform::dlgid::Cancel;
    });
    shell::RunTipOfTheDay(nullptr);
    EXPECT_FALSE(shell::Tips().show);
}

TEST_F(TipOfTheDay, TheTipSectionComesBackFromTarnDat) {
    const StartupRegistry savedSteps = StartupSteps();
    // The start-up steps are shared by the whole test binary. They are emptied after the copy is
    // taken, so that only the base steps and the tip section are registered here.
    StartupSteps().Clear();
    RegisterShellBaseStartup(StartupSteps());
    shell::RegisterTipSettings();
    const std::string settings = dir_.File("tarn.dat");
    SetString(&Startup().settingsPath, settings.c_str());
    shell::Tips() = {1, 4};
    ASSERT_EQ(SaveSettingsFile(), 0);
    // Values unlike the saved ones, so that 1 and 4 can only come back from the file.
    shell::Tips() = {0, 0};
    ASSERT_EQ(LoadSettings(), 0);
    EXPECT_EQ(shell::Tips().show, 1);
    EXPECT_EQ(shell::Tips().index, 4);
    // Any "Show" other than yes, whatever its case, keeps the tips away.
    for (const char* show : {"no", "NO", "No", "maybe"}) {
        std::ofstream(settings) << "[Tip]\nShow=" << show << "\nIndex=9\n";
        // Show starts at 1 and Index at 0, the opposite of what is expected, so each pass proves
        // that both were read. The last pass leaves Show at 0, which does the same for the "yES"
        // file below.
        shell::Tips() = {1, 0};
        // A settings file of this section alone (as the desktop stage writes it) loads.
        EXPECT_EQ(LoadSettings(), 0);
        EXPECT_EQ(shell::Tips().show, 0) << show;
        EXPECT_EQ(shell::Tips().index, 9);
    }
    std::ofstream(settings) << "[Tip]\nShow=yES\nIndex=2\n";
    LoadSettings();
    EXPECT_EQ(shell::Tips().show, 1);
    // Puts the shared registry, sections and path back, as later tests in this binary use the same
    // ones.
    StartupSteps() = savedSteps;
    ResetSettingsSections();
    FreeString(&Startup().settingsPath);
}

TEST(AboutBox, ShowsTheProgramsVersion) {
    shell::CAboutDlg about(nullptr);
    std::string text;
    // The text is read while the dialog is running, from the control itself.
    platform::ScopedModalAnswerer a([&](platform::ModalRequest&) {
        text = about.GetText(td::kAboutText);
        EXPECT_TRUE(about.LayoutFaults().empty());
        return platform::dlgid::Ok;
    });
    about.DoModal();
    EXPECT_EQ(text, "Tarnwick 8.0.1.0");
}

}  // namespace
