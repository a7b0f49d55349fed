// BSIM1 (LEVEL 4) and BSIM2 (LEVEL 5) MOSFETs on compiled decks: the set-up's
// size-dependent values and checks, the 32 entries every load reserves and
// stamps, conductances and capacitances that are the derivatives of the
// evaluators' current and charges, the inverse mode, the diagnostic XPART
// values and CMOS inverters of both levels.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "compiler/bsim12.h"
#include "compiler/compiled.h"
#include "compiler/support.h"
#include "core/result.h"
#include "devices/bsim12.h"
#include "devices/temperature.h"
#include "engine/kindfacets.h"
#include "engine/newton.h"
#include "engine/noise.h"
#include "engine/state.h"
#include "tests/devices/deck_fixture.h"

namespace {

const char kBsim1N[] =
    "LEVEL=4 VFB=-0.9 PHI=0.7 K1=1.0 K2=0.05 ETA=0.01 MUZ=600 U0=0.05 U1=0.03 MUS=700 X3MS=5 TOX=0.02 VDD=5 "
    "N0=1.5 NB=0.1 ND=0.05 CGDO=3E-10 CGSO=3E-10 CGBO=4E-10 CJ=3E-4 CJSW=5E-10 LK1=0.1 WETA=0.01";
const char kBsim1P[] =
    "LEVEL=4 VFB=-0.3 PHI=0.7 K1=0.6 K2=0.02 ETA=0.01 MUZ=250 U0=0.08 U1=0.01 MUS=300 X3MS=2 TOX=0.02 VDD=5 "
    "N0=1.5 CGDO=3E-10 CGSO=3E-10 CJ=3E-4";
const char kBsim2N[] =
    "LEVEL=5 VFB=-0.9 PHI=0.7 K1=1.0 K2=0.05 ETA0=0.01 MU0=600 MUS0=700 MU20=1.5 MU30=5 UA0=0.1 U10=0.05 "
    "TOX=0.02 VDD=5 VGG=5 VBB=-5 AI0=0.5 BI0=20 CGDO=3E-10 CGSO=3E-10 CJ=3E-4";
const char kBsim2P[] =
    "LEVEL=5 VFB=-0.3 PHI=0.7 K1=0.6 ETA0=0.01 MU0=250 MUS0=300 MU20=1.5 MU30=2 UA0=0.1 U10=0.05 TOX=0.02 VDD=5 "
    "VGG=5 VBB=-5 CGDO=3E-10 CGSO=3E-10 CJ=3E-4";

class Bsim12Test : public DeckOperatingPointFixture {
protected:
    // Compiles the deck and sets it up at 27 degrees: 0 or the first failure.
    int Prepare(const std::string& deck) {
        Restart();
        shown_.clear();
        // Sources give the device's nodes their DC paths.
        const std::string text =
            deck.substr(0, deck.find('\n') + 1) + "VD D 0 1\nVG G 0 1\n" + deck.substr(deck.find('\n') + 1);
        document_ = MakeSpiceTextDocument(dir_.File("deck.ckt").c_str(), text.c_str());
        if (int rc = RunCircuitCompiler(document_.get(), 1)) return rc;
        compiled_ = FindCompiledCircuit(document_.get());
        if (!compiled_) return -1;
        TemperatureSetup setup = MakeTemperatureSetup(document_.get());
        if (int rc = SetupModelsAtTemperature(setup, 27.0)) return rc;
        return SetupInstancesAtTemperature(setup, 27.0);
    }
    std::vector<Bsim12Record*> Devices() { return Records<Bsim12Record>(Bsim12DeviceKind().Facts().list); }

