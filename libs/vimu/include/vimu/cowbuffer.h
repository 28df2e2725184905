// Counted copy-on-write storage blocks, and the byte buffers built on them.
//
// A CowBuffer is a heap array with its capacity, a count of the holders that share it and a
// small lock of its own. Holders share a block freely (share() is one interlocked
// increment); before writing, a holder makes its block private, which copies only when
// other holders exist. Three instances serve the library: unsigned char behind
// Vimu::String, char behind Vimu::Buffer<char, N> and byte arrays, char16_t behind the
// UTF-16 buffers handed to wide-character interfaces.
//
// The block lock is the light lock of Vimu::FutexBase (interlocked words, no spinning, no
// time-out); its two words live in the block and all blocks of one instance sleep on one
// shared event. It guards changes of the array (reserve, the final free) and copies out of
// a shared block. The reference count is never changed under the reference lock.
//
// Buffer<T, N> is a counted buffer with N units of inline room: short contents stay inline
// and need no block; longer ones live in a block that copies share.
//
//     Vimu::Buffer<char, 128> payload;
//     payload.append("abc", 3);               // inline
//     Vimu::Buffer<char, 128> copy = payload; // inline bytes copied; a block would be shared
#pragma once

#include <vimu/global.h>
#include <vimu/ref.h>

#include <cstdint>
#include <cstring>

