// Apply of optimized values on the shipped common-emitter stage, opened in its
// window as the program opens it: every kind of value a row names (a part's
// value, a symbol, a model parameter by model or by part) is written as one
// undo step "Optimize" that Undo takes back to the byte; a model is copied
// under NAME_OPTn and the parts pointed at the copy; Apply during an open
// transient rebuilds the circuit so that its next run reads the values.
#include <gtest/gtest.h>

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/session.h"
#include "analysis/start.h"
#include "app/compose.h"
#include "core/memory.h"
#include "core/paths.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/attributes.h"
#include "document/cfanalysis.h"
#include "document/cirdoc.h"
#include "document/circuitfile.h"
#include "document/cirio.h"
#include "document/parts.h"
#include "document/ui/docopen.h"
#include "multirun/optapply.h"
#include "multirun/perfexpr.h"
#include "multirun/stepping.h"
#include "multirun/ui/optimizedlg.h"
#include "plots/g2ddoc.h"
#include "platform/dialog.h"
#include "shell/document.h"
#include "shell/runstate.h"
#include "shell/ui/app.h"
#include "tests/support/environment.h"
#include "tests/support/tempdir.h"

namespace {

[[maybe_unused]] const bool oat_registered = twtest::RegisterStartup(twtest::WithApplication::Yes);

SchematicObject* oat_Part(CCirDoc& doc, const char* name) {
    for (PoolItem* i = doc.objects.first; i; i = i->next) {
        auto* o = static_cast<SchematicObject*>(i);
        const char* part = o->IsComponent() && i->type != kPoolItemDead ? GetAttributeText(o, kAttrPart) : nullptr;
        if (part && std::string(part) == name) return o;
    }
    return nullptr;
}

std::string oat_Attribute(CCirDoc& doc, const char* part, int id) {
    SchematicObject* o = oat_Part(doc, part);
    const char* text = o ? GetAttributeText(o, id) : nullptr;
    return text ? text : "(none)";
}

std::string oat_TextPage(CCirDoc& doc) {
    char* text = CopyTextPageText(&doc, doc.GetTextPageIndex());
    std::string held = text ? text : "";
    FreeString(&text);
    return held;
}

std::string oat_Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class OptimizerApplyOnSchematic : public ::testing::Test {
protected:
    void SetUp() override {
        ComposeEngine();
        ComposeWindows();
        ASSERT_TRUE(home_.Valid());
        SetHomeDirectory(home_.c_str());
        app_.instanceName.clear();
        ASSERT_TRUE(app_.InitInstance(""));
        SetPathSetting(kPathData, home_.c_str());
        // The stage with a symbol on its Text page.
        std::string circuit = oat_Read(TW_SOURCE_DIR "/data/examples/transistor-amp.cir");
        const std::string models = ".MODEL QN NPN (BF=100 IS=1E-14 VAF=100)\r\n.MODEL SIN1 SIN (F=1K A=10M)";
        const size_t at = circuit.find("Len=69\r\n" + models);
        ASSERT_NE(at, std::string::npos);
        const std::string text = models + "\r\n.define GAIN 2";
        circuit.replace(at, 8 + models.size(), "Len=" + std::to_string(text.size()) + "\r\n" + text);
        path_ = home_.File("stage.cir");
        std::ofstream(path_, std::ios::binary) << circuit;
        int result = 0;
        doc_ = dynamic_cast<CCirDoc*>(OpenFileOfKind(path_.c_str(), kDocCircuit, &result));
        ASSERT_NE(doc_, nullptr) << result;
        ParseFormatSpec(&format_, "2");
    }
    void TearDown() override {
        if (doc_) {
            ExitAnalysis(doc_, true);
            ClearRunContext();
            doc_->SetModifiedFlag(false);
            doc_->OnCloseDocument();
        }
    }
    // A second stage transistor on the same model, not wired: for what is re-pointed.
    void AddSecondTransistor() {
        SchematicObject* q1 = oat_Part(*doc_, "Q1");
        ASSERT_NE(q1, nullptr);
        SchematicObject* q2 = doc_->NewSchematicObject();
        q2->objectKind = kObjectComponent;
        q2->definition = q1->definition;
        q2->page = q1->page;
        q2->x1 = q1->x1 + 200;
        q2->y1 = q1->y1;
        SetAttribute(doc_, q2, kAttrPart, "Q2");
        SetAttribute(doc_, q2, kAttrModel, "QN");
    }
    std::string Save(const char* name) {
        const std::string path = home_.File(name);
        EXPECT_EQ(SaveCircuitFile(doc_, path.c_str(), kCirVersion801), 0);
        return oat_Read(path);
    }
    static OptimizerProblem Rows(const std::vector<std::pair<const char*, double>>& rows) {
        OptimizerProblem problem;
        problem.Params.clear();
        for (const auto& [text, value] : rows) {
            OptimizerParam p;
            p.ParamText = text;
            p.OptimizedValue = p.CurrentValue = value;
            p.Active = 1;
            problem.Params.push_back(p);
        }
        return problem;
    }

    // Messages are answered, and their texts kept by the reporter.
    int messages_ = 0;
    platform::ScopedModalAnswerer answerer_{[this](platform::ModalRequest&) {
        ++messages_;
        return platform::dlgid::Ok;
    }};
    twtest::TempDir home_{"tw_optapply"};
    CSimulatorApp app_;
    std::string path_;
    CCirDoc* doc_ = nullptr;
    FormatSpec format_;
};

TEST_F(OptimizerApplyOnSchematic, EveryKindOfRowIsOneUndoStep) {
    AddSecondTransistor();
    struct Case {
        std::vector<std::pair<const char*, double>> rows;
        std::vector<std::string> rowTexts;  // the rows afterwards
        const char* q1Model;
        const char* q2Model;
        std::vector<std::string> onTextPage;  // lines the Text page holds afterwards
        const char* rc;                       // RC's value afterwards
    };
    const Case cases[] = {
        // A part's value; what follows the value would stay.
        {{{"RC", 2200}}, {"RC"}, "QN", "QN", {}, "2.20K"},
        // A symbol: its line commented out, the new one appended.
        {{{"PARAM GAIN", 3}}, {"PARAM GAIN"}, "QN", "QN", {"*define GAIN 2", ".define GAIN 3.00"}, "4.7K"},
        // The model named: one copy for both rows, both parts pointed at it.
        {{{"NPN QN(BF)", 150}, {"DEC NPN QN(IS)", 2e-14}},
         {"NPN QN_OPT1( BF)", "DEC NPN QN_OPT1( IS)"},
         "QN_OPT1",
         "QN_OPT1",
         {".MODEL QN_OPT1 NPN"},
         "4.7K"},
        // Through a part: only that part moves to the copy.
        {{{"Q1(BF)", 150}, {"Q1(VAF)", 50}}, {"Q1(BF)", "Q1(VAF)"}, "QN_OPT1", "QN", {".MODEL QN_OPT1 NPN"}, "4.7K"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rowTexts[0]);
        const std::string before = Save("before.cir");
        OptimizerProblem problem = Rows(c.rows);
        ASSERT_EQ(multirun::ApplyOptimizedValues(doc_, problem, format_), 0) << LastMessageText();
        ASSERT_NE(doc_->currentUndo, nullptr);
        EXPECT_STREQ(doc_->currentUndo->label, "Optimize");
        for (size_t i = 0; i < c.rowTexts.size(); ++i) EXPECT_EQ(problem.Params[i].ParamText, c.rowTexts[i]);
        EXPECT_EQ(oat_Attribute(*doc_, "Q1", kAttrModel), c.q1Model);
        EXPECT_EQ(oat_Attribute(*doc_, "Q2", kAttrModel), c.q2Model);
        EXPECT_EQ(oat_Attribute(*doc_, "RC", kAttrValue), c.rc);
        const std::string page = oat_TextPage(*doc_);
        for (const std::string& line : c.onTextPage) EXPECT_NE(page.find(line), std::string::npos) << page;
        if (c.q1Model != std::string("QN")) {
            // The copy carries every row's value and the rest of the model.
            const std::string copy = page.substr(page.find(".MODEL QN_OPT1"));
            EXPECT_NE(copy.find("BF=150"), std::string::npos) << copy;
            EXPECT_NE(copy.find(c.rows[1].first[0] == 'Q' ? "VAF=50" : "IS=20"), std::string::npos) << copy;
            EXPECT_EQ(copy.find(".MODEL QN_OPT2"), std::string::npos) << copy;
        }
        UndoDocument(doc_);
        EXPECT_EQ(Save("after.cir"), before);
    }
}

// A second Apply of a row that names a copy copies the model again under the
// next free name, and the parts move on to it.
TEST_F(OptimizerApplyOnSchematic, ApplyingTwiceMakesTheNextCopy) {
    AddSecondTransistor();
    OptimizerProblem problem = Rows({{"NPN QN(BF)", 150}});
    ASSERT_EQ(multirun::ApplyOptimizedValues(doc_, problem, format_), 0) << LastMessageText();
    EXPECT_EQ(problem.Params[0].ParamText, "NPN QN_OPT1( BF)");
    problem.Params[0].OptimizedValue = 200;
    ASSERT_EQ(multirun::ApplyOptimizedValues(doc_, problem, format_), 0) << LastMessageText();
    EXPECT_EQ(problem.Params[0].ParamText, "NPN QN_OPT2( BF)");
    EXPECT_EQ(oat_Attribute(*doc_, "Q1", kAttrModel), "QN_OPT2");
    EXPECT_EQ(oat_Attribute(*doc_, "Q2", kAttrModel), "QN_OPT2");
    const std::string page = oat_TextPage(*doc_);
    ASSERT_NE(page.find(".MODEL QN_OPT2"), std::string::npos) << page;
    EXPECT_NE(page.substr(page.find(".MODEL QN_OPT2")).find("BF=200"), std::string::npos) << page;
    // The same value again changes nothing and makes no copy.
    const std::string before = Save("before.cir");
    problem.Params[0].ParamText = "NPN QN_OPT2(BF)";
    ASSERT_EQ(multirun::ApplyOptimizedValues(doc_, problem, format_), 0);
    EXPECT_EQ(problem.Params[0].ParamText, "NPN QN_OPT2(BF)");
    EXPECT_EQ(Save("after.cir"), before);
}

// A row that cannot be written leaves the circuit as it was, whatever rows
// before it could.
TEST_F(OptimizerApplyOnSchematic, ARowThatCannotBeWrittenChangesNothing) {
    const std::string before = Save("before.cir");
    for (const char* failing : {"NPN NOSUCH(BF)", "NPN QN(NOSUCH)", "PARAM NOSUCH", "Q1(NOSUCH)", "R77"}) {
        SCOPED_TRACE(failing);
        OptimizerProblem problem = Rows({{"RC", 2200}, {"NPN QN(BF)", 150}, {failing, 1}});
        messages_ = 0;
        EXPECT_EQ(multirun::ApplyOptimizedValues(doc_, problem, format_), kResultShown);
        EXPECT_EQ(messages_, 1);
        EXPECT_EQ(problem.Params[1].ParamText, "NPN QN(BF)");
        EXPECT_EQ(Save("after.cir"), before);
    }
}

// Apply while the transient is open: the rebuilt circuit holds the values,
// so its next run reads them.
TEST_F(OptimizerApplyOnSchematic, TheRebuiltAnalysisReadsTheAppliedValues) {
    ASSERT_EQ(RunAnalysis(doc_, 0), 0) << LastMessageText();
    analysis::AnalysisSession* session = analysis::ShownSession();
    ASSERT_NE(session, nullptr);
    OptimizerProblem problem = Rows({{"Q1(BF)", 150}, {"RC", 2200}});
    ASSERT_EQ(multirun::ApplyOptimizedValues(doc_, problem, format_), 0) << LastMessageText();
    ASSERT_EQ(analysis::RegenerateCircuit(*session), 0) << LastMessageText();
    double bf = 0, rc = 0;
    // Q1 now runs on the copy, which carries the value.
    ASSERT_TRUE(PresentStepValue(doc_, kStepModel, "NPN QN_OPT1", "BF", bf));
    ASSERT_TRUE(PresentStepValue(doc_, kStepComponent, "RC", "VALUE", rc));
    EXPECT_DOUBLE_EQ(bf, 150);
    EXPECT_DOUBLE_EQ(rc, 2200);
    EXPECT_EQ(RunOpenAnalysis(doc_), 0) << LastMessageText();
}

// End to end on the RC filter: Optimize finds the R1 whose output peaks at
// 0.7071 V, Apply writes the value shown, the next transient peaks there, and
// after the analysis one Undo gives the old value back.
TEST_F(OptimizerApplyOnSchematic, TheOptimizedValueAppliedMeetsTheTargetInTheNextRun) {
    doc_->SetModifiedFlag(false);
    doc_->OnCloseDocument();
    std::string circuit = oat_Read(TW_SOURCE_DIR "/data/examples/rc-filter.cir");
    circuit += "\r\n[Optimize]\r\nFormat=4\r\n\r\n[Optimize]\r\nAnalysis=Transient\r\nFind[0]=R1\r\nLow[0]=100\r\n"
               "High[0]=10k\r\nThat[0]=Equates\r\nFunction[0]=High_Y(V(OUT),1)\r\nTo[0]=0.7071\r\n";
    const std::string path = home_.File("filter.cir");
    std::ofstream(path, std::ios::binary) << circuit;
    int result = 0;
    doc_ = dynamic_cast<CCirDoc*>(OpenFileOfKind(path.c_str(), kDocCircuit, &result));
    ASSERT_NE(doc_, nullptr) << result;
    ASSERT_EQ(RunAnalysis(doc_, 0), 0) << LastMessageText();
    CG2DDoc* plot = AnalysisDocumentOf(doc_);
    analysis::AnalysisSession* session = analysis::ShownSession();
    ASSERT_NE(plot, nullptr);
    ASSERT_NE(session, nullptr);
    std::string optimized;
    bool applyEnabled = false;
    {
        COptimizeDlg dialog(*plot, *session);
        platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
            auto* d = dynamic_cast<COptimizeDlg*>(&request);
            if (!d) return platform::dlgid::Ok;
            d->PressButton(kIdOptOptimize);
            optimized = d->GetText(OptParamId(0, 5));
            applyEnabled = d->IsControlEnabled(kIdOptApply);
            d->PressButton(kIdOptApply);
            return platform::dlgid::Cancel;
        });
        dialog.DoModal();
    }
    EXPECT_TRUE(applyEnabled);
    EXPECT_EQ(optimized.substr(0, 3), "1.9") << optimized;
    EXPECT_EQ(oat_Attribute(*doc_, "R1", kAttrValue), optimized);
    ASSERT_EQ(RunOpenAnalysis(doc_), 0) << LastMessageText();
    double peak = -1;
    for (const PlotCurve& curve : plot->Curves) {
        if (strcasecmp(curve.ExprText[1].c_str(), "v(OUT)") != 0) continue;
        const PerformanceBranch branch = RunBranchOf(*plot, curve, 0);
        for (double y : branch.y) peak = std::max(peak, y);
    }
    EXPECT_NEAR(peak, 0.7071, 0.7071e-3);
    ExitAnalysis(doc_, true);
    ClearRunContext();
    ASSERT_NE(doc_->currentUndo, nullptr);
    EXPECT_STREQ(doc_->currentUndo->label, "Optimize");
    UndoDocument(doc_);
    EXPECT_EQ(oat_Attribute(*doc_, "R1", kAttrValue), "1K");
}

}  // namespace

