// The PostgreSQL driver's connections and sessions against the server stand-in: connection
// strings, the session time zone, credential, key and role starts, idle closes, the main
// and reserve addresses, TLS by name and the SOCKS5 tunnel.

#include "support/pg_standin.h"

#include <vimu/netaddr.h>
#include <vimu/thread.h>

#include "../../../libs/vimu/tests/support/scopedtz.h"

#include <gtest/gtest.h>

using PgTest::errorOf;
using PgTest::firstValue;
using PgTest::str;
using PgTest::text;

namespace {

bool contains(const Vimu::Error& e, const std::string& part)
{
    return text(e.msg()).find(part) != std::string::npos;
}

// A direct role login: the role is the login, so no session function is called.
void connectAsRole(PSql::Driver& driver, const PgTest::TempRole& role)
{
    driver.connect(str(role.name), Vimu::String(), Vimu::String(), str(role.name), str(role.password));
}

void connectAsUser(PSql::Driver& driver, const std::string& login, const std::string& password,
                   const Vimu::String& key = Vimu::String())
{
    driver.connect(str(login), str(password), key, PgTest::webRole(), PgTest::webPassword());
}

} // namespace

// ---- connection strings ----

TEST(PgConnectionString, QuotesValuesAndKeepsTheNameForTls)
{
    struct Case {
        const char* host;
        const char* hostAddr;
        const char* password;
        const char* options;
        const char* expected;
    };
    const Case cases[] = {
        {"localhost", "", "a'b\\c", "sslmode=disable",
         "host='localhost' hostaddr='127.0.0.1' port=5432 dbname='tolvare' user='web_ro' password='a\\'b\\\\c' "
         "connect_timeout=5 sslmode=disable"},
        {"127.0.0.2", "", "", "",
         "host='127.0.0.2' hostaddr='127.0.0.2' port=5432 dbname='tolvare' user='web_ro' password='' "
         "connect_timeout=5 "},
        // Through a tunnel: its local end is dialled, the server's name stays for TLS.
        {"db.example", "127.0.0.1", "pw", "sslmode=verify-full",
         "host='db.example' hostaddr='127.0.0.1' port=5432 dbname='tolvare' user='web_ro' password='pw' "
         "connect_timeout=5 sslmode=verify-full"},
    };
    for (const Case& c : cases) {
        PSql::ConnectParams params;
        params.host = c.host;
        params.hostAddr = c.hostAddr;
        params.database = "tolvare";
        params.user = "web_ro";
        params.password = c.password;
        params.options = c.options;
        EXPECT_EQ(text(PSql::connectionString(params)), c.expected) << c.host;
    }

    PSql::ConnectParams unknown;
    unknown.host = "no-such-host.invalid";
    unknown.timeout = 3;
    const Vimu::Error e = errorOf([&] { PSql::connectionString(unknown); });
    EXPECT_NE(e.code(), 0);
    EXPECT_NE(e.code(), Vimu::Error::codeSQLConnectError);
}

TEST(PgConnectionString, RolePasswordsWithQuotesAndBackslashesConnect)
{
    for (const char* password : {"a'b", "c\\d", "e f'\\'g\\\\", "\xC3\xBC" "ber\xE2\x82\xAC'"}) {
        PgTest::TempRole role(password);
        PSql::Driver driver;
        PgTest::aim(driver);
        connectAsRole(driver, role);
        const PSql::ConnectionRef connection = driver.connection(1);
        EXPECT_EQ(connection->sessionNumber(), 1) << password;
        EXPECT_EQ(text(connection->resumePrefix()), "select null; ");
        EXPECT_EQ(text(firstValue(driver, "select current_user::text").asString()), role.name);
    }
}

// ---- the session time zone ----

TEST(PgTimeZone, OffsetTexts)
{
    const std::pair<long long, const char*> cases[] = {
        {0, "00:00"}, {3 * 3600, "03:00"}, {20700, "05:45"}, {-12600, "-03:30"}, {-12 * 3600, "-12:00"}, {14 * 3600, "14:00"}};
    for (const auto& [seconds, expected] : cases)
        EXPECT_EQ(text(PSql::utcOffsetText(seconds)), expected) << seconds;
}

