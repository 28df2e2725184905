#include "pydurnostorage.h"

#include <ifaceDurno/durnorecords.h>
#include <ifaceDurno/hashtext.h>
#include <ifaceDurno/ifacedurno.h>

#include <idurno/client.h>
#include <idurno/query.h>

#include "engine/vimuqt.h"

#include <vimu/error.h>

#include <utility>

PyDurnoStorage::PyDurnoStorage(std::function<IFaceDurno*()> client)
    : zClient(std::move(client))
{
}

QString PyDurnoStorage::hostName() const
{
    IFaceDurno* durno = zClient ? zClient() : nullptr;
    return durno ? durno->host() : QString();
}

bool PyDurnoStorage::isConnected() const
{
    IFaceDurno* durno = zClient ? zClient() : nullptr;
    return durno && durno->isConnected();
}

bool PyDurnoStorage::isLocal() const
{
    IFaceDurno* durno = zClient ? zClient() : nullptr;
    return durno && durno->isLocalStorage();
}

QString PyDurnoStorage::storagePath()
{
    IFaceDurno* durno = zClient ? zClient() : nullptr;
    return durno ? durno->storagePath() : QString();
}

QString PyDurnoStorage::fileNameFromHash(const QString& hashText)
{
    const tcrypt::Hash hash = hashFromText(qStringToVimuString(hashText));
    IFaceDurno* durno = zClient ? zClient() : nullptr;
    const Vimu::Ref<IDurno::Client> client = durno ? durno->activeClient() : Vimu::Ref<IDurno::Client>();
    if (!client || !client->isConnected())
        return QString();
    const Vimu::Ref<IDurno::QueryResolve> query =
        client->queryResolve(hash, Vimu::String(), Vimu::Ref<IDurno::QueryDelegate>(), Vimu::Timer(resolveSeconds));
    if (!query->wait())
        throw Vimu::Error(Vimu::Error::codeTimeout, "The file storage did not answer");
    const Vimu::Error failure = query->error();
    if (failure.code() != 0)
        throw failure;
    return query->resultCode() == 0 ? vimuStringToQString(*query->path()) : QString();
}

void PyDurnoStorage::startTransfer(int direction, const PyTransferRequest& request, const QString& fileName)
{
    IFaceDurno* durno = zClient ? zClient() : nullptr;
    if (!durno)
        return;
    TransferRequest transfer;
    transfer.projectId = request.projectId;
    transfer.value = static_cast<int>(request.secondId);
    transfer.hashText = request.hash;
    transfer.path = request.name;
    // Files the user waits for are kept across restarts and go first, as main files do.
    transfer.persistent = request.reportFailures;
    transfer.toTop = request.clientFlag;
    durno->startTransfer(direction, transfer, fileName);
}
