// BSIM4 (LEVEL 14, LEVEL=54 in SPICE3 decks) MOSFETs on compiled decks: the
// set-up's selectors and warnings, the entries each instance reserves and
// stamps, and drain currents against a reference simulator run on the same
// cards (every parameter at its default, VERSION=4.8.2).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "compiler/bsim4.h"
#include "compiler/bsim4_record.h"
#include "core/result.h"
#include "devices/bsim4.h"
#include "engine/integrate.h"
#include "engine/noise.h"
#include "engine/stamps.h"
#include "engine/transient.h"
#include "tests/devices/deck_fixture.h"
#include "tests/devices/load_modes.h"
#include "tests/devices/noise_fixture.h"
#include "tests/devices/transient_recorder.h"

namespace {

class Bsim4Test : public DeckNoiseFixture {
protected:
    // The drain current of the deck's source VD (into its + node), after an
    // operating point at VD = vd, VG = vg.
    double DrainCurrent(const std::string& model, double vd, double vg, const char* geometry = "L=1U W=10U",
                        double vb = 0) {
        Restart();
        const std::string deck = "Id\nVD D 0 " + std::to_string(vd) + "\nVG G 0 " + std::to_string(vg) + "\nVB B 0 " +
                                 std::to_string(vb) + "\nM1 D G 0 B N1 " + geometry + "\n" + model + "\n.END\n";
        EXPECT_EQ(OperatingPoint(deck), 0) << LastMessageText();
        MosfetRecord* r = Mosfet();
        return r ? r->id : NAN;
    }
    // A transient of the deck from its initial conditions (UIC), recording
    // the named nodes: RunTransient's result.
    int TransientFromInitialConditions(const std::string& deck, const std::vector<const char*>& nodes, double tmax,
                                       double maxStep, NodeRecorder& host) {
        Restart();
        SetAnalysisKind(0);
        document_ = MakeSpiceTextDocument(dir_.File("deck.ckt").c_str(), deck.c_str());
        if (int rc = RunCircuitCompiler(document_.get(), 1)) return rc;
        compiled_ = FindCompiledCircuit(document_.get());
        if (!compiled_) return -1;
        TemperatureSetup setup = MakeTemperatureSetup(document_.get());
        if (int rc = SetupModelsAtTemperature(setup, 27.0)) return rc;
        if (int rc = SetupInstancesAtTemperature(setup, 27.0)) return rc;
        EXPECT_EQ(AttachCircuit(state_, compiled_, *GetCircuitOptions(document_.get())), 0);
        for (const char* name : nodes) host.nodes.push_back(FindNodeNumber(document_.get(), name, -1, -1));
        TransientLimits limits;
        limits.tmax = tmax;
        limits.maxTimeStep = maxStep;
        limits.optionFlags &= ~(kTransientOperatingPoint | kTransientOperatingPointOnly);
        TransientRun run;
        return RunTransient(state_, run, limits, host);
    }
    // A ring of `stages` CMOS inverters (n-channel W=1U, p-channel W=2U at
    // `length`) with the model cards' extra parameters, run from N0 low and
    // N1 high: the times at which N0 rises through half the supply.
    std::vector<double> RingRisingCrossings(int stages, const char* length, const std::string& extra, double tmax) {
        std::string deck = "Ring\nVDD VDD 0 1.2\n";
        for (int i = 0; i < stages; ++i) {
            const std::string in = "N" + std::to_string(i), out = "N" + std::to_string((i + 1) % stages);
            deck += "MN" + std::to_string(i) + " " + out + " " + in + " 0 0 N1 L=" + length + " W=1U\n";
            deck += "MP" + std::to_string(i) + " " + out + " " + in + " VDD VDD P1 L=" + length + " W=2U\n";
        }
        deck += ".IC V(N0)=0 V(N1)=1.2\n.MODEL N1 NMOS (LEVEL=54 VERSION=4.8.2" + extra +
                ")\n.MODEL P1 PMOS (LEVEL=54 VERSION=4.8.2" + extra + ")\n.TRAN 5P 20N UIC\n.END\n";
        NodeRecorder host;
        std::vector<double> crossings;
        EXPECT_EQ(TransientFromInitialConditions(deck, {"N0"}, tmax, 5e-12, host), 0) << LastMessageText();
        for (size_t i = 1; i < host.times.size(); ++i) {
            const double a = host.values[i - 1][0], b = host.values[i][0];
            if (a < 0.6 && b >= 0.6)
                crossings.push_back(host.times[i - 1] + (0.6 - a) * (host.times[i] - host.times[i - 1]) / (b - a));
        }
        return crossings;
    }
    MosfetRecord* Mosfet() {
        if (!compiled_) return nullptr;
        const auto records = Records<MosfetRecord>(kListBsim4Mosfets);
        return records.empty() ? nullptr : records.front();
    }
};

const char* const kDefaultN = ".MODEL N1 NMOS (LEVEL=54 VERSION=4.8.2)";
const char* const kDefaultP = ".MODEL N1 PMOS (LEVEL=54 VERSION=4.8.2)";
const char* const kGidlN = ".MODEL N1 NMOS (LEVEL=54 VERSION=4.8.2 AGIDL=1e-6 BGIDL=1e9 EGIDL=0.2)";

// Figures of the reference simulator run as a black box on the same decks
// (tests/data/devices/bsim4/ holds them), within 0.5 % of each family's peak.
TEST_F(Bsim4Test, DefaultCardDrainCurrentsAgreeWithTheReference) {
    const struct {
        const char* model;
        const char* geometry;
        double vb, vg, vd, id, peak;
    } cases[] = {
        // NMOS output family, W=10u L=1u.
        {kDefaultN, "L=1U W=10U", 0, 0.4, 0.3, 1.08319e-04, 1.83929e-03},
        {kDefaultN, "L=1U W=10U", 0, 0.4, 1.2, 1.24013e-04, 1.83929e-03},
        {kDefaultN, "L=1U W=10U", 0, 0.8, 0.3, 6.09239e-04, 1.83929e-03},
        {kDefaultN, "L=1U W=10U", 0, 0.8, 0.6, 7.69472e-04, 1.83929e-03},
        {kDefaultN, "L=1U W=10U", 0, 0.8, 1.2, 8.23471e-04, 1.83929e-03},
        {kDefaultN, "L=1U W=10U", 0, 1.2, 0.3, 1.06356e-03, 1.83929e-03},
        {kDefaultN, "L=1U W=10U", 0, 1.2, 0.6, 1.60783e-03, 1.83929e-03},
        {kDefaultN, "L=1U W=10U", 0, 1.2, 1.2, 1.83929e-03, 1.83929e-03},
        // PMOS output family.
        {kDefaultP, "L=1U W=10U", 0, -0.4, -0.6, -4.402646e-05, 7.799715e-04},
        {kDefaultP, "L=1U W=10U", 0, -0.4, -1.2, -4.716432e-05, 7.799715e-04},
        {kDefaultP, "L=1U W=10U", 0, -0.8, -0.6, -3.153737e-04, 7.799715e-04},
        {kDefaultP, "L=1U W=10U", 0, -0.8, -1.2, -3.346228e-04, 7.799715e-04},
        {kDefaultP, "L=1U W=10U", 0, -1.2, -0.6, -6.706850e-04, 7.799715e-04},
        {kDefaultP, "L=1U W=10U", 0, -1.2, -1.2, -7.799715e-04, 7.799715e-04},
        // NMOS transfer curve at VDS=50 mV with the body at -0.5 V, W=5u L=0.5u.
        {kDefaultN, "L=0.5U W=5U", -0.5, 0.0, 0.05, 1.13256e-10, 1.80935e-04},
        {kDefaultN, "L=0.5U W=5U", -0.5, 0.3, 0.05, 2.30072e-06, 1.80935e-04},
        {kDefaultN, "L=0.5U W=5U", -0.5, 0.6, 0.05, 6.55801e-05, 1.80935e-04},
        {kDefaultN, "L=0.5U W=5U", -0.5, 0.9, 0.05, 1.27897e-04, 1.80935e-04},
        {kDefaultN, "L=0.5U W=5U", -0.5, 1.2, 0.05, 1.80935e-04, 1.80935e-04},
        // PMOS transfer curves with the body at +0.5 V, in the linear region and in saturation.
        {kDefaultP, "L=0.5U W=5U", 0.5, 0.0, -0.05, -4.310220e-11, 7.237924e-05},
        {kDefaultP, "L=0.5U W=5U", 0.5, -0.3, -0.05, -8.740154e-07, 7.237924e-05},
        {kDefaultP, "L=0.5U W=5U", 0.5, -0.6, -0.05, -2.570798e-05, 7.237924e-05},
        {kDefaultP, "L=0.5U W=5U", 0.5, -0.9, -0.05, -5.082809e-05, 7.237924e-05},
        {kDefaultP, "L=0.5U W=5U", 0.5, -1.2, -0.05, -7.237924e-05, 7.237924e-05},
        {kDefaultP, "L=0.5U W=5U", 0.5, 0.0, -1.2, -7.792344e-11, 6.288736e-04},
        {kDefaultP, "L=0.5U W=5U", 0.5, -0.3, -1.2, -1.565490e-06, 6.288736e-04},
        {kDefaultP, "L=0.5U W=5U", 0.5, -0.6, -1.2, -1.036414e-04, 6.288736e-04},
        {kDefaultP, "L=0.5U W=5U", 0.5, -0.9, -1.2, -3.305048e-04, 6.288736e-04},
        {kDefaultP, "L=0.5U W=5U", 0.5, -1.2, -1.2, -6.288736e-04, 6.288736e-04},
        // Reverse mode: the drain below the source.
        {kDefaultN, "L=0.5U W=5U", -0.5, 0.0, -0.6, -3.307066e-04, 2.280940e-03},
        {kDefaultN, "L=0.5U W=5U", -0.5, 0.6, -0.6, -1.331367e-03, 2.280940e-03},
        {kDefaultN, "L=0.5U W=5U", -0.5, 1.2, -0.6, -2.280940e-03, 2.280940e-03},
        // Gate-induced drain leakage of a device held off.
        {kGidlN, "L=1U W=10U", 0, -0.8, 1.2, 1.04517e-05, 1.04517e-05},
        {kGidlN, "L=1U W=10U", 0, -0.5, 1.2, 3.20413e-06, 1.04517e-05},
        {kGidlN, "L=1U W=10U", 0, -0.2, 1.2, 5.71959e-07, 1.04517e-05},
    };
    for (const auto& c : cases) {
        const double id = DrainCurrent(c.model, c.vd, c.vg, c.geometry, c.vb);
        EXPECT_NEAR(id, c.id, 0.005 * c.peak) << c.model << " vg " << c.vg << " vd " << c.vd;
        // Subthreshold currents agree closely too.
        EXPECT_NEAR(id, c.id, 0.01 * std::fabs(c.id) + 1e-12) << c.model << " vg " << c.vg << " vd " << c.vd;
    }
    // At a drain voltage of exactly 0 the channel still conducts: its output
    // conductance is the reference's, its transconductance 0.
    DrainCurrent(kDefaultN, 0.0, 1.2);
    EXPECT_NEAR(Mosfet()->gds, 4.53996e-3, 0.005 * 4.53996e-3);
    EXPECT_EQ(Mosfet()->gm, 0.0);
}

// Gate tunnelling through the channel, the overlaps and to the bulk (IGCMOD,
// IGBMOD) with a thin-oxide card: gate, drain and bulk currents against the
// reference simulator on the same deck (tests/data/devices/bsim4/igc.ckt),
// across inversion, accumulation and reverse mode.
TEST_F(Bsim4Test, GateTunnellingCurrentsAgreeWithTheReference) {
    const std::string card =
        " (LEVEL=54 VERSION=4.8.2 IGCMOD=1 IGBMOD=1 TOXE=1.8E-9 TOXP=1.8E-9 TOXM=1.8E-9 TOXREF=1.8E-9 AIGC=0.0136 "
        "BIGC=0.00171 CIGC=0.075 AIGSD=0.0115 BIGSD=0.00033 CIGSD=0.09 AIGBACC=0.012 BIGBACC=0.0028 CIGBACC=0.002 "
        "AIGBINV=0.014 BIGBINV=0.004 CIGBINV=0.004 DLCIG=2E-8 NGATE=1E20";
    const std::string nmos = ".MODEL N1 NMOS" + card + ")";
    // PIGCD given replaces the partition's default.
    const std::string pmos = ".MODEL N1 PMOS" + card + " PIGCD=2)";
    const struct {
        const std::string& model;
        double vb, vd, vg, ig, id, ib;  // the device's terminal currents (into it)
    } cases[] = {
        {nmos, 0, 1.2, 1.2, 1.42215e-08, 2.80134e-03, -1.113045e-08},
        {nmos, 0, 0.05, 1.2, 1.80897e-08, 3.15526e-04, -1.112930e-08},
        {nmos, 0, 0.05, -0.8, -3.897329e-09, 2.02121e-09, 5.15343e-12},
        {nmos, 0, 0.6, 0.6, 1.26618e-09, 9.29677e-04, -1.250526e-12},
        {nmos, -0.6, -0.6, 1.0, 4.66026e-07, -3.187218e-03, -4.592377e-07},
        {pmos, 0, -1.2, -1.2, -1.113120e-08, -1.193579e-03, 1.11305e-08},
    };
    for (const auto& c : cases) {
        DrainCurrent(c.model, c.vd, c.vg, "L=1U W=10U", c.vb);
        const MosfetRecord* r = Mosfet();
        ASSERT_NE(r, nullptr);
        EXPECT_NEAR(r->ig, c.ig, 1e-3 * std::fabs(c.ig)) << c.vd << " " << c.vg;
        EXPECT_NEAR(r->id, c.id, 1e-3 * std::fabs(c.id)) << c.vd << " " << c.vg;
        EXPECT_NEAR(r->ib, c.ib, 1e-3 * std::fabs(c.ib)) << c.vd << " " << c.vg;
    }
}

// RDSMOD 1: the source and drain resistances outside the channel, falling
// with the gate drive (PRWG) and rising with reverse body bias (PRWB), against
// the reference on the same deck (tests/data/devices/bsim4/rds.ckt).
TEST_F(Bsim4Test, BiasDependentSeriesResistancesAgreeWithTheReference) {
    const char* const model =
        ".MODEL N1 NMOS (LEVEL=54 VERSION=4.8.2 RDSMOD=1 RSW=500 RDW=500 RSWMIN=50 RDWMIN=50 PRWG=0.5 PRWB=0.1)";
    const struct {
        double vb, vd, vg, id;
    } cases[] = {
        {0, 1.2, 1.2, 2.57933e-03},    {0, 0.1, 1.2, 5.17062e-04},       {0, 0.6, 0.7, 8.32898e-04},
        {-0.6, 1.2, 1.2, 2.33149e-03}, {-0.6, -0.6, 1.0, -2.964916e-03},
    };
    for (const auto& c : cases) {
        const double id = DrainCurrent(model, c.vd, c.vg, "L=0.5U W=10U", c.vb);
        EXPECT_NEAR(id, c.id, 1e-3 * std::fabs(c.id)) << c.vb << " " << c.vd << " " << c.vg;
    }
    // The same card as a p-channel device.
    std::string pmos = model;
    pmos.replace(pmos.find("NMOS"), 4, "PMOS");
    EXPECT_NEAR(DrainCurrent(pmos, -1.2, -1.2, "L=0.5U W=10U"), -1.287047e-03, 1e-3 * 1.287047e-03);
}

// The layouts (GEOMOD) of multi-finger devices: the junction perimeters and
// areas their diffusions give (the forward-biased body's current) and, with
// RGEOMOD 1 and RSH, the diffusions' series resistances (the drain current),
// against the reference on the same deck (tests/data/devices/bsim4/geo.ckt).
TEST_F(Bsim4Test, LayoutsGiveTheReferenceJunctionsAndResistances) {
    const char* const model =
        ".MODEL N1 NMOS (LEVEL=54 VERSION=4.8.2 JSS=1E-4 JSWS=1E-9 JSWGS=1E-10 DMCG=0.3U DMCI=0.2U DMDG=0.4U "
        "RSH=50)";
    const struct {
        const char* layout;
        double drainJunction, bulk;  // device currents with the body forward biased, the channel off
        double id;                   // the drain current at VD=0.05, VG=1.2
    } cases[] = {
        {"NF=3 GEOMOD=0", -9.272075e-05, 1.85442e-04, 4.58644e-04},
        {"NF=4 MIN=1 GEOMOD=1", -4.693719e-05, 9.38744e-05, 4.55498e-04},
        {"NF=3 GEOMOD=2", -9.272028e-05, 1.32560e-04, 4.58644e-04},
        {"NF=2 GEOMOD=3", -3.273626e-05, 6.54725e-05, 4.62724e-04},
        {"NF=1 GEOMOD=4", -2.940800e-05, 2.03751e-04, 4.66495e-04},
        {"NF=4 MIN=1 GEOMOD=5", -5.235674e-05, 9.92940e-05, 4.54795e-04},
        {"NF=4 GEOMOD=6", -4.693741e-05, 9.92529e-05, 4.53149e-04},
        {"NF=4 GEOMOD=7", -4.693728e-05, 9.92940e-05, 4.54757e-04},
        {"NF=2 MIN=1 GEOMOD=8", -3.877045e-05, 7.15217e-05, 4.55800e-04},
        {"NF=4 GEOMOD=9", -4.693750e-05, 1.34712e-04, 4.55498e-04},
        {"NF=4 GEOMOD=10", -8.777424e-05, 1.34712e-04, 4.55498e-04},
    };
    for (const auto& c : cases) {
        const std::string geometry = std::string("L=0.5U W=12U RGEOMOD=1 ") + c.layout;
        const double junction = DrainCurrent(model, 0, 0, geometry.c_str(), 0.6);
        const double bulk = Mosfet()->ib;
        const double id = DrainCurrent(model, 0.05, 1.2, geometry.c_str(), 0);
        EXPECT_NEAR(junction, c.drainJunction, 1e-3 * std::fabs(c.drainJunction)) << c.layout;
        EXPECT_NEAR(bulk, c.bulk, 1e-3 * c.bulk) << c.layout;
        EXPECT_NEAR(id, c.id, 1e-3 * c.id) << c.layout;
    }
}

// The layout routines' own cases: finger counts by MIN, layouts and end
// resistance rules that name nothing, and a resistance of nothing.
TEST(Bsim4LayoutTest, FingerCountsAndUnmatchedLayoutsAreReported) {
    const Bsim4Diffusions even = Bsim4FingerDiffusions(4, 1);
    EXPECT_EQ(even.endDrain, 2);
    EXPECT_EQ(even.interiorDrain, 2);
    EXPECT_EQ(even.endSource, 0);
    EXPECT_EQ(even.interiorSource, 4);
    const Bsim4Diffusions mirrored = Bsim4FingerDiffusions(4, 0);
    EXPECT_EQ(mirrored.endSource, 2);
    EXPECT_EQ(mirrored.interiorDrain, 4);
    // More fingers than an int holds are still counted.
    const Bsim4Diffusions many = Bsim4FingerDiffusions(3e12 + 1, 0);
    EXPECT_EQ(many.endDrain, 1);
    EXPECT_EQ(many.interiorSource, 3e12);
    Bsim4DiffusionGeometry kept{1, 2, 3, 4};
    EXPECT_FALSE(Bsim4JunctionGeometry(2, 11, 0, 1e-6, 1e-7, 1e-7, 1e-7, kept));
    EXPECT_EQ(kept.ps, 1);
    EXPECT_EQ(kept.ad, 4);
    const struct {
        int geoMod, rgeoMod;
        bool source;
        const char* warnings;
    } cases[] = {
        {0, 7, true, "Warning: Specified RGEO = 7 not matchedWarning: Zero resistance returned from RdseffGeo"},
        {0, 7, false, ""},
        {11, 1, true, "Warning: Specified GEO = 11 not matchedWarning: Zero resistance returned from RdseffGeo"},
        {0, 3, true, ""},
    };
    for (const auto& c : cases) {
        std::string warnings;
        const double r = Bsim4RdseffGeo(1, c.geoMod, c.rgeoMod, 0, 1e-6, 50, 2e-7, 1e-7, 3e-7, c.source, warnings);
        EXPECT_EQ(warnings, c.warnings) << c.geoMod << " " << c.rgeoMod;
        EXPECT_EQ(r > 0, !*c.warnings) << c.geoMod << " " << c.rgeoMod;
    }
    // RGEOMOD 3 across an isolated end: RSH W / (3 (DMCG + DMCI)).
    std::string none;
    EXPECT_DOUBLE_EQ(Bsim4RdseffGeo(1, 0, 3, 0, 1e-6, 50, 2e-7, 1e-7, 3e-7, true, none), 50 * 1e-6 / (3 * 3e-7));
}

// A ring of 17 inverters started from its initial conditions: its period
// against the reference simulator's 1.60845 ns (the same deck, trapezoidal
// integration, 5 ps print step), within 2 %.
TEST_F(Bsim4Test, RingOscillatorPeriodAgreesWithTheReference) {
    const std::vector<double> crossings = RingRisingCrossings(17, "0.2U", "", 10.5e-9);
    ASSERT_GE(crossings.size(), 6u);
    // The later periods, once the start has settled.
    const double period = (crossings.back() - crossings[2]) / static_cast<double>(crossings.size() - 3);
    EXPECT_NEAR(period, 1.60845e-9, 0.02 * 1.60845e-9);
}

// A five-stage ring of long-channel inverters with and without the transient
// NQS model (TRNQSMOD 1), whose delayed channel charge shortens the period by
// 7 %: the reference gives 3.234273 ns and 3.005102 ns (tests/data/devices/bsim4/
// ring5.ckt), within 1 %.
TEST_F(Bsim4Test, NonQuasiStaticRingPeriodAgreesWithTheReference) {
    for (const auto& [selector, reference] : {std::pair{"", 3.234273e-9}, std::pair{" TRNQSMOD=1", 3.005102e-9}}) {
        SCOPED_TRACE(selector);
        const std::vector<double> crossings = RingRisingCrossings(5, "1U", selector, 13e-9);
        ASSERT_GE(crossings.size(), 4u);
        const double period = (crossings.back() - crossings[1]) / static_cast<double>(crossings.size() - 2);
        EXPECT_NEAR(period, reference, 0.01 * reference);
    }
}


namespace {

// Each instance reserves its entries in one order and every load, in every
// phase and iteration mode, stamps exactly them; the gate, body, series
// resistance and charge-node networks add their groups, and each deck converges.
TEST_F(Bsim4Test, EveryLoadStampsExactlyItsReservedEntries) {
    const struct {
        const char* model;     // model parameters
        const char* instance;  // instance parameters
        size_t entries;        // per device
    } cases[] = {
        {"", "", 38},
        {" RGATEMOD=1", "", 41},
        {" RGATEMOD=2", "", 44},
        {" RGATEMOD=3", "", 50},
        {" RDSMOD=1", "", 44},
        {" RDSMOD=1 RSH=10", " NRD=2", 44},
        // The charge node with a gate whose intrinsic-input conductance is nil.
        {" TRNQSMOD=1 XRCRG1=0", " RGATEMOD=2", 52},
        // Diffusion resistances from the layout.
        {" RSH=50 DMCG=0.3U DMCI=0.2U DMDG=0.4U", " NF=4 MIN=1 GEOMOD=5 RGEOMOD=1", 38},
        // Gate tunnelling stamps into the intrinsic rows.
        {" IGCMOD=1 IGBMOD=1 DLCIG=2E-8 TOXE=1.8E-9", "", 38},
        {" RBODYMOD=1", "", 56},
        {" TRNQSMOD=1", "", 46},
        {" RGATEMOD=3 RBODYMOD=1 RDSMOD=1 TRNQSMOD=1", "", 82},
        // The instance's selectors win over the model's.
        {" RGATEMOD=3", " RGATEMOD=0", 38},
        {"", " RBODYMOD=1 RGATEMOD=1", 59},
        {" RSH=10", " NRD=2 NRS=2", 38},
        // Noise of the thermal model 1 makes no node without a resistance.
        {" TNOIMOD=1", "", 38},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " /" + c.instance);
        Restart();
        const std::string deck = std::string("Entries\nVD D 0 1\nVG G 0 1\nM1 D G 0 0 N1 L=1U W=10U") + c.instance +
                                 "\nM2 D G 0 0 N1 L=1U W=10U OFF" + c.instance +
                                 "\n.MODEL N1 NMOS (LEVEL=54 VERSION=4.8.2" + c.model + ")\n.END\n";
        ASSERT_EQ(OperatingPoint(deck), 0) << LastMessageText();
        EXPECT_EQ(ReservedEntries(state_, *Bsim4KindLoads()), 2 * c.entries);
        // A contribution between two roles lands on the first entry of their
        // nodes (roles on one node share it), and only that entry stamps it.
        for (MosfetRecord* r : Records<MosfetRecord>(kListBsim4Mosfets)) {
            const Bsim4StampMap& map = r->bsim4->work->stampMap;
            ASSERT_TRUE(map.built);
            std::array<std::pair<int32_t, int32_t>, 82> pairs;
            const int count = Bsim4EntryPairs(*r, pairs);
            ASSERT_EQ(map.count, count);
            int32_t nodes[kBsim4Roles];
            Bsim4RoleNodes(*r, nodes);
            const auto first = [&](std::pair<int32_t, int32_t> at) {
                return static_cast<int>(std::find(pairs.begin(), pairs.begin() + count, at) - pairs.begin());
            };
            for (size_t row = 0; row < kBsim4Roles; ++row)
                for (size_t col = 0; col < kBsim4Roles; ++col) {
                    const int found = first({nodes[row], nodes[col]});
                    EXPECT_EQ(map.entry[row * kBsim4Roles + col], found < count ? found : Bsim4StampMap::kNone)
                        << row << " " << col;
                }
            for (size_t i = 0; i < static_cast<size_t>(count); ++i)
                EXPECT_EQ(map.leads[i], first(pairs[i]) == static_cast<int>(i)) << i;
            // The load writes the leading entries off the ground's row and
            // column, in order; the sources and bulks here are grounded.
            std::vector<int> stamped;
            for (int i = 0; i < count; ++i) {
                const auto at = pairs[static_cast<size_t>(i)];
                if (first(at) == i && at.first > 0 && at.second > 0) stamped.push_back(i);
            }
            EXPECT_LT(stamped.size(), static_cast<size_t>(count));
            EXPECT_EQ(std::vector<int>(map.stamped.begin(), map.stamped.begin() + map.stampedCount), stamped);
        }
        LoadEveryPhaseAndMode(state_, [&] {
            for (MosfetRecord* r : Records<MosfetRecord>(kListBsim4Mosfets)) EXPECT_EQ(r->bsim4->unreservedStamps, 0);
        });
    }
}

// A load whose voltages moved within the bypass tolerances from the last
// evaluation's stamps the matrix and right-hand side that evaluation did, to
// the bit, in the operating point's matrix and in a time step (where the kept
// charges are integrated anew); a move beyond them evaluates again.
TEST_F(Bsim4Test, BypassedLoadsStampWhatAFreshEvaluationStamps) {
    for (const char* model : {"", " RGATEMOD=3 RBODYMOD=1 RDSMOD=1 IGCMOD=1 IGBMOD=1 TOXE=1.8E-9 CAPMOD=1"}) {
        SCOPED_TRACE(model);
        Restart();
        const std::string deck = std::string("Bypass\nVD D 0 0.9\nVG G 0 0.7\nM1 D G 0 0 N1 L=0.2U W=2U\n") +
                                 ".MODEL N1 NMOS (LEVEL=54 VERSION=4.8.2" + model + ")\n.END\n";
        ASSERT_EQ(OperatingPoint(deck), 0) << LastMessageText();
        MosfetRecord* r = Mosfet();
        ASSERT_NE(r, nullptr);
        const size_t gate = static_cast<size_t>(r->gatePrime);
        for (int phase : {kPhaseDc, kPhaseTransient}) {
            SCOPED_TRACE(phase);
            BuildPhaseForLoads(state_, phase, 1e-11);
            ASSERT_FALSE(HasFatalFailure());
            state_.IterationMode = kModeFloat;
            const double at = state_.Solution[gate];
            // The matrix and right-hand side of a load at the gate voltage `vg`,
            // and whether the load bypassed the evaluation.
            const auto load = [&](double vg, bool& bypassed) {
                state_.Solution[gate] = vg;
                const long before = r->bsim4->work->bypassedLoads;
                EXPECT_EQ(LoadAllDevices(state_, nullptr), 0);
                bypassed = r->bsim4->work->bypassedLoads != before;
                EXPECT_EQ(r->bsim4->unreservedStamps, 0);
                std::vector<double> stamped = state_.Rhs;
                for (const MatrixElement* e : state_.Entries()->items) stamped.push_back(e->Real);
                return stamped;
            };
            bool bypassed = true;
            load(at + 1e-3, bypassed);
            const std::vector<double> fresh = load(at, bypassed);
            EXPECT_FALSE(bypassed);
            // Within the tolerances of the kept evaluation: the same stamps.
            for (double vg : {at, at + 2e-9, at - 2e-9}) {
                EXPECT_EQ(load(vg, bypassed), fresh) << vg - at;
                EXPECT_TRUE(bypassed) << vg - at;
            }
            load(at + 2e-5, bypassed);
            EXPECT_FALSE(bypassed);
        }
    }
}

// An evaluation stamps from nothing: what the load before it stamped (at
// other voltages) leaves no trace in its matrix or right-hand side, for
// devices with few reserved entries and with many, in the operating point's
// matrix and in a time step.
TEST_F(Bsim4Test, AFreshEvaluationStampsTheSameWhateverTheLoadBeforeIt) {
    const struct {
        const char* model;
        size_t entries;
    } cases[] = {
        {"", 38},
        {" RGATEMOD=1", 41},
        {" RGATEMOD=3", 50},
        {" RGATEMOD=3 RBODYMOD=1 RDSMOD=1 TRNQSMOD=1", 82},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        Restart();
        const std::string deck = std::string("Fresh\nVD D 0 0.9\nVG G 0 0.7\nM1 D G 0 0 N1 L=0.2U W=2U\n") +
                                 ".MODEL N1 NMOS (LEVEL=54 VERSION=4.8.2" + c.model + ")\n.END\n";
        ASSERT_EQ(OperatingPoint(deck), 0) << LastMessageText();
        ASSERT_EQ(ReservedEntries(state_, *Bsim4KindLoads()), c.entries);
        MosfetRecord* r = Mosfet();
        ASSERT_NE(r, nullptr);
        const size_t gate = static_cast<size_t>(r->gatePrime);
        for (int phase : {kPhaseDc, kPhaseTransient}) {
            SCOPED_TRACE(phase);
            BuildPhaseForLoads(state_, phase, 1e-11);
            ASSERT_FALSE(HasFatalFailure());
            state_.IterationMode = kModeFloat;
            const double at = state_.Solution[gate];
            // The stamps of an evaluation at the gate voltage `vg` (none bypassed).
            const auto load = [&](double vg) {
                state_.Solution[gate] = vg;
                const long before = r->bsim4->work->bypassedLoads;
                EXPECT_EQ(LoadAllDevices(state_, nullptr), 0);
                EXPECT_EQ(r->bsim4->work->bypassedLoads, before);
                std::vector<double> stamped = state_.Rhs;
                for (const MatrixElement* e : state_.Entries()->items) stamped.push_back(e->Real);
                return stamped;
            };
            load(at + 0.3);
            const std::vector<double> first = load(at);
            load(at - 0.4);
            EXPECT_EQ(load(at), first);
        }
    }
}

// The load keeps what the channel takes from the bulk voltage alone and uses
// it again at the same bulk voltage, whichever mode asks: the currents,
// charges and all their slopes are then those of an evaluation that forms
// everything afresh, to the last bit.
TEST_F(Bsim4Test, KeptBulkTermsEvaluateAsFreshOnes) {
    for (const char* model : {"", " MOBMOD=1 CAPMOD=0 KETA=-0.2 PDIBLCB=-0.3", " MOBMOD=2 CAPMOD=1 DVTP0=1E-7"}) {
        SCOPED_TRACE(model);
        Restart();
        ASSERT_EQ(OperatingPoint(std::string("Bulk\nVD D 0 0.9\nVG G 0 0.7\nVB B 0 -0.2\nM1 D G 0 B N1 L=0.2U W=2U\n") +
                                 ".MODEL N1 NMOS (LEVEL=54 VERSION=4.8.2" + model + ")\n.END\n"),
                  0)
            << LastMessageText();
        const Bsim4Work& w = *Bsim4WorkOf(*Mosfet());
        // The mode's voltages as the load seeds them: against the device's
        // own gate, drain and bulk, or in reverse against them as connected.
        struct Seeds {
            Bsim4Value g, d, b;
        };
        const auto normal = [](double vgs, double vds, double vbs) {
            return Seeds{Bsim4Value::Variable(vgs, 0), Bsim4Value::Variable(vds, 1), Bsim4Value::Variable(vbs, 2)};
        };
        const auto reverse = [](double vgs, double vds, double vbs) {
            Seeds s{Bsim4Value(vgs - vds), Bsim4Value(-vds), Bsim4Value(vbs - vds)};
            s.g.d = {1.0, -1.0, 0.0};
            s.d.d = {0.0, -1.0, 0.0};
            s.b.d = {0.0, -1.0, 1.0};
            return s;
        };
        const auto same = [](const Bsim4Channel& a, const Bsim4Channel& b) {
            for (auto [x, y] : {std::pair{a.ids, b.ids},
                                {a.isub, b.isub},
                                {a.qg, b.qg},
                                {a.qb, b.qb},
                                {a.qd, b.qd},
                                {a.qs, b.qs},
                                {a.gcrg, b.gcrg}}) {
                EXPECT_EQ(x.v, y.v);
                EXPECT_EQ(x.d, y.d);
            }
            EXPECT_EQ(a.vth, b.vth);
            EXPECT_EQ(a.coxeff, b.coxeff);
        };
        // Terms formed by one mode at a bulk voltage serve the other at it;
        // forward bias takes the bulk voltage's other branch.
        const struct {
            double vgs, vds, vbs;
        } cases[] = {{0.7, 0.9, -0.2}, {1.1, 0.05, 0.0}, {0.3, 1.2, 0.25}, {1.2, 0.6, -1.0}};
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.vgs << " " << c.vds << " " << c.vbs);
            const Seeds n = normal(c.vgs, c.vds, c.vbs);
            // Reverse mode at the same bulk voltage of the mode: vbs - vds = c.vbs.
            const Seeds r = reverse(c.vgs + c.vds, c.vds, c.vbs + c.vds);
            Bsim4BulkTerms kept;
            (void)EvaluateBsim4Channel(*w.size, r.g, r.d, r.b, true, &kept);
            ASSERT_TRUE(kept.valid);
            same(EvaluateBsim4Channel(*w.size, n.g, n.d, n.b, true, &kept), EvaluateBsim4Channel(*w.size, n.g, n.d, n.b, true));
            same(EvaluateBsim4Channel(*w.size, r.g, r.d, r.b, true, &kept), EvaluateBsim4Channel(*w.size, r.g, r.d, r.b, true));
            // The reverse mode's slopes are the chain rule's of the mode's own.
            const Bsim4Channel own =
                EvaluateBsim4Channel(*w.size, Bsim4Value::Variable(r.g.v, 0), Bsim4Value::Variable(r.d.v, 1),
                                     Bsim4Value::Variable(r.b.v, 2), true);
            const Bsim4Channel chained = EvaluateBsim4Channel(*w.size, r.g, r.d, r.b, true, &kept);
            for (auto [x, y] : {std::pair{own.ids, chained.ids}, {own.qg, chained.qg}, {own.qb, chained.qb}}) {
                const std::array<double, 3> expected = {x.d[0], -(x.d[0] + x.d[1] + x.d[2]), x.d[2]};
                for (size_t i = 0; i < 3; ++i)
                    EXPECT_NEAR(
                        y.d[i], expected[i],
                        1e-12 * (std::fabs(expected[i]) + std::fabs(x.d[0]) + std::fabs(x.d[1]) + std::fabs(x.d[2])))
                        << i;
            }
            // Another bulk voltage forms them again.
            const Seeds m = normal(c.vgs, c.vds, c.vbs - 0.1);
            same(EvaluateBsim4Channel(*w.size, m.g, m.d, m.b, true, &kept), EvaluateBsim4Channel(*w.size, m.g, m.d, m.b, true));
            EXPECT_EQ(kept.vbs, c.vbs - 0.1);
        }
    }
}

