// The JSON-RPC driver's pieces that need no server: parameter values as the server reads
// them, result tables typed by their column types, the error mapping and its texts, and
// the compiled-in translations. The process runs in New York's zone, so that time stamps
// meet both offsets and both daylight-saving changes.

#include "catalogue/querycatalogue.h"
#include "engine/clusteridmap.h"
#include "jsonrpc/jsrpcdriver.h"

#include <gtest/gtest.h>

#include "support/jsonrpc_testing.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTime>
#include <QTranslator>

#include <cstdlib>
#include <ctime>
#include <string>

using JsonRpcTest::jsonText;

namespace {

const bool gZone = [] {
    setenv("TZ", "America/New_York", 1);
    tzset();
    return true;
}();

const auto* const gRuntime = ::testing::AddGlobalTestEnvironment(new JsonRpcTest::Runtime);

std::string text(const Vimu::Error& e)
{
    return e.msg().isEmpty() ? std::string() : std::string(e.msg().utf8());
}

Vimu::TimeStamp utc(int year, Vimu::Date::Month month, int day, int h, int m, int s, int micro = 0)
{
    return Vimu::TimeStamp(Vimu::DateTime(Vimu::Date(year, month, day), Vimu::Time(h, m, s, micro)), true);
}

Vimu::Variant bytes(const char* data, int size)
{
    return Vimu::Variant(Vimu::Variant::ByteArray(data, size));
}

Vimu::Variant list(std::initializer_list<const char*> items)
{
    Vimu::Variant::StringList l;
    for (const char* item : items)
        l.push_back(Vimu::String(item));
    return Vimu::Variant(l);
}

struct ValueCase {
    const char* name;
    Vimu::Variant value;
    const char* json;
};

TEST(JsRpcValues, EachTypeTravelsAsTheServerReadsIt)
{
    ASSERT_TRUE(gZone);
    const ValueCase cases[] = {
        {"true", Vimu::Variant(true), "[true]"},
        {"int32 as text", Vimu::Variant(-42), R"(["-42"])"},
        {"int64 as text, not a number", Vimu::Variant(9007199254740993LL), R"(["9007199254740993"])"},
        {"float widened", Vimu::Variant(1.5f), "[1.5]"},
        {"double", Vimu::Variant(0.25), "[0.25]"},
        {"string", Vimu::Variant("grüße"), R"(["grüße"])"},
        {"null of a type", Vimu::Variant(Vimu::Variant::tpInt64), "[null]"},
        {"null string", Vimu::Variant(Vimu::Variant::tpString), "[null]"},
        {"no value", Vimu::Variant(), "[null]"},
        {"list", list({"a", "b,c"}), R"(["{\"a\",\"b,c\"}"])"},
        {"empty list", list({}), R"(["{}"])"},
        {"list of the hard items", list({"", "}", "q\"uote", "back\\slash", " blank ", "NULL"}),
         R"(["{\"\",\"}\",\"q\\\"uote\",\"back\\\\slash\",\" blank \",\"NULL\"}"])"},
        {"bytes with a zero", bytes("ab\0cd", 5), R"(["\\x6162006364"])"},
        {"no bytes", bytes("", 0), R"(["\\x"])"},
        {"date", Vimu::Variant(Vimu::Date(987, Vimu::Date::March, 5)), R"(["0987-03-05"])"},
        {"time", Vimu::Variant(Vimu::Time(9, 5, 3, 250999)), R"(["09:05:03.250"])"},
        {"winter stamp", Vimu::Variant(utc(2024, Vimu::Date::January, 15, 17, 0, 0, 250000)),
         R"(["2024-01-15 12:00:00.250-05:00"])"},
        {"summer stamp", Vimu::Variant(utc(2024, Vimu::Date::July, 1, 16, 30, 0)), R"(["2024-07-01 12:30:00.000-04:00"])"},
        {"last second before spring", Vimu::Variant(utc(2024, Vimu::Date::March, 10, 6, 59, 59, 500000)),
         R"(["2024-03-10 01:59:59.500-05:00"])"},
        {"first second after spring", Vimu::Variant(utc(2024, Vimu::Date::March, 10, 7, 0, 0)),
         R"(["2024-03-10 03:00:00.000-04:00"])"},
        // The hour that autumn repeats: one reading, two instants, told apart by the offset.
        {"first 01:30 in autumn", Vimu::Variant(utc(2024, Vimu::Date::November, 3, 5, 30, 0)),
         R"(["2024-11-03 01:30:00.000-04:00"])"},
        {"second 01:30 in autumn", Vimu::Variant(utc(2024, Vimu::Date::November, 3, 6, 30, 0)),
         R"(["2024-11-03 01:30:00.000-05:00"])"},
    };
    for (const ValueCase& c : cases)
        EXPECT_EQ(jsonText(JsRpc::variantToJsonValue(c.value)), c.json) << c.name;
}

QJsonObject resultObject(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

TEST(JsRpcResult, ColumnTypesByPostgresName)
{
    const JsRpc::Result r(resultObject(R"({"columns":[
        {"name":"a","type":"bool"},{"name":"b","type":"int2"},{"name":"c","type":"int8"},
        {"name":"d","type":"float4"},{"name":"e","type":"numeric"},{"name":"f","type":"bpchar"},
        {"name":"g","type":"bytea"},{"name":"h","type":"timestamp"},{"name":"i","type":"void"},
        {"name":"j","type":"uuid"},{"name":"k","type":"Bool"},{"name":"l"}]})"),
                          0, 1, 5);
    const Vimu::Variant::Type expected[] = {
        Vimu::Variant::tpBool,      Vimu::Variant::tpInt32,  Vimu::Variant::tpInt64,   Vimu::Variant::tpFloat,
        Vimu::Variant::tpDouble,    Vimu::Variant::tpString, Vimu::Variant::tpByteArray, Vimu::Variant::tpTimeStamp,
        Vimu::Variant::tpNone,      Vimu::Variant::tpString, Vimu::Variant::tpString,  Vimu::Variant::tpString};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(r.columnType(i), expected[i]) << i;
    try {
        r.columnType(12);
        ADD_FAILURE() << "no error past the last column";
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), 6005);
        EXPECT_NE(text(e).find("Result::type: Column index out of range"), std::string::npos) << text(e);
    }
}

