// The model library document and window: which type a library opens on, the
// edits behind the buttons, the commits of the fields, Copy's names, Go To,
// Merge, Save, the translation to SPICE text and the three Find searches.
#include "text/lbrdoc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/paths.h"
#include "core/recentlist.h"
#include "core/result.h"
#include "document/ui/docopen.h"
#include "models/binlib.h"
#include "models/modelstmt.h"
#include "models/modeltypes.h"
#include "platform/app.h"
#include "platform/dialog.h"
#include "platform/frame.h"
#include "platform/keys.h"
#include "shell/document.h"
#include "shell/messages.h"
#include "shell/ui/app.h"
#include "shell/ui/mainframe.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"
#include "tests/support/write_faults.h"
#include "text/lbrdialogs.h"
#include "text/lbrview.h"

namespace {

namespace fs = std::filesystem;
using twtest::ReadWholeFile;
using twtest::TempDir;

// Exercises the model library editor from the document's data up to its window. Most tests write a
// small library into a temporary folder, open it through Open or read it into a bare CLBRDoc, act
// on it, and then check the document, the panel's controls or the file on disk. The fixture
// supplies a main frame and points the library path setting at the temporary folder, which the
// library list and the disk search depend on. Messages are caught by a scoped reporter, so a test
// can count them, read their text and choose the answer.
const std::string kGeneric = std::string(TW_SOURCE_DIR) + "/data/library/GENERIC.LBR";

// Name and memo are borrowed pointers. lt_WriteLibrary copies the text into the model, so the
// strings have to live only until that call returns.
struct lt_Model {
    int type;
    const char* name;
    const char* memo = "";
};

// Writes a small library of the models (values at their defaults).
std::string lt_WriteLibrary(const TempDir& dir, const std::string& name, const std::vector<lt_Model>& models) {
    // Models are added in the order given, and the tests rely on that order when they check list
    // positions and the current model's index.
    ModelLibrary library;
    for (const lt_Model& m : models) {
        LibraryModel* model = library.AddNewModel(m.type);
        // The copy is limited to the size of the field, so a long name is cut and cannot run into
        // the next member.
        CopyTextBounded(model->Name, m.name, sizeof model->Name);
        CopyTextBounded(model->Memo, m.memo, sizeof model->Memo);
    }
    const std::string path = dir.File(name);
    EXPECT_EQ(SaveModelLibrary(library, path.c_str()), 0);
    return path;
}

// Gives the names in library order across all types, which lets a test check order and count in
// one comparison.
std::vector<std::string> lt_Names(const ModelLibrary& library) {
    std::vector<std::string> names;
    for (LibraryModel* m = library.First(); m; m = ModelLibrary::Next(m)) names.push_back(m->Name);
    return names;
}

// A message as the user reads it, without its kind mark ("%W").
std::string lt_Text(const MessageRequest& r) {
    // A request may carry its own format. Only when that is absent or empty does the text come
    // from the message table by code.
    const char* format = r.format() && r.format()[0] ? r.format() : GetMessageText(r.code());
    char text[1024];
    FormatMessageArgs(text, sizeof text, format ? format : "", r.args());
    std::string s = text;
    if (s.size() >= 2 && s[0] == '%') s.erase(0, 2);
    return s;
}
// The returned function holds a reference to the vector, so the vector must be declared before the
// reporter and outlive it. It answers 0 to each message.
ScopedTestReporter::Answer lt_Keep(std::vector<std::string>& shown) {
    return [&shown](const MessageRequest& r) {
        shown.push_back(lt_Text(r));
        return 0;
    };
}

void lt_CloseAll() {
    // Takes the first document afresh each time, because closing removes it from the list and a
    // saved next pointer could go stale. The loop ends only because each close shortens the list.
    while (CDoc* d = FirstDocument()) {
        // Clearing the flag first leaves no unsaved change for the close to ask about, so teardown
        // cannot wait on a question.
        d->SetModifiedFlag(false);
        d->OnCloseDocument();
    }
}

class LibraryDocTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterShellMessages();
        LoadAcceleratorTables();
        InitRecentLists();
        savedLibraryPath_ = GetPathSetting(kPathLibrary);
        // NOM.LIB and the libraries of the disk search are looked up in this folder, so a test
        // controls them by writing files into its own directory.
        SetPathSetting(kPathLibrary, dir_.Path().c_str());
        app_ = platform::Application::Instance();
        frame_ = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame_->LoadFrame());
        // The frame is registered both with the shell and with the application before a window is
        // opened. TearDown undoes both.
        SetMainFrame(frame_.get());
        app_->SetMainWindow(frame_.get());
        frame_->Show(platform::show::Normal);
    }
    void TearDown() override {
        // The library windows belong to the frame, so they are closed and their events handled
        // before the frame is destroyed. The path setting is then restored for later tests.
        lt_CloseAll();
        app_->PumpEvents();
        app_->SetMainWindow(nullptr);
        frame_.reset();
        SetMainFrame(nullptr);
        SetPathSetting(kPathLibrary, savedLibraryPath_.c_str());
        FreeRecentLists();
    }

    // A library window on the path, shown at a size that fits four columns.
    CLBRView* Open(const std::string& path) {
        CLBRDoc* doc = FindOrOpenModelLibraryWindow(path.c_str());
        if (!doc) return nullptr;
        auto* view = dynamic_cast<CLBRView*>(doc->MainView());
        if (view) {
            view->frame->Show(platform::show::Normal);
            // A fixed size makes the number of columns and visible slots independent of the size
            // the frame really has.
            view->LayoutControls(1000, 700);
        }
        return view;
    }

    TempDir dir_;
    std::string savedLibraryPath_;
    platform::Application* app_ = nullptr;
    std::unique_ptr<CMainFrame> frame_;
};

