// A hash worker of the root scanner: takes new files from the scanner's hash queue, hashes
// them and records them in the catalog.
//
// The scanner posts a pointer to each record of its insert cache that has stayed unchanged
// for a whole scan and counts it in `pending`; a worker counts it back down when it is done
// with it, recorded or not, so the scanner knows when every record may be dropped:
//
//     Vimu::Queue queue(64);
//     std::atomic<std::uint32_t> pending{0};
//     std::atomic<std::uint64_t> hashed{0};
//     Durnavel::HashCalculator worker("hashCalculator_0", catalog, root, queue, green, pending, hashed, stop);
//     ++pending;
//     queue.postMsg(Vimu::Queue::Msg().setPtr(&record), Vimu::Timer(0.5));
//
// A file whose length changed while it was read is not recorded: the scanner finds it
// again as a new file. Destroying a worker sets the agent's stop event.
#pragma once

#include <vimu/path.h>
#include <vimu/queue.h>
#include <vimu/string.h>
#include <vimu/sync.h>
#include <vimu/thread.h>

#include <atomic>
#include <cstdint>

namespace Durnavel {

class Catalog;

class HashCalculator : public Vimu::Thread {
public:
    // Starts the thread at the lowest priority.
    HashCalculator(const Vimu::String& name, Catalog& catalog, const Vimu::Path& root, Vimu::Queue& queue,
                   const Vimu::SyncEvent& greenLight, std::atomic<std::uint32_t>& pending,
                   std::atomic<std::uint64_t>& hashedBytes, const Vimu::SyncEvent& stop);
    ~HashCalculator() override;

private:
    int main() override;
    void zHash(void* record);

    Vimu::Queue& zQueue;
    // Kept for a throttled mode; the workers do not wait for it.
    Vimu::SyncEvent zGreenLight;
    Vimu::Path zRoot;
    Catalog& zCatalog;
    std::atomic<std::uint32_t>& zPending;
    std::atomic<std::uint64_t>& zHashedBytes;
    Vimu::SyncEvent zStop;
};

} // namespace Durnavel
