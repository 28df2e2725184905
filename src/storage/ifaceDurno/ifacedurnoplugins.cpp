// Plug-in packages: downloaded by content hash from the configured data storage into the
// folder "Pellora-plugins", and handed to the asking object when they have arrived.
#include "ifaceDurno/ifacedurno.h"

#include "ifaceDurno/durnoobject.h"
#include "ifaceDurno/hashtext.h"

#include "engine/vimuqt.h"

#include <mainconf.h>

#include <vimu/log.h>

using Vimu::String;

void IFaceDurno::downloadPlugin(int pluginId, const QString& hashText, DurnoObject* listener)
{
    try {
        if (!client)
            throw Vimu::Error(Vimu::Error::codeNetConnOffline, qStringToVimuString(tr("Durnavel is disconnected")));
        if (!client->isConnected())
            throw Vimu::Error(Vimu::Error::codeNetConnOffline,
                              qStringToVimuString(tr("Pellora is disconnected from Durnavel")));
        const String site = conf()->storageDataUrl.xGet();
        if (site.isEmpty())
            throw Vimu::Error(Vimu::Error::codeInvalidArgument, String("Site for download plugin no set"));
        const tcrypt::Hash hash = hashFromText(qStringToVimuString(hashText));
        const String path("Pellora-plugins");
        client->requestTransfer(IDurno::ioDownloads, hash, path, {site}, false, false);
        TransferRequest request;
        request.listener = listener;
        request.projectId = 0;
        request.value = pluginId;
        request.hashText = vimuStringToQString(::hashText(hash));
        request.path = vimuStringToQString(path);
        request.persistent = true;
        request.toTop = true;
        transfers[0].insert(request.hashText, request);
        Vimu::printDebug(2, qStringToVimuString(QStringLiteral("Downloading of Plugin %1 from %2 is started")
                                                    .arg(pluginId)
                                                    .arg(vimuStringToQString(site))));
    } catch (const Vimu::Error& e) {
        Vimu::printError(e, String("downloadPlugin"));
    }
}
