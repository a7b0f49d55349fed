// The Package Editor (Windows > Package Editor) and the Find Package dialog:
// browsing the packages of one package file at a time by the first character
// of their list text, editing a package's names and pin map in place, and
// saving the file or reading it back when the editor closes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "library/compeditdlg.h"
#include "library/packages.h"
#include "shell/dialogs.h"

namespace pkgdlg {
constexpr int kCmdPackageEditor = 20400;
constexpr unsigned kDialogId = 20400;
constexpr int kPinCountLabel = 20401, kPinCount = 20402, kComponent = 20404;
constexpr int kAdd = 20406, kTotal = 20407, kList = 20409, kScroll = 20410, kAddComplex = 20411;
constexpr int kDelete = 20412, kGateLabel = 20413, kDuplicate = 20414, kTabs = 20416, kName = 20420;
constexpr int kAccel = 20421, kOrCad = 20422, kProtel = 20423, kPads = 20424, kFind = 20425;
constexpr int kFileCombo = 20434, kClose = 23;
constexpr int kNewFile = 20426, kOpenFile = 20427, kMergeFile = 20428, kSaveFileAs = 20429, kRemoveFile = 20430;
constexpr int kInfo = 20433, kHelp = 9;
constexpr int kMsgSavePrompt = 20436;
constexpr int kRowLabel = 5000, kRowGate = 6000, kRowPin = 7000, kRowPcb = 8000;
constexpr int kVisibleRows = 14;  // rows shown at the dialog's first size, and at least
constexpr int kMaxRows = 32;      // rows shown when the dialog is made taller

constexpr unsigned kFindDialogId = 17316;
constexpr int kFindPattern = 115, kFindButton = 1696, kFindList = 109, kFindFile = 1697;
}  // namespace pkgdlg

class CPackageEditorDlg : public CDialog2 {
public:
    explicit CPackageEditorDlg(platform::Window* parent);
    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;
    void OnControl(int id, platform::Notify what) override;
    // Ctrl+N New File, Ctrl+O Open File, Ctrl+F Find.
    bool OnDialogKey(int key, unsigned modifiers) override;

    // Lays the dialog out for a client size in pixels: the buttons in one
    // line along the bottom, the tabs and list to the right edge, as many pin
    // rows as fit (14 to 32). Not narrower than at first.
    void Layout(int width, int height);
    int VisibleRows() const { return visibleRows_; }
    // The Info window (null until Info opened it).
    CCompInfoDlg* Info() const { return info_.get(); }

    Package* Current() const { return current_; }
    bool Modified() const { return modified_; }
    PackageFile* File() const;
    // The tab of a character ('0'-'9', 'A'-'Z', -1 "other"), by its place.
    const std::vector<int>& TabChars() const { return tabs_; }

private:
    void RefreshFileView(Package* select);
    void RebuildTabs();
    void FillList(Package* select);
    void ShowPackage();
    void ShowRows();
    void AddPackageOf(bool complex);
    void Duplicate();
    void DeleteCurrent();
    void FindAndShow();
    // false: Cancel (only offered when `allowCancel`).
    bool AskSave(bool allowCancel);
    void SwitchFile(int index);
    int TabOf(const Package& package) const;
    void EditRow(int id);
    void FileCommand(int id);
    void FillFileCombo();
    void Merge();
    void ShowInfo();
    void OnSize(int width, int height) override;

    Package* current_ = nullptr;
    bool modified_ = false;
    int filter_ = 0;
    int scroll_ = 0;
    std::vector<int> tabs_;
    std::vector<Package*> listed_;
    std::string lastComponent_;
    int visibleRows_ = pkgdlg::kVisibleRows;
    int initialWidth_ = 0;
    bool layingOut_ = false;
    std::unique_ptr<CCompInfoDlg> info_;
};

// Runs the editor (nothing while an analysis holds the program).
int RunPackageEditor(platform::Window* parent);

class CFindPackageDlg : public CDialog2 {
public:
    explicit CFindPackageDlg(platform::Window* parent);
    bool OnInitDialog() override;
    void OnOK() override;
    void OnControl(int id, platform::Notify what) override;
    Package* Result() const { return result_; }
    void Find();

private:
    void ShowFile();
    std::vector<Package*> found_;
    Package* result_ = nullptr;
};
// The pattern Find Package opens with (the list text of the last choice).
std::string& LastPackagePattern();
