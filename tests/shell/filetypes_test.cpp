// Document file kinds and the file dialogs: the extension table, filter texts,
// completing typed names for opening and saving, and the dialogs' checks of a
// chosen name (answered by the modal answerer, never shown).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/paths.h"
#include "platform/ui/commondlg.h"
#include "platform/dialog.h"
#include "shell/document.h"
#include "shell/ui/filetypes.h"
#include "shell/messages.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"

namespace {

// The warnings the dialogs showed, each as its text with the argument filled in.
struct ft_test_Warnings {
    // The list is declared before the reporter because the callback writes to it: members are
    // built in this order and destroyed in reverse. The callback holds this object's address, so
    // the object must stay where it was created.
    std::vector<std::string> texts;
    ScopedTestReporter reporter{[this](const MessageRequest& r) {
        std::string text = r.format() ? r.format() : "";
        // Only the first "%s" is replaced, which is enough for messages with a single text
        // argument.
        const size_t at = text.find("%s");
        if (at != std::string::npos) text.replace(at, 2, ScopedTestReporter::TextArg(r));
        texts.push_back(text);
        return platform::dlgid::Ok;
    }};
};

// The data and library paths point to two separate folders, so the folder in a completed name
// tells which search path was used.
class FileTypesTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterShellMessages();
        SetPathSetting(kPathData, data_.Path().c_str());
        SetPathSetting(kPathLibrary, library_.Path().c_str());
    }
    // The paths and the last filter index are shared by the whole process. They are reset here,
    // before the folder objects are destroyed, so that later tests do not start from this test's
    // values.
    void TearDown() override {
        SetPathSetting(kPathData, nullptr);
        SetPathSetting(kPathLibrary, nullptr);
        SetLastDocumentFilterIndex(1);
    }
    twtest::TempDir data_{"ft_data"};
    twtest::TempDir library_{"ft_lib"};
};

