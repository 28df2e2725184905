// The catalogue procedures of the Gantt queries and edits, and the keyed lookups they use.
#pragma once

#include "procedures_p.h"

namespace gantt {

using namespace procedures;

// Keyed lookups of the server interface: the cluster of a project, of a task.
constexpr int projectObject = 16;
constexpr int taskObject = 17;

} // namespace gantt
