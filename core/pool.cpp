// Object pools and object lists.
#include "core/pool.h"

#include "core/memory.h"

#include <cstring>
#include <limits>

// The header of a pool's chunk block; the chunk pointers follow it.
struct PoolChunkStore {
    // Slots are pushed and popped at the head, so the slot released last is reused first.
    PoolItem* freeSlots;  // dead chunk slots, chained through their `next`
    int32_t chunkCount;
    // Slots handed out so far from the newest chunk; releasing one doesn't lower it. Earlier
    // chunks count as fully used.
    int32_t usedInLastChunk;
    // Only valid when the block was sized for the pointer array as well, which pool_ReserveChunk
    // does. Growing the array may move the block, so don't keep this pointer across an allocation.
    char** Chunks() { return reinterpret_cast<char**>(this + 1); }
};
// Keeps the pointer array that starts right behind the header correctly aligned.
static_assert(sizeof(PoolChunkStore) % alignof(char*) == 0);

namespace {

// 1 puts new entries at the front, any other value at the end. Pools (through Link) and object
// lists share this one setting.
int g_poolInsertPosition = 2;

// Releases what the record owns, ends its life when it was constructed and
// leaves a dead header in its storage (chunk slots are looked at again).
void pool_Release(ObjectPool& pool, PoolItem* item) {
    if (const PoolRecordType* type = pool.recordType) {
        type->Release(item);
        if (type->NeedsConstruction()) {
            type->Destruct(item);
            // The destructor ended the record's life, so a bare header is built in its place. The
            // lines below and the walk in DeleteAll can then still use its type and links.
            item = ::new (static_cast<void*>(item)) PoolItem{nullptr, nullptr, kPoolItemDead};
        }
    }
    item->type = kPoolItemDead;
    // A record outside a chunk is its own allocation and is freed here. A chunk slot can't be
    // freed alone, so it goes on the free chain.
    if (!pool.chunked || !pool.chunkStore) {
        MemFree(item);
        return;
    }
    // This overwrites `next`, so callers that walk the list must read it before releasing the
    // record.
    item->next = pool.chunkStore->freeSlots;
    item->prev = nullptr;
    pool.chunkStore->freeSlots = item;
}

// Room for one more chunk pointer; the array doubles, so that a pool of
// millions of records reallocates it a few dozen times, not once per chunk.
bool pool_ReserveChunk(ObjectPool& pool) {
    const int n = pool.ChunkCount();
    // No capacity is stored; it follows from the count. With 3 chunks, 3 & 2 is nonzero and the
    // array already holds 4. With 4 chunks, 4 & 3 is 0, the array is full and grows to 8.
    if (n > 0 && (n & (n - 1)) != 0) return true;  // capacity is the next power of two
    const size_t capacity = n == 0 ? 1 : 2 * static_cast<size_t>(n);
    const size_t header = sizeof(PoolChunkStore);
    void* block = pool.chunkStore;
    const size_t old = block ? header + static_cast<size_t>(n) * sizeof(char*) : 0;
    if (!ResizeZeroed(&block, header + capacity * sizeof(char*), old)) return false;
    pool.chunkStore = static_cast<PoolChunkStore*>(block);
    return true;
}

}  // namespace

void SetListInsertPosition(int value) { g_poolInsertPosition = value; }
int ListInsertPosition() { return g_poolInsertPosition; }

// ---- object pools -------------------------------------------------------------

void ObjectPool::Init() {
    first = last = nullptr;
    itemSize = 0;
    count = 0;
    recordType = nullptr;
    chunked = 0;
    chunkSize = 100;
    chunkStore = nullptr;
}

int ObjectPool::ChunkCount() const { return chunkStore ? chunkStore->chunkCount : 0; }
int ObjectPool::UsedInLastChunk() const { return chunkStore ? chunkStore->usedInLastChunk : 0; }

void ObjectPool::EnablePooling(int n) {
    // Has no effect once the pool holds records or chunks: single allocations and chunk slots are
    // released in different ways, and a new chunkSize would upset the slot counts of existing
    // chunks.
    if (first || ChunkCount() > 0) return;
    chunked = 1;
    chunkSize = n > 0 ? n : 100;
}

