// The login: the choice of backend, the JSON-RPC login with its relogin dialogue, the
// direct database login with its parameters, certificates and proxies, and the handshake
// that follows every login.
#include "connection/serverconnection.h"

#include "connection/connection_p.h"

#include "catalogue/query.h"
#include "connection/serverlist.h"
#include "engine/pg/sqlbase.h"
#include "engine/rpc/rpcbase.h"
#include "engine/vimuqt.h"

#include <mainconf.h>
#include <zostatistics.h>

#include <vimu/log.h>
#include <vimu/netaddr.h>
#include <vimu/netssl.h>
#include <vimu/path.h>
#include <vimu/sysinfo.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkProxy>

#include <algorithm>

using namespace ConnectionPrivate;

namespace {

const QString recoveryLogin = QStringLiteral("zu_zidezidozed");
const QString directoryLogin = QStringLiteral(".");
// Where a user of an obsolete server finds a client that still speaks its API.
const char* const productSite = "https://www.pellora.test";

QNetworkProxy networkProxy(QNetworkProxy::ProxyType type, const QString& host, int port, const QString& user,
                           const QString& password)
{
    return QNetworkProxy(type, host, static_cast<quint16>(port), user, password);
}

} // namespace

QString ServerConnection::normalizedLogin(const QString& login)
{
    return login.toLower().simplified();
}

int ServerConnection::loginMode(const MainConf::Conf& profile, const QString& login)
{
    if (login == directoryLogin || login == recoveryLogin)
        return Database;
    if (profile.useDbAddress.xGet() && !profile.useRpcAddress.xGet())
        return Database;
    return Rpc;
}

QList<ServerClusterRef> ServerConnection::login(const QString& login, const QString& password,
                                                const Vimu::Ref<SavedSessions>& saved)
{
    const int mode = loginMode(profileConf(), login);
    setMode(mode);
    if (mode == Database)
        return databaseConnectionString(login, password, saved);
    const QList<ServerClusterRef> list = loginSteps(login, password, saved);
    if (list.isEmpty())
        throw Vimu::Error(Vimu::Error::codeAccessDenied, vs(tr("User login or password is invalid")));
    return list;
}

bool ServerConnection::loginWithDialog(bool automatic)
{
    if (!zLoginWindow)
        return false;
    if (automatic)
        return zLoginWindow->autoLogin();
    return zLoginWindow->exec() == 1;
}

