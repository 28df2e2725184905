// The readers of transfer link records over arbitrary packets, on both sides: requests,
// start replies, completions, data records, segment requests and the segment data of a
// multi-stream stream. The first byte picks the side's segment size rule. Every outcome
// is a value or a protocol or argument error.

#include "transfer/hydra.h"
#include "transfer/records.h"
#include "transfer/streamrecords.h"

#include <vimu/bufstream.h>
#include <vimu/error.h>
#include <vimu/vimu.h>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Vimu::init(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const bool serving = (data[0] & 1) != 0;
    Vimu::Buffer<char, 1024> packet;
    packet.append(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    Vimu::BufOut<1024> in(packet);
    // A small segment table, as a receiving stream holds it.
    Durnavel::HydraSegTable table(64, 4, 0, 200);
    Durnavel::HydraSegTable::Seg* seg = Durnavel::HydraSegment(table).considerNewSegment(0);
    std::vector<char> buffer;
    tcrypt::Crc32 crc;
    Vimu::String a;
    Vimu::String b;
    Vimu::String c;
    try {
        while (in) {
            std::uint32_t type;
            in >> type;
            switch (type) {
            case Durnavel::pc_downloadRequest:
                if (serving)
                    Durnavel::readDownloadRequest(in, &a, &b);
                else
                    Durnavel::readUploadRequest(in, &a, &b, &c);
                break;
            case Durnavel::pc_segmentRequestDown:
                Durnavel::readSegmentRequest(in, 0);
                break;
            case Durnavel::pc_segmentRequestUp:
                Durnavel::readSegmentRequest(in, 64);
                break;
            case Durnavel::pc_dataEnd:
                Durnavel::readDataEnd(in);
                break;
            case Durnavel::pc_startReply:
                if (serving)
                    Durnavel::readUploadStart(in);
                else
                    Durnavel::readStartReply(in);
                break;
            case Durnavel::pc_uploadComplete:
                Durnavel::readUploadComplete(in, &a);
                break;
            case Durnavel::pc_data:
            case Durnavel::pc_data2: {
                Durnavel::DataHead head;
                Durnavel::readData(in, type, head);
                break;
            }
            case Durnavel::pc_data3:
                if (seg && table.recvData(*seg, in, buffer, crc)) {
                    table.complete(*seg, buffer);
                    table.takeCompleted();
                    seg = Durnavel::HydraSegment(table).considerNewSegment(0);
                }
                break;
            default:
                return 0;
            }
        }
    } catch (const Vimu::Error& e) {
        if (e.code() != Vimu::Error::codeNetProtocolViolated && e.code() != Vimu::Error::codeBadCharacter &&
            e.code() != Vimu::Error::codeInvalidArgument)
            __builtin_trap();
    }
    return 0;
}
