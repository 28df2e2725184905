// Statements and results of the PostgreSQL driver: placeholders and SQL quoting, literals of
// every type round-tripped through the stand-in's echo function (also across daylight-saving
// changes), field conversion of every type oid, the resume call's errors, cancelling and
// reading out, and the result operations.

#include "support/pg_standin.h"

#include <vimu/thread.h>

#include "../../../libs/vimu/tests/support/scopedtz.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using PgTest::errorOf;
using PgTest::firstValue;
using PgTest::str;
using PgTest::text;
using Vimu::Variant;

namespace {

// A driver logged in to the stand-in as a role of the test's own (no server session).
struct RoleDriver {
    RoleDriver()
    {
        PgTest::aim(driver);
        driver.connect(str(role.name), Vimu::String(), Vimu::String(), str(role.name), str(role.password));
    }
    PSql::ConnectionRef connection() { return driver.connection(2); }
    PSql::QueryRef run(const std::string& sql, const std::vector<Variant>& values = {})
    {
        return connection()->query(str(sql), PSql::Params(new std::vector<Variant>(values)), PSql::Params());
    }

    PgTest::TempRole role;
    PSql::Driver driver;
};

Variant stamp(int y, int mo, int d, int h, int mi, int s, int ms)
{
    return Variant(Vimu::TimeStamp(Vimu::DateTime(Vimu::Date(y, static_cast<Vimu::Date::Month>(mo), d),
                                                  Vimu::Time(h, mi, s, ms * 1000)),
                                   true));
}

// A result made by hand: one column of that type oid holding the text (or NULL).
PSql::ResultRef made(unsigned int oid, const char* value)
{
    PGresult* r = PQmakeEmptyPGresult(nullptr, PGRES_TUPLES_OK);
    PGresAttDesc column{};
    column.name = const_cast<char*>("c");
    column.typid = oid;
    column.typlen = -1;
    PQsetResultAttrs(r, 1, &column);
    PQsetvalue(r, 0, 0, const_cast<char*>(value), value ? static_cast<int>(std::strlen(value)) : -1);
    return PSql::ResultRef(new PSql::Result(r, PSql::Params(), 0));
}

} // namespace

// ---- placeholders ----

TEST(PgPlaceholders, OnlyUnquotedQuestionMarksTakeValues)
{
    const std::vector<std::string> values{"A", "'B'", "?"};
    const std::pair<const char*, const char*> cases[] = {
        {"select ?, ?", "select A, 'B'"},
        {"select '?', ?", "select '?', A"},
        {"select 'it''s ?', ?", "select 'it''s ?', A"},
        {"select E'\\'?', ?", "select E'\\'?', A"},
        {"select e'\\\\', ?", "select e'\\\\', A"},
        {"select '\\', ?", "select '\\', A"}, // a backslash ends nothing in a standard string
        {"select \"a?b\", ?", "select \"a?b\", A"},
        {"select \"x\"\"?\", ?", "select \"x\"\"?\", A"},
        {"select $$?$$, $q$ ' ? $q$, ?", "select $$?$$, $q$ ' ? $q$, A"},
        {"select $1, a$b, ?", "select $1, a$b, A"},
        {"select 1 -- ?\n, ?", "select 1 -- ?\n, A"},
        {"select /* ? /* ? */ ? */ ?", "select /* ? /* ? */ ? */ A"},
        // Nothing a literal brings in is read again; placeholders beyond the list stay.
        {"select ?, ?, ?, ?", "select A, 'B', ?, ?"},
        {"select '%1', ?", "select '%1', A"},
        {"select 'open ?", "select 'open ?"},
        {"", ""},
    };
    for (const auto& [sql, expected] : cases)
        EXPECT_EQ(PSql::bindPlaceholders(sql, values), expected) << sql;
    const std::pair<const char*, int> counts[] = {
        {"select ?, ?", 2}, {"select '?' || \"?\" || $$?$$, ? -- ?", 1}, {"select /* ? */ ?, ?, ?, ?", 4}, {"", 0}};
    for (const auto& [sql, count] : counts)
        EXPECT_EQ(PSql::countPlaceholders(sql), count) << sql;
}

