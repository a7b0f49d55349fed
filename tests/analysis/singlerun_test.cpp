// The Transfer Function and Sensitivity dialogs, answered off-screen on a
// divider of two 1k resistors: their quiet operating points, the values they
// show and the report of several inputs, and the circuit left as it was found.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/ui/sensdlg.h"
#include "analysis/singlerun.h"
#include "analysis/start.h"
#include "analysis/ui/tfdlg.h"
#include "compiler/defines.h"
#include "compiler/spicereader.h"
#include "compiler/support.h"
#include "core/memory.h"
#include "core/paths.h"
#include "core/result.h"
#include "document/cfanalysis.h"
#include "document/ctdoc.h"
#include "document/parts.h"
#include "document/spicedoc.h"
#include "engine/transfer.h"
#include "expr/runstate.h"
#include "shell/document.h"
#include "tests/support/shipped_library.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"

namespace {

const char* const kDivider = "divider\nV1 IN 0 10\nR1 IN OUT 1K\nR2 OUT 0 1K\n.TRAN 1U 10U\n.END\n";

class SingleRun : public ::testing::Test {
protected:
    void SetUp() override {
        library_.emplace(dir_);
        savedData_ = GetPathSetting(kPathData);
        SetPathSetting(kPathData, dir_.c_str());
        document_ = MakeSpiceTextDocument(dir_.File("div.ckt").c_str(), kDivider);
    }
    void TearDown() override {
        ExitAnalysis(document_.get(), true);
        ReleaseSpiceReader(document_.get());
        ReleaseDefineTable(document_.get());
        SetPathSetting(kPathData, savedData_.c_str());
        ClearRunContext();
        SetAnalysisKind(-1);
        library_.reset();
    }
    // Runs a dialog off-screen: `act` works its controls, then it is closed.
    template <class Dialog>
    void Answer(Dialog& dialog, std::function<void(Dialog&)> act) {
        platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
            act(dynamic_cast<Dialog&>(request));
            return platform::dlgid::Cancel;
        });
        dialog.DoModal();
    }
    static double Number(const std::string& text) {
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        EXPECT_TRUE(end && *end == 0 && !text.empty()) << "'" << text << "'";
        return value;
    }

    twtest::TempDir dir_{"tw_analysis_single"};
    std::optional<twtest::ScopedShippedLibrary> library_;
    std::string savedData_;
    std::unique_ptr<CCTDoc> document_;
    std::vector<int> shown_;
    ScopedTestReporter reporter_{[this](const MessageRequest& r) {
        shown_.push_back(r.code());
        return 0;
    }};
};

TEST_F(SingleRun, TheTransferFunctionShowsGainAndBothImpedances) {
    CTransferFunctionDlg dialog(document_.get());
    struct Case {
        const char* output;
        const char* input;
        const char* gain;
        const char* inputImpedance;
        const char* outputImpedance;
    } cases[] = {
        {"V(OUT)", "V1", "0.5", "2000", "500"},
        // A part that is no source: no gain and no impedances.
        {"V(OUT)", "R1", nullptr, "", nullptr},
    };
    Answer<CTransferFunctionDlg>(dialog, [&](CTransferFunctionDlg& d) {
        EXPECT_EQ(d.FindItem(kIdTfInput, "V1"), 0);
        EXPECT_EQ(d.FindItem(kIdTfInput, "R1"), -1);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.input);
            d.SetText(kIdTfOutput, c.output);
            d.SetText(kIdTfInput, c.input);
            d.PressButton(kIdTfCalculate);
            if (c.gain) {
                EXPECT_NEAR(Number(d.GetText(kIdTfGain)), Number(c.gain), 1e-6);
            }
            if (*c.inputImpedance) {
                EXPECT_NEAR(Number(d.GetText(kIdTfInputImpedance)), Number(c.inputImpedance), 1e-3);
            } else {
                EXPECT_EQ(d.GetText(kIdTfInputImpedance), "");
            }
            if (c.outputImpedance) {
                EXPECT_NEAR(Number(d.GetText(kIdTfOutputImpedance)), Number(c.outputImpedance), 1e-3);
            }
            // Each calculation compiles the circuit afresh and releases it.
            EXPECT_EQ(analysis::ShownSession(), nullptr);
        }
    });
    EXPECT_TRUE(shown_.empty());
}

