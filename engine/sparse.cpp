// Element store, structure building, pre-ordering, factorization with a reused
// order, and the solves. The pivot choice lives in sparse_order.cpp.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "engine/sparse.h"
#include "engine/sparse_internal.h"

namespace {
constexpr int32_t kMinAllocatedOrder = 6;
}  // namespace

int SparseMatrixError(const SparseMatrix* matrix) { return matrix ? matrix->Error : kMatrixOutOfMemory; }

int SparseMatrix::Create(std::unique_ptr<SparseMatrix>& slot, double relPivotThreshold, double absPivotThreshold,
                         int32_t expectedOrder, bool realOnly) {
    slot.reset();
    if (expectedOrder < 0) return kMatrixBadArgument;
    try {
        std::unique_ptr<SparseMatrix> m(new SparseMatrix());
        if (realOnly) m->elementBytes_ = sizeof(MatrixElement);
        m->RelPivotThreshold =
            (relPivotThreshold > 0.0 && relPivotThreshold <= 1.0) ? relPivotThreshold : kDefaultRelPivotThreshold;
        m->AbsPivotThreshold = absPivotThreshold >= 0.0 ? absPivotThreshold : kDefaultAbsPivotThreshold;
        const int32_t alloc = std::max(kMinAllocatedOrder, expectedOrder);
        if (!m->EnlargeInternal(alloc) || !m->EnlargeExternal(alloc)) return kMatrixOutOfMemory;
        slot = std::move(m);
    } catch (const std::bad_alloc&) {
        return kMatrixOutOfMemory;
    }
    return 0;
}

void SparseMatrix::Destroy(std::unique_ptr<SparseMatrix>& slot) { slot.reset(); }

SparseMatrix::~SparseMatrix() = default;

void SparseMatrix::BlockFree::operator()(std::byte* block) const { std::free(block); }

namespace sparse_detail {
namespace {
constexpr size_t kLargePage = size_t{2} << 20;
size_t RoundedToLargePages(size_t bytes) { return (bytes + kLargePage - 1) / kLargePage * kLargePage; }
// The C library heads each block with one word of size: a block of a whole
// number of large pages less that word ends where the next one's header
// goes, and the next large-page-aligned block follows it at once. Asked for
// whole large pages, each block left a gap of nearly a large page before the
// next, whose first write (the allocator's free-list links) brought in a
// whole large page of memory that nothing used.
constexpr size_t kBlockHeader = sizeof(size_t);
void* AlignedLarge(size_t bytes) {
    const size_t rounded = RoundedToLargePages(bytes + kBlockHeader);
    void* raw = nullptr;
    if (posix_memalign(&raw, kLargePage, rounded - kBlockHeader) != 0) return nullptr;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    madvise(raw, rounded, MADV_HUGEPAGE);  // advice only: failure changes nothing
#endif
    return raw;
}
}  // namespace

void* AllocateLarge(size_t bytes) {
    if (bytes < kLargePage) return ::operator new(bytes);
    void* raw = AlignedLarge(bytes);
    if (!raw) throw std::bad_alloc();
    return raw;
}

void FreeLarge(void* p, size_t bytes) noexcept {
    if (bytes < kLargePage) {
        ::operator delete(p);
    } else {
        std::free(p);
    }
}

void* ReserveMapped(size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes < kLargePage) return ::operator new(bytes);
    // Mapped one large page over and trimmed to large-page alignment, so
    // that the first and last pages can be large ones too.
    const size_t rounded = RoundedToLargePages(bytes);
    void* raw = mmap(nullptr, rounded + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                     -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto from = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t start = (from + kLargePage - 1) & ~(uintptr_t{kLargePage} - 1);
    if (start > from) munmap(raw, start - from);
    if (start - from < kLargePage) munmap(reinterpret_cast<void*>(start + rounded), kLargePage - (start - from));
    madvise(reinterpret_cast<void*>(start), rounded, MADV_HUGEPAGE);  // advice only
    return reinterpret_cast<void*>(start);
#else
    return AllocateLarge(bytes);
#endif
}

void ReleaseMapped(void* p, size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes < kLargePage) {
        ::operator delete(p);
    } else {
        munmap(p, RoundedToLargePages(bytes));
    }
#else
    FreeLarge(p, bytes);
#endif
}
}  // namespace sparse_detail

SparseMatrix::ElementBlock SparseMatrix::AllocateBlock(int32_t size) const {
    const size_t bytes = static_cast<size_t>(size) * elementBytes_;
    void* raw = nullptr;
    if (bytes >= static_cast<size_t>(sparse_detail::kLargeBlockBytes) / 2) {
        // The fill-ins of a large ordering are met in no order: large pages
        // spare both the faults of first use and the address-translation misses.
        raw = sparse_detail::AlignedLarge(bytes);
    } else {
        raw = std::malloc(bytes);
    }
    if (!raw) throw std::bad_alloc();
    return ElementBlock(static_cast<std::byte*>(raw));
}

bool SparseMatrix::EnlargeInternal(int32_t needed) {
    if (needed <= AllocatedOrder && ColumnHeads.size() > static_cast<size_t>(AllocatedOrder)) return true;
    const int64_t grown = static_cast<int64_t>(AllocatedOrder) * 3 / 2;
    const int32_t alloc = static_cast<int32_t>(std::max<int64_t>(needed, std::min<int64_t>(grown, INT32_MAX - 2)));
    try {
        const size_t size = static_cast<size_t>(alloc) + 1;
        const size_t old = ColInternalToExternal.size();
        Diagonal.resize(size, nullptr);
        ColumnHeads.resize(size, nullptr);
        ColInternalToExternal.resize(size, 0);
        RowInternalToExternal.resize(size, 0);
        for (size_t i = old; i < size; ++i)
            ColInternalToExternal[i] = RowInternalToExternal[i] = static_cast<int32_t>(i);
    } catch (const std::bad_alloc&) {
        Error = kMatrixOutOfMemory;
        return false;
    }
    AllocatedOrder = alloc;
    // The counting and work vectors follow the order; they are made again when next needed.
    WorkVectorsReady = 0;
    std::vector<int32_t>().swap(RowCounts);
    std::vector<int32_t>().swap(ColCounts);
    std::vector<int32_t>().swap(CountProducts);
    std::vector<double>().swap(WorkVector);
    return true;
}

bool SparseMatrix::EnlargeExternal(int32_t needed) {
    if (needed <= AllocatedExternalOrder && !ColExternalToInternal.empty()) return true;
    const int64_t grown = static_cast<int64_t>(AllocatedExternalOrder) * 3 / 2;
    const int32_t alloc = static_cast<int32_t>(std::max<int64_t>(needed, std::min<int64_t>(grown, INT32_MAX - 2)));
    try {
        ColExternalToInternal.resize(static_cast<size_t>(alloc) + 1, -1);
        RowExternalToInternal.resize(static_cast<size_t>(alloc) + 1, -1);
    } catch (const std::bad_alloc&) {
        Error = kMatrixOutOfMemory;
        return false;
    }
    ColExternalToInternal[0] = RowExternalToInternal[0] = 0;
    AllocatedExternalOrder = alloc;
    return true;
}

bool SparseMatrix::EnsureWorkVectors(bool complex) {
    // A real factor needs one value per row, a complex one two.
    const size_t needed = (complex ? 2 : 1) * (static_cast<size_t>(AllocatedOrder) + 2);
    if (WorkVectorsReady && WorkVector.size() >= needed) return true;
    try {
        // Made after a first ordering rather than before it: the ordering is
        // the largest moment of a large run, and it does not need this vector.
        WorkVector.assign(needed, 0.0);
    } catch (const std::bad_alloc&) {
        Error = kMatrixOutOfMemory;
        return false;
    }
    WorkVectorsReady = 1;
    return true;
}

bool SparseMatrix::EnsureExternalToInternal() {
    if (!ColExternalToInternal.empty()) return true;
    try {
        const size_t external = static_cast<size_t>(AllocatedExternalOrder) + 1;
        RowExternalToInternal.assign(external, -1);
        ColExternalToInternal.assign(external, -1);
    } catch (const std::bad_alloc&) {
        std::vector<int32_t>().swap(RowExternalToInternal);
        std::vector<int32_t>().swap(ColExternalToInternal);
        Error = kMatrixOutOfMemory;
        return false;
    }
    RowExternalToInternal[0] = ColExternalToInternal[0] = 0;
    for (int32_t k = 1; k <= Order; ++k) {
        RowExternalToInternal[static_cast<size_t>(RowInternalToExternal[k])] = k;
        ColExternalToInternal[static_cast<size_t>(ColInternalToExternal[k])] = k;
    }
    return true;
}

bool SparseMatrix::TranslateExternal(int32_t ext) {
    if (ext > ExternalOrder) {
        if (!EnlargeExternal(ext)) return false;
        ExternalOrder = ext;
    }
    if (RowExternalToInternal[ext] >= 0) return true;
    if (AssignedCount == INT32_MAX - 2) {
        Error = kMatrixOutOfMemory;
        return false;
    }
    const int32_t internal = AssignedCount + 1;
    if (!EnlargeInternal(internal)) return false;
    AssignedCount = internal;
    Order = internal;
    RowExternalToInternal[ext] = ColExternalToInternal[ext] = internal;
    RowInternalToExternal[internal] = ColInternalToExternal[internal] = ext;
    Diagonal[internal] = nullptr;
    ColumnHeads[internal] = nullptr;
    // A new index changes the structure: the old order no longer covers it.
    NeedsOrdering = 1;
    IsPartitioned = 0;
    return true;
}

MatrixElement* SparseMatrix::GetElement(int32_t row, int32_t col) {
    if (row < 0 || col < 0) {
        Error = kMatrixBadArgument;
        return nullptr;
    }
    if (setAside_) {
        Error = kMatrixBadArgument;
        return nullptr;
    }
    if (row == 0 || col == 0) return &TrashCans[static_cast<size_t>(nextTrash_++ % kTrashCans)].element;
    if (!EnsureExternalToInternal() || !TranslateExternal(row) || !TranslateExternal(col)) return nullptr;
    try {
        return FindOrCreate(RowExternalToInternal[row], ColExternalToInternal[col]);
    } catch (const std::bad_alloc&) {
        Error = kMatrixOutOfMemory;
        return nullptr;
    }
}

MatrixElement* SparseMatrix::FindOrCreate(int32_t r, int32_t c) {
    if (r == c && Diagonal[r]) return Diagonal[r];
    MatrixElement* prev = nullptr;
    MatrixElement* e = ColumnHeads[c];
    while (e && e->Row < r) {
        prev = e;
        e = e->NextInCol;
    }
    if (e && e->Row == r) return e;
    if (unlistedFillins_ > 0) {
        // The position may be a fill-in without its record: the lists take
        // every fill-in first, and the walk is made again.
        ListFillins();
        return FindOrCreate(r, c);
    }
    MatrixElement* created = NewElement(false);
    created->Row = r;
    created->Col = c;
    created->NextInCol = e;
    if (prev) {
        prev->NextInCol = created;
    } else {
        ColumnHeads[c] = created;
    }
    if (r == c) Diagonal[r] = created;
    if (ListsFollowOrder) {
        // The old order has no place for the new position.
        NeedsOrdering = 1;
        IsPartitioned = 0;
    }
    return created;
}

void SparseMatrix::ClearValues() {
    if (HoldsImaginaryParts()) {
        ForEachElement([](MatrixElement* e) { e->Real = ImagOf(e) = 0.0; });
    } else {
        ForEachElement([](MatrixElement* e) { e->Real = 0.0; });
    }
    ClearTrash();
    WasComplex = IsComplex;
    Error = 0;
    IsFactored = 0;
    SingularRow = SingularCol = 0;
}

bool SparseMatrix::RecordsDueToMove() const {
    if (!placedRank_.empty()) return NeedsOrdering != 0;
    if (placingTried_ || !IsPartitioned || NeedsOrdering || setAside_ || !loadPositions_.empty()) return false;
    // A large matrix keeps its records: a copy of them all would stand on top
    // of its largest moment.
    const size_t total = PositionCount();
    if (total == 0 || loads_.size() != total ||
        static_cast<int64_t>(total) > sparse_detail::LargeBlockElements(elementBytes_))
        return false;
    // Every record must have its position, or one would be left behind.
    auto records = static_cast<size_t>(unlistedFillins_);
    for (int32_t used : blockUsed_) records += static_cast<size_t>(used);
    return records == total;
}

bool SparseMatrix::MoveRecords(std::vector<MatrixElement*>& reserved) {
    if (!RecordsDueToMove()) return false;
    if (placedRank_.empty()) return PlaceInPositionOrder(reserved);
    PutBackInOrderMade(reserved);
    return true;
}

MatrixElement* SparseMatrix::CopyRecord(const MatrixElement* from, std::byte* slot) const {
    if (HoldsImaginaryParts())
        return &(new (slot) ComplexMatrixElement(*reinterpret_cast<const ComplexMatrixElement*>(from)))->element;
    return new (slot) MatrixElement(*from);
}

