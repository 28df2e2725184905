// File work of the log writer: its folder, its files, their rotation and sweeping, and
// writing whole lines to descriptors. General file helpers (folder trees, renames that do
// not replace, whole writes) are the file-system layer's, in platform/fsys.h.
//
// Log files are opened without following a symbolic link in the last component and are
// created 0600; the folders the log makes are 0700. Failures return false or -1 with errno
// set; the caller wraps them into its errors.
#pragma once

#include <cstdint>
#include <string>

namespace Vimu::Platform {

// Opens (creating, mode 0600) a log file for appending; emptied when truncate is set.
// Anything but a regular file is refused (EINVAL), without blocking on a FIFO.
int openLogFile(const std::string& path, bool truncate);
// The controlling terminal for writing (the CONOUT$ of the system outputs).
int openConsoleOut();
// Whether two paths name the same existing place; plain text comparison when either does
// not resolve.
bool sameRealPath(const std::string& a, const std::string& b);

// Size of an open file; -1 on failure.
int64_t fileSize(int fd);
// Deletes the regular files of `dir` (not its sub-folders) whose names end with `suffix`
// and whose last write is more than `maxAgeSeconds` ago. Links and other entries are left
// alone; any failure ends the sweep quietly.
void sweepFiles(const std::string& dir, const std::string& suffix, double maxAgeSeconds);
bool fileExists(const std::string& path);

// A close-on-exec duplicate of `fd` that a zero-length write accepts; -1 when `fd` is
// closed or not writable.
int dupWritable(int fd);
// A close-on-exec duplicate; -1 on failure.
int dupFd(int fd);
void closeFd(int& fd);

// Points descriptors 1 and 2 at `target`, keeping duplicates of the old ones in the
// saved descriptors; C stdio is flushed first. Nothing changes on failure.
bool redirectStdStreams(int target, int& savedOut, int& savedErr);
// Puts descriptors 1 and 2 back from the saved ones and closes those (sets them to -1).
void restoreStdStreams(int& savedOut, int& savedErr);

} // namespace Vimu::Platform
