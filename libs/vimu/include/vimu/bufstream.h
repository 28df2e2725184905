// Payload streams: the one byte encoding of queue messages, framed network packets and the
// storage protocols.
//
// BufIn appends values to a Buffer<char, N>; BufOut reads them back from the front. The
// encoding is a wire format shared with peers built elsewhere, so it is fixed: values lie as
// in memory on a little-endian machine, with no filler and no alignment.
//
//   plain value   its bytes: 4 for a 32-bit integer, 8 for a 64-bit one or a double, the
//                 whole size of a record of them
//   string        counted form (the default): int32 minus the byte length (-1 for an empty
//                 or null string), int32 character count (0 empty, -1 null), the UTF-8 bytes;
//                 zero-terminated form: int32 byte length + 1, the bytes, one 0 byte
//   error         int32 code, then the text in the counted form
//
//     Vimu::Buffer<char, 1024> packet;
//     Vimu::BufIn<1024> in(packet);
//     in << std::int32_t(7) << Vimu::String("name");
//     Vimu::BufOut<1024> out(packet);
//     std::int32_t kind;
//     Vimu::String name;
//     out >> kind >> name;
//
// Widths on the wire are the format's, not this platform's: the format was made where `long`
// and `wchar_t` have other sizes, so a field is written through a fixed-width type
// (std::int32_t, std::int64_t...). `long` is std::int64_t here and takes 8 bytes.
//
// Everything read comes from a peer: a read that needs more bytes than remain, a length
// beyond the payload, or text that is not well-formed UTF-8 throws errNetProtocolViolated
// (6106) and leaves the read position where it was, so a bad length never allocates.
#pragma once

#include <vimu/cowbuffer.h>
#include <vimu/error.h>
#include <vimu/global.h>
#include <vimu/string.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace Vimu {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the payload encoding is little-endian");
static_assert(sizeof(int) == 4 && sizeof(long long) == 8 && sizeof(short) == 2, "payload integer widths");
static_assert(sizeof(float) == 4 && sizeof(double) == 8, "payload floating-point widths");

namespace Internal {

// A value that goes on the wire byte for byte. Pointers, arrays and text-like values are not
// plain: they would send an address or skip the string encoding (`in << "abc"` writes a
// string). wchar_t and long double differ in width from the format's, so they are refused.
template <typename V>
inline constexpr bool isPayloadPlain =
    std::is_trivially_copyable_v<V> && !std::is_pointer_v<V> && !std::is_array_v<V> &&
    !std::is_member_pointer_v<V> && !std::is_convertible_v<V, String> &&
    !std::is_same_v<std::remove_cv_t<V>, wchar_t> && !std::is_same_v<std::remove_cv_t<V>, long double>;

// The string encodings over raw bytes; `pos` moves past what was read only on success.
// Reads one string in either form.
VIMU_EXPORT String payloadString(const char* data, int length, int& pos);
// Reads one error: its code, then its text in either string form.
VIMU_EXPORT Error payloadError(const char* data, int length, int& pos);
// The bytes at `pos` when `n` of them remain; throws errNetProtocolViolated otherwise.
VIMU_EXPORT const char* payloadTake(const char* data, int length, int& pos, int n);

// A String of payload bytes. Without a size the bytes are counted as UTF-8 up to the first 0
// byte or the end; a size is taken as given, and one longer than the bytes (or negative)
// gives the null string. No bytes give the null string. The bytes are copied.
VIMU_EXPORT String stringFromBytes(const char* data, int length, const StrCur* size = nullptr);

} // namespace Internal

// A String from a byte buffer, by the rules of Internal::stringFromBytes.
template <int N> String stringFromBuffer(const Buffer<char, N>& buffer, const StrCur* size = nullptr)
{
    return Internal::stringFromBytes(buffer.constData(), buffer.length(), size);
}

