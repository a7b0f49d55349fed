// Opening circuit files that the user must be told about, with the messages
// shown: each open goes through the program's reporter into a real message
// box, which the modal answerer records and closes. Every kind of trouble on
// the road that opens a circuit shows its own text and leaves no document
// half open.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/report_port.h"
#include "core/result.h"
#include "document/circuitfile.h"
#include "document/cirdoc.h"
#include "document/cirio.h"
#include "platform/app.h"
#include "platform/dialog.h"
#include "platform/frame.h"
#include "shell/document.h"
#include "shell/report.h"
#include "tests/support/tempdir.h"

namespace {

namespace dlgid = platform::dlgid;

// One box the answerer saw.
struct om_Box {
    std::string caption;
    std::string text;
};

// A test reads the outcome of an open from three places: the returned document, the code, and the
// boxes recorded in boxes_. The reporter and the main window belong to the whole program, so SetUp
// installs them and TearDown takes them away again.
class OpenMessages : public ::testing::Test {
protected:
    void SetUp() override {
        // Reporter() is asked for only once one is known to be installed. A null here stands for
        // "there was none" and goes back to InstallReporter in TearDown in the same way.
        previousReporter_ = IsReporterInstalled() ? &Reporter() : nullptr;
        InstallMessageReporter();
        InstallCircuitDocument();
        ASSERT_TRUE(dir_.Valid());
        platform::Application* app = platform::Application::Instance();
        ASSERT_NE(app, nullptr);
        ASSERT_TRUE(host_.Create("Tarnwick", platform::Rect{0, 0, 900, 700}));
        app->SetMainWindow(&host_);
        // The number of documents already listed is the baseline; after each case the list must be
        // back at this count, whether the open succeeded or not.
        listed_ = DocumentList().count;
    }
    void TearDown() override {
        // The application holds a plain pointer to host_, so it is cleared before the fixture and
        // its window are destroyed.
        platform::Application::Instance()->SetMainWindow(nullptr);
        InstallReporter(previousReporter_);
    }

