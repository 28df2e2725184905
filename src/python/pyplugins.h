// PyPlugins: the registry of Python plug-ins.
//
// The application creates one at session start over its plug-in configuration (pyconfig.h)
// and keeps it for the whole run; the Python runtime reaches it through pyPlugins(). It
// answers the runtime's questions about a plug-in by its identifier, keeps the switches
// "all plug-ins off" and "developer mode", and restarts the Python session when the
// plug-ins in use change (updatePlugins).
//
// A plug-in identifier is a text in a QVariant:
//   "costrivane#+#<universe>"   the file-share module in a universe (a QString only);
//   "<uid>_<unid>"              an installed or network plug-in;
//   "<folder>/<package>"        a developer plug-in, by its path, used in developer mode;
//   "PYTHON_FRONT_UID"          the built-in front-end package in "py-frontend".
//
//     PyPlugins registry(&config);                 // becomes pyPlugins()
//     for (const QVariant& id : pyPlugins().loadList())
//         if (pyPlugins().isPluginEnabled(id))
//             load(pyPlugins().pluginText(id), pyPlugins().pluginPackageName(id));
//
// After each log-on the registry watches the server's plug-in tables (watchPluginTable): every
// reload of the plug-in list and of the active packages runs a synchronisation pass that
// keeps the entries in step with the server, downloads the packages that are missing or
// out of date through the file-storage client and installs them (downloadFinished), and the
// file-share module's releases are offered to the user (checkOstrivaneUpdate). Packages are
// unpacked into a staging folder beside their install folder and swapped in only when the
// archive's content hash matched and the unpacking succeeded.
//
// Everything runs on the GUI thread; only the unpacking and the folder check run on Qt's
// global thread pool.
#pragma once

#include <zotimer.h>

#include <vimu/ref.h>

#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

class xPlugin;
class xPlugins;
class IFaceSqlTable;
namespace CSql {
template <class T> class QueryReceiver;
}
using SqlTableModel = CSql::QueryReceiver<IFaceSqlTable>;

namespace Caches {
// A counted reference to one row's values, and a list of them.
using Data = Vimu::Ref<QList<QVariant>>;
using DataMulti = QList<Data>;
}

class PyPlugins : public QObject {
    Q_OBJECT

public:
    // A package download waiting for its file.
    struct PendingDownload {
        qint64 pluginId = -2;
        int universeId = -1;
        // The content hash the server announced; the arrived archive must match it.
        QString hash;
    };
    // The receiver of the file-share module's release query.
    class QueryObj : public QObject {
    public:
        explicit QueryObj(PyPlugins* owner) : QObject(owner), registry(owner) {}
        PyPlugins* registry;
    };
    class ReleaseReceiver;

    // The registry over the application's record (not owned); the first one made is the
    // program's registry until it is deleted.
    explicit PyPlugins(xPlugins* config, QObject* parent = nullptr);
    ~PyPlugins() override;

    // The switches; the setters store the record, clear what was pending when they turn
    // something off, and restart Python through updatePlugins.
    bool isDeveloperMode() const;
    bool arePluginsDisabled() const;
    void setPluginsDisabled(bool disabled);
    void setDeveloperMode(bool on);

    // Whether the plug-in may be loaded: the file-share module always, an entry while
    // neither of its two flag bits is set.
    bool isPluginEnabled(const QVariant& id) const;
    // The plug-in's package folder name, also the name it is imported under; empty for the
    // built-in front-end package and unknown or disabled plug-ins.
    QString pluginPackageName(const QVariant& id) const;
    // The folder holding the plug-in's package, the entry that goes on the module search
    // path; "py-frontend" for "PYTHON_FRONT_UID"; empty when unknown or disabled.
    QString pluginText(const QVariant& id) const;
    // The identifiers to load, in order: the file-share module's universes, then the
    // enabled entries of the current mode.
    QVariantList loadList() const;
    // The universe the plug-in works in; invalid when none is found.
    QVariant pluginUniverse(const QVariant& id) const;
    // The index of the first entry with that server id and universe; -1 when there is none.
    int indexOf(const QVariant& pluginId, int universeId) const;

    // Restarts the Python session (while the connection is live) and reports the collected
    // update messages in a tray notice.
    void updatePlugins();

