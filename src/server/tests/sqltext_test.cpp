// The SQL text of a request: statements, values, nested calls and where placeholders are.
#include "engine/sqltext.h"

#include "support/catalogueenv.h"

#include <vimu/error.h>

#include <gtest/gtest.h>

#include <QStringList>

using CSql::Query;
using CSql::QueryRef;

namespace {

// Entries of our own beside the real ones, with short texts.
enum : int {
    F = 90001,  // select f(?, ?)
    G = 90002,  // select g(?)
    K = 90003,  // select k(?, ?)
    L = 90004,  // select l(?::integer[], ?::integer)
    W = 90005,  // a change: select w(?)
};

class SqlTextTest : public CatalogueTest {
protected:
    static void SetUpTestSuite()
    {
        CatalogueTest::SetUpTestSuite();
        add(F, QueryCatalogueEntry::Read, "select f(?, ?)", {5, 5});
        add(G, QueryCatalogueEntry::Read, "select g(?)", {2});
        add(K, QueryCatalogueEntry::Read, "select k(?, ?)", {5, 5});
        add(L, QueryCatalogueEntry::Read, "select l(?::integer[], ?::integer)", {6, 1});
        add(W, QueryCatalogueEntry::Change, "select w(?)", {5});
    }

    static void add(int id, int kind, const char* text, const QList<int>& types)
    {
        QueryCatalogueEntry e;
        e.kind = kind;
        e.text = QString::fromLatin1(text);
        e.paramTypes = types;
        catalogue->insert(id, e);
    }

    // The sent values as text, null ones as "<null>".
    static std::string sentValues(const Query& q)
    {
        QStringList texts;
        if (!q.sentParams)
            return "";
        for (const Vimu::Variant& v : *q.sentParams)
            texts << (v.isNull() ? QStringLiteral("<null>") : Param::valueText(v));
        return texts.join(QLatin1Char('|')).toStdString();
    }

    static std::string statements(const Query& q)
    {
        QStringList texts;
        for (const CSql::SentStatement& s : q.sentStatements)
            texts << QStringLiteral("%1:%2").arg(s.procedureId).arg(s.paramCount);
        return texts.join(QLatin1Char(' ')).toStdString();
    }
};

} // namespace

TEST_F(SqlTextTest, PlainStatements)
{
    Query one;
    one.addProcedure(G, paramsOf({value(5LL)}));
    const CSql::SqlText sql = CSql::buildSqlText(one);
    EXPECT_EQ(sql.text.toStdString(), "select g(?);");
    EXPECT_FALSE(sql.modifies);
    EXPECT_EQ(one.sentText, sql.text);
    EXPECT_EQ(sentValues(one), "5");
    EXPECT_EQ(statements(one), "90002:1");

    Query two;
    two.addProcedure(13, ParamList());
    two.addProcedure(K, paramsOf({value("a"), Param::null()}));
    CSql::buildSqlText(two);
    EXPECT_EQ(two.sentText.toStdString(), R"(select "versionApi"();select k(?, ?);)");
    EXPECT_EQ(sentValues(two), "a|<null>");
    EXPECT_EQ(statements(two), "13:0 90003:2");

    // Without values there is no value list at all.
    Query none;
    none.addProcedure(13, ParamList());
    CSql::buildSqlText(none);
    EXPECT_TRUE(!none.sentParams);

    // Preparing again replaces the record.
    CSql::buildSqlText(two);
    EXPECT_EQ(two.sentText.toStdString(), R"(select "versionApi"();select k(?, ?);)");
    EXPECT_EQ(statements(two), "13:0 90003:2");
    EXPECT_EQ(two.sentParams->size(), 2u);
}

TEST_F(SqlTextTest, ChangesMarkTheRequestModifying)
{
    Query reads;
    reads.addProcedure(G, paramsOf({value(1LL)}));
    EXPECT_FALSE(CSql::buildSqlText(reads).modifies);
    EXPECT_FALSE(reads.modifying);

    Query changes;
    changes.addProcedure(G, paramsOf({value(1LL)}));
    changes.addProcedure(W, paramsOf({value("x")}));
    EXPECT_TRUE(CSql::buildSqlText(changes).modifies);
    EXPECT_TRUE(changes.modifying);
}

TEST_F(SqlTextTest, ListValues)
{
    struct Case {
        const char* name;
        Vimu::Variant first;
        std::string values;
    };
    const Case cases[] = {
        // For a single value only the first string goes.
        {"list for a single value", stringList({"5", "7"}), "5,7|5"},
        // An empty list has no first string: the value is NULL.
        {"empty list for a single value", stringList({}), "|<null>"},
    };
    for (const Case& k : cases) {
        Query q;
        q.addProcedure(L, paramsOf({value(k.first), value(k.first)}));
        CSql::buildSqlText(q);
        EXPECT_EQ(sentValues(q), k.values) << k.name;
    }
}

