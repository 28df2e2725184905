// The cache manager: members, lifecycle, clearing and ids.
#include "cachemanager.h"

#include "actions.h"
#include "cachedbmodels.h"
#include "cachefiles.h"
#include "cachegant.h"
#include "ifaceadusers.h"
#include "ifacecacheabstract.h"
#include "optask.h"
#include "taskiconset.h"

#include <vimu/log.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

namespace {

constexpr int rowCapacity = 10000;
constexpr int pairCapacity = 5000;
constexpr int fixedListKinds = 36;

bool isTreeKind(int kind)
{
    switch (kind) {
    case 0: case 9: case 10: case 11: case 17: case 18: case 19: case 20: case 21: case 22: case 28: case 31: case 32:
        return true;
    default:
        return false;
    }
}

template <class Map> void deleteAll(Map& map)
{
    while (!map.isEmpty())
        delete map.take(map.firstKey());
}

} // namespace

QClipboard* appClipboard()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

CacheManager::CacheManager(QObject* parent) : QObject(parent), references(pairCapacity)
{
    zOpTask = new OpTask(this);
    eventKindNames << tr("Definition") << tr("Review") << tr("Report") << tr("Note") << tr("Client review")
                   << tr("Resource report");
    idMap = new IdMap(rowCapacity);

    taskRowCache = new RowCache(rowCapacity);
    messageRows = new RowCache(rowCapacity);
    attachmentGroups = new GroupCache(rowCapacity);
    tagTaskGroups = new GroupCache(rowCapacity);
    tagColumnRows = new PairRowCache(rowCapacity);
    extraColumnRows = new RowCache(rowCapacity);
    extraColumnRows8 = new RowCache(rowCapacity);
    eventDescRows = new RowCache(rowCapacity);
    linkColumnRows = new RowCache(rowCapacity);
    refColumnRows = new RowCache(rowCapacity);
    ganttLinkSumRows = new RowCache(rowCapacity);
    ganttLinkSumRows2 = new RowCache(rowCapacity);
    ganttLinkRows = new RowCache(rowCapacity);
    taskStatsRows = new RowCache(rowCapacity);
    userReportRows = new RowCache(rowCapacity);
    reportRows = new RowCache(rowCapacity);
    statusDigestRows = new RowCache(rowCapacity);
    attachmentRows = new RowCache(rowCapacity);
    attachmentRows2 = new RowCache(rowCapacity);
    messageLikeRows = new RowCache(rowCapacity);
    statusModifiedRows = new RowCache(rowCapacity);
    userNoteRows = new RowCache(rowCapacity);
    checkRows = new PairRowCache(rowCapacity);
    ganttRows = new GroupCache(rowCapacity);
    factRows = new RowCache(rowCapacity);
    for (int i = 0; i < 3; ++i)
        kindRowCaches.append(new RowCache(rowCapacity));

    taskProjects = new BoundedCache<int, qint64>(pairCapacity);
    reportPairs = new BoundedCache<int, int>(pairCapacity);
    statusDigestIndex = new BoundedCache<int, int>(pairCapacity);
    pairKeys = new BoundedCache<int, QPair<int, int>>(pairCapacity);
    taskPairs = new QMultiMap<int, int>;
    reportRowPairs = new BoundedCache<qint64, int>(pairCapacity);
    taskSegments = new BoundedCache<int, TaskPeriods>(pairCapacity);

    for (int kind = 0; kind < fixedListKinds; ++kind)
        listCaches.append(new ParentListCache(rowCapacity, isTreeKind(kind)));

    cacheFiles = new CacheFiles;
    // Link checks read share paths through the directory map the viewers install here.
    cacheFiles->mapDirectoryPath = [this](const QString& path) {
        return mapDirectoryPath ? mapDirectoryPath(path) : path;
    };
    cacheDbModels = new CacheDbModels;
    cacheDbModels->setIdMap(idMap);
    taskIcons = new TaskIconSet;

    projectUniverses.reserve(100);
    projectMtms.reserve(20);
    scheduleEntries.reserve(20);

    actionTables << new ActionsTasks << new ActionsEvents << new ActionsAttachs;
    actionsGlobal.set(new ActionsGlobal(actionTables[0], actionTables[1], actionTables[2]));

    if (QClipboard* board = appClipboard()) {
        connect(board, SIGNAL(dataChanged()), this, SLOT(changeClipboard()), Qt::UniqueConnection);
        changeClipboard();
    }
}

