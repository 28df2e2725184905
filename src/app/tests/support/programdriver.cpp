#include "support/programdriver.h"

#include "application.h"

#include <QApplication>
#include <QDir>
#include <QQuickWindow>
#include <QTimer>
#include <QWidget>

namespace {

ProgramDriver* driver = nullptr;

void startDriver()
{
    if (!driver)
        return;
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer] {
        if (!driver || driver->steps.isEmpty()) {
            timer->stop();
            return;
        }
        if (!driver->steps.first().ready())
            return;
        const ProgramDriver::Step step = driver->steps.takeFirst();
        // Acting from a fresh turn keeps this poll alive while the step runs a nested loop.
        QTimer::singleShot(0, qApp, step.act);
    });
    timer->start(50);
}
Q_COREAPP_STARTUP_FUNCTION(startDriver)

} // namespace

int runDriven(const ProgramEnv& env, ProgramDriver& d, const QStringList& extra)
{
    driver = &d;
    const int code = env.runInProcess(QStringList{QStringLiteral("--keep")} + extra);
    driver = nullptr;
    return code;
}

DLoginQml* loginWindow()
{
    return theApplication ? theApplication->loginWindow() : nullptr;
}

bool loginWindowShown()
{
    DLoginQml* login = loginWindow();
    return login && login->window() && login->window()->isVisible();
}

bool mainWindowShown()
{
    return theApplication && theApplication->mainWindow() && theApplication->mainWindow()->isVisible();
}

void saveScreenshot(const QImage& image, const QString& name)
{
    QDir().mkpath(QStringLiteral(PELLORA_SCREENSHOTS));
    if (!image.isNull())
        image.save(QDir(QStringLiteral(PELLORA_SCREENSHOTS)).filePath(name));
}
