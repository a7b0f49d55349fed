// SPICE netlists written from a schematic: device lines by dialect, the
// value field's braces, the order of device lines, long lines continued,
// .OPTIONS by dialect, the header, and a file that cannot be written.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "compiler/analysisstmts.h"
#include "compiler/defines.h"
#include "compiler/driver.h"
#include "compiler/options.h"
#include "compiler/stmtstate.h"
#include "core/report_port.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/component_defs.h"
#include "document/nodelabels.h"
#include "library/component_library.h"
#include "platform/app.h"
#include "platform/frame.h"
#include "shell/document.h"
#include "tests/support/shipped_library.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"
#include "text/spicenames.h"
#include "text/spicenetlist.h"

namespace {

// Builds small schematics in memory, translates them to SPICE netlists and compares the text
// written. Parts and statement texts go into doc_; Lines then runs the translation stage by stage
// up to the sorted device lines, while Translate runs it whole, through a file in the test's
// folder. The settings behind text::SpiceTranslation() are shared by the tests, so they are reset
// before and after each one. Statements have to be placed before the definitions are loaded, and
// names assigned before device lines are written. Tests whose translation opens a text window call
// ShowWindows first.
class SpiceNetlistTest : public ::testing::Test {
protected:
    // The members are constructed before this body runs, so dir_ can already give NewCircuit a
    // path.
    SpiceNetlistTest() { NewCircuit(); }
    void SetUp() override { text::SpiceTranslation() = text::SpiceTranslationSettings{}; }
    // The main window the netlist's text window opens in.
    void ShowWindows() {
        // app_ doubles as the mark that a window was asked for: it is set before the ASSERT, so
        // TearDown cleans up even when Create fails.
        app_ = platform::Application::Instance();
        ASSERT_TRUE(host_.Create("Tarnwick", platform::Rect{0, 0, 800, 600}));
        app_->SetMainWindow(&host_);
    }
    // A circuit without a window, named as if in the test's folder.
    void NewCircuit() {
        // Replaces only the document. The translation settings stay as they are, and so do the
        // definitions in defs_, so a test may call this in a loop.
        doc_.reset(new CCirDoc());
        std::snprintf(doc_->pathName, sizeof doc_->pathName, "%s", dir_.File("circuit.cir").c_str());
    }
    // Documents are closed and pending events handled while the frame still exists; only then is
    // the frame destroyed and the application's pointer to it cleared. Tests that opened no window
    // stop at the check of app_.
    void TearDown() override {
        text::SpiceTranslation() = text::SpiceTranslationSettings{};
        CloseAllDocuments();
        if (!app_) return;
        app_->PumpEvents();
        host_.Destroy();
        app_->SetMainWindow(nullptr);
    }

    // A part of the type on the nodes, with its attributes (id, text).
    SchematicObject* Part(int type, std::vector<int> nodes, std::vector<std::pair<int, const char*>> attributes) {
        // The part keeps a plain pointer to its definition, so the definitions are held by
        // unique_ptr: growing the vector moves the owners, not the objects pointed to.
        defs_.push_back(std::make_unique<ComponentDef>());
        ComponentDef* d = defs_.back().get();
        d->type = type;
        d->SetName(GetComponentType(type)->name);
        EXPECT_EQ(0, d->ResizePins(static_cast<int>(nodes.size())));
        SchematicObject* o = doc_->NewSchematicObject();
        o->objectKind = kObjectComponent;
        o->definition = d;
        // Level 1 is the scope that Lines passes to WriteDeviceLines; a part on another level
        // would belong to another scope.
        o->level = 1;
        o->pinCount = static_cast<int>(nodes.size());
        // One 32-bit node number per pin, in pin order. With an empty node list, as the kTypeK
        // case has, this asks for zero bytes and the loop stores nothing.
        o->pinNodes = static_cast<int32_t*>(MemAlloc(sizeof(int32_t) * nodes.size()));
        for (size_t k = 0; k < nodes.size(); ++k) o->pinNodes[k] = nodes[k];
        // The attributes are set in the order of the list, which is also the order in which the
        // expected "not supported" blocks name them, such as REF before MODEL.
        for (const auto& [id, value] : attributes) SetAttribute(doc_.get(), o, id, value);
        return o;
    }
    // The device lines of the circuit in the dialect, sorted as written.
    std::string Lines(SpiceDialect dialect, int analyses = text::kTranslateTransient) {
        // The dialect is kept in two places, the shared settings and the document. Both are set
        // here because the stages below are called directly instead of through
        // RunSpiceTranslation.
        text::SpiceTranslation().dialect = dialect;
        text::SpiceTranslation().analyses = analyses;
        doc_->translating = true;
        doc_->translationDialect = dialect;
        // Device lines begin with these names, so they must exist before WriteDeviceLines runs: a
        // capacitor whose PART is "1" is written as C1. Calling it again recomputes them, so one
        // circuit can go through several dialects.
        text::AssignSpiceNames(doc_.get());
        EXPECT_EQ(0, LoadCircuitDefinitions(doc_.get()));
        // Paired with ReleasePreparedModels at the end of this function. The EXPECTs in between do
        // not return early, so the release is reached even when a stage reports an error.
        EXPECT_EQ(0, text::PrepareModelStatements(doc_.get()));
        text::NetlistLineList lines;
        text::AddNetlistLine(lines, 1, "title\n");  // the first line is never sorted
        EXPECT_EQ(0, text::WriteDeviceLines(doc_.get(), 1, lines));
        text::SortNetlistLines(lines);
        std::string out;
        // Starts at 1 to leave out the placeholder title, so the result holds device lines only.
        for (size_t k = 1; k < lines.size(); ++k) out += lines[k].lineText;
        text::ReleasePreparedModels();
        return out;
    }

    // The whole translation written to a file of the test's folder, its line
    // ends made plain.
    std::string Translate(SpiceDialect dialect, const char* file = "out.ckt") {
        // Only the shared setting is given the dialect. Naming the parts, preparing the models and
        // sorting, which Lines does by hand, are left to RunSpiceTranslation.
        text::SpiceTranslation().dialect = dialect;
        doc_->translating = true;
        EXPECT_EQ(0, LoadCircuitDefinitions(doc_.get()));
        const std::string path = dir_.File(file);
        // The analyses come from the shared settings, so a test that wants particular ones sets
        // them before calling Translate.
        EXPECT_EQ(0, text::RunSpiceTranslation(doc_.get(), text::SpiceTranslation().analyses, path.c_str(), "t"));
        std::string written = twtest::ReadWholeFile(path);
        std::string plain;
        // Dropping the carriage returns lets expected texts use a bare newline.
        // HeaderAndFileErrors checks the real line ends, so it reads its file directly.
        for (char c : written)
            if (c != '\r') plain += c;
        return plain;
    }
    // Puts a statement such as .MODEL, .LIB or .DEFINE on the schematic as grid text. It has to be
    // placed before Lines or Translate is called, since those load the circuit's definitions.
    void ModelText(const char* statement) {
        GridTextObject* t = doc_->NewGridText();
        SetString(&t->text, statement);
        t->page = 0;
    }

