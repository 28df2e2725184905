// Shared pieces of the JSON-RPC layer's tests: the Qt and base-library runtime of a test
// program, the scripted Python peer (jsonrpc_peer.py beside this file), a capture of the
// layer's log lines and a wait that runs the event loop.
//
//     const auto* const env = ::testing::AddGlobalTestEnvironment(new JsonRpcTest::Runtime);
//     JsonRpcTest::PythonPeer peer;                  // HTTP on 127.0.0.1, a free port
//     client.setEndpoint(peer.url("/lapi/rpc.php"));
//     ASSERT_TRUE(JsonRpcTest::waitFor([&] { return reply->isFinished(); }));
#pragma once

#include <vimu/log.h>
#include <vimu/outlog.h>
#include <vimu/vimu.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace JsonRpcTest {

// Generous: CI may be slow and busy.
constexpr int kWaitMs = 20000;

// The QCoreApplication and the base library for a whole test program.
class Runtime : public ::testing::Environment {
public:
    void SetUp() override
    {
        Vimu::init(true);
        static int argc = 1;
        static char name[] = "jsonrpc_test";
        static char* argv[] = {name, nullptr};
        zApp = std::make_unique<QCoreApplication>(argc, argv);
    }
    void TearDown() override
    {
        zApp.reset();
        Vimu::done();
    }

private:
    std::unique_ptr<QCoreApplication> zApp;
};

// A JSON value as compact text inside an array ("[1]", "[null]"), "undefined" for none.
inline std::string jsonText(const QJsonValue& value)
{
    if (value.isUndefined())
        return "undefined";
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
}

// Runs this thread's events until pred holds or the time is up.
inline bool waitFor(const std::function<bool()>& pred, int ms = kWaitMs)
{
    QDeadlineTimer deadline(ms);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Lines of Qt's message handler, kept while the capture lives.
class LogCapture {
public:
    LogCapture()
    {
        instance() = this;
        zPrevious = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(zPrevious);
        instance() = nullptr;
    }

    std::vector<std::string> lines() const
    {
        std::lock_guard<std::mutex> hold(zLock);
        return zLines;
    }
    // Every captured line and every line of the base library's log that holds `text`.
    std::vector<std::string> linesWith(const std::string& text) const
    {
        std::vector<std::string> found;
        for (const std::string& line : lines())
            if (line.find(text) != std::string::npos)
                found.push_back(line);
        Vimu::OutLog::History history;
        Vimu::out().fetchHistory(history, 0, 0);
        for (const auto& entry : history) {
            const std::string line = entry.text.isNull() ? std::string() : std::string(entry.text.utf8());
            if (line.find(text) != std::string::npos)
                found.push_back(line);
        }
        return found;
    }

private:
    static LogCapture*& instance()
    {
        static LogCapture* current = nullptr;
        return current;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (LogCapture* self = instance()) {
            std::lock_guard<std::mutex> hold(self->zLock);
            self->zLines.push_back(std::string(context.category ? context.category : "") + ": " +
                                   text.toStdString());
        }
    }

    mutable std::mutex zLock;
    std::vector<std::string> zLines;
    QtMessageHandler zPrevious = nullptr;
};

// jsonrpc_peer.py on 127.0.0.1, HTTPS when given a certificate and its key; stopped with
// the object.
class PythonPeer {
public:
    explicit PythonPeer(const QString& certificate = QString(), const QString& key = QString())
        : zHttps(!certificate.isEmpty())
    {
        QStringList args{QStringLiteral(TEST_SOURCE_DIR "/support/jsonrpc_peer.py")};
        if (zHttps)
            args << certificate << key;
        zProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        zProcess.start(QStringLiteral(TEST_PYTHON), args);
        if (!zProcess.waitForStarted(kWaitMs)) {
            ADD_FAILURE() << "cannot start the Python peer";
            return;
        }
        QByteArray line;
        QElapsedTimer clock;
        clock.start();
        while (!line.endsWith('\n') && clock.elapsed() < kWaitMs) {
            if (zProcess.bytesAvailable() == 0)
                zProcess.waitForReadyRead(100);
            line += zProcess.readLine();
        }
        if (!line.startsWith("PORT ")) {
            ADD_FAILURE() << "the Python peer said: " << line.toStdString();
            return;
        }
        zPort = line.mid(5).trimmed().toInt();
    }
    ~PythonPeer()
    {
        zProcess.kill();
        zProcess.waitForFinished(kWaitMs);
    }

    int port() const { return zPort; }
    QUrl url(const QString& path = QStringLiteral("/lapi/rpc.php")) const
    {
        return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(zHttps ? "https" : "http").arg(zPort).arg(path));
    }

private:
    bool zHttps;
    QProcess zProcess;
    int zPort = 0;
};

} // namespace JsonRpcTest
