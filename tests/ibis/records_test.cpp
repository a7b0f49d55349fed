// Components, pins, models, ranges, V-I tables, ramps and waveforms: what the
// reader stores and what it reports, case by case.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "ibis/checker.h"
#include "tests/ibis/fixtures.h"

using namespace ibis;
using ibistest::kHeader;
using ibistest::LogCase;

namespace {

// Lines 4-10: a model whose own checks are quiet.
const std::string kQuietModel =
    "[Model] m\nModel_type Output\nC_comp 1p 1p 1p\n[Voltage Range] 3.3 3 3.6\n"
    "[Ramp]\ndV/dt_r 1/1n 1/1n 1/1n\ndV/dt_f 1/1n 1/1n 1/1n\n";
// Lines 4-7: the same without its ramp.
const std::string kQuietModelNoRamp = "[Model] m\nModel_type Output\nC_comp 1p 1p 1p\n[Voltage Range] 3.3 3 3.6\n";

// Reads a text as an .ibs file and keeps the Checker, so that a test can look at the stored
// records as well as the log. PARSE_Text alone is run: the checks across the whole file and the
// closing summary belong to IBIS_CheckText. A pin may therefore name a model that the text does
// not define without a message.
struct Parsed {
    // Declared before checker because members are initialized in this order and checker is built
    // on the stream.
    std::ostringstream log;
    Checker checker{log};
    explicit Parsed(const std::string& text) {
        // Creates the root that Root() dereferences later; it has to come before the parse.
        checker.IBIS_Create();
        checker.PARSE_Text(text, "t.ibs", kIbsFile);
    }
    const IBIS& Root() { return *checker.Current(); }
    std::string Log() const { return log.str(); }
};


// Gives rows whose first column counts up by one, so that no voltage repeats, with zeros in the
// other three. Rows(0, 102) runs from "0 0 0 0" to "101 0 0 0".
std::string Rows(int from, int count) {
    std::string rows;
    for (int i = 0; i < count; ++i) rows += std::to_string(from + i) + " 0 0 0\n";
    return rows;
}

}  // namespace

TEST(IbisComponent, PackageSubParametersAndTheirClosingChecks) {
    Parsed p(kHeader + "[Component] X\nSi_location pin\nTiming_location Die\n[Manufacturer] M\n[Package]\n"
                       "R_pkg 1m 0.5m NA\n[End]\n");
    EXPECT_EQ(p.Log(),
              "ERROR (line    5) - Invalid Si_location (\"pin\") (try \"Pin\")\n"
              "ERROR (line   10) - Required sub-parameter L_pkg not found.\n"
              "ERROR (line   10) - Required sub-parameter C_pkg not found.\n");
    const CMPNT& c = *p.Root().components.at(0);
    // "pin" in lower case is reported and yields kLocGiven: the sub-parameter counts as present
    // although its value was not accepted. "Die" is spelt correctly and is stored as kLocDie.
    EXPECT_EQ(c.siLocation, kLocGiven);
    EXPECT_EQ(c.timingLocation, kLocDie);
    // Both pointers are tested at once, because the comparisons below go through them.
    ASSERT_TRUE(c.package && c.package->rPkg);
    // The columns of a range are typical, minimum, maximum, and the suffix is a scale: 1m is 1e-3
    // and 0.5m is 0.5e-3. The NA of the third column survives as a status and causes no message.
    EXPECT_DOUBLE_EQ(c.package->rPkg->typ.v, 1e-3);
    EXPECT_DOUBLE_EQ(c.package->rPkg->min.v, 0.5e-3);
    EXPECT_EQ(c.package->rPkg->max.status, kNA);
}

TEST(IbisComponent, PinColumnsFollowTheHeaderOrder) {
    Parsed p(kHeader + "[Component] X\n[Manufacturer] M\n[Package]\nR_pkg 1 1 1\nL_pkg 1n 1n 1n\nC_pkg 1p 1p 1p\n"
                       "[Pin] signal_name model_name L_pin R_pin C_pin\n"
                       "1 S1 m 2nH 0.5 1pF\n2 S2 m 1 2\n3 S3 m 1n 1 1p extra\n1 S4 m\n[End]\n");
    EXPECT_EQ(p.Log(),
              "ERROR (line   12) - Each line of Pin data must contain either 3 or 6 columns.\n"
              "ERROR (line   14) - Duplicate Pin '1'.\n");
    const CMPNT& c = *p.Root().components.at(0);
    // All four lines are stored, including the one with a wrong column count and the repeated pin
    // '1'.
    ASSERT_EQ(c.pins.size(), 4u);
    EXPECT_EQ(c.pinColumns, 6);
    EXPECT_DOUBLE_EQ(c.pins[0].l.v, 2e-9);
    EXPECT_DOUBLE_EQ(c.pins[0].r.v, 0.5);
    EXPECT_DOUBLE_EQ(c.pins[0].c.v, 1e-12);
    // The seventh word, "extra", is dropped without a message and the pin counts as one of six
    // columns.
    EXPECT_EQ(c.pins[2].columns, 6);
    EXPECT_EQ(c.pins[3].signal, "S4");
}

TEST(IbisComponent, PinAndMappingHeadersAndLines) {
    const std::string component = kHeader + "[Component] X\n[Manufacturer] M\n[Package]\nR_pkg 1 1 1\nL_pkg 1 1 1\n"
                                            "C_pkg 1 1 1\n";  // lines 4-9
    const LogCase cases[] = {
        {"pin header order", component + "[Pin] model_name signal_name\n[End]\n",
         "ERROR (line   10) - 'signal_name' column header not found or out of order.\n"
         "ERROR (line   10) - 'model_name' column header not found or out of order.\n"},
        {"pin header count", component + "[Pin] signal_name model_name R_pin\n[End]\n",
         "ERROR (line   10) - Pin keyword column count must be 3 or 6, found 4 columns.\n"},
        {"pin header names", component + "[Pin] signal_name model_name R_pin R_pin X_pin\n[End]\n",
         "ERROR (line   10) - Duplicate column header 'R_pin' .\n"
         "ERROR (line   10) - Unknown column header 'X_pin' or out of order.\n"},
        {"six columns under three", component + "[Pin] signal_name model_name\n1 a m 1 1 1\n[End]\n",
         "ERROR (line   11) -\n    When using 6 columns, the headers R_pin, L_pin, and C_pin must be listed.\n"},
        {"mapping lines",
         component + "[Pin] signal_name model_name\n1 a m\n[Pin Mapping] pulldown_ref pullup_ref\n"
                     "1 G NA\n1 G\n2 G V G V x\n[End]\n",
         "ERROR (line   13) - NA is an invalid Pin_Mapping column entry.\n"
         "ERROR (line   14) - No pullup_ref data.\n"
         "ERROR (line   14) - Pin Mapping data lines must contain either 3 or 5 columns.\n"
         "ERROR (line   14) - Duplicate Pin Mapping Pin.\n"
         "ERROR (line   15) - Extra data columns on this line.\n"
         "ERROR (line   15) - When 5 columns are specified, the headings gnd_clamp_ref and power_clamp_ref "
         "must be used.\n"},
        {"data after Manufacturer", component + "[Manufacturer] N\nmore\n[End]\n",
         "ERROR (line   10) - Duplicate 'Manufacturer' keyword.\n"
         "ERROR (line   11) - Data on this line appears to be for the Manufacturer keyword, which does not allow "
         "data on subsequent lines.\n"},
        {"second package", component + "[Package] x\n[End]\n", "ERROR (line   10) - Duplicate Package keyword.\n"},
        {"package line", component.substr(0, component.find("R_pkg")) + "Q_pkg 1 1 1\nR_pkg 1 1\n[End]\n",
         "ERROR (line    7) - Unknown Package subparameter.\n"
         "ERROR (line    8) -\n    Expected 4 columns in Package sub-parameter line, found 3 columns.\n"
         "ERROR (line    8) - No maximum Value Was Provided for R_pkg\n"
         "ERROR (line    8) - Unable to parse data for Package subparameter 'R_pkg'.\n"
         "ERROR (line    8) - The maximum column must be specified or NA.\n"
         "ERROR (line    9) - Required sub-parameter L_pkg not found.\n"
         "ERROR (line    9) - Required sub-parameter C_pkg not found.\n"},
    };
    // A new Parsed for each case keeps pins, names and line counts of one text out of the next.
    for (const LogCase& k : cases) EXPECT_EQ(Parsed(k.text).Log(), k.log) << k.what;
}

