// The storage client object: construction, the connect procedure with its timers, the
// events from the clients' threads, the session hook-up, the log-off reset and the
// questions about transfers.
#include "ifaceDurno/ifacedurno.h"

#include "ifaceDurno/creatorthumbs.h"
#include "ifaceDurno/durnodelegates.h"
#include "ifaceDurno/durnoobject.h"
#include "ifaceDurno/hashtext.h"
#include "ifaceDurno/storagesites.h"

#include "cachedbmodels.h"
#include "cachemanager.h"
#include "connection/serverconnection.h"
#include "engine/vimuqt.h"

#include <appevents.h>
#include <mainconf.h>

#include <vimu/log.h>
#include <vimu/netaddr.h>

#include <zostatistics.h>

#include <QTimerEvent>

#include <utility>

using Vimu::String;

namespace {

// Today's usage statistics, when the user has switched them on.
Statistics::DayData* statisticsDay()
{
    Statistics::XmlStatistics* doc = usageStatistics();
    return doc && statisticsEnabled(*doc) ? &statisticsToday(*doc) : nullptr;
}

} // namespace

const int EventIOComplete::eventType = AppEvent::StorageNotice;

EventIOComplete::EventIOComplete(int kind, const tcrypt::Hash& hash, const Vimu::Path& path)
    : QEvent(static_cast<QEvent::Type>(eventType)), kind(kind), hash(hash), path(path)
{
}

IFaceDurno::IFaceDurno(QObject* parent)
    : QObject(parent), selfPointer(this, [](QObject*) {}), zAnchor(std::make_shared<Anchor>())
{
    zAnchor->target = this;
    for (int d = 0; d < 2; ++d) {
        siteLists.append(QMultiHash<QObject*, TransferRequest>());
        siteLists.last().reserve(100);
        transfers.append(QHash<QString, TransferRequest>());
        transfers.last().reserve(500);
    }
    thumbCreator = new CreatorThumbs(this);
    thumbCreator->setViewers([this] { return viewers; });
}

IFaceDurno::~IFaceDurno()
{
    {
        // A client that outlives this object (the monitor may hold one) posts nothing more.
        QMutexLocker hold(&zAnchor->lock);
        zAnchor->target = nullptr;
    }
    selfPointer.reset();
    siteClient.drop();
    client.drop();
    durnaThread.drop();
}

MainConf::Root* IFaceDurno::conf() const
{
    if (!zHost || !zHost->mainConf())
        throw Vimu::Error(Vimu::Error::codeObjectIsClosed, "The storage client has no configuration");
    return zHost->mainConf().obj();
}

void IFaceDurno::showError(const QString& title, const Vimu::Error& error)
{
    if (zHost)
        zHost->showError(title, error);
    else
        Vimu::printError(qStringToVimuString(title), error, String());
}

Vimu::Ref<IDurno::ClientDelegate> IFaceDurno::makeDelegate()
{
    return Vimu::Ref<IDurno::ClientDelegate>(new Delegate(zAnchor));
}

Vimu::Ref<IDurno::Client> IFaceDurno::newClient(const QString& userName)
{
    return IDurno::Client::create(qStringToVimuString(userName), makeDelegate(), IDurno::Client::interfaceVersion);
}

Vimu::Ref<IDurno::Client> IFaceDurno::connectStorage(const QString& userName)
{
    storagePathText.clear();
    client.drop();
    durnaThread.drop();

    MainConf::Root* root = conf();
    const MainConf::Durnavel& section = root->currentAccount().durnavel;
    const bool local = section.local.xGet();
    const bool useAuto = section.useAuto.xGet();
    const String address = section.address.xGet();
    const bool single =
        root->forcedUpload.xGet() != 0 || (serverConnection && serverConnection->universeIds().size() == 1);

    if (!local && single) {
        client = newClient(userName);
        client->setAddresses(address);
        isLocal = false;
        if (client->waitConnected(Vimu::Timer(3.0))) {
            try {
                if (!resetDirectoryMapping(client))
                    startLocalStorage();
            } catch (const Vimu::Error& e) {
                connectFailed(e);
            }
        } else {
            connectTimer.start(500, ZoQTimer::Restart);
        }
        return client;
    }

    startLocalStorage();
    if (useAuto && single && cacheManager && cacheManager->cacheDbModels) {
        QStringList candidates;
        if (SqlTableModel* sites = cacheManager->cacheDbModels->model(DbModelKind::Sites, QVariant(), 150, 2)) {
            const int rows = ~sites->table ? static_cast<int>(sites->table->rows.size()) : 0;
            for (int row = 0; row < rows; ++row) {
                const RowRef r = sites->rowRef(row);
                const QString text = ~r ? r->value(10).toString() : QString();
                if (isHostPort(text))
                    candidates << text;
            }
        }
        if (!candidates.isEmpty()) {
            const QString last = zHost ? zHost->lastDurnavelServer() : QString();
            const int at = last.isEmpty() ? -1 : static_cast<int>(candidates.indexOf(last));
            if (at > 0)
                candidates.move(at, 0);
            siteClient = newClient(userName);
            siteClient->setAddresses(qStringToVimuString(candidates.join(QLatin1Char(';'))));
            siteClientTimer.start(1000, ZoQTimer::Restart);
        }
    }
    return client;
}

