// Counted copy-on-write storage blocks, and the byte buffers built on them.
//
// A CowBuffer is a heap array with its capacity, a count of the holders that share it and a
// small lock of its own. Holders share a block freely (share() is one interlocked
// increment); before writing, a holder makes its block private, which copies only when
// other holders exist. Three instances serve the library: unsigned char behind
// Vimu::String, char behind Vimu::Buffer<char, N> and byte arrays, char16_t behind the
// UTF-16 buffers handed to wide-character interfaces.
//
// The block lock is the light lock of Vimu::FutexBase (interlocked words, a brief spin, no
// time-out); its two words live in the block, and a waiting thread sleeps on the block's
// own lock word. It guards changes of the array (reserve, the final free) and copies out of
// a shared block. The reference count is never changed under the reference lock.
//
// Buffer<T, N> is a counted buffer with N units of inline room: short contents stay inline
// and need no block; longer ones live in a block that copies share (see below).
#pragma once

#include <vimu/global.h>
#include <vimu/ref.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>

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

    volatile int zReferences;
    T* zData;
    volatile int zWaiters;
    volatile int zLockWord;
    std::uint64_t zCapacity;
};

extern template class CowBuffer<unsigned char>;
extern template class CowBuffer<char>;
extern template class CowBuffer<char16_t>;

class String;

