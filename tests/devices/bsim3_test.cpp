// BSIM3 (LEVEL 8) MOSFETs on compiled decks: the model cards SPICE3 decks
// bring (LEVEL=49, VERSION=3.3.0), the worked examples of the set-up, drain
// currents against a reference simulator run on the same cards, conductances
// and capacitances that are the derivatives of the currents and charges, and
// loads that stamp exactly the entries they reserved.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compiler/bsim3.h"
#include "compiler/bsim3_record.h"
#include "compiler/compiled.h"
#include "compiler/defines.h"
#include "compiler/driver.h"
#include "compiler/options.h"
#include "compiler/spicereader.h"
#include "compiler/support.h"
#include "core/result.h"
#include "devices/bsim3.h"
#include "devices/temperature.h"
#include "document/ctdoc.h"
#include "document/nodelabels.h"
#include "document/spicedoc.h"
#include "engine/integrate.h"
#include "engine/newton.h"
#include "engine/setup.h"
#include "engine/state.h"
#include "expr/runstate.h"
#include "models/modelstmt.h"
#include "tests/support/shipped_library.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"

namespace {

// A 0.35 um-like process, the cards the reference figures were computed on.
const char* const kCards =
    R"(.MODEL NCH NMOS (LEVEL=49 VERSION=3.3.0 TOX=7.6E-9 XJ=1.5E-7 NCH=1.7E17 VTH0=0.52 K1=0.60 K2=-0.03
+ K3=20 K3B=-2 W0=2.5E-6 NLX=1.7E-7 DVT0W=0 DVT1W=5.3E6 DVT2W=-0.032 DVT0=2.2 DVT1=0.53 DVT2=-0.032
+ U0=420 UA=2.0E-9 UB=5.9E-19 UC=-4.6E-11 VSAT=1.1E5 A0=1.1 AGS=0.2 B0=0 B1=0 KETA=-0.047 A1=0 A2=1
+ RDSW=650 PRWG=0.1 PRWB=-0.1 WR=1 WINT=2.5E-8 LINT=2.0E-8 DWG=-5E-9 DWB=1E-9 VOFF=-0.09 NFACTOR=1.2
+ CIT=0 CDSC=2.4E-4 CDSCD=0 CDSCB=0 ETA0=0.08 ETAB=-0.07 DSUB=0.56 PCLM=1.3 PDIBLC1=0.39 PDIBLC2=0.0086
+ PDIBLCB=0 DROUT=0.56 PSCBE1=4.24E8 PSCBE2=1E-5 PVAG=0 DELTA=0.01 MOBMOD=1 PRT=0 UTE=-1.5 KT1=-0.11
+ KT1L=0 KT2=0.022 UA1=4.31E-9 UB1=-7.61E-18 UC1=-5.6E-11 AT=3.3E4 CGDO=2.5E-10 CGSO=2.5E-10 CGBO=1E-12
+ CJ=9E-4 PB=0.8 MJ=0.36 CJSW=2.5E-10 PBSW=0.8 MJSW=0.2 CAPMOD=3 XPART=0.5)
.MODEL PCH PMOS (LEVEL=49 VERSION=3.3.0 TOX=7.6E-9 XJ=1.5E-7 NCH=1.7E17 VTH0=-0.58 K1=0.55 K2=-0.02
+ K3=20 K3B=-2 W0=2.5E-6 NLX=1.7E-7 DVT0W=0 DVT1W=5.3E6 DVT2W=-0.032 DVT0=2.2 DVT1=0.53 DVT2=-0.032
+ U0=130 UA=1.8E-9 UB=5.0E-19 UC=-4.6E-11 VSAT=9E4 A0=1.0 AGS=0.2 B0=0 B1=0 KETA=-0.047 A1=0 A2=1
+ RDSW=1500 PRWG=0.1 PRWB=-0.1 WR=1 WINT=2.5E-8 LINT=2.0E-8 DWG=-5E-9 DWB=1E-9 VOFF=-0.1 NFACTOR=1.3
+ CIT=0 CDSC=2.4E-4 CDSCD=0 CDSCB=0 ETA0=0.08 ETAB=-0.07 DSUB=0.56 PCLM=1.5 PDIBLC1=0.39 PDIBLC2=0.0086
+ PDIBLCB=0 DROUT=0.56 PSCBE1=4.24E8 PSCBE2=1E-5 PVAG=0 DELTA=0.01 MOBMOD=1 PRT=0 UTE=-1.5 KT1=-0.11
+ KT1L=0 KT2=0.022 UA1=4.31E-9 UB1=-7.61E-18 UC1=-5.6E-11 AT=3.3E4 CGDO=2.5E-10 CGSO=2.5E-10 CGBO=1E-12
+ CJ=1E-3 PB=0.8 MJ=0.4 CJSW=2.5E-10 PBSW=0.8 MJSW=0.2 CAPMOD=3 XPART=0.5)
)";

