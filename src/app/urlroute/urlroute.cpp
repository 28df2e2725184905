#include "urlroute.h"

#include "loggedurl.h"

#include <QUrlQuery>

namespace {

// The product's web application and the maker's site; deployments under other names set
// "prefixRedirect" in the main configuration.
const char* const webAppPrefixes[] = {"https://app.pellora.test", "https://web.pellora.test",
                                      "https://my.pellora.test"};
const char* const makerPageAddress = "https://www.pellora.test/cr_kesta.php";
const char* const redirectPath = "/dapi/redirect.php";

int portOf(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
}

bool sameServer(const QUrl& url, const QUrl& prefix)
{
    return url.isValid() && prefix.isValid() && !prefix.host().isEmpty()
           && url.scheme().compare(prefix.scheme(), Qt::CaseInsensitive) == 0
           && url.host().compare(prefix.host(), Qt::CaseInsensitive) == 0 && portOf(url) == portOf(prefix);
}

QString queryValue(const QUrlQuery& query, const char* key)
{
    return query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
}

} // namespace

WebLinkHosts WebLinkHosts::product(const QString& redirectPrefix)
{
    WebLinkHosts hosts;
    for (const char* prefix : webAppPrefixes)
        hosts.appPrefixes.append(QLatin1String(prefix));
    if (!redirectPrefix.trimmed().isEmpty())
        hosts.appPrefixes.append(redirectPrefix.trimmed());
    hosts.makerPage = QLatin1String(makerPageAddress);
    return hosts;
}

bool urlHasPrefix(const QUrl& url, const QUrl& prefix)
{
    if (!sameServer(url, prefix))
        return false;
    QString base = prefix.adjusted(QUrl::NormalizePathSegments).path();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QString path = url.adjusted(QUrl::NormalizePathSegments).path();
    return base.isEmpty() || path == base || path.startsWith(base + QLatin1Char('/'));
}

bool isInternalWebLink(const QUrl& url, const WebLinkHosts& hosts)
{
    if (!url.isValid())
        return false;
    const QUrl maker(hosts.makerPage);
    if (sameServer(url, maker) && url.adjusted(QUrl::NormalizePathSegments).path() == maker.path())
        return true;
    if (!QUrlQuery(url).hasQueryItem(QStringLiteral("tid")))
        return false;
    for (const QString& text : hosts.appPrefixes) {
        const QUrl prefix(text);
        if (urlHasPrefix(url, prefix))
            return true;
        if (sameServer(url, prefix) && url.adjusted(QUrl::NormalizePathSegments).path() == QLatin1String(redirectPath))
            return true;
    }
    return false;
}

bool supportChatRecent(long long lastOpened, long long now)
{
    return lastOpened > 0 && now - lastOpened < supportChatRecentSeconds;
}

UrlRouter::UrlRouter(UrlEffects& effects, WebLinkHosts hosts, QString& pendingUrl, QString& pendingServerUrl)
    : zFx(effects), zHosts(std::move(hosts)), zPendingUrl(pendingUrl), zPendingServerUrl(pendingServerUrl)
{
}

QString UrlRouter::unquoted(const QString& text)
{
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        return text.mid(1, text.size() - 2);
    return text;
}

QUrl UrlRouter::parse(const QString& unquotedText)
{
    QUrl url = QUrl::fromEncoded(unquotedText.toUtf8());
    if (url.toString().isEmpty())
        url = QUrl(unquotedText, QUrl::TolerantMode);
    return url;
}

void UrlRouter::setUrl(QString text, Origin origin)
{
    zFx.log(QStringLiteral("'input url %1'").arg(loggedUrl(text)));
    text = unquoted(text);
    if (text.isEmpty())
        return;
    const QUrl url = parse(text);
    const QUrlQuery query(url);

    if (query.hasQueryItem(QStringLiteral("db_host"))) {
        if (origin == Web) {
            zFx.log(QStringLiteral("A web link does not switch servers: %1").arg(loggedUrl(text)));
            return;
        }
        // The password of a link is never used: it does not even travel on.
        const QString link = withoutQueryItems(text, {QStringLiteral("pwd")});
        if (!zFx.hasConnection()) {
            zPendingServerUrl = link;
            return;
        }
        zSwitchServer(link, parse(link));
        return;
    }

    if (query.hasQueryItem(QStringLiteral("filepath")) && query.hasQueryItem(QStringLiteral("fview"))) {
        const QString path = zFx.mapDirectoryPath(queryValue(query, "filepath"));
        zFx.log(QStringLiteral("Open %1 file from url").arg(path));
        if (zFx.fileExists(path)) {
            if (queryValue(query, "fview") == QLatin1String("browse"))
                zFx.openInBrowseViewer(path);
            else
                zFx.openWithAssignedViewer(path);
        } else {
            zFx.fileNotFound(path);
        }
        if (!zFx.hasMainWindow())
            zFx.endRun();
        return;
    }

    if (zPendingUrl.isEmpty())
        zPendingUrl = text;
    zFx.log(QStringLiteral("go to url %1").arg(loggedUrl(zPendingUrl)));
    if (!zPendingUrl.isEmpty() && zFx.hasMainWindow() && zFx.hasSession()) {
        const QString target = zPendingUrl;
        zPendingUrl.clear();
        zFx.navigate(target);
    }
    zFx.showWindow();
}

void UrlRouter::openUrl(const QUrl& url)
{
    Origin origin = Program;
    if (url.scheme().contains(QLatin1String("http"), Qt::CaseInsensitive)) {
        if (!isInternalWebLink(url, zHosts)) {
            zFx.openInSystemBrowser(url);
            return;
        }
        origin = Web;
    }
    if (QUrlQuery(url).hasQueryItem(QStringLiteral("ht"))) {
        zFx.openWebSearch(url);
        return;
    }
    setUrl(QString::fromUtf8(url.toEncoded()), origin);
}

void UrlRouter::applyPendingServerUrl()
{
    if (zPendingServerUrl.isEmpty() || !zFx.hasConnection())
        return;
    const QString link = zPendingServerUrl;
    zPendingServerUrl.clear();
    zSwitchServer(link, parse(link));
}

void UrlRouter::zSwitchServer(const QString& link, const QUrl& url)
{
    const QUrlQuery query(url);
    const QString host = queryValue(query, "db_host");
    bool numeric = false;
    const int port = queryValue(query, "db_port").toInt(&numeric);
    // Only a host with a usable port moves the connection; anything else at most names the user.
    if (!host.isEmpty() && numeric && port > 0 && port < 65536 && !zFx.isCurrentServer(host, port)
        && !zFx.confirmServerSwitch(host, port)) {
        zFx.log(QStringLiteral("The server switch to %1:%2 was declined").arg(host).arg(port));
        return;
    }
    if (zFx.applyServerUrl(link) && zFx.hasSession())
        zFx.logoff();
}
