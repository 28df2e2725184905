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
};
