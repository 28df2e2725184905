// Vimu::File: the library's synchronous file; Vimu::FileMMap: a window of a file mapped
// into memory.
//
// A File owns one descriptor. Copies never share it: copying duplicates the descriptor, so
// each copy closes its own, while both still name one open file (one position, one set of
// byte-range locks: a copy that closes does not drop the locks of the others). Modes are
// bit flags; transfers go straight to the descriptor, without a buffer of ours.
//
//     Vimu::File f(dir / "queue.dat", Vimu::File::omReadWriteAlways);
//     f.seek(0, Vimu::File::seekEnd);
//     f << std::int32_t(7) << Vimu::String("task");     // the byte form below
//     f.seek(0);
//     f >> kind >> name;
//
// The byte form (files of the storage agent): integers little-endian; a String is its byte
// length and its character count as two int32 (-1 and -1 for the null string), then its
// UTF-8 bytes; an Error is its int32 code and then its text as a String. Reading checks a
// stored length against what the file still holds, so a damaged file gives errEOF, never
// a huge allocation.
//
// A FileMMap maps one window of a file; windows start at multiples of 65536 bytes, so the
// view may begin before the requested offset and constData() points into it:
//
//     Vimu::FileMMap map(path);
//     map.mmap(Vimu::File::omRead, 70000, 10);   // view at 65536, 4474 bytes
//     const unsigned char* p = map.constData();  // byte 70000 of the file
//
// Every failure is a Vimu::Error; a system failure carries the Windows number that callers
// compare (2 not found, 5 access denied, 32 in use by an exclusive open, 33 range locked).
#pragma once

#include <vimu/bufstream.h>
#include <vimu/cowbuffer.h>
#include <vimu/error.h>
#include <vimu/global.h>
#include <vimu/path.h>
#include <vimu/string.h>

#include <cstdint>
#include <list>
#include <type_traits>

namespace Vimu {

class VIMU_EXPORT File {
public:
    using Handle = int;
    // Only a negative descriptor is closed: 0 is a file like any other (a process started
    // without standard input gets 0 for its first open).
    static constexpr Handle InvalidHandle = -1;

    // Open mode bits.
    static constexpr int omCreate = 0x0002;         // create a missing file
    static constexpr int omRead = 0x0004;
    static constexpr int omWrite = 0x0008;
    static constexpr int omTruncate = 0x0010;       // with omCreate: always empty; with omWrite: empty an existing file
    static constexpr int omRandomAccess = 0x0200;   // read-ahead hints
    static constexpr int omSequentialScan = 0x0400;
    static constexpr int omWriteThrough = 0x0800;   // each write reaches the disk before it returns
    static constexpr int omShareRead = 0x1000;      // sharing bits: kept for callers, any of
    static constexpr int omShareWrite = 0x2000;     // them means a shared open here
    static constexpr int omShareDelete = 0x4000;
    static constexpr int omExclusive = 0x8000;      // no other open of the file meanwhile (32)
    // A file that this open creates gets owner-only access (0600): for files holding
    // passwords, keys or tokens.
    static constexpr int omPrivate = 0x10000;

    static constexpr int omOpenAlways = omCreate | omRead;                         // 6
    static constexpr int omReadWrite = omRead | omWrite;                           // 12
    static constexpr int omReadWriteAlways = omCreate | omRead | omWrite;          // 14
    static constexpr int omCreateAlways = omCreate | omWrite;                      // 10
    static constexpr int omOverwrite = omCreate | omWrite | omTruncate;            // 26

    // Any other value counts as seekBegin.
    enum SeekMode : int { seekBegin = 0, seekEnd = 1, seekCurrent = 2 };

    // File times are 100 ns units since 1601-01-01 UTC.
    static constexpr std::int64_t ftimeTicksPerSec = 10000000;

    // Windows numbers of the failures that have no errno of their own.
    static constexpr int codeSharingViolation = 32;
    static constexpr int codeLockViolation = 33;

    File() noexcept : zHandle(InvalidHandle) {}
    File(const Path& path, int mode);
    // A duplicate of the descriptor; the caller still closes its own. A negative value is
    // kept as it is (a closed File).
    explicit File(Handle handle);
    File(const File& other);
    File(File&& other) noexcept : zHandle(other.zHandle) { other.zHandle = InvalidHandle; }
    ~File();
    File& operator=(const File& other);
    File& operator=(File&& other) noexcept;

    // An open File is closed first. Failure: the system error with the path; the File is
    // closed.
    void open(const Path& path, int mode);
    bool isOpen() const noexcept { return zHandle >= 0; }
    Handle handle() const noexcept { return zHandle; }
    void close();
    // Negative values are ignored.
    static void close(Handle handle);
    // Negative values come back unchanged.
    static Handle dup(Handle handle, bool inheritable = false);

