// The Package Editor window driven as a user would: a complex package added
// through Find Component and given eight pins, a row made unconnected, one
// default per component, Find Package without a match, and the file saved
// when the editor closes.
#include "library/packageeditdlg.h"

#include <gtest/gtest.h>

#include "core/port.h"
#include "library/compeditdlg.h"
#include "library/compinfo.h"
#include "library/compfind.h"
#include "library/package_edit.h"
#include "platform/ui/commondlg.h"
#include "platform/dialog.h"
#include "tests/library/library_fixture.h"
#include "tests/support/test_reporter.h"

namespace pkd = pkgdlg;
namespace fcd = findcompdlg;
namespace cedlg = compeditdlg;

namespace {

// Gives the editor one writable package file and a Nand to add packages for. The editor is modal,
// so the tests do their work inside an answerer that runs while RunPackageEditor is waiting.
class PackageEditorDialog : public libtest::LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        FreePackageTable();
        ComponentLibrary* library = ComponentLibraryAt(AddLibrary(Path("parts.cmp").c_str()));
        quad_ = Define(library, "Nand", kTypeResistor, "Box", {{0, 0}, {0, 2}, {4, 1}, {2, 3}});
        file_ = Packages().At(AddPackageFile(Path("edit.pkg").c_str()));
        file_->writable = true;
    }
    void TearDown() override {
        FreePackageTable();
        LibraryTest::TearDown();
    }
    // Answers Find Component with "Nand".
    static int ChooseNand(platform::ModalRequest& r) {
        // Returns -1 for a dialog other than Find Component. The search must run before OK, since
        // OK takes the component found.
        auto* find = dynamic_cast<CFindComponentDlg*>(&r);
        if (!find) return -1;
        find->UserSetText(fcd::kEdit, "Nand");
        find->UserClick(fcd::kFind);
        return platform::dlgid::Ok;
    }
    ComponentDef* quad_ = nullptr;
    PackageFile* file_ = nullptr;
};

TEST_F(PackageEditorDialog, ComplexPackageRowsDefaultsFindAndSave) {
    std::vector<int> asked;
    // Answering Yes lets the save prompt at closing write the file, which the end of the test
    // reads back.
    ScopedTestReporter reporter([&](const MessageRequest& r) {
        asked.push_back(r.code());
        return platform::dlgid::Yes;
    });
    bool findPackageAsked = false;
    // This answerer is entered again while its own editor branch is still running: the Add and
    // Find buttons open further modal dialogs. The type of the request tells the levels apart, and
    // whatever is neither Find Package nor the editor goes to ChooseNand.
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) {
        if (auto* findPackage = dynamic_cast<CFindPackageDlg*>(&r)) {
            findPackage->UserSetText(pkd::kFindPattern, "zz*");
            findPackage->UserClick(pkd::kFindButton);
            // A search without a match puts its message into the list as a row, so the list is not
            // empty.
            EXPECT_EQ(findPackage->GetItemText(pkd::kFindList, 0), compfind::kNoItemsFound);
            EXPECT_FALSE(findPackage->IsControlEnabled(1));
            findPackageAsked = true;
            return platform::dlgid::Cancel;
        }
        auto* editor = dynamic_cast<CPackageEditorDlg*>(&r);
        if (!editor) return ChooseNand(r);
        EXPECT_EQ(editor->GetText(pkd::kTotal), "Total Packages 0");
        // Opens Find Component, which comes back through this answerer to ChooseNand before the
        // click returns.
        editor->UserClick(pkd::kAddComplex);
        Package* complex = editor->Current();
        EXPECT_NE(complex, nullptr);
        // EXPECT does not stop the test, and ASSERT cannot be used in a lambda that returns a
        // value, so a missing package has to end the dialog here before it is dereferenced.
        if (!complex) return platform::dlgid::Cancel;
        EXPECT_TRUE(complex->complex);
        EXPECT_EQ(complex->PinCount(), 0);
        editor->UserSetText(pkd::kPinCount, "8");
        // The typed count is applied when the field loses focus; the test sends that notification
        // itself.
        editor->NotifyParent(pkd::kPinCount, platform::Notify::FocusOut);
        EXPECT_EQ(complex->PinCount(), 8);
        // Row 5: gate B, the component's first pin, PCB pin 5.
        EXPECT_EQ(editor->GetItemText(pkd::kRowGate + 4, editor->GetSel(pkd::kRowGate + 4)), "B");
        // Row controls are numbered from a base id plus the row index, so + 4 is the fifth row:
        // index 4 is gate 4 / 4 = 1, or B, and pin 4 % 4 = 0.
        EXPECT_EQ(editor->GetSel(pkd::kRowPin + 4), 0);
        EXPECT_EQ(editor->GetText(pkd::kRowPcb + 4), "5");
        EXPECT_EQ(editor->GetText(pkd::kRowLabel + 7), "Pin 8");
        // Not connected: shared by every gate, whose choice is then closed.
        editor->UserSelect(pkd::kRowPin + 1, editor->Count(pkd::kRowPin + 1) - 1);
        // The last entry of the pin choice means not connected and is stored as -1, not as its
        // list position.
        EXPECT_EQ(complex->pins[1].componentPin, -1);
        EXPECT_EQ(complex->pins[1].gate, '*');
        EXPECT_FALSE(editor->IsControlEnabled(pkd::kRowGate + 1));

        // A basic package of the same component: one default between them.
        editor->UserClick(pkd::kAdd);
        Package* basic = editor->Current();
        EXPECT_EQ(basic->PinCount(), 4);
        // Tabs stand for first letters in use; both packages belong to the Nand, so they share the
        // one tab N.
        EXPECT_EQ(editor->TabChars(), std::vector<int>{'N'});
        EXPECT_EQ(editor->Count(pkd::kList), 2);
        // Checking the second item must clear the first both in the package records and in the
        // list's own check marks.
        editor->UserToggleItemCheck(pkd::kList, 0);
        editor->UserToggleItemCheck(pkd::kList, 1);
        EXPECT_FALSE(complex->isDefault);
        EXPECT_TRUE(basic->isDefault);
        EXPECT_FALSE(editor->IsItemChecked(pkd::kList, 0));
        EXPECT_EQ(editor->GetText(pkd::kTotal), "Total Packages 2");

        editor->UserClick(pkd::kFind);
        // Closing with changes raises the save prompt, which the reporter above answers and
        // records.
        editor->UserClick(pkd::kClose);
        return platform::dlgid::Cancel;
    });
    RunPackageEditor(nullptr);
    // Without this flag the Find Package checks would pass silently if that dialog had not opened.
    EXPECT_TRUE(findPackageAsked);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked[0], pkd::kMsgSavePrompt);
    // What was saved reads back.
    PackageFile reread;
    // Reading into a separate record makes the checks below look at the disk and not at the
    // editor's memory.
    reread.path = file_->path;
    ASSERT_EQ(ReadPackageFile(reread), 0);
    ASSERT_EQ(reread.packages.size(), 2u);
    EXPECT_EQ(reread.packages[0]->PinCount(), 8);
    EXPECT_EQ(reread.packages[0]->pins[1].componentPin, -1);
    EXPECT_TRUE(reread.packages[1]->isDefault);
}