// The channel evaluated in the processor's wide vectors (where it has them)
// gives the portable form's currents, charges and slopes bit for bit, in
// every charge and mobility model and with the gate's tunnelling on.
TEST_F(Bsim4Test, ChannelInVectorLanesIsThePortableChannel) {
    const char* const models[] = {"", " MOBMOD=1 CAPMOD=0 XPART=1", " MOBMOD=2 CAPMOD=1 XPART=0.4 NGATE=5E19",
                                  " IGCMOD=1 IGBMOD=1 TOXE=1.8E-9 DVTP0=1E-7 FPROUT=0.2 ALPHA0=1E-6 BETA0=10"};
    for (const char* model : models) {
        SCOPED_TRACE(model);
        Restart();
        ASSERT_EQ(OperatingPoint(std::string("Lanes\nVD D 0 0.9\nVG G 0 0.7\nM1 D G 0 0 N1 L=0.2U W=2U\n") +
                                 ".MODEL N1 NMOS (LEVEL=54 VERSION=4.8.2" + model + ")\n.END\n"),
                  0)
            << LastMessageText();
        const Bsim4Work& w = *Bsim4WorkOf(*Mosfet());
        for (const auto& [vgs, vds, vbs] : {std::array{0.7, 0.9, -0.2}, {1.2, 0.0, 0.0}, {0.2, 1.2, 0.3},
                                            {1.5, 0.01, -1.0}, {-0.4, 0.5, 0.0}}) {
            SCOPED_TRACE(::testing::Message() << vgs << " " << vds << " " << vbs);
            // As the load seeds the reverse mode: against the device as connected.
            Bsim4Value g(vgs), d(vds), b(vbs);
            g.d = {1.0, -1.0, 0.0};
            d.d = {0.0, -1.0, 0.0};
            b.d = {0.0, -1.0, 1.0};
            const Bsim4Channel lanes = EvaluateBsim4Channel(*w.size, g, d, b, true);
            const Bsim4Channel portable = EvaluateBsim4ChannelPortable(*w.size, g, d, b, true);
            for (auto [x, y] : {std::pair{lanes.ids, portable.ids}, {lanes.isub, portable.isub},
                                {lanes.gcrg, portable.gcrg}, {lanes.igcs, portable.igcs},
                                {lanes.igcd, portable.igcd}, {lanes.igb, portable.igb}, {lanes.qg, portable.qg},
                                {lanes.qb, portable.qb}, {lanes.qd, portable.qd}, {lanes.qs, portable.qs}}) {
                EXPECT_EQ(x.v, y.v);
                EXPECT_EQ(x.d, y.d);
            }
            EXPECT_EQ(std::tuple(lanes.vth, lanes.vdsat, lanes.vgsteff, lanes.vdseff, lanes.abulk, lanes.ueff),
                      std::tuple(portable.vth, portable.vdsat, portable.vgsteff, portable.vdseff, portable.abulk,
                                 portable.ueff));
        }
    }
}

