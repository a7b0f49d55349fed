// MOSFETs of levels 1-3 on compiled decks: the drain current of each level in
// cut-off, linear and saturation against the level's equations, conductances
// that are the derivatives of the current, CMOS inverters against their hand
// solution, the 32 reserved entries every load stamps, and the model and
// instance checks of the set-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compiler/bsim3.h"
#include "compiler/compiled.h"
#include "compiler/defines.h"
#include "compiler/devicekind.h"
#include "compiler/driver.h"
#include "compiler/mosfets.h"
#include "compiler/options.h"
#include "compiler/spicereader.h"
#include "compiler/support.h"
#include "core/result.h"
#include "devices/mosfets.h"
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
#include "tests/devices/transient_step.h"
#include "tests/support/shipped_library.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"

namespace {

class MosfetTest : public ::testing::Test {
protected:
    void SetUp() override {
        library_.emplace(dir_);
        ASSERT_TRUE(library_->Copied());
        SetAnalysisKind(2);
    }
    void TearDown() override {
        Release();
        library_.reset();
        CurrentRunContext().circuitDocument = nullptr;
        SetAnalysisKind(-1);
    }
    void Release() {
        if (!document_) return;
        ReleaseCompiledCircuit(state_, document_.get());
        ReleaseSpiceReader(document_.get());
        ReleaseDefineTable(document_.get());
        document_.reset();
    }

