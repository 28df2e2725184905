#include "engine/pg/driver.h"

#include "engine/pg/query.h"

#include <vimu/binbase.h>
#include <vimu/datetime.h>
#include <vimu/log.h>
#include <vimu/netaddr.h>
#include <vimu/socks5.h>
#include <vimu/tcrypt.h>
#include <vimu/tcrypt_rsa.h>
#include <vimu/vimu.h>

#include <libpq-fe.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace PSql {

namespace {

// The codes of this road that the base library has no name for here.
constexpr int codeNoNetwork = 6100;   // never retried
constexpr int codeUnavailable = 6011; // no master to write to

// A libpq result that is cleared on every path.
class ExecResult {
public:
    ExecResult(PGconn* conn, const char* sql) : zResult(PQexec(conn, sql)) {}
    ~ExecResult() { PQclear(zResult); }
    ExecResult(const ExecResult&) = delete;
    ExecResult& operator=(const ExecResult&) = delete;

    explicit operator bool() const { return zResult != nullptr; }
    ExecStatusType status() const { return PQresultStatus(zResult); }
    bool shape(int rows, int columns) const { return PQntuples(zResult) == rows && PQnfields(zResult) == columns; }
    bool isNull(int row, int column) const { return PQgetisnull(zResult, row, column) != 0; }
    Vimu::String text(int row, int column) const { return Vimu::String::fromUtf8(PQgetvalue(zResult, row, column)); }

private:
    PGresult* zResult;
};

// A message of libpq without its closing line feed.
Vimu::String libpqText(const char* message)
{
    Vimu::String text = Vimu::String::fromUtf8(message ? message : "");
    text.trimEOL();
    return text;
}

void appendQuoted(std::string& out, const char* keyword, const Vimu::String& value)
{
    out += keyword;
    out += "='";
    if (!value.isEmpty()) {
        for (const char* p = value.utf8(); *p; ++p) {
            if (*p == '\'' || *p == '\\')
                out += '\\';
            out += *p;
        }
    }
    out += "' ";
}

double monotonicSeconds()
{
    return Vimu::Timer::ticksToSec(Vimu::Timer::tick());
}

// The stand-in's demo key (tests/server/demo-key.pem), four characters of its text in the
// exclusive-or of each pair; a pair whose words are equal ends it.
constexpr std::uint32_t kServerKeyWords[][2] = {
    {0xDD5C6378u, 0xE91E5048u}, {0x7000F96Bu, 0x4341BC5Au}, {0x3B3AD2F7u, 0x0F0897CFu}, {0x598794D9u, 0x1FB4A1EAu},
    {0x91E78585u, 0xD7D4B3B5u}, {0x46A241BCu, 0x74E7038Du}, {0xF33399AFu, 0xB070DDEEu}, {0xC919C06Du, 0x8C2A845Fu},
    {0x0561200Fu, 0x3C221549u}, {0x33531F29u, 0x03672D10u}, {0x883F56E1u, 0xB17E17A2u}, {0x88038826u, 0xCD32B162u},
    {0x6CB34DF6u, 0x588208C2u}, {0x88943A11u, 0xB9A10250u}, {0x2F8129F4u, 0x19B211C5u}, {0x76BDCD01u, 0x418A8F44u},
    {0xC7795E8Fu, 0xF2401DB9u}, {0x9A9FCB07u, 0xABDDFE42u}, {0x0DC8F4B7u, 0x4C8EB687u}, {0x0E04807Bu, 0x3A41B63Au},
    {0x3D3F8B79u, 0x0F0AB24Au}, {0xEED1E746u, 0xD8E0D000u}, {0x992C97B2u, 0xA16AA0F6u}, {0x813952BBu, 0xC4011388u},
    {0x3E590D79u, 0x7B6E3E49u}, {0x7F66B227u, 0x49518613u}, {0xC8D9354Cu, 0x8BE1737Fu}, {0x51725168u, 0x62341350u},
    {0xFFB73CC9u, 0xB9837E8Au}, {0x1FEB19FFu, 0x5ADC58C6u}, {0xE83F96D5u, 0xD90EA0E2u}, {0x6E65B158u, 0x5952F01Eu},
    {0xA1DF468Du, 0xE3EA72CFu}, {0x4B829CDAu, 0x73C0DEEBu}, {0xEABAFC53u, 0xDDF8C965u}, {0x2DD83117u, 0x6FEB0724u},
    {0xF0561963u, 0xB4172054u}, {0x50C61832u, 0x15F42B01u}, {0x1DFFB654u, 0x2DC78F61u}, {0xE247ABEBu, 0xD6749DAEu},
    {0xF0823193u, 0xC6BA00D7u}, {0x23623416u, 0x11547127u}, {0xF6543E57u, 0xC1157A62u}, {0xAB927FFDu, 0x93D13AC4u},
    {0x1C73C163u, 0x5E4BF754u}, {0x8CFC3360u, 0xBECD7052u}, {0x4F170625u, 0x0C554264u}, {0xC052F69Au, 0x836BB0ACu},
    {0x88F27FD7u, 0xB9C53993u}, {0xEAB68E01u, 0xAE83CF37u}, {0xF7EEBBE2u, 0xCFA883D1u}, {0xF7277906u, 0xB2173C37u},
    {0x99781E9Au, 0xDF482AD8u}, {0xA5A9B526u, 0x959CF313u}, {0xDF980AD4u, 0xEEAB4BE6u}, {0xE7F6CD5Au, 0xD4B2F51Cu},
    {0x854C0D62u, 0xC77D3853u}, {0xEAADF01Du, 0xAEE9C75Cu}, {0xC087AAA2u, 0x83B29EE3u}, {0x72886209u, 0x43CE543Cu},
    {0x2FFB24C6u, 0x1ABF17F4u}, {0x9E9504E8u, 0xDFD132D8u}, {0xEB42B2E4u, 0xDF728BA0u}, {0xD570B43Du, 0xE533F17Bu},
    {0x98594F3Eu, 0xA8697D0Eu}, {0xED583504u, 0xDD680534u}, {0x9DA26651u, 0x9DA26651u},
};

} // namespace

