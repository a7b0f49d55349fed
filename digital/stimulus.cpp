/*
 * Reads digital stimuli from two sources, a command program or a table file, into one kind of
 * StimulusRecord, and plays such a record into per-pin level changes. Both parsers append commands
 * to the record, with values already expanded to one character per bit and times in seconds, so
 * playback does not care where a record came from. Loops are stored as indexes between commands,
 * and playback follows them with counters kept in the commands themselves. Random bits stay as '?'
 * until they are played or compared. A parser fills a local record and hands it over only on
 * success; faults come back through StimulusError.
 */
#include "digital/stimulus.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/result.h"
#include "core/textinput.h"
#include "expr/runstate.h"
#include "expr/stateful.h"

namespace digital {

namespace {

constexpr int kMaxLabels = 50;
constexpr int kMaxRepeatNesting = 20;
constexpr int kMaxWidth = 32;
constexpr uint32_t kNominalEndTicks = 1000000000u;
// A program whose time stops advancing (a GOTO UNTIL that is never met, with
// zero delays, or steps far below a tick) must not hang the run: playback
// ends after this many steps on one tick, and after kMaxPlaySteps in all.
constexpr long kMaxStepsPerTick = 10000;
constexpr long kMaxPlaySteps = 50000000;

const MessageRow kStimulusMessageRows[] = {
    {13181, "%EStimulus pin count does not match format statement."},
    {13182, "%EEmpty loop."},
    {13183, "%ENo Label."},
    {13184, "%EUNTIL must be followed by GT,GE,LT or LE."},
    {13185, "%EExpecting GOTO, INCR, DECR or a value to follow time value."},
    {13186, "%EIllegal Goto statement."},
    {13190, "%EIllegal digit <format array>."},
    {13191, "%EToo many labels."},
    {13192, "%EInvalid value '%s'."},
    {13193, "%EWidth too large."},
    {13194, "%ETime must be in ascending order."},
    {13195, "%EREPEAT nesting too deep."},
    {13196, "%EExpecting <n> TIMES or FOREVER to follow REPEAT."},
    {13197, "%EIllegal repeat statement."},
    {13198, "%EENDREPEAT without a matching REPEAT."},
    {13199, "%EREPEAT without a matching ENDREPEAT."},
    {13200, "%EMissing <format array>."},
    {13201, "%EMissing 'BY'."},
    {13202, "%EMissing <time>."},
    {13203, "%EMissing <label name>."},
    {13204, "%EMissing 'TIMES'."},
    {13206, "%ELABEL not allowed in REPEAT."},
    {13207, "%ETIMESTEP must be > 0."},
    {11905, "%EUnknown command found '%s' in stim."},
    {13252, "%EMissing %s signal name."},
    {13253, "%ETIMESCALE must appear on separate line."},
    {13254, "%ENumber of signal names not equal to number of values %s."},
    {13255, "%ENode %s not found in STIM file %s."},
    {13256, "%EToo many signals in header, exceeded %d max."},
    {13257, "%EExpecting '=' to follow 'TIMESCALE'."},
    {13258, "Either the required blank line separating the header from the data is missing and or the data itself is "
            "missing."},
};

// Characters past this length on a line are dropped before the line is parsed.
constexpr size_t kMaxFileLine = 500;
constexpr int kMaxFileSignals = 256;

std::string st_Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Words of a program: blank-separated, "=" and "," as blanks (LABEL=name).
std::vector<std::string> st_Tokens(const std::string& text) {
    std::vector<std::string> tokens;
    std::string word;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)) || c == '=' || c == ',') {
            // Upper case here makes keywords, label names and values independent of how they were
            // typed: "Label=a" gives LABEL and A. Empty words are not stored, so later code can
            // read a token's first character.
            if (!word.empty()) tokens.push_back(st_Upper(word));
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    if (!word.empty()) tokens.push_back(st_Upper(word));
    return tokens;
}

// Tells a time from a keyword by its first character alone; st_ReadTime judges the rest.
bool st_StartsTime(const std::string& token) {
    return !token.empty() && (std::isdigit(static_cast<unsigned char>(token[0])) || token[0] == '{' || token[0] == '.');
}

int st_Fail(StimulusError& error, int id, const std::string& argument = {}) {
    error.id = id;
    error.argument = argument;
    return kResultShown;
}

