// Opening files of the program's own folders without ever following a symbolic link at the
// last step, so that a link planted under a name the program is about to write cannot send
// the write elsewhere.
#pragma once

#include <string>

namespace ZoPlatform {

enum class OpenHow { Read, Replace, CreateNew };

// A descriptor (close-on-exec) or -1 with errno set: ELOOP for a link, EEXIST when
// CreateNew finds the name taken. Files made here are readable and writable by the owner.
int openNoFollow(const std::string& path, OpenHow how);

} // namespace ZoPlatform
