// IFaceDurno: the session's one storage client object. After each login it runs the
// in-process storage agent or picks the configured storage server (or a storage site of the
// universe, once it answers), and every file the program moves goes through its active
// client: attachment downloads and uploads, exports of new attachments and their
// registration on the server, thumbnails made by the media review program.
//
//     IFaceDurno* durno = new IFaceDurno;                        // at session start, no parent
//     durno->setHost(&host);
//     durno->connectThumbnailExport(connection, comport, cacheManager);
//     Vimu::Ref<IDurno::Client> client = durno->connectStorage(userName);   // each login
//     ...
//     durno->resetSession();                                     // log-off; the agent keeps running
//
// It lives on the GUI thread. Its clients run network threads of their own; what they
// report reaches this object only as the posted EventIOComplete and queued slot calls.
#pragma once

#ifndef Q_MOC_RUN
#include "ifaceDurno/durnathread.h"
#include "ifaceDurno/durnohost.h"
#include "ifaceDurno/durnorecords.h"
#include "ifaceDurno/externalviewers.h"

#include <idurno/client.h>

#include "engine/querysender.h"
#endif

#include <zotimer.h>

#include <QEvent>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMultiHash>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QWeakPointer>
#include <QString>
#include <QVariant>

#include <memory>

class CacheManager;
class CreatorThumbs;
class DurnoObject;
class ServerConnection;

// A finished file transfer, posted by the client's delegate from its network thread.
class EventIOComplete : public QEvent {
public:
    // Its entry in the program's table of event numbers (1001).
    static const int eventType;
    EventIOComplete(int kind, const tcrypt::Hash& hash, const Vimu::Path& path);

    // 1 a download, 2 an upload.
    int kind;
    tcrypt::Hash hash;
    Vimu::Path path;
};

Q_DECLARE_METATYPE(tcrypt::Hash)
Q_DECLARE_METATYPE(Vimu::String)

class IFaceDurno : public QObject {
    Q_OBJECT
public:
    // The receiver of the server queries this object sends ("durnoQueryUnid").
    class QueryObj : public QObject {
    public:
        explicit QueryObj(IFaceDurno* owner) : durno(owner) {}
        Vimu::Variant result(int tag, const SqlTableRef& table, int queryId, const PSql::Params& params);
        void error(const CSql::QueryRef& query, const Vimu::Error& failure);
        IFaceDurno* durno;
    };
    using QueryReceiver = CSql::QueryReceiver<QueryObj>;

    class Delegate;
    class QueryDelegate;
    class ExportDelegate;

    // Error 100000: no file storage serves the project of a transfer.
    static constexpr int noStorageError = 100000;

    explicit IFaceDurno(QObject* parent = nullptr);
    ~IFaceDurno() override;

    void setHost(DurnoHost* host) { zHost = host; }
    DurnoHost* durnoHost() const { return zHost; }

    // ---- Connection ----

    // Decides, for this login, between the configured storage server, the in-process agent
    // and the universe's storage sites; the active client (maybe not connected yet).
    Vimu::Ref<IDurno::Client> connectStorage(const QString& userName);
    void startLocalStorage();
    QString host() const;
    QString storagePath();
    // The session hook-up: the connection, the object whose saveThumbnales(QString) reports
    // finished thumbnails (the single-instance channel), the task cache; creates the query
    // receiver.
    void connectThumbnailExport(ServerConnection* connection, QObject* thumbnailSource, CacheManager* cache);
    // Log-off: parked transfers and the clients go; the agent, the export queue and parked
    // exports stay.
    void resetSession();
    // True when the client's storage path is usable (it is then the one in use). Raises
    // "Logoff to solved problem" when the user chooses to log off.
    bool resetDirectoryMapping(const Vimu::Ref<IDurno::Client>& candidate);
    bool askStorageFallback(const Vimu::Ref<IDurno::Client>& candidate, const QString& message);
    // The path the storage reports for its local or network storage; empty on failure.
    static Vimu::String statusPath(const Vimu::Ref<IDurno::Client>& client, bool local);

    // ---- Transfers ----

    void registerObject(DurnoObject* object);
    void unregisterObject(DurnoObject* object);
    void startTransfer(int direction, const TransferRequest& request, const QString& note);
    // Downloads a plug-in package by its content hash from the configured data storage; the
    // listener hears of it with the plug-in id. Failures are logged, never thrown.
    void downloadPlugin(int pluginId, const QString& hashText, DurnoObject* listener);
    // False when the file lies outside the storage in use (it is then not handed on).
    bool transferCompleted(int direction, const tcrypt::Hash& hash, bool fromPersistentQueue,
                           const Vimu::String& fileName);
    // Uploads (2) or exports (256) still moving, or the review program at work.
    bool hasActiveTransfers(int ioType);
    // The percent done of a file's transfer (negative, minus one, for a failed one); null
    // when there is no such transfer.
    QVariant transferProgress(const QString& hashText, int ioType);

    // ---- Exports ----

