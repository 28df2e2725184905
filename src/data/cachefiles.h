// CacheFiles: the session's file cache (local copies and pictures of stored files) and the
// state of file links. So far it keeps the file-storage client, checks links on a timer and
// forgets the states at log-off.
//
//     CacheFiles files;
//     files.setFileStorage(durno);   // the 180000 ms link check starts
//
// GUI thread only.
#pragma once

#include <QHash>
#include <QPair>
#include <QSet>
#include <QObject>
#include <QString>
#include <QTimer>

class IFaceDurno;

class CacheFiles : public QObject {
    Q_OBJECT
public:
    explicit CacheFiles(QObject* parent = nullptr);
    ~CacheFiles() override = default;

    // Keeps the client and starts the link check timer.
    void setFileStorage(IFaceDurno* fileStorage);
    // Forgets every file-link state.
    void clear();

    // Kinds of the file tables: 0 thumbnails, 1 files.
    enum FileKind : int { Thumbnails = 0, Files = 1 };
    // What the storage knows of a local file: its hash text and modification time (seconds
    // since 1970), keyed by the path as given.
    void setFileState(int kind, const QString& path, const QString& hashText, qint64 modified);
    // The stored hash text and time of a path; empty and 0 when none.
    QPair<QString, qint64> fileState(int kind, const QString& path) const;
    // Where the file of a hash is on this machine.
    void setFileLink(int kind, const QString& hashText, const QString& path);
    QString fileLink(int kind, const QString& hashText) const;
    bool hasFileLink(int kind, const QString& hashText) const;
    // The file of the hash is no longer awaited.
    void dropRequest(const QString& hashText) { requested.remove(hashText); }

    IFaceDurno* fileStorage = nullptr;
    // File-link state per link text.
    QHash<QString, int> linkStates;
    QTimer linkTimer;
    QHash<QString, QPair<QString, qint64>> fileStates[2];
    QHash<QString, QString> fileLinks[2];
    QSet<QString> requested;
};
