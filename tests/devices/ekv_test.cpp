// EKV (LEVEL 44) MOSFETs on compiled decks: the defaults and derived values
// of the preparation, the interpolation functions, operating points that
// agree with the evaluation, transient runs, loads that stamp exactly what
// they reserved, and the noise of a common-source stage against the laws.
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "compiler/ekv.h"
#include "core/result.h"
#include "devices/ekv.h"
#include "engine/acrun.h"
#include "engine/convreport.h"
#include "engine/integrate.h"
#include "engine/noise.h"
#include "engine/transient.h"
#include "expr/stateful.h"
#include "tests/devices/deck_fixture.h"
#include "tests/devices/noise_fixture.h"

namespace {

constexpr double kK = 1.3806226e-23;
constexpr double kRoomKelvin = 300.15;

class EkvRecorder : public QuietIterationHost<TransientHost> {
public:
    int AcceptTimePoint(SimulatorState& state, TransientRun&) override {
        times.push_back(state.Time);
        values.push_back(node > 0 ? state.Solution[static_cast<size_t>(node)] : 0.0);
        others.push_back(other > 0 ? state.Solution[static_cast<size_t>(other)] : 0.0);
        return 0;
    }
    void ReportRunError(int messageId, double) override { errors.push_back(messageId); }
    bool Confirm(int, double) override { return true; }
    int32_t node = 0, other = 0;
    std::vector<double> times, values, others;
    std::vector<int> errors;
};

class EkvTest : public DeckNoiseFixture {
protected:
    // Compiles the deck and sets it up at 27 degrees: 0 or the first failure.
    int Prepare(const std::string& deck) {
        Restart();
        document_ = MakeSpiceTextDocument(dir_.File("deck.ckt").c_str(), deck.c_str());
        if (int rc = RunCircuitCompiler(document_.get(), 1)) return rc;
        compiled_ = FindCompiledCircuit(document_.get());
        if (!compiled_) return -1;
        setup_ = MakeTemperatureSetup(document_.get());
        if (int rc = SetupModelsAtTemperature(setup_, 27.0)) return rc;
        return SetupInstancesAtTemperature(setup_, 27.0);
    }
    // A transient run of the deck to `tmax`, the host recording the voltages
    // of `node` and `other` (when named) at every accepted point.
    int Transient(const std::string& deck, EkvRecorder& host, const char* node, const char* other, double tmax,
                  double maxStep) {
        SetAnalysisKind(0);
        if (int rc = Prepare(deck)) return rc;
        if (int rc = AttachCircuit(state_, compiled_, *GetCircuitOptions(document_.get()))) return rc;
        host.node = FindNodeNumber(document_.get(), node, -1, -1);
        host.other = other ? FindNodeNumber(document_.get(), other, -1, -1) : 0;
        TransientLimits limits;
        limits.tmax = tmax;
        limits.maxTimeStep = maxStep;
        TransientRun run;
        return RunTransient(state_, run, limits, host);
    }
    std::vector<MosfetRecord*> Devices() { return Records<MosfetRecord>(EkvDeviceKind().Facts().list); }
};

std::string OneDevice(const char* type, const std::string& parameters, const char* instance = "L=2u W=20u") {
    return std::string("one\nVD d 0 DC 1\nVG g 0 DC 1\nM1 d g 0 0 EK ") + instance + "\n.model EK " + type +
           "(LEVEL=44 " + parameters + ")\n.end\n";
}

// The preparation's defaults and derived values, read from the model and
// the instance after the set-up at 27 degrees.
TEST_F(EkvTest, PreparationDerivesTheIntrinsicValues) {
    const double cox = 3.45314379969e-3;
    // The device temperature at which Vt is 25 mV.
    const double quarterVolt = 0.025 / kEkvBoltzmannOverQ - 273.15;
    const struct {
        const char* type;
        std::string parameters;
        int index;
        double expected;
    } cases[] = {
        {"NMOS", "TOX=1e-8", kEkvCox, cox},
        {"NMOS", "TOX=1e-8", kEkvKp, 5e-5},
        {"NMOS", "TOX=1e-8", kEkvUcrit, 2e6},
        {"NMOS", "TOX=1e-8", kEkvE0, 1e12},
        {"NMOS", "TOX=1e-8", kEkvVto, 0.5},
        {"PMOS", "TOX=1e-8", kEkvVto, -0.5},
        {"PMOS", "TOX=1e-8", kEkvSlotType, -1.0},
        {"NMOS", "TOX=1e-8 UO=500", kEkvKp, 500 * 1e-4 * cox},
        {"NMOS", "XQC=0.45", kEkvXqc, 0.4},
        {"NMOS", "XQC=0.5", kEkvXqc, 1.0},
        {"NMOS", "", kEkvXqc, 0.0},
        {"NMOS", "EKVINT=2", kEkvEkvint, 0.0},
        {"NMOS", "EKVINT=1", kEkvEkvint, 1.0},
        {"NMOS", "THETA=0.1", kEkvE0, 0.0},
        {"NMOS", "E0=-1", kEkvE0, 1e12},
        {"NMOS", "", kEkvCox, 0.0007},
        {"NMOS", "SCALM=1e-6", kEkvCox, 0.0007e-12},
        {"NMOS", "PHI=0.2 T_ABS=" + std::to_string(quarterVolt), kEkvPhi, 0.2125},
        {"NMOS", "VMAX=1e5 KP=1e-4 COX=2e-3", kEkvUcrit, 1e5 * 2e-3 / 1e-4},
        {"NMOS", "LK=-1", kEkvLk, 2.9e-7},
        {"PMOS", "TCV=2e-3", kEkvTcv, -2e-3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.parameters);
        ASSERT_EQ(Prepare(OneDevice(c.type, c.parameters)), 0) << LastMessageText();
        EXPECT_NEAR(Devices().at(0)->model->Values[c.index], c.expected, 1e-9 * std::fabs(c.expected) + 1e-300);
    }
}

// Lead resistances: ACM 2 with the diffusion's sheet resistance gives 1 ohm;
// a model without any drain resistance makes no internal drain node; a gate
// sheet resistance over two squares conducts 0.1 S.
TEST_F(EkvTest, LeadResistancesDecideTheInternalNodes) {
    ASSERT_EQ(Prepare(OneDevice("NMOS", "ACM=2 HDIF=1e-6 RSH=10", "L=2u W=10u")), 0) << LastMessageText();
    const MosfetRecord* r = Devices().at(0);
    EXPECT_NEAR(r->drainConductance, 1.0, 1e-9);
    EXPECT_NE(r->drainPrime, r->drain);
    ASSERT_EQ(Prepare(OneDevice("NMOS", "RD=0 RDC=0 RSH=0")), 0) << LastMessageText();
    r = Devices().at(0);
    EXPECT_EQ(r->drainPrime, r->drain);
    EXPECT_EQ(r->drainConductance, 0.0);
    ASSERT_EQ(Prepare(OneDevice("NMOS", "RGSH=5", "L=2u W=20u NRG=2")), 0) << LastMessageText();
    r = Devices().at(0);
    EXPECT_NE(r->gatePrime, r->gate);
    EXPECT_NEAR(r->gateConductance, 0.1, 1e-12);
}

// The instance keys: M and NP multiply the width, N and NS the length, SCALE
// both; GEO is rounded half away from zero into 0-3; TEMP is the device's own.
TEST_F(EkvTest, InstanceKeysSetTheEffectiveSize) {
    const struct {
        const char* instance;
        double weff, leff;
        int geo;
        double kelvin;
    } cases[] = {
        {"L=2u W=20u", 20e-6, 2e-6, 0, 300.15},
        {"L=2u W=20u M=3", 60e-6, 2e-6, 0, 300.15},
        {"L=2u W=20u NP=2 NS=3", 40e-6, 6e-6, 0, 300.15},
        {"L=2u W=20u N=2 NRD=3 NRS=2", 20e-6, 4e-6, 0, 300.15},
        {"L=2 W=20 SCALE=1e-6 GEO=2.5", 20e-6, 2e-6, 3, 300.15},
        {"L=2u W=20u GEO=-1 TEMP=100", 20e-6, 2e-6, 0, 373.15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.instance);
        ASSERT_EQ(Prepare(OneDevice("NMOS", "TOX=1e-8", c.instance)), 0) << LastMessageText();
        const MosfetRecord& r = *Devices().at(0);
        EXPECT_NEAR(r.weff, c.weff, 1e-15);
        EXPECT_NEAR(r.leff, c.leff, 1e-15);
        EXPECT_EQ(r.ekv->geo, c.geo);
        EXPECT_NEAR(r.ekv->kelvin, c.kelvin, 1e-9);
    }
    // A device of its own temperature runs its laws there: a warmer device
    // has a lower threshold.
    ASSERT_EQ(Prepare(OneDevice("NMOS", "TOX=1e-8 TCV=1e-3", "L=2u W=20u TEMP=127")), 0) << LastMessageText();
    EXPECT_NEAR(Devices().at(0)->ekv->vtoT, 0.5 - 1e-3 * 100.0, 1e-9);
}

// A junction depth without LD or DL shortens the channel by twice its lateral
// diffusion 0.75 XJ, the same for every instance of the model.
TEST_F(EkvTest, TheJunctionDepthShortensEveryChannelAlike) {
    const std::string deck = "xj\nVD d 0 DC 1\nVG g 0 DC 1\nM1 d g 0 0 EK L=2u W=20u\nM2 d g 0 0 EK L=2u W=20u\n"
                             ".model EK NMOS(LEVEL=44 XJ=0.2u)\n.end\n";
    ASSERT_EQ(Prepare(deck), 0) << LastMessageText();
    for (const MosfetRecord* r : Devices()) EXPECT_NEAR(r->leff, 2e-6 - 2.0 * 0.75 * 0.2e-6, 1e-15);
}

// The device temperature: T_ABS, else the run's plus T_REL_GLOBAL, else an
// AKO parent's T_ABS plus T_REL_LOCAL, else the run's.
TEST_F(EkvTest, TheModelChoosesTheDeviceTemperature) {
    const struct {
        const char* models;
        double kelvin;
    } cases[] = {
        {".model EK NMOS(LEVEL=44 T_ABS=100)", 373.15},
        {".model EK NMOS(LEVEL=44 T_REL_GLOBAL=10)", 310.15},
        {".model EP NMOS(LEVEL=44 T_ABS=100)\n.model EK AKO:EP NMOS(LEVEL=44 T_REL_LOCAL=5)", 378.15},
        {".model EK NMOS(LEVEL=44 T_REL_LOCAL=5)", 300.15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.models);
        const std::string deck = std::string("t\nVD d 0 DC 1\nVG g 0 DC 1\nM1 d g 0 0 EK L=2u W=20u\n") + c.models +
                                 "\n.end\n";
        ASSERT_EQ(Prepare(deck), 0) << LastMessageText();
        EXPECT_NEAR(Devices().at(0)->ekv->kelvin, c.kelvin, 1e-9);
    }
}

// A channel without length is reported and stops the set-up, rather than
// dividing by zero in every load.
TEST_F(EkvTest, AChannelWithoutLengthIsReported) {
    EXPECT_EQ(Prepare(OneDevice("NMOS", "DL=-2u")), kResultShown);
    EXPECT_NE(std::string(LastMessageText()).find("effective channel length less than zero"), std::string::npos)
        << LastMessageText();
}

// Values that have no device refuse the part; values the preparation would
// replace are warned of. Either way the part, the model and the parameter
// with its value are named, so no run is made other than the one written
// without a word.
TEST_F(EkvTest, ImpossibleValuesAreRefusedOrWarnedOfByName) {
    const struct {
        const char* parameters;
        const char* instance;
        int result;
        const char* fragment;  // "" for no message
    } cases[] = {
        {"TOX=1e-8", "L=2u W=20u", 0, ""},
        {"TOX=0", "L=2u W=20u", kResultShown, "Fatal: TOX = 0 is not positive."},
        {"TOX=-1e-8", "L=2u W=20u", kResultShown, "Fatal: TOX = -1e-08 is not positive."},
        {"TOX=1e-8", "L=2u W=20u NP=0", kResultShown, "Fatal: NP = 0 is not positive."},
        {"TOX=1e-8", "L=2u W=20u M=0", kResultShown, "Fatal: NP = 0 is not positive."},
        {"TOX=1e-8", "L=2u W=20u NS=-2", kResultShown, "Fatal: NS = -2 is not positive."},
        {"TOX=1e-8", "L=2u W=20u SCALE=0", 0, "Warning: SCALE = 0 is not positive; 1 is used."},
        {"TOX=1e-8", "L=2u W=20u GEO=7", 0, "Warning: GEO = 7 is not one of 0 to 3; the nearest is used."},
        {"TOX=1e-8", "L=2u W=20u GEO=2.5", 0, ""},
        {"TOX=1e-8 UO=0", "L=2u W=20u", 0, "Warning: UO = 0 is not positive; KP = 5e-05 is used."},
        {"TOX=1e-8 UO=0 KP=1e-4", "L=2u W=20u", 0, ""},
        {"TOX=1e-8 NSUB=-1e16", "L=2u W=20u", 0,
         "Warning: NSUB = -1e+16 is negative; GAMMA and PHI are not derived from it."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.parameters) + " / " + c.instance);
        std::vector<std::string> shown;
        ScopedTestReporter reporter(ScopedTestReporter::KeepTexts(shown));
        EXPECT_EQ(Prepare(OneDevice("NMOS", c.parameters, c.instance)), c.result);
        if (!*c.fragment) {
            EXPECT_TRUE(shown.empty()) << shown.front();
            continue;
        }
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find("for M1 in model EK"), std::string::npos) << shown[0];
        EXPECT_NE(shown[0].find(c.fragment), std::string::npos) << shown[0];
    }
}

