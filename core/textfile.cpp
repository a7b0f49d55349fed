#include "core/textfile.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/chars.h"
#include "core/desktop.h"
#include "core/port.h"
#include "core/result.h"
#include "core/runenv.h"
#include "core/services.h"
#include "core/textinput.h"

namespace {

// The growing block of a text written to memory. The C library's memory
// stream writes through its slow path a few bytes at a time and clears and
// copies its block at every growth (a settings file so made cost more than
// writing it to a file); this one takes the stream's buffer a block at a
// time and doubles.
struct tf_MemoryText {
    char** bytes;
    size_t* length;
    size_t capacity = 0;
};

ssize_t tf_MemoryWrite(void* cookie, const char* data, size_t size) {
    tf_MemoryText& text = *static_cast<tf_MemoryText*>(cookie);
    const size_t needed = *text.length + size + 1;
    if (needed > text.capacity) {
        const size_t capacity = std::max({needed, text.capacity * 2, size_t{16384}});
        char* grown = static_cast<char*>(std::realloc(*text.bytes, capacity));
        if (!grown) {
            errno = ENOMEM;
            return -1;
        }
        *text.bytes = grown;
        text.capacity = capacity;
    }
    std::memcpy(*text.bytes + *text.length, data, size);
    *text.length += size;
    (*text.bytes)[*text.length] = 0;
    return static_cast<ssize_t>(size);
}

// Reading finds the end at once, as on a file being written: a reader met
// while writing (a section routine that reads whatever the mode) sees no
// lines rather than a failure.
ssize_t tf_MemoryRead(void*, char*, size_t) { return 0; }

// The text only grows at its end: the end is the one position there is (a
// writer asks where it is, to know whether anything was written yet).
int tf_MemorySeek(void* cookie, off64_t* offset, int whence) {
    const auto end = static_cast<off64_t>(*static_cast<tf_MemoryText*>(cookie)->length);
    const off64_t target = whence == SEEK_SET ? *offset : end + *offset;
    if (target != end) {
        errno = EINVAL;
        return -1;
    }
    *offset = target;
    return 0;
}

int tf_MemoryClose(void* cookie) {
    delete static_cast<tf_MemoryText*>(cookie);
    return 0;
}

// Without the document layer no file is open in a window: every text is read
// from its file.
class tf_NoOpenDocuments final : public TextSourceProvider {
public:
    CDoc* FindSourceDocument(const char*) override { return nullptr; }
    CDoc* FindDocumentByPath(const char*) override { return nullptr; }
    int GetTextPageIndex(CDoc*) override { return -1; }
    bool GetPageText(CDoc*, int, PageText*) override { return false; }
    int LineFromChar(CDoc*, int, long) override { return 0; }
    int CheckPathNotOpenElsewhere(void*, const char*) override { return kOk; }
    void ReloadOpenTextDocument(const char*) override {}
};
PortSlot<TextSourceProvider, tf_NoOpenDocuments> tf_provider{"TextSourceProvider", PortFill::kAtStartup};

// The snapshot of the run this thread works for; null: the program's documents.
const SourceTextSnapshot* tf_Snapshot() { return core::CurrentEnvironment().sources; }

// The run time's mode text without the "t" of text translation, which this
// platform does not know.
void tf_RunTimeMode(const char* mode, char* out, size_t size) {
    size_t n = 0;
    for (const char* p = mode ? mode : "r"; *p && n + 1 < size; ++p) {
        if (*p != 't') out[n++] = *p;
    }
    out[n] = 0;
}

int tf_WriteFailureCode(int errorNumber) {
    int code = ErrnoToResult(errorNumber);
    return code ? code : kResultNoSpace;
}

// After a CR: consumes the LF of a CR LF pair; false (nothing consumed) otherwise.
// Reads the stream whole (its size was bounded at the open), checks it is
// text and goes back to the start.
int tf_CheckStreamText(FILE* stream) {
    std::string bytes;
    char chunk[65536];
    size_t got = 0;
    while ((got = fread(chunk, 1, sizeof chunk, stream)) > 0) {
        if (static_cast<long long>(bytes.size() + got) > kTextInputLimit) return kResultTooLarge;
        bytes.append(chunk, got);
    }
    const int code = ferror(stream) ? kResultReadError : CheckTextBytes(bytes);
    rewind(stream);
    return code;
}

bool tf_ConsumeLineFeed(FILE* stream) {
    int next = getc(stream);
    if (next == '\n') return true;
    if (next != EOF) ungetc(next, stream);
    return false;
}

char* tf_TrimTrailingWhitespace(char* text, size_t length) {
    while (length > 0 && HasCharClass(text[length - 1], CC_SPACE)) --length;
    text[length] = 0;
    return text;
}

}  // namespace

