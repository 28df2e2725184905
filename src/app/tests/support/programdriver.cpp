#include "support/programdriver.h"

#include "application.h"
#include "processentry.h"

#include <QApplication>
#include <QDir>
#include <QQuickWindow>
#include <QTimer>
#include <QWidget>

#include <vector>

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
    env.apply();
    QStringList args = env.arguments(QStringList{QStringLiteral("--keep")} + extra);
    args.prepend(QStringLiteral("pellora"));
    std::vector<QByteArray> bytes;
    for (const QString& a : args)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    driver = &d;
    const int code = runProgram(static_cast<int>(bytes.size()), argv.data());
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
