/*
 * Reads one column of a text table as (x, value) samples and interpolates between them.
 * ScanImportText makes a single pass whose stage is kept in local flags: a caption at the run's
 * temperature sets `matched`, a header naming both columns sets `inData`, and number rows then
 * fill the samples until another kind of line ends them. Captions and headers are compared in
 * upper case, while unit scales are read from the line as written. ImportLookup works on a
 * finished ImportScan, so the scan has to come first.
 */
#include "multirun/importdata.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/messages.h"
#include "core/numbers.h"
#include "core/result.h"

namespace {

const MessageRow kImportMessageRows[] = {
    {kMsgImportCantFind, "%ECouldn't find import waveform '%s' vs. '%s' or bad data in file '%s'."},
    {kMsgImportNoBlock, "%ECouldn't find %s in import waveform '%s'\nin file '%s'."},
    {kMsgImportMissingData, "%EMissing data for column %s in import waveform '%s'\nin file '%s'."},
    {kMsgImportExtraValues,
     "%ECouldn't find %s in import waveform '%s'\nin file '%s'\nimport file had extra values '%s'."},
};

std::string im_Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string im_Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    // Text made of blanks alone must leave here, because substr throws for a start of npos.
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Cuts "<word> = <value>" out of the line where the word stands at the start
// or after a blank and the value (one of `values`) is followed by a blank or
// the end. True when it was found.
bool im_CutPair(std::string& line, const std::string& word, const std::vector<std::string>& values) {
    // A failed occurrence does not end the search: for the word R1, the text "XR1=5 R1=5" is
    // passed over at position 1 and matched at 6.
    for (size_t at = line.find(word); at != std::string::npos; at = line.find(word, at + 1)) {
        if (at > 0 && line[at - 1] != ' ') continue;
        size_t p = at + word.size();
        while (p < line.size() && (line[p] == ' ' || line[p] == '=')) ++p;
        for (const std::string& value : values) {
            if (value.empty() || line.compare(p, value.size(), value) != 0) continue;
            const size_t end = p + value.size();
            // The value has to end here: with the value 1, "R1=10" is refused because a 0 follows.
            if (end < line.size() && line[end] != ' ') continue;
            // Cutting the caller's line leaves the text the run does not account for: "R1=10 C1=5"
            // becomes " C1=5".
            line.erase(at, end - at);
            return true;
        }
    }
    return false;
}

// Whether the caption line (upper-cased, its temperature cut out) names the
// run in hand; what it names beyond that goes to `extra`.
bool im_MatchRun(std::string line, const ImportRun& run, std::string& extra) {
    extra.clear();
    // Framed lines are accepted before steps or case are looked at, and with `extra` empty, so
    // they cannot lead to kMsgImportExtraValues.
    if (!line.empty() && line[0] == '*') return true;
    // The numeric output's captions call the stepped values "Stepping ...".
    if (line.rfind("STEPPING ", 0) == 0 || line.find(" STEPPING ") != std::string::npos) {
        const size_t at = line.find("STEPPING");
        line.erase(at, 8);
    }
    if (!run.steps.empty()) {
        for (const ImportStepValue& step : run.steps) {
            // Once one name form has been cut, `found ||` keeps the remaining forms from cutting a
            // second pair.
            bool found = false;
            for (const std::string& name : step.names)
                found = found || im_CutPair(line, im_Upper(name), {im_Upper(step.value)});
            if (!found) return false;
        }
    } else if (run.monteCarloCase > 0) {
        if (!im_CutPair(line, "CASE", {std::to_string(run.monteCarloCase)})) {
            // A caption without the text CASE stands for case 1: run 1 accepts it and run 2 does
            // not. One that names a different case is refused.
            if (line.find("CASE") != std::string::npos || run.monteCarloCase != 1) return false;
        }
    }
    extra = im_Trim(line);
    return true;
}

// The tokens of a line with their start positions, counted from 0.
struct im_Token {
    std::string text;
    size_t start;
};
// The positions serve the header, where they tell im_UnitScale where to look in the units line.
// Data rows are read by token index, so the cells before the wanted one must be filled.
std::vector<im_Token> im_Tokens(const std::string& line) {
    std::vector<im_Token> tokens;
    size_t p = 0;
    while (p < line.size()) {
        while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
        if (p >= line.size()) break;
        const size_t start = p;
        while (p < line.size() && line[p] != ' ' && line[p] != '\t') ++p;
        tokens.push_back({line.substr(start, p - start), start});
    }
    return tokens;
}

// The scale of a units item such as "(MV)": 1e6 for an upper-case M.
double im_UnitScale(const std::string& units, size_t start, size_t end) {
    // Widens the header's column span to the surrounding blanks. With V(1) at 9 to 13 in the
    // header and (mV) starting at 9 in the units line, `from` is the blank at 8, the item runs to
    // the end of the line and `inner` becomes mV.
    size_t from = units.rfind(' ', start);
    from = from == std::string::npos ? 0 : from;
    size_t to = units.find(' ', std::max(end, from + 1));
    const std::string item = units.substr(from, to == std::string::npos ? std::string::npos : to - from);
    const size_t close = item.find(')');
    const size_t open = close == std::string::npos ? std::string::npos : item.rfind('(', close);
    if (open == std::string::npos) return 1.0;
    const std::string inner = item.substr(open + 1, close - open - 1);
    if (inner.find('M') != std::string::npos) return 1e6;
    int error = 0;
    // The 1 in front turns the units into a number with a suffix, so mV is parsed as 1mV. A result
    // of 0 is replaced by 1 so that unreadable units do not zero the column.
    const double scale = ParseNumber(("1" + inner).c_str(), &error);
    return scale == 0 ? 1.0 : scale;
}

}  // namespace

