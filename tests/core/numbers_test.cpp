/*
 * Checks the parsing and printing of numbers in core/numbers.h, mostly with tables of inputs and
 * expected results. FormatNumber is also compared with std::snprintf over a large set of generated
 * doubles, chosen to hit ties, carries, subnormals and extreme magnitudes. The generated values
 * come from fixed seeds, so a failure can be repeated. The last tests cover FormatSpec, which is
 * parsed from text, given a scale by a sample value and then used to print other values.
 */
#include "core/numbers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// The next of a repeatable sequence of bit patterns (xorshift).
uint64_t NextBits(uint64_t& state) {
    // The state must not start at zero, since shifting and xoring zero gives zero for ever. It is
    // updated in place, so a caller can read either the state or the result.
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

// A suffix may stand where the decimal point would: "4K7" is 4.7 times 1000. M in either case is
// milli and only MEG is mega. An error does not always mean a value of 0: "10K ohm" gives 10000
// with error 1, while "1e-400" underflows to 0 without an error.
TEST(NumbersTest, ParseNumberCases) {
    const struct {
        const char* text;
        double value;
        int error;
    } cases[] = {
        {"10K", 10000, 0},   {"4K7", 4700, 0},      {"2R2", 2.2, 0},       {"1MEG", 1e6, 0},   {"1meg", 1e6, 0},
        {"1MEG5", 1.5e6, 0}, {"1M", 0.001, 0},      {"1m", 0.001, 0},      {"5u", 5e-6, 0},    {".5", 0.5, 0},
        {"-3.3V", -3.3, 0},  {"  +2.5e3", 2500, 0}, {"1e400", 0, 1},       {"1e-400", 0, 0},   {"abc", 0, 1},
        {"", 0, 1},          {"-", 0, 0},           {"10K ohm", 10000, 1}, {"10 K", 10, 0},    {"10 5", 10, 1},
        {"0x10", 0, 1},      {"3pF", 3e-12, 0},     {"1.5T", 1.5e12, 0},   {"7Ohm_s  ", 7, 0}, {"2N", 2e-9, 0},
        {"1k2", 1200, 0},    {"100G", 1e11, 0},
    };
    for (const auto& c : cases) {
        // No case expects -1, so a parse that leaves the error unwritten fails the check.
        int error = -1;
        double value = ParseNumber(c.text, &error);
        // The tolerance is relative, so cases expecting 0 have to match exactly.
        EXPECT_NEAR(value, c.value, std::abs(c.value) * 1e-12) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    int error = -1;
    EXPECT_EQ(ParseNumber(nullptr, &error), 0);
    // Null text is a 0 without an error, unlike the empty string in the table, which is an error.
    EXPECT_EQ(error, 0);
}

TEST(NumbersTest, ValuesOutOfRangeAreErrorsHoweverTheyAreWritten) {
    const std::string digits400(400, '1');
    // A digit string far longer than any fixed buffer must be rejected like the 400-digit one.
    const std::string tenMillionDigits(10000000, '1');
    // The limit is 1e300, well below the largest double, and it applies after the suffix:
    // "1E299MEG" is 1e305, which a double can hold, yet it is refused.
    for (const std::string& text : {digits400, tenMillionDigits, std::string("1E300"), std::string("1E299MEG"),
                                    std::string("-2E299T")}) {
        int error = 0;
        EXPECT_EQ(ParseNumber(text.c_str(), &error), 0) << text.substr(0, 20);
        EXPECT_EQ(error, 1) << text.substr(0, 20);
    }
    // Starts at 1 so that the 0 expected below has to be written by the call.
    int error = 1;
    EXPECT_DOUBLE_EQ(ParseNumber("9.5E299", &error), 9.5e299);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(NumberInRange(-9.99e299));
    // NaN compares false with every bound, so a range check written as "too large or too small"
    // would let it pass.
    EXPECT_FALSE(NumberInRange(std::numeric_limits<double>::quiet_NaN()));
}

TEST(NumbersTest, CycleUnitSetsTheCycleFlag) {
    bool cycles = false;
    EXPECT_EQ(ParseNumber("10cycles", nullptr, &cycles), 10.0);
    EXPECT_TRUE(cycles);
    // The flag is still true from the call before, so this shows that a unit of another kind
    // clears it.
    ParseNumber("10ns", nullptr, &cycles);
    EXPECT_FALSE(cycles);
    ParseNumber("5 Clk", nullptr, &cycles);
    EXPECT_TRUE(cycles);
}

TEST(NumbersTest, ScaleSuffixesAndLetters) {
    EXPECT_STREQ(SuffixLetters(), "FPNUMKMGTRV");
    EXPECT_TRUE(IsSuffixLetter('k'));
    EXPECT_FALSE(IsSuffixLetter('X'));
    const struct {
        const char* text;
        double scale;
        int length;
    } cases[] = {{"MeG", 1e6, 3}, {"M", 1e-3, 1}, {"k", 1e3, 1}, {" ", 1, 1}, {"x", 1, 0}, {"", 1, 0}};
    for (const auto& c : cases) {
        // Starts at 0 so that the scale of 1 for text without a suffix has to be written by the
        // call.
        double scale = 0;
        // The result is the number of characters used up. "MeG" takes 3, so it must be tried
        // before the single M, and a blank takes 1 with a scale of 1.
        EXPECT_EQ(ParseScaleSuffix(&scale, c.text), c.length) << c.text;
        EXPECT_EQ(scale, c.scale) << c.text;
    }
}

// Each flag shows against a plain case. 4700 with 2 digits is "4.7K"; flag 4 keeps the zero,
// "4.70K", and 0x20 turns scaling off, "4700". Flag 0x10 shortens E+17 to E17, and 8 puts a blank
// where a minus would stand. Flag 1 writes M for MEG in the default style and adds commas in style
// F.
TEST(NumbersTest, FormatNumberCases) {
    const struct {
        double value;
        int digits;
        char style;
        int flags;
        const char* text;
    } cases[] = {
        {4700, 2, 0, 0, "4.7K"},
        {1e6, 2, 0, 0, "1MEG"},
        {1e6, 2, 0, 1, "1M"},
        {0.5, 2, 0, 0, "500m"},
        {0, 2, 0, 0, "0 "},
        {-0.0123, 3, 0, 0, "-12.3m"},
        {12, 3, 0, 8, " 12 "},
        {4700, 2, 0, 4, "4.70K"},
        {4700, 2, 0, 0x20, "4700"},
        {2e17, 2, 0, 0, "2.00E+17"},
        {2e17, 2, 0, 0x10, "2.00E17"},
        {1e-16, 0, 0, 0, "1E-16"},
        // Below femto a value keeps its digits in its scientific text.
        {5.87e-19, 3, 0, 0, "5.870E-19"},
        {-2e-16, 3, 0, 8, "-2.000E-16"},
        {1.5e-15, 3, 0, 0, "1.5f"},
        {1234567.891, 2, 'F', 1, "1,234,567.89"},
        {-123.5, 1, 'F', 1, "-123.5"},
        {1500, 3, 'E', 0x10, "1.500E3"},
        {0.00015, 3, 'e', 0x10, "1.500E-4"},
        {1500, 3, 'G', 0, "1.5E+03"},
        {1500, 4, 'G', 0, "1500"},
        // Rounding at the last digit, across a scale prefix and a power of ten.
        {999.5e-6, 3, 0, 0, "999.5u"},
        {999.5e-6, 0, 0, 0, "1000u"},
        {999.9995e-6, 3, 0, 0, "1000u"},
        {0.9999995, 3, 0, 0, "1000m"},
        {999999.6, 3, 0, 0, "1000K"},
        {999999.5, 0, 0, 0x20, "1000000"},
        {9.9995, 3, 0, 0x20, "9.999"},
        {9.9995, 4, 'G', 0, "9.999"},
        {3.5, 0, 'F', 0, "4"},
        {0.375, 2, 'F', 0, "0.38"},
        {0.0005, 3, 0, 0x20, "0.001"},
        // Too small for its decimals: scientific instead, with no suffix.
        {0.00049999, 3, 0, 0x24, "5.000E-04"},
        {1e-20, 3, 0, 0x24, "1.000E-20"},
        // Negative zero has no sign; what is not a number keeps the C library's words.
        {-0.0, 3, 0, 4, "0.000 "},
        {-0.0, 3, 'E', 0, "0.000E+00"},
        {std::numeric_limits<double>::infinity(), 3, 0, 0, "INF"},
        {-std::numeric_limits<double>::infinity(), 3, 'E', 8, "-INF"},
        {std::numeric_limits<double>::quiet_NaN(), 3, 'F', 0, "nan"},
        {4.9e-324, 3, 'E', 0, "4.941E-324"},
        {-1e300, 2, 0, 0x10, "-1.00E300"},
    };
    for (const auto& c : cases) {
        char buffer[50];
        EXPECT_STREQ(FormatNumber(buffer, sizeof buffer, c.value, c.digits, c.style, c.flags), c.text)
            << c.value << " " << c.style << " " << c.flags;
    }
}

// The length handed back is the text's, in every style and flag and in
// buffers too small for the text, where it is cut and marked.
TEST(NumbersTest, FormatNumberLengthIsTheTextsLength) {
    std::vector<double> values = {0, -0.0, 1, -1, 0.5, 999.9995e-6, 0.9999995, 999999.6, 1e-16, 2e17, 4700,
                                  1234567.891, 1e300, -1e300, 4.9e-324, 0.00049999,
                                  std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    uint64_t state = 88172645463325252ull;
    for (int i = 0; i < 400; ++i) {
        NextBits(state);
        // Keeps the random sign and fraction bits but replaces the exponent with 1023 - 70 to 1023
        // + 69. Magnitudes run from 2^-70 to just under 2^70, so no infinity, NaN or subnormal
        // comes from here.
        const uint64_t bits = (state & 0x800FFFFFFFFFFFFFull) | (uint64_t(0x3FF + int(state % 140) - 70) << 52);
        values.push_back(std::bit_cast<double>(bits));
    }
    for (double value : values)
        for (char style : {'\0', 'E', 'f', 'G'})
            for (int digits : {-1, 0, 3, 6, 19})
                for (int flags : {0, 1, 4, 8, 0x10, 0x20, 0x2C, 0x3D})
                    for (size_t size : {size_t{1}, size_t{2}, size_t{6}, size_t{12}, size_t{50}, size_t{92}}) {
                        // Must be as large as the largest size in the loop above.
                        char buffer[92];
                        const size_t length = FormatNumberLength(buffer, size, value, digits, style, flags);
                        // The length must describe the text actually stored, even after a cut, and
                        // not the length the full text would have had.
                        ASSERT_EQ(length, std::strlen(buffer))
                            << value << " " << style << " " << digits << " " << flags << " " << size;
                    }
    char none[1] = {'x'};
    // With no room even for a terminator the length is 0; strlen cannot be used on this array, as
    // it holds no terminator.
    EXPECT_EQ(FormatNumberLength(none, 0, 1.0, 3, 0, 0), 0u);
}

TEST(NumbersTest, FormatNumberMarksTextThatDoesNotFit) {
    char buffer[8];
    // Six characters, the mark and the terminator fill the 8 bytes. The commas asked for by flag 1
    // do not appear in the cut text.
    EXPECT_STREQ(FormatNumber(buffer, sizeof buffer, 1234567.891, 2, 'F', 1), "123456#");
    EXPECT_STREQ(FormatNumber(buffer, sizeof buffer, 123.456789, 5, 0, 0), "123.45#");
    char tiny[1];
    FormatNumber(tiny, 1, -5, 2, 0, 0);
    // One byte holds only the terminator, so neither the minus nor the mark is written.
    EXPECT_STREQ(tiny, "");
}

// The scientific, fixed and general styles print every value exactly as the C
// library's printf does, halfway cases, the largest and smallest magnitudes,
// negative and large precisions and non-finite values included.
TEST(NumbersTest, FormatNumberStylesPrintAsPrintf) {
    std::vector<double> values = {0,       0.5,      1,      2.5,     0.125,   1.005,   9.9999995, 999999.5,
                                  1e15,    1e21,     1e300,  1e-300,  4.9e-324, 1.7976931348623157e308,
                                  0.15,    2.675,    1e23,   5e-5,    123456.789,
                                  std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    uint64_t state = 88172645463325252ull;
    for (int i = 0; i < 3000; ++i) {
        NextBits(state);
        double v;
        // Same construction as in the length test, with exponents from -60 to 59.
        const uint64_t bits = (state & 0x800FFFFFFFFFFFFFull) | (uint64_t(0x3FF + int(state % 120) - 60) << 52);
        std::memcpy(&v, &bits, sizeof v);
        values.push_back(v);
    }
    // Halfway between two printed decimals, and a step either side, where a
    // short-cut rounding would go wrong first.
    for (int k = 0; k < 400; ++k) {
        // For k = 1 this is 7.919 + 0.0005 + 1000000 = 1000007.9195, halfway between two texts of
        // three decimals as closely as a double can hold it.
        const double tie = (k * 7919 % 100000) / 1000.0 + 0.0005 + k * 1e6;
        for (double v : {tie, std::nextafter(tie, 0.0), std::nextafter(tie, 1e300)}) values.push_back(v);
    }
    // Exact binary halves: (2k+1)/2^n has n decimals, so it is a true tie one
    // decimal (or significant digit) earlier, where only halves-to-even decide.
    for (int n = 1; n <= 12; ++n)
        for (int k = 0; k < 40; ++k) values.push_back(std::ldexp(2.0 * (k * 37 + 1) + 1, -n) * (k % 3 ? 1 : 1e6));
    // A digit string of nines at every power of ten, where the rounding carries
    // into a new leading digit, and the subnormals.
    for (int e = -320; e <= 300; e += 7)
        for (double v : {9.9995, 9.99949999999, 0.5, 1.0}) values.push_back(v * std::pow(10.0, e));
    for (int i = 0; i < 200; ++i) {
        NextBits(state);
        // The mask clears the sign and exponent bits, and a double with a zero exponent field is
        // subnormal, or zero if the fraction is zero too.
        values.push_back(std::bit_cast<double>(state & 0x000FFFFFFFFFFFFFull));
    }
    values.push_back(-0.0);
    for (double value : values)
        for (char style : {'E', 'F', 'G'})
            for (int digits : {-1, 0, 1, 2, 3, 4, 6, 9, 11, 15, 16, 17, 18, 19, 25, 30}) {
                // The longest text is the largest double in fixed style with 30 decimals: 309
                // digits, a point and 30 more, which fits in 400 bytes.
                char buffer[400], expected[400];
                FormatNumber(buffer, sizeof buffer, value, digits, style, 0);
                const char* format = style == 'E' ? "%s%1.*E" : style == 'F' ? "%s%.*f" : "%s%.*G";
                // The sign is printed apart from the magnitude. Negative zero is not less than 0,
                // so it gets no minus, which plain printf would write. A precision of -1 passed
                // through the star counts as not given, so printf uses 6.
                std::snprintf(expected, sizeof expected, format, value < 0 ? "-" : "", digits, std::fabs(value));
                ASSERT_STREQ(buffer, expected) << value << " " << style << " " << digits;
            }
    // Engineering style without scaling, zeros kept, is the fixed text too,
    // wherever that shows a digit.
    for (double value : values)
        for (int digits : {-1, 0, 1, 3, 6, 12}) {
            // Written as a negated range so that NaN, for which both comparisons are false, is
            // skipped as well. Zero is skipped here too.
            if (!(std::fabs(value) >= 1e-15 && std::fabs(value) < 1e15)) continue;
            char buffer[400], expected[400];
            std::snprintf(expected, sizeof expected, "%s%.*f", value < 0 ? "-" : "", digits, std::fabs(value));
            // Texts with only zeros are left out because such a value is printed in scientific
            // form instead, which the next loops check.
            if (!std::strpbrk(expected, "123456789")) continue;
            FormatNumber(buffer, sizeof buffer, value, digits, 0, kNumNoScaling | kNumKeepZeros);
            ASSERT_STREQ(buffer, expected) << value << " " << digits;
        }
    // A table cell's flags: a value whose decimals would all be zero is
    // written scientific (its exponent stripped when asked), and a buffer too
    // small for the in-place path gives the same text by the general one.
    for (double value : values)
        for (int digits : {-1, 0, 1, 3, 6, 12, 16, 19})
            for (int strip : {0, int{kNumStripExponent}}) {
                const double magnitude = std::fabs(value);
                // Zero is let in this time; infinity and NaN still drop out.
                if (!(magnitude == 0 || (magnitude >= 1e-15 && magnitude < 1e15))) continue;
                char expected[400];
                // Puts down the minus or an empty string, and text then points just past the
                // minus. The digits can so be rewritten and stripped without touching the sign.
                expected[0] = value < 0 ? '-' : 0;
                expected[1] = 0;
                char* text = expected + (value < 0 ? 1 : 0);
                // One byte less than the array, since a minus may already take the first one.
                std::snprintf(text, sizeof expected - 1, "%.*f", digits, magnitude);
                // 5e-5 with 3 digits prints as 0.000, so the expected text becomes 5.000E-05, or
                // 5.000E-5 once stripped. A true zero keeps its 0.000.
                if (magnitude != 0 && !std::strpbrk(text, "123456789")) {
                    std::snprintf(text, sizeof expected - 1, "%.*E", digits, magnitude);
                    if (strip) StripExponentPadding(text);
                }
                const int flags = kNumNoScaling | kNumKeepZeros | strip;
                char wide[400], narrow[40];
                FormatNumber(wide, sizeof wide, value, digits, 0, flags);
                ASSERT_STREQ(wide, expected) << value << " " << digits << " " << strip;
                // Longer texts would be cut and marked in the narrow buffer, so only those that
                // fit with their terminator are compared.
                if (std::strlen(expected) >= sizeof narrow) continue;
                FormatNumber(narrow, sizeof narrow, value, digits, 0, flags);
                ASSERT_STREQ(narrow, expected) << value << " " << digits << " " << strip;
            }
}

// StripExponentPadding drops the plus and the leading zeros of an exponent but leaves one digit,
// so E+00 becomes E0. TrimNumberZeros removes zeros before the number and after its decimals, yet
// keeps the zeros of "100" and leaves "0" for "0.000".
TEST(NumbersTest, TextTrimmers) {
    const struct {
        char* (*trim)(char*);
        const char* in;
        const char* out;
    } cases[] = {
        {StripExponentPadding, "1.5E+03", "1.5E3"},
        {StripExponentPadding, "1.5E-03", "1.5E-3"},
        {StripExponentPadding, "1.5E+00", "1.5E0"},
        {StripExponentPadding, "150", "150"},
        {TrimExponent, "1E+005", "1E5"},
        {TrimExponent, "2e-010", "2e-10"},
        {TrimNumberZeros, "0.50", ".5"},
        {TrimNumberZeros, "007", "7"},
        {TrimNumberZeros, "-0.250E+03", "-.25E+03"},
        {TrimNumberZeros, "0.000", "0"},
        {TrimNumberZeros, "100", "100"},
        {TrimNumberZeros, "2.000", "2"},
    };
    for (const auto& c : cases) {
        char text[32];
        // The trimmers take a writable char*, so each literal is copied first.
        std::strcpy(text, c.in);
        EXPECT_STREQ(c.trim(text), c.out) << c.in;
    }
}

TEST(NumbersTest, ThousandsCommasStopWhenFull) {
    char text[16] = "-1234567.125";
    // The 12 characters grow to 14 with two commas, which fit in 16 bytes with the terminator.
    EXPECT_STREQ(InsertThousandsCommas(text, sizeof text), "-1,234,567.125");
    char small[11] = "1234567";
    // Seven digits and the terminator leave one spare byte of the 9 allowed. Commas go in from the
    // right, so the last group gets the only one.
    EXPECT_STREQ(InsertThousandsCommas(small, 9), "1234,567");
}

TEST(NumbersTest, OrdinalsAndClamps) {
    const struct {
        int n;
        const char* text;
    } ordinals[] = {{1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},     {11, "11th"}, {12, "12th"},
                    {13, "13th"}, {21, "21st"}, {22, "22nd"}, {111, "111th"}, {0, "none"}};
    for (const auto& c : ordinals) {
        char buffer[16];
        // The ending follows the last two digits and not just the last: 21 is "21st", but 11 and
        // 111 take "th". Zero has no ordinal and gives "none".
        EXPECT_STREQ(FormatOrdinal(buffer, sizeof buffer, c.n), c.text);
    }
    const struct {
        double value;
        int result;
    } clamps[] = {{0.7, 0}, {-0.7, 0}, {1.7, 1}, {-1.7, -1}, {3e9, 2147483647}, {-3e9, -2147483647 - 1}};
    // Fractions are cut toward zero, so -1.7 gives -1, and values beyond the int range stop at its
    // ends instead of overflowing.
    for (const auto& c : clamps) EXPECT_EQ(ClampToInt(c.value), c.result) << c.value;
    EXPECT_EQ(ClampToUnsigned(-1), 0u);
    EXPECT_EQ(ClampToUnsigned(5e9), 4294967295u);
    EXPECT_EQ(ClampToUnsigned(7.9), 7u);
}

// The digit count defaults to 3 and is capped at 16, so "e" becomes "3e" and "20E" becomes "16E".
// Unknown letters, blanks and a fraction in the count are dropped: "4.5f" ends as "4f". The result
// is true when the text had to be rewritten.
TEST(NumbersTest, NormalizeFormatSpecCases) {
    const struct {
        const char* in;
        const char* out;
        int digits;
        char style;
        bool changed;
    } cases[] = {
        {"20E", "16E", 16, 'E', true}, {"e", "3e", 3, 'E', true},    {"4x", "4", 4, 0, true},
        {"", "3", 3, 0, true},         {" 5F ", "5F", 5, 'F', true}, {"6G", "6G", 6, 'G', false},
        {"1234", "16", 16, 0, true},   {"17", "16", 16, 0, true},    {"12", "12", 12, 0, false},
        {"4.5f", "4f", 4, 'F', true},
    };
    for (const auto& c : cases) {
        FormatSpec spec;
        std::strcpy(spec.text, c.in);
        EXPECT_EQ(NormalizeFormatSpec(&spec), c.changed) << c.in;
        EXPECT_STREQ(spec.text, c.out) << c.in;
        EXPECT_EQ(spec.digits, c.digits) << c.in;
        EXPECT_EQ(spec.style, c.style) << c.in;
    }
    FormatSpec spec;
    ParseFormatSpec(&spec, "3333333333333E");  // longer than the text field
    // The closing E is lost when the text is cut to the field, so what remains is a long count,
    // capped at 16, with no style letter. That is why the description says Engineering and not
    // Scientific.
    EXPECT_STREQ(spec.text, "16");
    EXPECT_EQ(spec.Describe(), "16 Digit Engineering");
    ParseFormatSpec(&spec, "2E");
    EXPECT_EQ(spec.Describe(), "2 Digit Scientific");
}

// The sample sets the scale for a whole column and the value is then printed in it: sample 1e-3
// shows 0.5 as "500.00m". Without the letter, -4.505e-7 is divided by 1e-3 and printed as
// "-4.505E-4". A sample of 1e20 has no suffix to use, so the value gets an exponent instead.
TEST(NumbersTest, FormatValueWithSpecCases) {
    struct Case {
        const char* spec;
        double sample;
        double value;
        int mode;
        int flags;
        const char* text;
    };
    const Case cases[] = {
        {"3", 1e6, 2.5e6, kFormatFixedScale, 0, "2.500M"},
        {"3", 1e6, 2.5e6, kFormatFixedScale, 2, "2.500MEG"},
        {"3", 1e6, 2.5e6, kFormatFixedScaleNoLetter, 0, "2.500"},
        {"2", 1e-3, 0.5, kFormatFixedScale, 0, "500.00m"},
        {"3", 1e6, 2.5e6, 0, 0, "2.500MEG"},
        {"3", 1e20, 2.5e20, kFormatFixedScale, 0, "2.500E20"},
        {"2E", 1e6, 2.5e6, kFormatFixedScale, 0, "2.50E6"},
        {"1F", 1e6, 2.5e6, 0, 1, "2,500,000.0"},
        {"3", 1, 0, 0, 0, "0.000"},
        // A value too small for the column's scale carries its own, never an
        // exponent and the column's letter together.
        {"3", 1e-3, 1e-100, kFormatFixedScale, 2, "1.000E-100"},
        {"3", 1e-3, -4.505e-7, kFormatFixedScale, 2, "-450.500n"},
        {"3", 1e-3, -4.505e-7, kFormatFixedScaleNoLetter, 2, "-4.505E-4"},
    };
    for (const Case& c : cases) {
        FormatSpec spec;
        ParseFormatSpec(&spec, c.spec);
        // The scale is taken from the sample and not from the value, which is what lets the
        // small-value cases fall outside the column's scale.
        spec.SetScaleForValue(c.sample);
        char buffer[40];
        EXPECT_STREQ(FormatValueWithSpec(&spec, buffer, sizeof buffer, c.value, c.mode, c.flags), c.text)
            << c.spec << " " << c.value << " mode " << c.mode;
    }
}

}  // namespace
