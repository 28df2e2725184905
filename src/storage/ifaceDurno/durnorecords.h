// The records that the storage client object (IFaceDurno) passes around: a requested
// transfer, one file or archive to export and register, the export request of a message's
// attachments, a thumbnail job, and a media description read back from the thumbnail run.
#pragma once

#include <vimu/ref.h>

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantList>

class DurnoObject;

// One requested download or upload of a stored file.
struct TransferRequest {
    // Told when the transfer ends, while it is still registered; may be null.
    DurnoObject* listener = nullptr;
    // Whose storage sites are used; a request for 0 or less is ignored.
    qint64 projectId = -2;
    // Handed back to the listener unchanged.
    int value = -2;
    // 64 hexadecimal digits; the key of the transfer tables.
    QString hashText;
    // The file's path inside the storage.
    QString path;
    // Kept in the agent's persistent queue.
    bool persistent = false;
    // Put at the front of the agent's queue.
    bool toTop = false;
};

// One file (or archive) to export and then register as an attachment; it travels with its
// export as the eleven values of toParams.
struct ExportEntry {
    QString path;
    QString hashText;
    qint64 messageId = -2;
    int groupId = -2;
    // 0 main file, 1 and up thumbnails, 4 second file, 5 linked file, 6 document preview.
    int tag = -2;
    // 0: read from the file once exported.
    qint64 size = 0;
    QString fileName;
    QString description;
    qint64 projectId = -2;
    QString folder;
    int option = 0;

    QVariantList toParams() const;
    // The list must hold at least the eleven values toParams gives.
    static void fromParams(ExportEntry& entry, const QVariantList& params);
    bool sameAttachment(qint64 message, int group, int kind) const
    {
        return messageId == message && groupId == group && tag == kind;
    }
};

// What the message sender says of one attachment of a message being posted.
struct AttachmentDescription {
    // Session-local id of the message.
    int messageLocalId = 0;
    int groupId = -2;
    // Row numbers, -1 when absent.
    int mainRow = -1;
    int linkedRow = -1;
    int secondRow = -1;
    // Passed on as the registration's last value.
    int option = 0;
    QString name;
    QString text;
    QString mainPath;
    QString secondPath;
    QString previewPath;
    QStringList thumbnailPaths;
    qint64 modified = 0;
    qint64 size = 0;
    // The file the thumbnails are made of: the main file, else the linked one.
    QString linkedPath;
};

// The export request of a message's attachments.
struct AttachmentExport {
    qint64 ownerId = -2;
    qint64 projectId = -2;
    int reserved = 0;
    QString folder;
    QList<AttachmentDescription> descriptions;
    // Description name -> (base folder, files below it).
    QHash<QString, QPair<QString, QStringList>> archives;
};

// An attachment that still needs its thumbnails.
struct ThumbnailJob {
    int rowId = 0;
    AttachmentDescription description;
    QString folder;
    qint64 ownerId = -2;
    qint64 projectId = -2;
};
using ThumbnailJobRef = Vimu::Ref<ThumbnailJob>;

// A row of a thumbnail run's report.
struct MediaInfo {
    qint64 messageId = -2;
    int groupId = -2;
    int tag = 0;
    int fps = 0;
    qint64 frames = 0;
    QString text;
};
