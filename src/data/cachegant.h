// CacheGant: the session's Gantt data cache, made by the cache manager on first use.
//
// It loads the Gantt data of projects and keeps it incrementally fresh: every tracked
// project carries a modification mark and a links mark, and each refresh asks the server
// only for what changed since them, with the server's own clock (procedure 4, per cluster)
// as the next marks. The data lands in the holder (IFaceGant), whose sender sends every
// query here and whose result operation applies the answers.
//
//     CacheGant* gant = cacheManager->cacheGant();
//     gant->queryGant(task, CSql::WaitAnimation());    // the task's project, once
//     gant->refreshGant(CSql::WaitAnimation());        // everything tracked, since its marks
//     gant->setTaskDates(task, start, QVariant(), {}); // an edit that undo() takes back
//
// Edits of links and dates go on an undo stack (link edits once the server confirms them,
// date edits while they are built); undo() and redo() apply the top entry of their stack.
// Every sent edit is remembered under its query until it is confirmed or fails, so a
// confirmation lands on the stack the edit was meant for and a failure takes back exactly the
// entries its edit recorded.
//
// GUI thread only.
#pragma once

#include "ifacegant.h"

#include "catalogue/query.h"
#include "engine/querysender.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QVariant>

class CacheManager;
class IFaceCacheAbstract;
class ServerConnection;

class CacheGant : public QObject {
    Q_OBJECT
public:
    using Head = CSql::WaitAnimation;

    enum UndoKind : int {
        RestoreLinks = 1,
        DeleteLinks = 2,
        TaskStop = 3,
        TaskFinish = 4,
        TaskStart = 5
    };

    struct UndoEntry {
        int kind = 0;
        int task = -2;
        QList<int> ids;
        QVariant value;
        Head head;
        // Which edit recorded it (0: none known); how a failed edit finds its entries.
        quint64 serial = 0;
    };

    // Task properties of the edits, and the catalogue procedures that change them.
    enum Property : int {
        Assignees = 21,
        StartProperty = 22,
        StopProperty = 23,
        FinishProperty = 27
    };

    CacheGant(ServerConnection* connection, CacheManager* cacheManager);
    ~CacheGant() override;
    CacheGant(const CacheGant&) = delete;
    CacheGant& operator=(const CacheGant&) = delete;

    // ---- Loads ----

    void queryGant(int task, const Head& head);
    void refreshGant(const Head& head);
    // `followUp` may be null; it gets the re-read of the link ends.
    void queryLinksByTask(int task, CSql::QueryRef followUp, const Head& head);
    // -2 when the task is not cached; tracks the project when it is new.
    qint64 projectOfTask(int task);
    // The distinct projects of the tasks of both lists, in order of first appearance.
    QList<qint64> projectsOfTasks(const QList<int>& first, const QList<int>& second) const;
    void addProjectRefresh(CSql::QueryRef batch, qint64 project);
    void addLinksRefresh(CSql::QueryRef batch, qint64 project);
    bool addAllLinksRefresh(CSql::QueryRef batch);
    // Drops the Gantt data.
    virtual void clear();
    // A link between two tasks came or went; the links model follows it.
    virtual void noteLink(int, int, bool) {}

    // ---- Edits ----