TEST(PgPlaceholders, TextsReachTheServerUnchanged)
{
    RoleDriver d;
    PSql::QueryRef q = d.run("select ?::text as v, '?' as q, \"testEcho\"(?::text /* ? */) as \"a?b\", $$?'$$ as dq,"
                             " E'\\'?' as e",
                             {Variant("' \\ %1 ?;$$ -- /*"), Variant("%2")});
    PSql::ResultRef r = q->nextResult();
    ASSERT_EQ(r->status(), PSql::Result::Rows) << text(r->error().msg());
    EXPECT_EQ(text(r->data(0, 0).asString()), "' \\ %1 ?;$$ -- /*");
    EXPECT_EQ(text(r->data(0, 1).asString()), "?");
    EXPECT_EQ(text(r->data(0, 2).asString()), "%2");
    EXPECT_EQ(text(r->columnName(2)), "a?b");
    EXPECT_EQ(text(r->data(0, 3).asString()), "?'");
    EXPECT_EQ(text(r->data(0, 4).asString()), "'?");

    // Two placeholders and three values: the third is not used.
    EXPECT_EQ(firstValue(d.driver, "select ? + ?", {Variant(2), Variant(3), Variant(100)}).asInt32(), 5);
}

// ---- literals ----

TEST(PgLiterals, EveryTypeRoundTripsThroughTheEcho)
{
    RoleDriver d;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Variant::ByteArray bytes;
    {
        std::string all;
        for (int i = 0; i < 256; ++i)
            all += static_cast<char>(i);
        bytes = Variant::ByteArray(all.data(), static_cast<int>(all.size()));
    }
    struct Case {
        Variant value;
        const char* cast;
        const char* serverText; // what the server made of the literal
    };
    const std::vector<Case> cases = {
        {Variant(true), "bool", "true"},
        {Variant(false), "bool", "false"},
        {Variant(-2147483647 - 1), "int4", "-2147483648"},
        {Variant(-5), "text", "-5"},
        {Variant(-9223372036854775807LL - 1), "int8", "-9223372036854775808"},
        {Variant(9007199254740993LL), "int8", "9007199254740993"},
        {Variant(1.5f), "float4", "1.5"},
        {Variant(0.1), "float8", "0.1"},
        {Variant(-2.5e300), "float8", "-2.5e+300"},
        {Variant(nan), "float8", "NaN"},
        {Variant(inf), "float8", "Infinity"},
        {Variant(-inf), "float8", "-Infinity"},
        {Variant("' \\ %1 ? ; $$ \xE2\x82\xAC"), "text", "' \\ %1 ? ; $$ \xE2\x82\xAC"},
        {Variant(""), "text", ""},
        {Variant(bytes), "bytea", nullptr},
        {Variant(Vimu::Date(2024, Vimu::Date::February, 29)), "date", "2024-02-29"},
        {Variant(Vimu::Time(23, 59, 58, 250000)), "time", "23:59:58.25"},
        {Variant(Vimu::Variant::tpInt32), "int4", nullptr},
        {Variant(Vimu::Variant::tpString), "text", nullptr},
        {Variant(Vimu::Variant::tpTimeStamp), "timestamptz", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cast) + " case " + std::to_string(&c - cases.data()));
        Variant back;
        try {
            back = firstValue(d.driver, std::string("select \"testEcho\"(?::") + c.cast + ")", {c.value});
        } catch (const Vimu::Error& e) {
            ADD_FAILURE() << text(e.msg());
            continue;
        }
        if (c.value.isNull()) {
            EXPECT_TRUE(back.isNull());
            continue;
        }
        if (c.value.type() == Variant::tpDouble && std::isnan(c.value.asDouble())) {
            EXPECT_TRUE(std::isnan(back.asDouble()));
        } else if (c.value.type() == Variant::tpFloat) {
            EXPECT_EQ(back.asDouble(), 1.5);
        } else if (back.type() != c.value.type()) {
            EXPECT_EQ(text(back.asString()), text(c.value.asString()));
        } else {
            EXPECT_TRUE(back == c.value) << text(back.asString());
        }
        if (c.serverText) {
            try {
                EXPECT_EQ(text(firstValue(d.driver, std::string("select (?::") + c.cast + ")::text", {c.value})
                                   .asString()),
                          c.serverText);
            } catch (const Vimu::Error& e) {
                ADD_FAILURE() << text(e.msg());
            }
        }
    }
}

