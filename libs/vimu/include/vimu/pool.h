// Pool allocators: fixed-size slots for node-based containers, and a first-fit heap of
// variable-sized blocks.
//
// SegregatedPool<T> carves slots of one type from large chunks and keeps the free ones on a
// last-in, first-out list, so taking and giving back a slot costs a few pointer moves. It
// serves one thread, or any number of threads when built `locked` (its own light lock, not
// the reference lock). With `chunkAccounting` each chunk counts its slots in use and goes
// back to the heap when the last one comes home; without it memory is only returned when the
// pool dies.
//
// Node containers reach a process-wide pool per node type through Allocator:
//
//     std::map<int, Leaf, std::less<int>,
//              Vimu::Allocator<std::pair<const int, Leaf>>> leaves;   // nodes from a pool
//
// MemPool is a single-threaded first-fit allocator of blocks of any size inside equal chunks;
// neighbouring free blocks are joined on release.
#pragma once

#include <vimu/error.h>
#include <vimu/global.h>
#include <vimu/ref.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <new>
#include <set>

namespace Vimu {

// Polymorphic root of the pools.
class VIMU_EXPORT AbstaractPool {
public:
    AbstaractPool() noexcept = default;
    // A pool's memory belongs to it alone: copying a pool copies nothing.
    AbstaractPool(const AbstaractPool&) noexcept {}
    AbstaractPool& operator=(const AbstaractPool&) noexcept { return *this; }
    virtual ~AbstaractPool();
};

template <class T> class VIMU_EXPORT SegregatedPool : public AbstaractPool {
    // Slots sit back to back behind a 16-byte chunk header in heap memory aligned to 16.
    static_assert(alignof(T) <= 16, "SegregatedPool slots are aligned to at most 16 bytes");

public:
    // Bytes in front of the slots of every chunk: the next chunk and the use count.
    static constexpr std::size_t chunkHeaderBytes = 16;

    SegregatedPool(std::size_t itemsPerChunk, bool chunkAccounting, bool locked);
    SegregatedPool(const SegregatedPool&) = delete;
    SegregatedPool& operator=(const SegregatedPool&) = delete;
    // Every chunk goes back to the heap; slots still in use become invalid.
    ~SegregatedPool() override;

    // One slot; `n` is the byte count the caller wants and must be sizeof(T).
    T* allocate(std::size_t n);
    // Gives a slot back; a null pointer does nothing.
    void deallocate(const volatile void* p, std::size_t n);
    // Adds one chunk of free slots.
    void grow();

    std::size_t itemsPerChunk() const noexcept { return zItemsPerChunk; }
    std::size_t slotSize() const noexcept { return zSlotSize; }
    std::size_t chunkBytes() const noexcept { return zChunkBytes; }
    bool isLocked() const noexcept { return zLocked; }
    bool hasChunkAccounting() const noexcept { return zChunkAccounting; }
    // Chunks held now; read under the pool's lock when the pool is locked.
    std::size_t chunkCount() const;

protected:
    // Raw memory of one chunk (chunkBytes + 16 bytes); null when the heap refuses.
    virtual char* allocChunkMemory(std::size_t bytes);
    virtual void freeChunkMemory(char* memory);
    // Gives every chunk back through freeChunkMemory. The destructor of this class can only
    // reach its own freeChunkMemory, so a subclass that replaces it calls this in its own
    // destructor.
    void freeAllChunks();

    // The chunk whose slots hold `p`; throws errInvalidArgument for a pointer of no chunk.
    char* findChunk(const void* p) const;
    // Returns one chunk whose slots are all free to the heap (the last chunk stays).
    void freeChunk(char* chunk);

private:
    // What a free slot holds.
    struct FreeSlot {
        FreeSlot* next;
        char* chunk;
    };
    struct ChunkHeader {
        char* next;
        std::uint64_t used;
    };
    static_assert(sizeof(ChunkHeader) == chunkHeaderBytes, "chunk header layout");

    static ChunkHeader* header(char* chunk) noexcept { return reinterpret_cast<ChunkHeader*>(chunk); }
    char* slots(char* chunk) const noexcept { return chunk + chunkHeaderBytes; }
    bool holds(char* chunk, const void* p) const noexcept
    {
        const char* c = static_cast<const char*>(p);
        return c >= slots(chunk) && c < slots(chunk) + zChunkBytes;
    }
    void grow_noLock();

    // Holds the pool's lock for one step when the pool is locked; unlocks on exceptions too.
    class StepLocker {
    public:
        explicit StepLocker(const SegregatedPool& pool) : zFutex(pool.zLocked ? &pool.zLock : nullptr)
        {
            if (zFutex)
                zFutex->lock();
        }
        ~StepLocker()
        {
            if (zFutex)
                zFutex->unlock();
        }
        StepLocker(const StepLocker&) = delete;
        StepLocker& operator=(const StepLocker&) = delete;

    private:
        FutexBase* zFutex;
    };

    std::uint64_t zItemsPerChunk;
    std::uint64_t zSlotSize;
    std::uint64_t zChunkBytes;
    FreeSlot* zFreeList;
    char* zChunks;

protected:
    // Chunk addresses in order, for finding a slot's chunk among many chunks.
    std::set<char*> zChunkIndex;

private:
    mutable FutexBase zLock;
    bool zChunkAccounting;
    bool zLocked;
};

// With chunk accounting, a slot's chunk is looked up in the ordered index rather than by
// walking the chunk list once the pool has this many chunks.
constexpr std::size_t segregatedPoolIndexThreshold = 30;

template <class T>
SegregatedPool<T>::SegregatedPool(std::size_t itemsPerChunk, bool chunkAccounting, bool locked)
    : zItemsPerChunk(itemsPerChunk), zSlotSize(0), zChunkBytes(0), zFreeList(nullptr), zChunks(nullptr),
      zChunkAccounting(chunkAccounting), zLocked(locked)
{
    // A free slot holds two pointers; rounding to whole pointers keeps them aligned whatever
    // the size of T (node sizes are such multiples already).
    std::uint64_t slot = sizeof(T) < sizeof(FreeSlot) ? sizeof(FreeSlot) : sizeof(T);
    slot = (slot + alignof(FreeSlot) - 1) / alignof(FreeSlot) * alignof(FreeSlot);
    zSlotSize = slot;
    if (itemsPerChunk == 0 || itemsPerChunk > (SIZE_MAX - chunkHeaderBytes) / slot)
        throw errInvalidArgument("SegregatedPool<T>::SegregatedPool() wrong 'itemsPerChunk'");
    zChunkBytes = zItemsPerChunk * zSlotSize;
}

template <class T> SegregatedPool<T>::~SegregatedPool() { freeAllChunks(); }

template <class T> void SegregatedPool<T>::freeAllChunks()
{
    StepLocker locker(*this);
    while (zChunks) {
        char* chunk = zChunks;
        zChunks = header(chunk)->next;
        freeChunkMemory(chunk);
    }
    zFreeList = nullptr;
    zChunkIndex.clear();
}

template <class T> char* SegregatedPool<T>::allocChunkMemory(std::size_t bytes)
{
    return new (std::nothrow) char[bytes];
}

template <class T> void SegregatedPool<T>::freeChunkMemory(char* memory) { delete[] memory; }

template <class T> std::size_t SegregatedPool<T>::chunkCount() const
{
    StepLocker locker(*this);
    return zChunkIndex.size();
}

template <class T> void SegregatedPool<T>::grow()
{
    StepLocker locker(*this);
    grow_noLock();
}

template <class T> void SegregatedPool<T>::grow_noLock()
{
    char* chunk = allocChunkMemory(static_cast<std::size_t>(zChunkBytes + chunkHeaderBytes));
    if (!chunk)
        throw errMemAllocFailed("SegregatedPool<T>::grow(). new_head");
    try {
        zChunkIndex.insert(chunk);
    } catch (...) {
        freeChunkMemory(chunk);
        throw errMemAllocFailed("SegregatedPool<T>::grow(). new_head");
    }
    header(chunk)->next = zChunks;
    header(chunk)->used = 0;
    zChunks = chunk;
    // Thread the slots in address order; the last one ends the list (the list was empty).
    char* slot = slots(chunk);
    for (std::uint64_t i = 0; i < zItemsPerChunk; ++i, slot += zSlotSize) {
        FreeSlot* free = reinterpret_cast<FreeSlot*>(slot);
        free->next = i + 1 < zItemsPerChunk ? reinterpret_cast<FreeSlot*>(slot + zSlotSize) : zFreeList;
        free->chunk = chunk;
    }
    zFreeList = reinterpret_cast<FreeSlot*>(slots(chunk));
}

template <class T> T* SegregatedPool<T>::allocate(std::size_t n)
{
    if (n != sizeof(T))
        throw errMemAllocFailed("SegregatedPool<T>::allocate() wrong 'n'");
    StepLocker locker(*this);
    if (!zFreeList)
        grow_noLock();
    FreeSlot* slot = zFreeList;
    zFreeList = slot->next;
    if (zChunkAccounting)
        ++header(slot->chunk)->used;
    return reinterpret_cast<T*>(slot);
}

template <class T> void SegregatedPool<T>::deallocate(const volatile void* p, std::size_t n)
{
    if (!p)
        return;
    if (n > zSlotSize)
        throw errInvalidArgument("SegregatedPool<T>::deallocate() wrong 'n'");
    StepLocker locker(*this);
    FreeSlot* slot = reinterpret_cast<FreeSlot*>(const_cast<void*>(p));
    if (!zChunkAccounting) {
        slot->next = zFreeList;
        slot->chunk = nullptr;
        zFreeList = slot;
        return;
    }
    char* chunk = findChunk(slot);
    slot->next = zFreeList;
    slot->chunk = chunk;
    zFreeList = slot;
    if (--header(chunk)->used == 0)
        freeChunk(chunk);
}

template <class T> char* SegregatedPool<T>::findChunk(const void* p) const
{
    if (zChunkIndex.size() < segregatedPoolIndexThreshold) {
        for (char* chunk = zChunks; chunk; chunk = header(chunk)->next) {
            if (holds(chunk, p))
                return chunk;
        }
    } else {
        // The greatest chunk address not above p.
        auto it = zChunkIndex.upper_bound(const_cast<char*>(static_cast<const char*>(p)));
        if (it != zChunkIndex.begin()) {
            --it;
            if (holds(*it, p))
                return *it;
        }
    }
    throw errInvalidArgument("SegregatedPool<T>::findChunk() Invalid Ptr");
}

template <class T> void SegregatedPool<T>::freeChunk(char* chunk)
{
    // The last chunk always stays, so a pool that empties and fills again does not churn.
    if (zChunks == chunk && !header(chunk)->next)
        return;
    auto it = zChunkIndex.find(chunk);
    if (it == zChunkIndex.end())
        throw errLogicAlgorithm("SegregatedPool<T>::freeChunk() it==zChunkIndex.begin()");
    if (zChunks == chunk) {
        zChunks = header(chunk)->next;
    } else {
        char* before = zChunks;
        while (before && header(before)->next != chunk)
            before = header(before)->next;
        if (!before)
            throw errLogicAlgorithm("SegregatedPool<T>::freeChunk() chunk not in the list");
        header(before)->next = header(chunk)->next;
    }
    // Its slots leave the free list: first those at the front, then any further ones.
    while (zFreeList && zFreeList->chunk == chunk)
        zFreeList = zFreeList->next;
    for (FreeSlot* slot = zFreeList; slot && slot->next;) {
        if (slot->next->chunk == chunk)
            slot->next = slot->next->next;
        else
            slot = slot->next;
    }
    zChunkIndex.erase(it);
    freeChunkMemory(chunk);
}

extern template class SegregatedPool<volatile int>;

// Hands out the process-wide pool of one node type: 65535 slots a chunk, locked, no chunk
// accounting. The pools live until the process ends and are never destroyed, so a
// container that outlives them (a static one, destroyed after them) still gives its nodes
// back into a live pool.
struct VIMU_EXPORT DefaultPoolGetter {
    template <class U> static SegregatedPool<U>& pool()
    {
        static SegregatedPool<U>* const shared = new SegregatedPool<U>(65535, false, true);
        return *shared;
    }
};

// Standard-container allocator that takes its nodes, one at a time, from the pool that
// PoolGetter::pool<U>() gives for the node type U.
template <class T, class PoolGetter = DefaultPoolGetter> class Allocator {
public:
    using value_type = T;
    template <class U> struct rebind {
        using other = Allocator<U, PoolGetter>;
    };

    Allocator() noexcept = default;
    template <class U> Allocator(const Allocator<U, PoolGetter>&) noexcept {}

    // Node containers ask for one node at a time; anything else is refused by the pool.
    T* allocate(std::size_t n) { return PoolGetter::template pool<T>().allocate(n * sizeof(T)); }
    void deallocate(T* p, std::size_t n) { PoolGetter::template pool<T>().deallocate(p, n * sizeof(T)); }

    template <class U> bool operator==(const Allocator<U, PoolGetter>&) const noexcept { return true; }
    template <class U> bool operator!=(const Allocator<U, PoolGetter>&) const noexcept { return false; }
};

// Single-threaded first-fit allocator of variable-sized blocks inside equal chunks.
class VIMU_EXPORT MemPool {
public:
    // Bytes of the header in front of every block.
    static constexpr std::size_t headerBytes = 32;

    // Throws Error 6005 "Initial MemPool size too small" below 47 bytes.
    explicit MemPool(std::size_t chunkSize = 1048575);
    MemPool(const MemPool&) = delete;
    MemPool& operator=(const MemPool&) = delete;
    // Frees every chunk; blocks still in use become invalid.
    ~MemPool();

    // The first free block that holds n bytes; errMemAllocFailed above chunkSize - 32.
    void* allocate(std::size_t n);
    // Frees the block and joins it to its free neighbours; the size comes from its header.
    void deallocate(void* p, std::size_t n = 0);
    void dump() const {}

    std::size_t chunkSize() const noexcept { return zChunkSize; }
    std::size_t chunkCount() const noexcept { return zChunks.size(); }

private:
    struct Block {
        Block* prev;
        Block* next;
        std::uint64_t size;
        std::uint32_t free;
    };
    static_assert(sizeof(Block) == headerBytes, "block header layout");

    // Appends a chunk holding one free block behind `last`, and returns that block.
    Block* grow(Block* last);
    static void kill(char* chunk) noexcept;
    // Makes a new chunk of one free block.
    Block* newChunk();

    std::uint64_t zChunkSize;
    std::list<char*> zChunks;
    Block* zFirst;
};

} // namespace Vimu