// ---- connection strings ----

Vimu::String connectionString(const ConnectParams& params)
{
    Vimu::String address = params.hostAddr;
    if (address.isEmpty()) {
        const Vimu::Timer lookup(params.timeout > 0 ? double(params.timeout) : Vimu::Infinity);
        address = Vimu::IpAddr::forwardDNSLookup(Vimu::IpAddr::composeAddrStr(params.host, params.port), lookup)
                      .ipStr();
    }
    std::string text;
    appendQuoted(text, "host", params.host.isEmpty() ? address : params.host);
    appendQuoted(text, "hostaddr", address);
    text += "port=" + std::to_string(params.port) + " ";
    appendQuoted(text, "dbname", params.database);
    appendQuoted(text, "user", params.user);
    appendQuoted(text, "password", params.password);
    text += "connect_timeout=" + std::to_string(params.timeout) + " ";
    if (!params.options.isEmpty())
        text += params.options.utf8();
    return Vimu::String::fromUtf8(text.c_str(), static_cast<int>(text.size()));
}

Vimu::String utcOffsetText(long long seconds)
{
    const char* sign = seconds < 0 ? "-" : "";
    if (seconds < 0)
        seconds = -seconds;
    char text[32];
    std::snprintf(text, sizeof text, "%s%02lld:%02lld", sign, seconds / 3600, seconds % 3600 / 60);
    return Vimu::String(text);
}

// ---- Handle ----

Handle::Handle(const ConnectParams& params)
{
    // A failed name lookup propagates as it is.
    const Vimu::String text = connectionString(params);
    zConn = PQconnectdb(text.utf8());
    try {
        setUp();
        zSsl = PQsslInUse(zConn) != 0;
        zCancel = PQgetCancel(zConn);
    } catch (const Vimu::Error& e) {
        Vimu::Error error = e;
        if (error.code() != codeNoNetwork && error.code() != Vimu::Error::codeSQLExecError) {
            error = Vimu::Error(Vimu::Error::codeSQLConnectError, e.msg());
            error << "Connection to database failed";
        }
        PQfinish(zConn);
        zConn = nullptr;
        throw error;
    }
}

Handle::~Handle()
{
    if (zCancel)
        PQfreeCancel(zCancel);
    if (zConn)
        PQfinish(zConn);
}

bool Handle::requestCancel() const
{
    char error[256] = "";
    return zCancel && PQcancel(zCancel, error, sizeof error);
}

