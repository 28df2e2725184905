// CacheGant: the session's Gantt data cache, made by the cache manager on first use. So far it
// keeps its connection and cache manager and has nothing to forget at log-off.
#pragma once

class CacheManager;
class IFaceCacheAbstract;
class ServerConnection;

class CacheGant {
public:
    CacheGant(ServerConnection* connection, CacheManager* cacheManager)
        : connection(connection), cacheManager(cacheManager)
    {
    }
    virtual ~CacheGant() = default;
    CacheGant(const CacheGant&) = delete;
    CacheGant& operator=(const CacheGant&) = delete;

    // Drops the Gantt data.
    virtual void clear() {}
    // A link between two tasks came or went; the links model follows it.
    virtual void noteLink(int first, int second, bool deleted) {}

    ServerConnection* connection;
    CacheManager* cacheManager;
    // The task model of the Gantt view; its first loaded parent is the Gantt's root.
    IFaceCacheAbstract* model = nullptr;
    // The session's task-links model (task model kind 26), when one was made.
    IFaceCacheAbstract* linksModel = nullptr;
};
