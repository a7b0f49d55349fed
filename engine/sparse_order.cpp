// The first factorization of a structure: pivots chosen by Markowitz product
// (diagonals preferred, a relative and an absolute threshold for stability),
// eliminated step by step with fill-ins created as they appear.
//
// While ordering, elements keep the index they had before it as their row and
// column identity, rows and columns are unsorted arrays, and exchanging two
// rows or columns only swaps their positions ("slots"). Elements that leave the
// active submatrix are dropped from an array the next time it is walked.
// After the last step every element gets its slot numbers and the sorted lists
// are rebuilt once, ready for the reused-order factorization and the solves.
#include <algorithm>
#include <array>
#include <bit>
#include <cfenv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory_resource>
#include <new>
#include <utility>
#include <vector>

#include "engine/sparse.h"
#include "engine/sparse_internal.h"
#include "expr/evaluate.h"

using sparse_detail::kTiny;

namespace {
constexpr int32_t kProductCap = 2147483646;
// Diagonal candidates of equal product collected beyond the first one.
constexpr int32_t kMaxTiesCollected = 100;
// A product at or below this can end the quick search by ties (5 x product
// reaches the cap of collected ties at 20).
constexpr int32_t kTieEndLimit = kMaxTiesCollected / 5;
}  // namespace

namespace sparse_detail {
// The remaining slots by Markowitz product, walked by product ascending and
// within one product by slot descending. Products are small for nearly every
// slot of a circuit matrix: each small product keeps a bitmap over the slots
// (one bit a slot, and one bit a word of them so that a walk skips empty
// stretches) instead of a tree node of some 48 bytes per slot. Larger
// products are few at any one time however many slots hold them (a 150 x 150
// mesh has at most 95 of them over 11,000 slots), while slots move between
// them at every step that touches them: the products present are the nodes of
// an ordered map, each with a short sorted list of its slots that becomes a
// bitmap once it grows long.
class ProductBuckets {
public:
    explicit ProductBuckets(int32_t slots) : words_(static_cast<size_t>(slots) / 64 + 1) {}

    void Insert(int32_t product, int32_t slot) {
        if (product >= kFlat) {
            auto [it, added] = large_.try_emplace(product);
            Group& group = it->second;
            if (added && !spare_.empty()) {
                group = std::move(spare_.back());
                spare_.pop_back();
            }
            if (!group.bits.words.empty()) {
                group.bits.Set(slot);
                return;
            }
            std::vector<int32_t>& list = group.list;
            const auto at = std::lower_bound(list.begin(), list.end(), slot, std::greater<>());
            if (at != list.end() && *at == slot) return;
            if (list.size() < kListLimit) {
                list.insert(at, slot);
                return;
            }
            group.bits.Allocate(words_);
            for (const int32_t s : list) group.bits.Set(s);
            list.clear();
            group.bits.Set(slot);
            return;
        }
        Bits& bits = flat_[static_cast<size_t>(product)];
        if (bits.words.empty()) bits.Allocate(words_);
        bits.Set(slot);
    }
    void Erase(int32_t product, int32_t slot) {
        if (product >= kFlat) {
            const auto it = large_.find(product);
            if (it == large_.end()) return;
            Group& group = it->second;
            if (!group.bits.words.empty()) {
                group.bits.Clear(slot);
            } else {
                std::vector<int32_t>& list = group.list;
                const auto at = std::lower_bound(list.begin(), list.end(), slot, std::greater<>());
                if (at == list.end() || *at != slot) return;
                list.erase(at);
            }
            if (group.list.empty() && group.bits.count == 0) {
                spare_.push_back(std::move(group));
                large_.erase(it);
            }
            return;
        }
        Bits& bits = flat_[static_cast<size_t>(product)];
        if (!bits.words.empty()) bits.Clear(slot);
    }
    // The smallest product present that is at least `product`, or -1.
    int32_t FirstFrom(int32_t product) const {
        for (int32_t q = std::max(product, 0); q < kFlat; ++q)
            if (flat_[static_cast<size_t>(q)].count > 0) return q;
        const auto it = large_.lower_bound(std::max(product, kFlat));
        return it == large_.end() ? -1 : it->first;
    }
    // Calls `f(slot)` for the slots of `product`, highest slot first, until it
    // returns false.
    template <typename F>
    void ForSlots(int32_t product, F&& f) const {
        if (product >= kFlat) {
            const auto it = large_.find(product);
            if (it == large_.end()) return;
            if (!it->second.bits.words.empty()) {
                it->second.bits.ForEachDescending(f);
                return;
            }
            for (const int32_t slot : it->second.list)
                if (!f(slot)) return;
            return;
        }
        if (product < 0) return;
        flat_[static_cast<size_t>(product)].ForEachDescending(f);
    }

private:
    static constexpr int32_t kFlat = 64;
    static constexpr size_t kListLimit = 32;
    struct Bits {
        std::vector<uint64_t> words;
        std::vector<uint64_t> summary;
        int32_t count = 0;

        void Allocate(size_t wordCount) {
            words.assign(wordCount, 0);
            summary.assign(wordCount / 64 + 1, 0);
        }
        void Set(int32_t slot) {
            const size_t w = static_cast<size_t>(slot) / 64;
            if (words[w] >> (slot % 64) & 1) return;
            words[w] |= uint64_t{1} << (slot % 64);
            summary[w / 64] |= uint64_t{1} << (w % 64);
            ++count;
        }
        void Clear(int32_t slot) {
            const size_t w = static_cast<size_t>(slot) / 64;
            if (!(words[w] >> (slot % 64) & 1)) return;
            words[w] &= ~(uint64_t{1} << (slot % 64));
            if (words[w] == 0) summary[w / 64] &= ~(uint64_t{1} << (w % 64));
            --count;
        }
        template <typename F>
        void ForEachDescending(F&& f) const {
            if (count == 0) return;
            for (size_t g = summary.size(); g-- > 0;) {
                for (uint64_t groupMask = summary[g]; groupMask;) {
                    const int top = 63 - std::countl_zero(groupMask);
                    groupMask &= ~(uint64_t{1} << top);
                    const size_t w = g * 64 + static_cast<size_t>(top);
                    for (uint64_t word = words[w]; word;) {
                        const int bit = 63 - std::countl_zero(word);
                        word &= ~(uint64_t{1} << bit);
                        if (!f(static_cast<int32_t>(w * 64 + static_cast<size_t>(bit)))) return;
                    }
                }
            }
        }
    };
    // The slots of one larger product: the list, sorted descending, until it
    // would pass kListLimit; then the bitmap (kept when the group is reused).
    struct Group {
        std::vector<int32_t> list;
        Bits bits;
    };
    size_t words_;
    std::array<Bits, kFlat> flat_;
    std::map<int32_t, Group> large_;
    std::vector<Group> spare_;  // emptied groups, kept for reuse
};
}  // namespace sparse_detail

