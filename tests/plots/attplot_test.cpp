// The characteristic-curve window: a diode's I-V and an NPN's output family,
// run through analysis control on their test circuits, agree with the device
// equations computed here on their own; and the window's place beside its owner.
#include "plots/ui/attplot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "digital/levels.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/nodes.h"
#include "library/component_library.h"
#include "library/component_startup.h"
#include "tests/plots/runfixture.h"
#include "expr/services.h"
#include "compiler/quantities.h"
#include "core/port.h"
#include "schematic/userwaveforms.h"

namespace {

constexpr double kBoltzmann = 1.380649e-23, kCharge = 1.602176634e-19;
const double kVt = kBoltzmann * (27 + 273.15) / kCharge;

class CurvePlot : public twtest::AnalysisRunTest {
protected:
    CurvePlot() : AnalysisRunTest("tw_plots_curves") {}
    void SetUp() override {
        AnalysisRunTest::SetUp();
        RegisterDefaultComponentLibrary();
        ASSERT_EQ(LoadAllLibraries(), 0);
        circuit_.flags |= kDocFlagInternalUse;
    }
    void TearDown() override {
        document_.reset();
        FreeAllLibraries();
        AnalysisRunTest::TearDown();
    }
    SchematicObject* Part(const char* definition, const char* name, const char* model) {
        SchematicObject* o = circuit_.NewSchematicObject();
        o->objectKind = kObjectComponent;
        o->definition = FindComponentByName(definition);
        EXPECT_NE(o->definition, nullptr);
        SetAttribute(&circuit_, o, kAttrPart, name);
        SetAttribute(&circuit_, o, kAttrModel, model);
        return o;
    }
    // A part of a definition the libraries do not hold.
    SchematicObject* OwnPart(ComponentDef& definition, const char* name) {
        SchematicObject* o = circuit_.NewSchematicObject();
        o->objectKind = kObjectComponent;
        o->definition = &definition;
        SetAttribute(&circuit_, o, kAttrPart, name);
        return o;
    }
    // The (X, Y) points of each run of the first curve.
    std::vector<std::vector<std::pair<double, double>>> Runs() {
        std::vector<std::vector<std::pair<double, double>>> runs;
        const PlotCurve& c = document_->Curves.at(0);
        for (size_t r = 0; r < c.RunFirst.size(); ++r) {
            runs.emplace_back();
            for (int i = c.RunFirst[r]; i <= c.RunLast[r]; ++i)
                runs.back().push_back(
                    {document_->GetValue(c.DataColumn[kSlotX], i), document_->GetValue(c.DataColumn[kSlotY], i)});
        }
        return runs;
    }
    CCirDoc circuit_;
    std::unique_ptr<CAttDoc> document_ = std::make_unique<CAttDoc>();
};

TEST_F(CurvePlot, ADiodesForwardCurveFollowsShockley) {
    SchematicObject* d = Part("Diode", "D1", "DMOD");
    const double is = 1e-14, n = 1.5;
    const int rc = document_->RunCharacteristicCurve(&circuit_, d, 0, ".MODEL DMOD D (IS=1e-14 N=1.5)");
    EXPECT_EQ(document_->Title, "If vs. Vf");
    ASSERT_EQ(rc, 0) << FirstShown();
    const auto runs = Runs();
    // The hidden run leaves no numeric output behind.
    EXPECT_FALSE(std::filesystem::exists(dir_.File(".DNO")));
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_GT(runs[0].size(), 400u);  // .4 V to .9 V by 1 mV
    EXPECT_NEAR(runs[0].front().first, 0.4, 1e-9);
    EXPECT_NEAR(runs[0].back().first, 0.9, 1e-9);
    for (const auto& [v, i] : runs[0]) {
        const double shockley = is * (std::exp(v / (n * kVt)) - 1);
        EXPECT_NEAR(i, shockley, 2e-3 * shockley) << "at " << v;
    }
    // The circuit the run used: the battery drives the part's copy.
    ASSERT_NE(document_->TestCircuit(), nullptr);
    EXPECT_EQ(document_->Plan().analysis, 2);
}

TEST_F(CurvePlot, AnNpnsOutputFamilyFollowsTheTransportModel) {
    SchematicObject* q = Part("NPN", "Q1", "QN");
    const double is = 1e-15, bf = 80, br = 2;
    ASSERT_EQ(document_->RunCharacteristicCurve(&circuit_, q, 0, ".MODEL QN NPN (IS=1e-15 BF=80 BR=2)"), 0)
        << FirstShown();
    const auto runs = Runs();
    ASSERT_EQ(runs.size(), 11u);  // IB from 0 to 5 mA by .5 mA
    for (size_t r = 0; r < runs.size(); ++r) {
        const double ib = 0.5e-3 * static_cast<double>(r);
        ASSERT_GE(runs[r].size(), 6u);
        for (const auto& [vce, ic] : runs[r]) {
            if (vce < 0.05) continue;
            // Ebers-Moll transport form at the given base current: Ib is
            // linear in x = exp(Vbe/Vt) once Vbc = Vbe - Vce.
            const double back = std::exp(-vce / kVt);
            const double x = (ib + is / bf + is / br) / (is / bf + is / br * back);
            const double y = x * back;
            const double expected = is * (x - y) - is / br * (y - 1);
            EXPECT_NEAR(ic, expected, 2e-3 * std::fabs(expected) + 1e-9) << "IB " << ib << " Vce " << vce;
        }
    }
    // In forward activity the collector current is BF times the base current.
    EXPECT_NEAR(runs[4].back().second, bf * 2e-3, 1e-3 * bf * 2e-3);
}

// The reverse sweep follows the model's breakdown voltage from run to run.
TEST_F(CurvePlot, TheReverseSweepFollowsTheEditedBreakdownVoltage) {
    SchematicObject* d = Part("Diode", "D1", "DMOD");
    auto range = [&] {
        AnalysisSettings* s = CircuitAnalysisSettings(document_->TestCircuit());
        return std::string(s && s->kinds[2].limits[2] ? s->kinds[2].limits[2] : "");
    };
    ASSERT_EQ(document_->RunCharacteristicCurve(&circuit_, d, 1, ".MODEL DMOD D (IS=1e-14 BV=20 IBV=1e-6)"), 0)
        << FirstShown();
    EXPECT_EQ(range(), "-20.3,-19.8,.001");
    ASSERT_EQ(document_->RunCharacteristicCurve(&circuit_, d, 1, ".MODEL DMOD D (IS=1e-14 BV=12.34 IBV=1e-6)"), 0);
    EXPECT_EQ(range(), "-12.6,-12.1,.001");
    // The sweep starts short of breakdown and ends beyond it.
    const auto runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NEAR(runs[0].front().first, -12.1, 1e-9);
    EXPECT_NEAR(runs[0].back().first, -12.6, 1e-9);
    EXPECT_GT(runs[0].front().second, -1e-8);
    EXPECT_LT(runs[0].back().second, -1e-6);
}

// A Laplace filter whose definition only its circuit holds (no library part
// of that name): its Bode plot and step response follow 1/(1+s*tau).
TEST_F(CurvePlot, AKindWithoutALibraryPartPlotsItsOwnDefinition) {
    ComponentDef filter;
    filter.type = 33;  // voltage in, voltage out
    filter.SetName("MyLowPass");
    ASSERT_EQ(filter.ResizePins(4), 0);
    const int16_t at[4][2] = {{6, 0}, {6, 6}, {0, 0}, {0, 6}};
    for (int i = 0; i < 4; ++i) {
        filter.pins[i].x = at[i][0];
        filter.pins[i].y = at[i][1];
    }
    ASSERT_EQ(FindComponentByName("MyLowPass"), nullptr);
    SchematicObject* e = circuit_.NewSchematicObject();
    e->objectKind = kObjectComponent;
    e->definition = &filter;
    SetAttribute(&circuit_, e, kAttrPart, "E1");
    const double tau = 1e-6;
    SetAttribute(&circuit_, e, 24 /* LAPLACE */, "1/(1+s*1u)");
    ASSERT_EQ(CharacteristicCurveNames(33), (std::vector<std::string>{"Bode", "Step Response"}));

    ASSERT_EQ(document_->RunCharacteristicCurve(&circuit_, e, 0, ""), 0) << FirstShown();
    auto runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_GT(runs[0].size(), 10u);
    for (const auto& [f, db] : runs[0]) {
        const double w = 2 * M_PI * f * tau;
        EXPECT_NEAR(db, -10 * std::log10(1 + w * w), 0.05) << "at " << f;
    }
    // The step response: the input pulse is high from 100 ns to 500 ns.
    document_ = std::make_unique<CAttDoc>();
    ASSERT_EQ(document_->RunCharacteristicCurve(&circuit_, e, 1, ""), 0) << FirstShown();
    ASSERT_EQ(document_->CurveCount(), 2);
    const PlotCurve& out = document_->Curves.at(1);
    double highest = 0;
    for (int i = out.RunFirst[0]; i <= out.RunLast[0]; ++i)
        highest = std::max(highest, document_->GetValue(out.DataColumn[kSlotY], i));
    EXPECT_NEAR(highest, 1 - std::exp(-0.4), 0.01);
    document_.reset();
    circuit_.objects.Delete(e);
}

// The limits dialog: Plot runs with its fields and the runs keep them while it
// is open; Default runs with the generator's again; closed, edits take the
// generator's limits.
TEST_F(CurvePlot, TheLimitsDialogPlotsWithItsFieldsAndDefaultRestoresTheGenerators) {
    SchematicObject* d = Part("Diode", "D1", "DMOD");
    const std::string model = ".MODEL DMOD D (IS=1e-14 N=1.5)";
    ASSERT_EQ(document_->RunCharacteristicCurve(&circuit_, d, 0, model), 0) << FirstShown();
    auto ends = [&] {
        const auto runs = Runs();
        return runs.empty() || runs[0].empty() ? std::pair<double, double>{-1, -1}
                                               : std::pair{runs[0].front().first, runs[0].back().first};
    };
    namespace al = attlimits;
    int opened = 0;
    platform::ScopedModalAnswerer answer([&](platform::ModalRequest& r) -> int {
        auto* limits = dynamic_cast<CAttLimitsDlg*>(&r);
        if (!limits) return platform::dlgid::Cancel;
        ++opened;
        EXPECT_EQ(limits->Title(), "DC Analysis Limits");
        EXPECT_EQ(limits->GetText(al::FirstField), ".9,.4,.001");
        limits->UserSetText(al::FirstField, ".8,.5,.001");
        limits->UserClick(al::Plot);
        EXPECT_NEAR(ends().first, 0.5, 1e-9);
        EXPECT_NEAR(ends().second, 0.8, 1e-9);
        // An edit in the Attribute dialog meanwhile keeps the user's range.
        EXPECT_EQ(document_->Rerun(), 0);
        EXPECT_NEAR(ends().second, 0.8, 1e-9);
        limits->UserClick(al::Default);
        EXPECT_EQ(limits->GetText(al::FirstField), ".9,.4,.001");
        EXPECT_NEAR(ends().second, 0.9, 1e-9);
        limits->UserSetText(al::FirstField, ".7,.6,.001");
        limits->UserClick(al::Plot);
        EXPECT_NEAR(ends().second, 0.7, 1e-9);
        limits->UserClick(al::Close);
        return al::Close;
    });
    document_->EditLimits(nullptr);
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(document_->LimitsOpen());
    EXPECT_EQ(document_->Rerun(), 0);
    EXPECT_NEAR(ends().first, 0.4, 1e-9);
    EXPECT_NEAR(ends().second, 0.9, 1e-9);
}

// A "-" typed into the forward curve's sweep range is refused (5490) and
// taken out; the dialog shows what the run used.
TEST_F(CurvePlot, TheForwardCurveRefusesANegativeSweepRange) {
    SchematicObject* d = Part("Diode", "D1", "DMOD");
    ASSERT_EQ(document_->RunCharacteristicCurve(&circuit_, d, 0, ".MODEL DMOD D (IS=1e-14)"), 0) << FirstShown();
    namespace al = attlimits;
    platform::ScopedModalAnswerer answer([&](platform::ModalRequest& r) -> int {
        auto* limits = dynamic_cast<CAttLimitsDlg*>(&r);
        if (!limits) return platform::dlgid::Cancel;
        limits->UserSetText(al::FirstField, "-.8,-.5,.001");
        shown_.clear();
        limits->UserClick(al::Plot);
        EXPECT_EQ(shown_, std::vector<int>{5490});
        EXPECT_EQ(limits->GetText(al::FirstField), ".8,.5,.001");
        const auto runs = Runs();
        EXPECT_TRUE(!runs.empty() && !runs[0].empty() && std::fabs(runs[0].back().first - 0.8) < 1e-9);
        limits->UserClick(al::Close);
        return al::Close;
    });
    document_->EditLimits(nullptr);
}

// The reverse range reads the diode's breakdown figures from the compiled
// test circuit: a model that leaves BV out breaks down at 0 V, not at 100 V.
TEST_F(CurvePlot, TheReverseRangeTakesTheCompiledModelsValues) {
    SchematicObject* d = Part("Diode", "D1", "DMOD");
    ASSERT_EQ(document_->RunCharacteristicCurve(&circuit_, d, 1, ".MODEL DMOD D (IS=1e-14 RS=10)"), 0) << FirstShown();
    AnalysisSettings* s = CircuitAnalysisSettings(document_->TestCircuit());
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->kinds[2].limits[2], "-0.3,0.2,.001");
}