void Handle::cutOff() const
{
    // The one way to end a wait inside libpq from another thread when the cancel request
    // cannot help (no statement, or no answer): the socket reads as closed, libpq marks
    // the connection broken and returns.
    const int fd = zConn ? PQsocket(zConn) : -1;
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

bool Handle::isOk() const
{
    return zConn && PQstatus(zConn) == CONNECTION_OK;
}

Vimu::Error Handle::lastError() const
{
    return Vimu::Error(Vimu::Error::codeDefault, zConn ? libpqText(PQerrorMessage(zConn)) : Vimu::String("out of memory"));
}

void Handle::setUp()
{
    if (!isOk())
        throw lastError();
    if (PQsetClientEncoding(zConn, "UTF-8") != 0)
        throw Vimu::Error("Set client coding failed");

    const Vimu::String statement = Vimu::String("SET SESSION TIME ZONE INTERVAL '%1' HOUR TO MINUTE")
                                       .a(utcOffsetText(Vimu::TimeStamp::utcDeltaSecNow()));
    ExecResult result(zConn, statement.utf8());
    if (!result)
        throw Vimu::Error("Set TimeZone returned NULL");
    if (result.status() != PGRES_COMMAND_OK && result.status() != PGRES_TUPLES_OK) {
        if (result.status() == PGRES_FATAL_ERROR && !isOk())
            throw Vimu::Error(codeNoNetwork, "Internet connection is not available");
        throw lastError();
    }

    // The client writes its string literals for standard_conforming_strings on (a backslash
    // is an ordinary character in '...'); with it off they would mean something else.
    const char* standard = PQparameterStatus(zConn, "standard_conforming_strings");
    if (!standard || std::strcmp(standard, "on") != 0)
        throw Vimu::Error(Vimu::Error::codeSQLExecError,
                          "The database server has standard_conforming_strings off; this client needs it on "
                          "and does not connect");
}

HandleRef openHandle(Vimu::ProxyTunnel* tunnel, ConnectParams params)
{
    const Vimu::String target = Vimu::IpAddr::composeAddrStr(params.host, params.port);
    for (int attempt = 1;; ++attempt) {
        try {
            ConnectParams at = params;
            if (tunnel) {
                // The tunnel's local end is dialled, while TLS still checks the server's name.
                const Vimu::IpAddr local = tunnel->diggTunnel(target);
                if (!tunnel->isActive())
                    throw Vimu::errNetConnOffline() << "Connection to proxy server failed";
                at.hostAddr = local.ipStr();
                at.port = local.port();
            }
            return HandleRef(new Handle(at));
        } catch (const Vimu::Error& e) {
            const bool final = e.code() == codeNoNetwork || e.code() == Vimu::Error::codeSQLExecError;
            if (!final && attempt < 5)
                continue;
            if (attempt >= 5 && tunnel) {
                try {
                    tunnel->diggTunnel(Vimu::String());
                } catch (const Vimu::Error& closing) {
                    Vimu::printWarning(closing, "PSql: closing the proxy tunnel");
                }
            }
            throw;
        }
    }
}

bool isReplicaMester(PGconn* conn)
{
    ExecResult result(conn, "select \"isServerReplicaMaster\"()");
    if (!result)
        throw Vimu::errNetConnOffline("isReplicaMester() PG returned NULL");
    if (result.status() != PGRES_TUPLES_OK)
        throw Vimu::Error(Vimu::Error::codeAccessDenied, "Start isReplicaMester() failed");
    if (!result.shape(1, 1) || result.isNull(0, 0))
        throw Vimu::errNetConnOffline("isReplicaMester() function returned bad data");
    return result.text(0, 0).asBool();
}

// ---- credentials ----

Vimu::String defaultServerKey()
{
    std::string text;
    for (const auto& pair : kServerKeyWords) {
        const std::uint32_t word = pair[0] ^ pair[1];
        for (int i = 0; i < 4; ++i) {
            const char c = static_cast<char>((word >> (8 * i)) & 0xFF);
            if (c == 0)
                return Vimu::String::fromUtf8(text.c_str(), static_cast<int>(text.size()));
            if (text.size() >= 512)
                throw Vimu::errBufferTooSmall();
            text += c;
        }
    }
    return Vimu::String::fromUtf8(text.c_str(), static_cast<int>(text.size()));
}

Vimu::String encryptCredentials(const Vimu::String& login, const Vimu::String& password, const Vimu::String& keyText)
{
    std::string text = login.isEmpty() ? std::string() : login.utf8();
    text += '\n';
    if (!password.isEmpty())
        text += password.utf8();
    if (text.size() > 128) {
        explicit_bzero(text.data(), text.size());
        throw Vimu::errInvalidArgument() << "User credentials too long";
    }

    std::uint32_t modulus[33] = {};
    int imported = 0;
    try {
        imported = Vimu::binImport(Vimu::Base16, modulus, sizeof modulus, keyText);
    } catch (const Vimu::Error&) {
        imported = 0;
    }
    const tcrypt::RsaBigPublicKey key(3, modulus);

    // One block of random filling with the text at its start, and the overflow word behind it.
    std::uint32_t block[33];
    for (int i = 0; i < 4; ++i) {
        const tcrypt::Hash random = tcrypt::Hash::fromRand();
        std::memcpy(block + 8 * i, random.words, 32);
    }
    block[32] = 0;
    unsigned char* bytes = reinterpret_cast<unsigned char*>(block);
    std::memcpy(bytes, text.data(), text.size());
    bytes[text.size()] = 0;
    explicit_bzero(text.data(), text.size());

    const bool encrypted = imported == 132 && key.encrypt(block + 32, block, 1);
    if (!encrypted) {
        explicit_bzero(block, sizeof block);
        throw Vimu::errLogicAlgorithm();
    }
    return Vimu::binExport(Vimu::Base64, block, sizeof block);
}

Vimu::String quoteString(PGconn* conn, const Vimu::String& text)
{
    const int length = text.isEmpty() ? 0 : text.size().bytes();
    // Room for every byte doubled and the zero; most values fit on the stack.
    char stack[2048];
    std::vector<char> heap;
    char* to = stack;
    if (2 * static_cast<std::size_t>(length) + 1 > sizeof stack) {
        heap.resize(2 * static_cast<std::size_t>(length) + 1);
        to = heap.data();
    }
    int error = 0;
    const std::size_t written = PQescapeStringConn(conn, to, length ? text.utf8() : "", length, &error);
    if (error)
        // The value stays out of the text: it may be anything the user typed.
        throw Vimu::Error("Escape string failed");
    std::string quoted;
    quoted.reserve(written + 2);
    quoted += '\'';
    quoted.append(to, written);
    quoted += '\'';
    return Vimu::String::fromUtf8(quoted.c_str(), static_cast<int>(quoted.size()));
}

// ---- Connection ----

Connection::Connection(Driver* driver, const Vimu::String& login, const Vimu::String& password,
                       const Vimu::String& sessionKey, const Vimu::String& roleName, const Vimu::String& rolePassword)
    : zLogin(login),
      zPassword(password),
      zRoleName(roleName),
      zRolePassword(rolePassword),
      zDriver(driver),
      zSessionKey(sessionKey),
      zIdle(),
      zRecheckAt(driver->now() + Driver::replicaRecheckSeconds)
{
}

Connection::~Connection()
{
    dropRunning(false);
    zHandle.drop();
}

PGconn* Connection::current() const
{
    if (!zHandle)
        throw Vimu::errNetConnOffline();
    return zHandle->conn();
}

HandleRef Connection::openAt(bool reserve)
{
    ConnectParams params;
    params.host = reserve ? zDriver->reserveHost() : zDriver->host();
    params.port = reserve ? zDriver->reservePort() : zDriver->port();
    params.database = zDriver->database();
    params.user = zRoleName;
    params.password = zRolePassword;
    params.options = zDriver->options();
    params.timeout = zDriver->connectTimeout();
    return openHandle(zDriver->tunnel(reserve), params);
}

PGconn* Connection::handle()
{
    if (~zHandle)
        return zHandle->conn();

    HandleRef opened;
    if (!zDriver->hasReserve()) {
        opened = openAt(false);
    } else {
        if (zReplicaState == ReserveNotMaster && zDriver->now() >= zRecheckAt) {
            zReplicaState = NotTried;
            zRecheckAt = zDriver->now() + Driver::replicaRecheckSeconds;
        }
        HandleRef reserve;
        if (zReplicaState == NotTried || zReplicaState == ReserveIsMaster) {
            try {
                reserve = openAt(true);
                zReplicaState = isReplicaMester(reserve->conn()) ? ReserveIsMaster : ReserveNotMaster;
            } catch (const Vimu::Error&) {
                if (zReplicaState == NotTried)
                    zReplicaState = ReserveFailed;
                if (zReplicaState == ReserveIsMaster)
                    // The reserve is the master: the main server must not be written to.
                    throw;
                reserve.drop();
            }
        }
        if (zReplicaState == ReserveIsMaster) {
            opened = reserve;
        } else {
            HandleRef main;
            try {
                main = openAt(false);
            } catch (const Vimu::Error&) {
                if (~reserve)
                    throw Vimu::Error(codeUnavailable, "Sorry, database temporally unavailable. Please, try later");
                throw;
            }
            if (!isReplicaMester(main->conn()))
                throw Vimu::Error(codeUnavailable, "Database in recovery mode. Try Login later");
            opened = main;
        }
    }

    zHandle = opened;
    if (zSessionNumber == 0) {
        try {
            startSession(zHandle->conn());
        } catch (const Vimu::Error&) {
            zHandle.drop();
            throw;
        }
    }
    return zHandle->conn();
}

void Connection::startSession(PGconn* conn)
{
    if (zRoleName == zLogin) {
        zSessionNumber = 1;
        zSessionKey = Vimu::String();
        return;
    }
    if (!zSessionKey.isEmpty()) {
        Vimu::String sql("select \"webStartBySID\"(");
        sql << quoteString(conn, zSessionKey) << ", 0, '')";
        ExecResult byKey(conn, sql.utf8());
        if (!byKey)
            throw Vimu::errNetConnOffline("Start PG returned NULL");
        // A key the server no longer knows is no error: the credentials follow.
        if (byKey.status() == PGRES_TUPLES_OK && byKey.shape(1, 1) && !byKey.isNull(0, 0))
            zSessionNumber = byKey.text(0, 0).asLongLong(nullptr, 10);
        if (zSessionNumber >= 1)
            return;
        zSessionNumber = 0;
    }
    if (zPassword.isEmpty())
        throw Vimu::Error(Vimu::Error::codeAccessDenied, "Relogin using your credentials");

    Vimu::String sql("select sid, case when sid < 0 then '' else \"webGenUserSID\"(0, 0, '') end "
                     "from(select \"webStart\"(");
    sql << quoteString(conn, encryptCredentials(zLogin, zPassword, zDriver->serverKey())) << ") as sid) as sub";
    ExecResult start(conn, sql.utf8());
    if (!start)
        throw Vimu::errNetConnOffline("Start PG returned NULL");
    if (start.status() != PGRES_TUPLES_OK)
        throw lastSqlErr(Vimu::String());
    if (!start.shape(1, 2) || start.isNull(0, 0))
        throw Vimu::errNetConnOffline("Start session function returned bad data");
    const long long number = start.text(0, 0).asLongLong(nullptr, 10);
    if (number < 0)
        throw Vimu::Error(Vimu::Error::codeAccessDenied, "User login or password is invalid");
    zSessionNumber = number;
    zSessionKey = start.text(0, 1);
}

Vimu::String Connection::resumePrefix() const
{
    if (zSessionNumber == 0)
        throw Vimu::errNetConnOffline("Connection did not initialized");
    if (zSessionNumber == 1)
        return Vimu::String("select null; ");
    Vimu::String prefix("select \"webResume2\"(");
    prefix << zSessionNumber.load() << "); ";
    return prefix;
}

Vimu::Error Connection::lastSqlErr(const Vimu::String& context) const
{
    if (!isOk())
        throw Vimu::errNetConnOffline() << "lastSqlErr() connection is off-line";
    Vimu::Error error(Vimu::Error::codeDefault, libpqText(PQerrorMessage(zHandle->conn())));
    if (!context.isEmpty())
        error << context;
    return error;
}

void Connection::consumeInput()
{
    PQconsumeInput(handle());
}

QueryRef Connection::runningQuery() const
{
    return zRunning;
}

void Connection::checkIdle()
{
    if (~zRunning && !zRunning->isFinished())
        return;
    if (~zHandle && zIdle.expired()) {
        zRunning.drop();
        zHandle.drop();
    }
}

void Connection::reset()
{
    dropRunning(false);
    zHandle.drop();
    zSessionNumber = 0;
    zSessionKey = Vimu::String();
}

bool Connection::isOk() const
{
    return ~zHandle && zHandle->isOk();
}

bool Connection::isEncrypted() const
{
    // Other threads ask: a copy of the handle stays valid while the worker replaces it.
    const HandleRef handle = zHandle;
    return ~handle && handle->ssl();
}

void Connection::interrupt(bool cut) const
{
    const HandleRef handle = zHandle;
    if (!handle)
        return;
    if (cut)
        handle->cutOff();
    else
        handle->requestCancel();
}

void Connection::setIdleTime(double seconds)
{
    zIdle = Vimu::Timer(seconds);
}

// ---- Driver ----

Driver::Driver() : zServerKey(defaultServerKey()), zClock(monotonicSeconds) {}

Driver::~Driver()
{
    zConnection.drop();
    zTunnel.drop();
    zReserveTunnel.drop();
}

void Driver::setHost(const Vimu::String& host)
{
    disconnect();
    zHost = host;
}

void Driver::setPort(int port)
{
    disconnect();
    zPort = port;
}

void Driver::setReserveHost(const Vimu::String& host)
{
    disconnect();
    zReserveHost = host;
}

void Driver::setReservePort(int port)
{
    disconnect();
    zReservePort = port;
}

void Driver::setDatabase(const Vimu::String& name)
{
    disconnect();
    zDatabase = name;
}

void Driver::setOptions(const Vimu::String& options)
{
    disconnect();
    zOptions = options;
}

void Driver::setConnectTimeout(int seconds)
{
    disconnect();
    zConnectTimeout = seconds;
}

TunnelRef Driver::makeTunnel(const Vimu::String& address, const Vimu::String& user, const Vimu::String& password) const
{
    if (address.isEmpty())
        return TunnelRef();
    TunnelRef tunnel(new Vimu::ProxyTunnel(address));
    if (!user.isEmpty())
        tunnel->setUserCredentials(user, password);
    tunnel->setConnectionTimeout(zConnectTimeout);
    return tunnel;
}

void Driver::setProxy(const Vimu::String& address, const Vimu::String& user, const Vimu::String& password)
{
    disconnect();
    zTunnel.drop();
    zTunnel = makeTunnel(address, user, password);
}

void Driver::setSecondaryProxy(const Vimu::String& address, const Vimu::String& user, const Vimu::String& password)
{
    disconnect();
    zReserveTunnel.drop();
    zReserveTunnel = makeTunnel(address, user, password);
}

void Driver::setServerKey(const Vimu::String& keyText)
{
    zServerKey = keyText;
}

void Driver::setClock(std::function<double()> now)
{
    zClock = now ? std::move(now) : std::function<double()>(monotonicSeconds);
}

bool Driver::hasReserve() const noexcept
{
    return !zReserveHost.isEmpty() && zReservePort > 0 && zReservePort <= 65535;
}

Vimu::ProxyTunnel* Driver::tunnel(bool reserve) const
{
    return reserve ? zReserveTunnel.obj() : zTunnel.obj();
}

void Driver::connect(const Vimu::String& login, const Vimu::String& password, const Vimu::String& sessionKey,
                     const Vimu::String& roleName, const Vimu::String& rolePassword)
{
    disconnect();
    // libpq leaves the TLS library to the base library when that has set it up.
    if (Vimu::sslIsEnabled())
        PQinitOpenSSL(0, 0);
    ConnectionRef connection(new Connection(this, login, password, sessionKey, roleName, rolePassword));
    connection->handle();
    zConnection = connection;
}

void Driver::disconnect()
{
    zConnection.drop();
}

ConnectionRef Driver::connection(int check) const
{
    ConnectionRef connection = zConnection;
    if (check == 0)
        return connection;
    if (!connection)
        throw Vimu::errNetConnOffline("Database connection is off-line");
    if (check == 2)
        connection->handle();
    if (!connection->isOk())
        throw Vimu::errNetConnOffline("Database connection has broken");
    return connection;
}

int Driver::socket()
{
    ConnectionRef connection = zConnection;
    if (!connection || !connection->isOk())
        return -1;
    const int fd = PQsocket(connection->current());
    if (fd < 0)
        disconnect();
    return fd < 0 ? -1 : fd;
}

} // namespace PSql