struct SparseMatrix::Ordering {
    SparseMatrix& m;
    const bool complex;
    const int32_t n;
    const double rel;
    const double abs;
    std::vector<int32_t> rowAt, colAt;      // identity at each slot
    std::vector<int32_t> rowSlot, colSlot;  // slot of each identity
    // While the order is chosen an element is a number: the elements of the
    // store first, in store order, then the fill-ins as they appear. Its value
    // and its row and column identities are kept in arrays by that number, so
    // that an elimination updates a dense run of values (a third of the room
    // an element record takes, and cache lines shared by the fill-ins of one
    // row) and a fill-in gets its record only when the order is complete.
    // (Large arrays come in large pages: they grow all through the ordering,
    // and faulting each small page in on first use costs more than the writes.)
    sparse_detail::ReservedVector<double> val;  // by number; real and imaginary parts interleaved when complex
    sparse_detail::ReservedVector<int32_t> rowOf, colOf;  // identities by number
    // The stored elements are numbered in the order ForEachElement walks
    // them, so the record of a number is found through the blocks (the
    // number each block starts at) rather than kept in a pointer per
    // element: on a large matrix those pointers were a tenth of the
    // ordering's largest moment.
    size_t storedCount = 0;
    std::vector<size_t> blockFirst;  // by block, and the total last
    size_t lastBlock = 0;            // where the last lookup found its record
    MatrixElement* StoredElement(size_t id) {
        if (id < blockFirst[lastBlock] || id >= blockFirst[lastBlock + 1])
            lastBlock = static_cast<size_t>(std::upper_bound(blockFirst.begin(), blockFirst.end(), id) - blockFirst.begin()) - 1;
        return m.ElementAt(m.blocks_[lastBlock].get(), id - blockFirst[lastBlock]);
    }
    std::vector<int32_t> diag;                         // by slot: the number of its diagonal, or -1
    static constexpr int32_t kNone = -1;
    // An element of a row or column: its number and the other identity (its
    // column in a row, its row in a column). A large matrix holds two entries
    // per element while it is ordered, at the largest moment of its run, so an
    // entry stays as small as a pointer; and a walk that only matches or drops
    // entries by their other identity reads no value.
    struct LineEntry {
        uint32_t id;
        int32_t other;
    };
    static_assert(sizeof(LineEntry) == 8);
    double Re(int32_t id) const { return val[complex ? 2 * static_cast<size_t>(id) : static_cast<size_t>(id)]; }
    double Im(int32_t id) const { return complex ? val[2 * static_cast<size_t>(id) + 1] : 0.0; }
    // A new fill-in (value zero) and its number.
    int32_t NewFillin(int32_t rowId, int32_t colId) {
        if (rowOf.size() >= static_cast<size_t>(INT32_MAX)) throw std::bad_alloc();
        const auto id = static_cast<int32_t>(rowOf.size());
        rowOf.push_back(rowId);
        colOf.push_back(colId);
        val.push_back(0.0);
        if (complex) val.push_back(0.0);
        return id;
    }
    // One row's or column's array: it starts as an exact slice of a block
    // shared by all lines of its direction (a matrix of millions of lines
    // should not pay a vector header and a rounding per line) and moves to
    // the arena the first time a fill-in outgrows it.
    struct Line {
        LineEntry* data = nullptr;
        int32_t size = 0;
        int32_t capacity = 0;
        LineEntry* begin() const { return data; }
        LineEntry* end() const { return data + size; }
    };
    // Room for the row and column arrays of one ordering, from the matrix's
    // allocator for large arrays (large pages for a large request).
    class LineMemory final : public std::pmr::memory_resource {
        void* do_allocate(size_t bytes, size_t) override { return sparse_detail::AllocateLarge(bytes); }
        void do_deallocate(void* p, size_t bytes, size_t) override { sparse_detail::FreeLarge(p, bytes); }
        bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
    };
    LineMemory lineMemory;
    // The arrays grow as fill-ins arrive, to capacities of powers of two, and
    // leave with their pivots. A general pool held eight times the room the
    // live arrays needed on a large mesh (its chunks of one size serve no
    // other); here a freed array waits on the list of its size for the next
    // array that grows to it, and new room is cut from chunks in turn. As
    // lines only grow, the freed arrays of the small sizes pile up: before a
    // new chunk, when they hold a chunk's room or more, the live arrays
    // are packed to the front of the chunks instead (Pack).
    class LineArena {
    public:
        explicit LineArena(std::pmr::memory_resource& memory) : memory_(memory) {}
        LineArena(const LineArena&) = delete;
        LineArena& operator=(const LineArena&) = delete;
        ~LineArena() { Release(); }
        // Whether room for `capacity` entries would take a new chunk while
        // the freed arrays hold a chunk's room or more: then Pack first. (Each
        // new page of a large matrix costs more than moving the live arrays.)
        bool WorthPacking(int32_t capacity) const {
            const auto count = static_cast<size_t>(capacity);
            if (!free_[Class(capacity)].empty() || count <= left_) return false;
            for (size_t c = current_ + 1; c < chunks_.size(); ++c)
                if (chunks_[c].count >= count) return false;
            return held_ - live_ >= ChunkFor(count);
        }
        // Room for `capacity` entries, a power of two of at least 4.
        LineEntry* Allocate(int32_t capacity) {
            std::vector<LineEntry*>& spare = free_[Class(capacity)];
            if (!spare.empty()) {
                LineEntry* p = spare.back();
                spare.pop_back();
                live_ += static_cast<size_t>(capacity);
                return p;
            }
            const size_t count = static_cast<size_t>(capacity);
            while (count > left_ && current_ + 1 < chunks_.size()) {
                // The chunks a packing emptied, in turn.
                ++current_;
                next_ = chunks_[current_].data;
                left_ = chunks_[current_].count;
            }
            if (count > left_) {
                // A small matrix must not pay for the first touch of a
                // large chunk it never fills (megabytes the system clears
                // take milliseconds): the room held doubles from a small
                // first chunk up to the large one.
                const size_t chunk = ChunkFor(count);
                chunks_.reserve(chunks_.size() + 1);
                chunks_.push_back({static_cast<LineEntry*>(memory_.allocate(chunk * sizeof(LineEntry), alignof(LineEntry))), chunk});
                current_ = chunks_.size() - 1;
                next_ = chunks_.back().data;
                left_ = chunk;
                held_ += chunk;
            }
            LineEntry* p = next_;
            next_ += count;
            left_ -= count;
            live_ += count;
            return p;
        }
        void Free(LineEntry* p, int32_t capacity) {
            free_[Class(capacity)].push_back(p);
            live_ -= static_cast<size_t>(capacity);
        }
        // Moves the arrays of `lines` (every line whose array is here) to
        // the front of the chunks in address order, each at the smallest
        // capacity that holds it; the freed arrays are forgotten. An array
        // never moves past where it was (the ones before it only shrink
        // together), so a move never overwrites an array not yet moved.
        void Pack(std::vector<Line*>& lines) {
            std::sort(chunks_.begin(), chunks_.end(), [](const Chunk& a, const Chunk& b) { return std::less<>()(a.data, b.data); });
            std::sort(lines.begin(), lines.end(), [](const Line* a, const Line* b) { return std::less<>()(a->data, b->data); });
            for (std::vector<LineEntry*>& spare : free_) std::vector<LineEntry*>().swap(spare);
            current_ = 0;
            next_ = chunks_.empty() ? nullptr : chunks_[0].data;
            left_ = chunks_.empty() ? 0 : chunks_[0].count;
            live_ = 0;
            for (Line* line : lines) {
                const auto capacity = static_cast<int32_t>(std::bit_ceil(static_cast<uint32_t>(std::max(line->size, 4))));
                const auto count = static_cast<size_t>(capacity);
                while (count > left_) {
                    ++current_;
                    next_ = chunks_[current_].data;
                    left_ = chunks_[current_].count;
                }
                std::memmove(next_, line->data, static_cast<size_t>(line->size) * sizeof(LineEntry));
                line->data = next_;
                line->capacity = capacity;
                next_ += count;
                left_ -= count;
                live_ += count;
            }
        }
        void Release() {
            for (const Chunk& c : chunks_) memory_.deallocate(c.data, c.count * sizeof(LineEntry), alignof(LineEntry));
            chunks_.clear();
            for (std::vector<LineEntry*>& spare : free_) std::vector<LineEntry*>().swap(spare);
            current_ = 0;
            next_ = nullptr;
            left_ = 0;
            live_ = held_ = 0;
        }

