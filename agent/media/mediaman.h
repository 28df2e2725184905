// The media manager of a hosted agent: where generated media (thumbnails, movie proxies)
// live and how they are named, where the master file of a content hash is, and the owner of
// the media-information and movie-proxy queues. The HTTP and download services ask it for
// thumbnails, proxies and media texts; the catalog scan, incoming files and the live trees
// feed its queues. An agent inside the program has none: its media requests fail with 6007.
//
//     Durnavel::MediaMan media(conf.media, catalog, roots, schema, dbFolder, stop);
//     catalog.setMediaMan(&media);
//     media.tick();                                 // the agent's loop, about once a second
//     Vimu::Path jpg = media.resolveImageProxy(hash, 0, 96);   // may run the generator now
//
// Generated files lie below "mediaProxyDir": <first 3 of H>/<H>/<w>x<h>.jpg or <h>.mp4,
// with H the hash in upper-case hexadecimal; temporary outputs in the catalog's incoming
// folder, "media_gen".
#pragma once

#include <vimu/datetime.h>
#include <vimu/path.h>
#include <vimu/string.h>
#include <vimu/sync.h>
#include <vimu/tcrypt.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace Durnavel {

class Catalog;
class MediaRoots;
class ReconQueue;
class TagSchema;
class VideoProxyQueue;
class xMediaMan;

class MediaMan {
public:
    enum ProxyKind : int { kindImage = 0, kindMovie = 1 };

    // Opens both queues' stores in dbFolder and starts their workers. `roots` may be null:
    // masters are then looked for in the catalog only. binDir replaces "$(binDir)".
    MediaMan(const xMediaMan& config, Catalog& catalog, MediaRoots* roots, const TagSchema& schema,
             const Vimu::Path& dbFolder, const Vimu::SyncEvent& stop,
             const Vimu::Path& binDir = Vimu::Path::myselfExePath().parentDir());
    // Stops when that has not been done, then ends the queues.
    ~MediaMan();
    MediaMan(const MediaMan&) = delete;
    MediaMan& operator=(const MediaMan&) = delete;

    // The queues' history clean-up; never raises.
    void tick();
    // Sets the stop event and waits for the workers of both queues, whose tasks reach the
    // storage roots: the agent's end calls it before the roots' trees stop. Requests and
    // feeds still work on the stores afterwards; nothing runs them any more.
    void stop();

    // ---- Names and places ----

    // "jpg" or "videoProxyContainer"; errLogicAlgorithm "proxyFileExt" for another kind.
    Vimu::String proxyFileExt(int kind) const;
    // The hash as 64 upper-case hexadecimal digits.
    static Vimu::String hashText(const tcrypt::Hash& hash);
    // H.h, or H.wxh when the width is above 0.
    static Vimu::String proxyKey(const tcrypt::Hash& hash, std::int32_t height, std::int32_t width);
    Vimu::Path proxyPath(int kind, const tcrypt::Hash& hash, std::int32_t height, std::int32_t width) const;
    Vimu::Path legacyProxyPath(const tcrypt::Hash& hash, std::int32_t height) const;
    // The legacy path when a file lies there, else an empty path.
    Vimu::Path legacyProxyIfFile(const tcrypt::Hash& hash, std::int32_t height) const;
    // Where a run writes before its output is moved into place; touches nothing.
    Vimu::Path tempProxyPath(int kind, const tcrypt::Hash& hash, std::int32_t height, std::int32_t width) const;
    // Makes the temporary output's folder (deleting a stale output there) and the final
    // folder, with an empty file named like the source in it; returns the temporary path.
    Vimu::Path prepareProxyDirs(int kind, const Vimu::Path& source, const tcrypt::Hash& hash, std::int32_t height,
                                std::int32_t width);

    // The file media of a hash are made from: the catalog's, else the roots' (a sequence's
    // middle frame). Code 2 "Master file for thumbnail is missed", "Sequence is empty",
    // "Can't generate thumbnail for directory".
    Vimu::Path masterFile(const tcrypt::Hash& hash);
    // Whether the movie proxy of that height exists; a proxy once seen is believed for one
    // to two hours without looking again.
    bool proxyExists(const Vimu::String& key, const tcrypt::Hash& hash, std::int32_t height);

    // ---- Feeds ----

    // A newly catalogued file (catalog-relative name, file time): notes its missing scan
    // proxies and queues its media information.
    void onScanFile(const tcrypt::Hash& hash, const Vimu::String& name, const Vimu::TimeStamp& fileTime);
    // After a scan pass: queues the noted proxies when the scanner has nothing else to do;
    // forgets them either way.
    void queuePendingProxies(bool idle);
    // An uploaded or imported file was stored: queues its income proxies (priority -5).
    bool onIncome(const tcrypt::Hash& hash, const Vimu::Path& stored);

    // ---- Requests ----

    // The proxy file to serve for a height (0: the default height), or an empty path;
    // a missing permitted proxy is queued at priority -9. 6005 for a negative or a height
    // that is not permitted.
    Vimu::Path videoProxy(const tcrypt::Hash& hash, std::int32_t height);
    // The media status JSON text of a hash.
    Vimu::String mediaStatus(const tcrypt::Hash& hash);
    // The stored media information, or the tool's answer now.
    Vimu::String getMediaInfo(const tcrypt::Hash& hash);
    // The thumbnail file (made now when missing), or an empty path when none could be
    // made. 6005 "Thumbnail size too big. Maximum <n>", 503 while another request makes it.
    Vimu::Path resolveImageProxy(const tcrypt::Hash& hash, std::int32_t width, std::int32_t height);
    // The content hash of the asset at a root path; 2 "Root was not found" without roots.
    tcrypt::Hash contentHashOf(const Vimu::String& rpath);

    // Runs the thumbnail generator once: 6007 "catalog.genThumbCmd is empty", 1 for a
    // non-zero exit code, errTimeout and errInterrupted.
    static void genThumb(const Vimu::String& cmdTemplate, const Vimu::Path& binDir, const Vimu::Path& master,
                         const Vimu::Path& temp, std::int32_t width, std::int32_t height,
                         const Vimu::SyncEvent& stop, double timeLimit);

    const xMediaMan& config() const { return zConfig; }
    Catalog& catalog() const { return zCatalog; }
    MediaRoots* roots() const { return zRoots; }
    const Vimu::Path& binDir() const { return zBinDir; }
    const Vimu::SyncEvent& stopEvent() const { return zStop; }
    ReconQueue& reconQueue() const { return *zRecon; }
    VideoProxyQueue& videoQueue() const { return *zVideo; }
    const Vimu::Path& mediaProxyDir() const { return zMediaProxyDir; }
    const Vimu::Path& movieProxyDir() const { return zMovieProxyDir; }

private:
    Vimu::Path zFolderSetting(const Vimu::String& text) const;

    Catalog& zCatalog;
    MediaRoots* zRoots;
    Vimu::SyncEvent zStop;
    Vimu::Path zBinDir;
    std::unique_ptr<VideoProxyQueue> zVideo;
    std::unique_ptr<ReconQueue> zRecon;
    const xMediaMan& zConfig;
    Vimu::Path zMovieProxyDir;
    Vimu::Path zMediaProxyDir;
    double zScanProxyAge;
    std::set<Vimu::String> zVideoExtensions;
    // Filled by the scan's hash workers, emptied by the scan thread.
    std::mutex zPendingLock;
    std::map<Vimu::String, Vimu::String> zPendingScanProxies;
    // Scan and upload threads both look proxies up.
    std::mutex zExistsLock;
    std::map<Vimu::String, double> zProxyExistsCache;
};

} // namespace Durnavel
