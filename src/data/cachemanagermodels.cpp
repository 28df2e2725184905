// The cache manager's model factories: the models that views share by name.
#include "cachemanager.h"

#include "cachegant.h"
#include "ifaceadusers.h"
#include "ifaceattachs.h"
#include "ifaceevents.h"
#include "ifacefiltertree.h"
#include "ifacelinks.h"
#include "ifacetasks.h"
#include "ifacetaskspagesplanned.h"

#include "engine/querysender.h"

namespace {

bool taskTreeKind(int kind)
{
    switch (kind) {
    case 0: case 4: case 5: case 6: case 20: case 23: case 24: case 28:
        return true;
    default:
        return false;
    }
}

} // namespace

// The steps every factory shares: the model gets its kind and name, its tree mode, and this
// cache manager, which binds it to its list cache.
template <class Model>
static Model* setUpModel(CacheManager* manager, Model* model, int kind, const QString& name, bool tree)
{
    model->setModelKey(kind, name);
    model->hierarchical = tree;
    model->setCacheManager(manager);
    return model;
}

// The registered model of the name, or a new one of class Model registered under it.
template <class Model>
static Model* sharedModel(CacheManager* manager, QMap<QString, IFaceCacheAbstract*>& registry,
                          ServerConnection* connection, int kind, const QString& name, bool tree)
{
    if (IFaceCacheAbstract* known = registry.value(name))
        return static_cast<Model*>(known);
    Model* model = setUpModel(manager, new Model(name, connection), kind, name, tree);
    registry.insert(name, model);
    return model;
}

IFaceCacheAbstract* CacheManager::createTasksModel(ServerConnection* connection, int kind, const QString& name)
{
    IFaceCacheAbstract* made = nullptr;
    switch (kind) {
    case 5:
        made = setUpModel(this, new IFaceTasksUserStats(name, connection), kind, name, true);
        break;
    case 23:
        made = setUpModel(this, new IFaceTasksUserTrack(name, connection), kind, name, true);
        break;
    case 24: case 25:
        made = setUpModel(this, new IFaceTasksUserPlanned(name, connection), kind, name, kind == 24);
        break;
    case 26:
        made = setUpModel(this, new IFaceMultiLinks(name, connection), kind, name, false);
        cacheGant()->linksModel = made;
        break;
    default:
        made = setUpModel(this, new CSql::QueryReceiver<IFaceTasks>(name, connection), kind, name,
                          taskTreeKind(kind));
        break;
    }
    // A view may still show the model that had the name: it stays, bound, until this goes.
    if (IFaceCacheAbstract* replaced = taskModels.value(name))
        replacedModels.append(replaced);
    taskModels.insert(name, made);
    return made;
}

CSql::QueryReceiver<IFaceTasksPagesPlanned>* CacheManager::createPlannedPagesModel(ServerConnection* connection,
                                                                                    int kind, const QString& name)
{
    return sharedModel<CSql::QueryReceiver<IFaceTasksPagesPlanned>>(this, planModels, connection, kind, name, false);
}

CSql::QueryReceiver<IFaceTasksProp>* CacheManager::createTasksPropModel(ServerConnection* connection, int kind,
                                                                        const QString& name)
{
    return sharedModel<CSql::QueryReceiver<IFaceTasksProp>>(this, tasksPropModels, connection, kind, name, false);
}

CSql::QueryReceiver<IFaceEvents>* CacheManager::createEventsModel(ServerConnection* connection, int kind,
                                                                  const QString& name)
{
    return sharedModel<CSql::QueryReceiver<IFaceEvents>>(this, eventModels, connection, kind, name, true);
}

CSql::QueryReceiver<IFaceEventSearch>* CacheManager::createEventSearchModel(ServerConnection* connection, int kind,
                                                                            const QString& name)
{
    return sharedModel<CSql::QueryReceiver<IFaceEventSearch>>(this, eventSearchModels, connection, kind, name, false);
}

CSql::QueryReceiver<IFaceAttachs>* CacheManager::createAttachsModel(ServerConnection* connection, int kind,
                                                                    const QString& name)
{
    return sharedModel<CSql::QueryReceiver<IFaceAttachs>>(this, attachModels, connection, kind, name, false);
}

IFaceFilterTree* CacheManager::filterTreeModel(int kind, const QString& name)
{
    if (IFaceCacheAbstract* known = filterTreeModels.value(name))
        return static_cast<IFaceFilterTree*>(known);
    auto* model = setUpModel(this, new IFaceFilterTree, kind, name, true);
    model->setObjectName(name);
    filterTreeModels.insert(name, model);
    return model;
}

CSql::QueryReceiver<IFaceADUsers>* CacheManager::adUsersModel(ServerConnection* connection)
{
    if (!adUsers)
        adUsers = new CSql::QueryReceiver<IFaceADUsers>(QStringLiteral("modelADUsers"), connection);
    return adUsers;
}