bool SparseMatrix::PlaceInPositionOrder(std::vector<MatrixElement*>& reserved) {
    placingTried_ = true;
    const size_t total = PositionCount();
    std::vector<ElementBlock> placed;
    std::vector<int32_t> rank;
    try {
        // The fill-ins take records as they would before the next ordering,
        // and lie after the others as they would then.
        ListFillins();
        rank.resize(total);
        placed.reserve(1);
        placed.push_back(AllocateBlock(static_cast<int32_t>(total)));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Each old record points at its new place through its column link until
    // every pointer is turned; the lists are threaded again after.
    std::byte* const base = placed.front().get();
    for (size_t p = 0; p < total; ++p) {
        MatrixElement* from = loads_[p];
        MatrixElement* to = CopyRecord(from, base + p * elementBytes_);
        from->NextInCol = to;
        loads_[p] = to;
    }
    size_t made = 0;
    ForEachElement([&](MatrixElement* e) {
        rank[static_cast<size_t>(reinterpret_cast<std::byte*>(e->NextInCol) - base) / elementBytes_] =
            static_cast<int32_t>(made++);
    });
    for (MatrixElement*& e : reserved) {
        if (!IsTrash(e)) e = e->NextInCol;
    }
    blocks_.swap(placed);  // the old records go with `placed`
    blockUsed_.assign(1, static_cast<int32_t>(total));
    blockSize_.assign(1, static_cast<int32_t>(total));
    ThreadLists();
    placedRank_.swap(rank);
    placedRecords_ = blocks_.front().get();
    return true;
}

void SparseMatrix::PutBackInOrderMade(std::vector<MatrixElement*>& reserved) {
    // Within the first block, whose records are still the placed ones (later
    // records are in blocks after it, as they would be): every pointer to
    // them is turned first, then the records go round their cycles.
    std::vector<int32_t> to;
    to.swap(placedRank_);
    placedRecords_ = nullptr;
    std::byte* const base = blocks_.front().get();
    const size_t bytes = elementBytes_;
    const size_t count = to.size();
    const auto moved = [&](MatrixElement* e) {
        const auto* at = reinterpret_cast<const std::byte*>(e);
        if (e == nullptr || std::less<>()(at, base) || !std::less<>()(at, base + count * bytes)) return e;
        return ElementAt(base, static_cast<size_t>(to[static_cast<size_t>(at - base) / bytes]));
    };
    ForEachElement([&](MatrixElement* e) { e->NextInCol = moved(e->NextInCol); });
    for (int32_t k = 1; k <= Order; ++k) {
        ColumnHeads[k] = moved(ColumnHeads[k]);
        Diagonal[k] = moved(Diagonal[k]);
    }
    for (MatrixElement*& e : loads_) e = moved(e);
    for (MatrixElement*& e : reserved) e = moved(e);
    alignas(ComplexMatrixElement) std::byte carried[sizeof(ComplexMatrixElement)];
    alignas(ComplexMatrixElement) std::byte met[sizeof(ComplexMatrixElement)];
    for (size_t start = 0; start < count; ++start) {
        if (to[start] < 0 || static_cast<size_t>(to[start]) == start) continue;
        std::memcpy(carried, base + start * bytes, bytes);
        size_t at = start;
        do {
            const auto next = static_cast<size_t>(to[at]);
            to[at] = -1;
            std::memcpy(met, base + next * bytes, bytes);
            std::memcpy(base + next * bytes, carried, bytes);
            std::memcpy(carried, met, bytes);
            at = next;
        } while (at != start);
    }
}

void SparseMatrix::AddToDiagonal(double x) {
    if (x == 0.0 || setAside_) return;
    for (int32_t k = 1; k <= Order; ++k) {
        if (Diagonal[k]) Diagonal[k]->Real += x;
    }
}

// ---- +-1 pre-ordering ------------------------------------------------------------------

int32_t SparseMatrix::CountTwins(int32_t col, int32_t* twinRow) {
    int32_t count = 0;
    for (MatrixElement* e = ColumnHeads[col]; e; e = e->NextInCol) {
        if (std::fabs(e->Real) != 1.0) continue;
        const int32_t r = e->Row;
        for (MatrixElement* t = ColumnHeads[r]; t && t->Row <= col; t = t->NextInCol) {
            if (t->Row == col && std::fabs(t->Real) == 1.0) {
                if (++count == 1) *twinRow = r;
                break;
            }
        }
    }
    return count;
}

void SparseMatrix::ExchangeColumns(int32_t a, int32_t b) {
    std::swap(ColumnHeads[a], ColumnHeads[b]);
    Diagonal[a] = Diagonal[b] = nullptr;
    for (MatrixElement* e = ColumnHeads[a]; e; e = e->NextInCol) {
        e->Col = a;
        if (e->Row == a) Diagonal[a] = e;
    }
    for (MatrixElement* e = ColumnHeads[b]; e; e = e->NextInCol) {
        e->Col = b;
        if (e->Row == b) Diagonal[b] = e;
    }
    std::swap(ColInternalToExternal[a], ColInternalToExternal[b]);
    ColExternalToInternal[ColInternalToExternal[a]] = a;
    ColExternalToInternal[ColInternalToExternal[b]] = b;
}

int SparseMatrix::PreorderTwins() {
    if (ListsFollowOrder || Order == 0) return Error;
    int32_t start = 1;
    for (;;) {
        int32_t several = 0;
        for (int32_t j = start; j <= Order; ++j) {
            if (Diagonal[j]) continue;
            int32_t twin = 0;
            const int32_t n = CountTwins(j, &twin);
            if (n == 1) {
                ExchangeColumns(j, twin);
            } else if (n > 1 && several == 0) {
                several = j;
            }
        }
        if (several == 0) break;
        start = several;
        // A column with several twins takes its first one; a column with none
        // is passed over, so that every round places at least one diagonal and
        // the rounds end.
        bool exchanged = false;
        for (int32_t j = start; j <= Order && !exchanged; ++j) {
            if (Diagonal[j]) continue;
            int32_t twin = 0;
            if (CountTwins(j, &twin) > 0) {
                ExchangeColumns(j, twin);
                exchanged = true;
            }
        }
        if (!exchanged) break;
    }
    return Error;
}

// ---- factorization ---------------------------------------------------------------------

int SparseMatrix::FactorReal(double gmin) {
    IsComplex = 0;
    if (gmin != 0.0) AddToDiagonal(gmin);
    return Factor(false);
}

int SparseMatrix::FactorRealAndSolve(double gmin, const double* rhs, double* solution) {
    forwardRhs_ = rhs && solution ? rhs : nullptr;
    forwardDone_ = false;
    const int result = FactorReal(gmin);
    forwardRhs_ = nullptr;
    const bool forwarded = forwardDone_;
    forwardDone_ = false;
    if (result != 0) {
        // The work vector is zero between solves (the backward pass clears
        // what it reads); a factoring that stopped part way left it written.
        if (forwarded) std::fill(WorkVector.begin(), WorkVector.begin() + Order + 1, 0.0);
        return result;
    }
    if (!forwarded) return Solve(rhs, solution);
    ClearUnsolved(solution);
    if (Wide()) {
        SolveBackwardWide(solution);
    } else {
        SolveBackward(solution);
    }
    return 0;
}

int SparseMatrix::FactorComplex() {
    if (!HoldsImaginaryParts()) {
        Error = kMatrixBadArgument;
        IsFactored = 0;
        return Error;
    }
    IsComplex = 1;
    return Factor(true);
}

int SparseMatrix::Factor(bool complex) {
    // Only a factoring that keeps the factors it found keeps their solve form.
    const bool solveForm = solveFormReady_;
    const int32_t keptSolves = keptSolves_;
    solveFormReady_ = false;
    factorsReused_ = false;
    keptSolves_ = 0;
    Error = 0;
    IsFactored = 0;
    SingularRow = SingularCol = 0;
    if (!(RelPivotThreshold > 0.0 && RelPivotThreshold <= 1.0)) RelPivotThreshold = kDefaultRelPivotThreshold;
    if (!(AbsPivotThreshold >= 0.0)) AbsPivotThreshold = kDefaultAbsPivotThreshold;
    if (setAside_) return Error = kMatrixBadArgument;
    if (Order == 0) {
        NeedsOrdering = 0;
        IsFactored = 1;
        return 0;
    }
    if (NeedsOrdering) return OrderAndFactor(complex);
    if (!EnsureWorkVectors(complex)) return Error;
    const int result = FactorWithOrder(complex);
    if (factorsReused_) {
        solveFormReady_ = solveForm;
        keptSolves_ = keptSolves;
    }
    return result;
}

void SparseMatrix::Partition() {
    // The factor index: every column's elements in row order, as positions into
    // contiguous arrays, so that refactoring and solving walk memory in order
    // instead of chasing list links across the element blocks.
    ListFillins();  // the index is made from the lists
    placedRecords_ = nullptr;
    const size_t n = static_cast<size_t>(Order);
    if (elementCount_ > INT32_MAX) throw std::bad_alloc();
    colStart_.assign(n + 2, 0);
    diagPos_.assign(n + 1, 0);
    int32_t total = 0;
    for (int32_t k = 1; k <= Order; ++k) {
        colStart_[k] = total;
        for (MatrixElement* e = ColumnHeads[k]; e; e = e->NextInCol) ++total;
    }
    colStart_[n + 1] = total;
    rowIndex_.resize(static_cast<size_t>(total));
    loads_.resize(static_cast<size_t>(total));
    sparse_detail::ReservedVector<int32_t>().swap(loadPositions_);  // every position has its element
    int64_t p = 0;
    for (int32_t k = 1; k <= Order; ++k) {
        diagPos_[k] = -1;
        for (MatrixElement* e = ColumnHeads[k]; e; e = e->NextInCol, ++p) {
            rowIndex_[p] = e->Row;
            loads_[p] = e;
            if (e->Row == k) diagPos_[k] = static_cast<int32_t>(p);
        }
    }
    ChooseDirectColumns();
}

void SparseMatrix::ChooseDirectColumns() {
    // A mock elimination: columns fed by many earlier columns are cheaper to
    // eliminate through the dense work vector than through positions. The
    // choices are made here, once the ordering's own arrays are gone.
    const bool complexChoices = HoldsImaginaryParts();
    RealDirect.assign(static_cast<size_t>(Order) + 1, 0);
    if (complexChoices)
        ComplexDirect.assign(static_cast<size_t>(Order) + 1, 0);
    else
        std::vector<uint8_t>().swap(ComplexDirect);
    for (int32_t k = 1; k <= Order; ++k) {
        const int64_t c = colStart_[k + 1] - colStart_[k];
        int64_t m = 0, o = 0;
        for (int64_t q = colStart_[k]; q < colStart_[k + 1] && rowIndex_[q] < k; ++q) {
            const int32_t j = rowIndex_[q];
            ++m;
            if (diagPos_[j] >= 0) o += colStart_[j + 1] - diagPos_[j] - 1;
        }
        RealDirect[k] = (m + o > 3 * c - 2 * m) ? 1 : 0;
        if (complexChoices) ComplexDirect[k] = (m + o > 7 * c - 4 * m) ? 1 : 0;
    }
    IsPartitioned = 1;
    updateMapTried_ = false;
    ClearUpdateMap();
}

namespace {
// A row's kind in the refactoring's row stream: kPlannedRow for a row taken
// from the plan, else the counts of its straight code: one or two factors
// below the pivot (kAdjacentPair for two whose targets lie side by side in
// every column to the right), one to three to its right, and whether the
// first of those sends its first update to the next row's pivot (the row's
// only update that can reach it), whose new value is then carried to the
// next row.
constexpr int32_t kPlannedRow = 0;
constexpr int kAdjacentPair = 3;
// The next row, if straight as well, starts from that carried value.
constexpr int32_t StraightRowKind(int lower, int steps, bool carries, bool takesCarried) {
    return 1 + (lower - 1) + 3 * (steps - 1) + (carries ? 9 : 0) + (takesCarried ? 18 : 0);
}
// The stream's last word, past the last row: the refactoring's loop ends on
// the kind it reads for every row anyway, with no count of rows to test.
constexpr int32_t kEndOfRows = StraightRowKind(kAdjacentPair, 3, true, true) + 1;

// A column's kind in the backward pass's stream: its count of factors above
// the diagonal, taken by straight code made for it up to kStraightColumnMax
// (a circuit's columns mostly hold a few), else kLongColumn with the count
// after it. kEndOfColumns follows column 1.
constexpr int32_t kStraightColumnMax = 8;
constexpr int32_t kLongColumn = kStraightColumnMax + 1;
constexpr int32_t kEndOfColumns = kLongColumn + 1;
}  // namespace

void SparseMatrix::BuildUpdateMap() {
    updateMapTried_ = true;
    ClearUpdateMap();
    const int32_t* rows = rowIndex_.data();
    int64_t count = 0;
    for (int32_t k = 1; k <= Order; ++k) {
        if (diagPos_[k] < 0) return;
        for (int64_t p = colStart_[k]; p < diagPos_[k]; ++p) {
            const int32_t j = rows[p];
            if (j >= k || diagPos_[j] < 0) return;
            count += colStart_[j + 1] - diagPos_[j] - 1;
        }
    }
    // Circuits' matrices do about as many updates as they hold elements; one
    // that does far more (a large mesh, with its fill) would hold more room
    // (four bytes an update) than the marking costs.
    constexpr int64_t kMaxUpdates = int64_t{1} << 23;
    if (count > kMaxUpdates || count > 4 * static_cast<int64_t>(PositionCount()) + 1024) return;
    try {
        updateFirst_.assign(PositionCount(), 0);
        updateTarget_.resize(static_cast<size_t>(count));
        std::vector<int32_t> position(static_cast<size_t>(Order) + 1, -1);
        int64_t n = 0;
        for (int32_t k = 1; k <= Order; ++k) {
            const int64_t begin = colStart_[k], end = colStart_[k + 1];
            for (int64_t p = begin; p < end; ++p) position[rows[p]] = static_cast<int32_t>(p);
            for (int64_t p = begin; p < diagPos_[k]; ++p) {
                const int32_t j = rows[p];
                updateFirst_[p] = static_cast<int32_t>(n);
                for (int64_t q = diagPos_[j] + 1; q < colStart_[j + 1]; ++q) {
                    const int64_t t = position[rows[q]];
                    // Every update lands on an element of the column (the
                    // ordering made the fill-ins); if not, the marking walk,
                    // which would go wrong the same way, is left alone.
                    if (t < begin || t >= end || rows[t] != rows[q]) {
                        ClearUpdateMap();
                        return;
                    }
                    updateTarget_[n++] = static_cast<int32_t>(t);
                }
            }
        }
        std::vector<int32_t> rowStart(static_cast<size_t>(Order) + 2, 0);
        int64_t above = 0;
        for (int32_t k = 1; k <= Order; ++k) {
            for (int64_t p = colStart_[k]; p < diagPos_[k]; ++p) ++rowStart[static_cast<size_t>(rows[p]) + 1];
            above += diagPos_[k] - colStart_[k];
        }
        for (int32_t j = 1; j <= Order; ++j) rowStart[j + 1] += rowStart[j];
        updateRowSteps_.resize(static_cast<size_t>(above));
        updateRows_.resize(static_cast<size_t>(Order) + 2);
        for (int32_t j = 1; j <= Order + 1; ++j) {
            const bool row = j <= Order;
            updateRows_[j] = {row ? diagPos_[j] : -1, row ? colStart_[j + 1] : 0, rowStart[j], 0};
        }
        updateRows_[0] = {-1, 0, 0, 0};
        std::vector<int32_t> fill(rowStart.begin(), rowStart.end() - 1);
        for (int32_t k = 1; k <= Order; ++k) {
            for (int64_t p = colStart_[k]; p < diagPos_[k]; ++p)
                updateRowSteps_[static_cast<size_t>(fill[rows[p]]++)] = {static_cast<int32_t>(p), updateFirst_[p]};
        }
        rowStream_.clear();
        bool carrying = false;  // the row before is straight and carries this row's pivot
        for (int32_t j = 1; j <= Order; ++j) {
            const bool takesCarried = carrying;
            carrying = false;
            const int32_t dj = diagPos_[j];
            const int32_t lower = colStart_[j + 1] - dj - 1;
            const int32_t stepCount = rowStart[j + 1] - rowStart[j];
            if (lower < 1 || lower > 2 || stepCount < 1 || stepCount > 3) {
                rowStream_.push_back(kPlannedRow);
                continue;
            }
            const RowStep* step = updateRowSteps_.data() + rowStart[j];
            const int32_t nextPivot = j < Order ? diagPos_[j + 1] : -1;
            carrying = updateTarget_[step->first] == nextPivot;
            bool adjacent = lower == 2;
            for (int32_t s = 0; s < stepCount && adjacent; ++s)
                adjacent = updateTarget_[step[s].first + 1] == updateTarget_[step[s].first] + 1;
            rowStream_.push_back(StraightRowKind(adjacent ? kAdjacentPair : lower, stepCount, carrying, takesCarried));
            rowStream_.push_back(dj);
            for (int32_t i = 1; i <= lower; ++i) rowStream_.push_back(rows[dj + i]);
            for (int32_t s = 0; s < stepCount; ++s, ++step) {
                rowStream_.push_back(step->position);
                for (int32_t i = 0; i < lower; ++i) rowStream_.push_back(updateTarget_[step->first + i]);
            }
        }
        rowStream_.push_back(kEndOfRows);
        // The backward pass's columns, last to first: the kind, then (for a
        // column with factors above the diagonal) the first one's position
        // and their rows. A column of none is its kind alone.
        backStream_.clear();
        for (int32_t k = Order; k >= 1; --k) {
            const int32_t count = diagPos_[k] - colStart_[k];
            backStream_.push_back(count <= kStraightColumnMax ? count : kLongColumn);
            if (count == 0) continue;
            backStream_.push_back(colStart_[k]);
            if (count > kStraightColumnMax) backStream_.push_back(count);
            backStream_.insert(backStream_.end(), rows + colStart_[k], rows + diagPos_[k]);
        }
        backStream_.push_back(kEndOfColumns);
    } catch (const std::bad_alloc&) {
        ClearUpdateMap();
    }
}

void SparseMatrix::ClearUpdateMap() {
    updateFirst_.clear();
    updateTarget_.clear();
    updateRows_.clear();
    updateRowSteps_.clear();
    rowStream_.clear();
    backStream_.clear();
}

void SparseMatrix::GatherValues(bool complex) {
    const size_t total = PositionCount();
    const size_t count = loads_.size();
    const size_t width = complex ? 2 : 1;
    factorsReusable_ = false;
    values_.resize(width * total);
    double* v = values_.data();
    MatrixElement* const* loads = loads_.data();
    const int32_t* at = loadPositions_.empty() ? nullptr : loadPositions_.data();
    if (at) std::fill(v, v + width * total, 0.0);  // the fill-ins' positions
    if (complex) {
        // Both parts of an element, side by side as values_ holds them.
        if (at) {
            for (size_t i = 0; i < count; ++i) {
                double* to = v + 2 * static_cast<size_t>(at[i]);
                to[0] = loads[i]->Real;
                to[1] = ImagOf(loads[i]);
            }
        } else {
#pragma GCC unroll 4
            for (size_t p = 0; p < total; ++p) {
                v[2 * p] = loads[p]->Real;
                v[2 * p + 1] = ImagOf(loads[p]);
            }
        }
    } else if (at) {
        for (size_t i = 0; i < count; ++i) v[at[i]] = loads[i]->Real;
    } else {
        for (size_t p = 0; p < total; ++p) v[p] = loads[p]->Real;
    }
    valuesComplex_ = complex;
}

namespace {

// Where the loads are read from: through the elements' pointers, or, for
// records placed in position order, one every kBytes from the first.
struct PointedLoads {
    MatrixElement* const* entries;
    const double* operator()(size_t p) const { return &entries[p]->Real; }
};
template <size_t kBytes>
struct PlacedLoads {
    const std::byte* records;
    const double* operator()(size_t p) const {
        return &std::launder(reinterpret_cast<const MatrixElement*>(records + p * kBytes))->Real;
    }
};

// How many of the first `total` loads equal the kept input, bit for bit.
template <class Loads>
size_t EqualLoads(Loads loads, const double* last, size_t p, size_t total) {
    for (; p < total; ++p) {
        if (std::bit_cast<uint64_t>(*loads(p)) != std::bit_cast<uint64_t>(last[p])) break;
    }
    return p;
}

// Reads the loads of positions p.. into both the kept input and the values.
template <class Loads>
void ReadLoads(Loads loads, double* last, double* v, size_t p, size_t total) {
#pragma GCC unroll 4
    for (; p < total; ++p) {
        const double x = *loads(p);
        last[p] = x;
        v[p] = x;
    }
}

// Reads the loads of entries p.. into the kept input only, or of
// positions p.. into the values only.
template <class Loads>
void KeepLoads(Loads loads, double* last, size_t p, size_t total) {
#pragma GCC unroll 4
    for (; p < total; ++p) last[p] = *loads(p);
}
template <class Loads>
void CopyLoads(Loads loads, double* v, size_t p, size_t total) {
    KeepLoads(loads, v, p, total);
}

// Of the kept inputs the next one differed from, how many in a row let the
// next gathers keep none, and how many those are.
constexpr int32_t kMissesBeforeRest = 4;
constexpr int32_t kUnkeptInputs = 15;

#if defined(__x86_64__) && defined(__GNUC__)
// The same, four positions to a vector of the elements' loads, each one
// pointer (or one record) away. The four are read by four plain loads into
// the halves of two pairs rather than by a gather instruction: a gather of
// four takes some five cycles on AMD processors (and far more on Intel ones
// with the microcode that closes the gather data-sampling leak), where the
// plain loads and their two joins take about three.
template <class Loads>
__attribute__((target("avx2"))) inline __m256d GatherLoads(Loads loads, size_t p) {
    const __m128d low = _mm_loadh_pd(_mm_load_sd(loads(p)), loads(p + 1));
    const __m128d high = _mm_loadh_pd(_mm_load_sd(loads(p + 2)), loads(p + 3));
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(low), high, 1);
}

template <class Loads>
__attribute__((target("avx2"))) size_t EqualLoadsWide(Loads loads, const double* last, size_t total) {
    size_t p = 0;
    if (total >= 4) {
        for (; p + 4 <= total; p += 4) {
            const __m256i x = _mm256_castpd_si256(GatherLoads(loads, p));
            const __m256i kept = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(last + p));
            if (_mm256_movemask_epi8(_mm256_cmpeq_epi64(x, kept)) != -1) break;
        }
    }
    return EqualLoads(loads, last, p, total);  // the first difference within the four, or the tail
}