    void exportFile(const AttachmentExport& request);
    void exportThumbnailJobs(const QList<ThumbnailJobRef>& jobs);
    void exportFiles(bool archive, const ExportEntry& entry, bool checkStored, const QStringList& files);
    void exportFinished(const QString& hashText, const QString& path, const QVariantList& params);
    void requestExportThumbnails(const QList<ThumbnailJobRef>& jobs);
    // The export timer's step: registers exported entries on the server in one batch.
    void registerExports();
    void applyMediaInfo(const QList<MediaInfo>& rows);
    // The message text with each Markdown image of a local file (key) pointing at its link.
    static QString rewriteImageLinks(const QString& text, const QMap<QString, QString>& links);

    // ---- Fixed storage folders: avatars, status icons, plug-ins, update packages ----

    void downloadAvatar(int id, const QString& hashText, const Vimu::String& folder, DurnoObject* listener);
    void downloadPlugin(int pluginId, const QString& hashText);
    // Column 2 the package's hash text, column 5 its site.
    void downloadUpdate(const SqlTable::RowRef& row);
    // The synchronous uploads: the content hash text once the export has ended.
    QString uploadAvatar(const QString& localPath, const Vimu::String& folder);
    QString uploadPlugin(int unid, const QString& folderPath);
    QString uploadThumbnail(const QString& localPath, qint64 projectId);
    static QString hashToText(const tcrypt::Hash& hash);
    // Who is told of finished plug-in downloads (the plug-in registry).
    void setPluginRegistry(DurnoObject* registry) { pluginRegistry = registry; }
    // How long a synchronous upload waits for its export before cancelling it.
    void setUploadWaitLimit(double seconds) { uploadWaitSeconds = seconds; }

    // ---- Stored files by hash, site usage ----

    Vimu::Ref<IDurno::QueryResolve> resolveHash(const Vimu::String& hashText, const Vimu::String& fileName,
                                                const QWeakPointer<QObject>& receiver);
    QString fileNameFromHash(const Vimu::String& hashText, const Vimu::String& fileName = Vimu::String());
    void querySiteQuota(int unid, const QString& address, const QString& certificateText, const QString& lanAddress,
                        qint64 siteId);
    int pendingQuotaQueries() const { return quotaRequests[0].size() + quotaRequests[1].size(); }

    // ---- Update check ----

    void checkUpdates(bool manual, int channel, bool fixedDate);
    void offerUpdate(const SqlTable::RowRef& row);
    void offerInstall(const QString& hashText, const QString& localPath);
    bool updateCheckPending() const { return manualUpdateCheck != 0; }
    bool isUpdatePackage(const QString& hashText) const { return updatePackages.contains(hashText.toUpper()); }

    // ---- Crash dumps and usage statistics ----

    void uploadCrashDumps();
    void uploadStatistics();
    static void removeDumpFiles(const QString& folder);
    void sendDumpArchive(const QString& hashText, const QString& fileName, const QString& folder);
    void sendStatisticsArchive(const QString& hashText, const QString& fileName, const QString& folder);
    // Where statistics snapshots wait for their archive.
    QString statisticsFolder() const;
    // A configuration text without the values of its passwords, keys and tokens.
    static QString scrubSecrets(const QString& text);

    // ---- State, read by the program and the tests ----

    Vimu::Ref<IDurno::Client> activeClient() const { return client; }
    Vimu::Ref<IDurno::Client> candidateClient() const { return siteClient; }
    bool isLocalStorage() const { return isLocal; }
    bool isConnected() const { return ~client && client->isConnected(); }
    CreatorThumbs* thumbnailCreator() const { return thumbCreator; }
    QueryReceiver* receiver() const { return queryReceiver; }
    const QList<ExportEntry>& pendingRegistrations() const { return exportQueue; }
    const QList<ExportEntry>& waitingForThumbnails() const { return thumbnailExports; }
    int parkedTransfers(int direction) const { return siteLists[direction].size(); }
    int transfersInProgress(int direction) const { return transfers[direction].size(); }
    int parkedExports() const { return pendingExports.size() + pendingExportRefs.size(); }
    int registeredObjects() const { return durnoObjects.size(); }
    bool connectPolling() const { return connectTimer.isActive(); }
    bool sitePolling() const { return siteClientTimer.isActive(); }
    bool exportTimerRunning() const { return exportTimer.isActive(); }
    bool errorQuiet() const { return errorNoticeTimer.isActive(); }
    Vimu::Ref<DurnaThread> agentThread() const { return durnaThread; }
    // The delegate each client gets: it posts file events to this object while it lives.
    Vimu::Ref<IDurno::ClientDelegate> makeDelegate();

