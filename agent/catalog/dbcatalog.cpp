#include "catalog/dbcatalog.h"

#include "config/durnaconfig.h"

#include <vimu/error.h>
#include <vimu/variant.h>

#include <cmath>

namespace Durnavel {

using Vimu::String;
using Vimu::Table;
using Vimu::Variant;

namespace {

Vimu::TimeStamp stampOf(const Variant& v) { return Vimu::TimeStamp::fromMilleniumSec(v.asDouble()); }

std::int64_t int64OrZero(const Variant& v) { return v.isNull() ? 0 : v.asInt64(); }

} // namespace

DBCatalog::DBCatalog(const xDB& conf, const Vimu::Path& folder)
    : DBStore(folder / conf.fileCatalog.xGet(), conf.useWALJournal.xGet(), false, conf.busyTimeout.xGet())
{
    openSchema(version, {2, 3}, "Wrong Catalog DB version. Expected %1, but has %2", false, [this](const DbTransaction& tr) {
        execSql(String("CREATE TABLE catalog(\tuid INTEGER PRIMARY KEY AUTOINCREMENT\t, hash blob NOT NULL\t, path "
                       "TEXT NOT NULL\t, mtm  REAL NOT NULL\t, ctm  REAL NOT NULL\t, size INTEGER NOT NULL\t, unid "
                       "INTEGER NOT NULL\t, scan_seq_no INTEGER NOT NULL);"));
        execSql(String("CREATE TABLE universe_quote(\tuid INTEGER PRIMARY KEY\t, file_count INTEGER\t, file_size "
                       "INTEGER);"));
        execSql(String("CREATE TABLE thumbs(\tmaster blob NOT NULL,\twidth INTEGER NOT NULL,\theight INTEGER NOT "
                       "NULL,\ttype INTEGER NOT NULL,\tthumb blob NOT NULL,\tCONSTRAINT pk_thumbs PRIMARY KEY (master, "
                       "width, height, type));"));
        execSql(String("CREATE INDEX ix_catalog_path_mtm ON catalog(mtm, size, path);CREATE INDEX ix_catalog_hash ON "
                       "catalog(hash);CREATE INDEX ix_scan_unid ON catalog(unid);"));
        writeVersion(tr, version);
    });
    DbTransaction tr(*this, true);
    zInsert = prepare(String("INSERT INTO catalog(hash, path, mtm, ctm, size, unid, scan_seq_no) VALUES(?1, ?2, ?3, "
                             "?4, ?5, ?6, ?7);"));
    zDelete = prepare(String("DELETE FROM thumbs WHERE thumb=(select hash from catalog WHERE uid=?1);DELETE FROM thumbs "
                             "WHERE master=(select hash from catalog WHERE uid=?1);DELETE FROM catalog WHERE uid=?1;"));
    zByHash = prepare(String("SELECT uid, hash, path, mtm, ctm, size, unid FROM catalog WHERE hash=?1;SELECT exists "
                             "(SELECT 1 FROM catalog WHERE hash=?1);"));
    zByFile = prepare(String("SELECT uid, hash, path, mtm, ctm, size, unid FROM catalog WHERE path=?1 and mtm=?2 and "
                             "size=?3;UPDATE catalog SET scan_seq_no=?1 WHERE path=?2 and mtm=?3 and size=?4;UPDATE "
                             "catalog SET scan_seq_no=?1 WHERE uid=?2;"));
    zByFileSecond = prepare(String("SELECT uid, hash, path, mtm, ctm, size, unid FROM catalog WHERE path=?1 and mtm>=?2 "
                                   "and mtm<?3 and size=?4;"));
    // A prefix comparison, not LIKE: "_" and "%" are ordinary characters of file names.
    zTouchFolder = prepare(String("UPDATE catalog SET scan_seq_no=?1 WHERE substr(path, 1, length(?2) + 1)=?2 || '/';"));
    zDuplicates = prepare(String("SELECT uid, hash, path, mtm, ctm, size, unid\tFROM catalog WHERE hash IN \t\t(SELECT "
                                 "hash FROM catalog GROUP BY hash HAVING count(1)>1)"));
    zSweep = prepare(String("SELECT uid, hash, path, mtm, ctm, size, unid FROM catalog WHERE scan_seq_no<?1;DELETE FROM "
                            "catalog WHERE scan_seq_no<?1;"));
    zQuota = prepare(String("INSERT OR REPLACE INTO universe_quote(uid, file_count, file_size) VALUES (?1, ?2, "
                            "?3);SELECT uid, file_count, file_size FROM universe_quote WHERE uid=?1;SELECT uid, "
                            "file_size FROM universe_quote;DELETE FROM universe_quote WHERE uid=?1;"));
    zUsage = prepare(String("SELECT unid, count(1), sum(size) FROM catalog WHERE unid=?1;SELECT unid, count(1) as "
                            "fileCount, sum(size) as size FROM catalog GROUP BY unid;"));
    execSql(String("UPDATE catalog SET scan_seq_no=0"));
    tr.commit();
}

DBCatalog::~DBCatalog()
{
    // Statements go before the connection they were compiled on.
    zUsage.drop();
    zQuota.drop();
    zSweep.drop();
    zDuplicates.drop();
    zTouchFolder.drop();
    zByFileSecond.drop();
    zByFile.drop();
    zByHash.drop();
    zDelete.drop();
    zInsert.drop();
}

DBCatalog::Entry DBCatalog::entryByRow(const Table::Row& row)
{
    if (row.size() != 7)
        throw Vimu::errLogicAlgorithm("entryByRow invalid column number");
    Entry e;
    e.uid = row[0].asInt64();
    e.hash = tcrypt::Hash(row[1]);
    e.path = row[2].asString();
    e.mtm = stampOf(row[3]);
    e.ctm = stampOf(row[4]);
    e.size = row[5].asInt64();
    e.unid = row[6].asInt32();
    return e;
}

DBCatalog::Entries DBCatalog::zEntries(const Vimu::StatementRef& statement, const Table::Row& params)
{
    Vimu::TableRef table = runStatement(statement, &params);
    Entries entries;
    entries.reserve(static_cast<std::size_t>(table->size()));
    for (int i = 0; i < table->size(); ++i)
        entries.push_back(entryByRow(table->row(i)));
    return entries;
}

void DBCatalog::catalogInsertEntry(const Entry& entry, std::uint32_t scanSeqNo)
{
    if (entry.hash.isNull())
        throw Vimu::errLogicAlgorithm("Won't insert NULL hash");
    DbTransaction tr(*this, true);
    if (!catalogEntriesByFile(entry.path, entry.mtm, entry.size).empty())
        throw Vimu::errObjectIsOpened("DBCatalog::catalogInsertEntry() : same (path, mtm, size) already exists");
    const Table::Row row{entry.hash.asVariant(), Variant(entry.path),     Variant(entry.mtm),
                         Variant(entry.ctm),       Variant(static_cast<long long>(entry.size)),
                         Variant(entry.unid),    Variant(static_cast<long long>(scanSeqNo))};
    runStatement(zInsert[0], &row);
    tr.commit();
}

void DBCatalog::catalogDeleteEntry(std::int64_t uid)
{
    if (uid == 0)
        throw Vimu::errInvalidArgument("DBCatalog::catalogDeleteEntry");
    DbTransaction tr(*this, true);
    const Table::Row row{Variant(static_cast<long long>(uid))};
    for (int i = 0; i < 3; ++i)
        runStatement(zDelete[i], &row);
    tr.commit();
}

void DBCatalog::catalogDeleteHash(const tcrypt::Hash& hash)
{
    DbTransaction tr(*this, true);
    for (const Entry& e : catalogEntriesByHash(hash))
        catalogDeleteEntry(e.uid);
    tr.commit();
}

DBCatalog::Entries DBCatalog::catalogEntriesByHash(const tcrypt::Hash& hash)
{
    DbTransaction tr(*this, false);
    Entries entries = zEntries(zByHash[0], Table::Row{hash.asVariant()});
    tr.commit();
    return entries;
}

bool DBCatalog::catalogHashExists(const tcrypt::Hash& hash)
{
    DbTransaction tr(*this, false);
    const Table::Row row{hash.asVariant()};
    Vimu::TableRef table = runStatement(zByHash[1], &row);
    if (table->size() != 1)
        throw Vimu::errInvalidArgument("DBCatalog::catalogHashExists");
    const bool exists = table[0][0].asBool();
    tr.commit();
    return exists;
}

DBCatalog::Entries DBCatalog::catalogEntriesByFile(const String& path, const Vimu::TimeStamp& mtm, std::int64_t size)
{
    DbTransaction tr(*this, false);
    Entries entries = zEntries(zByFile[0], Table::Row{Variant(path), Variant(mtm), Variant(static_cast<long long>(size))});
    tr.commit();
    return entries;
}

DBCatalog::Entries DBCatalog::catalogEntriesByFileSecond(const String& path, const Vimu::TimeStamp& mtm,
                                                        std::int64_t size)
{
    const double second = std::floor(mtm.asSecFromMillenium());
    DbTransaction tr(*this, false);
    Entries entries = zEntries(zByFileSecond[0], Table::Row{Variant(path), Variant(second), Variant(second + 1.0),
                                                            Variant(static_cast<long long>(size))});
    tr.commit();
    return entries;
}

tcrypt::Hash DBCatalog::catalogTouchEntry(const String& path, const Vimu::TimeStamp& mtm, std::int64_t size,
                                          std::uint32_t scanSeqNo)
{
    const Table::Row find{Variant(path), Variant(mtm), Variant(static_cast<long long>(size))};
    Vimu::TableRef table = runStatement(zByFile[0], &find);
    if (table->size() == 0)
        return tcrypt::Hash::null();
    const Entry first = entryByRow(table->row(0));
    const Table::Row touch{Variant(static_cast<long long>(scanSeqNo)), Variant(static_cast<long long>(first.uid))};
    runStatement(zByFile[2], &touch);
    return first.hash;
}

void DBCatalog::catalogTouchFolder(const String& folder, std::uint32_t scanSeqNo)
{
    DbTransaction tr(*this, true);
    const Table::Row row{Variant(static_cast<long long>(scanSeqNo)), Variant(folder)};
    runStatement(zTouchFolder[0], &row);
    tr.commit();
}

DBCatalog::Entries DBCatalog::catalogDuplicates()
{
    DbTransaction tr(*this, false);
    Entries entries = zEntries(zDuplicates[0], Table::Row());
    tr.commit();
    return entries;
}

DBCatalog::Entries DBCatalog::catalogSweep(std::uint32_t scanSeqNo)
{
    DbTransaction tr(*this, true);
    const Table::Row row{Variant(static_cast<long long>(scanSeqNo))};
    Entries entries = zEntries(zSweep[0], row);
    runStatement(zSweep[1], &row);
    tr.commit();
    return entries;
}

DBCatalog::UniverseStat DBCatalog::catalogQuota(std::int32_t unid)
{
    DbTransaction tr(*this, false);
    const Table::Row row{Variant(unid)};
    Vimu::TableRef table = runStatement(zQuota[1], &row);
    UniverseStat stat{unid, -1, -1};
    if (table->size() == 1) {
        stat.fileCount = int64OrZero(table[0][1]);
        stat.fileSize = int64OrZero(table[0][2]);
    }
    tr.commit();
    return stat;
}

void DBCatalog::catalogSetQuota(const UniverseStat& stat)
{
    DbTransaction tr(*this, true);
    if (stat.fileSize <= 0) {
        const Table::Row row{Variant(stat.unid)};
        runStatement(zQuota[3], &row);
    } else {
        const Table::Row row{Variant(stat.unid), Variant(static_cast<long long>(stat.fileCount)),
                             Variant(static_cast<long long>(stat.fileSize))};
        runStatement(zQuota[0], &row);
    }
    tr.commit();
}

Vimu::TableRef DBCatalog::catalogQuotaTable()
{
    DbTransaction tr(*this, false);
    Vimu::TableRef table = runStatement(zQuota[2], nullptr);
    tr.commit();
    return table;
}

DBCatalog::UniverseStat DBCatalog::catalogUsage(std::int32_t unid)
{
    DbTransaction tr(*this, false);
    const Table::Row row{Variant(unid)};
    Vimu::TableRef table = runStatement(zUsage[0], &row);
    UniverseStat stat{unid, 0, 0};
    if (table->size() == 1) {
        stat.fileCount = int64OrZero(table[0][1]);
        stat.fileSize = int64OrZero(table[0][2]);
    }
    tr.commit();
    return stat;
}

std::map<std::int32_t, std::pair<std::int64_t, std::int64_t>> DBCatalog::catalogUsageAll()
{
    DbTransaction tr(*this, false);
    Vimu::TableRef table = runStatement(zUsage[1], nullptr);
    tr.commit();
    std::map<std::int32_t, std::pair<std::int64_t, std::int64_t>> usage;
    for (int i = 0; i < table->size(); ++i) {
        const Table::Row& r = table->row(i);
        usage[r[0].asInt32()] = {int64OrZero(r[1]), int64OrZero(r[2])};
    }
    return usage;
}

Vimu::TableRef DBCatalog::catalogUsageTable()
{
    DbTransaction tr(*this, true);
    Vimu::TableRef table = runStatement(zUsage[1], nullptr);
    tr.commit();
    return table;
}

} // namespace Durnavel