    private:
        // One large page, less the allocator's header word: chunks then lie
        // end to end, and the room held past the live arrays' needs is at
        // most one page and the freed arrays.
        static constexpr size_t kChunkEntries = ((size_t{2} << 20) - sizeof(size_t)) / sizeof(LineEntry);
        static constexpr size_t kFirstChunkEntries = size_t{8} << 10;
        // A new chunk's entries: at least `count`.
        size_t ChunkFor(size_t count) const {
            return std::max(count, std::min(kChunkEntries, std::max(kFirstChunkEntries, held_)));
        }
        static size_t Class(int32_t capacity) { return static_cast<size_t>(std::countr_zero(static_cast<uint32_t>(capacity))); }
        struct Chunk {
            LineEntry* data;
            size_t count;
        };
        std::pmr::memory_resource& memory_;
        std::vector<Chunk> chunks_;
        std::array<std::vector<LineEntry*>, 32> free_;
        size_t current_ = 0;  // the chunk room is cut from
        LineEntry* next_ = nullptr;
        size_t left_ = 0;
        size_t live_ = 0;  // entries of the arrays handed out and not freed
        size_t held_ = 0;  // entries of all chunks
    };
    LineArena lineArena{lineMemory};
    // The shared first block of one direction's lines.
    class LineBlock {
    public:
        explicit LineBlock(std::pmr::memory_resource& memory) : memory_(memory) {}
        LineBlock(const LineBlock&) = delete;
        LineBlock& operator=(const LineBlock&) = delete;
        ~LineBlock() { Release(); }
        LineEntry* Allocate(size_t count) {
            Release();
            if (count == 0) return nullptr;
            data_ = static_cast<LineEntry*>(memory_.allocate(count * sizeof(LineEntry), alignof(LineEntry)));
            count_ = count;
            return data_;
        }
        bool Holds(const LineEntry* p) const { return p >= data_ && p < data_ + count_; }
        void Release() {
            if (data_) memory_.deallocate(data_, count_ * sizeof(LineEntry), alignof(LineEntry));
            data_ = nullptr;
            count_ = 0;
        }

    private:
        std::pmr::memory_resource& memory_;
        LineEntry* data_ = nullptr;
        size_t count_ = 0;
    };
    LineBlock rowBlock{lineMemory}, colBlock{lineMemory};
    std::vector<Line> rows;  // active row elements by row identity
    std::vector<Line> cols;  // active column elements by column identity

    // Lays the lines of one direction out in its block, `counts[i] + 1` entries
    // for line i (the counts start at -1).
    static void LayOut(std::vector<Line>& lines, LineBlock& block, const std::vector<int32_t>& counts, size_t size) {
        lines.assign(size, Line{});
        size_t total = 0;
        for (size_t i = 1; i < size; ++i) total += static_cast<size_t>(counts[i] + 1);
        LineEntry* at = block.Allocate(total);
        for (size_t i = 1; i < size; ++i) {
            lines[i].data = at;
            lines[i].capacity = counts[i] + 1;
            at += lines[i].capacity;
        }
    }
    void Append(Line& line, const LineBlock& block, LineEntry entry) {
        if (line.size == line.capacity) {
            const int32_t capacity = static_cast<int32_t>(std::bit_ceil(static_cast<uint32_t>(std::max(4, line.capacity * 2))));
            if (lineArena.WorthPacking(capacity)) PackLines();
            LineEntry* grown = lineArena.Allocate(capacity);
            std::copy(line.begin(), line.end(), grown);
            if (line.capacity > 0 && !block.Holds(line.data)) lineArena.Free(line.data, line.capacity);
            line.data = grown;
            line.capacity = capacity;
        }
        line.data[line.size++] = entry;
    }
    void PackLines() {
        std::vector<Line*> held;
        for (Line& line : rows)
            if (line.capacity > 0 && !rowBlock.Holds(line.data)) held.push_back(&line);
        for (Line& line : cols)
            if (line.capacity > 0 && !colBlock.Holds(line.data)) held.push_back(&line);
        lineArena.Pack(held);
    }
    void Release(Line& line, const LineBlock& block) {
        if (line.capacity > 0 && !block.Holds(line.data)) lineArena.Free(line.data, line.capacity);
        line = Line{};
    }
    // By column identity: 1 + position in `upper`, -1 once the column was a
    // pivot's (what the row walks of an elimination drop), else 0.
    std::vector<int32_t> upperMark;
    // By 1 + position in `upper` (the column's mark, so that a walk indexes
    // them by the mark it read; entry 0 unused): the lower row that last met
    // the column there (1 + its place in `lower`), and the upper factor's
    // value, read once.
    std::vector<int32_t> met;
    std::vector<double> upperReal, upperImag;
    // By column identity: the candidate otherLargest excludes.
    std::vector<int32_t> otherFor;
    std::vector<double> otherLargest;
    std::vector<int32_t> touchedMark;  // by slot: step that last touched its counts
    std::vector<int32_t> touched;
    std::vector<int32_t> upper, lower;
    std::vector<int32_t> upperCols;  // the column identity of each of `upper`
    sparse_detail::ProductBuckets buckets{n};
    std::vector<int32_t> candidates;
    int32_t step = 0;

    Ordering(SparseMatrix& matrix, bool cx)
        : m(matrix), complex(cx), n(matrix.Order), rel(matrix.RelPivotThreshold), abs(matrix.AbsPivotThreshold) {}
    Ordering(const Ordering&) = delete;
    Ordering& operator=(const Ordering&) = delete;
    ~Ordering() = default;

    double Mag(int32_t id) const {
        return complex ? std::fabs(val[2 * static_cast<size_t>(id)]) + std::fabs(val[2 * static_cast<size_t>(id) + 1])
                       : std::fabs(val[static_cast<size_t>(id)]);
    }
    int32_t Position(int32_t slot) const { return slot == step ? 0 : n - slot + 1; }

    static int32_t Product(int32_t rc, int32_t cc) {
        const int64_t p = static_cast<int64_t>(std::max(rc, 0)) * std::max(cc, 0);
        return static_cast<int32_t>(std::min<int64_t>(p, kProductCap));
    }

