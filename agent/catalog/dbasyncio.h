// The IO store: one row per asynchronous copy or move between storage roots, so that a
// client can ask for the status of an operation by id after its job is gone. Rows older
// than seven days go at the next new operation; operations still running when the agent
// stopped read "Interrupted" once the dispatcher has called interruptPending.
#pragma once

#include "catalog/dbstore.h"

#include <vimu/path.h>
#include <vimu/string.h>
#include <vimu/table.h>

#include <cstdint>

namespace Durnavel {

class DBAsyncIO : public DBStore {
public:
    static constexpr int version = 1;
    static constexpr double keepSeconds = 3600.0 * 24 * 7;

    // WAL, no synchronous writes; every failure of the open carries the path.
    DBAsyncIO(const Vimu::Path& path, double busyTimeout = 30.0);
    ~DBAsyncIO();

    // Running rows (status 0) become status 2 with the error "Interrupted".
    void interruptPending();
    // Drops rows older than seven days, adds a running row, returns its id.
    std::int64_t ioNew();
    // Columns id, error, created, status, progress (always 0); zero or one row.
    Vimu::TableRef ioRecord(std::int64_t id);
    // A missing id changes nothing.
    void ioSetStatus(std::int64_t id, std::int32_t status, const Vimu::String& error);
    // The same for a row still running (status 0) only: a finished row keeps its outcome.
    void ioSetStatusIfRunning(std::int64_t id, std::int32_t status, const Vimu::String& error);

private:
    Vimu::StatementVectorRef zRecord;
    Vimu::StatementVectorRef zNew;
};

} // namespace Durnavel