// ---- documents through the installed provider --------------------------------

void SetTextSourceProvider(TextSourceProvider* provider) { tf_provider.Install(provider); }
TextSourceProvider* GetTextSourceProvider() { return tf_provider.Installed() ? &tf_provider.Get() : nullptr; }

int CheckFullPath(const char* filePath) {
    if (!filePath || !*filePath) {
        SetPendingText(filePath);
        return kResultNoFileName;
    }
    if (filePath[0] != '/') {
        SetPendingText(filePath);
        return kResultNoSuchFile;
    }
    return kOk;
}

void SourceTextSnapshot::Take(const std::string& path) {
    if (path.empty() || !tf_provider.Installed() || texts_.count(path)) return;
    CDoc* found = tf_provider.Get().FindSourceDocument(path.c_str());
    if (!found) return;
    const int page = tf_provider.Get().GetTextPageIndex(found);
    PageText text;
    if (page < 0 || !tf_provider.Get().GetPageText(found, page, &text)) return;
    texts_[path].assign(text.text ? text.text : "", text.text ? static_cast<size_t>(std::max(0L, text.length)) : 0);
}

const std::string* SourceTextSnapshot::Find(const char* filePath) const {
    if (!filePath) return nullptr;
    const auto found = texts_.find(filePath);
    return found == texts_.end() ? nullptr : &found->second;
}

bool IsOpenSourcePath(const char* filePath) {
    if (const SourceTextSnapshot* snapshot = tf_Snapshot()) return snapshot->Has(filePath);
    return FindDocumentByPath(filePath) != nullptr;
}

CDoc* FindDocumentByPath(const char* filePath) {
    // A thread reading a snapshot sees no document: they are the main thread's.
    if (tf_Snapshot()) return nullptr;
    if (!tf_provider.Installed() || !filePath || !*filePath) return nullptr;
    return tf_provider.Get().FindDocumentByPath(filePath);
}

int CheckPathNotOpenElsewhere(void* window, const char* filePath) {
    if (!tf_provider.Installed() || !filePath || !*filePath) return kOk;
    return tf_provider.Get().CheckPathNotOpenElsewhere(window, filePath);
}

void ReloadOpenTextDocument(const char* filePath) {
    if (tf_provider.Installed() && filePath && *filePath) tf_provider.Get().ReloadOpenTextDocument(filePath);
}

// ---- opening and closing ------------------------------------------------------

TextFile::TextFile() { Reset(); }

TextFile::~TextFile() {
    // Closing the stream is the owner's job; memory is ours to give back.
    if (bufferOwned) MemFree(buffer);
    FreeString(&path);
    if (memorySink_ && stream) {
        fclose(stream);
        stream = nullptr;
    }
    free(memoryBytes_);
}

void TextFile::Reset() {
    stream = nullptr;
    error = 0;
    startTime = GetSeconds();
    progressShown = false;
    fileLength = 0;
    mode = kClosed;
    path = nullptr;
    bufferOwned = false;
    lineCounter = 0;
    pageLineCount = 0;
    statementLine = 0;
    document = nullptr;
    pageEditor = nullptr;
    buffer = nullptr;
    bufferBase = 0;
    readPosition = 0;
    bufferLength = 0;
    pageIndex = 0;
    wrongPassword = false;
    spiceDialect = kSpiceDialectNone;
    textMode_ = false;
    lastWasCR_ = false;
    itemCut_ = false;
}