// ---- the shown type --------------------------------------------------------------------------------

TEST_F(LibraryDocTest, ShowsTheTypeWithTheMostModels) {
    // The tie case puts the NPN first in the library and still expects the diode, so library order
    // does not decide. In the LPNP case two LPNP models lose to a single PNP.
    struct Case {
        const char* what;
        std::vector<lt_Model> models;
        int expected;
    } cases[] = {
        {"most diodes", {{kModelNpn, "Q1"}, {kModelDiode, "D1"}, {kModelDiode, "D2"}}, kModelDiode},
        {"tie: table order", {{kModelNpn, "Q1"}, {kModelDiode, "D1"}}, kModelDiode},
        {"LPNP never", {{kModelLpnp, "L1"}, {kModelLpnp, "L2"}, {kModelPnp, "P1"}}, kModelPnp},
        {"BSIM4 largest", {{kModelBsim4N, "M1"}, {kModelBsim4N, "M2"}, {kModelDiode, "D1"}}, kModelBsim4N},
        {"empty", {}, kModelOpamp},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own file name, so no case reads a library written for another.
        const std::string path = lt_WriteLibrary(dir_, "case" + std::to_string(n++) + ".lbr", c.models);
        CLBRDoc doc;
        ASSERT_EQ(doc.ReadFromPath(path.c_str()), 0) << c.what;
        EXPECT_EQ(doc.LargestType(), c.expected) << c.what;
    }
}

// The window says which library list reaches the library, so that an edit
// of a library no list names is not mistaken for one every circuit sees.
TEST_F(LibraryDocTest, WindowSaysWhichLibraryListReachesTheLibrary) {
    {
        // The master must be written before the windows are opened. It names one library directly
        // and one text file which names another, in different letter case, with and without quotes
        // and with a trailing comment, so the reader has to follow each form.
        std::ofstream(dir_.File("NOM.LIB")) << "* master\n.LIB \"LISTED.LBR\"\n.lib MORE.LIB ; more models\n";
        std::ofstream(dir_.File("MORE.LIB")) << "* named by the master\n.LIBRARY \"DEEP.LBR\"\n";
    }
    const struct {
        const char* file;
        const char* expected;
    } cases[] = {
        {"LISTED.LBR", "Library list: NOM.LIB. Every schematic finds its models."},
        {"DEEP.LBR", "Library list: NOM.LIB > MORE.LIB. Every schematic finds its models."},
        {"OTHER.LBR",
         "Library list: none. NOM.LIB does not name this library: only a circuit with a .LIB statement naming it "
         "finds its models."},
    };
    for (const auto& c : cases) {
        CLBRView* view = Open(lt_WriteLibrary(dir_, c.file, {{kModelDiode, "D1"}}));
        ASSERT_NE(view, nullptr) << c.file;
        EXPECT_EQ(view->panel.GetText(lbrview::ListLine), c.expected) << c.file;
        EXPECT_TRUE(view->panel.IsControlVisible(lbrview::ListLine)) << c.file;
    }
    // The shipped libraries: the master library lists the binary generic
    // library the editor edits, and not its text twin.
    lt_CloseAll();
    TempDir shipped;
    for (const char* name : {"NOM.LIB", "GENERIC.LBR", "GENERIC.LIB"})
        ASSERT_TRUE(fs::copy_file(std::string(TW_SOURCE_DIR) + "/data/library/" + name, shipped.File(name)));
    // From here NOM.LIB is the copy in the second folder, so the earlier test master no longer
    // counts.
    SetPathSetting(kPathLibrary, shipped.Path().c_str());
    CLBRView* generic = Open(shipped.File("GENERIC.LBR"));
    ASSERT_NE(generic, nullptr);
    EXPECT_EQ(generic->panel.GetText(lbrview::ListLine), cases[0].expected);
    // The text library is asked about by path, with no window. It has the same base name as the
    // listed binary one, so the extension must take part in the comparison.
    EXPECT_EQ(LibraryListText(shipped.File("GENERIC.LIB").c_str()), cases[2].expected);
}

TEST_F(LibraryDocTest, WindowOfAnEmptyLibraryDisablesWhatNeedsAModel) {
    CLBRView* view = Open(lt_WriteLibrary(dir_, "empty.lbr", {}));
    ASSERT_NE(view, nullptr);
    CLBRDoc* doc = view->Document();
    // With no model to count, the document falls back to the opamp type. Add still works from
    // there, while the commands that need a selected model are disabled.
    EXPECT_EQ(doc->CurrentType, kModelOpamp);
    EXPECT_EQ(view->panel.Count(lbrview::NameList), 0);
    for (int id : {lbrview::DeleteButton, lbrview::CopyButton, lbrview::GoToButton, lbrview::PackButton})
        EXPECT_FALSE(view->panel.IsControlEnabled(id)) << id;
    EXPECT_TRUE(view->panel.IsControlEnabled(lbrview::AddButton));
    EXPECT_FALSE(view->panel.IsControlVisible(lbrview::FirstField));
}

TEST_F(LibraryDocTest, BsimFourListIsShownWithoutATypeBoxItem) {
    CLBRView* view =
        Open(lt_WriteLibrary(dir_, "b4.lbr", {{kModelBsim4N, "M1"}, {kModelBsim4N, "M2"}, {kModelDiode, "D"}}));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Document()->CurrentType, kModelBsim4N);
    // The type box has no item for this type, so its selection is -1 although the name list is
    // filled. Code that takes the type from the box must allow for that.
    EXPECT_EQ(view->panel.GetSel(lbrview::TypeBox), -1);
    EXPECT_EQ(view->panel.Count(lbrview::NameList), 2);
    EXPECT_EQ(view->panel.GetItemText(lbrview::NameList, 1), "M2");
}

// ---- edits -------------------------------------------------------------------------------------------

