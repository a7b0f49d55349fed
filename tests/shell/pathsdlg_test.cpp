// File > Paths and File > Cleanup, driven through their dialogs by the modal
// answerer: path groups edited and restored, missing folders refused, folders
// browsed into a list, ".Path" handed to the circuit layer, and the work-file
// lists with their summed sizes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/paths.h"
#include "platform/ui/commondlg.h"
#include "platform/dialog.h"
#include "shell/ui/cleanup.h"
#include "shell/messages.h"
#include "shell/ui/pathsdlg.h"
#include "shell/ui/smalldlgs.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"

namespace {

// Answers the Paths dialog with `script` and any name dialog with `name`.
class pd_test_Answers {
public:
    // Must be set before a Paths dialog is run: calling an empty std::function throws. It is
    // looked up at each call, so a test can assign a new script between two dialogs.
    std::function<int(CPathsDlg&)> script;
    std::string name = "Work";
    std::vector<std::string> shown;  // formatted warnings
    // The answerer and the reporter capture this and are declared after the data they use, so they
    // are destroyed before it. A modal request that is neither the Paths dialog nor a dialog with
    // the name edit is cancelled.
    platform::ScopedModalAnswerer answerer{[this](platform::ModalRequest& request) {
        if (auto* paths = dynamic_cast<CPathsDlg*>(&request)) return script(*paths);
        // The cast gives null for a request that is no Dialog, so it is tested before HasControl
        // is called on it.
        if (auto* dialog = dynamic_cast<platform::Dialog*>(&request); dialog && dialog->HasControl(kNameDlgEdit)) {
            dialog->SetText(kNameDlgEdit, name);
            return platform::dlgid::Ok;
        }
        return platform::dlgid::Cancel;
    }};
    ScopedTestReporter reporter{[this](const MessageRequest& r) {
        // The format and its text argument are kept apart, joined by "|", with the %s not filled
        // in. A null format becomes an empty string, since a std::string cannot be built from
        // null.
        shown.push_back(std::string(r.format() ? r.format() : "") + "|" + ScopedTestReporter::TextArg(r));
        return platform::dlgid::Ok;
    }};
};

class PathsDialogTest : public ::testing::Test {
protected:
    // Each test starts with one group, TW8, holding folder a_ as data and b_ as library, and with
    // the same two folders as current settings. The picture path is empty.
    void SetUp() override {
        RegisterShellMessages();
        ClearPathGroups();
        AddPathGroup(PathGroup{"TW8", a_.Path(), b_.Path(), ""});
        SetPathSetting(kPathData, a_.Path().c_str());
        SetPathSetting(kPathLibrary, b_.Path().c_str());
        SetPathSetting(kPathPicture, "");
    }
    void TearDown() override {
        ClearPathGroups();
        // Groups and settings live outside the fixture, so they are cleared here to keep the
        // temporary folders out of later tests.
        for (int kind = 0; kind < 3; ++kind) SetPathSetting(kind, nullptr);
    }
    std::vector<std::string> GroupNames() const {
        std::vector<std::string> names;
        for (int i = 0; i < PathGroupCount(); ++i) names.push_back(GetPathGroup(i)->name);
        return names;
    }
    // As members, both folders are constructed before SetUp asks for their paths and are destroyed
    // after TearDown has dropped the settings naming them.
    twtest::TempDir a_{"pd_a"};
    twtest::TempDir b_{"pd_b"};
};

TEST_F(PathsDialogTest, OkStoresTheEditsAndCancelRestoresGroupsAndSettings) {
    pd_test_Answers answers;
    answers.script = [&](CPathsDlg& d) {
        EXPECT_EQ(d.GetText(kPathsDataEdit), a_.Path());
        // Update is disabled while the dialog has just opened and becomes enabled below, once the
        // added group is the selected row.
        EXPECT_FALSE(d.IsControlEnabled(kPathsUpdate));
        // The blanks around the folder must not make it count as missing, or the Add below would
        // be refused and the list would stay at one row.
        d.SetText(kPathsDataEdit, " " + b_.Path() + " ");
        d.UserClick(kPathsAdd);  // named "Work"
        EXPECT_EQ(d.Count(kPathsGroupList), 2);
        EXPECT_EQ(d.GetSel(kPathsGroupList), 1);
        EXPECT_TRUE(d.IsControlEnabled(kPathsUpdate));
        // Selecting row 0 puts the folders of TW8 back into the edits; the delete that follows
        // removes that group and leaves "Work".
        d.UserSelect(kPathsGroupList, 0);
        EXPECT_EQ(d.GetText(kPathsLibraryEdit), b_.Path());
        d.UserClick(kPathsDelete);
        EXPECT_EQ(d.Count(kPathsGroupList), 1);
        // At this point a group has been added and the original one deleted, so Cancel has to undo
        // both and not just drop the edits.
        return platform::dlgid::Cancel;
    };
    CPathsDlg cancelled;
    EXPECT_EQ(cancelled.DoModal(), platform::dlgid::Cancel);
    EXPECT_EQ(GroupNames(), std::vector<std::string>{"TW8"});
    EXPECT_STREQ(GetPathSetting(kPathData), a_.Path().c_str());

    answers.script = [&](CPathsDlg& d) {
        // Two existing folders in one edit, separated by ";", are accepted as a list and stored as
        // typed.
        d.SetText(kPathsDataEdit, b_.Path() + ";" + a_.Path());
        d.UserClick(kPathsAdd);
        return platform::dlgid::Ok;
    };
    CPathsDlg accepted;
    EXPECT_EQ(accepted.DoModal(), platform::dlgid::Ok);
    // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
    // inside the braces.
    EXPECT_EQ(GroupNames(), (std::vector<std::string>{"TW8", "Work"}));
    EXPECT_EQ(GetPathGroup(1)->data, b_.Path() + ";" + a_.Path());
    EXPECT_EQ(std::string(GetPathSetting(kPathData)), b_.Path() + ";" + a_.Path());
}

TEST_F(PathsDialogTest, MissingFoldersAreReportedAndNothingIsStored) {
    pd_test_Answers answers;
    const std::string missing = a_.Path() + "/gone";
    answers.script = [&](CPathsDlg& d) {
        // The list mixes an existing folder with a missing one; the warnings expected below name
        // just the missing entry, not the whole text.
        d.SetText(kPathsLibraryEdit, b_.Path() + ";" + missing);
        d.SetText(kPathsPictureEdit, missing + "2");
        d.UserClick(kPathsAdd);  // refused too
        return platform::dlgid::Ok;
    };
    CPathsDlg dialog;
    EXPECT_EQ(dialog.DoModal(), platform::dlgid::Failed);  // OK refused: the dialog stays
    // Four warnings: Add reports the library folder and then the picture folder, and OK checks
    // both again. The check goes on after the first missing folder.
    EXPECT_EQ(answers.shown,
              (std::vector<std::string>{
                  "The path '%s' does not exist.|" + missing, "The path '%s' does not exist.|" + missing + "2",
                  "The path '%s' does not exist.|" + missing, "The path '%s' does not exist.|" + missing + "2"}));
    EXPECT_EQ(PathGroupCount(), 1);
    EXPECT_STREQ(GetPathSetting(kPathLibrary), b_.Path().c_str());
}

TEST(PathsBrowse, ChosenFolderIsSplicedIntoTheList) {
    // The columns are the old text, the selection, the new text and where the folder starts in it.
    // In "/a ; /b" the selection 2 to 7 takes away " ; /b"; a ";" is added after "/a", so "/new"
    // starts at 3. With "/a;" the separator is there already and is not doubled.
    const struct {
        const char* text;
        int start, end;
        const char* result;
        int folderStart;
    } cases[] = {
        {"", 0, 0, "/new", 0},           {"/a;/b", 2, 2, "/a;/new;/b", 3},  // caret between the first folder and ";"
        {"/a ; /b", 2, 7, "/a;/new", 3},                                    // selection up to the end
        {"/a;/b", 0, 5, "/new", 0},                                         // everything selected
        {"/a;", 3, 3, "/a;/new", 3},     {"/a", 0, 0, "/new;/a", 0},
        {"/a", 9, 12, "/a;/new", 3},  // a selection past the end is clamped
    };
    for (const auto& c : cases) {
        // Starts at -1, which no case expects, so a call that leaves the position unset is
        // noticed.
        int start = -1;
        EXPECT_EQ(SpliceFolderIntoList(c.text, c.start, c.end, "/new", &start), c.result) << c.text;
        EXPECT_EQ(start, c.folderStart) << c.text;
    }
}

TEST_F(PathsDialogTest, BrowseAndDotPathReachTheirHelpers) {
    // Stands in for the circuit layer and records one entry per path kind: the statement when its
    // box was checked, "-" when it was not.
    struct Writer : DotPathWriterPort {
        int WriteDotPaths(const bool checked[3], const std::string statements[3]) override {
            for (int k = 0; k < 3; ++k) written.push_back(checked[k] ? statements[k] : "-");
            return 0;
        }
        std::vector<std::string> written;
    } writer;
    InstallDotPathWriter(&writer);
    // One answerer serves nested dialogs. The Paths branch at the end runs first; its two clicks
    // open the folder dialog and then the .Path dialog, which come back into this function while
    // Paths is still open.
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
        if (auto* folder = dynamic_cast<platform::FolderDialog*>(&request)) {
            EXPECT_EQ(folder->Title(), "Library Path");
            EXPECT_EQ(folder->InitialFolder(), b_.Path());
            folder->SetFolder(a_.Path());
            return platform::dlgid::Ok;
        }
        auto* dialog = dynamic_cast<CDialog2*>(&request);
        if (dialog && dialog->HasControl(kDotPathDataCheck)) {
            // The box after the data one, for the library path, is checked when the dialog opens.
            // Clearing it gives the "-" in the middle of the recorded entries.
            EXPECT_EQ(dialog->GetCheck(kDotPathDataCheck + 1), 1);
            dialog->SetCheck(kDotPathDataCheck + 1, 0);
            return platform::dlgid::Ok;
        }
        if (auto* paths = dynamic_cast<CPathsDlg*>(&request)) {
            paths->UserClick(kPathsBrowseData + 1);
            // The chosen folder goes in front of the one already in the edit and does not replace
            // it.
            EXPECT_EQ(paths->GetText(kPathsLibraryEdit), a_.Path() + ";" + b_.Path());
            paths->UserClick(kPathsDotPath);
            return platform::dlgid::Cancel;
        }
        return platform::dlgid::Cancel;
    });
    CPathsDlg dialog;
    dialog.DoModal();
    // The library entry is unchecked, and the empty picture path leaves its statement ending in a
    // blank. The statements arrive although the Paths dialog itself is cancelled.
    EXPECT_EQ(writer.written, (std::vector<std::string>{".PATH DATA " + a_.Path(), "-", ".PATH PICTURE "}));
    // Uninstalled before the local writer goes out of scope, so that no pointer to it is left
    // behind.
    InstallDotPathWriter(nullptr);
}

