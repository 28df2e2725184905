// What the server connection's tests share: a main configuration aimed at the stand-in
// (its database with the web role and key, its login server under a namespace of the
// test's own), the program around the connection with scripted answers (the relogin
// request, message boxes, the clock), and a login window that records what it is told.
//
//     ConnectionTest::Harness h;                      // configuration and hooks
//     ServerConnection c(ServerConnection::Rpc);
//     c.setHooks(&h);
//     h.viaLoginServers();                            // or h.database() for mode 0
//     c.setClusters(c.login("demo", "demo", {}));
//
//     ConnectionTest::Connected s;                    // the same, with the login routine
//     s.signIn(ConnectionTest::demo());
#pragma once

#include "support/jsrpc_standin.h"
#include "support/requesttest.h"

#include "connection/connectionhooks.h"
#include "connection/serverconnection.h"
#include "engine/vimuqt.h"

#include <mainconf.h>

#include <QDateTime>
#include <QList>
#include <QStringList>

namespace ConnectionTest {

inline Vimu::String vs(const QString& text)
{
    return qStringToVimuString(text);
}

inline QString env(const char* key)
{
    return JsRpcStandIn::value(key);
}

class Harness : public ConnectionHooks {
public:
    Harness()
    {
        RequestTest::app();
        MainConf::Conf& profile = root.currentAccount();
        profile.db.address.xSet(vs(QStringLiteral("127.0.0.1:%1").arg(env("STANDIN_PGPORT"))));
        profile.db.name.xSet(vs(env("STANDIN_DB1")));
        profile.db.webRole.xSet(vs(env("STANDIN_WEB_ROLE")));
        profile.db.webPassword.xSet(vs(env("STANDIN_WEB_PASSWORD")));
        profile.db.serverKey.xSet(vs(env("STANDIN_KEY")));
        viaLoginServers();
    }
    ~Harness() override { JsRpcStandIn::reset(ns); }

    // JSON-RPC through the login servers (a list: never taken for a direct endpoint).
    void viaLoginServers()
    {
        MainConf::Conf& profile = root.currentAccount();
        profile.useDbAddress.xSet(false);
        profile.useRpcAddress.xSet(false);
        const QString login = JsRpcStandIn::loginUrl() + ns;
        root.rpc.address.xSet(vs(login + QLatin1Char(';') + login));
        root.rpc.hbqUrl.xSet(vs(login + QStringLiteral("/capi/rpc.php")));
    }
    // JSON-RPC straight to cluster 1.
    void direct()
    {
        viaLoginServers();
        MainConf::Conf& profile = root.currentAccount();
        profile.useRpcAddress.xSet(true);
        profile.rpcAddress.xSet(vs(JsRpcStandIn::clusterUrl(1) + ns + QStringLiteral("/dapi/rpc.php")));
    }
    // Direct PostgreSQL.
    void database()
    {
        MainConf::Conf& profile = root.currentAccount();
        profile.useDbAddress.xSet(true);
        profile.useRpcAddress.xSet(false);
    }

    MainConf::Root& mainConf() override { return root; }
    int reloginRequest(const QString& value, const QString& label, const QString& message) override
    {
        requests.append(QStringList{value, label, message});
        return answers.isEmpty() ? 0 : answers.takeFirst();
    }
    QDateTime reloginLastActivated() override { return lastAnswer; }
    void setReloginLastActivated(const QDateTime& when) override { lastAnswer = when; }
    QDateTime now() override { return clock; }
    std::optional<std::uint32_t> loginAddressSeed() override { return seed; }
    int messageBox(BoxKind kind, const QString& title, const QString& text, int, int defaultButton) override
    {
        boxes.append(QStringLiteral("%1|%2|%3").arg(kind).arg(title, text));
        return boxAnswer ? boxAnswer : defaultButton;
    }

    MainConf::Root root;
    QString ns = JsRpcStandIn::uniqueNamespace();
    QList<int> answers;
    QList<QStringList> requests;
    QDateTime lastAnswer;
    QDateTime clock = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    QStringList boxes;
    int boxAnswer = 0;
    std::optional<std::uint32_t> seed;
};

class RecordingLoginWindow : public LoginWindowLink {
public:
    void setConnection(ServerConnection* c) override { connection = c; }
    bool autoLogin() override { return autoResult; }
    int exec() override { return execResult; }
    void resetTestStates() override { ++resets; }
    bool setCurrentUser(const QString& u, const QString& p) override
    {
        if (u == user && (p.isEmpty() || p == password))
            return false;
        user = u;
        password = p;
        return true;
    }

    ServerConnection* connection = nullptr;
    bool autoResult = false;
    int execResult = 0;
    int resets = 0;
    QString user;
    QString password;
};

// A service account: login and password.
struct Account {
    QString login;
    QString password;
};

inline Account demo()
{
    return {env("STANDIN_DEMO_LOGIN"), env("STANDIN_DEMO_PASSWORD")};
}

inline Account admin()
{
    return {env("STANDIN_ADMIN_LOGIN"), env("STANDIN_ADMIN_PASSWORD")};
}

inline Account own(const PgTest::TempUser& user)
{
    return {QString::fromStdString(user.login), QString::fromStdString(user.password)};
}

// A connection with the harness's hooks; signIn runs the login window's routine.
struct Connected {
    Harness hooks;
    ServerConnection connection{ServerConnection::Rpc};

    Connected() { connection.setHooks(&hooks); }
    ~Connected() { connection.disconnect(); }

    void signIn(const Account& a, const Vimu::Ref<SavedSessions>& saved = {})
    {
        connection.setClusters(connection.login(a.login, a.password, saved));
        connection.checkApiVersion();
        ASSERT_TRUE(connection.refreshProfile(false));
    }
    // The sessions of the last login as the login window saves them.
    Vimu::Ref<SavedSessions> saved()
    {
        Vimu::Ref<SavedSessions> map(new SavedSessions);
        for (const ServerClusterRef& c : connection.rpcClusters())
            if (~c && c->clusterId != -1)
                map->insert(c->clusterId, SavedSessionEntry{c->rpcUrl, c->longToken, c->loginFlags});
        return map;
    }
};


} // namespace ConnectionTest
