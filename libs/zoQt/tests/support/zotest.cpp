// Shared set-up of the widget library's tests.
#include "support/zotest.h"

#include "zoapplication.h"
#include "zobrands.h"
#include "zostylesettings.h"
#include "zovalues.h"

#include <vimu/log.h>
#include <vimu/outlog.h>
#include <vimu/path.h>
#include <vimu/vimu.h>

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace ZoTest {

namespace {

QTemporaryDir& configFolder()
{
    static QTemporaryDir folder;
    return folder;
}

QByteArray& platformName()
{
    static QByteArray name = "offscreen";
    return name;
}

} // namespace

QApplication* app()
{
    static QApplication* application = [] {
        // A bare ctest run has no display: the tests draw offscreen.
        qputenv("QT_QPA_PLATFORM", platformName());
        qputenv("QT_QUICK_BACKEND", "software");
        Vimu::init();
        Vimu::out().setHistoryLimit(10000);
        Vimu::Path::setUserLocalConfigDir(toVimuString(configFolder().path()));
        static int argc = 1;
        static char name[] = "pellora";
        static char* argv[] = {name, nullptr};
        // Lives until the process ends, as the program's does.
        return new QApplication(argc, argv);
    }();
    return application;
}

void useScreens(const QByteArray& json)
{
    const QString path = configFolder().path() + QStringLiteral("/screens.json");
    writeFile(path, json);
    platformName() = "offscreen:configfile=" + QFile::encodeName(path);
}

void styleWithPages()
{
    app();
    if (!hasStyleSettings())
        createStyleSettingsWithPages(Vimu::String(), false, Vimu::String(), toVimuString(configDir()));
    setDevicePixelRatio(app()->devicePixelRatio());
}

void useTheme(const QString& theme)
{
    styleWithPages();
    if (currentThemeName() != theme)
        setCurrentTheme(theme);
}

QString configDir()
{
    app();
    return configFolder().path();
}

namespace {

QStringList logTexts()
{
    Vimu::OutLog::History history;
    Vimu::out().fetchHistory(history, 0, 0);
    QStringList lines;
    for (const auto& entry : history) {
        const QString line = toQString(entry.text);
        const qsizetype at = line.indexOf(QLatin1String(" : "));
        lines.append(at < 0 ? line : line.mid(at + 3));
    }
    return lines;
}

} // namespace

qsizetype logMark()
{
    app();
    return logTexts().size();
}

QStringList logLinesSince(qsizetype mark)
{
    return logTexts().mid(mark);
}

void onModal(const std::function<void(QWidget*)>& act, const std::function<bool(QWidget*)>& which)
{
    auto* poll = new QTimer(app());
    auto deadline = std::make_shared<QDeadlineTimer>(20000);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act, which, deadline] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible() && (!which || which(modal))) {
            poll->stop();
            poll->deleteLater();
            act(modal);
        } else if (deadline->hasExpired()) {
            poll->stop();
            poll->deleteLater();
            ADD_FAILURE() << "no modal window was shown";
        }
    });
    poll->start(20);
}

bool waitFor(const std::function<bool()>& condition, int msec)
{
    QDeadlineTimer deadline(msec);
    while (!condition() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return condition();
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
