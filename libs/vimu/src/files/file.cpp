// Vimu::File and Vimu::FileMMap.
#include <vimu/file.h>

#include "platform/fileio.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace Vimu {

namespace {

// 1970-01-01 00:00:00 UTC as a file time.
constexpr std::uint64_t kEpoch = 116444736000000000ull;

// What a stored length may make us take in one step before the bytes have shown up.
constexpr int kStreamChunk = 1 << 20;

String emptyText() { return String(LatinConst(0, "")); }

Error openError(int code, const Path& path)
{
    if (code == EWOULDBLOCK)
        return Error(File::codeSharingViolation,
                     "The process cannot access the file because it is being used by another process.")
               << *path;
    return Error::lastSysErr(*path, code);
}

[[noreturn]] void throwSys(int code) { throw Error::lastSysErr(String(), code); }

// A text piece of a file in the form readAsText gives it.
String decodeLine(const char* bytes, int length, bool utf8)
{
    if (length <= 0)
        return emptyText();
    return utf8 ? String::fromUtf8(bytes, length) : String::fromLocalMultiByte(bytes, length);
}

} // namespace

// ---- Descriptor ----

File::File(const Path& path, int mode) : zHandle(InvalidHandle) { open(path, mode); }

File::File(Handle handle) : zHandle(handle < 0 ? handle : dup(handle)) {}

File::File(const File& other) : zHandle(dup(other.zHandle)) {}

File::~File()
{
    if (zHandle >= 0)
        Platform::fileClose(zHandle);
}

File& File::operator=(const File& other)
{
    const Handle copy = dup(other.zHandle);
    const Handle old = zHandle;
    zHandle = copy;
    close(old);
    return *this;
}

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        if (zHandle >= 0)
            Platform::fileClose(zHandle);
        zHandle = other.zHandle;
        other.zHandle = InvalidHandle;
    }
    return *this;
}

void File::open(const Path& path, int mode)
{
    // Opening over a held descriptor would lose it for good.
    if (zHandle >= 0)
        close();
    const unsigned createMode = (mode & omPrivate) ? 0600 : 0666;
    int fd = InvalidHandle;
    const int code = Platform::fileOpen(!path ? "" : path->utf8(), mode, createMode, fd);
    if (code) {
        zHandle = InvalidHandle;
        throw openError(code, path);
    }
    zHandle = fd;
}

void File::close()
{
    const Handle old = zHandle;
    zHandle = InvalidHandle;
    close(old);
}

void File::close(Handle handle)
{
    if (handle < 0)
        return;
    if (const int code = Platform::fileClose(handle))
        throwSys(code);
}

File::Handle File::dup(Handle handle, bool inheritable)
{
    if (handle < 0)
        return handle;
    int copy = InvalidHandle;
    if (const int code = Platform::fileDup(handle, inheritable, copy))
        throwSys(code);
    return copy;
}

unsigned int File::read(void* buffer, unsigned int length)
{
    std::uint32_t done = 0;
    if (const int code = Platform::fileRead(zHandle, buffer, length, done))
        throwSys(code);
    return done;
}

unsigned int File::write(const void* data, unsigned int length)
{
    std::uint32_t done = 0;
    if (const int code = Platform::fileWrite(zHandle, data, length, done))
        throwSys(code);
    return done;
}

void File::flush()
{
    if (const int code = Platform::fileSync(zHandle))
        throwSys(code);
}

std::int64_t File::seek(std::int64_t offset, SeekMode mode)
{
    const int whence = mode == seekEnd ? SEEK_END : mode == seekCurrent ? SEEK_CUR : SEEK_SET;
    std::int64_t position = 0;
    if (const int code = Platform::fileSeek(zHandle, offset, whence, position))
        throwSys(code);
    return position;
}

std::int64_t File::tell() { return seek(0, seekCurrent); }

std::int64_t File::size() const
{
    std::int64_t bytes = 0;
    if (const int code = Platform::fileSize(zHandle, bytes))
        throwSys(code);
    return bytes;
}

void File::resize(std::int64_t size)
{
    if (const int code = Platform::fileTruncate(zHandle, size))
        throwSys(code);
    seek(size, seekBegin);
}

void File::lock(std::uint64_t offset, std::uint64_t length)
{
    const int code = Platform::fileLock(zHandle, offset, length, true);
    if (code == EAGAIN || code == EACCES)
        throw Error(codeLockViolation, "The process cannot access the file because another process has locked a "
                                       "portion of the file.");
    if (code)
        throwSys(code);
}

void File::unlock(std::uint64_t offset, std::uint64_t length)
{
    if (const int code = Platform::fileLock(zHandle, offset, length, false))
        throwSys(code);
}

void File::ftimes(std::uint64_t* access, std::uint64_t* write) const
{
    if (const int code = Platform::fileTimes(zHandle, access, write))
        throwSys(code);
}

std::uint64_t File::ftAccess() const
{
    std::uint64_t access = 0;
    ftimes(&access, nullptr);
    return access;
}

