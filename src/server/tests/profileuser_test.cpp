// The logged-in user's profile: what each answered procedure changes, and the profile of
// a user with a session on both of the stand-in's clusters (rows by cluster, user ids,
// rights, random keys, usage statistics).

#include "support/connectiontest.h"

#include <zostatistics.h>

#include <gtest/gtest.h>

using ConnectionTest::Connected;
using ConnectionTest::demo;

namespace {

SqlTableRef table(const QStringList& columns, const QList<QList<QVariant>>& rows)
{
    SqlTableRef t(new SqlTable);
    t->columns = columns;
    for (const QList<QVariant>& row : rows)
        t->rows.append(SqlTable::RowRef(new SqlTable::Row(row)));
    return t;
}

// A profile row of the user with the id on the cluster.
QList<QVariant> profileRow(int uid, int cluster, const QString& email, int rand = 0)
{
    QList<QVariant> row(22);
    row[ProfileUser::ColUid] = uid;
    row[ProfileUser::ColName] = QStringLiteral("Name %1").arg(uid);
    row[ProfileUser::ColEmail] = email;
    row[ProfileUser::ColFlags] = 4;
    row[ProfileUser::ColRand] = rand;
    row[ProfileUser::ColFakeLoginActive] = false;
    row[ProfileUser::ColShepherd] = cluster == 2;
    row[ProfileUser::ColCluster] = cluster;
    return row;
}

} // namespace

TEST(ProfileUser, AnswersChangeWhatTheyCarry)
{
    RequestTest::app();
    ProfileUser me;
    const QStringList two{QStringLiteral("a"), QStringLiteral("cluster_id")};
    me.result(-1, table(two, {{1, 2}, {7, 4}}), 102, {});
    me.result(-1, table(QStringList(22, QStringLiteral("c")), {profileRow(5, 1, QStringLiteral("a@x.test")),
                                                                profileRow(9, 2, QStringLiteral("b@x.test"))}),
              100, {});
    EXPECT_EQ(me.clusterIds(), (QList<int>{1, 2}));
    EXPECT_EQ(me.uids, (QSet<int>{5, 9}));
    EXPECT_EQ(me.currentUserText(), QStringLiteral("a@x.test"));
    EXPECT_EQ(me.infoText(), QStringLiteral("Name 5"));
    EXPECT_EQ(me.uidValue(9, ProfileUser::ColCluster).toInt(), 2);
    EXPECT_FALSE(me.uidValue(6, ProfileUser::ColCluster).isValid());
    EXPECT_TRUE(me.anyUserHas(ProfileUser::ColShepherd, true));
    EXPECT_EQ(me.columnValues(ProfileUser::ColUid), (QList<QVariant>{5, 9}));
    ASSERT_EQ(me.userRows().size(), 2);
    EXPECT_EQ(*me.userRows()[1], (QList<QVariant>{9, QStringLiteral("Name 9"), 4}));
    EXPECT_TRUE(!me.clusterRow(3));

    // A profile answer alone keeps the rights; a rights answer replaces them whole.
    me.result(-1, table(QStringList(22, QStringLiteral("c")), {profileRow(5, 1, QStringLiteral("a@x.test"))}), 100, {});
    EXPECT_EQ(me.clusterIds(), QList<int>{1});
    EXPECT_EQ(me.rootRights, (QMap<int, qint64>{{1, 2}, {7, 4}}));
    me.result(-1, table(two, {{3, 8}}), 102, {});
    EXPECT_EQ(me.rootRights, (QMap<int, qint64>{{3, 8}}));

    // New keys by cluster; an answer that names no cluster changes nothing.
    me.result(-1, table(two, {{111, 1}, {222, 2}}), 145, {});
    EXPECT_EQ(me.randIds, (QMap<int, int>{{1, 111}, {2, 222}}));
    me.result(-1, table(QStringList{QStringLiteral("userRandRegen")}, {{5}}), 145, {});
    EXPECT_EQ(me.randIds, (QMap<int, int>{{1, 111}, {2, 222}}));
    me.result(-1, table(two, {{333, 1}}), 101, {});
    EXPECT_EQ(me.randIds, (QMap<int, int>{{1, 333}}));

    // Other answers change nothing; clear keeps the keys.
    me.result(-1, table(two, {{1, 1}}), 126, {});
    me.result(-1, table(two, {{1, 1}}), 999, {});
    EXPECT_EQ(me.clusterIds(), QList<int>{1});
    me.clear();
    EXPECT_TRUE(me.clusterIds().isEmpty());
    EXPECT_TRUE(me.rootRights.isEmpty());
    EXPECT_TRUE(me.currentUserText().isEmpty());
    EXPECT_EQ(me.randIds.size(), 1);

    // A failure is kept for the connection once.
    me.error(CSql::QueryRef(), Vimu::Error(5, "refused"));
    EXPECT_EQ(me.takeLastError().code(), 5);
    EXPECT_EQ(me.takeLastError().code(), 0);
}

