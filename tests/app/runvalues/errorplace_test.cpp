// A SPICE deck whose compile fails, run as the program runs it: the place of
// the error shown is the statement that holds it, selected whole in its text
// window, whether it stands in the deck or in a file the deck includes (which
// is opened for it, its Unix line ends made the editor's own).
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "analysis/start.h"
#include "document/ctdoc.h"
#include "document/pages.h"
#include "document/ui/docopen.h"
#include "platform/dialog.h"
#include "tests/app/runvalues/startedprogram.h"

namespace {

class CompileErrorPlace : public StartedProgram {
protected:
    CompileErrorPlace() : StartedProgram("tw_errorplace") {}
    std::string Write(const char* name, const std::string& text) {
        const std::string path = home_.File(name);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static CCTDoc* Listed(const std::string& path) {
        for (CDoc* d = FirstDocument(); d; d = d->NextDocument())
            if (d->PathName() && path == d->PathName()) return dynamic_cast<CCTDoc*>(d);
        return nullptr;
    }
    // The selected text of a document's first text page.
    static std::string Selected(CCTDoc* doc) {
        const PageRecord* page = doc ? doc->Page(0) : nullptr;
        if (!page || !page->editor) return "(no editor)";
        int32_t start = 0, end = 0;
        TextEditor().GetSel(page->editor, &start, &end);
        const char* text = TextEditor().GetTextBuffer(page->editor);
        if (!text || start < 0 || end < start || end > TextEditor().GetTextLength(page->editor)) return "(none)";
        return std::string(text + start, text + end);
    }

};

TEST_F(CompileErrorPlace, TheFailingStatementIsSelectedWhereItStands) {
    // Five statements each, the fifth lacking a node; a comment line and the
    // continuation keep lines and statements apart.
    const std::string include = Write("stage.inc", "R1 1 2 1K\nR2 2 0 1K\nC1 2 0 1U\nR3 2 3 1K\nQ9 1\n+ 2\n");
    const struct {
        const char* name;
        const char* deck;
        bool included;  // the error is in the included file
    } cases[] = {
        {"own.cir", "Error in the deck\nV1 1 0 1\n* the divider\nR1 1 2 1K\nR2 2 0 1K\nQ9 1\n+ 2\n.TRAN 1U 1M\n.END\n",
         false},
        {"calls.cir", "Error in an include\n.INC stage.inc\nV1 1 0 1\n.TRAN 1U 1M\n.END\n", true},
    };
    platform::ScopedModalAnswerer answerer([](platform::ModalRequest&) { return platform::dlgid::Ok; });
    for (const auto& c : cases) {
        const std::string path = Write(c.name, c.deck);
        int result = 0;
        auto* doc = dynamic_cast<CCTDoc*>(OpenFileOfKind(path.c_str(), kDocText, &result));
        ASSERT_NE(doc, nullptr) << c.name << ": " << result;
        EXPECT_NE(RunAnalysis(doc, 0), 0) << c.name;
        CCTDoc* shown = c.included ? Listed(include) : doc;
        ASSERT_NE(shown, nullptr) << c.name << ": the included file was not opened";
        EXPECT_EQ(Selected(shown), "Q9 1\r\n+ 2") << c.name;
        CloseAllDocuments();
    }
}

// A subcircuit left without its .ENDS in a library file with Unix line ends,
// found when a call looks for it: its .SUBCKT statement is selected, however
// many lines stand above it.
TEST_F(CompileErrorPlace, ADefinitionWithoutItsEndIsSelectedInItsFile) {
    const std::string library = Write("open.lib", "* parts\n* an amplifier\n.SUBCKT OPEN A B\nR1 A B 1K\n");
    const std::string path = Write("open.cir", "Missing end\n.LIB open.lib\nV1 1 0 1\nX1 1 0 OPEN\n.TRAN 1U 1M\n.END\n");
    platform::ScopedModalAnswerer answerer([](platform::ModalRequest&) { return platform::dlgid::Ok; });
    int result = 0;
    auto* doc = dynamic_cast<CCTDoc*>(OpenFileOfKind(path.c_str(), kDocText, &result));
    ASSERT_NE(doc, nullptr) << result;
    EXPECT_NE(RunAnalysis(doc, 0), 0);
    CCTDoc* shown = Listed(library);
    ASSERT_NE(shown, nullptr) << "the library file was not opened";
    EXPECT_EQ(Selected(shown), ".SUBCKT OPEN A B");
}

}  // namespace