    platform::Application* app_ = nullptr;
    platform::MainFrame host_;
    // Declared before library_, which is built from it; members are destroyed in reverse order, so
    // the folder also outlasts the library.
    twtest::TempDir dir_{"spicenetlist_test"};
    twtest::ScopedShippedLibrary library_{dir_};
    // Declared before doc_ so that the document, whose parts point at these definitions, is
    // destroyed first.
    std::vector<std::unique_ptr<ComponentDef>> defs_;
    std::unique_ptr<CCirDoc> doc_;
};

// Places one part per case and compares everything written for it, helper elements included. For
// the transformer "1m,4m,0.9" the first inductance goes across the third and fourth pins (L1_1 3 4
// 0.001), the second across the first two (L1_2 1 2 0.004), and 0.9 is the coupling. The coupling
// K2 of three inductors is one line in PSpice and SPICE3, but three pairs in SPICE 2G: 1-2, 1-3
// and 2-3.
TEST_F(SpiceNetlistTest, DeviceLinesByDialect) {
    struct Case {
        int type;
        // Node numbers in the order of the part's pins. A controlled source has its output pair
        // first and its controlling pair second, so {1, 0, 2, 0} senses V(2,0).
        std::vector<int> nodes;
        // PART must come first, because the failure message prints the first attribute to identify
        // the case.
        std::vector<std::pair<int, const char*>> attributes;
        // The dialects differ in more than what they support. R4, with both a value and a model,
        // is "RM 1K" in PSpice, "1K RM" in SPICE3 and "1K" alone in SPICE 2G. For type 131 the z
        // of the expression becomes EXP(S/(1K)), where 1K is the clock frequency.
        const char* pspice;
        const char* spice3;
        // Typed in mixed case for reading; the loop below upper-cases it before comparing, so
        // "added by" is expected as "ADDED BY".
        const char* spice2g;
    } cases[] = {
        {kTypeResistor, {1, 2}, {{kAttrPart, "R1"}, {kAttrValue, "10k*2"}}, "R1 1 2 {10K*2}\n", "R1 1 2 {10K*2}\n",
         "R1 1 2 {10K*2}\n"},
        {kTypeResistor, {1, 2}, {{kAttrPart, "R2"}, {kAttrValue, "1.5MEG"}}, "R2 1 2 1.5MEG\n", "R2 1 2 1.5MEG\n",
         "R2 1 2 1.5MEG\n"},
        {kTypeResistor, {1, 0}, {{kAttrPart, "R3"}}, "R3 1 0 0\n", "R3 1 0 0\n", "R3 1 0 0\n"},
        {kTypeResistor, {1, 0}, {{kAttrPart, "R4"}, {kAttrValue, "1k"}, {kAttrModel, "RM"}}, "R4 1 0 RM 1K\n",
         "R4 1 0 1K RM\n", "R4 1 0 1K\n"},
        {kTypeCapacitor, {2, 0}, {{kAttrPart, "1"}, {kAttrValue, "1u IC=2"}}, "C1 2 0 1U IC=2\n", "C1 2 0 1U IC=2\n",
         "C1 2 0 1U IC=2\n"},
        {kTypeDiode, {1, 2}, {{kAttrPart, "D1"}, {kAttrValue, "2 OFF IC=0.6"}, {kAttrModel, "1N914"}},
         "D1 1 2 1N914 2\n", "D1 1 2 1N914 2\n", "D1 1 2 _1N914 2 OFF IC=0.6\n"},
        {36, {1, 2, 3, 4}, {{kAttrPart, "Q1"}, {kAttrModel, "QN"}}, "Q1 1 2 3 [4] QN\n", "Q1 1 2 3 [4] QN\n",
         "Q1 1 2 3 4 QN\n"},
        {kTypeBattery, {1, 0}, {{kAttrPart, "V1"}, {kAttrValue, "pwl(0 0 1m 5)"}}, "V1 1 0 PWL (0 0 1M 5)\n",
         "V1 1 0 PWL (0 0 1M 5)\n", "V1 1 0 PWL (0 0 1M 5)\n"},
        {kTypeIsource, {0, 1}, {{kAttrPart, "I1"}, {kAttrValue, ""}}, "I1 0 1 0\n", "I1 0 1 0\n", "I1 0 1 0\n"},
        // Controlled sources: the controlling pins get a resistor or a sense source of their own.
        {28, {1, 0, 2, 0}, {{kAttrPart, "E1"}, {kAttrValue, "10"}}, "E1 1 0 2 0 10\nRE1 2 0 1G;added by E1\n",
         "E1 1 0 2 0 10\nRE1 2 0 1G;added by E1\n", "E1 1 0 2 0 10\nRE1 2 0 1G;added by E1\n"},
        {26, {1, 0, 2, 0}, {{kAttrPart, "G1"}, {kAttrValue, "1m"}}, "G1 1 0 2 0 1M\nRG1 2 0 1G ;added by G1\n",
         "G1 1 0 2 0 1M\nRG1 2 0 1G ;added by G1\n", "G1 1 0 2 0 1M\nRG1 2 0 1G ;added by G1\n"},
        {27, {1, 0, 2, 3}, {{kAttrPart, "F1"}, {kAttrValue, "2"}}, "F1 1 0 VF1 2\nVF1 2 3 0 ;added by F1\n",
         "F1 1 0 VF1 2\nVF1 2 3 0 ;added by F1\n", "F1 1 0 VF1 2\nVF1 2 3 0 ;added by F1\n"},
        {29, {1, 0, 2, 3}, {{kAttrPart, "H1"}, {kAttrValue, "1k"}}, "H1 1 0 VH1 {1K}\nVH1 2 3 0 ;added by H1\n",
         "H1 1 0 VH1 {1K}\nVH1 2 3 0 ;added by H1\n", "H1 1 0 VH1 {1K}\nVH1 2 3 0 ;added by H1\n"},
        {kTypeTransformer, {1, 2, 3, 4}, {{kAttrPart, "K1"}, {kAttrValue, "1m,4m,0.9"}},
         "K1 L1_1 L1_2 0.9\nL1_1 3 4 0.001 ;added by K1\nL1_2 1 2 0.004 ;added by K1\n",
         "K1 L1_1 L1_2 0.9\nL1_1 3 4 0.001 ;added by K1\nL1_2 1 2 0.004 ;added by K1\n",
         "K1 L1_1 L1_2 0.9\nL1_1 3 4 0.001 ;added by K1\nL1_2 1 2 0.004 ;added by K1\n"},
        {kTypeK, {}, {{kAttrPart, "K2"}, {21, "1 2 3"}, {22, "0.9"}}, "K2 L1 L2 L3 0.9\n", "K2 L1 L2 L3 0.9\n",
         "K21 1 2 0.9\nK22 1 3 0.9\nK23 2 3 0.9\n"},
        // Behavioural sources and switches: none in SPICE 2G.
        {31, {1, 0, 2, 0}, {{kAttrPart, "G1"}, {24, "1/(1+s/6283.2)"}},
         "G1 1 0 LAPLACE {V(2,0)} = {1/(1+S/6283.2)}\nRG1 2 0 1G ;added by G1\n",
         "G1 1 0 LAPLACE {V(2,0)} = {1/(1+S/6283.2)}\nRG1 2 0 1G ;added by G1\n",
         "***\n* Error: LFIofV G1 not supported by SPICE\n* Nodes: 1 0 2 0\n* Attributes:\n*   LAPLACE: 1/(1+S/6283.2)\n"},
        {131, {1, 0, 2, 0}, {{kAttrPart, "G2"}, {37, "1/(1+z)"}, {36, "1k"}},
         "G2 1 0 LAPLACE {V(2,0)} = {1/(1+(EXP(S/(1K))))}\nRG2 2 0 1G ;added by G2\n",
         "G2 1 0 LAPLACE {V(2,0)} = {1/(1+(EXP(S/(1K))))}\nRG2 2 0 1G ;added by G2\n",
         "***\n* Error: ZLFIofV G2 not supported by SPICE\n* Nodes: 1 0 2 0\n* Attributes:\n*   ZEXP: 1/(1+Z)\n"
         "*   CLOCK FREQUENCY: 1K\n"},
        {37, {1, 0}, {{kAttrPart, "E1"}, {kAttrValue, "2*v(3)*time"}}, "E1 1 0 VALUE = {2*V(3)*TIME}\n",
         "BE1 1 0 V = 2*V(3)*TIME\n",
         "***\n* Error: NFV E1 not supported by SPICE\n* Nodes: 1 0\n* Attributes:\n*   VALUE: 2*V(3)*TIME\n"},
        {35, {1, 0}, {{kAttrPart, "G3"}, {kAttrValue, "1m"}}, "G3 1 0 VALUE = {1M}\n", "BG3 1 0 I = 1M\n",
         "***\n* Error: NFI G3 not supported by SPICE\n* Nodes: 1 0\n* Attributes:\n*   VALUE: 1M\n"},
        {41, {1, 0, 2, 0}, {{kAttrPart, "E2"}, {23, "(0,0) (1,10)"}},
         "E2 1 0 TABLE {V(2,0)} = (0,0) (1,10)\nRE2 2 0 1G;added by E2\n",
         "E2 1 0 TABLE {V(2,0)} = (0,0) (1,10)\nRE2 2 0 1G;added by E2\n",
         "***\n* Error: NTVofV E2 not supported by SPICE\n* Nodes: 1 0 2 0\n* Attributes:\n*   TABLE: (0,0) (1,10)\n"},
        {43, {1, 0, 2, 0}, {{kAttrPart, "G4"}, {25, "(0,0,0) (1k,-3,-45)"}, {34, "DB"}},
         "G4 1 0 FREQ {V(2,0)} =DB (0,0,0) (1K,-3,-45)\nRG4 2 0 1G;added by G4\n",
         "G4 1 0 FREQ {V(2,0)} =DB (0,0,0) (1K,-3,-45)\nRG4 2 0 1G;added by G4\n",
         "***\n* Error: LTIofV G4 not supported by SPICE\n* Nodes: 1 0 2 0\n* Attributes:\n*   FREQ: (0,0,0) (1K,-3,-45)\n"
         "*   KEYWORD: DB\n"},
        {115, {1, 2, 3, 0}, {{kAttrPart, "S2"}, {kAttrModel, "SMOD"}}, "S2 1 2 3 0 SMOD\n", "S2 1 2 3 0 SMOD\n",
         "***\n* Error: S S2 not supported by SPICE\n* Nodes: 1 2 3 0\n* Attributes:\n*   MODEL: SMOD\n"},
        {116, {1, 2}, {{kAttrPart, "W1"}, {27, "V1"}, {kAttrModel, "WMOD"}}, "W1 1 2 V1 WMOD\n", "W1 1 2 V1 WMOD\n",
         "***\n* Error: W W1 not supported by SPICE\n* Nodes: 1 2\n* Attributes:\n*   REF: V1\n*   MODEL: WMOD\n"},
        {116, {1, 2}, {{kAttrPart, "W2"}, {kAttrModel, "WMOD"}}, "W2 1 2 V WMOD\n", "W2 1 2 V WMOD\n",
         "***\n* Error: W W2 not supported by SPICE\n* Nodes: 1 2\n* Attributes:\n*   MODEL: WMOD\n"},
        {129, {1, 0}, {{kAttrPart, "V1"}, {kAttrValue, "5"}}, "V1 1 0 0 5\n", "V1 1 0 0 5\n", "V1 1 0 0 5\n"},
        {kTypeSwitch, {1, 2, 3, 0}, {{kAttrPart, "S1"}, {kAttrValue, "1V,2V,1m,1G"}},
         "***\n* Error: Switch S1 not supported by SPICE\n* Nodes: 1 2 3 0\n* Attributes:\n*   VALUE: 1V,2V,1m,1G\n",
         "***\n* Error: Switch S1 not supported by SPICE\n* Nodes: 1 2 3 0\n* Attributes:\n*   VALUE: 1V,2V,1m,1G\n",
         "***\n* Error: Switch S1 not supported by SPICE\n* Nodes: 1 2 3 0\n* Attributes:\n*   VALUE: 1V,2V,1m,1G\n"},
    };
    for (const Case& c : cases) {
        const char* expected[] = {c.pspice, c.spice3, c.spice2g};
        // Must stay in the same order as the expected texts above, since one index is used for
        // both.
        const SpiceDialect dialects[] = {kSpiceDialectPSpice, kSpiceDialect3, kSpiceDialect2G};
        for (int d = 0; d < 3; ++d) {
            // A new circuit for each dialect keeps a part of the previous round from being written
            // as well, or from taking the name this one needs.
            NewCircuit();
            Part(c.type, c.nodes, c.attributes);
            std::string want = expected[d];
            // The cast to unsigned char is needed because toupper is undefined for negative char
            // values.
            if (dialects[d] == kSpiceDialect2G)
                for (char& ch : want) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            std::string got = Lines(dialects[d]);
            // SPICE 2G is upper-cased as the file is written.
            if (dialects[d] == kSpiceDialect2G) got = text::WrapNetlistEntry(got, 80, kSpiceDialect2G);
            EXPECT_EQ(want, got) << c.attributes.front().second << " in " << dialects[d];
        }
    }
}

// A .PARAM keeps its name in the netlist and gets braces of its own. "RV" alone becomes {RV};
// "RV*2" is an expression as well, so it gets a second pair: {{RV}*2}.
TEST_F(SpiceNetlistTest, ParametersInBracesAndTheFrequencyNote) {
    GridTextObject* param = doc_->NewGridText();
    SetString(&param->text, ".PARAM RV=2k");
    param->page = 0;
    Part(kTypeResistor, {1, 0}, {{kAttrPart, "R1"}, {kAttrValue, "RV"}});
    Part(kTypeResistor, {1, 2}, {{kAttrPart, "R2"}, {kAttrValue, "RV*2"}, {kAttrFreq, "1k+f"}});
    EXPECT_EQ("R1 1 0 {RV}\nR2 1 2 {{RV}*2}\n", Lines(kSpiceDialectPSpice));
    // The note about FREQ appears only when AC is among the analyses; the transient run above
    // writes the same part without it. The note quotes the attribute as typed, in lower case.
    EXPECT_EQ("R1 1 0 {RV}\nR2 1 2 {{RV}*2};'FREQ=1k+f' ignored.\n",
              Lines(kSpiceDialectPSpice, text::kTranslateTransient | text::kTranslateAc));
    // Values that must not get braces include those where a sign is no operator, such as "1e-3"
    // and "-2", and "{x}", which has them already. A bare name such as "RV" counts as an
    // expression.
    for (const auto& [value, expression] : std::vector<std::pair<const char*, bool>>{
             {"10k", false}, {"1.5MEG", false}, {"1e-3", false}, {"10k*2", true}, {"{x}", false}, {"RV", true}, {"-2", false}})
        EXPECT_EQ(expression, text::IsExpressionValue(value)) << value;
}

// The pulse model gives points in time, while PULSE wants durations. From P1=1n, P2=2n, P3=5n,
// P4=6n and P5=10n come the delay 1n, the rise P2-P1=1n, the fall P4-P3=1n, the width P3-P2=3n and
// the period 10n. The sine's phase turns from radians into degrees: 1.5707963 becomes 90.
TEST_F(SpiceNetlistTest, PulseAndSineModelsGoIntoTheirSources) {
    for (const char* model : {".MODEL P1 PUL (P1=1n P2=2n P3=5n P4=6n P5=10n)",
                              ".MODEL S1 SIN (F=1k A=2 PH=1.5707963 TAU=1m)"}) {
        GridTextObject* t = doc_->NewGridText();
        SetString(&t->text, model);
        t->page = 0;
    }
    Part(kTypePulseSource, {1, 0}, {{kAttrPart, "V1"}, {kAttrModel, "P1"}});
    Part(kTypeSineSource, {2, 0}, {{kAttrPart, "V2"}, {kAttrModel, "S1"}});
    // The sine source drives an interior node and reaches its real node 2 through the added
    // resistor RV2 of 0.001. TAU has no place in the SIN written here, so a comment line reports
    // it instead of dropping it silently.
    EXPECT_EQ("V1 1 0 AC 1 DC 0 PULSE (0 5 1e-09 1e-09 1e-09 3e-09 1e-08)\n"
              "V2 INTERIOR_NONE1 0 AC 1 SIN (0 2 1K 0 0 90)\nRV2 2 INTERIOR_NONE1 0.001 ;added by V2\n"
              "* V2: TAU=1M not carried over\n",
              Lines(kSpiceDialectPSpice, text::kTranslateAc));
    // SPICE 2G has no phase and no parentheses.
    const std::string old = Lines(kSpiceDialect2G);
    // The same seven numbers without parentheses. The exponents are still in lower case because
    // Lines returns the text before the upper-casing for SPICE 2G, which WrapNetlistEntry does.
    EXPECT_NE(std::string::npos, old.find("PULSE 0 5 1e-09 1e-09 1e-09 3e-09 1e-08\n")) << old;
    EXPECT_NE(std::string::npos, old.find(" SIN 0 2 1K 0 0\n")) << old;
}

// The table is written in decibels and degrees: 20*log10(0.01) is -40, and a real positive value
// has phase 0.
TEST_F(SpiceNetlistTest, AnNPortWritesItsFrequencyTables) {
    // A one-port conductance of 10 mS (-40 dB) at two frequencies.
    dir_.Write("port.s1p", "# Hz Y RI R 50\n1000 0.01 0\n2000 0.01 0\n");
    // Starts a new circuit each time, so the one-port on nodes 3 and 0 is its only part and the
    // text can be compared from its first character.
    const auto place = [&](const char* file) {
        NewCircuit();
        SchematicObject* part = Part(kTypeNPort, {3, 0}, {{kAttrPart, "X1"}});
        SetAttribute(doc_.get(), part, kAttrFile, file);
    };
    place("port.s1p");
    const std::string lines = Lines(kSpiceDialectPSpice);
    // The row for 1000 Hz: frequency, decibels, degrees. The file has only two points, yet a row
    // at 1100 Hz is expected next, so the table is filled in between them, up to the last point at
    // 2000 Hz.
    const std::string row = "\n+(1.0000000000000000e+03,-4.0000000000000000e+01,0.0000000000000000e+00)";
    EXPECT_EQ(0u, lines.find("G_Y00_X1 3 0 FREQ {V(3,0)} =DB DEG " + row +
                      "\n+(1.1000000000000000e+03,-4.0000000000000000e+01,0.0000000000000000e+00)"))
        << lines;
    EXPECT_NE(std::string::npos, lines.find("+(2.0000000000000000e+03,-4.0000000000000000e+01,0.0000000000000000e+00)"
                                            " ; Expanded from X1\n"))
        << lines;
    // The port also gets a 1G resistor across the same two nodes, marked with the part it was
    // expanded from.
    EXPECT_NE(std::string::npos, lines.find("\nR_Y00_X1 3 0 1G ; Expanded from X1\n")) << lines;
    place("port.s1p");
    EXPECT_EQ(0u, Lines(kSpiceDialect2G).find("***\n* Error: ")) << "no frequency tables in SPICE 2G";

    // A file that is not there stops the translation with a message naming the part.
    std::vector<int> shown;
    ScopedTestReporter reporter([&](const MessageRequest& r) {
        shown.push_back(r.component() ? r.code() : -1);
        return 0;
    });
    place("missing.s1p");
    // The stages are called one by one here because Lines expects WriteDeviceLines to succeed and
    // would record the intended error as a failure.
    text::SpiceTranslation().dialect = kSpiceDialect3;
    doc_->translating = true;
    text::AssignSpiceNames(doc_.get());
    ASSERT_EQ(0, LoadCircuitDefinitions(doc_.get()));
    text::NetlistLineList out;
    EXPECT_NE(0, text::WriteDeviceLines(doc_.get(), 1, out));
    EXPECT_EQ(1u, shown.size());
}

TEST_F(SpiceNetlistTest, ATransformerWithoutThreeNumbersStopsTheTranslation) {
    std::vector<int> shown;
    // A message without a component is recorded as -1, so the later check for a positive code also
    // proves that the message names its part.
    ScopedTestReporter reporter([&](const MessageRequest& r) {
        shown.push_back(r.component() ? r.code() : -1);
        return 0;
    });
    // A transformer with two numbers; a z-domain source without its clock.
    const std::vector<std::pair<int, std::vector<std::pair<int, const char*>>>> cases = {
        {kTypeTransformer, {{kAttrPart, "K1"}, {kAttrValue, "1m,4m"}}},
        {131, {{kAttrPart, "G1"}, {37, "1/(1+z)"}}},
    };
    // Both cases lack one input. "1m,4m" has no coupling as its third number, and the type 131
    // source has no attribute 36, the clock that DeviceLinesByDialect gives as "1k".
    for (const auto& [type, attributes] : cases) {
        shown.clear();
        NewCircuit();
        Part(type, {1, 2, 3, 4}, attributes);
        text::SpiceTranslation().dialect = kSpiceDialectPSpice;
        doc_->translating = true;
        text::AssignSpiceNames(doc_.get());
        ASSERT_EQ(0, LoadCircuitDefinitions(doc_.get()));
        text::NetlistLineList lines;
        // Both parts must stop with the same error code, and the message must be shown once, not
        // repeated by the callers on the way out.
        EXPECT_EQ(15055, text::WriteDeviceLines(doc_.get(), 1, lines)) << type;
        ASSERT_EQ(1u, shown.size()) << type;
        EXPECT_GT(shown[0], 0) << "the message names the part";
    }
}

TEST_F(SpiceNetlistTest, TransferFunctionAndSensitivityStatements) {
    // What the Transfer Function and Sensitivity dialogs keep for the circuit.
    ASSERT_EQ(0, LoadCircuitDefinitions(doc_.get()));
    StatementState* state = GetStatementState(doc_.get());
    ASSERT_NE(state, nullptr);
    // .TF is written with the output first and the input second. Two outputs are kept here, but
    // only the first, V(OUT), is expected in the statement.
    state->transferInput = "V1";
    state->transferOutputs = {"V(OUT)", "V(IN)"};
    // Entries 0 and 3 are filled and those between left empty, so the expected ".SENS V(OUT)
    // I(R1)" shows that empty entries are skipped without leaving gaps.
    state->sensitivityOutputs[0] = "V(OUT)";
    state->sensitivityOutputs[3] = "I(R1)";
    struct Case {
        int analyses;
        const char* block;
    } cases[] = {
        {text::kTranslateTransferFunction, ".TF V(OUT) V1\n"},
        {text::kTranslateSensitivity, ".SENS V(OUT) I(R1)\n"},
        {text::kTranslateTransferFunction | text::kTranslateSensitivity, ".TF V(OUT) V1\n.SENS V(OUT) I(R1)\n"},
        {0, ""},
    };
    for (const Case& c : cases) {
        text::SpiceTranslation().analyses = c.analyses;
        text::NetlistLineList lines;
        EXPECT_EQ(0, text::WriteAnalysisBlock(doc_.get(), false, false, lines));
        std::string out;
        for (const text::NetlistLine& line : lines) out += line.lineText;
        EXPECT_EQ(c.block, out) << c.analyses;
    }
}

// Sorting fills the slots of sortable lines and leaves the others where they are. In group 2 the
// slots held R2, C1 and A1 with "B copied" third; afterwards they hold A1, C1 and R2, and "B
// copied" is still third. Names compare by number, so R9 precedes R10, and the title stays first
// although it contains R99.
TEST_F(SpiceNetlistTest, DeviceLinesSortByNameWithinTheirPlaces) {
    text::NetlistLineList lines;
    text::AddNetlistLine(lines, 1, "title R99\n");
    text::AddNetlistLine(lines, 1, "R10 1 0 1K\n");
    text::AddNetlistLine(lines, 1, "* a comment\n");
    text::AddNetlistLine(lines, 1, "R9 1 0 1K\n");
    text::AddNetlistLine(lines, 0, "*\n");
    text::AddNetlistLine(lines, 2, "R2 1 0 1\n");
    text::AddNetlistLine(lines, 2, "C1 1 0 1\n");
    // AddNetlistLine returns the entry it added, so the flag is set on it directly, before the
    // next line is added.
    text::AddNetlistLine(lines, 2, "B copied\n").sortable = false;
    text::AddNetlistLine(lines, 2, "A1 1 0 1\n");
    text::SortNetlistLines(lines);
    std::string out;
    for (const text::NetlistLine& line : lines) out += line.lineText;
    EXPECT_EQ("title R99\nR9 1 0 1K\n* a comment\nR10 1 0 1K\n*\nA1 1 0 1\nC1 1 0 1\nB copied\nR2 1 0 1\n", out);
}

// At width 16, "V1 1 0 PWL 0 0" has 14 characters and " 1m" would make 17, so the line breaks
// there; the rest, "+ 1m 1 2m 0 3m 1", is exactly 16 and stays whole. Without a space to break at,
// a line breaks after a comma, as inside PWL(...). A device line continues with "+", a comment
// with another "*".
TEST_F(SpiceNetlistTest, LongLinesContinue) {
    // Used twice below: once with its ";" after a possible break, and once behind an earlier ";",
    // where the whole line must stay in one piece however long it is.
    const std::string words = "R1 1 2 1K TC=0.001,0.0002 ; a comment that is long enough to pass the width of the line";
    struct Case {
        std::string entry;
        int width;
        SpiceDialect dialect;
        std::string written;
    } cases[] = {
        {"R1 1 2 1k\n", 80, kSpiceDialectPSpice, "R1 1 2 1k\n"},
        {"R1 1 2 1k\n", 80, kSpiceDialect2G, "R1 1 2 1K\n"},
        {"V1 1 0 PWL 0 0 1m 1 2m 0 3m 1\n", 16, kSpiceDialectPSpice, "V1 1 0 PWL 0 0\n+ 1m 1 2m 0 3m 1\n"},
        {"* a comment that goes on and on\n", 16, kSpiceDialectPSpice, "* a comment\n* that goes on\n* and on\n"},
        {"V1 1 0 PWL(0,0,1m,1,2m,0)\n", 16, kSpiceDialectPSpice, "V1 1 0\n+ PWL(0,0,1m,1,\n+ 2m,0)\n"},
        // Nothing is broken after a ";" (a comment would lose its mark).
        {words + "\n", 20, kSpiceDialectPSpice,
         "R1 1 2 1K\n+ TC=0.001,0.0002 ; a comment that is long enough to pass the width of the line\n"},
        {"R1 1 2 ; " + words + "\n", 20, kSpiceDialectPSpice, "R1 1 2 ; " + words + "\n"},
        // A continuation already there is not doubled.
        {"V1 1 0 PWL 0 0 1m 1\n+ 2m 0 3m 1 4m 0 5m 1\n", 16, kSpiceDialectPSpice,
         "V1 1 0 PWL 0 0\n+ 1m 1\n+ 2m 0 3m 1 4m\n+ 0 5m 1\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.written, text::WrapNetlistEntry(c.entry, c.width, c.dialect)) << c.entry;
}

TEST_F(SpiceNetlistTest, OptionsByDialect) {
    const std::string pspice = OptionsLine(kSpiceDialectPSpice, false, nullptr);
    const std::string spice3 = OptionsLine(kSpiceDialect3, false, nullptr);
    const std::string spice2g = OptionsLine(kSpiceDialect2G, false, nullptr);
    for (const std::string* line : {&pspice, &spice3, &spice2g}) {
        // With a start position of 0, rfind can match only at the beginning, so this is a prefix
        // test.
        EXPECT_EQ(0u, line->rfind(".OPTIONS ACCT LIST OPTS ABSTOL=", 0)) << *line;
        EXPECT_EQ(std::string::npos, line->find("DEFAD")) << *line;
        EXPECT_EQ(std::string::npos, line->find("SEED")) << *line;
        EXPECT_NE(std::string::npos, line->find(" RELTOL=0.001")) << *line;
    }
    EXPECT_EQ(std::string::npos, spice2g.find("DIG"));
    EXPECT_EQ(std::string::npos, spice2g.find("METHOD"));
    EXPECT_NE(std::string::npos, pspice.find(" DIGFREQ="));
    EXPECT_EQ(std::string::npos, pspice.find("METHOD"));
    EXPECT_EQ(std::string::npos, pspice.find("LTHRESH"));
    // " METHOD=TRAP" is 12 characters long, so finding it at size minus 12 proves that it ends the
    // line, with no newline after it.
    EXPECT_EQ(spice3.size() - 12, spice3.rfind(" METHOD=TRAP"));
    // The digital options and NOOUTMSG are PSpice's own.
    EXPECT_EQ(std::string::npos, spice3.find("DIG")) << spice3;
    EXPECT_EQ(std::string::npos, spice3.find("NOOUTMSG")) << spice3;
    // Wrapped for the Global Settings dialog: no line longer than WIDTH.
    const std::string wrapped = OptionsLine(kSpiceDialect3, true, "+");
    size_t start = 0;
    // Measures the text between newlines, without the newline itself, against 80 columns. The
    // character after a newline must be the "+" passed in as the continuation mark, so the text
    // may not end in a newline either.
    for (size_t end; (end = wrapped.find('\n', start)) != std::string::npos; start = end + 1) {
        EXPECT_LE(end - start, 80u);
        EXPECT_EQ('+', wrapped[end + 1]);
    }
}

TEST_F(SpiceNetlistTest, HeaderAndFileErrors) {
    ShowWindows();
    const twtest::TempDir& dir = dir_;
    std::vector<int> shown;
    ScopedTestReporter reporter([&](const MessageRequest& r) {
        shown.push_back(r.code());
        return 0;
    });
    // R10 is placed before R9 so that the expected order, R9 first, can only come from sorting by
    // number.
    Part(kTypeResistor, {1, 0}, {{kAttrPart, "R10"}, {kAttrValue, "1k"}});
    Part(kTypeResistor, {1, 0}, {{kAttrPart, "R9"}, {kAttrValue, "1k"}});
    doc_->translating = true;
    ASSERT_EQ(0, LoadCircuitDefinitions(doc_.get()));
    // Without the .OPTIONS line the netlist runs straight from the devices to .PROBE and .END, so
    // its end can be compared as one piece.
    text::SpiceTranslation().writeOptions = false;
    const std::string path = dir.File("out.ckt");
    // The percent sign in the title checks that the title is not used as a format string; it has
    // to arrive unchanged in the first line.
    EXPECT_EQ(0, text::RunSpiceTranslation(doc_.get(), 0, path.c_str(), "100% gain"));
    const std::string written = twtest::ReadWholeFile(path);
    EXPECT_EQ(0u, written.find("100% gain Multiple Analysis\r\n")) << written;
    EXPECT_NE(std::string::npos, written.find("* Converted From Tarnwick Source file to PSPICE\r\n*\r\nR9 1 0 1K\r\n"
                                               "R10 1 0 1K\r\n*\r\n.PROBE\r\n.END\r\n"))
        << written;
    EXPECT_TRUE(shown.empty());
    // A folder that is not there: the file error, nothing shown.
    const std::string bad = dir.File("missing/out.ckt");
    EXPECT_NE(0, text::RunSpiceTranslation(doc_.get(), text::kTranslateTransient, bad.c_str(), "t"));
    // The successful run before reported nothing, so this one message belongs to the missing
    // folder. The loop below then checks that no document was left open under the path that
    // failed.
    EXPECT_EQ(1u, shown.size());
    bool open = false;
    for (CDoc* d = FirstDocument(); d; d = d->NextDocument()) open = open || bad == d->PathName();
    EXPECT_FALSE(open);
    // The names stay on the parts for the next translation to recompute.
    EXPECT_STREQ("R9", GetAttributeText(static_cast<SchematicObject*>(doc_->objects.first->next), kAttrSpiceName));
}

TEST_F(SpiceNetlistTest, TwoThousandPartsTranslateQuickly) {
    for (int k = 0; k < 2000; ++k) {
        const std::string name = std::to_string(k + 1);
        // Even k gives capacitors, odd k resistors, named by number alone. The capacitors are
        // therefore C1, C3, C5 and so on, and sorting puts C3 directly after C1, which the check
        // below looks for.
        Part(k % 2 ? kTypeResistor : kTypeCapacitor, {k + 1, k + 2}, {{kAttrPart, name.c_str()}, {kAttrValue, "1k"}});
    }
    // The time covers everything Lines does: naming, loading definitions, preparing models,
    // writing and sorting.
    const auto start = std::chrono::steady_clock::now();
    const std::string lines = Lines(kSpiceDialectPSpice);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_NE(lines.find("C1 1 2 1K\nC3 3 4 1K\n"), std::string::npos);
    // Naming each part is a look-up, not a walk over the others (0.3 s in a
    // sanitized debug build).
    EXPECT_LT(seconds, 2.0);
}

// Each opamp model becomes one macro of ordinary elements, by its level.
TEST_F(SpiceNetlistTest, OpampModelsBecomeMacros) {
    ShowWindows();
    ModelText(".MODEL OA1 OPA (LEVEL=1 A=100k ROUTDC=50 ROUTAC=25)");
    ModelText(".MODEL OA2 OPA (LEVEL=2 A=100k ROUTDC=50 ROUTAC=25 GBW=1MEG PM=60 SRP=1MEG SRN=1MEG)");
    ModelText(".MODEL OA3 OPA (LEVEL=3 TYPE=3 VOFF=1m T_ABS=35)");
    ModelText(".MODEL OA4 OPA (LEVEL=4)");
    // X1 and X2 use the same model with different output nodes, so the text needs two calls but a
    // single OA1 macro. The fourth pin is the output, and it has its own node in each of the five
    // parts.
    Part(kTypeOpamp, {1, 2, 3, 4, 5}, {{kAttrPart, "X1"}, {kAttrModel, "OA1"}});
    Part(kTypeOpamp, {6, 2, 3, 7, 5}, {{kAttrPart, "X2"}, {kAttrModel, "OA1"}});
    Part(kTypeOpamp, {1, 2, 3, 8, 5}, {{kAttrPart, "X3"}, {kAttrModel, "OA2"}});
    Part(kTypeOpamp, {1, 2, 3, 9, 5}, {{kAttrPart, "X4"}, {kAttrModel, "OA3"}});
    Part(kTypeOpamp, {1, 2, 3, 10, 5}, {{kAttrPart, "X5"}, {kAttrModel, "OA4"}});
    const std::string pspice = Translate(kSpiceDialectPSpice);
    EXPECT_NE(std::string::npos, pspice.find("X1 1 2 3 4 5 OA1\nX2 6 2 3 7 5 OA1\n")) << pspice;
    // Two parts of one model share one macro; A / Rout and Rout.
    const size_t first = pspice.find(".SUBCKT OA1 1 2 3 4 5\n");
    ASSERT_NE(std::string::npos, first) << pspice;
    EXPECT_EQ(std::string::npos, pspice.find(".SUBCKT OA1 ", first + 1));
    EXPECT_NE(std::string::npos, pspice.find("* OPAMP\n* PINS:  1=NC+ 2=NC- 3=VEE 4=VO 5=VCC\n.SUBCKT OA1"));
    // ROUT is ROUTDC + ROUTAC = 50 + 25 = 75, and GOUT is A / ROUT = 100k / 75 = 1333.33.
    EXPECT_NE(std::string::npos,
              pspice.find("GOUT 0 4 1 2 1333.33\nRIN 1 2 1G\nROUT 4 0 75\nRSUPMIN  3 0 1\nRSUPPLUS 5 0 1\n"
                          ".ENDS OA1\n*\n"))
        << pspice;
    // Level 2: the first pole from GBW / A, slew limits in a table.
    EXPECT_NE(std::string::npos, pspice.find("C1 6 0 0.000212207\n")) << pspice;
    // The pole is at GBW / A = 1MEG / 100k = 10 Hz, and C1 = 1 / (2*pi*10*75) = 0.000212207. The
    // table ends at the input where slewing begins, SRP / (2*pi*GBW) = 0.159155; times the stage's
    // 0.618879 this gives 0.0984976.
    EXPECT_NE(std::string::npos, pspice.find("G1 0 6 TABLE {V(1,2)} = (-0.159155,-0.0984976) (0.159155,0.0984976)\n"))
        << pspice;
    // The gain is spread over equal stages loaded with 75 ohms: the cube root of 100k is 46.4159,
    // and divided by 75 that is 0.618879.
    EXPECT_NE(std::string::npos, pspice.find("GOUT 0 4 7 0 0.618879\n")) << pspice;
    // Level 3 with JFET inputs: a source of tail current, the second JFET's
    // threshold moved by the offset, the temperature carried over.
    EXPECT_NE(std::string::npos, pspice.find("ISS 5 10 ")) << pspice;
    EXPECT_NE(std::string::npos, pspice.find("J1 6 2 8 J1\nJ2 7 1 9 J2\n")) << pspice;
    EXPECT_NE(std::string::npos, pspice.find(".MODEL D D ( T_ABS=35)\n")) << pspice;
    const size_t j2 = pspice.find(".MODEL J2 PJF (BETA=");
    ASSERT_NE(std::string::npos, j2) << pspice;
    // The text searched for has 21 characters before its newline. Adding 21 to its position must
    // give the first newline after the start of J2's model, which proves that the text ends that
    // very line and not a later one. The threshold -1.999 is -2 moved by VOFF=1m.
    EXPECT_EQ(pspice.find('\n', j2), pspice.find(" VTO=-1.999 T_ABS=35)\n", j2) + 21) << pspice.substr(j2);
    // Other levels: an empty macro.
    EXPECT_NE(std::string::npos, pspice.find(".SUBCKT OA4 1 2 3 4 5\n.ENDS OA4\n")) << pspice;
    // SPICE 2G has no tables: level 2 is linear.
    const std::string old = Translate(kSpiceDialect2G, "old.ckt");
    // The same 0.618879 as in the PSpice table, now as a plain gain and so without the slew limit.
    EXPECT_NE(std::string::npos, old.find("G1 0 6 1 2 0.618879\n")) << old;
    EXPECT_EQ(std::string::npos, old.find("TABLE")) << old;
}

// Make SUBCKT: the circuit as a subcircuit of the given pins, and a library
// component that places it.
TEST_F(SpiceNetlistTest, MakeSubcircuitWritesTheDefinitionAndItsComponent) {
    ShowWindows();
    // The component library made here goes under the program directory, so that is pointed at the
    // test's folder and put back at the end.
    SetProgramDirectory(dir_.c_str());
    Part(kTypeResistor, {1, 2}, {{kAttrPart, "R1"}, {kAttrValue, "1k"}});
    Part(kTypeResistor, {2, 3}, {{kAttrPart, "R2"}, {kAttrValue, "2k"}});
    // Four entries make index 3 valid. Only CLK gets an entry with kind 1, which is why its pin is
    // expected as 'd' while IN stays 'a'.
    doc_->build.nodeNames.resize(4);
    doc_->build.nodeNames[3].name = "CLK";
    doc_->build.nodeNames[3].node = 3;
    doc_->build.nodeNames[3].level = 1;
    doc_->build.nodeNames[3].kind = 1;
    text::SpiceTranslationSettings& s = text::SpiceTranslation();
    s.makeSubcircuit = true;
    s.subcircuitName = "DIVIDER";
    // A comma and a double space separate the pins on purpose: both must count as one separator
    // and give three pins, not empty ones in between.
    s.subcircuitPins = "IN,OUT  CLK";
    // Two analyses are requested, yet neither .TRAN nor .AC may appear in the file: a subcircuit
    // definition carries no analyses.
    s.analyses = text::kTranslateTransient | text::kTranslateAc;
    const std::string written = Translate(kSpiceDialectPSpice, "divider.lib");
    EXPECT_NE(std::string::npos, written.find("\n.SUBCKT DIVIDER IN OUT CLK \nR1 1 2 1K\nR2 2 3 2K\n.ENDS DIVIDER\n*\n"))
        << written;
    // ".END" is searched for with its newline, because ".ENDS DIVIDER" contains the same four
    // characters and has to be there.
    for (const char* absent : {".END\n", ".PROBE", ".TRAN", ".AC", ".OPTIONS"})
        EXPECT_EQ(std::string::npos, written.find(absent)) << absent << "\n" << written;
    EXPECT_TRUE(s.subcircuitMade);
    const ComponentDef* made = FindComponentByName("DIVIDER");
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(kTypeSubckt, made->type);
    EXPECT_TRUE(made->IsAutoMacro());
    ASSERT_EQ(3, made->pinCount);
    char pin[kPinNameSize];
    EXPECT_STREQ("OUT", made->GetPinName(1, pin, sizeof pin));
    EXPECT_EQ('a', made->PinKind(0));
    EXPECT_EQ('d', made->PinKind(2));
    ComponentLibrary* library = LibraryOfDefinition(made);
    ASSERT_NE(nullptr, library);
    EXPECT_NE(std::string::npos, library->path.find("Subckt.cmp"));
    // Not modified means that the new component has already been saved to its library file.
    EXPECT_FALSE(library->modified);
    const ComponentGroup* group = library->root.FindGroupById(made->groupId);
    ASSERT_NE(nullptr, group);
    EXPECT_EQ("Subckt", group->name);
    // Made again under the name: the same component, its pins replaced.
    s.existingComponent = made;
    s.subcircuitPins = "A B";
    Translate(kSpiceDialectPSpice, "divider.lib");
    // The pointer must be the same as before: the definition is changed in place, so parts that
    // already refer to it stay valid.
    EXPECT_EQ(made, FindComponentByName("DIVIDER"));
    EXPECT_EQ(2, made->pinCount);
    // Counts down because removing a library shifts the ones after it; the indexes still to be
    // visited do not change. The library is removed so that DIVIDER is not found by later tests.
    for (int i = ComponentLibraryCount() - 1; i >= 0; --i)
        if (ComponentLibraryAt(i) == library) RemoveLibraryAt(i);
    SetProgramDirectory("");
}
// A real option is written as the user typed it when that reads as its
// value; otherwise, and for integers, as the number.
TEST_F(SpiceNetlistTest, OptionsKeepTheirTypedTexts) {
    // ABSTOL has the value 1e-12 here. "1pA" reads as that and is kept, while "2pA", an empty text
    // and "1p junk" fall back to the number. ITL1 is an integer, so "1e2" is written as 100. The
    // space after each expected text makes sure that the whole value is matched.
    const struct {
        const char* keyword;
        const char* typed;
        const char* written;
    } cases[] = {
        {"ABSTOL", "1pA", " ABSTOL=1pA "},
        {"ABSTOL", "2pA", " ABSTOL=1e-12 "},  // typed, but the value is another
        {"ABSTOL", "", " ABSTOL=1e-12 "},
        {"ABSTOL", "1p junk", " ABSTOL=1e-12 "},
        {"RELTOL", ".001", " RELTOL=.001 "},
        {"ITL1", "1e2", " ITL1=100 "},
    };
    for (const auto& c : cases) {
        // One text per option row, new for each case, so only the option under test has a typed
        // text.
        std::string typed[kOptionCount];
        typed[FindOptionRow(c.keyword)] = c.typed;
        const std::string line = OptionsLine(kSpiceDialectPSpice, false, nullptr, nullptr, typed);
        EXPECT_NE(std::string::npos, line.find(c.written)) << c.typed << "\n" << line;
    }
}

// PSpice and SPICE3 name the model libraries the circuit names (the master
// library is the program's own); SPICE 2G has no .LIB.
TEST_F(SpiceNetlistTest, LibrariesOfTheCircuitAreNamed) {
    ShowWindows();
    ModelText(".LIB \"DIODE.LIB\"");
    Part(kTypeDiode, {1, 0}, {{kAttrPart, "D1"}, {kAttrModel, "1N914"}});
    // Completed in place to the full path, which is what the netlist must name even though the
    // circuit says only DIODE.LIB.
    char diodes[kPathSize] = "DIODE.LIB";
    CompleteFilePath(diodes, kPathLibrary);
    for (SpiceDialect dialect : {kSpiceDialectPSpice, kSpiceDialect3}) {
        const std::string written = Translate(dialect);
        EXPECT_NE(std::string::npos, written.find("\n.LIB \"" + std::string(diodes) + "\"\n*\n")) << written;
        EXPECT_EQ(std::string::npos, written.find("NOM.LIB")) << written;
    }
    const std::string old = Translate(kSpiceDialect2G);
    EXPECT_EQ(std::string::npos, old.find(".LIB")) << old;
}

// While the reader keeps case (as the translate commands ask), a value is
// written as typed unless a define changed it.
TEST_F(SpiceNetlistTest, KeptCaseWritesValuesAsTyped) {
    GridTextObject* param = doc_->NewGridText();
    SetString(&param->text, ".DEFINE big 47k");
    param->page = 0;
    Part(kTypeResistor, {1, 2}, {{kAttrPart, "R1"}, {kAttrValue, "10k*2"}});
    Part(kTypeResistor, {2, 0}, {{kAttrPart, "R2"}, {kAttrValue, "1.5Meg"}});
    Part(kTypeResistor, {2, 3}, {{kAttrPart, "R3"}, {kAttrValue, "big"}});
    // Unlike a .PARAM, which keeps its name in braces, a .DEFINE is replaced by its value: R3 gets
    // 47K.
    EXPECT_EQ("R1 1 2 {10K*2}\nR2 2 0 1.5MEG\nR3 2 3 47K\n", Lines(kSpiceDialectPSpice));
    {
        // The setting lasts until the end of this block, and Lines must run inside it because it
        // loads the definitions and values again. The check after the block shows that the earlier
        // setting is restored.
        ScopedKeepCase keep;
        EXPECT_EQ("R1 1 2 {10k*2}\nR2 2 0 1.5Meg\nR3 2 3 47K\n", Lines(kSpiceDialectPSpice));
    }
    EXPECT_FALSE(ReaderOptions().keepCase);
}
// A define in a model parameter of the main circuit is written as its value.
TEST_F(SpiceNetlistTest, ModelParametersTakeTheirDefines) {
    ShowWindows();
    ModelText(".DEFINE gain 150");
    ModelText(".MODEL QX NPN (BF=gain IS=1e-14)");
    Part(kTypeNpn, {1, 2, 0}, {{kAttrPart, "Q1"}, {kAttrModel, "QX"}});
    const std::string written = Translate(kSpiceDialectPSpice);
    // BF=gain becomes BF=150, and the rest of the model is upper-cased because case is not being
    // kept: 1e-14 is written as 1E-14.
    EXPECT_NE(std::string::npos, written.find(".MODEL QX NPN (BF=150 IS=1E-14)\n")) << written;
}
}  // namespace