// Some checks speak at the line they read, others when the model ends, and the latter carry no
// line number. The end checks depend on the type: an Input needs Vinl and Vinh but no ramp, an I/O
// needs all three. A [Voltage Range] makes the four separate reference voltages unnecessary, so a
// case without one gets four more errors.
TEST(IbisModel, SubParametersAndEndOfModelChecks) {
    // Long messages are broken by length, as the C_comp case shows: the line about the maximum has
    // 79 characters and stays whole, the one about the minimum would have 80 and is split. If the
    // text would not fit in 79 characters after the indent either, it stays on one line, as "POWER
    // Clamp Reference Required" does for model 'm'. Changing a model's name can therefore move the
    // break in an expected log.
    const LogCase cases[] = {
        {"type in the wrong case", kHeader + "[Model] m\nModel_type i/o\nVinl = 1\nC_comp 1p 1p 1p\n"
                                             "[Voltage Range] 3 3 3\n[End]\n",
         "ERROR (line    5) - Invalid Model_type (\"i/o\") (try \"I/O\")\n"
         "WARNING (line    6) - Vinl should not be specified for model type No Type\n"
         "ERROR - Model 'm': Ramp Not Defined\n"},
        {"type written with =", kHeader + "[Model] m\nModel_type = I/O\nModel_type I/O\n[End]\n",
         "ERROR (line    5) - Invalid Model_type Line\n"
         "ERROR (line    6) - Model_type Already Defined For Model 'm'\n"
         "ERROR - Model 'm': C_comp Not Defined\n"
         "ERROR - Model 'm': Pullup Reference Required when No Voltage Range is Specified\n"
         "ERROR -\n    Model 'm': Pulldown Reference Required when No Voltage Range is Specified\n"
         "ERROR - Model 'm': POWER Clamp Reference Required when No Voltage Range is Specified\n"
         "ERROR -\n    Model 'm': GND Clamp Reference Required when No Voltage Range is Specified\n"
         "ERROR - Model 'm': Ramp Not Defined\n"},
        {"type with a third word", kHeader + "[Model] m\nModel_type I/O x\nC_comp 1p 1p 1p\n[Voltage Range] 3 3 3\n"
                                             "[End]\n",
         "ERROR (line    5) -\n    Incorrect Number of Line Items (3) For Model_type: Expecting 2\n"
         "ERROR - Model 'm': Ramp Not Defined\n"},
        {"Series in a 2.1 file", "[IBIS Ver] 2.1\n[File Name] t.ibs\n[File Rev] 1\n[Model] m\nModel_type Series\n"
                                 "C_comp 1p 1p 1p\n[Voltage Range] 3 3 3\n[End]\n",
         "ERROR (line    5) - Invalid Model_type (\"Series\")\n"
         "ERROR - Model 'm': Ramp Not Defined\n"},
        {"input thresholds", kHeader + "[Model] m\nModel_type Input\nVinl 0.8\nVinh = 2.0V\nC_comp 1p 1p 1p\n"
                                       "[Voltage Range] 3 3 3\n[End]\n",
         "ERROR (line    6) - Invalid Vinl Line\n"},
        {"missing thresholds", kHeader + "[Model] m\nModel_type I/O\nC_comp 1p 1p 1p\n[Voltage Range] 3 3 3\n"
                                         "[Ramp]\ndV/dt_r 1/1n 1/1n 1/1n\ndV/dt_f 1/1n 1/1n 1/1n\n[End]\n",
         "WARNING - Model 'm': Model_type 'I/O' must have Vinl set\n"
         "WARNING - Model 'm': Model_type 'I/O' must have Vinh set\n"},
        {"C_comp order", kHeader + "[Model] m\nModel_type Input\nVinl = 1\nVinh = 2\nC_comp 5p 6p 4p\n"
                                   "[Voltage Range] 3 3 3\n[End]\n",
         "WARNING (line    8) -\n    Model m: C_comp min value is not the smallest value listed\n"
         "WARNING (line    8) - Model m: C_comp max value is not the largest value listed\n"},
        {"Model Spec after a table", kHeader + kQuietModel + "[Pulldown]\n0 0 0 0\n1 1 1 1\n[Model Spec]\n[End]\n",
         "ERROR (line   14) - [Model Spec] should be specified immediately after all the subparameters of a model "
         "and before the other keywords of a model\n"},
        {"long name", kHeader + "[Model] abcdefghijklmnopqrstu\nModel_type Input\n[End]\n",
         "ERROR (line    4) - Model Name Over 20 Characters Long\n"
         "ERROR - Model 'abcdefghijklmnopqrst': C_comp Not Defined\n"
         "WARNING - Model 'abcdefghijklmnopqrst': Model_type 'Input' must have Vinl set\n"
         "WARNING - Model 'abcdefghijklmnopqrst': Model_type 'Input' must have Vinh set\n"
         "ERROR - Model 'abcdefghijklmnopqrst': Pullup Reference Required when No Voltage Range is Specified\n"
         "ERROR - Model 'abcdefghijklmnopqrst': Pulldown Reference Required when No Voltage Range is Specified\n"
         "ERROR - Model 'abcdefghijklmnopqrst': POWER Clamp Reference Required when No Voltage Range is "
         "Specified\n"
         "ERROR - Model 'abcdefghijklmnopqrst': GND Clamp Reference Required when No Voltage Range is Specified\n"},
        {"TTgnd", kHeader + kQuietModel + "[TTgnd] 0 NA 1n\n[End]\n",
         "ERROR (line   11) - TTgnd Typical value should be > 0\n"},
        {"terminator elements", kHeader + kQuietModel + "[Rac] 50 50 50\n[End]\n",
         "ERROR - Model 'm': Rac is set when Model_type is not Terminator\n"
         "ERROR - Model 'm': Cac must be defined when Rac is\n"},
        {"a table closed by the next model",
         kHeader + kQuietModel + "[Pulldown]\n0 0 0 0\n[Model] n\nModel_type Input\nVinl = 1\nVinh = 2\nC_comp 1p 1p 1p\n"
                            "[Voltage Range] 3 3 3\n[End]\n",
         "ERROR - Require at least 2 Voltage Points for Pulldown Beginning at Line 11\n"},
        {"reserved and repeated names", kHeader + kQuietModel + "[Model] m\n[Model] POWER\n[End]\n",
         "ERROR (line   11) - Model Name Previously Defined (\"m\")\n"
         "ERROR - Model 'm': Model_type Not Defined\n"
         "ERROR - Model 'm': C_comp Not Defined\n"
         "ERROR - Model 'm': Pullup Reference Required when No Voltage Range is Specified\n"
         "ERROR -\n    Model 'm': Pulldown Reference Required when No Voltage Range is Specified\n"
         "ERROR - Model 'm': POWER Clamp Reference Required when No Voltage Range is Specified\n"
         "ERROR -\n    Model 'm': GND Clamp Reference Required when No Voltage Range is Specified\n"
         "ERROR - Model 'm': Ramp Not Defined\n"
         "ERROR (line   12) - Invalid Model Name (\"POWER\"); Reserved Word.\n"
         "ERROR - Model 'POWER': Model_type Not Defined\n"
         "ERROR - Model 'POWER': C_comp Not Defined\n"
         "ERROR -\n    Model 'POWER': Pullup Reference Required when No Voltage Range is Specified\n"
         "ERROR - Model 'POWER': Pulldown Reference Required when No Voltage Range is Specified\n"
         "ERROR - Model 'POWER': POWER Clamp Reference Required when No Voltage Range is Specified\n"
         "ERROR - Model 'POWER': GND Clamp Reference Required when No Voltage Range is Specified\n"
         "ERROR - Model 'POWER': Ramp Not Defined\n"},
    };
    // A name that is refused still opens a model. The second 'm' and 'POWER' both run through the
    // end checks, so their messages go on after the one about the name. A name of 21 letters is
    // cut to 20, and later messages use the short form.
    for (const LogCase& k : cases) EXPECT_EQ(Parsed(k.text).Log(), k.log) << k.what;
}

// Follows one value of each kind into its record. A unit after a number is dropped, so 0.8V is
// 0.8, and 5p becomes 5e-12.
TEST(IbisModel, StoresEveryValueOfTheSection) {
    Parsed p(kHeader + "[Model] m\nModel_type Input\nVinl = 0.8V\nVinh = 2.0\nC_comp 5p NA 6p\n"
                       "[Voltage Range] 3.3 3.0\n[End]\n");
    EXPECT_EQ(p.Log(), "ERROR (line    9) - No maximum Value Was Provided for Voltage Range\n");
    const MDL& m = *p.Root().models.at(0);
    EXPECT_EQ(m.type, kInput);
    EXPECT_DOUBLE_EQ(*m.vinl, 0.8);
    EXPECT_DOUBLE_EQ(*m.vinh, 2.0);
    EXPECT_DOUBLE_EQ(m.cComp->typ.v, 5e-12);
    // NA and a column that is not there are kept apart, as kNA here and kNotGiven for the voltage
    // range below. Code that reads v has to look at the status first.
    EXPECT_EQ(m.cComp->min.status, kNA);
    EXPECT_DOUBLE_EQ(m.voltageRange->typ.v, 3.3);
    EXPECT_DOUBLE_EQ(m.voltageRange->min.v, 3.0);
    EXPECT_EQ(m.voltageRange->max.status, kNotGiven);
}

