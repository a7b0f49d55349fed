/*
 * Reads and writes text files made of "[section]" headers, key=value lines and comma-separated
 * records, and turns protected files into that text and back. Entry readers stop at a header line
 * and leave it in `currentSection`, from which ReadSectionTable picks the handler for the next
 * section. Each Serialize method works in both directions: IsWriting() decides whether its
 * argument is put out or replaced, so one routine describes a record for both. A read failure is
 * kept in `error`; ReadEntry, ReadLongEntry and the record readers return at once while it is set,
 * so a routine may check once at its end.
 */
#include "core/sectionfile.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <string>
#include <utility>

#include "core/chars.h"
#include "core/desktop.h"
#include "core/filestream.h"
#include "core/fontspec.h"
#include "core/result.h"
#include "core/services.h"
#include "core/textinput.h"

namespace {

// Room for 90 characters and the ending zero, for numbers and for the texts SerializeString reads.
constexpr size_t sf_RecordItemSize = 91;
// 24 bytes of header and the 256-byte password block; the scrambled body starts right behind them.
constexpr size_t sf_ProtectedHeadSize = 280;
constexpr size_t sf_PasswordBlockOffset = 24;
constexpr int sf_MaxPasswordLength = 26;  // offsets 1, 11, ... 251 of the 256-byte block

// The position is the analysis number that GetAnalysisName and FindAnalysisName translate, and the
// spelling is what stands in files: reordering or renaming an entry changes the meaning of files
// already written.
const char* const sf_AnalysisNames[] = {"Transient", "AC", "DC", "Distortion", "DynamicAC", "DynamicDC"};

// A value on one line: CR becomes byte 254 and LF is dropped.
std::string sf_OneLineValue(const char* value) {
    std::string out;
    for (const char* p = value; *p; ++p) {
        // "a\r\nb" becomes 'a', byte 254, 'b'. An LF without a CR just vanishes, joining the text
        // on its two sides.
        if (*p == '\r') {
            out += char(kValueLineBreak);
        } else if (*p != '\n') {
            out += *p;
        }
    }
    return out;
}

bool sf_HasLineBreak(const char* value) { return strpbrk(value, "\r\n") != nullptr; }

// "key=value" and a line end (the key alone without a value), composed for
// one write: settings files are thousands of such lines, and formatting each
// through printf was most of the cost of writing them.
class sf_KeyLine {
public:
    // Key "Grid" with value "10" takes 4 + 1 + 2 + 1 = 8 bytes. A null value leaves out the '=',
    // an empty one keeps it. The line has no ending zero, so it must be written by size().
    sf_KeyLine(const char* key, const char* value) {
        if (!key) key = "(null)";  // as printf wrote it
        const size_t keyLength = strlen(key);
        const size_t valueLength = value ? strlen(value) : 0;
        size_ = keyLength + (value ? 1 : 0) + valueLength + 1;
        // Lines up to 512 bytes, the line end included, need no allocation; longer ones are built
        // in heap_ and line_ is pointed there.
        if (size_ > sizeof stack_) {
            heap_.resize(size_);
            line_ = heap_.data();
        }
        char* p = line_;
        memcpy(p, key, keyLength);
        p += keyLength;
        if (value) {
            *p++ = '=';
            if (valueLength) memcpy(p, value, valueLength);
            p += valueLength;
        }
        *p = '\n';
    }
    // line_ may point into the object's own stack_, so a copied pointer would refer to the other
    // object's storage.
    sf_KeyLine(const sf_KeyLine&) = delete;
    sf_KeyLine& operator=(const sf_KeyLine&) = delete;
    const char* data() const { return line_; }
    size_t size() const { return size_; }

private:
    char stack_[512];
    std::string heap_;
    char* line_ = stack_;
    size_t size_ = 0;
};

void sf_UpperInPlace(char* text) {
    for (; *text; ++text) *text = UpperChar(*text);
}

// True when `header` is "[name]" without regard to case.
bool sf_HeaderIs(const char* header, const char* name) {
    if (header[0] != '[') return false;
    size_t length = strlen(name);
    // The two look-ups behind the name are reached only when all of its characters matched, so the
    // header is known to be long enough; the last one rejects text after the ']'.
    return CompareNoCaseN(header + 1, name, length) == 0 && header[1 + length] == ']' && header[2 + length] == 0;
}

// Cuts the line at its first '=' and hands back pointers into it, so they live as long as the line
// does. "grid=a=b" gives "GRID" and "a=b"; without an '=' the value is the empty string at the
// line's end. Keys come out in upper case, values keep theirs.
void sf_SplitInPlace(char* line, char*& key, char*& value) {
    char* p = line;
    while (*p == ' ') ++p;
    key = p;
    char* equals = strchr(p, '=');
    if (equals) {
        *equals = 0;
        value = equals + 1;
    } else {
        value = p + strlen(p);
    }
    sf_UpperInPlace(key);
    TrimSpaces(key);
    TrimSpaces(value);
}

}  // namespace

// ---- construction ---------------------------------------------------------------

SectionFile::SectionFile() { currentSection[0] = 0; }

// Keys and values from ReadKeyLine point into lineBuffer and end with it.
SectionFile::~SectionFile() {
    FreeString(&lineBuffer);
    lineCapacity = 0;
}

// ---- reading lines --------------------------------------------------------------

int SectionFile::ReadEntry(char* line, size_t size) {
    // Returns 1 only for a non-empty line that is no header. A 0 has three causes: a header (now
    // in currentSection), a blank line (currentSection empty) or a failure (in `error`). A blank
    // line therefore ends a section here, unlike in ReadLongEntry.
    if (error) {
        if (size > 0) line[0] = 0;
        return 0;
    }
    error = ReadLine(line, size);
    if (error) return 0;
    if (line[0] == '[') {
        CopyTextBounded(currentSection, line, sizeof currentSection);
        return 0;
    }
    currentSection[0] = 0;
    return line[0] ? 1 : 0;
}