// CAPMOD=0 charges hand over from the depletion to the inversion form at their
// own threshold (from VFBCV), where the two forms meet: a gate sweep in 1 mV
// steps moves no charge by more than the oxide's capacitance allows. At the
// drain current's threshold they jumped, and a ring stalled at the jump.
TEST_F(Bsim4Test, CapMod0ChargesAreContinuousThroughThreshold) {
    ASSERT_EQ(OperatingPoint("Threshold\nVD D 0 0.9\nVG G 0 0.7\nM1 D G 0 0 N1 L=0.2U W=1U\n"
                             ".MODEL N1 NMOS (LEVEL=54 VERSION=4.8.2 CAPMOD=0)\n.END\n"),
              0)
        << LastMessageText();
    const Bsim4Work& w = *Bsim4WorkOf(*Mosfet());
    const double coxWL = w.size->coxe * w.size->weffCV * w.size->leffCV * w.size->nf;
    for (const double vbs : {-0.5, 0.0}) {
        for (const double vds : {0.05, 1.2}) {
            SCOPED_TRACE(::testing::Message() << "vbs " << vbs << " vds " << vds);
            const double step = 1e-3;
            const auto at = [&](double vgs) {
                return EvaluateBsim4Channel(*w.size, Bsim4Value(vgs), Bsim4Value(vds), Bsim4Value(vbs), true);
            };
            Bsim4Channel last = at(-1.0);
            double worstGate = 0, worstBulk = 0, worstDrain = 0;
            for (int k = 1; k <= 3000; ++k) {
                const Bsim4Channel e = at(-1.0 + k * step);
                worstGate = std::max(worstGate, std::fabs(e.qg.v - last.qg.v));
                worstBulk = std::max(worstBulk, std::fabs(e.qb.v - last.qb.v));
                worstDrain = std::max(worstDrain, std::fabs(e.qd.v - last.qd.v));
                last = e;
            }
            EXPECT_LT(worstGate, coxWL * step);
            EXPECT_LT(worstBulk, coxWL * step);
            EXPECT_LT(worstDrain, coxWL * step);
        }
    }
}

