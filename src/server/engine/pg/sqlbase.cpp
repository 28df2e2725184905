#include "engine/pg/sqlbase.h"

#include "engine/pg/query.h"
#include "engine/sqltext.h"
#include "engine/vimuqt.h"

#include <vimu/log.h>

namespace {

Vimu::Error connectionLost()
{
    return Vimu::Error(Vimu::Error::codeNetConnOffline, "SQL connection lost");
}

// A table of a result set; a server that ends the connection with its error has lost it
// for the query (as a connection found broken at the quiet second), whatever it said.
SqlTableRef tableOf(const PSql::Result& result, int queryId, ClusterIdMap& idMap)
{
    if (result.status() == PSql::Result::Failed && result.endsConnection()) {
        Vimu::printError(result.error(), Vimu::String("SqlBase: the server ended the connection"));
        throw connectionLost();
    }
    return SqlTableRef(new SqlTable(result, queryId, idMap));
}

// The expired session the server reports in the resume call's error.
bool sessionLost(const Vimu::Error& e)
{
    return e.code() == Vimu::Error::codeSQLExecError && e.msg().contains(Vimu::String("#0"), true);
}

} // namespace

SqlBase::SqlBase() : driver(new PSql::Driver), idMap(new ClusterIdMap)
{
    idMap->registerServerKinds(false);
    run();
}

SqlBase::~SqlBase()
{
    if (!stopWorker()) {
        // The worker waits in libpq (a statement read to its end, a blocking query): the
        // server cancels the statement, or failing that the socket is cut under it. Its
        // members stay until it has ended: every wait left to it is bounded.
        Vimu::printWarning(Vimu::String("SqlBase: the worker did not stop; cancelling its statement"));
        const PSql::ConnectionRef connection = driver->connection(0);
        if (~connection)
            connection->interrupt(false);
        if (!workerEnded(zStopWait)) {
            if (~connection)
                connection->interrupt(true);
            workerEnded(Vimu::Infinity);
        }
    }
    pending.clear();
    current.drop();
    driver.reset();
    idMap.drop();
}

// ---- Operations of other threads ----

void SqlBase::resetConnection(const QString&)
{
    SqlMsgConnect* msg = new SqlMsgConnect;
    const MsgRef ref(msg);
    sendOrThrow(ref, "SqlBase::resetConnection");
    if (msg->error.code() != 0)
        throw msg->error;
}

void SqlBase::connectTo(const QString& login, const QString& password, const QString& sid)
{
    SqlMsgConnect* msg = new SqlMsgConnect;
    const MsgRef ref(msg);
    msg->login = login;
    msg->password = password;
    msg->sid = sid;
    sendOrThrow(ref, "SqlBase::connectTo");
    if (msg->error.code() != 0)
        throw msg->error;
}

void SqlBase::setProxy(bool primary, const QString& host, const QString& user, const QString& password)
{
    SqlMsgProxy* msg = new SqlMsgProxy;
    const MsgRef ref(msg);
    msg->primary = primary;
    msg->host = qStringToVimuString(host);
    msg->user = qStringToVimuString(user);
    msg->password = qStringToVimuString(password);
    sendOrThrow(ref, "SqlBase::setProxy");
    if (msg->error.code() != 0)
        throw msg->error;
}

void SqlBase::setCredentials(const QString& user, const QString& password)
{
    dbUser = qStringToVimuString(user);
    dbPassword = qStringToVimuString(password);
}

void SqlBase::setServerKey(const QString& keyText)
{
    serverKey = qStringToVimuString(keyText);
}

bool SqlBase::isConnected()
{
    return ~driver->connection(0);
}

bool SqlBase::isEncrypted()
{
    const PSql::ConnectionRef connection = driver->connection(0);
    return ~connection && connection->isEncrypted();
}

qint64 SqlBase::sessionId()
{
    const PSql::ConnectionRef connection = driver->connection(0);
    return ~connection ? connection->sessionNumber() : 0;
}

Vimu::String SqlBase::sessionKeyText()
{
    const PSql::ConnectionRef connection = driver->connection(0);
    return ~connection ? connection->sessionKey() : Vimu::String();
}

QString SqlBase::loginName()
{
    const PSql::ConnectionRef connection = driver->connection(0);
    return ~connection ? vimuStringToQString(connection->login()) : QString();
}

int SqlBase::pendingCount()
{
    return pending.size() + (hasCurrent ? 1 : 0);
}

