// File > Load MC File: the failing runs of a numeric output open as unsaved
// text circuits beside the circuit, made from its window as edited.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/messages.h"
#include "platform/app.h"
#include "platform/ui/commondlg.h"
#include "platform/dialog.h"
#include "platform/frame.h"
#include "shell/ui/mainframe.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"
#include "text/editwnd.h"
#include "text/mcload.h"
#include "text/numoutwindow.h"
#include "plots/ui/g2dview.h"
#include "core/fontspec.h"
#include "text/textdoc.h"

namespace {

constexpr const char* kDeck = "divider\nV1 A 0 1\nR1 A B 1K RA\nR2 B 0 1K RA\n.MODEL RA RES(R=1 LOT=5%)\n.END\n";

// Two failing runs with the drawn model between tables of points, which the
// command passes over.
constexpr const char* kOutput =
    "Transient Analysis\n Temperature=27 Case=1\n T V(B)\n 0 0.5012\n"
    "V(B)>0.5 occurred for the following parameters:\nmodel for: R1 R2 \n.MODEL RA RES(R=1.0312\n+ LOT=5%)\n"
    " Temperature=27 Case=2\n 0 0.49\n Temperature=27 Case=3\n 0 0.5101\n"
    "V(B)>0.5 occurred for the following parameters:\nmodel for: R1 R2 \n.MODEL RA RES(R=0.9721 LOT=5%)\n";

// Gives the tests a shown main window and a temporary directory. A test writes its circuit and
// output files there, runs the command, and then looks through the list of open documents by path
// to see what was opened.
class LoadMonteCarloFile : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterMonteCarloFailureMessages();
        app_ = platform::Application::Instance();
        ASSERT_TRUE(host_.Create("Tarnwick", platform::Rect{0, 0, 800, 600}));
        app_->SetMainWindow(&host_);
        host_.Show(platform::show::Normal);
    }
    // The documents are closed and the pending events handled while the main window still exists.
    // The application's pointer is cleared last because host_ is a member and goes away with the
    // fixture.
    void TearDown() override {
        CloseAllDocuments();
        app_->PumpEvents();
        host_.Destroy();
        app_->SetMainWindow(nullptr);
    }
    // Binary mode keeps the line ends as given. The stream is a temporary, so the file is complete
    // and closed before the path is returned, and writing the same name again replaces the old
    // text.
    std::string Write(const char* name, const std::string& text) {
        const std::string path = dir_.Path() + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Paths are compared as plain strings, so the caller must spell the path as the document does.
    // Null means that no document has this path, or that the one found is not a text document.
    static CTxtDoc* OpenAt(const std::string& path) {
        for (CDoc* d = FirstDocument(); d; d = d->NextDocument())
            if (path == d->PathName()) return dynamic_cast<CTxtDoc*>(d);
        return nullptr;
    }
    static std::string TextOf(CTxtDoc* doc) { return std::string(doc->Editor()->Buffer().Text()); }
    static int DocumentCount() {
        int n = 0;
        for (CDoc* d = FirstDocument(); d; d = d->NextDocument()) ++n;
        return n;
    }
    platform::Application* app_ = nullptr;
    platform::MainFrame host_;
    twtest::TempDir dir_{"mcload_test"};
};

// Cases 1 and 3 of the output fail and case 2 passes. The new files are numbered by the next free
// name, not by the case: dv1.ckt exists, so case 1 becomes dv2.ckt and case 3 becomes dv3.ckt.
TEST_F(LoadMonteCarloFile, EachFailingRunOpensAsACaseFromTheEditedCircuit) {
    const std::string circuit = Write("dv.ckt", kDeck);
    Write("dv1.ckt", "taken\n");  // a number already used is passed over
    const std::string output = Write("dv.TNO", kOutput);
    int code = -1;
    CTxtDoc* open = OpenTextFile(circuit.c_str(), 0, &code);
    ASSERT_NE(open, nullptr);
    // The edit that is not saved is in the cases.
    open->Editor()->Buffer().LoadText(std::string(kDeck) + "* edited\n");

    std::vector<std::string> titles;
    // Stands in for the user in the file dialog: it picks the output file and returns 1 to accept.
    // The cast to a reference throws if a dialog of another type comes up, so an unexpected
    // question cannot pass unnoticed.
    platform::ScopedModalAnswerer answer([&](platform::ModalRequest& r) {
        auto& dialog = dynamic_cast<platform::FileDialog&>(r);
        titles.push_back(dialog.Title());
        dialog.SetPaths({output});
        return 1;
    });
    std::vector<int> shown;
    // Collects message codes so that the test can require that the command ran without reporting
    // anything.
    ScopedTestReporter reporter([&](const MessageRequest& r) {
        shown.push_back(r.code());
        return 0;
    });
    LoadMonteCarloFailures(&host_);
    EXPECT_EQ(titles, std::vector<std::string>{"Open MC"});
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(OpenAt(dir_.Path() + "/dv1.ckt"), nullptr);
    CTxtDoc* first = OpenAt(dir_.Path() + "/dv2.ckt");
    CTxtDoc* second = OpenAt(dir_.Path() + "/dv3.ckt");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(first->IsDirty());
    const std::string text = TextOf(first);
    EXPECT_NE(text.find("* edited"), std::string::npos) << text;
    // The nominal statement stays in the case as a comment line. The drawn model goes in under the
    // new name RA_1, and the resistors are pointed at it.
    EXPECT_NE(text.find("*.MODEL RA RES(R=1 LOT=5%)"), std::string::npos) << text;
    EXPECT_NE(text.find("R1 A B 1K RA_1"), std::string::npos) << text;
    // The continuation line joins the statement.
    EXPECT_NE(text.find(".MODEL RA_1 RES(R=1.0312  LOT=5%)"), std::string::npos) << text;
    // This model stood on one line in the output, so it keeps a single blank before LOT, where the
    // joined statement above has two. The suffix is _1 here as well: it does not count the runs.
    EXPECT_NE(TextOf(second).find(".MODEL RA_1 RES(R=0.9721 LOT=5%)"), std::string::npos) << TextOf(second);
    // Nothing was written: the cases wait for the user's Save.
    EXPECT_FALSE(std::ifstream(dir_.Path() + "/dv2.ckt").good());
    // The cases are built from a copy of the text, so the window they came from keeps its own
    // model names.
    EXPECT_EQ(TextOf(open).find("RA_1"), std::string::npos);
}

