// The result and error operations of the Gantt data holder: every answer of a Gantt query
// becomes cache-manager rows and holder state, and the value that a dump or a links list
// returns makes the same batch re-read exactly the tasks it reports.
#include "cachegant.h"
#include "cachegant_p.h"

#include "ifacecacheabstract.h"
#include "qmodelabstract.h"
#include "receivers_p.h"

#include "catalogue/querycatalogue.h"
#include "engine/vimuqt.h"

#include <zovariants.h>

#include <vimu/log.h>

using namespace receivers;
using namespace gantt;

namespace {


const Vimu::Variant* param(const PSql::Params& params, size_t i)
{
    return ~params && params->size() > i ? &params->at(i) : nullptr;
}

qint64 intParam(const PSql::Params& params, size_t i)
{
    const Vimu::Variant* value = param(params, i);
    return value && !value->isNull() ? value->asInt64() : 0;
}

// The rows of a link result go into the link rows and the per-task link lists.
LinkChanges storeLinkRows(CacheManager* cache, const SqlTable& table)
{
    const QList<int> ids = cache->localIds(columnIds(table, 1));
    cache->cacheResultRows(cache->ganttLinkRows, ids, table, false);
    return cache->applyLinkRows(ids, table.rows, false);
}

} // namespace

namespace CSql {

template <>
Vimu::Variant QueryReceiver<IFaceGant>::result(int tag, const SqlTableRef& tableRef, int queryId,
                                               const PSql::Params& params)
{
    CacheManager* cache = cacheManager;
    if (!cache || !gant || !tableRef)
        return Vimu::Variant();
    const SqlTable& table = *tableRef;
    const int kind = procedureKind(queryId);
    const bool empty = table.rows.isEmpty();

    if (kind != QueryCatalogueEntry::Read) {
        if (queryId == linkAdd || queryId == linkDelete) {
            if (empty) {
                Vimu::printError(objectErrorText(Vimu::String("Result array is null")));
                return Vimu::Variant();
            }
            const QList<qint64> serverIds = columnIds(table, 0);
            if (queryId == linkAdd) {
                gant->confirmLinkEdit(tag, CacheGant::DeleteLinks, cache->localIds(serverIds));
            } else {
                const Vimu::Variant* deleted = param(params, 1);
                gant->confirmLinkEdit(tag, deleted && deleted->asBool() ? CacheGant::RestoreLinks : CacheGant::DeleteLinks,
                                      cache->idMap->localIds(serverIds));
            }
            return Vimu::Variant();
        }
        note(*this, QStringLiteral("WARNING. Procedure type is not receive: %1").arg(kind));
        return Vimu::Variant();
    }

    switch (queryId) {
    case serverTimes:
        for (const RowRef& row : table.rows)
            clusterTimes.insert(cellOf(row, 1).toInt(), cellOf(row, 0).toDateTime());
        return Vimu::Variant();

    case taskRows: {
        if (empty) {
            note(*this, QStringLiteral("Result array is null"));
            return Vimu::Variant();
        }
        const QList<int> ids = cache->localIds(columnIds(table, 1));
        // Stores the rows and tells the refresh coordinator's clients (taskRowsStored).
        cache->storeTaskRows(ids, table);
        emit listChanged(ids);
        if (IFaceCacheAbstract* model = gant->model) {
            for (int id : ids) {
                const QModelIndex index = model->indexOfId(id);
                if (index.isValid())
                    emitRowChanged(model, index);
            }
        }
        emit changedColumns();
        return Vimu::Variant();
    }

    case tagColumn:
    case tagColumn2: {
        QList<int> asked;
        for (qint64 id : listParam(params, 1))
            asked.append(cache->idMap->localId(id));
        const TagColumnChange change =
            cache->importResultRows(intParam(params, 0), cache->tagColumnRows, asked, table, false);
        if (!change.listed.isEmpty() || !change.lost.isEmpty())
            emit changedColumns();
        return Vimu::Variant();
    }

    case taskDescriptions:
        if (!empty) {
            cache->cacheResultRows(cache->eventDescRows, cache->idMap->localIds(columnIds(table, 0)), table, false);
            emit changedColumns();
        }
        return Vimu::Variant();

    case projectDump: {
        const qint64 project = intParam(params, 0);
        const QDateTime mark = clusterTimes.value(clusterOfProject(project));
        QList<int> reread;
        if (!empty) {
            const QList<int> ids = cache->localIds(columnIds(table, 0));
            Vimu::printDebug(3, qStringToVimuString(QStringLiteral("count tasks gant change: %1 $").arg(ids.size())));
            cache->setTasksProject(ids, project);
            reread = cache->applyProjectDump(ids, table.rows, mark);
        } else {
            note(*this, QStringLiteral("Result array is null"));
        }
        const Vimu::Variant* asked = param(params, 1);
        // A full dump (no mark) already brought every row: nothing to read again.
        const Vimu::Variant value = !reread.isEmpty() && asked && !asked->isNull()
            ? idTexts(cache->idMap->serverIds(reread))
            : idTexts(QList<qint64>());
        cache->setProjectMtm(project, mark);
        storeProjectDump(project, mark, reread);
        return value;
    }

    case statusDump: {
        if (empty) {
            note(*this, QStringLiteral("Result array is null"));
            return Vimu::Variant();
        }
        const QSet<int> ids = cache->localIdSet(columnIds(table, 1));
        Vimu::printDebug(3, qStringToVimuString(QStringLiteral("count tasks gant change: %1 $").arg(ids.size())));
        const GanttRowsChange change = cache->importGanttRows(intParam(params, 0), ids, table);
        QList<int> changed;
        for (const QList<int>* list : {&change.changed, &change.rolledUp})
            for (int id : *list)
                if (!changed.contains(id))
                    changed.append(id);
        emit listChanged(changed);
        return Vimu::Variant();
    }

    case projectLinks: {
        LinkChanges changes;
        if (!empty) {
            Vimu::printDebug(3, qStringToVimuString(QStringLiteral("count link gant change: %1 $").arg(table.rows.size())));
            changes = storeLinkRows(cache, table);
        } else {
            note(*this, QStringLiteral("Result array is null"));
        }
        storeLinkList(listParam(params, 0), clusterTimes, changes);
        return idTextList(changes.toFetch);
    }

    case taskLinks:
        return idTextList(empty ? QStringList() : storeLinkRows(cache, table).toFetch);

    case linkSums: {
        const Vimu::Variant* flag = param(params, 1);
        if (!~params || params->size() != 2 || !flag || flag->type() != Vimu::Variant::tpBool)
            return Vimu::Variant();
        RowCache* sums = flag->asBool() ? cache->ganttLinkSumRows : cache->ganttLinkSumRows2;
        const QList<int> asked = cache->localIds(listParam(params, 0));
        const QList<int> ids = cache->localIds(columnIds(table, 0));
        for (int id : asked)
            if (!ids.contains(id))
                sums->rows.remove(id);
        if (!empty) {
            cache->cacheResultRows(sums, ids, table, false);
            emit changedColumns();
        }
        return Vimu::Variant();
    }

    case weekList:
        if (empty)
            note(*this, QStringLiteral("Result array is null"));
        else
            readWeekRows(table);
        return Vimu::Variant();

    case assignedPlanList:
        if (empty) {
            note(*this, QStringLiteral("Result array is null"));
            return idTexts(QList<qint64>());
        }
        return idTexts(gant->storeAssignedPlans(table));

    case weekLists:
        planTimelines.clear();
        if (empty) {
            note(*this, QStringLiteral("Result array is null"));
        } else {
            readWeekRows(table);
            gant->buildPlanTimelines(table);
        }
        assignedPlans.clear();
        return Vimu::Variant();

    default:
        note(*this, QStringLiteral("WARNING. Procedure %1 type %2 is not receive").arg(queryId).arg(kind));
        return Vimu::Variant();
    }
}

template <> void QueryReceiver<IFaceGant>::error(const QueryRef& query, const Vimu::Error&)
{
    if (!query)
        return;
    bool modifyingSeen = false;
    for (int id : std::as_const(query->procedures)) {
        const int kind = procedureKind(id);
        if (!modifyingSeen && kind != QueryCatalogueEntry::ListRead && kind != QueryCatalogueEntry::Read) {
            modifyingSeen = true;
            // Takes back exactly what this edit recorded, on whichever stack it went.
            if (gant)
                gant->dropFailedEdit(query);
            emit errorChanged(id);
        }
        if (id == projectDump) {
            setAllRequested(false);
            break;
        }
    }
}

} // namespace CSql