template <class Loads>
__attribute__((target("avx2"))) void ReadLoadsWide(Loads loads, double* last, double* v, size_t p, size_t total) {
    if (p + 4 <= total) {
        // Four vectors a round: at one the loop's own steps were a third of
        // it, at two still an eighth.
#pragma GCC unroll 4
        for (; p + 4 <= total; p += 4) {
            const __m256d x = GatherLoads(loads, p);
            _mm256_storeu_pd(last + p, x);
            _mm256_storeu_pd(v + p, x);
        }
    }
    ReadLoads(loads, last, v, p, total);
}

template <class Loads>
__attribute__((target("avx2"))) void KeepLoadsWide(Loads loads, double* last, size_t p, size_t total) {
    if (p + 4 <= total) {
        for (; p + 4 <= total; p += 4) _mm256_storeu_pd(last + p, GatherLoads(loads, p));
    }
    KeepLoads(loads, last, p, total);
}

template <class Loads>
__attribute__((target("avx2"))) void CopyLoadsWide(Loads loads, double* v, size_t total) {
    size_t p = 0;
    if (total >= 4) {
#pragma GCC unroll 4
        for (; p + 4 <= total; p += 4) _mm256_storeu_pd(v + p, GatherLoads(loads, p));
    }
    KeepLoads(loads, v, p, total);
}
#else
template <class Loads>
size_t EqualLoadsWide(Loads loads, const double* last, size_t total) {
    return EqualLoads(loads, last, 0, total);
}
template <class Loads>
void ReadLoadsWide(Loads loads, double* last, double* v, size_t p, size_t total) {
    ReadLoads(loads, last, v, p, total);
}
template <class Loads>
void KeepLoadsWide(Loads loads, double* last, size_t p, size_t total) {
    KeepLoads(loads, last, p, total);
}
template <class Loads>
void CopyLoadsWide(Loads loads, double* v, size_t total) {
    KeepLoads(loads, v, 0, total);
}
#endif

}  // namespace

bool SparseMatrix::GatherRealInput() {
    if (placedRecords_ == nullptr) return GatherRealInputFrom(PointedLoads{loads_.data()});
    if (HoldsImaginaryParts()) return GatherRealInputFrom(PlacedLoads<sizeof(ComplexMatrixElement)>{placedRecords_});
    return GatherRealInputFrom(PlacedLoads<sizeof(MatrixElement)>{placedRecords_});
}

template <class Loads>
bool SparseMatrix::GatherRealInputFrom(Loads loads) {
    // Compared bit for bit, so that only a load identical in every value (the
    // sign of a zero included) takes the factors made before. When the values
    // differ the comparison stops at the first difference and the rest is
    // read once into both the kept input and the values to factor.
    const size_t total = PositionCount();
    const size_t count = loads_.size();
    const bool comparable = factorsReusable_ && lastInput_.size() == count && values_.size() == total;
    const bool wide = Wide();
    size_t p = 0;
    if (comparable) {
        const double* last = lastInput_.data();
        p = wide ? EqualLoadsWide(loads, last, count) : EqualLoads(loads, last, 0, count);
        if (p == count) {
            inputMisses_ = 0;
            return true;
        }
        if (++inputMisses_ >= kMissesBeforeRest) inputsUnkept_ = kUnkeptInputs;
    }
    factorsReusable_ = false;
    values_.resize(total);
    double* v = values_.data();
    valuesComplex_ = false;
    if (inputsUnkept_ > 0 && loadPositions_.empty()) {
        --inputsUnkept_;
        inputKept_ = false;
        if (wide) {
            CopyLoadsWide(loads, v, total);
        } else {
            CopyLoads(loads, v, 0, total);
        }
        return false;
    }
    inputKept_ = true;
    lastInput_.resize(count);
    double* last = lastInput_.data();
    if (!loadPositions_.empty()) {
        if (wide) {
            KeepLoadsWide(loads, last, p, count);
        } else {
            KeepLoads(loads, last, p, count);
        }
        const int32_t* at = loadPositions_.data();
        std::fill(v, v + total, 0.0);
        for (size_t i = 0; i < count; ++i) v[at[i]] = last[i];
        return false;
    }
    std::copy(last, last + p, v);  // the equal beginning
    if (wide) {
        ReadLoadsWide(loads, last, v, p, total);
    } else {
        ReadLoads(loads, last, v, p, total);
    }
    return false;
}

int64_t SparseMatrix::PositionOf(const MatrixElement* e) const {
    if (!e || IsTrash(e) || e == &fillinStandIn_.element || e->Col < 1 || e->Col > Order) return -1;
    const int64_t begin = colStart_[e->Col], end = colStart_[e->Col + 1];
    if (loadPositions_.empty()) {
        for (int64_t p = begin; p < end; ++p) {
            if (loads_[static_cast<size_t>(p)] == e) return p;
        }
        return -1;
    }
    for (auto i = static_cast<size_t>(std::lower_bound(loadPositions_.begin(), loadPositions_.end(), begin) -
                                      loadPositions_.begin());
         i < loads_.size() && loadPositions_[i] < end; ++i) {
        if (loads_[i] == e) return loadPositions_[i];
    }
    return -1;
}

std::pair<double, double> SparseMatrix::ComplexFactor(const MatrixElement* e) const {
    if (!IsFactored || !IsPartitioned || !valuesComplex_) return {0.0, 0.0};
    const int64_t p = PositionOf(e);
    return p >= 0 && 2 * static_cast<size_t>(p) + 1 < values_.size()
               ? std::pair<double, double>{values_[2 * p], values_[2 * p + 1]}
               : std::pair<double, double>{0.0, 0.0};
}

double SparseMatrix::RealFactor(const MatrixElement* e) const {
    if (!IsFactored || !IsPartitioned || valuesComplex_) return 0.0;
    const int64_t p = PositionOf(e);
    return p >= 0 && static_cast<size_t>(p) < values_.size() ? values_[p] : 0.0;
}

