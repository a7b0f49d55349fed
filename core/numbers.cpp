// Engineering numbers and display formats.
#include "core/numbers.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

const ScaleSuffix kScaleSuffixes[kScaleSuffixCount] = {
    {1e-15, "f", "f"}, {1e-12, "p", "p"}, {1e-9, "n", "n"},  {1e-6, "u", "u"}, {1e-3, "m", "m"},
    {1.0, " ", " "},   {1e3, "K", "K"},   {1e6, "MEG", "M"}, {1e9, "G", "G"},  {1e12, "T", "T"},
};

namespace {

char nm_suffixLetters[kScaleSuffixCount + 3] = "";

inline char nm_Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
inline bool nm_IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool nm_IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Converts the number text [begin, end) with the C locale's point, whatever the
// process locale. Returns false when no number could be read.
bool nm_Convert(const char* begin, const char* end, double* value) {
    bool negative = false;
    if (begin < end && (*begin == '+' || *begin == '-')) {
        negative = *begin == '-';
        ++begin;
    }
    double v = 0;
    auto [ptr, ec] = std::from_chars(begin, end, v, std::chars_format::general);
    (void)ptr;
    if (ec == std::errc::result_out_of_range) {
        // Too small reads as 0; too large is reported by the caller's checks.
        const char* e = begin;
        while (e < end && *e != 'e' && *e != 'E') ++e;
        bool tiny = e + 1 < end && e[1] == '-';
        if (!tiny) return false;
        v = 0;
    } else if (ec != std::errc()) {
        v = 0;  // a lone point or sign
    }
    *value = negative ? -v : v;
    return true;
}

void nm_RemoveAt(char* p, size_t n) { std::memmove(p, p + n, std::strlen(p + n) + 1); }

void nm_TrimBlanks(char* text) {
    char* start = text;
    while (*start == ' ' || *start == '\t') ++start;
    if (start != text) nm_RemoveAt(text, size_t(start - text));
    size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t')) text[--n] = 0;
}

// Marks a text that did not fit: its last two positions become "#" and the end.
void nm_MarkOverflow(char* buffer, size_t size) {
    if (size >= 2) {
        buffer[size - 2] = '#';
        buffer[size - 1] = 0;
    }
}

// ---- exact decimal conversion ----------------------------------------------------
//
// Every table cell and every value put back into a netlist is written here, so
// the conversion works in integers: a double is m·2^e exactly, and m·2^e·10^k
// for |k| <= 27 is one multiplication by 5^k and a shift (or, for k < 0, one
// division) in 128 bits, which gives the rounding digit and the exact rest
// behind it. Halfway cases round to even, as the C library does in its default
// rounding mode. What lies outside that range goes to the standard library's
// exact conversion, and text that is not a number to the C library itself.

using nm_Wide = unsigned __int128;

constexpr int kExactPowers = 28;
constexpr uint64_t kPowersOfFive[kExactPowers] = {
    1ull,
    5ull,
    25ull,
    125ull,
    625ull,
    3125ull,
    15625ull,
    78125ull,
    390625ull,
    1953125ull,
    9765625ull,
    48828125ull,
    244140625ull,
    1220703125ull,
    6103515625ull,
    30517578125ull,
    152587890625ull,
    762939453125ull,
    3814697265625ull,
    19073486328125ull,
    95367431640625ull,
    476837158203125ull,
    2384185791015625ull,
    11920928955078125ull,
    59604644775390625ull,
    298023223876953125ull,
    1490116119384765625ull,
    7450580596923828125ull,
};
constexpr uint64_t kPowersOfTen[20] = {1ull,
                                       10ull,
                                       100ull,
                                       1000ull,
                                       10000ull,
                                       100000ull,
                                       1000000ull,
                                       10000000ull,
                                       100000000ull,
                                       1000000000ull,
                                       10000000000ull,
                                       100000000000ull,
                                       1000000000000ull,
                                       10000000000000ull,
                                       100000000000000ull,
                                       1000000000000000ull,
                                       10000000000000000ull,
                                       100000000000000000ull,
                                       1000000000000000000ull,
                                       10000000000000000000ull};
// The most significant digits a rounded integer may have here.
constexpr int kMostDigits = 19;

// v·10^k for a finite v > 0: its integer part, and whether the fraction behind
// it is below (-1), at (0) or above (1) one half. False when the integer part
// would not fit 64 bits or k is beyond the powers kept.
struct nm_Scaled {
    uint64_t whole = 0;
    int rest = -1;
};

bool nm_ScaleByPowerOfTen(double v, int k, nm_Scaled* out) {
    if (k >= kExactPowers || k <= -kExactPowers) return false;
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    const uint64_t m = biased ? fraction | (uint64_t{1} << 52) : fraction;
    const int e = biased ? biased - 1075 : -1074;
    if (k >= 0) {
        // m·5^k < 2^116: shifted right by 128 or more it leaves less than one half.
        const nm_Wide product = nm_Wide{m} * kPowersOfFive[k];
        const int shift = e + k;
        if (shift >= 0) {
            if (shift >= 64 || (product >> (64 - shift)) != 0) return false;
            out->whole = static_cast<uint64_t>(product << shift);
            out->rest = -1;
            return true;
        }
        const int t = -shift;
        if (t < 64 && (product >> 64) == 0) {
            // The usual case, a few decimals of a modest value: all in 64 bits.
            const uint64_t low = static_cast<uint64_t>(product);
            const uint64_t rest = low & ((uint64_t{1} << t) - 1), half = uint64_t{1} << (t - 1);
            out->whole = low >> t;
            out->rest = rest < half ? -1 : rest == half ? 0 : 1;
            return true;
        }
        if (t >= 128) {
            out->whole = 0;
            out->rest = -1;
            return true;
        }
        const nm_Wide high = product >> t;
        if ((high >> 64) != 0) return false;
        const nm_Wide rest = product - (high << t);
        const nm_Wide half = nm_Wide{1} << (t - 1);
        out->whole = static_cast<uint64_t>(high);
        out->rest = rest < half ? -1 : rest == half ? 0 : 1;
        return true;
    }
    // m·2^e / 10^j = m / (5^j·2^(j-e)); a divisor past 64 bits exceeds 2m.
    const int j = -k;
    const int shift = j - e;
    if (shift <= 0) return false;
    const nm_Wide divisor = shift >= 64 ? ~nm_Wide{0} : nm_Wide{kPowersOfFive[j]} << shift;
    if ((divisor >> 64) != 0) {
        out->whole = 0;
        out->rest = -1;
        return true;
    }
    const uint64_t d = static_cast<uint64_t>(divisor);
    const uint64_t r = m % d;
    out->whole = m / d;
    out->rest = r < d - r ? -1 : r == d - r ? 0 : 1;
    return true;
}

// The scaled value rounded to an integer, halves to even; false on a carry out of 64 bits.
bool nm_Round(const nm_Scaled& s, uint64_t* rounded) {
    const bool up = s.rest > 0 || (s.rest == 0 && (s.whole & 1));
    if (up && s.whole == ~uint64_t{0}) return false;
    *rounded = s.whole + (up ? 1 : 0);
    return true;
}

// How many decimal digits n has (one for zero).
[[gnu::always_inline]] inline int nm_CountDigits(uint64_t n) {
    int count = 1;
    while (count < 20 && n >= kPowersOfTen[count]) ++count;
    return count;
}

// Writes the `count` lowest decimal digits of n backwards, to end just before
// `end`; returns where they begin.
template <class Unsigned>
[[gnu::always_inline]] inline char* nm_DigitsOf(char* end, Unsigned n, int count) {
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    for (; count >= 2; count -= 2) {
        const size_t pair = static_cast<size_t>(n % 100) * 2;
        n /= 100;
        *--end = kPairs[pair + 1];
        *--end = kPairs[pair];
    }
    if (count) *--end = static_cast<char>('0' + n % 10);
    return end;
}

[[gnu::always_inline]] inline char* nm_DigitsBefore(char* end, uint64_t n, int count) {
    // Most numbers written fit 32 bits, whose divisions by constants are the
    // shorter ones (leading zeros come out the same).
    if (n <= UINT32_MAX) return nm_DigitsOf(end, static_cast<uint32_t>(n), count);
    return nm_DigitsOf(end, n, count);
}

// v > 0 rounded to `significant` digits: the digits as one integer and the
// decimal exponent of the first one. False where the integers cannot hold it.
bool nm_RoundSignificant(double v, int significant, uint64_t* digits, int* exponent) {
    if (significant < 1 || significant >= kMostDigits) return false;
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    if (biased == 0) return false;  // subnormal: far beyond the powers kept
    // floor(log10(2^binary)) is the decimal exponent or one below it.
    const int binary = biased - 1023;
    int x = (binary * 78913) >> 18;
    const uint64_t low = kPowersOfTen[significant - 1], high = kPowersOfTen[significant];
    for (int tries = 0; tries < 3; ++tries) {
        nm_Scaled s;
        if (!nm_ScaleByPowerOfTen(v, significant - 1 - x, &s)) return false;
        if (s.whole < low) {
            --x;
            continue;
        }
        if (s.whole >= high) {
            ++x;
            continue;
        }
        uint64_t rounded = 0;
        if (!nm_Round(s, &rounded)) return false;
        if (rounded == high) {
            rounded = low;
            ++x;
        }
        *digits = rounded;
        *exponent = x;
        return true;
    }
    return false;
}

// "E+05", "E-123": at least two exponent digits.
char* nm_PutExponent(char* p, int exponent) {
    *p++ = 'E';
    *p++ = exponent < 0 ? '-' : '+';
    unsigned magnitude = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
    if (magnitude >= 100) {
        *p++ = static_cast<char>('0' + magnitude / 100);
        magnitude %= 100;
    }
    *p++ = static_cast<char>('0' + magnitude / 10);
    *p++ = static_cast<char>('0' + magnitude % 10);
    return p;
}

// "E5", "E-123": the exponent as StripExponentPadding leaves nm_PutExponent's.
char* nm_PutExponentStripped(char* p, int exponent) {
    *p++ = 'E';
    if (exponent < 0) *p++ = '-';
    const unsigned magnitude = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
    const int count = magnitude >= 100 ? 3 : magnitude >= 10 ? 2 : 1;
    p += count;
    nm_DigitsBefore(p, magnitude, count);
    return p;
}

// The longest text the writers below put down for a precision they take.
constexpr size_t kLongestShortText = 64;

// v >= 0 times 10^precision rounded to an integer, halves to even; false
// where the integers cannot hold it.
bool nm_RoundFixed(double v, int precision, uint64_t* rounded) {
    *rounded = 0;
    if (v == 0) return true;
    nm_Scaled s;
    return nm_ScaleByPowerOfTen(v, precision, &s) && nm_Round(s, rounded);
}

// %.*f of the value nm_RoundFixed rounded; returns the text's length.
int nm_WriteFixedRounded(char* out, int precision, uint64_t rounded) {
    // The integer part and the decimals apart: past 19 decimals all of it is decimals.
    uint64_t integer = 0, decimals = rounded;
    if (precision < 20) {
        integer = rounded / kPowersOfTen[precision];
        decimals = rounded % kPowersOfTen[precision];
    }
    const int whole = nm_CountDigits(integer);
    char* end = out + whole + (precision > 0 ? precision + 1 : 0);
    *end = 0;
    char* p = nm_DigitsBefore(end, decimals, precision);
    if (precision > 0) *--p = '.';
    nm_DigitsBefore(p, integer, whole);
    return static_cast<int>(end - out);
}

// %.*f of v >= 0 with precision < kExactPowers; -1 where the integers cannot hold it.
int nm_WriteFixed(char* out, int precision, double v) {
    uint64_t rounded = 0;
    if (!nm_RoundFixed(v, precision, &rounded)) return -1;
    return nm_WriteFixedRounded(out, precision, rounded);
}

// %.*E of v >= 0, its exponent stripped of padding when asked; -1 where the
// integers cannot hold it.
int nm_WriteScientific(char* out, int precision, double v, bool stripped = false) {
    if (precision + 1 >= kMostDigits) return -1;
    uint64_t rounded = 0;
    int exponent = 0;
    if (v != 0 && !nm_RoundSignificant(v, precision + 1, &rounded, &exponent)) return -1;
    char* end = out + 1 + (precision > 0 ? precision + 1 : 0);
    char* p = nm_DigitsBefore(end, rounded, precision);
    if (precision > 0) *--p = '.';
    nm_DigitsBefore(p, rounded / kPowersOfTen[precision], 1);
    end = stripped ? nm_PutExponentStripped(end, exponent) : nm_PutExponent(end, exponent);
    *end = 0;
    return static_cast<int>(end - out);
}

// %.*G of v >= 0: the significant digits rounded once, then laid out fixed or
// scientific by their exponent, without trailing zeros; -1 where the integers
// cannot hold it.
int nm_WriteGeneral(char* out, int precision, double v) {
    const int significant = precision == 0 ? 1 : precision;
    if (significant >= kMostDigits) return -1;
    uint64_t rounded = 0;
    int exponent = 0;
    if (v != 0 && !nm_RoundSignificant(v, significant, &rounded, &exponent)) return -1;
    int kept = significant;
    while (kept > 1 && rounded % 10 == 0) {
        rounded /= 10;
        --kept;
    }
    char* p = out;
    if (exponent < -4 || exponent >= significant) {
        char* end = p + 1 + (kept > 1 ? kept : 0);
        char* q = nm_DigitsBefore(end, rounded, kept - 1);
        if (kept > 1) *--q = '.';
        nm_DigitsBefore(q, rounded / kPowersOfTen[kept - 1], 1);
        p = nm_PutExponent(end, exponent);
    } else if (exponent < 0) {
        *p++ = '0';
        *p++ = '.';
        for (int i = -1; i > exponent; --i) *p++ = '0';
        p = nm_DigitsBefore(p + kept, rounded, kept) + kept;
    } else if (kept > exponent + 1) {
        // exponent + 1 digits before the point, the rest after it.
        const int after = kept - exponent - 1;
        char* end = p + kept + 1;
        char* q = nm_DigitsBefore(end, rounded, after);
        *--q = '.';
        nm_DigitsBefore(q, rounded / kPowersOfTen[after], exponent + 1);
        p = end;
    } else {
        // A whole number: zeros where trailing ones went.
        p = nm_DigitsBefore(p + kept, rounded, kept) + kept;
        for (int i = kept; i <= exponent; ++i) *p++ = '0';
    }
    *p = 0;
    return static_cast<int>(p - out);
}

const char* nm_PrintfFormat(char conversion) {
    return conversion == 'f' ? "%.*f" : conversion == 'E' ? "%.*E" : "%.*G";
}

// The standard library's exact conversion, for what the integers above cannot
// hold, and the C library for what is not a number; as nm_PrintLikePrintf.
[[gnu::noinline]] int nm_PrintByLibrary(char* out, size_t room, char conversion, int digits, double value) {
    if (!std::isfinite(value)) return std::snprintf(out, room, nm_PrintfFormat(conversion), digits, value);
    const int precision = digits < 0 ? 6 : digits;
    const std::chars_format format = conversion == 'f'   ? std::chars_format::fixed
                                     : conversion == 'E' ? std::chars_format::scientific
                                                         : std::chars_format::general;
    // Room for the longest fixed text of a double.
    std::vector<char> text(static_cast<size_t>(precision) + 400);
    const std::to_chars_result written =
        std::to_chars(text.data(), text.data() + text.size(), value, format, precision);
    if (written.ec != std::errc()) return std::snprintf(out, room, nm_PrintfFormat(conversion), digits, value);
    if (conversion != 'f')
        for (char* c = text.data(); c < written.ptr; ++c)
            if (*c == 'e') *c = 'E';
    const size_t length = static_cast<size_t>(written.ptr - text.data());
    if (room > 0) {
        const size_t copied = std::min(length, room - 1);
        std::memcpy(out, text.data(), copied);
        out[copied] = 0;
    }
    return static_cast<int>(length);
}

// Writes `value` as snprintf(out, room, "%.*<conversion>", digits, value)
// does in the C locale, for conversion 'E', 'f' or 'G', and returns the same
// length (that of the whole text, even when only its start fitted). The point
// is always ".": the reader takes no other, whatever the process locale.
int nm_PrintLikePrintf(char* out, size_t room, char conversion, int digits, double value) {
    // A negative precision is taken as if none was given.
    const int precision = digits < 0 ? 6 : digits;
    if (!std::isfinite(value) || precision >= kExactPowers - 1)
        return nm_PrintByLibrary(out, room, conversion, digits, value);
    // Short texts go straight to their place when it is large enough.
    char local[kLongestShortText];
    char* text = room >= kLongestShortText ? out : local;
    const bool negative = std::signbit(value);
    if (negative) *text = '-';
    char* digitsAt = text + (negative ? 1 : 0);
    const double magnitude = std::fabs(value);
    const int n = conversion == 'f'   ? nm_WriteFixed(digitsAt, precision, magnitude)
                  : conversion == 'E' ? nm_WriteScientific(digitsAt, precision, magnitude)
                                      : nm_WriteGeneral(digitsAt, precision, magnitude);
    if (n < 0) return nm_PrintByLibrary(out, room, conversion, digits, value);
    const size_t length = static_cast<size_t>(n) + (negative ? 1 : 0);
    if (text == local && room > 0) {
        const size_t copied = std::min(length, room - 1);
        std::memcpy(out, text, copied);
        out[copied] = 0;
    }
    return static_cast<int>(length);
}

// The length of a printed text, and whether all of it fitted.
struct nm_Printed {
    size_t length = 0;
    bool fits = true;
};

nm_Printed nm_Print(char* out, size_t room, char conversion, int digits, double value) {
    const int n = nm_PrintLikePrintf(out, room, conversion, digits, value);
    if (n >= 0 && static_cast<size_t>(n) < room) return {static_cast<size_t>(n), true};
    return {std::strlen(out), false};
}

// floor(log10(magnitude)) for a finite magnitude > 0, as the library's log10
// gives it: from the binary exponent and a table of powers of ten, and from
// log10 itself within a hair of a power of ten, where its rounding decides.
constexpr int kTenLow = -40, kTenHigh = 21;
struct nm_PowersOfTen {
    double value[kTenHigh - kTenLow + 1] = {};
    constexpr nm_PowersOfTen() {
        double up = 1;
        for (int n = 0; n <= kTenHigh; ++n, up *= 10) value[n - kTenLow] = up;
        double exact = 1;
        for (int n = 1; n <= -kTenLow; ++n) {
            exact *= 10;
            value[-n - kTenLow] = 1 / exact;
        }
    }
};
constexpr nm_PowersOfTen kTens;

int nm_DecimalExponent(double magnitude) {
    if (magnitude >= 1e-39 && magnitude < 1e20) {
        const int binary = static_cast<int>((std::bit_cast<uint64_t>(magnitude) >> 52) & 0x7ff) - 1023;
        int e = (binary * 78913) >> 18;  // the exponent or one below it
        if (magnitude >= kTens.value[e + 1 - kTenLow]) ++e;
        constexpr double kHair = 1e-12;
        if (magnitude >= kTens.value[e - kTenLow] * (1 + kHair) &&
            magnitude <= kTens.value[e + 1 - kTenLow] * (1 - kHair))
            return e;
    }
    return static_cast<int>(std::floor(std::log10(magnitude)));
}

bool nm_ReadsAsZero(const char* text) {
    for (const char* p = text; *p && *p != 'e' && *p != 'E'; ++p)
        if (*p >= '1' && *p <= '9') return false;
    return true;
}

}  // namespace

