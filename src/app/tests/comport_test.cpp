// The single-instance channel against a peer of its own written from the wire format: the
// framed packets, the error packets, several requests in one packet, the cluster replies, the
// link hand-over between two starts and a port that something else holds.

#include "appevents.h"
#include "comport.h"

#include <vimu/vimu.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

#include <thread>
#include <unistd.h>

namespace {

QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "comport_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* instance = [] {
        Vimu::init();
        return new QCoreApplication(argc, argv);
    }();
    return *instance;
}

int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A peer that frames its payloads as the base library does: signature, length, payload.
class Peer {
public:
    explicit Peer(int port)
    {
        socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        connected = socket.waitForConnected(3000);
    }

    void send(const QByteArray& payload)
    {
        QByteArray frame(8, '\0');
        qToLittleEndian<quint32>(0xEEEEFF01u, frame.data());
        qToLittleEndian<quint32>(static_cast<quint32>(payload.size()), frame.data() + 4);
        socket.write(frame + payload);
        socket.flush();
    }

    // The next non-empty payload; empty when none came within the time or the peer closed.
    QByteArray receive(int msec = 3000)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < msec) {
            while (buffer.size() >= 8) {
                const quint32 length = qFromLittleEndian<quint32>(buffer.constData() + 4);
                if (static_cast<quint32>(buffer.size()) < 8 + length)
                    break;
                const QByteArray payload = buffer.mid(8, static_cast<int>(length));
                buffer.remove(0, 8 + static_cast<int>(length));
                if (!payload.isEmpty())
                    return payload;
            }
            app().processEvents();
            socket.waitForReadyRead(20);
            buffer += socket.readAll();
        }
        return QByteArray();
    }

    bool closedByInstance(int msec = 3000)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < msec) {
            app().processEvents();
            if (socket.state() == QAbstractSocket::UnconnectedState)
                return true;
            socket.waitForReadyRead(20);
            buffer += socket.readAll();
        }
        return false;
    }

    QTcpSocket socket;
    QByteArray buffer;
    bool connected = false;
};

QByteArray int32(qint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian<qint32>(v, b.data());
    return b;
}

QByteArray text(const QByteArray& utf8)
{
    return int32(static_cast<qint32>(utf8.size() + 1)) + utf8 + QByteArray(1, '\0');
}

QByteArray linkRequest(const QByteArray& link)
{
    return int32(1) + QByteArray(128, '\0') + text(link);
}

struct Notice {
    qint32 marker = -1;
    qint32 code = -1;
    QString text;
};

Notice notice(const QByteArray& payload)
{
    Notice n;
    if (payload.size() < 12)
        return n;
    n.marker = qFromLittleEndian<qint32>(payload.constData());
    n.code = qFromLittleEndian<qint32>(payload.constData() + 4);
    const qint32 length = qFromLittleEndian<qint32>(payload.constData() + 8);
    n.text = QString::fromUtf8(payload.mid(12, length - 1));
    return n;
}

void waitFor(QSignalSpy& spy, int count = 1)
{
    QElapsedTimer clock;
    clock.start();
    while (spy.count() < count && clock.elapsed() < 3000)
        app().processEvents(QEventLoop::AllEvents, 20);
}

struct Running {
    Running() : port(freePort()), comport(port, nullptr) { EXPECT_TRUE(comport.start()); }
    int port;
    Comport comport;
};

} // namespace

