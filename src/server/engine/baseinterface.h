// BaseInterface: the server interface of a session, its request messages and the event
// that brings a posted query's result back to the GUI thread.
//
// An interface runs one worker thread named "base"; every other thread reaches it only
// through request messages (the SqlMsg family) on its socket queue. A synchronous
// operation sends its message and returns once the worker has handled everything queued up
// to and including it, reading the answer from the message; a posted query returns its tag
// at once, and its result arrives later as a QEventResult posted to the target object:
//
//     const int tag = backend->postQueryText(router, sql, 1, false, params, procedures,
//                                            PSql::Params(), 2, label, false, false);
//     ...
//     bool Receiver::event(QEvent* e) {
//         if (QueryResultRef r = QEventResult::resultRef(e); ~r) { handle(r); return true; }
//         return QObject::event(e);
//     }
//
// The session's connection object holds one interface: SqlBase (engine/pg/sqlbase.h) for
// direct PostgreSQL, the JSON-RPC interface otherwise. Every posted query of the process
// takes its tag from one counter, so a tag names one query whichever interface or
// operation posted it.
#pragma once

#include "catalogue/query.h"
#include "engine/param.h"
#include "engine/sqlresult.h"

#include <vimu/error.h>
#include <vimu/socketqueue.h>
#include <vimu/string.h>
#include <vimu/thread.h>

#include <QEvent>
#include <QList>
#include <QSet>
#include <QSslConfiguration>
#include <QString>
#include <QVariant>

#include <atomic>
#include <deque>

class QObject;

// ---- Request messages ----

class SqlMsg : public Vimu::SocketQueueMsg {
public:
    enum Kind : int {
        Stop = 0,
        BlockQuery = 1,
        BlockQueryQRef = 2,
        DefferedQuery = 3,
        DefferedQueryQRef = 4,
        Param = 5,
        Connect = 6,
        CancelQuery = 7,
        Proxy = 8,
        ServersQuery = 9,
        PasswordQuery = 11,
        DownloadUrlQuery = 12,
        Ssl = 13
    };

    explicit SqlMsg(int type) : type(type) {}

    int type;
};

class SqlMsgStop : public SqlMsg {
public:
    SqlMsgStop() : SqlMsg(Stop) {}
};

// A text query: the statements with their "?" placeholders, the values, and one entry per
// statement (the catalogue id its result set is converted with, and its value count).
class SqlMsgQuery : public SqlMsg {
public:
    SqlMsgQuery(int type, const QString& sql, const PSql::Params& params, const ProcedureList& procedures)
        : SqlMsg(type), sql(sql), params(params), procedures(procedures)
    {
    }

    QString sql;
    PSql::Params params;
    ProcedureList procedures;
};

class SqlMsgBlockQuery : public SqlMsgQuery {
public:
    SqlMsgBlockQuery(const QString& sql, const PSql::Params& params, const ProcedureList& procedures, bool modifies)
        : SqlMsgQuery(BlockQuery, sql, params, procedures), modifies(modifies)
    {
    }

    // Filled by the worker.
    SqlResult result;
    bool modifies;
};

class SqlMsgDefferedQuery : public SqlMsgQuery {
public:
    SqlMsgDefferedQuery(const QString& sql, const PSql::Params& params, const ProcedureList& procedures)
        : SqlMsgQuery(DefferedQuery, sql, params, procedures)
    {
    }

    QObject* target = nullptr;
    // Handed back with the result.
    PSql::Params resultParams;
    // A newer query with the same non-empty label replaces this one.
    QString label;
    int tag = 0;
    int priority = 0;
    bool canBeDelayed = false;
    // Post each table as it arrives.
    bool perTable = false;
    bool modifies = false;
    int tableCount = 0;
};

class SqlMsgQueryQRef : public SqlMsg {
public:
    SqlMsgQueryQRef(int type, const CSql::QueryRef& query) : SqlMsg(type), query(query) {}

    CSql::QueryRef query;
};

class SqlMsgBlockQueryQRef : public SqlMsgQueryQRef {
public:
    explicit SqlMsgBlockQueryQRef(const CSql::QueryRef& query) : SqlMsgQueryQRef(BlockQueryQRef, query) {}

    SqlResult result;
};

class SqlMsgDefferedQueryQRef : public SqlMsgQueryQRef {
public:
    explicit SqlMsgDefferedQueryQRef(const CSql::QueryRef& query) : SqlMsgQueryQRef(DefferedQueryQRef, query) {}

    QObject* target = nullptr;
    QString label;
    int tag = 0;
    int priority = 0;
    bool canBeDelayed = false;
};

// A connection setting; the numbers are those of BaseInterface's setters.
class SqlMsgParam : public SqlMsg {
public:
    enum Id : int {
        Address = 0,
        Port = 1,
        DatabaseName = 2,
        ReserveAddress = 3,
        ReservePort = 4,
        ConnectOptions = 5,
        ConnectTimeout = 6,
        // The seed of the login addresses' order (JSON-RPC); an invalid value: a fresh one.
        AddressSeed = 7
    };