// Letter case does not matter, and a dot in a folder name is not an extension: "/x.y/noext" gives
// -1. Several rows share one kind, which is why there are more rows than kinds.
TEST_F(FileTypesTest, ExtensionsGiveKindsInTableOrder) {
    const struct {
        const char* path;
        int kind;
    } cases[] = {
        {"/x/amp.cir", kDocCircuit}, {"/x/AMP.Mac", kDocCircuit},
        {"/x/m.lbr", kDocLibrary},   {"/x/deck.ckt", kDocText},
        {"/x/parts.LIB", kDocText},  {"/x/m.mdl", kDocModel},
        {"/x/r.res", kDocText},      {"/x/notes.txt", -1},
        {"/x.y/noext", -1},          {"", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(GetDocumentKindOfFile(c.path), c.kind) << c.path;
    EXPECT_EQ(FileTypeRowCount(), 11);
    // Rows are counted from zero, so 10 is the last of the eleven.
    EXPECT_EQ(FindFileTypeRow("a.ind"), 10);
}

TEST_F(FileTypesTest, FilterTextsByKind) {
    const std::string all = GetFilterText(kFilterAllDocuments);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(all.rfind("Schematic (*.CIR)|*.CIR|Macro (*.MAC)|*.MAC|SPICE (*.CKT;*.STM)|", 0), 0u);
    EXPECT_NE(all.find("|Filter (*.RES;*.CAP;*.IND)|*.res;*.cap;*.ind|All Files (*.*)|*.*|"), std::string::npos);
    EXPECT_EQ(GetFilterText(kDocCircuit), "Schematic (*.CIR)|*.CIR|Macro (*.MAC)|*.MAC|");
    // The filter for text documents offers the library row alone, although files such as .ckt and
    // .res also count as text by extension.
    EXPECT_EQ(GetFilterText(kDocText), "SPICE library (*.LIB)|*.LIB|");
    EXPECT_EQ(GetFilterText(kDocLibrary), "Model Library (*.LBR)|*.LBR|");
}

TEST_F(FileTypesTest, OpeningANameWithoutExtensionSearchesTheRowsInOrder) {
    char path[kPathSize] = "amp";
    // Neither file exists: -1 and the name as typed.
    EXPECT_EQ(ResolveDocumentExtension(path, sizeof path, kResolveOpen, kDocCircuit), -1);
    EXPECT_STREQ(path, "amp");

    // A macro on the library path, then a schematic on the data path, which wins.
    const std::string macro = library_.Write("amp.mac", "x");
    // The .CIR row finds nothing on the data path, so the .MAC row is tried on the library path.
    // The file is found in lower case, and the result carries the name as it is on disk.
    EXPECT_EQ(ResolveDocumentExtension(path, sizeof path, kResolveOpen, kDocCircuit), kDocCircuit);
    EXPECT_EQ(std::string(path), macro);
    const std::string schematic = data_.Write("amp.CIR", "x");
    // The successful call replaced the buffer with a full path, so the bare name has to be written
    // again.
    std::strcpy(path, "amp");
    // Both files give the same kind, so only the returned path shows which row won.
    EXPECT_EQ(ResolveDocumentExtension(path, sizeof path, kResolveOpen, kDocCircuit), kDocCircuit);
    EXPECT_EQ(std::string(path), schematic);

    // A name of a type outside the table opens as text, completed on the data path.
    std::strcpy(path, "notes.txt");
    // The file was never written, so a kind returned for such a name does not mean that the file
    // exists.
    EXPECT_EQ(ResolveDocumentExtension(path, sizeof path, kResolveOpen, kFilterAllDocuments), kDocText);
    EXPECT_EQ(std::string(path), data_.Path() + "/notes.txt");
}

// An extension belonging to any row of the kind is kept, and the row decides the folder: "amp.mac"
// stays and goes to the library. A foreign extension is replaced, not extended, so "amp.txt"
// becomes "amp.CIR". Blanks around the name are dropped.
TEST_F(FileTypesTest, SavingGivesTheKindsExtension) {
    const struct {
        const char* typed;
        int kind;
        const char* saved;
        bool inLibrary;  // the row's search path: data or library
        int result;
    } cases[] = {
        {"amp", kDocCircuit, "amp.CIR", false, kDocCircuit},
        {"amp.mac", kDocCircuit, "amp.mac", true, kDocCircuit},
        {"amp.txt", kDocCircuit, "amp.CIR", false, kDocCircuit},
        {"  deck.ckt ", kDocText, "deck.ckt", false, kDocText},
        {"models", kDocLibrary, "models.LBR", true, kDocLibrary},
    };
    for (const auto& c : cases) {
        char path[kPathSize];
        std::strcpy(path, c.typed);
        EXPECT_EQ(ResolveDocumentExtension(path, sizeof path, kResolveSave, c.kind), c.result) << c.typed;
        const std::string folder = c.inLibrary ? library_.Path() : data_.Path();
        EXPECT_EQ(std::string(path), folder + "/" + c.saved) << c.typed;
    }
}

TEST_F(FileTypesTest, FilterExtensionListsAndTheirRefusals) {
    // Labels and patterns alternate between the bars, and only the patterns supply extensions.
    EXPECT_EQ(ExtensionListOfFilter("Schematic (*.CIR)|*.CIR|Macro (*.MAC)|*.MAC|"),
              (std::vector<std::string>{"CIR", "MAC"}));
    // "*.jpg" repeats "*.JPG" in another case and is dropped, while "*.*" is kept as the extension
    // "*".
    EXPECT_EQ(ExtensionListOfFilter("JPEG|*.JPG;*.JPEG;*.jpg|All|*.*|"),
              (std::vector<std::string>{"JPG", "JPEG", "*"}));
    // The 25 extensions, e10 to e34, are all different, so the shorter result comes from the limit
    // of 20 and not from dropped duplicates.
    std::string many;
    for (int i = 0; i < 25; ++i) many += "x|*.e" + std::to_string(10 + i) + "|";
    EXPECT_EQ(ExtensionListOfFilter(many).size(), 20u);

    ft_test_Warnings warnings;
    const std::vector<std::string> circuits = {"CIR", "MAC"};
    // Case is ignored, a name without an extension passes, and so does a name with a wildcard,
    // even when its extension is not listed.
    EXPECT_TRUE(AcceptFileNameByExtensions("/d/x.cir", circuits));
    EXPECT_TRUE(AcceptFileNameByExtensions("/d/x", circuits));
    EXPECT_TRUE(AcceptFileNameByExtensions("/d/*.lib", circuits));
    EXPECT_FALSE(AcceptFileNameByExtensions("/d/x.lib", circuits));
    EXPECT_FALSE(AcceptFileNameByExtensions("/d/x.lib", {"CIR", "MAC", "CKT"}));
    // Accepted names add no warning, so the list holds just the two refusals. Commas join the
    // extensions up to the last one, which follows "or".
    EXPECT_EQ(warnings.texts, (std::vector<std::string>{"File name must have an 'CIR' or 'MAC' extension.",
                                                        "File name must have an 'CIR', 'MAC' or 'CKT' extension."}));
}

TEST_F(FileTypesTest, FileDialogShowsAgainAfterARefusedNameAndCancelEmptiesThePath) {
    ft_test_Warnings warnings;
    std::vector<std::string> answers = {"/d/x.lib", "/d/y.mac"};
    size_t asked = 0;
    std::string title, initial;
    // One answerer serves every modal request in the test. When the answers run out it cancels,
    // which also ends a dialog that keeps showing itself again.
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
        auto* dialog = dynamic_cast<platform::FileDialog*>(&request);
        if (!dialog || asked >= answers.size()) return platform::dlgid::Cancel;
        title = dialog->Title();
        initial = dialog->InitialPath();
        dialog->SetPaths({answers[asked++]});
        dialog->SetFilterIndex(1);
        return platform::dlgid::Ok;
    });
    char path[kPathSize] = "old.cir";
    int filterIndex = 1;
    // The result is 1 for an accepted name and 2 for Cancel. The starting name is joined to the
    // first folder of the list, giving "/lib1/old.cir".
    EXPECT_EQ(ShowFileDialog(10133, true, nullptr, "/lib1;/lib2", path, sizeof path, nullptr, "Pick", &filterIndex), 1);
    EXPECT_STREQ(path, "/d/y.mac");
    // The platform dialog counts filters from 0 and the caller's index counts from 1, so the 1 set
    // above comes back as 2.
    EXPECT_EQ(filterIndex, 2);
    EXPECT_EQ(asked, 2u);
    EXPECT_EQ(title, "Pick");
    // This value was recorded at the second showing, so the refused "/d/x.lib" is not offered back
    // as the starting name.
    EXPECT_EQ(initial, "/lib1/old.cir");
    EXPECT_EQ(warnings.texts, (std::vector<std::string>{"File name must have an 'CIR' or 'MAC' extension."}));

    // An answer refused twice in a row ends the dialog as Cancel.
    answers = {"/d/x.lib", "/d/x.lib", "/d/y.mac"};
    asked = 0;
    warnings.texts.clear();
    std::strcpy(path, "old.cir");
    EXPECT_EQ(ShowFileDialog(10133, true, nullptr, nullptr, path, sizeof path, nullptr, "Pick", nullptr), 2);
    // The third answer would have been accepted but is never asked for.
    EXPECT_EQ(asked, 2u);
    EXPECT_EQ(warnings.texts.size(), 2u);

    // Cancelled: the caller's name is gone.
    asked = answers.size();
    EXPECT_EQ(ShowOpenFileDialog(nullptr, nullptr, path, sizeof path, 10133, "Pick"), 2);
    EXPECT_STREQ(path, "");
}

