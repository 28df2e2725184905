// The catalog: the agent's one view of its catalog root, a folder tree in which every
// stored file is known by its content hash and listed in the catalog store.
//
// It owns the folders under the root's system folder (duplicates, incoming, deleted), moves
// received files into the tree under a free name and records them, answers look-ups by
// hash, exiles deleted files into the deleted folder and sweeps old exiled files, keeps the
// byte quota of each universe and guards deletions and quota changes with the configured
// password.
//
//     Durnavel::Catalog catalog(conf.catalog, rootText, netMap, store, &stopEvent);
//     Vimu::Path stored = catalog.ingestReceivedFile(temp, "proj/2024-02-07/a.mov", hash, unid, false);
//     Vimu::Error e = catalog.deleteWithPassword(hash, password);   // code 0: done
//
// The root is always an absolute folder: an empty root text, one whose %VAR% names an empty
// variable, or a relative one is refused. Every name that reaches the catalog passes
// checkStorageName, and nothing in the catalog is ever replaced by a move or a copy.
// The catalog has no lock: the store serialises its own access, and moves rely on the file
// system.
#pragma once

#include "catalog/dbcatalog.h"

#include <vimu/error.h>
#include <vimu/path.h>
#include <vimu/string.h>
#include <vimu/sync.h>
#include <vimu/tcrypt.h>
#include <vimu/timer.h>

#include <atomic>
#include <compare>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Durnavel {

class MediaMan;
class xCatalog;

// One file the root scanner found on disk: its entry (uid 0; the hash once the file is
// hashed; unid 0) and the numbers of the scans that saw it first and last.
struct ScanFileRecord : DBCatalog::Entry {
    std::uint32_t firstSeen = 0;
    std::uint32_t lastSeen = 0;
};

// A file record whose entry left the store: the entry with the file name alone in place of
// its path, when and in which scan it left.
struct DeletedFileRecord : DBCatalog::Entry {
    std::int64_t removedAt = 0;
    std::uint32_t scanNo = 0;
};

// The order of the scanner's caches: modification time, size, then the path (or the file
// name) as bytes.
struct ScanKey {
    double mtm = 0;
    std::int64_t size = 0;
    std::string name;
    auto operator<=>(const ScanKey&) const = default;
};
ScanKey scanKeyOf(const DBCatalog::Entry& entry);

// New files waiting to be hashed, by their full relative paths ("InsCache").
using ScanInsertCache = std::map<ScanKey, ScanFileRecord>;
// Records removed by recent scans, by their file names ("DelCache").
using ScanDeletedCache = std::map<ScanKey, DeletedFileRecord>;

class Catalog {
public:
    // Waits for the root ("wait_catalog" seconds, ending at once when `stop` is set) and
    // makes the folders of the system folder.
    Catalog(const xCatalog& conf, const Vimu::String& rootText, const Vimu::String& netMap, DBCatalog& store,
            const Vimu::SyncEvent* stop);
    Catalog(const Catalog&) = delete;
    Catalog& operator=(const Catalog&) = delete;

    // The root text with its %VAR% references filled from the environment, waited for up
    // to `wait` (errInterrupted "Waiting for catalog interrupted" when `stop` is set), and
    // created when it did not appear. errInvalidArgument for an empty, relative or
    // half-defined root; 6005 for an undefined variable.
    static Vimu::Path waitForCatalogRoot(const Vimu::String& rootText, const Vimu::Timer& wait,
                                         const Vimu::SyncEvent* stop);
    // "basePath" of the database section when set, else the system folder under the root
    // (owner-only); created either way.
    static Vimu::Path catalogDatabaseFolder(const Vimu::String& rootText, const xCatalog& conf,
                                            const Vimu::SyncEvent* stop);
    // True when a component of the path begins with "." (a hidden folder or file, "..").
    static bool hasHiddenComponent(const Vimu::String& path);