QList<ServerClusterRef> ServerConnection::loginSteps(const QString& login, const QString& password,
                                                     const Vimu::Ref<SavedSessions>& saved)
{
    RpcBase* rpc = dynamic_cast<RpcBase*>(backend.obj());
    if (!rpc)
        throw Vimu::Error(Vimu::Error::codeNetConnOffline, "The JSON-RPC backend is missing");
    MainConf::Root& root = conf();
    const MainConf::Conf& profile = profileConf();

    // Only the login is normalised: a password is taken as typed, blanks and all.
    const QString user = normalizedLogin(login);

    rpc->setAddress(qs(root.rpc.address.xGet()));
    rpc->setAddressSeed(zHooks ? zHooks->loginAddressSeed() : std::nullopt);
    rpc->setConnectTimeout(static_cast<unsigned>(root.rpc.timeout.xGet()));

    const QString endpoint = rpcUrl();
    const bool direct = !endpoint.isEmpty();
    int directCluster = direct ? builtInClusterOfRpcUrl(endpoint) : 0;

    Vimu::Ref<SavedSessions> sessions(new SavedSessions);
    QStringList listed;
    if (password.isEmpty() && ~saved) {
        for (auto it = saved->cbegin(); it != saved->cend(); ++it) {
            if (direct) {
                if (it.value().rpcUrl == endpoint) {
                    sessions->insert(it.key(), it.value());
                    listed.append(it.value().rpcUrl);
                    directCluster = it.key();
                    break;
                }
            } else if (it.key() != 0) {
                sessions->insert(it.key(), it.value());
                listed.append(it.value().rpcUrl);
            }
        }
    }
    if (direct && !sessions->contains(directCluster)) {
        sessions->insert(directCluster, SavedSessionEntry{endpoint, QString(), 0});
        listed.append(endpoint);
    }
    if (!listed.isEmpty())
        info(QStringLiteral("Direct connect to server(s): ") + listed.join(QLatin1Char(';')));
    else
        info(QStringLiteral("Connect to server(s): ") + qs(root.rpc.address.xGet()));

    rpc->setConnectTimeout(static_cast<unsigned>(root.rpc.timeout.xGet()));
    QNetworkProxy proxy(QNetworkProxy::NoProxy);
    if (profile.useProxy.xGet()) {
        info(QStringLiteral("Use proxies:\nHTTP %1\nSOCKS %2")
                 .arg(qs(profile.httpProxy.address.xGet()), qs(profile.proxy.address.xGet())));
        int port = 0;
        const QString httpHost = hostOf(qs(profile.httpProxy.address.xGet()), &port);
        if (!httpHost.isEmpty()) {
            proxy = networkProxy(QNetworkProxy::HttpProxy, httpHost, port, qs(profile.httpProxy.user.xGet()),
                                 qs(profile.httpProxy.password.xGet()));
        } else {
            const QString socksHost = hostOf(qs(profile.proxy.address.xGet()), &port);
            if (!socksHost.isEmpty())
                proxy = networkProxy(QNetworkProxy::Socks5Proxy, socksHost, port, qs(profile.proxy.user.xGet()),
                                     qs(profile.proxy.password.xGet()));
        }
    }
    rpc->setProxy(proxy.type(), vs(proxy.hostName()), proxy.port(), vs(proxy.user()), vs(proxy.password()));
    QNetworkProxy::setApplicationProxy(proxy);

    QList<ServerClusterRef> list;
    try {
        RpcCredentialsRef account(new RpcCredentials);
        account->login = user;
        account->password = password;
        if (!sessions->isEmpty())
            account->savedSessions = sessions;
        const ServerListRef result = rpc->queryServers(account, direct ? 0 : 1);
        if (~result) {
            list = result->clusters;
            // The cluster-list server's entry is no cluster of the user's.
            const auto sessionClusters = std::count_if(list.cbegin(), list.cend(), [](const ServerClusterRef& c) {
                return ~c && c->clusterId != -1;
            });
            const ClusterNotice* pending = nullptr;
            if (!result->notices.isEmpty()) {
                Vimu::printWarning(vs(QStringLiteral("There is %1 reason(s) to relogin").arg(result->notices.size())));
                for (const ClusterNoticeRef& reason : result->notices) {
                    if (!reason)
                        continue;
                    Vimu::printWarning(vs(QStringLiteral("Reason: , type: %1, server name : %2, cluster : %3")
                                              .arg(reason->kind, reason->text)
                                              .arg(reason->clusterId)));
                    const bool minor = reason->kind == QLatin1String("lid_depricated")
                                       || reason->kind == QLatin1String("old_login");
                    if (minor && sessionClusters == 1)
                        continue;
                    pending = reason.obj();
                }
            }
            if (pending)
                reloginDialogue(*pending);
        }
    } catch (const Vimu::Error& e) {
        Vimu::printError(e, Vimu::String("ServerConnection::login"));
        throw;
    }
    for (int i = 0; i < list.size(); ++i) {
        const ServerClusterRef& c = list[i];
        if (~c)
            info(QStringLiteral("Connect to server , number: %1, name : %2, host : %3, flags : %4")
                     .arg(i)
                     .arg(c->name, c->rpcUrl)
                     .arg(c->loginFlags));
    }
    return list;
}