    void Init() {
        const size_t size = static_cast<size_t>(n) + 1;
        rowAt.resize(size);
        colAt.resize(size);
        rowSlot.resize(size);
        colSlot.resize(size);
        for (int32_t i = 0; i <= n; ++i) rowAt[i] = colAt[i] = rowSlot[i] = colSlot[i] = i;
        upperMark.assign(size, 0);
        otherFor.assign(size, kNone);
        diag.assign(size, kNone);
        otherLargest.assign(size, 0.0);
        touchedMark.assign(size, 0);
        // Rows and columns by identity as arrays of (element, column or row), so
        // that walking one reads a run of memory rather than a chain of links.
        std::fill(m.RowCounts.begin(), m.RowCounts.begin() + size, -1);
        std::fill(m.ColCounts.begin(), m.ColCounts.begin() + size, -1);
        m.ForEachElement([this](MatrixElement* e) {
            ++m.RowCounts[e->Row];
            ++m.ColCounts[e->Col];
        });
        LayOut(rows, rowBlock, m.RowCounts, size);
        LayOut(cols, colBlock, m.ColCounts, size);
        if (m.elementCount_ >= INT32_MAX) throw std::bad_alloc();
        const auto count = static_cast<size_t>(m.elementCount_);
        blockFirst.assign(m.blocks_.size() + 1, 0);
        for (size_t b = 0; b < m.blocks_.size(); ++b) blockFirst[b + 1] = blockFirst[b] + static_cast<size_t>(m.blockUsed_[b]);
        // Room for the fill-ins too: a circuit matrix's elimination makes
        // several times its own elements, and room reserved in large pages
        // costs nothing until it is written, whereas each doubling would copy
        // every value into fresh pages. (A 150 x 150 mesh makes ten times.)
        // A reservation below a large page is the heap's, though, and there
        // its unwritten part is not free: the heap's pages around it are
        // written, and a heap in large pages makes memory of all of it. A
        // matrix that small starts with a little room and grows by doubling,
        // which copies next to nothing.
        size_t room = std::max(count, std::min(16 * count, count + (size_t{1} << 26)));
        if (room * (complex ? 2 : 1) * sizeof(double) < (size_t{2} << 20)) room = count + count / 2;
        rowOf.reserve(room);
        colOf.reserve(room);
        val.reserve(complex ? 2 * room : room);
        m.ForEachElement([this](MatrixElement* e) {
            const auto id = static_cast<uint32_t>(storedCount++);
            rowOf.push_back(e->Row);
            colOf.push_back(e->Col);
            val.push_back(e->Real);
            if (complex) val.push_back(ImagOf(e));
            if (e->Row == e->Col) diag[e->Row] = static_cast<int32_t>(id);
            Line& row = rows[e->Row];
            row.data[row.size++] = {id, e->Col};
            Line& col = cols[e->Col];
            col.data[col.size++] = {id, e->Row};
        });
        m.SingletonCount = 0;
        for (int32_t s = 1; s <= n; ++s) {
            const int32_t p = Product(m.RowCounts[s], m.ColCounts[s]);
            m.CountProducts[s] = p;
            if (p == 0) ++m.SingletonCount;
            buckets.Insert(p, s);
        }
    }

    // Walks the active elements of a row (by identity), dropping those whose
    // column was already eliminated.
    template <typename F>
    void ForRowEntries(int32_t rowId, F&& f) {
        Line& row = rows[rowId];
        int32_t kept = 0;
        for (int32_t i = 0; i < row.size; ++i) {
            const LineEntry entry = row.data[i];
            if (colSlot[entry.other] < step) continue;
            row.data[kept++] = entry;
            f(entry);
        }
        row.size = kept;
    }
    template <typename F>
    void ForRow(int32_t rowId, F&& f) {
        ForRowEntries(rowId, [&](const LineEntry& entry) { f(static_cast<int32_t>(entry.id)); });
    }
    // A line keeps the entries of eliminated rows or columns until they are
    // this share of it (1 / kDropShare).
    static constexpr size_t kDropShare = 8;
    // The active elements of a column (by identity). The entries of
    // eliminated rows are passed over, and dropped once they are an eighth
    // of the column, as a row walk drops them: the pivot searches ask for the
    // same columns many times, and moving every entry after the first
    // eliminated one at each visit cost more than passing over a few.
    template <typename F>
    void ForCol(int32_t colId, F&& f) {
        Line& col = cols[colId];
        const LineEntry* const begin = col.data;
        const LineEntry* const end = col.data + col.size;
        size_t dropped = 0;
        for (const LineEntry* in = begin; in != end; ++in) {
            const LineEntry entry = *in;
            if (rowSlot[entry.other] < step) {
                ++dropped;
                continue;
            }
            f(static_cast<int32_t>(entry.id));
        }
        if (dropped > 0 && dropped * kDropShare >= static_cast<size_t>(col.size)) {
            LineEntry* out = col.data;
            for (const LineEntry* in = begin; in != end; ++in) {
                const LineEntry entry = *in;
                if (rowSlot[entry.other] >= step) *out++ = entry;
            }
            col.size = static_cast<int32_t>(out - col.data);
        }
    }

    // The largest magnitude in a column other than its diagonal candidate,
    // kept until an elimination step changes that column: the pivot searches
    // ask it of the same columns many times.
    double LargestOtherInColumn(int32_t d) {
        const int32_t colId = colOf[static_cast<size_t>(d)];
        if (otherFor[colId] == d) return otherLargest[colId];
        double largest = 0.0;
        ForCol(colId, [&](int32_t e) {
            if (e != d) largest = std::max(largest, Mag(e));
        });
        otherFor[colId] = d;
        otherLargest[colId] = largest;
        return largest;
    }

    int32_t FindActive(int32_t slotRow, int32_t slotCol) {
        int32_t found = kNone;
        if (m.RowCounts[slotRow] <= m.ColCounts[slotCol]) {
            const int32_t colId = colAt[slotCol];
            ForRowEntries(rowAt[slotRow], [&](const LineEntry& entry) {
                if (entry.other == colId) found = static_cast<int32_t>(entry.id);
            });
        } else {
            const int32_t rowId = rowAt[slotRow];
            Line& col = cols[colAt[slotCol]];
            int32_t kept = 0;
            for (int32_t i = 0; i < col.size; ++i) {
                const LineEntry entry = col.data[i];
                if (rowSlot[entry.other] < step) continue;
                col.data[kept++] = entry;
                if (entry.other == rowId) found = static_cast<int32_t>(entry.id);
            }
            col.size = kept;
        }
        return found;
    }

    void SetProduct(int32_t s) {
        const int32_t p = Product(m.RowCounts[s], m.ColCounts[s]);
        const int32_t old = m.CountProducts[s];
        if (p == old) return;
        buckets.Erase(old, s);
        buckets.Insert(p, s);
        if (old == 0) --m.SingletonCount;
        if (p == 0) ++m.SingletonCount;
        m.CountProducts[s] = p;
    }

    // ---- pivot search ------------------------------------------------------------------

    bool Eligible(int32_t s) const { return diag[s] != kNone && Mag(diag[s]) > abs; }

