// Character classes and the in-place text routines.
#include "core/chars.h"

#include "core/memory.h"

#include <cstring>
#include <string>

namespace {

// The tokenizer's continuation point; one for the whole program, like strtok.
char* g_charsTokenCursor = nullptr;

// The cast matters where char is signed: bytes 128..255 would otherwise index before the table's
// start.
inline unsigned char chars_Lower(char c) { return kCharClassTable.lower[static_cast<unsigned char>(c)]; }
inline unsigned char chars_Upper(char c) { return kCharClassTable.upper[static_cast<unsigned char>(c)]; }
inline uint32_t chars_Flags(char c) { return kCharClassTable.flags[static_cast<unsigned char>(c)]; }

// Needs no test for the end of the text, since byte 0 is no digit and stops the scan.
size_t chars_DigitRun(const char* s) {
    size_t n = 0;
    while (chars_Flags(s[n]) & CC_DIGIT) ++n;
    return n;
}

// Byte 0 is no digit either, so here the end must be tested by itself or the scan would run past
// it.
size_t chars_NonDigitRun(const char* s) {
    size_t n = 0;
    while (s[n] && !(chars_Flags(s[n]) & CC_DIGIT)) ++n;
    return n;
}

// Compares two runs of decimal digits by value, whatever their length.
int chars_CompareDigitRuns(const char* a, size_t la, const char* b, size_t lb) {
    while (la > 0 && *a == '0') ++a, --la;
    while (lb > 0 && *b == '0') ++b, --lb;
    // Without leading zeros the longer run is the larger number, and for equal lengths byte order
    // is number order. So "007" against "12" compares lengths 1 and 2 and gives -1, and "0" equals
    // "000" as both become empty.
    if (la != lb) return la < lb ? -1 : 1;
    int c = std::memcmp(a, b, la);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace

void BuildCharClassTables() {
    // The tables are compile-time constants; nothing is left to fill in.
}

// ---- comparisons --------------------------------------------------------------

int CompareNoCase(const char* a, const char* b) {
    if (!a) a = "";
    if (!b) b = "";
    for (;; ++a, ++b) {
        int ca = chars_Lower(*a), cb = chars_Lower(*b);
        if (ca != cb) return ca - cb;
        if (ca == 0) return 0;
    }
}

// Reaching n without a difference counts as equal, so n = 0 matches whatever the texts are;
// neither text is read past its terminator.
int CompareNoCaseN(const char* a, const char* b, size_t n) {
    if (!a) a = "";
    if (!b) b = "";
    for (; n > 0; ++a, ++b, --n) {
        int ca = chars_Lower(*a), cb = chars_Lower(*b);
        if (ca != cb) return ca - cb;
        if (ca == 0) return 0;
    }
    return 0;
}

int WildcardMatch(const char* pattern, const char* text) {
    if (!pattern) pattern = "";
    if (!text) text = "";
    for (;; ++pattern, ++text) {
        // Tested before the end of the text, so a pattern that runs out matches as a prefix: "R1"
        // matches "R12".
        if (*pattern == '*' || *pattern == 0) return 0;
        // The text is used up: wildcards left in the pattern match nothing more, while another
        // character left over means no match.
        if (*text == 0) {
            while (*pattern == '*' || *pattern == '?') ++pattern;
            return *pattern ? 1 : 0;
        }
        if (*pattern == '?') continue;
        if (chars_Upper(*pattern) != chars_Upper(*text)) return 1;
    }
}

int NaturalCompare(const char* a, const char* b) {
    if (!a) a = "";
    if (!b) b = "";
    if (!*a || !*b) {
        // The arguments are swapped so that the empty text comes out larger; two empty texts still
        // give 0.
        int c = CompareNoCase(b, a);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    // A missing number counts as the largest 32-bit value, so that a name
    // without a number sorts after the numbered ones.
    static const char kMissing[] = "2147483647";
    // Both texts are read as alternating runs, digits first, so the two cursors stay in the same
    // kind of run. For "R2" and "R10" the first digit runs are both missing and equal, "R" equals
    // "R", then 2 < 10 gives -1.
    bool digits = true;
    while (*a || *b) {
        if (digits) {
            size_t la = chars_DigitRun(a), lb = chars_DigitRun(b);
            int c = chars_CompareDigitRuns(la ? a : kMissing, la ? la : sizeof kMissing - 1, lb ? b : kMissing,
                                           lb ? lb : sizeof kMissing - 1);
            if (c != 0) return c;
            a += la;
            b += lb;
        } else {
            size_t la = chars_NonDigitRun(a), lb = chars_NonDigitRun(b);
            size_t common = la < lb ? la : lb;
            for (size_t i = 0; i < common; ++i) {
                int ca = chars_Lower(a[i]), cb = chars_Lower(b[i]);
                if (ca != cb) return ca < cb ? -1 : 1;
            }
            // One run is a prefix of the other, and the shorter sorts first. Equal lengths are
            // also what keeps the digit and non-digit phases in step for both texts.
            if (la != lb) return la < lb ? -1 : 1;
            a += la;
            b += lb;
        }
        digits = !digits;
    }
    return 0;
}

// ---- in-place text routines -------------------------------------------------

char* AppendChar(char* text, char c) {
    // The caller's buffer needs room for one byte beyond the present text and its terminator; a
    // null text is not accepted.
    size_t n = std::strlen(text);
    text[n] = c;
    text[n + 1] = 0;
    return text;
}

char* TrimTrailingWhitespace(char* text) {
    if (!text) return text;
    size_t n = std::strlen(text);
    while (n > 0 && (chars_Flags(text[n - 1]) & CC_SPACE)) --n;
    // The terminator is written only when something was cut, so a text with nothing to trim, an
    // empty one included, is not written to.
    if (text[n]) text[n] = 0;
    return text;
}

char* TrimLeadingWhitespace(char* text) {
    if (!text) return text;
    size_t skip = 0;
    while (text[skip] && (chars_Flags(text[skip]) & CC_SPACE)) ++skip;
    // Source and target overlap, which memmove allows and memcpy does not; the + 1 takes the
    // terminator along.
    if (skip) std::memmove(text, text + skip, std::strlen(text + skip) + 1);
    return text;
}

// The inner call cuts the tail first, so the move to the front has fewer bytes to carry.
char* TrimWhitespace(char* text) { return TrimLeadingWhitespace(TrimTrailingWhitespace(text)); }

char* TrimTrailingSpaces(char* text) {
    if (!text) return text;
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ') --n;
    if (text[n]) text[n] = 0;
    return text;
}

char* TrimLeadingSpaces(char* text) {
    if (!text) return text;
    size_t skip = 0;
    while (text[skip] == ' ') ++skip;
    if (skip) std::memmove(text, text + skip, std::strlen(text + skip) + 1);
    return text;
}

char* TrimSpaces(char* text) { return TrimLeadingSpaces(TrimTrailingSpaces(text)); }

char* ReplaceChar(char* text, char oldChar, char newChar) {
    // An oldChar of 0 would mean the terminator, so it changes nothing. A newChar of 0 is allowed
    // and cuts the text at each occurrence, as the loop has already stepped past the byte it
    // wrote.
    if (!text || oldChar == 0) return text;
    for (char* p = text; *p; ++p)
        if (*p == oldChar) *p = newChar;
    return text;
}

char* CollapseSpaces(char* text) {
    if (!text || IsSharedEmpty(text)) return text;
    char* out = text;
    for (const char* p = text; *p; ++p) {
        // Looks at the last byte written, not the last one read: the first blank of a run is kept,
        // even at the start of the text, and the rest are dropped.
        if (*p == ' ' && out > text && out[-1] == ' ') continue;
        *out++ = *p;
    }
    *out = 0;
    return text;
}

char* RemoveChar(char* text, char c) {
    if (!text || c == 0) return text;
    char* out = text;
    for (const char* p = text; *p; ++p)
        if (*p != c) *out++ = *p;
    *out = 0;
    return text;
}

char* RemoveWhitespace(char* text) {
    if (!text) return text;
    char* out = text;
    for (const char* p = text; *p; ++p)
        if (!(chars_Flags(*p) & CC_SPACE)) *out++ = *p;
    *out = 0;
    return text;
}

char* PadWithSpaces(char* text, size_t length) {
    // The scan stops at length, so a buffer without a terminator inside that range is accepted.
    // With length 4, "AB" gets two blanks and "ABCDEF" becomes "ABCD".
    size_t n = strnlen(text, length);
    for (; n < length; ++n) text[n] = ' ';
    text[length] = 0;
    return text;
}

// Only the first separator is replaced by a terminator: "A=B=C" split at "=" leaves "A" and
// returns "B=C". Both parts stay in the caller's buffer.
char* SplitAtChar(char* text, char c) {
    if (!text || c == 0) return nullptr;
    char* p = std::strchr(text, c);
    if (!p) return nullptr;
    *p = 0;
    return p + 1;
}

char* StripQuotes(char* text) {
    if (!text || text[0] != '"') return text;
    // n counts the text after the opening quote, so after the move the last byte is at n - 1. A
    // lone quote gives n = 0 and becomes an empty text, and a closing quote is removed only when
    // there was an opening one.
    size_t n = std::strlen(text + 1);
    std::memmove(text, text + 1, n + 1);
    if (n > 0 && text[n - 1] == '"') text[n - 1] = 0;
    return text;
}

char* ForwardStripQuotes(char* text) { return StripQuotes(text); }

const char* FindTextNoCase(const char* text, const char* part) {
    if (!text || !part) return nullptr;
    size_t n = std::strlen(part);
    for (const char* p = text;; ++p) {
        // Comparing before testing for the end lets an empty part be found in an empty text.
        if (CompareNoCaseN(p, part, n) == 0) return p;
        if (!*p) return nullptr;
    }
}

const char* FindCharNoCase(const char* text, char c) {
    if (!text || c == 0) return nullptr;
    unsigned char want = chars_Upper(c);
    for (const char* p = text; *p; ++p)
        if (chars_Upper(*p) == want) return p;
    return nullptr;
}

bool HasOnlyCharClass(const char* text, uint32_t mask) {
    if (!text) return true;
    for (const char* p = text; *p; ++p)
        if (!(chars_Flags(*p) & mask)) return false;
    return true;
}

bool IsAllDigits(const char* text) {
    // Rejected here because HasOnlyCharClass accepts null and empty texts.
    if (!text || !*text) return false;
    return HasOnlyCharClass(text, CC_DIGIT);
}

size_t LengthWithoutTrailingDigits(const char* text) {
    if (!text) return 0;
    size_t n = std::strlen(text);
    while (n > 0 && (chars_Flags(text[n - 1]) & CC_DIGIT)) --n;
    return n;
}

char* CopyUntilChar(char* out, const char* text, char c, size_t outSize) {
    if (!out || outSize == 0) return out;
    size_t n = 0;
    if (text)
        for (; text[n] && text[n] != c && n + 1 < outSize; ++n) out[n] = text[n];
    out[n] = 0;
    return out;
}

char* CopyFirstWord(char* out, const char* text, size_t outSize) { return CopyUntilChar(out, text, ' ', outSize); }

char* CopyUpper(char* out, const char* text, size_t outSize) {
    if (!out || outSize == 0) return out;
    size_t n = 0;
    if (text)
        for (; text[n] && n + 1 < outSize; ++n) out[n] = static_cast<char>(chars_Upper(text[n]));
    out[n] = 0;
    return out;
}

char* CopyUpperOutsideQuotes(char* out, const char* text, size_t outSize) {
    if (!out || outSize == 0) return out;
    size_t n = 0;
    bool quoted = false;
    if (text)
        for (; text[n] && n + 1 < outSize; ++n) {
            // The state flips before the byte is copied, which does not matter for the quote
            // itself as it has no case. After an unclosed quote the rest of the text keeps its
            // case.
            if (text[n] == '"') quoted = !quoted;
            out[n] = quoted ? text[n] : static_cast<char>(chars_Upper(text[n]));
        }
    out[n] = 0;
    return out;
}

// When the run is longer than size - 1 the result points inside it, so a caller can go on from
// there. With size 0 nothing is written to out, not even a terminator.
const char* CopyCharClassRun(char* out, const char* text, uint32_t mask, size_t size) {
    if (size == 0 || !text) return text;
    size_t n = 0;
    for (; text[n] && (chars_Flags(text[n]) & mask) && n + 1 < size; ++n) out[n] = text[n];
    out[n] = 0;
    return text + n;
}

// The end is tested apart from the mask because byte 0 carries several delimiter flags,
// CC_WORD_END and CC_DELIM among them, and would be skipped like a delimiter.
const char* SkipCharClass(const char* text, uint32_t mask) {
    if (!text) return text;
    while (*text && (chars_Flags(*text) & mask)) ++text;
    return text;
}

void SkipWhitespace(const char*& cursor) { cursor = SkipCharClass(cursor, CC_SPACE); }
void SkipWhitespace(char*& cursor) { cursor = SkipCharClass(cursor, CC_SPACE); }

// Each skipped piece restarts the loop, so blanks, comments and continued lines may follow each
// other in any order. From "  ; note\n+ 5" it passes the blanks, the comment, the line end with
// its "+" and the next blank, and stops at "5".
const char* SkipSpiceBlanks(const char* p, bool spice) {
    if (!spice) return SkipCharClass(p, CC_SPACE);
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\v' || *p == '\f') ++p;
        if (*p == ';' && CompareNoCaseN(p, ";$TWE", 5) != 0) {
            while (*p && *p != '\n') ++p;
            continue;
        }
        if (*p == '\r' || *p == '\n') {
            // Looks ahead with q and leaves p at the line end, so that when the next line is
            // neither a continuation nor a comment the caller still sees the line end.
            const char* q = p;
            while (*q == '\r' || *q == '\n') ++q;
            while (*q == ' ' || *q == '\t') ++q;
            if (*q == '+') {
                p = q + 1;
                continue;
            }
            if (*q == '*') {
                // Skips only to the end of the comment line; that line end is then judged afresh,
                // so a "+" line may follow several comment lines.
                p = q;
                while (*p && *p != '\n') ++p;
                continue;
            }
        }
        return p;
    }
}

namespace {
// Counts nested pairs, so the text should begin with its opening character: "(a(b)c)d" returns the
// position of "d". Quotes get no special treatment, and brackets inside them count too.
const char* chars_FindClosing(const char* text, char open, char close) {
    if (!text) return text;
    int depth = 0;
    for (const char* p = text; *p; ++p) {
        if (*p == open) {
            ++depth;
        } else if (*p == close) {
            if (--depth == 0) return p + 1;
        }
    }
    return text + std::strlen(text);
}
}  // namespace

const char* FindClosingParen(const char* text) { return chars_FindClosing(text, '(', ')'); }
const char* FindClosingBrace(const char* text) { return chars_FindClosing(text, '{', '}'); }

void AppendUniqueListItem(std::string& list, const char* item, char separator) {
    if (!item) return;
    // Separators around both the list and the item make the search match whole items only: in
    // "R1,R12" the item "R2" is not found, as ",R2," does not occur in ",R1,R12,".
    std::string framed(1, separator);
    framed += list;
    framed += separator;
    std::string wanted(1, separator);
    wanted += item;
    wanted += separator;
    if (framed.find(wanted) != std::string::npos) return;
    if (!list.empty()) list += separator;
    list += item;
}

// Cuts the caller's text in place by writing a terminator over the delimiter after each token, so
// the text must be writable and stay alive until the last call.
char* NextToken(char* text, uint32_t mask) {
    if (text) g_charsTokenCursor = text;
    char* p = g_charsTokenCursor;
    if (!p || !*p) return nullptr;
    // With braces grouping, "{" must not be skipped as a delimiter although the mask contains its
    // flag, since it begins a token.
    const bool braces = (mask & CC_OPEN_BRACE) != 0;
    while (*p && (chars_Flags(*p) & mask) && !(braces && *p == '{')) ++p;
    if (!*p) {
        g_charsTokenCursor = p;
        return nullptr;
    }
    char* start = p;
    // The token goes on after the matching brace up to the next delimiter: with blanks as
    // delimiters, "{a b}c d" gives "{a b}c" first. An unmatched brace takes the rest of the text.
    if (braces && *p == '{')
        p = FindClosingBrace(p);
    else
        ++p;
    while (*p && !(chars_Flags(*p) & mask)) ++p;
    if (*p) {
        *p = 0;
        g_charsTokenCursor = p + 1;
    } else {
        // The cursor stays on the terminator, so the next call with null returns null.
        g_charsTokenCursor = p;
    }
    return start;
}

namespace {

// "C", "POSIX", or "C." with the UTF-8 code set however it is spelled.
bool chars_IsCLocaleName(const char* name) {
    if (std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0) return true;
    // The tests run left to right, so name[1] is read only after a "C" and an empty name is not
    // read past its end.
    if (name[0] != 'C' || name[1] != '.') return false;
    // Hyphens are dropped and letters lowered, so "C.UTF-8" and "C.utf8" both leave "utf8".
    std::string codeset;
    for (const char* p = name + 2; *p; ++p)
        if (*p != '-') codeset += LowerChar(*p);
    return codeset == "utf8";
}

// LANG and the variables of the categories; numbers stay in the C locale
// whatever LC_NUMERIC says, so it is not one of them.
bool chars_IsLocaleVariable(const std::string& name) {
    static constexpr const char* kVariables[] = {
        "LANG",     "LC_CTYPE", "LC_TIME",    "LC_COLLATE",   "LC_MONETARY",    "LC_MESSAGES",
        "LC_PAPER", "LC_NAME",  "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"};
    for (const char* variable : kVariables)
        if (name == variable) return true;
    return false;
}

}  // namespace

bool EnvironmentLocaleIsC(const char* const* environment) {
    const char* all = nullptr;
    bool others = true;
    for (const char* const* entry = environment; entry && *entry; ++entry) {
        const char* text = *entry;
        const char* equals = std::strchr(text, '=');
        if (!equals || !equals[1]) continue;  // unset or empty: the C locale
        const std::string name(text, equals);
        const char* value = equals + 1;
        // Decides at once, whatever LC_ALL says, because a LANGUAGE list can choose message texts
        // on its own.
        if (name == "LANGUAGE") return false;
        // Only noted here, since entries come in no fixed order and LC_ALL must override variables
        // seen before and after it.
        if (name == "LC_ALL")
            all = value;
        else if (chars_IsLocaleVariable(name) && !chars_IsCLocaleName(value))
            others = false;
    }
    // A set LC_ALL decides every category by itself.
    return all ? chars_IsCLocaleName(all) : others;
}