// ---- scale suffixes ---------------------------------------------------------------

void BuildSuffixLetters() {
    int n = 0;
    for (const ScaleSuffix& row : kScaleSuffixes)
        if (row.suffix[0] != ' ') nm_suffixLetters[n++] = nm_Upper(row.suffix[0]);
    nm_suffixLetters[n++] = 'R';
    nm_suffixLetters[n++] = 'V';
    nm_suffixLetters[n] = 0;
}

const char* SuffixLetters() {
    // Built once, by whichever thread asks first when start-up has not: two
    // compiles on two threads never build it at once.
    static const bool built = [] {
        if (!nm_suffixLetters[0]) BuildSuffixLetters();
        return true;
    }();
    (void)built;
    return nm_suffixLetters;
}

bool IsSuffixLetter(char c) { return c && std::strchr(SuffixLetters(), nm_Upper(c)) != nullptr; }

// ---- parsing ------------------------------------------------------------------------

int ParseScaleSuffix(double* scale, const char* text) {
    *scale = 1.0;
    if (!text || !*text) return 0;
    if (nm_Upper(text[0]) == 'M' && nm_Upper(text[1]) == 'E' && nm_Upper(text[2]) == 'G') {
        *scale = 1e6;
        return 3;
    }
    char c = nm_Upper(text[0]);
    for (const ScaleSuffix& row : kScaleSuffixes) {
        if (nm_Upper(row.suffix[0]) == c) {
            *scale = row.scale;
            return 1;
        }
    }
    return 0;
}