TEST(PgTimeZone, SessionZoneFollowsPosixZones)
{
    PgTest::TempRole role;
    for (const char* zone : {"UTC0", "<+0545>-5:45", "<-0330>3:30", "<+14>-14", "<-12>12", VimuTest::kZoneCET,
                             VimuTest::kZoneEST}) {
        VimuTest::ScopedTZ tz(zone);
        PSql::Driver driver;
        PgTest::aim(driver);
        connectAsRole(driver, role);
        EXPECT_EQ(firstValue(driver, "select extract(timezone from now())::int").asInt32(),
                  static_cast<int>(Vimu::TimeStamp::utcDeltaSecNow()))
            << zone;
    }
}

// ---- session starts ----

TEST(PgSession, CredentialStartResumesEveryStatement)
{
    PgTest::TempUser user("cred");
    PSql::Driver driver;
    PgTest::aim(driver);
    connectAsUser(driver, user.login, user.password);
    const PSql::ConnectionRef connection = driver.connection(1);
    EXPECT_GT(connection->sessionNumber(), 1);
    EXPECT_EQ(text(connection->sessionKey()).size(), 48u);
    EXPECT_EQ(text(connection->resumePrefix()),
              "select \"webResume2\"(" + std::to_string(connection->sessionNumber()) + "); ");
    EXPECT_EQ(firstValue(driver, "select get_usid()").asInt64(), user.id);
    EXPECT_EQ(user.logCount("webStart"), 1);
    EXPECT_EQ(user.logCount("webGenUserSID"), 1);

    for (const char* password : {"wrong", ""}) {
        PSql::Driver other;
        PgTest::aim(other);
        const Vimu::Error e = errorOf([&] { connectAsUser(other, user.login, password); });
        EXPECT_EQ(e.code(), Vimu::Error::codeAccessDenied) << password;
        EXPECT_EQ(text(e.msg()), *password ? "User login or password is invalid" : "Relogin using your credentials");
        EXPECT_EQ(text(errorOf([&] { other.connection(1); }).msg()), "Database connection is off-line");
    }
}

TEST(PgSession, CredentialsUpToOneBlock)
{
    // login + "\n" + password of exactly 128 bytes log in; one more byte is refused here.
    const std::string login = PgTest::unique("block").append(60, 'x').substr(0, 60);
    PgTest::TempUser user(login, std::string(128 - 60 - 1, 'p'), true);
    PSql::Driver driver;
    PgTest::aim(driver);
    connectAsUser(driver, user.login, user.password);
    EXPECT_EQ(firstValue(driver, "select get_usid()").asInt64(), user.id);

    const Vimu::Error e = errorOf([&] { connectAsUser(driver, user.login, user.password + "p"); });
    EXPECT_EQ(e.code(), Vimu::Error::codeInvalidArgument);
    EXPECT_TRUE(contains(e, "User credentials too long")) << text(e.msg());
    EXPECT_EQ(text(PSql::encryptCredentials(str(user.login), str(user.password), driver.serverKey())).size(), 176u);
}

TEST(PgSession, KeyStartSendsNoCredentials)
{
    PgTest::TempUser user("key");
    Vimu::String key;
    {
        PSql::Driver first;
        PgTest::aim(first);
        connectAsUser(first, user.login, user.password);
        key = first.connection(1)->sessionKey();
    }
    ASSERT_EQ(user.logCount("webStart"), 1);

    PSql::Driver driver;
    PgTest::aim(driver);
    connectAsUser(driver, user.login, std::string(), key);
    EXPECT_GT(driver.connection(1)->sessionNumber(), 1);
    EXPECT_EQ(text(driver.connection(1)->sessionKey()), text(key));
    EXPECT_EQ(firstValue(driver, "select get_usid()").asInt64(), user.id);
    EXPECT_EQ(user.logCount("webStart"), 1);
    EXPECT_EQ(user.logCount("webStartBySID"), 1);

    // A key the server does not know: the credentials follow, or are asked for.
    connectAsUser(driver, user.login, user.password, "not-a-key");
    EXPECT_EQ(user.logCount("webStart"), 2);
    const Vimu::Error e = errorOf([&] { connectAsUser(driver, user.login, std::string(), "not-a-key"); });
    EXPECT_EQ(e.code(), Vimu::Error::codeAccessDenied);
    EXPECT_EQ(text(e.msg()), "Relogin using your credentials");
}

