#include "idurno/zipper.h"

#include <vimu/error.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace IDurno {

using Vimu::Error;
using Vimu::String;
namespace Zip = Durnavel::Zip;

struct Zipper::Deflater {
    z_stream stream{};
    bool open = false;

    ~Deflater() { end(); }
    void begin(int level)
    {
        stream = z_stream();
        // Raw deflate: the archive carries its own checksum and sizes.
        if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw Error(Error::codeDefault, "deflateInit failed");
        open = true;
    }
    void end()
    {
        if (open)
            deflateEnd(&stream);
        open = false;
    }
};

Zipper::Zipper(const Vimu::Path& base, const std::vector<String>& names, int level)
    : zLevel(level),
      zStaging(blockSize),
      zInput(blockSize),
      zOutput(blockSize),
      zDeflater(std::make_unique<Deflater>())
{
    const Vimu::Path root = base.resolveAbsolute();
    zEntries.reserve(names.size());
    for (const String& name : names) {
        Entry entry;
        entry.path = root / name;
        entry.name = name;
        entry.size = entry.path.fileSize();
        std::uint64_t access = 0;
        std::uint64_t write = 0;
        entry.path.getTime(&access, &write);
        entry.time = Vimu::File::fromFTime(write);
        zTotalInput += entry.size;
        zEntries.push_back(std::move(entry));
    }
    zZip64 = zTotalInput > 0xFFFEFFFFll || zEntries.size() >= Zip::maxEntries16;
}

Zipper::~Zipper() = default;

void Zipper::zStage(const void* data, int length)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (length > 0) {
        const int n = std::min(length, blockSize - zStaged);
        std::memcpy(zStaging.data() + zStaged, bytes, static_cast<std::size_t>(n));
        zStaged += n;
        zStreamOffset += n;
        bytes += n;
        length -= n;
        if (zStaged == blockSize)
            zHandOn(blockSize);
    }
}

void Zipper::zHandOn(int length)
{
    zStaged = 0;
    // Whole blocks are multiples of 32 bytes, so the digest goes on block by block.
    zDigest.go(zStaging.data(), static_cast<std::uint64_t>(length));
    write(zStaging.data(), length);
}

bool Zipper::zNextEntry()
{
    unsigned char record[Zip::centralHeadSize];
    if (zCurrent >= 0 && zCurrent < static_cast<int>(zEntries.size())) {
        zStage(record, Zip::putDescriptor(record, zHead));
        zHead.zip64 = zZip64 || zHead.offset > Zip::max32;
        zZip64 = zHead.zip64;
        zKept.push_back(Kept{zHead, zEntries[static_cast<std::size_t>(zCurrent)].name});
        zDeflater->end();
        zFile.close();
    }
    ++zCurrent;
    if (zCurrent >= static_cast<int>(zEntries.size()))
        return false;
    const Entry& entry = zEntries[static_cast<std::size_t>(zCurrent)];
    zFile.open(entry.path, sourceReadMode);
    zHead = Zip::Entry();
    zHead.method = zLevel != 0 ? Zip::methodDeflate : Zip::methodStored;
    zHead.time = Zip::dosTime(entry.time);
    zHead.offset = static_cast<std::uint64_t>(zStreamOffset);
    zHead.nameLength = static_cast<std::uint16_t>(entry.name.size().bytes());
    zHead.zip64 = zZip64;
    zStage(record, Zip::putLocalHeader(record, zHead));
    zStage(entry.name.constData(), zHead.nameLength);
    if (zZip64)
        zStage(record, Zip::putLocalZip64Extra(record));
    if (zLevel != 0)
        zDeflater->begin(zLevel);
    zInputUsed = 0;
    return true;
}

