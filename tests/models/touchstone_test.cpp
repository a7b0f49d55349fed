/*
 * Checks reading and writing of Touchstone network data in both directions. Small texts go through
 * a helper into the reader, and the tests look at the points, the option values or the message
 * left in the data object. The writer is then compared with exact text, and at the end a network
 * computed by closed form goes through conversion, file and reader and must come back unchanged.
 * Frequencies are held in Hz and matrices row by row, while a two-port file lists its entries by
 * column, so several expected values look reordered.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "models/touchstone.h"
#include "tests/support/tempdir.h"

namespace {

using expr::NPortPoint;
using models::TouchstoneData;

// Port count and file name are set before reading because the text itself does not give them. The
// name is made up, no such file is opened, and it appears only in messages. The data object is
// returned on failure too, so that callers can examine its message.
TouchstoneData tst_Read(const std::string& text, int ports, int* rc, std::string* options = nullptr) {
    TouchstoneData data;
    data.portCount = ports;
    data.fileName = "/work/x.s" + std::to_string(ports) + "p";
    *rc = models::ReadTouchstoneText(data, text, options);
    return data;
}

// Without an option line the values are GHz, S, MA and 50 ohm, and each field an option line
// leaves out keeps what it had. The case with three option lines ends at MHz, Y and RI: the bare #
// in the middle does not restore the defaults.
TEST(TouchstoneOptions, OptionLinesSetUnitTypeFormatAndReference) {
    const struct {
        const char* text;
        double unit;
        char type;
        int format;
        double reference;
    } cases[] = {
        {"1 0.5 0\n", 1e9, 'S', models::kTouchstoneMA, 50},
        {"# MHz Y RI R 75\n1 0.5 0\n", 1e6, 'Y', models::kTouchstoneRI, 75},
        {"# kHz\n1 0.5 0\n", 1e3, 'S', models::kTouchstoneMA, 50},
        {"# Hz\n1 0.5 0\n", 1, 'S', models::kTouchstoneMA, 50},
        {"#thz z db r 1e3 ! comment\n1 0.5 0\n", 1e12, 'Z', models::kTouchstoneDB, 1000},
        // Later option lines override earlier ones; an empty one changes nothing.
        {"# MHz Y\n#\n# RI\n1 0.5 0\n", 1e6, 'Y', models::kTouchstoneRI, 50},
        {"   # GHz   H   MA   R   50.5\n1 0.5 0\n", 1e9, 'H', models::kTouchstoneMA, 50.5},
    };
    for (const auto& c : cases) {
        int rc = -1;
        TouchstoneData data = tst_Read(c.text, 1, &rc);
        EXPECT_EQ(rc, 0) << c.text;
        EXPECT_EQ(data.frequencyUnit, c.unit) << c.text;
        EXPECT_EQ(data.type, c.type) << c.text;
        EXPECT_EQ(data.format, c.format) << c.text;
        EXPECT_EQ(data.reference, c.reference) << c.text;
        ASSERT_EQ(data.PointCount(), 1) << c.text;
        // The frequency in every text is 1, so the stored value equals the unit: 1 under "# MHz"
        // becomes 1e6 Hz.
        EXPECT_EQ(data.points[0].frequency, c.unit) << c.text;
    }
}

TEST(TouchstoneOptions, BadOptionLinesAreRefusedWithTheLine) {
    // Two hundred ones are about 1.1e199, which a double can hold, yet the line must be refused
    // all the same. In the list below, "# GHZS" runs two words together and the last entry ends in
    // the letter O, not a zero.
    const std::string longNumber(200, '1');
    const char* lines[] = {"# HZ S DBX", "# GHZS", "# MHz Q", "# R 0", "# R -50", "# R", "# R 5O"};
    std::vector<std::string> all(std::begin(lines), std::end(lines));
    all.push_back("# R " + longNumber);
    for (const std::string& line : all) {
        // Starts at 0, the code for success, so a reader that never reports the bad line fails the
        // test.
        int rc = 0;
        TouchstoneData data = tst_Read(line + "\n1 0.5 0\n", 1, &rc);
        EXPECT_EQ(rc, models::kTsMsgIllegalFormat) << line;
        EXPECT_EQ(data.messageArg, line);
        EXPECT_EQ(data.PointCount(), 0) << line;
    }
}

TEST(TouchstoneTable, TablesReadIntoPoints) {
    const struct {
        const char* what;
        const char* text;
        int ports;
        size_t count;
        double lastFrequency;
        std::vector<ComplexNumber> lastMatrix;
    } cases[] = {
        {"one-port MA", "2.0 0.5 90\n", 1, 1, 2e9, {{0, 0.5}}},
        {"DB", "# DB\n1 0 0\n2 -6.0205999132796239 180\n", 1, 2, 2e9, {{-0.5, 0}}},
        {"RI", "# Hz RI\n5 1 -2\n", 1, 1, 5, {{1, -2}}},
        {"a falling frequency ends the table", "# Hz RI\n1 1 0\n2 2 0\n1.5 3 0\n3 4 0\n", 1, 2, 2, {{2, 0}}},
        {"zero frequency skipped", "# Hz RI\n0 9 9\n1 1 0\n", 1, 1, 1, {{1, 0}}},
        {"comments and blank lines",
         "! head\n\nheader text\n# Hz RI ! opt\n1 1 0 ! c\n\n  ! c\n2 2 0\n",
         1,
         2,
         2,
         {{2, 0}}},
        {"a non-digit line ends the table", "# Hz RI\n1 1 0\nend\n2 2 0\n", 1, 1, 1, {{1, 0}}},
        {"two-port column order", "# Hz RI\n1 11 0 21 0 12 0 22 0\n", 2, 1, 1, {{11, 0}, {12, 0}, {21, 0}, {22, 0}}},
        {"three-port rows on continuation lines",
         "# Hz RI\n1 11 1 12 1 13 1\n -21 2 22 2 23 2\n  31 3 32 3\n 33 3\n",
         3,
         1,
         1,
         {{11, 1}, {12, 1}, {13, 1}, {-21, 2}, {22, 2}, {23, 2}, {31, 3}, {32, 3}, {33, 3}}},
    };
    for (const auto& c : cases) {
        int rc = -1;
        TouchstoneData data = tst_Read(c.text, c.ports, &rc);
        // This check and the next must end the test when they fail, because back() on an empty
        // vector is undefined. Every count in the cases is at least 1.
        ASSERT_EQ(rc, 0) << c.what;
        ASSERT_EQ(data.points.size(), c.count) << c.what;
        const NPortPoint& last = data.points.back();
        EXPECT_EQ(last.frequency, c.lastFrequency) << c.what;
        ASSERT_EQ(last.matrix.size(), c.lastMatrix.size()) << c.what;
        for (size_t i = 0; i < c.lastMatrix.size(); ++i) {
            EXPECT_NEAR(last.matrix[i].re, c.lastMatrix[i].re, 1e-12) << c.what << " " << i;
            EXPECT_NEAR(last.matrix[i].im, c.lastMatrix[i].im, 1e-12) << c.what << " " << i;
        }
    }
}

// The message argument is the piece of text at fault as it was written, "end of file" when the
// numbers run out, or the file name when the file as a whole is unusable. 1e300 is a valid double
// by itself, but in THz it becomes 1e312 Hz and overflows, so the range has to be checked after
// scaling.
TEST(TouchstoneTable, BadFilesGiveMessagesAndNoPoints) {
    const struct {
        const char* what;
        const char* text;
        int ports;
        int message;
        const char* arg;
    } cases[] = {
        {"no table", "! only a comment\n# MHz\n", 2, models::kTsMsgNoTable, "/work/x.s2p"},
        {"non-numeric pair", "1 0.5 abc\n", 1, models::kTsMsgBadNumber, "abc"},
        {"unfinished point", "# RI\n1 1 0 2 0\n", 2, models::kTsMsgBadNumber, "end of file"},
        {"infinite value", "1 1e999 0\n", 1, models::kTsMsgBadNumber, "1e999"},
        {"frequency beyond range in THz", "# THZ\n1e300 1 0\n", 1, models::kTsMsgBadNumber, "1e300"},
        {"G with three ports", "# G\n1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n", 3, expr::kNPortMsgHybridPorts, ""},
        {"no port count", "1 1 0\n", 0, models::kTsMsgNoPortCount, "/work/x.s0p"},
    };
    for (const auto& c : cases) {
        int rc = 0;
        TouchstoneData data = tst_Read(c.text, c.ports, &rc);
        EXPECT_EQ(rc, c.message) << c.what;
        EXPECT_EQ(data.messageId, c.message) << c.what;
        EXPECT_EQ(data.messageArg, c.arg) << c.what;
        // Points read before the fault must not remain, so a caller cannot take half a table for a
        // whole one.
        EXPECT_EQ(data.PointCount(), 0) << c.what;
    }
    // Goes through the entry that opens fileName itself, unlike the helper, which passes the text
    // in.
    TouchstoneData missing;
    missing.portCount = 1;
    missing.fileName = "/nonexistent/folder/a.s1p";
    EXPECT_EQ(models::ReadTouchstoneTable(missing), models::kTsMsgReadError);
}

// Only an extension of s, digits and p in either case counts, and only in the last part of the
// path, so the folder dir.s2p gives nothing. A number too large for an int yields 0, the value
// that the reader reports as a missing port count.
TEST(TouchstoneFiles, PortCountComesFromTheExtension) {
    const struct {
        const char* path;
        int ports;
    } cases[] = {{"a.s2p", 2}, {"/x/A.S2P", 2}, {"b.s12p", 12},   {"c.S3P", 3},          {"d.sp", 0},
                 {"e.s2x", 0}, {"f.cir", 0},    {"dir.s2p/g", 0}, {"h.s99999999999p", 0}};
    for (const auto& c : cases) EXPECT_EQ(models::TouchstonePortCount(c.path), c.ports) << c.path;
}

TEST(TouchstoneWriter, OptionLineAndLayoutOfPoints) {
    EXPECT_EQ(models::WriteTouchstoneOptionLine(1e9, 'S', models::kTouchstoneMA, 50), "# GHz S MA R 50");
    EXPECT_EQ(models::WriteTouchstoneOptionLine(1e6, 'Y', models::kTouchstoneRI, 75), "# MHz Y RI R 75");
    EXPECT_EQ(models::WriteTouchstoneOptionLine(1e3, 'H', models::kTouchstoneDB, 0.5), "# KHz H DB R 0.5");
    // 2.0 Hz is none of the named units, so the line leaves the unit word out.
    EXPECT_EQ(models::WriteTouchstoneOptionLine(2.0, 'Z', models::kTouchstoneDB, 50), "# Z DB R 50");

    // Two ports: N11 N21 N12 N22 on one line.
    NPortPoint two{2e6, {{11, 1}, {12, 2}, {21, 3}, {22, 4}}};
    // 2e6 Hz is divided by the unit of 1e6 and written as 2. The entries 12 and 21 change places
    // against the matrix above, since the file goes by column for two ports.
    EXPECT_EQ(models::FormatTouchstoneFile({two}, 2, 1e6, "# MHz S RI R 50"),
              "# MHz S RI R 50\n2 11 1  21 3  12 2  22 4\n");

    // Five ports: four pairs a line, further lines of the point begin with three blanks.
    NPortPoint five{1e9, {}};
    for (int k = 0; k < 25; ++k) five.matrix.push_back({static_cast<double>(k), 0});
    const std::string text = models::FormatTouchstoneFile({five}, 5, 1e9, "# GHz S RI R 50");
    // 25 entries at four a line make six full lines and one with a single pair. Each pair is
    // followed by two blanks here, also at the end of a line, which the two-port layout does not
    // do.
    EXPECT_EQ(text,
              "# GHz S RI R 50\n1 0 0  1 0  2 0  3 0  \n"
              "   4 0  5 0  6 0  7 0  \n   8 0  9 0  10 0  11 0  \n   12 0  13 0  14 0  15 0  \n"
              "   16 0  17 0  18 0  19 0  \n   20 0  21 0  22 0  23 0  \n   24 0  \n");
    // And reads back as written.
    int rc = -1;
    TouchstoneData back = tst_Read(text, 5, &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(back.PointCount(), 1);
    EXPECT_EQ(back.points[0].matrix[24].re, 24.0);

    // A modulus of 0 is -500 dB.
    std::vector<NPortPoint> zero = {NPortPoint{1, {{0, 0}}}};
    // Works in place: afterwards re holds the decibels and im the angle. The logarithm of 0 would
    // be minus infinity, which the reader would refuse as a number, so a finite floor is written.
    models::RewriteForFormat(zero, models::kTouchstoneDB);
    EXPECT_EQ(zero[0].matrix[0].re, -500.0);
    EXPECT_EQ(zero[0].matrix[0].im, 0.0);
}

// The series 100 ohm, shunt 10 nF two-port in S against 50 ohm, by closed form.
std::vector<NPortPoint> tst_RcS(const std::vector<double>& frequencies) {
    std::vector<NPortPoint> points;
    for (double f : frequencies) {
        // Impedance of the capacitor, about -j15915 ohm at 1 kHz. It is the shunt arm and so
        // equals z12, z21 and z22, while z11 adds the 100 ohm in series.
        const std::complex<double> zc = 1.0 / std::complex<double>(0, 2 * M_PI * f * 10e-9);
        const std::complex<double> z11 = 100.0 + zc, z = zc, r = 50.0;
        const std::complex<double> det = (z11 + r) * (z + r) - z * z;
        const std::complex<double> s11 = ((z11 - r) * (z + r) - z * z) / det;
        const std::complex<double> s22 = ((z11 + r) * (z - r) - z * z) / det;
        const std::complex<double> s21 = 2.0 * z * r / det;
        // s21 fills both off-diagonal places because the network is reciprocal. This also means
        // that a swap of 12 and 21 would go unnoticed in the round trip; the column order is
        // covered by the small table and layout tests.
        points.push_back(NPortPoint{
            f,
            {{s11.real(), s11.imag()}, {s21.real(), s21.imag()}, {s21.real(), s21.imag()}, {s22.real(), s22.imag()}}});
    }
    return points;
}

TEST(TouchstoneFiles, EveryTypeFormatAndUnitReadsBackToTheSameNetwork) {
    std::vector<double> frequencies;
    // 41 points from 1 kHz to 10 MHz, ten to the decade.
    for (int i = 0; i <= 40; ++i) frequencies.push_back(1e3 * std::pow(10.0, i / 10.0));
    const std::vector<NPortPoint> s = tst_RcS(frequencies);
    TouchstoneData source;
    source.portCount = 2;
    source.points = s;
    twtest::TempDir dir;
    ASSERT_TRUE(dir.Valid());
    for (char type : std::string("SYZ"))
        for (int format : {models::kTouchstoneRI, models::kTouchstoneMA, models::kTouchstoneDB})
            for (double unit : {1.0, 1e3, 1e6, 1e9}) {
                std::vector<NPortPoint> written;
                // The order matters: the matrices are converted to the type first and rewritten
                // for the format after that, since the second step leaves decibels or angles where
                // the conversion expects real and imaginary parts. The option line must name the
                // same type, format and unit, or the reader would interpret the numbers
                // differently.
                ASSERT_EQ(source.ConvertTo(type, written), 0);
                models::RewriteForFormat(written, format);
                const std::string path = dir.File("rc.s2p");
                ASSERT_EQ(
                    models::WriteTouchstoneFile(
                        written, 2, unit, models::WriteTouchstoneOptionLine(unit, type, format, 50), path.c_str()),
                    0);
                TouchstoneData read;
                read.portCount = 2;
                read.fileName = path;
                ASSERT_EQ(models::ReadTouchstoneTable(read), 0);
                std::vector<NPortPoint> back;
                ASSERT_EQ(read.ConvertToS(back), 0);
                ASSERT_EQ(back.size(), s.size());
                const std::string what =
                    std::string(1, type) + " format " + std::to_string(format) + " unit " + std::to_string(unit);
                for (size_t p = 0; p < s.size(); ++p) {
                    // Relative, because dividing by the unit and multiplying again may change the
                    // last digits. The matrix entries of this passive network do not exceed 1 in
                    // magnitude, so an absolute tolerance serves for them.
                    EXPECT_NEAR(back[p].frequency, s[p].frequency, 1e-12 * s[p].frequency) << what;
                    for (size_t e = 0; e < 4; ++e) {
                        EXPECT_NEAR(back[p].matrix[e].re, s[p].matrix[e].re, 1e-12) << what << " point " << p;
                        EXPECT_NEAR(back[p].matrix[e].im, s[p].matrix[e].im, 1e-12) << what << " point " << p;
                    }
                }
            }
}

}  // namespace
