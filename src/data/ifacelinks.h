// IFaceMultiLinks: the links between the tasks of the Gantt view (task model kind 26). The
// cache manager hands it to its Gantt cache as the links model; link notices reach it
// through the Gantt cache. So far it shows the cached link lists of its parents.
// GUI thread only.
#pragma once

#include "ifacetasks.h"

class IFaceMultiLinks : public CSql::QueryReceiver<IFaceTasks> {
public:
    IFaceMultiLinks(const QString& name, ServerConnection* connection, QObject* parent = nullptr)
        : QueryReceiver(name, connection, parent)
    {
    }
};
