// The SPICE text reader: turns the text of a SPICE circuit into logical
// statements (continuation lines joined, comments blanked, upper-cased),
// follows .INC files through a stack of open sources, keeps .SUBCKT blocks out
// of the main flow, stops at .END and hands every other statement to the
// handler that the dot-command and device-letter tables choose.
//
// The reader's state belongs to the compile session of one document, so two
// circuits read side by side never share a source stack or a word array.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "compiler/subcktindex.h"
#include "core/textfile.h"
#include "document/component_defs.h"

class CCTDoc;
struct SchematicObject;
struct SpiceStatementContext;

// ReadSpiceLine flags.
enum SpiceLineFlags : int {
    kSpiceLineRaw = 0x01,                 // keep line breaks, '+' marks and ';' comments; no upper-casing
    kSpiceLineDotOnly = 0x02,             // other statements are skipped (the text comes back empty)
    kSpiceLineKeepTrailing = 0x04,        // trailing blanks stay
    kSpiceLineNoTrailingComments = 0x08,  // comment lines after a statement are not absorbed
    kSpiceLineUpper = 0x10,               // upper-case even while an attribute dialog edits the text
};

// The result of a read at the end of the data.
constexpr int kResultEndOfSpiceText = 15007;
// The most sources open at once: the text itself and 14 nested includes.
constexpr int kMaxSpiceSources = 15;

// One open source of the stack: the stream and the name messages show.
struct SpiceSource {
    TextFile file;
    std::string name;
    int totalLines = 0;
};

// What the reader keeps between the statements of one compile.
// Where the parts of one compile were read, kept compactly (a large deck has
// a row set per part, and messages need only a few of them): the file names
// and statement texts are shared tables the entries index into.
class SpicePartRowTable {
public:
    // Records where `part` was read; a later record for the same part wins.
    void Add(const SchematicObject* part, const std::string& fileName, const char* statement, int32_t line);
    // The same for a statement just read from `source`: when that is a page of
    // a document and the statement reads back from where it began, it is not
    // copied (a large deck would hold its text twice); the rows read it again
    // from the page when asked.
    // `readThere`: the statement is what reading the source again from its
    // statement's start gives (the caller knows it was just read there).
    void Add(const SchematicObject* part, const std::string& fileName, const char* statement, int32_t line,
             const TextFile& source, bool readThere = false);
    // The "File:", "Text:" and "Line:" rows of `part`; empty when it has none.
    std::string Rows(const SchematicObject* part) const;
    bool empty() const { return entries_.empty(); }
    void clear();
    // Gives back the room kept for more records (the end of a reading).
    void ShrinkToFit();

private:
    // 16 bytes: the text runs to the next line feed, and the file is found
    // from the text's offset (files come in runs). With kInDocument set the
    // offset is the statement's in the document's page instead.
    struct Entry {
        const SchematicObject* part;
        uint32_t textOffset;  // into texts_
        int32_t line;         // from 0
    };
    static constexpr uint32_t kInDocument = 0x80000000u;
    struct FileRun {
        uint32_t textOffset;  // of the first text read from the file
        uint32_t file;        // into files_
    };
    const Entry* Find(const SchematicObject* part) const;

    std::vector<std::string> files_;
    std::vector<FileRun> fileRuns_;
    // Every text ends with a line feed.
    std::string texts_;
    // In record order until a look-up sorts them by part (stably: the last
    // record of a part is the last of its run).
    mutable std::vector<Entry> entries_;
    mutable size_t sorted_ = 0;
    // The page the statements kept as offsets were read from, and its length
    // then: a page edited since gives no text rather than another statement.
    CDoc* document_ = nullptr;
    const char* pageText_ = nullptr;  // while the reading lasts
    int page_ = -1;
    long pageLength_ = 0;
    std::string reread_;  // a statement read again to check it
};

class SpiceReaderState {
public:
    SpiceReaderState() = default;
    ~SpiceReaderState();
    SpiceReaderState(const SpiceReaderState&) = delete;
    SpiceReaderState& operator=(const SpiceReaderState&) = delete;

