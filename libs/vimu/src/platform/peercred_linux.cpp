// The owner of a loopback peer, read from the kernel's TCP table (/proc/net/tcp): the
// peer's own socket is the entry whose local end is our peer address and whose remote end
// is our local address.

#include "platform/peercred.h"
#include "platform/netsock.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace Vimu::Platform {

bool sockPeerIsSameUser(int fd)
{
    std::uint32_t localIp = 0, peerIp = 0;
    std::uint16_t localPort = 0, peerPort = 0;
    if (sockLocalAddress(fd, localIp, localPort) < 0 || sockPeerAddress(fd, peerIp, peerPort) < 0)
        return false;
    // The table prints the address word as stored (network order read as a native number).
    char wantLocal[16], wantRemote[16];
    std::snprintf(wantLocal, sizeof wantLocal, "%08X:%04X", peerIp, peerPort);
    std::snprintf(wantRemote, sizeof wantRemote, "%08X:%04X", localIp, localPort);

    std::FILE* table = std::fopen("/proc/net/tcp", "re");
    if (!table)
        return false;
    bool same = false;
    char line[512];
    // The heading line carries no entry.
    if (std::fgets(line, sizeof line, table)) {
        while (std::fgets(line, sizeof line, table)) {
            char entryLocal[64], entryRemote[64];
            unsigned state = 0, uid = 0;
            // sl local rem st tx:rx tr:when retrnsmt uid
            if (std::sscanf(line, " %*s %63s %63s %x %*s %*s %*s %u", entryLocal, entryRemote, &state, &uid) != 4)
                continue;
            if (std::strcmp(entryLocal, wantLocal) != 0 || std::strcmp(entryRemote, wantRemote) != 0)
                continue;
            same = uid == static_cast<unsigned>(geteuid());
            break;
        }
    }
    std::fclose(table);
    return same;
}

} // namespace Vimu::Platform