    std::vector<int> shown_;
    ScopedTestReporter shownReporter_{[this](const MessageRequest&) {
        shown_.push_back(LastMessageId());
        return 0;
    }};
};

std::string InverterDeck(const char* n, const char* p, double input) {
    return "Inverter\nVSUP SUPPLY 0 5\nVIN IN 0 " + std::to_string(input) +
           "\nMN OUT IN 0 0 NM L=2U W=10U AD=20P AS=20P\nMP OUT IN SUPPLY SUPPLY PM L=2U W=20U\n.MODEL NM NMOS (" + n +
           ")\n.MODEL PM PMOS (" + p + ")\n.END\n";
}

TEST_F(Bsim12Test, EachLevelsInverterSwitchesAndStampsItsReservedEntries) {
    // BSIM1's subthreshold current does not vanish with vds in strong
    // inversion (a step at vds = 0 that no Newton iteration settles): the
    // inverter's cards switch it off with N0 = 200.
    const auto withoutSubthreshold = [](std::string card) { return card.replace(card.find("N0=1.5"), 6, "N0=200"); };
    const std::string b1n = withoutSubthreshold(kBsim1N), b1p = withoutSubthreshold(kBsim1P);
    const struct {
        const char* n;
        const char* p;
    } levels[] = {{b1n.c_str(), b1p.c_str()}, {kBsim2N, kBsim2P}};
    for (const auto& level : levels) {
        SCOPED_TRACE(level.n);
        for (double input : {0.0, 5.0}) {
            SCOPED_TRACE(input);
            Restart();
            ASSERT_EQ(OperatingPoint(InverterDeck(level.n, level.p, input)), 0) << LastMessageText();
            const double out = V("OUT");
            if (input == 0)
                EXPECT_GT(out, 4.9);
            else
                EXPECT_LT(out, 0.1);
            ASSERT_EQ(Devices().size(), 2u);
            // The row alone reserves the entries off ground (11 of 32 for
            // the grounded NMOS), and a full load stamps every entry reserved.
            EntryList& entries = *state_.Entries();
            const std::vector<MatrixElement*> all = entries.items;
            entries.Clear();
            ASSERT_EQ(Bsim12KindLoads()->Reserve(state_), 0);
            EXPECT_EQ(entries.Size(), 43u);
            entries.items = all;
            ASSERT_EQ(LoadAllDevices(state_, nullptr), 0);
            EXPECT_EQ(state_.Cursor.Position(), state_.Entries()->Size());
            // The PMOS keeps its threshold with the type's sign.
            EXPECT_LT(Devices()[1]->von, 0);
            EXPECT_GT(Devices()[0]->von, 0);
        }
    }
}

// The conductances and capacitances are the derivatives of the current and
// the charges, in every region and in both levels.
TEST_F(Bsim12Test, ConductancesAndCapacitancesAreTheDerivatives) {
    const struct {
        const char* model;
        double vgs, vds, vbs;
    } cases[] = {
        {kBsim1N, 3, 0.3, -0.1}, {kBsim1N, 3, 4, -1},      {kBsim1N, 0.4, 1, -0.1}, {kBsim1N, 2, 6, -2},
        {kBsim1N, -1, 1, -0.1},  {kBsim2N, 3, 0.3, 0},     {kBsim2N, 3, 4, -1},     {kBsim2N, 0.2, 1, -0.5},
        {kBsim2N, 2.5, 2, 0.2},  {kBsim2N, 0.75, 1, -0.2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.model).substr(0, 7) + " vgs " + std::to_string(c.vgs) + " vds " +
                     std::to_string(c.vds) + " vbs " + std::to_string(c.vbs));
        ASSERT_EQ(Prepare(std::string("D\nM1 D G 0 0 NM L=2U W=10U\n.MODEL NM NMOS (") + c.model + ")\n.END\n"), 0)
            << LastMessageText();
        const Bsim12Record& r = *Devices()[0];
        const auto evaluate = r.level == 4 ? Bsim1Evaluate : Bsim2Evaluate;
        const Bsim12Result e = evaluate(c.vds, c.vbs, c.vgs, r, true);
        const double h = 1e-6;
        const auto at = [&](double dg, double dd, double db) {
            return evaluate(c.vds + dd, c.vbs + db, c.vgs + dg, r, true);
        };
        const auto slope = [&](auto value, double dg, double dd, double db) {
            return (value(at(dg * h, dd * h, db * h)) - value(at(-dg * h, -dd * h, -db * h))) / (2 * h);
        };
        const auto near = [](double analytic, double numeric) {
            EXPECT_NEAR(analytic, numeric, 1e-4 * std::fabs(numeric) + 1e-12);
        };
        const auto id = [](const Bsim12Result& x) { return x.current; };
        near(e.gm, slope(id, 1, 0, 0));
        near(e.gds, slope(id, 0, 1, 0));
        near(e.gmb, slope(id, 0, 0, 1));
        const auto qg = [](const Bsim12Result& x) { return x.charges.qg; };
        const auto qb = [](const Bsim12Result& x) { return x.charges.qb; };
        const auto qd = [](const Bsim12Result& x) { return x.charges.qd; };
        const auto nearCap = [](double analytic, double numeric) {
            EXPECT_NEAR(analytic, numeric, 1e-4 * std::fabs(numeric) + 1e-20);
        };
        nearCap(e.charges.cggb, slope(qg, 1, 0, 0));
        nearCap(e.charges.cgdb, slope(qg, 0, 1, 0));
        nearCap(e.charges.cbgb, slope(qb, 1, 0, 0));
        nearCap(e.charges.cbdb, slope(qb, 0, 1, 0));
        nearCap(e.charges.cdgb, slope(qd, 1, 0, 0));
        nearCap(e.charges.cddb, slope(qd, 0, 1, 0));
        // The source column: a common rise of gate, drain and bulk.
        nearCap(-e.charges.cgsb, slope(qg, 1, 1, 1));
        nearCap(-e.charges.cdsb, slope(qd, 1, 1, 1));
    }
}

