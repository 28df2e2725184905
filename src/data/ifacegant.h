// IFaceGant: the Gantt data holder. The Gantt data cache (CacheGant) makes one, as a query
// receiver named "modelProjectsGant", and sends every Gantt query through it; its result
// operation (cachegantresults.cpp) turns the answers into cache-manager rows and the state
// below, and tells the Gantt views through its signals.
//
// State per tracked project: the modification mark its next dump asks from (with the flag of
// a dump in flight), the mark of its link list, and the server time each cluster reported in
// the latest batch (the next marks). Work schedules: the weeks of each schedule, the plan
// assignments of the latest load and the timeline of weeks per plan key.
//
// GUI thread only.
#pragma once

#include "cachemanager.h"
#include "scheduleweek.h"

#include "engine/querysender.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>

class SqlTable;

namespace Caches {
// A task link: local link id, local id of the source task, local id of the target task.
using Link = LinkChanges::Link;
} // namespace Caches

Q_DECLARE_METATYPE(Caches::Link)

class CacheGant;

class IFaceGant : public QObject {
    Q_OBJECT
public:
    struct ProjectMark {
        QDateTime mtm;
        bool requested = false;
    };
    // Week start -> week, in date order.
    using Weeks = QMap<QDate, ScheduleWeekDays>;

    explicit IFaceGant(QObject* parent = nullptr);

    // Takes the cache manager's rows and lists, and its Gantt cache (edits, the task model).
    void bindCacheManager(CacheManager* manager);
    // Inserts the project into both maps when absent; whether either entry is new.
    bool trackProject(qint64 project);
    // The mark is the dump's; the requested flag clears. Tells the views about the tasks.
    void storeProjectDump(qint64 project, const QDateTime& mark, const QList<int>& changed);
    // Every listed project's link mark becomes its cluster's time (null when none came).
    void storeLinkList(const QList<qint64>& projects, const QMap<int, QDateTime>& times, const LinkChanges& changes);
    void setAllRequested(bool requested);
    // Week rows: column 3 the schedule id, column 4 the week's first date, from column 6 the
    // seven days as (low, high) mask pairs in UTC.
    void readWeekRows(const SqlTable& table);
    void clear();

    // The server cluster of a project; 0 without a cache manager.
    int clusterOfProject(qint64 project) const;

    CacheManager* cacheManager = nullptr;
    CacheGant* gant = nullptr;
    QHash<qint64, ProjectMark> projectMarks;
    QHash<qint64, QDateTime> linkMarks;
    QMap<int, QDateTime> clusterTimes;
    QHash<int, QMap<QDate, qint64>> assignedPlans;
    QHash<int, Weeks> planTimelines;
    QHash<qint64, Weeks> scheduleWeeks;

signals:
    void changedTasks(qlonglong prj, const QList<int>& ids);
    void changedLinks(const QList<Caches::Link>& changed, const QList<int>& deleted);
    void listChanged(const QList<int>& ids);
    void changedColumns();
    void errorUpdated(int procedure);
    void errorChanged(int procedure);
};

// The holder's result and error operations (cachegantresults.cpp).
namespace CSql {
template <> Vimu::Variant QueryReceiver<IFaceGant>::result(int tag, const SqlTableRef& table, int queryId,
                                                  const PSql::Params& params);
template <> void QueryReceiver<IFaceGant>::error(const QueryRef& query, const Vimu::Error& failure);
} // namespace CSql
