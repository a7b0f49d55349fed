/*
 * Cuts SPICE text into logical statements and feeds them to the statement dispatcher.
 * ReadSpiceText prepares the reader state and opens the document's text as the bottom of a stack
 * of sources. sr_ReadLoop then takes one statement at a time from the top source, and
 * PushIncludeFile puts an included file on top, so its statements come before the rest of the
 * includer's. ReadSpiceLine does the joining, capitals and blanks that the word readers build on.
 * The location and row functions keep where each statement and part came from, for messages that
 * may be shown long after the read.
 */
#include "compiler/spicereader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "compiler/analysisstmts.h"
#include "compiler/defines.h"
#include "compiler/messages.h"
#include "compiler/outputstmts.h"
#include "compiler/session.h"
#include "compiler/spicedevices.h"
#include "compiler/spicetables.h"
#include "compiler/statements.h"
#include "compiler/support.h"
#include "core/chars.h"
#include "core/desktop.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/properties.h"
#include "core/result.h"
#include "document/ctdoc.h"
#include "document/pages.h"
#include "models/lookup.h"
#include "models/modelstmt.h"
#include "shell/document.h"

namespace {

constexpr int kSrMsgUnknownCommand = 10905;
constexpr int kSrMsgTooManyIncludes = 10907;
constexpr int kSrMsgEndsOutside = 10931;
constexpr int kSrMsgMissingEnds = 10918;
constexpr int kSrMsgMissingQuotes = 15047;

// clang-format off
const MessageRow kSrMessageRows[] = {
    {10905, "%EUnknown command."},
    {10907, "%EToo many .includes."},
    {10908, "%EMissing nodes."},
    {10931, "%E.Ends statement Found outside of a .Subckt."},
    {11961, "%W.SAVE is not needed: every quantity a run uses is kept."},
    {15047, "%EMissing Quotes in %s."},
};
// clang-format on

constexpr char kExtensionTag[] = ";$TWE";
// The terminating zero is not counted, so the comparison covers the five characters of the tag.
constexpr size_t kExtensionTagLength = sizeof kExtensionTag - 1;
constexpr char kDialectKey[] = ";$SpiceType=";
// The trailer of a text file is a handful of ";$" lines at its end.
constexpr int kTrailerLinesSearched = 32;

// Codes 9 to 13 are tab, line feed, vertical tab, form feed and carriage return. The test does not
// depend on the locale and is defined for negative char values, which isspace is not.
bool sr_IsBlank(char c) { return c == ' ' || (c >= 9 && c <= 13); }

// The length is tested first, so a tag cut off by the end of the text is no match and the
// comparison stays within the buffer.
bool sr_StartsWithTag(const char* text, long available) {
    return available >= static_cast<long>(kExtensionTagLength) &&
           CompareNoCaseN(text, kExtensionTag, kExtensionTagLength) == 0;
}

// Reads the rest of a disk file into memory, so that statements can be joined
// by looking ahead.
int sr_LoadStream(TextFile& source) {
    // A source that already has its text, or has no stream, is left as it is, so callers may ask
    // more than once.
    if (source.buffer || !source.stream) return 0;
    // Reading starts where the stream stands, not at the start of the file. This offset is taken
    // before the reads move it and becomes the file position of the buffer's first byte; a failed
    // ftell gives -1 and is stored as 0.
    const long here = std::ftell(source.stream);
    std::string bytes;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, source.stream)) > 0) bytes.append(chunk, got);
    // One byte more than the text, for a terminating zero that bufferLength does not count.
    char* block = static_cast<char*>(MemAlloc(bytes.size() + 1));
    if (!block) return kResultNoMemory;
    std::memcpy(block, bytes.data(), bytes.size());
    block[bytes.size()] = 0;
    source.AttachMemory(block, static_cast<long>(bytes.size()), true);
    source.bufferBase = here < 0 ? 0 : here;
    // Positions count from the start of the buffer from here on, not from the start of the file.
    source.readPosition = 0;
    return 0;
}

// Counts line feeds plus one, so "a\nb" and "a\n" both give 2 and an empty buffer gives 1. A
// source without a buffer gives 0.
int sr_CountLines(const TextFile& source) {
    if (!source.buffer) return 0;
    int lines = 1;
    for (long i = 0; i < source.bufferLength; ++i)
        if (source.buffer[i] == '\n') ++lines;
    return lines;
}

void sr_TrimTrailing(std::string& text) {
    size_t end = text.size();
    while (end > 0 && sr_IsBlank(text[end - 1])) --end;
    text.resize(end);
}