namespace {

// Apply on a SPICE text circuit opened in its text window: a symbol's .define
// is commented out and the new one appended to the text; rows of parts and
// models leave the netlist lines alone; one undo step gives the text back.
class OptimizerApplyOnText : public ::testing::Test {
protected:
    void SetUp() override {
        ComposeEngine();
        ComposeWindows();
        ASSERT_TRUE(home_.Valid());
        SetHomeDirectory(home_.c_str());
        app_.instanceName.clear();
        ASSERT_TRUE(app_.InitInstance(""));
        SetPathSetting(kPathData, home_.c_str());
        // V(OUT) at 1 ms is 1 - exp(-1 / RVAL[k]): 0.7071 for RVAL = 814 ohms.
        const std::string path = home_.File("charge.ckt");
        std::ofstream(path, std::ios::binary) << "RC charge\nV1 IN 0 PULSE(0 1 0 1N 1N 1 2)\n.define RVAL 2K\n"
                                                 "R1 IN OUT {RVAL}\nC1 OUT 0 1U\n.TRAN 10U 1M 0 10U\n"
                                                 ".PLOT TRAN V(OUT)\n.END\n";
        int result = 0;
        doc_ = dynamic_cast<CCTDoc*>(OpenFileOfKind(path.c_str(), kDocText, &result));
        ASSERT_NE(doc_, nullptr) << result;
        ASSERT_EQ(dynamic_cast<CCirDoc*>(doc_), nullptr);
        ParseFormatSpec(&format_, "4");
    }
    void TearDown() override {
        if (doc_) {
            ExitAnalysis(doc_, true);
            ClearRunContext();
            doc_->SetModifiedFlag(false);
            doc_->OnCloseDocument();
        }
    }
    std::string Text() {
        char* text = CopyTextPageText(doc_, doc_->GetTextPageIndex());
        std::string held = text ? text : "";
        FreeString(&text);
        // The editor keeps CR LF line ends.
        held.erase(std::remove(held.begin(), held.end(), '\r'), held.end());
        return held;
    }