void SparseMatrix::ReleaseValues() {
    placedRecords_ = nullptr;
    factorsReusable_ = false;
    factorsReused_ = false;
    solveFormReady_ = false;
    keptSolves_ = 0;
    IsFactored = 0;
    WorkVectorsReady = 0;
    sparse_detail::LargeVector<double>().swap(values_);
    sparse_detail::LargeVector<double>().swap(lastInput_);
    std::vector<double>().swap(WorkVector);
    std::vector<int32_t>().swap(positionWork_);
    std::vector<int32_t>().swap(solveStart_);
    std::vector<int32_t>().swap(solveUpper_);
    std::vector<double>().swap(solveDiagonal_);
    std::vector<int32_t>().swap(solveRows_);
    std::vector<double>().swap(solveValues_);
    // The update map is made from the index alone, and an index whose every
    // position has its element in the lists is what Partition makes of them:
    // the next factoring makes both again as they were. Set aside while
    // another matrix is ordered, they were some 50 bytes per equation of a
    // large circuit's peak. An index with fill-ins that have no records
    // stays: only it knows their places.
    updateMapTried_ = false;
    std::vector<int32_t>().swap(updateFirst_);
    sparse_detail::LargeVector<int32_t>().swap(updateTarget_);
    std::vector<RowPlan>().swap(updateRows_);
    std::vector<RowStep>().swap(updateRowSteps_);
    std::vector<int32_t>().swap(rowStream_);
    std::vector<int32_t>().swap(backStream_);
    if (IsPartitioned && unlistedFillins_ == 0 && loadPositions_.empty()) {
        IsPartitioned = 0;
        std::vector<int32_t>().swap(colStart_);
        std::vector<int32_t>().swap(diagPos_);
        sparse_detail::ReservedVector<int32_t>().swap(rowIndex_);
        sparse_detail::ReservedVector<MatrixElement*>().swap(loads_);
    }
}

namespace {

// The small numbers a matrix set aside keeps, seven bits a byte: the order,
// its index and the entries' places go from one to the next by small steps.
void PutCount(std::vector<uint8_t>& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<uint8_t>(v));
}
void PutStep(std::vector<uint8_t>& out, int64_t v) {
    PutCount(out, (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63));
}

class StepReader {
public:
    explicit StepReader(const std::vector<uint8_t>& code) : at_(code.data()), end_(code.data() + code.size()) {}
    // False once a number ran past the end.
    bool Whole() const { return whole_; }
    uint64_t Count() {
        uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (at_ == end_) break;
            const uint8_t b = *at_++;
            v |= static_cast<uint64_t>(b & 0x7f) << shift;
            if (!(b & 0x80)) return v;
        }
        whole_ = false;
        return 0;
    }
    int64_t Step() {
        const uint64_t u = Count();
        return static_cast<int64_t>((u >> 1) ^ (~(u & 1) + 1));
    }

private:
    const uint8_t* at_;
    const uint8_t* end_;
    bool whole_ = true;
};

}  // namespace

bool SparseMatrix::SetAside(std::vector<MatrixElement*>& reserved, std::vector<uint8_t>& places) {
    if (setAside_ || NeedsOrdering || !ListsFollowOrder || Order == 0) return false;
    ReleaseValues();
    std::vector<uint8_t> found, order;
    try {
        // The index is what is kept: made from the lists where ReleaseValues
        // gave it back (every position has its element there).
        if (!IsPartitioned) Partition();
        const int32_t* rows = rowIndex_.data();
        PutCount(found, reserved.size());
        int64_t last = 0;
        for (const MatrixElement* e : reserved) {
            int64_t place = 0;
            if (IsTrash(e)) {
                place = -1 - (reinterpret_cast<const ComplexMatrixElement*>(e) - TrashCans.data());
            } else {
                if (e == nullptr || e == &fillinStandIn_.element || e->Col < 1 || e->Col > Order) return false;
                // A column's positions are in row order.
                const int32_t* begin = rows + colStart_[e->Col];
                const int32_t* end = rows + colStart_[e->Col + 1];
                const int32_t* at = std::lower_bound(begin, end, e->Row);
                if (at == end || *at != e->Row) return false;
                place = at - rows;
            }
            PutStep(found, place - last);
            last = place;
        }
        found.shrink_to_fit();
        // The order one way round (TakeBack turns it round again), then each
        // column's rows, from the column's own number on.
        for (const std::vector<int32_t>* internalToExternal : {&RowInternalToExternal, &ColInternalToExternal}) {
            for (int32_t k = 1; k <= Order; ++k) PutStep(order, int64_t{(*internalToExternal)[k]} - (*internalToExternal)[k - 1]);
        }
        for (int32_t k = 1; k <= Order; ++k) {
            PutCount(order, static_cast<uint64_t>(colStart_[k + 1] - colStart_[k]));
            int64_t row = k;
            for (int64_t p = colStart_[k]; p < colStart_[k + 1]; ++p) {
                PutStep(order, rows[p] - row);
                row = rows[p];
            }
        }
        order.shrink_to_fit();
    } catch (const std::bad_alloc&) {
        return false;
    }
    places.swap(found);
    asideOrder_.swap(order);
    std::vector<MatrixElement*>().swap(reserved);
    // Every record goes, the fill-ins' with the others: the index knows
    // every place, and TakeBack gives each one a record again.
    placedRecords_ = nullptr;
    std::vector<int32_t>().swap(placedRank_);
    blocks_.clear();
    blocks_.shrink_to_fit();
    std::vector<int32_t>().swap(blockUsed_);
    std::vector<int32_t>().swap(blockSize_);
    std::vector<MatrixElement*>().swap(Diagonal);
    std::vector<MatrixElement*>().swap(ColumnHeads);
    std::vector<uint8_t>().swap(RealDirect);
    std::vector<uint8_t>().swap(ComplexDirect);
    sparse_detail::ReservedVector<MatrixElement*>().swap(loads_);
    sparse_detail::ReservedVector<int32_t>().swap(loadPositions_);
    std::vector<int32_t>().swap(RowExternalToInternal);
    std::vector<int32_t>().swap(ColExternalToInternal);
    std::vector<int32_t>().swap(RowInternalToExternal);
    std::vector<int32_t>().swap(ColInternalToExternal);
    std::vector<int32_t>().swap(colStart_);
    std::vector<int32_t>().swap(diagPos_);
    sparse_detail::ReservedVector<int32_t>().swap(rowIndex_);
    unlistedFillins_ = 0;
    IsPartitioned = 0;
    setAside_ = true;
    return true;
}

int SparseMatrix::TakeBack(std::vector<uint8_t>& places, std::vector<MatrixElement*>& reserved) {
    if (!setAside_) return Error = kMatrixBadArgument;
    const auto undo = [this] {
        blocks_.clear();
        std::vector<int32_t>().swap(blockUsed_);
        std::vector<int32_t>().swap(blockSize_);
        std::vector<MatrixElement*>().swap(Diagonal);
        std::vector<MatrixElement*>().swap(ColumnHeads);
        sparse_detail::ReservedVector<MatrixElement*>().swap(loads_);
        for (std::vector<int32_t>* v : {&RowExternalToInternal, &ColExternalToInternal, &RowInternalToExternal,
                                        &ColInternalToExternal, &colStart_, &diagPos_})
            std::vector<int32_t>().swap(*v);
        sparse_detail::ReservedVector<int32_t>().swap(rowIndex_);
        IsPartitioned = 0;
    };
    try {
        const size_t order = static_cast<size_t>(Order);
        StepReader orderCode(asideOrder_);
        for (std::vector<int32_t>* internalToExternal : {&RowInternalToExternal, &ColInternalToExternal}) {
            internalToExternal->resize(static_cast<size_t>(AllocatedOrder) + 1);
            std::vector<int32_t>& v = *internalToExternal;
            for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<int32_t>(i);
            v[0] = 0;
            for (size_t k = 1; k <= order; ++k) v[k] = static_cast<int32_t>(v[k - 1] + orderCode.Step());
        }
        colStart_.assign(order + 2, 0);
        int64_t total = 0;
        std::vector<int32_t> rows;
        for (size_t k = 1; k <= order; ++k) {
            colStart_[k] = static_cast<int32_t>(total);
            const uint64_t count = orderCode.Count();
            int64_t row = static_cast<int64_t>(k);
            for (uint64_t i = 0; i < count && orderCode.Whole(); ++i) {
                row += orderCode.Step();
                rows.push_back(static_cast<int32_t>(row));
            }
            total += static_cast<int64_t>(count);
        }
        colStart_[order + 1] = static_cast<int32_t>(total);
        const auto positions = static_cast<size_t>(total);
        if (!orderCode.Whole() || rows.size() != positions) {
            undo();
            return Error = kMatrixBadArgument;
        }
        rowIndex_.assign(rows.begin(), rows.end());
        std::vector<int32_t>().swap(rows);
        diagPos_.assign(order + 1, -1);
        Diagonal.assign(static_cast<size_t>(AllocatedOrder) + 1, nullptr);
        ColumnHeads.assign(static_cast<size_t>(AllocatedOrder) + 1, nullptr);
        loads_.resize(positions);
        // Records in position order, as Partition finds them in the lists.
        for (int32_t k = 1; k <= Order; ++k) {
            for (int64_t p = colStart_[k], end = colStart_[k + 1]; p < end; ++p) {
                MatrixElement* e = NewRecord();  // may throw
                e->Row = rowIndex_[p];
                e->Col = k;
                loads_[p] = e;
            }
        }
        StepReader placeCode(places);
        std::vector<MatrixElement*> handed(placeCode.Count());
        int64_t at = 0;
        for (MatrixElement*& e : handed) {
            at += placeCode.Step();
            if (at < -kTrashCans || at >= total || !placeCode.Whole()) {
                undo();
                return Error = kMatrixBadArgument;
            }
            e = at < 0 ? &TrashCans[static_cast<size_t>(-1 - at)].element : loads_[static_cast<size_t>(at)];
        }
        ThreadLists();
        ChooseDirectColumns();  // may throw
        reserved.swap(handed);
    } catch (const std::bad_alloc&) {
        undo();
        return Error = kMatrixOutOfMemory;
    }
    std::vector<uint8_t>().swap(places);
    std::vector<uint8_t>().swap(asideOrder_);
    setAside_ = false;
    factorsReusable_ = false;
    IsFactored = 0;
    Error = 0;
    return 0;
}

int SparseMatrix::FactorWithOrder(bool complex) {
    try {
        if (!IsPartitioned) {
            factorsReusable_ = false;
            Partition();
        }
        if (complex) {
            GatherValues(true);
        } else if (GatherRealInput()) {
            // The factoring's flags are of no interest after it: the next
            // load clears them before it raises its own.
            Error = 0;
            IsFactored = 1;
            factorsReused_ = true;
            return 0;
        }
        positionWork_.resize(static_cast<size_t>(Order) + 1);
        if (refactorByMap && !updateMapTried_) BuildUpdateMap();
    } catch (const std::bad_alloc&) {
        IsPartitioned = 0;
        factorsReusable_ = false;
        Error = kMatrixOutOfMemory;
        return Error;
    }
    const int result = complex ? FactorColumns<true>() : FactorColumns<false>();
    // Either factoring leaves the loads in the elements: nothing reads a
    // factor there (the solves read the matrix's own array), and writing them
    // back cost as much as a tenth of the solve, a fifth of the factoring of
    // an AC sweep's small matrix at each of its frequencies.
    factorsReusable_ = !complex && result == 0 && inputKept_;
    Error = result;
    IsFactored = result == 0 ? 1 : 0;
    return result;
}

