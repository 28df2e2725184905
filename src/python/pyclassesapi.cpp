// The implementations behind the functions of py_pellora_classes and py_pellora_durna: each
// parses nothing itself (the entry point did), finds the payload or the server object, and
// raises a failure as ValueError with its text and the function's context line.
#include "pyclassesapi.h"

#include "pyapidata.h"
#include "pyapiresults.h"
#include "pyerrors.h"
#include "pyeventapi.h"
#include "pyfilestorage.h"
#include "pyhost.h"
#include "pylivetables.h"
#include "pysession.h"
#include "pysupport.h"
#include "pytext_p.h"

#include "cachedbmodels.h"
#include "cachefiles.h"
#include "cachemanager.h"

#include "catalogue/query.h"
#include "engine/sqlresult.h"

#include <zoattachable.h>
#include <zofiles.h>
#include <zohtml.h>

#include <vimu/error.h>
#include <vimu/log.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMultiMap>

#include <atomic>
#include <cmath>
#include <functional>

namespace {

using Row = PySession::Row;

constexpr int modelAge = 86400;
constexpr int blocking = 10;

// The body's result, or its error raised as ValueError with the context line after the text.
PyObject* guarded(const std::function<PyObject*()>& body, const QString& context = QString())
{
    try {
        return body();
    } catch (const Vimu::Error& error) {
        return pyRaiseValueError(toVimu(toQString(error.msg()) + context));
    }
}

PyObject* none()
{
    Py_RETURN_NONE;
}

QString taskContext(qint64 task)
{
    return apiText("\nTask id %1", task);
}

QString messageContext(qint64 message)
{
    return apiText("\nMessage id %1", message);
}

QString attachmentContext(int number)
{
    return apiText("\nAttachment id %1", number);
}

QString tagTaskContext(qint64 tag, qint64 task)
{
    return apiText("\nTask id %1 .Tag id %2", task, tag);
}

PyObject* text(const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    return pyChecked(PyUnicode_FromStringAndSize(utf8.constData(), utf8.size()));
}

// Sends one catalogue entry as the request's own statement.
SqlResult& send(PySession& session, SqlResult& result, int id, const ParamList& params, bool tables)
{
    return session.querySync(result, CSql::QueryRef(new CSql::Query(id, params)), tables, false);
}

// The same as the one procedure of a batch.
void sendBatch(PySession& session, int id, const ParamList& params)
{
    CSql::QueryRef query(new CSql::Query);
    query->addProcedure(id, params);
    SqlResult result;
    session.querySync(result, query, false, false);
}

PyObject* dateTime(const QVariant& value)
{
    return pyChecked(pyFromDateTime(value.toDateTime()));
}

// ---- Tuples of rows ----

PyObject* buildTaskTuple(const Row& row)
{
    PyRef modified(dateTime(cellOf(row, 0)));
    PyRef created(dateTime(cellOf(row, 10)));
    PyRef changed(dateTime(cellOf(row, 20)));
    const auto s = [&](int column) { return cellOf(row, column).toString().toUtf8(); };
    const auto L = [&](int column) { return static_cast<long long>(cellOf(row, column).toLongLong()); };
    const auto d = [&](int column) { return cellOf(row, column).toDouble(); };
    const auto i = [&](int column) { return cellOf(row, column).toInt(); };
    const QByteArray name = s(4), path = s(5), activity = s(6), thumbs = s(16), users = s(21);
    return pyChecked(Py_BuildValue("OLLsssLddOiddddsLiiOsddLLddddddddddL", modified.get(), L(1), L(2),
                                   name.constData(), path.constData(), activity.constData(), L(7), d(8), d(9),
                                   created.get(), i(11), d(12), d(13), d(14), d(15), thumbs.constData(), L(17),
                                   userIdFromServer(i(18)), userIdFromServer(i(19)), changed.get(),
                                   users.constData(), d(22), d(23), L(24), L(25), d(26), d(27), d(28), d(29),
                                   d(30), d(31), d(32), d(33), d(34), d(35), L(37)));
}

PyObject* buildMessageRowTuple(const Row& row)
{
    PyRef t0(dateTime(cellOf(row, 0)));
    PyRef t5(dateTime(cellOf(row, 5)));
    PyRef t12(dateTime(cellOf(row, 12)));
    const QByteArray c4 = cellOf(row, 4).toString().toUtf8();
    const QByteArray c7 = cellOf(row, 7).toString().toUtf8();
    const QByteArray c10 = cellOf(row, 10).toString().toUtf8();
    const auto L = [&](int column) { return static_cast<long long>(cellOf(row, column).toLongLong()); };
    const auto i = [&](int column) { return cellOf(row, column).toInt(); };
    return pyChecked(Py_BuildValue("OLLisOisiisLOiiLs", t0.get(), L(1), L(2), i(3), c4.constData(), t5.get(), i(6),
                                   c7.constData(), i(8), i(9), c10.constData(), L(11), t12.get(),
                                   userIdFromServer(i(13)), userIdFromServer(i(14)), L(15), ""));
}

PyObject* userRowTuple(const Row& row)
{
    return pyChecked(buildIdNameFlagTuple(userIdFromServer(cellOf(row, 0).toInt()), cellOf(row, 1).toString(),
                                          cellOf(row, 2).toInt()));
}

PyObject* statusList(SqlTableModel* model)
{
    std::vector<PyRef> tuples;
    const int rows = model ? model->rowCount() : 0;
    for (int r = 0; r < rows; ++r) {
        const auto value = [&](int column) { return model->index(r, column).data(Qt::DisplayRole); };
        tuples.emplace_back(pyChecked(buildStatusTuple(value(0).toLongLong(), value(1).toString(), value(2).toInt(),
                                                       value(3).toInt(), value(4).toString(), value(5).toString(),
                                                       value(6).toInt())));
    }
    return pyObjectList(tuples);
}

// ---- Identifiers and events ----

template <PyObject* (*read)(const PyEvent&)> PyObject* eventReader(PySession& session, ParsedArgs& args)
{
    return guarded([&] { return read(*session.eventById(args.i(0))); });
}

template <PyObject* (*read)(const PyEvent&, int)> PyObject* eventNumberReader(PySession& session, ParsedArgs& args)
{
    return guarded([&] { return read(*session.eventById(args.i(0)), args.i(0)); });
}

// ---- Messages ----

PyObject* messageData(PySession& session, ParsedArgs& args)
{
    const qint64 message = args.L(1);
    return guarded(
        [&] {
            if (message >= 1)
                return buildMessageRowTuple(session.loadMessage(message));
            return PyEventApi::message_data(*session.eventById(args.i(0)));
        },
        messageContext(message));
}

QString messageHtml(PySession& session, ParsedArgs& args)
{
    if (args.L(1) >= 1)
        return cellOf(session.loadMessage(args.L(1)), 7).toString();
    return PyEventApi::message_text(*session.eventById(args.i(0)));
}

PyObject* messageTextHtml(PySession& session, ParsedArgs& args)
{
    return guarded([&] { return text(messageHtml(session, args)); }, messageContext(args.L(1)));
}

PyObject* messageTextPlain(PySession& session, ParsedArgs& args)
{
    return guarded([&] { return text(htmlToPlainText(messageHtml(session, args))); }, messageContext(args.L(1)));
}

template <class Write> PyObject* eventWriter(PySession& session, ParsedArgs& args, Write write)
{
    return guarded([&] {
        write(*session.eventById(args.i(0)), args.i(0));
        return none();
    });
}

PyObject* messageSetHtmlText(PySession& session, ParsedArgs& args)
{
    return eventWriter(session, args, [&](PyEvent& e, int n) {
        PyEventApi::message_set_html_text(e, n, QString::fromUtf8(args.s(1)));
    });
}

PyObject* messageSetClientVisible(PySession& session, ParsedArgs& args)
{
    return eventWriter(session, args,
                       [&](PyEvent& e, int n) { PyEventApi::message_set_client_visible(e, n, args.b(1)); });
}

PyObject* messageSetApproved(PySession& session, ParsedArgs& args)
{
    return eventWriter(session, args, [&](PyEvent& e, int n) { PyEventApi::message_set_approved(e, n, args.b(1)); });
}

PyObject* messageSetWorkTime(PySession& session, ParsedArgs& args)
{
    return eventWriter(session, args, [&](PyEvent& e, int n) { PyEventApi::message_set_work_time(e, n, args.i(1)); });
}

PyObject* messageSetNewStatus(PySession& session, ParsedArgs& args)
{
    return eventWriter(session, args,
                       [&](PyEvent& e, int n) { PyEventApi::message_set_new_status(e, n, args.L(1)); });
}

PyObject* messageAttachIds(PySession& session, ParsedArgs& args)
{
    const qint64 message = args.L(1);
    return guarded(
        [&] {
            if (message >= 1)
                return pyIntList(session.loadMessageAttachments(message));
            return PyEventApi::message_attach_ids(*session.eventById(args.i(0)));
        },
        messageContext(message));
}

PyObject* messageRemoveAttach(PySession& session, ParsedArgs& args)
{
    return guarded(
        [&] {
            PyEventApi::message_remove_attach(*session.eventById(args.i(0)), args.i(0), args.i(1));
            return none();
        },
        attachmentContext(args.i(1)));
}

// A link names its target by its absolute path, and its comment says when that is a folder.
void completeLink(AttachmentRecord& record)
{
    const QFileInfo info(record.name);
    if (!info.exists())
        return;
    record.name = info.absoluteFilePath();
    if (info.isDir()) {
        if (!record.text.isEmpty())
            record.text += QLatin1Char('\n');
        record.text += QCoreApplication::translate("AttachmentRecord", "Directory");
    }
}

// Provisional ids of attachments added by plug-ins, for the whole run.
std::atomic<int> newAttachmentCounter{0};

PyObject* messageAddAttach(PySession& session, ParsedArgs& args)
{
    return guarded([&] {
        PyEvent* event = session.eventById(args.i(0));
        auto* message = dynamic_cast<PyMessage*>(event);
        if (!message)
            throw Vimu::Error(toVimu(apiText("Message event %1 id of %2 type does not support", args.i(0),
                                             event->eventType)));
        const bool asLink = args.b(1);
        const QString path = QString::fromUtf8(args.s(2));
        const QString name = QString::fromUtf8(args.s(3));
        const QString comment = QString::fromUtf8(args.s(4));
        if (message->postType == 5)
            throw Vimu::Error("You can not attach files to the Resource Report");
        if (path.isEmpty())
            throw Vimu::Error("Path file is empty");
        const QFileInfo info(path);
        if (!info.exists())
            throw Vimu::Error(toVimu(QStringLiteral("Could not find %1 file").arg(path)));
        // Every check comes before the first write: a failed call leaves the payload as it was.
        if (message->hashtags.isEmpty())
            throw Vimu::Error("List messages id is empty");

        AttachmentRecord record;
        QString archive;
        PyFolderAttachment folder;
        if (!asLink && info.isDir()) {
            const QStringList files = collectFilesRecursive(QDir(path));
            if (files.isEmpty())
                throw Vimu::Error(toVimu(QStringLiteral("%1 folder is empty").arg(path)));
            if (filterAttachableFiles(files, true).isEmpty())
                throw Vimu::Error("Files are empty. You can not attach empty files.");
            archive = name.isEmpty() ? info.fileName() : name;
            if (!archive.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive))
                archive += QStringLiteral(".zip");
            folder = {path, files};
            record.name = archive;
            record.hash = archive;
            record.text = comment;
            record.fileIndex = 0;
        } else {
            // The error says it already: no second word about the skipped file.
            if (!asLink && filterAttachableFiles({path}, false).isEmpty())
                throw Vimu::Error(
                    toVimu(QStringLiteral("%1 file is empty. You can not attach empty files.").arg(info.fileName())));
            record.size = static_cast<qint64>(fileSizeOf(path));
            record.hash = path;
            record.text = comment;
            if (asLink) {
                record.linkIndex = 0;
                record.name = path;
                completeLink(record);
            } else {
                record.fileIndex = 0;
                record.name = name.isEmpty() ? info.fileName() : name;
            }
        }

        PyLiveTables& live = pyLiveTables();
        const qint64 provisional = -100000 - newAttachmentCounter++;
        const QList<int> rows = live.addAttachmentRows({provisional});
        record.fileId = rows.value(0, -2);
        const qint64 messageId = pyHost().cacheManager() ? pyCacheManager().idMap->serverId(message->editorValue) : 0;
        live.attachmentRows.setColumn(rows, 1, {messageId});
        if (CacheFiles* files = pyFileCache())
            files->setFileLink(CacheFiles::Files, record.hash, record.hash);
        if (!archive.isEmpty())
            message->editorTexts.insert(archive, folder);
        message->newAttachments.append(record);
        const QSet<int> hashtags = PyEventApi::hashtagIds(args.list(5), true);
        if (!hashtags.isEmpty())
            PyLiveTables::link(live.attachmentHashtags, {record.fileId}, hashtags);
        return none();
    });
}