TEST_F(SqlTextTest, NestedProcedureCalls)
{
    // The nested call's values stand where its parameter stood, and the statement counts
    // them all.
    Query q;
    q.addProcedure(F, paramsOf({Param::procedure(G), value(2LL)}));
    q.additiveProcedures.insert(G, paramsOf({value(1LL)}));
    CSql::buildSqlText(q);
    EXPECT_EQ(q.sentText.toStdString(), "select f((select g(?)), ?);");
    EXPECT_EQ(sentValues(q), "1|2");
    EXPECT_EQ(statements(q), "90001:2");

    // Two nested calls in one statement, one of them nesting again.
    Query two;
    two.addProcedure(F, paramsOf({Param::procedure(K), Param::procedure(G)}));
    two.additiveProcedures.insert(K, paramsOf({value("k1"), Param::procedure(G)}));
    two.additiveProcedures.insert(G, paramsOf({value(9LL)}));
    CSql::buildSqlText(two);
    EXPECT_EQ(two.sentText.toStdString(), "select f((select k(?, (select g(?)))), (select g(?)));");
    EXPECT_EQ(sentValues(two), "k1|9|9");
    EXPECT_EQ(statements(two), "90001:3");

    // An override text places the call at its own placeholder, past quoted question marks.
    Query over;
    over.addProcedure(F, paramsOf({value("a"), Param::procedure(G)}));
    over.textOverrides.insert(F, QStringLiteral("select h('?', ?, \"x?\", ?)"));
    over.additiveProcedures.insert(G, paramsOf({value(7LL)}));
    CSql::buildSqlText(over);
    EXPECT_EQ(over.sentText.toStdString(), "select h('?', ?, \"x?\", (select g(?)));");
    EXPECT_EQ(sentValues(over), "a|7");

    // The call alone, for the builders of other backends.
    QList<Vimu::Variant> values;
    EXPECT_EQ(CSql::buildNestedCall(two, Param::procedure(K), values).toStdString(), "select k(?, (select g(?)))");
    EXPECT_EQ(values.size(), 2);
}

TEST_F(SqlTextTest, OverrideTextsReplaceTheCatalogueText)
{
    Query q;
    q.addProcedure(9000, ParamList());
    q.textOverrides.insert(9000, QStringLiteral("select uid from tasks where name like 'x%'"));
    CSql::buildSqlText(q);
    EXPECT_EQ(q.sentText.toStdString(), "select uid from tasks where name like 'x%';");
}

TEST_F(SqlTextTest, UnbuildableRequestsRaiseAndLeaveTheRecord)
{
    struct Case {
        const char* name;
        QueryRef query;
        std::string text;
    };
    const auto unknown = [] {
        QueryRef q(new Query);
        q->addProcedure(G, paramsOf({value(1LL)}));
        q->addProcedure(99999, ParamList());
        return q;
    };
    const auto unknownNested = [] {
        QueryRef q(new Query);
        q->addProcedure(F, paramsOf({Param::procedure(99998), value("b")}));
        return q;
    };
    const auto selfCalling = [] {
        QueryRef q(new Query);
        q->addProcedure(F, paramsOf({Param::procedure(K), value("b")}));
        q->additiveProcedures.insert(K, paramsOf({value("a"), Param::procedure(K)}));
        return q;
    };
    const auto noPlaceholder = [] {
        QueryRef q(new Query);
        q->addProcedure(G, paramsOf({value(1LL), Param::procedure(G)}));
        return q;
    };
    const Case cases[] = {
        {"unknown id", unknown(), "The query catalogue holds no procedure 99999"},
        {"unknown nested id", unknownNested(), "The query catalogue holds no procedure 99998"},
        {"self-calling nested procedure", selfCalling(), "The nested procedure calls itself 90003"},
        {"nested call without its placeholder", noPlaceholder(), "The statement has no placeholder for nested procedure 90002"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QueryRef q = k.query;
        q->appendSentText(QStringLiteral("before;"));
        try {
            CSql::buildSqlText(*q);
            ADD_FAILURE() << "no error";
        } catch (const Vimu::Error& e) {
            EXPECT_EQ(e.code(), 6005);
            EXPECT_EQ(std::string(e.msg().utf8()), k.text);
        }
        EXPECT_EQ(q->sentText.toStdString(), "before;");
        EXPECT_TRUE(q->sentStatements.isEmpty());
    }
}

TEST(SqlPlaceholders, OnlyUnquotedQuestionMarksCount)
{
    struct Case {
        const char* text;
        QList<int> at;
    };
    const Case cases[] = {
        {"select f(?, ?)", {9, 12}},
        {"select 'a?b', ?", {14}},
        {"select 'it''s?', ?", {17}},
        {"select E'\\'?', ?", {15}},
        {"select e'\\\\', ?", {14}},
        {"select \"we?ird\"(?)", {16}},
        {"select $$?$$, ?", {14}},
        {"select $tag$ ? $x$ ? $tag$, ?", {28}},
        {"select a$b, ?", {12}},
        {"select $1, ?", {11}},
        {"select 1 -- ?\n, ?", {16}},
        {"select /* ? /* ? */ ? */ ?", {25}},
        {"select 'unclosed ?", {}},
        {"?", {0}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(sqlPlaceholders(QString::fromLatin1(k.text)), k.at) << k.text;
}