namespace Vimu {

class VIMU_EXPORT CowBase {
public:
    // The general heap; a refused allocation throws errMemAllocFailed and leaves p alone.
    static void* memRealloc(void* p, std::size_t bytes);
    static void memFree(void* p) noexcept;
};

template <typename T> class VIMU_EXPORT CowBuffer : public CowBase {
public:
    // A new block held once (references 1), with the creation capacity for n units:
    // n below 512 is raised to the next multiple of 256, from 512 on it is used unchanged.
    static CowBuffer* create(std::uint64_t n);

    static std::uint64_t creationCapacity(std::uint64_t n) noexcept
    {
        return n < 512 && n % 256 != 0 ? (n + 255) / 256 * 256 : n;
    }
    // Below 512 as at creation; from 512 on doubled when growing, else unchanged.
    static std::uint64_t reserveCapacity(std::uint64_t n, bool grow) noexcept
    {
        return n < 512 ? creationCapacity(n) : grow ? n * 2 : n;
    }

    // The block's own light lock; not re-entrant.
    void lock();
    void unlock();

    // Under the lock, sets the capacity by the reserve rule; 0 frees the array.
    void reserve(std::uint64_t n, bool grow);

    // A holder that copies another holder's block counts itself; no lock.
    void share() noexcept { sInc(&zReferences); }

    // Lets the holder go of its block and clears its pointer; true when it was the last
    // holder and the block is gone. A holder without a block gets false.
    static bool release(CowBuffer*& holder) noexcept
    {
        CowBuffer* block = holder;
        if (!block)
            return false;
        holder = nullptr;
        if (sDec(&block->zReferences) >= 1)
            return false;
        destroy(block);
        return true;
    }

    // A writable pointer to the holder's data at `offset`, `length` units long. When the
    // block is shared, the holder's length + 1 units are copied into the inline area (when
    // given and big enough; the holder then has no block) or into a new block, and offset
    // becomes 0.
    static T* makePrivate(CowBuffer*& holder, T* inlineArea, int inlineSize, int& offset, int length);

    // The holder's block, private, holding (at least) its first n units from `offset`. When
    // the block is shared, a new one with room for n + 1 units takes those units and offset
    // becomes 0.
    static CowBuffer* makePrivateWithRoom(CowBuffer*& holder, int& offset, int n);

    int references() const noexcept { return __atomic_load_n(&zReferences, __ATOMIC_ACQUIRE); }
    T* data() const noexcept { return zData; }
    std::uint64_t capacity() const noexcept { return zCapacity; }

private:
    CowBuffer() noexcept : zReferences(1), zData(nullptr), zWaiters(0), zLockWord(0), zCapacity(0) {}
    ~CowBuffer() = default;

    // The last holder let go: frees the array under the lock, then the block.
    static void destroy(CowBuffer* block) noexcept;
    // The caller holds the lock.
    void applyCapacity_noLock(std::uint64_t n);
    // Copies `count` units from `from` at `offset` into a fresh block (n + 1 units of room).
    static CowBuffer* copyOut_noLock(const CowBuffer* from, int offset, int count, std::uint64_t room);
    // The one sleeping event of this instance.
    static syncEventData& wakeEvent();

    volatile int zReferences;
    T* zData;
    volatile int zWaiters;
    volatile int zLockWord;
    std::uint64_t zCapacity;
};

extern template class CowBuffer<unsigned char>;
extern template class CowBuffer<char>;
extern template class CowBuffer<char16_t>;

// A counted buffer of T with N units of inline room.
template <typename T, int N> class Buffer {
    static_assert(N > 0, "a Buffer needs inline room");

public:
    Buffer() noexcept : zBlock(nullptr), zOffset(0), zLength(0) {}
    Buffer(const T* units, int length) : Buffer() { append(units, length); }
    // Shares the other's block (same offset and length); inline contents are copied.
    Buffer(const Buffer& other) : zBlock(other.zBlock), zOffset(other.zOffset), zLength(other.zLength)
    {
        if (zBlock)
            zBlock->share();
        else
            std::memcpy(zInline, other.zInline, sizeof(T) * zLength);
    }
    Buffer(Buffer&& other) noexcept : zBlock(other.zBlock), zOffset(other.zOffset), zLength(other.zLength)
    {
        if (!zBlock)
            std::memcpy(zInline, other.zInline, sizeof(T) * zLength);
        other.zBlock = nullptr;
        other.zOffset = other.zLength = 0;
    }
    ~Buffer() { CowBuffer<T>::release(zBlock); }

    // The old block is released after the new one is taken.
    Buffer& operator=(const Buffer& other)
    {
        if (this == &other)
            return *this;
        CowBuffer<T>* old = zBlock;
        zBlock = other.zBlock;
        if (zBlock)
            zBlock->share();
        else
            std::memcpy(zInline, other.zInline, sizeof(T) * other.zLength);
        zOffset = other.zOffset;
        zLength = other.zLength;
        CowBuffer<T>::release(old);
        return *this;
    }
    Buffer& operator=(Buffer&& other) noexcept
    {
        if (this == &other)
            return *this;
        CowBuffer<T>::release(zBlock);
        zBlock = other.zBlock;
        zOffset = other.zOffset;
        zLength = other.zLength;
        if (!zBlock)
            std::memcpy(zInline, other.zInline, sizeof(T) * zLength);
        other.zBlock = nullptr;
        other.zOffset = other.zLength = 0;
        return *this;
    }

    static constexpr int inlineSize() noexcept { return N; }
    int length() const noexcept { return zLength; }
    bool isEmpty() const noexcept { return zLength == 0; }
    bool isDynamic() const noexcept { return zBlock != nullptr; }
    bool isShared() const noexcept { return zBlock && zBlock->references() > 1; }
    // Units that fit from the buffer's start without moving it.
    int capacity() const noexcept
    {
        return zBlock ? static_cast<int>(zBlock->capacity()) - zOffset : N;
    }
    const T* constData() const noexcept { return zBlock ? zBlock->data() + zOffset : zInline; }
    // Writable contents; a shared block is made private first.
    T* data()
    {
        if (!zBlock)
            return zInline;
        return CowBuffer<T>::makePrivate(zBlock, zInline, N, zOffset, zLength);
    }

    // Room for `size` units from the start, keeping the contents (cut to `size`); a block
    // is used when `size` is above N or when forced, the inline area otherwise. Returns the
    // writable start.
    T* reserve(int size, bool forceBlock = false)
    {
        if (size < 0)
            size = 0;
        if (zLength > size)
            zLength = size;
        if (size > N || forceBlock) {
            if (!zBlock) {
                CowBuffer<T>* block = CowBuffer<T>::create(static_cast<std::uint64_t>(size));
                std::memcpy(block->data(), zInline, sizeof(T) * zLength);
                zBlock = block;
            } else {
                CowBuffer<T>::makePrivateWithRoom(zBlock, zOffset, zLength);
                if (zBlock->capacity() < static_cast<std::uint64_t>(zOffset) + size)
                    zBlock->reserve(static_cast<std::uint64_t>(zOffset) + size, true);
                if (zOffset)
                    std::memmove(zBlock->data(), zBlock->data() + zOffset, sizeof(T) * zLength);
            }
        } else if (zBlock) {
            // The contents fit inline: copy them out and let the block go.
            {
                zBlock->lock();
                std::memcpy(zInline, zBlock->data() + zOffset, sizeof(T) * zLength);
                zBlock->unlock();
            }
            CowBuffer<T>::release(zBlock);
        }
        zOffset = 0;
        return zBlock ? zBlock->data() : zInline;
    }

    // Sets the length after a caller filled the writable data; at most capacity().
    void setLength(int length) noexcept
    {
        zLength = length < 0 ? 0 : length > capacity() ? capacity() : length;
    }

    void append(const T* units, int count)
    {
        if (count <= 0)
            return;
        const int total = zLength + count;
        T* out = data();
        if (total > capacity())
            out = reserve(total);
        std::memcpy(out + zLength, units, sizeof(T) * count);
        zLength = total;
    }
    void append(T unit) { append(&unit, 1); }
    void clear() noexcept { zLength = 0; }

    // `count` units from `offset` (clamped to the contents); a block is shared, not copied.
    Buffer mid(int offset, int count = -1) const
    {
        if (offset < 0)
            offset = 0;
        if (offset > zLength)
            offset = zLength;
        if (count < 0 || count > zLength - offset)
            count = zLength - offset;
        Buffer result;
        if (zBlock) {
            zBlock->share();
            result.zBlock = zBlock;
            result.zOffset = zOffset + offset;
            result.zLength = count;
        } else {
            std::memcpy(result.zInline, zInline + offset, sizeof(T) * count);
            result.zLength = count;
        }
        return result;
    }

private:
    CowBuffer<T>* zBlock;
    int zOffset;
    int zLength;
    T zInline[N];
};

} // namespace Vimu