namespace {

// x -= a u for complex a (at `a`) and u (ur, ui), in the operations of the
// scalar update: x.re -= a.re ur - a.im ui; x.im -= a.re ui + a.im ur. The
// paired form does the same products, sum and difference on both parts at
// once (a difference is the sum with the negated product, the same bits).
[[gnu::always_inline]] inline void ComplexUpdate(double* x, const double* a, double ur, double ui) {
    x[0] -= a[0] * ur - a[1] * ui;
    x[1] -= a[0] * ui + a[1] * ur;
}

#if defined(__x86_64__) && defined(__GNUC__)
struct PairedFactor {
    __m128d u, swapped;
    PairedFactor(double ur, double ui) : u(_mm_set_pd(ui, ur)), swapped(_mm_set_pd(ur, ui)) {}
};
[[gnu::always_inline]] inline void ComplexUpdatePaired(double* x, const double* a, const PairedFactor& f) {
    const __m128d both = _mm_loadu_pd(a);
    const __m128d re = _mm_unpacklo_pd(both, both);
    const __m128d im = _mm_unpackhi_pd(both, both);
    const __m128d lowSign = _mm_set_pd(0.0, -0.0);
    const __m128d t = _mm_add_pd(_mm_mul_pd(re, f.u), _mm_xor_pd(_mm_mul_pd(im, f.swapped), lowSign));
    _mm_storeu_pd(x, _mm_sub_pd(_mm_loadu_pd(x), t));
}
constexpr bool kPairedAvailable = true;
#else
struct PairedFactor {
    double ur, ui;
    PairedFactor(double r, double i) : ur(r), ui(i) {}
};
inline void ComplexUpdatePaired(double* x, const double* a, const PairedFactor& f) { ComplexUpdate(x, a, f.ur, f.ui); }
constexpr bool kPairedAvailable = false;
#endif

// All ones where |x| is above the tiny threshold, else zero: a lower factor's
// test, taken once per row for every product the row's factors make with it.
// On x86-64 the mask stays in a vector register, where the product it masks
// is: made as an integer, each use cost a move between the register files,
// and the pair of a row's masks a few more instructions to split.
#if defined(__x86_64__) && defined(__GNUC__)
struct TinyMask {
    __m128d bits;
};
[[gnu::always_inline]] inline TinyMask AboveTiny(double x) {
    const __m128d magnitude = _mm_and_pd(_mm_set_sd(x), _mm_castsi128_pd(_mm_set1_epi64x(INT64_MAX)));
    return {_mm_cmpgt_sd(magnitude, _mm_set_sd(sparse_detail::kTiny))};
}
[[gnu::always_inline]] inline double Masked(double x, TinyMask above) {
    return _mm_cvtsd_f64(_mm_and_pd(_mm_set_sd(x), above.bits));
}
#else
struct TinyMask {
    uint64_t bits;
};
[[gnu::always_inline]] inline TinyMask AboveTiny(double x) {
    return {std::fabs(x) > sparse_detail::kTiny ? ~uint64_t{0} : uint64_t{0}};
}
[[gnu::always_inline]] inline double Masked(double x, TinyMask above) {
    return std::bit_cast<double>(std::bit_cast<uint64_t>(x) & above.bits);
}
#endif

// The constants of the refactoring's tests and reciprocals, held in vector
// registers through its loop over the rows (and the backward pass's through
// its columns). Left to itself the compiler read them from memory again in
// every row (four loads of a two-factor row's seventy instructions): the
// empty asm makes them values it cannot read again, only keep. The tests are the same comparisons (a quiet one where
// the scalar test was one), the reciprocal the same division.
#if defined(__x86_64__) && defined(__GNUC__)
struct Limits {
    __m128d magnitude;  // every bit but the sign, in both halves
    __m128d tiny;       // the tiny threshold, in both halves
    __m128d one;
    double zero;
};
[[gnu::always_inline]] inline Limits HeldLimits() {
    Limits c{_mm_castsi128_pd(_mm_set1_epi64x(INT64_MAX)), _mm_set1_pd(sparse_detail::kTiny), _mm_set_sd(1.0), 0.0};
    asm("" : "+x"(c.magnitude), "+x"(c.tiny), "+x"(c.one), "+x"(c.zero));
    return c;
}
[[gnu::always_inline]] inline bool IsZero(double a, const Limits& c) { return a == c.zero; }
[[gnu::always_inline]] inline bool IsAboveTiny(double x, const Limits& c) {
    return _mm_ucomigt_sd(_mm_and_pd(_mm_set_sd(x), c.magnitude), c.tiny);
}
// (Not the negation of IsAboveTiny for a NaN, as the scalar tests are not.)
[[gnu::always_inline]] inline bool IsAtMostTiny(double x, const Limits& c) {
    return _mm_ucomile_sd(_mm_and_pd(_mm_set_sd(x), c.magnitude), c.tiny);
}
// Each half's AboveTiny.
[[gnu::always_inline]] inline __m128d PairAboveTiny(__m128d pair, const Limits& c) {
    return _mm_cmpgt_pd(_mm_and_pd(pair, c.magnitude), c.tiny);
}
[[gnu::always_inline]] inline double Reciprocal(double a, const Limits& c) {
    return _mm_cvtsd_f64(_mm_div_sd(c.one, _mm_set_sd(a)));
}
#else
struct Limits {};
[[gnu::always_inline]] inline Limits HeldLimits() { return {}; }
[[gnu::always_inline]] inline bool IsZero(double a, const Limits&) { return a == 0.0; }
[[gnu::always_inline]] inline bool IsAboveTiny(double x, const Limits&) { return std::fabs(x) > sparse_detail::kTiny; }
[[gnu::always_inline]] inline bool IsAtMostTiny(double x, const Limits&) {
    return std::fabs(x) <= sparse_detail::kTiny;
}
[[gnu::always_inline]] inline double Reciprocal(double a, const Limits&) { return 1.0 / a; }
#endif
// y - a b where `above` is set, else y - (+0): the same bits as y itself
// (y - (+0) is y for every y, a zero of either sign and a NaN included), so
// that a masked product is the update its test would have skipped, without
// a branch on the test.
[[gnu::always_inline]] inline double MinusMaskedProduct(double y, double a, double b, TinyMask above) {
    return y - Masked(a * b, above);
}

// b[rows[i]] -= u[i] x for i < count, each product masked by its factor's
// test: the forward pass's updates from a long column below its diagonal (a
// supply node's, with a factor for every device on it). The rows differ, so
// four updates at once are the same as one after the other; the four
// products are made, tested and masked as one vector (of two halves where
// the processor has no such vectors), and the odd ones left one by one.
typedef double Doubles4 __attribute__((vector_size(32)));
typedef int64_t Bits4 __attribute__((vector_size(32)));
[[gnu::always_inline]] inline void LongMaskedUpdates(double* b, const double* u, const int32_t* rows, double x,
                                                     int64_t count) {
    const Doubles4 xs = {x, x, x, x};
    const Doubles4 tiny = {sparse_detail::kTiny, sparse_detail::kTiny, sparse_detail::kTiny, sparse_detail::kTiny};
    int64_t i = 0;
    for (; i + 4 <= count; i += 4) {
        Doubles4 factors;
        std::memcpy(&factors, u + i, sizeof factors);
        // (A cast between vectors of one size keeps the bits.)
        const Bits4 magnitudes = (Bits4)factors & INT64_MAX;
        const Bits4 above = (Doubles4)magnitudes > tiny;
        const Doubles4 products = (Doubles4)((Bits4)(factors * xs) & above);
        b[rows[i]] -= products[0];
        b[rows[i + 1]] -= products[1];
        b[rows[i + 2]] -= products[2];
        b[rows[i + 3]] -= products[3];
    }
    for (; i < count; ++i) b[rows[i]] = MinusMaskedProduct(b[rows[i]], u[i], x, AboveTiny(u[i]));
}

// v[t0] -= l[0] u and v[t1] -= l[1] u, each product masked by its factor's
// test: a two-factor row's updates of one column, or of the right-hand side.
// The targets are different values, so both at once are the same as one
// after the other; on x86-64 they go as one vector (the factors and masks
// are a vector already, see LowerFactors), fewer instructions than two.
// Gives v[t0]'s new value.
[[gnu::always_inline]] inline double PairedUpdates(double* v, int64_t t0, int64_t t1, const double* l,
                                                   const TinyMask* above, double u) {
#if defined(__x86_64__) && defined(__GNUC__)
    const __m128d factors = _mm_unpacklo_pd(_mm_set_sd(l[0]), _mm_set_sd(l[1]));
    const __m128d masks = _mm_unpacklo_pd(above[0].bits, above[1].bits);
    const __m128d products = _mm_and_pd(_mm_mul_pd(factors, _mm_set1_pd(u)), masks);
    const __m128d y = _mm_sub_pd(_mm_loadh_pd(_mm_load_sd(v + t0), v + t1), products);
    _mm_storel_pd(v + t0, y);
    _mm_storeh_pd(v + t1, y);
    return _mm_cvtsd_f64(y);
#else
    const double y = MinusMaskedProduct(v[t0], l[0], u, above[0]);
    v[t0] = y;
    v[t1] = MinusMaskedProduct(v[t1], l[1], u, above[1]);
    return y;
#endif
}

// PairedUpdates for targets side by side (t1 = t0 + 1): read and written as
// one vector as well.
[[gnu::always_inline]] inline double AdjacentUpdates(double* v, int64_t t0, const double* l, const TinyMask* above,
                                                     double u) {
#if defined(__x86_64__) && defined(__GNUC__)
    const __m128d factors = _mm_unpacklo_pd(_mm_set_sd(l[0]), _mm_set_sd(l[1]));
    const __m128d masks = _mm_unpacklo_pd(above[0].bits, above[1].bits);
    const __m128d products = _mm_and_pd(_mm_mul_pd(factors, _mm_set1_pd(u)), masks);
    const __m128d y = _mm_sub_pd(_mm_loadu_pd(v + t0), products);
    _mm_storeu_pd(v + t0, y);
    return _mm_cvtsd_f64(y);
#else
    return PairedUpdates(v, t0, t0 + 1, l, above, u);
#endif
}

// A row's lower factors and their masks. A pair is read and tested as one
// vector where the masks live in vector registers: one load and one test
// for both, where each alone was read twice (once for its test).
template <int kLower>
[[gnu::always_inline]] inline void LowerFactors(const double* from, double* l, TinyMask* above,
                                                [[maybe_unused]] const Limits& c) {
#if defined(__x86_64__) && defined(__GNUC__)
    if constexpr (kLower == 2) {
        const __m128d pair = _mm_loadu_pd(from);
        const __m128d masks = PairAboveTiny(pair, c);
        l[0] = _mm_cvtsd_f64(pair);
        l[1] = _mm_cvtsd_f64(_mm_unpackhi_pd(pair, pair));
        above[0] = {masks};
        above[1] = {_mm_unpackhi_pd(masks, masks)};
        return;
    }
#endif
    for (int i = 0; i < kLower; ++i) {
#if defined(__x86_64__) && defined(__GNUC__)
        const __m128d single = _mm_load_sd(from + i);
        l[i] = _mm_cvtsd_f64(single);
        above[i] = {PairAboveTiny(single, c)};
#else
        l[i] = from[i];
        above[i] = AboveTiny(l[i]);
#endif
    }
}

}  // namespace

// The same steps as the complex marking walk below, in the same order on the
// same values, with each update's target read from the map: an AC sweep
// refactors one pattern at every frequency. The updates go paired where the
// processor has the pairs (every x86-64 does), unless the wide bodies are off.
int SparseMatrix::FactorMappedComplex() {
    return kPairedAvailable && wideInstructions ? FactorMappedComplexBody<true>() : FactorMappedComplexBody<false>();
}

template <bool kPaired>
int SparseMatrix::FactorMappedComplexBody() {
    double* v = values_.data();
    const int32_t* rows = rowIndex_.data();
    const int32_t* first = updateFirst_.data();
    const int32_t* target = updateTarget_.data();
    const int32_t* diag = diagPos_.data();
    const int32_t* start = colStart_.data();
    // The map is made only for an index with every diagonal in place, so no
    // column here lacks its pivot position.
    for (int32_t k = 1; k <= Order; ++k) {
        const int64_t dk = diag[k];
        for (int64_t p = start[k]; p < dk; ++p) {
            const int32_t j = rows[p];
            const int64_t dj = diag[j];
            const int32_t* t = target + first[p];
            const double ur = v[2 * p] * v[2 * dj] - v[2 * p + 1] * v[2 * dj + 1];
            const double ui = v[2 * p] * v[2 * dj + 1] + v[2 * p + 1] * v[2 * dj];
            v[2 * p] = ur;
            v[2 * p + 1] = ui;
            if (ur == 0.0 && ui == 0.0) continue;
            if constexpr (kPaired) {
                const PairedFactor f(ur, ui);
                for (int64_t q = dj + 1, jEnd = start[j + 1]; q < jEnd; ++q, ++t)
                    ComplexUpdatePaired(&v[2 * static_cast<int64_t>(*t)], &v[2 * q], f);
            } else {
                for (int64_t q = dj + 1, jEnd = start[j + 1]; q < jEnd; ++q, ++t)
                    ComplexUpdate(&v[2 * static_cast<int64_t>(*t)], &v[2 * q], ur, ui);
            }
        }
        if (std::fabs(v[2 * dk]) + std::fabs(v[2 * dk + 1]) == 0.0) {
            SingularRow = RowInternalToExternal[k];
            SingularCol = ColInternalToExternal[k];
            return kMatrixSingular;
        }
        sparse_detail::ComplexReciprocal(v[2 * dk], v[2 * dk + 1]);
    }
    return 0;
}