    bool PassesThresholds(int32_t d, double mag, double* ratio) {
        if (!(mag > abs)) return false;
        const double other = LargestOtherInColumn(d);
        if (!(rel * other < mag)) return false;
        *ratio = other / mag;
        return true;
    }

    int32_t SearchSingletons() {
        int32_t examined = 0;
        auto visit = [&](int32_t s, int32_t* result) {
            ++examined;
            int32_t d = diag[s];
            if (d == kNone) return true;  // ends the stage without a pivot
            double ratio;
            if (PassesThresholds(d, Mag(d), &ratio)) {
                *result = d;
                return true;
            }
            return false;
        };
        int32_t result = kNone;
        if (m.CountProducts[step] == 0 && visit(step, &result)) return result;
        if (m.pivotSearch == PivotSearch::Scan) {
            for (int32_t s = n; s > step && examined < m.SingletonCount; --s) {
                if (m.CountProducts[s] == 0 && visit(s, &result)) return result;
            }
        } else {
            buckets.ForSlots(0, [&](int32_t s) {
                if (examined >= m.SingletonCount) return false;
                return s == step || !visit(s, &result);
            });
            if (result != kNone) return result;
        }
        return kNone;
    }

    // A diagonal of product 1 whose one other row element and one other column
    // element mirror each other and are not larger than it is taken at once.
    bool SymmetricSingle(int32_t d, double mag) {
        int32_t rowOther = kNone;
        int32_t colOther = kNone;
        ForRow(rowOf[d], [&](int32_t e) {
            if (e != d && rowOther == kNone) rowOther = e;
        });
        ForCol(colOf[d], [&](int32_t e) {
            if (e != d && colOther == kNone) colOther = e;
        });
        if (rowOther == kNone || colOther == kNone) return false;
        if (colSlot[colOf[rowOther]] != rowSlot[rowOf[colOther]]) return false;
        return mag >= std::max(Mag(rowOther), Mag(colOther));
    }

    // Of the collected candidates, the one with the smallest ratio of the
    // largest other column magnitude to its own, below 1 / rel; the first of equals.
    int32_t BestOfCollected(const std::vector<int32_t>& collected) {
        int32_t best = kNone;
        double bestRatio = 0.0;
        for (int32_t s : collected) {
            int32_t d = diag[s];
            const double mag = Mag(d);
            const double ratio = LargestOtherInColumn(d) / mag;
            if (!(ratio < 1.0 / rel)) continue;
            if (best == kNone || ratio < bestRatio) {
                best = d;
                bestRatio = ratio;
            }
        }
        return best;
    }

    // The scan in the order the rules name: the current step, then the
    // diagonals from the highest index down.
    int32_t QuickSearchScan() {
        int32_t minProduct = INT_MAX;
        int32_t added = 0;
        candidates.clear();
        auto visit = [&](int32_t s, int32_t* taken) {
            if (!Eligible(s)) return false;
            int32_t d = diag[s];
            const int32_t p = m.CountProducts[s];
            if (p == 1 && SymmetricSingle(d, Mag(d))) {
                *taken = d;
                return true;
            }
            if (p < minProduct) {
                minProduct = p;
                candidates.assign(1, s);
                added = 0;
            } else if (p == minProduct) {
                if (added < kMaxTiesCollected) {
                    candidates.push_back(s);
                    ++added;
                }
            } else {
                return false;
            }
            return static_cast<int64_t>(added) >= 5 * static_cast<int64_t>(minProduct);
        };
        int32_t taken = kNone;
        bool ended = visit(step, &taken);
        for (int32_t s = n; s > step && !ended; --s) ended = visit(s, &taken);
        if (taken != kNone) return taken;
        return candidates.empty() ? kNone : BestOfCollected(candidates);
    }

    // The eligible candidates of one product in scan order, at most `limit`.
    void Collect(int32_t product, int32_t limit, std::vector<int32_t>& out) {
        out.clear();
        if (limit <= 0) return;
        if (m.CountProducts[step] == product && Eligible(step)) out.push_back(step);
        if (static_cast<int32_t>(out.size()) >= limit) return;
        buckets.ForSlots(product, [&](int32_t s) {
            if (s != step && Eligible(s)) out.push_back(s);
            return static_cast<int32_t>(out.size()) < limit;
        });
    }

    // The same choice as QuickSearchScan without visiting every diagonal. The
    // scan keeps the smallest product met; ties of a product p <= 20 end it at
    // the 5p-th tie after the first, provided no smaller product came earlier.
    // So the scan ends at the earliest such position E(p) that precedes the
    // first candidate of every smaller product, and that p wins; when no such
    // end exists, the smallest product present wins.
    int32_t QuickSearchBuckets() {
        constexpr int64_t kNever = INT64_MAX;
        int64_t end = kNever;
        int32_t endProduct = -1;
        int64_t earliestSmaller = kNever;  // first position of any smaller product
        int32_t smallestPresent = -1;
        int64_t takePosition = kNever;
        int32_t take = kNone;
        for (int32_t q = buckets.FirstFrom(0); q >= 0;) {
            if (q > kTieEndLimit && (end != kNever || smallestPresent >= 0)) break;
            const int32_t limit = q <= kTieEndLimit ? 5 * q + 1 : 1;
            Collect(q, limit, candidates);
            if (q == 1) {
                for (int32_t s : candidates) {
                    int32_t d = diag[s];
                    if (SymmetricSingle(d, Mag(d))) {
                        takePosition = Position(s);
                        take = d;
                        break;
                    }
                }
            }
            if (!candidates.empty()) {
                if (smallestPresent < 0) smallestPresent = q;
                if (q <= kTieEndLimit && static_cast<int32_t>(candidates.size()) == limit) {
                    const int64_t e = Position(candidates.back());
                    if (e < earliestSmaller && e < end) {
                        end = e;
                        endProduct = q;
                    }
                }
                earliestSmaller = std::min<int64_t>(earliestSmaller, Position(candidates.front()));
            }
            if (q == INT_MAX) break;
            q = buckets.FirstFrom(q + 1);
        }
        if (take != kNone && takePosition < end) return take;
        if (end != kNever) {
            Collect(endProduct, 5 * endProduct + 1, candidates);
        } else if (smallestPresent >= 0) {
            Collect(smallestPresent, kMaxTiesCollected + 1, candidates);
        } else {
            return kNone;
        }
        return BestOfCollected(candidates);
    }

    int32_t DiagonalSearch() {
        int32_t best = kNone;
        int32_t bestProduct = INT_MAX;
        double bestRatio = 0.0;
        int64_t ties = 0;
        auto visit = [&](int32_t s) {
            int32_t d = diag[s];
            if (d == kNone) return false;
            const int32_t p = m.CountProducts[s];
            if (p > bestProduct) return false;
            double ratio;
            if (!PassesThresholds(d, Mag(d), &ratio)) return false;
            if (p < bestProduct) {
                best = d;
                bestProduct = p;
                bestRatio = ratio;
                ties = 0;
            } else {
                ++ties;
                if (ratio < bestRatio) {
                    best = d;
                    bestRatio = ratio;
                }
            }
            return ties >= 5 * static_cast<int64_t>(bestProduct);
        };
        if (!visit(step)) {
            for (int32_t s = n; s > step; --s) {
                if (visit(s)) break;
            }
        }
        return best;
    }