std::uint64_t File::ftWrite() const
{
    std::uint64_t write = 0;
    ftimes(nullptr, &write);
    return write;
}

// ---- Whole reads and texts ----

Buffer<char, 2048> File::readBuffer(int count)
{
    Buffer<char, 2048> buffer;
    if (count <= 0)
        return buffer;
    char* room = buffer.reserve(count);
    buffer.setLength(static_cast<int>(read(room, static_cast<unsigned int>(count))));
    return buffer;
}

Buffer<char, 2048> File::readAll()
{
    seek(0, seekBegin);
    const std::int64_t bytes = size();
    if (bytes > INT_MAX)
        throw errOutOfRange("File::readAll: the file does not fit one buffer");
    return readBuffer(static_cast<int>(bytes));
}

void File::writeBuffer(const Buffer<char, 2048>& buffer)
{
    const unsigned int length = static_cast<unsigned int>(buffer.length());
    if (write(buffer.constData(), length) != length)
        throw errEOF();
}

std::list<String> File::readAsText(bool utf8, char separator)
{
    const Buffer<char, 2048> all = readAll();
    const char* bytes = all.constData();
    const int length = all.length();
    std::list<String> lines;
    int start = 0;
    for (int i = 0; i < length; ++i) {
        if (bytes[i] != separator)
            continue;
        lines.push_back(decodeLine(bytes + start, i - start, utf8));
        start = i + 1;
    }
    if (start < length)
        lines.push_back(decodeLine(bytes + start, length - start, utf8));
    return lines;
}

// ---- Byte form ----

File& File::operator<<(const String& text)
{
    std::int32_t counts[2] = {-1, -1};
    if (!text.isNull()) {
        counts[0] = text.size().bytes();
        counts[1] = text.size().chars();
    }
    if (write(counts, sizeof(counts)) != sizeof(counts))
        throw errEOF();
    if (counts[0] > 0) {
        const unsigned int length = static_cast<unsigned int>(counts[0]);
        // A text cut short would read back as a different record; it is a failure too.
        if (write(text.constData(), length) != length)
            throw errEOF();
    }
    return *this;
}

File& File::operator>>(String& text)
{
    std::int32_t counts[2];
    if (read(counts, sizeof(counts)) != sizeof(counts))
        throw errEOF();
    const std::int32_t length = counts[0];
    if (length < 0) {
        text = String();
        return *this;
    }
    if (length == 0) {
        text = emptyText();
        return *this;
    }
    // The length comes from the file: it may be damaged, so nothing is taken on its word.
    // A regular file tells how much it still holds; other files are read in steps, and the
    // room grows only with bytes that have arrived.
    if (Platform::fileIsRegular(zHandle)) {
        const std::int64_t left = size() - tell();
        if (length > left) {
            text = String();
            throw errEOF();
        }
    }
    std::vector<unsigned char> bytes;
    int have = 0;
    while (have < length) {
        const int step = length - have < kStreamChunk ? length - have : kStreamChunk;
        bytes.resize(static_cast<std::size_t>(have + step));
        const unsigned int got = read(bytes.data() + have, static_cast<unsigned int>(step));
        if (got == 0)
            break;
        have += static_cast<int>(got);
    }
    if (have < length) {
        text = String();
        throw errEOF();
    }
    // The characters are counted from the bytes: a stored count that disagrees would make a
    // String whose size lies about its text.
    StrCur end;
    try {
        while (end.bytes() < length)
            if (end.next(bytes.data(), length, false) == Char(Char::EndOfString))
                break;
    } catch (const Error&) {
        text = String();
        throw;
    }
    if (end.bytes() != length) {
        text = String();
        throw errBadCharacter("File >> String: the text ends inside a character");
    }
    text = String(bytes.data(), end);
    return *this;
}

File& File::operator<<(const Error& error)
{
    const std::int32_t code = error.code();
    *this << code;
    return *this << error.msg();
}

File& File::operator>>(Error& error)
{
    std::int32_t code;
    *this >> code;
    String text;
    *this >> text;
    error = Error(code, text);
    return *this;
}

// ---- Times ----

std::uint64_t File::ftimeNow(bool utc)
{
    const std::uint64_t now = Platform::fileTimeNow();
    return utc ? now : ftimeToLocal(now);
}

std::uint64_t File::ftimeToLocal(std::uint64_t fileTime)
{
    const std::int64_t offset = Platform::localOffsetAt(fileTime) * ftimeTicksPerSec;
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(fileTime) + offset);
}

std::uint64_t File::toFTime(std::int64_t seconds)
{
    // A moment before 1601 or past the last file time keeps to the nearest end of the range
    // instead of wrapping to a time of the other end.
    std::int64_t ticks = 0;
    std::int64_t fileTime = 0;
    if (__builtin_mul_overflow(seconds, static_cast<std::int64_t>(ftimeTicksPerSec), &ticks) ||
        __builtin_add_overflow(static_cast<std::int64_t>(kEpoch), ticks, &fileTime))
        return seconds < 0 ? 0 : static_cast<std::uint64_t>(INT64_MAX);
    return fileTime < 0 ? 0 : static_cast<std::uint64_t>(fileTime);
}

