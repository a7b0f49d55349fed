// The modified-nodal-analysis matrix of one analysis phase and its sparse LU
// solver, real (operating point, DC sweep, transient) or complex (AC).
//
// Devices never address the matrix by index while loading: when the matrix is
// built, each device asks GetElement for every (row, column) it will stamp and
// keeps the pointer; later loads add to the element's values directly. The
// pivot order is chosen on the first factorization (Markowitz products with a
// relative and an absolute threshold, diagonal pivots preferred) and reused by
// every later factorization of the same structure.
//
// Rows and columns are numbered by the caller (0 is ground, then the circuit's
// equations). The matrix keeps its own internal numbering and the row and
// column permutations between the two.
//
// Call order of the engine: Create once per phase; GetElement for every device
// entry while the structure is built; PreorderTwins once after the first load;
// then per Newton iteration ClearValues, the loads, FactorReal and Solve (both
// in FactorRealAndSolve). AC runs FactorComplex and Solve per frequency.
//
// One matrix belongs to one run: nothing here is shared between matrices, so
// several circuits may solve side by side on different threads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

// Result codes of the matrix operations.
constexpr int kMatrixBadArgument = 101;
constexpr int kMatrixOutOfMemory = 15002;  // "%EInsufficient memory."
constexpr int kMatrixSingular = 15051;     // "%EMatrix is singular."

// Defaults of the pivot thresholds (the PIVREL and PIVTOL options).
constexpr double kDefaultRelPivotThreshold = 1e-3;
constexpr double kDefaultAbsPivotThreshold = 1e-13;

namespace sparse_detail {
// Room of a large-page size or more comes large-page aligned, and the system
// is advised to back it by large pages: the per-element arrays of a large
// matrix are written all over on first use, and faulting them in by small
// pages costs more than the writes. Smaller requests go to the ordinary heap.
void* AllocateLarge(size_t bytes);  // throws std::bad_alloc
void FreeLarge(void* p, size_t bytes) noexcept;

template <typename T>
struct LargePageAllocator {
    using value_type = T;
    LargePageAllocator() = default;
    template <typename U>
    LargePageAllocator(const LargePageAllocator<U>&) noexcept {}
    T* allocate(size_t n) { return static_cast<T*>(AllocateLarge(n * sizeof(T))); }
    void deallocate(T* p, size_t n) noexcept { FreeLarge(p, n * sizeof(T)); }
    // A resize leaves new numbers and pointers unset: every array here is
    // written in full right after it is sized, and clearing hundreds of
    // megabytes first would only fault the pages in twice over.
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        if constexpr (sizeof...(Args) == 0)
            ::new (static_cast<void*>(p)) U;
        else
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <typename U>
    bool operator==(const LargePageAllocator<U>&) const noexcept {
        return true;
    }
};
template <typename T>
using LargeVector = std::vector<T, LargePageAllocator<T>>;

// Room reserved for an array whose final size is known only once it is
// complete (the ordering's arrays grow with every fill-in): a large
// reservation is address space of its own, and only the large pages written
// become memory. From the heap, the allocator's own records at its ends and
// around its alignment were written too, and on a large matrix those pages
// were a seventh of all the memory the run touched. Small ones come from the
// heap.
void* ReserveMapped(size_t bytes);  // throws std::bad_alloc
void ReleaseMapped(void* p, size_t bytes) noexcept;

template <typename T>
struct ReservedAllocator : LargePageAllocator<T> {
    ReservedAllocator() = default;
    template <typename U>
    ReservedAllocator(const ReservedAllocator<U>&) noexcept {}
    T* allocate(size_t n) { return static_cast<T*>(ReserveMapped(n * sizeof(T))); }
    void deallocate(T* p, size_t n) noexcept { ReleaseMapped(p, n * sizeof(T)); }
    template <typename U>
    bool operator==(const ReservedAllocator<U>&) const noexcept {
        return true;
    }
};
template <typename T>
using ReservedVector = std::vector<T, ReservedAllocator<T>>;
}  // namespace sparse_detail