// ---- File > Cleanup ------------------------------------------------------------------------------

TEST(Cleanup, SizesBeyondFourGigabytesSumIn64Bits) {
    // 3000000000 + 2500000000 + 12 = 5500000012, above the 4294967296 that 32 bits can count. The
    // empty text and "x" add nothing.
    EXPECT_EQ(SumFileSizes({"3000000000", "2500000000", "", "x", "12"}), 5500000012LL);

    // The dialog's summary over rows as the file list holds them.
    twtest::TempDir empty("cl_empty");
    // Both paths name an empty folder, so the rows added below are the ones counted.
    SetPathSetting(kPathData, empty.Path().c_str());
    SetPathSetting(kPathLibrary, empty.Path().c_str());
    std::string summary;
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
        auto& d = dynamic_cast<CCleanupDlg&>(request);
        // Two sizes of exactly 2^32 would vanish in a 32-bit sum and leave 100; the right total is
        // 2 * 4294967296 + 100 = 8589934692.
        const char* sizes[] = {"4294967296", "4294967296", "100"};
        for (int i = 0; i < 3; ++i) {
            const int row = d.Add(kCleanupFiles, "/w/big" + std::to_string(i) + ".tsa");
            d.SetCellText(kCleanupFiles, row, 1, sizes[i]);
            d.SetItemSelected(kCleanupFiles, row, true);
        }
        d.UpdateSummary();
        summary = d.GetText(kCleanupSummary);
        return platform::dlgid::Close;
    });
    CCleanupDlg dialog;
    dialog.DoModal();
    EXPECT_EQ(summary, "Files selected=3 Total size=8589934692");
    for (int kind = 0; kind < 3; ++kind) SetPathSetting(kind, nullptr);
}

