#include "appplugindownloads.h"

#include <ifaceDurno/ifacedurno.h>
#include <pyplugins.h>

#include <vimu/log.h>

AppPluginDownloads::AppPluginDownloads(IFaceDurno* storage)
{
    attach(storage);
}

void AppPluginDownloads::requestPackage(int requestId, const QString& hashText)
{
    if (!owner()) {
        Vimu::printError(Vimu::String("Plugin package download without a storage client"));
        return;
    }
    owner()->downloadPlugin(requestId, hashText, this);
}

void AppPluginDownloads::downloadFinished(int requestId, const QString& hashText, const QString& path)
{
    pyPlugins().downloadFinished(requestId, hashText, path);
}
