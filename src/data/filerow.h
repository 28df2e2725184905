// FileRow: one attached file as the whole program sees it, folded from the tagged rows of one
// attachment group (the file itself, its thumbnails, its review file, a link to a path).
//
//     FileRow row = cache->attachmentRecord(messageId, groupId);
//     if (row.hasFile())
//         open(row.name);
//
// A plain value, copied freely.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

struct FileRow {
    int messageId = -2;
    int groupId = -2;
    // Local id of the file record; 0 when its server id is not mapped.
    int fileId = -2;
    // Positions, within the group's rows, of the link, file and review rows.
    int linkIndex = -1;
    int fileIndex = -1;
    int reviewIndex = -1;
    // Bit 0: approved; the other bits are carried unchanged.
    int flags = 0;
    // The file's name; for a link, its path after the directory mapping.
    QString name;
    QString text;
    QString hash;
    QString reviewHash;
    QString extraHash;
    QStringList thumbHashes;
    QDateTime created;
    qint64 size = 0;

    bool hasFile() const { return linkIndex >= 0 || fileIndex >= 0; }
};

// The cache's name for the same record.
using AttachmentRecord = FileRow;
