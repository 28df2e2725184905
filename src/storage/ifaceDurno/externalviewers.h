// The little of the external viewers' settings that the storage client needs until the
// viewers' own settings window exists: the directory map of the common network storage,
// and the attachment viewers by name (the media review program "lunvex" among them).
//
//     MapsDb maps;
//     maps.addDirectoryMap("/net/store", "/mnt/store");   // the map is switched on
//     maps.mapDirectoryPath("/net/store/a.png");          // "/mnt/store/a.png"
//     FoundViewer v = findViewerByName(viewers, "lunvex"); // v.variables: file, hide, userconf
//
// GUI thread only.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class MapsDb {
public:
    // The path rewritten by the first row whose network form begins it; empty when the map
    // is off, has no rows or no row applies.
    QString directoryMapLookup(const QString& path) const;
    // The same, or the path itself when nothing applies.
    QString mapDirectoryPath(const QString& path) const;
    // A row (local, network, network) in front; the map is switched on.
    void addDirectoryMap(const QString& network, const QString& local);
    bool inUse() const { return useMap && !rows.isEmpty(); }

    bool useMap = false;
    // Each row: the local form first, then the forms it stands for.
    QList<QStringList> rows;
};

// A configured viewer: its name and command template ("$(name)" references variables).
struct ViewerEntry {
    QString name;
    QString commandTemplate;
};

struct FoundViewer {
    QString name;
    QString commandTemplate;
    // The names between "$(" and ")", in order, except those naming PELLORA_HOME.
    QStringList variables;
};

// The first viewer whose name begins the given one, ignoring case; an empty record when
// none does. A viewer named "Lunvex..." runs the built-in review program's template.
FoundViewer findViewerByName(const QList<ViewerEntry>& viewers, const QString& name);
// The variable names of a template, as FoundViewer lists them.
QStringList templateVariables(const QString& commandTemplate);
