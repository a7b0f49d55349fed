// The version 1 IBIS checker: line reader, keyword recognition, header
// keywords, models (first pass), components (second pass) and the summary.
#include "ibis/ibis11.h"

#include <sys/stat.h>
#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/textinput.h"

namespace ibis {

namespace {

// Each format is filled by Report with up to four C strings, so its conversions must all be of the
// %s kind.
struct Message {
    int id;
    int severity;  // 1 bug, 2 error, 3 error with line, 4 warning
    const char* format;
};

constexpr Message kMessages[] = {
    {0, 1, "This Program's Primary Keyword Structure is Erroneous"},
    {1, 1, "This Program's Model Subparameter Structure Is Erroneous"},
    {2, 1, "Unhandled Keyword: %s"},
    {3, 1, "Reached Maximum Pin Count On Component '%s'"},
    {4, 1, "Unhandled Model Subparameter: %s"},
    {5, 2, "Filename Requires 'ibs' Extension.  ABORTING!!!"},
    {6, 2, "Missing Keyword: %s"},
    {7, 2, "Unable To Open File '%s'"},
    {8, 2, "Unable To Rewind File For Second (Component) Pass"},
    {9, 2, "Package '%s' Subparameter Not Defined For Component '%s'"},
    {10, 2, "'%s' Keyword Not Defined For Component '%s'"},
    {11, 2, "'%s' Subparameter Not Defined for Model '%s'"},
    {12, 2, "'Voltage Range' Keyword Not Defined For Model '%s'"},
    {13, 2, "'Ramp' Keyword Not Defined For Model '%s'"},
    {14, 2, "Ramp '%s' Subparameter Not Defined for Model '%s'"},
    {15, 2, "'%s' Keyword Missing Data For Model '%s'"},
    {16, 2, "Model '%s': '%s' Curve Requires More Than 1 Entry"},
    {17, 2, "'Pin' Keyword Missing Data For Component '%s'"},
    {18, 2, "Model '%s' %s Curve %s With A Typical Value of 'NA'"},
    {19, 3, "Keywords Must Begin In Column 1"},
    {20, 3, "'%s' Keyword Missing %s"},
    {21, 3, "'%s' Keyword Already Defined"},
    {22, 3, "'%s' Subparameter Missing %s"},
    {23, 3, "Incorrect Number of Line Items (%s) For %s: Expecting %s"},
    {24, 3, "Too Many Line Items For '%s'"},
    {25, 3, "Orphaned Keyword '%s'.  Needs a '%s'"},
    {26, 3, "Invalid %s Value (\"%s\")"},
    {27, 3, "Expecting Keyword.  Invalid Line"},
    {28, 3, "Exceeds 80 characters"},
    {29, 3, "Keyword Missing Ending Bracket (']')"},
    {30, 3, "Invalid Keyword"},
    {31, 3, "Invalid Comment Character '%1.1s'"},
    {32, 3, "Invalid Comment Character Definition"},
    {33, 3, "Non-Comment Line Exists After 'End' Keyword"},
    {34, 3, "%s Over %s Characters Long"},
    {35, 3, "Pin '%s' %s Over 20 Characters Long"},
    {36, 3, "File name Too Long"},
    {37, 3, "File name (\"%s\") Does Not Match Internal Name (\"%s\")"},
    {38, 3, "File name Requires 'ibs' Extension"},
    {39, 3, "Invalid Character (\"%1.1s\") In File name"},
    {40, 3, "'IBIS Ver' Keyword Not First In File"},
    {41, 3, "IBIS Version Cannot Be Determined.  ABORTING!!!"},
    {42, 3, "Invalid IBIS Version (\"%s\").  ABORTING!!!"},
    {43, 3, "'%s' Keyword Missing Name"},
    {44, 3, "'%s' Keyword Already Defined For Component '%s'"},
    {45, 3, "Unknown Line Among %s Data"},
    {46, 3, "Package Subparameter '%s' Already Defined For Component '%s'"},
    {47, 3, "'%s' Definition Missing '%s' Data"},
    {48, 3, "%s Pin Subparameter Must Be '%s'"},
    {49, 3, "Invalid Pin Subparameter (\"%s\")"},
    {50, 3, "Pin Subparameter '%s' Defined Multiple Times"},
    {51, 3, "Pin Subparameter '%s' Is Missing"},
    {52, 3, "6 Line Items Not Allowed For These Pin Definitions"},
    {53, 3, "Pin '%s' Already Defined"},
    {54, 3, "Model Name '%s' Undefined For Pin '%s'"},
    {55, 3, "Invalid %s Name (\"%s\"); Reserved Word."},
    {56, 3, "Model Name Previously Defined (\"%s\")"},
    {57, 3, "%s Already Defined For Model '%s'"},
    {58, 3, "Invalid %s Line For Model '%s'"},
    {59, 3, "Invalid %s (\"%s\") for Model '%s'"},
    {60, 3, "Invalid %s (\"%s\") for Model '%s' (try '%s')"},
    {61, 3, "Exceeding %s Points For %s"},
    {62, 3, "Maximum Item Size Exceeded"},
    {63, 3, "Ramp Subparameter '%s' Already Defined For Model '%s'"},
    {64, 4, "Suspicious %s Value (\"%s\"); Numeric In Scale."},
    {65, 4, "Filename '%s' should be lowercase"},
};
static_assert(sizeof kMessages / sizeof kMessages[0] == 66);
// Messages are looked up by position: every row must sit at its own number.
constexpr bool MessagesInOrder() {
    for (int i = 0; i < 66; ++i)
        if (kMessages[i].id != i) return false;
    return true;
}
static_assert(MessagesInOrder());

// The order matters: a value is the index into kKeywords, Model takes kVoltage to kRampKey as one
// range, and subtracting kPulldownKey gives the table number, from 0 for Pulldown to 4 for Ramp.
enum Key {
    kVer = 0,
    kComment = 1,
    kName = 2,
    kRev = 3,
    kDate = 4,
    kSource = 5,
    kNotes = 6,
    kDisclaimer = 7,
    kComp = 8,
    kManuf = 9,
    kPkg = 10,
    kPinKey = 11,
    kModelKey = 12,
    kVoltage = 13,
    kPulldownKey = 14,
    kPullupKey = 15,
    kGndClampKey = 16,
    kPowerClampKey = 17,
    kRampKey = 18,
    kEndKey = 19
};
// The longest entry, "VOLTAGE RANGE", has 13 characters, the length limit in Recognise; a longer
// keyword here would never match unless that limit grows too.
const char* const kKeywords[20] = {"IBIS VER", "COMMENT CHAR", "FILE NAME",   "FILE REV",      "DATE",
                                   "SOURCE",   "NOTES",        "DISCLAIMER",  "COMPONENT",     "MANUFACTURER",
                                   "PACKAGE",  "PIN",          "MODEL",       "VOLTAGE RANGE", "PULLDOWN",
                                   "PULLUP",   "GND_CLAMP",    "POWER_CLAMP", "RAMP",          "END"};
const char* const kTableNames[4] = {"Pulldown", "Pullup", "GND_clamp", "POWER_clamp"};

// Words beyond the sixth are counted but not stored; six is the widest line checked, a pin with
// its R, L and C values.
constexpr int kMaxWords = 6;
constexpr size_t kMaxWord = 41;
constexpr size_t kMaxLine = 1023;
constexpr int kMaxRows = 100;
constexpr int kMaxPins = 1024;

bool SameNoCase(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A model or a pin may not take one of these names, but a pin may use one in place of a model name
// without a [Model] section for it.
bool Reserved(const std::string& name) {
    return SameNoCase(name, "GND") || SameNoCase(name, "NC") || SameNoCase(name, "POWER");
}

// One object checks one file, and both passes share its line buffer and flags. NextKeyword fills
// line_ and hands out keywords and data lines; the section methods split that line with Words,
// read on until a keyword that is not theirs, and give it back with Unread. Pass1 checks the
// header and the models and collects accepted model names. On [End] it rewinds the file and calls
// Pass2, which checks the components against those names. Errors inside a section let the reading
// go on, apart from a rejected version, and Summary turns the counts into the verdict.
class Check11 {
public:
    Check11(std::ostream& log, bool showWarnings) : log_(log), showWarnings_(showWarnings) {}
    ~Check11() {
        if (file_) std::fclose(file_);
    }
    CheckCounts Run(const std::string& path);

private:
    void Report(int id, const char* a = "", const char* b = "", const char* c = "", const char* d = "");
    int NextKeyword(int& id);
    int Words(const char* text);
    const char* AfterBracket() const;
    bool Recognise(const char* p, int& id);
    // Makes the next NextKeyword call return the last result again. line_ still holds that
    // keyword's text, so AfterBracket keeps working; only one step back is possible.
    void Unread() { needNew_ = false; }
    bool Value(const std::string& text, bool naAllowed, const std::string& label);
    void SkipSection();
    void Pass1();
    void Pass2();
    void Summary(bool early);
    void IbisVer();
    void FileName();
    bool Model();
    void ModelSubParameter(const std::string& model, bool seen[6]);
    void Table(int index, const std::string& model, int rows[4], bool& ramp, bool rampSeen[2]);
    bool Component();
    void Package(const std::string& component, bool seen[3]);
    void Pins(const std::string& component, int& pinCount);
    std::string TextAfterKeyword() const;

    std::ostream& log_;
    bool showWarnings_;
    CheckCounts counts_;
    FILE* file_ = nullptr;
    std::string path_, base_;
    char line_[kMaxLine + 2] = {};
    long lineNumber_ = 0;
    // Counts lines whose first sign is '[', unknown keywords and [Comment char] included, so
    // either of these before [IBIS Ver] makes IbisVer report that it is not first.
    int keywordLines_ = 0;
    int pass_ = 1;
    char comment_ = '|';
    bool check80_ = true;
    bool eof_ = false;
    int pending_ = 0, pendingId_ = 0;
    bool needNew_ = true;
    bool skipData_ = false;
    bool afterEnd_ = false;  // pass 2 after [End]: every further line is an error
    bool verSeen_ = false, verRejected_ = false, nameSeen_ = false, revSeen_ = false, dateSeen_ = false,
         sourceSeen_ = false, notesSeen_ = false, endSeen_ = false;
    int components_ = 0;
    char modelType_ = 0;  // of the model being checked: 'i' Input, 'o', 'I', '3', 'D'; ' ' rejected
    // Names of accepted models from the first pass; Pins looks them up in the second, which is why
    // a component may stand before its models in the file.
    std::vector<std::string> models_;
    std::vector<std::string> words_;
    int wordCount_ = 0;
};

// Looks the message up by its row and lets the severity choose the prefix, the counter and whether
// the line number is shown. Text beyond 127 characters is cut off.
void Check11::Report(int id, const char* a, const char* b, const char* c, const char* d) {
    const Message& m = kMessages[id];
    // A suppressed warning is not counted either, so Summary does not mention it.
    if (m.severity == 4 && !showWarnings_) return;
    char text[128];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
    std::snprintf(text, sizeof text, m.format, a, b, c, d);
#pragma GCC diagnostic pop
    const size_t n = std::strlen(text);
    char head[48];
    switch (m.severity) {
    case 1:
        log_ << "PROGRAM BUG - " << text << '\n';
        ++counts_.bugs;
        return;
    case 2:
        log_ << "ERROR - " << text << '\n';
        ++counts_.errors;
        return;
    case 3:
        std::snprintf(head, sizeof head, "ERROR (line %4ld) -", lineNumber_);
        // The head takes 19 characters for line numbers up to 9999. With a space and a text of 60
        // the line would reach column 80, so texts of 60 to 72 characters go on an indented second
        // line; longer ones stay on the first.
        log_ << head << (n >= 60 && n <= 72 ? "\n      " : " ") << text << '\n';
        ++counts_.errors;
        return;
    default:
        log_ << "WARNING -" << (n >= 70 && n <= 73 ? "\n      " : " ") << text << '\n';
        ++counts_.warnings;
        return;
    }
}

// Splits text into words at blanks and tabs up to the comment character.
int Check11::Words(const char* text) {
    // Each call replaces the stored words, so a reference into words_ is good only until the next
    // call.
    words_.clear();
    wordCount_ = 0;
    const char* p = text;
    for (;;) {
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p || *p == comment_) break;
        const char* start = p;
        while (*p && *p != ' ' && *p != '\t' && *p != comment_) ++p;
        const size_t n = static_cast<size_t>(p - start);
        ++wordCount_;
        if (static_cast<int>(words_.size()) >= kMaxWords) continue;
        if (n > kMaxWord) {
            // The over-long word keeps its place as an empty string; otherwise the words after it
            // would slide into the wrong columns.
            Report(62);
            words_.emplace_back();
        } else {
            words_.emplace_back(start, n);
        }
    }
    return wordCount_;
}

const char* Check11::AfterBracket() const {
    // Without a closing bracket the result is the empty string at the end of line_, never null.
    const char* close = std::strchr(line_, ']');
    return close ? close + 1 : line_ + std::strlen(line_);
}

std::string Check11::TextAfterKeyword() const {
    // Unlike Words this keeps inner blanks: "[Component] Quad Buffer | old" gives "Quad Buffer".
    // Nothing but blanks or a comment gives an empty string.
    std::string text = AfterBracket();
    const size_t cut = text.find(comment_);
    if (cut != std::string::npos) text.resize(cut);
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool Check11::Recognise(const char* p, int& id) {
    // The second pass reads the same lines again, so complaints made here are limited to the
    // first.
    const bool report = pass_ == 1;
    if (p != line_ && report) Report(19);
    const char* close = std::strchr(p, ']');
    if (!close) {
        if (report) Report(29);
        return false;
    }
    const std::string text(p + 1, close);
    int found = -1;
    // The text between the brackets must match whole apart from case: "[pin]" is found, "[ Pin]"
    // and "[GND CLAMP]" are not.
    if (!text.empty() && text.size() <= 13)
        for (int i = 0; i < 20; ++i)
            if (SameNoCase(text, kKeywords[i])) found = i;
    if (found < 0) {
        if (report) Report(30);
        return false;
    }
    id = found;
    if (found != kComment) return true;
    const char* q = close + 1;
    while (*q == ' ' || *q == '\t') ++q;
    // Expects one character followed by _char, as in "#_char", and then a blank or the end of the
    // line. A bad definition still returns true, since the keyword itself was known, and leaves
    // comment_ unchanged.
    if (!*q || std::strncmp(q + 1, "_char", 5) != 0 || (q[6] && q[6] != ' ' && q[6] != '\t')) {
        if (report) Report(32);
        return true;
    }
    static const char kForbidden[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ[]._/=";
    // These characters occur in names, keywords, numbers and ramp ratios; as a comment character
    // one of them would cut off real data.
    if (std::strchr(kForbidden, *q) || *q == ' ' || *q == '\t') {
        const char bad[2] = {*q, '\0'};
        if (report) Report(31, bad);
        return true;
    }
    comment_ = *q;
    q += 6;
    while (*q == ' ' || *q == '\t') ++q;
    if (*q && *q != comment_ && report) Report(24, "COMMENT CHAR");
    return true;
}

// Delivers the next line that matters: 1 for a keyword, with its number in id, -1 for a data line
// left in line_, and 0 at the end of the file. id has a meaning only with the result 1. Blank
// lines, comments and skipped data never reach the caller.
int Check11::NextKeyword(int& id) {
    if (!needNew_) {
        needNew_ = true;
        id = pendingId_;
        return pending_;
    }
    for (;;) {
        // eof_ keeps the result at 0 on repeated calls, so nested loops all come to an end; Pass1
        // clears it for the second pass.
        if (eof_ || !file_ || !std::fgets(line_, sizeof line_, file_)) {
            eof_ = true;
            return 0;
        }
        size_t n = std::strlen(line_);
        // No newline in the buffer and not at the end of the file means the line was too long for
        // it. Dropping the rest keeps one read per physical line, and with it the line numbers
        // right.
        if (n > 0 && line_[n - 1] == '\n') {
            line_[--n] = '\0';
        } else if (!std::feof(file_)) {
            int c;  // the rest of an over-long line is skipped
            while ((c = std::fgetc(file_)) != EOF && c != '\n') {}
        }
        // Done before the length test, so that a CRLF line of 80 characters does not count as 81.
        if (n > 0 && line_[n - 1] == '\r') line_[--n] = '\0';
        ++lineNumber_;
        if (check80_ && n > 80) Report(28);
        const char* p = line_;
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p || *p == comment_) continue;
        if (afterEnd_) {
            Report(33);
            continue;
        }
        if (*p != '[') {
            if (skipData_) continue;
            pending_ = -1;
            return -1;
        }
        ++keywordLines_;
        int found = -1;
        // Data under an unknown keyword would be taken for lines of the section before it, so it
        // is skipped until a known keyword comes.
        if (!Recognise(p, found)) {
            skipData_ = true;
            continue;
        }
        // A comment definition may stand inside a section: it neither ends the section nor stops
        // the skipping of data.
        if (found == kComment) continue;
        skipData_ = false;
        id = pendingId_ = found;
        pending_ = 1;
        return 1;
    }
}

// A number with an optional scale letter; only checked, never kept.
bool Check11::Value(const std::string& text, bool naAllowed, const std::string& label) {
    // NA in any case of letters counts as a value only where the caller allows it, as for minimum
    // and maximum columns.
    if (SameNoCase(text, "NA")) {
        if (naAllowed) return true;
        Report(26, label.c_str(), text.c_str());
        return false;
    }
    const char* p = text.c_str();
    auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    // There must be a digit at the start, after a sign, after a point, or after both: "5", "-5",
    // ".5" and "-.5" pass, "-" and "k5" do not.
    const bool starts = digit(p[0]) || ((p[0] == '+' || p[0] == '-' || p[0] == '.') && digit(p[1])) ||
                        ((p[0] == '+' || p[0] == '-') && p[1] == '.' && digit(p[2]));
    if (!starts) {
        Report(26, label.c_str(), text.c_str());
        return false;
    }
    if (*p == '+' || *p == '-') ++p;
    while (digit(*p)) ++p;
    if (*p == '.') ++p;
    while (digit(*p)) ++p;
    // An e is an exponent only with digits behind it: in "2.5e-3" it is, in "2e" it is left as a
    // scale letter.
    if ((*p == 'e' || *p == 'E') && (digit(p[1]) || ((p[1] == '+' || p[1] == '-') && digit(p[2])))) {
        p += 2;
        while (digit(*p)) ++p;
    }
    // Only the first character after the number is tested, so "50pF" passes and "50%" fails.
    if (*p && !std::isalpha(static_cast<unsigned char>(*p))) {
        Report(26, label.c_str(), text.c_str());
        return false;
    }
    // A digit after the letter, as in "1k5", earns a warning, but the value still counts as valid.
    for (const char* q = p; *q; ++q)
        if (digit(*q)) {
            Report(64, label.c_str(), text.c_str());
            break;
        }
    return true;
}

// Lets the data lines up to the next known keyword pass unchecked; NextKeyword clears the flag
// there.
void Check11::SkipSection() { skipData_ = true; }

// ---- header ---------------------------------------------------------------------

void Check11::IbisVer() {
    if (verSeen_) Report(21, "IBIS Ver");
    verSeen_ = true;
    if (keywordLines_ != 1) Report(40);
    const int n = Words(AfterBracket());
    // n leaves out the keyword, while the messages count it, which is why they show n + 1: "[IBIS
    // Ver] 1.1 x" is reported as 3 items where 2 are expected.
    if (n == 0) {
        Report(23, "1", "Keyword 'IBIS Ver'", "2");
        Report(41);
        verRejected_ = true;
        return;
    }
    if (n > 1) Report(23, std::to_string(n + 1).c_str(), "Keyword 'IBIS Ver'", "2");
    // Compared as text, so "1" or "1.10" is rejected. verRejected_ makes Pass1 stop and keeps
    // Summary from listing missing header keywords.
    if (words_[0] != "1.0" && words_[0] != "1.1") {
        Report(42, words_[0].c_str());
        verRejected_ = true;
    }
}

void Check11::FileName() {
    if (nameSeen_) Report(21, "File Name");
    nameSeen_ = true;
    const int n = Words(AfterBracket());
    if (n == 0) {
        Report(20, "File Name", "filename");
        return;
    }
    if (n > 1) Report(23, std::to_string(n + 1).c_str(), "Keyword 'File Name'", "2");
    const std::string value = words_[0];
    // base_ comes from the path that was asked for, with .ibs added if the caller left it out;
    // case does not matter here, while the extension and character tests below are strict.
    if (!SameNoCase(value, base_.c_str())) Report(37, base_.c_str(), value.c_str());
    const size_t dot = value.rfind('.');
    if (dot == std::string::npos) {
        Report(38);
        return;
    }
    // The dot's index is the length of the name before it, so at most eight characters are
    // accepted.
    if (dot > 8) Report(36);
    if (value.substr(dot + 1) != "ibs") Report(38);
    static const char kAllowed[] = "_^$~!#%&-{}()@'`";
    for (size_t i = 0; i < dot; ++i) {
        const char c = value[i];
        if (std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) ||
            std::strchr(kAllowed, c))
            continue;
        const char bad[2] = {c, '\0'};
        Report(39, bad);
    }
}

// ---- models (pass 1) ----------------------------------------------------------------

void Check11::ModelSubParameter(const std::string& model, bool seen[6]) {
    const int n = Words(line_);
    if (n == 0) return;
    const std::string& first = words_[0];
    static const char* const kSub[6] = {"Model_type", "Polarity", "Enable", "Vinl", "Vinh", "C_comp"};
    int which = -1;
    // Vinl and Vinh are compared by their first four characters because "Vinl=0.8" is a single
    // word; the other names must match exactly, case included.
    for (int i = 0; i < 6; ++i)
        if (i == 3 || i == 4 ? first.compare(0, 4, kSub[i]) == 0 : first == kSub[i]) which = i;
    if (which < 0) {
        Report(45, "Model");
        return;
    }
    const char* name = kSub[which];
    if (seen[which]) Report(57, name, model.c_str());
    seen[which] = true;
    if (which <= 2) {
        static const char* const kChoices[3][5] = {{"Input", "Output", "I/O", "3-state", "Open_drain"},
                                                   {"Inverting", "Non-Inverting", nullptr, nullptr, nullptr},
                                                   {"Active-High", "Active-Low", nullptr, nullptr, nullptr}};
        static const char* const kWhat[3] = {"type", "polarity", "enable"};
        if (n == 1) {
            Report(22, name, kWhat[which]);
            return;
        }
        if (n > 2) Report(23, std::to_string(n).c_str(), (std::string(name) + " Data").c_str(), "2");
        const std::string& value = words_[1];
        static const char kTypeCodes[] = "ioI3D";
        // Set before the comparison so that a value that matches no choice leaves ' ', not the
        // type of an earlier line.
        if (which == 0) modelType_ = ' ';
        for (int k = 0; k < 5; ++k) {
            const char* choice = kChoices[which][k];
            if (!choice) break;
            if (value == choice) {
                if (which == 0) modelType_ = kTypeCodes[k];
                return;
            }
            if (SameNoCase(value, choice)) {
                Report(60, name, value.c_str(), model.c_str(), choice);
                return;
            }
        }
        Report(59, name, value.c_str(), model.c_str());
        return;
    }
    if (which <= 4) {
        // Vinl = value, with or without blanks around the equals sign.
        const char* p = std::strstr(line_, name) + 4;
        while (*p == ' ' || *p == '\t') ++p;
        if (*p != '=') {
            Report(58, name, model.c_str());
            return;
        }
        ++p;
        while (*p == ' ' || *p == '\t') ++p;
        const char* start = p;
        while (*p && *p != ' ' && *p != '\t' && *p != comment_) ++p;
        const std::string value(start, p);
        if (value.empty() || value.size() > 42) {
            Report(58, name, model.c_str());
            return;
        }
        while (*p == ' ' || *p == '\t') ++p;
        if (*p && *p != comment_) Report(24, name);
        Value(value, false, name);
        return;
    }
    static const char* const kCorner[3] = {"Typical", "Minimum", "Maximum"};
    // Word 0 is the name, so column i is word i + 1 and needs n >= i + 2. The typical value must
    // be a number; minimum and maximum may be NA.
    for (int i = 0; i < 3; ++i) {
        if (n < i + 2)
            Report(47, "C_comp", kCorner[i]);
        else
            Value(words_[static_cast<size_t>(i) + 1], i > 0, std::string("C_comp ") + kCorner[i]);
    }
    if (n > 4) Report(23, std::to_string(n).c_str(), "C_comp Data", "4");
}

void Check11::Table(int index, const std::string& model, int rows[4], bool& ramp, bool rampSeen[2]) {
    static const char* const kCorner[3] = {"Typical", "Minimum", "Maximum"};
    // Index 4 is the ramp, which has named rows and ratios instead of a voltage and three
    // currents.
    if (index == 4) {
        if (ramp) {
            Report(57, "Ramp", model.c_str());
            SkipSection();
            return;
        }
        ramp = true;
        if (Words(AfterBracket()) > 0) Report(23, std::to_string(wordCount_ + 1).c_str(), "Keyword 'Ramp'", "1");
        int id = 0, r;
        while ((r = NextKeyword(id)) == -1) {
            const int n = Words(line_);
            const std::string name = n ? words_[0] : std::string();
            const int which = name == "dV/dt_r" ? 0 : name == "dV/dt_f" ? 1 : -1;
            if (which < 0) {
                Report(45, "Ramp");
                continue;
            }
            if (rampSeen[which]) Report(63, name.c_str(), model.c_str());
            rampSeen[which] = true;
            for (int i = 0; i < 3; ++i) {
                if (n < i + 2) {
                    Report(47, name.c_str(), kCorner[i]);
                    continue;
                }
                const std::string& item = words_[static_cast<size_t>(i) + 1];
                const std::string label = name + " " + kCorner[i];
                if (i > 0 && SameNoCase(item, "NA")) continue;
                const size_t slash = item.find('/');
                if (slash == std::string::npos) {
                    Report(26, label.c_str(), item.c_str());
                    continue;
                }
                // For "2.2/1.5n" both 2.2 and 1.5n must be valid; the second is looked at only if
                // the first is, so one item gives at most one error.
                if (Value(item.substr(0, slash), false, label)) Value(item.substr(slash + 1), false, label);
            }
            if (n > 4) Report(23, std::to_string(n).c_str(), (name + " Data").c_str(), "4");
        }
        // The keyword that ended the ramp is already read; without handing it back Model would
        // lose it. At the end of the file there is nothing to return.
        if (r == 1) Unread();
        return;
    }
    const char* name = kTableNames[index];
    // -1 means that the table has not been seen and 0 that it is empty, so even a repeat of an
    // empty table is noticed.
    if (rows[index] >= 0) {
        Report(57, name, model.c_str());
        SkipSection();
        return;
    }
    rows[index] = 0;
    if (Words(AfterBracket()) > 0)
        Report(23, std::to_string(wordCount_ + 1).c_str(), (std::string("Keyword '") + name + "'").c_str(), "1");
    static const char* const kCurrent[3] = {"I(Typ)", "I(Min)", "I(Max)"};
    bool lastTypicalNA = false;
    int id = 0, r;
    while ((r = NextKeyword(id)) == -1) {
        if (rows[index] >= kMaxRows) {
            Report(61, "100", name);
            continue;
        }
        const int n = Words(line_);
        if (n > 0) Value(words_[0], false, std::string(name) + " Voltage");
        for (int i = 0; i < 3; ++i) {
            if (n < i + 2)
                Report(47, name, kCurrent[i]);
            else
                Value(words_[static_cast<size_t>(i) + 1], true, std::string(name) + " " + kCorner[i]);
        }
        if (n > 4) Report(23, std::to_string(n).c_str(), (std::string(name) + " Data").c_str(), "4");
        // Rewritten on every checked row, so after the loop it tells about the last one; a row
        // without a typical column resets it.
        lastTypicalNA = n >= 2 && SameNoCase(words_[1], "NA");
        if (rows[index] == 0 && lastTypicalNA) Report(18, model.c_str(), name, "Starts");
        ++rows[index];
    }
    if (rows[index] > 0 && lastTypicalNA) Report(18, model.c_str(), name, "Ends");
    if (r == 1) Unread();
}

bool Check11::Model() {
    // A bad name does not end the check: the body is still examined and reported under that name,
    // but the name is not added to models_.
    bool accepted = true;
    const int n = Words(AfterBracket());
    std::string name = n ? words_[0] : std::string();
    if (n == 0) {
        Report(20, "Model", "model_name");
        accepted = false;
    } else {
        if (n > 1) Report(23, std::to_string(n + 1).c_str(), "Keyword 'Model'", "2");
        if (name.size() >= 21) {
            Report(34, "Model Name", "20");
            accepted = false;
        } else if (Reserved(name) || SameNoCase(name, "NA")) {
            Report(55, "Model", name.c_str());
            accepted = false;
        } else if (std::find(models_.begin(), models_.end(), name) != models_.end()) {
            Report(56, name.c_str());
            accepted = false;
        }
    }
    modelType_ = 0;
    bool seen[6] = {}, rampSeen[2] = {}, ramp = false, voltage = false;
    int rows[4] = {-1, -1, -1, -1};
    bool inKeywords = false;
    int id = 0, r;
    while ((r = NextKeyword(id)) != 0) {
        if (r == -1) {
            // Subparameters have to come before the first keyword of the model; a loose data line
            // after that is an error.
            if (inKeywords)
                Report(27);
            else
                ModelSubParameter(name, seen);
            continue;
        }
        // Any other keyword belongs to the caller and ends the model; the end-of-model checks
        // below still run.
        if (id < kVoltage || id > kRampKey) {
            Unread();
            break;
        }
        inKeywords = true;
        if (id == kVoltage) {
            if (voltage) Report(57, "Voltage Range", name.c_str());
            voltage = true;
            // Here the values start at word 0, since Words began behind the bracket, so column i
            // needs only w >= i + 1.
            const int w = Words(AfterBracket());
            static const char* const kCorner[3] = {"Typical", "Minimum", "Maximum"};
            for (int i = 0; i < 3; ++i) {
                if (w < i + 1)
                    Report(20, "Voltage range", (std::string(kCorner[i]) + " Value").c_str());
                else
                    Value(words_[static_cast<size_t>(i)], i > 0, std::string("Voltage Range ") + kCorner[i]);
            }
            if (w >= 4) Report(23, std::to_string(w + 1).c_str(), "Keyword 'Voltage Range'", "4");
            continue;
        }
        Table(id - kPulldownKey, name, rows, ramp, rampSeen);
    }
    if (!seen[0]) Report(11, "Model_type", name.c_str());
    if (!seen[5]) Report(11, "C_comp", name.c_str());
    if (!voltage) Report(12, name.c_str());
    if (ramp) {
        if (!rampSeen[0]) Report(14, "dV/dt_r", name.c_str());
        if (!rampSeen[1]) Report(14, "dV/dt_f", name.c_str());
    }
    // A type that was missing or misspelt is not 'i', so the ramp is asked for then as well.
    if (!ramp && modelType_ != 'i') Report(13, name.c_str());  // an input has no edges
    // A table that never appeared holds -1 and passes; 0 is a keyword without rows, and 1 is a
    // curve with a single point.
    for (int i = 0; i < 4; ++i) {
        if (rows[i] == 0) Report(15, kTableNames[i], name.c_str());
        if (rows[i] == 1) Report(16, name.c_str(), i == 3 ? "Power_clamp" : kTableNames[i]);
    }
    if (accepted) models_.push_back(name);
    return accepted;
}

// ---- components (pass 2) ------------------------------------------------------------

void Check11::Package(const std::string& component, bool seen[3]) {
    if (Words(AfterBracket()) > 0) Report(23, std::to_string(wordCount_ + 1).c_str(), "Keyword 'Package'", "1");
    static const char* const kNames[3] = {"R_pkg", "L_pkg", "C_pkg"};
    static const char* const kCorner[3] = {"Typical", "Minimum", "Maximum"};
    int id = 0, r;
    while ((r = NextKeyword(id)) == -1) {
        const int n = Words(line_);
        int which = -1;
        for (int i = 0; i < 3; ++i)
            if (n > 0 && words_[0] == kNames[i]) which = i;
        if (which < 0) {
            Report(45, "Package");
            continue;
        }
        if (seen[which]) Report(46, kNames[which], component.c_str());
        seen[which] = true;
        for (int i = 0; i < 3; ++i) {
            if (n < i + 2)
                Report(47, kNames[which], kCorner[i]);
            else
                Value(words_[static_cast<size_t>(i) + 1], i > 0, std::string(kNames[which]) + " " + kCorner[i]);
        }
        if (n > 4) Report(23, std::to_string(n).c_str(), (std::string(kNames[which]) + " Data").c_str(), "4");
    }
    if (r == 1) Unread();
}

void Check11::Pins(const std::string& component, int& pinCount) {
    // The heading after [Pin] names the columns and so decides how pin lines are read: two names,
    // or five with R_pin, L_pin and C_pin in any order.
    const int n = Words(AfterBracket());
    if (n < 1)
        Report(20, "Pin", "signal_name");
    else if (words_[0] != "signal_name")
        Report(48, "Second", "signal_name");
    if (n < 2)
        Report(20, "Pin", "model_name");
    else if (words_[1] != "model_name")
        Report(48, "Third", "model_name");
    // Leaving here or below before the heading is accepted keeps pinCount at -1, so Component does
    // not also complain about missing pin data.
    if (n != 2 && n != 5) {
        Report(23, std::to_string(n + 1).c_str(), "Keyword 'Pin'", "3 or 6");
        SkipSection();
        return;
    }
    static const char* const kRlc[3] = {"R_pin", "L_pin", "C_pin"};
    int column[3] = {-1, -1, -1};  // word index of R_pin, L_pin, C_pin on a pin line
    if (n == 5) {
        for (int w = 2; w < 5; ++w) {
            int which = -1;
            for (int i = 0; i < 3; ++i)
                if (words_[static_cast<size_t>(w)] == kRlc[i]) which = i;
            if (which < 0) {
                Report(49, words_[static_cast<size_t>(w)].c_str());
                SkipSection();
                return;
            }
            if (column[which] >= 0) Report(50, kRlc[which]);
            // The pin name comes first on a pin line but is not in the heading, so columns sit one
            // further: R_pin as heading word 2 is item 3.
            column[which] = w + 1;
        }
        // Three places and three names: a name given twice leaves another one missing, so after
        // this test column holds 3, 4 and 5 in some order.
        bool missing = false;
        for (int i = 0; i < 3; ++i)
            if (column[i] < 0) {
                Report(51, kRlc[i]);
                missing = true;
            }
        if (missing) {
            SkipSection();
            return;
        }
    }
    pinCount = 0;
    std::vector<std::string> pins;
    int id = 0, r;
    while ((r = NextKeyword(id)) == -1) {
        if (pinCount >= kMaxPins) {
            Report(3, component.c_str());
            continue;
        }
        const int w = Words(line_);
        if (w == 0) {
            Report(45, "Pin");
            continue;
        }
        if (w != 3 && w != 6) {
            Report(23, std::to_string(w).c_str(), "Pin Data", "3 or 6");
            continue;
        }
        // Three items under a five-name heading are accepted; six under a two-name heading are
        // reported, and the extra values go unchecked.
        if (w == 6 && n == 2) Report(52);
        const std::string& pin = words_[0];
        if (pin.size() >= 6) {
            Report(34, "Pin Name", "5");
            continue;
        }
        if (Reserved(pin) || SameNoCase(pin, "NA")) {
            Report(55, "Pin", pin.c_str());
            continue;
        }
        if (std::find(pins.begin(), pins.end(), pin) != pins.end()) {
            Report(53, pin.c_str());
            continue;
        }
        pins.push_back(pin);
        ++pinCount;
        const std::string& signal = words_[1];
        if (signal.size() > 20)
            Report(35, pin.c_str(), "signal_name");
        else if (signal == "NA")
            Report(55, "Signal", "NA");
        // A valid entry is a reserved word or, with the same case, the name of an accepted model.
        const std::string& model = words_[2];
        if (model.size() > 20)
            Report(35, pin.c_str(), "model_name");
        else if (model == "NA")
            Report(55, "Model", "NA");
        else if (!Reserved(model) && std::find(models_.begin(), models_.end(), model) == models_.end())
            Report(54, model.c_str(), pin.c_str());
        if (w == 6 && n == 5)
            for (int i = 0; i < 3; ++i) {
                const std::string& value = words_[static_cast<size_t>(column[i])];
                if (value.size() >= 10)
                    Report(34, kRlc[i], "9");
                else
                    Value(value, true, std::string("Pin ") + kRlc[i]);
            }
    }
    if (r == 1) Unread();
}

bool Check11::Component() {
    std::string name = TextAfterKeyword();
    // False keeps the component out of components_; if no other one is counted, Summary reports
    // COMPONENT as missing.
    if (name.empty()) {
        Report(43, "Component");
        SkipSection();
        return false;
    }
    if (name.size() > 40) {
        Report(34, "Component", "40");
        name.resize(40);
    }
    bool manufacturer = false, package = false, pinSeen = false, pkgSeen[3] = {};
    int pinCount = -1;
    int id = 0, r;
    while ((r = NextKeyword(id)) != 0) {
        if (r == -1) {
            Report(27);
            continue;
        }
        if (id == kManuf) {
            if (manufacturer) Report(44, "Manufacturer", name.c_str());
            manufacturer = true;
            const std::string text = TextAfterKeyword();
            if (text.empty())
                Report(43, "Manufacturer");
            else if (text.size() > 40)
                Report(34, "Manufacturer's Name", "40");
        } else if (id == kPkg) {
            if (package) {
                Report(44, "Package", name.c_str());
                SkipSection();
                continue;
            }
            package = true;
            Package(name, pkgSeen);
        } else if (id == kPinKey) {
            if (pinSeen) {
                Report(44, "Pin", name.c_str());
                SkipSection();
                continue;
            }
            pinSeen = true;
            Pins(name, pinCount);
        } else {
            Unread();
            break;
        }
    }
    if (!manufacturer) Report(10, "Manufacturer", name.c_str());
    if (package) {
        static const char* const kNames[3] = {"R_pkg", "L_pkg", "C_pkg"};
        for (int i = 0; i < 3; ++i)
            if (!pkgSeen[i]) Report(9, kNames[i], name.c_str());
    } else {
        Report(10, "Package", name.c_str());
    }
    if (!pinSeen)
        Report(10, "Pin", name.c_str());
    else if (pinCount == 0)
        Report(17, name.c_str());
    return true;
}

// ---- passes and summary -------------------------------------------------------------

void Check11::Pass1() {
    int id = 0, r;
    while ((r = NextKeyword(id)) != 0) {
        if (r == -1) {
            Report(27);
            continue;
        }
        switch (id) {
        case kVer:
            IbisVer();
            // Nothing after a rejected version is read, and without [End] being reached the second
            // pass does not start.
            if (verRejected_) return;
            break;
        case kName: FileName(); break;
        case kRev:
            if (revSeen_) Report(21, "File Rev");
            revSeen_ = true;
            if (Words(AfterBracket()) == 0)
                Report(20, "File Rev", "revision");
            else if (wordCount_ > 1)
                Report(23, std::to_string(wordCount_ + 1).c_str(), "Keyword 'File Rev'", "2");
            break;
        case kDate: {
            if (dateSeen_) Report(21, "Date");
            dateSeen_ = true;
            if (TextAfterKeyword().size() > 40) Report(34, "Date", "40");
            break;
        }
        case kSource:
        case kNotes:
        case kDisclaimer: {
            if (id != kDisclaimer) {
                bool& seen = id == kSource ? sourceSeen_ : notesSeen_;
                if (seen) Report(21, id == kSource ? "Source" : "Notes");
                seen = true;
            }
            SkipSection();
            break;
        }
        case kComp:  // components are checked in the second pass, against every model
            SkipSection();
            // Steps over the whole component. Data lines are skipped, so the loop ends at a
            // keyword foreign to components, which goes back to the outer loop, or at the end of
            // the file.
            while ((r = NextKeyword(id)) == 1) {
                if (id != kManuf && id != kPkg && id != kPinKey) {
                    Unread();
                    break;
                }
                // Needed again after every keyword, because NextKeyword has just cleared the flag.
                SkipSection();
            }
            break;
        case kManuf:
        case kPkg:
        case kPinKey:
            Report(25, kKeywords[id], "Component");
            SkipSection();
            break;
        case kModelKey: Model(); break;
        case kVoltage:
        case kPulldownKey:
        case kPullupKey:
        case kGndClampKey:
        case kPowerClampKey:
        case kRampKey:
            Report(25, kKeywords[id], "Model");
            SkipSection();
            break;
        case kEndKey:
            endSeen_ = true;
            // [End] is what starts the second pass, so a file without it never gets its components
            // checked.
            if (std::fseek(file_, 0, SEEK_SET) != 0) {
                Report(8);
                return;
            }
            std::clearerr(file_);
            eof_ = false;
            pass_ = 2;
            lineNumber_ = 0;
            // Lines before a [Comment char] must be read with the default character again, as they
            // were in the first pass.
            comment_ = '|';
            // The lines up to [End] have had their length tested; testing again would report each
            // long one twice.
            check80_ = false;
            skipData_ = false;
            needNew_ = true;
            Pass2();
            return;
        default: Report(2, kKeywords[id]); break;
        }
    }
}

void Check11::Pass2() {
    int id = 0, r;
    while ((r = NextKeyword(id)) != 0) {
        if (r == -1) {
            Report(27);
            continue;
        }
        if (id == kComp) {
            if (Component()) ++components_;
        } else if (id == kEndKey) {
            if (Words(AfterBracket()) > 0) Report(23, std::to_string(wordCount_ + 1).c_str(), "Keyword 'End'", "1");
            // The first pass stopped at [End], so lines after it are new and get the length test;
            // with afterEnd_ set NextKeyword reports them and returns only at the end of the file.
            check80_ = true;
            afterEnd_ = true;
        } else {
            SkipSection();
        }
    }
}

void Check11::Summary(bool early) {
    if (!early) {
        if (!verSeen_) Report(6, "IBIS VER");
        // After a rejected version the rest of the file was not read, so nothing more is called
        // missing.
        if (!verRejected_) {
            if (!nameSeen_) Report(6, "FILE NAME");
            if (!revSeen_) Report(6, "FILE REV");
            // No component can have been counted without [End], so END, not COMPONENT, is named in
            // that case.
            if (components_ == 0)
                Report(6, endSeen_ ? "COMPONENT" : "END");
            else if (!endSeen_)
                Report(6, "END");
        }
    }
    if (counts_.bugs || counts_.errors || counts_.warnings) log_ << '\n';
    if (counts_.bugs) log_ << "Bugs    : " << counts_.bugs << '\n';
    log_ << "Errors  : " << counts_.errors << '\n';
    if (counts_.warnings) log_ << "Warnings: " << counts_.warnings << '\n';
    log_ << "\nFile " << (counts_.Passed() ? "Passed" : "Failed") << ": " << path_ << '\n';
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

FILE* OpenRegularFile(const std::string& path) {
    // No folders or devices, and no waiting on a FIFO.
    FILE* file = nullptr;
    return OpenInputFile(path.c_str(), &file) == 0 ? file : nullptr;
}

CheckCounts Check11::Run(const std::string& path) {
    path_ = path;
    const size_t cut = path.find_last_of("/\\");
    base_ = cut == std::string::npos ? path : path.substr(cut + 1);
    const size_t dot = base_.rfind('.');
    if (dot != std::string::npos) {
        // Only these two spellings are accepted: "chip.Ibs" is refused before the file is opened.
        const std::string extension = base_.substr(dot);
        if (extension != ".ibs" && extension != ".IBS") {
            Report(5);
            Summary(true);
            return counts_;
        }
    } else {
        // base_ needs the extension as well, because FileName compares [File name] with it: "chip"
        // becomes "chip.ibs".
        base_ += ".ibs";
        path_ += ".ibs";
    }
    std::string lower = path_, upper = path_;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Tries the path as given, then all in lower and all in upper case, folders included. path_
    // keeps the given spelling for the messages.
    for (const std::string& tried : {path_, lower, upper})
        if ((file_ = OpenRegularFile(tried))) break;
    if (!file_) {
        Report(7, path_.c_str());
        Summary(true);
        return counts_;
    }
    log_ << "\nChecking " << path_ << " for IBIS 1.1 Compatibility...\n\n";
    Pass1();
    Summary(false);
    return counts_;
}

}  // namespace

// A fresh object for each call, so no counts, names or comment character carry over from one file
// to the next.
CheckCounts IBIS11_Check(const std::string& path, std::ostream& log, bool showWarnings) {
    Check11 check(log, showWarnings);
    return check.Run(path);
}

}  // namespace ibis