void ServerConnection::reloginDialogue(const ClusterNotice& reason)
{
    if (!zHooks)
        return;
    const QDateTime last = zHooks->reloginLastActivated();
    if (last.isValid() && last.secsTo(zHooks->now()) <= 86400)
        return;

    QString message;
    QString value;
    QString label;
    if (reason.kind == QLatin1String("server_change")) {
        message = tr("Server policy has changed");
        value = reason.text;
        label = tr("Server");
    } else if (reason.kind == QLatin1String("server_new")) {
        message = tr("You have been added to a new team. To access projects, please re-login");
        value = reason.text;
        label = tr("Universe");
    } else if (reason.kind == QLatin1String("has_binded_account")) {
        message = tr("Your account is bound to your personal e-mail, but you signed in the traditional way. "
                     "Please sign in again with your e-mail");
        value = reason.email;
        label = tr("Email");
    } else if (reason.kind == QLatin1String("old_login")) {
        message = tr("Saved session uses obsolete data");
        value = reason.email;
        label = tr("Email");
    } else if (reason.kind == QLatin1String("lid_depricated")) {
        message = tr("Please sign in with your e-mail instead of your login name");
    }
    if (!message.isEmpty())
        message += QStringLiteral(".\n");
    message += tr("You can reset your password by clicking the button below");

    switch (zHooks->reloginRequest(value, label, message)) {
    case 0:
        zHooks->setReloginLastActivated(zHooks->now());
        return;
    case 1:
        throw Vimu::Error(Vimu::Error::codeAccessDenied, Vimu::String());
    case 2:
        if (resetPassword(reason.email)) {
            zHooks->messageBox(ConnectionHooks::Information, tr("Administrator"),
                               tr("New password has been sent to email %1").arg(reason.email), ConnectionHooks::Ok,
                               ConnectionHooks::Ok);
            throw Vimu::Error(Vimu::Error::codeAccessDenied, Vimu::String());
        }
        zHooks->messageBox(ConnectionHooks::Warning, tr("Administrator"),
                           tr("Password reset attempt failed. Try again later"), ConnectionHooks::Ok,
                           ConnectionHooks::Ok);
        return;
    default:
        return;
    }
}

// ---- Database parameters, certificates and proxies ----

Vimu::String ServerConnection::checkAddress(const Vimu::String& address, const QString& label)
{
    int port = 0;
    const Vimu::String host = Vimu::IpAddr::splitAddrStr(address, &port);
    if (host.isEmpty())
        throw Vimu::Error(1, vs(label + QStringLiteral(": ") + tr("host is empty")));
    if (port == 0)
        throw Vimu::Error(1, vs(label + QStringLiteral(": ") + tr("port is empty or 0")));
    return address;
}

QString ServerConnection::findCertificate(const QString& folder, const QString& name, const QString& tag,
                                          const QString& extension)
{
    const QDir dir(folder);
    const QString tagged = dir.filePath(name + QLatin1Char('.') + tag + QLatin1Char('.') + extension);
    if (QFileInfo::exists(tagged))
        return tagged;
    const QString plain = dir.filePath(name + QLatin1Char('.') + extension);
    if (QFileInfo::exists(plain))
        return plain;
    return QString();
}

