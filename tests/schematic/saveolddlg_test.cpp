// File > Translate > Schematic to Old Version...: the dialog's controls fit,
// the chosen target is remembered for the next use, OK writes the file and a
// failed write is reported once and leaves the circuit as it was.
#include "schematic/saveolddlg.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/memory.h"
#include "core/result.h"
#include "document/cirdoc.h"
#include "document/cirio.h"
#include "document/pages.h"
#include "document/saveold.h"
#include "platform/dialog.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"

namespace {

std::string sod_Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class SaveAsOldDialog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.Valid());
        InstallCircuitFile();
        saved_ = schematic::SaveAsOldChoice();
        doc_ = std::make_unique<CCirDoc>();
        CopyTextBounded(doc_->pathName, dir_.File("circuit.cir").c_str(), sizeof doc_->pathName);
        const int text = doc_->FindPageByName("Text");
        ASSERT_GE(text, 0);
        SetString(&doc_->Page(text)->storedText, ".tran 1u 1m");
        doc_->SetDirty(1);
    }
    void TearDown() override { schematic::SaveAsOldChoice() = saved_; }

    // Runs the command; the answerer sees the dialog, checks its layout and
    // the radio it starts with, then chooses `target` and `path` (Cancel
    // when `target` is 0).
    int Run(int target, const std::string& path, int* startedWith) {
        platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) -> int {
            auto& d = dynamic_cast<platform::Dialog&>(r);
            EXPECT_EQ(d.LayoutFaults(), std::vector<std::string>());
            *startedWith = d.GetCheckedRadio(document::kOldTargetTW5First, document::kOldTargetTW7);
            // The file offered is never the circuit's own.
            EXPECT_EQ(d.GetText(schematic::kSaveOldPathEdit),
                      schematic::ProposedOldVersionPath(doc_->PathName(), *startedWith));
            if (!target) return platform::dlgid::Cancel;
            d.UserClick(target);
            if (!path.empty()) d.UserSetText(schematic::kSaveOldPathEdit, path);
            offered_ = d.GetText(schematic::kSaveOldPathEdit);
            d.UserClick(platform::dlgid::Ok);
            return platform::dlgid::Ok;
        });
        return schematic::RunSaveAsOldVersion(doc_.get(), nullptr);
    }

    twtest::TempDir dir_{"saveold"};
    std::unique_ptr<CCirDoc> doc_;
    std::string offered_;  // the path in the dialog when OK was pressed
    int saved_ = 0;
};

TEST_F(SaveAsOldDialog, ChoiceIsRememberedAndOkWritesTheTarget) {
    schematic::SaveAsOldChoice() = document::kOldTargetTW5First;
    int started = 0;
    const std::string tw6 = dir_.File("tw6.cir");
    ASSERT_EQ(1, Run(document::kOldTargetTW6, tw6, &started));
    EXPECT_EQ(document::kOldTargetTW5First, started);
    EXPECT_EQ(document::kOldTargetTW6, schematic::SaveAsOldChoice());
    EXPECT_NE(std::string::npos, sod_Read(tw6).find("\r\nVersion=6.00\r\n"));
    EXPECT_EQ(1, doc_->IsDirty());
    EXPECT_EQ(4, doc_->PageCount());

    // The next use starts on the target chosen last; Cancel writes nothing.
    const std::string none = dir_.File("none.cir");
    EXPECT_EQ(0, Run(0, none, &started));
    EXPECT_EQ(document::kOldTargetTW6, started);
    std::ifstream probe(none);
    EXPECT_FALSE(probe.good());

    const std::string tw5 = dir_.File("tw5.cir");
    ASSERT_EQ(1, Run(document::kOldTargetTW5First, tw5, &started));
    EXPECT_EQ(0u, sod_Read(tw5).find("5.03\r\nTarnwick V\r\n"));
}

TEST_F(SaveAsOldDialog, FailedWriteIsReportedOnce) {
    for (int target = document::kOldTargetTW5First; target <= document::kOldTargetTW7; ++target) {
        std::vector<std::string> shown;
        ScopedTestReporter reporter([&shown](const MessageRequest& request) {
            shown.push_back(std::to_string(request.code()) + " " + ScopedTestReporter::TextArg(request));
            return 0;
        });
        int started = 0;
        const std::string path = dir_.File("no-such-folder/old.cir");
        EXPECT_EQ(0, Run(target, path, &started)) << target;
        ASSERT_EQ(1u, shown.size()) << target;
        EXPECT_EQ(std::to_string(kResultWriteError) + " " + path, shown[0]);
        EXPECT_EQ(4, doc_->PageCount());
        EXPECT_EQ(1, doc_->IsDirty());
    }
}

// The name offered carries the generation's suffix and follows the choice
// until the user edits it.
TEST_F(SaveAsOldDialog, OfferedNameFollowsTheChosenGeneration) {
    const struct {
        const char* circuit;
        int target;
        const char* offered;
    } cases[] = {
        {"/d/amp.cir", document::kOldTargetTW5First, "/d/amp_TW5V1.cir"},
        {"/d/amp.cir", document::kOldTargetTW5Second, "/d/amp_TW5V2.cir"},
        {"/d.x/amp", document::kOldTargetTW6, "/d.x/amp_TW6.cir"},
        {"/d/amp.CIR", document::kOldTargetTW7, "/d/amp_TW7.CIR"},
        {"", document::kOldTargetTW7, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.offered, schematic::ProposedOldVersionPath(c.circuit, c.target)) << c.circuit;

    schematic::SaveAsOldChoice() = document::kOldTargetTW5First;
    int started = 0;
    ASSERT_EQ(1, Run(document::kOldTargetTW7, "", &started));
    const std::string expected = schematic::ProposedOldVersionPath(doc_->PathName(), document::kOldTargetTW7);
    EXPECT_EQ(expected, offered_);
    EXPECT_NE(std::string::npos, sod_Read(expected).find("\r\nVersion=7.00\r\n"));
}

// An existing file is replaced only after a Yes; the question for the
// circuit's own file says that it is the circuit's.
TEST_F(SaveAsOldDialog, ExistingFileIsReplacedOnlyAfterAsking) {
    const std::string own = doc_->PathName();
    const std::string other = dir_.File("other.cir");
    for (const std::string& path : {own, other}) {
        std::ofstream(path, std::ios::binary) << "the user's file";
        for (const int answer : {platform::dlgid::No, platform::dlgid::Yes}) {
            std::vector<std::string> asked;
            ScopedTestReporter reporter([&](const MessageRequest& request) {
                asked.push_back(ScopedTestReporter::TextArg(request));
                return answer;
            });
            int started = 0;
            EXPECT_EQ(answer == platform::dlgid::Yes ? 1 : 0, Run(document::kOldTargetTW6, path, &started));
            ASSERT_EQ(1u, asked.size()) << path;
            EXPECT_EQ(path, asked[0]);
            const std::string bytes = sod_Read(path);
            if (answer == platform::dlgid::No)
                EXPECT_EQ("the user's file", bytes);
            else
                EXPECT_NE(std::string::npos, bytes.find("\r\nVersion=6.00\r\n"));
        }
    }
    // Nothing is asked for a new file.
    std::vector<std::string> asked;
    ScopedTestReporter reporter([&](const MessageRequest& request) {
        asked.push_back(ScopedTestReporter::TextArg(request));
        return platform::dlgid::No;
    });
    int started = 0;
    EXPECT_EQ(1, Run(document::kOldTargetTW6, dir_.File("new.cir"), &started));
    EXPECT_TRUE(asked.empty());
}

}  // namespace