// A single run holds every stepping record of the kind, the Monte Carlo
// switch and the Run Options off, and puts them back at its end.
TEST_F(SingleRun, ASingleRunSuspendsAllSteppingOfTheKindAndRestoresIt) {
    AnalysisKindSettings& transient = EnsureAnalysisSettings(document_.get())->kinds[0];
    for (int i = 0; i < kStepRecordCount; ++i) transient.steps[i].flags |= kStepOn;
    transient.mcOptions |= kMonteCarloOn;
    transient.runOption = 1;
    {
        SingleRunRecord run(document_.get(), false);
        ASSERT_EQ(run.Begin(), 0);
        ASSERT_NE(run.Open(), nullptr);
        for (int i = 0; i < kStepRecordCount; ++i) EXPECT_EQ(transient.steps[i].flags & kStepOn, 0) << i;
        EXPECT_EQ(transient.mcOptions & kMonteCarloOn, 0);
        EXPECT_EQ(transient.runOption, 0);
    }
    EXPECT_EQ(analysis::ShownSession(), nullptr);
    for (int i = 0; i < kStepRecordCount; ++i) EXPECT_NE(transient.steps[i].flags & kStepOn, 0) << i;
    EXPECT_NE(transient.mcOptions & kMonteCarloOn, 0);
    EXPECT_EQ(transient.runOption, 1);
}

// d V(OUT) / d R1 = -V R2 / (R1 + R2)^2 = -0.0025 per ohm, relative -0.5; R2
// the opposite. One input fills the table; two make the report.
TEST_F(SingleRun, TheSensitivityOfTheDividerFillsTheTableAndTheReport) {
    SensitivitySettings settings;
    settings.outputs[0] = "V(OUT)";
    CSensitivityDlg one(document_.get(), settings);
    Answer<CSensitivityDlg>(one, [&](CSensitivityDlg& d) {
        const int r1 = d.FindItem(kIdSensNames, "R1");
        ASSERT_GE(r1, 0);
        EXPECT_EQ(d.FindItem(kIdSensNames, "V1") >= 0, true);
        d.UserSelect(kIdSensNames, r1);
        d.UserSelect(kIdSensParamOne, 0);
        ASSERT_EQ(settings.inputs.size(), 1u);
        EXPECT_EQ(d.Calculate(), 0);
        EXPECT_NEAR(Number(d.GetCellText(kIdSensTable, 0, 1)), -0.0025, 1e-5);
        EXPECT_NEAR(Number(d.GetCellText(kIdSensTable, 0, 2)), -0.5, 1e-3);
        EXPECT_EQ(d.GetCellText(kIdSensTable, 1, 1), "");
    });
    EXPECT_TRUE(shown_.empty());

    settings.multiple = true;
    settings.inputs.resize(2);
    settings.inputs[1].name = "R2";
    settings.inputs[1].parameter = "Value";
    CSensitivityDlg several(document_.get(), settings);
    Answer<CSensitivityDlg>(several, [&](CSensitivityDlg& d) { EXPECT_EQ(d.Calculate(), 0); });
    ASSERT_EQ(several.ReportPath(), dir_.File("div.sen"));
    std::ifstream in(several.ReportPath());
    std::stringstream text;
    text << in.rdbuf();
    std::istringstream lines(text.str());
    std::string line;
    std::vector<std::vector<std::string>> rows;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> row;
        for (std::string word; words >> word;) row.push_back(word);
        if (!row.empty() && (row[0] == "R1.Value" || row[0] == "R2.Value")) rows.push_back(row);
    }
    ASSERT_EQ(rows.size(), 2u) << text.str();
    EXPECT_NE(text.str().find("V(OUT)"), std::string::npos);
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 4u);
        const double sign = row[0] == "R1.Value" ? -1 : 1;
        EXPECT_EQ(Number(row[1]), 1000);
        EXPECT_NEAR(Number(row[2]), sign * 0.0025, 1e-5);
        EXPECT_NEAR(Number(row[3]), sign * 0.5, 1e-3);
    }
    EXPECT_EQ(analysis::ShownSession(), nullptr);
}