TEST(EkvInterpolation, BothFunctionsMeetTheirLimits) {
    for (double v : {-40.0, -20.0, -5.0, -0.35, 0.0, 3.0, 30.0, 80.0}) {
        SCOPED_TRACE(v);
        const EkvInterpolation charge = EkvInterpolationCharge(v);
        // i = q (q + 1) with 2q + ln q = v.
        const double q = 0.5 * (std::sqrt(1.0 + 4.0 * charge.i) - 1.0);
        if (v > -23.0) {
            EXPECT_NEAR(2.0 * q + std::log(q), v, 1e-6 * std::max(1.0, std::fabs(v)));
        }
        EXPECT_NEAR(charge.root * charge.root, charge.i, 1e-12 * charge.i);
        const EkvInterpolation simple = EkvInterpolationSimple(v);
        const double f = std::log1p(std::exp(v / 2.0));
        EXPECT_NEAR(simple.i, f * f, 1e-6 * f * f + 1e-60);
        // Both agree deep in strong inversion: i ~ (v/2)^2.
        if (v > 20.0) {
            EXPECT_NEAR(charge.i / simple.i, 1.0, 0.2);
        }
    }
}

// A long channel without velocity saturation, channel-length modulation,
// charge sharing or mobility reduction meets the charge-sheet limits, with
// the pinch-off voltage VP = VG' - PHI - GAMMA (sqrt(VG' + GAMMA^2/4) - GAMMA/2)
// and the slope factor n = 1 + GAMMA / (2 sqrt(VP + PHI)): in weak inversion the
// current grows e-fold per n Vt of gate voltage; in saturation it is
// n beta VP^2 / 2 and at the origin of the output curve it conducts
// n beta VP (simple interpolation; the charge interpolation keeps the
// diffusion term and stays some thermal voltages below).
TEST_F(EkvTest, ALongChannelMeetsTheChargeSheetLimits) {
    ASSERT_EQ(Prepare(OneDevice("NMOS",
                                "TOX=1e-8 VTO=0.5 GAMMA=0.5 PHI=0.7 KP=1e-4 LAMBDA=0 UCRIT=1e12 THETA=0 "
                                "LETA=0 WETA=0 EKVINT=1",
                                "L=100u W=100u")),
              0)
        << LastMessageText();
    const MosfetRecord& m = *Devices().at(0);
    const double vt = kEkvBoltzmannOverQ * kRoomKelvin;
    const double phi = m.model->Values[kEkvPhi], gamma = 0.5;
    const auto pinchOff = [&](double vg) {
        const double vgPrime = vg - 0.5 + phi + gamma * std::sqrt(phi);
        return vgPrime - phi - gamma * (std::sqrt(vgPrime + 0.25 * gamma * gamma) - 0.5 * gamma);
    };
    const auto slope = [&](double vp) { return 1.0 + gamma / (2.0 * std::sqrt(vp + phi)); };
    // Weak inversion.
    const EkvEvaluation low = EkvEvaluate(m, 1.0, 0.0, 0.2, false);
    const double nLow = slope(pinchOff(0.2));
    EXPECT_NEAR(low.gm / low.id * nLow * vt, 1.0, 0.015);
    // Strong inversion; the equivalent length is the published smooth
    // maximum of L and L/10.
    const double beta = 1e-4 * 100e-6 / (100e-6 * 0.5 * (1.0 + std::sqrt(1.01)));
    const double vp = pinchOff(1.5), n = slope(vp);
    const EkvEvaluation saturated = EkvEvaluate(m, 3.0, 0.0, 1.5, false);
    EXPECT_NEAR(saturated.id / (n * beta * vp * vp / 2.0), 1.0, 0.03);
    const EkvEvaluation linear = EkvEvaluate(m, 1e-3, 0.0, 1.5, false);
    EXPECT_NEAR(linear.gds / (n * beta * vp), 1.0, 0.03);
}

