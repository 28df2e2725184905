#include "media/mediaman.h"

#include "catalog/catalog.h"
#include "config/durnaconfig.h"
#include "media/cmdqueue.h"
#include "media/mediaroots.h"
#include "media/reconqueue.h"
#include "media/videoproxyqueue.h"

#include <vimu/file.h>
#include <vimu/log.h>
#include <vimu/vimu.h>

#include <ctime>

namespace Durnavel {

using Vimu::Error;
using Vimu::Path;
using Vimu::String;

namespace {

double nowSec() { return Vimu::TimeStamp::now().asSecFromMillenium(); }

} // namespace

MediaMan::MediaMan(const xMediaMan& config, Catalog& catalog, MediaRoots* roots, const TagSchema& schema,
                   const Path& dbFolder, const Vimu::SyncEvent& stop, const Path& binDir)
    : zCatalog(catalog),
      zRoots(roots),
      zStop(stop),
      zBinDir(binDir),
      zConfig(config),
      zMovieProxyDir(zFolderSetting(config.movieProxyDir.xGet())),
      zMediaProxyDir(zFolderSetting(config.mediaProxyDir.xGet())),
      zScanProxyAge(static_cast<double>(config.videoProxyGenOnScanAgeDays.xGet()) * 86400.0)
{
    for (int i = 0; i < config.video.xSize(); ++i)
        zVideoExtensions.insert(config.video[i].xGet().asLower());
    if (zVideoExtensions.empty())
        for (const char* ext : {"3gp", "asf", "avi", "mpg", "mpeg", "mp4", "m4v", "mov", "mkv"})
            zVideoExtensions.insert(String(ext));
    // The places above come first: tasks left from an earlier run may start at once.
    zVideo = std::make_unique<VideoProxyQueue>(config, *this, dbFolder);
    zRecon = std::make_unique<ReconQueue>(config, *this, schema, dbFolder);
}

MediaMan::~MediaMan()
{
    stop();
    zRecon.reset();
    zVideo.reset();
}

void MediaMan::stop()
{
    zStop.set();
    zRecon->shutdown();
    zVideo->shutdown();
}

void MediaMan::tick()
{
    zVideo->maintanance();
    zRecon->maintanance();
}

Path MediaMan::zFolderSetting(const String& text) const
{
    if (text.indexOf(Vimu::Char(':')).is() || text.startsWith(String("/")))
        return Path(text);
    return zCatalog.root() / text;
}

// ---- Names and places ----

String MediaMan::proxyFileExt(int kind) const
{
    if (kind == kindImage)
        return String("jpg");
    if (kind == kindMovie)
        return zConfig.videoProxyContainer.xGet();
    throw Vimu::errLogicAlgorithm("proxyFileExt");
}

String MediaMan::hashText(const tcrypt::Hash& hash) { return hash.asStr(Vimu::Base16).asUpper(); }

String MediaMan::proxyKey(const tcrypt::Hash& hash, std::int32_t height, std::int32_t width)
{
    String key = hashText(hash);
    key << ".";
    if (width > 0)
        key << String::number(width) << "x";
    key << String::number(height);
    return key;
}

Path MediaMan::proxyPath(int kind, const tcrypt::Hash& hash, std::int32_t height, std::int32_t width) const
{
    const String h = hashText(hash);
    String name;
    if (width > 0)
        name << String::number(width) << "x";
    name << String::number(height) << "." << proxyFileExt(kind);
    return zMediaProxyDir / h.left(3) / h / name;
}

Path MediaMan::legacyProxyPath(const tcrypt::Hash& hash, std::int32_t height) const
{
    const String h = hashText(hash);
    return zMovieProxyDir / h.left(4) / h / (String::number(height) + "." + zConfig.videoProxyContainer.xGet());
}

Path MediaMan::legacyProxyIfFile(const tcrypt::Hash& hash, std::int32_t height) const
{
    const Path legacy = legacyProxyPath(hash, height);
    return legacy.isFile() ? legacy : Path();
}

Path MediaMan::tempProxyPath(int kind, const tcrypt::Hash& hash, std::int32_t height, std::int32_t width) const
{
    return zCatalog.incomingFolder() / "media_gen" / (proxyKey(hash, height, width) + "." + proxyFileExt(kind));
}

Path MediaMan::prepareProxyDirs(int kind, const Path& source, const tcrypt::Hash& hash, std::int32_t height,
                                std::int32_t width)
{
    const Path temp = tempProxyPath(kind, hash, height, width);
    temp.parentDir().mkDirTree();
    if (temp.exists()) {
        try {
            temp.delFile();
        } catch (const Error& e) {
            Vimu::printDebug(0, String("MediaMan::prepareProxyDirs: tempProxyPath.delFile()"), e.msg());
        }
    }
    const Path folder = proxyPath(kind, hash, height, width).parentDir();
    folder.mkDirTree();
    // The proxy folder names its master.
    const String name = source.fileName(true);
    if (!name.isEmpty() && name != String(".") && name != String("..")) {
        const Path marker = folder / name;
        if (!marker.exists())
            Vimu::File(marker, Vimu::File::omCreateAlways);
    }
    return temp;
}

Path MediaMan::masterFile(const tcrypt::Hash& hash)
{
    const DBCatalog::Entry entry = zCatalog.resolveSingleDownloadFile(hash);
    if (!entry.hash.isNull())
        return zCatalog.composePath(entry.path, false);
    MediaRoots::Asset asset;
    if (zRoots)
        asset = zRoots->resolveAsset(hash);
    switch (asset.kind) {
    case MediaRoots::Asset::kindNone:
        throw Error(Error::codeFileNotFound, "Master file for thumbnail is missed");
    case 1:
        return asset.folder / asset.name;
    case 2:
        if (asset.files.empty())
            throw Error(Error::codeFileNotFound, "Sequence is empty");
        return asset.folder / asset.files[asset.files.size() / 2];
    default:
        throw Error(Error::codeFileNotFound, "Can't generate thumbnail for directory");
    }
}

bool MediaMan::proxyExists(const String& key, const tcrypt::Hash& hash, std::int32_t height)
{
    const double now = nowSec();
    {
        std::lock_guard<std::mutex> hold(zExistsLock);
        const auto cached = zProxyExistsCache.find(key);
        if (cached != zProxyExistsCache.end() && now < cached->second)
            return true;
    }
    if (!proxyPath(kindMovie, hash, height, 0).exists())
        return false;
    const double until = now + 3600.0 + static_cast<double>(Vimu::randf()) * 3600.0;
    std::lock_guard<std::mutex> hold(zExistsLock);
    zProxyExistsCache[key] = until;
    return true;
}

// ---- Feeds ----

void MediaMan::onScanFile(const tcrypt::Hash& hash, const String& name, const Vimu::TimeStamp& fileTime)
{
    const auto& scanHeights = zVideo->scanHeights();
    if (zVideo->cmdTemplate().isEmpty() || scanHeights.empty())
        return;
    if (fileTime.asSecFromMillenium() < nowSec() - zScanProxyAge)
        return;
    const String extension = Path(name).fileExt().asLower();
    if (extension.isEmpty())
        return;
    if (zVideoExtensions.count(extension) != 0) {
        for (const std::int32_t height : scanHeights) {
            const String key = proxyKey(hash, height, 0);
            if (!proxyExists(key, hash, height)) {
                std::lock_guard<std::mutex> hold(zPendingLock);
                zPendingScanProxies.emplace(key, name);
            }
        }
    }
    if (zRecon->probesOnScan(extension) && !zRecon->cmdRecon().isEmpty() && !zRecon->hasMeta(hash))
        zRecon->queueCatalog(hash, zCatalog.composePath(name, false));
}

void MediaMan::queuePendingProxies(bool idle)
{
    std::lock_guard<std::mutex> hold(zPendingLock);
    int count = 0;
    if (idle) {
        for (const auto& [key, name] : zPendingScanProxies) {
            if (zStop.wait(Vimu::Timer(0.0)))
                return;
            const auto dot = key.indexOf(Vimu::Char('.'));
            const tcrypt::Hash hash(key.left(dot.chars()), Vimu::Base16);
            const std::int32_t height = key.mid(dot.chars() + 1).asInt();
            const Path legacy = legacyProxyIfFile(hash, height);
            if (!!legacy) {
                Vimu::printDebug(4, String("... recovered LagacyProxy: ") + *legacy);
                continue;
            }
            if (zVideo->queueProxy(hash, zCatalog.composePath(name, false), 0, height))
                ++count;
        }
    }
    if (count > 0)
        Vimu::printDebug(1, String("Queue %2 tasks to generate movie-proxy.").a(count));
    zPendingScanProxies.clear();
}

bool MediaMan::onIncome(const tcrypt::Hash& hash, const Path& stored)
{
    const auto& incomeHeights = zVideo->incomeHeights();
    if (zVideo->cmdTemplate().isEmpty() || incomeHeights.empty())
        return false;
    const String extension = stored.fileExt().asLower();
    if (extension.isEmpty() || zVideoExtensions.count(extension) == 0)
        return false;
    bool queued = false;
    for (const std::int32_t height : incomeHeights)
        if (!proxyExists(proxyKey(hash, height, 0), hash, height) && zVideo->queueProxy(hash, stored, -5, height))
            queued = true;
    return queued;
}

// ---- Requests ----

Path MediaMan::videoProxy(const tcrypt::Hash& hash, std::int32_t height)
{
    const std::int32_t fallback = zConfig.videoProxyDefaultHeight.xGet();
    if (height == 0)
        height = fallback;
    if (height < 0)
        throw Error(Error::codeInvalidArgument, "Requested height is negative");
    if (!zVideo->isPermitted(height))
        throw Error(Error::codeInvalidArgument,
                    String("Requested height of video is not allowed. height: ") + String::number(height));
    const Path proxy = proxyPath(kindMovie, hash, height, 0);
    if (proxy.isFile())
        return proxy;
    if (const Path legacy = legacyProxyIfFile(hash, height); !!legacy)
        return legacy;
    zVideo->queueProxy(hash, masterFile(hash), -9, height);
    if (const Path standard = proxyPath(kindMovie, hash, fallback, 0); standard.isFile())
        return standard;
    return legacyProxyIfFile(hash, fallback);
}

String MediaMan::mediaStatus(const tcrypt::Hash& hash)
{
    const Path master = masterFile(hash);
    if (!master || !master.isFile())
        return String("{\n  \"stat\": \"missed\"\n}\n");
    String meta = zRecon->getMediaInfo(hash);
    meta.trimEOL();
    String out("{\n");
    if (!meta.isEmpty())
        out << "  \"meta\": " << meta << ",\n";
    const auto& heights = zVideo->permittedHeights();
    if (heights.empty()) {
        out << "  \"proxies\": [],\n";
    } else {
        out << "  \"proxies\": [\n";
        for (std::size_t i = 0; i < heights.size(); ++i) {
            const std::int32_t height = heights[i];
            const char* stat = "missed";
            if (proxyPath(kindMovie, hash, height, 0).isFile())
                stat = "exists";
            else if (zVideo->isProxyQueued(hash, master, height))
                stat = "inqueue";
            out << "    {\n      \"height\": " << String::number(height) << ",\n      \"stat\": \"" << stat
                << "\"\n    }" << (i + 1 < heights.size() ? ",\n" : "\n");
        }
        out << "  ],\n";
    }
    out << "  \"stat\": \"exists\"\n}\n";
    return out;
}

String MediaMan::getMediaInfo(const tcrypt::Hash& hash) { return zRecon->getMediaInfo(hash); }

tcrypt::Hash MediaMan::contentHashOf(const String& rpath)
{
    if (!zRoots)
        throw Error(Error::codeFileNotFound, "Root was not found");
    return zRoots->contentHashOf(rpath);
}

} // namespace Durnavel
