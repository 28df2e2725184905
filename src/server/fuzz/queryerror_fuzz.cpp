// How a query sender reads the server's error texts for the user: the message and the error
// number ("msg--<message>#<number>--"), "#1" for an ended session, and what reaches the error
// box. Any text gives a message taken from the text itself without a "#" past its start, a
// number of -1 or more, and either the box (message and the whole text) or, for number 1,
// the re-login without a box.

#include "engine/queryerrors.h"
#include "engine/querysender.h"
#include "engine/requesthooks.h"
#include "engine/vimuqt.h"

#include <zostatistics.h>

#include <vimu/path.h>
#include <vimu/vimu.h>

#include <QDir>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

struct Shown {
    int boxes = 0;
    int relogins = 0;
    QString message;
    QString detail;
};

Shown shown;

class Application : public CSql::ApplicationHooks {
public:
    void setOnlineState(bool) override {}
    void startPanelTimers() override {}
    void stopPanelTimers() override {}
    void relogin() override { ++shown.relogins; }
    bool isLoggingIn() override { return false; }
    void failSignIn(const Vimu::Error&) override { std::abort(); }
};

void setUp()
{
    static bool done = [] {
        Vimu::init(true);
        const QString folder = QDir::tempPath() + QStringLiteral("/queryerror_fuzz");
        QDir().mkpath(folder);
        Vimu::Path::setUserLocalConfigDir(qStringToVimuString(folder));
        // Counting every number the inputs bring would only grow the document.
        setStatisticsEnabled(*usageStatistics(), false);
        static Application application;
        CSql::setApplicationHooks(&application);
        CSql::setErrorBox([](const QString&, const QString& message, const QString& detail) {
            ++shown.boxes;
            shown.message = message;
            shown.detail = detail;
        });
        return true;
    }();
    (void)done;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    setUp();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const CSql::ServerErrorText read = CSql::readServerError(text);
    check(read.number >= -1);
    check(text.contains(read.message));
    check(read.message.indexOf(QLatin1Char('#')) <= 0);
    if (!text.contains(QLatin1String("msg--")) && !text.contains(QLatin1String("#1")))
        check(read.number == -1);

    const Vimu::Error error(Vimu::Error::codeSQLExecError, qStringToVimuString(text));
    const QString full = vimuStringToQString(error.msg());
    const CSql::ServerErrorText again = CSql::readServerError(full);
    shown = Shown();
    CSql::QuerySender::showQueryError(error, false);
    check(!CSql::errorBoxShowing);
    if (again.sessionEnded()) {
        check(shown.boxes == 0 && shown.relogins == 1);
    } else {
        check(shown.boxes == 1 && shown.relogins == 0);
        check(shown.message == again.message);
        check(shown.detail == full);
    }
    return 0;
}