// One structurally non-zero position (fill-ins included). Owned by its matrix
// and valid until the matrix is destroyed; a device only adds to its values.
// A factorization, real or complex, leaves the loaded values in the elements
// (fill-ins read zero) and keeps its factors in the matrix's own array
// (SparseMatrix::RealFactor, SparseMatrix::ComplexFactor).
// Only columns are linked: nothing walks a row of elements (the ordering
// and the factor index keep rows of their own), and a large circuit has
// millions of elements.
struct MatrixElement {
    double Real = 0.0;
    int32_t Row = 0;                     // internal row number
    int32_t Col = 0;                     // internal column number
    MatrixElement* NextInCol = nullptr;  // same column, rows ascending
};
static_assert(sizeof(void*) != 8 || sizeof(MatrixElement) == 24, "keep MatrixElement compact");

// An element of a matrix that may be factored in complex arithmetic, with its
// imaginary part after it. A matrix made for real values alone (operating
// points, DC sweeps, transients) holds bare elements: the imaginary parts it
// never reads were a fifth of a large circuit's memory.
struct ComplexMatrixElement {
    MatrixElement element;
    double imag = 0.0;
};
// The imaginary part of an element of a matrix that holds them.
inline double& ImagOf(MatrixElement* e) { return reinterpret_cast<ComplexMatrixElement*>(e)->imag; }
inline double ImagOf(const MatrixElement* e) { return reinterpret_cast<const ComplexMatrixElement*>(e)->imag; }

class SparseMatrix {
public:
    // Makes an empty matrix of order 0 in `slot` (replacing what it held) with
    // the given pivot thresholds (the circuit's PIVREL and PIVTOL). `expectedOrder`
    // only reserves room; a negative one gives 101. A matrix made with
    // `realOnly` keeps no imaginary parts (ImagOf may not be asked of its
    // elements) and refuses FactorComplex with 101. 0, 101 or 15002 (the slot
    // then stays empty).
    static int Create(std::unique_ptr<SparseMatrix>& slot, double relPivotThreshold = kDefaultRelPivotThreshold,
                      double absPivotThreshold = kDefaultAbsPivotThreshold, int32_t expectedOrder = 0,
                      bool realOnly = false);
    // Frees the matrix and every element in it; the slot becomes empty.
    static void Destroy(std::unique_ptr<SparseMatrix>& slot);

    SparseMatrix(const SparseMatrix&) = delete;
    SparseMatrix& operator=(const SparseMatrix&) = delete;
    ~SparseMatrix();

    // The element at external (row, col), created with value zero when missing.
    // Row or column 0 gives one of the trash-can elements, whose values never
    // reach an equation. Successive requests take the cans in turn: a device
    // with several grounded terminals then adds into different cans, so its
    // load is not one long chain of additions into a single memory cell. Null for a negative number (Error
    // 101) or when out of memory (Error 15002).
    MatrixElement* GetElement(int32_t row, int32_t col);

    // Zeroes every value and the trash cans; clears Error, IsFactored and the
    // singular position.
    void ClearValues();

    // Whether the records are due to move (MoveRecords): into position order
    // once per matrix, when its first order and factor index stand and every
    // position has its own record; back to the order they were made in when
    // a matrix so placed is to be ordered again.
    bool RecordsDueToMove() const;
    // Moves the records as RecordsDueToMove says, with their values, and
    // points every one of `reserved` (the loads' pointers; trash cans stay)
    // at its record's new place. The loads are made in the order devices
    // reserve them, and each iteration reads them in position order for the
    // factoring: placed so, that read and the clearing walk memory front to
    // back. The ordering numbers the records as they lie and takes the first
    // of equal pivots, so it finds them as they were made, and chooses what
    // it would have chosen had they never moved. Only while nothing but
    // `reserved` holds a record's address (the engine calls it as a load
    // begins). False when nothing moved (without room, or not due).
    bool MoveRecords(std::vector<MatrixElement*>& reserved);

    // Gives branch equations written with +-1 coefficients (voltage sources,
    // inductors) non-zero diagonals by exchanging twin columns, before any
    // numeric pivoting. Does nothing once the pivot order exists. Returns Error.
    int PreorderTwins();

    // Adds x to the real part of every existing diagonal element (x != 0): the
    // internal diagonal, which once ordered are the pivot positions.
    void AddToDiagonal(double x);

