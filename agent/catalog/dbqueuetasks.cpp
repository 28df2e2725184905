#include "catalog/dbqueuetasks.h"

#include <vimu/error.h>
#include <vimu/variant.h>

namespace Durnavel {

using Vimu::String;
using Vimu::Table;
using Vimu::Variant;

namespace {

String textOf(const Variant& v) { return v.isNull() ? String() : v.asString(); }

} // namespace

DBQueueTasks::DBQueueTasks(const Vimu::Path& path, double busyTimeout) : DBStore(path, true, true, busyTimeout)
{
    openSchema(version, {1}, "Wrong Queue DB version. Expected %1, but has %2", true, [this](const DbTransaction& tr) {
        writeVersion(tr, version);
        execSql(String("CREATE TABLE tasks(\tid INTEGER PRIMARY KEY AUTOINCREMENT,\tcmd TEXT NOT NULL,\tpriority "
                       "INTEGER NOT NULL,\tcreated REAL NOT NULL,\tstatus INTEGER NOT NULL default 0,\tparam1 "
                       "TEXT,\tparam2 TEXT,\tparam3 TEXT,\tparam4 TEXT,\tparam5 TEXT);CREATE TABLE history(\tid INTEGER "
                       "PRIMARY KEY AUTOINCREMENT,\tstatus INTEGER NOT NULL,\tpriority INTEGER NOT NULL,\tcreated REAL "
                       "NOT NULL,\tstart REAL NOT NULL,\tfinish REAL NOT NULL,\tcmd TEXT NOT NULL,\treport TEXT);"));
        execSql(String("CREATE UNIQUE INDEX k_tasks_cmd ON tasks(cmd);CREATE INDEX ix_tasks_select ON tasks(priority, "
                       "id);CREATE INDEX ix_history_created ON history(created);CREATE INDEX ix_history_cmd ON "
                       "history(cmd);"));
    });
    {
        DbTransaction tr(*this, true);
        zReset = prepare(String("update tasks set status=0 where status!=0;"));
        zPrune = prepare(String("DELETE FROM history WHERE status=0 AND created < ?1;UPDATE history SET report=NULL "
                                "WHERE status!=0 AND created < ?1;"));
        zAdd = prepare(String("INSERT OR IGNORE INTO tasks(id, cmd, priority, created, param1, param2, param3, param4, "
                              "param5) VALUES(null, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8);UPDATE tasks SET priority=?2, "
                              "created=?3, param1=?4, param2=?5, param3=?6, param4=?7, param5=?8 WHERE cmd=?1;"));
        zNext = prepare(String("select * FROM tasks where status=0 order by priority, id limit 1;update tasks set "
                               "status=1 where id=?1;"));
        zArchive = prepare(String("INSERT INTO history(id, priority, cmd, created, start, finish, status, report) "
                                  "\tselect null, priority, cmd, created, ?2, ?3, ?4, ?5 from tasks where id=?1;delete "
                                  "from tasks where id=?1;"));
        zLookup = prepare(String("select 1 FROM tasks WHERE cmd=?1;select created, status FROM history WHERE cmd=?1;"));
        tr.commit();
    }
    DbTransaction tr(*this, true);
    for (int i = 0; i < zReset.size(); ++i)
        runStatement(zReset[i], nullptr);
    tr.commit();
}

DBQueueTasks::~DBQueueTasks()
{
    zLookup.drop();
    zArchive.drop();
    zNext.drop();
    zAdd.drop();
    zPrune.drop();
    zReset.drop();
}

void DBQueueTasks::addTask(const String& cmd, std::int32_t priority, const Params& params)
{
    if (cmd.isEmpty())
        throw Vimu::errInvalidArgument("Queue task must have valid Command");
    DbTransaction tr(*this, true);
    const Table::Row row{Variant(cmd),       Variant(priority),  Variant(Vimu::TimeStamp::now()),
                         Variant(params[0]), Variant(params[1]), Variant(params[2]),
                         Variant(params[3]), Variant(params[4])};
    runStatement(zAdd[0], &row);
    runStatement(zAdd[1], &row);
    tr.commit();
}

DBQueueTasks::Task DBQueueTasks::fetchTask(bool take)
{
    Vimu::RecuLocker fetching(zFetchLock);
    Vimu::TableRef next;
    {
        DbTransaction tr(*this, false);
        next = runStatement(zNext[0], nullptr);
        tr.commit();
    }
    Task task;
    if (next->size() != 1)
        return task;
    DbTransaction tr(*this, true);
    const Table::Row& r = next->row(0);
    task.id = r[0].asInt64();
    task.cmd = textOf(r[1]);
    for (int i = 0; i < 5; ++i)
        task.params[static_cast<std::size_t>(i)] = textOf(r[static_cast<std::size_t>(5 + i)]);
    if (take) {
        const Table::Row id{Variant(static_cast<long long>(task.id))};
        runStatement(zNext[1], &id);
    }
    tr.commit();
    return task;
}

bool DBQueueTasks::isQueued(const String& cmd)
{
    DbTransaction tr(*this, false);
    const Table::Row row{Variant(cmd)};
    const bool queued = runStatement(zLookup[0], &row)->size() > 0;
    tr.commit();
    return queued;
}

std::int32_t DBQueueTasks::historyStatus(const String& cmd)
{
    DbTransaction tr(*this, false);
    const Table::Row row{Variant(cmd)};
    Vimu::TableRef table = runStatement(zLookup[1], &row);
    tr.commit();
    return table->size() > 0 ? table[0][1].asInt32() : -1;
}

void DBQueueTasks::archiveTask(std::int64_t id, const Vimu::TimeStamp& start, const Vimu::TimeStamp& finish,
                               std::int32_t status, const String& report)
{
    DbTransaction tr(*this, true);
    const Table::Row row{Variant(static_cast<long long>(id)), Variant(start), Variant(finish), Variant(status),
                         Variant(report)};
    runStatement(zArchive[0], &row);
    runStatement(zArchive[1], &row);
    tr.commit();
}

void DBQueueTasks::pruneHistory(double maxAge)
{
    DbTransaction tr(*this, true);
    Vimu::TimeStamp before = Vimu::TimeStamp::now();
    before -= maxAge;
    const Table::Row row{Variant(before)};
    runStatement(zPrune[0], &row);
    runStatement(zPrune[1], &row);
    tr.commit();
}

} // namespace Durnavel