TEST_F(CurvePlot, APartWithoutAGeneratorRunsNothing) {
    SchematicObject* r = Part("Resistor", "R1", "");
    EXPECT_EQ(document_->RunCharacteristicCurve(&circuit_, r, 0, ""), kResultNotBuilt);
    EXPECT_EQ(document_->CurveCount(), 0);
}

TEST(PlotDialog, SitsBesideItsOwnerOnTheRoomierSide) {
    const platform::Rect work{0, 0, 1600, 1000};
    // Room on the right: owner-high and as wide as high.
    EXPECT_EQ(PlotDialogRect({100, 100, 500, 500}, work, {0, 0}), (platform::Rect{500, 100, 900, 500}));
    // An owner at the right edge: at the left edge of the work area.
    EXPECT_EQ(PlotDialogRect({1200, 100, 1600, 500}, work, {0, 0}), (platform::Rect{0, 100, 400, 500}));
    // A saved size wins; the window stays inside the work area.
    EXPECT_EQ(PlotDialogRect({100, 700, 500, 900}, work, {300, 400}), (platform::Rect{500, 600, 800, 1000}));
    // No room on either side: over the owner at the right edge.
    EXPECT_EQ(PlotDialogRect({10, 0, 1590, 400}, work, {0, 0}), (platform::Rect{1200, 0, 1600, 400}));
}