// The load run on the processor's wide vectors (where it has them) gives the
// portable load's waveform bit for bit: a ring's transient, with and without
// leakage, tunnelling, a gate resistance, the other charge models and the
// bias-dependent overlaps.
TEST_F(Bsim4Test, LoadInVectorLanesIsThePortableLoad) {
    for (const char* extra :
         {"", " CAPMOD=1 XPART=1 MOBMOD=1 RGATEMOD=1 RSHG=20", " XPART=0 MOBMOD=2 NGATE=5E19",
          " IGCMOD=1 IGBMOD=1 TOXE=1.8E-9 AGIDL=1E-6 EGIDL=0.2 DVTP0=1E-7 PDITS=0.2 PDITSD=0.1 ALPHA0=1E-6 BETA0=20",
          " CGSL=3E-10 CGDL=2E-10 CKAPPAS=0.8"}) {
        SCOPED_TRACE(extra);
        std::vector<std::vector<double>> runs[2];
        std::vector<double> times[2];
        for (bool lanes : {true, false}) {
            const bool before = SetBsim4LoadLanes(lanes);
            std::string deck = "Ring\nVDD VDD 0 1.2\n";
            for (int i = 0; i < 3; ++i) {
                const std::string in = "N" + std::to_string(i), out = "N" + std::to_string((i + 1) % 3);
                deck += "MN" + std::to_string(i) + " " + out + " " + in + " 0 0 N1 L=0.2U W=1U AS=1P AD=1P PS=4U PD=4U\n";
                deck += "MP" + std::to_string(i) + " " + out + " " + in + " VDD VDD P1 L=0.2U W=2U\n";
            }
            deck += std::string(".IC V(N0)=0 V(N1)=1.2\n.MODEL N1 NMOS (LEVEL=54 VERSION=4.8.2") + extra +
                    ")\n.MODEL P1 PMOS (LEVEL=54 VERSION=4.8.2" + extra + ")\n.END\n";
            NodeRecorder host;
            EXPECT_EQ(TransientFromInitialConditions(deck, {"N0", "N1", "N2"}, 0.4e-9, 5e-12, host), 0)
                << LastMessageText();
            SetBsim4LoadLanes(before);
            runs[lanes] = host.values;
            times[lanes] = host.times;
        }
        ASSERT_GT(times[0].size(), 20u);
        EXPECT_EQ(times[0], times[1]);
        EXPECT_EQ(runs[0], runs[1]);
    }
}