TEST_F(Bsim12Test, ReversedDrainAndSourceRunInTheInverseMode) {
    for (const char* model : {kBsim1N, kBsim2N}) {
        SCOPED_TRACE(model);
        const std::string forward =
            std::string("F\nVD D 0 2\nVG G 0 3\nM1 D G 0 0 NM L=2U W=10U\n.MODEL NM NMOS (") + model + ")\n.END\n";
        Restart();
        ASSERT_EQ(OperatingPoint(forward), 0) << LastMessageText();
        const double id = Devices()[0]->cd;
        EXPECT_GT(id, 0);
        EXPECT_EQ(Devices()[0]->mode, 1.0);
        // The same device with drain and source pins swapped.
        const std::string reverse =
            std::string("R\nVD D 0 2\nVG G 0 3\nM1 0 G D 0 NM L=2U W=10U\n.MODEL NM NMOS (") + model + ")\n.END\n";
        Restart();
        ASSERT_EQ(OperatingPoint(reverse), 0) << LastMessageText();
        EXPECT_EQ(Devices()[0]->mode, -1.0);
        EXPECT_NEAR(Devices()[0]->cd, -id, 1e-6 * std::fabs(id));
    }
}

TEST_F(Bsim12Test, SetUpCombinesSizesAndChecksTheChannel) {
    // The width of one device less both DW edges is nothing.
    EXPECT_EQ(Prepare("W\nM1 D G 0 0 NM L=2U W=1U\n.MODEL NM NMOS (LEVEL=4 DW=0.5 TOX=0.02)\n.END\n"), kResultShown);
    EXPECT_EQ(shown_, std::vector<int>{14549});
    EXPECT_EQ(Prepare("L\nM1 D G 0 0 NM L=2U W=10U\n.MODEL NM NMOS (LEVEL=5 DL=1)\n.END\n"), kResultShown);
    EXPECT_EQ(shown_, std::vector<int>{14548});

    // BSIM1: K2 below 0 after the size combination is 1e-50, and the
    // threshold uses it; PHI below 0.1 is 0.1.
    ASSERT_EQ(Prepare("K\nM1 D G 0 0 NM L=2U W=10U\n.MODEL NM NMOS (LEVEL=4 VFB=-1 K1=0.5 K2=0.1 K2L=-0.4 "
                      "PHI=0.05 TOX=0.02 MUZ=500 X3MS=-1)\n.END\n"),
              0)
        << LastMessageText();
    const Bsim12Record& b1 = *Devices()[0];
    EXPECT_EQ(b1.size[kB1K2], 1e-50);
    EXPECT_EQ(b1.size[kB1Phi], 0.1);
    EXPECT_NEAR(b1.tVto, -1 + 0.1 + 0.5 * std::sqrt(0.1) - 1e-50 * 0.1, 1e-12);
    const double cox = 3.453e-13 / (0.02 * 1e-4);
    EXPECT_NEAR(b1.cox, cox, 1e-20);
    EXPECT_NEAR(b1.size[kB1Muz], 500 * 5 * cox, 1e-12);
    EXPECT_EQ(b1.size[kB1X3ms], 0.0);

    // BSIM2: MUS0 is raised to 1.01 MU0 before the gain factor multiplies it.
    ASSERT_EQ(Prepare("M\nM1 D G 0 0 NM L=2U W=10U M=2\n.MODEL NM NMOS (LEVEL=5 MU0=400 MUS0=300 TOX=0.02 DW=0.1 "
                      "K1L=0.2)\n.END\n"),
              0)
        << LastMessageText();
    const Bsim12Record& b2 = *Devices()[0];
    const double weff = 20e-6 - 2e-6 * 2 * 0.1;
    EXPECT_NEAR(b2.weff, weff, 1e-15);
    const double y = weff / 2e-6 * cox;
    EXPECT_NEAR(b2.size[kB2Mus0], 404 * y, 1e-9 * 404 * y);
    EXPECT_NEAR(b2.size[kB2K1], 0.8 + 0.2 / 2, 1e-12);
    EXPECT_NEAR(b2.size[kB2CoxWL], weff * 2e-6 * cox * 1e4, 1e-20);
    EXPECT_EQ(b2.model->Values[kB2Vdd2], 10.0);
}