// Row checks report the line of the row. Checks that need the whole table, such as the number of
// points, NA at the ends or the direction of the current, run when it closes, and name the line of
// its keyword or the model instead.
TEST(IbisTables, RangesAndVoltageCurrentTables) {
    const std::string base = kHeader + kQuietModel;  // tables start at line 11
    // In "typical between" the order of the two limits does not matter: 3.3 lies between 3.6 and
    // 3.0 and is quiet, 3.7 is outside. In "NA voltage" the NA row still counts, as voltage 0, so
    // the 0 of the next row is reported as repeated. A current that falls from 10m to -5m is wrong
    // for a pulldown and right for a pullup.
    const LogCase cases[] = {
        {"typical between", base + "[Temperature Range] 3.3 3.6 3.0\n[TTpower] 3.7 3.6 3.0\n[End]\n",
         "WARNING (line   12) - Typ value is not in between Min and Max \n"},
        {"repeated voltage", base + "[Pulldown]\n-1 0 0 0\n0 1m 1m 1m\n0 1m 1m 1m\n1 2m 2m 2m\n[End]\n",
         "WARNING (line   14) - Value 0.000000e+00 repeated in the First Column\n"},
        {"non-monotonic typical", base + "[Pulldown]\n0 0 0 0\n1 2m 1m 1m\n2 1m 2m 2m\n3 3m 3m 3m\n[End]\n",
         "WARNING (line   14) - Pulldown Typical data is non-monotonic\n"},
        {"one row", base + "[Pulldown]\n0 NA 0 0\n[End]\n",
         "ERROR - Require at least 2 Voltage Points for Pulldown Beginning at Line 11\n"},
        {"NA at the ends", base + "[Pullup]\n0 NA 1m NA\n1 1m NA 1m\n[End]\n",
         "ERROR - First Typical Value Cannot Be 'NA' for Pullup Beginning at Line 11\n"
         "ERROR - First Maximum Value Cannot Be 'NA' for Pullup Beginning at Line 11\n"
         "ERROR - Last Minimum Value Cannot Be 'NA' for Pullup Beginning at Line 11\n"},
        {"NA voltage", base + "[Pulldown]\nNA 0 0 0\n0 0 0 0\n1 1 1 1\n[End]\n",
         "ERROR (line   12) - Voltage Value Cannot Be 'NA'\n"
         "WARNING (line   13) - Value 0.000000e+00 repeated in the First Column\n"},
        {"decreasing pulldown", base + "[Pulldown]\n-5 10m 10m 10m\n5 -5m -5m -5m\n[End]\n",
         "WARNING - Model m: Pulldown has Decreasing Current\n"},
        {"the same pullup", base + "[Pullup]\n-5 10m 10m 10m\n5 -5m -5m -5m\n[End]\n", ""},
        {"clamp never zero", base + "[GND Clamp]\n-1 1m 1m NA\n0 3m 3m NA\n1 5m 5m NA\n[End]\n",
         "WARNING - Model m: GND Clamp : Typical value never becomes zero\n"
         "WARNING - Model m: GND Clamp : Minimum value never becomes zero\n"},
        {"clamp touching zero", base + "[GND Clamp]\n-1 0.5u 0.5u 0.5u\n0 3m 3m 3m\n1 5m 5m 5m\n[End]\n", ""},
        {"text after the table keyword", base + "[Pulldown] x\n0 0 0 0\n1 1 1 1\n[End]\n",
         "ERROR (line   11) -\n    Incorrect Number of Line Items (2) For Pulldown: Expecting 1\n"},
        {"short row", base + "[Pulldown]\n0 0\n1 1 1 1\n[End]\n",
         "ERROR (line   12) - No minimum Value Was Provided for Pulldown\n"
         "ERROR (line   12) - No maximum Value Was Provided for Pulldown\n"},
        {"101 and 102 rows", base + "[Pulldown]\n" + Rows(0, 102) + "[End]\n",
         "ERROR (line  112) - More Than 100 Voltage Points Provided For Pulldown\n"},
    };
    for (const LogCase& k : cases) EXPECT_EQ(Parsed(k.text).Log(), k.log) << k.what;
}

// A ramp value is a pair, voltage over time, for each of the three columns. Waveforms have their
// fixture lines first and then rows whose time must increase. Missing fixtures and slopes are
// found when the section closes and are reported with the line of its keyword.
TEST(IbisTables, RampsAndWaveforms) {
    const std::string base = kHeader + kQuietModelNoRamp;  // [Ramp] at line 8
    const std::string ramp = "[Ramp]\ndV/dt_r 1/1n 1/1n 1/1n\ndV/dt_f 1/1n 1/1n 1/1n\n";  // lines 8-10
    // In "typical only" the two missing columns are each reported once as missing and then twice
    // more, for dV and for dT, which makes six messages from one line. In "R_load" the line
    // without "=" is not stored, so the next one is accepted; 5k0 earns a warning but does define
    // the value, and the third assignment is therefore a repeat.
    const LogCase cases[] = {
        {"typical only", base + "[Ramp]\ndV/dt_r 1.0/0.5n\ndV/dt_f 1/1n 1/1n 1/1n\n[End]\n",
         "ERROR (line    9) - No minimum Value Was Provided for dV/dt_r\n"
         "ERROR (line    9) - No maximum Value Was Provided for dV/dt_r\n"
         "ERROR (line    9) - dV must be greater than 0 in a Ramp specification\n"
         "ERROR (line    9) - dT must be greater than 0 in a Ramp specification\n"
         "ERROR (line    9) - dV must be greater than 0 in a Ramp specification\n"
         "ERROR (line    9) - dT must be greater than 0 in a Ramp specification\n"},
        {"no slash", base + "[Ramp]\ndV/dt_r 1.0-0.5n 1/1n 1/1n\ndV/dt_f 1/1n 1/1n 1/1n\n[End]\n",
         "ERROR (line    9) - Invalid dV/dt_r Typical Value (\"1.0-0.5n\")\n"},
        {"no falling slope", base + "[Ramp]\ndV/dt_r 1/1n 1/1n 1/1n\n[End]\n",
         "ERROR - dV/dt_f Not Defined For Ramp Beginning on Line 8\n"},
        {"R_load", base + ramp + "R_load 50\nR_load = 5k0\nR_load = 1\nfoo\n[End]\n",
         "ERROR (line   11) - Invalid Ramp R_load Line\n"
         "WARNING (line   12) - Suspicious Ramp R_load Value (\"5k0\"); Numeric in Scale\n"
         "ERROR (line   13) - R_load Already Defined For Model 'm'\n"
         "ERROR (line   14) - Unknown Line Among Ramp Data\n"},
        {"fixture after the time rows",
         base + ramp + "[Rising Waveform]\nR_fixture = 50\n0 0 0 0\nV_fixture = 1\n1n 1 1 1\n[End]\n",
         "ERROR (line   14) - V_fixture specified after beginning of timing data\n"},
        {"time must rise", base + ramp + "[Rising Waveform]\nR_fixture = 50\nV_fixture = 0\n0 0 0 0\n1n 1 1 1\n"
                                         "1n 1 1 1\n[End]\n",
         "WARNING (line   16) - Value 1.000000e-09 repeated in the First Column\n"
         "ERROR (line   16) - Time value did not increase\n"},
        {"no fixture", base + ramp + "[Falling Waveform]\n0 1 1 1\n1n 0 0 0\nbogus\n[End]\n",
         "ERROR (line   14) - Unknown Line Among Falling Waveform Data\n"
         "ERROR - R_fixture Not Defined For Falling Waveform Beginning on Line 11\n"
         "ERROR - V_fixture Not Defined For Falling Waveform Beginning on Line 11\n"},
        {"duplicate fixture", base + ramp + "[Rising Waveform]\nR_fixture = 50\nR_fixture = 60\nV_fixture 0\n"
                                            "0 0 0 0\n1n 1 1 1\n[End]\n",
         "ERROR (line   13) - Duplicate definition for Rising Waveform R_fixture\n"
         "ERROR (line   14) - Invalid Rising Waveform line\n"},
    };
    for (const LogCase& k : cases) EXPECT_EQ(Parsed(k.text).Log(), k.log) << k.what;

    // The same late V_fixture as in the cases above, now to see what is stored, together with a
    // rising slope that has NA in its middle column.
    Parsed p(base + "[Ramp]\ndV/dt_r 1.0/0.5n NA 1.2/0.4n\ndV/dt_f 1/1n 1/1n 1/1n\nR_load = 50\n"
                    "[Rising Waveform]\nR_fixture = 50\n0 0 0 0\nV_fixture = 1\n1n 1 1 1\n[End]\n");
    const MDL& m = *p.Root().models.at(0);
    const Slope& r = *m.ramp->rising;
    // c holds typical, minimum and maximum in the order of the line. 1.0/0.5n is split into dv 1.0
    // and dt 0.5e-9, and the single NA stands for a whole pair.
    EXPECT_EQ(r.c[0].status, kNumber);
    EXPECT_DOUBLE_EQ(r.c[0].dv, 1.0);
    EXPECT_DOUBLE_EQ(r.c[0].dt, 0.5e-9);
    EXPECT_EQ(r.c[1].status, kNA);
    EXPECT_EQ(r.c[2].status, kNumber);
    EXPECT_DOUBLE_EQ(r.c[2].dt, 0.4e-9);
    EXPECT_DOUBLE_EQ(m.ramp->rLoad, 50.0);
    ASSERT_EQ(m.rising.size(), 1u);
    EXPECT_DOUBLE_EQ(*m.rising[0]->vFixture, 1.0);  // stored although late
    // The fixture line between the two time rows does not end the table: the row after it is added
    // as well.
    EXPECT_EQ(m.rising[0]->table.rows.size(), 2u);
}

