// Message texts once every subsystem has registered its tables: a message
// must keep its own text, not that of another table that happens to use the
// same number, or the user is told about the wrong thing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/compose.h"
#include "app/engine.h"
#include "compiler/messages.h"
#include "compiler/options.h"
#include "core/messages.h"
#include "digital/stimulus.h"

namespace {

TEST(MessageTextsTest, EachMessageKeepsItsOwnTextAmongAllTables) {
    // In the order the program's subsystems come up: the later table would
    // win a shared number.
    RegisterCompilerMessages();
    digital::RegisterStimulusMessages();
    struct Case {
        int id;
        const char* fragment;  // a part of the text the message must have
    };
    const std::vector<Case> cases = {
        {kMsgOptionsOutOfRange, "must lie in its range"},
        {11905, "in stim"},
    };
    for (const Case& c : cases) {
        const char* text = GetMessageText(c.id);
        ASSERT_NE(text, nullptr) << c.id;
        EXPECT_NE(std::string(text).find(c.fragment), std::string::npos) << c.id << ": " << text;
    }
}

// The class of a message ("%E" error, "%W" warning) stands only in front of
// its text: anywhere else the reporter takes it for a conversion, which
// shows "%E" and gives the following conversions the wrong arguments.
TEST(MessageTextsTest, ClassMarkersStandOnlyInFront) {
    ComposeEngine();
    ComposeWindows();
    RegisterCompilerMessages();
    digital::RegisterStimulusMessages();
    std::vector<std::string> misplaced;
    int texts = 0;
    for (int id = 1; id < 100000; ++id) {
        const char* text = GetMessageText(id);
        if (!text || !*text) continue;
        ++texts;
        const std::string t = text;
        for (size_t i = 0; i + 1 < t.size(); ++i) {
            if (t[i] != '%') continue;
            if (t[i + 1] == '%') {
                ++i;
                continue;
            }
            if ((t[i + 1] == 'E' || t[i + 1] == 'W') && i != 0) misplaced.push_back(std::to_string(id) + ": " + t);
        }
    }
    EXPECT_GT(texts, 500);
    EXPECT_EQ(misplaced, std::vector<std::string>());
}

}  // namespace
