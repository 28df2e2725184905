// The acceptor: the agent's listening gates and the state that the connections made on
// them share (configuration, catalog, upload entries, media-player sessions, storage keys,
// the client configuration text).
//
// The two control gates ("foreign" for other agents, storage servers and media players,
// "local" for the program's own file-storage client) do not know what a socket is for
// until its first packet: it must open with the transfer protocol's hello, whose agent kind
// chooses the connection class, and each class accepts only one of the two gates. A gate
// whose port is 0 is not opened; every gate binds the configured bindAddress when it is set.
//
//     Durnavel::Acceptor acceptor(conf.tcpServer, catalog, uploads, sessions, clientConf);
//     acceptor.start();                          // listens
//     acceptor.reloadKeyStoreIfChanged();        // the agent's loop, about once a second
//     acceptor.postTaskComplyMsg(&hash, 7, 1, path);   // to the local clients
//     acceptor.thread().shutdown();              // the normal end
//
// Who may reach a gate at all is the business of the gate's access rules ("hba/host"):
// the foreign gate serves any file of the catalog to whoever asks for its content hash.
#pragma once

#include "endpoints/keystore.h"
#include "transfer/iotable.h"

#include <vimu/netacceptor.h>
#include <vimu/netparams.h>
#include <vimu/netsend.h>
#include <vimu/string.h>
#include <vimu/tcrypt.h>

#include <cstdint>

namespace Durnavel {

class Acceptor;
class Archivist;
class Catalog;
class Hub;
class XMan;
class LunvexSessions;
class Mosaic;
class MediaMan;
class UploadEntries;
class xAcceptor;
class xAcceptorPort;
class xCatalog;

// A control gate: makes the connection of a socket from its first packet.
class Control : public Vimu::NetDeleayedAcceptor {
public:
    // The hello decides: fewer than 8 bytes 6106 "Control header missed"; another record
    // 6106 "'Hello' request missed"; an agent kind above 5 6106 "Connection has invalid
    // Type". What follows the hello in the packet reaches the new connection as its first
    // data. Failures are logged ("Control:factoryConnection") and drop the socket.
    Vimu::NetConnection* factoryConnection(Vimu::NetReceiver& first, const Vimu::NetParams::Connection& params);
    Vimu::NetConnection* createConnection(Vimu::NetReceiver& first, const Vimu::NetParams::Connection& params) override
    {
        return factoryConnection(first, params);
    }
    virtual bool isLocalPort() const = 0;
    void onError(Spot spot, const Vimu::Error& error) override;
    Acceptor& owner() const { return zOwner; }

protected:
    Control(Acceptor& owner, const char* name, const xAcceptorPort& gate);

private:
    Acceptor& zOwner;
    // The run-time settings of each agent kind's connection.
    Vimu::NetParams::ConnectionRuntime zRuntime[6];
};

class ForeignPort : public Control {
public:
    explicit ForeignPort(Acceptor& owner);
    bool isLocalPort() const override { return false; }
};

class LocalPort : public Control {
public:
    explicit LocalPort(Acceptor& owner);
    bool isLocalPort() const override { return true; }
};

class Acceptor : public Vimu::NetAcceptor {
public:
    // Builds the gates whose ports are not 0; nothing listens yet. The served transfers
    // end in `archivist` when one is given.
    Acceptor(const xAcceptor& conf, const xCatalog& catalogConf, Catalog& catalog, UploadEntries& uploadEntries,
             LunvexSessions& sessions, const Vimu::String& clientConfText, Archivist* archivist = nullptr);
    ~Acceptor();

    // The gates begin to listen; a bind failure is raised.
    void start();

    void reloadKeyStoreIfChanged() { zKeys.reloadIfChanged(); }
    // The storage-key rule of an upload's universe id (KeyStore::resolveUnid).
    std::int32_t resolveUnid(std::int32_t unid, bool isHttp) const { return zKeys.resolveUnid(unid, isHttp); }
    // Record 207 about a finished transfer, to every connection of the local gate within
    // 0.1 s: kind 1 after a download (text: the local path), 0 after an upload. queueId is
    // the connection id of the client that queued the task; 0 and 1 mean every client.
    // Never fails its caller.
    void postTaskComplyMsg(const tcrypt::Hash* hash, std::int32_t queueId, std::int32_t kind, const Vimu::String& text);

    const xAcceptor& conf() const { return zConf; }
    const xCatalog& catalogConf() const { return zCatalogConf; }
    Catalog& catalog() const { return zCatalog; }
    UploadEntries& uploadEntries() const { return zUploadEntries; }
    LunvexSessions& sessions() const { return zSessions; }
    const KeyStore& keyStore() const { return zKeys; }
    const Vimu::String& clientConfText() const { return zClientConfText; }
    double instantTimeout() const { return zInstantTimeout; }
    std::int32_t simultaneousExports() const { return zSimultaneousExports; }
    std::int32_t instantFileSize() const { return zInstantFileSize; }
    // The port number of the local gate.
    std::int32_t localPortNumber() const;

    // The transfer engine the control connections hand tasks, tables and questions to;
    // set before the gates listen. Without it those requests are not supported.
    void setTransfer(XMan* downMan, XMan* upMan, Hub* hub);
    // How served downloads send: the download manager's time slice and granule.
    double serveTimeSlice() const { return zServeTimeSlice; }
    std::int32_t serveGranule() const { return zServeGranule; }
    XMan* downMan() const { return zDownMan; }
    XMan* upMan() const { return zUpMan; }
    Hub* hub() const { return zHub; }
    Archivist* archivist() const { return zArchivist; }
    IOTable& ioTable() { return zIoTable; }
    // The storage roots, set before the gates listen; null while the agent has none.
    void setMosaic(Mosaic* mosaic) { zMosaic = mosaic; }
    Mosaic* mosaic() const { return zMosaic; }
    // The media manager of a hosted agent, set before the gates listen; null inside the
    // program, whose media requests then fail with 6007.
    void setMediaMan(MediaMan* media) { zMediaMan = media; }
    MediaMan* mediaMan() const { return zMediaMan; }

private:
    const xAcceptor& zConf;
    const xCatalog& zCatalogConf;
    Catalog& zCatalog;
    UploadEntries& zUploadEntries;
    LunvexSessions& zSessions;
    Vimu::String zClientConfText;
    double zInstantTimeout;
    std::int32_t zSimultaneousExports;
    std::int32_t zInstantFileSize;
    KeyStore zKeys;
    Archivist* zArchivist;
    IOTable zIoTable;
    XMan* zDownMan = nullptr;
    XMan* zUpMan = nullptr;
    Hub* zHub = nullptr;
    Mosaic* zMosaic = nullptr;
    MediaMan* zMediaMan = nullptr;
    double zServeTimeSlice = 0.25;
    std::int32_t zServeGranule = 131072;
};

} // namespace Durnavel
