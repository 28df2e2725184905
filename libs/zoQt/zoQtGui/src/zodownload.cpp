// Blocking downloads into files.
#include "zodownload.h"

#include <vimu/log.h>

#include "zofiles.h"
#include "zovalues.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QTime>
#include <QTimer>
#include <QUrl>

#include <atomic>

namespace {

std::atomic<int> gTimeout{30000};
std::atomic<qint64> gSizeLimit{256LL * 1024 * 1024};

// A name that stays one plain, visible entry of the folder.
bool isPlainFileName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar ch : name)
        if (ch == QLatin1Char('/') || ch == QLatin1Char('\\') || ch.category() == QChar::Other_Control)
            return false;
    return true;
}

// ".png" for "image/png", ".svg" for "image/svg+xml"; parameters after the type are left out.
QString suffixOfContentType(const QString& contentType)
{
    QString part = contentType.section(QLatin1Char(';'), 0, 0).trimmed().section(QLatin1Char('/'), -1);
    const qsizetype plus = part.indexOf(QLatin1Char('+'));
    if (plus > 0)
        part.truncate(plus);
    if (!isPlainFileName(part) || part.contains(QLatin1Char(' ')))
        return QString();
    return QLatin1Char('.') + part;
}

} // namespace

void setDownloadTimeout(int milliseconds) { gTimeout = milliseconds; }

int downloadTimeout() { return gTimeout; }

void setDownloadSizeLimit(qint64 bytes) { gSizeLimit = bytes; }

qint64 downloadSizeLimit() { return gSizeLimit; }

QString downloadFileName(const QUrl& url, const QString& suffix, const QString& folder)
{
    const QString urlFile = url.path(QUrl::FullyDecoded).section(QLatin1Char('/'), -1);
    QString name = urlFile;
    const bool plain = isPlainFileName(name);
    if (!plain) {
        QRandomGenerator generator(static_cast<quint32>(QTime::currentTime().msec()));
        name = QStringLiteral("download%1").arg(generator.generate());
    }
    if (name.size() > 50)
        name = name.left(50) + QLatin1Char('_') + QTime::currentTime().toString(QStringLiteral("mmsszzz"));
    if (!plain || QFileInfo(urlFile).completeSuffix().isEmpty())
        name += suffix;

    QString target = folder;
    if (target.isEmpty()) {
        target = applicationTempDir();
    } else if (!QFileInfo(target).isDir()) {
        QDir().mkpath(target);
        QFile(target).setPermissions(QFile(target).permissions() | QFileDevice::WriteOwner);
    }
    return target + QLatin1Char('/') + name;
}

bool writeDeviceToFile(const QString& path, QIODevice* device)
{
    QFile file;
    if (!openNoFollow(file, path, NoFollow::Replace)) {
        file.setFileName(path);
        Vimu::printError(toVimuString(QStringLiteral("Could not open %1 for writing: %2").arg(path, file.errorString())));
        return false;
    }
    const QByteArray data = device->readAll();
    if (file.write(data) != data.size() || !file.flush()) {
        Vimu::printError(toVimuString(QStringLiteral("Could not write %1: %2").arg(path, file.errorString())));
        return false;
    }
    return true;
}

QString downloadToFile(const QUrl& url) { return downloadToFile(url, QString()); }

QString downloadToFile(const QUrl& url, const QString& folder)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        Vimu::printWarning("downloadToFile", toVimuString(QStringLiteral("refused: %1").arg(url.toString())));
        return QString();
    }

    // Everything lives on this call's stack: a call re-entered from the nested loop has its own.
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(url));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    const qint64 limit = gSizeLimit;
    bool tooLarge = false;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, limit, &tooLarge](qint64 received, qint64 total) {
        if (received > limit || total > limit) {
            tooLarge = true;
            reply->abort();
        }
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline.start(gTimeout);
    if (!reply->isFinished())
        loop.exec();

    if (reply->error() != QNetworkReply::NoError || tooLarge) {
        Vimu::printWarning("downloadToFile", toVimuString(QStringLiteral("%1: %2").arg(
                                                 url.toString(), tooLarge ? QStringLiteral("too large") : reply->errorString())));
        return QString();
    }
    const QString suffix = suffixOfContentType(reply->header(QNetworkRequest::ContentTypeHeader).toString());
    const QFileInfo planned(downloadFileName(url, suffix, folder));
    QFile file;
    const QString path = createNewFileIn(file, planned.path(), planned.fileName());
    if (path.isEmpty()) {
        Vimu::printError(toVimuString(QStringLiteral("Could not open %1 for writing: %2")
                                          .arg(planned.filePath(), file.errorString())));
        return QString();
    }
    const QByteArray body = reply->readAll();
    if (file.write(body) != body.size() || !file.flush()) {
        file.close();
        QFile::remove(path);
        return QString();
    }
    return path;
}
