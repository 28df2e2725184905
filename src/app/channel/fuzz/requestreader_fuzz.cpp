// Arbitrary bytes as the packets of one channel connection: the instance's request reader
// and the client's notice reader must refuse what is malformed with an error, never read
// outside the packet, and hand out only texts within the cap.
#include "channelpackets.h"

#include <vimu/error.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

using Payload = Vimu::Buffer<char, 1024>;

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > static_cast<std::size_t>(Channel::maxPacket))
        return 0;
    // The first byte is the length of the first of two packets of one connection, so the
    // state kept between packets (the version) is reached too.
    if (size == 0)
        return 0;
    const std::size_t first = std::min<std::size_t>(data[0], size - 1);
    const char* bytes = reinterpret_cast<const char*>(data) + 1;
    const Payload packets[] = {Payload(bytes, static_cast<int>(first)),
                               Payload(bytes + first, static_cast<int>(size - 1 - first))};
    Channel::RequestReader reader;
    for (const Payload& packet : packets) {
        Vimu::BufOut<1024> in(packet);
        try {
            Channel::Request request;
            // Each request takes at least 4 bytes: the loop ends.
            while (reader.next(in, request)) {
                check(request.type >= Channel::OpenLink && request.type <= Channel::Focus);
                check(request.text.size().bytes() <= Channel::maxPacket);
                check(in.pos() <= packet.length());
            }
            check(!in);
        } catch (const Vimu::Error& e) {
            check(e.code() == Vimu::Error::codeDefault || e.code() == Vimu::Error::codeNetProtocolViolated);
            // A connection ends with its first error.
            break;
        }
    }
    const Payload whole(bytes, static_cast<int>(size - 1));
    Vimu::BufOut<1024> in(whole);
    try {
        const Channel::Notice notice = Channel::readNotice(in);
        check(notice.text.size().bytes() <= Channel::maxPacket);
    } catch (const Vimu::Error& e) {
        check(e.code() == Vimu::Error::codeNetProtocolViolated);
    }
    return 0;
}