TEST(JsRpcResult, TableCellsTakeTheirColumnTypes)
{
    const JsRpc::Result r(resultObject(R"({"columns":[
        {"name":"b","type":"bool"},{"name":"i","type":"int4"},{"name":"big","type":"int8"},
        {"name":"f","type":"float4"},{"name":"d","type":"float8"},{"name":"n","type":"numeric"},
        {"name":"t","type":"text"},{"name":"raw","type":"bytea"},{"name":"day","type":"date"},
        {"name":"at","type":"time"},{"name":"ts","type":"timestamptz"},{"name":"v","type":"void"},
        {"name":"u","type":"uuid"}],
      "rows":[
        [true,7,"9007199254740993",1.5,2.25,"12.5","x","ab","2024-02-29","09:05:03.250",
         "2024-07-01T16:30:00.000Z",null,"0f0e"],
        [null,null,null,null,null,null,null,null,"","","",null,null]],
      "other":"ignored"})"),
                          0.5, 2, 500);
    ClusterIdMap map;
    map.registerServerKinds(true);
    SqlTable table;
    r.toTable(table, map, {});
    EXPECT_EQ(table.columns.join(","), "b,i,big,f,d,n,t,raw,day,at,ts,v,u");
    ASSERT_EQ(table.rows.size(), 2);
    const SqlTable::Row& row = *table.rows[0];
    EXPECT_EQ(row[0], QVariant(true));
    EXPECT_EQ(row[1], QVariant(7));
    EXPECT_EQ(row[2], QVariant(9007199254740993LL));
    EXPECT_EQ(row[3].typeId(), QMetaType::Float);
    EXPECT_EQ(row[3].toFloat(), 1.5f);
    EXPECT_EQ(row[4], QVariant(2.25));
    EXPECT_EQ(row[5], QVariant(12.5));
    EXPECT_EQ(row[6], QVariant(QString("x")));
    EXPECT_EQ(row[7], QVariant(QByteArray("ab")));
    EXPECT_EQ(row[8], QVariant(QDate(2024, 2, 29)));
    EXPECT_EQ(row[9], QVariant(QTime(9, 5, 3, 250)));
    const QDateTime at = row[10].toDateTime();
    EXPECT_EQ(at.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(at, QDateTime(QDate(2024, 7, 1), QTime(16, 30), Qt::UTC));
    EXPECT_EQ(at.time(), QTime(12, 30));
    EXPECT_TRUE(row[11].isNull());
    EXPECT_EQ(row[12], QVariant(QString("0f0e")));
    for (const QVariant& cell : *table.rows[1])
        EXPECT_TRUE(cell.isNull()) << cell.toString().toStdString();
}

