#include "comport.h"

#include "appevents.h"

#include <channelpackets.h>

#include <vimu/log.h>
#include <vimu/netsend.h>
#include <vimu/netthread.h>
#include <vimu/sync.h>

#include <zovalues.h>

#include <QCoreApplication>
#include <QFile>
#include <QMutexLocker>

#include <atomic>
#include <pwd.h>
#include <unistd.h>

using Vimu::String;

namespace {

// The queue message that carries a notice to each connection's thread.
constexpr int msgNotice = 0x434f4d01;
const char* const checkUserPrefix = "CHECK_USER(";

class ChannelEvent : public QEvent {
public:
    ChannelEvent(int type, const QString& text) : QEvent(static_cast<QEvent::Type>(type)), text(text) {}
    QString text;
};

QString tr(const char* text)
{
    return QCoreApplication::translate("Comport", text);
}

using Channel::noticePacket;

// The running instance's side of one connection.
class ServerConn : public Vimu::NetConnection {
public:
    ServerConn(Comport* owner, const Vimu::NetParams::Connection& params)
        : NetConnection(true, true, params), zOwner(owner)
    {
        setMaxPacketLength(Comport::maxPacket);
    }

    void onAttach() override {}
    void onDetach() override {}
    void onTick() override {}
    void onExternalEvent(unsigned) override {}
    void onError(Spot, const Vimu::Error& error) override
    {
        if (error.code() != Vimu::Error::codeNetSuicide)
            Vimu::printDebug(3, String("Comport: ") + error.formatMsg());
    }
    void onDisconnect(bool) override {}

    void onConnect(bool) override
    {
        // Only this user's programs may speak to the instance; anyone else learns that the
        // port is taken and starts without a channel.
        const long long owner = loopbackSocketOwner(peerAddress().port(), address().port());
        if (owner >= 0 && owner != static_cast<long long>(geteuid())) {
            Vimu::printWarning(String("Comport: a program of user ") + String::number(owner)
                               + String(" is refused"));
            refuseOtherUser();
        }
    }

    void onMessage(const Vimu::Queue::Msg& msg) override
    {
        if (msg.id() != msgNotice)
            return;
        const Vimu::Queue::Payload& data = msg.data();
        const String text(reinterpret_cast<const unsigned char*>(data.constData()), data.length());
        try {
            sendData(noticePacket(msg.param(), text));
        } catch (const Vimu::Error& e) {
            Vimu::printDebug(3, String("Comport: notice not sent: ") + e.formatMsg());
            suicide();
        }
    }

    void onRecv(Vimu::NetReceiver& in) override
    {
        try {
            Channel::Request request;
            while (zReader.next(in, request)) {
                switch (request.type) {
                case Channel::OpenLink:
                    if (!openLink(toQString(request.text)))
                        return;
                    break;
                case Channel::SaveReview:
                    post(AppEvent::Review, toQString(request.text));
                    break;
                case Channel::ExportThumbnails:
                    post(AppEvent::Thumbnails, toQString(request.text));
                    break;
                case Channel::Quit:
                    post(AppEvent::ReqQuit, QString());
                    break;
                case Channel::Cluster:
                case Channel::ClusterAndDatabase: {
                    qint64 cluster = -1;
                    QString database;
                    zOwner->sessionValues(cluster, database);
                    sendData(Channel::clusterReply(request.type, cluster, toVimuString(database)));
                    break;
                }
                case Channel::Focus:
                    post(AppEvent::ReqFocus, QString());
                    break;
                }
            }
        } catch (const Vimu::Error& e) {
            if (e.code() == Vimu::Error::codeNetSuicide)
                throw;
            Vimu::printDebug(3, String("Comport: request refused: ") + e.formatMsg());
            try {
                const String text = e.code() == Vimu::Error::codeDefault ? toVimuString(tr(e.msg().utf8())) : e.msg();
                sendDataNonBlock(noticePacket(e.code(), text));
            } catch (const Vimu::Error& gone) {
                Vimu::printDebug(3, String("Comport: ") + gone.formatMsg());
            }
            suicide();
        }
    }

private:
    void post(int type, const QString& text)
    {
        QCoreApplication::postEvent(zOwner, new ChannelEvent(type, text));
    }

