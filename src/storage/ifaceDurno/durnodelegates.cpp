#include "ifaceDurno/durnodelegates.h"

#include <QCoreApplication>
#include <QMetaObject>

void IFaceDurno::Delegate::onFileEvent(int direction, const tcrypt::Hash& hash, const Vimu::Path& path)
{
    QMutexLocker hold(&zAnchor->lock);
    if (IFaceDurno* target = zAnchor->target.data())
        QCoreApplication::postEvent(target, new EventIOComplete(direction, hash, path), Qt::NormalEventPriority);
}

void IFaceDurno::QueryDelegate::queryCompleted(const Vimu::Ref<IDurno::AbstractQuery>& query)
{
    const QSharedPointer<QObject> asking = zAsking.toStrongRef();
    if (!asking || !query.obj())
        return;
    const char* slot = nullptr;
    if (query->kind() == IDurno::qtResolve)
        slot = "resolveFile";
    else if (query->kind() == IDurno::qtUniverse)
        slot = "querySiteQuotaComplete";
    if (slot)
        QMetaObject::invokeMethod(asking.data(), slot, Qt::QueuedConnection, Q_ARG(int, query->id()));
}

void IFaceDurno::ExportDelegate::onExportComplete(const Vimu::Ref<IDurno::Export>& exp)
{
    const QSharedPointer<QObject> asking = zAsking.toStrongRef();
    if (asking && ~exp)
        QMetaObject::invokeMethod(asking.data(), "exportComplete", Qt::QueuedConnection, Q_ARG(int, exp->id()));
}
