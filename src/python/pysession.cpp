#include "pysession.h"

#include "pyerrors.h"
#include "pyevent.h"
#include "pyguard.h"
#include "pyhost.h"
#include "pyloader.h"
#include "pyplugins.h"
#include "pysession_p.h"
#include "pysupport.h"
#include "pytext_p.h"

#include <vimu/log.h>

#include <QAction>
#include <QDir>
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

// The hook modules of a package and the functions bound in them, in load order.
struct HookModule {
    const char* module;
    QStringList functions;
};

const QList<HookModule>& hookModules()
{
    static const QList<HookModule> modules = {
        {"event", {"before_event", "after_event", "error_event"}},
        {"menu", {"init_menu"}},
        {"action", {"init_actions"}},
        {"logon", {"logon"}},
        {"logoff", {"logoff"}},
        {"file_open", {"file_open"}},
        {"gui", {"init_panels"}},
    };
    return modules;
}

const QString frontEndId = QStringLiteral("PYTHON_FRONT_UID");

} // namespace

[[noreturn]] void throwPythonError()
{
    Vimu::Error error;
    pythonErrorToError(error, false);
    throw error;
}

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

    for (const QPointer<QObject>& window : std::as_const(pluginWindows))
        delete window.data();
    pluginWindows.clear();

    removeCallbacks(callbacks.keys());

    if (Py_IsInitialized() && logFile)
        restoreStandardStreams();
}

void PySession::loadModules()
{
    Vimu::printInfo("Python modules is loading...");
    if (redirectPythonOutput)
        redirectOutputToLog();
    PyGuard guard;
    // Packages may have been installed or replaced since the last load. The import system
    // keeps folder listings until a folder's change time moves, and two changes within one
    // clock tick leave it unmoved: without this the newest package may not be found.
    if (PyObject* importlib = PyImport_ImportModule("importlib")) {
        PyObject* done = PyObject_CallMethod(importlib, "invalidate_caches", nullptr);
        if (!done)
            warnPythonError(Vimu::String("Python import caches"));
        Py_XDECREF(done);
        Py_DECREF(importlib);
    } else {
        warnPythonError(Vimu::String("Python import caches"));
    }
    // Plug-ins build their windows with PyQt6 widgets.
    if (PyObject* sip = PyImport_ImportModule("PyQt6.sip")) {
        Py_DECREF(sip);
    } else {
        Vimu::Error error;
        pythonErrorToError(error, true);
        Vimu::printWarning(error, "PyQt6.sip");
    }

    delete actionMapper;
    actionMapper = new QSignalMapper();
    connect(actionMapper, SIGNAL(mappedObject(QObject*)), this, SLOT(actionTrigger(QObject*)), Qt::UniqueConnection);

    QVariantList ids = pyPlugins().loadList();
    if (ids.isEmpty())
        ids.append(frontEndId);

    QStringList eventNames{QStringLiteral("EventError")};
    for (const EventClasses& classes : std::as_const(eventClasses))
        eventNames << classes.first << classes.second;
    eventNames.removeDuplicates();
    systemPackage = new PyModules(PyModules::systemId);
    systemPackage->addModule(QStringLiteral("pellora.events"), eventNames);

    for (const QVariant& id : std::as_const(ids)) {
        if (!pyPlugins().isPluginEnabled(id) && id != QVariant(frontEndId))
            continue;
        // Only an absolute folder goes on the search path: a relative one would load code
        // from whatever the current folder is.
        const QString folder = pyPlugins().pluginText(id);
        if (!QDir::isAbsolutePath(folder)) {
            Vimu::printWarning(Vimu::String("Plug-in %1 is not loaded: its folder '%2' is not an absolute path")
                                   .a(toVimu(id.toString()))
                                   .a(toVimu(folder)));
            continue;
        }
        loadPackage(id);
    }
    Vimu::printInfo("Python modules  has been loaded...");
}

void PySession::loadPackage(const QVariant& id)
{
    PyGuard guard;
    const QString key = id.toString();
    auto* record = new PyModules(key);
    // Module-level code of the plug-in runs during the imports and sees its own package.
    setCurrentPlugin(record);
    for (const HookModule& hook : hookModules())
        record->addModule(QString::fromLatin1(hook.module), hook.functions);

    QStringList keys = actionKeys.values();
    for (const PyTimerRecord& timer : std::as_const(timers))
        keys << timer.key;
    for (const QString& callableKey : std::as_const(keys)) {
        if (QVariant(callableKey.section(QLatin1Char('|'), 0, 0)) == id)
            splitCallablePath(callableKey, *record);
    }

    delete packages.take(key);
    packages.insert(key, record);
    setCurrentPlugin(nullptr);
}

PyModules* PySession::enterPlugin(const QVariant& id, PySearchPath& searchPath)
{
    const QString folder = pyPlugins().pluginText(id);
    loadPackage(id);
    searchPath.setFirst(folder);
    setCurrentPlugin(packages.value(id.toString()));
    return currentPlugin();
}

void PySession::reloadPluginModules()
{
    PyGuard guard;
    for (PyModules* record : std::as_const(packages))
        record->reloadPluginModules();
}

void PySession::actionTrigger(QObject* object)
{
    if (QAction* action = qobject_cast<QAction*>(object))
        runPluginAction(action->data().toString());
}