    void refuseOtherUser()
    {
        try {
            sendDataNonBlock(noticePacket(Comport::NoticeOtherUser, String("Users is compare")));
        } catch (const Vimu::Error& e) {
            Vimu::printDebug(3, String("Comport: ") + e.formatMsg());
        }
        suicide();
    }

    // False when the link names another user: the connection is closed then.
    bool openLink(QString text)
    {
        if (text.startsWith(QLatin1String(checkUserPrefix))) {
            const qsizetype close = text.indexOf(QLatin1Char(')'));
            const QString user = text.mid(11, close < 0 ? -1 : close - 11);
            if (user != Comport::processUser()) {
                Vimu::printError(String("Users is compare and quit this app"));
                refuseOtherUser();
                return false;
            }
            text = close < 0 ? QString() : text.mid(close + 1);
        }
        post(AppEvent::Url, text);
        sendData(noticePacket(Comport::NoticeLinkTaken, String("Link taken")));
        return true;
    }

    Comport* zOwner;
    Channel::RequestReader zReader;
};

class Acceptor : public Vimu::NetInstantAcceptorPort {
public:
    Acceptor(Comport* owner, int port)
        : NetInstantAcceptorPort(String("netListener"), 1, Vimu::NetParams::Listener(port).setLocalBind(true)),
          zOwner(owner)
    {
    }
    Vimu::NetConnection* createConnection(const Vimu::NetParams::Connection& params) override
    {
        return new ServerConn(zOwner, params);
    }
    void onError(Spot, const Vimu::Error& error) override
    {
        Vimu::printDebug(3, String("Comport listener: ") + error.formatMsg());
    }

private:
    Comport* zOwner;
};

// What a new start learns over one client connection; outlives the connection, which its
// thread deletes.
struct ClientState {
    Vimu::SyncEvent wake;
    std::atomic<bool> otherUser{false};
    std::atomic<bool> linkTaken{false};
};

// The new start's side: the link check (type 1) or the quit request (type 4).
class ClientConn : public Vimu::NetConnection {
public:
    ClientConn(std::shared_ptr<ClientState> state, int type, const String& command)
        : NetConnection(true, true, Vimu::NetParams::Connection()), zState(std::move(state)), zType(type),
          zCommand(command)
    {
        setMaxPacketLength(Comport::maxPacket);
    }

    void onAttach() override {}
    void onDetach() override {}
    void onTick() override {}
    void onMessage(const Vimu::Queue::Msg&) override {}
    void onExternalEvent(unsigned) override {}
    void onError(Spot, const Vimu::Error& error) override
    {
        if (error.code() != Vimu::Error::codeNetSuicide)
            Vimu::printDebug(3, String("Comport client: ") + error.formatMsg());
    }

    void onConnect(bool) override
    {
        sendData(Channel::requestPacket(zType, zCommand));
    }

    void onDisconnect(bool byPeer) override
    {
        if (byPeer)
            zState->wake.set();
    }

    void onRecv(Vimu::NetReceiver& in) override
    {
        if (zType != 1)
            return;
        try {
            const Channel::Notice notice = Channel::readNotice(in);
            if (notice.code == Comport::NoticeOtherUser) {
                zState->otherUser = true;
            } else if (notice.code == Comport::NoticeLinkTaken) {
                zState->linkTaken = true;
                zState->wake.set();
            }
        } catch (const Vimu::Error& e) {
            Vimu::printError(e, String("Comport"));
        }
    }

private:
    std::shared_ptr<ClientState> zState;
    int zType;
    String zCommand;
};

// One request on a "tester" thread of its own; false when nobody listens. The wait is
// bounded, and so is the fence after it.
bool request(int port, int type, const String& command, double waitSeconds, const std::shared_ptr<ClientState>& state,
             bool& woken)
{
    Vimu::NetThread tester(String("tester"));
    const int id = tester.attach(new ClientConn(state, type, command));
    try {
        tester.connectB(id, String("127.0.0.1:") + String::number(port));
    } catch (const Vimu::Error& e) {
        Vimu::printDebug(3, String("Comport: ") + e.msg());
        return false;
    }
    woken = state->wake.wait(Vimu::Timer(waitSeconds));
    tester.sendFenceMessage(Vimu::Timer(2.0));
    tester.shutdown();
    return true;
}

} // namespace

Comport::Comport(int port, QObject* parent) : QObject(parent), zPort(port)
{
}