TEST(PgLiterals, StringLists)
{
    RoleDriver d;
    const std::pair<Variant::StringList, const char*> cases[] = {
        {{"1", "-2", "3.5"}, "{1,-2,3.5}"},
        {{"a", "b,c", "it's", "\\"}, "{a,\"b,c\",it's,\"\\\\\"}"},
        {{"1", "", "2"}, "{1,\"\",2}"},
    };
    for (const auto& [list, expected] : cases)
        EXPECT_EQ(text(firstValue(d.driver, "select (?::text[])::text", {Variant(list)}).asString()), expected);
    EXPECT_EQ(text(firstValue(d.driver, "select (?::int[])::text", {Variant(Variant::StringList{})}).asString()), "{}");
    EXPECT_EQ(PSql::literal(nullptr, Variant(Variant::StringList{"1", "-2", "3.5"})), "'{1,-2,3.5}'");
    EXPECT_EQ(PSql::literal(nullptr, Variant(Variant::StringList{})), "array[]");
}

TEST(PgLiterals, TimeStampsKeepTheirInstantAcrossDaylightSaving)
{
    struct Case {
        const char* zone;
        Variant value;
        const char* utc;
    };
    // Both sides of each change, the hour that a change repeats included; the session's zone
    // was fixed when the connection was opened, in whichever season that is.
    const Case cases[] = {
        {VimuTest::kZoneCET, stamp(2024, 3, 31, 0, 30, 0, 0), "2024-03-31 00:30:00"},
        {VimuTest::kZoneCET, stamp(2024, 3, 31, 1, 30, 0, 0), "2024-03-31 01:30:00"},
        {VimuTest::kZoneCET, stamp(2024, 10, 27, 0, 30, 0, 125), "2024-10-27 00:30:00.125"},
        {VimuTest::kZoneCET, stamp(2024, 10, 27, 1, 30, 0, 0), "2024-10-27 01:30:00"},
        {VimuTest::kZoneEST, stamp(2024, 3, 10, 6, 59, 59, 0), "2024-03-10 06:59:59"},
        {VimuTest::kZoneEST, stamp(2024, 3, 10, 7, 0, 0, 0), "2024-03-10 07:00:00"},
        {VimuTest::kZoneEST, stamp(2024, 11, 3, 5, 30, 0, 0), "2024-11-03 05:30:00"},
        {VimuTest::kZoneEST, stamp(2024, 11, 3, 6, 30, 0, 0), "2024-11-03 06:30:00"},
        {"<+0545>-5:45", stamp(1999, 12, 31, 18, 15, 0, 0), "1999-12-31 18:15:00"},
    };
    for (const Case& c : cases) {
        VimuTest::ScopedTZ tz(c.zone);
        RoleDriver d;
        SCOPED_TRACE(std::string(c.zone) + " " + c.utc);
        EXPECT_EQ(text(firstValue(d.driver, "select (?::timestamptz at time zone 'UTC')::text", {c.value}).asString()),
                  c.utc);
        const Variant back = firstValue(d.driver, "select \"testEcho\"(?::timestamptz)", {c.value});
        EXPECT_EQ(back.asTimeStamp().asSecFromMillenium(), c.value.asTimeStamp().asSecFromMillenium());
        // A time stamp without a zone keeps the local reading.
        const Variant local = firstValue(d.driver, "select \"testEcho\"(?::timestamp)", {c.value});
        EXPECT_TRUE(local.asTimeStamp().local() == c.value.asTimeStamp().local());
    }
}

// ---- fields ----

