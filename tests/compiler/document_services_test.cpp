// What the compiler serves the documents once its services are installed:
// part attributes evaluate with the circuit's defines, a document that goes
// away releases the define table the compiler hung on it, and a message about
// a placed part names it and marks it as the error's place.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "compiler/defines.h"
#include "compiler/support.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "expr/runstate.h"
#include "platform/dialog.h"
#include "shell/document.h"
#include "shell/report.h"

namespace {

TEST(CompilerDocumentServices, AttributesEvaluateWithTheCircuitsDefines) {
    auto doc = std::make_unique<CCirDoc>();
    CurrentRunContext().circuitDocument = doc.get();
    ASSERT_EQ(InitRootScopes(doc.get()), 0);
    ASSERT_NE(doc->defineTable, nullptr);
    StatementSource source{kSourceTextLine, 1, 0, 0};
    ASSERT_EQ(ParseDefineStatement(GetDefineTable(doc.get()), ".define RL 2k", source, kDotDefine), 0);
    SchematicObject* part = doc->NewSchematicObject();
    SetAttribute(doc.get(), part, kAttrPart, "R1");
    SetAttribute(doc.get(), part, kAttrValue, "RL*2");
    // The document layer's own entry point reaches the compiler: a plain
    // number reading could not know RL.
    int error = 0;
    EXPECT_DOUBLE_EQ(EvaluateAttributeNumber(part, kAttrValue, &error), 4000);
    EXPECT_EQ(error, 0);
    CurrentRunContext().circuitDocument = nullptr;
    // Closing the document releases its define table through the compiler
    // (the leak checker would report it otherwise).
    doc.reset();
}

TEST(CompilerDocumentServices, AMessageAboutAPartNamesItAndMarksItsPlace) {
    auto doc = std::make_unique<CCirDoc>();
    SchematicObject* named = doc->NewSchematicObject();
    named->level = 1;
    SetAttribute(doc.get(), named, kAttrPart, "R7");
    SchematicObject* unnamed = doc->NewSchematicObject();
    unnamed->level = 1;
    InstallMessageParts();
    // The place is kept by the compile session of the run's circuit.
    CurrentRunContext().circuitDocument = doc.get();
    SetAnalysisKind(0);

    std::string shown;
    platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) -> int {
        auto* box = dynamic_cast<CMessageBoxDlg*>(&request);
        if (box) shown = box->GetText(kMsgBoxText);
        return platform::dlgid::Ok;
    });
    ShellReporter reporter;
    reporter.Report(Message(kResultNoMemory).Component(named));
    EXPECT_NE(shown.find("Part:\tR7"), std::string::npos) << shown;
    ASSERT_EQ(CompileErrorLocation(doc.get())->kind, kLocationObject);
    EXPECT_EQ(CompileErrorLocation(doc.get())->object, named);
    // A part without a PART attribute has no row; the first error's place is kept.
    reporter.Report(Message(kResultNoMemory).Component(unnamed));
    EXPECT_EQ(shown.find("Part:"), std::string::npos) << shown;
    EXPECT_EQ(CompileErrorLocation(doc.get())->object, named);

    SetAnalysisKind(-1);
    CurrentRunContext().circuitDocument = nullptr;
    InstallReportObjects(nullptr);
}

}  // namespace