void RegisterImportMessages() {
    RegisterMessages(kImportMessageRows, static_cast<int>(sizeof kImportMessageRows / sizeof kImportMessageRows[0]));
}

// On every error return `scan.samples` is empty; `extra` and `missingColumn` carry the detail for
// the message. The X names are compared as they stand with upper-cased text and so must be in
// capitals. The column name is compared with single tokens and cannot contain a blank.
int ScanImportText(std::istream& in, const std::string& name, const ImportRun& run, ImportScan& scan) {
    scan = ImportScan();
    const std::string column = im_Upper(name);
    bool matched = false, everMatched = false, anyBlock = false, anyPlain = false, everPlainMatched = false,
         inData = false, dataRead = false;
    int xColumn = -1, valueColumn = -1;
    size_t xStart = 0, xEnd = 0, valueStart = 0, valueEnd = 0;
    double xScale = 1, yScale = 1;
    for (std::string raw; std::getline(in, raw);) {
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        raw.erase(0, raw.find_first_not_of(" \t") == std::string::npos ? raw.size() : raw.find_first_not_of(" \t"));
        // Units keep their case: (mV) is milli, (MV) mega.
        const std::string line = im_Upper(raw);
        if (inData) {
            // Has to precede the number test, which would take the leading minus for a sign.
            if (line.rfind("--", 0) == 0) continue;
            const char c = line.empty() ? 0 : line[0];
            const bool number = std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
            if (!number) {
                // After the first row, any line that is not a number row ends the scan, so later
                // blocks are not read. Before it, such lines are skipped, apart from taking the
                // scales from one with a parenthesis.
                if (dataRead) break;
                if (line.find('(') != std::string::npos) {
                    xScale = im_UnitScale(raw, xStart, xEnd);
                    yScale = im_UnitScale(raw, valueStart, valueEnd);
                }
                continue;
            }
            const std::vector<im_Token> tokens = im_Tokens(line);
            const bool hasX = xColumn < static_cast<int>(tokens.size());
            const bool hasValue = valueColumn < static_cast<int>(tokens.size());
            // A row too short for both columns is skipped and drops the samples so far; a row
            // lacking just one ends the scan. With X in column 0 and the value in column 2, the
            // row "1 5" lacks the value.
            if (!hasX || !hasValue) {
                scan.samples.clear();
                if (hasX != hasValue) {
                    scan.missingColumn = hasX ? name : run.xNames[2];
                    return kMsgImportMissingData;
                }
                continue;
            }
            dataRead = true;
            ImportSample s;
            s.x = ParseNumber(tokens[static_cast<size_t>(xColumn)].text.c_str(), nullptr) * xScale;
            s.real = ParseNumber(tokens[static_cast<size_t>(valueColumn)].text.c_str(), nullptr) * yScale;
            // A single falling x clears the flag for good, and ImportLookup then does without its
            // end clamps. Equal neighbours leave it set.
            if (!scan.samples.empty() && s.x < scan.samples.back().x) scan.ascending = false;
            scan.samples.push_back(s);
            continue;
        }
        // A caption naming the temperature of the run in hand decides whether
        // the block that follows is the run's.
        for (const char* keyword : {"TEMPERATURE", "TEMP"}) {
            // The longer keyword must be tried first: TEMP is also found inside TEMPERATURE, where
            // an E follows instead of the equals sign, and the break below would give the caption
            // up.
            const size_t at = line.find(keyword);
            if (at == std::string::npos) continue;
            size_t p = at + std::strlen(keyword);
            while (p < line.size() && line[p] == ' ') ++p;
            if (p >= line.size() || line[p] != '=') break;
            ++p;
            while (p < line.size() && line[p] == ' ') ++p;
            char* end = nullptr;
            const double t = std::strtod(line.c_str() + p, &end);
            if (end == line.c_str() + p || t != run.temperature) break;
            std::string rest = line;
            // Removes just the keyword and its number: "TEMPERATURE=27 CASE=2" leaves " CASE=2"
            // for im_MatchRun.
            rest.erase(at, static_cast<size_t>(end - line.c_str()) - at);
            anyBlock = true;
            matched = im_MatchRun(rest, run, scan.extra);
            everMatched = everMatched || matched;
            // A framed caption line matches any run; a plain one tells runs apart.
            if (rest.empty() || rest[0] != '*') {
                anyPlain = true;
                everPlainMatched = everPlainMatched || matched;
            }
            if (matched && !scan.extra.empty()) return kMsgImportExtraValues;
            break;
        }
        if (!matched || line.find(column) == std::string::npos) continue;
        bool hasXName = false;
        for (const std::string& x : run.xNames) hasXName = hasXName || line.find(x) != std::string::npos;
        if (!hasXName) continue;
        xColumn = valueColumn = -1;
        bool given = false;
        const std::vector<im_Token> tokens = im_Tokens(line);
        for (size_t k = 0; k < tokens.size() && !given; ++k) {
            const std::string& token = tokens[k].text;
            // A token longer than the name sets `given`, which rejects the whole line as a header.
            // The long X name is therefore tried first: TIME equals it and ends the || chain,
            // while testing T first would set `given`.
            auto names = [&](const std::string& n) {
                if (token.rfind(n, 0) != 0) return false;
                if (token.size() != n.size()) given = true;  // TEMP1 is no T column
                return true;
            };
            if (names(run.xNames[0]) || names(run.xNames[1]) || names(run.xNames[2])) {
                if (given) break;
                xColumn = static_cast<int>(k);
                xStart = tokens[k].start;
                xEnd = xStart + token.size();
            } else if (names(column)) {
                if (given) break;
                valueColumn = static_cast<int>(k);
                valueStart = tokens[k].start;
                valueEnd = valueStart + token.size();
            }
        }
        if (given || xColumn < 0 || valueColumn < 0) continue;
        inData = true;
        xScale = yScale = 1;
    }
    // Plain captions outrank framed ones: if some were seen at this temperature and none matched,
    // the run's block is absent, even though a framed line matched. A missing header or missing
    // rows give kMsgImportCantFind instead.
    const bool noBlock = anyPlain ? !everPlainMatched : anyBlock && !everMatched;
    if (!dataRead || scan.samples.empty()) return noBlock ? kMsgImportNoBlock : kMsgImportCantFind;
    return 0;
}

