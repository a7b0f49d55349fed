/*
 * Checks ObjectPool, a doubly linked list that allocates its records as single heap blocks or as
 * slots in chunks, and ObjectList, which links existing objects. The pool deals in PoolItem
 * pointers, so test records start with that header and are cast back and forth. Record size and
 * destroy callback are set after Init and before the first record is made, and chunk storage is
 * switched on before that too. Logs written on destruction show how often and in what order
 * records die. The insert position and the allocation failure countdown are process-wide, so tests
 * that change them have them put back.
 */
#include "core/pool.h"

#include "core/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The destroy callback has no context of its own, so each record carries the
// log its destruction is written to.
struct PoolTestRecord {
    // Has to stay the first member: the casts between PoolItem and PoolTestRecord rely on both
    // having the same address.
    PoolItem header;
    int id;
    std::vector<int>* destroyed;
};

// A record whose log pointer is null is destroyed without a trace, which suits one that was
// allocated but not filled in.
void PoolTestDestroy(PoolItem* item) {
    auto* record = reinterpret_cast<PoolTestRecord*>(item);
    if (record->destroyed) record->destroyed->push_back(record->id);
}

}  // namespace

class PoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        pool.Init();
        pool.itemSize = sizeof(PoolTestRecord);
        pool.ReleasesWith<&PoolTestDestroy>();
    }
    // The remaining records are deleted while the log they point to still exists. Position 2
    // (append) and -1 (no forced failure) are then restored for the tests that follow.
    void TearDown() override {
        pool.DeleteAll();
        SetListInsertPosition(2);
        SetAllocFailureAfter(-1);
    }
    // Passes a null from a failed allocation on to the caller, which the out-of-memory test relies
    // on.
    PoolTestRecord* Add(int id) {
        auto* r = pool.AddNewAs<PoolTestRecord>(1);
        if (r) {
            r->id = id;
            r->destroyed = &destroyed;
        }
        return r;
    }
    // A record allocated but not yet linked.
    PoolTestRecord* Allocate(int type, int id) {
        auto* r = reinterpret_cast<PoolTestRecord*>(pool.AllocateItem(type));
        r->id = id;
        r->destroyed = &destroyed;
        return r;
    }
    // Ids in list order, checking the back links on the way.
    std::vector<int> Ids() const {
        std::vector<int> ids;
        const PoolItem* prev = nullptr;
        for (const PoolItem* p = pool.first; p; p = p->next) {
            EXPECT_EQ(p->prev, prev);
            ids.push_back(reinterpret_cast<const PoolTestRecord*>(p)->id);
            prev = p;
        }
        // For an empty list both sides are null; otherwise last must be the final record visited,
        // and count must agree with the walk.
        EXPECT_EQ(pool.last, prev);
        EXPECT_EQ(static_cast<int>(ids.size()), pool.count);
        return ids;
    }
    // Declared before the pool and so destroyed after it, as pool records point here.
    std::vector<int> destroyed;
    ObjectPool pool;
};

// Position 1 adds at the head, so 1, 2, 3 end up as 3, 2, 1. Position 2 adds at the tail, and
// changing it leaves records already linked where they are.
TEST_F(PoolTest, InsertionSwitchChoosesHeadOrTail) {
    SetListInsertPosition(1);
    Add(1), Add(2), Add(3);
    EXPECT_EQ(Ids(), (std::vector<int>{3, 2, 1}));
    SetListInsertPosition(2);
    Add(4);
    EXPECT_EQ(Ids(), (std::vector<int>{3, 2, 1, 4}));
}

