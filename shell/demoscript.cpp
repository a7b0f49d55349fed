/*
 * Turns the text form of a demo into a binary file, reads such a file back and plays its script as
 * pointer, key, window and command events. AssembleDemo and ParseDemoFile share one layout, so a
 * change to one needs the same change in the other. DemoInterpreter keeps a cursor into the script
 * bytes; Start resets the state and places the cursor, then a call of Step decodes one instruction
 * and puts its events into the DemoQueue. Two flags finish a run: end_ lets the following Steps go
 * through the closing steps, while stop_ ends it at once.
 */
#include "shell/demoscript.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/filestream.h"
#include "core/paths.h"
#include "core/port.h"
#include "core/report_port.h"
#include "core/result.h"
#include "core/textinput.h"

namespace shell::demo {

namespace {

// The first code means the bytes do not begin as a demo file of this program; the second means the
// header was right but a length or count behind it does not fit the file.
constexpr int kDemoHeaderWrong = 5355;
constexpr int kDemoBadFormat = 15009;
// Three characters; AssembleDemo adds a 0 byte, and ParseDemoFile compares all four.
constexpr const char kDemoTag[] = "DMO";

// kShort is signed and kUShort runs from 0 to 65535, both stored in two bytes, low byte first.
// kByte and kCondition are one byte from 0 to 255 and assemble alike; the meaning of a condition
// is worked out at run time by DemoInterpreter::Condition. kText is stored with a terminating 0.
enum class dm_Operand { kShort, kUShort, kByte, kCondition, kText };

// textLimits needs one entry for each kText operand, because AssembleDemo indexes it without a
// check. The limits must also equal those Step passes to ReadText: a longer text would be cut off
// there and its remaining bytes taken for the next operands.
struct dm_Instruction {
    const char* mnemonic;
    uint8_t opcode;
    std::vector<dm_Operand> operands;
    std::vector<int> textLimits;  // per text operand, in order
};

// The instructions the text form knows, with their operands in order.
const std::vector<dm_Instruction>& dm_Instructions() {
    using O = dm_Operand;
    // The order of the operands must be the order in which Step reads them, since the script bytes
    // carry no types. The table is built on the first call and then stays, so pointers to its rows
    // remain valid.
    static const std::vector<dm_Instruction> table = {
        {"nop", kOpNop, {O::kShort}, {}},
        {"key", kOpKey, {O::kShort}, {}},
        {"circuit", kOpCircuitWindow, {}, {}},
        {"analysis", kOpAnalysisWindow, {}, {}},
        // The schematic instructions, positions in grid units.
        {"drag", kOpDrag, {O::kShort, O::kShort, O::kShort, O::kShort}, {}},
        {"drag-near", kOpDragBytes, {O::kByte, O::kByte, O::kByte, O::kByte}, {}},
        {"glide", kOpGlide, {O::kShort, O::kShort, O::kShort}, {}},
        {"glide-click", kOpGlideClick, {O::kShort, O::kShort, O::kShort}, {}},
        {"box-drag", kOpBoxDrag, {O::kByte, O::kByte}, {}},
        {"place", kOpPlace, {O::kByte, O::kByte, O::kByte}, {}},
        {"glide-text", kOpGlideToText, {O::kText, O::kShort}, {500}},
        {"click-text", kOpClickText, {O::kText, O::kShort}, {500}},
        {"note", kOpNote, {O::kCondition, O::kText, O::kText, O::kShort, O::kShort}, {200, 1000}},
        {"pause", kOpPause, {O::kShort}, {}},
        {"speed", kOpSpeed, {O::kShort}, {}},
        {"fast", kOpFast, {O::kShort}, {}},
        {"point", kOpPointAt, {O::kShort, O::kShort, O::kShort}, {}},
        {"click", kOpClickControl, {O::kUShort}, {}},
        {"text", kOpSetText, {O::kText}, {500}},
        {"down", kOpLeftDown, {O::kShort}, {}},
        {"up", kOpLeftUp, {O::kShort}, {}},
        {"right-down", kOpRightDown, {O::kShort}, {}},
        {"right-up", kOpRightUp, {O::kShort}, {}},
        {"menu", kOpMenu, {O::kUShort}, {}},
        {"close", kOpClose, {}, {}},
        {"jump", kOpJump, {O::kCondition, O::kShort}, {}},
        {"call", kOpCall, {O::kShort, O::kByte}, {}},  // "call <key>" or "call <key> <text>"
        {"return", kOpReturn, {}, {}},
        {"dialog", kOpDialogCommand, {O::kUShort}, {}},
        {"ctrl-down", kOpControlDown, {}, {}},
        {"ctrl-up", kOpControlUp, {}, {}},
        {"shift-down", kOpShiftDown, {}, {}},
        {"shift-up", kOpShiftUp, {}, {}},
        {"command", kOpCommand, {O::kUShort}, {}},
        {"alt-down", kOpAltDown, {}, {}},
        {"alt-up", kOpAltUp, {}, {}},
        {"timed", kOpTimed, {O::kByte}, {}},
        {"open", kOpOpenExample, {O::kText}, {260}},
        {"copy", kOpCopyExample, {O::kText}, {260}},
        {"end", kOpEnd, {}, {}},
    };
    return table;
}

// Keeps the low 16 bits, low byte first, so signed and unsigned operands share it: -2 becomes fe
// ff and 40000 becomes 40 9c.
void dm_PutShort(std::string& out, int value) {
    out.push_back(static_cast<char>(value & 0xff));
    out.push_back(static_cast<char>((value >> 8) & 0xff));
}

// The shifts work on an unsigned copy, so a negative value gives its two's complement bytes; -1
// becomes four ff bytes.
void dm_PutLong(std::string& out, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// The caller must have checked that four bytes follow `at`. The step through unsigned char keeps a
// byte of 0x80 or more from spreading its sign into the higher bytes.
int32_t dm_GetLong(std::string_view bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return static_cast<int32_t>(v);
}

// Splits a line into words; a double-quoted word keeps its spaces and takes
// the escapes \" \\ \n. False for a quote left open or an unknown escape.
bool dm_Split(std::string_view line, std::vector<std::string>* words, std::vector<bool>* quoted) {
    // words and quoted grow together, so the same index tells of a word whether it stood in
    // quotes.
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        // A comment starts only where a word could start: in "key 13#x" the word is "13#x", which
        // dm_Number then refuses.
        if (line[i] == '#') break;
        std::string word;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c != '\\') {
                    word.push_back(c);
                    continue;
                }
                // A backslash as the last character of the line has nothing to escape.
                if (i >= line.size()) return false;
                const char e = line[i++];
                if (e == 'n')
                    word.push_back('\n');
                else if (e == '"' || e == '\\')
                    word.push_back(e);
                else
                    return false;
            }
            if (!closed) return false;
            // An empty text "" still becomes a word, so it can fill a text operand. No space is
            // needed after the closing quote; the next character simply starts a new word.
            words->push_back(word);
            quoted->push_back(true);
            continue;
        }
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') word.push_back(line[i++]);
        words->push_back(word);
        quoted->push_back(false);
    }
    return true;
}