double ImportLookup::Value(double x) {
    // The scan is held by reference, so it must outlive the lookup and keep its samples unchanged
    // while `cursor_` points into them.
    const std::vector<ImportSample>& s = scan_.samples;
    // The search below only moves forward, so an x that turns back against the data's direction
    // has to start again from the first sample.
    if ((scan_.ascending && x < lastX_) || (!scan_.ascending && x > lastX_)) cursor_ = 0;
    lastX_ = x;
    if (s.empty()) return 0;
    if (scan_.ascending) {
        if (x >= s.back().x) return s.back().real;
        if (x <= s.front().x) return s.front().real;
    }
    size_t j = cursor_ > 0 ? cursor_ - 1 : 0;
    while (j + 1 < s.size() && !((x >= s[j].x && x <= s[j + 1].x) || (x <= s[j].x && x >= s[j + 1].x))) ++j;
    cursor_ = j;
    // No segment held x, which can happen here when the samples do not ascend; the last sample
    // then stands in.
    if (j + 1 >= s.size()) return s[j].real;
    const double d = s[j + 1].x - s[j].x;
    // With samples (1, 10) and (2, 40), x = 1.5 gives 10 + 0.5 / 1 * 30 = 25. Two samples at the
    // same x would divide by zero, so the first one's value is used.
    return d == 0 ? s[j].real : s[j].real + (x - s[j].x) / d * (s[j + 1].real - s[j].real);
}
