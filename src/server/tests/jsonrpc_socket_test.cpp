// The serving side over a local socket pair: framing of the byte stream (also piece by
// piece through the framer alone), routing to services, the choice among overloads and the
// conversion of params, deferred answers, blocking sends with their time-out, the dropped
// chunk, the cap on the input buffer and log lines without values.

#include "jsonrpc/qjsonrpcservice.h"
#include "jsonrpc/qjsonrpcservicereply.h"
#include "jsonrpc/qjsonrpcsocket.h"
#include "jsonrpc/qjsonrpcsocket_p.h"

#include <gtest/gtest.h>

#include "support/jsonrpc_testing.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

using JsonRpcTest::jsonText;
using JsonRpcTest::waitFor;

namespace {

const auto* const gRuntime = ::testing::AddGlobalTestEnvironment(new JsonRpcTest::Runtime);

class CalcService : public QJsonRpcService {
    Q_OBJECT
    Q_CLASSINFO("serviceName", "calc")
public:
    using QJsonRpcService::QJsonRpcService;
    QJsonRpcServiceRequest kept;

public Q_SLOTS:
    int add(int a, int b) { return a + b; }
    QString echo(const QString& text) { return "string:" + text; }
    QString echo(int n) { return "int:" + QString::number(n); }
    QString echo(const QVariant& v) { return "variant:" + v.toString(); }
    int count(const QVariantList& items) { return int(items.size()); }
    QString defaults(const QString& s, int n, bool b)
    {
        return QString("%1|%2|%3").arg(s).arg(n).arg(b ? "true" : "false");
    }
    QVariantMap person(const QString& name, int age) { return {{"name", name}, {"age", age}}; }
    QJsonValue raw(const QJsonValue& v) { return v; }
    QVariant wrapped(const QVariant& v) { return v; }
    void nothing() {}
    void upper(const QString& in, QString& out) { out = in.toUpper(); }
    int divide(int a, int b, int& remainder)
    {
        remainder = b ? a % b : 0;
        return b ? a / b : 0;
    }
    int kind(const QJsonRpcMessage& m) { return m.type(); }
    void later(int n)
    {
        deferResponse();
        kept = activeRequest();
        QTimer::singleShot(10, this, [this, n] { kept.respond(QVariant(n * 2)); });
    }
    void laterBySignal(int n)
    {
        deferResponse();
        const QJsonRpcMessage request = activeRequest().message();
        QTimer::singleShot(10, this, [this, request, n] { Q_EMIT result(request.makeResponse(n * 3)); });
    }
    void never() { deferResponse(); }

private Q_SLOTS:
    int hidden() { return 1; }
};

class NamelessService : public QJsonRpcService {
    Q_OBJECT
public Q_SLOTS:
    int one() { return 1; }
};

class EmptyNameService : public QJsonRpcService {
    Q_OBJECT
    Q_CLASSINFO("serviceName", "")
};

class OtherCalcService : public QJsonRpcService {
    Q_OBJECT
    Q_CLASSINFO("serviceName", "calc")
public:
    using QJsonRpcService::QJsonRpcService;
};

// A connected pair of local sockets: `near` is the test's end, `far` the served end.
class JsonRpcSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString name = QStringLiteral("jsonrpc-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(++serial);
        QLocalServer::removeServer(name);
        ASSERT_TRUE(server.listen(name));
        near.connectToServer(name);
        ASSERT_TRUE(near.waitForConnected(JsonRpcTest::kWaitMs));
        ASSERT_TRUE(server.waitForNewConnection(JsonRpcTest::kWaitMs));
        far = server.nextPendingConnection();
        ASSERT_TRUE(far);
        QObject::connect(far, &QIODevice::readyRead, [this] { ++farReads; });
    }

