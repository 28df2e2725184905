// Vimu::SmallBuffer: the byte string of binary data (binary configuration values, digests,
// packet pieces) with the editing and reading operations that byte strings need.
//
// It is a Vimu::Buffer (<vimu/cowbuffer.h>) with the same storage: up to N - 1 bytes live
// inside the object (one byte is kept for a terminating zero, so 511 with the usual
// N = 512), longer contents live in a counted copy-on-write block that copies and
// sub-ranges share. Nothing is copied until a holder writes through data(); cutting bytes
// off the front of block-held contents only moves the window.
//
//     Vimu::SmallBuffer<> key(digest, 32);
//     Vimu::String name = key.asStr(Vimu::Base32Crockford);
//     Vimu::SmallBuffer<> head = packet.left(4);     // shares packet's block when it has one
//     packet.erase(0, 4);                            // moves the window, copies nothing
//     if (packet.indexOf('\n') < 0) ...
//
// Positions and counts are ints; a negative count means "to the end" (or, for bytes given
// by pointer, "up to the first zero byte"). A buffer object is used by one thread at a
// time; the blocks it shares with copies on other threads look after themselves.
#pragma once

#include <vimu/binbase.h>
#include <vimu/cowbuffer.h>
#include <vimu/string.h>

#include <cstring>
#include <functional>
#include <vector>

