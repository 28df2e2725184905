#include <pysession_p.h>

#include "apppylogon.h"

#include "apppyhost.h"

#include <pyplugins.h>
#include <pysession.h>

#include <vimu/log.h>

void pythonLogon(const std::function<void(const QString&, const Vimu::Error&)>& warn)
{
    PyPlugins* registry = pythonPlugins();
    if (!registry || registry->arePluginsDisabled())
        return;
    bool inUse = false;
    for (const QVariant& id : registry->loadList()) {
        if (!id.toString().startsWith(QStringLiteral("costrivane#+#")))
            inUse = true;
    }
    if (!inUse)
        return;
    try {
        if (PySession::hasLogonHook())
            pySession()->logonGuarded();
    } catch (const Vimu::Error& e) {
        if (warn)
            warn(QStringLiteral("Python logon"), e);
        else
            Vimu::printWarning(e, Vimu::String("Python logon"));
    }
}
