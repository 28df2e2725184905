// The system-log copy of log lines: syslog, with the source name as its identity.
#pragma once

#include <vimu/outlog.h>

#include <memory>

namespace Vimu::Platform {

std::unique_ptr<EventLogSink> makeSyslogSink();

} // namespace Vimu::Platform
