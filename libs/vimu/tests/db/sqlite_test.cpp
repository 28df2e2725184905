// The database API over SQLite, checked against Python's own sqlite3 module on the same
// files: what one side writes, the other reads with the types it expects.
#include <vimu/datetime.h>
#include <vimu/dbconn.h>
#include <vimu/error.h>
#include <vimu/sqlite.h>

#include "support/expecterror.h"
#include "support/fdcapture.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

using VimuTest::TempDir;

namespace {

using Vimu::DbConnRef;
using Vimu::StatementRef;
using Vimu::StatementVectorRef;
using Vimu::Table;
using Vimu::TableRef;
using Vimu::Variant;

// Runs a Python script with the database path as its argument; returns what it printed.
std::string python(const TempDir& dir, const std::string& script, const std::string& dbPath)
{
    const std::string file = dir.file("peer.py");
    {
        std::ofstream out(file);
        out << "import sqlite3, sys\n" << script;
    }
    const std::string command = std::string(TEST_PYTHON) + " " + file + " '" + dbPath + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "<popen failed>";
    std::string output;
    char chunk[4096];
    while (std::size_t n = fread(chunk, 1, sizeof chunk, pipe))
        output.append(chunk, n);
    pclose(pipe);
    return output;
}

Vimu::String uri(const std::string& path, const std::string& mode = std::string("?mode=wa"))
{
    return Vimu::String(("file://" + path + mode).c_str());
}

std::string text(const Variant& v)
{
    return VimuTest::text(v.asString());
}

class SqliteTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string path = dir.file("test.db");
};

TEST_F(SqliteTest, ConnectionTextsThatAreNotFileUrlsAreRefused)
{
    for (const char* text : {"http:///tmp/x.db", "/tmp/x.db", "FILE:///tmp/x.db", "file:/tmp/x.db"})
        EXPECT_VIMU_ERROR(Vimu::querySqliteConn(Vimu::String(text)), 1, "Protocol must be file://");
}

TEST_F(SqliteTest, ModeLettersChooseAccessCreationAndPragmas)
{
    // Read only on a missing file.
    const Vimu::String ro = uri(path, "?mode=ro");
    const std::string roMessage = "unable to open database file : " + VimuTest::text(ro);
    EXPECT_VIMU_ERROR(Vimu::querySqliteConn(ro), 14, roMessage.c_str());
    // "a" without "w": a read-only file that may be created is a misuse for the engine.
    EXPECT_VIMU_ERROR(Vimu::querySqliteConn(uri(path, "?mode=a")), 21, nullptr);
    // Upper-case letters are ignored: read only, never created.
    EXPECT_VIMU_ERROR(Vimu::querySqliteConn(uri(path, "?mode=WA")), 14, nullptr);
    EXPECT_NE(access(path.c_str(), F_OK), 0);

    {
        // No mode at all: read-write and created, and no pragma runs.
        DbConnRef db = Vimu::querySqliteConn(uri(path, ""));
        EXPECT_TRUE(db->isOpen());
        db("CREATE TABLE t(x);")();
        db("INSERT INTO t VALUES(1);")();
        EXPECT_EQ(text(db("PRAGMA journal_mode;")()[0][0]), "delete");
    }
    for (const char* readOnly : {"?mode=ro", "?mode=", "?MODE=WA"}) {
        DbConnRef db = Vimu::querySqliteConn(uri(path, readOnly));
        EXPECT_EQ(db("SELECT count(*) FROM t;")()[0][0].asInt64(), 1) << readOnly;
        EXPECT_VIMU_ERROR(db("INSERT INTO t VALUES(2);")(), 8, nullptr);
    }

    // "wal": created, read-write and switched to WAL, which the file itself keeps.
    const std::string walPath = dir.file("wal.db");
    {
        DbConnRef db = Vimu::querySqliteConn(uri(walPath, "?mode=wal"));
        db("CREATE TABLE t(x);")();
        db("INSERT INTO t VALUES('seen');")();
        EXPECT_EQ(python(dir, "c = sqlite3.connect(sys.argv[1])\n"
                              "print(c.execute('PRAGMA journal_mode').fetchone()[0], c.execute('SELECT x FROM t').fetchone()[0])\n",
                         walPath),
                  "wal seen\n");
    }

    // "wa0": created, synchronous writes off for this connection; the journal stays.
    const std::string syncPath = dir.file("nosync.db");
    DbConnRef db = Vimu::querySqliteConn(uri(syncPath, "?mode=0aw"));
    EXPECT_EQ(db("PRAGMA synchronous;")()[0][0].asInt64(), 0);
    db("CREATE TABLE t(x);")();
    EXPECT_EQ(python(dir, "print(sqlite3.connect(sys.argv[1]).execute('PRAGMA journal_mode').fetchone()[0])\n", syncPath),
              "delete\n");
}

