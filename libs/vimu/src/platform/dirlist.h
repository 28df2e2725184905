// Folder listing behind Vimu::ScanDir (the FindFirstFileW / FindNextFileW records): one
// pass over a folder that gives every entry with its kind, size, times and Windows
// attribute bits, and the folder's own identity.
//
// The functions never throw: they return 0 or an errno value, and the caller builds its
// Vimu::Error from that.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Vimu::Platform {

struct DirEntry {
    // The name's bytes as the file system holds them.
    std::string name;
    // A folder, or a link to one (then with the reparse-point bit too).
    bool isDir = false;
    // ScanFile::Attributes bits.
    std::uint32_t attributes = 0;
    std::int64_t size = 0;
    // File times: 100 ns units since 1601-01-01 UTC.
    std::uint64_t accessTime = 0;
    std::uint64_t writeTime = 0;
};

struct DirListing {
    // Of the folder itself (links followed), to tell a folder met again.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // In the order the system gives them, without "." and "..".
    std::vector<DirEntry> entries;
};

// Links are followed for the folder and described by their targets for the entries; a
// link whose target is missing is a file of its own. An entry that vanishes while the
// folder is read is left out.
int listDir(const char* path, DirListing& out);

} // namespace Vimu::Platform
