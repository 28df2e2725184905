// The plug-in API's view of the file storage: the storage client (PyFileStorage, which the
// application answers from its file-storage client) and the session's file-link cache (the
// task cache's CacheFiles: which content hashes have a local file, which downloads were asked
// for).
//
//     if (CacheFiles* files = pyFileCache())
//         files->setFileLink(1, hash, "/storage/ab/abcd...");   // the file is here
//     QString path = cachedFileNameForHash(1, hash);          // the link, or the client's answer
//
// GUI thread only.
#pragma once

#include <QString>

// What a download asks the storage client for.
struct PyTransferRequest {
    qint64 projectId = -2;
    qint64 secondId = -2;
    QString hash;
    // Becomes the target path: a leading "/" removed, "?" replaced by "_".
    QString name;
    // Failures of the transfer are shown to the user.
    bool reportFailures = false;
    // Passed to the storage client with the transfer.
    bool clientFlag = false;
};

class PyFileStorage {
public:
    virtual ~PyFileStorage();

    // The host of the client's connection; empty without one.
    virtual QString hostName() const = 0;
    virtual bool isConnected() const = 0;
    // The storage agent runs inside the program.
    virtual bool isLocal() const = 0;
    virtual QString storagePath() = 0;
    // The local file of a content hash; empty when the storage does not know it.
    virtual QString fileNameFromHash(const QString& hash) = 0;
    // Starts a transfer (direction 0 download, 1 upload) through the storage site of the
    // request's project; failures are handled inside. Nothing starts for a project id of 0
    // or less.
    virtual void startTransfer(int direction, const PyTransferRequest& request, const QString& fileName) = 0;
};

class CacheFiles;

// The session's file-link cache (the task cache's CacheFiles); null before log-on.
CacheFiles* pyFileCache();

// The local file name of a hash: "" for an empty hash, the cached link when there is one,
// else the storage client's answer (kept in the cache when it is not empty).
QString cachedFileNameForHash(int kind, const QString& hash);
