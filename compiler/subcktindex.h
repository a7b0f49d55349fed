// Where the statements that steer a search for a .SUBCKT block stand in one
// SPICE text: every .SUBCKT header, .ENDS, .END and .INC/.INCLUDE, with the
// number of blocks open before it and the line ends before it, as a reading
// from the text's start meets them. A search for a definition jumps from one
// such statement to the next one that concerns it instead of reading every
// statement between, so expanding N calls reads each text once, not N times.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/textfile.h"

class SubcktTextIndex {
public:
    enum Kind : uint8_t { kHeader, kEnds, kEnd, kInclude };
    struct Entry {
        long position;  // where the reading of the statement begins
        long lines;     // line ends before that position
        int depth;      // blocks open before the statement
        Kind kind;
    };

    // The text's own bytes, kept so that a later search can tell whether its
    // text is the one indexed.
    SubcktTextIndex(const char* text, long length);
    bool Indexes(const char* text, long length) const;

    // Entries are added in reading order; a header's name as the statement
    // wrote it (any case).
    void Add(const Entry& entry, const std::string& name);

    // The first entry at or after `position` that a search for the block
    // `name` must read when `base` is the depth at which that search's own
    // headers stand: a header of that name at depth `base`, an .ENDS that
    // closes the block holding it (depth `base`), an include read at depth
    // `base`, or any .END. Null when none comes before the end of the text.
    const Entry* NextStop(long position, int base, const std::string& name) const;

    // The blocks open and the line ends before `position`, which begins a
    // statement of a reading from the start (or is the end of the text).
    int DepthAt(long position) const;
    long LinesAt(long position) const;

    long Length() const { return static_cast<long>(text_.size()); }

private:
    size_t FirstEntryAt(long position) const;
    static std::string Key(int depth, const std::string& name);

    std::string text_;
    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::vector<uint32_t>> headers_;  // by depth and folded name
    std::unordered_map<int, std::vector<uint32_t>> closers_;          // .ENDS and includes, by depth
    std::vector<uint32_t> ends_;                                      // .END
};

// The indexes one expansion built, one per distinct text searched: a deck's
// page, an included file, a library file; and the document pages it opened.
// A page's text stays where it is while the circuit compiles, so a page is
// known by where its text stands; a text read from disk is read anew by each
// search and known by its bytes.
class SubcktIndexCache {
public:
    // The index built for this text, else null. `pageText`: the text of a
    // document page, else a copy of a file's.
    SubcktTextIndex* Find(const char* text, long length, bool pageText) const;
    SubcktTextIndex* Keep(std::unique_ptr<SubcktTextIndex> index, const char* pageText);

    // A document page's text as the first search that opened it found it.
    const PageText* FindPage(const CDoc* document, int page) const;
    void KeepPage(const CDoc* document, int page, const PageText& text);

    void Clear() {
        indexes_.clear();
        pages_.clear();
    }

private:
    struct Kept {
        std::unique_ptr<SubcktTextIndex> index;
        const char* pageText;  // null for a file's text
    };
    struct Page {
        const CDoc* document;
        int page;
        PageText text;
    };
    std::vector<Kept> indexes_;
    std::vector<Page> pages_;
};
