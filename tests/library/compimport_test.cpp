// Importing the subcircuits of a library file as components, appending a
// vendor suffix, and making the file known to NOM.LIB.
#include "library/compimport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/paths.h"
#include "library/compimportdlg.h"
#include "platform/dialog.h"
#include "tests/library/library_fixture.h"
#include "tests/support/test_reporter.h"

namespace {

// Runs the import of subcircuits, the renaming with a suffix and the entry in NOM.LIB on small
// files that the tests write and read back. An import reads the file, looks for parts whose pins
// fit each top-level subcircuit and uses one as the template for shape and pins, or a generic box
// if none fits. With the preview flag set it only fills the status lines; without it the parts go
// into the group named by Target. The wizard test takes the same path through the pages of the
// dialog.
class ComponentImport : public libtest::LibraryPathTest {
protected:
    // The stream is a temporary, closed at the end of the statement, so the whole text is on disk
    // before the code under test opens the file.
    void Write(const char* name, const std::string& text) { std::ofstream(Path(name)) << text; }
    std::string Read(const char* name) {
        std::ifstream in(Path(name));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Makes a template whose pins are those of AMP1 in the vendor file. SetName comes after the
    // .SUBCKT line has been read, so the part ends up with the given name and not with X.
    ComponentDef* Opamp(const char* name, const char* shape) {
        ComponentDef* d = Define(library_, name, kTypeSubckt, shape);
        d->SetPinsFromSubcktLine(".SUBCKT X IN+ IN- OUT");
        d->SetName(name);
        d->SetMemo("An opamp");
        return d;
    }
    ImportTarget Target() { return {library_, &library_->root}; }
};

// Three definitions, of which two count as top level, since AMP1 calls BUF1. BUF1's pins run over
// a continuation line, NEW2 is written in small letters, and .ENDS comes with and without a name,
// so the reader has to cope with each form.
const char* const kVendorLib =
    "* vendor models\n"
    ".SUBCKT AMP1 IN+ IN- OUT\n"
    "X1 IN+ MID BUF1\n"
    "R1 MID OUT 1K\n"
    ".ENDS AMP1\n"
    ".SUBCKT BUF1 A\n"
    "+ B\n"
    "R1 A B 1\n"
    ".ENDS\n"
    ".subckt NEW2 P N\n"
    "R1 P N 1\n"
    ".ends\n";

TEST_F(ComponentImport, TopLevelSubcircuitsBecomeSubcktComponents) {
    Write("vendor.lib", kVendorLib);
    Opamp("LM1", "Opamp");
    std::vector<std::string> status;
    int added = 0;
    ASSERT_EQ(ImportSubcircuits("vendor.lib", Target(), true, &status, nullptr, &added), 0);
    // One line for each subcircuit, an empty line, then the four totals. NEW2's pins P and N fit
    // no part in the library, hence the generic component.
    const std::vector<std::string> preview = {
        " Added AMP1 using LM1",
        " Added NEW2 using Generic Component [Needs Work]",
        "",
        "Library vendor.lib contains 2 Subckt(s).",
        "2 component(s) have been added to Parts.cmp.",
        "0 parts are already in the library.",
        "0 component(s) have been skipped.",
    };
    EXPECT_EQ(status, preview);
    EXPECT_EQ(library_->Count(), 1);  // the preview adds nothing
    ASSERT_EQ(ImportSubcircuits("vendor.lib", Target(), false, &status, nullptr, &added), 0);
    EXPECT_EQ(added, 2);
    ComponentDef* amp = FindComponentByName("AMP1");
    ASSERT_NE(amp, nullptr);
    EXPECT_EQ(amp->type, kTypeSubckt);
    EXPECT_STREQ(amp->ShapeName(), "Opamp");
    // Only the drawing comes from LM1; its memo "An opamp" is not carried over.
    EXPECT_STREQ(amp->Memo(), "");
    ComponentDef* generic = FindComponentByName("NEW2");
    ASSERT_NE(generic, nullptr);
    ASSERT_EQ(generic->pinCount, 2);
    EXPECT_EQ(generic->pins[1].y, 2);
    EXPECT_EQ(FindComponentByName("BUF1"), nullptr);  // called by AMP1
    EXPECT_TRUE(library_->modified);
    // A second preview finds both in the library.
    ImportSubcircuits("vendor.lib", Target(), true, &status, nullptr, &added);
    // The count of parts already present is the last line but one, before the skipped ones.
    EXPECT_EQ(status[status.size() - 2], "2 parts are already in the library.");
}

TEST_F(ComponentImport, SeveralShapesAskForTheTemplate) {
    struct Pick : TemplateChooser {
        // Asked only when the fitting parts have different shapes. LM1 and LM2 share Opamp and
        // count as one candidate, LM3 with Box is the other; NEW2 has no fitting part and does not
        // come here.
        ComponentDef* Choose(const ComponentDef& subckt, const std::vector<ComponentDef*>& candidates,
                             ComponentDef* preselected) override {
            EXPECT_STREQ(subckt.Name(), "AMP1");
            EXPECT_EQ(candidates.size(), 2u);  // one per shape
            EXPECT_STREQ(preselected->Name(), "LM1");
            ++asked;
            return answer;
        }
        // Null tells the import to skip the subcircuit, which the second run checks.
        ComponentDef* answer = nullptr;
        int asked = 0;
    } pick;
    Write("vendor.lib", kVendorLib);
    Opamp("LM1", "Opamp");
    Opamp("LM2", "Opamp");
    ComponentDef* boxed = Opamp("LM3", "Box");
    std::vector<std::string> status;
    pick.answer = boxed;
    ImportSubcircuits("vendor.lib", Target(), true, &status, &pick, nullptr);
    EXPECT_EQ(status[0], " Added AMP1 using LM3");
    pick.answer = nullptr;
    ImportSubcircuits("vendor.lib", Target(), true, &status, &pick, nullptr);
    EXPECT_EQ(status[0], " Skipped add for AMP1.");
    EXPECT_EQ(status.back(), "1 component(s) have been skipped.");
    EXPECT_EQ(pick.asked, 2);
}

TEST_F(ComponentImport, StrayEndsIsReportedOnceAndLeavesTheDepthBelowZero) {
    // After the stray .ENDS the next .SUBCKT counts as nested: HIDDEN is not imported.
    Write("odd.lib", ".ENDS\n.SUBCKT HIDDEN A B\n.ENDS\n.ENDS\n");
    std::vector<std::string> status;
    ImportSubcircuits("odd.lib", Target(), true, &status, nullptr, nullptr);
    // Of the three .ENDS lines the first and the last have no open .SUBCKT, yet only one error is
    // listed.
    const std::vector<std::string> expected = {
        "Error .Ends statement Found outside of a .Subckt. '.ENDS'.",
        "",
        "Library odd.lib contains 0 Subckt(s).",
        "0 component(s) have been added to Parts.cmp.",
        "0 parts are already in the library.",
        "0 component(s) have been skipped.",
    };
    EXPECT_EQ(status, expected);
}

TEST_F(ComponentImport, UnclosedSubcircuitIsReported) {
    Write("open.lib", ".SUBCKT SEEN A\nR1 A 0 1\n");
    std::vector<std::string> status;
    ImportSubcircuits("open.lib", Target(), true, &status, nullptr, nullptr);
    EXPECT_EQ(status[0], " Added SEEN using Generic Component [Needs Work]");
    // The missing end does not stop SEEN from being taken. Its line is at 0, the empty line at 1
    // and the error at 2.
    EXPECT_EQ(status[2], "Missing .End.");
}

TEST_F(ComponentImport, SuffixIsAppendedOnceToDefinitionsEndsAndCalls) {
    // The added call stands outside any subcircuit and has parameters, so the name to change is
    // the word before PARAMS: and not the last one on the line.
    Write("vendor.lib", kVendorLib + std::string("XTOP 1 2 AMP1 PARAMS: G=2\n"));
    std::vector<std::string> messages;
    ASSERT_EQ(AppendSubcktSuffix("vendor.lib", "_TI", &messages), 0);
    // The count is of subcircuits, not of places: AMP1, BUF1 and NEW2 make three, although the
    // calls and the named .ENDS are changed as well.
    EXPECT_EQ(messages.back(), "3 suffixes appended.");
    const std::string once = Read("vendor.lib");
    EXPECT_NE(once.find(".SUBCKT AMP1_TI IN+ IN- OUT\nX1 IN+ MID BUF1_TI\n"), std::string::npos);
    EXPECT_NE(once.find(".ENDS AMP1_TI\n.SUBCKT BUF1_TI A\n+ B\n"), std::string::npos);
    EXPECT_NE(once.find("XTOP 1 2 AMP1_TI PARAMS: G=2\n"), std::string::npos);
    // The suffix is recognised whatever its case, so "_ti" is not put after "_TI" and the file
    // stays the same byte for byte.
    ASSERT_EQ(AppendSubcktSuffix("vendor.lib", "_ti", &messages), 0);
    EXPECT_EQ(messages.back(), "0 suffixes appended.");
    EXPECT_EQ(Read("vendor.lib"), once);
    AppendSubcktSuffix("vendor.lib", "", &messages);
    EXPECT_EQ(messages, std::vector<std::string>{"Missing Suffix."});
}

TEST_F(ComponentImport, LibraryLineIsAppendedToNomLibOnce) {
    // The last line has no line end, so one must be added before the new entry or the two would
    // run together.
    Write("NOM.LIB", "* master\n.lib \"diodes.lib\"");
    ASSERT_EQ(AddLibraryToNomLib("vendor.lib"), 0);
    // File names are compared without regard to case, so this adds no second line; nor does
    // NOM.LIB get an entry for itself below.
    ASSERT_EQ(AddLibraryToNomLib("VENDOR.LIB"), 0);
    ASSERT_EQ(AddLibraryToNomLib("nom.lib"), 0);
    EXPECT_EQ(Read("NOM.LIB"), "* master\n.lib \"diodes.lib\"\n.lib \"vendor.lib\"\n");
    // A file from elsewhere is copied into the library folder, kept when it is there.
    twtest::TempDir other("vendor");
    std::ofstream(other.File("far.lib")) << "* far\n";
    Write("keep.lib", "* mine\n");
    std::ofstream(other.File("keep.lib")) << "* theirs\n";
    ASSERT_EQ(InstallLibraryFile(other.File("far.lib").c_str(), true, kPathLibrary), 0);
    // keep.lib is already in the library folder: its content stays, but it still gets its line in
    // NOM.LIB.
    ASSERT_EQ(InstallLibraryFile(other.File("keep.lib").c_str(), true, kPathLibrary), 0);
    EXPECT_EQ(Read("far.lib"), "* far\n");
    EXPECT_EQ(Read("keep.lib"), "* mine\n");
    EXPECT_EQ(Read("NOM.LIB"),
              "* master\n.lib \"diodes.lib\"\n.lib \"vendor.lib\"\n.lib \"far.lib\"\n.lib \"keep.lib\"\n");
}

}  // namespace

namespace {

namespace idlg = importdlg;

TEST_F(ComponentImport, WizardStepsThroughItsPagesAndFinishImports) {
    Write("vendor.lib", kVendorLib);
    Write("NOM.LIB", "");
    Opamp("LM1", "Opamp");
    Opamp("LM3", "Box");
    int reports = 0;
    ScopedTestReporter reporter([&](const MessageRequest& r) {
        EXPECT_EQ(r.code(), kMsgMustProvideFileName);
        return ++reports, 0;
    });
    std::vector<std::string> preview;
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& r) {
        auto& d = dynamic_cast<platform::Dialog&>(r);
        // The template dialog opens from within the wizard, while the branch below is still
        // running. Its three rows are "Unknown" and one part for each of the two shapes.
        if (d.HasControl(idlg::kTemplates)) {
            // Two shapes fit AMP1: "Unknown" first, the quick candidate chosen.
            EXPECT_EQ(d.Count(idlg::kTemplates), 3);
            EXPECT_EQ(d.GetItemText(idlg::kTemplates, 0), "Unknown");
            EXPECT_EQ(d.GetSel(idlg::kTemplates), 1);
            d.UserSelect(idlg::kTemplates, 0);
            return platform::dlgid::Ok;
        }
        EXPECT_EQ(d.LayoutFaults(), std::vector<std::string>());
        // Id 1 ends the wizard with the import, so it stays disabled until the preview page has
        // been reached.
        EXPECT_FALSE(d.IsControlEnabled(1));
        d.UserClick(idlg::kNext);  // no file name: stays
        EXPECT_EQ(static_cast<CCompImportSheet&>(d).PageIndex(), idlg::kFilePage);
        d.UserSetText(idlg::kFileName, "vendor.lib");
        d.UserClick(idlg::kNext);
        EXPECT_TRUE(d.IsControlVisible(idlg::kSuffix));
        d.UserClick(idlg::kNext);
        EXPECT_TRUE(d.IsControlEnabled(1));
        // Copied now, because the controls can no longer be asked once the wizard has returned.
        for (int i = 0; i < d.Count(idlg::kList); ++i) preview.push_back(d.GetItemText(idlg::kList, i));
        return platform::dlgid::Ok;
    });
    ASSERT_TRUE(RunImportWizard(Target(), nullptr));
    EXPECT_EQ(reports, 1);
    ASSERT_GE(preview.size(), 2u);
    EXPECT_EQ(preview[0], " Added AMP1 using Component Not Found");
    ComponentDef* amp = FindComponentByName("AMP1");
    ASSERT_NE(amp, nullptr);
    EXPECT_EQ(amp->type, kTypeSubckt);
    // Without a template the pins come from the .SUBCKT line itself: IN+, IN- and OUT.
    EXPECT_EQ(amp->pinCount, 3);
    EXPECT_NE(FindComponentByName("NEW2"), nullptr);
    EXPECT_EQ(Read("NOM.LIB"), ".lib \"vendor.lib\"\n");
    // The wizard remembers its texts between runs; they are reset so that another test does not
    // find vendor.lib filled in.
    ImportWizardTexts() = ImportWizardMemory();
}

}  // namespace