// A numeric output written again (Monte Carlo > Statistics after another
// run) shows what it holds now, not the figures of the window already open;
// an output the user edited is left as it is.
TEST_F(LoadMonteCarloFile, AShownOutputWrittenAgainShowsItsNewText) {
    InstallNumericOutputWindow();
    // The window's lines, whatever their ends.
    const auto Lines = [](CTxtDoc* doc) {
        std::string text = TextOf(doc);
        std::erase(text, '\r');
        return text;
    };
    const std::string path = Write("dv.TMC", "40 Runs\n");
    ASSERT_EQ(NumericOutputWindows().ShowNumericOutput(path, FontSpec(), true), 0);
    ASSERT_NE(OpenAt(path), nullptr);
    EXPECT_EQ(Lines(OpenAt(path)), "40 Runs\n");
    Write("dv.TMC", "124 Runs\n");
    ASSERT_EQ(NumericOutputWindows().ShowNumericOutput(path, FontSpec(), true), 0);
    // Events are handled before the text is read again. The document is also looked up anew by its
    // path instead of through a kept pointer, so the check holds whether the window was reloaded
    // or replaced.
    app_->PumpEvents();
    ASSERT_NE(OpenAt(path), nullptr);
    EXPECT_EQ(Lines(OpenAt(path)), "124 Runs\n");
    // Showing the same path a second time must not add a second window.
    EXPECT_EQ(DocumentCount(), 1);
    OpenAt(path)->Editor()->Buffer().LoadText(std::string("124 Runs, my notes\n"));
    // The edited mark is what protects the notes: the file now says 7 Runs, yet the window must
    // keep its own text.
    OpenAt(path)->SetDirty(1);
    Write("dv.TMC", "7 Runs\n");
    ASSERT_EQ(NumericOutputWindows().ShowNumericOutput(path, FontSpec(), true), 0);
    EXPECT_EQ(Lines(OpenAt(path)), "124 Runs, my notes\n");
    // Clears the mark so that the window no longer counts as edited when TearDown closes the
    // documents.
    OpenAt(path)->SetDirty(0);
    // The installed windows are not part of the fixture, so they are taken out here and do not
    // carry over into another test.
    InstallNumericOutputWindows(nullptr);
}

TEST_F(LoadMonteCarloFile, WithoutReportsNothingOpens) {
    Write("nf.ckt", kDeck);
    // The files are written while the table is built, before the first case runs. nf.ckt exists,
    // so the first two cases fail because of their output alone; gone.TNO does hold failure
    // reports but has no gone.ckt beside it, which leads to a different code.
    struct Case {
        const char* what;
        std::string output;
        int expected;
    } cases[] = {
        {"an output without failure reports", Write("nf.TNO", " Temperature=27 Case=1\n 0 0.49\n"),
         kMsgNoMonteCarloFailures},
        {"an output that cannot be read", dir_.Path() + "/nf.ANO", kMsgNoMonteCarloFailures},
        {"an output whose circuit is nowhere", Write("gone.TNO", kOutput), 15022},
    };
    for (const Case& c : cases) {
        std::vector<int> shown;
        ScopedTestReporter reporter([&](const MessageRequest& r) {
            shown.push_back(r.code());
            return 0;
        });
        const int before = DocumentCount();
        EXPECT_EQ(LoadMonteCarloFailuresFrom(c.output), c.expected) << c.what;
        // The code must be reported exactly once and also be the return value; a repeated message
        // would make the list longer and fail here.
        EXPECT_EQ(shown, std::vector<int>{c.expected}) << c.what;
        EXPECT_EQ(DocumentCount(), before) << c.what;
    }
    // Cancel in the dialog does nothing at all.
    platform::ScopedModalAnswerer cancel([](platform::ModalRequest&) { return 2; });
    const int before = DocumentCount();
    LoadMonteCarloFailures(&host_);
    EXPECT_EQ(DocumentCount(), before);
}

}  // namespace
