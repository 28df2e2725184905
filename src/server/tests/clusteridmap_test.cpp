// The cluster id map: recording ids from results and translating them back.
#include "engine/clusteridmap.h"

#include "catalogue/querycatalogue.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <functional>

namespace {

using enum QueryCatalogueEntry::ObjectType;

std::string text(const QVariant& v)
{
    return v.isNull() ? std::string("<null>") : v.toString().toStdString();
}

std::string text(const QSet<int>& set)
{
    QList<int> sorted(set.cbegin(), set.cend());
    std::sort(sorted.begin(), sorted.end());
    QStringList items;
    for (int v : sorted)
        items << QString::number(v);
    return "{" + items.join(QLatin1Char(',')).toStdString() + "}";
}

std::string text(const QList<QVariant>& list)
{
    QStringList items;
    for (const QVariant& v : list)
        items << QString::fromStdString(text(v));
    return "[" + items.join(QLatin1Char(',')).toStdString() + "]";
}

// Texts joined by blanks; a braced list evaluates its elements in order.
std::string steps(std::initializer_list<std::string> texts)
{
    std::string out;
    for (const std::string& t : texts)
        out += (out.empty() ? "" : " ") + t;
    return out;
}

// The map as the JSON-RPC interface configures it.
ClusterIdMap rpcMap()
{
    ClusterIdMap map;
    map.registerServerKinds(true);
    return map;
}

} // namespace

TEST(ClusterIdMap, Configuration)
{
    const ClusterIdMap rpc = rpcMap();
    EXPECT_EQ(rpc.taggedKinds, (QSet<int>{7, 28}));
    EXPECT_EQ(rpc.clusterIdQueries, (QSet<int>{3, 4, 9, 13, 14, 15, 100, 101, 145}));
    EXPECT_EQ(rpc.listKinds, (QMap<int, int>{{24, 7}}));
    for (int kind = 0; kind <= 29; ++kind) {
        const bool narrow = kind == 0 || kind == 1 || kind == 7 || kind == 28;
        EXPECT_EQ(rpc.hasIntKind(kind), narrow) << kind;
        EXPECT_EQ(rpc.hasInt64Kind(kind), !narrow && kind != 24) << kind;
    }
    ClusterIdMap sql;
    sql.registerServerKinds(false);
    EXPECT_TRUE(sql.taggedKinds.isEmpty());
    // Over PostgreSQL every id is the server's own.
    EXPECT_EQ(text(sql.mapValue(User, 5, 1)), "5");
}