TEST_F(PackageEditorDialog, FileCommandsOpenSaveAsAndRemove) {
    // Another package file on the disk, with one package.
    {
        // The record lives in this block alone; the editor later gets the package from the written
        // file.
        PackageFile other;
        other.path = Path("other.pkg");
        other.writable = true;
        AddPackage(other, quad_, false)->name = "DIP8";
        ASSERT_EQ(WritePackageFile(other), 0);
    }
    // Holds the path the next file dialog will return, so it must be set before the click that
    // opens one.
    std::string chosen;
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) {
        if (auto* files = dynamic_cast<platform::FileDialog*>(&r)) {
            files->SetPaths({chosen});
            return platform::dlgid::Ok;
        }
        auto& editor = dynamic_cast<CPackageEditorDlg&>(r);
        chosen = Path("other.pkg");
        editor.UserClick(pkd::kOpenFile);
        EXPECT_EQ(Packages().Count(), 2);
        EXPECT_EQ(editor.File()->path, Path("other.pkg"));
        EXPECT_EQ(editor.Count(pkd::kFileCombo), 2);
        EXPECT_NE(editor.Current(), nullptr);
        EXPECT_EQ(editor.GetText(pkd::kTotal), "Total Packages 1");
        chosen = Path("copy.pkg");
        // The open file takes on the new path, so the removal that follows concerns copy.pkg and
        // other.pkg is no longer in the table.
        editor.UserClick(pkd::kSaveFileAs);
        EXPECT_EQ(editor.File()->path, Path("copy.pkg"));
        editor.UserClick(pkd::kRemoveFile);
        EXPECT_EQ(Packages().Count(), 1);
        // With copy.pkg removed, the editor falls back to the file it started with.
        EXPECT_EQ(editor.File(), file_);
        // A file that cannot be read is not kept.
        chosen = Path("absent.pkg");
        editor.UserClick(pkd::kOpenFile);
        EXPECT_EQ(Packages().Count(), 1);
        editor.UserClick(pkd::kClose);
        return platform::dlgid::Cancel;
    });
    ScopedTestReporter reporter([](const MessageRequest&) { return platform::dlgid::No; });
    RunPackageEditor(nullptr);
    PackageFile copy;
    copy.path = Path("copy.pkg");
    // Removing a file takes it off the editor's list but leaves it on the disk, so it can still be
    // read here.
    ASSERT_EQ(ReadPackageFile(copy), 0);
    ASSERT_EQ(copy.packages.size(), 1u);
    EXPECT_EQ(copy.packages[0]->name, "DIP8");
}

