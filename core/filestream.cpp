#include "core/filestream.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "core/chars.h"
#include "core/port.h"
#include "core/result.h"
#include "core/textinput.h"

namespace {

constexpr long fs_MaxCountedLength = 32767;

// The code of an open that failed: errno mapped, 15974 when the run time set none
// (too many open files is the usual cause).
int fs_OpenFailureCode(int errorNumber) { return errorNumber == 0 ? kResultTooManyFiles : ErrnoToResult(errorNumber); }

void fs_PutLE32(unsigned char* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint32_t fs_GetLE32(const unsigned char* in) {
    return uint32_t(in[0]) | (uint32_t(in[1]) << 8) | (uint32_t(in[2]) << 16) | (uint32_t(in[3]) << 24);
}

// Reads up to `size` bytes; how many arrived. The fields of binary files
// are mostly two and four bytes long, and a locked library read per field
// costs many times the bytes it moves: short ones are taken byte by byte
// from the stream's buffer, which is this file's own and read by one thread.
size_t fs_ReadBytes(FILE* stream, void* block, size_t size) {
    if (size > 16) return fread(block, 1, size, stream);
    auto* out = static_cast<unsigned char*>(block);
    size_t got = 0;
    for (; got < size; ++got) {
        const int c = getc_unlocked(stream);
        if (c == EOF) break;
        out[got] = static_cast<unsigned char>(c);
    }
    return got;
}

// Reads a counted text's 2-byte length; false on a short read.
bool fs_ReadCount(FILE* stream, int* length) {
    unsigned char bytes[2];
    if (!stream || fs_ReadBytes(stream, bytes, 2) != 2) return false;
    *length = static_cast<int16_t>(uint16_t(bytes[0]) | (uint16_t(bytes[1]) << 8));
    return true;
}

// Reads and drops `count` bytes; false on a short read.
bool fs_Skip(FILE* stream, long count) {
    char scratch[256];
    while (count > 0) {
        size_t part = count > long(sizeof scratch) ? sizeof scratch : size_t(count);
        if (fread(scratch, 1, part, stream) != part) return false;
        count -= long(part);
    }
    return true;
}

FILE* fs_OpenShared(const char* path, const char* mode) {
    SetPendingText(path);
    if (!path || !*path) return nullptr;
    return fopen(path, mode);
}

// Whether a run-time mode only reads: such opens go through the input gate.
bool fs_ReadOnlyMode(const char* mode) { return mode && mode[0] == 'r' && !std::strchr(mode, '+'); }

}  // namespace

// ---- FileStream ---------------------------------------------------------------

FileStream::~FileStream() = default;

int FileStream::Close() {
    if (stream) {
        // Buffered bytes are written here; losing them must not pass for success,
        // nor must a write that failed earlier through the stream itself.
        if (ferror(stream) && !error) error = kResultNoSpace;
        if (fclose(stream) != 0 && !error) error = kResultNoSpace;
        stream = nullptr;
    }
    if (IsReplacing()) error = FinishReplacing(error);
    return error;
}

int FileStream::OpenReplacing(const char* path, const char* runTimeMode) {
    Discard();
    error = 0;
    if (!path || !*path) return error = kResultNoFileName;
    replacePath = path;
    replaceTarget = ResolveWriteTarget(path);
    if (const int refused = CheckWriteTarget(replaceTarget)) {
        replaceTarget.clear();
        replacePath.clear();
        SetPendingText(path);
        return error = refused;
    }
    const int handle = CreateTemporaryBeside(replaceTarget, &temporary);
    if (handle >= 0) stream = fdopen(handle, runTimeMode);
    if (!stream) {
        if (handle >= 0) close(handle);
        if (!temporary.empty()) unlink(temporary.c_str());
        replaceTarget.clear();
        temporary.clear();
        SetPendingText(path);
        return error = kResultWriteError;
    }
    return 0;
}

void FileStream::Discard() {
    if (stream) fclose(stream);
    stream = nullptr;
    if (!temporary.empty()) unlink(temporary.c_str());
    replaceTarget.clear();
    replacePath.clear();
    temporary.clear();
}

int FileStream::FinishReplacing(int code) {
    const std::string target = std::move(replaceTarget), named = std::move(replacePath),
                      written = std::move(temporary);
    replaceTarget.clear();
    replacePath.clear();
    temporary.clear();
    if (!code) code = InstallTemporaryFile(written.c_str(), target.c_str(), keepSameTarget, !regenerable);
    else unlink(written.c_str());
    if (!code) return 0;
    SetPendingText(named.c_str());
    return kResultWriteError;
}

// ---- BinaryFile: opening --------------------------------------------------------

int BinaryFile::Open(const char* path, const char* mode) {
    error = 0;
    SetPendingText(path);
    errno = 0;
    // A read passes the input gate: a FIFO is not waited on, a device not
    // read without end.
    if (path && *path && fs_ReadOnlyMode(mode)) {
        error = OpenInputFile(path, &stream);
        if (error) stream = nullptr;
        return error;
    }
    stream = (path && *path) ? fopen(path, mode) : nullptr;
    if (!stream) {
        int errorNumber = errno;
        if (!path || !*path) errorNumber = ENOENT;
        error = fs_OpenFailureCode(errorNumber);
    }
    return error;
}

int BinaryFile::OpenRead(const char* path) { return Open(path, "rb"); }
int BinaryFile::OpenWrite(const char* path) { return Open(path, "wb"); }
int BinaryFile::OpenReadWrite(const char* path) { return Open(path, "wb+"); }

// ---- BinaryFile: typed transfers -------------------------------------------------

int BinaryFile::Write(const void* block, size_t size) {
    if (size == 0) return error;
    if (!stream || fwrite(block, 1, size, stream) != size) {
        if (!error) error = kResultNoSpace;
    }
    return error;
}

int BinaryFile::Read(void* block, size_t size) {
    if (size == 0) return error;
    size_t got = stream ? fs_ReadBytes(stream, block, size) : 0;
    if (got != size) {
        // The part not delivered must not hold stale bytes.
        memset(static_cast<char*>(block) + got, 0, size - got);
        if (!error) error = kResultNoSpace;
    }
    return error;
}

int BinaryFile::WriteLong(int32_t value) {
    unsigned char bytes[4];
    fs_PutLE32(bytes, static_cast<uint32_t>(value));
    return Write(bytes, 4);
}

int BinaryFile::WriteShort(int16_t value) {
    unsigned char bytes[2] = {static_cast<unsigned char>(value & 0xFF),
                              static_cast<unsigned char>((static_cast<uint16_t>(value) >> 8) & 0xFF)};
    return Write(bytes, 2);
}

int32_t BinaryFile::ReadLong() {
    unsigned char bytes[4];
    Read(bytes, 4);
    return static_cast<int32_t>(fs_GetLE32(bytes));
}

int BinaryFile::ReadShort() {
    unsigned char bytes[2];
    Read(bytes, 2);
    return int(bytes[0]) | (int(bytes[1]) << 8);
}

int BinaryFile::WriteCountedText(const char* text) {
    int code = PutCountedText(text, stream);
    if (code && !error) error = code;
    return error;
}

int BinaryFile::ReadCountedText(char* buffer, size_t size) {
    if (size > 0) buffer[0] = 0;
    int length = 0;
    if (!fs_ReadCount(stream, &length)) {
        if (!error) error = kResultNoSpace;
        return error;
    }
    if (length < 0) {
        if (!error) error = kResultBadFormat;
        return error;
    }
    size_t keep = size > 0 ? size - 1 : 0;
    if (size_t(length) < keep) keep = size_t(length);
    size_t got = keep ? fs_ReadBytes(stream, buffer, keep) : 0;
    if (size > 0) buffer[got] = 0;
    if (got != keep || !fs_Skip(stream, long(length) - long(keep))) {
        if (!error) error = kResultNoSpace;
    }
    return error;
}

int BinaryFile::ReadCountedString(char** field) {
    int length = 0;
    if (!fs_ReadCount(stream, &length)) {
        ResetString(field);
        if (!error) error = kResultNoSpace;
        return error;
    }
    if (length < 0) {
        ResetString(field);
        if (!error) error = kResultBadFormat;
        return error;
    }
    if (length == 0) {
        ResetString(field);
        return error;
    }
    char* block = static_cast<char*>(MemAlloc(size_t(length) + 1));
    if (!block) {
        error = kResultNoMemory;
        return error;
    }
    size_t got = fread(block, 1, size_t(length), stream);
    block[got] = 0;
    FreeString(field);
    *field = block;
    if (got != size_t(length) && !error) error = kResultNoSpace;
    return error;
}

int BinaryFile::ReadSmallString12(SmallString12& text) {
    int length = 0;
    if (!fs_ReadCount(stream, &length)) {
        text.Clear();
        if (!error) error = kResultNoSpace;
        return error;
    }
    if (length < 0) {
        text.Clear();
        if (!error) error = kResultBadFormat;
        return error;
    }
    if (length == 0) {
        text.Clear();
        return error;
    }
    char scratch[12];
    char* block = scratch;
    if (length >= int(sizeof scratch)) {
        block = static_cast<char*>(MemAlloc(size_t(length) + 1));
        if (!block) {
            text.Clear();
            error = kResultNoMemory;
            return error;
        }
    }
    size_t got = fread(block, 1, size_t(length), stream);
    block[got] = 0;
    text.Set(block);
    if (block != scratch) MemFree(block);
    if (got != size_t(length) && !error) error = kResultNoSpace;
    return error;
}

// ---- BinaryFile: header ----------------------------------------------------------

int BinaryFile::WriteFileHeader(const char* tag, int32_t version) {
    unsigned char header[kBinaryHeaderSize] = {};
    strncpy(reinterpret_cast<char*>(header), tag ? tag : "", 3);
    fs_PutLE32(header + 4, static_cast<uint32_t>(version));
    memcpy(header + 8, kBinaryProgramName, sizeof kBinaryProgramName);
    return Write(header, sizeof header);
}

int BinaryFile::CheckFileHeader(const char* tag, int32_t& version) {
    unsigned char header[kBinaryHeaderSize] = {};
    Read(header, sizeof header);
    version = static_cast<int32_t>(fs_GetLE32(header + 4));
    char fileTag[5] = {};
    memcpy(fileTag, header, 4);
    char name[13] = {};
    memcpy(name, header + 8, 12);
    bool nameMatches = memcmp(header + 8, kBinaryProgramName, sizeof kBinaryProgramName) == 0 &&
                       strlen(name) == strlen(kBinaryProgramName);
    if (strcmp(fileTag, tag ? tag : "") != 0 || !nameMatches) {
        if (!error) error = kResultNotFormat;
    }
    return error;
}

// ---- shared opens and small services ---------------------------------------------

FILE* OpenSharedRead(const char* path) {
    SetPendingText(path);
    FILE* stream = nullptr;
    const int code = OpenInputFile(path, &stream);
    // The callers read errno: a refusal of the gate is told as the nearest.
    if (code == kResultIsFolder) errno = EISDIR;
    else if (code == kResultNotRegular) errno = ENODEV;
    else if (code == kResultTooLarge) errno = EFBIG;
    return code ? nullptr : stream;
}
FILE* OpenSharedWrite(const char* path) { return fs_OpenShared(path, "wb"); }
FILE* OpenSharedUpdate(const char* path) { return fs_OpenShared(path, "wb+"); }

int PutCountedText(const char* text, FILE* stream) {
    size_t length = text ? strlen(text) : 0;
    int code = 0;
    if (length > size_t(fs_MaxCountedLength)) {
        // The format cannot hold more; keep the file readable and say so.
        length = size_t(fs_MaxCountedLength);
        code = kResultWriteError;
    }
    unsigned char count[2] = {static_cast<unsigned char>(length & 0xFF),
                              static_cast<unsigned char>((length >> 8) & 0xFF)};
    if (!stream || fwrite(count, 1, 2, stream) != 2) return kResultNoSpace;
    if (length && fwrite(text, 1, length, stream) != length) return kResultNoSpace;
    return code;
}

long GetStreamLength(FILE* stream) {
    if (!stream) return -1;
    fflush(stream);
    struct stat info;
    if (fstat(fileno(stream), &info) != 0) return -1;
    return long(info.st_size);
}

time_t GetFileModTime(const char* path) {
    struct stat info;
    if (!path || !*path || stat(path, &info) != 0) return 0;
    return info.st_mtime;
}

// ---- FileFinder ------------------------------------------------------------------

namespace {

// "*" any run, "?" any one character, everything else exactly.
bool fs_WildMatch(const char* pattern, const char* text, size_t patternLength, size_t textLength) {
    size_t p = 0, t = 0, starP = size_t(-1), starT = 0;
    while (t < textLength) {
        if (p < patternLength && (pattern[p] == '?' || pattern[p] == text[t]) && pattern[p] != '*') {
            ++p, ++t;
        } else if (p < patternLength && pattern[p] == '*') {
            starP = p++;
            starT = t;
        } else if (starP != size_t(-1)) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < patternLength && pattern[p] == '*') ++p;
    return p == patternLength;
}

// A literal extension in the pattern compares without case; the rest exactly.
bool fs_NameMatches(const char* pattern, const char* name) {
    if (strcmp(pattern, "*.*") == 0) return true;
    const char* patternDot = strrchr(pattern, '.');
    const char* nameDot = strrchr(name, '.');
    if (patternDot && !strpbrk(patternDot, "*?")) {
        if (!nameDot || CompareNoCase(patternDot, nameDot) != 0) return false;
        return fs_WildMatch(pattern, name, size_t(patternDot - pattern), size_t(nameDot - name));
    }
    return fs_WildMatch(pattern, name, strlen(pattern), strlen(name));
}

}  // namespace

void FileFinder::Reset() {
    handle = nullptr;
    name[0] = 0;
    namePattern[0] = 0;
}

const char* FileFinder::First(const char* pattern) {
    Close();
    name[0] = 0;
    if (!pattern || !*pattern) return name;
    const char* slash = strrchr(pattern, '/');
    const char* base = slash ? slash + 1 : pattern;
    const std::string folder = !slash             ? std::string(".")
                               : slash == pattern ? std::string("/")
                                                  : std::string(pattern, size_t(slash - pattern));
    CopyTextBounded(namePattern, base, sizeof namePattern);
    DIR* directory = opendir(folder.c_str());
    if (!directory) return name;
    handle = directory;
    if (!Next(name, sizeof name)) Close();
    return name;
}

bool FileFinder::Next(char* buffer, size_t size) {
    if (size > 0) buffer[0] = 0;
    if (!handle) return false;
    DIR* directory = static_cast<DIR*>(handle);
    while (struct dirent* entry = readdir(directory)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        if (!fs_NameMatches(namePattern, entry->d_name)) continue;
        CopyTextBounded(name, entry->d_name, sizeof name);
        if (buffer != name) CopyTextBounded(buffer, entry->d_name, size);
        return true;
    }
    name[0] = 0;
    return false;
}

void FileFinder::Close() {
    if (handle) closedir(static_cast<DIR*>(handle));
    handle = nullptr;
}

// ---- writing a file in place of an old one -------------------------------------------

LineEnding DetectLineEnding(std::string_view text, LineEnding fallback) {
    const size_t lf = text.find('\n');
    if (lf != std::string_view::npos) return lf > 0 && text[lf - 1] == '\r' ? LineEnding::kCrLf : LineEnding::kLf;
    return text.find('\r') != std::string_view::npos ? LineEnding::kCr : fallback;
}

std::string ConvertLineEndings(std::string_view crlfText, LineEnding ending) {
    const char* const end = ending == LineEnding::kCrLf ? "\r\n" : ending == LineEnding::kCr ? "\r" : "\n";
    std::string out;
    out.reserve(crlfText.size() + crlfText.size() / 16);
    for (size_t i = 0; i < crlfText.size(); ++i) {
        const char c = crlfText[i];
        if (c == '\r' && i + 1 < crlfText.size() && crlfText[i + 1] == '\n') {
            ++i;
            out += end;
        } else {
            out += c;
        }
    }
    return out;
}

std::string ExpandCrLineEnds(std::string&& text) {
    if (DetectLineEnding(text) != LineEnding::kCr) return std::move(text);
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        out += c;
        if (c == '\r') out += '\n';
    }
    return out;
}