TEST(IbisTables, TheHundredAndFirstWaveformIsReportedAndKept) {
    std::string text = kHeader + kQuietModel;
    // The waveforms are identical on purpose: repeating one is no error, so the count is the one
    // thing left to report.
    for (int i = 0; i < 101; ++i) text += "[Rising Waveform]\nR_fixture = 50\nV_fixture = 0\n0 0 0 0\n1n 1 1 1\n";
    text += "[End]\n";
    Parsed p(text);
    EXPECT_EQ(p.Log(), "ERROR (line  511) - More than 100 Rising Waveforms are defined\n");
    EXPECT_EQ(p.Root().models.at(0)->rising.size(), 101u);
}

// Each line of a selector is a model name and then a free description. NA is no valid model name
// here, whereas GND is accepted once, and its second use is reported as a repeat. How many entries
// there are is checked when the selector closes: none is an error, a single one a warning.
TEST(IbisSelector, EntriesAndTheirChecks) {
    // 15 characters of name, a blank and the 70 of the description make a line of 86. It thus
    // breaks two rules at once, the 80 characters of a line and the 65 of a description.
    const std::string name15 = "abcdefghijklmno";
    const std::string description70(70, 'd');
    const LogCase cases[] = {
        {"one entry", kHeader + "[Model Selector] S\nm1 first\n[End]\n",
         "WARNING - Model Selector: 'S' has only one model defined\n"},
        {"no entry", kHeader + "[Model Selector] S\n[End]\n", "ERROR - Model Selector: 'S' has no models defined\n"},
        {"NA and GND", kHeader + "[Model Selector] S\nNA x\nGND y\nGND z\n[End]\n",
         "ERROR (line    5) - Invalid Model Name (\"NA\")\n"
         "ERROR (line    7) - Model 'GND'. already used in this Model Selector\n"},
        {"long description", kHeader + "[Model Selector] S\n" + name15 + " " + description70 + "\nm2 two\n[End]\n",
         "ERROR (line    5) - Exceeds 80 chararacters.\n"
         "ERROR (line    5) - Model Descriptor string '" + description70 +
             "' is too long, truncating to 65 characters.\n"},
        {"names", kHeader + "[Model Selector]\n[Model Selector] POWER x\n" + "a b\nc d\n[Model Selector] POWER\na b\n"
                            "c d\n[End]\n",
         "ERROR (line    4) - 'Model Selector' Keyword Missing name\n"
         "ERROR - Model Selector: '' has no models defined\n"
         "ERROR (line    5) -\n    Incorrect Number of Line Items (2) For Keyword Model Selector: Expecting 1\n"
         "ERROR (line    5) - Invalid Model SelectorName (\"POWER\"); Reserved Word.\n"
         "ERROR (line    8) - Invalid Model SelectorName (\"POWER\"); Reserved Word.\n"
         "ERROR (line    8) - Model Selector Name Previously Defined (\"POWER\")\n"},
    };
    // In "names" the reserved word POWER is refused twice, and the second time it is also a
    // repeat: a selector with a refused name is still remembered. Each of the two has two entries,
    // which keeps the entry count quiet.
    for (const LogCase& k : cases) EXPECT_EQ(Parsed(k.text).Log(), k.log) << k.what;

    // The long line again, this time for its contents. The description is cut at 65 characters and
    // the entry is kept.
    Parsed p(kHeader + "[Model Selector] S\n" + name15 + " " + description70 + "\nm2 two\n[End]\n");
    const MSEL& s = *p.Root().selectors.at(0);
    EXPECT_EQ(s.name, "S");
    ASSERT_EQ(s.entries.size(), 2u);
    EXPECT_EQ(s.entries[0].description, std::string(65, 'd'));
    EXPECT_EQ(s.entries[1].model, "m2");
    EXPECT_EQ(s.entries[1].description, "two");
}

// Whether an entry names a model can be known only after the whole file is read, since the models
// stand after the selectors here. For that reason this test uses IBIS_CheckText, which runs the
// checks across sections and writes the summary.
TEST(IbisSelector, EntriesMustNameModelsOfTheFile) {
    std::ostringstream log;
    Checker c(log);
    // Pin 1 names the selector S and pin 2 names m, and neither is reported. The quiet model gets
    // a pulldown and a pullup table here.
    c.IBIS_CheckText(kHeader + "[Component] C\n[Manufacturer] M\n[Package]\nR_pkg 1 1 1\nL_pkg 1n 1n 1n\n"
                               "C_pkg 1p 1p 1p\n[Pin] signal_name model_name\n1 a S\n2 b m\n"
                               "[Model Selector] S\nm first\nzz second\nGND third\n[Model Selector] m\nm self\nNC x\n"
                     + kQuietModel + "[Pulldown]\n0 0 0 0\n1 1m 1m 1m\n[Pullup]\n0 0 0 0\n1 -1m -1m -1m\n[End]\n",
                     "t.ibs", kIbsFile);
    // The entries GND and NC need no definition in the file, but zz does. The name m is used for a
    // selector and a model, which is the other error. The summary has no line for warnings, as
    // there are none.
    EXPECT_EQ(log.str(),
              "ERROR - 'm' is the name of a Model and a Model Selector\n"
              "ERROR - Model 'zz' in Model Selector 'S' is not defined in the file\n"
              "\nErrors  : 2\n\nFile Failed\n");
}

TEST(IbisModelSpec, ThresholdsAndLimitsAreComparedWhenTheSectionEnds) {
    // [Model Spec] at line 9 of an I/O model with Vinl 0.8 and Vinh 2.0.
    const std::string io = kHeader + "[Model] m\nModel_type I/O\nVinl = 0.8\nVinh = 2.0\nC_comp 1p 1p 1p\n[Model Spec]\n";
    // [Model Spec] at line 7 of an Output model without thresholds.
    const std::string out = kHeader + "[Model] m\nModel_type Output\nC_comp 1p 1p 1p\n[Model Spec]\n";
    // [Voltage Range] ends the specification and so starts its comparisons. The rest completes the
    // model, which keeps its end checks out of the expected logs.
    const std::string tail = "[Voltage Range] 3 3 3\n[Ramp]\ndV/dt_r 1/1n 1/1n 1/1n\ndV/dt_f 1/1n 1/1n 1/1n\n[End]\n";
    // NA in a minimum or maximum column is compared as the typical value. With "S_overshoot_high
    // -0.5 NA 1" the minimum counts as -0.5, so typical and minimum are below zero and the maximum
    // is not. In the Pulse_low case the model's own Vinh of 2.0 is used: 2.5 fails for typical
    // and, through NA, for minimum, while 1.0 passes.
    const LogCase cases[] = {
        {"half the hysteresis", io + "Vinh+ 2.1 2.0 2.2\nVinh- 1.9 1.8 2.0\n" + tail,
         "WARNING - All  Hystereis Thresholds should be specified for Model Spec defined on line 9\n"},
        {"hysteresis order", io + "Vinh+ 1.8 1.7 1.9\nVinh- 1.9 1.8 2.0\nVinl+ 1.0 1.0 1.0\nVinl- 0.9 0.9 0.9\n" + tail,
         "WARNING - Vinh+(Typ) is not greater than or equal to Vinh-(Typ) for Model Spec defined on line 9\n"
         "WARNING - Vinh+(Min) is not greater than or equal to Vinh-(Min) for Model Spec defined on line 9\n"
         "WARNING - Vinh+(Max) is not greater than or equal to Vinh-(Max) for Model Spec defined on line 9\n"},
        {"static overshoot below zero", io + "S_overshoot_high -0.5 NA 1\n" + tail,
         "WARNING -\n    S_overshoot_high (Typ) is less than zero for Model Spec defined on line 9\n"
         "WARNING -\n    S_overshoot_high (Min) is less than zero for Model Spec defined on line 9\n"},
        {"dynamic without static", io + "D_overshoot_high 1 1 1\nD_overshoot_time 1n 1n 1n\n" + tail,
         "ERROR - D_overshoot_high requires S_overshoot_high to be specified for Model Spec defined on line 9\n"},
        {"orphan time", io + "D_overshoot_time 1n 1n 1n\n" + tail,
         "WARNING - orphan D_overshoot_time found for Model Spec defined on line 9\n"},
        {"pulse without thresholds", out + "Pulse_high 3 3 3\nPulse_time 1n 1n 1n\n" + tail,
         "WARNING (line    8) - Pulse_high should not be specified for model type Output\n"
         "WARNING (line    9) - Pulse_time should not be specified for model type Output\n"
         "ERROR - Pulse_high requires Thresholds or Hysteresis Thresholds to be specified for Model Spec defined on "
         "line 7\n"},
        {"pulse against the model's Vinh", io + "Pulse_low 2.5 NA 1.0\nPulse_time 1n 1n 1n\n" + tail,
         "WARNING -\n    Pulse_low(Typ) is not less than Vinh(Typ) for Model Spec defined on line 9\n"
         "WARNING -\n    Pulse_low(Min) is not less than Vinh(Min) for Model Spec defined on line 9\n"},
        {"lines", io + "Vmeas NA 1 1\nVmeas 1 1 1\nbogus 1\n" + tail,
         "ERROR (line   10) - 'NA' not allowed for Typical value\n"
         "ERROR (line   11) - Vmeas Already Defined For Model 'm'\n"
         "ERROR (line   12) - Unknown Line Among Model Spec Data\n"},
    };
    // In "lines" the first Vmeas is refused for its NA, and the second is then reported as already
    // defined: a refused line uses up its sub-parameter.
    for (const LogCase& k : cases) EXPECT_EQ(Parsed(k.text).Log(), k.log) << k.what;

    // An Output model has no use for Vinh, which gives a warning, but the value is stored all the
    // same.
    Parsed p(out + "Vinh 2 1.9 2.1\n" + tail);
    EXPECT_EQ(p.Log(), "WARNING (line    8) - Vinh should not be specified for model type Output\n");
    const MSPEC& spec = *p.Root().models.at(0)->modelSpec;
    // values is indexed by the MSPEC constants, and an entry that was not given tests false, so
    // this has to hold before the next line dereferences it.
    ASSERT_TRUE(spec.values[MSPEC::kVinh]);
    EXPECT_DOUBLE_EQ(spec.values[MSPEC::kVinh]->max.v, 2.1);
}