// A time word in seconds; cycles ("5C") count TIMESTEP. 0 or a message id.
int st_ReadTime(std::string token, double timestep, double& seconds) {
    if (!token.empty() && token.front() == '{' && token.back() == '}') token = token.substr(1, token.size() - 2);
    int bad = 0;
    bool cycles = false;
    const double value = ParseNumber(token.c_str(), &bad, &cycles);
    if (bad || !NumberInRange(value) || value < 0) return kStimMsgMissingTime;
    if (cycles) {
        // Written as a negated comparison so that a NaN is refused along with zero and negative
        // steps.
        if (!(timestep > 0)) return kStimMsgTimestep;
        seconds = value * timestep;
        return 0;
    }
    seconds = value;
    return 0;
}

// A repetition count: digits, optionally negative (-1 forever).
bool st_ReadCount(const std::string& token, int& count) {
    std::string digits = token;
    if (!digits.empty() && digits.front() == '{' && digits.back() == '}') digits = digits.substr(1, digits.size() - 2);
    int bad = 0;
    const double value = ParseNumber(digits.c_str(), &bad);
    // The first test also refuses NaN, and the upper bound keeps the cast within int. A fraction
    // is cut off, so 2.7 counts as 2.
    if (bad || !(value >= -1) || value > 2147483647.0) return false;
    count = static_cast<int>(value);
    return true;
}

// A label names the index of the command that follows it; it takes no command slot itself.
struct Label {
    std::string name;
    int command;
};

// Consumes the words from left to right in a single pass. Each method takes the words it needs
// through Next and appends at most one command, so the size of the command list is always the
// index of the next command. That is what labels and REPEAT links store.
class ProgramParser {
public:
    ProgramParser(std::vector<std::string> tokens, StimulusRecord& record, double timestep, StimulusError& error)
        : tokens_(std::move(tokens)), record_(record), timestep_(timestep), error_(error) {}

    int Run() {
        while (at_ < tokens_.size()) {
            const std::string token = tokens_[at_++];
            int rc = 0;
            // Each branch starts with its first word already consumed.
            if (token == "LABEL") rc = Label();
            else if (token == "REPEAT") rc = Repeat();
            else if (token == "ENDREPEAT") rc = EndRepeat();
            else if (st_StartsTime(token) || token[0] == '+') rc = Timed(token);
            else rc = st_Fail(error_, kStimMsgUnknownCommand, token);
            if (rc) return rc;
        }
        // A REPEAT still open here has no link to its end, and playback would need that link to
        // leave the loop.
        if (!open_.empty()) return st_Fail(error_, kStimMsgRepeatOpen);
        return 0;
    }

private:
    const std::string* Next() { return at_ < tokens_.size() ? &tokens_[at_++] : nullptr; }

    int Label() {
        if (!open_.empty()) return st_Fail(error_, kStimMsgLabelInRepeat);
        const std::string* name = Next();
        if (!name) return st_Fail(error_, kStimMsgMissingLabel);
        if (labels_.size() >= kMaxLabels) return st_Fail(error_, kStimMsgTooManyLabels);
        // The index may equal the list's size at this point. A GOTO can find only labels that were
        // read before it, so its jumps go backwards.
        labels_.push_back({*name, static_cast<int>(record_.commands.size())});
        return 0;
    }

    int Repeat() {
        if (open_.size() >= kMaxRepeatNesting) return st_Fail(error_, kStimMsgNestingTooDeep);
        const std::string* count = Next();
        if (!count) return st_Fail(error_, kStimMsgRepeatCount);
        StimulusCommand command;
        command.flags = kStimRepeat;
        if (*count == "FOREVER") {
            command.count = -1;
        } else {
            const char c = (*count)[0];
            if (!std::isdigit(static_cast<unsigned char>(c)) && c != '{' && c != '-')
                return st_Fail(error_, kStimMsgIllegalRepeat);
            if (!st_ReadCount(*count, command.count)) return st_Fail(error_, kStimMsgIllegalRepeat);
            const std::string* times = Next();
            if (!times || *times != "TIMES") return st_Fail(error_, kStimMsgMissingTimes);
        }
        // The link stays unset until the matching ENDREPEAT is met; the stack of open indexes
        // pairs the innermost loop first.
        open_.push_back(static_cast<int>(record_.commands.size()));
        record_.commands.push_back(std::move(command));
        return 0;
    }

