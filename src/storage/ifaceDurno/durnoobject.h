// DurnoObject: the base through which models, caches and the plug-in registry ask the
// storage client object for transfers, exports and thumbnail runs, and are told when their
// transfers end.
//
//     class Avatars : public DurnoObject {
//         void downloadFinished(int id, const QString& hash, const QString& path) override;
//         void uploadFinished(int, const QString&, const QString&) override {}
//     };
//     avatars.attach(durno);                                  // once, right after construction
//     avatars.download(projectId, userId, hashText, "Pellora-avatars/5.png", false, false);
//
// Not a QObject; GUI thread only. It must not outlive its IFaceDurno: a transfer still
// running when it goes ends in the file cache instead.
#pragma once

#include "ifaceDurno/durnorecords.h"

class IFaceDurno;

class DurnoObject {
public:
    DurnoObject() = default;
    virtual ~DurnoObject();
    DurnoObject(const DurnoObject&) = delete;
    DurnoObject& operator=(const DurnoObject&) = delete;

    virtual void downloadFinished(int value, const QString& hashText, const QString& path) = 0;
    virtual void uploadFinished(int value, const QString& hashText, const QString& path) = 0;

    // Sets the owner and registers with it.
    void attach(IFaceDurno* owner);
    IFaceDurno* owner() const { return zOwner; }

    void download(qint64 projectId, int value, const QString& hashText, const QString& path, bool persistent,
                  bool toTop);
    void upload(qint64 projectId, int value, const QString& hashText, const QString& path, bool persistent,
                bool toTop);
    void exportFile(qint64 projectId, qint64 ownerId, int reserved, const QString& folder,
                    const QList<AttachmentDescription>& descriptions,
                    const QHash<QString, QPair<QString, QStringList>>& archives);
    void exportThumbnailJobs(const QList<ThumbnailJobRef>& jobs);

private:
    TransferRequest request(qint64 projectId, int value, const QString& hashText, const QString& path,
                            bool persistent, bool toTop);

    IFaceDurno* zOwner = nullptr;
};
