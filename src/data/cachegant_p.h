// The catalogue procedures of the Gantt queries and edits, and the keyed lookups they use.
#pragma once

namespace gantt {

constexpr int serverTimes = 4;
constexpr int assignUsersProcedure = 136;
constexpr int taskRows = 507;
constexpr int tagColumn = 508;
constexpr int tagColumn2 = 509;
constexpr int taskDescriptions = 511;
constexpr int projectDump = 530;
constexpr int statusDump = 531;
constexpr int projectLinks = 533;
constexpr int taskLinks = 536;
constexpr int setOffset = 537;
constexpr int setStop = 538;
constexpr int setDuration = 539;
constexpr int linkAdd = 540;
constexpr int linkDelete = 541;
constexpr int linkSums = 551;
constexpr int weekList = 10100;
constexpr int assignedPlanList = 10103;
constexpr int weekLists = 10104;
// Keyed lookups of the server interface: the cluster of a project, of a task.
constexpr int projectObject = 16;
constexpr int taskObject = 17;

} // namespace gantt