// As ReadEntry, but the failure goes to `result`; the object's own `error` is neither looked at
// nor set.
int SectionFile::ReadEntryChecked(char* line, size_t size, int& result) {
    result = ReadLine(line, size);
    if (result) return 0;
    if (line[0] == '[') {
        CopyTextBounded(currentSection, line, sizeof currentSection);
        return 0;
    }
    currentSection[0] = 0;
    return line[0] ? 1 : 0;
}

// Reads into lineBuffer, which grows to fit, and passes over blank lines, so they do not end a
// section. The end of the data is answered with kOk rather than an error.
int SectionFile::ReadLongLine() {
    for (;;) {
        size_t length = 0;
        int code = ReadGrowingLine(&lineBuffer, &lineCapacity, &length);
        if (code == kResultReadError) return kOk;  // the end: an empty line
        if (code) return code;
        if (length > 0) return kOk;
    }
}

// Returns 1 with the entry in lineBuffer. After a 0 the caller looks at `error` first and then at
// currentSection: a header there means another section follows, an empty one that the data has
// ended.
int SectionFile::ReadLongEntry() {
    if (error) return 0;
    error = ReadLongLine();
    if (error) return 0;
    if (!lineBuffer) {
        // Nothing was ever read: the data has ended, no next section.
        currentSection[0] = 0;
        return 0;
    }
    if (lineBuffer[0] == '[') {
        CopyTextBounded(currentSection, lineBuffer, sizeof currentSection);
        return 0;
    }
    currentSection[0] = 0;
    return lineBuffer[0] ? 1 : 0;
}

// `key` and `value` point into lineBuffer, so the next long read overwrites them; copy what must
// be kept.
int SectionFile::ReadKeyLine(char*& key, char*& value) {
    if (!ReadLongEntry()) return 0;
    SplitLineBuffer(key, value);
    return 1;
}

void SectionFile::SplitLineBuffer(char*& key, char*& value) {
    if (!lineBuffer) {
        key = value = SharedEmptyString();
        return;
    }
    sf_SplitInPlace(lineBuffer, key, value);
}

// The split writes into its line, so it is done on a copy and the caller's line stays as it was. A
// null line gives two empty strings.
void SplitKeyValue(const char* line, char* key, size_t keySize, char* value, size_t valueSize) {
    std::string copy = line ? line : "";
    char* k = nullptr;
    char* v = nullptr;
    sf_SplitInPlace(copy.data(), k, v);
    CopyTextBounded(key, k, keySize);
    CopyTextBounded(value, v, valueSize);
}

// Leaves the next section's header in currentSection, ready for ReadSectionTable. When writing
// there is nothing to skip.
int SectionFile::SkipSection() {
    if (IsWriting()) return kOk;
    // Long lines are read whole, so that no piece of one is taken for a header.
    while (ReadLongEntry()) {}
    return error;
}

// ---- whole-file buffer ----------------------------------------------------------

int ReadWholeFile(const char* path, std::string& bytes, struct stat* info) {
    bytes.clear();
    // Set before the open, so that a failure code whose message names a file finds the name
    // already pending.
    SetPendingText(path);
    FILE* file = nullptr;
    if (const int code = OpenInputFile(path, &file)) return code;
    struct stat status {};
    if (fstat(fileno(file), &status) != 0) status = {};
    if (info) *info = status;
    const size_t length = status.st_size > 0 ? static_cast<size_t>(status.st_size) : 0;
    // The size comes from the file, so a failed allocation is an ordinary result here: the file is
    // closed and a code returned instead of letting the exception out.
    try {
        bytes.resize(length);
    } catch (const std::exception&) {
        fclose(file);
        return kResultNoMemory;
    }
    // fread need not set errno, so it is cleared first to keep an old value from being reported;
    // it is saved before fclose, which may change it.
    errno = 0;
    const size_t got = length ? fread(bytes.data(), 1, length, file) : 0;
    const int errorNumber = errno;
    fclose(file);
    // Only a read that yields nothing from a non-empty file fails, with kResultNoSpace when errno
    // gives no reason. A shorter read than the size is accepted and the string cut to the bytes
    // that came.
    if (got == 0 && length > 0) {
        bytes.clear();
        const int code = ErrnoToResult(errorNumber);
        return code ? code : kResultNoSpace;
    }
    bytes.resize(got);
    return kOk;
}

int SectionFile::LoadWholeFile(const char* filePath) {
    std::string bytes;
    if (const int code = ReadWholeFile(filePath, bytes)) return code;
    return AttachWholeText(filePath, bytes);
}

// Replaces the object's contents with a private copy of `bytes`, so the caller may drop its string
// afterwards.
int SectionFile::AttachWholeText(const char* filePath, const std::string& bytes) {
    SetPendingText(filePath);
    // A file whose lines all end in a lone CR (an old editor's) is read as any
    // other text: its lines are split there, where a CR in a value would
    // otherwise be taken as part of the value.
    const bool loneCr = bytes.find('\n') == std::string::npos && bytes.find('\r') != std::string::npos;
    const std::string expanded = loneCr ? ExpandCrLineEnds(std::string(bytes)) : std::string();
    // Refers to one of the two strings without copying; `expanded` must stay in scope while it is
    // used.
    const std::string& text = loneCr ? expanded : bytes;
    char* block = static_cast<char*>(MemAlloc(text.size() + 1));
    if (!block) return kResultNoMemory;
    if (!text.empty()) std::memcpy(block, text.data(), text.size());
    block[text.size()] = 0;
    // The block is not freed here: it stays with the object. The length leaves out the ending
    // zero.
    AttachMemory(block, static_cast<long>(text.size()), true);
    SetString(&path, filePath);
    return kOk;
}