namespace {

// Lines 1-14 of a package file of four pins, up to [Model Data].
const std::string kPackageHead = "[IBIS Ver] 3.2\n[File Name] t.pkg\n[File Rev] 1\n[Define Package Model] P\n"
                                 "[Manufacturer] M\n[OEM] O\n[Description] D\n[Number Of Pins] 4\n[Pin Numbers]\n"
                                 "1\n2\n3\n4\n[Model Data]\n";
// Quiet inductance and capacitance matrices and the end of the file.
const std::string kPackageTail = "[Inductance Matrix] Sparse_matrix\n[Row] 1\n1 1n\n[Row] 2\n2 1n\n[Row] 3\n3 1n\n"
                                 "[Row] 4\n4 1n\n[Capacitance Matrix] Full_matrix\n[Row] 1\n1p 0 0 0\n[Row] 2\n1p 0 0\n"
                                 "[Row] 3\n1p 0\n[Row] 4\n1p\n[End Model Data]\n[End Package Model]\n[End]\n";

// The counterpart of Parsed for package files. The kind matters because the keywords allowed in a
// file depend on it. The stream is again declared before the Checker that is built on it.
struct ParsedPackage {
    std::ostringstream log;
    Checker checker{log};
    explicit ParsedPackage(const std::string& text) {
        checker.IBIS_Create();
        checker.PARSE_Text(text, "t.pkg", kPkgFile);
    }
    // Uses at(), so a text that leaves no package model ends in an exception and not in an invalid
    // access.
    const PKGMDL& Model() { return *checker.Current()->packageModels.at(0); }
};

}  // namespace

// Rows hold the upper triangle, starting at the diagonal. With four pins the rows of a full matrix
// have 4, 3, 2 and 1 columns. In a banded one the bandwidth adds so many columns to the diagonal,
// as far as the matrix reaches, unless the last rows wrap around.
TEST(IbisPackage, MatrixRowsAndTheirSlots) {
    const std::string banded = "[Resistance Matrix] Banded_matrix\n[Bandwidth] 1\n[Row] 1\n1 0.1\n[Row] 2\n";
    {
        // The last row has one value, so the matrix does not wrap. A row may hold the diagonal and
        // one neighbour, and the third value of row 2 is reported and dropped.
        ParsedPackage p(kPackageHead + banded + "1 0.1 0.2\n[Row] 3\n1 0.1\n[Row] 4\n1\n" + kPackageTail);
        EXPECT_EQ(p.log.str(), "ERROR (line   20) - Only 2 columns of data allowed for this Row .\n");
        const MTX& r = *p.Model().resistance;
        ASSERT_EQ(r.rows.size(), 4u);
        // Two slots for the rows that still have a neighbour to the right, one for the last, which
        // has just its diagonal.
        const unsigned slots[] = {2, 2, 2, 1};
        for (size_t k = 0; k < 4; ++k) EXPECT_EQ(r.rows[k].count, slots[k]) << k;
        EXPECT_EQ(r.type, MTX::kBanded);
        // The capacitance matrix comes from kPackageTail. Element 0 of a row is its diagonal, here
        // the 1p of the second row.
        EXPECT_DOUBLE_EQ(p.Model().capacitance->rows[1].values.at(0), 1e-12);
    }
    {
        // The same matrix with a second value in its last row. That value is what turns the type
        // into kBandedWrapping, and every row then has two slots.
        ParsedPackage p(kPackageHead + banded + "1 0.1\n[Row] 3\n1 0.1\n[Row] 4\n1 0.1\n" + kPackageTail);
        EXPECT_EQ(p.log.str(), "");
        const MTX& r = *p.Model().resistance;
        EXPECT_EQ(r.type, MTX::kBandedWrapping);
        for (const ROW& row : r.rows) EXPECT_EQ(row.count, 2u);
        EXPECT_DOUBLE_EQ(r.rows[3].values.at(1), 0.1);
    }
    const LogCase cases[] = {
        {"wrapping beyond its limit",
         kPackageHead + "[Resistance Matrix] Banded_matrix\n[Bandwidth] 2\n[Row] 1\n1 1 1\n[Row] 2\n1 1 1\n[Row] 3\n"
                        "1 1\n[Row] 4\n1 1\n" + kPackageTail,
         "ERROR (line   24) -\n    Bandwidth for this Banded, circle-back matrix exceeds the limit of 1.\n"},
        {"a short full row",
         kPackageHead + "[Resistance Matrix] Full_matrix\n[Row] 1\n1 1 1 1\n[Row] 2\n1 1 1\n[Row] 3\n1\n[Row] 4\n"
                        "1\n" + kPackageTail,
         "ERROR (line   24) - Expected 2 columns of Row data for [Row] 3 in Matrix ending previous to this line, "
         "found 1 column.\n"},
        {"lower triangle", kPackageHead + "[Resistance Matrix] Sparse_matrix\n[Row] 1\n1 1\n[Row] 2\n2 1\n[Row] 3\n"
                                          "2 1\n3 1\n[Row] 4\n4 1\n" + kPackageTail,
         "ERROR (line   21) -\n    This Row Column Index defines an entry in the lower matrix triangle.\n"},
        {"bandwidth after a row", kPackageHead + "[Resistance Matrix] Banded_matrix\n[Row] 1\n[Bandwidth] 1\n" + kPackageTail,
         "ERROR (line   17) - Bandwidth keyword in wrong location.\n"
         "ERROR (line   18) -\n    Expected 4 Rows, found 1 for Matrix ending previous to this line.\n"
         "ERROR (line   18) - Expected 1 columns of Row data for [Row] 1 in Matrix ending previous to this line, "
         "found 0 columns.\n"
         "ERROR - The Resistance Matrix is Banded and requires the 'Bandwidth' keyword.\n"},
        {"rows out of order", kPackageHead + "[Resistance Matrix] Full_matrix\n[Row] 2\n1 1 1 1\n[Row] 9\n" + kPackageTail,
         "ERROR (line   16) -\n    Expected Pin <2> at matrix row index 2, found at matrix row index 1.\n"
         "ERROR (line   18) - Unable to find Pin <9> in Package Model Pin_Number list.\n"
         "ERROR (line   19) -\n    Expected 4 Rows, found 2 for Matrix ending previous to this line.\n"
         "ERROR (line   19) - Expected 3 columns of Row data for [Row] 9 in Matrix ending previous to this line, "
         "found 0 columns.\n"},
        {"no pins", "[IBIS Ver] 3.2\n[File Name] t.pkg\n[File Rev] 1\n[Define Package Model] P\n[Manufacturer] M\n"
                    "[OEM] O\n[Description] D\n[Number Of Pins] 0\n[Pin Numbers]\n1\n2\n[End Package Model]\n[End]\n",
         "ERROR (line    8) - Number_of_Pins = 0.\n"
         "ERROR (line   10) - Number of Pins is zero, unable to add Pin Number.\n"
         "ERROR (line   11) - Number of Pins is zero, unable to add Pin Number.\n"
         "ERROR - Number_of_Pins keyword not found or value bad for Package Model 'P'.\n"
         "ERROR - Required Model_Data keyword not found for package P.\n"
         "ERROR - Inductance matrix not found for Package Model 'P'.\n"
         "ERROR - Capacitance matrix not found for Package Model 'P'.\n"
         "ERROR - Required End_Model_Data keyword not found for package P.\n"},
        {"five names for four pins",
         "[IBIS Ver] 3.2\n[File Name] t.pkg\n[File Rev] 1\n[Define Package Model] P\n[Manufacturer] M\n[OEM] O\n"
         "[Description] D\n[Number Of Pins] 4\n[Pin Numbers]\n1\n2\n3\n4\n5\n[Model Data]\n" + kPackageTail,
         "ERROR (line   14) - More Pin Numbers names than Number of pins.\n"},
        {"sections and matrices",
         "[IBIS Ver] 3.2\n[File Name] t.pkg\n[File Rev] 1\n[Define Package Model] P\n[Manufacturer] M\n[OEM] O\n"
         "[Description] D\n[Number Of Pins] 1\n[Number Of Sections] 1\n[Pin Numbers]\n1 Len=0 R=1 /\n"
         "[Resistance Matrix] Full_matrix\n[Row] 1\n1\n[End Package Model]\n[End]\n",
         "ERROR - Resistance_Matrix cannot be specified when Number_Of_Sections is specified for Package Model P.\n"},
    };
    for (const LogCase& k : cases) EXPECT_EQ(ParsedPackage(k.text).log.str(), k.log) << k.what;
}