    // Compiles the deck and runs the set-up at 27 degrees: 0 or the first failure.
    int Prepare(const std::string& text) {
        Release();
        shown_.clear();
        document_ = MakeSpiceTextDocument(dir_.File("deck.ckt").c_str(), text.c_str());
        if (int rc = RunCircuitCompiler(document_.get(), 1)) return rc;
        compiled_ = FindCompiledCircuit(document_.get());
        if (!compiled_) return -1;
        for (PoolItem* item = compiled_->devices[kListResistors].pool.first; item; item = item->next)
            static_cast<ResistorRecord*>(item)->temperatureFactor = 1.0;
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
    std::vector<ClassicMosfetRecord*> Mosfets() {
        std::vector<ClassicMosfetRecord*> out;
        for (PoolItem* item = compiled_->devices[kListMosfets].pool.first; item; item = item->next)
            out.push_back(static_cast<ClassicMosfetRecord*>(item));
        return out;
    }
    double Node(const char* name) {
        const int node = FindNodeNumber(document_.get(), name, -1, -1);
        return node > 0 ? state_.Solution[static_cast<size_t>(node)] : 0.0;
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

// ---- the levels' equations, written out for the tests ----------------------------------

constexpr double kCoxDefault = 3.45314379969e-11 / 1e-7;  // TOX 1e-7 for levels 2 and 3

// Level 1 (Shichman-Hodges) with the bulk at the source.
double Level1Current(double kp, double wl, double vto, double lambda, double vgs, double vds) {
    const double vgst = vgs - vto;
    if (vgst <= 0) return 0;
    const double beta = kp * wl * (1 + lambda * vds);
    return vgst <= vds ? 0.5 * beta * vgst * vgst : beta * vds * (vgst - 0.5 * vds);
}

// Level 2 without short- and narrow-channel terms, mobility degradation and VMAX.
double Level2Current(double kp, double wl, double vto, double gamma, double phi, double lambda, double vgs, double vds,
                     double vbs) {
    const double vbin = vto - gamma * std::sqrt(phi);
    const double vth = vbin + gamma * std::sqrt(phi - vbs);
    if (vgs <= vth) return 0;
    const double a = vgs - vbin;
    const double b = phi - vbs;
    const double u = (std::sqrt(gamma * gamma + 4 * (a + b)) - gamma) / 2;
    const double vdsat = u * u - b;
    const double v = std::min(vds, vdsat);
    const double f = (a - v / 2) * v - 2.0 / 3.0 * gamma * (std::pow(v + b, 1.5) - std::pow(b, 1.5));
    return kp * wl * f / (1 - lambda * vds);
}

// Level 2 with VMAX and NSUB but no LAMBDA: the saturation voltage where the
// carriers reach VMAX, F(V) = xv F'(V), and beyond it the pinched-off length
// xd (sqrt(xlv^2 + vds - vdsat) - xlv) taken off the channel.
double Level2VmaxCurrent(double kp, double wl, double l, double vto, double gamma, double phi, double nsub, double vmax,
                         double vgs, double vds, double vbs) {
    const double uo = 600e-4;
    const double vbin = vto - gamma * std::sqrt(phi);
    if (vgs <= vbin + gamma * std::sqrt(phi - vbs)) return 0;
    const double a = vgs - vbin;
    const double b = phi - vbs;
    const auto f = [&](double v) {
        return (a - v / 2) * v - 2.0 / 3.0 * gamma * (std::pow(v + b, 1.5) - std::pow(b, 1.5));
    };
    const auto slope = [&](double v) { return a - v - gamma * std::sqrt(v + b); };
    const double xv = vmax * l / uo;
    const double u = (std::sqrt(gamma * gamma + 4 * (a + b)) - gamma) / 2;
    double lo = 0, hi = u * u - b;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        (f(mid) - xv * slope(mid) < 0 ? lo : hi) = mid;
    }
    const double vdsat = 0.5 * (lo + hi);
    if (vds <= vdsat) return kp * wl * f(vds);
    const double xd = std::sqrt(2 * 11.7 * 8.854214871e-12 / (1.6021918e-19 * nsub * 1e6));
    const double xlv = vmax * xd / (2 * uo);
    const double dl = xd * (std::sqrt(xlv * xlv + vds - vdsat) - xlv);
    return kp * wl * f(vdsat) / (1 - dl / l);
}

// Level 3 without NSUB (no short-channel or pinch-off length terms), VMAX or NFS.
double Level3Current(double kp, double wl, double l, double vto, double gamma, double phi, double theta, double eta,
                     double vgs, double vds, double vbs) {
    const double sq = std::sqrt(phi - vbs);
    const double sigma = eta * 8.15e-22 / (kCoxDefault * l * l * l);
    const double vth = vto - gamma * std::sqrt(phi) - sigma * vds + gamma * sq;
    if (vgs <= vth) return 0;
    const double fb = 1 + gamma / (4 * sq);
    const double vdsat = (vgs - vth) / fb;
    const double v = std::min(vds, vdsat);
    return kp * wl / (1 + theta * (vgs - vth)) * (vgs - vth - fb / 2 * v) * v;
}

std::string FixedBiasDeck(const std::string& model, double vgs, double vds, double vbs) {
    return "Bias\nVD D 0 " + std::to_string(vds) + "\nVG G 0 " + std::to_string(vgs) + "\nVB B 0 " +
           std::to_string(vbs) + "\nM1 D G 0 B NM L=2U W=20U\n.MODEL NM NMOS (" + model + ")\n.END\n";
}

TEST_F(MosfetTest, DrainCurrentOfEachLevelInEachRegion) {
    const std::string level1 = "LEVEL=1 VTO=0.8 KP=50U LAMBDA=0.02";
    const std::string level2 = "LEVEL=2 VTO=0.8 KP=50U GAMMA=0.4 PHI=0.7 LAMBDA=0.02";
    const std::string level3 = "LEVEL=3 VTO=0.8 KP=50U GAMMA=0.4 PHI=0.7 THETA=0.1 ETA=0.5";
    const std::string level2vmax = "LEVEL=2 VTO=0.8 KP=50U GAMMA=0.4 PHI=0.7 NSUB=1E16 VMAX=5E4";
    struct Case {
        const std::string* model;
        double vgs, vds, vbs;
        int condition;
        std::function<double(double, double, double)> expected;
    } cases[] = {
        {&level1, 0.5, 2.0, 0.0, 3,
         [](double g, double d, double) { return Level1Current(50e-6, 10, 0.8, 0.02, g, d); }},
        {&level1, 3.0, 0.5, 0.0, 6,
         [](double g, double d, double) { return Level1Current(50e-6, 10, 0.8, 0.02, g, d); }},
        {&level1, 2.0, 3.0, 0.0, 1,
         [](double g, double d, double) { return Level1Current(50e-6, 10, 0.8, 0.02, g, d); }},
        {&level2, 0.9, 2.0, -1.0, 3,
         [](double g, double d, double b) { return Level2Current(50e-6, 10, 0.8, 0.4, 0.7, 0.02, g, d, b); }},
        {&level2, 3.0, 0.4, -1.0, 6,
         [](double g, double d, double b) { return Level2Current(50e-6, 10, 0.8, 0.4, 0.7, 0.02, g, d, b); }},
        {&level2, 2.0, 3.0, -1.0, 1,
         [](double g, double d, double b) { return Level2Current(50e-6, 10, 0.8, 0.4, 0.7, 0.02, g, d, b); }},
        {&level2vmax, 3.0, 4.0, -1.0, 1,
         [](double g, double d, double b) {
             return Level2VmaxCurrent(50e-6, 10, 2e-6, 0.8, 0.4, 0.7, 1e16, 5e4, g, d, b);
         }},
        {&level3, 0.5, 2.0, -1.0, 3,
         [](double g, double d, double b) { return Level3Current(50e-6, 10, 2e-6, 0.8, 0.4, 0.7, 0.1, 0.5, g, d, b); }},
        {&level3, 3.0, 0.4, -1.0, 6,
         [](double g, double d, double b) { return Level3Current(50e-6, 10, 2e-6, 0.8, 0.4, 0.7, 0.1, 0.5, g, d, b); }},
        {&level3, 2.0, 3.0, -1.0, 1,
         [](double g, double d, double b) { return Level3Current(50e-6, 10, 2e-6, 0.8, 0.4, 0.7, 0.1, 0.5, g, d, b); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.model + " vgs=" + std::to_string(c.vgs) + " vds=" + std::to_string(c.vds));
        ASSERT_EQ(Solve(FixedBiasDeck(*c.model, c.vgs, c.vds, c.vbs)), 0) << LastMessageText();
        ASSERT_EQ(Mosfets().size(), 1u);
        const ClassicMosfetRecord& m = *Mosfets()[0];
        const double expected = c.expected(c.vgs, c.vds, c.vbs);
        EXPECT_NEAR(m.cd + m.cbd, expected, 1e-9 * std::fabs(expected) + 1e-15);
        EXPECT_EQ(m.condition, c.condition);
        if (expected > 0) {
            EXPECT_GT(expected, 1e-6);  // the case is on, not a leak
        }

        // The stamped conductances are the derivatives of the current.
        const double h = 1e-6;
        const auto at = [&](double vbs, double vgs, double vds) {
            return EvaluateMosChannel(m, vbs, vgs, vds).current;
        };
        const MosChannel here = EvaluateMosChannel(m, c.vbs, c.vgs, c.vds);
        const double tol = 1e-5 * std::fabs(expected) + 1e-12;
        EXPECT_NEAR(here.gm, (at(c.vbs, c.vgs + h, c.vds) - at(c.vbs, c.vgs - h, c.vds)) / (2 * h), tol);
        EXPECT_NEAR(here.gds, (at(c.vbs, c.vgs, c.vds + h) - at(c.vbs, c.vgs, c.vds - h)) / (2 * h), tol);
        EXPECT_NEAR(here.gmbs, (at(c.vbs + h, c.vgs, c.vds) - at(c.vbs - h, c.vgs, c.vds)) / (2 * h), tol);
    }
}

// Levels 2 and 3 with their short-channel, velocity-saturation and
// weak-inversion terms, against a SPICE3 simulator at the same bias. The
// level-3 model shortens its channel in saturation by KAPPA and VMAX; the
// level-2 one has no LAMBDA, so its depletion-width shortening acts in the
// linear region too, and NFS lifts the turn-on voltage its mobility and weak
// inversion are measured from. The reference conductance is the central
// difference of the reference current over vds +- 20 mV (+- 50 mV in weak
// inversion); the simulator's own saturated conductances are approximations.
TEST_F(MosfetTest, ShortChannelLevelsAgreeWithSpice3AtFixedBias) {
    const std::string level3 =
        "LEVEL=3 VTO=0.8 KP=50U GAMMA=0.5 PHI=0.7 TOX=25N NSUB=1E16 XJ=0.2U LD=0.1U UO=600 THETA=0.08 ETA=0.1 "
        "KAPPA=0.2 VMAX=1E5 DELTA=0.5 NFS=1E11";
    const std::string level2 =
        "LEVEL=2 VTO=0.7 KP=40U GAMMA=0.4 PHI=0.65 TOX=40N NSUB=1E16 UO=550 UCRIT=1E4 UEXP=0.1 XJ=0.3U LD=0.15U "
        "NFS=1E11";
    struct Case {
        const std::string* model;
        double vgs, vds, vbs;
        double id, gds;
    } cases[] = {
        {&level3, 3.0, 5.0, 0.0, 8.130609e-4, 2.68525e-5},  // saturation, shortened by KAPPA and VMAX
        {&level3, 3.0, 2.0, -1.0, 6.472229e-4, 3.69275e-5},  // the same with the body biased
        {&level3, 4.5, 3.5, -0.5, 1.579177e-3, 6.51500e-5},
        {&level3, 2.0, 0.5, 0.0, 2.106356e-4, 2.43170e-4},  // linear
        {&level3, 0.75, 2.0, 0.0, 1.505445e-7, 4.29870e-8},  // weak inversion
        {&level2, 5.0, 0.5, 0.0, 7.776926e-4, 1.45655e-3},  // linear, channel already shortened
        {&level2, 3.0, 1.0, -1.0, 7.156980e-4, 4.99410e-4},
        {&level2, 2.0, 4.0, 0.0, 4.184608e-4, 2.03000e-5},  // saturation
        {&level2, 2.0, 3.0, -0.5, 3.678304e-4, 1.80250e-5},
        {&level2, 0.75, 2.0, -0.5, 2.575718e-7, 5.29230e-8},  // weak inversion
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model->substr(0, 7) + " vgs=" + std::to_string(c.vgs) + " vds=" + std::to_string(c.vds) +
                     " vbs=" + std::to_string(c.vbs));
        ASSERT_EQ(Solve(FixedBiasDeck(*c.model, c.vgs, c.vds, c.vbs)), 0) << LastMessageText();
        const ClassicMosfetRecord& m = *Mosfets()[0];
        EXPECT_NEAR(m.cd + m.cbd, c.id, 1e-4 * c.id);
        EXPECT_NEAR(m.gds, c.gds, 5e-4 * c.gds);
    }
}

// Level 3 takes 256-bit vectors where the processor has them: its current,
// conductances, turn-on and saturation voltages and region must be those of
// the plain evaluation to the bit, in every region and with each optional term
// (short channel, weak inversion, velocity saturation, channel shortening
// with and without VMAX) in or out.
TEST_F(MosfetTest, OnlyTheLevelOneToThreeListCarriesTheirLoadsWorkAreas) {
    // The level 1-3 load reads its memos and level 3 terms past the shared
    // layout: every record of that list must have the room, and the BSIM3
    // records, of the shared layout alone, must not pay for it.
    ASSERT_EQ(Solve("Both\nVD D 0 2\nVG G 0 1.5\nM1 D G 0 0 N3 L=2U W=20U\nM2 D G 0 0 NB L=1U W=10U\n"
                    ".MODEL N3 NMOS (LEVEL=3 VTO=0.8 KP=50U THETA=0.1 ETA=0.5)\n"
                    ".MODEL NB NMOS (LEVEL=8 VERSION=3.3 TOX=4E-9)\n.END\n"),
              0)
        << LastMessageText();
    const ObjectPool& classic = compiled_->devices[kListMosfets].pool;
    const ObjectPool& bsim3 = compiled_->devices[Bsim3DeviceKind().Facts().list].pool;
    ASSERT_EQ(classic.count, 1);
    ASSERT_EQ(bsim3.count, 1);
    EXPECT_GE(classic.itemSize, sizeof(ClassicMosfetRecord));
    EXPECT_EQ(bsim3.itemSize, sizeof(MosfetRecord));
    // The level 3 terms landed in the level 3 record's own area.
    EXPECT_GT(Mosfets()[0]->level3.eta, 0.0);
}

TEST_F(MosfetTest, Level3VectorAndPlainEvaluationsAgreeToTheBit) {
    const char* const models[] = {
        ("LEVEL=3 VTO=0.8 KP=50U GAMMA=0.5 PHI=0.7 TOX=25N NSUB=1E16 XJ=0.2U LD=0.1U UO=600 THETA=0.08 ETA=0.1 "
         "KAPPA=0.2 VMAX=1E5 DELTA=0.5 NFS=1E11"),
        "LEVEL=3 VTO=0.8 KP=60U GAMMA=0.5 PHI=0.7 THETA=0.05 VMAX=1.5E5 ETA=0.02 KAPPA=0.2 TOX=2E-8",
        "LEVEL=3 VTO=0.8 KP=50U GAMMA=0.4 PHI=0.7 NSUB=1E15 KAPPA=2 THETA=0.1 ETA=0.5",
    };
    const struct {
        double vgs, vds, vbs;
    } biases[] = {{3.0, 5.0, 0.0}, {3.0, 2.0, -1.0}, {2.0, 0.5, 0.0}, {0.75, 2.0, 0.0}, {0.2, 1.0, -2.0},
                  {1.5, 0.05, 0.3}, {5.0, 40.0, 0.0}, {1.2, 1e-9, -0.5}};
    const auto bits = [](const MosChannel& c) {
        return std::vector<uint64_t>{std::bit_cast<uint64_t>(c.current), std::bit_cast<uint64_t>(c.gm),
                                     std::bit_cast<uint64_t>(c.gds),     std::bit_cast<uint64_t>(c.gmbs),
                                     std::bit_cast<uint64_t>(c.von),     std::bit_cast<uint64_t>(c.vdsat),
                                     static_cast<uint64_t>(c.condition)};
    };
    for (const char* model : models) {
        ASSERT_EQ(Solve(FixedBiasDeck(model, 1.0, 1.0, 0.0)), 0) << LastMessageText();
        const ClassicMosfetRecord& m = *Mosfets()[0];
        for (const auto& b : biases) {
            SCOPED_TRACE(testing::Message() << model << " at " << b.vgs << " " << b.vds << " " << b.vbs);
            EXPECT_EQ(bits(EvaluateMosChannel(m, b.vbs, b.vgs, b.vds)),
                      bits(EvaluateMosLevel3Scalar(m, b.vbs, b.vgs, b.vds)));
        }
    }
}

// Without weak inversion level 3 decides from the threshold's value alone
// whether a device is off, and from the saturation voltage's value whether it
// is saturated: the decisions must fall exactly at the turn-on and saturation
// voltages the evaluation reports. At the turn-on voltage a device is off; one
// step of the last bit above it conducts; the region follows vds against the
// reported saturation voltage on both sides of it.
TEST_F(MosfetTest, Level3RegionsChangeExactlyAtTheReportedVoltages) {
    const char* const models[] = {
        "LEVEL=3 VTO=0.8 KP=60U GAMMA=0.5 PHI=0.7 THETA=0.05 VMAX=1.5E5 ETA=0.02 KAPPA=0.2 TOX=2E-8",
        "LEVEL=3 VTO=0.8 KP=50U GAMMA=0.4 PHI=0.7 NSUB=1E15 KAPPA=2 THETA=0.1 ETA=0.5",
        ("LEVEL=3 VTO=0.8 KP=50U GAMMA=0.5 PHI=0.7 TOX=25N NSUB=1E16 XJ=0.2U LD=0.1U UO=600 THETA=0.08 ETA=0.1 "
         "KAPPA=0.2 VMAX=1E5"),
    };
    const double inf = std::numeric_limits<double>::infinity();
    for (const char* model : models) {
        ASSERT_EQ(Solve(FixedBiasDeck(model, 1.0, 1.0, 0.0)), 0) << LastMessageText();
        const ClassicMosfetRecord& m = *Mosfets()[0];
        for (const auto evaluate : {&EvaluateMosChannel, &EvaluateMosLevel3Scalar}) {
            for (const double vbs : {0.0, -1.5, 0.2}) {
                for (const double vds : {0.05, 1.0, 4.0}) {
                    SCOPED_TRACE(testing::Message() << model << " vbs " << vbs << " vds " << vds);
                    const double von = evaluate(m, vbs, 0.0, vds).von;
                    const MosChannel at = evaluate(m, vbs, von, vds);
                    EXPECT_EQ(at.condition, 3);
                    EXPECT_EQ(at.current, 0.0);
                    EXPECT_EQ(at.von, von);
                    EXPECT_NE(evaluate(m, vbs, std::nextafter(von, inf), vds).condition, 3);
                }
                for (const double vgs : {1.5, 3.0}) {
                    const double vdsat = evaluate(m, vbs, vgs, 0.1).vdsat;
                    for (const double scale : {0.5, 0.9, 0.99, 1.0, 1.01, 1.1, 2.0}) {
                        SCOPED_TRACE(testing::Message()
                                     << model << " vbs " << vbs << " vgs " << vgs << " vds " << scale * vdsat);
                        const MosChannel c = evaluate(m, vbs, vgs, scale * vdsat);
                        EXPECT_EQ(c.condition, scale * vdsat > c.vdsat ? 1 : 6);
                        EXPECT_GT(c.current, 0.0);
                        EXPECT_GT(c.gds, 0.0);
                    }
                }
            }
        }
    }
}

// A CMOS inverter chain whose first stage sits near its switching point: the
// second stage's output moves by volts per microampere. A loose ABSTOL widens
// the current tests, yet the Newton iteration must not stop while nodes move.
TEST_F(MosfetTest, ALooseAbstolLeavesAHighGainOperatingPointInPlace) {
    const auto deck = [](const std::string& options) {
        return "Inverter chain\nVDD 10 0 5\nVIN 20 0 2.5\n"
               "MN1 21 20 0 0 N3 L=2U W=10U\nMP1 21 20 10 10 P3 L=2U W=25U\n"
               "MN2 22 21 0 0 N3 L=2U W=10U\nMP2 22 21 10 10 P3 L=2U W=25U\n"
               "MN3 23 22 0 0 N3 L=2U W=10U\nMP3 23 22 10 10 P3 L=2U W=25U\n"
               ".MODEL N3 NMOS (LEVEL=3 VTO=0.8 KP=50U GAMMA=0.5 PHI=0.7 TOX=25N NSUB=1E16 XJ=0.2U LD=0.1U "
               "UO=600 THETA=0.08 ETA=0.1 KAPPA=0.2 VMAX=1E5 NFS=1E11)\n"
               ".MODEL P3 PMOS (LEVEL=3 VTO=-0.9 KP=20U GAMMA=0.6 PHI=0.7 TOX=25N NSUB=2E16 XJ=0.2U LD=0.1U "
               "UO=250 THETA=0.1 ETA=0.1 KAPPA=0.2 VMAX=1E5 NFS=1E11)\n" +
               options + ".END\n";
    };
    ASSERT_EQ(Solve(deck("")), 0) << LastMessageText();
    const double tight[] = {Node("21"), Node("22")};
    EXPECT_NEAR(tight[1], 4.229435, 1e-4);  // a SPICE3 simulator, with either ABSTOL
    ASSERT_EQ(Solve(deck(".OPTIONS ABSTOL=1U\n")), 0) << LastMessageText();
    EXPECT_NEAR(Node("21"), tight[0], 1e-4 * std::fabs(tight[0]));
    EXPECT_NEAR(Node("22"), tight[1], 1e-4 * std::fabs(tight[1]));
}

// Solves I_n(vout) = I_p(vout) by bisection.
double HandInverter(const std::function<double(double)>& nmos, const std::function<double(double)>& pmos, double vdd) {
    double lo = 0, hi = vdd;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        (nmos(mid) - pmos(mid) < 0 ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

TEST_F(MosfetTest, CmosInvertersMatchTheirHandSolution) {
    const double vdd = 5.0, vin = 2.2;
    struct Case {
        const char* nmodel;
        const char* pmodel;
        std::function<double(double)> nmos, pmos;
    } cases[] = {
        {"LEVEL=1 VTO=1 KP=40U LAMBDA=0.05", "LEVEL=1 VTO=-1 KP=15U LAMBDA=0.03",
         [&](double vout) { return Level1Current(40e-6, 5, 1, 0.05, vin, vout); },
         [&](double vout) { return Level1Current(15e-6, 10, 1, 0.03, vdd - vin, vdd - vout); }},
        {"LEVEL=3 VTO=1 KP=40U GAMMA=0.5 PHI=0.7 THETA=0.05 ETA=0.2",
         "LEVEL=3 VTO=-1 KP=15U GAMMA=0.4 PHI=0.7 THETA=0.1",
         [&](double vout) { return Level3Current(40e-6, 5, 2e-6, 1, 0.5, 0.7, 0.05, 0.2, vin, vout, 0); },
         [&](double vout) { return Level3Current(15e-6, 10, 2e-6, 1, 0.4, 0.7, 0.1, 0, vdd - vin, vdd - vout, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nmodel);
        const std::string deck = std::string("Inverter\nVDD VDD 0 5\nVIN IN 0 2.2\n") +
                                 "MP OUT IN VDD VDD PM L=2U W=20U\nMN OUT IN 0 0 NM L=2U W=10U\n.MODEL NM NMOS (" +
                                 c.nmodel + ")\n.MODEL PM PMOS (" + c.pmodel + ")\n.END\n";
        ASSERT_EQ(Solve(deck), 0) << LastMessageText();
        const double vout = HandInverter(c.nmos, c.pmos, vdd);
        EXPECT_GT(vout, 0.2);
        EXPECT_LT(vout, 4.8);
        EXPECT_NEAR(Node("OUT"), vout, 1e-4);
        // The supply delivers the channel current (and the junction leaks).
        const MosfetRecord* n = Mosfets()[1];
        EXPECT_NEAR(n->id, c.nmos(vout), 1e-4 * c.nmos(vout) + 1e-10);
        EXPECT_EQ(n->condition, 1);
    }
}

TEST_F(MosfetTest, ASteadyInverterKeepsItsOperatingPointThroughTimeSteps) {
    const std::string deck =
        "Steady\nVDD VDD 0 5\nVIN IN 0 2.2\nMP OUT IN VDD VDD PM L=2U W=20U AD=40P AS=40P PD=24U PS=24U\n"
        "MN OUT IN 0 0 NM L=2U W=10U AD=20P AS=20P PD=14U PS=14U\nCL OUT 0 10F\n"
        ".MODEL NM NMOS (LEVEL=1 VTO=1 KP=40U LAMBDA=0.05 TOX=20N CJ=2E-4 CJSW=1E-9 CGSO=2N CGDO=2N CGBO=1N)\n"
        ".MODEL PM PMOS (LEVEL=3 VTO=-1 KP=15U TOX=20N CJ=3E-4 CGSO=2N CGDO=2N TT=1N)\n.END\n";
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
        time += 1e-9;
        state_.Time = time;
        state_.Formula.TimeStep = 1e-9;
        state_.Formula.PreviousSteps[0] = state_.Formula.PreviousSteps[1] = 1e-9;
        ASSERT_TRUE(ComputeIntegrationCoefficients(state_.Formula));
        state_.IterationMode = point == 0 ? kModeInitTransient : kModeInitPredictor;
        ASSERT_EQ(NewtonIterate(state_, nullptr, 50, state_.Options.gmin), 0) << point;
        EXPECT_NEAR(Node("OUT"), vout, 1e-6) << point;
    }
    // The gate and junction capacitances took part.
    EXPECT_GT(Mosfets()[1]->capgs, 0);
    EXPECT_GT(Mosfets()[1]->capbd, 0);
}

// In a transient run an evaluated load takes twice the present Meyer half,
// and so does a bypassed one: the bypass stands for an evaluation at the
// voltages it keeps. Averaging with the last point's half in either moves
// switching edges at coarse steps; averaging in the bypass alone moved the
// gate charge of a device whose voltages stood still by the difference of
// the halves times the gate's swing since the last point, a jump the
// iteration and the truncation estimate then chased.
TEST_F(MosfetTest, TimeLoopGateCapacitanceIsTwiceThePresentHalfEvaluatedOrBypassed) {
    const std::string deck =
        "Halves\nVD D 0 0.5\nVG G 0 3\nM1 D G 0 0 NM L=2U W=20U\n"
        ".MODEL NM NMOS (LEVEL=3 VTO=1 KP=50U TOX=20N CGSO=1N CGDO=1N CGBO=0.5N)\n.END\n";
    ASSERT_EQ(Solve(deck, kLoadTransient), 0) << LastMessageText();
    state_.AnalysisPhase = kPhaseTransient;
    state_.OperatingPointActive = 0;
    state_.Formula.IntegrationOrder = 1;
    state_.Formula.TimeStep = state_.Formula.PreviousSteps[0] = state_.Formula.PreviousSteps[1] = 1e-9;
    ASSERT_TRUE(ComputeIntegrationCoefficients(state_.Formula));
    ClassicMosfetRecord& m = *Mosfets()[0];
    auto& half = m.derived;
    // Previous halves unlike any present one tell the two rules apart.
    half[kMosCgsHalfPrevious] = 7e-15;
    half[kMosCgdHalfPrevious] = 5e-15;
    half[kMosCgbHalfPrevious] = 3e-15;
    m.vgs += 0.1;  // the stored bias moved: the next load evaluates
    state_.IterationMode = kModeFloat;
    ASSERT_EQ(LoadAllDevices(state_, nullptr), 0);
    ASSERT_GT(half[kMosCgsHalf], 0);
    ASSERT_GT(half[kMosCgdHalf], 0);  // linear region: both channel halves
    const double evaluated[3] = {m.capgs, m.capgd, m.capgb};
    EXPECT_DOUBLE_EQ(evaluated[0], m.overlapCapGs + 2 * half[kMosCgsHalf]);
    EXPECT_DOUBLE_EQ(evaluated[1], m.overlapCapGd + 2 * half[kMosCgdHalf]);
    EXPECT_DOUBLE_EQ(evaluated[2], m.overlapCapGb + 2 * half[kMosCgbHalf]);
    // Nothing moved since: the load is bypassed (it leaves the power it
    // does not work out), and takes what the evaluation took.
    m.powerDissipated = -1;
    ASSERT_EQ(LoadAllDevices(state_, nullptr), 0);
    ASSERT_EQ(m.powerDissipated, -1);
    EXPECT_EQ(m.capgs, evaluated[0]);
    EXPECT_EQ(m.capgd, evaluated[1]);
    EXPECT_EQ(m.capgb, evaluated[2]);
}

// A device bypassed in the time loop, typically right after its prediction
// left extrapolated gate charges, must hold the charges of the voltages it
// keeps, as an evaluating load forms them: kept extrapolations pass from
// point to point and hold the gate at the capacitance it had when they began,
// the more so the finer the step. With the present halves as the previous
// ones or not, both loads take the same capacitances.
TEST_F(MosfetTest, ABypassInTheTimeLoopFormsTheGateChargesOfItsVoltages) {
    for (const char* drain : {"2", "-0.4"}) {
        SCOPED_TRACE(drain);
        const std::string deck = std::string("Bypassed charges\nVD D 0 ") + drain +
                                 "\nVG G 0 1.2\nVB B 0 -5\nM1 D G 0 B NM L=5U W=20U\n"
                                 ".MODEL NM NMOS (LEVEL=1 VTO=0.8 KP=50U GAMMA=0.5 PHI=0.6 TOX=20N LD=2U CGSO=1N "
                                 "CGDO=1N CGBO=0.5N)\n.END\n";
        ASSERT_EQ(Solve(deck, kLoadTransient), 0) << LastMessageText();
        EnterTrapezoidalStep(state_, 3e-9, 1e-9, 1e-9);
        const StateVectors states = state_.States();
        const int32_t base = FirstChargeBlock(compiled_->devices, MosfetDeviceKind());
        ASSERT_LE(base + 3, states.StateCount);
        SkewChargeHistory(states, base, 3);
        ClassicMosfetRecord& m = *Mosfets()[0];
        // The last accepted point lies elsewhere, so that every voltage's
        // change counts.
        m.vgsPrevious = m.vgs - 0.3;
        m.vdsPrevious = m.vds + 0.2;
        m.vbsPrevious = m.vbs + 0.1;
        m.vgs += 0.1;  // the stored bias moved: the load evaluates
        state_.IterationMode = kModeFloat;
        ASSERT_EQ(LoadAllDevices(state_, nullptr), 0);
        auto& half = m.derived;
        ASSERT_GT(half[kMosCgsHalf] + half[kMosCgdHalf] + half[kMosCgbHalf], 0);
        // Previous halves unlike the present ones: the bypass must not
        // take them where the evaluation did not.
        half[kMosCgsHalfPrevious] = 3 * half[kMosCgsHalf] + 1e-15;
        half[kMosCgdHalfPrevious] = 3 * half[kMosCgdHalf] + 1e-15;
        half[kMosCgbHalfPrevious] = 3 * half[kMosCgbHalf] + 1e-15;
        double evaluated[3];
        for (int b = 0; b < 3; ++b) {
            evaluated[b] = states.Values(base + b)[0];
            states.Values(base + b)[0] = 5e-13 * (b + 1);  // as an extrapolation leaves them
        }
        ASSERT_EQ(LoadAllDevices(state_, nullptr), 0);  // nothing moved since: bypassed
        ASSERT_TRUE(m.bypassRepeat.valid);
        for (int b = 0; b < 3; ++b)
            EXPECT_NEAR(states.Values(base + b)[0], evaluated[b], 1e-12 * std::fabs(evaluated[b])) << "block " << b;
    }
}

// The time loop's iterations by the second-order trapezoidal formula
// integrate the junction charges inline; the currents they leave must be
// what the general formula gives for the same history, bit for bit, with
// either drain-source orientation.
TEST_F(MosfetTest, TheUsualTimeStepIntegratesTheJunctionsAsTheGeneralFormula) {
    for (const char* drain : {"2", "-0.4"}) {
        SCOPED_TRACE(drain);
        const std::string deck = std::string("Junctions\nVD D 0 ") + drain +
                                 "\nVG G 0 3\nVB B 0 -0.5\nM1 D G 0 B NM L=2U W=20U AD=40P AS=30P PD=24U\n"
                                 ".MODEL NM NMOS (LEVEL=1 VTO=1 KP=50U TOX=20N CJ=2E-4 CJSW=1E-9 TT=1N)\n.END\n";
        ASSERT_EQ(Solve(deck, kLoadTransient), 0) << LastMessageText();
        state_.AnalysisPhase = kPhaseTransient;
        state_.OperatingPointActive = 0;
        state_.Formula.IntegrationMethod = kIntegrationTrapezoidal;
        state_.Formula.IntegrationOrder = 2;
        state_.Formula.TimeStep = 1e-9;
        state_.Formula.PreviousSteps[0] = 1e-9;
        state_.Formula.PreviousSteps[1] = 2e-9;
        ASSERT_TRUE(ComputeIntegrationCoefficients(state_.Formula));
        const StateVectors states = state_.States();
        const int32_t base = FirstChargeBlock(compiled_->devices, MosfetDeviceKind());
        ASSERT_LE(base + 5, states.StateCount);
        // A history unlike the present charges, so that every term counts.
        for (int32_t block = base + 3; block < base + 5; ++block) {
            states.Values(block)[1] = 0.7 * states.Values(block)[0] + 1e-16;
            states.Derivatives(block)[1] = 3e-7;
        }
        ClassicMosfetRecord& m = *Mosfets()[0];
        m.vgs += 0.1;  // the stored bias moved: the load evaluates
        state_.IterationMode = kModeFloat;
        ASSERT_EQ(LoadAllDevices(state_, nullptr), 0);
        for (int32_t block = base + 3; block < base + 5; ++block) {
            double q[kStateSlotsPerBlock], d[kStateSlotsPerBlock];
            std::copy_n(states.Values(block), kStateSlotsPerBlock, q);
            std::copy_n(states.Derivatives(block), kStateSlotsPerBlock, d);
            const StateVectors copy{q, d, 1};
            IntegrateDerivative(state_.Formula, copy, 0);
            EXPECT_NE(d[0], 0.0);
            EXPECT_EQ(std::bit_cast<uint64_t>(states.Derivatives(block)[0]), std::bit_cast<uint64_t>(d[0]));
        }
    }
}

// A device bypassed again within one iteration of the usual time step adds
// the values its last bypass added; they must be what a fresh bypass forms,
// bit for bit, in either drain-source orientation, with and without inner
// nodes, with source and bulk off ground, both grounded or the source alone
// (each stamp order the repeats keep), and a later time point must form its own.
TEST_F(MosfetTest, ARepeatedBypassAddsWhatAFreshOneForms) {
    for (const char* drain : {"2", "-0.4"})
        for (const char* resistances : {"", " RD=20 RS=30", " RD=20 RG=5 RB=7"})
            for (const char* sourceBulk : {"0 B", "S B", "0 0"}) {
                SCOPED_TRACE(std::string(drain) + resistances + " " + sourceBulk);
                const std::string deck =
                    std::string("Repeat\nVD D 0 ") + drain + "\nVG G 0 3\nVB B 0 -0.5\nVS S 0 0.1\nM1 D G " +
                    sourceBulk +
                    " NM L=2U W=20U AD=40P AS=30P\n"
                    ".MODEL NM NMOS (LEVEL=1 VTO=1 KP=50U TOX=20N CJ=2E-4 CGSO=1N CGDO=1N CGBO=0.5N" +
                    resistances + ")\n.END\n";
                ASSERT_EQ(Solve(deck, kLoadTransient), 0) << LastMessageText();
                EnterTrapezoidalStep(state_, 3e-9, 1e-9, 2e-9);
                const StateVectors states = state_.States();
                const int32_t base = FirstChargeBlock(compiled_->devices, MosfetDeviceKind());
                ASSERT_LE(base + 5, states.StateCount);
                SkewChargeHistory(states, base, 3);  // the gate charges
                ClassicMosfetRecord& m = *Mosfets()[0];
                const auto load = [&] {
                    EXPECT_EQ(LoadAllDevices(state_, nullptr), 0);
                    return LoadedBits(state_);
                };
                m.vgs += 0.1;  // the stored bias moved: the load evaluates
                state_.IterationMode = kModeFloat;
                load();
                load();  // bypassed: kept
                ASSERT_TRUE(m.bypassRepeat.valid);
                const std::vector<uint64_t> repeated = load();
                m.bypassRepeat.valid = false;
                EXPECT_EQ(repeated, load());
                // The next time point, reached without a prediction that would
                // have cleared it, must not add the last point's values.
                EnterTrapezoidalStep(state_, 3.5e-9, 0.5e-9, 1e-9);
                const std::vector<uint64_t> later = load();
                EXPECT_NE(later, repeated);
                m.bypassRepeat.valid = false;
                EXPECT_EQ(later, load());
            }
}

// The usual walks of the time loop take a body built for 256-bit vectors
// where the processor has them: a prediction, an evaluating iteration and a
// bypassed one, a prediction of the same point again (a retried step, which
// must not shift the histories twice) and the next point's (which shifts
// them) must stamp, add and keep what the plain body does, to the bit,
// for levels 1 and 3 (the wide body evaluating level 3 in place, the plain
// one calling out for it; with and without the short-channel, narrow-width
// and weak-inversion terms) in either drain-source orientation.
TEST_F(MosfetTest, WideAndPlainLoadsAgreeToTheBit) {
    for (const char* level : {"LEVEL=1 LAMBDA=0.02", "LEVEL=3 THETA=0.05 VMAX=1.5E5 ETA=0.02 KAPPA=0.2",
                              "LEVEL=3 THETA=0.05 ETA=0.02 KAPPA=0.2 NFS=1E12 XJ=0.3U LD=0.1U DELTA=0.5"})
        for (const char* drain : {"2", "-0.4"}) {
            SCOPED_TRACE(std::string(level) + " drain " + drain);
            const std::string deck = std::string("Wide\nVD D 0 ") + drain +
                                     "\nVG G 0 3\nVB B 0 -0.5\nM1 D G 0 B NM L=2U W=20U AD=40P AS=30P\n"
                                     "M2 D G B B PM L=2U W=40U\n.MODEL NM NMOS (" +
                                     level + " VTO=1 KP=50U TOX=20N CJ=2E-4 CGSO=1N CGDO=1N CGBO=0.5N RD=20 RS=30)\n"
                                     ".MODEL PM PMOS (" + level + " VTO=-1 KP=20U TOX=20N CJ=2E-4 CGSO=1N)\n.END\n";
            ASSERT_EQ(Solve(deck, kLoadTransient), 0) << LastMessageText();
            state_.AnalysisPhase = kPhaseTransient;
            state_.OperatingPointActive = 0;
            state_.Formula.IntegrationMethod = kIntegrationTrapezoidal;
            state_.Formula.IntegrationOrder = 2;
            state_.Time = 3e-9;
            state_.PreviousTime = 2e-9;
            state_.StepRatio = 0.5;
            state_.Formula.TimeStep = state_.Formula.PreviousSteps[0] = 1e-9;
            state_.Formula.PreviousSteps[1] = 2e-9;
            ASSERT_TRUE(ComputeIntegrationCoefficients(state_.Formula));
            for (MosfetRecord* m : Mosfets()) m->vgsOlder = m->vgs - 0.2;  // a prediction that moves
            // Both bodies start from the same records and state vectors.
            std::vector<ClassicMosfetRecord> records;
            for (const ClassicMosfetRecord* m : Mosfets()) records.push_back(*m);
            const std::vector<double> values = state_.StateValues, derivatives = state_.StateDerivatives;
            // The MOSFETs' own entries, in their order.
            EntryList& entries = *state_.Entries();
            const std::vector<MatrixElement*> all = entries.items;
            entries.Clear();
            ASSERT_EQ(MosfetKindLoads()->Reserve(state_), 0);
            const auto run = [&](DeviceKindLoads* loads) {
                for (size_t i = 0; i < records.size(); ++i) *Mosfets()[i] = records[i];
                state_.StateValues = values;
                state_.StateDerivatives = derivatives;
                state_.Time = 3e-9;
                state_.PreviousTime = 2e-9;
                state_.StepRatio = 0.5;
                std::vector<uint64_t> bits;
                const auto add = [&](double x) { bits.push_back(std::bit_cast<uint64_t>(x)); };
                const struct {
                    int mode;
                    double stepRatio;  // a new one for the load; 0 keeps it
                    bool nextPoint;    // the point before was accepted
                } steps[] = {{kModeInitPredictor, 0, false}, {kModeFloat, 0, false},
                             {kModeFloat, 0, false},         {kModeInitPredictor, 0.25, false},
                             {kModeFloat, 0, false},         {kModeInitPredictor, 1.5, true},
                             {kModeFloat, 0, false}};
                for (const auto& step : steps) {
                    const int mode = step.mode;
                    if (step.stepRatio != 0) state_.StepRatio = step.stepRatio;
                    if (step.nextPoint) {
                        state_.PreviousTime = state_.Time;
                        state_.Time += 1e-9;
                    }
                    for (MatrixElement* e : entries.items) e->Real = 0.0;
                    std::fill(state_.Rhs.begin(), state_.Rhs.end(), 0.0);
                    state_.Cursor = EntryCursor(entries);
                    state_.IterationMode = mode;
                    EXPECT_EQ(loads->Load(state_), 0);
                    for (const MatrixElement* e : entries.items) add(e->Real);
                    for (const std::vector<double>* v : {&state_.Rhs, &state_.StateValues, &state_.StateDerivatives})
                        for (double x : *v) add(x);
                    for (const MosfetRecord* m : Mosfets())
                        for (double x : {m->cd, m->cbs, m->cbd, m->gm, m->gds, m->gmbs, m->gbd, m->gbs, m->capgs,
                                         m->capgd, m->capgb, m->von, m->vdsat, m->vgs, m->vds, m->vbs, m->id,
                                         m->powerStored})
                            add(x);
                    // The histories a prediction shifts (and the next one extrapolates from).
                    for (const ClassicMosfetRecord* m : Mosfets())
                        for (double x : {m->vbd, m->vbsPrevious, m->vgsPrevious, m->vdsPrevious, m->vbsOlder,
                                         m->vgsOlder, m->vdsOlder, m->historyTime, m->derived[kMosCgsHalfPrevious],
                                         m->derived[kMosCgdHalfPrevious], m->derived[kMosCgbHalfPrevious]})
                            add(x);
                }
                return bits;
            };
            EXPECT_EQ(run(MosfetKindLoads()), run(MosfetKindLoadsPlain()));
            entries.items = all;
        }
}

// Past the failure log's last record a further failure changes nothing that
// is read (of the count only whether it is 0), and the loads spare their
// convergence tests there: a prediction that moves and the iterations after
// it must form every value alike whether the log has room or not, and with
// room the failures must still be found and logged.
TEST_F(MosfetTest, AFullFailureLogLeavesEveryLoadedValueAsItWas) {
    for (const char* level : {"LEVEL=1 LAMBDA=0.02", "LEVEL=3 THETA=0.05 VMAX=1.5E5 ETA=0.02 KAPPA=0.2"}) {
        SCOPED_TRACE(level);
        const std::string deck = std::string("Settled\nVD D 0 2\nVG G 0 3\nVB B 0 -0.5\n"
                                             "M1 D G 0 B NM L=2U W=20U AD=40P AS=30P\nM2 D G B B PM L=2U W=40U\n"
                                             ".MODEL NM NMOS (") +
                                 level + " VTO=1 KP=50U TOX=20N CJ=2E-4 CGSO=1N CGDO=1N RD=20 RS=30)\n.MODEL PM PMOS (" +
                                 level + " VTO=-1 KP=20U TOX=20N CJ=2E-4 CGSO=1N)\n.END\n";
        ASSERT_EQ(Solve(deck, kLoadTransient), 0) << LastMessageText();
        EnterTrapezoidalStep(state_, 3e-9, 1e-9, 2e-9);
        state_.PreviousTime = 2e-9;
        state_.StepRatio = 0.5;
        for (MosfetRecord* m : Mosfets()) m->vgsOlder = m->vgs - 0.2;  // a prediction that moves
        std::vector<ClassicMosfetRecord> records;
        for (const ClassicMosfetRecord* m : Mosfets()) records.push_back(*m);
        const std::vector<double> values = state_.StateValues, derivatives = state_.StateDerivatives;
        int32_t failures = 0;  // found with room in the log
        const auto run = [&](bool full) {
            for (size_t i = 0; i < records.size(); ++i) *Mosfets()[i] = records[i];
            state_.StateValues = values;
            state_.StateDerivatives = derivatives;
            std::vector<uint64_t> bits;
            for (const int mode : {kModeInitPredictor, kModeFloat, kModeFloat}) {
                state_.IterationMode = mode;
                state_.Failures.Clear();
                state_.NonConvergedCount = full ? 1 : 0;
                if (full) state_.Failures.count = kMaxFailureRecords;
                EXPECT_EQ(LoadAllDevices(state_, nullptr), 0);
                if (full) {
                    EXPECT_GE(state_.NonConvergedCount, 1);
                    EXPECT_EQ(state_.Failures.count, kMaxFailureRecords);
                } else {
                    failures += state_.NonConvergedCount;
                    EXPECT_EQ(state_.Failures.count, std::min(state_.NonConvergedCount, int32_t{kMaxFailureRecords}));
                }
                const std::vector<uint64_t> loaded = LoadedBits(state_);
                bits.insert(bits.end(), loaded.begin(), loaded.end());
                for (const std::vector<double>* v : {&state_.StateValues, &state_.StateDerivatives})
                    for (double x : *v) bits.push_back(std::bit_cast<uint64_t>(x));
                for (const MosfetRecord* m : Mosfets())
                    for (double x : {m->cd, m->cbs, m->cbd, m->gm, m->gds, m->gmbs, m->gbd, m->gbs, m->capgs, m->capgd,
                                     m->capgb, m->von, m->vdsat, m->vgs, m->vds, m->vbs, m->id, m->powerStored})
                        bits.push_back(std::bit_cast<uint64_t>(x));
            }
            return bits;
        };
        const std::vector<uint64_t> withRoom = run(false);
        EXPECT_GT(failures, 0);  // the tests were made, and failed
        EXPECT_EQ(run(true), withRoom);
    }
}

// The load makes both bulk junctions' charges at once: the charges, the
// capacitances and the floating-point faults raised must be those of the
// junctions one by one, to the bit, whichever course each junction takes
// (reverse, forward past the threshold, no bottom or no sidewall capacitance,
// either sidewall grading).
TEST_F(MosfetTest, BothJunctionChargesAtOnceAreThoseOneByOne) {
    // `mjsw`, where not 0, replaces the model's sidewall grading as a value
    // that missed the set-up's clamp would.
    const struct {
        const char* text;
        double mjsw;
    } models[] = {{"CJ=2E-4", 0},
                  {"CJ=2E-4 CJSW=1E-9 MJSW=0.5", 0},
                  {"CJ=2E-4 CJSW=1E-9 MJSW=0.33", 0},
                  {"CJSW=1E-9 MJSW=0.5", 0},
                  {"CJ=2E-4 MJ=0.4 CJSW=1E-9", 0},
                  {"CJ=2E-4 TT=1N", 1.0}};
    const struct {
        double vbs, vbd;
    } biases[] = {{-0.5, -2.0}, {0.0, -3.3}, {-1e-10, 1e-10}, {0.35, -1.0}, {0.6, -1.0}, {-1.0, 0.7}, {0.9, 0.9}};
    constexpr int kFaults = FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW | FE_UNDERFLOW;
    for (const auto& model : models) {
        SCOPED_TRACE(model.text);
        ASSERT_EQ(Solve(std::string("Junctions\nVD D 0 2\nVG G 0 3\nM1 D G 0 0 NM L=2U W=20U AD=40P AS=30P PD=20U "
                                    "PS=14U\n.MODEL NM NMOS (LEVEL=1 VTO=1 KP=50U PB=0.8 ") +
                        model.text + ")\n.END\n"),
                  0)
            << LastMessageText();
        ClassicMosfetRecord& r = *Mosfets()[0];
        r.cbs = 2e-12;
        r.cbd = -3e-13;
        r.gbs = 4e-11;
        r.gbd = 1e-12;
        if (model.mjsw != 0) r.model->Values[kMpMjsw] = model.mjsw;
        const double* m = r.model->Values;
        const double* dv = r.derived.data();
        for (const auto& b : biases) {
            SCOPED_TRACE(testing::Message() << b.vbs << " " << b.vbd);
            std::feclearexcept(FE_ALL_EXCEPT);
            double qbs = 0, qbd = 0;
            MosBulkCharges(r, b.vbs, b.vbd, qbs, qbd);
            const int pairFaults = std::fetestexcept(kFaults);
            const double pair[4] = {qbs, qbd, r.capbs, r.capbd};
            std::feclearexcept(FE_ALL_EXCEPT);
            double one[4] = {};
            MosBulkCharge(b.vbs, r.cbsZero, r.cbsSidewall, dv + kMosF2s, dv[kMosDepletionThreshold], m[kMpPb], m[kMpMj],
                          m[kMpMjsw], m[kMpTt], r.cbs, r.gbs, one[0], one[2]);
            MosBulkCharge(b.vbd, r.cbdZero, r.cbdSidewall, dv + kMosF2d, dv[kMosDepletionThreshold], m[kMpPb], m[kMpMj],
                          m[kMpMjsw], m[kMpTt], r.cbd, r.gbd, one[1], one[3]);
            EXPECT_EQ(pairFaults, std::fetestexcept(kFaults));
            std::feclearexcept(FE_ALL_EXCEPT);
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(std::bit_cast<uint64_t>(pair[i]), std::bit_cast<uint64_t>(one[i])) << i;
            EXPECT_NE(one[2], 0.0);
        }
    }
}

// The wide body clamps the three biases at once: at and around both bounds,
// either zero, either infinity and either sign of a value that is not a
// number, what it keeps of them must be what the plain body keeps, to the bit.
TEST_F(MosfetTest, WideAndPlainBodiesClampTheBiasesAlike) {
    ASSERT_EQ(Solve("Clamp\nVD D 0 2\nVG G 0 3\nVB B 0 -0.5\nM1 D G 0 B NM L=2U W=20U\n.MODEL NM NMOS (VTO=1 "
                    "KP=50U CJ=2E-4)\n.END\n",
                    kLoadTransient),
              0)
        << LastMessageText();
    EnterTrapezoidalStep(state_, 3e-9, 1e-9, 2e-9);
    ClassicMosfetRecord& m = *Mosfets()[0];
    const ClassicMosfetRecord record = m;
    const std::vector<double> solution = state_.Solution;
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    const double volts[] = {0.0,  -0.0,  1e-10, -1e-10,    9e-11,     -9e-11, 1e10,
                            -1e10, 2e10, -2e10, kInfinity, -kInfinity, kNaN,   -kNaN, 0.7};
    for (double v : volts) {
        SCOPED_TRACE(v);
        std::vector<uint64_t> kept[2];
        int i = 0;
        for (DeviceKindLoads* loads : {MosfetKindLoads(), MosfetKindLoadsPlain()}) {
            m = record;
            state_.Solution = solution;
            // The same voltage at the drain, the gate and the bulk in turn.
            for (int32_t node : {m.drainPrime, m.gatePrime, m.bulkPrime}) {
                state_.Solution[static_cast<size_t>(node)] = v;
                state_.Cursor = EntryCursor();
                state_.IterationMode = kModeFloat;
                EXPECT_EQ(loads->Load(state_), 0);
                for (double x : {m.vbs, m.vgs, m.vds, m.vbd}) kept[i].push_back(std::bit_cast<uint64_t>(x));
            }
            ++i;
        }
        EXPECT_EQ(kept[0], kept[1]);
    }
}

TEST_F(MosfetTest, EveryLoadStampsExactlyItsReservedOffGroundEntries) {
    // Source and bulk on ground leave 11 of the 32 stamps; inner source and
    // bulk nodes 26; an inner source alone 19.
    const struct {
        const char* resistances;
        size_t entries;
    } cases[] = {{"", 22}, {" RD=10 RS=5 RG=2 RB=1", 52}, {" RSH=20", 38}};
    for (const auto& [resistances, expected] : cases) {
        SCOPED_TRACE(resistances);
        const std::string deck = std::string("Entries\nVD D 0 3\nVG G 0 2\nM1 D G 0 0 NM L=2U W=20U NRD=2 NRG=1\n") +
                                 "M2 D G 0 0 NM L=2U W=20U OFF\n.MODEL NM NMOS (VTO=1 KP=50U CJ=1E-4 CGSO=1N" +
                                 resistances + ")\n.END\n";
        ASSERT_EQ(Solve(deck), 0) << LastMessageText();
        // The MOSFET row alone reserves only the entries off ground.
        EntryList& entries = *state_.Entries();
        const std::vector<MatrixElement*> all = entries.items;
        entries.Clear();
        ASSERT_EQ(MosfetKindLoads()->Reserve(state_), 0);
        EXPECT_EQ(entries.Size(), expected);
        entries.items = all;
        // A full load walks the whole list.
        ASSERT_EQ(LoadAllDevices(state_, nullptr), 0);
        EXPECT_EQ(state_.Cursor.Position(), state_.Entries()->Size());
    }
    // Internal nodes: one per nonzero resistance (RSH with the default NRD and NRS of 1).
    EXPECT_EQ(Mosfets()[0]->drainPrime != Mosfets()[0]->drain, true);
    EXPECT_EQ(Mosfets()[0]->sourcePrime != Mosfets()[0]->source, true);
    EXPECT_EQ(Mosfets()[1]->gatePrime, Mosfets()[1]->gate);  // NRG 0
}

TEST_F(MosfetTest, TerminalsOutsideTheVectorsReadZeroAndTakeNoCurrent) {
    // A record numbered for another circuit neither reads nor writes past the
    // solution and the right-hand side, whichever way it is out of range: in
    // an iteration of the operating point and in the time loop's usual one,
    // whose body built for 256-bit vectors reads the four nodes at once and
    // must read what the plain body reads.
    for (bool timeLoop : {false, true}) {
        SCOPED_TRACE(timeLoop ? "time loop" : "operating point");
        ASSERT_EQ(Solve("Outside\nVD D 0 3\nVG G 0 2\nM1 D G 0 0 NM L=2U W=20U\n.MODEL NM NMOS (VTO=1 KP=50U "
                        "CJ=1E-4)\n.END\n",
                        timeLoop ? kLoadTransient : kLoadOperatingPoint),
                  0)
            << LastMessageText();
        if (timeLoop) EnterTrapezoidalStep(state_, 3e-9, 1e-9, 2e-9);
        ClassicMosfetRecord& m = *Mosfets()[0];
        const auto size = static_cast<int32_t>(state_.Solution.size());
        m.drainPrime = size;
        m.gatePrime = size + 7;
        m.sourcePrime = -1;
        m.bulkPrime = std::numeric_limits<int32_t>::min();
        const ClassicMosfetRecord record = m;
        std::vector<double> read;
        for (DeviceKindLoads* loads : {MosfetKindLoads(), MosfetKindLoadsPlain()}) {
            m = record;
            state_.Cursor = EntryCursor();
            std::fill(state_.Rhs.begin(), state_.Rhs.end(), 0.0);
            state_.IterationMode = kModeFloat;
            ASSERT_EQ(loads->Load(state_), 0);
            for (double x : state_.Rhs) EXPECT_EQ(x, 0.0);
            read.insert(read.end(), {m.vgs, m.vds, m.vbs});
        }
        EXPECT_EQ(std::vector<double>(read.begin(), read.begin() + 3),
                  std::vector<double>(read.begin() + 3, read.end()));
    }
}

// The usual iteration adds a device's right-hand side values without testing
// each node where all four are inside the vectors, and reads its voltages so:
// ground's own element must keep whatever it held, the others must take what
// they take whatever that was, and ground must read as 0 even where the
// solution holds something else there. Three loads: an evaluation, a bypass
// and its repeat, each walk body.
TEST_F(MosfetTest, TheUsualIterationLeavesGroundsElementAndReadsGroundAsZero) {
    ASSERT_EQ(Solve("Ground\nVD D 0 2\nVG G 0 3\nM1 D G 0 0 NM L=2U W=20U AD=40P AS=30P\n"
                    ".MODEL NM NMOS (LEVEL=1 VTO=1 KP=50U TOX=20N CJ=2E-4 CGSO=1N CGDO=1N)\n.END\n",
                    kLoadTransient),
              0)
        << LastMessageText();
    EnterTrapezoidalStep(state_, 3e-9, 1e-9, 2e-9);
    ASSERT_GE(state_.Rhs.size(), 3u);
    ASSERT_EQ(std::bit_cast<uint64_t>(state_.Solution[0]), 0u);
    ClassicMosfetRecord& m = *Mosfets()[0];
    m.vgs += 0.1;  // the stored bias moved: the first load evaluates
    const ClassicMosfetRecord record = m;
    const std::vector<double> values = state_.StateValues, derivatives = state_.StateDerivatives;
    // The MOSFET's own entries, stamped (a repeat is kept only by a stamping load).
    EntryList& entries = *state_.Entries();
    const std::vector<MatrixElement*> all = entries.items;
    entries.Clear();
    ASSERT_EQ(MosfetKindLoads()->Reserve(state_), 0);
    for (DeviceKindLoads* loads : {MosfetKindLoads(), MosfetKindLoadsPlain()}) {
        const auto run = [&](double groundRhs, double groundSolution) {
            m = record;
            state_.StateValues = values;
            state_.StateDerivatives = derivatives;
            state_.Solution[0] = groundSolution;
            state_.IterationMode = kModeFloat;
            std::vector<uint64_t> bits;
            for (int i = 0; i < 3; ++i) {
                for (MatrixElement* e : entries.items) e->Real = 0.0;
                state_.Cursor = EntryCursor(entries);
                std::fill(state_.Rhs.begin(), state_.Rhs.end(), 0.0);
                state_.Rhs[0] = groundRhs;
                EXPECT_EQ(loads->Load(state_), 0);
                for (const MatrixElement* e : entries.items) bits.push_back(std::bit_cast<uint64_t>(e->Real));
                for (double x : state_.Rhs) bits.push_back(std::bit_cast<uint64_t>(x));
                for (double x : {m.vgs, m.vds, m.vbs, m.cd}) bits.push_back(std::bit_cast<uint64_t>(x));
            }
            EXPECT_TRUE(m.bypassRepeat.valid);  // the third load repeated the second's bypass
            state_.Solution[0] = 0.0;
            return bits;
        };
        const std::vector<uint64_t> plain = run(0.0, 0.0);
        std::vector<uint64_t> sentinel = run(12.5, 0.0);
        // Each load's bits: the entries, the right-hand side (ground first), the record's four.
        const size_t ground = entries.items.size(), each = ground + state_.Rhs.size() + 4;
        ASSERT_EQ(plain.size(), 3 * each);
        for (size_t load = 0; load < 3; ++load) {
            EXPECT_EQ(sentinel[load * each + ground], std::bit_cast<uint64_t>(12.5));
            sentinel[load * each + ground] = 0;
        }
        EXPECT_EQ(sentinel, plain);
        EXPECT_EQ(run(0.0, 1.0), plain);
    }
    entries.items = all;
}

// Moves the device's stored bias so that the next load evaluates it, loads,
// and expects the source junction a fresh evaluation gives, to the bit.
void ExpectFreshSourceJunction(SimulatorState& state, MosfetRecord& m) {
    m.vgs += 0.1;
    ASSERT_EQ(LoadAllDevices(state, nullptr), 0);
    double current = 0, conductance = 0;
    MosBulkDiode(m.vbs, m.sourceSatCur, m.vt, state.Options.gmin, current, conductance);
    EXPECT_EQ(std::bit_cast<uint64_t>(m.cbs), std::bit_cast<uint64_t>(current));
    EXPECT_EQ(std::bit_cast<uint64_t>(m.gbs), std::bit_cast<uint64_t>(conductance));
}

// The load keeps the source junction's diode while its inputs repeat; after
// any one of them changes the record must read exactly what a fresh
// evaluation gives.
TEST_F(MosfetTest, TheSourceJunctionReadsAsFreshWhicheverInputChanged) {
    ASSERT_EQ(Solve("Junction\nVD D 0 3\nVG G 0 2\nVB B 0 0.3\nM1 D G 0 B NM L=2U W=20U AS=20P\n"
                    ".MODEL NM NMOS (VTO=1 KP=50U CJ=1E-4 JS=1E-3)\n.END\n"),
              0)
        << LastMessageText();
    ClassicMosfetRecord& m = *Mosfets()[0];
    const auto bulk = static_cast<size_t>(m.bulkPrime);
    const struct {
        const char* input;
        std::function<void()> change;
    } cases[] = {
        {"none", [] {}},
        {"voltage", [&] { state_.Solution[bulk] -= 0.05; }},
        {"saturation current", [&] { m.sourceSatCur *= 2; }},
        {"thermal voltage", [&] { m.vt *= 1.01; }},
        {"GMIN", [&] { state_.Options.gmin *= 10; }},
    };
    state_.IterationMode = kModeFloat;
    for (const auto& c : cases) {
        c.change();
        for (const char* load : {"changed", "repeated"}) {
            SCOPED_TRACE(std::string(c.input) + ", " + load);
            ASSERT_NO_FATAL_FAILURE(ExpectFreshSourceJunction(state_, m));
        }
    }
}

// A source tied to its bulk keeps two junctions, the prediction's and the
// iterations'; whichever of them the inputs meet, or replace when they meet
// neither, the record must read what a fresh evaluation gives.
TEST_F(MosfetTest, ATiedSourceJunctionReadsAsFreshAmongAlternatingInputs) {
    ASSERT_EQ(Solve("Junction\nVD D 0 3\nVG G 0 2\nM1 D G 0 0 NM L=2U W=20U AS=20P\n"
                    ".MODEL NM NMOS (VTO=1 KP=50U CJ=1E-4 JS=1E-3)\n.END\n"),
              0)
        << LastMessageText();
    ClassicMosfetRecord& m = *Mosfets()[0];
    ASSERT_EQ(m.sourcePrime, m.bulkPrime);
    const double vt = m.vt, satCur = m.sourceSatCur;
    // Back to a kept one from either entry, past both, twice the same, then
    // each other input changed.
    const struct {
        double gmin, vtScale, satScale;
    } inputs[] = {{1e-12, 1, 1}, {1e-10, 1, 1}, {1e-12, 1, 1},    {1e-10, 1, 1},    {1e-9, 1, 1}, {1e-12, 1, 1},
                  {1e-10, 1, 1}, {1e-9, 1, 1},  {1e-9, 1, 1},     {1e-9, 1.01, 1},  {1e-9, 1, 1}, {1e-9, 1, 2},
                  {1e-9, 1, 1},  {1e-9, 1, 2},  {1e-12, 1.01, 2}, {1e-12, 1.01, 2}};
    state_.IterationMode = kModeFloat;
    for (const auto& in : inputs) {
        SCOPED_TRACE(testing::Message() << in.gmin << " " << in.vtScale << " " << in.satScale);
        state_.Options.gmin = in.gmin;
        m.vt = vt * in.vtScale;
        m.sourceSatCur = satCur * in.satScale;
        ASSERT_NO_FATAL_FAILURE(ExpectFreshSourceJunction(state_, m));
    }
}

// The 32 values of a load, as the skipping stamp reads them.
struct StampTable {
    double stamps[kMosStampCount];
    template <size_t I>
    double At() const {
        return stamps[I];
    }
};

// Stepping over the positions whose values are zero must leave every element
// exactly as adding them would, the sign of a zero included, and move the
// cursor as far: one stamp after another, and with the cursor read once and
// each element found by its place, for each of the usual masks.
template <uint32_t Mask>
void CheckSteppingOverZeros() {
    constexpr uint32_t kZero = 0x0000'3BCF & Mask;
    const int count = std::popcount(Mask);
    // Few elements shared by many positions, as repeated prime nodes give.
    constexpr size_t kShared = 5;
    std::vector<MatrixElement> added(kShared), skipped(kShared), once(kShared);
    EntryList addList, skipList, onceList;
    for (int i = 0; i < count; ++i) {
        const size_t e = static_cast<size_t>(i) % kShared;
        addList.items.push_back(&added[e]);
        skipList.items.push_back(&skipped[e]);
        onceList.items.push_back(&once[e]);
    }
    StampTable values;
    double (&stamps)[kMosStampCount] = values.stamps;
    for (uint32_t i = 0; i < kMosStampCount; ++i)
        stamps[i] = kZero >> i & 1 ? (i % 2 ? -0.0 : 0.0) : (i % 3 ? 1.5 : -1.5) * (i + 1) * (i % 5 ? 1.0 : 1e-17);
    const auto seq = std::make_index_sequence<kMosStampCount>();
    for (int pass = 0; pass < 2; ++pass) {  // the second pass starts from sums that cancelled
        EntryCursor add(addList), skip(skipList), readOnce(onceList);
        StampMosfet(add, Mask, stamps);
        StampMosfetSkipping<Mask, kZero>(skip, values, seq);
        StampMosfetSkippingOnce<Mask, kZero>(readOnce, values, seq);
        EXPECT_EQ(add.Position(), static_cast<size_t>(count));
        EXPECT_EQ(skip.Position(), add.Position());
        EXPECT_EQ(readOnce.Position(), add.Position());
        for (size_t e = 0; e < added.size(); ++e) {
            EXPECT_EQ(std::bit_cast<uint64_t>(skipped[e].Real), std::bit_cast<uint64_t>(added[e].Real)) << e;
            EXPECT_EQ(std::bit_cast<uint64_t>(once[e].Real), std::bit_cast<uint64_t>(added[e].Real)) << e;
        }
        for (uint32_t i = 0; i < kMosStampCount; ++i) stamps[i] = -stamps[i];
    }
}

TEST(MosfetStamps, SteppingOverZerosLeavesTheElementsBitForBit) {
    {
        SCOPED_TRACE("bulk and outer source grounded");
        CheckSteppingOverZeros<MosStampMask(1u << kTS | 1u << kTB | 1u << kTBp)>();
    }
    {
        SCOPED_TRACE("source and bulk grounded");
        CheckSteppingOverZeros<MosStampMask(1u << kTS | 1u << kTSp | 1u << kTB | 1u << kTBp)>();
    }
    {
        SCOPED_TRACE("nothing grounded");
        CheckSteppingOverZeros<MosStampMask(0)>();
    }
}

// The dissipated power of an evaluated load: the channel's and the
// junctions' and, for each series resistance whose conductance is not 0, its
// current squared over its conductance, summed in that order, to the bit.
TEST_F(MosfetTest, EachSeriesResistanceAddsItsOwnPowerToTheDissipation) {
    struct Case {
        const char* name;
        double drain, source, gate, bulk;  // conductances
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"none", 0, 0, 0, 0},          {"drain and source", 0.05, 0.04, 0, 0}, {"gate only", 0, 0, 0.2, 0},
        {"bulk only", 0, 0, 0, 0.01},  {"all four", 0.05, 0.04, 0.2, 0.01},   {"negative zeros", -0.0, 0.04, -0.0, 0},
        {"gate not a number", 0, 0, nan, 0},
    };
    // The record's charge blocks, as MosTerminalResults takes them.
    enum : int { kQgs, kQgd, kQgb, kQbd, kQbs };
    // Gate, drain and bulk currents of both signs and far apart in size.
    double derivatives[7 * kStateSlotsPerBlock] = {};
    derivatives[kQgs * kStateSlotsPerBlock] = 3e-6;
    derivatives[kQgd * kStateSlotsPerBlock] = -1.25e-6;
    derivatives[kQgb * kStateSlotsPerBlock] = 7e-7;
    derivatives[kQbd * kStateSlotsPerBlock] = 2e-9;
    derivatives[kQbs * kStateSlotsPerBlock] = -3e-9;
    double values[7 * kStateSlotsPerBlock] = {};
    const StateVectors states{values, derivatives, 7};
    const MosBias bias{-0.4, -2.1, 1.9, 1.7, 0.2, 2.3};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClassicMosfetRecord r;
        double power[3] = {};
        r.power = power;
        r.cd = 4.5e-4;
        r.cbd = -2e-10;
        r.cbs = 1e-11;
        r.drainConductance = c.drain;
        r.sourceConductance = c.source;
        r.gateConductance = c.gate;
        r.bulkConductance = c.bulk;
        const double polarity = -1, rds = 1e-6, current = 4.4e-4;
        state_.Power = PowerTotals{};
        MosTerminalResults(state_, r, states, 0, polarity, rds, current, bias, true);
        const double* iq = derivatives;
        const auto at = [&](int block) { return iq[block * kStateSlotsPerBlock]; };
        const double ig = polarity * (at(kQgs) + at(kQgd) + at(kQgb));
        const double id = polarity * (r.cd - at(kQgd) + rds * bias.vds);
        const double ib = polarity * (r.cbd + r.cbs - at(kQgb));
        const double is = -ig - id - ib;
        const auto resistor = [](double i, double g) { return g != 0 ? i * i / g : 0.0; };
        const double expected = rds * bias.vds * bias.vds + std::fabs(bias.vds * current) +
                                std::fabs((r.cbd - at(kQbd)) * bias.vbd) +
                                std::fabs((r.cbs - at(kQbs)) * bias.vbs) +
                                (resistor(id, c.drain) + resistor(is, c.source) + resistor(ig, c.gate) +
                                 resistor(ib, c.bulk));
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(r.powerDissipated));
        } else {
            EXPECT_EQ(std::bit_cast<uint64_t>(r.powerDissipated), std::bit_cast<uint64_t>(expected))
                << r.powerDissipated << " " << expected;
        }
        EXPECT_EQ(std::bit_cast<uint64_t>(power[kPowerDissipated]), std::bit_cast<uint64_t>(r.powerDissipated));
    }
}

TEST_F(MosfetTest, ModelAndInstanceErrorsStopTheSetUp) {
    struct Case {
        const char* line;
        int result;
        std::vector<int> shown;
    } cases[] = {
        {"M1 D G 0 0 NM L=2U W=20U\n.MODEL NM NMOS (TOX=1E-7 NSUB=1E10)", kResultShown, {13661}},
        {"M1 D G 0 0 NM L=2U W=20U\n.MODEL NM NMOS (LD=1.5U)", kResultShown, {14548}},
        {"M1 D G 0 0 NM L=2U W=2U\n.MODEL NM NMOS (WD=1U)", kResultShown, {14549}},
        {"M1 D G 0 0 NM L=2U W=2U\n.MODEL NM NMOS (LEVEL=14)", 0, {}},
        {"M1 D G 0 0 NM L=2U W=2U\n.MODEL NM NMOS (TOX=0 NSUB=0)", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Prepare(std::string("Errors\nVD D 0 3\nVG G 0 2\n") + c.line + "\n.END\n"), c.result);
        EXPECT_EQ(shown_, c.shown) << LastMessageText();
    }
}

TEST_F(MosfetTest, InstanceTextsFillTheRecord) {
    ASSERT_EQ(Prepare("Texts\nVD D 0 3\nM1 D D 0 0 NM M=0 OFF IC=1,2,3\nM2 D D 0 0 NM M=3 NRD=4 NRS=0 L=3U\n"
                      ".MODEL NM NMOS (VTO=1 L=7U)\n.END\n"),
              0)
        << LastMessageText();
    const MosfetRecord& m1 = *Mosfets()[0];
    EXPECT_EQ(m1.M, 1.0);  // M of 0 or below is one device
    EXPECT_EQ(m1.NRD, 1.0);
    EXPECT_EQ(m1.NRS, 1.0);
    EXPECT_EQ(m1.off, 1);
    EXPECT_EQ(m1.icGiven, 1);
    EXPECT_EQ(m1.icVds, 1.0);
    EXPECT_EQ(m1.icVgs, 2.0);
    EXPECT_EQ(m1.icVbs, 3.0);
    EXPECT_NEAR(m1.L.value, 7e-6, 1e-18);  // the model's L when the text gives none
    const MosfetRecord& m2 = *Mosfets()[1];
    EXPECT_EQ(m2.NRD, 4.0);
    EXPECT_EQ(m2.NRS, 0.0);
    EXPECT_EQ(m2.L.given, 1);
    EXPECT_NEAR(m2.L.value, 3e-6, 1e-18);
    EXPECT_NEAR(m2.W.value, 3 * 100e-6, 1e-15);  // DEFW, times M
    // A second set-up starts from the text again: M does not compound.
    SetupModelsAtTemperature(setup_, 27.0);
    const double temperature = 27.0;
    SetupInstancesAtTemperature(setup_, temperature);
    EXPECT_NEAR(m2.W.value, 3 * 100e-6, 1e-15);
}

TEST_F(MosfetTest, SetUpDerivesProcessValuesGeometryAndJunctions) {
    ASSERT_EQ(Prepare("Derived\nVD D 0 3\nM1 D D 0 0 N2 L=2U W=20U M=2 NRD=5\nM2 D D 0 0 NS\n"
                      ".MODEL N2 NMOS (LEVEL=2 RSH=10 PB=0.8 FC=0.5 CJ=1E-4 MJ=1)\n"
                      ".MODEL NS NMOS (NSUB=1E15 TOX=1E-7 PB=2 FC=0.5)\n"
                      ".OPTIONS DEFW=50U DEFL=5U\n.END\n"),
              0)
        << LastMessageText();
    const ClassicMosfetRecord& m1 = *Mosfets()[0];
    const double* v1 = m1.model->Values;
    EXPECT_NEAR(v1[kMpTox], 3.45314379969e-11 / 1e-7, 1e-12);  // LEVEL 2 alone: TOX 1e-7, as Cox
    EXPECT_NEAR(v1[kMpKp], 3.45314379969e-4 * 600 * 1e-4, 1e-12);
    EXPECT_NEAR(m1.W.value, 40e-6, 1e-15);  // M doubles the width, not the length
    EXPECT_NEAR(m1.L.value, 2e-6, 1e-15);
    EXPECT_NEAR(m1.drainConductance, 2.0 / 50.0, 1e-12);  // RSH 10 over 5 squares, times M
    EXPECT_NEAR(m1.sourceConductance, 2.0 / 10.0, 1e-12);
    // FC and FC*PB stay apart: the threshold is FC * PB, and a grading of 1
    // is kept off the pole of the charge.
    EXPECT_NEAR(m1.derived[kMosDepletionThreshold], 0.4, 1e-12);
    EXPECT_NEAR(v1[kMpMj], 0.999, 0);
    EXPECT_TRUE(std::isfinite(m1.derived[kMosF4s]));

    const ClassicMosfetRecord& m2 = *Mosfets()[1];
    const double* v2 = m2.model->Values;
    EXPECT_NEAR(v2[kMpPhi], 2 * 0.025864 * std::log(1e21 / 1.45e16), 1e-3);
    EXPECT_NEAR(v2[kMpGamma], 0.5276, 1e-4);
    EXPECT_NEAR(v2[kMpFc], 0.999, 0);  // PB 2 and FC 0.5: FC*PB held below 1
    EXPECT_NEAR(m2.derived[kMosDepletionThreshold], 0.999, 1e-12);
    EXPECT_NEAR(m2.W.value, 50e-6, 1e-15);  // the options' defaults
    EXPECT_NEAR(m2.L.value, 5e-6, 1e-15);
}

// A forward-biased body takes the root of the surface potential the set-up
// found; a set-up at another temperature moves the potential, and the
// channel must follow it rather than keep the first root.
TEST_F(MosfetTest, AForwardBiasedBodyFollowsThePotentialOfEachSetUp) {
    ASSERT_EQ(Prepare("Body\nVD D 0 3\nM1 D D 0 0 N1 L=1U W=10U\n.MODEL N1 NMOS (LEVEL=1 VTO=0.7 GAMMA=0.5 PHI=0.6)\n"
                      ".END\n"),
              0)
        << LastMessageText();
    const ClassicMosfetRecord& m = *Mosfets()[0];
    for (const double temperature : {27.0, 150.0}) {
        SetupModelsAtTemperature(setup_, temperature);
        SetupInstancesAtTemperature(setup_, temperature);
        const double phi = m.derived[kMosSurfacePotential];
        ASSERT_GT(phi, 0.0);
        const double vbs = 0.1, s = std::sqrt(phi);
        const double von = m.derived[kMosBuiltIn] + m.model->Values[kMpGamma] * std::max(0.0, s - vbs / (2.0 * s));
        EXPECT_EQ(EvaluateMosChannel(m, vbs, 2.0, 1.0).von, von) << temperature;
    }
}

TEST_F(MosfetTest, ARebuildOfConvertedModelsConvertsNothingTwice) {
    ASSERT_EQ(Prepare("Rebuild\nVD D 0 3\nM1 D D 0 0 N2 L=2U W=20U\nM2 D D 0 0 N3 L=2U W=20U\n"
                      ".MODEL N2 NMOS (LEVEL=2 NSUB=1E15 TOX=20N RD=10 UCRIT=2E4 PB=0.7 FC=0.6 NFS=1E11)\n"
                      ".MODEL N3 NMOS (LEVEL=3 NSUB=1E16 TOX=20N DELTA=1 ETA=0.5 RS=5)\n.END\n"),
              0)
        << LastMessageText();
    std::vector<std::vector<double>> before;
    for (MosfetRecord* m : Mosfets()) before.emplace_back(m->model->Values, m->model->Values + kMpDepletionWidth + 1);
    setup_.modelValuesConverted = true;
    ASSERT_EQ(SetupModelsAtTemperature(setup_, 27.0), 0);
    const double temperature = 27.0;
    ASSERT_EQ(SetupInstancesAtTemperature(setup_, temperature), 0);
    for (size_t i = 0; i < before.size(); ++i)
        for (int slot = 0; slot <= kMpDepletionWidth; ++slot)
            EXPECT_NEAR(Mosfets()[i]->model->Values[slot], before[i][static_cast<size_t>(slot)],
                        1e-9 * std::fabs(before[i][static_cast<size_t>(slot)]))
                << "model " << i << " slot " << slot;
}

}  // namespace

// Bottom and sidewall share the logarithm of their argument: each grading
// still takes its own power of it, to the bit of exp(-grading * log(arg)).
TEST(MosfetJunction, EachGradingTakesItsOwnPowerOfTheSharedLogarithm) {
    const double pb = 0.8, zero = 1e-12, sidewall = 2e-13, f[3] = {0, 0, 0};
    const struct {
        double mj, mjsw;
    } gradings[] = {{0.45, 0.3}, {0.3, 0.45}, {0.4, 0.4}, {0.5, 0.33}, {0.33, 0.5}};
    for (const auto& g : gradings)
        for (const double v : {-0.5, -3.0, 0.1}) {
            SCOPED_TRACE(testing::Message() << g.mj << " " << g.mjsw << " " << v);
            const double arg = 1.0 - v / pb;
            const auto power = [&](double m) { return m == 0.5 ? 1.0 / std::sqrt(arg) : std::exp(-m * std::log(arg)); };
            const double s = power(g.mj), ssw = power(g.mjsw);
            double charge = 0, capacitance = 0;
            MosBulkCharge(v, zero, sidewall, f, 0.4, pb, g.mj, g.mjsw, 0, 0, 0, charge, capacitance);
            EXPECT_EQ(std::bit_cast<uint64_t>(capacitance), std::bit_cast<uint64_t>(zero * s + sidewall * ssw));
            EXPECT_EQ(std::bit_cast<uint64_t>(charge),
                      std::bit_cast<uint64_t>(pb * (zero * (1.0 - arg * s) / (1.0 - g.mj) +
                                                    sidewall * (1.0 - arg * ssw) / (1.0 - g.mjsw))));
        }
}

// A junction current of magnitude below 1e-100 is brought to that bound with
// its sign, a zero of either sign to +1e-100; any other current, the bound
// itself and a NaN pass unchanged.
TEST(MosfetJunction, ACurrentBelowTheTinyBoundTakesTheBoundWithItsSign) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double v, satCur, current;
    } cases[] = {
        {0.0, 1e-14, 1e-100},       {-0.0, 1e-14, 1e-100},     {1e-200, 1e-14, 1e-100},
        {-1.0, 1e-120, -1e-100},    {-1.0, 1e-100, -1e-100},   {-1.0, 2e-100, -2e-100},
        {-1.0, 1e-14, -1e-14},      {-1.0, nan, nan},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v << " " << c.satCur);
        double current = 0, conductance = 0;
        MosBulkDiode(c.v, c.satCur, 1.0, 0.0, current, conductance);
        if (std::isnan(c.current))
            EXPECT_TRUE(std::isnan(current)) << current;
        else
            EXPECT_EQ(std::bit_cast<uint64_t>(current), std::bit_cast<uint64_t>(c.current)) << current;
    }
}