    int EndRepeat() {
        if (open_.empty()) return st_Fail(error_, kStimMsgEndRepeatAlone);
        const int repeat = open_.back();
        open_.pop_back();
        StimulusCommand command;
        command.flags = kStimEndRepeat;
        command.link = repeat;
        // The two ends point at each other. For a REPEAT at index 2 with two steps, the ENDREPEAT
        // is command 5, so command 2 links to 5 and command 5 links to 2.
        record_.commands[static_cast<size_t>(repeat)].link = static_cast<int>(record_.commands.size());
        record_.commands.push_back(std::move(command));
        return 0;
    }

    // Accepts a null token, so callers can pass Next() directly and a missing value is reported as
    // an invalid one.
    int Value(const std::string* token, std::string& bits) {
        if (!token || !CheckStimulusValue(*token, record_.format))
            return st_Fail(error_, kStimMsgInvalidValue, token ? *token : std::string());
        bits = ExpandRadixDigits(*token, record_.format);
        return 0;
    }

    int Timed(const std::string& first) {
        StimulusCommand command;
        std::string timeText = first;
        if (first[0] == '+') {
            command.flags = kStimRelative;
            timeText = first.substr(1);
            // The sign may stand apart from its time: "+5n" and "+ 5n" give the same command.
            if (timeText.empty()) {
                const std::string* next = Next();
                if (!next) return st_Fail(error_, kStimMsgMissingTime);
                timeText = *next;
            }
        } else {
            command.flags = kStimAbsolute;
        }
        if (int id = st_ReadTime(timeText, timestep_, command.time)) return st_Fail(error_, id, timeText);
        const std::string* action = Next();
        if (!action) return st_Fail(error_, kStimMsgNoAction);
        const int index = static_cast<int>(record_.commands.size());
        if (*action == "GOTO") {
            command.flags |= kStimGoto;
            const std::string* name = Next();
            if (!name) return st_Fail(error_, kStimMsgIllegalGoto);
            // `auto` avoids the type's name, which the method Label hides inside this class. The
            // search does not stop at a match, so the last label with the name is used.
            for (const auto& label : labels_)
                if (label.name == *name) command.link = label.command;
            if (command.link < 0) return st_Fail(error_, kStimMsgNoLabel);
            // The label stands directly before this GOTO, so the loop would have no steps in it.
            if (command.link == index) return st_Fail(error_, kStimMsgEmptyLoop);
            const std::string* how = Next();
            if (!how) return st_Fail(error_, kStimMsgIllegalGoto);
            // Two forms follow a GOTO target: UNTIL with a comparison and a value, or a count with
            // the word TIMES. UNTIL sets a comparison flag, and its absence is how playback
            // recognises the counted form.
            if (*how == "UNTIL") {
                const std::string* op = Next();
                if (!op) return st_Fail(error_, kStimMsgUntil);
                if (*op == "GT") command.flags |= kStimUntilGt;
                else if (*op == "GE") command.flags |= kStimUntilGe;
                else if (*op == "LT") command.flags |= kStimUntilLt;
                else if (*op == "LE") command.flags |= kStimUntilLe;
                else return st_Fail(error_, kStimMsgUntil);
                if (int rc = Value(Next(), command.value)) return rc;
            } else {
                const char c = (*how)[0];
                if (!std::isdigit(static_cast<unsigned char>(c)) && c != '-' && c != '{')
                    return st_Fail(error_, kStimMsgIllegalGoto);
                if (!st_ReadCount(*how, command.count)) return st_Fail(error_, kStimMsgIllegalGoto);
                const std::string* times = Next();
                if (!times || *times != "TIMES") return st_Fail(error_, kStimMsgMissingTimes);
            }
        } else if (*action == "INCR" || *action == "DECR") {
            command.flags |= *action == "INCR" ? kStimIncr : kStimDecr;
            const std::string* by = Next();
            if (!by || *by != "BY") return st_Fail(error_, kStimMsgMissingBy);
            if (int rc = Value(Next(), command.value)) return rc;
        } else {
            // A word that is no keyword is taken as the value itself, and Value refuses it if it
            // does not fit the format.
            if (int rc = Value(action, command.value)) return rc;
        }
        record_.commands.push_back(std::move(command));
        return 0;
    }

    std::vector<std::string> tokens_;
    size_t at_ = 0;
    StimulusRecord& record_;
    double timestep_;
    StimulusError& error_;
    // The word `struct` is needed because the method Label hides the type's name here.
    std::vector<struct Label> labels_;
    std::vector<int> open_;  // the REPEATs not yet closed
};

// Each '?' of a value as a random bit.
std::string st_DrawRandom(std::string bits) {
    for (char& c : bits)
        if (c == '?') c = NextRandom() < 0.5 ? '0' : '1';
    return bits;
}

