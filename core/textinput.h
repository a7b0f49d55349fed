// The one gate every reader of a user's text passes: decks, included files,
// batch files, model and library files. A file is read only when it is a
// regular file of bounded size, and taken as text only when it is text; each
// refusal has its own message naming the file, so the user is never told
// "File not found" for something that is there, and a reader never blocks on
// a pipe or reads a device without end.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>

// The most bytes a text input may hold; the message for a larger one says so.
inline constexpr long long kTextInputLimit = 256LL * 1024 * 1024;

constexpr int kResultIsFolder = 15093;      // "%E'%s' is a folder, not a file."
constexpr int kResultNotRegular = 15094;    // "%E'%s' is not a regular file ..."
constexpr int kResultTooLarge = 15095;      // "%E'%s' is larger than 256 MB ..."
constexpr int kResultWideText = 15096;      // "%E'%s' is not a text file: it is encoded as UTF-16 ..."
constexpr int kResultControlBytes = 15097;  // "%E'%s' is not a text file: it holds control bytes."
constexpr int kResultEmptyText = 15098;     // "%E'%s' holds no circuit: its text is empty."

// True when a SPICE text holds no statement: every line blank or a comment.
bool IsEmptySpiceText(const char* text);

// 0 when the bytes can be read as text; else why not (15092, 15096, 15097).
// Tabs, line ends, form feeds, escapes and a DOS end-of-file mark are text.
int CheckTextBytes(std::string_view bytes);

// Opens a file for reading after checking what it is: no open that could
// block (a FIFO), a folder 15093, anything not a regular file 15094, larger
// than `limit` 15095; open failures as ErrnoToResult.
int OpenInputFile(const char* path, FILE** out, long long limit = kTextInputLimit);

// The whole file as bytes (binary files, or texts whose reader checks them
// itself): OpenInputFile's checks; a read failure is 15007, a file that grew
// past `limit` while read 15095. On failure `bytes` is left empty.
int ReadInputFile(const char* path, std::string* bytes, long long limit = kTextInputLimit);

// The whole file as text: OpenInputFile's checks, then CheckTextBytes; a read
// failure is 15007. On failure `bytes` is left empty.
int ReadTextInput(const char* path, std::string* bytes, long long limit = kTextInputLimit);

// 0 when `path` names a file the gate lets through (opened and closed again,
// so that a FIFO is never waited on); else OpenInputFile's code.
int CheckInputFile(const char* path);

// A user's file as an input stream, read whole through ReadInputFile: in place
// of std::ifstream, which would wait on a FIFO and read a device without end.
// A file the gate refuses, or one that cannot be read, gives a stream that has
// failed, and `code` says why.
class InputFileStream : public std::istringstream {
public:
    explicit InputFileStream(const std::string& path, long long limit = kTextInputLimit);
    int code = 0;
};