// BSIM1's table leaves TOX, K1 and MUZ at 0, where the equations divide 0 by
// 0: the set-up names the first such value, in table order, with its model.
// K1 counts after the size combination: its L and W terms can give it one,
// and a negative result is raised to a tiny positive K1 as before.
TEST_F(Bsim12Test, SetUpRefusesTheDefaultsThatLeaveTheEquationsUndefined) {
    const struct {
        const char* card;
        const char* message;  // null: the set-up succeeds
    } cases[] = {
        {"LEVEL=4", "%ETOX=0 Value must be greater than zero."},
        {"LEVEL=4 K1=0.5 MUZ=600", "%ETOX=0 Value must be greater than zero."},
        {"LEVEL=4 TOX=0.02 MUZ=600", "%EK1=0 Value must be greater than zero."},
        {"LEVEL=4 TOX=0.02 K1=0.5", "%EMUZ=0 Value must be greater than zero."},
        {"LEVEL=4 TOX=0.02 K1L=0.5 MUZ=600", nullptr},
        {"LEVEL=4 TOX=0.02 K1W=-0.5 MUZ=600", nullptr},
        {"LEVEL=5", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.card);
        const int rc = Prepare(std::string("U\nM1 D G 0 0 NM L=2U W=10U\n.MODEL NM NMOS (") + c.card + ")\n.END\n");
        if (!c.message) {
            EXPECT_EQ(rc, 0) << LastMessageText();
            EXPECT_TRUE(shown_.empty());
            continue;
        }
        EXPECT_EQ(rc, kResultShown);
        EXPECT_EQ(shown_, std::vector<int>{14070});
        EXPECT_STREQ(LastMessageText(), c.message);
    }
}

// At the measurement temperature the saturation currents keep their
// values; without both junction areas the instance takes IS for both.
TEST_F(Bsim12Test, JunctionsTakeTheAreasOnlyWhenBothAreGiven) {
    const struct {
        const char* geometry;
        double drain, source;
    } cases[] = {
        {"AD=20P AS=30P PD=10U PS=12U", 1e-8 * 20e-12 + 2e-9 * 10e-6, 1e-8 * 30e-12 + 2e-9 * 12e-6},
        {"AD=20P PD=10U", 1e-14, 1e-14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.geometry);
        ASSERT_EQ(Prepare(std::string("J\nM1 D G 0 0 NM L=2U W=10U ") + c.geometry +
                          "\n.MODEL NM NMOS (LEVEL=4 TOX=0.02 K1=0.5 MUZ=600 JSSW=2E-9 CJ=1E-4 CJSW=1E-10 "
                          "PB=0.05)\n.END\n"),
                  0)
            << LastMessageText();
        const Bsim12Record& r = *Devices()[0];
        EXPECT_NEAR(r.drainSatCur, c.drain, 1e-9 * c.drain);
        EXPECT_NEAR(r.sourceSatCur, c.source, 1e-9 * c.source);
        const double vt = r.vt;
        EXPECT_NEAR(r.drainVcrit, vt * std::log(vt / ((c.drain == 1e-14 ? 1e-14 : 1e-8 * 20e-12) * std::sqrt(2.0))),
                    1e-12);
        // PB below 0.1 is raised to 0.1 before the temperature law.
        EXPECT_NEAR(r.model->Values[kB12Pb], 0.1, 1e-12);
        EXPECT_NEAR(r.cbdZero, 1e-4 * 20e-12, 1e-9 * 1e-4 * 20e-12);
        EXPECT_NEAR(r.cbdSidewall, 1e-10 * 10e-6, 1e-9 * 1e-10 * 10e-6);
    }
}