namespace {

// A short row's step of the forward substitution: its right-hand side value
// scaled by the pivot and taken from the rows below it. Taken only for a
// pivot above the tiny threshold: the scaled value, the product of two
// numbers above 1e-100, is then not zero and takes no test (the forward pass
// would skip its updates only for a zero). For a tiny pivot the row takes
// ShortRowForwardTinyPivot, which is the same step with its product's zero.
template <int kLower>
[[gnu::always_inline]] inline void ShortRowForward(double* b, int32_t j, const int32_t* lowerRows, const double* l,
                                                   const TinyMask* above, double pivot, const Limits& c) {
    double x = b[j];
    if (IsAboveTiny(x, c)) {
        x *= pivot;
        b[j] = x;
        if constexpr (kLower == 2) {
            PairedUpdates(b, lowerRows[0], lowerRows[1], l, above, x);
        } else {
            for (int i = 0; i < kLower; ++i) b[lowerRows[i]] = MinusMaskedProduct(b[lowerRows[i]], l[i], x, above[i]);
        }
    }
}
[[gnu::always_inline]] inline void ShortRowForwardTinyPivot(double* b, int32_t j) {
    if (std::fabs(b[j]) > sparse_detail::kTiny) b[j] = 0.0;  // GuardedProduct's zero, and no updates
}

// Row j's factors and their updates (see FactorMappedByRows) for a row of
// kLower factors below its pivot: the same operations in the same order as
// the general loop, each lower factor's tiny test taken once for the row.
// A circuit's rows mostly have one or two (a node's own and its device's
// internal one): each product loop is then straight updates, not a count.
// With `kForward` it takes the row's step of the forward substitution first.
template <int kLower, bool kForward, typename Step>
[[gnu::always_inline]] inline void ShortRow(double* v, double* b, int32_t j, const int32_t* lowerRows,
                                            const double* lower, double pivot, const Step* step, const Step* stepEnd,
                                            const int32_t* target, int64_t nextPivot, double& carried,
                                            int64_t& carriedAt, const Limits& c) {
    static_assert(kLower == 1 || kLower == 2);
    using sparse_detail::kTiny;
    double l[kLower];
    TinyMask above[kLower];
    LowerFactors<kLower>(lower, l, above, c);
    if (!(std::fabs(pivot) > kTiny)) {
        if constexpr (kForward) ShortRowForwardTinyPivot(b, j);
        for (; step < stepEnd; ++step) v[step->position] = 0.0;  // GuardedProduct's zero
        return;
    }
    if constexpr (kForward) ShortRowForward<kLower>(b, j, lowerRows, l, above, pivot, c);
    for (; step < stepEnd; ++step) {
        double& x = v[step->position];
        const double u = std::fabs(x) > kTiny ? x * pivot : 0.0;
        x = u;
        if (std::fabs(u) <= kTiny) continue;
        const int32_t* t = target + step->first;
        // Only the first lower row can be row j+1 (and the next pivot's
        // position then t[0]); its new value is carried to the next row.
        const int64_t t0 = t[0];
        double y;
        if constexpr (kLower == 2) {
            y = PairedUpdates(v, t0, t[1], l, above, u);
        } else {
            y = MinusMaskedProduct(v[t0], l[0], u, above[0]);
            v[t0] = y;
        }
        if (t0 == nextPivot) {
            carried = y;
            carriedAt = nextPivot;
        }
    }
}

// The factors of a row's kSteps steps (each kStride words of the stream
// apart, its position first) scaled by the pivot, each to zero where it is at
// or below the tiny threshold (GuardedProduct, the pivot being above it), in
// memory and in `scaled`. Two at a time where the pair fits a vector: they
// are different positions of the row, none of them a target of the row's
// updates (those lie below it), so scaling the next before the updates of the
// one before leaves the same values.
template <int kSteps, int kStride>
[[gnu::always_inline]] inline void ScaledFactors(double* v, const int32_t* step, double pivot, double* scaled,
                                                 [[maybe_unused]] const Limits& c) {
    int s = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    const __m128d pivots = _mm_set1_pd(pivot);
    for (; s + 2 <= kSteps; s += 2) {
        double* x0 = v + step[s * kStride];
        double* x1 = v + step[(s + 1) * kStride];
        const __m128d pair = _mm_loadh_pd(_mm_load_sd(x0), x1);
        const __m128d u = _mm_and_pd(_mm_mul_pd(pair, pivots), PairAboveTiny(pair, c));
        _mm_storel_pd(x0, u);
        _mm_storeh_pd(x1, u);
        scaled[s] = _mm_cvtsd_f64(u);
        scaled[s + 1] = _mm_cvtsd_f64(_mm_unpackhi_pd(u, u));
    }
#endif
    for (; s < kSteps; ++s) {
        double& x = v[step[s * kStride]];
#if defined(__x86_64__) && defined(__GNUC__)
        // Masked as the pairs are: chosen by a test, the product took a branch.
        const __m128d single = _mm_set_sd(x);
        x = _mm_cvtsd_f64(_mm_and_pd(_mm_mul_sd(single, _mm_set_sd(pivot)), PairAboveTiny(single, c)));
#else
        x = IsAboveTiny(x, c) ? x * pivot : 0.0;
#endif
        scaled[s] = x;
    }
}

// A row of the stream taken by straight code: ShortRow's operations in its
// order, for kSteps factors to the right of the pivot, each read with its
// targets from the stream (`in`, at the row's kind: the stream then moves
// once a row, where stepping past the kind first cost the loop a copy of
// the pointer). Where kCarries says
// the first factor's first update lands on the next pivot, the next pivot's
// value leaves in `carried` whatever the row does (updated or not), and the
// next row, built knowing it (kTakesCarried), starts from it with no choice
// to make. Chosen at run time between the carried value and memory, the
// pivot was read through a chosen address, and each row of the pivots'
// chain (a division, two products and a difference a row) waited for the
// value's trip through memory all the same. Gives the stream past the row,
// or null for a zero pivot (nothing then written).
template <int kLowerKind, int kSteps, bool kCarries, bool kTakesCarried, bool kForward>
[[gnu::always_inline]] inline const int32_t* StraightRow(double* v, double* b, int32_t j, const int32_t* in,
                                                         double& carried, int64_t& carriedAt, const Limits& c) {
    static_assert(kLowerKind >= 1 && kLowerKind <= kAdjacentPair);
    constexpr int kLower = kLowerKind == 1 ? 1 : 2;
    const int64_t dj = in[1];
    // Any row before one not taking the carried value stored the pivot's
    // value as well.
    const double a = kTakesCarried ? carried : v[dj];
    if (IsZero(a, c)) return nullptr;
    const double pivot = Reciprocal(a, c);
    v[dj] = pivot;
    const int32_t* lowerRows = in + 2;
    const int32_t* step = in + 2 + kLower;
    const int32_t* const end = step + kSteps * (1 + kLower);
    double l[kLower];
    TinyMask above[kLower];
    LowerFactors<kLower>(v + dj + 1, l, above, c);
    if (!IsAboveTiny(pivot, c)) {
        if constexpr (kForward) ShortRowForwardTinyPivot(b, j);
        for (int s = 0; s < kSteps; ++s) v[step[s * (1 + kLower)]] = 0.0;  // GuardedProduct's zero
        if (kCarries) carried = v[step[1]];
        return end;
    }
    if constexpr (kForward) ShortRowForward<kLower>(b, j, lowerRows, l, above, pivot, c);
    double scaled[kSteps];
    ScaledFactors<kSteps, 1 + kLower>(v, step, pivot, scaled, c);
    for (int s = 0; s < kSteps; ++s, step += 1 + kLower) {
        const double u = scaled[s];
        const int64_t t0 = step[1];
        if (IsAtMostTiny(u, c)) {
            if (kCarries && s == 0) carried = v[t0];
            continue;
        }
        double y;
        if constexpr (kLowerKind == kAdjacentPair) {
            y = AdjacentUpdates(v, t0, l, above, u);
        } else if constexpr (kLower == 2) {
            y = PairedUpdates(v, t0, step[2], l, above, u);
        } else {
            y = MinusMaskedProduct(v[t0], l[0], u, above[0]);
            v[t0] = y;
        }
        if (kCarries && s == 0) {
            carried = y;
            carriedAt = t0;
        }
    }
    return end;
}
}  // namespace

