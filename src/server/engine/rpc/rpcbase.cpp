#include "engine/rpc/rpcbase.h"

#include "engine/vimuqt.h"

#include <vimu/log.h>
#include <vimu/thread.h>

#include <zovalidators.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>

namespace {

// Batch numbers are the calls' JSON-RPC ids: one counter for the process, so that an
// answer meant for another interface's batch is never taken for this one's. They start at
// 1: the driver reads an answer with id 0 as none at all.
std::atomic<int> nextBatch{1};

bool sessionExpired(const Vimu::Error& e)
{
    if (e.code() != Vimu::Error::codeSQLExecError)
        return false;
    const QString text = vimuStringToQString(e.msg());
    return text.contains(QLatin1String("#0")) || text.contains(QLatin1String("webResume or webStart was not called")) ||
           text.contains(QLatin1String("unrecognized configuration parameter"));
}

// The failures after which the sender may send the request again with a fresh build.
bool repeatable(const Vimu::Error& e)
{
    const QString text = vimuStringToQString(e.msg());
    return e.code() == Vimu::Error::codeAccessDenied || e.code() == Vimu::Error::codeNetConnOffline ||
           e.code() == Vimu::Error::codeSQLConnectError || text.contains(QLatin1String("connection abort")) ||
           text.contains(QLatin1String("deadlock detected"));
}

Vimu::Error offline()
{
    return Vimu::Error(Vimu::Error::codeNetConnOffline, "Database connection is off-line");
}

} // namespace

RpcBase::RpcBase()
{
    dispatchClock.mark();
    run();
}

RpcBase::~RpcBase()
{
    if (!stopWorker()) {
        // The worker waits in a call (up to a minute): its transfers are aborted on its own
        // thread, which ends every local loop waiting for them; new ones it may start
        // before it sees the stop meet the same.
        Vimu::printWarning(Vimu::String("RpcBase: the worker did not stop; aborting its calls"));
        while (!workerEnded(0.1)) {
            QMutexLocker lock(&contextLock);
            if (context)
                QMetaObject::invokeMethod(
                    context,
                    [this] {
                        if (~engine)
                            engine->abortTransfers();
                    },
                    Qt::QueuedConnection);
        }
    }
    pending.clear();
    running.drop();
    credentials.drop();
}

// ---- Operations of other threads ----

void RpcBase::resetConnection(const QString& selector)
{
    SqlMsgConnect* msg = new SqlMsgConnect;
    const MsgRef ref(msg);
    msg->selector = selector;
    sendOrThrow(ref, "RpcBase::resetConnection");
    if (msg->error.code() != 0 || ~msg->error)
        throw msg->error;
}

void RpcBase::relogin()
{
    SqlMsgConnect* msg = new SqlMsgConnect;
    const MsgRef ref(msg);
    msg->relogin = true;
    sendOrThrow(ref, "RpcBase::relogin");
    if (msg->error.code() != 0 || ~msg->error)
        throw msg->error;
}

bool RpcBase::isConnected()
{
    QMutexLocker lock(&mutex);
    return ~engine && !engine->sessionText().isEmpty();
}

SqlResult RpcBase::blockingQueryText(const QString&, const PSql::Params&, const ProcedureList&, bool)
{
    SqlResult result;
    result.setError(Vimu::errNotSupported("RpcBase::blockingQueryText"));
    return result;
}

SqlResult RpcBase::blockingQuery(const CSql::QueryRef& query)
{
    SqlMsgBlockQueryQRef* msg = new SqlMsgBlockQueryQRef(query);
    const MsgRef ref(msg);
    if (!sendMsg(ref))
        msg->result.setError(Vimu::errTimeout("RpcBase::blockingQuery"));
    return msg->result;
}

