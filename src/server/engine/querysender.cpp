#include "engine/querysender.h"

#include "catalogue/querycatalogue.h"
#include "connection/serverconnection.h"
#include "engine/requesthooks.h"
#include "engine/sqltext.h"
#include "engine/vimuqt.h"

#include <zostatistics.h>

#include <vimu/log.h>
#include <vimu/outlog.h>

namespace CSql {

namespace {

double receivedBytes = 0;

int debugLevel()
{
    return Vimu::out().debugLevel();
}

void debug(int level, const QString& text)
{
    if (debugLevel() >= level)
        Vimu::printDebug(level, qStringToVimuString(text));
}

bool hasPutoffParams(const Query& query)
{
    for (const ParamList& block : query.params) {
        for (const Param& p : block.params) {
            if (p.state == Param::Putoff)
                return true;
        }
    }
    return false;
}

bool emptyStringList(const Vimu::Variant& v)
{
    return v.type() == Vimu::Variant::tpStringList && !v.isNull() && v.asStringList().empty();
}

} // namespace

QuerySender::QuerySender(const QString& name, ServerConnection* connection, int receiverTag)
    : zName(name), zRepeatObject(new QueryRepeatObject(this)), zConnection(connection), zReceiverTag(receiverTag)
{
    debug(4, QStringLiteral("New sql query sender : ") + name);
}

QuerySender::~QuerySender()
{
    zDestroying = true;
    cancelAll();
    debug(4, vimuStringToQString(objectErrorText(
                 Vimu::String("Delete sql query sender. Sql queries sended count(must be 0) %1").a(pendingCount()))));
    debug(4, vimuStringToQString(objectErrorText(
                 Vimu::String("Delete sql query sender. Sql queries repeat count(must be 0) %1").a(repeatCount()))));
    delete zRepeatObject;
    zRepeatObject = nullptr;
    while (!zWidgetSenders.isEmpty()) {
        WSqlSender* w = zWidgetSenders.takeFirst();
        if (WidgetSenderLink* link = widgetSenderLink())
            link->removeSender(w, this);
    }
}

int QuerySender::repeatCount() const
{
    return zRepeatObject ? zRepeatObject->count() : 0;
}

double QuerySender::totalReceivedBytes()
{
    return receivedBytes;
}

QString QuerySender::tagText(int tag)
{
    if (tag == -2)
        return QStringLiteral("BEFOR SEND ");
    if (tag == -1)
        return QStringLiteral("INSTANTLY ");
    return QString::number(tag);
}

Vimu::String QuerySender::objectErrorText(const Vimu::String& text) const
{
    Vimu::String line("Object ");
    line << qStringToVimuString(zName) << ". " << text;
    return line;
}

// ---- Sending ----

void QuerySender::requireBackend() const
{
    // Without a backend a post would get no tag and a blocking call an empty result that
    // reads as success: both are the off-line failure.
    if (!zConnection || !zConnection->interfaceRef())
        throw Vimu::Error(Vimu::Error::codeNetConnOffline, "Database connection is off-line");
}

void QuerySender::prepare(const QueryRef& query, bool rpc)
{
    QueryRef request = query;
    if (!rpc)
        buildSqlText(*request);
}

SqlResult QuerySender::runBlocking(const QueryRef& query, bool rpc)
{
    zTimer.mark();
    debug(1, vimuStringToQString(objectErrorText(qStringToVimuString(QStringLiteral("send sql INSTANTLY ")
                                                                     + query->dump(true)))));
    return rpc ? zConnection->blockingQuery(query)
               : zConnection->blockingQueryText(query->sentText, query->sentParams, query->sentStatements,
                                                query->modifying);
}

int QuerySender::send(const QueryRef& query, Priority priority, bool canBeDelayed)
{
    if (!query)
        return -2;
    if (debugLevel() >= 3)
        debug(3, vimuStringToQString(objectErrorText(qStringToVimuString(QStringLiteral("presend sql ")
                                                                         + query->dump(false)))));
    int tag = -2;
    try {
        beginBusy(query);
        requireBackend();
        const bool rpc = zConnection->usesRpc() == 1;
        prepare(query, rpc);
        if (priority == 10) {
            tag = -1;
            const SqlResult result = runBlocking(query, rpc);
            handleInstantResult(result, -1, query, 10, canBeDelayed);
            return -1;
        }
        const QString label = query->tag.isEmpty() ? QString() : zName + query->tag;
        GlobalSender* router = GlobalSender::instance();
        const int posted =
            rpc ? zConnection->postQuery(router, query, canBeDelayed, priority, label)
                : zConnection->postQueryText(router, query->sentText, static_cast<int>(query->sentStatements.size()),
                                             canBeDelayed, query->sentParams, query->sentStatements, PSql::Params(),
                                             priority, label, false, query->modifying);
        if (posted <= 0)
            throw Vimu::Error(Vimu::Error::codeNetConnOffline, "Database connection is off-line");
        tag = posted;
        router->mapQuery(zReceiverTag, tag);
        addPending(tag, query);
        debug(1, vimuStringToQString(objectErrorText(qStringToVimuString(
                     QStringLiteral("SEND sql id %1 priority %2 Can be delayed: %3 ")
                         .arg(tag)
                         .arg(priority)
                         .arg(canBeDelayed ? QStringLiteral("true") : QStringLiteral("false"))
                     + query->dump(true)))));
        debug(3, vimuStringToQString(objectErrorText(
                     Vimu::String("sql queries sended count ") << pendingCount())));
        debug(4, QStringLiteral("queue sql queries depth %1").arg(zConnection->queueDepth()));
    } catch (const Vimu::Error& e) {
        handleError(e, priority, canBeDelayed, tag, query);
        return -2;
    }
    return tag;
}

SqlResult QuerySender::queryBlocking(const QueryRef& query)
{
    SqlResult result;
    if (!query)
        return result;
    int tag = -2;
    try {
        requireBackend();
        const bool rpc = zConnection->usesRpc() == 1;
        prepare(query, rpc);
        beginBusy(query);
        tag = -1;
        const SqlResult answer = runBlocking(query, rpc);
        result.tables = answer.tables;
        result.error = answer.error;
        handleInstantResult(result, -1, query, 10, false);
    } catch (const Vimu::Error& e) {
        handleError(e, 10, false, tag, query);
    }
    return result;
}

void QuerySender::handleInstantResult(const SqlResult& result, int tag, const QueryRef& query, Priority priority,
                                      bool canBeDelayed)
{
    const double seconds = Vimu::Timer::ticksToSec(Vimu::Timer::tick() - zTimer.started());
    handleResult(result, tag, query, priority, canBeDelayed, seconds);
}

void QuerySender::receiveResult(const QueryResultRef& result)
{
    if (!result)
        return;
    const int tag = result->tag;
    if (!zPending.contains(tag)) {
        Vimu::printWarning(objectErrorText(Vimu::String("query is not expected. Error %1, code %2")
                                               .a(result->result.error.msg())
                                               .a(result->result.error.code())));
        // The busy display waits for this result too when it was cancelled meanwhile.
        endBusy();
        return;
    }
    const QueryRef query = takePending(tag);
    try {
        handleResult(result->result, tag, query, result->priority, result->canBeDelayed,
                     result->result.totalElapsed());
    } catch (const Vimu::Error& e) {
        handleError(e, result->priority, result->canBeDelayed, tag, query);
    }
}

void QuerySender::handleResult(const SqlResult& result, int tag, const QueryRef& query, Priority priority,
                               bool canBeDelayed, double seconds)
{
    const int bytes = result.totalBytes();
    receivedBytes += bytes;
    const double kilobytes = bytes / 1024.0;
    const bool rpc = zConnection && zConnection->usesRpc() == 1;

    Statistics::XmlStatistics& doc = *usageStatistics();
    if (statisticsEnabled(doc)) {
        Statistics::DayData& day = statisticsToday(doc);
        if (!rpc) {
            Statistics::add(day.sqlQueries.waitTimes, seconds);
            Statistics::add(day.sqlQueries.requests, 1);
            Statistics::add(day.sqlQueries.dataSize, kilobytes);
        } else if (query->modifying) {
            Statistics::add(day.rpcQueries.waitTimesWrite, seconds);
            Statistics::add(day.rpcQueries.requestsWrite, 1);
            Statistics::add(day.rpcQueries.dataSizeWrite, kilobytes);
        } else {
            Statistics::add(day.rpcQueries.waitTimesRead, seconds);
            Statistics::add(day.rpcQueries.requestsRead, 1);
            Statistics::add(day.rpcQueries.dataSizeRead, kilobytes);
        }
    }

    if (debugLevel() >= 1) {
        debug(1, vimuStringToQString(objectErrorText(qStringToVimuString(
                     QStringLiteral("RECEIVE sql query. Id %1. Time %2 msec. Length %3 Kb")
                         .arg(tagText(tag), QString::number(seconds * 1000, 'g', 6),
                              QString::number(kilobytes, 'g', 6))))));
        debug(1, QStringLiteral("TOTAL Length queries ")
                     + vimuStringToQString(Vimu::OutLog::formatFileSize(static_cast<int64_t>(receivedBytes))));
        debug(3, vimuStringToQString(objectErrorText(Vimu::String("sql queries sent count: ") << pendingCount())));
        if (zConnection)
            debug(4, QStringLiteral("queue sql queries depth: %1").arg(zConnection->queueDepth()));
    }

    // A cancel carries its code alone: code or text, either one is a failure.
    if (result.failed())
        throw result.error;

    zDeadlockRetries = 0;
    if (ApplicationHooks* app = applicationHooks())
        app->setOnlineState(true);

    sendPutoffs(result, tag, query, priority, canBeDelayed);
    sendNextQueries(query, priority, canBeDelayed);
    zRepeatObject->flush();
    endBusy();
}

void QuerySender::sendPutoffs(const SqlResult& result, int tag, const QueryRef& query, Priority priority,
                              bool canBeDelayed)
{
    const PSql::ParamValues values = ~query->sentParams ? *query->sentParams : PSql::ParamValues();
    const int n = std::min(static_cast<int>(query->sentStatements.size()), result.tableCount());
    std::size_t next = 0;
    // One combined request per cluster list, in the order of the statements: the put-off
    // requests of one answer travel together as far as they go to the same servers.
    QList<QueryRef> combined;
    for (int i = 0; i < n; ++i) {
        const SentStatement statement = query->sentStatements[i];
        const std::size_t from = std::min(next, values.size());
        const std::size_t to = std::min(from + static_cast<std::size_t>(std::max(statement.paramCount, 0)),
                                        values.size());
        next = from + static_cast<std::size_t>(std::max(statement.paramCount, 0));
        const PSql::Params own(new PSql::ParamValues(values.begin() + static_cast<std::ptrdiff_t>(from),
                                                     values.begin() + static_cast<std::ptrdiff_t>(to)));
        const Vimu::Variant value = this->result(tag, result.tables[static_cast<std::size_t>(i)],
                                                 statement.procedureId, own);
        QueryRef putoff = query->putoffQueries.value(i);
        if (!putoff || emptyStringList(value))
            continue;
        if (value.isNull()) {
            debug(3, QStringLiteral("put off param is nothing."));
            if (hasPutoffParams(*putoff)) {
                // Sent as it is, it would give the server parameters that nobody filled.
                reportError(putoff, Vimu::Error(Vimu::Error::codeInvalidArgument,
                                                qStringToVimuString(QStringLiteral(
                                                    "The put-off request of statement %1 (procedure %2) got no "
                                                    "value and is not sent: %3")
                                                                        .arg(i)
                                                                        .arg(statement.procedureId)
                                                                        .arg(putoff->dump(false)))));
                continue;
            }
        } else {
            putoff->fillPutoffParams(value);
        }
        QueryRef target;
        for (const QueryRef& c : combined) {
            if (c->clusters == putoff->clusters) {
                target = c;
                break;
            }
        }
        if (!target) {
            // The request's plug-in events go with the first combined request only, so they
            // fire once.
            target = QueryRef(new Query(ownAnimation(query->waitAnimation), QString(),
                                        combined.isEmpty() ? query->eventIds : QList<int>(), putoff->clusters));
            combined.append(target);
        }
        target->mergeProcedures(*putoff);
    }

    if (!combined.isEmpty()) {
        for (const QueryRef& c : combined)
            send(c, priority, canBeDelayed);
        return;
    }
    if (!query->eventIds.isEmpty()) {
        if (PluginHooks* plugins = pluginHooks())
            plugins->afterEvents(query->eventIds);
        QueryRef answered = query;
        answered->clearEventIds();
    }
}

void QuerySender::sendNextQueries(const QueryRef& query, Priority priority, bool canBeDelayed)
{
    for (const QueryRef& next : query->nextQueries) {
        if (!next)
            continue;
        // A next request that names clusters keeps them, so that its procedures merge.
        QueryRef copy(new Query(ownAnimation(next->waitAnimation), next->tag, QList<int>(), next->clusters));
        copy->mergeProcedures(*next);
        QList<int> once;
        for (int id : copy->eventIds) {
            if (!once.contains(id))
                once.append(id);
        }
        copy->eventIds = once;
        send(copy, priority, canBeDelayed);
    }
}

WaitAnimation QuerySender::ownAnimation(const WaitAnimation& animation) const
{
    return animation.owner && zWidgetSenders.contains(animation.owner) ? animation : WaitAnimation();
}

// ---- Busy display ----

void QuerySender::beginBusy(const QueryRef& query)
{
    const WaitAnimation& animation = query->waitAnimation;
    if (WSqlSender* owner = animation.owner) {
        WidgetSenderLink* link = widgetSenderLink();
        if (!zWidgetSenders.contains(owner)) {
            zWidgetSenders.append(owner);
            if (link)
                link->addSender(owner, this);
        }
        if (animation.mode != 0) {
            if (!zBusyRecords.contains(animation))
                zBusyRecords.append(animation);
            if (link)
                link->startOverlays(owner, animation.widgets, animation.mode);
        }
    }
    if (ApplicationHooks* app = applicationHooks())
        app->startPanelTimers();
}

void QuerySender::stopOverlays(const WaitAnimation& record)
{
    if (WidgetSenderLink* link = widgetSenderLink())
        link->stopOverlays(record.owner, record.widgets);
}

void QuerySender::endBusy()
{
    if (zPending.isEmpty()) {
        while (!zBusyRecords.isEmpty()) {
            const WaitAnimation record = zBusyRecords.takeFirst();
            if (record.mode != 0 && zWidgetSenders.contains(record.owner))
                stopOverlays(record);
        }
    }
    if (!GlobalSender::instance()->hasPendingQueries()) {
        if (ApplicationHooks* app = applicationHooks())
            app->stopPanelTimers();
    }
}

void QuerySender::detachWidgetSender(WSqlSender* widgetSender)
{
    const qsizetype at = zWidgetSenders.indexOf(widgetSender);
    if (at >= 0)
        zWidgetSenders.removeAt(at);
    if (WidgetSenderLink* link = widgetSenderLink())
        link->removeSender(widgetSender, this);
}

// ---- Cancelling ----

void QuerySender::cancelAll()
{
    if (zRepeatObject)
        zRepeatObject->stop();
    const QList<int> tags = zPending.keys();
    for (int tag : tags)
        cancelQuery(tag);
}

void QuerySender::cancelQuery(int tag)
{
    const QueryRef query = takePending(tag);
    endBusy();
    if (zConnection)
        zConnection->cancelQuery(tag, true);
    if (debugLevel() >= 2 && ~query) {
        for (int id : query->procedures) {
            const int kind = queryCatalogue ? queryCatalogue->entry(id).kind : 0;
            if (kind != QueryCatalogueEntry::ListRead && kind != QueryCatalogueEntry::Read) {
                Vimu::printWarning(objectErrorText(Vimu::String("cancel procedure(s), which modifies the database.")));
                break;
            }
        }
    }
    debug(1, QStringLiteral("cancel sql query id: %1").arg(tag));
    debug(3, vimuStringToQString(objectErrorText(Vimu::String("sql queries sended count: ") << pendingCount())));
    if (zConnection)
        debug(4, QStringLiteral("queue sql queries depth: %1").arg(zConnection->queueDepth()));
}

} // namespace CSql
