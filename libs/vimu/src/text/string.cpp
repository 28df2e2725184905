// String storage: where the bytes live, construction, copy-on-write and the editing
// members that keep sizes and positions right.
#include <vimu/string.h>

#include <vimu/error.h>

#include "text/strutil_p.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace Vimu {

using Block = CowBuffer<unsigned char>;

namespace {

constexpr StrCur kNull(-1);
constexpr unsigned int kEndOfString = Char::EndOfString;

constexpr const char* kTooLong = "String: text too long";

} // namespace

// ---- Construction and assignment ----

String::String() noexcept : zBlock(nullptr), zStart(), zSize(kNull) {}

String::String(const LatinConst& latin) : String()
{
    if (latin.get() && latin.size() >= 0)
        initBytes(reinterpret_cast<const unsigned char*>(latin.get()), StrCur(latin.size()));
}

String::String(const char* utf8) : String()
{
    if (!utf8)
        return;
    bool latin;
    const int n = Internal::strlen(utf8, latin);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(utf8);
    initBytes(bytes, latin ? StrCur(n) : StrCur::size(bytes, n, -1));
}

String::String(const unsigned char* utf8, int length) : String()
{
    if (!utf8)
        return;
    if (length == 0) {
        zSize = StrCur();
        return;
    }
    initBytes(utf8, StrCur::size(utf8, length, -1));
}

void String::zInitBytes(const unsigned char* utf8, const StrCur& size)
{
    if (size.bytes() < 0)
        return;
    if (size.bytes() == 0) {
        zSize = StrCur();
        return;
    }
    // No bytes to take from: the null string rather than a read through null.
    if (!utf8)
        return;
    initBytes(utf8, size);
}

String::String(const Char* chars, int count) : String()
{
    zSize = StrCur();
    if (!chars || count == 0)
        return;
    if (count < 0) {
        count = 0;
        while (chars[count].ucs() != 0)
            ++count;
        if (count == 0)
            return;
    }
    const int room = Internal::checkedBytes(4LL * count, kTooLong);
    if (room > 60)
        zBlock = Block::create(static_cast<std::uint64_t>(room) + 1);
    unsigned char* out = zBlock ? zBlock->data() : zLocal;
    int bytes = 0;
    for (int i = 0; i < count; ++i)
        bytes += chars[i].utf8(out + bytes);
    zSize = StrCur(count, bytes);
    writeEOS();
}

String::String(Char ch, int count) : String()
{
    zSize = StrCur();
    if (count <= 0)
        return;
    if (ch.ucs() == kEndOfString) {
        alloc(count);
        zSize = StrCur(count);
        writeEOS();
        return;
    }
    const int bytes = Internal::checkedBytes(static_cast<long long>(count) * ch.chnum(), kTooLong);
    alloc(bytes);
    Internal::fill(zBlock ? zBlock->data() : zLocal, count, ch.ucs());
    zSize = StrCur(count, bytes);
    writeEOS();
}

String::String(int capacity) : String()
{
    zSize = StrCur();
    if (capacity >= cacheSize)
        zBlock = Block::create(static_cast<std::uint64_t>(Internal::checkedBytes(capacity, kTooLong)) + 1);
}

String::String(const CowBuffer<unsigned char>* block, const StrCur& start, const StrCur& size)
    : zBlock(const_cast<Block*>(block)), zStart(start), zSize(size)
{
}

String& String::operator=(const String& other)
{
    if (this == &other)
        return *this;
    if (other.zBlock || other.isNull()) {
        Block* old = zBlock;
        if (other.zBlock)
            other.zBlock->share();
        zBlock = other.zBlock;
        zStart = other.zStart;
        zSize = other.zSize;
        Block::release(old);
        return *this;
    }
    // Local text: this String keeps its own storage and takes the bytes.
    zStart = StrCur();
    zSize = StrCur();
    alloc(other.zSize.bytes());
    std::memcpy((zBlock ? zBlock->data() : zLocal), other.zLocal, static_cast<std::size_t>(other.zSize.bytes()));
    zSize = other.zSize;
    writeEOS();
    return *this;
}

String& String::operator=(String&& other) noexcept
{
    if (this == &other)
        return *this;
    Block::release(zBlock);
    zBlock = other.zBlock;
    zStart = other.zStart;
    zSize = other.zSize;
    if (!zBlock && zSize.bytes() >= 0) {
        std::memcpy(zLocal, other.zLocal, static_cast<std::size_t>(zSize.bytes()));
        zLocal[zSize.bytes()] = 0;
    }
    other.zBlock = nullptr;
    other.zStart = StrCur();
    other.zSize = kNull;
    return *this;
}