    // Serves `calc` on the far end; what it reads is recorded.
    QJsonRpcServiceSocket* serve()
    {
        service = new CalcService;
        served = std::make_unique<QJsonRpcServiceSocket>(far);
        served->addService(service);
        QObject::connect(served.get(), &QJsonRpcAbstractSocket::messageReceived,
                         [this](const QJsonRpcMessage& m) { received.push_back(m); });
        return served.get();
    }
    // A socket on the near end; what it reads is recorded.
    QJsonRpcSocket* speak()
    {
        speaker = std::make_unique<QJsonRpcSocket>(&near);
        QObject::connect(speaker.get(), &QJsonRpcAbstractSocket::messageReceived,
                         [this](const QJsonRpcMessage& m) { answers.push_back(m); });
        return speaker.get();
    }
    // Writes raw bytes from the near end and waits until the far end has read them.
    void writeRaw(const QByteArray& bytes)
    {
        const int before = farReads;
        near.write(bytes);
        near.flush();
        ASSERT_TRUE(waitFor([&] { return farReads > before && far->bytesAvailable() == 0; }));
    }
    QJsonRpcMessage call(const QString& method, const QJsonValue& params, int msecs = JsonRpcTest::kWaitMs)
    {
        QJsonObject object{{"jsonrpc", "2.0"}, {"id", ++lastId}, {"method", method}};
        if (!params.isUndefined())
            object.insert("params", params);
        return speaker->sendMessageBlocking(QJsonRpcMessage::fromJsonObject(object), msecs);
    }

    static inline int serial = 0;
    QLocalServer server;
    QLocalSocket near;
    QLocalSocket* far = nullptr;
    int farReads = 0;
    int lastId = 0;
    CalcService* service = nullptr;
    std::unique_ptr<QJsonRpcServiceSocket> served;
    std::unique_ptr<QJsonRpcSocket> speaker;
    std::vector<QJsonRpcMessage> received;
    std::vector<QJsonRpcMessage> answers;
};

// Pieces fed one after the other, and the documents the framer finds.
struct FramingCase {
    const char* name;
    std::vector<std::string> pieces;
    std::vector<std::string> documents;
    std::string rest;
};

TEST(JsonStreamFramer, FindsEachDocumentWhateverTheReadsCut)
{
    const FramingCase cases[] = {
        {"two in one read", {R"({"a":1}{"b":2})"}, {R"({"a":1})", R"({"b":2})"}, ""},
        {"split across reads", {R"({"a":)", R"("x"})"}, {R"({"a":"x"})"}, ""},
        {"split after a backslash", {R"({"a":"\)", R"("}"})"}, {R"({"a":"\"}"})"}, ""},
        {"brackets inside strings", {R"({"a":"}{]["})"}, {R"({"a":"}{]["})"}, ""},
        {"escaped quote", {R"({"a":"\"}"})"}, {R"({"a":"\"}"})"}, ""},
        {"the other kind of bracket", {R"({"a":[1,"]",{}]} )"}, {R"({"a":[1,"]",{}]})"}, " "},
        {"arrays count only their own kind", {R"([{"a":[}]]x)"}, {R"([{"a":[}]])"}, "x"},
        {"leading bytes ride with the document", {"  \r\n", "ab{}"}, {"  \r\nab{}"}, ""},
        {"no bracket yet", {"   "}, {}, "   "},
        {"incomplete", {R"({"a":{"b":1})"}, {}, R"({"a":{"b":1})"},
    };
    for (const FramingCase& c : cases) {
        SCOPED_TRACE(c.name);
        JsonStreamFramer framer;
        QByteArray buffer;
        std::vector<std::string> found;
        for (const std::string& piece : c.pieces) {
            buffer.append(piece.data(), qsizetype(piece.size()));
            for (qsizetype end; (end = framer.scan(buffer)) >= 0;) {
                found.push_back(buffer.left(end).toStdString());
                buffer.remove(0, end);
                framer.reset();
            }
        }
        EXPECT_EQ(found, c.documents);
        EXPECT_EQ(buffer.toStdString(), c.rest);
    }
}

