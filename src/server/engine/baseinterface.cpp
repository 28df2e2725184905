#include "engine/baseinterface.h"

#include <vimu/log.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// One counter for every posted query of the process: the router and the senders know a
// query by its tag alone, so no two interfaces or operations may hand out the same one.
std::atomic<int> lastTag{0};

} // namespace

QEventResult::~QEventResult() = default;

QueryResultRef QEventResult::resultRef(QEvent* event)
{
    if (!event || event->type() != QEvent::Type(eventType))
        return QueryResultRef();
    return static_cast<QEventResult*>(event)->result;
}

BaseInterface::BaseInterface() : Vimu::Thread(Vimu::String("base")) {}

BaseInterface::~BaseInterface()
{
    waitForSenders(zStopWait);
}

int BaseInterface::newTag()
{
    return ++lastTag;
}

bool BaseInterface::sendMsg(const Vimu::SocketQueue::MsgRef& msg)
{
    ++senders;
    struct Leave {
        std::atomic<int>& n;
        ~Leave() { --n; }
    } leave{senders};
    return queue.send(msg, Vimu::Timer());
}

void BaseInterface::waitForSenders(double seconds)
{
    const Vimu::Timer timer(seconds);
    while (senders > 0 && !timer.expired())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void BaseInterface::postMsg(const Vimu::SocketQueue::MsgRef& msg)
{
    queue.post(msg);
}

void BaseInterface::sendOrThrow(const Vimu::SocketQueue::MsgRef& msg, const char* operation)
{
    if (!sendMsg(msg))
        throw Vimu::errTimeout(operation);
}

bool BaseInterface::workerEnded(double seconds)
{
    try {
        waitExit(Vimu::Timer(seconds));
        return true;
    } catch (const Vimu::Error&) {
        return false;
    }
}

bool BaseInterface::stopWorker()
{
    stopping = true;
    try {
        postMsg(Vimu::SocketQueue::MsgRef(new SqlMsgStop));
    } catch (const Vimu::Error& e) {
        Vimu::printError(e, Vimu::String());
    }
    return workerEnded(zStopWait);
}

// ---- Posted queries ----

int BaseInterface::postQueryText(QObject* target, const QString& sql, int tableCount, bool canBeDelayed,
                                 const PSql::Params& params, const ProcedureList& procedures,
                                 const PSql::Params& resultParams, int priority, const QString& label, bool perTable,
                                 bool modifies)
{
    SqlMsgDefferedQuery* msg = new SqlMsgDefferedQuery(sql, params, procedures);
    const Vimu::SocketQueue::MsgRef ref(msg);
    msg->target = target;
    msg->resultParams = resultParams;
    msg->label = label;
    msg->tag = newTag();
    msg->priority = priority;
    msg->canBeDelayed = canBeDelayed;
    msg->perTable = perTable;
    msg->modifies = modifies;
    msg->tableCount = tableCount;
    postMsg(ref);
    return msg->tag;
}

void BaseInterface::cancelQuery(int tag, bool wait)
{
    const Vimu::SocketQueue::MsgRef ref(new SqlMsgCancelQuery(tag));
    if (wait)
        sendMsg(ref);
    else
        postMsg(ref);
}

void BaseInterface::post(QObject* target, const QueryResultRef& result)
{
    if (target && !stopping)
        QCoreApplication::postEvent(target, new QEventResult(result), Qt::NormalEventPriority);
}

void BaseInterface::postTableResult(const QueryResultRef& result, const SqlTableRef& table)
{
    if (!result || !result->perTable || !result->target)
        return;
    const int index = ~table ? result->result.tableCount() - 1 : 0;
    QueryResultRef copy(new QueryResult(*result, index));
    if (~table)
        copy->result.tables.push_back(table);
    post(copy->target, copy);
}
