#include "ifacegant.h"

#include "cachegant.h"
#include "cachegant_p.h"
#include "ifacecacheabstract.h"
#include "ifacescheduleweek.h"

#include <vimu/error.h>
#include <vimu/log.h>

using gantt::projectObject;

IFaceGant::IFaceGant(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<Caches::Link>();
    qRegisterMetaType<QList<Caches::Link>>();
}

void IFaceGant::bindCacheManager(CacheManager* manager)
{
    cacheManager = manager;
}

int IFaceGant::clusterOfProject(qint64 project) const
{
    if (!cacheManager)
        return 0;
    try {
        return cacheManager->clusterOf(project, projectObject);
    } catch (const Vimu::Error& e) {
        // Without a cluster the project's mark stays null: its next dump is a full one.
        Vimu::printError("Gantt", e, "no cluster for the project");
        return 0;
    }
}

bool IFaceGant::trackProject(qint64 project)
{
    bool made = false;
    if (!projectMarks.contains(project)) {
        ProjectMark mark;
        mark.mtm = cacheManager ? cacheManager->projectMtm(project) : QDateTime();
        mark.requested = true;
        projectMarks.insert(project, mark);
        made = true;
    }
    if (!linkMarks.contains(project)) {
        linkMarks.insert(project, QDateTime());
        made = true;
    }
    return made;
}

void IFaceGant::storeProjectDump(qint64 project, const QDateTime& mark, const QList<int>& changed)
{
    ProjectMark& entry = projectMarks[project];
    entry.mtm = mark;
    entry.requested = false;
    if (!changed.isEmpty())
        emit changedTasks(project, changed);
}

void IFaceGant::storeLinkList(const QList<qint64>& projects, const QMap<int, QDateTime>& times,
                              const LinkChanges& changes)
{
    for (qint64 project : projects)
        linkMarks.insert(project, times.value(clusterOfProject(project)));
    if (!changes.links.isEmpty() || !changes.deleted.isEmpty())
        emit changedLinks(changes.links, changes.deleted);
}

void IFaceGant::setAllRequested(bool requested)
{
    for (ProjectMark& mark : projectMarks)
        mark.requested = requested;
}

void IFaceGant::readWeekRows(const SqlTable& table)
{
    for (const RowRef& row : table.rows) {
        const QDate first = scheduleWeekFirstDate(row);
        if (!first.isValid())
            continue;
        scheduleWeeks[cellOf(row, 3).toLongLong()].insert(first, localScheduleWeek(row));
    }
}

void IFaceGant::clear()
{
    if (gant && gant->model)
        gant->model->clear();
    projectMarks.clear();
    linkMarks.clear();
    if (!cacheManager)
        return;
    const QList<int> links = cacheManager->listCache(12, QString())->lists.hash().keys();
    if (!links.isEmpty())
        emit changedLinks({}, links);
}