    // ---- Log-on, synchronisation and downloads (pyupdates.cpp) ----
    // After each log-on: tidies the entries, takes the two server models and, unless the
    // profile forbids it, follows their reloads.
    void watchPluginTable();
    // At log-off: closes the settings window and stops following the models.
    void detachModels();
    // Checks on the thread pool which of the folders are missing; a changed answer restarts
    // Python.
    void checkMissingPaths(const QSet<QString>& paths);
    // Records an unpacked package: the entry's path, version and flags 0.
    void markUpdated(const QString& folder, const Caches::Data& row);
    // The user switched one plug-in on or off in the settings window.
    void switchPlugin(const QVariant& pluginId, int universeId, bool on);
    // The user accepted plug-ins: rows of the active packages and of the plug-in list.
    void acceptPlugins(const Caches::DataMulti& packages, const Caches::DataMulti& network);

    // ---- Installation (pyinstall.cpp) ----
    // The file-storage client reports a finished download: request ids from 1 up are plug-in
    // packages, a negative one the file-share module's package.
    virtual void downloadFinished(int requestId, const QString& hash, const QString& localPath);
    virtual void uploadFinished(int requestId, const QString& hash, const QString& localPath);
    // "<configuration folder>/plugins/u_<universe>/<package>".
    static QString installFolder(int universeId, const QString& packageName);
    // "<configuration folder>/costrivane".
    static QString ostrivaneFolder();
    // Whether a name from the server may become one folder name: not empty, ".", ".." and
    // without "/", "\\" or NUL.
    static bool isSafePackageName(const QString& name);
    // Whether the registry may delete the folder: resolved, it lies strictly inside
    // "plugins/u_<n>" of the configuration folder, or it is the module's own folder.
    static bool isRemovableFolder(const QString& folder);
    // Deletes a folder that isRemovableFolder allows, never following links; false (logged)
    // when it refuses or fails.
    static bool removePluginFolder(const QString& folder);
    // The content hash of a file as the file storage names it (hexadecimal); empty when the
    // file cannot be read.
    static QString fileContentHash(const QString& path);
    // How folders are renamed: 0 or the errno of the failure. Tests put a failing one in.
    using FolderRename = int (*)(const QString& from, const QString& to);
    static void setFolderRenameForTests(FolderRename rename);

    // ---- The file-share module (pyostrivane.cpp) ----
    // Follows the built-in setting of the user's universes and asks for a newer release.
    void checkOstrivaneUpdate();
    // The release query's first row (an invalid reference when it had none): asks the user.
    void offerOstrivaneUpdate(const Caches::Data& row);

    // What the downloads, installations and updates share.
    QVariant pendingOstrivaneVersion;
    // The hash of the module package being downloaded, beside its version.
    QString pendingOstrivaneHash;
    QMap<int, PendingDownload> pendingDownloads;
    QStringList updateMessages;
    QSet<QString> missingPaths;
    SqlTableModel* activePluginsModel = nullptr;
    SqlTableModel* pluginListModel = nullptr;

    // The next plug-in request id (the first of a run is 1).
    static int nextRequestId();

public Q_SLOTS:
    // Starts the downloads of the packages of these rows of the active packages.
    void pluginsDownload(Caches::DataMulti plugins);
    // The plug-in list reloaded: the module check, then the pass once both models are in.
    void updateStart();
    // The synchronisation pass.
    void updateFinish();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    // Completion steps of the unpacking jobs.
    void finishPluginInstall(bool unpacked, const QString& staging, const QString& folder, const Caches::Data& row,
                             int requestId);
    void finishOstrivaneInstall(bool unpacked, const QString& staging, const QString& folder, const QString& version);
    void installPluginPackage(int requestId, const QString& hash, const QString& localPath);
    void installOstrivanePackage(const QString& hash, const QString& localPath);
    void sendReleaseQuery();
    // Unpacks the archive into the folder on the thread pool, within the record's caps, and
    // hands the outcome to `done` on the GUI thread.
    template <class Done> void unpackArchive(const QString& archive, const QString& folder, Done done);

    struct NoRegistration {};
    PyPlugins(xPlugins* config, NoRegistration);
    friend PyPlugins& pyPlugins();

    // The entry that answers for the identifier: in developer mode a developer entry by its
    // path, otherwise (unless all are off) a package or network entry by "<uid>_<unid>";
    // with `enabledOnly`, disabled entries are passed over.
    const xPlugin* findEntry(const QVariant& id, bool enabledOnly) const;
    void storeConfig();

    xPlugins* pluginsConfig;
    QObject* userPluginsWindow = nullptr;
    ReleaseReceiver* queryReceiver = nullptr;
    ZoQTimer timer{this, ZoQTimer::Repeating};
};

// The program's registry; without one, a registry that knows no plug-in.
PyPlugins& pyPlugins();

// Whether the identifier names the file-share module: a QString (not any other type that
// reads as text) starting with "costrivane#+#".
bool isOstrivanePluginId(const QVariant& id);