TEST(JsRpcResult, ClustersJoinLowerFirstWithTheirIdsAndClusterColumn)
{
    const char* columns = R"("columns":[{"name":"user","type":"int4"},{"name":"name","type":"text"}])";
    ClusterIdMap map;
    map.registerServerKinds(true);
    const QMap<int, int> userColumn{{0, QueryCatalogueEntry::User}};

    const std::string three = std::string("{") + columns + R"(,"rows":[[5,"e"],[null,"f"],"not a row"]})";
    const std::string two = std::string("{") + columns + R"(,"rows":[[5,"c"],[6,"d"]]})";
    JsRpc::Result joined(resultObject(three.c_str()), 1, 3, 100);
    const JsRpc::Result second(resultObject(two.c_str()), 1, 2, 100);
    const int sizes = joined.size() + second.size();
    joined.append(second);
    EXPECT_EQ(joined.size(), sizes);

    SqlTable table;
    joined.toTable(table, map, userColumn);
    EXPECT_EQ(table.columns.join(","), "user,name,cluster_id");
    ASSERT_EQ(table.rows.size(), 5);
    const auto cell = [&](int r, int c) { return (*table.rows[r])[c]; };
    // Users are tagged with their cluster: (cluster << 16) | server id.
    EXPECT_EQ(cell(0, 0).toInt(), (2 << 16) | 5);
    EXPECT_EQ(cell(0, 1).toString(), "c");
    EXPECT_EQ(cell(1, 0).toInt(), (2 << 16) | 6);
    EXPECT_EQ(cell(2, 0).toInt(), (3 << 16) | 5);
    EXPECT_TRUE(cell(3, 0).isNull());
    EXPECT_TRUE(cell(4, 0).isNull() && cell(4, 1).isNull());
    const int clusters[] = {2, 2, 3, 3, 3};
    for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(cell(r, 2).typeId(), QMetaType::Int);
        EXPECT_EQ(cell(r, 2).toInt(), clusters[r]);
    }
    EXPECT_EQ(map.clusterOf(QueryCatalogueEntry::User, cell(2, 0)), 3);

    // Catalogue id 500 gets no cluster column; a cell past the columns throws 6005.
    const JsRpc::Result plain(resultObject(R"({"columns":[{"name":"a","type":"int4"}],"rows":[[1]]})"), 0, 1, 500);
    SqlTable plainTable;
    plain.toTable(plainTable, map, {});
    EXPECT_EQ(plainTable.columns, QStringList{"a"});
    const JsRpc::Result wide(resultObject(R"({"columns":[{"name":"a","type":"int4"}],"rows":[[1,2]]})"), 0, 1, 500);
    SqlTable wideTable;
    try {
        wide.toTable(wideTable, map, {});
        ADD_FAILURE() << "a row wider than the columns went through";
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), 6005);
    }
}

TEST(JsRpcResult, SqlTableTakesTimeSizeAndTheCataloguesIdColumns)
{
    QueryCatalogue catalogue;
    QueryCatalogueEntry entry;
    entry.kind = QueryCatalogueEntry::Read;
    entry.columnObjects.insert(1, QueryCatalogueEntry::User);
    catalogue.insert(90001, entry);
    QueryCatalogue* const before = queryCatalogue;
    queryCatalogue = &catalogue;

    ClusterIdMap map;
    map.registerServerKinds(true);
    const QJsonObject object =
        resultObject(R"({"columns":[{"name":"n","type":"text"},{"name":"u","type":"int4"}],"rows":[["x",9]]})");
    const JsRpc::Result r(object, 0.75, 4, 90001);
    const SqlTable table(r, map);
    queryCatalogue = before;

    EXPECT_EQ(table.elapsed, 0.75);
    EXPECT_EQ(table.bytes, QJsonDocument(object).toJson(QJsonDocument::Compact).size());
    ASSERT_EQ(table.rows.size(), 1);
    EXPECT_EQ((*table.rows[0])[1].toInt(), (4 << 16) | 9);
    EXPECT_EQ((*table.rows[0])[0].toString(), "x");

    // Not an object: an empty result of two bytes.
    const JsRpc::Result empty(QJsonValue(3), 0, 1, 1);
    EXPECT_EQ(empty.size(), 2);
    SqlTable none;
    empty.toTable(none, map, {});
    EXPECT_TRUE(none.columns.isEmpty() && none.rows.isEmpty());
}