// Random bits count as numeric because they become 0 or 1 when drawn. An empty text, before the
// first value, does not.
bool st_IsNumeric(const std::string& bits) {
    return !bits.empty() && bits.find_first_not_of("01?") == std::string::npos;
}

std::string st_ToBits(uint64_t value, int width) {
    std::string bits(static_cast<size_t>(width), '0');
    // Filled from the right so the most significant bit comes first: 5 in width 4 is "0101".
    // Higher bits are dropped.
    for (int k = width - 1; k >= 0; --k, value >>= 1) bits[static_cast<size_t>(k)] = (value & 1) ? '1' : '0';
    return bits;
}

bool st_IsNameChar(char c) {
    // strchr also matches the terminating zero, hence the test of `c` before it.
    return std::isalnum(static_cast<unsigned char>(c)) || (c && std::strchr("$%*+-/_.", c));
}

// Header words: names, and "(" and ")" on their own; blanks and commas part them.
std::vector<std::string> st_HeaderTokens(const std::string& line) {
    std::vector<std::string> tokens;
    std::string word;
    auto flush = [&] {
        if (!word.empty()) tokens.push_back(word);
        word.clear();
    };
    for (char c : line) {
        if (std::isspace(static_cast<unsigned char>(c)) || c == ',') flush();
        else if (c == '(' || c == ')' || c == '=') {
            flush();
            tokens.emplace_back(1, c);
        } else word.push_back(c);
    }
    flush();
    return tokens;
}

// Holds the state between lines of a table file. The caller must pass the header lines first, then
// call Bind once, then pass the data lines, and keep `line_` current for the messages. Header
// builds the format and the signal list that Bind and Data rely on.
class FileParser {
public:
    FileParser(const std::string& fileName, StimulusRecord& record, StimulusError& error)
        : fileName_(fileName), record_(record), error_(error) {}

    int Fail(int id, const std::string& argument = {}, const std::string& second = {}) {
        error_.line = line_;
        error_.second = second;
        return st_Fail(error_, id, argument);
    }

    int Header(const std::string& text) {
        const std::vector<std::string> tokens = st_HeaderTokens(text);
        // The whole line is searched so that a TIMESCALE after other words is refused instead of
        // being taken for a signal name.
        for (size_t k = 0; k < tokens.size(); ++k)
            if (tokens[k] == "TIMESCALE") {
                if (k != 0) return Fail(kStimMsgTimescaleLine);
                if (tokens.size() < 2 || tokens[1] != "=") return Fail(kStimMsgTimescaleEquals);
                if (tokens.size() != 3) return Fail(kStimMsgTimescaleLine);
                int bad = 0;
                const double scale = ParseNumber(tokens[2].c_str(), &bad);
                if (bad || !(scale > 0) || !NumberInRange(scale)) return Fail(kStimMsgInvalidValue, tokens[2]);
                timescale_ = scale;
                return 0;
            }
        for (size_t k = 0; k < tokens.size(); ++k) {
            const std::string& word = tokens[k];
            if ((word == "OCT" || word == "HEX") && k + 1 < tokens.size() && tokens[k + 1] == "(") {
                const int bits = word == "OCT" ? 3 : 4;
                // Steps over the word and its parenthesis to the first name. After the group `k`
                // rests on ")", and the loop's own increment passes it.
                k += 2;
                for (int b = 0; b < bits; ++b, ++k) {
                    if (k >= tokens.size() || tokens[k] == ")") return Fail(kStimMsgMissingSignal, word);
                    if (int rc = Add(tokens[k])) return rc;
                }
                if (k >= tokens.size() || tokens[k] != ")") return Fail(kStimMsgExpectingToFollow, ")", tokens[k - 1]);
                // A group is one digit in the format but several signals: "CLK HEX(D3 D2 D1 D0)"
                // gives the format "14" and five signals.
                record_.format.push_back(bits == 3 ? '3' : '4');
                continue;
            }
            if (int rc = Add(word)) return rc;
            record_.format.push_back('1');
        }
        return 0;
    }