PyObject* messageHashtags(PySession& session, ParsedArgs& args)
{
    const qint64 message = args.L(1);
    return guarded(
        [&] {
            if (message < 1)
                return PyEventApi::message_hashtags(*session.eventById(args.i(0)));
            session.loadMessage(message);
            PyLiveTables& live = pyLiveTables();
            const int local = pyCacheManager().localId(message);
            return pyStringList(live.hashtagTexts(PyLiveTables::related(live.messageHashtags, local)));
        },
        messageContext(message));
}

PyObject* messageChangeHashtags(PySession& session, ParsedArgs& args, bool add)
{
    const qint64 message = args.L(1);
    return guarded(
        [&] {
            if (message > 0)
                session.setHashtags(610, {message}, args.list(2), add);
            else
                PyEventApi::message_change_hashtags(*session.eventById(args.i(0)), args.list(2), add);
            return none();
        },
        messageContext(message));
}

PyObject* messageSetNewValue(PySession& session, ParsedArgs& args)
{
    return guarded([&] {
        PyEventApi::message_set_new_value(*session.eventById(args.eventNumber), args.eventNumber, args.value);
        return none();
    });
}

// ---- Attachments ----

// The server's record of (message, number), or the payload's copy.
AttachmentRecord findRecord(PySession& session, int event, qint64 message, int number, bool newOnly)
{
    if (number < 0)
        throw Vimu::Error(toVimu(apiText("Attachment group id %1 is invalid", number)));
    if (message < 1) {
        PyEvent* payload = session.eventById(event);
        return newOnly ? PyEventApi::newAttachmentOf(*payload, number) : PyEventApi::attachmentOf(*payload, number);
    }
    CacheManager& cache = pyCacheManager();
    return cache.attachmentRecord(cache.localId(message), number);
}

