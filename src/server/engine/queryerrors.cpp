// The failures of a query sender: deadlock retries, repeats while the connection is down,
// reports to the receiver and the error box, and the re-login when the session is gone.
#include "engine/queryerrors.h"

#include "connection/serverconnection.h"
#include "engine/querysender.h"
#include "engine/requesthooks.h"
#include "engine/vimuqt.h"

#include <zostatistics.h>

#include <vimu/log.h>
#include <vimu/thread.h>

#include <QCoreApplication>
#include <QRegularExpression>

namespace CSql {

namespace {

// The number between "#" and "--": decimal digits that fit an int, else -1.
int decimal(const QString& text)
{
    if (text.isEmpty() || text.size() > 9)
        return -1;
    int value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

// Ended on purpose, by a newer request of the same name or a cancel: the receiver hears of
// it, the user does not.
bool interrupted(const Vimu::Error& error)
{
    return error.code() == Vimu::Error::codeInterrupted || error.code() == Vimu::Error::codePending;
}

bool connectionFailure(const Vimu::Error& error)
{
    const int code = error.code();
    return code == Vimu::Error::codeAccessDenied || code == Vimu::Error::codeNetConnOffline
           || code == Vimu::Error::codeSQLConnectError || error.msg().contains(Vimu::String("connection abort"), true);
}

QString translated(const char* text)
{
    return QCoreApplication::translate("CSql::QuerySender", text);
}

} // namespace

ServerErrorText readServerError(const QString& text)
{
    ServerErrorText read;
    const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'));
    read.message = lineEnd < 0 ? text : text.left(lineEnd);
    const qsizetype marker = text.indexOf(QLatin1String("msg--"));
    if (marker >= 0) {
        const qsizetype from = marker + 5;
        const qsizetype hash = text.indexOf(QLatin1Char('#'), from);
        if (hash >= 0) {
            read.message = text.mid(from, hash - from);
            const qsizetype dashes = text.indexOf(QLatin1String("--"), hash + 1);
            if (dashes >= 0)
                read.number = decimal(text.mid(hash + 1, dashes - hash - 1));
        } else {
            const qsizetype dashes = text.indexOf(QLatin1String("--"), from);
            if (dashes >= 0)
                read.message = text.mid(from, dashes - from);
        }
    } else if (text.contains(QLatin1String("#1"))) {
        static const QRegularExpression number(QStringLiteral("#\\d+"));
        const QRegularExpressionMatch match = number.match(text);
        read.number = match.hasMatch() && match.captured() == QLatin1String("#1") ? 1 : -1;
    }
    const qsizetype cut = read.message.indexOf(QLatin1Char('#'));
    if (cut > 0)
        read.message.truncate(cut);
    return read;
}

// ---- QuerySender: failures ----

void QuerySender::handleError(const Vimu::Error& error, Priority priority, bool canBeDelayed, int tag,
                              const QueryRef& query)
{
    endBusy();
    if (zRepeatObject)
        zRepeatObject->dropTag(tag);

    const int code = error.code();
    const Vimu::String head = Vimu::String(interrupted(error) ? "Interrupted sql query id " : "ERROR sql query id ")
                              << qStringToVimuString(tagText(tag)) << ". " << error.msg();
    if (interrupted(error)) {
        Vimu::printDebug(1, objectErrorText(head));
    } else {
        Vimu::String line = head;
        line << "(code " << code << ")";
        Vimu::printError(objectErrorText(line));
    }
    if (recentQueryErrors)
        recentQueryErrors->add(code);
    if (!query)
        return;

    if (connectionFailure(error)) {
        countDbConnectError(statisticsToday(*usageStatistics()).errors, code);
        if (ApplicationHooks* app = applicationHooks())
            app->setOnlineState(false);
        if (!query->canRetry() || priority == 10 || code == Vimu::Error::codeAccessDenied) {
            reportError(query, error);
            cancelAll();
            showQueryError(error, true);
        } else if (zConnection && zConnection->isConnected()) {
            zRepeatObject->schedule(tag, query, priority, canBeDelayed, error);
        } else {
            reportError(query, error);
            cancelAll();
        }
        return;
    }

    if (error.msg().contains(Vimu::String("deadlock detected"), true)) {
        if (zDeadlockRetries <= 3) {
            ++zDeadlockRetries;
            Vimu::Thread::sleep(Vimu::Timer(requestIntervals().deadlockPauseSeconds));
            if (priority == 10)
                send(query, 10, canBeDelayed);
            else
                zRepeatObject->schedule(tag, query, priority, canBeDelayed, error);
            return;
        }
        zDeadlockRetries = 0;
    }

    reportError(query, error);
    showQueryError(error, false);
}

void QuerySender::reportError(const QueryRef& query, const Vimu::Error& error)
{
    if (!query->eventIds.isEmpty()) {
        if (PluginHooks* plugins = pluginHooks())
            plugins->errorEvents(query->eventIds, error);
        QueryRef failed = query;
        failed->clearEventIds();
    }
    endBusy();
    if (zDestroying) {
        // The owner is gone already; the failure stays in the log.
        Vimu::printWarning(objectErrorText(Vimu::String("A repeat ends with the sender: ") << error.msg()));
        return;
    }
    this->error(query, error);
}

void QuerySender::showQueryError(const Vimu::Error& error, bool connectionLost)
{
    if (interrupted(error) || errorBoxShowing)
        return;
    errorBoxShowing = true;
    const QString full = vimuStringToQString(error.msg());
    QString message;
    bool sessionGone = false;
    if (connectionLost) {
        message = translated("Connection lost.\nPlease check your network settings and try again.");
        sessionGone = error.code() == Vimu::Error::codeNetConnOffline || error.code() == Vimu::Error::codeAccessDenied;
    } else {
        const ServerErrorText read = readServerError(full);
        message = read.message;
        sessionGone = read.sessionEnded();
        Statistics::XmlStatistics& doc = *usageStatistics();
        if (statisticsEnabled(doc)) {
            Statistics::Errors& errors = statisticsToday(doc).errors;
            if (sessionGone)
                countDbConnectError(errors, 1);
            countSqlError(errors, read.number);
        }
    }
    if (!sessionGone) {
        try {
            showErrorBox(translated("Sql query error"), message, full);
        } catch (...) {
            errorBoxShowing = false;
            throw;
        }
    }
    errorBoxShowing = false;
    if (!sessionGone)
        return;
    ApplicationHooks* app = applicationHooks();
    if (!app)
        return;
    if (app->isLoggingIn())
        throw Vimu::Error(error.code(), qStringToVimuString(message));
    app->relogin();
}

// ---- The repeats ----

QuerySender::QueryRepeatObject::QueryRepeatObject(QuerySender* sender)
    : zTimer(this, ZoQTimer::Repeating), zSender(sender)
{
}

QuerySender::QueryRepeatObject::~QueryRepeatObject() = default;

void QuerySender::QueryRepeatObject::schedule(int tag, const QueryRef& query, Priority priority, bool canBeDelayed,
                                             const Vimu::Error& error)
{
    zTimer.start(requestIntervals().repeatMs);
    if (tag > 0 && tag == zInFlightTag) {
        zInFlightTag = noneInFlight;
        return;
    }
    zRepeats.append(Entry{tag, query, priority, canBeDelayed, error});
}

void QuerySender::QueryRepeatObject::dropTag(int tag)
{
    // Only tags the interface gave can name a repeat: -1 and -2 belong to no entry.
    if (tag <= 0)
        return;
    for (qsizetype i = 0; i < zRepeats.size(); ++i) {
        if (zRepeats[i].tag == tag) {
            zRepeats.removeAt(i);
            break;
        }
    }
    if (tag == zInFlightTag)
        zInFlightTag = noneInFlight;
}

QList<QuerySender::QueryRepeatObject::Entry> QuerySender::QueryRepeatObject::takeWaiting()
{
    zTimer.stop();
    QList<Entry> entries;
    entries.swap(zRepeats);
    // The repeat in flight is pending in the sender: it has just come back, or the sender
    // cancels it there.
    if (zInFlightTag != noneInFlight && !entries.isEmpty())
        entries.removeFirst();
    zInFlightTag = noneInFlight;
    return entries;
}

void QuerySender::QueryRepeatObject::flush()
{
    if (zRepeats.isEmpty())
        return;
    for (const Entry& e : takeWaiting())
        zSender->send(e.query, e.priority, e.canBeDelayed);
}

void QuerySender::QueryRepeatObject::stop()
{
    if (zRepeats.isEmpty())
        return;
    for (const Entry& e : takeWaiting())
        zSender->reportError(e.query, e.error);
}

void QuerySender::QueryRepeatObject::timerEvent(QTimerEvent* event)
{
    QObject::timerEvent(event);
    if (!zTimer.checkTimerEvent(event))
        return;
    if (zRepeats.isEmpty()) {
        zTimer.stop();
        return;
    }
    if (zInFlightTag != noneInFlight)
        return;
    // Out of the list while it is sent: a failure of the send is handled at once (queued
    // again behind the others, or reported and everything cancelled), and nothing of that
    // may meet this entry again.
    Entry head = zRepeats.takeFirst();
    const int tag = zSender->send(head.query, head.priority, head.canBeDelayed);
    if (tag > 0) {
        head.tag = tag;
        zRepeats.prepend(head);
        zInFlightTag = tag;
    }
}

} // namespace CSql
