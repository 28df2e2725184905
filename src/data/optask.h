// OpTask: the session's task operation object, created over the cache manager that owns it.
// The operations come with the task operations; here it only keeps its cache manager.
#pragma once

class CacheManager;

class OpTask {
public:
    explicit OpTask(CacheManager* cacheManager) : cacheManager(cacheManager) {}
    virtual ~OpTask() = default;
    OpTask(const OpTask&) = delete;
    OpTask& operator=(const OpTask&) = delete;

    CacheManager* cacheManager;
};