// The mobility's vertical-field term acts through the effective gate voltage
// vgstar: with E0, beta (1 + k vgstar) = beta0 (1 + k GAMMA sqrt(PHI)) for
// k = COX / (E0 eps_si), beta0 the mobility without the field (E0 so large
// that k vanishes); with THETA instead of E0, beta (1 + THETA vgstar) = beta0.
// vgstar itself does not depend on either parameter.
TEST_F(EkvTest, TheVerticalFieldActsThroughTheEffectiveGateVoltage) {
    const char* const card = "TOX=1e-8 VTO=0.5 GAMMA=0.5 PHI=0.7 KP=1e-4 LAMBDA=0.5 UCRIT=5e6 ";
    const struct {
        double vds, vbs, vgs;
    } biases[] = {{0.05, 0.0, 1.2}, {2.0, -0.5, 1.5}, {1.0, 0.0, 0.3}};
    const auto evaluate = [&](const std::string& mobility, double vds, double vbs, double vgs) {
        EXPECT_EQ(Prepare(OneDevice("NMOS", card + mobility, "L=2u W=10u")), 0) << LastMessageText();
        return EkvEvaluate(*Devices().at(0), vds, vbs, vgs, false);
    };
    for (const auto& b : biases) {
        SCOPED_TRACE(b.vgs);
        const EkvEvaluation free = evaluate("E0=1e40", b.vds, b.vbs, b.vgs);
        const EkvEvaluation field = evaluate("E0=2e8", b.vds, b.vbs, b.vgs);
        const MosfetRecord& m = *Devices().at(0);
        const double k = m.model->Values[kEkvCox] / (2e8 * kEkvEpsSi);
        const double qb0 = m.ekv->gamma * std::sqrt(m.ekv->phiT);
        EXPECT_GT(field.vgstar, 0.0);
        EXPECT_EQ(field.vgstar, free.vgstar);
        EXPECT_NEAR(field.beta * (1.0 + k * field.vgstar) / (free.beta * (1.0 + k * qb0)), 1.0, 1e-12);
        const EkvEvaluation plain = evaluate("THETA=0", b.vds, b.vbs, b.vgs);
        const EkvEvaluation theta = evaluate("THETA=0.3", b.vds, b.vbs, b.vgs);
        EXPECT_NEAR(theta.vgstar, std::max(theta.vp, 0.0), 1e-15);
        EXPECT_NEAR(theta.beta * (1.0 + 0.3 * theta.vgstar) / plain.beta, 1.0, 1e-12);
    }
}