int RpcBase::postQuery(QObject* target, const CSql::QueryRef& query, bool canBeDelayed, int priority,
                       const QString& label)
{
    SqlMsgDefferedQueryQRef* msg = new SqlMsgDefferedQueryQRef(query);
    const MsgRef ref(msg);
    msg->target = target;
    msg->label = label;
    msg->tag = newTag();
    msg->priority = priority;
    msg->canBeDelayed = canBeDelayed;
    postMsg(ref);
    return msg->tag;
}

void RpcBase::setAddress(const QString& address)
{
    sendOrThrow(MsgRef(new SqlMsgParam(SqlMsgParam::Address, address)), "RpcBase::setAddress");
}

void RpcBase::setReserveAddress(const QString& address)
{
    sendOrThrow(MsgRef(new SqlMsgParam(SqlMsgParam::ReserveAddress, address)), "RpcBase::setReserveAddress");
}

void RpcBase::setConnectTimeout(unsigned seconds)
{
    sendOrThrow(MsgRef(new SqlMsgParam(SqlMsgParam::ConnectTimeout, seconds)), "RpcBase::setConnectTimeout");
}

void RpcBase::setAddressSeed(std::optional<std::uint32_t> seed)
{
    sendOrThrow(MsgRef(new SqlMsgParam(SqlMsgParam::AddressSeed, seed ? QVariant(*seed) : QVariant())),
                "RpcBase::setAddressSeed");
}

template <class F> auto RpcBase::keyed(F f)
{
    QMutexLocker lock(&mutex);
    const Vimu::Ref<ClusterIdMap> map = ~engine ? engine->idMapRef() : Vimu::Ref<ClusterIdMap>();
    return f(map.obj());
}

namespace {

template <class C> QSet<int> clusterZero(const C& ids)
{
    return ids.isEmpty() ? QSet<int>() : QSet<int>{0};
}

} // namespace

QVariant RpcBase::mapId(int kind, const QVariant& id)
{
    return keyed([&](ClusterIdMap* m) { return m ? m->serverId(kind, id) : id; });
}

QVariant RpcBase::mapIdForCluster(int kind, int cluster, const QVariant& id)
{
    return keyed([&](ClusterIdMap* m) { return m ? m->clientId(kind, cluster, id) : id; });
}

int RpcBase::clusterOfId(int kind, const QVariant& id)
{
    return keyed([&](ClusterIdMap* m) { return m ? m->clusterOf(kind, id) : 0; });
}

QList<QVariant> RpcBase::mapIdList(int kind, const QList<QVariant>& ids)
{
    return keyed([&](ClusterIdMap* m) { return m ? m->serverIds(kind, ids) : ids; });
}

QList<QVariant> RpcBase::mapIdListForCluster(int kind, int cluster, const QList<QVariant>& ids)
{
    return keyed([&](ClusterIdMap* m) { return m ? m->clientIds(kind, cluster, ids) : ids; });
}

QSet<int> RpcBase::clustersOfIdSet(int kind, const QSet<int>& ids)
{
    return keyed([&](ClusterIdMap* m) { return m ? m->clustersOf(kind, ids) : clusterZero(ids); });
}

QSet<int> RpcBase::clustersOfIdSet64(int kind, const QSet<qint64>& ids)
{
    return keyed([&](ClusterIdMap* m) { return m ? m->clustersOf(kind, ids) : clusterZero(ids); });
}

QSet<int> RpcBase::clustersOfIntList(int kind, const QList<int>& ids)
{
    return keyed([&](ClusterIdMap* m) { return m ? m->clustersOf(kind, ids) : clusterZero(ids); });
}

QSet<int> RpcBase::clustersOfInt64List(int kind, const QList<qint64>& ids)
{
    return keyed([&](ClusterIdMap* m) { return m ? m->clustersOf(kind, ids) : clusterZero(ids); });
}

QSet<int> RpcBase::clustersOfStringList(int kind, const QList<QString>& ids)
{
    return keyed([&](ClusterIdMap* m) { return m ? m->clustersOf(kind, QStringList(ids)) : clusterZero(ids); });
}

