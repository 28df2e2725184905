// Opening over open(2) with O_NOFOLLOW.
#include "platform/nofollow.h"

#include <fcntl.h>

namespace ZoPlatform {

int openNoFollow(const std::string& path, OpenHow how)
{
    int flags = O_NOFOLLOW | O_CLOEXEC;
    switch (how) {
    case OpenHow::Read: flags |= O_RDONLY; break;
    case OpenHow::Replace: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case OpenHow::CreateNew: flags |= O_WRONLY | O_CREAT | O_EXCL; break;
    }
    return ::open(path.c_str(), flags, 0600);
}

} // namespace ZoPlatform
