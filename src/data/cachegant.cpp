// The Gantt data cache: project and link marks, the load and refresh batches, the edits with
// their undo and redo, and the work-schedule loads.
#include "cachegant.h"
#include "cachegant_p.h"

#include "cachedbmodels.h"
#include "ifacecacheabstract.h"
#include "ifacesqltable.h"
#include "taskrow.h"

#include "catalogue/querycatalogue.h"
#include "engine/requesthooks.h"
#include "engine/vimuqt.h"

#include <zovariants.h>

#include <vimu/error.h>
#include <vimu/log.h>

#include <QCoreApplication>

using namespace gantt;

namespace {

const QString scheduleBatchName = QStringLiteral("refreshSCherdules");

Param markParam(const QDateTime& mark)
{
    return mark.isNull() ? Param::null() : Param(variantFromQVariant(mark));
}

Param daysParam(const QVariant& days)
{
    return days.isNull() || !days.isValid() ? Param::null() : Param(Vimu::Variant(days.toDouble()));
}

Vimu::Variant::StringList idStrings(const QList<qint64>& ids)
{
    Vimu::Variant::StringList texts;
    for (qint64 id : ids)
        texts.push_back(qStringToVimuString(QString::number(id)));
    return texts;
}

double cellDays(const RowRef& row, int column)
{
    return cellOf(row, column).toDouble();
}

} // namespace

CacheGant::CacheGant(ServerConnection* connection, CacheManager* cacheManager)
    : connection(connection), cacheManager(cacheManager)
{
    receiver = new CSql::QueryReceiver<IFaceGant>(QStringLiteral("modelProjectsGant"), connection);
    receiver->gant = this;
    receiver->bindCacheManager(cacheManager);
    connect(receiver, &IFaceGant::errorChanged, this, [this](int) { emit refreshWanted(true); });
}

CacheGant::~CacheGant()
{
    delete receiver;
    receiver = nullptr;
}

CSql::QueryRef CacheGant::zBatch(const Head& head, const QString& name) const
{
    return CSql::QueryRef(new CSql::Query(head, name));
}

CSql::QueryRef CacheGant::zFollowUp(const Head& head) const
{
    CSql::QueryRef followUp(new CSql::Query(head, QString()));
    followUp->addProcedure(taskRows, ParamList() << Param::putoff());
    return followUp;
}

// ---- Loads ----

qint64 CacheGant::projectOfTask(int task)
{
    const RowRef row = cacheManager->taskRowCache->row(task);
    if (!~row)
        return -2;
    const qint64 project = cellOf(row, TaskCol::Project).toLongLong();
    receiver->trackProject(project);
    return project;
}

QList<qint64> CacheGant::projectsOfTasks(const QList<int>& first, const QList<int>& second) const
{
    QList<qint64> projects;
    for (const QList<int>* list : {&first, &second}) {
        for (int task : *list) {
            qint64 project = cacheManager->taskProjects->value(task, -2);
            if (project == -2) {
                const QVariant cell = cellOf(cacheManager->taskRowCache->row(task), TaskCol::Project);
                if (!cell.isValid() || cell.isNull())
                    continue;
                project = cell.toLongLong();
            }
            if (project != -2 && !projects.contains(project))
                projects.append(project);
        }
    }
    return projects;
}

void CacheGant::addProjectRefresh(CSql::QueryRef batch, qint64 project)
{
    IFaceGant::ProjectMark& entry = receiver->projectMarks[project];
    entry.mtm = cacheManager->projectMtm(project);
    const ParamList params = ParamList() << Param(Vimu::Variant(static_cast<long long>(project)))
                                         << markParam(entry.mtm);
    if (entry.mtm.isNull())
        batch->addProcedure(projectDump, params);
    else
        batch->addProcedure(projectDump, params, zFollowUp(batch->waitAnimation));
    batch->addProcedure(statusDump, params);
    Vimu::String line;
    Vimu::printDebug(3, dateTimeArg(Vimu::String("iprj.value().mtm %1"), line, entry.mtm));
    entry.requested = true;
}