// A common-source stage of each polarity solves at its operating point: the
// drain current through the load resistor is the evaluation's at the solved
// voltages, in either interpolation; a reversed device reports a negative
// current.
TEST_F(EkvTest, OperatingPointsAgreeWithTheEvaluation) {
    const struct {
        const char* deck;
        double supply, rd;  // the load resistor runs from the supply to the drain
        double sign;
    } cases[] = {
        {"cs\nVDD vdd 0 DC 3\nVG g 0 DC 1.2\nRD vdd d 10k\nM1 d g 0 0 EK L=1u W=10u\n"
         ".model EK NMOS(LEVEL=44 TOX=1e-8 VTO=0.6 GAMMA=0.6 PHI=0.7 KP=1e-4 LAMBDA=0.3 RD=20 RS=20)\n.end\n",
         3.0, 1e4, 1.0},
        {"cs\nVDD vdd 0 DC 3\nVG g 0 DC 0.55\nRD vdd d 1MEG\nM1 d g 0 0 EK L=1u W=10u\n"
         ".model EK NMOS(LEVEL=44 TOX=1e-8 VTO=0.6 EKVINT=1 THETA=0.1 Q0=1e-4)\n.end\n",
         3.0, 1e6, 1.0},
        {"cs\nVSS vss 0 DC -3\nVG g 0 DC -1.5\nRD vss d 10k\nM1 d g 0 0 EK L=1u W=20u\n"
         ".model EK PMOS(LEVEL=44 TOX=1e-8 VTO=-0.6 KP=4e-5 IBA=2e8 IBB=3e8)\n.end\n",
         -3.0, 1e4, -1.0},
        // Source and drain exchanged: the drain sits below the source.
        {"rev\nVS s 0 DC 1\nVG g 0 DC 2\nRD 0 d 10k\nM1 d g s 0 EK L=1u W=10u\n"
         ".model EK NMOS(LEVEL=44 TOX=1e-8)\n.end\n",
         0.0, 1e4, -1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deck);
        Restart();
        ASSERT_EQ(OperatingPoint(c.deck), 0) << LastMessageText();
        const MosfetRecord& m = *Devices().at(0);
        const double through = (c.supply - V("d")) / c.rd;
        EXPECT_NEAR(m.id, through, 1e-6 * std::fabs(through) + 1e-12);
        EXPECT_GT(std::fabs(m.id), 1e-9);
        EXPECT_EQ(m.id > 0, c.sign > 0);
        const double vds = m.vds, vgs = m.vgs, vbs = m.vbs;
        const EkvEvaluation ev = vds >= 0 ? EkvEvaluate(m, vds, vbs, vgs, false)
                                          : EkvEvaluate(m, -vds, vbs - vds, vgs - vds, false);
        EXPECT_NEAR(m.ekv->id, ev.id, 1e-9 * std::fabs(ev.id));
        EXPECT_GT(ev.gm, 0.0);
        EXPECT_GT(ev.gds, 0.0);
    }
}