double ParseNumber(const char* text, int* error) { return ParseNumber(text, error, nullptr); }

double ParseNumber(const char* text, int* error, bool* cycles) {
    int localError = 0;
    int& err = error ? *error : localError;
    err = 0;
    bool localCycles = false;
    bool& cycleUnit = cycles ? *cycles : localCycles;
    cycleUnit = false;
    if (!text) return 0;
    const char* p = text;
    while (*p == ' ') ++p;
    const char* start = p;

    if (*p == '+' || *p == '-') ++p;
    bool leadingPoint = *p == '.';
    if (leadingPoint) ++p;
    while (nm_IsDigit(*p)) ++p;
    if (!leadingPoint && *p == '.') {
        ++p;
        while (nm_IsDigit(*p)) ++p;
    }
    if (p == start) {
        err = 1;
        return 0;
    }
    // An exponent needs a digit in front of it: "E5" alone is no number.
    bool haveDigit = false;
    for (const char* q = start; q < p; ++q) haveDigit |= nm_IsDigit(*q);
    if (haveDigit && (*p == 'E' || *p == 'e')) {
        const char* q = p + 1;
        bool negativeExponent = false;
        if (*q == '+' || *q == '-') negativeExponent = *q++ == '-';
        long exponent = 0;
        while (nm_IsDigit(*q)) {
            if (exponent < 100000) exponent = exponent * 10 + (*q - '0');
            ++q;
        }
        if (!negativeExponent && exponent > 300) {
            err = 1;
            return 0;
        }
        p = q;
    }
    const char* numberEnd = p;
    double value = 0;
    if (!nm_Convert(start, numberEnd, &value) || !NumberInRange(value)) {
        err = 1;
        return 0;
    }
    if (!*p) return value;

    double scale = 1.0;
    int length;
    if (*p == 'R' || *p == 'V') {
        length = 1;
    } else {
        length = ParseScaleSuffix(&scale, p);
    }
    // A scale letter between digits is the decimal point: 4K7, 2R2, 1MEG5.
    if (length > 0 && *p != ' ' && nm_IsDigit(p[length]) && numberEnd - start < 100) {
        char rebuilt[128];
        size_t n = size_t(numberEnd - start);
        std::memcpy(rebuilt, start, n);
        rebuilt[n++] = '.';
        const char* q = p + length;
        while (nm_IsDigit(*q) && n < sizeof rebuilt - 1) rebuilt[n++] = *q++;
        while (nm_IsDigit(*q)) ++q;
        if (!nm_Convert(rebuilt, rebuilt + n, &value)) {
            err = 1;
            return 0;
        }
        p = q;
    } else {
        p += length;
    }

    if (*p == 'C' || *p == 'c') cycleUnit = true;
    while (nm_IsLetter(*p) || *p == '_') ++p;
    while (*p == ' ') ++p;
    if (!NumberInRange(value * scale)) {
        err = 1;
        return 0;
    }
    if (*p) err = 1;
    return value * scale;
}

