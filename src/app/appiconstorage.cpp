// The icon caches' transfers and lookups through the session's storage client.
#include "appiconstorage.h"

#include <ifaceDurno/durnohost.h>
#include <ifaceDurno/hashtext.h>
#include <ifaceDurno/ifacedurno.h>

#include <mainconf.h>

#include <vimu/log.h>

#include "engine/vimuqt.h"

#include <algorithm>
#include <utility>

AppIconStorage::AppIconStorage(IFaceDurno* storageClient, QObject* parent) : QObject(parent), durno(storageClient)
{
    setObjectName(QStringLiteral("iconStorage"));
    // The client holds the asker of a lookup only weakly: an answer that comes after this
    // object has gone reaches nobody.
    selfHandle = QSharedPointer<QObject>(this, [](QObject*) {});
    attach(durno);
}

AppIconStorage::~AppIconStorage()
{
    selfHandle.reset();
}

void AppIconStorage::downloadAvatar(quint32 objectId, const QString& hashText, const Vimu::String& folder,
                                    Receiver* receiver)
{
    // The client logs these failures and goes on; the cache must hear of them, so that it
    // records no request and asks again next time.
    if (!durno || !durno->isConnected())
        throw Vimu::Error(Vimu::Error::codeNetConnOffline, "Pellora is disconnected from Durnavel");
    const DurnoHost* host = durno->durnoHost();
    if (!host || !host->mainConf() || host->mainConf()->storageIconsUrl.xGet().isEmpty())
        throw Vimu::Error(Vimu::Error::codeDefault, "Site for download avatar no set");
    // A text that names no hash fails here, before anything is recorded.
    hashFromText(qStringToVimuString(hashText));
    const QString key = hashText.toUpper();
    QList<Download>& waiting = downloads[key];
    bool known = false;
    for (const Download& d : std::as_const(waiting))
        known = known || (d.receiver == receiver && d.objectId == static_cast<int>(objectId));
    if (!known)
        waiting.append(Download{receiver, static_cast<int>(objectId), hashText});
    durno->downloadAvatar(static_cast<int>(objectId), hashText, folder, this);
}

QString AppIconStorage::uploadAvatar(const QString& path, const Vimu::String& folder)
{
    if (!durno)
        throw Vimu::Error(Vimu::Error::codeObjectIsClosed, "The storage client has no session");
    return durno->uploadAvatar(path, folder);
}

std::shared_ptr<StorageLookup> AppIconStorage::resolveHash(const Vimu::String& hashText, const Vimu::String& second,
                                                           const QWeakPointer<QObject>& receiver)
{
    if (!durno)
        return nullptr;
    const Vimu::Ref<IDurno::QueryResolve> query = durno->resolveHash(hashText, second, selfHandle.toWeakRef());
    if (!query)
        return nullptr;
    // The answer comes as a queued call on this thread, so it finds the entry made here.
    auto lookup = std::make_shared<StorageLookup>(query->id());
    lookups.insert(query->id(), Lookup{query, lookup, receiver});
    return lookup;
}

void AppIconStorage::forget(Receiver* receiver)
{
    for (QList<Download>& waiting : downloads) {
        for (Download& d : waiting) {
            if (d.receiver == receiver)
                d.receiver = nullptr;
        }
    }
    // While receivers are told, the lists stay as they are; the told one goes afterwards.
    if (telling)
        return;
    for (auto it = downloads.begin(); it != downloads.end();) {
        const bool anyone = std::any_of(it->cbegin(), it->cend(), [](const Download& d) { return d.receiver; });
        it = anyone ? std::next(it) : downloads.erase(it);
    }
}

void AppIconStorage::downloadFinished(int, const QString& hashText, const QString& path)
{
    const QString key = hashText.toUpper();
    // A receiver told may destroy another one of the same list (which forgets itself): each
    // entry is read afresh before it is told.
    telling = true;
    for (qsizetype i = 0; i < downloads.value(key).size(); ++i) {
        const Download d = downloads.value(key).at(i);
        if (d.receiver)
            d.receiver->downloadFinished(d.objectId, d.hashText, path);
    }
    telling = false;
    downloads.remove(key);
}

void AppIconStorage::resolveFile(int number)
{
    const auto found = lookups.constFind(number);
    if (found == lookups.constEnd())
        return;
    const Lookup entry = *found;
    lookups.erase(found);
    try {
        const Vimu::Ref<IDurno::QueryResolve>& query = entry.query;
        const int error = query->error().code();
        // Found (0) means a copy on this machine; anything else must come from a site.
        const int mustDownload = query->resultCode() != 0 ? 1 : 0;
        const Vimu::String path = error == 0 && !mustDownload ? *query->path() : Vimu::String();
        entry.lookup->finish(error, IFaceDurno::hashToText(query->hash()), mustDownload, path);
    } catch (const Vimu::Error& e) {
        Vimu::printError(e, Vimu::String("icon lookup"));
        entry.lookup->finish(e.code() ? e.code() : Vimu::Error::codeDefault, QString(), 0, Vimu::String());
    }
    if (const QSharedPointer<QObject> asking = entry.receiver.toStrongRef())
        QMetaObject::invokeMethod(asking.data(), "resolveFile", Qt::QueuedConnection, Q_ARG(int, number));
}
