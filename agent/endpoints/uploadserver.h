// Uploads from other agents (agent kind 3, foreign gate): an incoming transfer that
// answers the hello, gives up when a newer connection asks for the same file, and
// receives a multi-stream upload.
//
// With minor version 4 several connections of one sender share the upload entry of the
// file (the same stream key) and its segment table: each connection asks the sender for a
// segment at a time (record 103), and one ahead once the current one is half full; the
// stream that completes the segment at the front writes every complete segment in file
// order, and the one that writes the last byte finishes the file and answers
// pc_fileStored. The final hash is compared with the declared one for every upload.
#pragma once

#include "endpoints/srvincome.h"
#include "transfer/hydra.h"

#include <vimu/tcrypt.h>

#include <memory>
#include <vector>

namespace Durnavel {

class UploadServer : public SrvIncomeAbstract {
public:
    // 6106 on the local gate, and the shared version check.
    UploadServer(Acceptor& acceptor, const Vimu::NetParams::Connection& params, bool fromLocalPort,
                 int protocolVersion, int minorVersion);
    ~UploadServer() override;

    void onConnect(bool accepted) override;
    void onTick() override;

protected:
    void recvHello(Vimu::NetReceiver& in) override;
    void recvData3(Vimu::NetReceiver& in) override;
    bool isImport() const override { return false; }
    void considerHydraSegments() override;

private:
    // A segment for `slot` from the entry's table, asked of the sender; false when none.
    bool zAskSegment(HydraSegTable::Seg*& slot);
    std::shared_ptr<HydraSegTable> zSegments() const;
    bool zGiveUp(const char* where);

    tcrypt::Crc32 zCrc;
    std::vector<char> zSegmentBuffer;
    HydraSegTable::Seg* zCurSegment = nullptr;
    HydraSegTable::Seg* zNextSegment = nullptr;
    // The table the segments above belong to.
    std::shared_ptr<HydraSegTable> zHeld;
};

} // namespace Durnavel
