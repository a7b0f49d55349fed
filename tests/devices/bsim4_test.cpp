// BSIM4 (LEVEL 14, LEVEL=54 in SPICE3 decks) MOSFETs on compiled decks: the
// set-up's selectors and warnings, the entries each instance reserves and
// stamps, and drain currents against a reference simulator run on the same
// cards (every parameter at its default, VERSION=4.8.2).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "compiler/bsim4.h"
#include "compiler/bsim4_record.h"
#include "devices/bsim4.h"
#include "engine/integrate.h"
#include "engine/stamps.h"
#include "tests/devices/deck_fixture.h"

namespace {

class Bsim4Test : public DeckOperatingPointFixture {
protected:
    // The drain current of the deck's source VD (into its + node), after an
    // operating point at VD = vd, VG = vg.
    double DrainCurrent(const std::string& model, double vd, double vg, const char* extra = "") {
        Restart();
        const std::string deck = "Id\nVD D 0 " + std::to_string(vd) + "\nVG G 0 " + std::to_string(vg) +
                                 "\nM1 D G 0 0 N1 L=1U W=10U" + extra + "\n" + model + "\n.END\n";
        EXPECT_EQ(OperatingPoint(deck), 0) << LastMessageText();
        MosfetRecord* r = Mosfet();
        return r ? r->id : NAN;
    }
    MosfetRecord* Mosfet() {
        if (!compiled_) return nullptr;
        const auto records = Records<MosfetRecord>(kListBsim4Mosfets);
        return records.empty() ? nullptr : records.front();
    }
};

const char* const kDefaultN = ".MODEL N1 NMOS (LEVEL=54 VERSION=4.8.2)";
const char* const kDefaultP = ".MODEL N1 PMOS (LEVEL=54 VERSION=4.8.2)";

// Figures of the reference simulator (W=10u L=1u, source and bulk grounded).
TEST_F(Bsim4Test, DefaultCardDrainCurrentsAgreeWithTheReference) {
    const struct {
        double vg, vd, id;
    } cases[] = {
        {0.4, 0.3, 1.08319e-04}, {0.4, 1.2, 1.24013e-04}, {0.8, 0.3, 6.09239e-04}, {0.8, 0.6, 7.69472e-04},
        {0.8, 1.2, 8.23471e-04}, {1.2, 0.3, 1.06356e-03}, {1.2, 0.6, 1.60783e-03}, {1.2, 1.2, 1.83929e-03},
    };
    for (const auto& c : cases) {
        const double id = DrainCurrent(kDefaultN, c.vd, c.vg);
        EXPECT_NEAR(id, c.id, 0.005 * 1.83929e-03) << "vg " << c.vg << " vd " << c.vd;
    }
}

}  // namespace
