// File > Protect as a user meets it: the new-password dialog, the choice of
// the file, the written file opened again through the password question, and
// the cases that must write nothing or leave the old file whole.
#include "document/ui/protect.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/port.h"
#include "core/result.h"
#include "document/circuitfile.h"
#include "document/cirdoc.h"
#include "document/cirio.h"
#include "document/iodoc.h"
#include "shell/dialogs.h"
#include "shell/report.h"
#include "tests/support/tempdir.h"
#include "tests/support/write_faults.h"

namespace {

using platform::dlgid::Cancel;
using platform::dlgid::Ok;

// The Save As question answered with a fixed path ("" cancels); counts the asks.
struct pt_SavePrompt final : SavePathPromptPort {
    std::string answer;
    int asked = 0;
    void AskSavePath(CIODoc*, char* path, size_t size) override {
        ++asked;
        snprintf(path, size, "%s", answer.c_str());
    }
};

class ProtectCommand : public ::testing::Test {
protected:
    void SetUp() override {
        InstallCircuitDocument();
        ASSERT_TRUE(dir_.Valid());
        savePrompt_ = std::make_unique<ScopedPort<SavePathPromptPort>>(InstallSavePathPrompt, &save_);
        document::InstallOpenPasswordDialog();
        doc_ = std::make_unique<CCirDoc>();
        for (int x : {10, 40, 70}) {
            SchematicObject* o = doc_->NewSchematicObject();
            o->objectKind = kObjectWire;
            o->x1 = x;
            o->y1 = 10;
            o->x2 = x + 20;
            o->y2 = 10;
        }
        doc_->SetDirty(1);
    }
    void TearDown() override { InstallPasswordPrompt(nullptr); }

    // Every dialog that opens is handed to `user` with its template id.
    void Answer(std::function<int(CDialog2&, unsigned)> user) {
        answerer_.reset();
        answerer_ = std::make_unique<platform::ScopedModalAnswerer>([this, user](platform::ModalRequest& r) {
            if (auto* box = dynamic_cast<CMessageBoxDlg*>(&r)) {
                boxes.push_back(box->GetText(kMsgBoxText));
                return Ok;
            }
            auto* dialog = dynamic_cast<CDialog2*>(&r);
            if (!dialog) return platform::dlgid::Failed;
            dialogs.push_back(dialog->HelpId());
            return user(*dialog, dialog->HelpId());
        });
    }
    // The new-password dialog filled in and closed with `button`; the open
    // question answered with `openWith` (empty: Cancel).
    void Type(const std::string& password, const std::string& confirm, int button = Ok,
              const std::string& openWith = "") {
        Answer([this, password, confirm, button, openWith](CDialog2& d, unsigned id) {
            if (id == document::kOpenPasswordDialog) {
                if (openWith.empty()) return Cancel;
                d.UserSetText(document::kOpenPasswordEdit, openWith);
                return Ok;
            }
            d.UserSetText(document::kProtectPasswordEdit, password);
            d.UserSetText(document::kProtectConfirmEdit, confirm);
            okOffered = d.IsControlEnabled(Ok);
            return button;
        });
    }
    // Reads the file as a window's open does (the password is asked).
    int Open(const std::string& path, std::unique_ptr<CCirDoc>* out = nullptr) {
        auto doc = std::make_unique<CCirDoc>();
        CircuitFile file;
        file.loadFlags = kLoadSilent;
        const int code = ReadCircuitFile(doc.get(), file, path.c_str(), true);
        file.Close();
        if (out) *out = std::move(doc);
        return code;
    }