    int32_t WholeMatrixSearch() {
        int32_t best = kNone;
        int32_t bestProduct = INT_MAX;
        double bestRatio = 0.0;
        int64_t ties = 0;
        int32_t largestElement = kNone;
        double largestMagnitude = 0.0;
        for (int32_t cs = step; cs <= n; ++cs) {
            const int32_t colId = colAt[cs];
            double largest = 0.0;
            ForCol(colId, [&](int32_t e) {
                const double mag = Mag(e);
                if (mag > largest) largest = mag;
                if (mag > largestMagnitude) {
                    largestMagnitude = mag;
                    largestElement = e;
                }
            });
            if (largest == 0.0) continue;
            bool stop = false;
            ForCol(colId, [&](int32_t e) {
                if (stop) return;
                const double mag = Mag(e);
                if (!(mag > abs) || !(rel * largest < mag)) return;
                const int32_t p = Product(m.RowCounts[rowSlot[rowOf[e]]], m.ColCounts[cs]);
                if (p > bestProduct) return;
                const double ratio = largest / mag;
                if (p < bestProduct) {
                    best = e;
                    bestProduct = p;
                    bestRatio = ratio;
                    ties = 0;
                } else {
                    ++ties;
                    if (ratio < bestRatio) {
                        best = e;
                        bestRatio = ratio;
                    }
                }
                if (ties >= 5 * static_cast<int64_t>(bestProduct)) stop = true;
            });
            if (stop) break;
        }
        return best != kNone ? best : largestElement;
    }

    int32_t SearchPivot() {
        if (m.SingletonCount > 0) {
            if (const int32_t p = SearchSingletons(); p != kNone) return p;
        }
        int32_t p = m.pivotSearch == PivotSearch::Scan ? QuickSearchScan() : QuickSearchBuckets();
        if (p != kNone) return p;
        if ((p = DiagonalSearch()) != kNone) return p;
        return WholeMatrixSearch();
    }

    // ---- exchange and elimination ------------------------------------------------------

    void Exchange(int32_t pivot) {
        const int32_t pr = rowSlot[rowOf[pivot]];
        const int32_t pc = colSlot[colOf[pivot]];
        if (pr == step && pc == step) return;
        int32_t affected[3] = {step, pr, pc};
        int32_t count = 1;
        if (pr != step) affected[count++] = pr;
        if (pc != step && pc != pr) affected[count++] = pc;
        for (int32_t i = 0; i < count; ++i) {
            const int32_t s = affected[i];
            buckets.Erase(m.CountProducts[s], s);
            if (m.CountProducts[s] == 0) --m.SingletonCount;
        }
        if (pr != step) {
            std::swap(rowAt[step], rowAt[pr]);
            rowSlot[rowAt[step]] = step;
            rowSlot[rowAt[pr]] = pr;
            std::swap(m.RowCounts[step], m.RowCounts[pr]);
        }
        if (pc != step) {
            std::swap(colAt[step], colAt[pc]);
            colSlot[colAt[step]] = step;
            colSlot[colAt[pc]] = pc;
            std::swap(m.ColCounts[step], m.ColCounts[pc]);
        }
        for (int32_t i = 0; i < count; ++i) {
            const int32_t s = affected[i];
            diag[s] = s == step ? pivot : FindActive(s, s);
            const int32_t p = Product(m.RowCounts[s], m.ColCounts[s]);
            m.CountProducts[s] = p;
            if (p == 0) ++m.SingletonCount;
            buckets.Insert(p, s);
        }
    }

    // Walks a lower row (at slot rs) for one step, with one look-up an
    // entry: each entry in an upper column is marked met by `stamp` and
    // handed to `update` with its mark (1 + its place in the upper row).
    // Returns how many were met. The entries of eliminated columns are passed
    // over, and dropped (as ForRowEntries drops them) once they are an
    // eighth of the row: moving every entry after the first of them at each
    // walk cost more than passing over a few.
    template <typename Update>
    size_t WalkRow(Line& row, int32_t rs, int32_t stamp, Update&& update) {
        const int32_t* const marks = upperMark.data();
        int32_t* const metAt = met.data();
        const LineEntry* const begin = row.data;
        const LineEntry* const end = row.data + row.size;
        size_t hits = 0;
        for (const LineEntry* in = begin; in != end; ++in) {
            const LineEntry entry = *in;
            const int32_t at = marks[entry.other];
            if (at <= 0) continue;
            const auto u = static_cast<size_t>(static_cast<uint32_t>(at));
            metAt[u] = stamp;
            ++hits;
            update(u, entry.id);
        }
        // The row's count (less one, and less the pivot column's element it
        // still holds) tells how many entries are active, and so how many
        // the walk passed over.
        const int64_t dropped = row.size - (static_cast<int64_t>(m.RowCounts[rs]) + 2);
        if (dropped > 0 && static_cast<size_t>(dropped) * kDropShare >= static_cast<size_t>(row.size)) {
            LineEntry* out = row.data;
            for (const LineEntry* in = begin; in != end; ++in) {
                const LineEntry entry = *in;
                if (marks[entry.other] >= 0) *out++ = entry;
            }
            row.size = static_cast<int32_t>(out - row.data);
        }
        return hits;
    }

    void Touch(int32_t s) {
        if (touchedMark[s] == step) return;
        touchedMark[s] = step;
        touched.push_back(s);
    }

