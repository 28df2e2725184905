// The PostgreSQL driver: the direct road of a session to the service's database.
//
// The server interface owns one PSql::Driver. The driver keeps the connection settings and
// at most one PSql::Connection, which stands for one server session: it opens libpq
// connections (PSql::Handle) when they are needed, picks the main or the reserve address,
// prepares each new libpq connection (client encoding, session time zone) and starts the
// server session, by key ("webStartBySID") or by credentials ("webStart"). The session
// outlives its libpq connections: after an idle close the next use opens a new one and
// continues the same session through the resume call in front of every statement.
//
//     PSql::Driver driver;
//     driver.setHost("db.example");
//     driver.setPort(45432);
//     driver.setDatabase("tolvare");
//     driver.connect(login, password, savedKey, "web_ro", rolePassword);
//     PSql::QueryRef q = driver.connection(2)->query("select \"fn\"(?)", params, {});
//     for (PSql::ResultRef r; ~(r = q->nextResult());) ...  // see query.h
//
// Everything runs on the server interface's thread; other threads only take counted copies
// of the current connection to read its session number or its encryption flag. Failures
// are Vimu::Error values. Neither the credentials, their encrypted form, the session key
// nor the resume call is ever written to an error text or a log.
#pragma once

#include "engine/param.h"

#include <vimu/error.h>
#include <vimu/ref.h>
#include <vimu/string.h>
#include <vimu/timer.h>
#include <vimu/variant.h>

#include <atomic>
#include <functional>
#include <vector>

typedef struct pg_conn PGconn;
typedef struct pg_cancel PGcancel;

namespace Vimu {
class ProxyTunnel;
}

namespace PSql {

class Connection;
class Driver;
class Handle;
class Query;
class Result;

using ConnectionRef = Vimu::Ref<Connection>;
using HandleRef = Vimu::Ref<Handle>;
using QueryRef = Vimu::Ref<Query>;
using ResultRef = Vimu::Ref<Result>;
using TunnelRef = Vimu::Ref<Vimu::ProxyTunnel>;

// Where and as whom a libpq connection goes.
struct ConnectParams {
    // Host name or IPv4 text: the name that TLS verification checks.
    Vimu::String host;
    // The IPv4 text to connect to; empty: the host's address, looked up.
    Vimu::String hostAddr;
    int port = 5432;
    Vimu::String database;
    Vimu::String user;
    Vimu::String password;
    // Further libpq keywords, appended as they are ("sslmode=verify-full sslrootcert=...").
    Vimu::String options;
    // Seconds, for the name lookup and for libpq's connect_timeout.
    int timeout = 5;
};

// The libpq connection string. Without a host address the host name is looked up (within
// the time-out; its error propagates unchanged) and both go in, "host" for the name that
// TLS verification checks and "hostaddr" for the address that is dialled. Quoted values
// escape ' and \ as libpq's syntax wants.
Vimu::String connectionString(const ConnectParams& params);

// "HH:MM" of an offset from UTC in seconds, "-" in front west of Greenwich: 19800 gives
// "05:30", -12600 gives "-03:30".
Vimu::String utcOffsetText(long long seconds);

// One open libpq connection, prepared for use: UTF-8, the session time zone, and a server
// that writes string literals the way the client does (standard_conforming_strings on).
class Handle {
public:
    // Connects and prepares; raises 6403 ("...: Connection to database failed") when that
    // fails, 6100 when the server went away during the preparation, 6402 for a server with
    // standard_conforming_strings off.
    explicit Handle(const ConnectParams& params);
    virtual ~Handle();
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    PGconn* conn() const noexcept { return zConn; }
    bool ssl() const noexcept { return zSsl; }
    // PQstatus is CONNECTION_OK.
    bool isOk() const;
    // From any thread, for a thread that waits in libpq on this connection: asks the
    // server to cancel the statement that runs (false when the request did not go), or
    // cuts the connection's socket so that every wait on it ends at once.
    bool requestCancel() const;
    void cutOff() const;

private:
    void setUp();
    // The libpq error text, or the given one when libpq has none.
    Vimu::Error lastError() const;

    PGconn* zConn = nullptr;
    // Made with the connection, for requestCancel.
    PGcancel* zCancel = nullptr;
    bool zSsl = false;
};

// Up to five attempts at a prepared connection, through the tunnel when one is given (the
// tunnel is closed after the fifth failure). 6100 and 6402 end the attempts at once.
HandleRef openHandle(Vimu::ProxyTunnel* tunnel, ConnectParams params);

// Whether the server behind the handle is the master ("isServerReplicaMaster").
bool isReplicaMester(PGconn* conn);

// The credential blob of a session start: "login\npassword" in one 128-byte block of random
// filling, raised to the power 3 modulo the server key (raw RSA), 132 bytes in Base64.
// keyText is the 132-byte modulus in hexadecimal, least significant byte first.
Vimu::String encryptCredentials(const Vimu::String& login, const Vimu::String& password,
                                const Vimu::String& keyText);

// The server key the program carries: the stand-in's demo key, kept as word pairs.
Vimu::String defaultServerKey();

// A string literal: the value's UTF-8 text escaped by libpq, between single quotes.
Vimu::String quoteString(PGconn* conn, const Vimu::String& text);

class Connection {
public:
    enum ReplicaState : int { NotTried = 0, ReserveFailed = 1, ReserveIsMaster = 2, ReserveNotMaster = 3 };