    int Bind(const std::vector<std::string>& pinSignals) {
        record_.width = static_cast<int>(signals_.size());
        for (const std::string& wanted : pinSignals) {
            // File lines were turned to upper case before parsing, so the wanted name must be as
            // well; the message shows it as it was given.
            const std::string name = st_Upper(wanted);
            int bit = -1;
            for (size_t k = 0; k < signals_.size() && bit < 0; ++k)
                if (signals_[k] == name) bit = static_cast<int>(k);
            if (bit < 0) return Fail(kStimMsgNodeNotInFile, wanted, fileName_);
            // One entry per pin, in pin order, holding the bit's position in an expanded value.
            // Two pins may share a signal, and signals without a pin are left out.
            record_.pinMap.push_back(bit);
        }
        return 0;
    }

    int Data(const std::string& text) {
        // The caller passes lines with at least one character other than a blank or comma, so the
        // search finds a position.
        size_t at = text.find_first_not_of(" \t,");
        StimulusCommand command;
        command.flags = kStimAbsolute;
        if (text[at] == '+') {
            command.flags = kStimRelative;
            at = text.find_first_not_of(" \t", at + 1);
            if (at == std::string::npos) return Fail(kStimMsgMissingTime);
        }
        const size_t end = text.find_first_of(" \t,", at);
        const std::string time = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        int bad = 0;
        const double value = ParseNumber(time.c_str(), &bad);
        if (bad || !NumberInRange(value) || value < 0) return Fail(kStimMsgMissingTime, time);
        command.time = value * timescale_;
        // Values may be written in groups: "01 1" and "011" are the same row once blanks and
        // commas are gone.
        std::string values;
        if (end != std::string::npos)
            for (size_t k = end; k < text.size(); ++k)
                if (!std::isspace(static_cast<unsigned char>(text[k])) && text[k] != ',') values.push_back(text[k]);
        if (values.size() != record_.format.size()) return Fail(kStimMsgValueCount, values);
        // CheckStimulusValue accepts RND for every format, so a file row whose values spell it has
        // to be refused separately.
        if (!CheckStimulusValue(values, record_.format) || values == "RND") return Fail(kStimMsgInvalidValue, values);
        command.value = ExpandRadixDigits(values, record_.format);
        record_.commands.push_back(std::move(command));
        return 0;
    }

    int line_ = 0;

private:
    int Add(const std::string& name) {
        for (char c : name)
            if (!st_IsNameChar(c)) return Fail(kStimMsgMissingSignal, name);
        // Counts bits, not header words, so a HEX group uses four of the places.
        if (static_cast<int>(signals_.size()) >= kMaxFileSignals)
            return Fail(kStimMsgTooManySignals, std::to_string(kMaxFileSignals));
        signals_.push_back(name);
        return 0;
    }

    const std::string& fileName_;
    StimulusRecord& record_;
    StimulusError& error_;
    std::vector<std::string> signals_;  // one per bit
    double timescale_ = 1;
};

}  // namespace

// Splits the text into lines and feeds them to a FileParser. The first blank line switches from
// header to data; blank lines after that are skipped. `out` keeps its old contents when a fault is
// returned.
int ParseStimulusFile(const std::string& text, const std::string& fileName,
                      const std::vector<std::string>& pinSignals, StimulusRecord& out, StimulusError& error) {
    error = {};
    StimulusRecord record;
    record.fileName = fileName.substr(0, 260);
    FileParser parser(fileName, record, error);
    bool inData = false;
    size_t at = 0;
    // Running up to and including the text's length handles a last line without a newline. A
    // closing newline adds one more empty line, which does no harm in the data.
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = st_Upper(text.substr(at, std::min(end - at, kMaxFileLine)));
        at = end + 1;
        ++parser.line_;
        // Removed before the blank test; otherwise the separating line of a file with CR LF
        // endings would not count as blank.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Tested before comments are cut, so a line with only a comment in the header does not end
        // it.
        const bool blank = line.find_first_not_of(" \t") == std::string::npos;
        const size_t comment = line.find_first_of(";*");
        if (comment != std::string::npos) line.erase(comment);
        const bool empty = line.find_first_not_of(" \t,") == std::string::npos;
        if (!inData) {
            if (blank) {
                if (int rc = parser.Bind(pinSignals)) return rc;
                inData = true;
            } else if (!empty) {
                if (int rc = parser.Header(line)) return rc;
            }
            continue;
        }
        if (!empty)
            if (int rc = parser.Data(line)) return rc;
    }
    // Covers both a header without its separating line and a header with no rows after it.
    if (!inData || record.commands.empty()) return parser.Fail(kStimMsgNoData);
    out = std::move(record);
    return 0;
}

