/*
 * Solves small decks, writes the device tables of the numeric output and compares the printed rows
 * with the solved records or the numbers in the deck. A test first calls OperatingPoint, which
 * leaves the solution that Write then prints to a file and returns as lines. Section cuts one
 * titled part out of these lines, and Label and Cell take a row apart. The decks cover the layout
 * of sections and blocks, the direction of MOSFET currents and the model listings, which must show
 * parameters as given and not as the set-up stores them.
 */
#include "analysis/devtables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/bsim12.h"
#include "compiler/bsim3.h"
#include "compiler/mosfet_record.h"
#include "core/numbers.h"
#include "document/cfanalysis.h"
#include "models/modeltypes.h"
#include "tests/devices/deck_fixture.h"

namespace {

// Adds writing and reading back of the device tables to the operating point fixture, which
// supplies the document, the solution and the directory.
class DeviceTables : public DeckOperatingPointFixture {
protected:
    // The device pass of the solved deck into a numeric output file, as lines.
    std::vector<std::string> Write(bool operatingPoint, bool models, int width = 80) {
        // Only these three switches and the width are set on each call. Other switches in
        // settings_ keep what a test gave them, such as the one for undefined parameters.
        settings_.numOutWrite[kIncludeNumericOutput] = 1;
        settings_.numOutWrite[kIncludeOperatingPoint] = operatingPoint;
        settings_.numOutWrite[kIncludeModelParameters] = models;
        NumericOutput out;
        out.SetPath(dir_.File("deck.DNO"));
        out.settings = &settings_;
        out.kind = 2;
        out.width = width;
        EXPECT_EQ(out.Begin(true), 0);
        // Prints from the solution of the last OperatingPoint call, so that call has to come first
        // and succeed.
        WriteDeviceVariables(out, document_.get(), state_.Solution);
        out.Close();
        std::vector<std::string> lines;
        std::istringstream in(twtest::ReadWholeFile(dir_.File("deck.DNO")));
        for (std::string line; std::getline(in, line);) {
            // The carriage return is removed because titles and their underlines are compared as
            // whole lines.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }
    // The lines of one section, from its title to the next title.
    static std::vector<std::string> Section(const std::vector<std::string>& lines, const std::string& title) {
        std::vector<std::string> section;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i] != title) continue;
            for (size_t j = i; j < lines.size(); ++j) {
                // A new title is a line followed by equal signs of exactly its length. The test
                // starts after the section's own title and underline. Empty lines are left out
                // because two of them in a row would also match, with a length of zero.
                if (j > i + 1 && j + 1 < lines.size() && !lines[j].empty() &&
                    lines[j + 1] == std::string(lines[j].size(), '='))
                    break;
                section.push_back(lines[j]);
            }
            break;
        }
        return section;
    }
    // Takes the text up to the first blank, so a heading of several words is known by its first
    // word and an empty line gives an empty label.
    static std::string Label(const std::string& line) { return line.substr(0, line.find_first_of(" ")); }
    // The first 13 characters hold the label, and the cells after them are separated by blanks.
    // Column 0 is the first device of the block. The line must be longer than the label column and
    // the index must name a cell that is there.
    static double Cell(const std::string& line, int index) {
        std::istringstream in(line.substr(13));
        std::string cell;
        for (int i = 0; i <= index; ++i) in >> cell;
        int error = 0;
        return ParseNumber(cell.c_str(), &error);
    }

    AnalysisKindSettings settings_;
};

