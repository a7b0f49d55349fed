// What the component editors' Info window tells of a part from the default
// library list: a subcircuit's library text around its statement, a model's
// statement; nothing for a name no library holds.
#include "text/compinfo_source.h"

#include <gtest/gtest.h>

#include <string>

#include "core/paths.h"
#include "document/component_defs.h"
#include "library/compinfo.h"
#include "platform/app.h"
#include "platform/dialog.h"
#include "platform/frame.h"
#include "shell/document.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"

namespace {

// Writes a small library file to a temporary directory, points the library path setting at it and
// installs the info source under test, then asks for descriptions of parts by name and type. The
// path setting and the installed source outlive a test, so the fixture keeps the old values and
// puts both back afterwards. The caption, text and selection range that come back are compared
// with the file's contents.
class ComponentInfoFiles : public ::testing::Test {
protected:
    void SetUp() override {
        app_ = platform::Application::Instance();
        ASSERT_TRUE(host_.Create("Tarnwick", platform::Rect{0, 0, 800, 600}));
        app_->SetMainWindow(&host_);
        savedLibraryPath_ = GetPathSetting(kPathLibrary);
        dir_.Write("NOM.LIB",
                   "* the default library\n"
                   "* with a few lines before\n"
                   ".MODEL DX D(IS=1E-14)\n"
                   ".SUBCKT OPAMP1 A B\n"
                   "R1 A B 1K\n"
                   ".ENDS\n");
        SetPathSetting(kPathLibrary, dir_.c_str());
        // Passing null takes out the source in place and hands it back. This has to come before
        // InstallComponentInfoFiles, or the pointer kept for TearDown would no longer be the
        // earlier source.
        previous_ = InstallComponentInfoSource(nullptr);
        InstallComponentInfoFiles();
    }
    void TearDown() override {
        InstallComponentInfoSource(previous_);
        CloseAllDocuments();
        app_->PumpEvents();
        host_.Destroy();
        app_->SetMainWindow(nullptr);
        SetPathSetting(kPathLibrary, savedLibraryPath_.c_str());
    }
    platform::Application* app_ = nullptr;
    platform::MainFrame host_;
    twtest::TempDir dir_{"compinfo_test"};
    std::string savedLibraryPath_;
    ComponentInfoPort* previous_ = nullptr;
};

TEST_F(ComponentInfoFiles, SubcircuitsAndModelsShowWhereTheyStand) {
    ScopedTestReporter quiet([](const MessageRequest&) { return platform::dlgid::Ok; });
    ComponentDef subckt;
    subckt.SetName("OPAMP1");
    subckt.type = kTypeSubckt;
    const ComponentInfo info = DescribeComponentSelection(&subckt, nullptr);
    EXPECT_EQ(info.caption.rfind("Info: ", 0), 0u) << info.caption;
    EXPECT_NE(info.caption.find("NOM.LIB"), std::string::npos) << info.caption;
    EXPECT_EQ(info.text.rfind("* the default library", 0), 0u) << "the whole short file";
    // A negative start would become a huge size_t below and make substr throw, so the test stops
    // here first. The end is exclusive: the range covers the 18 characters of the statement,
    // without its line break.
    ASSERT_GE(info.selStart, 0);
    EXPECT_EQ(info.text.substr(static_cast<size_t>(info.selStart), static_cast<size_t>(info.selEnd - info.selStart)),
              ".SUBCKT OPAMP1 A B");

    ComponentDef diode;
    diode.SetName("DX");
    diode.type = kTypeDiode;
    diode.mask |= kDefCopyNameToAttribute;
    const ComponentInfo model = DescribeComponentSelection(&diode, nullptr);
    EXPECT_EQ(model.text.rfind("File:", 0), 0u) << model.text;
    EXPECT_NE(model.text.find(".MODEL DX"), std::string::npos) << model.text;

    // Without the flag the part names no model; a name no library holds tells nothing.
    diode.mask &= static_cast<uint16_t>(~kDefCopyNameToAttribute);
    EXPECT_EQ(DescribeComponentSelection(&diode, nullptr).text, "");
    // The type is still kTypeSubckt, so the changed name alone has to empty the text.
    subckt.SetName("NOSUCH");
    EXPECT_EQ(DescribeComponentSelection(&subckt, nullptr).text, "");
}

}  // namespace
