// Link routing against a recorder of its effects: which action each link leads to, before and
// after login, and what the log keeps of it.

#include "loggedurl.h"
#include "urlroute.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QUrlQuery>

namespace {

// Writes every effect down as one line; the answers to the router's questions are settable.
struct Recorder : UrlEffects {
    QStringList actions;
    QStringList logLines;
    bool connection = true;
    bool session = true;
    bool mainWindow = true;
    bool answerYes = true;
    bool applyChanges = true;
    QString currentServer = QStringLiteral("db.pellora.test:45432");
    QSet<QString> files;

    void log(const QString& line) override { logLines.append(line); }
    bool hasConnection() override { return connection; }
    bool hasSession() override { return session; }
    bool hasMainWindow() override { return mainWindow; }
    bool isCurrentServer(const QString& host, int port) override
    {
        return QStringLiteral("%1:%2").arg(host).arg(port) == currentServer;
    }
    bool confirmServerSwitch(const QString& host, int port) override
    {
        actions.append(QStringLiteral("ask %1:%2").arg(host).arg(port));
        return answerYes;
    }
    bool applyServerUrl(const QString& link) override
    {
        actions.append(QStringLiteral("apply ") + link);
        return applyChanges;
    }
    void logoff() override { actions.append(QStringLiteral("logoff")); }
    QString mapDirectoryPath(const QString& path) override { return path; }
    bool fileExists(const QString& path) override { return files.contains(path); }
    void openInBrowseViewer(const QString& path) override { actions.append(QStringLiteral("browse ") + path); }
    void openWithAssignedViewer(const QString& path) override { actions.append(QStringLiteral("viewer ") + path); }
    void fileNotFound(const QString& path) override { actions.append(QStringLiteral("not found ") + path); }
    void endRun() override { actions.append(QStringLiteral("end")); }
    void navigate(const QString& link) override { actions.append(QStringLiteral("navigate ") + link); }
    void showWindow() override { actions.append(QStringLiteral("show")); }
    void openWebSearch(const QUrl& url) override { actions.append(QStringLiteral("search ") + url.toString()); }
    void openInSystemBrowser(const QUrl& url) override { actions.append(QStringLiteral("browser ") + url.toString()); }
};

struct Routing {
    Recorder fx;
    QString pendingUrl;
    QString pendingServerUrl;
    UrlRouter router{fx, WebLinkHosts::product(QStringLiteral("https://corp.test/app")), pendingUrl, pendingServerUrl};
};

struct LinkCase {
    const char* name;
    bool viaOpenUrl; // through the scheme handler (openUrl) rather than setUrl
    const char* link;
    QStringList actions;
};

} // namespace