bool dm_Number(const std::string& word, long low, long high, long* value) {
    if (word.empty()) return false;
    char* end = nullptr;
    const long v = std::strtol(word.c_str(), &end, 10);
    // The whole word must be a decimal number: "12x" leaves end at the x, and a word without
    // digits leaves it at the first character. A number too large for strtol comes back as the
    // largest or smallest long, which the 16-bit and byte ranges refuse.
    if (*end != 0 || v < low || v > high) return false;
    *value = v;
    return true;
}

// Without the schematic editor a demo has nothing to point at in a circuit:
// it says so once an instruction, and the instruction stops the demo.
class dm_NoSchematic final : public DemoCircuitPort {
public:
    bool ActivePane(DemoCircuitPane*) override {
        Reporter().Report(Message(kMsgDemoNoSchematic));
        return false;
    }
    // Step asks for texts, the select box and the placement only after ActivePane has answered
    // true, so with this port the remaining answers just have to be neutral.
    bool FindGridText(const std::string&, int*, int*) override { return false; }
    bool SelectBoxCorner(int*, int*) override { return false; }
    void SetPlacementOrientation(int) override {}
    // No circuit documents, no untitled names to count.
    void ResetUntitledNames() override {}
};

PortSlot<DemoCircuitPort, dm_NoSchematic> dm_circuit{"DemoCircuitPort", PortFill::kAtStartup};

// The pointer's step along a glide, by how far along the way it is: double
// between 20 and 40 and between 60 and 80 percent, four times in the middle.
int dm_GlideStep(int speed, long walked, long distance) {
    // Needs a distance above 0, which Glide checks before it calls. With speed 2 and distance 100
    // the step is 2 at 10 pixels walked, 4 at 30 and 8 at 50.
    const long percent = walked * 100 / distance;
    if (percent >= 40 && percent < 60) return speed * 4;
    if ((percent >= 20 && percent < 40) || (percent >= 60 && percent < 80)) return speed * 2;
    return speed;
}

}  // namespace

DemoCircuitPort& DemoCircuit() { return dm_circuit.Get(); }
DemoCircuitPort* InstallDemoCircuit(DemoCircuitPort* port) { return dm_circuit.Install(port); }

