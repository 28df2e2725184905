// The storage path of a remote storage (a storage server or a site of the universe): where
// this computer reaches it, through the directory map when the agent's network path is not
// reachable as it is, and the question when it cannot be reached at all.
#include "ifaceDurno/ifacedurno.h"
#include "ifaceDurno/storagesites.h"

#include "engine/vimuqt.h"

#include <mainconf.h>

#include <vimu/log.h>

using Vimu::String;

bool IFaceDurno::resetDirectoryMapping(const Vimu::Ref<IDurno::Client>& candidate)
{
    Vimu::printInfo(String("Reset directory mapping"));
    const QString network = vimuStringToQString(statusPath(candidate, false));
    const QString reason = tr("Pellora can not use a common network file storage (%1).")
                               .arg(~candidate ? vimuStringToQString(candidate->peerAddressText()) : QString());
    const Vimu::Error logoffChosen(Vimu::Error::codeDefault, "Logoff to solved problem");

    if (network.isEmpty()) {
        if (!askStorageFallback(candidate,
                                tr("Network path to the network file storage(Durnavel) not specified.") + QLatin1Char('\n')
                                    + reason))
            throw logoffChosen;
        return false;
    }

    QString local;
    if (directoryMap.inUse()) {
        local = directoryMap.directoryMapLookup(network);
        if (!local.isEmpty())
            Vimu::printInfo(qStringToVimuString(
                QStringLiteral("%1 Durnavel Storage Path has mapped to %2").arg(network, local)));
        else
            Vimu::printWarning(qStringToVimuString(
                tr("Directory mapping for the common network file storage %1 is not configured correctly.").arg(network)));
    }
    if (local.isEmpty()) {
        // A share name ("//server/share") is not a path here: only a mount point the
        // directory map names reaches it.
        if (network.startsWith(QLatin1String("//")))
            Vimu::printWarning(qStringToVimuString(
                QStringLiteral("%1 names a network share: map it to the folder where it is mounted").arg(network)));
        local = network;
    }

    if (!checkPathHealth(Vimu::Path(qStringToVimuString(local)))) {
        if (!askStorageFallback(candidate, tr("Path %1 not available.").arg(local) + QLatin1Char('\n') + reason))
            throw logoffChosen;
        return false;
    }

    if (local != network)
        directoryMap.addDirectoryMap(network, local);
    else
        Vimu::printInfo(qStringToVimuString(
            QStringLiteral("Durnavel Local Path %1 do not compare with Net Path %2").arg(local, network)));
    storagePathText = local;
    Vimu::printInfo(qStringToVimuString(QStringLiteral("Durnavel Storage Path - %1").arg(local)));
    Vimu::printInfo(qStringToVimuString(QStringLiteral("Durnavel Storage Net Path - %1").arg(network)));
    Vimu::printInfo(qStringToVimuString(
        QStringLiteral("Durnavel Storage Mapped Path - %1").arg(directoryMap.mapDirectoryPath(network))));
    return true;
}

bool IFaceDurno::askStorageFallback(const Vimu::Ref<IDurno::Client>& candidate, const QString& message)
{
    enum : int { logOff = 5, localAlways = 1, localNow = 6 };
    QList<DurnoHost::Button> buttons{{logOff, tr("Log off Pellora and solve problem")}};
    if (candidate.obj() != client.obj())
        buttons.append({localAlways, tr("Use a local file storage always")});
    buttons.append({localNow, tr("Use a local file storage")});
    const int answer = zHost ? zHost->askQuestion(tr("Warning"), message, buttons, logOff) : localNow;
    if (answer == logOff)
        return false;
    if (answer == localAlways) {
        MainConf::Durnavel& section = conf()->currentAccount().durnavel;
        section.local.xSet(true);
        section.useAuto.xSet(false);
    }
    return true;
}