TEST_F(PoolTest, LinkingAndDeleting) {
    PoolTestRecord* a = Add(1);
    PoolTestRecord* c = Add(3);
    PoolTestRecord* b = Allocate(7, 2);
    EXPECT_EQ(b->header.type, 7);
    pool.InsertBefore(&c->header, &b->header);
    PoolTestRecord* z = Allocate(1, 0);
    // A null neighbour stands for the end of the list: InsertBefore then links at the head,
    // InsertAfter at the tail.
    pool.InsertBefore(nullptr, &z->header);
    PoolTestRecord* d = Allocate(1, 4);
    pool.InsertAfter(nullptr, &d->header);
    EXPECT_EQ(Ids(), (std::vector<int>{0, 1, 2, 3, 4}));

    // Unlink returns the record that followed and does not destroy the one taken out, so b can be
    // linked in again below.
    EXPECT_EQ(pool.Unlink(&b->header), &c->header);
    EXPECT_EQ(Ids(), (std::vector<int>{0, 1, 3, 4}));
    pool.InsertAfter(&a->header, &b->header);
    EXPECT_EQ(Ids(), (std::vector<int>{0, 1, 2, 3, 4}));

    // Delete also returns the following record; d is the last, so that is null. Deleting null does
    // nothing.
    EXPECT_EQ(pool.Delete(&d->header), nullptr);
    EXPECT_EQ(pool.Delete(nullptr), nullptr);
    // Deletes the given record and all those after it, front to back: 2 and 3 join the 4 already
    // in the log.
    pool.DeleteFrom(&b->header);
    EXPECT_EQ(Ids(), (std::vector<int>{0, 1}));
    EXPECT_EQ(destroyed, (std::vector<int>{4, 2, 3}));
    pool.DeleteFrom(pool.first);
    EXPECT_EQ(pool.first, nullptr);
    EXPECT_EQ(pool.last, nullptr);
    EXPECT_EQ(pool.count, 0);
}

// A sole record is both first and last, so deleting it must reset both ends.
TEST_F(PoolTest, DeletingOnlyRecordEmptiesPool) {
    PoolTestRecord* a = Add(1);
    pool.Delete(&a->header);
    EXPECT_EQ(pool.first, nullptr);
    EXPECT_EQ(pool.last, nullptr);
    EXPECT_EQ(pool.count, 0);
}

TEST_F(PoolTest, ChunkStorageOpensChunksAndDestroysLiveRecordsOnce) {
    pool.EnablePooling(100);
    std::vector<PoolTestRecord*> records;
    // With 100 slots to a chunk, the 101st record opens a second chunk and uses one slot of it.
    for (int i = 0; i < 101; ++i) records.push_back(Add(i));
    EXPECT_EQ(pool.ChunkCount(), 2);
    EXPECT_EQ(pool.UsedInLastChunk(), 1);
    pool.Delete(&records[5]->header);  // dead, keeps its slot
    pool.Unlink(&records[7]->header);  // unlinked only: still destroyed at the end
    // The record can still be read after Delete because its slot stays in the chunk; the dead mark
    // in its type keeps it from being destroyed twice.
    EXPECT_EQ(records[5]->header.type, kPoolItemDead);
    // 101 records less one deleted and one unlinked.
    EXPECT_EQ(pool.count, 99);
    // Drops the entry that Delete made for record 5, so that the log below holds only what
    // DeleteAll destroys.
    destroyed.clear();
    pool.DeleteAll();
    // 101 less the dead record 5. Record 7 is included though no longer in the list, so DeleteAll
    // must go through the chunk slots and not just the links.
    EXPECT_EQ(destroyed.size(), 100u);
    EXPECT_EQ(std::count(destroyed.begin(), destroyed.end(), 7), 1);
    EXPECT_EQ(std::count(destroyed.begin(), destroyed.end(), 5), 0);
    EXPECT_EQ(pool.ChunkCount(), 0);
    EXPECT_EQ(pool.chunkStore, nullptr);
    EXPECT_EQ(pool.first, nullptr);
    EXPECT_EQ(pool.count, 0);
}

// Editing a large document deletes and adds records for as long as it is
// open: a freed chunk slot is handed out again, zeroed, rather than the chunks
// growing, and the records made in reused slots are destroyed once at the end.
TEST_F(PoolTest, ChunkSlotsOfDeletedRecordsAreReused) {
    pool.EnablePooling(4);
    std::vector<PoolTestRecord*> records;
    for (int i = 0; i < 9; ++i) records.push_back(Add(i));  // three chunks, one slot used in the last
    for (int round = 0; round < 50; ++round) {
        const int victim = round % 9;
        pool.Delete(&records[victim]->header);
        PoolTestRecord* again = reinterpret_cast<PoolTestRecord*>(pool.AllocateItem(2));
        // Only one slot is free at this point, so the next allocation has to return that same
        // address.
        ASSERT_EQ(again, records[victim]);
        // The old record had links and a log pointer in this memory; finding them null shows the
        // slot was cleared before reuse.
        EXPECT_EQ(again->header.next, nullptr);
        EXPECT_EQ(again->header.prev, nullptr);
        EXPECT_EQ(again->destroyed, nullptr);
        again->id = 100 + victim;
        again->destroyed = &destroyed;
        // AllocateItem only supplies the record; without Append it would be missing from the list
        // and from count.
        pool.Append(&again->header);
    }
    EXPECT_EQ(pool.ChunkCount(), 3);
    EXPECT_EQ(pool.count, 9);
    destroyed.clear();
    pool.DeleteAll();
    // Sorted so that the check does not depend on the order of destruction. Fifty rounds reach
    // each of the nine slots, so every id is 100 or more.
    std::sort(destroyed.begin(), destroyed.end());
    EXPECT_EQ(destroyed, (std::vector<int>{100, 101, 102, 103, 104, 105, 106, 107, 108}));

    // The same pool after DeleteAll starts from fresh chunks (no stale free slot).
    records.clear();
    for (int i = 0; i < 5; ++i) records.push_back(Add(i));
    pool.Delete(&records[1]->header);
    pool.Delete(&records[3]->header);
    // Freed slots come back last freed first: 3 was deleted after 1, so it is reused first.
    EXPECT_EQ(Add(7), records[3]);
    EXPECT_EQ(Add(8), records[1]);
    // No freed slot is left, so this takes the sixth of the eight slots in the two chunks and the
    // chunk count stays 2.
    EXPECT_NE(Add(9), nullptr);
    EXPECT_EQ(pool.ChunkCount(), 2);
    // Reusing an early slot does not affect list order; new records still go to the tail.
    EXPECT_EQ(Ids(), (std::vector<int>{0, 2, 4, 7, 8, 9}));
}