// One pass over the lines is enough because jumps and calls store entry keys, not offsets. A key
// that no "entry" line defines is therefore not noticed here; the interpreter ends the demo when
// it gets there. On failure `error` names the line and `file` is left as it was.
bool AssembleDemo(std::string_view source, std::string* file, std::string* error) {
    std::string script;
    std::vector<int32_t> keys;
    std::vector<int32_t> offsets;
    int lineNumber = 0;
    size_t start = 0;
    auto fail = [&](const std::string& why) {
        *error = "line " + std::to_string(lineNumber) + ": " + why;
        return false;
    };
    while (start < source.size()) {
        size_t stop = source.find('\n', start);
        // A last line without a newline runs to the end of the source; start then lies past the
        // end and the loop finishes.
        if (stop == std::string_view::npos) stop = source.size();
        const std::string_view line = source.substr(start, stop - start);
        start = stop + 1;
        ++lineNumber;
        std::vector<std::string> words;
        std::vector<bool> quoted;
        if (!dm_Split(line, &words, &quoted)) return fail("a text is not closed or holds an unknown escape");
        if (words.empty()) continue;
        if (quoted[0]) return fail("a line begins with an instruction, not a text");
        if (words[0] == "entry") {
            long key = 0;
            // Entry keys may use 32 bits, but the operands of "jump" and "call" hold 16, so a
            // script reaches only the keys from -32768 to 32767; others serve as arguments of
            // DemoInterpreter::Start.
            if (words.size() != 2 || !dm_Number(words[1], INT32_MIN, INT32_MAX, &key))
                return fail("\"entry\" takes one number");
            for (int32_t k : keys)
                if (k == key) return fail("entry " + words[1] + " is given twice");
            // An entry adds no bytes to the script: its offset is that of the next instruction. An
            // entry with nothing after it gets the script's size as offset, which LookupEntry
            // treats as not found.
            keys.push_back(static_cast<int32_t>(key));
            offsets.push_back(static_cast<int32_t>(script.size()));
            continue;
        }
        const dm_Instruction* found = nullptr;
        for (const dm_Instruction& in : dm_Instructions())
            if (words[0] == in.mnemonic) found = &in;
        if (!found) return fail("unknown instruction \"" + words[0] + "\"");
        const size_t given = words.size() - 1;
        // "call" does not follow its table row: the byte listed there is the flag for a text,
        // which is written below and not given by the script's author. So `call 5` has one operand
        // and `call 5 "ab"` has two.
        const bool callWithText = found->opcode == kOpCall && given == 2;
        const size_t wanted = found->opcode == kOpCall ? (callWithText ? 2 : 1) : found->operands.size();
        if (given != wanted)
            return fail("\"" + words[0] + "\" takes " + std::to_string(wanted) + " operand(s), not " +
                        std::to_string(given));
        script.push_back(static_cast<char>(found->opcode));
        // `call 5 "ab"` becomes the opcode, 05 00 for the key, 01 for the flag and then 61 62 00;
        // `call 5` ends with a flag of 00 instead.
        if (found->opcode == kOpCall) {
            long key = 0;
            if (quoted[1] || !dm_Number(words[1], INT16_MIN, INT16_MAX, &key)) return fail("a call names an entry number");
            dm_PutShort(script, static_cast<int>(key));
            if (!callWithText) {
                script.push_back(0);
                continue;
            }
            if (!quoted[2]) return fail("a call's argument is a text in quotes");
            // The limit is the one Step passes to ReadText for this text. A 0 inside it would end
            // the text early, and the bytes after it would run as instructions.
            if (words[2].size() > 200 || words[2].find('\0') != std::string::npos)
                return fail("a call's text holds at most 200 characters");
            script.push_back(1);
            script += words[2];
            script.push_back(0);
            continue;
        }
        // Counts the text operands only: in "note" the caption is operand 2 but uses limit 0
        // (200), and the text after it uses limit 1 (1000).
        size_t textIndex = 0;
        for (size_t i = 0; i < found->operands.size(); ++i) {
            const std::string& word = words[i + 1];
            const dm_Operand kind = found->operands[i];
            if (kind == dm_Operand::kText) {
                const int limit = found->textLimits[textIndex++];
                if (!quoted[i + 1]) return fail("operand " + std::to_string(i + 1) + " is a text in quotes");
                if (word.size() > static_cast<size_t>(limit))
                    return fail("operand " + std::to_string(i + 1) + " holds at most " + std::to_string(limit) +
                                " characters");
                // A text of exactly `limit` characters and its 0 make limit + 1 bytes, the most
                // that ReadText takes.
                script += word;
                script.push_back(0);
                continue;
            }
            long value = 0;
            const long low = kind == dm_Operand::kShort ? INT16_MIN : 0;
            const long high = kind == dm_Operand::kShort ? INT16_MAX : kind == dm_Operand::kUShort ? 0xffff : 0xff;
            if (quoted[i + 1] || !dm_Number(word, low, high, &value))
                return fail("operand " + std::to_string(i + 1) + " is a number from " + std::to_string(low) + " to " +
                            std::to_string(high));
            if (kind == dm_Operand::kShort || kind == dm_Operand::kUShort)
                dm_PutShort(script, static_cast<int>(value));
            else
                script.push_back(static_cast<char>(value));
        }
    }
    // The fields up to the zero long must add up to kBinaryHeaderSize, because ParseDemoFile looks
    // for the script length at that place.
    std::string out;
    out += kDemoTag;
    out.push_back(0);
    dm_PutLong(out, kDemoFileVersion);
    std::string name = kBinaryProgramName;
    // Cut or padded with zeros to a fixed width, so that the fields behind the name keep their
    // places.
    name.resize(12, '\0');
    out += name;
    dm_PutLong(out, 0);
    dm_PutLong(out, static_cast<int32_t>(script.size()));
    out += script;
    // The count is followed by all the keys and then all the offsets, not by pairs; the nth key
    // belongs to the nth offset.
    dm_PutLong(out, static_cast<int32_t>(keys.size()));
    for (int32_t k : keys) dm_PutLong(out, k);
    for (int32_t o : offsets) dm_PutLong(out, o);
    *file = std::move(out);
    return true;
}

// The first matching key decides, even when its offset is unusable. Offsets are checked here and
// not while parsing: a negative one, or one at or past the script's end, counts as not found.
// Relies on keys and offsets having equal length, as ParseDemoFile leaves them.
int32_t DemoFile::LookupEntry(int32_t key) const {
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key) {
            const int32_t at = offsets[i];
            return at >= 0 && static_cast<size_t>(at) < script.size() ? at : -1;
        }
    return -1;
}

// `file` is emptied at the start and again on a bad length, so a failure leaves no half-read demo.
// The messages are set as pending, not reported here. Bytes behind the last offset are ignored.
int ParseDemoFile(std::string_view bytes, const std::string& path, DemoFile* file) {
    *file = DemoFile();
    // The size is tested first so that the comparisons stay within the bytes.
    if (bytes.size() < kBinaryHeaderSize || std::memcmp(bytes.data(), "DMO\0", 4) != 0 ||
        std::memcmp(bytes.data() + 8, kBinaryProgramName, sizeof kBinaryProgramName) != 0) {
        SetPendingMessage(kDemoHeaderWrong);
        return kDemoHeaderWrong;
    }
    auto bad = [&] {
        *file = DemoFile();
        SetPendingMessage(kDemoBadFormat, path.c_str());
        return kDemoBadFormat;
    };
    size_t at = kBinaryHeaderSize;
    // `at` does not pass the end, because each length is checked before `at` moves over it; the
    // unsigned subtraction therefore cannot wrap.
    if (bytes.size() - at < 4) return bad();
    const int32_t length = dm_GetLong(bytes, at);
    at += 4;
    // A negative length has to be caught before the cast, which would turn it into a huge size.
    if (length < 0 || static_cast<size_t>(length) > bytes.size() - at) return bad();
    file->script.assign(bytes.substr(at, static_cast<size_t>(length)));
    at += static_cast<size_t>(length);
    if (bytes.size() - at < 4) return bad();
    const int32_t count = dm_GetLong(bytes, at);
    at += 4;
    // An entry takes 8 bytes, 4 for its key and 4 for its offset. Dividing what is left avoids an
    // overflow from multiplying the count: with 20 bytes left, at most 2 entries fit.
    if (count < 0 || static_cast<size_t>(count) > (bytes.size() - at) / 8) return bad();
    for (int32_t i = 0; i < count; ++i) file->keys.push_back(dm_GetLong(bytes, at + 4 * static_cast<size_t>(i)));
    at += 4 * static_cast<size_t>(count);
    for (int32_t i = 0; i < count; ++i) file->offsets.push_back(dm_GetLong(bytes, at + 4 * static_cast<size_t>(i)));
    return 0;
}