TEST(Comport, ErrorPacketsCloseTheConnection)
{
    app();
    Running instance;
    struct Case {
        const char* name;
        QByteArray payload;
        qint32 code;
        const char* text;
    };
    const Case cases[] = {
        {"version 1", int32(1) + int32(4), 1, "Protocol versions of Pellora Communication is incorrect"},
        {"short link", int32(3) + int32(1) + QByteArray(20, '\0'), 6106, nullptr},
        {"unknown type", int32(2) + int32(9), 1, "Unknown packet type"},
        {"text past the end", int32(3) + int32(1) + QByteArray(128, '\0') + int32(50) + "abc", 6106, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Peer peer(instance.port);
        ASSERT_TRUE(peer.connected);
        peer.send(c.payload);
        const Notice n = notice(peer.receive());
        EXPECT_EQ(n.marker, 0);
        EXPECT_EQ(n.code, c.code);
        if (c.text)
            EXPECT_EQ(n.text, QString::fromLatin1(c.text));
        EXPECT_TRUE(peer.closedByInstance());
    }

    // A frame over the cap is never read: the connection just ends.
    Peer big(instance.port);
    ASSERT_TRUE(big.connected);
    QSignalSpy links(&instance.comport, &Comport::goUrl);
    big.send(int32(3) + linkRequest(QByteArray(Comport::maxPacket, 'x')));
    EXPECT_TRUE(big.closedByInstance());
    EXPECT_EQ(links.count(), 0);
}

TEST(Comport, RequestsBecomeSignalsOnTheGuiThread)
{
    app();
    Running instance;
    QSignalSpy quit(&instance.comport, &Comport::reqQuit);
    QSignalSpy focus(&instance.comport, &Comport::reqFocus);
    QSignalSpy review(&instance.comport, &Comport::saveReview);
    QSignalSpy thumbs(&instance.comport, &Comport::saveThumbnales);
    Peer peer(instance.port);
    ASSERT_TRUE(peer.connected);
    // Several requests in one packet, the version first.
    peer.send(int32(3) + int32(4) + int32(7) + int32(2) + QByteArray(128, '\0') + text("list.sqlite") + int32(3)
              + QByteArray(128, '\0') + text("thumbs"));
    waitFor(thumbs);
    EXPECT_EQ(quit.count(), 1);
    EXPECT_EQ(focus.count(), 1);
    ASSERT_EQ(review.count(), 1);
    EXPECT_EQ(review.at(0).at(0).toString(), QStringLiteral("list.sqlite"));
    ASSERT_EQ(thumbs.count(), 1);
    EXPECT_EQ(thumbs.at(0).at(0).toString(), QStringLiteral("thumbs"));
}

TEST(Comport, ClusterRepliesFollowTheSession)
{
    app();
    Running instance;
    Peer peer(instance.port);
    ASSERT_TRUE(peer.connected);
    peer.send(int32(2) + int32(5));
    QByteArray reply = peer.receive();
    ASSERT_EQ(reply.size(), 8);
    EXPECT_EQ(qFromLittleEndian<qint64>(reply.constData()), -1);

    instance.comport.setSessionValues(7, QStringLiteral("127.0.0.1:5432"));
    peer.send(int32(6));
    reply = peer.receive();
    ASSERT_GE(reply.size(), 12) << peer.buffer.toHex().toStdString() << " " << peer.socket.state();
    EXPECT_EQ(qFromLittleEndian<qint64>(reply.constData()), 7);
    EXPECT_EQ(qFromLittleEndian<qint32>(reply.constData() + 8), 15);
    EXPECT_EQ(reply.mid(12, 14), QByteArray("127.0.0.1:5432"));
}

TEST(Comport, LinkHandOverBetweenTwoStarts)
{
    app();
    Running instance;
    QSignalSpy links(&instance.comport, &Comport::goUrl);
    Comport second(instance.port, nullptr);
    bool taken = false;
    std::thread start([&] { taken = second.checkInstance(QStringLiteral("pellora:/task/15")); });
    while (links.isEmpty() && start.joinable()) {
        app().processEvents(QEventLoop::AllEvents, 20);
        if (links.count())
            break;
    }
    start.join();
    waitFor(links);
    EXPECT_TRUE(taken);
    ASSERT_EQ(links.count(), 1);
    EXPECT_EQ(links.at(0).at(0).toString(), QStringLiteral("pellora:/task/15"));

    // Another user's name in the link: refused with notice 11, and the instance stays.
    Peer peer(instance.port);
    ASSERT_TRUE(peer.connected);
    QSignalSpy quit(&instance.comport, &Comport::reqQuit);
    peer.send(int32(3) + linkRequest("CHECK_USER(somebody-else)pellora:/x"));
    const Notice n = notice(peer.receive());
    EXPECT_EQ(n.code, Comport::NoticeOtherUser);
    EXPECT_EQ(n.text, QStringLiteral("Users is compare"));
    EXPECT_TRUE(peer.closedByInstance());
    app().processEvents();
    EXPECT_EQ(quit.count(), 0);
    EXPECT_EQ(links.count(), 1);
}

TEST(Comport, NobodyOrSomethingElseOnThePort)
{
    app();
    const int port = freePort();
    Comport start(port, nullptr);
    EXPECT_FALSE(start.checkInstance(QStringLiteral("pellora:/x")));
    try {
        start.suicideAll();
        ADD_FAILURE() << "no error";
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), 0);
    }
    start.killBrother();

    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, static_cast<quint16>(port)));
    try {
        start.checkInstance(QStringLiteral("pellora:/x"));
        ADD_FAILURE() << "no error";
    } catch (const Vimu::Error& e) {
        EXPECT_EQ(e.code(), 1);
        EXPECT_EQ(e.msg(), Vimu::String((QStringLiteral("port %1 in use").arg(port)).toUtf8().constData()));
    }
}