Comport::~Comport()
{
    if (zAcceptor)
        zAcceptor->stop();
    zAcceptor.reset();
}

QString Comport::processUser()
{
    const passwd* entry = getpwuid(geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

bool Comport::start()
{
    try {
        if (!zAcceptor) {
            zAcceptor = std::make_unique<Vimu::NetAcceptor>();
            zAcceptor->attachPort(new Acceptor(this, zPort));
        }
        zAcceptor->start();
        zListening = true;
        Vimu::printInfo(String("Comport listening on port ") + String::number(zPort));
        return true;
    } catch (const Vimu::Error& e) {
        Vimu::printError(e, String("Comport: port ") + String::number(zPort));
        zAcceptor.reset();
        return false;
    }
}

bool Comport::checkInstance(const QString& url)
{
    const QString command = QLatin1String(checkUserPrefix) + processUser() + QLatin1Char(')') + url;
    auto state = std::make_shared<ClientState>();
    bool woken = false;
    try {
        if (!request(zPort, 1, toVimuString(command), 3.0, state, woken))
            return false;
    } catch (const Vimu::Error& e) {
        Vimu::printDebug(3, String("Comport: ") + e.msg());
        return false;
    }
    if (state->otherUser)
        return false;
    if (state->linkTaken)
        return true;
    throw Vimu::Error(Vimu::Error::codeDefault, toVimuString(tr("port %1 in use").arg(zPort)));
}

void Comport::suicideAll()
{
    auto state = std::make_shared<ClientState>();
    bool woken = false;
    if (!request(zPort, 4, String(), 5.0, state, woken)) {
        Vimu::printError(String("Comport: no instance listens on port ") + String::number(zPort));
        throw Vimu::Error(Vimu::Error::codeNoError, String());
    }
    if (!woken)
        throw Vimu::Error(Vimu::Error::codeTimeout, String("Operation timed out"));
}

void Comport::killBrother()
{
    auto state = std::make_shared<ClientState>();
    bool woken = false;
    try {
        if (!request(zPort, 4, String(), 5.0, state, woken))
            Vimu::printWarning(String("Comport: no other instance listens on port ") + String::number(zPort));
    } catch (const Vimu::Error& e) {
        Vimu::printWarning(e, String("Comport"));
    }
}

bool Comport::broadcastNotice(int kind, const QString& text)
{
    if (!zAcceptor)
        return true;
    const QByteArray bytes = text.toUtf8();
    Vimu::Queue::Msg msg(msgNotice);
    msg.setParam(kind);
    msg.setData(Vimu::Queue::Payload(bytes.constData(), static_cast<int>(bytes.size())));
    zAcceptor->postBroadCastMessage(msg, Vimu::Timer(0.01));
    return true;
}

void Comport::setSessionValues(qint64 clusterId, const QString& databaseAddress)
{
    QMutexLocker lock(&zValuesLock);
    zClusterId = clusterId;
    zDatabaseAddress = databaseAddress;
}

void Comport::sessionValues(qint64& clusterId, QString& databaseAddress) const
{
    QMutexLocker lock(&zValuesLock);
    clusterId = zClusterId;
    databaseAddress = zDatabaseAddress;
}

bool Comport::event(QEvent* e)
{
    switch (static_cast<int>(e->type())) {
    case AppEvent::Url:
        emit goUrl(static_cast<ChannelEvent*>(e)->text);
        return true;
    case AppEvent::Review:
        emit saveReview(static_cast<ChannelEvent*>(e)->text);
        return true;
    case AppEvent::Thumbnails:
        emit saveThumbnales(static_cast<ChannelEvent*>(e)->text);
        return true;
    case AppEvent::ReqQuit:
        emit reqQuit();
        return true;
    case AppEvent::ReqFocus:
        emit reqFocus();
        return true;
    default:
        return QObject::event(e);
    }
}

long long loopbackSocketOwner(int localPort, int remotePort)
{
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.readLine();
        while (!file.atEnd()) {
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            if (fields.size() < 8)
                continue;
            const auto portOf = [](const QByteArray& address) {
                const qsizetype colon = address.lastIndexOf(':');
                return colon < 0 ? -1 : address.mid(colon + 1).toInt(nullptr, 16);
            };
            if (portOf(fields.at(1)) == localPort && portOf(fields.at(2)) == remotePort)
                return fields.at(7).toLongLong();
        }
    }
    return -1;
}
