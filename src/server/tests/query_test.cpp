// The server request object: building, merging, put-off values, repeatability, the sent
// record and the log form.
#include "catalogue/query.h"

#include "support/catalogueenv.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QVariant>

using CSql::Query;
using CSql::QueryRef;

namespace {

class QueryTest : public CatalogueTest {};

std::string listText(const QList<int>& list)
{
    QStringList items;
    for (int v : list)
        items << QString::number(v);
    return "[" + items.join(QLatin1Char(',')).toStdString() + "]";
}

QueryRef request(const QList<int>& procedures, const QList<int>& clusters = {})
{
    QueryRef q(new Query(CSql::WaitAnimation(), QString(), -2, clusters));
    for (int id : procedures)
        q->addProcedure(id, ParamList());
    return q;
}

} // namespace

TEST_F(QueryTest, Construction)
{
    EXPECT_TRUE(Query().eventIds.isEmpty());
    EXPECT_EQ(Query(CSql::WaitAnimation(), QString(), 7).eventIds, QList<int>{7});

    const QueryRef putoff = request({104});
    const Query single(103, paramsOf({value(5)}), putoff, CSql::WaitAnimation(), QStringLiteral("t"), -2, {2});
    EXPECT_EQ(single.procedures, QList<int>{103});
    EXPECT_EQ(single.params.size(), 1);
    EXPECT_EQ(single.putoffQueries.value(0).constObj(), putoff.constObj());
    EXPECT_EQ(single.clusters, QList<int>{2});
    EXPECT_EQ(single.tag, QStringLiteral("t"));
    EXPECT_TRUE(single.eventIds.isEmpty());

    const Query recreated(CSql::WaitAnimation(), QString(), QList<int>{3, -2, 4}, {});
    EXPECT_EQ(recreated.eventIds, (QList<int>{3, -2, 4}));
    EXPECT_FALSE(recreated.modifying);
    EXPECT_TRUE(!recreated.sentParams);
    EXPECT_TRUE(recreated.sentStatements.isEmpty());

    // A null put-off still takes its place, so index i names statement i in every list.
    Query q;
    q.addProcedure(103, paramsOf({value(1)}));
    q.addProcedure(104, paramsOf({value(2)}), putoff);
    q.addProcedure(105, paramsOf({value(3)}));
    EXPECT_EQ(q.procedures.size(), 3);
    EXPECT_EQ(q.params.size(), 3);
    ASSERT_EQ(q.putoffQueries.size(), 3);
    EXPECT_TRUE(!q.putoffQueries[0]);
    EXPECT_FALSE(!q.putoffQueries[1]);
    EXPECT_TRUE(!q.putoffQueries[2]);

    q.addEventId(-2);
    q.addEventId(9);
    EXPECT_EQ(q.eventIds, QList<int>{9});
    q.clearEventIds();
    EXPECT_TRUE(q.eventIds.isEmpty());
    q.addCluster(1).addCluster(2);
    EXPECT_EQ(q.clusters, (QList<int>{1, 2}));
}

