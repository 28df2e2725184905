#include "pyguard.h"

#include <vimu/log.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <thread>
#include <utility>
#include <vector>

namespace {

int guardDepth = 0;
PyThreadState* startThreadState = nullptr;
std::thread::id interpreterThread;
std::vector<std::function<void()>> postponed;
bool drainQueued = false;

void runPostponed()
{
    drainQueued = false;
    if (guardDepth > 0)
        return; // the end of that call queues the run again
    std::vector<std::function<void()>> operations;
    operations.swap(postponed);
    for (auto& operation : operations)
        operation();
}

void queuePostponed()
{
    if (postponed.empty() || drainQueued)
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        runPostponed();
        return;
    }
    drainQueued = true;
    QMetaObject::invokeMethod(app, runPostponed, Qt::QueuedConnection);
}

} // namespace

PyGuard::PyGuard() : zState(PyGILState_UNLOCKED), zLocked(Py_IsInitialized() != 0)
{
    if (interpreterThread != std::thread::id() && std::this_thread::get_id() != interpreterThread)
        vimuDbgReport(false, __FILE__, __LINE__, "Python is entered from a thread other than the GUI thread", nullptr);
    if (zLocked)
        zState = PyGILState_Ensure();
    ++guardDepth;
}

PyGuard::~PyGuard()
{
    --guardDepth;
    if (zLocked)
        PyGILState_Release(zState);
    if (guardDepth == 0)
        queuePostponed();
}

int PyGuard::depth()
{
    return guardDepth;
}

bool PyGuard::postponeWhileBusy(std::function<void()> operation)
{
    if (guardDepth == 0)
        return false;
    postponed.push_back(std::move(operation));
    return true;
}

void pyReleaseAfterStart()
{
    interpreterThread = std::this_thread::get_id();
    startThreadState = PyEval_SaveThread();
}

void pyReacquireForFinalize()
{
    if (startThreadState)
        PyEval_RestoreThread(startThreadState);
    startThreadState = nullptr;
}