CacheManager::~CacheManager()
{
    // Models first: each one unbinds itself while the caches are still there.
    deleteAll(eventSearchModels);
    deleteAll(attachModels);
    deleteAll(eventModels);
    deleteAll(tasksPropModels);
    deleteAll(planModels);
    deleteAll(taskModels);
    deleteAll(filterTreeModels);
    qDeleteAll(replacedModels);
    replacedModels.clear();
    // Models owned elsewhere must not keep pointers into the caches that go now: they empty
    // their rows and forget this cache manager.
    QList<QPointer<IFaceCacheAbstract>> bound;
    for (const QList<IFaceCacheAbstract*>& models : std::as_const(cacheModels)) {
        for (IFaceCacheAbstract* model : models)
            bound.append(model);
    }
    cacheModels.clear();
    for (const QPointer<IFaceCacheAbstract>& model : std::as_const(bound)) {
        if (model && model->cacheManager == this)
            model->detachCacheManager();
    }

    delete taskIcons;
    delete cacheFiles;
    delete cacheDbModels;
    delete zCacheGant;

    qDeleteAll(listCaches);
    listCaches.clear();
    deleteAll(namedListCaches);
    deleteAll(namedListCaches2);

    delete linkColumnRows;
    delete refColumnRows;
    delete ganttLinkSumRows;
    delete ganttLinkSumRows2;
    delete ganttLinkRows;
    qDeleteAll(kindRowCaches);
    kindRowCaches.clear();
    deleteAll(namedRowCaches);

    qDeleteAll(actionTables);
    delete adUsers;

    delete attachmentRows;
    delete attachmentRows2;
    delete eventDescRows;
    delete taskStatsRows;
    delete userReportRows;
    delete reportRows;
    delete statusDigestRows;
    delete tagColumnRows;
    delete extraColumnRows;
    delete extraColumnRows8;
    delete tagTaskGroups;
    delete attachmentGroups;
    delete messageRows;
    delete taskRowCache;
    delete messageLikeRows;
    delete statusModifiedRows;
    delete userNoteRows;
    delete checkRows;
    delete taskProjects;
    delete reportPairs;
    delete statusDigestIndex;
    delete pairKeys;
    delete taskPairs;
    delete reportRowPairs;
    delete taskSegments;
    delete ganttRows;
    delete factRows;

    delete idMap;
    delete zOpTask;
    // The tables were deleted above; the registry over them goes with the value members.
    actionTables.clear();
}

void CacheManager::changeClipboard()
{
    if (QClipboard* board = appClipboard())
        (void)board->mimeData();
    for (Actions* table : std::as_const(actionTables))
        table->clipboardChanged();
}

// ---- Models and services ----

void CacheManager::registerCacheModel(IFaceCacheAbstract* model, ParentListCache* cache)
{
    cacheModels[cache].append(model);
}

void CacheManager::unregisterModel(IFaceCacheAbstract* model, ParentListCache* cache)
{
    const auto it = cacheModels.find(cache);
    if (it == cacheModels.end())
        return;
    it->removeOne(model);
    if (it->isEmpty())
        cacheModels.erase(it);
}

QList<IFaceCacheAbstract*> CacheManager::modelsOf(const ParentListCache* cache) const
{
    return cacheModels.value(cache);
}

CacheGant* CacheManager::cacheGant()
{
    if (!zCacheGant)
        zCacheGant = new CacheGant(zConnection, this);
    return zCacheGant;
}

void CacheManager::attachServices(ServerConnection* connection, IFaceDurno* fileStorage)
{
    zConnection = connection;
    cacheDbModels->setConnection(connection);
    cacheFiles->setFileStorage(fileStorage);
}

void CacheManager::updateActions(int id, const QVariant& context)
{
    for (Actions* table : std::as_const(actionTables))
        table->updateEnabled(id, context);
}