    twtest::TempDir dir_{"protect"};
    pt_SavePrompt save_;
    std::unique_ptr<ScopedPort<SavePathPromptPort>> savePrompt_;
    std::unique_ptr<CCirDoc> doc_;
    std::unique_ptr<platform::ScopedModalAnswerer> answerer_;
    std::vector<unsigned> dialogs;
    std::vector<std::string> boxes;  // the texts of the message boxes shown
    bool okOffered = false;
};

TEST_F(ProtectCommand, OkIsOfferedOnlyForTwoEqualPasswordsTheFileCanHold) {
    const std::string accented = "\xC3\xA9";  // one letter, two bytes
    std::string fourteen;
    for (int i = 0; i < 14; ++i) fourteen += accented;  // 14 letters, 28 bytes
    struct Case {
        const char* name;
        std::string password, confirm;
        bool accepted;
    } const cases[] = {
        {"both empty", "", "", false},
        {"confirmation differs", "secret", "secreT", false},
        {"confirmation missing", "secret", "", false},
        {"equal", "secret", "secret", true},
        {"26 bytes", std::string(26, 'k'), std::string(26, 'k'), true},
        {"14 letters of 28 bytes", fourteen, fourteen, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Type(c.password, c.confirm);
        std::string chosen = "untouched";
        const int answer = document::AskNewProtectionPassword(nullptr, &chosen);
        EXPECT_EQ(okOffered, c.accepted);
        // Enter presses OK even while it is greyed: the dialog still refuses.
        EXPECT_EQ(answer, c.accepted ? 1 : 2);
        EXPECT_EQ(chosen, c.accepted ? c.password : "untouched");
    }
}

TEST_F(ProtectCommand, WrittenFileOpensWithItsPasswordOnly) {
    const std::string path = dir_.File("locked.cir");
    save_.answer = path;
    Type("Secret7", "Secret7");
    ASSERT_EQ(0, document::ProtectCircuitDocument(doc_.get()));
    EXPECT_EQ(dialogs, std::vector<unsigned>{document::kProtectDialog});
    EXPECT_EQ(1, save_.asked);
    const std::string bytes = twtest::ReadWholeFile(path);
    ASSERT_GE(bytes.size(), 280u);
    EXPECT_EQ(0, bytes.compare(0, 4, std::string("CRP\0", 4)));
    EXPECT_EQ(std::string::npos, bytes.find("[Main]"));
    // A copy under another name: the window's own file does not hold the changes.
    EXPECT_EQ(1, doc_->IsDirty());

    struct Attempt {
        const char* typed;  // "" cancels the question
        int code;
    } const attempts[] = {{"Secret7", 0}, {"SECRET7", 0}, {"Secret", 13509}, {"", 13509}};
    for (const Attempt& a : attempts) {
        SCOPED_TRACE(a.typed);
        dialogs.clear();
        Type("", "", Ok, a.typed);
        std::unique_ptr<CCirDoc> opened;
        EXPECT_EQ(a.code, Open(path, &opened));
        EXPECT_EQ(dialogs, std::vector<unsigned>{document::kOpenPasswordDialog});
        if (a.code == 0) {
            EXPECT_EQ(3, opened->objects.count);
        }
    }
}

TEST_F(ProtectCommand, ProtectingTheWindowsOwnFileMarksItSaved) {
    const std::string path = dir_.Write("own.cir", "old text\r\n");
    doc_->SetTitle(path.c_str());
    save_.answer = path;
    Type("pw", "pw");
    ASSERT_EQ(0, document::ProtectCircuitDocument(doc_.get()));
    EXPECT_EQ(0, doc_->IsDirty());
    EXPECT_EQ("old text\r\n", twtest::ReadWholeFile(path + "_bak"));
    Type("", "", Ok, "pw");
    EXPECT_EQ(0, Open(path));
}

TEST_F(ProtectCommand, CancelWritesNothing) {
    const std::string path = dir_.Write("keep.cir", "old text\r\n");
    save_.answer = path;
    struct Case {
        const char* name;
        int button;       // of the password dialog
        bool choosePath;  // false: the file question is cancelled
        int fileQuestions;
    } const cases[] = {
        {"Cancel (Esc) on the password", Cancel, true, 0},
        {"Cancel on the file", Ok, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        save_.asked = 0;
        save_.answer = c.choosePath ? path : "";
        Type("pw", "pw", c.button);
        EXPECT_EQ(kResultShown, document::ProtectCircuitDocument(doc_.get()));
        EXPECT_EQ(c.fileQuestions, save_.asked);
        EXPECT_EQ("old text\r\n", twtest::ReadWholeFile(path));
        EXPECT_FALSE(access((path + "_bak").c_str(), F_OK) == 0);
        EXPECT_EQ(1, doc_->IsDirty());
    }
}

// A file that cannot be written (a full disk, or a folder without write
// permission) is reported, and the old file and its backup stay.
TEST_F(ProtectCommand, FailedWriteLeavesTheOldFileAndSaysSo) {
    const std::string folder = dir_.File("ro");
    ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
    const std::string path = folder + "/a.cir";
    {
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        fputs("old file\r\n", f);
        fclose(f);
        f = fopen((path + "_bak").c_str(), "wb");
        ASSERT_NE(nullptr, f);
        fputs("old backup\r\n", f);
        fclose(f);
    }
    doc_->SetTitle(path.c_str());
    save_.answer = path;
    const bool root = geteuid() == 0;
    for (const bool readOnlyFolder : {false, true}) {
        if (readOnlyFolder && root) continue;  // folder permissions do not bind root
        SCOPED_TRACE(readOnlyFolder ? "read-only folder" : "full disk");
        boxes.clear();
        Type("pw", "pw");
        std::unique_ptr<twtest::FailingWrites> full;
        if (readOnlyFolder)
            ASSERT_EQ(0, chmod(folder.c_str(), 0555));
        else
            full = std::make_unique<twtest::FailingWrites>("/a.cir", kResultNoSpace);
        EXPECT_EQ(kResultShown, document::ProtectCircuitDocument(doc_.get()));
        ASSERT_EQ(0, chmod(folder.c_str(), 0755));
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ(0u, boxes[0].rfind("Error in writing file " + path + ".", 0)) << boxes[0];
        EXPECT_EQ("old file\r\n", twtest::ReadWholeFile(path));
        EXPECT_EQ("old backup\r\n", twtest::ReadWholeFile(path + "_bak"));
        EXPECT_EQ(1, doc_->IsDirty());
    }
}

}  // namespace