// The conductances, the substrate current's slopes and the intrinsic
// capacitances are the derivatives of the currents and charges: central
// differences agree in every region, for both interpolations, both mobility
// laws, the reverse short-channel and the charge-sharing corrections. The
// charges add up to zero, and so do the derivatives by every terminal.
TEST_F(EkvTest, ConductancesAndCapacitancesAreTheDerivatives) {
    const char* models[] = {
        "TOX=1e-8 VTO=0.5 GAMMA=0.6 PHI=0.7 KP=1e-4 LAMBDA=0.5 UCRIT=5e6 IBA=2e8 IBB=3e8",
        "TOX=1e-8 VTO=0.5 THETA=0.1 EKVINT=1 Q0=2e-4 LK=3e-7 IBA=1e8",
        "TOX=1e-8 VTO=0.4 E0=5e8 LETA=0.3 WETA=0.4 LAMBDA=0.8",
    };
    // Gate, source and drain against the bulk: weak, moderate and strong
    // inversion, saturated and linear, with the bulk below the source.
    const double biases[][3] = {{0.3, 0.0, 1.0}, {0.8, 0.0, 1.5}, {2.0, 0.0, 3.0},
                                {2.0, 0.0, 0.1}, {1.8, 0.7, 1.0}, {1.2, 0.3, 2.5}};
    for (const char* model : models) {
        SCOPED_TRACE(model);
        ASSERT_EQ(Prepare(OneDevice("NMOS", model, "L=0.8u W=10u")), 0) << LastMessageText();
        const MosfetRecord& m = *Devices().at(0);
        const auto at = [&](double vg, double vs, double vd) { return EkvEvaluate(m, vd - vs, -vs, vg - vs, true); };
        for (const auto& b : biases) {
            SCOPED_TRACE(testing::Message() << b[0] << " " << b[1] << " " << b[2]);
            const EkvEvaluation ev = at(b[0], b[1], b[2]);
            // The step of each terminal (gate, source, drain, bulk).
            std::array<std::array<double, 4>, 4> dq{};
            std::array<double, 4> did{}, disub{};
            const double h = 1e-5;
            for (int t = 0; t < 4; ++t) {
                const auto shifted = [&](double step) {
                    // Moving the bulk moves the other three against it.
                    const double dg = t == kEkvGate ? step : t == kEkvBulk ? -step : 0.0;
                    const double ds = t == kEkvSource ? step : t == kEkvBulk ? -step : 0.0;
                    const double dd = t == kEkvDrain ? step : t == kEkvBulk ? -step : 0.0;
                    return at(b[0] + dg, b[1] + ds, b[2] + dd);
                };
                const EkvEvaluation up = shifted(h), down = shifted(-h);
                const size_t j = static_cast<size_t>(t);
                did[j] = (up.id - down.id) / (2 * h);
                disub[j] = (up.isub - down.isub) / (2 * h);
                for (size_t k = 0; k < 4; ++k) dq[k][j] = (up.charges[k] - down.charges[k]) / (2 * h);
            }
            const auto close = [](double exact, double difference, double scale) {
                EXPECT_NEAR(exact, difference, 1e-4 * std::fabs(difference) + 1e-6 * scale);
            };
            const double gscale = std::fabs(did[kEkvGate]) + std::fabs(did[kEkvDrain]) + std::fabs(did[kEkvSource]);
            close(ev.gm, did[kEkvGate], gscale);
            close(ev.gds, did[kEkvDrain], gscale);
            close(ev.gms, -did[kEkvSource], gscale);
            close(ev.gmbs, did[kEkvBulk], gscale);
            double subScale = 0;
            for (double d : disub) subScale += std::fabs(d) + 1e-12;
            for (size_t j = 0; j < 4; ++j) close(ev.isubSlopes[j], disub[j], subScale);
            const double cscale = 3.45314379969e-3 * 10e-6 * 0.8e-6;
            double total = 0;
            for (size_t k = 0; k < 4; ++k) {
                total += ev.charges[k];
                double sum = 0;
                for (size_t j = 0; j < 4; ++j) {
                    close(ev.chargeSlopes[k][j], dq[k][j], cscale);
                    sum += ev.chargeSlopes[k][j];
                }
                EXPECT_NEAR(sum, 0.0, 1e-9 * cscale);
            }
            EXPECT_NEAR(total, 0.0, 1e-9 * cscale);
            if (std::string(model).find("IBA") != std::string::npos && b[2] - b[1] > 1.0) {
                EXPECT_GT(ev.isub, 0.0);
            }
            EXPECT_GT(ev.tau, 0.0);
        }
    }
}