TEST_F(PoolTest, OutOfMemoryGivesNullAndLeavesPoolIntact) {
    Add(1);
    // With 0 the very next allocation fails; -1 below switches the forced failure off.
    SetAllocFailureAfter(0);
    EXPECT_EQ(Add(2), nullptr);
    SetAllocFailureAfter(-1);
    EXPECT_EQ(Ids(), (std::vector<int>{1}));

    ObjectPool chunked;
    chunked.Init();
    chunked.itemSize = sizeof(PoolTestRecord);
    chunked.EnablePooling(2);
    SetAllocFailureAfter(1);  // the chunk array grows, the chunk itself fails
    EXPECT_EQ(chunked.AddNew(1), nullptr);
    SetAllocFailureAfter(-1);
    // The failed chunk must not be counted, and the retry below shows that the pool is still
    // usable after it.
    EXPECT_EQ(chunked.ChunkCount(), 0);
    EXPECT_NE(chunked.AddNew(1), nullptr);
    EXPECT_EQ(chunked.count, 1);
    // This pool is local to the test, so TearDown does not empty it.
    chunked.DeleteAll();
}

namespace {

// A record that needs construction: its text is an RAII string, and it counts
// its constructions and destructions.
struct PoolTestOwner : PoolItem {
    std::string text = "fresh";
    int id;
    // Shared by all records of this type, so the test resets the counters and the log before each
    // storage kind.
    static inline int constructed = 0;
    static inline int destructed = 0;
    static inline std::vector<std::string> order;
    PoolTestOwner() { ++constructed; }
    // The text can still be read here because members are destroyed only after the destructor
    // body.
    ~PoolTestOwner() {
        ++destructed;
        order.push_back("destructor " + text);
    }
};
// Reads the text, so it has to run before the destructor; the order log proves that it does.
void PoolTestOwnerRelease(PoolItem* item) {
    PoolTestOwner::order.push_back("release " + static_cast<PoolTestOwner*>(item)->text);
}

// The string member and the constructor make PoolTestOwner a type that zeroed memory alone cannot
// set up, so its records are made with AddNewConstructed, not AddNewAs.
static_assert(ObjectPool::kPoolRecordIsPlain<PoolTestRecord>);
static_assert(!ObjectPool::kPoolRecordIsPlain<PoolTestOwner>);

}  // namespace