QSet<int> RpcBase::clustersOfVariantList(int kind, const QList<QVariant>& ids)
{
    return keyed([&](ClusterIdMap* m) { return m ? m->clustersOf(kind, ids) : clusterZero(ids); });
}

int RpcBase::pendingCount()
{
    return pending.size() + runningSize.load();
}

QString RpcBase::loginName()
{
    QMutexLocker lock(&mutex);
    return ~credentials ? credentials->login : QString();
}

QString RpcBase::sessionText()
{
    QMutexLocker lock(&mutex);
    return ~engine ? engine->sessionText() : QString();
}

QList<ServerClusterRef> RpcBase::clusters()
{
    QMutexLocker lock(&mutex);
    QList<ServerClusterRef> list;
    if (!engine)
        return list;
    const QMap<int, ClusterLinkRef> links = engine->links();
    for (const ClusterLinkRef& link : links)
        if (~link && ~link->cluster)
            list.append(link->cluster);
    return list;
}

QList<ServerClusterRef> RpcBase::allClusters()
{
    QList<ServerClusterRef> list = clusters();
    QMutexLocker lock(&mutex);
    if (~engine && ~engine->listLink() && ~engine->listLink()->cluster)
        list.append(engine->listLink()->cluster);
    return list;
}

ServerListRef RpcBase::queryServers(const RpcCredentialsRef& account, int flags)
{
    SqlMsgServersQuery* msg = new SqlMsgServersQuery;
    const MsgRef ref(msg);
    msg->credentials = account;
    msg->flags = flags;
    sendOrThrow(ref, "RpcBase::queryServers");
    if (msg->error.code() != 0 || ~msg->error)
        throw msg->error;
    return msg->servers;
}

bool RpcBase::requestPasswordReset(const QString& email, int theme)
{
    SqlMsgPasswordQuery* msg = new SqlMsgPasswordQuery;
    const MsgRef ref(msg);
    msg->email = email;
    msg->theme = theme;
    sendOrThrow(ref, "RpcBase::requestPasswordReset");
    if (msg->error.code() != 0 || ~msg->error)
        throw msg->error;
    return msg->accepted != 0;
}

QString RpcBase::downloadUrl(const QString& fileKey, qint64 fileId)
{
    SqlMsgDownloadUrlQuery* msg = new SqlMsgDownloadUrlQuery;
    const MsgRef ref(msg);
    msg->fileKey = fileKey;
    msg->fileId = fileId;
    sendOrThrow(ref, "RpcBase::downloadUrl");
    if (msg->error.code() != 0 || ~msg->error)
        throw msg->error;
    return msg->url;
}

void RpcBase::setProxy(int proxyType, const Vimu::String& host, int port, const Vimu::String& user,
                       const Vimu::String& password)
{
    SqlMsgProxyRpc* msg = new SqlMsgProxyRpc;
    const MsgRef ref(msg);
    msg->proxyType = proxyType;
    msg->host = host;
    msg->port = port;
    msg->user = user;
    msg->password = password;
    sendOrThrow(ref, "RpcBase::setProxy");
    if (msg->error.code() != 0 || ~msg->error)
        throw msg->error;
}

void RpcBase::setSslConfiguration(const QSslConfiguration& configuration)
{
    SqlMsgSsl* msg = new SqlMsgSsl;
    const MsgRef ref(msg);
    msg->configuration = configuration;
    sendOrThrow(ref, "RpcBase::setSslConfiguration");
    if (msg->error.code() != 0 || ~msg->error)
        throw msg->error;
}

// ---- The worker ----

