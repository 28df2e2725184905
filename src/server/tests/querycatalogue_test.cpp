// The query catalogue: rules that every entry keeps, a few entries pinned, the placeholder
// check.
#include "catalogue/querycatalogue.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

using Entry = QueryCatalogueEntry;

const QueryCatalogue& catalogue()
{
    static const QueryCatalogue c;
    return c;
}

Entry makeEntry(const QString& text, const QList<int>& types)
{
    Entry e;
    e.kind = Entry::Read;
    e.text = text;
    e.paramTypes = types;
    return e;
}

} // namespace

TEST(QueryCatalogue, EveryEntryKeepsTheRulesTheBackendsRelyOn)
{
    const QMap<int, Entry>& entries = catalogue().entries;
    EXPECT_EQ(entries.size(), 406);
    const QSet<int> typeCodes{0, 1, 2, 4, 5, 6, 8, 10};
    const QSet<int> narrowObjects{Entry::Universe, Entry::User, Entry::ChatType};
    QList<int> empty;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        const int id = it.key();
        const Entry& e = it.value();
        SCOPED_TRACE(id);
        EXPECT_GE(e.kind, 1);
        EXPECT_LE(e.kind, 5);
        EXPECT_GE(e.flags, 0);
        EXPECT_LE(e.flags, 5);
        EXPECT_FALSE(e.text.contains(QLatin1Char(';')));
        if (e.text == QLatin1String("EMPTY"))
            empty << id;
        EXPECT_EQ(e.text.count(QLatin1Char('?')), e.paramTypes.size());
        for (int t : e.paramTypes)
            EXPECT_TRUE(typeCodes.contains(t)) << t;
        for (auto o = e.paramObjects.cbegin(); o != e.paramObjects.cend(); ++o) {
            ASSERT_GE(o.key(), 0);
            ASSERT_LT(o.key(), e.paramTypes.size());
            // Ids of universes, users and chat types are 32-bit, all others 64-bit; a
            // string list may carry either.
            const int t = e.paramTypes[o.key()];
            EXPECT_TRUE(t == 6 || t == (narrowObjects.contains(o.value()) ? 1 : 2)) << o.key();
        }
        for (const QMap<int, int>& objects : {e.paramObjects, e.columnObjects}) {
            for (int type : objects) {
                EXPECT_GE(type, 0);
                EXPECT_LE(type, 29);
                EXPECT_NE(type, 1);
            }
        }
        EXPECT_EQ(checkPlaceholderCasts(e), id != 500 && id != 535);
    }
    EXPECT_EQ(empty, (QList<int>{9000, 9001, 9002}));
}

TEST(QueryCatalogue, PinnedEntries)
{
    const QueryCatalogue& c = catalogue();
    EXPECT_EQ(c.entry(13).text, QStringLiteral(R"(select "versionApi"())"));
    EXPECT_EQ(c.entry(14).text, QStringLiteral(R"(select "isServerPrimary"())"));
    EXPECT_EQ(c.entry(15).text, QStringLiteral(R"(select "getBrandCustomization_json"(0))"));
    EXPECT_EQ(c.entry(10106).text, QStringLiteral(R"(select  "ggSched_PlanSetName"(?::bigint,?))"));
    EXPECT_EQ(c.entry(10106).paramTypes, (QList<int>{2, 5}));

    const Entry e11 = c.entry(11);
    EXPECT_EQ(e11.kind, 3);
    EXPECT_EQ(e11.flags, 0);
    EXPECT_EQ(e11.paramObjects, (QMap<int, int>{{0, 7}, {1, 0}}));
    EXPECT_EQ(e11.columnObjects, (QMap<int, int>{{0, 7}}));
    EXPECT_EQ(e11.paramTypes, (QList<int>{1, 1}));

    EXPECT_EQ(c.entry(121).flags, 5);
    // The read and the change variant of one call.
    EXPECT_EQ(c.entry(101).text, c.entry(145).text);
    EXPECT_EQ(c.entry(101).kind, 5);
    EXPECT_EQ(c.entry(145).kind, 3);
    // The logon record and the attribute setter write, as their twin 441 does: they must
    // never count as repeatable reads.
    EXPECT_EQ(c.entry(1).kind, 3);
    EXPECT_EQ(c.entry(443).kind, 3);
    EXPECT_EQ(c.entry(441).kind, 3);
    EXPECT_FALSE(c.entry(1).isReadOnly());

    // Passwords and certificates stay out of logs; nothing else is hidden.
    QList<int> hidden;
    for (auto it = c.entries.cbegin(); it != c.entries.cend(); ++it) {
        if (it->hidesValues)
            hidden << it.key();
    }
    EXPECT_EQ(hidden, (QList<int>{132, 10723}));

    const Entry unknown = c.entry(99999);
    EXPECT_EQ(unknown.kind, 0);
    EXPECT_EQ(unknown.flags, 0);
    EXPECT_TRUE(unknown.text.isEmpty());
    EXPECT_TRUE(unknown.paramTypes.isEmpty());
    EXPECT_TRUE(unknown.paramObjects.isEmpty());
    EXPECT_TRUE(unknown.columnObjects.isEmpty());
    EXPECT_FALSE(c.contains(99999));
    EXPECT_FALSE(c.entries.contains(99999)) << "a lookup must not add the id";
}