// The real refactoring on the map (the marking walk's steps), row by row: at row j every update from
// the rows above has reached row j and column j, so column j's pivot is
// final, and each of row j's factors (j, k) takes it and sends its updates
// down column k. An element receives its updates in the same order as the
// column walk gives them (rows ascending), each the same operation, and the
// first zero pivot is met at the same column: the same bits and the same
// failure. Done so, a row's pivot and the bounds of its lower column are read
// once for all of its factors, not once per factor, and a row whose column
// has nothing below the pivot takes no update loop at all.
//
// With `Forward` it also substitutes the gathered right-hand side (in
// WorkVector) forward, as SolveReal's forward pass does: column j of the
// lower factors is final once the rows above it are done, and its step is
// taken then, in the pass's order and with its operations.
template <bool Forward>
int SparseMatrix::FactorMappedByRows() {
    using sparse_detail::kTiny;
    double* v = values_.data();
    [[maybe_unused]] double* b = WorkVector.data();
    [[maybe_unused]] const int32_t* rows = rowIndex_.data();
    const int32_t* target = updateTarget_.data();
    const RowPlan* plan = updateRows_.data();
    const RowStep* steps = updateRowSteps_.data();
    // Row j's last update of the next pivot (at most one: its factor (j, j+1)
    // times the lower factor (j+1, j)) is carried to the next row as well as
    // stored: the chain from one pivot's division to the next then does not
    // wait for that store to be read back. The stream's straight rows know
    // from their kinds which of them carry and which take the carried value;
    // a row of the plan looks at where the value was carried to. Where a
    // row does not carry, that place is left as it was: it is the pivot of
    // a row already passed, never of a later one, so it is not cleared.
    double carried = 0.0;
    int64_t carriedAt = -1;
    const Limits limits = HeldLimits();
    const int32_t* in = rowStream_.data();
    const auto singular = [this](int32_t j) {
        SingularRow = RowInternalToExternal[j];
        SingularCol = ColInternalToExternal[j];
        return kMatrixSingular;
    };
    for (int32_t j = 1;; ++j) {
        switch (*in) {
        case kEndOfRows: return 0;
        case kPlannedRow: ++in; break;
#define TW_STRAIGHT_ROW(L, S, C, P)                                                     \
    case StraightRowKind(L, S, C, P):                                                   \
        in = StraightRow<L, S, C, P, Forward>(v, b, j, in, carried, carriedAt, limits); \
        if (!in) return singular(j);                                                    \
        continue;
            TW_STRAIGHT_ROW(1, 1, false, false)
            TW_STRAIGHT_ROW(2, 1, false, false)
            TW_STRAIGHT_ROW(kAdjacentPair, 1, false, false)
            TW_STRAIGHT_ROW(1, 2, false, false)
            TW_STRAIGHT_ROW(2, 2, false, false)
            TW_STRAIGHT_ROW(kAdjacentPair, 2, false, false)
            TW_STRAIGHT_ROW(1, 3, false, false)
            TW_STRAIGHT_ROW(2, 3, false, false)
            TW_STRAIGHT_ROW(kAdjacentPair, 3, false, false)
            TW_STRAIGHT_ROW(1, 1, true, false)
            TW_STRAIGHT_ROW(2, 1, true, false)
            TW_STRAIGHT_ROW(kAdjacentPair, 1, true, false)
            TW_STRAIGHT_ROW(1, 2, true, false)
            TW_STRAIGHT_ROW(2, 2, true, false)
            TW_STRAIGHT_ROW(kAdjacentPair, 2, true, false)
            TW_STRAIGHT_ROW(1, 3, true, false)
            TW_STRAIGHT_ROW(2, 3, true, false)
            TW_STRAIGHT_ROW(kAdjacentPair, 3, true, false)
            TW_STRAIGHT_ROW(1, 1, false, true)
            TW_STRAIGHT_ROW(2, 1, false, true)
            TW_STRAIGHT_ROW(kAdjacentPair, 1, false, true)
            TW_STRAIGHT_ROW(1, 2, false, true)
            TW_STRAIGHT_ROW(2, 2, false, true)
            TW_STRAIGHT_ROW(kAdjacentPair, 2, false, true)
            TW_STRAIGHT_ROW(1, 3, false, true)
            TW_STRAIGHT_ROW(2, 3, false, true)
            TW_STRAIGHT_ROW(kAdjacentPair, 3, false, true)
            TW_STRAIGHT_ROW(1, 1, true, true)
            TW_STRAIGHT_ROW(2, 1, true, true)
            TW_STRAIGHT_ROW(kAdjacentPair, 1, true, true)
            TW_STRAIGHT_ROW(1, 2, true, true)
            TW_STRAIGHT_ROW(2, 2, true, true)
            TW_STRAIGHT_ROW(kAdjacentPair, 2, true, true)
            TW_STRAIGHT_ROW(1, 3, true, true)
            TW_STRAIGHT_ROW(2, 3, true, true)
            TW_STRAIGHT_ROW(kAdjacentPair, 3, true, true)
#undef TW_STRAIGHT_ROW
        default: __builtin_unreachable();
        }
        const RowPlan& row = plan[j];
        const RowPlan& next = plan[j + 1];
        const int64_t dj = row.diagonal;
        const double a = carriedAt == dj ? carried : v[dj];
        if (a == 0.0) {
            SingularRow = RowInternalToExternal[j];
            SingularCol = ColInternalToExternal[j];
            return kMatrixSingular;
        }
        const double pivot = 1.0 / a;
        v[dj] = pivot;
        const double* lower = v + dj + 1;
        const int64_t lowerCount = row.lowerEnd - (dj + 1);
        if (lowerCount == 1 || lowerCount == 2) {
            const RowStep* const stepEnd = steps + next.stepBegin;
            if (lowerCount == 1) {
                ShortRow<1, Forward>(v, b, j, rows + dj + 1, lower, pivot, steps + row.stepBegin, stepEnd, target,
                                     next.diagonal, carried, carriedAt, limits);
            } else {
                ShortRow<2, Forward>(v, b, j, rows + dj + 1, lower, pivot, steps + row.stepBegin, stepEnd, target,
                                     next.diagonal, carried, carriedAt, limits);
            }
            continue;
        }
        if constexpr (Forward) {
            double x = b[j];
            if (std::fabs(x) > kTiny) {
                x = std::fabs(pivot) > kTiny ? x * pivot : 0.0;
                b[j] = x;
                if (x != 0.0) LongMaskedUpdates(b, lower, rows + dj + 1, x, lowerCount);
            }
        }
        const RowStep* step = steps + row.stepBegin;
        const RowStep* const stepEnd = steps + next.stepBegin;
        if (!(std::fabs(pivot) > kTiny)) {
            for (; step < stepEnd; ++step) v[step->position] = 0.0;  // GuardedProduct's zero
            continue;
        }
        if (lowerCount == 0) {
            // A row with nothing below its pivot only scales its factors (a
            // supply node's row, with a factor for every device on it), four
            // and then two at a time as one vector: a factor at or below the
            // tiny threshold masks its product to the +0 it would take.
            {
                const Doubles4 pivots = {pivot, pivot, pivot, pivot};
                const Doubles4 tiny = {kTiny, kTiny, kTiny, kTiny};
                for (; stepEnd - step >= 4; step += 4) {
                    double* x0 = v + step[0].position;
                    double* x1 = v + step[1].position;
                    double* x2 = v + step[2].position;
                    double* x3 = v + step[3].position;
                    const Doubles4 factors = {*x0, *x1, *x2, *x3};
                    const Bits4 above = (Doubles4)((Bits4)factors & INT64_MAX) > tiny;
                    const Doubles4 scaled = (Doubles4)((Bits4)(factors * pivots) & above);
                    *x0 = scaled[0];
                    *x1 = scaled[1];
                    *x2 = scaled[2];
                    *x3 = scaled[3];
                }
            }
#if defined(__x86_64__) && defined(__GNUC__)
            const __m128d pivots = _mm_set1_pd(pivot);
            for (; stepEnd - step >= 2; step += 2) {
                double* x0 = v + step[0].position;
                double* x1 = v + step[1].position;
                const __m128d pair = _mm_loadh_pd(_mm_load_sd(x0), x1);
                const __m128d masks = _mm_cmpgt_pd(_mm_and_pd(pair, _mm_castsi128_pd(_mm_set1_epi64x(INT64_MAX))),
                                                   _mm_set1_pd(kTiny));
                const __m128d scaled = _mm_and_pd(_mm_mul_pd(pair, pivots), masks);
                _mm_storel_pd(x0, scaled);
                _mm_storeh_pd(x1, scaled);
            }
#endif
            for (; step < stepEnd; ++step) {
                double& x = v[step->position];
                x = std::fabs(x) > kTiny ? x * pivot : 0.0;
            }
            continue;
        }
        const int64_t nextPivot = next.diagonal;
        for (; step < stepEnd; ++step) {
            double& x = v[step->position];
            const double u = std::fabs(x) > kTiny ? x * pivot : 0.0;
            x = u;
            if (std::fabs(u) <= kTiny) continue;
            const int32_t* t = target + step->first;
            int64_t i = 0;
            // Only the first lower row can be row j+1, so only t[0] can be the
            // next pivot's position.
            if (t[0] == nextPivot) {
                double y = v[nextPivot];
                if (std::fabs(lower[0]) > kTiny) y -= lower[0] * u;
                v[nextPivot] = y;
                carried = y;
                carriedAt = nextPivot;
                if (++i == lowerCount) continue;
            }
            do {
                if (std::fabs(lower[i]) > kTiny) v[t[i]] -= lower[i] * u;
            } while (++i < lowerCount);
        }
    }
    return 0;
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"), flatten)) int SparseMatrix::FactorMappedWide() { return FactorMappedByRows<false>(); }
__attribute__((target("avx2"), flatten)) int SparseMatrix::FactorMappedForwardWide() {
    return FactorMappedByRows<true>();
}
__attribute__((target("avx2"), flatten)) void SparseMatrix::SolveRealWide(const double* rhs, double* solution) {
    SolveReal(rhs, solution);
}
__attribute__((target("avx2"), flatten)) void SparseMatrix::SolveBackwardWide(double* solution) {
    if (backStream_.empty()) {
        SolveBackward(solution);
    } else {
        SolveBackwardByStream(solution);
    }
}
bool SparseMatrix::Wide() const { return wideInstructions && __builtin_cpu_supports("avx2"); }
#else
int SparseMatrix::FactorMappedWide() { return FactorMappedByRows<false>(); }
int SparseMatrix::FactorMappedForwardWide() { return FactorMappedByRows<true>(); }
void SparseMatrix::SolveRealWide(const double* rhs, double* solution) { SolveReal(rhs, solution); }
void SparseMatrix::SolveBackwardWide(double* solution) { SolveBackward(solution); }
bool SparseMatrix::Wide() const { return false; }
#endif

template <bool kComplex>
int SparseMatrix::FactorColumns() {
    using sparse_detail::kTiny;
    if (refactorByMap && !updateFirst_.empty() && updateFirst_.size() == PositionCount()) {
        if constexpr (kComplex) {
            return FactorMappedComplex();
        } else if (forwardRhs_) {
            GatherRealRhs(forwardRhs_);
            forwardDone_ = true;
            return Wide() ? FactorMappedForwardWide() : FactorMappedByRows<true>();
        } else {
            return Wide() ? FactorMappedWide() : FactorMappedByRows<false>();
        }
    }
    double* x = WorkVector.data();
    double* v = values_.data();
    int32_t* pos = positionWork_.data();
    const int32_t* rows = rowIndex_.data();
    for (int32_t k = 1; k <= Order; ++k) {
        const int64_t begin = colStart_[k], end = colStart_[k + 1], dk = diagPos_[k];
        if (dk < 0) {
            SingularRow = RowInternalToExternal[k];
            SingularCol = ColInternalToExternal[k];
            return kMatrixSingular;
        }
        const bool direct = kComplex ? ComplexDirect[k] != 0 : RealDirect[k] != 0;
        if (direct) {
            for (int64_t p = begin; p < end; ++p) {
                if constexpr (kComplex) {
                    x[2 * rows[p]] = v[2 * p];
                    x[2 * rows[p] + 1] = v[2 * p + 1];
                } else {
                    x[rows[p]] = v[p];
                }
            }
        } else {
            for (int64_t p = begin; p < end; ++p) pos[rows[p]] = static_cast<int32_t>(p);
        }
        for (int64_t p = begin; p < dk; ++p) {
            const int32_t j = rows[p];
            const int64_t dj = diagPos_[j];
            const int64_t jEnd = colStart_[j + 1];
            if constexpr (kComplex) {
                double* xj = direct ? &x[2 * j] : &v[2 * p];
                const double ur = xj[0] * v[2 * dj] - xj[1] * v[2 * dj + 1];
                const double ui = xj[0] * v[2 * dj + 1] + xj[1] * v[2 * dj];
                xj[0] = ur;
                xj[1] = ui;
                if (ur == 0.0 && ui == 0.0) continue;
                for (int64_t q = dj + 1; q < jEnd; ++q) {
                    double* t = direct ? &x[2 * rows[q]] : &v[2 * pos[rows[q]]];
                    t[0] -= v[2 * q] * ur - v[2 * q + 1] * ui;
                    t[1] -= v[2 * q] * ui + v[2 * q + 1] * ur;
                }
            } else {
                double& xj = direct ? x[j] : v[p];
                const double u = sparse_detail::GuardedProduct(xj, v[dj]);
                xj = u;
                if (std::fabs(u) <= kTiny) continue;
                if (direct) {
                    for (int64_t q = dj + 1; q < jEnd; ++q) {
                        if (std::fabs(v[q]) > kTiny) x[rows[q]] -= v[q] * u;
                    }
                } else {
                    for (int64_t q = dj + 1; q < jEnd; ++q) {
                        if (std::fabs(v[q]) > kTiny) v[pos[rows[q]]] -= v[q] * u;
                    }
                }
            }
        }
        if (direct) {
            for (int64_t p = begin; p < end; ++p) {
                if constexpr (kComplex) {
                    v[2 * p] = x[2 * rows[p]];
                    v[2 * p + 1] = x[2 * rows[p] + 1];
                    x[2 * rows[p]] = x[2 * rows[p] + 1] = 0.0;
                } else {
                    v[p] = x[rows[p]];
                    x[rows[p]] = 0.0;
                }
            }
        }
        bool zero;
        if constexpr (kComplex) {
            zero = std::fabs(v[2 * dk]) + std::fabs(v[2 * dk + 1]) == 0.0;
        } else {
            zero = v[dk] == 0.0;
        }
        if (zero) {
            SingularRow = RowInternalToExternal[k];
            SingularCol = ColInternalToExternal[k];
            return kMatrixSingular;
        }
        if constexpr (kComplex) {
            sparse_detail::ComplexReciprocal(v[2 * dk], v[2 * dk + 1]);
        } else {
            v[dk] = 1.0 / v[dk];
        }
    }
    return 0;
}

// ---- solves ----------------------------------------------------------------------------

int SparseMatrix::Solve(const double* rhs, double* solution) {
    if (!IsFactored || !rhs || !solution) return kMatrixBadArgument;
    if (Order > 0 && (!IsPartitioned || valuesComplex_ != (IsComplex != 0))) return kMatrixBadArgument;
    if (IsComplex) {
        SolveComplex(rhs, solution);
    } else if (Wide()) {
        SolveRealWide(rhs, solution);
    } else {
        SolveReal(rhs, solution);
    }
    return 0;
}

namespace {
// b[k] = rhs[rowExternal[k]] for k = from..order.
void GatherRows(const double* rhs, const int32_t* rowExternal, double* b, int32_t from, int32_t order) {
#pragma GCC unroll 4
    for (int32_t k = from; k <= order; ++k) b[k] = rhs[rowExternal[k]];
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) void GatherRowsWide(const double* rhs, const int32_t* rowExternal, double* b,
                                                    int32_t order) {
    // Plain loads joined in pairs, as GatherLoads reads the elements' loads.
    int32_t k = 1;
    for (; k + 3 <= order; k += 4) {
        const int32_t* at = rowExternal + k;
        const __m128d low = _mm_loadh_pd(_mm_load_sd(rhs + at[0]), rhs + at[1]);
        const __m128d high = _mm_loadh_pd(_mm_load_sd(rhs + at[2]), rhs + at[3]);
        _mm256_storeu_pd(b + k, _mm256_insertf128_pd(_mm256_castpd128_pd256(low), high, 1));
    }
    GatherRows(rhs, rowExternal, b, k, order);
}
#else
void GatherRowsWide(const double* rhs, const int32_t* rowExternal, double* b, int32_t order) {
    GatherRows(rhs, rowExternal, b, 1, order);
}
#endif
}  // namespace

void SparseMatrix::GatherRealRhs(const double* rhs) {
    if (Wide()) {
        GatherRowsWide(rhs, RowInternalToExternal.data(), WorkVector.data(), Order);
    } else {
        GatherRows(rhs, RowInternalToExternal.data(), WorkVector.data(), 1, Order);
    }
}

void SparseMatrix::ClearUnsolved(double* solution) const {
    // Every number up to ExternalOrder has its column unless some were never
    // asked for; only those, and ground, are not written by the backward pass.
    if (Order == ExternalOrder) {
        solution[0] = 0.0;
    } else {
        std::fill(solution, solution + ExternalOrder + 1, 0.0);
    }
}

bool SparseMatrix::BuildSolveForm() {
    using sparse_detail::kTiny;
    const double* v = values_.data();
    const int32_t* rows = rowIndex_.data();
    const auto used = [v](int64_t q) { return std::fabs(v[q]) > kTiny; };
    size_t count = 0;
    for (int32_t k = 1; k <= Order; ++k) {
        if (diagPos_[k] < 0) return false;
        for (int64_t q = colStart_[k], end = colStart_[k + 1]; q < end; ++q)
            if (q != diagPos_[k] && used(q)) ++count;
    }
    try {
        solveStart_.resize(static_cast<size_t>(Order) + 2);
        solveUpper_.resize(static_cast<size_t>(Order) + 1);
        solveDiagonal_.resize(static_cast<size_t>(Order) + 1);
        solveRows_.resize(count);
        solveValues_.resize(count);
    } catch (const std::bad_alloc&) {
        return false;
    }
    int32_t n = 0;
    const auto keep = [&](int64_t q) {
        if (!used(q)) return;
        solveRows_[static_cast<size_t>(n)] = rows[q];
        solveValues_[static_cast<size_t>(n)] = v[q];
        ++n;
    };
    for (int32_t k = 1; k <= Order; ++k) {
        const int64_t dk = diagPos_[k];
        solveStart_[k] = n;
        solveDiagonal_[k] = v[dk];
        for (int64_t q = dk + 1, end = colStart_[k + 1]; q < end; ++q) keep(q);
        solveUpper_[k] = n;
        for (int64_t q = colStart_[k]; q < dk; ++q) keep(q);
    }
    solveStart_[static_cast<size_t>(Order) + 1] = n;
    return true;
}

// The solve of SolveReal on factors solved before: the same operations in the
// same order, from arrays that hold only the factors it would use.
void SparseMatrix::SolveRealByForm(const double* rhs, double* solution) {
    using sparse_detail::kTiny;
    GatherRealRhs(rhs);
    ClearUnsolved(solution);
    double* b = WorkVector.data();
    const int32_t* start = solveStart_.data();
    const int32_t* upper = solveUpper_.data();
    const double* diagonal = solveDiagonal_.data();
    const int32_t* rows = solveRows_.data();
    const double* v = solveValues_.data();
    const int32_t* colExternal = ColInternalToExternal.data();
    for (int32_t k = 1; k <= Order; ++k) {
        double x = b[k];
        if (std::fabs(x) <= kTiny) continue;
        const double d = diagonal[k];
        x = std::fabs(d) > kTiny ? x * d : 0.0;
        b[k] = x;
        if (x == 0.0) continue;
        for (int32_t q = start[k], end = upper[k]; q < end; ++q) b[rows[q]] -= v[q] * x;
    }
    // Each unknown is final when the backward pass reaches it (only later
    // columns update it): it goes out at once, and its work entry is cleared
    // for the next solve.
    for (int32_t k = Order; k >= 1; --k) {
        const double x = b[k];
        b[k] = 0.0;
        solution[colExternal[k]] = x;
        if (std::fabs(x) <= kTiny) continue;
        for (int32_t q = upper[k], end = start[k + 1]; q < end; ++q) b[rows[q]] -= v[q] * x;
    }
}

// SolveReal's backward pass, on the forward pass's result in WorkVector.
// Each factor's tiny test masks its product (see MinusMaskedProduct) rather
// than branching around the update: the same bits, in fewer instructions.
[[gnu::always_inline]] inline void SparseMatrix::SolveBackward(double* solution) {
    using sparse_detail::kTiny;
    double* b = WorkVector.data();
    const double* v = values_.data();
    const int32_t* rows = rowIndex_.data();
    const int32_t* start = colStart_.data();
    const int32_t* diag = diagPos_.data();
    const int32_t* colExternal = ColInternalToExternal.data();
    for (int32_t k = Order; k >= 1; --k) {
        const double x = b[k];
        b[k] = 0.0;
        solution[colExternal[k]] = x;
        if (std::fabs(x) <= kTiny) continue;
        int64_t q = start[k];
        const int64_t end = diag[k];
#if defined(__x86_64__) && defined(__GNUC__)
        // Two factors at a time, tested and multiplied as one vector (their
        // rows differ, so their updates are the same as one after the other).
        const __m128d pairX = _mm_set1_pd(x);
        for (; q + 2 <= end; q += 2) {
            const __m128d pair = _mm_loadu_pd(v + q);
            const __m128d masks = _mm_cmpgt_pd(_mm_and_pd(pair, _mm_castsi128_pd(_mm_set1_epi64x(INT64_MAX))),
                                               _mm_set1_pd(kTiny));
            const __m128d products = _mm_and_pd(_mm_mul_pd(pair, pairX), masks);
            b[rows[q]] -= _mm_cvtsd_f64(products);
            b[rows[q + 1]] -= _mm_cvtsd_f64(_mm_unpackhi_pd(products, products));
        }
#endif
        if (q < end) b[rows[q]] = MinusMaskedProduct(b[rows[q]], v[q], x, AboveTiny(v[q]));
    }
}

namespace {
// b[rows[i]] -= u[i] x for i < count: a column's updates of the rows above its
// diagonal, as SolveBackward makes them (pairs first, then the odd one).
template <int kCount>
[[gnu::always_inline]] inline void BackwardUpdates(double* b, const double* u, const int32_t* rows, double x,
                                                   [[maybe_unused]] const Limits& c, int64_t count = kCount) {
    int64_t i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    const __m128d pairX = _mm_set1_pd(x);
    for (; i + 2 <= count; i += 2) {
        const __m128d pair = _mm_loadu_pd(u + i);
        const __m128d products = _mm_and_pd(_mm_mul_pd(pair, pairX), PairAboveTiny(pair, c));
        b[rows[i]] -= _mm_cvtsd_f64(products);
        b[rows[i + 1]] -= _mm_cvtsd_f64(_mm_unpackhi_pd(products, products));
    }
    for (; i < count; ++i) {
        const __m128d single = _mm_load_sd(u + i);
        const __m128d product = _mm_and_pd(_mm_mul_sd(single, _mm_set_sd(x)), PairAboveTiny(single, c));
        b[rows[i]] -= _mm_cvtsd_f64(product);
    }
#else
    for (; i < count; ++i) b[rows[i]] = MinusMaskedProduct(b[rows[i]], u[i], x, AboveTiny(u[i]));
#endif
}

// One column of the backward stream with kCount factors above its diagonal
// (`in` past its kind): its unknown goes out, and unless tiny updates the
// rows above. Gives the stream past the column.
template <int kCount>
[[gnu::always_inline]] inline const int32_t* BackwardColumn(double* b, double* bk, const double* v, double* out,
                                                            const int32_t* in, const Limits& c) {
    const double x = *bk;
    *bk = 0.0;
    *out = x;
    if constexpr (kCount == 0) {
        return in;
    } else {
        if (IsAboveTiny(x, c)) BackwardUpdates<kCount>(b, v + in[0], in + 1, x, c);
        return in + 1 + kCount;
    }
}
}  // namespace

// SolveBackward's steps in its order, from the stream of the columns (see
// BuildUpdateMap): each column's count picks straight code made for it, so
// that no column reads its bounds from two arrays or counts its factors.
[[gnu::always_inline]] inline void SparseMatrix::SolveBackwardByStream(double* solution) {
    double* b = WorkVector.data();
    const double* v = values_.data();
    const int32_t* colExternal = ColInternalToExternal.data();
    const int32_t* in = backStream_.data();
    const Limits limits = HeldLimits();  // (see Limits)
    for (int32_t k = Order;; --k) {
        switch (*in++) {
        case kEndOfColumns: return;
#define TW_BACKWARD_COLUMN(C)                                                       \
    case C:                                                                         \
        in = BackwardColumn<C>(b, b + k, v, solution + colExternal[k], in, limits); \
        continue;
            TW_BACKWARD_COLUMN(0)
            TW_BACKWARD_COLUMN(1)
            TW_BACKWARD_COLUMN(2)
            TW_BACKWARD_COLUMN(3)
            TW_BACKWARD_COLUMN(4)
            TW_BACKWARD_COLUMN(5)
            TW_BACKWARD_COLUMN(6)
            TW_BACKWARD_COLUMN(7)
            TW_BACKWARD_COLUMN(8)
#undef TW_BACKWARD_COLUMN
        case kLongColumn: {
            const double x = b[k];
            b[k] = 0.0;
            solution[colExternal[k]] = x;
            const int32_t count = in[1];
            if (IsAboveTiny(x, limits)) BackwardUpdates<0>(b, v + in[0], in + 2, x, limits, count);
            in += 2 + count;
            continue;
        }
        default: __builtin_unreachable();
        }
    }
}

// Forward through the L columns; backward column by column through U, each
// solved unknown subtracted from the rows above it.
void SparseMatrix::SolveReal(const double* rhs, double* solution) {
    using sparse_detail::kTiny;
    // Factors kept from the last factoring are solved again and again (a
    // linear circuit's every time point at one step): from their second kept
    // solve on they get a form of their own. (An operating point of a few
    // iterations keeps them once and would not repay the form.)
    if (factorsReused_ && !solveFormReady_ && ++keptSolves_ >= 2) solveFormReady_ = BuildSolveForm();
    if (solveFormReady_) {
        SolveRealByForm(rhs, solution);
        return;
    }
    double* b = WorkVector.data();
    const double* v = values_.data();
    const int32_t* rows = rowIndex_.data();
    const int32_t* start = colStart_.data();
    const int32_t* diag = diagPos_.data();
    GatherRealRhs(rhs);
    ClearUnsolved(solution);
    for (int32_t k = 1; k <= Order; ++k) {
        double x = b[k];
        if (std::fabs(x) <= kTiny) continue;
        const int64_t dk = diag[k];
        x = std::fabs(v[dk]) > kTiny ? x * v[dk] : 0.0;
        b[k] = x;
        if (x == 0.0) continue;
        for (int64_t q = dk + 1, end = start[k + 1]; q < end; ++q) {
            if (std::fabs(v[q]) > kTiny) b[rows[q]] -= v[q] * x;
        }
    }
    SolveBackward(solution);
}

void SparseMatrix::SolveComplex(const double* rhs, double* solution) {
    if (kPairedAvailable && wideInstructions) {
        SolveComplexBody<true>(rhs, solution);
    } else {
        SolveComplexBody<false>(rhs, solution);
    }
}

template <bool kPaired>
void SparseMatrix::SolveComplexBody(const double* rhs, double* solution) {
    double* b = WorkVector.data();
    const double* v = values_.data();
    const int32_t* rows = rowIndex_.data();
    for (int32_t k = 1; k <= Order; ++k) {
        const int32_t ext = RowInternalToExternal[k];
        b[2 * k] = rhs[2 * ext];
        b[2 * k + 1] = rhs[2 * ext + 1];
    }
    const auto update = [b, v, rows](int64_t from, int64_t to, double xr, double xi) {
        if constexpr (kPaired) {
            const PairedFactor f(xr, xi);
            for (int64_t q = from; q < to; ++q) ComplexUpdatePaired(&b[2 * rows[q]], &v[2 * q], f);
        } else {
            for (int64_t q = from; q < to; ++q) ComplexUpdate(&b[2 * rows[q]], &v[2 * q], xr, xi);
        }
    };
    for (int32_t k = 1; k <= Order; ++k) {
        double xr = b[2 * k], xi = b[2 * k + 1];
        if (xr == 0.0 && xi == 0.0) continue;
        const int64_t dk = diagPos_[k];
        const double tr = xr * v[2 * dk] - xi * v[2 * dk + 1];
        xi = xr * v[2 * dk + 1] + xi * v[2 * dk];
        xr = tr;
        b[2 * k] = xr;
        b[2 * k + 1] = xi;
        update(dk + 1, colStart_[k + 1], xr, xi);
    }
    for (int32_t k = Order; k >= 1; --k) {
        const double xr = b[2 * k], xi = b[2 * k + 1];
        if (xr == 0.0 && xi == 0.0) continue;
        update(colStart_[k], diagPos_[k], xr, xi);
    }
    std::fill(solution, solution + 2 * (static_cast<size_t>(ExternalOrder) + 1), 0.0);
    for (int32_t k = 1; k <= Order; ++k) {
        const int32_t ext = ColInternalToExternal[k];
        solution[2 * ext] = b[2 * k];
        solution[2 * ext + 1] = b[2 * k + 1];
        b[2 * k] = b[2 * k + 1] = 0.0;
    }
}

// ---- structure after ordering ----------------------------------------------------------

void SparseMatrix::ThreadLists() {
    // The lists follow the factor index, column by column in row order; the
    // fill-ins without records stay out of them.
    placedRecords_ = nullptr;
    std::fill(Diagonal.begin(), Diagonal.begin() + Order + 1, nullptr);
    MatrixElement* const standIn = &fillinStandIn_.element;
    const size_t count = loads_.size();
    const int32_t* at = loadPositions_.empty() ? nullptr : loadPositions_.data();
    size_t i = 0;
    for (int32_t k = 1; k <= Order; ++k) {
        MatrixElement** link = &ColumnHeads[k];
        diagPos_[k] = -1;
        const int64_t end = colStart_[k + 1];
        for (int64_t p = colStart_[k]; p < end; ++p) {
            if (rowIndex_[p] == k) diagPos_[k] = static_cast<int32_t>(p);
        }
        for (; i < count && (at ? at[i] : static_cast<int64_t>(i)) < end; ++i) {
            MatrixElement* e = loads_[i];
            if (e == standIn) continue;
            *link = e;
            link = &e->NextInCol;
            if (e->Row == k) Diagonal[k] = e;
        }
        *link = nullptr;
    }
    ListsFollowOrder = 1;
}

void SparseMatrix::ListFillins() {
    if (unlistedFillins_ == 0) return;
    if (!loadPositions_.empty()) {
        // Every position takes an element again, the stand-in first.
        sparse_detail::ReservedVector<MatrixElement*> all(PositionCount(), &fillinStandIn_.element);  // may throw
        for (size_t i = 0; i < loads_.size(); ++i) all[static_cast<size_t>(loadPositions_[i])] = loads_[i];
        loads_.swap(all);
        sparse_detail::ReservedVector<int32_t>().swap(loadPositions_);
        // The kept input followed the old entries; the factors are made again.
        lastInput_.clear();
        factorsReusable_ = false;
    }
    // Resumable: an entry takes its record as soon as the record exists, and
    // the lists are threaded once every entry has one.
    for (int32_t k = 1; k <= Order; ++k) {
        for (int64_t p = colStart_[k], end = colStart_[k + 1]; p < end; ++p) {
            if (loads_[p] != &fillinStandIn_.element) continue;
            MatrixElement* e = NewRecord();  // may throw
            e->Row = rowIndex_[p];
            e->Col = k;
            loads_[p] = e;
            --unlistedFillins_;
        }
    }
    ThreadLists();
}

namespace {

// A column's list sorted by row, by merging runs of doubling length in place:
// it needs no room, since it mends the lists when room has run out.
MatrixElement* SortedByRow(MatrixElement* list) {
    if (!list) return nullptr;
    for (size_t run = 1;; run *= 2) {
        MatrixElement* head = nullptr;
        MatrixElement** tail = &head;
        size_t merges = 0;
        MatrixElement* a = list;
        while (a) {
            ++merges;
            MatrixElement* b = a;
            size_t aCount = 0;
            while (b && aCount < run) {
                b = b->NextInCol;
                ++aCount;
            }
            size_t bCount = run;
            while (aCount > 0 || (bCount > 0 && b)) {
                MatrixElement* next;
                if (aCount == 0 || (bCount > 0 && b && b->Row < a->Row)) {
                    next = b;
                    b = b->NextInCol;
                    --bCount;
                } else {
                    next = a;
                    a = a->NextInCol;
                    --aCount;
                }
                *tail = next;
                tail = &next->NextInCol;
            }
            a = b;
        }
        *tail = nullptr;
        list = head;
        if (merges <= 1) return list;
    }
}

}  // namespace

void SparseMatrix::Relink() {
    // Every column threaded again from the store and sorted by row.
    std::fill(ColumnHeads.begin(), ColumnHeads.begin() + Order + 1, nullptr);
    std::fill(Diagonal.begin(), Diagonal.begin() + Order + 1, nullptr);
    ForEachElement([this](MatrixElement* e) {
        e->NextInCol = ColumnHeads[e->Col];
        ColumnHeads[e->Col] = e;
        if (e->Row == e->Col) Diagonal[e->Row] = e;
    });
    for (int32_t c = 1; c <= Order; ++c) ColumnHeads[c] = SortedByRow(ColumnHeads[c]);
    ListsFollowOrder = 1;
}

size_t SparseMatrix::MemoryBytes() const {
    size_t bytes = sizeof(*this);
    for (int32_t size : blockSize_) bytes += static_cast<size_t>(size) * elementBytes_;
    bytes += blocks_.capacity() * sizeof(blocks_[0]) + (blockUsed_.capacity() + blockSize_.capacity()) * 4;
    bytes += (Diagonal.capacity() + ColumnHeads.capacity() + loads_.size()) * sizeof(void*);
    bytes += ComplexDirect.capacity() + RealDirect.capacity() + asideOrder_.capacity();
    bytes += (ColExternalToInternal.capacity() +
              RowExternalToInternal.capacity() + ColInternalToExternal.capacity() + RowInternalToExternal.capacity() +
              RowCounts.capacity() + ColCounts.capacity() + CountProducts.capacity()) *
             sizeof(int32_t);
    // The index's reserved arrays hold memory only as far as they are used.
    bytes += (WorkVector.capacity() + values_.size() + lastInput_.capacity()) * sizeof(double);
    bytes += (colStart_.capacity() + diagPos_.capacity() + positionWork_.capacity()) * sizeof(int32_t);
    bytes += (rowIndex_.size() + loadPositions_.size() + updateFirst_.capacity() + updateTarget_.capacity()) *
             sizeof(int32_t);
    bytes += updateRows_.capacity() * sizeof(RowPlan) + updateRowSteps_.capacity() * sizeof(RowStep);
    bytes += (rowStream_.capacity() + backStream_.capacity()) * sizeof(int32_t);
    bytes += (solveStart_.capacity() + solveUpper_.capacity() + solveRows_.capacity()) * sizeof(int32_t);
    bytes += (solveDiagonal_.capacity() + solveValues_.capacity()) * sizeof(double);
    return bytes;
}