PyObject* attachData(PySession& session, ParsedArgs& args)
{
    const qint64 message = args.L(1);
    return guarded(
        [&] {
            if (args.i(2) < 0 || message >= 1)
                return PyEventApi::buildAttachmentTuple(findRecord(session, args.i(0), message, args.i(2), false),
                                                        QString());
            return PyEventApi::attach_data(*session.eventById(args.i(0)), args.i(2));
        },
        messageContext(message));
}

PyObject* attachHashtags(PySession& session, ParsedArgs& args)
{
    return guarded(
        [&] { return PyEventApi::attach_hashtags(findRecord(session, args.i(0), args.L(1), args.i(2), false)); },
        messageContext(args.L(1)));
}

PyObject* attachChangeHashtags(PySession& session, ParsedArgs& args, bool add)
{
    const qint64 message = args.L(1);
    return guarded(
        [&] {
            const AttachmentRecord record = findRecord(session, args.i(0), message, args.i(2), true);
            if (message < 1)
                PyEventApi::attach_change_hashtags(record, args.list(3), add);
            else
                session.setHashtags(707, {pyCacheManager().idMap->serverId(record.fileId)}, args.list(3), add);
            return none();
        },
        messageContext(message));
}

// Comment and approval: the event number chooses the mode.
PyObject* attachSetField(PySession& session, ParsedArgs& args, const std::function<void(AttachmentRecord&)>& set,
                         bool flags)
{
    const int number = args.i(2);
    return guarded(
        [&] {
            if (args.i(0) > 0) {
                set(PyEventApi::newAttachmentOf(*session.eventById(args.i(0)), number));
                return none();
            }
            AttachmentRecord record = findRecord(session, args.i(0), args.L(1), number, false);
            set(record);
            if (flags)
                session.storeAttachmentFlags(record);
            else
                session.storeAttachmentComment(record);
            return none();
        },
        attachmentContext(number));
}

