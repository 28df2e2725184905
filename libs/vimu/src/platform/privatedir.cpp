// Per-user private folders.
#include "platform/privatedir.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace Vimu::Platform {

std::string tempDir()
{
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? std::string(tmp) : std::string("/tmp");
}

std::string perUserDirName(const std::string& parent, const std::string& name)
{
    std::string path = parent;
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += name;
    path += '-';
    path += std::to_string(geteuid());
    return path;
}

bool ensurePrivateDir(const std::string& path)
{
    if (path.empty()) {
        errno = EINVAL;
        return false;
    }
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    if (st.st_uid != geteuid()) {
        errno = EPERM;
        return false;
    }
    if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0)
        return false;
    return true;
}

} // namespace Vimu::Platform
