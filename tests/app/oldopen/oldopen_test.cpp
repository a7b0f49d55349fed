// A fourth-generation circuit file opened the way File > Open opens it: the
// warning about its node numbers is shown, the circuit is converted by the
// conversion the start-up installs, and it comes up changed so that closing
// offers to save it in today's format. Its statements go to the text page
// with a note on the drawing, and the converted circuit runs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/start.h"
#include "app/compose.h"
#include "compiler/oldconvert.h"
#include "core/memory.h"
#include "document/cfanalysis.h"
#include "document/circuitfile.h"
#include "document/cirio.h"
#include "document/parts.h"
#include "plots/g2ddoc.h"
#include "core/cmdline.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/saveold.h"
#include "document/ui/docopen.h"
#include "schematic/saveolddlg.h"
#include "platform/dialog.h"
#include "shell/ui/app.h"
#include "shell/document.h"
#include "shell/report.h"
#include "tests/support/environment.h"
#include "tests/support/oldcircuit400.h"
#include "tests/support/tempdir.h"

namespace {

[[maybe_unused]] const bool oot_registered = twtest::RegisterStartup(twtest::WithApplication::Yes);

// Two resistors whose free texts both name R1, one grid text, transient
// limits, two curve rows per analysis, and a one-line text page.
std::string oot_Circuit400() {
    twtest::OldCircuit400 c;
    c.parts = {"Resistor", "100,100,0,0,0", "R1 10K", "Resistor", "200,100,0,0,0", "R1 22K"};
    c.gridTexts = {"300,300,0,0,,0", "note"};
    c.curves = {"5", "2", "T", "T", "out", "V(1)", "1u,0", "", "2,0", "", "5.3", "5.4", "1,2,3"};
    c.plotTexts = {"1", "0,1.5,2.5,2,10,5", "peak"};
    c.textPage = ".tran 1n";
    return twtest::OldCircuit400Text(c);
}

// V1 a step (model PSTEP) into R1 (value RV, defined 1K) and C1 1u to
// ground, the node between them labelled OUT; a transient of 5 ms plotting
// the bare name "out". The define and the model are grid texts.
std::string oot_RcCircuit400() {
    twtest::OldCircuit400 c;
    c.parts = {"Pulse Source", "10,10,0,0,0", "V1 PSTEP", "Resistor", "10,10,0,0,0", "R1 RV",
               "Capacitor",    "16,10,0,0,0", "C1 1u",    "Ground",   "20,10,0,0,0", "",
               "Ground",       "10,16,0,0,0", ""};
    c.gridTexts = {"16,10,0,0,,0", "OUT", "30,30,0,0,,0", ".DEFINE RV 1K", "30,34,0,0,,0",
                   ".MODEL PSTEP PUL (VZERO=0 VONE=1 P1=0 P2=1P P3=1 P4=1 P5=2)"};
    c.tranRange = "5m";
    c.tranStep = "10u";
    c.curves = {"5", "1", "T", "out", "5m,0", "1,0", "5.3", "1,1,0"};
    c.textPage = "* an RC step";
    return twtest::OldCircuit400Text(c);
}

std::vector<std::string> oot_GridTexts(CCirDoc& doc) {
    std::vector<std::string> texts;
    for (PoolItem* i = doc.gridTexts.first; i; i = i->next) texts.push_back(static_cast<GridTextObject*>(i)->text);
    return texts;
}

std::string oot_TextPage(CCirDoc& doc) {
    char* text = CopyTextPageText(&doc, doc.GetTextPageIndex());
    std::string out = text ? text : "";
    FreeString(&text);
    return out;
}

// The first curve of a transient run at the times given, each read between
// the two points around it; NaN where the run gave nothing.
std::vector<double> oot_RunAt(CCirDoc* doc, const std::vector<double>& times) {
    std::vector<double> out(times.size(), std::nan(""));
    if (RunAnalysis(doc, 0) != 0) return out;
    for (auto& row : CircuitAnalysisSettings(doc)->kinds[0].curves) row->options |= kOutputFlag;
    const int opened = RunOpenAnalysis(doc);
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    if (opened == 0 && plot && !plot->Curves.empty()) {
        const PlotCurve& curve = plot->Curves.at(0);
        for (size_t k = 0; k < times.size(); ++k) {
            for (int i = curve.RunFirst.at(0); i < curve.RunLast.at(0); ++i) {
                const double t0 = plot->GetValue(curve.DataColumn[kSlotX], i);
                const double t1 = plot->GetValue(curve.DataColumn[kSlotX], i + 1);
                if (times[k] < t0 - 1e-12 || times[k] > t1 + 1e-12 || t1 <= t0) continue;
                const double v0 = plot->GetValue(curve.DataColumn[kSlotY], i);
                const double v1 = plot->GetValue(curve.DataColumn[kSlotY], i + 1);
                out[k] = v0 + (v1 - v0) * (times[k] - t0) / (t1 - t0);
                break;
            }
        }
    }
    ExitAnalysis(doc, true);
    return out;
}

// The first curve of a transient run at nine evenly spaced times over the
// run's own span, so that two files of one circuit can be compared whatever
// their time range is.
std::vector<double> oot_RunSpan(CCirDoc* doc) {
    std::vector<double> times;
    // A message instead of a run fails the comparison, naming the message,
    // rather than waiting for a click.
    platform::ScopedModalAnswerer answerer([](platform::ModalRequest& request) {
        auto* box = dynamic_cast<CMessageBoxDlg*>(&request);
        ADD_FAILURE() << "the run asked: " << (box ? box->GetText(kMsgBoxText) : std::string("a dialog"));
        return platform::dlgid::Ok;
    });
    if (RunAnalysis(doc, 0) != 0) return times;
    const int opened = RunOpenAnalysis(doc);
    CG2DDoc* plot = AnalysisDocumentOf(doc);
    double first = 0, last = 0;
    if (opened == 0 && plot && !plot->Curves.empty()) {
        const PlotCurve& curve = plot->Curves.at(0);
        first = plot->GetValue(curve.DataColumn[kSlotX], curve.RunFirst.at(0));
        last = plot->GetValue(curve.DataColumn[kSlotX], curve.RunLast.at(0));
    }
    ExitAnalysis(doc, true);
    if (!(last > first)) return times;
    for (int k = 1; k <= 9; ++k) times.push_back(first + (last - first) * k / 10);
    return oot_RunAt(doc, times);
}

std::vector<std::string> oot_Parts(CCirDoc& doc, const char* attribute) {
    std::vector<std::string> texts;
    for (PoolItem* i = doc.objects.first; i; i = i->next) {
        auto* o = static_cast<SchematicObject*>(i);
        if (!o->IsComponent()) continue;
        const char* text = GetAttributeText(o, attribute);
        texts.push_back(text ? text : "");
    }
    return texts;
}

TEST(FourthGenerationOpen, OpensConvertedAndChangedAfterItsWarning) {
    ComposeEngine();
    ComposeWindows();
    twtest::TempDir home("tw_oldopen");
    ASSERT_TRUE(home.Valid());
    SetHomeDirectory(home.c_str());
    CSimulatorApp app;
    app.instanceName.clear();
    ASSERT_TRUE(app.InitInstance(""));
    const std::string path = home.File("four.cir");
    std::ofstream(path, std::ios::binary) << oot_Circuit400();
    {
        std::vector<std::string> messages;
        platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
            if (auto* box = dynamic_cast<CMessageBoxDlg*>(&request)) messages.push_back(box->GetText(kMsgBoxText));
            return platform::dlgid::Ok;
        });
        int result = 0;
        auto* doc = dynamic_cast<CCirDoc*>(OpenFileOfKind(path.c_str(), kDocCircuit, &result));
        ASSERT_NE(doc, nullptr) << result << (messages.empty() ? std::string() : messages.back());
        ASSERT_EQ(1u, messages.size());
        EXPECT_NE(messages[0].find("four.cir"), std::string::npos) << messages[0];
        EXPECT_TRUE(doc->IsModified());
        // Converted: the second R1 renamed, values kept.
        EXPECT_EQ((std::vector<std::string>{"R1", "R2"}), oot_Parts(*doc, "PART"));
        EXPECT_EQ((std::vector<std::string>{"10K", "22K"}), oot_Parts(*doc, "VALUE"));
    }

    // The RC circuit: read hidden (as a subcircuit is) it keeps its statements
    // on the drawing and gets no note.
    const std::string rc = home.File("rc4.cir");
    std::ofstream(rc, std::ios::binary) << oot_RcCircuit400();
    {
        int code = 0;
        CCirDoc* hidden = OpenCircuitDocument(rc.c_str(), kLoadHidden | kLoadSilent | kLoadNoRecent, &code);
        ASSERT_NE(hidden, nullptr) << code;
        EXPECT_EQ((std::vector<std::string>{"OUT", "*DEFINE RV 1K",
                                            ".MODEL PSTEP PUL (VZERO=0 VONE=1 P1=0 P2=1P P3=1 P4=1 P5=2)"}),
                  oot_GridTexts(*hidden));
        EXPECT_EQ("* an RC step", oot_TextPage(*hidden));
        hidden->OnCloseDocument();
    }
    const std::string saved = home.File("rc8.cir");
    std::vector<std::string> parts, values, models;
    {
        std::vector<std::string> messages;
        platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
            if (auto* box = dynamic_cast<CMessageBoxDlg*>(&request)) messages.push_back(box->GetText(kMsgBoxText));
            return platform::dlgid::Ok;
        });
        int result = 0;
        auto* doc = dynamic_cast<CCirDoc*>(OpenFileOfKind(rc.c_str(), kDocCircuit, &result));
        ASSERT_NE(doc, nullptr) << result;
        // Opened for a window: the statements moved to the end of the text
        // page, the note in their place.
        EXPECT_EQ((std::vector<std::string>{"OUT", compiler::kOldCircuitMovedTextNote}), oot_GridTexts(*doc));
        EXPECT_EQ("* an RC step\r\n*DEFINE RV 1K\r\n.MODEL PSTEP PUL (VZERO=0 VONE=1 P1=0 P2=1P P3=1 P4=1 P5=2)\r\n",
                  oot_TextPage(*doc));
        parts = oot_Parts(*doc, "PART");
        values = oot_Parts(*doc, "VALUE");
        models = oot_Parts(*doc, "MODEL");
        EXPECT_EQ((std::vector<std::string>{"V1", "R1", "C1", "", ""}), parts);
        EXPECT_EQ((std::vector<std::string>{"", "1K", "1u", "", ""}), values);
        EXPECT_STREQ("v(out)", CircuitAnalysisSettings(doc)->kinds[0].curves.at(0)->yExpression);
        // V(OUT) = 1 - exp(-t / 1 ms).
        const std::vector<double> at = oot_RunAt(doc, {1e-3, 2e-3, 5e-3});
        const double expected[] = {0.6321, 0.8647, 0.9933};
        for (size_t k = 0; k < at.size(); ++k) EXPECT_NEAR(expected[k], at[k], 1e-3) << "at " << k;
        // Only the node-number warning of the open.
        EXPECT_EQ(1u, messages.size()) << messages.back();
        ASSERT_EQ(0, SaveCircuitFile(doc, saved.c_str(), kCirVersion801));
    }
    {
        std::ifstream in(saved, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        EXPECT_EQ(0u, text.str().find("[Main]")) << text.str().substr(0, 40);
        int code = 0;
        CCirDoc* again = OpenCircuitDocument(saved.c_str(), kLoadHidden | kLoadSilent | kLoadNoRecent, &code);
        ASSERT_NE(again, nullptr) << code;
        EXPECT_EQ(kCirVersion801, again->fileVersion);
        EXPECT_EQ(parts, oot_Parts(*again, "PART"));
        EXPECT_EQ(values, oot_Parts(*again, "VALUE"));
        EXPECT_EQ(models, oot_Parts(*again, "MODEL"));
        EXPECT_EQ((std::vector<std::string>{"OUT", compiler::kOldCircuitMovedTextNote}), oot_GridTexts(*again));
        EXPECT_NE(oot_TextPage(*again).find(".MODEL PSTEP PUL"), std::string::npos);
        const std::vector<double> at = oot_RunAt(again, {1e-3, 2e-3, 5e-3});
        const double expected[] = {0.6321, 0.8647, 0.9933};
        for (size_t k = 0; k < at.size(); ++k) EXPECT_NEAR(expected[k], at[k], 1e-3) << "reopened, at " << k;
        again->OnCloseDocument();
    }
    CloseAllDocuments();
    app.ExitInstance();
    ResetStartupState();
    SetHomeDirectory(nullptr);
    ResetAllPreferences();
}