// The writing stream: appends to a buffer it does not own.
template <int N, typename T = char> class BufIn {
    static_assert(std::is_same_v<T, char>, "payloads are bytes");

public:
    using Buf = Buffer<T, N>;

    explicit BufIn(Buf& buffer) noexcept : zBuffer(&buffer), zElementSize(-1), zCountPos(-1) {}
    explicit BufIn(Buf* buffer) noexcept : zBuffer(buffer), zElementSize(-1), zCountPos(-1) {}

    // The counted form by default; `zeroTerminated` writes the form that C peers read.
    BufIn& putString(const String& text, bool zeroTerminated = false)
    {
        const int bytes = text.isNull() ? 0 : text.size().bytes();
        if (zeroTerminated) {
            const std::int32_t length = bytes + 1;
            zPutData(&length, sizeof(length));
            zBuffer->append(reinterpret_cast<const T*>(text.constData()), bytes);
            const T zero = 0;
            zPutData(&zero, sizeof(zero));
            return *this;
        }
        const std::int32_t length = bytes > 0 ? -bytes : -1;
        const std::int32_t count = text.isNull() ? -1 : text.size().chars();
        zPutData(&length, sizeof(length));
        zPutData(&count, sizeof(count));
        if (bytes > 0)
            zPutData(text.constData(), bytes);
        return *this;
    }
    // The same as putString, zero-terminated unless told otherwise: the short name is what
    // the packet writers of the framed protocol use.
    BufIn& putStr(const String& text, bool zeroTerminated = true) { return putString(text, zeroTerminated); }
    BufIn& operator<<(const String& text) { return putString(text, false); }
    // A UTF-8 text goes out as a string (an Error could be made of it too).
    BufIn& operator<<(const char* text) { return putString(String(text), false); }

    BufIn& putError(const Error& error)
    {
        const std::int32_t code = error.code();
        zPutData(&code, sizeof(code));
        return putString(error.msg(), false);
    }
    BufIn& operator<<(const Error& error) { return putError(error); }

    template <typename V, std::enable_if_t<Internal::isPayloadPlain<V>, int> = 0> BufIn& operator<<(const V& value)
    {
        zPutData(&value, static_cast<int>(sizeof(V)));
        return *this;
    }

    // Appends n raw bytes; a null source only counts them into an open array.
    void zPutData(const void* source, int n)
    {
        if (zElementSize >= 0) {
            if (n != zElementSize)
                throw Error(Error::codeInvalidArgument, "Array element has different size");
            T* bytes = zBuffer->data();
            std::int32_t count;
            std::memcpy(&count, bytes + zCountPos, sizeof(count));
            count += zElementSize;
            std::memcpy(bytes + zCountPos, &count, sizeof(count));
        }
        if (source)
            zBuffer->append(static_cast<const T*>(source), n);
    }

    // Makes the buffer's bytes writable and closes the open array.
    void endArray()
    {
        zBuffer->data();
        zElementSize = -1;
        zCountPos = -1;
    }
    void clear() noexcept { zBuffer->clear(); }
    Buf* data() const noexcept { return zBuffer; }

private:
    Buf* zBuffer;
    std::int32_t zElementSize;
    std::int32_t zCountPos;
};

// The reading stream: reads a buffer it does not own from the front, without changing it.
template <int N, typename T = char> class BufOut {
    static_assert(std::is_same_v<T, char>, "payloads are bytes");

public:
    using Buf = Buffer<T, N>;

    explicit BufOut(const Buf& buffer) noexcept : zBuffer(&buffer), zPos(0) {}
    explicit BufOut(const Buf* buffer) noexcept : zBuffer(buffer), zPos(0) {}
    // The stream keeps a pointer: a temporary buffer would be gone before the first read.
    BufOut(const Buf&&) = delete;

    // One string of either form.
    String string() { return Internal::payloadString(zBuffer->constData(), zBuffer->length(), zPos); }
    String str() { return string(); }
    BufOut& operator>>(String& text)
    {
        text = string();
        return *this;
    }
    Error error() { return Internal::payloadError(zBuffer->constData(), zBuffer->length(), zPos); }
    BufOut& operator>>(Error& error)
    {
        error = this->error();
        return *this;
    }
    // A plain value, copied out (payload values are not aligned).
    template <typename V, std::enable_if_t<Internal::isPayloadPlain<V>, int> = 0> BufOut& operator>>(V& value)
    {
        std::memcpy(&value, zGetData(static_cast<int>(sizeof(V))), sizeof(V));
        return *this;
    }

    // Both take the next n bytes and move past them; the bytes need not be aligned.
    const T* operator+=(int n) { return zGetData(n); }
    const T* operator-=(int n) { return zGetData(n); }

    // The next n bytes; throws errNetProtocolViolated (empty text), position unchanged, when
    // fewer remain or the buffer is empty.
    const T* zGetData(int n) { return Internal::payloadTake(zBuffer->constData(), zBuffer->length(), zPos, n); }

    // True while bytes remain.
    explicit operator bool() const noexcept { return zPos < zBuffer->length(); }
    int remainSize() const noexcept { return zBuffer->length() - zPos; }
    int pos() const noexcept { return zPos; }

    // The next n bytes as a part of the buffer (a block is shared, not copied).
    Buf partData(int n)
    {
        const int at = zPos;
        zGetData(n);
        return zBuffer->mid(at, n);
    }
    // The bytes from the position to the end; the position moves to the end when asked.
    Buf remainData(bool moveToEnd = true)
    {
        Buf rest = zBuffer->mid(zPos);
        if (moveToEnd)
            zPos = zBuffer->length();
        return rest;
    }
    // Moves the position; outside the buffer it throws errOutOfRange and stays.
    void seek(int delta)
    {
        const long long to = static_cast<long long>(zPos) + delta;
        if (to < 0 || to > zBuffer->length())
            throw errOutOfRange();
        zPos = static_cast<int>(to);
    }
    void setToEnd() noexcept { zPos = zBuffer->length(); }
    const Buf* data() const noexcept { return zBuffer; }

private:
    const Buf* zBuffer;
    std::int32_t zPos;
};

} // namespace Vimu