SqlResult SqlBase::blockingQueryText(const QString& sql, const PSql::Params& params, const ProcedureList& procedures,
                                     bool modifies)
{
    SqlMsgBlockQuery* msg = new SqlMsgBlockQuery(sql, params, procedures, modifies);
    const MsgRef ref(msg);
    sendMsg(ref);
    return msg->result;
}

SqlResult SqlBase::blockingQuery(const CSql::QueryRef& request)
{
    // Building writes the request's sent record.
    CSql::QueryRef query = request;
    const CSql::SqlText built = CSql::buildSqlText(*query);
    return blockingQueryText(built.text, query->sentParams, query->sentStatements, built.modifies);
}

int SqlBase::postQuery(QObject* target, const CSql::QueryRef& request, bool canBeDelayed, int priority,
                       const QString& label)
{
    CSql::QueryRef query = request;
    const CSql::SqlText built = CSql::buildSqlText(*query);
    return postQueryText(target, built.text, static_cast<int>(query->sentStatements.size()), canBeDelayed,
                         query->sentParams, query->sentStatements, PSql::Params(), priority, label, false,
                         built.modifies);
}

void SqlBase::sendParam(int id, const QVariant& value, const char* operation)
{
    sendOrThrow(MsgRef(new SqlMsgParam(id, value)), operation);
}

void SqlBase::setAddress(const QString& address)
{
    sendParam(SqlMsgParam::Address, address, "SqlBase::setAddress");
}

void SqlBase::setPort(unsigned port)
{
    sendParam(SqlMsgParam::Port, port, "SqlBase::setPort");
}

void SqlBase::setReserveAddress(const QString& address)
{
    sendParam(SqlMsgParam::ReserveAddress, address, "SqlBase::setReserveAddress");
}

void SqlBase::setReservePort(unsigned port)
{
    sendParam(SqlMsgParam::ReservePort, port, "SqlBase::setReservePort");
}

void SqlBase::setDatabaseName(const QString& name)
{
    sendParam(SqlMsgParam::DatabaseName, name, "SqlBase::setDatabaseName");
}

void SqlBase::setConnectOptions(const QString& options)
{
    sendParam(SqlMsgParam::ConnectOptions, options, "SqlBase::setConnectOptions");
}

void SqlBase::setConnectTimeout(unsigned seconds)
{
    sendParam(SqlMsgParam::ConnectTimeout, seconds, "SqlBase::setConnectTimeout");
}

// ---- The worker ----

int SqlBase::main()
{
    while (running) {
        int fd = driver->socket();
        const int ready = queue.select(fd >= 0 ? 1 : 0, &fd, Vimu::Timer(zTurnSeconds.load()));
        try {
            if (ready == 1) {
                // A message that raises ends the turn; the rest wait for the next one.
                for (MsgRef msg; ~(msg = queue.peekMsg());)
                    handleMessage(msg);
                dispatchPending();
            } else if (ready == 2) {
                pollRunning();
                dispatchPending();
            } else if (ready == 0) {
                quietTurn();
            } else {
                dispatchPending();
            }
        } catch (const Vimu::Error& e) {
            Vimu::printError(e, Vimu::String());
        }
    }
    return 0;
}

void SqlBase::quietTurn()
{
    const PSql::ConnectionRef connection = driver->connection(0);
    if (~current) {
        if (!connection || !connection->isOk()) {
            current->result.setError(connectionLost());
            deliverRunning();
        }
    } else if (~connection) {
        connection->checkIdle();
    }
    // What waits behind a start that failed on a broken connection starts now, on a new
    // one, rather than when some message happens to wake the worker.
    if (!current && !pending.empty())
        dispatchPending();
}

