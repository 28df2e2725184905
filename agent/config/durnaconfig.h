// The storage agent's configuration: one XML document held as a tree of configuration
// records, compiled into the agent and into the program from this one source.
//
// xDurnaConfig is a double root: the global file "<name>.win.conf" found by the base
// library's search (an absolute name prefix names it directly), the personal file
// "<name>.personal.conf" through DURNAVEL_CFG (the file, or a folder holding it) or the
// user's configuration folder. Every key has its default, except the name and path of a
// storage root and both keys of a stream-count entry.
//
//     Durnavel::xDurnaConfig conf(true, "durnavel");    // in-process defaults
//     conf.xLoad();
//     int port = conf.tcpServer.localGate.port.xGet();  // 45430 unless a file says otherwise
//
// The agent reads the tree and never writes it. Services keep pointers to their sections,
// so the root outlives them.
#pragma once

#include <vimu/netparams.h>
#include <vimu/xmlarray.h>
#include <vimu/xmlroot.h>
#include <vimu/xmltree.h>
#include <vimu/xmlvalue.h>

namespace Durnavel {

// One listening gate: the base library's listener keys, then its thread and how many
// connections one thread of the gate serves.
class xAcceptorPort : public Vimu::XmlListener {
public:
    xAcceptorPort(Vimu::xmlContainer* parent, const Vimu::String& name, int port, bool bindLocal);

    Vimu::XmlThread thread;
    Vimu::xmlInt clients_by_thread;
};

class xHttpServer : public Vimu::XmlTcpServer {
public:
    xHttpServer(Vimu::xmlContainer* parent, const Vimu::String& name);

    Vimu::xmlString absentFileImage;
    // Empty: HTTP uploads and their clean-up are off.
    Vimu::xmlString httpUploadRoot;
    Vimu::xmlDouble httpUploadExileTime;
    // 0 or less: no limit.
    Vimu::xmlInt64 httpUploadSizeLimit;
    Vimu::xmlInt verboseLevel;
    // Origins (";" between them) whose pages may read the answers; none by default.
    Vimu::xmlString allowedOrigins;
};

class xRpcServer : public Vimu::XmlTcpServer {
public:
    xRpcServer(Vimu::xmlContainer* parent, const Vimu::String& name);
};

// "tcpServer": gates, per-kind connection settings, the HTTP and XML-RPC servers and the
// limits of incoming transfers. Five defaults differ between the in-process and the hosted
// agent.
class xAcceptor : public Vimu::xmlStruct {
public:
    xAcceptor(Vimu::xmlContainer* parent, const Vimu::String& name, bool inProcess);

    // The settings of a gate's listener, bound to bindAddress when it is set.
    Vimu::NetParams::Listener listener(const xAcceptorPort& gate) const;
    // The settings of an outgoing link of the agent, leaving from bindAddress when set,
    // through the proxy when one is given.
    Vimu::NetParams::Connection outgoing(const Vimu::XmlTcpClient& conf,
                                         const Vimu::NetParams::Proxy* proxy = nullptr) const;

    Vimu::XmlThread acceptThread;
    xAcceptorPort localGate;
    xAcceptorPort foreignGate;
    xAcceptorPort httpGate;
    xAcceptorPort rpcGate;
    Vimu::XmlTcpServer importer;
    Vimu::XmlTcpServer pelloraControl;
    Vimu::XmlTcpServer foreignControl;
    Vimu::XmlTcpServer downloader;
    Vimu::XmlTcpServer uploader;
    Vimu::XmlTcpServer lunvex;
    xHttpServer http;
    xRpcServer rpc;
    Vimu::xmlInt simultaneousClientImport;
    Vimu::xmlInt instantFileSize;
    Vimu::xmlDouble instantTimeout;
    Vimu::xmlDouble dropInactiveIncomeTime;
    Vimu::xmlInt maxStreamDownload;
    Vimu::xmlInt maxStreamUpload;
    Vimu::xmlInt hydraUploadAhead;
    Vimu::xmlString secureKeyStore;
    Vimu::xmlBool secureKeyRequireHttp;
    Vimu::xmlBool secureKeyRequireNative;
    // A dotted address that every gate binds and every outgoing link of the agent leaves
    // from, so that agents with default ports run side by side (127.0.0.2, 127.0.0.3...).
    // Empty: gates follow their bindLocal key and links leave from any address.
    Vimu::xmlString bindAddress;
};

// One entry of "streams/def": files larger than fileSize move over streamNumber streams.
class xHydraHeadCount : public Vimu::xmlStruct {
public:
    xHydraHeadCount(Vimu::xmlContainer* parent, const Vimu::String& name);
    xHydraHeadCount& operator=(const xHydraHeadCount& other);