// ---- formatting ---------------------------------------------------------------------

const char* ChooseEngineeringScale(double* multiplier, int flags, double value, int digits) {
    *multiplier = 1.0;
    double magnitude = std::fabs(value);
    if (magnitude == 0 || !std::isfinite(magnitude)) return " ";
    int e = nm_DecimalExponent(magnitude);
    if (digits + e < -18 || e > 16) return " ";
    if (e % 3 != 0 && magnitude < 1) e -= 3;
    int row = e / 3 + kUnitScaleRow;
    // Below the smallest suffix the value goes to its scientific text: scaled
    // to femto it kept but a digit or two of itself (5.87E-19 showed 0.001f).
    if (row < 0) return " ";
    if (row > kScaleSuffixCount - 1) row = kScaleSuffixCount - 1;
    *multiplier = 1.0 / kScaleSuffixes[row].scale;
    return (flags & kNumCommasOrAlternate) ? kScaleSuffixes[row].alternate : kScaleSuffixes[row].suffix;
}

namespace {

// FormatNumber for size > 0, returning the length of the text.
size_t nm_FormatNumber(char* buffer, size_t size, double value, int digits, char style, int flags) {
    buffer[0] = 0;
    char* out = buffer;
    size_t room = size;
    if (value < 0 || (flags & kNumLeadingBlank)) {
        if (size < 2) return 0;
        *out++ = value < 0 ? '-' : ' ';
        *out = 0;
        --room;
    }
    const size_t lead = static_cast<size_t>(out - buffer);
    const double magnitude = std::fabs(value);
    nm_Printed printed;
    switch (style) {
    case 'E':
    case 'e':
        printed = nm_Print(out, room, 'E', digits, magnitude);
        if (flags & kNumStripExponent) StripExponentPadding(out);
        return std::strlen(buffer);
    case 'F':
    case 'f':
        // Fixed text holds no exponent to strip.
        printed = nm_Print(out, room, 'f', digits, magnitude);
        if (flags & kNumCommasOrAlternate) {
            InsertThousandsCommas(out, room);
            printed.length = std::strlen(out);
        }
        if (!printed.fits) {
            nm_MarkOverflow(buffer, size);
            return std::strlen(buffer);
        }
        return lead + printed.length;
    case 'G':
    case 'g':
        printed = nm_Print(out, room, 'G', digits, magnitude);
        if (flags & kNumStripExponent) StripExponentPadding(out);
        return std::strlen(buffer);
    default: break;
    }

    double multiplier = 1.0;
    const char* suffix = "";
    if (!(flags & kNumNoScaling)) suffix = ChooseEngineeringScale(&multiplier, flags, value, digits);
    if (multiplier == 1.0 && magnitude != 0 && (magnitude < 1e-15 || magnitude >= 1e15)) {
        nm_Print(out, room, 'E', digits, magnitude);
        if (flags & kNumStripExponent) StripExponentPadding(out);
        return std::strlen(buffer);
    }
    if (digits == -1) digits = 6;
    // A table's cells (a fixed scale, no suffix, every decimal kept) are most
    // of what a run writes: their digits are rounded once and put in place,
    // and a value whose decimals would all be zero goes straight to its
    // scientific text, where the general path below would print it twice.
    constexpr int kCellFlags = kNumNoScaling | kNumKeepZeros;
    uint64_t rounded = 0;
    if ((flags & kCellFlags) == kCellFlags && digits >= 0 && digits < 20 && room >= kLongestShortText &&
        std::isfinite(magnitude) && nm_RoundFixed(magnitude, digits, &rounded)) {
        if (rounded != 0 || magnitude == 0) return lead + static_cast<size_t>(nm_WriteFixedRounded(out, digits, rounded));
        const int n = nm_WriteScientific(out, digits, magnitude, (flags & kNumStripExponent) != 0);
        if (n >= 0) return lead + static_cast<size_t>(n);
        nm_Print(out, room, 'E', digits, magnitude);
        if (flags & kNumStripExponent) StripExponentPadding(out);
        return std::strlen(buffer);
    }
    printed = nm_Print(out, room, 'f', digits, magnitude * multiplier);
    size_t used = printed.length;
    if (!(flags & kNumKeepZeros) && std::memchr(out, '.', used)) {
        while (used > 0 && out[used - 1] == '0') out[--used] = 0;
        if (used > 0 && out[used - 1] == '.') out[--used] = 0;
    }
    // The fixed text and the scale suffixes hold no exponent ("MEG" has no
    // sign or zero after its E); the scientific text put in place of a value
    // too small for its decimals does.
    bool exponent = false;
    if (magnitude != 0 && nm_ReadsAsZero(out)) {
        printed = nm_Print(out, room, 'E', digits, magnitude);
        used = printed.length;
        suffix = "";
        exponent = true;
    }
    size_t suffixLength = 0;
    while (suffix[suffixLength]) ++suffixLength;
    if (used + suffixLength < room) {
        for (size_t i = 0; i <= suffixLength; ++i) out[used + i] = suffix[i];
        used += suffixLength;
    } else {
        printed.fits = false;
    }
    if (exponent && (flags & kNumStripExponent)) {
        StripExponentPadding(out);
        used = std::strlen(out);
    }
    if (!printed.fits) {
        nm_MarkOverflow(buffer, size);
        return std::strlen(buffer);
    }
    return lead + used;
}

}  // namespace