TEST_F(LibraryDocTest, AddGivesNewWithDefaultsAndRenameCleansTheName) {
    CLBRView* view = Open(lt_WriteLibrary(dir_, "q.lbr", {{kModelNpn, "Q1"}}));
    ASSERT_NE(view, nullptr);
    CLBRDoc* doc = view->Document();
    view->panel.UserClick(lbrview::AddButton);
    ASSERT_EQ(view->panel.Count(lbrview::NameList), 2);
    EXPECT_EQ(view->panel.GetItemText(lbrview::NameList, 1), "New");
    EXPECT_EQ(view->panel.GetSel(lbrview::NameList), 1);
    EXPECT_TRUE(doc->IsModified());
    LibraryModel* added = doc->SelectedModel();
    ASSERT_NE(added, nullptr);
    // The values are compared as bytes, because a parameter need not be of the number kind and ==
    // on doubles would not suit each kind.
    for (int i = 0; i < ModelParamCount(kModelNpn); ++i)
        EXPECT_EQ(std::memcmp(&added->Values[i], &GetModelParamInfo(kModelNpn, i)->Default, sizeof(double)), 0) << i;

    // Setting the text only fills the field. CommitField is what carries it into the model and the
    // list, as leaving the field would.
    view->panel.SetText(lbrview::NameEdit, "Q 2N#1");
    view->CommitField(lbrview::NameEdit);
    // The blank and the # each become an underscore, and the cleaned name goes to the model, the
    // list and the field alike.
    EXPECT_STREQ(added->Name, "Q_2N_1");
    EXPECT_EQ(view->panel.GetItemText(lbrview::NameList, 1), "Q_2N_1");
    EXPECT_EQ(view->panel.GetText(lbrview::NameEdit), "Q_2N_1");
    // An emptied name shows as "New" again.
    view->panel.SetText(lbrview::NameEdit, "  ");
    view->CommitField(lbrview::NameEdit);
    EXPECT_EQ(view->panel.GetItemText(lbrview::NameList, 1), "New");
}

TEST_F(LibraryDocTest, UndefinedIsAValueOnlyWhereTheDefaultIsUnset) {
    CLBRDoc doc;
    doc.SetCurrentType(kModelNpn);
    LibraryModel* model = doc.AddModel();
    ASSERT_NE(model, nullptr);
    int setIndex = -1, unsetIndex = -1;
    // The parameters are picked from the table by their properties, not by fixed index, so the
    // test survives a change in table order. One has a set default and the other an unset one.
    for (int i = 0; i < ModelParamCount(kModelNpn); ++i) {
        const ModelParamInfo* info = GetModelParamInfo(kModelNpn, i);
        if (info->Kind != kParamNumber) continue;
        if (IsUnsetValue(info->Default.number) && unsetIndex < 0) unsetIndex = i;
        if (!IsUnsetValue(info->Default.number) && setIndex < 0 && info->CheckClass == 'A') setIndex = i;
    }
    ASSERT_GE(setIndex, 0);
    ASSERT_GE(unsetIndex, 0);
    std::vector<std::string> shown;
    ScopedTestReporter reporter(lt_Keep(shown));
    const double before = model->Values[setIndex];
    // Adding the model already marked the document, so the flag is cleared here. Otherwise the
    // check below could not show that a refused value leaves it alone.
    doc.SetDirty(0);
    EXPECT_EQ(doc.SetParamFromText(setIndex, model, "undefined"), 0);
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(std::memcmp(&model->Values[setIndex], &before, sizeof before), 0);
    EXPECT_FALSE(doc.IsModified());

    // A real value is stored first, so that going back to unset counts as a change and returns 1.
    // Repeating it returns 0.
    model->Values[unsetIndex] = 1.5;
    EXPECT_EQ(doc.SetParamFromText(unsetIndex, model, "UNDEFINED"), 1);
    EXPECT_TRUE(IsUnsetValue(model->Values[unsetIndex]));
    EXPECT_TRUE(doc.IsModified());
    // The same text again changes nothing.
    EXPECT_EQ(doc.SetParamFromText(unsetIndex, model, "undefined"), 0);
}

