// CSql::QuerySender and CSql::QueryReceiver: how every model, dialog and page asks the
// server for data or changes it.
//
// A sender takes a built request (CSql::QueryRef) and either runs it at once, blocking
// (priority 10), or posts it through the session's ServerConnection and records it as
// pending under its tag. The result comes back through the router (CSql::GlobalSender) as an
// event on the GUI thread; the sender then hands every result table to its owner through
// result(), sends the put-off requests filled from those tables and the next requests,
// fires the plug-ins' after events and ends the busy display. Failures are retried
// (deadlocks), repeated while the connection is down (read-only requests), or reported
// through error() and the error box (queryerrors.cpp).
//
// Almost every sender is a CSql::QueryReceiver<T>: a QObject class T and a sender in one
// object that registers itself with the router:
//
//     class UserNames : public CSql::QueryReceiver<QObject> {
//     public:
//         explicit UserNames(ServerConnection* c) : QueryReceiver("senderUserNames", c) {}
//         Vimu::Variant result(int tag, const SqlTableRef& t, int id, const PSql::Params& p) override;
//     };
//     UserNames names(connection);
//     CSql::QueryRef q(new CSql::Query);
//     q->addProcedure(103, ParamList() << Param(5));
//     names.send(q, 2, false);                        // result() follows on the GUI thread
//
// GUI thread only; nothing here is locked.
#pragma once

#include "catalogue/query.h"
#include "engine/baseinterface.h"
#include "engine/globalsender.h"
#include "engine/sqlresult.h"

#include <zotimer.h>

#include <vimu/error.h>
#include <vimu/log.h>
#include <vimu/timer.h>
#include <vimu/variant.h>

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <utility>

class ServerConnection;
class WSqlSender;

namespace CSql {

// 10 runs a request at once and blocks; 2 is the ordinary priority, 3 the urgent one.
using Priority = int;

class QuerySender {
public:
    class QueryRepeatObject;

    QuerySender(const QString& name, ServerConnection* connection, int receiverTag);
    // Cancels everything; the counts it logs read 0 afterwards.
    virtual ~QuerySender();
    QuerySender(const QuerySender&) = delete;
    QuerySender& operator=(const QuerySender&) = delete;

    // Once per result table, in table order: the posted tag (-1 for a blocking call), the
    // table, the catalogue id of the statement that produced it and that statement's
    // values. The value returned feeds the statement's put-off request; an empty string
    // list drops it.
    virtual Vimu::Variant result(int tag, const SqlTableRef& table, int queryId, const PSql::Params& params) = 0;
    // A request of this sender has failed for good.
    virtual void error(const QueryRef& query, const Vimu::Error& error) = 0;

    // Runs (priority 10) or posts the request: its tag, -1 for a blocking run, -2 when it
    // failed (the failure has been handled).
    int send(const QueryRef& query, Priority priority, bool canBeDelayed);
    // Runs the request at once, handles its result as send does and returns it too; a
    // failed call gives an empty result with a default error.
    SqlResult queryBlocking(const QueryRef& query);
    // Every result event that reaches the receiving object.
    void receiveResult(const QueryResultRef& result);
    // Ends every waiting repeat and cancels every pending request.
    void cancelAll();
    // "Object <name>. <text>": the prefix of this sender's log lines.
    Vimu::String objectErrorText(const Vimu::String& text) const;
    // The widget sender is going: forget it, and it forgets this sender.
    void detachWidgetSender(WSqlSender* widgetSender);

    const QString& senderName() const { return zName; }
    ServerConnection* connection() const { return zConnection; }
    int receiverTag() const { return zReceiverTag; }
    int pendingCount() const { return static_cast<int>(zPending.size()); }
    bool isPending(int tag) const { return zPending.contains(tag); }
    int repeatCount() const;
    int deadlockRetries() const { return zDeadlockRetries; }
    const QList<WSqlSender*>& widgetSenders() const { return zWidgetSenders; }

    // Bytes of all results received since start.
    static double totalReceivedBytes();
    // "BEFOR SEND " for -2, "INSTANTLY " for -1, else the number.
    static QString tagText(int tag);

    // ---- The steps the error handling and the repeats share ----

