// One served download: what a native download connection or the HTTP file API asks for,
// found and opened as a byte stream, and counted in the acceptor's served-transfer table
// from its start to its end.
//
//     auto request = std::make_shared<Durnavel::DownloadRequest>(acceptor, connID(), hash, url, start, stop,
//                                                                 peer, Durnavel::tmDownloadNative, 0, 0,
//                                                                 nullptr, false);
//     while (!request->pump(connection)) ...    // one time slice per tick
//
// Thumbnails, movie proxies and media texts come from the media manager of a hosted agent;
// without one they fail with 6007. A hash found nowhere is 2 "File with desired hash not
// found".
#pragma once

#include "transfer/datapump.h"

#include <vimu/file.h>
#include <vimu/netconnection.h>
#include <vimu/path.h>
#include <vimu/string.h>
#include <vimu/tcrypt.h>
#include <vimu/timer.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Durnavel {

class Acceptor;

enum ThumbMode : int {
    tmDownloadNative = -1,
    tmDownloadHttp = 0,
    tmGetThumb = 1,
    tmGenThumbLegacy = 2,
    tmVideoThumb = 3,
    tmGenThumbNew = 4,
    tmVideoInfo = 5,
    tmMediaInfo = 6,
    tmVersion = 7
};
// "Download.Native", "Download.HTTP", ... ; empty for other values.
const Vimu::String& thumbModeName(int kind);

// The version the agent announces (the HTTP server line and the version document).
inline constexpr const char* durnavelVersion = "2.16.8";
// The body of the version request.
const Vimu::String& versionDocument();

namespace DownloadServer {

class FileStream {
public:
    virtual ~FileStream();
    // Sends for one time slice; true once the last byte went.
    virtual bool send(Vimu::NetConnection& link, const Vimu::Timer& slice) = 0;
    virtual Vimu::Path name() const = 0;
    virtual std::int64_t size() const = 0;
    // File time of the content; 0 when there is none.
    virtual std::uint64_t modifyTime() const = 0;
    virtual std::int64_t position() const = 0;
    virtual std::int64_t start() const = 0;
    // The byte after the last one to deliver; -1 for the end.
    virtual std::int64_t stop() const = 0;
    virtual void setSegment(std::int64_t start, std::int64_t stop) = 0;
};

// A block held in memory, sent raw in pieces of at most 8192 bytes.
class BufferStream : public FileStream {
public:
    explicit BufferStream(const Vimu::String& text);
    bool send(Vimu::NetConnection& link, const Vimu::Timer& slice) override;
    Vimu::Path name() const override { return Vimu::Path(); }
    std::int64_t size() const override { return static_cast<std::int64_t>(zBytes.size()); }
    std::uint64_t modifyTime() const override { return 0; }
    std::int64_t position() const override { return zPosition; }
    std::int64_t start() const override { return 0; }
    std::int64_t stop() const override { return -1; }
    void setSegment(std::int64_t, std::int64_t) override;

private:
    std::vector<char> zBytes;
    std::int64_t zPosition = 0;
};

// One file from `start` to `stop`; data records on framed links, raw bytes on HTTP.
class SingleFile : public FileStream {
public:
    // 1 "Requested file offset is beyond end of file" for a start past the end; a stop past
    // it means the end. `verify` (may be null) continues the running digest of the bytes
    // before `start`; `crc` sends CRC-checked records, and wins over `verify`.
    SingleFile(const Vimu::Path& path, std::int64_t start, std::int64_t stop, const tcrypt::Hash* verify, bool crc,
               std::int32_t bufferSize);
    bool send(Vimu::NetConnection& link, const Vimu::Timer& slice) override;
    Vimu::Path name() const override { return zPath; }
    std::int64_t size() const override { return zSize; }
    std::uint64_t modifyTime() const override { return zTime; }
    std::int64_t position() const override;
    std::int64_t start() const override { return zStart; }
    std::int64_t stop() const override { return zStop; }
    void setSegment(std::int64_t start, std::int64_t stop) override;

private:
    Vimu::Path zPath;
    Vimu::File zFile;
    std::int64_t zSize = 0;
    std::uint64_t zTime = 0;
    std::int64_t zStart = 0;
    std::int64_t zStop = -1;
    DataPump zPump;
    bool zVerify = false;
    tcrypt::Hash zDigest;
    bool zCrcOn = false;
    tcrypt::Crc32 zCrc;
};

} // namespace DownloadServer

class DownloadRequest {
public:
    // Resolves the request; fails when nothing is found. `stop` -1: to the end.
    DownloadRequest(Acceptor& acceptor, std::int32_t statsId, const tcrypt::Hash& hash, const Vimu::String& url,
                    std::int64_t start, std::int64_t stop, const Vimu::String& description, ThumbMode kind,
                    std::int32_t width, std::int32_t height, const tcrypt::Hash* verifyHash, bool crc);
    // Ends the request's entry in the served-transfer table.
    ~DownloadRequest();
    DownloadRequest(const DownloadRequest&) = delete;
    DownloadRequest& operator=(const DownloadRequest&) = delete;

    // One time slice of sending; true once the stream is finished. A failure of code 0
    // counts as the end.
    bool pump(Vimu::NetConnection& link);
    // Moves to another byte range (native multi-segment downloads).
    void setSegment(std::int64_t start, std::int64_t stop);
    void setAnsweredWithoutBody() { zAnsweredWithoutBody = true; }

    DownloadServer::FileStream& stream() const { return *zStream; }
    const tcrypt::Hash& hash() const { return zHash; }
    std::int32_t unid() const { return zUnid; }
    ThumbMode kind() const { return zKind; }
    bool finished() const { return zFinished; }

private:
    // Thumbnails, movie proxies and media texts, through the acceptor's media manager.
    void resolveMedia(std::int64_t start, std::int64_t stop, std::int32_t width, std::int32_t height);

    Acceptor& zAcceptor;
    std::int32_t zStatsId;
    tcrypt::Hash zHash;
    Vimu::String zUrl;
    Vimu::String zDescription;
    ThumbMode zKind;
    std::unique_ptr<DownloadServer::FileStream> zStream;
    std::int32_t zUnid = 0;
    double zTimeSlice;
    bool zFinished = false;
    bool zAnsweredWithoutBody = false;
    bool zRegistered = false;
};

} // namespace Durnavel