TEST(IbisPackage, SectionsOfEachPinAndTheirForks) {
    // Lines 1-9: a package of one pin with sections; [Pin Numbers] at line 9.
    auto head = [](int sections) {
        // Only the number of sections varies. The number of pins is always 1, so a second pin name
        // is one too many.
        return "[IBIS Ver] 3.2\n[File Name] t.pkg\n[File Rev] 1\n[Define Package Model] P\n[Manufacturer] M\n"
               "[OEM] O\n[Description] D\n[Number Of Pins] 1\n[Number Of Sections] " +
               std::to_string(sections) + "\n[Pin Numbers]\n";
    };
    const std::string tail = "[End Package Model]\n[End]\n";
    {
        // Three sections on the pin's line and two inside the fork are counted together, which
        // gives the 5 in the message. Exceeding the limit of 2 does not stop the reading, and the
        // chain is stored in full.
        ParsedPackage p(head(2) + "1 Len=0 R=0.1 / Len=1 L=1n C=1p / Len=0 R=0.2 /\nFork\nLen=1 L=1n C=1p /\n"
                                  "Len=0 R=1 /\nEndfork\n" + tail);
        EXPECT_EQ(p.log.str(),
                  "ERROR - Pin '1' has 5 sections. This is greater than the Number of Sections 2 specified\n");
        const SectionChain& chain = p.Model().pinSections.at(0);
        // A fork takes one place in the chain whatever it holds: three sections and one fork make
        // 4 elements, and the two sections of the branch are found in its inner list.
        ASSERT_EQ(chain.size(), 4u);
        EXPECT_DOUBLE_EQ(*chain[1]->section.l, 1e-9);
        EXPECT_TRUE(chain[3]->fork);
        ASSERT_EQ(chain[3]->inner.size(), 2u);
        EXPECT_DOUBLE_EQ(*chain[3]->inner[1]->section.r, 1.0);
    }
    // Len has to be the first item of a section because the others depend on it: with Len=0 the
    // values may be given in any selection, with another length L and C are both needed. In
    // "orphan section" the pin's line has no section, so the one on the next line belongs to no
    // pin.
    const LogCase cases[] = {
        {"one full section", head(1) + "1 Len=0 L=1n C=0.5p R=0.1 /\n" + tail, ""},
        {"L before Len", head(1) + "1 L=1n /\n" + tail, "ERROR (line   11) - Len should be specified before L\n"},
        {"L and C missing", head(1) + "1 Len=0.5 R=1 /\n" + tail,
         "ERROR (line   11) -  L and C must be specified when Len != 0\n"},
        {"no trailing slash", head(1) + "1 Len=1 L=2n C=1p\n" + tail,
         "ERROR (line   11) - Premature end of R/L/C section. Trailing '/' missing\n"},
        {"orphan section", head(1) + "1\nLen=1 L=1n C=1p /\n" + tail,
         "ERROR (line   12) - Detected the start of an orphan R/L/C section\n"},
        {"odd items", head(1) + "1 Len=0 X=1 R=-1 R 1 /\nEndfork\n" + tail,
         "ERROR (line   11) - Unexpected token 'X' found in R/L/C section\n"
         "ERROR (line   11) - Unexpected '=' found\n"
         "ERROR (line   11) - Unexpected token '1' found in R/L/C section\n"
         "ERROR (line   11) - R should not be less than zero\n"
         "ERROR (line   11) - Error parsing R/L/C section. Missing '='\n"
         // the skip after the missing "=" takes the "/" that ended the section
         "ERROR (line   11) - Premature end of R/L/C section. Trailing '/' missing\n"
         "ERROR (line   12) - Endfork found without enclosing Fork\n"},
        {"unended fork", head(3) + "1 Len=0 R=1 /\nFork\nLen=0 R=1 /\n2\n" + tail,
         "ERROR (line   14) - A new Pin 2 has been defined before terminating a previous Fork with the "
         "corresponding Endfork\n"
         "ERROR (line   14) - More Pin Numbers names than Number of pins.\n"},
    };
    for (const LogCase& k : cases) EXPECT_EQ(ParsedPackage(k.text).log.str(), k.log) << k.what;
}

TEST(IbisComponent, DifferentialPinsSeriesMappingsAndSwitchGroups) {
    // Lines 4-12: a component with three pins.
    const std::string component = kHeader + "[Component] X\n[Manufacturer] M\n[Package]\nR_pkg 1 1 1\nL_pkg 1n 1n 1n\n"
                                            "C_pkg 1p 1p 1p\n[Pin] signal_name model_name\n1 a NC\n2 b NC\n3 c NC\n";
    const std::string diffHeader = "[Diff Pin] inv_pin vdiff tdelay_typ tdelay_min tdelay_max\n";  // line 14
    const LogCase cases[] = {
        {"NA delays", component + diffHeader + "1 2 0.1 1ns NA NA\n[End]\n", ""},
        {"typical outside", component + diffHeader + "1 2 0.1 3ns 1ns 2ns\n[End]\n",
         "WARNING (line   15) - Typ value is not in between Min and Max \n"},
        {"pin twice", component + diffHeader + "1 1 0.1 1ns NA NA\nx\n[End]\n",
         "ERROR (line   15) - Diff_Pin column pin same as inv_pin column pin.\n"
         "ERROR (line   16) - No inv_pin column entry.\n"
         "ERROR (line   16) - No vdiff column entry.\n"
         "ERROR (line   16) - No tdelay_typ column entry.\n"
         "ERROR (line   16) - Diff_Pin data line column count must be 4 or 6.\n"},
        {"group continued", component + "[Series Switch Groups]\nOn a b\nc /\n[End]\n", ""},
        {"group not ended", component + "[Series Switch Groups]\nOn a b\n[End]\n",
         "ERROR (line   16) -\n    Previous keyword not terminated properly. Possibly missing a \"/\"\n\n"},
        {"group names", component + "[Series Switch Groups]\nOn On a a /\nMaybe x /\nOff\n[End]\n",
         "ERROR (line   15) - Series switch Group name cannot be 'On' or 'Off'\n"
         "ERROR (line   15) - Duplicate Series switch Group name 'a'\n"
         "ERROR (line   16) - Unknown sub parameter 'Maybe'\n"
         "ERROR (line   17) - No Group names specified on this line\n"},
        {"series mapping lines", component + "[Series Pin Mapping] pin_2 model_name\n1 2 s g x\n1\n[End]\n",
         "ERROR (line   15) - Extra data columns on this line.\n"
         "ERROR (line   15) - [Series Pin Mapping] When 4 columns are specified, the heading "
         "'function_table_group' must be used.\n"
         "ERROR (line   16) - No Pin2 specified.\n"
         "ERROR (line   16) - No Model specified.\n"
         "ERROR (line   16) -\n     [Series Pin Mapping] Data lines must contain either 3 or 4 columns.\n"},
    };
    for (const LogCase& k : cases) EXPECT_EQ(Parsed(k.text).Log(), k.log) << k.what;

    // A quiet text with NA in several places, to see which values replace it. The third pin has a
    // minimum of 1ns below its typical 2ns, so the range check is satisfied.
    Parsed p(component + diffHeader + "1 2 0.1 1ns NA NA\n3 2 NA 2ns 1ns NA\n[Series Switch Groups]\nOn a b\nc /\n[End]\n");
    const CMPNT& c = *p.Root().components.at(0);
    ASSERT_EQ(c.diffPins.size(), 2u);
    // NA for the minimum delay becomes 0 and NA for the maximum becomes the typical delay. Readers
    // of these fields get a usable range without looking at the status.
    EXPECT_DOUBLE_EQ(c.diffPins[0].tdelayMin.v, 0.0);
    EXPECT_DOUBLE_EQ(c.diffPins[0].tdelayMax.v, 1e-9);  // NA: the typical delay
    // vdiff was NA in this line. It is stored as a number too, and not as kNA.
    EXPECT_EQ(c.diffPins[1].vdiff.status, kNumber);
    ASSERT_EQ(c.switchGroups.size(), 1u);
    // The names of both lines, up to the "/", form one group.
    EXPECT_EQ(c.switchGroups[0].names, (std::vector<std::string>{"a", "b", "c"}));
}

