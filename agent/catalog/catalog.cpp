#include "catalog/catalog.h"

#include "config/durnaconfig.h"
#include "media/mediaman.h"
#include "platform/diskfiles.h"
#include "transfer/storagepath.h"

#include <vimu/asyncfile.h>
#include <vimu/datetime.h>
#include <vimu/environ.h>
#include <vimu/file.h>
#include <vimu/log.h>
#include <vimu/outlog.h>
#include <vimu/sysinfo.h>
#include <vimu/thread.h>

#include <cstring>
#include <ctime>
#include <list>
#include <random>
#include <string>
#include <vector>

namespace Durnavel {

using Vimu::Error;
using Vimu::Path;
using Vimu::String;

namespace {

constexpr unsigned int ioChunk = 131072;
constexpr int codeAlreadyExists = 183;

// Compares in a time that depends on the lengths only, never on where the texts differ.
bool sameSecret(const unsigned char* a, std::size_t na, const unsigned char* b, std::size_t nb)
{
    const std::size_t n = na > nb ? na : nb;
    volatile unsigned int diff = static_cast<unsigned int>(na ^ nb);
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = i < na ? a[i] : 0;
        const unsigned char y = i < nb ? b[i] : 0;
        diff = diff | static_cast<unsigned int>(x ^ y);
    }
    return diff == 0;
}

std::size_t byteCount(const String& s) { return s.isNull() ? 0 : static_cast<std::size_t>(s.size().bytes()); }

bool sameSecret(const String& a, const String& b)
{
    return sameSecret(a.constData(), byteCount(a), b.constData(), byteCount(b));
}

bool sameSecret(const tcrypt::Hash& a, const tcrypt::Hash& b)
{
    return sameSecret(reinterpret_cast<const unsigned char*>(a.words), 32, reinterpret_cast<const unsigned char*>(b.words),
                      32);
}

std::uint32_t freshRandom()
{
    thread_local std::mt19937 engine{std::random_device{}()};
    return engine();
}

// Runs a store call and logs it when it took more than a second, so that slow disks show.
template <typename F> auto timed(const char* name, F&& call)
{
    const Vimu::Timer started;
    struct Report {
        const char* name;
        const Vimu::Timer& started;
        ~Report()
        {
            const double seconds = started.elapsedSec();
            if (seconds > 1.0)
                Vimu::printDebug(2, String(name), String("db access TOO Long! : %1 sec...").a(seconds, ".6g"));
        }
    } report{name, started};
    return call();
}

// The root text with its %VAR% references filled; an empty result, a reference to an empty
// variable or a relative result would put the catalog under the working folder.
String expandRoot(const String& rootText)
{
    if (rootText.isEmpty())
        throw Error(Error::codeInvalidArgument, "Catalog root is not set");
    const Vimu::Environ env(true);
    const std::string text(reinterpret_cast<const char*>(rootText.constData()), byteCount(rootText));
    for (std::size_t at = text.find('%'); at != std::string::npos;) {
        const std::size_t end = text.find('%', at + 1);
        if (end == std::string::npos)
            break;
        const String name = String::fromUtf8(text.data() + at + 1, static_cast<int>(end - at - 1));
        if (!name.isEmpty() && env.hasVar(name) && env.value(name).isEmpty())
            throw Error(Error::codeInvalidArgument, "Catalog root variable is empty") << name;
        at = text.find('%', end + 1);
    }
    const String expanded = env.substitute(rootText, Vimu::VarMap::substPercent | Vimu::VarMap::substStrict |
                                                         Vimu::VarMap::substRequireDefined);
    const String normal = *Path(expanded);
    if (normal.isEmpty())
        throw Error(Error::codeInvalidArgument, "Catalog root is empty") << rootText;
    if (!normal.startsWith(String("/")))
        throw Error(Error::codeInvalidArgument, "Catalog root must be an absolute path") << normal;
    return normal;
}

// The text after `base` and its separating slash; empty when the text is not below it.
String textBelow(const Path& base, const String& full)
{
    if (!base)
        return String("");
    const std::string b(reinterpret_cast<const char*>((*base).constData()), byteCount(*base));
    const std::string f(reinterpret_cast<const char*>(full.constData()), byteCount(full));
    if (f.size() <= b.size() || f.compare(0, b.size(), b) != 0)
        return String("");
    std::size_t from = b.size();
    if (b.back() != '/') {
        if (f[from] != '/')
            return String("");
        ++from;
    }
    return String::fromUtf8(f.data() + from, static_cast<int>(f.size() - from));
}

} // namespace