    SqlMsgParam(int id, const QVariant& value) : SqlMsg(Param), id(id), value(value) {}

    int id;
    // Texts as a QString, numbers as an unsigned int.
    QVariant value;
};

class SqlMsgConnect : public SqlMsg {
public:
    SqlMsgConnect() : SqlMsg(Connect) {}

    QString selector;
    QString login;
    QString password;
    QString sid;
    bool relogin = false;
    Vimu::Error error;
};

class SqlMsgCancelQuery : public SqlMsg {
public:
    explicit SqlMsgCancelQuery(int tag) : SqlMsg(CancelQuery), tag(tag) {}

    int tag;
};

// The SOCKS5 proxy of the main (primary) or the reserve database address.
class SqlMsgProxy : public SqlMsg {
public:
    SqlMsgProxy() : SqlMsg(Proxy) {}

    Vimu::String host;
    Vimu::String user;
    Vimu::String password;
    Vimu::Error error;
    bool primary = true;
};

class SqlMsgProxyRpc : public SqlMsg {
public:
    SqlMsgProxyRpc() : SqlMsg(Proxy) {}

    Vimu::String host;
    Vimu::String user;
    Vimu::String password;
    Vimu::Error error;
    int proxyType = 0;
    int port = 0;
};

class SqlMsgPasswordQuery : public SqlMsg {
public:
    SqlMsgPasswordQuery() : SqlMsg(PasswordQuery) {}

    int accepted = 0;
    QString email;
    Vimu::Error error;
    int theme = 0;
};

class SqlMsgDownloadUrlQuery : public SqlMsg {
public:
    SqlMsgDownloadUrlQuery() : SqlMsg(DownloadUrlQuery) {}

    qint64 fileId = 0;
    QString fileKey;
    QString url;
    Vimu::Error error;
};

class SqlMsgSsl : public SqlMsg {
public:
    SqlMsgSsl() : SqlMsg(Ssl) {}

    QSslConfiguration configuration;
    Vimu::Error error;
};

// ---- The result event ----

class QEventResult : public QEvent {
public:
    static constexpr int eventType = 2056;

    explicit QEventResult(const QueryResultRef& result) : QEvent(QEvent::Type(eventType)), result(result) {}
    ~QEventResult() override;

    // A copy of the event's result reference; empty for an event of any other type.
    static QueryResultRef resultRef(QEvent* event);

    QueryResultRef result;
};

// ---- The posted queries of a worker ----

// The posted queries an interface's worker holds, oldest first, as messages of its posted
// type Msg (one with a tag and a label); the running ones stay in it until they are
// delivered. Only the worker touches it; other threads read the size alone.
template <class Msg> class PendingQueue {
public:
    using MsgRef = Vimu::SocketQueue::MsgRef;
    using iterator = typename std::deque<MsgRef>::iterator;

    static Msg& of(const MsgRef& msg) { return static_cast<Msg&>(*msg.obj()); }

    iterator begin() { return list.begin(); }
    iterator end() { return list.end(); }
    bool empty() const { return list.empty(); }
    const MsgRef& front() const { return list.front(); }
    int size() const { return count; }

    // The entry with this tag, or end().
    iterator find(int tag)
    {
        for (auto it = list.begin(); it != list.end(); ++it)
            if (of(*it).tag == tag)
                return it;
        return list.end();
    }
    // The tag of the entry that a newer query with this label replaces; 0 for none.
    int labelled(const QString& label)
    {
        if (!label.isEmpty())
            for (const MsgRef& m : list)
                if (of(m).label == label)
                    return of(m).tag;
        return 0;
    }
    void push(const MsgRef& msg)
    {
        list.push_back(msg);
        ++count;
    }
    void remove(int tag)
    {
        const auto it = find(tag);
        if (it == list.end())
            return;
        list.erase(it);
        --count;
    }
    void clear()
    {
        list.clear();
        count = 0;
    }

private:
    std::deque<MsgRef> list;
    std::atomic<int> count{0};
};

// ---- The interface ----

class BaseInterface : public Vimu::Thread {
public:
    BaseInterface();
    // An implementation stops its worker in its own destructor, before its members go; this
    // one then waits for the callers the worker answered last to leave the queue.
    ~BaseInterface() override;

    // A new tag from the process-wide counter; the first is 1.
    static int newTag();