PyObject* attachSetComment(PySession& session, ParsedArgs& args)
{
    const QString comment = QString::fromUtf8(args.s(3));
    return attachSetField(session, args, [&](AttachmentRecord& r) { r.text = comment; }, false);
}

PyObject* attachSetApproved(PySession& session, ParsedArgs& args)
{
    const bool on = args.b(3);
    return attachSetField(session, args, [&](AttachmentRecord& r) { r.flags = on ? r.flags | 1 : r.flags & ~1; },
                          true);
}

PyObject* attachSetName(PySession& session, ParsedArgs& args)
{
    return eventWriter(session, args,
                       [&](PyEvent& e, int) { PyEventApi::attach_set_name(e, args.i(1), QString::fromUtf8(args.s(2))); });
}

PyObject* attachSetAsLink(PySession& session, ParsedArgs& args)
{
    return eventWriter(session, args, [&](PyEvent& e, int) {
        PyEventApi::attach_set_as_link(e, args.i(1), args.b(2), QString::fromUtf8(args.s(3)));
    });
}

PyObject* attachSetReview(PySession& session, ParsedArgs& args)
{
    return eventWriter(session, args, [&](PyEvent& e, int) {
        PyEventApi::attach_set_review(e, args.i(1), QString::fromUtf8(args.s(2)));
    });
}

PyObject* attachSetNewValue(PySession& session, ParsedArgs& args)
{
    return guarded([&] {
        PyEventApi::attach_set_new_value(*session.eventById(args.eventNumber), args.eventNumber, args.value);
        return none();
    });
}

// ---- Tasks ----

template <class Body> PyObject* taskFunction(ParsedArgs& args, Body body)
{
    return guarded([&] { return body(args.L(0)); }, taskContext(args.L(0)));
}

PyObject* taskData(PySession& session, ParsedArgs& args)
{
    return taskFunction(args, [&](qint64 task) { return buildTaskTuple(session.loadTask(task)); });
}

PyObject* taskAllocated(PySession& session, ParsedArgs& args)
{
    return taskFunction(args, [&](qint64 task) {
        std::vector<PyRef> users;
        for (const Row& row : session.taskAllocated(task))
            users.emplace_back(userRowTuple(row));
        return pyObjectList(users);
    });
}

PyObject* taskMessages(PySession& session, ParsedArgs& args)
{
    return taskFunction(args, [&](qint64 task) { return pyInt64List(session.loadTaskMessages(task)); });
}

PyObject* taskAttachments(PySession& session, ParsedArgs& args)
{
    return taskFunction(args, [&](qint64 task) {
        QMultiMap<qint64, int> pairs;
        for (const qint64 message : session.loadTaskMessages(task)) {
            for (const int group : session.loadMessageAttachments(message))
                pairs.insert(message, group);
        }
        std::vector<PyRef> tuples;
        for (auto it = pairs.cbegin(); it != pairs.cend(); ++it)
            tuples.emplace_back(pyChecked(Py_BuildValue("Li", static_cast<long long>(it.key()), it.value())));
        return pyObjectList(tuples);
    });
}

PyObject* taskHashtags(PySession& session, ParsedArgs& args)
{
    return taskFunction(args, [&](qint64 task) {
        session.loadTask(task);
        PyLiveTables& live = pyLiveTables();
        const int local = pyCacheManager().localId(task);
        return pyStringList(live.hashtagTexts(PyLiveTables::related(live.taskHashtags, local)));
    });
}

PyObject* taskCheckIds(PySession& session, ParsedArgs& args)
{
    return taskFunction(args, [&](qint64 task) {
        SqlResult result;
        send(session, result, 563, ParamList() << Param(idArray({task})), true);
        CacheManager& cache = pyCacheManager();
        const int local = cache.localId(task);
        cache.updateCheckColumnLists({local}, result.tableAt(0));
        const ParentList* entry = cache.listCache(34, QString())->find(local);
        if (!entry)
            return none();
        QList<qint64> checks;
        for (const int check : entry->ids)
            checks.append(checkIdToPlugin(cache.idMap->serverId(check)));
        return pyInt64List(checks);
    });
}

