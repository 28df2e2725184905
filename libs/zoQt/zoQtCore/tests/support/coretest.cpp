// Shared set-up of the tests of the widget library's Qt-Core part.
#include "support/coretest.h"

#include "zovalues.h"

#include <vimu/path.h>
#include <vimu/vimu.h>

#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>

namespace ZoCoreTest {

namespace {

QTemporaryDir& configFolder()
{
    static QTemporaryDir folder;
    return folder;
}

} // namespace

QCoreApplication* app()
{
    static QCoreApplication* application = [] {
        Vimu::init();
        Vimu::Path::setUserLocalConfigDir(toVimuString(configFolder().path()));
        static int argc = 1;
        static char name[] = "pellora";
        static char* argv[] = {name, nullptr};
        // Lives until the process ends, as the program's does.
        return new QCoreApplication(argc, argv);
    }();
    return application;
}

QString configDir()
{
    app();
    return configFolder().path();
}

void spin(int msec)
{
    QDeadlineTimer deadline(msec);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
}

bool waitFor(const std::function<bool()>& condition, int msec)
{
    QDeadlineTimer deadline(msec);
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

} // namespace ZoCoreTest