bool Zipper::zPump()
{
    // Whole words from the file: the read is the entry's last when it comes up short.
    const int wanted = (blockSize - zInputUsed) & ~3;
    const int got = static_cast<int>(zFile.read(zInput.data() + zInputUsed, static_cast<unsigned>(wanted)));
    const bool last = got < wanted;
    zHead.crc = static_cast<std::uint32_t>(crc32(zHead.crc, zInput.data() + zInputUsed, static_cast<uInt>(got)));
    const int available = zInputUsed + got;
    int taken = 0;
    bool complete = false;
    while (true) {
        int produced = 0;
        int used = 0;
        if (zLevel != 0) {
            z_stream& s = zDeflater->stream;
            s.next_in = zInput.data() + taken;
            s.avail_in = static_cast<uInt>(available - taken);
            s.next_out = zOutput.data();
            s.avail_out = blockSize;
            const uLong inBefore = s.total_in;
            const uLong outBefore = s.total_out;
            const int rc = deflate(&s, last ? Z_FINISH : Z_NO_FLUSH);
            if (rc == Z_STREAM_ERROR)
                throw Error(Error::codeDefault, "deflate failed");
            used = static_cast<int>(s.total_in - inBefore);
            produced = static_cast<int>(s.total_out - outBefore);
            zHead.compressed += static_cast<std::uint64_t>(produced);
            zHead.uncompressed += static_cast<std::uint64_t>(used);
            complete = rc == Z_STREAM_END;
        } else {
            used = std::min(available - taken, blockSize);
            std::memcpy(zOutput.data(), zInput.data() + taken, static_cast<std::size_t>(used));
            produced = used;
            zHead.compressed += static_cast<std::uint64_t>(used);
            zHead.uncompressed += static_cast<std::uint64_t>(used);
            complete = last && taken + used == available;
        }
        taken += used;
        zConsumed += used;
        zStage(zOutput.data(), produced);
        if (complete)
            return false;
        if (produced < blockSize)
            break;
    }
    zInputUsed = available - taken;
    if (zInputUsed > 0 && taken > 0)
        std::memmove(zInput.data(), zInput.data() + taken, static_cast<std::size_t>(zInputUsed));
    return true;
}

int Zipper::zPercent() const
{
    if (zTotalInput < 1)
        return 0;
    return static_cast<int>(zConsumed * 100 / zTotalInput);
}

bool Zipper::produce(const Vimu::Timer& slice, int* percent)
{
    bool more = true;
    if (zCurrent < 0)
        more = zNextEntry();
    while (more && !slice.expired()) {
        if (!zPump())
            more = zNextEntry();
    }
    if (percent)
        *percent = zPercent();
    return more;
}

void Zipper::finishArchive()
{
    unsigned char record[Zip::zip64EndSize];
    const std::uint64_t start = static_cast<std::uint64_t>(zStreamOffset);
    bool zip64 = zZip64 || start > Zip::max32;
    for (const Kept& kept : zKept) {
        zip64 = zip64 || kept.head.zip64;
        zStage(record, Zip::putCentralHeader(record, kept.head));
        zStage(kept.name.constData(), kept.head.nameLength);
        if (kept.head.zip64)
            zStage(record, Zip::putCentralZip64Extra(record, kept.head));
    }
    const std::uint64_t size = static_cast<std::uint64_t>(zStreamOffset) - start;
    const std::uint64_t count = zKept.size();
    if (zip64 || count > Zip::maxEntries16 || size > Zip::max32) {
        const std::uint64_t endOffset = static_cast<std::uint64_t>(zStreamOffset);
        zStage(record, Zip::putZip64End(record, count, size, start));
        zStage(record, Zip::putZip64Locator(record, endOffset));
        zip64 = true;
    }
    int length = Zip::putEnd(record, count, size, start, zip64);
    // The end record's last field is the comment length. What is staged and the record
    // are the whole rest of the archive, so the digest of the archive is known here.
    std::vector<unsigned char> rest(zStaging.begin(), zStaging.begin() + zStaged);
    rest.insert(rest.end(), record, record + length);
    for (unsigned char comment = ' '; tcrypt::Hash(zDigest).go(rest.data(), rest.size()).isNull(); ++comment) {
        record[Zip::endSize - 2] = 1;
        record[Zip::endSize] = comment;
        length = Zip::endSize + 1;
        rest.resize(static_cast<std::size_t>(zStaged));
        rest.insert(rest.end(), record, record + length);
    }
    zStage(record, length);
    if (zStaged > 0)
        zHandOn(zStaged);
}

} // namespace IDurno