    Vimu::xmlInt64 fileSize;
    Vimu::xmlInt streamNumber;
};

// "downloader" (built with the downloader flag) and "uploader".
class xMan : public Vimu::xmlStruct {
public:
    xMan(Vimu::xmlContainer* parent, const Vimu::String& name, bool downloader);

    Vimu::XmlThread thread;
    Vimu::xmlDouble saveQueueTime;
    Vimu::xmlDouble retryTime;
    Vimu::xmlInt runLimitInMainQueue;
    Vimu::xmlInt runLimitInAuxQueue;
    Vimu::xmlInt sendGranulaSize;
    Vimu::xmlDouble sendTimeSlice;
    Vimu::xmlInt temporalTaskExpireTime;
    Vimu::xmlInt persistentTaskExpireTime;
    Vimu::xmlInt persistentErrorRestartTime;
    Vimu::XmlThread workerThread;
    Vimu::XmlTcpClient workerConn;
    Vimu::xmlDouble waitFirstResponseTime;
    Vimu::xmlDouble waitResponseTime;
    Vimu::xmlInt streamSegment;
    Vimu::xmlInt streamAhead;
    Vimu::xmlArray<xHydraHeadCount> streams;
    Vimu::xmlInt maxTaskSites;
};

class xUpMan : public xMan {
public:
    xUpMan(Vimu::xmlContainer* parent, const Vimu::String& name);
};

class xHub : public Vimu::xmlStruct {
public:
    xHub(Vimu::xmlContainer* parent, const Vimu::String& name);

    Vimu::XmlThread cc_thread;
    Vimu::XmlTcpClient cc_conn;
    Vimu::xmlInt reconnectTime;
    Vimu::xmlInt errnousReconnectTime;
    Vimu::xmlInt sweepInactiveClientTime;
    Vimu::xmlString localSite;
};

class xArchivist : public Vimu::xmlStruct {
public:
    xArchivist(Vimu::xmlContainer* parent, const Vimu::String& name);

    Vimu::xmlDouble saveArchiveTime;
    Vimu::xmlInt taskAddleTime;
    Vimu::xmlString tasksArchiveFileName;
};

class xOverloadSentry : public Vimu::xmlStruct {
public:
    xOverloadSentry(Vimu::xmlContainer* parent, const Vimu::String& name);

    Vimu::xmlDouble cpu_limit;
    Vimu::xmlInt free_mem_limit;
    Vimu::xmlInt green_light_delay;
    Vimu::xmlDouble loop_time;
};

class xRootFileScanner : public Vimu::xmlStruct {
public:
    xRootFileScanner(Vimu::xmlContainer* parent, const Vimu::String& name);

    Vimu::xmlInt hash_worker_count;
    Vimu::xmlDouble loop_time;
    Vimu::xmlInt del_expire_time;
    Vimu::xmlInt look_for_dups;
    Vimu::xmlDouble recalc_hash_timer;
};

// "DB": the database folder and the store files in it.
class xDB : public Vimu::xmlStruct {
public:
    xDB(Vimu::xmlContainer* parent, const Vimu::String& name);

    Vimu::xmlString basePath;
    Vimu::xmlString fileCatalog;
    Vimu::xmlString fileAsyncIO;
    Vimu::xmlString tagSchema;
    Vimu::xmlString fileTags;
    Vimu::xmlString catalogTags;
    Vimu::xmlBool useWALJournal;
    // How long a store waits for another process that holds the database's write lock
    // before its operation fails with 6004, in seconds.
    Vimu::xmlDouble busyTimeout;
};

// "catalog": the catalog root's folders, clean-up ages, password, the store files, the
// overload sentry and the root scanner.
class xCatalog : public Vimu::xmlStruct {
public:
    xCatalog(Vimu::xmlContainer* parent, const Vimu::String& name);

    xOverloadSentry overload_sentry;
    xRootFileScanner root_scanner;
    Vimu::xmlString aux_subdir;
    Vimu::xmlString db_subdir;
    Vimu::xmlString dup_subdir;
    Vimu::xmlString del_subdir;
    Vimu::xmlString incoming_subdir;
    Vimu::xmlString temp_file_ext;
    Vimu::xmlInt remove_deleted_days;
    Vimu::xmlInt remove_dup_days;
    Vimu::xmlInt remove_unfinished_days;
    Vimu::xmlString thumbnails;
    Vimu::xmlString download_queue_file;
    Vimu::xmlString upload_queue_file;
    Vimu::xmlInt alloc_granula;
    Vimu::xmlBool allow_duplicates;
    Vimu::xmlDouble defragment_time;
    Vimu::xmlString del_password;
    Vimu::xmlString income_url_format;
    xDB DB;
    Vimu::xmlDouble wait_catalog;
    Vimu::xmlInt newFileBatchSize;
    Vimu::xmlDouble waitForScanProceedFileBatch;
};

class xMosaic : public Vimu::xmlStruct {
public:
    xMosaic(Vimu::xmlContainer* parent, const Vimu::String& name);

