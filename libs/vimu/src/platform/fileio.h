// File descriptors behind Vimu::File, Vimu::FileMMap and Vimu::AioFile: the open modes of
// the Windows file API as open(2) flags and flock(2) sharing, byte-range locks, file
// times, positioned transfers and memory mappings.
//
// The functions never throw: they return 0 or an errno value, and the caller builds its
// Vimu::Error from that. Every descriptor is opened close-on-exec.
#pragma once

#include <cstdint>

namespace Vimu::Platform {

// Opens with the Vimu::File mode bits. Sharing is a flock(2) on the open file: exclusive
// modes take it exclusively, the others shared, so an exclusive open keeps every other
// open of the file out and is kept out by them. EWOULDBLOCK: the sharing refused the open.
// `createMode` are the permission bits of a file that the open creates.
int fileOpen(const char* path, int mode, unsigned createMode, int& fd);
int fileClose(int fd);
// A new descriptor on the same open file; close-on-exec unless inheritable.
int fileDup(int fd, bool inheritable, int& out);

// One transfer at the current position (interrupted calls are repeated).
int fileRead(int fd, void* buffer, std::uint32_t length, std::uint32_t& done);
int fileWrite(int fd, const void* data, std::uint32_t length, std::uint32_t& done);
// Positioned transfers for the asynchronous file: as many bytes as the file holds up to
// `length` (a read stops early only at the end of the file). A file without positions (a
// pipe, a FIFO) is read or written at its stream position instead, returning with the
// first bytes that come.
int fileReadAt(int fd, void* buffer, std::uint32_t length, std::int64_t offset, std::uint64_t& done);
int fileWriteAt(int fd, const void* data, std::uint32_t length, std::int64_t offset, std::uint64_t& done);

int fileSync(int fd);
// whence: SEEK_SET, SEEK_END or SEEK_CUR; `position` gets the new offset from the start.
int fileSeek(int fd, std::int64_t offset, int whence, std::int64_t& position);
int fileSize(int fd, std::int64_t& size);
int fileTruncate(int fd, std::int64_t size);
// Whether the descriptor is a regular file (whose size bounds what can be read from it).
bool fileIsRegular(int fd);
// Does not wait: a range held through another open of the file fails at once (EAGAIN).
// Locks belong to the open file, so descriptors made by fileDup share them and closing one
// of them keeps them. A length of 0 locks nothing.
int fileLock(int fd, std::uint64_t offset, std::uint64_t length, bool lock);
// File times (100 ns units since 1601-01-01 UTC); either pointer may be null.
int fileTimes(int fd, std::uint64_t* accessTime, std::uint64_t* writeTime);
// Hints for the kernel's read-ahead: random (1) or sequential (2) access.
void fileAdvise(int fd, int pattern);

// Maps `size` bytes from `offset` (a multiple of the page size) shared with the file.
int fileMap(int fd, std::int64_t offset, std::uint64_t size, bool readOnly, void*& view);
int fileUnmap(void* view, std::uint64_t size);
int fileMapSync(void* view, std::uint64_t size);

// Times of the system clock (seconds and nanoseconds since 1970-01-01 UTC) as file times,
// and back.
std::uint64_t fileTimeFromUnix(std::int64_t seconds, long nanoseconds);
void fileTimeToUnix(std::uint64_t fileTime, std::int64_t& seconds, long& nanoseconds);
// The clock and the local time zone in file times.
std::uint64_t fileTimeNow();
// Seconds east of UTC in effect at the given file time.
std::int64_t localOffsetAt(std::uint64_t fileTime);

} // namespace Vimu::Platform