TEST_F(JsonRpcSocketTest, StreamMessagesAreFramedInOrderAndBadChunksDropped)
{
    serve();
    speak();
    writeRaw(R"({"jsonrpc":"2.0","id":1,"method":"calc.add","params":[1,2]} {"jsonrpc":"2.0","id":2,"method":"calc.add","params":[3,4]})");
    writeRaw(R"({"jsonrpc":"2.0","id":3,"method":"calc.ec)");
    EXPECT_EQ(received.size(), 2u);
    writeRaw(R"(ho","params":["}{"]})");
    // A top-level array and a chunk that is not JSON are dropped; what follows still counts.
    writeRaw(R"([{"id":9,"method":"calc.add"}]{not json}{"jsonrpc":"2.0","id":4,"method":"calc.add","params":[5,6]})");
    ASSERT_EQ(received.size(), 4u);
    ASSERT_TRUE(waitFor([&] { return answers.size() == 4; }));
    EXPECT_EQ(answers[0].result().toInt(), 3);
    EXPECT_EQ(answers[1].result().toInt(), 7);
    EXPECT_EQ(answers[2].result().toString(), "string:}{");
    EXPECT_EQ(answers[3].id(), 4);
    EXPECT_EQ(answers[3].result().toInt(), 11);
}

struct CallCase {
    const char* method;
    const char* params; // JSON text, nullptr for none
    const char* result; // jsonText of the result, or nullptr for an error
    int code;
    const char* message;
};

TEST_F(JsonRpcSocketTest, RequestsReachTheFittingOverload)
{
    serve();
    speak();
    const CallCase cases[] = {
        {"calc.add", "[1,2]", "[3]", 0, ""},
        {"calc.add", R"({"b":2,"a":40,"extra":true})", "[42]", 0, ""},
        {"calc.add", R"({"a":1})", nullptr, InvalidParams, "invalid parameters"},
        {"calc.add", "[1,2,3]", nullptr, InvalidParams, "invalid parameters"},
        {"calc.add", R"(["1",2])", nullptr, InvalidParams, "invalid parameters"},
        {"calc.add", "[1]", "[1]", 0, ""},
        {"calc.add", "[2.5,1]", "[4]", 0, ""}, // Qt rounds a fraction to the nearest whole number
        {"calc.echo", R"(["x"])", R"(["string:x"])", 0, ""},
        {"calc.echo", "[5]", R"(["int:5"])", 0, ""},
        {"calc.echo", "[true]", R"(["variant:true"])", 0, ""},
        {"calc.echo", "[null]", R"(["variant:"])", 0, ""},
        {"calc.echo", nullptr, R"(["int:0"])", 0, ""},
        {"calc.count", "[[1,2,3]]", "[3]", 0, ""},
        {"calc.count", R"([{"a":1}])", nullptr, InvalidParams, "invalid parameters"},
        {"calc.defaults", R"(["s"])", R"(["s|0|false"])", 0, ""},
        {"calc.person", R"({"name":"Ann","age":41})", R"([{"age":41,"name":"Ann"}])", 0, ""},
        {"calc.raw", R"([{"k":[1]}])", R"([{"k":[1]}])", 0, ""},
        {"calc.wrapped", R"([[1,"a"]])", R"([[1,"a"]])", 0, ""},
        {"calc.nothing", nullptr, "[null]", 0, ""},
        {"calc.upper", R"(["abc"])", R"(["ABC"])", 0, ""},
        {"calc.divide", "[17,5]", "[[3,2]]", 0, ""},
        {"calc.kind", "[5]", nullptr, InvalidParams, "failed to convert from JSON for 'm'"},
        {"calc.hidden", nullptr, nullptr, MethodNotFound, "invalid method called"},
        {"calc.dispatch", nullptr, nullptr, MethodNotFound, "invalid method called"},
        {"calc.deleteLater", nullptr, nullptr, MethodNotFound, "invalid method called"},
        {"nosuch.add", "[1,2]", nullptr, MethodNotFound, "service 'nosuch' not found"},
        {"add", "[1,2]", nullptr, MethodNotFound, "service '' not found"},
        {"a.calc.add", "[1,2]", nullptr, MethodNotFound, "service 'a.calc' not found"},
    };
    for (const CallCase& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + (c.params ? c.params : "-"));
        const QJsonValue params = c.params ? QJsonDocument::fromJson(QByteArray("[") + c.params + "]").array().at(0)
                                           : QJsonValue(QJsonValue::Undefined);
        const QJsonRpcMessage answer = call(c.method, params);
        EXPECT_EQ(answer.id(), lastId);
        if (c.result) {
            ASSERT_EQ(answer.type(), QJsonRpcMessage::Response) << answer.errorMessage().toStdString();
            EXPECT_EQ(jsonText(answer.result()), c.result);
        } else {
            ASSERT_EQ(answer.type(), QJsonRpcMessage::Error);
            EXPECT_EQ(answer.errorCode(), c.code);
            EXPECT_EQ(answer.errorMessage().toStdString(), c.message);
            EXPECT_EQ(jsonText(answer.errorData()), "[null]");
        }
    }
}