void CacheGant::addLinksRefresh(CSql::QueryRef batch, qint64 project)
{
    batch->addProcedure(projectLinks,
                        ParamList() << Param(Vimu::Variant(idStrings({project})))
                                    << markParam(receiver->linkMarks.value(project)),
                        zFollowUp(batch->waitAnimation));
}

bool CacheGant::addAllLinksRefresh(CSql::QueryRef batch)
{
    if (receiver->linkMarks.isEmpty())
        return false;
    // One list per mark: the projects that share it, in order of first appearance.
    QList<QDateTime> marks;
    QList<QList<qint64>> groups;
    for (auto it = receiver->linkMarks.cbegin(); it != receiver->linkMarks.cend(); ++it) {
        const qsizetype at = marks.indexOf(it.value());
        if (at < 0) {
            marks.append(it.value());
            groups.append(QList<qint64>{it.key()});
        } else {
            groups[at].append(it.key());
        }
    }
    for (qsizetype i = 0; i < marks.size(); ++i)
        batch->addProcedure(projectLinks,
                            ParamList() << Param(Vimu::Variant(idStrings(groups[i]))) << markParam(marks[i]),
                            zFollowUp(batch->waitAnimation));
    return true;
}

void CacheGant::queryGant(int task, const Head& head)
{
    const RowRef row = cacheManager->taskRowCache->row(task);
    if (!~row)
        return;
    const qint64 project = cellOf(row, TaskCol::Project).toLongLong();
    const bool newProject = !receiver->projectMarks.contains(project);
    const bool newLinks = !receiver->linkMarks.contains(project);
    receiver->trackProject(project);
    if (!newProject && !newLinks)
        return;
    CSql::QueryRef batch = zBatch(head, QStringLiteral("queryGant_%1").arg(project));
    batch->addProcedure(serverTimes, ParamList());
    if (newProject)
        addProjectRefresh(batch, project);
    if (newLinks)
        addLinksRefresh(batch, project);
    receiver->send(batch, 3, true);
}

void CacheGant::refreshGant(const Head& head)
{
    if (receiver->projectMarks.isEmpty() && receiver->linkMarks.isEmpty())
        return;
    CSql::QueryRef batch = zBatch(head, QStringLiteral("refreshGant"));
    batch->addProcedure(serverTimes, ParamList());
    const QList<qint64> projects = receiver->projectMarks.keys();
    for (qint64 project : projects)
        addProjectRefresh(batch, project);
    if (addAllLinksRefresh(batch) || !receiver->projectMarks.isEmpty())
        receiver->send(batch, 3, true);
}

void CacheGant::queryLinksByTask(int task, CSql::QueryRef followUp, const Head& head)
{
    CSql::QueryRef next = followUp;
    if (!next)
        next = CSql::QueryRef(new CSql::Query(head, QString()));
    next->addProcedure(taskRows, ParamList() << Param::putoff());
    const qint64 serverId = cacheManager->idMap->serverId(task);
    CSql::QueryRef batch = zBatch(head, QStringLiteral("queryLinksByTask%1").arg(serverId));
    batch->addProcedure(taskLinks, ParamList() << Param(Vimu::Variant(static_cast<long long>(serverId))), next);
    receiver->send(batch, 2, false);
}

void CacheGant::clear()
{
    if (!receiver)
        return;
    if (linksModel)
        linksModel->clear();
    receiver->clear();
}

// ---- Undo and redo ----

void CacheGant::pushUndo(const UndoEntry& given)
{
    UndoEntry entry = given;
    if (!entry.serial)
        entry.serial = zSerial;
    if (undoing) {
        redoStack.append(entry);
        return;
    }
    if (!redoing && !redoStack.isEmpty())
        redoStack.clear();
    undoStack.append(entry);
}

void CacheGant::dropLastUndo()
{
    if (!undoStack.isEmpty())
        undoStack.removeLast();
}

void CacheGant::zApplyFrom(QList<UndoEntry>& stack, bool& flag)
{
    if (stack.isEmpty())
        return;
    const UndoEntry entry = stack.takeLast();
    // The flag holds for the whole apply (the entries its edit records go to the other
    // stack) and no longer: a failed or empty apply must not send the next edit astray.
    flag = true;
    try {
        applyUndoEntry(entry);
    } catch (...) {
        flag = false;
        throw;
    }
    flag = false;
}

