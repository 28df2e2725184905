// A local web page's end of the command channel for the tests: support/ws_peer.py, a
// python3-websockets client driven line by line while the test's event loop keeps running
// for the server.
//
//     ZoTest::WsPage page(server->pageAddress(), "file://");
//     page.send(R"({"method":"updateMarkdown"})");
//     const QString message = page.receive(5);    // "msg {...}", "timeout", "closed <code>"
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QThread>

#include <functional>

namespace ZoTest {

inline bool pageWait(const std::function<bool()>& condition, int msec)
{
    QDeadlineTimer deadline(msec);
    while (!condition() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return condition();
}

// A page: the python client, driven line by line while the test's event loop keeps running
// for the server.
class WsPage {
public:
    WsPage(const QString& address, const QString& origin)
    {
        zProcess.start(TEST_PYTHON, {TEST_SOURCE_DIR "/support/ws_peer.py", address, origin});
        zOpening = line();
    }
    ~WsPage()
    {
        zProcess.closeWriteChannel();
        // The server answers the page's goodbye on this thread's loop.
        if (!pageWait([this] { return zProcess.state() == QProcess::NotRunning; }, 20000)) {
            zProcess.kill();
            zProcess.waitForFinished(10000);
        }
    }

    const QString& opening() const { return zOpening; }
    void send(const QByteArray& text) { zProcess.write("send " + text + "\n"); }
    QString receive(int seconds = 20)
    {
        zProcess.write("recv " + QByteArray::number(seconds) + "\n");
        return line();
    }
    void close()
    {
        zProcess.write("close\n");
        line();
    }

private:
    QString line()
    {
        if (!pageWait([this] { return zProcess.canReadLine() || zProcess.state() == QProcess::NotRunning; }, 60000))
            return QStringLiteral("no answer");
        if (!zProcess.canReadLine())
            return QStringLiteral("ended: ") + QString::fromUtf8(zProcess.readAllStandardError());
        return QString::fromUtf8(zProcess.readLine()).trimmed();
    }

    QProcess zProcess;
    QString zOpening;
};

} // namespace ZoTest