// The gate's overlap capacitances (without the fringing CF): CGSO and CGDO
// alone hold at every bias;
// CGSL and CGDL add a part that the gate takes over as it rises above the
// diffusions (all of it well above, about 3/8 of it a volt below).
TEST_F(Bsim4Test, OverlapCapacitancesFollowTheBiasOnlyWithCgslAndCgdl) {
    const double width = 10e-6, co = 1e-10, cl = 3e-10;
    struct Case {
        const char* lightDoping;
        double added;  // the part of CGSL/CGDL (per width) above the diffusions
    };
    for (const Case& c : {Case{"", 0.0}, Case{" CGSL=3E-10 CGDL=3E-10", cl}}) {
        SCOPED_TRACE(c.lightDoping);
        double below[2] = {}, above[2] = {};
        for (double vg : {-1.0, 1.0}) {
            Restart();
            const std::string deck = "Overlap\nVG G 0 " + std::to_string(vg) +
                                     "\nVD D 0 0\nM1 D G 0 0 N1 L=1U W=10U\n"
                                     ".MODEL N1 NMOS (LEVEL=54 VERSION=4.8.2 CF=0 CGSO=1E-10 CGDO=1E-10" +
                                     c.lightDoping + ")\n.END\n";
            ASSERT_EQ(OperatingPoint(deck), 0) << LastMessageText();
            state_.IterationMode = kModeInitSmallSignal;
            ASSERT_EQ(LoadAllDevices(state_, nullptr), 0);
            const MosfetRecord* r = Mosfet();
            ASSERT_NE(r, nullptr);
            double* into = vg < 0 ? below : above;
            into[0] = r->overlapCapGs;
            into[1] = r->overlapCapGd;
        }
        for (int side = 0; side < 2; ++side) {
            SCOPED_TRACE(side == 0 ? "source side" : "drain side");
            EXPECT_NEAR(above[side], (co + c.added) * width, 0.01 * (co + c.added) * width);
            if (c.added == 0)
                EXPECT_DOUBLE_EQ(below[side], above[side]);
            else
                EXPECT_NEAR(below[side], (co + 0.374 * c.added) * width, 0.02 * co * width);
        }
    }
}

// A set-up at another temperature changes what the bulk terms are formed
// from: the load's next evaluation at the same bulk voltage must not take
// the terms of the last temperature.
// Instances whose set-up comes to the same values share one size block; a
// different width or drain area gives a block of its own, and a set-up at
// another temperature makes new blocks, shared as before.
TEST_F(Bsim4Test, InstancesOfOneSizeShareTheirSizeBlock) {
    ASSERT_EQ(OperatingPoint("Share\nVD D 0 0.9\nVG G 0 0.7\nM1 D G 0 0 N1 L=0.2U W=2U\nM2 D G 0 0 N1 L=0.2U W=2U\n"
                             "M3 D G 0 0 N1 L=0.2U W=3U\nM4 D G 0 0 N1 L=0.2U W=2U AD=1P\n"
                             ".MODEL N1 NMOS (LEVEL=54 VERSION=4.8.2)\n.END\n"),
              0)
        << LastMessageText();
    const auto records = Records<MosfetRecord>(kListBsim4Mosfets);
    ASSERT_EQ(records.size(), 4u);
    // By their sizes and drain areas: the two alike, the wider one, the one with AD.
    std::vector<const MosfetRecord*> alike;
    const MosfetRecord *wider = nullptr, *withArea = nullptr;
    for (const MosfetRecord* r : records) {
        if (r->W.value > 2.5e-6)
            wider = r;
        else if (r->bsim4->ad.given)
            withArea = r;
        else
            alike.push_back(r);
    }
    ASSERT_EQ(alike.size(), 2u);
    ASSERT_TRUE(wider && withArea);
    const auto block = [](const MosfetRecord* r) { return r->bsim4->work->size.get(); };
    EXPECT_EQ(block(alike[0]), block(alike[1]));
    EXPECT_NE(block(wider), block(alike[0]));
    EXPECT_NE(block(withArea), block(alike[0]));
    EXPECT_NE(block(withArea), block(wider));
    // The two alike carry the same currents.
    EXPECT_EQ(alike[0]->id, alike[1]->id);

    const double coolVtm = block(alike[0])->vtm;
    const std::shared_ptr<const Bsim4SizeBlock> held = alike[0]->bsim4->work->size;
    TemperatureSetup setup = MakeTemperatureSetup(document_.get());
    ASSERT_EQ(SetupModelsAtTemperature(setup, 120.0), 0);
    ASSERT_EQ(SetupInstancesAtTemperature(setup, 120.0), 0);
    EXPECT_NE(block(alike[0]), held.get());
    EXPECT_GT(block(alike[0])->vtm, coolVtm);
    EXPECT_EQ(block(alike[0]), block(alike[1]));
    EXPECT_NE(block(wider), block(alike[0]));
}

TEST_F(Bsim4Test, ASetUpAtAnotherTemperatureFormsTheBulkTermsAgain) {
    ASSERT_EQ(OperatingPoint("Bulk\nVD D 0 0.9\nVG G 0 0.7\nVB B 0 -0.2\nM1 D G 0 B N1 L=0.2U W=2U\n"
                             ".MODEL N1 NMOS (LEVEL=54 VERSION=4.8.2)\n.END\n"),
              0)
        << LastMessageText();
    MosfetRecord* r = Mosfet();
    ASSERT_NE(r, nullptr);
    BuildPhaseForLoads(state_, kPhaseDc, 1e-11);
    ASSERT_FALSE(HasFatalFailure());
    state_.IterationMode = kModeFloat;
    Bsim4Work& w = *r->bsim4->work;
    // The stamps of an evaluation (never a bypass) at the present solution.
    const auto load = [&] {
        w.kept.valid = false;
        EXPECT_EQ(LoadAllDevices(state_, nullptr), 0);
        std::vector<double> stamped = state_.Rhs;
        for (const MatrixElement* e : state_.Entries()->items) stamped.push_back(e->Real);
        return stamped;
    };
    const std::vector<double> cool = load();
    ASSERT_TRUE(w.bulkTerms.valid);
    TemperatureSetup setup = MakeTemperatureSetup(document_.get());
    ASSERT_EQ(SetupModelsAtTemperature(setup, 120.0), 0);
    ASSERT_EQ(SetupInstancesAtTemperature(setup, 120.0), 0);
    load();  // settles the limiting on the solution at the new temperature
    const std::vector<double> hot = load();
    EXPECT_NE(hot, cool);
    w.bulkTerms.valid = false;
    EXPECT_EQ(load(), hot);
}

}  // namespace

namespace {

// The set-up replaces a selector outside its valid values with the default
// (the model's) or the model's value (the instance's) and says so once per
// instance, naming the part and its model; a valid card says nothing.
TEST_F(Bsim4Test, InvalidSelectorsTakeTheirDefaultsWithOneWarningPerInstance) {
    const struct {
        const char* model;
        const char* instance;
        const char* warnings;  // "" for no message
        const char* atTemperature = "";  // the set-up at temperature's own warning after it
    } cases[] = {
        {" CAPMOD=3", "", "Warning: capMod has been set to its default value: 2.\n"},
        {" MOBMOD=1.5 DIOMOD=7", "",
         "Warning: mobMod has been set to its default value: 0.\n"
         "Warning: dioMod has been set to its default value: 1.\n"},
        // A gate resistance of zero or less is replaced by 1000 S.
        {" RGATEMOD=1 RSHG=0", " RGATEMOD=4",
         "Warning: rgateMod has been set to its global value 1.\n"
         "Warning: rshg should be positive for rgateMod = 1.\n",
         "Warning: The gate conductance reset to 1.0e3 mho.\n"},
        {" RGATEMOD=2 XRCRG1=0", "", "Warning: xrcrg1 <= 0.0 for rgateMod = 2!!!\n"},
        {" RGATEMOD=3 RSHG=-1", "", "Warning: rshg should be positive for rgateMod = 3.\n",
         "Warning: The gate conductance reset to 1.0e3 mho.\n"},
        {" TRNQSMOD=1", " TRNQSMOD=2", "Warning: trnqsMod has been set to its global value 1.\n"},
        {" CAPMOD=2 MOBMOD=2", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " /" + c.instance);
        std::vector<std::string> shown;
        ScopedTestReporter reporter(ScopedTestReporter::KeepTexts(shown));
        Restart();
        const std::string deck = std::string("Warnings\nVD D 0 1\nVG G 0 1\nM1 D G 0 0 N1 L=1U W=10U") + c.instance +
                                 "\n.MODEL N1 NMOS (LEVEL=54" + c.model + ")\n.END\n";
        ASSERT_EQ(OperatingPoint(deck), 0) << LastMessageText();
        if (*c.warnings) {
            ASSERT_EQ(shown.size(), *c.atTemperature ? 2u : 1u);
            EXPECT_EQ(shown[0], std::string("Warning(s) detected for M1 in model N1\n\n") + c.warnings);
            if (*c.atTemperature) {
                EXPECT_EQ(shown[1], c.atTemperature);
            }
        } else {
            EXPECT_TRUE(shown.empty()) << shown.front();
        }
    }
    // The replaced value is what the load reads.
    EXPECT_EQ(Mosfet()->model->Values[Bsim4Index("CAPMOD")], 2.0);
}

}  // namespace

