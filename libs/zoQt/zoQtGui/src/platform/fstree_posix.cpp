// Folder removal over the *at calls.
#include "platform/fstree.h"

#include <cerrno>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ZoPlatform {

namespace {

struct Entry {
    std::string name;
    bool isDir;
};

// Empties the open folder `fd` (which this call owns) and closes it.
void emptyFolder(int fd)
{
    struct stat self;
    if (fstat(fd, &self) == 0 && (self.st_mode & S_IRWXU) != S_IRWXU)
        fchmod(fd, (self.st_mode & 07777) | S_IRWXU);
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return;
    }
    std::vector<Entry> entries;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.')
            continue;
        struct stat st;
        if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        entries.push_back({name, S_ISDIR(st.st_mode)});
    }
    // Files (and links, whatever they point to) first, then the sub-folders.
    for (const Entry& entry : entries)
        if (!entry.isDir)
            unlinkat(fd, entry.name.c_str(), 0);
    for (const Entry& entry : entries) {
        if (!entry.isDir)
            continue;
        const int child = openat(fd, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0)
            continue;
        emptyFolder(child);
        unlinkat(fd, entry.name.c_str(), AT_REMOVEDIR);
    }
    closedir(dir);
}

} // namespace

void removeTree(const std::string& folder, bool removeItself)
{
    if (folder.empty())
        return;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        struct stat st;
        if (removeItself && lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            unlink(folder.c_str());
        return;
    }
    emptyFolder(fd);
    if (removeItself)
        rmdir(folder.c_str());
}

} // namespace ZoPlatform
