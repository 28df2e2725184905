#include "pysession.h"

#include "pyerrors.h"
#include "pyevent.h"
#include "pyguard.h"
#include "pyhost.h"
#include "pypackage.h"
#include "pysupport.h"
#include "pytext_p.h"

#include <vimu/log.h>

#include <QAction>
#include <QSignalMapper>

namespace {

struct EventKind {
    int code;
    const char* before;
    const char* after;
};

// The operations that announce themselves to plug-ins. Codes 120 and 122 are not used.
constexpr EventKind eventKinds[] = {
    {0, "TestEvent", "TestEvent"},
    {1, "BeforeEventCreationOfMessage", "AfterEventCreationOfMessage"},
    {10, "BeforeEventChangingOfMessage", "AfterEventChangingOfMessage"},
    {12, "BeforeEventChangingOfMessagesHashtags", "AfterEventChangingOfMessages"},
    {13, "BeforeEventChangingOfMessages", "AfterEventChangingOfMessages"},
    {14, "BeforeEventChangingOfMessages", "AfterEventChangingOfMessages"},
    {100, "BeforeEventCreationOfTask", "AfterEventCreationOfTask"},
    {110, "BeforeEventChangingOfTasks", "AfterEventChangingOfTasks"},
    {111, "BeforeEventChangingOfTasks", "AfterEventChangingOfTasks"},
    {112, "BeforeEventChangingOfTasks", "AfterEventChangingOfTasks"},
    {113, "BeforeEventChangingOfTasks", "AfterEventChangingOfTasks"},
    {114, "BeforeEventChangingOfTasks", "AfterEventChangingOfTasks"},
    {115, "BeforeEventChangingOfTasks", "AfterEventChangingOfTasks"},
    {116, "BeforeEventChangingOfTasks", "AfterEventChangingOfTasks"},
    {117, "BeforeEventChangingOfTasks", "AfterEventChangingOfTasks"},
    {118, "BeforeEventChangingOfTasksAllocated", "AfterEventChangingOfTasks"},
    {119, "BeforeEventChangingOfTasks", "AfterEventChangingOfTasks"},
    {121, "BeforeEventChangingOfTasksTag", "AfterEventChangingOfTasksTag"},
    {123, "BeforeEventChangingOfTasks", "AfterEventChangingOfTasks"},
    {124, "BeforeEventChangingOfTasksHashtags", "AfterEventChangingOfTasks"},
    {125, "BeforeEventChangingOfTasks", "AfterEventChangingOfTasks"},
    {126, "BeforeEventChangingOfTasksChecks", "AfterEventChangingOfTasks"},
    {127, "BeforeEventChangingOfTasksChecksValues", "AfterEventChangingOfTasks"},
    {128, "BeforeEventChangingOfTasksChecksValues", "AfterEventChangingOfTasks"},
    {1010, "BeforeEventChangingOfAttachmentsHashtags", "AfterEventChangingOfAttachments"},
    {1011, "BeforeEventChangingOfAttachments", "AfterEventChangingOfAttachments"},
    {1100, "EventManageOfTasks", "EventManageOfTasks"},
    {1101, "EventManageOfTasks", "EventManageOfTasks"},
    {1200, "BeforeEventChangingOfMessage", "AfterEventChangingOfMessage"},
};

} // namespace

PySession::PySession() : QObject(nullptr), menuSlots(4, nullptr)
{
    actionMapper = new QSignalMapper();
    connect(actionMapper, SIGNAL(mappedObject(QObject*)), this, SLOT(actionTrigger(QObject*)), Qt::UniqueConnection);
    setObjectName("PySession");

    {
        PyGuard guard;
        if (!pyImportDateTimeApi()) {
            Vimu::Error error;
            pythonErrorToError(error, false);
            Vimu::printError(error, "Python date and time interface");
        }
    }

    for (const EventKind& kind : eventKinds)
        eventClasses.insert(kind.code, {QString::fromLatin1(kind.before), QString::fromLatin1(kind.after)});

    // Before any plug-in code can run: module-level code may call the plug-in API, which
    // sends its queries through this receiver.
    querySender = pyHost().newQueryReceiver(this);
    if (!querySender)
        querySender = new QObject(this);
    querySender->setObjectName("senderPySession");
}

PySession::~PySession()
{
    PyGuard guard;

    for (auto it = timers.cbegin(); it != timers.cend(); ++it)
        killTimer(it.key());
    timers.clear();

    if (currentPlugin() == systemPackage || packages.values().contains(currentPlugin()))
        setCurrentPlugin(nullptr);
    qDeleteAll(packages);
    packages.clear();
    delete systemPackage;
    systemPackage = nullptr;

    delete actionMapper;
    actionMapper = nullptr;

    qDeleteAll(menuSlots);
    menuSlots.clear();

    actionKeys.clear();

    while (!pendingEvents.isEmpty())
        delete pendingEvents.take(pendingEvents.begin().key());

    qDeleteAll(pluginWindows);
    pluginWindows.clear();

    for (const PyCallbackRecord& record : std::as_const(callbacks))
        Py_XDECREF(record.callable);
    callbacks.clear();

    if (Py_IsInitialized() && logFile)
        restoreOutput();
}

void PySession::loadModules()
{
    Vimu::printInfo("Python modules is loading...");
    {
        PyGuard guard;
        // Plug-ins build their windows with PyQt6 widgets.
        PyObject* sip = PyImport_ImportModule("PyQt6.sip");
        if (sip) {
            Py_DECREF(sip);
        } else {
            Vimu::Error error;
            pythonErrorToError(error, true);
            Vimu::printWarning(error, "PyQt6.sip");
        }
    }
    Vimu::printInfo("Python modules  has been loaded...");
}

void PySession::actionTrigger(QObject* object)
{
    if (QAction* action = qobject_cast<QAction*>(object))
        runPluginAction(action->data().toString());
}

void PySession::runPluginAction(const QString& key)
{
    // No plug-in package is loaded yet, so no action has a function bound to it.
    Vimu::printDebug(2, Vimu::String("No plug-in function is bound to %1").a(toVimu(key)));
}

void PySession::restoreOutput()
{
    PySys_SetObject("stdout", PySys_GetObject("__stdout__"));
    PySys_SetObject("stderr", PySys_GetObject("__stderr__"));
    Py_CLEAR(logFile);
}