PyObject* taskPayments(PySession& session, ParsedArgs& args)
{
    return taskFunction(args, [&](qint64 task) {
        SqlResult result;
        send(session, result, 547, ParamList() << Param(int64Value(task)), true);
        std::vector<PyRef> tuples;
        for (const Row& row : result.tableAt(0).rows) {
            PyRef modified(dateTime(cellOf(row, 0)));
            PyRef committed(dateTime(cellOf(row, 6)));
            const QByteArray user = cellOf(row, 1).toString().toUtf8();
            const QByteArray comment = cellOf(row, 7).toString().toUtf8();
            tuples.emplace_back(pyChecked(Py_BuildValue(
                "OsLLidOs", modified.get(), user.constData(), static_cast<long long>(cellOf(row, 2).toLongLong()),
                static_cast<long long>(cellOf(row, 3).toLongLong()), cellOf(row, 4).toInt(),
                cellOf(row, 5).toDouble(), committed.get(), comment.constData())));
        }
        return pyObjectList(tuples);
    });
}

PyObject* taskDropBudget(PySession& session, ParsedArgs& args)
{
    return taskFunction(args, [&](qint64 task) {
        SqlResult result;
        send(session, result, 546, ParamList() << Param(idArray({task})) << Param::null(), false);
        return none();
    });
}

PyObject* taskRemoveAllocated(PySession& session, ParsedArgs& args)
{
    return taskFunction(args, [&](qint64 task) {
        const int user = userIdToServer(args.i(1), pyCurrentCluster());
        SqlResult result;
        send(session, result, 136,
             ParamList() << Param(idArray({task})) << Param(idArray({user})) << Param(Vimu::Variant(0)), false);
        return none();
    });
}

PyObject* taskAddHashtags(PySession& session, ParsedArgs& args)
{
    return taskFunction(args, [&](qint64 task) {
        session.setHashtags(554, {task}, args.list(1), true);
        return none();
    });
}

PyObject* taskChecks(PySession& session, ParsedArgs& args, bool set)
{
    return taskFunction(args, [&](qint64 task) {
        session.setTaskChecks({task}, args.list(1), set);
        return none();
    });
}

// ---- Statuses and activities ----

PyObject* statuses(PySession&, ParsedArgs&)
{
    return guarded([] { return statusList(pyDbModels().model(DbModelKind::Statuses, QVariant(), modelAge, blocking)); });
}

PyObject* taskPossibleStatuses(PySession&, ParsedArgs& args)
{
    return guarded([&] {
        return statusList(pyDbModels().bindingModel(BindingModelKind::TaskStatuses, QVariant(qlonglong(args.L(0))),
                                                    modelAge, blocking));
    });
}

PyObject* activities(PySession&, ParsedArgs&)
{
    return guarded([] {
        SqlTableModel* model = pyDbModels().model(DbModelKind::Activities, QVariant(), modelAge, blocking);
        std::vector<PyRef> tuples;
        for (int r = 0; r < model->rowCount(); ++r) {
            const auto value = [&](int column) { return model->index(r, column).data(Qt::DisplayRole); };
            const QByteArray name = value(4).toString().toUtf8();
            tuples.emplace_back(pyChecked(
                Py_BuildValue("Lsi", static_cast<long long>(value(1).toLongLong()), name.constData(), value(6).toInt())));
        }
        return pyObjectList(tuples);
    });
}

// ---- Tags ----

Row tagRow(qint64 tag)
{
    return pyModelRow(DbModelKind::Tags, 1, QVariant(qlonglong(tag)));
}

template <class Read> PyObject* tagReader(ParsedArgs& args, Read read)
{
    const qint64 tag = args.L(0);
    return guarded(
        [&] {
            const Row row = tagRow(tag);
            return !row ? none() : read(row);
        },
        apiText("\nTag id %1", tag));
}

PyObject* tagName(PySession&, ParsedArgs& args)
{
    return tagReader(args, [](const Row& row) { return text(cellOf(row, 3).toString()); });
}

PyObject* tagType(PySession&, ParsedArgs& args)
{
    return tagReader(args, [](const Row& row) { return pyChecked(PyLong_FromLong(cellOf(row, 2).toInt())); });
}

PyObject* tagFlags(PySession&, ParsedArgs& args)
{
    return tagReader(args, [](const Row& row) { return pyChecked(PyLong_FromLong(cellOf(row, 5).toInt())); });
}

PyObject* tagElements(PySession&, ParsedArgs& args)
{
    const qint64 tag = args.L(0);
    return guarded(
        [&] {
            SqlTableModel* model =
                pyDbModels().bindingModel(BindingModelKind::TagEnums, QVariant(qlonglong(tag)), modelAge, blocking);
            std::vector<PyRef> tuples;
            for (int r = 0; r < model->rowCount(); ++r) {
                const Row row = model->rowRef(r);
                tuples.emplace_back(pyChecked(buildIdNameTuple(cellOf(row, 1).toLongLong(), cellOf(row, 3).toString())));
            }
            return pyObjectList(tuples);
        },
        apiText("\nTag id %1", tag));
}

PyObject* userNameTuple(int user, const QString& name)
{
    return pyChecked(buildIntNameTuple(userIdFromServer(user), name));
}