class Bsim3Test : public ::testing::Test {
protected:
    void SetUp() override {
        library_.emplace(dir_);
        ASSERT_TRUE(library_->Copied());
        SetAnalysisKind(2);
        ResetFloatingPointState();
    }
    void TearDown() override {
        Release();
        library_.reset();
        CurrentRunContext().circuitDocument = nullptr;
        ClearCompileErrorLocation();
        SetAnalysisKind(-1);
    }
    void Release() {
        if (!document_) return;
        ReleaseCompiledCircuit(state_, document_.get());
        ReleaseSpiceReader(document_.get());
        ReleaseDefineTable(document_.get());
        document_.reset();
    }
    // Compiles the deck and sets it up at 27 degrees: 0 or the first failure.
    int Prepare(const std::string& text) {
        Release();
        shown_.clear();
        document_ = MakeSpiceTextDocument(dir_.File("deck.ckt").c_str(), text.c_str());
        if (int rc = RunCircuitCompiler(document_.get(), 1)) return rc;
        compiled_ = FindCompiledCircuit(document_.get());
        if (!compiled_) return -1;
        setup_ = MakeTemperatureSetup(document_.get());
        if (int rc = SetupModelsAtTemperature(setup_, 27.0)) return rc;
        const double temperature = 27.0;
        return SetupInstancesAtTemperature(setup_, temperature);
    }
    // Prepare, then the operating point by Newton iteration.
    int Solve(const std::string& text, int loadAnalysis = kLoadOperatingPoint) {
        if (int rc = Prepare(text)) return rc;
        EXPECT_EQ(AttachCircuit(state_, compiled_, *GetCircuitOptions(document_.get())), 0);
        if (int rc = BuildAnalysisMatrix(state_, nullptr, true, state_.DcPair)) return rc;
        state_.MatrixBuilt = 1;
        state_.AnalysisPhase = kPhaseDc;
        state_.LoadAnalysis = loadAnalysis;
        state_.OperatingPointActive = 1;
        state_.IterationMode = kModeInitJunction;
        return NewtonIterate(state_, nullptr, 200, state_.Options.gmin);
    }
    std::vector<MosfetRecord*> Devices() {
        std::vector<MosfetRecord*> out;
        for (PoolItem* item = compiled_->devices[Bsim3DeviceKind().Facts().list].pool.first; item; item = item->next)
            out.push_back(static_cast<MosfetRecord*>(item));
        return out;
    }
    double Node(const char* name) {
        const int node = FindNodeNumber(document_.get(), name, -1, -1);
        return node > 0 ? state_.Solution[static_cast<size_t>(node)] : 0.0;
    }
    // A deck of one device between fixed sources.
    static std::string Biased(const char* model, const char* size, double vgs, double vds, double vbs,
                              const std::string& cards = kCards) {
        return "Bias\nVD D 0 " + std::to_string(vds) + "\nVG G 0 " + std::to_string(vgs) + "\nVB B 0 " +
               std::to_string(vbs) + "\nM1 D G 0 B " + model + " " + size + "\n" + cards + ".END\n";
    }

    twtest::TempDir dir_;
    std::optional<twtest::ScopedShippedLibrary> library_;
    std::unique_ptr<CCTDoc> document_;
    CompiledCircuit* compiled_ = nullptr;
    SimulatorState state_;
    TemperatureSetup setup_;
    std::vector<int> shown_;
    ScopedTestReporter reporter_{[this](const MessageRequest& request) {
        (void)request;
        shown_.push_back(LastMessageId());
        return 0;
    }};
};

