#include "ifaceDurno/durnoobject.h"

#include "ifaceDurno/ifacedurno.h"

DurnoObject::~DurnoObject()
{
    if (zOwner)
        zOwner->unregisterObject(this);
}

void DurnoObject::attach(IFaceDurno* owner)
{
    zOwner = owner;
    if (zOwner)
        zOwner->registerObject(this);
}

TransferRequest DurnoObject::request(qint64 projectId, int value, const QString& hashText, const QString& path,
                                     bool persistent, bool toTop)
{
    TransferRequest r;
    r.listener = this;
    r.projectId = projectId;
    r.value = value;
    r.hashText = hashText;
    r.path = path;
    r.persistent = persistent;
    r.toTop = toTop;
    return r;
}

void DurnoObject::download(qint64 projectId, int value, const QString& hashText, const QString& path,
                           bool persistent, bool toTop)
{
    zOwner->startTransfer(0, request(projectId, value, hashText, path, persistent, toTop), QString());
}

void DurnoObject::upload(qint64 projectId, int value, const QString& hashText, const QString& path, bool persistent,
                         bool toTop)
{
    zOwner->startTransfer(1, request(projectId, value, hashText, path, persistent, toTop), QString());
}

void DurnoObject::exportFile(qint64 projectId, qint64 ownerId, int reserved, const QString& folder,
                             const QList<AttachmentDescription>& descriptions,
                             const QHash<QString, QPair<QString, QStringList>>& archives)
{
    AttachmentExport r;
    r.ownerId = ownerId;
    r.projectId = projectId;
    r.reserved = reserved;
    r.folder = folder;
    r.descriptions = descriptions;
    r.archives = archives;
    zOwner->exportFile(r);
}

void DurnoObject::exportThumbnailJobs(const QList<ThumbnailJobRef>& jobs)
{
    zOwner->exportThumbnailJobs(jobs);
}