TEST_F(QueryTest, MergeOnlyAlongEqualClusterLists)
{
    struct Case {
        QList<int> own;
        QList<int> other;
        bool merges;
    };
    const Case cases[] = {
        {{}, {}, true},
        {{}, {3}, false},
        {{3}, {}, false},
        {{1, 2}, {1, 2}, true},
        {{1, 2}, {2, 1}, false},
        {{1}, {1, 2}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(listText(k.own) + " <- " + listText(k.other));
        Query q(CSql::WaitAnimation(), QStringLiteral("own"), 1, k.own);
        q.addProcedure(103, paramsOf({value(1)}));
        q.textOverrides.insert(9000, QStringLiteral("select 1"));
        q.textOverrides.insert(9001, QStringLiteral("select own"));
        q.additiveProcedures.insert(800, paramsOf({value(1)}));
        q.modifying = true;
        q.appendSentText(QStringLiteral("sent;"));
        const QueryRef next = request({105});
        q.addNextQuery(next);

        const QueryRef putoff = request({104});
        Query other(CSql::WaitAnimation(), QStringLiteral("other"), 2, k.other);
        other.addProcedure(106, paramsOf({value(2)}), putoff);
        other.textOverrides.insert(9000, QStringLiteral("select 2"));
        other.additiveProcedures.insert(800, paramsOf({value(2)}));
        other.additiveProcedures.insert(801, paramsOf({value(3)}));
        other.addNextQuery(request({107}));

        q.mergeProcedures(other);
        if (k.merges) {
            EXPECT_EQ(q.procedures, (QList<int>{103, 106}));
            EXPECT_EQ(q.eventIds, (QList<int>{1, 2}));
            ASSERT_EQ(q.params.size(), 2);
            EXPECT_EQ(ParamList::toString(q.params[1].params), QStringLiteral("2"));
            ASSERT_EQ(q.putoffQueries.size(), 2);
            EXPECT_EQ(q.putoffQueries[1].constObj(), putoff.constObj());
            // The merged-in request's texts and nested blocks win.
            EXPECT_EQ(q.textOverrides.value(9000), QStringLiteral("select 2"));
            EXPECT_EQ(q.textOverrides.value(9001), QStringLiteral("select own"));
            EXPECT_EQ(ParamList::toString(q.additiveProcedures.value(800).params), QStringLiteral("2"));
            EXPECT_TRUE(q.additiveProcedures.contains(801));
        } else {
            EXPECT_EQ(q.procedures, QList<int>{103});
            EXPECT_EQ(q.eventIds, QList<int>{1});
            EXPECT_EQ(q.params.size(), 1);
            EXPECT_EQ(q.putoffQueries.size(), 1);
            EXPECT_EQ(q.textOverrides.value(9000), QStringLiteral("select 1"));
            EXPECT_FALSE(q.additiveProcedures.contains(801));
        }
        EXPECT_EQ(q.tag, QStringLiteral("own"));
        EXPECT_EQ(q.clusters, k.own);
        EXPECT_EQ(q.nextQueries.size(), 1);
        EXPECT_EQ(q.nextQueries[0].constObj(), next.constObj());
        EXPECT_EQ(q.sentText, QStringLiteral("sent;"));
        EXPECT_TRUE(q.modifying);
    }
}

TEST_F(QueryTest, CanRetryOnlyWhenEverythingReads)
{
    // Kinds in the catalogue: 3 change (11), 4 list read (500), 5 read (103, 13).
    struct Case {
        const char* name;
        QList<int> procedures;
        QList<int> putoff;
        bool retry;
    };
    const Case cases[] = {
        {"no procedures", {}, {}, true},
        {"reads", {13, 103}, {}, true},
        {"list read and read", {500, 103}, {}, true},
        {"a change", {103, 11}, {}, false},
        {"a put-off change", {103}, {11}, false},
        {"a put-off read", {103}, {500}, true},
        {"an id the catalogue does not hold", {103, 99999}, {}, false},
        {"the logon record", {1}, {}, false},
    };
    for (const Case& k : cases) {
        Query q;
        for (int id : k.procedures)
            q.addProcedure(id, ParamList(), k.putoff.isEmpty() ? QueryRef() : request(k.putoff));
        EXPECT_EQ(q.canRetry(), k.retry) << k.name;
    }

    // Only one level of put-off requests counts.
    QueryRef deeper = request({103});
    deeper->putoffQueries[0] = request({11});
    Query q;
    q.addProcedure(103, ParamList(), deeper);
    EXPECT_TRUE(q.canRetry());
}

TEST_F(QueryTest, FillPutoffParams)
{
    Query q;
    q.addProcedure(134, paramsOf({Param::putoff(), value("x"), Param::putoff()}));
    q.addProcedure(103, paramsOf({value(4)}));
    ParamList waiting = paramsOf({Param::putoff()});
    waiting.hasPutoff = false;
    q.addProcedure(104, waiting);
    q.additiveProcedures.insert(800, paramsOf({Param::putoff()}));

    q.fillPutoffParams(Vimu::Variant(42));
    EXPECT_EQ(ParamList::toString(q.params[0].params), QStringLiteral("42,x,42"));
    EXPECT_FALSE(q.params[0].hasPutoff);
    EXPECT_EQ(ParamList::toString(q.params[1].params), QStringLiteral("4"));
    // Blocks that do not wait and nested blocks are left alone.
    EXPECT_EQ(ParamList::toString(q.params[2].params), QStringLiteral("PUTOFF"));
    EXPECT_EQ(ParamList::toString(q.additiveProcedures.value(800).params), QStringLiteral("PUTOFF"));
}

TEST_F(QueryTest, SentRecord)
{
    Query q;
    q.addProcedure(103, paramsOf({value(5)}));
    q.addEventId(3);
    q.addSentParams({Vimu::Variant(5)});
    q.addSentParams({Vimu::Variant(6), Vimu::Variant(7)});
    q.addSentStatement({103, 3});
    q.appendSentText(QStringLiteral("a;"));
    q.appendSentText(QStringLiteral("b;"));
    q.modifying = true;
    ASSERT_FALSE(!q.sentParams);
    EXPECT_EQ(q.sentParams->size(), 3u);
    EXPECT_EQ(q.sentText, QStringLiteral("a;b;"));

    q.clearSent();
    EXPECT_TRUE(!q.sentParams);
    EXPECT_TRUE(q.sentText.isEmpty());
    EXPECT_TRUE(q.sentStatements.isEmpty());
    EXPECT_TRUE(q.modifying);
    EXPECT_EQ(q.eventIds, QList<int>{3});
    EXPECT_EQ(q.procedures, QList<int>{103});
}

TEST_F(QueryTest, DumpByteForByte)
{
    const QueryRef putoff(new Query(104, paramsOf({Param::putoff()})));
    Query q(13, ParamList(), QueryRef(), CSql::WaitAnimation(), QStringLiteral("PropertyList_3"));
    q.addProcedure(103, paramsOf({value(5), Param::procedure(800)}), putoff);
    q.additiveProcedures.insert(800, paramsOf({value(7)}));
    q.additiveProcedures.insert(801, paramsOf({value("a"), Param::null()}));

    struct Case {
        int level;
        bool sent;
        const char* dump;
    };
    const Case unsent[] = {
        {1, false, "Query $tag PropertyList_3 $procedures 13,103"},
        {3, false, "Query $tag PropertyList_3 $procedures 13,103 $params ,5,PROCEDURE 800"},
        {4, false,
         "Query $tag PropertyList_3 $procedures 13,103 $params ,5,PROCEDURE 800 $Additive procedures 7 || a,NULL"
         " $Putoff queries Query $tag  $procedures 104 $params PUTOFF $Additive procedures  $Putoff queries is not exist."},
        // Without a sent record the sent form shows the blocks.
        {3, true, "Query $tag PropertyList_3 $procedures 13,103 $text  $params ,5,PROCEDURE 800"},
    };
    for (const Case& k : unsent) {
        debugLevel(k.level);
        EXPECT_EQ(q.dump(k.sent).toStdString(), k.dump) << k.level;
    }

    q.addSentParams({Vimu::Variant(5), Vimu::Variant(7)});
    q.addSentStatement({13, 0});
    q.addSentStatement({103, 2});
    q.appendSentText(QStringLiteral(R"(select "versionApi"();select "userGetFirstName"(?::integer);)"));
    const Case sent[] = {
        {1, true, "Query $tag PropertyList_3 $procedures 13,103"},
        {2, true,
         R"(Query $tag PropertyList_3 $procedures 13,103 $text select "versionApi"();select "userGetFirstName"(?::integer);)"},
        {4, true,
         R"(Query $tag PropertyList_3 $procedures 13,103 $text select "versionApi"();select "userGetFirstName"(?::integer); $params 5,7)"},
    };
    for (const Case& k : sent) {
        debugLevel(k.level);
        EXPECT_EQ(q.dump(k.sent).toStdString(), k.dump) << k.level;
    }

    // A put-off list of null references counts as none.
    Query empty(13, ParamList());
    empty.putoffQueries[0] = QueryRef();
    debugLevel(4);
    EXPECT_EQ(empty.dump(false).toStdString(),
              "Query $tag  $procedures 13 $params  $Additive procedures  $Putoff queries is not exist.");
}

TEST_F(QueryTest, DumpHidesPasswordsAndCertificates)
{
    debugLevel(4);
    Query q;
    q.addProcedure(132, paramsOf({value(5), value("old secret"), value("new secret"), value("a"), value("b")}));
    q.addProcedure(103, paramsOf({value(9)}));
    q.addProcedure(105, paramsOf({Param::procedure(10723)}));
    q.additiveProcedures.insert(10723, paramsOf({value(1), value("-----BEGIN CERTIFICATE-----")}));
    EXPECT_EQ(q.paramsText(false).toStdString(), "***,***,***,***,***,9,PROCEDURE 10723");
    EXPECT_EQ(q.dump(false).toStdString(),
              "Query $tag  $procedures 132,103,105 $params ***,***,***,***,***,9,PROCEDURE 10723"
              " $Additive procedures ***,*** $Putoff queries is not exist.");

    q.addSentParams({Vimu::Variant(5), Vimu::Variant("old secret"), Vimu::Variant("new secret"), Vimu::Variant("a"),
                     Vimu::Variant("b"), Vimu::Variant(9), Vimu::Variant(1), Vimu::Variant("-----BEGIN")});
    q.addSentStatement({132, 5});
    q.addSentStatement({103, 1});
    // The nested certificate call fills the third statement.
    q.addSentStatement({105, 2});
    EXPECT_EQ(q.paramsText(true).toStdString(), "***,***,***,***,***,9,***,***");
    EXPECT_EQ(CSql::procedureParamsText(132, q.params[0]).toStdString(), "***,***,***,***,***");
    EXPECT_EQ(CSql::procedureParamsText(103, q.params[1]).toStdString(), "9");
}

TEST_F(QueryTest, CountedHandle)
{
    const QueryRef putoff = request({104});
    {
        const QueryRef q(new Query(103, ParamList(), putoff));
        const QVariant carried = QVariant::fromValue(q);
        EXPECT_EQ(carried.value<QueryRef>().constObj(), q.constObj());
        EXPECT_EQ(putoff.refCounter(), 2);
    }
    // The last release destroys the request and with it its hold on the put-off request.
    EXPECT_EQ(putoff.refCounter(), 1);
}
