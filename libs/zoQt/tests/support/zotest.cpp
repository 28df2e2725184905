// Shared set-up of the widget library's tests.
#include "support/zotest.h"

#include "zovalues.h"

#include <vimu/path.h>
#include <vimu/vimu.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace ZoTest {

namespace {

QTemporaryDir& configFolder()
{
    static QTemporaryDir folder;
    return folder;
}

} // namespace

QApplication* app()
{
    static QApplication* application = [] {
        // A bare ctest run has no display: the tests draw offscreen.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_QUICK_BACKEND", "software");
        Vimu::init();
        Vimu::Path::setUserLocalConfigDir(toVimuString(configFolder().path()));
        static int argc = 1;
        static char name[] = "pellora";
        static char* argv[] = {name, nullptr};
        // Lives until the process ends, as the program's does.
        return new QApplication(argc, argv);
    }();
    return application;
}

QString configDir()
{
    app();
    return configFolder().path();
}

void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(data);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(120000)) << program.toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

struct HttpPeer::Data {
    QTemporaryDir folder;
    QProcess process;
    int port = 0;
};

HttpPeer::HttpPeer() : zData(new Data)
{
    app();
    zData->process.start(TEST_PYTHON, {TEST_SOURCE_DIR "/support/http_peer.py", zData->folder.path()});
    if (zData->process.waitForReadyRead(30000))
        zData->port = zData->process.readLine().trimmed().toInt();
    EXPECT_GT(zData->port, 0) << zData->process.readAllStandardError().toStdString();
}

HttpPeer::~HttpPeer()
{
    zData->process.closeWriteChannel();
    if (!zData->process.waitForFinished(5000)) {
        zData->process.kill();
        zData->process.waitForFinished(5000);
    }
    delete zData;
}

QString HttpPeer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(zData->port).arg(path);
}

void HttpPeer::serve(const QString& path, const QByteArray& data) const
{
    writeFile(zData->folder.path() + "/" + path, data);
}

} // namespace ZoTest