TEST(ClusterIdMap, RecordingAndLookups)
{
    struct Case {
        const char* name;
        std::function<std::string(ClusterIdMap&)> run;
        std::string result;
    };
    // Each step's text, in order: the lambdas below run their steps one after another.
    const Case cases[] = {
        {"a user of cluster 3 gets the tagged form and translates back",
         [](ClusterIdMap& m) {
             const QVariant id = m.mapValue(User, 5, 3);
             return steps({text(id), std::to_string(m.clusterOf(User, id)), text(m.serverId(User, id)),
                           text(m.clientId(User, 3, 5))});
         },
         "196613 3 5 196613"},
        {"one user id from two clusters is two users",
         [](ClusterIdMap& m) {
             const QVariant first = m.mapValue(User, 5, 1);
             const QVariant second = m.mapValue(User, 5, 2);
             return steps({text(first), text(second), text(m.clientId(User, 2, 5)),
                           std::to_string(m.intKindMaps(User).serverToClient.count(5))});
         },
         "65541 131077 131077 2"},
        {"a repeated delivery keeps its client id",
         [](ClusterIdMap& m) {
             const QVariant first = m.mapValue(User, 5, 3);
             return steps({text(first), text(m.mapValue(User, 5, 3))});
         },
         "196613 196613"},
        {"the first cluster keeps an untagged id",
         [](ClusterIdMap& m) {
             const QVariant first = m.mapValue(Project, 40, 1);
             const QVariant second = m.mapValue(Project, 40, 2);
             return steps({text(first), text(second), std::to_string(m.clusterOf(Project, 40))});
         },
         "40 40 1"},
        {"a user list from cluster 2",
         [](ClusterIdMap& m) { return text(m.mapValue(UserList, QStringLiteral("5; 7"), 2)); },
         "131077; 131079"},
        {"a user list without blanks is one part that does not read",
         [](ClusterIdMap& m) { return text(m.mapValue(UserList, QStringLiteral("5;;7"), 2)); },
         "131072"},
        {"an empty user list", [](ClusterIdMap& m) { return text(m.mapValue(UserList, QStringLiteral(""), 2)); }, ""},
        {"a value that does not read counts as 0",
         [](ClusterIdMap& m) { return text(m.mapValue(Project, QStringLiteral("x"), 2)); },
         "0"},
        {"unknown ids",
         [](ClusterIdMap& m) {
             return steps({std::to_string(m.clusterOf(User, 196613)), text(m.serverId(User, 196613)),
                           text(m.clientId(User, 3, 5)), text(m.clientIds(User, 3, {5, 6})),
                           text(m.serverIds(Project, {40})), text(m.clustersOf(User, QList<int>{196613}))});
         },
         "-1 -2 <null> [] [-2] {-1}"},
        {"cluster sets mark unrecorded ids with -1",
         [](ClusterIdMap& m) {
             m.mapValue(Project, 40, 1);
             m.mapValue(Project, 41, 2);
             return steps({text(m.clustersOf(Project, QList<qint64>{40, 41, 42})),
                           text(m.clustersOf(Project, QStringList{QStringLiteral("41")})),
                           text(m.clustersOf(Project, QList<QVariant>{40})), text(m.clustersOf(Project, QSet<qint64>{})),
                           text(m.clientIds(Project, 2, {40, 41}))});
         },
         "{-1,1,2} {2} {1} {} [41]"},
        {"int forms look among 32-bit kinds only, qint64 forms among 64-bit ones",
         [](ClusterIdMap& m) {
             m.mapValue(Project, 40, 1);
             m.mapValue(User, 5, 1);
             return steps({text(m.clustersOf(Project, QSet<int>{40})), text(m.clustersOf(Project, QList<int>{40})),
                           text(m.clustersOf(User, QSet<qint64>{65541})), text(m.clustersOf(User, QList<qint64>{65541})),
                           text(m.clustersOf(User, QList<int>{65541}))});
         },
         "{-1} {-1} {-1} {-1} {1}"},
        {"a kind the map does not know comes back unchanged",
         [](ClusterIdMap& m) {
             const QVariant v = m.mapValue(99, QStringLiteral("abc"), 1);
             return steps({text(v), v.metaType().name()});
         },
         "abc QString"},
        // Server ids from 65536 up do not fit the tagged form: they get ids of their own
        // that collide with nothing and still translate back.
        {"a large user id beside the user it would have shadowed",
         [](ClusterIdMap& m) {
             const QVariant small = m.mapValue(User, 1, 1);
             const QVariant large = m.mapValue(User, 65537, 1);
             return steps({text(small), text(large), text(m.serverId(User, small)), text(m.serverId(User, large)),
                           std::to_string(m.clusterOf(User, large)), text(m.clientId(User, 1, 65537))});
         },
         "65537 2147483647 1 65537 1 2147483647"},
        {"the large user first, then the small one",
         [](ClusterIdMap& m) {
             const QVariant large = m.mapValue(User, 65537, 1);
             const QVariant small = m.mapValue(User, 1, 1);
             return steps({text(large), text(small), text(m.serverId(User, small))});
         },
         "2147483647 65537 1"},
        {"one large id from two clusters",
         [](ClusterIdMap& m) {
             const QVariant a = m.mapValue(User, 65536, 2);
             const QVariant b = m.mapValue(User, 65536, 3);
             const QVariant again = m.mapValue(User, 65536, 2);
             return steps({text(a), text(b), std::to_string(m.clusterOf(User, a)), std::to_string(m.clusterOf(User, b)),
                           text(m.clientId(User, 3, 65536)), text(again)});
         },
         "2147483647 2147483646 2 3 2147483646 2147483647"},
        {"a form that a fresh id already holds",
         [](ClusterIdMap& m) {
             m.mapValue(User, -5, 1);
             const QVariant taken = m.mapValue(User, 65535, 32767);
             return steps({text(taken), text(m.serverId(User, taken)), std::to_string(m.clusterOf(User, taken))});
         },
         "2147483646 65535 32767"},
        {"a large id in a user list",
         [](ClusterIdMap& m) { return text(m.mapValue(UserList, QStringLiteral("70000; 5"), 2)); },
         "2147483647; 131077"},
        {"chat types are tagged too", [](ClusterIdMap& m) { return text(m.mapValue(ChatType, 3, 2)); }, "131075"},
    };
    for (const Case& k : cases) {
        ClusterIdMap map = rpcMap();
        EXPECT_EQ(k.run(map), k.result) << k.name;
    }
}

TEST(ClusterIdMap, ClearAndReRegister)
{
    ClusterIdMap map = rpcMap();
    map.mapValue(User, 5, 3);
    map.mapValue(Project, 40, 1);
    const KindMaps<int> reader = map.intKindMaps(User);

    map.clear();
    EXPECT_EQ(map.clusterOf(User, 196613), -1);
    EXPECT_EQ(map.clusterOf(Project, 40), -1);
    EXPECT_EQ(text(map.clustersOf(User, QList<QVariant>{196613})), "{-1}");
    EXPECT_TRUE(map.hasIntKind(User));
    EXPECT_EQ(map.taggedKinds, (QSet<int>{7, 28}));
    EXPECT_EQ(map.listKinds.value(24), 7);
    // A reader's copy outlives the clearing.
    EXPECT_EQ(reader.clientToServer.value(196613).id, 5);

    // Fresh ids start over with the maps.
    EXPECT_EQ(text(map.mapValue(User, 70000, 1)), "2147483647");

    map.mapValue(Project, 40, 1);
    map.addInt64Kind(Project);
    EXPECT_EQ(map.clusterOf(Project, 40), -1);
}
