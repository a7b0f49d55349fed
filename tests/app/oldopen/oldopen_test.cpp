// A fourth-generation circuit file opened the way File > Open opens it: the
// warning about its node numbers is shown, the circuit is converted by the
// conversion the start-up installs, and it comes up changed so that closing
// offers to save it in today's format.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/compose.h"
#include "core/cmdline.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/ui/docopen.h"
#include "platform/dialog.h"
#include "shell/ui/app.h"
#include "shell/document.h"
#include "shell/report.h"
#include "tests/support/environment.h"
#include "tests/support/tempdir.h"

namespace {

[[maybe_unused]] const bool oot_registered = twtest::RegisterStartup(twtest::WithApplication::Yes);

std::string oot_Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// Two resistors whose free texts both name R1, one grid text, transient
// limits, two curve rows per analysis, and a one-line text page.
std::string oot_Circuit400() {
    std::vector<std::string> l = {"4.00", "Tarnwick IV", "Quennard Software", "", "2",
                                  "Resistor", "100,100,0,0,0", "R1 10K", "Resistor", "200,100,0,0,0", "R1 22K", "0",
                                  "1", "300,300,0,0,,0", "note",
                                  "3", "1u", "10n", "51", "27", "5", "1MEG,1", "50", "27", "5", "", "", "6", "", "None",
                                  "0,1,0.1", "", "51", "27", "5",
                                  "DR2c1b", "X3b", "Z1c"};
    for (int kind = 0; kind < 3; ++kind)
        l.insert(l.end(), {"5", "2", "T", "T", "out", "V(1)", "1u,0", "", "2,0", "", "5.3", "5.4", "1,2,3"});
    l.push_back("5");
    for (int kind = 0; kind < 3; ++kind) l.insert(l.end(), {"D", "1", "", "", "", ""});
    l.insert(l.end(), {"5", "NONE", "1K", "3K", "1K", ""});
    l.insert(l.end(), {"1", "0,1.5,2.5,2,10,5", "peak"});
    for (int group = 0; group < 3; ++group) l.push_back(",,,0,0,0,");
    l.insert(l.end(), {"1,2,3,1b", "0,0,0,0"});
    for (int i = 0; i < 5; ++i) l.push_back("0,0,0,0,0,0,0,0,0,0");
    for (int i = 0; i < 5; ++i) l.push_back("0");
    l.insert(l.end(), {"2,1,48", "0,0,0,0,1,0,0,,", "1,1,,,1,1,,,1,1,,,1,1,,,0,0", "4099"});
    for (int i = 0; i < 8; ++i) l.push_back("0");
    l.insert(l.end(), {"1", "0", "0", "0", "0", ",,,,,,,,,"});
    const std::string text = ".tran 1n";
    l.insert(l.end(), {"0", std::to_string(text.size())});
    return oot_Lines(l) + text + "\r\n";
}

std::vector<std::string> oot_Parts(CCirDoc& doc, const char* attribute) {
    std::vector<std::string> texts;
    for (PoolItem* i = doc.objects.first; i; i = i->next) {
        auto* o = static_cast<SchematicObject*>(i);
        if (!o->IsComponent()) continue;
        const char* text = GetAttributeText(o, attribute);
        texts.push_back(text ? text : "");
    }
    return texts;
}

TEST(FourthGenerationOpen, OpensConvertedAndChangedAfterItsWarning) {
    ComposeEngine();
    ComposeWindows();
    twtest::TempDir home("tw_oldopen");
    ASSERT_TRUE(home.Valid());
    SetHomeDirectory(home.c_str());
    CSimulatorApp app;
    app.instanceName.clear();
    ASSERT_TRUE(app.InitInstance(""));
    const std::string path = home.File("four.cir");
    std::ofstream(path, std::ios::binary) << oot_Circuit400();
    {
        std::vector<std::string> messages;
        platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
            if (auto* box = dynamic_cast<CMessageBoxDlg*>(&request)) messages.push_back(box->GetText(kMsgBoxText));
            return platform::dlgid::Ok;
        });
        int result = 0;
        auto* doc = dynamic_cast<CCirDoc*>(OpenFileOfKind(path.c_str(), kDocCircuit, &result));
        ASSERT_NE(doc, nullptr) << result << (messages.empty() ? std::string() : messages.back());
        ASSERT_EQ(1u, messages.size());
        EXPECT_NE(messages[0].find("four.cir"), std::string::npos) << messages[0];
        EXPECT_TRUE(doc->IsModified());
        // Converted: the second R1 renamed, values kept.
        EXPECT_EQ((std::vector<std::string>{"R1", "R2"}), oot_Parts(*doc, "PART"));
        EXPECT_EQ((std::vector<std::string>{"10K", "22K"}), oot_Parts(*doc, "VALUE"));
    }
    CloseAllDocuments();
    app.ExitInstance();
    ResetStartupState();
    SetHomeDirectory(nullptr);
    ResetAllPreferences();
}

}  // namespace