// Takes the next line from the memory buffer; kResultReadError means that no data is left, while a
// blank line is a kOk with an empty string.
int SectionFile::ReadBufferLine(char* line, size_t size) {
    if (size == 0) return kResultReadError;
    line[0] = 0;
    if (!buffer || readPosition >= bufferLength) return kResultReadError;
    size_t n = 0;
    // A line that does not fit is returned in pieces, the rest by the next call. With size 5,
    // "abcd\n" fills the buffer before its line end is taken, so the next call gives an empty
    // line.
    while (readPosition < bufferLength && n + 1 < size) {
        char c = buffer[readPosition++];
        if (c == '\n') break;
        line[n++] = c;
    }
    // The CR goes first: in "a  \r" the blanks are at the end only once it is gone.
    if (n > 0 && line[n - 1] == '\r') --n;
    while (n > 0 && line[n - 1] == ' ') --n;
    line[n] = 0;
    return kOk;
}

// Also returns kOk when the data runs out; the caller recognises the end by the empty key. Blank
// lines and lines whose first character is ';' are passed over.
int SectionFile::ReadBufferKeyValue(char* key, size_t keySize, char* value, size_t valueSize) {
    if (keySize > 0) key[0] = 0;
    if (valueSize > 0) value[0] = 0;
    char line[400];
    for (;;) {
        if (ReadBufferLine(line, sizeof line)) return kOk;
        if (line[0] && line[0] != ';') break;
    }
    char* p = line;
    SkipWhitespace(p);
    char* equals = strchr(p, '=');
    // Without an '=' the value is the empty string at the line's end.
    char* word = p + strlen(p);
    if (equals) {
        *equals = 0;
        word = equals + 1;
        SkipWhitespace(word);
        // The value is a single word: "Grid = 10 mm" gives "GRID" and "10". Values that may hold
        // blanks need ReadKeyLine or SplitKeyValue.
        char* end = word;
        while (*end && !HasCharClass(*end, CC_SPACE)) ++end;
        *end = 0;
    }
    sf_UpperInPlace(p);
    TrimTrailingWhitespace(p);
    CopyTextBounded(key, p, keySize);
    CopyTextBounded(value, word, valueSize);
    return kOk;
}

void SectionFile::FreeWholeFile() { DropBuffer(); }

// ---- writing lines ----------------------------------------------------------------

int SectionFile::WriteLineText(const char* text) {
    PutText(text);
    return PutText("\n");
}

int SectionFile::WriteSectionHeader(const char* name) {
    // A blank line sets sections apart, but none is put at the start of the file. ReadLongLine
    // passes over it when reading.
    if (stream && ftell(stream) > 0) PutText("\n");
    return Printf("[%s]\n", name ? name : "");
}

int SectionFile::WriteKey(const char* key, const char* value) {
    // An empty or null value writes the key alone, which the readers split into the key and an
    // empty value. Only a value with line breaks pays for a converted copy; written raw, its
    // second line would be read as another entry.
    if (value && *value && sf_HasLineBreak(value)) {
        const std::string oneLine = sf_OneLineValue(value);
        const sf_KeyLine line(key, oneLine.c_str());
        return WriteBytes(line.data(), line.size());
    }
    const sf_KeyLine line(key, value && *value ? value : nullptr);
    return WriteBytes(line.data(), line.size());
}

// The form TakeQuotedField reads: blanks and commas stay inside the quotes, and it turns byte 254
// back into a line break.
int SectionFile::WriteQuotedKey(const char* key, const char* value) {
    if (!value || !*value) return Printf("%s\n", key);
    return Printf("%s=\"%s\"\n", key, sf_OneLineValue(value).c_str());
}

int SectionFile::WriteIntKey(const char* key, int value) {
    char digits[16];
    // to_chars writes no ending zero, so one byte is held back for it. The longest 32-bit value,
    // "-2147483648", has 11 characters, so the call cannot run out of room.
    const auto end = std::to_chars(digits, digits + sizeof digits - 1, value).ptr;
    *end = 0;
    const sf_KeyLine line(key, digits);
    return WriteBytes(line.data(), line.size());
}

// Sixteen significant digits write 0.1 as "0.1", where seventeen would give "0.10000000000000001".
int SectionFile::WriteDoubleKey(const char* key, double value) { return Printf("%s=%.16g\n", key, value); }

int SectionFile::WriteRectKey(const char* key, int left, int top, int right, int bottom) {
    return Printf("%s=%d,%d,%d,%d\n", key, left, top, right, bottom);
}

int SectionFile::WriteVersionKey(const char* key, int32_t version) {
    char text[24];
    FormatVersionText(text, sizeof text, version);
    return Printf("%s=%s\n", key, text);
}

int SectionFile::WriteBoolKey(const char* key, bool flag) { return WriteKey(key, flag ? "True" : "False"); }
int SectionFile::WriteYesNoKey(const char* key, bool flag) { return WriteKey(key, flag ? "Yes" : "No"); }
int SectionFile::WriteOnOffKey(const char* key, bool flag) { return WriteKey(key, flag ? "On" : "Off"); }

// Key "Pen" with index 3 writes "Pen[3]=..."; ParseIndexedKey takes such a key apart again.
int SectionFile::WriteIndexedKey(const char* key, int index, const char* value) {
    char indexed[200];
    FormatBounded(indexed, sizeof indexed, "%s[%i]", key, index);
    return WriteKey(indexed, value);
}

int SectionFile::WriteIndexedBoolKey(const char* key, int index, bool flag) {
    return WriteIndexedKey(key, index, flag ? "True" : "False");
}

// A number outside the name table has an empty name, so the line is then the key alone.
int SectionFile::WriteAnalysisKey(int analysis) { return WriteKey("Analysis", GetAnalysisName(analysis)); }