int TextFile::OpenChecked(const char* filePath, const char* runTimeMode, int newMode) {
    Reset();
    errno = 0;
    if (int code = CheckFullPath(filePath)) {
        error = code;
        return code;
    }
    mode = newMode;
    if (!SetString(&path, filePath)) {
        mode = kClosed;
        error = kResultNoMemory;
        return error;
    }
    char runTime[8];
    tf_RunTimeMode(runTimeMode, runTime, sizeof runTime);
    SetPendingText(filePath);
    errno = 0;
    // A read goes through the input gate: a folder, device or FIFO named as a
    // file is refused with its own message instead of blocking or reading
    // without end.
    const bool readOnly = newMode == kReading && runTime[0] == 'r' && !strchr(runTime, '+');
    int openCode = 0;
    if (readOnly) {
        openCode = OpenInputFile(filePath, &stream);
    } else {
        stream = fopen(filePath, runTime);
        if (!stream) openCode = errno == 0 ? kResultTooManyFiles : ErrnoToResult(errno);
    }
    if (openCode) {
        stream = nullptr;
        error = openCode;
        mode = kClosed;
        FreeString(&path);
        return error;
    }
    textMode_ = strchr(runTime, 'b') == nullptr;
    long length = GetStreamLength(stream);
    fileLength = length > 0 ? length : 0;
    return kOk;
}

int TextFile::OpenInMode(const char* filePath, const char* runTimeMode) {
    return OpenChecked(filePath, runTimeMode, kReading);
}

int TextFile::CreateInMode(const char* filePath, const char* runTimeMode) {
    return OpenChecked(filePath, runTimeMode, kWriting);
}

int TextFile::CreateReplacing(const char* filePath) {
    Reset();
    if (int code = CheckFullPath(filePath)) {
        error = code;
        return code;
    }
    if (!SetString(&path, filePath)) {
        error = kResultNoMemory;
        return error;
    }
    SetPendingText(filePath);
    if (int code = OpenReplacing(filePath, "w+")) {
        FreeString(&path);
        return code;
    }
    mode = kWriting;
    textMode_ = true;
    fileLength = 0;
    return kOk;
}

int TextFile::CreateInMemory(const char* name, std::string* sink) {
    Reset();
    if (!sink || !SetString(&path, name ? name : "")) {
        error = sink ? kResultNoMemory : kResultBadFormat;
        return error;
    }
    memoryBytes_ = nullptr;
    memoryLength_ = 0;
    auto* text = new (std::nothrow) tf_MemoryText{&memoryBytes_, &memoryLength_};
    stream = text ? fopencookie(text, "w+", {tf_MemoryRead, tf_MemoryWrite, tf_MemorySeek, tf_MemoryClose}) : nullptr;
    if (!stream) {
        delete text;
        FreeString(&path);
        error = kResultNoMemory;
        return error;
    }
    memorySink_ = sink;
    mode = kWriting;
    // The same translation as a text file written to the disk.
    textMode_ = true;
    fileLength = 0;
    return kOk;
}

int TextFile::OpenText(const char* filePath) { return OpenInMode(filePath, "r"); }
int TextFile::CreateText(const char* filePath) { return CreateInMode(filePath, "wt+"); }

int TextFile::OpenSource(const char* filePath, int firstLine, long start, long end) {
    if (int code = CheckFullPath(filePath)) {
        Reset();
        error = code;
        return code;
    }
    const SourceTextSnapshot* snapshot = tf_Snapshot();
    if (const std::string* kept = snapshot ? snapshot->Find(filePath) : nullptr) {
        Reset();
        char* copy = static_cast<char*>(MemAlloc(kept->size() + 1));
        if (!copy || !SetString(&path, filePath)) {
            MemFree(copy);
            error = kResultNoMemory;
            return error;
        }
        std::memcpy(copy, kept->data(), kept->size());
        copy[kept->size()] = 0;
        AttachMemory(copy, static_cast<long>(kept->size()), true);
        // Read as an open page is: from `start`, whatever `end` says.
        if (end != -2) {
            lineCounter = firstLine == -1 ? 0 : firstLine;
            Seek(start);
        }
        return error;
    }
    CDoc* found = tf_provider.Installed() && !snapshot ? tf_provider.Get().FindSourceDocument(filePath) : nullptr;
    int page = 0;
    if (found) {
        Reset();
        document = found;
        mode = kReading;
        if (!SetString(&path, filePath)) {
            error = kResultNoMemory;
            return error;
        }
        page = tf_provider.Get().GetTextPageIndex(found);
        PageText text;
        if (page >= 0 && tf_provider.Get().GetPageText(found, page, &text)) {
            pageEditor = text.editor;
            pageLineCount = text.lineCount;
        }
    } else if (int code = OpenText(filePath)) {
        return code;
    } else if ((code = tf_CheckStreamText(stream))) {
        // A source is read as text: NULs or another encoding would be read as
        // cut or garbled lines, so the file is refused whole.
        fclose(stream);
        stream = nullptr;
        mode = kClosed;
        FreeString(&path);
        error = code;
        return code;
    }
    if (end != -2) AttachRange(firstLine, start, end, page);
    return error;
}

