// What the PostgreSQL driver's tests need of the server stand-in: the base library started
// for the whole program, the stand-in's superuser (for controls and rows of a test's own),
// drivers pointed at the stand-in, roles and users that exist only for one test, and
// helper processes on loopback.
//
//     PgTest::TempUser user("long");                       // a service user of this test
//     PSql::Driver driver;
//     PgTest::aim(driver);                                 // 127.0.0.1, the port, "tolvare"
//     driver.connect(user.login, user.password, {}, PgTest::webRole(), PgTest::webPassword());
//     PgTest::superuser().value("select ctl_expire_session($1)", {sid});
//
// Names carry the process id and a counter, so copies of a test running side by side never
// meet.
#pragma once

#include "engine/pg/driver.h"
#include "engine/pg/query.h"

#include <standin/env.h>

#include <vimu/process.h>
#include <vimu/string.h>

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace PgTest {

const StandIn::Env& env();
// A name no other test process uses: prefix, process id, counter.
std::string unique(const std::string& prefix);

inline Vimu::String str(const std::string& text)
{
    return Vimu::String::fromUtf8(text.c_str(), static_cast<int>(text.size()));
}
inline std::string text(const Vimu::String& s)
{
    return s.isEmpty() ? std::string() : std::string(s.utf8());
}

Vimu::String webRole();
Vimu::String webPassword();
int pgPort();

// Host 127.0.0.1, the stand-in's port, database "tolvare", libpq without TLS or GSS (one TCP
// connection per attempt), and the given extra options instead when they are not empty.
void aim(PSql::Driver& driver, const std::string& options = std::string());

// A libpq connection as the stand-in's superuser, through its socket folder.
class Superuser {
public:
    explicit Superuser(const std::string& database = "tolvare");
    ~Superuser();
    Superuser(const Superuser&) = delete;
    Superuser& operator=(const Superuser&) = delete;

    // Runs the statement with the values as parameters; the first field of the first row,
    // or nothing when there is none. A failing statement fails the test (throws).
    std::optional<std::string> value(const std::string& sql, const std::vector<std::string>& params = {});
    void exec(const std::string& sql, const std::vector<std::string>& params = {}) { value(sql, params); }
    // Statements that change roles or the rights on shared objects (functions, databases):
    // one transaction under the stand-in's grant lock, since PostgreSQL refuses concurrent
    // changes of one object's rights ("tuple concurrently updated").
    void grants(const std::string& sql);

private:
    PGconn* zConn;
};

// The one superuser connection of this test process.
Superuser& superuser();

// A login role of this test's own in both databases, allowed to connect and to ask
// "isServerReplicaMaster", and with web set a member of the web role (so it may run the
// service's functions); dropped with its master flags at the end.
class TempRole {
public:
    explicit TempRole(const std::string& password = "pw", bool web = true);
    ~TempRole();
    TempRole(const TempRole&) = delete;
    TempRole& operator=(const TempRole&) = delete;

    std::string name;
    std::string password;
};

// A service user of this test's own in "tolvare", with its sessions removed at the end.
class TempUser {
public:
    // A login made of the prefix and a unique tail, unless the login is given whole.
    TempUser(const std::string& prefix, const std::string& password = "secret", bool wholeLogin = false);
    ~TempUser();
    TempUser(const TempUser&) = delete;
    TempUser& operator=(const TempUser&) = delete;

    // Session calls of this user in the log, by function name.
    int logCount(const std::string& fn);

    long long id;
    std::string login;
    std::string password;
};

// The first field of the first result of a statement run through the driver's connection
// (its other results read out); a failed statement throws its error.
Vimu::Variant firstValue(PSql::Driver& driver, const std::string& sql, const std::vector<Vimu::Variant>& values = {});

// The Vimu::Error that f throws; a test failure when it throws none.
template <class F> Vimu::Error errorOf(F f)
{
    try {
        f();
    } catch (const Vimu::Error& e) {
        return e;
    }
    ADD_FAILURE() << "no error was raised";
    return Vimu::Error();
}

// A free TCP port on 127.0.0.1 (free when asked).
int freePort();

// A helper program on loopback, ended at the end: it prints "PORT <n>" (or the given port
// is polled until it accepts).
class Helper {
public:
    explicit Helper(const std::vector<std::string>& argv, int port = 0);
    ~Helper();
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    int port() const noexcept { return zPort; }
    // The helper's next line of output (waits up to 10 seconds).
    std::string readLine();
    Vimu::Process& process() { return *zProcess; }

private:
    std::unique_ptr<Vimu::Process> zProcess;
    int zPort;
    bool zTalks;
};

#ifdef TEST_SOURCE_DIR // (test programs only: the script lies beside the tests)
// A listener that counts its connections and closes each at once (count_listener.py);
// count() asks it over its control line.
class CountingListener {
public:
    CountingListener() : zHelper({"/usr/bin/python3", std::string(TEST_SOURCE_DIR) + "/support/count_listener.py"}) {}
    int port() const { return zHelper.port(); }
    int count()
    {
        zHelper.process().writeInput("count\n", 6, Vimu::Timer(5.0));
        return std::stoi(zHelper.readLine().substr(6));
    }

private:
    Helper zHelper;
};
#endif


} // namespace PgTest