int ReadDemoFile(const std::string& path, DemoFile* file) {
    std::string bytes;
    const int code = ReadInputFile(path.c_str(), &bytes);
    // The reader's own code is passed on, and the file is emptied just as the parser does on
    // failure.
    if (code != 0) {
        *file = DemoFile();
        return code;
    }
    return ParseDemoFile(bytes, path, file);
}

std::string DemoFilePath() { return std::string(ProgramDirectory()) + "/demo.tw8"; }

// A ring in which equal indices mean empty, so it holds one event fewer than kDemoQueueSize. When
// the last free slot is filled, the full ring would look empty: Add then drops everything and
// returns false. With a size of 4, three events fit and the fourth Add fails.
bool DemoQueue::Add(DemoEvent event) {
    events_[write_] = std::move(event);
    write_ = (write_ + 1) % kDemoQueueSize;
    if (write_ != read_) return true;
    read_ = write_ = 0;
    return false;
}

// Only the index moves; the slot keeps its event until a later Add overwrites it.
void DemoQueue::Pop() {
    if (!Empty()) read_ = (read_ + 1) % kDemoQueueSize;
}

// Keeps the event at the front, which may be in the middle of being played, and forgets those
// behind it. On an empty queue the same assignment would make a stale slot look like an event,
// hence the test.
void DemoQueue::DropAfterCurrent() {
    if (!Empty()) write_ = (read_ + 1) % kDemoQueueSize;
}

DemoInterpreter::DemoInterpreter(DemoFile file, std::string path, DemoHost& host)
    : file_(std::move(file)), path_(std::move(path)), host_(host) {}

// Resets the state of a run, so the same interpreter can be started again. Key -1 means the first
// byte of the script and is not looked up; an unknown key sets stop_, after which Step does
// nothing.
bool DemoInterpreter::Start(int32_t key) {
    cursor_ = 0;
    calls_.clear();
    queue_.Clear();
    end_ = stop_ = paused_ = timed_ = fast_ = false;
    truncated_ = false;
    speed_ = 2;
    modifiers_ = 0;
    closing_ = 0;
    analysisKeys_ = 0;
    refused_ = 0;
    // The first glide of a run starts from (0, 0), whatever the real place of the pointer.
    pointX_ = pointY_ = 0;
    glideTarget_ = DemoTarget::kActive;
    rightHeld_ = false;
    paneTaken_ = false;
    paneTarget_ = DemoTarget::kCircuitView;
    editorPane_ = false;
    if (key == -1) return true;
    const int32_t at = file_.LookupEntry(key);
    if (at < 0) {
        stop_ = true;
        return false;
    }
    cursor_ = at;
    return true;
}

// Checks that `count` bytes are left without moving the cursor. On failure the readers return 0
// and truncated_ stays set until the next instruction, so a case in Step may read all its operands
// and test the flag once.
bool DemoInterpreter::Read(int count) {
    if (cursor_ < 0 || static_cast<size_t>(cursor_) + static_cast<size_t>(count) > file_.script.size()) {
        truncated_ = true;
        return false;
    }
    return true;
}

int DemoInterpreter::ReadByte() {
    if (!Read(1)) return 0;
    return static_cast<unsigned char>(file_.script[static_cast<size_t>(cursor_++)]);
}

int DemoInterpreter::ReadShort() {
    if (!Read(2)) return 0;
    const int lo = static_cast<unsigned char>(file_.script[static_cast<size_t>(cursor_)]);
    const int hi = static_cast<unsigned char>(file_.script[static_cast<size_t>(cursor_) + 1]);
    cursor_ += 2;
    // The cast through 16 bits restores the sign: fe ff gives -2. Callers that want 0 to 65535
    // mask the result with 0xffff.
    return static_cast<int16_t>(static_cast<uint16_t>(lo | hi << 8));
}

// The bytes up to and including a terminating 0, at most limit + 1 of them;
// "$1" stands for the innermost call's text, cut to limit - 1 characters.
std::string DemoInterpreter::ReadText(int limit) {
    std::string text;
    int taken = 0;
    // With a limit of 200, up to 201 bytes are taken: 200 characters and the 0.
    while (taken <= limit) {
        if (!Read(1)) return text;
        const char c = file_.script[static_cast<size_t>(cursor_++)];
        ++taken;
        if (c == 0) break;
        text.push_back(c);
    }
    // The text must be exactly "$1"; inside a longer text the two characters stay as they are. The
    // argument is copied from the script as written and not replaced again, so a call that passes
    // "$1" hands on those two characters.
    if (text == "$1" && !calls_.empty()) {
        std::string argument;
        const int at = calls_.back().textAt;
        // A call without a text has textAt -1 and gives an empty string.
        if (at >= 0)
            for (size_t i = static_cast<size_t>(at); i < file_.script.size() && file_.script[i] != 0; ++i)
                argument.push_back(file_.script[i]);
        if (argument.size() > static_cast<size_t>(limit - 1)) argument.resize(static_cast<size_t>(limit - 1));
        return argument;
    }
    return text;
}