    Vimu::xmlDouble rehashTimer;
    Vimu::xmlDouble fullRescanTimer;
    Vimu::xmlDouble tagSweepTimer;
    Vimu::xmlDouble tagSweepStartTimer;
    Vimu::xmlDouble tagZombieKillAge;
    Vimu::xmlString sysDir;
    Vimu::xmlInt verNameMaxLength;
    Vimu::xmlString verIntermedDir;
    Vimu::xmlString xmlTagFile;
    Vimu::xmlDouble saveXmlInfoTimer;
    Vimu::xmlArray<Vimu::xmlInt> tagFileProperty;
};

// One storage root; its name and path are mandatory.
class xMosaicRoot : public Vimu::xmlStruct {
public:
    xMosaicRoot(Vimu::xmlContainer* parent, const Vimu::String& name);
    xMosaicRoot& operator=(const xMosaicRoot& other);

    Vimu::xmlString name;
    Vimu::xmlString path;
    Vimu::xmlString storage;
    Vimu::xmlDouble downloadSizeLimitMB;
};

class xMosaicRoots : public Vimu::xmlArray<xMosaicRoot> {
public:
    using Vimu::xmlArray<xMosaicRoot>::xmlArray;
};

// Settings of an external-command queue; the constructor takes three defaults.
class xCmdQueue : public Vimu::xmlStruct {
public:
    xCmdQueue(Vimu::xmlContainer* parent, const Vimu::String& name, double runLimit, int workerCount, bool verboseRun);

    Vimu::xmlDouble runLimit;
    // Read only when a document sets it; otherwise the queue takes the processors less one.
    Vimu::xmlInt workerCount;
    Vimu::xmlBool verboseRun;
    Vimu::xmlBool verboseOut;
    Vimu::xmlDouble cleanupAge;
    Vimu::xmlDouble cleanupInterval;
};

class xMediaMan : public Vimu::xmlStruct {
public:
    xMediaMan(Vimu::xmlContainer* parent, const Vimu::String& name);

    Vimu::xmlArray<Vimu::xmlString> seqFileExtensions;
    Vimu::xmlDouble seqFPS;
    Vimu::xmlString mediaMetaCmd;
    xCmdQueue mediaMetaQueue;
    Vimu::xmlArray<Vimu::xmlString> reconOnScan;
    Vimu::xmlArray<Vimu::xmlString> reconOnLive;
    Vimu::xmlString movieProxyDir;
    Vimu::xmlString mediaProxyDir;
    Vimu::xmlString genThumbCmd;
    Vimu::xmlDouble genThumbTimeout;
    Vimu::xmlInt thumbMaxSize;
    Vimu::xmlArray<Vimu::xmlString> video;
    Vimu::xmlString videoGenCmd;
    Vimu::xmlInt videoProxyDefaultHeight;
    Vimu::xmlString videoProxyContainer;
    Vimu::xmlArray<Vimu::xmlInt> videoProxyPermitted;
    Vimu::xmlArray<Vimu::xmlInt> videoProxyGenOnIncome;
    Vimu::xmlArray<Vimu::xmlInt> videoProxyGenOnScan;
    xCmdQueue videoProxyQueue;
    Vimu::xmlInt videoProxyGenOnScanAgeDays;
};

class xDurnaConfig : public Vimu::xmlDoubleRoot {
public:
    // inProcess: the agent runs inside the program (no host handed a record); it changes
    // five defaults of "tcpServer". name: "durnavel" in-process, the host's argument
    // otherwise. Nothing is read until xLoad().
    xDurnaConfig(bool inProcess, const Vimu::String& name);
    ~xDurnaConfig() override;

    bool inProcess() const { return zInProcess; }

    xCatalog catalog;
    xAcceptor tcpServer;
    xMan downloader;
    xUpMan uploader;
    xHub hub;
    xArchivist archivist;
    xMosaic mosaic;
    xMosaicRoots mosaicTree;
    xMediaMan media;
    Vimu::XmlSSLGlobal ssl;

private:
    bool zInProcess;
};

} // namespace Durnavel