namespace Vimu {

template <typename T = char, int N = 512> class SmallBuffer : public Buffer<T, N> {
    static_assert(sizeof(T) == 1, "a SmallBuffer holds bytes");
    static_assert(N > 1, "a SmallBuffer keeps one inline byte for the terminating zero");
    using Base = Buffer<T, N>;

public:
    SmallBuffer() noexcept = default;
    // A negative count means up to the first zero byte; 512 bytes and more go to a block.
    SmallBuffer(const T* bytes, int count) { insert(0, bytes, count); }
    // `count` bytes of undefined content.
    explicit SmallBuffer(int count) { resize(count); }
    // `count` copies of `byte`.
    SmallBuffer(T byte, int count) { resize(count, byte); }
    // Takes the other buffer's storage as a copy would (a block is shared).
    SmallBuffer(const Base& other) : Base(other)
    {
        if (!Base::isDynamic() && Base::length() >= N)
            castToDynamic();
    }
    SmallBuffer(const SmallBuffer&) = default;
    SmallBuffer(SmallBuffer&&) noexcept = default;
    SmallBuffer& operator=(const SmallBuffer&) = default;
    SmallBuffer& operator=(SmallBuffer&&) noexcept = default;

    // ---- Access ----

    int size() const noexcept { return Base::length(); }
    int bytes() const noexcept { return Base::length(); }
    bool isEmpty() const noexcept { return Base::length() <= 0; }
    bool operator!() const noexcept { return isEmpty(); }
    bool operator~() const noexcept { return !isEmpty(); }
    // Bytes that fit from the start without a storage change (the zero byte's place kept).
    int capacity() const noexcept { return Base::capacity() - 1; }
    // The first byte, or null when the buffer is empty; never copies.
    const T* constData() const noexcept { return isEmpty() ? nullptr : Base::constData(); }
    const char* constCharPtr() const noexcept { return reinterpret_cast<const char*>(constData()); }
    // Writable bytes; a shared block is copied first.
    char* charPtr() { return reinterpret_cast<char*>(Base::data()); }
    // Callers pass an index below size().
    T operator[](int index) const noexcept { return Base::constData()[index]; }
    T& operator[](int index) { return Base::data()[index]; }
    // The bytes as text in one of the library's binary-to-text forms (Vimu::BinBase).
    String asStr(int base) const
    {
        return binExport(static_cast<BinBase>(base), Base::constData(), Base::length());
    }

    // ---- Changes ----

    // Makes a block private and moves the bytes to its start, then makes room for `count`
    // bytes (nothing more for 0 or less).
    SmallBuffer& compact(int count = 0);
    // Room for `count` bytes; contents that fit inline leave a small block.
    void reserve(int count) { zEnsureCapacity(count); }
    // Bytes beyond the old size are undefined, or `fill` in the second form.
    void resize(int count);
    void resize(int count, T fill);
    void fill(T byte);
    // `pos` is clamped into the buffer.
    SmallBuffer& insert(int pos, T byte) { return zInsert(pos, &byte, 1); }
    SmallBuffer& insert(int pos, const SmallBuffer& other);
    SmallBuffer& insert(int pos, const T* bytes, int count);
    SmallBuffer& push_back(T byte) { return insert(Base::length(), byte); }
    SmallBuffer& push_back(const SmallBuffer& other) { return insert(Base::length(), other); }
    SmallBuffer& push_back(const T* bytes, int count) { return insert(Base::length(), bytes, count); }
    SmallBuffer& push_front(T byte) { return insert(0, byte); }
    SmallBuffer& push_front(const SmallBuffer& other) { return insert(0, other); }
    SmallBuffer& push_front(const T* bytes, int count) { return insert(0, bytes, count); }
    // The Buffer forms, kept to the inline limit of this class.
    void append(const T* bytes, int count) { push_back(bytes, count); }
    void append(T byte) { push_back(byte); }
    // The range is clamped to the buffer; a negative count erases to the end.
    SmallBuffer& erase(int pos, int count);
    // Cuts the buffer at its first zero byte.
    SmallBuffer& fitToData()
    {
        Base::setLength(strlen());
        return *this;
    }
    // Moves inline bytes into a block, so that later copies share them.
    SmallBuffer& castToDynamic()
    {
        if (!Base::isDynamic())
            Base::reserve(Base::length() + 1, true);
        return *this;
    }

    // ---- Reading ----

    // `count` bytes from `pos`; a block is shared, inline bytes are copied. A `pos` at or
    // past the end gives an empty buffer, a negative one counts as 0; a negative count, or
    // one past the end, means to the end. The flag is kept for older callers.
    SmallBuffer part(int pos, int count, bool = false) const;
    SmallBuffer left(int count) const { return part(0, count); }
    SmallBuffer mid(int pos, int count = -1) const { return part(pos, count); }
    SmallBuffer right(int count) const { return part(Base::length() - count, count); }

    // First index at or after `start` (a negative start counts from the end), or -1.
    int indexOf(T byte, int start = 0) const;
    // The same for a byte sequence; every start position is tried, so a match that begins
    // inside a partial match is found. Nothing to look for (null, count 0 or less) gives -1.
    int indexOf(const T* bytes, int count, int start = 0) const;

    // Bytes before the first zero byte, or size() when there is none.
    int strlen() const noexcept { return strlen(Base::constData(), Base::length()); }
    // Bytes before the first zero byte within `limit` (a negative limit: no limit).
    static int strlen(const T* bytes, int limit) noexcept;

    // Byte-wise order of the first `count` bytes; a negative count compares everything, a
    // shorter buffer that is a prefix of the other sorting first. An empty buffer sorts
    // before every other.
    int compare(const SmallBuffer& other, int count = -1) const noexcept;
    bool operator==(const SmallBuffer& o) const noexcept { return compare(o, -1) == 0; }
    bool operator!=(const SmallBuffer& o) const noexcept { return compare(o, -1) != 0; }
    bool operator<(const SmallBuffer& o) const noexcept { return compare(o, -1) < 0; }
    bool operator<=(const SmallBuffer& o) const noexcept { return compare(o, -1) <= 0; }
    bool operator>(const SmallBuffer& o) const noexcept { return compare(o, -1) > 0; }
    bool operator>=(const SmallBuffer& o) const noexcept { return compare(o, -1) >= 0; }

private:
    // Room for `count` bytes: when short, the storage changes for count + 1 bytes, inline
    // when they fit there and in a (private, grown) block otherwise.
    void zEnsureCapacity(int count)
    {
        if (count > capacity())
            Base::reserve(count + 1);
    }
    // `bytes` must not live in this buffer's storage.
    SmallBuffer& zInsert(int pos, const T* bytes, int count);
    // True when `p` points into this buffer's storage, which an edit may move.
    bool zOwns(const T* p) const noexcept
    {
        const T* begin = Base::constData();
        return !std::less<const T*>()(p, begin) && std::less<const T*>()(p, begin + Base::capacity());
    }
};

template <typename T, int N> SmallBuffer<T, N>& SmallBuffer<T, N>::compact(int count)
{
    // Forcing the block path keeps the block but makes it private and moves the window to
    // its start; the length stays.
    if (Base::isDynamic())
        Base::reserve(Base::length(), true);
    if (count > 0)
        zEnsureCapacity(count);
    return *this;
}

template <typename T, int N> void SmallBuffer<T, N>::resize(int count)
{
    if (count < 0)
        count = 0;
    compact(count);
    Base::setLength(count);
}

template <typename T, int N> void SmallBuffer<T, N>::resize(int count, T fill)
{
    const int old = Base::length();
    resize(count);
    if (count > old)
        std::memset(Base::data() + old, static_cast<unsigned char>(fill), static_cast<std::size_t>(count - old));
}

template <typename T, int N> void SmallBuffer<T, N>::fill(T byte)
{
    if (Base::length() > 0)
        std::memset(Base::data(), static_cast<unsigned char>(byte), static_cast<std::size_t>(Base::length()));
}

template <typename T, int N> SmallBuffer<T, N>& SmallBuffer<T, N>::insert(int pos, const SmallBuffer& other)
{
    // The copy keeps the other's bytes alive and in place: a block shared with this buffer
    // is shared, so the edit below copies this buffer away from it rather than moving it.
    const SmallBuffer keep(other);
    return zInsert(pos, keep.Base::constData(), keep.length());
}

template <typename T, int N> SmallBuffer<T, N>& SmallBuffer<T, N>::insert(int pos, const T* bytes, int count)
{
    if (!bytes)
        return *this;
    if (count < 0)
        count = strlen(bytes, -1);
    if (count > 0 && zOwns(bytes)) {
        const std::vector<T> copy(bytes, bytes + count);
        return zInsert(pos, copy.data(), count);
    }
    return zInsert(pos, bytes, count);
}

template <typename T, int N> SmallBuffer<T, N>& SmallBuffer<T, N>::zInsert(int pos, const T* bytes, int count)
{
    if (count <= 0)
        return *this;
    const int length = Base::length();
    if (pos < 0)
        pos = 0;
    if (pos > length)
        pos = length;
    compact(length + count);
    T* out = Base::data();
    std::memmove(out + pos + count, out + pos, static_cast<std::size_t>(length - pos));
    std::memcpy(out + pos, bytes, static_cast<std::size_t>(count));
    Base::setLength(length + count);
    return *this;
}

template <typename T, int N> SmallBuffer<T, N>& SmallBuffer<T, N>::erase(int pos, int count)
{
    const int length = Base::length();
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
        Base::setLength(pos);
    } else if (pos == 0 && Base::isDynamic()) {
        // The window moves along the shared block; no byte is copied.
        Base::operator=(Base::mid(count));
    } else {
        T* out = Base::data();
        std::memmove(out + pos, out + pos + count, static_cast<std::size_t>(length - pos - count));
        Base::setLength(length - count);
    }
    return *this;
}