namespace {

// The parameter check gathers an instance's findings into one message whose
// caption word says whether any was fatal; a fatal finding stops the set-up.
TEST_F(Bsim4Test, ParameterCheckShowsItsFindingsOncePerInstance) {
    const struct {
        const char* model;
        int result;
        const char* text;  // "" for no message
    } cases[] = {
        {"", 0, ""},
        {" VERSION=4.2", 0,
         "Warning(s) detected during BSIM4.2.1 parameter checking for M1 in model N1\n\nWarning...this model is "
         "BSIM4.2.1.\nYou specified a different version number.\nWe are proceeding on the assumption that this was "
         "mere carelessness on your part.\n"},
        {" NGCON=0.5", kResultShown,
         "Fatal error(s) detected during BSIM4.2.1 parameter checking for M1 in model N1\n\nFatal: The parameter "
         "ngcon cannot be smaller than one.\nWarning: Ngcon must be equal to one or two; reset to 1.0.\n"},
        {" A2=2 PRWG=-1", 0,
         "Warning(s) detected during BSIM4.2.1 parameter checking for M1 in model N1\n\nWarning: A2 = 2 is larger "
         "than 1. A2 is set to 1 and A1 is set to 0.\nWarning: Prwg = -1 is negative. Set to zero.\n"},
        // Floors and resets, of the instance's values and of the model's.
        {" A2=0.001 CGDO=-1E-10 NTNOI=-1", 0,
         "Warning(s) detected during BSIM4.2.1 parameter checking for M1 in model N1\n\nWarning: A2 = 0.001 is too "
         "small. Set to 0.01.\nWarning: cgdo = -1e-10 is negative. Set to zero.\nWarning: ntnoi = -1 is negative. Set "
         "to zero.\n"},
        {" RGATEMOD=2 ACNQSMOD=1", 0,
         "Warning(s) detected during BSIM4.2.1 parameter checking for M1 in model N1\n\nWarning: You've selected "
         "both Rg and charge deficit NQS; select one only.\n"},
        {" NGATE=0", 0, ""},
        // PARAMCHK=0 leaves out the checks that need it, fatal ones included.
        {" PARAMCHK=0 A2=2 FPROUT=-1", 0, ""},
        {" FPROUT=-1", kResultShown,
         "Fatal error(s) detected during BSIM4.2.1 parameter checking for M1 in model N1\n\nFatal: fprout = -1 is "
         "negative.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        std::vector<std::string> shown;
        ScopedTestReporter reporter(ScopedTestReporter::KeepTexts(shown));
        Restart();
        const std::string deck = std::string("Check\nVD D 0 1\nVG G 0 1\nM1 D G 0 0 N1 L=1U W=10U\n") +
                                 ".MODEL N1 NMOS (LEVEL=54" + c.model + ")\n.END\n";
        document_ = MakeSpiceTextDocument(dir_.File("deck.ckt").c_str(), deck.c_str());
        ASSERT_EQ(RunCircuitCompiler(document_.get(), 1), 0);
        compiled_ = FindCompiledCircuit(document_.get());
        TemperatureSetup setup = MakeTemperatureSetup(document_.get());
        ASSERT_EQ(SetupModelsAtTemperature(setup, 27.0), 0);
        EXPECT_EQ(SetupInstancesAtTemperature(setup, 27.0), c.result);
        if (*c.text) {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0], c.text);
        } else {
            EXPECT_TRUE(shown.empty()) << shown.front();
        }
    }
}

// A warning is told once per model and run: not again for the model's other
// instances, nor when the run sets the instances up once more; a finding of
// another value (another size, another temperature) is told as well.
TEST_F(Bsim4Test, ParameterWarningsAreToldOncePerModelAndRun) {
    std::vector<std::string> shown;
    ScopedTestReporter reporter(ScopedTestReporter::KeepTexts(shown));
    Restart();
    const std::string deck =
        "Check\nVD D 0 1\nVG G 0 1\nM1 D G 0 0 N1 L=1U W=10U\nM2 D G 0 0 N1 L=1U W=10U\n"
        "M3 D G 0 0 N1 L=1U W=10U\nM4 D G 0 0 N2 L=1U W=10U\n"
        ".MODEL N1 NMOS (LEVEL=54 A2=2 PRWG=-1)\n.MODEL N2 NMOS (LEVEL=54 A2=2)\n.END\n";
    document_ = MakeSpiceTextDocument(dir_.File("deck.ckt").c_str(), deck.c_str());
    ASSERT_EQ(RunCircuitCompiler(document_.get(), 1), 0);
    compiled_ = FindCompiledCircuit(document_.get());
    TemperatureSetup setup = MakeTemperatureSetup(document_.get());
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(SetupModelsAtTemperature(setup, 27.0), 0);
        ASSERT_EQ(SetupInstancesAtTemperature(setup, 27.0), 0);
    }
    const std::string a2 = "Warning: A2 = 2 is larger than 1. A2 is set to 1 and A1 is set to 0.\n";
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "Warning(s) detected during BSIM4.2.1 parameter checking for M1 in model N1\n\n" + a2 +
                            "Warning: Prwg = -1 is negative. Set to zero.\n");
    EXPECT_EQ(shown[1], "Warning(s) detected during BSIM4.2.1 parameter checking for M4 in model N2\n\n" + a2);
}

// Sizes and oxide thicknesses that cannot be are refused with the part, the
// model and the value named, before any arithmetic divides by them: a drawn
// size when the part is set up, a thickness when the run sets it up.
TEST_F(Bsim4Test, ImpossibleSizesAndOxidesAreRefusedByName) {
    const struct {
        const char* model;
        const char* geometry;
        int compiled;  // the compile's result
        const char* text;
    } cases[] = {
        // The model's width offset would make the effective width positive.
        {" WINT=-2U", "L=1U W=-1U", kResultShown, "BSIM4: mosfet M1, model N1: W = -1e-06 is not positive"},
        {"", "L=0 W=10U", kResultShown, "BSIM4: mosfet M1, model N1: L = 0 is not positive"},
        {" TOXE=0", "L=1U W=10U", 0,
         "Fatal error(s) detected during BSIM4.2.1 parameter checking for M1 in model N1\n\nFatal: Toxe = 0 is not "
         "positive.\nFatal: Toxp = 0 is not positive.\nFatal: Toxm = 0 is not positive.\n"},
        {" TOXE=-1N TOXP=1N TOXM=1N", "L=1U W=10U", 0,
         "Fatal error(s) detected during BSIM4.2.1 parameter checking for M1 in model N1\n\nFatal: Toxe = -1e-09 is "
         "not positive.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " / " + c.geometry);
        std::vector<std::string> shown;
        ScopedTestReporter reporter(ScopedTestReporter::KeepTexts(shown));
        Restart();
        const std::string deck = std::string("Refused\nVD D 0 1\nVG G 0 1\nM1 D G 0 0 N1 ") + c.geometry +
                                 "\n.MODEL N1 NMOS (LEVEL=54" + c.model + ")\n.END\n";
        document_ = MakeSpiceTextDocument(dir_.File("deck.ckt").c_str(), deck.c_str());
        ASSERT_EQ(RunCircuitCompiler(document_.get(), 1), c.compiled);
        if (c.compiled == 0) {
            compiled_ = FindCompiledCircuit(document_.get());
            TemperatureSetup setup = MakeTemperatureSetup(document_.get());
            int rc = SetupModelsAtTemperature(setup, 27.0);
            if (rc == 0) rc = SetupInstancesAtTemperature(setup, 27.0);
            EXPECT_EQ(rc, kResultShown);
        }
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown[0], c.text);
    }
}

// A card of another version is the model's, told once per model in a run:
// not for each instance, nor again when the run sets the circuit up at its
// temperatures and cases, nor when a stepped case compiles it again; the next
// run's compile tells it again.
TEST_F(Bsim4Test, AnotherVersionIsToldOncePerModelInARun) {
    std::vector<std::string> told;
    ScopedTestReporter reporter([&](const MessageRequest& request) {
        char text[2048];
        FormatMessageArgs(text, sizeof text, request.format(), request.args());
        if (std::string(text).find("another version") != std::string::npos ||
            std::string(text).find("different version number") != std::string::npos)
            told.push_back(text);
        return 0;
    });
    Restart();
    const std::string deck =
        "Versions\nVD D 0 1\nVG G 0 1\nMN1 D G 0 0 N1 L=1U W=10U\nMN2 D G 0 0 N1 L=1U W=10U\n"
        "MP1 D G 0 0 P1 L=1U W=10U\nMN3 D G 0 0 N1 L=1U W=10U\nMP2 D G 0 0 P1 L=1U W=10U\n"
        ".MODEL N1 NMOS (LEVEL=54 VERSION=4.8.2)\n.MODEL P1 PMOS (LEVEL=54 VERSION=4.8.2)\n.END\n";
    document_ = MakeSpiceTextDocument(dir_.File("deck.ckt").c_str(), deck.c_str());
    const auto setUp = [&](const std::vector<double>& temperatures) {
        for (double temperature : temperatures) {
            TemperatureSetup setup = MakeTemperatureSetup(document_.get());
            ASSERT_EQ(SetupModelsAtTemperature(setup, temperature), 0);
            ASSERT_EQ(SetupInstancesAtTemperature(setup, temperature), 0);
        }
    };
    ASSERT_EQ(RunCircuitCompiler(document_.get(), 1), 0);
    compiled_ = FindCompiledCircuit(document_.get());
    setUp({27.0, 27.0, 50.0});
    ASSERT_EQ(told.size(), 2u);
    EXPECT_NE(told[0].find("for MN1 in model N1"), std::string::npos) << told[0];
    EXPECT_NE(told[1].find("for MP1 in model P1"), std::string::npos) << told[1];

    // A stepped case's compile.
    told.clear();
    ReleaseCompiledCircuit(state_, document_.get());
    document_->build.regenerating = 1;
    ASSERT_EQ(RunCircuitCompiler(document_.get(), 1), 0);
    document_->build.regenerating = 0;
    compiled_ = FindCompiledCircuit(document_.get());
    setUp({27.0, 27.0});
    EXPECT_TRUE(told.empty()) << told.front();

    // The next run.
    ReleaseCompiledCircuit(state_, document_.get());
    ASSERT_EQ(RunCircuitCompiler(document_.get(), 1), 0);
    compiled_ = FindCompiledCircuit(document_.get());
    setUp({27.0});
    EXPECT_EQ(told.size(), 2u);
}