TEST(PgFields, EveryOidOfTheTable)
{
    RoleDriver d;
    PSql::QueryRef q = d.run(
        "select true, false, '\\x00ff41'::bytea, 9007199254740993::int8, (-32768)::int2, 2147483647::int4,"
        " 'now'::regproc, '7'::xid, '3'::cid, pg_sleep(0), 1.5::float4, 'NaN'::float8,"
        " 12.25::numeric, date '2024-02-29', time '09:05:03.123456', timetz '09:05:03+02',"
        " timestamp '2024-03-31 01:30:00.5', timestamptz '2024-03-31 03:30:00+02', 'txt'::varchar, 'nm'::name,"
        " 26::oid, array[1,2], null::int4, 'Infinity'::float8");
    PSql::ResultRef r = q->nextResult();
    ASSERT_EQ(r->status(), PSql::Result::Rows) << text(r->error().msg());
    const std::vector<std::pair<Variant::Type, Variant>> expected = {
        {Variant::tpBool, Variant(true)},
        {Variant::tpBool, Variant(false)},
        {Variant::tpByteArray, Variant(Variant::ByteArray("\x00\xff\x41", 3))},
        {Variant::tpInt64, Variant(9007199254740993LL)},
        {Variant::tpInt32, Variant(-32768)},
        {Variant::tpInt32, Variant(2147483647)},
        {Variant::tpInt32, Variant(0)}, // regproc: a name, which reads as no number
        {Variant::tpInt32, Variant(7)},
        {Variant::tpInt32, Variant(3)},
        {Variant::tpInt32, Variant(0)}, // void
        {Variant::tpDouble, Variant(1.5)},
        {Variant::tpDouble, Variant()},
        {Variant::tpDouble, Variant(12.25)},
        {Variant::tpDate, Variant(Vimu::Date(2024, Vimu::Date::February, 29))},
        {Variant::tpTime, Variant(Vimu::Time(9, 5, 3, 123456))},
        {Variant::tpTime, Variant(Vimu::Time(9, 5, 3))},
        {Variant::tpTimeStamp,
         Variant(Vimu::TimeStamp(Vimu::DateTime(Vimu::Date(2024, Vimu::Date::March, 31), Vimu::Time(1, 30, 0, 500000)),
                                 false))},
        {Variant::tpTimeStamp, stamp(2024, 3, 31, 1, 30, 0, 0)},
        {Variant::tpString, Variant("txt")},
        {Variant::tpString, Variant("nm")},
        {Variant::tpString, Variant("26")},
        {Variant::tpString, Variant("{1,2}")},
        {Variant::tpInt32, Variant(Variant::tpInt32)},
        {Variant::tpDouble, Variant(std::numeric_limits<double>::infinity())},
    };
    ASSERT_EQ(r->columnCount(), static_cast<int>(expected.size()));
    for (int c = 0; c < r->columnCount(); ++c) {
        SCOPED_TRACE("column " + std::to_string(c));
        const Variant value = r->data(0, c);
        EXPECT_EQ(r->type(c), expected[c].first);
        EXPECT_EQ(value.type(), expected[c].first);
        if (c == 11) {
            EXPECT_TRUE(std::isnan(value.asDouble()));
        } else if (expected[c].second.isNull()) {
            EXPECT_TRUE(value.isNull());
        } else {
            EXPECT_TRUE(value == expected[c].second) << text(value.asString());
        }
    }
    int bytes = 0;
    r->data(0, 2, &bytes);
    EXPECT_EQ(bytes, 8); // "\x00ff41" as the server wrote it
}