TEST_F(SqliteTest, TheFileNameIsAlwaysAPlainPath)
{
    // Names the engine would otherwise read as a URI or as an in-memory database.
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(dir.str().c_str()), 0);
    try {
        {
            DbConnRef db = Vimu::querySqliteConn(Vimu::String("file://file:other.db?mode=wa"));
            db("CREATE TABLE t(x);")();
        }
        {
            DbConnRef db = Vimu::querySqliteConn(Vimu::String("file://:memory:?mode=wa"));
            db("CREATE TABLE t(x);")();
        }
    } catch (...) {
        EXPECT_EQ(chdir(saved), 0);
        throw;
    }
    EXPECT_EQ(chdir(saved), 0);
    EXPECT_EQ(access(dir.file("file:other.db").c_str(), F_OK), 0);
    EXPECT_NE(access(dir.file("other.db").c_str(), F_OK), 0);
    EXPECT_EQ(access(dir.file(":memory:").c_str(), F_OK), 0);
}

TEST_F(SqliteTest, ATextCompilesIntoOneStatementPerStatement)
{
    DbConnRef db = Vimu::querySqliteConn(uri(path));
    // Every statement is compiled before any runs, so each must compile on its own.
    db("CREATE TABLE t(x);")();
    EXPECT_EQ(db("INSERT INTO t VALUES(1);  SELECT x FROM t;  \n\t ").size(), 2);
    for (const char* nothing : {"", "   \n", "-- only a comment\n", "/* c */ ;"}) {
        StatementVectorRef none = db(nothing);
        EXPECT_EQ(none.size(), 0) << nothing;
        EXPECT_TRUE(!none()) << nothing;
    }
    EXPECT_EQ(db(nullptr).size(), 0);

    StatementVectorRef two = db("SELECT 1; SELECT 2;");
    for (int bad : {-1, 2})
        EXPECT_VIMU_ERROR(two[bad], 6005, "LStatementVector::statement: bad index");
    EXPECT_EQ(two[1]()[0][0].asInt64(), 2);

    try {
        db("SELECT 1; SELEKT 2 FROM t;\n SELECT 3;");
        ADD_FAILURE() << "compiled";
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), 1);
        const std::string message = VimuTest::text(e.msg());
        EXPECT_NE(message.find("syntax error"), std::string::npos) << message;
        EXPECT_NE(message.find("SQLite::prepare(). while compiling:"), std::string::npos) << message;
        const std::string rest = "SELEKT 2 FROM t;\n SELECT 3;";
        EXPECT_EQ(message.substr(message.size() - rest.size()), rest) << message;
    }
}