// The set-up at temperature reports its floors, resets and clamps one message
// each: the model's floors once for all its instances (they change the
// model), an effective size of 0 or less as a fatal error that stops the run.
TEST_F(Bsim4Test, SetUpAtTemperatureReportsItsFloorsResetsAndFatalSizes) {
    const struct {
        const char* model;
        const char* geometry;
        int result;
        std::vector<std::string> once;  // the first instance's, before those of `each`
        std::vector<std::string> each;  // every instance's
    } cases[] = {
        {"", "L=1U W=10U", 0, {}, {}},
        // PBD takes PBS's value when not given: both floors, once for three instances.
        {" PBS=0.05", "L=1U W=10U", 0,
         {"Given pbs is less than 0.1. Pbs is set to 0.1.\n", "Given pbd is less than 0.1. Pbd is set to 0.1.\n"},
         {}},
        {" LINT=0.06U", "L=0.1U W=10U", kResultShown, {"BSIM4: mosfet M1, model N1: Effective channel length <= 0"}, {}},
        {" WINT=0.06U", "L=1U W=0.1U", kResultShown, {"BSIM4: mosfet M1, model N1: Effective channel width <= 0"}, {}},
        {" DLC=0.06U", "L=0.1U W=10U", kResultShown,
         {"BSIM4: mosfet M1, model N1: Effective channel length for C-V <= 0"}, {}},
        {" DWJ=0.06U", "L=1U W=0.1U", kResultShown,
         {"BSIM4: mosfet M1, model N1: Effective channel width for S/D junctions <= 0"}, {}},
        {" TOXE=3N TOXP=2N DTOX=0.5N", "L=1U W=10U", 0, {},
         {"Warning: toxe, toxp and dtox all given and toxe != toxp + dtox; dtox ignored.\n"}},
        {" IJTHSFWD=-1 BVS=-2", "L=1U W=10U", 0,
         {"Ijthdfwd reset to 0.1.\n", "Ijthsfwd reset to 0.1.\n", "BVD reset to 10.\n", "BVS reset to 10.\n"},
         {}},
        // Reported for every instance: they are not the model's own values.
        {" TNOM=-50 TPB=0.1 TCJ=-0.02", "L=1U W=10U", 0, {},
         {"Temperature effect has caused cjs to be negative. Cjs is clamped to zero.\n",
          "Temperature effect has caused cjd to be negative. Cjd is clamped to zero.\n",
          "Temperature effect has caused pbs to be less than 0.01. Pbs is clamped to 0.01.\n",
          "Temperature effect has caused pbd to be less than 0.01. Pbd is clamped to 0.01.\n"}},
        {" EU=-1 RDW=-100", "L=1U W=10U", 0, {},
         {"Warning: eu has been negative; reset to 0.0.\n",
          "Warning: Rdw at current temperature is negative; set to 0.\n"}},
        {" K2=-0.02 NSUB=1E17", "L=1U W=10U", 0, {"Warning: k1 should be specified with k2.\n"},
         {"Warning: nsub is ignored because k1 or k2 is given.\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " / " + c.geometry);
        std::vector<std::string> shown;
        ScopedTestReporter reporter(ScopedTestReporter::KeepTexts(shown));
        Restart();
        std::string deck = "Setup\nVD D 0 1\nVG G 0 1\n";
        for (const char* name : {"M1", "M2", "M3"})
            deck += std::string(name) + " D G 0 0 N1 " + c.geometry + "\n";
        deck += std::string(".MODEL N1 NMOS (LEVEL=54") + c.model + ")\n.END\n";
        document_ = MakeSpiceTextDocument(dir_.File("deck.ckt").c_str(), deck.c_str());
        ASSERT_EQ(RunCircuitCompiler(document_.get(), 1), 0);
        compiled_ = FindCompiledCircuit(document_.get());
        TemperatureSetup setup = MakeTemperatureSetup(document_.get());
        ASSERT_EQ(SetupModelsAtTemperature(setup, 27.0), 0);
        EXPECT_EQ(SetupInstancesAtTemperature(setup, 27.0), c.result);
        std::vector<std::string> expected = c.once;
        for (int instance = 0; instance < 3; ++instance) expected.insert(expected.end(), c.each.begin(), c.each.end());
        EXPECT_EQ(shown, expected);
    }
    // The floor is the model's value, which every instance's junctions use.
    Restart();
    ASSERT_EQ(OperatingPoint("Floor\nVD D 0 1\nVG G 0 1\nM1 D G 0 0 N1 L=1U W=10U\nM2 D G 0 0 N1 L=1U W=10U\n"
                             ".MODEL N1 NMOS (LEVEL=54 PBS=0.05)\n.END\n"),
              0);
    for (MosfetRecord* r : Records<MosfetRecord>(kListBsim4Mosfets)) {
        EXPECT_DOUBLE_EQ(Bsim4WorkOf(*r)->size->source.pb, 0.1);
        EXPECT_DOUBLE_EQ(Bsim4WorkOf(*r)->size->drain.pb, 0.1);
    }
}

// The channel's thermal and flicker sources of a common-source stage at its
// bias point against the published formulas, at three frequencies.
TEST_F(Bsim4Test, ChannelNoiseFollowsThePublishedFormulas) {
    for (const char* flicker : {" FNOIMOD=0 KF=1E-26 AF=1.2 EF=0.9", " FNOIMOD=1"}) {
        SCOPED_TRACE(flicker);
        Restart();
        const std::string deck =
            std::string("Noise\nVDD VDD 0 1.2\nVG G 0 0.8\nRL VDD D 2K\nM1 D G 0 0 N1 L=1U W=10U\n") +
            ".MODEL N1 NMOS (LEVEL=54 VERSION=4.2.1" + flicker + ")\n.END\n";
        ASSERT_EQ(OperatingPoint(deck), 0) << LastMessageText();
        state_.IterationMode = kModeInitSmallSignal;
        ASSERT_EQ(LoadAllDevices(state_, nullptr), 0);
        MosfetRecord* r = Mosfet();
        ASSERT_NE(r, nullptr);
        const Bsim4Work& w = *Bsim4WorkOf(*r);
        const double kelvin = 300.15;
        const double fourKT = 4.0 * kNoiseBoltzmann * kelvin;
        const double qinv = Bsim4InversionCharge(w);
        const double uq = w.ueff * std::fabs(qinv);
        const double thermal = fourKT * uq / (1e-6 * 1e-6 + uq * w.rds);
        // The inversion charge of a device in saturation is near 2/3 W L Cox Vgsteff.
        const double coxe = 3.9 * 8.85418e-12 / 3e-9;
        EXPECT_NEAR(std::fabs(qinv), 2.0 / 3.0 * coxe * 10e-6 * 1e-6 * w.vgsteff, 0.25 * std::fabs(qinv));
        NoiseSourceList list;
        ASSERT_EQ(AllocateNoiseSources(state_, list, true), 0);
        double flickerAtFirst = 0;
        for (double f : {10.0, 1e4, 1e7}) {
            ASSERT_EQ(BuildNoiseSources(state_, list, true, f, 27.0), 0);
            ASSERT_GE(list.Count(), 2u);
            const double th = std::pow(list.sources[list.Count() - 2].weight, 2);
            const double fl = std::pow(list.sources[list.Count() - 1].weight, 2);
            EXPECT_NEAR(th, thermal, 1e-9 * thermal) << f;
            if (std::string(flicker).find("FNOIMOD=0") != std::string::npos) {
                const double id = std::fabs(r->id);
                EXPECT_NEAR(fl, 1e-26 * std::pow(id, 1.2) / (std::pow(f, 0.9) * coxe * 1e-12), 1e-6 * fl) << f;
            } else if (flickerAtFirst == 0) {
                flickerAtFirst = fl * f;
            } else {
                // The unified model falls as 1/f^EF (EF 1).
                EXPECT_NEAR(fl * f, flickerAtFirst, 1e-9 * flickerAtFirst) << f;
            }
        }
        list.Release();
    }
}

// A model that gives NLEV noises by the SPICE-style laws (one channel source
// of 8/3 kT gm and KF |Id|^AF / (Cox W L f) for NLEV 1); gate tunnelling adds
// the shot noise of each gate current path (2 q I).
// The output and input noise of a common-source stage against the reference
// simulator's figures for the same deck (tests/data/devices/bsim4/cs_noise.ckt):
// the charge-based thermal noise (TNOIMOD=0) alone, and with the SPICE-style
// (FNOIMOD=0) or the default unified (FNOIMOD=1) flicker noise that rules at 10 Hz.
TEST_F(Bsim4Test, CommonSourceNoiseAgreesWithTheReference) {
    const std::vector<double> frequencies = {10.0, 1e4, 1e7};
    const struct {
        const char* noise;
        double onoise[3], inoise[3];
    } cases[] = {
        {" FNOIMOD=0 KF=0", {3.275526e-09, 3.275526e-09, 3.275522e-09}, {7.724299e-09, 7.724299e-09, 7.724237e-09}},
        {" FNOIMOD=0 KF=1E-26 AF=1.2 EF=0.9",
         {1.612913e-06, 7.212044e-08, 4.591915e-09},
         {3.803549e-06, 1.700734e-07, 1.082852e-08}},
        {"", {2.033450e-06, 6.438662e-08, 3.855378e-09}, {4.795253e-06, 1.518356e-07, 9.091637e-09}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.noise);
        const std::string deck = std::string("cs\nVDD VDD 0 1.2\nVG g 0 DC 0.8 AC 1\nRL VDD d 2K\n") +
                                 "M1 d g 0 0 N1 L=1U W=10U\n.MODEL N1 NMOS (LEVEL=54 VERSION=4.8.2" + c.noise +
                                 ")\n.END\n";
        ASSERT_EQ(Noise(deck, frequencies), 0) << LastMessageText();
        ASSERT_EQ(host_.onoise.size(), frequencies.size());
        for (size_t k = 0; k < frequencies.size(); ++k) {
            EXPECT_NEAR(host_.onoise[k], c.onoise[k], 0.01 * c.onoise[k]) << frequencies[k];
            EXPECT_NEAR(host_.inoise[k], c.inoise[k], 0.01 * c.inoise[k]) << frequencies[k];
        }
    }
}

// The unified flicker density at one bias (the stage's device in its linear
// region, where the clamped length Vds - Vdseff is small but the EM term is
// not) against the published formula evaluated by hand from the device's
// bias values and the default NOIA, NOIB, NOIC and EM.
TEST_F(Bsim4Test, UnifiedFlickerNoiseFollowsThePublishedFormula) {
    ASSERT_EQ(OperatingPoint("Noise\nVDD VDD 0 1.2\nVG G 0 0.8\nRL VDD D 2K\nM1 D G 0 0 N1 L=1U W=10U\n"
                             ".MODEL N1 NMOS (LEVEL=54 VERSION=4.8.2)\n.END\n"),
              0);
    state_.IterationMode = kModeInitSmallSignal;
    ASSERT_EQ(LoadAllDevices(state_, nullptr), 0);
    MosfetRecord& r = *const_cast<MosfetRecord*>(Mosfet());
    const Bsim4Work& w = *Bsim4WorkOf(r);
    ASSERT_LT(r.bsim4->now.vds, w.vdsat);
    const double kt = kNoiseBoltzmann * 300.15, q = kNoiseCharge, f = 10.0, l2 = w.size->leff * w.size->leff;
    const double a = 6.25e41, b = 3.125e26, c = 8.75e9, cd = std::fabs(w.cd);
    const double n0 = w.size->coxe * w.vgsteff / q;
    const double nl = n0 * (1.0 - w.abulk * w.vdseff / (w.vgsteff + 2.0 * w.size->vtm));
    const double esat = 2.0 * w.size->vsattemp / w.ueff;
    const double dlclm = w.size->litl * std::log(((r.bsim4->now.vds - w.vdseff) / w.size->litl + 4.1e7) / esat);
    const double ns = Bsim4NoiseNstar(w);
    const double ssi =
        kt * q * q * w.ueff * cd / (w.abulk * w.size->coxe * l2 * f * 1e10) *
            (a * std::log((n0 + ns) / (nl + ns)) + b * (n0 - nl) + 0.5 * c * (n0 * n0 - nl * nl)) +
        kt * cd * cd * dlclm / (w.size->weff * l2 * f * 1e10) * (a + b * nl + c * nl * nl) / ((nl + ns) * (nl + ns));
    const double swi = a * kt * cd * cd / (w.size->weff * w.size->leff * f * 1e10 * ns * ns);
    const double expected = ssi * swi / (ssi + swi);
    EXPECT_NEAR(Bsim4ChannelNoise(r, f, 300.15).flicker, expected, 1e-9 * expected);
    // The NOIC term carries a good share of the density at this bias.
    EXPECT_GT(0.5 * c * (n0 * n0 - nl * nl), 0.5 * b * (n0 - nl));
}

// The holistic thermal noise (TNOIMOD=1) adds the gate-referred share to the
// source resistance's noise; the drain resistance's stays 4kT/Rd.
TEST_F(Bsim4Test, HolisticThermalNoiseRaisesTheSourceResistanceNoise) {
    ASSERT_EQ(OperatingPoint("Noise\nVDD VDD 0 1.2\nVG G 0 0.8\nRL VDD D 2K\nM1 D G 0 0 N1 L=1U W=10U NRS=2 NRD=1\n"
                             ".MODEL N1 NMOS (LEVEL=54 TNOIMOD=1 RSH=10)\n.END\n"),
              0);
    state_.IterationMode = kModeInitSmallSignal;
    ASSERT_EQ(LoadAllDevices(state_, nullptr), 0);
    const Bsim4Work& w = *Bsim4WorkOf(*const_cast<MosfetRecord*>(Mosfet()));
    ASSERT_NEAR(w.size->sourceConductance, 0.05, 1e-12);
    ASSERT_NEAR(w.size->drainConductance, 0.1, 1e-12);
    NoiseSourceList list;
    ASSERT_EQ(AllocateNoiseSources(state_, list, true), 0);
    ASSERT_EQ(BuildNoiseSources(state_, list, true, 1e3, 27.0), 0);
    const double kt4 = 4.0 * kNoiseBoltzmann * 300.15, theta = 0.37;  // TNOIB's term is nil at L = 1 um
    std::vector<double> densities;
    for (const NoiseSourceEntry& e : list.sources) densities.push_back(e.weight * e.weight);
    list.Release();
    const double source = kt4 * 0.05 * (1.0 + theta * theta * 0.05 / w.idovvds);
    auto has = [&](double d) {
        return std::any_of(densities.begin(), densities.end(), [&](double x) { return std::fabs(x - d) < 1e-6 * d; });
    };
    EXPECT_TRUE(has(kt4 * 0.1));
    EXPECT_TRUE(has(source));
    EXPECT_FALSE(has(kt4 * 0.05));
}

TEST_F(Bsim4Test, NoiseLevelLawsAndGateShotNoise) {
    const std::string stage = "Noise\nVDD VDD 0 1.2\nVG G 0 0.8\nRL VDD D 2K\nM1 D G 0 0 N1 L=1U W=10U\n";
    Restart();
    ASSERT_EQ(OperatingPoint(stage + ".MODEL N1 NMOS (LEVEL=54 NLEV=1 KF=1E-26 AF=1.2)\n.END\n"), 0);
    state_.IterationMode = kModeInitSmallSignal;
    ASSERT_EQ(LoadAllDevices(state_, nullptr), 0);
    {
        const MosfetRecord* r = Mosfet();
        const Bsim4Work& w = *Bsim4WorkOf(*Mosfet());
        NoiseSourceList list;
        ASSERT_EQ(AllocateNoiseSources(state_, list, true), 0);
        ASSERT_EQ(BuildNoiseSources(state_, list, true, 1e3, 27.0), 0);
        const double kelvin = 300.15, cox = 3.453133e-11 / 3e-9;
        const double expected = 8.0 / 3.0 * kNoiseBoltzmann * kelvin * std::fabs(r->gm) +
                                1e-26 * std::pow(std::fabs(w.cd), 1.2) / (cox * w.size->weff * w.size->leff * 1e3);
        EXPECT_NEAR(std::pow(list.sources[list.Count() - 1].weight, 2), expected, 1e-9 * expected);
        list.Release();
    }
    Restart();
    ASSERT_EQ(
        OperatingPoint(stage + ".MODEL N1 NMOS (LEVEL=54 IGCMOD=1 IGBMOD=1 TOXE=1.8E-9 TOXREF=1.8E-9 AIGC=0.0136 "
                               "BIGC=0.00171 CIGC=0.075 AIGSD=0.0115 BIGSD=0.00033 CIGSD=0.09 DLCIG=2E-8)\n.END\n"),
        0);
    state_.IterationMode = kModeInitSmallSignal;
    ASSERT_EQ(LoadAllDevices(state_, nullptr), 0);
    const Bsim4Work& w = *Bsim4WorkOf(*Mosfet());
    ASSERT_GT(w.igcs, 0);
    ASSERT_GT(w.igs, 0);
    NoiseSourceList list;
    ASSERT_EQ(AllocateNoiseSources(state_, list, true), 0);
    ASSERT_EQ(BuildNoiseSources(state_, list, true, 1e3, 27.0), 0);
    const size_t n = list.Count();
    ASSERT_GE(n, 3u);
    const double shots[3] = {w.igs + w.igcs, w.igd + w.igcd, w.igb};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(std::pow(list.sources[n - 3 + static_cast<size_t>(i)].weight, 2),
                    2 * 1.6021918e-19 * std::fabs(shots[i]), 1e-4 * 2 * 1.6021918e-19 * std::fabs(shots[i]))
            << i;
    list.Release();
}

}  // namespace

namespace {

// The run's set-up converts doping given per cubic metre, lets TNOM stand for
// T_MEASURED and gives the type-dependent defaults.
TEST_F(Bsim4Test, RunSetUpConvertsDopingAndSettlesTheNominalTemperature) {
    ASSERT_NE(DrainCurrent(".MODEL N1 PMOS (LEVEL=54 NDEP=1.7E23 NSD=1E21 TNOM=25 T_MEASURED=50)", -1.0, -1.0), 0.0);
    const double* v = Mosfet()->model->Values;
    EXPECT_DOUBLE_EQ(v[Bsim4Index("NDEP")], 1.7e17);
    EXPECT_DOUBLE_EQ(v[Bsim4Index("NSD")], 1e21);
    EXPECT_EQ(v[Bsim4Index("T_MEASURED")], 25.0);
    EXPECT_EQ(v[Bsim4Index("VTH0")], -0.7);
    EXPECT_EQ(v[Bsim4Index("U0")], 0.025);
    EXPECT_EQ(v[kBsim4SlotType], -1.0);
}

}  // namespace

// Each current the convergence test judges makes a load count its instance as
// not converged on its own: the drain and bulk currents when the new
// evaluation misses their prediction, the gate's and the end resistances'
// when their prediction moves from the stored current by more than the
// tolerance. A stored gate current that only disagrees with the new one does
// not count: those are judged by the step the prediction takes.
TEST_F(Bsim4Test, EachJudgedCurrentAloneMakesTheInstanceNotConverged) {
    Restart();
    const std::string deck =
        "Converge\nVD D 0 0.9\nVG G 0 0.7\nM1 D G 0 0 N1 L=0.2U W=2U\n"
        ".MODEL N1 NMOS (LEVEL=54 VERSION=4.8.2 RDSMOD=1 IGCMOD=1 IGBMOD=1 TOXE=1.8E-9)\n.END\n";
    ASSERT_EQ(OperatingPoint(deck), 0) << LastMessageText();
    MosfetRecord* r = Mosfet();
    ASSERT_NE(r, nullptr);
    Bsim4Block& k = *r->bsim4;
    BuildPhaseForLoads(state_, kPhaseDc, 1e-11);
    ASSERT_FALSE(HasFatalFailure());
    state_.IterationMode = kModeFloat;
    // A load that evaluates afresh (a kept evaluation would be stamped
    // again without any test): the instance's count.
    const auto load = [&] {
        r->bsim4->work->kept.valid = false;
        state_.NonConvergedCount = 0;
        EXPECT_EQ(LoadAllDevices(state_, nullptr), 0);
        return state_.NonConvergedCount;
    };
    load();  // predictions made at the solution itself
    // How the last evaluation's prediction of one current is disturbed.
    enum Move { kNothing, kStoredCurrent, kSlope };
    struct Case {
        const char* what;
        int current;
        Move move;
        int expected;
    };
    const Case cases[] = {
        {"nothing moved", kBsim4PredictedDrain, kNothing, 0},
        {"drain current", kBsim4PredictedDrain, kStoredCurrent, 1},
        {"bulk current", kBsim4PredictedBulk, kStoredCurrent, 1},
        {"gate to source", kBsim4PredictedGateSource, kSlope, 1},
        {"gate to drain", kBsim4PredictedGateDrain, kSlope, 1},
        {"gate to bulk", kBsim4PredictedGateBulk, kSlope, 1},
        {"source end resistance", kBsim4PredictedSourceEnd, kSlope, 1},
        {"drain end resistance", kBsim4PredictedDrainEnd, kSlope, 1},
        {"stored gate current only", kBsim4PredictedGateSource, kStoredCurrent, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(load(), 0);  // the same point again: every prediction holds
        Bsim4Block::Prediction& at = k.predictions[static_cast<size_t>(c.current)];
        if (c.move == kSlope) {
            // The gate voltage (the first inner voltage) is taken to have
            // stepped by 1 nV since the evaluation, along which this current
            // alone rises by 1 kA/V: far beyond RELTOL of it, while the others
            // move by less than ABSTOL.
            k.predictedAt[0] -= 1e-9;
            at.slope[0] += 1e3;
        } else if (c.move == kStoredCurrent) {
            at.base += 1e-3 + std::fabs(at.base);
        }
        EXPECT_EQ(load(), c.expected);
    }
}

// A forward step of the body junction beyond its critical voltage is cut
// back, further the smaller the subthreshold swing factor that scales the
// limiting, and the load counts the instance as not converged. A factor that
// is not positive still limits to a finite voltage.
TEST_F(Bsim4Test, ForwardBodyStepIsLimitedOnTheSwingScaledThermalVoltage) {
    double limited[3] = {};
    const char* const factors[] = {"1", "2", "0"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(factors[i]);
        Restart();
        const std::string deck = std::string("Limit\nVD D 0 0.9\nVG G 0 0.7\nVB B 0 0\nM1 D G 0 B N1 L=1U W=10U\n") +
                                 ".MODEL N1 NMOS (LEVEL=54 VERSION=4.8.2 NFACTOR=" + factors[i] + ")\n.END\n";
        ASSERT_EQ(OperatingPoint(deck), 0) << LastMessageText();
        MosfetRecord* r = Mosfet();
        ASSERT_NE(r, nullptr);
        BuildPhaseForLoads(state_, kPhaseDc, 1e-11);
        ASSERT_FALSE(HasFatalFailure());
        state_.IterationMode = kModeFloat;
        state_.Solution[static_cast<size_t>(r->bulkPrime)] = 1.8;
        r->bsim4->work->kept.valid = false;
        state_.NonConvergedCount = 0;
        ASSERT_EQ(LoadAllDevices(state_, nullptr), 0);
        EXPECT_EQ(state_.NonConvergedCount, 1);
        limited[i] = r->bsim4->now.vbs;
        EXPECT_TRUE(std::isfinite(limited[i]));
        EXPECT_GT(limited[i], 0.0);
        EXPECT_LT(limited[i], 1.0);
    }
    EXPECT_LT(limited[0], limited[1]);
    EXPECT_DOUBLE_EQ(limited[2], limited[0]);
}

}  // namespace
