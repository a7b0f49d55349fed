// The check log's reporters and the small services every IBIS reader stands
// on: numbers with IBIS suffixes and NA, item splitting, fixed-width text
// fields, the 7-bit line reader and the file opener.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <sys/stat.h>

#include "ibis/checker.h"

#include "core/textinput.h"

namespace ibis {

namespace {

// Every reporter formats into a buffer of this size; longer texts are cut.
constexpr size_t kMessageBuffer = 2208;
constexpr unsigned kCopyCap = 2176;
constexpr size_t kMaxPath = 1024;

bool EqualNoCase(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string Cased(std::string s, bool upper) {
    for (char& c : s) c = static_cast<char>(upper ? std::toupper(static_cast<unsigned char>(c))
                                                  : std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Opens a regular file for binary reading (a folder or a device is no file).
FILE* OpenRegular(const std::string& path) {
    FILE* file = nullptr;
    return OpenInputFile(path.c_str(), &file) == 0 ? file : nullptr;
}

}  // namespace

Checker::Checker(std::ostream& log) : log_(log) {}
Checker::~Checker() = default;

// ---- reporters ----------------------------------------------------------------

void Checker::Report(const char* kind, bool withLine, int wrapFrom, int* counter, const char* fmt, va_list args) {
    char buffer[kMessageBuffer];
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    const size_t length = std::strlen(buffer);
    const bool wrap = wrapFrom > 0 && length >= static_cast<size_t>(wrapFrom) && length <= 75;
    char head[64];
    if (withLine)
        std::snprintf(head, sizeof head, "%s (line %*lu) -", kind, 4, line_);
    else
        std::snprintf(head, sizeof head, "%s -", kind);
    log_ << head << (wrap ? "\n    " : " ") << buffer << '\n';
    ++*counter;
}

#define TW_IBIS_REPORTER(name, kind, withLine, wrapFrom, counter, isWarning) \
    void Checker::name(const char* fmt, ...) {                                  \
        if (isWarning && warningsOff_) return;                                  \
        va_list args;                                                           \
        va_start(args, fmt);                                                    \
        Report(kind, withLine, wrapFrom, &counts_.counter, fmt, args);          \
        va_end(args);                                                           \
    }
TW_IBIS_REPORTER(ERR_Bug, "PROGRAM BUG", false, 0, bugs, false)
TW_IBIS_REPORTER(ERR_LineBug, "PROGRAM BUG", true, 0, bugs, false)
TW_IBIS_REPORTER(ERR_Error, "ERROR", false, 72, errors, false)
TW_IBIS_REPORTER(ERR_LineError, "ERROR", true, 60, errors, false)
TW_IBIS_REPORTER(ERR_Warning, "WARNING", false, 70, warnings, true)
TW_IBIS_REPORTER(ERR_LineWarning, "WARNING", true, 58, warnings, true)
#undef TW_IBIS_REPORTER

void Checker::ERR_Summary() {
    if (counts_.bugs || counts_.errors || counts_.warnings) log_ << '\n';
    if (counts_.bugs) log_ << "Bugs    : " << counts_.bugs << '\n';
    log_ << "Errors  : " << counts_.errors << '\n';
    if (counts_.warnings) log_ << "Warnings: " << counts_.warnings << '\n';
    log_ << "\nFile " << (counts_.bugs || counts_.errors ? "Failed" : "Passed") << '\n';
}

bool Checker::CMN_Malloc(size_t size) {
    if (allocBudget_ == 0) {
        ERR_Error("Memory allocation failed.  This request %u.\n", static_cast<unsigned>(size));
        return false;
    }
    if (allocBudget_ > 0) --allocBudget_;
    return true;
}

// ---- values -------------------------------------------------------------------

int Checker::CMN_GetValue(const char* text, double& value) {
    if (!text) return 0;
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    const char* start = p;
    int digits = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) ++p, ++digits;
    if (*p == '.') {
        ++p;
        while (std::isdigit(static_cast<unsigned char>(*p))) ++p, ++digits;
    }
    if (digits == 0) return 0;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-') ++q;
        if (std::isdigit(static_cast<unsigned char>(*q))) {
            while (std::isdigit(static_cast<unsigned char>(*q))) ++q;
            p = q;
        }
    }
    double number = 0.0;
    const auto parsed = std::from_chars(start, p, number);
    if (parsed.ec == std::errc::result_out_of_range)
        number = std::strtod(std::string(start, p).c_str(), nullptr);  // keeps the inf / 0 the size gives
    else if (parsed.ec != std::errc()) return 0;
    if (negative) number = -number;
    if (*p == '\0') {
        value = number;
        return 1;
    }
    double scale = 1.0;
    switch (*p) {
    case 'T': scale = 1e12; break;
    case 'G': scale = 1e9; break;
    case 'M': scale = 1e6; break;
    case 'k': scale = 1e3; break;
    case 'm': scale = 1e-3; break;
    case 'u': scale = 1e-6; break;
    case 'n': scale = 1e-9; break;
    case 'p': scale = 1e-12; break;
    case 'f': scale = 1e-15; break;
    default:
        if (!std::isalpha(static_cast<unsigned char>(*p))) return 0;
    }
    value = number * scale;
    for (const char* q = p; *q; ++q)
        if (std::isdigit(static_cast<unsigned char>(*q))) return 2;
    return 1;
}

int Checker::CMN_GetValueOrNA(const char* text, double& value, int& na) {
    if (text && EqualNoCase(text, "NA")) {
        value = 0.0;
        na = 1;
        return 1;
    }
    na = 0;
    return CMN_GetValue(text, value);
}

int Checker::CMN_GetULong(const char* text, unsigned long& value) {
    if (!text) return 0;
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (*p == '-' || !std::isdigit(static_cast<unsigned char>(*p))) return 0;
    unsigned long n = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        const unsigned long d = static_cast<unsigned long>(*p - '0');
        n = n > (~0UL - d) / 10 ? ~0UL : n * 10 + d;
    }
    value = n;
    return *p == '\0' ? 1 : 2;
}

int Checker::CMN_GetCheckedValue(const char* text, const char* context, const char* label, double& value,
                                 int& status) {
    status = kNotGiven;
    if (!text) return 1;
    int na = 0;
    switch (CMN_GetValueOrNA(text, value, na)) {
    case 0:
        ERR_LineError("Invalid %s Value (\"%s\")", label, text);
        return 0;
    case 2:
        ERR_LineWarning("Suspicious %s %s Value (\"%s\"); Numeric in Scale", label, context, text);
        status = kNumber;
        return 1;
    default:
        status = na ? kNA : kNumber;
        return 1;
    }
}

// ---- text -----------------------------------------------------------------------

int Checker::CMN_SplitLine(const char* text, int maxItems, char delimiter, LINEITEMS& items) {
    items = LINEITEMS{};
    items.uiMaxItems = std::max(maxItems, 0);
    if (items.uiMaxItems > 0) {
        if (!CMN_Malloc(sizeof(char*) * static_cast<size_t>(items.uiMaxItems))) {
            ERR_Bug("Unable to Allocate Memory: %s %d", "ibis/CMN", __LINE__);
            return 0;
        }
        items.ppszItems.resize(static_cast<size_t>(items.uiMaxItems));
    }
    const char* p = text ? text : "";
    int count = 0;
    for (;;) {
        while (std::isspace(static_cast<unsigned char>(*p))) ++p;
        if (!*p) break;
        size_t length = 0;
        while (p[length] && p[length] != ' ' && p[length] != '\t' && (delimiter == '\0' || p[length] != delimiter))
            ++length;
        if (length == 0) length = 1;  // the delimiter itself is an item
        if (count < items.uiMaxItems) items.ppszItems[static_cast<size_t>(count)].assign(p, length);
        ++count;
        p += length;
    }
    items.uiItemCount = count;
    items.uiStoredItems = std::min(count, items.uiMaxItems);
    return 1;
}

void Checker::CMN_CopyValue(std::string& field, const char* value, unsigned limit, const char* fieldName) {
    const size_t length = std::strlen(value);
    if (length > limit) {
        limit = std::min(limit, kCopyCap);
        ERR_LineError("%s string '%s' is too long, truncating to %u characters.", fieldName, value, limit);
    }
    if (length == 0) ERR_LineError("Zero length value for keyword '%s'.", fieldName);
    field.assign(value, std::min<size_t>(length, limit));
}

int Checker::CMN_SetKeywordText(std::string& field, const char* value, unsigned limit, const char* keywordName) {
    if (!field.empty()) {
        ERR_LineError("Duplicate '%s' keyword.", keywordName);
        return 0;
    }
    CMN_CopyValue(field, value, limit, keywordName);
    return 1;
}

int Checker::CMN_IsReservedWord(const char* text) {
    for (const char* word : {"GND", "NC", "POWER", "NA"})
        if (text && EqualNoCase(text, word)) return 0;
    return 1;
}

void Checker::CMN_CheckReservedWord(const char* text) {
    if (!CMN_IsReservedWord(text)) ERR_LineError("Illegal use of Reserved Word '%s'.", text);
}

void Checker::CMN_CheckRequired(int seen, const char* keywordName) {
    if (!seen) ERR_Error("Required keyword '%s' not found in file '%s'.", keywordName, fileName_.c_str());
}

// ---- files ----------------------------------------------------------------------

char* Checker::CMN_ReadLine(char* buffer, size_t size, FILE* stream) {
    if (!buffer || !stream || size == 0) return nullptr;
    const size_t room = size - 1;
    size_t n = 0;
    bool any = false;
    int c;
    while ((c = std::getc(stream)) != EOF) {
        any = true;
        if (c == '\n') {
            if (n < room) buffer[n++] = '\n';
            break;
        }
        if (c == '\r' || c == 26) {
            const int next = std::getc(stream);
            if (next != EOF) std::ungetc(next, stream);
            if ((c == '\r' && next == '\n') || (c == 26 && next == EOF)) continue;
        }
        if (c == 0 || c > 127 || (c < 32 && c != '\t')) {
            const char* what = c == 0 ? "NUL" : c > 127 ? "non-7-bit ASCII" : "control";
            ERR_LineError("Found illegal %s character (code %x).%s", what, static_cast<unsigned>(c),
                          n < room ? "  Converting to space." : "");
            c = ' ';
        }
        if (n < room) buffer[n++] = static_cast<char>(c);
    }
    if (!any) return nullptr;
    buffer[n] = '\0';
    return buffer;
}

FILE* Checker::CMN_OpenFile(const std::string& path, int kind, std::string& fileName) {
    // A Linux path splits at "/", a path written for DOS at "\"; the folder
    // part stays in force for a later bare name (a .pkg beside its .ibs).
    std::string name = path;
    const size_t cut = path.find_last_of("/\\");
    if (cut != std::string::npos) {
        directory_ = path.substr(0, std::min(cut + 1, kMaxPath));
        std::replace(directory_.begin(), directory_.end(), '\\', '/');
        name = path.substr(cut + 1);
    }
    const char* extension = kind == kPkgFile ? ".pkg" : kind == kEbdFile ? ".ebd" : ".ibs";
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
        if (!EqualNoCase(name.substr(dot), extension)) {
            ERR_Error("File Name Requires '%s' Extension.", extension);
            return nullptr;
        }
    } else {
        if (name.size() + 4 > kMaxPath) {
            ERR_Error("Unable to append filename extension.");
            return nullptr;
        }
        name += extension;
    }
    if (directory_.size() + name.size() > kMaxPath) {
        ERR_Error("Unable to assemble filename.");
        return nullptr;
    }
    // The case retries touch the file name only: lower-casing the folders of
    // a Linux path would find nothing.
    for (const std::string& tried : {name, Cased(name, false), Cased(name, true)}) {
        if (FILE* f = OpenRegular(directory_ + tried)) {
            fileName = tried;
            return f;
        }
    }
    ERR_Error("Unable To Open File '%s%s'", directory_.c_str(), name.c_str());
    return nullptr;
}

int Checker::CMN_GetIbisVersion(const std::string& path, int& lineCounter, int kind) {
    std::string name;
    FILE* f = CMN_OpenFile(path, kind, name);
    if (!f) return 0;
    int version = 0;
    char buffer[81];
    for (;;) {
        std::string line;
        int c;
        while ((c = std::getc(f)) != EOF && c != '\n')
            if (line.size() < sizeof buffer - 1) line += static_cast<char>(c);
        if (c == EOF && line.empty()) break;
        ++lineCounter;
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] != '[') {
            if (c == EOF) break;
            continue;
        }
        const std::string head = line.substr(first, 10);
        const size_t close = line.find(']', first);
        if ((EqualNoCase(head, "[IBIS Ver]") || EqualNoCase(head, "[IBIS_Ver]")) && close != std::string::npos) {
            const size_t v = line.find_first_not_of(" \t\r", close + 1);
            const char d = v == std::string::npos ? '\0' : line[v];
            version = d == '1' ? 1 : d == '2' ? 2 : d == '3' ? 3 : 0;
        }
        break;
    }
    std::fclose(f);
    return version;
}

}  // namespace ibis