    std::string Path(const char* name) const { return dir_.Path() + "/" + name; }
    std::string Write(const char* name, const std::string& text) const {
        // Binary mode keeps the written \r\n as it is. The unnamed stream is destroyed at the end
        // of the statement, so the file is flushed and closed before its path is handed out.
        std::string path = Path(name);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Builds the header of the current format and puts the body after a blank line.
    // Circuit("8.01", "[Wire]...") differs from a good file only in its body, and Circuit("9.00")
    // only in its version.
    static std::string Circuit(const char* version, const std::string& body = "") {
        return std::string("[Main]\r\nFileType=CIR\r\nVersion=") + version + "\r\n\r\n" + body;
    }

    // Opens the file as the user does, with a window; every box is recorded
    // and answered with its first button, any other dialog cancelled.
    CCirDoc* Open(const std::string& path, int* code) {
        // The answerer lives until Open returns, so it covers the whole load, and no modal dialog
        // raised by it waits for a person.
        platform::ScopedModalAnswerer answerer([this](platform::ModalRequest& request) -> int {
            auto* box = dynamic_cast<CMessageBoxDlg*>(&request);
            if (!box) {
                ++otherDialogs_;
                return dlgid::Cancel;
            }
            boxes_.push_back({box->Title(), box->GetText(kMsgBoxText)});
            // A box without buttons has no front element, so it is answered with Ok instead.
            return box->Buttons().empty() ? dlgid::Ok : box->Buttons().front();
        });
        return OpenCircuitDocument(path.c_str(), kLoadFullPath | kLoadNoRecent, code);
    }

    std::vector<om_Box> boxes_;
    // Never cleared between cases: one unexpected dialog fails its own case and every later one in
    // the same test.
    int otherDialogs_ = 0;
    int listed_ = 0;
    twtest::TempDir dir_{"om"};
    platform::MainFrame host_;
    MessageReporter* previousReporter_ = nullptr;
};

TEST_F(OpenMessages, EachTroubleShowsItsTextAndNoneCrashes) {
    // Saves an empty circuit under a password and drops the document on return, so the case opens
    // the file purely from disk.
    auto protectedFile = [this] {
        auto doc = std::make_unique<CCirDoc>();
        std::string path = Path("locked.cir");
        EXPECT_EQ(0, SaveProtectedCircuitFile(doc.get(), path.c_str(), "secret"));
        return path;
    };
    struct Case {
        const char* name;
        std::string path;
        // Trouble does not always stop the load: with true the box is a warning or error about a
        // circuit that still opens, with false no document may come back.
        bool opens;
        // The boxes in order: caption, then the start of the text.
        std::vector<om_Box> shown;
    };
    const std::string newer = Write("newer.cir", Circuit("9.00"));
    const std::string unknown =
        Write("unknown.cir", Circuit("8.01", "[Comp]\r\nName=Flux Capacitor\r\nGrid=20,30\r\n"));
    // The space after \x02 ends the hex escape; a hex digit directly behind it would be taken into
    // the same character.
    const std::string malformed = Write("malformed.cir", "\x01\x02 not a circuit\r\n");
    const std::string badMain = Write("badmain.cir", "[Main]\r\nNothing=here\r\n");
    const std::string oldest = Write("oldest.cir", "4.00\r\n");
    const std::string thirdGeneration = Write("third.cir", "2.00\r\nTarnwick III\r\n");
    const std::string badMaker = Write("badmaker.cir", "5.03\r\nTarnwick V\r\nSomeone Else\r\n\r\n");
    // The text stops right after PART, its twelfth line, counting the empty fourth one; the
    // expected message names that line.
    const std::string cutOld = Write("cutold.cir",
                                     "5.02\r\nTarnwick V\r\nQuennard Software\r\n\r\n:**** fonts ****\r\n1\r\nArial\r\n"
                                     ":**** components ****\r\n1\r\nResistor\r\n0,20,20,0,0,0,1\r\nPART\r\n");
    const std::string outside = Write("outside.cir", Circuit("8.01", "[Wire]\r\nGrids=5,-3,40000,7\r\n"));
    // A path without a file: Path joins the names and, unlike Write, creates nothing.
    const std::string missing = Path("missing.cir");
    const std::string locked = protectedFile();
    // Built after the files because several expected texts contain the full path, which is known
    // only once the temporary directory exists.
    const std::vector<Case> cases = {
        {"saved by a newer version",
         newer,
         true,
         {{"TW8 Warning", "File has been saved in TW9 format. It may have lost critical data."}}},
        {"an unknown component", unknown, true, {{"TW8 Error", "Component(s) not found.\n'Flux Capacitor'"}}},
        {"coordinates off the drawing",
         outside,
         true,
         {{"TW8 Warning", "Circuit '" + outside + "' contains illegal coordinates."}}},
        {"not a circuit file", malformed, false, {{"TW8 Error", "Bad format in loading file '" + malformed + "'."}}},
        {"a [Main] without its keys", badMain, false, {{"TW8 Error", "Bad format in loading file '" + badMain + "'."}}},
        {"the oldest format",
         oldest,
         false,
         {{"TW8 Warning", "Tarnwick may assign nodes differently than TW4."},
          {"TW8 Error", "Must run CONVERT for '" + oldest + "' to force a conversion."}}},
        {"a third-generation file",
         thirdGeneration,
         false,
         {{"TW8 Error", "Must run CONVERT for '" + thirdGeneration + "' to force a conversion."}}},
        {"an older file by another maker",
         badMaker,
         false,
         {{"TW8 Error", "Bad format in loading file '" + badMaker + ", line 3'."}}},
        {"an older file cut short",
         cutOld,
         false,
         {{"TW8 Error", "Bad format in loading file '" + cutOld + ", cut short after line 12'."}}},
        {"a missing file", missing, false, {{"TW8 Error", "No such file or directory " + missing}}},
        {"a wrong password", locked, false, {{"Tarnwick", "Incorrect password. Access denied."}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes_.clear();
        // Neither success (0) nor kResultShown, so a load that forgets to set the code is noticed.
        int code = -1;
        CCirDoc* doc = Open(c.path, &code);
        EXPECT_EQ(0, otherDialogs_);
        // Stops here on a mismatch, since the loop below indexes c.shown by the positions of
        // boxes_.
        ASSERT_EQ(c.shown.size(), boxes_.size());
        for (size_t i = 0; i < boxes_.size(); ++i) {
            EXPECT_EQ(c.shown[i].caption, boxes_[i].caption);
            // rfind with position 0 can match only at the start, so this is a prefix test; the box
            // may go on with further lines, such as the file name.
            EXPECT_EQ(0u, boxes_[i].text.rfind(c.shown[i].text, 0)) << boxes_[i].text;
        }
        if (c.opens) {
            ASSERT_NE(nullptr, doc);
            EXPECT_EQ(0, code);
            EXPECT_EQ(c.path, doc->PathName());
            // The answerer is gone once Open has returned, so the document is marked unchanged
            // before it is closed and has no edits to ask about.
            doc->SetDirty(0);
            doc->OnCloseDocument();
        } else {
            EXPECT_EQ(nullptr, doc);
            // Every refused file gives this one code, because its message has already been shown
            // and the caller must not show another.
            EXPECT_EQ(kResultShown, code);
        }
        EXPECT_EQ(listed_, DocumentList().count);
    }
}

// The missing component's box names the circuit it was read from, and the
// missing file's box names the file.
TEST_F(OpenMessages, BoxesNameTheirFile) {
    const std::string unknown =
        Write("unknown.cir", Circuit("8.01", "[Comp]\r\nName=Flux Capacitor\r\nGrid=20,30\r\n"));
    int code = -1;
    CCirDoc* doc = Open(unknown, &code);
    ASSERT_NE(nullptr, doc);
    ASSERT_EQ(1u, boxes_.size());
    // The first test compares just the start of this text; here the line further down that names
    // the file is checked.
    EXPECT_NE(std::string::npos, boxes_[0].text.find("File:\t" + unknown)) << boxes_[0].text;
    doc->SetDirty(0);
    doc->OnCloseDocument();

    // Drops the box of the first open, so the count below belongs to the missing file alone.
    boxes_.clear();
    const std::string missing = Path("missing.cir");
    EXPECT_EQ(nullptr, Open(missing, &code));
    ASSERT_EQ(1u, boxes_.size());
    EXPECT_NE(std::string::npos, boxes_[0].text.find(missing)) << boxes_[0].text;
}

}  // namespace