// The low seven bits choose the condition, which holds for 1 and 77 only; the top bit reverses the
// answer. So 1 holds, 129 (128 + 1) does not, 0 does not and 128 does.
bool DemoInterpreter::Condition(int byte) const {
    const int low = byte & 0x7f;
    const bool holds = low == 1 || low == 77;
    return (byte & 0x80) ? !holds : holds;
}

// An overflow has already emptied the queue, so the run stops without the closing steps. Once
// stopped, further events are dropped, and callers need not test each one.
void DemoInterpreter::Queue(DemoEvent event) {
    if (stop_) return;
    if (!queue_.Add(std::move(event))) stop_ = true;
}

// Two pointer moves on the spot, each waiting n x 50 ms (100 ms in fast mode
// when n is above 2).
void DemoInterpreter::Pause(int n) {
    // For n = 10 each move waits 500 ms, one second in all; in fast mode it is 100 ms each. A
    // negative n waits like its positive value and is not shortened by fast mode.
    const int delay = fast_ && n > 2 ? 100 : std::abs(n) * 100 / 2;
    for (int i = 0; i < 2; ++i) {
        DemoEvent e;
        e.kind = DemoEventKind::kPointerMove;
        e.target = DemoTarget::kMain;
        e.x = e.y = -1;  // stay where the pointer is
        e.delay = delay;
        Queue(std::move(e));
    }
}

// Sets end_ and not stop_, so the closing steps still run after the report. `at` is the script
// offset of the instruction's opcode; `opcode` is used only by the message for an unknown one.
void DemoInterpreter::Refuse(int message, int opcode, int at) {
    refused_ = message;
    end_ = true;
    if (message == kMsgDemoUnknownOpcode)
        Reporter().Report(Message(message).Args(path_.c_str(), opcode, at));
    else
        Reporter().Report(Message(message).Args(path_.c_str(), at));
}

// The closing steps, one a call: Esc twice to the active window, the note and
// any dialog closed, the analysis ended with F3 while it runs, then the stop.
void DemoInterpreter::CloseStep() {
    auto key = [&](DemoTarget target, int code) {
        DemoEvent down;
        down.kind = DemoEventKind::kKeyDown;
        down.target = target;
        down.x = code;
        // The copy must be made before `down` is moved into the queue.
        DemoEvent up = down;
        up.kind = DemoEventKind::kKeyUp;
        Queue(std::move(down));
        Queue(std::move(up));
    };
    auto closeDialog = [&] {
        DemoEvent close;
        close.kind = DemoEventKind::kClose;
        close.target = DemoTarget::kDialog;
        Queue(std::move(close));
        Pause(10);
    };
    constexpr int kEsc = 27;
    constexpr int kF3 = 114;
    // A step that finds nothing to close goes on to the next in the same call. With no note,
    // dialog or analysis, the first call sends the Esc keys and the second passes through the
    // remaining steps to the stop. closing_ is raised before a step acts, so the step is not
    // repeated.
    for (;;) {
        switch (closing_) {
        case 0:
            ++closing_;
            key(DemoTarget::kActive, kEsc);
            Pause(10);
            key(DemoTarget::kActive, kEsc);
            Pause(10);
            Pause(10);
            return;
        case 1:
            ++closing_;
            if (!host_.NoteShown()) continue;
            closeDialog();
            return;
        case 2:
            ++closing_;
            if (!host_.HasDialog()) continue;
            closeDialog();
            return;
        case 3:
            // closing_ stays at 3 while F3 is tried, one key a call and three at most; an analysis
            // that is still active after that does not hold up the stop.
            if (host_.AnalysisActive() && analysisKeys_ < 3) {
                ++analysisKeys_;
                key(DemoTarget::kAnalysis, kF3);
                Pause(10);
                return;
            }
            ++closing_;
            continue;
        default:
            stop_ = true;
            return;
        }
    }
}

// The active pane's scroll origin and scale, taken once an instruction: the
// moves queued before it have been played by then, so the copy is the pane
// as it stands; the instruction's own pans keep the copy up to date. No
// circuit to point at stops the demo at once.
bool DemoInterpreter::TakePane(bool editorToo) {
    if (paneTaken_) return true;
    DemoCircuitPane pane;
    // The editor's drawing is preferred when the instruction allows it; otherwise, or when there
    // is none, the circuit's active pane is used.
    editorPane_ = editorToo && DemoCircuit().EditorPane(&pane);
    // GridToView divides by the scale and the scrolling needs an area, so a pane without them
    // counts as no pane.
    if ((!editorPane_ && !DemoCircuit().ActivePane(&pane)) || pane.scale <= 0 || pane.right <= pane.left ||
        pane.bottom <= pane.top) {
        stop_ = true;
        return false;
    }
    pane_ = pane;
    paneTarget_ = editorPane_ ? DemoTarget::kEditorDrawing : DemoTarget::kCircuitView;
    paneTaken_ = true;
    return true;
}

// A grid unit is 8 page units; the scroll origin is taken off, the rest divided by the scale and
// the pane's corner added. With left 0, originX 80 and scale 2, x = 20 gives (160 - 80) / 2 = 40.
// TakePane must have succeeded before.
void DemoInterpreter::GridToView(int x, int y, int* vx, int* vy) const {
    *vx = pane_.left + static_cast<int>(std::lround((8.0 * x - pane_.originX) / pane_.scale));
    *vy = pane_.top + static_cast<int>(std::lround((8.0 * y - pane_.originY) / pane_.scale));
}