char* FormatNumber(char* buffer, size_t size, double value, int digits, char style, int flags) {
    if (buffer && size) nm_FormatNumber(buffer, size, value, digits, style, flags);
    return buffer;
}

size_t FormatNumberLength(char* buffer, size_t size, double value, int digits, char style, int flags) {
    return buffer && size ? nm_FormatNumber(buffer, size, value, digits, style, flags) : 0;
}

char* StripExponentPadding(char* text) {
    if (!text) return text;
    char* e = text;
    while (*e && *e != 'E' && *e != 'e') ++e;
    if (!*e) return text;
    char* p = e + 1;
    if (*p == '+')
        nm_RemoveAt(p, 1);
    else if (*p == '-')
        ++p;
    // Keep the last exponent digit: 1E+00 becomes 1E0, not 1E.
    if (*p == '0' && nm_IsDigit(p[1])) nm_RemoveAt(p, 1);
    return text;
}

char* TrimExponent(char* text) {
    StripExponentPadding(text);
    StripExponentPadding(text);
    if (!text) return text;
    for (char* p = text; *p; ++p) {
        if ((*p == 'e' || *p == 'E') && p[1] == '0' && nm_IsDigit(p[2])) {
            nm_RemoveAt(p + 1, 1);
            break;
        }
    }
    return text;
}