    // net map / name with the flag (when there is a net map), else root / name.
    Vimu::Path composePath(const Vimu::String& name, bool useNetMap) const;
    // The text after the root (or the net map); empty when it does not start with it.
    Vimu::String relativePath(const Vimu::String& full) const;
    Vimu::String netRelativePath(const Vimu::String& full) const;

    bool hashExists(const tcrypt::Hash& hash);
    // The last entry of the hash; uid 0 and the null hash when there is none.
    DBCatalog::Entry resolveSingleDownloadFile(const tcrypt::Hash& hash);
    DBCatalog::Entries resolveMultiDownloadFile(const tcrypt::Hash& hash);

    // Stores the file under `targetName` (a free revision name when taken) and records it.
    // An empty path when the hash is catalogued already and duplicates are not allowed (a
    // moved source is then deleted).
    Vimu::Path ingestReceivedFile(const Vimu::Path& source, const Vimu::String& targetName, const tcrypt::Hash& hash,
                                  std::int32_t unid, bool copy);
    // Moves or copies the file to root / targetName or a free revision name beside it,
    // choosing again when another writer took it first; records nothing.
    Vimu::Path placeFile(const Vimu::Path& source, const Vimu::String& targetName, bool copy);
    // Copies the file in through the incoming folder, hashing it on the way.
    tcrypt::Hash ingestCopy(const Vimu::Path& source, const Vimu::String& targetName, std::int32_t unid);
    // Hashes the file, then moves it in.
    tcrypt::Hash ingestInPlace(const Vimu::Path& source, const Vimu::String& targetName, std::int32_t unid);
    // Stores a preview image of a catalogued file under the thumbnails folder; `out` gets
    // its hash (untouched when the file is not catalogued).
    void copyImageProxyDesktop(tcrypt::Hash& out, const tcrypt::Hash& catalogued, const Vimu::Path& preview);

    // Exiles every file of the hash into the deleted folder. Codes: 6005 for the null hash,
    // 2 "File is not found", or the failure of a move or of the store.
    Vimu::Error deleteByHash(const tcrypt::Hash& hash);
    // Code 1 "Password has not been configured" while no password is set, 6005 "Password
    // mismatch" for a wrong one. Passwords and digests are compared in constant time and
    // never logged.
    Vimu::Error deleteWithPassword(const tcrypt::Hash& hash, const Vimu::String& password);
    // The 32-byte block deciphered with the password's digest must carry the CRC `check`.
    Vimu::Error deleteWithEncryptedHash(const void* block, std::uint32_t check);
    Vimu::Error setQuotaWithPassword(std::int32_t unid, std::int64_t quota, const Vimu::String& password);
    Vimu::Error setQuotaWithPasswordHash(std::int32_t unid, std::int64_t quota, const tcrypt::Hash& passwordHash);

    // -1 for a universe without a quota.
    std::int64_t universeQuota(std::int32_t unid);
    void universeInfo(std::int32_t unid, std::int64_t& fileCount, std::int64_t& totalSize, std::int64_t& quota);
    // 6013 "Size quota limit reached. Unid: <unid>" when the universe's files, with
    // `adding` bytes more, exceed its quota.
    void checkQuota(std::int32_t unid, std::int64_t adding = 0);

    // Removes old files from the deleted, incoming and duplicates folders.
    void sweepExiled();
    void statusText(Vimu::String& out);
    // Records a file, numbered for the running (or next) scan.
    void scanInsertNewFile(const DBCatalog::Entry& entry);

    // The media manager of a hosted agent, told of new files; null when there is none.
    void setMediaMan(MediaMan* media) { zMedia.store(media); }
    MediaMan* mediaMan() const { return zMedia.load(); }
    // A file the scan found and hashed: the media manager notes its proxies and media
    // information. Never raises.
    void noteScannedFile(const DBCatalog::Entry& entry);
    // A scan pass ended (idle: the scanner has nothing else waiting). Never raises.
    void noteScanPassEnd(bool idle);
    // A received file was stored: its income proxies are queued. Never raises.
    void noteIncomingFile(const tcrypt::Hash& hash, const Vimu::Path& stored);