// Records that need construction are constructed in place (value-initialised:
// header and plain fields zero) and destroyed once, after the destroy callback,
// in heap and in chunk storage; a dead chunk slot is never destroyed again.
TEST(PoolConstructedTest, RecordsAreConstructedAndDestroyedOnce) {
    for (bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunk storage" : "heap blocks");
        PoolTestOwner::constructed = PoolTestOwner::destructed = 0;
        PoolTestOwner::order.clear();
        ObjectPool pool;
        pool.Init();
        // Sets the record size along with the callback, so itemSize is not assigned by hand as in
        // the fixture above.
        pool.Holds<PoolTestOwner, &PoolTestOwnerRelease>();
        // Two slots to a chunk, so the three records below span two chunks.
        if (chunked) pool.EnablePooling(2);
        EXPECT_EQ(pool.itemSize, sizeof(PoolTestOwner));

        std::vector<PoolTestOwner*> records;
        for (int i = 0; i < 3; ++i) {
            PoolTestOwner* r = pool.AddNewConstructed<PoolTestOwner>(5);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->text, "fresh");
            EXPECT_EQ(r->id, 0);
            EXPECT_EQ(r->type, 5);
            r->text = "record " + std::to_string(i) + std::string(40, '.');  // on the heap
            records.push_back(r);
        }
        EXPECT_EQ(PoolTestOwner::constructed, 3);
        EXPECT_EQ(pool.count, 3);

        pool.Delete(records[1]);
        EXPECT_EQ(PoolTestOwner::destructed, 1);
        const std::string second = "record 1" + std::string(40, '.');
        EXPECT_EQ(PoolTestOwner::order, (std::vector<std::string>{"release " + second, "destructor " + second}));
        pool.DeleteAll();
        // Three and not four: record 1 was destroyed by Delete, and DeleteAll adds only the other
        // two.
        EXPECT_EQ(PoolTestOwner::destructed, 3);
        EXPECT_EQ(pool.count, 0);
    }
}

namespace {

// ListNode carries separate document and window links, so one object can be in a list of each sort
// at once.
class PoolTestDoc : public ListNode {
public:
    explicit PoolTestDoc(std::string n, std::vector<std::string>* closed = nullptr) : name(std::move(n)), log(closed) {}
    // Only notes the name and frees nothing, as the tests keep these objects as local variables.
    void CloseFromList() override {
        if (log) log->push_back(name);
    }
    std::string name;
    std::vector<std::string>* log;
};

// The flag must fit the way the list was filled: the two sorts of list chain the same objects
// through different links, and the wrong one would follow the other list.
std::vector<std::string> PoolTestNames(const ObjectList& list, bool windows) {
    std::vector<std::string> names;
    for (ListNode* p = list.first; p; p = windows ? p->windowLink.next : p->documentLink.next)
        names.push_back(static_cast<PoolTestDoc*>(p)->name);
    return names;
}

}  // namespace

TEST(PoolListTest, DocumentAndWindowListsAreIndependent) {
    PoolTestDoc a("a"), b("b"), c("c");
    ObjectList documents, windows;
    documents.Init();
    windows.Init();
    documents.AddDocument(&a);
    documents.AddDocument(&b);
    // The insert position applies to these lists as well, so c goes in front of a and b.
    SetListInsertPosition(1);
    documents.AddDocument(&c);
    // There is no fixture here to restore the position, so the test does it itself.
    SetListInsertPosition(2);
    documents.AddDocument(&a);  // already listed: nothing changes
    EXPECT_EQ(PoolTestNames(documents, false), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(documents.count, 3);

    // Added in the opposite order from the documents, so links shared between the two lists would
    // show up as a wrong order.
    windows.AddWindow(&b);
    windows.AddWindow(&a);
    EXPECT_EQ(PoolTestNames(windows, true), (std::vector<std::string>{"b", "a"}));

    // Returns the document that followed and clears the links of the removed one.
    EXPECT_EQ(documents.RemoveDocument(&a), &b);
    EXPECT_EQ(a.documentLink.next, nullptr);
    EXPECT_EQ(a.documentLink.prev, nullptr);
    EXPECT_EQ(documents.RemoveDocument(&a), nullptr);  // not in the list
    EXPECT_EQ(PoolTestNames(documents, false), (std::vector<std::string>{"c", "b"}));
    EXPECT_EQ(documents.count, 2);
    // Taking a out of the documents leaves its place among the windows untouched.
    EXPECT_TRUE(windows.ContainsWindow(&a));
    EXPECT_EQ(windows.RemoveWindow(&c), nullptr);
    EXPECT_EQ(windows.count, 2);
}

TEST(PoolListTest, DeleteAllWindowsClosesEveryWindowInOrder) {
    std::vector<std::string> closed;
    PoolTestDoc a("a", &closed), b("b", &closed), c("c", &closed);
    ObjectList windows;
    windows.AddWindow(&a);
    windows.AddWindow(&b);
    windows.AddWindow(&c);
    // Calls CloseFromList on each window from first to last and empties the list; the objects live
    // on, which is why a can still be read below.
    windows.DeleteAllWindows();
    EXPECT_EQ(closed, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(windows.first, nullptr);
    EXPECT_EQ(windows.last, nullptr);
    EXPECT_EQ(windows.count, 0);
    EXPECT_EQ(a.windowLink.next, nullptr);
}