// A window opened at its kept rectangle stays where it was while that lies
// in the work area; otherwise it moves in, and only a rectangle larger than
// the work area is cut to it.
TEST(PlotDialog, KeptRectangleComesBackInsideTheWorkArea) {
    const platform::Rect work{0, 30, 1600, 1000};
    const struct {
        platform::Rect kept, expected;
    } cases[] = {
        {{200, 100, 700, 500}, {200, 100, 700, 500}},     // inside: as kept
        {{1400, 900, 1900, 1300}, {1100, 600, 1600, 1000}},  // past the right and bottom edges: moved in
        {{-300, 0, 200, 400}, {0, 30, 500, 430}},           // past the left and top edges
        {{-10, 10, 1700, 1200}, {0, 30, 1600, 1000}},       // larger than the work area: cut to it
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeptPlotDialogRect(c.kept, work), c.expected) << c.kept.left << "," << c.kept.top;
}

TEST(PlotDialog, JoinsOtherWindowsWithoutHidingThem) {
    const platform::Rect work{0, 0, 1600, 1000};
    const platform::Rect owner{500, 100, 900, 500};
    const struct {
        std::vector<platform::Rect> open;
        platform::Rect expected;
    } cases[] = {
        // None open: the lone window's place.
        {{}, {900, 100, 1300, 500}},
        // Beside taken: the owner's other side.
        {{{900, 100, 1300, 500}}, {100, 100, 500, 500}},
        // Both sides taken: below the owner (no room above).
        {{{900, 100, 1300, 500}, {100, 100, 500, 500}}, {500, 500, 900, 900}},
        // Every side taken: one title step down and right of the first place.
        {{{900, 100, 1300, 500}, {100, 100, 500, 500}, {500, 500, 900, 900}}, {930, 130, 1330, 530}},
        // That step taken too: two steps.
        {{{900, 100, 1300, 500}, {100, 100, 500, 500}, {500, 500, 900, 900}, {930, 130, 1330, 530}},
         {960, 160, 1360, 560}},
    };
    for (const auto& c : cases) EXPECT_EQ(PlotDialogRect(owner, work, {0, 0}, c.open), c.expected) << c.open.size();

    // A full-height owner at the left edge: no room around it; the cascade
    // keeps its step and gives up size at the work area's edge.
    const platform::Rect tall{0, 0, 600, 1000};
    const std::vector<platform::Rect> first{{600, 0, 1600, 1000}};
    const platform::Rect second = PlotDialogRect(tall, work, {0, 0}, first);
    EXPECT_EQ(second, (platform::Rect{630, 30, 1600, 1000}));
    std::vector<platform::Rect> two = first;
    two.push_back(second);
    const platform::Rect third = PlotDialogRect(tall, work, {0, 0}, two);
    EXPECT_EQ(third, (platform::Rect{660, 60, 1600, 1000}));

    // Beside an owner at the right, the cascade steps left, away from it.
    const platform::Rect right{1000, 100, 1400, 500};
    const std::vector<platform::Rect> taken{{0, 100, 400, 500}, {1000, 500, 1400, 900}};
    EXPECT_EQ(PlotDialogRect(right, work, {0, 0}, taken), (platform::Rect{0, 130, 370, 530}));
}

}  // namespace