    // ---- The root scanner's part (one scanner thread at a time) ----
    std::uint32_t nextScanNumber() { return zScanNumber.fetch_add(1) + 1; }
    // In one write transaction: a file of the batch already waiting in the insert cache is
    // seen again; a catalogued one has its entry stamped with scan n; any other joins the
    // cache ("File in New List"). Empties the batch when it succeeds.
    void scanProceedFileBatch(std::vector<ScanFileRecord>& batch, ScanInsertCache& cache, std::uint32_t n);
    // Removes the entries the current scan did not see and keeps them in the deleted-file
    // cache for move matching. The records below each of `unwalked` (folders the scan could
    // not read, catalog-relative) are kept, stamped as seen; an empty name there stands for
    // the whole root, which keeps everything.
    void scanEnd(ScanDeletedCache& cache, const std::vector<Vimu::String>& unwalked);
    // Moves every younger copy of a duplicated file into the duplicates folder and drops
    // extra records of one path; false when the stop event ended it.
    bool scanForDups();
    const Vimu::SyncEvent* stopEvent() const { return zStop; }

    const Vimu::Path& root() const { return zRoot; }
    const Vimu::Path& netMap() const { return zNetMap; }
    const Vimu::Path& systemFolder() const { return zSystemFolder; }
    const Vimu::Path& duplicatesFolder() const { return zDuplicatesFolder; }
    const Vimu::Path& incomingFolder() const { return zIncomingFolder; }
    const Vimu::Path& deletedFolder() const { return zDeletedFolder; }
    const Vimu::Path& downloadQueueFile() const { return zDownloadQueueFile; }
    const Vimu::Path& uploadQueueFile() const { return zUploadQueueFile; }
    const Vimu::Path& thumbnailsFolder() const { return zThumbnailsFolder; }
    const Vimu::String& tempFileExt() const { return zTempFileExt; }
    const Vimu::String& incomeUrlFormat() const { return zIncomeUrlFormat; }
    std::int32_t allocGranula() const { return zAllocGranula; }
    bool allowDuplicates() const { return zAllowDuplicates; }
    DBCatalog& store() { return zStore; }
    std::uint32_t scanNumber() const { return zScanNumber.load(); }
    void setScanNumber(std::uint32_t n) { zScanNumber.store(n); }

private:
    // Code 1 when no password is configured, 6005 on a mismatch, 0 when it matches.
    Vimu::Error zCheckPassword(const Vimu::String& password) const;
    Vimu::Error zCheckPasswordHash(const tcrypt::Hash& hash) const;
    Vimu::Error zSetQuota(std::int32_t unid, std::int64_t quota);

    std::int32_t zAllocGranula;
    Vimu::Path zRoot;
    Vimu::Path zNetMap;
    Vimu::Path zSystemFolder;
    Vimu::Path zDuplicatesFolder;
    Vimu::Path zIncomingFolder;
    Vimu::Path zDeletedFolder;
    Vimu::String zTempFileExt;
    Vimu::Path zDownloadQueueFile;
    Vimu::Path zUploadQueueFile;
    Vimu::Path zThumbnailsFolder;
    Vimu::String zIncomeUrlFormat;
    Vimu::String zPassword;
    tcrypt::Hash zPasswordHash;
    std::int32_t zDeletedDays;
    std::int32_t zDuplicateDays;
    std::int32_t zUnfinishedDays;
    bool zAllowDuplicates;
    DBCatalog& zStore;
    std::atomic<std::uint32_t> zScanNumber{0};
    std::atomic<MediaMan*> zMedia{nullptr};
    const Vimu::SyncEvent* zStop;
};

} // namespace Durnavel
