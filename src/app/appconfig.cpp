#include "appconfig.h"

#include <vimu/log.h>

#include <zomessages.h>
#include <zovalues.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>

Vimu::Error loadKeepingBadFile(Vimu::xmlDoubleRoot& root, const Vimu::String& defaults, QString& movedTo)
{
    movedTo.clear();
    try {
        root.xLoad(defaults);
        return Vimu::Error();
    } catch (const Vimu::Error& failure) {
        const QString personal = toQString(*root.xFindPersonalCfg(false));
        if (!personal.isEmpty() && QFileInfo(personal).isFile())
            movedTo = moveAsideBadFile(personal);
        try {
            root.xLoadDefaults(defaults);
        } catch (const Vimu::Error& e) {
            Vimu::printDebug(1, e.formatMsg());
        }
        return failure;
    }
}

QString moveAsideBadFile(const QString& file)
{
    const QString target = file + QStringLiteral(".bad-")
                           + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    if (QFile::rename(file, target)) {
        Vimu::printWarning(toVimuString(QStringLiteral("An unreadable configuration file is kept as ") + target));
        return target;
    }
    Vimu::printError(toVimuString(QStringLiteral("Could not move aside the unreadable file ") + file));
    return QString();
}

bool canAskUser()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void startupWarning(const QString& title, const Vimu::Error& error, const QString& detail)
{
    if (canAskUser()) {
        showWarningMessage(title, error, detail);
        return;
    }
    Vimu::printWarning(error, toVimuString(title + QLatin1Char(' ') + detail));
    std::fprintf(stderr, "%s\n%s\n%s\n", title.toUtf8().constData(), toQString(error.msg()).toUtf8().constData(),
                 detail.toUtf8().constData());
    std::fflush(stderr);
}