    void Eliminate(int32_t pivot) {
        if (complex) {
            EliminateIn<true>(pivot);
        } else {
            EliminateIn<false>(pivot);
        }
    }
    // The step's arithmetic, compiled once for each mode: its inner loops run
    // tens of millions of times on a large matrix.
    template <bool kComplex>
    void EliminateIn(int32_t pivot) {
        constexpr size_t kWidth = kComplex ? 2 : 1;
        double* v = val.data();
        const size_t pv = kWidth * static_cast<size_t>(pivot);
        // The pivot becomes its reciprocal, the row right of it the U factor.
        if constexpr (kComplex) {
            sparse_detail::ComplexReciprocal(v[pv], v[pv + 1]);
        } else {
            v[pv] = 1.0 / v[pv];
        }
        const int32_t pivotRow = rowOf[static_cast<size_t>(pivot)];
        const int32_t pivotCol = colOf[static_cast<size_t>(pivot)];
        upper.clear();
        lower.clear();
        // The upper row as its elements' numbers and columns, side by side.
        upperCols.clear();
        ForRowEntries(pivotRow, [&](const LineEntry& entry) {
            if (static_cast<int32_t>(entry.id) == pivot) return;
            upper.push_back(static_cast<int32_t>(entry.id));
            upperCols.push_back(entry.other);
        });
        ForCol(pivotCol, [&](int32_t e) {
            if (e != pivot) lower.push_back(e);
        });
        const size_t upperCount = upper.size();
        upperReal.resize(upperCount + 1);
        if constexpr (kComplex) upperImag.resize(upperCount + 1);
        bool upperUsable = true;  // no upper factor too small to take part
        for (size_t ui = 0; ui < upperCount; ++ui) {
            const size_t u = kWidth * static_cast<size_t>(upper[ui]);
            if constexpr (kComplex) {
                const double r = v[u] * v[pv] - v[u + 1] * v[pv + 1];
                v[u + 1] = v[u] * v[pv + 1] + v[u + 1] * v[pv];
                v[u] = r;
                upperImag[ui + 1] = v[u + 1];
            } else {
                v[u] = sparse_detail::GuardedProduct(v[u], v[pv]);
            }
            upperReal[ui + 1] = v[u];
            upperUsable &= std::fabs(v[u]) > kTiny;
            const int32_t col = upperCols[ui];
            const int32_t cs = colSlot[col];
            --m.ColCounts[cs];
            Touch(cs);
            otherFor[col] = kNone;
            upperMark[col] = static_cast<int32_t>(ui) + 1;
        }
        otherFor[pivotCol] = kNone;
        met.assign(upperCount + 1, 0);
        touched.reserve(touched.size() + lower.size());
        // Each element of the active submatrix takes at most one update a step,
        // so updating the row's existing elements as its walk meets them, and
        // the fill-ins after it in the upper row's order, gives every element
        // the arithmetic of the textbook loop, and the fill-ins their places.
        for (size_t li = 0; li < lower.size(); ++li) {
            const int32_t l = lower[li];
            const int32_t rowId = rowOf[static_cast<size_t>(l)];
            const int32_t rs = rowSlot[rowId];
            --m.RowCounts[rs];
            Touch(rs);
            if (upperCount == 0) continue;
            const int32_t stamp = static_cast<int32_t>(li) + 1;
            const double lr = Re(l);
            const double lImag = Im(l);
            const bool lUsable = std::fabs(lr) > kTiny;
            // Locals throughout: the stores into values could otherwise be
            // taken to change the vectors these point into, and every array
            // would be read again at each entry.
            const double* const uReal = upperReal.data();
            const double* const uImag = upperImag.data();
            auto update = [lr, lImag, lUsable, uReal, uImag](double* t, size_t at) {
                // Each kind of matrix uses only some of these.
                (void)lImag, (void)lUsable, (void)uImag;
                if constexpr (kComplex) {
                    t[0] -= lr * uReal[at] - lImag * uImag[at];
                    t[1] -= lr * uImag[at] + lImag * uReal[at];
                } else if (lUsable && std::fabs(uReal[at]) > kTiny) {
                    t[0] -= lr * uReal[at];
                }
            };
            // The row's walk: its existing elements in the upper row's columns
            // take their update, in one of four forms so that the loop holds
            // only what its case needs (a step without a tiny upper factor,
            // nearly every one, tests none).
            Line& row = rows[rowId];
            double* const values = val.data();
            size_t hits = 0;
            if constexpr (kComplex) {
                hits = WalkRow(row, rs, stamp, [&](size_t u, uint32_t id) { update(values + 2 * size_t{id}, u); });
            } else if (lUsable && upperUsable) {
                hits = WalkRow(row, rs, stamp,
                               [values, lr, uReal](size_t u, uint32_t id) { values[id] -= lr * uReal[u]; });
            } else if (lUsable) {
                hits = WalkRow(row, rs, stamp, [values, lr, uReal](size_t u, uint32_t id) {
                    const double factor = uReal[u];
                    if (std::fabs(factor) > kTiny) values[id] -= lr * factor;
                });
            } else {
                hits = WalkRow(row, rs, stamp, [](size_t, uint32_t) {});
            }
            if (hits == upperCount) continue;
            for (size_t ui = 0; ui < upperCount; ++ui) {
                if (met[ui + 1] == stamp) continue;
                const int32_t col = upperCols[ui];
                const int32_t t = NewFillin(rowId, col);  // may move the values
                const auto id = static_cast<uint32_t>(t);
                Append(rows[rowId], rowBlock, {id, col});
                Append(cols[col], colBlock, {id, rowId});
                const int32_t cs = colSlot[col];
                ++m.RowCounts[rs];
                ++m.ColCounts[cs];
                Touch(cs);
                if (rs == cs) diag[rs] = t;
                update(val.data() + kWidth * id, ui + 1);
            }
        }
        // The pivot's row and column leave the active submatrix for good: their
        // room goes back to the arena for the lines that are still growing.
        Release(rows[pivotRow], rowBlock);
        Release(cols[pivotCol], colBlock);
        for (const int32_t col : upperCols) upperMark[col] = 0;
        upperMark[pivotCol] = -1;
        for (int32_t s : touched) {
            if (s != step) SetProduct(s);
        }
        touched.clear();
        buckets.Erase(m.CountProducts[step], step);
        if (m.CountProducts[step] == 0) --m.SingletonCount;
    }