    // The source being read, null when idle.
    SpiceSource* Current() { return top >= 0 ? &sources[static_cast<size_t>(top)] : nullptr; }
    // Closes every open source from the top down; the index ends at -1.
    void CloseAll();

    std::array<SpiceSource, kMaxSpiceSources> sources;
    int top = -1;
    // The words the current statement was split into (handlers index them
    // from 0, the keyword); valid until the next split.
    std::vector<std::string> words;
    // Component definitions made for SPICE parts: kept as long as the session,
    // since the parts of an earlier compile may still point at them.
    std::vector<std::unique_ptr<ComponentDef>> definitions;
    int definitionCounter = 1;
    // The largest node number given to a SPICE node this compile.
    int largestNode = 0;
    // The reading context of the current ReadSpiceText (null outside it).
    SpiceStatementContext* context = nullptr;
    // The statement being handled (messages show it).
    std::string statement;
    // Takes `text` as the statement handled next, as just read from `file`
    // with kSpiceLineUpper.
    void TakeStatement(const std::string& text, const TextFile& file) {
        statement = text;
        statementFile_ = &file;
        statementStart_ = file.statementStart;
    }
    // Whether reading `file` again from where its last statement began gives
    // `statement`: the statement was that read.
    bool StatementReadFrom(const TextFile& file) const {
        return statementFile_ == &file && statementStart_ == file.statementStart && statementStart_ >= 0;
    }
    // A .LOADOP statement was read (the compile hands it to the analysis).
    bool loadOperatingPoint = false;
    // A Q, M or J part was made N-type and waits for its model's polarity.
    bool partPolarityPending = false;
    // Subcircuit definitions read once this compile, by name: the text from
    // the .SUBCKT line through its .ENDS, the scope that first read it and
    // the text's dialect. Later calls read that block alone.
    struct KeptDefinition {
        std::string text;
        int scope = 0;
        int dialect = 0;
    };
    std::unordered_map<std::string, KeptDefinition> keptDefinitions;
    // The texts the subcircuit searches of this compile have read, indexed.
    SubcktIndexCache subcktIndexes;
    // The instance scopes of the expansion by subcircuit name, in the order
    // made: where a block read before is looked for.
    std::unordered_map<std::string, std::vector<int>> scopesByName;
    // Where each part of this compile was read ("File:", "Text:" and "Line:"
    // rows): the set-up's messages about a part point at its line.
    SpicePartRowTable partRows;

private:
    const TextFile* statementFile_ = nullptr;
    long statementStart_ = -1;
};

// The length of the keyword of a statement whose words name files or folders
// (.INC, .INCLUDE, .LIB, .LIBRARY, .PATH, .MACRO): the names after it keep the
// case they were written in, since names on disk are case-sensitive. 0 for any
// other text.
int FileStatementKeywordLength(const char* text);
// Reads one logical statement of a source into `out` (upper-cased but for the
// message of a .WARNING and the names of a statement that names files): 0,
// 15007 when the source has no text left, or 15055 when memory ran out (the
// source is closed and the failure shown). A disk file is read into memory on
// the first call.
int ReadSpiceLine(TextFile& source, std::string& out, int flags);
// The capital std::toupper gives each byte under the locale of the moment: a
// read of many statements takes them from here, not through a library call
// for every character.
struct SpiceCapitals {
    SpiceCapitals();
    unsigned char of[256];
};
// The same, its capitals from the table (null: std::toupper).
int ReadSpiceLine(TextFile& source, std::string& out, int flags, const SpiceCapitals* capitals);
// Reads the rest of a disk file into the source's memory, so that statements
// are joined by looking ahead: 0 or 15002.
int LoadSpiceSource(TextFile& source);
// Sets the source's dialect tag: a document's own dialect, else the
// ";$SpiceType=" trailer among the last lines of the text, else the program's
// default (ambiguous when that is none either).
void DetectSpiceDialect(TextFile& source);

