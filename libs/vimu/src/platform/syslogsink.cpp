// syslog behind the log's event-log sink.
#include "platform/syslogsink.h"

#include <string>
#include <syslog.h>

namespace Vimu::Platform {

namespace {

class SyslogSink : public EventLogSink {
public:
    ~SyslogSink() override { close(); }

    void open(const String& source) override
    {
        // openlog keeps the pointer, so the name must live as long as the log is open.
        zIdent.assign(source.isEmpty() ? "" : source.utf8());
        openlog(zIdent.c_str(), LOG_PID, LOG_USER);
        zOpen = true;
    }

    void report(int type, const String& text) override
    {
        if (!zOpen)
            return;
        int priority = LOG_INFO;
        if (type == OutLog::ltError)
            priority = LOG_ERR;
        else if (type == OutLog::ltWarning)
            priority = LOG_WARNING;
        // The text is data, never a format.
        syslog(priority, "%s", text.isEmpty() ? "" : text.utf8());
    }

    void close() override
    {
        if (zOpen)
            closelog();
        zOpen = false;
    }

private:
    std::string zIdent;
    bool zOpen = false;
};

} // namespace

std::unique_ptr<EventLogSink> makeSyslogSink()
{
    return std::make_unique<SyslogSink>();
}

} // namespace Vimu::Platform