namespace {

// Every generator's circuit compiles, runs and plots on the standard parts.
TEST_F(CurvePlot, EveryKindsTestCircuitRunsAndPlots) {
    const struct {
        const char* definition;
        const char* model;
        const char* modelText;
        const char* value;
    } parts[] = {
        {"Diode", "DMOD", ".MODEL DMOD D (IS=1e-14 BV=20 IBV=1e-6 RS=1)", ""},
        {"NPN", "QN", ".MODEL QN NPN (IS=1e-15 BF=100 CJE=1p CJC=1p TF=1n)", ""},
        {"PNP", "QP", ".MODEL QP PNP (IS=1e-15 BF=100 CJE=1p CJC=1p TF=1n)", ""},
        {"NJFET", "JN", ".MODEL JN NJF (VTO=-2 BETA=1m)", ""},
        {"PJFET", "JP", ".MODEL JP PJF (VTO=-2 BETA=1m)", ""},
        {"NMOS", "MN", ".MODEL MN NMOS (VTO=1 KP=20u)", ""},
        {"PMOS", "MP", ".MODEL MP PMOS (VTO=-1 KP=20u)", ""},
        {"Voltage Source", "", "", "DC 0 AC 1 0 PULSE 0 5 100n 10n 10n 400n 1u"},
        {"Current Source", "", "", "SIN 0 1m 1meg"},
        {"Battery", "", "", "5"},
        {"Pulse Source", "P1", ".MODEL P1 PUL (VZERO=0 VONE=5 P1=10n P2=20n P3=100n P4=110n P5=200n)", ""},
        {"Sine Source", "S1", ".MODEL S1 SIN (F=1MEG A=1)", ""},
    };
    for (const auto& p : parts) {
        SchematicObject* part = Part(p.definition, "X1", p.model);
        if (*p.value) SetAttribute(&circuit_, part, kAttrValue, p.value);
        SetAttribute(&circuit_, part, kAttrPart, std::string(p.definition).find("Source") != std::string::npos ||
                                                         std::string(p.definition) == "Battery"
                                                     ? "V9"
                                                     : "X1");
        const int count = static_cast<int>(CharacteristicCurveNames(part->definition->type).size());
        for (int index = 0; index < count; ++index) {
            shown_.clear();
            document_ = std::make_unique<CAttDoc>();
            EXPECT_EQ(document_->RunCharacteristicCurve(&circuit_, part, index, p.modelText), 0)
                << p.definition << " #" << index << " " << FirstShown();
            EXPECT_GT(document_->CurveCount(), 0) << p.definition << " #" << index;
        }
    }
}

}  // namespace

