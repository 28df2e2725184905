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

    IFaceDurno* fileStorage = nullptr;
    // File-link state per link text.
    QHash<QString, int> linkStates;
    QTimer linkTimer;
};
