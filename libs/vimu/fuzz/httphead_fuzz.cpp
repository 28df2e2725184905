// HTTP heads and bodies as a peer may send them: any bytes, in pieces of any size. Nothing
// may crash, read past the bytes or hold more than the head limit; failures are the
// documented errors only, and body measuring never hands out more bytes than there are.
//
// Input: one control byte (bit 7: read a response rather than a request; bits 0-6: the
// piece size less one), then the bytes as they arrive.
#include <vimu/error.h>
#include <vimu/http.h>
#include <vimu/netsend.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

bool documented(const Vimu::Error& e)
{
    switch (e.code()) {
    case 1:   // first line
    case 400: // fields, target, lengths, chunks
    case 418: // refused client
    case 431: // head too large
    case 501: // a transfer coding other than chunked
        return true;
    default:
        return false;
    }
}

void feed(Vimu::HttpHeader& h, const uint8_t* data, size_t size, int piece)
{
    for (size_t at = 0; at < size; at += static_cast<size_t>(piece)) {
        const int n = static_cast<int>(size - at < static_cast<size_t>(piece) ? size - at : piece);
        // A copy of exactly the piece, so that a read past it is caught.
        std::vector<char> bytes(data + at, data + at + n);
        const Vimu::Buffer<char, 1024> buffer(bytes.data(), n);
        Vimu::NetReceiver in(buffer);
        while (in) {
            if (!h.headerReceived()) {
                h.headerIncome(in);
                if (h.headerText().length() > Vimu::HttpHeader::maxHeadSize)
                    std::abort();
                continue;
            }
            if (h.bodyReceived())
                return;
            const int remain = in.remainSize();
            const int body = h.availableBodySize(in);
            if (body < 0 || body > in.remainSize() || in.remainSize() > remain)
                std::abort();
            if (body > 0)
                in.partData(body);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool response = (data[0] & 0x80) != 0;
    const int piece = (data[0] & 0x7F) + 1;
    try {
        if (response) {
            Vimu::HttpHeaderResponse h;
            feed(h, data + 1, size - 1, piece);
        } else {
            Vimu::HttpHeaderRequest h;
            feed(h, data + 1, size - 1, piece);
            if (h.headerReceived() && h.url().resource().isEmpty())
                std::abort();
        }
    } catch (const Vimu::Error& e) {
        if (!documented(e))
            std::abort();
    }
    return 0;
}