void CacheGant::undo()
{
    zApplyFrom(undoStack, undoing);
}

void CacheGant::redo()
{
    zApplyFrom(redoStack, redoing);
}

void CacheGant::applyUndoEntry(const UndoEntry& entry)
{
    switch (entry.kind) {
    case RestoreLinks:
        setLinksDeleted(entry.ids, false, entry.head);
        break;
    case DeleteLinks:
        setLinksDeleted(entry.ids, true, entry.head);
        break;
    case TaskStop:
        if (entry.value.isNull())
            fixTaskStop(entry.task, false, entry.head);
        else
            setTaskDates(entry.task, QVariant(), entry.value, entry.head);
        break;
    case TaskFinish:
        setTaskDuration(entry.task, QVariant(), entry.value, false, entry.head);
        break;
    case TaskStart:
        if (entry.value.isNull())
            fixTaskStart(entry.task, false, entry.head);
        else
            setTaskDates(entry.task, entry.value, QVariant(), entry.head);
        break;
    default:
        break;
    }
}

void CacheGant::zSendEdit(CSql::QueryRef batch)
{
    // Edits whose answers have come and gone are forgotten here.
    zSent.erase(std::remove_if(zSent.begin(), zSent.end(),
                               [this](const SentEdit& edit) { return !receiver->isPending(edit.tag); }),
                zSent.end());
    SentEdit edit;
    edit.query = batch;
    edit.mode = undoing ? EditMode::Undo : redoing ? EditMode::Redo : EditMode::Fresh;
    edit.serial = zSerial;
    edit.tag = receiver->send(batch, 3, false);
    if (edit.tag > 0)
        zSent.append(edit);
}

void CacheGant::confirmLinkEdit(int tag, int kind, const QList<int>& links)
{
    UndoEntry entry;
    entry.kind = kind;
    entry.task = -2;
    entry.ids = links;
    EditMode mode = EditMode::Fresh;
    for (const SentEdit& edit : std::as_const(zSent)) {
        if (edit.tag == tag) {
            mode = edit.mode;
            entry.serial = edit.serial;
            break;
        }
    }
    const bool wasUndoing = undoing;
    const bool wasRedoing = redoing;
    undoing = mode == EditMode::Undo;
    redoing = mode == EditMode::Redo;
    pushUndo(entry);
    undoing = wasUndoing;
    redoing = wasRedoing;
}

void CacheGant::dropFailedEdit(const CSql::Query* query)
{
    for (qsizetype i = 0; i < zSent.size(); ++i) {
        if (static_cast<const CSql::Query*>(zSent[i].query) != query)
            continue;
        zDropEntries(zSent[i].serial);
        zSent.removeAt(i);
        return;
    }
}

void CacheGant::zDropEntries(quint64 serial)
{
    if (!serial)
        return;
    const auto bySerial = [serial](const UndoEntry& entry) { return entry.serial == serial; };
    undoStack.removeIf(bySerial);
    redoStack.removeIf(bySerial);
}

// ---- Edits ----

template <class Build> void CacheGant::zGuarded(Build build)
{
    zSerial = zNextSerial++;
    try {
        build();
    } catch (const Vimu::Error& e) {
        Vimu::printError("Gantt", e, "the edit was not sent");
        CSql::showErrorBox(QStringLiteral("Error"), vimuStringToQString(e.msg()), QString());
    }
    zSerial = 0;
}

template <class Build> void CacheGant::zEditTask(int task, const Head& head, Build build)
{
    zGuarded([&] {
        const RowRef row = cacheManager->taskRowCache->row(task);
        if (!~row)
            return;
        CSql::QueryRef batch = zBatch(head, QString());
        build(batch, row);
        zAddEditedProjectRefresh(batch, task);
        zSendEdit(batch);
    });
}