// Moves the pointer from the end of the last glide to (x, y) of the
// schematic view along the longer axis, `speed` pixels a step (faster in the
// middle of the way), each step 20 ms; a speed of 0 or less jumps there.
void DemoInterpreter::Glide(int x, int y) {
    auto move = [&](int mx, int my, int delay) {
        DemoEvent e;
        e.kind = DemoEventKind::kPointerAt;
        e.target = paneTarget_;
        e.x = mx;
        e.y = my;
        e.delay = delay;
        e.modifiers = modifiers_;
        Queue(std::move(e));
    };
    const long dx = x - pointX_;
    const long dy = y - pointY_;
    const long distance = std::max(std::labs(dx), std::labs(dy));
    // Each position is computed from the start, so rounding does not add up. With speed 2, dx 100
    // and dy 50 the first move goes 2 right and 1 down; the step grows to 4 from 20 pixels walked
    // and to 8 from 40, then shrinks again.
    if (speed_ > 0 && distance > 0) {
        long walked = dm_GlideStep(speed_, 0, distance);
        while (walked < distance && !end_ && !stop_) {
            move(pointX_ + static_cast<int>(std::lround(static_cast<double>(dx) * walked / distance)),
                 pointY_ + static_cast<int>(std::lround(static_cast<double>(dy) * walked / distance)), 20);
            walked += dm_GlideStep(speed_, walked, distance);
        }
    }
    // The target itself is queued without a delay in every case, which makes the end exact and is
    // the whole glide when the speed is 0 or less.
    move(x, y, 0);
    // The next glide starts here, and ViewButton presses here. glideTarget_ lets a later "down" or
    // "up" instruction reach the same window.
    pointX_ = x;
    pointY_ = y;
    glideTarget_ = paneTarget_;
}

// Converts with the current pane_, so any ScrollIntoView has to come before it.
void DemoInterpreter::GlideToGrid(int x, int y) {
    int vx = 0;
    int vy = 0;
    GridToView(x, y, &vx, &vy);
    Glide(vx, vy);
}

// Acts where the last Glide ended, so the glide to the wanted place must be queued first.
void DemoInterpreter::ViewButton(DemoEventKind kind) {
    DemoEvent e;
    e.kind = kind;
    e.target = paneTarget_;
    e.x = pointX_;
    e.y = pointY_;
    e.modifiers = modifiers_;
    Queue(std::move(e));
}

// Pans the pane with the right button, as a user would, until the point lies
// 8 pixels or more inside it: from the pane's centre 32 pixels at a time
// toward the point. The origin stays within the page's scroll range, so a
// point beyond it stays where it is. While the script holds the right
// button it pans the view itself, and a pan of ours would let the button go.
void DemoInterpreter::ScrollIntoView(int x, int y) {
    if (rightHeld_ || editorPane_) return;
    // The limits are drawn in by 8 pixels on every side; a pane of 17 pixels or less in either
    // direction leaves no room to drag and is not panned.
    const int left = pane_.left + 8;
    const int top = pane_.top + 8;
    const int right = pane_.right - 8;
    const int bottom = pane_.bottom - 8;
    const int hw = (right - left) / 2;
    const int hh = (bottom - top) / 2;
    if (hw <= 0 || hh <= 0) return;
    // The cap bounds the loop, which also leaves when the queue has overflowed.
    for (int pan = 0; pan < 500 && !end_ && !stop_; ++pan) {
        int vx = 0;
        int vy = 0;
        GridToView(x, y, &vx, &vy);
        // The page follows the pointer, so a point beyond the right limit is brought in by a drag
        // to the left. With the limit at 600, a point at 650 moves to 618 and then to 586, which
        // is inside after two pans.
        int dx = vx >= right ? -32 : vx < left ? 32 : 0;
        int dy = vy >= bottom ? -32 : vy < top ? 32 : 0;
        if (dx == 0 && dy == 0) return;
        // In a small pane the drag is shortened so that it still ends inside.
        dx = std::clamp(dx, -hw, hw);
        dy = std::clamp(dy, -hh, hh);
        // The origin moves against the drag and in page units: a drag of -32 at scale 2 takes it
        // from 100 to 164, if the page reaches that far.
        const int originX =
            std::clamp(pane_.originX - static_cast<int>(std::lround(dx * pane_.scale)), 0, pane_.maxOriginX);
        const int originY =
            std::clamp(pane_.originY - static_cast<int>(std::lround(dy * pane_.scale)), 0, pane_.maxOriginY);
        // Neither axis can move any further, so more pans would only repeat themselves.
        if (originX == pane_.originX && originY == pane_.originY) return;
        Glide(left + hw, top + hh);
        ViewButton(DemoEventKind::kRightDown);
        Glide(left + hw + dx, top + hh + dy);
        ViewButton(DemoEventKind::kRightUp);
        // The queued pan has not been played yet; the copy is moved ahead so that the next
        // GridToView counts with the view as it will be then.
        pane_.originX = originX;
        pane_.originY = originY;
    }
}

// A left-button drag between two schematic points, both brought into view first.
void DemoInterpreter::GridDrag(int x1, int y1, int x2, int y2) {
    // The start comes last because it has to be visible when the button goes down. If the points
    // are too far apart for one view, the end may lie outside again.
    ScrollIntoView(x2, y2);
    ScrollIntoView(x1, y1);
    GlideToGrid(x1, y1);
    ViewButton(DemoEventKind::kLeftDown);
    GlideToGrid(x2, y2);
    ViewButton(DemoEventKind::kLeftUp);
}