// The number of bits a format stands for, or -1 when it has a character other than 1, 3 or 4.
// "134" gives 1 + 3 + 4 = 8, and an empty format gives 0.
int StimulusFormatWidth(const std::string& format) {
    int width = 0;
    for (char c : format) {
        if (c == '1') width += 1;
        else if (c == '3') width += 3;
        else if (c == '4') width += 4;
        else return -1;
    }
    return width;
}

// The same letter can differ by digit: F is a level letter in a binary or octal position but the
// number 15 in a hex one, and R is refused in hex.
bool IsValidStimulusValue(char c, char digit) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    switch (digit) {
    // The zero character is excluded because strchr would find the string's terminator.
    case '1': return std::strchr("?01ZXRF", c) != nullptr && c;
    case '3': return (c >= '0' && c <= '7') || (c && std::strchr("?ZXRF", c));
    case '4': return std::isxdigit(static_cast<unsigned char>(c)) || c == '?' || c == 'Z' || c == 'X';
    default: return false;
    }
}

bool CheckStimulusValue(const std::string& value, const std::string& format) {
    // RND stands for a random value of the full width, so its length need not match the format.
    if (st_Upper(value) == "RND") return true;
    if (value.size() != format.size()) return false;
    for (size_t k = 0; k < value.size(); ++k)
        if (!IsValidStimulusValue(value[k], format[k])) return false;
    return true;
}

// `path` is handed as a writable buffer to the search along the data path, and the same buffer is
// then opened. Errors share one code. A directory or other special file is refused before opening.
int ReadDigitalTextFile(char* path, std::string& text) {
    constexpr int kLoadFailed = 15007;
    constexpr std::uintmax_t kLargest = 64u << 20;  // these files are text, not this
    text.clear();
    if (FindFileOnPaths(path, kPathData) != 0) return kLoadFailed;
    std::error_code error;
    // file_size returns the largest value when it fails, so a failure also lands on the refusing
    // side.
    if (!std::filesystem::is_regular_file(path, error) || std::filesystem::file_size(path, error) > kLargest || error)
        return kLoadFailed;
    InputFileStream in(path);
    char buffer[4096];
    // The last block is usually short: read then reports failure, but gcount is above zero and the
    // block still has to be appended.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<size_t>(in.gcount()));
        // Checked again because the file may grow after its size was taken.
        if (text.size() > kLargest) return kLoadFailed;
    }
    // Reaching the end of the file is the one good way out of the loop.
    return in.bad() || !in.eof() ? kLoadFailed : 0;
}

// Gives each digit its bits, most significant first, and repeats other characters to the same
// width: in a hex position A becomes "1010" and Z becomes "ZZZZ". It stops at the shorter of the
// two texts and does not check the digits, so callers validate them before or after.
std::string ExpandRadixDigits(const std::string& value, const std::string& format) {
    const int width = StimulusFormatWidth(format);
    // RND becomes a run of '?', which are drawn at playback. A bad format has width -1 and gives
    // an empty text.
    if (st_Upper(value) == "RND") return std::string(static_cast<size_t>(width > 0 ? width : 0), '?');
    std::string bits;
    for (size_t k = 0; k < value.size() && k < format.size(); ++k) {
        const int size = format[k] == '4' ? 4 : format[k] == '3' ? 3 : 1;
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(value[k])));
        const bool digit = std::isdigit(static_cast<unsigned char>(c)) || (size == 4 && c >= 'A' && c <= 'F');
        if (!digit) {
            bits.append(static_cast<size_t>(size), c);
            continue;
        }
        const int number = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'A' + 10;
        for (int b = size - 1; b >= 0; --b) bits.push_back((number >> b) & 1 ? '1' : '0');
    }
    return bits;
}

// The first character is the most significant bit, and everything except '1' counts as 0. A '?' is
// drawn anew at each call, so two calls on the same text can differ.
uint64_t StimulusValueBits(const std::string& bits) {
    uint64_t value = 0;
    for (char c : st_DrawRandom(bits)) value = (value << 1) | (c == '1' ? 1u : 0u);
    return value;
}