Path Catalog::waitForCatalogRoot(const String& rootText, const Vimu::Timer& wait, const Vimu::SyncEvent* stop)
{
    Path path(expandRoot(rootText));
    bool warned = false;
    while (!path.isDir()) {
        if (stop) {
            if (stop->wait(Vimu::Timer(0.1)))
                throw Vimu::errInterrupted("Waiting for catalog interrupted");
        } else {
            Vimu::Thread::sleep(Vimu::Timer(0.1));
        }
        if (wait.expired())
            break;
        if (!warned && wait.elapsedSec() > 1.0) {
            warned = true;
            String text = String("Waiting %1 sec for catalog : ").a(static_cast<int>(wait.restSec()));
            text << *path;
            Vimu::printWarning(text);
        }
    }
    if (!path.isDir()) {
        String text("Recreating catalog root: ");
        text << *path;
        Vimu::printInfo(text);
        path.mkDirTree();
        path = path.resolveAbsolute();
        clearReadOnly(path);
    }
    return path;
}

Path Catalog::catalogDatabaseFolder(const String& rootText, const xCatalog& conf, const Vimu::SyncEvent* stop)
{
    const String& basePath = conf.DB.basePath.xGet();
    if (!basePath.isEmpty()) {
        const Path folder(basePath);
        folder.mkDirTree();
        return folder;
    }
    const Path root = waitForCatalogRoot(rootText, Vimu::Timer(conf.wait_catalog.xGet()), stop);
    const Path system = resolveStoragePath(root, conf.aux_subdir.xGet());
    Disk::makePrivateDir(system);
    return system;
}

bool Catalog::hasHiddenComponent(const String& path)
{
    // A relative name starts with its first component: ".x/a" and "../a" are hidden too.
    return path.startsWith(String(".")) || path.contains(String("/."));
}

Catalog::Catalog(const xCatalog& conf, const String& rootText, const String& netMap, DBCatalog& store,
                 const Vimu::SyncEvent* stop)
    : zAllocGranula(conf.alloc_granula.xGet()),
      zRoot(waitForCatalogRoot(rootText, Vimu::Timer(conf.wait_catalog.xGet()), stop)),
      zNetMap(netMap),
      zSystemFolder(resolveStoragePath(zRoot, conf.aux_subdir.xGet())),
      zDuplicatesFolder(resolveStoragePath(zSystemFolder, conf.dup_subdir.xGet())),
      zIncomingFolder(resolveStoragePath(zSystemFolder, conf.incoming_subdir.xGet())),
      zDeletedFolder(resolveStoragePath(zSystemFolder, conf.del_subdir.xGet())),
      zTempFileExt(conf.temp_file_ext.xGet()),
      zDownloadQueueFile(zSystemFolder / conf.download_queue_file.xGet()),
      zUploadQueueFile(zSystemFolder / conf.upload_queue_file.xGet()),
      zThumbnailsFolder(conf.thumbnails.xGet()),
      zIncomeUrlFormat(conf.income_url_format.xGet()),
      zPassword(conf.del_password.xGet()),
      zDeletedDays(conf.remove_deleted_days.xGet()),
      zDuplicateDays(conf.remove_dup_days.xGet()),
      zUnfinishedDays(conf.remove_unfinished_days.xGet()),
      zAllowDuplicates(conf.allow_duplicates.xGet()),
      zStore(store),
      zStop(stop)
{
    // The system folder holds the stores, the queues and unfinished files: the user's own.
    Disk::makePrivateDir(zSystemFolder);
    if (!zPassword.isEmpty())
        zPasswordHash = tcrypt::Hash::calc(zPassword.constData(), byteCount(zPassword));
}

Path Catalog::composePath(const String& name, bool useNetMap) const
{
    return storagePathUnder(useNetMap && ~zNetMap ? zNetMap : zRoot, name);
}

String Catalog::relativePath(const String& full) const { return textBelow(zRoot, full); }

String Catalog::netRelativePath(const String& full) const { return textBelow(zNetMap, full); }

bool Catalog::hashExists(const tcrypt::Hash& hash)
{
    return timed("hashExists", [&] { return zStore.catalogHashExists(hash); });
}