void IFaceDurno::startLocalStorage()
{
    conf(); // raises when there is no configuration to run the agent on
    const Vimu::Ref<MainConf::Root> root = zHost->mainConf();
    client.drop();
    client = newClient(zHost->currentUserName());
    Vimu::Ref<DurnaThread> agent(new DurnaThread(root));
    durnaThread = agent;
    durnaThread->run();
    client->setAddresses(Vimu::IpAddr::composeAddrStr(String("127.0.0.1"), DurnaThread::localControlPort()));
    // From here on the active client is the in-process agent, whatever the account says:
    // its exports go on to the project's sites.
    isLocal = true;
    storagePathText = vimuStringToQString(statusPath(client, true));
    Vimu::printInfo(qStringToVimuString(QStringLiteral("Local Durnavel Storage - %1").arg(storagePathText)));
}

void IFaceDurno::adoptSiteClient(const Vimu::Ref<IDurno::Client>& candidate)
{
    if (!resetDirectoryMapping(candidate))
        return;
    client = candidate;
    if (zHost)
        zHost->showMainWindowPage(client);
    isLocal = false;
    if (Statistics::DayData* day = statisticsDay())
        day->userData.durelLocal.xSet(false);
    Vimu::printInfo(String("Pellora has been connect to %1 Durnavel host.").a(client->peerAddressText()));
    Vimu::printInfo(client->peerAddressText());
}

void IFaceDurno::connectFailed(const Vimu::Error& error)
{
    if (Statistics::DayData* day = statisticsDay())
        countDurnoError(day->errors, error.code());
    Vimu::printDebug(2, error.formatMsg());
    if (zHost)
        zHost->logoff();
}

QString IFaceDurno::host() const
{
    return ~client ? vimuStringToQString(client->peerAddressText()) : QString();
}

QString IFaceDurno::storagePath()
{
    if (storagePathText.isEmpty() && ~client)
        storagePathText = vimuStringToQString(statusPath(client, isLocal));
    return storagePathText;
}

Vimu::String IFaceDurno::statusPath(const Vimu::Ref<IDurno::Client>& target, bool local)
{
    if (!target)
        return String();
    try {
        // One budget of 10 s for the connection and the answer.
        const Vimu::Timer budget(10.0);
        target->waitConnected(budget);
        const Vimu::Ref<IDurno::QueryStatusInfo> query =
            target->queryStatusInfo(local ? 0 : 1, Vimu::Ref<IDurno::QueryDelegate>(), Vimu::Timer(budget.restSec()));
        if (!query->wait()) {
            Vimu::printError(String("durnavel - queryStatusInfo. Operation timeout."));
            return String();
        }
        const Vimu::Error failure = query->error();
        if (failure.code() != 0) {
            Vimu::printError(failure, String("durnavel - queryStatusInfo"));
            return String();
        }
        const String text = query->text();
        Vimu::printInfo(text);
        return qStringToVimuString(pathFromStatus(vimuStringToQString(text), local));
    } catch (const Vimu::Error& e) {
        Vimu::printError(e, String("durnavel - queryStatusInfo"));
        return String();
    }
}

void IFaceDurno::connectThumbnailExport(ServerConnection* connection, QObject* source, CacheManager* cache)
{
    serverConnection = connection;
    thumbnailSource = source;
    cacheManager = cache;
    if (thumbnailSource)
        connect(thumbnailSource, SIGNAL(saveThumbnales(QString)), this, SLOT(commenceExportThumbnales(QString)));
    queryReceiver = new QueryReceiver(QStringLiteral("durnoQueryUnid"), serverConnection, this);
    queryReceiver->setParent(this);
    if (cacheManager && !cacheManager->mapDirectoryPath)
        cacheManager->mapDirectoryPath = [this](const QString& path) { return mapped(path); };
}

void IFaceDurno::registerObject(DurnoObject* object)
{
    durnoObjects.append(object);
}

