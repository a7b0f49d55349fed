/*
 * Stores the points of a plot's curves in pages, first in memory and, once memory runs short, in a
 * temporary file. Each page holds a fixed number of points for all columns, one column after
 * another. Prepare gives the curves their columns, Begin readies the first page, StartRun opens a
 * run and the Append methods add points, while each curve's PointIndex and run limits tell which
 * points belong to which run. File pages share a single buffer, written back before another page
 * takes its place. A failure sets failed_, which stops all further storing until DropPages clears
 * it, while points already in memory stay readable.
 */
#include "plots/store.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "core/paths.h"
#include "core/report_port.h"
#include "core/result.h"

namespace {

// A page, in memory or in the file, takes this many bytes times the column count.
constexpr size_t st_PageBytesPerColumn = kPagePoints * sizeof(double);

// The file page buffer is filled from the file or cleared before each use: it
// is not cleared here, so that a run whose points all stay in memory never
// touches its pages.
std::unique_ptr<double[]> st_AllocFileBuffer(size_t count) {
    // New without parentheses leaves the doubles unset, and nothrow turns lack of memory into a
    // null pointer that callers test.
    return std::unique_ptr<double[]>(new (std::nothrow) double[count]);
}

// Writes or reads all of `bytes` at `offset`; false on any short transfer.
bool st_WriteAll(int fd, const void* data, size_t bytes, off_t offset) {
    const char* p = static_cast<const char*>(data);
    while (bytes > 0) {
        ssize_t n = pwrite(fd, p, bytes, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of nothing sets no error, so one is supplied: callers build their message
            // from errno.
            if (n == 0) errno = ENOSPC;
            return false;
        }
        p += n;
        bytes -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

bool st_ReadAll(int fd, void* data, size_t bytes, off_t offset) {
    char* p = static_cast<char*>(data);
    while (bytes > 0) {
        ssize_t n = pread(fd, p, bytes, offset);
        if (n < 0 && errno == EINTR) continue;
        // Zero means the file ended early, which counts as a failure just like an error.
        if (n <= 0) return false;
        p += n;
        bytes -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

}  // namespace

// Adds free swap to available memory, both turned from kB into bytes. If the file cannot be read
// or lacks the MemAvailable line, the largest value is returned, so that an unknown amount never
// reads as a shortage.
uint64_t SystemFreeMemory() {
    FILE* file = fopen("/proc/meminfo", "r");
    if (file == nullptr) return UINT64_MAX;
    char line[256];
    uint64_t available = 0, swapFree = 0;
    bool found = false;
    while (fgets(line, sizeof line, file) != nullptr) {
        unsigned long long kb = 0;
        if (sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
            available = kb * 1024;
            found = true;
        } else if (sscanf(line, "SwapFree: %llu kB", &kb) == 1) {
            swapFree = kb * 1024;
        }
    }
    fclose(file);
    return found ? available + swapFree : UINT64_MAX;
}

PageBlock::~PageBlock() { Release(); }

// Emptying the other block keeps the memory with one owner, so it is freed once. The memory itself
// does not move, so page pointers into a block stay valid when the vector of blocks grows.
PageBlock::PageBlock(PageBlock&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      used_(std::exchange(other.used_, 0)),
      mapped_(std::exchange(other.mapped_, false)) {}

PageBlock& PageBlock::operator=(PageBlock&& other) noexcept {
    if (this != &other) {
        Release();
        base_ = std::exchange(other.base_, nullptr);
        size_ = std::exchange(other.size_, 0);
        used_ = std::exchange(other.used_, 0);
        mapped_ = std::exchange(other.mapped_, false);
    }
    return *this;
}

void PageBlock::Release() {
    // Each kind of memory must go back the way it came: munmap needs the full size of the mapping,
    // and free accepts the null of an empty block.
    if (mapped_ && base_)
        munmap(base_, size_);
    else
        std::free(base_);
    base_ = nullptr;
    size_ = used_ = 0;
    mapped_ = false;
}

// Gives up any earlier block first, so pointers handed out from it are dead afterwards. On
// failure, or for zero bytes, the block is left empty.
bool PageBlock::Allocate(size_t bytes, bool mapped) {
    Release();
    if (bytes == 0) return false;
    if (mapped) {
        // Anonymous memory comes zeroed: the pages need no clearing of their own.
        void* memory =
            mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (memory == MAP_FAILED) return false;
        base_ = static_cast<char*>(memory);
    } else {
        // Cleared page by page as Take hands it out, not here: the heap keeps
        // room at its top and so clears every block it is asked to zero, and a
        // block reserved for pages the run never makes would be written (and
        // faulted in) for nothing.
        base_ = static_cast<char*>(std::malloc(bytes));
        if (!base_) return false;
    }
    size_ = bytes;
    mapped_ = mapped;
    return true;
}

// Hands out the next zeroed piece, or null when the rest of the block is too small. The piece
// belongs to the block and is freed only with it. Comparing with size_ - used_ cannot wrap,
// because used_ never passes size_.
double* PageBlock::Take(size_t bytes) {
    if (!base_ || bytes > size_ - used_) return nullptr;
    char* page = base_ + used_;
    if (!mapped_) std::memset(page, 0, bytes);
    used_ += bytes;
    return reinterpret_cast<double*>(page);
}

DataPointStore::DataPointStore(std::string dataFileName) : dataFileName_(std::move(dataFileName)) {}

DataPointStore::~DataPointStore() {
    // FreePages also clears a run log; the document's log is not the store's to clear here, so an
    // empty one takes its place.
    RunLog none;
    FreePages(none);
    DeleteDataFile();
}

// Returns the number of columns, or 0 when memory ran out. With two slots a curve and no sharing,
// three curves need 1 + 6 = 7 columns; if all three share the time column for X, 1 + 3 = 4.
int DataPointStore::Prepare(PlotCurveArray& curves, RunLog& runs, const StoreLayout& layout) {
    const int32_t runsExpected = layout.RunsExpected > 0 ? layout.RunsExpected : 1;
    const int slots = layout.AcColumns ? kCurveColumnSlots : 2;
    try {
        // Everything is built aside first, so that running out of memory leaves
        // the curves and the store as they were.
        std::vector<RunRecord> records(static_cast<size_t>(runsExpected));
        std::vector<std::vector<RunCacheEntry>> tables(curves.size());
        std::vector<std::vector<int32_t>> firsts(curves.size()), lasts(curves.size());
        for (size_t i = 0; i < curves.size(); ++i) {
            tables[i].resize(static_cast<size_t>(runsExpected));
            firsts[i].assign(static_cast<size_t>(runsExpected), 0);
            lasts[i].assign(static_cast<size_t>(runsExpected), 0);
        }
        // Counting starts at 1 because one column is set aside before any curve gets its own. This
        // loop must count exactly as the assignment below does, since the buffer is sized from it.
        int64_t columns = 1;
        for (const PlotCurve& curve : curves) {
            for (int slot = 0; slot < slots; ++slot) {
                if (!(slot == kSlotX && SharesTimeColumn(curve, layout))) ++columns;
            }
        }
        // Keeps the number of values in a page within an int32_t; a larger layout is treated as
        // lack of memory.
        if (columns > INT32_MAX / kPagePoints) throw std::bad_alloc();
        std::unique_ptr<double[]> buffer = st_AllocFileBuffer(static_cast<size_t>(columns) * kPagePoints);
        if (!buffer) throw std::bad_alloc();

        // Pages laid out for the old columns cannot hold the new ones.
        DropPages();
        columnCount_ = 1;
        for (size_t i = 0; i < curves.size(); ++i) {
            PlotCurve& curve = curves[i];
            // No point stored yet: the first append moves the index to 0.
            curve.PointIndex = -1;
            for (int slot = 0; slot < kCurveColumnSlots; ++slot) curve.DataColumn[slot] = 0;
            for (int slot = 0; slot < slots; ++slot) {
                if (slot == kSlotX && SharesTimeColumn(curve, layout))
                    curve.DataColumn[slot] = kSharedColumn;
                else
                    curve.DataColumn[slot] = columnCount_++;
            }
            curve.RunTables = std::move(tables[i]);
            curve.RunFirst = std::move(firsts[i]);
            curve.RunLast = std::move(lasts[i]);
        }
        runs.Records = std::move(records);
        // The records are already sized for the expected runs, but none has started; Count, not
        // the size, tells how many are in use.
        runs.Count = 0;
        fileBuffer_ = std::move(buffer);
        loadedFilePage_ = -1;
        fileBufferDirty_ = false;
        return columnCount_;
    } catch (const std::bad_alloc&) {
        Reporter().Report(Message(kResultNoMemory));
        return 0;
    }
}

// The shared column holds plain time, so a curve may use it only if its X is that very variable
// and is stored for a plain linear rectangular plot. A log axis, a digital curve, another plot
// type or an FFT curve keeps its own X column.
bool SharesTimeColumn(const PlotCurve& curve, const StoreLayout& layout) {
    return layout.ShareTimeColumn && curve.SingleVar[kAxisX] == 'T' && curve.AxisLinear[kAxisX] != 0 &&
           curve.IsDigital == 0 && curve.PlotType == kPlotRectangular && !curve.IsFftCurve();
}

// Returns the store to its state before any page, with memory in use again and old failures
// forgotten. The column layout and the file buffer stay, so Begin can start over without Prepare.
void DataPointStore::DropPages() {
    pagesSinceMemoryQuery_ = 0;
    FreeMemoryPages();
    DeleteDataFile();
    nextFileSlot_ = 0;
    highestSlotWritten_ = -1;
    loadedFilePage_ = -1;
    fileBufferDirty_ = false;
    failed_ = false;
    fileFailed_ = false;
    reportedFailure_ = false;
}

// Returns 0 when the store is ready and 1 when it is not. DropPages must come first because it
// clears failed_, which may be set again below. FreePages gives the buffer away, so it may have to
// be made anew for the current column count.
int DataPointStore::Begin() {
    DropPages();
    if (!fileBuffer_) fileBuffer_ = st_AllocFileBuffer(static_cast<size_t>(columnCount_) * kPagePoints);
    if (!fileBuffer_) {
        failed_ = true;
        return 1;
    }
    // Making the first page now shows a lack of room before the run computes anything.
    return EnsurePage(0) ? 0 : 1;
}

// Opens a run right after the last stored point. If run 0 filled points 0 to 99, run 1 gets first
// 100 and last 99: a last below the first marks a run still empty. Count goes up at the end, so
// when memory runs out no run is opened.
void DataPointStore::StartRun(PlotCurveArray& curves, RunLog& runs, const RunRecord& record) {
    const size_t r = static_cast<size_t>(runs.Count);
    try {
        // More runs than expected grow the arrays rather than overrun them.
        if (runs.Records.size() <= r) runs.Records.resize(r + 1);
        for (PlotCurve& curve : curves) {
            if (curve.RunFirst.size() <= r) curve.RunFirst.resize(r + 1, 0);
            if (curve.RunLast.size() <= r) curve.RunLast.resize(r + 1, 0);
            if (curve.RunTables.size() <= r) curve.RunTables.resize(r + 1);
        }
    } catch (const std::bad_alloc&) {
        failed_ = true;
        return;
    }
    for (PlotCurve& curve : curves) {
        curve.RunFirst[r] = r == 0 ? 0 : curve.RunLast[r - 1] + 1;
        curve.RunLast[r] = curve.PointIndex;
        curve.StartOfRun = 1;
    }
    runs.Records[r] = record;
    ++runs.Count;
}

// Empties the current run so that it can be computed again. With a first point of 100 the index
// goes back to 99 and the next append overwrites point 100. Pages stay in place, and the run stays
// counted.
void DataPointStore::RewindRun(PlotCurveArray& curves, const RunLog& runs) {
    if (runs.Count <= 0) return;
    const size_t r = static_cast<size_t>(runs.Count - 1);
    for (PlotCurve& curve : curves) {
        if (curve.RunFirst.size() <= r || curve.RunLast.size() <= r) continue;
        curve.PointIndex = curve.RunFirst[r] - 1;
        curve.RunLast[r] = curve.PointIndex;
        curve.StartOfRun = 1;
    }
}

// The page is secured before the index moves, so PointIndex never names a point without a page.
// The run's last point is brought up to date even when the step fails.
bool DataPointStore::NextPointIndex(PlotCurve& curve, const RunLog& runs) {
    bool advanced = false;
    if (!failed_ && curve.PointIndex < INT32_MAX - 1) {
        int32_t next = curve.PointIndex + 1;
        if (EnsurePage(next / kPagePoints)) {
            curve.PointIndex = next;
            advanced = true;
        }
    }
    if (runs.Count > 0 && static_cast<size_t>(runs.Count) <= curve.RunLast.size())
        curve.RunLast[static_cast<size_t>(runs.Count - 1)] = curve.PointIndex;
    return advanced;
}

// Adds one point to one curve; values[i] goes to columns[i], and columns outside the layout are
// skipped. Pages are shared by all curves, each writing its own columns at its own index, so the
// page may already have been made for another curve. False means that nothing was stored.
bool DataPointStore::AppendPoint(PlotCurve& curve, const RunLog& runs, const int* columns, const double* values,
                                 int count) {
    const int32_t next = curve.PointIndex + 1;
    // A negative index is sent past the last page, which forces the slow path.
    const size_t index = next >= 0 ? static_cast<size_t>(next / kPagePoints) : pages_.size();
    // Nearly every point lands on a memory page that exists already.
    if (failed_ || curve.PointIndex >= INT32_MAX - 1 || index >= pages_.size() ||
        pages_[index].Where != kPageInMemory) {
        if (!NextPointIndex(curve, runs)) return false;
        SetValues(curve.PointIndex, columns, values, count);
        return true;
    }
    curve.PointIndex = next;
    if (runs.Count > 0 && static_cast<size_t>(runs.Count) <= curve.RunLast.size())
        curve.RunLast[static_cast<size_t>(runs.Count - 1)] = next;
    // This is the point's place in column 0; stepping by kPagePoints reaches the same point in the
    // next columns.
    double* slot = pages_[index].Columns + next % kPagePoints;
    for (int i = 0; i < count; ++i)
        if (columns[i] >= 0 && columns[i] < columnCount_)
            slot[static_cast<size_t>(columns[i]) * kPagePoints] = values[i];
    return true;
}

// True only if each page of the range exists and lies in memory, so that a caller may write the
// range without asking page by page.
bool DataPointStore::InMemory(int first, int last) const {
    if (failed_ || first < 0 || last < first || last >= INT32_MAX - 1) return false;
    for (int page = first / kPagePoints; page <= last / kPagePoints; ++page)
        if (static_cast<size_t>(page) >= pages_.size() || pages_[static_cast<size_t>(page)].Where != kPageInMemory)
            return false;
    return true;
}

// Takes count rows of columnCount values each. One check up front lets the loop below run without
// any; it must cover every page and column the loop touches. If it fails, for example because the
// batch runs into a page not yet made, the whole batch goes through AppendPoint, which makes pages
// and skips bad columns.
void DataPointStore::AppendPoints(PlotCurve& curve, const RunLog& runs, const int* columns, int columnCount,
                                  const double* rows, int count) {
    bool valid = count > 0 && InMemory(curve.PointIndex + 1, curve.PointIndex + count);
    for (int j = 0; valid && j < columnCount; ++j) valid = columns[j] >= 0 && columns[j] < columnCount_;
    if (!valid) {
        for (int k = 0; k < count; ++k)
            AppendPoint(curve, runs, columns, rows + static_cast<size_t>(k) * static_cast<size_t>(columnCount),
                        columnCount);
        return;
    }
    int32_t next = curve.PointIndex;
    for (int k = 0; k < count; ++k, rows += columnCount) {
        ++next;
        double* slot = pages_[static_cast<size_t>(next / kPagePoints)].Columns + next % kPagePoints;
        for (int j = 0; j < columnCount; ++j) slot[static_cast<size_t>(columns[j]) * kPagePoints] = rows[j];
    }
    // The index and the run's end are set once after the loop, since nothing inside it can fail.
    curve.PointIndex = next;
    if (runs.Count > 0 && static_cast<size_t>(runs.Count) <= curve.RunLast.size())
        curve.RunLast[static_cast<size_t>(runs.Count - 1)] = next;
}

// Answers whether the next page may go to memory; a negative memoryPageLimit_ means no limit.
// Between queries the estimate is lowered by each page granted. True reserves nothing: the
// allocation can still fail, and the page then goes to the file.
bool DataPointStore::MemoryHasRoom(size_t pageBytes) const {
    if (nextFileSlot_ > 0) return false;  // pages never return to memory once one went to the file
    if (memoryPageLimit_ >= 0 && memoryPages_ >= memoryPageLimit_) return false;
    // Asking the system costs far more than a page: ask every 64 pages, and
    // whenever the estimate comes near the limit.
    constexpr uint64_t kAskAgainBelow = 16 * kMinFreeMemoryForPage;
    if (pagesSinceMemoryQuery_ == 0 || pagesSinceMemoryQuery_ >= 64 || freeMemoryEstimate_ < kAskAgainBelow) {
        freeMemoryEstimate_ = SystemFreeMemory();
        pagesSinceMemoryQuery_ = 0;
    }
    ++pagesSinceMemoryQuery_;
    if (freeMemoryEstimate_ < kMinFreeMemoryForPage) return false;
    freeMemoryEstimate_ = freeMemoryEstimate_ > pageBytes ? freeMemoryEstimate_ - pageBytes : 0;
    return true;
}

// Appends one page and decides for good where it lives. A page joins the list first and is taken
// off again if there is no place for it, so every page that stays in the list has one.
bool DataPointStore::AddPage() {
    if (failed_) return false;
    try {
        if (pages_.size() == pages_.capacity()) pages_.reserve(pages_.size() + 100);
        pages_.emplace_back();
    } catch (const std::bad_alloc&) {
        failed_ = true;
        return false;
    }
    DataPage& page = pages_.back();
    const size_t bytes = static_cast<size_t>(columnCount_) * st_PageBytesPerColumn;
    if (MemoryHasRoom(bytes)) {
        page.Columns = TakeMemoryPage(bytes);
        if (page.Columns) {
            page.Where = kPageInMemory;
            ++memoryPages_;
            return true;
        }
    }
    if (dataFileName_.empty()) {
        // Nowhere to put it: the page stays unplaced and nothing more is stored.
        pages_.pop_back();
        if (!reportedFailure_) {
            reportedFailure_ = true;
            Reporter().Report(Message(kResultNoMemory));
        }
        failed_ = true;
        return false;
    }
    page.Where = kPageInFile;
    // Slots count file pages only. With pages 0 to 9 in memory, page 10 gets slot 0 and page 11
    // slot 1. The file itself is made when the buffer is first written out.
    page.Slot = nextFileSlot_++;
    return true;
}

// Cuts a page from the newest block or opens a new block. Blocks grow with the run: the first
// holds one page, and with 40 pages held the next is for 20, up to kPageBlockBytes. A page limit
// cuts this further: a limit of 50 leaves room for 10.
double* DataPointStore::TakeMemoryPage(size_t pageBytes) {
    if (!blocks_.empty())
        if (double* page = blocks_.back().Take(pageBytes)) return page;
    size_t pages = std::clamp<size_t>(static_cast<size_t>(memoryPages_) / 2, 1, std::max<size_t>(1, kPageBlockBytes / pageBytes));
    if (memoryPageLimit_ >= 0)
        pages = std::min(pages, static_cast<size_t>(std::max(1, memoryPageLimit_ - memoryPages_)));
    try {
        blocks_.emplace_back();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    PageBlock& block = blocks_.back();
    // Short runs stay on the heap; once the pages held reach kHeapPageBytes, new blocks are
    // mapped.
    const bool mapped = static_cast<size_t>(memoryPages_) * pageBytes >= kHeapPageBytes;
    // Short of memory for the whole block, the page alone may still fit.
    if (!block.Allocate(pages * pageBytes, mapped) && (pages == 1 || !block.Allocate(pageBytes, mapped))) {
        blocks_.pop_back();
        return nullptr;
    }
    return block.Take(pageBytes);
}

// Swapping with empty vectors gives back their capacity as well, which clear would keep. The
// pages' pointers lead into the blocks, so both lists must go together.
void DataPointStore::FreeMemoryPages() {
    std::vector<DataPage>().swap(pages_);
    std::vector<PageBlock>().swap(blocks_);
    memoryPages_ = 0;
}

// Makes every page up to the one asked for, because a page's number is its position in the list.
// Pages made before a failure remain.
bool DataPointStore::EnsurePage(int page) {
    if (page < 0) return false;
    while (static_cast<int>(pages_.size()) <= page) {
        if (!AddPage()) return false;
    }
    return pages_[static_cast<size_t>(page)].Where != kPageUnplaced;
}

bool DataPointStore::CreateDataFile() {
    // The stem and extension of the name with a unique part between them, so
    // that two documents never share (nor remove) one file.
    std::string stem = dataFileName_, extension;
    size_t dot = stem.rfind('.');
    if (dot != std::string::npos) {
        extension = stem.substr(dot);
        stem.resize(dot);
    }
    // A name such as run.tmp becomes run-XXXXXX.tmp; mkostemps replaces the six X and creates the
    // file in one step.
    std::string name = stem + "-XXXXXX" + extension;
    char path[kPathSize];
    MakeTempPath(path, name.c_str());
    std::string full = path;
    // A path that fills the buffer or has lost its extension was cut short, and its template may
    // be damaged. An error code is set by hand so that the report below can name the reason.
    if (full.size() + 1 >= kPathSize ||
        full.compare(full.size() - extension.size(), extension.size(), extension) != 0) {
        errno = ENAMETOOLONG;
        fd_ = -1;
    } else {
        fd_ = mkostemps(path, static_cast<int>(extension.size()), O_CLOEXEC);
    }
    if (fd_ < 0) {
        // Read before anything else can change errno.
        int code = ErrnoToResult();
        failed_ = fileFailed_ = true;
        if (!reportedFailure_) {
            reportedFailure_ = true;
            Reporter().Report(Message(code).Args(path));
        }
        return false;
    }
    dataFilePath_ = path;
    return true;
}

// Writes the buffered page to its slot if it has changed, creating the file on the first write.
// Must be called before the buffer takes another page.
bool DataPointStore::FlushFileBuffer() {
    if (loadedFilePage_ < 0 || !fileBufferDirty_) return true;
    if (fileFailed_) {
        // Its values cannot be kept; the pages written before stay readable.
        fileBufferDirty_ = false;
        return true;
    }
    DataPage& page = pages_[static_cast<size_t>(loadedFilePage_)];
    if (fd_ < 0 && !CreateDataFile()) return false;
    const size_t bytes = static_cast<size_t>(columnCount_) * st_PageBytesPerColumn;
    // Slots are of equal size, so slot 2 starts two whole pages into the file.
    const off_t offset = static_cast<off_t>(page.Slot) * static_cast<off_t>(bytes);
    if (!st_WriteAll(fd_, fileBuffer_.get(), bytes, offset)) {
        int code = ErrnoToResult();
        // Storing stops, yet the buffer stays loaded and dirty, so its values can be read until
        // another page is wanted. The first attempt to change pages fails; the next one drops the
        // values and goes on.
        failed_ = fileFailed_ = true;
        if (!reportedFailure_) {
            reportedFailure_ = true;
            Reporter().Report(Message(code ? code : kResultNoSpace).Args(dataFilePath_));
        }
        return false;
    }
    page.Written = true;
    if (page.Slot > highestSlotWritten_) highestSlotWritten_ = page.Slot;
    fileBufferDirty_ = false;
    return true;
}

// Makes the buffer hold the given page, which must exist and live in the file. Going back and
// forth between two file pages costs a read each time, and a write too when values were changed.
bool DataPointStore::LoadFilePage(int index) {
    if (loadedFilePage_ == index) return true;
    if (!FlushFileBuffer()) return false;
    DataPage& page = pages_[static_cast<size_t>(index)];
    const size_t bytes = static_cast<size_t>(columnCount_) * st_PageBytesPerColumn;
    if (page.Written) {
        const off_t offset = static_cast<off_t>(page.Slot) * static_cast<off_t>(bytes);
        if (fd_ < 0 || !st_ReadAll(fd_, fileBuffer_.get(), bytes, offset)) {
            // A failed read may have overwritten part of the buffer, so it must no longer pass for
            // any page.
            loadedFilePage_ = -1;
            return false;
        }
    } else {
        // A page never written holds zeros, not what the buffer held before.
        std::memset(fileBuffer_.get(), 0, bytes);
    }
    loadedFilePage_ = index;
    return true;
}

// Finds where a value lives, or returns null. Writing makes missing pages, reading never does. An
// address in the file buffer holds only until another file page is loaded, so it must be used at
// once.
double* DataPointStore::ValueAddress(int column, int point, bool write) {
    if (column < 0 || column >= columnCount_ || point < 0) return nullptr;
    const int index = point / kPagePoints;
    if (write) {
        if (failed_ || !EnsurePage(index)) return nullptr;
    } else if (index >= static_cast<int>(pages_.size())) {
        return nullptr;
    }
    DataPage& page = pages_[static_cast<size_t>(index)];
    // With P points a page, point 2P + 5 of column 3 lies at 3P + 5 in page 2.
    const size_t at = static_cast<size_t>(column) * kPagePoints + static_cast<size_t>(point % kPagePoints);
    if (page.Where == kPageInMemory) return page.Columns + at;
    if (page.Where != kPageInFile || !fileBuffer_) return nullptr;
    if (!LoadFilePage(index)) return nullptr;
    // Marked before the caller stores its value, since the store does not see that write.
    if (write) fileBufferDirty_ = true;
    return fileBuffer_.get() + at;
}

// A point or column that does not exist, or a page that cannot be read, gives 0.
double DataPointStore::GetValue(int column, int point) {
    const double* address = ValueAddress(column, point, false);
    return address ? *address : 0.0;
}

// Copies a stretch of one column, split at page borders: with P points a page, 5 values from point
// P - 2 come as 2 from one page and 3 from the next. The output is always filled, with 0 for
// points that are missing or negative.
void DataPointStore::GetValues(int column, int first, int count, double* out) {
    const bool columnValid = column >= 0 && column < columnCount_;
    for (int i = 0; i < count;) {
        const int point = first + i;
        const int index = point >= 0 ? point / kPagePoints : -1;
        const int within = point >= 0 ? point % kPagePoints : 0;
        // Negative points are stepped over one at a time until the range reaches point 0.
        const int run = point >= 0 ? std::min(count - i, kPagePoints - within) : 1;
        const DataPage* page = columnValid && index >= 0 && index < static_cast<int>(pages_.size())
                                   ? &pages_[static_cast<size_t>(index)]
                                   : nullptr;
        if (page && page->Where == kPageInMemory)
            std::copy_n(page->Columns + static_cast<size_t>(column) * kPagePoints + static_cast<size_t>(within),
                        run, out + i);
        else
            for (int k = 0; k < run; ++k) out[i + k] = GetValue(column, point + k);
        i += run;
    }
}

void DataPointStore::SetValue(int column, int point, double value) {
    if (double* address = ValueAddress(column, point, true)) *address = value;
}

// Stores several columns of one point, making its page if needed. It moves no curve's index, and
// after a failure it drops the values without a word.
void DataPointStore::SetValues(int point, const int* columns, const double* values, int count) {
    const int index = point / kPagePoints;
    if (point < 0 || failed_ || !EnsurePage(index)) return;
    DataPage& page = pages_[static_cast<size_t>(index)];
    // A page in the file goes through its buffer, one column at a time.
    if (page.Where != kPageInMemory) {
        for (int i = 0; i < count; ++i) SetValue(columns[i], point, values[i]);
        return;
    }
    double* slot = page.Columns + point % kPagePoints;
    for (int i = 0; i < count; ++i)
        if (columns[i] >= 0 && columns[i] < columnCount_)
            slot[static_cast<size_t>(columns[i]) * kPagePoints] = values[i];
}

// Gives up all memory along with the run records. Changed values still in the file buffer are
// dropped, not written. The data file is left to DeleteDataFile.
void DataPointStore::FreePages(RunLog& runs) {
    std::vector<RunRecord>().swap(runs.Records);
    runs.Count = 0;
    FreeMemoryPages();
    fileBuffer_.reset();
    loadedFilePage_ = -1;
    fileBufferDirty_ = false;
}

void DataPointStore::DeleteDataFile() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (!dataFilePath_.empty()) {
        unlink(dataFilePath_.c_str());
        dataFilePath_.clear();
    }
    // The file's pages are gone with it.
    for (DataPage& page : pages_) {
        // These pages now read as zeros instead of being looked for in a file that no longer
        // exists.
        if (page.Where == kPageInFile) page.Written = false;
    }
    highestSlotWritten_ = -1;
    loadedFilePage_ = -1;
    fileBufferDirty_ = false;
}

// This is the offset of the newest point in the current run, one less than the number of points:
// with a first point of 100 and an index of 149 it is 49. A run still empty gives -1.
int PointsInRun(const PlotCurve& curve, const RunLog& runs) {
    if (runs.Count <= 0 || curve.RunFirst.size() < static_cast<size_t>(runs.Count)) return curve.PointIndex;
    return curve.PointIndex - curve.RunFirst[static_cast<size_t>(runs.Count - 1)];
}

// The offset counts from the run's first point and is not checked against its last, so the caller
// must keep it inside the run.
double GetRunValue(DataPointStore& store, int column, const PlotCurve& curve, int offset, int run) {
    if (run < 0 || static_cast<size_t>(run) >= curve.RunFirst.size()) return 0.0;
    return store.GetValue(column, curve.RunFirst[static_cast<size_t>(run)] + offset);
}

// Returns the run whose limits enclose the point, or -1. An empty run has its last point before
// its first and so matches nothing.
int FindRunOfPoint(int point, const PlotCurve& curve, const RunLog& runs) {
    const size_t count =
        std::min({static_cast<size_t>(runs.Count > 0 ? runs.Count : 0), curve.RunFirst.size(), curve.RunLast.size()});
    for (size_t i = 0; i < count; ++i) {
        if (curve.RunFirst[i] <= point && point <= curve.RunLast[i]) return static_cast<int>(i);
    }
    return -1;
}

// A point outside every run is given the start of the latest run. Before any run has started the
// result is the first entry, or 0 if there is none.
int RunStartOfPoint(const PlotCurve& curve, const RunLog& runs, int point) {
    const size_t count =
        std::min({static_cast<size_t>(runs.Count > 0 ? runs.Count : 0), curve.RunFirst.size(), curve.RunLast.size()});
    if (count == 0) return curve.RunFirst.empty() ? 0 : curve.RunFirst[0];
    int run = FindRunOfPoint(point, curve, runs);
    return curve.RunFirst[run >= 0 ? static_cast<size_t>(run) : count - 1];
}