struct ErrorCase {
    int rpcCode;
    const char* message;
    const char* url;
    const char* details;
    int code;
    const char* text;
};

TEST(JsRpcErrors, CodesAndTextsOfErrorAnswers)
{
    const ErrorCase cases[] = {
        {1, "boom", "http://h/rpc.php", "", 6402, "boom \nUrl: http://h/rpc.php."},
        {3, "offline", "", "", 6102, "offline "},
        {-32603, "Request canceled", "https://c/rpc.php", "rpc::queryMulti select 1",
         6102, "Request canceled \nUrl: https://c/rpc.php. Details: rpc::queryMulti select 1"},
        {6, "tls", "u", "", 6120, "tls \nUrl: u."},
        {42, "odd", "", "d", 42, "odd  Details: d"},
        // The message only: the data of a body that would not parse is the body itself.
        {-32700, "unable to process incoming JSON data", "u", "", -32700,
         "unable to process incoming JSON data \nUrl: u."},
    };
    const QJsonRpcMessage request = QJsonRpcMessage::makeRequest("sessionStart", 0, QJsonArray{"ann", "s3cret", 2});
    for (const ErrorCase& c : cases) {
        const QJsonRpcMessage answer =
            request.makeErrorResponse(c.rpcCode, c.message, QString::fromUtf8(request.toJson()));
        const Vimu::Error e = JsRpc::errorFromJsonRpcResponse(answer, c.url, c.details);
        EXPECT_EQ(e.code(), c.code) << c.message;
        EXPECT_EQ(text(e), c.text) << c.message;
        EXPECT_EQ(JsRpc::jsonRpcErrorToCode(c.rpcCode), c.code);
    }
    const Vimu::Error none = JsRpc::errorFromJsonRpcResponse(request.makeResponse(1), "u", "d");
    EXPECT_EQ(none.code(), 0);
    EXPECT_FALSE(~none);
    EXPECT_EQ(text(JsRpc::makeJsonRpcError("User login or password is invalid", 6403, "https://l/lapi/rpc.php")),
              "User login or password is invalid\nUrl https://l/lapi/rpc.php.");
    EXPECT_EQ(text(JsRpc::makeJsonRpcError("Network unreachable", 6102, "")), "Network unreachable");
}

TEST(JsRpcQuery, WithoutAReplyItIsFinishedWithoutAnAnswer)
{
    PSql::Params params(new PSql::ParamValues{Vimu::Variant("select 1;"), Vimu::Variant("secret")});
    const JsRpc::Query q(nullptr, 1, "queryMulti", params, {{3, 1}});
    EXPECT_TRUE(q.isFinished());
    EXPECT_EQ(q.responseId(), -1);
    EXPECT_TRUE(q.results().isEmpty());
    const Vimu::Error e = q.error();
    EXPECT_EQ(e.code(), 6102);
    EXPECT_EQ(text(e), "Network unreachable");

    // Elements beyond the procedures sent are kept, without a catalogue id.
    const QList<JsRpc::ResultRef> results =
        JsRpc::resultsOf("queryMulti", QJsonArray{QJsonObject(), QJsonObject()}, 2.0, 1, {{3, 0}});
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0]->catalogueId(), 3);
    EXPECT_EQ(results[1]->catalogueId(), -1);
}

TEST(JsRpcTranslations, FourLanguagesAreCompiledIn)
{
    JsRpc::registerJsonRpcTranslations();
    for (const char* language : {"ko", "zh", "ru", "ja"}) {
        QTranslator translator;
        EXPECT_TRUE(translator.load(QStringLiteral(":/translationsJsRpc/jsonrpc_%1.qm").arg(language))) << language;
        EXPECT_FALSE(translator.translate("QObject", "Relogin using your credentials").isEmpty()) << language;
    }
    QTranslator russian;
    ASSERT_TRUE(russian.load(QStringLiteral(":/translationsJsRpc/jsonrpc_ru.qm")));
    QCoreApplication::installTranslator(&russian);
    const std::string translated = text(JsRpc::makeJsonRpcError(QObject::tr("Network unreachable"), 6102, "u"));
    QCoreApplication::removeTranslator(&russian);
    EXPECT_EQ(translated, "Сеть недоступна\nАдрес u.");
}

} // namespace