    void pushUndo(const UndoEntry& entry);
    void dropLastUndo();
    void linkTasks(const QList<int>& sources, const QList<int>& targets, const Head& head);
    void setLinksDeleted(const QList<int>& links, bool deleted, const Head& head);
    void fixTaskStart(int task, bool fix, const Head& head);
    void fixTaskStop(int task, bool fix, const Head& head);
    void setTaskDates(int task, const QVariant& start, const QVariant& stop, const Head& head);
    void setTaskStart(int task, const QVariant& start, const Head& head) { setTaskDates(task, start, QVariant(), head); }
    void setTaskStop(int task, const QVariant& stop, const Head& head) { setTaskDates(task, QVariant(), stop, head); }
    void setTaskDuration(int task, const QVariant& start, const QVariant& finish, bool setStart, const Head& head);
    void assignUsers(int task, const QVariant& users);
    // `index` is the task's row in the caller's model (its column 27 tells a pinned stop).
    void applyDrop(int task, const QModelIndex& index, const QVariant& usersMode0, const QVariant& usersMode1,
                   const QDateTime& start, const QDateTime& finish);
    void applyUndoEntry(const UndoEntry& entry);
    // Adds the change of a task property to a batch; a date change first records its undo
    // entry with the task's value before it. False when the task is not cached.
    bool addTaskProperty(CSql::QueryRef batch, int task, int property, const QVariant& value,
                         const QVariant& mode = QVariant());

    // The holder's result operation: the link edit sent under the tag was confirmed (540 or
    // 541); its undo entry of the kind, with these links, goes where the edit was meant for.
    void confirmLinkEdit(int tag, int kind, const QList<int>& links);
    // The holder's error operation: an edit failed; its recorded entries go.
    void dropFailedEdit(const CSql::Query* query);

    // ---- Work schedules ----

    void refreshSchedules(int universe, const Head& head);
    void refreshScheduleWeeks(qint64 schedule, const Head& head);
    // The answers of 10103 and 10104 (the holder's result operation).
    QList<qint64> storeAssignedPlans(const SqlTable& table);
    void buildPlanTimelines(const SqlTable& table);

    CSql::QueryReceiver<IFaceGant>* holder() const { return receiver; }

    ServerConnection* connection;
    CacheManager* cacheManager;
    // The task model of the Gantt view; its first loaded parent is the Gantt's root.
    IFaceCacheAbstract* model = nullptr;
    // The session's task-links model (task model kind 26), when one was made.
    IFaceCacheAbstract* linksModel = nullptr;

    CSql::QueryReceiver<IFaceGant>* receiver = nullptr;
    QList<UndoEntry> undoStack;
    QList<UndoEntry> redoStack;
    bool undoing = false;
    bool redoing = false;

public slots:
    void undo();
    void redo();

signals:
    // A server refresh is wanted (forced after a failed change); the refresh coordinator
    // listens.
    void refreshWanted(bool force);

private:
    enum class EditMode { Fresh, Undo, Redo };
    // An edit in flight: how it was made and the entries it recorded while being built.
    struct SentEdit {
        CSql::QueryRef query;
        int tag = -2;
        EditMode mode = EditMode::Fresh;
        quint64 serial = 0;
    };

    CSql::QueryRef zBatch(const Head& head, const QString& name) const;
    CSql::QueryRef zFollowUp(const Head& head) const;
    // Procedure 4 and the refresh of the edited task's project.
    void zAddEditedProjectRefresh(CSql::QueryRef batch, int task);
    // Sends an edit at priority 3 and remembers it until it is answered.
    void zSendEdit(CSql::QueryRef batch);
    // Runs a builder that may raise as one edit (its own serial); the error is shown and
    // nothing is sent.
    template <class Build> void zGuarded(Build build);
    // An edit of a cached task: build(batch, row) adds the changes, then the edited project's
    // refresh is added and the batch sent. Nothing happens when the task's row is not cached.
    template <class Build> void zEditTask(int task, const Head& head, Build build);
    void zAddDatePair(CSql::QueryRef batch, int task, const RowRef& row, const QVariant& start,
                      const QVariant& stop);
    void zApplyFrom(QList<UndoEntry>& stack, bool& flag);
    // Pins (at the planned date) or frees the start or the stop.
    void zFixDate(int task, int property, bool fix, const Head& head);
    void zDropEntries(quint64 serial);

    // The serial of the edit being built (0 outside an edit).
    quint64 zSerial = 0;
    quint64 zNextSerial = 1;
    QList<SentEdit> zSent;
};
