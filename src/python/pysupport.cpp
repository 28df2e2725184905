#include "pysupport.h"

#include "pyhost.h"
#include "pyloader.h"
#include "pyplugins.h"
#include "pytext_p.h"

#include <vimu/log.h>

#include <datetime.h>

#include <algorithm>

namespace {

PyModules* runningPlugin = nullptr;
PyDateTime_CAPI* dateTimeApi = nullptr;

} // namespace

PyModules* currentPlugin()
{
    return runningPlugin;
}

void setCurrentPlugin(PyModules* package)
{
    runningPlugin = package;
}

Vimu::String describeCurrentPlugin(const Vimu::String& message)
{
    if (!runningPlugin)
        return message;
    const QString name = pyPlugins().pluginPackageName(runningPlugin->pluginId());
    if (name.isEmpty())
        return message;
    Vimu::String text("Plugin package name: ");
    text << toVimu(name) << "(path " << toVimu(pyPlugins().pluginText(runningPlugin->pluginId())) << ")";
    if (!message.isEmpty())
        text << ": " << message;
    return text;
}

int pyCurrentCluster()
{
    const QList<int> keys = pyHost().clusterKeys();
    const int fallback = keys.isEmpty() ? -1 : *std::min_element(keys.begin(), keys.end());
    if (!runningPlugin) {
        Vimu::printError("Current module is not defined");
        return fallback;
    }
    const QVariant universe = pyPlugins().pluginUniverse(runningPlugin->pluginId());
    if (universe.isNull()) {
        Vimu::printError(Vimu::String("Current module universe is not defined: %1")
                             .a(toVimu(runningPlugin->pluginId())));
        return fallback;
    }
    return pyHost().serverClusterOf(PyHost::KindUniverse, universe);
}

std::int64_t checkIdFromPlugin(std::int64_t id, int cluster)
{
    return pyHost().fromServerId(PyHost::KindCheckItem, cluster, QVariant(qlonglong(id))).toLongLong();
}

std::int64_t checkIdToPlugin(std::int64_t id)
{
    return pyHost().toServerId(PyHost::KindCheckItem, QVariant(qlonglong(id))).toLongLong();
}

bool pyImportDateTimeApi()
{
    if (!dateTimeApi)
        dateTimeApi = static_cast<PyDateTime_CAPI*>(PyCapsule_Import(PyDateTime_CAPSULE_NAME, 0));
    return dateTimeApi != nullptr;
}

PyObject* pyFromDateTime(const QDateTime& value)
{
    if (value.isNull())
        Py_RETURN_NONE;
    if (!pyImportDateTimeApi())
        return nullptr;
    const QDate date = value.date();
    const QTime time = value.time();
    return dateTimeApi->DateTime_FromDateAndTime(date.year(), date.month(), date.day(), time.hour(), time.minute(),
                                                 time.second(), time.msec() * 1000, Py_None,
                                                 dateTimeApi->DateTimeType);
}