namespace {

int fs_WriteAll(int handle, const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t put = write(handle, bytes, size);
        if (put < 0) {
            if (errno == EINTR) continue;
            return ErrnoToResult(errno);
        }
        bytes += put;
        size -= static_cast<size_t>(put);
    }
    return 0;
}

// Copies the temporary file over the target's own bytes (the target keeps its
// inode, and with it every hard link, its mode and owner).
int fs_CopyInPlace(const char* temporary, const char* target) {
    const int in = open(temporary, O_RDONLY | O_CLOEXEC);
    if (in < 0) return ErrnoToResult(errno);
    const int out = open(target, O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (out < 0) {
        const int code = ErrnoToResult(errno);
        close(in);
        return code;
    }
    int code = 0;
    char block[65536];
    for (;;) {
        const ssize_t got = read(in, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) code = ErrnoToResult(errno);
        if (got <= 0) break;
        if ((code = fs_WriteAll(out, block, static_cast<size_t>(got))) != 0) break;
    }
    if (!code && fsync(out) != 0) code = ErrnoToResult(errno);
    if (close(out) != 0 && !code) code = ErrnoToResult(errno);
    close(in);
    return code;
}

// Whether two files hold the same bytes (false when either cannot be read).
bool fs_SameContents(const char* first, const char* second) {
    struct stat a, b;
    if (stat(first, &a) != 0 || stat(second, &b) != 0 || !S_ISREG(a.st_mode) || !S_ISREG(b.st_mode) ||
        a.st_size != b.st_size)
        return false;
    const int one = open(first, O_RDONLY | O_CLOEXEC);
    if (one < 0) return false;
    const int two = open(second, O_RDONLY | O_CLOEXEC);
    if (two < 0) {
        close(one);
        return false;
    }
    bool same = true;
    char blockA[16384], blockB[16384];
    for (off_t left = a.st_size; same && left > 0;) {
        const size_t want = static_cast<size_t>(std::min<off_t>(left, sizeof blockA));
        same = read(one, blockA, want) == static_cast<ssize_t>(want) &&
               read(two, blockB, want) == static_cast<ssize_t>(want) && std::memcmp(blockA, blockB, want) == 0;
        left -= static_cast<off_t>(want);
    }
    close(one);
    close(two);
    return same;
}

}  // namespace