char* TrimNumberZeros(char* text) {
    if (!text) return text;
    char exponent[64] = "";
    char* e = text;
    while (*e && *e != 'E' && *e != 'e') ++e;
    if (*e) {
        std::snprintf(exponent, sizeof exponent, "%s", e);
        *e = 0;
    }
    char* body = text[0] == '-' ? text + 1 : text;
    size_t zeros = 0;
    while (body[zeros] == '0' && body[zeros + 1]) ++zeros;
    if (zeros) nm_RemoveAt(body, zeros);
    if (std::strchr(text, '.')) {
        size_t n = std::strlen(text);
        while (n > 0 && text[n - 1] == '0') text[--n] = 0;
        if (n > 0 && text[n - 1] == '.') text[--n] = 0;
    }
    if (!*text) std::strcpy(text, "0");
    std::strcat(text, exponent);
    return text;
}

char* InsertThousandsCommas(char* text, size_t size) {
    if (!text) return text;
    char* point = std::strchr(text, '.');
    char* end = point ? point : text + std::strlen(text);
    char* p = end;
    int count = 0;
    while (p > text && nm_IsDigit(p[-1])) {
        --p;
        if (++count == 3 && p > text && nm_IsDigit(p[-1])) {
            size_t length = std::strlen(text);
            if (length + 2 > size) break;
            std::memmove(p + 1, p, size_t(text + length - p) + 1);
            *p = ',';
            count = 0;
        }
    }
    return text;
}

