#include "endpoints/uploadentries.h"

#include <vimu/error.h>
#include <vimu/file.h>
#include <vimu/log.h>
#include <vimu/thread.h>

namespace Durnavel {

using Vimu::Error;
using Vimu::String;

UploadEntries::~UploadEntries()
{
    try {
        sweep(true);
    } catch (const Error& e) {
        Vimu::printWarning(e, String("UploadEntries"));
    }
}

UploadEntry* UploadEntries::acquire(const tcrypt::Hash& hash, std::int32_t key)
{
    const Vimu::Timer limit(1.0);
    for (;;) {
        {
            Vimu::RecuLocker hold(zLock);
            auto it = zEntries.find(hash);
            if (it == zEntries.end()) {
                it = zEntries.emplace(hash, UploadEntry()).first;
                it->second.contentHash = hash;
                it->second.streamKey = key;
            }
            UploadEntry& entry = it->second;
            if (entry.users <= 0 || (key != 0 && key == entry.streamKey)) {
                ++entry.users;
                entry.streamKey = key;
                entry.concurrentRequest = false;
                return &entry;
            }
            entry.concurrentRequest = true;
        }
        if (limit.expired())
            return nullptr;
        Vimu::Thread::sleep(Vimu::Timer(0.01));
    }
}

void UploadEntries::release(UploadEntry* entry, bool removeWhenFree)
{
    Vimu::RecuLocker hold(zLock);
    entry->keepTimer.mark();
    entry->removeWhenFree = entry->removeWhenFree || removeWhenFree;
    if (--entry->users == 0) {
        entry->segments.reset();
        if (~entry->destPath && entry->fileTime != 0 && entry->destPath.isFile()) {
            try {
                entry->destPath.setTime(0, static_cast<std::uint64_t>(entry->fileTime));
            } catch (const Error&) {
                // The file keeps the time of its move; nothing depends on it.
            }
        }
        if (entry->removeWhenFree)
            zEntries.erase(entry->contentHash);
    }
    sweep(false);
}

void UploadEntries::sweep(bool force)
{
    Vimu::RecuLocker hold(zLock);
    for (auto it = zEntries.begin(); it != zEntries.end();) {
        UploadEntry& entry = it->second;
        if (!force && (entry.users > 0 || !entry.keepTimer.expired())) {
            ++it;
            continue;
        }
        if (~entry.tempPath) {
            try {
                if (entry.tempPath.exists() || entry.tempPath.isSymLink())
                    entry.tempPath.delFile();
            } catch (const Error& e) {
                Error logged(e);
                logged << *entry.tempPath;
                Vimu::printWarning(String("delete failed"), logged, String(""));
            }
        }
        Vimu::printDebug(1, *entry.tempPath, String("Upload Entry removed"));
        it = zEntries.erase(it);
    }
}

std::size_t UploadEntries::size() const
{
    Vimu::RecuLocker hold(zLock);
    return zEntries.size();
}

} // namespace Durnavel
