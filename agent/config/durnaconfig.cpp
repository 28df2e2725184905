#include "config/durnaconfig.h"

namespace Durnavel {

namespace {

using Vimu::Infinity;
using Vimu::String;
using Vimu::NetParams::Connection;
using Vimu::NetParams::ConnectionRuntime;
using Vimu::NetParams::SocketRuntime;

String str(const char* text) { return String(text); }

ConnectionRuntime serverSocket(double timer, double sendTimeOut, bool disableNaigle, double keepAlive)
{
    return ConnectionRuntime(SocketRuntime(timer, sendTimeOut, disableNaigle), keepAlive);
}

Connection clientSocket(double timer, double sendTimeOut, bool disableNaigle, double keepAlive, int sendBufSize,
                        int recvBufSize, double connectTimeout)
{
    Connection c;
    c.setRuntime(serverSocket(timer, sendTimeOut, disableNaigle, keepAlive))
        .setSocketBuffers(sendBufSize, recvBufSize)
        .setConnectTimeout(connectTimeout);
    return c;
}

Vimu::NetParams::Listener gate(int port, bool bindLocal)
{
    Vimu::NetParams::Listener l(port);
    l.setSocketBuffers(131072, 131072).setTimer(0.0).setLocalBind(bindLocal);
    return l;
}

} // namespace

xAcceptorPort::xAcceptorPort(Vimu::xmlContainer* parent, const String& name, int port, bool bindLocal)
    : Vimu::XmlListener(parent, name, gate(port, bindLocal)),
      thread(this, str("thread")),
      clients_by_thread(this, "clients_by_thread", 1)
{
}

xHttpServer::xHttpServer(Vimu::xmlContainer* parent, const String& name)
    : Vimu::XmlTcpServer(parent, name, serverSocket(Infinity, 15, false, Infinity)),
      absentFileImage(this, "absentFileImage", str("")),
      httpUploadRoot(this, "httpUploadRoot", str("")),
      httpUploadExileTime(this, "httpUploadExileTime", 3600.0),
      httpUploadSizeLimit(this, "httpUploadSizeLimit", 0LL),
      verboseLevel(this, "verboseLevel", 0),
      allowedOrigins(this, "allowedOrigins", str(""))
{
}

xRpcServer::xRpcServer(Vimu::xmlContainer* parent, const String& name)
    : Vimu::XmlTcpServer(parent, name, serverSocket(Infinity, 15, false, Infinity))
{
}

xAcceptor::xAcceptor(Vimu::xmlContainer* parent, const String& name, bool inProcess)
    : Vimu::xmlStruct(parent, name),
      acceptThread(this, str("acceptThread")),
      // The program reaches its in-process agent on 127.0.0.1; a hosted agent's local gate
      // serves remote clients too, restricted by its access rules.
      localGate(this, str("localGate"), 45430, inProcess),
      foreignGate(this, str("foreignGate"), inProcess ? 0 : 45431, false),
      httpGate(this, str("httpGate"), inProcess ? 0 : 4080, false),
      rpcGate(this, str("rpcGate"), inProcess ? 0 : 4040, true),
      importer(this, str("importer"), serverSocket(0.25, 15, false, 60)),
      pelloraControl(this, str("pelloraControl"), serverSocket(Infinity, 5, true, 60)),
      foreignControl(this, str("foreignControl"), serverSocket(Infinity, 5, true, 60)),
      downloader(this, str("downloader"), serverSocket(Infinity, 15, false, 300)),
      uploader(this, str("uploader"), serverSocket(0.25, 15, false, 300)),
      lunvex(this, str("lunvex"), serverSocket(Infinity, 5, true, 60)),
      http(this, str("http")),
      rpc(this, str("rpc")),
      simultaneousClientImport(this, "simultaneousClientImport", 0),
      instantFileSize(this, "instantFileSize", 0),
      instantTimeout(this, "instantTimeout", 10.0),
      dropInactiveIncomeTime(this, "dropInactiveIncomeTime", 15.0),
      maxStreamDownload(this, "maxStreamDownload", inProcess ? 0 : 6),
      maxStreamUpload(this, "maxStreamUpload", inProcess ? 0 : 4),
      hydraUploadAhead(this, "hydraUploadAhead", 4),
      secureKeyStore(this, "secureKeyStore", str("stats.txt")),
      secureKeyRequireHttp(this, "secureKeyRequireHttp", false),
      secureKeyRequireNative(this, "secureKeyRequireNative", false),
      bindAddress(this, "bindAddress", str(""))
{
}

Vimu::NetParams::Listener xAcceptor::listener(const xAcceptorPort& gate) const
{
    Vimu::NetParams::Listener params(gate);
    params.setBindAddress(bindAddress.xGet());
    return params;
}

Vimu::NetParams::Connection xAcceptor::outgoing(const Vimu::XmlTcpClient& conf, const Vimu::NetParams::Proxy* proxy) const
{
    Vimu::NetParams::Connection params(conf);
    if (proxy)
        params.setProxy(proxy->address, proxy->user, proxy->password);
    params.setBindAddress(bindAddress.xGet());
    return params;
}

xHydraHeadCount::xHydraHeadCount(Vimu::xmlContainer* parent, const String& name)
    : Vimu::xmlStruct(parent, name), fileSize(this, "fileSize"), streamNumber(this, "streamNumber")
{
}

xHydraHeadCount& xHydraHeadCount::operator=(const xHydraHeadCount& other)
{
    Vimu::xmlStruct::operator=(other);
    fileSize = other.fileSize;
    streamNumber = other.streamNumber;
    return *this;
}

xMan::xMan(Vimu::xmlContainer* parent, const String& name, bool downloader)
    : Vimu::xmlStruct(parent, name),
      thread(this, str("thread"), 0, 262144, 1024, 128),
      saveQueueTime(this, "saveQueueTime", 60.0),
      retryTime(this, "retryTime", 10.0),
      runLimitInMainQueue(this, "runLimitInMainQueue", 5),
      runLimitInAuxQueue(this, "runLimitInAuxQueue", 3),
      sendGranulaSize(this, "sendGranulaSize", 131072),
      sendTimeSlice(this, "sendTimeSlice", 0.25),
      temporalTaskExpireTime(this, "temporalTaskExpireTime", 600),
      persistentTaskExpireTime(this, "persistentTaskExpireTime", 172800),
      persistentErrorRestartTime(this, "persistentErrorRestartTime", 60),
      workerThread(this, str("workerThread"), -1, 262144, 512, 128),
      // A download link mostly receives, an upload link mostly sends: the other buffer is
      // left to the system.
      workerConn(this, str("workerConn"),
                 downloader ? clientSocket(Infinity, 15, false, 300, 0, 131072, 5)
                            : clientSocket(Infinity, 15, false, 300, 131072, 0, 5)),
      waitFirstResponseTime(this, "waitFirstResponseTime", 5.0),
      waitResponseTime(this, "waitResponseTime", 10.0),
      streamSegment(this, "streamSegment", 524288),
      streamAhead(this, "streamAhead", 3),
      streams(this, "streams/def", false),
      maxTaskSites(this, "maxTaskSites", 30)
{
}

xUpMan::xUpMan(Vimu::xmlContainer* parent, const String& name) : xMan(parent, name, false) {}

xHub::xHub(Vimu::xmlContainer* parent, const String& name)
    : Vimu::xmlStruct(parent, name),
      cc_thread(this, str("cc_thread")),
      cc_conn(this, str("cc_conn"), clientSocket(Infinity, 5, false, 60, 32768, 32768, 5)),
      reconnectTime(this, "reconnectTime", 30),
      errnousReconnectTime(this, "errnousReconnectTime", 60),
      sweepInactiveClientTime(this, "sweepInactiveClientTime", 90),
      localSite(this, "localSite", str(""))
{
}

xArchivist::xArchivist(Vimu::xmlContainer* parent, const String& name)
    : Vimu::xmlStruct(parent, name),
      saveArchiveTime(this, "saveArchiveTime", 60.0),
      taskAddleTime(this, "taskAddleTime", 259200),
      tasksArchiveFileName(this, "tasksArchiveFileName", str("tasks.archive"))
{
}

xOverloadSentry::xOverloadSentry(Vimu::xmlContainer* parent, const String& name)
    : Vimu::xmlStruct(parent, name),
      cpu_limit(this, "cpu_limit", 0.5),
      free_mem_limit(this, "free_mem_limit", 0),
      green_light_delay(this, "green_light_delay", 20),
      loop_time(this, "loop_time", 5.0)
{
}

xRootFileScanner::xRootFileScanner(Vimu::xmlContainer* parent, const String& name)
    : Vimu::xmlStruct(parent, name),
      hash_worker_count(this, "hash_worker_count", 0),
      loop_time(this, "loop_time", 600.0),
      del_expire_time(this, "del_expire_time", 180),
      look_for_dups(this, "look_for_dups", 700),
      recalc_hash_timer(this, "recalc_hash_timer", 1.0)
{
}

xDB::xDB(Vimu::xmlContainer* parent, const String& name)
    : Vimu::xmlStruct(parent, name),
      basePath(this, "basePath", str("")),
      fileCatalog(this, "fileCatalog", str("catalog.sqlite")),
      fileAsyncIO(this, "fileAsyncIO", str("io.sqlite")),
      tagSchema(this, "tagSchema", str("tagSchema.xml")),
      fileTags(this, "fileTags", str("tags.sqlite")),
      catalogTags(this, "catalogTags", str("catalog_tags.sqlite")),
      useWALJournal(this, "useWALJournal", true),
      busyTimeout(this, "busyTimeout", 30.0)
{
}

xCatalog::xCatalog(Vimu::xmlContainer* parent, const String& name)
    : Vimu::xmlStruct(parent, name),
      overload_sentry(this, str("overload_sentry")),
      root_scanner(this, str("root_scanner")),
      aux_subdir(this, "aux_subdir", str(".system")),
      db_subdir(this, "db_subdir", str("db")),
      dup_subdir(this, "dup_subdir", str("duplicates")),
      del_subdir(this, "del_subdir", str("deleted")),
      incoming_subdir(this, "incoming_subdir", str("incoming")),
      temp_file_ext(this, "temp_file_ext", str("$$$")),
      remove_deleted_days(this, "remove_deleted_days", 30),
      remove_dup_days(this, "remove_dup_days", 5),
      remove_unfinished_days(this, "remove_unfinished_days", 2),
      thumbnails(this, "thumbnails", str("thumbnail.cache")),
      download_queue_file(this, "download_queue_file", str("download.queue")),
      upload_queue_file(this, "upload_queue_file", str("upload.queue")),
      alloc_granula(this, "alloc_granula", 256),
      allow_duplicates(this, "allow_duplicates", false),
      defragment_time(this, "defragment_time", 3600.0),
      del_password(this, "del_password", str("")),
      income_url_format(this, "income_url_format", str("$(url[0])/$(date)")),
      DB(this, str("DB")),
      wait_catalog(this, "wait_catalog", 11.0),
      newFileBatchSize(this, "newFileBatchSize", 1024),
      waitForScanProceedFileBatch(this, "waitForScanProceedFileBatch", 0.0)
{
}

xMosaic::xMosaic(Vimu::xmlContainer* parent, const String& name)
    : Vimu::xmlStruct(parent, name),
      rehashTimer(this, "rehashTimer", 2.0),
      fullRescanTimer(this, "fullRescanTimer", -1.0),
      tagSweepTimer(this, "tagSweepTimer", 600.0),
      tagSweepStartTimer(this, "tagSweepStartTimer", 900.0),
      tagZombieKillAge(this, "tagZombieKillAge", 86400.0),
      sysDir(this, "sysDir", str(".elements")),
      verNameMaxLength(this, "verNameMaxLength", 100),
      verIntermedDir(this, "verIntermedDir", str(".update-lock")),
      xmlTagFile(this, "xmlTagFile", str(".tags.xml")),
      saveXmlInfoTimer(this, "saveXmlInfoTimer", 60.0),
      tagFileProperty(this, "tagFileProperty/id", false)
{
}

xMosaicRoot::xMosaicRoot(Vimu::xmlContainer* parent, const String& name_)
    : Vimu::xmlStruct(parent, name_),
      name(this, "name"),
      path(this, "path"),
      storage(this, "storage", str("")),
      downloadSizeLimitMB(this, "downloadSizeLimitMB", 0.0)
{
}

xMosaicRoot& xMosaicRoot::operator=(const xMosaicRoot& other)
{
    Vimu::xmlStruct::operator=(other);
    name = other.name;
    path = other.path;
    storage = other.storage;
    downloadSizeLimitMB = other.downloadSizeLimitMB;
    return *this;
}

xCmdQueue::xCmdQueue(Vimu::xmlContainer* parent, const String& name, double runLimit_, int workerCount_,
                     bool verboseRun_)
    : Vimu::xmlStruct(parent, name),
      runLimit(this, "runLimit", runLimit_),
      workerCount(this, "workerCount", workerCount_),
      verboseRun(this, "verboseRun", verboseRun_),
      verboseOut(this, "verboseOut", false),
      cleanupAge(this, "cleanupAge", 604800.0),
      cleanupInterval(this, "cleanupInterval", 21600.0)
{
}

xMediaMan::xMediaMan(Vimu::xmlContainer* parent, const String& name)
    : Vimu::xmlStruct(parent, name),
      seqFileExtensions(this, "seqFileExtensions/ext", false),
      seqFPS(this, "seqFPS", 25.0),
      mediaMetaCmd(this, "mediaMetaCmd", str("$(binDir)/mediameta \"$(src)\"")),
      mediaMetaQueue(this, str("mediaMetaQueue"), 20.0, 0, false),
      reconOnScan(this, "reconOnScan/ext", false),
      reconOnLive(this, "reconOnLive/ext", false),
      movieProxyDir(this, "movieProxyDir", str(".thumbnail.movie")),
      mediaProxyDir(this, "mediaProxyDir", str(".media.proxy")),
      genThumbCmd(this, "genThumbCmd",
                  str("$(binDir)/skellimor --in \"$(src)\" --out \"$(dst)\" --width $(width) --height $(height)")),
      genThumbTimeout(this, "genThumbTimeout", 10.0),
      thumbMaxSize(this, "thumbMaxSize", 2048),
      video(this, "video/ext", false),
      videoGenCmd(this, "videoGenCmd", str("$(binDir)/videogen $(height) \"$(src)\" \"$(dst)\"")),
      videoProxyDefaultHeight(this, "videoProxyDefaultHeight", 360),
      videoProxyContainer(this, "videoProxyContainer", str("mp4")),
      videoProxyPermitted(this, "videoProxyPermitted/height", false),
      videoProxyGenOnIncome(this, "videoProxyGenOnIncome/height", false),
      videoProxyGenOnScan(this, "videoProxyGenOnScan/height", false),
      videoProxyQueue(this, str("videoProxyQueue"), 3600.0, 0, true),
      videoProxyGenOnScanAgeDays(this, "videoProxyGenOnScanAgeDays", 30)
{
}

xDurnaConfig::xDurnaConfig(bool inProcess, const String& name)
    : Vimu::xmlDoubleRoot(name, true, String(), str("DURNAVEL_CFG")),
      catalog(this, str("catalog")),
      tcpServer(this, str("tcpServer"), inProcess),
      downloader(this, str("downloader"), true),
      uploader(this, str("uploader")),
      hub(this, str("hub")),
      archivist(this, str("archivist")),
      mosaic(this, str("mosaic")),
      mosaicTree(this, "mosaicTree/root", false),
      media(this, str("media")),
      ssl(this),
      zInProcess(inProcess)
{
}

xDurnaConfig::~xDurnaConfig() = default;

} // namespace Durnavel