// SPICE3 decks call BSIM3 level 49 and give its version with two dots; both
// were refused ("LEVEL must be ...", "Bad value '3.3.0' for 'VERSION'.").
TEST_F(Bsim3Test, Level49CardsWithAndWithoutVersionCompile) {
    const struct {
        const char* parameters;
        double version;  // as the model keeps it; 0: not given
    } cases[] = {
        {"LEVEL=49 VERSION=3.3.0", 3.3},
        {"LEVEL=49 VERSION=3.2.4", 3.2},
        {"LEVEL=49 VERSION=3.1", 3.1},
        {"LEVEL=49", 0},
        {"LEVEL=8", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameters);
        ASSERT_EQ(Solve(std::string("Card\nVD D 0 1\nVG G 0 3\nM1 D G 0 0 N1 L=1U W=10U\n.MODEL N1 NMOS (") +
                        c.parameters + ")\n.END\n"),
                  0)
            << LastMessageText();
        ASSERT_EQ(Devices().size(), 1u);
        const ModelRecord* model = Devices()[0]->model;
        EXPECT_TRUE(IsBsim3ModelType(model->ModelType));
        const int version = FindModelParamIndex(model->ModelType, "VERSION");
        if (c.version != 0) {
            EXPECT_DOUBLE_EQ(model->Values[version], c.version);
        }
        EXPECT_GT(Devices()[0]->cd, 1e-5);  // a device that conducts (its threshold is 1.8 V)
    }
    // Other levels stay refused, and so do texts that are no version.
    for (const char* parameters : {"LEVEL=50", "LEVEL=49 VERSION=3..3", "LEVEL=49 VERSION=3.3.x"}) {
        SCOPED_TRACE(parameters);
        EXPECT_NE(Prepare(std::string("Card\nVD D 0 1\nM1 D D 0 0 N1\n.MODEL N1 NMOS (") + parameters + ")\n.END\n"),
                  0);
    }
}

TEST_F(Bsim3Test, SetUpResolvesTheModelValuesOfTheWorkedExamples) {
    // NCH above 1e20 is in per cubic metre, U0 above 1 in cm^2/Vs.
    ASSERT_EQ(Prepare("Units\nVD D 0 1\nM1 D D 0 0 N1 L=1U W=10U\nM2 D D 0 0 P1 L=1U W=10U\n"
                      ".MODEL N1 NMOS (LEVEL=8 NCH=1E23 U0=670)\n.MODEL P1 PMOS (LEVEL=8 MOBMOD=3)\n"
                      ".MODEL N2 NMOS (LEVEL=8 DLC=1E-8 CGDL=0 TOX=1E-8)\n.END\n"),
              0)
        << LastMessageText();
    const Bsim3Block& n = *Devices()[0]->bsim3;
    EXPECT_DOUBLE_EQ(n.p[kB3Nch], 1e17);
    EXPECT_DOUBLE_EQ(n.p[kB3U0], 0.067);
    EXPECT_DOUBLE_EQ(n.u0temp, 0.067);  // at its nominal temperature
    // The model keeps what its statement said; the instance block the resolved value.
    const ModelRecord* nModel = Devices()[0]->model;
    EXPECT_DOUBLE_EQ(nModel->Values[FindModelParamIndex(nModel->ModelType, "NCH")], 1e23);
    // A PMOS card without U0, and MOBMOD 3 without UC.
    const ModelRecord* p = Devices()[1]->model;
    EXPECT_DOUBLE_EQ(Devices()[1]->bsim3->p[kB3U0], 0.025);
    EXPECT_DOUBLE_EQ(p->Values[FindModelParamIndex(p->ModelType, "UC")], -0.0465);
    EXPECT_DOUBLE_EQ(p->Values[kBsim3SlotType], -1.0);
    // The overlap capacitance from DLC: Cox * DLC - CGDL.
    ASSERT_EQ(Prepare("Overlap\nVD D 0 1\nM1 D D 0 0 N2 L=1U W=10U\n"
                      ".MODEL N2 NMOS (LEVEL=8 DLC=1E-8 CGDL=0 TOX=1E-8)\n.END\n"),
              0);
    const ModelRecord* n2 = Devices()[0]->model;
    EXPECT_NEAR(n2->Values[FindModelParamIndex(n2->ModelType, "CGDO")], 3.453133e-11, 1e-20);
}