    // The factor index straight from the ordering's arrays: every element's
    // slot numbers, column by column in row order, with the values the
    // elimination left (the factors). Records are made only for fill-ins on
    // the diagonal; the stored elements keep their loads in real mode and
    // take their factors in complex mode. The maps follow the permutation.
    void Finish() {
        // The lines go first: the arrays below would otherwise add to the
        // largest moment of the run.
        rows.clear();
        cols.clear();
        rows.shrink_to_fit();
        cols.shrink_to_fit();
        lineArena.Release();
        rowBlock.Release();
        colBlock.Release();
        const size_t total = rowOf.size();
        const size_t width = complex ? 2 : 1;
        const size_t size = static_cast<size_t>(n) + 2;
        // Everything that may fail comes before any record changes, so that a
        // failure leaves the records as they were, numbered by identity.
        std::vector<MatrixElement*> diagonalRecord(size, nullptr);
        size_t recorded = storedCount;
        for (size_t id = storedCount; id < total; ++id) {
            const int32_t s = rowSlot[rowOf[id]];
            if (s != colSlot[colOf[id]]) continue;
            MatrixElement* e = m.NewElement(true);
            e->Row = rowOf[id];
            e->Col = colOf[id];
            diagonalRecord[static_cast<size_t>(s)] = e;
            ++recorded;
        }
        // The loads keep a position each only where the stand-ins would be
        // most of them.
        const bool compact = 2 * (total - recorded) > total;
        std::vector<int32_t> rowStart(size, 0);
        std::vector<int32_t> rowExt(size), colExt(size);
        m.colStart_.assign(size, 0);
        m.diagPos_.assign(size - 1, -1);
        // Identities become slots in the ordering's own arrays.
        for (size_t id = 0; id < total; ++id) {
            rowOf[id] = rowSlot[rowOf[id]];
            colOf[id] = colSlot[colOf[id]];
            ++rowStart[static_cast<size_t>(rowOf[id]) + 1];
            ++m.colStart_[static_cast<size_t>(colOf[id]) + 1];
        }
        for (size_t k = 2; k < size; ++k) {
            rowStart[k] += rowStart[k - 1];
            m.colStart_[k] += m.colStart_[k - 1];
        }
        // Two counting sorts (by row, then stably by column) give each
        // position its element; every array goes as soon as it has been
        // read for the last time, so that the index is built in about the
        // room it will take.
        // (These two come from the heap as they are, without alignment or
        // rounding: both then fit in the room the lines left, and the
        // factors' kept input fits there next.)
        std::unique_ptr<int32_t[]> at(new int32_t[total]);  // the element at each position
        {
            std::unique_ptr<int32_t[]> order(new int32_t[total]);  // elements by row
            for (size_t id = 0; id < total; ++id) order[static_cast<size_t>(rowStart[static_cast<size_t>(rowOf[id])]++)] = static_cast<int32_t>(id);
            std::vector<int32_t>& fill = rowStart;  // now each column's next position
            std::copy(m.colStart_.begin(), m.colStart_.end(), fill.begin());
            for (size_t i = 0; i < total; ++i) {
                const int32_t id = order[i];
                at[static_cast<size_t>(fill[static_cast<size_t>(colOf[static_cast<size_t>(id)])]++)] = id;
            }
        }
        // The index's rows take over the room of the column numbers, read
        // for the last time above.
        m.rowIndex_.swap(colOf);
        sparse_detail::ReservedVector<int32_t>().swap(colOf);
        m.rowIndex_.resize(total);
        for (size_t p = 0; p < total; ++p) m.rowIndex_[p] = rowOf[static_cast<size_t>(at[p])];
        sparse_detail::ReservedVector<int32_t>().swap(rowOf);
        {
            // A gather into other room reads the values in order of position
            // (moving them in place along the permutation's cycles misses the
            // cache at every step). That room is the heap's, which the lines
            // left free: fresh pages here, with the ordering's values still
            // held, were the run's largest moment. The pages the ordering's
            // values leave go to the loads next.
            sparse_detail::LargeVector<double> values(width * total);
            for (size_t p = 0; p < total; ++p)
                for (size_t i = 0; i < width; ++i) values[width * p + i] = val[width * static_cast<size_t>(at[p]) + i];
            m.values_.swap(values);
        }
        sparse_detail::ReservedVector<double>().swap(val);
        m.loads_.resize(compact ? recorded : total);
        if (compact) {
            m.loadPositions_.resize(recorded);
        } else {
            sparse_detail::ReservedVector<int32_t>().swap(m.loadPositions_);
        }
        // Nothing fails from here on: the records take their slots.
        int64_t unlisted = 0;
        size_t i = 0;
        for (int32_t k = 1; k <= n; ++k) {
            for (int64_t p = m.colStart_[k], end = m.colStart_[k + 1]; p < end; ++p) {
                const auto id = static_cast<size_t>(at[static_cast<size_t>(p)]);
                const int32_t r = m.rowIndex_[static_cast<size_t>(p)];
                MatrixElement* e;
                if (id < storedCount) {
                    e = StoredElement(id);
                } else if (r == k) {
                    e = diagonalRecord[static_cast<size_t>(k)];
                } else {
                    e = &m.fillinStandIn_.element;
                    ++unlisted;
                }
                if (e != &m.fillinStandIn_.element) {
                    e->Row = r;
                    e->Col = k;
                } else if (compact) {
                    continue;
                }
                if (compact) m.loadPositions_[i] = static_cast<int32_t>(p);
                m.loads_[i++] = e;
            }
        }
        m.valuesComplex_ = complex;
        m.elementCount_ += unlisted;
        m.fillinCount_ += unlisted;
        m.unlistedFillins_ = unlisted;
        at.reset();
        for (int32_t s = 1; s <= n; ++s) {
            rowExt[s] = m.RowInternalToExternal[rowAt[s]];
            colExt[s] = m.ColInternalToExternal[colAt[s]];
        }
        for (int32_t s = 1; s <= n; ++s) {
            m.RowInternalToExternal[s] = rowExt[s];
            m.ColInternalToExternal[s] = colExt[s];
            m.RowExternalToInternal[rowExt[s]] = s;
            m.ColExternalToInternal[colExt[s]] = s;
        }
    }
};

int SparseMatrix::OrderAndFactor(bool complex) {
    factorsReusable_ = false;
    // The ordering writes the order both ways round.
    if (!EnsureExternalToInternal()) {
        NeedsOrdering = 1;
        IsFactored = 0;
        return Error;
    }
    // Only the ordering's own faults count: the status raised before it (by
    // device loads, say) is set aside and given back afterwards, and an
    // underflow of tiny factors is no fault of the matrix.
    std::fexcept_t earlier;
    std::fegetexceptflag(&earlier, FE_ALL_EXCEPT);
    std::feclearexcept(FE_ALL_EXCEPT);
    int result = 0;
    try {
        // The ordering counts the last order's fill-ins among its elements.
        ListFillins();
        {
            // The counts serve the ordering alone.
            const size_t size = static_cast<size_t>(AllocatedOrder) + 2;
            RowCounts.assign(size, 0);
            ColCounts.assign(size, 0);
            CountProducts.assign(size, 0);
            ListsFollowOrder = 0;
            Ordering o(*this, complex);
            o.Init();
            for (int32_t k = 1; k <= Order; ++k) {
                o.step = k;
                const int32_t pivot = o.SearchPivot();
                if (pivot == Ordering::kNone) {
                    SingularRow = RowInternalToExternal[o.rowAt[k]];
                    SingularCol = ColInternalToExternal[o.colAt[k]];
                    result = kMatrixSingular;
                    break;
                }
                o.Exchange(pivot);
                o.Eliminate(pivot);
            }
            o.step = Order + 1;
            o.Finish();
        }
        std::vector<int32_t>().swap(RowCounts);
        std::vector<int32_t>().swap(ColCounts);
        std::vector<int32_t>().swap(CountProducts);
        ThreadLists();
        ChooseDirectColumns();
        // A failed order is ordered again from its elements and all its
        // fill-ins, as one made in full.
        if (result != 0) ListFillins();
    } catch (const std::bad_alloc&) {
        result = kMatrixOutOfMemory;
        IsPartitioned = 0;
        // Fill-ins without records are dropped: the index they were in is
        // not trusted, and the next ordering makes its own.
        unlistedFillins_ = 0;
        // The lists may be half threaded; rebuild them from the store so the
        // matrix stays whole for the next ordering or for destruction.
        Relink();
    }
    if (result == 0) {
        try {
            if (!complex) {
                // The factors belong to the loads the elements still hold:
                // the factoring that follows with the same values keeps them,
                // as it would keep its own.
                const size_t count = loads_.size();
                lastInput_.resize(count);
                for (size_t i = 0; i < count; ++i) lastInput_[i] = loads_[i]->Real;
                factorsReusable_ = true;
            }
        } catch (const std::bad_alloc&) {
            result = kMatrixOutOfMemory;
        }
    }
    if (result == 0 && !EnsureWorkVectors(complex)) result = Error;
    if (result != 0) IsPartitioned = 0;
    if (result == 0 && std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW)) result = CheckMathError();
    std::feclearexcept(FE_ALL_EXCEPT);
    std::fesetexceptflag(&earlier, FE_ALL_EXCEPT);
    if (result != 0) factorsReusable_ = false;
    Error = result;
    if (result == 0) {
        NeedsOrdering = 0;
        IsFactored = 1;
        // Elements are asked for by external number only while a structure
        // is built; an ordered one keeps the order one way round, and the
        // other is made again when a load asks (EnsureExternalToInternal).
        std::vector<int32_t>().swap(RowExternalToInternal);
        std::vector<int32_t>().swap(ColExternalToInternal);
    } else {
        NeedsOrdering = 1;
        IsFactored = 0;
    }
    return result;
}