TEST_F(LibraryDocTest, ValueOutsideItsRangeIsRefusedAndTheFieldShowsTheOldValue) {
    CLBRView* view = Open(lt_WriteLibrary(dir_, "d.lbr", {{kModelDiode, "D1"}}));
    ASSERT_NE(view, nullptr);
    CLBRDoc* doc = view->Document();
    int positive = -1;
    // Looks for the first parameter of check class '+', which does not accept -1.
    for (int i = 0; i < doc->ShownParamCount && positive < 0; ++i)
        if (GetModelParamInfo(kModelDiode, i)->CheckClass == '+') positive = i;
    ASSERT_GE(positive, 0);
    // Fields exist only for visible slots. With the grid not scrolled, slot and parameter index
    // are the same, so FirstField plus the index gives the right control.
    ASSERT_LT(positive, view->VisibleSlots());
    const int field = lbrview::FirstField + positive;
    const std::string old = view->panel.GetText(field);
    std::vector<std::string> shown;
    ScopedTestReporter reporter(lt_Keep(shown));
    view->panel.SetText(field, "-1");
    view->CommitField(field);
    // Exactly one message per refused commit: the field going back to its old text must not start
    // a second check.
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(view->panel.GetText(field), old);
    EXPECT_EQ(doc->LastCommitChanged, 0);
    EXPECT_FALSE(doc->IsModified());
    // A text that is no value at all is refused too, never stored as 0.
    view->panel.SetText(field, "abc");
    view->CommitField(field);
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_EQ(view->panel.GetText(field), old);
    // A good value is kept and marks the document.
    view->panel.SetText(field, "2.5m");
    // The suffix m scales by one thousandth, so the stored value is 0.0025.
    view->CommitField(field);
    EXPECT_EQ(doc->LastCommitChanged, 1);
    EXPECT_EQ(doc->SelectedModel()->Values[positive], 2.5e-3);
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(LibraryDocTest, CopyIntoItsOwnLibraryNamesTheCopies) {
    const std::string twenty = "ABCDEFGHIJKLMNOPQRST";
    const std::string path = lt_WriteLibrary(dir_, "own.lbr", {{kModelNpn, "Q1"}, {kModelNpn, twenty.c_str()}});
    CLBRView* view = Open(path);
    ASSERT_NE(view, nullptr);
    CLBRDoc* doc = view->Document();
    std::vector<std::string> copies;
    // A copy in its own library gets _copy and then a number. The 20-letter name is cut to 18
    // letters so that it makes 23 characters with the suffix. A second copy has no room for a
    // number, so it becomes new, then new1. Q1 is short enough to go on as Q1_copy and Q1_copy1.
    for (const std::string& name : {twenty, twenty, twenty, std::string("Q1"), std::string("Q1")}) {
        std::string copied;
        CLBRDoc* target = nullptr;
        ASSERT_EQ(CopyLibraryModel(*doc, name.c_str(), kModelNpn, path.c_str(), &copied, &target), 0) << name;
        // The path leads to the open document itself, so the copies go into memory and mark it
        // modified.
        EXPECT_EQ(target, doc);
        copies.push_back(copied);
    }
    EXPECT_EQ(copies, (std::vector<std::string>{"ABCDEFGHIJKLMNOPQR_copy", "new", "new1", "Q1_copy", "Q1_copy1"}));
    EXPECT_TRUE(doc->IsModified());
    // A name the library does not hold copies nothing.
    EXPECT_EQ(CopyLibraryModel(*doc, "NOPE", kModelNpn, path.c_str(), nullptr, nullptr), 1);
}

TEST_F(LibraryDocTest, CopyIntoAClosedLibraryWritesItAndThroughTheDialog) {
    const std::string source = lt_WriteLibrary(dir_, "src.lbr", {{kModelDiode, "DX", "a memo"}});
    const std::string target = lt_WriteLibrary(dir_, "dst.lbr", {{kModelDiode, "DX"}});
    CLBRView* view = Open(source);
    ASSERT_NE(view, nullptr);
    // The value is changed in the open document only. Finding it in the target later shows that
    // the copy is taken from memory, not from the source file.
    view->Document()->SelectedModel()->Values[1] = 3e-15;
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
        auto* dialog = dynamic_cast<platform::Dialog*>(&request);
        if (!dialog) return platform::dlgid::Cancel;
        EXPECT_EQ(dialog->GetText(lbrdlg::FirstField), "DX");
        // The dialog's first field holds the proposed model name and the one after it the target
        // path.
        dialog->SetText(lbrdlg::FirstField + 1, target);
        return platform::dlgid::Ok;
    });
    view->OnCopy();
    ModelLibrary written;
    ASSERT_EQ(LoadModelLibrary(written, target.c_str(), false), 0);
    // In another library the name is kept where possible. DX is taken there, so a number is added
    // without _copy.
    EXPECT_EQ(lt_Names(written), (std::vector<std::string>{"DX", "DX1"}));
    LibraryModel* copy = ModelLibrary::Next(written.First());
    EXPECT_STREQ(copy->Memo, "a memo");
    EXPECT_EQ(copy->Values[1], 3e-15);
    // No window was left behind for the target.
    EXPECT_EQ(FindOpenLibraryDocument(target.c_str()), nullptr);
}

TEST_F(LibraryDocTest, GoToFindsANameThenAPrefix) {
    CLBRView* view = Open(lt_WriteLibrary(dir_, "g.lbr", {{kModelNpn, "Q1"}, {kModelGasfet, "G1"}}));
    ASSERT_NE(view, nullptr);
    CLBRDoc* doc = view->Document();
    // The answerer reads this variable when the dialog opens, so each call of goTo sets it before
    // starting the command.
    std::string answer;
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
        auto* dialog = dynamic_cast<platform::Dialog*>(&request);
        if (!dialog) return platform::dlgid::Cancel;
        dialog->SetText(lbrdlg::FirstField, answer);
        return platform::dlgid::Ok;
    });
    // The parameter Go To chose, checked to be shown in the grid.
    auto goTo = [&](const char* text) -> std::string {
        answer = text;
        const int index = view->OnGoTo();
        if (index < 0) return "";
        // OnGoTo returns an index into the parameter table, while the controls are numbered by
        // slot. The scroll position counts lines: with four columns and position 2, parameter 9
        // stands in slot 1.
        const int slot = index - view->ScrollPos() * view->Columns();
        EXPECT_TRUE(slot >= 0 && slot < view->VisibleSlots()) << text;
        EXPECT_TRUE(view->panel.IsControlVisible(lbrview::FirstField + slot)) << text;
        return view->panel.GetText(lbrview::FirstNameLabel + slot);
    };
    EXPECT_EQ(goTo("bf"), "BF");
    EXPECT_EQ(goTo("VAF"), "VAF");
    // "B": the first parameter in table order that begins with it.
    const std::string got = goTo("b");
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], 'B');
    // No parameter before the found one may begin with B, which proves that the first match was
    // taken.
    for (int i = 0; i < FindModelParamIndex(kModelNpn, got.c_str()); ++i)
        EXPECT_NE(GetModelParamInfo(kModelNpn, i)->Name[0], 'B') << i;
    // A parameter named exactly "B" wins over the prefix.
    ASSERT_GE(FindModelParamIndex(kModelGasfet, "B"), 0);
    view->SelectType(kModelGasfet);
    // The layout is done again after the type changes, so that slots and columns fit the new type
    // before they are used.
    view->LayoutControls(1000, 700);
    EXPECT_EQ(goTo("b"), "B");
    // Nothing matching: a beep.
    ScopedTestReporter reporter;
    EXPECT_EQ(goTo("QQQ"), "");
    // A miss is told by a single beep, and goTo returns an empty string because the index is
    // negative.
    EXPECT_EQ(reporter.beeps, 1);
    (void)doc;
}

