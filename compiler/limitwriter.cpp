/*
 * Writes a document's analysis limits back as SPICE statements and puts them into the circuit
 * text. Small formatters each build one piece from the settings of an analysis kind, and an empty
 * string from them means there is nothing to write. BuildAnalysisStatements joins the pieces into
 * one block. RewriteAnalysisStatements takes the old statements of that kind out of a text and
 * puts the block before .END, and ApplyLimitsFromText does this to text page 0, with an undo
 * entry, when the text changes.
 */
#include "compiler/limitwriter.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/analysisstmts.h"
#include "compiler/outputstmts.h"
#include "compiler/support.h"
#include "core/analysiskind.h"
#include "core/chars.h"
#include "core/dialect.h"
#include "core/memory.h"
#include "core/numbers.h"
#include "core/stringarray.h"
#include "document/cfanalysis.h"
#include "document/ctdoc.h"
#include "document/nodelabels.h"
#include "document/parts.h"

namespace {

// Past this width a .PRINT/.PLOT line goes on in a continuation line.
constexpr size_t kReportLineWidth = 80;
// A three-value .TEMP range never writes more temperatures than this.
constexpr int kMaxTemperatureValues = 1000;

// Indexed by analysis kind, so the order must match the kind numbers: the formatters below use 0
// for transient, 1 for AC and noise and 2 for DC.
const char* const kAnalysisWords[4] = {"TRAN", "AC", "DC", "DISTO"};

std::string lw_Format(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// Limit texts may be null, and building a std::string from a null pointer is undefined, so they
// pass through here first.
std::string lw_Text(const char* text) { return text ? text : ""; }

std::string lw_Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The comma-separated fields of a limit text, trimmed.
std::vector<std::string> lw_Fields(const char* text) {
    // An empty or null text still gives one empty field, so callers may read element 0 without a
    // size check. "10,,1" gives "10", "" and "1", which keeps later fields at their positions.
    std::vector<std::string> fields;
    const std::string all = lw_Text(text);
    size_t start = 0;
    for (;;) {
        const size_t comma = all.find(',', start);
        fields.push_back(lw_Trim(all.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return fields;
}

// The value of a limit field; false when it does not evaluate.
bool lw_Value(const std::string& text, double* value) {
    // An empty text returns before *value is touched, while a failed evaluation may leave
    // something in it. Callers therefore set the value again after a false result, or give up.
    if (text.empty()) return false;
    int error = 0;
    *value = EvaluateNumericText(text.c_str(), &error, 0);
    return error == 0 && std::isfinite(*value);
}

std::string lw_CommasToBlanks(std::string text) {
    for (char& c : text)
        if (c == ',') c = ' ';
    return text;
}

// The number of points of a kind's limits: 51 when unset or 0.
double lw_Points(const char* text) {
    double points = 0;
    if (!lw_Value(lw_Text(text), &points) || points == 0) points = 51;
    return points;
}

bool lw_IsNoiseItem(const std::string& y) {
    return y.find("ONOISE") != std::string::npos || y.find("INOISE") != std::string::npos;
}

// ---- output items -------------------------------------------------------------------------

bool lw_IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

// DB(V(3)) -> VDB(3), RE(I(V1)) -> IR(V1): the functions whose suffixed
// output variables SPICE knows, folded while any fold happens.
std::string lw_FoldSuffixes(std::string text) {
    static const struct {
        const char* function;
        const char* suffix;
    } kFolds[] = {{"RE", "R"}, {"IM", "I"}, {"MAG", "M"}, {"PH", "P"}, {"GD", "G"}, {"DB", "DB"}};
    for (bool folded = true; folded;) {
        folded = false;
        for (const auto& fold : kFolds) {
            const std::string head = std::string(fold.function) + "(";
            for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
                // A name character before the match means it is the end of a longer name: MYDB( is
                // not DB(.
                if (at > 0 && lw_IsNameChar(text[at - 1])) continue;
                const size_t inner = at + head.size();
                if (inner + 1 >= text.size() || (text[inner] != 'V' && text[inner] != 'I') || text[inner + 1] != '(')
                    continue;
                const size_t close = text.find(')', inner + 2);
                // The outer call must close right after the inner one. DB(V(1)) folds, but
                // DB(V(1)-V(2)) stays, since a suffix belongs to a single output variable.
                if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ')') continue;
                const std::string nodes = text.substr(inner + 2, close - inner - 2);
                if (nodes.find('(') != std::string::npos) continue;
                // For DB(V(3)), at is 0, inner is 3 and close is 6, so V, the suffix DB, the nodes
                // "3" and the rest from position 8 make VDB(3). Each fold removes one pair of
                // parentheses, so the outer loop comes to an end.
                text = text.substr(0, at) + text[inner] + fold.suffix + "(" + nodes + ")" + text.substr(close + 2);
                folded = true;
            }
        }
    }
    return text;
}

// Function and constant names renamed word by word for the dialect; node
// names inside V(...) and I(...) stay.
std::string lw_TranslateNames(const std::string& text, int dialect) {
    const bool spice3 = dialect == kSpiceDialect3;
    auto rename = [&](const std::string& word) -> std::string {
        if (word == "ATN") return "ATAN";
        // A word is renamed once, so LN can become LOG without going on to LOG10. Outside dialect
        // 3, LOG(X) gives LOG10(X) and LN(X) gives LOG(X). In dialect 3, LOG10(X) gives LOG(X),
        // and LOG and LN stay.
        if (word == "LOG" && !spice3) return "LOG10";
        if (word == "LOG10" && spice3) return "LOG";
        if (word == "LN" && !spice3) return "LOG";
        if (word == "PI") return "3.14159";
        if (word == "T") return "TIME";
        if (word == "POW") return "PWR";
        if (word == "VAP" || word == "VAM") return "VA";
        if (word == "VBP" || word == "VBM") return "VB";
        return word;
    };
    std::string out;
    std::vector<bool> nodeGroups;  // per open parenthesis: opened by an output variable
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t end = i;
            while (end < text.size() && (lw_IsNameChar(text[end]) || text[end] == '.')) ++end;
            std::string word = text.substr(i, end - i);
            const bool inNodes = !nodeGroups.empty() && nodeGroups.back();
            const bool call = end < text.size() && text[end] == '(';
            if (call) {
                // An output variable is a name of up to three characters starting with V or I, or
                // D, that no rename applies to. IM is a function in spite of its first letter. So
                // V(T) keeps its node T, while IM(T) becomes IM(TIME).
                const bool output = (word[0] == 'V' || word[0] == 'I' || word == "D") && word.size() <= 3 &&
                                    word != "IM" && rename(word) == word;
                nodeGroups.push_back(output);
                out += rename(word) + "(";
                i = end + 1;
                continue;
            }
            out += inNodes ? word : rename(word);
            i = end;
            continue;
        }
        if (c == '(') nodeGroups.push_back(false);
        // An unmatched closing parenthesis finds the stack empty and is just copied.
        if (c == ')' && !nodeGroups.empty()) nodeGroups.pop_back();
        out += c;
        ++i;
    }
    return out;
}

// Whether the text after its leading name is one parenthesis group (or nothing).
bool lw_IsOneCall(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (lw_IsNameChar(text[i]) || text[i] == '.')) ++i;
    if (i == text.size()) return true;
    if (text[i] != '(') return false;
    // The depth returns to 0 at the partner of the first parenthesis. In VDB(3) that is the last
    // character, so it is one call. In V(1)-V(2) it is position 3 with text left over, so
    // FormatPrintItem wraps the expression in parentheses.
    int depth = 0;
    for (size_t k = i; k < text.size(); ++k) {
        if (text[k] == '(')
            ++depth;
        else if (text[k] == ')' && --depth == 0)
            return k + 1 == text.size();
    }
    return false;
}

}  // namespace