// The format is checked before the commands because values are validated and expanded against it.
// Bits and pins correspond one to one here, so the pin map is the identity, unlike for files.
int ParseStimulusProgram(const std::string& command, const std::string& format, double timestep, int pinCount,
                         StimulusRecord& out, StimulusError& error) {
    error = {};
    const std::string digits = st_Upper(format);
    if (digits.empty()) return st_Fail(error, kStimMsgMissingFormat);
    const int width = StimulusFormatWidth(digits);
    if (width < 0) return st_Fail(error, kStimMsgIllegalDigit);
    if (width > kMaxWidth) return st_Fail(error, kStimMsgWidthTooLarge);
    if (width != pinCount) return st_Fail(error, kStimMsgPinCount);
    StimulusRecord record;
    record.format = digits;
    record.width = width;
    for (int k = 0; k < width; ++k) record.pinMap.push_back(k);
    ProgramParser parser(st_Tokens(command), record, timestep, error);
    if (int rc = parser.Run()) return rc;
    out = std::move(record);
    return 0;
}

namespace {

// Seeds the run's generator for one stimulus and gives the run its own
// sequence back afterwards.
class SeedScope {
public:
    explicit SeedScope(const StimulusRecord& record) : active_(record.seeded) {
        if (!active_) return;
        // The state is saved before SeedRandom replaces it. Without a seed the stimulus draws from
        // the run's own sequence and leaves it advanced.
        saved_ = CurrentRunState().randomSeed;
        SeedRandom(record.seed);
    }
    ~SeedScope() {
        if (active_) CurrentRunState().randomSeed = saved_;
    }
    // A copy would put the saved state back a second time, so copying is ruled out.
    SeedScope(const SeedScope&) = delete;
    SeedScope& operator=(const SeedScope&) = delete;

private:
    bool active_;
    uint32_t saved_ = 0;
};

}  // namespace