// A BSIM3 (LEVEL=8) transistor under a load resistor: the sensitivity of its
// drain voltage and supply current to the load's value, the gate source's
// value, the model's TOX, VTH0 and RSH (which the model keeps as a
// conductance), the transistor's own sizes and its own model's VTH0 is the
// finite difference of two operating points of the circuit, one with the
// input written 0.1 % higher in its text. The dialog offers the model with
// the parameters of its own level (VTH0 is BSIM3's), and the transistor with
// its sizes and its model's parameters.
TEST_F(SingleRun, TheSensitivityOfABsim3StageIsTheDifferenceOfTwoOperatingPoints) {
    const auto deck = [](const char* load, const char* card, const char* gate = "1.2",
                         const char* sizes = "W=2U L=0.5U NRD=4") {
        return std::string("bsim3 stage\nVS S 0 1.8\nVG G 0 ") + gate + "\nRL S D " + load +
               "\nM1 D G 0 0 NB " + sizes + " NRS=4\n.MODEL NB NMOS (LEVEL=8 VERSION=3.3 " + card +
               ")\n.OPTIONS RELTOL=1E-9 VNTOL=1E-12 ABSTOL=1E-15\n.TRAN 1U 10U\n.END\n";
    };
    const std::vector<std::string> outputs{"V(D)", "I(VS)"};
    // The outputs at the operating point of a deck.
    const auto operatingPoint = [&](const std::string& text) {
        std::vector<double> values(outputs.size(), 0.0);
        auto doc = MakeSpiceTextDocument(dir_.File("point.ckt").c_str(), text.c_str());
        {
            SingleRunRecord run(doc.get(), false);
            EXPECT_EQ(run.Begin(), 0);
            if (!run.Open()) return values;
            QuietRunHost host(doc.get());
            EXPECT_EQ(SolveQuietOperatingPoint(run.Open()->engine, host), 0);
            for (size_t j = 0; j < outputs.size(); ++j) EXPECT_EQ(EvaluateOutputOnce(outputs[j].c_str(), values[j]), 0);
        }
        ExitAnalysis(doc.get(), true);
        ReleaseSpiceReader(doc.get());
        ReleaseDefineTable(doc.get());
        return values;
    };
    const char* const card = "TOX=4N VTH0=0.5 RSH=50";
    const std::vector<double> nominal = operatingPoint(deck("10K", card));
    struct Input {
        const char* name;
        const char* parameter;
        double p0;
        std::string raised;  // the deck with the input 0.1 % higher
    } inputs[] = {
        {"RL", "Value", 10e3, deck("10.01K", card)},
        {"VG", "Value", 1.2, deck("10K", card, "1.2012")},
        {"NMOS NB", "TOX", 4e-9, deck("10K", "TOX=4.004N VTH0=0.5 RSH=50")},
        {"NMOS NB", "VTH0", 0.5, deck("10K", "TOX=4N VTH0=0.5005 RSH=50")},
        {"NMOS NB", "RSH", 50, deck("10K", "TOX=4N VTH0=0.5 RSH=50.05")},
        {"M1", "value.w", 2e-6, deck("10K", card, "1.2", "W=2.002U L=0.5U NRD=4")},
        {"M1", "VTH0", 0.5, deck("10K", "TOX=4N VTH0=0.5005 RSH=50")},
        {"VG", "dc.value", 1.2, deck("10K", card, "1.2012")},
        {"M1", "value.l", 0.5e-6, deck("10K", card, "1.2", "W=2U L=0.5005U NRD=4")},
        {"M1", "value.nrd", 4, deck("10K", card, "1.2", "W=2U L=0.5U NRD=4.004")},
    };

    ExitAnalysis(document_.get(), true);
    ReleaseSpiceReader(document_.get());
    ReleaseDefineTable(document_.get());
    document_ = MakeSpiceTextDocument(dir_.File("stage.ckt").c_str(), deck("10K", card).c_str());
    SensitivitySettings settings;
    for (size_t j = 0; j < outputs.size(); ++j) settings.outputs[j] = outputs[j];
    settings.multiple = true;
    for (const Input& input : inputs) {
        settings.inputs.emplace_back();
        settings.inputs.back().name = input.name;
        settings.inputs.back().parameter = input.parameter;
    }
    CSensitivityDlg dialog(document_.get(), settings);
    Answer<CSensitivityDlg>(dialog, [&](CSensitivityDlg& d) {
        // The model and its parameters are there to choose.
        d.UserClick(kIdSensModel);
        const int model = d.FindItem(kIdSensNames, "NMOS NB");
        ASSERT_GE(model, 0);
        d.UserSelect(kIdSensNames, model);
        for (const char* parameter : {"TOX", "VTH0", "RSH"})
            EXPECT_GE(d.FindItem(kIdSensParamMultiple, parameter), 0) << parameter;
        // The transistor, which has no value, offers its sizes and its model's parameters.
        d.UserClick(kIdSensComponent);
        const int part = d.FindItem(kIdSensNames, "M1");
        ASSERT_GE(part, 0);
        d.UserSelect(kIdSensNames, part);
        for (const char* parameter : {"value.w", "value.l", "value.nrd", "VTH0"})
            EXPECT_GE(d.FindItem(kIdSensParamMultiple, parameter), 0) << parameter;
        EXPECT_LT(d.FindItem(kIdSensParamMultiple, "Value"), 0);
        EXPECT_LT(d.FindItem(kIdSensParamMultiple, "LEVEL"), 0);
        EXPECT_EQ(d.Calculate(), 0);
    });
    EXPECT_TRUE(shown_.empty());
    std::ifstream in(dialog.ReportPath());
    std::stringstream text;
    text << in.rdbuf();
    size_t previous = 0;
    for (const Input& input : inputs) {
        // The row of the input: its label, then its figures.
        const std::string label = std::string(input.name) + "." + input.parameter;
        SCOPED_TRACE(label);
        const size_t at = text.str().find("\n" + label + " ");
        ASSERT_NE(at, std::string::npos) << text.str();
        // The rows follow the inputs' order.
        EXPECT_GT(at + 1, previous) << text.str();
        previous = at + 1;
        const size_t end = text.str().find('\n', at + 1);
        std::istringstream words(text.str().substr(at + 1 + label.size(), end - at - 1 - label.size()));
        std::vector<double> row;
        for (std::string word; words >> word;) row.push_back(Number(word));
        ASSERT_EQ(row.size(), 1 + 2 * outputs.size()) << text.str();
        EXPECT_DOUBLE_EQ(row[0], input.p0);
        const std::vector<double> raised = operatingPoint(input.raised);
        for (size_t j = 0; j < outputs.size(); ++j) {
            SCOPED_TRACE(outputs[j]);
            const double expected = (raised[j] - nominal[j]) / (input.p0 * 0.001);
            ASSERT_NE(expected, 0.0);
            EXPECT_NEAR(row[1 + 2 * j], expected, 1e-3 * std::abs(expected));
            EXPECT_NEAR(row[2 + 2 * j], input.p0 / nominal[j] * expected, 1e-3 * std::abs(input.p0 / nominal[j] * expected));
        }
    }
}