void SqlBase::handleMessage(const MsgRef& ref)
{
    SqlMsg* msg = dynamic_cast<SqlMsg*>(ref.obj());
    if (!msg)
        return;
    switch (msg->type) {
    case SqlMsg::Stop:
        running = false;
        stopping = true;
        break;
    case SqlMsg::BlockQuery:
        runBlocking(static_cast<SqlMsgBlockQuery&>(*msg));
        break;
    case SqlMsg::DefferedQuery:
        addPosted(ref);
        break;
    case SqlMsg::Param:
        applyParam(static_cast<const SqlMsgParam&>(*msg));
        break;
    case SqlMsg::Connect:
        connect(static_cast<SqlMsgConnect&>(*msg));
        break;
    case SqlMsg::CancelQuery:
        failQuery(static_cast<const SqlMsgCancelQuery&>(*msg).tag, Vimu::Error(Vimu::Error::codePending));
        break;
    case SqlMsg::Proxy: {
        SqlMsgProxy* proxy = dynamic_cast<SqlMsgProxy*>(msg);
        if (!proxy)
            break;
        try {
            if (proxy->primary)
                driver->setProxy(proxy->host, proxy->user, proxy->password);
            else
                driver->setSecondaryProxy(proxy->host, proxy->user, proxy->password);
        } catch (const Vimu::Error& e) {
            proxy->error = e;
        }
        break;
    }
    default:
        // The JSON-RPC interface's messages, a query reference among them: postQuery sends
        // text here, so nothing waits for an answer to these.
        break;
    }
}

void SqlBase::runBlocking(SqlMsgBlockQuery& msg)
{
    PSql::ConnectionRef connection;
    try {
        if (~current)
            finishRunning(!current->canBeDelayed, true);
        connection = driver->connection(2);
        connection->query(qStringToVimuString(msg.sql), msg.params, PSql::Params());
        ProcedureList procedures = msg.procedures;
        const PSql::QueryRef query = connection->runningQuery();
        for (PSql::ResultRef result; ~query && ~(result = query->nextResult());) {
            const int id = procedures.isEmpty() ? 0 : procedures.takeFirst().procedureId;
            msg.result.tables.push_back(tableOf(*result, id, *idMap));
        }
    } catch (const Vimu::Error& e) {
        msg.result.setError(e);
    }
    if (~connection) {
        try {
            connection->finishQuery();
        } catch (const Vimu::Error& e) {
            Vimu::printDebug(1, Vimu::String("SqlBase: finishing a blocking query: ") << e.msg());
        }
    }
}

void SqlBase::addPosted(const MsgRef& ref)
{
    const SqlMsgDefferedQuery& msg = pending.of(ref);
    if (const int older = pending.labelled(msg.label))
        failQuery(older, Vimu::errInterrupted());
    pending.push(ref);
}

void SqlBase::applyParam(const SqlMsgParam& msg)
{
    const Vimu::String text = qStringToVimuString(msg.value.toString());
    const int number = static_cast<int>(msg.value.toUInt());
    switch (msg.id) {
    case SqlMsgParam::Address:
        driver->setHost(text);
        break;
    case SqlMsgParam::Port:
        driver->setPort(number);
        break;
    case SqlMsgParam::DatabaseName:
        driver->setDatabase(text);
        break;
    case SqlMsgParam::ReserveAddress:
        driver->setReserveHost(text);
        break;
    case SqlMsgParam::ReservePort:
        driver->setReservePort(number);
        break;
    case SqlMsgParam::ConnectOptions:
        driver->setOptions(text);
        break;
    case SqlMsgParam::ConnectTimeout:
        driver->setConnectTimeout(number);
        break;
    default:
        break;
    }
}

void SqlBase::connect(SqlMsgConnect& msg)
{
    try {
        if (~current)
            finishRunning(false, true);
        while (!pending.empty())
            failQuery(pending.of(pending.front()).tag, Vimu::errInterrupted());
        if (!msg.login.isEmpty()) {
            driver->setServerKey(serverKey.isEmpty() ? PSql::defaultServerKey() : serverKey);
            driver->connect(qStringToVimuString(msg.login), qStringToVimuString(msg.password),
                            qStringToVimuString(msg.sid), dbUser, dbPassword);
            driver->connection(1)->setIdleTime(zIdleTimeout);
        } else {
            idMap->clear();
            driver->disconnect();
        }
    } catch (const Vimu::Error& e) {
        msg.error = e;
    }
}

// ---- Posted queries ----

void SqlBase::dispatchPending()
{
    if (pending.empty() || stopping)
        return;
    const MsgRef head = pending.front();
    const SqlMsgDefferedQuery& msg = pending.of(head);
    if (~current) {
        if (current->tag == msg.tag)
            return;
        finishRunning(!current->canBeDelayed, false);
        if (~current)
            return;
    }
    current = QueryResultRef(new QueryResult(msg));
    hasCurrent = true;
    try {
        driver->connection(2)->query(qStringToVimuString(msg.sql), msg.params, msg.resultParams);
    } catch (const Vimu::Error& e) {
        failQuery(msg.tag, e);
        const PSql::ConnectionRef connection = driver->connection(0);
        if (~connection && !connection->isOk()) {
            current.drop();
            hasCurrent = false;
            connection->reset();
        }
    }
}