TEST_F(LibraryDocTest, MergeAppendsTheFilesModelsAfterTheDocuments) {
    const std::string a = lt_WriteLibrary(dir_, "a.lbr", {{kModelDiode, "D1"}, {kModelNpn, "Q1"}});
    const std::string b = lt_WriteLibrary(dir_, "b.lbr", {{kModelDiode, "D0"}, {kModelPnp, "P1"}});
    CLBRDoc doc;
    ASSERT_EQ(doc.ReadFromPath(a.c_str()), 0);
    ASSERT_EQ(doc.MergeFile(b.c_str()), 0);
    // The models are appended as they stand. D0 stays behind Q1, so the result is sorted neither
    // by type nor by name.
    EXPECT_EQ(lt_Names(doc.library), (std::vector<std::string>{"D1", "Q1", "D0", "P1"}));
    EXPECT_TRUE(doc.IsModified());
    // A file that is no library leaves the document as it was.
    const std::string bad = dir_.Write("bad.lbr", "not a library at all");
    ScopedTestReporter reporter;
    EXPECT_NE(doc.MergeFile(bad.c_str()), 0);
    EXPECT_EQ(lt_Names(doc.library).size(), 4u);
}

TEST_F(LibraryDocTest, SaveThenLoadReproducesEveryModel) {
    CLBRDoc doc;
    ASSERT_EQ(doc.ReadFromPath(kGeneric.c_str()), 0);
    // Guards against a nearly empty source, with which the comparison below would pass without
    // testing much.
    ASSERT_GT(doc.library.Models.count, 20);
    const std::string copy = dir_.File("copy.lbr");
    ASSERT_EQ(doc.SaveToFile(copy.c_str()), 0);
    EXPECT_FALSE(doc.IsModified());
    CLBRDoc again;
    ASSERT_EQ(again.ReadFromPath(copy.c_str()), 0);
    LibraryModel* a = doc.library.First();
    LibraryModel* b = again.library.First();
    int n = 0;
    // Both libraries are walked in step, so a difference in order shows up as well. The loop stops
    // at the shorter one, and the two null checks after it prove that the lengths are equal.
    for (; a && b; a = ModelLibrary::Next(a), b = ModelLibrary::Next(b), ++n) {
        EXPECT_EQ(a->ModelType, b->ModelType) << n;
        EXPECT_STREQ(a->Name, b->Name) << n;
        EXPECT_STREQ(a->Memo, b->Memo) << n;
        // Only the parameters that the type defines are compared, since the count differs from
        // type to type.
        EXPECT_EQ(std::memcmp(a->Values, b->Values, sizeof(double) * ModelParamCount(a->ModelType)), 0) << a->Name;
    }
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
}

TEST_F(LibraryDocTest, FailedSaveKeepsTheDocumentModifiedAndTheOldFile) {
    const std::string path = lt_WriteLibrary(dir_, "keep.lbr", {{kModelDiode, "D1"}});
    const std::string before = ReadWholeFile(path);
    CLBRDoc doc;
    ASSERT_EQ(doc.ReadFromPath(path.c_str()), 0);
    doc.SetCurrentType(kModelDiode);
    // The document must differ from its file before the save, otherwise the modified flag would
    // prove nothing afterwards.
    doc.AddModel();
    ASSERT_TRUE(doc.IsModified());
    std::vector<std::string> shown;
    ScopedTestReporter reporter(lt_Keep(shown));
    // The fault is set only after the library has been written and read, so it hits just the save
    // under test.
    twtest::FailingWrites faults("keep.lbr", kResultWriteError);
    EXPECT_NE(doc.SaveToFile(path.c_str()), 0);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(shown.size(), 1u);
    // A byte comparison shows that the failed save neither shortened nor partly replaced the file.
    EXPECT_EQ(ReadWholeFile(path), before);
}

TEST_F(LibraryDocTest, FileThatIsNoLibraryReportsAndClosesTheWindow) {
    const std::string bad = dir_.Write("wrong.lbr", "this is text, not a model library");
    std::vector<std::string> shown;
    ScopedTestReporter reporter(lt_Keep(shown));
    int result = 0;
    // The failure comes back in two ways: no document is returned and the result is not zero. The
    // user still gets only one message.
    EXPECT_EQ(OpenFileOfKind(bad.c_str(), kDocLibrary, &result), nullptr);
    EXPECT_NE(result, 0);
    EXPECT_EQ(shown.size(), 1u);
    for (CDoc* d = FirstDocument(); d; d = d->NextDocument()) EXPECT_NE(d->Kind(), kDocLibrary);
}

TEST_F(LibraryDocTest, DeleteAsksWithTheModelsName) {
    CLBRView* view = Open(lt_WriteLibrary(dir_, "del.lbr", {{kModelDiode, "D1"}, {kModelDiode, "D2"}}));
    ASSERT_NE(view, nullptr);
    view->panel.UserSelect(lbrview::NameList, 1);
    std::vector<std::string> shown;
    // The reporter holds this variable by reference, so the test can refuse the first question and
    // accept the second without a new reporter.
    int answer = platform::dlgid::Cancel;
    ScopedTestReporter reporter([&](const MessageRequest& r) {
        shown.push_back(lt_Text(r));
        return answer;
    });
    view->OnDelete();
    EXPECT_EQ(shown, std::vector<std::string>{"Delete Part D2"});
    EXPECT_EQ(view->panel.Count(lbrview::NameList), 2);
    answer = platform::dlgid::Ok;
    view->OnDelete();
    EXPECT_EQ(lt_Names(view->Document()->library), std::vector<std::string>{"D1"});
    // The deleted model was the last in the list, so the selection moves back to the one that
    // remains.
    EXPECT_EQ(view->panel.GetSel(lbrview::NameList), 0);
    EXPECT_TRUE(view->Document()->IsModified());
}

