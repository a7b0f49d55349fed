// A circuit opened in its window whose operating point cannot converge in the
// single iteration its .OPTIONS allow: Convergence Assist relaxes ITL1, PIVREL
// and GMIN and the run completes. The relaxed values go into the circuit's
// text as one undoable ".OPTIONS change" and mark it modified; the next run
// converges with them at once and changes nothing. Both a schematic (its text
// page) and a SPICE text (before its .END, where they are read).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "analysis/start.h"
#include "app/compose.h"
#include "core/memory.h"
#include "core/paths.h"
#include "document/ctdoc.h"
#include "document/parts.h"
#include "document/ui/docopen.h"
#include "platform/dialog.h"
#include "plots/g2ddoc.h"
#include "shell/document.h"
#include "shell/ui/app.h"
#include "tests/support/environment.h"
#include "tests/support/tempdir.h"

namespace {

[[maybe_unused]] const bool rr_registered = twtest::RegisterStartup(twtest::WithApplication::Yes);

// Every text page of the circuit, one after the other, without carriage returns.
std::string rr_Text(CCTDoc* doc) {
    std::string out;
    for (int page = 0; page < doc->PageCount(); ++page) {
        if (doc->PageKind(page) != kPageText) continue;
        char* text = CopyTextPageText(doc, page);
        out += text ? text : "";
        out += "\n----\n";
        FreeString(&text);
    }
    std::erase(out, '\r');
    return out;
}

TEST(RelaxedOptions, AreWrittenIntoTheCircuitOnceAsOneUndoStep) {
    ComposeEngine();
    ComposeWindows();
    twtest::TempDir home("tw_relaxrun");
    ASSERT_TRUE(home.Valid());
    SetHomeDirectory(home.c_str());
    CSimulatorApp app;
    app.instanceName.clear();
    ASSERT_TRUE(app.InitInstance(""));
    SetPathSetting(kPathData, home.c_str());
    platform::ScopedModalAnswerer answerer([](platform::ModalRequest&) { return platform::dlgid::Ok; });

    const std::string schematic = home.File("amp.cir");
    ASSERT_EQ(std::system(("cp '" TW_SOURCE_DIR "/data/examples/transistor-amp.cir' '" + schematic + "'").c_str()), 0);
    const std::string spice = home.Write("stubborn.ckt",
                                         "stubborn\nV1 IN 0 SIN(3 2 1K)\nR1 IN OUT 1K\nD1 OUT 0 DMOD\n"
                                         ".MODEL DMOD D\n.OPTIONS ITL1=1\n.TRAN 0.1M 1M\n.END\n");
    struct Case {
        const char* path;
        int kind;
        const char* before;  // the text the written lines stand before ("": at the end)
    };
    for (const Case& c : {Case{schematic.c_str(), kDocCircuit, ""}, Case{spice.c_str(), kDocText, ".END"}}) {
        SCOPED_TRACE(c.path);
        int result = 0;
        auto* doc = dynamic_cast<CCTDoc*>(OpenFileOfKind(c.path, c.kind, &result));
        ASSERT_NE(doc, nullptr) << result;
        if (c.kind == kDocCircuit) {
            // The schematic's own text page gets the one iteration.
            const int page = doc->GetTextPageIndex();
            ASSERT_GE(page, 0);
            char* held = CopyTextPageText(doc, page);
            std::string text = held ? held : "";
            FreeString(&held);
            StoreTextPageText(doc, page, (text + "\r\n.OPTIONS ITL1=1\r\n").c_str());
        }
        doc->SetModifiedFlag(false);
        const std::string original = rr_Text(doc);

        ASSERT_EQ(RunAnalysis(doc, 0), 0);
        ASSERT_EQ(RunOpenAnalysis(doc), 0);
        const std::string relaxed = rr_Text(doc);
        EXPECT_NE(relaxed.find(".OPTIONS ITL1=250\n"), std::string::npos) << relaxed;
        EXPECT_EQ(relaxed.find("ITL1=1\n"), std::string::npos) << relaxed;
        const size_t written = relaxed.find(".OPTIONS PIVREL=1\n.OPTIONS GMIN=1e-09\n");
        ASSERT_NE(written, std::string::npos) << relaxed;
        if (*c.before) EXPECT_EQ(relaxed.find(c.before), written + 38) << relaxed;
        EXPECT_TRUE(doc->IsModified());

        // The next run starts with the relaxed options: nothing more to write.
        doc->SetModifiedFlag(false);
        ASSERT_EQ(RunOpenAnalysis(doc), 0);
        EXPECT_EQ(rr_Text(doc), relaxed);
        EXPECT_FALSE(doc->IsModified());

        // Once the analysis is closed one step takes the lines back.
        ExitAnalysis(doc, true);
        bool enabled = false;
        EXPECT_EQ(UndoMenuText(doc, false, &enabled), "&Undo .OPTIONS change\tCtrl+Z");
        EXPECT_TRUE(enabled);
        UndoRedo(doc, 1);
        EXPECT_EQ(rr_Text(doc), original);
        doc->SetModifiedFlag(false);
        CloseAllDocuments();
    }
    app.ExitInstance();
}

}  // namespace
