#include "engine/globalsender.h"

#include "engine/baseinterface.h"
#include "engine/requesthooks.h"
#include "engine/vimuqt.h"

#include <vimu/log.h>

#include <QCoreApplication>

namespace CSql {

namespace {

GlobalSender* router = nullptr;

} // namespace

GlobalSender* GlobalSender::instance()
{
    if (!router)
        router = new GlobalSender;
    return router;
}

GlobalSender* GlobalSender::existing()
{
    return router;
}

void GlobalSender::destroy()
{
    delete router;
    router = nullptr;
}

GlobalSender::GlobalSender() = default;

GlobalSender::~GlobalSender()
{
    if (router == this)
        router = nullptr;
}

int GlobalSender::registerReceiver(QObject* receiver)
{
    receivers.insert(++lastTag, receiver);
    return lastTag;
}

void GlobalSender::unregisterReceiver(int receiverTag)
{
    receivers.remove(receiverTag);
}

void GlobalSender::mapQuery(int receiverTag, int queryTag)
{
    queryReceivers.insert(queryTag, receiverTag);
}

bool GlobalSender::event(QEvent* event)
{
    const QueryResultRef result = QEventResult::resultRef(event);
    if (!result)
        return QObject::event(event);
    const auto mapped = queryReceivers.constFind(result->tag);
    if (mapped == queryReceivers.cend() || mapped.value() <= 0)
        return true;
    const int receiverTag = mapped.value();
    queryReceivers.erase(mapped);
    QObject* receiver = receivers.value(receiverTag);
    if (receiver) {
        try {
            QCoreApplication::sendEvent(receiver, event);
        } catch (const Vimu::Error& e) {
            handOver(e);
        }
        return true;
    }
    Vimu::printDebug(4, Vimu::String("WARNING: reserver object does not exist. Query tag %1 $")
                            .a(qStringToVimuString(result->label)));
    // Nobody else ends the busy indication for a result that finds its receiver gone.
    if (!hasPendingQueries()) {
        if (ApplicationHooks* app = applicationHooks())
            app->stopPanelTimers();
    }
    return true;
}

void GlobalSender::handOver(const Vimu::Error& error)
{
    ApplicationHooks* app = applicationHooks();
    if (app && app->isLoggingIn()) {
        app->failSignIn(error);
        return;
    }
    Vimu::printError(error, Vimu::String("Handling a query result"));
}

} // namespace CSql