// Returns 0 only for the "end" instruction and 1 otherwise, also after a stop, so the result alone
// does not tell that a run is over. After "end" the following calls work through CloseStep until
// stop_ is set.
int DemoInterpreter::Step() {
    if (stop_) return 1;
    if (end_) {
        CloseStep();
        return 1;
    }
    // The offset of the opcode, kept for the messages because the cursor moves on.
    const int at = cursor_;
    truncated_ = false;
    paneTaken_ = false;
    const int opcode = ReadByte();
    if (truncated_) {
        // Running off the script's end without an end instruction.
        end_ = true;
        return 1;
    }
    auto event = [&](DemoEventKind kind, DemoTarget target, int x = 0, int y = 0) {
        DemoEvent e;
        e.kind = kind;
        e.target = target;
        e.x = x;
        e.y = y;
        e.modifiers = modifiers_;
        return e;
    };
    int result = 1;
    // Events collected here are queued only after the truncation check at the end, so a cut-off
    // instruction leaves none of them behind. They follow whatever a case has queued directly.
    std::vector<DemoEvent> events;
    int pauseAfter = 0;
    switch (opcode) {
    case kOpNop:
        // The operand has no effect but must be read, or its bytes would run as the next
        // instruction.
        ReadShort();
        break;
    case kOpKey: {
        const int key = ReadShort();
        events.push_back(event(DemoEventKind::kKeyDown, DemoTarget::kFocus, key));
        events.push_back(event(DemoEventKind::kKeyUp, DemoTarget::kFocus, key));
        break;
    }
    case kOpCircuitWindow:
        if (!host_.HasCircuitWindow())
            end_ = true;
        else
            events.push_back(event(DemoEventKind::kRaiseCircuit, DemoTarget::kMain));
        break;
    case kOpAnalysisWindow:
        // Without an analysis the demo ends through the closing steps; "circuit" does the same
        // without its window.
        if (!host_.AnalysisActive())
            end_ = true;
        else
            events.push_back(event(DemoEventKind::kRaiseAnalysis, DemoTarget::kMain));
        break;
    case kOpNote: {
        const bool holds = Condition(ReadByte());
        const std::string caption = ReadText(200);
        const std::string note = ReadText(1000);
        const int h = ReadShort();
        const int v = ReadShort();
        if (truncated_) break;
        if (holds) {
            DemoEvent e = event(DemoEventKind::kNote, DemoTarget::kMain, h, v);
            // Caption and note travel in one text, separated by the first newline that is put
            // between them here.
            e.text = caption + '\n' + note;
            events.push_back(std::move(e));
            pauseAfter = 10;
        } else {
            cursor_ += 4;
        }
        break;
    }
    case kOpPause:
        pauseAfter = ReadShort();
        break;
    case kOpSpeed:
        speed_ = ReadShort();
        break;
    case kOpFast:
        fast_ = ReadShort() != 0;
        break;
    case kOpPointAt: {
        const int a = ReadShort();
        const int b = ReadShort();
        pauseAfter = ReadShort();
        events.push_back(event(DemoEventKind::kPointerMove, DemoTarget::kActive, a, b));
        glideTarget_ = DemoTarget::kActive;
        break;
    }
    case kOpLeftDown:
    case kOpLeftUp:
        // At the pointer's present place, in the window the last glide went
        // to: after a glide in the circuit's view, the view under the pointer.
        pauseAfter = ReadShort();
        // The coordinates -1, -1 leave the pointer where it is, as in Pause.
        events.push_back(event(opcode == kOpLeftDown ? DemoEventKind::kLeftDown : DemoEventKind::kLeftUp,
                               glideTarget_, -1, -1));
        break;
    case kOpRightDown:
    case kOpRightUp:
        // Where the last glide ended, in the window it went to.
        pauseAfter = ReadShort();
        if (truncated_) break;
        // While this is set, ScrollIntoView does not pan; it changes only when the operand was
        // complete.
        rightHeld_ = opcode == kOpRightDown;
        events.push_back(event(rightHeld_ ? DemoEventKind::kRightDown : DemoEventKind::kRightUp, glideTarget_, -1, -1));
        break;
    case kOpMenu:
    case kOpCommand:
        // ReadShort returns a signed value: the number 40000 is read as -25536, and the mask turns
        // it back into 40000.
        events.push_back(event(opcode == kOpMenu ? DemoEventKind::kMenuWalk : DemoEventKind::kCommand,
                               DemoTarget::kMain, ReadShort() & 0xffff));
        pauseAfter = 10;
        break;
    case kOpDialogCommand:
        events.push_back(event(DemoEventKind::kCommand, DemoTarget::kDialog, ReadShort() & 0xffff));
        pauseAfter = 10;
        break;
    case kOpClose:
        events.push_back(event(DemoEventKind::kClose, DemoTarget::kActive));
        break;
    case kOpJump: {
        const bool holds = Condition(ReadByte());
        // The key is read even when the condition fails, so that the cursor stands on the next
        // instruction.
        const int key = ReadShort();
        if (!truncated_ && holds) {
            const int32_t to = file_.LookupEntry(key);
            if (to < 0)
                end_ = true;
            else
                cursor_ = to;
        }
        break;
    }
    case kOpCall: {
        const int key = ReadShort();
        const int flag = ReadByte();
        int textAt = -1;
        if (flag != 0) {
            // Only the place of the text is remembered; ReadText is called to move the cursor past
            // it, and "$1" later reads it from there.
            textAt = cursor_;
            ReadText(200);
        }
        if (truncated_) break;
        // At the full depth the call is passed over and the script goes on behind it.
        if (static_cast<int>(calls_.size()) < kDemoCallDepth) {
            const int32_t to = file_.LookupEntry(key);
            if (to < 0) {
                end_ = true;
                break;
            }
            // The cursor is already past the operands, so "return" continues with the instruction
            // after the call.
            calls_.push_back({cursor_, textAt});
            cursor_ = to;
        }
        break;
    }
    case kOpReturn:
        if (calls_.empty()) {
            end_ = true;
        } else {
            cursor_ = calls_.back().returnTo;
            calls_.pop_back();
        }
        break;
    case kOpControlDown:
        // The modifier bits are 8 for Ctrl, 4 for Shift and 0x20 for Alt. They stay set until the
        // matching "up" instruction or a new Start, and are copied into an event when it is made,
        // so a change does not touch events already queued.
        modifiers_ |= 8;
        break;
    case kOpControlUp:
        modifiers_ &= ~8u;
        break;
    case kOpShiftDown:
        modifiers_ |= 4;
        break;
    case kOpShiftUp:
        modifiers_ &= ~4u;
        break;
    case kOpAltDown:
        modifiers_ |= 0x20;
        break;
    case kOpAltUp:
        modifiers_ &= ~0x20u;
        break;
    case kOpTimed:
        timed_ = ReadByte() != 0;
        break;
    case kOpOpenExample:
    case kOpCopyExample: {
        DemoEvent e = event(opcode == kOpOpenExample ? DemoEventKind::kOpenExample : DemoEventKind::kCopyExample,
                            DemoTarget::kMain);
        e.text = ReadText(260);
        events.push_back(std::move(e));
        pauseAfter = 10;
        break;
    }
    case kOpClickControl: {
        // A pause on the control, the click, a pause after it.
        const int id = ReadShort() & 0xffff;
        // Queued directly, so it comes before the click, which waits in `events`.
        Pause(5);
        events.push_back(event(DemoEventKind::kClickControl, DemoTarget::kDialog, id));
        pauseAfter = 5;
        break;
    }
    case kOpSetText: {
        DemoEvent e = event(DemoEventKind::kSetText, DemoTarget::kDialog);
        e.text = ReadText(500);
        events.push_back(std::move(e));
        break;
    }
    case kOpDrag:
    case kOpDragBytes: {
        const bool bytes = opcode == kOpDragBytes;
        int v[4];
        for (int& c : v) c = bytes ? ReadByte() : ReadShort();
        // Drags and glides go straight to the queue, so truncation has to be tested before the
        // first move. The same holds for the other schematic instructions below.
        if (truncated_ || !TakePane()) break;
        GridDrag(v[0], v[1], v[2], v[3]);
        if (!bytes) pauseAfter = 5;
        break;
    }
    case kOpGlide:
    case kOpGlideClick: {
        const int x = ReadShort();
        const int y = ReadShort();
        const int n = ReadShort();
        // Only the two glide instructions with coordinates may go to the editor's drawing.
        if (truncated_ || !TakePane(true)) break;
        ScrollIntoView(x, y);
        GlideToGrid(x, y);
        if (opcode == kOpGlideClick) {
            Pause(5);
            ViewButton(DemoEventKind::kLeftDown);
            ViewButton(DemoEventKind::kLeftUp);
        }
        pauseAfter = n;
        break;
    }
    case kOpBoxDrag: {
        // From just inside the select box's top-left corner to one unit
        // before (x, y): the box's handle pulled to a new corner.
        const int x = ReadByte();
        const int y = ReadByte();
        if (truncated_ || !TakePane()) break;
        int left = 0;
        int top = 0;
        if (!DemoCircuit().SelectBoxCorner(&left, &top)) {
            // A missing box stops the run at once, whereas a text that is not found below ends it
            // through the closing steps.
            stop_ = true;
            break;
        }
        // With the box's corner at (3, 4) and the operands 20 and 15, the drag goes from (4, 5) to
        // (19, 14).
        GridDrag(left + 1, top + 1, x - 1, y - 1);
        pauseAfter = 4;
        break;
    }
    case kOpPlace: {
        const int x = ReadByte();
        const int y = ReadByte();
        const int k = ReadByte();
        if (truncated_ || !TakePane()) break;
        Pause(10);
        ScrollIntoView(x, y);
        GlideToGrid(x, y);
        ViewButton(DemoEventKind::kLeftDown);
        // A direct call made while decoding, not a queued event; the mask keeps the orientation
        // within 0 to 7.
        DemoCircuit().SetPlacementOrientation(k & 7);
        Pause(5);
        ViewButton(DemoEventKind::kLeftUp);
        pauseAfter = 4;
        break;
    }
    case kOpGlideToText:
    case kOpClickText: {
        const std::string text = ReadText(500);
        const int n = ReadShort();
        if (truncated_ || !TakePane()) break;
        int x = 0;
        int y = 0;
        if (!DemoCircuit().FindGridText(text, &x, &y)) {
            end_ = true;
            break;
        }
        ScrollIntoView(x, y);
        GlideToGrid(x, y);
        if (opcode == kOpClickText) {
            Pause(5);
            ViewButton(DemoEventKind::kLeftDown);
            ViewButton(DemoEventKind::kLeftUp);
        }
        pauseAfter = n;
        break;
    }
    case kOpEnd:
        end_ = true;
        result = 0;
        break;
    default:
        // The length of an unknown instruction is not known, so the script cannot be continued
        // behind it.
        Refuse(kMsgDemoUnknownOpcode, opcode, at);
        return 1;
    }
    // Also catches the cases that left early with break because an operand was cut off.
    if (truncated_) {
        Refuse(kMsgDemoTruncated, opcode, at);
        return 1;
    }
    for (DemoEvent& e : events) Queue(std::move(e));
    // The pause comes after the instruction's events; an operand of 0 queues none.
    if (pauseAfter != 0) Pause(pauseAfter);
    return result;
}

}  // namespace shell::demo