TEST_F(DeviceTables, ADiodeSectionListsItsQuantitiesLineByLine) {
    ASSERT_EQ(OperatingPoint("T\nV1 1 0 1\nR1 1 2 1K\nD1 2 0 DM\n.MODEL DM D (IS=1E-14)\n"), 0);
    const std::vector<std::string> diodes = Section(Write(true, false), "Diodes");
    // The row order is fixed, and the checks below use it: row 2 names the instances, row 3 their
    // models, and rows 4 to 6 hold ID, VD and REQ. The empty labels stand for the blank lines
    // between the groups.
    const std::vector<std::string> labels = {"Diodes", "======", "Instance:", "Using", "ID",         "VD",
                                             "REQ",    "CAP",    "",          "Power", "PD",         "PS",
                                             "",       "Pin",    "Id",        "",      "Condition:", "State"};
    ASSERT_GE(diodes.size(), labels.size());
    for (size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(Label(diodes[i]), labels[i]) << i << ": " << diodes[i];
    EXPECT_NE(diodes[2].find("D1"), std::string::npos);
    EXPECT_NE(diodes[3].find("DM"), std::string::npos);
    const DiodeRecord* d = Records<DiodeRecord>(kListDiodes).at(0);
    // The tolerances are a thousandth of the value, as the table prints a limited number of
    // digits.
    EXPECT_NEAR(Cell(diodes[4], 0), d->id, 1e-3 * std::abs(d->id));
    // The cathode is at ground, so the diode's voltage is simply that of node 2.
    EXPECT_NEAR(Cell(diodes[5], 0), V("2"), 1e-3);
    // REQ is the reciprocal of the conductance in the record.
    EXPECT_NEAR(Cell(diodes[6], 0), 1 / d->gd, 1e-3 / d->gd);
}

TEST_F(DeviceTables, EveryBuiltKindGetsItsSectionInTheFixedOrder) {
    // One deck with at least one device for each section in the list below, all solved together.
    // Adding a device kind with its own section means extending both the deck and the list.
    ASSERT_EQ(OperatingPoint("T\nV1 IN 0 5\nR1 IN A 1K\nC1 A 0 1U\nL1 A B 1M\nR2 B 0 1K\nD1 B 0 DM\n"
                             "Q1 C B2 0 QN\nRB IN B2 100K\nRC IN C 1K\n"
                             "J1 IN 0 S JN\nRJ S 0 1K\n"
                             "M1 IN A 0 0 NM L=2U W=10U\n"
                             "Z1 IN 0 S3 ZM\nRZ S3 0 1K\n"
                             "E1 E 0 A 0 2\nRE E 0 1K\n"
                             "T1 A 0 TB 0 Z0=50 TD=1N\nRT TB 0 50\n"
                             "S1 SW 0 A 0 SM\nRS IN SW 1K\n"
                             "G1 0 P POLY(1) A 0 0 1M\nRP P 0 1K\n"
                             ".MODEL DM D (IS=1E-14)\n.MODEL QN NPN (BF=100)\n.MODEL JN NJF (VTO=-2)\n"
                             ".MODEL NM NMOS (LEVEL=1 VTO=0.8 KP=60U)\n.MODEL ZM GASFET (LEVEL=1)\n"
                             ".MODEL SM VSWITCH (RON=1 ROFF=1MEG VON=1 VOFF=0)\n"),
              0);
    const std::vector<std::string> lines = Write(true, true);
    std::vector<std::string> titles;
    // Finds titles by the same rule as Section: a line that is not empty, over equal signs of the
    // same length.
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        if (!lines[i].empty() && lines[i + 1] == std::string(lines[i].size(), '=')) titles.push_back(lines[i]);
    const std::vector<std::string> devices = {"Diodes",
                                              "Bipolar Junction Transistors",
                                              "JFET Devices",
                                              "MOSFET Devices",
                                              "GaAsFET Devices",
                                              "Resistor Devices",
                                              "TransmissionLine Devices",
                                              "Inductor Devices",
                                              "Capacitor Devices",
                                              "S Devices",
                                              "SPICE Poly Devices",
                                              "SPICE Source Devices"};
    std::vector<std::string> shown;
    for (const std::string& t : titles)
        if (t.rfind("Model parameters for ", 0) != 0 && t != "Operating Point") shown.push_back(t);
    // Only the last twelve titles are compared, so headings printed before the device sections do
    // not matter, but nothing may come between or after them.
    EXPECT_EQ(std::vector<std::string>(shown.end() - static_cast<long>(devices.size()), shown.end()), devices);
    // Every model type in use lists its models first, the MOSFET with its level filter.
    size_t models = 0;
    for (const std::string& t : titles) models += t.rfind("Model parameters for ", 0) == 0;
    // Six model types are used: diode, NPN, NJF, NMOS, GASFET and the voltage switch.
    EXPECT_EQ(models, 6u);

    // The MOSFET's instance fields close its section; the line its ports' currents.
    const std::vector<std::string> mos = Section(lines, "MOSFET Devices");
    std::vector<std::string> mosLabels;
    for (const std::string& l : mos) mosLabels.push_back(Label(l));
    // The heading of the instance fields begins with the word Device. The three rows after it are
    // m, l and w, so two lines below the heading is the length, 2U.
    const auto variables = std::find(mosLabels.begin(), mosLabels.end(), "Device");
    ASSERT_NE(variables, mosLabels.end());
    EXPECT_EQ(std::vector<std::string>(variables + 1, variables + 4), (std::vector<std::string>{"m", "l", "w"}));
    EXPECT_NEAR(Cell(mos[static_cast<size_t>(variables - mosLabels.begin()) + 2], 0), 2e-6, 1e-9);
    const std::vector<std::string> bjt = Section(lines, "Bipolar Junction Transistors");
    const auto beta = std::find_if(bjt.begin(), bjt.end(), [](const std::string& l) { return Label(l) == "BETADC"; });
    ASSERT_NE(beta, bjt.end());
    const BipolarRecord* q = Records<BipolarRecord>(kListBipolars).at(0);
    // BETADC is the collector current over the base current at the operating point.
    EXPECT_NEAR(Cell(*beta, 0), q->ic / q->ib, 1e-3 * q->ic / q->ib);
}

// The ID row is the drain current of the device as connected, whichever of
// its ends works as the drain: the same channel with its drain and source
// pins exchanged (its mode's drain, source, gate and bulk voltages kept)
// shows the opposite current, at every level, the BSIM kinds' included.
TEST_F(DeviceTables, TheMosfetIdRowIsTheDrainPinsCurrentInEitherMode) {
    // The levels do not all keep their devices in one place. Levels 4 and 5 share the BSIM list
    // but print under the ordinary MOSFET title, while level 8 has both a list and a title of its
    // own.
    const struct {
        const char* model;
        const char* title;
        int list;
    } cases[] = {{"LEVEL=1 VTO=0.8 KP=60U", "MOSFET Devices", kListMosfets},
                 {"LEVEL=4 VFB=-0.9 PHI=0.7 K1=1.0 K2=0.05 ETA=0.01 MUZ=600 U0=0.05 U1=0.03 MUS=700 TOX=0.02 VDD=5",
                  "MOSFET Devices", Bsim12DeviceKind().Facts().list},
                 {"LEVEL=5 VFB=-0.9 PHI=0.7 K1=1.0 K2=0.05 ETA0=0.01 MU0=600 MUS0=700 UA0=0.1 U10=0.05 TOX=0.02",
                  "MOSFET Devices", Bsim12DeviceKind().Facts().list},
                 {"LEVEL=8", "BSIM3 MOSFET Devices", Bsim3DeviceKind().Facts().list}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        double id[2] = {};
        for (int reversed = 0; reversed < 2; ++reversed) {
            // Reversed, the drain pin is grounded and the source pin is at 1 V. The channel then
            // works with its ends exchanged: the gate is still 2 V above the end acting as source,
            // and the bulk is still at that end's voltage.
            const std::string pins = reversed ? "0 G D 0" : "D G 0 0";
            ASSERT_EQ(OperatingPoint("T\nVD D 0 1\nVG G 0 2\nM1 " + pins + " NM L=2U W=10U\n.MODEL NM NMOS (" +
                                     c.model + ")\n"),
                      0);
            const MosfetRecord* m = Records<MosfetRecord>(c.list).at(0);
            // Confirms that the deck really brought the device into the mode meant, as otherwise
            // the comparison of signs would prove nothing.
            EXPECT_EQ(m->mode, reversed ? -1.0 : 1.0);
            const std::vector<std::string> section = Section(Write(true, false), c.title);
            ASSERT_GT(section.size(), 4u);
            ASSERT_EQ(Label(section[4]), "ID");
            id[reversed] = Cell(section[4], 0);
            // The drain pin's current of the device (its terminal current at a bias point).
            EXPECT_NEAR(id[reversed], m->id, 2e-3 * std::fabs(m->id));
        }
        // The device has to conduct for the next check to mean something, since two currents near
        // zero would pass as opposite.
        EXPECT_GT(id[0], 1e-6);
        EXPECT_NEAR(id[1], -id[0], 2e-3 * id[0]);
    }
}

// A block repeats the instance row and the quantities for its own devices, so one section can hold
// several rows with the same label.
TEST_F(DeviceTables, NarrowReportsSplitDevicesIntoBlocks) {
    ASSERT_EQ(OperatingPoint("T\nV1 1 0 1\nR1 1 0 1K\nR2 1 0 2K\nR3 1 0 3K\nR4 1 0 4K\nR5 1 0 5K\nR6 1 0 6K\n"), 0);
    const std::vector<std::string> resistors = Section(Write(true, false), "Resistor Devices");
    std::vector<std::string> instances;
    for (const std::string& l : resistors)
        if (Label(l) == "Instance:") instances.push_back(l);
    // (80 - 6) / (10 + 4) = 5 devices a block.
    ASSERT_EQ(instances.size(), 2u);
    // The fifth resistor still belongs to the first block and the sixth opens the second.
    EXPECT_NE(instances[0].find("R5"), std::string::npos);
    EXPECT_NE(instances[1].find("R6"), std::string::npos);
    // A resistor's pin current is its voltage over its resistance.
    const auto ir =
        std::find_if(resistors.begin(), resistors.end(), [](const std::string& l) { return Label(l) == "Ir"; });
    // The search stops at the first Ir row, which belongs to the block of R1 to R5. With 1 V
    // across them, R1 carries 1 mA and R2 0.5 mA.
    ASSERT_NE(ir, resistors.end());
    EXPECT_NEAR(Cell(*ir, 0), 1e-3, 1e-6);
    EXPECT_NEAR(Cell(*ir, 1), 0.5e-3, 1e-6);
}

// R1 has only a value and R2 also names a model. In the device section R1 keeps its column with a
// placeholder, so the columns stay aligned. In the model listing it has no column at all.
TEST_F(DeviceTables, DevicesWithoutAModelShowNoneAndStayOutOfTheModelListing) {
    ASSERT_EQ(OperatingPoint("T\nV1 1 0 1\nR1 1 0 1K\nR2 1 0 1K RM\n.MODEL RM RES (R=2)\n"), 0);
    const std::vector<std::string> lines = Write(true, true);
    const std::vector<std::string> resistors = Section(lines, "Resistor Devices");
    ASSERT_GE(resistors.size(), 4u);
    EXPECT_EQ(Label(resistors[3]), "Using");
    std::istringstream cells(resistors[3].substr(13));
    std::vector<std::string> models;
    for (std::string cell; cells >> cell;) models.push_back(cell);
    // The doubled backslash is C++ spelling: the cell reads N, one backslash, A.
    EXPECT_EQ(models, (std::vector<std::string>{"N\\A", "RM"}));
    const std::vector<std::string> listing =
        Section(lines, "Model parameters for " + std::string(GetModelTypeInfo(kModelRes)->Description));
    ASSERT_GE(listing.size(), 3u);
    // Row 2 of the listing names the instances, as in a device section.
    EXPECT_EQ(listing[2].find("R1"), std::string::npos);
    EXPECT_NE(listing[2].find("R2"), std::string::npos);
}

}  // namespace