// A counted buffer of T with N units of inline room; over char it is the library's byte
// string for binary data (binary configuration values, digests, packet pieces).
//
// Contents that the editing operations (the constructors, insert, push_back/push_front,
// append, resize, compact) grow keep one unit spare for a terminating zero, so up to N - 1
// units live inline (511 bytes with the usual N = 512) and longer contents live in a
// counted copy-on-write block that copies and sub-ranges share. Nothing is copied until a
// holder writes through data(); cutting units off the front of block-held contents only
// moves the window.
//
//     Vimu::Buffer<char, 512> key(digest, 32);
//     Vimu::String name = key.asStr(Vimu::Base32Crockford);   // needs <vimu/binbase.h>
//     Vimu::Buffer<char, 512> head = packet.left(4);          // shares packet's block
//     packet.erase(0, 4);                                     // moves the window only
//     if (packet.indexOf('\n') < 0) ...
//
// Positions and counts are ints; a negative count means "to the end" (or, for units given
// by pointer, "up to the first zero unit"). A buffer object is used by one thread at a
// time; the blocks it shares with copies on other threads look after themselves.
template <typename T, int N> class Buffer {
    static_assert(N > 1, "a Buffer keeps one inline unit for the terminating zero");

public:
    Buffer() noexcept : zBlock(nullptr), zOffset(0), zLength(0) {}
    // A negative count means up to the first zero unit; N units and more go to a block.
    Buffer(const T* units, int length) : Buffer() { insert(0, units, length); }
    // `count` units of undefined content.
    explicit Buffer(int count) : Buffer() { resize(count); }
    // `count` copies of `unit`.
    Buffer(T unit, int count) : Buffer() { resize(count, unit); }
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

    // ---- Access ----

    static constexpr int inlineSize() noexcept { return N; }
    int length() const noexcept { return zLength; }
    int size() const noexcept { return zLength; }
    int bytes() const noexcept { return zLength; }
    bool isEmpty() const noexcept { return zLength <= 0; }
    bool operator!() const noexcept { return isEmpty(); }
    bool operator~() const noexcept { return !isEmpty(); }
    bool isDynamic() const noexcept { return zBlock != nullptr; }
    bool isShared() const noexcept { return zBlock && zBlock->references() > 1; }
    // Units that fit from the buffer's start without moving it (the room reserve() gave;
    // the editing operations keep one of them for a terminating zero).
    int capacity() const noexcept
    {
        return zBlock ? static_cast<int>(zBlock->capacity()) - zOffset : N;
    }
    // The first unit, or null when the buffer is empty; never copies.
    const T* constData() const noexcept
    {
        if (zLength <= 0)
            return nullptr;
        return zBlock ? zBlock->data() + zOffset : zInline;
    }
    const char* constCharPtr() const noexcept { return reinterpret_cast<const char*>(constData()); }
    // Writable contents; a shared block is made private first.
    T* data()
    {
        if (!zBlock)
            return zInline;
        return CowBuffer<T>::makePrivate(zBlock, zInline, N, zOffset, zLength);
    }
    char* charPtr() { return reinterpret_cast<char*>(data()); }
    // Callers pass an index below length().
    T operator[](int index) const noexcept { return zStart()[index]; }
    T& operator[](int index) { return data()[index]; }
    // The bytes as text in one of the library's binary-to-text forms (Vimu::BinBase);
    // defined in <vimu/binbase.h>.
    String asStr(int base) const;

    // ---- Storage ----

    // Room for `size` units from the start, keeping the contents (cut to `size`); a block
    // is used when `size` is above N or when forced, the inline area otherwise, so room
    // that fits inline gives a block up. Returns the writable start.
    T* reserve(int size, bool forceBlock = false)
    {
        if (size < 0)
            size = 0;
        if (zLength > size)
            zLength = size;
        if (zLength < 0)
            zLength = 0;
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

    // ---- Changes ----

    // Makes a block private and moves the units to its start, then makes room for `count`
    // units (nothing more for 0 or less).
    Buffer& compact(int count = 0)
    {
        // Forcing the block path keeps the block but makes it private and moves the window
        // to its start; the length stays.
        if (zBlock)
            reserve(zLength, true);
        if (count > 0)
            zEnsureCapacity(count);
        return *this;
    }
    // Units beyond the old length are undefined, or `fill` in the second form.
    void resize(int count)
    {
        if (count < 0)
            count = 0;
        compact(count);
        setLength(count);
    }
    void resize(int count, T fill)
    {
        const int old = zLength > 0 ? zLength : 0;
        resize(count);
        if (count > old)
            std::fill(data() + old, data() + count, fill);
    }
    void fill(T unit)
    {
        if (zLength > 0)
            std::fill(data(), data() + zLength, unit);
    }
    void clear() noexcept { zLength = 0; }
    // `pos` is clamped into the buffer.
    Buffer& insert(int pos, T unit) { return zInsert(pos, &unit, 1); }
    Buffer& insert(int pos, const Buffer& other)
    {
        // The copy keeps the other's units alive and in place: a block shared with this
        // buffer is shared, so the edit below copies this buffer away from it rather than
        // moving it.
        const Buffer keep(other);
        return zInsert(pos, keep.zStart(), keep.zLength);
    }
    Buffer& insert(int pos, const T* units, int count)
    {
        if (!units)
            return *this;
        if (count < 0)
            count = zStrlen(units, -1);
        if (count > 0 && zOwns(units)) {
            const Buffer copy(units, count);
            return zInsert(pos, copy.zStart(), count);
        }
        return zInsert(pos, units, count);
    }
    Buffer& push_back(T unit) { return insert(zLength, unit); }
    Buffer& push_back(const Buffer& other) { return insert(zLength, other); }
    Buffer& push_back(const T* units, int count) { return insert(zLength, units, count); }
    Buffer& push_front(T unit) { return insert(0, unit); }
    Buffer& push_front(const Buffer& other) { return insert(0, other); }
    Buffer& push_front(const T* units, int count) { return insert(0, units, count); }
    void append(const T* units, int count) { push_back(units, count); }
    void append(T unit) { push_back(unit); }
    // The range is clamped to the buffer; a negative count erases to the end.
    Buffer& erase(int pos, int count)
    {
        const int length = zLength;
        if (length <= 0)
            return *this;
        if (pos < 0)
            pos = 0;
        if (pos >= length)
            return *this;
        if (count < 0 || count > length - pos)
            count = length - pos;
        if (count == 0)
            return *this;
        if (pos + count == length) {
            zLength = pos;
        } else if (pos == 0 && zBlock) {
            // The window moves along the shared block; no unit is copied.
            zOffset += count;
            zLength -= count;
        } else {
            T* out = data();
            std::memmove(out + pos, out + pos + count, sizeof(T) * static_cast<std::size_t>(length - pos - count));
            zLength = length - count;
        }
        return *this;
    }
    // Cuts the buffer at its first zero unit.
    Buffer& fitToData()
    {
        zLength = strlen();
        return *this;
    }
    // Moves inline units into a block, so that later copies share them.
    Buffer& castToDynamic()
    {
        if (!zBlock)
            reserve((zLength > 0 ? zLength : 0) + 1, true);
        return *this;
    }

    // ---- Reading ----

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
        if (count <= 0)
            return result;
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
    // A `pos` at or past the end gives an empty buffer, a negative one counts as 0; a
    // negative count, or one past the end, means to the end. The flag is kept for older
    // callers.
    Buffer part(int pos, int count, bool = false) const { return mid(pos, count); }
    Buffer left(int count) const { return mid(0, count); }
    Buffer right(int count) const
    {
        if (count > zLength)
            count = zLength;
        return count <= 0 ? Buffer() : mid(zLength - count, count);
    }

    // First index at or after `start` (a negative start counts from the end), or -1.
    int indexOf(T unit, int start = 0) const
    {
        start = zSearchStart(start);
        if (start >= zLength)
            return -1;
        const T* begin = zStart();
        const T* hit = std::find(begin + start, begin + zLength, unit);
        return hit == begin + zLength ? -1 : static_cast<int>(hit - begin);
    }
    // The same for a sequence; every start position is tried, so a match that begins
    // inside a partial match is found. Nothing to look for (null, count 0 or less) gives -1.
    int indexOf(const T* units, int count, int start = 0) const
    {
        if (!units || count <= 0)
            return -1;
        start = zSearchStart(start);
        if (start > zLength - count)
            return -1;
        const T* begin = zStart();
        const T* hit = std::search(begin + start, begin + zLength, units, units + count);
        return hit == begin + zLength ? -1 : static_cast<int>(hit - begin);
    }

    // Units before the first zero unit, or length() when there is none.
    int strlen() const noexcept { return zStrlen(zStart(), zLength > 0 ? zLength : 0); }
    // Units before the first zero unit within `limit` (a negative limit: no limit).
    static int strlen(const T* units, int limit) noexcept { return zStrlen(units, limit); }

    // Byte-wise order of the first `count` units; a negative count compares everything, a
    // shorter buffer that is a prefix of the other sorting first. An empty buffer sorts
    // before every other.
    int compare(const Buffer& other, int count = -1) const noexcept
    {
        const int length = zLength;
        const int otherLength = other.zLength;
        if (length <= 0 && otherLength <= 0)
            return 0;
        if (count == 0 || (zStart() == other.zStart() && length == otherLength))
            return 0;
        if (length <= 0)
            return -1;
        if (otherLength <= 0)
            return 1;
        // A count beyond either length compares what there is, as a negative count does up
        // to that count.
        const int mine = count < 0 || count > length ? length : count;
        const int theirs = count < 0 || count > otherLength ? otherLength : count;
        const int common = mine < theirs ? mine : theirs;
        const int byBytes = std::memcmp(zStart(), other.zStart(), sizeof(T) * static_cast<std::size_t>(common));
        if (byBytes != 0)
            return byBytes;
        return mine - theirs;
    }
    bool operator==(const Buffer& o) const noexcept { return compare(o, -1) == 0; }
    bool operator!=(const Buffer& o) const noexcept { return compare(o, -1) != 0; }
    bool operator<(const Buffer& o) const noexcept { return compare(o, -1) < 0; }
    bool operator<=(const Buffer& o) const noexcept { return compare(o, -1) <= 0; }
    bool operator>(const Buffer& o) const noexcept { return compare(o, -1) > 0; }
    bool operator>=(const Buffer& o) const noexcept { return compare(o, -1) >= 0; }

private:
    // The storage start even when empty, for the reading helpers.
    const T* zStart() const noexcept { return zBlock ? zBlock->data() + zOffset : zInline; }
    // Room for `count` units and the zero unit after them: when short, the storage changes
    // for count + 1 units, inline when they fit there and in a (private, grown) block
    // otherwise.
    void zEnsureCapacity(int count)
    {
        if (count + 1 > capacity())
            reserve(count + 1);
    }
    int zSearchStart(int start) const noexcept
    {
        if (start < 0)
            start += zLength;
        return start < 0 ? 0 : start;
    }
    // `units` must not live in this buffer's storage.
    Buffer& zInsert(int pos, const T* units, int count)
    {
        if (count <= 0)
            return *this;
        const int length = zLength > 0 ? zLength : 0;
        if (pos < 0)
            pos = 0;
        if (pos > length)
            pos = length;
        compact(length + count);
        T* out = data();
        std::memmove(out + pos + count, out + pos, sizeof(T) * static_cast<std::size_t>(length - pos));
        std::memcpy(out + pos, units, sizeof(T) * static_cast<std::size_t>(count));
        zLength = length + count;
        return *this;
    }
    // True when `p` points into this buffer's storage, which an edit may move.
    bool zOwns(const T* p) const noexcept
    {
        const T* begin = zStart();
        return !std::less<const T*>()(p, begin) && std::less<const T*>()(p, begin + capacity());
    }
    static int zStrlen(const T* units, int limit) noexcept
    {
        if (!units)
            return 0;
        int n = 0;
        while ((limit < 0 || n < limit) && units[n] != T())
            ++n;
        return n;
    }

    CowBuffer<T>* zBlock;
    int zOffset;
    int zLength;
    T zInline[N];
};

} // namespace Vimu
