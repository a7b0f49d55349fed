/*
 * Opens, reads and vets user files, reporting each outcome as an int code where 0 means success.
 * OpenInputFile checks the descriptor it has opened, ReadInputFile copies the stream into a
 * string, and ReadTextInput then passes those bytes to CheckTextBytes. CheckInputFile and
 * InputFileStream are built on the same lower steps, so they refuse the same kinds of file.
 * Nothing is kept between calls, and a caller that gets a FILE from OpenInputFile has to close it.
 */
#include "core/textinput.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/result.h"

int CheckTextBytes(std::string_view bytes) {
    // Byte-order marks first: a UTF-16 text holds NULs too, and saying its
    // encoding tells the user what to do about it.
    auto startsWith = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
    using namespace std::string_view_literals;
    // The sv literals keep their length, so the mark that begins with two NULs is compared over
    // all four bytes instead of ending at once as a C string would. A buffer shorter than a mark
    // does not match it.
    if (startsWith("\xFF\xFE"sv) || startsWith("\xFE\xFF"sv) || startsWith("\x00\x00\xFE\xFF"sv))
        return kResultWideText;
    if (bytes.find('\0') != std::string_view::npos) return kResultNotText;
    for (unsigned char c : bytes) {
        if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == 0x1A || c == 0x1B)
            continue;
        return kResultControlBytes;
    }
    return 0;
}

int OpenInputFile(const char* path, FILE** out, long long limit) {
    *out = nullptr;
    if (!path || !*path) return kResultNoFileName;
    // Non-blocking, so that opening a FIFO with no writer returns at once; the
    // kind is then read from the open file itself, not from a second look-up.
    errno = 0;
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int errorNumber = errno;
        if (errorNumber == EISDIR) return kResultIsFolder;
        return errorNumber == 0 ? kResultTooManyFiles : ErrnoToResult(errorNumber);
    }
    struct stat info {};
    int code = 0;
    if (::fstat(fd, &info) != 0)
        code = ErrnoToResult(errno);
    else if (S_ISDIR(info.st_mode))
        code = kResultIsFolder;
    else if (!S_ISREG(info.st_mode))
        code = kResultNotRegular;
    else if (static_cast<long long>(info.st_size) > limit)
        code = kResultTooLarge;
    if (!code) {
        // Non-blocking mode was needed only for the open, so the flag is removed before the
        // descriptor is handed over as an ordinary stream.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) code = ErrnoToResult(errno);
    }
    if (!code) {
        *out = ::fdopen(fd, "rb");
        // From here the stream owns the descriptor and fclose releases it; a failure falls through
        // to the close below instead.
        if (*out) return 0;
        code = errno ? ErrnoToResult(errno) : kResultTooManyFiles;
    }
    ::close(fd);
    return code;
}

int ReadInputFile(const char* path, std::string* bytes, long long limit) {
    bytes->clear();
    FILE* file = nullptr;
    if (int code = OpenInputFile(path, &file, limit)) return code;
    int code = 0;
    try {
        char chunk[65536];
        size_t got = 0;
        // The size was checked at the open; a file that grows meanwhile is
        // still read no further than the bound.
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
            // Tested before the append, so the string never grows past the limit. A file of
            // exactly limit bytes passes.
            if (static_cast<long long>(bytes->size() + got) > limit) {
                code = kResultTooLarge;
                break;
            }
            bytes->append(chunk, got);
        }
        if (!code && std::ferror(file)) code = kResultReadError;
    } catch (const std::bad_alloc&) {
        code = kResultNoMemory;
    } catch (const std::length_error&) {
        code = kResultNoMemory;
    }
    std::fclose(file);
    if (code) {
        bytes->clear();
        bytes->shrink_to_fit();
    }
    return code;
}

int ReadTextInput(const char* path, std::string* bytes, long long limit) {
    int code = ReadInputFile(path, bytes, limit);
    if (!code) code = CheckTextBytes(*bytes);
    if (code) {
        bytes->clear();
        bytes->shrink_to_fit();
    }
    return code;
}

bool IsEmptySpiceText(const char* text) {
    if (!text) return true;
    bool lineStart = true;
    bool inComment = false;
    for (const char* p = text; *p; ++p) {
        const char c = *p;
        if (c == '\n' || c == '\r') {
            lineStart = true;
            inComment = false;
            continue;
        }
        if (inComment || c == ' ' || c == '\t' || c == '\f' || c == '\v') continue;
        // Blanks leave lineStart set, so an indented "  * note" still counts as a comment, while
        // "R1" ends the scan with false at its first letter.
        if (lineStart && (c == '*' || c == ';')) {
            inComment = true;
            continue;
        }
        return false;
    }
    return true;
}

int CheckInputFile(const char* path) {
    FILE* file = nullptr;
    const int code = OpenInputFile(path, &file);
    if (!code) std::fclose(file);
    return code;
}

InputFileStream::InputFileStream(const std::string& path, long long limit) {
    std::string bytes;
    code = ReadInputFile(path.c_str(), &bytes, limit);
    if (code)
        setstate(std::ios::failbit);
    else
        str(std::move(bytes));
}
