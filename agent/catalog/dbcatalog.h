// The catalog store: one row per file below the catalog root (its path relative to the
// root, size, times, content hash, universe and the number of the last scan that saw it),
// the byte quota per universe, and the links between files and their thumbnails.
//
//     Durnavel::DBCatalog store(conf.catalog.DB, dbFolder);    // "catalog.sqlite" there
//     store.catalogInsertEntry(entry, scanNo);
//     for (const auto& e : store.catalogEntriesByHash(hash)) ...
//
// Every open sets every entry's scan number to 0, so a scan that numbers itself n and
// sweeps below n removes what it did not see. Several entries may share a hash; (path,
// mtm, size) is unique.
#pragma once

#include "catalog/dbstore.h"

#include <vimu/datetime.h>
#include <vimu/path.h>
#include <vimu/string.h>
#include <vimu/tcrypt.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace Durnavel {

class xDB;

class DBCatalog : public DBStore {
public:
    static constexpr int version = 2;

    struct Entry {
        std::int64_t uid = 0;
        tcrypt::Hash hash;
        Vimu::String path;
        std::int64_t size = 0;
        Vimu::TimeStamp mtm;
        Vimu::TimeStamp ctm;
        std::int32_t unid = 0;
    };
    struct UniverseStat {
        std::int32_t unid = 0;
        std::int64_t fileCount = 0;
        std::int64_t fileSize = 0;
    };
    using Entries = std::vector<Entry>;

    // The store file is `folder` / fileCatalog; WAL when useWALJournal.
    DBCatalog(const xDB& conf, const Vimu::Path& folder);
    ~DBCatalog();

    // errLogicAlgorithm "Won't insert NULL hash"; errObjectIsOpened when (path, mtm, size)
    // has an entry already. entry.uid is not used.
    void catalogInsertEntry(const Entry& entry, std::uint32_t scanSeqNo);
    // The entry and the thumbnail links in which its hash is thumbnail or master.
    void catalogDeleteEntry(std::int64_t uid);
    void catalogDeleteHash(const tcrypt::Hash& hash);
    Entries catalogEntriesByHash(const tcrypt::Hash& hash);
    bool catalogHashExists(const tcrypt::Hash& hash);
    Entries catalogEntriesByFile(const Vimu::String& path, const Vimu::TimeStamp& mtm, std::int64_t size);
    // The same for a time in whole seconds, as a peer's file description gives it: the
    // entries whose time falls within that second (a scan records fractions).
    Entries catalogEntriesByFileSecond(const Vimu::String& path, const Vimu::TimeStamp& mtm, std::int64_t size);
    // Stamps the first entry of the file with the scan number and returns its hash; the null
    // hash when there is none. Runs inside the caller's write transaction.
    tcrypt::Hash catalogTouchEntry(const Vimu::String& path, const Vimu::TimeStamp& mtm, std::int64_t size,
                                   std::uint32_t scanSeqNo);
    // Stamps every entry below the folder (a catalog-relative path, no trailing "/") with
    // the scan number, so that a sweep keeps the records of a folder it could not walk.
    void catalogTouchFolder(const Vimu::String& folder, std::uint32_t scanSeqNo);
    // Every entry whose hash more than one entry holds.
    Entries catalogDuplicates();
    // Removes and returns every entry with a scan number below scanSeqNo.
    Entries catalogSweep(std::uint32_t scanSeqNo);
    // -1 and -1 for a universe without a quota.
    UniverseStat catalogQuota(std::int32_t unid);
    // A fileSize of 0 or less removes the universe's quota.
    void catalogSetQuota(const UniverseStat& stat);
    Vimu::TableRef catalogQuotaTable();
    // 0 and 0 for a universe without files.
    UniverseStat catalogUsage(std::int32_t unid);
    std::map<std::int32_t, std::pair<std::int64_t, std::int64_t>> catalogUsageAll();
    Vimu::TableRef catalogUsageTable();

    // A row of uid, hash, path, mtm, ctm, size, unid.
    static Entry entryByRow(const Vimu::Table::Row& row);

private:
    Entries zEntries(const Vimu::StatementRef& statement, const Vimu::Table::Row& params);

    Vimu::StatementVectorRef zInsert;
    Vimu::StatementVectorRef zDelete;
    Vimu::StatementVectorRef zByHash;
    Vimu::StatementVectorRef zByFile;
    Vimu::StatementVectorRef zByFileSecond;
    Vimu::StatementVectorRef zTouchFolder;
    Vimu::StatementVectorRef zDuplicates;
    Vimu::StatementVectorRef zSweep;
    Vimu::StatementVectorRef zQuota;
    Vimu::StatementVectorRef zUsage;
};

} // namespace Durnavel
