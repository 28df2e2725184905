// The records of a transfer link after its hello: what the side that runs the task asks
// (download or upload request), what the serving side answers (start reply, upload
// completion, segment requests), and the heads of the data records. Both ends use these
// writers and readers, so a record has one layout in the agent.
//
//     Durnavel::RecordPacket out;
//     Durnavel::DownloadRequestRecord request{hash};
//     request.offset = held; request.digest = digestOfHeld;
//     Durnavel::putDownloadRequest(out, request, url, user);
//     ...
//     Durnavel::StartReply reply = Durnavel::readStartReply(in);   // after pc_startReply
//
// Readers take the body after the record type and raise errNetProtocolViolated for a body
// that is too short.
#pragma once

#include <vimu/bufstream.h>
#include <vimu/netsend.h>
#include <vimu/string.h>
#include <vimu/tcrypt.h>

#include <cstdint>

namespace Durnavel {

// Record types of transfer links that records.h does not name: requests of the task's
// side, the upload completion and the two numbers of a segment request.
enum StreamRecord : std::uint32_t {
    pc_downloadRequest = 1,
    pc_uploadRequest = 1,
    pc_segmentRequestDown = 2,
    pc_dataEnd = 3,
    pc_uploadComplete = 102,
    pc_segmentRequestUp = 103
};

inline constexpr int downloadRequestSize = 104;
inline constexpr int uploadRequestSize = 112;
inline constexpr int startReplySize = 112;
inline constexpr int uploadStartReplySize = 64;
inline constexpr int uploadCompleteSize = 64;

struct DownloadRequestRecord {
    tcrypt::Hash hash;
    // The bytes held already (single-stream resume) and the running digest over them.
    std::int64_t offset = 0;
    tcrypt::Hash digest;
    bool temporary = false;
    // The same positive 31-bit value on every stream of a transfer; 0 on a single stream.
    std::uint32_t groupId = 0;
};
void putDownloadRequest(Vimu::NetSendBuffer& out, const DownloadRequestRecord& request, const Vimu::String& url,
                        const Vimu::String& user);
DownloadRequestRecord readDownloadRequest(Vimu::BufOut<1024>& in, Vimu::String* url, Vimu::String* user);

// The download form of pc_startReply as its receiver sees it (records.h writes it).
struct StartReply {
    std::int64_t size = 0;
    // Seconds since 1970, the base library's form of a file time.
    std::int64_t time = 0;
    std::int32_t unid = 0;
    // The served file's last path component.
    Vimu::String name;
};
StartReply readStartReply(Vimu::BufOut<1024>& in);

struct UploadRequest {
    std::int64_t size = 0;
    std::int64_t time = 0;
    tcrypt::Hash hash;
    bool temporary = false;
    // The negated storage key of the site when it has one, else the file's universe.
    std::int32_t unid = 0;
    // Multi-stream only; 0 on a single stream.
    std::int32_t segmentSize = 0;
    std::uint32_t groupId = 0;
    std::uint8_t streams = 0;
};
// The storage key of a site wins over the file's universe, carried negated.
std::int32_t uploadUniverseField(std::int32_t skey, std::int32_t unid);
void putUploadRequest(Vimu::NetSendBuffer& out, const UploadRequest& request, const Vimu::String& path,
                      const Vimu::String& url, const Vimu::String& user);
UploadRequest readUploadRequest(Vimu::BufOut<1024>& in, Vimu::String* path, Vimu::String* url, Vimu::String* user);

// The upload form of pc_startReply: where the sender goes on from and the digest there.
struct UploadStart {
    std::int64_t position = 0;
    bool withDigest = false;
    tcrypt::Hash digest;
};
void putUploadStart(Vimu::NetSendBuffer& out, const UploadStart& start);
UploadStart readUploadStart(Vimu::BufOut<1024>& in);

void putUploadComplete(Vimu::NetSendBuffer& out, const tcrypt::Hash& hash, const Vimu::String& storedPath);
// The hash the server holds; `storedPath` may be null.
tcrypt::Hash readUploadComplete(Vimu::BufOut<1024>& in, Vimu::String* storedPath);

void putDataEnd(Vimu::NetSendBuffer& out);
void readDataEnd(Vimu::BufOut<1024>& in);

// The head of a data record (pc_data, pc_data2 or pc_data3) and its block.
struct DataHead {
    std::uint32_t type = 0;
    std::int64_t offset = 0;
    // pc_data2: the running digest after the block (null: not checked).
    tcrypt::Hash digest;
    // pc_data3: the link's running CRC after the block.
    std::uint32_t crc = 0;
    std::uint32_t length = 0;
};
// Appends the whole record: head, length and block.
void putData(Vimu::NetSendBuffer& out, const DataHead& head, const void* block);
// Reads the head of a record of `type` (already read) and returns the block, `head.length`
// bytes, inside the packet.
const char* readData(Vimu::BufOut<1024>& in, std::uint32_t type, DataHead& head);

} // namespace Durnavel
