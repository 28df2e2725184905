#include "support/transferrig.h"

#include "transfer/runtask.h"

#include <vimu/string.h>

#include <filesystem>

namespace AgentTest {

using Vimu::String;

namespace {

class StandInRun : public Durnavel::RunTaskBody {
public:
    StandInRun(Durnavel::XMan& man, const Durnavel::RunRequest& request, StandInRuns& runs)
        : RunTaskBody(man, request.task, request.seq, request.siteIx), zRuns(runs)
    {
        zRuns.lastStreams = request.streams;
    }
    void run() override
    {
        ++zRuns.started;
        const int result = zRuns.result;
        if (result != -1000)
            reportSiteError(Vimu::Error(result, result == 0 ? "" : "stand-in run failed"));
    }

private:
    StandInRuns& zRuns;
};

} // namespace

TransferRig::TransferRig(const std::string& folder, const std::function<void(Durnavel::xDurnaConfig&)>& configure)
    : zFolder(folder)
{
    std::filesystem::create_directories(root());
    zConf = std::make_unique<Durnavel::xDurnaConfig>(true, String("durnavel"));
    zConf->xLoad();
    zConf->tcpServer.localGate.port.xSet(0);
    zConf->tcpServer.foreignGate.port.xSet(0);
    zConf->catalog.wait_catalog.xSet(0.2);
    if (configure)
        configure(*zConf);
    const String rootText(root().c_str());
    zStore = std::make_unique<Durnavel::DBCatalog>(
        zConf->catalog.DB, Durnavel::Catalog::catalogDatabaseFolder(rootText, zConf->catalog, &zStop));
    zCatalog = std::make_unique<Durnavel::Catalog>(zConf->catalog, rootText, String(""), *zStore, &zStop);
    zArchivist = std::make_unique<Durnavel::Archivist>(zCatalog->systemFolder(), zConf->archivist);
    zAcceptor = std::make_unique<Durnavel::Acceptor>(zConf->tcpServer, zConf->catalog, *zCatalog, zUploads, zSessions,
                                                     String("client"), zArchivist.get());
    zHub = std::make_unique<Durnavel::Hub>(zConf->hub, zConf->tcpServer, *zAcceptor, zStatistics, nullptr);
    const Vimu::Path system = zCatalog->systemFolder();
    zDown = std::make_unique<Durnavel::DownMan>(zConf->downloader, *zAcceptor, *zHub, *zCatalog, zStatistics,
                                                *zArchivist, system / zConf->catalog.download_queue_file.xGet(),
                                                zCatalog->incomingFolder(), nullptr, zStop);
    zUp = std::make_unique<Durnavel::UpMan>(zConf->uploader, *zAcceptor, *zHub, *zCatalog, zStatistics, *zArchivist,
                                            system / zConf->catalog.upload_queue_file.xGet(), nullptr, zStop);
    for (Durnavel::XMan* man : {static_cast<Durnavel::XMan*>(zDown.get()), static_cast<Durnavel::XMan*>(zUp.get())})
        man->setRunFactory([this](Durnavel::XMan& owner, const Durnavel::RunRequest& request) {
            return std::unique_ptr<Durnavel::RunTaskBody>(new StandInRun(owner, request, zRuns));
        });
    zAcceptor->setTransfer(zDown.get(), zUp.get(), zHub.get());
}

TransferRig::~TransferRig()
{
    zHub->stop();
    zAcceptor->setTransfer(nullptr, nullptr, nullptr);
    zUp.reset();
    zDown.reset();
    zHub.reset();
    zAcceptor.reset();
    zArchivist.reset();
    zCatalog.reset();
    zStore.reset();
}

int TransferRig::drain(Durnavel::XMan& manager)
{
    int handled = 0;
    Vimu::Queue::Msg msg;
    while (manager.messages().peekMsg(msg)) {
        if (manager.handle(msg))
            manager.dispatchQueues();
        ++handled;
    }
    return handled;
}

Vimu::Queue::Payload requestPayload(const tcrypt::Hash& hash, std::uint32_t flags, std::int32_t errorLimit,
                                    const std::string& user, const std::string& url, const std::string& sites)
{
    Vimu::Queue::Payload payload;
    Vimu::BufIn<128> out(payload);
    Durnavel::putTaskRequest(out, hash, errorLimit, flags, String(user.c_str()), String(url.c_str()),
                             String(sites.c_str()));
    return payload;
}

Vimu::Queue::Msg taskMessage(std::int32_t clientId, const Vimu::Queue::Payload& payload)
{
    Vimu::Queue::Msg msg(Durnavel::mk_addTask);
    msg.setParam(clientId).setData(payload);
    return msg;
}

tcrypt::Hash numberedHash(int n)
{
    // The content digest of short texts that differ in a digit or two often coincides: the
    // number itself keeps the hashes apart.
    const std::string text = "file number " + std::to_string(n);
    tcrypt::Hash hash = tcrypt::Hash::calc(text.data(), static_cast<int>(text.size()));
    hash.words[0] = static_cast<std::uint32_t>(n);
    return hash;
}

} // namespace AgentTest