TEST(Comport, BroadcastAndTheOwnerOfALoopbackSocket)
{
    app();
    Running instance;
    Peer peer(instance.port);
    ASSERT_TRUE(peer.connected);
    peer.send(int32(3));
    app().processEvents();
    EXPECT_EQ(loopbackSocketOwner(peer.socket.localPort(), instance.port), static_cast<long long>(geteuid()));
    EXPECT_EQ(loopbackSocketOwner(1, 1), -1);
    // The connection reaches its thread once the version arrived; then the notice goes out.
    QElapsedTimer clock;
    clock.start();
    Notice n;
    while (n.code != 42 && clock.elapsed() < 3000) {
        instance.comport.broadcastNotice(42, QStringLiteral("hello"));
        n = notice(peer.receive(200));
    }
    EXPECT_EQ(n.code, 42);
    EXPECT_EQ(n.text, QStringLiteral("hello"));
}

// The same rules through a peer of its own, written in Python from the wire format alone.
TEST(Comport, AnIndependentPeer)
{
    app();
    Running instance;
    instance.comport.setSessionValues(7, QStringLiteral("127.0.0.1:5432"));
    QSignalSpy quit(&instance.comport, &Comport::reqQuit);
    QSignalSpy focus(&instance.comport, &Comport::reqFocus);
    QProcess peer;
    peer.setProcessChannelMode(QProcess::MergedChannels);
    peer.start(QStringLiteral(TEST_PYTHON), {QStringLiteral(TEST_SOURCE_DIR "/support/channel_peer.py"),
                                             QString::number(instance.port), QStringLiteral("--checks")});
    QElapsedTimer clock;
    clock.start();
    while (peer.state() != QProcess::NotRunning && clock.elapsed() < 60000) {
        app().processEvents(QEventLoop::AllEvents, 20);
        peer.waitForFinished(20);
    }
    waitFor(focus);
    const QStringList lines = QString::fromUtf8(peer.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines.at(0),
              QStringLiteral("version1 error marker 0 code 1 Protocol versions of Pellora Communication is incorrect closed"));
    // The text of a protocol violation is the base library's.
    EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("shortlink error marker 0 code 6106 "))) << lines.at(1).toStdString();
    EXPECT_TRUE(lines.at(1).endsWith(QStringLiteral(" closed"))) << lines.at(1).toStdString();
    EXPECT_EQ(lines.at(2), QStringLiteral("unknowntype error marker 0 code 1 Unknown packet type closed"));
    EXPECT_EQ(lines.at(3), QStringLiteral("quitfocus reply 7"));
    EXPECT_EQ(quit.count(), 1);
    EXPECT_EQ(focus.count(), 1);
}

// A program of another user is told notice 11 and closed before it can ask anything; the
// instance stays. Needs root to run the peer as another user.
TEST(Comport, AnotherUserIsRefused)
{
    app();
    if (::geteuid() != 0 || QProcess::execute(QStringLiteral("id"), {QStringLiteral("nobody")}) != 0)
        GTEST_SKIP() << "needs root and the user nobody";
    Running instance;
    QSignalSpy links(&instance.comport, &Comport::goUrl);
    QSignalSpy quit(&instance.comport, &Comport::reqQuit);
    QProcess peer;
    peer.setProcessChannelMode(QProcess::MergedChannels);
    peer.start(QStringLiteral("runuser"),
               {QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"), QStringLiteral(TEST_PYTHON),
                QStringLiteral(TEST_SOURCE_DIR "/support/channel_peer.py"), QString::number(instance.port),
                QStringLiteral("CHECK_USER(nobody)pellora:/task/3")});
    QElapsedTimer clock;
    clock.start();
    while (peer.state() != QProcess::NotRunning && clock.elapsed() < 15000) {
        app().processEvents(QEventLoop::AllEvents, 20);
        peer.waitForFinished(20);
    }
    const QString output = QString::fromUtf8(peer.readAll());
    EXPECT_TRUE(output.contains(QStringLiteral("notice 11 Users is compare"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("closed"))) << output.toStdString();
    app().processEvents();
    EXPECT_EQ(links.count(), 0);
    EXPECT_EQ(quit.count(), 0);
    EXPECT_TRUE(instance.comport.isListening());
}