std::int64_t File::fromFTime(std::uint64_t fileTime)
{
    const double ticks = static_cast<double>(static_cast<std::int64_t>(fileTime) - static_cast<std::int64_t>(kEpoch));
    return static_cast<std::int64_t>(ticks * 1e-7);
}

// ---- Mapped windows ----

FileMMap::FileMMap(const Path& path) : zName(path) {}

FileMMap::~FileMMap() { release(); }

void FileMMap::release() noexcept
{
    if (zView)
        Platform::fileUnmap(zView, zMappedSize);
    zView = nullptr;
    zData = nullptr;
    zMappedSize = 0;
    if (zFile.isOpen()) {
        try {
            zFile.close();
        } catch (const Error&) {
            // The descriptor is gone whatever close says; there is nothing left to undo.
        }
    }
}

void FileMMap::mmap(const File& file, std::int64_t offset, std::uint64_t size, bool readOnly)
{
    if (isMapped())
        throw errObjectIsOpened("FileMMap::mmap: isMapped()");
    try {
        zFile = file;
    } catch (const Error&) {
        release();
        throw;
    }
    zReadOnly = readOnly;
    mapOpened(offset, size);
}

void FileMMap::mmap(int mode, std::int64_t offset, std::uint64_t size)
{
    if (isMapped())
        throw errObjectIsOpened("FileMMap::mmap: isMapped()");
    try {
        zFile.open(zName, mode);
    } catch (const Error&) {
        release();
        throw;
    }
    zReadOnly = !(mode & File::omWrite);
    mapOpened(offset, size);
}

void FileMMap::mapOpened(std::int64_t offset, std::uint64_t size)
{
    try {
        if (size == 0)
            size = static_cast<std::uint64_t>(zFile.size());
    } catch (const Error&) {
        release();
        throw;
    }
    // remap lets go of everything itself when it fails.
    remap(size, offset, false);
}

void FileMMap::mmap(bool truncate, std::int64_t offset, std::uint64_t size, bool readOnly, bool cached)
{
    int mode = File::omCreate | File::omRead;
    if (!readOnly)
        mode |= File::omWrite;
    if (truncate)
        mode |= File::omTruncate;
    if (!cached)
        mode |= File::omWriteThrough;
    mmap(mode, offset, size);
}

void FileMMap::remap(std::uint64_t size, std::int64_t offset, bool truncateFile)
{
    try {
        if (!zFile.isOpen())
            throw errObjectIsClosed("FileMMap::remap");
        if (offset < 0)
            throw errInvalidArgument("FileMMap::remap: negative offset");
        const std::uint64_t delta = static_cast<std::uint64_t>(offset) % granularity;
        const std::int64_t viewOffset = offset - static_cast<std::int64_t>(delta);
        const std::uint64_t grown = size + delta;
        if (zView)
            flush();
        const std::uint64_t end = static_cast<std::uint64_t>(viewOffset) + grown;
        std::uint64_t fileEnd = static_cast<std::uint64_t>(zFile.size());
        if (truncateFile && end < fileEnd) {
            if (zView) {
                void* old = zView;
                const std::uint64_t oldSize = zMappedSize;
                zView = nullptr;
                zData = nullptr;
                zMappedSize = 0;
                if (const int code = Platform::fileUnmap(old, oldSize))
                    throw Error::lastSysErr(String(), code);
            }
            zFile.resize(static_cast<std::int64_t>(end));
            fileEnd = end;
        }
        // Pages of a mapping past the end of its file kill the process when touched, so the
        // window must lie inside the file: a writable one makes the file long enough first.
        if (end > fileEnd) {
            if (zReadOnly)
                throw errOutOfRange("FileMMap::remap: the window lies past the end of the file");
            zFile.resize(static_cast<std::int64_t>(end));
        }
        void* view = nullptr;
        if (const int code = Platform::fileMap(zFile.handle(), viewOffset, grown, zReadOnly, view))
            throw Error::lastSysErr(String(), code);
        if (zView)
            Platform::fileUnmap(zView, zMappedSize);
        zView = view;
        zMappedSize = grown;
        zData = static_cast<unsigned char*>(view) + delta;
    } catch (const Error& failure) {
        Error withName(failure);
        release();
        withName << *zName;
        throw withName;
    }
}

void FileMMap::unmap()
{
    if (!isMapped())
        throw errObjectIsClosed("FileMMap::unmap");
    release();
}

void FileMMap::flush()
{
    if (!zView)
        throwSys(EINVAL);
    if (const int code = Platform::fileMapSync(zView, zMappedSize))
        throwSys(code);
}

unsigned char* FileMMap::data()
{
    if (zReadOnly)
        throw errObjectIsClosed("FileMMap:readOnly");
    return zData;
}

} // namespace Vimu
