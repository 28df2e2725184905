// The local command channel against real pages: python3-websockets clients started by the
// test. Malformed and partial messages, calls to the page, a second page replacing the first,
// and clients without the token or from a foreign origin closed before they are adopted.
#include "support/zotest.h"
#include "support/wspage.h"

#include "zowebsocket.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>

#include <functional>
#include <memory>

namespace {

bool waitFor(const std::function<bool()>& condition, int msec = 30000) { return ZoTest::pageWait(condition, msec); }

using Page = ZoTest::WsPage;

class WebSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZoTest::app();
        zServer = std::make_unique<ZoQWebSocketServer>(nullptr, 0);
        ASSERT_TRUE(zServer->isListening());
    }

    std::unique_ptr<ZoQWebSocketServer> zServer;
};

TEST_F(WebSocketTest, AddressCarriesALongRandomToken)
{
    const QString address = zServer->pageAddress();
    EXPECT_TRUE(address.startsWith(QStringLiteral("ws://127.0.0.1:%1/?t=").arg(zServer->serverPort())));
    EXPECT_GE(zServer->token().size() * 4, 128);
    ZoQWebSocketServer other(nullptr, 0);
    EXPECT_NE(other.token(), zServer->token());
    EXPECT_EQ(zServer->serverName(), QStringLiteral("QWebChannel Server"));
    EXPECT_EQ(zServer->serverAddress(), QHostAddress(QHostAddress::LocalHost));
}

TEST_F(WebSocketTest, CommandsFromThePage)
{
    QSignalSpy commands(zServer.get(), &ZoQWebSocketServer::commandReceived);
    QSignalSpy changed(zServer.get(), &ZoQWebSocketServer::transportChanged);
    Page page(zServer->pageAddress(), QStringLiteral("null"));
    ASSERT_EQ(page.opening(), QStringLiteral("open"));
    ASSERT_TRUE(waitFor([&] { return changed.size() == 1; }));

    page.send("{bad json");
    page.send("[1, 2]");
    page.send("{\"params\": [1]}");
    page.send("{}");
    page.send("{\"method\": \"bare\"}");
    page.send("{\"method\": \"none\", \"params\": null}");
    page.send("{\"method\": \"list\", \"params\": [1, \"x\"]}");
    page.send("{\"method\": \"object\", \"params\": {\"left\": 120}}");
    page.send("{\"method\": \"end\", \"params\": []}");
    ASSERT_TRUE(waitFor([&] { return !commands.isEmpty() && commands.last().at(0).toString() == QLatin1String("end"); }));

    ASSERT_EQ(commands.size(), 5);
    EXPECT_EQ(commands.at(0).at(0).toString(), QStringLiteral("bare"));
    EXPECT_FALSE(commands.at(0).at(1).value<QVariant>().isValid());
    EXPECT_EQ(commands.at(1).at(0).toString(), QStringLiteral("none"));
    EXPECT_TRUE(commands.at(1).at(1).value<QVariant>().isNull());
    EXPECT_EQ(commands.at(2).at(1).value<QVariant>().toList(), (QVariantList{1.0, QStringLiteral("x")}));
    EXPECT_EQ(commands.at(3).at(1).value<QVariant>().toMap().value(QStringLiteral("left")).toInt(), 120);
    EXPECT_TRUE(commands.at(4).at(1).value<QVariant>().toList().isEmpty());
}

