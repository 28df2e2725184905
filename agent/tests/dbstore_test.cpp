// The store base: nested transactions that roll back on failure, an end that fails, the
// bounded wait for a database that another process holds, and the engine settings the
// stores rely on.
#include "catalog/dbstore.h"

#include "support/agenttest.h"

#include <vimu/timer.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

using Durnavel::DbTransaction;
using Durnavel::DBStore;
using Vimu::String;

using AgentTest::text;

namespace {

class TestStore : public DBStore {
public:
    explicit TestStore(const Vimu::Path& path, double busyTimeout = 30.0) : DBStore(path, true, false, busyTimeout)
    {
        openSchema(1, {1}, "Wrong Test DB version. Expected %1, but has %2", true, [this](const DbTransaction& tr) {
            execSql(String("CREATE TABLE t(v INTEGER);"));
            execSql(String("CREATE TABLE parent(id INTEGER PRIMARY KEY);"));
            execSql(String("CREATE TABLE child(pid INTEGER REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED);"));
            writeVersion(tr, 1);
        });
    }
    void insert(int v)
    {
        DbTransaction tr(*this, true);
        execSql(String("INSERT INTO t(v) VALUES(%1);").a(v));
        tr.commit();
    }
    int count(const char* table = "t")
    {
        DbTransaction tr(*this, false);
        Vimu::TableRef t = execSql(String("SELECT count(*) FROM %1;").a(String(table)));
        tr.commit();
        return t[0][0].asInt32();
    }
};

class DbStoreTest : public AgentTest::Fixture {};

TEST_F(DbStoreTest, FailedTransactionsRollBack)
{
    TestStore store(path("t.sqlite"));

    // The outermost transaction left by an exception keeps nothing.
    EXPECT_EQ(VimuTest::thrown([&] {
                  DbTransaction tr(store, true);
                  store.insert(1);
                  throw Vimu::errInterrupted();
              }).code(),
              6009);
    EXPECT_EQ(store.count(), 0);

    // A nested one that fails takes the whole nest with it, though its caller went on.
    const Vimu::Error nested = VimuTest::thrown([&] {
        DbTransaction outer(store, true);
        store.insert(2);
        try {
            DbTransaction inner(store, true);
            store.insert(3);
            throw Vimu::errTimeout();
        } catch (const Vimu::Error&) {
        }
        store.insert(4);
        outer.commit();
    });
    EXPECT_EQ(nested.code(), 6402);
    EXPECT_EQ(text(nested.msg()).rfind("Transaction rolled back: a nested transaction failed", 0), 0u) << text(nested.msg());
    EXPECT_EQ(store.count(), 0);

    // A handle released without failure ends the transaction normally.
    {
        Durnavel::DbTransactionRef handle = store.beginTransaction(true);
        Durnavel::DbTransactionRef copy = handle;
        store.insert(5);
    }
    EXPECT_EQ(store.count(), 1);
    store.insert(6);
    EXPECT_EQ(store.count(), 2);
}

TEST_F(DbStoreTest, SavepointTakesBackOnlyItsStep)
{
    TestStore store(path("t.sqlite"));
    auto step = [&](int v, bool fail, bool failNested) {
        try {
            Durnavel::DbSavepoint mark(store);
            store.insert(v);
            if (failNested) {
                try {
                    DbTransaction inner(store, true);
                    store.insert(v + 100);
                    throw Vimu::errTimeout();
                } catch (const Vimu::Error&) {
                }
            }
            if (fail)
                throw Vimu::errInterrupted();
            mark.commit();
        } catch (const Vimu::Error&) {
        }
    };
    {
        DbTransaction batch(store, true);
        step(1, false, false);
        step(2, true, false);
        // A nested failure inside a mark dooms the mark, not the batch.
        step(3, false, true);
        step(4, false, false);
        batch.commit();
    }
    DbTransaction tr(store, false);
    EXPECT_EQ(text(store.execSql(String("SELECT group_concat(v) FROM (SELECT v FROM t ORDER BY v);"))[0][0].asString()), "1,4");
    tr.commit();

    // Without a transaction around it a mark is a transaction of its own.
    step(5, true, false);
    step(6, false, false);
    EXPECT_EQ(store.count(), 3);
}

TEST_F(DbStoreTest, FailedEndRollsBackAndRaises)
{
    TestStore store(path("t.sqlite"));
    store.execSql(String("PRAGMA foreign_keys=ON;"));
    const Vimu::Error e = VimuTest::thrown([&] {
        DbTransaction tr(store, true);
        store.execSql(String("INSERT INTO child(pid) VALUES(9);"));
        store.execSql(String("INSERT INTO t(v) VALUES(1);"));
        tr.commit();
    });
    EXPECT_EQ(e.code(), 19) << text(e.msg());
    EXPECT_EQ(store.count("child"), 0);
    EXPECT_EQ(store.count(), 0);
    // The store is free again.
    store.insert(2);
    EXPECT_EQ(store.count(), 1);
}

// Another process holds the write lock (sqlite3 in BEGIN IMMEDIATE).
class LockHolder {
public:
    LockHolder(const std::string& db, const std::string& out) : zOut(out)
    {
        zPipe = popen(("sqlite3 " + AgentTest::quoted(db) + " > " + AgentTest::quoted(out) + " 2>&1").c_str(), "w");
        send("BEGIN IMMEDIATE;\nINSERT INTO t(v) VALUES(100);\nSELECT 'locked';\n");
        for (int i = 0; i < 500 && output().find("locked") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~LockHolder()
    {
        send(".quit\n");
        pclose(zPipe);
    }
    void send(const std::string& text)
    {
        fputs(text.c_str(), zPipe);
        fflush(zPipe);
    }
    std::string output() const
    {
        std::ifstream in(zOut);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string zOut;
    FILE* zPipe;
};

TEST_F(DbStoreTest, BusyDatabaseWaitsThenTimesOut)
{
    // Opening a store writes too, so both are open before the other process locks.
    TestStore store(path("t.sqlite"), 0.5);
    TestStore patient(path("t.sqlite"), 30.0);
    LockHolder holder(file("t.sqlite"), file("holder.txt"));
    ASSERT_NE(holder.output().find("locked"), std::string::npos) << holder.output();

    const Vimu::Timer started;
    const Vimu::Error e = VimuTest::thrown([&] { store.insert(1); });
    EXPECT_EQ(e.code(), 6004) << text(e.msg());
    EXPECT_GE(started.elapsedSec(), 0.45);
    EXPECT_LT(started.elapsedSec(), 10.0);

    // Within the wait, the write goes through once the other process commits.
    std::atomic<bool> done{false};
    std::thread writer([&] {
        patient.insert(2);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(done.load());
    holder.send("COMMIT;\n");
    writer.join();
    EXPECT_TRUE(done.load());
    EXPECT_EQ(patient.count(), 2);
}

TEST_F(DbStoreTest, TransactionsOfTwoThreadsTakeTurns)
{
    TestStore store(path("t.sqlite"));
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    auto work = [&] {
        for (int i = 0; i < 20; ++i) {
            DbTransaction tr(store, true);
            if (++inside > 1)
                ++overlaps;
            store.insert(i);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            --inside;
            tr.commit();
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(store.count(), 40);
}

TEST_F(DbStoreTest, EngineSettingsAndStatements)
{
    TestStore store(path("t.sqlite"));
    // The tag store's INSERT OR REPLACE relies on triggers not firing recursively.
    EXPECT_EQ(store.execSql(String("PRAGMA recursive_triggers;"))[0][0].asInt32(), 0);
    EXPECT_EQ(text(store.execSql(String("PRAGMA journal_mode;"))[0][0].asString()), "wal");

    Vimu::StatementVectorRef four = store.prepare(String("SELECT 1, 2, 3, 4;"));
    const std::vector<int> types{1, 1, 1, 1, 1};
    EXPECT_VIMU_ERROR(DBStore::runStatement(four[0], nullptr, &types, 5), 6402,
                      "returned invalid number of columns. Desired 5, returned 4");
    long long affected = 0;
    Vimu::StatementVectorRef insert = store.prepare(String("INSERT INTO t(v) VALUES(?1);"));
    const Vimu::Table::Row row{Vimu::Variant(7)};
    DBStore::runStatement(insert[0], &row, nullptr, 0, &affected);
    EXPECT_EQ(affected, 1);
    insert.drop();
    four.drop();

    EXPECT_EQ(AgentTest::sqlite(file("t.sqlite"), "select version from state where id=0;"), "1\n");
}

} // namespace
