#include "support/requesttest.h"

#include "support/jsrpc_standin.h"

#include "catalogue/querycatalogue.h"
#include "engine/vimuqt.h"


namespace RequestTest {

QCoreApplication* app()
{
    // A test with widgets makes its QApplication first.
    QCoreApplication* application = QCoreApplication::instance() ? QCoreApplication::instance() : ZoCoreTest::app();
    if (!queryCatalogue)
        queryCatalogue = new QueryCatalogue;
    return application;
}

bool waitFor(const std::function<bool()>& condition, int msec)
{
    app();
    return ZoCoreTest::waitFor(condition, msec);
}

void spin(int msec)
{
    app();
    ZoCoreTest::spin(msec);
}

CSql::QueryRef query(int procedureId, std::initializer_list<Vimu::Variant> values)
{
    ParamList block;
    for (const Vimu::Variant& v : values)
        block << Param(v);
    return CSql::QueryRef(new CSql::Query(procedureId, block));
}

CSql::QueryRef textQuery(const QString& sql, std::initializer_list<Vimu::Variant> values)
{
    CSql::QueryRef q = query(9000, values);
    q->textOverrides.insert(9000, sql);
    return q;
}

PSql::Params params(std::initializer_list<Vimu::Variant> values)
{
    return PSql::Params(new PSql::ParamValues(values));
}

ProcedureList procedures(std::initializer_list<int> ids)
{
    ProcedureList list;
    for (int id : ids)
        list.append({id, 0});
    return list;
}

std::string text(const Vimu::Error& e)
{
    return e.msg().isEmpty() ? std::string() : std::string(e.msg().utf8());
}

std::string text(const QVariant& v)
{
    return v.toString().toStdString();
}

// ---- Session ----

Session::Session(bool loginNow, const std::string& prefix, int mode)
    : user(prefix), connection(mode), clientUserId(static_cast<int>(user.id))
{
    app();
    if (rpcMode())
        ns = JsRpcStandIn::uniqueNamespace();
    aim();
    if (loginNow)
        login();
}

Session::~Session()
{
    try {
        PgTest::superuser().exec("select ctl_fail_user_resume($1, 0)", {std::to_string(user.id)});
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
    if (rpcMode())
        JsRpcStandIn::reset(ns);
}

SqlBase& Session::sql()
{
    return static_cast<SqlBase&>(*connection.interfaceRef());
}

RpcBase& Session::rpc()
{
    return static_cast<RpcBase&>(*connection.interfaceRef());
}

void Session::aim()
{
    if (rpcMode()) {
        rpc().setAddress(JsRpcStandIn::loginUrl() + ns);
        return;
    }
    SqlBase& s = sql();
    const StandIn::Env& env = PgTest::env();
    s.setAddress(QString::fromStdString(env["STANDIN_PGHOST"]));
    s.setPort(static_cast<unsigned>(PgTest::pgPort()));
    s.setDatabaseName(QString::fromStdString(env["STANDIN_DB1"]));
    s.setConnectOptions(QStringLiteral("sslmode=disable gssencmode=disable"));
    s.setCredentials(QString::fromStdString(env["STANDIN_WEB_ROLE"]),
                     QString::fromStdString(env["STANDIN_WEB_PASSWORD"]));
}

void Session::login()
{
    if (!rpcMode()) {
        sql().connectTo(QString::fromStdString(user.login), QString::fromStdString(user.password), QString());
        return;
    }
    RpcCredentialsRef account(new RpcCredentials);
    account->login = QString::fromStdString(user.login);
    account->password = QString::fromStdString(user.password);
    rpc().queryServers(account, 0);
    // The client form of the user's id comes from a row that names the user.
    const SqlResult own = rpc().blockingQuery(
        query(150, {Vimu::Variant(Vimu::Variant::StringList{Vimu::String(std::to_string(user.id).c_str())})}));
    if (own.failed())
        throw own.error;
    const QVariant id = rpc().mapIdForCluster(7, 1, QVariant(static_cast<int>(user.id)));
    if (!id.isValid())
        throw Vimu::Error(Vimu::Error::codeInvalidArgument, "the session's user has no client id");
    clientUserId = id.toInt();
}

void Session::terminateBackend()
{
    PgTest::superuser().exec("select pg_terminate_backend(pid) from pg_stat_activity "
                             "where query like '%webResume2\"(' || $1 || ')%' and pid <> pg_backend_pid()",
                             {std::to_string(sid())});
}

// ---- Receiver ----

Receiver::Receiver(ServerConnection* connection, const QString& name) : QueryReceiver(name, connection) {}

Vimu::Variant Receiver::result(int tag, const SqlTableRef& table, int queryId, const PSql::Params& values)
{
    Call call{tag, table, queryId, ~values ? *values : std::vector<Vimu::Variant>()};
    calls.push_back(call);
    return answer ? answer(call) : Vimu::Variant();
}

void Receiver::error(const CSql::QueryRef& query, const Vimu::Error& error)
{
    failures.push_back({query, error});
}

std::vector<Receiver::Call> Receiver::callsOf(int queryId) const
{
    std::vector<Call> out;
    for (const Call& c : calls) {
        if (c.queryId == queryId)
            out.push_back(c);
    }
    return out;
}

// ---- Recorder ----

Recorder::Recorder()
{
    app();
    CSql::setApplicationHooks(this);
    CSql::setPluginHooks(this);
    CSql::setErrorBox([this](const QString& title, const QString& message, const QString& detail) {
        boxes.push_back({title, message, detail});
    });
}

Recorder::~Recorder()
{
    CSql::setApplicationHooks(nullptr);
    CSql::setPluginHooks(nullptr);
    CSql::setErrorBox(CSql::ErrorBox());
}

// ---- EventSink ----

bool EventSink::event(QEvent* event)
{
    const QueryResultRef result = QEventResult::resultRef(event);
    if (!result)
        return QObject::event(event);
    results.push_back(result);
    return true;
}

} // namespace RequestTest
