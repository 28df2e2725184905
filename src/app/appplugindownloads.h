// AppPluginDownloads: the plug-in registry's side of the storage client. The registry asks
// for a package by request id and content hash; the storage client downloads it from the
// configured data storage and, once it is on disk, this object hands it to the registry's
// downloadFinished on the GUI thread. It registers with the storage client when made and
// leaves it when deleted, so it must go before the client does.
//
//     AppPluginDownloads downloads(durno);
//     downloads.requestPackage(1, hashText);   // later: pyPlugins().downloadFinished(1, HASH, path)
#pragma once

#include <ifaceDurno/durnoobject.h>

#include <QString>

class IFaceDurno;

class AppPluginDownloads : public DurnoObject {
public:
    explicit AppPluginDownloads(IFaceDurno* storage);

    // Starts the download of the package; failures are the storage client's to log.
    void requestPackage(int requestId, const QString& hashText);

    void downloadFinished(int requestId, const QString& hashText, const QString& path) override;
    void uploadFinished(int, const QString&, const QString&) override {}
};
