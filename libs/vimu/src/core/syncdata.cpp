#include <vimu/syncdata.h>

#include <vimu/error.h>

#include "platform/kobject.h"
#include "platform/netwait.h"

#include <cerrno>
#include <vector>

namespace Vimu {

namespace {

bool acquired(uint32_t result)
{
    return result == kWaitObject0 || result == kWaitAbandoned0;
}

} // namespace

// ---- syncEventData ----

syncEventData::syncEventData(bool initial) : zEvent(kCreateEvent(initial))
{
    if (!zEvent)
        throw Error::lastSysErr("Can't create event");
}

syncEventData::syncEventData(KHandle adopted) : zEvent(adopted)
{
}

syncEventData::~syncEventData()
{
    kClose(zEvent);
}

void syncEventData::Set()
{
    kSetEvent(zEvent);
}

void syncEventData::Reset()
{
    kResetEvent(zEvent);
}

bool syncEventData::Wait(const Timer& timer)
{
    return kWaitOne(zEvent, timer.restMiliSecs()) == kWaitObject0;
}

// ---- syncMutexData ----

syncMutexData::syncMutexData() : zMutex(kCreateMutex())
{
    if (!zMutex)
        throw Error::lastSysErr("Can't create mutex");
}

syncMutexData::~syncMutexData()
{
    kClose(zMutex);
}

void syncMutexData::Lock()
{
    if (!acquired(kWaitOne(zMutex, kInfinite)))
        throw Error::lastSysErr("syncMutexData::Lock");
}

bool syncMutexData::TryLock()
{
    const uint32_t result = kWaitOne(zMutex, 0);
    if (acquired(result))
        return true;
    if (result == kWaitTimeout)
        return false;
    throw Error::lastSysErr("syncMutexData::TryLock");
}

void syncMutexData::Unlock()
{
    kReleaseMutex(zMutex);
}

// ---- syncRWLockData ----

syncRWLockData::syncRWLockData() : zReaders(0), zMutex(kCreateMutex()), zNoReaders(kCreateEvent(true))
{
    if (!zMutex || !zNoReaders) {
        const int err = errno;
        kClose(zNoReaders);
        kClose(zMutex);
        throw Error::lastSysErr("Can't create syncRWLockData()", err);
    }
}

// Each record closes what it holds, so the copy takes its own handles to the same objects.
syncRWLockData::syncRWLockData(const syncRWLockData& other)
    : zReaders(other.zReaders), zMutex(kDuplicate(other.zMutex)), zNoReaders(kDuplicate(other.zNoReaders))
{
}

syncRWLockData::~syncRWLockData()
{
    kClose(zNoReaders);
    kClose(zMutex);
}

bool syncRWLockData::GetShareAccess(const Timer& timer)
{
    if (!acquired(kWaitOne(zMutex, timer.restMiliSecs())))
        return false;
    kResetEvent(zNoReaders);
    ++zReaders;
    kReleaseMutex(zMutex);
    return true;
}

void syncRWLockData::FreeShareAccess()
{
    kWaitOne(zMutex, kInfinite);
    if (--zReaders == 0)
        kSetEvent(zNoReaders);
    kReleaseMutex(zMutex);
}

bool syncRWLockData::GetExclusiveAccess(const Timer& timer)
{
    const KHandle both[2] = {zNoReaders, zMutex};
    const uint32_t result = kWaitMany(2, both, true, timer.restMiliSecs());
    return result == kWaitObject0 || result == kWaitObject0 + 1 || result == kWaitAbandoned0 ||
           result == kWaitAbandoned0 + 1;
}

void syncRWLockData::FreeExclusiveAccess()
{
    kReleaseMutex(zMutex);
}

// ---- syncSemaData ----

syncSemaData::syncSemaData(unsigned initial) : zSema(kCreateSemaphore(long(initial), 2147483647L))
{
    if (!zSema)
        throw Error::lastSysErr("Can't create semaphore");
}

syncSemaData::~syncSemaData()
{
    kClose(zSema);
}

bool syncSemaData::Get(const Timer& timer)
{
    return acquired(kWaitOne(zSema, timer.restMiliSecs()));
}

void syncSemaData::Release()
{
    kReleaseSemaphore(zSema, 1, nullptr);
}

// ---- event batches ----

void EventBatchInit(KHandle* handles, unsigned& count, const KHandle* sources, unsigned n)
{
    for (unsigned i = 0; i < count; ++i)
        handles[i] = nullptr;
    if (count < n)
        throw Error(Error::codeBufferTooSmall, "EventBatchInit: batch too small");
    unsigned copied = 0;
    while (copied < n && sources[copied]) {
        handles[copied] = sources[copied];
        ++copied;
    }
    count = copied;
    if (copied < n) {
        EventBatchCleanup(handles, count);
        throw Error(Error::codeGeneralSystemFailure, "EventBatchInit: can't init one or more objects");
    }
}

int EventBatchWait(unsigned& index, const KHandle* handles, unsigned count, const Timer& timer)
{
    const uint32_t result = kWaitMany(count, handles, false, timer.restMiliSecs());
    index = result;
    if (result == kWaitTimeout)
        return 0;
    if (result < kWaitObject0 + count)
        return 1;
    if (result >= kWaitAbandoned0 && result < kWaitAbandoned0 + count)
        errno = EOWNERDEAD;
    throw Error::lastSysErr("");
}

void EventBatchCleanup(KHandle* handles, unsigned& count)
{
    while (count > 0)
        handles[--count] = nullptr;
}

// ---- EventFdWait ----

EventFdWait::EventFdWait() : zSet(new Platform::NetWaitSet()) {}

EventFdWait::~EventFdWait() = default;

int EventFdWait::wait(unsigned& index, const KHandle* objects, unsigned count, const int* fds, unsigned fdCount,
                      const Timer& timer)
{
    std::vector<Platform::NetWaitSet::Entry> entries;
    entries.reserve(count + fdCount);
    for (unsigned i = 0; i < count; ++i) {
        Platform::NetWaitSet::Entry e;
        e.object = objects[i];
        entries.push_back(e);
    }
    for (unsigned i = 0; i < fdCount; ++i) {
        Platform::NetWaitSet::Entry e;
        e.fd = fds[i];
        entries.push_back(e);
    }
    // The caller's descriptors stay open for the whole call, so the set may take them by number.
    zSet->update(entries);
    const int found = zSet->wait(entries, timer.restMiliSecs());
    if (found < 0) {
        index = kWaitTimeout;
        return 0;
    }
    index = static_cast<unsigned>(found);
    return 1;
}

} // namespace Vimu