TEST(PgSession, IdleCloseReopensTheSameSession)
{
    PgTest::TempUser user("idle");
    PSql::Driver driver;
    PgTest::aim(driver);
    connectAsUser(driver, user.login, user.password);
    PSql::ConnectionRef connection = driver.connection(1);
    const long long session = connection->sessionNumber();
    const int backend = firstValue(driver, "select pg_backend_pid()").asInt32();

    connection->setIdleTime(0.05);
    Vimu::Thread::sleep(Vimu::Timer(0.1));
    connection->checkIdle();
    EXPECT_FALSE(connection->isOk());
    EXPECT_EQ(driver.socket(), -1);
    EXPECT_EQ(text(errorOf([&] { driver.connection(1); }).msg()), "Database connection has broken");

    EXPECT_EQ(firstValue(driver, "select get_usid()").asInt64(), user.id);
    EXPECT_NE(firstValue(driver, "select pg_backend_pid()").asInt32(), backend);
    EXPECT_EQ(connection->sessionNumber(), session);
    EXPECT_EQ(user.logCount("webStart"), 1);
    EXPECT_GE(driver.socket(), 0);

    // A reset starts a new session with the stored credentials.
    connection->reset();
    EXPECT_EQ(connection->sessionNumber(), 0);
    EXPECT_EQ(firstValue(driver, "select get_usid()").asInt64(), user.id);
    EXPECT_NE(connection->sessionNumber(), session);
    EXPECT_EQ(user.logCount("webStart"), 2);
}

TEST(PgSession, ServerKey)
{
    EXPECT_EQ(text(PSql::defaultServerKey()), PgTest::env()["STANDIN_KEY"]);
    const Vimu::String key = PSql::defaultServerKey();
    for (const char* bad : {"", "XYZ", "00", "0102"}) {
        const Vimu::Error e = errorOf([&] { PSql::encryptCredentials("a", "b", bad); });
        EXPECT_EQ(e.code(), Vimu::Error::codeLogicAlgorithm) << bad;
    }
    // Two blobs of the same credentials differ: the filling is random.
    EXPECT_NE(text(PSql::encryptCredentials("a", "b", key)), text(PSql::encryptCredentials("a", "b", key)));
}

// ---- the driver ----

TEST(PgDriverState, ChecksSettersAndSocket)
{
    PgTest::TempRole role;
    PSql::Driver driver;
    EXPECT_TRUE(!driver.connection(0));
    EXPECT_EQ(driver.socket(), -1);
    for (int check : {1, 2})
        EXPECT_EQ(text(errorOf([&] { driver.connection(check); }).msg()), "Database connection is off-line");

    PgTest::aim(driver);
    connectAsRole(driver, role);
    EXPECT_GE(driver.socket(), 0);
    EXPECT_FALSE(driver.connection(1)->isEncrypted());

    // Every setter leaves the driver without a connection.
    const std::vector<std::function<void()>> setters = {
        [&] { driver.setHost("127.0.0.1"); },
        [&] { driver.setPort(PgTest::pgPort()); },
        [&] { driver.setReserveHost(""); },
        [&] { driver.setReservePort(5432); },
        [&] { driver.setDatabase("tolvare"); },
        [&] { driver.setOptions("sslmode=disable"); },
        [&] { driver.setConnectTimeout(5); },
        [&] { driver.setProxy("", "", ""); },
        [&] { driver.setSecondaryProxy("", "", ""); },
        [&] { driver.disconnect(); },
    };
    for (const auto& set : setters) {
        connectAsRole(driver, role);
        ASSERT_TRUE(~driver.connection(0));
        set();
        EXPECT_TRUE(!driver.connection(0));
        EXPECT_EQ(text(errorOf([&] { driver.connection(2); }).msg()), "Database connection is off-line");
    }
}

TEST(PgDriverState, RefusesAServerWithoutStandardStrings)
{
    PgTest::TempRole role;
    PgTest::superuser().grants("alter role \"" + role.name + "\" set standard_conforming_strings = off;");
    PSql::Driver driver;
    PgTest::aim(driver);
    const Vimu::Error e = errorOf([&] { connectAsRole(driver, role); });
    EXPECT_EQ(e.code(), Vimu::Error::codeSQLExecError);
    EXPECT_TRUE(contains(e, "standard_conforming_strings")) << text(e.msg());
    EXPECT_TRUE(!driver.connection(0));
}