bool CacheGant::addTaskProperty(CSql::QueryRef batch, int task, int property, const QVariant& value,
                                const QVariant& mode)
{
    const RowRef row = cacheManager->taskRowCache->row(task);
    if (!~row)
        return false;
    const Vimu::Variant ids(idStrings({cacheManager->idMap->serverId(task)}));
    UndoEntry entry;
    entry.task = task;
    entry.head = batch->waitAnimation;
    int procedure = 0;
    switch (property) {
    case Assignees: {
        QList<qint64> users;
        for (const QVariant& user : value.toList())
            users.append(user.toLongLong());
        batch->addProcedure(assignUsersProcedure, ParamList() << Param(ids) << Param(Vimu::Variant(idStrings(users)))
                                                              << Param(Vimu::Variant(mode.toInt())));
        return true;
    }
    case StartProperty:
        entry.kind = TaskStart;
        entry.value = cellOf(row, TaskCol::PinnedStart);
        procedure = setOffset;
        break;
    case StopProperty:
        entry.kind = TaskStop;
        entry.value = cellOf(row, TaskCol::PinnedFinish);
        procedure = setStop;
        break;
    case FinishProperty:
        entry.kind = TaskFinish;
        entry.value = cellDays(row, TaskCol::Start) + cellDays(row, TaskCol::Start + 1);
        procedure = setDuration;
        break;
    default:
        return false;
    }
    // The value before the change is recorded first, so undo can give it back.
    pushUndo(entry);
    batch->addProcedure(procedure, ParamList() << Param(ids) << daysParam(value));
    return true;
}

void CacheGant::zAddEditedProjectRefresh(CSql::QueryRef batch, int task)
{
    qint64 project = projectOfTask(task);
    if (project < 0)
        project = cacheManager->taskProjects->value(task, -2);
    if (receiver->projectMarks.isEmpty() && receiver->linkMarks.isEmpty())
        return;
    batch->addProcedure(serverTimes, ParamList());
    if (receiver->projectMarks.contains(project))
        addProjectRefresh(batch, project);
}

void CacheGant::zAddDatePair(CSql::QueryRef batch, int task, const RowRef& row, const QVariant& start,
                             const QVariant& stop)
{
    // The server keeps start before stop at every step: moving right, the stop goes first.
    if (cellDays(row, TaskCol::Start) > stop.toDouble()) {
        addTaskProperty(batch, task, StartProperty, start);
        addTaskProperty(batch, task, StopProperty, stop);
    } else {
        addTaskProperty(batch, task, StopProperty, stop);
        addTaskProperty(batch, task, StartProperty, start);
    }
}

void CacheGant::zFixDate(int task, int property, bool fix, const Head& head)
{
    if (task == -2)
        return;
    zEditTask(task, head, [&](CSql::QueryRef batch, const RowRef& row) {
        // Pinning keeps the date where the plan has it now: the start, or the finish.
        QVariant value;
        if (fix)
            value = cellDays(row, TaskCol::Start) + (property == StopProperty ? cellDays(row, TaskCol::Start + 1) : 0.0);
        addTaskProperty(batch, task, property, value);
    });
}

void CacheGant::fixTaskStart(int task, bool fix, const Head& head)
{
    zFixDate(task, StartProperty, fix, head);
}

void CacheGant::fixTaskStop(int task, bool fix, const Head& head)
{
    zFixDate(task, StopProperty, fix, head);
}

void CacheGant::setTaskDates(int task, const QVariant& start, const QVariant& stop, const Head& head)
{
    if (task == -2 || (start.isNull() && stop.isNull()))
        return;
    zEditTask(task, head, [&](CSql::QueryRef batch, const RowRef& row) {
        if (stop.isNull())
            addTaskProperty(batch, task, StartProperty, start);
        else if (start.isNull())
            addTaskProperty(batch, task, StopProperty, stop);
        else
            zAddDatePair(batch, task, row, start, stop);
    });
}

void CacheGant::setTaskDuration(int task, const QVariant& start, const QVariant& finish, bool setStart,
                                const Head& head)
{
    if (task == -2)
        return;
    zGuarded([&] {
        CSql::QueryRef batch = zBatch(head, QString());
        if (setStart)
            addTaskProperty(batch, task, StartProperty, start);
        addTaskProperty(batch, task, FinishProperty, finish);
        zAddEditedProjectRefresh(batch, task);
        if (!batch->procedures.isEmpty())
            zSendEdit(batch);
    });
}

