// JSON-RPC messages: the envelopes the makers write (byte for byte), the kind and the
// members read back from parsed text, equality, the debug rendering, the parser's log
// lines (sizes, never bodies) and the meta-type that carries messages across threads.

#include "jsonrpc/qjsonrpcmessage.h"

#include <gtest/gtest.h>

#include "support/jsonrpc_testing.h"

#include <QDebug>
#include <QJsonDocument>
#include <QMetaType>
#include <QThread>

#include <atomic>
#include <functional>
#include <string>

namespace {

const auto* const gRuntime = ::testing::AddGlobalTestEnvironment(new JsonRpcTest::Runtime);

std::string json(const QJsonRpcMessage& m)
{
    return m.toJson().toStdString();
}

std::string json(const QJsonValue& v)
{
    return JsonRpcTest::jsonText(v);
}

QJsonRpcMessage parse(const char* text)
{
    return QJsonRpcMessage::fromJson(QByteArray(text));
}

struct MakerCase {
    const char* name;
    std::function<QJsonRpcMessage()> make;
    QJsonRpcMessage::Type type;
    const char* expected;
};

TEST(JsonRpcMessage, MakersWriteTheEnvelopeByteForByte)
{
    const QJsonRpcMessage request = QJsonRpcMessage::makeRequest("m", 7, QJsonArray{1});
    const QJsonRpcMessage stringId = parse(R"({"jsonrpc":"2.0","id":"12","method":"m"})");
    const QJsonRpcMessage notification = QJsonRpcMessage::makeNotification("n", QJsonArray{1});
    const QJsonValue undefined(QJsonValue::Undefined);

    const MakerCase cases[] = {
        {"session start", [] { return QJsonRpcMessage::makeRequest("sessionStart", 0, QJsonArray{"ann@example.org", "pw", 2}); },
         QJsonRpcMessage::Request,
         R"({"id":0,"jsonrpc":"2.0","method":"sessionStart","params":["ann@example.org","pw",2]})"},
        {"empty params are left out", [] { return QJsonRpcMessage::makeRequest("m", 3, QJsonArray()); },
         QJsonRpcMessage::Request, R"({"id":3,"jsonrpc":"2.0","method":"m"})"},
        {"empty named params are left out", [] { return QJsonRpcMessage::makeRequest("m", 3, QJsonObject()); },
         QJsonRpcMessage::Request, R"({"id":3,"jsonrpc":"2.0","method":"m"})"},
        {"named params", [] { return QJsonRpcMessage::makeRequest("m", -4, QJsonObject{{"a", 1}}); },
         QJsonRpcMessage::Request, R"({"id":-4,"jsonrpc":"2.0","method":"m","params":{"a":1}})"},
        {"one value is an array of one", [] { return QJsonRpcMessage::makeRequest("m", 1, QJsonValue(5)); },
         QJsonRpcMessage::Request, R"({"id":1,"jsonrpc":"2.0","method":"m","params":[5]})"},
        {"one empty array is still sent", [] { return QJsonRpcMessage::makeRequest("m", 1, QJsonValue(QJsonArray())); },
         QJsonRpcMessage::Request, R"({"id":1,"jsonrpc":"2.0","method":"m","params":[[]]})"},
        {"notification", [] { return QJsonRpcMessage::makeNotification("n", QJsonArray{true}); },
         QJsonRpcMessage::Notification, R"({"jsonrpc":"2.0","method":"n","params":[true]})"},
        {"notification without params", [] { return QJsonRpcMessage::makeNotification("n"); },
         QJsonRpcMessage::Notification, R"({"jsonrpc":"2.0","method":"n"})"},
        {"notification with one value", [] { return QJsonRpcMessage::makeNotification("n", QJsonValue("x")); },
         QJsonRpcMessage::Notification, R"({"jsonrpc":"2.0","method":"n","params":["x"]})"},
        {"response", [&] { return request.makeResponse(QJsonObject{{"k", "v"}}); }, QJsonRpcMessage::Response,
         R"({"id":7,"jsonrpc":"2.0","result":{"k":"v"}})"},
        {"response keeps a string id", [&] { return stringId.makeResponse(1); }, QJsonRpcMessage::Response,
         R"({"id":"12","jsonrpc":"2.0","result":1})"},
        {"a notification cannot be answered", [&] { return notification.makeResponse(1); },
         QJsonRpcMessage::Invalid, "{}"},
        {"error with everything", [&] { return request.makeErrorResponse(-32000, "bad", QJsonArray{1}); },
         QJsonRpcMessage::Error, R"({"error":{"code":-32000,"data":[1],"message":"bad"},"id":7,"jsonrpc":"2.0"})"},
        {"error with only a code", [&] { return request.makeErrorResponse(5, QString(), undefined); },
         QJsonRpcMessage::Error, R"({"error":{"code":5},"id":7,"jsonrpc":"2.0"})"},
        {"null data is data", [&] { return request.makeErrorResponse(5, QString(), QJsonValue(QJsonValue::Null)); },
         QJsonRpcMessage::Error, R"({"error":{"code":5,"data":null},"id":7,"jsonrpc":"2.0"})"},
        {"error to a message without id", [&] { return notification.makeErrorResponse(1, "x"); },
         QJsonRpcMessage::Error, R"({"error":{"code":1,"message":"x"},"id":0,"jsonrpc":"2.0"})"},
        {"error to an invalid message", [] { return QJsonRpcMessage().makeErrorResponse(2); },
         QJsonRpcMessage::Error, R"({"error":{"code":2},"id":0,"jsonrpc":"2.0"})"},
        {"default message", [] { return QJsonRpcMessage(); }, QJsonRpcMessage::Invalid, "{}"},
    };
    for (const MakerCase& c : cases) {
        const QJsonRpcMessage m = c.make();
        EXPECT_EQ(m.type(), c.type) << c.name;
        EXPECT_EQ(json(m), c.expected) << c.name;
        EXPECT_EQ(m.isValid(), c.type != QJsonRpcMessage::Invalid) << c.name;
    }
}

struct ParseCase {
    const char* text;
    QJsonRpcMessage::Type type;
    int id;
    const char* method;
    const char* params;
    const char* result;
    int errorCode;
    const char* errorMessage;
    const char* errorData;
};

TEST(JsonRpcMessage, ParsedTextGivesKindAndMembers)
{
    using M = QJsonRpcMessage;
    const ParseCase cases[] = {
        // text                                                     type   id  method params result code message data
        {R"({"jsonrpc":"2.0","id":3,"method":"m","params":[1]})", M::Request, 3, "m", "[[1]]", "undefined", 0, "", "undefined"},
        {R"({"id":"42","method":"m"})", M::Request, 42, "m", "undefined", "undefined", 0, "", "undefined"},
        {R"({"id":"x4","method":"m"})", M::Request, 0, "m", "undefined", "undefined", 0, "", "undefined"},
        {R"({"method":"n","params":{"a":1}})", M::Notification, -1, "n", R"([{"a":1}])", "undefined", 0, "", "undefined"},
        {R"({"id":3,"method":"n","result":2})", M::Response, 3, "", "undefined", "[2]", 0, "", "undefined"},
        {R"({"id":3.5,"result":null})", M::Response, 0, "", "undefined", "[null]", 0, "", "undefined"},
        {R"({"id":4294967296,"result":1})", M::Response, 0, "", "undefined", "[1]", 0, "", "undefined"},
        {R"({"id":3,"error":null})", M::Response, 3, "", "undefined", "undefined", 0, "", "undefined"},
        {R"({"id":3,"result":1,"error":null})", M::Response, 3, "", "undefined", "[1]", 0, "", "undefined"},
        {R"({"id":3,"result":1,"error":{"code":1}})", M::Error, 3, "", "undefined", "undefined", 1, "", "undefined"},
        {R"({"id":null,"error":{"code":"-32000","message":"m","data":{"x":1}}})", M::Error, 0, "", "undefined",
         "undefined", -32000, "m", R"([{"x":1}])"},
        {R"({"id":1,"error":{"code":2.5,"message":7}})", M::Error, 1, "", "undefined", "undefined", 0, "", "undefined"},
        {R"({"id":1})", M::Invalid, 1, "", "undefined", "undefined", 0, "", "undefined"},
        {R"({"jsonrpc":"2.0"})", M::Invalid, 0, "", "undefined", "undefined", 0, "", "undefined"},
        {"[1,2]", M::Invalid, 0, "", "undefined", "undefined", 0, "", "undefined"},
        {"", M::Invalid, 0, "", "undefined", "undefined", 0, "", "undefined"},
        {"{\"id\":1,", M::Invalid, 0, "", "undefined", "undefined", 0, "", "undefined"},
    };
    for (const ParseCase& c : cases) {
        const QJsonRpcMessage m = parse(c.text);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(m.type(), c.type);
        EXPECT_EQ(m.id(), c.id);
        EXPECT_EQ(m.method().toStdString(), c.method);
        EXPECT_EQ(json(m.params()), c.params);
        EXPECT_EQ(json(m.result()), c.result);
        EXPECT_EQ(m.errorCode(), c.errorCode);
        EXPECT_EQ(m.errorMessage().toStdString(), c.errorMessage);
        EXPECT_EQ(json(m.errorData()), c.errorData);
    }
    // What was parsed is kept as it came, members the kind does not read included.
    EXPECT_EQ(json(parse(R"({"id":3,"method":"m","extra":[1]})")), R"({"extra":[1],"id":3,"method":"m"})");
    EXPECT_EQ(json(QJsonRpcMessage::fromJsonObject(QJsonObject{{"method", "x"}})), R"({"method":"x"})");
}

TEST(JsonRpcMessage, EqualityFollowsTheKind)
{
    const QJsonRpcMessage r1 = parse(R"({"id":1,"result":1})");
    struct Case {
        const char* name;
        QJsonRpcMessage a, b;
        bool equal;
    } cases[] = {
        {"one record", r1, r1, true},
        {"responses compare only ids", r1, parse(R"({"id":1,"result":2})"), true},
        {"responses with other ids", r1, parse(R"({"id":2,"result":1})"), false},
        {"a string id equals its number", r1, parse(R"({"id":"1","result":1})"), true},
        {"kinds differ", r1, parse(R"({"id":1,"error":{"code":1}})"), false},
        {"errors by code, message and data", parse(R"({"id":1,"error":{"code":1,"message":"a"}})"),
         parse(R"({"id":9,"error":{"code":1,"message":"a"}})"), true},
        {"errors with other data", parse(R"({"id":1,"error":{"code":1,"data":1}})"),
         parse(R"({"id":1,"error":{"code":1,"data":2}})"), false},
        {"notifications by method and params", QJsonRpcMessage::makeNotification("n", QJsonArray{1}),
         QJsonRpcMessage::makeNotification("n", QJsonArray{1}), true},
        {"notifications with other params", QJsonRpcMessage::makeNotification("n", QJsonArray{1}),
         QJsonRpcMessage::makeNotification("n", QJsonArray{2}), false},
        {"requests by id, method and params", QJsonRpcMessage::makeRequest("m", 1, QJsonArray{1}),
         QJsonRpcMessage::makeRequest("m", 1, QJsonArray{1}), true},
        {"requests with other ids", QJsonRpcMessage::makeRequest("m", 1), QJsonRpcMessage::makeRequest("m", 2), false},
        {"invalid messages", QJsonRpcMessage(), parse("[]"), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.name;
        EXPECT_EQ(c.a != c.b, !c.equal) << c.name;
    }
}

TEST(JsonRpcMessage, CopiesShareAndNeverChangeEachOther)
{
    QJsonRpcMessage a = QJsonRpcMessage::makeRequest("m", 1, QJsonArray{1});
    QJsonRpcMessage b = a;
    const QJsonRpcMessage answer = b.makeResponse(2);
    b = QJsonRpcMessage::makeRequest("other", 2);
    EXPECT_EQ(json(a), R"({"id":1,"jsonrpc":"2.0","method":"m","params":[1]})");
    EXPECT_EQ(json(answer), R"({"id":1,"jsonrpc":"2.0","result":2})");
    QJsonRpcMessage moved = std::move(b);
    EXPECT_EQ(moved.method(), "other");
}

TEST(JsonRpcMessage, DebugRenderingByKind)
{
    auto render = [](const QJsonRpcMessage& m) {
        QString text;
        QDebug(&text) << m << "|";
        return text.toStdString();
    };
    EXPECT_EQ(render(QJsonRpcMessage::makeRequest("m", 4, QJsonArray{1})),
              "QJsonRpcMessage(type=QJsonRpcMessage::Request, id=4, method=\"m\", params=QJsonValue(array, "
              "QJsonArray([1]))) | ");
    EXPECT_EQ(render(QJsonRpcMessage::makeNotification("n")),
              "QJsonRpcMessage(type=QJsonRpcMessage::Notification, method=\"n\", params=QJsonValue(undefined)) | ");
    EXPECT_EQ(render(parse(R"({"id":2,"result":true})")),
              "QJsonRpcMessage(type=QJsonRpcMessage::Response, id=2, result=QJsonValue(bool, true)) | ");
    EXPECT_EQ(render(parse(R"({"id":2,"error":{"code":3,"message":"x"}})")),
              "QJsonRpcMessage(type=QJsonRpcMessage::Error, id=2, code=3, message=\"x\", "
              "data=QJsonValue(undefined)) | ");
    EXPECT_EQ(render(QJsonRpcMessage()), "QJsonRpcMessage(type=QJsonRpcMessage::Invalid, id=0) | ");
}

TEST(JsonRpcMessage, ParserLogsSizesNeverBodies)
{
    JsonRpcTest::LogCapture log;
    parse(R"({"method":"sessionStart","params":["ann","s3cret-pw"],)");
    parse(R"(["s3cret-pw"])");
    parse(R"({"id":1})");
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("fromJson"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("bytes"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("invalid message: "), std::string::npos) << lines[1];
    EXPECT_TRUE(log.linesWith("s3cret").empty());
}

class Carrier : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void carried(const QJsonRpcMessage& message);
};

class Sink : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void take(const QJsonRpcMessage& message)
    {
        got = message;
        on.store(QThread::currentThread());
    }

public:
    QJsonRpcMessage got;
    std::atomic<QThread*> on{nullptr};
};

TEST(JsonRpcMessage, TravelsAcrossThreadsAsRegisteredType)
{
    const QMetaType type = QMetaType::fromName("QJsonRpcMessage");
    ASSERT_TRUE(type.isValid());
    EXPECT_EQ(type, QMetaType::fromType<QJsonRpcMessage>());
    EXPECT_TRUE(type.hasRegisteredDebugStreamOperator());
    EXPECT_TRUE(type.isEqualityComparable());

    QThread thread;
    thread.start();
    Carrier carrier;
    Sink sink;
    sink.moveToThread(&thread);
    // The string form, as the system connects its signals: it needs the registered name.
    ASSERT_TRUE(QObject::connect(&carrier, SIGNAL(carried(QJsonRpcMessage)), &sink, SLOT(take(QJsonRpcMessage))));
    Q_EMIT carrier.carried(QJsonRpcMessage::makeRequest("m", 9));
    ASSERT_TRUE(JsonRpcTest::waitFor([&] { return sink.on.load() != nullptr; }));
    EXPECT_EQ(sink.on.load(), &thread);
    EXPECT_EQ(sink.got.id(), 9);
    thread.quit();
    thread.wait();
}

} // namespace

#include "jsonrpc_message_test.moc"