TEST(UrlRoute, LinksLeadToTheirActions)
{
    const QString file = QStringLiteral("/data/plans/a b;rm -rf ~.pdf");
    const QString fileLink = QStringLiteral("pellora:/open?filepath=%1&fview=")
                                 .arg(QString::fromUtf8(QUrl::toPercentEncoding(file)));
    const QList<LinkCase> cases{
        {"program link", false, "pellora:/tasks/12", {"navigate pellora:/tasks/12", "show"}},
        {"quoted link", false, "\"pellora:/x\"", {"navigate pellora:/x", "show"}},
        {"scheme handler, program link", true, "pellora:/tasks/12", {"navigate pellora:/tasks/12", "show"}},
        {"web search tab", true, "pellora:/search?ht=abc", {"search pellora:/search?ht=abc"}},
        {"internal web link", true, "https://app.pellora.test/task?tid=5",
         {"navigate https://app.pellora.test/task?tid=5", "show"}},
        {"internal web search", true, "https://web.pellora.test/s?tid=5&ht=1",
         {"search https://web.pellora.test/s?tid=5&ht=1"}},
        {"web application without a task", true, "https://app.pellora.test/task",
         {"browser https://app.pellora.test/task"}},
        {"maker's page", true, "https://www.pellora.test/cr_kesta.php?a=1",
         {"navigate https://www.pellora.test/cr_kesta.php?a=1", "show"}},
        {"redirect page", true, "https://my.pellora.test/dapi/redirect.php?tid=3",
         {"navigate https://my.pellora.test/dapi/redirect.php?tid=3", "show"}},
        {"configured prefix", true, "https://corp.test/app/t?tid=1", {"navigate https://corp.test/app/t?tid=1", "show"}},
        {"external link", true, "https://example.test/page", {"browser https://example.test/page"}},
        // Host texts elsewhere in a link make nothing internal.
        {"host in the query", true, "https://other.test/?x=app.pellora.test&tid=1",
         {"browser https://other.test/?x=app.pellora.test&tid=1"}},
        {"host as a longer host's start", true, "https://app.pellora.test.evil.test/?tid=1",
         {"browser https://app.pellora.test.evil.test/?tid=1"}},
        {"host as user name", true, "https://app.pellora.test@evil.test/?tid=1",
         {"browser https://app.pellora.test@evil.test/?tid=1"}},
        {"other scheme", true, "http://app.pellora.test/?tid=1", {"browser http://app.pellora.test/?tid=1"}},
        {"other port", true, "https://app.pellora.test:8443/?tid=1", {"browser https://app.pellora.test:8443/?tid=1"}},
        {"prefix path as a longer segment", true, "https://corp.test/application?tid=1",
         {"browser https://corp.test/application?tid=1"}},
        {"maker's page path in the query", true, "https://evil.test/?u=/cr_kesta.php",
         {"browser https://evil.test/?u=/cr_kesta.php"}},
        {"redirect page on another host", true, "https://evil.test/dapi/redirect.php?tid=3",
         {"browser https://evil.test/dapi/redirect.php?tid=3"}},
        // A web link never switches servers, even one of the product's own.
        {"web link with a server", true, "https://app.pellora.test/?tid=1&db_host=evil.test&db_port=45432", {}},
        {"same server, new user", false, "pellora:/open?db_host=db.pellora.test&db_port=45432&usr=bob",
         {"apply pellora:/open?db_host=db.pellora.test&db_port=45432&usr=bob", "logoff"}},
        {"other server", false, "pellora:/open?db_host=other.test&db_port=5432&usr=bob&pwd=secret",
         {"ask other.test:5432", "apply pellora:/open?db_host=other.test&db_port=5432&usr=bob", "logoff"}},
        {"server link through the handler", true, "pellora:/open?pwd=secret&db_host=other.test&db_port=5432",
         {"ask other.test:5432", "apply pellora:/open?db_host=other.test&db_port=5432", "logoff"}},
        {"file, browse", false, "browse", {"browse " + file}},
        {"file, Browse", false, "Browse", {"viewer " + file}},
        {"file, other viewer", false, "pdf", {"viewer " + file}},
        {"missing file", false, "pellora:/open?filepath=/nowhere/x.txt&fview=browse", {"not found /nowhere/x.txt"}},
    };
    for (const LinkCase& c : cases) {
        Routing r;
        r.fx.files.insert(file);
        QString link = QString::fromUtf8(c.link);
        if (QByteArray(c.name).startsWith("file,"))
            link = fileLink + link;
        if (c.viaOpenUrl)
            r.router.openUrl(QUrl::fromEncoded(link.toUtf8()));
        else
            r.router.setUrl(link);
        EXPECT_EQ(r.fx.actions, c.actions) << c.name;
        EXPECT_TRUE(r.pendingUrl.isEmpty()) << c.name;
    }
}

TEST(UrlRoute, ServerLinksAskBeforeLeavingAndWaitForTheConnection)
{
    // Declined: nothing moves.
    Routing declined;
    declined.fx.answerYes = false;
    declined.router.setUrl(QStringLiteral("pellora:/open?db_host=evil.test&db_port=45432"));
    EXPECT_EQ(declined.fx.actions, QStringList{QStringLiteral("ask evil.test:45432")});

    // A change the connection does not report keeps the session.
    Routing unchanged;
    unchanged.fx.applyChanges = false;
    unchanged.router.setUrl(QStringLiteral("pellora:/open?db_host=other.test&db_port=45432"));
    EXPECT_EQ(unchanged.fx.actions.last(), QStringLiteral("apply pellora:/open?db_host=other.test&db_port=45432"));

    // Before login the link waits, without its password, and asks once the connection exists.
    Routing early;
    early.fx.connection = false;
    early.fx.session = false;
    early.router.setUrl(QStringLiteral("\"pellora:/open?db_host=other.test&pwd=s3cret&db_port=45433\""));
    EXPECT_TRUE(early.fx.actions.isEmpty());
    EXPECT_EQ(early.pendingServerUrl, QStringLiteral("pellora:/open?db_host=other.test&db_port=45433"));
    early.fx.connection = true;
    early.router.applyPendingServerUrl();
    EXPECT_EQ(early.fx.actions, (QStringList{QStringLiteral("ask other.test:45433"),
                                             QStringLiteral("apply pellora:/open?db_host=other.test&db_port=45433")}));
    EXPECT_TRUE(early.pendingServerUrl.isEmpty());
}