// The substrate current reaches the matrix: it leaves the device at the bulk
// and raises the voltage across a bulk resistor to the evaluation's value
// at the solved bias; the drain terminal current carries it too.
TEST_F(EkvTest, TheSubstrateCurrentFlowsOutOfTheBulk) {
    const std::string deck =
        "sub\nVDD d 0 DC 3\nVG g 0 DC 1.5\nRB b 0 100\nM1 d g 0 b EK L=1u W=10u\n"
        ".model EK NMOS(LEVEL=44 TOX=1e-8 VTO=0.5 KP=1e-4 IBA=5e8 IBB=1e8 IBN=0.8)\n.end\n";
    ASSERT_EQ(OperatingPoint(deck), 0) << LastMessageText();
    const MosfetRecord& m = *Devices().at(0);
    const double vb = V("b");
    const EkvEvaluation ev = EkvEvaluate(m, m.vds, m.vbs, m.vgs, false);
    ASSERT_GT(ev.isub, 1e-6);  // a tenth of a millivolt and more on the resistor
    EXPECT_NEAR(vb / 100, ev.isub, 1e-4 * ev.isub);
    EXPECT_NEAR(m.ib, -vb / 100, 1e-4 * ev.isub);
    EXPECT_NEAR(m.id, ev.id + ev.isub, 1e-6 * ev.id);
}

// A device that has not converged is named in the convergence report with
// its junction voltages and their limits.
TEST_F(EkvTest, AnUnconvergedDeviceIsReportedWithItsJunctions) {
    const std::string deck = "cs\nVDD vdd 0 DC 3\nVG g 0 DC 1.2\nRD vdd d 10k\nM1 d g 0 0 EK L=1u W=10u\n"
                             ".model EK NMOS(LEVEL=44 TOX=1e-8)\n.end\n";
    ASSERT_EQ(OperatingPoint(deck), 0) << LastMessageText();
    const MosfetRecord& m = *Devices().at(0);
    FailureRecord failure;
    failure.device = &m;
    failure.kind = kFailureEkvJunction;
    char expected[256];
    std::snprintf(expected, sizeof expected, "EKV Mosfet M1 failed pn check...vbs=%g vbd=%g vcrit_s=%g vcrit_d=%g \n",
                  m.vbs, m.vbd, m.sourceVcrit, m.drainVcrit);
    EXPECT_EQ(FormatConvergenceFailure(state_, document_.get(), failure), expected);
}

