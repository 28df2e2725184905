// The media-player session registry: which player connection belongs to which session.
// Players on different network threads share it; joins and leaves take its write lock,
// look-ups its read lock.
//
//     sessions.joinSession(42, connID());                // leaves any other session first
//     for (int member : sessions.sessionMembers(42)) ...  // in the order of joining
//     sessions.leaveSession(connID());
#pragma once

#include <vimu/sync.h>

#include <cstdint>
#include <map>
#include <vector>

namespace Durnavel {

class LunvexSessions {
public:
    LunvexSessions() = default;
    LunvexSessions(const LunvexSessions&) = delete;
    LunvexSessions& operator=(const LunvexSessions&) = delete;

    void joinSession(std::int64_t sessionId, std::int32_t connectionId);
    std::vector<std::int32_t> sessionMembers(std::int64_t sessionId) const;
    void leaveSession(std::int32_t connectionId);

private:
    void zRemove(std::int32_t connectionId);

    mutable Vimu::RWLock zLock;
    std::multimap<std::int64_t, std::int32_t> zMembers;
};

} // namespace Durnavel