    // Decides what a failure leads to: a deadlock retry, a repeat while the connection is
    // down, a cancel of everything after a lost connection, or the report.
    void handleError(const Vimu::Error& error, Priority priority, bool canBeDelayed, int tag, const QueryRef& query);
    // Ends one request with an error: the plug-ins' error events, the busy display, error().
    void reportError(const QueryRef& query, const Vimu::Error& error);
    // Tells the user (the error box, or the re-login when the session is gone). Raises the
    // error to a sign-in that is running.
    static void showQueryError(const Vimu::Error& error, bool connectionLost);
    void endBusy();

protected:
    void handleResult(const SqlResult& result, int tag, const QueryRef& query, Priority priority, bool canBeDelayed,
                      double seconds);
    void handleInstantResult(const SqlResult& result, int tag, const QueryRef& query, Priority priority,
                             bool canBeDelayed);
    void beginBusy(const QueryRef& query);
    void cancelQuery(int tag);
    void addPending(int tag, const QueryRef& query) { zPending.insert(tag, query); }
    QueryRef takePending(int tag) { return zPending.take(tag); }

private:
    // Builds the request's text for the SQL backend (the sent record of the request).
    void prepare(const QueryRef& query, bool rpc);
    // 6102 when there is nothing to send through: no connection or no backend.
    void requireBackend() const;
    SqlResult runBlocking(const QueryRef& query, bool rpc);
    // The animation of a request the sender builds from another: the original's when its
    // owner is one of this sender's widget senders.
    WaitAnimation ownAnimation(const WaitAnimation& animation) const;
    void sendPutoffs(const SqlResult& result, int tag, const QueryRef& query, Priority priority,
                     bool canBeDelayed);
    void sendNextQueries(const QueryRef& query, Priority priority, bool canBeDelayed);
    void stopOverlays(const WaitAnimation& record);

    QString zName;
    QMap<int, QueryRef> zPending;
    Vimu::Timer zTimer;
    QList<WSqlSender*> zWidgetSenders;
    QList<WaitAnimation> zBusyRecords;
    QueryRepeatObject* zRepeatObject;
    ServerConnection* zConnection;
    int zReceiverTag;
    int zDeadlockRetries = 0;
    // Set in the destructor: the repeats it ends no longer reach error(), whose owner is
    // gone by then.
    bool zDestroying = false;
};

// The repeats of one sender: failed read-only requests waiting for the connection to come
// back, re-sent one at a time every few seconds, all at once after a success.
class QuerySender::QueryRepeatObject : public QObject {
public:
    explicit QueryRepeatObject(QuerySender* sender);
    ~QueryRepeatObject() override;

    // The tag of no repeat in flight; real tags are positive.
    static constexpr int noneInFlight = 0;

    void schedule(int tag, const QueryRef& query, Priority priority, bool canBeDelayed, const Vimu::Error& error);
    // After a success: the waiting repeats go now.
    void flush();
    // The sender cancels everything: the waiting repeats end with their errors.
    void stop();
    // A failure came back for the tag: its entry goes (the one in flight, or a waiting one).
    void dropTag(int tag);

    int count() const { return static_cast<int>(zRepeats.size()); }
    int inFlightTag() const { return zInFlightTag; }
    bool isTicking() const { return zTimer.isActive(); }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    struct Entry {
        int tag;
        QueryRef query;
        Priority priority;
        bool canBeDelayed;
        Vimu::Error error;
    };

    // Every entry but the one in flight, out of the list, the timer stopped.
    QList<Entry> takeWaiting();

    ZoQTimer zTimer;
    QuerySender* zSender;
    QList<Entry> zRepeats;
    int zInFlightTag = noneInFlight;
};

// A QObject class T and a query sender in one object, registered with the router for its
// whole life. T's constructor arguments follow the sender's name and connection. T supplies
// result() (and may supply error()), or a class derived from the receiver overrides them.
template <class T> class QueryReceiver : public T, public QuerySender {
public:
    template <class... Args>
    QueryReceiver(const QString& name, ServerConnection* connection, Args&&... args)
        : T(std::forward<Args>(args)...),
          QuerySender(name, connection,
                      GlobalSender::instance()->registerReceiver(static_cast<QObject*>(static_cast<T*>(this))))
    {
        T::setObjectName(name);
    }

    // Unregisters first: a result that arrives after this finds no receiver.
    ~QueryReceiver() override
    {
        if (GlobalSender* router = GlobalSender::existing())
            router->unregisterReceiver(receiverTag());
    }

    bool event(QEvent* event) override
    {
        const QueryResultRef result = QEventResult::resultRef(event);
        if (!result)
            return T::event(event);
        try {
            receiveResult(result);
        } catch (const Vimu::Error& e) {
            // Nothing may unwind through Qt's event dispatch.
            GlobalSender::handOver(e);
        }
        return true;
    }

    // T's own result, when it has one; an owner class without one overrides this.
    Vimu::Variant result(int tag, const SqlTableRef& table, int queryId, const PSql::Params& params) override
    {
        if constexpr (requires(T& owner) { owner.result(tag, table, queryId, params); })
            return T::result(tag, table, queryId, params);
        return Vimu::Variant();
    }

    // T's own error, when it has one; else a warning.
    void error(const QueryRef& query, const Vimu::Error& failure) override
    {
        if constexpr (requires(T& owner) { owner.error(query, failure); })
            T::error(query, failure);
        else
            Vimu::printWarning(objectErrorText(Vimu::String("Not treated with the query error.")));
    }
};

} // namespace CSql