int RpcBase::main()
{
    // The thread's Qt event dispatcher: the drivers' replies progress only through it.
    QEventLoop events;
    {
        QMutexLocker lock(&contextLock);
        context = new QObject;
    }
    {
        ClusterEngineRef made(new ClusterEngine(&mutex));
        QMutexLocker lock(&mutex);
        engine = made;
    }
    while (loop) {
        try {
            const bool busy = engine->pollReplies() != 0;
            const int ready = queue.select(0, nullptr, Vimu::Timer(busy ? 0.0 : 0.01));
            if (ready == 1) {
                for (MsgRef msg; ~(msg = queue.peekMsg());)
                    handleMessage(msg);
            } else if (busy) {
                runEvents();
                pollRunning();
                // Still waiting: a short pause rather than a spinning thread.
                if (engine->pollReplies() == 1)
                    Vimu::Thread::sleep(Vimu::Timer(0.001));
            }
            dispatchPending();
        } catch (const Vimu::Error& e) {
            Vimu::printError(e, Vimu::String());
        }
    }
    // Nothing more is delivered; the network objects go on the thread they belong to.
    pending.clear();
    running.drop();
    runningSize = 0;
    {
        QMutexLocker lock(&contextLock);
        delete context;
        context = nullptr;
    }
    ClusterEngineRef last;
    {
        QMutexLocker lock(&mutex);
        last = engine;
        engine.drop();
    }
    last->abortAll();
    last.drop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}

void RpcBase::runEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void RpcBase::handleMessage(const MsgRef& ref)
{
    SqlMsg* msg = dynamic_cast<SqlMsg*>(ref.obj());
    if (!msg)
        return;
    if (stopping && msg->type != SqlMsg::Stop)
        return;
    switch (msg->type) {
    case SqlMsg::Stop:
        loop = false;
        break;
    case SqlMsg::BlockQueryQRef:
        runBlocking(static_cast<SqlMsgBlockQueryQRef&>(*msg));
        break;
    case SqlMsg::DefferedQuery: {
        // Text queries belong to the PostgreSQL interface; the tag still gets its answer.
        QueryResultRef result(new QueryResult(static_cast<const SqlMsgDefferedQuery&>(*msg)));
        result->result.setError(Vimu::errNotSupported("RpcBase::postQueryText"));
        postTableResult(result, SqlTableRef());
        post(result->target, result);
        break;
    }
    case SqlMsg::DefferedQueryQRef:
        addPosted(ref);
        break;
    case SqlMsg::Param: {
        const SqlMsgParam& param = static_cast<const SqlMsgParam&>(*msg);
        if (param.id == SqlMsgParam::Address)
            engine->setAddress(param.value.toString());
        else if (param.id == SqlMsgParam::ReserveAddress)
            engine->setReserveAddress(param.value.toString());
        else if (param.id == SqlMsgParam::ConnectTimeout)
            engine->setTimeout(static_cast<int>(param.value.toUInt()));
        else if (param.id == SqlMsgParam::AddressSeed)
            engine->mainDriver().setAddressSeed(param.value.isValid() ? std::optional<std::uint32_t>(param.value.toUInt())
                                                                      : std::nullopt);
        break;
    }
    case SqlMsg::Connect:
        connect(static_cast<SqlMsgConnect&>(*msg));
        break;
    case SqlMsg::CancelQuery:
        failQuery(static_cast<const SqlMsgCancelQuery&>(*msg).tag, Vimu::errInterrupted());
        break;
    case SqlMsg::Proxy:
        if (SqlMsgProxyRpc* proxy = dynamic_cast<SqlMsgProxyRpc*>(msg)) {
            try {
                engine->setProxy(proxy->proxyType, vimuStringToQString(proxy->host), proxy->port,
                                 vimuStringToQString(proxy->user), vimuStringToQString(proxy->password));
            } catch (const Vimu::Error& e) {
                proxy->error = e;
            }
        }
        break;
    case SqlMsg::ServersQuery:
        servers(static_cast<SqlMsgServersQuery&>(*msg));
        break;
    case SqlMsg::PasswordQuery: {
        SqlMsgPasswordQuery& reset = static_cast<SqlMsgPasswordQuery&>(*msg);
        try {
            endAll();
            reset.accepted = engine->requestPasswordReset(reset.email, reset.theme) & 0xFF;
        } catch (const Vimu::Error& e) {
            reset.error = e;
        }
        break;
    }
    case SqlMsg::DownloadUrlQuery: {
        SqlMsgDownloadUrlQuery& download = static_cast<SqlMsgDownloadUrlQuery&>(*msg);
        try {
            const int cluster = clusterOfId(QueryCatalogueEntry::Project, QVariant(download.fileId));
            download.url = engine->downloadUrl(cluster, download.fileKey, download.fileId);
        } catch (const Vimu::Error& e) {
            download.error = e;
        }
        break;
    }
    case SqlMsg::Ssl: {
        SqlMsgSsl& ssl = static_cast<SqlMsgSsl&>(*msg);
        try {
            engine->setSslConfiguration(ssl.configuration);
        } catch (const Vimu::Error& e) {
            ssl.error = e;
        }
        break;
    }
    default:
        break;
    }
}

