#include "ifaceDurno/durnohost.h"

#include "engine/vimuqt.h"

#include <vimu/log.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>

#include <unistd.h>

void DurnoHost::showError(const QString& title, const Vimu::Error& error)
{
    Vimu::printError(qStringToVimuString(title), error, Vimu::String());
}

int DurnoHost::askQuestion(const QString& title, const QString& text, const QList<Button>& buttons, int)
{
    const int answer = buttons.isEmpty() ? -1 : buttons.last().first;
    Vimu::printWarning(qStringToVimuString(QStringLiteral("%1\n%2\nRole = %3").arg(title, text).arg(answer)));
    return answer;
}

QString DurnoHost::tempDir() const
{
    // A folder of this user's own, which nobody else may write into.
    const QString folder = QDir::tempPath() + QStringLiteral("/pellora-%1").arg(::getuid());
    QDir().mkpath(folder);
    const QFileInfo info(folder);
    if (info.isSymLink() || info.ownerId() != ::getuid()) {
        // Someone else's folder under our name: a fresh one of our own instead.
        QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/pellora-XXXXXX"));
        if (::mkdtemp(pattern.data()))
            return QFile::decodeName(pattern);
        Vimu::printError(Vimu::String("No temporary folder of our own"));
    }
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

int DurnoHost::runUpdatesWindow(const QVariantMap& properties)
{
    Vimu::printInfo(qStringToVimuString(QStringLiteral("Updates window: %1").arg(properties.value("head").toString())));
    return 0;
}

void DurnoHost::showInformation(const QString& title, const QString& text)
{
    Vimu::printInfo(qStringToVimuString(QStringLiteral("%1\n%2").arg(title, text)));
}