// What the Info window is told of a part, in place of the model libraries.
class FakeInfo final : public ComponentInfoPort {
public:
    // The part's name goes into the text so that the test can tell which component the window
    // asked about.
    bool DescribePart(const ComponentDef& part, ComponentInfo* info) override {
        info->caption = "Info: vendor.lib";
        info->text = std::string("about ") + part.Name();
        return true;
    }
};

// The editor's file starts with DIP8 as its default. The vendor file brings a twin of it, a second
// default and a package with more rows than the smallest window shows, so one merge covers all
// three cases.
TEST_F(PackageEditorDialog, MergeInfoAndRowsThatFillTheHeight) {
    AddPackage(*file_, quad_, false)->name = "DIP8";
    SetPackageDefault(*file_, *file_->packages[0], true);
    {
        PackageFile other;
        other.path = Path("vendor.pkg");
        other.writable = true;
        AddPackage(other, quad_, false)->name = "dip8";  // the same list text: left out
        Package* so = AddPackage(other, quad_, false);
        so->name = "SO8";
        SetPackageDefault(other, *so, true);
        Package* wide = AddPackage(other, quad_, false);
        wide->name = "WIDE";
        // A package may have more rows than its component has pins: 20 here against the Nand's
        // four.
        ChangePackagePinCount(*wide, 20);
        ASSERT_EQ(WritePackageFile(other), 0);
    }
    FakeInfo info;
    // Must be in place before the editor runs, since the Info button asks this port for its text.
    ScopedPort<ComponentInfoPort> port(InstallComponentInfoSource, &info);
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) {
        if (auto* files = dynamic_cast<platform::FileDialog*>(&r)) {
            files->SetPaths({Path("vendor.pkg")});
            return platform::dlgid::Ok;
        }
        auto& editor = dynamic_cast<CPackageEditorDlg&>(r);
        // Each layout fault is reported as a failure of its own, without stopping the rest of the
        // test.
        for (const std::string& fault : editor.LayoutFaults()) ADD_FAILURE() << fault;
        editor.UserClick(pkd::kMergeFile);
        // One package of its own plus three from the vendor file, less the twin dip8, makes 3.
        EXPECT_EQ(editor.GetText(pkd::kTotal), "Total Packages 3");
        EXPECT_TRUE(editor.Modified());
        // Index 1 is SO8, the default in the vendor file; it loses the mark because DIP8 already
        // holds it for the Nand.
        EXPECT_FALSE(file_->packages[1]->isDefault) << "the file's own default stays the only one";
        EXPECT_EQ(file_->packages[2]->name, "WIDE");

        editor.UserClick(pkd::kInfo);
        // The Info window stays open beside the editor, which goes on taking clicks.
        EXPECT_TRUE(editor.Info() && editor.Info()->IsOpen());
        EXPECT_EQ(editor.Info()->GetText(cedlg::kInfoText), "about Nand");

        // Taller: more rows, up to 32; never below 14, never narrower.
        const int width = editor.PanelSize().cx;
        editor.UserSelect(pkd::kList, 2);
        EXPECT_EQ(editor.Current(), file_->packages[2].get());
        EXPECT_TRUE(editor.IsControlVisible(pkd::kScroll)) << "20 rows do not fit 14";
        editor.Layout(width + 200, 2000);
        // The height asked for has room for more, but the rows stop at 32. WIDE has 20, so
        // controls 0 to 19 show, control 20 stays hidden and the scroll bar goes.
        EXPECT_EQ(editor.VisibleRows(), 32);
        EXPECT_TRUE(editor.IsControlVisible(pkd::kRowPcb + 19));
        EXPECT_FALSE(editor.IsControlVisible(pkd::kRowPcb + 20));
        EXPECT_FALSE(editor.IsControlVisible(pkd::kScroll));
        // Inside this lambda info now names the button's rectangle and hides the FakeInfo declared
        // outside.
        const platform::Rect add = editor.GetItemRect(pkd::kAdd), info = editor.GetItemRect(pkd::kInfo);
        EXPECT_EQ(add.top, info.top) << "one line of buttons";
        EXPECT_EQ(add.Width(), info.Width());
        EXPECT_EQ(editor.GetItemRect(pkd::kList).right, editor.GetItemRect(pkd::kTabs).right);
        EXPECT_GT(editor.GetItemRect(pkd::kList).right, width) << "the list reaches the wider right edge";
        // Asking for less than the minimum gives the minimum: 14 rows and the starting width. The
        // 20 rows no longer fit, so the scroll bar returns.
        editor.Layout(width / 2, 10);
        EXPECT_EQ(editor.VisibleRows(), pkd::kVisibleRows);
        EXPECT_EQ(editor.PanelSize().cx, width);
        EXPECT_TRUE(editor.IsControlVisible(pkd::kScroll));
        editor.UserClick(pkd::kClose);
        return platform::dlgid::Cancel;
    });
    // The merge left the file modified, so closing asks about saving; No ends the editor without
    // writing it.
    ScopedTestReporter reporter([](const MessageRequest&) { return platform::dlgid::No; });
    RunPackageEditor(nullptr);
}

}  // namespace
