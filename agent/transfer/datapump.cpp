#include "transfer/datapump.h"

#include "transfer/records.h"
#include "transfer/streamrecords.h"

#include <vimu/error.h>

#include <algorithm>

namespace Durnavel {

DataPump::DataPump(int bufferSize, int granule)
    : zGranule(std::max(granule, minPumpGranule)),
      zBuffer(static_cast<std::size_t>(std::max(bufferSize / 32 * 32, 32)))
{
}

bool DataPump::send(Vimu::NetConnection& link, Vimu::File& file, tcrypt::Hash* digest, tcrypt::Crc32* crc,
                    const Vimu::Timer& slice, std::int64_t endOffset, std::int64_t* sent)
{
    zGranule = std::max(zGranule, minPumpGranule);
    if (sent)
        *sent = 0;
    int passes = 0;
    for (;;) {
        const std::int64_t position = file.tell();
        std::int64_t wanted = static_cast<std::int64_t>(zBuffer.size());
        if (endOffset >= 0 && endOffset - position < wanted)
            wanted = std::max<std::int64_t>(endOffset - position, 0);
        const unsigned asked = static_cast<unsigned>(std::min<std::int64_t>(wanted, zGranule));
        const unsigned got = asked > 0 ? file.read(zBuffer.data(), asked) : 0;
        if (got > 0) {
            if (link.hasPacketPrefix()) {
                RecordPacket out;
                DataHead head;
                head.offset = position;
                head.length = got;
                if (crc) {
                    crc->go(zBuffer.data(), got);
                    head.type = pc_data3;
                    head.crc = crc->currenet();
                } else if (digest) {
                    digest->go(zBuffer.data(), got);
                    head.type = pc_data2;
                    head.digest = *digest;
                } else {
                    head.type = pc_data;
                }
                putData(out, head, zBuffer.data());
                link.sendData(out.buffer());
            } else {
                link.rawSend(zBuffer.data(), static_cast<int>(got), Vimu::NetConnection::sendRaw);
            }
            if (sent)
                *sent += got;
        }
        if (got < asked || asked == 0) {
            const std::int64_t reached = position + got;
            if (endOffset < 0 || reached == endOffset || reached == file.size())
                return true;
            throw Vimu::Error(Vimu::Error::codeDefault, "Strange file read error");
        }
        ++passes;
        if (slice.expired())
            break;
    }
    if (passes <= 4)
        zGranule = std::max(zGranule / 2, minPumpGranule);
    else if (passes >= 16)
        zGranule = std::min(zGranule * 2, maxPumpGranule);
    return false;
}

} // namespace Durnavel