// A folder fails here even though it exists; sr_PathExists accepts it.
bool sr_FileExists(const std::string& path) {
    struct stat info;
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Something is there, file or not: the reader then says what is wrong with it
// rather than that it is missing.
bool sr_PathExists(const std::string& path) {
    struct stat info;
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

}  // namespace

void RegisterSpiceReaderMessages() {
    RegisterMessages(kSrMessageRows, static_cast<int>(sizeof(kSrMessageRows) / sizeof(kSrMessageRows[0])));
}

// ---- the reader state ----------------------------------------------------------------------------

SpiceReaderState::~SpiceReaderState() { CloseAll(); }

void SpiceReaderState::CloseAll() {
    for (int i = kMaxSpiceSources - 1; i >= 0; --i) {
        SpiceSource& source = sources[static_cast<size_t>(i)];
        // A source can be marked closed and still hold an attached buffer, so either sign is
        // enough to close it.
        if (source.file.mode != TextFile::kClosed || source.file.buffer) source.file.Close();
        source.name.clear();
        source.totalLines = 0;
    }
    // A top of -1 means that no source is open; 0 is the document's own text and higher values are
    // included files.
    top = -1;
}

SpiceReaderState* GetSpiceReader(CCTDoc* document) {
    CompileSession* session = GetCompileSession(document);
    return session ? &session->reader : nullptr;
}

// Brings the reader back to its starting state before a compile. Without a session there is
// nothing to reset, which is reported as out of memory.
int ResetSpiceReader(CCTDoc* document) {
    SpiceReaderState* reader = GetSpiceReader(document);
    if (!reader) {
        ReportCompileOutOfMemory();
        return kResultShown;
    }
    reader->CloseAll();
    reader->words.clear();
    reader->partRows.clear();
    reader->definitionCounter = 1;
    reader->largestNode = 0;
    reader->loadOperatingPoint = false;
    // Every node of a text circuit comes from its text: the names of the last
    // compile would give stale numbers.
    if (document->Kind() == kDocText) {
        document->build.nodeNames.clear();
        // GetSpiceReader above already got its state from this session, so the pointer is used
        // without another test.
        GetCompileSession(document)->nodes.Clear();
    }
    return 0;
}

// Closes the sources and empties the lookup tables but keeps partRows, so SpicePartRows can still
// describe parts in later messages.
void ReleaseSpiceReader(CCTDoc* document) {
    CompileSession* session = FindCompileSession(document);
    if (!session) return;
    SpiceReaderState& reader = session->reader;
    reader.CloseAll();
    reader.subcktIndexes.Clear();
    reader.scopesByName.clear();
    // One long statement must not hold on to its memory.
    for (std::string& word : reader.words)
        if (word.capacity() > 100) std::string().swap(word);
    reader.words.clear();
}

int LoadSpiceSource(TextFile& source) { return sr_LoadStream(source); }

// ---- logical lines -------------------------------------------------------------------------------

SpiceCapitals::SpiceCapitals() {
    // The table is filled once per read, so capitals cost one lookup per byte instead of a toupper
    // call. It must be indexed with an unsigned byte.
    for (int c = 0; c < 256; ++c) of[c] = static_cast<unsigned char>(std::toupper(c));
}

int FileStatementKeywordLength(const char* text) {
    // The longer spellings come before the shorter ones that begin them, so that .INC cannot be
    // taken for the keyword of an .INCLUDE statement.
    for (const int keyword : {kDotInclude, kDotInc, kDotLibrary, kDotLib, kDotPath, kDotMacro})
        if (const int length = MatchDotKeyword(text, keyword)) return length;
    return 0;
}

int ReadSpiceLine(TextFile& source, std::string& out, int flags) { return ReadSpiceLine(source, out, flags, nullptr); }

// First finds how far the statement reaches, then moves the read position there, and last cleans
// up a copy in `out`. For "R1 1 0\n+ 1K\nC1 2 0" the first call takes everything before the C at
// offset 12 and advances the line counter by 2. It returns kResultEndOfSpiceText when no text is
// left and kResultShown when loading failed; a result of 0 may still come with an empty `out`.
int ReadSpiceLine(TextFile& source, std::string& out, int flags, const SpiceCapitals* capitals) {
    out.clear();
    if (!source.buffer && source.stream && sr_LoadStream(source)) {
        // With the source closed, a caller that goes on regardless finds no text instead of trying
        // the load again.
        source.Close();
        ReportCompileOutOfMemory();
        return kResultShown;
    }
    const char* text = source.buffer;
    const long length = source.bufferLength;
    long position = source.readPosition;
    if (!text || position >= length) return kResultEndOfSpiceText;

    // Saved before the loop below advances the counter, so it is the statement's first line,
    // counted from 0. The message rows add 1 when they show it.
    source.statementLine = source.lineCounter;
    while (position < length && (text[position] == ' ' || text[position] == '\t')) ++position;
    const long start = position;
    source.statementStart = start;
    // A line that opens with the extension tag begins with ';' but is not treated as a comment
    // here.
    const bool commentStatement = position < length && (text[position] == ';' || text[position] == '*') &&
                                  !sr_StartsWithTag(text + position, length - position);
    // A run of comment or empty lines after the statement, which flag 0x08
    // leaves to the next read.
    const bool cutTrailingRun = (flags & kSpiceLineNoTrailingComments) && !commentStatement;
    long runStart = -1;
    int runLine = 0;
    long end = length;
    for (long i = start; i < length; ++i) {
        if (text[i] != '\n') continue;
        ++source.lineCounter;
        // Blanks at the start of the next line are passed over before its first character is
        // judged, so an indented '+' still continues the statement.
        long next = i + 1;
        while (next < length && (text[next] == ' ' || text[next] == '\t')) ++next;
        // Nothing but blanks follows, so the statement takes the rest of the text and `end` keeps
        // its starting value.
        if (next >= length) break;
        const char c = text[next];
        // Empty and comment lines join as well, because a '+' line may still come after them and
        // belong to this statement.
        const bool joins = c == '\r' || c == '\n' || c == '+' || c == ';' || c == '*';
        if (!joins) {
            end = next;
            break;
        }
        if (cutTrailingRun) {
            // A continuation shows that the comments before it lay inside the statement, so the
            // remembered run is dropped.
            if (c == '+') {
                runStart = -1;
            } else if (runStart < 0) {
                // The start and number of the first line of the run are kept together, so that
                // position and line counter can both go back to it.
                runStart = i + 1;
                runLine = source.lineCounter;
            }
        }
        // The loop's own increment lands on `next`. If that is a line feed it is handled and
        // counted as the end of an empty line.
        i = next - 1;
    }
    // With the flag set, "R1 1 0 1K\n* note\nC1" ends its first statement at offset 10, before the
    // comment, and the counter goes back from 2 to 1. Without the flag the statement ends at
    // offset 17.
    if (runStart > start) {
        end = runStart;
        source.lineCounter = runLine;
    }
    // The position moves before the dot test below, so a statement that the test turns away is
    // still consumed and the next call goes on after it.
    source.readPosition = end;
    if ((flags & kSpiceLineDotOnly) && (start >= length || text[start] != '.')) return 0;

    out.assign(text + start, static_cast<size_t>(end - start));
    // Carriage returns become blanks before the statement is normalised, so that line feeds alone
    // mark its line ends.
    for (char& c : out)
        if (c == '\r') c = ' ';
    const bool raw = (flags & kSpiceLineRaw) != 0;
    NormalizeStatementText(out.data(), out.size(), raw);
    if (!(flags & kSpiceLineKeepTrailing)) sr_TrimTrailing(out);
    if (raw) return 0;

    // A .WARNING keeps the case of its message, and a statement that names
    // files or folders the case of its names: names on disk are case-sensitive.
    const size_t lead = out.find_first_not_of(" \t\r\n\v\f");
    // Characters from this index on keep their case. ".inc Parts/Amp.lib" becomes ".INC
    // Parts/Amp.lib", because the limit stands just after the keyword.
    size_t upperEnd = out.size();
    if (lead != std::string::npos && out[lead] == '.') {
        // The 8 is the length of ".WARNING" with its dot.
        if (MatchDotKeyword(out.c_str() + lead, kDotWarning)) upperEnd = lead + 8;
        else if (const int keyword = FileStatementKeywordLength(out.c_str() + lead))
            upperEnd = lead + static_cast<size_t>(keyword);
    }
    // Capitals and blanks in one pass: each is a map of the byte alone.
    for (size_t i = 0; i < out.size(); ++i) {
        // A plain char can be negative, which would index before the table and is not a valid
        // argument for toupper.
        const auto byte = static_cast<unsigned char>(out[i]);
        char c = static_cast<char>(byte);
        if (i < upperEnd) c = static_cast<char>(capitals ? capitals->of[byte] : std::toupper(byte));
        if (sr_IsBlank(c)) c = ' ';
        out[i] = c;
    }
    const size_t first = out.find_first_not_of(' ');
    // A statement that has become all blanks comes back as an empty string with result 0, so
    // callers must expect empty statements; sr_ReadLoop passes over them.
    if (first == std::string::npos) {
        out.clear();
        return 0;
    }
    out.erase(0, first);
    if (!(flags & kSpiceLineKeepTrailing)) sr_TrimTrailing(out);
    return 0;
}

// The first source that gives a dialect wins: the circuit document's own setting, or for a file
// without a document its trailer, then the preferences, and last the ambiguous dialect. A document
// of another class goes straight to the preferences.
void DetectSpiceDialect(TextFile& source) {
    int dialect = kSpiceDialectNone;
    if (auto* document = dynamic_cast<CCTDoc*>(source.document)) {
        dialect = document->dialect;
    } else if (!source.document) {
        // When the text cannot be loaded, the source keeps the dialect value it had.
        if (!source.buffer && source.stream && sr_LoadStream(source)) return;
        // The trailer is a group of ";$" lines at the end; its key may sit on
        // any of them, so the last lines are searched, not a fixed byte count.
        long lineEnd = source.bufferLength;
        // Walks backwards from the end of the text. When the text ends in a line feed, the empty
        // piece after it is the first of the lines counted.
        for (int line = 0; line < kTrailerLinesSearched && lineEnd > 0 && source.buffer; ++line) {
            long lineStart = lineEnd;
            while (lineStart > 0 && source.buffer[lineStart - 1] != '\n') --lineStart;
            const std::string text(source.buffer + lineStart, static_cast<size_t>(lineEnd - lineStart));
            const size_t lead = text.find_first_not_of(" \t");
            if (lead != std::string::npos &&
                CompareNoCaseN(text.c_str() + lead, kDialectKey, sizeof kDialectKey - 1) == 0) {
                // What follows the key is cut at the line end and freed of blanks on both sides,
                // so a CR LF ending does not get into the dialect name.
                std::string value = text.substr(lead + sizeof kDialectKey - 1);
                value.resize(value.find_first_of("\r\n") == std::string::npos ? value.size()
                                                                              : value.find_first_of("\r\n"));
                const size_t from = value.find_first_not_of(' ');
                value = from == std::string::npos ? "" : value.substr(from);
                sr_TrimTrailing(value);
                dialect = ParseSpiceDialect(value.c_str());
                break;
            }
            // Steps onto the line feed that ends the line before, which leaves it out of that
            // line's text. At the start of the text 0 ends the loop.
            lineEnd = lineStart > 0 ? lineStart - 1 : 0;
        }
    }
    // Both values stand for "not set", here and in the preferences.
    if (dialect == kSpiceDialectNone || dialect == 0) {
        dialect = Prefs().spiceType;
        if (dialect == kSpiceDialectNone || dialect == 0) dialect = kSpiceDialectAmbiguous;
    }
    source.spiceDialect = dialect;
}

// ---- words -----------------------------------------------------------------------------------------

void SplitStatementWords(const char* statement, std::vector<std::string>* words) {
    // Each word is a brace group, a quoted text, a run of word characters or one single other
    // character. Braces and quotes stay on the words, so "R1 {2 * K}" gives "R1" and "{2 * K}". A
    // null statement gives no words.
    words->clear();
    const char* p = statement ? statement : "";
    while (*p) {
        while (sr_IsBlank(*p)) ++p;
        if (!*p) break;
        const char* start = p;
        if (*p == '{') {
            p = SkipBracketGroup(p, '{', '}');
        } else if (*p == '"') {
            // A quote without a partner takes the rest of the statement as one word; this is not
            // reported here.
            ++p;
            while (*p && *p != '"') ++p;
            if (*p) ++p;
        } else if (IsSpiceWordChar(*p)) {
            while (IsSpiceWordChar(*p)) ++p;
        } else {
            // A character of no other kind becomes a word of its own, so that the loop moves
            // forward on each turn.
            ++p;
        }
        words->emplace_back(start, p);
    }
}

// ---- word readers ----------------------------------------------------------------------------------

namespace {

// Blanks, comments and continuation marks, line ends included.
const char* sr_SkipStatementBlanks(const char* p) {
    // SkipSpiceBlanks may stop in front of a character that still counts as blank here. The loop
    // steps over it and asks again until it rests on a non-blank or on the terminating zero.
    for (;;) {
        p = SkipSpiceBlanks(p, true);
        if (!sr_IsBlank(*p)) return p;
        ++p;
    }
}

}  // namespace

// An empty result means that the text has ended or that a character outside the word set is next.
// The cursor has then still moved past the blanks and stands on that character.
std::string ReadFirstWord(const char*& cursor) {
    cursor = sr_SkipStatementBlanks(cursor);
    const char* start = cursor;
    while (IsSpiceWordChar(*cursor)) ++cursor;
    return std::string(start, cursor);
}

// As ReadFirstWord, but a brace group counts as one word and keeps its braces, so an expression
// with blanks inside comes back whole.
std::string ReadWordOrGroup(const char*& cursor) {
    cursor = sr_SkipStatementBlanks(cursor);
    if (*cursor != '{') return ReadFirstWord(cursor);
    const char* start = cursor;
    cursor = SkipBracketGroup(cursor, '{', '}');
    return std::string(start, cursor);
}

// Returns up to count + 1 words: a count of 2 on "A B C D" gives A, B and C and leaves the cursor
// after C. The first word is stored even when empty, so the result has at least one element; the
// later ones stop at the first empty word.
std::vector<std::string> ReadWords(int count, const char*& cursor) {
    std::vector<std::string> words;
    words.push_back(ReadFirstWord(cursor));
    for (int i = 0; i < count; ++i) {
        std::string word = ReadFirstWord(cursor);
        if (word.empty()) break;
        words.push_back(std::move(word));
    }
    return words;
}

// The cursor moves only on success. On failure it stays where it was, `out` is empty and the
// message names the brace that was not found.
int ReadBraceGroup(const char*& cursor, std::string* out, int scope) {
    out->clear();
    const char* p = cursor;
    p = sr_SkipStatementBlanks(p);
    if (*p != '{') return ReportCompilerMessage(nullptr, scope, nullptr, 11900, "{");
    const char* start = p;
    bool unclosed = false;
    p = SkipBracketGroup(p, '{', '}', &unclosed);
    if (unclosed) return ReportCompilerMessage(nullptr, scope, nullptr, 11900, "}");
    out->assign(start, p);
    cursor = p;
    return 0;
}

// Overwrites characters without changing the length, so offsets into the text stay valid. In
// statement mode comments and continuation marks become blanks too; otherwise just the blank
// characters are replaced.
void BlankSpiceText(std::string& text, bool statementMode) {
    const char* base = text.c_str();
    for (size_t i = 0; i < text.size();) {
        if (!statementMode) {
            if (sr_IsBlank(text[i])) text[i] = ' ';
            ++i;
            continue;
        }
        // The length of the skip is measured by pointer difference from the same base. Writing
        // into the text does not move it, since its size stays the same.
        const size_t skipped = static_cast<size_t>(sr_SkipStatementBlanks(base + i) - (base + i));
        if (!skipped) {
            ++i;
            continue;
        }
        for (size_t k = i; k < i + skipped; ++k) text[k] = ' ';
        i += skipped;
    }
}

// ---- sources and locations ------------------------------------------------------------------------

void RecordSpiceSourceLocation(SpiceStatementContext& context) {
    SourceLocation* recorded = CompileErrorLocation(context.document);
    // A place already recorded is kept, so when several messages follow each other the first one
    // decides where the user is taken.
    if (!recorded || recorded->kind != kLocationNone) return;
    SourceLocation& location = *recorded;
    location.kind = kLocationText;
    // The statement's line: the text shown may not be the bytes read (an
    // included file opens with its line ends made CR LF), so the position is
    // found in the editor when the place is shown.
    location.line = context.line;
    location.position = 0;
    location.page = context.page;
    location.lineSwitch = 0;
    // A statement from an included file has no place in the document, so the path alone says where
    // it is.
    location.document = context.fromInclude ? nullptr : context.document;
    CopyTextBounded(location.path, context.fileName.c_str(), sizeof location.path);
}

// Takes the file or folder name from a statement, without its keyword and quotes. .PATH LIB "My
// Parts" gives kind 1 and the name My Parts, with the blank kept. For other keywords pathKind
// stays -1.
int ParseFileArgument(const char* statement, std::string* name, int* pathKind) {
    name->clear();
    if (pathKind) *pathKind = -1;
    const char* p = statement ? statement : "";
    while (sr_IsBlank(*p)) ++p;
    const char* keyword = p;
    while (*p && !sr_IsBlank(*p)) ++p;
    const std::string word(keyword, p);
    if (CompareNoCase(word.c_str(), ".PATH") == 0) {
        while (sr_IsBlank(*p)) ++p;
        const char* kindStart = p;
        while (*p && !sr_IsBlank(*p)) ++p;
        const std::string kind(kindStart, p);
        // An unknown kind leaves -1 but is still taken off the text, so the name is what follows
        // it.
        int found = -1;
        if (CompareNoCase(kind.c_str(), "DATA") == 0) found = 0;
        if (CompareNoCase(kind.c_str(), "LIB") == 0 || CompareNoCase(kind.c_str(), "LIBRARY") == 0) found = 1;
        if (CompareNoCase(kind.c_str(), "PIC") == 0 || CompareNoCase(kind.c_str(), "PICTURE") == 0) found = 2;
        if (pathKind) *pathKind = found;
    }
    std::string rest(p);
    auto trim = [](std::string& text) {
        const size_t first = text.find_first_not_of(" \t\r\n\v\f");
        if (first == std::string::npos) {
            text.clear();
            return;
        }
        text.erase(0, first);
        sr_TrimTrailing(text);
    };
    trim(rest);
    const bool opens = !rest.empty() && rest.front() == '"';
    // The size test keeps a lone quote from counting as both its opening and its closing mark.
    const bool closes = rest.size() > 1 && rest.back() == '"';
    if (opens != closes || (rest.size() == 1 && opens)) {
        // The pending text is what the message for this result shows in place of its %s.
        SetPendingText(statement);
        return kSrMsgMissingQuotes;
    }
    if (opens) {
        rest = rest.substr(1, rest.size() - 2);
        // Blanks just inside the quotes go as well, so a quoted blank text gives an empty name
        // with result 0.
        trim(rest);
    }
    *name = rest;
    return 0;
}

namespace {

// The name of an include file as a full path: next to the file that includes
// it first, then along the library search path.
std::string sr_ResolveIncludeName(const std::string& name, const std::string& includer) {
    if (name.empty()) return name;
    // A full path is not searched for; it just goes through MatchFileCase.
    if (name[0] == '/') return MatchFileCase(name);
    const size_t slash = includer.rfind('/');
    // Stays empty when the includer's name has no folder, and the existence test at the end then
    // fails for it.
    std::string beside;
    if (slash != std::string::npos) {
        beside = MatchFileCase(includer.substr(0, slash + 1) + name);
        if (sr_FileExists(beside)) return beside;
    }
    char buffer[kPathSize];
    CopyTextBounded(buffer, name.c_str(), sizeof buffer);
    if (FindFileOnPaths(buffer, kPathLibrary) == 0) return buffer;
    char folder[kPathSize];
    for (int index = 0; GetPathListEntry(kPathLibrary, folder, index); ++index) {
        const std::string candidate = MatchFileCase(std::string(folder) + "/" + name);
        if (sr_FileExists(candidate)) return candidate;
    }
    // No file anywhere, but something by that name beside the includer: the
    // reader says what it is rather than that nothing is there.
    if (sr_PathExists(beside)) return beside;
    // A name that was not found goes back as given. PushIncludeFile then refuses it, since it has
    // no leading slash.
    return name;
}

// Builds the File, Text and Line rows shown with a message. Just the first line of the statement
// is used, as a line feed would break the rows, and a stored line of 11 is shown as 12.
std::string sr_Rows(const SpiceStatementContext& context, const char* statement) {
    std::string text = statement ? statement : "";
    const size_t lineFeed = text.find('\n');
    if (lineFeed != std::string::npos) text.resize(lineFeed);
    return "File:\t" + context.fileName + "\nText:\t" + text + "\nLine:\t" + std::to_string(context.line + 1) + "\n";
}

}  // namespace

// Records the error place before reporting, which ReportSpiceStatementWarning does not do. The
// result is the report's own code, which callers return to end the read.
int ReportSpiceStatementMessage(SpiceStatementContext& context, const char* statement, int id, const char* argument,
                                SchematicObject* part) {
    RecordSpiceSourceLocation(context);
    const std::string rows = sr_Rows(context, statement);
    return ReportCompilerMessage(part, context.scope, rows.c_str(), id, argument ? argument : "");
}

// Gives an empty string when there is no document, no session or no entry for the part, so the
// result can be used without a test.
std::string SpicePartRows(CCTDoc* document, const SchematicObject* part) {
    SpiceReaderState* reader = document ? GetSpiceReader(document) : nullptr;
    return reader ? reader->partRows.Rows(part) : std::string();
}

void SpicePartRowTable::Add(const SchematicObject* part, const std::string& fileName, const char* statement,
                            int32_t line) {
    // Parts come file by file, so the last name is nearly always the one.
    if (fileRuns_.empty() || files_[fileRuns_.back().file] != fileName) {
        // A name is stored once, but each change of file starts a new run. Parts from files A, B
        // and A again give two names and three runs.
        const auto known = std::find(files_.begin(), files_.end(), fileName);
        const auto file = static_cast<uint32_t>(known - files_.begin());
        if (known == files_.end()) files_.push_back(fileName);
        // The run starts at the present end of the texts, so it must be added before the part's
        // own text is appended. Rows relies on this to find the file from a text offset.
        fileRuns_.push_back(FileRun{static_cast<uint32_t>(texts_.size()), file});
    }
    std::string_view text = statement ? statement : "";
    text = text.substr(0, text.find('\n'));
    // The entry keeps an offset instead of a pointer, because appending may move the texts. The
    // line feed added below marks where this text ends.
    entries_.push_back(Entry{part, static_cast<uint32_t>(texts_.size()), line});
    texts_.append(text);
    texts_ += '\n';
}

// Stores just an offset into the document's page when the statement can be read back from there,
// and otherwise copies the text through the other Add. This spares a large deck a second copy of
// its statements.
void SpicePartRowTable::Add(const SchematicObject* part, const std::string& fileName, const char* statement,
                            int32_t line, const TextFile& source, bool readThere) {
    // Only a document's page is there to read again, and one page per table:
    // the deck itself.
    const long offset = source.statementStart;
    bool pageText = source.document && source.buffer && !source.bufferOwned && source.bufferBase == 0;
    // The buffer must be the page itself, which the rows read again, not
    // text attached in its place.
    if (pageText && !document_) {
        TextFile page;
        page.OpenDocument(source.document, source.pageIndex, 0, 0);
        pageText = page.buffer == source.buffer && page.bufferLength == source.bufferLength;
    }
    // Once a page has been accepted, comparing buffer pointers is enough and the page is not
    // opened again for each part.
    if (pageText && document_) pageText = source.buffer == pageText_;
    // The offset shares its 32 bits with the kInDocument flag, so it must lie below that bit. The
    // file name must be the first one stored, because Rows shows files_.front() for entries of
    // this kind.
    if (pageText && offset >= 0 && offset < static_cast<long>(kInDocument) &&
        (!document_ || (document_ == source.document && page_ == source.pageIndex &&
                        pageLength_ == source.bufferLength)) &&
        (files_.empty() || files_.front() == fileName)) {
        const std::string_view whole = statement ? statement : "";
        const std::string_view wanted = whole.substr(0, whole.find('\n'));
        // A statement just read there reads back whole: it is the wanted
        // text when it has a single line.
        bool readsBack = readThere && wanted.size() == whole.size();
        if (!readThere) {
            // The statement may have been changed since it was read, so it is read again from its
            // offset and compared. When the two differ, the text is copied instead.
            TextFile file;
            file.AttachMemory(source.buffer, source.bufferLength, false);
            file.readPosition = offset;
            readsBack = ReadSpiceLine(file, reread_, kSpiceLineUpper) == 0 && std::string_view(reread_) == wanted;
        }
        if (readsBack) {
            if (files_.empty()) files_.push_back(fileName);
            document_ = source.document;
            pageText_ = source.buffer;
            page_ = source.pageIndex;
            pageLength_ = source.bufferLength;
            entries_.push_back(Entry{part, static_cast<uint32_t>(offset) | kInDocument, line});
            return;
        }
    }
    Add(part, fileName, statement, line);
}

void SpicePartRowTable::ShrinkToFit() {
    texts_.shrink_to_fit();
    entries_.shrink_to_fit();
    fileRuns_.shrink_to_fit();
}

// Sorts when first asked and then searches by halves. Adding an entry makes the size differ from
// sorted_, so the next search sorts again.
const SpicePartRowTable::Entry* SpicePartRowTable::Find(const SchematicObject* part) const {
    if (sorted_ != entries_.size()) {
        // A stable sort keeps entries of the same part in the order they were added. The search
        // takes the last of them, so the newest entry counts. std::less gives an order even for
        // pointers to unrelated objects, which the plain operator does not promise.
        std::stable_sort(entries_.begin(), entries_.end(),
                         [](const Entry& a, const Entry& b) { return std::less<>()(a.part, b.part); });
        sorted_ = entries_.size();
    }
    const auto after =
        std::upper_bound(entries_.begin(), entries_.end(), part,
                         [](const SchematicObject* p, const Entry& e) { return std::less<>()(p, e.part); });
    if (after == entries_.begin() || (after - 1)->part != part) return nullptr;
    return &*(after - 1);
}

std::string SpicePartRowTable::Rows(const SchematicObject* part) const {
    const Entry* entry = Find(part);
    if (!entry) return {};
    if (entry->textOffset & kInDocument) {
        // The page straight from the document: asking it for its text counts
        // the lines, which every message of a large deck would pay for.
        auto* document = dynamic_cast<CCTDoc*>(document_);
        // The page is looked up each time instead of using the stored buffer pointer, because the
        // document may have changed since the read.
        const PageRecord* page = document ? document->Page(page_) : nullptr;
        const char* pageText = nullptr;
        long length = 0;
        if (page && page->editor && !page->storedText) {
            pageText = TextEditor().GetTextBuffer(page->editor);
            length = pageText ? TextEditor().GetTextLength(page->editor) : 0;
        } else if (page && page->storedText) {
            pageText = page->storedText;
            // Looking one character past the expected length is enough to tell that the text has
            // grown, without measuring all of it.
            length = static_cast<long>(strnlen(pageText, static_cast<size_t>(pageLength_) + 1));
        }
        std::string text;
        // With a different length the stored offset may no longer point at the statement. The Text
        // row is then left empty, while File and Line are still given.
        if (pageText && length == pageLength_) {
            TextFile file;
            file.AttachMemory(const_cast<char*>(pageText), length, false);
            // The flag bit is taken off to get back the offset where the statement starts.
            file.readPosition = static_cast<long>(entry->textOffset & ~kInDocument);
            if (ReadSpiceLine(file, text, kSpiceLineUpper)) text.clear();
        }
        return "File:\t" + files_.front() + "\nText:\t" + text + "\nLine:\t" + std::to_string(entry->line + 1) + "\n";
    }
    // Finds the first run that starts after the offset; the one before it holds the text. With
    // runs at 0 and 40, offset 25 belongs to the first. The first run starts at 0, so there is a
    // run before the one found.
    const auto run = std::upper_bound(fileRuns_.begin(), fileRuns_.end(), entry->textOffset,
                                      [](uint32_t offset, const FileRun& r) { return offset < r.textOffset; });
    const size_t end = texts_.find('\n', entry->textOffset);
    return "File:\t" + files_[(run - 1)->file] + "\nText:\t" + texts_.substr(entry->textOffset, end - entry->textOffset) +
           "\nLine:\t" + std::to_string(entry->line + 1) + "\n";
}

// Forgets the page as well as the entries, so that the next part added may choose a page anew.
void SpicePartRowTable::clear() {
    document_ = nullptr;
    pageText_ = nullptr;
    page_ = -1;
    pageLength_ = 0;
    files_.clear();
    fileRuns_.clear();
    texts_.clear();
    entries_.clear();
    sorted_ = 0;
}

std::string SpiceStatementRows(const SpiceStatementContext& context, const char* statement) {
    return sr_Rows(context, statement);
}

void ReportSpiceStatementWarning(SpiceStatementContext& context, const char* statement, int id, const char* argument) {
    // No error location: a later error of the deck is the one to point at.
    const std::string rows = sr_Rows(context, statement);
    ReportCompilerMessage(nullptr, context.scope, rows.c_str(), id, argument ? argument : "");
}

std::string ResolveSpiceFileName(SpiceStatementContext& context, const std::string& name) {
    return sr_ResolveIncludeName(name, context.fileName);
}

std::string ResolveIncludeFileName(const std::string& name, const std::string& includer) {
    return sr_ResolveIncludeName(name, includer);
}

// Opens a file as the next source above the current one. The top is raised only once the file is
// loaded, so after a failure the includer is still current. After success the next statement comes
// from the new file, and the includer later goes on from its own read position.
int PushIncludeFile(SpiceStatementContext& context, const std::string& name) {
    SpiceReaderState* reader = GetSpiceReader(context.document);
    if (!reader) {
        ReportCompileOutOfMemory();
        return kResultShown;
    }
    const std::string statement = ".INC " + name;
    // The limit counts the document's own text too. A file that includes itself adds a source at
    // each level and ends here.
    if (reader->top + 1 >= kMaxSpiceSources)
        return ReportSpiceStatementMessage(context, statement.c_str(), kSrMsgTooManyIncludes, nullptr);
    const std::string path = sr_ResolveIncludeName(name, context.fileName);
    // A path accepted by IsOpenSourcePath passes even if nothing is on disk under it.
    if (path.empty() || path[0] != '/' || (!sr_PathExists(path) && !IsOpenSourcePath(path.c_str())))
        return ReportSpiceStatementMessage(context, statement.c_str(), kResultFileNotFound, name.c_str());
    SpiceSource& source = reader->sources[static_cast<size_t>(reader->top + 1)];
    int rc = source.file.OpenSource(path.c_str(), 0, 0, 0);
    // The text is loaded now, not at the first read, because sr_HasMoreLines takes a source
    // without a buffer for an exhausted one.
    if (!rc && !source.file.buffer) rc = sr_LoadStream(source.file);
    if (rc) {
        source.file.Close();
        if (rc == kResultNoMemory) {
            ReportCompileOutOfMemory();
            return kResultShown;
        }
        return ReportSpiceStatementMessage(context, statement.c_str(), rc, path.c_str());
    }
    source.name = path;
    source.totalLines = sr_CountLines(source.file);
    source.file.lineCounter = 0;
    ++reader->top;
    return 0;
}

// ---- reading a text ---------------------------------------------------------------------------------

namespace {

// True while the current source has text left; an exhausted include file is
// closed and the including source is asked.
bool sr_HasMoreLines(SpiceReaderState& reader) {
    // A loop, because an include may be the last statement of its own includer, so that several
    // sources run out together. The document's own text stays open at the bottom; ReadSpiceText
    // closes it.
    while (reader.top >= 0) {
        SpiceSource* source = reader.Current();
        if (source->file.buffer && source->file.readPosition < source->file.bufferLength) return true;
        if (reader.top == 0) return false;
        source->file.Close();
        source->name.clear();
        --reader.top;
    }
    return false;
}

// The comparison is exact, so the text must already be in capitals. The word must end there:
// ".ENDSX" is not ".ENDS". With endsAtSemicolon set, the word alone or before a ';' counts too.
bool sr_BeginsWithWord(const std::string& text, const char* word, bool endsAtSemicolon) {
    const size_t n = std::strlen(word);
    if (text.compare(0, n, word) != 0) return false;
    if (text.size() == n) return endsAtSemicolon;
    const char next = text[n];
    return sr_IsBlank(next) || (endsAtSemicolon && next == ';');
}

// Progress of a long text: one text per hundredth, shown when it changed.
void sr_ShowProgress(const SpiceSource& source, std::string* lastText) {
    const int total = source.totalLines;
    // Texts of up to 1000 lines show no progress, which also keeps total / 100 from being 0. With
    // 2500 lines the text is renewed at multiples of 25; a statement of several lines can jump
    // over one of them.
    if (total <= 1000 || !StatusBar().IsShown() || source.file.lineCounter % (total / 100) != 0) return;
    char text[96];
    std::snprintf(text, sizeof text, "Processing SPICE Line %d of %d (%d%%)", source.file.lineCounter, total,
                  static_cast<int>((source.file.lineCounter + 1.0) / total * 100.0));
    if (*lastText == text) return;
    *lastText = text;
    StatusBar().SetStatusText(text);
}

int sr_ReadLoop(SpiceReaderState& reader, SpiceStatementContext& context) {
    // Counts open .SUBCKT blocks over all sources together, so a block may open in one file and
    // close in another.
    int depth = 0;
    std::string statement;
    std::string lastProgress;
    // A block left open would swallow every statement after it unnoticed.
    std::string openBlock;
    SpiceStatementContext openContext;
    const SpiceCapitals capitals;
    while (sr_HasMoreLines(reader)) {
        SpiceSource* source = reader.Current();
        if (reader.top == 0) sr_ShowProgress(*source, &lastProgress);
        // An included file gets its dialect just before its first statement is read, from its own
        // trailer if that names one.
        if (source->file.spiceDialect == kSpiceDialectNone) DetectSpiceDialect(source->file);
        const int rc = ReadSpiceLine(source->file, statement, kSpiceLineUpper, &capitals);
        if (rc == kResultEndOfSpiceText) continue;
        // Out of memory (shown, the source closed): a half-read circuit must
        // not pass for a complete one.
        if (rc) return rc;
        // The context is filled again for each statement, because the one before may have put
        // another file on top or an included file may have ended.
        context.line = source->file.statementLine;
        context.page = source->file.pageIndex;
        context.fromInclude = reader.top > 0;
        context.fileName = source->name;
        context.dialect = source->file.spiceDialect;
        // The depth rises only when the word matches. Just the outermost block is remembered,
        // since nested ones are part of its body.
        if (sr_BeginsWithWord(statement, ".SUBCKT", false) && ++depth == 1) {
            openBlock = statement;
            openContext = context;
        }
        // The .ENDS of the outermost block brings the depth back to 0 and so goes on to the
        // dispatcher below, while its .SUBCKT line does not. An .ENDS without an open block gives
        // a negative depth and ends the read.
        if (sr_BeginsWithWord(statement, ".ENDS", true) && --depth < 0) {
            return ReportSpiceStatementMessage(context, statement.c_str(), kSrMsgEndsOutside, nullptr);
        }
        if (statement == ".END") {
            // In the document's own text .END stops the whole read, whatever follows it. In an
            // included file it ends just that file, and the includer goes on.
            if (reader.top == 0) break;
            source->file.Close();
            source->name.clear();
            --reader.top;
        }
        if (depth == 0 && !statement.empty()) {
            reader.TakeStatement(statement, source->file);
            // The handler gets the text itself and may write into it, as the next read fills the
            // string anew.
            const int handled = DispatchSpiceLine(context, statement.data());
            if (handled) return handled;
        }
    }
    if (depth > 0) {
        std::vector<std::string> words;
        SplitStatementWords(openBlock.c_str(), &words);
        // Reported with the context saved at the opening line, because by now the current one
        // stands at the end of the text.
        return ReportSpiceStatementMessage(openContext, openBlock.c_str(), kSrMsgMissingEnds,
                                           words.size() > 1 ? words[1].c_str() : "");
    }
    return 0;
}

}  // namespace

// Reads the whole text of a document into its circuit: scopes and tables first, then the
// statements, then the steps that need all of them, such as polarities, tolerances and curve rows.
// A null document is no error. A nonzero result means that the circuit is incomplete.
int ReadSpiceText(CCTDoc* document) {
    if (!document) return 0;
    SpiceReaderState* reader = GetSpiceReader(document);
    DefineTable* table = GetDefineTable(document);
    CircuitModels* models = GetCircuitModels(document);
    if (!reader || !table || !models) {
        ReportCompileOutOfMemory();
        return kResultShown;
    }
    if (table->highestScope < 1) {
        const int rc = InitRootScopes(document);
        if (rc) return rc;
    }
    SpiceStatementContext context;
    context.document = document;
    context.scope = table->highestScope;
    context.fileName = document->PathName();
    // The reader points to a local object from here until the pointer is set back to null below,
    // so no return may be put in between.
    reader->context = &context;
    reader->largestNode = 0;
    reader->partPolarityPending = false;
    // Numbering goes on from the highest node already named, so that new nodes do not share a
    // number with old ones. With no names it starts from 0.
    for (const NodeNameEntry& entry : document->build.nodeNames)
        if (entry.node > reader->largestNode) reader->largestNode = entry.node;

    // What the analysis and output statements fill starts empty, unless runs
    // in progress stand on it.
    const bool regenerating = document->build.regenerating != 0;
    if (!regenerating) BeginAnalysisStatements(document);
    reader->CloseAll();
    reader->top = 0;
    SpiceSource& main = reader->sources[0];
    // The first page is used if it holds text, else the first text page there is, and page 0 when
    // there is none.
    int page = document->PageKind(0) == kPageText ? 0 : document->GetFirstTextPage();
    if (page < 0) page = 0;
    main.file.OpenDocument(document, page, 0, 0);
    main.name = document->PathName();
    main.totalLines = sr_CountLines(main.file);

    if (main.file.spiceDialect == kSpiceDialectNone) DetectSpiceDialect(main.file);
    // The text reads in the document's dialect, else in the program's default.
    const int dialect = main.file.spiceDialect;
    // Comment and continuation lines right after the title are joined to it by this read and
    // skipped along with it.
    std::string title;
    ReadSpiceLine(main.file, title, kSpiceLineUpper);  // the title line is never a statement
    main.file.spiceDialect = dialect;

    // Kept only when progress will be shown, so that the status bar can go back to the text it had
    // before.
    const std::string savedStatus = main.totalLines > 1000 && StatusBar().IsShown() ? StatusBar().StatusText() : "";
    int rc = sr_ReadLoop(*reader, context);
    if (!rc && reader->partPolarityPending) {
        // A Q, M or J part whose P-type model lies in the master library (or
        // a library it names) must find it there: the master library joins
        // the list now, after the deck's own libraries, as it would at the end.
        // A master library that cannot be found is reported there.
        if (AddLibraryFile(models, "", 0, nullptr, false) != 0) ClearPendingMessage();
        // Must wait until the whole deck is read, since a .MODEL may stand after the part that
        // names it.
        rc = ResolvePartPolarities(document, 1);
    }
    // This and the following steps run only while the result is 0, so the first failure is the one
    // returned.
    if (!rc && !regenerating) MergeCurveRows(document);
    // The text's .DEFINE and .PARAM statements carry their tolerances too.
    for (int scope = 0; !rc && scope <= 1; ++scope) rc = PrepareDefineTolerances(table, scope);
    if (main.totalLines > 1000 && StatusBar().IsShown()) StatusBar().SetStatusText(savedStatus.c_str());
    // The sources are closed and the context is dropped after a failed read too, which is why the
    // result is tested only afterwards.
    reader->CloseAll();
    reader->context = nullptr;
    // The rows stay after the read, for messages about parts in later steps, so spare memory is
    // given back now.
    reader->partRows.ShrinkToFit();
    if (rc) return rc;
    if (!regenerating) {
        // Runs before the default curve rows are added, and a failure here returns without adding
        // them or the master library.
        if (int finished = FinishAnalysisStatements(document, context.opSeen)) return finished;
        AddDefaultCurveRows(document);
    }

    // The master library always ends the circuit's library list.
    rc = AddLibraryFile(models, "", 0, nullptr, false);
    return rc;
}
