#include "catalog/dbasyncio.h"

#include <vimu/datetime.h>
#include <vimu/error.h>
#include <vimu/variant.h>

#include <vector>

namespace Durnavel {

using Vimu::String;
using Vimu::Table;
using Vimu::Variant;

DBAsyncIO::DBAsyncIO(const Vimu::Path& path, double busyTimeout) : DBStore(path, true, true, busyTimeout)
{
    openSchema(version, {1}, "Wrong IO DB version. Expected %1, but has %2", true, [this](const DbTransaction& tr) {
        writeVersion(tr, version);
        execSql(String("CREATE TABLE ios(\tid INTEGER PRIMARY KEY AUTOINCREMENT,\tstatus INTEGER NOT NULL,\terror "
                       "TEXT,\tcreated REAL NOT NULL);"));
        execSql(String("CREATE INDEX ix_ios_status ON ios(status);CREATE INDEX ix_ios_created ON ios(created);"));
    });
    DbTransaction tr(*this, true);
    zRecord = prepare(String("SELECT id, error, created, status, 0 as progress FROM ios WHERE id=?1;UPDATE ios SET "
                             "status=?1, error=?2 WHERE id=?3;UPDATE ios SET status=?1, error=?2 WHERE id=?3 AND status=0;"));
    zNew = prepare(String("DELETE FROM ios WHERE created < (?1 - (3600*24*7));INSERT INTO ios(status, created) "
                          "VALUES(0, ?1);SELECT last_insert_rowid();"));
    tr.commit();
}

DBAsyncIO::~DBAsyncIO()
{
    zNew.drop();
    zRecord.drop();
}

void DBAsyncIO::interruptPending()
{
    DbTransaction tr(*this, true);
    execSql(String("UPDATE ios SET status=2, error='Interrupted' WHERE status=0;"));
    tr.commit();
}

std::int64_t DBAsyncIO::ioNew()
{
    DbTransaction tr(*this, true);
    const Table::Row now{Variant(Vimu::TimeStamp::now().asSecFromMillenium())};
    runStatement(zNew[0], &now);
    runStatement(zNew[1], &now);
    Vimu::TableRef id = runStatement(zNew[2], &now);
    if (id->size() != 1 || id->columns().size() != 1)
        throw Vimu::errLogicAlgorithm("DBTags::ioNew invalid result");
    const std::int64_t value = id[0][0].asInt64();
    tr.commit();
    return value;
}

Vimu::TableRef DBAsyncIO::ioRecord(std::int64_t id)
{
    static const std::vector<int> types{Variant::tpInt64, Variant::tpString, Variant::tpTimeStamp, Variant::tpInt64,
                                        Variant::tpDouble};
    DbTransaction tr(*this, false);
    const Table::Row row{Variant(static_cast<long long>(id))};
    Vimu::TableRef table = runStatement(zRecord[0], &row, &types, 5);
    tr.commit();
    return table;
}

void DBAsyncIO::ioSetStatus(std::int64_t id, std::int32_t status, const String& error)
{
    DbTransaction tr(*this, true);
    const Table::Row row{Variant(static_cast<long long>(status)), Variant(error), Variant(static_cast<long long>(id))};
    runStatement(zRecord[1], &row);
    tr.commit();
}

void DBAsyncIO::ioSetStatusIfRunning(std::int64_t id, std::int32_t status, const String& error)
{
    DbTransaction tr(*this, true);
    const Table::Row row{Variant(static_cast<long long>(status)), Variant(error), Variant(static_cast<long long>(id))};
    runStatement(zRecord[2], &row);
    tr.commit();
}

} // namespace Durnavel