TEST_F(JsonRpcSocketTest, NotificationsAndOddMessagesGetTheirOwnAnswers)
{
    serve();
    speak();
    writeRaw(R"({"jsonrpc":"2.0","method":"calc.add","params":[1,2]})");    // served, never answered
    writeRaw(R"({"jsonrpc":"2.0","method":"nosuch.add"})");                   // no answer at all
    writeRaw(R"({"jsonrpc":"2.0","method":"calc.add","params":["x"]})");     // its error goes back, id 0
    writeRaw(R"({"jsonrpc":"2.0","id":5,"result":1})");                       // a response: ignored
    writeRaw(R"({"jsonrpc":"2.0","id":6})");                                  // invalid
    ASSERT_TRUE(waitFor([&] { return answers.size() == 2; }));
    QCoreApplication::processEvents();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].errorCode(), InvalidParams);
    EXPECT_EQ(answers[0].id(), 0);
    EXPECT_EQ(answers[1].errorCode(), InvalidRequest);
    EXPECT_EQ(answers[1].errorMessage(), "invalid request");
    EXPECT_EQ(answers[1].id(), 6);
    EXPECT_EQ(received.size(), 5u);
}

TEST_F(JsonRpcSocketTest, DeferredAnswersArriveOnceThroughEitherRoute)
{
    serve();
    speak();
    EXPECT_EQ(jsonText(call("calc.later", QJsonArray{21}).result()), "[42]");
    EXPECT_TRUE(service->kept.isLive());
    EXPECT_EQ(jsonText(call("calc.laterBySignal", QJsonArray{5}).result()), "[15]");
    // The result signal was let go after its answer: the next one is not written twice.
    EXPECT_EQ(jsonText(call("calc.laterBySignal", QJsonArray{1}).result()), "[3]");
    QCoreApplication::processEvents();
    EXPECT_EQ(answers.size(), 3u);

    // Once the socket is gone a kept request can no longer answer.
    const std::unique_ptr<CalcService> keep(service);
    served->removeService(service);
    served.reset();
    EXPECT_FALSE(keep->kept.isLive());
    EXPECT_FALSE(keep->kept.respond(QVariant(1)));
}

TEST_F(JsonRpcSocketTest, BlockingSendTimesOutAndALateAnswerIsOnlyAnnounced)
{
    serve();
    QJsonRpcSocket* socket = speak();
    const QJsonRpcMessage answer = call("calc.never", QJsonValue(QJsonValue::Undefined), 200);
    EXPECT_EQ(answer.errorCode(), TimeoutError);
    EXPECT_EQ(answer.errorMessage(), "request timed out");
    EXPECT_EQ(answer.id(), lastId);

    far->write(QJsonRpcMessage::makeRequest("x", lastId).makeResponse(1).toJson());
    ASSERT_TRUE(waitFor([&] { return answers.size() == 1; }));

    std::unique_ptr<QJsonRpcServiceReply> reply(socket->sendMessage(QJsonRpcMessage::makeRequest("calc.add", 77, QJsonArray{1, 1})));
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->isFinished());
    bool finished = false;
    int announcedFirst = 0;
    QObject::connect(reply.get(), &QJsonRpcServiceReply::finished, [&] {
        finished = true;
        announcedFirst = int(answers.size());
    });
    ASSERT_TRUE(waitFor([&] { return finished; }));
    EXPECT_EQ(announcedFirst, 2) << "messageReceived comes before finished";
    EXPECT_TRUE(reply->isFinished());
    EXPECT_EQ(reply->response().result().toInt(), 2);
}

