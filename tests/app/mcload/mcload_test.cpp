// File > Load MC File on a schematic: each failing run of the numeric output
// opens as an unsaved copy of the circuit as edited, its drawn model added to
// the Models page under a new name, the old one commented out and the parts
// that used it switched to the copy.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/compose.h"
#include "compiler/driver.h"
#include "core/paths.h"
#include "core/report_port.h"
#include "document/attributes.h"
#include "document/cfanalysis.h"
#include "document/cirdoc.h"
#include "document/ui/docopen.h"
#include "document/edit.h"
#include "platform/dialog.h"
#include "shell/ui/app.h"
#include "shell/document.h"
#include "tests/support/environment.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"
#include "text/mcload.h"

namespace {

[[maybe_unused]] const bool mlt_registered = twtest::RegisterStartup(twtest::WithApplication::Yes);

SchematicObject* mlt_Part(CCTDoc& doc, const char* name) {
    for (PoolItem* i = doc.objects.first; i; i = i->next) {
        auto* o = static_cast<SchematicObject*>(i);
        if (o->IsComponent() && o->page >= 0 && std::string(GetAttributeText(o, kAttrPart)) == name) return o;
    }
    return nullptr;
}

CCirDoc* mlt_OpenAt(const std::string& path) {
    for (CDoc* d = FirstDocument(); d; d = d->NextDocument())
        if (path == d->PathName()) return dynamic_cast<CCirDoc*>(d);
    return nullptr;
}

std::string mlt_Models(CCirDoc* doc) {
    std::string text;
    int32_t a = 0, b = 0;
    EXPECT_TRUE(GetPageText(doc, doc->GetModelsPageIndex(), &text, &a, &b));
    return text;
}

size_t mlt_Count(const std::string& text, const std::string& word) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(word, at)) != std::string::npos; at += word.size()) ++n;
    return n;
}

// Two failing runs; C9 is no part of the circuit and is passed over. The
// capacitor's model is a grid text on the schematic.
constexpr const char* kOutput =
    "Transient Analysis\n Temperature=27 Case=1\n T V(OUT)\n 0 0.5012\n"
    "V(OUT)>0.5 occurred for the following parameters:\nmodel for: C9 R1 \n.MODEL RMOD RES (R=1.04\n+ LOT=10%)\n"
    "model for: C1 \n.MODEL CMOD CAP (C=1.1 LOT=10%)\n"
    " Temperature=27 Case=2\n 0 0.49\n Temperature=50 Case=3\n 0 0.5101\n"
    "V(OUT)>0.5 occurred for the following parameters:\nmodel for: R1 \n.MODEL RMOD RES (R=0.93 LOT=10%)\n";

