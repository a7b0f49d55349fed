// What the model library index learns of the documents open in windows: a
// circuit file's text pages (with the unsaved edits of its window), which
// window holds edits that must be saved first, whether its text changed since
// the last index, and which window is the circuit being compiled.
#include "text/librarydocs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "document/circuitfile.h"
#include "document/cirdoc.h"
#include "document/cirio.h"
#include "document/pages.h"
#include "models/libindex.h"
#include "models/modelstmt.h"
#include "platform/app.h"
#include "platform/dialog.h"
#include "platform/frame.h"
#include "shell/document.h"
#include "shell/report.h"
#include "tests/support/tempdir.h"

namespace {

namespace fs = std::filesystem;

// A circuit without parts (the test has no component libraries): a schematic
// page, two text pages and an info page.
std::string ld_Page(int index, const char* type, const char* name) {
    return "[Page]\r\nIndex=" + std::to_string(index) + "\r\n" + (type ? std::string("Type=") + type + "\r\n" : "") +
           "Name=" + name + "\r\n\r\n";
}
std::string ld_TextArea(int page, const std::string& lines) {
    std::string text;
    for (char c : lines) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return "[Text Area]\r\nPage=" + std::to_string(page) + "\r\nLen=" + std::to_string(lines.size()) + "\r\n" + text +
           "\r\n";
}
const std::string kCircuit = "[Main]\r\nFileType=CIR\r\nVersion=8.01\r\nProgram=Tarnwick\r\n\r\n" +
                             ld_Page(0, nullptr, "Main") + ld_Page(1, "Text", "Text") + ld_Page(2, "Text", "Models") +
                             ld_Page(3, "Info", "Info") + ld_TextArea(1, ".tran 1n 1u\n* two lines\n") +
                             ld_TextArea(2, ".MODEL DA D (IS=1n)\n") + ld_TextArea(3, "no library text\n");

class LibraryDocumentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        app_ = platform::Application::Instance();
        ASSERT_TRUE(host_.Create("Tarnwick", platform::Rect{0, 0, 800, 600}));
        app_->SetMainWindow(&host_);
        answerer_.emplace([this](platform::ModalRequest& r) {
            ++dialogs_;
            if (auto* box = dynamic_cast<CMessageBoxDlg*>(&r)) shownText_ += box->GetText(kMsgBoxText) + "\n";
            return static_cast<int>(platform::dlgid::Cancel);
        });
        previous_ = InstallLibraryDocuments(nullptr);
        InstallLibraryDocumentWindows();
        path_ = (fs::path(dir_.Path()) / "lib.cir").string();
        std::ofstream(path_, std::ios::binary) << kCircuit;
    }
    void TearDown() override {
        CloseAllDocuments();
        app_->PumpEvents();
        host_.Destroy();
        app_->SetMainWindow(nullptr);
        InstallLibraryDocuments(previous_);
        answerer_.reset();
        EXPECT_EQ(dialogs_, 0) << shownText_;
    }
    std::vector<std::string> Pages() {
        std::vector<std::string> pages;
        EXPECT_EQ(OpenLibraryDocuments().ReadCircuitPages(path_.c_str(), &pages), 0);
        return pages;
    }
    static int DocumentCount() {
        int count = 0;
        for (CDoc* d = FirstDocument(); d; d = d->NextDocument()) ++count;
        return count;
    }
    std::string OnDisk() const {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    platform::Application* app_ = nullptr;
    platform::MainFrame host_;
    twtest::TempDir dir_{"libdocs_test"};
    std::string path_;
    LibraryDocuments* previous_ = nullptr;
    std::optional<platform::ScopedModalAnswerer> answerer_;
    int dialogs_ = 0;
    std::string shownText_;
};

TEST_F(LibraryDocumentsTest, ACircuitFileServesItsTextPagesAndLeavesNothingOpen) {
    const int before = DocumentCount();
    const std::vector<std::string> pages = Pages();
    ASSERT_EQ(pages.size(), 2u);  // the Text and Models pages; the Info page is no library text
    EXPECT_NE(pages[0].find(".tran 1n 1u"), std::string::npos) << pages[0];
    EXPECT_NE(pages[1].find(".MODEL DA D"), std::string::npos) << pages[1];
    EXPECT_EQ(DocumentCount(), before);

    std::vector<std::string> none;
    EXPECT_NE(OpenLibraryDocuments().ReadCircuitPages((dir_.Path() + "/gone.cir").c_str(), &none), 0);
    EXPECT_TRUE(none.empty());
}

TEST_F(LibraryDocumentsTest, AnEditedWindowIsSeenOfferedForSavingAndMarkedChanged) {
    int code = 0;
    CCirDoc* window = OpenCircuitDocument(path_.c_str(), kLoadFullPath | kLoadNoRecent, &code);
    ASSERT_NE(window, nullptr) << code;
    ASSERT_NE(window->MainView(), nullptr);
    const char* path = path_.c_str();
    LibraryDocuments& documents = OpenLibraryDocuments();
    EXPECT_FALSE(documents.IsEdited(nullptr, path));
    EXPECT_FALSE(documents.TakeChangedSinceIndex(path));

    const int textPage = window->FindTextPageByName("Models");
    ASSERT_GE(textPage, 0);
    PageRecord* page = window->Page(textPage);
    ASSERT_NE(page->editor, nullptr);
    TextEditor().SetText(page->editor, ".MODEL DW D (IS=2n)\r\n");
    window->SetDirty(1);

    // The index reads what the window shows, not the file.
    const std::vector<std::string> pages = Pages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_NE(pages[1].find(".MODEL DW D"), std::string::npos) << pages[1];
    EXPECT_EQ(OnDisk().find(".MODEL DW D"), std::string::npos);

    // Another circuit is compiled: the window's edits must be saved first.
    CircuitModels* other = CreateCircuitModels(nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(documents.IsEdited(other, path));
    bool unsaved = true;
    EXPECT_FALSE(documents.IsCompiledCircuit(other, path, &unsaved));
    EXPECT_FALSE(unsaved);
    // The window is the circuit being compiled: its own edits are no reason to ask.
    CircuitModels* own = CreateCircuitModels(window);
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(documents.IsEdited(own, path));
    EXPECT_TRUE(documents.IsCompiledCircuit(own, path, &unsaved));
    EXPECT_TRUE(unsaved);

    // The change is reported once.
    EXPECT_TRUE(documents.TakeChangedSinceIndex(path));
    EXPECT_FALSE(documents.TakeChangedSinceIndex(path));

    EXPECT_EQ(documents.Save(path), 0);
    EXPECT_NE(OnDisk().find(".MODEL DW D"), std::string::npos);
    EXPECT_FALSE(documents.IsEdited(other, path));
    EXPECT_TRUE(documents.IsCompiledCircuit(own, path, &unsaved));
    EXPECT_FALSE(unsaved);
    DestroyCircuitModels(other);
    DestroyCircuitModels(own);
}

}  // namespace