// Steps through the commands like a small interpreter: `j` is the command to run, `t` the current
// time, and `current` the bits now driven. Each step first finds its time, then updates the value,
// decides on a jump, and emits one event per pin whose level changed. Events are appended to
// `out`, and those added before a fault stay there.
int PlayStimulusRecord(StimulusRecord& record, const StimulusPlayback& run, std::vector<StimulusEvent>& out,
                       StimulusError& error) {
    error = {};
    SeedScope seed(record);
    std::vector<StimulusCommand>& commands = record.commands;
    // Counters live in the record, so they are reset here to let the same record be played again.
    for (StimulusCommand& c : commands) c.counter = c.count;
    const double tick = run.tickSeconds > 0 ? run.tickSeconds : 1e-12;
    // The end is widened by a millionth so that rounding does not cut off a step placed exactly at
    // tmax.
    const double end = run.tmax + std::fabs(run.tmax) * 1e-6;
    // Zero differs from every level character, so the first value of a pin always counts as a
    // change.
    std::vector<char> previous(record.pinMap.size(), 0);  // 0: no level yet
    std::string current;
    double t = 0, base = 0;
    bool jumped = false, repeatPass = false;
    int64_t lastTick = -1;
    long idle = 0, steps = 0;
    double idleTick = -1;
    size_t j = 0;
    while (j < commands.size() && ++steps < kMaxPlaySteps) {
        const double tickNow = std::floor(t / tick);
        // Counts the steps in a row that fall on one tick; moving to another tick starts the count
        // again.
        if (tickNow != idleTick) idle = 0;
        else if (++idle > kMaxStepsPerTick) break;
        idleTick = tickNow;
        StimulusCommand& c = commands[j];
        if (c.flags & kStimRepeat) {
            // The loop is finished, or its count was 0 and the body is skipped. The counter is
            // refilled because an enclosing loop may come back here, and `base` returns to 0 so
            // later absolute times count from the start of the run.
            if (c.counter == 0) {
                c.counter = c.count;
                j = static_cast<size_t>(c.link) + 1;
                base = 0;
                repeatPass = false;
            } else {
                // A count of -1 is left alone, so the counter does not reach zero and the loop
                // runs until playback ends.
                if (c.count != -1) --c.counter;
                ++j;
                // The next step takes the current time as its zero. With body steps at 5n and 10n
                // entered at 20n, the first pass plays at 25n and 30n and the second at 35n and
                // 40n.
                repeatPass = true;
            }
            jumped = false;
            continue;
        }
        if (c.flags & kStimEndRepeat) {
            // A body that leaves the time at zero would repeat without advancing, so playback
            // ends.
            if (t == 0) break;
            j = static_cast<size_t>(c.link);
            continue;
        }
        if (jumped) base = t - c.computedTime;
        else if (repeatPass) base = t;
        jumped = repeatPass = false;
        if (c.flags & kStimRelative) t += c.time;
        else t = base + c.time;
        if (t > end) break;
        // In DC mode only the steps up to tmin matter, since they settle the starting levels.
        if (run.dcMode && t > run.tmin) break;
        c.computedTime = t;

        // A counted GOTO changes no value, so it also skips the event output further down.
        const bool counted = (c.flags & kStimGoto) && !(c.flags & kStimUntilAny);
        if (c.flags & (kStimIncr | kStimDecr)) {
            // Arithmetic needs plain bits on both sides; with a level such as X or Z in either,
            // the step leaves the value as it is.
            if (st_IsNumeric(current) && st_IsNumeric(c.value)) {
                // Shifting by 64 is undefined, hence the separate case. The mask makes the value
                // wrap: in width 4, 1111 plus 1 gives 0000, and 0000 minus 1 gives 1111.
                const uint64_t mask = record.width >= 64 ? ~0ull : ((1ull << record.width) - 1);
                const uint64_t a = StimulusValueBits(current), b = StimulusValueBits(c.value);
                current = st_ToBits(((c.flags & kStimIncr) ? a + b : a - b) & mask, record.width);
            }
        } else if (!(c.flags & kStimGoto)) {
            // Drawn on each visit, so a random value inside a loop changes from pass to pass.
            current = st_DrawRandom(c.value);
        }

        bool jump = false;
        if (c.flags & kStimUntilAny) {
            const uint64_t a = StimulusValueBits(current), b = StimulusValueBits(c.value);
            // The last case needs no test of its own: one of the four comparison flags is set
            // here, so LE is what remains.
            const bool met = (c.flags & kStimUntilGt)   ? a > b
                             : (c.flags & kStimUntilGe) ? a >= b
                             : (c.flags & kStimUntilLt) ? a < b
                                                        : a <= b;
            jump = !met;
        } else if (counted) {
            if (t == 0) break;
            // The jump is taken `count` times. The steps from the label on have played once before
            // the first jump, so 3 TIMES plays them four times in all. The counter is then
            // refilled for a later visit.
            if (c.counter != 0) {
                if (c.count != -1) --c.counter;
                jump = true;
            } else {
                c.counter = c.count;
            }
        }

        // Truncated, but a time written as a whole number of ticks must not
        // lose one to rounding (50n / 1n is 49.999...).
        const double ticks = std::floor(t / tick * (1 + 1e-12));
        // Limited before the cast, because converting a double too large for int64_t is undefined.
        // The substitute of 5e9 lies above kNominalEndTicks, so such a step still counts as past
        // the end.
        const int64_t k = ticks > 4e9 ? int64_t{5000000000} : static_cast<int64_t>(ticks);
        // Time may not go back. A relative step may share a tick with the step before it, but an
        // absolute one must come later.
        if (k < lastTick || (k == lastTick && (c.flags & kStimAbsolute))) {
            error.id = kStimMsgTimeOrder;
            return kResultShown;
        }
        // A step that jumps leaves this alone, so an absolute step it lands on may play on the
        // jump's own tick.
        if (!jump) lastTick = k;

        // Before the first value `current` is empty, and nothing is emitted until it has its full
        // width.
        if (!counted && current.size() == static_cast<size_t>(record.width)) {
            bool ended = false;
            for (size_t pin = 0; pin < record.pinMap.size(); ++pin) {
                const char level = current[static_cast<size_t>(record.pinMap[pin])];
                if (level == previous[pin]) continue;
                // Checked per changed pin, so a step past the last tick without a level change
                // does not end playback. It also keeps the tick within uint32_t.
                if (k > kNominalEndTicks) {
                    ended = true;
                    break;
                }
                // The limit applies to the whole vector, including events that were there before
                // this call.
                if (out.size() >= run.maxEvents) {
                    error.id = kResultNoMemory;
                    return kResultNoMemory;
                }
                StimulusEvent event;
                event.tick = static_cast<uint32_t>(k);
                event.time = t;
                event.pin = static_cast<int>(pin);
                event.level = level;
                // Marks levels that set a starting state: a pin's first level, or a change on tick
                // 0 or on the run's start tick.
                event.initial = previous[pin] == 0 || k == 0 || static_cast<uint32_t>(k) == run.startTick;
                out.push_back(event);
                previous[pin] = level;
            }
            if (ended) break;
        }

        if (jump) {
            j = static_cast<size_t>(c.link);
            jumped = true;
        } else {
            ++j;
        }
    }
    return 0;
}

void RegisterStimulusMessages() {
    RegisterMessages(kStimulusMessageRows,
                     static_cast<int>(sizeof(kStimulusMessageRows) / sizeof(kStimulusMessageRows[0])));
}

}  // namespace digital
