// The agent's record layer: how every agent link (transfer streams, hub and control links)
// speaks inside the base library's framed packets.
//
// A packet's payload is a sequence of records, each a u32 record type followed by a body
// whose length follows from its type. Integers are little-endian, texts come in the two
// forms of Vimu::BufIn::putString (zero-terminated and counted) and are read by
// Vimu::BufOut::str. Every link opens with a hello that names the agent kind and the
// protocol version; failures travel as an error record.
//
//     Vimu::NetSender out(connection, 1024);
//     Durnavel::putHello(out, Durnavel::pc_hello, Durnavel::akDownload, 0, Durnavel::PROTO_DOWN_VERSION_minor_data2);
//     out.send();
//     ...
//     int minor = Durnavel::checkHelloReply(in, 0, Durnavel::akDownload);   // 6106 on a wrong answer
#pragma once

#include <vimu/bufstream.h>
#include <vimu/error.h>
#include <vimu/netsend.h>
#include <vimu/path.h>
#include <vimu/tcrypt.h>

#include <cstdint>

namespace Vimu {
class NetConnection;
}

namespace Durnavel {

// Record types of every link. The transfer records are numbered per link kind: the same
// number means something else on a control link.
enum RecordType : std::uint32_t {
    pc_hello = 0x7FFF0000,
    pc_error = 0x7FFF0100,
    pc_hubHello = 0x7FFF0101,
    pc_startReply = 101,
    pc_data = 1000,
    pc_data2 = 1001,
    pc_data3 = 1002
};

// The kind carried in every hello; the accepting side refuses anything above maxAgentKind.
enum AgentKind : std::uint32_t {
    akRemoteControl = 0,
    akLocalControl = 1,
    akDownload = 2,
    akUpload = 3,
    akImport = 4,
    akLunvexControl = 5
};
inline constexpr std::uint32_t maxAgentKind = akLunvexControl;

// Protocol and minor versions. The protocol must match; the minor selects the data record.
inline constexpr int PROTO_TRANSFER_VERSION = 0;
inline constexpr int PROTO_DOWN_VERSION_minor_old = 30;
inline constexpr int PROTO_DOWN_VERSION_minor_data2 = 31;
inline constexpr int PROTO_DOWN_VERSION_minor_data3 = 32;
inline constexpr int PROTO_UP_VERSION_minor_old = 2;
inline constexpr int PROTO_UP_VERSION_minor_data2 = 3;
inline constexpr int PROTO_UP_VERSION_minor_data3 = 4;
inline constexpr int PROTO_REMOTE_CONTROL_VERSION = 3;
inline constexpr int PROTO_REMOTE_CONTROL_minor = 232;
inline constexpr int PROTO_LOCAL_CONTROL_VERSION = 8;
inline constexpr int PROTO_LOCAL_CONTROL_server_minor = 1;

// The names under which the acceptor registers its ports.
inline constexpr const char* portLocal = "local";
inline constexpr const char* portForeign = "foreign";
inline constexpr const char* portHttp = "http";
inline constexpr const char* portRpc = "rpc";
// The extension of generated thumbnails, and the name an in-memory stream reports.
inline constexpr const char* thumbnailExtension = "jpg";
inline constexpr const char* memoryStreamPattern = "*.json";

// 6106 "protocol stage's order violated": a record that the exchange does not expect now.
const Vimu::Error& errProtocolStageOrder();
// 6106 "Protocol version mismatch. Server:<expected>, client:<given>", the pieces joined
// without blanks: the refusal of a hello whose protocol a server does not speak.
Vimu::Error errProtocolMismatch(int expected, int given);
// 6005 "Query not supported": the answer of a control server to a query it lacks.
const Vimu::Error& errQueryNotSupported();

// One packet of records being built: the framing bytes in front, the records after them.
// A connection sends it whole; any thread may build one.
//
//     Durnavel::RecordPacket out;
//     out << std::uint32_t(102) << requestId;
//     connection.sendPacket(out);
class RecordPacket : public Vimu::NetSendBuffer {
public:
    RecordPacket() = default;
    RecordPacket(const RecordPacket&) = delete;
    RecordPacket& operator=(const RecordPacket&) = delete;
};

// The body of a hello (8 bytes): minor, protocol, two zero bytes, u32 kind.
struct Hello {
    int minor = 0;
    int protocol = 0;
    std::uint32_t kind = 0;
};

// Appends a whole hello record of `type` (pc_hello or pc_hubHello).
void putHello(Vimu::NetSendBuffer& out, std::uint32_t type, std::uint32_t kind, int protocol, int minor);
// Reads a hello body (the record type already read); 6106 with an empty text when fewer
// than 8 bytes remain.
Hello readHello(Vimu::BufOut<1024>& in);
// Sends pc_hello in a packet of its own, waiting up to the connection's send time-out.
void sendTransferHello(Vimu::NetConnection* connection, std::uint32_t kind, int protocol, int minor);
// Reads the answer to a hello (pc_hello on transfer links, pc_hubHello on the hub link)
// and returns the peer's minor version. The kind is tested first: 6106 "Wrong remote agent
// kind. May be, you connect on wrong port.", then the protocol: 6106 "Protocol version
// mismatch. Server:" <expected>, ", client:" <received>.
int checkHelloReply(Vimu::BufOut<1024>& in, int expectedProtocol, std::uint32_t expectedKind);

// Failures of the connection itself (6100, 6102, 6105, 6106, 6110, 6120) are never sent to
// the peer.
bool isConnectionLevelError(int code);
// Appends pc_error (with the -1 marker word after the type when asked: the media player's
// form); false, and nothing appended, for a connection-level failure.
bool putErrorRecord(Vimu::NetSendBuffer& out, const Vimu::Error& error, bool withMarker);
// Reports the error to the peer without waiting. Never fails: a failure to send is logged.
void sendErrorRecord(Vimu::NetConnection* connection, const Vimu::Error& error, bool withMarker) noexcept;
// Reads a pc_error body (the record type already read) and raises it here: the peer's code
// with "remote durnavel returned error" and its text (or "remote durnavel says" for 0).
[[noreturn]] void raiseRemoteError(Vimu::BufOut<1024>& in);

// Appends the download form of pc_startReply: size, modification time (seconds since 1970
// from the file time), the hash (32 zero bytes when none), u32 0, i32 `unid`, zeros to 112
// bytes, then the file name of `path` and two empty texts, zero-terminated.
void writeStartReply(Vimu::NetSendBuffer& out, const tcrypt::Hash* hash, std::uint64_t fileTime, std::int64_t size,
                     const Vimu::Path& path, std::int32_t unid);

} // namespace Durnavel