// ---- text mode -----------------------------------------------------------------------------------------

TEST_F(LibraryDocTest, TextModeKeepsTheWholeTextAndChecksItsValue) {
    CLBRDoc doc;
    // The texts are given by parameter position, so 1e-14 belongs to the second parameter, IS.
    // Parameters beyond the given texts read as empty, as N does below.
    doc.EnterTextMode(kModelDiode, {"", "1e-14"}, nullptr);
    LibraryModel* model = doc.library.First();
    ASSERT_NE(model, nullptr);
    const int is = FindModelParamIndex(kModelDiode, "IS");
    ASSERT_GE(is, 0);
    // Outer blanks do not count as a change, so nothing is stored and the result is 0.
    EXPECT_EQ(doc.SetParamFromText(is, model, " 1e-14 "), 0);  // the same text
    // Only the leading value is evaluated and checked. The words after it stay in the text, so the
    // model holds 2e-14 while the text keeps the remark.
    EXPECT_EQ(doc.SetParamFromText(is, model, "2e-14 the data sheet's"), 1);
    EXPECT_EQ((*doc.ParamTexts)[static_cast<size_t>(is)], "2e-14 the data sheet's");
    EXPECT_EQ(model->Values[is], 2e-14);
    EXPECT_EQ(doc.SetParamFromText(is, model, "{1e-14*3} typical"), 1);
    // The value comes from evaluating the product in braces, so it is compared with a tolerance
    // for rounding.
    EXPECT_DOUBLE_EQ(model->Values[is], 3e-14);
    EXPECT_EQ((*doc.ParamTexts)[static_cast<size_t>(is)], "{1e-14*3} typical");
    EXPECT_TRUE(doc.IsModified());
    ScopedTestReporter reporter;
    const int n = FindModelParamIndex(kModelDiode, "N");
    // The number at the front is still checked against its range. A refusal leaves the text as it
    // was, here empty.
    EXPECT_EQ(doc.SetParamFromText(n, model, "-1 negative"), 0);
    EXPECT_EQ((*doc.ParamTexts)[static_cast<size_t>(n)], "");
}

// ---- translation -----------------------------------------------------------------------------------------

TEST_F(LibraryDocTest, TranslationWritesEveryNamedAnalogModelAndReadsBack) {
    CLBRDoc doc;
    ASSERT_EQ(doc.ReadFromPath(kGeneric.c_str()), 0);
    // An unnamed model and an LPNP model stay out of the text.
    doc.SetCurrentType(kModelLpnp);
    CopyTextBounded(doc.AddModel()->Name, "LONLY", kLibraryNameSize);
    doc.SetCurrentType(kModelDiode);
    doc.AddModel();
    const std::string out = dir_.File("GENERIC.LIB");
    ASSERT_EQ(TranslateLibraryToSpiceText(doc, out.c_str()), 0);
    const std::string text = ReadWholeFile(out);
    // Lines end in a bare LF on each platform, so the text must hold no CR.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.rfind("*****\n* GENERIC.LIB ", 0), 0u) << text.substr(0, 80);

    // Models expected, in the writer's order: by type, then library order.
    std::vector<const LibraryModel*> expected;
    // The outer loop runs over the types and the inner one over the library, which gives the order
    // in which the statements are compared below.
    for (int type = 0; type < kModelTypeCount; ++type)
        for (LibraryModel* m = doc.library.First(); m; m = ModelLibrary::Next(m))
            if (m->ModelType == type && m->Name[0] && type != kModelLpnp) expected.push_back(m);

    std::istringstream lines(text);
    std::string line, statement, memo;
    std::vector<std::string> statements, memos;
    bool sawContinuation = false;
    // Stores the collected statement with its memo and clears both. With no statement collected it
    // stores nothing, so it may be called before the first model, but it still drops the memo.
    auto flush = [&]() {
        if (!statement.empty()) {
            statements.push_back(statement);
            memos.push_back(memo);
        }
        statement.clear();
        memo.clear();
    };
    while (std::getline(lines, line)) {
        // Continuation lines are joined to the statement before them, as the parser takes one
        // whole statement at a time. The header's row of five stars is not taken for a memo,
        // because a memo line needs a blank after three stars.
        if (line.rfind("+", 0) == 0) {
            EXPECT_EQ(line.rfind("+ ", 0), 0u) << line;
            sawContinuation = true;
            statement += " " + line.substr(1);
        } else if (line.rfind(".MODEL ", 0) == 0) {
            // The memo line stands before its .MODEL line and is already read by now. flush would
            // clear it, so it is put aside and given back to the new statement.
            std::string keep = memo;
            flush();
            memo = keep;
            statement = line;
        } else if (line.rfind("*** ", 0) == 0) {
            flush();
            memo = line.substr(4);
        }
    }
    // No further line follows the last model to trigger its storing, so it is done here.
    flush();
    EXPECT_TRUE(sawContinuation);
    // The counts must agree before the loop below, which uses one index for both lists.
    ASSERT_EQ(statements.size(), expected.size());
    EXPECT_EQ(text.find("LONLY"), std::string::npos);

    CircuitModels* models = CreateCircuitModels(nullptr);
    for (size_t k = 0; k < statements.size(); ++k) {
        const LibraryModel* m = expected[k];
        EXPECT_EQ(memos[k], m->Memo) << m->Name;
        StatementSource source{kSourceTextLine, 1, 0, 0};
        ASSERT_EQ(ParseModelStatement(models, statements[k].c_str(), source, 0, "GENERIC.LIB"), 0) << statements[k];
        // Each statement adds one record, so statement k is fetched as record k. This holds only
        // while each parse succeeds, hence the ASSERT above.
        ModelRecord* record = ResolveAko(models, -1, static_cast<int>(k), false, false);
        ASSERT_NE(record, nullptr) << statements[k];
        ASSERT_EQ(record->ModelType, m->ModelType) << m->Name;
        for (int i = 0; i < ModelParamCount(m->ModelType); ++i) {
            char want[40], got[40];
            // The values went through text, so both sides are formatted the same way and compared
            // as written. Comparing the doubles exactly would fail on digits that the text does
            // not carry.
            FormatParamValue(want, sizeof want, &m->Values[i]);
            FormatParamValue(got, sizeof got, &record->Values[i]);
            EXPECT_STREQ(got, want) << m->Name << " " << GetModelParamInfo(m->ModelType, i)->Name;
        }
    }
    DestroyCircuitModels(models);
}

