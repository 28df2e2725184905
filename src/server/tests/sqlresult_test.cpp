// Result tables from PostgreSQL results (columns, values, id columns through the id map, the
// cluster column, bytes, errors), the result list with its first error, the batch of
// running queries and the result event.

#include "support/requesttest.h"

#include "engine/clusteridmap.h"
#include "engine/pg/query.h"

#include <gtest/gtest.h>

using PgTest::str;

namespace {

// Results of statements run as a role of the test's own.
class PgResults : public ::testing::Test {
protected:
    void SetUp() override
    {
        RequestTest::app();
        PgTest::aim(driver);
        driver.connect(str(role.name), Vimu::String(), Vimu::String(), str(role.name), str(role.password));
        idMap.registerServerKinds(false);
    }

    // The first result of the statement.
    PSql::ResultRef result(const std::string& sql)
    {
        query = driver.connection(2)->query(str(sql), PSql::Params(), PSql::Params());
        return query->nextResult();
    }

    PgTest::TempRole role;
    PSql::Driver driver;
    PSql::QueryRef query;
    ClusterIdMap idMap;
};

} // namespace

TEST_F(PgResults, ClusterColumnAndIdColumns)
{
    // Entry 100 marks column 1 as a user id and is one of the queries with a cluster column.
    const SqlTable t(*result("select 'a'::text as name, 7 as uid union all select 'b', null"), 100, idMap);
    EXPECT_EQ(t.columns, QStringList({"name", "uid", "cluster_id"}));
    ASSERT_EQ(t.rows.size(), 2);
    EXPECT_EQ(*t.rows[0], (QList<QVariant>{QStringLiteral("a"), 7, 1}));
    // The id keeps its server value and is known to come from cluster 1.
    EXPECT_EQ(idMap.clusterOf(7, 7), 1);
    // A null id is left alone: a null of its type, not recorded.
    const QVariant none = t.rows[1]->at(1);
    EXPECT_TRUE(none.isNull());
    EXPECT_EQ(none.metaType(), QMetaType::fromType<int>());
    EXPECT_EQ(t.columnValues(0), (QList<QVariant>{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST_F(PgResults, ShapesBytesAndErrors)
{
    const SqlTable bytes(*result("select 'abc'::text as t, 12 as n"), 0, idMap);
    EXPECT_EQ(bytes.bytes, 5);
    EXPECT_EQ(bytes.columns, QStringList({"t", "n"}));

    const SqlTable empty(*result("select 1 as a where false"), 0, idMap);
    EXPECT_EQ(empty.columns, QStringList({"a"}));
    EXPECT_TRUE(empty.rows.isEmpty());

    const SqlTable command(*result("set application_name = 'results'"), 0, idMap);
    EXPECT_TRUE(command.columns.isEmpty());
    EXPECT_TRUE(command.rows.isEmpty());
    // A command of a cluster-column query still gets the column.
    const SqlTable commandOf3(*result("set application_name = 'results'"), 3, idMap);
    EXPECT_EQ(commandOf3.columns, QStringList({"cluster_id"}));

    try {
        SqlTable failed(*result("select 1/0"), 0, idMap);
        ADD_FAILURE() << "no error";
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), 6402);
        EXPECT_EQ(RequestTest::text(e).rfind("<22012>: ", 0), 0u) << RequestTest::text(e);
    }
}

TEST(SqlResult, FirstErrorStaysAndTablesAreChecked)
{
    SqlResult r;
    EXPECT_FALSE(r.failed());
    r.setError(Vimu::Error(Vimu::Error::codePending));
    EXPECT_TRUE(r.failed()) << "a code without a text is a failure";
    r.setError(Vimu::Error(6402, "later"));
    EXPECT_EQ(r.error.code(), 997);
    for (int i : {-1, 0}) {
        try {
            r.tableAt(i);
            ADD_FAILURE() << i;
        } catch (const Vimu::Error& e) {
            EXPECT_EQ(e.code(), 6013);
        }
    }
    SqlTableRef a(new SqlTable);
    a->elapsed = 0.5;
    a->bytes = 3;
    SqlTableRef b(new SqlTable);
    b->elapsed = 0.25;
    b->bytes = 4;
    r.tables = {a, b};
    EXPECT_DOUBLE_EQ(r.totalElapsed(), 0.75);
    EXPECT_EQ(r.totalBytes(), 7);
    EXPECT_EQ(r.tableRefAt(1).constObj(), b.constObj());
}

TEST(RunningBatch, CancelCountsEachTagOnce)
{
    RequestTest::app();
    RunningBatch batch(1, 0);
    for (int tag : {11, 12}) {
        SqlMsgDefferedQuery msg{QString(), PSql::Params(), ProcedureList()};
        msg.tag = tag;
        batch.results.append(QueryResultRef(new QueryResult(msg)));
    }
    EXPECT_FALSE(batch.cancel(11));
    EXPECT_TRUE(batch.cancel(12));
    EXPECT_FALSE(batch.cancel(12));
    EXPECT_TRUE(batch.isCancelled(11));
    batch.setError(Vimu::errInterrupted());
    EXPECT_EQ(batch.results[0]->result.error.code(), 6009);
}

TEST(QEventResult, OnlyItsOwnTypeCarriesAResult)
{
    SqlMsgDefferedQuery msg(QStringLiteral("select 1"), PSql::Params(), RequestTest::procedures({3}));
    msg.tag = 5;
    msg.perTable = true;
    msg.tableCount = 1;
    QueryResultRef result(new QueryResult(msg));
    EXPECT_EQ(result->tableIndex, -1);
    QEventResult event(result);
    EXPECT_EQ(event.type(), QEvent::Type(2056));
    EXPECT_EQ(QEventResult::resultRef(&event).constObj(), result.constObj());
    QEvent other(QEvent::User);
    EXPECT_FALSE(~QEventResult::resultRef(&other));

    const QueryResult copy(*result, 0);
    EXPECT_EQ(copy.tableIndex, 0);
    EXPECT_EQ(copy.tag, 5);
    EXPECT_TRUE(copy.perTable);
    EXPECT_EQ(copy.procedures.size(), 1);
}