    // Switches to real mode and factors; a non-zero gmin (the engine passes it
    // only while Gmin stepping) is first added as AddToDiagonal does. Orders the
    // matrix when NeedsOrdering is set, else reuses the order. 0, 15051 with
    // SingularRow/SingularCol set, 15002, or a floating-point fault code.
    int FactorReal(double gmin = 0.0);
    // The same in complex arithmetic (101 for a matrix made for real values only).
    int FactorComplex();
    // FactorReal(gmin), then, when it succeeds, Solve(rhs, solution): the code
    // of the first that fails. On a kept order the forward substitution runs
    // inside the refactoring, each column as soon as it is final: the same
    // operations in the same order, without a second walk of the lower
    // factors, and its chain of dependent steps overlaps the factoring's.
    int FactorRealAndSolve(double gmin, const double* rhs, double* solution);

    // Gives back the room of the values and factors, and of what the next
    // factoring makes again as it was (the update map; the factor index when
    // the lists hold every position), while the order stays: a matrix set
    // aside (the operating point's while the time loop runs on another)
    // needs only its order to be factored again. The next factoring gathers
    // its loads afresh, as for changed values, and makes the factors it
    // would have kept: those of an ordering and of a refactoring of the same
    // loads agree bit for bit. Until then there are no factors to solve with.
    void ReleaseValues();

    // Sets an ordered matrix aside with nothing but its order and its factor
    // index, coded as the small steps between their numbers (a few bytes a
    // position and an equation), where ReleaseValues keeps every element and
    // its links: the operating point's matrix waits through a large run's
    // time loop so, for a restart or the next run. `reserved` holds the
    // pointers the loads were handed; it is emptied and `places` takes, for
    // each, its position in the index (trash cans apart), coded the same way.
    // False, with nothing changed but the values given back, for a matrix
    // without an order to keep (or without room to code it). While set aside
    // the matrix hands out no elements and does not factor (101).
    bool SetAside(std::vector<MatrixElement*>& reserved, std::vector<uint8_t>& places);
    // Makes the elements of a matrix set aside again, in its kept order, and
    // the loads' pointers from the places SetAside gave (`places` is
    // emptied): the matrix then factors as after ReleaseValues, the same
    // pivots bit for bit. 0, 101 for a matrix not set aside (or places not
    // its own), or 15002 (the matrix and `places` are then as they were).
    int TakeBack(std::vector<uint8_t>& places, std::vector<MatrixElement*>& reserved);
    bool IsSetAside() const { return setAside_; }

    // Solves with the present factors. Both vectors are indexed by external
    // number and hold ExternalOrder + 1 entries (doubles in real mode; in complex
    // mode 2 x (ExternalOrder + 1), real and imaginary parts interleaved);
    // entry 0 of the solution is 0. `rhs` is not changed and may not alias
    // `solution`. 0, or 101 when the matrix holds no valid factorization (the
    // solution is then left unchanged).
    int Solve(const double* rhs, double* solution);

    // The factor at an element's position after a successful real
    // factorization (the reciprocal of the pivot on a diagonal), 0 for a
    // trash can or without real factors.
    double RealFactor(const MatrixElement* e) const;
    // The same after a successful complex factorization: real and imaginary
    // parts, (0, 0) for a trash can or without complex factors.
    std::pair<double, double> ComplexFactor(const MatrixElement* e) const;

    // Elements held, and how many of them are fill-ins.
    int64_t ElementCount() const { return elementCount_; }
    int64_t FillinCount() const { return fillinCount_; }
    // Bytes held by the elements and vectors of the matrix.
    size_t MemoryBytes() const;

    // How the pivot search walks its candidates. Buckets keeps the diagonal
    // candidates ordered by Markowitz product and finds the pivot the full
    // scan finds without visiting every diagonal; Scan visits them in the
    // order the rules name and serves as the reference the bucket search is
    // checked against.
    enum class PivotSearch { Buckets, Scan };
    PivotSearch pivotSearch = PivotSearch::Buckets;
    // How a refactoring on a kept order finds where each update lands:
    // from a map built once per order (the default), or by marking the rows
    // of each column as it goes, the reference the map is checked against.
    bool refactorByMap = true;
    // The real refactoring by the map and the real solve take a body built
    // for 256-bit vectors where the processor has them, the complex ones a
    // body that works on both parts of a value at once (the same operations,
    // in fewer instructions); off, the baseline bodies they are checked against.
    bool wideInstructions = true;

