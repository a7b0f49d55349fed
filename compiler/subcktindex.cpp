/*
 * Answers, for one SPICE text, where a search for a .SUBCKT block has to stop next, without
 * reading the statements between again. Add appends each entry to one list and files its number by
 * kind, with depth and name where they matter; NextStop, DepthAt and LinesAt then find their place
 * by binary search, so entries have to arrive in rising order of position. The cache holds the
 * finished indexes and page texts in plain vectors, searched from the front.
 */
#include "compiler/subcktindex.h"

#include <algorithm>
#include <cstring>

#include "core/chars.h"

SubcktTextIndex::SubcktTextIndex(const char* text, long length)
    : text_(text && length > 0 ? std::string(text, static_cast<size_t>(length)) : std::string()) {}

bool SubcktTextIndex::Indexes(const char* text, long length) const {
    if (length < 0 || static_cast<size_t>(length) != text_.size()) return false;
    return length == 0 || (text && std::memcmp(text, text_.data(), text_.size()) == 0);
}

std::string SubcktTextIndex::Key(int depth, const std::string& name) {
    // Names compare as CompareNoCase does: folded, up to a NUL.
    std::string key = std::to_string(depth);
    // The blank keeps depth and name apart: depth 1 with name "2X" gives "1 2x", while depth 12
    // with name "X" gives "12 x".
    key += ' ';
    for (char c : name) {
        if (!c) break;
        key += LowerChar(c);
    }
    return key;
}

void SubcktTextIndex::Add(const Entry& entry, const std::string& name) {
    const auto at = static_cast<uint32_t>(entries_.size());
    entries_.push_back(entry);
    switch (entry.kind) {
    case kHeader: headers_[Key(entry.depth, name)].push_back(at); break;
    case kEnds:
    case kInclude: closers_[entry.depth].push_back(at); break;
    case kEnd: ends_.push_back(at); break;
    }
}

size_t SubcktTextIndex::FirstEntryAt(long position) const {
    return static_cast<size_t>(std::lower_bound(entries_.begin(), entries_.end(), position,
                                                [](const Entry& entry, long at) { return entry.position < at; }) -
                               entries_.begin());
}

const SubcktTextIndex::Entry* SubcktTextIndex::NextStop(long position, int base, const std::string& name) const {
    const auto from = static_cast<uint32_t>(FirstEntryAt(position));
    // The entry count stands for "nothing found". Entry numbers rise with position, so the
    // smallest number among the three lists is the nearest statement.
    uint32_t best = static_cast<uint32_t>(entries_.size());
    const auto consider = [&](const std::vector<uint32_t>& list) {
        const auto it = std::lower_bound(list.begin(), list.end(), from);
        if (it != list.end()) best = std::min(best, *it);
    };
    if (const auto headers = headers_.find(Key(base, name)); headers != headers_.end()) consider(headers->second);
    if (const auto closers = closers_.find(base); closers != closers_.end()) consider(closers->second);
    consider(ends_);
    return best < entries_.size() ? &entries_[best] : nullptr;
}

int SubcktTextIndex::DepthAt(long position) const {
    const size_t next = FirstEntryAt(position);
    if (next == 0) return 0;
    const Entry& before = entries_[next - 1];
    // An entry holds the depth before its own statement, so the statement's effect is added here:
    // after a header met at depth 0 the depth is 1, after its .ENDS it is 0 again.
    return before.depth + (before.kind == kHeader ? 1 : before.kind == kEnds ? -1 : 0);
}

long SubcktTextIndex::LinesAt(long position) const {
    position = std::clamp(position, 0L, Length());
    size_t next = FirstEntryAt(position);
    if (next < entries_.size() && entries_[next].position == position) return entries_[next].lines;
    const long from = next == 0 ? 0 : entries_[next - 1].position;
    const long lines = next == 0 ? 0 : entries_[next - 1].lines;
    // Counts from the nearest earlier entry, not from the start: an entry with 10 lines and two
    // line ends after it gives 12.
    return lines + static_cast<long>(std::count(text_.data() + from, text_.data() + position, '\n'));
}

SubcktTextIndex* SubcktIndexCache::Find(const char* text, long length, bool pageText) const {
    for (const Kept& kept : indexes_) {
        if (pageText ? kept.pageText == text && kept.index->Length() == length
                     : !kept.pageText && kept.index->Indexes(text, length))
            return kept.index.get();
    }
    return nullptr;
}

SubcktTextIndex* SubcktIndexCache::Keep(std::unique_ptr<SubcktTextIndex> index, const char* pageText) {
    indexes_.push_back({std::move(index), pageText});
    // The index itself is held by a unique_ptr, so this pointer stays good when the vector grows,
    // until the cache is cleared.
    return indexes_.back().index.get();
}

const PageText* SubcktIndexCache::FindPage(const CDoc* document, int page) const {
    // The pointer returned points into the vector itself, so a later KeepPage may invalidate it.
    for (const Page& known : pages_)
        if (known.document == document && known.page == page) return &known.text;
    return nullptr;
}

void SubcktIndexCache::KeepPage(const CDoc* document, int page, const PageText& text) {
    pages_.push_back({document, page, text});
}