DBCatalog::Entry Catalog::resolveSingleDownloadFile(const tcrypt::Hash& hash)
{
    const DBCatalog::Entries entries =
        timed("resolveSingleDownloadFile", [&] { return zStore.catalogEntriesByHash(hash); });
    return entries.empty() ? DBCatalog::Entry() : entries.back();
}

DBCatalog::Entries Catalog::resolveMultiDownloadFile(const tcrypt::Hash& hash)
{
    return timed("resolveMultiDownloadFile", [&] { return zStore.catalogEntriesByHash(hash); });
}

void Catalog::scanInsertNewFile(const DBCatalog::Entry& entry)
{
    timed("scanInsertNewFile", [&] {
        zStore.catalogInsertEntry(entry, zScanNumber.load() + 1);
        return 0;
    });
}

void Catalog::noteScannedFile(const DBCatalog::Entry& entry)
{
    MediaMan* media = zMedia.load();
    if (!media || entry.hash.isNull())
        return;
    try {
        media->onScanFile(entry.hash, entry.path, entry.mtm);
    } catch (const Error& e) {
        Vimu::printWarning(String("onScanFile"), e, entry.path);
    }
}

void Catalog::noteScanPassEnd(bool idle)
{
    MediaMan* media = zMedia.load();
    if (!media)
        return;
    try {
        media->queuePendingProxies(idle);
    } catch (const Error& e) {
        Vimu::printWarning(String("queuePendingProxies"), e, String(""));
    }
}

void Catalog::noteIncomingFile(const tcrypt::Hash& hash, const Path& stored)
{
    MediaMan* media = zMedia.load();
    if (!media || !stored)
        return;
    try {
        media->onIncome(hash, stored);
    } catch (const Error& e) {
        Vimu::printWarning(String("onIncome"), e, *stored);
    }
}

ScanKey scanKeyOf(const DBCatalog::Entry& entry)
{
    const String& path = entry.path;
    return ScanKey{entry.mtm.asSecFromMillenium(), entry.size,
                   std::string(reinterpret_cast<const char*>(path.constData()), byteCount(path))};
}

void Catalog::scanProceedFileBatch(std::vector<ScanFileRecord>& batch, ScanInsertCache& cache, std::uint32_t n)
{
    const Vimu::Timer started;
    {
        DbTransaction tr(zStore, true);
        for (ScanFileRecord& record : batch) {
            ScanKey key = scanKeyOf(record);
            const auto cached = cache.find(key);
            if (cached != cache.end()) {
                cached->second.lastSeen = n;
                continue;
            }
            const tcrypt::Hash hash = zStore.catalogTouchEntry(record.path, record.mtm, record.size, n);
            if (hash.isNull()) {
                Vimu::printDebug(3, String("File in New List : %1").a(record.path));
                record.firstSeen = n;
                record.lastSeen = n;
                cache.emplace(std::move(key), record);
            }
        }
        tr.commit();
    }
    const double seconds = started.elapsedSec();
    const int count = static_cast<int>(batch.size());
    Vimu::printDebug(4, String("scanProceedFileBatch"),
                     String("db write scan files : %1 sec... files - %2").a(seconds, ".6g").a(count));
    if (seconds > 1.0)
        Vimu::printDebug(2, String("scanProceedFileBatch"),
                         String("db access TOO Long! : %1 sec... files - %2").a(seconds, ".6g").a(count));
    batch.clear();
}

void Catalog::scanEnd(ScanDeletedCache& cache, const std::vector<String>& unwalked)
{
    const Vimu::Timer started;
    const std::uint32_t n = zScanNumber.load();
    for (const String& folder : unwalked) {
        // A walk that failed part-way saw nothing of these folders: their files are not gone.
        if (folder.isEmpty()) {
            Vimu::printDebug(1, String("scanEnd"), String("Catalog root not walked whole: no record removed"));
            return;
        }
        Vimu::printDebug(1, String("scanEnd"), String("Folder not walked, its records kept: %1").a(folder));
        zStore.catalogTouchFolder(folder, n);
    }
    const DBCatalog::Entries removed = zStore.catalogSweep(n);
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    for (const DBCatalog::Entry& entry : removed) {
        Vimu::printDebug(3, String("Remove record: %1").a(entry.path));
        DeletedFileRecord record;
        static_cast<DBCatalog::Entry&>(record) = entry;
        record.path = Path(entry.path).fileName(true);
        record.removedAt = now;
        record.scanNo = n;
        ScanKey key = scanKeyOf(record);
        const auto cached = cache.find(key);
        if (cached == cache.end()) {
            cache.emplace(std::move(key), record);
        } else if (cached->second.hash != record.hash) {
            Vimu::printDebug(1, String("Collision (same Name but different Hash) in Deleted File Cache. Files: "
                                       "'%1', '%2'")
                                    .a(cached->second.path)
                                    .a(entry.path));
            cache.erase(cached);
        }
    }
    const double seconds = started.elapsedSec();
    if (seconds > 1.0)
        Vimu::printDebug(2, String("scanEnd"), String("db access TOO Long! : %1 sec...").a(seconds, ".6g"));
}

