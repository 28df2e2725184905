// The process environment block (GetEnvironmentStringsW): a copy of the entries of
// `environ`, each "name=value" as the process holds it.
#pragma once

#include <string>
#include <vector>

namespace Vimu::Platform {

std::vector<std::string> environmentEntries();

} // namespace Vimu::Platform