// Takes a released slot first, then the next unused slot of the newest chunk, then a new chunk; an
// unchunked pool allocates each record singly. The record comes back zeroed, constructed if its
// type needs it, and not yet linked. Null when memory runs out. itemSize and chunkSize must stay
// the same while chunks exist, since slot addresses are computed from them.
PoolItem* ObjectPool::AllocateItem(int32_t type) {
    // A record is at least its header, whatever the owner set.
    size_t size = itemSize < sizeof(PoolItem) ? sizeof(PoolItem) : itemSize;
    PoolItem* item = nullptr;
    if (chunked && chunkStore && chunkStore->freeSlots) {
        item = chunkStore->freeSlots;
        // The link must be read before the memset clears it.
        chunkStore->freeSlots = item->next;
        std::memset(static_cast<void*>(item), 0, size);
    } else if (chunked) {
        if (chunkSize <= 0) chunkSize = 100;
        if (ChunkCount() == 0 || chunkStore->usedInLastChunk >= chunkSize) {
            if (!pool_ReserveChunk(*this)) return nullptr;
            // A slot is cleared when it is handed out, not the chunk when it
            // is made: a pool of a few records (a small circuit's device
            // lists) neither clears nor faults in the rest of its chunk. No
            // slot past the last handed out is ever read.
            const size_t slots = static_cast<size_t>(chunkSize);
            // Guards the product below against wrapping around, which would give a chunk smaller
            // than its slots need.
            if (slots > std::numeric_limits<size_t>::max() / size) return nullptr;
            void* chunk = MemAlloc(slots * size);
            if (!chunk) return nullptr;
            // The count rises only after the chunk was allocated, so a failed attempt leaves the
            // pool's chunks as they were and can be repeated.
            chunkStore->Chunks()[chunkStore->chunkCount++] = static_cast<char*>(chunk);
            chunkStore->usedInLastChunk = 0;
        }
        PoolChunkStore& store = *chunkStore;
        // With 40-byte records and 3 slots used, the new record starts 120 bytes into the newest
        // chunk.
        item = reinterpret_cast<PoolItem*>(store.Chunks()[store.chunkCount - 1] +
                                           static_cast<size_t>(store.usedInLastChunk) * size);
        ++store.usedInLastChunk;
        std::memset(static_cast<void*>(item), 0, size);
    } else {
        item = static_cast<PoolItem*>(MemAllocZero(size));
        if (!item) return nullptr;
    }
    if (recordType && recordType->NeedsConstruction()) recordType->Construct(item);
    // Set after construction, because a constructor may write the header fields too.
    item->type = type;
    return item;
}

PoolItem* ObjectPool::AddNew(int32_t type) {
    PoolItem* item = AllocateItem(type);
    // After a failed allocation item is null, and both insert routines ignore null.
    Link(item);
    return item;
}

void ObjectPool::Link(PoolItem* item) {
    if (ListInsertPosition() == 1)
        InsertBefore(first, item);
    else
        Append(item);
}

void ObjectPool::Append(PoolItem* item) { InsertAfter(last, item); }

void ObjectPool::InsertBefore(PoolItem* reference, PoolItem* item) {
    if (!item) return;
    // A null reference means the head. In an empty pool it stays null, and the item becomes both
    // first and last.
    if (!reference) reference = first;
    item->next = reference;
    item->prev = reference ? reference->prev : nullptr;
    if (item->prev)
        item->prev->next = item;
    else
        first = item;
    if (reference)
        reference->prev = item;
    else
        last = item;
    ++count;
}

void ObjectPool::InsertAfter(PoolItem* reference, PoolItem* item) {
    if (!item) return;
    // A null reference means the tail, which is how Append works, also on an empty pool.
    if (!reference) reference = last;
    item->prev = reference;
    item->next = reference ? reference->next : nullptr;
    if (item->next)
        item->next->prev = item;
    else
        last = item;
    if (reference)
        reference->next = item;
    else
        first = item;
    ++count;
}

// Takes the record out of the order without releasing it and returns its successor. The record
// must be linked in this pool: one with null links is treated as the sole record, so first and
// last both become null.
PoolItem* ObjectPool::Unlink(PoolItem* item) {
    if (!item) return nullptr;
    PoolItem* next = item->next;
    if (item->prev)
        item->prev->next = next;
    else
        first = next;
    if (next)
        next->prev = item->prev;
    else
        last = item->prev;
    item->next = item->prev = nullptr;
    --count;
    return next;
}

PoolItem* ObjectPool::Delete(PoolItem* item) {
    if (!item) return nullptr;
    PoolItem* next = Unlink(item);
    pool_Release(*this, item);
    return next;
}

// Deletes the item and everything behind it. The list is cut in front of the item first, so the
// remaining part is properly ended before any record is released.
void ObjectPool::DeleteFrom(PoolItem* item) {
    if (!item) return;
    last = item->prev;
    if (last)
        last->next = nullptr;
    else
        first = nullptr;
    while (item) {
        PoolItem* next = item->next;
        pool_Release(*this, item);
        --count;
        item = next;
    }
}

