// Copy-on-write storage blocks: creation, capacity rules, the block lock, release and
// making a block private.
#include <vimu/cowbuffer.h>

#include <vimu/error.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace Vimu {

void* CowBase::memRealloc(void* p, std::size_t bytes)
{
    void* result = std::realloc(p, bytes ? bytes : 1);
    if (!result)
        throw errMemAllocFailed();
    return result;
}

void CowBase::memFree(void* p) noexcept { std::free(p); }

namespace {

// Unlocks on every way out of a locked step, exceptions included.
template <typename B> class BlockLocker {
public:
    explicit BlockLocker(B* block) : zBlock(block) { zBlock->lock(); }
    ~BlockLocker() { zBlock->unlock(); }
    BlockLocker(const BlockLocker&) = delete;
    BlockLocker& operator=(const BlockLocker&) = delete;

private:
    B* zBlock;
};

} // namespace

template <typename T> void CowBuffer<T>::lock() { FutexBase::lockWords(zWaiters, zLockWord); }

template <typename T> void CowBuffer<T>::unlock() { FutexBase::unlockWords(zWaiters, zLockWord); }

template <typename T> CowBuffer<T>* CowBuffer<T>::create(std::uint64_t n)
{
    void* memory = memRealloc(nullptr, sizeof(CowBuffer));
    CowBuffer* block = new (memory) CowBuffer();
    // Nobody else can see the new block yet, so its lock would guard nothing.
    try {
        block->applyCapacity_noLock(creationCapacity(n));
    } catch (...) {
        block->~CowBuffer();
        memFree(memory);
        throw;
    }
    return block;
}

template <typename T> void CowBuffer<T>::applyCapacity_noLock(std::uint64_t n)
{
    if (n == zCapacity && zData)
        return;
    if (n > 0) {
        if (n > SIZE_MAX / sizeof(T))
            throw errMemAllocFailed();
        // A failed reallocation leaves the old array with capacity 0.
        zCapacity = 0;
        zData = static_cast<T*>(memRealloc(zData, static_cast<std::size_t>(n) * sizeof(T)));
        zCapacity = n;
    } else {
        memFree(zData);
        zData = nullptr;
        zCapacity = 0;
    }
}

template <typename T> void CowBuffer<T>::reserve(std::uint64_t n, bool grow)
{
    BlockLocker<CowBuffer> locker(this);
    applyCapacity_noLock(reserveCapacity(n, grow));
}

template <typename T> void CowBuffer<T>::destroy(CowBuffer* block) noexcept
{
    {
        BlockLocker<CowBuffer> locker(block);
        // An array left behind by a failed reallocation (capacity 0) is freed too: nobody
        // else holds it, and leaving it would leak it.
        memFree(block->zData);
        block->zData = nullptr;
        block->zCapacity = 0;
    }
    block->~CowBuffer();
    memFree(block);
}

template <typename T>
CowBuffer<T>* CowBuffer<T>::copyOut_noLock(const CowBuffer* from, int offset, int count, std::uint64_t room)
{
    CowBuffer* block = create(room);
    const std::uint64_t available = from->zCapacity > static_cast<std::uint64_t>(offset)
                                        ? from->zCapacity - static_cast<std::uint64_t>(offset)
                                        : 0;
    const std::uint64_t n = std::min({static_cast<std::uint64_t>(count), available, block->zCapacity});
    if (n)
        std::memcpy(block->zData, from->zData + offset, static_cast<std::size_t>(n) * sizeof(T));
    return block;
}

template <typename T>
T* CowBuffer<T>::makePrivate(CowBuffer*& holder, T* inlineArea, int inlineSize, int& offset, int length)
{
    CowBuffer* block = holder;
    // A holder that sees itself alone stays alone: only a holder can add holders, and
    // this one is not used by another thread meanwhile.
    if (block->references() == 1)
        return block->zData + offset;
    if (sInc(&block->zReferences) == 2) {
        sDec(&block->zReferences);
        return block->zData + offset;
    }
    T* result;
    {
        BlockLocker<CowBuffer> locker(block);
        if (sDec(&block->zReferences) < 2)
            return block->zData + offset;
        // Shared: copy the holder's units and the one after them (a terminator slot).
        const int keep = length + 1;
        if (inlineArea && keep <= inlineSize) {
            const std::uint64_t available = block->zCapacity > static_cast<std::uint64_t>(offset)
                                                ? block->zCapacity - static_cast<std::uint64_t>(offset)
                                                : 0;
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(keep, available));
            std::memcpy(inlineArea, block->zData + offset, n * sizeof(T));
            holder = nullptr;
            result = inlineArea;
        } else {
            CowBuffer* copy = copyOut_noLock(block, offset, keep, static_cast<std::uint64_t>(keep));
            holder = copy;
            result = copy->zData;
        }
        offset = 0;
    }
    // The share goes only after the lock is given back: once it is gone another holder
    // may free the block, so the unlock must not come after it. Others may have let go
    // meanwhile, so this can be the last holder.
    release(block);
    return result;
}

template <typename T> CowBuffer<T>* CowBuffer<T>::makePrivateWithRoom(CowBuffer*& holder, int& offset, int n)
{
    CowBuffer* block = holder;
    if (block->references() == 1)
        return block;
    if (sInc(&block->zReferences) == 2) {
        sDec(&block->zReferences);
        return block;
    }
    {
        BlockLocker<CowBuffer> locker(block);
        if (sDec(&block->zReferences) < 2)
            return block;
        holder = copyOut_noLock(block, offset, n, static_cast<std::uint64_t>(n) + 1);
        offset = 0;
    }
    release(block);
    return holder;
}

template class CowBuffer<unsigned char>;
template class CowBuffer<char>;
template class CowBuffer<char16_t>;

} // namespace Vimu