TEST(UrlRoute, NavigationWaitsForTheSessionAndFilesEndAnEarlyRun)
{
    Routing r;
    r.fx.session = false;
    r.router.setUrl(QStringLiteral("pellora:/first"));
    r.router.setUrl(QStringLiteral("pellora:/second"));
    EXPECT_EQ(r.pendingUrl, QStringLiteral("pellora:/first"));
    EXPECT_EQ(r.fx.logLines.filter(QStringLiteral("go to url pellora:/first")).size(), 2);
    EXPECT_EQ(r.fx.actions, (QStringList{QStringLiteral("show"), QStringLiteral("show")}));
    r.fx.session = true;
    r.router.setUrl(QStringLiteral("/"));
    EXPECT_EQ(r.fx.actions.at(2), QStringLiteral("navigate pellora:/first"));
    EXPECT_TRUE(r.pendingUrl.isEmpty());

    // Before the main window a file link ends the run, found or not.
    Routing early;
    early.fx.mainWindow = false;
    early.router.setUrl(QStringLiteral("pellora:/open?filepath=/nowhere&fview=x"));
    EXPECT_EQ(early.fx.actions, (QStringList{QStringLiteral("not found /nowhere"), QStringLiteral("end")}));
}

TEST(UrlRoute, NoLogLineHoldsASecret)
{
    const QStringList links{
        QStringLiteral("pellora:/open?db_host=other.test&db_port=5432&usr=ann&pwd=Secret1"),
        QStringLiteral("\"pellora:/open?PWD=Secret1&db_host=other.test&db_port=5432\""),
        QStringLiteral("pellora:/x?p%77d=Secret1&token=Secret1"),
        QStringLiteral("pellora:/x y?a=1&pwd=Secret1#frag?token=Secret1"),
        QStringLiteral("http://[broken?pwd=Secret1"),
        QStringLiteral("pellora:/x?usr=a&pwd=?Secret1?&db_host=other.test&db_port=5432"),
    };
    for (const QString& link : links) {
        for (bool connected : {false, true}) {
            Routing r;
            r.fx.connection = connected;
            r.fx.session = connected;
            r.router.setUrl(link);
            r.router.applyPendingServerUrl();
            ASSERT_FALSE(r.fx.logLines.isEmpty());
            for (const QString& line : r.fx.logLines + r.fx.actions.filter(QStringLiteral("apply")))
                EXPECT_FALSE(line.contains(QStringLiteral("Secret1"))) << line.toStdString();
        }
    }
    EXPECT_EQ(loggedUrl(QStringLiteral("pellora:/x?usr=a&pwd=b&token=c")), QStringLiteral("pellora:/x?usr=a&pwd=***&token=***"));
    EXPECT_EQ(withoutQueryItems(QStringLiteral("pellora:/x?pwd=b&usr=a"), {QStringLiteral("pwd")}),
              QStringLiteral("pellora:/x?usr=a"));
    EXPECT_EQ(withoutQueryItems(QStringLiteral("pellora:/x?pwd=b"), {QStringLiteral("pwd")}), QStringLiteral("pellora:/x"));
    EXPECT_EQ(loggedUrl(QStringLiteral("pellora:/x?usr=a")), QStringLiteral("pellora:/x?usr=a"));
}

TEST(UrlRoute, SupportChatCountsAsRecentForThreeDays)
{
    const long long now = 1'800'000'000;
    EXPECT_FALSE(supportChatRecent(0, now));
    EXPECT_TRUE(supportChatRecent(now - 60, now));
    EXPECT_TRUE(supportChatRecent(now - supportChatRecentSeconds + 1, now));
    EXPECT_FALSE(supportChatRecent(now - supportChatRecentSeconds, now));
    EXPECT_FALSE(supportChatRecent(now - 4 * 86400, now));
}