// ---- analysis statements ------------------------------------------------------------------------

// A number as users write them in decks: "1N", not "1e-09".
static std::string lw_Engineering(double value) {
    char text[64];
    FormatNumber(text, sizeof text, value, 9, 0, 0);
    std::string out = text;
    while (!out.empty() && out.back() == ' ') out.pop_back();
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Writes ".TRAN step stop", then start, maximum step and UIC as needed. The stop, start and
// maximum step keep the user's own text, and just the step is computed. A stop that does not
// evaluate gives no statement.
std::string FormatTranStatement(CCTDoc* document) {
    AnalysisKindSettings* limits = AnalysisKindOf(document, 0);
    if (!limits) return "";
    const std::vector<std::string> range = lw_Fields(limits->limits[kTranRange]);
    const std::string& tmaxText = range[0];
    // A deck's print start is written where it was read, after the stop.
    const std::string tminText = range.size() > 1 ? range[1] : limits->deckPrintStart;
    double tmax = 0, tmin = 0;
    if (!lw_Value(tmaxText, &tmax)) return "";
    if (!tminText.empty() && !lw_Value(tminText, &tmin)) tmin = 0;
    const double points = lw_Points(limits->limits[kTranPoints]);
    // The step is what reads back to the same point count: stop / (points - 1).
    const double step = tmax - tmin == 0 ? 0 : points > 1 ? tmax / (points - 1) : tmax;
    std::string out = ".TRAN " + lw_Engineering(step) + " " + tmaxText;
    double maxStep = 0;
    const std::string maxStepText = lw_Trim(lw_Text(limits->limits[kTranMaxStep]));
    const bool hasMaxStep = lw_Value(maxStepText, &maxStep) && maxStep > 0;
    // The fields are read by position. A maximum step without a start needs a 0 in the start's
    // place, or it would be read as the start.
    if (!tminText.empty() || hasMaxStep) out += " " + (tminText.empty() ? std::string("0") : tminText);
    if (hasMaxStep) out += " " + maxStepText;
    // UIC is written when neither operating-point bit is set: the run then starts from the initial
    // conditions without solving for an operating point.
    if (!(limits->optionWord & (kRunOperatingPoint | kRunOperatingPointOnly))) out += " UIC";
    return out;
}

std::string FormatAcStatement(CCTDoc* document) {
    AnalysisKindSettings* limits = AnalysisKindOf(document, 1);
    if (!limits) return "";
    const std::vector<std::string> range = lw_Fields(limits->limits[kAcRange]);
    const std::string& fmaxText = range[0];
    // A missing low end becomes 0, which rules out the logarithmic form below and leads to a LIN
    // sweep.
    const std::string fminText = range.size() > 1 && !range[1].empty() ? range[1] : "0";
    double fmax = 0, fmin = 0;
    if (!lw_Value(fmaxText, &fmax) || !lw_Value(fminText, &fmin)) return "";
    const double points = lw_Points(limits->limits[kAcPoints]);
    // A logarithmic sweep needs two different positive ends; anything else
    // is written as the linear sweep it can still be.
    if (limits->sweepType == kSweepLog && fmin > 0 && fmax > 0 && fmax != fmin) {
        // From 1 to 1E6 with 61 points this is 60 / 6 = 10 points per decade. Taking off 1e-9
        // keeps a quotient that rounding put just above 10 from being raised to 11.
        const double perDecade = std::ceil((points - 1) / std::fabs(std::log10(fmax / fmin)) - 1e-9);
        return ".AC DEC " + lw_Format("%.0f", std::max(1.0, perDecade)) + " " + fminText + " " + fmaxText;
    }
    // LIN counts the points themselves, as it reads back.
    return ".AC LIN " + lw_Format("%.0f", std::max(1.0, points)) + " " + fminText + " " + fmaxText;
}

std::string FormatNoiseStatement(CCTDoc* document, int dialect) {
    AnalysisKindSettings* limits = AnalysisKindOf(document, 1);
    if (!limits || lw_Text(limits->limits[kAcNoiseOutput]).empty()) return "";
    const std::vector<std::string> nodes = lw_Fields(limits->limits[kAcNoiseOutput]);
    std::string output;
    // The first field decides: if it names a known node, up to two fields are written as output
    // and reference node. Otherwise the text is kept as it stands.
    if (FindNodeNumber(document, nodes[0].c_str(), 1, 0) < 0) {
        output = lw_Text(limits->limits[kAcNoiseOutput]);
    } else {
        for (size_t i = 0; i < nodes.size() && i < 2; ++i) {
            std::string node = nodes[i];
            // PSpice gets brackets around a node that does not start with a digit: OUT,0 gives
            // V([OUT],0) there and V(OUT,0) in the other dialects.
            if (dialect == kSpiceDialectPSpice && !node.empty() && !std::isdigit(static_cast<unsigned char>(node[0])))
                node = "[" + node + "]";
            output += (i ? "," : "") + node;
        }
    }
    return ".NOISE V(" + output + ") " + lw_Text(limits->limits[kAcNoiseInput]) + " 10";
}

// Gives the part of a .DC statement for one sweep variable, with a leading blank so that two can
// follow each other. The limits hold the high end first and SPICE wants the low end first: V1 with
// the range 10,0,0.5 gives "V1 0 10 0.5" in a linear sweep. An empty result means the range cannot
// be written.
std::string FormatDcSweepVariable(CCTDoc* document, int nameSlot, int rangeSlot, int method) {
    AnalysisKindSettings* limits = AnalysisKindOf(document, 2);
    if (!limits) return "";
    std::string name = lw_Trim(lw_Text(limits->limits[nameSlot]));
    if (name.empty()) name = "0";
    if (method == kSweepList) return " " + name + " LIST " + lw_CommasToBlanks(lw_Text(limits->limits[rangeSlot]));
    const std::vector<std::string> range = lw_Fields(limits->limits[rangeSlot]);
    if (range.size() < 2 || range[0].empty() || range[1].empty()) return "";
    const std::string& high = range[0];
    const std::string& low = range[1];
    std::string step = range.size() > 2 ? range[2] : "";
    double stepValue = 0;
    const bool stepGiven = lw_Value(step, &stepValue);
    if (!stepGiven || stepValue == 0) {
        double h = 0, l = 0;
        if (!lw_Value(high, &h) || !lw_Value(low, &l)) return "";
        // In a linear sweep a missing or zero step becomes a fiftieth of the range: 10,0 gives a
        // step of 0.2 and so 51 points.
        stepValue = (h - l) * 0.02;
        step = lw_Format("%g", stepValue);
    }
    if (method == kSweepLog) {
        // The stored factor per point back to points per decade.
        if (stepValue > 0 && stepValue != 1) step = lw_Format("%g", std::log(10.0) / std::log(stepValue));
        return " DEC " + name + " " + low + " " + high + " " + step;
    }
    return " " + name + " " + low + " " + high + " " + step;
}

std::string FormatDcStatement(CCTDoc* document) {
    AnalysisKindSettings* limits = AnalysisKindOf(document, 2);
    if (!limits) return "";
    const std::string first = FormatDcSweepVariable(document, kDcName1, kDcRange1, limits->sweepType);
    // The first variable is required. A second one that cannot be written adds nothing and leaves
    // a sweep of one variable.
    if (first.empty()) return "";
    std::string out = ".DC" + first;
    if (limits->sweep2Type != kSweepNone)
        out += FormatDcSweepVariable(document, kDcName2, kDcRange2, limits->sweep2Type);
    return out;
}

// The text is either a list, whose commas become blanks, or up to three values: high, low and
// step. One or two values are written as they come, three are expanded into single temperatures.
// Without a usable value the statement is .TEMP 27.
std::string FormatTempStatement(bool list, const char* text) {
    if (list) {
        const std::string values = lw_Trim(lw_CommasToBlanks(lw_Text(text)));
        return values.empty() ? ".TEMP 27" : ".TEMP " + values;
    }
    std::vector<double> values;
    for (const std::string& field : lw_Fields(text)) {
        double value = 0;
        // Reading stops at the first field that does not evaluate, so 100,X,25 counts as the
        // single value 100.
        if (!lw_Value(field, &value)) break;
        values.push_back(value);
    }
    if (values.empty()) return ".TEMP 27";
    if (values.size() == 1) return ".TEMP " + lw_Format("%g", values[0]);
    if (values.size() == 2) return ".TEMP " + lw_Format("%g", values[0]) + " " + lw_Format("%g", values[1]);
    double high = values[0], low = values[1], step = values[2];
    // Ends given low first are swapped and the step is negated, so the loop below can count
    // upwards: 0,100,-25 becomes low 0, high 100 and step 25.
    if (low > high) {
        std::swap(low, high);
        step = -step;
    }
    std::string out = ".TEMP";
    std::string previous;
    // Bounded: a step of 0, of the wrong sign or too small to move the
    // printed value ends the list.
    for (int n = 0; n < kMaxTemperatureValues; ++n) {
        const double value = low + n * step;
        // The margin of a billionth of a step keeps the last value when rounding puts it just
        // above the end. 100,0,25 writes 0 25 50 75 100.
        if (value > high + std::fabs(step) * 1e-9) break;
        const std::string printed = lw_Format("%g", value);
        if (printed == previous) break;
        out += " " + printed;
        previous = printed;
        if (!(step > 0)) break;
    }
    return out;
}

// Kinds outside 0 to 2 have no entry in kSlot, so the range is checked before it is indexed. Like
// missing settings, they give .TEMP 27.
std::string FormatTempForCurrentKind(CCTDoc* document, int kind) {
    static const int kSlot[3] = {kTranTemperature, kAcTemperature, kDcTemperature};
    AnalysisKindSettings* limits = kind >= 0 && kind < 3 ? AnalysisKindOf(document, kind) : nullptr;
    if (!limits) return FormatTempStatement(true, "27");
    // No temperature: the run's default, nothing to write.
    if (lw_Trim(lw_Text(limits->limits[kSlot[kind]])).empty()) return "";
    return FormatTempStatement(limits->temperatureType == 1, limits->limits[kSlot[kind]]);
}

// Writes one step record, or nothing when it is switched off or lacks an end. Text 0 is the name,
// text 2 the start or the list, text 3 the end and text 4 the increment. Text 1 goes in
// parentheses after a model's name, or behind the ;$TWE mark for a component. When several target
// flags are set, symbolic wins over model and model over component.
std::string FormatStepStatement(CCTDoc* document, int record, int kind) {
    AnalysisKindSettings* limits = AnalysisKindOf(document, kind);
    if (!limits || record < 0 || record >= kStepRecordCount) return "";
    const StepVariable& step = limits->steps[record];
    if (!(step.flags & kStepOn)) return "";
    const std::string method = step.flags & kStepLog ? "DEC " : step.flags & kStepLinear ? "LIN " : "";
    const std::string text0 = lw_Text(step.texts[0]);
    std::string name;
    if (step.flags & kStepSymbolic)
        name = "PARAM " + text0;
    else if (step.flags & kStepModel)
        name = text0 + "(" + lw_Text(step.texts[1]) + ")";
    else if (step.flags & kStepComponent)
        name = text0;
    else
        name = "TEMP";
    std::string out;
    if (step.flags & kStepList) {
        out = ".STEP " + name + " LIST " + lw_CommasToBlanks(lw_Text(step.texts[2]));
    } else {
        const std::string from = lw_Trim(lw_Text(step.texts[2]));
        const std::string to = lw_Trim(lw_Text(step.texts[3]));
        if (from.empty() || to.empty()) return "";
        std::string incrementText = lw_Trim(lw_Text(step.texts[4]));
        double increment = 0;
        if (!lw_Value(incrementText, &increment) || increment == 0) {
            double a = 0, b = 0;
            if (!lw_Value(from, &a) || !lw_Value(to, &b)) return "";
            increment = (b - a) * 0.02;
            incrementText = lw_Format("%g", increment);
        }
        // A logarithmic record holds a factor per point, written as points per decade as in
        // FormatDcSweepVariable: a factor of 10 gives 1, a factor of 2 gives 3.32193.
        if ((step.flags & kStepLog) && increment > 0 && increment != 1)
            incrementText = lw_Format("%g", std::log(10.0) / std::log(increment));
        out = ".STEP " + method + name + " " + from + " " + to + " " + incrementText;
    }
    // The second text of a component has no place in the statement itself, so it follows a
    // semicolon. The condition repeats the order of the name choice above, so a symbolic or model
    // step does not get it.
    if ((step.flags & kStepComponent) && !(step.flags & (kStepSymbolic | kStepModel)))
        out += " ;$TWE " + lw_Text(step.texts[1]);
    return out;
}

std::string FormatWatchStatement(CCTDoc* document, int kind) {
    AnalysisKindSettings* limits = AnalysisKindOf(document, kind);
    if (!limits || limits->watch.empty() || kind > 3) return "";
    std::string out = std::string(".WATCH ") + kAnalysisWords[kind];
    for (const std::string& expression : limits->watch) out += " " + expression;
    return out;
}

// A noise curve turns the word AC into NOISE in the .PRINT and .PLOT statements and makes
// BuildAnalysisStatements ask for a .NOISE statement.
bool HasNoiseCurve(CCTDoc* document) {
    AnalysisKindSettings* limits = AnalysisKindOf(document, 1);
    if (!limits) return false;
    for (const auto& row : limits->curves)
        if (lw_IsNoiseItem(lw_Text(row->yExpression))) return true;
    return false;
}

std::string FormatPrintItem(const char* expression, int dialect) {
    std::string text = lw_Trim(lw_Text(expression));
    // The program keeps noise outputs as DB(ONOISE); SPICE other than 2G
    // writes ONOISE(DB).
    for (const char* noise : {"ONOISE", "INOISE"}) {
        const std::string tail = std::string("(") + noise + ")";
        // The first parenthesis must be the one that opens the tail, so nested calls go the
        // general way below. DB(ONOISE) has 10 characters and the tail 8, which leaves DB and
        // gives ONOISE(DB).
        if (text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0 &&
            text.find('(') == text.size() - tail.size() && text.find("IMPORT") == std::string::npos) {
            const std::string function = text.substr(0, text.size() - tail.size());
            return dialect == kSpiceDialect2G ? text : std::string(noise) + "(" + function + ")";
        }
    }
    std::string out = lw_TranslateNames(lw_FoldSuffixes(text), dialect);
    if (!lw_IsOneCall(out)) out = "(" + out + ")";
    if (dialect == kSpiceDialect2G)
        for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Writes the rows of one plot group as a single .PLOT or .PRINT statement, in curve order, and
// returns an empty string when no row belongs to it. Long statements are broken with a line feed
// and a plus; BuildAnalysisStatements later turns the line feeds into the text's own line ends.
std::string FormatPrintPlotStatement(CCTDoc* document, int kind, int dialect, bool plot, char plotNumber,
                                     int* lineCount) {
    AnalysisKindSettings* limits = AnalysisKindOf(document, kind);
    if (!limits || kind < 0 || kind > 2) return "";
    const std::string word = kind == kAnalysisAc && HasNoiseCurve(document) ? "NOISE" : kAnalysisWords[kind];
    std::string out;
    size_t lineStart = 0;
    const CurveRow* last = nullptr;
    for (const auto& row : limits->curves) {
        // A schematic's rows keep no range texts when their scales are automatic.
        if (lw_Text(row->xExpression).empty() || lw_Text(row->yExpression).empty()) continue;
        const char number = row->plotGroup;
        // plotGroup holds a character. A plot takes the rows of its group, a print those that also
        // carry the print flag. Print group '0' further takes rows whose group is the zero byte,
        // flagged or not.
        const bool taken =
            plot ? number == plotNumber
                 : ((row->options & kRowPrinted) && number == plotNumber) || (plotNumber == '0' && number == 0);
        if (!taken) continue;
        const std::string item = FormatPrintItem(row->yExpression, dialect);
        if (out.empty()) {
            out = (plot ? ".PLOT " : ".PRINT ") + word + " " + item;
        } else if (out.size() - lineStart + 1 + item.size() > kReportLineWidth) {
            out += "\n+ ";
            // The new line starts at the plus, two characters back, so its width includes "+ ". An
            // item wider than the limit still gets a line to itself and is not split.
            lineStart = out.size() - 2;
            // The count is added to, one for each continuation line, so the caller must set its
            // starting value.
            if (lineCount) ++*lineCount;
            out += item;
        } else {
            out += " " + item;
        }
        last = row.get();
    }
    if (plot && last && !(limits->optionWord & kRunAutoScaleRanges)) {
        const std::string range = lw_Trim(lw_Text(last->yRange));
        if (!range.empty() && CompareNoCase(range.c_str(), "auto") != 0 && CompareNoCase(range.c_str(), "n/a") != 0) {
            const std::vector<std::string> ends = lw_Fields(range.c_str());
            // Ranges are kept high end first and written low end first: 5,0 becomes 0,5. The last
            // row taken supplies the range for the whole plot.
            if (ends.size() >= 2) out += " " + ends[1] + "," + ends[0];
        }
    }
    return out;
}

// ---- the statements of an analysis in a text --------------------------------------------------

std::string BuildAnalysisStatements(CCTDoc* document, int kind, bool noiseRemoved, const char* lineEnd) {
    const int dialect = document ? document->dialect : kSpiceDialectNone;
    std::string block;
    auto add = [&](const std::string& statement) {
        if (statement.empty()) return;
        // Continuation lines take the text's own line end.
        for (char c : statement) {
            if (c == '\n')
                block += lineEnd;
            else
                block += c;
        }
        block += lineEnd;
    };
    if (kind == kAnalysisTransient) add(FormatTranStatement(document));
    if (kind == kAnalysisAc) {
        add(FormatAcStatement(document));
        // A .NOISE statement that the rewrite took out is written again even when no curve shows
        // noise; otherwise it would vanish from the text.
        if (noiseRemoved || HasNoiseCurve(document)) add(FormatNoiseStatement(document, dialect));
    }
    if (kind == kAnalysisDc) add(FormatDcStatement(document));
    add(FormatTempForCurrentKind(document, kind));
    for (int i = 0; i < kStepRecordCount; ++i) add(FormatStepStatement(document, i, kind));
    add(FormatWatchStatement(document, kind));
    if (kind != kAnalysisDistortion) {
        // Plots are numbered from '1', while prints start at '0', the group that also collects
        // rows without a number.
        for (char n = '1'; n <= '9'; ++n) add(FormatPrintPlotStatement(document, kind, dialect, true, n, nullptr));
        for (char n = '0'; n <= '9'; ++n) add(FormatPrintPlotStatement(document, kind, dialect, false, n, nullptr));
    }
    return block;
}

namespace {

struct lw_Line {
    size_t start, end;  // the line's text, without its line end
    size_t next;        // start of the following line
};

// The line that starts at `start` (below the text's size).
lw_Line lw_LineAt(std::string_view text, size_t start) {
    size_t end = text.find('\n', start);
    // The next line starts past this one even without a line feed, so a walk over the text always
    // moves on. For AB, CR, LF, CD from 0, the text ends at 2 and the next line starts at 4.
    const size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    size_t trimmed = end;
    if (trimmed > start && text[trimmed - 1] == '\r') --trimmed;
    return {start, trimmed, next};
}

// The first non-blank character of a line, 0 for a blank line.
char lw_FirstChar(std::string_view text, const lw_Line& line) {
    for (size_t i = line.start; i < line.end; ++i)
        if (text[i] != ' ' && text[i] != '\t') return text[i];
    return 0;
}

// A line that is neither blank nor a comment (a ";$TWE" line belongs to its statement).
bool lw_IsStatementLine(std::string_view text, const lw_Line& line) {
    const char c = lw_FirstChar(text, line);
    if (c == 0 || c == '*') return false;
    if (c == ';') {
        // The semicolon is the line's first non-blank character, so this search finds that one
        // even behind leading blanks.
        const size_t at = text.find(';', line.start);
        return text.compare(at, 5, ";$TWE") == 0;
    }
    return true;
}

// The upper-cased first two words of a line.
void lw_Keywords(std::string_view text, const lw_Line& line, std::string* first, std::string* second) {
    std::string* words[2] = {first, second};
    size_t i = line.start;
    for (std::string* word : words) {
        word->clear();
        while (i < line.end && (text[i] == ' ' || text[i] == '\t')) ++i;
        // A word also ends at an opening parenthesis. The letters are upper-cased, so ".print tran
        // V(1)" gives .PRINT and TRAN, and a missing second word stays empty.
        while (i < line.end && text[i] != ' ' && text[i] != '\t' && text[i] != '(')
            *word += static_cast<char>(std::toupper(static_cast<unsigned char>(text[i++])));
    }
}

}  // namespace

// Returns the text with the statements of one analysis kind replaced by those of the document's
// settings. Title, comments, blank lines, circuit elements and statements of other kinds are
// copied unchanged, with their line ends. .TEMP and .STEP statements are replaced whatever the
// kind.
std::string RewriteAnalysisStatements(CCTDoc* document, std::string_view text, int kind) {
    const char* lineEnd = text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
    // The text is read in place, as a deck of a million lines is large; only
    // an unended last line needs a copy that ends it.
    std::string ended;
    std::string_view source = text;
    if (!source.empty() && source.back() != '\n') {
        ended.reserve(text.size() + 2);
        ended.append(text).append(lineEnd);
        // From here on source views this copy, so it must stay unchanged until both walks are
        // done.
        source = ended;
    }
    // The lines are walked twice rather than kept: once to mark the removed
    // ones (by line number, a bit each), once to copy the rest.
    std::vector<bool> removed;
    size_t endLine = SIZE_MAX;
    bool noiseRemoved = false;
    bool removing = false;
    size_t i = 0;
    for (size_t start = 0; start < source.size(); ++i) {
        const lw_Line line = lw_LineAt(source, start);
        start = line.next;
        removed.push_back(false);
        // Line 0 is the title.
        if (i == 0) continue;
        if (!lw_IsStatementLine(source, line)) continue;
        const char c = lw_FirstChar(source, line);
        if (c == '+' || c == ';') {
            // A continuation or ;$TWE line shares the fate of the statement before it. Comments
            // and blank lines were skipped above without resetting the flag, so a continuation
            // that follows a comment still goes with its statement.
            removed[i] = removing;
            continue;
        }
        removing = false;
        if (c != '.') continue;
        std::string keyword, word;
        lw_Keywords(source, line, &keyword, &word);
        if (keyword == ".END") {
            endLine = i;
            break;
        }
        if (keyword == ".WATCH" || keyword == ".PLOT" || keyword == ".PRINT")
            removing = AnalysisKindOfWord(word.c_str()) == kind;
        else if (keyword == ".TEMP" || keyword == ".STEP")
            removing = true;
        else if (keyword == ".TRAN")
            removing = kind == kAnalysisTransient;
        else if (keyword == ".AC")
            removing = kind == kAnalysisAc;
        else if (keyword == ".NOISE")
            noiseRemoved = removing = kind == kAnalysisAc;
        else if (keyword == ".DC")
            removing = kind == kAnalysisDc;
        removed[i] = removing;
    }
    std::string out;
    out.reserve(source.size() + 256);
    // The block is built after the first walk, which is what finds out whether a .NOISE statement
    // was removed.
    const std::string block = BuildAnalysisStatements(document, kind, noiseRemoved, lineEnd);
    i = 0;
    for (size_t start = 0; start < source.size(); ++i) {
        const lw_Line line = lw_LineAt(source, start);
        start = line.next;
        if (i == endLine) out += block;
        // Marking stopped at .END, so lines after it have no entry in removed and are copied.
        if (i >= removed.size() || !removed[i]) out.append(source, line.start, line.next - line.start);
    }
    // Without .END the block goes to the end of the text. The last line was given its line end
    // above, so the block starts on a line of its own.
    if (endLine == SIZE_MAX) out += block;
    return out;
}

// Does nothing without a document or when the current kind is outside 0 to 3. An unchanged text
// leaves the document without a new undo entry or dirty mark.
void ApplyLimitsFromText(CCTDoc* document) {
    const int kind = CurrentAnalysisKind();
    if (!document || kind < 0 || kind > 3) return;
    char* text = CopyTextPageText(document, 0);
    if (!text) return;
    const std::string rewritten = RewriteAnalysisStatements(document, text, kind);
    // The comparison needs the copied page text, so it comes before the copy is freed.
    const bool changed = rewritten != text;
    FreeString(&text);
    if (!changed) return;
    // The undo entry is made before the page is overwritten, while the document still holds the
    // old text.
    document->PushUndo(0, "Analysis limits change");
    StoreTextPageText(document, 0, rewritten.c_str());
    document->MarkDirty();
}