    std::vector<std::string> shown_;
    platform::ScopedModalAnswerer answerer_{[this](platform::ModalRequest&) {
        shown_.push_back(LastMessageText());
        return platform::dlgid::Ok;
    }};
    twtest::TempDir home_{"tw_optapply_text"};
    CSimulatorApp app_;
    CCTDoc* doc_ = nullptr;
    FormatSpec format_;
};

TEST_F(OptimizerApplyOnText, ASymbolIsWrittenAndPartRowsAreLeftOut) {
    const std::string before = Text();
    OptimizerProblem problem;
    problem.Params.clear();
    for (const auto& [text, value] : std::vector<std::pair<const char*, double>>{
             {"PARAM RVAL", 1500}, {"C1", 2e-6}, {"R1(VALUE)", 3000}, {"NPN QX(BF)", 150}}) {
        OptimizerParam p;
        p.ParamText = text;
        p.OptimizedValue = p.CurrentValue = value;
        p.Active = 1;
        problem.Params.push_back(p);
    }
    ASSERT_EQ(multirun::ApplyOptimizedValues(doc_, problem, format_), 0) << LastMessageText();
    EXPECT_TRUE(shown_.empty()) << shown_.front();
    const std::string after = Text();
    // The new line stands in the old one's place, before the deck's .END.
    EXPECT_NE(after.find("*define RVAL 2K\n.define RVAL 1.5000K\nR1"), std::string::npos) << after;
    // The netlist lines stand as they were; no model copy is made.
    EXPECT_NE(after.find("R1 IN OUT {RVAL}\nC1 OUT 0 1U\n"), std::string::npos) << after;
    EXPECT_EQ(after.find(".MODEL"), std::string::npos) << after;
    EXPECT_EQ(problem.Params[3].ParamText, "NPN QX(BF)");
    ASSERT_NE(doc_->currentUndo, nullptr);
    EXPECT_STREQ(doc_->currentUndo->label, "Optimize");
    UndoDocument(doc_);
    EXPECT_EQ(Text(), before);
}

// Through the window: Optimize finds RVAL, Apply writes it into the text, and
// the rebuilt analysis runs it: V(OUT) reaches the target at 1 ms.
TEST_F(OptimizerApplyOnText, TheOptimizeDialogAppliesToTheText) {
    ASSERT_EQ(RunAnalysis(doc_, 0), 0) << LastMessageText();
    CG2DDoc* plot = AnalysisDocumentOf(doc_);
    analysis::AnalysisSession* session = analysis::ShownSession();
    ASSERT_NE(plot, nullptr);
    ASSERT_NE(session, nullptr);
    AnalysisSettings* settings = EnsureAnalysisSettings(doc_);
    ASSERT_NE(settings, nullptr);
    OptimizerProblem& problem = settings->optimizer[0];
    problem.Params[0].ParamText = "PARAM RVAL";
    problem.Params[0].LowText = "100";
    problem.Params[0].HighText = "10k";
    problem.Criteria[0].Kind = kCriterionEquates;
    problem.Criteria[0].FunctionText = "High_Y(V(OUT),1)";
    problem.Criteria[0].ToText = "0.7071";
    std::string optimized;
    bool applyEnabled = false;
    {
        COptimizeDlg dialog(*plot, *session);
        platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
            auto* d = dynamic_cast<COptimizeDlg*>(&request);
            if (!d) {
                shown_.push_back(LastMessageText());
                return platform::dlgid::Ok;
            }
            d->PressButton(kIdOptOptimize);
            optimized = d->GetText(OptParamId(0, 5));
            applyEnabled = d->IsControlEnabled(kIdOptApply);
            d->PressButton(kIdOptApply);
            return platform::dlgid::Cancel;
        });
        dialog.DoModal();
    }
    EXPECT_TRUE(shown_.empty()) << shown_.front();
    EXPECT_TRUE(applyEnabled);
    EXPECT_EQ(optimized.substr(0, 2), "81") << optimized;
    const std::string text = Text();
    EXPECT_NE(text.find("*define RVAL 2K"), std::string::npos) << text;
    EXPECT_NE(text.find(".define RVAL " + optimized), std::string::npos) << text;
    ASSERT_EQ(RunOpenAnalysis(doc_), 0) << LastMessageText();
    double peak = -1;
    for (const PlotCurve& curve : plot->Curves) {
        if (strcasecmp(curve.ExprText[1].c_str(), "v(OUT)") != 0) continue;
        const PerformanceBranch branch = RunBranchOf(*plot, curve, 0);
        for (double y : branch.y) peak = std::max(peak, y);
    }
    EXPECT_NEAR(peak, 0.7071, 0.7071e-3);
}

}  // namespace