TEST_F(SqliteTest, BoundValuesReachTheFileWithTheirStorageClass)
{
    {
        DbConnRef db = Vimu::querySqliteConn(uri(path));
        db("CREATE TABLE v(name TEXT, value);")();
        StatementVectorRef insert = db("INSERT INTO v VALUES(?, ?);");
        const char bytes[] = {'a', 0, 'b'};
        insert(Variant("bool"), Variant(true));
        insert(Variant("int32"), Variant(-7));
        insert(Variant("int64"), Variant(5000000000LL));
        insert(Variant("float"), Variant(1.5f));
        insert(Variant("double"), Variant(0.1));
        insert(Variant("string"), Variant(Vimu::String("Grüße 'x'")));
        insert(Variant("empty"), Variant(Vimu::String("")));
        insert(Variant("blob"), Variant(Variant::ByteArray(bytes, 3)));
        insert(Variant("noblob"), Variant(Variant::ByteArray()));
        insert(Variant("stamp"), Variant(Vimu::TimeStamp::fromMilleniumSec(86400.25)));
        insert(Variant("null"), Variant(Variant::tpInt64));
        insert(Variant("none"));
    }
    EXPECT_EQ(python(dir,
                     "for n, t, v in sqlite3.connect(sys.argv[1]).execute('SELECT name, typeof(value), value FROM v'):\n"
                     "    print(n, t, repr(v))\n",
                     path),
              "bool integer 1\n"
              "int32 integer -7\n"
              "int64 integer 5000000000\n"
              "float real 1.5\n"
              "double real 0.1\n"
              "string text \"Grüße 'x'\"\n"
              "empty text ''\n"
              "blob blob b'a\\x00b'\n"
              "noblob blob b''\n"
              "stamp real 86400.25\n"
              "null null None\n"
              "none null None\n");

    // Read back: a Bool comes back as Int64 1, a TimeStamp as the Double of its seconds.
    DbConnRef db = Vimu::querySqliteConn(uri(path));
    TableRef t = db("SELECT value FROM v ORDER BY rowid;")();
    ASSERT_EQ(t->size(), 12);
    EXPECT_EQ(t[0][0].type(), Variant::tpInt64);
    EXPECT_EQ(t[0][0].asInt64(), 1);
    EXPECT_EQ(t[2][0].asInt64(), 5000000000LL);
    EXPECT_EQ(t[4][0].type(), Variant::tpDouble);
    EXPECT_EQ(text(t[5][0]), "Grüße 'x'");
    EXPECT_EQ(t[7][0].type(), Variant::tpByteArray);
    EXPECT_EQ(t[7][0].asByteArray().size(), 3);
    EXPECT_EQ(t[8][0].type(), Variant::tpByteArray);
    EXPECT_EQ(t[8][0].asByteArray().size(), 0);
    EXPECT_EQ(Vimu::TimeStamp::fromMilleniumSec(t[9][0].asDouble()).asSecFromMillenium(), 86400.25);
    EXPECT_TRUE(t[10][0].isNull());
    EXPECT_EQ(t[10][0].type(), Variant::tpNone);
}

TEST_F(SqliteTest, DatesTimesAndListsCannotBeBound)
{
    DbConnRef db = Vimu::querySqliteConn(uri(path));
    db("CREATE TABLE t(x);")();
    StatementVectorRef insert = db("INSERT INTO t VALUES(?);");
    const Variant unbindable[] = {Variant(Vimu::Date(2024, Vimu::Date::February, 7)), Variant(Vimu::Time(9, 5, 3, 0)),
                                  Variant(Variant::StringList{Vimu::String("a")})};
    for (const Variant& v : unbindable)
        EXPECT_VIMU_ERROR(insert(v), 1, "ASSERT! Type not in 'switch'");
    EXPECT_EQ(db("SELECT count(*) FROM t;")()[0][0].asInt64(), 0);
}

