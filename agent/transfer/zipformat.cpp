#include "transfer/zipformat.h"

#include <vimu/datetime.h>
#include <vimu/error.h>

namespace Durnavel::Zip {

namespace {

class Put {
public:
    explicit Put(unsigned char* out) : zOut(out) {}
    Put& u16(std::uint32_t v)
    {
        zOut[zPos++] = static_cast<unsigned char>(v);
        zOut[zPos++] = static_cast<unsigned char>(v >> 8);
        return *this;
    }
    Put& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Put& u64(std::uint64_t v) { return u32(static_cast<std::uint32_t>(v)).u32(static_cast<std::uint32_t>(v >> 32)); }
    int size() const { return zPos; }

private:
    unsigned char* zOut;
    int zPos = 0;
};

std::uint32_t field32(std::uint64_t v, bool zip64) { return zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v); }

} // namespace

DosTime dosTime(std::int64_t secondsSince1970)
{
    DosTime result;
    try {
        const Vimu::DateTime local = Vimu::TimeStamp::fromTime_t(secondsSince1970).local();
        if (local.year() < 1980) {
            result.date = (1 << 5) | 1;
            return result;
        }
        // The year field has 7 bits.
        if (local.year() > 1980 + 127)
            return result;
        result.time = static_cast<std::uint16_t>(local.hour() * 2048 + local.minute() * 32 + local.second() / 2);
        result.date = static_cast<std::uint16_t>((local.year() - 1980) * 512 + static_cast<int>(local.month()) * 32 +
                                                 local.day());
    } catch (const Vimu::Error&) {
        result = DosTime();
    }
    return result;
}

int putLocalHeader(unsigned char* out, const Entry& entry)
{
    return Put(out)
        .u32(sigLocal)
        .u16(entry.zip64 ? versionNeeded64 : versionNeeded)
        .u16(entryFlags)
        .u16(entry.method)
        .u16(entry.time.time)
        .u16(entry.time.date)
        .u32(0)
        .u32(entry.zip64 ? 0xFFFFFFFFu : 0)
        .u32(entry.zip64 ? 0xFFFFFFFFu : 0)
        .u16(entry.nameLength)
        .u16(entry.zip64 ? zip64ExtraSize : 0)
        .size();
}

int putLocalZip64Extra(unsigned char* out) { return Put(out).u16(1).u16(24).u64(0).u64(0).u64(0).size(); }

int putDescriptor(unsigned char* out, const Entry& entry)
{
    Put put(out);
    put.u32(sigDescriptor).u32(entry.crc);
    if (entry.zip64)
        put.u64(entry.compressed).u64(entry.uncompressed);
    else
        put.u32(static_cast<std::uint32_t>(entry.compressed)).u32(static_cast<std::uint32_t>(entry.uncompressed));
    return put.size();
}

int putCentralHeader(unsigned char* out, const Entry& entry)
{
    return Put(out)
        .u32(sigCentral)
        .u16(versionMadeBy)
        .u16(entry.zip64 ? versionNeeded64 : versionNeeded)
        .u16(entryFlags)
        .u16(entry.method)
        .u16(entry.time.time)
        .u16(entry.time.date)
        .u32(entry.crc)
        .u32(field32(entry.compressed, entry.zip64))
        .u32(field32(entry.uncompressed, entry.zip64))
        .u16(entry.nameLength)
        .u16(entry.zip64 ? zip64ExtraSize : 0)
        .u16(0)
        .u16(0)
        .u16(0)
        .u32(0)
        .u32(field32(entry.offset, entry.zip64))
        .size();
}

int putCentralZip64Extra(unsigned char* out, const Entry& entry)
{
    return Put(out).u16(1).u16(24).u64(entry.uncompressed).u64(entry.compressed).u64(entry.offset).size();
}

int putZip64End(unsigned char* out, std::uint64_t entries, std::uint64_t directorySize, std::uint64_t directoryOffset)
{
    return Put(out)
        .u32(sigZip64End)
        .u64(zip64EndSize - 12)
        .u16(versionMadeBy)
        .u16(versionNeeded64)
        .u32(0)
        .u32(0)
        .u64(entries)
        .u64(entries)
        .u64(directorySize)
        .u64(directoryOffset)
        .size();
}

int putZip64Locator(unsigned char* out, std::uint64_t zip64EndOffset)
{
    return Put(out).u32(sigZip64Locator).u32(0).u64(zip64EndOffset).u32(1).size();
}

int putEnd(unsigned char* out, std::uint64_t entries, std::uint64_t directorySize, std::uint64_t directoryOffset,
           bool zip64)
{
    const std::uint32_t count = zip64 ? 0xFFFF : static_cast<std::uint32_t>(entries);
    return Put(out)
        .u32(sigEnd)
        .u16(0)
        .u16(0)
        .u16(count)
        .u16(count)
        .u32(field32(directorySize, zip64))
        .u32(field32(directoryOffset, zip64))
        .u16(0)
        .size();
}

} // namespace Durnavel::Zip