// Needs IBIS_CheckText, since pins, groups and models are compared with each other once the file
// is complete. The models stand after the component that uses them.
TEST(IbisComponent, SeriesTablesAreCheckedAgainstPinsAndModels) {
    std::ostringstream log;
    Checker c(log);
    // Pins 1 and 3 share inv_pin 2. The mapping gives a group to ser, which is of type Series, and
    // none to sw, which is of type Series_switch. The switch groups name g1, which a mapping line
    // has, and g2, which none has.
    c.IBIS_CheckText(kHeader + "[Component] X\n[Manufacturer] M\n[Package]\nR_pkg 1 1 1\nL_pkg 1n 1n 1n\n"
                               "C_pkg 1p 1p 1p\n[Pin] signal_name model_name\n1 a NC\n2 b NC\n3 c NC\n"
                               "[Diff Pin] inv_pin vdiff tdelay_typ\n1 2 0.1 1n\n3 2 0.1 1n\n"
                               "[Series Pin Mapping] pin_2 model_name function_table_group\n1 2 ser g1\n2 3 sw\n"
                               "[Series Switch Groups]\nOn g1 g2 /\n"
                               "[Model] ser\nModel_type Series\nC_comp 1p 1p 1p\n[Voltage Range] 3 3 3\n[R Series] 1 1 1\n"
                               "[Model] sw\nModel_type Series_switch\nC_comp 1p 1p 1p\n[Voltage Range] 3 3 3\n"
                               "[On]\n[R Series] 1 1 1\n[Off]\n[R Series] 1k 1k 1k\n[End]\n",
                     "t.ibs", kIbsFile);
    // Each of those facts gives one message: a shared inv_pin, an ignored group and an unmapped
    // group are warnings, a switch without its group is an error. That makes the 1 and 3 of the
    // summary, and the single error is enough for "File Failed".
    EXPECT_EQ(log.str(),
              "WARNING - Component 'X': inv_pin '2' is not unique.\n"
              "WARNING - Component 'X': [Series Pin Mapping] Model 'ser' is of type Series so "
              "function_table_group 'g1' is ignored.\n"
              "ERROR - Component 'X': [Series Pin Mapping] Model 'sw' is of type Series_Switch so "
              "function_table_group is required.\n"
              "WARNING - Component: X Series Switch Function 'g2' is used but not defined\n"
              "\nErrors  : 1\nWarnings: 3\n\nFile Failed\n");
}

// A Series model has one description, a Series_switch one for [On] and one for [Off]. The series
// keywords go to the state named last. Checks that concern the whole description run at the end of
// the model and have no line number.
TEST(IbisModel, SeriesDescriptionsAndTheirMosfetTables) {
    // Lines 4-7: the start of a series model; its series lines from line 8.
    auto model = [](const char* type) {
        // Four lines for either type, up to the voltage range, so that only the series lines
        // decide what a case reports.
        return kHeader + "[Model] m\nModel_type " + type + "\nC_comp 1p 1p 1p\n[Voltage Range] 3 3 3\n";
    };
    // A table of two rows with rising current, the least that passes the table checks.
    const std::string mosfet = "[Series MOSFET]\nVds = 1.0\n0 0 0 0\n1 1m 1m 1m\n";
    // Two Vds values are not compared exactly: 1.0 and 1.0000000005 differ as doubles but count as
    // identical. In "a row in place of Vds" the first row is taken as the line where Vds is
    // expected and is reported, and the other two still make a table. Rl_series alone is not
    // enough to count as series data.
    const LogCase cases[] = {
        {"only Rl_series", model("Series") + "[Rl Series] 1 1 1\n[End]\n",
         "ERROR - Model m : No series data found\n"
         "ERROR - Model m : Rl_series cannot be specified if L_series is not specified\n"},
        {"a row in place of Vds", model("Series") + "[Series MOSFET]\n0 0 0 0\n1 1m 1m 1m\n2 2m 2m 2m\n[End]\n",
         "ERROR (line    9) - Unknown data line in Series_MOSFET\n"
         "ERROR - Model m: Vds not specified for [Series MOSFET] defined on line 8\n"},
        {"identical Vds", model("Series") + mosfet + "[Series MOSFET]\nVds = 1.0000000005\n0 0 0 0\n1 1m 1m 1m\n[End]\n",
         "ERROR -\n    Model m : Found two Series_MOSFETs with identical Vds value 1.000000e+00\n"},
        {"MOSFET in the off state", model("Series_switch") + "[On]\n[R Series] 1 1 1\n[Off]\n" + mosfet + "[End]\n",
         "ERROR - Model m: [Series_MOSFET] is not allowed in conjunction with the [Off] keyword\n"},
        {"switch without states", model("Series_switch") + "[R Series] 1 1 1\n[End]\n",
         "ERROR (line    8) - No preceding [On] or [Off] keyword found. Assuming [On]\n"
         "ERROR - Model m is of type Series_switch. [Off] keyword is required\n"},
        {"falling MOSFET current", model("Series") + "[Series MOSFET]\nVds = 1\n0 1m 1m 1m\n1 0 0 0\n[End]\n",
         "ERROR - Model m: Series_MOSFET has Decreasing Current\n"},
        {"series lines in a driver", model("Output") + "[R Series] 1 1 1\n[Ramp]\ndV/dt_r 1/1n 1/1n 1/1n\n"
                                                       "dV/dt_f 1/1n 1/1n 1/1n\n[End]\n",
         "ERROR (line    8) - Keyword is valid only for Series and Series_switch models\n"},
    };
    // In "switch without states" the keyword goes to the on state by default, so the end check
    // misses just [Off].
    for (const LogCase& k : cases) EXPECT_EQ(Parsed(k.text).Log(), k.log) << k.what;

    // Both states filled, with the MOSFET table under [On], the state in which it is allowed.
    Parsed p(model("Series_switch") + "[On]\n[R Series] 1 2 3\n" + mosfet + "[Off]\n[R Series] 1M 1M 1M\n[End]\n");
    const MDL& m = *p.Root().models.at(0);
    // Both descriptions must exist before they are followed below.
    ASSERT_TRUE(m.seriesOn && m.seriesOff);
    EXPECT_DOUBLE_EQ(m.seriesOn->rSeries->max.v, 3.0);
    ASSERT_EQ(m.seriesOn->mosfets.size(), 1u);
    EXPECT_DOUBLE_EQ(*m.seriesOn->mosfets[0]->vds, 1.0);
    EXPECT_EQ(m.seriesOn->mosfets[0]->table->rows.size(), 2u);
    // The scale letters depend on case: 1M is 1e6, whereas the 1m in the MOSFET table is 1e-3.
    EXPECT_DOUBLE_EQ(m.seriesOff->rSeries->typ.v, 1e6);
}