TEST(PgFields, MadeResultsOfTheOtherOids)
{
    struct Case {
        unsigned int oid;
        const char* value;
        Variant expected;
    };
    const std::vector<Case> cases = {
        {702, "2024-02-29", Variant(Vimu::Date(2024, Vimu::Date::February, 29))},
        {703, "2000-01-01", Variant(Vimu::Date(2000, Vimu::Date::January, 1))},
        {1266, "23:00:00.5-05", Variant(Vimu::Time(23, 0, 0, 500000))},
        {1184, "2024-10-27 02:30:00+01", stamp(2024, 10, 27, 1, 30, 0, 0)},
        {1184, "2024-10-27 02:30:00+02", stamp(2024, 10, 27, 0, 30, 0, 0)},
        {1184, "1900-01-01 00:00:00+05:53:28", stamp(1899, 12, 31, 18, 6, 32, 0)},
        {1184, "2024-01-01T00:00:00Z", stamp(2024, 1, 1, 0, 0, 0, 0)},
        {16, "f", Variant(false)},
        {20, "-9223372036854775808", Variant(-9223372036854775807LL - 1)},
        {25, "\xD0\xAF", Variant("\xD0\xAF")},
        {23, nullptr, Variant(Variant::tpInt32)},
        {1114, nullptr, Variant(Variant::tpTimeStamp)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.oid) + " " + (c.value ? c.value : "NULL"));
        const Variant value = made(c.oid, c.value)->data(0, 0);
        EXPECT_EQ(value.type(), c.expected.type());
        if (c.expected.isNull()) {
            EXPECT_TRUE(value.isNull());
        } else {
            EXPECT_TRUE(value == c.expected) << text(value.asString());
        }
    }
    EXPECT_EQ(errorOf([] { made(1184, "infinity")->data(0, 0); }).code(), Vimu::Error::codeFormatError);
}

// ---- the resume call ----

TEST(PgResume, ExpiredSessionFailsAtThePrefix)
{
    PgTest::TempUser user("resume");
    PSql::Driver driver;
    PgTest::aim(driver);
    driver.connect(str(user.login), str(user.password), Vimu::String(), PgTest::webRole(), PgTest::webPassword());
    const long long session = driver.connection(1)->sessionNumber();
    PgTest::superuser().exec("select ctl_expire_session($1)::text", {std::to_string(session)});

    for (const bool ask : {true, false}) {
        PSql::QueryRef q = driver.connection(2)->query("select 1", PSql::Params(), PSql::Params());
        const Vimu::Error e = errorOf([&] {
            if (ask)
                while (!q->isReady())
                    Vimu::Thread::sleep(Vimu::Timer(0.005));
            q->nextResult();
        });
        EXPECT_EQ(e.code(), Vimu::Error::codeSQLExecError);
        EXPECT_NE(text(e.msg()).find("msg--Session expired#0--"), std::string::npos) << text(e.msg());
        EXPECT_TRUE(q->isFinished());
        EXPECT_EQ(errorOf([&] { q->nextResult(); }).code(), Vimu::Error::codeObjectIsClosed);
    }
    // The connection is free again, and a reset starts a new session.
    driver.connection(0)->reset();
    EXPECT_EQ(firstValue(driver, "select get_usid()").asInt64(), user.id);
}

TEST(PgResume, FailuresAndDeadlocksAreTheServers)
{
    PgTest::TempUser user("fail");
    PSql::Driver driver;
    PgTest::aim(driver);
    driver.connect(str(user.login), str(user.password), Vimu::String(), PgTest::webRole(), PgTest::webPassword());
    PgTest::superuser().exec("select ctl_fail_resume($1, 1, 'deadlock detected', '40P01')::text",
                             {std::to_string(driver.connection(1)->sessionNumber())});
    const Vimu::Error e = errorOf([&] { firstValue(driver, "select 1"); });
    EXPECT_NE(text(e.msg()).find("deadlock detected"), std::string::npos);
    EXPECT_EQ(firstValue(driver, "select 1").asInt32(), 1);
}

TEST(PgResume, NoSessionNoStatement)
{
    PgTest::TempUser user("none");
    PSql::Driver driver;
    PgTest::aim(driver);
    driver.connect(str(user.login), str(user.password), Vimu::String(), PgTest::webRole(), PgTest::webPassword());
    PSql::ConnectionRef c = driver.connection(1);
    c->reset();
    PgTest::superuser().exec("update users set blocked = true where id = $1", {std::to_string(user.id)});
    EXPECT_EQ(errorOf([&] { c->query("select 1", PSql::Params(), PSql::Params()); }).code(),
              Vimu::Error::codeAccessDenied);
    EXPECT_EQ(text(errorOf([&] { c->resumePrefix(); }).msg()), "Connection did not initialized");
}

// ---- cancel and read out ----