SqlTableRef RpcBase::tableOf(const JsRpc::Result& result)
{
    // The map changes under the mutex: other threads read it there.
    QMutexLocker lock(&mutex);
    return SqlTableRef(new SqlTable(result, *engine->idMapRef()));
}

void RpcBase::appendTables(const QList<JsRpc::ResultRef>& answers, SqlResult& result)
{
    for (const JsRpc::ResultRef& slot : answers)
        if (~slot)
            result.tables.push_back(tableOf(*slot));
}

void RpcBase::runBlocking(SqlMsgBlockQueryQRef& msg)
{
    try {
        if (~running)
            finishRunning(true, true);
        if (engine->sessionText().isEmpty())
            throw offline();
        appendTables(engine->runMultiQuery(msg.query), msg.result);
    } catch (const Vimu::Error& e) {
        if (!sessionExpired(e) || stopping) {
            msg.result.setError(e);
            return;
        }
        Vimu::printWarning(Vimu::String("RESTART EXPIRED SESSION!"));
        try {
            reloginClusters();
            appendTables(engine->runMultiQuery(msg.query), msg.result);
        } catch (const Vimu::Error& again) {
            Vimu::printError(again, Vimu::String());
            // The caller must not take an empty answer for a good one.
            if (msg.result.tables.empty())
                msg.result.setError(again);
        }
    }
}

void RpcBase::addPosted(const MsgRef& ref)
{
    const SqlMsgDefferedQueryQRef& msg = pending.of(ref);
    if (const int older = pending.labelled(msg.label))
        failQuery(older, Vimu::errInterrupted());
    pending.push(ref);
}

void RpcBase::endAll()
{
    if (~running) {
        for (QueryResultRef r : running->results)
            if (~r)
                r->result.setError(Vimu::errInterrupted());
        finishRunning(false, true);
    }
    while (!pending.empty())
        failQuery(pending.of(pending.front()).tag, Vimu::errInterrupted());
}

void RpcBase::connect(SqlMsgConnect& msg)
{
    try {
        endAll();
        if (!msg.login.isEmpty())
            return;
        if (msg.relogin)
            reloginClusters();
        else
            engine->disconnect(msg.selector);
    } catch (const Vimu::Error& e) {
        msg.error = e;
    }
}

void RpcBase::reloginClusters()
{
    RpcCredentialsRef account;
    {
        QMutexLocker lock(&mutex);
        account = credentials;
    }
    for (const ServerClusterRef& cluster : engine->relogin(account))
        if (~cluster && (cluster->error.code() != 0 || ~cluster->error))
            throw Vimu::Error(cluster->error);
}