String String::fromUtf8(const char* utf8, int length)
{
    return String(reinterpret_cast<const unsigned char*>(utf8), length);
}

const String& String::empty()
{
    static const String nullString;
    return nullString;
}

// ---- Storage ----

void String::writeEOS() noexcept
{
    if (zSize.bytes() < 0)
        return;
    const int end = zStart.bytes() + zSize.bytes();
    if (zBlock) {
        if (static_cast<std::uint64_t>(end) < zBlock->capacity())
            zBlock->data()[end] = 0;
    } else if (end < cacheSize) {
        zLocal[end] = 0;
    }
}

void String::initBytes(const unsigned char* bytes, const StrCur& size)
{
    if (size.bytes() < 0) {
        zStart = StrCur();
        zSize = kNull;
        return;
    }
    zStart = StrCur();
    zSize = StrCur();
    alloc(size.bytes());
    std::memcpy(zBlock ? zBlock->data() : zLocal, bytes, static_cast<std::size_t>(size.bytes()));
    zSize = size;
    writeEOS();
}

void String::makePrivate()
{
    if (!zBlock)
        return;
    int offset = zStart.bytes();
    Block::makePrivate(zBlock, zLocal, cacheSize, offset, std::max(zSize.bytes(), 0));
    if (offset == 0)
        zStart = StrCur();
}

void String::makeRoom(int n, bool keep)
{
    if (capacity() >= n) {
        makePrivate();
        // Making a shared block private may bring short text home to the local buffer,
        // which can be smaller than the room the block offered.
        if (capacity() >= n)
            return;
    }
    bufallo(n + 1, keep, false);
}

void String::bufallo(int length, bool keep, bool forceBlock)
{
    const int size = std::max(zSize.bytes(), 0);
    if (length > cacheSize || forceBlock) {
        if (!zBlock) {
            Block* block = Block::create(static_cast<std::uint64_t>(length));
            if (keep) {
                const std::uint64_t n = std::min<std::uint64_t>({static_cast<std::uint64_t>(size) + 1,
                                                                 static_cast<std::uint64_t>(cacheSize), block->capacity()});
                std::memcpy(block->data(), zLocal, static_cast<std::size_t>(n));
            }
            zBlock = block;
        } else {
            int offset = zStart.bytes();
            Block::makePrivateWithRoom(zBlock, offset, keep ? size : 0);
            if (zBlock->capacity() < static_cast<std::uint64_t>(length))
                zBlock->reserve(static_cast<std::uint64_t>(offset) + static_cast<std::uint64_t>(length), true);
            if (keep && offset)
                std::memmove(zBlock->data(), zBlock->data() + offset, static_cast<std::size_t>(size));
        }
    } else if (zBlock) {
        if (keep) {
            int offset = zStart.bytes();
            // A shared block hands its bytes over into the local buffer (and is let go);
            // a private one is copied from here.
            Block::makePrivate(zBlock, zLocal, cacheSize, offset, size);
            if (zBlock) {
                const std::uint64_t cap = zBlock->capacity();
                const std::uint64_t avail = cap > static_cast<std::uint64_t>(offset) ? cap - offset : 0;
                const std::size_t n = static_cast<std::size_t>(
                    std::min<std::uint64_t>({static_cast<std::uint64_t>(size) + 1, avail, static_cast<std::uint64_t>(cacheSize)}));
                std::memcpy(zLocal, zBlock->data() + offset, n);
            }
        }
        Block::release(zBlock);
    }
    zStart = StrCur();
}

unsigned char* String::data()
{
    makePrivate();
    const int size = std::max(zSize.bytes(), 0);
    if (capacity() < size)
        realloc(size);
    writeEOS();
    return (zBlock ? zBlock->data() : zLocal) + zStart.bytes();
}

const char* String::utf8() const
{
    if (isNull())
        return nullptr;
    ensureEOS();
    return reinterpret_cast<const char*>(constData());
}

const String& String::ensureEOS() const
{
    if (isNull())
        return *this;
    const int end = zStart.bytes() + zSize.bytes();
    if (zBlock) {
        if (static_cast<std::uint64_t>(end) < zBlock->capacity() && zBlock->data()[end] == 0)
            return *this;
    } else if (end < cacheSize && zLocal[end] == 0) {
        return *this;
    }
    // The text stays the same; only where it lives may change.
    const_cast<String*>(this)->data();
    return *this;
}

const String& String::castToDynamic() const
{
    if (isNull())
        return *this;
    String* self = const_cast<String*>(this);
    // Room for the terminator too: an empty text still gets a usable array.
    self->bufallo(std::max(zSize.bytes(), 0) + 1, true, true);
    self->writeEOS();
    return *this;
}

