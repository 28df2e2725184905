// What the JSON-RPC driver's tests need of the server stand-in's JSON-RPC peer: its
// addresses (plain and TLS), a namespace of the test's own under which faults and call
// counts touch no other test, the peer's controls, and a TLS configuration that trusts a
// given authority.
//
//     const QString ns = JsRpcStandIn::uniqueNamespace();              // "/t/jsrpc-123-4"
//     login.setAddressList(JsRpcStandIn::loginUrl() + ns);             // ".../t/jsrpc-123-4/lapi/rpc.php"
//     JsRpcStandIn::fault(ns + "/dapi/rpc.php", {{"fault", "status"}, {"status", 500}});
//     EXPECT_EQ(JsRpcStandIn::calls(ns + "/lapi/rpc.php"), 1);
//     JsRpcStandIn::clusters(ns, {{"login_flags", QJsonObject{{"1", 256}}}});
#pragma once

#include "support/jsonrpc_testing.h"

#include <standin/env.h>

#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

#include <unistd.h>

#include <atomic>
#include <string>

namespace JsRpcStandIn {

inline const StandIn::Env& env()
{
    return StandIn::Env::get();
}

inline QString value(const char* key)
{
    return QString::fromStdString(env()[key]);
}

inline QString base(const char* portKey, bool tls)
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(tls ? "https" : "http").arg(env().port(portKey));
}

inline QString loginUrl(bool tls = false)
{
    return base(tls ? "STANDIN_LOGIN_TLS_PORT" : "STANDIN_LOGIN_PORT", tls);
}

inline QString clusterUrl(int cluster, bool tls = false)
{
    const std::string key = "STANDIN_CLUSTER" + std::to_string(cluster) + (tls ? "_TLS_PORT" : "_PORT");
    return base(key.c_str(), tls);
}

// "/t/jsrpc-<pid>-<n>": copies of a test running side by side never share one.
inline QString uniqueNamespace()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("/t/jsrpc-%1-%2").arg(::getpid()).arg(++counter);
}

// A POST of the object (a GET without one); the answer's body.
inline QByteArray httpCall(const QUrl& url, const QJsonObject* body)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply* reply = body ? manager.post(request, QJsonDocument(*body).toJson(QJsonDocument::Compact))
                                : manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(JsonRpcTest::kWaitMs, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(reply->isFinished() && reply->error() == QNetworkReply::NoError)
        << url.toString().toStdString() << ": " << reply->errorString().toStdString();
    const QByteArray answer = reply->readAll();
    delete reply;
    return answer;
}

inline QByteArray post(const QUrl& url, const QJsonObject& body)
{
    return httpCall(url, &body);
}

// One request to the peer's control paths.
inline QByteArray controlCall(const QString& path, const QJsonObject* body)
{
    return httpCall(QUrl(loginUrl() + path), body);
}

// The next `times` calls of the path (every one when negative) meet the fault: "status"
// (with "status" and "body"), "delay" ("seconds"), "nonjson", "array", "wrongid", "close".
inline void fault(const QString& path, QJsonObject order, int times = -1)
{
    order.insert("path", path);
    order.insert("times", times);
    controlCall(QStringLiteral("/_control"), &order);
}

inline int calls(const QString& path)
{
    return QJsonDocument::fromJson(controlCall(QStringLiteral("/_control/counts"), nullptr)).object()[path].toInt();
}

// How the account's clusters look to logins under the namespace: "login_flags" by cluster
// id and the "active" rows of the cluster-list server (tests/server/peer.py tells the keys).
inline void clusters(const QString& ns, QJsonObject order)
{
    order.insert("prefix", ns);
    controlCall(QStringLiteral("/_control/clusters"), &order);
}

inline void reset(const QString& prefix)
{
    const QJsonObject order{{"prefix", prefix}};
    controlCall(QStringLiteral("/_control/reset"), &order);
}

// Qt's defaults with the authority in the file as the only one trusted.
inline QSslConfiguration trusting(const QString& caFile)
{
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setCaCertificates(QSslCertificate::fromPath(caFile));
    return ssl;
}

} // namespace JsRpcStandIn