bool TextFile::OpenDocument(CDoc* source, int page, int firstLine, long start) {
    Reset();
    document = source;
    if (!source) return false;
    mode = kReading;
    AttachRange(firstLine, start, 0, page);
    return true;
}

void TextFile::SelectPage(int page) { AttachRange(-1, 0, 0, page); }

void TextFile::DropBuffer() {
    if (bufferOwned) MemFree(buffer);
    buffer = nullptr;
    bufferOwned = false;
    bufferBase = 0;
    readPosition = 0;
    bufferLength = 0;
}

void TextFile::AttachRange(int firstLine, long start, long end, int page) {
    statementLine = 0;
    lineCounter = firstLine;
    pageIndex = page;
    if (document) {
        if (page == -1) return;
        DropBuffer();
        PageText text;
        if (!tf_provider.Installed() || !tf_provider.Get().GetPageText(document, page, &text) || !text.text) {
            if (firstLine == -1) lineCounter = 0;
            return;
        }
        buffer = const_cast<char*>(text.text);
        bufferLength = text.length;
        pageEditor = text.editor;
        pageLineCount = text.lineCount;
        readPosition = start < 0 ? 0 : (start > bufferLength ? bufferLength : start);
        if (firstLine == -1) {
            lineCounter = text.editor ? tf_provider.Get().LineFromChar(document, page, start) : 0;
        }
        return;
    }
    if (firstLine == -1) lineCounter = 0;
    if (!stream) return;
    fseek(stream, start, SEEK_SET);
    if (end == -999) end = fileLength == 1 ? 1 : fileLength - 1;
    if (start >= end) return;
    DropBuffer();
    size_t want = size_t(end - start + 1);
    char* block = static_cast<char*>(MemAllocZero(want + 1));
    if (!block) {
        if (!error) error = kResultNoMemory;
        return;
    }
    size_t got = fread(block, 1, want, stream);
    block[got] = 0;
    buffer = block;
    bufferOwned = true;
    bufferBase = start;
    readPosition = 0;
    bufferLength = long(got);
}

void TextFile::AttachMemory(char* bytes, long length, bool owned) {
    DropBuffer();
    buffer = bytes;
    bufferLength = bytes ? length : 0;
    bufferOwned = owned && bytes;
    if (mode == kClosed) mode = kReading;
}

int TextFile::Close() {
    if (progressShown) StatusBar().SetStatusText("");
    progressShown = false;
    int closeCode = 0;
    if (stream) {
        // A write that failed through the stream (an fprintf on a full disk)
        // counts as the close's failure.
        if (mode == kWriting && ferror(stream) && !error) closeCode = kResultNoSpace;
        errno = 0;
        if (fclose(stream) != 0) {
            int errorNumber = errno;
            closeCode = (errorNumber == -1 || errorNumber == 0) ? kResultNoSpace : ErrnoToResult(errorNumber);
        }
        stream = nullptr;
    }
    if (memorySink_) {
        if (!closeCode && !error) memorySink_->assign(memoryBytes_ ? memoryBytes_ : "", memoryLength_);
        free(memoryBytes_);
        memoryBytes_ = nullptr;
        memoryLength_ = 0;
        memorySink_ = nullptr;
    }
    if (IsReplacing()) {
        const int written = FinishReplacing(closeCode ? closeCode : error);
        if (written) closeCode = written;
    }
    DropBuffer();
    document = nullptr;
    pageEditor = nullptr;
    spiceDialect = kSpiceDialectNone;
    FreeString(&path);
    mode = kClosed;
    error = closeCode ? closeCode : error;
    return error;
}