void String::clear() noexcept
{
    zStart = StrCur();
    zSize = kNull;
}

// ---- Access ----

Char String::operator[](const StrCur& at) const
{
    if (at.chars() < 0 || at.bytes() < 0 || at.bytes() >= zSize.bytes())
        return Char(kEndOfString);
    StrCur pos = at;
    return pos.next(constData(), zSize.bytes(), isLatin());
}

Char String::at(int index) const
{
    if (index < 0 || index >= zSize.chars())
        return Char(kEndOfString);
    const bool latin = isLatin();
    const StrCur pos = latin ? StrCur(index) : StrCur().winded(constData(), index, zSize.bytes(), false);
    return (*this)[pos];
}

// ---- Editing ----

void String::move(StrCur& delta, StrCur& at, bool)
{
    if (delta.bytes() == 0)
        return;
    if (isNull())
        zSize = StrCur();
    if (at.bytes() > zSize.bytes() || at.chars() > zSize.chars())
        at = zSize;
    if (at.bytes() < 0 || at.chars() < 0)
        at = StrCur();
    if (delta.bytes() < 0 && -delta.bytes() > at.bytes())
        delta = StrCur() - at;
    const int old = zSize.bytes();
    if (delta.bytes() > 0) {
        realloc(Internal::checkedBytes(static_cast<long long>(old) + delta.bytes(), kTooLong));
        unsigned char* p = (zBlock ? zBlock->data() : zLocal) + zStart.bytes();
        std::memmove(p + at.bytes() + delta.bytes(), p + at.bytes(), static_cast<std::size_t>(old - at.bytes()));
        zSize += delta;
        writeEOS();
    } else {
        makePrivate();
        unsigned char* p = (zBlock ? zBlock->data() : zLocal) + zStart.bytes();
        const int gap = -delta.bytes();
        std::memmove(p + at.bytes() - gap, p + at.bytes(), static_cast<std::size_t>(old - at.bytes()));
        zSize += delta;
        writeEOS();
        realloc(zSize.bytes());
    }
}

void String::insertBytes(StrCur at, const unsigned char* bytes, const StrCur& size)
{
    if (size.bytes() <= 0)
        return;
    // Appending to text that this String holds alone, with room behind it: the common case
    // of building a text piece by piece.
    if (at == zSize && !isNull() && (!zBlock || zBlock->references() == 1)) {
        unsigned char* storage = zBlock ? zBlock->data() : zLocal;
        const std::uint64_t total = zBlock ? zBlock->capacity() : static_cast<std::uint64_t>(cacheSize);
        const int end = zStart.bytes() + zSize.bytes();
        if (static_cast<std::uint64_t>(end) + static_cast<std::uint64_t>(size.bytes()) < total) {
            std::memmove(storage + end, bytes, static_cast<std::size_t>(size.bytes()));
            storage[end + size.bytes()] = 0;
            zSize += size;
            return;
        }
    }
    // Bytes out of this String's own storage would move under the copy: take them first.
    const unsigned char* lo = zBlock ? zBlock->data() : zLocal;
    const unsigned char* hi = lo + (zBlock ? zBlock->capacity() : static_cast<std::uint64_t>(cacheSize));
    if (!std::less<const unsigned char*>()(bytes, lo) && std::less<const unsigned char*>()(bytes, hi)) {
        const String copy(bytes, size);
        insertBytes(at, copy.constData(), copy.size());
        return;
    }
    StrCur delta = size;
    move(delta, at, false);
    std::memcpy((zBlock ? zBlock->data() : zLocal) + zStart.bytes() + at.bytes(), bytes, static_cast<std::size_t>(size.bytes()));
}

String& String::insert(StrCur at, const String& text)
{
    if (text.isEmpty())
        return *this;
    if (&text == this) {
        const String copy(text);
        return insert(at, copy);
    }
    insertBytes(at, text.constData(), text.zSize);
    return *this;
}

String& String::insert(StrCur at, Char ch)
{
    unsigned char seq[4];
    const int n = ch.utf8(seq);
    insertBytes(at, seq, StrCur(1, n));
    return *this;
}

String& String::zAppend(const String& text)
{
    if (&text == this)
        return insert(zSize, text);
    if (!text.isEmpty())
        insertBytes(isNull() ? StrCur() : zSize, text.constData(), text.zSize);
    return *this;
}

String& String::append(Char ch) { return insert(isNull() ? StrCur() : zSize, ch); }