TEST_F(SqliteTest, CellsReadAsTheirStorageClassNotTheDeclaredType)
{
    python(dir,
           "c = sqlite3.connect(sys.argv[1])\n"
           "c.execute('CREATE TABLE t(i INTEGER, r REAL, s TEXT, b BLOB)')\n"
           "c.execute(\"INSERT INTO t VALUES(42, 2.5, 'Grüße', x'00ff')\")\n"
           "c.execute(\"INSERT INTO t VALUES('abc', NULL, 'a' || char(0) || 'b', '')\")\n"
           "c.commit()\n",
           path);
    DbConnRef db = Vimu::querySqliteConn(uri(path));
    TableRef t = db("SELECT i, r, s, b FROM t ORDER BY rowid;")();
    ASSERT_EQ(t->size(), 2);
    std::vector<std::string> names;
    for (const Vimu::String& n : t->columns())
        names.push_back(VimuTest::text(n));
    EXPECT_EQ(names, (std::vector<std::string>{"i", "r", "s", "b"}));

    EXPECT_EQ(t[0][0].type(), Variant::tpInt64);
    EXPECT_EQ(t[0][0].asInt64(), 42);
    EXPECT_EQ(t[0][1].type(), Variant::tpDouble);
    EXPECT_EQ(t[0][1].asDouble(), 2.5);
    EXPECT_EQ(t[0][2].type(), Variant::tpString);
    EXPECT_EQ(text(t[0][2]), "Grüße");
    EXPECT_EQ(t[0][2].asStringRef().size().chars(), 5);
    EXPECT_EQ(t[0][3].type(), Variant::tpByteArray);
    EXPECT_EQ(t[0][3].asByteArray().size(), 2);
    EXPECT_EQ(static_cast<unsigned char>(t[0][3].asByteArray().constData()[1]), 0xFF);

    EXPECT_EQ(t[1][0].type(), Variant::tpString); // text in a column declared INTEGER
    EXPECT_EQ(text(t[1][0]), "abc");
    EXPECT_EQ(t[1][1].type(), Variant::tpNone);
    // A zero byte inside a text is kept, not cut off.
    EXPECT_EQ(text(t[1][2]), std::string("a\0b", 3));
    EXPECT_EQ(t[1][3].type(), Variant::tpString);
}

TEST_F(SqliteTest, TextThatIsNotUtf8Fails)
{
    python(dir,
           "c = sqlite3.connect(sys.argv[1])\n"
           "c.execute('CREATE TABLE t(s)')\n"
           "c.execute(\"INSERT INTO t VALUES(CAST(x'61ff62' AS TEXT)), (CAST(x'61e282' AS TEXT))\")\n"
           "c.commit()\n",
           path);
    DbConnRef db = Vimu::querySqliteConn(uri(path));
    StatementVectorRef select = db("SELECT s FROM t WHERE rowid = ?;");
    for (int row : {1, 2}) {
        try {
            select(Variant(row));
            ADD_FAILURE() << "row " << row << " read";
        } catch (const Vimu::Error& e) {
            EXPECT_EQ(e.code(), 6001) << row;
            const std::string message = VimuTest::text(e.msg());
            EXPECT_EQ(message.substr(message.size() - 27), "Sqlite::Query():import-Utf8") << message;
        }
    }
}

TEST_F(SqliteTest, ResultsOfQueriesAndOfChanges)
{
    DbConnRef db = Vimu::querySqliteConn(uri(path));
    db("CREATE TABLE t(a, b);")();
    TableRef none = db("SELECT a, b FROM t;")();
    ASSERT_TRUE(~none);
    EXPECT_EQ(none->columns().size(), 2u);
    EXPECT_EQ(none->size(), 0);
    TableRef change = db("INSERT INTO t VALUES(1, 2);")();
    ASSERT_TRUE(~change);
    EXPECT_TRUE(change->columns().empty());
    EXPECT_EQ(change->size(), 0);

    // The whole vector returns the last statement's table.
    TableRef last = db("INSERT INTO t VALUES(3, 4); SELECT a FROM t ORDER BY a;")();
    ASSERT_EQ(last->size(), 2);
    EXPECT_EQ(last[1][0].asInt64(), 3);
    TableRef afterSelect = db("SELECT a FROM t; INSERT INTO t VALUES(5, 6);")();
    EXPECT_TRUE(afterSelect->columns().empty());
    EXPECT_EQ(afterSelect->size(), 0);
    EXPECT_EQ(db("SELECT count(*) FROM t;")()[0][0].asInt64(), 3);
}