int SectionFile::WriteComment(const char* text) { return Printf(";%s\n", text ? text : ""); }

// Writes, or requires as the very next line, a marker that separates parts of a record file:
// "Colors" gives ":**** colors ****". Reading compares exactly, case included, so the name is put
// in lower case in both directions.
int SectionFile::SerializeCommentMarker(const char* name) {
    std::string lower = name ? name : "";
    for (char& c : lower) c = LowerChar(c);
    char marker[300];
    FormatBounded(marker, sizeof marker, ":**** %s ****", lower.c_str());
    if (IsWriting()) return WriteLineText(marker);
    char line[300];
    if (error) return error;
    error = ReadLine(line, sizeof line);
    if (!error && strcmp(line, marker) != 0) {
        // The message of this code names a file, so the path is made the pending text with it.
        error = kResultBadFormat;
        if (path) SetPendingText(path);
    }
    return error;
}

// ---- whole files ------------------------------------------------------------------

int SectionFile::ReadSectionTable(SectionHandler* table, int count) {
    // Works in both directions. When writing, currentSection is set to the header just written, so
    // a routine finds its section's name there as it does when reading; the first failing routine
    // ends the loop.
    if (IsWriting()) {
        for (int i = 0; i < count; ++i) {
            WriteSectionHeader(table[i].name);
            FormatBounded(currentSection, sizeof currentSection, "[%s]", table[i].name);
            if (int code = table[i].routine(*this, table[i].object)) return code;
        }
        return error;
    }
    // Kept so that the search below can pass over most rows on one character before comparing
    // whole names.
    for (int i = 0; i < count; ++i) table[i].firstLetter = UpperChar(table[i].name[0]);
    // With no header waiting, the first line is taken as one; an empty first line means there is
    // nothing to read. A first line that is no header matches no row, so the text up to the first
    // header is skipped.
    if (!currentSection[0]) {
        char first[kSectionNameSize];
        if (int code = ReadLine(first, sizeof first)) return code;
        if (!first[0]) return kOk;
        CopyTextBounded(currentSection, first, sizeof currentSection);
    }
    for (;;) {
        double now = GetSeconds();
        // Progress appears only after more than two seconds since startTime and then at most once
        // per two seconds, so quick loads show none. At position 50000 of 200000 it says 25.
        if (now - startTime > 2.0) {
            if (fileLength <= 0) fileLength = stream ? GetStreamLength(stream) : bufferLength;
            long percent = fileLength > 0 ? long(double(Tell()) / double(fileLength) * 100.0) : 0;
            char text[400];
            FormatBounded(text, sizeof text, "Loading File %s percent %ld%% done.", path ? path : "", percent);
            StatusBar().SetStatusText(text);
            progressShown = true;
            startTime = now;
        }
        char letter = UpperChar(currentSection[1]);
        SectionHandler* row = nullptr;
        // The first matching row wins when a name stands in the table twice.
        for (int i = 0; i < count && currentSection[0] == '['; ++i) {
            if (table[i].firstLetter == letter && sf_HeaderIs(currentSection, table[i].name)) {
                row = &table[i];
                break;
            }
        }
        bool skip = row == nullptr;
        if (row) {
            char before[kSectionNameSize];
            CopyTextBounded(before, currentSection, sizeof before);
            // The name alone cannot tell whether a routine has read anything: two sections of the
            // same name in a row leave currentSection as it was, but the position has moved on.
            // Only when both are unchanged is the section skipped, which also keeps the loop from
            // running forever.
            long position = Tell();
            if (int code = row->routine(*this, row->object)) return code;
            // A routine that read nothing would bring its own header round again.
            skip = strcmp(before, currentSection) == 0 && Tell() == position;
        }
        if (skip) {
            // Passes over a section nobody reads, up to the next header or the end of the data.
            while (ReadLongEntry()) {}
            if (error) return error;
        }
        // A routine has to read until the next header is in currentSection; anything else there
        // ends the whole table.
        if (currentSection[0] != '[') return error;
    }
}

// CheckMainHeader expects these three lines first in the file and in this order.
int SectionFile::WriteMainHeader(const char* fileType, int32_t version) {
    WriteKey("FileType", fileType);
    WriteVersionKey("Version", version);
    return WriteKey("Program", kBinaryProgramName);
}

// A failed read returns its own code, and a wrong key, type or program name returns
// kResultNotFormat. `version` is already set when the program line is refused, so use it only
// after kOk.
int SectionFile::CheckMainHeader(const char* fileType, int32_t& version) {
    char key[400];
    char value[400];
    int code = ReadKeyValue(key, sizeof key, value, sizeof value);
    if (code) return code;
    if (strcmp(key, "FILETYPE") != 0 || CompareNoCase(value, fileType ? fileType : "") != 0) {
        return kResultNotFormat;
    }
    if ((code = ReadKeyValue(key, sizeof key, value, sizeof value))) return code;
    if (strcmp(key, "VERSION") != 0) return kResultNotFormat;
    version = ParseVersionText(value);
    if ((code = ReadKeyValue(key, sizeof key, value, sizeof value))) return code;
    if (strcmp(key, "PROGRAM") != 0 ||
        (CompareNoCase(value, "Tarnwick") != 0 && CompareNoCase(value, "Tarnwick V") != 0)) {
        return kResultNotFormat;
    }
    return kOk;
}

// ---- comma records ----------------------------------------------------------------

// Writing: the value text and its separator. Reading: the next item into `text`.
int SectionFile::SerializeNumberText(char* text, size_t size, int flags) {
    // When writing, the caller has already formatted the value into `text`. The flag chooses only
    // the separator written; reading does not look at it.
    if (IsWriting()) {
        PutText(text);
        return PutText((flags & kRecordEndLine) ? "\n" : ",");
    }
    return ReadRecordItem(text, size);
}