TEST(ProfileUser, OverTwoClusters)
{
    Statistics::XmlStatistics& doc = *usageStatistics();
    const bool wasOn = statisticsEnabled(doc);
    setStatisticsEnabled(doc, true);
    Connected s;
    s.signIn(demo());
    Statistics::UserData& day = statisticsToday(doc).userData;
    EXPECT_EQ(day.tolvareApi.xGet(), 27);
    EXPECT_TRUE(day.isPrimaryServer.xGet());
    s.connection.storeUsageStatistics();
    ASSERT_EQ(day.userUniverses.xSize(), 1);
    EXPECT_EQ(day.userUniverses[0].xGet(), 1);
    ASSERT_EQ(day.roles.xSize(), 1);
    EXPECT_EQ(day.roles[0].xGet(), 255);
    EXPECT_FALSE(day.languagePellora.xGet().isEmpty());
    setStatisticsEnabled(doc, wasOn);

    ProfileUser& me = *s.connection.profile();
    EXPECT_EQ(me.clusterIds(), (QList<int>{1, 2}));
    EXPECT_EQ(me.uids.size(), 2);
    EXPECT_EQ(me.clusterValue(1, ProfileUser::ColEmail).toString(), QStringLiteral("demo@stand-in.test"));
    EXPECT_EQ(me.clusterValue(2, ProfileUser::ColName).toString(), QStringLiteral("Demo User"));
    EXPECT_FALSE(me.clusterValue(3, ProfileUser::ColName).isValid());
    EXPECT_FALSE(me.anyUserHas(ProfileUser::ColShepherd, true));
    EXPECT_EQ(me.userRows().size(), 2);
    EXPECT_EQ(s.connection.universeIds(), QList<int>{1});
    EXPECT_EQ(s.connection.universesWithRight(7), QList<int>{1});
    EXPECT_TRUE(s.connection.universesWithRight(8).isEmpty());
    EXPECT_TRUE(s.connection.clusterFlagOf(1));
    // The language goes with a reload; the rights come back whole.
    EXPECT_TRUE(s.connection.refreshProfile(true));
    EXPECT_EQ(s.connection.universeIds(), QList<int>{1});
    EXPECT_EQ(me.clusterIds(), (QList<int>{1, 2}));

    // A new key for every cluster, in the token and in the profile rows; the rights stay.
    const QString token = s.connection.webAuthToken();
    ASSERT_FALSE(token.isEmpty());
    EXPECT_EQ(me.randIds.size(), 2);
    s.connection.regenerateUserRand();
    EXPECT_EQ(me.clusterIds(), (QList<int>{1, 2}));
    EXPECT_EQ(me.clusterValue(1, ProfileUser::ColRand).toInt(), me.randIds.value(1));
    EXPECT_EQ(s.connection.universeIds(), QList<int>{1});
    const QString again = s.connection.webAuthToken();
    EXPECT_NE(again, token);
}