// ---- Find -----------------------------------------------------------------------------------------------

TEST_F(LibraryDocTest, FindSearchesTypeLibraryAndDisk) {
    const std::string here = lt_WriteLibrary(dir_, "HERE.LBR",
                                             {{kModelNpn, "2N3904"},
                                              {kModelNpn, "2N2222"},
                                              {kModelNpn, "BC547"},
                                              {kModelDiode, "1N4148"},
                                              {kModelLpnp, "LATONLY"}});
    lt_WriteLibrary(dir_, "other.lbr", {{kModelPnp, "ZTX751"}});
    CLBRView* view = Open(here);
    ASSERT_NE(view, nullptr);
    CLBRDoc* doc = view->Document();
    ASSERT_EQ(doc->CurrentType, kModelNpn);
    std::vector<std::string> shown;
    ScopedTestReporter reporter(lt_Keep(shown));

    // Starts on the third model, so the search has to move the selection to succeed. The pattern
    // also fits 2N2222, but 2N3904 comes first in the library.
    view->panel.UserSelect(lbrview::NameList, 2);
    EXPECT_TRUE(SearchModelName(*view, lbrdlg::SearchType, "2n*"));
    EXPECT_EQ(doc->CurrentModel, 0);
    EXPECT_EQ(view->panel.GetText(lbrview::NameEdit), "2N3904");
    // Current type only: the diode is not there.
    EXPECT_FALSE(SearchModelName(*view, lbrdlg::SearchType, "1N4148"));
    EXPECT_EQ(shown, std::vector<std::string>{"No items found."});

    EXPECT_TRUE(SearchModelName(*view, lbrdlg::SearchLibrary, "1n41*"));
    EXPECT_EQ(doc->CurrentType, kModelDiode);
    EXPECT_EQ(view->panel.GetItemText(lbrview::TypeBox, view->panel.GetSel(lbrview::TypeBox)), "DIODE");
    // LPNP models are never found.
    EXPECT_FALSE(SearchModelName(*view, lbrdlg::SearchLibrary, "LATONLY"));
    EXPECT_EQ(shown.size(), 2u);

    // Disk: a whole name in any case opens the other file; a pattern does not.
    EXPECT_FALSE(SearchModelName(*view, lbrdlg::SearchDisk, "ZTX75*"));
    EXPECT_EQ(FindOpenLibraryDocument(dir_.File("other.lbr").c_str()), nullptr);
    EXPECT_TRUE(SearchModelName(*view, lbrdlg::SearchDisk, "ztx751"));
    CLBRDoc* other = FindOpenLibraryDocument(dir_.File("other.lbr").c_str());
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->CurrentType, kModelPnp);
    EXPECT_STREQ(other->SelectedModel()->Name, "ZTX751");
    EXPECT_EQ(shown.size(), 3u);
}

TEST_F(LibraryDocTest, GridReflowsToFewerColumnsWhenNarrowed) {
    const int cw = 8, lh = 16;
    struct Case {
        int width;
        int columns;
    } cases[] = {{2000, 4}, {6 + 9 * cw + 8 + 4 * 140 + 20, 4}, {6 + 9 * cw + 8 + 4 * 140 + 19, 3}, {400, 2}, {100, 1}};
    for (const Case& c : cases) EXPECT_EQ(ComputeLibraryGrid(c.width, 900, cw, lh, 60).columns, c.columns) << c.width;
    // Slots: whole lines that fit below the list top, never more than the parameters.
    const int fieldHeight = lh * 3 / 2, listTop = 5 * lh + lh / 2 + fieldHeight + 4;
    // A line takes 24 pixels plus a gap of 4. Ten such steps less one pixel still hold ten lines,
    // which makes 40 slots.
    const LibraryGrid g = ComputeLibraryGrid(2000, listTop + 10 * (fieldHeight + 4) - 1, cw, lh, 60);
    EXPECT_EQ(g.visibleSlots, 4 * 10);
    // Thirty parameters fill seven lines of four and part of an eighth, so the slots are rounded
    // up to 32. With 500 parameters the fixed number of slots sets the limit.
    EXPECT_EQ(ComputeLibraryGrid(2000, 5000, cw, lh, 30).visibleSlots, 32);
    EXPECT_EQ(ComputeLibraryGrid(2000, 5000, cw, lh, 500).visibleSlots, lbr::kSlotCount);
}

