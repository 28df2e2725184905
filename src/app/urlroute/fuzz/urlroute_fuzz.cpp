// Arbitrary link texts through the link routing, up to the action it chooses, with every
// effect replaced by a recorder. The first byte sets the state the router sees (connection,
// session, main window, the user's answer, what the connection reports, a present file) and
// whether the text arrives as a link text or through the scheme handler.
//
// What must hold: a web link never reaches the connection; the connection never gets a
// password; a server other than the current one is asked for first; a log-off follows only a
// reported change with a live session; navigation happens only with a main window and a
// session; only web links go to the system browser; no log line keeps a password value.
#include "loggedurl.h"
#include "urlroute.h"

#include <QUrlQuery>

#include <cstddef>
#include <cstdint>

namespace {

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

struct EndOfRun {};

struct Recorder : UrlEffects {
    std::uint8_t flags = 0;
    QStringList logLines;
    QStringList applied;
    int asked = 0;
    int logoffs = 0;
    int navigations = 0;
    int browsers = 0;
    bool lastApplyChanged = false;

    bool flag(int bit) const { return (flags >> bit) & 1; }
    void log(const QString& line) override { logLines.append(line); }
    bool hasConnection() override { return flag(0); }
    bool hasSession() override { return flag(0) && flag(1); }
    bool hasMainWindow() override { return flag(2); }
    bool isCurrentServer(const QString& host, int port) override { return host == QLatin1String("db.test") && port == 5432; }
    bool confirmServerSwitch(const QString& host, int port) override
    {
        check(!host.isEmpty() && port > 0 && port < 65536);
        ++asked;
        return flag(3);
    }
    bool applyServerUrl(const QString& link) override
    {
        check(hasConnection());
        check(!QUrlQuery(UrlRouter::parse(link)).hasQueryItem(QStringLiteral("pwd")));
        applied.append(link);
        lastApplyChanged = flag(4);
        return lastApplyChanged;
    }
    void logoff() override
    {
        check(lastApplyChanged && hasSession());
        ++logoffs;
    }
    QString mapDirectoryPath(const QString& path) override { return path; }
    bool fileExists(const QString&) override { return flag(5); }
    void openInBrowseViewer(const QString&) override { check(flag(5)); }
    void openWithAssignedViewer(const QString&) override { check(flag(5)); }
    void fileNotFound(const QString&) override { check(!flag(5)); }
    void endRun() override
    {
        check(!hasMainWindow());
        throw EndOfRun();
    }
    void navigate(const QString&) override
    {
        check(hasMainWindow() && hasSession());
        ++navigations;
    }
    void showWindow() override {}
    void openWebSearch(const QUrl&) override {}
    void openInSystemBrowser(const QUrl& url) override
    {
        check(url.scheme().contains(QLatin1String("http"), Qt::CaseInsensitive));
        ++browsers;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    Recorder fx;
    fx.flags = data[0];
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    QString pendingUrl;
    QString pendingServerUrl;
    UrlRouter router(fx, WebLinkHosts::product(QStringLiteral("https://corp.test/app")), pendingUrl, pendingServerUrl);
    const bool viaHandler = fx.flag(6);
    QUrl url;
    try {
        if (viaHandler) {
            url = QUrl::fromEncoded(text.toUtf8());
            router.openUrl(url);
        } else {
            router.setUrl(text);
        }
        router.applyPendingServerUrl();
    } catch (const EndOfRun&) {
    }
    const bool webLink = viaHandler && url.scheme().contains(QLatin1String("http"), Qt::CaseInsensitive);
    if (webLink)
        check(fx.applied.isEmpty() && fx.asked == 0 && fx.logoffs == 0);
    else
        check(fx.browsers == 0);
    check(fx.asked <= 1 && fx.applied.size() <= 1);
    if (!fx.hasConnection())
        check(fx.applied.isEmpty());
    check(!QUrlQuery(UrlRouter::parse(pendingServerUrl)).hasQueryItem(QStringLiteral("pwd")));
    // A password value of the input, long enough to be told from the rest, never reaches the log.
    const QUrl parsed = UrlRouter::parse(UrlRouter::unquoted(text));
    const QString secret = QUrlQuery(parsed).queryItemValue(QStringLiteral("pwd"), QUrl::FullyEncoded);
    if (secret.size() >= 8 && !secret.contains(QLatin1Char('*')) && text.count(secret) == 1)
        for (const QString& line : std::as_const(fx.logLines))
            check(!line.contains(secret));
    return 0;
}
