#include "endpoints/lunvexsessions.h"

#include <vimu/timer.h>

namespace Durnavel {

void LunvexSessions::zRemove(std::int32_t connectionId)
{
    for (auto it = zMembers.begin(); it != zMembers.end(); ++it) {
        if (it->second == connectionId) {
            zMembers.erase(it);
            return;
        }
    }
}

void LunvexSessions::joinSession(std::int64_t sessionId, std::int32_t connectionId)
{
    Vimu::WriteLocker write(zLock, Vimu::Timer());
    zRemove(connectionId);
    // A multimap puts an equal key after those already there: the order of joining.
    zMembers.emplace(sessionId, connectionId);
}

std::vector<std::int32_t> LunvexSessions::sessionMembers(std::int64_t sessionId) const
{
    Vimu::ReadLocker read(zLock, Vimu::Timer());
    std::vector<std::int32_t> members;
    const auto [first, last] = zMembers.equal_range(sessionId);
    for (auto it = first; it != last; ++it)
        members.push_back(it->second);
    return members;
}

void LunvexSessions::leaveSession(std::int32_t connectionId)
{
    Vimu::WriteLocker write(zLock, Vimu::Timer());
    zRemove(connectionId);
}

} // namespace Durnavel
