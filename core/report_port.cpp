// The message reporter port, typed message arguments and the last message.
#include "core/report_port.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/port.h"
#include "core/runenv.h"

// ---- typed arguments ---------------------------------------------------------------

long long MessageArg::AsSigned() const {
    switch (kind_) {
    case Kind::Signed: return signed_;
    // Values above the signed range wrap: 18446744073709551615 becomes -1.
    case Kind::Unsigned: return static_cast<long long>(unsigned_);
    // The limits lie just inside the range of long long, which keeps the cast defined. The test is
    // negated because comparisons with NaN are false, so NaN gives 0 too. Otherwise the fraction
    // is cut: -2.9 gives -2.
    case Kind::Double:
        // Out of range (and NaN) has no integer value.
        if (!(double_ > -9.2e18 && double_ < 9.2e18)) return 0;
        return static_cast<long long>(double_);
    case Kind::Text: return 0;
    }
    return 0;
}

unsigned long long MessageArg::AsUnsigned() const {
    switch (kind_) {
    case Kind::Signed: return static_cast<unsigned long long>(signed_);
    case Kind::Unsigned: return unsigned_;
    // Goes through the signed value, so -1.5 becomes -1 and then 18446744073709551615, and doubles
    // from 9.2e18 up give 0.
    case Kind::Double: return static_cast<unsigned long long>(AsSigned());
    case Kind::Text: return 0;
    }
    return 0;
}

double MessageArg::AsDouble() const {
    switch (kind_) {
    case Kind::Signed: return static_cast<double>(signed_);
    case Kind::Unsigned: return static_cast<double>(unsigned_);
    case Kind::Double: return double_;
    case Kind::Text: return 0;
    }
    return 0;
}

namespace {

// Widths and precisions are the program's own, but a runaway one must not
// make one conversion print megabytes.
constexpr int kRpMaxWidth = 4096;

// Appends to a caller's buffer and cuts what does not fit. For a size above 0, `used` stays at
// most size - 1, which keeps one byte for the terminator.
struct rp_Output {
    char* out;
    size_t size;
    size_t used = 0;

    void Put(const char* text, size_t n) {
        // Size 0 is caught first, since size - 1 would wrap. With size 8 and 5 bytes used, a text
        // of 4 is cut to 2.
        if (!size || used + 1 >= size) return;
        size_t room = size - 1 - used;
        if (n > room) n = room;
        std::memcpy(out + used, text, n);
        used += n;
    }
    void Put(const std::string& text) { Put(text.data(), text.size()); }
};

// One conversion printed with snprintf from a spec this code built itself;
// the value's C type always matches the conversion letter.
template <class T>
std::string rp_Print(const std::string& spec, T value) {
    char small[256];
    // snprintf returns the full length even when it had to cut, so a result of 300 tells how large
    // the second buffer must be.
    int n = std::snprintf(small, sizeof small, spec.c_str(), value);
    if (n < 0) return std::string();
    if (size_t(n) < sizeof small) return std::string(small, size_t(n));
    // One byte more for the terminator, which the resize below removes again.
    std::string big(size_t(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), spec.c_str(), value);
    big.resize(size_t(n));
    return big;
}

std::string rp_NumberText(const MessageArg& arg) {
    switch (arg.kind()) {
    case MessageArg::Kind::Signed: return rp_Print("%lld", arg.AsSigned());
    case MessageArg::Kind::Unsigned: return rp_Print("%llu", arg.AsUnsigned());
    case MessageArg::Kind::Double: return rp_Print("%g", arg.AsDouble());
    case MessageArg::Kind::Text: break;
    }
    const char* text = arg.AsText();
    // A null text is replaced here, so that no null pointer reaches a "%s".
    return text ? text : "(null)";
}

}  // namespace

