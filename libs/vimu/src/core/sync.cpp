#include <vimu/sync.h>

#include <vimu/error.h>

namespace Vimu {

// ---- events ----

SyncEvent::SyncEvent(bool initial) : ObjRef<syncEventData>(new syncEventData(initial))
{
}

SyncEvent::SyncEvent(KHandle adopted) : ObjRef<syncEventData>(new syncEventData(adopted))
{
}

void SyncEvent::set() const
{
    rec()->Set();
}

void SyncEvent::reset() const
{
    rec()->Reset();
}

bool SyncEvent::wait(const Timer& timer) const
{
    return rec()->Wait(timer);
}

KHandle SyncEvent::WH() const
{
    return rec()->handle();
}

SyncSimpleEvent::SyncSimpleEvent(bool initial) : ObjRef<syncEventData>(new syncEventData(initial))
{
}

void SyncSimpleEvent::set() const
{
    rec()->Set();
}

void SyncSimpleEvent::reset() const
{
    rec()->Reset();
}

bool SyncSimpleEvent::wait(const Timer& timer) const
{
    return rec()->Wait(timer);
}

void SyncSimpleEvent::forceClose()
{
    if (refCounter() > 0)
        drop();
}

// ---- mutex ----

Mutex::Mutex() : ObjRef<syncMutexData>(new syncMutexData())
{
}

void Mutex::lock() const
{
    rec()->Lock();
}

bool Mutex::tryLock() const
{
    return rec()->TryLock();
}

void Mutex::unlock() const
{
    rec()->Unlock();
}

MutexLocker::MutexLocker(const Mutex& mutex, bool wait) : zMutex(&mutex)
{
    if (wait)
        zMutex->lock();
    else if (!zMutex->tryLock())
        throw errTimeout("MutexLocker.lock");
}

MutexLocker::MutexLocker(const MutexLocker& other) : zMutex(other.zMutex)
{
    zMutex->lock();
}

MutexLocker::~MutexLocker()
{
    zMutex->unlock();
}

// ---- read/write lock ----

RWLock::RWLock() : ObjRef<syncRWLockData>(new syncRWLockData())
{
}

bool RWLock::getRead(const Timer& timer) const
{
    return rec()->GetShareAccess(timer);
}

void RWLock::freeRead() const
{
    rec()->FreeShareAccess();
}

bool RWLock::getWrite(const Timer& timer)
{
    return rec()->GetExclusiveAccess(timer);
}

void RWLock::freeWrite()
{
    rec()->FreeExclusiveAccess();
}

ReadLocker::ReadLocker(const RWLock& lock, const Timer& timer) : zLock(&lock)
{
    if (!zLock->getRead(timer))
        throw errTimeout("ReadLocker.lock");
}

ReadLocker::ReadLocker(const ReadLocker& other) : zLock(other.zLock)
{
    if (!zLock->getRead(Timer()))
        throw errTimeout("ReadLocker.lock");
}

ReadLocker::~ReadLocker()
{
    zLock->freeRead();
}

WriteLocker::WriteLocker(RWLock& lock, const Timer& timer) : zLock(&lock)
{
    if (!zLock->getWrite(timer))
        throw errTimeout("WriteLocker.lock");
}

WriteLocker::~WriteLocker()
{
    zLock->freeWrite();
}

// ---- recursive section ----

RecuSpin::RecuSpin() : ObjRef<syncCriticalSectionData>(new syncCriticalSectionData())
{
}

bool RecuSpin::lock() const
{
    rec()->Lock();
    return true;
}

bool RecuSpin::tryLock() const
{
    return rec()->TryLock();
}

void RecuSpin::unlock() const
{
    rec()->Unlock();
}

RecuLocker::RecuLocker(const RecuSpin& spin) : zSpin(&spin)
{
    zSpin->lock();
}

RecuLocker::RecuLocker(const RecuLocker& other) : zSpin(other.zSpin)
{
    zSpin->lock();
}

RecuLocker::~RecuLocker()
{
    zSpin->unlock();
}

// ---- semaphores ----

Semaphore::Semaphore(unsigned initial) : ObjRef<syncSemaData>(new syncSemaData(initial))
{
}

bool Semaphore::get(const Timer& timer) const
{
    return rec()->Get(timer);
}

void Semaphore::release() const
{
    rec()->Release();
}

SemaLocker::SemaLocker(const Semaphore& semaphore, const Timer& timer) : zSema(&semaphore)
{
    if (!zSema->get(timer))
        throw errTimeout("SemaLock.lock");
}

SemaLocker::~SemaLocker()
{
    zSema->release();
}

SemaMultiLocker::SemaMultiLocker(const Timer& timer) : zTimer(timer)
{
}

SemaMultiLocker::~SemaMultiLocker()
{
    for (const Semaphore* sema : zTaken)
        sema->release();
}

void SemaMultiLocker::get(const Semaphore& semaphore)
{
    // Reserve first so that a unit once taken always finds its place in the list.
    zTaken.reserve(zTaken.size() + 1);
    if (!semaphore.get(zTimer))
        throw errTimeout("SemaMultiLock.lock");
    zTaken.push_back(&semaphore);
}

} // namespace Vimu