// ---- positions ----------------------------------------------------------------

void TextFile::Seek(long offset) {
    if (buffer) {
        long position = offset - bufferBase;
        readPosition = position < 0 ? 0 : (position > bufferLength ? bufferLength : position);
    } else if (stream) {
        fseek(stream, offset, SEEK_SET);
    }
}

long TextFile::Tell() {
    if (buffer) return readPosition + bufferBase;
    if (stream) return ftell(stream);
    return 0;
}

bool TextFile::HasMoreData() {
    if (buffer) return readPosition < bufferLength;
    if (document) return lineCounter < pageLineCount;
    if (!stream) return false;
    int c = getc(stream);
    if (c == EOF) return false;
    ungetc(c, stream);
    return true;
}

// ---- reading ------------------------------------------------------------------

int TextFile::ReadItem(char* out, size_t size, bool commaMode) {
    if (size == 0) return error;
    out[0] = 0;
    itemCut_ = false;
    if (error) return error;
    size_t n = 0;
    bool atComma = false;
    bool readNothing = false;
    if (buffer) {
        readNothing = readPosition >= bufferLength;
        while (readPosition < bufferLength) {
            char c = buffer[readPosition];
            if (n + 1 >= size && c != '\r' && c != '\n' && !(commaMode && c == ',')) {
                itemCut_ = true;
                break;
            }
            if (c == '\r') {
                ++readPosition;
                if (readPosition < bufferLength && buffer[readPosition] == '\n') ++readPosition;
                break;
            }
            // A lone line feed ends the line too: files from elsewhere may have them.
            if (c == '\n') {
                ++readPosition;
                break;
            }
            ++readPosition;
            if (commaMode && c == ',') {
                atComma = true;
                break;
            }
            out[n++] = c;
        }
    } else if (!stream) {
        readNothing = true;
    } else {
        // CR LF, LF and a lone CR (older Mac texts) each end a line.
        int c = 0;
        bool any = false;
        while (true) {
            // Unlocked: the stream is this file's own and read by one thread.
            c = getc_unlocked(stream);
            if (c == EOF || c == '\n') break;
            any = true;
            if (c == '\r') {
                tf_ConsumeLineFeed(stream);
                break;
            }
            if (commaMode && c == ',') {
                atComma = true;
                break;
            }
            if (n + 1 >= size) {
                // Full: the item ends here only when its line does.
                ungetc(c, stream);
                itemCut_ = true;
                break;
            }
            out[n++] = char(c);
        }
        readNothing = !any && c == EOF;
    }
    out[n] = 0;
    if (!atComma && !itemCut_) ++lineCounter;
    if (readNothing) return kResultReadError;
    if (n > 0) tf_TrimTrailingWhitespace(out, n);
    return kOk;
}

int TextFile::ReadFileLine(char* out, size_t size) {
    if (size == 0) return kResultReadError;
    out[0] = 0;
    if (!stream || !fgets(out, int(size > 0x7FFFFFFF ? 0x7FFFFFFF : size), stream)) {
        out[0] = 0;
        return kResultReadError;
    }
    size_t n = strlen(out);
    if (n > 0 && out[n - 1] == '\n') out[--n] = 0;
    if (n > 0 && out[n - 1] == '\r') out[--n] = 0;
    TrimSpaces(out);
    return kOk;
}

int TextFile::ReadLine(char* out, size_t size) {
    for (;;) {
        int code = ReadItem(out, size, false);
        if (code == kResultReadError) {
            if (size > 0) out[0] = 0;
            return kOk;
        }
        if (code) return code;
        if (out[0] == ';') {
            // The rest of an overlong comment is no data line either.
            while (itemCut_ && ReadItem(out, size, false) == kOk) {}
            continue;
        }
        if (out[0] == 0) continue;
        TrimSpaces(out);
        return kOk;
    }
}