namespace {

// The model listing shows the numbers the statements gave, though the set-up
// keeps some as reciprocals (VAF, IKF, RE, RC, RD) and some multiplied by
// another value (FC by the junction potential, VTF as 1/(1.44 VTF)).
TEST_F(DeviceTables, ModelParametersShowTheNumbersTheStatementsGave) {
    // Most of the numbers are chosen so that the stored form differs clearly from the given one.
    // For the diode, FC=0.4 with VJ=0.7 would show as 0.28 if the product were printed, and RC=10
    // as 0.1 if the reciprocal were.
    ASSERT_EQ(OperatingPoint("T\nV1 IN 0 5\nD1 IN A DM\nRA A 0 1K\nQ1 C B 0 QN\nRB IN B 100K\nRC IN C 1K\n"
                             "J1 IN 0 S JN\nRJ S 0 1K\nM1 IN A 0 0 NM L=2U W=10U\nZ1 IN 0 S3 ZM\nRZ S3 0 1K\n"
                             ".MODEL DM D (CJO=1P VJ=0.7 FC=0.4)\n"
                             ".MODEL QN NPN (BF=100 VAF=100 IKF=0.1 RE=2 RC=10 VJE=0.8 FC=0.6 VTF=3)\n"
                             ".MODEL JN NJF (VTO=-2 RD=5 PB=0.9 FC=0.3)\n"
                             ".MODEL NM NMOS (LEVEL=1 VTO=0.8 KP=60U RD=7 PB=0.85 FC=0.45)\n"
                             ".MODEL ZM GASFET (LEVEL=1 RD=3 VBI=0.9 FC=0.4)\n"),
              0);
    // Only the model listing is wanted, so the operating point is switched off.
    const std::vector<std::string> lines = Write(false, true);
    struct Case {
        int type;
        const char* parameter;
        double given;
    };
    const Case cases[] = {
        {kModelDiode, "FC", 0.4}, {kModelDiode, "VJ", 0.7}, {kModelNpn, "VAF", 100},   {kModelNpn, "IKF", 0.1},
        {kModelNpn, "RE", 2},     {kModelNpn, "RC", 10},    {kModelNpn, "FC", 0.6},    {kModelNpn, "VTF", 3},
        {kModelNpn, "BF", 100},   {kModelNjf, "RD", 5},     {kModelNjf, "FC", 0.3},    {kModelNmos, "RD", 7},
        {kModelNmos, "FC", 0.45}, {kModelGasfet, "RD", 3},  {kModelGasfet, "FC", 0.4},
    };
    for (const Case& c : cases) {
        // The listing's title contains the description of the model type, which is looked up and
        // not repeated here.
        const std::vector<std::string> listing =
            Section(lines, "Model parameters for " + std::string(GetModelTypeInfo(c.type)->Description));
        const auto row =
            std::find_if(listing.begin(), listing.end(), [&](const std::string& l) { return Label(l) == c.parameter; });
        ASSERT_NE(row, listing.end()) << c.parameter;
        std::istringstream cells(*row);
        std::string label, cell;
        // Each of these types has one device in the deck, so the first cell after the label is the
        // one to check.
        cells >> label >> cell;
        int error = 0;
        EXPECT_NEAR(ParseNumber(cell.c_str(), &error), c.given, 1e-4 * c.given) << c.parameter << ": " << *row;
    }
}

// The order is RA, RB, RA. A listing that kept the values of the model before, or listed each
// model once, would not give 2, 3, 2.
TEST_F(DeviceTables, EachDeviceListsItsOwnModelsValuesWhereModelsAlternate) {
    ASSERT_EQ(OperatingPoint("T\nV1 1 0 1\nR1 1 0 1K RA\nR2 1 0 1K RB\nR3 1 0 1K RA\n"
                             ".MODEL RA RES (R=2)\n.MODEL RB RES (R=3)\n"),
              0);
    const std::vector<std::string> listing =
        Section(Write(false, true), "Model parameters for " + std::string(GetModelTypeInfo(kModelRes)->Description));
    const auto r = std::find_if(listing.begin(), listing.end(), [](const std::string& l) { return Label(l) == "R"; });
    ASSERT_NE(r, listing.end());
    // Small whole numbers survive printing and reading back exactly, so no tolerance is needed.
    EXPECT_EQ(Cell(*r, 0), 2);
    EXPECT_EQ(Cell(*r, 1), 3);
    EXPECT_EQ(Cell(*r, 2), 2);
}

}  // namespace