namespace {

// A libpq option value in single quotes, its quotes and backslashes escaped.
QString pqQuoted(const QString& value)
{
    QString quoted = value;
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

QString ServerConnection::sslOptions(bool useSsl, const QString& certFolder)
{
    if (!useSsl)
        return QStringLiteral("sslmode=disable");
    const bool inFolder = !certFolder.isEmpty() && QFileInfo(certFolder).isDir();
    const auto find = [&](const char* name, const char* extension) {
        if (inFolder)
            return findCertificate(certFolder, QLatin1String(name), QStringLiteral("pg"), QLatin1String(extension));
        return qs(*Vimu::sslFindUserFile(Vimu::String(name), Vimu::String("pg"), Vimu::String(extension)));
    };
    const QString ca = find("ca", "crt");
    const QString cert = find("client", "crt");
    const QString key = find("client", "key");
    // With an authority the server's name is checked too; without one the link is
    // encrypted but its server unproven, which the log says.
    QString text = QStringLiteral("sslmode=") + (ca.isEmpty() ? QStringLiteral("require") : QStringLiteral("verify-full"));
    if (ca.isEmpty())
        Vimu::printWarning(Vimu::String("The database's certificate is not checked: no authority (ca.crt) was found"));
    else
        text += QStringLiteral(" sslrootcert=") + pqQuoted(ca);
    if (!cert.isEmpty() && !key.isEmpty())
        text += QStringLiteral(" sslcert=") + pqQuoted(cert) + QStringLiteral(" sslkey=") + pqQuoted(key);
    return text;
}

QList<ServerClusterRef> ServerConnection::databaseConnectionString(const QString& login, const QString& password,
                                                                   const Vimu::Ref<SavedSessions>& saved)
{
    SqlBase* sql = dynamic_cast<SqlBase*>(backend.obj());
    if (!sql)
        throw Vimu::Error(Vimu::Error::codeNetConnOffline, "The database backend is missing");
    const MainConf::Conf& profile = profileConf();
    const QString dbName = qs(profile.db.name.xGet());
    if (dbName.isEmpty())
        throw Vimu::Error(1, vs(tr("Database name is empty")));

    QNetworkProxy proxy(QNetworkProxy::NoProxy);
    if (profile.useProxy.xGet()) {
        info(QStringLiteral("Use proxies: SOCKS %1").arg(qs(profile.proxy.address.xGet())));
        const Vimu::String address = checkAddress(profile.proxy.address.xGet(), tr("Proxy"));
        sql->setProxy(true, qs(address), qs(profile.proxy.user.xGet()), qs(profile.proxy.password.xGet()));
        int port = 0;
        const QString host = hostOf(qs(address), &port);
        proxy = networkProxy(QNetworkProxy::Socks5Proxy, host, port, qs(profile.proxy.user.xGet()),
                             qs(profile.proxy.password.xGet()));
        const bool reserve = profile.secondaryProxy.address.xIsDefined()
                             || profile.proxy.address.xGet() == profile.proxy.address.xDefault();
        bool reserveSet = false;
        if (reserve) {
            try {
                const Vimu::String second = checkAddress(profile.secondaryProxy.address.xGet(), tr("Secondary Proxy"));
                sql->setProxy(false, qs(second), qs(profile.secondaryProxy.user.xGet()),
                              qs(profile.secondaryProxy.password.xGet()));
                reserveSet = true;
            } catch (const Vimu::Error& e) {
                Vimu::printError(e, Vimu::String("ServerConnection: the reserve proxy is not used"));
            }
        }
        if (!reserveSet)
            sql->setProxy(false, QString(), QString(), QString());
    } else {
        sql->setProxy(true, QString(), QString(), QString());
        sql->setProxy(false, QString(), QString(), QString());
    }
    QNetworkProxy::setApplicationProxy(proxy);

    sql->setConnectOptions(sslOptions(profile.db.useSSL.xGet(), qs(profile.db.certFolder.xGet())));

    const QString address = qs(checkAddress(profile.db.address.xGet(), tr("Database")));
    int port = 0;
    const QString host = hostOf(address, &port);
    const QString key = host + QLatin1Char(':') + dbName;
    const BuiltInServer* known = builtInServer(key);

    QString token;
    if (~saved) {
        if (known && saved->contains(known->cluster) && saved->value(known->cluster).rpcUrl == known->rpcUrl)
            token = saved->value(known->cluster).longToken;
        else if (saved->contains(0) && saved->value(0).rpcUrl == key)
            token = saved->value(0).longToken;
    }

    sql->setAddress(host);
    sql->setPort(static_cast<unsigned>(port));
    info(QStringLiteral("Database adress %1:%2").arg(host).arg(port));
    sql->setDatabaseName(dbName);
    if (login == recoveryLogin) {
        sql->setCredentials(login, password);
    } else {
        sql->setCredentials(qs(profile.db.webRole.xGet()), qs(profile.db.webPassword.xGet()));
        sql->setServerKey(qs(profile.db.serverKey.xGet()));
    }

    const bool reserve = profile.db.secondaryAddress.xIsDefined()
                         || profile.db.address.xGet() == profile.db.address.xDefault();
    bool reserveSet = false;
    if (reserve) {
        try {
            const QString second = qs(checkAddress(profile.db.secondaryAddress.xGet(), tr("Secondary Database")));
            int secondPort = 0;
            const QString secondHost = hostOf(second, &secondPort);
            sql->setReserveAddress(secondHost);
            sql->setReservePort(static_cast<unsigned>(secondPort));
            info(QStringLiteral("Reserve database address %1:%2").arg(secondHost).arg(secondPort));
            reserveSet = true;
        } catch (const Vimu::Error& e) {
            Vimu::printError(e, Vimu::String("ServerConnection: no reserve database"));
        }
    }
    if (!reserveSet) {
        sql->setReserveAddress(QString());
        sql->setReservePort(4294967295u);
    }

    const int timeout = profile.db.timeout.xGet();
    info(QStringLiteral("Connect to database: %1, host: %2, timeout: %3, using ssl is %4")
             .arg(dbName, address)
             .arg(timeout)
             .arg(profile.db.useSSL.xGet() ? QStringLiteral("true") : QStringLiteral("false")));
    sql->setIdleTimeout(static_cast<double>(timeout));
    sql->setConnectTimeout(static_cast<unsigned>(timeout));

    // The recovery role logs in as typed; only a service login is normalised.
    sql->connectTo(login == recoveryLogin ? login : normalizedLogin(login), password, token);
    info(QStringLiteral("Connection was successful: %1 host: %2").arg(dbName, address));

    ServerClusterRef entry(new ServerCluster);
    entry->clusterId = known ? known->cluster : 0;
    entry->rpcUrl = known ? known->rpcUrl : key;
    entry->token = QString::number(sql->sessionId());
    entry->longToken = qs(sql->sessionKeyText());
    return {entry};
}

// ---- The handshake ----

void ServerConnection::readBrands(const QByteArray& json, QMap<QString, QJsonObject>& brands)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    const QJsonArray array = document.array();
    for (const QJsonValue& element : array) {
        const QJsonObject object = element.toObject();
        const QJsonValue name = object.value(QStringLiteral("name"));
        if (name.isString())
            brands.insert(name.toString(), object);
    }
}

HandshakeAnswer ServerConnection::readHandshake(const SqlResult& result, const QString& brandFile)
{
    HandshakeAnswer answer;
    for (const SqlTableRef& table : result.tables) {
        if (!table || table->columns.isEmpty())
            continue;
        const QString first = table->columns.first();
        if (first == QLatin1String("versionApi")) {
            for (const SqlTable::RowRef& row : table->rows) {
                if (!row)
                    continue;
                const int v = row->value(0).toInt();
                const int c = row->value(1).toInt();
                info(QStringLiteral("Cluster %1 tolvare API Version: %2").arg(c).arg(v));
                // The lowest over every cluster, whatever the order of the rows.
                answer.minApiVersion = answer.hasVersion ? std::min(answer.minApiVersion, v) : v;
                answer.hasVersion = true;
            }
        } else if (first == QLatin1String("isServerPrimary")) {
            for (const SqlTable::RowRef& row : table->rows) {
                if (!row)
                    continue;
                const bool f = row->value(0).toBool();
                const int c = row->value(1).toInt();
                info(QStringLiteral("Cluster %1 is primary: %2").arg(c).arg(f ? "true" : "false"));
                answer.primaryFlags.insert(c, f);
                answer.hasPrimary = true;
            }
        } else if (first == QLatin1String("getBrandCustomization_json")) {
            for (const SqlTable::RowRef& row : table->rows) {
                if (!row)
                    continue;
                const QString text = row->value(0).toString();
                if (!text.isEmpty())
                    readBrands(text.toUtf8(), answer.brands);
            }
            if (answer.brands.isEmpty() && !brandFile.isEmpty()) {
                QFile file(brandFile);
                if (file.exists() && file.open(QIODevice::ReadOnly | QIODevice::Text))
                    readBrands(file.readAll(), answer.brands);
            }
        }
    }
    return answer;
}

void ServerConnection::requireAnswers(const HandshakeAnswer& answer)
{
    // A server that leaves an answer out is refused with that answer named, never quietly.
    if (!answer.hasVersion || answer.minApiVersion < 0)
        throw Vimu::Error(6106, vs(tr("The server did not answer %1").arg(QStringLiteral("versionApi"))));
    if (!answer.hasPrimary)
        throw Vimu::Error(6106, vs(tr("The server did not answer %1").arg(QStringLiteral("isServerPrimary"))));
}

QList<QString> ServerConnection::checkApiVersion()
{
    CSql::QueryRef query(new CSql::Query);
    query->addProcedure(13, ParamList());
    query->addProcedure(14, ParamList());
    query->addProcedure(15, ParamList());
    const SqlResult result = blockingQuery(query);
    if (~result.error) {
        Vimu::printError(result.error, Vimu::String("ServerConnection::checkApiVersion"));
        if (result.tables.empty())
            throw result.error;
    }

    const QString brandFile =
        QDir(qs(*Vimu::Path::userLocalConfigDir())).filePath(QStringLiteral("brands.json"));
    const HandshakeAnswer answer = readHandshake(result, brandFile);
    zMinApiVersion = answer.minApiVersion;
    zPrimaryFlags = QSharedPointer<QMap<int, bool>>(new QMap<int, bool>(answer.primaryFlags));

    requireAnswers(answer);

    QList<QString> names;
    if (!answer.brands.isEmpty()) {
        if (zHooks)
            names = zHooks->syncBrands(answer.brands);
        else
            names = answer.brands.keys();
    }

    Statistics::XmlStatistics& doc = *usageStatistics();
    const bool statistics = statisticsEnabled(doc);
    if (statistics)
        statisticsToday(doc).userData.tolvareApi.xSet(zMinApiVersion);

    info(QStringLiteral("Support Tolvare API Version %1").arg(supportedApiVersion));
    info(QStringLiteral("Min Tolvare API Version %1").arg(zMinApiVersion));
    if (zMinApiVersion < supportedApiVersion)
        throw Vimu::Error(1, vs(tr("Tolvare Database API is obsolete and incompatible with current client!\n"
                                   "Download an earlier version of the client.\n")
                                + QLatin1String(productSite)));

    if (statistics && !zPrimaryFlags->isEmpty())
        statisticsToday(doc).userData.isPrimaryServer.xSet(zPrimaryFlags->first());

    const unsigned platformWord = Vimu::SysInfo::osPlatform();
    const int platform = (((platformWord >> 6) & 1u) * 4 + ((platformWord >> 7) & 1u)) * 256;
    Param system = Param::null();
    try {
        system = Param(Vimu::Variant(Vimu::SysInfo::osDescription()));
    } catch (const Vimu::Error& e) {
        Vimu::printError(e, Vimu::String("ServerConnection: no system description"));
    }
    CSql::QueryRef logon(new CSql::Query);
    logon->addProcedure(1, ParamList() << Param(Vimu::Variant(platform)) << Param(Vimu::Variant(buildNumber))
                                       << Param::null() << system);
    sendNow(logon, "Do not at logon!");

    if (!zUpdateHub)
        zUpdateHub = ModelUpdateHubRef(new ModelUpdateHub);
    zUpdateHub->subscribeAll(-1, 10);
    return names;
}