int TextFile::ReadKeyValue(char* key, size_t keySize, char* value, size_t valueSize) {
    if (keySize > 0) key[0] = 0;
    if (valueSize > 0) value[0] = 0;
    char line[400];
    int code = ReadLine(line, sizeof line);
    if (code || !line[0]) return code;
    char* p = line;
    SkipWhitespace(p);
    char* equals = strchr(p, '=');
    char* valueText = const_cast<char*>("");
    if (equals) {
        *equals = 0;
        valueText = equals + 1;
        SkipWhitespace(valueText);
        tf_TrimTrailingWhitespace(valueText, strlen(valueText));
    }
    for (char* k = p; *k; ++k) *k = UpperChar(*k);
    tf_TrimTrailingWhitespace(p, strlen(p));
    CopyTextBounded(key, p, keySize);
    CopyTextBounded(value, valueText, valueSize);
    return kOk;
}

int TextFile::ReadGrowingLine(char** field, size_t* capacity, size_t* length) {
    *length = 0;
    if (!*field || *capacity == 0) {
        if (!ResizeZeroed(reinterpret_cast<void**>(field), 100, 0)) return kResultNoMemory;
        *capacity = 100;
    }
    (*field)[0] = 0;
    size_t n = 0;
    bool any = false;
    // Room for `extra` more bytes, a second byte of a line break and the
    // terminator; the field grows in steps of 100 bytes.
    auto makeRoom = [&](size_t extra) {
        if (n + extra + 2 < *capacity) return true;
        size_t grown = *capacity;
        while (n + extra + 2 >= grown) grown += 100;
        if (!ResizeZeroed(reinterpret_cast<void**>(field), grown, *capacity)) return false;
        *capacity = grown;
        return true;
    };
    bool full = false;
    if (buffer) {
        // Runs of plain bytes are copied whole.
        while (readPosition < bufferLength) {
            const char* run = buffer + readPosition;
            const char* end = buffer + bufferLength;
            const char* stop = run;
            while (stop < end && *stop != '\n' && *stop != '\r' &&
                   static_cast<unsigned char>(*stop) != kValueLineBreak)
                ++stop;
            const size_t count = static_cast<size_t>(stop - run);
            if (count > 0) {
                any = true;
                readPosition += static_cast<long>(count);
                if (!makeRoom(count)) {
                    full = true;
                    break;
                }
                std::memcpy(*field + n, run, count);
                n += count;
            }
            if (stop == end) break;
            any = true;
            const char c = *stop;
            ++readPosition;
            if (c == '\n') break;
            // CR LF is one line end; a lone CR is data.
            if (c == '\r' && readPosition < bufferLength && buffer[readPosition] == '\n') {
                ++readPosition;
                break;
            }
            if (!makeRoom(1)) {
                full = true;
                break;
            }
            if (c == '\r') {
                (*field)[n++] = '\r';
            } else {
                (*field)[n++] = '\r';
                (*field)[n++] = '\n';
            }
        }
    } else if (stream) {
        for (;;) {
            // Unlocked: the stream is this file's own and read by one thread.
            int c = getc_unlocked(stream);
            if (c == EOF) break;
            any = true;
            if (c == '\n') break;
            if (c == '\r') {
                // CR LF is one line end; a lone CR is data.
                const int next = getc_unlocked(stream);
                if (next == '\n') break;
                if (next != EOF) ungetc(next, stream);
            }
            if (n + 3 >= *capacity && !makeRoom(1)) {
                full = true;
                break;
            }
            if (c == kValueLineBreak) {
                (*field)[n++] = '\r';
                (*field)[n++] = '\n';
            } else {
                (*field)[n++] = char(c);
            }
        }
    }
    if (full) {
        (*field)[n] = 0;
        *length = n;
        return kResultNoMemory;
    }
    while (n > 0 && (*field)[n - 1] == ' ') --n;
    (*field)[n] = 0;
    *length = n;
    if (!any) return kResultReadError;
    ++lineCounter;
    return kOk;
}

