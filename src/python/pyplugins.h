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
// Everything runs on the GUI thread.
#pragma once

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

class xPlugin;
class xPlugins;

class PyPlugins : public QObject {
    Q_OBJECT

public:
    // A package download waiting for its file.
    struct PendingDownload {
        qint64 pluginId = -2;
        int universeId = -1;
    };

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

    // What the downloads, installations and updates share.
    QVariant pendingOstrivaneVersion;
    QMap<int, PendingDownload> pendingDownloads;
    QStringList updateMessages;
    QSet<QString> missingPaths;

private:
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
};

// The program's registry; without one, a registry that knows no plug-in.
PyPlugins& pyPlugins();

// Whether the identifier names the file-share module: a QString (not any other type that
// reads as text) starting with "costrivane#+#".
bool isOstrivanePluginId(const QVariant& id);