TEST_F(Bsim3Test, AChannelWithoutWidthStopsTheSetUpAtThatInstance) {
    // W - 2 WINT is negative: 14549 with that width; the next instance is
    // not set up.
    EXPECT_EQ(Prepare("Width\nVD D 0 1\nM1 D D 0 0 N1 L=1U W=1U\nM2 D D 0 0 N1 L=1U W=10U\n"
                      ".MODEL N1 NMOS (LEVEL=8 WINT=1U)\n.END\n"),
              kResultShown);
    EXPECT_EQ(shown_, std::vector<int>{14549});
    EXPECT_DOUBLE_EQ(Devices()[0]->bsim3->weff, -1e-6);
    EXPECT_EQ(Devices()[1]->bsim3->leff, 0.0);
    // The length is checked next, then the C-V width and length.
    const struct {
        const char* parameters;
        int message;
    } cases[] = {{"LINT=0.6U", 14548}, {"DWC=1U", 14551}, {"DLC=0.6U", 14550}, {"NOFF=5", 14554}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameters);
        EXPECT_EQ(Prepare(std::string("Checks\nVD D 0 1\nM1 D D 0 0 N1 L=1U W=1U\n.MODEL N1 NMOS (LEVEL=8 ") +
                          c.parameters + ")\n.END\n"),
                  kResultShown);
        EXPECT_EQ(shown_, std::vector<int>{c.message});
    }
}

// Drain currents of the reference simulator on the same cards (its terminal
// current of the drain source), one bias point each: strong and weak
// inversion, body bias, and reversed drain and source.
TEST_F(Bsim3Test, DrainCurrentsAgreeWithTheReferenceSimulator) {
    const struct {
        const char* model;
        const char* size;
        double vgs, vds, vbs;
        double id;
    } cases[] = {
        {"NCH", "L=0.5U W=5U", 1.2, 1.5, 0, 2.031584e-04},    {"NCH", "L=0.5U W=5U", 2.0, 0.2, -1, 1.958501e-04},
        {"NCH", "L=0.5U W=5U", 0.3, 1.0, 0, 6.505005e-10},    {"NCH", "L=0.5U W=5U", 3.0, 3.0, -2, 1.394362e-03},
        {"NCH", "L=0.5U W=5U", 1.5, -0.8, -1, -7.54047e-04},  {"PCH", "L=0.35U W=4U", -1.2, -1.5, 0, -7.79816e-05},
        {"PCH", "L=0.35U W=4U", -2.5, -0.1, 1, -4.95136e-05}, {"PCH", "L=0.35U W=4U", -0.4, -1, 0, -2.06122e-09},
        {"PCH", "L=0.35U W=4U", -2, 0.5, 1.5, 2.152970e-04},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.model << " " << c.vgs << " " << c.vds << " " << c.vbs);
        ASSERT_EQ(Solve(Biased(c.model, c.size, c.vgs, c.vds, c.vbs)), 0) << LastMessageText();
        const int vd = FindNodeNumber(document_.get(), "D", -1, -1);
        ASSERT_GT(vd, 0);
        const MosfetRecord& m = *Devices()[0];
        EXPECT_NEAR(m.id, c.id, 2e-5 * std::fabs(c.id) + 1e-13);
    }
}