bool Catalog::scanForDups()
{
    const Vimu::Timer started;
    // The store lists duplicates in no particular order: runs of one hash are made here,
    // each in the store's order.
    std::map<tcrypt::Hash, DBCatalog::Entries> runs;
    for (DBCatalog::Entry& entry : zStore.catalogDuplicates())
        runs[entry.hash].push_back(std::move(entry));
    for (const auto& [hash, run] : runs) {
        if (zStop && zStop->wait(Vimu::Timer(0.0)))
            return false;
        std::size_t elder = 0;
        for (std::size_t i = 1; i < run.size(); ++i)
            if (run[i].ctm <= run[elder].ctm)
                elder = i;
        for (std::size_t i = 0; i < run.size(); ++i) {
            if (i == elder)
                continue;
            const DBCatalog::Entry& copy = run[i];
            if (copy.path == run[elder].path) {
                zStore.catalogDeleteEntry(copy.uid);
                Vimu::printDebug(2, String("Duplicate Record was deleted '%1'").a(copy.path));
                continue;
            }
            try {
                const Path source = storagePathUnder(zRoot, copy.path);
                const Path target = storagePathUnder(zDuplicatesFolder, copy.path);
                const Path folder = target.parentDir();
                if (!folder.isDir()) {
                    folder.mkDirTree();
                    clearReadOnly(folder);
                }
                if (target.exists() || target.isSymLink()) {
                    clearReadOnly(target);
                    target.delFile();
                }
                Disk::moveNoReplace(source, target);
                Vimu::printDebug(1, String("Duplicate file removed : '%1' -> '%2'. Elder : '%3'")
                                        .a(relativePath(*source))
                                        .a(relativePath(*target))
                                        .a(run[elder].path));
                zStore.catalogDeleteEntry(copy.uid);
            } catch (Error& e) {
                const Path target = zDuplicatesFolder / copy.path;
                e << String("Can't move duplicated file : '%1' -> '%2'").a(copy.path).a(relativePath(*target));
                Vimu::printDebug(0, e.msg());
            }
        }
    }
    const double seconds = started.elapsedSec();
    if (seconds > 3.0)
        Vimu::printDebug(2, String("scanForDups"), String("db access TOO Long! : %1 sec...").a(seconds, ".6g"));
    return true;
}

Path Catalog::placeFile(const Path& source, const String& targetName, bool copy)
{
    for (int attempt = 0;; ++attempt) {
        const Path target = makeStoragePath(zRoot, targetName);
        const Path folder = target.parentDir();
        if (~folder && !folder.isDir()) {
            folder.mkDirTree();
            clearReadOnly(folder);
        }
        try {
            if (copy)
                Disk::copyNoReplace(source, target);
            else
                Disk::moveNoReplace(source, target);
            return target;
        } catch (const Error& e) {
            // Another writer took the name between the choice and the move: choose again.
            if (e.code() != codeAlreadyExists || attempt >= 16)
                throw;
        }
    }
}

Path Catalog::ingestReceivedFile(const Path& source, const String& targetName, const tcrypt::Hash& hash,
                                 std::int32_t unid, bool copy)
{
    if (!zAllowDuplicates && hashExists(hash)) {
        if (!copy)
            source.delFile();
        return Path();
    }
    if (targetName.isEmpty())
        throw Vimu::errInvalidArgument("ingestReceivedFile() toFileName is empty");
    const Path target = placeFile(source, targetName, copy);
    clearReadOnly(target);
    DBCatalog::Entry entry;
    entry.hash = hash;
    entry.path = relativePath(*target);
    entry.size = target.fileSize();
    entry.mtm = Vimu::TimeStamp::fromFTime(static_cast<long long>(target.getTimeWrite()));
    entry.ctm = Vimu::TimeStamp::now();
    entry.unid = unid;
    scanInsertNewFile(entry);
    return target;
}