// The noise of the bias point: the drain resistance's thermal noise and the
// channel's thermal and flicker noise by NLEV (the oxide capacitance per
// square centimetre as the set-up keeps it).
TEST_F(Bsim12Test, NoiseSourcesFollowTheNoiseLevel) {
    const double cox = 3.453e-13 / (0.02 * 1e-4);
    const double k = 1.3806226e-23, kelvin = 300.15, f = 100;
    const struct {
        const char* card;
        int nlev;
    } levels[] = {{"NLEV=0", 0}, {"NLEV=1", 1}, {"", 2}};  // unset counts as 2
    for (const auto& level : levels) {
        const char* nlev = level.card;
        SCOPED_TRACE(nlev);
        Restart();
        ASSERT_EQ(OperatingPoint(std::string("N\nVD D 0 3\nVG G 0 2\nM1 D G 0 0 NM L=2U W=10U\n.MODEL NM NMOS (") +
                                 kBsim1N + " RD=100 KF=1E-24 AF=1.2 " + nlev + ")\n.END\n"),
                  0)
            << LastMessageText();
        const Bsim12Record& r = *Devices()[0];
        NoiseSourceList list;
        NoiseSink sink(state_, list, f, 27.0);
        ASSERT_EQ(Bsim12KindFacets().NoiseSources()->AddNoiseSources(sink), 0);
        // The drain resistance and the channel: the other terminals have no
        // resistance and add nothing.
        ASSERT_EQ(list.Count(), 2u);
        EXPECT_NEAR(list.sources[0].weight, std::sqrt(4 * k * kelvin * 0.01), 1e-6 * list.sources[0].weight);
        const double id = r.cd + r.cbd;
        const double area = r.weff * r.leff;
        const double flicker = level.nlev == 0   ? 1e-24 * std::pow(id, 1.2) / (cox * r.leff * r.leff * f)
                               : level.nlev == 1 ? 1e-24 * std::pow(id, 1.2) / (cox * area * f)
                                                 : 1e-24 * r.gm * r.gm / (cox * area * std::pow(f, 1.2));
        const double channel = std::sqrt(8.0 / 3.0 * k * kelvin * r.gm + flicker);
        EXPECT_NEAR(list.sources[1].weight, channel, 1e-6 * channel);
        EXPECT_EQ(list.sources[1].nodePlus, r.drainPrime);
        EXPECT_EQ(list.sources[1].nodeMinus, r.sourcePrime);
    }
}

TEST_F(Bsim12Test, Bsim2DiagnosticXpartReturnsTheConductance) {
    ASSERT_EQ(Prepare(std::string("X\nM1 D G 0 0 NM L=2U W=10U\n.MODEL NM NMOS (") + kBsim2N + " XPART=-3)\n.END\n"), 0)
        << LastMessageText();
    const Bsim12Result e = Bsim2Evaluate(1.0, 0.0, 3.0, *Devices()[0], false);
    EXPECT_EQ(e.current, e.gds);
    EXPECT_GT(e.gds, 1e-20);
}

