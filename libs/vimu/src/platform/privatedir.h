// Folders that only this user may enter: the per-user folders the library makes under the
// temporary or runtime folder (log files, termination FIFOs). A shared temporary folder
// lets anyone create names in it, so a folder found there is used only when it is a real
// folder (not a link) owned by this user and closed to everyone else.
#pragma once

#include <string>

namespace Vimu::Platform {

// $TMPDIR, or /tmp when it is unset or empty.
std::string tempDir();

// Makes `path` with mode 0700 when missing (its parent must exist) and checks it: a folder,
// not a symbolic link, owned by the effective user. Group and other access bits of a folder
// of ours are removed. False with errno set (ENOTDIR, EPERM...) when it cannot be used.
bool ensurePrivateDir(const std::string& path);

// "<parent>/<name>-<uid>": the per-user form of a folder with a fixed name.
std::string perUserDirName(const std::string& parent, const std::string& name);

} // namespace Vimu::Platform
