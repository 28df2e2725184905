// The system calls behind the Python output redirection, in one place.
#pragma once

#include <QByteArray>

namespace PyPlatform {

// Standard output and standard error both go to a terminal.
bool consoleAttached();
// The descriptor is open in this process.
bool descriptorOpen(int fd);
// Opens the file for writing, emptied, created with owner-only access; a symbolic link or
// anything but a regular file at the path is refused. The descriptor (closed on exec), or
// -1 with errno set.
int openPrivateFile(const QByteArray& path);

} // namespace PyPlatform