// Default selects the parts' values and the few model parameters that set a
// device's bias (a BSIM3 card's VTH0, U0, TOX, ...), not a part's sizes nor
// the card's capacitances; All On selects every parameter offered.
TEST_F(SingleRun, TheSensitivityDefaultSelectsValuesAndTheMarkedModelParameters) {
    ExitAnalysis(document_.get(), true);
    ReleaseSpiceReader(document_.get());
    ReleaseDefineTable(document_.get());
    document_ = MakeSpiceTextDocument(dir_.File("stage.ckt").c_str(),
                                      "stage\nVS S 0 1.8\nVG G 0 1.2\nRL S D 10K\nM1 D G 0 0 NB W=2U L=0.5U\n"
                                      ".MODEL NB NMOS (LEVEL=8 VERSION=3.3 TOX=4N)\nD1 D 0 DM\n.MODEL DM D (IS=1F CJO=1P)\n"
                                      ".TRAN 1U 10U\n.END\n");
    SensitivitySettings settings;
    settings.outputs[0] = "V(D)";
    settings.multiple = true;
    const auto has = [&](const char* name, const char* parameter) {
        for (const SensitivityInput& input : settings.inputs)
            if (input.name == name && input.parameter == parameter) return true;
        return false;
    };
    struct Case {
        int type, button;
        std::vector<std::pair<const char*, const char*>> selected, left;
    } cases[] = {
        {kIdSensComponent, kIdSensDefault,
         {{"RL", "Value"}, {"VG", "Value"}, {"VS", "Value"}, {"M1", "VTH0"}, {"M1", "U0"}, {"M1", "TOX"}, {"D1", "IS"}},
         {{"M1", "value.w"}, {"M1", "CGSO"}, {"VG", "dc.value"}, {"D1", "CJO"}}},
        {kIdSensModel, kIdSensDefault,
         {{"NMOS NB", "VTH0"}, {"NMOS NB", "VSAT"}, {"NMOS NB", "TOX"}, {"D DM", "IS"}, {"D DM", "RS"}},
         {{"NMOS NB", "CGSO"}, {"NMOS NB", "NOIA"}, {"NMOS NB", "LVTH0"}, {"D DM", "CJO"}, {"D DM", "KF"}}},
        {kIdSensModel, kIdSensAllOn, {{"NMOS NB", "VTH0"}, {"NMOS NB", "CGSO"}, {"D DM", "CJO"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        CSensitivityDlg dialog(document_.get(), settings);
        Answer<CSensitivityDlg>(dialog, [&](CSensitivityDlg& d) {
            d.UserClick(c.type);
            d.UserClick(c.button);
        });
        for (const auto& [name, parameter] : c.selected) EXPECT_TRUE(has(name, parameter)) << name << "." << parameter;
        for (const auto& [name, parameter] : c.left) EXPECT_FALSE(has(name, parameter)) << name << "." << parameter;
    }
    EXPECT_TRUE(shown_.empty());
}

// Every top-level statement of the kind gives way to one new statement at
// the place of the first; without one it goes before .END, else at the end.
TEST(AnalysisStatementText, ReplacesEveryTopLevelStatementByOne) {
    struct Case {
        const char* what;
        const char* text;
        const char* expected;
    } cases[] = {
        {"two statements, one continued", "t\n.tf v(1) v1\nR1 1 0 1\n.TF V(2)\n+ V2\n.END\n",
         "t\n.TF V(OUT) V1\nR1 1 0 1\n.END\n"},
        {"none: before .END", "t\r\nR1 1 0 1\r\n.end\r\n", "t\r\nR1 1 0 1\r\n.TF V(OUT) V1\r\n.end\r\n"},
        {"none and no .END: at the end", "t\nR1 1 0 1", "t\nR1 1 0 1\n.TF V(OUT) V1"},
        {"inside a subcircuit and after .END: kept",
         "t\n.SUBCKT X A\n.TF V(A) V9\n.ENDS\n* .TF comment\n.END\n.TF V(3) V3\n",
         "t\n.SUBCKT X A\n.TF V(A) V9\n.ENDS\n* .TF comment\n.TF V(OUT) V1\n.END\n.TF V(3) V3\n"},
        {"a subcircuit left open: before it", "t\nR1 1 0 1\n.SUBCKT X A\nR2 A 0 1",
         "t\nR1 1 0 1\n.TF V(OUT) V1\n.SUBCKT X A\nR2 A 0 1"},
        {"an empty text gets a title", "", "\n.TF V(OUT) V1\n"},
        {"the title line is no statement", ".TF title\n.END", ".TF title\n.TF V(OUT) V1\n.END"},
        {"a longer keyword is another statement", "t\n.TFX 1\n.END\n", "t\n.TFX 1\n.TF V(OUT) V1\n.END\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplaceAnalysisStatement(c.text, ".TF", ".TF V(OUT) V1"), c.expected) << c.what;
}

// The statements of a kind as the compile reads them, from the text alone.
TEST(AnalysisStatementText, ReadsEveryTopLevelStatementOfTheKind) {
    using List = std::vector<std::string>;
    struct Case {
        const char* what;
        const char* text;
        List expected;
    } cases[] = {
        {"continued, commented, lower case", "t\n.sens v(1) ; first\n* note\n+ i(v1)\nR1 1 0 1\n.SENS V(2)\n.END\n",
         List{"V(1) I(V1)", "V(2)"}},
        {"the title, a subcircuit and what follows .END are no statements",
         ".SENS V(T)\n.SUBCKT X A\n.SENS V(A)\n.ENDS\n.END\n.SENS V(9)\n", List{}},
        {"a longer keyword is another statement", "t\n.SENSX V(1)\n.SENS\tV(2)\r\n", List{"V(2)"}},
        {"a continuation of another statement stays there", "t\nR1 1 0\n+ 1K\n.SENS V(1)\n", List{"V(1)"}},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadAnalysisStatements(c.text, ".SENS"), c.expected) << c.what;
}

// A deck that names its outputs in a .SENS statement and was never run: the
// Sensitivity dialog shows them as a run would have read them, and closing
// it writes the same outputs back.
TEST_F(SingleRun, TheSensitivityDialogShowsTheOutputsOfTheDecksStatementBeforeAnyRun) {
    ReleaseSpiceReader(document_.get());
    document_ = MakeSpiceTextDocument(
        dir_.File("sens.ckt").c_str(),
        "divider\nV1 IN 0 10\nR1 IN OUT 1K\nR2 OUT 0 1K\n.sens v(out) ; the divided voltage\n+ i(v1)\n.TRAN 1U 10U\n.END\n");
    std::vector<std::string> shown;
    {
        platform::ScopedModalAnswerer answerer([&](platform::ModalRequest& request) {
            auto& dialog = dynamic_cast<CSensitivityDlg&>(request);
            for (int j = 0; j < 3; ++j) shown.push_back(dialog.GetCellText(kIdSensTable, j, 0));
            return platform::dlgid::Cancel;
        });
        SensitivityCommand(document_.get());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"V(OUT)", "I(V1)", ""}));
    const int page = document_->GetTextPageIndex();
    ASSERT_GE(page, 0);
    char* raw = CopyTextPageText(document_.get(), page);
    const std::string text = raw ? raw : "";
    FreeString(&raw);
    EXPECT_NE(text.find("R2 OUT 0 1K\n.sens V(OUT) I(V1)\n.TRAN"), std::string::npos) << text;
    EXPECT_TRUE(shown_.empty());
}

TEST_F(SingleRun, ClosingTheTransferFunctionKeepsItsStatementInTheText) {
    CTransferFunctionDlg dialog(document_.get());
    Answer<CTransferFunctionDlg>(dialog, [&](CTransferFunctionDlg& d) {
        d.SetText(kIdTfOutput, "V(OUT)");
        d.SetText(kIdTfInput, "V1");
        d.PressButton(kIdTfCalculate);
    });
    const int page = document_->GetTextPageIndex();
    ASSERT_GE(page, 0);
    char* raw = CopyTextPageText(document_.get(), page);
    const std::string text = raw ? raw : "";
    FreeString(&raw);
    EXPECT_NE(text.find(".TF V(OUT) V1\n.END"), std::string::npos) << text;
}

}  // namespace