TEST(PgCancel, CancelAndDrain)
{
    RoleDriver d;
    // An explicit cancel.
    {
        const Vimu::Timer clock;
        PSql::QueryRef q = d.run("select \"testSleep\"(30)");
        Vimu::Thread::sleep(Vimu::Timer(0.1));
        EXPECT_FALSE(q->isReady());
        q->cancel();
        EXPECT_TRUE(q->isFinished());
        EXPECT_LT(clock.elapsedSec(), 10.0);
        EXPECT_EQ(firstValue(d.driver, "select 7").asInt32(), 7);
    }
    // The next statement cancels an unfinished one; so does letting go of it.
    {
        const Vimu::Timer clock;
        PSql::QueryRef slow = d.run("select \"testSleep\"(30)");
        EXPECT_EQ(firstValue(d.driver, "select 8").asInt32(), 8);
        EXPECT_TRUE(slow->isFinished());
        EXPECT_EQ(errorOf([&] { slow->isReady(); }).code(), Vimu::Error::codeObjectIsClosed);
        d.run("select \"testSleep\"(30)");
        d.connection()->finishQuery();
        EXPECT_TRUE(!d.connection()->runningQuery());
        EXPECT_EQ(firstValue(d.driver, "select 9").asInt32(), 9);
        EXPECT_LT(clock.elapsedSec(), 10.0);
    }
    // Results of several statements, in order; then none, once.
    PSql::QueryRef q = d.run("select 1; select 2, 3; set search_path = public");
    std::vector<int> widths;
    for (PSql::ResultRef r; ~(r = q->nextResult());)
        widths.push_back(r->columnCount());
    EXPECT_EQ(widths, (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(errorOf([&] { q->nextResult(); }).code(), Vimu::Error::codeObjectIsClosed);
}

// ---- results ----

TEST(PgResults, StatusErrorsAndRanges)
{
    RoleDriver d;
    PSql::QueryRef q = d.run("select * from \"testRows\"(3); set search_path = public; select \"testError\"('22012', ?)",
                             {Variant("made up")});
    PSql::ResultRef rows = q->nextResult();
    EXPECT_EQ(rows->status(), PSql::Result::Rows);
    EXPECT_EQ(rows->affectedRows(), 3);
    EXPECT_EQ(rows->rowCount(), 3);
    EXPECT_EQ(text(rows->columnName(1)), "txt");
    EXPECT_EQ(rows->error().code(), 0);
    EXPECT_EQ(text(errorOf([&] { rows->data(-1, -1); }).msg()), "Result::data: Column index out of range");
    EXPECT_EQ(text(errorOf([&] { rows->data(3, 0); }).msg()), "Result::data: Row index out of range");
    EXPECT_EQ(errorOf([&] { rows->data(3, 0); }).code(), Vimu::Error::codeOutOfRange);
    EXPECT_EQ(errorOf([&] { rows->type(3); }).code(), Vimu::Error::codeInvalidArgument);

    PSql::ResultRef command = q->nextResult();
    EXPECT_EQ(command->status(), PSql::Result::CommandDone);
    EXPECT_EQ(errorOf([&] { command->affectedRows(); }).code(), Vimu::Error::codeFormatError);

    PSql::ResultRef failed = q->nextResult();
    EXPECT_EQ(failed->status(), PSql::Result::Failed);
    const Vimu::Error e = failed->error();
    EXPECT_EQ(e.code(), Vimu::Error::codeSQLExecError);
    EXPECT_EQ(text(e.msg()).rfind("<22012>: ERROR:  made up", 0), 0u) << text(e.msg());
    EXPECT_TRUE(!q->nextResult());

    // Statements always follow the resume call, so an empty one can only be made by hand.
    const PSql::Result empty(PQmakeEmptyPGresult(nullptr, PGRES_EMPTY_QUERY), PSql::Params(), 0);
    EXPECT_EQ(text(errorOf([&] { empty.status(); }).msg()), "Empty command was executed");
    const PSql::Result copying(PQmakeEmptyPGresult(nullptr, PGRES_COPY_OUT), PSql::Params(), 0);
    EXPECT_EQ(text(errorOf([&] { copying.status(); }).msg()), "Unrecognized SQL result");
}