// An entry is a model name and four delays: rise on, rise off, fall on, fall off. At least two
// must be numbers, and rise on cannot be paired with fall off alone. Names are compared with the
// enclosing model and with earlier entries while reading, but whether they are defined is checked
// after the file.
TEST(IbisModel, DriverSchedulesAndTheirDelays) {
    const std::string base = kHeader + kQuietModel + "[Driver Schedule]\n";  // line 11
    // Most cases have two entries, because a schedule with one gets a warning of its own. In
    // "names" the line "m 1n 2n" stops at the first missing delay, so Fall_on_dly is reported and
    // the fourth column is not.
    const LogCase cases[] = {
        {"one delay", base + "a 1n NA NA NA\nb 1n 2n NA NA\n[End]\n",
         "ERROR (line   12) - At least two delays must be specified\n"},
        {"rise on with fall off", base + "a 1n NA NA 2n\nb 1n 2n NA NA\n[End]\n",
         "ERROR (line   12) - Rise_on_dly and Fall_off_delay cannot be specified together\n"},
        {"the same model twice", base + "a 1n 2n NA NA\na 1n 2n NA NA\n[End]\n",
         "ERROR (line   13) - Model Name (\"a\") previously used in this Driver Schedule\n"},
        {"one entry", base + "a 1n 2n NA NA\n[End]\n",
         "WARNING - Model 'm': The [Driver_Schedule] has only one model defined\n"},
        {"names", base + "m 1n 2n\nNC -1n 2n NA NA\n[End]\n",
         "ERROR (line   12) -\n    Model Name in Driver Schedule is the same as enclosing Model (\"m\")\n"
         "ERROR (line   12) - No Fall_on_dly Value Was Provided for m\n"
         "ERROR (line   13) -\n    Invalid Model Name in Driver Schedule (\"NC\"); Reserved Word.\n"
         "ERROR (line   13) - Rise_on_dly is less than zero\n"},
    };
    for (const LogCase& k : cases) EXPECT_EQ(Parsed(k.text).Log(), k.log) << k.what;

    // A quiet schedule with one rising and one falling entry, to see the order of storage and the
    // place of each delay.
    Parsed p(base + "a 1n 2n NA NA\nb NA NA 3n 4n\n[End]\n");
    const DRVSH& s = *p.Root().models.at(0)->driverSchedule;
    // The comparisons below index both entries, so the count must be right first.
    ASSERT_EQ(s.entries.size(), 2u);
    EXPECT_EQ(s.entries[0].model, "b");  // the last line first
    // The fourth column of b. Its first two columns are NA, and for a, the last two are.
    EXPECT_DOUBLE_EQ(s.entries[0].delays->fallOff.v, 4e-9);
    EXPECT_EQ(s.entries[1].delays->fallOn.status, kNA);

    // A second Checker, run through IBIS_CheckText, for what reading alone cannot tell.
    std::ostringstream log;
    Checker c(log);
    // The schedule names in before that model is defined. This is allowed and leaves the type as
    // the only complaint: an Input cannot be scheduled, as it does not drive. zz is defined
    // nowhere.
    c.IBIS_CheckText(base + "in 1n 2n NA NA\nzz 1n 2n NA NA\n[Model] in\nModel_type Input\nVinl = 1\nVinh = 2\n"
                            "C_comp 1p 1p 1p\n[Voltage Range] 3 3 3\n[End]\n",
                     "t.ibs", kIbsFile);
    // Only two messages are searched for. The rest of the log is left open, so other checks of
    // this file can change without breaking the test.
    const std::string text = log.str();
    EXPECT_NE(text.find("ERROR - Model zz used in the Driver Schedule of Model m is not defined\n"), std::string::npos);
    EXPECT_NE(text.find("ERROR -\n    Model in used in the Driver Schedule of Model m should be an output model\n"),
              std::string::npos);
}

// What a submodel must contain depends on its type. Bus_hold needs a [Submodel Spec] and a [Ramp],
// while Dynamic_clamp asks for a trigger once it has a pulse table. These checks run when the
// submodel ends, so their messages carry no line number, whereas a bad type or an unknown line is
// reported where it stands.
TEST(IbisSubmodel, SubmodelsTheirSpecificationAndTheirEndChecks) {
    // A submodel from line 4; the quiet model after it.
    const LogCase cases[] = {
        {"bus hold with a pull-down only", kHeader + "[Submodel] s\nSubmodel_type Bus_hold\n[Pulldown]\n0 0 0 0\n"
                                                     "1 1m 1m 1m\n[End]\n",
         "ERROR - Submodel s: [Submodel Spec] is required when Submodel_type is Bus_hold\n"
         "ERROR - Submodel s: [Ramp] is required when Submodel_type is Bus_hold\n"},
        {"trigger below the start", kHeader + "[Submodel] s\nSubmodel_type Bus_hold\n[Submodel Spec]\n"
                                              "V_trigger_r 0.1 NA 0.3\nV_trigger_f 1 1 1\n[Pullup]\n0 0 0 0\n1 -1m -1m -1m\n"
                                              "[Ramp]\ndV/dt_r 1/1n 1/1n 1/1n\ndV/dt_f 1/1n 1/1n 1/1n\n"
                                              "[Rising Waveform]\nR_fixture = 50\nV_fixture = 0\n0 0.2 0.05 0.2\n"
                                              "1n 1 1 1\n[End]\n",
         "WARNING -\n    Submodel s: V_trigger_r (Typ) is less than the start of Rising Waveform\n"},
        {"trigger NA takes the typical value", kHeader + "[Submodel] s\nSubmodel_type Bus_hold\n[Submodel Spec]\n"
                                              "V_trigger_r 0.3 NA 0.3\nV_trigger_f 1 1 1\n[Pullup]\n0 0 0 0\n1 -1m -1m -1m\n"
                                              "[Ramp]\ndV/dt_r 1/1n 1/1n 1/1n\ndV/dt_f 1/1n 1/1n 1/1n\n"
                                              "[Rising Waveform]\nR_fixture = 50\nV_fixture = 0\n0 0.2 0.4 0.2\n"
                                              "1n 1 1 1\n[End]\n",
         "WARNING -\n    Submodel s: V_trigger_r (Min) is less than the start of Rising Waveform\n"},
        {"dynamic clamp pulse tables", kHeader + "[Submodel] s\nSubmodel_type Dynamic_clamp\n[GND Pulse Table]\n"
                                                 "0 0 0 0\n1n -0.1 0.1 0.1\n2n 0.1 0 0\n[End]\n",
         "ERROR - First Typical Value should be the same as the Last for GND Pulse Table Waveform Beginning at Line 6\n"
         "WARNING - Found some GND Pulse Table (Typical) offsets less than 0 for Table Beginning at Line 6\n"
         "ERROR - Submodel s: [Submodel Spec] V_trigger_f is required when GND_Pulse is specified\n"},
        {"submodel lines", kHeader + "[Submodel] s\nSubmodel_type bus_hold\nOther 1\n[Submodel Spec]\n[Pullup]\n"
                                     "0 0 0 0\n1 -1m -1m -1m\n[End]\n",
         "ERROR (line    5) - Invalid Submodel_type (\"bus_hold\") (try \"Bus_hold\")\n"
         "ERROR (line    6) - Unknown Line Among Sub Model Data\n"
         "ERROR - Submodel s: Empty Submodel Spec\n"},
    };
    // In "submodel lines" a specification without any entry is reported as empty, apart from the
    // message about the type.
    for (const LogCase& k : cases) EXPECT_EQ(Parsed(k.text).Log(), k.log) << k.what;

    std::ostringstream log;
    Checker c(log);
    // A model that adds two submodels: hold, which follows later in the file, and ghost, which
    // does not exist. The submodel spare is defined but not added. The ramp of hold has a typical
    // 1/2m, a time far longer than the others.
    c.IBIS_CheckText(kHeader + "[Component] C\n[Manufacturer] M\n[Package]\nR_pkg 1 1 1\nL_pkg 1n 1n 1n\n"
                               "C_pkg 1p 1p 1p\n[Pin] signal_name model_name\n1 a m\n"
                     + kQuietModel + "[Pulldown]\n0 0 0 0\n1 1m 1m 1m\n[Pullup]\n0 0 0 0\n1 -1m -1m -1m\n"
                                     "[Add Submodel]\nhold Non-Driving\nghost All\n"
                                     "[Submodel] hold\nSubmodel_type Dynamic_clamp\n[GND Clamp]\n-1 -1m -1m -1m\n"
                                     "0 0 0 0\n[Ramp]\ndV/dt_r 1/2m 1/1n 1/1n\ndV/dt_f 1/1n 1/1n 1/1n\n"
                                     "[Submodel] spare\nSubmodel_type Dynamic_clamp\n[POWER Clamp]\n-1 1m 1m 1m\n"
                                     "0 0 0 0\n[End]\n",
                     "t.ibs", kIbsFile);
    EXPECT_EQ(log.str(),
              "ERROR (line   26) - Non-Driving mode is not valid for output model types\n"
              "WARNING - Submodel spare is not referenced by any model [Add Submodel] keyword\n"
              "WARNING - Sub Model 'hold': TYP Rising Ramptime 2.000e+06nsec unusually large ( > 1.000e+06nsec )\n"
              "ERROR - Could not find definition for Submodel ghost of Model m\n"
              "\nErrors  : 2\nWarnings: 2\n\nFile Failed\n");
    // The submodel hold, the one with the GND clamp: submodels are kept in the order of the file.
    const SUBMDL& s = *c.Current()->submodels.at(0);
    EXPECT_EQ(s.type, 2);
    EXPECT_EQ(s.gndClamp->rows.size(), 2u);
    EXPECT_EQ(c.Current()->models.at(0)->addSubmodels.at(1).mode, 2);
}