void CacheGant::assignUsers(int task, const QVariant& users)
{
    if (users.isNull() || !users.isValid())
        return;
    CSql::QueryRef batch = zBatch(Head(), QString());
    addTaskProperty(batch, task, Assignees, users, 0);
    if (batch->procedures.isEmpty())
        return;
    zSendEdit(batch);
    emit refreshWanted(false);
}

void CacheGant::applyDrop(int task, const QModelIndex& index, const QVariant& usersMode0, const QVariant& usersMode1,
                          const QDateTime& start, const QDateTime& finish)
{
    if (task == -2)
        return;
    zGuarded([&] {
        const RowRef row = cacheManager->taskRowCache->row(task);
        QVariant newStart;
        QVariant newFinish;
        if (start.isValid()) {
            newStart = start.toSecsSinceEpoch() / 86400.0 - QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC)
                                                                      .toSecsSinceEpoch() / 86400.0;
            const QVariant pinned = index.isValid() ? index.sibling(index.row(), TaskCol::PinnedFinish).data()
                                                    : cellOf(row, TaskCol::PinnedFinish);
            if (!pinned.isNull() && pinned.isValid() && finish.isValid())
                newFinish = finish.toSecsSinceEpoch() / 86400.0
                    - QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch() / 86400.0;
        }
        CSql::QueryRef batch = zBatch(Head(), QString());
        if (!usersMode0.isNull() && usersMode0.isValid())
            addTaskProperty(batch, task, Assignees, usersMode0, 0);
        if (!usersMode1.isNull() && usersMode1.isValid())
            addTaskProperty(batch, task, Assignees, usersMode1, 1);
        if (!newStart.isNull() && ~row) {
            if (newFinish.isNull())
                addTaskProperty(batch, task, StartProperty, newStart);
            else
                zAddDatePair(batch, task, row, newStart, newFinish);
        }
        if (batch->procedures.isEmpty())
            return;
        zSendEdit(batch);
        emit refreshWanted(false);
    });
}

void CacheGant::linkTasks(const QList<int>& sources, const QList<int>& targets, const Head& head)
{
    const QList<qint64> sourceIds = cacheManager->idMap->serverIds(sources);
    const QList<qint64> targetIds = cacheManager->idMap->serverIds(targets);
    const auto clusters = [this](const QList<qint64>& ids) {
        QSet<int> set;
        for (qint64 id : ids)
            set.insert(cacheManager->clusterOf(id, taskObject));
        return set;
    };
    if (clusters(sourceIds) != clusters(targetIds)) {
        CSql::showErrorBox(QCoreApplication::applicationName(),
                           QCoreApplication::translate("CacheGant", "Linking tasks between clusters is not possible"),
                           QString());
        return;
    }
    zSerial = zNextSerial++;
    CSql::QueryRef batch = zBatch(head, QString());
    batch->addProcedure(linkAdd, ParamList() << Param(Vimu::Variant(idStrings(sourceIds)))
                                             << Param(Vimu::Variant(idStrings(targetIds))) << Param(Vimu::Variant(0)));
    if (!receiver->projectMarks.isEmpty() || !receiver->linkMarks.isEmpty()) {
        batch->addProcedure(serverTimes, ParamList());
        for (qint64 project : projectsOfTasks(sources, targets)) {
            receiver->trackProject(project);
            addProjectRefresh(batch, project);
            addLinksRefresh(batch, project);
        }
    }
    zSendEdit(batch);
    zSerial = 0;
}