void CacheManager::clearAll()
{
    for (auto* registry : {&eventSearchModels, &attachModels, &eventModels, &tasksPropModels, &planModels, &taskModels,
                           &filterTreeModels}) {
        for (IFaceCacheAbstract* model : std::as_const(*registry)) {
            if (model)
                model->clear();
        }
    }
    for (IFaceCacheAbstract* model : std::as_const(replacedModels))
        model->clear();
    if (adUsers)
        adUsers->clear();
    // A bound model outside the registries must not show lists that vanish under it.
    for (const QList<IFaceCacheAbstract*>& models : std::as_const(cacheModels)) {
        for (IFaceCacheAbstract* model : models)
            model->clear();
    }
    cacheFiles->clear();
    if (zCacheGant)
        zCacheGant->clear();

    for (ParentListCache* cache : std::as_const(listCaches))
        cache->clear();
    for (ParentListCache* cache : std::as_const(namedListCaches))
        cache->clear();
    for (ParentListCache* cache : std::as_const(namedListCaches2))
        cache->clear();

    linkColumnRows->clear();
    refColumnRows->clear();
    ganttLinkSumRows->clear();
    ganttLinkSumRows2->clear();
    ganttLinkRows->clear();
    userNoteRows->clear();
    checkRows->clear();
    for (RowCache* cache : std::as_const(kindRowCaches))
        cache->clear();
    for (RowCache* cache : std::as_const(namedRowCaches))
        cache->clear();
    attachmentRows->clear();
    attachmentRows2->clear();
    messageLikeRows->clear();
    tagTaskGroups->clear();
    attachmentGroups->clear();
    messageRows->clear();
    taskRowCache->clear();
    ganttRows->clear();
    factRows->clear();
    pairKeys->clear();
    taskPairs->clear();
    scheduleEntries.clear();
    projectMtms.clear();
    intervalSets.clear();
    reportRows->clear();
    newEventIndex.clear();
    pendingNewEvents.clear();
    references.clear();
    universeNames.clear();
    pairIds.clear();
    dateMarks.clear();

    for (Actions* table : std::as_const(actionTables))
        table->resetContext();
}

void CacheManager::zDropIdKeyedCaches()
{
    tagColumnRows->clear();
    extraColumnRows->clear();
    extraColumnRows8->clear();
    eventDescRows->clear();
    taskStatsRows->clear();
    userReportRows->clear();
    userStatsOwn.clear();
    statusDigestRows->clear();
    statusModifiedRows->clear();
    taskProjects->clear();
    reportPairs->clear();
    statusDigestIndex->clear();
    reportRowPairs->clear();
    taskSegments->clear();
    projectUniverses.clear();
}

void CacheManager::resetIdMap()
{
    idMap->reset();
    zDropIdKeyedCaches();
}

void CacheManager::setServer(const QString& serverKey)
{
    if (!zServerKey.isEmpty() && serverKey != zServerKey)
        zDropIdKeyedCaches();
    zServerKey = serverKey;
}

// ---- Ids ----

QList<int> CacheManager::localIds(const QList<qint64>& serverIds)
{
    try {
        return idMap->localIdsOf(serverIds);
    } catch (const Vimu::Error& e) {
        Vimu::printError("CacheManager", e, Vimu::String("local ids"));
        clearAll();
        resetIdMap();
        return {};
    }
}

QSet<int> CacheManager::localIdSet(const QList<qint64>& serverIds)
{
    try {
        return idMap->localIdSet(serverIds);
    } catch (const Vimu::Error& e) {
        Vimu::printError("CacheManager", e, Vimu::String("local id set"));
        clearAll();
        resetIdMap();
        return {};
    }
}

int CacheManager::pairId(int first, int second)
{
    const QPair<int, int> key(first, second);
    const auto it = pairIds.constFind(key);
    if (it != pairIds.constEnd())
        return it.value();
    const int id = idMap->nextId();
    pairIds.insert(key, id);
    return id;
}

// ---- List caches ----

ParentListCache* CacheManager::listCache(int kind, const QString& name)
{
    if (kind == 22 || (kind >= 6 && kind <= 8)) {
        const QString key = kind == 22 ? name + QLatin1String("_tree_filter") : name;
        ParentListCache*& cache = namedListCaches[key];
        if (!cache)
            cache = new ParentListCache(rowCapacity, kind == 6);
        return cache;
    }
    if (kind == 32 || kind == 35) {
        ParentListCache*& cache = namedListCaches2[name];
        if (!cache)
            cache = new ParentListCache(rowCapacity, true);
        return cache;
    }
    if (kind < 0 || kind >= listCaches.size())
        throw Vimu::errOutOfRange(Vimu::String("List cache kind %1").a(kind));
    return listCaches[kind];
}

void CacheManager::dropTreeFilterCache(int kind, const QString& name)
{
    ParentListCache* cache = nullptr;
    if (kind == 22 || (kind >= 6 && kind <= 8))
        cache = namedListCaches.value(kind == 22 ? name + QLatin1String("_tree_filter") : name);
    else if (kind == 32 || kind == 35)
        cache = namedListCaches2.value(name);
    else if (kind >= 0 && kind < listCaches.size())
        cache = listCaches[kind];
    if (cache)
        cache->clear();
}

void CacheManager::dropStatsLists()
{
    listCaches[9]->clear();
}

void CacheManager::dropUserStatsCaches()
{
    listCaches[17]->clear();
    userReportRows->clear();
    userStatsOwn.clear();
}