// Each pass of the loop handles one piece: a run of plain text, a "%%", or a conversion.
// Conversions are parsed, rebuilt as a new spec that fits the argument's stored kind, and printed
// one by one. `next` walks through the arguments in order and is shared by "*" widths, "*"
// precisions and values.
size_t FormatMessageArgs(char* out, size_t size, const char* format, const MessageArg* args, size_t count) {
    rp_Output output{out, size};
    size_t next = 0;
    if (!format) format = "";
    // The loop has no step of its own; every branch must move p forward, or it would never end.
    for (const char* p = format; *p;) {
        if (*p != '%') {
            const char* q = std::strchr(p, '%');
            size_t n = q ? size_t(q - p) : std::strlen(p);
            output.Put(p, n);
            p += n;
            continue;
        }
        if (p[1] == '%') {
            output.Put("%", 1);
            p += 2;
            continue;
        }
        // Parse the conversion: flags, width, precision, length, letter.
        const char* q = p + 1;
        std::string flags;
        while (*q && std::strchr("-+ #0", *q)) flags += *q++;
        bool missing = false;
        // Reads a width or precision at q, either digits or a "*" that uses up an argument, and
        // tells whether one was there. It moves q and `next` for the code below.
        auto number = [&](int* value) {
            if (*q == '*') {
                ++q;
                if (next < count) {
                    // Limited to the range -4096 to 4096 while still a long long, so the narrowing
                    // to int loses nothing.
                    long long v = args[next++].AsSigned();
                    *value = v > kRpMaxWidth ? kRpMaxWidth : v < -kRpMaxWidth ? -kRpMaxWidth : int(v);
                } else {
                    missing = true;
                }
                return true;
            }
            bool any = false;
            long v = 0;
            while (*q >= '0' && *q <= '9') {
                any = true;
                // Stops adding digits once v reaches the limit, so v cannot overflow, but still
                // skips the rest: "%99999d" stops at 9999 and gives width 4096.
                if (v < kRpMaxWidth) v = v * 10 + (*q - '0');
                ++q;
            }
            *value = v > kRpMaxWidth ? kRpMaxWidth : int(v);
            return any;
        };
        // A precision of -1 means none was given, which differs from 0.
        int width = 0, precision = -1;
        bool haveWidth = number(&width);
        if (*q == '.') {
            ++q;
            // A lone "." means precision 0, while a negative "*" precision counts as none, as in
            // printf.
            precision = 0;
            number(&precision);
            if (precision < 0) precision = -1;
        }
        while (*q && std::strchr("hljztLq", *q)) ++q;
        // The length letters were skipped without being kept, because the argument's own kind
        // decides the size: "%hd" and "%ld" print alike.
        const char letter = *q;
        // At the end of the format, `end` stays on the terminator, so "50%" copies its "%" and the
        // loop stops.
        const char* end = letter ? q + 1 : q;
        // The null letter needs its own test, because strchr also finds the terminator of its
        // string.
        if (!letter || !std::strchr("diouxXcsfFeEgGaApn", letter)) {
            output.Put(p, size_t(end - p));
            p = end;
            continue;
        }
        // Skipped before an argument is fetched, so the next conversion gets the value that is
        // next in line.
        if (letter == 'n') {
            p = end;
            continue;
        }
        if (missing || next >= count) {
            if (letter != 's') output.Put(p, size_t(end - p));
            p = end;
            continue;
        }
        // Used up even when the conversion cannot print it, which keeps later conversions in step
        // with their arguments.
        const MessageArg& arg = args[next++];
        // Built from the parsed parts, so no "*" or length letter reaches snprintf: "%-*hd" with 6
        // becomes "%-6lld". A negative width brings its own minus sign, which printf reads as left
        // alignment.
        std::string spec = "%" + flags;
        if (haveWidth) spec += std::to_string(width);
        // Text keeps only the "-" flag, as "0" and "#" are not defined for "%s". A width of -8
        // becomes "%-8s".
        std::string textSpec = std::string("%") + (flags.find('-') != std::string::npos || width < 0 ? "-" : "");
        if (haveWidth) textSpec += std::to_string(width < 0 ? -width : width);
        if (precision >= 0) {
            spec += "." + std::to_string(precision);
            textSpec += "." + std::to_string(precision);
        }
        const bool isText = arg.kind() == MessageArg::Kind::Text;
        switch (letter) {
        case 'd':
        case 'i':
            if (isText)
                output.Put(p, size_t(end - p));
            else
                output.Put(rp_Print(spec + "lld", arg.AsSigned()));
            break;
        case 'o':
        case 'u':
        case 'x':
        case 'X':
            if (isText)
                output.Put(p, size_t(end - p));
            else
                output.Put(rp_Print(spec + "ll" + letter, arg.AsUnsigned()));
            break;
        case 'c':
            // "%c" takes an int holding an unsigned char, so only the low byte counts: 321 prints
            // "A", code 65.
            if (isText)
                output.Put(p, size_t(end - p));
            else
                output.Put(rp_Print(spec + "c", static_cast<int>(static_cast<unsigned char>(arg.AsSigned()))));
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            if (isText)
                output.Put(p, size_t(end - p));
            else
                output.Put(rp_Print(spec + letter, arg.AsDouble()));
            break;
        // The argument is turned into text first, then width and precision apply to that text:
        // "%.1s" of 42 prints "4". "%p" takes the same way, so it prints a text and not its
        // address.
        case 's':
        case 'p':
        default: output.Put(rp_Print(textSpec + "s", rp_NumberText(arg).c_str())); break;
        }
        p = end;
    }
    // With size 0 nothing is written, so `out` is not touched at all.
    if (size) out[output.used] = 0;
    // The length after cutting, unlike snprintf, which returns the length it would have needed.
    return output.used;
}

