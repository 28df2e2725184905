// Link routing: which action a link of the program leads to, and the order of its steps.
// The decision needs neither widgets nor a session; everything it does reaches the world
// through UrlEffects, which the application implements (and a test or a fuzz target replaces
// by a recorder).
//
//     UrlRouter router(effects, WebLinkHosts::product(prefixRedirect), pendingUrl, pendingServerUrl);
//     router.openUrl(QUrl("https://app.pellora.test/t?tid=12"));   // internal: navigates
//     router.setUrl("pellora:/open?db_host=db.test&db_port=5432"); // asks, then switches
//
// A link's kinds, first match wins: "db_host" switches the server (never from a web link, never
// with the link's password, and to another host only after the user said yes); "filepath" with
// "fview" opens a file; anything else navigates the main window. Web links ("http", "https")
// stay in the program only when they point at the product's web application and name a task
// ("tid"); the others open in the system browser.
//
// GUI thread (the router keeps no lock).
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// The product's web addresses that count as its own.
struct WebLinkHosts {
    // The web application's host prefixes (scheme, host, port and a path prefix).
    QStringList appPrefixes;
    // The maker's fixed page: always internal.
    QString makerPage;

    // The product's own, with the main configuration's "prefixRedirect" added when it is set.
    static WebLinkHosts product(const QString& redirectPrefix);
};

// True when `url` is a link of the product's web application that stays in the program: the
// maker's page, or a link on one of the application's prefixes that names a task. Scheme,
// host, port and path prefix are compared as parsed, never as text found in the link.
bool isInternalWebLink(const QUrl& url, const WebLinkHosts& hosts);

// True when a link's address matches `prefix` (scheme, host, port; the path on a segment boundary).
bool urlHasPrefix(const QUrl& url, const QUrl& prefix);

// Three days: a support chat opened more recently opens again with the next session.
inline constexpr long long supportChatRecentSeconds = 259200;
// True when the chat was last opened (`lastOpened`, seconds since 1970; 0 for never) less
// than three days before `now`.
bool supportChatRecent(long long lastOpened, long long now);

// Everything a link can do; the application's form acts, a recorder only writes it down.
class UrlEffects {
public:
    virtual ~UrlEffects() = default;

    virtual void log(const QString& line) = 0;
    virtual bool hasConnection() = 0;
    // The connection has a live session.
    virtual bool hasSession() = 0;
    virtual bool hasMainWindow() = 0;
    // The connection's current server is this host and port.
    virtual bool isCurrentServer(const QString& host, int port) = 0;
    // Asks the user whether to leave the current server for this one.
    virtual bool confirmServerSwitch(const QString& host, int port) = 0;
    // Lets the connection take the link's server and user (the link holds no password);
    // true when something changed.
    virtual bool applyServerUrl(const QString& link) = 0;
    virtual void logoff() = 0;
    // The path through the external viewers' directory map.
    virtual QString mapDirectoryPath(const QString& path) = 0;
    virtual bool fileExists(const QString& path) = 0;
    // The viewer named "browse…", started with the path as its one argument.
    virtual void openInBrowseViewer(const QString& path) = 0;
    // The viewer the viewers configuration assigns to the file, the path as one argument.
    virtual void openWithAssignedViewer(const QString& path) = 0;
    virtual void fileNotFound(const QString& path) = 0;
    // A file link before the main window exists ends the run quietly; the application's
    // form throws the code-0 error that its start's caller takes as a quiet end.
    virtual void endRun() = 0;
    virtual void navigate(const QString& link) = 0;
    virtual void showWindow() = 0;
    virtual void openWebSearch(const QUrl& url) = 0;
    virtual void openInSystemBrowser(const QUrl& url) = 0;
};

class UrlRouter {
public:
    // Where a link came from: a web link never switches servers.
    enum Origin { Program, Web };

    // The pending texts belong to the caller (they outlive a router that is rebuilt).
    UrlRouter(UrlEffects& effects, WebLinkHosts hosts, QString& pendingUrl, QString& pendingServerUrl);

    void setHosts(WebLinkHosts hosts) { zHosts = std::move(hosts); }
    const WebLinkHosts& hosts() const { return zHosts; }

    // A link text of the program (command line, single-instance channel, file-open event).
    void setUrl(QString text, Origin origin = Program);
    // A link that the system or a widget opens ("pellora", "https", "http").
    void openUrl(const QUrl& url);
    // The server link that arrived before the connection existed, now that it does.
    void applyPendingServerUrl();

    // The link as it is parsed: quotes around it removed, encoded first, tolerant when that
    // gives nothing.
    static QString unquoted(const QString& text);
    static QUrl parse(const QString& unquotedText);

private:
    void zSwitchServer(const QString& link, const QUrl& url);

    UrlEffects& zFx;
    WebLinkHosts zHosts;
    QString& zPendingUrl;
    QString& zPendingServerUrl;
};