TEST(LoadMonteCarloSchematic, EachFailingRunOpensAsAnUnsavedCopyWithTheDrawnModel) {
    ComposeEngine();
    ComposeWindows();
    twtest::TempDir home("tw_mcload");
    ASSERT_TRUE(home.Valid());
    SetHomeDirectory(home.c_str());
    CSimulatorApp app;
    app.instanceName.clear();
    ASSERT_TRUE(app.InitInstance(""));
    const std::string path = home.File("rcf.cir");
    ASSERT_EQ(std::system(("cp '" TW_SOURCE_DIR "/data/examples/rc-filter.cir' '" + path + "'").c_str()), 0);
    SetPathSetting(kPathData, home.c_str());
    std::ofstream(home.File("rcf.TNO"), std::ios::binary) << kOutput;
    std::ofstream(home.File("rcf1.cir"), std::ios::binary) << "taken\n";

    platform::ScopedModalAnswerer answerer([](platform::ModalRequest&) { return platform::dlgid::Ok; });
    int result = 0;
    auto* doc = dynamic_cast<CCirDoc*>(OpenFileOfKind(path.c_str(), kDocCircuit, &result));
    ASSERT_NE(doc, nullptr) << result;
    // The tolerance model is an edit not yet saved: the cases start from it.
    SchematicObject* r1 = mlt_Part(*doc, "R1");
    ASSERT_NE(r1, nullptr);
    SetAttribute(doc, r1, kAttrModel, "RMOD");
    const int page = doc->GetModelsPageIndex();
    ASSERT_GE(page, 0);
    SetPageText(doc, page, mlt_Models(doc) + "\n.MODEL RMOD RES (R=1 LOT=10%)\n", 0, 0);
    ASSERT_NE(doc->analysisSettings, nullptr);
    doc->analysisSettings->kinds[0].mcOptions |= kMonteCarloOn;
    SchematicObject* c1 = mlt_Part(*doc, "C1");
    ASSERT_NE(c1, nullptr);
    SetAttribute(doc, c1, kAttrModel, "CMOD");
    GridTextObject* capModel = doc->NewGridText();
    ASSERT_NE(capModel, nullptr);
    capModel->page = 0;
    capModel->x = 200;
    capModel->y = 200;
    SetString(&capModel->text, ".MODEL CMOD CAP (C=1 LOT=10%)");

    std::vector<int> shown;
    ScopedTestReporter reporter([&](const MessageRequest& r) {
        shown.push_back(r.code());
        return 0;
    });
    EXPECT_EQ(LoadMonteCarloFailuresFrom(home.File("rcf.TNO")), 0);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(mlt_OpenAt(home.File("rcf1.cir")), nullptr);
    CCirDoc* first = mlt_OpenAt(home.File("rcf2.cir"));
    CCirDoc* second = mlt_OpenAt(home.File("rcf3.cir"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, doc);
    EXPECT_TRUE(first->IsModified());

    const std::string models = mlt_Models(first);
    EXPECT_NE(models.find(";****"), std::string::npos) << models;
    EXPECT_NE(models.find("Temperature=27 Case=1"), std::string::npos) << models;
    EXPECT_NE(models.find(";MODEL RMOD RES (R=1 LOT=10%)"), std::string::npos) << models;
    EXPECT_EQ(mlt_Count(models, ".MODEL RMOD_1 RES (R=1.04  LOT=10%)"), 1u) << models;
    EXPECT_STREQ(GetAttributeText(mlt_Part(*first, "R1"), kAttrModel), "RMOD_1");
    EXPECT_EQ(first->analysisSettings->kinds[0].mcOptions & kMonteCarloOn, 0);
    // The grid text's model is commented out where it stands and C1 uses the copy.
    bool commented = false;
    for (PoolItem* i = first->gridTexts.first; i; i = i->next)
        commented |= std::string(static_cast<GridTextObject*>(i)->text ? static_cast<GridTextObject*>(i)->text : "") ==
                     "*.MODEL CMOD CAP (C=1 LOT=10%)";
    EXPECT_TRUE(commented);
    EXPECT_STREQ(GetAttributeText(mlt_Part(*first, "C1"), kAttrModel), "CMOD_1");
    EXPECT_EQ(mlt_Count(models, ".MODEL CMOD_1 CAP (C=1.1 LOT=10%)"), 1u) << models;
    // The report lines on the Models page are no statements: the case compiles
    // with every part's model found.
    EXPECT_EQ(CompileCircuitForTranslation(first, nullptr, 1), 0);
    EXPECT_TRUE(shown.empty());
    const std::string secondModels = mlt_Models(second);
    EXPECT_NE(secondModels.find("Temperature=50 Case=3"), std::string::npos) << secondModels;
    EXPECT_NE(secondModels.find(".MODEL RMOD_1 RES (R=0.93 LOT=10%)"), std::string::npos) << secondModels;

    // The circuit itself is as it was, and nothing was written.
    EXPECT_STREQ(GetAttributeText(r1, kAttrModel), "RMOD");
    EXPECT_STREQ(capModel->text, ".MODEL CMOD CAP (C=1 LOT=10%)");
    EXPECT_EQ(mlt_Models(doc).find("RMOD_1"), std::string::npos);
    EXPECT_NE(access(home.File("rcf2.cir").c_str(), F_OK), 0);
    char scratch[kPathSize] = {};
    MakeTempPath(scratch, "T$$$$$$T.CIR");
    EXPECT_NE(access(scratch, F_OK), 0);

    // An output without reports opens nothing.
    std::ofstream(home.File("rcf.ANO"), std::ios::binary) << " Temperature=27 Case=1\n 0 0.49\n";
    shown.clear();
    EXPECT_EQ(LoadMonteCarloFailuresFrom(home.File("rcf.ANO")), kMsgNoMonteCarloFailures);
    EXPECT_EQ(shown, std::vector<int>{kMsgNoMonteCarloFailures});
    EXPECT_EQ(mlt_OpenAt(home.File("rcf4.cir")), nullptr);
    CloseAllDocuments();

    // With the circuit closed the cases start from its file, which leaves no
    // window of the circuit itself behind.
    EXPECT_EQ(LoadMonteCarloFailuresFrom(home.File("rcf.TNO")), 0);
    int documents = 0;
    for (CDoc* d = FirstDocument(); d; d = d->NextDocument()) ++documents;
    EXPECT_EQ(documents, 2);
    EXPECT_EQ(mlt_OpenAt(path), nullptr);
    ASSERT_NE(mlt_OpenAt(home.File("rcf2.cir")), nullptr);
    EXPECT_NE(mlt_Models(mlt_OpenAt(home.File("rcf2.cir"))).find(";****"), std::string::npos);
    CloseAllDocuments();
}

}  // namespace