TEST(QueryCatalogue, RoutingAndKindsOfNamedEntries)
{
    struct Case {
        int id;
        int kind;
        int flags;
        int params;
    };
    const Case cases[] = {
        {9, 5, 2, 0},     {10, 3, 2, 1},    {468, 5, 3, 0},   {500, 4, 0, 2},   {524, 1, 0, 4},
        {532, 4, 2, -1},  {703, 5, 2, 0},   {9000, 4, 1, 0},  {9003, 5, 1, 3},  {10307, 5, 4, 1},
        {10308, 5, 4, 1}, {10310, 5, 4, 1}, {10505, 3, 0, 1}, {10508, 3, 0, 1}, {10512, 2, 0, -1},
        {10734, 5, 0, -1}, {10745, 1, 0, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id);
        const Entry e = catalogue().entry(k.id);
        EXPECT_EQ(e.kind, k.kind);
        EXPECT_EQ(e.flags, k.flags);
        if (k.params >= 0) {
            EXPECT_EQ(e.paramTypes.size(), k.params);
        }
    }
}

TEST(QueryCatalogue, PlaceholderCastCheck)
{
    struct Case {
        const char* text;
        QList<int> types;
        bool passes;
    };
    const Case cases[] = {
        {"select f()", {}, true},
        {"select f(?::integer,?::smallint)", {1, 1}, true},
        {"select f(?::bigint)", {1}, false},
        {"select f(?::integer)", {2}, false},
        {"select f(?)", {1}, false},
        {"select f(?)", {2}, false},
        {"select f(?,?,?)", {5, 6, 10}, true},
        {"select f(?::text,?::bigint[],?::timestamp with time zone)", {5, 6, 10}, true},
        {"select f(?::character varying)", {5}, true},
        {"select f(?::integer)", {5}, false},
        {"select f(?::text)", {6}, false},
        {"select f(?::date)", {10}, false},
        {"select f(?::whatever,?,?)", {0, 4, 8}, true},
        {"select f(?,?)", {5}, false},
        // Fewer placeholders than types goes unnoticed.
        {"select f(?)", {5, 5}, true},
        // A placeholder inside an expression: the piece holds four ':'.
        {"select f(?::text || 'x'::text)", {2}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(checkPlaceholderCasts(makeEntry(QString::fromLatin1(k.text), k.types)), k.passes);
    }
    // 500 fails at its first placeholder already.
    Entry first = catalogue().entry(500);
    first.text = first.text.left(first.text.indexOf(QLatin1Char('?'), first.text.indexOf(QLatin1Char('?')) + 1));
    EXPECT_FALSE(checkPlaceholderCasts(first));
}

TEST(QueryCatalogue, PlaceholderPosition)
{
    const Entry e = makeEntry(QStringLiteral("select f(?, 'a', ?)"), {5, 5});
    EXPECT_EQ(e.placeholderPosition(0), 9);
    EXPECT_EQ(e.placeholderPosition(1), 17);
    EXPECT_EQ(e.placeholderPosition(2), -1);
    EXPECT_EQ(e.placeholderPosition(-1), -1);
    EXPECT_EQ(catalogue().entry(11).placeholderPosition(1), catalogue().entry(11).text.lastIndexOf(QLatin1Char('?')));
}