void IFaceDurno::unregisterObject(DurnoObject* object)
{
    durnoObjects.removeAll(object);
}

void IFaceDurno::resetSession()
{
    for (auto& parked : siteLists)
        parked.clear();
    for (auto& running : transfers)
        running.clear();
    siteClientTimer.stop();
    connectTimer.stop();
    client.drop();
    siteClient.drop();
    storagePathText.clear();
}

bool IFaceDurno::hasActiveTransfers(int ioType)
{
    if (ioType == IDurno::ioUploads && !isLocal)
        return false;
    if (thumbCreator->isBusy())
        return true;
    if (!client)
        return false;
    // Failed and stopped tasks wait for a hand, not for time: only those that move count.
    const Vimu::Ref<IDurno::IOTable> table = client->ioTable(ioType);
    for (int i = 0; i < table->size(); ++i) {
        const int state = table->task(i)->state();
        if (state >= IDurno::tcReady && state <= IDurno::tcTransferring)
            return true;
    }
    return false;
}

QVariant IFaceDurno::transferProgress(const QString& text, int ioType)
{
    const tcrypt::Hash hash = hashFromText(qStringToVimuString(text));
    if ((ioType != IDurno::ioDownloads && ioType != IDurno::ioUploads) || !client)
        return QVariant();
    const Vimu::Ref<IDurno::IOTable> table = client->ioTable(ioType);
    const IDurno::IOTask* task = table->find(hash);
    if (!task)
        return QVariant();
    const float percent = task->percent();
    return task->state() == IDurno::tcFailed ? QVariant(-percent - 1.0f) : QVariant(percent);
}

void IFaceDurno::changeSites()
{
    QObject* model = sender();
    if (model)
        disconnect(model, SIGNAL(changedSqlTable()), this, SLOT(changeSites()));
    // Only a storage-site table parks requests.
    QObject* key = dynamic_cast<SqlTableModel*>(model) ? model : nullptr;
    for (int d = 0; d < 2; ++d) {
        if (!key || !siteLists[d].contains(key))
            continue;
        const QList<TransferRequest> parked = siteLists[d].values(key);
        siteLists[d].remove(key);
        for (const TransferRequest& r : parked)
            startTransfer(d, r, QString());
        return;
    }
}

void IFaceDurno::setUnid()
{
    if (QObject* model = sender())
        disconnect(model, SIGNAL(changedSqlTable()), this, SLOT(setUnid()));
    const QList<ThumbnailJobRef> jobs = std::exchange(pendingExportRefs, {});
    if (!jobs.isEmpty())
        exportThumbnailJobs(jobs);
    const QList<AttachmentExport> requests = std::exchange(pendingExports, {});
    for (const AttachmentExport& r : requests)
        exportFile(r);
}

bool IFaceDurno::event(QEvent* e)
{
    if (e->type() == static_cast<QEvent::Type>(EventIOComplete::eventType)) {
        const auto* done = static_cast<const EventIOComplete*>(e);
        if (done->kind == IDurno::dirDownload)
            downloadComplete(done->hash, true, *done->path);
        else if (done->kind == IDurno::dirUpload)
            uploadComplete(done->hash, true, *done->path);
    }
    return QObject::event(e);
}

void IFaceDurno::timerEvent(QTimerEvent* e)
{
    QObject::timerEvent(e);
    try {
        if (errorNoticeTimer.checkTimerEvent(e)) {
            Vimu::printDebug(4, String("IFaceDurno::timerEvent timerError_"));
        } else if (siteClientTimer.checkTimerEvent(e)) {
            if (~siteClient && siteClient->isConnected()) {
                siteClientTimer.stop();
                const Vimu::Ref<IDurno::Client> candidate = siteClient;
                try {
                    adoptSiteClient(candidate);
                } catch (const Vimu::Error& failure) {
                    siteClient.drop();
                    connectFailed(failure);
                    return;
                }
                siteClient.drop();
            }
        } else if (connectTimer.checkTimerEvent(e)) {
            if (~client && client->isConnected()) {
                connectTimer.stop();
                try {
                    if (!resetDirectoryMapping(client)) {
                        startLocalStorage();
                        if (zHost)
                            zHost->showMainWindowPage(client);
                    }
                } catch (const Vimu::Error& failure) {
                    Vimu::printError(failure, String("Durnavel connect"));
                    if (zHost)
                        zHost->logoff();
                }
            }
        } else if (exportTimer.checkTimerEvent(e)) {
            registerExports();
            if (exportQueue.isEmpty())
                exportTimer.stop();
        }
    } catch (const Vimu::Error& failure) {
        showError(tr("Durnavel"), failure);
    }
}