char* FormatOrdinal(char* buffer, size_t size, int n) {
    if (!buffer || size == 0) return buffer;
    if (n == 0) {
        std::snprintf(buffer, size, "none");
        return buffer;
    }
    long long v = n < 0 ? -(long long)n : n;
    int last = int(v % 10), lastTwo = int(v % 100);
    const char* ending = "th";
    if (last == 1 && lastTwo != 11)
        ending = "st";
    else if (last == 2 && lastTwo != 12)
        ending = "nd";
    else if (last == 3 && lastTwo != 13)
        ending = "rd";
    std::snprintf(buffer, size, "%d%s", n, ending);
    return buffer;
}

int ClampToInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return 2147483647;
    if (value <= -2147483648.0) return -2147483647 - 1;
    return int(value);
}

uint32_t ClampToUnsigned(double value) {
    if (std::isnan(value) || value <= 0) return 0;
    if (value >= 4294967295.0) return 4294967295u;
    return uint32_t(value);
}

char* IntToText(char* buffer, size_t size, int n) {
    if (buffer && size) std::snprintf(buffer, size, "%d", n);
    return buffer;
}

// ---- display formats ----------------------------------------------------------------

bool NormalizeFormatSpec(FormatSpec* spec) {
    char original[sizeof spec->text];
    std::memcpy(original, spec->text, sizeof original);
    original[sizeof original - 1] = 0;

    char text[sizeof spec->text];
    std::memcpy(text, original, sizeof text);
    nm_TrimBlanks(text);

    char* letter = nullptr;
    for (char wanted : {'E', 'G', 'F'}) {
        for (char* p = text; *p && !letter; ++p)
            if (nm_Upper(*p) == wanted) letter = p;
        if (letter) break;
    }
    char result[sizeof spec->text];
    if (letter) {
        char typed = *letter;
        if (nm_IsDigit(text[0])) {
            size_t n = 0;
            long number = 0;
            while (nm_IsDigit(text[n])) {
                if (number <= 16) number = number * 10 + (text[n] - '0');
                ++n;
            }
            if (number > 16)
                std::snprintf(result, sizeof result, "16%c", typed);
            else
                std::snprintf(result, sizeof result, "%.*s%c", int(n), text, typed);
        } else {
            std::snprintf(result, sizeof result, "3%c", typed);
        }
    } else {
        long number = 0;
        size_t n = 0;
        while (nm_IsDigit(text[n])) {
            if (number <= 16) number = number * 10 + (text[n] - '0');
            ++n;
        }
        if (std::strlen(text) > 3 || number > 16)
            std::snprintf(result, sizeof result, "16");
        else
            std::snprintf(result, sizeof result, "%.*s", int(n), text);
        if (!result[0]) std::snprintf(result, sizeof result, "3");
    }
    std::memcpy(spec->text, result, sizeof result);

    int digits = 0;
    for (const char* p = spec->text; nm_IsDigit(*p); ++p) digits = digits * 10 + (*p - '0');
    spec->digits = int16_t(digits > 16 ? 16 : digits);
    spec->style = 0;
    for (char wanted : {'F', 'E', 'G'})
        for (const char* p = spec->text; *p; ++p)
            if (nm_Upper(*p) == wanted) spec->style = int16_t(wanted);
    return std::strcmp(original, spec->text) != 0;
}