// Drain currents of an Id-Vd family against a reference simulator's on the
// same cards (figures of a black-box run), within 2e-4 of the peak current.
TEST_F(Bsim12Test, DrainCurrentsAgreeWithAReferenceSimulator) {
    const char* bsim1 =
        "LEVEL=4 VFB=-0.9 PHI=0.7 K1=1.0 K2=0.05 ETA=0.01 MUZ=600 U0=0.05 U1=0.03 MUS=700 X3MS=5 TOX=0.02 VDD=5 "
        "N0=1.5 NB=0.1 ND=0.05";
    // With the length- and width-independent bias coefficients as well
    // (X3E acts on vds - VDD).
    const char* bsim1x =
        "LEVEL=4 VFB=-0.9 PHI=0.7 K1=1.0 K2=0.05 ETA=0.01 X2E=-0.002 X3E=0.001 MUZ=600 X2MZ=5 U0=0.05 X2U0=-0.005 "
        "U1=0.03 X2U1=0.002 X3U1=0.001 MUS=700 X2MS=-5 X3MS=5 TOX=0.02 VDD=5 N0=1.5 NB=0.1 ND=0.05";
    const char* bsim2 =
        "LEVEL=5 VFB=-0.9 PHI=0.7 K1=1.0 K2=0.05 ETA0=0.01 ETAB=-0.002 MU0=600 MU0B=5 MUS0=700 MUSB=-10 MU20=1.5 "
        "MU2B=0.1 MU2G=-0.1 MU30=5 MU3B=1 MU3G=-0.5 MU40=-0.2 MU4B=0.1 MU4G=0.05 UA0=0.1 UAB=0.01 UB0=0.01 "
        "UBB=0.002 U10=0.05 U1B=-0.01 U1D=0.2 N0=1.2 NB=0.3 ND=0.05 VOF0=1.5 VOFB=0.1 VOFD=0.1 AI0=0.5 AIB=0.05 "
        "BI0=20 BIB=1 TOX=0.02 VDD=5 VGG=5 VBB=-5";
    const struct {
        const char* model;
        double peak;
        double vgs, vds, vbs, id;
    } points[] = {
        {bsim1, 3.4776e-3, 1, 1, 0, 3.46465422e-05},   {bsim1, 3.4776e-3, 1, 5, 0, 4.56319869e-05},
        {bsim1, 3.4776e-3, 3, 4, 0, 1.15071690e-03},   {bsim1, 3.4776e-3, 5, 1, 0, 1.64781008e-03},
        {bsim1, 3.4776e-3, 5, 5, 0, 3.47760747e-03},   {bsim1, 3.4776e-3, 3, 4, -2, 6.58951351e-04},
        {bsim1, 3.4776e-3, 5, 1, -2, 1.40202037e-03},  {bsim1, 3.4776e-3, 5, 5, -2, 2.77743554e-03},
        {bsim1x, 3.4776e-3, 1, 1, 0, 3.40287343e-05},  {bsim1x, 3.4776e-3, 3, 4, 0, 1.14820343e-03},
        {bsim1x, 3.4776e-3, 5, 1, 0, 1.64956519e-03},  {bsim1x, 3.4776e-3, 3, 4, -2, 6.68126047e-04},
        {bsim1x, 3.4776e-3, 5, 1, -2, 1.35893232e-03}, {bsim1x, 3.4776e-3, 5, 5, -2, 2.77289034e-03},
        {bsim2, 2.4447e-3, 1, 1, 0, 3.44211326e-05},   {bsim2, 2.4447e-3, 1, 5, 0, 4.28761765e-05},
        {bsim2, 2.4447e-3, 3, 4, 0, 9.55476461e-04},   {bsim2, 2.4447e-3, 5, 1, 0, 1.20927636e-03},
        {bsim2, 2.4447e-3, 5, 5, 0, 2.44472640e-03},   {bsim2, 2.4447e-3, 3, 4, -2, 6.11992114e-04},
        {bsim2, 2.4447e-3, 5, 1, -2, 1.15573780e-03},  {bsim2, 2.4447e-3, 5, 5, -2, 2.20354778e-03},
    };
    const char* prepared = nullptr;
    for (const auto& point : points) {
        SCOPED_TRACE(std::string(point.model).substr(0, 7) + " vgs " + std::to_string(point.vgs) + " vds " +
                     std::to_string(point.vds) + " vbs " + std::to_string(point.vbs));
        if (prepared != point.model) {
            ASSERT_EQ(Prepare(std::string("F\nM1 D G 0 0 NM L=2U W=10U\n.MODEL NM NMOS (") + point.model + ")\n.END\n"),
                      0)
                << LastMessageText();
            prepared = point.model;
        }
        const Bsim12Record& r = *Devices()[0];
        const Bsim12Result e =
            (r.level == 4 ? Bsim1Evaluate : Bsim2Evaluate)(point.vds, point.vbs, point.vgs, r, false);
        EXPECT_NEAR(e.current, point.id, 2e-4 * point.peak);
    }
    // Where the strong law carries nothing (vds = 0 between VGLOW and
    // VGHIGH) the join of the two laws stays a number.
    ResetFloatingPointState();
    const Bsim12Result still = Bsim2Evaluate(0.0, -1.0, 1.0, *Devices()[0], true);
    EXPECT_EQ(CheckMathError(), 0);
    EXPECT_TRUE(std::isfinite(still.current) && std::isfinite(still.gm) && std::isfinite(still.gds));
}

}  // namespace