TEST_F(FileTypesTest, SaveDocumentDialogEnforcesTheKindsExtension) {
    ft_test_Warnings warnings;
    // The first answer is refused for its extension, which brings the dialog back for the second
    // one.
    std::vector<std::string> answers = {data_.Path() + "/amp.txt", data_.Path() + "/amp"};
    size_t asked = 0;
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
        auto* dialog = dynamic_cast<platform::FileDialog*>(&request);
        if (!dialog || asked >= answers.size()) return platform::dlgid::Cancel;
        EXPECT_EQ(dialog->GetMode(), platform::FileDialog::Mode::Save);
        dialog->SetPaths({answers[asked++]});
        return platform::dlgid::Ok;
    });
    char path[kPathSize] = "circuit1.cir";
    EXPECT_EQ(ShowSaveDocumentDialog(nullptr, nullptr, path, sizeof path, kDocCircuit), kDocCircuit);
    // The platform dialog gives a bare name its default extension ("CIR").
    EXPECT_EQ(std::string(path), data_.Path() + "/amp.CIR");
    EXPECT_EQ(warnings.texts, (std::vector<std::string>{"File name must have an 'CIR' or 'MAC' extension."}));
    // Both answers are used up, so this call is cancelled. It returns -1 where an accepted name
    // gives the kind, and it empties the path the first call had filled.
    EXPECT_EQ(ShowSaveDocumentDialog(nullptr, nullptr, path, sizeof path, kDocCircuit), -1);
    EXPECT_STREQ(path, "");
}

}  // namespace