TEST_F(SqliteTest, RowByRowWithAffectedRowsAndTiming)
{
    DbConnRef db = Vimu::querySqliteConn(uri(path));
    db("CREATE TABLE t(a);")();
    StatementVectorRef insert = db("INSERT INTO t VALUES(1), (2), (3);");
    StatementRef statement = insert[0];
    Vimu::Ref<Vimu::Query> q = statement->open(Table::Row());
    EXPECT_TRUE(q->isActive());
    EXPECT_VIMU_ERROR(q->execTime(), 6007, "Query is not completed");
    EXPECT_VIMU_ERROR(q->affectedRows(), 6007, "AffecterRows is not known");
    EXPECT_TRUE(!q->fetchRow());
    EXPECT_EQ(q->affectedRows(), 3);
    EXPECT_GE(q->execTime(), 0.0);
    // Fetching past the end does not run the statement again.
    EXPECT_TRUE(!q->fetchRow());
    EXPECT_TRUE(!q->fetchTable()->size());
    q.drop();
    statement.drop();

    StatementVectorRef select = db("SELECT a FROM t ORDER BY a;");
    StatementRef selectOne = select[0];
    Vimu::Ref<Vimu::Query> rows = selectOne->open(Table::Row());
    Table::RowRef first = rows->fetchRow();
    ASSERT_TRUE(~first);
    EXPECT_EQ((*first)[0].asInt64(), 1);
    EXPECT_GE(rows->execTime(), 0.0);
    EXPECT_VIMU_ERROR(rows->affectedRows(), 6007, "AffecterRows is not known");
    TableRef rest = rows->fetchTable();
    EXPECT_EQ(rest->size(), 2);
    EXPECT_NO_THROW(rows->affectedRows());

    Vimu::Ref<Vimu::Query> cut = selectOne->open(Table::Row());
    cut->interrupt();
    EXPECT_VIMU_ERROR(cut->fetchRow(), 6009, nullptr);
    EXPECT_VIMU_ERROR(cut->fetchTable(), 6009, nullptr);
    EXPECT_EQ(python(dir, "print(sqlite3.connect(sys.argv[1]).execute('SELECT count(*) FROM t').fetchone()[0])\n", path),
              "3\n");
}

TEST_F(SqliteTest, TenValueFormsBindEveryParameter)
{
    DbConnRef db = Vimu::querySqliteConn(uri(path));
    StatementVectorRef ten = db("SELECT ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10;");
    TableRef first = ten(Variant("x"));
    EXPECT_EQ(text(first[0][0]), "x");
    for (int i = 1; i < 10; ++i)
        EXPECT_TRUE(first[0][i].isNull()) << i;
    TableRef nulls = ten();
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(nulls[0][i].isNull()) << i;
    TableRef all = ten[0](Variant(1), Variant(2), Variant(3), Variant(4), Variant(5), Variant(6), Variant(7),
                          Variant(8), Variant(9), Variant(10));
    EXPECT_EQ(all[0][9].asInt64(), 10);
    // A longer row has its extra values ignored.
    StatementVectorRef one = db("SELECT ?;");
    TableRef extra = one->execAll(Table::Row{Variant(7), Variant(8)});
    EXPECT_EQ(extra[0][0].asInt64(), 7);
}

TEST_F(SqliteTest, OpeningAStatementClearsEarlierBindings)
{
    DbConnRef db = Vimu::querySqliteConn(uri(path));
    StatementVectorRef pair = db("SELECT ?, ?;");
    StatementRef statement = pair[0];
    TableRef both = statement->execTable(Table::Row{Variant(1), Variant(2)});
    EXPECT_EQ(both[0][1].asInt64(), 2);
    // A shorter row leaves the second parameter NULL, not 2 from the opening before.
    TableRef shorter = statement->execTable(Table::Row{Variant(3)});
    EXPECT_EQ(shorter[0][0].asInt64(), 3);
    EXPECT_TRUE(shorter[0][1].isNull());
}

TEST_F(SqliteTest, AFailedStepIsReportedOnceMoreByTheNextOpening)
{
    DbConnRef db = Vimu::querySqliteConn(uri(path));
    db("CREATE TABLE t(k UNIQUE);")();
    StatementVectorRef insert = db("INSERT INTO t VALUES(?);");
    insert(Variant(1));
    EXPECT_VIMU_ERROR(insert(Variant(1)), 19, nullptr);
    // The reset of the next opening reports the failure again, once.
    try {
        insert(Variant(2));
        ADD_FAILURE() << "no error";
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), 19);
        EXPECT_NE(VimuTest::text(e.msg()).find("UNIQUE constraint failed"), std::string::npos);
    }
    insert(Variant(2));
    EXPECT_EQ(db("SELECT count(*) FROM t;")()[0][0].asInt64(), 2);
}

