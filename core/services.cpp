// Small shared services: time and date texts, argument lists, digital values and
// the status-bar progress.
#include "core/services.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/desktop.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/port.h"
#include "core/result.h"

// ---- time and date --------------------------------------------------------------

bool gDateStampEnabled = false;
bool gTimeStampEnabled = false;

double GetSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

namespace {

// The buffer is cleared first, so a failed local-time conversion leaves an empty string.
char* svc_FormatNow(char* buffer, size_t size, const char* format) {
    if (!buffer || size == 0) return buffer;
    std::memset(buffer, 0, size);
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // strftime returns 0 when the text does not fit and leaves the buffer's contents unspecified,
    // so the string is emptied again.
    if (localtime_r(&now, &local) && std::strftime(buffer, size, format, &local) == 0) buffer[0] = 0;
    return buffer;
}

// Fills the positional arguments %1 and %2 of a string-table text.
std::string svc_FillPositional(const char* text, long first, long second) {
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (p[0] == '%' && (p[1] == '1' || p[1] == '2')) {
            out += std::to_string(p[1] == '1' ? first : second);
            // Steps over the digit; the loop's own increment then moves past the placeholder.
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

}  // namespace

char* FormatLocaleDate(char* buffer, size_t size) { return svc_FormatNow(buffer, size, "%x"); }
char* FormatLocaleTime(char* buffer, size_t size) { return svc_FormatNow(buffer, size, "%X"); }

char* FormatDateTimeStamp(char* buffer, bool withLabels, size_t size) {
    if (!buffer || size == 0) return buffer;
    buffer[0] = 0;
    std::string stamp;
    char part[100];
    if (gDateStampEnabled) {
        if (withLabels) stamp += "Date ";
        stamp += FormatLocaleDate(part, sizeof part);
        // The separator is added only when a time follows, so a date alone has no trailing blank.
        if (gTimeStampEnabled) stamp += ' ';
    }
    if (gTimeStampEnabled) {
        if (withLabels) stamp += "Time ";
        stamp += FormatLocaleTime(part, sizeof part);
    }
    CopyTextBounded(buffer, stamp.c_str(), size);
    return buffer;
}

// Picks one of three message texts so that a zero part is not shown: 45 uses the seconds text, 120
// the minutes text with 2, and 125 the text for both with 2 and 5.
std::string FormatElapsedTime(long seconds) {
    if (seconds < 60) return svc_FillPositional(GetMessageText(15215), seconds, 0);
    long minutes = seconds / 60, rest = seconds % 60;
    if (rest == 0) return svc_FillPositional(GetMessageText(15216), minutes, 0);
    return svc_FillPositional(GetMessageText(15217), minutes, rest);
}

// ---- argument lists ---------------------------------------------------------------

double gArguments[kArgumentCount];

namespace {

class NullParameterEvaluator final : public ParameterEvaluatorPort {
public:
    int Evaluate(const char*, double* value, unsigned dependsOn[2]) override {
        *value = 0;
        if (dependsOn) dependsOn[0] = dependsOn[1] = 0;
        return kResultNotBuilt;
    }
};

PortSlot<ParameterEvaluatorPort, NullParameterEvaluator> svc_evaluator{"ParameterEvaluatorPort", PortFill::kAtStartup};

// The way the list functions below reach the evaluator. Value and dependency words are zeroed
// before anything can fail, so callers never read stale ones.
int svc_Evaluate(const char* text, double* value, unsigned dependsOn[2]) {
    *value = 0;
    if (dependsOn) dependsOn[0] = dependsOn[1] = 0;
    // Asked before the port is used, so that a missing evaluator gives this code and not the null
    // port's kResultNotBuilt.
    if (!HasParameterEvaluator()) return kResultMissingParam;
    // The port gets a real array even when the caller passed null for the words.
    unsigned words[2] = {0, 0};
    int code = ParameterEvaluator().Evaluate(text, value, words);
    if (dependsOn) {
        dependsOn[0] = words[0];
        dependsOn[1] = words[1];
    }
    return code;
}

bool svc_IsBlankText(const char* text) {
    for (; *text; ++text)
        if (*text != ' ' && *text != '\t') return false;
    return true;
}

}  // namespace

ParameterEvaluatorPort& ParameterEvaluator() { return svc_evaluator.Get(); }
ParameterEvaluatorPort* InstallParameterEvaluator(ParameterEvaluatorPort* port) { return svc_evaluator.Install(port); }
bool HasParameterEvaluator() { return svc_evaluator.Installed(); }

// Tracks the parenthesis depth while scanning: "f(1,2),3" is cut into "f(1,2)" and "3". An
// unmatched ')' is ignored, while an unclosed '(' hides every comma after it. The text is changed
// in place, so callers pass a writable copy.
char* SplitAtTopLevelComma(char* text) {
    if (!text) return text;
    int depth = 0;
    char* p = text;
    for (; *p; ++p) {
        if (*p == '(')
            ++depth;
        else if (*p == ')' && depth > 0)
            --depth;
        else if (*p == ',' && depth == 0) {
            *p = 0;
            return p + 1;
        }
    }
    // Returning the terminator rather than null lets calls be chained: splitting the rest again
    // just yields another empty part.
    return p;
}

void SplitArgumentTexts(const char* text, char* first, char* second, char* third, size_t size) {
    std::string copy = text ? text : "";
    char* a = copy.data();
    char* b = SplitAtTopLevelComma(a);
    char* c = SplitAtTopLevelComma(b);
    // The result is not needed; the call cuts a fourth and later items off the third part.
    SplitAtTopLevelComma(c);
    if (first) CopyTextBounded(first, a, size);
    if (second) CopyTextBounded(second, b, size);
    if (third) CopyTextBounded(third, c, size);
}

int EvaluateValuePair(const char* text, double* first, double* second, unsigned firstFlags[2],
                      unsigned secondFlags[2]) {
    if (first) *first = 0;
    if (second) *second = 0;
    if (firstFlags) firstFlags[0] = firstFlags[1] = 0;
    if (secondFlags) secondFlags[0] = secondFlags[1] = 0;
    char* copy = DuplicateString(text ? text : "");
    if (!copy) return kResultNoMemory;
    size_t length = std::strlen(copy);
    char* rest = SplitAtTopLevelComma(copy);
    // The returned pointer is an empty string both for "a" and for "a,". Only the shortened length
    // shows that a comma was cut, so "a," still has its empty second part evaluated.
    bool hasSecond = std::strlen(copy) != length;
    double a = 0, b = 0;
    int code = svc_Evaluate(copy, &a, firstFlags);
    if (code == 0 && hasSecond) code = svc_Evaluate(rest, &b, secondFlags);
    MemFree(copy);
    if (first) *first = a;
    // A first value that evaluated is kept when the second fails; the second is then 0.
    if (second) *second = code == 0 ? b : 0;
    return code;
}

// Every slot is zeroed first. After a failure the slots before the failing item keep their new
// values.
int EvaluateArgumentList(const char* text, int n, bool required) {
    for (double& v : gArguments) v = 0;
    if (n > kArgumentCount) n = kArgumentCount;
    if (n < 0) n = 0;
    std::string copy = text ? text : "";
    char* item = copy.data();
    int index = 0;
    bool more = text && *text;
    while (more && index < n) {
        size_t length = std::strlen(item);
        char* next = SplitAtTopLevelComma(item);
        more = std::strlen(item) != length;  // a comma was cut: another item follows
        if (svc_IsBlankText(item)) {
            if (required) return kResultMissingParam;
        } else {
            int code = svc_Evaluate(item, &gArguments[index], nullptr);
            if (code) return code;
        }
        // A skipped blank item still uses up its slot: the optional list "1,,3" with n = 3 leaves
        // 1, 0, 3 in gArguments.
        ++index;
        item = next;
    }
    // Catches lists that ended early: "1,2" with n = 3 leaves index at 2.
    if (required && index < n) return kResultMissingParam;
    return kOk;
}

int EvaluateRequiredArguments(const char* text, int n) { return EvaluateArgumentList(text, n, true); }
int EvaluateOptionalArguments(const char* text, int n) { return EvaluateArgumentList(text, n, false); }

double* ParseValueList(const char* text, int* count, int* code) {
    *count = 0;
    *code = kOk;
    std::string copy = text ? text : "";
    // An upper bound, since commas inside parentheses count too: "f(1,2),3" reserves three slots
    // and fills two.
    size_t slots = 1;
    for (char c : copy)
        if (c == ',') ++slots;
    double* values = static_cast<double*>(MemAlloc(slots * sizeof(double)));
    if (!values) {
        *code = kResultNoMemory;
        return nullptr;
    }
    char* item = copy.data();
    char* end = item + copy.size();
    int found = 0;
    // After the last item the split returns the terminator, which is `end`, so a trailing comma
    // adds no further item.
    while (item < end) {
        char* next = SplitAtTopLevelComma(item);
        // Blank items take no slot here, unlike in EvaluateArgumentList: "1,,3" gives two values.
        if (!svc_IsBlankText(item)) {
            int result = svc_Evaluate(item, &values[found], nullptr);
            if (result) {
                MemFree(values);
                *code = result;
                return nullptr;
            }
            ++found;
        }
        item = next;
    }
    *count = found;
    // A text without values still returns an allocated array with a count of 0, which the caller
    // must release.
    return values;
}

// Parentheses have no meaning here: "f(1,2)" gives the tokens "f(1" and "2)".
int SplitToStringList(const char* text, std::vector<std::string>* list) {
    list->clear();
    const char* p = text ? text : "";
    while (*p) {
        while (*p == ',' || *p == ' ' || *p == '\t') ++p;
        const char* start = p;
        while (*p && *p != ',' && *p != ' ' && *p != '\t') ++p;
        // Separators at the end of the text leave an empty token, which is dropped.
        if (p > start) list->emplace_back(start, p);
    }
    return kOk;
}

// ---- digital values -----------------------------------------------------------------

const char kDigitalStateLetters[8] = "0RF1XZ?";

int DigitalStateIndex(char c) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    // strchr would also find the terminating zero and return index 7, so the zero character is
    // refused first.
    if (!c) return -1;
    const char* hit = std::strchr(kDigitalStateLetters, c);
    return hit ? int(hit - kDigitalStateLetters) : -1;
}

char* FormatRadixValue(uint32_t displayFlags, char* buffer, size_t size, uint64_t value, int bitCount) {
    if (!buffer || size == 0) return buffer;
    buffer[0] = 0;
    if (bitCount < 0) bitCount = 0;
    if (bitCount > 64) bitCount = 64;
    int base = 0, digits = 0;
    // The tests run in order and each overwrites the one before, which gives the later radix its
    // precedence. The digit counts round up: 8 bits need (8 + 2) / 3 = 3 octal digits.
    if (displayFlags & kRadixBinary) base = 2, digits = bitCount;
    if (displayFlags & kRadixOctal) base = 8, digits = (bitCount + 2) / 3;
    if (displayFlags & kRadixDecimal) base = 10, digits = 0;
    if (displayFlags & kRadixHex) base = 16, digits = (bitCount + 3) / 4;
    if (!base) return buffer;
    char text[80];
    int n = 0;
    // Digits are produced lowest first, and the do loop gives 0 its one digit. Value 10 as hex
    // with 8 bits stores 'A', then the padding '0', and is copied out backwards as "0A". The bit
    // count sets only the padding; a wider value is not cut to it.
    do {
        text[n++] = "0123456789ABCDEF"[value % unsigned(base)];
        value /= unsigned(base);
    } while (value && n < 70);
    while (n < digits && n < 70) text[n++] = '0';
    size_t out = 0;
    while (n > 0 && out + 1 < size) buffer[out++] = text[--n];
    buffer[out] = 0;
    return buffer;
}

char* FormatDigitalValue(uint32_t displayFlags, char* buffer, size_t size, uint64_t value, int bitCount) {
    if (displayFlags & kRadixMask) return FormatRadixValue(displayFlags, buffer, size, value, bitCount);
    if (!buffer || size == 0) return buffer;
    char letter[2] = {value < 7 ? kDigitalStateLetters[value] : '?', 0};
    CopyTextBounded(buffer, letter, size);
    return buffer;
}

uint32_t ViewCommandBit(int commandId) {
    // This id is set apart from the rule below, which would give it bit 6 (18406 % 32). Under that
    // rule ids that differ by a multiple of 32 share a bit.
    if (commandId == 18406) return 0x10000;
    return 1u << (unsigned(commandId) % 32u);
}

// ---- status-bar progress ---------------------------------------------------------------

bool CStatusProgress::Create(void* frame) {
    if (!StatusBar().IsShown()) return false;
    ProgressPort& progress = Progress();
    if (progress.HasControl()) {
        if (!frame) return false;
        created_ = progress.CreateControl(frame);
    } else {
        // Without a control there is nothing to build, so the progress counts as created and no
        // frame is needed.
        created_ = true;
    }
    return created_;
}

// Restarts the percentage for a new run. The control receives the range only when it exists
// already, so Create comes before this call.
void CStatusProgress::SetRange(int minimum, int maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
    lastPercent_ = 0;
    if (created_) Progress().SetRange(minimum, maximum);
}

void CStatusProgress::End() {
    if (created_) Progress().EndProgress();
    created_ = false;
    lastPercent_ = 0;
}

void CStatusProgress::SetPosition(int position) {
    if (!StatusBar().IsShown()) return;
    ProgressPort& progress = Progress();
    // Where a control is available, nothing is shown until Create has succeeded; without one the
    // percentage text is still written.
    if (!created_ && progress.HasControl()) return;
    // Widened before subtracting, because the distance between two int limits can exceed an int.
    long long span = (long long)maximum_ - minimum_;
    // An empty range has nothing left to do.
    long long percent = span == 0 ? 100 : ((long long)position - minimum_) * 100 / span;
    // Only a higher whole percentage gets through, which spares the status bar repeated updates.
    // With the range 0 to 200, position 50 shows 25% and position 51 changes nothing. The start at
    // 0% is not shown either.
    if (percent <= lastPercent_) return;
    lastPercent_ = int(percent);
    if (created_) progress.SetPosition(position);
    char text[24];
    std::snprintf(text, sizeof text, "%d%%", lastPercent_);
    StatusBar().SetPaneText(59147, text);
}
