#include "catalog/dbstore.h"

#include "platform/diskfiles.h"
#include "transfer/storagepath.h"

#include <vimu/error.h>
#include <vimu/log.h>
#include <vimu/sqlite.h>
#include <vimu/thread.h>
#include <vimu/timer.h>

#include <exception>

namespace Durnavel {

using Vimu::Error;
using Vimu::String;

namespace {

bool isBusy(const Error& e) { return e.code() == 5 || e.code() == 6; }

} // namespace

// ---- DbTransaction ----

DbTransaction::DbTransaction(DBStore& store, bool write)
    : zStore(store), zLocker(store.zLock), zUncaught(std::uncaught_exceptions())
{
    if (zStore.zNesting == 0) {
        zStore.zBegin(write);
        zStore.zRollbackOnly = false;
    }
    ++zStore.zNesting;
}

DbTransaction::~DbTransaction()
{
    if (zEnded)
        return;
    try {
        zEnd(std::uncaught_exceptions() > zUncaught, false);
    } catch (...) {
        // zEnd without raise only logs.
    }
}

void DbTransaction::commit()
{
    if (zEnded)
        throw Vimu::errLogicAlgorithm("DbTransaction::commit: transaction has ended");
    zEnd(false, true);
}

void DbTransaction::zEnd(bool failed, bool raise)
{
    zEnded = true;
    if (--zStore.zNesting > 0) {
        if (failed)
            zStore.zRollbackOnly = true;
        return;
    }
    if (failed) {
        zStore.zRollback();
        return;
    }
    if (zStore.zRollbackOnly) {
        zStore.zRollback();
        Error error(Error::codeSQLExecError, "Transaction rolled back: a nested transaction failed");
        error << *zStore.path();
        if (raise)
            throw error;
        Vimu::printError(error, String("DbTransaction"));
        return;
    }
    try {
        zStore.zCommit();
    } catch (const Error& e) {
        if (raise)
            throw;
        Vimu::printError(e, String("DbTransaction"));
    }
}

// ---- DbSavepoint ----

DbSavepoint::DbSavepoint(DBStore& store)
    : zStore(store), zLocker(store.zLock), zOwnTransaction(store.zNesting == 0)
{
    if (zOwnTransaction) {
        zStore.zBegin(true);
        zStore.zRollbackOnly = false;
    } else {
        zName = String("durnavel_mark_%1").a(zStore.zNesting);
        zStore.execSql(String("SAVEPOINT ") << zName);
        zOuterRollbackOnly = zStore.zRollbackOnly;
    }
    ++zStore.zNesting;
}

DbSavepoint::~DbSavepoint()
{
    if (zEnded)
        return;
    try {
        zEnd(true, false);
    } catch (...) {
        // zEnd without raise only logs.
    }
}

void DbSavepoint::commit()
{
    if (zEnded)
        throw Vimu::errLogicAlgorithm("DbSavepoint::commit: savepoint has ended");
    zEnd(false, true);
}

void DbSavepoint::zEnd(bool failed, bool raise)
{
    zEnded = true;
    --zStore.zNesting;
    const bool nestedFailed = zStore.zRollbackOnly && !zOuterRollbackOnly;
    if (zOwnTransaction) {
        if (failed || nestedFailed) {
            zStore.zRollback();
        } else {
            try {
                zStore.zCommit();
            } catch (const Error& e) {
                if (raise)
                    throw;
                Vimu::printError(e, String("DbSavepoint"));
            }
            return;
        }
    } else {
        try {
            if (failed || nestedFailed)
                zStore.execSql(String("ROLLBACK TO SAVEPOINT ") << zName);
            zStore.execSql(String("RELEASE SAVEPOINT ") << zName);
        } catch (const Error& e) {
            // The mark could not be taken back: the enclosing transaction must not keep
            // half of this step.
            zStore.zRollbackOnly = true;
            if (raise)
                throw;
            Vimu::printError(e, String("DbSavepoint"));
            return;
        }
        zStore.zRollbackOnly = zOuterRollbackOnly;
    }
    if (nestedFailed && !failed && raise) {
        Error error(Error::codeSQLExecError, "Transaction rolled back: a nested transaction failed");
        error << *zStore.path();
        throw error;
    }
}

// ---- DBStore ----

DBStore::DBStore(const Vimu::Path& path, bool wal, bool noSync, double busyTimeout)
    : zPath(path), zBusyTimeout(busyTimeout)
{
    if (!path.exists())
        Disk::makePrivateFile(path);
    String uri("file://");
    uri << *path << "?mode=wa";
    if (wal)
        uri << "l";
    if (noSync)
        uri << "0";
    zConn = Vimu::querySqliteConn(uri);
}

DBStore::~DBStore() = default;

DbTransactionRef DBStore::beginTransaction(bool write) { return DbTransactionRef(new DbTransaction(*this, write)); }

Vimu::StatementVectorRef DBStore::prepare(const String& sql) { return zConn->prepare(sql); }

Vimu::TableRef DBStore::execSql(const String& text)
{
    Vimu::StatementVectorRef statements = zConn->prepare(text);
    return statements();
}

Vimu::TableRef DBStore::runStatement(const Vimu::StatementRef& statement, const Vimu::Table::Row* params,
                                     const std::vector<int>* columnTypes, int columnCount, long long* affected)
{
    const Vimu::Table::Row none;
    Vimu::Ref<Vimu::Query> query = statement->open(params ? *params : none);
    Vimu::TableRef table = query->fetchTable();
    if (affected) {
        try {
            *affected = query->affectedRows();
        } catch (const Error&) {
            *affected = -1;
        }
    }
    if (columnTypes) {
        const int columns = static_cast<int>(table->columns().size());
        if (columns != columnCount)
            throw Vimu::errSQLExecError(
                String("returned invalid number of columns. Desired %1, returned %2").a(columnCount).a(columns));
    }
    return table;
}

int DBStore::readVersion(const DbTransaction&)
{
    clearReadOnly(zPath);
    Vimu::TableRef present = execSql(String("select 1 from sqlite_master where name='state'"));
    if (present.isEmpty() || present->size() != 1)
        return -1;
    Vimu::TableRef version = execSql(String("select version from state where id=0"));
    if (!version.isEmpty() && version->size() == 1 && version->columns().size() == 1)
        return version[0][0].asInt32();
    throw Error(Error::codeDefault, "Can't determine DB version") << *zPath;
}

void DBStore::writeVersion(const DbTransaction&, int version)
{
    execSql(String("create table state(id INTEGER PRIMARY KEY, version INTEGER);"));
    execSql(String("insert into state(id, version) values(0, %1);").a(version));
}

void DBStore::openSchema(int version, std::initializer_list<int> accepted, const char* mismatchText,
                         bool pathOnEveryError, const std::function<void(const DbTransaction&)>& create)
{
    try {
        DbTransaction tr(*this, true);
        if (readVersion(tr) == -1) {
            DbTransaction creation(*this, true);
            create(creation);
            creation.commit();
        }
        const int found = readVersion(tr);
        bool known = false;
        for (int v : accepted)
            known = known || v == found;
        if (!known) {
            Error mismatch(Error::codeDefault, String(mismatchText).a(version).a(found));
            if (!pathOnEveryError)
                mismatch << *zPath;
            throw mismatch;
        }
        tr.commit();
    } catch (Error& e) {
        if (pathOnEveryError)
            e << *zPath;
        throw;
    }
}

void DBStore::zBegin(bool write)
{
    const String sql(write ? "BEGIN IMMEDIATE TRANSACTION" : "BEGIN TRANSACTION");
    const Vimu::Timer limit(zBusyTimeout);
    for (;;) {
        try {
            execSql(sql);
            return;
        } catch (const Error& e) {
            if (!isBusy(e))
                throw;
            if (limit.expired()) {
                Error timeout = Vimu::errTimeout("Database is busy");
                timeout << *zPath;
                throw timeout;
            }
        }
        Vimu::Thread::sleep(Vimu::Timer(0.01));
    }
}

void DBStore::zCommit()
{
    const Vimu::Timer limit(zBusyTimeout);
    for (;;) {
        try {
            execSql(String("END TRANSACTION"));
            return;
        } catch (const Error& e) {
            // A busy end leaves the transaction open, so it may be tried again; anything
            // else, or a database that stays busy, rolls back what was done.
            if (!isBusy(e) || limit.expired()) {
                zRollback();
                Error failure(e);
                failure << *zPath;
                throw failure;
            }
        }
        Vimu::Thread::sleep(Vimu::Timer(0.01));
    }
}

void DBStore::zRollback() noexcept
{
    try {
        execSql(String("ROLLBACK TRANSACTION"));
    } catch (const Error& e) {
        // The engine may have rolled back by itself already (after a disk or memory error).
        try {
            Vimu::printDebug(1, String("DBStore rollback"), e.formatMsg(*zPath));
        } catch (...) {
        }
    } catch (...) {
    }
}

} // namespace Durnavel
