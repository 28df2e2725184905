// Links of cached tasks, messages and pages, and the web links put on the clipboard.
#include "cachemanager.h"

#include "taskrow.h"

#include "connection/serverconnection.h"
#include "engine/vimuqt.h"

#include <vimu/log.h>

#include <QClipboard>
#include <QMimeData>
#include <QUrlQuery>

namespace {

constexpr int MessageTaskColumn = 11;
constexpr int TaskObject = 17;

} // namespace

int CacheManager::clusterOf(qint64 id, int kind) const
{
    if (clusterLookup)
        return clusterLookup(id, kind);
    return zConnection ? zConnection->clusterOf(static_cast<quint64>(id), kind) : 0;
}

QUrl CacheManager::makeTaskUrlFromPath(const QString& path, qint64 task, qint64 parent, bool trailingSlash,
                                       qint64 messageId) const
{
    return TaskLink(path, task, messageId, trailingSlash, clusterOf(task, TaskObject), parent).url;
}

QUrl CacheManager::makeTaskUrl(const RowRef& row, bool trailingSlash, qint64 messageId) const
{
    const QString path = cellOf(row, TaskCol::Path).toString() + cellOf(row, TaskCol::Name).toString();
    const QVariant parent = cellOf(row, TaskCol::ParentId);
    return makeTaskUrlFromPath(path, cellOf(row, TaskCol::Id).toLongLong(), parent.isValid() ? parent.toLongLong() : -2,
                               trailingSlash, messageId);
}

QUrl CacheManager::taskUrl(int id, bool trailingSlash, qint64 messageId) const
{
    const RowRef row = taskRowCache->row(id);
    return ~row ? makeTaskUrl(row, trailingSlash, messageId) : QUrl();
}

QList<QUrl> CacheManager::taskUrls(const QList<int>& ids, bool trailingSlash) const
{
    QList<QUrl> links;
    for (int id : ids) {
        const QUrl link = taskUrl(id, trailingSlash, -2);
        if (!link.isEmpty())
            links.append(link);
    }
    return links;
}

QList<QUrl> CacheManager::messageUrls(const QList<int>& ids)
{
    QList<QUrl> links;
    for (int id : ids) {
        const RowRef row = messageRows->row(id);
        if (!row)
            continue;
        const int task = localId(cellOf(row, MessageTaskColumn).toLongLong());
        const QUrl link = taskUrl(task, false, idMap->serverId(id));
        if (!link.isEmpty())
            links.append(link);
    }
    return links;
}

QUrl CacheManager::pageUrl(const QString& type, int page, const QString& tab, const QString& path, int task) const
{
    if (type.isEmpty() || page <= 0)
        return QUrl();
    QUrl link = taskUrl(task, false, -2);
    QUrlQuery query(link);
    query.addQueryItem(QStringLiteral("pagetype"), type);
    query.addQueryItem(QStringLiteral("pageid"), QString::number(idMap->serverId(page)));
    if (!tab.isEmpty())
        query.addQueryItem(QStringLiteral("tabid"), tab);
    if (!path.isEmpty())
        link.setPath(path, QUrl::DecodedMode);
    link.setQuery(query);
    return link;
}

QString CacheManager::copyUrlsToClipboard(const QList<QUrl>& links, bool namesAsText) const
{
    const WebLinks web = webLinksOf(links, webPrefix, [this](qint64 id, int kind) { return clusterOf(id, kind); });
    if (web.anchors.isEmpty())
        return QString();
    const QString text = web.links.join(QLatin1Char('\n'));
    const QString html = webLinksHtml(web);
    Vimu::printInfo(qStringToVimuString(QStringLiteral("Copy urls %1").arg(text)));
    auto* data = new QMimeData;
    data->setText(namesAsText ? web.names.join(QLatin1Char('\n')) : text);
    data->setHtml(html);
    if (QClipboard* board = appClipboard())
        board->setMimeData(data, QClipboard::Clipboard);
    else
        delete data;
    return html;
}