    // ---- state (read-only for callers) -----------------------------------------------
    double AbsPivotThreshold = kDefaultAbsPivotThreshold;
    int32_t AllocatedOrder = 0;
    int32_t AllocatedExternalOrder = 0;
    int32_t IsComplex = 0;
    int32_t AssignedCount = 0;
    std::vector<MatrixElement*> Diagonal;  // by internal index
    // By internal column: whether the column is factored through the work
    // vector. A flag a byte (a large matrix has millions of columns), and no
    // complex choices in a matrix made for real values only.
    std::vector<uint8_t> ComplexDirect;
    std::vector<uint8_t> RealDirect;
    int32_t Error = 0;
    int32_t ExternalOrder = 0;
    // -1 = not yet assigned; entry 0 is 0. Both empty after an ordering
    // until an element is asked for again.
    std::vector<int32_t> ColExternalToInternal;
    std::vector<int32_t> RowExternalToInternal;
    int32_t IsFactored = 0;
    std::vector<MatrixElement*> ColumnHeads;  // by internal index
    std::vector<double> WorkVector;           // order + 2 values, twice that in complex mode
    int32_t WorkVectorsReady = 0;
    std::vector<int32_t> ColInternalToExternal;
    std::vector<int32_t> RowInternalToExternal;
    std::vector<int32_t> RowCounts;      // during ordering, by internal index
    std::vector<int32_t> ColCounts;      // during ordering, by internal index
    std::vector<int32_t> CountProducts;  // during ordering, by internal index
    int32_t NeedsOrdering = 1;
    int32_t IsPartitioned = 0;
    int32_t WasComplex = 0;
    double RelPivotThreshold = kDefaultRelPivotThreshold;
    int32_t ListsFollowOrder = 0;  // the column lists were threaded from a pivot order
    int32_t SingularCol = 0;  // external column of the failing step
    int32_t SingularRow = 0;  // external row of the failing step
    int32_t SingletonCount = 0;
    int32_t Order = 0;
    static constexpr int kTrashCans = 8;
    std::array<ComplexMatrixElement, kTrashCans> TrashCans{};
    bool IsTrash(const MatrixElement* e) const {
        const auto* p = reinterpret_cast<const ComplexMatrixElement*>(e);
        return std::less_equal<>()(TrashCans.data(), p) && std::less<>()(p, TrashCans.data() + kTrashCans);
    }
    void ClearTrash() {
        for (ComplexMatrixElement& e : TrashCans) e.element.Real = e.imag = 0.0;
    }
    // Whether the elements keep imaginary parts.
    bool HoldsImaginaryParts() const { return elementBytes_ == sizeof(ComplexMatrixElement); }

private:
    SparseMatrix() = default;
    int nextTrash_ = 0;
    struct Ordering;

    int Factor(bool complex);
    int OrderAndFactor(bool complex);
    int FactorWithOrder(bool complex);
    void Partition();
    void ChooseDirectColumns();
    void ThreadLists();
    void ListFillins();
    void GatherValues(bool complex);
    bool GatherRealInput();
    template <class Loads>
    bool GatherRealInputFrom(Loads loads);
    bool PlaceInPositionOrder(std::vector<MatrixElement*>& reserved);
    void PutBackInOrderMade(std::vector<MatrixElement*>& reserved);
    MatrixElement* CopyRecord(const MatrixElement* from, std::byte* slot) const;
    template <bool kComplex>
    int FactorColumns();
    int FactorMappedComplex();
    template <bool kPaired>
    int FactorMappedComplexBody();
    template <bool Forward>
    int FactorMappedByRows();

    void SolveReal(const double* rhs, double* solution);
    void SolveBackward(double* solution);
    void SolveBackwardWide(double* solution);
    void SolveBackwardByStream(double* solution);
    int FactorMappedWide();
    int FactorMappedForwardWide();
    void SolveRealWide(const double* rhs, double* solution);
    bool Wide() const;
    void GatherRealRhs(const double* rhs);
    void ClearUnsolved(double* solution) const;
    bool BuildSolveForm();
    void SolveRealByForm(const double* rhs, double* solution);
    void SolveComplex(const double* rhs, double* solution);
    template <bool kPaired>
    void SolveComplexBody(const double* rhs, double* solution);

