// Help > Statistics, circuit-specific help texts, help by keyword and the
// name a subcircuit call line calls.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "core/result.h"
#include "platform/dialog.h"
#include "shell/ui/help.h"
#include "shell/ui/statsdlg.h"
#include "tests/support/test_reporter.h"

namespace {

// These tests drive the help and statistics code without a user or a real help viewer. Help
// statements are parsed into a map and looked up, and call lines are reduced to a name. For the
// dialog a scoped answerer reads the list and presses Close, while a scoped reporter collects
// messages. The statistics port and the help viewer are installed as pointers to objects local to
// a test, so the test has to take them out again before it ends.
TEST(Help, HelpStatementsAndTheirLookup) {
    HelpTopicMap map;
    EXPECT_TRUE(map.ParseHelpStatement(".HELP Gain \"The amplifier's gain\"  "));
    EXPECT_TRUE(map.ParseHelpStatement(".help\tOffset input offset"));
    EXPECT_FALSE(map.ParseHelpStatement(".HELP   "));
    EXPECT_EQ(map.Count(), 2);
    EXPECT_EQ(map.LookupHelpText("GAIN"), "The amplifier's gain");
    // The second statement has no quotes, yet it still counts as an entry. Its lookup gives a
    // warning in place of the text and names the keyword as the statement spelled it, Offset, not
    // as it was asked for.
    EXPECT_EQ(map.LookupHelpText("offset"), "Warning Missing Quotes on .help command for 'Offset'.");
    EXPECT_EQ(map.LookupHelpText("none"), "");
}

TEST(Help, CallNameIsTheLastWordBeforeCommentsAndParameters) {
    const struct {
        const char* line;
        const char* name;
    } cases[] = {
        {"X1 in out vcc ua741", "UA741"},
        {"x2 a b\tfilter PARAMS: R=1k ; the filter", "FILTER"},
        {"X3 1 2 amp TEXT: gain=2", "AMP"},
        {"X4 1 2 sub ; comment with words", "SUB"},
        {"X5   ", ""},
        {"lonely", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ExtractCallName(c.line), c.name) << c.line;
}

TEST(Statistics, ListShowsTheProgramLinesAndWhatTheCircuitLayerAdds) {
    struct Lines : StatisticsPort {
        void AppendCircuitStatistics(std::vector<std::string>& lines) override { lines.push_back("Components = 3"); }
    };
    std::vector<std::string> shown;
    // The answerer stands in for the user while OnStatistics runs its dialog, so the list has to
    // be copied here, before Close is pressed.
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
        auto& dialog = dynamic_cast<CStatisticsDlg&>(request);
        for (int i = 0; i < dialog.Count(kStatisticsList); ++i) shown.push_back(dialog.GetItemText(kStatisticsList, i));
        dialog.PressButton(kStatisticsClose);
        return 0;
    });
    OnStatistics(nullptr);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], "Version = 8.0.1.0");
    // The date the program was built: a real calendar date, not after today
    // and not before the program was written.
    const std::string datePrefix = "Executable date = ";
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
    ASSERT_EQ(shown[1].rfind(datePrefix, 0), 0u) << shown[1];
    std::tm built{};
    const std::string date = shown[1].substr(datePrefix.size());
    const char* end = strptime(date.c_str(), "%b %d %Y", &built);
    ASSERT_NE(end, nullptr) << date;
    // strptime returns the first character it did not read; a terminator there proves that nothing
    // follows the year.
    EXPECT_EQ(*end, 0) << date;
    const std::time_t now = std::time(nullptr);
    EXPECT_LE(std::mktime(&built), now) << date;
    EXPECT_GE(built.tm_year + 1900, 2026) << date;
    EXPECT_EQ(shown[2].rfind("RAM memory installed = ", 0), 0u);
    EXPECT_NE(shown[2].find(" MEG"), std::string::npos);

    Lines lines;
    InstallStatistics(&lines);
    shown.clear();
    OnStatistics(nullptr);
    EXPECT_EQ(shown.back(), "Components = 3");
    InstallStatistics(nullptr);
}

}  // namespace

namespace {

// Help by keyword goes to the installed viewer; a missing help file or viewer
// is said, never waited for.
TEST(Help, KeywordHelpNeedsTheFileAndAViewer) {
    struct Viewer : HelpViewerPort {
        int ShowKeyword(platform::Window*, const std::string& file, const std::string& keyword) override {
            shown.push_back(file + "|" + keyword);
            return 0;
        }
        std::vector<std::string> shown;
    };
    std::vector<std::string> said;
    ScopedTestReporter reporter([&](const MessageRequest& r) {
        said.push_back(r.format() ? r.format() : "");
        return 0;
    });
    SetHelpFilePath();
    const std::string file = HelpFilePath();
    // A file left by an earlier run would hide the case tested first.
    std::remove(file.c_str());
    Viewer viewer;
    HelpViewerPort* previous = InstallHelpViewer(&viewer);
    EXPECT_EQ(HelpByKeyword(nullptr, "Transient"), kResultShown);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("help file"), std::string::npos);

    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr) << file;
    std::fclose(f);
    EXPECT_EQ(HelpByKeyword(nullptr, "Transient"), 0);
    EXPECT_EQ(viewer.shown, std::vector<std::string>{file + "|Transient"});
    InstallHelpViewer(nullptr);
    // The file exists now, so the second message can come from the absent viewer alone.
    EXPECT_EQ(HelpByKeyword(nullptr, "AC"), kResultShown);
    EXPECT_EQ(said.size(), 2u);
    EXPECT_EQ(viewer.shown.size(), 1u);
    std::remove(file.c_str());
    InstallHelpViewer(previous);
}

}  // namespace