int SectionFile::ReadRecordItem(char* text, size_t size) {
    // The text is emptied while an earlier error is pending, so the number readers convert "" to 0
    // instead of reading uninitialised bytes.
    if (error) {
        text[0] = 0;
        return error;
    }
    int code = ReadItem(text, size, true);
    if (code) error = code;
    return error;
}

int SectionFile::SerializeDouble(double& value, int flags) {
    char text[sf_RecordItemSize];
    // %g keeps six significant digits: 1234567 is written as 1.23457e+06 and reads back as
    // 1234570.
    if (IsWriting()) FormatBounded(text, sizeof text, "%g", value);
    int code = SerializeNumberText(text, sizeof text, flags);
    if (!IsWriting()) value = atof(text);
    return code;
}

int SectionFile::SerializeInt(int32_t& value, int flags) {
    char text[sf_RecordItemSize];
    if (IsWriting()) FormatBounded(text, sizeof text, "%d", int(value));
    int code = SerializeNumberText(text, sizeof text, flags);
    if (!IsWriting()) value = int32_t(atoi(text));
    return code;
}

int SectionFile::SerializeUInt(uint32_t& value, int flags) {
    char text[sf_RecordItemSize];
    if (IsWriting()) FormatBounded(text, sizeof text, "%u", unsigned(value));
    int code = SerializeNumberText(text, sizeof text, flags);
    // Parsed in 64 bits, because a value such as 4000000000 is valid here but too large for atoi's
    // int.
    if (!IsWriting()) value = uint32_t(strtoll(text, nullptr, 10));
    return code;
}

int SectionFile::SerializeLong(int32_t& value, int flags) {
    char text[sf_RecordItemSize];
    if (IsWriting()) FormatBounded(text, sizeof text, "%d", int(value));
    int code = SerializeNumberText(text, sizeof text, flags);
    if (!IsWriting()) value = int32_t(atol(text));
    return code;
}

int SectionFile::SerializeShort(int16_t& value, int flags) {
    char text[sf_RecordItemSize];
    if (IsWriting()) FormatBounded(text, sizeof text, "%d", int(value));
    int code = SerializeNumberText(text, sizeof text, flags);
    // Narrowed without a range check, as in the other small types: 40000 in the file becomes
    // -25536 here, 70000 becomes 4464 in a uint16_t and 300 becomes 44 in a uint8_t.
    if (!IsWriting()) value = int16_t(atoi(text));
    return code;
}

int SectionFile::SerializeUShort(uint16_t& value, int flags) {
    char text[sf_RecordItemSize];
    if (IsWriting()) FormatBounded(text, sizeof text, "%u", unsigned(value));
    int code = SerializeNumberText(text, sizeof text, flags);
    if (!IsWriting()) value = uint16_t(atoi(text));
    return code;
}

int SectionFile::SerializeByte(uint8_t& value, int flags) {
    char text[sf_RecordItemSize];
    if (IsWriting()) FormatBounded(text, sizeof text, "%u", unsigned(value));
    int code = SerializeNumberText(text, sizeof text, flags);
    if (!IsWriting()) value = uint8_t(atoi(text));
    return code;
}

int SectionFile::SerializePoint(int32_t& x, int32_t& y, int flags) {
    // The first result may be ignored when reading: a failure stays in `error`, and the second
    // call returns it.
    SerializeInt(x, 0);
    return SerializeInt(y, flags);
}

// Four items in this order on one line; unlike SerializePoint, it ends the record itself.
int SectionFile::SerializeRect(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) {
    SerializeInt(left, 0);
    SerializeInt(top, 0);
    SerializeInt(right, 0);
    return SerializeInt(bottom, kRecordEndLine);
}

int SectionFile::SerializeCount(int32_t& count) { return SerializeInt(count, kRecordEndLine); }

// The text is written as it stands, so it must hold no line break; SerializeMultilineText is for
// those that may.
int SectionFile::SerializeText(char* text, size_t size, int flags) {
    if (IsWriting()) {
        PutText(text);
        return PutText((flags & kRecordEndLine) ? "\n" : ",");
    }
    char line[1001];
    if (error) {
        if (size > 0) text[0] = 0;
        return error;
    }
    int code = ReadItem(line, sizeof line, false);
    // The rest of an overlong line is dropped so that the next record stays in step.
    char rest[256];
    // itemCut_ tells that the last item did not fit its buffer. The pieces are thrown away until
    // one fits or a read fails, while the first 1000 characters remain in `line`.
    while (!code && itemCut_ && ReadItem(rest, sizeof rest, false) == kOk) {}
    if (code) error = code;
    CopyTextBounded(text, line, size);
    return error;
}

int SectionFile::SerializeString(char** field, int flags) {
    if (IsWriting()) {
        PutText(*field);
        return PutText((flags & kRecordEndLine) ? "\n" : ",");
    }
    char text[sf_RecordItemSize];
    SerializeText(text, sizeof text, flags);
    // The field is replaced only after a good read, with at most 90 characters.
    if (!error && !SetString(field, text)) error = kResultNoMemory;
    return error;
}

int SectionFile::SerializeMultilineText(char** field) {
    if (IsWriting()) {
        if (*field) PutText(sf_OneLineValue(*field).c_str());
        return PutText("\n");
    }
    if (error) return error;
    // The line is read into a buffer of its own and the old text freed only after success, so a
    // failed read leaves the field as it was. On success the field takes the buffer over without a
    // copy.
    char* text = nullptr;
    size_t capacity = 0;
    size_t length = 0;
    int code = ReadGrowingLine(&text, &capacity, &length);
    if (code) {
        FreeString(&text);
        error = code;
        return error;
    }
    FreeString(field);
    *field = text;
    return error;
}