String& String::prepend(const String& text) { return insert(StrCur(), text); }

String& String::prepend(Char ch) { return insert(StrCur(), ch); }

String& String::operator<<(char ch) { return append(Char(LatinChar(ch))); }

String& String::operator<<(const char* latin)
{
    if (!latin)
        return *this;
    // 7-bit text is taken as it is; anything else is counted as UTF-8 so that the size
    // never claims one-byte characters for multi-byte ones.
    bool isLatinText;
    const int n = Internal::strlen(latin, isLatinText);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(latin);
    insertBytes(isNull() ? StrCur() : zSize, bytes, isLatinText ? StrCur(n) : StrCur::size(bytes, n, -1));
    return *this;
}

String& String::operator<<(const LatinConst& latin)
{
    if (latin.get() && latin.size() > 0)
        insertBytes(isNull() ? StrCur() : zSize, reinterpret_cast<const unsigned char*>(latin.get()), StrCur(latin.size()));
    return *this;
}

String& String::operator<<(const Char* chars)
{
    if (chars)
        append(String(chars, -1));
    return *this;
}

String& String::operator<<(const wchar_t* text)
{
    if (text)
        append(String(text, -1));
    return *this;
}

String String::operator+(const String& text) const
{
    String result(*this);
    result.append(text);
    return result;
}

String& String::erase(const StrCur& from, const StrCur& count)
{
    if (isEmpty())
        return *this;
    if (from.chars() < 0 || from.bytes() < 0 || from.bytes() >= zSize.bytes() || from.chars() >= zSize.chars())
        return *this;
    StrCur n = count;
    if (n.bytes() <= 0 || n.chars() <= 0)
        return *this;
    if (n.bytes() > zSize.bytes() - from.bytes() || n.chars() > zSize.chars() - from.chars())
        n = zSize - from;
    if (from + n == zSize) {
        zSize = from;
        return *this;
    }
    if (from == StrCur() && zBlock) {
        // The head goes without moving a byte.
        zStart += n;
        zSize -= n;
        return *this;
    }
    StrCur delta = StrCur() - n;
    StrCur at = from + n;
    move(delta, at, false);
    return *this;
}

String& String::setCh(StrCur at, Char ch)
{
    if (isNull() || at.chars() < 0 || at.bytes() < 0 || at.bytes() >= zSize.bytes())
        return *this;
    unsigned char seq[4];
    const int n = ch.utf8(seq);
    int m = isLatin() ? 1 : StrCur::chnum(constData()[at.bytes()]);
    m = std::min(m, zSize.bytes() - at.bytes());
    if (n > m) {
        StrCur delta(0, n - m);
        StrCur pos = at;
        move(delta, pos, false);
    } else if (n < m) {
        StrCur delta(0, n - m);
        StrCur pos(at.chars(), at.bytes() + m);
        move(delta, pos, false);
    }
    std::memcpy(data() + at.bytes(), seq, static_cast<std::size_t>(n));
    return *this;
}

String& String::truncate(int chars)
{
    if (isNull() || chars >= zSize.chars())
        return *this;
    if (chars < 0)
        chars = 0;
    zSize = isLatin() ? StrCur(chars) : StrCur(chars, constData(), zSize.bytes());
    return *this;
}

String& String::truncate(const StrCur& at)
{
    if (isNull() || at.chars() < 0 || at.bytes() < 0 || at.chars() >= zSize.chars() || at.bytes() > zSize.bytes())
        return *this;
    zSize = at;
    return *this;
}

String& String::chop(int n)
{
    if (n <= 0 || isNull())
        return *this;
    if (n >= zSize.chars()) {
        zSize = StrCur();
        return *this;
    }
    return truncate(zSize.chars() - n);
}

String String::mid(int from, int count) const
{
    if (isNull())
        return String();
    StrCur start;
    StrCur length;
    if (!Internal::midRange(constData(), zSize, from, count, start, length))
        return String();
    return part(start, length);
}

String String::part(StrCur from, StrCur count, bool) const
{
    if (isNull() || from.chars() >= zSize.chars())
        return String();
    if (from.chars() < 0 || from.bytes() < 0)
        from = StrCur();
    if (from.bytes() > zSize.bytes())
        return String();
    if (count.chars() < 0 || count.bytes() < 0 || count.chars() > zSize.chars() - from.chars()
        || count.bytes() > zSize.bytes() - from.bytes())
        count = zSize - from;
    if (zBlock) {
        zBlock->share();
        return String(zBlock, zStart + from, count);
    }
    String result;
    result.initBytes(zLocal + from.bytes(), count);
    return result;
}

} // namespace Vimu
