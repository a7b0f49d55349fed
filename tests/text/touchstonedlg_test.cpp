// The Convert Touchstone Files dialog, driven through the modal answerer as a
// user would: what it shows of the source, the target it announces, and the
// file it writes.
#include "text/touchstonedlg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/memory.h"
#include "core/messages.h"
#include "platform/app.h"
#include "platform/dialog.h"
#include "platform/frame.h"
#include "shell/document.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"
#include "text/textdoc.h"

namespace {

using namespace touchstonedlg;

// Each row is one frequency in MHz followed by four pairs of dB magnitude and angle in degrees, so
// nine numbers for a two-port. The first row reads 100 MHz, then -1 dB at 170 degrees for the
// first element.
const char* const kAmp =
    "! amplifier\n"
    "# MHz S DB R 50\n"
    "100 -1 170  20 -30  -40 60  -3 -20\n"
    "200 -2 160  19 -60  -38 50  -4 -40\n";

// Gives each test a host frame, a temporary directory and a reporter that collects messages
// instead of showing them. The reporter's callback appends to shown_, so shown_ is declared first
// and outlives it.
class TouchstoneDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        app_ = platform::Application::Instance();
        ASSERT_TRUE(host_.Create("Tarnwick", platform::Rect{0, 0, 800, 600}));
        app_->SetMainWindow(&host_);
    }
    // Documents close and their pending events run while the host frame still exists; the
    // application drops its pointer to the frame last.
    void TearDown() override {
        CloseAllDocuments();
        app_->PumpEvents();
        host_.Destroy();
        app_->SetMainWindow(nullptr);
    }
    // Opens the file in a text window and runs the dialog on it with `user`
    // acting; the dialog's result.
    int Run(const std::string& path, const std::function<int(CTouchstoneDlg&)>& user) {
        int rc = 0;
        CTxtDoc* document = OpenTextFile(path.c_str(), 0, &rc);
        EXPECT_NE(document, nullptr) << path;
        // The answerer has to be in scope while the command runs, because the dialog is modal and
        // is answered from inside that call. A request that is not the Touchstone dialog is
        // answered with Failed, so an unexpected dialog shows up in the result.
        platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) {
            auto* dialog = dynamic_cast<CTouchstoneDlg*>(&r);
            if (!dialog) return platform::dlgid::Failed;
            return user(*dialog);
        });
        return OnTranslateTouchstone(document, nullptr);
    }
    platform::Application* app_ = nullptr;
    platform::MainFrame host_;
    twtest::TempDir dir_{"tsdlg_test"};
    std::vector<std::string> shown_;
    // Each message as it would read, without its "%E" kind.
    ScopedTestReporter reporter_{[this](const MessageRequest& request) {
        // A request's own format text wins; without one the text registered for its code is used.
        const char* format = request.format() && *request.format() ? request.format() : GetMessageText(request.code());
        if (format && format[0] == '%' && format[1] == 'E') format += 2;
        char text[2048];
        FormatMessageArgs(text, sizeof text, format ? format : "", request.args());
        shown_.emplace_back(text);
        return 0;
    }};
};