// ---- writing ------------------------------------------------------------------

int TextFile::WriteBytes(const char* text, size_t length) {
    if (!stream) {
        if (!error) error = kResultCannotAccess;
        return error;
    }
    errno = 0;
    bool failed = false;
    // Unlocked: the stream is this file's own and written by one thread at a
    // time; a locked library call per key of a settings file cost more than
    // its bytes.
    if (!textMode_) {
        failed = fwrite_unlocked(text, 1, length, stream) != length;
        if (length) lastWasCR_ = text[length - 1] == '\r';
    } else {
        // The lines are converted in a block and written a block at a time:
        // two writes a line cost more than the text itself (a table of curve
        // values is mostly short lines).
        char block[16384];
        size_t used = 0;
        const auto flush = [&] {
            if (used && fwrite_unlocked(block, 1, used, stream) != used) failed = true;
            used = 0;
        };
        const auto put = [&](const char* bytes, size_t count) {
            if (count > sizeof block - used) {
                flush();
                if (failed) return;
                if (count > sizeof block) {
                    if (fwrite_unlocked(bytes, 1, count, stream) != count) failed = true;
                    return;
                }
            }
            std::memcpy(block + used, bytes, count);
            used += count;
        };
        size_t from = 0;
        while (from < length && !failed) {
            const void* found = std::memchr(text + from, '\n', length - from);
            if (!found) {
                put(text + from, length - from);
                break;
            }
            const size_t i = static_cast<size_t>(static_cast<const char*>(found) - text);
            const bool hasCR = i > 0 ? text[i - 1] == '\r' : lastWasCR_;
            if (hasCR) {
                put(text + from, i + 1 - from);
            } else {
                put(text + from, i - from);
                if (!failed) put("\r\n", 2);
            }
            from = i + 1;
        }
        if (!failed) flush();
        if (length) lastWasCR_ = text[length - 1] == '\r';
    }
    if (failed && !error) error = tf_WriteFailureCode(errno);
    return error;
}

int TextFile::PutText(const char* text) {
    if (!text || !*text) return error;
    return WriteBytes(text, strlen(text));
}

int TextFile::PutConvertedText(const std::string& converted) {
    if (converted.empty()) return error;
    if (!textMode_ || !stream) return WriteBytes(converted.data(), converted.size());
    // The opening LF alone takes the translation, which reads the byte before it.
    size_t from = 0;
    if (converted[0] == '\n') {
        WriteBytes(converted.data(), 1);
        from = 1;
    }
    if (from < converted.size()) {
        errno = 0;
        if (fwrite(converted.data() + from, 1, converted.size() - from, stream) != converted.size() - from && !error)
            error = tf_WriteFailureCode(errno);
        lastWasCR_ = converted.back() == '\r';
    }
    return error;
}

std::string TextModeLineEnds(std::string text) {
    text.resize(std::strlen(text.c_str()));
    size_t added = 0;
    for (size_t i = 1; i < text.size(); ++i)
        if (text[i] == '\n' && text[i - 1] != '\r') ++added;
    if (added == 0) return text;
    std::string out;
    out.reserve(text.size() + added);
    size_t from = 0;
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] != '\n' || text[i - 1] == '\r') continue;
        out.append(text, from, i - from);
        out += "\r\n";
        from = i + 1;
    }
    out.append(text, from, std::string::npos);
    return out;
}

int TextFile::Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // Nearly every line fits the stack buffer: one formatting pass, no heap.
    char line[512];
    int needed = vsnprintf(line, sizeof line, format, copy);
    va_end(copy);
    if (needed <= 0) {
        va_end(args);
        return error;
    }
    if (size_t(needed) < sizeof line) {
        va_end(args);
        return WriteBytes(line, size_t(needed));
    }
    std::vector<char> text(size_t(needed) + 1);
    vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    return WriteBytes(text.data(), size_t(needed));
}

int TextFile::PrintCentered(int width, const char* format, ...) {
    char text[2000];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    int half = width / 2 > 0 ? width / 2 : 0;
    int field = half + int(strlen(text)) / 2;
    return Printf("%*s\n", field, text);
}
