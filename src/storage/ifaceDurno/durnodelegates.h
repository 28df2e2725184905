// The callbacks of the storage client (IFaceDurno's clients, queries and exports). They run
// on the client's network thread and never touch the GUI thread's objects: a finished file
// transfer is posted as an EventIOComplete, finished queries and exports become queued slot
// calls by name ("resolveFile", "querySiteQuotaComplete", "exportComplete") on an object
// held through a weak pointer, so a completion for an object that is gone is dropped.
#pragma once

#include "ifaceDurno/ifacedurno.h"

#include <idurno/client.h>
#include <idurno/export.h>
#include <idurno/query.h>

#include <QMutex>
#include <QPointer>
#include <QVariantList>
#include <QWeakPointer>

#include <memory>

// Where a client's delegate finds its IFaceDurno: the destructor empties it before anything
// else goes, under the lock the delegate posts under.
struct IFaceDurno::Anchor {
    QMutex lock;
    QPointer<IFaceDurno> target;
};

class IFaceDurno::Delegate : public IDurno::ClientDelegate {
public:
    explicit Delegate(std::shared_ptr<IFaceDurno::Anchor> anchor) : zAnchor(std::move(anchor)) {}

    void onConnected(IDurno::Client*) override {}
    void onDisconnected(IDurno::Client*) override {}
    void onTransferRequested(int, const tcrypt::Hash&, const Vimu::String&, const std::vector<Vimu::String>&, bool,
                             bool) override
    {
    }
    void onFileEvent(int direction, const tcrypt::Hash& hash, const Vimu::Path& path) override;
    void onStatus(IDurno::Client*, int, const Vimu::String&) override {}

private:
    std::shared_ptr<IFaceDurno::Anchor> zAnchor;
};

class IFaceDurno::QueryDelegate : public IDurno::QueryDelegate {
public:
    explicit QueryDelegate(const QWeakPointer<QObject>& asking) : zAsking(asking) {}
    void queryCompleted(const Vimu::Ref<IDurno::AbstractQuery>& query) override;

private:
    QWeakPointer<QObject> zAsking;
};

class IFaceDurno::ExportDelegate : public IDurno::ExportDelegate {
public:
    ExportDelegate(const QSharedPointer<QObject>& asking, const QVariantList& params)
        : zParams(params), zAsking(asking)
    {
    }
    void onExportProgress(const Vimu::Ref<IDurno::Export>&, int, float) override {}
    void onExportComplete(const Vimu::Ref<IDurno::Export>& exp) override;
    const QVariantList& params() const { return zParams; }

private:
    QVariantList zParams;
    QWeakPointer<QObject> zAsking;
};