PyObject* tagValue(PySession& session, ParsedArgs& args)
{
    const qint64 tag = args.L(0);
    const qint64 task = args.L(1);
    return guarded(
        [&]() -> PyObject* {
            const Row tagDefinition = tagRow(tag);
            if (!tagDefinition)
                return none();
            const int type = cellOf(tagDefinition, 2).toInt();
            const Row value = session.loadTaskTagValue(task, tag);
            if (!value)
                return none();
            const QVariant cell = cellOf(value, 1);
            switch (type) {
            case 0:
                return pyChecked(PyLong_FromLong(cell.toInt()));
            case 1: {
                const QList<Row> rows = session.loadTagEnums(task, tag);
                if (rows.size() != 1)
                    return none();
                return pyChecked(buildIdNameTuple(cellOf(rows[0], 0).toLongLong(), cellOf(rows[0], 1).toString()));
            }
            case 2:
                return pyChecked(PyFloat_FromDouble(cell.toDouble()));
            case 3:
                return text(cell.toString());
            case 4: {
                std::vector<PyRef> tuples;
                for (const Row& row : session.loadTagEnums(task, tag))
                    tuples.emplace_back(pyChecked(buildIdNameTuple(cellOf(row, 0).toLongLong(), cellOf(row, 1).toString())));
                return pyObjectList(tuples);
            }
            case 5: {
                pyDbModels().model(DbModelKind::Users, QVariant(), modelAge, blocking);
                return userNameTuple(cell.toInt(), cellOf(pyDbModels().userRow(cell), 1).toString());
            }
            case 6: {
                CacheDbModels& models = pyDbModels();
                models.model(DbModelKind::Users, QVariant(), modelAge, blocking);
                std::vector<PyRef> tuples;
                for (const QString& part : cell.toString().split(QStringLiteral("; "))) {
                    const Row user = models.userRow(QVariant(part.toInt()));
                    if (~user)
                        tuples.emplace_back(userNameTuple(part.toInt(), cellOf(user, 1).toString()));
                }
                return pyObjectList(tuples);
            }
            default:
                return none();
            }
        },
        tagTaskContext(tag, task));
}

PyObject* tagSetter(ParsedArgs& args, const std::function<void(qint64, qint64)>& body)
{
    const qint64 tag = args.L(0);
    const qint64 task = args.L(1);
    return guarded(
        [&] {
            body(tag, task);
            return none();
        },
        tagTaskContext(tag, task));
}

PyObject* tagClear(PySession& session, ParsedArgs& args)
{
    return tagSetter(args, [&](qint64 tag, qint64 task) {
        SqlResult result;
        send(session, result, 1000, ParamList() << Param(int64Value(tag)) << Param(idArray({task})), false);
    });
}

PyObject* tagSetInt(PySession& session, ParsedArgs& args)
{
    return tagSetter(args, [&](qint64 tag, qint64 task) {
        SqlResult result;
        send(session, result, 1002,
             ParamList() << Param(int64Value(tag)) << Param(idArray({task})) << Param(Vimu::Variant(args.i(2))), false);
    });
}

PyObject* tagSetReal(PySession& session, ParsedArgs& args)
{
    return tagSetter(args, [&](qint64 tag, qint64 task) {
        SqlResult result;
        send(session, result, 1003,
             ParamList() << Param(int64Value(tag)) << Param(idArray({task})) << Param(Vimu::Variant(args.d(2))), false);
    });
}

PyObject* tagSetStr(PySession& session, ParsedArgs& args)
{
    return tagSetter(args, [&](qint64 tag, qint64 task) {
        SqlResult result;
        send(session, result, 1004,
             ParamList() << Param(int64Value(tag)) << Param(idArray({task}))
                         << Param(Vimu::Variant(toVimu(QString::fromUtf8(args.s(2))))),
             false);
    });
}

PyObject* tagSetEnum(PySession& session, ParsedArgs& args)
{
    return tagSetter(args, [&](qint64, qint64 task) {
        SqlResult result;
        send(session, result, 1001,
             ParamList() << Param(idArray({args.L(2)})) << Param(idArray({task})) << Param(Vimu::Variant(true)),
             false);
    });
}

PyObject* tagSetMultiEnum(PySession& session, ParsedArgs& args)
{
    return tagSetter(args, [&](qint64, qint64 task) {
        if (args.list(2).isEmpty())
            return;
        sendBatch(session, 1001,
                  ParamList() << Param(textArray(args.list(2))) << Param(idArray({task}))
                              << Param(Vimu::Variant(true)));
    });
}

// Plug-ins give user ids as their cluster numbers them, as tag_value gives them back: the
// session's form is sent, as every other user write does.
PyObject* tagSetUser(PySession& session, ParsedArgs& args)
{
    return tagSetter(args, [&](qint64 tag, qint64 task) {
        const int user = userIdToServer(static_cast<int>(args.L(2)), pyCurrentCluster());
        SqlResult result;
        send(session, result, 1005,
             ParamList() << Param(int64Value(tag)) << Param(idArray({user})) << Param(idArray({task}))
                         << Param(Vimu::Variant(true)),
             false);
    });
}

PyObject* tagSetMultiUser(PySession& session, ParsedArgs& args)
{
    return tagSetter(args, [&](qint64 tag, qint64 task) {
        if (args.list(2).isEmpty())
            return;
        const QList<QVariant> users = userIdsToServer(args.list(2), pyCurrentCluster());
        sendBatch(session, 1005,
                  ParamList() << Param(int64Value(tag)) << Param(textArray(users))
                              << Param(idArray({task})) << Param(Vimu::Variant(true)));
    });
}

// ---- Checks ----

