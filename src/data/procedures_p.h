// The catalogue procedures whose answers the task cache stores and whose edits it sends, by
// number: one list for the receivers and the Gantt cache, so that a procedure has one name.
#pragma once

namespace procedures {

constexpr int serverTimes = 4;
constexpr int assignUsersProcedure = 136;
constexpr int pageTasks = 470;
constexpr int planTasks = 476;
constexpr int taskRefresh = 500;
constexpr int topTasks = 501;
constexpr int taskRows = 507;
constexpr int tagColumn = 508;
constexpr int tagColumn2 = 509;
constexpr int tagColumn3 = 510;
constexpr int taskDescriptions = 511;
constexpr int projectDump = 530;
constexpr int statusDump = 531;
constexpr int projects = 532;
constexpr int projectLinks = 533;
constexpr int taskByReference = 535;
constexpr int taskLinks = 536;
constexpr int setOffset = 537;
constexpr int setStop = 538;
constexpr int setDuration = 539;
constexpr int linkAdd = 540;
constexpr int linkDelete = 541;
constexpr int linkSums = 551;
constexpr int statusDates = 556;
constexpr int linkColumn = 559;
constexpr int refColumn = 560;
constexpr int taskRowsShown = 561;
constexpr int userNotes = 562;
constexpr int checkColumn = 563;
constexpr int eventList = 600;
constexpr int eventListChildren = 601;
constexpr int eventListLinks = 602;
constexpr int eventQuery = 603;
constexpr int eventLikes = 614;
constexpr int attachmentsOfMessages = 700;
constexpr int attachQuery = 701;
constexpr int weekList = 10100;
constexpr int assignedPlanList = 10103;
constexpr int weekLists = 10104;

} // namespace procedures