    // The directory map of the common network storage and the configured viewers.
    MapsDb directoryMap;
    QList<ViewerEntry> viewers;

signals:
    void siteQuotaCompleted(int unid, qlonglong uid, qlonglong countFiles, qlonglong size, qlonglong quota);
    void downloaded(QStringList params);

public slots:
    void changeSites();
    void setUnid();
    void commenceExportThumbnales(const QString& lista);
    void downloadComplete(const tcrypt::Hash& ihash, bool fromPersistentQueue, const Vimu::String& fileName);
    void uploadComplete(const tcrypt::Hash& ihash, bool fromPersistentQueue, const Vimu::String& fileName);
    void exportComplete(int idExport);
    void querySiteQuotaComplete(int id);

protected:
    bool event(QEvent* e) override;
    void timerEvent(QTimerEvent* e) override;

private:
    Vimu::Ref<IDurno::Client> newClient(const QString& userName);
    void adoptSiteClient(const Vimu::Ref<IDurno::Client>& candidate);
    // The failure handling of connectStorage and the site client step: counted, logged,
    // log-off.
    void connectFailed(const Vimu::Error& error);
    // Parked exports start when the projects' universe ids have loaded (setUnid).
    void waitForUniverses();
    MainConf::Root* conf() const;
    QString mapped(const QString& path) const { return directoryMap.mapDirectoryPath(path); }
    // A path from a file event lies under the storage in use and is no link.
    bool usablePath(const QString& local);
    void transferFailed(int direction, const TransferRequest& request, const Vimu::Error& error);
    void sendBatch(const CSql::QueryRef& query, const QList<ExportEntry>& registering);
    void registrationAnswered(int tag, const CSql::QueryRef& query, const Vimu::Error* failure);
    void showError(const QString& title, const Vimu::Error& error);
    // Universe ids are 64-bit in the program and 32-bit on the storage's wire: a value
    // that does not fit is refused, never cut.
    static int wireUniverse(qint64 unid);
    // The text of error 100000 for a download (0) or an upload (1).
    static QString noStorageText(int direction);
    // The connection checks of the fixed-folder operations.
    void checkClient(const char* offlineText);
    // Waits a bounded time for a synchronous upload's export, drops it, and gives its hash.
    tcrypt::Hash finishSyncExport(const Vimu::Ref<IDurno::Export>& exp);
    // A download into a fixed storage folder from the icon site or the data site, kept in
    // `transfers`; its failures are logged.
    void downloadFixed(const char* kind, const TransferRequest& request, bool icons);
    // The upload of a finished crash (dump) or statistics archive, then the removal of its files.
    void sendArchive(bool dump, const QString& hashValue, const QString& fileName, const QString& folder);
    // A plug-in or update package whose content is not the requested hash is refused.
    bool packageMatches(const QString& hashText, const QString& local);
    // Packs the files of `folder` into an archive export, tied to its completion by `kind`.
    void exportMaintenance(const QString& kind, const QString& folder, const QString& archive, const char* storage,
                           const std::vector<Vimu::String>& names);

    friend class QueryObj;

    Vimu::Ref<DurnaThread> durnaThread;
    Vimu::Ref<IDurno::Client> client;
    Vimu::Ref<IDurno::Client> siteClient;
    QList<DurnoObject*> durnoObjects;
    QList<QMultiHash<QObject*, TransferRequest>> siteLists;
    QList<QHash<QString, TransferRequest>> transfers;
    QList<ThumbnailJobRef> pendingExportRefs;
    QList<AttachmentExport> pendingExports;
    CreatorThumbs* thumbCreator = nullptr;
    QObject* thumbnailSource = nullptr;
    ServerConnection* serverConnection = nullptr;
    CacheManager* cacheManager = nullptr;
    bool isLocal = true;
    QString storagePathText;
    QueryReceiver* queryReceiver = nullptr;
    QSharedPointer<QObject> selfPointer;
    ZoQTimer errorNoticeTimer{this, ZoQTimer::SingleShot};
    ZoQTimer connectTimer{this, ZoQTimer::Repeating};
    ZoQTimer siteClientTimer{this, ZoQTimer::Repeating};
    ZoQTimer exportTimer{this, ZoQTimer::Repeating};
    QList<ExportEntry> exportQueue;
    QList<ExportEntry> thumbnailExports;

    // Registration batches sent and not answered yet: their entries go back to the queue
    // when the batch fails.
    struct Registration {
        CSql::QueryRef query;
        int tag = -2;
        QList<ExportEntry> entries;
    };
    QList<Registration> registrations;
    // Where the client delegates find this object; emptied first by the destructor, so a
    // late file event of a client that outlives it reaches nothing.
    struct Anchor;
    std::shared_ptr<Anchor> zAnchor;
    DurnoHost* zHost = nullptr;

    DurnoObject* pluginRegistry = nullptr;
    double uploadWaitSeconds = 600.0;
    // Universe queries by site id: to the site's main address, to its local-network one.
    QHash<qint64, Vimu::Ref<IDurno::QueryUniverse>> quotaRequests[2];
    unsigned char manualUpdateCheck = 0;
    // Offered packages by hash text: release date ("yyyy-MM-dd") and description.
    QMap<QString, QPair<QString, QString>> updatePackages;
};