    // Drops the connection (an empty selector) or reconnects; throws the worker's error,
    // errTimeout when the queue does not take the message.
    virtual void resetConnection(const QString& selector) = 0;
    virtual void relogin() = 0;
    virtual bool isConnected() = 0;
    virtual bool isEncrypted() = 0;
    // The result carries any failure; these never throw for a database error.
    virtual SqlResult blockingQueryText(const QString& sql, const PSql::Params& params,
                                        const ProcedureList& procedures, bool modifies) = 0;
    virtual SqlResult blockingQuery(const CSql::QueryRef& query) = 0;
    // The tag of the posted query; its result is posted to the target (nothing for none).
    virtual int postQuery(QObject* target, const CSql::QueryRef& query, bool canBeDelayed, int priority,
                          const QString& label) = 0;
    // Every interface answers the tag: the JSON-RPC one with 6012, as it serves no text.
    int postQueryText(QObject* target, const QString& sql, int tableCount, bool canBeDelayed,
                      const PSql::Params& params, const ProcedureList& procedures, const PSql::Params& resultParams,
                      int priority, const QString& label, bool perTable, bool modifies);
    // Sent when wait is set (returns once handled), else posted.
    void cancelQuery(int tag, bool wait);
    virtual void setAddress(const QString& address) = 0;
    virtual void setPort(unsigned port) = 0;
    virtual void setReserveAddress(const QString& address) = 0;
    // 4294967295 for none.
    virtual void setReservePort(unsigned port) = 0;
    virtual void setDatabaseName(const QString& name) = 0;
    virtual void setIdleTimeout(double seconds) = 0;
    virtual void setConnectOptions(const QString& options) = 0;
    virtual void setConnectTimeout(unsigned seconds) = 0;
    // Ids through the interface's cluster id map: -2 for an id the map does not know.
    virtual QVariant mapId(int kind, const QVariant& id) = 0;
    virtual QVariant mapIdForCluster(int kind, int cluster, const QVariant& id) = 0;
    // -1 for an id the map does not know.
    virtual int clusterOfId(int kind, const QVariant& id) = 0;
    virtual QList<QVariant> mapIdList(int kind, const QList<QVariant>& ids) = 0;
    virtual QList<QVariant> mapIdListForCluster(int kind, int cluster, const QList<QVariant>& ids) = 0;
    virtual QSet<int> clustersOfIdSet(int kind, const QSet<int>& ids) = 0;
    virtual QSet<int> clustersOfIdSet64(int kind, const QSet<qint64>& ids) = 0;
    virtual QSet<int> clustersOfIntList(int kind, const QList<int>& ids) = 0;
    virtual QSet<int> clustersOfInt64List(int kind, const QList<qint64>& ids) = 0;
    virtual QSet<int> clustersOfStringList(int kind, const QList<QString>& ids) = 0;
    virtual QSet<int> clustersOfVariantList(int kind, const QList<QVariant>& ids) = 0;
    // Posted queries waiting plus those running; a momentary value for logs.
    virtual int pendingCount() = 0;
    // 0 without a session.
    virtual qint64 sessionId() = 0;

    // How long the destructor waits for the worker to stop, and then for the callers it has
    // answered to leave (10 s); tests put shorter ones in.
    void setStopWait(double seconds) { zStopWait = seconds; }

protected:
    // ---- Worker-thread operations: the implementation's scheduling of posted queries ----

    // Follows the work in flight in turns in which the queue was not signalled.
    virtual bool pollRunning() = 0;
    // Starts the next posted queries.
    virtual void dispatchPending() = 0;
    // Waits for or aborts the running queries, then delivers or drops them.
    virtual void finishRunning(bool wait, bool deliver) = 0;
    // Posts the running queries' results and forgets them.
    virtual void deliverRunning() = 0;
    // Posts one newly arrived table of a query that asked for per-table delivery (an empty
    // table: the end of a query that has none).
    void postTableResult(const QueryResultRef& result, const SqlTableRef& table);
    // Hands the result to its target; nothing once the interface is stopping.
    void post(QObject* target, const QueryResultRef& result);
    // Ends one posted query with the error.
    virtual void failQuery(int tag, const Vimu::Error& error) = 0;

    // Hands the message to the worker and waits until it has handled it and everything
    // queued before it; false when the queue did not take it.
    bool sendMsg(const Vimu::SocketQueue::MsgRef& msg);
    void postMsg(const Vimu::SocketQueue::MsgRef& msg);
    // sendMsg, raising errTimeout when the queue did not take the message.
    void sendOrThrow(const Vimu::SocketQueue::MsgRef& msg, const char* operation);
    // Waits for the worker to end within that many seconds.
    bool workerEnded(double seconds);
    // The start of a destructor: nothing more is posted or started, the worker gets the stop
    // after the messages already queued; false when it has not ended within the stop wait.
    bool stopWorker();

    Vimu::SocketQueue queue;
    // Set before the stop message goes: from then on nothing is posted or started.
    std::atomic<bool> stopping{false};
    std::atomic<double> zStopWait{10.0};
    // The database user and password the PostgreSQL interface connects as.
    Vimu::String dbUser;
    Vimu::String dbPassword;

private:
    // Callers still inside sendMsg: a caller woken by the worker's last answer still touches
    // the queue on its way out, so the destructor waits for none to be left (at most the stop
    // wait).
    void waitForSenders(double seconds);

    std::atomic<int> senders{0};
};

using BaseInterfaceRef = Vimu::Ref<BaseInterface>;
