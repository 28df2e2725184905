#include "ifaceDurno/storagesites.h"

#include "engine/vimuqt.h"
#include "ifaceabstract.h"

#include <vimu/dirscan.h>
#include <vimu/error.h>
#include <vimu/log.h>
#include <vimu/netaddr.h>
#include <vimu/thread.h>
#include <vimu/timer.h>

#include <QAbstractItemModel>
#include <QDir>

using Vimu::String;

namespace {

// A column found by its field name; a model without that column gives an empty text.
QString cellText(const QAbstractItemModel* model, int row, const char* column)
{
    int at = -1;
    if (const auto* fields = qobject_cast<const IFaceAbstract*>(model))
        at = fields->columnOf(QLatin1String(column), 0);
    if (at < 0)
        return QString();
    return model->data(model->index(row, at), Qt::DisplayRole).toString();
}

// A value the agent would cut apart: a site separator, a part separator, the name
// separator or a control character.
bool breaksSiteText(const QString& value)
{
    for (const QChar c : value) {
        if (c == QLatin1Char(';') || c == QLatin1Char('&') || c == QLatin1Char('?') || c.unicode() < 0x20
            || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

QString siteText(const QString& address, const QString& name, const QString& cert, const QString& key)
{
    QString text = address + QLatin1Char('?') + name;
    if (!cert.isEmpty())
        text += QLatin1String("&cert=") + cert;
    if (!key.isEmpty())
        text += QLatin1String("&skey=") + key;
    return text;
}

} // namespace

bool isHostPort(const QString& text)
{
    if (text.isEmpty())
        return false;
    const QStringList parts = text.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    return parts.size() == 2 && !parts[0].isEmpty() && !parts[1].isEmpty();
}

std::vector<String> storageUrl(const QAbstractItemModel* model)
{
    std::vector<String> sites;
    if (!model)
        return sites;
    for (int row = 0; row < model->rowCount(QModelIndex()); ++row) {
        const QString dns = cellText(model, row, "dns");
        const QString name = cellText(model, row, "name");
        const QString key = cellText(model, row, "storage_key");
        const QString cert = cellText(model, row, "ssl_client_cert");
        if (!isHostPort(dns) || breaksSiteText(dns) || breaksSiteText(name) || breaksSiteText(key)
            || breaksSiteText(cert)) {
            Vimu::printWarning(qStringToVimuString(
                QStringLiteral("Storage site row %1 (%2) is left out: its address or values do not form a site text")
                    .arg(row)
                    .arg(isHostPort(dns) && !breaksSiteText(dns) ? dns : QStringLiteral("no address"))));
            continue;
        }
        sites.push_back(qStringToVimuString(siteText(dns, name, cert, key)));

        const QString lan = cellText(model, row, "localaddr");
        if (lan.isEmpty() || !isHostPort(lan) || breaksSiteText(lan))
            continue;
        try {
            int port = 0;
            Vimu::IpAddr::splitAddrStr(qStringToVimuString(dns), &port);
            const String host = Vimu::IpAddr::splitAddrStr(qStringToVimuString(lan));
            const String address = Vimu::IpAddr::composeAddrStr(host, port);
            sites.push_back(qStringToVimuString(
                siteText(vimuStringToQString(address), QStringLiteral("LAN - ") + name, cert, key)));
        } catch (const Vimu::Error& e) {
            Vimu::printError(e, String("LAN address of a storage site"));
        }
    }
    return sites;
}

QString siteLogText(const String& siteText)
{
    const QString text = vimuStringToQString(siteText);
    const int amp = text.indexOf(QLatin1Char('&'));
    return amp < 0 ? text : text.left(amp);
}

QString pathFromStatus(const QString& status, bool local)
{
    const QString label = local ? QStringLiteral("... local path") : QStringLiteral("... network path");
    const int at = status.indexOf(label);
    if (at < 0) {
        if (status.isEmpty())
            Vimu::printError(String("durnavel - queryStatusInfo. Path is empty!"));
        return status;
    }
    const int start = at + label.size();
    const int end = status.indexOf(QLatin1Char('\n'), start);
    if (end < 0)
        return QString();
    return status.mid(start, end - start).trimmed();
}

bool checkPathHealth(const Vimu::Path& path)
{
    const QString shown = vimuStringToQString(*path);
    Vimu::printInfo(qStringToVimuString(QStringLiteral("Check %1 directory health").arg(shown)));
    constexpr int tries = 5;
    for (int attempt = 1; attempt <= tries; ++attempt) {
        Vimu::printInfo(qStringToVimuString(QStringLiteral("Try %1 of %2").arg(attempt).arg(tries)));
        bool healthy = false;
        try {
            if (!path.isDir())
                throw Vimu::Error(Vimu::Error::codeDefault,
                                  qStringToVimuString(QStringLiteral("%1 path is not directory").arg(shown)));
            Vimu::ScanDir listing(path, false, String());
            std::size_t count = listing.files.size();
            for (const Vimu::ScanDir& sub : listing.subDirs()) {
                (void)sub;
                ++count;
            }
            if (count > 0) {
                Vimu::printInfo(qStringToVimuString(QStringLiteral("%1 directory have %2 elements").arg(shown).arg(count)));
                healthy = true;
            } else {
                Vimu::printError(qStringToVimuString(QStringLiteral("%1 directory does not have elements").arg(shown)));
            }
        } catch (const Vimu::Error& e) {
            Vimu::printError(e, String("checkPathHealth"));
            if (QDir(shown).exists()) {
                Vimu::printInfo(qStringToVimuString(QStringLiteral("Check %1 path by Qt is true").arg(shown)));
                healthy = true;
            } else {
                Vimu::printError(qStringToVimuString(QStringLiteral("Check %1 path by Qt is false").arg(shown)));
            }
        }
        if (healthy) {
            Vimu::printInfo(qStringToVimuString(QStringLiteral("Check %1 path health is true").arg(shown)));
            return true;
        }
        if (attempt < tries)
            Vimu::Thread::sleep(Vimu::Timer(0.3));
    }
    Vimu::printError(qStringToVimuString(QStringLiteral("Check %1 path health is false").arg(shown)));
    return false;
}