namespace {

// The MOSFET set-up turns TOX into the oxide capacitance and scales NSUB,
// NSS, NFS, UO and UCRIT in place, and fills in VTO, KP, NSS and more from
// them: the listing shows what the statement gave at every level, and what it
// left out as undefined (a row of its own only when undefined rows are asked for).
TEST_F(DeviceTables, MosfetModelsListTheirParametersAsGivenAtEveryLevel) {
    // The three transistors differ in level and otherwise share TOX, NSUB, UO and NFS, so each row
    // of the listing shows levels 1, 2 and 3 side by side.
    ASSERT_EQ(OperatingPoint("T\nVDD 1 0 5\nVG 2 0 2\nM1 1 2 0 0 N1 L=1U W=10U\nM2 1 2 0 0 N2 L=1U W=10U\n"
                             "M3 1 2 0 0 N3 L=1U W=10U\n"
                             ".MODEL N1 NMOS (LEVEL=1 TOX=0.1U NSUB=1E15 UO=500 NFS=1E11)\n"
                             ".MODEL N2 NMOS (LEVEL=2 TOX=0.1U NSUB=1E15 UO=500 NFS=1E11 UCRIT=2E4)\n"
                             ".MODEL N3 NMOS (LEVEL=3 TOX=0.1U NSUB=1E15 UO=500 NFS=1E11 THETA=0.1)\n"),
              0);
    struct Case {
        const char* parameter;
        double level1, level2, level3;  // NaN: undefined
    };
    // NaN marks a value that must be listed as undefined. It is not equal even to itself, so the
    // checks below have to use isnan.
    const double undefined = std::nan("");
    // Not everything left out counts as undefined. UCRIT, THETA and FC show their defaults where
    // no statement gives them: UCRIT is 1e4 for N1 and N3 beside the given 2e4 for N2. NSS, VTO
    // and KP must not show the values the set-up derived.
    const Case cases[] = {
        {"TOX", 1e-7, 1e-7, 1e-7},
        {"NSUB", 1e15, 1e15, 1e15},
        {"UO", 500, 500, 500},
        {"NFS", 1e11, 1e11, 1e11},
        {"UCRIT", 1e4, 2e4, 1e4},
        {"THETA", 0, 0, 0.1},
        {"FC", 0.5, 0.5, 0.5},
        {"NSS", undefined, undefined, undefined},
        {"VTO", undefined, undefined, undefined},
        {"KP", undefined, undefined, undefined},
    };
    for (const bool undefinedRows : {false, true}) {
        // Write does not touch this switch, so it holds for the listing made below.
        settings_.numOutWrite[kIncludeUndefinedParameters] = undefinedRows;
        const std::vector<std::string> listing = Section(
            Write(false, true), "Model parameters for " + std::string(GetModelTypeInfo(kModelNmos)->Description));
        ASSERT_FALSE(listing.empty());
        for (const Case& c : cases) {
            const auto found = std::find_if(listing.begin(), listing.end(),
                                            [&](const std::string& l) { return Label(l) == c.parameter; });
            // Looking at level 1 is enough, because the undefined parameters in the table are
            // undefined at all three levels.
            if (std::isnan(c.level1) && !undefinedRows) {
                EXPECT_TRUE(found == listing.end()) << c.parameter << " listed";
                continue;
            }
            ASSERT_NE(found, listing.end()) << c.parameter;
            std::istringstream cells(found->substr(13));
            std::vector<std::string> got;
            for (std::string cell; cells >> cell;) got.push_back(cell);
            // The cells are compared by index, so there must be exactly one for each transistor.
            ASSERT_EQ(got.size(), 3u) << *found;
            const double want[] = {c.level1, c.level2, c.level3};
            for (size_t i = 0; i < 3; ++i) {
                if (std::isnan(want[i])) {
                    EXPECT_EQ(got[i], "UNDEFINED") << c.parameter << " of N" << i + 1 << ": " << *found;
                    continue;
                }
                int error = 0;
                // The tolerance is relative, so where 0 is wanted, as for THETA of N1 and N2, the
                // printed value has to be exactly 0.
                EXPECT_NEAR(ParseNumber(got[i].c_str(), &error), want[i], 1e-4 * std::fabs(want[i]))
                    << c.parameter << " of N" << i + 1 << ": " << *found;
            }
        }
    }
}

}  // namespace