void CacheGant::setLinksDeleted(const QList<int>& links, bool deleted, const Head& head)
{
    zSerial = zNextSerial++;
    CSql::QueryRef batch = zBatch(head, QString());
    batch->addProcedure(linkDelete, ParamList() << Param(Vimu::Variant(idStrings(cacheManager->idMap->serverIds(links))))
                                                << Param(Vimu::Variant(deleted)));
    if (!receiver->projectMarks.isEmpty() || !receiver->linkMarks.isEmpty()) {
        batch->addProcedure(serverTimes, ParamList());
        QList<int> sources;
        QList<int> targets;
        RowCache* linkRows = cacheManager->ganttLinkRows;
        for (int link : links) {
            const RowRef row = linkRows->row(link);
            if (!~row)
                continue;
            const int source = cacheManager->idMap->localId(cellOf(row, 3).toLongLong());
            const int target = cacheManager->idMap->localId(cellOf(row, 4).toLongLong());
            if (!sources.contains(source))
                sources.append(source);
            if (!targets.contains(target))
                targets.append(target);
        }
        for (qint64 project : projectsOfTasks(sources, targets)) {
            if (receiver->projectMarks.contains(project))
                addProjectRefresh(batch, project);
            if (receiver->linkMarks.contains(project))
                addLinksRefresh(batch, project);
        }
    }
    zSendEdit(batch);
    zSerial = 0;
}

// ---- Work schedules ----

void CacheGant::refreshSchedules(int universe, const Head& head)
{
    CSql::QueryRef batch = zBatch(head, scheduleBatchName);
    const auto addUniverse = [&](int id) {
        CSql::QueryRef followUp(new CSql::Query(head, QString()));
        followUp->addProcedure(weekLists, ParamList() << Param::putoff());
        batch->addProcedure(assignedPlanList, ParamList() << Param(Vimu::Variant(id)), followUp);
    };
    if (universe != 0) {
        addUniverse(universe);
    } else if (cacheManager->cacheDbModels) {
        if (QAbstractItemModel* universes =
                cacheManager->cacheDbModels->model(0, QVariant(), 1000000, 2)) {
            for (int r = 0; r < universes->rowCount(); ++r)
                addUniverse(universes->index(r, 1).data().toInt());
        }
    }
    receiver->send(batch, 2, false);
}

void CacheGant::refreshScheduleWeeks(qint64 schedule, const Head& head)
{
    CSql::QueryRef batch = zBatch(head, scheduleBatchName);
    batch->addProcedure(weekList, ParamList() << Param(Vimu::Variant(static_cast<long long>(schedule))));
    receiver->send(batch, 2, false);
}

QList<qint64> CacheGant::storeAssignedPlans(const SqlTable& table)
{
    QList<qint64> schedules;
    receiver->assignedPlans.clear();
    for (const RowRef& row : table.rows) {
        const int key = cellOf(row, 0).toInt();
        const qint64 schedule = cellOf(row, 1).toLongLong();
        const QVariant start = cellOf(row, 2);
        const QDate date = start.typeId() == QMetaType::QDateTime ? start.toDateTime().date() : start.toDate();
        receiver->assignedPlans[key].insert(date, schedule);
        if (!schedules.contains(schedule))
            schedules.append(schedule);
    }
    return schedules;
}

void CacheGant::buildPlanTimelines(const SqlTable& table)
{
    IFaceGant& data = *receiver;
    for (auto key = data.assignedPlans.cbegin(); key != data.assignedPlans.cend(); ++key) {
        IFaceGant::Weeks& timeline = data.planTimelines[key.key()];
        const QMap<QDate, qint64>& periods = key.value();
        for (auto period = periods.cbegin(); period != periods.cend(); ++period) {
            const auto weeks = data.scheduleWeeks.constFind(period.value());
            if (weeks == data.scheduleWeeks.cend() || weeks->isEmpty())
                continue;
            const QDate from = period.key();
            const auto next = std::next(period);
            const QDate until = next == periods.cend() ? QDate() : next.key();
            // The week that is running when the period starts covers its first days.
            if (!weeks->contains(from)) {
                auto before = weeks->lowerBound(from);
                if (before != weeks->cbegin()) {
                    --before;
                    timeline.insert(from, before.value());
                }
            }
            for (auto week = weeks->lowerBound(from); week != weeks->cend(); ++week) {
                if (until.isValid() && week.key() >= until)
                    break;
                timeline.insert(week.key(), week.value());
            }
        }
    }
    Q_UNUSED(table);
}