TEST_F(LibraryDocTest, ButtonsWrapToTheNameLineWhenNarrowed) {
    const int cw = 8, nameY = 35, nameRight = 3 * cw + 6 + 15 * cw, bw = LibraryButtonWidth(cw);
    LibraryButtonPlace p[kLibraryButtonCount];
    // Wide enough: one row, six widths apart, right of the type box.
    PlaceLibraryButtons(1000, cw, nameY, nameRight, p);
    for (int n = 0; n < kLibraryButtonCount; ++n) {
        EXPECT_EQ(p[n].left, (6 * n + 14) * cw) << n;
        EXPECT_EQ(p[n].top, 4) << n;
    }
    // Narrowed: every button stays inside the view, clear of the type box, the
    // Name field and the others, and keeps its order (top line first).
    for (int width = 40 * cw; width <= 60 * cw; ++width) {
        PlaceLibraryButtons(width, cw, nameY, nameRight, p);
        for (int n = 0; n < kLibraryButtonCount; ++n) {
            EXPECT_LE(p[n].left + bw, width - 6) << width << " " << n;
            // The left limit depends on the line: buttons at the top must clear the type box,
            // those below must clear the Name field.
            EXPECT_GE(p[n].left, p[n].top == 4 ? 6 + 13 * cw : nameRight) << width << " " << n;
            if (n > 0) {
                EXPECT_GE(p[n].top, p[n - 1].top) << width << " " << n;
                if (p[n].top == p[n - 1].top) {
                    // Neighbours on one line must be at least a button's width apart. Across lines
                    // only the top edges are compared, so the lower line may start further left.
                    EXPECT_GE(p[n].left, p[n - 1].left + bw) << width << " " << n;
                }
            }
        }
        // The last button stays on top exactly when its regular place fits. Its left edge is 6 * 5
        // + 14 = 44 character widths, followed by the button itself and a margin of 6.
        EXPECT_EQ(p[kLibraryButtonCount - 1].top == 4, width >= (44 * cw + bw + 6)) << width;
    }
}

TEST_F(LibraryDocTest, PageDownScrollsTheGridAPage) {
    CLBRView* view = Open(kGeneric);
    ASSERT_NE(view, nullptr);
    CLBRDoc* doc = view->Document();
    // Two lines of four fields: a page is two lines.
    view->LayoutControls(1000, doc->ListTop + 2 * (view->fieldHeight + 4));
    ASSERT_EQ(view->Columns(), 4);
    ASSERT_EQ(view->VisibleSlots(), 8);
    const int page = 2;
    view->panel.FocusControl(lbrview::FirstField);
    view->panel.UserKey(lbrview::FirstField, platform::key::PageDown);
    EXPECT_EQ(view->ScrollPos(), page);
    char name[40];
    // After one page the first label must show the parameter at index 2 * 4 = 8.
    ModelParamName(name, sizeof name, doc->CurrentType, page * view->Columns());
    EXPECT_EQ(view->panel.GetText(lbrview::FirstNameLabel), name);
    view->OnCommand(lbrview::PageUp);
    EXPECT_EQ(view->ScrollPos(), 0);
}

// ---- a message about a library model ---------------------------------------------------------------

// A statement the compile brought in from a binary library that draws a
// message brings the library up on that model: the window is opened when it
// is not, switched to the model's type and the model selected. The Attribute
// dialog's compiles and statements of other origins open nothing.
TEST_F(LibraryDocTest, MessageAboutLibraryModelShowsItInItsWindow) {
    const std::string path =
        lt_WriteLibrary(dir_, "SRC.LBR", {{kModelNpn, "Q1"}, {kModelNpn, "Q2"}, {kModelPnp, "P0"}, {kModelPnp, "P1"}});
    std::vector<std::string> shown;
    ScopedTestReporter reporter(lt_Keep(shown));
    CircuitModels* models = CreateCircuitModels(nullptr);
    const char* statement = ".MODEL P1 PNP ()";
    const StatementSource library{kSourceBinaryLibrary, 1, 0, 0};
    const StatementSource text{kSourceTextLine, 1, 0, 0};
    // The first definition is accepted. It is there so that the same statement, parsed again, is
    // refused and draws a message.
    ASSERT_EQ(ParseModelStatement(models, statement, library, 0, path.c_str(), true), 0);

    // A second definition is refused; from a text it shows no library.
    EXPECT_NE(ParseModelStatement(models, statement, text, 0, path.c_str(), true), 0);
    EXPECT_EQ(FindOpenLibraryDocument(path.c_str()), nullptr);
    {
        // The scope object marks the compile as the Attribute dialog's for as long as it lives.
        // The inner braces end it before the next parse.
        AttributeDialogCompileScope dialog;
        EXPECT_NE(ParseModelStatement(models, statement, library, 0, path.c_str(), true), 0);
    }
    EXPECT_EQ(FindOpenLibraryDocument(path.c_str()), nullptr);
    // The refusals so far may have added messages, so the next check counts from here.
    const size_t messages = shown.size();

    EXPECT_NE(ParseModelStatement(models, statement, library, 0, path.c_str(), true), 0);
    EXPECT_EQ(shown.size(), messages + 1);
    CLBRDoc* doc = FindOpenLibraryDocument(path.c_str());
    ASSERT_NE(doc, nullptr);
    auto* view = dynamic_cast<CLBRView*>(doc->MainView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(doc->CurrentType, kModelPnp);
    // The index counts within the shown type: P1 is the fourth model of the library but the second
    // PNP.
    EXPECT_EQ(doc->CurrentModel, 1);
    EXPECT_EQ(view->panel.GetText(lbrview::NameEdit), "P1");

    // Already open on another type: the same window follows the message.
    view->SelectType(kModelNpn);
    EXPECT_NE(ParseModelStatement(models, statement, library, 0, path.c_str(), true), 0);
    EXPECT_EQ(FindOpenLibraryDocument(path.c_str()), doc);
    EXPECT_EQ(doc->CurrentType, kModelPnp);
    EXPECT_EQ(view->panel.GetText(lbrview::NameEdit), "P1");
    DestroyCircuitModels(models);
}

}  // namespace
