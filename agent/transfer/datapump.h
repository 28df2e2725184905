// The data pump: how every sender of file bytes (uploading runs, served downloads, the
// HTTP file API) puts a file on a link, one time slice per call, from the file's current
// position.
//
//     Durnavel::DataPump pump(sendGranulaSize);            // buffer and adaptive granule
//     bool done = pump.send(link, file, &digest, nullptr, Vimu::Timer(0.25), -1);
//
// On a framed link each block is one data record in a packet of its own: pc_data3 with a
// CRC, else pc_data2 with a digest, else pc_data; on a raw link (HTTP) the bytes go as
// they are. The granule starts as a power of two and stays one, and the buffer's length is
// a multiple of 32, so every block but the last is a multiple of 32 long, as the receivers'
// running digest needs.
#pragma once

#include <vimu/file.h>
#include <vimu/netconnection.h>
#include <vimu/tcrypt.h>
#include <vimu/timer.h>

#include <cstdint>
#include <vector>

namespace Durnavel {

inline constexpr int minPumpGranule = 512;
inline constexpr int maxPumpGranule = 0x80000;

class DataPump {
public:
    // `bufferSize` is rounded down to a multiple of 32 (at least 32); `granule` is the
    // first block size, raised to minPumpGranule.
    explicit DataPump(int bufferSize, int granule = 1024);

    // Sends blocks until the time slice ends (false) or the data is finished (true): the
    // file's end, or `endOffset` when it is not negative. A file that ends before both
    // raises 1 "Strange file read error". `sent` (may be null) gets the bytes sent.
    bool send(Vimu::NetConnection& link, Vimu::File& file, tcrypt::Hash* digest, tcrypt::Crc32* crc,
              const Vimu::Timer& slice, std::int64_t endOffset, std::int64_t* sent = nullptr);

    int granule() const { return zGranule; }
    int bufferSize() const { return static_cast<int>(zBuffer.size()); }

private:
    int zGranule;
    std::vector<char> zBuffer;
};

} // namespace Durnavel
