/*
 * Reads the text of a network-parameter file into a TouchstoneData, converts its points to another
 * parameter type and formats points as text again. ReadTouchstoneTable loads the file and hands it
 * to ReadTouchstoneText, which applies the option lines and then collects one matrix per
 * frequency; portCount must be set before either runs. The line and token readers share one
 * position in the text, so a point may run over several lines. Failures of reading and conversion
 * are left in the record through Fail. The writer prints values as stored, so RewriteForFormat has
 * to come first for MA and DB.
 */
#include "models/touchstone.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/messages.h"
#include "core/numbers.h"
#include "core/textfile.h"
#include "core/textinput.h"

namespace models {

namespace {

// clang-format off
const MessageRow kTouchstoneMessageRows[] = {
    {kTsMsgIllegalFormat, "%EIllegal Format %s\nFormat: # [HX/KHZ/MHZ/GHZ/THZ] [S/Y/Z/G/H] [MA/DB/RI] [R n]."},
    {kTsMsgNoTable, "%ECan't find the table in the file %s."},
    {kTsMsgNameInUse, "%EFile name already in use"},
    {kTsMsgWrongPortCount, "%Ewrong number of ports"},
    {kTsMsgBadNumber, "%EExpecting a number pair, found '%s' in the file %s."},
    {kTsMsgNoPortCount, "%EThe name %s does not end in .s<n>p, which gives the number of ports."},
    {kTsMsgReadError, "%ECan't read the file %s."},
    {kTsMsgNoFile, "%EMissing FILE attribute: the name of a Touchstone file (.s<n>p)."},
    {kTsMsgOutOfRange, "%EThe file %s holds a number out of range: %s."},
    {kTsMsgOverflow, "%EThe values of the file %s overflow when converted at %s Hz."},
    {kTsMsgExtraNumbers, "%EThe file %s has more numbers on line %s than its frequency point takes."},
    {kTsMsgTooManyPoints, "%EThe file %s holds too large a table: more than %s."},
};
// clang-format on

// More ports than any measured network has: n^2 values a point would make
// a single line of a file claim gigabytes.
constexpr int kTsMostPorts = 200;
// The reference resistance's number, as long as the field ever was.
constexpr size_t kTsNumberLimit = 99;
// The most frequency points, and values in all, a table may hold. Each point
// is held as a matrix of its own, in the file's parameters and again in Y: a
// text of a few bytes a point would otherwise take some forty times its size
// in memory. Network analysers measure at most some 100,000 points.
constexpr size_t kTsMostPoints = 200000;
// Counts complex matrix elements, not printed numbers. Up to 6 ports the point limit is met first
// (36 * 200,000 = 7,200,000); at 200 ports, with 40,000 values a point, this one stops the table
// at 200 points.
constexpr size_t kTsMostValues = 8000000;

constexpr double kTsDegreesToRadians = 0.017453292519943295;

bool ts_IsBlank(char c) { return c == ' ' || c == '\t'; }
bool ts_IsDigit(char c) { return c >= '0' && c <= '9'; }

// The line without its comment, CR and leading blanks.
std::string_view ts_CleanLine(std::string_view line) {
    // The comment is cut before the trailing blanks are trimmed, so the blanks in front of the '!'
    // go as well. A line that is all comment comes out empty, and ts_Lines passes over it.
    const size_t bang = line.find('!');
    if (bang != std::string_view::npos) line = line.substr(0, bang);
    while (!line.empty() && (line.back() == '\r' || ts_IsBlank(line.back()))) line.remove_suffix(1);
    size_t start = 0;
    while (start < line.size() && ts_IsBlank(line[start])) ++start;
    return line.substr(start);
}

// A whole token as a finite number.
bool ts_Number(const std::string& token, double* value) {
    // strtod would give 0 for an empty token with its end at the token's end, which the test below
    // would accept as a number.
    if (token.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(token.c_str(), &end);
    // The end test refuses text after the number, such as "1.5x"; the finite test refuses "nan",
    // "inf" and overflow such as "1e999". *value is left untouched on failure.
    if (end != token.c_str() + token.size() || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

// The lines of a text one after the other, comments and blank lines left out.
class ts_Lines {
public:
    explicit ts_Lines(std::string_view text) : text_(text) {}
    // The next non-empty cleaned line; false at the end.
    bool Next(std::string_view* line) {
        while (position_ < text_.size()) {
            const size_t end = text_.find('\n', position_);
            const size_t stop = end == std::string_view::npos ? text_.size() : end;
            std::string_view raw = text_.substr(position_, stop - position_);
            // A last line without a newline leaves the position at the text's end, which stops the
            // loop on the next call.
            position_ = stop == text_.size() ? stop : stop + 1;
            // Raw lines are counted, skipped ones too, so that the number in a message matches the
            // line in the file.
            ++number_;
            raw = ts_CleanLine(raw);
            if (!raw.empty()) {
                *line = raw;
                return true;
            }
        }
        return false;
    }

    // The number of the line Next gave last, counted from 1.
    int Number() const { return number_; }

private:
    // Only a view: the text must outlive this reader and the lines it gives out.
    std::string_view text_;
    size_t position_ = 0;
    int number_ = 0;
};

// The numbers of one point: taken from the current line, then from the
// lines that follow.
class ts_Tokens {
public:
    ts_Tokens(ts_Lines& lines, std::string_view first) : lines_(lines), line_(first) {}
    bool Next(std::string& token) {
        for (;;) {
            while (at_ < line_.size() && ts_IsBlank(line_[at_])) ++at_;
            if (at_ < line_.size()) {
                size_t end = at_;
                while (end < line_.size() && !ts_IsBlank(line_[end])) ++end;
                token.assign(line_.substr(at_, end - at_));
                at_ = end;
                return true;
            }
            // Lines taken here are used up for the main reading loop too, as both draw on the same
            // ts_Lines. At the end of the text the token is left as it was.
            if (!lines_.Next(&line_)) return false;
            at_ = 0;
        }
    }
    // Whether the line of the last token holds more.
    bool LineHasMore() {
        while (at_ < line_.size() && ts_IsBlank(line_[at_])) ++at_;
        return at_ < line_.size();
    }

private:
    ts_Lines& lines_;
    std::string_view line_;
    size_t at_ = 0;
};

// Matches `word` at `p` over the word's own length.
bool ts_Matches(const std::string& text, size_t p, const char* word) {
    // `p` may equal the text's length, where nothing matches, but must not exceed it, or compare
    // throws. A word cut short by the text's end does not match.
    return text.compare(p, std::strlen(word), word) == 0;
}

}  // namespace

namespace {

// A text for a message: control bytes (an escape sequence in a damaged file
// would drive the terminal the message is printed on) shown as \xNN.
std::string ts_Printable(const std::string& text) {
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass unchanged, so UTF-8 names stay readable. An escape byte becomes
        // the four characters \x1B.
        if ((byte < 0x20 && c != '\t') || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        } else {
            shown += c;
        }
    }
    return shown;
}

}  // namespace

// Both argument texts are replaced on each call, so none is left over from an earlier failure. The
// id is returned to let a caller record and return in one statement.
int TouchstoneData::Fail(int id, std::string arg, std::string arg2) {
    messageId = id;
    messageArg = ts_Printable(arg);
    messageArg2 = ts_Printable(arg2);
    return id;
}

// Converts all points from the record's own type, then checks the outcome for values out of range.
// `result` is not emptied when that check fails, so callers must go by the return code.
int TouchstoneData::ConvertTo(char target, std::vector<expr::NPortPoint>& result) {
    double failed = 0.0;
    // The conversion's own faults are told here, naming the file and the
    // frequency; the floating-point state is left as it was found, or a later
    // check would report them again as a bare "Floating point" fault.
    std::fexcept_t before;
    std::fegetexceptflag(&before, FE_ALL_EXCEPT);
    std::feclearexcept(FE_ALL_EXCEPT);
    int rc = expr::ConvertNPortParameters(target, type, portCount, reference, points, result, &failed);
    if (!rc) {
        // A conversion can succeed and still give values too large to use; the first such point
        // supplies the frequency for the message.
        for (const expr::NPortPoint& point : result) {
            const bool bad = std::any_of(point.matrix.begin(), point.matrix.end(), [](const ComplexNumber& value) {
                return !NumberInRange(value.re) || !NumberInRange(value.im);
            });
            if (bad) {
                failed = point.frequency;
                rc = kTsMsgOverflow;
                break;
            }
        }
    }
    // Done before any return, so the success and failure paths alike leave the caller's flags as
    // they were.
    std::fesetexceptflag(&before, FE_ALL_EXCEPT);
    // These two faults belong to one frequency, which `failed` holds. The overflow message takes
    // the file name first and the frequency second, in the order of its row's placeholders.
    if (rc == expr::kNPortMsgSingular || rc == kTsMsgOverflow) {
        char text[40];
        std::snprintf(text, sizeof text, "%g", failed);
        return rc == kTsMsgOverflow ? Fail(rc, fileName, text) : Fail(rc, text);
    }
    return rc ? Fail(rc) : 0;
}

int TouchstoneData::ConvertToY(std::vector<expr::NPortPoint>& result) { return ConvertTo('Y', result); }
int TouchstoneData::ConvertToS(std::vector<expr::NPortPoint>& result) { return ConvertTo('S', result); }
int TouchstoneData::ConvertToZ(std::vector<expr::NPortPoint>& result) { return ConvertTo('Z', result); }
int TouchstoneData::ConvertToG(std::vector<expr::NPortPoint>& result) { return ConvertTo('G', result); }
int TouchstoneData::ConvertToH(std::vector<expr::NPortPoint>& result) { return ConvertTo('H', result); }

// `index` must lie within `source`. The result only grows: an index past its end adds default
// points up to it, and existing ones stay.
void TouchstoneData::CopyPoint(std::vector<expr::NPortPoint>& result, const std::vector<expr::NPortPoint>& source,
                               size_t index) {
    if (result.size() <= index) result.resize(index + 1);
    expr::CopyNPortPoint(source[index], result[index]);
}

// Takes the digits between the first and last letter of the extension: "amp.S2P" gives 2. A '/'
// after the last dot means the dot belongs to a folder name, so there is no extension.
int TouchstonePortCount(std::string_view path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) return 0;
    const std::string_view extension = path.substr(dot + 1);
    if (extension.size() < 3 || std::toupper(static_cast<unsigned char>(extension.front())) != 'S' ||
        std::toupper(static_cast<unsigned char>(extension.back())) != 'P')
        return 0;
    int count = 0;
    for (size_t i = 1; i + 1 < extension.size(); ++i) {
        if (!ts_IsDigit(extension[i])) return 0;
        count = count * 10 + (extension[i] - '0');
        // Tested at every digit, so a long row of digits is refused before the count can overflow.
        if (count > kTsMostPorts) return 0;
    }
    return count;
}

// Each pass of the loop tries unit, type, format and reference in that order, and passes repeat
// until the line ends. "R 75 RI MHz" thus takes three passes, one per field. Fields are stored as
// they are met, so a refused line may already have changed some settings.
int ParseTouchstoneOptions(const std::string& line, TouchstoneData& data) {
    std::string text = line;
    // Matching works on an upper-case copy; the message quotes the line as it was written.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    size_t p = text.empty() ? 0 : (text[0] == '#' ? 1 : 0);
    const auto fail = [&] { return data.Fail(kTsMsgIllegalFormat, line); };
    const auto ended = [&](size_t at) { return at >= text.size() || ts_IsBlank(text[at]); };
    const auto skipBlanks = [&](size_t at) {
        while (at < text.size() && ts_IsBlank(text[at])) ++at;
        return at;
    };
    static const struct {
        const char* word;
        double unit;
    } kUnits[] = {{"HZ", 1.0}, {"KHZ", 1e3}, {"MHZ", 1e6}, {"GHZ", 1e9}, {"THZ", 1e12}};
    static const struct {
        const char* word;
        int format;
    } kFormats[] = {{"MA", kTouchstoneMA}, {"RI", kTouchstoneRI}, {"DB", kTouchstoneDB}};
    for (;;) {
        size_t at = skipBlanks(p);
        if (at >= text.size()) return 0;
        const size_t start = at;
        // Units are tried before the type letter, because "GHZ" and "HZ" begin with letters that
        // are also types.
        for (const auto& unit : kUnits)
            if (ts_Matches(text, at, unit.word)) {
                at += std::strlen(unit.word);
                if (!ended(at)) return fail();
                data.frequencyUnit = unit.unit;
                break;
            }
        at = skipBlanks(at);
        if (at < text.size() && std::strchr("SYZHG", text[at])) {
            if (!ended(at + 1)) return fail();
            data.type = text[at++];
        }
        at = skipBlanks(at);
        // Formats are tried before the reference, or the R of "RI" would be taken for a resistance
        // without a number.
        for (const auto& format : kFormats)
            if (ts_Matches(text, at, format.word)) {
                // Every format word has two letters.
                at += 2;
                if (!ended(at)) return fail();
                data.format = format.format;
                break;
            }
        at = skipBlanks(at);
        if (at < text.size() && text[at] == 'R') {
            // The blank after R is optional: "R50" and "R 50" give the same reference.
            at = skipBlanks(at + 1);
            const size_t numberStart = at;
            while (at < text.size() && (ts_IsDigit(text[at]) || std::strchr("+-.E", text[at]))) ++at;
            if (!ended(at) || at == numberStart || at - numberStart > kTsNumberLimit) return fail();
            double reference = 0.0;
            // A reference of 0 or below would divide by zero in every
            // conversion from Z to S.
            if (!ts_Number(text.substr(numberStart, at - numberStart), &reference) || !(reference > 0.0)) return fail();
            data.reference = reference;
        }
        // Nothing matched in this pass, so the word is unknown. Without this return the loop would
        // stay at the same place for good.
        if (at == start) return fail();
        p = at;
    }
}

// Leading blanks are not skipped: at a blank the token is empty and `p` itself comes back, so the
// caller must step over blanks to advance.
const char* ReadTouchstoneToken(const char* p, std::string& token) {
    const char* end = p;
    while (*end && *end != ' ' && *end != '\t' && *end != '\n' && *end != '\r') ++end;
    token.assign(p, end);
    return end;
}

// The factor 0.05 is 1/20, as the decibels are of an amplitude: 20 dB gives a magnitude of 10, and
// with 90 degrees a value of about 0 + 10i.
ComplexNumber DbAngleToComplex(double db, double degrees) {
    const double magnitude = std::pow(10.0, 0.05 * db);
    const double angle = degrees * kTsDegreesToRadians;
    return {magnitude * std::cos(angle), magnitude * std::sin(angle)};
}

void ComplexToDbAngle(const ComplexNumber& value, double* degrees, double* db) {
    *degrees = value.PhaseDegrees();
    // The floor is put on the square, before the root: 1e-50 gives a modulus of 1e-25 and so -500
    // dB. A value of zero would otherwise reach log10 as 0 and give minus infinity.
    const double modulus = std::sqrt(std::fmax(value.re * value.re + value.im * value.im, 1e-50));
    *db = std::fmax(20.0 * std::log10(modulus), -500.0);
}

// Skips text up to the first line that starts with a digit, applying the option lines on the way,
// then reads points until a line starts with something else or the frequency stops rising. The
// settings are reset first, so nothing carries over from an earlier read.
int ReadTouchstoneText(TouchstoneData& data, std::string_view text, std::string* optionLines) {
    data.frequencyUnit = 1e9;
    data.type = 'S';
    data.format = kTouchstoneMA;
    data.reference = 50.0;
    data.points.clear();
    data.messageId = 0;
    data.messageArg.clear();
    data.messageArg2.clear();
    const int n = data.portCount;
    if (n < 1 || n > kTsMostPorts) return data.Fail(kTsMsgNoPortCount, data.fileName);
    const size_t values = static_cast<size_t>(n) * static_cast<size_t>(n);
    // Empties the points on a failure midway, so a caller never finds half a table. The code
    // passes through, which lets Fail be called in the argument.
    const auto failed = [&](int rc) {
        data.points.clear();
        return rc;
    };
    ts_Lines lines(text);
    std::string_view line;
    bool inTable = false;
    double previous = 0.0;
    std::string token;
    // One buffer serves all points, two numbers per matrix element. A point is added to the table
    // only after its numbers have been read and checked.
    std::vector<double> numbers(2 * values);
    while (lines.Next(&line)) {
        if (!inTable) {
            if (line.front() == '#') {
                const std::string option(line);
                if (optionLines) {
                    if (!optionLines->empty()) optionLines->push_back('\n');
                    optionLines->append(option);
                }
                if (int rc = ParseTouchstoneOptions(option, data)) return failed(rc);
                // G and H parameters are accepted for at most two ports. The default type is S, so
                // testing after each option line is enough.
                if (n > 2 && (data.type == 'G' || data.type == 'H'))
                    return failed(data.Fail(expr::kNPortMsgHybridPorts));
                continue;
            }
            if (!ts_IsDigit(line.front())) continue;
            inTable = true;
        } else if (!ts_IsDigit(line.front())) {
            // In the table a '#' line ends the reading as well, so later option lines cannot
            // change the settings under points already read.
            break;
        }
        ts_Tokens tokens(lines, line);
        double frequency = 0.0;
        // Cannot fail, since the line is known to start with a digit.
        tokens.Next(token);
        if (!ts_Number(token, &frequency)) return failed(data.Fail(kTsMsgBadNumber, token, data.fileName));
        frequency *= data.frequencyUnit;
        // A frequency beyond the doubles once scaled by its unit.
        if (!std::isfinite(frequency)) return failed(data.Fail(kTsMsgBadNumber, token, data.fileName));
        if (!NumberInRange(frequency))
            return failed(data.Fail(kTsMsgOutOfRange, data.fileName, "the frequency '" + token + "'"));
        // Kept for the messages below, as `token` is overwritten by the point's numbers.
        const std::string at = token;
        // Frequencies rise: what follows a step back (a noise table) is not
        // part of the network data.
        if (!data.points.empty() && frequency <= previous) break;
        for (double& number : numbers) {
            // The substitute text is no number, so the next test fails and the message says that
            // the end of the file was found.
            if (!tokens.Next(token)) token = "end of file";
            if (!ts_Number(token, &number)) return failed(data.Fail(kTsMsgBadNumber, token, data.fileName));
            if (!NumberInRange(number))
                return failed(data.Fail(kTsMsgOutOfRange, data.fileName, "'" + token + "' at the frequency " + at));
        }
        // A point ends with its line: numbers after it belong to no point.
        if (tokens.LineHasMore())
            return failed(data.Fail(kTsMsgExtraNumbers, data.fileName, std::to_string(lines.Number())));
        // A point at zero frequency is checked but not stored. It is dropped only here, after its
        // numbers are consumed; leaving earlier would make its continuation lines look like new
        // points.
        if (frequency == 0.0) continue;
        previous = frequency;
        if (data.points.size() >= kTsMostPoints)
            return failed(data.Fail(kTsMsgTooManyPoints, data.fileName, std::to_string(kTsMostPoints) + " frequency points"));
        // Tested before the point is added. The product cannot overflow, as the points already
        // held passed the same test and one more adds at most 40,000.
        if ((data.points.size() + 1) * values > kTsMostValues)
            return failed(data.Fail(kTsMsgTooManyPoints, data.fileName, std::to_string(kTsMostValues) + " values"));
        data.points.emplace_back();
        expr::NPortPoint& point = data.points.back();
        point.frequency = frequency;
        expr::AllocatePointMatrix(point, n);
        for (size_t k = 0; k < values; ++k) {
            const double a = numbers[2 * k], b = numbers[2 * k + 1];
            ComplexNumber value{a, b};
            if (data.format == kTouchstoneMA)
                value = {a * std::cos(b * kTsDegreesToRadians), a * std::sin(b * kTsDegreesToRadians)};
            else if (data.format == kTouchstoneDB)
                value = DbAngleToComplex(a, b);
            // Two-port files list N11 N21 N12 N22: column by column.
            const size_t element = n == 2 ? (k % 2) * 2 + k / 2 : k;
            // For two ports k = 0, 1, 2, 3 goes to elements 0, 2, 1, 3, which puts N21 at index 2:
            // the matrix is held row by row. Other port counts are listed in that order already.
            point.matrix[element] = value;
        }
    }
    // Also reached when zero was the only frequency in the file.
    if (data.points.empty()) return data.Fail(kTsMsgNoTable, data.fileName);
    return 0;
}

int ReadTouchstoneTable(TouchstoneData& data, std::string* optionLines) {
    // Through the input gate: a device in the file's place is not read without
    // end, a FIFO not waited on, a file past the bound not taken.
    std::string text;
    if (const int code = ReadInputFile(data.fileName.c_str(), &text)) {
        data.points.clear();
        // These three codes tell why the file was refused and are passed on; any other failure
        // becomes the general read error.
        const bool refused = code == kResultIsFolder || code == kResultNotRegular || code == kResultTooLarge;
        return data.Fail(refused ? code : kTsMsgReadError, data.fileName);
    }
    // A file whose lines end in a lone CR is read as any other text.
    return ReadTouchstoneText(data, ExpandCrLineEnds(std::move(text)), optionLines);
}

// Afterwards `re` holds the modulus or dB and `im` the degrees: 3 + 4i becomes 5 and 53.13 in MA,
// 13.98 and 53.13 in DB. Such points are fit only for printing; a second call or a conversion
// would take them for complex values.
void RewriteForFormat(std::vector<expr::NPortPoint>& points, int format) {
    if (format != kTouchstoneMA && format != kTouchstoneDB) return;
    for (expr::NPortPoint& point : points)
        for (ComplexNumber& value : point.matrix) {
            double degrees = 0.0, db = 0.0;
            if (format == kTouchstoneDB) {
                ComplexToDbAngle(value, &degrees, &db);
                value = {db, degrees};
            } else {
                value = {std::sqrt(value.re * value.re + value.im * value.im), value.PhaseDegrees()};
            }
        }
}

// The unit must be exactly one of the five values. For another the line names no unit, and
// ReadTouchstoneText then assumes GHz. 1e6, 'Y', RI and 75 give "# MHz Y RI R 75".
std::string WriteTouchstoneOptionLine(double frequencyUnit, char type, int format, double reference) {
    std::string line = "# ";
    if (frequencyUnit == 1.0)
        line += "Hz ";
    else if (frequencyUnit == 1e3)
        line += "KHz ";
    else if (frequencyUnit == 1e6)
        line += "MHz ";
    else if (frequencyUnit == 1e9)
        line += "GHz ";
    else if (frequencyUnit == 1e12)
        line += "THz ";
    line += type;
    line += format == kTouchstoneDB ? " DB " : format == kTouchstoneMA ? " MA " : " RI ";
    char number[40];
    std::snprintf(number, sizeof number, "R %g", reference);
    return line + number;
}

// portCount must be at least 1 and each matrix must hold its square in elements. The unit must
// agree with the one in `optionLine`, as the two are not compared here.
std::string FormatTouchstoneFile(const std::vector<expr::NPortPoint>& points, int portCount, double frequencyUnit,
                                 const std::string& optionLine) {
    std::string text = optionLine + "\n";
    char number[96];
    const size_t n = static_cast<size_t>(portCount);
    // Up to four ports a line holds one matrix row. Above that rows run on, four pairs to a line:
    // five ports give 25 pairs on seven lines, the last with one pair.
    const size_t perLine = n < 4 ? n : 4;
    for (const expr::NPortPoint& point : points) {
        std::snprintf(number, sizeof number, "%.16g ", point.frequency / frequencyUnit);
        text += number;
        const size_t count = n * n;
        for (size_t k = 0; k < count; ++k) {
            // The same exchange as in the reader; being its own inverse, it restores the file's
            // order N11 N21 N12 N22.
            const size_t element = n == 2 ? (k % 2) * 2 + k / 2 : k;
            const ComplexNumber& value = point.matrix[element];
            // A two-port point stays on one line, so only its last pair ends with a newline.
            if (n == 2) {
                std::snprintf(number, sizeof number, k + 1 < count ? "%.16g %.16g  " : "%.16g %.16g\n", value.re,
                              value.im);
                text += number;
                continue;
            }
            if (k > 0 && k % perLine == 0) text += "   ";
            std::snprintf(number, sizeof number, "%.16g %.16g  ", value.re, value.im);
            text += number;
            if ((k + 1) % perLine == 0) text += "\n";
        }
        // Closes a last line that was not filled, as with 25 pairs; a full one already has its
        // newline.
        if (n != 2 && count % perLine != 0) text += "\n";
    }
    return text;
}

int WriteTouchstoneFile(const std::vector<expr::NPortPoint>& points, int portCount, double frequencyUnit,
                        const std::string& optionLine, const char* path) {
    // Tested before the file is created, so a file open as a document is not replaced.
    if (FindDocumentByPath(path)) return kTsMsgNameInUse;
    TextFile file;
    if (int rc = file.CreateReplacing(path)) return rc;
    file.PutText(FormatTouchstoneFile(points, portCount, frequencyUnit, optionLine).c_str());
    return file.Close();
}

void RegisterTouchstoneMessages() {
    RegisterMessages(kTouchstoneMessageRows,
                     static_cast<int>(sizeof(kTouchstoneMessageRows) / sizeof(kTouchstoneMessageRows[0])));
}

}  // namespace models
