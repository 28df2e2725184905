// The base of the agent's SQLite stores (catalog, IO, command queues, tags): the
// connection with its journal switches, the version table and the open sequence, nested
// transactions under one recursive lock per store, and the two ways to run SQL.
//
// Every operation of a store runs inside a transaction; nested ones only count, and the
// outermost one sends BEGIN and its end. A transaction that ends while an exception leaves
// its scope is a failure: the outermost one then rolls back, a nested one makes the
// outermost roll back. commit() ends it on purpose and raises when the end fails.
//
//     Durnavel::DbTransaction tr(store, true);     // BEGIN IMMEDIATE TRANSACTION
//     store.runStatement(insert[0], &row);
//     tr.commit();                                 // END TRANSACTION, or rollback and raise
//
// A savepoint is a nested level that fails on its own: it takes back only what was done
// inside it and leaves the enclosing transaction going. A long transaction that carries
// several independent steps marks each one with a savepoint:
//
//     Durnavel::DbTransaction batch(store, true);
//     for (auto& step : steps) {
//         try {
//             Durnavel::DbSavepoint mark(store);     // SAVEPOINT
//             step.run();
//             mark.commit();                         // RELEASE
//         } catch (const Vimu::Error& e) { ... }     // ROLLBACK TO; the batch goes on
//     }
//     batch.commit();
//
// A busy database (another process holds the write lock) is retried every 10 ms for the
// store's busy time-out, then the operation fails with 6004.
#pragma once

#include <vimu/dbconn.h>
#include <vimu/path.h>
#include <vimu/ref.h>
#include <vimu/string.h>
#include <vimu/sync.h>
#include <vimu/table.h>

#include <functional>
#include <initializer_list>
#include <vector>

namespace Durnavel {

class DBStore;

class DbTransaction {
public:
    // Takes the store's lock (waiting for another thread's transaction), and begins when no
    // transaction of the store is open: "BEGIN IMMEDIATE TRANSACTION" for a writer, "BEGIN
    // TRANSACTION" for a reader. 6004 when the database stays busy for the time-out.
    DbTransaction(DBStore& store, bool write);
    // Ends a transaction not committed: a failure when an exception is leaving the scope,
    // else a normal end whose own failures are rolled back and logged.
    ~DbTransaction();
    DbTransaction(const DbTransaction&) = delete;
    DbTransaction& operator=(const DbTransaction&) = delete;

    // Ends this level. The outermost level ends the SQL transaction: "END TRANSACTION", or
    // a rollback and an error when a nested level failed or the end itself fails.
    void commit();

private:
    void zEnd(bool failed, bool raise);

    DBStore& zStore;
    Vimu::RecuLocker zLocker;
    int zUncaught;
    bool zEnded = false;
};

using DbTransactionRef = Vimu::Ref<DbTransaction>;

class DbSavepoint {
public:
    // Inside a transaction of the store: "SAVEPOINT". With none open: a write transaction
    // of its own, as DbTransaction(store, true).
    explicit DbSavepoint(DBStore& store);
    // Not committed: what was done since the mark is taken back ("ROLLBACK TO"), and the
    // enclosing transaction stays as it was before the mark.
    ~DbSavepoint();
    DbSavepoint(const DbSavepoint&) = delete;
    DbSavepoint& operator=(const DbSavepoint&) = delete;

    // Keeps what was done ("RELEASE"). A nested transaction that failed inside the mark
    // takes it back instead and raises, as the outermost transaction would.
    void commit();

private:
    void zEnd(bool failed, bool raise);

    DBStore& zStore;
    Vimu::RecuLocker zLocker;
    Vimu::String zName;
    bool zOwnTransaction;
    bool zOuterRollbackOnly = false;
    bool zEnded = false;
};

class DBStore {
public:
    DBStore(const DBStore&) = delete;
    DBStore& operator=(const DBStore&) = delete;

    // A transaction handle that callers may keep across several operations; the last copy
    // ends it (see DbTransaction).
    DbTransactionRef beginTransaction(bool write);

    // The version in the table "state"; -1 when the table is missing. Error 1 "Can't
    // determine DB version" with the path when it does not hold exactly one value. The
    // caller holds a transaction.
    int readVersion(const DbTransaction& held);
    void writeVersion(const DbTransaction& held, int version);

    // Every statement of the text in turn, without parameters; the last one's table.
    Vimu::TableRef execSql(const Vimu::String& text);
    // Runs one statement with the values (none when null), fetching every row. With column
    // types, the result must have exactly columnCount columns (errSQLExecError "returned
    // invalid number of columns. Desired %1, returned %2"). `affected` gets the changed
    // rows, or -1 when the engine does not tell.
    static Vimu::TableRef runStatement(const Vimu::StatementRef& statement, const Vimu::Table::Row* params,
                                       const std::vector<int>* columnTypes = nullptr, int columnCount = 0,
                                       long long* affected = nullptr);
    Vimu::StatementVectorRef prepare(const Vimu::String& sql);

    const Vimu::Path& path() const { return zPath; }
    double busyTimeout() const { return zBusyTimeout; }

protected:
    // Opens the connection ("file://<path>?mode=wa", "l" for WAL, "0" for no sync). A
    // missing store file is created owner-only first.
    DBStore(const Vimu::Path& path, bool wal, bool noSync, double busyTimeout);
    ~DBStore();

    // The open sequence of every store: a new store gets its schema (`create` runs inside
    // the same transaction), then the version must be one of `accepted`, else error 1 with
    // `mismatchText` ("... Expected %1, but has %2"). With `pathOnEveryError` every failure
    // carries the store's path, else only the version mismatch.
    void openSchema(int version, std::initializer_list<int> accepted, const char* mismatchText,
                    bool pathOnEveryError, const std::function<void(const DbTransaction&)>& create);

    Vimu::DbConnRef zConn;

private:
    friend class DbTransaction;
    friend class DbSavepoint;

    // BEGIN with the bounded retry of a busy database.
    void zBegin(bool write);
    // END with the same retry; a failure rolls back and raises.
    void zCommit();
    // Never raises: a failed rollback is logged.
    void zRollback() noexcept;

    Vimu::RecuSpin zLock;
    int zNesting = 0;
    bool zRollbackOnly = false;
    Vimu::Path zPath;
    double zBusyTimeout;
};

} // namespace Durnavel