TEST(Cleanup, KindsWithFilesAreListedAndSelectedFilesDeleted) {
    // Four files of 5, 10, 1 and 2 bytes make the expected total of 18. Searching the data folder
    // twice would give six files and 33 bytes.
    twtest::TempDir data("cl_data"), library("cl_lib");
    data.Write("amp.tno", "12345");
    data.Write("amp.cir_BAK", "1234567890");
    library.Write("amp.tno", "1");
    library.Write("lib.inx", "xx");
    SetPathSetting(kPathData, data.Path().c_str());
    // The data folder a second time: searched once.
    SetPathSetting(kPathLibrary, (library.Path() + ";" + data.Path()).c_str());
    std::vector<std::string> kinds;
    std::string summary;
    int filesAfterDelete = -1;
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
        auto& d = dynamic_cast<CCleanupDlg&>(request);
        for (int i = 0; i < d.Count(kCleanupKinds); ++i) kinds.push_back(d.GetItemText(kCleanupKinds, i));
        d.UserClick(kCleanupSelectAll);
        summary = d.GetText(kCleanupSummary);
        // Row 0 is taken out of the selection before the delete, so three of the four files go and
        // one row remains.
        d.SetItemSelected(kCleanupFiles, 0, false);
        d.UserClick(kCleanupDelete);
        filesAfterDelete = d.Count(kCleanupFiles);
        return platform::dlgid::Close;
    });
    CCleanupDlg dialog;
    dialog.DoModal();
    // amp.tno lies in both folders, yet its kind is listed once.
    EXPECT_EQ(kinds,
              (std::vector<std::string>{"TNO Transient numeric output", "INX index file", "???_BAK backup files"}));
    EXPECT_EQ(summary, "Files selected=4 Total size=18");
    EXPECT_EQ(filesAfterDelete, 1);
    for (int kind = 0; kind < 3; ++kind) SetPathSetting(kind, nullptr);
}

}  // namespace
