#include "endpoints/uploadserver.h"

#include "endpoints/acceptor.h"
#include "endpoints/uploadentries.h"
#include "transfer/hub.h"
#include "transfer/records.h"
#include "transfer/streamrecords.h"

#include <vimu/log.h>

namespace Durnavel {

using Vimu::Error;
using Vimu::String;

UploadServer::UploadServer(Acceptor& acceptor, const Vimu::NetParams::Connection& params, bool fromLocalPort,
                           int protocolVersion, int minorVersion)
    : SrvIncomeAbstract(acceptor, params, fromLocalPort, tagUploadServer)
{
    if (fromLocalPort)
        throw Vimu::errNetProtocolViolated("Upload connections to Local Port are prohibited");
    checkVersion(protocolVersion, minorVersion);
}

UploadServer::~UploadServer() = default;

void UploadServer::onConnect(bool)
{
    zPeerText = peerText();
    if (Hub* hub = acceptor().hub()) {
        try {
            zPeerText = hub->siteNameByPeer(peerAddress());
        } catch (const Error&) {
            // Off line already: the address text stays.
        }
    }
    Vimu::printDebug(3, zPeerText, String("(+) uploadTransfer plugged, id: ") << String::number(connID()));
    RecordPacket out;
    putHello(out, pc_hello, akUpload, PROTO_TRANSFER_VERSION, static_cast<int>(zMinorVersion));
    sendPacket(out);
}

bool UploadServer::zGiveUp(const char* where)
{
    if (!zEntry)
        return false;
    {
        Vimu::RecuLocker hold(zEntryLock);
        if (!zEntry->concurrentRequest)
            return false;
    }
    Vimu::printDebug(2, zPeerText, String(where) << String::number(connID()));
    return true;
}

void UploadServer::onTick()
{
    if (zGiveUp("UploadServer::onTick(). Give up due to concurrent request. ID:"))
        suicide();
    SrvIncomeAbstract::onTick();
    if (zMinorVersion == 4 && zStage == stageReceiving)
        considerHydraSegments();
}

void UploadServer::recvHello(Vimu::NetReceiver&)
{
    Error error = errProtocolStageOrder();
    error << "UploadServer::recvHello";
    throw error;
}

std::shared_ptr<HydraSegTable> UploadServer::zSegments() const
{
    Vimu::RecuLocker hold(zEntryLock);
    return zEntry ? zEntry->segments : nullptr;
}

bool UploadServer::zAskSegment(HydraSegTable::Seg*& slot)
{
    const std::shared_ptr<HydraSegTable> table = zSegments();
    if (!table)
        return false;
    HydraSegTable::Seg* seg = HydraSegment(*table).considerNewSegment(connID());
    if (!seg)
        return false;
    zHeld = table;
    slot = seg;
    RecordPacket out;
    putSegmentRequest(out, pc_segmentRequestUp, table->offsetOf(*seg), static_cast<std::uint32_t>(table->segmentSize()));
    sendPacket(out);
    return true;
}

void UploadServer::considerHydraSegments()
{
    if (zMinorVersion != 4 || zCurSegment || !zEntry)
        return;
    {
        Vimu::RecuLocker hold(zEntryLock);
        if (zEntry->confirmedSize >= zDeclaredSize)
            return;
    }
    if (zAskSegment(zCurSegment))
        zStage = stageReceiving;
}

void UploadServer::recvData3(Vimu::NetReceiver& in)
{
    if (!zFile || !zFile->isOpen())
        throw Vimu::errObjectIsClosed(String("UploadServer::recvData3 : !zFile || !zFile->isOpen()") << zCatalogName);
    if (!zCurSegment || !zEntry || !zHeld)
        throw Vimu::errLogicAlgorithm("UploadServer::recvData3() !curSegment");
    if (zGiveUp("UploadServer::recvData3(). Give up due to concurrent request. ID:"))
        throw Error(0, "Upload given up for a newer one");
    HydraSegTable& table = *zHeld;
    if (table.recvData(*zCurSegment, in, zSegmentBuffer, zCrc)) {
        {
            // The file and the running hash advance in file order only, by whichever
            // stream completes the segment at the front.
            Vimu::RecuLocker hold(zEntryLock);
            table.complete(*zCurSegment, zSegmentBuffer);
            zCurSegment = nullptr;
            for (const std::vector<char>& block : table.takeCompleted())
                appendBlock(block.data(), static_cast<std::uint32_t>(block.size()), zFile->size(),
                            tcrypt::Hash::null());
        }
        zSegmentBuffer.clear();
        zSegmentBuffer.reserve(static_cast<std::size_t>(table.segmentSize()));
        if (zNextSegment) {
            zCurSegment = zNextSegment;
            zNextSegment = nullptr;
        } else {
            considerHydraSegments();
            if (!zCurSegment && table.count() == 0 && zStage == stageAllReceived)
                finishFile();
        }
    } else if (!zNextSegment && static_cast<std::size_t>(table.segmentSize()) < 2 * zSegmentBuffer.size()) {
        zAskSegment(zNextSegment);
    }
}

} // namespace Durnavel