PyObject* checkText(ParsedArgs& args, int column)
{
    const qint64 check = args.L(0);
    return guarded(
        [&] {
            const qint64 id = checkIdFromPlugin(check, pyCurrentCluster());
            SqlTableModel* model =
                pyDbModels().modelContaining(DbModelKind::Checks, QVariant(), 0, QVariant(qlonglong(id)));
            const int row = model ? model->findRowByValue(0, QVariant(qlonglong(id))) : -1;
            if (row < 0)
                return none();
            return text(model->index(row, column).data(Qt::DisplayRole).toString());
        },
        apiText("\nCheck id %1", check));
}

PyObject* checkName(PySession&, ParsedArgs& args)
{
    return checkText(args, 7);
}

PyObject* checkDescription(PySession&, ParsedArgs& args)
{
    return checkText(args, 8);
}

PyObject* checkCell(ParsedArgs& args, int column)
{
    const qint64 check = args.L(0);
    const qint64 task = args.L(1);
    return guarded(
        [&] {
            CacheManager& cache = pyCacheManager();
            const qint64 id = checkIdFromPlugin(check, pyCurrentCluster());
            const CachedRow* row = cache.checkRows->rows.find({cache.localId(task), cache.localId(id)});
            if (!row)
                return none();
            return pyChecked(PyLong_FromLong(cellOf(row->row, column).toInt()));
        },
        apiText("\nTask id %1 .Check id %2", task, check));
}

PyObject* checkValue(PySession&, ParsedArgs& args)
{
    return checkCell(args, 5);
}

PyObject* checkOrder(PySession&, ParsedArgs& args)
{
    return checkCell(args, 6);
}

PyObject* checkSet(PySession& session, ParsedArgs& args)
{
    const qint64 check = args.L(0);
    const qint64 task = args.L(1);
    return guarded(
        [&] {
            const qint64 id = checkIdFromPlugin(check, pyCurrentCluster());
            sendBatch(session, 566,
                      ParamList() << Param(idArray({task})) << Param(idArray({id})) << Param(Vimu::Variant(args.i(2))));
            return none();
        },
        apiText("\nTask id %1 .Check id %2", task, check));
}

// ---- File storage ----

PyFileStorage* storage()
{
    return pyHost().fileStorage();
}

PyObject* durnaHost(PySession&, ParsedArgs&)
{
    return guarded([] { return text(storage() ? storage()->hostName() : QString()); });
}

PyObject* durnaIsConnected(PySession&, ParsedArgs&)
{
    return PyLong_FromLong(storage() && storage()->isConnected() ? 1 : 0);
}

PyObject* durnaIsLocal(PySession&, ParsedArgs&)
{
    return PyLong_FromLong(storage() && storage()->isLocal() ? 1 : 0);
}

PyObject* durnaPath(PySession&, ParsedArgs&)
{
    return guarded([] { return text(storage() ? storage()->storagePath() : QString()); });
}

PyObject* fileNameFormHash(PySession&, ParsedArgs& args)
{
    return guarded([&] {
        const QString hash = QString::fromUtf8(args.s(0));
        if (hash.isEmpty())
            throw Vimu::Error("File hash is empty");
        CacheFiles* files = pyFileCache();
        QString name = files ? files->fileLink(CacheFiles::Files, hash) : QString();
        if (name.isEmpty() && files)
            name = files->fileLink(CacheFiles::Thumbnails, hash);
        if (name.isEmpty() && storage())
            name = storage()->fileNameFromHash(hash);
        return text(name);
    });
}

// The name a download gets from its project when it has none.
QString projectName(qint64 project)
{
    const Row row = pyModelRow(DbModelKind::ProjectsDel, 1, QVariant(qlonglong(project)));
    return cellOf(row, 4).toString();
}

void download(int kind, const QString& hash, qint64 project, QString name, bool askStorage)
{
    if (name.isEmpty())
        name = projectName(project);
    // The requests and links live in the session's cache: without one nothing is known or kept.
    CacheFiles* cache = pyFileCache();
    if (!cache)
        throw Vimu::Error("Task cache is not available");
    CacheFiles& files = *cache;
    if (!files.fileLink(kind, hash).isEmpty() || files.requestAge(hash) >= 0)
        return;
    PyFileStorage* client = storage();
    if (askStorage && client) {
        const QString local = client->fileNameFromHash(hash);
        if (!local.isEmpty()) {
            files.setFileState(kind, local, hash, QFileInfo(local).lastModified().toSecsSinceEpoch());
            files.setFileLink(kind, hash, local);
            return;
        }
    }
    // No transfer starts without a project: the hash is not marked, so a later call tries again.
    if (project <= 0 || !client) {
        Vimu::printWarning(toVimu(QStringLiteral("Download of %1 is not started: no storage for project %2")
                                      .arg(hash)
                                      .arg(project)));
        return;
    }
    PyTransferRequest request;
    request.projectId = project;
    request.secondId = -2;
    request.hash = hash;
    request.name = name;
    request.reportFailures = kind == 1;
    request.clientFlag = kind == 1;
    client->startTransfer(0, request, QString());
    files.requestFile(hash);
    files.setFileLink(kind, hash, QString());
}

PyObject* downloadFile(PySession&, ParsedArgs& args)
{
    return guarded([&] {
        const QString hash = QString::fromUtf8(args.s(0));
        if (hash.isEmpty())
            throw Vimu::Error("File hash is empty");
        download(1, hash, args.L(1), QString::fromUtf8(args.s(2)), true);
        return none();
    });
}

