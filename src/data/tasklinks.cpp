// Task, message and page links, and their web form.
#include "tasklinks.h"

#include <vimu/log.h>

#include "engine/vimuqt.h"

#include <QUrlQuery>

namespace {

constexpr int TaskObject = 17;
constexpr int PageObject = 25;

QString itemOf(const QUrlQuery& query, const QString& key)
{
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

// An item as a number: -2 (or the fallback) when missing or empty, 0 when it is no number.
qint64 numberOf(const QUrlQuery& query, const QString& key, qint64 fallback)
{
    const QString text = itemOf(query, key);
    return text.isEmpty() ? fallback : text.toLongLong();
}

} // namespace

TaskLink::TaskLink(const QString& taskPath, qint64 taskId, qint64 messageId, bool trailingSlash, int cluster,
                   qint64 parentId)
{
    QString linkPath = taskPath;
    if (trailingSlash && !linkPath.endsWith(QLatin1Char('/')))
        linkPath += QLatin1Char('/');
    QUrl link;
    link.setScheme(QStringLiteral("pellora"));
    link.setHost(QLatin1String(""));
    link.setPath(linkPath, QUrl::DecodedMode);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("tid"), QString::number(taskId));
    if (messageId > 0)
        query.addQueryItem(QStringLiteral("eid"), QString::number(messageId));
    if (cluster > 0)
        query.addQueryItem(QStringLiteral("cid"), QString::number(cluster));
    if (parentId != -2)
        query.addQueryItem(QStringLiteral("pid"), QString::number(parentId));
    link.setQuery(query);
    *this = fromUrl(link);
}

TaskLink TaskLink::fromUrl(const QUrl& link)
{
    TaskLink read;
    read.url = link;
    read.text = link.toString();
    read.path = link.path(QUrl::FullyDecoded);
    const QUrlQuery query(link);
    read.tid = numberOf(query, QStringLiteral("tid"), -2);
    read.eid = itemOf(query, QStringLiteral("eid")).isEmpty() ? numberOf(query, QStringLiteral("uid"), -2)
                                                              : numberOf(query, QStringLiteral("eid"), -2);
    read.cid = static_cast<int>(numberOf(query, QStringLiteral("cid"), 0));
    read.pid = numberOf(query, QStringLiteral("pid"), -2);
    return read;
}

WebLinks webLinksOf(const QList<QUrl>& links, const QString& base, const ClusterLookup& clusterOf)
{
    const auto cluster = [&](qint64 id, int kind) { return QString::number(clusterOf ? clusterOf(id, kind) : 0); };
    QString prefix = base;
    if (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    const QUrl baseUrl = QUrl::fromEncoded(prefix.toUtf8());

    WebLinks web;
    for (const QUrl& link : links) {
        if (link.isEmpty())
            continue;
        const QStringList segments = link.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        Vimu::printDebug(3, qStringToVimuString(baseUrl.toString() + QLatin1Char(' ') + link.toString()));
        const QUrlQuery query(link);
        const qint64 task = numberOf(query, QStringLiteral("tid"), -2);
        QString taskCluster = itemOf(query, QStringLiteral("cid"));
        if (taskCluster.isEmpty())
            taskCluster = cluster(task, TaskObject);

        QString path;
        const QString page = itemOf(query, QStringLiteral("pageid"));
        if (!page.isEmpty()) {
            QString type = itemOf(query, QStringLiteral("pagetype"));
            if (type.isEmpty())
                type = QStringLiteral("myspace");
            path = QStringLiteral("/app/%1/").arg(type) + page + QLatin1Char('-') + cluster(page.toLongLong(), PageObject);
            const QString tab = itemOf(query, QStringLiteral("tabid"));
            if (!tab.isEmpty())
                path += QLatin1Char('/') + tab;
        } else {
            path = QStringLiteral("/app/browse");
            const QString parent = itemOf(query, QStringLiteral("pid"));
            if (parent.isEmpty())
                path += QLatin1Char('/') + QString::number(task) + QLatin1Char('-') + taskCluster;
            else if (parent.toLongLong() >= 1)
                path += QLatin1Char('/') + QString::number(parent.toLongLong()) + QLatin1Char('-') + taskCluster;
        }
        const QString message = itemOf(query, QStringLiteral("eid"));

        QUrl target = baseUrl;
        target.setPath(path, QUrl::DecodedMode);
        QUrlQuery items(baseUrl);
        if (task > 0)
            items.addQueryItem(QStringLiteral("tid"), QString::number(task) + QLatin1Char('-') + taskCluster);
        if (!message.isEmpty())
            items.addQueryItem(QStringLiteral("uid"), message);
        items.addQueryItem(QStringLiteral("app"), QStringLiteral("desktop"));
        target.setQuery(items);

        const QString text = QString::fromUtf8(target.toEncoded(QUrl::FullyEncoded));
        web.links.append(text);
        // Task names are the users' own texts ("R&D <b>"): both parts are escaped.
        web.anchors.append(QStringLiteral("<a href=\"%1\" target=\"_blank\">%2</a>")
                               .arg(text.toHtmlEscaped(), link.path(QUrl::FullyDecoded).toHtmlEscaped()));
        if (!segments.isEmpty())
            web.names.append(segments.last());
    }
    return web;
}

QString webLinksHtml(const WebLinks& web)
{
    return QStringLiteral("<html><body><!--StartFragment-->%1<!--EndFragment--></body></html>")
        .arg(web.anchors.join(QStringLiteral("<br>")));
}