// The conductances and capacitances the load stamps are the derivatives of
// the current and charges it evaluates: checked against central differences
// in every mode and region, for both types and each charge model.
TEST_F(Bsim3Test, ConductancesAndCapacitancesAreTheDerivatives) {
    struct Point {
        double vgs, vds, vbs;
    };
    const Point points[] = {{1.2, 1.5, 0},   {2.0, 0.05, -1}, {0.35, 1.0, -0.5}, {0.0, 0.3, 0},
                            {1.5, -0.8, -1}, {2.5, -2.0, 0},  {-0.5, 0.2, -2},   {3.3, 3.3, 0.3}};
    for (const char* capMod : {"CAPMOD=0", "CAPMOD=1", "CAPMOD=2", "CAPMOD=3"}) {
        for (const char* xpart : {"XPART=0", "XPART=0.5", "XPART=1"}) {
            std::string cards = kCards;
            for (const char* from : {"CAPMOD=3 XPART=0.5)", "CAPMOD=3 XPART=0.5)"})
                cards.replace(cards.find(from), std::string(from).size(),
                              std::string(capMod) + " " + xpart + " NGATE=5E19 ALPHA0=1E-6 PSCBE2=1E-6)");
            ASSERT_EQ(Prepare("Derivatives\nVD D 0 1\nM1 D D 0 0 NCH L=0.5U W=5U\nM2 D D 0 0 PCH L=1U W=8U M=2\n" +
                              cards + ".END\n"),
                      0)
                << LastMessageText();
            for (MosfetRecord* m : Devices()) {
                for (const Point& p : points) {
                    SCOPED_TRACE(testing::Message() << capMod << " " << xpart << " p" << p.vgs << " " << p.vds << " "
                                                    << p.vbs << " type " << m->model->Values[kBsim3SlotType]);
                    const Bsim3Evaluation e = EvaluateBsim3(*m, p.vgs, p.vds, p.vbs, true);
                    // The drain current of the device as connected.
                    const auto id = [&](double g, double d, double b) {
                        const Bsim3Evaluation x = EvaluateBsim3(*m, g, d, b, false);
                        return x.mode * x.ids;
                    };
                    const auto sub = [&](double g, double d, double b) {
                        return EvaluateBsim3(*m, g, d, b, false).isub;
                    };
                    const double h = 1e-6;
                    const auto derivative = [&](auto f, int k) {
                        const double dg = k == 0 ? h : 0, dd = k == 1 ? h : 0, db = k == 2 ? h : 0;
                        return (f(p.vgs + dg, p.vds + dd, p.vbs + db) - f(p.vgs - dg, p.vds - dd, p.vbs - db)) /
                               (2 * h);
                    };
                    // The mode's conductances as the stamps read them.
                    const bool normal = e.mode > 0;
                    const double dIdVg = normal ? e.gm : -e.gm;
                    const double dIdVb = normal ? e.gmbs : -e.gmbs;
                    const double dIdVd = normal ? e.gds : e.gm + e.gds + e.gmbs;
                    const double scale = std::fabs(e.gm) + std::fabs(e.gds) + std::fabs(e.gmbs) + 1e-12;
                    EXPECT_NEAR(dIdVg, derivative(id, 0), 1e-4 * scale);
                    EXPECT_NEAR(dIdVd, derivative(id, 1), 1e-4 * scale);
                    EXPECT_NEAR(dIdVb, derivative(id, 2), 1e-4 * scale);
                    if (normal) {
                        const double gb = std::fabs(e.gbgs) + std::fabs(e.gbds) + std::fabs(e.gbbs) + 1e-15;
                        EXPECT_NEAR(e.gbgs, derivative(sub, 0), 1e-4 * gb);
                        EXPECT_NEAR(e.gbds, derivative(sub, 1), 1e-4 * gb);
                        EXPECT_NEAR(e.gbbs, derivative(sub, 2), 1e-4 * gb);
                    }
                    // Charges against gate and drain (source and bulk held),
                    // and the source coefficient from charge conservation of
                    // the four terminals.
                    const auto charge = [&](int which) {
                        return [&, which](double g, double d, double b) {
                            const Bsim3Evaluation x = EvaluateBsim3(*m, g, d, b, true);
                            return which == 0 ? x.qgate : which == 1 ? x.qbulk : x.qdrn;
                        };
                    };
                    const double c0 = std::fabs(e.cggb) + std::fabs(e.cgdb) + std::fabs(e.cgsb) + 1e-18;
                    const double coefficients[3][3] = {
                        {e.cggb, e.cgdb, e.cgsb}, {e.cbgb, e.cbdb, e.cbsb}, {e.cdgb, e.cddb, e.cdsb}};
                    for (int q = 0; q < 3; ++q) {
                        const double dg = derivative(charge(q), 0), dd = derivative(charge(q), 1);
                        const double db = derivative(charge(q), 2);
                        EXPECT_NEAR(coefficients[q][0], dg, 1e-4 * c0) << q;
                        EXPECT_NEAR(coefficients[q][1], dd, 1e-4 * c0) << q;
                        EXPECT_NEAR(coefficients[q][2], -(dg + dd + db), 1e-4 * c0) << q;
                    }
                }
            }
        }
    }
}