// ---- main and reserve ----

namespace {

struct Reserve {
    // The role asks "isServerReplicaMaster" by its own right only, so a test can take it.
    Reserve() : role("pw", false) { clock = 0; }
    void aim(PSql::Driver& driver, const std::string& mainHost, int mainPort, const std::string& reserveHost,
             int reservePort)
    {
        PgTest::aim(driver);
        driver.setHost(str(mainHost));
        driver.setPort(mainPort);
        driver.setReserveHost(str(reserveHost));
        driver.setReservePort(reservePort);
        driver.setConnectTimeout(3);
        driver.setClock([this] { return clock; });
    }
    void master(const std::string& address, bool flag)
    {
        PgTest::superuser().exec("select ctl_set_master($1, $2, $3)::text",
                                 {role.name, address, flag ? "true" : "false"});
    }
    std::string server(PSql::Driver& driver)
    {
        return text(firstValue(driver, "select host(inet_server_addr())").asString());
    }
    // Closes the libpq connection, so that the next statement opens one again.
    static void close(PSql::Driver& driver)
    {
        PSql::ConnectionRef c = driver.connection(0);
        c->setIdleTime(0);
        c->checkIdle();
    }

    PgTest::TempRole role;
    double clock;
};

} // namespace

TEST(PgReserve, ReserveThatIsMasterKeepsTheMainUntouched)
{
    Reserve r;
    PgTest::CountingListener main;
    PSql::Driver driver;
    r.aim(driver, "127.0.0.1", main.port(), "127.0.0.2", PgTest::pgPort());
    connectAsRole(driver, r.role);
    EXPECT_EQ(r.server(driver), "127.0.0.2");
    EXPECT_EQ(driver.connection(1)->replicaState(), PSql::Connection::ReserveIsMaster);

    // Once the reserve is the master, its failure is raised: the main stays untouched.
    PgTest::superuser().grants("revoke execute on function \"isServerReplicaMaster\"() from \"" + r.role.name + "\";");
    Reserve::close(driver);
    const Vimu::Error e = errorOf([&] { r.server(driver); });
    EXPECT_EQ(e.code(), Vimu::Error::codeAccessDenied);
    EXPECT_EQ(text(e.msg()), "Start isReplicaMester() failed");
    EXPECT_EQ(driver.connection(0)->replicaState(), PSql::Connection::ReserveIsMaster);
    EXPECT_EQ(main.count(), 0);
}

TEST(PgReserve, NoMasterAnywhere)
{
    struct Case {
        bool mainUp;
        const char* message;
    };
    // The reserve answers as no master; the main server is no master either, or cannot be
    // reached.
    for (const Case c : {Case{true, "Database in recovery mode. Try Login later"},
                         Case{false, "Sorry, database temporally unavailable. Please, try later"}}) {
        Reserve r;
        r.master("127.0.0.2", false);
        r.master("127.0.0.1", false);
        PSql::Driver driver;
        r.aim(driver, "127.0.0.1", c.mainUp ? PgTest::pgPort() : PgTest::freePort(), "127.0.0.2", PgTest::pgPort());
        const Vimu::Error e = errorOf([&] { connectAsRole(driver, r.role); });
        EXPECT_EQ(e.code(), 6011);
        EXPECT_EQ(text(e.msg()), c.message);
    }
}

TEST(PgReserve, ReserveThatIsNoMasterIsAskedAgainAfterTenMinutes)
{
    Reserve r;
    r.master("127.0.0.2", false);
    PSql::Driver driver;
    r.aim(driver, "127.0.0.1", PgTest::pgPort(), "127.0.0.2", PgTest::pgPort());
    connectAsRole(driver, r.role);
    EXPECT_EQ(r.server(driver), "127.0.0.1");
    EXPECT_EQ(driver.connection(1)->replicaState(), PSql::Connection::ReserveNotMaster);

    // The reserve becomes the master; it is not asked before 600 seconds have passed.
    r.master("127.0.0.2", true);
    r.clock = 599;
    Reserve::close(driver);
    EXPECT_EQ(r.server(driver), "127.0.0.1");
    r.clock = 600;
    Reserve::close(driver);
    EXPECT_EQ(r.server(driver), "127.0.0.2");
    EXPECT_EQ(driver.connection(1)->replicaState(), PSql::Connection::ReserveIsMaster);
}