std::string ResolveWriteTarget(const char* path) {
    std::string target = path ? path : "";
    // A bounded walk, so that a loop of links ends (the open then fails).
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info;
        if (lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
        std::string link(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        const ssize_t length = readlink(target.c_str(), link.data(), link.size());
        if (length <= 0 || static_cast<size_t>(length) >= link.size()) break;
        link.resize(static_cast<size_t>(length));
        if (link[0] == '/') {
            target = link;
        } else {
            const size_t slash = target.rfind('/');
            target = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + link;
        }
    }
    return target;
}

namespace {
// Every write goes ahead.
class fs_NoFaults final : public FileWriteFaults {
public:
    int WriteFault(const std::string&) override { return 0; }
};
PortSlot<FileWriteFaults, fs_NoFaults> fs_faults{"FileWriteFaults", PortFill::kFallbackServes};
}  // namespace

FileWriteFaults* InstallFileWriteFaults(FileWriteFaults* faults) { return fs_faults.Install(faults); }

int FileWriteFault(const char* target) { return target ? fs_faults.Get().WriteFault(target) : 0; }

namespace {

// The process id in a temporary file's name ("<name>.~tw<pid>-<count>"), or 0
// when the name is not one of ours.
pid_t fs_TemporaryOwner(const char* name) {
    const char* mark = std::strstr(name, ".~tw");
    if (!mark) return 0;
    // The last mark counts: a user's own name may hold the text too.
    for (const char* next; (next = std::strstr(mark + 1, ".~tw"));) mark = next;
    const char* p = mark + 4;
    long long pid = 0;
    const char* digits = p;
    while (*p >= '0' && *p <= '9' && pid <= 0x7fffffff) pid = pid * 10 + (*p++ - '0');
    if (p == digits || *p != '-' || pid <= 0 || pid > 0x7fffffff) return 0;
    const char* count = ++p;
    while (*p >= '0' && *p <= '9') ++p;
    if (p == count || *p) return 0;
    return static_cast<pid_t>(pid);
}

// Each folder is swept once per process: the writes that follow are this
// process's own, and a folder of many outputs is not read again for each.
std::mutex fs_sweptLock;
std::unordered_set<std::string> fs_swept;

}  // namespace

void SweepStaleTemporariesOnce(const std::string& folder) {
    // "dir" and "dir/" are one folder: the start sweeps the settings' folders
    // as they are written, a write the folder of its target with the slash.
    std::string key = folder.empty() ? std::string(".") : folder;
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    {
        const std::lock_guard<std::mutex> hold(fs_sweptLock);
        if (!fs_swept.insert(key).second) return;
    }
    RemoveStaleTemporaries(key);
}

int RemoveStaleTemporaries(const std::string& folder) {
    const std::string base = folder.empty() ? std::string(".") : folder;
    DIR* dir = opendir(base.c_str());
    if (!dir) return 0;
    int removed = 0;
    while (const dirent* entry = readdir(dir)) {
        const pid_t owner = fs_TemporaryOwner(entry->d_name);
        if (owner <= 0 || owner == getpid()) continue;
        // Only a process that is certainly gone gives its files up: a pid
        // now used by another process (or one of another user, EPERM) keeps them.
        if (kill(owner, 0) == 0 || errno != ESRCH) continue;
        const std::string path = base + (base.back() == '/' ? "" : "/") + entry->d_name;
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        if (unlink(path.c_str()) == 0) ++removed;
    }
    closedir(dir);
    return removed;
}

int CheckWriteTarget(const std::string& target) {
    struct stat info;
    // A missing target is made new; one that cannot be examined is left to
    // the write, which then says why.
    if (target.empty() || stat(target.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return 0;
    return S_ISDIR(info.st_mode) ? kResultIsFolder : kResultNotRegularTarget;
}

int CreateTemporaryBeside(const std::string& target, std::string* temporary) {
    temporary->clear();
    if (const int refused = CheckWriteTarget(target)) {
        errno = refused == kResultIsFolder ? EISDIR : ENODEV;
        return -1;
    }
    const size_t slash = target.rfind('/');
    SweepStaleTemporariesOnce(slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1));
    // The process id and a count keep writers apart: several programs started
    // from one folder, or two compiles on two threads, replace the same files
    // at the same time.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temporary = target + ".~tw" + std::to_string(getpid()) + "-" + std::to_string(++counter);
        const int handle = open(temporary->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (handle >= 0 || errno != EEXIST) {
            if (handle < 0) temporary->clear();
            return handle;
        }
    }
    temporary->clear();
    errno = EEXIST;
    return -1;
}

namespace {

// The replaced file's blocks go free as its last name and descriptor go: for
// a file of some megabytes that is milliseconds of the file system's work,
// and where the file system gives freed blocks back to the disk at once (a
// mount with online discard, as virtual machines' disks often have) even a
// file of a few hundred bytes costs a wait for the disk of some milliseconds,
// three or four times in a batch run of a small circuit (its log written as
// it starts and ends, its numeric output replaced). The writer would wait for
// that; so any replaced file that holds data, held open across the rename, is
// closed on a thread that waits for nobody. An empty one has no blocks to free.
// A writer replacing thousands of files in a row would start as many threads:
// past a few at work at once, the writer lets its files go itself.
constexpr int kFsReleasingAtOnce = 8;
std::atomic<int> fs_releasing{0};

void fs_ReleaseElsewhere(int handle) {
    if (handle < 0) return;
    if (fs_releasing.fetch_add(1) < kFsReleasingAtOnce) {
        try {
            std::thread([handle] {
                close(handle);
                fs_releasing.fetch_sub(1);
            }).detach();
            return;
        } catch (const std::system_error&) {
        }
    }
    fs_releasing.fetch_sub(1);
    close(handle);
}

// A file put in place over an older one by renaming has the file system
// start writing its data at once, so that a crash cannot leave it empty where
// the old one was; and where the old one was still being written that way,
// letting it go waits for that write. A file the program can make again by
// running again (a batch log, numeric output) needs neither: with the two
// names exchanged in one step, readers see the old file or the new one as
// with a rename, and the old file, now under the temporary name, goes
// without its data ever having been written if it had not been yet. A batch
// log is replaced three times in a run, a few milliseconds apart. A large
// old file is still let go elsewhere, its blocks freed off the writer's way.
// kFsExchangeUnsupported: the names could not be exchanged (a file system
// that cannot, or the old file gone meanwhile) and the caller renames;
// otherwise 0 or the result of the failure.
constexpr int kFsExchangeUnsupported = -1;
constexpr off_t kFsReleasedElsewhere = off_t{1} << 20;

int fs_ExchangeIn(const char* temporary, const char* target, const struct stat& old) {
    const int replaced = old.st_size >= kFsReleasedElsewhere ? open(target, O_RDONLY | O_CLOEXEC | O_NONBLOCK) : -1;
    if (renameat2(AT_FDCWD, temporary, AT_FDCWD, target, RENAME_EXCHANGE) != 0) {
        if (replaced >= 0) close(replaced);
        return kFsExchangeUnsupported;
    }
    if (unlink(temporary) != 0) {
        // A folder took the target's name since it was examined: it gets its
        // name back and the file is not written, as a rename over it refuses.
        const int failure = errno;
        if (replaced >= 0) close(replaced);
        if (renameat2(AT_FDCWD, temporary, AT_FDCWD, target, RENAME_EXCHANGE) == 0) unlink(temporary);
        return failure == EISDIR ? kResultIsFolder : ErrnoToResult(failure);
    }
    fs_ReleaseElsewhere(replaced);
    return 0;
}

}  // namespace

int InstallTemporaryFile(const char* temporary, const char* target, bool keepSame, bool sync) {
    if (const int fault = FileWriteFault(target)) {
        unlink(temporary);
        return fault;
    }
    // Asked again here: a node may have taken the target's name since the
    // temporary file was made.
    if (const int refused = CheckWriteTarget(target ? target : "")) {
        unlink(temporary);
        return refused;
    }
    // Writing the same bytes again would only cost a wait for the disk.
    if (keepSame && fs_SameContents(temporary, target)) {
        unlink(temporary);
        return 0;
    }
    if (sync) {
        const int handle = open(temporary, O_RDONLY | O_CLOEXEC);
        if (handle < 0) return ErrnoToResult(errno);
        const int synced = fsync(handle) == 0 ? 0 : ErrnoToResult(errno);
        close(handle);
        if (synced) {
            unlink(temporary);
            return synced;
        }
    }
    struct stat old;
    const bool hadTarget = stat(target, &old) == 0 && S_ISREG(old.st_mode);
    if (hadTarget && old.st_nlink > 1) {
        const int code = fs_CopyInPlace(temporary, target);
        unlink(temporary);
        return code;
    }
    if (hadTarget) {
        chmod(temporary, old.st_mode & 07777);
        // Only the owner's own files or a privileged run may keep another
        // owner; a failure leaves the file the writer's, as a new file is.
        if (chown(temporary, old.st_uid, old.st_gid) != 0) chmod(temporary, old.st_mode & 0777);
    }
    if (hadTarget && !sync) {
        const int exchanged = fs_ExchangeIn(temporary, target, old);
        if (exchanged != kFsExchangeUnsupported) return exchanged;
    }
    const int replaced = hadTarget && old.st_size > 0 ? open(target, O_RDONLY | O_CLOEXEC | O_NONBLOCK) : -1;
    if (rename(temporary, target) != 0) {
        const int code = ErrnoToResult(errno);
        unlink(temporary);
        if (replaced >= 0) close(replaced);
        return code;
    }
    fs_ReleaseElsewhere(replaced);
    return 0;
}

int ReplaceFileContents(const char* path, std::string_view bytes) {
    if (!path || !*path) return kResultNoFileName;
    const std::string target = ResolveWriteTarget(path);
    if (const int refused = CheckWriteTarget(target)) {
        SetPendingText(path);
        return refused;
    }
    std::string temporary;
    const int handle = CreateTemporaryBeside(target, &temporary);
    if (handle < 0) return ErrnoToResult(errno);
    int code = fs_WriteAll(handle, bytes.data(), bytes.size());
    if (close(handle) != 0 && !code) code = ErrnoToResult(errno);
    if (code) {
        unlink(temporary.c_str());
        return code;
    }
    return InstallTemporaryFile(temporary.c_str(), target.c_str());
}