TEST_F(TouchstoneDialogTest, ShowsTheSourceRefusesItsOwnNameAndWritesTheConversion) {
    const std::string source = dir_.Write("amp.s2p", kAmp);
    const std::string target = dir_.File("amp_y.s2p");
    const int result = Run(source, [&](CTouchstoneDlg& d) {
        EXPECT_EQ(d.GetText(FromLabel), "From: # MHz S DB R 50");
        // The radios start on the source's own type and format, taken from the S and DB of its
        // option line.
        EXPECT_EQ(d.GetCheckedRadio(RadioS, RadioG), RadioS);
        EXPECT_EQ(d.GetCheckedRadio(RadioDB, RadioRI), RadioDB);
        EXPECT_TRUE(d.IsControlEnabled(RadioH));
        EXPECT_TRUE(d.IsControlEnabled(RadioG));
        d.UserClick(RadioY);
        d.UserClick(RadioRI);
        // Only the type and format follow the radios; the MHz unit and the 50 ohm reference are
        // carried over from the source.
        EXPECT_EQ(d.GetText(ToLabel), "To: # MHz Y RI R 50");
        // The path still names the open source file.
        d.PressButton(platform::dlgid::Ok);
        // A refused OK leaves the dialog open with one message, so the same run can go on with
        // another name.
        EXPECT_FALSE(d.HasEnded());
        EXPECT_EQ(shown_, std::vector<std::string>{"File name already in use"});
        d.UserSetText(FileEdit, target);
        d.PressButton(platform::dlgid::Ok);
        EXPECT_TRUE(d.HasEnded());
        return d.Result();
    });
    // Run returns what the command returns: 1 here, Cancel for a cancelled dialog and 0 when no
    // dialog came up, as the next test shows.
    EXPECT_EQ(result, 1);
    ASSERT_TRUE(std::filesystem::exists(target));
    // The written file holds the same network: back in S it matches the source.
    models::TouchstoneData written, original;
    // The port count is set by hand before reading; two ports mean the four matrix elements
    // compared below.
    written.portCount = original.portCount = 2;
    written.fileName = target;
    original.fileName = source;
    ASSERT_EQ(models::ReadTouchstoneTable(written), 0);
    ASSERT_EQ(models::ReadTouchstoneTable(original), 0);
    EXPECT_EQ(written.type, 'Y');
    EXPECT_EQ(written.format, models::kTouchstoneRI);
    EXPECT_EQ(written.frequencyUnit, 1e6);
    std::vector<expr::NPortPoint> back;
    // The source is already in S, so its points are compared as read, and only the written Y data
    // is converted back.
    ASSERT_EQ(written.ConvertToS(back), 0);
    // An assert, because the loop below indexes both vectors with the same p.
    ASSERT_EQ(back.size(), original.points.size());
    for (size_t p = 0; p < back.size(); ++p) {
        EXPECT_DOUBLE_EQ(back[p].frequency, original.points[p].frequency);
        for (size_t e = 0; e < 4; ++e) {
            // The matrix elements went through S to Y, a decimal text and back, hence a tolerance
            // where the frequency is compared nearly exactly.
            EXPECT_NEAR(back[p].matrix[e].re, original.points[p].matrix[e].re, 1e-12);
            EXPECT_NEAR(back[p].matrix[e].im, original.points[p].matrix[e].im, 1e-12);
        }
    }
    // The converted file is shown in a text window of its own.
    bool open = false;
    for (CDoc* doc = FirstDocument(); doc; doc = doc->NextDocument()) open = open || target == doc->PathName();
    EXPECT_TRUE(open);
}

TEST_F(TouchstoneDialogTest, ThreePortsHaveNoHybridTargetsAndUnreadableFilesNoDialog) {
    // Three ports need nine pairs for each frequency, folded here into three lines of three pairs:
    // one frequency and 18 numbers that form the unit matrix.
    const std::string three = dir_.Write("net.s3p", "# Hz Z RI\n1 1 0 0 0 0 0\n 0 0 1 0 0 0\n 0 0 0 0 1 0\n");
    EXPECT_EQ(Run(three,
                  [](CTouchstoneDlg& d) {
                      // H and G parameters are defined for two-ports, so their radios are disabled
                      // here while Y stays available.
                      EXPECT_FALSE(d.IsControlEnabled(RadioH));
                      EXPECT_FALSE(d.IsControlEnabled(RadioG));
                      EXPECT_TRUE(d.IsControlEnabled(RadioY));
                      EXPECT_EQ(d.GetCheckedRadio(RadioS, RadioG), RadioZ);
                      return static_cast<int>(platform::dlgid::Cancel);
                  }),
              platform::dlgid::Cancel);
    // Stays false unless the answerer reaches the dialog, which proves that the unreadable file is
    // refused before any dialog opens.
    bool asked = false;
    const std::string empty = dir_.Write("empty.s2p", "! no table\n");
    EXPECT_EQ(Run(empty,
                  [&](CTouchstoneDlg&) {
                      asked = true;
                      return static_cast<int>(platform::dlgid::Cancel);
                  }),
              0);
    EXPECT_FALSE(asked);
    ASSERT_FALSE(shown_.empty());
    EXPECT_EQ(shown_.back(), "Can't find the table in the file " + empty + ".");
}

TEST(TouchstoneCommand, EnabledForTouchstoneExtensionsOnly) {
    // The match ignores case, takes port counts of more than one digit and looks at the last
    // extension, so x.s2p.txt is refused.
    const struct {
        const char* path;
        bool enabled;
    } cases[] = {{"/a/rc.cir", false},  {"/a/net.s3p", true},    {"/a/NET.S12P", true},
                 {"/a/deck.sp", false}, {"/a/x.s2p.txt", false}, {"", false}};
    for (const auto& c : cases) EXPECT_EQ(IsTouchstonePath(c.path), c.enabled) << c.path;
    EXPECT_EQ(TypeLetterToRadio('G'), RadioG);
    // A letter that names no parameter type gives 0 instead of a radio id.
    EXPECT_EQ(TypeLetterToRadio('Q'), 0);
}

}  // namespace