// File > Translate > Schematic to Old Version on a circuit open in a window,
// whose text pages live in their editors: every generation's file holds the
// circuit's statements, offered under a name of its own, and the circuit's
// file stays as it was.
TEST(SaveAsOldVersion, OpenCircuitKeepsItsTextInEveryGeneration) {
    ComposeEngine();
    ComposeWindows();
    twtest::TempDir home("tw_oldsave");
    ASSERT_TRUE(home.Valid());
    SetHomeDirectory(home.c_str());
    CSimulatorApp app;
    app.instanceName.clear();
    ASSERT_TRUE(app.InitInstance(""));
    const std::string path = home.File("transistor-amp.cir");
    {
        std::ifstream in(TW_SOURCE_DIR "/data/examples/transistor-amp.cir", std::ios::binary);
        std::ofstream(path, std::ios::binary) << in.rdbuf();
    }
    std::ifstream original(path, std::ios::binary);
    std::ostringstream originalBytes;
    originalBytes << original.rdbuf();
    int result = 0;
    auto* doc = dynamic_cast<CCirDoc*>(OpenFileOfKind(path.c_str(), kDocCircuit, &result));
    ASSERT_NE(doc, nullptr) << result;
    ASSERT_NE(doc->Page(doc->GetTextPageIndex())->editor, nullptr);
    const std::string statements = oot_TextPage(*doc);
    ASSERT_NE(statements.find(".MODEL QN NPN"), std::string::npos) << statements;
    // What the circuit gives before any old version is written: each old
    // version, reopened, must run to the same waveform. The runs write their
    // numeric output into the scratch folder.
    const std::string dataPath = GetPathSetting(kPathData);
    SetPathSetting(kPathData, (home.Path() + "/").c_str());
    const std::vector<double> baseline = oot_RunSpan(doc);
    ASSERT_EQ(baseline.size(), 9u);
    for (int target = document::kOldTargetTW5First; target <= document::kOldTargetTW7; ++target) {
        SCOPED_TRACE(target);
        std::string offered;
        {
            platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
                auto* dialog = dynamic_cast<platform::Dialog*>(&request);
                if (!dialog) return platform::dlgid::No;
                dialog->UserClick(target);
                offered = dialog->GetText(schematic::kSaveOldPathEdit);
                dialog->UserClick(platform::dlgid::Ok);
                return platform::dlgid::Ok;
            });
            ASSERT_EQ(1, schematic::RunSaveAsOldVersion(doc, nullptr));
        }
        EXPECT_NE(offered, path);
        int code = 0;
        CCirDoc* old = OpenCircuitDocument(offered.c_str(), kLoadHidden | kLoadSilent | kLoadNoRecent, &code);
        ASSERT_NE(old, nullptr) << code;
        EXPECT_EQ(document::OldTargetVersion(target), old->fileVersion);
        const std::string text = oot_TextPage(*old);
        EXPECT_NE(text.find(".MODEL QN NPN (BF=100 IS=1E-14 VAF=100)"), std::string::npos) << text;
        EXPECT_NE(text.find(".MODEL SIN1 SIN"), std::string::npos) << text;
        const std::vector<double> again = oot_RunSpan(old);
        ASSERT_EQ(again.size(), baseline.size());
        for (size_t k = 0; k < baseline.size(); ++k)
            EXPECT_NEAR(again[k], baseline[k], 1e-6 * (1 + std::fabs(baseline[k]))) << "sample " << k;
        old->OnCloseDocument();
    }
    EXPECT_EQ(statements, oot_TextPage(*doc));
    std::ifstream after(path, std::ios::binary);
    std::ostringstream afterBytes;
    afterBytes << after.rdbuf();
    EXPECT_EQ(originalBytes.str(), afterBytes.str());
    CloseAllDocuments();
    SetPathSetting(kPathData, dataPath.c_str());
    app.ExitInstance();
    ResetStartupState();
    SetHomeDirectory(nullptr);
    ResetAllPreferences();
}

}  // namespace
