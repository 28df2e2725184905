// The process environment block.
#include "platform/environ.h"

extern char** environ;

namespace Vimu::Platform {

std::vector<std::string> environmentEntries()
{
    // Copied at once: the block belongs to the C library and changes with setenv.
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry)
        entries.emplace_back(*entry);
    return entries;
}

} // namespace Vimu::Platform
