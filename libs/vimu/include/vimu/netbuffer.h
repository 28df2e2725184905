// Byte-level operations on the network layer's byte buffers (Vimu::Buffer<char, N>, above
// all Buffer<char, 1024>, in which data is received, queued and sent): slicing, searching,
// inserting, erasing and comparing.
//
// Slices share the buffer's block instead of copying, and erasing from the front of a
// buffer that holds a block only moves its start, so a receive buffer drops consumed bytes
// without copying what follows:
//
//     Vimu::Buffer<char, 1024> in = ...;                 // "GET / HTTP/1.1\r\n..."
//     int eol = Vimu::ByteBuf::indexOf(in, "\r\n", 2);
//     Vimu::Buffer<char, 1024> line = Vimu::ByteBuf::left(in, eol);
//     Vimu::ByteBuf::erase(in, 0, eol + 2);
//
// Buffers compare byte by byte as unsigned values; when one is a prefix of the other, the
// shorter one is smaller. None of these operations locks: a buffer belongs to one thread.
#pragma once

#include <vimu/binbase.h>
#include <vimu/cowbuffer.h>
#include <vimu/string.h>

#include <cstring>

namespace Vimu {

namespace ByteBuf {

// Bytes before the first zero byte of memory, at most max of them (max < 0: no limit).
inline int strlen(const char* memory, int max = -1)
{
    if (!memory)
        return 0;
    if (max < 0)
        return static_cast<int>(std::strlen(memory));
    const void* zero = std::memchr(memory, 0, static_cast<std::size_t>(max));
    return zero ? static_cast<int>(static_cast<const char*>(zero) - memory) : max;
}

// Bytes before the first zero byte, at most the size.
template <int N> int strlen(const Buffer<char, N>& buffer)
{
    return strlen(buffer.constData(), buffer.length());
}

// n bytes from pos: n < 0 or past the end means to the end, pos < 0 counts as 0, pos at or
// past the end gives an empty buffer. A block is shared.
template <int N> Buffer<char, N> part(const Buffer<char, N>& buffer, int pos, int n = -1)
{
    if (pos < 0)
        pos = 0;
    if (pos >= buffer.length())
        return Buffer<char, N>();
    return buffer.mid(pos, n);
}

template <int N> Buffer<char, N> left(const Buffer<char, N>& buffer, int n)
{
    return part(buffer, 0, n < 0 ? 0 : n);
}

template <int N> Buffer<char, N> right(const Buffer<char, N>& buffer, int n)
{
    if (n <= 0)
        return Buffer<char, N>();
    const int from = buffer.length() - n;
    return part(buffer, from < 0 ? 0 : from);
}

// Removes n bytes at pos; the range must lie within the data. At the front of a buffer
// with a block nothing is copied.
template <int N> void erase(Buffer<char, N>& buffer, int pos, int n)
{
    const int size = buffer.length();
    if (size <= 0 || n <= 0)
        return;
    if (pos + n >= size) {
        buffer.setLength(pos);
        return;
    }
    if (pos == 0 && buffer.isDynamic()) {
        buffer = buffer.mid(n);
        return;
    }
    char* data = buffer.data();
    std::memmove(data + pos, data + pos + n, static_cast<std::size_t>(size - pos - n));
    buffer.setLength(size - n);
}

// Opens a gap at pos (clamped to 0..size) and copies n bytes of memory into it (n < 0: up
// to the terminating zero).
template <int N> void insert(Buffer<char, N>& buffer, int pos, const char* memory, int n)
{
    if (n < 0)
        n = strlen(memory);
    if (n <= 0)
        return;
    const int size = buffer.length();
    if (pos < 0)
        pos = 0;
    if (pos > size)
        pos = size;
    if (pos == size) {
        buffer.append(memory, n);
        return;
    }
    // memory may lie within the buffer itself.
    const Buffer<char, N> copy(memory, n);
    char* data = buffer.data();
    if (size + n > buffer.capacity())
        data = buffer.reserve(size + n);
    std::memmove(data + pos + n, data + pos, static_cast<std::size_t>(size - pos));
    std::memcpy(data + pos, copy.constData(), static_cast<std::size_t>(n));
    buffer.setLength(size + n);
}

template <int N> void insert(Buffer<char, N>& buffer, int pos, char byte)
{
    insert(buffer, pos, &byte, 1);
}

template <int N> void insert(Buffer<char, N>& buffer, int pos, const Buffer<char, N>& other)
{
    const Buffer<char, N> keep = other;
    insert(buffer, pos, keep.constData(), keep.length());
}

template <int N> void pushFront(Buffer<char, N>& buffer, const char* memory, int n)
{
    insert(buffer, 0, memory, n);
}

template <int N> void pushFront(Buffer<char, N>& buffer, const Buffer<char, N>& other)
{
    insert(buffer, 0, other);
}

// Size n; new bytes take the value of byte.
template <int N> void resize(Buffer<char, N>& buffer, int n, char byte)
{
    if (n < 0)
        n = 0;
    const int size = buffer.length();
    if (n > buffer.capacity())
        buffer.reserve(n);
    if (n > size)
        std::memset(buffer.data() + size, static_cast<unsigned char>(byte), static_cast<std::size_t>(n - size));
    buffer.setLength(n);
}

template <int N> void fill(Buffer<char, N>& buffer, char byte)
{
    if (buffer.length() > 0)
        std::memset(buffer.data(), static_cast<unsigned char>(byte), static_cast<std::size_t>(buffer.length()));
}

// Cuts the buffer at its first zero byte.
template <int N> void fitToData(Buffer<char, N>& buffer)
{
    buffer.setLength(strlen(buffer));
}

// Makes the data private and moves it to the start, with room for at least n bytes.
template <int N> void compact(Buffer<char, N>& buffer, int n)
{
    buffer.data();
    buffer.reserve(n > buffer.length() ? n : buffer.length());
}

// First position at or after from holding byte, or -1; a negative from counts back from
// the end.
template <int N> int indexOf(const Buffer<char, N>& buffer, char byte, int from = 0)
{
    const int size = buffer.length();
    if (from < 0)
        from += size;
    if (from < 0)
        from = 0;
    if (from >= size)
        return -1;
    const char* data = buffer.constData();
    const void* hit = std::memchr(data + from, static_cast<unsigned char>(byte), static_cast<std::size_t>(size - from));
    return hit ? static_cast<int>(static_cast<const char*>(hit) - data) : -1;
}

// First position at or after from of the n-byte sequence, or -1 (also for n < 0 or no
// sequence).
template <int N> int indexOf(const Buffer<char, N>& buffer, const char* sequence, int n, int from = 0)
{
    if (!sequence || n < 0)
        return -1;
    const int size = buffer.length();
    if (from < 0)
        from += size;
    if (from < 0)
        from = 0;
    if (n == 0)
        return from <= size ? from : -1;
    const char* data = buffer.constData();
    for (int at = from; at + n <= size; ++at) {
        const int hit = indexOf(buffer, sequence[0], at);
        if (hit < 0 || hit + n > size)
            return -1;
        if (std::memcmp(data + hit, sequence, static_cast<std::size_t>(n)) == 0)
            return hit;
        at = hit;
    }
    return -1;
}

// 0 when equal; negative when a orders first. n > 0 compares the first n bytes (both must
// hold them), n < 0 the whole buffers.
template <int N> int compare(const Buffer<char, N>& a, const Buffer<char, N>& b, int n = -1)
{
    const int sa = a.length(), sb = b.length();
    if (n == 0 || (sa <= 0 && sb <= 0) || (sa == sb && a.constData() == b.constData()))
        return 0;
    if (sa <= 0)
        return -1;
    if (sb <= 0)
        return 1;
    if (n > 0)
        return std::memcmp(a.constData(), b.constData(), static_cast<std::size_t>(n));
    const int common = sa < sb ? sa : sb;
    const int c = std::memcmp(a.constData(), b.constData(), static_cast<std::size_t>(common));
    if (c)
        return c;
    return sa < sb ? -1 : sa > sb ? 1 : 0;
}

// The bytes as text in the given encoding.
template <int N> String asStr(const Buffer<char, N>& buffer, BinBase base)
{
    return binExport(base, buffer.constData(), buffer.length() > 0 ? buffer.length() : 0);
}

} // namespace ByteBuf

template <int N> bool operator==(const Buffer<char, N>& a, const Buffer<char, N>& b)
{
    return ByteBuf::compare(a, b) == 0;
}
template <int N> bool operator!=(const Buffer<char, N>& a, const Buffer<char, N>& b)
{
    return ByteBuf::compare(a, b) != 0;
}
template <int N> bool operator<(const Buffer<char, N>& a, const Buffer<char, N>& b)
{
    return ByteBuf::compare(a, b) < 0;
}
template <int N> bool operator<=(const Buffer<char, N>& a, const Buffer<char, N>& b)
{
    return ByteBuf::compare(a, b) <= 0;
}
template <int N> bool operator>(const Buffer<char, N>& a, const Buffer<char, N>& b)
{
    return ByteBuf::compare(a, b) > 0;
}
template <int N> bool operator>=(const Buffer<char, N>& a, const Buffer<char, N>& b)
{
    return ByteBuf::compare(a, b) >= 0;
}

} // namespace Vimu