    // Stores the settings; the driver then calls handle() to open and start the session.
    Connection(Driver* driver, const Vimu::String& login, const Vimu::String& password,
               const Vimu::String& sessionKey, const Vimu::String& roleName, const Vimu::String& rolePassword);
    // Cancels an unfinished running query; finishes the libpq connection.
    virtual ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The libpq connection, after opening it (main or reserve address) and starting the
    // session when needed.
    PGconn* handle();
    // What goes in front of every statement text: "select null; " for a direct role login,
    // else the resume call of the session.
    Vimu::String resumePrefix() const;
    // libpq's error with the context appended (code 1); errNetConnOffline when no healthy
    // handle is open.
    Vimu::Error lastSqlErr(const Vimu::String& context) const;

    // Starts a statement text with "?" placeholders for the values (query.h).
    QueryRef query(const Vimu::String& sql, const Params& params, const Params& attached);
    // Cancels an unfinished running query on the server, reads it out, and forgets it.
    void finishQuery();
    void consumeInput();
    QueryRef runningQuery() const;
    // Closes an idle libpq connection (no query running, idle time over); the session stays.
    void checkIdle();
    // Forgets the query, the libpq connection and the session: the next handle() starts a
    // new session with the stored credentials.
    void reset();
    bool isOk() const;
    bool isEncrypted() const;
    // From any thread while the owner's thread waits in libpq: cancels the running
    // statement on the server, or with `cut` cuts the connection (see Handle).
    void interrupt(bool cut) const;

    // 0: no session yet; 1: a direct role login; else the server's session number. Other
    // threads may read it.
    long long sessionNumber() const noexcept { return zSessionNumber.load(); }
    const Vimu::String& login() const noexcept { return zLogin; }
    // The key for further starts of this session's user; empty when there is none.
    const Vimu::String& sessionKey() const noexcept { return zSessionKey; }
    ReplicaState replicaState() const noexcept { return zReplicaState; }
    // The idle time after which checkIdle closes the libpq connection (infinite at first).
    void setIdleTime(double seconds);

private:
    friend class Driver;
    friend class Query;

    // The open handle's libpq connection, without opening one: errNetConnOffline.
    PGconn* current() const;
    HandleRef openAt(bool reserve);
    void startSession(PGconn* conn);
    // Cancels and reads out the running query when it is unfinished, and forgets it.
    void dropRunning(bool raise);

    Vimu::String zLogin;
    Vimu::String zPassword;
    Vimu::String zRoleName;
    Vimu::String zRolePassword;
    Driver* zDriver;
    HandleRef zHandle;
    std::atomic<long long> zSessionNumber{0};
    Vimu::String zSessionKey;
    Vimu::Timer zIdle;
    // When the reserve that answered as no master is asked again, on the driver's clock.
    double zRecheckAt;
    QueryRef zRunning;
    ReplicaState zReplicaState = NotTried;
};

class Driver {
public:
    // Seconds of the driver's clock between two checks of a reserve that was no master.
    static constexpr double replicaRecheckSeconds = 600.0;

    Driver();
    // Drops the connection, then the tunnels.
    virtual ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // Each setter drops the current connection first.
    void setHost(const Vimu::String& host);
    void setPort(int port);
    // An empty host, or a port outside 1..65535, means no reserve.
    void setReserveHost(const Vimu::String& host);
    void setReservePort(int port);
    void setDatabase(const Vimu::String& name);
    void setOptions(const Vimu::String& options);
    void setConnectTimeout(int seconds);
    // A SOCKS5 proxy for the main (or reserve) address; an empty address: none.
    void setProxy(const Vimu::String& address, const Vimu::String& user, const Vimu::String& password);
    void setSecondaryProxy(const Vimu::String& address, const Vimu::String& user, const Vimu::String& password);
    // The server's public key for the credential start (default: defaultServerKey()).
    void setServerKey(const Vimu::String& keyText);
    // Seconds of a monotonic clock for the reserve re-check; tests put their own in.
    void setClock(std::function<double()> now);

    // A new connection with its session, which becomes the current one; on failure the
    // driver holds none and the error propagates.
    void connect(const Vimu::String& login, const Vimu::String& password, const Vimu::String& sessionKey,
                 const Vimu::String& roleName, const Vimu::String& rolePassword);
    void disconnect();
    // The current connection. Check 0: as it is, possibly empty; 1: 6102 "Database
    // connection is off-line" without one, "Database connection has broken" without a
    // healthy handle; 2: as 1, after reopening a closed handle.
    ConnectionRef connection(int check) const;
    // The libpq socket of the current connection, or -1 when there is none (a socket that
    // libpq reports as gone drops the connection).
    int socket();

    const Vimu::String& host() const noexcept { return zHost; }
    int port() const noexcept { return zPort; }
    const Vimu::String& reserveHost() const noexcept { return zReserveHost; }
    int reservePort() const noexcept { return zReservePort; }
    const Vimu::String& database() const noexcept { return zDatabase; }
    const Vimu::String& options() const noexcept { return zOptions; }
    int connectTimeout() const noexcept { return zConnectTimeout; }
    const Vimu::String& serverKey() const noexcept { return zServerKey; }
    bool hasReserve() const noexcept;
    double now() const { return zClock(); }
    Vimu::ProxyTunnel* tunnel(bool reserve) const;

private:
    TunnelRef makeTunnel(const Vimu::String& address, const Vimu::String& user, const Vimu::String& password) const;

    ConnectionRef zConnection;
    TunnelRef zTunnel;
    TunnelRef zReserveTunnel;
    Vimu::String zHost;
    int zPort = 5432;
    Vimu::String zReserveHost;
    int zReservePort = 5432;
    Vimu::String zDatabase;
    Vimu::String zOptions;
    int zConnectTimeout = 5;
    Vimu::String zServerKey;
    std::function<double()> zClock;
};

} // namespace PSql
