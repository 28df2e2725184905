// Comport: the single-instance channel. The running instance listens on a loopback TCP port
// ("pelloraPort", 51051); a new start of the same user hands its link over and ends, and other
// local tools ask the instance to quit, take the focus, save a review list, export thumbnails or
// name its cluster. Each packet is a payload of the base library's framed stream, integers
// little-endian:
//
//   client: version 3 (first packet only), then requests: a 32-bit type (1 link, 2 review,
//           3 thumbnails: 128 reserved bytes and a text; 4 quit; 5 cluster; 6 cluster and
//           database; 7 focus), several in one packet if need be;
//   instance: the replies of 5 (cluster id, 64 bits) and 6 (the same and a text), and notices
//           and errors: 0, a 32-bit code, a text.
//
// A peer of another user never reaches the instance: it is told notice 11 and closed (its start
// goes on without a channel). The instance confirms a link with notice 12, so a start that finds
// something else on the port says so instead of ending silently.
//
//     Comport comport(port, app);
//     if (comport.checkInstance(url)) return 0;   // the running instance took the link
//     ...log in...
//     comport.start();                            // listening from here
//
// The packets themselves are read and written by the channel's packet unit (channel/); this
// class carries them over the base library's connections. The channel's threads never touch
// the GUI: requests arrive as posted events (AppEvent) and leave as the signals below, on the
// GUI thread.
#pragma once

#include <channelpackets.h>

#include <vimu/netacceptor.h>

#include <QMutex>
#include <QObject>
#include <QString>

#include <memory>

class Comport : public QObject {
    Q_OBJECT
public:
    // Notice kinds.
    enum Notice : int {
        // The running instance belongs to another user.
        NoticeOtherUser = 11,
        // The running instance took the link.
        NoticeLinkTaken = 12
    };
    // The protocol version this side sends; 2 is accepted too.
    static constexpr int protocolVersion = Channel::protocolVersion;
    // Frames and texts larger than this end the connection.
    static constexpr int maxPacket = Channel::maxPacket;

    Comport(int port, QObject* parent);
    ~Comport() override;

    int port() const { return zPort; }
    // Starts listening; false (logged) when the port cannot be had.
    bool start();
    bool isListening() const { return zListening; }
    // True when a running instance of this user took the link: this start ends. False when
    // nobody listens or the instance belongs to another user. Raises code 1 "port %1 in use"
    // when something else holds the port.
    bool checkInstance(const QString& url);
    // Asks the instance on the port to quit and waits up to 5 s until it closed the
    // connection: code 0 when nobody listens, 6004 when it does not close in time.
    void suicideAll();
    // The same without raising: a missing instance is only a warning.
    void killBrother();
    // Sends the notice to every connected client.
    bool broadcastNotice(int kind, const QString& text);
    // What the cluster requests (5, 6) answer; the GUI thread sets it at every login and
    // log-off.
    void setSessionValues(qint64 clusterId, const QString& databaseAddress);
    void sessionValues(qint64& clusterId, QString& databaseAddress) const;

    // The user that a link's "CHECK_USER(...)" prefix names for this process.
    static QString processUser();

signals:
    void goUrl(const QString& url);
    void saveReview(const QString& lista);
    void saveThumbnales(const QString& text);
    void reqQuit();
    void reqFocus();

protected:
    bool event(QEvent* e) override;

private:
    int zPort;
    bool zListening = false;
    std::unique_ptr<Vimu::NetAcceptor> zAcceptor;
    mutable QMutex zValuesLock;
    qint64 zClusterId = -1;
    QString zDatabaseAddress;
};

// The uid that owns the loopback TCP socket whose local port is `localPort` and whose peer
// port is `remotePort` (from /proc/net/tcp and tcp6); -1 when none is found.
long long loopbackSocketOwner(int localPort, int remotePort);
