#include "catalog/agentmain.h"

#include "catalog/catalog.h"
#include "catalog/dbcatalog.h"
#include "catalog/overloadsentry.h"
#include "catalog/scanroot.h"
#include "catalog/tagschema.h"
#include "config/durnaconfig.h"
#include "endpoints/acceptor.h"
#include "endpoints/archivist.h"
#include "endpoints/lunvexsessions.h"
#include "endpoints/uploadentries.h"
#include "media/mediaman.h"
#include "mosaic/mosaic.h"
#include "transfer/hub.h"
#include "transfer/sitestatistics.h"
#include "transfer/storagepath.h"
#include "transfer/xman.h"

#include <durnavel/interface.h>
#include <mainconf.h>

#include <vimu/daemon.h>
#include <vimu/error.h>
#include <vimu/file.h>
#include <vimu/log.h>
#include <vimu/path.h>
#include <vimu/ref.h>
#include <vimu/syncdata.h>
#include <vimu/timer.h>
#include <vimu/vimu.h>

#include <clocale>
#include <memory>
#include <random>

namespace Durnavel {

using Vimu::Error;
using Vimu::Path;
using Vimu::String;

namespace {

String configName(Vimu::Daemon* daemon)
{
    if (!daemon)
        return String(defaultConfigName);
    auto* args = static_cast<HostArgs*>(daemon->args());
    if (!args)
        throw Error(Error::codeInvalidArgument, "Value has not been defined") << String("--config");
    // The host's table is a HostArgs (the interface header's contract): one value, or the
    // default; 6005 for several.
    return args->config.value();
}

String clientConfigText()
{
    const Path file = Path::myselfExePath().parentDir() / "client.conf";
    if (!file.isFile())
        return String("");
    Vimu::File in(file, Vimu::File::omRead);
    const auto bytes = in.readAll();
    return String::fromUtf8(bytes.constData(), bytes.length());
}

String localeText(bool hosted)
{
    if (!hosted)
        return String("N/A");
    const char* name = std::setlocale(LC_ALL, nullptr);
    return String(name ? name : "");
}

// 0 to 255 ms more on each pass, so that agents started together do not tick together.
double loopWait()
{
    thread_local std::mt19937 engine{std::random_device{}()};
    return 1.0 + static_cast<double>(engine() & 0xFF) / 1000.0;
}

// Waits for the termination event or the stop event; false on time-out.
bool waitForStop(const Vimu::SyncEvent& stop, const Vimu::Timer& timer)
{
    Vimu::KHandle batch[2];
    unsigned count = 2;
    const Vimu::KHandle sources[] = {Vimu::termEvent().WH(), stop.WH()};
    Vimu::EventBatchInit(batch, count, sources, 2);
    unsigned index = 0;
    int signalled = 0;
    try {
        signalled = Vimu::EventBatchWait(index, batch, count, timer);
    } catch (...) {
        Vimu::EventBatchCleanup(batch, count);
        throw;
    }
    Vimu::EventBatchCleanup(batch, count);
    return signalled == 1;
}

// Ends the media workers, then the roots' copy jobs and trees, before either object goes:
// the workers post to the trees, the trees' probes reach the media manager. Declared after
// both, so that a run unwinding from an error ends them in the same order.
class RootsStop {
public:
    RootsStop(Mosaic& mosaic, MediaMan* media, Catalog& catalog) : zMosaic(mosaic), zMedia(media), zCatalog(catalog) {}
    ~RootsStop() { run(); }
    RootsStop(const RootsStop&) = delete;
    RootsStop& operator=(const RootsStop&) = delete;

