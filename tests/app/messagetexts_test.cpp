// Message texts once every subsystem has registered its tables: a message
// must keep its own text, not that of another table that happens to use the
// same number, or the user is told about the wrong thing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
