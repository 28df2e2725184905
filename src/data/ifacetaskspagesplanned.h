// IFaceTasksPagesPlanned: the tasks of the planned pages (a plan's tasks by page), shared by
// name through the cache manager (createPlannedPagesModel). So far it shows the cached lists
// of its parents with the task rows' first columns; its column count is fixed, since no
// column notice reaches it. GUI thread only.
#pragma once

#include "ifacetasks.h"

class IFaceTasksPagesPlanned : public IFaceTasks {
    Q_OBJECT
public:
    // The task row columns shown: mark, id, parent, and the name at 4.
    static constexpr int plannedColumns = 5;

    explicit IFaceTasksPagesPlanned(QObject* parent = nullptr) : IFaceTasks(parent, plannedColumns) {}

    // Shows these tasks under the first loaded parent (the top without one); a list that
    // differs from the shown one lays the rows out again.
    void setTaskIds(const QList<int>& ids);

    QList<int> taskIds;
    QList<int> planIds;
    // Set by whoever asks for a forced plan load; the plan answer clears it.
    quint8 force = 0;
    // The ids the last plan and project answers asked to read: their row answer is told
    // apart by them.
    QStringList lastPlanFetch;
    QStringList lastProjectFetch;
};

// The cache manager's receiver of the planned-page model (cachemanagerproperties.cpp).
namespace CSql {
template <> Vimu::Variant QueryReceiver<IFaceTasksPagesPlanned>::result(int tag, const SqlTableRef& table,
                                                               int queryId, const PSql::Params& params);
template <> void QueryReceiver<IFaceTasksPagesPlanned>::error(const QueryRef& query, const Vimu::Error& failure);
} // namespace CSql
