// The task row: one row of the server's task query as the cache manager keeps it, and the
// readers of its dates.
//
// Day values are fractional days since 2000-01-01 00:00 UTC, the epoch of the base library's
// time stamps. A pinned start or finish (columns 26 and 27) wins over the planned start and
// duration (22 and 23):
//
//     taskStartDays(row);     // column 26, else 22
//     taskFinishDays(row);    // column 27, else 22 + 23
//     taskStartTime(row);     // the start as a local date-time, rounded to the minute
//
// Rows from the server have 40 columns; a shorter row (an older server, a hand-made row) reads
// its missing columns as null, and a reader that then has nothing to go on gives its neutral
// value (a null date-time, -2, an empty list). GUI thread only, like the rows.
#pragma once

#include "rowcache.h"

#include <QDateTime>
#include <QStringList>
#include <QVariant>

namespace TaskCol {
enum : int {
    Mtm = 0,
    Id = 1,
    ParentId = 2,
    Name = 4,
    Path = 5,
    Activity = 7,
    Progress = 12,
    Planned = 13,
    UsersApproved = 15,
    Flags = 17,
    Modified = 20,
    Assignees = 21,
    Start = 22,
    Duration = 23,
    Project = 24,
    Rights = 25,
    PinnedStart = 26,
    PinnedFinish = 27,
    Budget = 28,
    ResourcesApproved = 35,
    BaseStatus = 36,
    Status = 37,
    States = 38,
    Order = 39,
    Count = 40
};
}

// The flag word's bits that the caches and proxies read.
namespace TaskFlag {
enum : int {
    HasSubtasks = 32,
    Subscribed = 39,
    SummedProgress = 59,
    CannotDo = 60,
    Reference = 61,
};
}

// Whether the row holds the column (null or not).
inline bool taskRowHas(const RowRef& row, int column)
{
    return ~row && column >= 0 && column < row->size();
}
// The 64-bit flag word (column 17); 0 for a row without it.
quint64 taskFlags(const RowRef& row);
inline bool taskFlag(const RowRef& row, int bit)
{
    return bit >= 0 && bit < 64 && ((taskFlags(row) >> bit) & 1u) != 0;
}

double taskStartDays(const RowRef& row);
double taskFinishDays(const RowRef& row);
// Null when the row lacks the columns the day value comes from.
QDateTime taskStartTime(const RowRef& row);
QDateTime taskFinishTime(const RowRef& row);
// The finish as seconds since 1970, rounded to the minute as taskFinishTime rounds it, without
// the cost of a local date-time: for orderings. The rounding reads the UTC second, which is the
// local one in every zone whose offset is whole minutes (all in use since the 1970s). The
// lowest number when the row has no finish.
qint64 taskFinishMinute(const RowRef& row);
// A day count as the local date-time of that instant, rounded to the minute; null when the
// count is no moment.
QDateTime dateTimeFromDays(double days);

// The user ids of an assignee text: split at ";", each part trimmed, empty parts dropped.
QStringList splitAssignees(const QString& text);
// The status that column 38 names: the id of its one "hex:hex" reference. False when the text
// holds none or more than one; a first field that is not hexadecimal reads as 0.
bool statusReferenceOf(const QString& states, qint64* statusId);
