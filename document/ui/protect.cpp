// File > Protect and the password questions of protected circuit files.
#include "document/ui/protect.h"

#include <cstdio>

#include "core/desktop.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/result.h"
#include "document/cirdoc.h"
#include "document/cirio.h"
#include "document/iodoc.h"
#include "shell/dialogs.h"
#include "shell/report.h"

namespace document {

namespace {

using platform::ControlDesc;
using platform::ControlKind;

platform::Point pr_protectPosition{-1, -1};
platform::Point pr_openPosition{-1, -1};

// A password a protected file can hold: not empty, and short enough for the
// file's password block (counted in bytes: a letter outside ASCII takes more
// than one).
bool pr_Storable(const std::string& password) { return !password.empty() && password.size() <= kMaxProtectionPassword; }

class pr_NewPasswordDialog : public CDialog2 {
public:
    explicit pr_NewPasswordDialog(platform::Window* parent) : CDialog2(kProtectDialog, &pr_protectPosition, parent) {
        platform::DialogDesc d;
        d.caption = "Protect";
        d.cx = 200;
        d.cy = 132;
        d.controls.push_back(ControlDesc{ControlKind::Static, -1,
                                         "The file will open only with this password, of up to 26 characters "
                                         "(letter case does not matter). Type it twice.",
                                         7, 6, 186, 26, 0});
        // The file keeps the password in a form the program reads back, so
        // whoever has the file can recover it: the user is told so.
        d.controls.push_back(ControlDesc{ControlKind::Static, -1,
                                         "Protection hides the text from casual reading; it is not encryption: "
                                         "the password can be read back from the file.",
                                         7, 34, 186, 26, 0});
        d.controls.push_back(ControlDesc{ControlKind::Static, -1, "&Password:", 7, 70, 64, 8, 0});
        d.controls.push_back(
            ControlDesc{ControlKind::Edit, kProtectPasswordEdit, "", 74, 68, 119, 12, platform::style::Password});
        d.controls.push_back(ControlDesc{ControlKind::Static, -1, "&Confirm:", 7, 88, 64, 8, 0});
        d.controls.push_back(
            ControlDesc{ControlKind::Edit, kProtectConfirmEdit, "", 74, 86, 119, 12, platform::style::Password});
        d.controls.push_back(ControlDesc{ControlKind::DefaultButton, platform::dlgid::Ok, "OK", 50, 110, 45, 14,
                                         platform::style::Disabled});
        d.controls.push_back(ControlDesc{ControlKind::Button, platform::dlgid::Cancel, "Cancel", 105, 110, 45, 14, 0});
        SetDescription(std::move(d));
    }
    bool OnInitDialog() override {
        CDialog2::OnInitDialog();
        SetLimitText(kProtectPasswordEdit, int(kMaxProtectionPassword));
        SetLimitText(kProtectConfirmEdit, int(kMaxProtectionPassword));
        UpdateOk();
        FocusControl(kProtectPasswordEdit);
        return false;
    }
    void OnControl(int id, platform::Notify what) override {
        if (what == platform::Notify::TextChanged && (id == kProtectPasswordEdit || id == kProtectConfirmEdit))
            UpdateOk();
        CDialog2::OnControl(id, what);
    }
    void OnOK() override {
        // Enter reaches here even while OK is greyed: a password that the two
        // fields do not agree on is never written.
        if (!Agreed()) return;
        password_ = GetText(kProtectPasswordEdit);
        CDialog2::OnOK();
    }
    const std::string& Password() const { return password_; }

private:
    bool Agreed() const {
        const std::string typed = GetText(kProtectPasswordEdit);
        return pr_Storable(typed) && typed == GetText(kProtectConfirmEdit);
    }
    void UpdateOk() { EnableControl(platform::dlgid::Ok, Agreed()); }

    std::string password_;
};

class pr_OpenPasswordDialog : public CDialog2 {
public:
    explicit pr_OpenPasswordDialog(platform::Window* parent) : CDialog2(kOpenPasswordDialog, &pr_openPosition, parent) {
        platform::DialogDesc d;
        d.caption = "Password";
        d.cx = 200;
        d.cy = 64;
        d.controls.push_back(ControlDesc{ControlKind::Static, -1,
                                         "This file is password protected. Enter the password.", 7, 6, 186, 10, 0});
        d.controls.push_back(
            ControlDesc{ControlKind::Edit, kOpenPasswordEdit, "", 7, 20, 186, 12, platform::style::Password});
        d.controls.push_back(ControlDesc{ControlKind::DefaultButton, platform::dlgid::Ok, "OK", 50, 42, 45, 14, 0});
        d.controls.push_back(ControlDesc{ControlKind::Button, platform::dlgid::Cancel, "Cancel", 105, 42, 45, 14, 0});
        SetDescription(std::move(d));
    }
    bool OnInitDialog() override {
        CDialog2::OnInitDialog();
        FocusControl(kOpenPasswordEdit);
        return false;
    }
    void OnOK() override {
        password_ = GetText(kOpenPasswordEdit);
        CDialog2::OnOK();
    }
    const std::string& Password() const { return password_; }

private:
    std::string password_;
};

// The question of opening: asked over the active window, which has the focus
// back afterwards.
class pr_OpenPrompt final : public PasswordPromptPort {
public:
    bool AskPassword(char* out, size_t size) override {
        if (!out || !size) return false;
        out[0] = 0;
        pr_OpenPasswordDialog dialog(nullptr);
        if (dialog.DoModal() != platform::dlgid::Ok) return false;
        // Cut to the buffer, a password too long to have been stored still
        // differs from every stored one.
        std::snprintf(out, size, "%s", dialog.Password().c_str());
        return true;
    }
};

}  // namespace

int AskNewProtectionPassword(platform::Window* parent, std::string* password) {
    pr_NewPasswordDialog dialog(parent);
    if (dialog.DoModal() != platform::dlgid::Ok) return 2;
    if (password) *password = dialog.Password();
    return 1;
}

int ProtectCircuitDocument(CCirDoc* document) {
    if (!document) return kResultShown;
    std::string password;
    if (AskNewProtectionPassword(document->MainView(), &password) != 1) return kResultShown;
    char path[kPathNameSize];
    CopyTextBounded(path, document->PathName(), sizeof path);
    ShowSaveDocumentDialog(document, path, sizeof path);
    if (!path[0]) return kResultShown;
    int result;
    {
        BusyCursor wait;
        result = SaveProtectedCircuitFile(document, path, password.c_str());
    }
    if (result) {
        if (result != kResultShown) ReportMessage(Message(result));
        return kResultShown;
    }
    return 0;
}

void InstallOpenPasswordDialog() {
    static pr_OpenPrompt prompt;
    InstallPasswordPrompt(&prompt);
}

}  // namespace document