tcrypt::Hash Catalog::ingestCopy(const Path& source, const String& targetName, std::int32_t unid)
{
    Path temp;
    for (;;) {
        String name = source.fileName(true);
        name << "." << freshRandom() << zTempFileExt;
        temp = zIncomingFolder / name;
        try {
            Disk::createExclusive(temp, 0600);
            break;
        } catch (const Error& e) {
            if (e.code() != codeAlreadyExists)
                throw;
        }
    }
    tcrypt::Hash hash;
    try {
        Vimu::AioFile out(temp, true, false);
        out.openExisted(false);
        Vimu::File in(source, Vimu::File::omRead | Vimu::File::omSequentialScan);
        std::vector<char> buffer(ioChunk);
        std::int64_t offset = 0;
        for (;;) {
            unsigned int filled = 0;
            while (filled < ioChunk) {
                const unsigned int n = in.read(buffer.data() + filled, ioChunk - filled);
                if (n == 0)
                    break;
                filled += n;
            }
            appendReceivedBlock(out, buffer.data(), filled, hash, offset);
            if (zStop && zStop->wait(Vimu::Timer(0.0)))
                throw Vimu::errInterrupted();
            if (filled < ioChunk)
                break;
        }
        out.close();
    } catch (...) {
        try {
            temp.delFile();
        } catch (const Error& e) {
            Vimu::printWarning(*temp, e, String("Removing unfinished copy failed"));
        }
        throw;
    }
    ingestReceivedFile(temp, targetName, hash, unid, false);
    return hash;
}

tcrypt::Hash Catalog::ingestInPlace(const Path& source, const String& targetName, std::int32_t unid)
{
    const tcrypt::Hash hash = hashFile(source, zStop);
    ingestReceivedFile(source, targetName, hash, unid, false);
    return hash;
}

void Catalog::copyImageProxyDesktop(tcrypt::Hash& out, const tcrypt::Hash& catalogued, const Path& preview)
{
    const DBCatalog::Entry entry = resolveSingleDownloadFile(catalogued);
    if (entry.uid == 0)
        return;
    out = hashFile(preview, zStop);
    const std::list<String> parts = entry.path.split(Vimu::Char('/'), String::SkipEmptyParts);
    const String date = Vimu::TimeStamp::now().local().asString(Vimu::IsoDate);
    Path target = zThumbnailsFolder;
    if (parts.size() >= 2)
        target = target / parts.front();
    target = target / date / (parts.empty() ? String("") : parts.back());
    const Path stored = ingestReceivedFile(preview, *target, out, entry.unid, true);
    if (~stored) {
        String text = String("... copyImageProxyDesktop %1 -> %2 (unid:%3)").a(*preview);
        text = text.a(*stored).a(entry.unid);
        Vimu::printDebug(3, text);
    }
}

Error Catalog::deleteByHash(const tcrypt::Hash& hash)
{
    if (hash.isNull())
        return Error(Error::codeInvalidArgument, "Null-Hash can not be deleted");
    try {
        const DBCatalog::Entries entries = zStore.catalogEntriesByHash(hash);
        if (entries.empty())
            return Error(Error::codeFileNotFound, "File is not found");
        for (const DBCatalog::Entry& entry : entries) {
            const Path source = storagePathUnder(zRoot, entry.path);
            Path target = storagePathUnder(zDeletedFolder, entry.path);
            if (target.exists() || target.isSymLink()) {
                const Path stamped = target + Vimu::TimeStamp::now().local().asString(Vimu::FileStamp);
                target = stamped;
                for (int n = 1; target.exists() || target.isSymLink(); ++n)
                    target = stamped + (String(".") << n);
            }
            const Path folder = target.parentDir();
            folder.mkDirTree();
            clearReadOnly(folder);
            Disk::moveNoReplace(source, target);
            zStore.catalogDeleteEntry(entry.uid);
            // The exile ages from the deletion, not from the file's last use.
            target.setTime(Vimu::File::ftimeNow(true), 0);
        }
    } catch (const Error& e) {
        return e;
    }
    return Error();
}

Error Catalog::zCheckPassword(const String& password) const
{
    if (zPassword.isEmpty())
        return Error(Error::codeDefault, "Password has not been configured");
    if (!sameSecret(password, zPassword))
        return Error(Error::codeInvalidArgument, "Password mismatch");
    return Error();
}