void ParseFormatSpec(FormatSpec* spec, const char* text) {
    std::snprintf(spec->text, sizeof spec->text, "%.9s", text ? text : "");
    NormalizeFormatSpec(spec);
}

void FormatSpec::SetScaleForValue(double sample) {
    double multiplier = 1.0;
    const char* suffix = ChooseEngineeringScale(&multiplier, kNumCommasOrAlternate, sample, digits);
    double magnitude = std::fabs(sample);
    forcedExponent = magnitude != 0 && (magnitude < 1e-15 || magnitude > 1e15);
    if (style == 'E' || style == 'F') {
        scale = 1.0;
        scaleLetter = 0;
    } else {
        scale = multiplier;
        scaleLetter = suffix[0] == ' ' ? 0 : suffix[0];
    }
}

std::string FormatSpec::Describe() const {
    const char* name = style == 'E'   ? "Scientific"
                       : style == 'F' ? "Decimal"
                       : style == 'G' ? "Default"
                                      : "Engineering";
    char text[48];
    std::snprintf(text, sizeof text, "%d Digit %s", int(digits), name);
    return text;
}

char* FormatValueWithSpec(const FormatSpec* spec, char* buffer, size_t size, double value, int mode, int flags) {
    if (!buffer || size == 0) return buffer;
    size_t length = 0;
    if (spec->forcedExponent) {
        length = nm_FormatNumber(buffer, size, value, spec->digits, 'E', flags | 0x14);
    } else if (mode & (kFormatFixedScale | kFormatFixedScaleNoLetter)) {
        length = nm_FormatNumber(buffer, size, value * spec->scale, spec->digits, char(spec->style), flags | 0x34);
        // A value too small for the fixed scale's decimals came out with an
        // exponent: the letter after it would scale it twice ("1.000E-97m"),
        // so such a value carries its own scale instead.
        if (!(mode & kFormatFixedScaleNoLetter) && spec->scaleLetter && std::memchr(buffer, 'E', length))
            length = nm_FormatNumber(buffer, size, value, spec->digits, char(spec->style), flags | 0x14);
        else if (!(mode & kFormatFixedScaleNoLetter) && spec->scaleLetter) {
            // Put down by hand: a copy of a length known only here was a library call per cell.
            const bool mega = spec->scaleLetter == 'M' && flags == 2;
            const size_t letterLength = mega ? 3 : 1;
            if (length + letterLength < size) {
                if (mega) {
                    buffer[length] = 'M';
                    buffer[length + 1] = 'E';
                    buffer[length + 2] = 'G';
                } else {
                    buffer[length] = spec->scaleLetter;
                }
                length += letterLength;
                buffer[length] = 0;
            }
        }
    } else {
        length = nm_FormatNumber(buffer, size, value, spec->digits, char(spec->style), flags | 0x14);
    }
    // Blanks only ever stand first (the sign's place) or last (the unit suffix).
    if (length > 0 && (buffer[0] == ' ' || buffer[0] == '\t' || buffer[length - 1] == ' ' || buffer[length - 1] == '\t'))
        nm_TrimBlanks(buffer);
    return buffer;
}
