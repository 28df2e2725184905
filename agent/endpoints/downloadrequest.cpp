#include "endpoints/downloadrequest.h"

#include "endpoints/durnazipper.h"
#include "mosaic/mosaic.h"

#include "catalog/catalog.h"
#include "endpoints/acceptor.h"
#include "media/mediaman.h"
#include "transfer/storagepath.h"

#include <vimu/error.h>
#include <vimu/log.h>
#include <vimu/outlog.h>

#include <algorithm>
#include <limits>

namespace Durnavel {

using Vimu::Error;
using Vimu::Path;
using Vimu::String;

const String& thumbModeName(int kind)
{
    static const String names[] = {String("Download.Native"), String("Download.HTTP"), String("GetThumb"),
                                   String("GenThumbLegacy"),  String("VideoThumb"),    String("GenThumbNew"),
                                   String("VideoInfo"),       String("MediaInfo"),     String("Version")};
    static const String none("");
    return kind >= -1 && kind <= 7 ? names[kind + 1] : none;
}

const String& versionDocument()
{
    static const String document = String("{\n") + String("  \"get\": \"thumb image video vinfo info version\",\n") +
                                   String("  \"cap\": \"storage-key\",\n") +
                                   String("  \"version\": \"%1\"\n").a(String(durnavelVersion)) + String("}\n");
    return document;
}

namespace DownloadServer {

FileStream::~FileStream() = default;

// ---- BufferStream ----

BufferStream::BufferStream(const String& text)
{
    if (!text.isNull())
        zBytes.assign(text.constData(), text.constData() + text.size().bytes());
}

bool BufferStream::send(Vimu::NetConnection& link, const Vimu::Timer&)
{
    const std::int64_t left = size() - zPosition;
    const int piece = static_cast<int>(std::min<std::int64_t>(left, 8192));
    if (piece > 0)
        link.rawSend(zBytes.data() + zPosition, piece, Vimu::NetConnection::sendRaw);
    zPosition += piece;
    return zPosition >= size();
}

void BufferStream::setSegment(std::int64_t, std::int64_t) { throw Vimu::errNotSupported("BufferStream::setSegment"); }

// ---- SingleFile ----

SingleFile::SingleFile(const Path& path, std::int64_t start, std::int64_t stop, const tcrypt::Hash* verify, bool crc,
                       std::int32_t bufferSize)
    : zPath(path), zFile(path, Vimu::File::omRead | Vimu::File::omSequentialScan), zPump(bufferSize, 8192)
{
    zSize = zFile.size();
    zTime = zFile.ftWrite();
    clearReadOnly(path);
    zVerify = verify != nullptr && !crc;
    if (zVerify)
        zDigest = *verify;
    zCrcOn = crc;
    setSegment(start, stop);
}

void SingleFile::setSegment(std::int64_t start, std::int64_t stop)
{
    if (start < 0 || start > zSize)
        throw Error(Error::codeDefault, "Requested file offset is beyond end of file");
    zFile.seek(start);
    zStart = start;
    zStop = stop > zSize || stop < start ? -1 : stop;
}

std::int64_t SingleFile::position() const { return const_cast<Vimu::File&>(zFile).tell(); }

bool SingleFile::send(Vimu::NetConnection& link, const Vimu::Timer& slice)
{
    return zPump.send(link, zFile, zVerify ? &zDigest : nullptr, zCrcOn ? &zCrc : nullptr, slice, zStop);
}

} // namespace DownloadServer

// ---- DownloadRequest ----

namespace {

// A folder or sequence of the storage roots becomes a ZIP stream, a file a plain one.
std::unique_ptr<DownloadServer::FileStream> fromStorageRoots(Mosaic& mosaic, const tcrypt::Hash& hash,
                                                             std::int64_t start, std::int64_t stop,
                                                             std::int32_t granule)
{
    const DownloadSet set = mosaic.resolveDownload(hash, true);
    if (set.kind == 0 || set.kind == 2)
        return std::make_unique<DownloadServer::ZipFile>(set.folder, set.files, Vimu::Path(String(set.name) << ".zip"),
                                                         start, stop);
    if (set.kind == 1) {
        if (set.files.size() != 1)
            throw Vimu::errLogicAlgorithm("downAcceptor.mosaic.resolveDownload returned res.files.size()!=1");
        return std::make_unique<DownloadServer::SingleFile>(set.folder / set.name, start, stop, nullptr, false,
                                                            granule);
    }
    return nullptr;
}

} // namespace

DownloadRequest::DownloadRequest(Acceptor& acceptor, std::int32_t statsId, const tcrypt::Hash& hash,
                                 const String& url, std::int64_t start, std::int64_t stop, const String& description,
                                 ThumbMode kind, std::int32_t width, std::int32_t height, const tcrypt::Hash* verifyHash,
                                 bool crc)
    : zAcceptor(acceptor),
      zStatsId(statsId),
      zHash(hash),
      zUrl(url),
      zDescription(description),
      zKind(kind),
      zTimeSlice(acceptor.serveTimeSlice())
{
    if (kind == tmVersion) {
        zStream = std::make_unique<DownloadServer::BufferStream>(versionDocument());
    } else if (kind > tmGetThumb) {
        resolveMedia(start, stop, width, height);
    } else {
        Catalog& catalog = acceptor.catalog();
        const DBCatalog::Entry entry = catalog.resolveSingleDownloadFile(hash);
        if (!entry.hash.isNull()) {
            zUnid = entry.unid;
            zStream = std::make_unique<DownloadServer::SingleFile>(catalog.composePath(entry.path, false), start, stop,
                                                                   verifyHash, crc, acceptor.serveGranule());
        } else if (kind == tmDownloadHttp && acceptor.mosaic()) {
            zStream = fromStorageRoots(*acceptor.mosaic(), hash, start, stop, acceptor.serveGranule());
        }
    }
    if (!zStream) {
        Vimu::printDebug(4, String("%1 => %2 NOT FOUND %3 <%4>")
                                .a(thumbModeName(kind))
                                .a(description)
                                .a(hash.asStr(Vimu::Base16))
                                .a(url));
        throw Error(Error::codeFileNotFound, "File with desired hash not found");
    }
    const bool plain = kind == tmDownloadHttp || kind == tmDownloadNative;
    const String offset =
        start != 0 ? String("(ofs=%1) ").a(Vimu::OutLog::formatFileSize(start)) : String("");
    Vimu::printDebug(plain ? 1 : 3, String("%1 => %2, Size=%3 %4<%5>")
                                        .a(thumbModeName(kind))
                                        .a(description)
                                        .a(Vimu::OutLog::formatFileSize(zStream->size()))
                                        .a(offset)
                                        .a(url));
    acceptor.ioTable().addIO(statsId, IOTable::TaskKey{hash, description, url}, *zStream->name(), zStream->size(),
                             description, true, plain);
    zRegistered = true;
}

void DownloadRequest::resolveMedia(std::int64_t start, std::int64_t stop, std::int32_t width, std::int32_t height)
{
    // Thumbnails, movie proxies and media texts are the media manager's, which an agent
    // without a media configuration (the one inside the program) does not have.
    MediaMan* media = zAcceptor.mediaMan();
    if (!media)
        throw Error(6007, "MediaMan is not configurated");
    const std::int32_t granule = zAcceptor.serveGranule();
    switch (zKind) {
    case tmVideoThumb: {
        const Vimu::Path proxy = media->videoProxy(zHash, height);
        if (!proxy || !proxy.isFile())
            throw Error(503, "Video Thmumb is not available (yet?)");
        zStream = std::make_unique<DownloadServer::SingleFile>(proxy, start, stop, nullptr, false, granule);
        break;
    }
    case tmVideoInfo:
    case tmMediaInfo: {
        const String text = zKind == tmVideoInfo ? media->mediaStatus(zHash) : media->getMediaInfo(zHash);
        if (!text.isEmpty())
            zStream = std::make_unique<DownloadServer::BufferStream>(text);
        break;
    }
    case tmGenThumbLegacy:
    case tmGenThumbNew: {
        if (zKind == tmGenThumbLegacy) {
            width = width == 0 ? 512 : width;
            height = height == 0 ? 512 : height;
        }
        const Vimu::Path thumb = media->resolveImageProxy(zHash, width, height);
        if (!thumb || !thumb.isFile())
            break;
        zStream = std::make_unique<DownloadServer::SingleFile>(thumb, start, stop, nullptr, false, granule);
        if (zKind == tmGenThumbLegacy) {
            // The client knows the preview by its own hash from now on.
            const tcrypt::Hash source = zHash;
            zAcceptor.catalog().copyImageProxyDesktop(zHash, source, thumb);
        }
        break;
    }
    default:
        break;
    }
}

DownloadRequest::~DownloadRequest()
{
    if (!zRegistered)
        return;
    try {
        zAcceptor.ioTable().releaseIO(zStatsId, zAnsweredWithoutBody ? 2 : (zFinished ? 1 : 0));
    } catch (const Error& e) {
        Vimu::printWarning(zDescription, e, String("IOTable::releaseIO"));
    }
}

bool DownloadRequest::pump(Vimu::NetConnection& link)
{
    try {
        if (zStream->send(link, Vimu::Timer(zTimeSlice)))
            zFinished = true;
        zAcceptor.ioTable().setProgress(zStatsId, zStream->position());
        return zFinished;
    } catch (Error& e) {
        link.setTickTimer(std::numeric_limits<double>::infinity());
        if (e.code() == 0)
            return true;
        e << "DownloadServer::onTick";
        Vimu::printDebug(0, zDescription, e.formatMsg());
        throw;
    }
}

void DownloadRequest::setSegment(std::int64_t start, std::int64_t stop)
{
    zFinished = false;
    zStream->setSegment(start, stop);
}

} // namespace Durnavel