template <typename T, int N> SmallBuffer<T, N> SmallBuffer<T, N>::part(int pos, int count, bool) const
{
    const int length = Base::length();
    if (pos >= length)
        return SmallBuffer();
    if (pos < 0)
        pos = 0;
    if (count < 0 || count > length - pos)
        count = length - pos;
    return SmallBuffer(Base::mid(pos, count));
}

template <typename T, int N> int SmallBuffer<T, N>::indexOf(T byte, int start) const
{
    const int length = Base::length();
    if (start < 0)
        start += length;
    if (start < 0)
        start = 0;
    if (start >= length)
        return -1;
    const T* data = Base::constData();
    const void* hit = std::memchr(data + start, static_cast<unsigned char>(byte), static_cast<std::size_t>(length - start));
    return hit ? static_cast<int>(static_cast<const T*>(hit) - data) : -1;
}

template <typename T, int N> int SmallBuffer<T, N>::indexOf(const T* bytes, int count, int start) const
{
    const int length = Base::length();
    if (!bytes || count <= 0)
        return -1;
    if (start < 0)
        start += length;
    if (start < 0)
        start = 0;
    const T* data = Base::constData();
    for (int at = start; at <= length - count; ++at) {
        const void* hit = std::memchr(data + at, static_cast<unsigned char>(bytes[0]),
                                      static_cast<std::size_t>(length - count - at + 1));
        if (!hit)
            return -1;
        at = static_cast<int>(static_cast<const T*>(hit) - data);
        if (std::memcmp(data + at, bytes, static_cast<std::size_t>(count)) == 0)
            return at;
    }
    return -1;
}

template <typename T, int N> int SmallBuffer<T, N>::strlen(const T* bytes, int limit) noexcept
{
    if (!bytes)
        return 0;
    if (limit < 0)
        return static_cast<int>(std::strlen(reinterpret_cast<const char*>(bytes)));
    const void* zero = std::memchr(bytes, 0, static_cast<std::size_t>(limit));
    return zero ? static_cast<int>(static_cast<const T*>(zero) - bytes) : limit;
}

template <typename T, int N> int SmallBuffer<T, N>::compare(const SmallBuffer& other, int count) const noexcept
{
    const int length = Base::length();
    const int otherLength = other.length();
    if (length <= 0 && otherLength <= 0)
        return 0;
    if (count == 0 || (Base::constData() == other.Base::constData() && length == otherLength))
        return 0;
    if (length <= 0)
        return -1;
    if (otherLength <= 0)
        return 1;
    // A count beyond either length compares what there is, as a negative count does up to
    // that count.
    const int mine = count < 0 || count > length ? length : count;
    const int theirs = count < 0 || count > otherLength ? otherLength : count;
    const int common = mine < theirs ? mine : theirs;
    const int byBytes = std::memcmp(Base::constData(), other.Base::constData(), static_cast<std::size_t>(common));
    if (byBytes != 0)
        return byBytes;
    return mine - theirs;
}

} // namespace Vimu