TEST(PgReserve, UnreachableReserveIsNotTriedAgain)
{
    Reserve r;
    PgTest::CountingListener reserve;
    PSql::Driver driver;
    r.aim(driver, "127.0.0.1", PgTest::pgPort(), "127.0.0.1", reserve.port());
    connectAsRole(driver, r.role);
    EXPECT_EQ(driver.connection(1)->replicaState(), PSql::Connection::ReserveFailed);
    EXPECT_EQ(reserve.count(), 5);
    r.clock = 10000;
    Reserve::close(driver);
    EXPECT_EQ(r.server(driver), "127.0.0.1");
    EXPECT_EQ(reserve.count(), 5);
}

TEST(PgReserve, AnOpenIsAttemptedFiveTimes)
{
    PgTest::TempRole role;
    PgTest::CountingListener dead;
    PSql::Driver driver;
    PgTest::aim(driver);
    driver.setPort(dead.port());
    const Vimu::Error e = errorOf([&] { connectAsRole(driver, role); });
    EXPECT_EQ(e.code(), Vimu::Error::codeSQLConnectError);
    EXPECT_TRUE(contains(e, "Connection to database failed")) << text(e.msg());
    EXPECT_EQ(dead.count(), 5);

    // A refused address fails the same way, without a listener to count.
    driver.setPort(PgTest::freePort());
    EXPECT_EQ(errorOf([&] { connectAsRole(driver, role); }).code(), Vimu::Error::codeSQLConnectError);
}

// ---- TLS and the proxy ----

TEST(PgTls, VerifyFullByNameAndAWrongAuthority)
{
    const StandIn::Env& env = PgTest::env();
    if (!env.has("STANDIN_TLS_CA"))
        GTEST_SKIP() << "the stand-in runs without --tls";
    PgTest::TempRole role;
    PSql::Driver driver;
    PgTest::aim(driver, "sslmode=verify-full sslrootcert='" + env["STANDIN_TLS_CA"] + "'");
    driver.setHost(str(env["STANDIN_TLS_NAME"]));
    connectAsRole(driver, role);
    EXPECT_TRUE(driver.connection(1)->isEncrypted());
    EXPECT_EQ(text(firstValue(driver, "select ssl::text from pg_stat_ssl where pid = pg_backend_pid()").asString()),
              "true");

    PgTest::aim(driver, "sslmode=verify-full sslrootcert='" + env["STANDIN_TLS_WRONG_CA"] + "'");
    driver.setHost(str(env["STANDIN_TLS_NAME"]));
    const Vimu::Error e = errorOf([&] { connectAsRole(driver, role); });
    EXPECT_EQ(e.code(), Vimu::Error::codeSQLConnectError);
    EXPECT_TRUE(contains(e, "certificate")) << text(e.msg());
}

TEST(PgProxy, ThroughMicrosocks)
{
    if (::access("/usr/bin/microsocks", X_OK) != 0)
        GTEST_SKIP() << "microsocks is not installed";
    PgTest::TempRole role;
    const std::string secret = "sock's \\ secret";
    for (const bool guarded : {false, true}) {
        const int port = PgTest::freePort();
        std::vector<std::string> argv{"/usr/bin/microsocks", "-i", "127.0.0.1", "-p", std::to_string(port)};
        if (guarded)
            argv.insert(argv.end(), {"-u", "tunnel-user", "-P", secret});
        PgTest::Helper proxy(argv, port);
        PSql::Driver driver;
        PgTest::aim(driver);
        driver.setProxy(str("127.0.0.1:" + std::to_string(port)), guarded ? "tunnel-user" : "", str(guarded ? secret : ""));
        connectAsRole(driver, role);
        EXPECT_EQ(text(firstValue(driver, "select current_user::text").asString()), role.name) << guarded;

        if (guarded) {
            driver.setProxy(str("127.0.0.1:" + std::to_string(port)), "tunnel-user", "wrong");
            const Vimu::Error e = errorOf([&] { connectAsRole(driver, role); });
            EXPECT_TRUE(contains(e, "Connect to proxy server failed")) << text(e.msg());
            EXPECT_EQ(text(e.msg()).find(secret), std::string::npos);
        }
    }
}
