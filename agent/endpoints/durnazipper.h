// ZIP archives made on the fly: the files of a list below a base folder, stored without
// compression, sizes known before the first byte and CRC-32s computed while the files are
// read. The layout is fixed in advance, so the archive has a known total size and any byte
// range of it can be delivered: the zipper always generates from the first byte and hands
// on only the bytes inside the range.
//
//     class ToFile : public Durnavel::DurnaZipper { ... void emit(const char*, std::size_t) override; };
//     ToFile zip(folder, {"a.txt", "sub/b.txt"}, 0, -1);
//     while (zip.pump(Vimu::Timer(0.25))) {}
//
// A file whose size changed since the layout was made would put wrong bytes behind the
// announced length: the zipper stops with errNetProtocolViolated instead, and the stream's
// connection is dropped.
#pragma once

#include "endpoints/downloadrequest.h"
#include "transfer/zipformat.h"

#include <vimu/file.h>
#include <vimu/path.h>
#include <vimu/string.h>
#include <vimu/timer.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Durnavel {

class DurnaZipper {
public:
    // errInvalidArgument "Invalid offset requested" or "Invalid stop requested" for a range
    // outside the archive.
    DurnaZipper(const Vimu::Path& base, const std::vector<Vimu::String>& names, std::int64_t start, std::int64_t stop);
    virtual ~DurnaZipper();
    DurnaZipper(const DurnaZipper&) = delete;
    DurnaZipper& operator=(const DurnaZipper&) = delete;

    // Produces until the time is up (true: more remains) or the archive is done (false).
    bool pump(const Vimu::Timer& timer);

    std::int64_t total() const { return zTotal; }
    // File time of the newest entry; 0 without entries.
    std::uint64_t latestTime() const { return zLatest; }
    std::int64_t produced() const { return zProduced; }
    std::int64_t start() const { return zStart; }
    std::int64_t stop() const { return zStop; }
    bool zip64() const { return zZip64; }

protected:
    // The bytes of the requested range, in order.
    virtual void emit(const char* data, std::size_t length) = 0;

private:
    struct Entry {
        Vimu::Path path;
        std::string name;
        std::uint64_t modifyTime = 0;
        std::int64_t size = 0;
        std::int64_t read = 0;
        // Its records: sizes, offset, time, and the CRC-32 once the file has been read.
        Zip::Entry head;
    };

    bool zOpenNext();
    void zCentralDirectory();
    void zWrite(const void* data, std::size_t length, bool last = false);
    void zFlush();

    std::vector<char> zArea;
    std::uint32_t zFill = 0;
    std::int64_t zProduced = 0;
    Vimu::File zFile;
    int zIndex = -1;
    std::uint32_t zCrc = 0;
    std::vector<Entry> zEntries;
    std::uint64_t zLatest = 0;
    std::int64_t zTotal = 0;
    std::int64_t zStart = 0;
    std::int64_t zStop = -1;
    bool zZip64 = false;
    bool zDone = false;
};

namespace DownloadServer {

// A folder or sequence as a ZIP archive, sent raw.
class ZipFile : public FileStream, private DurnaZipper {
public:
    ZipFile(const Vimu::Path& base, const std::vector<Vimu::String>& names, const Vimu::Path& downloadName,
            std::int64_t start, std::int64_t stop);
    bool send(Vimu::NetConnection& link, const Vimu::Timer& slice) override;
    Vimu::Path name() const override { return zName; }
    std::int64_t size() const override { return total(); }
    std::uint64_t modifyTime() const override { return latestTime(); }
    std::int64_t position() const override { return produced(); }
    std::int64_t start() const override { return DurnaZipper::start(); }
    std::int64_t stop() const override { return DurnaZipper::stop(); }
    void setSegment(std::int64_t, std::int64_t) override;

private:
    void emit(const char* data, std::size_t length) override;

    Vimu::Path zName;
    Vimu::NetConnection* zLink = nullptr;
};

} // namespace DownloadServer

} // namespace Durnavel