TEST_F(Bsim3Test, EveryLoadStampsExactlyItsReservedEntries) {
    const struct {
        const char* extra;  // model parameters
        size_t entries;     // per device
    } cases[] = {
        {"", 32}, {" RD=10 RS=5 RG=2 RB=1 RDS=1E5", 32}, {" RSH=20", 32}, {" NQSMOD=1", 40}, {" NQSMOD=2", 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra);
        const std::string deck = std::string("Entries\nVD D 0 3\nVG G 0 2\nM1 D G 0 0 N1 L=1U W=10U\n") +
                                 "M2 D G 0 0 N1 L=1U W=10U OFF\n.MODEL N1 NMOS (LEVEL=8 CJ=1E-4" + c.extra +
                                 ")\n.END\n";
        ASSERT_EQ(Solve(deck), 0) << LastMessageText();
        // The BSIM3 row alone reserves its entries per device.
        EntryList& entries = *state_.Entries();
        const std::vector<MatrixElement*> all = entries.items;
        entries.Clear();
        ASSERT_EQ(Bsim3KindLoads()->Reserve(state_), 0);
        EXPECT_EQ(entries.Size(), 2 * c.entries);
        entries.items = all;
        // Each phase's load walks the whole list, in every iteration mode.
        for (int phase : {kPhaseDc, kPhaseTransient}) {
            state_.AnalysisPhase = phase;
            MatrixPair& pair = phase == kPhaseDc ? state_.DcPair : state_.TransientPair;
            ASSERT_EQ(BuildAnalysisMatrix(state_, nullptr, true, pair), 0);
            state_.MatrixBuilt = 1;
            state_.Formula.TimeStep = 1e-9;
            state_.Formula.PreviousSteps[0] = state_.Formula.PreviousSteps[1] = 1e-9;
            ASSERT_TRUE(ComputeIntegrationCoefficients(state_.Formula));
            for (int mode : {kModeInitJunction, kModeInitFix, kModeFloat, kModeInitSmallSignal, kModeInitTransient,
                             kModeInitPredictor}) {
                state_.IterationMode = mode;
                ASSERT_EQ(LoadAllDevices(state_, nullptr), 0);
                EXPECT_EQ(state_.Cursor.Position(), state_.Entries()->Size()) << phase << " " << mode;
            }
        }
        FreeMatrixPair(state_, state_.DcPair);
        FreeMatrixPair(state_, state_.TransientPair);
    }
}

TEST_F(Bsim3Test, CmosInverterSwitchesAtTheReferenceThreshold) {
    // Output of the reference simulator at a few inputs.
    const struct {
        double vin, vout;
    } cases[] = {{0.0, 3.3}, {1.2, 2.942839}, {1.5, 2.033317}, {1.6, 0.9604598}, {3.3, 3.761485e-09}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vin);
        ASSERT_EQ(Solve("Inverter\nVDD 3 0 3.3\nVIN 1 0 " + std::to_string(c.vin) +
                        "\nMP OUT 1 3 3 PCH L=0.35U W=4U\nMN OUT 1 0 0 NCH L=0.35U W=2U\n" + kCards + ".END\n"),
                  0)
            << LastMessageText();
        EXPECT_NEAR(Node("OUT"), c.vout, 2e-4);
    }
}

// With its input held, an inverter keeps its operating point through time
// steps: the charge companions balance in every row, the bulk's included (the
// P device's bulk sits on the supply, not on ground), for an output at
// either rail and in between.
TEST_F(Bsim3Test, AHeldInverterKeepsItsOperatingPointThroughTimeSteps) {
    for (double vin : {0.0, 1.55, 3.3}) {
        SCOPED_TRACE(vin);
        const std::string deck = "Steady\nVDD VDD 0 3.3\nVIN IN 0 " + std::to_string(vin) +
                                 "\nMP OUT IN VDD VDD PCH L=0.35U W=4U AD=4P AS=4P PD=10U PS=10U\n"
                                 "MN OUT IN 0 0 NCH L=0.35U W=2U AD=2P AS=2P PD=6U PS=6U\nCL OUT 0 5F\n" +
                                 std::string(kCards) + ".END\n";
        ASSERT_EQ(Solve(deck, kLoadTransient), 0) << LastMessageText();
        const double vout = Node("OUT");
        state_.AnalysisPhase = kPhaseTransient;
        state_.OperatingPointActive = 0;
        state_.Formula.IntegrationOrder = 1;
        double time = 0;
        for (int point = 0; point < 4; ++point) {
            SwapSolutionVectors(state_);
            ShiftStateHistory(state_.States());
            if (point == 1) FillStateHistory(state_.States());
            state_.PreviousTime = time;
            time += 1e-12;
            state_.Time = time;
            state_.Formula.TimeStep = 1e-12;
            state_.Formula.PreviousSteps[0] = state_.Formula.PreviousSteps[1] = 1e-12;
            ASSERT_TRUE(ComputeIntegrationCoefficients(state_.Formula));
            state_.IterationMode = point == 0 ? kModeInitTransient : kModeInitPredictor;
            ASSERT_EQ(NewtonIterate(state_, nullptr, 50, state_.Options.gmin), 0) << point;
            EXPECT_NEAR(Node("OUT"), vout, 1e-6) << point;
        }
        Release();
    }
}

}  // namespace