// When reading, one item is taken and dropped.
int SectionFile::SerializeLineEnd() {
    if (IsWriting()) return PutText("\n");
    char text[sf_RecordItemSize];
    return ReadRecordItem(text, sizeof text);
}

int SectionFile::SerializeBlankLines(int count) {
    for (int i = 0; i < count; ++i) SerializeLineEnd();
    return error;
}

// The record is read into local copies and `font` changed only when all of it arrived, so a
// failure leaves no half-read font. The spare item is written as 0 and ignored on reading, but it
// must stay: without it the color would be taken from the wrong place.
int SectionFile::SerializeFontRecord(FontSpec& font) {
    int16_t height = font.height;
    uint8_t style = font.style;
    uint8_t spare = 0;
    uint8_t color = font.color;
    SerializeShort(height, 0);
    SerializeByte(style, 0);
    SerializeByte(spare, 0);
    SerializeByte(color, 0);
    char face[64];
    CopyTextBounded(face, IsWriting() ? FontFaceName(font.face) : "", sizeof face);
    SerializeText(face, sizeof face, kRecordEndLine);
    if (!IsWriting() && !error) {
        font.height = height;
        font.style = style;
        font.color = color;
        // The file holds the face's name, the font only the number that this look-up returns for
        // it.
        font.face = uint16_t(FindOrAddFontFace(face));
    }
    return error;
}

// ---- values inside key=value lines ------------------------------------------------

bool IsTrueText(const char* value) { return value && CompareNoCase(value, "True") == 0; }
// Null and every other text, "1" and "True" included, count as no.
bool IsYesText(const char* value) { return value && CompareNoCase(value, "Yes") == 0; }
bool IsOnText(const char* value) { return value && CompareNoCase(value, "On") == 0; }

// Returns 0 and sets `index` when the key is `name` with an index; otherwise non-zero, with
// `index` untouched. The comparison minds case, so for a key from the splitting readers `name`
// must be in upper case.
int ParseIndexedKey(const char* key, const char* name, int& index) {
    const char* bracket = strchr(key, '[');
    if (!bracket) return -1;
    size_t length = size_t(bracket - key);
    // "COLOR[12]" compares 5 characters and gives index 12. Against the name "COLORS" those 5
    // match too, and the check below turns that into -1. A shorter name such as "COL" already
    // differs at its ending zero.
    int compare = strncmp(key, name, length);
    // The whole name must match, not only its first characters.
    if (compare == 0 && name[length] != 0) compare = -1;
    if (compare != 0) return compare;
    char digits[51];
    size_t n = 0;
    // At most 50 characters are taken; empty brackets or text that is no number give index 0.
    for (const char* p = bracket + 1; *p && *p != ']' && n < sizeof digits - 1; ++p) digits[n++] = *p;
    digits[n] = 0;
    index = atoi(digits);
    return 0;
}

// Cuts the list in place and moves the cursor behind the comma: "10, 20" gives "10" and then "20".
// At the end the cursor rests on the ending zero, so further calls give empty strings, which look
// the same as empty fields.
char* NextCommaField(char*& cursor) {
    while (*cursor == ' ') ++cursor;
    char* field = cursor;
    char* comma = strchr(cursor, ',');
    if (comma) {
        *comma = 0;
        cursor = comma + 1;
    } else {
        cursor += strlen(cursor);
    }
    return field;
}

// Takes the first field off `text` and moves the rest to its front: from "\"a b\", 5" `out` gets
// "a b" and `text` becomes " 5". A leading comma counts as an empty field and is taken off; text
// that starts without a quote stays whole and `out` is empty.
void TakeQuotedField(char* out, size_t size, char* text) {
    if (size > 0) out[0] = 0;
    char* p = text;
    while (*p == ' ') ++p;
    if (*p == ',') {
        memmove(text, p + 1, strlen(p + 1) + 1);
        return;
    }
    if (*p != '"') return;
    ++p;
    size_t n = 0;
    for (; *p && *p != '"'; ++p) {
        if (static_cast<unsigned char>(*p) == kValueLineBreak) {
            // CR and LF go in together or not at all, so a full buffer never ends in half a line
            // break. Characters that do not fit are dropped, but the scan goes on to the closing
            // quote so that the next field starts in the right place.
            if (n + 2 < size) {
                out[n++] = '\r';
                out[n++] = '\n';
            }
        } else if (n + 1 < size) {
            out[n++] = *p;
        }
    }
    if (size > 0) out[n] = 0;
    if (*p == '"') ++p;
    while (*p == ' ') ++p;
    if (*p == ',') ++p;
    memmove(text, p, strlen(p) + 1);
}

namespace {

// Calls `take` with each item of a comma list, "key=value" or a bare key (its
// key's and its value's bounds, blanks and quotes taken off), until it answers
// true.
template <class Take>
void sf_ForEachItem(const char* list, Take take) {
    // "A=1, B=\"x,y\", C" yields A with 1, B with x,y and C with an empty value. The bounds point
    // into the list and are not zero-terminated, so `take` must go by the lengths.
    const char* p = list;
    for (;;) {
        while (*p == ' ' || *p == ',') ++p;
        if (!*p) return;
        const char* keyStart = p;
        while (*p && *p != '=' && *p != ',') ++p;
        const char* keyEnd = p;
        while (keyEnd > keyStart && keyEnd[-1] == ' ') --keyEnd;
        // A bare key keeps this empty range as its value.
        const char* valueStart = p;
        const char* valueEnd = p;
        if (*p == '=') {
            ++p;
            while (*p == ' ') ++p;
            if (*p == '"') {
                valueStart = ++p;
                while (*p && *p != '"') ++p;
                valueEnd = p;
                // Whatever stands between the closing quote and the next comma is ignored.
                if (*p == '"') ++p;
                while (*p && *p != ',') ++p;
            } else {
                valueStart = p;
                while (*p && *p != ',') ++p;
                valueEnd = p;
                while (valueEnd > valueStart && valueEnd[-1] == ' ') --valueEnd;
            }
        }
        if (take(keyStart, size_t(keyEnd - keyStart), valueStart, size_t(valueEnd - valueStart))) return;
    }
}

bool sf_IsKey(const char* keyStart, size_t keyLength, const char* key) {
    // The lengths are compared first, so that PEN does not match the start of PENCOLOR.
    return keyLength == strlen(key) && CompareNoCaseN(keyStart, key, keyLength) == 0;
}

void sf_CopyValue(char* out, size_t size, const char* value, size_t length) {
    if (size == 0) return;
    // Cut to the buffer before trimming. Blanks just inside a value's quotes are trimmed as well.
    if (length > size - 1) length = size - 1;
    memcpy(out, value, length);
    out[length] = 0;
    TrimSpaces(out);
}

}  // namespace

