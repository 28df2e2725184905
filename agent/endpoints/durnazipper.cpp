#include "endpoints/durnazipper.h"

#include <vimu/error.h>
#include <vimu/log.h>

#include <zlib.h>

#include <algorithm>

namespace Durnavel {

using Vimu::Error;
using Vimu::String;

namespace {

constexpr std::uint32_t outputSize = 32768;
constexpr std::uint32_t readSize = 32768;
// Beyond this many file bytes, or with as many entries as a 16-bit count holds, the
// archive needs zip64 fields.
constexpr std::int64_t zip64Bytes = 0x7FEFFFFF;

} // namespace

DurnaZipper::DurnaZipper(const Vimu::Path& base, const std::vector<String>& names, std::int64_t start,
                         std::int64_t stop)
    : zArea(outputSize + readSize), zStart(start), zStop(stop)
{
    const Vimu::Path folder = base.resolveAbsolute();
    std::int64_t bytes = 0;
    for (const String& name : names) {
        Entry entry;
        entry.path = folder / name;
        entry.name = name.isNull() ? std::string() : std::string(name.utf8());
        if (entry.name.size() > 0xFFFF)
            throw Vimu::errInvalidArgument("ZIP entry name too long");
        const Vimu::File file(entry.path, Vimu::File::omRead);
        entry.modifyTime = file.ftWrite();
        entry.size = file.size();
        bytes += entry.size;
        zEntries.push_back(std::move(entry));
    }
    zZip64 = bytes > zip64Bytes || zEntries.size() >= Zip::maxEntries16;
    const std::int64_t extra = zZip64 ? Zip::zip64ExtraSize : 0;
    std::int64_t position = 0;
    for (Entry& entry : zEntries) {
        zLatest = std::max(zLatest, entry.modifyTime);
        Zip::Entry& head = entry.head;
        head.method = Zip::methodStored;
        head.time = Zip::dosTime(static_cast<std::int64_t>(Vimu::File::fromFTime(entry.modifyTime)));
        head.compressed = head.uncompressed = static_cast<std::uint64_t>(entry.size);
        head.offset = static_cast<std::uint64_t>(position);
        head.nameLength = static_cast<std::uint16_t>(entry.name.size());
        head.zip64 = zZip64;
        position += Zip::localHeadSize + static_cast<std::int64_t>(entry.name.size()) + extra + entry.size +
                    (zZip64 ? Zip::descriptor64Size : Zip::descriptorSize);
    }
    for (const Entry& entry : zEntries)
        position += Zip::centralHeadSize + static_cast<std::int64_t>(entry.name.size()) + extra;
    zTotal = position + (zZip64 ? Zip::zip64EndSize + Zip::zip64LocatorSize : 0) + Zip::endSize;
    if (start < 0 || start > zTotal)
        throw Vimu::errInvalidArgument("Invalid offset requested");
    if (stop >= 0 && (stop < start || stop > zTotal))
        throw Vimu::errInvalidArgument("Invalid stop requested");
}

DurnaZipper::~DurnaZipper() = default;

void DurnaZipper::zWrite(const void* data, std::size_t length, bool last)
{
    const char* bytes = static_cast<const char*>(data);
    while (length > 0) {
        const std::size_t piece = std::min<std::size_t>(length, outputSize - zFill);
        std::copy(bytes, bytes + piece, zArea.data() + zFill);
        zFill += static_cast<std::uint32_t>(piece);
        zProduced += static_cast<std::int64_t>(piece);
        bytes += piece;
        length -= piece;
        if (zFill == outputSize)
            zFlush();
    }
    if (last)
        zFlush();
}

void DurnaZipper::zFlush()
{
    const std::int64_t first = zProduced - zFill;
    const std::uint32_t fill = zFill;
    zFill = 0;
    if (zProduced <= zStart)
        return;
    const std::int64_t end = zStop < 0 ? zTotal : zStop;
    if (end <= first)
        throw Vimu::errInterrupted("ZIP range complete");
    const std::int64_t from = std::max(zStart, first);
    const std::int64_t to = std::min(end, zProduced);
    if (to > from && fill > 0)
        emit(zArea.data() + (from - first), static_cast<std::size_t>(to - from));
}

bool DurnaZipper::zOpenNext()
{
    unsigned char record[Zip::centralHeadSize];
    if (zIndex >= 0) {
        Entry& entry = zEntries[static_cast<std::size_t>(zIndex)];
        if (entry.read != entry.size)
            throw Vimu::errNetProtocolViolated(String("ZIP entry changed size since the archive was laid out: ")
                                               << *entry.path);
        entry.head.crc = zCrc;
        zWrite(record, static_cast<std::size_t>(Zip::putDescriptor(record, entry.head)));
        zFile.close();
    }
    ++zIndex;
    if (zIndex >= static_cast<int>(zEntries.size()))
        return false;
    const Entry& entry = zEntries[static_cast<std::size_t>(zIndex)];
    zFile.open(entry.path, Vimu::File::omRead | Vimu::File::omSequentialScan);
    zCrc = static_cast<std::uint32_t>(crc32(0L, Z_NULL, 0));
    zWrite(record, static_cast<std::size_t>(Zip::putLocalHeader(record, entry.head)));
    zWrite(entry.name.data(), entry.name.size());
    if (zZip64)
        zWrite(record, static_cast<std::size_t>(Zip::putLocalZip64Extra(record)));
    return true;
}

void DurnaZipper::zCentralDirectory()
{
    unsigned char record[Zip::zip64EndSize];
    const std::int64_t directory = zProduced;
    for (const Entry& entry : zEntries) {
        zWrite(record, static_cast<std::size_t>(Zip::putCentralHeader(record, entry.head)));
        zWrite(entry.name.data(), entry.name.size());
        if (zZip64)
            zWrite(record, static_cast<std::size_t>(Zip::putCentralZip64Extra(record, entry.head)));
    }
    const auto directorySize = static_cast<std::uint64_t>(zProduced - directory);
    const std::uint64_t count = zEntries.size();
    if (zZip64) {
        zWrite(record, static_cast<std::size_t>(
                           Zip::putZip64End(record, count, directorySize, static_cast<std::uint64_t>(directory))));
        zWrite(record, static_cast<std::size_t>(Zip::putZip64Locator(
                           record, static_cast<std::uint64_t>(directory) + directorySize)));
    }
    zWrite(record,
           static_cast<std::size_t>(Zip::putEnd(record, count, directorySize, static_cast<std::uint64_t>(directory), zZip64)),
           true);
}

bool DurnaZipper::pump(const Vimu::Timer& timer)
{
    if (zDone)
        return false;
    try {
        if (zIndex < 0 && !zOpenNext()) {
            zCentralDirectory();
            zDone = true;
            return false;
        }
        char* buffer = zArea.data() + outputSize;
        for (;;) {
            if (timer.expired())
                return true;
            Entry& entry = zEntries[static_cast<std::size_t>(zIndex)];
            const unsigned n = zFile.read(buffer, readSize);
            entry.read += n;
            if (entry.read > entry.size)
                throw Vimu::errNetProtocolViolated(String("ZIP entry changed size since the archive was laid out: ")
                                                   << *entry.path);
            zCrc = static_cast<std::uint32_t>(crc32(zCrc, reinterpret_cast<const Bytef*>(buffer), n));
            zWrite(buffer, n);
            if (n < readSize && !zOpenNext()) {
                zCentralDirectory();
                zDone = true;
                return false;
            }
        }
    } catch (const Error& e) {
        if (e.code() != Error::codeInterrupted)
            throw;
        zDone = true;
        zFile.close();
        return false;
    }
}

namespace DownloadServer {

ZipFile::ZipFile(const Vimu::Path& base, const std::vector<String>& names, const Vimu::Path& downloadName,
                 std::int64_t start, std::int64_t stop)
    : DurnaZipper(base, names, start, stop), zName(downloadName)
{
}

bool ZipFile::send(Vimu::NetConnection& link, const Vimu::Timer& slice)
{
    zLink = &link;
    try {
        return !pump(slice);
    } catch (const Error& e) {
        if (e.code() != Error::codeNetProtocolViolated)
            throw;
        // The length is announced already: the only honest end is to drop the link.
        Vimu::printWarning(String("ZipFile"), e, String("connection dropped"));
        throw Error(Error::codeNetSuicide, e.msg());
    }
}

void ZipFile::setSegment(std::int64_t, std::int64_t) { throw Vimu::errNotSupported("ZipFile::setSegment"); }

void ZipFile::emit(const char* data, std::size_t length)
{
    zLink->rawSend(data, static_cast<int>(length), Vimu::NetConnection::sendRaw);
}

} // namespace DownloadServer

} // namespace Durnavel