PyObject* downloadThumbnail(PySession&, ParsedArgs& args)
{
    return guarded([&] {
        const QString hash = QString::fromUtf8(args.s(0));
        if (hash.isEmpty())
            throw Vimu::Error("Thumbnail hash is empty");
        download(0, hash, args.L(1), QString(), false);
        return none();
    });
}

// One implementation for a pair of functions that differ by a switch (add or remove).
template <PyObject* (*change)(PySession&, ParsedArgs&, bool), bool on>
PyObject* withFlag(PySession& session, ParsedArgs& args)
{
    return change(session, args, on);
}

const QHash<QByteArray, PyImplementation>& implementations()
{
    static const QHash<QByteArray, PyImplementation> table = {
        {"event_message_id", eventReader<PyEventApi::event_message_id>},
        {"event_message_ids", eventReader<PyEventApi::event_task_ids>},
        {"event_task_ids", eventReader<PyEventApi::event_task_ids>},
        {"event_to_task_ids", eventReader<PyEventApi::event_to_task_ids>},
        {"event_to_task_names", eventReader<PyEventApi::event_to_task_names>},
        {"event_attach_ids", eventReader<PyEventApi::event_attach_ids>},
        {"existing_attach_ids", eventReader<PyEventApi::existing_attach_ids>},
        {"task_new_value", eventNumberReader<PyEventApi::task_new_value>},
        {"task_event_flag", eventNumberReader<PyEventApi::task_event_flag>},
        {"attach_event_flag", eventNumberReader<PyEventApi::task_event_flag>},
        {"task_event_tag", eventNumberReader<PyEventApi::task_event_tag>},
        {"message_data", messageData},
        {"message_text_html", messageTextHtml},
        {"message_text_plain", messageTextPlain},
        {"message_set_html_text", messageSetHtmlText},
        {"message_set_client_visible", messageSetClientVisible},
        {"message_set_approved", messageSetApproved},
        {"message_set_work_time", messageSetWorkTime},
        {"message_set_new_status", messageSetNewStatus},
        {"message_resources", eventReader<PyEventApi::message_resources>},
        {"message_attach_ids", messageAttachIds},
        {"message_add_attach", messageAddAttach},
        {"message_remove_attach", messageRemoveAttach},
        {"message_hashtags", messageHashtags},
        {"message_add_hashtags", withFlag<messageChangeHashtags, true>},
        {"message_remove_hashtags", withFlag<messageChangeHashtags, false>},
        {"message_new_value", eventNumberReader<PyEventApi::message_new_value>},
        {"message_set_new_value", messageSetNewValue},
        {"message_event_flag", eventReader<PyEventApi::message_event_flag>},
        {"attach_data", attachData},
        {"attach_hashtags", attachHashtags},
        {"attach_add_hashtags", withFlag<attachChangeHashtags, true>},
        {"attach_remove_hashtags", withFlag<attachChangeHashtags, false>},
        {"attach_set_comment", attachSetComment},
        {"attach_set_approved", attachSetApproved},
        {"attach_set_name", attachSetName},
        {"attach_set_as_link", attachSetAsLink},
        {"attach_set_review", attachSetReview},
        {"attach_new_value", eventNumberReader<PyEventApi::attach_new_value>},
        {"attach_set_new_value", attachSetNewValue},
        {"task_data", taskData},
        {"task_allocated", taskAllocated},
        {"task_messages", taskMessages},
        {"task_attachments", taskAttachments},
        {"task_hashtags", taskHashtags},
        {"task_check_ids", taskCheckIds},
        {"task_payments", taskPayments},
        {"task_drop_budget", taskDropBudget},
        {"task_remove_allocated", taskRemoveAllocated},
        {"task_add_hashtags", taskAddHashtags},
        {"task_add_checks", withFlag<taskChecks, true>},
        {"task_remove_checks", withFlag<taskChecks, false>},
        {"statuses", statuses},
        {"task_possible_statuses", taskPossibleStatuses},
        {"activities", activities},
        {"tag_name", tagName},
        {"tag_type", tagType},
        {"tag_flags", tagFlags},
        {"tag_elements", tagElements},
        {"tag_value", tagValue},
        {"tag_clear", tagClear},
        {"tag_set_int", tagSetInt},
        {"tag_set_real", tagSetReal},
        {"tag_set_str", tagSetStr},
        {"tag_set_enum", tagSetEnum},
        {"tag_set_multi_enum", tagSetMultiEnum},
        {"tag_set_user", tagSetUser},
        {"tag_set_multi_user", tagSetMultiUser},
        {"check_name", checkName},
        {"check_description", checkDescription},
        {"check_value", checkValue},
        {"check_order", checkOrder},
        {"check_set", checkSet},
        {"durna_host", durnaHost},
        {"durna_is_connected", durnaIsConnected},
        {"durna_is_local", durnaIsLocal},
        {"durna_path", durnaPath},
        {"file_name_form_hash", fileNameFormHash},
        {"download_file", downloadFile},
        {"download_thumbnail", downloadThumbnail},
    };
    return table;
}

} // namespace

PyImplementation pyApiImplementation(const char* name)
{
    return implementations().value(QByteArray(name));
}