// ---- the reporter ------------------------------------------------------------------

namespace {

class rp_NullReporter final : public MessageReporter {
public:
    int Report(const MessageRequest&) override { return kMessageNoReporter; }
    void Beep() override {}
};

PortSlot<MessageReporter, rp_NullReporter> rp_installed{"MessageReporter", PortFill::kWithApplication};

}  // namespace

MessageReporter& Reporter() {
    // Looked up on every call, so a ThreadReporterScope takes effect at once and leaves the
    // installed reporter alone.
    MessageReporter* own = core::CurrentEnvironment().reporter;
    return own ? *own : rp_installed.Get();
}

// Looks only at the installed reporter; one set for a thread by ThreadReporterScope does not
// count.
bool IsReporterInstalled() { return rp_installed.Installed(); }

void InstallReporter(MessageReporter* reporter) { rp_installed.Install(reporter); }

// ---- the objects of a message ------------------------------------------------------

namespace {

// Answers "none" to every question, which lets a message keep the source index it already has.
class rp_NoObjects final : public MessageObjects {
public:
    std::optional<int> ComponentSourceIndex(const SchematicObject*) override { return std::nullopt; }
    const char* ComponentPartValue(const SchematicObject*) override { return nullptr; }
    std::optional<int> TextLineSourceIndex(const NetlistLine*) override { return std::nullopt; }
    const char* TextLineText(const NetlistLine*) override { return nullptr; }
    const char* TextLineFileName(const NetlistLine*) override { return nullptr; }
    void ShowErrorSource(const SchematicObject*, const NetlistLine*) override {}
};

PortSlot<MessageObjects, rp_NoObjects> rp_objects{"MessageObjects", PortFill::kAtStartup};

}  // namespace

MessageObjects& ReportObjects() { return rp_objects.Get(); }
void InstallReportObjects(MessageObjects* objects) { rp_objects.Install(objects); }

// ---- the last message --------------------------------------------------------------

namespace {
thread_local LastMessageRecord rp_lastMessage;
}  // namespace

const LastMessageRecord& LastMessage() { return rp_lastMessage; }
int LastMessageId() { return rp_lastMessage.id; }
// Points into this thread's record, so the pointer holds only until the thread records or clears a
// message; copy the text to keep it longer.
const char* LastMessageText() { return rp_lastMessage.text.c_str(); }

void RecordLastMessage(int id, const char* text) {
    rp_lastMessage.id = id;
    // The text is copied, so the caller's buffer may go afterwards. Null becomes empty because a
    // std::string cannot be assigned from a null pointer.
    rp_lastMessage.text = text ? text : "";
}

void ClearLastMessage() {
    // Id 0 with an empty text is also what a thread sees before it has recorded anything.
    rp_lastMessage.id = 0;
    rp_lastMessage.text.clear();
}
