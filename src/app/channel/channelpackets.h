// The packets of the single-instance channel, without any network or GUI: what Comport's
// connections read from a peer and write to it. Each packet is the payload of one of the
// base library's framed packets; integers are little-endian and texts are the base
// library's packet texts.
//
//   client:   version (first packet of a connection only, 3 or 2), then one or more requests:
//             a 32-bit type, and for types 1 to 3 128 reserved bytes and a text;
//   instance: notices and errors (marker 0, a 32-bit code, a text), and the replies of the
//             cluster requests (5: a 64-bit cluster id; 6: the same and a text).
//
//     Channel::RequestReader reader;               // one per connection
//     Channel::Request request;
//     while (reader.next(in, request))             // raises on a bad packet
//         handle(request);
//
// Frames and texts are capped at maxPacket bytes, so a peer cannot make the instance hold
// more than that for one request.
#pragma once

#include <vimu/bufstream.h>
#include <vimu/netsend.h>
#include <vimu/string.h>

namespace Channel {

// The protocol version this side writes; readers take 2 too.
constexpr int protocolVersion = 3;
// The longest frame, and so the longest text, either side accepts.
constexpr int maxPacket = 64 * 1024;
// Bytes after the type of requests 1 to 3, unused.
constexpr int reservedBytes = 128;

enum RequestType : int {
    OpenLink = 1,
    SaveReview = 2,
    ExportThumbnails = 3,
    Quit = 4,
    Cluster = 5,
    ClusterAndDatabase = 6,
    Focus = 7
};

// The error texts of the reader (code 1); the instance sends them translated.
extern const char* const badVersionText;
extern const char* const unknownTypeText;

struct Request {
    int type = 0;
    // The text of types 1 to 3, else empty.
    Vimu::String text;
};

// Reads the requests of one connection, packet after packet.
class RequestReader {
public:
    // Takes the next request of the packet `in` into `request`; false once the packet is read
    // whole. The first 4 bytes of a connection are its version. Raises code 1 for a version
    // other than 3 and 2 or an unknown type, 6106 (protocol violation) for a packet that ends
    // inside a request or a text longer than maxPacket.
    bool next(Vimu::BufOut<1024>& in, Request& request);
    bool versionChecked() const { return zVersionChecked; }

private:
    bool zVersionChecked = false;
};

struct Notice {
    int code = 0;
    Vimu::String text;
};

// A notice or error packet of the instance. Raises 6106 when the marker is not 0 or the
// packet is short.
Notice readNotice(Vimu::BufOut<1024>& in);

// The bytes of one packet, with room in front for the frame header (what
// Vimu::NetConnection::sendData takes).
using Packet = Vimu::NetSendBuffer::Bytes;

Packet noticePacket(int code, const Vimu::String& text);
// A request, with the version in front when it is the connection's first packet. The text
// goes with types 1 to 3 only.
Packet requestPacket(int type, const Vimu::String& text = Vimu::String(), bool withVersion = true);
// The reply to a cluster request: the id, and the database address for type 6.
Packet clusterReply(int type, long long clusterId, const Vimu::String& databaseAddress);

} // namespace Channel
