// The records of a streamed ZIP archive, written once for every writer of the system: the
// program's archive exports and the agent's ZIP download streams.
//
// A streamed archive never seeks back: each entry's local header carries zero sizes and
// flag bit 3, the CRC-32 and sizes follow the data in a data descriptor, and the central
// directory closes the archive. ZIP64 records take over where a 32-bit field could
// overflow. Names are UTF-8 (flag bit 11). All numbers are little-endian.
//
//     Durnavel::Zip::Entry entry;
//     entry.method = Durnavel::Zip::methodDeflate;
//     entry.time = Durnavel::Zip::dosTime(fileTime);
//     entry.nameLength = name.length();
//     unsigned char head[Durnavel::Zip::localHeadSize];
//     write(head, Durnavel::Zip::putLocalHeader(head, entry));   // then the name, the data ...
#pragma once

#include <cstdint>

namespace Durnavel::Zip {

inline constexpr std::uint32_t sigLocal = 0x04034B50;
inline constexpr std::uint32_t sigDescriptor = 0x08074B50;
inline constexpr std::uint32_t sigCentral = 0x02014B50;
inline constexpr std::uint32_t sigZip64End = 0x06064B50;
inline constexpr std::uint32_t sigZip64Locator = 0x07064B50;
inline constexpr std::uint32_t sigEnd = 0x06054B50;

inline constexpr int localHeadSize = 30;
inline constexpr int centralHeadSize = 46;
inline constexpr int zip64ExtraSize = 28;
inline constexpr int descriptorSize = 16;
inline constexpr int descriptor64Size = 24;
inline constexpr int zip64EndSize = 56;
inline constexpr int zip64LocatorSize = 20;
inline constexpr int endSize = 22;

inline constexpr std::uint16_t methodStored = 0;
inline constexpr std::uint16_t methodDeflate = 8;
// Sizes follow the data; the name is UTF-8.
inline constexpr std::uint16_t entryFlags = 0x0008 | 0x0800;
inline constexpr std::uint16_t versionMadeBy = 20;
inline constexpr std::uint16_t versionNeeded = 20;
inline constexpr std::uint16_t versionNeeded64 = 45;
// Above these the 32-bit and 16-bit fields give way to ZIP64 records.
inline constexpr std::uint64_t max32 = 0xFFFFFFFFull;
inline constexpr std::uint64_t maxEntries16 = 0xFFFF;

struct DosTime {
    std::uint16_t time = 0;
    std::uint16_t date = 0;
};

// The MS-DOS time and date of a moment (seconds since 1970) in the process's time zone.
// The format begins in 1980: anything earlier is 1980-01-01 00:00:00, and a moment the
// zone cannot render gives zeros.
DosTime dosTime(std::int64_t secondsSince1970);

// What the records say of one entry.
struct Entry {
    std::uint16_t method = methodStored;
    DosTime time;
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0;
    std::uint64_t uncompressed = 0;
    // Where its local header starts in the archive.
    std::uint64_t offset = 0;
    std::uint16_t nameLength = 0;
    // ZIP64 sizes in the descriptor and the central extra field.
    bool zip64 = false;
};

// Each writer fills `out` (room for the record) and returns the bytes written.

// 30 bytes; with zip64 the sizes read 0xFFFFFFFF and a local ZIP64 extra field of
// zip64ExtraSize follows the name (putLocalZip64Extra).
int putLocalHeader(unsigned char* out, const Entry& entry);
// The local extra field: its sizes are in the descriptor, so they stay zero here.
int putLocalZip64Extra(unsigned char* out);
// 16 bytes, or 24 with zip64.
int putDescriptor(unsigned char* out, const Entry& entry);
// 46 bytes; with zip64 the sizes and offset read 0xFFFFFFFF and putCentralZip64Extra
// follows the name.
int putCentralHeader(unsigned char* out, const Entry& entry);
int putCentralZip64Extra(unsigned char* out, const Entry& entry);
int putZip64End(unsigned char* out, std::uint64_t entries, std::uint64_t directorySize, std::uint64_t directoryOffset);
int putZip64Locator(unsigned char* out, std::uint64_t zip64EndOffset);
// With zip64 the counts read 0xFFFF and the size and offset 0xFFFFFFFF.
int putEnd(unsigned char* out, std::uint64_t entries, std::uint64_t directorySize, std::uint64_t directoryOffset,
           bool zip64);

} // namespace Durnavel::Zip