TEST_F(JsonRpcSocketTest, PeerOverTheInputLimitIsCutOff)
{
    QJsonRpcSocket* socket = speak();
    socket->setInputBufferLimit(1024);
    EXPECT_TRUE(socket->isReady());
    std::unique_ptr<QJsonRpcServiceReply> reply(socket->sendMessage(QJsonRpcMessage::makeRequest("m", 1)));
    bool closed = false;
    QObject::connect(far, &QLocalSocket::disconnected, [&] { closed = true; });

    far->write("{\"a\":\"" + QByteArray(600, 'x'));
    ASSERT_TRUE(waitFor([&] { return near.bytesAvailable() == 0 && far->bytesToWrite() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(reply->isFinished()) << "under the limit a message may grow";
    far->write(QByteArray(600, 'x'));
    ASSERT_TRUE(waitFor([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->response().errorCode(), 6106);
    EXPECT_EQ(reply->response().errorMessage(), "Protocol violation");
    EXPECT_FALSE(socket->isReady());
    EXPECT_TRUE(waitFor([&] { return closed; }));
}

TEST_F(JsonRpcSocketTest, ServicesRegisterOnceUnderTheirNames)
{
    QJsonRpcServiceSocket* socket = serve();
    EXPECT_EQ(QJsonRpcServiceProvider::serviceNameOf(service), "calc");
    EXPECT_FALSE(socket->addService(new OtherCalcService(service)));
    auto* nameless = new NamelessService;
    EXPECT_EQ(QJsonRpcServiceProvider::serviceNameOf(nameless), "namelessservice");
    EXPECT_TRUE(socket->addService(nameless));
    EmptyNameService unnamed;
    EXPECT_FALSE(socket->addService(&unnamed));
    EXPECT_EQ(qobject_cast<QJsonRpcServiceSocket*>(socket), socket);
    EXPECT_NE(socket->qt_metacast("QJsonRpcServiceProvider"), nullptr);

    speak();
    EXPECT_EQ(jsonText(call("namelessservice.one", QJsonValue(QJsonValue::Undefined)).result()), "[1]");
    EXPECT_TRUE(socket->removeService(nameless));
    EXPECT_FALSE(socket->removeService(nameless));
    EXPECT_EQ(call("namelessservice.one", QJsonValue(QJsonValue::Undefined)).errorCode(), MethodNotFound);
    delete nameless; // no longer the provider's
    // A registered service deleted by its owner is no longer called.
    CalcService* owned = new CalcService(&server);
    EXPECT_TRUE(socket->removeService(service));
    delete service;
    EXPECT_TRUE(socket->addService(owned));
    delete owned;
    EXPECT_EQ(call("calc.add", QJsonArray{1, 2}).errorCode(), MethodNotFound);
}

TEST_F(JsonRpcSocketTest, LogLinesNameMethodAndIdButNoValue)
{
    JsonRpcTest::LogCapture log;
    serve();
    speak();
    call("calc.echo", QJsonArray{"pw-s3cret"});
    writeRaw(R"({"method":"calc.echo","params":["s3cret"],)");
    writeRaw(R"(}{"s3cret":1})");
    const auto sent = log.linesWith("sending(");
    const auto read = log.linesWith("received(");
    EXPECT_GE(sent.size(), 2u);
    EXPECT_GE(read.size(), 2u);
    EXPECT_NE(sent.front().find("method=calc.echo id=1"), std::string::npos) << sent.front();
    EXPECT_TRUE(log.linesWith("s3cret").empty());
}

} // namespace

#include "jsonrpc_socket_test.moc"