bool SqlBase::pollRunning()
{
    PSql::ConnectionRef connection;
    try {
        connection = driver->connection(1);
        connection->consumeInput();
        if (~current) {
            const PSql::QueryRef query = connection->runningQuery();
            bool more = true;
            while (~query && more && query->isReady())
                more = readNextResult(connection);
            if (!more)
                deliverRunning();
        }
    } catch (const Vimu::Error& e) {
        if (~current) {
            const PSql::ConnectionRef now = driver->connection(0);
            if (sessionLost(e) && ~connection) {
                restartSession(connection, e);
            } else if (!now || !now->isOk()) {
                // The connection ended while reading: as a connection found broken at the
                // quiet second.
                Vimu::printError(e, Vimu::String("SqlBase: the connection ended during a query"));
                failQuery(current->tag, connectionLost());
            } else {
                failQuery(current->tag, e);
            }
        }
    }
    return true;
}

void SqlBase::restartSession(const PSql::ConnectionRef& connection, const Vimu::Error& error)
{
    const int tag = current->tag;
    restarts = restartedTag == tag ? restarts + 1 : 1;
    restartedTag = tag;
    if (restarts > maxSessionRestarts) {
        // A server that answers every new session the same way would get the query for
        // ever.
        failQuery(tag, error);
        return;
    }
    Vimu::printDebug(1, Vimu::String("SqlBase: the server lost the session; the query goes again on a new one"));
    current.drop();
    hasCurrent = false;
    connection->reset();
}

bool SqlBase::readNextResult(const PSql::ConnectionRef& connection)
{
    const PSql::QueryRef query = connection->runningQuery();
    if (!query)
        throw Vimu::errObjectIsClosed("SqlBase::readNextResult");
    connection->consumeInput();
    const PSql::ResultRef result = query->nextResult();
    if (~result) {
        const int id = current->procedures.isEmpty() ? 0 : current->procedures.takeFirst().procedureId;
        SqlTableRef table = tableOf(*result, id, *idMap);
        current->result.tables.push_back(table);
        postTableResult(current, table);
        return true;
    }
    postTableResult(current, SqlTableRef());
    return false;
}

void SqlBase::finishRunning(bool wait, bool deliver)
{
    try {
        const PSql::ConnectionRef connection = driver->connection(0);
        if (!connection || !connection->isOk())
            throw Vimu::errNetConnOffline();
        if (!current || !connection->runningQuery())
            throw Vimu::errObjectIsClosed("SqlBase::finishRunning");
        if (!wait) {
            connection->finishQuery();
            throw Vimu::errInterrupted();
        }
        while (readNextResult(connection)) {
        }
    } catch (const Vimu::Error& e) {
        if (~current)
            current->result.setError(e);
    }
    if (deliver) {
        deliverRunning();
    } else {
        current.drop();
        hasCurrent = false;
    }
}

void SqlBase::deliverRunning()
{
    if (!current)
        return;
    const QueryResultRef result = current;
    post(result->target, result);
    pending.remove(result->tag);
    current.drop();
    hasCurrent = false;
    if (restartedTag == result->tag) {
        restartedTag = 0;
        restarts = 0;
    }
    try {
        driver->connection(1)->finishQuery();
    } catch (const Vimu::Error& e) {
        // No connection, or nothing left to finish: the query has been delivered.
        Vimu::printDebug(2, Vimu::String("SqlBase: finishing a delivered query: ") << e.msg());
    }
}

void SqlBase::failQuery(int tag, const Vimu::Error& error)
{
    try {
        const auto it = pending.find(tag);
        if (it == pending.end())
            return;
        if (~current && current->tag == tag) {
            current->result.setError(error);
            finishRunning(error.code() != Vimu::Error::codeInterrupted, true);
            return;
        }
        const MsgRef entry = *it;
        QueryResultRef result(new QueryResult(pending.of(entry)));
        result->result.setError(error);
        postTableResult(result, SqlTableRef());
        post(result->target, result);
        pending.remove(tag);
    } catch (const Vimu::Error& e) {
        Vimu::printError(e, Vimu::String("SqlBase::failQuery"));
    }
}