Error Catalog::zCheckPasswordHash(const tcrypt::Hash& hash) const
{
    if (zPasswordHash.isNull())
        return Error(Error::codeDefault, "Password has not been configured");
    if (!sameSecret(hash, zPasswordHash))
        return Error(Error::codeInvalidArgument, "Password mismatch");
    return Error();
}

Error Catalog::deleteWithPassword(const tcrypt::Hash& hash, const String& password)
{
    const Error check = zCheckPassword(password);
    return check.code() ? check : deleteByHash(hash);
}

Error Catalog::deleteWithEncryptedHash(const void* block, std::uint32_t check)
{
    if (zPasswordHash.isNull())
        return Error(Error::codeDefault, "Password has not been configured");
    std::uint32_t group[8];
    std::memcpy(group, block, sizeof group);
    const tcrypt::GostContext cipher(zPasswordHash);
    cipher.decrypt(&group, 1);
    if (tcrypt::Crc32::calc(group, sizeof group) != check)
        return Error(Error::codeInvalidArgument, "Password mismatch");
    return deleteByHash(tcrypt::Hash::fromBin(group));
}

Error Catalog::zSetQuota(std::int32_t unid, std::int64_t quota)
{
    try {
        zStore.catalogSetQuota(DBCatalog::UniverseStat{unid, 0, quota});
    } catch (const Error& e) {
        return e;
    }
    return Error();
}

Error Catalog::setQuotaWithPassword(std::int32_t unid, std::int64_t quota, const String& password)
{
    const Error check = zCheckPassword(password);
    return check.code() ? check : zSetQuota(unid, quota);
}

Error Catalog::setQuotaWithPasswordHash(std::int32_t unid, std::int64_t quota, const tcrypt::Hash& passwordHash)
{
    const Error check = zCheckPasswordHash(passwordHash);
    return check.code() ? check : zSetQuota(unid, quota);
}

std::int64_t Catalog::universeQuota(std::int32_t unid) { return zStore.catalogQuota(unid).fileSize; }

void Catalog::universeInfo(std::int32_t unid, std::int64_t& fileCount, std::int64_t& totalSize, std::int64_t& quota)
{
    const DBCatalog::UniverseStat usage = zStore.catalogUsage(unid);
    fileCount = usage.fileCount;
    totalSize = usage.fileSize;
    quota = zStore.catalogQuota(unid).fileSize;
}

void Catalog::checkQuota(std::int32_t unid, std::int64_t adding)
{
    const std::int64_t quota = zStore.catalogQuota(unid).fileSize;
    if (quota > 0 && zStore.catalogUsage(unid).fileSize + adding > quota)
        throw Error(Error::codeOutOfRange, String("Size quota limit reached. Unid: ") << unid);
}

void Catalog::sweepExiled()
{
    const int removed = removeExiled(zDeletedFolder, zDeletedDays * 86400.0) +
                        removeExiled(zIncomingFolder, zUnfinishedDays * 86400.0) +
                        removeExiled(zDuplicatesFolder, zDuplicateDays * 86400.0);
    if (removed > 0)
        Vimu::printDebug(1, String("%1 exiled files removed from HDD").a(removed));
}

void Catalog::statusText(String& out)
{
    out << String("Catalog running on %1\n").a(Vimu::SysInfo::hostName(true));
    out << String("... local path %1\n").a(*zRoot);
    if (~zNetMap)
        out << String("... network path %1\n").a(*zNetMap);
    const auto usage = zStore.catalogUsageAll();
    std::int64_t size = 0;
    std::int64_t count = 0;
    for (const auto& [unid, figures] : usage) {
        count += figures.first;
        size += figures.second;
    }
    out << String("... aprox. size %1\n").a(Vimu::OutLog::formatFileSize(size));
    out << String("... aprox. number of files %1\n").a(static_cast<long long>(count));
    for (const auto& [unid, figures] : usage) {
        String line = String("...... unid %1").a(unid);
        line.leftJustify(20);
        line << String("%1, %2 files").a(Vimu::OutLog::formatFileSize(figures.second)).a(static_cast<long long>(figures.first));
        const std::int64_t quota = zStore.catalogQuota(unid).fileSize;
        if (quota > 0)
            line << String(", size quota %1").a(Vimu::OutLog::formatFileSize(quota));
        out << line << "\n";
    }
    out << "\n";
}

} // namespace Durnavel