// A grading of exactly 1 (a value that reaches the load without the set-up's
// clamp) gave a NaN bulk charge: 0 / 0 without a sidewall, and the power law's
// 0 / 0 with one.
TEST(MosfetJunction, AGradingOfOneKeepsTheBulkChargeFinite) {
    const double pb = 0.8, v = -0.5, tt = 0, zero = 1e-12;
    const double f[3] = {0, 0, 0};
    const double arg = 1.0 - v / pb;
    struct Case {
        double sidewall, mj, mjsw, charge;
    };
    const Case cases[] = {
        {0.0, 0.5, 1.0, pb * zero * (1.0 - std::sqrt(arg)) / 0.5},
        {2e-13, 0.5, 1.0, pb * (zero * (1.0 - std::sqrt(arg)) / 0.5 - 2e-13 * std::log(arg))},
        {2e-13, 1.0, 1.0, -pb * (zero + 2e-13) * std::log(arg)},
    };
    for (const Case& c : cases) {
        double charge = 0, capacitance = 0;
        MosBulkCharge(v, zero, c.sidewall, f, 0.4, pb, c.mj, c.mjsw, tt, 0, 0, charge, capacitance);
        EXPECT_NEAR(charge, c.charge, 1e-24) << c.sidewall << " " << c.mj;
        EXPECT_NEAR(capacitance, zero * std::pow(arg, -c.mj) + c.sidewall / arg, 1e-24);
    }
    // The charge is the integral of the capacitance: near a grading of 1 the
    // power law approaches the logarithm.
    double nearOne = 0, cap = 0;
    MosBulkCharge(v, 0, 2e-13, f, 0.4, pb, 0.5, 1.0 - 1e-9, tt, 0, 0, nearOne, cap);
    EXPECT_NEAR(nearOne, -pb * 2e-13 * std::log(arg), 1e-20);
}
