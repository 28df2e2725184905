// Blocking downloads into a folder.
#include "zodownload.h"

#include <vimu/log.h>

#include "zovalues.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTime>
#include <QUrl>

#include <atomic>

namespace {

std::atomic<int> gTimeout{30000};

// A name that stays one plain entry of the folder.
bool isPlainFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar ch : name)
        if (ch == QLatin1Char('/') || ch == QLatin1Char('\\') || ch.category() == QChar::Other_Control)
            return false;
    return true;
}

QString fileNameFor(const QUrl& url, const QString& contentType)
{
    QString name = url.path(QUrl::FullyDecoded).section(QLatin1Char('/'), -1);
    if (!isPlainFileName(name))
        name = QStringLiteral("download%1").arg(QRandomGenerator::global()->bounded(1000000));
    if (name.size() > 50)
        name = name.left(50) + QLatin1Char('_') + QTime::currentTime().toString(QStringLiteral("mmsszzz"));
    if (QFileInfo(name).suffix().isEmpty() && !contentType.isEmpty()) {
        const QString type = contentType.section(QLatin1Char(';'), 0, 0).trimmed();
        const QString suffix = QMimeDatabase().mimeTypeForName(type).preferredSuffix();
        if (!suffix.isEmpty())
            name += QLatin1Char('.') + suffix;
    }
    return name;
}

// Creates the file under the name, or under the name with a number when it is taken; never
// opens an existing file or a link.
QString writeNewFile(const QDir& folder, const QString& name, const QByteArray& data)
{
    const QFileInfo info(name);
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix();
    for (int n = 0; n < 1000; ++n) {
        QString candidate = name;
        if (n > 0)
            candidate = suffix.isEmpty() ? QStringLiteral("%1_%2").arg(base).arg(n)
                                         : QStringLiteral("%1_%2.%3").arg(base).arg(n).arg(suffix);
        QFile file(folder.filePath(candidate));
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (file.exists() || QFileInfo(file.fileName()).isSymLink())
                continue;
            return QString();
        }
        if (file.write(data) != data.size() || !file.flush()) {
            file.remove();
            return QString();
        }
        return file.fileName();
    }
    return QString();
}

} // namespace

void setDownloadTimeout(int milliseconds) { gTimeout = milliseconds; }

int downloadTimeout() { return gTimeout; }

QString downloadToFolder(const QString& url, const QString& folder)
{
    const QUrl source(url, QUrl::TolerantMode);
    const QString scheme = source.scheme().toLower();
    if (!source.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        Vimu::printWarning("downloadToFolder", toVimuString(QStringLiteral("refused: %1").arg(url)));
        return QString();
    }

    QNetworkAccessManager manager;
    QNetworkRequest request(source);
    request.setTransferTimeout(gTimeout);
    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();

    if (reply->error() != QNetworkReply::NoError) {
        Vimu::printWarning("downloadToFolder", toVimuString(QStringLiteral("%1: %2").arg(url, reply->errorString())));
        return QString();
    }
    const QByteArray body = reply->readAll();
    const QString name = fileNameFor(source, reply->header(QNetworkRequest::ContentTypeHeader).toString());
    QDir target(folder);
    if (!target.exists() && !target.mkpath(QStringLiteral(".")))
        return QString();
    const QString saved = writeNewFile(target, name, body);
    if (saved.isEmpty())
        Vimu::printWarning("downloadToFolder", toVimuString(QStringLiteral("%1 could not be saved in %2").arg(url, folder)));
    return saved;
}
