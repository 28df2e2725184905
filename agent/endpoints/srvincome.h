// Incoming transfers: a connection over which a peer sends the agent one file, which lands
// in a temporary file of the catalog's incoming folder, is checked by size and content
// hash and then moved into the catalog.
//
// SrvIncomeAbstract runs the record protocol shared by uploads from other agents and
// imports from the program's own file-storage client; ImportIncome is the import (agent
// kind 4, local gate only). With minor version 3 the receiving state lives in the upload
// entry of the content hash, so a connection that brings the same file again resumes
// where the last one stopped; minor version 2 receives into a temporary file of its own
// that goes when the connection ends unfinished.
//
// The records of one transfer:
//   1. sender: hello (read by the gate); sender: pc_fileIncome (size, time, hash, unid,
//      the path, url and origin texts);
//   2. agent: pc_startReply (where to go on from and the hash state there), or at once
//      pc_fileStored when the catalog has the file already;
//   3. sender: pc_data blocks, each at the current end of the file (1001 blocks carry the
//      hash state expected after them);
//   4. sender: pc_fileEnd; agent: pc_fileStored with the content hash and stored path.
#pragma once

#include "endpoints/unknownconn.h"
#include "transfer/clientrecords.h"

#include <vimu/asyncfile.h>
#include <vimu/sync.h>
#include <vimu/tcrypt.h>
#include <vimu/timer.h>

#include <cstdint>
#include <memory>

namespace Durnavel {

class Catalog;
struct UploadEntry;

class SrvIncomeAbstract : public AgentConnection {
public:
    // The stages of a transfer.
    enum Stage : std::int32_t {
        stageNew = 0,
        stageWaitingFile = 1,
        stageReceiving = 2,
        stageAllReceived = 3,
        stageDone = 4
    };

    // Drops the file (closed, not deleted) and releases a held entry without finishing it:
    // its temporary file and confirmed size wait for the next connection.
    ~SrvIncomeAbstract() override;

    Stage stage() const { return zStage; }

    void onTick() override;
    void onMessage(const Vimu::Queue::Msg&) override {}
    void onError(Spot spot, const Vimu::Error& error) override;
    void onRecv(Vimu::NetReceiver& in) override;
    void onDisconnect(bool byPeer) override;

protected:
    SrvIncomeAbstract(Acceptor& acceptor, const Vimu::NetParams::Connection& params, bool fromLocalPort, KindTag tag);

    // Stage 0 to 1 with the hello's versions: protocol 0 only, minor clamped to 32.
    void checkVersion(int protocolVersion, int minorVersion);
    virtual void recvHello(Vimu::NetReceiver& in) = 0;
    virtual void recvData3(Vimu::NetReceiver& in) = 0;
    virtual bool isImport() const = 0;
    // Opens the temporary file and gives the hash state that receiving goes on from.
    virtual tcrypt::Hash prepareFile(const Vimu::String& path, const void* head, const Vimu::String& peer);
    virtual void considerHydraSegments() = 0;

    void fileIncome(Vimu::NetReceiver& in);
    void recvData12(Vimu::NetReceiver& in, bool withHash);
    void finishFile();
    void closeEntry();
    void appendBlock(const void* data, std::uint32_t length, std::int64_t offset, const tcrypt::Hash& blockHash);
    void sendFileStored(const tcrypt::Hash& hash, const Vimu::String& path);

    Stage zStage = stageNew;
    std::uint32_t zMinorVersion = 0;
    Vimu::String zCatalogName;
    std::int64_t zDeclaredSize = 0;
    // File-time units.
    std::int64_t zFileTime = 0;
    Catalog& zCatalog;
    std::shared_ptr<Vimu::AioFile> zFile;
    std::int32_t zUnid = 0;
    Vimu::Timer zInactivity;
    Vimu::String zUrl;
    Vimu::String zOrigin;
    Vimu::String zPeerText;
    tcrypt::Hash* zRunningHash = nullptr;
    tcrypt::Hash zOwnHash;
    const Vimu::RecuSpin& zEntryLock;
    UploadEntry* zEntry = nullptr;
    // The transfer's key in the IO table; -1 while it is not registered there.
    std::int32_t zTransferId = -1;

private:
    void zRegisterTransfer(const tcrypt::Hash& hash, bool thumbnail);
    void zReleaseTransfer(std::int32_t endCode) noexcept;
};

class ImportIncome : public SrvIncomeAbstract {
public:
    // 6106 "Import connections to Foreign Port are prohibited" off the local gate.
    ImportIncome(Acceptor& acceptor, const Vimu::NetParams::Connection& params, bool fromLocalPort,
                 int protocolVersion, int minorVersion);
    // An unfinished file of minor version 2 is removed.
    ~ImportIncome() override;

    // Nothing is sent: the client follows its hello with pc_fileIncome.
    void onConnect(bool accepted) override;

protected:
    void recvHello(Vimu::NetReceiver& in) override;
    void recvData3(Vimu::NetReceiver& in) override;
    bool isImport() const override { return true; }
    tcrypt::Hash prepareFile(const Vimu::String& path, const void* head, const Vimu::String& peer) override;
    void considerHydraSegments() override;
};

} // namespace Durnavel