namespace {

// A magnetic core's B-H loop: its coupling drives L1 from the sine source,
// and the curve plots the core's flux density against its field strength.
TEST_F(CurvePlot, ACoresBhLoopPlots) {
    ScopedPort<ExprDeviceRecords> records(InstallDeviceRecords, &CompiledDeviceRecords());
    SchematicObject* k = Part("K", "K1", "KCORE");
    SetAttribute(&circuit_, k, 21 /* INDUCTORS */, "LP LS");
    SetAttribute(&circuit_, k, 22 /* COUPLING */, "1");
    ASSERT_EQ(document_->RunCharacteristicCurve(&circuit_, k, 0,
                                                ".MODEL KCORE CORE (MS=420K A=26 C=1.2 K=18 AREA=1 PATH=1)"),
              0)
        << FirstShown();
    const auto runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_GT(runs[0].size(), 10u);
    // The sine drives the core into saturation both ways, and the loop is
    // open: near H = 0 the rising and falling branches keep opposite
    // remanent flux.
    double lowH = 0, highH = 0, lowB = 0, highB = 0, remanentUp = 0, remanentDown = 0;
    for (const auto& [h, b] : runs[0]) {
        lowH = std::min(lowH, h), highH = std::max(highH, h);
        lowB = std::min(lowB, b), highB = std::max(highB, b);
        if (std::fabs(h) < 0.3) remanentUp = std::max(remanentUp, b), remanentDown = std::min(remanentDown, b);
    }
    EXPECT_LT(lowH, -3);
    EXPECT_GT(highH, 3);
    EXPECT_LT(lowB, -3000);
    EXPECT_GT(highB, 3000);
    EXPECT_GT(remanentUp, 300);
    EXPECT_LT(remanentDown, -300);
}

// A User source plays over the length of the waveform its FILE and
// EXPRESSION name; a millisecond when that cannot be read.
TEST_F(CurvePlot, AUserSourcePlaysOverItsWaveformsLength) {
    class Files final : public UserWaveformFilesPort {
    public:
        std::vector<std::string> FileNames() override { return {}; }
        std::vector<std::string> WaveformNames(const std::string&) override { return {}; }
        bool LastTimePoint(const std::string& file, const std::string& label, double* time) override {
            if (file != "ramps" || label != "Fast") return false;
            *time = 5e-3;
            return true;
        }
    } files;
    ScopedPort<UserWaveformFilesPort> port(InstallUserWaveformFiles, &files);
    ComponentDef source;
    source.type = kTypeUserSource;
    source.SetName("MyUserSource");
    ASSERT_EQ(source.ResizePins(2), 0);
    source.pins[1].y = 6;
    SchematicObject* u = OwnPart(source, "U1");
    SetAttribute(&circuit_, u, kAttrFile, "ramps");
    SetAttribute(&circuit_, u, kAttrExpression, "Fast");
    document_->RunCharacteristicCurve(&circuit_, u, 0, "");
    EXPECT_EQ(document_->LimitText(0), "0.005");
    EXPECT_EQ(document_->LimitText(1), "(0.005)/1000");

    SetAttribute(&circuit_, u, kAttrExpression, "Slow");
    document_ = std::make_unique<CAttDoc>();
    document_->RunCharacteristicCurve(&circuit_, u, 0, "");
    EXPECT_EQ(document_->LimitText(0), "1m");
    document_.reset();
    circuit_.objects.Delete(u);
}

// A stimulus's curve runs the program of the .define the dialog shows for
// its COMMAND (or, without the dialog, the one on the circuit's text page),
// not the define's name.
TEST_F(CurvePlot, AStimulusRunsTheProgramOfItsDefine) {
    ComponentDef stim;
    stim.type = kTypeStim;
    stim.SetName("MyStim");
    ASSERT_EQ(stim.ResizePins(1), 0);
    SchematicObject* u = OwnPart(stim, "U1");
    SetAttribute(&circuit_, u, kAttrFormat, "1");
    SetAttribute(&circuit_, u, kAttrCommand, "STIM1");
    auto command = [&] {
        for (PoolItem* item = document_->TestCircuit()->objects.first; item; item = item->next) {
            auto* o = static_cast<SchematicObject*>(item);
            if (o->IsComponent() && o->definition == &stim) return std::string(GetAttributeText(o, kAttrCommand));
        }
        return std::string("?");
    };
    ASSERT_EQ(document_->RunCharacteristicCurve(&circuit_, u, 0, ".MODEL IO UIO\n",
                                                ".define STIM1\r\n+0 0\r\n+100n 1\r\n+300n 0"),
              0)
        << FirstShown();
    EXPECT_EQ(command(), "0 0 100n 1 300n 0");
    // The curve follows the program: low, high from 100 ns, low again from 300 ns.
    const auto runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    auto levelAt = [&](double t) {
        int level = -1;
        for (const auto& [x, y] : runs[0])
            if (x <= t) level = digital::LevelOf(static_cast<digital::State>(y));
        return level;
    };
    EXPECT_EQ(levelAt(50e-9), digital::kLow);
    EXPECT_EQ(levelAt(200e-9), digital::kHigh);
    EXPECT_EQ(levelAt(400e-9), digital::kLow);
    for (int page = 0; page < circuit_.PageCount(); ++page)
        if (circuit_.PageKind(page) == kPageText) StoreTextPageText(&circuit_, page, ".DEFINE stim1 0 1\n+ 50n 0\n");
    document_ = std::make_unique<CAttDoc>();
    EXPECT_EQ(document_->RunCharacteristicCurve(&circuit_, u, 0, ""), 0);
    EXPECT_EQ(command(), "0 1 50n 0");
    document_.reset();
    circuit_.objects.Delete(u);
}

}  // namespace