// The first item with the key wins. A missing key and an empty value both leave `out` empty, so
// the caller cannot tell them apart.
void FindValueOfKey(char* out, size_t size, const char* list, const char* key) {
    if (size > 0) out[0] = 0;
    if (!list || !key) return;
    sf_ForEachItem(list, [&](const char* keyStart, size_t keyLength, const char* value, size_t length) {
        if (!sf_IsKey(keyStart, keyLength, key)) return false;
        sf_CopyValue(out, size, value, length);
        return true;
    });
}

// Does the work of several FindValueOfKey calls in one pass over the list, all outputs having the
// same size. Bit i of `found` stands for keys[i], which limits the search to the first 32 keys.
void FindValuesOfKeys(const char* list, int count, const char* const* keys, char* const* outs, size_t size) {
    for (int i = 0; i < count; ++i)
        if (size > 0) outs[i][0] = 0;
    if (!list || count <= 0) return;
    unsigned found = 0;
    // Three keys give the mask 7. Shifting a 32-bit value by 32 is undefined, hence the separate
    // case.
    const unsigned all = count >= 32 ? ~0u : (1u << count) - 1;
    sf_ForEachItem(list, [&](const char* keyStart, size_t keyLength, const char* value, size_t length) {
        for (int i = 0; i < count && i < 32; ++i) {
            // A key already found is passed over, so its first item wins. A null key never sets
            // its bit, so the list is then scanned to its end.
            if ((found & (1u << i)) || !keys[i] || !sf_IsKey(keyStart, keyLength, keys[i])) continue;
            found |= 1u << i;
            sf_CopyValue(outs[i], size, value, length);
        }
        // Ends the scan as soon as every key has its value.
        return (found & all) == all;
    });
}

// Packs the major number into the high 16 bits and two decimals into the low ones: "10.12" gives
// 10 * 65536 + 12 = 655372. A single decimal counts as tens, so "5.2" is 5.20 and "5.02" has minor
// 2; further digits are ignored.
int32_t ParseVersionText(const char* text) {
    if (!text) return 0;
    uint32_t major = uint32_t(atoi(text)) & 0xFFFF;
    uint32_t minor = 0;
    if (const char* point = strchr(text, '.')) {
        char first = point[1];
        if (first >= '0' && first <= '9') {
            char second = point[2];
            minor = (second >= '0' && second <= '9') ? uint32_t((first - '0') * 10 + (second - '0'))
                                                     : uint32_t((first - '0') * 10);
        }
    }
    return int32_t((major << 16) | minor);
}

void FormatVersionText(char* out, size_t size, int32_t version) {
    uint32_t bits = uint32_t(version);
    // The two-digit padding matters: 327682 is written "5.02", whereas "5.2" would be parsed back
    // as minor 20. The unsigned copy keeps the shift from spreading a sign bit.
    FormatBounded(out, size, "%d.%02d", int(bits >> 16), int(bits & 0xFFFF));
}

const char* GetAnalysisName(int analysis) {
    if (analysis < 0 || analysis >= int(std::size(sf_AnalysisNames))) return "";
    return sf_AnalysisNames[analysis];
}

// Compares without regard to case; -1 stands for null or an unknown name.
int FindAnalysisName(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < int(std::size(sf_AnalysisNames)); ++i) {
        if (CompareNoCase(name, sf_AnalysisNames[i]) == 0) return i;
    }
    return -1;
}

// ---- protected files ----------------------------------------------------------------

const unsigned char* BuildPermutationTable() {
    static unsigned char table[256];
    // A filled table has table[1] = 52, so two zeros at the start mean it has not been built yet.
    if (table[0] == 0 && table[1] == 0) {
        int value = 0;
        // Deals out 0 to 255 over every fifth position: pass 0 gives positions 0, 5, ... 255 the
        // values 0 to 51, and pass 1 starts at position 1 with 52. Each value occurs exactly once,
        // so DecodeProtectedFile can invert the table.
        for (int pass = 0; pass < 5; ++pass) {
            for (int position = pass; position < 256; position += 5) table[position] = uint8_t(value++);
        }
    }
    return table;
}