TEST_F(WebSocketTest, CallsToThePage)
{
    // Before a page connected, a call goes nowhere.
    QSignalSpy invalidated(zServer.get(), &ZoQWebSocketServer::transportInvalidated);
    zServer->sendJsCall(QStringLiteral("early"), QVariantList{1});
    EXPECT_EQ(invalidated.size(), 0);

    QSignalSpy changed(zServer.get(), &ZoQWebSocketServer::transportChanged);
    Page page(zServer->pageAddress(), QStringLiteral("file://"));
    ASSERT_EQ(page.opening(), QStringLiteral("open"));
    ASSERT_TRUE(waitFor([&] { return changed.size() == 1; }));

    zServer->sendJsCall(QStringLiteral("formatMarkdown"), QVariantList{QStringLiteral("heading"), 2});
    EXPECT_EQ(page.receive(), QStringLiteral("msg {\"method\":\"formatMarkdown\",\"params\":[\"heading\",2]}"));
    zServer->sendJsCall(QStringLiteral("getMarkdown"), QVariantList{});
    EXPECT_EQ(page.receive(), QStringLiteral("msg {\"method\":\"getMarkdown\",\"params\":null}"));
    zServer->sendJsCall(QStringLiteral("setPalette"), QVariantMap{{QStringLiteral("colorBase"), QStringLiteral("#101010")}});
    EXPECT_EQ(page.receive(), QStringLiteral("msg {\"method\":\"setPalette\",\"params\":{\"colorBase\":\"#101010\"}}"));
    zServer->sendJsCall(QStringLiteral("setLocale"), QVariantMap{});
    EXPECT_EQ(page.receive(), QStringLiteral("msg {\"method\":\"setLocale\",\"params\":null}"));

    // The page goes: the next call reports it instead of sending.
    page.close();
    ASSERT_TRUE(waitFor([&] { return zServer->transport()->socket() == nullptr; }));
    zServer->sendCall(QStringLiteral("late"), QJsonValue());
    EXPECT_EQ(invalidated.size(), 1);
}

TEST_F(WebSocketTest, ANewPageReplacesTheOldOne)
{
    QSignalSpy commands(zServer.get(), &ZoQWebSocketServer::commandReceived);
    QSignalSpy changed(zServer.get(), &ZoQWebSocketServer::transportChanged);
    Page first(zServer->pageAddress(), QStringLiteral("null"));
    ASSERT_EQ(first.opening(), QStringLiteral("open"));
    ASSERT_TRUE(waitFor([&] { return changed.size() == 1; }));
    Page second(zServer->pageAddress(), QStringLiteral("null"));
    ASSERT_EQ(second.opening(), QStringLiteral("open"));
    ASSERT_TRUE(waitFor([&] { return changed.size() == 2; }));

    zServer->sendJsCall(QStringLiteral("hello"), QVariantList{QStringLiteral("second")});
    EXPECT_EQ(second.receive(), QStringLiteral("msg {\"method\":\"hello\",\"params\":[\"second\"]}"));
    EXPECT_FALSE(first.receive(2).startsWith(QStringLiteral("msg")));

    // The old page is not heard any more.
    first.send("{\"method\": \"fromFirst\"}");
    second.send("{\"method\": \"fromSecond\"}");
    ASSERT_TRUE(waitFor([&] { return !commands.isEmpty(); }));
    QThread::msleep(100);
    QCoreApplication::processEvents();
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands.at(0).at(0).toString(), QStringLiteral("fromSecond"));
}

TEST_F(WebSocketTest, StrangersAreClosedUnadopted)
{
    QSignalSpy changed(zServer.get(), &ZoQWebSocketServer::transportChanged);
    QSignalSpy commands(zServer.get(), &ZoQWebSocketServer::commandReceived);
    const QString address = zServer->pageAddress();
    const QString base = address.left(address.indexOf(QLatin1Char('?')));
    QString wrong = zServer->token();
    wrong[0] = wrong.at(0) == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    const struct {
        QString address;
        QString origin;
    } strangers[] = {
        {base, QStringLiteral("null")},                                    // no token
        {base + QStringLiteral("?t=") + wrong, QStringLiteral("null")},    // a wrong token
        {base + QStringLiteral("?t="), QStringLiteral("file://")},         // an empty token
        {address, QStringLiteral("-")},                                    // no origin
        {address, QStringLiteral("https://evil.example")},                 // a foreign page
    };
    for (const auto& stranger : strangers) {
        Page page(stranger.address, stranger.origin);
        if (page.opening() == QLatin1String("open")) {
            page.send("{\"method\": \"intruder\"}");
            EXPECT_EQ(page.receive(), QStringLiteral("closed 1008")) << stranger.address.toStdString();
        } else {
            EXPECT_TRUE(page.opening().startsWith(QStringLiteral("refused"))) << page.opening().toStdString();
        }
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.size(), 0);
    EXPECT_EQ(commands.size(), 0);
    EXPECT_EQ(zServer->transport(), nullptr);

    // The owner's page still gets in afterwards.
    Page page(address, QStringLiteral("null"));
    ASSERT_EQ(page.opening(), QStringLiteral("open"));
    EXPECT_TRUE(waitFor([&] { return changed.size() == 1; }));
}

} // namespace