    // One transfer at the current position; the number of bytes moved (0: end of file).
    unsigned int read(void* buffer, unsigned int length);
    unsigned int write(const void* data, unsigned int length);
    // Makes the written data durable.
    void flush();
    // The new position from the start.
    std::int64_t seek(std::int64_t offset, SeekMode mode = seekBegin);
    std::int64_t tell();
    std::int64_t size() const;
    // The file ends at `size`; the position moves there.
    void resize(std::int64_t size);
    // Byte-range locks that do not wait: a range locked through another open of the file
    // fails at once (33).
    void lock(std::uint64_t offset, std::uint64_t length);
    void unlock(std::uint64_t offset, std::uint64_t length);
    void ftimes(std::uint64_t* access, std::uint64_t* write) const;
    std::uint64_t ftAccess() const;
    std::uint64_t ftWrite() const;

    // One read of up to `count` bytes at the current position.
    Buffer<char, 2048> readBuffer(int count);
    // The whole file from its start.
    Buffer<char, 2048> readAll();
    // errEOF when not every byte was written.
    void writeBuffer(const Buffer<char, 2048>& buffer);
    // The file cut at every `separator` byte (dropped); empty pieces between two separators
    // are empty strings, a last separator adds no empty line. The local encoding is UTF-8
    // here, so utf8 false reads the same way.
    std::list<String> readAsText(bool utf8 = true, char separator = '\n');

    // The byte form.
    File& operator<<(const String& text);
    File& operator>>(String& text);
    File& operator<<(const Error& error);
    File& operator>>(Error& error);
    // Plain values (integers, doubles, records of them) as their bytes; errEOF when fewer
    // bytes moved.
    template <typename V, typename = std::enable_if_t<Internal::isPayloadPlain<V>>>
    File& operator<<(const V& value)
    {
        if (write(&value, sizeof(V)) != sizeof(V))
            throw errEOF();
        return *this;
    }
    template <typename V, typename = std::enable_if_t<Internal::isPayloadPlain<V>>>
    File& operator>>(V& value)
    {
        if (read(&value, sizeof(V)) != sizeof(V))
            throw errEOF();
        return *this;
    }

    // The clock as a file time, in UTC or in local time.
    static std::uint64_t ftimeNow(bool utc = true);
    static std::uint64_t ftimeToLocal(std::uint64_t fileTime);
    // Seconds since 1970-01-01 UTC to a file time and back (truncated towards zero).
    static std::uint64_t toFTime(std::int64_t seconds);
    static std::int64_t fromFTime(std::uint64_t fileTime);

private:
    Handle zHandle;
};

class VIMU_EXPORT FileMMap {
public:
    // Views start at multiples of this.
    static constexpr std::uint64_t granularity = 65536;

    explicit FileMMap(const Path& path);
    ~FileMMap();
    FileMMap(const FileMMap&) = delete;
    FileMMap& operator=(const FileMMap&) = delete;

    // Maps `size` bytes (0: the file's size) from `offset` of an open file (a duplicate is
    // kept). "FileMMap::mmap: isMapped()" (6006) when mapped already; any failure leaves the
    // object unmapped.
    void mmap(const File& file, std::int64_t offset, std::uint64_t size, bool readOnly);
    // Opens the path in `mode`; read-only unless the mode has omWrite.
    void mmap(int mode, std::int64_t offset, std::uint64_t size);
    // Creates the file when missing (omCreate, omRead, and omWrite unless readOnly).
    void mmap(bool truncate, std::int64_t offset, std::uint64_t size, bool readOnly, bool cached);
    // Moves or resizes the window. A writable window past the end of the file extends the
    // file first; a read-only one is refused (6013), as touching it would kill the process.
    // With truncateFile, a window that ends before the end of the file cuts the file there.
    void remap(std::uint64_t size, std::int64_t offset, bool truncateFile = false);
    // "FileMMap::unmap" (6007) when not mapped; closes the file.
    void unmap();
    // Writes the view's changes to the file.
    void flush();

    const unsigned char* constData() const noexcept { return zData; }
    // "FileMMap:readOnly" (6007) for a read-only window.
    unsigned char* data();
    bool isMapped() const noexcept { return zView != nullptr; }
    bool isReadOnly() const noexcept { return zReadOnly; }
    // Counted from the view's start (which may lie before the requested offset).
    std::uint64_t mappedSize() const noexcept { return zMappedSize; }
    const Path& name() const noexcept { return zName; }
    std::int64_t fileSize() const { return zFile.size(); }

private:
    // The first window of a file just opened; size 0 is the file's size.
    void mapOpened(std::int64_t offset, std::uint64_t size);
    // Drops whatever is mapped and closes the file; never throws.
    void release() noexcept;

    Path zName;
    File zFile;
    unsigned char* zData = nullptr;
    void* zView = nullptr;
    std::uint64_t zMappedSize = 0;
    bool zReadOnly = true;
};

} // namespace Vimu