void RpcBase::servers(SqlMsgServersQuery& msg)
{
    try {
        endAll();
        if (!msg.credentials)
            return;
        QList<ServerClusterRef> list = engine->login(msg.credentials);
        if (list.isEmpty())
            return;
        QList<ServerClusterRef> kept;
        for (const ServerClusterRef& cluster : list) {
            if (!cluster)
                continue;
            const bool failed = cluster->error.code() != 0 || ~cluster->error;
            if (failed && cluster->clusterId != -1) {
                msg.error = cluster->error;
                return;
            }
            if (!failed)
                kept.append(cluster);
        }
        ServerListRef result(new ServerList);
        result->clusters = kept;
        if (msg.flags & 1) {
            result->notices = engine->checkActiveClusters();
        } else if (!msg.credentials->login.isEmpty() && validateEmail(msg.credentials->login).code() != 0) {
            ClusterNoticeRef notice(new ClusterNotice);
            notice->kind = QStringLiteral("lid_depricated");
            result->notices.append(notice);
        }
        msg.servers = result;
        RpcCredentialsRef stored(new RpcCredentials);
        stored->login = msg.credentials->login;
        stored->password = msg.credentials->password;
        // A login by saved sessions has no password to start again with: its restarts go by
        // the long tokens it got.
        Vimu::Ref<SavedSessions> saved(new SavedSessions);
        for (const ServerClusterRef& cluster : kept) {
            stored->sessions.insert(cluster->clusterId, {cluster->rpcUrl, cluster->name, cluster->loginFlags});
            if (cluster->clusterId != -1)
                saved->insert(cluster->clusterId, {cluster->rpcUrl, cluster->longToken, cluster->loginFlags});
        }
        if (msg.credentials->password.isEmpty())
            stored->savedSessions = saved;
        QMutexLocker lock(&mutex);
        credentials = stored;
    } catch (const Vimu::Error& e) {
        msg.error = e;
    }
}

// ---- Posted queries ----

void RpcBase::dispatchPending()
{
    if (pending.empty() || stopping) {
        dispatchClock.mark();
        return;
    }
    QList<MsgRef> urgent;
    if (!running)
        for (const MsgRef& m : pending)
            if (pending.of(m).priority >= 3)
                urgent.append(m);
    if (dispatchClock.elapsedSec() <= zPacing && urgent.isEmpty())
        return;
    dispatchClock.mark();
    if (~running)
        return;
    running = Vimu::Ref<RunningBatch>(new RunningBatch(nextBatch.load(), 0));
    try {
        QList<CSql::QueryRef> queries;
        int sum = 0;
        const auto take = [&](const MsgRef& m) {
            const SqlMsgDefferedQueryQRef& msg = pending.of(m);
            sum += ~msg.query ? static_cast<int>(msg.query->procedures.size()) : 0;
            if (sum > 49 && !queries.isEmpty())
                return false;
            queries.append(msg.query);
            running->results.append(QueryResultRef(new QueryResult(msg)));
            return true;
        };
        if (!urgent.isEmpty()) {
            for (const MsgRef& m : urgent)
                if (!take(m))
                    break;
        } else {
            for (const MsgRef& m : pending)
                if (!take(m))
                    break;
        }
        runningSize = static_cast<int>(running->results.size());
        if (engine->sessionText().isEmpty())
            throw offline();
        engine->sendMultiQuery(running->batchNumber, queries);
        ++nextBatch;
    } catch (const Vimu::Error& e) {
        failRunning(e);
    }
}

bool RpcBase::pollRunning()
{
    if (!running)
        return true;
    try {
        if (engine->pollReplies() == MultiQuery::Finished) {
            if (engine->current().failed())
                throw Vimu::Error(engine->current().error);
            collectResults();
            deliverRunning();
            restarts = 0;
        }
    } catch (const Vimu::Error& e) {
        if (~running && sessionExpired(e)) {
            Vimu::printWarning(qStringToVimuString(
                QStringLiteral("RESTART EXPIRED SESSION! Id=%1").arg(running->batchNumber)));
            if (++restarts > zRestartLimit) {
                restarts = 0;
                failRunning(Vimu::Error(1, "Restarted session error#1"));
                return true;
            }
            try {
                reloginClusters();
                // Its requests are still pending: the next dispatch sends them again.
                running.drop();
                runningSize = 0;
            } catch (const Vimu::Error& failed) {
                failRunning(failed);
            }
        } else {
            failRunning(e);
        }
    }
    return true;
}