// Reads the whole SPICE text of a text circuit into the compile state: 0, or a
// result code (15055 after a shown message).
int ReadSpiceText(CCTDoc* document);
// At each compile start: closes every source and empties the word array;
// 0, or 15055 when the document has no compile session (memory).
int ResetSpiceReader(CCTDoc* document);
// From the release of the compile arrays: frees large words and closes the
// sources.
void ReleaseSpiceReader(CCTDoc* document);

// The reader state of a document's compile session (null when out of memory
// or for a null document).
SpiceReaderState* GetSpiceReader(CCTDoc* document);

// Splits a statement into words: runs of word characters (letters, digits and
// . $ % * + - / _), a braced group whole, a quoted text whole, and each other
// mark one word. The words go to the reader's word array.
void SplitStatementWords(const char* statement, std::vector<std::string>* words);

// ---- word readers on a statement cursor -------------------------------------------------------
// Each first skips blanks, ';' comments, '*' comment lines and '+'
// continuation marks. Words are std::strings: no length limit.

// The run of word characters at the cursor ("" when none).
std::string ReadFirstWord(const char*& cursor);
// The same, but a word that begins with '{' runs to its matching '}'.
std::string ReadWordOrGroup(const char*& cursor);
// The first word and up to `count` further words (fewer at the end).
std::vector<std::string> ReadWords(int count, const char*& cursor);
// A balanced {...} group at the cursor, braces included: 0, or 15055 after
// "%EExpecting '%s'." (11900) with "{" when none starts there and with "}"
// when it is not closed (shown in the scope).
int ReadBraceGroup(const char*& cursor, std::string* out, int scope);
// Every blank character becomes a space; in statement mode also comments and
// continuation marks.
void BlankSpiceText(std::string& text, bool statementMode);

// Pushes an include file onto the source stack of the read in progress:
// 0, or 15055 after a message (10907 when 15 sources are open already, a
// missing file by its file error).
int PushIncludeFile(SpiceStatementContext& context, const std::string& name);
// The file name of an .INC, .LIB or .PATH statement: the text after the
// keyword (after the path kind for .PATH: 0 DATA, 1 LIB or LIBRARY, 2 PIC or
// PICTURE, -1 other), trimmed, double quotes around it dropped. 15047 (the
// statement pending) when only one end carries a quote.
int ParseFileArgument(const char* statement, std::string* name, int* pathKind);
// Records the statement being read as the place of the first compile error.
void RecordSpiceSourceLocation(SpiceStatementContext& context);
// Shows a message about the statement being read, with its file, text and
// 1-based line, and records its place: 15055 (15060 in quiet mode).
int ReportSpiceStatementMessage(SpiceStatementContext& context, const char* statement, int id, const char* argument,
                                SchematicObject* part = nullptr);
// The rows of the statement a part of this compile was read from; empty for
// a part of no SPICE text.
std::string SpicePartRows(CCTDoc* document, const SchematicObject* part);
// The "File:", "Text:" and "Line:" rows of a message about the statement.
std::string SpiceStatementRows(const SpiceStatementContext& context, const char* statement);
// The same for a warning: shown with the rows, the place left unrecorded.
void ReportSpiceStatementWarning(SpiceStatementContext& context, const char* statement, int id, const char* argument);
// A file named by a statement as a full path: beside the file being read
// first, then along the library search path; the name itself when neither has it.
std::string ResolveSpiceFileName(SpiceStatementContext& context, const std::string& name);
// The same for a file named in a statement of the text at `includer`.
std::string ResolveIncludeFileName(const std::string& name, const std::string& includer);

// Word characters of SPICE names: letters, digits and . $ % * + - / _.
inline bool IsSpiceWordChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '$' ||
           c == '%' || c == '*' || c == '+' || c == '-' || c == '/' || c == '_';
}

// The reader's message texts (start-up; RegisterCompilerMessages calls it).
void RegisterSpiceReaderMessages();