int SectionFile::DecodeProtectedFile(const char* expectedPassword) {
    // Copies the protected data, checks its head, restores the plain text inside the copy and
    // makes that the object's contents, from which later reads are served. Until that last step
    // the object keeps its old contents, also when the data is refused.
    const unsigned char* table = BuildPermutationTable();
    unsigned char inverse[256];
    for (int j = 0; j < 256; ++j) inverse[table[j]] = uint8_t(j);

    size_t length = 0;
    int readFailure = 0;
    unsigned char* block = nullptr;
    if (stream) {
        // The stream is read from a fixed start, whatever its current position: bufferBase if a
        // buffer is attached, else the beginning of the file.
        long start = buffer ? bufferBase : 0;
        long total = GetStreamLength(stream);
        length = total > start ? size_t(total - start) : 0;
        block = static_cast<unsigned char*>(MemAlloc(length + 1));
        if (!block) return error = kResultNoMemory;
        errno = 0;
        fseek(stream, start, SEEK_SET);
        size_t got = length ? fread(block, 1, length, stream) : 0;
        if (got != length) {
            // A short read is a failure here, unlike in ReadWholeFile: the body's length enters
            // into every decoded byte, so a cut file would decode to nonsense.
            readFailure = ErrnoToResult(errno);
            if (!readFailure) readFailure = kResultNoSpace;
            length = got;
        }
    } else if (buffer) {
        length = size_t(bufferLength);
        block = static_cast<unsigned char*>(MemAlloc(length + 1));
        if (!block) return error = kResultNoMemory;
        memcpy(block, buffer, length);
    } else {
        return error = kResultBadFormat;
    }

    const unsigned char* key = block + sf_PasswordBlockOffset;
    // The block's first byte is 65 plus the password's length, so 70 means five characters. Data
    // shorter than the head gives -1 and is refused without looking at that byte.
    int passwordLength = length >= sf_ProtectedHeadSize ? int(key[0]) - 65 : -1;
    bool headValid = passwordLength >= 0 && passwordLength <= sf_MaxPasswordLength;
    if (headValid && expectedPassword) {
        char stored[sf_MaxPasswordLength + 1];
        // Character i stands at offset 1 + 10 * i, stored 12 lower than its value.
        for (int i = 0; i < passwordLength; ++i) stored[i] = char(key[1 + 10 * i] + 12);
        stored[passwordLength] = 0;
        // A different password only sets wrongPassword: decoding goes on and `error` is not set
        // for it, so the caller has to test the flag.
        if (CompareNoCase(stored, expectedPassword) != 0) wrongPassword = true;
    }
    if (readFailure || !headValid) {
        MemFree(block);
        error = readFailure ? readFailure : kResultBadFormat;
        if (path) SetPendingText(path);
        return error;
    }

    // Cannot wrap below zero, because a valid head implies at least 280 bytes.
    size_t bodyLength = length - sf_ProtectedHeadSize;
    unsigned char* body = block + sf_ProtectedHeadSize;
    for (size_t k = 0; k < bodyLength; ++k) {
        // Undoes the table and then the offset of length plus position, modulo 256. With a 3-byte
        // body whose last character is 'c' (99), the encoder looked up 99 + 3 + 0 = 102 for k = 0;
        // the inverse gives 102 back, and 102 - 3 - 0 is 99.
        body[k] = uint8_t(size_t(inverse[body[k]]) - bodyLength - k);
    }
    // The encoder stores the body back to front, so the bytes are swapped from both ends towards
    // the middle.
    for (size_t i = 0, j = bodyLength; i + 1 < j; ++i, --j) std::swap(body[i], body[j - 1]);
    // The text has to start where the block does, since the object is given the address that
    // MemAlloc returned.
    memmove(block, body, bodyLength);
    block[bodyLength] = 0;
    AttachMemory(reinterpret_cast<char*>(block), long(bodyLength), true);
    lineCounter = 0;
    return error;
}

int EncodeProtectedFile(const char* body, size_t length, const char* password, int32_t version, char** out,
                        size_t* outLength) {
    *out = nullptr;
    *outLength = 0;
    // Builds the layout DecodeProtectedFile reads, 280 head bytes and then the body, so a 3-byte
    // body gives 283. On success the caller owns the MemAlloc block; on failure *out is null. A
    // null password is stored as an empty one.
    if (!password) password = "";
    size_t passwordLength = strlen(password);
    if (passwordLength > size_t(sf_MaxPasswordLength)) return kResultBadFormat;
    size_t total = sf_ProtectedHeadSize + length;
    unsigned char* block = static_cast<unsigned char*>(MemAlloc(total + 1));
    if (!block) return kResultNoMemory;
    memset(block, 0, sf_ProtectedHeadSize);
    memcpy(block, "CRP", 3);
    uint32_t bits = uint32_t(version);
    // Low byte first whatever the machine's byte order: version 327682 (5.02) is stored as 2, 0,
    // 5, 0.
    for (int i = 0; i < 4; ++i) block[4 + i] = uint8_t(bits >> (8 * i));
    // The name and its ending zero have bytes 8 to 23; a longer name would reach into the password
    // block, which is filled next.
    memcpy(block + 8, kBinaryProgramName, sizeof kBinaryProgramName);

    // The key block's other bytes only hide where the password stands.
    unsigned char* key = block + sf_PasswordBlockOffset;
    // The filler depends only on the body's length, so the same input always gives the same file.
    uint32_t seed = uint32_t(length) * 2654435761u + 12345u;
    for (int i = 0; i < 256; ++i) {
        seed = seed * 1103515245u + 12345u;
        key[i] = uint8_t(seed >> 16);
    }
    // Must come after the filler loop, which would otherwise overwrite the length and the password
    // characters.
    key[0] = uint8_t(65 + passwordLength);
    for (size_t i = 0; i < passwordLength; ++i) key[1 + 10 * i] = uint8_t(static_cast<unsigned char>(password[i]) - 12);

    const unsigned char* table = BuildPermutationTable();
    unsigned char* scrambled = block + sf_ProtectedHeadSize;
    const unsigned char* plain = reinterpret_cast<const unsigned char*>(body);
    for (size_t k = 0; k < length; ++k) {
        // Takes the body from its end and shifts each byte by length plus position before the
        // table look-up, so equal characters come out differently at neighbouring places. The cast
        // wraps the sum to 0 to 255, the table's range.
        scrambled[k] = table[uint8_t(size_t(plain[length - 1 - k]) + length + k)];
    }
    // An extra zero behind the data, not counted in *outLength.
    block[total] = 0;
    *out = reinterpret_cast<char*>(block);
    *outLength = total;
    return kOk;
}
