#include "support/pg_standin.h"

#include <vimu/sync.h>
#include <vimu/thread.h>
#include <vimu/timer.h>
#include <vimu/vimu.h>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <stdexcept>

namespace PgTest {

namespace {

// The base library for the whole test program (name lookups need its address cache).
class Runtime : public ::testing::Environment {
public:
    void SetUp() override { Vimu::init(true); }
    void TearDown() override { Vimu::done(); }
};

const auto* const gRuntime = ::testing::AddGlobalTestEnvironment(new Runtime);

std::string quoteIdent(const std::string& name)
{
    return "\"" + name + "\"";
}

bool accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

} // namespace

const StandIn::Env& env()
{
    return StandIn::Env::get();
}

std::string unique(const std::string& prefix)
{
    static std::atomic<int> counter{0};
    return prefix + "_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
}

Vimu::String webRole()
{
    return str(env()["STANDIN_WEB_ROLE"]);
}

Vimu::String webPassword()
{
    return str(env()["STANDIN_WEB_PASSWORD"]);
}

int pgPort()
{
    return env().port("STANDIN_PGPORT");
}

void aim(PSql::Driver& driver, const std::string& options)
{
    driver.setHost(str(env()["STANDIN_PGHOST"]));
    driver.setPort(pgPort());
    driver.setDatabase(str(env()["STANDIN_DB1"]));
    driver.setOptions(str(options.empty() ? "sslmode=disable gssencmode=disable" : options));
}

// ---- Superuser ----

Superuser::Superuser(const std::string& database)
{
    const std::string info = "host='" + env()["STANDIN_PGSOCKET"] + "' port=" + env()["STANDIN_PGPORT"] + " user="
                             + env()["STANDIN_PGSUPER"] + " dbname=" + database
                             + " options='-c client_min_messages=warning'";
    zConn = PQconnectdb(info.c_str());
    if (PQstatus(zConn) != CONNECTION_OK)
        throw std::runtime_error("the stand-in's superuser cannot connect: " + std::string(PQerrorMessage(zConn)));
}

Superuser::~Superuser()
{
    PQfinish(zConn);
}

std::optional<std::string> Superuser::value(const std::string& sql, const std::vector<std::string>& params)
{
    std::vector<const char*> values;
    for (const std::string& p : params)
        values.push_back(p.c_str());
    PGresult* r = PQexecParams(zConn, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                               nullptr, 0);
    const ExecStatusType status = PQresultStatus(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const std::string message = PQresultErrorMessage(r);
        PQclear(r);
        throw std::runtime_error(sql + ": " + message);
    }
    std::optional<std::string> first;
    if (PQntuples(r) > 0 && PQnfields(r) > 0 && !PQgetisnull(r, 0, 0))
        first = PQgetvalue(r, 0, 0);
    PQclear(r);
    return first;
}

void Superuser::grants(const std::string& sql)
{
    const std::string script = "begin; select pg_advisory_xact_lock(hashtext('stand-in grants')); " + sql + " commit;";
    PGresult* r = PQexec(zConn, script.c_str());
    const ExecStatusType status = PQresultStatus(r);
    const std::string message = PQresultErrorMessage(r);
    PQclear(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        PQclear(PQexec(zConn, "rollback"));
        throw std::runtime_error(sql + ": " + message);
    }
}

Superuser& superuser()
{
    static Superuser one;
    return one;
}

// ---- TempRole ----

TempRole::TempRole(const std::string& password_, bool web) : name(unique("t_role")), password(password_)
{
    std::string quoted;
    for (char c : password)
        quoted += c == '\'' ? std::string("''") : std::string(1, c);
    const std::string role = quoteIdent(name);
    std::string sql = "create role " + role + " login password '" + quoted + "';"
                      "grant connect on database tolvare, tolvare2 to " + role + ";"
                      "grant execute on function \"isServerReplicaMaster\"() to " + role + ";";
    if (web)
        sql += "grant " + env()["STANDIN_WEB_ROLE"] + " to " + role + ";";
    superuser().grants(sql);
}

TempRole::~TempRole()
{
    try {
        const std::string role = quoteIdent(name);
        superuser().exec("delete from srv_master where role = $1", {name});
        superuser().grants("revoke execute on function \"isServerReplicaMaster\"() from " + role + ";"
                           "revoke all on database tolvare, tolvare2 from " + role + ";"
                           "drop role " + role + ";");
    } catch (const std::exception& e) {
        ADD_FAILURE() << "dropping role " << name << ": " << e.what();
    }
}

// ---- TempUser ----

TempUser::TempUser(const std::string& prefix, const std::string& password_, bool wholeLogin)
    : id(0), login(wholeLogin ? prefix : unique(prefix)), password(password_)
{
    auto& su = superuser();
    static std::atomic<int> counter{0};
    id = 1000000000LL + ::getpid() * 100LL + ++counter;
    su.exec("insert into users(id, login, email, name, pw_hash) "
            "values ($1, $2, $2 || '@t.test', 'Temp', ext.crypt($3, ext.gen_salt('bf')))",
            {std::to_string(id), login, password});
}

TempUser::~TempUser()
{
    try {
        auto& su = superuser();
        const std::vector<std::string> uid{std::to_string(id)};
        su.exec("delete from session_log where user_id = $1", uid);
        su.exec("delete from session_keys where user_id = $1", uid);
        su.exec("delete from sessions where user_id = $1", uid);
        su.exec("delete from users where id = $1", uid);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "removing user " << login << ": " << e.what();
    }
}

int TempUser::logCount(const std::string& fn)
{
    return std::stoi(*superuser().value("select count(*) from session_log where user_id = $1 and fn = $2",
                                        {std::to_string(id), fn}));
}

Vimu::Variant firstValue(PSql::Driver& driver, const std::string& sql, const std::vector<Vimu::Variant>& values)
{
    PSql::QueryRef query =
        driver.connection(2)->query(str(sql), PSql::Params(new std::vector<Vimu::Variant>(values)), PSql::Params());
    PSql::ResultRef result = query->nextResult();
    if (!result)
        throw std::runtime_error(sql + ": no result");
    if (result->status() == PSql::Result::Failed)
        throw result->error();
    const Vimu::Variant value = result->data(0, 0);
    while (~query->nextResult()) {
    }
    return value;
}

// ---- processes ----

int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

Helper::Helper(const std::vector<std::string>& argv, int port) : zPort(port), zTalks(port == 0)
{
    Vimu::Process::Args args;
    for (const std::string& a : argv)
        args.push_back(str(a));
    zProcess = std::make_unique<Vimu::Process>(args);
    if (port == 0) {
        const std::string line = readLine();
        if (line.rfind("PORT ", 0) != 0)
            throw std::runtime_error(argv[0] + " said " + line);
        zPort = std::stoi(line.substr(5));
        return;
    }
    const Vimu::Timer limit(10.0);
    while (!accepts(port)) {
        if (limit.expired())
            throw std::runtime_error(argv[0] + " does not listen");
        Vimu::Thread::sleep(Vimu::Timer(0.02));
    }
}

Helper::~Helper()
{
    // A helper that talks ends when its input closes; others are ended.
    try {
        if (zTalks) {
            zProcess->closeStdin();
            zProcess->waitExit(Vimu::Timer(2.0));
            return;
        }
    } catch (const Vimu::Error&) {
    }
    zProcess->terminate();
}

std::string Helper::readLine()
{
    const Vimu::Timer limit(10.0);
    Vimu::Process::Pipe* out = zProcess->out();
    for (;;) {
        int length = 0;
        if (const char* line = out->tryReadLine(&length))
            return std::string(line, static_cast<std::size_t>(length));
        if (!out->readEvent().wait(limit) || !out->waitReadResult())
            throw std::runtime_error("a helper process said nothing");
    }
}


} // namespace PgTest