    bool TranslateExternal(int32_t ext);
    // The order from external to internal numbers, made again from the
    // other way round when an ordering gave it back; false when out of memory.
    bool EnsureExternalToInternal();
    bool EnlargeExternal(int32_t ext);
    bool EnlargeInternal(int32_t order);
    MatrixElement* NewElement(bool fillin);
    MatrixElement* NewRecord();
    MatrixElement* FindOrCreate(int32_t row, int32_t col);
    void ExchangeColumns(int32_t a, int32_t b);
    int32_t CountTwins(int32_t col, int32_t* twinRow);
    void Relink();
    bool EnsureWorkVectors(bool complex);
    template <typename F>
    void ForEachElement(F&& f);

    // Elements come from blocks, never one allocation each; a block is freed
    // only with the matrix. A block is raw room for elements of elementBytes_
    // each (a bare or a complex element), each constructed when handed out,
    // so that a large block is not written twice.
    struct BlockFree {
        void operator()(std::byte* block) const;
    };
    using ElementBlock = std::unique_ptr<std::byte[], BlockFree>;
    ElementBlock AllocateBlock(int32_t size) const;  // throws std::bad_alloc
    MatrixElement* ElementAt(std::byte* block, size_t i) const {
        return std::launder(reinterpret_cast<MatrixElement*>(block + i * elementBytes_));
    }
    size_t elementBytes_ = sizeof(ComplexMatrixElement);
    std::vector<ElementBlock> blocks_;
    // The first block when it holds the record of position p at p, one
    // every elementBytes_ (see MoveRecords), else null: the loads are then
    // read from there without their pointers.
    const std::byte* placedRecords_ = nullptr;
    bool placingTried_ = false;
    // While the first block holds records placed in position order: for
    // each, its place among the records before they moved.
    std::vector<int32_t> placedRank_;
    std::vector<int32_t> blockUsed_;
    std::vector<int32_t> blockSize_;
    int64_t elementCount_ = 0;
    int64_t fillinCount_ = 0;
    // A large ordering makes ten times the matrix's own elements in fill-ins,
    // and a record for each (with its links and an imaginary part a real
    // matrix never reads) was the largest part of its memory. Off the
    // diagonal, where no device and no gmin addresses them, a fill-in has
    // only its place in the factor index, whose entry points here: a record
    // that reads zero, as a real fill-in's load does. They get records of
    // their own (ListFillins) before anything walks the lists or orders
    // again: that sees the same elements as if they had been made at once.
    ComplexMatrixElement fillinStandIn_{};
    int64_t unlistedFillins_ = 0;  // index entries pointing at the stand-in
    // The factor index (built with the partition after each ordering): the
    // positions column by column in row order, their rows, each column's start
    // and diagonal position, the values the factoring and solves work on, and
    // the elements whose loads the values start from. Positions are 32 bits:
    // a matrix of more elements than that could not be held, and the index
    // lives through the whole run.
    std::vector<int32_t> colStart_;
    std::vector<int32_t> diagPos_;
    // (Room: the rows take over the ordering's column numbers, whose room
    // past the index's size is address space only; the values are gathered
    // while the ordering's own values are still held, into the heap room the
    // ordering's lines left rather than into fresh pages, which made the
    // run's largest moment; the loads are made in the pages the ordering's
    // arrays leave.)
    sparse_detail::ReservedVector<int32_t> rowIndex_;
    sparse_detail::LargeVector<double> values_;
    // The loads' elements in position order. With loadPositions_ empty the
    // i-th is at position i and every position has one (the stand-in for a
    // fill-in without a record). When the stand-ins are most of the index (a
    // large mesh's fill is nine tenths of it) only the elements with records
    // are kept, each with its position, and the other positions start from
    // zero: a pointer per fill-in, and a kept zero for each in lastInput_,
    // were the largest part of the index.
    sparse_detail::ReservedVector<MatrixElement*> loads_;
    sparse_detail::ReservedVector<int32_t> loadPositions_;
    size_t PositionCount() const { return rowIndex_.size(); }
    int64_t PositionOf(const MatrixElement* e) const;  // -1 where e has none
    bool valuesComplex_ = false;
    // The loads the last real factoring started from (one per loads_ entry),
    // and whether values_ still holds the factors made from them: a linear
    // circuit at an unchanged step loads the same matrix again and again, and
    // factoring the same values gives the same factors.
    sparse_detail::LargeVector<double> lastInput_;
    bool factorsReusable_ = false;
    // A circuit whose loads differ at every iteration never takes the kept
    // factors, and keeping each input was a second store of every load:
    // after several differing inputs in a row, only every so many is kept
    // (and compared with the next). Refactoring the same values gives the
    // same factors, so what is not taken changes no result.
    bool inputKept_ = false;      // lastInput_ holds the input of the last real factoring
    int32_t inputMisses_ = 0;     // kept inputs the next one differed from, in a row
    int32_t inputsUnkept_ = 0;    // gathers to come that keep no input
    // The right-hand side of FactorRealAndSolve while it factors, and whether
    // the refactoring substituted it forward (into WorkVector).
    const double* forwardRhs_ = nullptr;
    bool forwardDone_ = false;
    std::vector<int32_t> positionWork_;  // row -> position in the column being factored
    // Where each update of a refactoring lands, found once per index:
    // for the position p above a diagonal, updateFirst_[p] is the first of
    // the targets (positions in p's column) of the products of p's factor
    // with the lower part of the column of p's row, in that part's order.
    // Refactoring a run's unchanged pattern thousands of times then neither
    // marks rows per column nor spreads columns into the work vector.
    // Empty when the index has more updates than is worth the room.
    void BuildUpdateMap();
    void ClearUpdateMap();
    std::vector<int32_t> updateFirst_;
    sparse_detail::LargeVector<int32_t> updateTarget_;
    // The positions above the diagonals again, row by row (columns
    // ascending), each with its first target: row j's from
    // updateRows_[j].stepBegin to updateRows_[j + 1].stepBegin. A real
    // refactoring takes them so, each row's pivot and lower column read once
    // for all of the row's products (see FactorMappedByRows). What it reads
    // of a row lies together, rows 1 to Order and one past them (no pivot,
    // the steps' end): from three arrays the bounds cost it more than the
    // updates of a circuit's sparse rows.
    struct RowStep {
        int32_t position;
        int32_t first;  // updateFirst_[position]
    };
    struct RowPlan {
        int32_t diagonal;   // the pivot's position; -1 past the last row
        int32_t lowerEnd;   // the end of the column's positions
        int32_t stepBegin;  // the row's first step
        int32_t unused;     // (a row in 16 bytes)
    };
    std::vector<RowPlan> updateRows_;
    std::vector<RowStep> updateRowSteps_;
    // The same rows again as one stream read front to back, each row opening
    // with its kind (see StraightRowKind in sparse.cpp). A row of one or two
    // factors below its pivot and one to three to its right (most of a
    // circuit's) carries everything it reads: its pivot's position, its lower
    // rows, and for each factor its position and its targets; it is taken by
    // straight code made for its counts, with no bounds to read or count
    // down. Any other row is the kind's word alone and is taken from
    // updateRows_ and updateRowSteps_.
    std::vector<int32_t> rowStream_;
    // The backward pass's columns, last to first, as one stream read front
    // to back: each column's count of factors above its diagonal (its kind,
    // see kStraightColumnMax in sparse.cpp), their first position and their
    // rows. Made with the map; without it the pass reads the index.
    std::vector<int32_t> backStream_;
    bool updateMapTried_ = false;
    bool setAside_ = false;  // see SetAside: no elements, lists or loads, only the order and index
    std::vector<uint8_t> asideOrder_;  // while set aside: the order and the index, coded
    // Whether the last factoring kept the factors of the one before (the
    // same input), and the real factors in the form the solve reads when
    // they are solved more than once: per column, its lower factors (rows
    // below the diagonal) from solveStart_[k] to solveUpper_[k], then its
    // upper ones to solveStart_[k + 1], each only where the solve would use
    // it (magnitude above the tiny threshold), and the diagonal's reciprocal.
    bool factorsReused_ = false;
    bool solveFormReady_ = false;
    int32_t keptSolves_ = 0;  // solves of kept factors since they were made
    std::vector<int32_t> solveStart_;
    std::vector<int32_t> solveUpper_;
    std::vector<double> solveDiagonal_;
    std::vector<int32_t> solveRows_;
    std::vector<double> solveValues_;
};

// The result of the matrix's last operation, or 15002 for a missing matrix.
int SparseMatrixError(const SparseMatrix* matrix);