// Each phase's load walks every device and stamps exactly the 28 entries it
// reserved, with and without lead resistances and for a device that is off.
TEST_F(EkvTest, EveryLoadStampsExactlyItsReservedEntries) {
    for (const char* extra : {"", " RD=10 RS=5 RG=2 RB=1", " RSH=20 EKVDYN=0", " CJ=1e-4 CJSW=1e-10 ACM=3 HDIF=1e-6"}) {
        SCOPED_TRACE(extra);
        Restart();
        const std::string deck = std::string("Entries\nVD D 0 3\nVG G 0 2\nM1 D G 0 0 N1 L=1U W=10U\n") +
                                 "M2 D G 0 0 N1 L=1U W=10U OFF\n.MODEL N1 NMOS (LEVEL=44 TOX=1E-8" + extra +
                                 ")\n.END\n";
        ASSERT_EQ(OperatingPoint(deck), 0) << LastMessageText();
        EntryList& entries = *state_.Entries();
        const std::vector<MatrixElement*> all = entries.items;
        entries.Clear();
        ASSERT_EQ(EkvKindLoads()->Reserve(state_), 0);
        EXPECT_EQ(entries.Size(), 2u * 28u);
        entries.items = all;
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

// A CMOS inverter of EKV devices with junction and intrinsic capacitances
// follows a pulse through the time loop, rail to rail.
TEST_F(EkvTest, AnInverterSwitchesThroughTheTimeLoop) {
    const std::string deck =
        "inv\nVDD vdd 0 DC 3\nVIN in 0 PULSE(0 3 1n 1n 1n 10n 40n)\nMP out in vdd vdd PK L=1u W=20u\n"
        "MN out in 0 0 NK L=1u W=10u\nCL out 0 50f\n"
        ".model NK NMOS(LEVEL=44 TOX=1e-8 VTO=0.6 KP=1e-4 CJ=5e-4 CJSW=2e-10 CGSO=2e-10 CGDO=2e-10)\n"
        ".model PK PMOS(LEVEL=44 TOX=1e-8 VTO=-0.6 KP=4e-5 CJ=5e-4 CJSW=2e-10 CGSO=2e-10 CGDO=2e-10)\n.end\n";
    EkvRecorder host;
    ASSERT_EQ(Transient(deck, host, "out", nullptr, 30e-9, 0.2e-9), 0) << LastMessageText();
    ASSERT_FALSE(host.values.empty());
    EXPECT_NEAR(host.values.front(), 3.0, 0.01);  // input low: output high
    double low = 3.0;
    for (size_t k = 0; k < host.times.size(); ++k)
        if (host.times[k] > 8e-9 && host.times[k] < 12e-9) low = std::min(low, host.values[k]);
    EXPECT_LT(low, 0.05);  // input high: output low
    EXPECT_NEAR(host.values.back(), 3.0, 0.05);  // and back
}

// A device wired with drain and source exchanged runs in inverse mode and
// places its charges, capacitances and substrate current on the terminals
// where the normal wiring puts them: the charge against the node at the
// higher voltage is the same either way.
TEST_F(EkvTest, ExchangedTerminalsKeepTheirCharges) {
    struct Seen {
        std::array<double, 3> charges;
        double cgsHalf, cgdHalf, id, is, ib;
    };
    const auto run = [&](const char* wiring) {
        Restart();
        const std::string deck = std::string("x\nVD hi 0 DC 1.2\nVS lo 0 DC 0.2\nVG g 0 DC 1.5\n") + wiring +
                                 "\n.model EK NMOS(LEVEL=44 TOX=1e-8 VTO=0.5 IBA=5e8 IBB=1e8 CGSO=1e-10 CGDO=1e-10)"
                                 "\n.end\n";
        EXPECT_EQ(OperatingPoint(deck), 0) << LastMessageText();
        state_.IterationMode = kModeInitSmallSignal;
        EXPECT_EQ(LoadAllDevices(state_, nullptr), 0);
        const MosfetRecord& m = *Devices().at(0);
        return Seen{m.ekv->gateCharges, m.ekv->cgsHalf, m.ekv->cgdHalf, m.id, m.is, m.ib};
    };
    const Seen normal = run("M1 hi g lo 0 EK L=1u W=10u");
    const Seen inverse = run("M1 lo g hi 0 EK L=1u W=10u");
    ASSERT_GT(std::fabs(normal.charges[0] - normal.charges[1]), 1e-3 * std::fabs(normal.charges[0]));
    EXPECT_NEAR(inverse.charges[0], normal.charges[1], 1e-9 * std::fabs(normal.charges[1]));
    EXPECT_NEAR(inverse.charges[1], normal.charges[0], 1e-9 * std::fabs(normal.charges[0]));
    EXPECT_NEAR(inverse.charges[2], normal.charges[2], 1e-9 * std::fabs(normal.charges[2]));
    EXPECT_NEAR(inverse.cgsHalf, normal.cgdHalf, 1e-9 * normal.cgdHalf);
    EXPECT_NEAR(inverse.cgdHalf, normal.cgsHalf, 1e-9 * normal.cgsHalf);
    // The current into the node at the higher voltage, substrate current included.
    EXPECT_NEAR(inverse.is, normal.id, 1e-9 * std::fabs(normal.id));
    EXPECT_NEAR(inverse.id, normal.is, 1e-9 * std::fabs(normal.id));
    EXPECT_LT(normal.ib, 0.0);  // the substrate current leaves at the bulk
    EXPECT_NEAR(inverse.ib, normal.ib, 1e-9 * std::fabs(normal.ib));
}

// The gate's charge is conserved: a gate pulsed through a resistor and
// brought back to its start has drawn as much charge as it returned, in
// every region it passed (the trapezoidal sum of the gate current telescopes
// to the change of the gate charge), overlaps included.
TEST_F(EkvTest, TheGateReturnsTheChargeItDrew) {
    const std::string deck =
        "q\nVDD d 0 DC 1.5\nVIN in 0 PULSE(0 2.5 1n 2n 2n 3n 40n)\nRG in g 1k\nM1 d g 0 0 EK L=1u W=10u\n"
        ".model EK NMOS(LEVEL=44 TOX=1e-8 VTO=0.5 KP=1e-4 LAMBDA=0.5 CGSO=1e-10 CGDO=1e-10)\n.end\n";
    EkvRecorder host;
    ASSERT_EQ(Transient(deck, host, "in", "g", 14e-9, 0.05e-9), 0) << LastMessageText();
    ASSERT_GT(host.times.size(), 100u);
    double drawn = 0, moved = 0, peak = 0;
    for (size_t k = 1; k < host.times.size(); ++k) {
        const double now = (host.values[k] - host.others[k]) / 1e3;
        const double before = (host.values[k - 1] - host.others[k - 1]) / 1e3;
        const double charge = 0.5 * (now + before) * (host.times[k] - host.times[k - 1]);
        drawn += charge;
        moved += std::fabs(charge);
        peak = std::max(peak, std::fabs(drawn));
    }
    EXPECT_GT(peak, 5e-14);  // the channel and the overlaps filled
    EXPECT_LT(std::fabs(drawn), 3e-4 * peak) << moved;  // two-terminal capacitances lose percents
}

// The noise of a common-source stage without capacitances: the output noise
// is (4kT/RD + channel) |Zout|^2 with Zout = 1/(1/RD + gds); the channel's
// thermal and flicker densities follow the EKV laws when the model gives
// NLEVEL, and the SPICE-style laws of NLEV otherwise; the input-referred
// noise divides by the stage's small-signal gain gm Zout.
TEST_F(EkvTest, CommonSourceNoiseFollowsTheLaws) {
    const double cox = 3.45314379969e-3, kf = 1e-27, leff = 2e-6, weff = 20e-6;
    const struct {
        const char* noise;
        int law;  // 0 EKV thermal and gm^2 flicker, 1 EKV with NLEV 1, 2 SPICE-style NLEV 2
    } cases[] = {{"NLEVEL=2 AF=1.3", 0}, {"NLEVEL=1 NLEV=1 AF=1.3", 1}, {"NLEV=2 AF=1.3", 2}, {"AF=1.3", 2}};
    const std::vector<double> frequencies = {10.0, 1e3, 1e6};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.noise);
        const std::string deck =
            std::string("cs\nVDD vdd 0 DC 3\nVG g 0 DC 1.0 AC 1\nRD vdd d 10k\nM1 d g 0 0 EK L=2u W=20u\n") +
            ".model EK NMOS(LEVEL=44 TOX=1e-8 VTO=0.5 KP=1e-4 EKVDYN=0 KF=1e-27 " + c.noise + ")\n.end\n";
        ASSERT_EQ(Noise(deck, frequencies), 0) << LastMessageText();
        ASSERT_EQ(host_.onoise.size(), frequencies.size());
        const MosfetRecord& m = *Devices().at(0);
        const EkvBlock& e = *m.ekv;
        const double kt = kK * kRoomKelvin;
        const double r = e.ir / e.If, s = std::sqrt(r) + 1.0;
        const double thermal = c.law == 0 ? 4 * kt * e.gms * ((2.0 / 3.0) * e.If * (r + s) + (r + 1) / 2) / ((e.If + 1) * s)
                               : c.law == 1 ? 4 * kt * (2.0 / 3.0) * m.gm
                                            : 8.0 / 3.0 * kt * m.gm;
        const double zout = 1.0 / (1e-4 + m.gds + m.gbd);
        for (size_t k = 0; k < frequencies.size(); ++k) {
            const double f = frequencies[k];
            const double flicker = c.law == 0 ? kf * m.gm * m.gm / (std::pow(f, 1.3) * weff * leff * cox)
                                   : c.law == 1 ? kf * std::pow(e.id, 1.3) / (leff * leff * cox * f)
                                                : kf / (3.453133e-11 / 1e-8 * weff * leff) * m.gm * m.gm / std::pow(f, 1.3);
            const double expected = std::sqrt(4.0 * kt / 1e4 + thermal + flicker) * zout;
            EXPECT_NEAR(host_.onoise[k], expected, 1e-5 * expected) << f;
            EXPECT_NEAR(host_.inoise[k], expected / (m.gm * zout), 1e-5 * expected / (m.gm * zout)) << f;
        }
    }
}

}  // namespace