    void run()
    {
        if (zDone)
            return;
        zDone = true;
        try {
            if (zMedia)
                zMedia->stop();
            zMosaic.stopTrees();
        } catch (const Error& e) {
            Vimu::printError(e, String("agentMain: stopping the storage roots"));
        }
        zMosaic.setMediaMan(nullptr);
        zCatalog.setMediaMan(nullptr);
    }

private:
    Mosaic& zMosaic;
    MediaMan* zMedia;
    Catalog& zCatalog;
    bool zDone = false;
};

} // namespace

void reportConfigSource(const String& label, const Vimu::xmlDoubleRoot& root, bool allowMissing)
{
    const Path& global = root.xGlobalCfgName();
    if (!global && !allowMissing)
        throw Vimu::errFileNotFound(String("Config not found: ") << root.xBaseName());
    String line(label);
    line << " config : " << (!global ? String("<DEFAULT>") : *global);
    Vimu::printInfo(line);
}

void agentMain(const MainConf::Root& mainConf, Vimu::Daemon* daemon, Vimu::SyncEvent* stopEvent)
{
    const bool hosted = daemon != nullptr;
    // The stop event belongs to the host; a host that gives none still gets a clean stop
    // through the termination event.
    const Vimu::SyncEvent ownStop;
    const Vimu::SyncEvent& stop = stopEvent ? *stopEvent : ownStop;

    Vimu::printInfo(String("DurnavelLib version %1 (build: %2) compiled %3. vimu: %4")
                        .a(String(agentVersion))
                        .a(agentBuild)
                        .a(String(agentBuildDate))
                        .a(String(Vimu::build())));

    const MainConf::Conf& profile = mainConf.currentAccount();
    const String sectionName = configName(daemon);

    Vimu::Ref<xDurnaConfig> conf(new xDurnaConfig(!hosted, sectionName));
    conf->xLoad();

    reportConfigSource(String("Main"), mainConf, !hosted);
    reportConfigSource(String("Durnavel"), *conf, !hosted);

    const String netMap = hosted ? profile.durnavel.net_root.xGet() : String("");
    setClearReadOnlySwitch(netMap.isEmpty());

    const xOverloadSentry& sentryConf = conf->catalog.overload_sentry;
    auto sentry = std::make_unique<COverloadSentry>(sentryConf.loop_time.xGet(),
                                                    static_cast<float>(sentryConf.cpu_limit.xGet()),
                                                    sentryConf.free_mem_limit.xGet(),
                                                    static_cast<double>(sentryConf.green_light_delay.xGet()), stop);

    const String locale = localeText(hosted);
    const String clientConfig = hosted ? clientConfigText() : String("");

    const String rootText = profile.durnavel.root.xGet();
    const Path dbFolder = Catalog::catalogDatabaseFolder(rootText, conf->catalog, &stop);
    auto store = std::make_unique<DBCatalog>(conf->catalog.DB, dbFolder);
    auto catalog = std::make_unique<Catalog>(conf->catalog, rootText, netMap, *store, &stop);

    // The storage roots keep their stores beside the catalog's unless a folder is named.
    const String& mosaicBase = conf->catalog.DB.basePath.xGet();
    auto mosaic = std::make_unique<Mosaic>(*conf, mosaicBase.isEmpty() ? dbFolder : Path(mosaicBase), stop);

    // The media manager of a hosted agent exists before the scanner, which feeds it, and
    // outlives it. It finds masters in the catalog and the roots and hands the live probes'
    // results to the roots' trees; the roots' probes reach it until it goes (before them).
    std::unique_ptr<MediaMan> media;
    if (hosted) {
        media = std::make_unique<MediaMan>(conf->media, *catalog, mosaic.get(), mosaic->tagSchema(), dbFolder, stop);
        catalog->setMediaMan(media.get());
        mosaic->setMediaMan(media.get());
    }
    RootsStop rootsStop(*mosaic, media.get(), *catalog);

    auto archivist = std::make_unique<Archivist>(catalog->systemFolder(), conf->archivist);
    auto statistics = std::make_unique<SiteStatistics>();

    const int hashWorkers = hosted ? conf->catalog.root_scanner.hash_worker_count.xGet() : 1;
    auto scanner = std::make_unique<ScanRootThread>(conf->catalog, *catalog, sentry->greenLight(), hashWorkers,
                                                    !netMap.isEmpty(), stop);

    Vimu::printInfo(String("Running at %1, net map: %2 (locale %3)")
                        .a(*catalog->root())
                        .a(netMap.isEmpty() ? String("<NONE>") : netMap)
                        .a(locale));

    auto uploadEntries = std::make_unique<UploadEntries>();
    auto sessions = std::make_unique<LunvexSessions>();
    auto acceptor = std::make_unique<Acceptor>(conf->tcpServer, conf->catalog, *catalog, *uploadEntries, *sessions,
                                               clientConfig, archivist.get());
    acceptor->setMediaMan(media.get());
    std::unique_ptr<Vimu::NetParams::Proxy> proxy;
    if (hosted && profile.useProxy.xGet())
        proxy = std::make_unique<Vimu::NetParams::Proxy>(profile.proxy);
    auto hub = std::make_unique<Hub>(conf->hub, conf->tcpServer, *acceptor, *statistics, proxy.get());
    const Path systemFolder = catalog->systemFolder();
    auto downMan = std::make_unique<DownMan>(conf->downloader, *acceptor, *hub, *catalog, *statistics, *archivist,
                                             systemFolder / conf->catalog.download_queue_file.xGet(),
                                             catalog->incomingFolder(), proxy.get(), stop);
    auto upMan = std::make_unique<UpMan>(conf->uploader, *acceptor, *hub, *catalog, *statistics, *archivist,
                                         systemFolder / conf->catalog.upload_queue_file.xGet(), proxy.get(), stop);

    // The end, in the order in which the parts stop reaching each other: the managers end
    // first (saving their queues), then the acceptor, whose closing client connections
    // still drop their tasks in the managers' queues, then the managers. Nothing outside
    // asks the roots or the media manager any more; the scanner, which feeds the media
    // manager, ends next. The media workers post to the trees and ask them for masters,
    // and the trees' probes reach the media manager: the workers stop, then the trees (and
    // the copy jobs before them), and only then do the objects go.
    Error scanError(0);
    const auto tearDown = [&]() {
        stop.set();
        hub->stop();
        for (XMan* manager : {static_cast<XMan*>(upMan.get()), static_cast<XMan*>(downMan.get())})
            if (manager->isRunning())
                manager->waitExit(Vimu::Timer());
        acceptor.reset();
        upMan.reset();
        downMan.reset();
        hub.reset();
        scanError = scanner->scanError();
        scanner.reset();
        rootsStop.run();
    };
    try {
        downMan->run();
        upMan->run();
        acceptor->setTransfer(downMan.get(), upMan.get(), hub.get());
        acceptor->setMosaic(mosaic.get());
        acceptor->start();
        if (hosted)
            daemon->reportInitComplete();

        Vimu::Timer maintenance(conf->catalog.defragment_time.xGet());
        const String& httpUploadRoot = conf->tcpServer.http.httpUploadRoot.xGet();
        for (;;) {
            if (waitForStop(stop, Vimu::Timer(loopWait())))
                break;
            if (maintenance.isTime()) {
                catalog->sweepExiled();
                if (!httpUploadRoot.isEmpty())
                    removeExiled(Path(httpUploadRoot), conf->tcpServer.http.httpUploadExileTime.xGet());
            }
            acceptor->reloadKeyStoreIfChanged();
            mosaic->checkLiveTrees();
            hub->sweepTick();
            archivist->maintance();
            if (media)
                media->tick();
        }
        // Every thread of the agent watches the stop event, also when the termination event
        // ended the loop.
        stop.set();
        hub->stop();
        acceptor->thread().shutdown();
    } catch (const Error&) {
        stop.set();
        if (hosted)
            daemon->stopRequsted();
        hub->stop();
        acceptor->stop();
        tearDown();
        throw;
    }
    tearDown();

    if (scanError.code() != 0) {
        Error failure(scanError);
        failure << "Scan error(s) occured while running!";
        throw failure;
    }
}

} // namespace Durnavel