void ObjectPool::DeleteAll() {
    if (chunked) {
        size_t size = itemSize < sizeof(PoolItem) ? sizeof(PoolItem) : itemSize;
        // Storage order: this reaches records that were unlinked but never
        // deleted as well.
        const int chunkCount = ChunkCount();
        for (int c = 0; c < chunkCount; ++c) {
            char* chunk = chunkStore->Chunks()[c];
            // With 3 chunks of 100 and 7 slots used in the last, the loop visits 100, 100 and 7
            // slots. Slots beyond that were never written, so their type can't be read.
            int used = c == chunkCount - 1 ? chunkStore->usedInLastChunk : chunkSize;
            for (int i = 0; i < used; ++i) {
                auto* item = reinterpret_cast<PoolItem*>(chunk + static_cast<size_t>(i) * size);
                // Already released through pool_Release; doing it again would release what the
                // record owned twice.
                if (item->type == kPoolItemDead) continue;
                pool_Release(*this, item);
            }
            MemFree(chunk);
        }
        if (chunkStore) {
            void* block = chunkStore;
            // With the store gone ChunkCount is 0, so the pool can be filled again or given
            // another chunk size. The free chain, which points into the freed chunks, goes with
            // it.
            chunkStore = nullptr;
            MemFree(block);
        }
    } else {
        PoolItem* item = first;
        while (item) {
            PoolItem* next = item->next;
            pool_Release(*this, item);
            item = next;
        }
    }
    first = last = nullptr;
    count = 0;
}

// ---- object lists -------------------------------------------------------------

namespace {

using PoolLinkMember = ListLink ListNode::*;

// Each link records the list it is in, so the test needs no walk. A node has separate document and
// window links and can be in one list through each.
bool pool_ListContains(const ObjectList& list, const ListNode* node, PoolLinkMember link) {
    return node && (node->*link).list == &list;
}

void pool_ListAdd(ObjectList& list, ListNode* node, PoolLinkMember link) {
    // Adding a node twice is ignored. A node in another list through the same link must be removed
    // there first, as its link is overwritten below.
    if (!node || pool_ListContains(list, node, link)) return;
    ListLink& own = node->*link;
    own.list = &list;
    if (ListInsertPosition() == 1) {
        own.prev = nullptr;
        own.next = list.first;
        if (list.first)
            (list.first->*link).prev = node;
        else
            list.last = node;
        list.first = node;
    } else {
        own.next = nullptr;
        own.prev = list.last;
        if (list.last)
            (list.last->*link).next = node;
        else
            list.first = node;
        list.last = node;
    }
    ++list.count;
}

// Returns the following node, or null both when the node was last and when it wasn't in this list.
ListNode* pool_ListRemove(ObjectList& list, ListNode* node, PoolLinkMember link) {
    if (!pool_ListContains(list, node, link)) return nullptr;
    ListLink& own = node->*link;
    ListNode* next = own.next;
    if (own.prev)
        (own.prev->*link).next = next;
    else
        list.first = next;
    if (next)
        (next->*link).prev = own.prev;
    else
        list.last = own.prev;
    own.next = own.prev = nullptr;
    // Clearing the owner makes a second removal do nothing and lets the node be added again.
    own.list = nullptr;
    --list.count;
    return next;
}

}  // namespace

void ObjectList::Init() {
    first = last = nullptr;
    count = 0;
}

void ObjectList::AddDocument(ListNode* document) { pool_ListAdd(*this, document, &ListNode::documentLink); }

ListNode* ObjectList::RemoveDocument(ListNode* document) {
    return pool_ListRemove(*this, document, &ListNode::documentLink);
}

bool ObjectList::ContainsDocument(const ListNode* document) const {
    return pool_ListContains(*this, document, &ListNode::documentLink);
}

void ObjectList::AddWindow(ListNode* window) { pool_ListAdd(*this, window, &ListNode::windowLink); }

ListNode* ObjectList::RemoveWindow(ListNode* window) { return pool_ListRemove(*this, window, &ListNode::windowLink); }

bool ObjectList::ContainsWindow(const ListNode* window) const {
    return pool_ListContains(*this, window, &ListNode::windowLink);
}

// Expects a list filled through AddWindow. Each window is taken out before it is closed, so a
// RemoveWindow call for it during closing finds nothing to do. Starting again from first each
// time, rather than keeping a next pointer, allows closing one window to remove others.
void ObjectList::DeleteAllWindows() {
    while (first) {
        ListNode* window = first;
        pool_ListRemove(*this, window, &ListNode::windowLink);
        window->CloseFromList();
    }
}