void RpcBase::collectResults()
{
    const QList<JsRpc::ResultRef> answers = engine->takeResults();
    if (answers.isEmpty()) {
        for (const QueryResultRef& r : running->results)
            postTableResult(r, SqlTableRef());
        return;
    }
    qsizetype k = 0;
    int left = running->results.isEmpty() ? 0 : running->results.front()->tableCount;
    for (const JsRpc::ResultRef& slot : answers) {
        while (left <= 0 && k < running->results.size()) {
            ++k;
            left = k < running->results.size() ? running->results[k]->tableCount : 0;
        }
        if (k >= running->results.size())
            break;
        if (!slot)
            continue;
        QueryResultRef result = running->results[k];
        const SqlTableRef table = tableOf(*slot);
        result->result.tables.push_back(table);
        postTableResult(result, table);
        --left;
    }
}

void RpcBase::failRunning(const Vimu::Error& error)
{
    if (!running)
        return;
    running->setError(error);
    finishRunning(error.code() != Vimu::Error::codeInterrupted, true);
}

void RpcBase::finishRunning(bool wait, bool deliver)
{
    if (!running)
        return;
    try {
        if (engine->sessionText().isEmpty())
            throw offline();
        if (engine->pollReplies() == MultiQuery::Idle)
            throw Vimu::errObjectIsClosed("RpcBase::finishRunning");
        if (wait && deliver) {
            Vimu::Timer clock;
            clock.mark();
            while (engine->pollReplies() != MultiQuery::Finished) {
                if (stopping)
                    throw Vimu::errInterrupted();
                Vimu::Thread::sleep(Vimu::Timer(0.01));
                runEvents();
                if (clock.elapsedSec() > zLongWait)
                    Vimu::printWarning(Vimu::String("Long waiting time - 10 sec!"));
            }
            if (engine->current().failed())
                throw Vimu::Error(engine->current().error);
            collectResults();
            deliverRunning();
            return;
        }
        engine->abortAll();
        throw Vimu::errInterrupted();
    } catch (const Vimu::Error& e) {
        if (~running)
            running->setError(e);
    }
    if (!running)
        return;
    if (deliver) {
        deliverRunning();
        return;
    }
    for (const QueryResultRef& r : running->results) {
        const auto it = pending.find(r->tag);
        if (it != pending.end() && ~pending.of(*it).query)
            CSql::QueryRef(pending.of(*it).query)->clearSent();
    }
    running.drop();
    runningSize = 0;
}

void RpcBase::deliverRunning()
{
    if (!running)
        return;
    const Vimu::Ref<RunningBatch> batch = running;
    running.drop();
    runningSize = 0;
    for (QueryResultRef result : batch->results) {
        if (!result)
            continue;
        if (result->target && !result->result.failed() && batch->isCancelled(result->tag))
            result->result.setError(Vimu::errInterrupted());
        const auto it = pending.find(result->tag);
        if (it != pending.end() && repeatable(result->result.error) && ~pending.of(*it).query)
            CSql::QueryRef(pending.of(*it).query)->clearSent();
        pending.remove(result->tag);
        post(result->target, result);
        Vimu::Thread::sleep(Vimu::Timer(0.002));
    }
    try {
        if (engine->pollReplies() != MultiQuery::Idle)
            engine->abortAll();
    } catch (const Vimu::Error&) {
    }
}

void RpcBase::failQuery(int tag, const Vimu::Error& error)
{
    try {
        const auto it = pending.find(tag);
        if (it == pending.end())
            return;
        if (~running && running->contains(tag)) {
            if (running->cancel(tag)) {
                running->setError(error);
                finishRunning(error.code() != Vimu::Error::codeInterrupted, true);
            }
            return;
        }
        const MsgRef entry = *it;
        QueryResultRef result(new QueryResult(pending.of(entry)));
        result->result.setError(error);
        postTableResult(result, SqlTableRef());
        post(result->target, result);
        pending.remove(tag);
    } catch (const Vimu::Error& e) {
        Vimu::printError(e, Vimu::String("RpcBase::failQuery"));
    }
}