TEST_F(SqliteTest, ConflictsFailAtOnce)
{
    DbConnRef first = Vimu::querySqliteConn(uri(path));
    first("CREATE TABLE t(x);")();
    DbConnRef second = Vimu::querySqliteConn(uri(path));

    // Two connections of this process share the cache: a table lock conflict (6).
    first("BEGIN IMMEDIATE; INSERT INTO t VALUES(1);")();
    EXPECT_VIMU_ERROR(second("INSERT INTO t VALUES(2);")(), 6, nullptr);
    first("COMMIT;")();
    second("INSERT INTO t VALUES(2);")();

    // Another process holding the write lock: busy (5), without waiting.
    const std::string release = dir.file("release");
    const std::string script = dir.file("holder.py");
    {
        std::ofstream out(script);
        out << "import sqlite3, sys, os, time\n"
               "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
               "c.execute('BEGIN IMMEDIATE')\n"
               "c.execute('INSERT INTO t VALUES(3)')\n"
               "print('locked', flush=True)\n"
               "deadline = time.time() + 120\n"
               "while not os.path.exists(sys.argv[2]) and time.time() < deadline:\n"
               "    time.sleep(0.02)\n"
               "c.execute('COMMIT')\n";
    }
    FILE* holder = popen((std::string(TEST_PYTHON) + " " + script + " " + path + " " + release).c_str(), "r");
    ASSERT_NE(holder, nullptr);
    char line[64] = {};
    ASSERT_NE(fgets(line, sizeof line, holder), nullptr);
    EXPECT_STREQ(line, "locked\n");
    EXPECT_VIMU_ERROR(second("INSERT INTO t VALUES(4);")(), 5, nullptr);
    std::ofstream(release).put('x');
    EXPECT_EQ(pclose(holder), 0);
    EXPECT_EQ(second("SELECT count(*) FROM t;")()[0][0].asInt64(), 3);
}

TEST_F(SqliteTest, QuotingDoublesSingleQuotes)
{
    DbConnRef db = Vimu::querySqliteConn(uri(path));
    EXPECT_EQ(VimuTest::text(db->quote(Vimu::String("it's"))), "it''s");
    EXPECT_EQ(VimuTest::text(db->quote(Vimu::String("plain"))), "plain");
    const Vimu::String quoted = db->quote(Vimu::String("a'b''c"));
    EXPECT_EQ(text(db(("SELECT '" + VimuTest::text(quoted) + "';").c_str())()[0][0]), "a'b''c");
}

TEST_F(SqliteTest, HandlesShareTheirObjects)
{
    DbConnRef db = Vimu::querySqliteConn(uri(path));
    DbConnRef moved(std::move(db));
    EXPECT_EQ(db.constObj(), moved.constObj());
    EXPECT_EQ(moved.refCounter(), 2);
    StatementVectorRef v = moved("SELECT 5;");
    StatementVectorRef w = std::move(v);
    EXPECT_EQ(v.constObj(), w.constObj());
    StatementRef a = v[0];
    StatementRef b = v[0];
    EXPECT_NE(a.constObj(), b.constObj()); // two objects on one compiled statement
    EXPECT_EQ(a()[0][0].asInt64(), 5);
    EXPECT_EQ(b()[0][0].asInt64(), 5);
}

TEST_F(SqliteTest, AConnectionReleasedBeforeItsVectorsLeavesThemHarmless)
{
    DbConnRef db = Vimu::querySqliteConn(uri(path));
    db("CREATE TABLE t(x);")();
    StatementVectorRef kept = db("INSERT INTO t VALUES(1); SELECT count(*) FROM t;");
    kept();
    db.drop();
    // The connection finalised the statements; the vector must not do it again.
    EXPECT_NO_THROW(kept.drop());
    EXPECT_EQ(python(dir, "print(sqlite3.connect(sys.argv[1]).execute('SELECT count(*) FROM t').fetchone()[0])\n", path),
              "1\n");
}

} // namespace
